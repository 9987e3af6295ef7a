// Editbox paragraph tools: sorting, discarding duplicates, discarding by
// content or by length (with the discard dialog and its result box),
// indenting, unindenting and normalising spaces. A paragraph is one line
// with its line break (CR LF, a lone CR or a lone LF); every tool works on
// the selection or, without one, on the whole text, through the transform
// frame, so each change is one undoable edit.

#include "controls/edit/kx_editbox.h"
#include "controls/edit/kx_edit_units.h"

#include "controls/windows/kx_message_window.h"
#include "core/string/kx_string_lines.h"
#include "core/text/kx_char.h"
#include "core/text/kx_codepage.h"
#include "system/config/kx_globals_ini.h"
#include "system/input/kx_input.h"
#include "window/kx_dialog_slots.h"
#include "window/kx_message_box.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace kx {

namespace {

constexpr uint32_t TR_NEED_TABS = 0x1;
constexpr uint32_t TR_NEED_MULTILINE = 0x2;
constexpr uint32_t TR_BREAK_BEFORE = 0x8;
constexpr uint32_t TR_SAME_IS_SUCCESS = 0x20;
constexpr uint32_t TR_NO_BREAK = 0x40;

// Above this many characters sorting and discarding duplicates show the
// busy window.
constexpr int32_t BUSY_THRESHOLD = 500000;

constexpr const char* k_section = "Editbox";
constexpr const char* k_discard_title = "Discard Paragraphs Containing";

// The tools' argument: the storage (1 for UTF-16).
int storage_arg(bool wide) { return wide ? 1 : 0; }

int tf_sort(String& s, int w) { return w ? transform_sort_lines_w(s) : transform_sort_lines(s); }
int tf_dedupe(String& s, int w)
{
    return w ? transform_remove_duplicate_lines_w(s) : transform_remove_duplicate_lines(s);
}
int tf_indent_tab(String& s, int w) { return w ? transform_indent_tab_w(s) : transform_indent_tab(s); }
int tf_indent_space(String& s, int w) { return w ? transform_indent_space_w(s) : transform_indent_space(s); }
int tf_unindent(String& s, int w) { return w ? transform_unindent_tab_w(s) : transform_unindent_tab(s); }
int tf_normalize(String& s, int w) { return w ? transform_normalize_spaces_w(s) : transform_normalize_spaces(s); }

// The busy window while a long text is worked on; nothing for a short one
// or while no busy window is installed.
class BusyScope {
public:
    BusyScope(Editbox& e, const char* title)
    {
        const DialogSlots& slots = dialog_slots();
        if (e.length() > BUSY_THRESHOLD && slots.busy_open) {
            slots.busy_open(e.window_nearest(), title, "Working...");
            open_ = true;
        }
    }
    ~BusyScope()
    {
        if (open_ && dialog_slots().busy_close)
            dialog_slots().busy_close();
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    bool open_ = false;
};

bool is_break(char16_t c) { return c == u'\r' || c == u'\n'; }

// One paragraph: [start, body_end) its text, [body_end, end) its break.
struct Paragraph {
    size_t start;
    size_t body_end;
    size_t end;
};

// The paragraph that starts at pos (pos below the text's length).
Paragraph paragraph_at(const std::u16string& t, size_t pos)
{
    size_t e = pos;
    while (e < t.size() && !is_break(t[e]))
        ++e;
    size_t next = e;
    if (next < t.size())
        next += t[next] == u'\r' && next + 1 < t.size() && t[next + 1] == u'\n' ? 2 : 1;
    return Paragraph{pos, e, next};
}

// The text without the paragraphs discards names, each kept one with its
// own line break; answers how many were discarded.
template <class Discards> int32_t paragraphs_drop(const std::u16string& text, std::u16string& kept, Discards discards)
{
    kept.clear();
    kept.reserve(text.size());
    int32_t discarded = 0;
    for (size_t pos = 0; pos < text.size();) {
        const Paragraph p = paragraph_at(text, pos);
        if (discards(p))
            ++discarded;
        else
            kept.append(text, p.start, p.end - p.start);
        pos = p.end;
    }
    return discarded;
}

// A letter, digit or underscore, as a whole word's edge sees it; in 8-bit
// text every byte above 127 counts as a letter of the code page.
bool is_word_unit(char16_t c, bool wide)
{
    if (c < 128)
        return is_identifier_char(c);
    if (!wide)
        return true;
    if (c >= 0xD800 && c <= 0xDFFF)
        return true;
    return wchar_is_alpha(c) || wchar_is_combining_mark(c);
}

char16_t fold_unit(char16_t c, bool wide)
{
    if (wide)
        return wchar_lower(c);
    return c < 256 ? char_lower_latin1(static_cast<unsigned char>(c)) : c;
}

// The content test of one paragraph's text. hay is the text searched
// (folded when case is ignored), [a, b) the paragraph's body in it.
class ContentTest {
public:
    ContentTest(const std::u16string& hay, std::u16string needle, int32_t how, bool whole, bool wide)
        : hay_(hay), needle_(std::move(needle)), how_(how), whole_(whole), wide_(wide)
    {
        if (how_ == Editbox::DISCARD_MEMBER)
            for (char16_t c : needle_)
                if (c < 256)
                    member_[c] = true;
    }

