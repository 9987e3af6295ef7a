// The compose window: its controls, fields, send path and registry.

#include "client/compose/compose_window.h"

#include "files/ops/kx_file_ops.h"

#include "client/client_close.h"
#include "client/client_images.h"
#include "client/client_jobs.h"
#include "client/compose/compose_request.h"
#include "client/compose/compose_send_checks.h"
#include "client/compose/compose_text.h"
#include "client/compose/email_build.h"
#include "client/compose/template_insert.h"
#include "controls/windows/kx_balloon.h"
#include "controls/windows/kx_message_window.h"
#include "core/numbers/kx_numeric.h"
#include "core/runtime/kx_product.h"
#include "core/text/kx_codepage.h"
#include "core/values/kx_serializer.h"
#include "dialogs/kx_verify_links.h"
#include "files/io/kx_file_info.h"
#include "files/ops/kx_file_ops.h"
#include "html/kx_html_text.h"
#include "message/kx_email.h"
#include "message/kx_email_header.h"
#include "platform/text/pf_text_string.h"
#include "system/process/kx_pump.h"
#include "window/kx_framework.h"
#include "window/kx_message_box.h"
#include "window/kx_window_input.h"

#include <string>

namespace ostrel {

using kx::String;

const char COMPOSE_WINDOW_CLASS[] = "Korvex Compose Window";

namespace {

// The open compose windows in the order they were created, the newest last. The pointers are not
// owned: on_create adds a window, and on_closing takes it out, as does the destructor for one that
// is still listed.
kx::Vector<ComposeWindow*> g_registry;

// Stores the message in the outbox. A false answer from the store is reported to the user as a
// From address that no mailbox serves.
bool default_hand_over(ComposeWindow&, String& mime, String& error)
{
    if (outbox_message_store(mime))
        return true;
    error = String::from_cstr("No mailbox takes messages from this sender.  Please check the From: field.");
    return false;
}
// Kept non-null by compose_hand_over_set, so message_hand_over can call it without a test.
ComposeHandOver g_hand_over = default_hand_over;

void registry_add(ComposeWindow* w) { g_registry.add(w); }

// UTF-16 units to UTF-8 bytes.
String utf8_of(const std::u16string& units)
{
    String out;
    if (!units.empty())
        (void)kx::wide_to_multibyte(units.data(), int(units.size()), out, kx::CP_UTF8_CODEPAGE, nullptr, 0);
    return out;
}

// UTF-8 bytes to UTF-16 units (terminated).
std::u16string units_of_utf8(const String& text)
{
    // The String's length counts bytes, so half of it is the number of UTF-16 units. Empty input
    // skips the conversion and gives an empty string.
    String wide;
    if (text.length > 0)
        (void)kx::multibyte_to_wide(text.data, text.length, wide, kx::CP_UTF8_CODEPAGE);
    return std::u16string(wide.data_w() ? wide.data_w() : u"", size_t(wide.length / 2));
}

// Reading a header field goes from UTF-16 to UTF-8 and then through compose_header_text.
// field_set_header is the way back: it decodes a header so that the user sees readable characters
// instead of encoded words.
String field_header(kx::Editbox& field, bool address)
{
    return compose_header_text(utf8_of(field.units_get()), address);
}

void field_set_header(kx::Editbox& field, const char* header)
{
    String decoded;
    const String text = String::from_cstr(header ? header : "");
    (void)kx::header_decode_w(text, decoded);
    const std::u16string units(decoded.data_w() ? decoded.data_w() : u"", size_t(decoded.length / 2));
    field.text_set_w(units.c_str());
}

// The text with every line end made CR LF.
std::u16string crlf_of(const std::u16string& in)
{
    std::u16string out;
    out.reserve(in.size() + in.size() / 32);
    // Looking one unit ahead keeps an existing CR LF from turning into two line ends. A text of a,
    // CR, b, LF, c, CR LF, d comes out with three CR LF pairs.
    for (size_t i = 0; i < in.size(); ++i) {
        const char16_t c = in[i];
        if (c == u'\r') {
            out += u"\r\n";
            if (i + 1 < in.size() && in[i + 1] == u'\n')
                ++i;
        } else if (c == u'\n') {
            out += u"\r\n";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

void label_make(kx::TextControl& label, const char* text)
{
    label.text_set(text);
    label.layout_text.format_code_set(kx::TEXT_FORMAT_RIGHT);
}

// The address flag is passed as true for To, CC and BCC. From, Reply-To and Subject pass false and
// keep the control's own setting for history_sorted.
void header_field_make(kx::HistoryComboboxControl& field, const char* key, const char* title, const char* tip,
                       int32_t limit, int32_t entries, bool address)
{
    field.wide_set(true);
    field.settings_key_set(key);
    field.tips_set(title, tip, nullptr, 0);
    field.history_limits_set(limit, entries);
    if (address)
        field.history_sorted = 0;
}

void check_make(kx::CheckboxControl& box, const char* text, const char* title, const char* tip)
{
    box.text_set(text);
    box.tips_set(title, tip, nullptr, 0);
}

void button_make(kx::ButtonControl& b, const char* text, const char* title, const char* tip, const char* shortcut,
                 int32_t command)
{
    b.text_set(text);
    b.tips_set(title, tip, shortcut, 0);
    b.command = command;
}

} // namespace

// ===== Construction =====

ComposeBodyPane::ComposeBodyPane(ComposeWindow& window) : window_(window)
{
    source->view_in_browser = true;
    // Pasted photographs are turned upright by their Exif orientation.
    editor_get().host().jpeg_upright_set(true);
}

namespace {

// A picture URL as a path: %XX escapes decoded, "file:///" taken off.
std::string picture_path_of(const std::string& url)
{
    std::string path;
    for (size_t i = 0; i < url.size(); ++i) {
        auto hex = [](char c) { return c >= '0' && c <= '9' ? c - '0' : (c | 32) >= 'a' && (c | 32) <= 'f' ? (c | 32) - 'a' + 10 : -1; };
        // A percent sign without two hex digits behind it is copied as it stands, so a file name
        // such as "50%.png" survives. OR-ing a letter with 32 folds upper case to lower, which
        // lets "%2F" and "%2f" decode alike.
        if (url[i] == '%' && i + 2 < url.size() && hex(url[i + 1]) >= 0 && hex(url[i + 2]) >= 0) {
            path += static_cast<char>(hex(url[i + 1]) * 16 + hex(url[i + 2]));
            i += 2;
        } else {
            path += url[i];
        }
    }
    if (path.compare(0, 8, "file:///") == 0)
        path.erase(0, 7);
    else if (path.compare(0, 7, "file://") == 0)
        path.erase(0, 7);
    return path;
}

} // namespace

void ComposeBodyPane::picture_inserted(const std::string& url)
{
    const std::string path = picture_path_of(url);
    // Absolute local paths alone go further. A web address or a "cid:" reference stops here and is
    // not listed as an inserted file.
    if (path.empty() || path[0] != '/')
        return;
    // Only a file the user inserted is ever attached as a picture.
    const std::string listed = std_of(window_.inserted_pictures);
    // Putting line ends around both the list and the path makes the search match whole lines.
    // Without them "/a/b.png" would count as listed once "/a/b.png.png" is there.
    if (("\r\n" + listed + "\r\n").find("\r\n" + path + "\r\n") == std::string::npos) {
        if (window_.inserted_pictures.length > 0)
            window_.inserted_pictures.append(String::from_cstr("\r\n"));
        window_.inserted_pictures.append(String::from_cstr(path.c_str()));
    }
    // The first picture with an existing folder sets image_folder; while it holds a value, later
    // pictures leave it alone.
    if (window_.image_folder.length > 0)
        return;
    // For a picture directly under the root the folder part is empty, and nothing is remembered.
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    if (!folder.empty() && kx::folder_exists(folder.c_str()))
        window_.image_folder = String::from_cstr(folder.c_str());
}

void ComposeBodyPane::picture_inserted_w(const std::u16string& url) { picture_inserted(kx::pf_utf8_string(url)); }

ComposeWindow::ComposeWindow() : html_body(*this)
{
    // The class is registered by the first window of the process; the
    // registration itself leaves an existing class alone. The class and the
    // window are wide: an 8-bit window gets its typed characters in
    // Windows-1252, and the fields and the body take any script.
    kx::window_class_register_w(COMPOSE_WINDOW_CLASS, 0);
    class_name = String::from_cstr(COMPOSE_WINDOW_CLASS);
    unicode_set();
    text_body.multiline_set(true);
    text_body.wide_set();
    text_body.fixed_pitch_set(true);
    text_body.settings_key_set("TextBody");
    html_body.settings_key_set("HTMLBody");
    placement.text_units_set(167, 38);
}

// A window deleted without having closed is still in the registry, so it is removed here too; for
// one that did close the call finds nothing. The menu bar is detached because menu_bar_menus is a
// member and goes away with this object.
ComposeWindow::~ComposeWindow()
{
    temp_files_delete();
    (void)compose_windows_registry_remove(this);
    menu_bar_set(nullptr);
}

// Creates the window on the first call. On a window that already has a handle the parent and style
// are left alone, and just the title and the layout are renewed. A null title_text keeps the title
// set earlier.
bool ComposeWindow::window_setup(kx::WindowBase* owner, const char* title_text)
{
    // The new window is parented to the topmost modal window above the owner. One without a handle
    // cannot serve as a parent, so the compose window then gets none.
    kx::WindowBase* top = owner && is_valid(owner) ? owner->modal_topmost_get() : nullptr;
    if (top && !top->hwnd)
        top = nullptr;
    if (!hwnd)
        parent_set(top);
    if (title_text)
        title_set(title_text);
    // Creating a window runs handlers, and one of them may delete this object. The reference is
    // therefore asked before hwnd, a member, is read again.
    const kx::WindowRef self(this);
    if (!hwnd && (!style_set(parent ? 63 : 31) || !self.alive() || !hwnd))
        return false;
    if (title.length > 0)
        caption_text_set(title.data);
    layout();
    return self.alive() && hwnd != 0;
}

// Runs once for a window object, guarded by controls_made in on_create. Items, list entries and
// menu options are appended here, so a second run would double them.
void ComposeWindow::controls_make()
{
    // Header rows.
    label_make(from_label, "From:");
    label_make(to_label, "To:");
    label_make(cc_label, "CC:");
    label_make(bcc_label, "BCC:");
    label_make(subject_label, "Subject:");
    header_field_make(from_field, "From", "From", "The sender's email address.", 320, 40, false);
    header_field_make(to_field, "To2", "To", "The recipient's email address.", 50000, 256, true);
    header_field_make(cc_field, "CC2", "CC",
                      "The email addresses of recipients that should receive a Carbon Copy of the message "
                      "(separated by commas).",
                      50000, 256, true);
    header_field_make(bcc_field, "BCC2", "BCC",
                      "The email addresses of recipients that should receive a Blind Carbon Copy of the message "
                      "(separated by commas).",
                      50000, 256, true);
    header_field_make(subject_field, "Subject", "Subject", "An optional subject for the message.", 256, 30, false);
    // The two arrays run in step: command i belongs to the button on field i. control_command_hook
    // recognises the pressed button by that command, and command() maps it back to its field, so a
    // new address field needs an entry in all three places.
    const int32_t add_commands[3] = {COMPOSE_COMMAND_ADD_TO, COMPOSE_COMMAND_ADD_CC, COMPOSE_COMMAND_ADD_BCC};
    kx::HistoryComboboxControl* address_fields[3] = {&to_field, &cc_field, &bcc_field};
    for (int i = 0; i < 3; ++i) {
        (void)address_fields[i]->feature_button_add("Add Recipient", add_commands[i],
                                                    "Add one or more recipients of your choosing.", 0x200, nullptr,
                                                    nullptr);
    }
    kx::Control* rows[10] = {&from_label, &from_field, &to_label, &to_field, &cc_label,
                             &cc_field,   &bcc_label,  &bcc_field, &subject_label, &subject_field};
    for (kx::Control* c : rows)
        c->parent_set(this);

    // The item bar: the text body, the attachments, the options. It is
    // put on the window once its items hold their controls, so that they
    // are the window's too.
    html_item = item_bar.item_add("HTML Body", nullptr, nullptr, nullptr);
    item_bar.item_control_add(html_item, &html_body, kx::LAYOUT_NEW_ROW);
    text_item = item_bar.item_add("Text Body", nullptr, &text_body, nullptr);
    item_bar.item_control_add(text_item, &text_body, kx::LAYOUT_NEW_ROW);
    attachment_table.window = this;
    // The embedded column's flag is read at this point, so it has to be set before window_setup
    // creates the window.
    attachment_table.make(embedded_column_shown != 0);
    attachments_item = item_bar.item_add("Attachments", nullptr, &attachment_table, nullptr);
    item_bar.item_control_add(attachments_item, &attachment_table, kx::LAYOUT_NEW_ROW);
    check_make(zip_check, "Zip attachments", "Zip Attachments",
               "If checked, the attachments are compressed into a Zip file.");
    zip_check.settings_key_set("ZipAttachments");
    check_make(encrypt_check, "Encrypt zip with password:", "Encrypt Zip With Password",
               "If checked, the attachments Zip file will be encrypted.  The specified password will be required to "
               "extract the attachments in it.");
    zip_password.password_set();
    zip_password.tips_set("Zip Password", "The password required to extract the attachments from the Zip file.",
                          nullptr, 0);
    zip_password.settings_key_set("ZipPassword");
    item_bar.item_control_add(attachments_item, &zip_check, kx::LAYOUT_NEW_ROW);
    item_bar.item_control_add(attachments_item, &encrypt_check, kx::LAYOUT_FIXED_WIDTH);
    item_bar.item_control_add(attachments_item, &zip_password, 0);

    options_item = item_bar.item_add("Options", nullptr, &receipt_check, nullptr);
    check_make(receipt_check, "Request reading receipt", "Request Reading Receipt",
               "If checked, the recipient will be asked to reply with an email to confirm that the email was "
               "received.");
    check_make(dsn_check, "Delivery status notification", "Delivery Status Notification",
               "If checked, the relaying mail server will be asked to send an email confirming that the email was "
               "delivered successfully.");
    check_make(wrap_check, "Word wrap:", "Word Wrap",
               "If checked, the text body will be word wrapped to keep all lines under the specified number of "
               "characters.");
    wrap_check.checked_set(true);
    // The range 20 to 999 is tested again in fields_collect and settings_exchange, which fall back
    // to 65 outside it. The three places have to change together. Three digits are enough for the
    // upper end.
    line_length.incdec_set(20, 999);
    line_length.limit_set(3);
    line_length.text_set("65");
    line_length.tips_set("Line Length",
                         "Enter the maximum number of characters that should appear on one line in the text body.",
                         nullptr, 0);
    check_make(reply_to_check, "Reply-To:", "Reply-To",
               "If checked, replies will go to the specified email address instead of the From: header.");
    header_field_make(reply_to_field, "ReplyTo", "Reply-To", "Enter the email address to which replies should be sent.",
                      320, 40, false);
    check_make(importance_check, "Importance:", "Importance",
               "If checked, you may specify how important the message is.");
    for (const char* e : compose_importance_entries)
        importance_list.entry_add(e, 0, nullptr, 0);
    // Entry 1 for importance and entry 0 for sensitivity are also what fields_collect assumes when
    // a list has no selection.
    importance_list.select(1);
    importance_list.tips_set("Importance", "Specifies how important the message is.", nullptr, 0);
    importance_list.settings_key_set("Importance");
    check_make(sensitivity_check, "Sensitivity:", "Sensitivity",
               "If checked, you may specify how sensitive the message is.");
    for (const char* e : compose_sensitivity_entries)
        sensitivity_list.entry_add(e, 0, nullptr, 0);
    sensitivity_list.select(0);
    sensitivity_list.tips_set("Sensitivity", "Specifies how sensitive the message is.", nullptr, 0);
    sensitivity_list.settings_key_set("Sensitivity");
    // The check boxes that lead a row of the shared label width carry their
    // text right-aligned beside the control they switch; the two on the
    // first row keep their text beside their box.
    for (kx::CheckboxControl* c : {&wrap_check, &reply_to_check, &importance_check, &sensitivity_check})
        c->text_right_set();

    kx::ControlPositions options;
    kx::control_positions_new(options);
    // Whichever of the two check boxes is shown first opens the row. With both shown they share
    // it; with the receipt option hidden the delivery status box takes LAYOUT_NEW_ROW itself. Both
    // flags are read here, so they have to be set before the window is created.
    bool row_begun = false;
    if (receipt_option_shown) {
        kx::control_position_add(options, &receipt_check, kx::LAYOUT_NEW_ROW | kx::LAYOUT_FIXED_WIDTH);
        row_begun = true;
    }
    if (dsn_option_shown)
        kx::control_position_add(options, &dsn_check, kx::LAYOUT_FIXED_WIDTH | (row_begun ? 0 : kx::LAYOUT_NEW_ROW));
    const std::pair<kx::Control*, kx::Control*> pairs[4] = {{&wrap_check, &line_length},
                                                            {&reply_to_check, &reply_to_field},
                                                            {&importance_check, &importance_list},
                                                            {&sensitivity_check, &sensitivity_list}};
    for (const auto& p : pairs) {
        kx::control_position_add(options, p.first, kx::LAYOUT_NEW_ROW | 0x10000);
        kx::control_position_add(options, p.second, 0);
    }
    // Called before the list goes to the item bar, so that positions added by it land on the
    // Options page with the others.
    options_add(options);
    item_bar.item_controls_add_vector(options_item, options);
    // A click on a page goes to the control under it, not to the page.
    for (int i = 0; i < item_bar.item_count(); ++i)
        item_bar.item_get(i)->page.flags_set(kx::CONTROL_MOUSE_PASSIVE);
    item_bar.parent_set(this);

    // Buttons.
    button_make(send_button, "Send", "Send", "Send the message.", "Ctrl+Enter", COMPOSE_COMMAND_SEND);
    button_make(cancel_button, "Cancel", "Cancel", "Cancel the new message.", nullptr, COMPOSE_COMMAND_CANCEL);
    button_make(help_button, "Help", "Help", "View the help file.", "F1", COMPOSE_COMMAND_HELP);
    for (kx::Control* c : {static_cast<kx::Control*>(&divider), static_cast<kx::Control*>(&send_button),
                           static_cast<kx::Control*>(&cancel_button), static_cast<kx::Control*>(&help_button)})
        c->parent_set(this);
    buttons_made();
    menus_make();
}

void ComposeWindow::menus_make()
{
    kx::Menu* file = menu_bar_menus.menu_append("&File", nullptr);
    file->option_add("&Export to file", COMPOSE_COMMAND_EXPORT, nullptr, 0);
    file->option_add("&Import from file", COMPOSE_COMMAND_IMPORT, nullptr, 0);
    file->option_add("&View MIME", COMPOSE_COMMAND_VIEW_MIME, nullptr, 0);
    file->separator_add();
    file->option_add("Exit and &send", COMPOSE_COMMAND_SEND, nullptr, 0);
    file->option_add("E&xit without sending", COMPOSE_COMMAND_CANCEL, nullptr, 0);
    // These two menus stay empty here, and menu_bar_menu_prepare fills them from the control they
    // stand for. Their pointers are kept because menu_bar_open and the prepare step recognise the
    // menus by them.
    text_menu = menu_bar_menus.menu_append("&Text", &text_body);
    html_menu = menu_bar_menus.menu_append("&HTML", &html_body);
    kx::Menu* attach = menu_bar_menus.menu_append("&Attachments", nullptr);
    // The F2 after the tab is just label text; the key itself is handled in key_hook.
    attach->option_add("&Add\tF2", COMPOSE_COMMAND_ADD_ATTACHMENTS, nullptr, 0);
    attach->option_add("&Delete", COMPOSE_COMMAND_DELETE_ATTACHMENTS, nullptr, 0);
    attach->option_add("&Edit", COMPOSE_COMMAND_EDIT_ATTACHMENT, nullptr, 0);
    attach->option_add("&Paste", COMPOSE_COMMAND_PASTE_ATTACHMENT, nullptr, 0);
    attach->option_add("&Resize", COMPOSE_COMMAND_RESIZE, nullptr, 0);
    attach->option_add("&View", COMPOSE_COMMAND_VIEW_ATTACHMENT, nullptr, 0);
    menu_bar_set(&menu_bar_menus);
}

void ComposeWindow::on_create()
{
    kx::WindowBase::on_create();
    registry_add(this);
    registered = true;
    // Starts at 0 for each created window, so that a 1 found after run() stands for a completed
    // send.
    result = 0;
    if (!controls_made) {
        controls_made = true;
        controls_make();
    }
    // The order matters: loading writes into the fields, so the controls have to exist, and the
    // enable states depend on the check boxes that loading has just set.
    settings_exchange(false);
    enable_states_update();
}

void ComposeWindow::on_closing()
{
    // Saved first, while the fields still hold what the user entered. After the removal the
    // shutdown question no longer finds this window, although the object lives on until its owner
    // deletes it.
    settings_exchange(true);
    (void)compose_windows_registry_remove(this);
    // The body's Verify Links result windows go with the window.
    kx::bad_links_windows_close_all();
    kx::WindowBase::on_closing();
}

void ComposeWindow::layout()
{
    // A layout can be asked for before on_create has made the controls; there is nothing to
    // arrange then.
    if (!hwnd || !controls_made)
        return;
    // Without a help topic the Help button is left out of the row, in line with command(), which
    // ignores the help command in that case.
    const bool help = help_topic.length > 0;
    kx::ControlPositions list;
    kx::control_positions_new(list);
    kx::control_position_add(list, &from_label, 0x410008);
    kx::control_position_add(list, &from_field, 0);
    kx::control_position_add(list, &to_label, 0x410000);
    kx::control_position_add(list, &to_field, 0);
    kx::control_position_add(list, &cc_label, 0x410000);
    kx::control_position_add(list, &cc_field, 0);
    kx::control_position_add(list, &bcc_label, 0x410000);
    kx::control_position_add(list, &bcc_field, 0);
    kx::control_position_add(list, &subject_label, 0x410000);
    kx::control_position_add(list, &subject_field, 0x20);
    kx::control_position_add(list, &item_bar, kx::LAYOUT_NEW_ROW);
    kx::control_position_add(list, &divider, kx::LAYOUT_NEW_ROW);
    kx::control_position_add(list, &send_button, 0x81400000);
    kx::control_position_add(list, &cancel_button, kx::LAYOUT_FIXED_WIDTH);
    kx::control_position_add(list, &help_button, help ? kx::LAYOUT_FIXED_WIDTH : kx::LAYOUT_SKIP);
    controls_arrange(0x200, list);
}

int ComposeWindow::run()
{
    const kx::WindowRef self(this);
    // Whatever the opener has filled in by now becomes the baseline that may_close compares with.
    // Fields have to be set before run(), or they count as the user's changes.
    content_mark();
    show_initial();
    if (!self.alive())
        return result;
    enable_states_update();
    // The loop answers 0 whenever the window closes; what the window
    // answers is its result, 1 once the message was handed over (the
    // caller deletes the window after run, so it is still there to ask).
    (void)kx::WindowBase::run();
    return result;
}

// Chooses the page and view shown first. 1 is the text body, 2 the raw HTML and 3 the preview; 0
// takes the text body when it holds text and the HTML editor otherwise. After a message pump or a
// call that activates the window, the reference is asked whether this object still exists.
void ComposeWindow::show_initial()
{
    if (!hwnd)
        return;
    const kx::WindowRef self(this);
    if (initial_view == 1 || (initial_view == 0 && text_body.length() > 0)) {
        item_bar.item_select(text_item, kx::ITEM_SELECT_NO_SLIDE);
        kx::messages_pump_no_input();
        if (!self.alive() || !hwnd)
            return;
        restore_to_front();
        if (!self.alive() || !hwnd)
            return;
        control_focus(&text_body, true);
        text_body.caret_move(text_caret, true);
        return;
    }
    item_bar.item_select(html_item, kx::ITEM_SELECT_NO_SLIDE);
    if (initial_view == 2) {
        (void)html_body.view_open(ROVE_FOLDER_RAW);
        restore_to_front();
    } else if (initial_view == 3) {
        restore_to_front();
        if (self.alive())
            (void)html_body.view_open(ROVE_FOLDER_PREVIEW);
    } else {
        // A blank source gets the empty document, so that the editor has something to place the
        // caret in. Markup set by the opener is left as it is.
        if (html_body.source->text_raw_get().length <= 0)
            html_body.empty_document_load();
        restore_to_front();
        if (!self.alive())
            return;
        (void)html_body.view_open(ROVE_FOLDER_EDIT);
        RoveVavaor& editor = html_body.editor_get();
        control_focus(&editor, true);
        kx::messages_pump_no_input();
        if (!self.alive())
            return;
        // The caret goes to the document's CARET anchor, in front of it, so
        // that what is typed never goes into the (empty) anchor itself.
        const int32_t anchor = editor.host().anchor_find_caret();
        // A negative result means that the document has no such anchor; the caret then stays where
        // the editor put it.
        if (anchor >= 0)
            (void)editor.host().caret_to_element(anchor, 0);
    }
    if (self.alive())
        item_bar.item_focus_control_set(text_item, &text_body);
}

// ===== Fields =====

void ComposeWindow::from_get(String& out) { out = field_header(from_field, true); }
void ComposeWindow::to_get(String& out) { out = field_header(to_field, true); }
void ComposeWindow::cc_get(String& out) { out = field_header(cc_field, true); }
void ComposeWindow::bcc_get(String& out) { out = field_header(bcc_field, true); }
void ComposeWindow::subject_get(String& out) { out = field_header(subject_field, false); }
void ComposeWindow::reply_to_get(String& out) { out = field_header(reply_to_field, true); }
void ComposeWindow::from_set(const char* h) { field_set_header(from_field, h); }
void ComposeWindow::to_set(const char* h) { field_set_header(to_field, h); }
void ComposeWindow::cc_set(const char* h) { field_set_header(cc_field, h); }
void ComposeWindow::bcc_set(const char* h) { field_set_header(bcc_field, h); }
void ComposeWindow::subject_set(const char* h) { field_set_header(subject_field, h); }
void ComposeWindow::reply_to_set(const char* h) { field_set_header(reply_to_field, h); }

// Both getters of the text body convert line ends to CR LF, so callers need not care how the edit
// box stores them. This one hands out UTF-16, text_body_utf8 the same text as UTF-8.
void ComposeWindow::text_body_get(String& out)
{
    const std::u16string units = crlf_of(text_body.units_get());
    out.set_w(units.data(), int(units.size()));
}

void ComposeWindow::text_body_utf8(String& out) { out = utf8_of(crlf_of(text_body.units_get())); }

void ComposeWindow::text_body_set(const char16_t* text) { text_body.text_set_w(text ? text : u""); }

void ComposeWindow::html_body_set(const char* html) { html_body.html_set(html ? html : ""); }

void ComposeWindow::html_body_load(const char* html)
{
    (void)html_body.view_open(ROVE_FOLDER_RAW);
    html_body.html_set(html ? html : "");
}

void ComposeWindow::html_body_get(String& out) { html_body.html_get(out); }

void ComposeWindow::attachments_set(const kx::Vector<ComposeAttachment>& list)
{
    // The list and the table are cleared together because they share their index: row n of the
    // table shows entry n of attachments.
    attachments.clear();
    (void)attachment_table.rows_delete_all(0);
    for (int i = 0; i < list.count; ++i) {
        const ComposeAttachment* a = list.get(i);
        // An entry without a name is shown under its path. A leading "|", the mark in front of a
        // path with non-ASCII characters, is no part of the name and is dropped.
        std::u16string name = units_of_utf8(a->name.length > 0 ? a->name : a->path);
        if (!name.empty() && name[0] == u'|')
            name.erase(0, 1);
        // Just the last part of the path is shown: "/tmp/a.txt" gives "a.txt". Without a separator
        // the search answers npos and the whole text is kept.
        if (a->name.length == 0)
            name = name.substr(name.find_last_of(u"/\\") == std::u16string::npos ? 0 : name.find_last_of(u"/\\") + 1);
        const int row = attachment_add_w(name.c_str(), a->data, a->content_id.data, a->embedded ? uint32_t(ATTACHMENT_ADD_EMBEDDED) : 0u,
                                         a->encoding.data);
        // A negative row means that the attachment was not taken, and the next one is tried.
        // Otherwise the full entry is copied over the one just made, so that fields
        // attachment_add_w was not given, such as the path and content type, are kept too.
        if (row < 0)
            continue;
        *attachments.at(row) = *a;
        if (a->content_type.length > 0)
            (void)attachment_table.cell_text_set(row, ATTACHMENT_COLUMN_CONTENT_TYPE, a->content_type.data);
        if (a->path.length > 0) {
            // The file is read when the message is built: its size now.
            String marked = a->path;
            // A byte of 0x80 or above means that the path is UTF-8, and the file calls are then
            // given it with "|" in front. Setting the mark also ends the loop, as the first
            // character is now "|"; a path that came in marked is not marked twice.
            for (int k = 0; k < marked.length && marked.data[0] != '|'; ++k)
                if (static_cast<unsigned char>(marked.data[k]) >= 0x80) {
                    marked = String::from_cstr("|");
                    marked.append(a->path);
                }
            // A negative size means that the file could not be measured, and the cell is left
            // blank instead of showing a number.
            const int64_t size = kx::file_size(marked.data);
            (void)attachment_table.cell_text_set_w(row, ATTACHMENT_COLUMN_SIZE,
                                                   size >= 0 ? units_of_utf8(String::from_int64_grouped(size)).c_str() : u"");
        }
    }
    // The embedded pictures of a message brought in (Recompose, Edit Email
    // File) show in the HTML body's views by their "cid:" references.
    html_body.images_clear();
    picture_cache.destroy();
    // A second pass over the caller's list, made once the old pictures are gone. Entries with a
    // path are left out because their contents are read later and are not in data yet.
    for (int i = 0; i < list.count; ++i) {
        const ComposeAttachment* a = list.get(i);
        if (a->embedded && a->path.length == 0)
            body_picture_add(a->name, a->content_id, a->data);
    }
}

// Takes a snapshot of the controls into plain fields. The send checks and the message builder work
// on this snapshot, so they need no access to the window.
void ComposeWindow::fields_collect(ComposeFields& f)
{
    f.from = utf8_of(from_field.units_get());
    f.to = utf8_of(to_field.units_get());
    f.cc = utf8_of(cc_field.units_get());
    f.bcc = utf8_of(bcc_field.units_get());
    f.subject = utf8_of(subject_field.units_get());
    f.reply_to = utf8_of(reply_to_field.units_get());
    text_body_utf8(f.text_body);
    html_body_get(f.html);
    // A document with nothing to read (the empty one the editor opens on)
    // is no HTML part: a reader would show it in place of the text body.
    if (f.html.length > 0) {
        // Works on a copy, so that removing the caret anchor for the test does not change the
        // markup that is sent.
        String probe = f.html;
        probe.replace_all("<a name=CARET></a>", "");
        String text;
        kx::html_to_text(probe, text, -1, 1200, kx::HTML_TO_TEXT_NO_WRAP, 0);
        const std::u16string units(text.data_w() ? text.data_w() : u"", size_t(text.length / 2));
        // A no-break space counts as blank too, so a document of nothing but "&nbsp;" paragraphs
        // is treated as empty.
        const bool blank = units.find_first_not_of(u" \t\r\n\u00a0") == std::u16string::npos;
        const std::string lower = [&] {
            std::string l = std_of(probe);
            for (char& c : l)
                c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
            return l;
        }();
        // A picture, a rule or a table can be seen without any text, so a document with one of
        // them is kept. The tags are searched in the lower-cased copy, which finds "<IMG" as well.
        if (blank && lower.find("<img") == std::string::npos && lower.find("<hr") == std::string::npos &&
            lower.find("<table") == std::string::npos)
            f.html = String();
    }
    f.inserted_pictures = inserted_pictures;
    f.to_enabled = to_enabled != 0;
    f.validate_on_send = validate_on_send != 0;
    f.receipt_option_shown = receipt_option_shown != 0;
    f.dsn_option_shown = dsn_option_shown != 0;
    f.embedded_column_shown = embedded_column_shown != 0;
    f.receipt_check = receipt_check.is_checked();
    f.dsn_check = dsn_check.is_checked();
    f.wrap_check = wrap_check.is_checked();
    // A length outside 20 to 999 is replaced and not clamped: a typed 5 gives 65, not 20.
    const int n = line_length.text_raw_get().number_at(0);
    f.line_length = n >= 20 && n <= 999 ? n : 65;
    f.reply_to_check = reply_to_check.is_checked();
    f.importance_check = importance_check.is_checked();
    f.importance = importance_list.selected_index() >= 0 ? importance_list.selected_index() : 1;
    f.sensitivity_check = sensitivity_check.is_checked();
    f.sensitivity = sensitivity_list.selected_index() >= 0 ? sensitivity_list.selected_index() : 0;
    f.zip_check = zip_check.is_checked();
    f.encrypt_check = encrypt_check.is_checked();
    f.zip_password = utf8_of(zip_password.units_get());
    attachments_collect(f.attachments);
}

// Builds from a fresh snapshot without running compose_send_check, so a message that Send would
// refuse can still be built here.
bool ComposeWindow::email_build(kx::Email& message, uint32_t flags, String& error)
{
    ComposeFields f;
    fields_collect(f);
    return compose_email_build(f, message, flags, error);
}

// ===== Sending =====

bool ComposeWindow::send()
{
    // The send shows boxes and pumps messages, so a second Send command can arrive while the first
    // is still at work. The flag turns it away; otherwise the message could be handed over twice.
    if (sending)
        return false;
    sending = 1;
    const kx::WindowRef self(this);
    const bool sent = send_checked();
    // A successful send may end with the window deleted, so the flag is cleared just while the
    // object still exists.
    if (self.alive())
        sending = 0;
    return sent;
}

void ComposeWindow::fail_at(kx::Control* field, const char* text)
{
    // Recorded before the window test, so that the reason for a refusal can be read even when no
    // balloon can be shown.
    check_message = String::from_cstr(text);
    if (!hwnd || !field)
        return;
    item_bar.subcontrol_reveal(field);
    control_focus(field, true);
    kx::BalloonTip tip;
    tip.window = this;
    tip.control = field;
    tip.text = String::from_cstr(text);
    // Measured after the field has been revealed and focused, so that the balloon points to where
    // the field is now.
    field->inner_rect_screen_get(tip.anchor);
    tip.control_rect = tip.anchor;
    tip.force = true;
    // A refusal is no hover tip: it shows at once wherever the pointer is
    // (on the Send button, or nowhere near after Ctrl+Enter) and stays
    // while it moves; a hover tip's rules left Send saying nothing.
    tip.flags = kx::BALLOON_NO_WAIT | kx::BALLOON_ANYWHERE | kx::BALLOON_KEEP_ON_MOVE;
    // Nor does it wait for the pointer to leave the point where the last
    // tip was put away.
    kx::balloon_help_mouse_forget();
    (void)kx::balloon_help_show(tip);
}

bool ComposeWindow::message_hand_over(String& mime, String& error) { return g_hand_over(*this, mime, error); }

// Runs the send in a fixed order: check, ask about a blank body, build, hand over, notify, close.
// Up to the hand-over a failure answers false and leaves the window open. Once the message is
// handed over the answer is true, even if the window disappears during the remaining steps.
bool ComposeWindow::send_checked()
{
    check_message = String();
    const kx::WindowRef self(this);
    // One snapshot serves the checks and the build, so what is sent is exactly what was checked.
    ComposeFields f;
    fields_collect(f);
    const ComposeCheckResult check = compose_send_check(f);
    if (check.outcome == ComposeCheckOutcome::refused) {
        fail_at(check.field == ComposeField::from ? static_cast<kx::Control*>(&from_field)
                                                  : static_cast<kx::Control*>(&to_field),
                check.message);
        return false;
    }
    if (check.outcome == ComposeCheckOutcome::ask_blank_body) {
        // The text page is brought up before the question, so that the user sees the empty body it
        // is about.
        item_bar.item_select(text_item, 0);
        if (!kx::message_box_yes_no(check.title, check.message, kx::MESSAGE_BOX_WARNING, this, nullptr) ||
            !self.alive())
            return false;
    }
    // The message is built while the window still holds everything, so a
    // build that fails (an attachment file gone) loses nothing.
    kx::Email message;
    String error;
    if (!compose_email_build(f, message, 0, error)) {
        if (self.alive())
            kx::message_box("Error", error.length > 0 ? std::string(error.data, size_t(error.length)).c_str()
                                                      : "The message could not be built.",
                            kx::MESSAGE_BOX_ERROR, this, nullptr);
        return false;
    }
    if (!self.alive())
        return false;
    // A member and not a local: the hand-over gets it by reference and may alter it, and the
    // opener can still read it after the window has closed.
    sent_mime = message.mime;
    if (!message_hand_over(sent_mime, error)) {
        if (self.alive())
            kx::message_box("Error", std_of(error).c_str(), kx::MESSAGE_BOX_ERROR, this, nullptr);
        return false;
    }
    if (!self.alive())
        return true;
    send_notify(check.to_header);
    if (!self.alive())
        return true;
    kx::messages_pump_no_input();
    if (!self.alive())
        return true;
    // Set before destroy, because may_close reads it during the close and then skips its question
    // about unsent text. run() returns the same value to the opener.
    result = 1;
    (void)destroy(0);
    return true;
}

// ===== Commands and keys =====

void ComposeWindow::command(int32_t id)
{
    // Chosen from a menu or button of the window, these act on the control that has the focus; the
    // hook does the inserting.
    if (id == TEMPLATE_COMMAND_INSERT_VARIABLE || id == TEMPLATE_COMMAND_INSERT_FUNCTION) {
        (void)control_command_hook(focused_control_get(), id);
        return;
    }
    if (id == COMPOSE_COMMAND_SEND) {
        (void)send();
        return;
    }
    if (id == COMPOSE_COMMAND_SEND_ON_CTRL_ENTER) {
        send_on_ctrl_enter = send_on_ctrl_enter ? 0 : 1;
        return;
    }
    // The attachment commands are offered to their own handler first; true means that the command
    // was one of them and is done.
    if (attachment_command(id))
        return;
    if (id == COMPOSE_COMMAND_IMPORT) {
        import_dialog();
        return;
    }
    if (id == COMPOSE_COMMAND_EXPORT) {
        (void)export_dialog();
        return;
    }
    if (id == COMPOSE_COMMAND_VIEW_MIME) {
        mime_view();
        return;
    }
    if (id == COMPOSE_COMMAND_ADD_TO || id == COMPOSE_COMMAND_ADD_CC || id == COMPOSE_COMMAND_ADD_BCC) {
        kx::HistoryComboboxControl& field = id == COMPOSE_COMMAND_ADD_TO ? to_field
                                            : id == COMPOSE_COMMAND_ADD_CC ? cc_field
                                                                           : bcc_field;
        (void)recipients_add(field, id == COMPOSE_COMMAND_ADD_TO ? "To:" : id == COMPOSE_COMMAND_ADD_CC ? "CC:" : "BCC:");
        return;
    }
    // A choice in "&Text" or "&HTML" goes to the control whose menu it is.
    if (bar_menu_control && id != COMPOSE_COMMAND_CANCEL && id != COMPOSE_COMMAND_HELP) {
        // Cleared before the command is sent, so that a later command does not reach a control
        // left over from an earlier menu. A command the control does not take goes on to the tests
        // below and to the base window.
        kx::Control* target = bar_menu_control;
        bar_menu_control = nullptr;
        if (target->command_send(id, 2))
            return;
    }
    if (id == COMPOSE_COMMAND_HELP && help_topic.length == 0)
        return;
    if (id == COMPOSE_COMMAND_CANCEL) {
        // Cancel is the user's own choice to drop the message.
        const kx::WindowRef self(this);
        // Tells may_close to let the window go without asking. If the window is still there
        // afterwards the flag is taken back, so that a later close by another way asks again.
        cancel_chosen = true;
        kx::WindowBase::command(id);
        if (self.alive())
            cancel_chosen = false;
        return;
    }
    kx::WindowBase::command(id);
}

bool ComposeWindow::menu_bar_open(int32_t index)
{
    // The Text and HTML menus open just while their page is the current one, because their
    // commands act on that page's control, which is hidden otherwise.
    const kx::Menu* menu = menu_bar_menu_get(index);
    if (menu && menu == text_menu && item_bar.current != text_item)
        return false;
    if (menu && menu == html_menu && item_bar.current != html_item)
        return false;
    return kx::WindowBase::menu_bar_open(index);
}

void ComposeWindow::menu_bar_menu_prepare(kx::Menu* menu)
{
    if (menu && (menu == text_menu || menu == html_menu)) {
        // Rebuilt at each opening, since the options come from the control's own context menu and
        // follow its present state. Without the clearing they would pile up.
        menu->options_clear();
        kx::Control* c = &text_body;
        if (menu == html_menu) {
            // The HTML page has three views with a control each: the raw view uses the source box,
            // the preview its own pane, and any other view the editor.
            const int folder = html_body.view_get();
            c = folder == ROVE_FOLDER_RAW ? static_cast<kx::Control*>(html_body.source.get())
                : folder == ROVE_FOLDER_PREVIEW ? static_cast<kx::Control*>(&html_body.preview)
                                                : static_cast<kx::Control*>(&html_body.editor_get());
        }
        // Remembered so that command() can send the chosen option to the same control the menu was
        // built from.
        bar_menu_control = c;
        (void)c->context_menu_build(*menu, 2, kx::Point(0, 0));
    }
    kx::WindowBase::menu_bar_menu_prepare(menu);
}

void ComposeWindow::item_changed(kx::Control* bar, int old_index, int new_index)
{
    kx::WindowBase::item_changed(bar, old_index, new_index);
    if (bar == &item_bar && new_index == text_item) {
        // Buttons the body got while its page was hidden (template mode)
        // were hidden with it: they show with the page.
        bool shown = false;
        for (int i = 0; i < text_body.feature_buttons.count; ++i)
            if (kx::ButtonControl* b = text_body.feature_button_get(i); b && !b->is_visible()) {
                b->hidden_set(false);
                b->shown_set(true);
                shown = true;
            }
        // A new arrangement is needed just when a button has become visible, as the text area has
        // to give it room.
        if (shown)
            text_body.layout();
        return;
    }
    // Focus is moved just for the HTML page in its edit view; the raw view and the preview are
    // left alone.
    if (bar != &item_bar || new_index != html_item || html_body.view_get() != ROVE_FOLDER_EDIT)
        return;
    const kx::WindowRef self(this);
    RoveVavaor& editor = html_body.editor_get();
    control_focus(&editor, true);
    // Pending messages are worked off before the document is asked to take the focus. That can
    // close the window, and the editor belongs to it, hence the test behind it.
    kx::messages_pump_no_input();
    if (self.alive())
        editor.focus_document_request();
}

bool ComposeWindow::control_command_hook(kx::Control* c, int32_t id)
{
    // The body's "Load Default" button and menu option are the window's:
    // outside template mode they do nothing.
    if (id == TEMPLATE_COMMAND_LOAD_DEFAULT && c == &text_body) {
        (void)template_default_load();
        return true;
    }
    // The address fields' own buttons (Add Recipient, and what a derived
    // window adds, such as Add Group) are the window's commands.
    if (c == &to_field || c == &cc_field || c == &bcc_field) {
        // The cast holds because c has just been compared with the three combo boxes. The
        // drop-down button is left out of the search, so its command goes on to the control's
        // usual handling.
        auto* field = static_cast<kx::HistoryComboboxControl*>(c);
        for (int i = 0; i < field->feature_buttons.count; ++i)
            if (kx::ButtonControl* b = field->feature_button_get(i);
                b && b != field->drop_button() && b->command == id) {
                command(id);
                return true;
            }
    }
    if (id == TEMPLATE_COMMAND_INSERT_VARIABLE) {
        insert_variable(c);
        return true;
    }
    if (id == TEMPLATE_COMMAND_INSERT_FUNCTION) {
        insert_function(c);
        return true;
    }
    return kx::WindowBase::control_command_hook(c, id);
}

bool ComposeWindow::control_menu_hook(kx::Control* c, kx::Menu& menu, uint32_t source, uint32_t info)
{
    // A disabled field offers nothing to insert into.
    // The HTML body's editor takes them at its caret too.
    const bool takes_tags = c == &text_body || c == &subject_field || (c && c == html_body.editor.get());
    if (template_mode && takes_tags && !c->flag_test(kx::CONTROL_DISABLED)) {
        (void)menu.option_add("Insert function", TEMPLATE_COMMAND_INSERT_FUNCTION,
                              client_template_icon(CLIENT_FUNCTION_PICTURE), 0);
        (void)menu.option_add("Insert variable", TEMPLATE_COMMAND_INSERT_VARIABLE,
                              client_template_icon(CLIENT_VARIABLE_PICTURE), 0);
        // Added after the two insert options and before the base adds its own, so the line stands
        // between the two groups.
        menu.separator_add();
    }
    return kx::WindowBase::control_menu_hook(c, menu, source, info);
}

void ComposeWindow::template_mode_set(bool on)
{
    // The mode and the default text may be set in either order: both setters end in
    // template_controls_update, which adds what has become possible.
    template_mode = on;
    template_controls_update();
}

void ComposeWindow::template_default_set(const char16_t* text)
{
    template_default = text ? std::u16string(text) : std::u16string();
    template_controls_update();
}

void ComposeWindow::template_controls_update()
{
    // The body is the window's template editor; its buttons stay once made
    // (a button row that changes under the user's hand helps no one).
    if (template_mode && !template_buttons_added) {
        template_buttons_added = true;
        // Remembers whether the first set of buttons included "Load Default". If the default text
        // arrives later, the branch below adds that one button and the flag keeps it from being
        // added again.
        template_default_button_added = !template_default.empty();
        template_editbox_buttons_add(&text_body, template_default_button_added);
    } else if (template_mode && !template_default_button_added && !template_default.empty()) {
        template_default_button_added = true;
        (void)text_body.feature_button_add("Load Default", TEMPLATE_COMMAND_LOAD_DEFAULT,
                                           "Replace the current template with the default template.", 0, nullptr,
                                           nullptr);
    }
    // The body's own default value is left unset: the settings load would
    // otherwise put the template into a body whose key it does not find.
    text_body.flag_put(kx::CONTROL_HAS_DEFAULT, template_mode && !template_default.empty());
}

bool ComposeWindow::template_default_load()
{
    // The buttons outlast template mode, so the mode is tested here and not just when they are
    // made. A disabled body is not to be changed and keeps its text.
    if (!template_mode || template_default.empty() || text_body.flag_test(kx::CONTROL_DISABLED))
        return false;
    text_body.text_set_w(template_default.c_str());
    (void)text_body.caret_move(0, true);
    return true;
}

bool ComposeWindow::key_hook(int32_t key, uint32_t modifiers)
{
    // Reduced to the three modifier keys, so that other bits in modifiers do not spoil the
    // comparisons. They are exact: Ctrl+Shift+Enter does not send and goes to the base window.
    const uint32_t held = modifiers & (kx::KEY_MOD_CTRL | kx::KEY_MOD_SHIFT | kx::KEY_MOD_ALT);
    // The command is posted instead of run, so the key handling has returned before a send can
    // close the window. With the option switched off the key goes to the base window.
    if (uint32_t(key) == kx::KEY_ENTER && held == kx::KEY_MOD_CTRL && send_on_ctrl_enter) {
        (void)command_post(COMPOSE_COMMAND_SEND);
        return true;
    }
    // The key after F1 is F2, the one shown in the Attachments menu. It counts without modifiers
    // alone.
    if (uint32_t(key) == kx::KEY_F1 + 1 && held == 0) {
        (void)command_post(COMPOSE_COMMAND_ADD_ATTACHMENTS);
        return true;
    }
    return kx::WindowBase::key_hook(key, modifiers);
}

void ComposeWindow::window_menu_extend(kx::Menu* menu)
{
    kx::WindowBase::window_menu_extend(menu);
    if (menu)
        menu->check_option_add("Send on Ctrl+Enter", COMPOSE_COMMAND_SEND_ON_CTRL_ENTER, &send_on_ctrl_enter, 0);
}

void ComposeWindow::enable_states_update()
{
    kx::WindowBase::enable_states_update();
    // The base class can call this before the controls are made, as enabling is also asked for
    // outside on_create.
    if (!controls_made)
        return;
    to_field.enabled_set(to_enabled != 0);
    encrypt_check.enabled_set(zip_check.is_checked());
    // The password needs both boxes: with "Encrypt" still ticked but "Zip" off, the field stays
    // disabled.
    zip_password.enabled_set(zip_check.is_checked() && encrypt_check.is_checked());
}

void ComposeWindow::checkbox_changed(kx::Control* c, bool on)
{
    kx::WindowBase::checkbox_changed(c, on);
    // The base handler runs other code that may delete this window, so its validity is tested
    // before any member is touched.
    if (is_valid(this))
        enable_states_update();
}

void ComposeWindow::control_change_after(kx::Control* c)
{
    kx::WindowBase::control_change_after(c);
    if (is_valid(this))
        enable_states_update();
}

// ===== Settings =====

void ComposeWindow::settings_exchange(bool save)
{
    // One routine serves both directions: the serializer's saving flag decides whether a value is
    // written or read. The steps are shared, so a setting added here is saved and loaded alike.
    // With settings_disabled neither happens, and settings_loaded is not called.
    if (settings_disabled)
        return;
    int32_t wrap_length = 65;
    bool wrap = true;
    kx::HistoryComboboxControl* remembering[6] = {&from_field, &to_field,      &cc_field,
                                                  &bcc_field,  &subject_field, &reply_to_field};
    if (save) {
        // The current texts join the fields' histories before the values are exchanged below, so
        // that they are saved with them.
        for (kx::HistoryComboboxControl* h : remembering)
            h->text_remember();
        wrap_length = line_length.text_raw_get().number_at(0);
        wrap = wrap_check.is_checked();
    }
    kx::Serializer* s = settings_serializer(save);
    if (!s) {
        // Nothing stored yet: the window still gets what loading adds.
        if (!save)
            settings_loaded();
        return;
    }
    (void)position_exchange(s, "WindowPosition");
    (void)options_exchange(*s);
    (void)s->exchange_string("AttachmentDirW", attachment_folder);
    if (export_path_saved)
        (void)s->exchange_string("ExportFilepath", message_file_path);
    (void)s->exchange_bool("UseWordWrap", wrap);
    // The serializer works on an int or a bool, so members of other types pass through a local and
    // are copied back. On a save the copy changes nothing; on a load it brings in the stored
    // value.
    int n = wrap_length;
    (void)s->exchange_int("WordWrap", n);
    bool on_ctrl_enter = send_on_ctrl_enter != 0;
    (void)s->exchange_bool("SendCtrlEnter", on_ctrl_enter);
    send_on_ctrl_enter = on_ctrl_enter ? 1 : 0;
    int quality = jpg_quality;
    (void)s->exchange_int("JpgQuality", quality);
    jpg_quality = quality;
    // The text body, the hidden recipients and the ZIP password belong to
    // the one message: the settings keep their keys (written empty, so the
    // file reads as before) but never hand them to the next compose, which
    // starts from its own source. Their fields keep what they hold, as the
    // opener builds the message from the window after it closed.
    const auto exchange_without_text = [&](kx::Editbox& field) {
        // On a save the field is blanked for the exchange, so an empty value is written, and then
        // gets its text back. On a load the same last step discards whatever was stored. Either
        // way the field ends with the text it had before.
        const std::u16string held = field.units_get();
        if (s->saving)
            field.text_set_w(u"");
        (void)field.value_exchange(*s);
        field.text_set_w(held.c_str());
    };
    for (kx::Control* c : {static_cast<kx::Control*>(&from_field), static_cast<kx::Control*>(&to_field),
                           static_cast<kx::Control*>(&cc_field)})
        (void)c->value_exchange(*s);
    exchange_without_text(bcc_field);
    (void)subject_field.value_exchange(*s);
    exchange_without_text(text_body);
    (void)zip_check.value_exchange(*s);
    exchange_without_text(zip_password);
    for (kx::Control* c : {static_cast<kx::Control*>(&reply_to_field), static_cast<kx::Control*>(&importance_list),
                           static_cast<kx::Control*>(&sensitivity_list)})
        (void)c->value_exchange(*s);
    // Extra settings have to be exchanged before the commit, as the serializer is finished with
    // after it.
    settings_exchange_extra(*s);
    settings_commit();
    if (!save) {
        // The range is tested on loading as well, so a stored 5 or 2000 shows as 65.
        // settings_loaded comes last and finds all the loaded values in place.
        wrap_check.checked_set(wrap);
        line_length.text_set(std::to_string(n >= 20 && n <= 999 ? n : 65).c_str());
        settings_loaded();
    }
}

// ===== Shutdown =====

int ComposeWindow::shutdown_question(bool shutting_down)
{
    // Answers with the number of the pressed button, or -1 when the window went away meanwhile.
    // Callers handle -1 in their default branch as no answer.
    const kx::WindowRef self(this);
    restore_to_front();
    if (!self.alive())
        return -1;
    // Only the client's shutdown says it is one; a compose closed alone
    // asks about its message alone.
    std::string text;
    if (shutting_down) {
        text = kx::product_info.product_name ? kx::product_info.product_name : "Ostrel";
        text += " is shutting down.  ";
    }
    text += "What should be done with this message?";
    kx::MessageWindow box;
    // The callers compare the answer with the COMPOSE_SHUTDOWN_ values, so the buttons have to be
    // added in the order of those values.
    box.button_add("Send", "Send the message.", nullptr, nullptr);
    box.button_add("Save", "Save the message to a file of your choice.", nullptr, nullptr);
    box.button_add("Discard", "Discard the message and close the window.", nullptr, nullptr);
    box.button_add("Cancel", "Cancel the entire shutdown.", nullptr, nullptr);
    const int answer = box.run(this, "Shutdown", text.c_str(), 0x2000000);
    return self.alive() ? answer : -1;
}

std::u16string ComposeWindow::content_text()
{
    // Each part ends with a unit no field holds, so that text moved from
    // one field to the next still counts as a change.
    std::u16string s;
    for (kx::Editbox* e : {static_cast<kx::Editbox*>(&from_field), static_cast<kx::Editbox*>(&to_field),
                           static_cast<kx::Editbox*>(&cc_field), static_cast<kx::Editbox*>(&bcc_field),
                           static_cast<kx::Editbox*>(&subject_field), static_cast<kx::Editbox*>(&reply_to_field),
                           static_cast<kx::Editbox*>(&text_body)}) {
        s += e->units_get();
        s.push_back(u'\0');
    }
    {
        // The markup is converted to UTF-16 so that it can join the other parts in one string to
        // compare.
        String html;
        html_body_get(html);
        s += kx::pf_utf16_string(std_of(html));
        s.push_back(u'\0');
    }
    // One unit stands for each attachment, so adding or removing one changes the text without its
    // contents being read.
    s += std::u16string(size_t(attachments.count), u'a');
    return s;
}

void ComposeWindow::content_mark()
{
    content_marked = content_text();
    content_was_marked = true;
}

// Before content_mark has run there is no baseline and the answer is false, so a window that was
// filled but not yet run closes without a question.
bool ComposeWindow::content_changed() { return content_was_marked && content_text() != content_marked; }

bool ComposeWindow::may_close(uint32_t reason)
{
    // A send closes with result 1; Cancel and the shutdown's Discard drop
    // the message on purpose.
    if (cancel_chosen || result == 1 || !hwnd || !content_changed())
        return kx::WindowBase::may_close(reason);
    // Left by a return in every branch except a save that failed with the window still open, which
    // asks again.
    for (;;) {
        switch (shutdown_question(false)) {
        case COMPOSE_SHUTDOWN_SEND:
            // The send closes the window itself once the message is handed
            // over; a refused send leaves it open with its text.
            if (hwnd)
                (void)command_post(uint32_t(COMPOSE_COMMAND_SEND));
            // This close is refused because the send has just been posted and needs the window;
            // when the send succeeds it starts a close of its own with result 1, which passes the
            // test above.
            return false;
        case COMPOSE_SHUTDOWN_SAVE: {
            // Saved to a file the window closes; a save that failed or was
            // cancelled asks again.
            const kx::WindowRef self(this);
            if (!export_dialog()) {
                if (!self.alive() || !hwnd)
                    return false;
                continue;
            }
            if (!self.alive())
                return false;
            // The text is in a file now, so nothing is lost, and the base class has the last word
            // on the close.
            return kx::WindowBase::may_close(reason);
        }
        case COMPOSE_SHUTDOWN_DISCARD: return kx::WindowBase::may_close(reason);
        default:
            // Cancel, or the question closed without an answer: the window
            // stays with everything in it.
            return false;
        }
    }
}

// Asks what to do with this message when the client shuts down. False means that the window has no
// handle, is gone, or was closed by Save or Discard. True is the answer for Send, for Cancel and
// for a question closed without a choice.
bool ComposeWindow::shutdown_ask()
{
    if (!hwnd)
        return false;
    const kx::WindowRef self(this);
    for (;;) {
        const int answer = shutdown_question(true);
        // The object is tested before the answer is looked at, because Send, Save and Discard all
        // work on its members.
        if (!self.alive())
            return false;
        switch (answer) {
        case COMPOSE_SHUTDOWN_SEND:
            (void)send();
            return true;
        case COMPOSE_SHUTDOWN_SAVE:
            // Saved to a file the window goes; a save that failed or was
            // cancelled asks again.
            if (!export_dialog()) {
                if (!self.alive())
                    return false;
                continue;
            }
            if (!self.alive())
                return false;
            // A result of 0 tells the opener that nothing was sent. The user has answered the
            // question already, hence the close with CLOSE_NO_ASK.
            result = 0;
            (void)destroy(kx::CLOSE_NO_ASK);
            return false;
        case COMPOSE_SHUTDOWN_DISCARD:
            result = 0;
            (void)destroy(kx::CLOSE_NO_ASK);
            return false;
        case COMPOSE_SHUTDOWN_CANCEL:
            return true;
        default:
            // Closed without an answer (Esc): the shutdown stops, so that
            // no message is lost to a stray key.
            return true;
        }
    }
}

// ===== Registry =====

const kx::Vector<ComposeWindow*>& compose_windows() { return g_registry; }

// A window is taken out at most once, so the search ends at the first match. False means that it
// was not listed, which is the usual answer when the destructor follows a normal close.
bool compose_windows_registry_remove(ComposeWindow* window)
{
    for (int i = g_registry.count - 1; i >= 0; --i) {
        if (*g_registry.get(i) == window) {
            g_registry.remove(i);
            return true;
        }
    }
    return false;
}

// Puts the shutdown question to one window, the newest. The answer is 0 when there is none to ask,
// 1 when shutdown_ask returned false and 2 when it returned true.
int compose_window_shutdown_ask()
{
    if (g_registry.count == 0)
        return 0;
    ComposeWindow* w = *g_registry.get(g_registry.count - 1);
    // Validity is tested first, because hwnd may be read only from an object that still exists.
    if (!kx::WindowBase::is_valid(w) || !w->hwnd)
        return 0;
    // An exception does not leave this callback; it is answered with 0, like the case without a
    // window.
    try {
        return w->shutdown_ask() ? 2 : 1;
    } catch (...) {
        return 0;
    }
}

// Registers the question with the client's close handling, which reaches compose windows through
// this callback.
void compose_window_install() { (void)compose_newest_close_set(compose_window_shutdown_ask); }

void compose_history_trim(kx::HistoryComboboxControl& field)
{
    // Entries are dropped at random places until 500 are left: a list of 502 loses two. Deleting
    // without a veto matters here, since a refused deletion would leave the count unchanged and
    // the loop would not end.
    while (field.list.count() > 500)
        field.list.entry_delete(kx::random_int(field.list.count()),
                                kx::LIST_DELETE_NO_VETO | kx::LIST_DELETE_NO_RESELECT);
}

ComposeHandOver compose_hand_over_set(ComposeHandOver hand_over)
{
    // Null puts the default back, so the pointer is not null after any call. The old one is
    // returned so that a caller who replaces it for a while can restore it.
    ComposeHandOver old = g_hand_over;
    g_hand_over = hand_over ? hand_over : default_hand_over;
    return old;
}

// ===== Opening =====

ComposeWindow* compose_window_open(const ComposeRequest& request, kx::WindowBase* owner)
{
    // The caller owns the returned window and deletes it after run(), which does not do so itself.
    // Null means that the window could not be created, and nothing is left to free.
    auto* w = new ComposeWindow();
    if (!compose_window_fill(*w, request, owner)) {
        delete w;
        return nullptr;
    }
    return w;
}

// Works on a window the caller made, so on failure the object is left to the caller. The bodies,
// BCC and attachments are not filled here.
bool compose_window_fill(ComposeWindow& window, const ComposeRequest& request, kx::WindowBase* owner)
{
    ComposeWindow* w = &window;
    if (!w->window_setup(owner, "New Message"))
        return false;
    // Set after window_setup because creating the window loads the saved settings into these same
    // fields. The request's values have to come second, and an empty one clears what was loaded.
    w->from_set(std_of(request.from).c_str());
    w->to_set(std_of(request.to).c_str());
    w->cc_set(std_of(request.cc).c_str());
    w->subject_set(std_of(request.subject).c_str());
    // The check box is ticked just when the list has an entry with that text, so an unknown value
    // leaves the option off.
    if (request.importance.length > 0 && w->importance_list.text_select(std_of(request.importance).c_str()))
        w->importance_check.checked_set(true);
    if (request.sensitivity.length > 0 && w->sensitivity_list.text_select(std_of(request.sensitivity).c_str()))
        w->sensitivity_check.checked_set(true);
    w->enable_states_update();
    return true;
}

} // namespace ostrel
