// The send preview window (see send_preview_window.h).

#include "client/send_preview_window.h"

#include "client/client_dat.h"

#include "client/htmledit/rove_vavaor_pane.h"
#include "client/temp_log.h"
#include "controls/windows/kx_message_window.h"
#include "controls/windows/kx_text_window.h"
#include "core/containers/kx_vector.h"
#include "core/text/kx_charset.h"
#include "core/text/kx_codepage.h"
#include "core/values/kx_serializer.h"
#include "core/values/kx_var.h"
#include "dialogs/kx_input_window.h"
#include "draw/kx_interface_menu.h"
#include "files/ops/kx_file_copy.h"
#include "files/store/kx_globfile.h"
#include "html/kx_document_codepage.h"
#include "message/kx_email.h"
#include "message/kx_email_address.h"
#include "message/kx_encoded_words.h"
#include "system/sound/kx_sound_thread.h"
#include "window/kx_error_box.h"
#include "window/kx_message_box.h"
#include "window/kx_window_input.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace ostrel {

using kx::String;

namespace {

constexpr double k_folder_label_zoom = 1.4;

std::u16string units_of(const String& w)
{
    return w.length > 0 && w.data ? std::u16string(w.data_w(), size_t(w.length / 2)) : std::u16string();
}

String wide_of(const std::u16string& u)
{
    String s;
    s.set_w(u.data(), int(u.size()));
    return s;
}

std::string narrow_of(const String& s) { return s.length > 0 && s.data ? std::string(s.data, size_t(s.length)) : ""; }

bool blank(const std::u16string& u)
{
    return std::all_of(u.begin(), u.end(), [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; });
}

std::u16string ascii16(const char* s) { return std::u16string(s, s + std::strlen(s)); }

void field_set(kx::Editbox& e, const String& header)
{
    const std::u16string u = preview_header_decode(header);
    e.text_set_w(u.c_str());
    e.selection_set(0, 0);
}

// A file name or list as the mailing keeps it: UTF-8 when it reads as
// UTF-8, else Windows-1252.
std::u16string file_name_text(const String& name)
{
    if (name.length <= 0)
        return u"";
    const std::u16string u = kx::utf16_of_utf8(name);
    if (!u.empty())
        return u;
    String w;
    (void)kx::string_to_wide(name, w, kx::ANSI_CODEPAGE);
    return units_of(w);
}

// The entry of a message sent alone shows it.
constexpr const char16_t* k_sent_mark = u" (sent)";

} // namespace

std::u16string preview_header_decode(const String& text)
{
    String copy;
    copy.set(text.data, text.length);
    if (kx::rfc2047_decode_1252(copy, 0))
        return units_of(copy);
    String wide;
    (void)kx::string_to_wide(text, wide, 1252);
    return units_of(wide);
}

String preview_header_encode(const std::u16string& text)
{
    String out;
    kx::rfc2047_encode(wide_of(text), out);
    return out;
}

int preview_html_codepage(const kx::Email& e)
{
    int cp = -1;
    if (e.html_charset.is_blank() || e.html_charset.equals_cstr_i("(Auto)"))
        cp = kx::document_codepage_detect(e.html);
    else
        cp = kx::charset_codepage(e.html_charset.data);
    String probe;
    if (cp <= 0 || !kx::multibyte_to_wide("a", 1, probe, cp))
        cp = kx::ANSI_CODEPAGE;
    return cp;
}

std::u16string preview_html_decode(const kx::Email& e)
{
    String w;
    if (e.html.length <= 0 || !kx::string_to_wide(e.html, w, preview_html_codepage(e)))
        return u"";
    return units_of(w);
}

String preview_html_encode(const std::u16string& html, int codepage)
{
    String out;
    if (html.empty())
        return out;
    // Most texts fit their code page whole: one conversion, checked by
    // reading it back.
    String back;
    if (kx::wide_to_multibyte(html.data(), int(html.size()), out, codepage, nullptr, 0) &&
        kx::string_to_wide(out, back, codepage) && units_of(back) == html)
        return out;
    std::string text;
    text.reserve(html.size() + html.size() / 4);
    for (size_t i = 0; i < html.size();) {
        size_t n = 1;
        if (html[i] >= 0xD800 && html[i] < 0xDC00 && i + 1 < html.size() && html[i + 1] >= 0xDC00 &&
            html[i + 1] < 0xE000)
            n = 2;
        String piece, again;
        if (kx::wide_to_multibyte(html.data() + i, int(n), piece, codepage, nullptr, 0) &&
            kx::string_to_wide(piece, again, codepage) && units_of(again) == html.substr(i, n)) {
            text.append(piece.data, size_t(piece.length));
        } else {
            const uint32_t c = n == 2 ? 0x10000 + ((uint32_t(html[i]) - 0xD800) << 10) +
                                            (uint32_t(html[i + 1]) - 0xDC00)
                                      : uint32_t(html[i]);
            text += "&#" + std::to_string(c) + ";";
        }
        i += n;
    }
    out.set(text.data(), int(text.size()));
    return out;
}