    bool discards(size_t a, size_t b) const
    {
        const size_t m = needle_.size();
        switch (how_) {
        case Editbox::DISCARD_CONTAINS:
            return find_in(a, b);
        case Editbox::DISCARD_LACKS:
            return !find_in(a, b);
        case Editbox::DISCARD_PREFIX:
            return b - a >= m && matches_at(a, a, b);
        case Editbox::DISCARD_SUFFIX:
            // The match must end where the line break begins.
            return b - a >= m && matches_at(b - m, a, b);
        case Editbox::DISCARD_MEMBER:
            for (size_t i = a; i < b; ++i) {
                const char16_t c = hay_[i];
                if (c < 256 ? member_[c] : needle_.find(c) != std::u16string::npos)
                    return true;
            }
            return false;
        default:
            return false;
        }
    }

private:
    // The needle at i, within the paragraph [a, b), standing as a whole
    // word when whole words are asked for.
    bool matches_at(size_t i, size_t a, size_t b) const
    {
        const size_t m = needle_.size();
        if (m == 0 || i + m > b || hay_.compare(i, m, needle_) != 0)
            return false;
        if (!whole_)
            return true;
        if (i > a && is_word_unit(hay_[i - 1], wide_))
            return false;
        return !(i + m < b && is_word_unit(hay_[i + m], wide_));
    }

    bool find_in(size_t a, size_t b) const
    {
        const size_t m = needle_.size();
        if (m == 0 || b - a < m)
            return false;
        const std::u16string_view body(hay_.data() + a, b - a);
        for (size_t at = body.find(needle_); at != std::u16string_view::npos; at = body.find(needle_, at + 1)) {
            if (matches_at(a + at, a, b))
                return true;
        }
        return false;
    }

    const std::u16string& hay_;
    std::u16string needle_;
    int32_t how_;
    bool whole_;
    bool wide_;
    std::array<bool, 256> member_{};
};

// The count with thousands commas.
std::string with_commas(int32_t n)
{
    std::string digits = std::to_string(n < 0 ? -static_cast<int64_t>(n) : n);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out.push_back(',');
        out.push_back(digits[i]);
    }
    return n < 0 ? "-" + out : out;
}

// A stored setting within [lo, hi]; anything else (absent, not a whole
// number, out of range) is the default.
int32_t setting_read(const char* key, int32_t def, int32_t lo, int32_t hi)
{
    String text;
    if (!globals_ini_read_string(k_section, key, text) || text.length < 1)
        return def;
    const std::string t(text.data, static_cast<size_t>(text.length));
    char* end = nullptr;
    const long v = std::strtol(t.c_str(), &end, 10);
    if (end == t.c_str() || *end != 0 || v < lo || v > hi)
        return def;
    return static_cast<int32_t>(v);
}

// The tool's search text, kept for the rest of the run only.
String& discard_search_kept()
{
    static String kept;
    return kept;
}

} // namespace

// ===== The transform-frame tools =====

