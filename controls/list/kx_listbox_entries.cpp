// The listbox's entries: adding one or many with the duplicate rules,
// finding, reading and changing entries, sorting and duplicates.

#include "controls/list/kx_listbox.h"

#include "core/text/kx_char.h"
#include "window/kx_message_box.h"
#include "window/kx_window_base.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace kx {

namespace {

// Keeps the entries of a listbox: takes texts in, finds, reads and changes them, and orders them.
// The adding calls meet in entry_store, which shapes the text, applies the text rule, the
// validator and the duplicate flags, and stores the record; entry_insert and entry_count_set put
// records in directly. bulk_add sends many texts through entry_store as a batch, then sorts and
// lays out once. A wide entry holds its UTF-16 text beside a narrow copy, so narrow searches reach
// it too. selected and hot_index are plain row numbers, which inserting and sorting must keep in
// step with the rows.
bool is_list_blank(int c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; }

template <class S>
void trim_left(S& s)
{
    size_t i = 0;
    while (i < s.size() && is_list_blank(int(s[i])))
        ++i;
    s.erase(0, i);
}

template <class S>
void trim_right(S& s)
{
    size_t n = s.size();
    while (n > 0 && is_list_blank(int(s[n - 1])))
        --n;
    s.resize(n);
}

// Pairs are read from the left and a comma left over stays, so a,,b,,,c becomes a,b,,c.
template <class S>
void double_commas_replace(S& s)
{
    using C = typename S::value_type;
    S out;
    for (size_t i = 0; i < s.size(); ++i) {
        out += s[i];
        if (s[i] == C(',') && i + 1 < s.size() && s[i + 1] == C(','))
            ++i;
    }
    s = out;
}

bool equal_nocase_ascii(const std::string& a, const char* b)
{
    const size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (char_lower_ascii(static_cast<unsigned char>(a[i])) != char_lower_ascii(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool equal_nocase_wide(const std::u16string& a, const std::u16string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && wchar_lower(a[i]) != wchar_lower(b[i]))
            return false;
    return true;
}

std::string lower_ascii(std::string s)
{
    for (char& c : s)
        c = char(char_lower_ascii(static_cast<unsigned char>(c)));
    return s;
}

std::u16string lower_wide(std::u16string s)
{
    for (char16_t& c : s)
        c = wchar_lower(c);
    return s;
}

// Split into lines at CR LF, LF or CR, empty lines kept.
template <class S>
std::vector<S> lines_split(const S& text)
{
    using C = typename S::value_type;
    std::vector<S> out;
    // Empty text gives no lines at all, while a line break at the very end adds a last empty line:
    // a, CR LF, b, LF yields a, b and an empty one.
    if (text.empty())
        return out;
    S line;
    for (size_t i = 0; i < text.size(); ++i) {
        const C c = text[i];
        if (c == C('\r') || c == C('\n')) {
            out.push_back(line);
            line.clear();
            if (c == C('\r') && i + 1 < text.size() && text[i + 1] == C('\n'))
                ++i;
        } else {
            line += c;
        }
    }
    out.push_back(line);
    return out;
}

// A trailing "{alias}": split off; the rest trimmed at the right.
template <class S>
bool alias_split(S& text, S& alias)
{
    using C = typename S::value_type;
    if (text.empty() || text.back() != C('}'))
        return false;
    // The last opening brace counts: Tea {green} leaves Tea with the alias green. A closing brace
    // without an opening one leaves the text as it is.
    const size_t open = text.rfind(C('{'));
    if (open == S::npos)
        return false;
    alias = text.substr(open + 1, text.size() - open - 2);
    text.resize(open);
    trim_right(text);
    return true;
}

// A trailing "[n]": its number, removed with the blanks before it.
template <class S>
bool number_split(S& text, int32_t& number)
{
    using C = typename S::value_type;
    // A false return leaves text and number as they were, and bulk_add relies on this to keep its
    // running value for texts without a number.
    if (text.size() < 3 || text.back() != C(']'))
        return false;
    const size_t open = text.rfind(C('['));
    // At least one character must stand between the brackets: in a[] open is 1 and the size 3, so
    // 3 > 2 refuses it.
    if (open == S::npos || open + 2 > text.size() - 1)
        return false;
    size_t i = open + 1;
    bool negative = false;
    if (text[i] == C('-')) {
        negative = true;
        ++i;
    }
    if (i >= text.size() - 1)
        return false;
    int64_t n = 0;
    for (; i < text.size() - 1; ++i) {
        if (text[i] < C('0') || text[i] > C('9'))
            return false;
        // The cap at 2147483648 keeps a long run of digits from overflowing 64 bits and still lets
        // [-2147483648] through exactly. Without the minus sign, the clamp below brings it down to
        // 2147483647.
        n = std::min<int64_t>(n * 10 + (text[i] - C('0')), int64_t(INT32_MAX) + 1);
    }
    if (negative)
        n = -n;
    number = int32_t(std::clamp<int64_t>(n, INT32_MIN, INT32_MAX));
    text.resize(open);
    trim_right(text);
    return true;
}

} // namespace

int list_compare_narrow(const std::string& a, const std::string& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const int x = char_lower_ascii(static_cast<unsigned char>(a[i]));
        const int y = char_lower_ascii(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    // When one text is the beginning of the other, the shorter comes first: ab before abc.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int list_compare_wide(const std::u16string& a, const std::u16string& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const char16_t x = wchar_lower(a[i]);
        const char16_t y = wchar_lower(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// --- Adding ---

bool Listbox::text_acceptable(const std::string& text, bool wide, const std::u16string& text_w) const
{
    // Rule 0 wants at least one character that is not blank, rule 1 wants any character, and other
    // values accept everything. insert_and_rename sets 2 so that its empty entry gets in.
    switch (text_rule) {
    case 0: {
        bool any = false;
        if (wide) {
            for (char16_t c : text_w)
                any = any || !is_list_blank(int(c));
        } else {
            for (char c : text)
                any = any || !is_list_blank(static_cast<unsigned char>(c));
        }
        if (!any)
            return false;
        break;
    }
    case 1:
        if (wide ? text_w.empty() : text.empty())
            return false;
        break;
    default:
        break;
    }
    // The validator is given narrow text only; a wide text has to satisfy just the rule above.
    if (!wide && validator) {
        String s;
        s.set(text.data(), int(text.size()));
        return validator(s);
    }
    return true;
}

void Listbox::entries_move_to_front(int index)
{
    if (!valid_index(index) || index == 0)
        return;
    std::rotate(entries.begin(), entries.begin() + index, entries.begin() + index + 1);
    if (!multiple()) {
        // The rows before index slid down by one: after row 3 has moved to the front, a selection
        // on 1 stands at 2 and a selection on 3 at 0.
        if (selected == index)
            selected = 0;
        else if (selected >= 0 && selected < index)
            ++selected;
    }
    invalidate();
}

// Returns the stored record, or null when the text rule, the validator or a duplicate flag turns
// it away. The pointer leads into the entries vector, so it holds only until entries are next
// added, deleted or moved. Shaping comes before the checks, so they see the text as it would be
// stored.
ListboxEntry* Listbox::entry_store(std::string text, std::u16string text_w, bool wide, int32_t value,
                                   const char* alias_in, uint32_t flags)
{
    std::string alias = alias_in ? alias_in : "";
    if (flags & LIST_ADD_UTF8) {
        text_w = list_text_from_utf8(text);
        wide = true;
    }
    if (wide) {
        if (flags & LIST_ADD_TRIM_LEFT)
            trim_left(text_w);
        if (flags & LIST_ADD_TRIM_RIGHT)
            trim_right(text_w);
        if (flags & LIST_ADD_DOUBLE_COMMAS)
            double_commas_replace(text_w);
    } else {
        if (flags & LIST_ADD_TRIM_LEFT)
            trim_left(text);
        if (flags & LIST_ADD_TRIM_RIGHT)
            trim_right(text);
        if (flags & LIST_ADD_DOUBLE_COMMAS)
            double_commas_replace(text);
    }
    if (flags & LIST_ADD_DOUBLE_COMMAS)
        double_commas_replace(alias);
    if (!text_acceptable(text, wide, text_w))
        return nullptr;
    if (flags & LIST_ADD_NEW_TEXT) {
        const int found = wide ? find_by_text_wide(text_w.c_str()) : find_by_text(text.c_str());
        if (found >= 0) {
            // The found entry may change place here although null is returned, so null does not
            // mean that the list is unchanged.
            if (flags & LIST_ADD_FRONT)
                entries_move_to_front(found);
            return nullptr;
        }
    }
    // find_by_alias answers -1 for an empty alias, so several entries without one can be added
    // under this flag.
    if ((flags & LIST_ADD_NEW_ALIAS) && find_by_alias(alias.c_str()) >= 0)
        return nullptr;
    if ((flags & LIST_ADD_NEW_VALUE) && find_by_value(value) >= 0)
        return nullptr;
    if (flags & LIST_ADD_MAKE_UNIQUE) {
        if (wide) {
            // The search is repeated after each step because the next number may be taken as well.
            // The loop ends only because each step changes the text.
            while (find_by_text_wide(text_w.c_str()) >= 0) {
                String s;
                s.set_w(text_w.data(), int(text_w.size()));
                s.add_to_trailing_number_w(1, true);
                text_w.assign(s.data_w(), size_t(s.length / 2));
            }
        } else {
            while (find_by_text(text.c_str()) >= 0) {
                String s;
                s.set(text.data(), int(text.size()));
                s.add_to_trailing_number(1, 1, true);
                text.assign(control_cstr(s), size_t(s.length));
            }
        }
    }
    ListboxEntry e;
    if (wide) {
        e.text = list_text_narrow(text_w);
        e.text_wide = std::move(text_w);
    } else {
        e.text = std::move(text);
    }
    e.value = value;
    e.alias = std::move(alias);
    if (flags & LIST_ADD_SELECTED)
        e.entry_flags |= LIST_ENTRY_SELECTED;
    if (flags & LIST_ADD_NOT_IN_VALUE)
        e.entry_flags |= LIST_ENTRY_NOT_IN_VALUE;
    size_t at = entries.size();
    if (flags & LIST_ADD_FRONT) {
        at = 0;
        entries.insert(entries.begin(), std::move(e));
        // The indexes after the new first entry moved down by one.
        if (selected >= 0)
            ++selected;
        if (hot_index >= 0)
            hot_index = -1;
    } else {
        entries.push_back(std::move(e));
    }
    list_flags &= ~LIST_IN_ORDER;
    // In a batch, sorting, layout and repainting are left to bulk_add, which does them once at the
    // end. entry_added is still called for each stored entry.
    if (!(flags & LIST_ADD_BATCH)) {
        if (list_flags & LIST_SORTED) {
            // The entry moves with the sort: find it by address of its
            // record no more; remember it by value of its position.
            ListboxEntry* before = &entries[at];
            // Sorting moves the records, after which entries[at] is whatever landed there. The
            // copy serves to look the entry up again by text, wide text, value and alias.
            const ListboxEntry copy = *before;
            sort();
            for (ListboxEntry& x : entries)
                if (x.text == copy.text && x.text_wide == copy.text_wide && x.value == copy.value &&
                    x.alias == copy.alias) {
                    before = &x;
                    break;
                }
            layout_invalidate();
            if (is_visible())
                layout();
            entry_added(*before);
            return before;
        }
        if (is_visible())
            layout();
        invalidate();
    }
    entry_added(entries[at]);
    return &entries[at];
}

ListboxEntry* Listbox::entry_add(const char* text, int32_t value, const char* alias, uint32_t flags)
{
    // The caller must really pass UTF-16 behind the char pointer when LIST_ADD_WIDE is set, as it
    // is read as such up to a zero unit.
    if (flags & LIST_ADD_WIDE)
        return entry_add_wide(reinterpret_cast<const char16_t*>(text), value, alias, flags);
    return entry_store(text ? text : "", std::u16string(), false, value, alias, flags);
}

ListboxEntry* Listbox::entry_add_wide(const char16_t* text, int32_t value, const char* alias, uint32_t flags)
{
    // LIST_ADD_UTF8 is taken out because entry_store would otherwise replace the wide text with a
    // conversion of the empty narrow one.
    return entry_store(std::string(), text ? std::u16string(text) : std::u16string(), true, value, alias,
                       (flags | LIST_ADD_WIDE) & ~LIST_ADD_UTF8);
}

// One of the two vectors must be given: when wide is null, narrow is read without a test. Suffixes
// are split off here and the rest goes through entry_store; a text refused there is left out and
// the loop goes on.
void Listbox::bulk_add(std::vector<std::string>* narrow, std::vector<std::u16string>* wide, uint32_t flags)
{
    std::vector<std::u16string> converted;
    // When repeated texts are to be skipped, UTF-8 is converted up front, so that the new keys and
    // those of the present entries are both UTF-16. Otherwise entry_store converts each text by
    // itself.
    if (narrow && (flags & LIST_ADD_UTF8) && (flags & LIST_ADD_NEW_TEXT)) {
        for (const std::string& t : *narrow)
            converted.push_back(list_text_from_utf8(t));
        wide = &converted;
        narrow = nullptr;
        flags = (flags & ~LIST_ADD_UTF8) | LIST_ADD_WIDE;
    }
    if (wide)
        flags |= LIST_ADD_WIDE;
    flags |= LIST_ADD_BATCH;
    // Clearing comes first, so the old entries neither count as duplicates nor raise the first
    // running value.
    if (flags & LIST_ADD_CLEAR)
        clear();
    const bool text_case = (list_flags & LIST_TEXT_CASE) != 0;
    const bool unique = (flags & LIST_ADD_NEW_TEXT) != 0;
    std::unordered_set<std::string> present;
    std::unordered_set<std::u16string> present_w;
    if (unique) {
        // Room for a quarter more than needed: 100 entries reserve 126 places, ten or fewer
        // reserve 13. The sets grow by themselves beyond that.
        const size_t buckets = size_t((std::max(count(), 10) + 1) * 1.25);
        if (wide) {
            present_w.reserve(buckets);
            for (const ListboxEntry& e : entries) {
                std::u16string t = e.is_wide() ? e.text_wide : list_text_wide(e.text);
                // Keys are lowered unless LIST_TEXT_CASE is set. The lookups in the loop must
                // build theirs the same way, or repeats would go unnoticed.
                present_w.insert(text_case ? t : lower_wide(std::move(t)));
            }
        } else {
            present.reserve(buckets);
            for (const ListboxEntry& e : entries)
                present.insert(text_case ? e.text : lower_ascii(e.text));
        }
        // Left on, the flag would make entry_store scan the whole list again for each text.
        flags &= ~LIST_ADD_NEW_TEXT;
    }
    const size_t n = wide ? wide->size() : narrow->size();
    entries.reserve(entries.size() + n);
    // Each entry's value runs on from the present count; a "[n]" sets it.
    // A text without one keeps the running value.
    int32_t running = count();
    for (size_t i = 0; i < n; ++i) {
        std::string alias;
        bool added = false;
        if (wide) {
            std::u16string t = (*wide)[i];
            std::u16string alias_w;
            // The alias comes off before the number, so it has to stand last. With both flags, Tea
            // [5] {t} gives alias t and value 5, while Tea {t} [5] gives value 5 and keeps the
            // braces in the text.
            if ((flags & LIST_ADD_ALIAS_BRACES) && alias_split(t, alias_w))
                alias = list_text_narrow(alias_w);
            if (flags & LIST_ADD_NUMBER_BRACKETS)
                number_split(t, running);
            // The cut comes after both splits, so a suffix at the end of a later line still
            // counts.
            if (flags & LIST_ADD_FIRST_LINE) {
                const size_t cut = t.find_first_of(u"\r\n");
                if (cut != std::u16string::npos)
                    t.resize(cut);
            }
            if (unique) {
                std::u16string key = text_case ? t : lower_wide(t);
                if (present_w.count(key))
                    continue;
                added = entry_store(std::string(), t, true, running, alias.c_str(), flags) != nullptr;
                if (added)
                    present_w.insert(std::move(key));
            } else {
                added = entry_store(std::string(), std::move(t), true, running, alias.c_str(), flags) != nullptr;
            }
        } else {
            std::string t = (*narrow)[i];
            if (flags & LIST_ADD_ALIAS_BRACES)
                alias_split(t, alias);
            if (flags & LIST_ADD_NUMBER_BRACKETS)
                number_split(t, running);
            if (flags & LIST_ADD_FIRST_LINE) {
                const size_t cut = t.find_first_of("\r\n");
                if (cut != std::string::npos)
                    t.resize(cut);
            }
            if (unique) {
                std::string key = text_case ? t : lower_ascii(t);
                if (present.count(key))
                    continue;
                added = entry_store(t, std::u16string(), false, running, alias.c_str(), flags) != nullptr;
                if (added)
                    present.insert(std::move(key));
            } else {
                added = entry_store(std::move(t), std::u16string(), false, running, alias.c_str(), flags) != nullptr;
            }
        }
        // A skipped or refused text uses up no value, though a bracketed number it carried stays
        // in running for the next one.
        if (added)
            ++running;
    }
    list_flags &= ~LIST_IN_ORDER;
    if (list_flags & LIST_SORTED)
        sort();
    if (is_visible())
        layout();
    invalidate();
}

void Listbox::entries_add_list(const std::vector<std::string>& texts, uint32_t flags)
{
    std::vector<std::string> copy = texts;
    if (flags & LIST_ADD_WIDE) {
        std::vector<std::u16string> w;
        for (const std::string& t : texts)
            w.push_back(list_text_wide(t));
        bulk_add(nullptr, &w, flags);
        return;
    }
    bulk_add(&copy, nullptr, flags);
}

void Listbox::entries_add_list_wide(const std::vector<std::u16string>& texts, uint32_t flags)
{
    std::vector<std::u16string> copy = texts;
    bulk_add(nullptr, &copy, flags & ~LIST_ADD_UTF8);
}

void Listbox::entries_set_from_text(const std::string& text, uint32_t flags)
{
    if (flags & LIST_ADD_COMMAS)
        entries_add_list(list_value_quoted_split(text), flags & ~LIST_ADD_COMMAS);
    else
        entries_add_list(lines_split(text), flags);
}

void Listbox::entries_set_from_text_wide(const std::u16string& text, uint32_t flags)
{
    if (flags & LIST_ADD_COMMAS)
        entries_add_list_wide(list_value_quoted_split_w(text), flags & ~LIST_ADD_COMMAS);
    else
        entries_add_list_wide(lines_split(text), flags);
}

void Listbox::entries_add_block(const char* block, uint32_t flags)
{
    std::vector<std::string> texts;
    // The block is a run of zero-terminated strings closed by an empty one, so it cannot carry an
    // empty text. A null block adds nothing, but the flags still apply, LIST_ADD_CLEAR among them.
    for (const char* p = block; p && *p; p += std::strlen(p) + 1)
        texts.emplace_back(p);
    entries_add_list(texts, flags);
}

bool Listbox::entry_insert(const char* text, int index, int32_t value)
{
    // A sorted list chooses the row itself, so index is ignored, even one out of range.
    if (list_flags & LIST_SORTED)
        return entry_add(text, value, nullptr, 0) != nullptr;
    if (index < 0 || index > count())
        return false;
    const std::string t = text ? text : "";
    if (!text_acceptable(t, false, std::u16string()))
        return false;
    ListboxEntry e;
    e.text = t;
    e.value = value;
    entries.insert(entries.begin() + index, std::move(e));
    list_flags &= ~LIST_IN_ORDER;
    // A selection on the insertion row moves down with its entry: inserting at 2 turns 2 into 3.
    // Since index is at least 0 here, a selection of -1 stays.
    if (selected >= index)
        ++selected;
    hot_index = -1;
    invalidate();
    if (is_visible())
        layout();
    return true;
}

void Listbox::entry_count_set(int n)
{
    const int before = count();
    // A deletion that fails ends the loop, which could otherwise run forever. A negative n empties
    // the list.
    while (count() > std::max(0, n))
        if (!entry_delete(count() - 1, 0))
            break;
    // These blank records go in without passing the text rule or the validator.
    while (count() < n)
        entries.emplace_back();
    if (count() != before) {
        if (is_visible())
            layout();
        invalidate();
    }
}

void Listbox::entries_copy_from(const Listbox& other)
{
    if (&other == this)
        return;
    entries = other.entries;
    // Row numbers that belonged to the old entries would name unrelated rows in the copied ones,
    // so they start anew.
    selected = -1;
    hot_index = -1;
    first_visible = 0;
    if (is_visible())
        layout();
    invalidate();
}

// --- Finding ---

int Listbox::find_by_text(const char* text) const
{
    // Null is taken as empty text and finds the first entry whose text is empty. Wide entries are
    // compared by their narrow copy.
    const char* t = text ? text : "";
    const bool with_case = (list_flags & LIST_TEXT_CASE) != 0;
    for (int i = 0; i < count(); ++i) {
        const std::string& e = entries[size_t(i)].text;
        if (with_case ? e == t : equal_nocase_ascii(e, t))
            return i;
    }
    return -1;
}

int Listbox::find_by_text_wide(const char16_t* text) const
{
    const std::u16string t = text ? text : u"";
    const bool with_case = (list_flags & LIST_TEXT_CASE) != 0;
    for (int i = 0; i < count(); ++i) {
        const ListboxEntry& e = entries[size_t(i)];
        // A narrow entry is converted for the comparison, so a text can be found in whichever form
        // it is stored.
        const std::u16string w = e.is_wide() ? e.text_wide : list_text_wide(e.text);
        if (with_case ? w == t : equal_nocase_wide(w, t))
            return i;
    }
    return -1;
}

int Listbox::find_by_prefix(const char* text) const
{
    const std::string t = text ? text : "";
    // Case counts here whatever LIST_TEXT_CASE says, and an empty prefix matches the first entry.
    // compare() stops at the end of a shorter entry, which then simply does not match.
    for (int i = 0; i < count(); ++i)
        if (entries[size_t(i)].text.compare(0, t.size(), t) == 0)
            return i;
    return -1;
}

int Listbox::find_by_prefix_wide(const char16_t* text) const
{
    const std::u16string t = text ? text : u"";
    const std::string narrow = list_text_narrow(t);
    for (int i = 0; i < count(); ++i) {
        const ListboxEntry& e = entries[size_t(i)];
        if (e.is_wide() ? e.text_wide.compare(0, t.size(), t) == 0 : e.text.compare(0, narrow.size(), narrow) == 0)
            return i;
    }
    return -1;
}

int Listbox::find_by_alias(const char* alias) const
{
    if (!alias || !*alias)
        return -1;
    const bool with_case = (list_flags & LIST_ALIAS_CASE) != 0;
    for (int i = 0; i < count(); ++i) {
        const std::string& a = entries[size_t(i)].alias;
        if (with_case ? a == alias : equal_nocase_ascii(a, alias))
            return i;
    }
    return -1;
}

int Listbox::find_by_value(int32_t value) const
{
    for (int i = 0; i < count(); ++i)
        if (entries[size_t(i)].value == value)
            return i;
    return -1;
}

ListboxEntry* Listbox::entry_by_value(int32_t value)
{
    const int i = find_by_value(value);
    return i < 0 ? nullptr : &entries[size_t(i)];
}

int Listbox::find_by_number(int32_t n) const
{
    for (int i = 0; i < count(); ++i) {
        const std::string& t = entries[size_t(i)].text;
        // The first digit or sign in the text starts the number, so Disk 2 of 5 is found by 2 and
        // not by 5. strtol stops at the first character that does not belong: 12b reads as 12.
        const size_t start = t.find_first_of("0123456789+-");
        if (start == std::string::npos)
            continue;
        if (std::strtol(t.c_str() + start, nullptr, 10) == long(n))
            return i;
    }
    return -1;
}

int32_t Listbox::value_by_text(const char* text) const
{
    const int i = find_by_text(text);
    return i < 0 ? LIST_NO_VALUE : entries[size_t(i)].value;
}

// --- Reading one entry ---

std::string Listbox::entry_text_get(int index) const
{
    return valid_index(index) ? entries[size_t(index)].text : std::string();
}

std::u16string Listbox::entry_text_get_wide(int index) const
{
    if (!valid_index(index))
        return std::u16string();
    const ListboxEntry& e = entries[size_t(index)];
    return e.is_wide() ? e.text_wide : list_text_wide(e.text);
}

std::string Listbox::entry_text_get_as(int index, int code_page) const
{
    // For 1200 the result holds the raw bytes of the UTF-16 units, so ab gives four bytes, two of
    // them zero; take its length from size(), not from a terminator. Code pages other than the two
    // tested here get the stored narrow text unconverted.
    if (code_page == 1200) {
        const std::u16string w = entry_text_get_wide(index);
        return std::string(reinterpret_cast<const char*>(w.data()), w.size() * 2);
    }
    if (code_page == 65001)
        return list_text_utf8(entry_text_get_wide(index));
    return entry_text_get(index);
}

std::vector<std::string> Listbox::entry_texts_get() const
{
    std::vector<std::string> out;
    for (const ListboxEntry& e : entries)
        out.push_back(e.text);
    return out;
}

std::vector<std::u16string> Listbox::entry_texts_get_wide() const
{
    std::vector<std::u16string> out;
    for (int i = 0; i < count(); ++i)
        out.push_back(entry_text_get_wide(i));
    return out;
}

std::string Listbox::entry_alias_get(int index) const
{
    return valid_index(index) ? entries[size_t(index)].alias : std::string();
}

// -1 answers for an invalid index but is also the value insert_and_rename gives a new entry, so it
// does not prove that the row is missing.
int32_t Listbox::entry_value_get(int index) const { return valid_index(index) ? entries[size_t(index)].value : -1; }

bool Listbox::entry_is_selected(int index) const { return valid_index(index) && entries[size_t(index)].selected(); }

bool Listbox::value_is_selected(int32_t value) const { return entry_is_selected(find_by_value(value)); }

// --- Changing one entry ---

bool Listbox::entry_text_set(int index, const char* text)
{
    if (!entry_text_store(index, text))
        return false;
    entry_invalidate(index);
    return true;
}

bool Listbox::entry_text_store(int index, const char* text)
{
    if (!valid_index(index))
        return false;
    ListboxEntry& e = entries[size_t(index)];
    e.text = text ? text : "";
    // The old wide text has to go, because entry_text_get_wide prefers it and would still return
    // the former text.
    e.text_wide.clear();
    return true;
}

bool Listbox::entry_text_set_w(int index, const char16_t* text)
{
    if (!valid_index(index))
        return false;
    ListboxEntry& e = entries[size_t(index)];
    e.text_wide = text ? text : u"";
    // The narrow copy must follow, since find_by_text and duplicates_find read nothing else. No
    // repaint is requested here; rename_end invalidates the list after its call.
    e.text = list_text_narrow(e.text_wide);
    return true;
}

bool Listbox::entry_alias_set(int index, const char* alias)
{
    if (!valid_index(index))
        return false;
    entries[size_t(index)].alias = alias ? alias : "";
    return true;
}

bool Listbox::entry_value_set(int index, int32_t value)
{
    if (!valid_index(index))
        return false;
    entries[size_t(index)].value = value;
    return true;
}

bool Listbox::entry_glyph_set(int index, uint32_t glyph)
{
    if (!valid_index(index))
        return false;
    entries[size_t(index)].glyph = glyph;
    return true;
}

// --- Sorting and duplicates ---

void Listbox::sorted_set(bool on)
{
    if (on)
        list_flags |= LIST_SORTED;
    else
        list_flags &= ~LIST_SORTED;
    // Switching sorting off leaves the entries where they are, as their earlier order is not kept.
    list_flags &= ~LIST_IN_ORDER;
    if (on)
        sort();
}

// std::sort is not stable, so entries with equal texts may change places. Row numbers and entry
// pointers held from before no longer fit afterwards and must be looked up again, as entry_store
// does.
void Listbox::sort()
{
    list_flags |= LIST_IN_ORDER;
    // A wide entry compares as UTF-16 with whichever entry it meets, so the
    // order is the same whichever side it stands on (the sort needs one
    // consistent order).
    std::sort(entries.begin(), entries.end(), [](const ListboxEntry& a, const ListboxEntry& b) {
        if (a.is_wide() || b.is_wide())
            return list_compare_wide(a.is_wide() ? a.text_wide : list_text_wide(a.text),
                                     b.is_wide() ? b.text_wide : list_text_wide(b.text)) < 0;
        return list_compare_narrow(a.text, b.text) < 0;
    });
    // A single selection is found again through the flag each entry carries along: the first
    // flagged entry wins, and without one selected becomes -1. With multiple selection, selected
    // is left alone.
    if (!multiple()) {
        selected = -1;
        for (int i = 0; i < count(); ++i)
            if (entries[size_t(i)].selected()) {
                selected = i;
                break;
            }
    }
    hot_index = -1;
    invalidate();
}

void Listbox::sort_if_enabled()
{
    // sort sets LIST_IN_ORDER, and entry_store, entry_insert and entries_move clear it, so a
    // repeated call does nothing. LIST_SORTED is not consulted here.
    if (!(list_flags & LIST_IN_ORDER))
        sort();
}

int Listbox::duplicates_remove()
{
    std::unordered_set<std::string> seen;
    std::unordered_set<std::u16string> seen_w;
    seen.reserve(size_t((count() + 1) * 1.25));
    int removed = 0;
    for (int i = 0; i < count();) {
        const ListboxEntry& e = entries[size_t(i)];
        // Texts are compared exactly, whatever LIST_TEXT_CASE says. Narrow and wide entries have
        // separate sets, so one is not taken for a repeat of the other. The first of each group
        // stays.
        const bool repeat = e.is_wide() ? !seen_w.insert(e.text_wide).second : !seen.insert(e.text).second;
        // i stays put after a deletion because the next entry slides into its place: A B A A loses
        // row 2 twice and the result is 2. An entry that cannot be deleted is stepped over, so the
        // loop still ends.
        if (repeat && entry_delete(i, 0)) {
            ++removed;
            continue;
        }
        ++i;
    }
    return removed;
}

std::vector<std::string> Listbox::duplicates_find() const
{
    std::unordered_map<std::string, int> seen;
    std::vector<std::string> out;
    // Testing for exactly two lists a text once however often it repeats: A A A gives a single A.
    // Wide entries are counted by their narrow copy here, unlike in duplicates_remove.
    for (const ListboxEntry& e : entries)
        if (++seen[e.text] == 2)
            out.push_back(e.text);
    return out;
}

void Listbox::duplicates_report()
{
    if (!is_visible_enabled())
        return;
    const std::vector<std::string> repeated = duplicates_find();
    std::string text;
    if (repeated.empty()) {
        text = "There are no duplicates.";
    } else {
        text = "The following duplicates were found:\r\n";
        for (const std::string& t : repeated)
            text += t + "\r\n";
    }
    message_box("Duplicates", text.c_str(), MESSAGE_BOX_INFORMATION, parent_get(), nullptr);
}

} // namespace kx