std::u16string preview_default_address(const kx::Email& email)
{
    for (const String& w : {email.reply_to_decoded(), email.from_decoded(), email.envelope_sender_decoded()}) {
        const std::u16string u = units_of(w);
        if (!blank(u))
            return u;
    }
    return u"";
}

bool preview_recipients_valid(const String& text, std::string& bad)
{
    const std::string t = narrow_of(text);
    if (t.find("[[") != std::string::npos)
        return true;
    kx::Vector<String> parts;
    (void)kx::address_list_split(text, parts);
    for (int i = 0; i < parts.count; ++i) {
        if (!kx::email_address_is_valid(*parts.get(i))) {
            bad = narrow_of(*parts.get(i));
            return false;
        }
    }
    return true;
}

// --- The window ---

SendPreviewWindow::SendPreviewWindow() : html_pane(std::make_unique<RoveVavaorPane>())
{
    settings_path = PREVIEW_SETTINGS_FILE;
}

SendPreviewWindow::~SendPreviewWindow() = default;

int SendPreviewWindow::run(kx::WindowBase* parent_window, PreviewMessages* list, const char* help_document)
{
    messages = list;
    help_set(help_document ? help_document : "help37129.qdfc", PREVIEW_HELP_TOPIC);
    html_loaded = false;
    // Over the last window of the owner's modal chain, as one of its
    // children: the chain is what lets input reach a modal window.
    kx::WindowBase* target = parent_window ? parent_window->modal_topmost_get() : nullptr;
    parent = target;
    if (target)
        target->children.add(this);
    title_w.clear();
    title_w.append_cstr_w(u"Preview");
    if (!style_set(kx::WINDOW_STYLE_DEFAULT))
        return 0;
    (void)modal_run(target);
    return result;
}

std::u16string SendPreviewWindow::entry_text(int index)
{
    kx::Email* e = messages ? messages->at(index) : nullptr;
    if (!e)
        return u"";
    std::u16string u = e->recipients.count > 0 ? preview_header_decode(*e->recipients.at(0)) : std::u16string();
    if (size_t(index) < sent_alone.size() && sent_alone[size_t(index)])
        u += k_sent_mark;
    return u;
}