// The range is taken without an added break: the sort lends a last line
// without one the text's own kind of break and takes it back from the line
// that ends up last, so no break changes its kind. A selection that ends
// inside a line keeps a break after the sorted lines, so the last of them
// does not run into the rest of that line; one that starts inside a line
// gets a break before them.
bool Editbox::paragraphs_alphabetize()
{
    if (options & EDIT_READ_ONLY || length() == 0)
        return false;
    BusyScope busy(*this, "Alphabetize Paragraphs");
    TransformRange r;
    if (!transform_range_get(r, TR_NO_BREAK))
        return false;
    const bool w = wide();
    String copy = r.text;
    tf_sort(copy, storage_arg(w));
    if (copy.length == r.text.length && (copy.length == 0 || std::equal(copy.data, copy.data + copy.length, r.text.data)))
        return false;
    std::u16string u = edit_units::of(copy, w);
    if (r.kind == 1 && !u.empty() && !is_break(u.back())) {
        const int32_t next = r.end + 1;
        if (next < length() && !is_break(unit_at(next))) {
            const std::u16string t = edit_units::of(r.text, w);
            const Paragraph first = paragraph_at(t, 0);
            u.append(first.end > first.body_end ? t.substr(first.body_end, first.end - first.body_end) : u"\r\n");
        }
    }
    r.text = edit_units::to_string(u, w);
    transform_range_put(r, TR_BREAK_BEFORE | TR_NO_BREAK);
    return true;
}

int32_t Editbox::paragraphs_discard_duplicates()
{
    if (length() == 0 || !multiline() || (options & EDIT_READ_ONLY))
        return -1;
    int removed = 0;
    {
        BusyScope busy(*this, "Discard Duplicate Paragraphs");
        if (!transform_run(tf_dedupe, TR_NEED_MULTILINE, &removed, storage_arg(wide())) || removed < 0)
            removed = 0;
    }
    std::string text = "No duplicate paragraphs were found.";
    if (removed > 0)
        text = with_commas(removed) + " duplicate paragraph" + (removed == 1 ? " was" : "s were") + " discarded.";
    message_box("Discard Duplicate Paragraphs", text.c_str(), MESSAGE_BOX_INFORMATION, window_nearest(), nullptr);
    return removed;
}

bool Editbox::lines_indent_tab()
{
    if (options & EDIT_READ_ONLY)
        return false;
    return transform_run(tf_indent_tab, TR_NEED_TABS | TR_NEED_MULTILINE, nullptr, storage_arg(wide()));
}

bool Editbox::lines_indent_space()
{
    if (options & EDIT_READ_ONLY)
        return false;
    return transform_run(tf_indent_space, TR_NEED_MULTILINE, nullptr, storage_arg(wide()));
}

bool Editbox::lines_unindent()
{
    if (options & EDIT_READ_ONLY)
        return false;
    return transform_run(tf_unindent, TR_NEED_MULTILINE, nullptr, storage_arg(wide()));
}

int32_t Editbox::spaces_normalize()
{
    if (length() == 0 || (options & EDIT_READ_ONLY))
        return -1;
    int changes = 0;
    if (!transform_run(tf_normalize, TR_SAME_IS_SUCCESS, &changes, storage_arg(wide())) || changes < 0)
        changes = 0;
    char text[64];
    if (changes > 0)
        std::snprintf(text, sizeof text, "%d changes were made.", changes);
    else
        std::snprintf(text, sizeof text, "%s", "No changes were made.");
    message_box("Normalize Spaces", text, MESSAGE_BOX_INFORMATION, window_nearest(), nullptr);
    return changes;
}

// ===== Discarding by content and by length =====

