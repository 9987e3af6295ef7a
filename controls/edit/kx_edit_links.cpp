// The editbox's small navigation tools: the hyperlink at the caret or in
// the selection, found and opened; the one bookmark; the cursor report;
// and the prompts that jump to a line or a character offset.
//
// Links found in an editbox's text may come from anywhere (a received
// message among them), so they open only through the desktop's opener and
// only as web, ftp or mail addresses, or as a file: link naming an
// existing plain document: never a program, a desktop entry or a folder.

#include "controls/edit/kx_editbox.h"
#include "controls/edit/kx_edit_links.h"

#include "controls/kx_text_statistics.h"
#include "core/text/kx_codepage.h"
#include "core/search/kx_text_find.h"
#include "html/kx_url.h"
#include "message/kx_email_address.h"
#include "net/kx_domain_syntax.h"
#include "net/kx_links.h"
#include "platform/runtime/pf_error.h"
#include "platform/shell/pf_shell.h"
#include "system/errors/kx_errors.h"
#include "system/shell/kx_shell.h"
#include "window/kx_dialog_slots.h"
#include "window/kx_error_box.h"
#include "window/kx_window_base.h"

#include <algorithm>
#include <string>

namespace kx {

namespace {

// The link scanner's own flags among the hyperlink flags.
constexpr uint32_t SCANNER_FLAGS = LINK_MAILTO | LINK_BARE_ADDRESS | LINK_FILE | LINK_NO_FTP | LINK_WWW;

// The count n is in 16-bit units, whereas the length of a wide String is in bytes.
String wide_of_units(const char16_t* u, int n)
{
    String s;
    s.set_w(u, n);
    return s;
}

String wide_of_ascii(const char* text)
{
    String s;
    s.set_widened(text);
    return s;
}

std::u16string units_of(const String& w)
{
    // Halving the byte length gives the number of 16-bit units; an empty String may have no data,
    // hence the fallback.
    return std::u16string(w.data ? w.data_w() : u"", size_t(w.length / 2));
}

// Only the letters of s are folded, so the prefix must be given in lower case or it will not
// match.
bool starts_with_nocase(const std::u16string& s, const char* prefix)
{
    size_t i = 0;
    for (; prefix[i]; ++i) {
        if (i >= s.size())
            return false;
        char16_t c = s[i];
        if (c >= 'A' && c <= 'Z')
            c = char16_t(c - 'A' + 'a');
        if (c != char16_t(prefix[i]))
            return false;
    }
    return true;
}

// The parsed address must equal the whole text, so a text that merely contains an address beside
// other words or a display name does not count.
bool is_bare_address_w(const String& text_w)
{
    EmailAddress parsed;
    return text_w.length > 0 && parsed.parse_w(text_w) && parsed.address.equals_w(text_w);
}

// Punctuation that surrounds a link in running text and is no part of it.
bool surrounding_punctuation(char c) { return c == '.' || c == ',' || c == ';' || c == ':' || c == '!' ||
                                              c == '?' || c == '\'' || c == '`' || c == '*'; }

// The link cleaned for opening (8-bit, non-ASCII escaped as UTF-8):
// character references decoded, blanks trimmed, then the punctuation
// that ended a sentence around it.
std::string link_cleaned(const String& link_w)
{
    // Works on a copy, since the normalizing call changes its argument and the caller still shows
    // the link as it was found.
    String t = link_w;
    (void)url_normalize_w(t, 1200);
    std::string s(t.data ? t.data : "", size_t(t.length));
    // Trims both ends and leaves punctuation inside the link alone: 'abc.' with its quotes becomes
    // abc. A link made of nothing but such characters comes out empty, which hyperlink_open
    // reports as an invalid name.
    size_t from = 0;
    while (from < s.size() && surrounding_punctuation(s[from]))
        ++from;
    size_t to = s.size();
    while (to > from && surrounding_punctuation(s[to - 1]))
        --to;
    return s.substr(from, to - from);
}

// The 8-bit counterpart of starts_with_nocase; its prefix must be in lower case too.
bool starts_nocase(const std::string& s, const char* prefix)
{
    const size_t n = std::char_traits<char>::length(prefix);
    if (s.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

} // namespace

// Opens a link only if it matches one of the listed forms; anything else falls through to the
// refusal at the end. The link is expected in UTF-8. Each refusal made here sets the last error
// first, because hyperlink_open builds its message from it.
bool edit_link_open_checked(std::string link)
{
    // Read as unsigned, so that bytes of 0x80 and above, parts of UTF-8 characters, are not taken
    // for negative values below 0x20.
    for (unsigned char c : link) {
        if (c < 0x20 || c == 0x7F) {
            pf_last_error_set(PF_ERROR_INVALID_NAME);
            return false;
        }
    }
    // A "www." name is a web address without its scheme.
    if (starts_nocase(link, "www."))
        link.insert(0, "http://");
    if (starts_nocase(link, "http://") || starts_nocase(link, "https://") || starts_nocase(link, "ftp://") ||
        starts_nocase(link, "mailto:")) {
        String address;
        multibyte_to_wide(link.data(), int(link.size()), address, CP_UTF8_CODEPAGE);
        return shell_open_w(address);
    }
    if (starts_nocase(link, "file:")) {
        // file:///path, file://localhost/path or file:/path, its escapes
        // decoded; other hosts are never reached.
        std::string rest = link.substr(5);
        // Each form is cut down to a path with its leading slash: "//localhost/a/b" loses 11
        // characters and "///a/b" loses 2, both giving "/a/b". A name of another host empties the
        // path, and a single slash is left as it is.
        if (rest.rfind("//localhost/", 0) == 0)
            rest = rest.substr(11);
        else if (rest.rfind("///", 0) == 0)
            rest = rest.substr(2);
        else if (rest.rfind("//", 0) == 0)
            rest.clear();
        String path = String::from_cstr(rest.c_str());
        String decoded;
        url_decode_copy(decoded, path.data ? path.data : "");
        const std::string native(decoded.data ? decoded.data : "", size_t(decoded.length));
        // The test runs on the decoded path, the same one that is opened below. A decoded null
        // must be refused, as c_str() would end there and the test would see a shorter path than
        // the one passed on.
        if (native.find('\0') != std::string::npos || !pf_shell_plain_document(native.c_str())) {
            pf_last_error_set(PF_ERROR_ACCESS_DENIED);
            return false;
        }
        String wide;
        multibyte_to_wide(native.data(), int(native.size()), wide, CP_UTF8_CODEPAGE);
        return shell_open_w(wide);
    }
    pf_last_error_set(PF_ERROR_ACCESS_DENIED);
    return false;
}

namespace {

String grouped(int64_t v) { return String::from_int64_grouped_w(v); }

// Occurrences of needle in text, ignoring case, not overlapping.
int32_t occurrences_nocase(const String& text, const String& needle)
{
    // An empty needle must leave here: the loop moves on by the needle's length and would not
    // advance.
    if (needle.length <= 0 || text.length < needle.length)
        return 0;
    int32_t count = 0;
    int pos = 0;
    while (pos <= text.length - needle.length) {
        const int at = text_find(text.data, text.length, needle.data, needle.length, pos, FIND_IGNORE_CASE);
        if (at < 0)
            break;
        ++count;
        // Skips the whole match, so "aa" is found twice in "aaaa", not three times.
        pos = at + needle.length;
    }
    return count;
}

} // namespace

// ===== Hyperlinks =====

bool Editbox::hyperlink_test(const String& text_w, int32_t pos, uint32_t flags)
{
    // Masks out flags such as LINK_SILENT and LINK_TEXT_WIDE, which are meant for the editbox and
    // not for the scanner.
    return link_starts_at_w(text_w, pos, int(flags & SCANNER_FLAGS));
}

// Finds the link around pos by going back to the start of the candidate, testing that a link
// begins there and then looking for its end. Text not marked LINK_TEXT_WIDE is converted from the
// box's code page first. The link is returned as wide text and is empty when the result is false.
bool Editbox::hyperlink_find(const String& text, int32_t pos, String& link, uint32_t flags)
{
    link = String();
    String w;
    if (flags & LINK_TEXT_WIDE) {
        w = text;
    } else if (text.length > 0 && !multibyte_to_wide(text.data, text.length, w, code_page())) {
        return false;
    }
    const int32_t n = w.length / 2;
    if (n <= 0)
        return false;
    // A position at or past the end is moved to the last unit, so a caret behind the final
    // character still finds a link that ends the text.
    pos = std::max(0, std::min(pos, n - 1));
    const int32_t start = link_start_w(w, pos);
    if (start >= n || !hyperlink_test(w, start, flags))
        return false;
    const int32_t end = link_end_w(w, start);
    if (end <= start)
        return false;
    link = wide_of_units(w.data_w() + start, end - start);
    // The prefix is added only on request, and only to a link that is a bare address without one.
    if ((flags & LINK_ADDRESS_MAILTO) && !starts_with_nocase(units_of(link), "mailto:") && is_bare_address_w(link)) {
        String prefixed = wide_of_ascii("mailto:");
        prefixed.append(link);
        link = prefixed;
    }
    return true;
}

// An ordinary selection decides alone: if it is no link, the text around the caret is not tried.
// Without one, the link at the caret is looked up. The result is wide text in either case. The
// caller's flags affect only the selection; the caret search uses its own fixed set.
bool Editbox::hyperlink_get(String& link, uint32_t flags)
{
    link = String();
    if (length() == 0)
        return false;
    if (has_ordinary_selection()) {
        String selected = selection_text_get();
        if (!wide()) {
            String w;
            if (selected.length > 0 && !multibyte_to_wide(selected.data, selected.length, w, code_page()))
                return false;
            selected = w;
        }
        if (selected.length == 0)
            return false;
        const char* prefix = nullptr;
        // A scheme (or "www.") at the start; a bare address is given its
        // "mailto:" below rather than taken as it stands.
        if (hyperlink_test(selected, 0, (flags | LINK_CARET_FLAGS) & ~uint32_t(LINK_BARE_ADDRESS)))
            prefix = "";
        else if (domain_name_is_valid_w(selected))
            prefix = "http://";
        else if (is_bare_address_w(selected))
            prefix = "mailto:";
        if (!prefix)
            return false;
        link = wide_of_ascii(prefix);
        // The selection is taken as a whole, not just up to where a scanner would end the link.
        link.append(selected);
        return true;
    }
    const uint32_t find_flags = LINK_CARET_FLAGS | (wide() ? LINK_TEXT_WIDE : 0);
    const String& text = layout_text.text;
    if (hyperlink_find(text, caret, link, find_flags))
        return true;
    // With the caret directly behind a link, the character at the caret is already outside it. For
    // a link in units 0 to 9 followed by a blank, the caret at 10 finds nothing and the second try
    // at 9 finds the link.
    return caret > 0 && hyperlink_find(text, caret - 1, link, find_flags);
}

// Finds the link and opens it, returning true only if it was opened. Unless LINK_SILENT is set,
// the user is told when there is no link; a link that fails to open is reported by hyperlink_open.
bool Editbox::hyperlink_visit(uint32_t flags)
{
    // A password is never opened as a link, whichever way the command came.
    if (password())
        return false;
    String link;
    if (hyperlink_get(link, flags))
        return hyperlink_open(link, flags);
    WindowBase* w = parent_get();
    if (!(flags & LINK_SILENT) && w)
        w->control_message_show_a(this,
                                  has_ordinary_selection() ? "The selected text does not contain a hyperlink."
                                                           : "No hyperlink was detected at the current caret position.",
                                  nullptr);
    return false;
}

bool Editbox::hyperlink_open(const String& link_w, uint32_t flags)
{
    // The cleaned form is what gets checked and opened, while the error text quotes the link as it
    // was found.
    const std::string cleaned = link_cleaned(link_w);
    if (!cleaned.empty() && edit_link_open_checked(cleaned))
        return true;
    // An empty link did not reach edit_link_open_checked, so the error for the message has to be
    // set here.
    if (cleaned.empty())
        pf_last_error_set(PF_ERROR_INVALID_NAME);
    if (!(flags & LINK_SILENT)) {
        const String reason = last_error_text_w();
        String text = wide_of_ascii("Failed to open hyperlink \"");
        text.append(link_w);
        text.append(wide_of_ascii("\"\r\n\r\n"));
        text.append(reason);
        error_box_text_w(parent_get(), text.data ? text.data_w() : u"");
    }
    return false;
}

// ===== Bookmark =====

bool Editbox::bookmark_offered() const
{
    return multiline() && !(options & EDIT_READ_ONLY) && length() > 0;
}

// Keeps the scroll position along with the caret, so that bookmark_return can bring back the view
// and not just the place in the text.
bool Editbox::bookmark_set()
{
    bookmark_caret = caret;
    bookmark_h_offset = layout_text.h_scroll;
    bookmark_first_line = layout_text.top_line;
    return true;
}

// A negative caret means that no bookmark was set. The saved scroll is put back first and the
// caret is moved afterwards.
bool Editbox::bookmark_return()
{
    if (bookmark_caret < 0)
        return false;
    top_line_set(bookmark_first_line);
    // The saved horizontal offset is used only in a box that does not wrap its lines.
    if (!layout_text.wrap)
        layout_text.h_scroll = std::max(0, bookmark_h_offset);
    // The caret move clamps a bookmark beyond a text that was shortened.
    int32_t target = std::min(bookmark_caret, length());
    // After edits the stored offset may fall between the two halves of a surrogate pair, so it is
    // adjusted before the caret goes there.
    surrogate_adjust(target, false);
    selection_clear();
    caret_move(target, true);
    scrollbars_update();
    invalidate();
    return true;
}

// ===== Cursor report =====

bool Editbox::cursor_report(String& report)
{
    report = String();
    if (!is_visible() || length() == 0)
        return false;
    TextStatistics all;
    if (wide())
        all.compute_w(layout_text.text);
    else
        all.compute(layout_text.text);
    all.report(report, u"All/");

    // The cursor part is left out for a box without a caret, a read-only one and a disabled one;
    // the statistics are still given.
    if (!(options & EDIT_NO_CARET) && !(options & EDIT_READ_ONLY) && !flag_test(CONTROL_DISABLED)) {
        report.append(wide_of_ascii("Cursor/Column (starts at 0):\t"));
        report.append(String::from_int_w(caret_column_get()));
        report.append(wide_of_ascii("\r\n"));
        if (multiline()) {
            report.append(wide_of_ascii("Cursor/Line (starts at 1):\t"));
            report.append(grouped(int64_t(caret_line_get()) + 1));
            report.append(wide_of_ascii("\r\nCursor/Index (starts at 0):\t"));
            report.append(grouped(caret));
            report.append(wide_of_ascii("\r\n"));
        }
        // A password's characters are never shown.
        if (caret < length() && !password()) {
            const int32_t c = unit_at(caret);
            char16_t shown[2] = {char16_t(c), 0};
            int shown_units = 1;
            int32_t low = -1;
            // In wide text a character beyond 0xFFFF takes two units. Both are shown as one
            // character and then listed by value: D83D DE00 gives (55357, 0xD83D) and (56832,
            // 0xDE00). A high half without its partner is shown as a single unit.
            if (wide() && c >= 0xD800 && c <= 0xDBFF && caret + 1 < length()) {
                const int32_t next = unit_at(caret + 1);
                if (next >= 0xDC00 && next <= 0xDFFF) {
                    low = next;
                    shown[1] = char16_t(next);
                    shown_units = 2;
                }
            }
            String character;
            if (wide()) {
                character.set_w(shown, shown_units);
            } else {
                const char byte = char(c);
                multibyte_to_wide(&byte, 1, character, code_page());
            }
            report.append(wide_of_ascii("Cursor/Character after:\t'"));
            report.append(character);
            report.append(String::from_format_w(u"' (%d, 0x%02X)", c, unsigned(c)));
            if (low >= 0)
                report.append(String::from_format_w(u" (%d, 0x%02X)", low, unsigned(low)));
            report.append(wide_of_ascii("\r\n"));
        }
    }

    if (has_selection()) {
        const String selected = selection_text_get();
        TextStatistics part;
        if (wide())
            part.compute_w(selected);
        else
            part.compute(selected);
        // The line count worked out from the selected text is replaced by the editbox's own count.
        part.lines = selection_line_count();
        part.report(report, u"Selection/");
        if (!wide()) {
            const int32_t n = occurrences_nocase(layout_text.text, selected);
            // A count of 1 is the selection itself, so the line appears only when the text occurs
            // again.
            if (n > 1) {
                report.append(wide_of_ascii("Selection/Occurrences:\t"));
                report.append(String::from_int_w(n));
                report.append(wide_of_ascii("\r\n"));
            }
        }
    }
    return true;
}

// ===== Jumps =====

namespace {

// The two formats take different arguments: prompt gets the count as text with separators,
// range_message gets it as a plain int. jump_number_ask relies on this, so a new prompt must keep
// to the same placeholders.
struct JumpPrompt {
    const char* label;
    const char* prompt; // with "%s": the count with thousands commas
    const char* title;
    const char* range_message; // with "%d": the count
};

constexpr JumpPrompt k_line_prompt = {"Line:", "Enter the line number (1-%s) to jump to.", "Jump To Line",
                                      "The line number must be between 1 and %d."};
constexpr JumpPrompt k_offset_prompt = {"Offset:", "Enter the character offset (1-%s) to jump to.", "Jump To Offset",
                                        "The offset must be between 1 and %d."};

// Asks for a number from 1 to count until one in range is given; false
// when cancelled (or when the editbox went away meanwhile), which ends the
// tool without a complaint.
bool jump_number_ask(Editbox& box, const JumpPrompt& p, int32_t count, int32_t initial, int32_t& value)
{
    // The editbox can be destroyed while a dialog is up. The reference is asked after each dialog,
    // before box is touched again.
    const ControlRef self(&box);
    const String count_text = String::from_int64_grouped(count);
    const String prompt = String::from_format(p.prompt, count_text.data ? count_text.data : "");
    NumberPromptRequest request;
    request.title = p.title;
    request.prompt = prompt.data;
    request.label = p.label;
    request.minimum = 1;
    request.maximum = count;
    // The field is as wide as the largest number allowed: a count of 1500 gives 4 digits.
    request.max_digits = int32_t(std::to_string(count).size());
    request.width = 70;
    request.height = 19;
    value = initial;
    // A number out of range is kept in value, so the next prompt is handed that number rather than
    // the initial one.
    for (;;) {
        request.parent = box.parent_get();
        const DialogSlots& slots = dialog_slots();
        // The order of the tests matters: the slot must exist before it is called, and the box is
        // checked after the prompt has closed. A missing prompt ends the jump just as cancelling
        // does.
        if (!slots.number_prompt || !slots.number_prompt(request, value) || !self.alive())
            return false;
        if (value >= 1 && value <= count)
            return true;
        const String message = String::from_format(p.range_message, count);
        error_box_text(box.parent_get(), message.data ? message.data : "");
        if (!self.alive())
            return false;
    }
}

} // namespace

// False means that the jump is not possible in this box, and key_down beeps for it. Lines are
// shown from 1 and kept from 0, hence the + 1 going in and the - 1 coming out.
bool Editbox::jump_to_line()
{
    if (!parent_get() || !multiline() || (options & EDIT_NO_CARET) || !is_visible() || flag_test(CONTROL_DISABLED))
        return false;
    const int32_t lines = layout_text.line_count();
    if (lines < 2)
        return false;
    int32_t value = 0;
    // A cancelled prompt returns true, so there is no beep. It must also return at once, since the
    // editbox may no longer exist.
    if (!jump_number_ask(*this, k_line_prompt, lines, caret_line_get() + 1, value))
        return true;
    caret_to_line(value - 1, 0);
    focus_set(true);
    return true;
}

// Works like jump_to_line, with the same meaning of its result, but counts units of text, so a
// single character is enough.
bool Editbox::jump_to_offset()
{
    if (!parent_get() || !multiline() || (options & EDIT_NO_CARET) || !is_visible() || flag_test(CONTROL_DISABLED))
        return false;
    const int32_t count = length();
    if (count < 1)
        return false;
    int32_t value = 0;
    if (!jump_number_ask(*this, k_offset_prompt, count, caret + 1, value))
        return true;
    int32_t target = value - 1;
    // The number entered may point between the halves of a surrogate pair; the caret must not be
    // placed there.
    surrogate_adjust(target, false);
    caret_to_position(target, 0);
    focus_set(true);
    return true;
}

} // namespace kx