void SendPreviewWindow::controls_build()
{
    if (built_)
        return;
    built_ = true;
    // Text and files dragged onto the window reach its fields.
    (void)drop_target_register();
    recipients.parent_set(this);
    const int n = messages ? messages->count() : 0;
    sent_alone.assign(size_t(std::max(0, n)), false);
    for (int i = 0; i < n; ++i) {
        const std::u16string u = entry_text(i);
        (void)recipients.entry_add(reinterpret_cast<const char*>(u.c_str()), i, nullptr, kx::LIST_ADD_WIDE);
    }
    recipients.tips_set("Recipient List", "The recipients listed here will receive an email.", nullptr, 0);
    recipients.help_topic_set(PREVIEW_HELP_TOPIC);
    (void)recipients.feature_button_add("Discard", PREVIEW_COMMAND_DISCARD, "Discard the selected email.", 0, nullptr);
    (void)recipients.feature_button_add(
        "Send", PREVIEW_COMMAND_SEND_ONE,
        "Send the selected email only.  Use the \"Send Emails\" button at the bottom of the window to send all emails.",
        0, nullptr);
    (void)recipients.feature_button_add("Test", PREVIEW_COMMAND_TEST_SEND,
                                        "Send the selected email to an email address of your choosing.", 0, nullptr);

    splitter.parent_set(this);
    splitter.vertical_set(true);
    splitter.settings_key_set("PreviewSplitter");
    splitter.position = 0.3;
    splitter.splitter_command = PREVIEW_COMMAND_SPLITTER;

    drawer.parent_set(this);
    for (kx::TextControl* l : {&text_label, &html_label, &header_title, &mime_label})
        l->text_zoom_set(k_folder_label_zoom);
    text_label.text_set("Text Body");
    html_label.text_set("HTML Body");
    header_title.text_set("Headers");
    mime_label.text_set("Raw MIME");
    text_folder = drawer.folder_add("Text", &text_body);
    (void)drawer.folder_control_add(text_folder, &text_label, kx::LAYOUT_NEW_ROW);
    (void)drawer.folder_control_add(text_folder, &text_body, kx::LAYOUT_NEW_ROW);
    text_body.multiline_set(true);
    text_body.settings_key_set("TextBody");
    text_body.tips_set("Text Body", "The plain-text body of the email.", nullptr, 0);

    html_folder = drawer.folder_add("HTML", html_pane.get());
    (void)drawer.folder_control_add(html_folder, &html_label, kx::LAYOUT_NEW_ROW);
    (void)drawer.folder_control_add(html_folder, html_pane.get(), kx::LAYOUT_NEW_ROW);
    html_pane->settings_key_set("HTMLBody");

    headers_folder = drawer.folder_add("Headers", &from_field);
    (void)drawer.folder_control_add(headers_folder, &header_title, kx::LAYOUT_NEW_ROW);
    struct Field {
        kx::TextControl* label;
        kx::Editbox* field;
        const char *text, *tip, *key;
    };
    const Field fields[] = {
        {&from_label, &from_field, "From:", "The email address of whom the email is from.", "From"},
        {&to_label, &to_field, "To:",
         "The email address of the recipient.  Please note that changing this does not affect where the email is sent.",
         "To"},
        {&cc_label, &cc_field, "CC:",
         "A \"Carbon Copy\" of the email is sent to the recipients named here.  Separate multiple recipients with "
         "commas.",
         "CC"},
        {&bcc_label, &bcc_field, "BCC:",
         "A \"Blind Carbon Copy\" of the email is sent to the recipients named here.  Separate multiple recipients "
         "with commas.  Unlike with the CC: field, the recipient does not see who the copy was sent to.",
         "BCC"},
        {&reply_to_label, &reply_to_field, "Reply-To:", "Replies to the email will be sent to this email address.",
         "ReplyTo"},
        {&subject_label, &subject_field, "Subject:", "The subject of the email.", "subject"},
    };
    for (const Field& f : fields) {
        f.label->text_set(f.text);
        // The tips' titles are the field names; Subject's has no colon.
        const std::string title = std::strcmp(f.key, "subject") == 0 ? "Subject" : f.text;
        f.field->wide_set();
        f.field->tips_set(title.c_str(), f.tip, nullptr, 0);
        f.field->settings_key_set(f.key);
        f.field->help_topic_set(PREVIEW_HELP_TOPIC);
        // The labels share one width, so that the fields start in line.
        (void)drawer.folder_control_add(headers_folder, f.label,
                                        kx::LAYOUT_NEW_ROW | kx::LAYOUT_FIXED_WIDTH | (1u << kx::LAYOUT_GROUP_SHIFT));
        (void)drawer.folder_control_add(headers_folder, f.field, 0);
    }
    custom_label.text_set("Custom Headers");
    custom_headers.multiline_set(true);
    custom_headers.settings_key_set("CustomHeaders");
    custom_headers.tips_set("Custom Headers", "The user may specify additional headers here.", nullptr, 0);
    (void)drawer.folder_control_add(headers_folder, &custom_label, kx::LAYOUT_NEW_ROW);
    (void)drawer.folder_control_add(headers_folder, &custom_headers, kx::LAYOUT_NEW_ROW);

    mime_folder = drawer.folder_add("MIME", &mime_view);
    (void)drawer.folder_control_add(mime_folder, &mime_label, kx::LAYOUT_NEW_ROW);
    (void)drawer.folder_control_add(mime_folder, &mime_view, kx::LAYOUT_NEW_ROW);
    mime_view.multiline_set(true);
    // Built from the other fields and never read back: read-only, so that
    // no edit is silently lost.
    mime_view.options |= kx::EDIT_READ_ONLY;
    mime_view.settings_key_set("MIME");
    for (kx::Control* c : {static_cast<kx::Control*>(&text_body), static_cast<kx::Control*>(&custom_headers),
                           static_cast<kx::Control*>(&mime_view)})
        c->help_topic_set(PREVIEW_HELP_TOPIC);

    divider.parent_set(this);
    button_group.parent_set(this);
    button_group.frame_remove();
    button_group.transparent_set(true);
    struct Button {
        kx::ButtonControl* b;
        const char* text;
        int32_t id;
        const char* tip;
    };
    const Button buttons[] = {
        {&send_button, "Send Emails", PREVIEW_COMMAND_SEND_ALL, "Send all emails."},
        {&cancel_button, "Cancel", PREVIEW_COMMAND_CANCEL, "Abort the entire operation and exit the Preview Window."},
        {&help_button, "Help", PREVIEW_COMMAND_HELP, "Display help on the Preview Window."},
        {&log_button, "View Log", PREVIEW_COMMAND_VIEW_LOG, "Display the Send Log."},
        {&test_all_button, "Test Send All", PREVIEW_COMMAND_TEST_SEND_ALL,
         "Send all emails to a single email address of your choice."},
    };
    for (const Button& b : buttons) {
        b.b->setup(b.text, nullptr, b.id, b.tip);
        b.b->small_style_apply();
        button_group.item_add(b.b, 0);
    }
    send_button.help_topic_set("preview window, sending");
    log_button.shortcut_text_set("F6");

    kx::Menu* file = menus.menu_add("&File", nullptr);
    file->option_add("&Send all emails", PREVIEW_COMMAND_SEND_ALL, nullptr, 0);
    file->option_add("&Test send all", PREVIEW_COMMAND_TEST_SEND_ALL, nullptr, 0);
    file->option_add("&View log", PREVIEW_COMMAND_VIEW_LOG, nullptr, 0);
    file->option_add("Verify &attachments", PREVIEW_COMMAND_VERIFY, nullptr, 0);
    file->separator_add();
    file->option_add("&Cancel and exit", PREVIEW_COMMAND_CANCEL, nullptr, 0);
    kx::Menu* one = menus.menu_add("I&ndividual", nullptr);
    one->option_add("&Send", PREVIEW_COMMAND_SEND_ONE, nullptr, 0);
    one->option_add("&Test send", PREVIEW_COMMAND_TEST_SEND, nullptr, 0);
    one->option_add("&View info", PREVIEW_COMMAND_INFO, nullptr, 0);
    one->option_add("&Discard", PREVIEW_COMMAND_DISCARD, nullptr, 0);
    kx::Menu* opt = menus.menu_add("&Option", nullptr);
    opt->check_option_add("Confirm discard", 0, &options.confirm_discard, 0);
    opt->check_option_add("Discard after single send", 0, &options.discard_on_send, 0);
    opt->check_option_add("Display this window before sending", 0, &options.display_before_sending, 0);
    kx::interface_menu_add(&menus);
    kx::WindowBase::window_menu_add(&menus);
    kx::Menu* help = menus.menu_add("&Help", nullptr);
    help->option_add("&Help", PREVIEW_COMMAND_HELP, nullptr, 0);
    kx::shortcut_add(shortcuts, kx::KEY_F1 + 5, 0, PREVIEW_COMMAND_VIEW_LOG);

    (void)state_load();
    if (recipients.count() > 0)
        (void)recipients.select(0, kx::LIST_EVENT_PROGRAM);
    message_show();
}