int32_t Editbox::paragraphs_discard_by_content(const char* search, int32_t find_flags, int32_t how)
{
    const int n = search ? static_cast<int>(std::char_traits<char>::length(search)) : 0;
    if (wide()) {
        String w;
        if (n > 0 && !multibyte_to_wide(search, n, w, code_page()))
            return -1;
        const std::u16string u = edit_units::of(w, true);
        return paragraphs_discard_by_content_wide(u.c_str(), find_flags, how);
    }
    if (options & EDIT_READ_ONLY || select_mode == EDIT_SELECT_BLOCK || how < 0 || how > 4)
        return -1;
    const WaitCursor busy;
    TransformRange r;
    if (!transform_range_get(r, TR_NO_BREAK))
        return 0;
    const bool fold = (find_flags & FIND_IGNORE_CASE) != 0;
    const std::u16string text = edit_units::of(r.text, false);
    std::u16string needle;
    for (int i = 0; i < n; ++i) {
        const char16_t c = static_cast<unsigned char>(search[i]);
        needle.push_back(fold && how != DISCARD_MEMBER ? fold_unit(c, false) : c);
    }
    std::u16string hay;
    if (fold && how != DISCARD_MEMBER)
        for (char16_t c : text)
            hay.push_back(fold_unit(c, false));
    const ContentTest test(fold && how != DISCARD_MEMBER ? hay : text, needle, how,
                           (find_flags & FIND_WHOLE_WORDS) && how != DISCARD_MEMBER, false);
    std::u16string kept;
    const int32_t discarded =
        paragraphs_drop(text, kept, [&test](const Paragraph& p) { return test.discards(p.start, p.body_end); });
    if (discarded > 0) {
        r.text = edit_units::to_string(kept, false);
        transform_range_put(r, TR_NO_BREAK);
    }
    return discarded;
}

int32_t Editbox::paragraphs_discard_by_content_wide(const char16_t* search, int32_t find_flags, int32_t how)
{
    const int n = search ? static_cast<int>(std::char_traits<char16_t>::length(search)) : 0;
    if (!wide()) {
        String w;
        w.set_w(search ? search : u"", n);
        String b;
        if (n > 0 && !wide_string_to_multibyte(w, b, code_page(), "?", 0))
            return -1;
        const std::string narrow(b.data ? b.data : "", static_cast<size_t>(b.length));
        return paragraphs_discard_by_content(narrow.c_str(), find_flags, how);
    }
    if (options & EDIT_READ_ONLY || select_mode == EDIT_SELECT_BLOCK || how < 0 || how > 4)
        return -1;
    const WaitCursor busy;
    TransformRange r;
    if (!transform_range_get(r, TR_NO_BREAK))
        return 0;
    const bool fold = (find_flags & FIND_IGNORE_CASE) != 0 && how != DISCARD_MEMBER;
    const std::u16string text = edit_units::of(r.text, true);
    std::u16string needle(search ? search : u"", static_cast<size_t>(n));
    std::u16string hay;
    if (fold) {
        for (char16_t& c : needle)
            c = fold_unit(c, true);
        hay.reserve(text.size());
        for (char16_t c : text)
            hay.push_back(fold_unit(c, true));
    }
    const ContentTest test(fold ? hay : text, needle, how, (find_flags & FIND_WHOLE_WORDS) && how != DISCARD_MEMBER,
                           true);
    std::u16string kept;
    const int32_t discarded =
        paragraphs_drop(text, kept, [&test](const Paragraph& p) { return test.discards(p.start, p.body_end); });
    if (discarded > 0) {
        r.text = edit_units::to_string(kept, true);
        transform_range_put(r, TR_NO_BREAK);
    }
    return discarded;
}

int32_t Editbox::paragraphs_discard_by_length(int32_t comparison, int32_t limit)
{
    if ((comparison != 5 && comparison != 6) || (options & EDIT_READ_ONLY) || select_mode == EDIT_SELECT_BLOCK)
        return -1;
    const WaitCursor busy;
    TransformRange r;
    if (!transform_range_get(r, TR_NO_BREAK))
        return 0;
    const bool w = wide();
    const std::u16string text = edit_units::of(r.text, w);
    std::u16string kept;
    const int32_t discarded = paragraphs_drop(text, kept, [comparison, limit](const Paragraph& p) {
        const int64_t len = static_cast<int64_t>(p.body_end - p.start);
        return comparison == 5 ? len < limit : len > limit;
    });
    if (discarded > 0) {
        r.text = edit_units::to_string(kept, w);
        transform_range_put(r, TR_NO_BREAK);
    }
    return discarded;
}

