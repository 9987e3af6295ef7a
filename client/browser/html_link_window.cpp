/*
 * Asks for a link address in a modal window and writes it into the edited document, either as a
 * new link around the selection or as the new "href" of an existing one. Both operations run the
 * same way: ask() shows the window, validate() holds it open on OK until the trimmed text passes
 * the URL check, url_normalize_w() completes short forms, and the UTF-8 result goes to the host.
 * Inserting with the caret inside a link that has an address turns into editing that link. The
 * window's position, last text and history pass through an INI section in both directions.
 */
#include "client/browser/html_link_window.h"

#include "client/browser/browser_document.h"
#include "controls/combo/kx_combobox.h"
#include "controls/kx_button.h"
#include "controls/kx_text_control.h"
#include "core/text/kx_codepage.h"
#include "core/text/kx_utf8.h"
#include "dialogs/kx_prompt_windows.h"
#include "message/kx_email_address.h"
#include "net/kx_url_parser.h"
#include "system/config/kx_config.h"
#include "system/config/kx_globals_ini.h"
#include "system/process/kx_pump.h"
#include "window/kx_message_box.h"
#include "platform/text/pf_text_string.h"

#include <algorithm>
#include <string>

namespace ostrel {

const char* const HYPERLINK_STATE_SECTION = "InsertLink";

namespace {

constexpr uint32_t k_box_flags = 0x800000;

std::string utf8_of(const std::u16string& w)
{
    // Unpaired surrogates become U+FFFD.
    return kx::pf_utf8_string(w);
}

std::u16string u16_of(const std::string& utf8)
{
    kx::String s;
    s.set(utf8.data(), static_cast<int>(utf8.size()));
    return kx::utf16_of_utf8(s);
}

// The count given is in UTF-16 units, not bytes.
kx::String wide_string(const std::u16string& w)
{
    kx::String s;
    s.set_w(w.data(), static_cast<int>(w.size()));
    return s;
}

void box(kx::WindowBase* owner, const char* title, const char* text)
{
    kx::MessageBoxRequest r;
    r.parent = owner;
    r.title = title;
    r.text = text;
    r.flags = k_box_flags;
    (void)kx::message_box_show(r);
}

// Case counts. A text shorter than the prefix fails on the size test before it is indexed, so an
// empty text is fine here.
bool starts_with(const std::u16string& text, const char* prefix)
{
    size_t i = 0;
    for (; prefix[i]; ++i)
        if (i >= text.size() || text[i] != static_cast<char16_t>(prefix[i]))
            return false;
    return true;
}

// Only ASCII letters are folded; other bytes must match exactly.
bool equal_ignoring_case(const std::string& a, const char* b)
{
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    // Both strings must end together: "a" against "area" leaves the loop at i = 1 with 'r' still
    // unread, so they differ.
    return i == a.size() && !b[i];
}

std::u16string entry_text(const kx::ListboxEntry& e)
{
    if (e.is_wide())
        return e.text_wide;
    return kx::list_text_wide(e.text);
}

} // namespace

// The range [a, b) shrinks from both ends: " x " gives a = 1, b = 2 and so "x". For blanks alone,
// a reaches b and the result is empty.
std::u16string hyperlink_trim(const std::u16string& text)
{
    auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
    size_t a = 0;
    size_t b = text.size();
    while (a < b && blank(text[a]))
        ++a;
    while (b > a && blank(text[b - 1]))
        --b;
    return text.substr(a, b - a);
}

// Expects trimmed text. The limit counts UTF-16 units and is inclusive, so 16384 units still pass.
bool hyperlink_url_acceptable(const std::u16string& url)
{
    if (url.empty() || url.size() > static_cast<size_t>(HYPERLINK_TEXT_LIMIT))
        return false;
    // A control character would reach the document's markup as it is.
    for (char16_t c : url)
        if (c < 0x20 || c == 0x7F)
            return false;
    return kx::url_is_valid_w(url.c_str(), HYPERLINK_URL_FLAGS);
}

void url_normalize_w(std::u16string& url)
{
    if (!starts_with(url, "mailto:") && kx::email_address_is_valid_w(wide_string(url))) {
        url.insert(0, u"mailto:");
        return;
    }
    if (starts_with(url, "www."))
        url.insert(0, u"http://");
}

// ===== The window =====

InsertHyperlinkWindow::InsertHyperlinkWindow()
{
    heading = form.title_add("Enter the URL of the hyperlink.");
    // The label keeps its own width; the field takes the rest of the row.
    (void)form.text_add(kx::FORM_NEW_ROW | kx::LAYOUT_KEEP_MIN, "URL:");
    url = form.history_combobox_add();
    url->wide_set(true);
    url->history_limits_set(HYPERLINK_TEXT_LIMIT, HYPERLINK_HISTORY_MAX);
    url->history_sorted = 0;
    url->sort_fixed = 1;
    if (kx::ButtonControl* visit =
            url->feature_button_add(nullptr, HYPERLINK_COMMAND_VISIT, "Open the URL in your web browser.", 0,
                                    nullptr, "Ctrl+H"))
        visit->tips_set("Visit Hyperlink", "Open the URL in your web browser.", "Ctrl+H", 0);
    (void)url->text_set_w(u"http://");
    form.focus_control = url;
    (void)standard_buttons_add(7);
    // Only the path is set here; a caller may replace it before ask() creates the window.
    state_file = kx::rovevava_ini_path();
}

InsertHyperlinkWindow::~InsertHyperlinkWindow() = default;

std::u16string InsertHyperlinkWindow::url_text() const { return url->units_get(); }

// The sense is inverted, as on_ok() returns it directly: false lets the window close. Trimming
// works on a copy, so the field keeps the blanks the user typed.
bool InsertHyperlinkWindow::validate()
{
    if (hyperlink_url_acceptable(hyperlink_trim(url_text())))
        return false;
    box(this, "Error", "The URL is not legal syntax.");
    return true;
}

void InsertHyperlinkWindow::settings_exchange(bool load)
{
    // An empty path switches off both loading and saving.
    if (state_file.length == 0)
        return;
    kx::IniSerializer ini;
    ini.file = state_file;
    // One code path serves both directions; this flag decides whether the exchanges below read or
    // write.
    ini.saving = load ? 0 : 1;
    if (!ini.begin_group(HYPERLINK_STATE_SECTION))
        return;
    (void)position_exchange(&ini, "WindowPosition");
    // The field's text under "Link", its history under "LinkList".
    (void)url->value_exchange_keyed("Link", ini);
    if (!load)
        return;
    // Only complete URLs are offered again.
    for (int i = 0; i < url->list.count();) {
        // The index moves on only when an entry stays, since a deletion brings the next entry to
        // the same index. The check uses flags 0, stricter than the one on OK, so a short form
        // accepted there can be dropped here.
        const std::u16string text = entry_text(url->list.entries[static_cast<size_t>(i)]);
        if (text.size() <= static_cast<size_t>(HYPERLINK_TEXT_LIMIT) && kx::url_is_valid_w(text.c_str(), 0))
            ++i;
        else
            url->list.entry_delete(i, kx::LIST_DELETE_NO_VETO | kx::LIST_DELETE_NO_RESELECT);
    }
    url->history_trim();
    url->drop_button_update();
}

bool InsertHyperlinkWindow::ask(kx::WindowBase* owner, const char* title, const std::u16string& text,
                                std::u16string& out)
{
    if (!create(owner, title))
        return false;
    // Showing the window can run handlers that close it, so the reference and hwnd are tested
    // before the field is touched.
    const kx::WindowRef self(this);
    show();
    if (!self.alive() || !hwnd)
        return false;
    // The state loaded with the window may have set the field: the caller's
    // text stands, all of it selected. No messages are pumped before the
    // loop: keys typed the moment the window showed are the user's first
    // letters, which the loop keeps and a pump here would drop.
    (void)url->text_set_w(text.c_str());
    (void)url->select_all(true);
    if (kx::prompt_window_loop(*this) != kx::DIALOG_RESULT_OK)
        return false;
    // Written only after OK; on every other return the caller's string is unchanged.
    out = hyperlink_trim(url_text());
    return true;
}

// ===== The operations =====

int32_t hyperlink_insert(BrowserHost& host, kx::WindowBase* owner)
{
    if (!host.is_ready())
        return BH_E_FAIL;
    // A named anchor without an address (a place in the page, such as the
    // compose window's caret mark) is not a hyperlink: a link goes inside it.
    const int32_t anchor = host.anchor_enclosing();
    if (anchor >= 0 && host.tree().nodes[static_cast<size_t>(anchor)].attribute("href")) {
        // The result is S_OK even if the user cancels there, as that function reports nothing
        // back.
        hyperlink_properties(host, anchor, owner);
        return BH_S_OK;
    }
    const int32_t kind = host.selection_kind();
    if (kind == 0) {
        box(owner, "Insert Hyperlink",
            "Before you create a hyperlink, you must select the text or image that is to be hyperlinked.");
        return BH_E_FAIL;
    }
    std::u16string address;
    {
        // The inner scope destroys the window before the document is changed.
        InsertHyperlinkWindow window;
        if (!window.ask(owner, "Insert Hyperlink", u"http://", address))
            return BH_E_ABORT;
    }
    // Normalised for a picture too: "www." without a scheme would be a
    // link to a file of the page's own folder.
    url_normalize_w(address);
    const std::string href = utf8_of(address);
    // A failed wrap is not final: a negative result falls through to CreateLink below.
    if (kind == 2) {
        const int32_t hr = host.selection_wrap("a", {{"href", href}}, "Insert hyperlink");
        if (hr >= 0)
            return hr;
    }
    const int32_t hr = host.command_exec("CreateLink", false, BrowserHost::CommandValue(href));
    host.focus_restore(true, true);
    return hr;
}

void hyperlink_properties(BrowserHost& host, int32_t element, kx::WindowBase* owner)
{
    // A bad element or unready host ends silently, while a valid element of another kind gets the
    // message box.
    if (element < 0 || !host.is_ready() || !element_is(host.tree(), element))
        return;
    std::string tag;
    (void)element_tag_get(host.tree(), element, tag);
    if (!equal_ignoring_case(tag, "a") && !equal_ignoring_case(tag, "area")) {
        box(owner, "Hyperlink Properties", "There is no hyperlink at the caret.");
        return;
    }
    std::string href;
    (void)element_attribute_get(host.tree(), element, "href", href);
    std::u16string address;
    {
        InsertHyperlinkWindow window;
        if (!window.ask(owner, "Hyperlink Properties", u16_of(href), address))
            return;
    }
    url_normalize_w(address);
    static const HtmlAttributeDescriptor k_href = {"href", 0};
    // The unit is closed on success and failure alike, and before the error box, so no modal box
    // runs while it is open.
    host.undo_unit_begin("Hyperlink Properties");
    const int32_t hr = element_attribute_set(host.tree(), element, &k_href, utf8_of(address));
    if (hr >= 0)
        host.tree_changed();
    host.undo_unit_end();
    if (hr < 0)
        box(owner, "Hyperlink Properties", "Failed to alter the hyperlink.");
}

void hyperlink_properties_command(BrowserHost& host, int32_t context_link, kx::WindowBase* owner)
{
    // Zero is a valid element number, hence the >= 0 test. A negative number from the selection is
    // caught by the callee's first check.
    hyperlink_properties(host, context_link >= 0 ? context_link : host.selection_scope_element(), owner);
}

} // namespace ostrel