void SendPreviewWindow::on_create()
{
    kx::WindowBase::on_create();
    controls_build();
    menu_bar_set(&menus);
    for (kx::Control* c : {static_cast<kx::Control*>(&recipients), static_cast<kx::Control*>(&splitter),
                           static_cast<kx::Control*>(&drawer), static_cast<kx::Control*>(&divider),
                           static_cast<kx::Control*>(&button_group)})
        c->shown_set(true);
    layout();
}

void SendPreviewWindow::on_destroy()
{
    edits_store();
    (void)state_save();
    menu_bar_set(nullptr);
    kx::WindowBase::on_destroy();
}

void SendPreviewWindow::activate()
{
    kx::WindowBase::activate();
    (void)recipients.focus_set(true);
}

void SendPreviewWindow::layout()
{
    if (!hwnd || !built_)
        return;
    kx::ControlPositions list;
    kx::control_positions_new(list);
    // The list, the splitter and the drawer share the row that takes the
    // free height; the buttons stay at the bottom.
    kx::control_position_add(list, &recipients, kx::LAYOUT_NEW_ROW | kx::LAYOUT_STRETCH | kx::LAYOUT_ROW_STRETCH | kx::LAYOUT_NO_WRAP);
    kx::control_position_add(list, &splitter, kx::LAYOUT_STRETCH | kx::LAYOUT_ROW_STRETCH | kx::LAYOUT_NO_WRAP);
    kx::control_position_add(list, &drawer, kx::LAYOUT_STRETCH | kx::LAYOUT_ROW_STRETCH | kx::LAYOUT_NO_WRAP);
    kx::control_position_add(list, &divider, kx::LAYOUT_NEW_ROW);
    kx::control_position_add(list, &button_group, kx::LAYOUT_NEW_ROW | kx::LAYOUT_NO_STRETCH);
    controls_arrange(0, list);
}

// --- Showing and storing ---

void SendPreviewWindow::message_show()
{
    if (showing)
        return;
    showing = true;
    kx::Email* e = messages && recipients.valid_index(recipients.selected)
                       ? messages->at(int(recipients.entry_value_get(recipients.selected)))
                       : nullptr;
    if (!e) {
        for (kx::Editbox* f : {&text_body, &from_field, &to_field, &cc_field, &bcc_field, &reply_to_field,
                               &subject_field, &custom_headers, &mime_view})
            f->text_set_w(u"");
        html_pane->images_clear();
        html_pane->html_set_w(u"");
        showing = false;
        return;
    }
    const std::u16string text = units_of(e->text_to_w());
    text_body.text_set_w(text.c_str());
    if (first_show) {
        first_show = false;
        if (!e->html.is_blank()) {
            (void)drawer.folder_select(html_folder, 0);
            (void)html_pane->view_open(1);
        }
    }
    html_images_list(*e);
    if (drawer.folder_get() == html_folder) {
        html_load(*e);
    } else {
        html_loaded = false;
    }
    field_set(from_field, e->from);
    field_set(to_field, e->to);
    field_set(cc_field, e->cc);
    field_set(bcc_field, e->bcc);
    field_set(reply_to_field, e->reply_to);
    field_set(subject_field, e->subject);
    {
        String w;
        (void)kx::string_to_wide(e->extra_headers, w, 1252);
        custom_headers.text_set_w(units_of(w).c_str());
    }
    folder_seen_ = drawer.folder_get();
    showing = false;
    if (drawer.folder_get() == mime_folder)
        mime_show();
}

