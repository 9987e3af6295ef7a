// The message view control.

#include "client/viewer/email_viewer_control.h"
#include "client/viewer/email_print.h"

#include "client/client_settings.h"
#include "client/email_client.h"
#include "core/threads/kx_thread.h"
#include "core/values/kx_serializer.h"
#include "core/values/kx_var.h"
#include "files/io/kx_temp_file.h"
#include "html/kx_html_strip.h"
#include "platform/text/pf_text_string.h"
#include "window/kx_window_base.h"
#include "window/kx_window_input.h"

#include <algorithm>
#include <set>

namespace ostrel {

namespace {

const char* const k_labels[6] = {"From:", "Reply-To:", "To:", "CC:", " Subject:", "BCC:"};
const char* const k_tabs[5] = {"HTML", "Text", "Attachments", "MIME", "Raw HTML"};
// The header rows (labels, values and the size) are drawn smaller than the
// viewer's own text, so the body keeps the room.
constexpr double k_header_zoom = 0.85;

} // namespace

EmailHtmlViewControl::EmailHtmlViewControl() { email_html_view_listed(this, true); }

EmailHtmlViewControl::~EmailHtmlViewControl() { email_html_view_listed(this, false); }

bool EmailHtmlViewControl::trust_command(int32_t id)
{
    if (!viewer || (id != HTML_COMMAND_TRUST_ALL && id != HTML_COMMAND_TRUST_IMAGES) ||
        !viewer->html_view_restricted())
        return HtmlViewControl::trust_command(id);
    const uint32_t before = host().download_flags();
    (void)viewer->menu_command(EMAIL_COMMAND_TRUST_ALL);
    if (id == HTML_COMMAND_TRUST_IMAGES) {
        // The pictures are back; the other kinds stay as they were.
        bool reload = false;
        host().download_flags_set(trust_flags_after(before, id, reload));
        host().download_flags_refresh();
    }
    return true;
}

EmailViewerControl::EmailViewerControl()
{
    html_view.viewer = this;
    type = CONTROL_TYPE_EMAIL_VIEWER;
    // The focus stays with the viewer while one of its views holds it: the
    // keys (Ctrl+C, Ctrl+A, the arrows) go on to that view.
    flags_set(kx::CONTROL_KEYS_TO_FOCUSED_SUBCONTROL);
    for (int i = 0; i < 6; i++) {
        labels[i].text_set(k_labels[i]);
        labels[i].text_flags |= kx::TEXT_ONE_LINE_HEIGHT;
        values[i].text_flags |= kx::TEXT_ONE_LINE_HEIGHT;
        // The values can be selected and copied, and take the focus.
        values[i].flags_clear(kx::CONTROL_UNFOCUSABLE);
        labels[i].text_zoom_set(k_header_zoom);
        values[i].text_zoom_set(k_header_zoom);
    }
    size_label.text_flags |= kx::TEXT_ONE_LINE_HEIGHT;
    size_label.text_zoom_set(k_header_zoom);
    // The stock "Warning" and "Success" pictures of the message windows.
    warning_icon_.resource_id = 2065;
    warning_icon_.resource_kind = kx::ICON_RESOURCE_IMAGE;
    verified_icon_.resource_id = 2069;
    verified_icon_.resource_kind = kx::ICON_RESOURCE_IMAGE;
    security_line.text_flags |= kx::TEXT_ONE_LINE_HEIGHT;
    for (const char* caption : k_tabs)
        drawer.folder_add(caption, nullptr);
    // The views lie over the drawer's pages without belonging to them: a
    // press on a page is the view's under it.
    for (int i = 0; i < drawer.folder_count_get(); ++i)
        drawer.folder_at(i)->page.flags_set(kx::CONTROL_MOUSE_PASSIVE);
    trust_button.setup("Click to trust >>>", nullptr, EMAIL_COMMAND_TRUST_ALL,
                       "Allow the email to use images, audio, frames, objects, and scripts.");
    trust_button.shortcut_add(kx::KEY_F7, 0, EMAIL_COMMAND_TRUST_ALL);
    attachment_table.column_add("Filename", kx::TABLE_COLUMN_READ_ONLY, 0, 3.2);
    attachment_table.column_add("Size", kx::TABLE_COLUMN_READ_ONLY | kx::TABLE_COLUMN_RIGHT, 0, 1.8);
    attachment_table.column_add("Type", kx::TABLE_COLUMN_READ_ONLY, 0, 3.0);
    attachment_table.column_add("Encoding", kx::TABLE_COLUMN_READ_ONLY, 0, 1.3);
    attachment_table.viewer = this;
    // Until the client's settings say otherwise: ask before opening what
    // the stock patterns block.
    const std::u16string patterns = kx::pf_utf16_string(RESTRICTED_ATTACHMENTS_DEFAULT);
    blocked_patterns.set_w(patterns.data(), static_cast<int>(patterns.size()));
    attachment_table.mime_column = 2;
    attachment_table.multi_select_enable();
    attachment_table.double_click_command = EMAIL_COMMAND_ATTACHMENT_OPEN;
    attachment_table.feature_button_add("View", EMAIL_COMMAND_ATTACHMENT_VIEW,
                                        "Display the selected attachments.  This is safe for all types of attachments.",
                                        nullptr, 0, nullptr, nullptr);
    attachment_table.feature_button_add("Copy", EMAIL_COMMAND_ATTACHMENT_COPY,
                                        "Copy the selected attachment to the clipboard.", nullptr, 0, nullptr, nullptr);
    attachment_table.feature_button_add("Open", EMAIL_COMMAND_ATTACHMENT_OPEN,
                                        "Open the selected attachments with the associated application.", nullptr, 0, nullptr, nullptr);
    attachment_table.feature_button_add("Save", EMAIL_COMMAND_ATTACHMENT_SAVE,
                                        "Save each selected attachment to a separate file.", nullptr, 0, nullptr, nullptr);
    attachment_table.feature_button_add("Select all", EMAIL_COMMAND_SELECT_ALL, "Select all attachments.", nullptr, 0, nullptr, nullptr);
    for (kx::Editbox* e : {&mime_edit, &raw_html_edit})
        e->options |= kx::EDIT_MULTILINE | kx::EDIT_READ_ONLY;
    text_view.host().focusable_set(true);
    // Commands and tab changes of the parts come up to the view.
    EmailViewerControl::subcontrols_register();
    built_ = true;
}

EmailViewerControl::~EmailViewerControl() = default;

bool EmailViewerControl::gui_ready() const { return parent_get() != nullptr && kx::is_main_thread(); }

std::string EmailViewerControl::temp_folder_path()
{
    if (temp_folder.empty()) {
        const kx::String base = kx::temp_folder_w();
        std::string folder = kx::pf_utf8_string(base.data_w() ? base.data_w() : u"", static_cast<size_t>(base.length / 2));
        if (folder.empty())
            return std::string();
        if (folder.back() != '/')
            folder += '/';
        temp_folder = folder + "Temporary Attachments";
    }
    return temp_folder;
}

void EmailViewerControl::message_set(const kx::String& raw)
{
    raw_text = raw;
    refresh();
}

void EmailViewerControl::refresh()
{
    shown.different_signer.clear();
    shown.smime_status = 3;
    shown.smime_encrypted = false;
    search_marks_clear();
    display();
    layout_invalidate();
    layout();
    enabled_update();
}

void EmailViewerControl::clear()
{
    search_marks_clear();
    mime_pending = true;
    message_loaded = false;
    has_html = false;
    security_line.text_set("");
    security_icon.icon_set(nullptr);
    security_warning = false;
    shown = EmailDisplay();
    raw_text.clear();
    for (kx::TextControl& v : values)
        v.text_set("");
    size_label.text_set("");
    html_view.clear();
    text_view.clear();
    attachment_table.row_count_set(0, 0, 0, 0);
    mime_edit.text_set("");
    raw_html_edit.text_set("");
    message.reset();
    images_.clear();
    trust_button_update();
    layout_invalidate();
    layout();
    enabled_update();
}

void EmailViewerControl::display()
{
    if (!gui_ready())
        return;
    // 1. Nothing to show.
    if (raw_text.length == 0 || raw_text.is_blank()) {
        message.reset();
        clear();
        return;
    }
    // 2. The focus inside a body view comes back at the end.
    const bool focus_in_body = html_view.flag_test(kx::CONTROL_FOCUSED) || text_view.flag_test(kx::CONTROL_FOCUSED);
    // The client's open restriction and blocked patterns, as they are now.
    if (const ClientSettings* settings = email_client().settings) {
        const kx::String text = settings->text("RestrictedAttachments2");
        const std::u16string w = kx::pf_utf16_string(text.length > 0 ? std::string(text.data, size_t(text.length))
                                                                     : std::string(RESTRICTED_ATTACHMENTS_DEFAULT));
        blocked_patterns.set_w(w.data(), static_cast<int>(w.size()));
        const int32_t mode = settings->number("RestrictAttachments");
        open_restriction = mode >= 0 && mode <= 2 ? mode : 0;
    }
    // 3-14 without the window.
    images_.folder_set(temp_folder_path());
    email_display_compute(raw_text, *this, stored_results, images_, message, shown);
    const HeaderSummary& h = shown.headers;
    const std::u16string* texts[6] = {&h.from, &h.reply_to, &h.to, &h.cc, &h.subject, &h.bcc};
    for (int i = 0; i < 6; i++)
        values[i].text_set_w(texts[i]->c_str());
    size_label.text_set_w(h.size_text.c_str());
    security_line.text_set_w(shown.security.text.c_str());
    security_warning = shown.security.warning;
    security_icon.icon_set(security_warning ? &warning_icon_ : &verified_icon_);
    raw_html_edit.text_set_w(shown.raw_html.c_str());
    has_html = shown.has_html;
    // 9 and 11: restricted again, with the flags of this message's trust;
    // a message the user trusted before shows as they trusted it.
    html_view.host().local_folder_set(kx::pf_utf16_string(images_.folder()));
    if (has_html && message_trust_remembered()) {
        trusted_show();
    } else {
        html_view.restricted_mode_set();
        restricted_ = true;
        html_view.host().content_trust_set(shown.content_trusted || (shown.download_flags & DLCTL_DLIMAGES) != 0);
        // 12. The HTML view.
        html_view.html_set(shown.html);
    }
    // 13. The Text view.
    text_unwrapped_ = false;
    text_view.html_set(shown.text_html);
    text_document_fit();
    // 14. The attachment rows.
    attachment_table.row_count_set(static_cast<int>(shown.attachments.size()), 0, 0, 0);
    for (size_t i = 0; i < shown.attachments.size(); i++) {
        const AttachmentRow& row = shown.attachments[i];
        const int r = static_cast<int>(i);
        attachment_table.cell_text_set_w(r, 0, row.filename.c_str());
        attachment_table.cell_text_set_w(r, 1, row.size.c_str());
        attachment_table.cell_text_set(r, 2, row.type.c_str());
        attachment_table.cell_text_set(r, 3, row.encoding.c_str());
        (void)attachment_table.row_id_set(r, static_cast<uint32_t>(i));
    }
    // 15. The tab.
    const int32_t tab = email_tab_choose(open_tab(), default_tab_mode(), shown.has_html, shown.has_text);
    if (tab != open_tab())
        tab_open(tab);
    // 16. The MIME tab fills when it is opened.
    mime_pending = true;
    message_loaded = true;
    if (open_tab() == EMAIL_TAB_MIME)
        mime_fill();
    // 17. The focus goes back.
    if (focus_in_body)
        (open_tab() == EMAIL_TAB_HTML ? static_cast<kx::Control&>(html_view) : text_view).focus_set(true);
    // 18.
    views_show();
    invalidate();
    trust_button_update();
}

void EmailViewerControl::text_document_fit()
{
    if (shown.text_columns <= 0 || shown.text_html_unwrapped.empty() || !text_view.host().created())
        return;
    // The text's own advance, as laid out: its words' width by their
    // characters (the Text view's faces are fixed-pitch).
    kx::HtmlView& view = text_view.host().view();
    int64_t width = 0, units = 0;
    for (const kx::HtmlMapRun& run : view.layout_map().runs)
        if (!run.space && !run.object && run.count > 0 && run.width > 0) {
            width += run.width;
            units += run.count;
        }
    if (units == 0)
        return;
    const double advance = static_cast<double>(width) / static_cast<double>(units);
    // The line length and the page's margins (.6em each side, about a
    // character and a quarter) within the view.
    const bool holds = advance * (shown.text_columns + 2.5) <= view.width();
    if (holds == !text_unwrapped_)
        return;
    text_unwrapped_ = !holds;
    text_view.html_set(text_unwrapped_ ? shown.text_html_unwrapped : shown.text_html);
}

void EmailViewerControl::mime_fill()
{
    if (!mime_pending)
        return;
    mime_pending = false;
    mime_edit.text_set_stored(raw_text);
}

bool EmailViewerControl::tab_open(int32_t tab)
{
    const bool ok = drawer.folder_select(tab, kx::FOLDER_SELECT_KEEP_FOCUS | kx::FOLDER_SELECT_NO_SLIDE);
    if (open_tab() == EMAIL_TAB_MIME && message_loaded)
        mime_fill();
    views_show();
    return ok;
}

void EmailViewerControl::body_tab_select() { tab_open(has_html ? EMAIL_TAB_HTML : EMAIL_TAB_TEXT); }

void EmailViewerControl::text_tab_show(const std::u16string& text)
{
    kx::String t;
    t.set_w(text.data(), static_cast<int>(text.size()));
    text_view.html_set(kx::pf_utf8_string(text));
    // Not the message's document: nothing to fit to the view's width.
    shown.text_columns = 0;
    tab_open(EMAIL_TAB_TEXT);
}

std::u16string EmailViewerControl::selection_text_get()
{
    return open_tab() == EMAIL_TAB_HTML ? html_view.selected_text() : text_view.selected_text();
}

void EmailViewerControl::user_agent_set()
{
    html_view.host().user_agent_product_set();
    text_view.host().user_agent_product_set();
}

void EmailViewerControl::settings_exchange(kx::Serializer& s)
{
    const struct {
        const char* group;
        kx::Control* control;
    } parts[] = {{"AttTable", &attachment_table},
                 {"TextBody", &text_view},
                 {"HTMLBody", &html_view},
                 {"RawMIME", &mime_edit},
                 {"RawHTML", &raw_html_edit}};
    for (const auto& p : parts) {
        if (!s.begin_group(p.group))
            continue;
        p.control->options_exchange(s);
        (void)s.end_group();
    }
    kx::Var folder(attachment_save_folder);
    if (s.value("AttachmentSaveTo", folder))
        attachment_save_folder = folder.to_string_w();
}

bool EmailViewerControl::trust_button_shown() const { return has_html && restricted_ && shown.remote_content; }

namespace {

// The messages given Trust All in this session, by their trust keys.
std::set<std::string>& trusted_messages()
{
    static std::set<std::string> keys;
    return keys;
}

} // namespace

std::string EmailViewerControl::trust_key() const
{
    // A message is known by its Message-ID; one without by its text.
    std::string id;
    const kx::String field = message.header_get("Message-ID");
    if (field.length > 0)
        id.assign(field.data, static_cast<size_t>(field.length));
    const size_t a = id.find_first_not_of(" \t\r\n"), b = id.find_last_not_of(" \t\r\n");
    id = a == std::string::npos ? std::string() : id.substr(a, b - a + 1);
    if (!id.empty())
        return "id " + id;
    uint64_t hash = 14695981039346656037ull;
    for (int i = 0; i < raw_text.length; i++)
        hash = (hash ^ static_cast<unsigned char>(raw_text.data[i])) * 1099511628211ull;
    return "text " + std::to_string(raw_text.length) + " " + std::to_string(hash);
}

void EmailViewerControl::trusted_messages_forget() { trusted_messages().clear(); }

bool EmailViewerControl::message_trust_remembered() const
{
    return raw_text.length > 0 && trusted_messages().count(trust_key()) > 0;
}

void EmailViewerControl::trusted_show()
{
    // Permissive before the load, so that the document is read once with
    // the pictures it may now fetch: a reload of the restricted one would
    // read back the addresses its own pictures were resolved to.
    html_view.host().content_trust_set(true);
    html_view.html_set(shown.html_trusted.empty() ? shown.html : shown.html_trusted);
    html_view.invalidate();
    restricted_ = false;
}

void EmailViewerControl::trust_button_update()
{
    trust_button.shown_set(trust_button_shown() && is_visible());
}

void EmailViewerControl::header_fields_show(bool show)
{
    if (show == show_header_fields)
        return;
    show_header_fields = show;
    layout_invalidate();
    layout();
    invalidate();
    if (owner_relayout) {
        if (kx::Control* owner = subcontrol_owner_get())
            owner->relayout(0);
    }
}

bool EmailViewerControl::key_down(uint32_t key, uint32_t modifiers)
{
    if (key != kx::KEY_F7 || (modifiers & (kx::KEY_MOD_SHIFT | kx::KEY_MOD_CTRL | kx::KEY_MOD_ALT)) != 0 ||
        !trust_button_shown())
        return kx::Control::key_down(key, modifiers);
    return menu_command(EMAIL_COMMAND_TRUST_ALL);
}

bool EmailViewerControl::subcontrol_key(kx::Control* from, uint32_t key, uint32_t modifiers)
{
    // While any part of the view has the focus: F7 is the trust button's
    // key, and Ctrl+1..5 open the tabs as they do on the drawer itself.
    const uint32_t mods = modifiers & (kx::KEY_MOD_SHIFT | kx::KEY_MOD_CTRL | kx::KEY_MOD_ALT);
    if (key == kx::KEY_F7 && mods == 0 && trust_button_shown())
        return menu_command(EMAIL_COMMAND_TRUST_ALL);
    if (mods == kx::KEY_MOD_CTRL && key >= '1' && key < '1' + static_cast<uint32_t>(drawer.folder_count_get())) {
        const int32_t tab = static_cast<int32_t>(key - '1');
        if (tab != open_tab())
            tab_open(tab);
        return true;
    }
    return kx::Control::subcontrol_key(from, key, modifiers);
}

bool EmailViewerControl::menu_command(int id)
{
    switch (id) {
    case EMAIL_COMMAND_TRUST_ALL:
        if (!has_html)
            return true;
        // Permissive: the view fetches what it holds, but what the cleaner
        // took out of the document stays out and nothing runs. Pictures
        // from the web, which the restricted document left out, come back:
        // the document cleaned with this message's flags without that one,
        // which is what the user asked to trust. The trust is remembered
        // for the message: shown again, it needs no second click.
        trusted_messages().insert(trust_key());
        trusted_show();
        trust_button_update();
        return true;
    case EMAIL_COMMAND_VALIDATE_HTML:
        // The HTML validator window is not part of this program yet.
        return true;
    case EMAIL_COMMAND_ATTACHMENT_VIEW: {
        const std::vector<int> rows = attachment_rows_selected();
        if (!rows.empty())
            attachment_ui().view(*this, rows);
        return true;
    }
    case EMAIL_COMMAND_ATTACHMENT_COPY: attachments_copy(); return true;
    case EMAIL_COMMAND_ATTACHMENT_OPEN: attachments_open(); return true;
    case EMAIL_COMMAND_ATTACHMENT_SAVE: attachments_save(); return true;
    case EMAIL_COMMAND_SELECT_ALL:
        for (int r = 0; r < attachment_table.row_count(); r++)
            (void)attachment_table.row_selected_set(r, true);
        return true;
    default:
        if (id >= EMAIL_COMMAND_OPEN_WITH_FIRST && id <= EMAIL_COMMAND_OPEN_WITH_LAST)
            return attachment_open_with(id - EMAIL_COMMAND_OPEN_WITH_FIRST) || true;
        return kx::Control::menu_command(id);
    }
}

void EmailViewerControl::folder_changed(kx::Control* d, int old_index, int new_index, uint32_t flags)
{
    if (d == &drawer) {
        if (new_index == EMAIL_TAB_MIME && message_loaded)
            mime_fill();
        views_show();
    }
    kx::Control::folder_changed(d, old_index, new_index, flags);
}

void EmailViewerControl::views_show()
{
    const bool on = is_visible();
    const int tab = open_tab();
    kx::Control* const views[5] = {&html_view, &text_view, &attachment_table, &mime_edit, &raw_html_edit};
    // A view that goes while it has the focus hands it to the one that
    // comes, so the keys (the tabs' own, scrolling) keep working.
    bool had_focus = false;
    for (kx::Control* v : views)
        had_focus = had_focus || v->flag_test(kx::CONTROL_FOCUSED) || v->focus_in_chain();
    html_view.shown_set(on && tab == EMAIL_TAB_HTML);
    text_view.shown_set(on && tab == EMAIL_TAB_TEXT);
    attachment_table.shown_set(on && tab == EMAIL_TAB_ATTACHMENTS);
    mime_edit.shown_set(on && tab == EMAIL_TAB_MIME);
    raw_html_edit.shown_set(on && tab == EMAIL_TAB_RAW_HTML);
    // The columns share the table's width by their weights.
    if (attachment_table.is_visible())
        (void)attachment_table.columns_fit(1, 0);
    if (had_focus && tab >= 0 && tab < 5) {
        kx::Control* v = views[tab];
        if (v->is_visible() && v->focusable() && !v->flag_test(kx::CONTROL_FOCUSED))
            (void)v->focus_set(true);
    }
}

void EmailViewerControl::enabled_update()
{
    attachment_table.enabled_set(message_loaded);
    mime_edit.enabled_set(message_loaded);
    raw_html_edit.enabled_set(message_loaded);
}

void EmailViewerControl::window_attached()
{
    kx::WindowBase* w = parent_get();
    for (int i = 0; i < 6; i++) {
        labels[i].parent_set(w);
        values[i].parent_set(w);
    }
    // The trust button comes before the drawer, whose tab strip it lies
    // on: the window offers a press to the first part under it.
    for (kx::Control* c : std::initializer_list<kx::Control*>{&size_label, &security_line, &security_icon,
                                                              &trust_button, &drawer, &html_view, &text_view,
                                                              &attachment_table, &mime_edit, &raw_html_edit})
        c->parent_set(w);
    (void)html_view.ensure_created();
    (void)text_view.ensure_created();
    layout_invalidate();
    layout();
    enabled_update();
    trust_button_update();
    // A message handed over before the window was there shows now.
    if (raw_text.length > 0 && !message_loaded)
        display();
}

void EmailViewerControl::subcontrols_register()
{
    for (int i = 0; i < 6; i++) {
        if (labels[i].subcontrol_owner_get() != this)
            subcontrol_add(&labels[i]);
        if (values[i].subcontrol_owner_get() != this)
            subcontrol_add(&values[i]);
    }
    for (kx::Control* c : std::initializer_list<kx::Control*>{&size_label, &security_line, &security_icon, &drawer, &trust_button,
                                                              &html_view, &text_view, &attachment_table, &mime_edit,
                                                              &raw_html_edit})
        if (c->subcontrol_owner_get() != this)
            subcontrol_add(c);
}

void EmailViewerControl::shown_changed(bool shown_now)
{
    kx::Control::shown_changed(shown_now);
    layout_invalidate();
    layout();
    trust_button_update();
}

int EmailViewerControl::min_height_get(int)
{
    const int line = std::max(line_height_get(), 12);
    return 6 * line + 200;
}

void EmailViewerControl::layout()
{
    kx::Control::layout();
    if (!parent_get())
        return;
    const kx::Rect o = outer_rect();
    const int line = std::max(line_height_get(), 12);
    const int row_h = line + 4;
    int y = o.top + 2;
    const bool on = is_visible();
    // The header rows: From, Reply-To, To, CC, Subject (with the size at
    // its right), BCC; the optional ones only with a value. Their height
    // follows their own smaller font (measured once they have a window).
    const int header_line = labels[0].line_height_get() > 1 ? labels[0].line_height_get()
                                                             : static_cast<int>(line * k_header_zoom + 0.5);
    const int header_h = std::max(header_line, 10) + 4;
    int label_w = 0;
    for (kx::TextControl& l : labels)
        label_w = std::max(label_w, l.natural_width_get());
    label_w += 6;
    const int size_w = size_label.natural_width_get() + 4;
    for (int i = 0; i < 6; i++) {
        bool row_shown = show_header_fields;
        if (i == 1)
            row_shown = row_shown && !shown.headers.reply_to.empty();
        if (i == 3)
            row_shown = row_shown && !shown.headers.cc.empty();
        if (i == 5)
            row_shown = row_shown && show_bcc && !shown.headers.bcc.empty();
        labels[i].shown_set(on && row_shown);
        values[i].shown_set(on && row_shown);
        if (!row_shown)
            continue;
        labels[i].rect_set(kx::Rect(o.left + 4, y, o.left + 4 + label_w - 1, y + header_h - 1));
        const int right = i == 4 ? o.right - size_w - 4 : o.right - 4;
        values[i].rect_set(kx::Rect(o.left + 4 + label_w, y, right, y + header_h - 1));
        if (i == 4) {
            size_label.rect_set(kx::Rect(right + 1, y, o.right - 4, y + header_h - 1));
        }
        y += header_h;
    }
    size_label.shown_set(on && show_header_fields);
    const bool security_shown = show_header_fields && shown.security.shown;
    security_line.shown_set(on && security_shown);
    security_icon.shown_set(on && security_shown);
    if (security_shown) {
        int lines = 1;
        for (char16_t c : shown.security.text)
            lines += c == u'\n';
        const int icon_side = row_h - 2;
        security_icon.rect_set(kx::Rect(o.left + 4, y + 3, o.left + 4 + icon_side - 1, y + 3 + icon_side - 1));
        security_line.rect_set(kx::Rect(o.left + 8 + icon_side, y + 2, o.right - 4, y + 2 + lines * row_h - 1));
        y += lines * row_h + 4;
    }
    drawer.shown_set(on);
    drawer.rect_set(kx::Rect(o.left, y + 2, o.right, o.bottom));
    drawer.layout_invalidate();
    drawer.layout();
    (void)drawer.layout_ensure();
    // The trust button sits at the right end of the tab strip. Where the
    // tabs reach under it (a narrow view) it takes a row of its own above
    // them, so that it never covers a tab.
    const int strip_h = std::max(drawer.tab_strip_height(), row_h);
    const int button_w = std::max(trust_button.natural_width_get() + 12, 120);
    int tabs_right = o.left;
    for (int i = 0; i < drawer.folder_count_get(); ++i)
        if (const kx::DrawerFolder* f = drawer.folder_at(i))
            tabs_right = std::max(tabs_right, f->tab_rect.right);
    if (trust_button_shown() && o.right - 2 - button_w <= tabs_right + 2) {
        trust_button.rect_set(kx::Rect(o.right - button_w - 2, y + 2, o.right - 2, y + 2 + row_h - 1));
        y += row_h + 2;
        drawer.rect_set(kx::Rect(o.left, y + 2, o.right, o.bottom));
        drawer.layout_invalidate();
        drawer.layout();
        (void)drawer.layout_ensure();
    } else {
        trust_button.rect_set(kx::Rect(o.right - button_w - 2, y + 3, o.right - 2, y + 2 + strip_h - 2));
    }
    kx::Rect page = drawer.page_rect;
    drawer.page_rect_deflate(page);
    views_rect_ = on ? page : kx::Rect();
    for (kx::Control* c : std::initializer_list<kx::Control*>{&html_view, &text_view, &attachment_table, &mime_edit,
                                                              &raw_html_edit}) {
        c->rect_set(page);
        c->layout_invalidate();
        c->layout();
    }
    // A resize may make the view hold the line length, or no longer.
    if (message_loaded)
        text_document_fit();
    views_show();
}

bool EmailViewerControl::hit_test(int x, int y)
{
    // The views lie on top of the viewer: a press there is the view's (to
    // select its text, to take the focus), not the viewer's. So is a press
    // on a shown part: the trust button, a tab, a header value to select.
    if (views_rect_.contains(kx::Point{x, y}))
        return false;
    for (kx::Control* part : std::initializer_list<kx::Control*>{&trust_button, &drawer, &values[0], &values[1],
                                                                 &values[2], &values[3], &values[4], &values[5]})
        if (part->is_visible() && part->hit_test(x, y))
            return false;
    return kx::Control::hit_test(x, y);
}

void EmailViewerControl::paint(kx::DeviceContext& dc)
{
    // The header area and the security line stand on the skin's
    // background; the drawer and the views paint the rest.
    paint_background(dc);
}

} // namespace ostrel
