// The HTML source editor: construction, the command table, the keys, the
// context and options menus, the paste hooks and the tools over the HTML
// toolkit.

#include "client/htmledit/html_source_editbox.h"

#include "client/browser/html_tool_windows.h"
#include "controls/kx_button.h"
#include "core/streams/kx_stream.h"
#include "core/text/kx_charset.h"
#include "core/text/kx_codepage.h"
#include "core/values/kx_serializer.h"
#include "dialogs/kx_html_validate_window.h"
#include "dialogs/kx_input_window.h"
#include "files/io/kx_temp_file.h"
#include "files/ops/kx_file_ops.h"
#include "html/kx_css_inline.h"
#include "html/kx_document_codepage.h"
#include "html/kx_html_edit.h"
#include "html/kx_html_entity.h"
#include "html/kx_html_format.h"
#include "html/kx_text_to_html.h"
#include "message/kx_cracked_email.h"
#include "system/clipboard/kx_clipboard.h"
#include "system/shell/kx_shell.h"
#include "system/sound/kx_sound_thread.h"
#include "window/kx_framework.h"
#include "window/kx_menu.h"
#include "window/kx_message_box.h"
#include "window/kx_window_input.h"

#include <algorithm>
#include <cstring>

namespace ostrel {

namespace {

constexpr const char* k_tools_tip = "Click here for access to various tools (or right click anywhere in the editbox).";
constexpr int32_t k_tools_glyph = 77;
// Used in the error box when no path could be formed at all; browser_file_path spells out its own
// fallback name, so a change here needs one there too.
constexpr const char* k_default_file_name = "temp.htm";

// Null until a lookup is installed; html_source_icon then returns null and the menu entries are
// added without a picture.
HtmlSourceIconLookup g_icons = nullptr;

// Only these four characters count as blank. A zero unit or a no-break space does not, so text
// made of those is not blank to html_source_is_blank.
bool blank_unit(char16_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string std_of(const kx::String& s)
{
    // Copies by length and not up to a zero, so zero bytes inside the text survive; the paste
    // functions strip the trailing ones themselves.
    return s.length > 0 && s.data ? std::string(s.data, static_cast<size_t>(s.length)) : std::string();
}

kx::String kx_of(const std::string& s)
{
    kx::String out;
    out.set(s.data(), static_cast<int>(s.size()));
    return out;
}

std::u16string units_of_wide(const kx::String& w)
{
    // The length of a wide String counts bytes, hence the division by two; a length of 0 or 1
    // holds no whole unit.
    return w.length > 1 ? std::u16string(w.data_w(), static_cast<size_t>(w.length / 2)) : std::u16string();
}

kx::String kx_wide(const std::u16string& u)
{
    kx::String out;
    out.set_w(u.data(), static_cast<int>(u.size()));
    return out;
}

std::string utf8_of(const std::u16string& u)
{
    kx::String out;
    // 65001 is the UTF-8 code page. A failed conversion returns the same empty string as empty
    // input, so callers cannot tell the two apart.
    if (!u.empty() && !kx::wide_to_multibyte(u.data(), static_cast<int>(u.size()), out, 65001, nullptr, 0))
        return std::string();
    return std_of(out);
}

std::u16string units_of_utf8(const std::string& s)
{
    kx::String w;
    if (!s.empty() && !kx::multibyte_to_wide(s.data(), static_cast<int>(s.size()), w, 65001))
        return std::u16string();
    return units_of_wide(w);
}

// Folds A to Z alone, so a letter outside ASCII does not match an ASCII one. The cast through
// unsigned char keeps a byte of 0x80 or above from being sign-extended to 0xFFxx.
bool ascii_iequal(char16_t a, char b)
{
    const char16_t la = (a >= 'A' && a <= 'Z') ? char16_t(a + 32) : a;
    const char lb = (b >= 'A' && b <= 'Z') ? char(b + 32) : b;
    return la == char16_t(static_cast<unsigned char>(lb));
}

// Whether the units at i begin with the ASCII word, ignoring case.
bool starts_with_i(const std::u16string& u, size_t i, const char* word)
{
    const size_t n = std::strlen(word);
    // Checked before the loop, so the comparison stays inside the text when the word would run
    // past its end.
    if (i + n > u.size())
        return false;
    for (size_t k = 0; k < n; ++k)
        if (!ascii_iequal(u[i + k], word[k]))
            return false;
    return true;
}

// Serves two tests in html_source_text_runs: whether a '<' opens a tag, and whether the name after
// "<script" or "<style" goes on, which makes it another element.
bool name_unit(char16_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The end of the tag that begins at i (just past its '>'), quoted
// attribute values passed over; the text's end when it is not closed.
size_t tag_end(const std::u16string& u, size_t i)
{
    // Holds the quote character that is open, or 0. In <a title="x>y"> the first '>' lies inside
    // the value and is passed over; in <p it's> the apostrophe follows no '=', so the tag ends at
    // its '>'.
    char16_t quote = 0;
    for (size_t k = i + 1; k < u.size(); ++k) {
        const char16_t c = u[k];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            // Only a quote that opens a value (after '=' and blanks) quotes.
            size_t b = k;
            // The walk back over blanks stops at i + 1, so it does not leave the tag being
            // scanned.
            while (b > i + 1 && blank_unit(u[b - 1]))
                --b;
            if (b > i + 1 && u[b - 1] == '=')
                quote = c;
        } else if (c == '>') {
            return k + 1;
        }
    }
    return u.size();
}

// Where the closing tag of a script or style element begins, from i on.
size_t raw_text_end(const std::u16string& u, size_t i, const char* close)
{
    // Returns where the closing tag starts and not where it ends; the caller runs tag_end from
    // there. Other '<' characters in between, as in a script's a<b, are not taken for tags.
    for (size_t k = i; k < u.size(); ++k)
        if (u[k] == '<' && starts_with_i(u, k, close))
            return k;
    return u.size();
}

// The name of the code page as the charset table spells it; null when the
// table has none.
const char* charset_name_of(int code_page)
{
    // Resolved on this function's own copy, so the caller's number does not change. If several
    // rows share a code page, the first one gives the name.
    kx::codepage_resolve(code_page);
    for (int i = 0; i < kx::CHARSET_COUNT; ++i) {
        const kx::CharEncodingInfo* row = kx::charset_info_at(i);
        if (row && row->code_page == code_page)
            return row->name;
    }
    return nullptr;
}

// Pads to the next multiple of width. With width 4, "ab" and a tab give two spaces, and a tab at
// column 4 gives four. The column counts string elements, and a line break sets it back to 0.
template <class Text> Text tabs_expand(const Text& text, int32_t width)
{
    // The width is used as a divisor below, so zero must not get through.
    if (width < 1)
        width = 1;
    Text out;
    out.reserve(text.size());
    int64_t column = 0;
    for (const auto c : text) {
        if (c == '\t') {
            const int64_t spaces = width - column % width;
            out.append(static_cast<size_t>(spaces), ' ');
            column += spaces;
            continue;
        }
        out.push_back(c);
        column = (c == '\r' || c == '\n') ? 0 : column + 1;
    }
    return out;
}

} // namespace

// ===== The conversions =====

HtmlSourceIconLookup html_source_icons_set(HtmlSourceIconLookup lookup)
{
    // Hands back the previous lookup, so that a caller can put it back later; null is accepted and
    // takes the icons away.
    const HtmlSourceIconLookup old = g_icons;
    g_icons = lookup;
    return old;
}

kx::Icon* html_source_icon(int32_t command) { return g_icons ? g_icons(command) : nullptr; }

// Converts clipboard text to HTML for an ordinary paste. Zero characters at the end must not reach
// the document, and they can show up in two forms after the conversion: as zero bytes, removed
// first, or as a written-out reference, removed next.
std::string html_source_paste_html(const std::u16string& text)
{
    kx::String out;
    if (!text.empty())
        kx::html_from_wide(out, text.data(), static_cast<int>(text.size()), nullptr);
    std::string s = std_of(out);
    while (!s.empty() && s.back() == '\0')
        s.pop_back();
    // One reference is cut here, not a run of them. The size test comes first, because compare
    // would throw on a start position beyond the text.
    if (s.size() >= 4 && s.compare(s.size() - 4, 4, "&#0;") == 0)
        s.resize(s.size() - 4);
    return s;
}

std::string html_source_paste_unmodified(const std::u16string& text, int code_page)
{
    kx::String out;
    std::string s;
    // The "?" stands in for characters that the code page lacks. An empty input skips the
    // conversion, and the fallback loop then adds nothing either.
    if (!text.empty() && kx::wide_to_multibyte(text.data(), static_cast<int>(text.size()), out, code_page, "?", 0)) {
        s = std_of(out);
    } else {
        // A code page the conversion refuses: ASCII through, '?' for the rest.
        for (char16_t c : text)
            s.push_back(c < 0x80 ? char(c) : '?');
    }
    while (!s.empty() && s.back() == '\0')
        s.pop_back();
    return s;
}

std::string html_source_tabs_expand(const std::string& text, int32_t width) { return tabs_expand(text, width); }

std::u16string html_source_tabs_expand(const std::u16string& text, int32_t width) { return tabs_expand(text, width); }

bool html_source_is_blank(const std::string& text)
{
    // Empty text counts as blank, which css_validate_run relies on when no style sheet was
    // collected.
    return std::all_of(text.begin(), text.end(), [](char c) { return blank_unit(char16_t(c)); });
}

// Returns half-open unit ranges, in ascending order, without overlap and without empty ones;
// spell_check_range_adjust searches them by halving. For "<b>Hi</b> a &amp; b" the runs are 3-5,
// 9-12 and 17-19.
std::vector<std::pair<int32_t, int32_t>> html_source_text_runs(const std::u16string& u)
{
    std::vector<std::pair<int32_t, int32_t>> runs;
    const kx::String w = kx_wide(u);
    size_t run_start = 0;
    const auto close_run = [&](size_t end) {
        // Two tags side by side leave nothing between them, and such an empty run is dropped.
        if (end > run_start)
            runs.emplace_back(static_cast<int32_t>(run_start), static_cast<int32_t>(end));
    };
    size_t i = 0;
    while (i < u.size()) {
        const char16_t c = u[i];
        if (c == '<') {
            // A '<' before a blank or an operator is ordinary text, so "a < b" stays in one run.
            const bool tag_like = i + 1 < u.size() && (name_unit(u[i + 1]) || u[i + 1] == '/' || u[i + 1] == '!' ||
                                                       u[i + 1] == '?');
            if (!tag_like) {
                ++i;
                continue;
            }
            close_run(i);
            size_t next;
            if (starts_with_i(u, i, "<!--")) {
                // Set first for a comment that is not closed: it then reaches to the end of the
                // text. The search starts after the four opening units, so their dashes cannot
                // count as part of the end mark.
                next = u.size();
                for (size_t k = i + 4; k + 3 <= u.size(); ++k) {
                    if (u[k] == '-' && u[k + 1] == '-' && u[k + 2] == '>') {
                        next = k + 3;
                        break;
                    }
                }
            } else {
                next = tag_end(u, i);
                // The unit after the name must not continue it; otherwise an element called
                // "scripts" would swallow all text up to a closing script tag.
                const bool script = starts_with_i(u, i, "<script") &&
                                    (i + 7 >= u.size() || !name_unit(u[i + 7]));
                const bool style = starts_with_i(u, i, "<style") && (i + 6 >= u.size() || !name_unit(u[i + 6]));
                const bool self_closed = next >= 2 && next <= u.size() && u[next - 1] == '>' && u[next - 2] == '/';
                if ((script || style) && !self_closed) {
                    // The content of a script or style element is not text to check, so the scan
                    // jumps past its closing tag. Without a closing tag the rest of the text is
                    // skipped. A self-closed element has no content to skip.
                    const size_t close = raw_text_end(u, next, script ? "</script" : "</style");
                    next = close < u.size() ? tag_end(u, close) : u.size();
                }
            }
            i = next;
            // The next run starts behind the markup, so the tag itself belongs to no run.
            run_start = i;
            continue;
        }
        if (c == '&') {
            int position = static_cast<int>(i) + 1;
            int code = 0;
            // The position must have moved past the '&'. When no reference is read, control falls
            // through to the ++i below and the '&' stays part of the run.
            if (kx::html_reference_parse_w(w, position, code) && position > static_cast<int>(i) + 1) {
                close_run(i);
                size_t next = static_cast<size_t>(position);
                if (next < u.size() && u[next] == ';')
                    ++next;
                i = next;
                run_start = i;
                continue;
            }
        }
        ++i;
    }
    // Closes the text after the last tag. If the last tag or comment was left open, run_start is
    // already the end and nothing is added.
    close_run(u.size());
    return runs;
}

// ===== Construction =====

HtmlSourceEditbox::HtmlSourceEditbox()
{
    multiline_set(true);
    fixed_pitch_set(true);
    word_wrap_set(false);
    file_filter = u"HTML Files (*.htm;*.html)";
    default_extension = u"htm";
    // The button sends HTML_SOURCE_COMMAND_TOOLS, which menu_command answers by opening the
    // context menu, so button and right click lead to the same tools.
    kx::ButtonControl* tools = feature_button_add("Tools", HTML_SOURCE_COMMAND_TOOLS, k_tools_tip, 0, nullptr, nullptr);
    if (tools)
        tools->glyph_set(k_tools_glyph);
}

HtmlSourceEditbox::~HtmlSourceEditbox() = default;

// Looks at the owner and then at the owner's owner, no further up. A null result means that the
// editor stands alone; callers then leave out the toolbar option or use the toolkit's own
// conversion.
HtmlSourcePane* HtmlSourceEditbox::pane_get() const
{
    kx::Control* owner = subcontrol_owner_get();
    if (!owner)
        return nullptr;
    if (auto* pane = dynamic_cast<HtmlSourcePane*>(owner))
        return pane;
    return dynamic_cast<HtmlSourcePane*>(owner->subcontrol_owner_get());
}

void HtmlSourceEditbox::font_update()
{
    // Set before the base call, so that the base works with this value and not with an earlier
    // choice.
    font_choice = -1;
    kx::Editbox::font_update();
}

void HtmlSourceEditbox::change_end()
{
    // The runs are offsets into the old text. They are dropped before the base call, so that
    // anything the base sets off finds them anew.
    runs_valid_ = false;
    kx::Editbox::change_end();
}

// ===== Menus and commands =====

bool HtmlSourceEditbox::context_menu_build(kx::Menu& menu, uint32_t source, kx::Point at)
{
    // A disabled control gets none of these entries, only what the base class adds after them.
    // Tools that need content are left out for blank text, and the paste entries appear only while
    // the clipboard holds text.
    if (!flag_test(kx::CONTROL_DISABLED)) {
        const bool blank = text_is_blank();
        const auto entry = [&](const char* text, int32_t command) {
            menu.option_add(text, command, html_source_icon(command), 0);
        };
        menu.separator_add();
        if (!blank) {
            entry("Compress HTML", HTML_SOURCE_COMMAND_COMPRESS);
            entry("Insert line-breaks", HTML_SOURCE_COMMAND_LINE_BREAKS);
            entry("Neutralize characters", HTML_SOURCE_COMMAND_NEUTRALIZE);
        }
        if (kx::clipboard_has_text() || kx::clipboard_has_unicode_text()) {
            entry("Paste HTML code\tCtrl+V", HTML_SOURCE_COMMAND_PASTE_HTML);
            entry("Paste text\tCtrl+Alt+V", HTML_SOURCE_COMMAND_PASTE_TEXT);
            entry("Paste unmodified\tCtrl+Shift+V", HTML_SOURCE_COMMAND_PASTE_UNMODIFIED);
        }
        if (!blank)
            entry("Reformat", HTML_SOURCE_COMMAND_REFORMAT);
        if (!blank && source == 1) {
            entry("Validate CSS", HTML_SOURCE_COMMAND_VALIDATE_CSS);
            entry("Validate HTML", HTML_SOURCE_COMMAND_VALIDATE_HTML);
            entry("Verify links", HTML_SOURCE_COMMAND_VERIFY_LINKS);
        }
        if (view_in_browser && !blank)
            entry("View in browser\tCtrl+P", HTML_SOURCE_COMMAND_VIEW_IN_BROWSER);
    }
    return kx::Editbox::context_menu_build(menu, source, at);
}

void HtmlSourceEditbox::options_menu_after(kx::Menu& menu)
{
    kx::Editbox::options_menu_after(menu);
    // The toolbar belongs to the pane, so the option exists only inside one, and its check mark is
    // read from the pane each time the menu is built.
    if (HtmlSourcePane* pane = pane_get())
        menu.option_add("Display toolbar", HTML_SOURCE_COMMAND_DISPLAY_TOOLBAR, nullptr,
                        kx::MENU_CHECKABLE | (pane->source_toolbar_shown() ? kx::MENU_CHECKED : 0u));
}

bool HtmlSourceEditbox::menu_command(int id)
{
    // True means that the command ends here, even when the tool declined, changed nothing or was
    // cancelled; the tools' own results are dropped. False lets the command travel on, which also
    // happens to the toolbar command when there is no pane.
    switch (id) {
    case HTML_SOURCE_COMMAND_TOOLS:
        context_menu_show_at_control();
        return true;
    case HTML_SOURCE_COMMAND_COMPRESS:
        (void)html_compress();
        return true;
    case HTML_SOURCE_COMMAND_LINE_BREAKS:
        (void)line_breaks_insert_ask();
        return true;
    case HTML_SOURCE_COMMAND_NEUTRALIZE:
        (void)characters_neutralize();
        return true;
    case HTML_SOURCE_COMMAND_PASTE_HTML:
        (void)paste();
        return true;
    case HTML_SOURCE_COMMAND_PASTE_TEXT:
        (void)paste_as_text();
        return true;
    case HTML_SOURCE_COMMAND_PASTE_UNMODIFIED:
        (void)paste_unmodified_run();
        return true;
    case HTML_SOURCE_COMMAND_REFORMAT:
        (void)html_reformat();
        return true;
    case HTML_SOURCE_COMMAND_VALIDATE_CSS:
        css_validate_run();
        return true;
    case HTML_SOURCE_COMMAND_VALIDATE_HTML:
        kx::html_validate_show(*this);
        return true;
    case HTML_SOURCE_COMMAND_VERIFY_LINKS:
        // The pane runs Verify Links: the command goes on up the chain.
        return false;
    case HTML_SOURCE_COMMAND_VIEW_IN_BROWSER:
        (void)view_in_browser_run();
        return true;
    case HTML_SOURCE_COMMAND_DISPLAY_TOOLBAR:
        if (HtmlSourcePane* pane = pane_get()) {
            pane->source_toolbar_show_set(!pane->source_toolbar_shown());
            return true;
        }
        return false;
    default:
        return kx::Editbox::menu_command(id);
    }
}

bool HtmlSourceEditbox::key_down(uint32_t key, uint32_t modifiers)
{
    // Other modifier bits are masked out and the rest compared exactly, so Ctrl+Shift+V,
    // Ctrl+Alt+V and plain Ctrl+V stay apart. The last one goes to the base class.
    const uint32_t mods = modifiers & (kx::KEY_MOD_SHIFT | kx::KEY_MOD_CTRL | kx::KEY_MOD_ALT);
    if (key == 'P' && mods == kx::KEY_MOD_CTRL && view_in_browser) {
        (void)view_in_browser_run();
        return true;
    }
    if (key == 'V' && mods == (kx::KEY_MOD_CTRL | kx::KEY_MOD_SHIFT)) {
        (void)paste_unmodified_run();
        return true;
    }
    if (key == 'V' && mods == (kx::KEY_MOD_CTRL | kx::KEY_MOD_ALT)) {
        (void)paste_as_text();
        return true;
    }
    return kx::Editbox::key_down(key, modifiers);
}

// ===== Settings =====

bool HtmlSourceEditbox::value_exchange(kx::Serializer& s)
{
    const bool r = kx::Editbox::value_exchange(s);
    // Without a settings key there is no name to store under, so only the base class exchanges its
    // values.
    if (settings_key_get().length == 0)
        return r;
    const std::string key = std_of(settings_key_get());
    // Exchanged through a local, so the member changes only after a successful load, not while
    // saving. With the key "Src" the stored name is "SrcPasteTabs".
    bool tabs = paste_tabs;
    if (s.exchange_bool((key + "PasteTabs").c_str(), tabs) && !s.saving)
        paste_tabs = tabs;
    int width = paste_tab_width;
    // A stored width below one would give no tab stops: the default stays.
    if (s.exchange_int((key + "PasteTabWidth").c_str(), width) && !s.saving)
        paste_tab_width = width >= 1 && width <= 1000 ? width : 8;
    return r;
}

// ===== The tools =====

std::string HtmlSourceEditbox::tool_text_get(int32_t from, int32_t to) const
{
    // Gives the byte form that the HTML toolkit works on: UTF-8 for a wide editor, one byte per
    // unit for an 8-bit one. tool_text_put is the way back, and both must treat the storage alike.
    const std::u16string all = units_get();
    from = std::clamp(from, 0, static_cast<int32_t>(all.size()));
    // The lower bound is from, so a reversed range yields empty text and not a negative length.
    to = std::clamp(to, from, static_cast<int32_t>(all.size()));
    const std::u16string part = all.substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
    if (wide())
        return utf8_of(part);
    std::string s;
    s.reserve(part.size());
    for (char16_t c : part)
        s.push_back(static_cast<char>(c & 0xFF));
    return s;
}

bool HtmlSourceEditbox::tool_text_put(int32_t from, int32_t to, const std::string& text)
{
    std::u16string u;
    if (wide()) {
        u = units_of_utf8(text);
    } else {
        u.reserve(text.size());
        // Without the unsigned step a byte such as 0xE9 could become the unit 0xFFE9 where char is
        // signed.
        for (char c : text)
            u.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    }
    // Normalized before the comparison, so that the stored text is compared with exactly what
    // would be inserted.
    units_normalize(u);
    const std::u16string all = units_get();
    from = std::clamp(from, 0, static_cast<int32_t>(all.size()));
    to = std::clamp(to, from, static_cast<int32_t>(all.size()));
    // Unchanged text returns before change_begin, so a tool that has nothing to do leaves no undo
    // step; callers read the false as "nothing changed".
    if (all.compare(static_cast<size_t>(from), static_cast<size_t>(to - from), u) == 0)
        return false;
    // The undo step keeps the selection as the user left it.
    const kx::ControlRef self(this);
    change_begin(true);
    selection_set(from, to);
    (void)text_insert(u.data(), static_cast<int32_t>(u.size()),
                      kx::INSERT_NO_BRACKET | kx::INSERT_NO_UNDO | kx::INSERT_WIDE, kx::EDIT_SELECT_NONE);
    // The insertion can end with the control destroyed, so it is touched again only while the
    // reference says that it lives.
    if (self.alive())
        change_end();
    return true;
}

bool HtmlSourceEditbox::html_compress()
{
    if (options & kx::EDIT_READ_ONLY)
        return false;
    // Takes the whole text out, compacts it and puts it back as one change. The selection is then
    // cleared and the caret sent to the start, because the old offsets no longer point to the same
    // places.
    kx::String html = kx_of(tool_text_get(0, length()));
    kx::html_compact(html);
    if (!tool_text_put(0, length(), std_of(html)))
        return false;
    selection_clear();
    (void)caret_move(0, true);
    return true;
}

bool HtmlSourceEditbox::html_reformat()
{
    if (options & kx::EDIT_READ_ONLY)
        return false;
    // Runs the same round trip as html_compress, with the formatter in place of the compactor.
    kx::String html = kx_of(tool_text_get(0, length()));
    kx::html_format(html);
    if (!tool_text_put(0, length(), std_of(html)))
        return false;
    selection_clear();
    (void)caret_move(0, true);
    return true;
}

void HtmlSourceEditbox::css_validate_run()
{
    const kx::String html = kx_of(tool_text_get(0, length()));
    kx::MemoryStream sheets;
    (void)kx::html_stylesheets_collect(html, sheets, nullptr, kx::CSS_SHEETS_OWN);
    std::string css = std_of(sheets.data);
    // The blank test knows ASCII characters only, so it can run on the raw bytes, before the
    // conversion to UTF-8 below.
    if (html_source_is_blank(css)) {
        kx::message_box("Validate CSS", "No style sheet was detected.", 0x1800000, window_nearest(),
                        html_source_icon(HTML_SOURCE_COMMAND_VALIDATE_CSS));
        return;
    }
    // The service takes UTF-8: 8-bit text leaves its code page.
    if (!wide()) {
        kx::String w;
        if (kx::multibyte_to_wide(css.data(), static_cast<int>(css.size()), w, code_page()))
            css = utf8_of(units_of_wide(w));
    }
    css_validate(window_nearest(), css.c_str());
}

bool HtmlSourceEditbox::line_breaks_insert_ask()
{
    if (options & kx::EDIT_READ_ONLY)
        return false;
    kx::NumberInputWindow w;
    w.label.text_set("Maximum line length:");
    kx::Editbox* field = w.editbox_get();
    // Limits the field's stepping to 50 to 1024; the result is clamped to the same range again at
    // the return, so the two pairs of numbers must agree.
    field->incdec_set(50, 1024);
    field->step = 25;
    int32_t width = 100;
    if (!w.run(window_nearest(), "Insert Line Breaks",
               "This will insert line breaks to prevent lines from exceeding the specified length limit.", width, 5,
               kx::INPUT_SELECT_ALL))
        return false;
    return line_breaks_insert(std::clamp(width, 50, 1024));
}

bool HtmlSourceEditbox::line_breaks_insert(int32_t width)
{
    if (options & kx::EDIT_READ_ONLY)
        return false;
    // Works on the whole text unless there is an ordinary selection. The width is used as given,
    // since the range is enforced by line_breaks_insert_ask.
    int32_t from = 0;
    int32_t to = length();
    if (has_ordinary_selection()) {
        from = selection_start();
        to = selection_end();
    }
    kx::String text = kx_of(tool_text_get(from, to));
    kx::html_line_breaks_insert(text, width);
    return tool_text_put(from, to, std_of(text));
}

bool HtmlSourceEditbox::characters_neutralize()
{
    if (options & kx::EDIT_READ_ONLY)
        return false;
    kx::String result;
    if (wide()) {
        kx::html_from_wide_7bit(text_get_wide(), result);
    } else {
        const char* charset = charset_name_of(code_page());
        // A code page that the charset table cannot name is read as windows-1252. If the
        // conversion refuses, the text stays as it is.
        if (!kx::html_document_to_7bit(text_raw_get(), result, charset ? charset : "windows-1252"))
            return false;
    }
    // The 7-bit form reads the same in either storage.
    return tool_text_put(0, length(), std_of(result));
}

// Takes over a paste of Unicode text. False, for files, for a clipboard without Unicode text or
// for a failed read, leaves the paste to the caller; true says that it was dealt with here, even
// when the text turned out empty.
bool HtmlSourceEditbox::paste_before()
{
    if (kx::clipboard_has_files() || !kx::clipboard_has_unicode_text())
        return false;
    kx::String w;
    if (!kx::clipboard_get_text_w(w))
        return false;
    const std::u16string u = units_of_wide(w);
    // The flag is set by paste_unmodified_run for the length of one paste; otherwise the text is
    // converted to HTML.
    const std::string text = paste_unmodified ? html_source_paste_unmodified(u, code_page()) : html_source_paste_html(u);
    if (!text.empty())
        (void)paste_text(kx_of(text));
    return true;
}

bool HtmlSourceEditbox::paste_as_text()
{
    if ((options & kx::EDIT_READ_ONLY) || flag_test(kx::CONTROL_DISABLED))
        return false;
    bool given_wide = false;
    std::u16string wide_text;
    std::string narrow;
    // Unicode text is preferred, and the 8-bit form is read only in its absence. given_wide
    // records which of the two strings is in use for the rest of the method.
    if (kx::clipboard_has_unicode_text()) {
        kx::String w;
        if (!kx::clipboard_get_text_w(w))
            return false;
        wide_text = units_of_wide(w);
        while (!wide_text.empty() && wide_text.back() == 0)
            wide_text.pop_back();
        // Leading zeros go as well. find_first_not_of gives npos for an empty string, and std::min
        // turns that into the size, so the erase removes nothing.
        wide_text.erase(0, std::min(wide_text.size(), wide_text.find_first_not_of(char16_t(0))));
        given_wide = true;
        if (wide_text.empty())
            return false;
    } else {
        kx::String t;
        if (!kx::clipboard_get_text(t))
            return false;
        narrow = std_of(t);
        while (!narrow.empty() && narrow.back() == '\0')
            narrow.pop_back();
        narrow.erase(0, std::min(narrow.size(), narrow.find_first_not_of('\0')));
        if (narrow.empty())
            return false;
    }
    const bool has_tab = given_wide ? wide_text.find(u'\t') != std::u16string::npos
                                    : narrow.find('\t') != std::string::npos;
    // The question about tabs is asked only when the text has one; cancelling it abandons the
    // whole paste.
    if (has_tab) {
        kx::TabConversionWindow ask;
        if (kx::Icon* icon = html_source_icon(HTML_SOURCE_COMMAND_PASTE_TEXT))
            ask.icon_set(icon);
        const kx::ControlRef self(this);
        if (!ask.run(window_nearest(), paste_tabs, paste_tab_width))
            return false;
        // The control can be destroyed while the question is open, so no member may be touched
        // before this check.
        if (!self.alive())
            return false;
        paste_tabs = ask.checkbox.is_checked();
        if (paste_tabs) {
            const int32_t width = ask.editbox_get()->int_get();
            // A width below one is ignored and the earlier one stays. Both answers remain in the
            // members, where they preset the next question and are saved by value_exchange.
            if (width >= 1)
                paste_tab_width = width;
        }
        if (paste_tabs) {
            // Tabs must be expanded while the text is still plain, because markup would shift the
            // columns. With width 8, "a&b" and a tab need five spaces; after the '&' has become
            // "&amp;" the count would be one.
            if (given_wide)
                wide_text = html_source_tabs_expand(wide_text, paste_tab_width);
            else
                narrow = html_source_tabs_expand(narrow, paste_tab_width);
        }
    }
    kx::String text = given_wide ? kx_wide(wide_text) : kx_of(narrow);
    if (HtmlSourcePane* pane = pane_get())
        pane->pasted_text_to_html(text, given_wide);
    else
        kx::text_to_html(text, 3u | (given_wide ? kx::TEXT_TO_HTML_WIDE : 0u));
    if (text.length == 0)
        return false;
    return paste_text(text);
}

bool HtmlSourceEditbox::paste_unmodified_run()
{
    // paste has no parameter for this, so the choice travels through a member that paste_before
    // reads. It is cleared afterwards, or the next ordinary paste would be unmodified too.
    paste_unmodified = true;
    const kx::ControlRef self(this);
    const bool r = paste();
    if (self.alive())
        paste_unmodified = false;
    return r;
}

// ===== View in browser =====

kx::String HtmlSourceEditbox::browser_file_path() const
{
    const kx::String folder = kx::temp_folder_w();
    // No temporary folder means no path; view_in_browser_run takes the empty result as a failure
    // to save.
    if (folder.length == 0)
        return kx::String();
    std::u16string name = units_of_utf8(std_of(file_name));
    // Only a base name: the file always lies in the private folder.
    const size_t slash = name.find_last_of(u"/\\");
    if (slash != std::u16string::npos)
        name.erase(0, slash + 1);
    // A zero unit would end the path early where it is passed on as a plain pointer.
    name.erase(std::remove(name.begin(), name.end(), char16_t(0)), name.end());
    while (!name.empty() && blank_unit(name.back()))
        name.pop_back();
    while (!name.empty() && blank_unit(name.front()))
        name.erase(0, 1);
    // Tested after the trimming, so that " .. " is caught as well. A name that ends in a slash, or
    // one that is not valid UTF-8 and came back empty, also falls back to temp.htm.
    if (name.empty() || name == u"." || name == u"..")
        name = u"temp.htm";
    // No separator is added here, so the folder text has to end in one.
    return kx_wide(units_of_wide(folder) + name);
}

bool HtmlSourceEditbox::view_in_browser_run()
{
    if (text_is_blank()) {
        (void)kx::system_sound_play_hand();
        return false;
    }
    const kx::String path = browser_file_path();
    kx::Icon* icon = html_source_icon(HTML_SOURCE_COMMAND_VIEW_IN_BROWSER);
    const std::string shown = utf8_of(units_of_wide(path));
    if (path.length == 0) {
        kx::message_box("Error", ("Failed to save temporary file:\r\n" + std::string(k_default_file_name)).c_str(),
                        kx::MESSAGE_BOX_ERROR, window_nearest(), icon);
        return false;
    }
    // Registered before the write, so that a file left behind by a failed write or a failed open
    // is removed at exit too.
    kx::file_delete_at_exit_w(path.data_w());
    kx::String data;
    // A wide editor writes 7-bit HTML, which reads the same in any ASCII-based charset; an 8-bit
    // editor writes its bytes unchanged.
    if (wide())
        kx::html_from_wide_7bit(text_get_wide(), data);
    else
        data = text_raw_get();
    if (kx::file_write_string_w(path.data_w(), data) != 0) {
        kx::message_box("Error", ("Failed to save temporary file:\r\n" + shown).c_str(), kx::MESSAGE_BOX_ERROR,
                        window_nearest(), icon);
        return false;
    }
    if (!kx::shell_open_in_w(path, kx::String(), 1)) {
        kx::message_box("Error", ("Failed to open temporary file:\r\n" + shown).c_str(), kx::MESSAGE_BOX_ERROR,
                        window_nearest(), icon);
        return false;
    }
    return true;
}

// ===== Opening a file =====

bool HtmlSourceEditbox::file_read_after(const kx::String& path, kx::String& bytes)
{
    std::u16string name = units_of_wide(path);
    // The last dot of the whole path is taken, so "/a.b/c" yields "b/c", which matches neither
    // extension below.
    const size_t dot = name.find_last_of(u'.');
    std::u16string ext = dot == std::u16string::npos ? std::u16string() : name.substr(dot + 1);
    for (char16_t& c : ext)
        if (c >= 'A' && c <= 'Z')
            c = char16_t(c + 32);
    if (ext == u"eml" || ext == u"msg") {
        kx::CrackedEmail message;
        (void)message.crack(bytes);
        kx::String html;
        // The HTML part wins over the text part. If the message gives neither, bytes keeps the
        // file's raw content.
        if (message.html_get(&html)) {
            bytes = html;
        } else if (message.text_part) {
            kx::String utf8;
            if (message.text_get_utf8(utf8)) {
                kx::String w;
                if (utf8.length == 0 || kx::multibyte_to_wide(utf8.data, utf8.length, w, 65001)) {
                    kx::text_to_html(w, kx::TEXT_TO_HTML_WIDE);
                    // From here on bytes holds UTF-16; the 7-bit step below has to run before the
                    // base class gets the text.
                    bytes = w;
                }
            }
        }
    }
    (void)kx::html_unicode_text_to_7bit(bytes);
    return kx::Editbox::file_read_after(path, bytes);
}

// ===== Spell check =====

void HtmlSourceEditbox::runs_find()
{
    // Scans the entire text, so the result is kept until change_end or a new spell check marks it
    // as outdated.
    runs_ = html_source_text_runs(units_get());
    runs_valid_ = true;
}

int32_t HtmlSourceEditbox::spell_check_run()
{
    // Each check starts from a fresh scan, even if no change was reported since the last one.
    runs_valid_ = false;
    return kx::Editbox::spell_check_run();
}

bool HtmlSourceEditbox::spell_check_range_adjust(int32_t& position, int32_t& limit)
{
    if (!runs_valid_)
        runs_find();
    // The first run that ends after the position.
    const auto it = std::upper_bound(runs_.begin(), runs_.end(), position,
                                     [](int32_t p, const std::pair<int32_t, int32_t>& r) { return p < r.second; });
    // With runs 3-5, 9-12 and 17-19, position 12 and limit 15 lead to the run at 17, beyond the
    // limit, so position becomes 15 and the range is empty.
    if (it == runs_.end() || it->first >= limit) {
        // No text before the limit: the search has nothing to look at.
        position = std::max(position, limit);
        return false;
    }
    // Narrows the range to one run: position 6 and limit 19 become 9 and 12, while position 4
    // stays and gets limit 5. The answer travels in the two references; the return value is false
    // on both paths.
    position = std::max(position, it->first);
    limit = std::min(limit, it->second);
    return false;
}

} // namespace ostrel