void SendPreviewWindow::html_load(const kx::Email& e)
{
    html_pane->html_set_w(preview_html_decode(e));
    html_pane->html_get_w(html_as_loaded_);
    html_loaded = true;
}

void SendPreviewWindow::html_images_list(const kx::Email& e)
{
    html_pane->images_clear();
    html_pane->image_cache = &image_cache;
    if (e.html.is_blank())
        return;
    kx::IterState s;
    for (const kx::EmbeddedImage* image = e.embedded_images.iter_first(s); image;
         image = e.embedded_images.iter_next(s)) {
        if (image->name.length <= 0)
            continue;
        if (image->cached_file && *image->cached_file) {
            html_pane->image_add(image->name, image->content_id, image->cached_file);
        } else if (image->data) {
            // Held in memory: looked up in the window's cache, which takes
            // (or refreshes) it under its name.
            auto ref = std::make_shared<kx::FileCacheRef>();
            image_cache.put_content(image->name.data, *image->data, *ref);
            html_pane->image_add(image->name, image->content_id, std::move(ref));
        } else {
            (void)html_pane->image_file_add(image->name);
        }
    }
    // The files the HTML names, which the message takes along under their
    // file names.
    kx::Vector<String> files;
    String errors;
    e.embedded_files_resolve(files, errors);
    for (int i = 0; i < files.count; ++i)
        (void)html_pane->image_file_add(*files.at(i));
}

void SendPreviewWindow::edits_store()
{
    if (showing || !messages || !recipients.valid_index(recipients.selected))
        return;
    kx::Email* e = messages->at(int(recipients.entry_value_get(recipients.selected)));
    if (!e)
        return;
    e->text_set_w(wide_of(text_body.units_get()));
    if (html_loaded) {
        // Back in the message's own code page.
        std::u16string html;
        html_pane->html_get_w(html);
        if (html != html_as_loaded_) {
            e->html = preview_html_encode(html, preview_html_codepage(*e));
            html_as_loaded_ = html;
        }
    }
    e->from = preview_header_encode(from_field.units_get());
    e->to = preview_header_encode(to_field.units_get());
    e->cc = preview_header_encode(cc_field.units_get());
    e->bcc = preview_header_encode(bcc_field.units_get());
    e->reply_to = preview_header_encode(reply_to_field.units_get());
    e->subject = preview_header_encode(subject_field.units_get());
    {
        String w = wide_of(custom_headers.units_get()), out;
        kx::wide_string_to_multibyte(w, out, 1252, "?", 0);
        e->extra_headers.set(out.data, out.length);
    }
    e->mime.clear();
}

void SendPreviewWindow::mime_show()
{
    edits_store();
    kx::Email* e = messages && recipients.valid_index(recipients.selected)
                       ? messages->at(int(recipients.entry_value_get(recipients.selected)))
                       : nullptr;
    if (!e) {
        mime_view.text_set_w(u"");
        return;
    }
    String shown;
    if (e->mime_build())
        shown.set(e->mime.data, e->mime.length);
    else
        shown.set(e->error_brief.data, e->error_brief.length);
    String w;
    (void)kx::string_to_wide(shown, w, 1252);
    mime_view.text_set_w(units_of(w).c_str());
    mime_view.selection_set(0, 0);
}

void SendPreviewWindow::folder_follow()
{
    const int now = drawer.folder_get();
    if (now == folder_seen_)
        return;
    folder_seen_ = now;
    if (now == mime_folder) {
        mime_show();
    } else if (now == html_folder && !html_loaded && messages && recipients.valid_index(recipients.selected)) {
        if (kx::Email* e = messages->at(int(recipients.entry_value_get(recipients.selected)))) {
            html_load(*e);
        }
    }
}

void SendPreviewWindow::control_change_after(kx::Control* c)
{
    if (c == &drawer)
        folder_follow();
    kx::WindowBase::control_change_after(c);
}

void SendPreviewWindow::folder_changed(kx::Control* d, int old_index, int new_index, uint32_t flags)
{
    kx::WindowBase::folder_changed(d, old_index, new_index, flags);
    if (d == &drawer)
        folder_follow();
}

void SendPreviewWindow::list_changing(kx::Listbox* l, int32_t)
{
    if (l == &recipients)
        edits_store();
}

bool SendPreviewWindow::list_changed(kx::Listbox* l, int32_t)
{
    if (l != &recipients)
        return false;
    message_show();
    return false;
}