// ===== The discard dialog =====

const char* paragraphs_discard_refusal(const ParagraphsDiscardRequest& rq)
{
    if (rq.mode == 0 && rq.search.length < 1)
        return "A search string must be entered.";
    if (rq.mode == 1 && rq.length_max <= 0)
        return "The length limit must be entered.";
    if (rq.mode == 2 && rq.length_min <= 0)
        return "The minimum length must be entered.";
    if (rq.mode < 0 || rq.mode > 2)
        return "You have not specified any requirements.";
    if (rq.how < 0 || rq.how > 4)
        return "You must specify the test method.";
    return nullptr;
}

void paragraphs_discard_settings_read(ParagraphsDiscardRequest& rq)
{
    rq.mode = setting_read("DPC_Mode", 0, 0, 2);
    rq.how = setting_read("DPC_How", 0, 0, 4);
    rq.case_sensitive = setting_read("DPC_CS", 0, 0, 1) != 0;
    rq.whole_word = setting_read("DPC_WW", 0, 0, 1) != 0;
    rq.length_max = setting_read("DPC_LenMax", 100, 0, 999999);
    rq.length_min = setting_read("DPC_LenMin", 100, 0, 999999);
}

bool Editbox::paragraphs_discard_containing()
{
    if (select_mode == EDIT_SELECT_BLOCK || length() == 0 || (options & EDIT_READ_ONLY))
        return false;
    ParagraphsDiscardRequest rq;
    paragraphs_discard_settings_read(rq);
    rq.search = discard_search_kept();
    rq.parent = window_nearest();
    rq.selection = has_ordinary_selection();
    const ControlRef self(this);
    for (;;) {
        const DialogSlots& slots = dialog_slots();
        if (!slots.paragraphs_discard_dialog || !slots.paragraphs_discard_dialog(rq))
            return true;
        if (!self.alive())
            return false;
        discard_search_kept() = rq.search;
        const char* refusal = paragraphs_discard_refusal(rq);
        if (!refusal)
            break;
        message_box(k_discard_title, refusal, MESSAGE_BOX_ERROR, rq.parent, nullptr);
        if (!self.alive())
            return false;
    }
    globals_ini_write_int(k_section, "DPC_Mode", rq.mode);
    globals_ini_write_int(k_section, "DPC_How", rq.how);
    globals_ini_write_bool(k_section, "DPC_CS", rq.case_sensitive);
    globals_ini_write_bool(k_section, "DPC_WW", rq.whole_word);
    globals_ini_write_int(k_section, "DPC_LenMax", rq.length_max);
    globals_ini_write_int(k_section, "DPC_LenMin", rq.length_min);

    int32_t discarded = 0;
    if (rq.mode == 0) {
        const int32_t flags = (rq.case_sensitive ? 0 : FIND_IGNORE_CASE) | (rq.whole_word ? FIND_WHOLE_WORDS : 0);
        const std::u16string search(rq.search.data_w() ? rq.search.data_w() : u"",
                                    static_cast<size_t>(rq.search.length / 2));
        discarded = paragraphs_discard_by_content_wide(search.c_str(), flags, rq.how);
    } else {
        discarded = paragraphs_discard_by_length(rq.mode == 1 ? 6 : 5, rq.mode == 1 ? rq.length_max : rq.length_min);
    }
    if (!self.alive())
        return false;
    std::string text;
    if (discarded > 0)
        text = std::to_string(discarded) + " paragraph" + (discarded == 1 ? " was" : "s were") + " discarded.";
    else
        text = rq.mode == 0 ? "The search string was not found." : "No paragraphs were discarded.";
    MessageWindow box;
    box.ok_button_add();
    if (discarded > 0)
        box.button_add("Undo", "Recover the discarded paragraphs.", nullptr, nullptr);
    const int answer = box.run(rq.parent, k_discard_title, text.c_str(),
                               MESSAGE_ICON_INFORMATION | MESSAGE_CANCELLABLE | MESSAGE_FIRST_DEFAULT);
    if (answer == 1 && discarded > 0 && self.alive())
        undo();
    return true;
}

} // namespace kx
