// The saving compose window.

#include "client/compose/template_compose_window.h"

#include "client/compose/client_compose_window.h"
#include "client/compose/email_build.h"
#include "controls/edit/kx_editbox.h"
#include "controls/windows/kx_message_window.h"
#include "message/kx_email.h"
#include "core/values/kx_var.h"
#include "window/kx_menu.h"

namespace ostrel {

// Turns the ordinary compose window into one that saves a message instead of sending it. The
// constructor makes this text the body's default value, load fills the window from a message or
// from the same text, and on_create relabels the Send and Cancel commands. Settings pass through
// one XML document held by the window: settings_serializer loads or readies it, and
// settings_commit writes it out. The settings path therefore has to be set before the window asks
// for its serializer.
const char TEMPLATE_COMPOSE_HTML[] =
    "<!DOCTYPE HTML>\r\n"
    "\r\n"
    "<html><head>\r\n"
    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">\r\n"
    "<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\">\r\n"
    "<title></title>\r\n"
    "<style>\r\n"
    "body { font-size: 14pt; margin: .4em; font-family: 'Segoe UI', Calibri, 'Myriad Pro', 'Open Sans', 'Lucida "
    "Grande', Verdana, Tahoma, Arial, sans-serif }\r\n"
    "</style>\r\n"
    "</head>\r\n"
    "<body style=\"font-size: 14pt; margin: .4em; font-family: 'Segoe UI', Calibri, 'Myriad Pro', 'Open Sans', "
    "'Lucida Grande', Verdana, Tahoma, Arial, sans-serif\">\r\n"
    "<div><a name=CARET></a><br></div>\r\n"
    "</body></html>\r\n";

TemplateComposeWindow::TemplateComposeWindow()
{
    template_html = kx::String::from_cstr(TEMPLATE_COMPOSE_HTML);
    // The source's "Load default value" puts the template back.
    html_body.default_value_set(kx::Var(template_html));
    // Searching the source keeps its line breaks.
    html_body.source->options2 |= kx::EDIT2_KEEP_LINE_BREAKS;
    // A chart goes into the template as data of its own, not as a file the
    // message would have to carry.
    html_body.editor_get().inline_pictures_set(true);
    dsn_option_shown = 0;
    validate_on_send = 0;
}

void TemplateComposeWindow::settings_path_set(const char* path) { settings_path = kx::String::from_cstr(path ? path : ""); }

void TemplateComposeWindow::load(const kx::String& message_text)
{
    if (message_text.length > 0) {
        load_message_text(message_text);
        return;
    }
    // Taken from the member, not the constant, so a change to template_html before load changes
    // the start text.
    html_body_set(template_html.data);
    initial_view = 0;
}

void TemplateComposeWindow::help_set(const char* document, const char* topic)
{
    ComposeWindow::help_set(document, topic);
    // Set after the base call, so this is the topic that lasts; null is stored as an empty string.
    help_topic = kx::String::from_cstr(topic ? topic : "");
    html_body.help_topic_set_deep(topic);
    RoveVavaor& editor = html_body.editor_get();
    editor.attribute_editor_help_document = editor.style_editor_help_document = document ? document : "";
    editor.attribute_editor_help_topic = "attribute editor";
    editor.style_editor_help_topic = "style editor";
}

void TemplateComposeWindow::on_create()
{
    // The base runs first, so the Send and Cancel texts set below have the last word.
    ComposeWindow::on_create();
    kx::Icon* save = kx::message_stock_icon("Save As");
    send_button.text_set("Save");
    send_button.icon_borrow(save);
    send_button.tips_set("Save", "Save the message.", "Ctrl+Enter", 0);
    cancel_button.tips_set("Cancel", "Exit without saving the message.", nullptr, 0);
    if (kx::MenuOption* o = menu_bar_menus.option_find(COMPOSE_COMMAND_SEND)) {
        o->text_set("Exit and &save");
        o->icon = save;
    }
    if (kx::MenuOption* o = menu_bar_menus.option_find(COMPOSE_COMMAND_CANCEL))
        o->text_set("E&xit without saving");
    // The new button texts can need other widths, so the controls are placed again.
    layout();
}

void TemplateComposeWindow::settings_exchange_extra(kx::Serializer& s) { (void)compose_settings_exchange(s); }

// Answers null when no path is set. The returned document is a member, so it stays the window's
// and must not be freed by the caller.
kx::Serializer* TemplateComposeWindow::settings_serializer(bool save)
{
    if (settings_path.length == 0)
        return nullptr;
    // Remembered for settings_commit, which writes the file only after a saving exchange.
    settings_saving = save ? 1 : 0;
    // When saving, the document is not reset, so entries loaded earlier stay in it unless the
    // exchange overwrites them.
    if (!save) {
        settings_document.reset();
        // A missing or broken file leaves the defaults.
        if (settings_document.load_path(settings_path.data) != 0)
            settings_document.reset();
    }
    settings_document.saving = settings_saving;
    (void)settings_document.to_root();
    return &settings_document;
}

void TemplateComposeWindow::settings_commit()
{
    if (settings_saving && settings_path.length > 0)
        (void)settings_document.save_path(settings_path.data);
}

bool TemplateComposeWindow::message_hand_over(kx::String& mime, kx::String& error)
{
    // Kept as it is saved: without a text part made from the HTML, built
    // while the window still holds everything.
    kx::Email message;
    if (!email_build(message, COMPOSE_BUILD_KEEP_TEXT_EMPTY, error))
        return false;
    // Set only after a successful build; on failure mime keeps what it held.
    mime = message.mime;
    return true;
}

} // namespace ostrel