void SendPreviewWindow::list_deleted(kx::Listbox* l, int32_t index)
{
    if (l != &recipients || !messages)
        return;
    const int at = int(index);
    messages->remove(at);
    if (size_t(at) < sent_alone.size())
        sent_alone.erase(sent_alone.begin() + at);
    // The entries after it move up one place in the mailing too.
    for (int i = 0; i < recipients.count(); ++i) {
        const int32_t v = recipients.entry_value_get(i);
        if (v > at)
            recipients.entry_value_set(i, v - 1);
    }
    if (messages->count() == 0) {
        finish(0);
        return;
    }
    message_show();
}

void SendPreviewWindow::list_menu_begin(kx::Listbox* l, kx::Menu& menu)
{
    if (l != &recipients)
        return;
    menu.separator_add();
    menu.option_add("Send to this recipient only", PREVIEW_COMMAND_SEND_ONE, nullptr, 0);
    menu.option_add("Test send this email to yourself", PREVIEW_COMMAND_TEST_SEND, nullptr, 0);
    menu.option_add("View email info", PREVIEW_COMMAND_INFO, nullptr, 0);
}

// --- Verification and information ---

bool SendPreviewWindow::messages_verify()
{
    if (!messages)
        return true;
    for (int i = 0; i < messages->count(); ++i) {
        kx::Email* e = messages->at(i);
        if (!e)
            continue;
        for (int which = 0; which < 2; ++which) {
            std::string bad;
            if (!preview_recipients_valid(which == 0 ? e->cc : e->bcc, bad)) {
                const std::string text = "Invalid recipient in list:\r\n" + bad;
                kx::error_box(this, nullptr, text.c_str(), nullptr);
                (void)(which == 0 ? cc_field : bcc_field).focus_set(true);
                return false;
            }
        }
    }
    return true;
}

std::u16string SendPreviewWindow::info_text(int index)
{
    kx::Email* e = messages ? messages->at(index) : nullptr;
    if (!e)
        return u"";
    std::u16string out = ascii16(("Email #" + std::to_string(index + 1) + " of " +
                                  std::to_string(messages->count()) + "\r\n")
                                     .c_str());
    const std::pair<const char*, const String*> lines[] = {
        {"Sender: ", &e->envelope_sender}, {"From: ", &e->from}, {"To: ", &e->to},        {"Reply-To: ", &e->reply_to},
        {"CC: ", &e->cc},                  {"BCC: ", &e->bcc},   {"Subject: ", &e->subject},
    };
    for (const auto& l : lines) {
        if (l.second->length == 0)
            continue;
        out += ascii16(l.first) + preview_header_decode(*l.second) + u"\r\n";
    }
    if (e->row_keys.count > 0) {
        const String key = e->row_keys.at(0)->as_string();
        out += u"Primary Key: " + preview_header_decode(key) + u"\r\n";
    }
    out += u"\r\n";
    if (e->extra_headers.length > 0)
        out += u"Custom headers:\r\n" + preview_header_decode(e->extra_headers) + u"\r\n\r\n";
    {
        std::u16string files = file_name_text(e->embedded_files);
        const auto space = [](char16_t c) { return c == u'\r' || c == u'\n' || c == u' ' || c == u'\t'; };
        while (!files.empty() && space(files.back()))
            files.pop_back();
        size_t lead = 0;
        while (lead < files.size() && space(files[lead]))
            ++lead;
        files.erase(0, lead);
        if (!files.empty())
            files += u"\r\n";
        kx::IterState s;
        for (const kx::EmbeddedImage* image = e->embedded_images.iter_first(s); image;
             image = e->embedded_images.iter_next(s))
            files += file_name_text(image->name) + u"\r\n";
        if (!blank(files))
            out += u"HTML Embedded files:\r\n" + files + u"\r\n\r\n";
    }
    while (!out.empty() && (out.back() == u'\r' || out.back() == u'\n' || out.back() == u' '))
        out.pop_back();
    return out;
}

// --- What asks the user ---

bool SendPreviewWindow::discard_confirm(const std::u16string& entry)
{
    const std::u16string text = u"Discard this recipient?\r\n\r\n" + entry;
    kx::MessageWindow box;
    bool ask = options.confirm_discard != 0;
    (void)box.checkbox_add("Always ask this question", &ask, nullptr);
    box.ok_cancel_buttons_add();
    const int answer = box.run_w(this, u"Discard Recipient", text.c_str(),
                                 kx::MESSAGE_ICON_QUESTION | kx::MESSAGE_CANCELLABLE | kx::MESSAGE_FIRST_DEFAULT);
    if (answer != 0)
        return false;
    // Unchecked, later discards go without the question.
    options.confirm_discard = ask ? 1 : 0;
    return true;
}

kx::Vector<String, false>& preview_test_send_history() { return client_dat().values.test_send_list; }

bool SendPreviewWindow::test_addresses_ask(bool all, std::u16string& text)
{
    kx::InputWindow input;
    input.label.text_set("To:");
    (void)input.history_combobox_get();
    kx::Vector<String> history;
    for (int i = 0; i < preview_test_send_history().count; ++i)
        history.add(*preview_test_send_history().at(i));
    input.history_entries_set(history, kx::LIST_ADD_UTF8);
    const std::string prompt = std::string("This will send ") + (all ? "all emails" : "the current email") +
                               " to a test email address.  Enter the email address below (or multiple addresses "
                               "separated by commas).";
    const String initial = wide_of(text);
    if (!input.run(this, all ? "Test Send All" : "Test Send", prompt.c_str(), 0, kx::INPUT_UTF16, &initial))
        return false;
    // Kept with the client's values (client.dat's "TestSendList").
    input.history_save(history, 65001);
    preview_test_send_history().clear();
    for (int i = 0; i < history.count; ++i)
        preview_test_send_history().add(*history.at(i));
    text = input.value_control ? input.value_control->units_get() : std::u16string();
    return true;
}

void SendPreviewWindow::info_show(const std::u16string& text)
{
    // The text window reads UTF-16 after its byte-order mark.
    std::string bytes = "\xFF\xFE";
    for (char16_t u : text) {
        bytes += char(u & 0xFF);
        bytes += char(u >> 8);
    }
    bytes.append(2, '\0');
    (void)kx::text_window_show(this, "Email Info", bytes.c_str(),
                               kx::message_stock_icon(kx::message_icon_name(kx::MESSAGE_ICON_INFORMATION)),
                               kx::TEXT_WINDOW_COPY | kx::TEXT_WINDOW_EXIT);
}

void SendPreviewWindow::finish(int code)
{
    result = code;
    // Gone, the window ends its modal loop (a close request alone leaves
    // the loop running).
    destroy(kx::CLOSE_ASK);
}

void SendPreviewWindow::hand_sound() { (void)kx::system_sound_play_hand(); }

bool SendPreviewWindow::log_show() { return messages && temp_log_show(this, messages->log_path()); }

// --- Commands ---

void SendPreviewWindow::discard_selected(bool ask)
{
    const int s = recipients.selected;
    if (!recipients.valid_index(s)) {
        hand_sound();
        return;
    }
    if (ask && options.confirm_discard && !discard_confirm(recipients.entry_text_get_wide(s)))
        return;
    const kx::WindowRef self(this);
    showing = true; // the message goes: nothing of it is stored
    (void)recipients.entry_delete(s, 0);
    if (!self.alive())
        return;
    showing = false;
    if (messages && messages->count() > 0)
        message_show();
}

void SendPreviewWindow::send_selected()
{
    edits_store();
    if (!messages_verify())
        return;
    const int s = recipients.selected;
    if (!recipients.valid_index(s) || !messages) {
        hand_sound();
        return;
    }
    const int index = int(recipients.entry_value_get(s));
    messages->log_write("\r\nSending to single recipient...\r\n");
    if (messages->send_one(index) < 1)
        return;
    // Sent: the mailing leaves it out from now on.
    messages->sent_alone_mark(index);
    if (size_t(index) < sent_alone.size())
        sent_alone[size_t(index)] = true;
    if (options.discard_on_send) {
        discard_selected(false);
        return;
    }
    const std::u16string u = entry_text(index);
    (void)recipients.entry_text_set_w(s, u.c_str());
}

void SendPreviewWindow::test_send(bool all)
{
    if (!messages)
        return;
    if (all && !messages->test_addresses().empty()) {
        kx::message_box("Test Send All",
                        "You are already in Test Send mode.  Click the \"Send Emails\" button to perform the Test "
                        "Send.",
                        0, this, nullptr);
        return;
    }
    edits_store();
    if (!messages_verify())
        return;
    const int s = recipients.selected;
    int index = -1;
    if (all)
        index = messages->count() > 0 ? 0 : -1;
    else if (recipients.valid_index(s))
        index = int(recipients.entry_value_get(s));
    kx::Email* e = index >= 0 ? messages->at(index) : nullptr;
    if (!e) {
        hand_sound();
        return;
    }
    std::u16string text = preview_default_address(*e);
    std::vector<std::string> addresses;
    for (;;) {
        if (!test_addresses_ask(all, text))
            return;
        kx::Vector<String> parsed;
        (void)kx::address_list_parse_w(wide_of(text), parsed, 0);
        addresses.clear();
        for (int i = 0; i < parsed.count; ++i) {
            const std::u16string u = units_of(*parsed.get(i));
            std::string a;
            for (char16_t c : u)
                a.push_back(c < 0x80 ? char(c >= u'A' && c <= u'Z' ? c - u'A' + u'a' : c) : '?');
            addresses.push_back(a);
        }
        if (!addresses.empty())
            break;
        kx::error_box(this, nullptr, "The email address is not valid syntax.", nullptr);
    }
    if (all) {
        messages->test_send_all(addresses);
        return;
    }
    messages->log_write("\r\nSending single test email...\r\n");
    const bool was_test = messages->test_mode();
    messages->test_mode_set(true);
    kx::Vector<String> saved = std::move(e->recipients);
    e->recipients.clear();
    for (const std::string& a : addresses)
        e->recipient_add(String::from_cstr(a.c_str()));
    String cc, bcc;
    cc.take(e->cc);
    bcc.take(e->bcc);
    e->mime.clear();
    std::vector<std::string> own;
    own.swap(messages->test_addresses());
    (void)messages->send_one(index);
    messages->test_addresses().swap(own);
    e->recipients = std::move(saved);
    e->cc.take(cc);
    e->bcc.take(bcc);
    e->mime.clear();
    messages->test_mode_set(was_test);
}

bool SendPreviewWindow::button_clicked(kx::Control* c)
{
    auto* b = dynamic_cast<kx::ButtonControl*>(c);
    if (!b || b->command == kx::COMMAND_NONE)
        return kx::WindowBase::button_clicked(c);
    command(b->command);
    return true;
}

void SendPreviewWindow::command(int32_t id)
{
    switch (id) {
    case PREVIEW_COMMAND_DISCARD:
        discard_selected(true);
        return;
    case PREVIEW_COMMAND_SEND_ALL:
        edits_store();
        if (!messages_verify())
            return;
        finish(PREVIEW_RESULT_SEND);
        return;
    case PREVIEW_COMMAND_TEST_SEND:
        test_send(false);
        return;
    case PREVIEW_COMMAND_TEST_SEND_ALL:
        test_send(true);
        return;
    case PREVIEW_COMMAND_VERIFY:
        edits_store();
        if (messages_verify())
            kx::message_box("Verify Attachments", "No problems detected.", 0, this, nullptr);
        return;
    case PREVIEW_COMMAND_SEND_ONE:
        send_selected();
        return;
    case PREVIEW_COMMAND_VIEW_LOG:
        (void)log_show();
        return;
    case PREVIEW_COMMAND_INFO: {
        edits_store();
        const int s = recipients.selected;
        if (!recipients.valid_index(s)) {
            hand_sound();
            return;
        }
        info_show(info_text(int(recipients.entry_value_get(s))));
        return;
    }
    case PREVIEW_COMMAND_SPLITTER: {
        const kx::Rect c = client_rect_logical_get();
        const int width = c.right - c.left + 1;
        if (width > 0)
            splitter.position_set(double(recipients.natural_width_get()) / width + 0.01);
        return;
    }
    case PREVIEW_COMMAND_HELP:
        (void)help_show(help_document.data ? help_document.data : "", PREVIEW_HELP_TOPIC);
        return;
    case PREVIEW_COMMAND_CANCEL:
        finish(0);
        return;
    default:
        kx::WindowBase::command(id);
    }
}

// --- State ---

bool SendPreviewWindow::state_values_exchange(kx::Serializer& s)
{
    // A window not on the screen has no position to keep: the rest is kept.
    (void)position_exchange(&s, "PreviewWindowPosition");
    bool ok = true;
    for (kx::Control* c :
         {static_cast<kx::Control*>(&splitter), static_cast<kx::Control*>(&text_body),
          static_cast<kx::Control*>(html_pane.get()), static_cast<kx::Control*>(&from_field),
          static_cast<kx::Control*>(&to_field), static_cast<kx::Control*>(&cc_field),
          static_cast<kx::Control*>(&bcc_field), static_cast<kx::Control*>(&reply_to_field),
          static_cast<kx::Control*>(&subject_field), static_cast<kx::Control*>(&custom_headers),
          static_cast<kx::Control*>(&mime_view)})
        (void)c->value_exchange(s); // a control with nothing of its own to keep says false
    bool discard = options.discard_on_send != 0, confirm = options.confirm_discard != 0;
    if (!s.exchange_bool("DiscardOnSend", discard) && s.saving)
        ok = false;
    if (!s.exchange_bool("ConfirmDiscard", confirm) && s.saving)
        ok = false;
    options.discard_on_send = discard ? 1 : 0;
    options.confirm_discard = confirm ? 1 : 0;
    return ok;
}

bool SendPreviewWindow::state_load()
{
    if (settings_path.empty())
        return false;
    kx::GlobFile g;
    if (!g.open_record(settings_path.c_str(), true, 0)) {
        (void)g.close();
        return false;
    }
    (void)state_values_exchange(g);
    (void)g.close();
    return true;
}

bool SendPreviewWindow::state_save()
{
    if (settings_path.empty())
        return false;
    const std::string temp = settings_path + ".new";
    kx::GlobFile g;
    g.saving = 1;
    if (!g.create(temp.c_str()) || !g.record_begin(0)) {
        (void)g.close();
        (void)kx::file_remove(temp.c_str(), 0);
        return false;
    }
    bool ok = state_values_exchange(g);
    ok = g.commit() && ok;
    ok = g.close() && ok;
    if (!ok || !kx::move_file(temp.c_str(), 0, String::from_cstr(settings_path.c_str()))) {
        (void)kx::file_remove(temp.c_str(), 0);
        return false;
    }
    return true;
}

} // namespace ostrel
