// The listbox: construction, copying, the texts' conversions, the value
// exchange and the commands and diagnostics of the control.

#include "controls/list/kx_listbox.h"
#include "controls/edit/kx_editbox.h"

#include "core/text/kx_codepage.h"
#include "core/text/kx_text_codec.h"
#include "draw/kx_skin.h"
#include "window/kx_window_base.h"

#include <algorithm>

namespace kx {

// --- Texts ---

std::u16string list_text_wide(const std::string& text)
{
    String out;
    // Code page 1252 is fixed, so the result does not depend on the system's settings. An empty
    // text and a failed conversion both give an empty string, which callers cannot tell apart.
    if (text.empty() || !multibyte_to_wide(text.data(), int(text.size()), out, CP_WINDOWS_1252))
        return std::u16string();
    return std::u16string(out.data_w(), size_t(out.length / 2));
}

std::string list_text_narrow(const std::u16string& text)
{
    String out;
    // A character that code page 1252 lacks is given "?" as its replacement, so a text narrowed
    // here may not widen back to what it was.
    if (text.empty() || !wide_to_multibyte(text.data(), int(text.size()), out, CP_WINDOWS_1252, "?", 0))
        return std::string();
    return std::string(control_cstr(out), size_t(out.length));
}

std::string list_text_utf8(const std::u16string& text)
{
    String out;
    // 65001 is the UTF-8 code page. It can express every code point, so no replacement character
    // is passed.
    if (text.empty() || !wide_to_multibyte(text.data(), int(text.size()), out, 65001, nullptr, 0))
        return std::string();
    return std::string(control_cstr(out), size_t(out.length));
}

std::u16string list_text_from_utf8(const std::string& text)
{
    String out;
    if (text.empty() || !multibyte_to_wide(text.data(), int(text.size()), out, 65001))
        return std::u16string();
    return std::u16string(out.data_w(), size_t(out.length / 2));
}

// --- The value exchange's text forms ---

namespace {

// Writes the texts a"b and c as {"a""b","c"}. Every item is quoted, so commas and braces inside a
// text need no treatment of their own. An empty list gives {}, which differs from {""}, a list
// with one empty text.
template <class S>
S quoted_join(const std::vector<S>& texts)
{
    using C = typename S::value_type;
    S out;
    out += C('{');
    bool first = true;
    for (const S& t : texts) {
        if (!first)
            out += C(',');
        first = false;
        out += C('"');
        // Per character: a quote inside the text is doubled, nothing else
        // changes (a UTF-16 text is never looked at byte by byte).
        for (C c : t) {
            out += c;
            if (c == C('"'))
                out += C('"');
        }
        out += C('"');
    }
    out += C('}');
    return out;
}

// The reverse of quoted_join, but more lenient: the outer braces and the quotes are optional, so
// {"a,b",c} gives a,b and c. An empty value or {} gives no items at all, while "" gives one empty
// item. The value is taken by copy because the braces are cut off it.
template <class S>
std::vector<S> quoted_split(S v)
{
    using C = typename S::value_type;
    std::vector<S> items;
    if (v.size() >= 2 && v.front() == C('{') && v.back() == C('}'))
        v = v.substr(1, v.size() - 2);
    if (v.empty())
        return items;
    S item;
    bool quoted = false;
    for (size_t i = 0; i < v.size(); ++i) {
        const C c = v[i];
        if (quoted) {
            if (c == C('"')) {
                // Two quotes in a row inside a quoted item stand for one quote of the text, and
                // the second is skipped. The bound is tested first, as the value may end on this
                // quote.
                if (i + 1 < v.size() && v[i + 1] == C('"')) {
                    item += c;
                    ++i;
                } else {
                    // The quoted part ends but the item does not; that happens only at the next
                    // comma or the end of the value.
                    quoted = false;
                }
            } else {
                item += c;
            }
        } else if (c == C('"')) {
            quoted = true;
        } else if (c == C(',')) {
            items.push_back(item);
            item.clear();
        } else {
            item += c;
        }
    }
    // No comma follows the last item, so it is added here. A value ending in a comma therefore
    // yields a last empty item, and an unclosed quote still keeps what was read.
    items.push_back(item);
    return items;
}

} // namespace

std::string list_value_quoted_join(const std::vector<std::string>& texts) { return quoted_join(texts); }

std::u16string list_value_quoted_join_w(const std::vector<std::u16string>& texts) { return quoted_join(texts); }

std::vector<std::string> list_value_quoted_split(const std::string& value) { return quoted_split(value); }

std::vector<std::u16string> list_value_quoted_split_w(const std::u16string& value) { return quoted_split(value); }

std::string list_value_item_encode(const std::string& text)
{
    // The URL encoding escapes ';', '%', '*', '!' and '+' wherever they
    // stand, so no item can be taken for a separator, the "all" mark or the
    // inversion mark, and '+' survives the decoding's blank.
    String out;
    url_encode_bytes(out, text.data(), int(text.size()), 0);
    return std::string(control_cstr(out), size_t(out.length));
}

std::string list_value_item_decode(const std::string& item)
{
    String s;
    s.set(item.data(), int(item.size()));
    url_decode(s, 0);
    return std::string(control_cstr(s), size_t(s.length));
}

// Reads the forms check_value_get writes: an empty value checks nothing, "*" checks all, "a;b"
// checks those two, and "!a;b" checks all but those two.
ListCheckValue list_check_value_parse(const std::string& value)
{
    ListCheckValue out;
    if (value.empty())
        return out;
    if (value == "*") {
        out.all = true;
        return out;
    }
    size_t start = 0;
    if (value[0] == '!') {
        out.inverted = true;
        start = 1;
        // "!" alone means all entries with no exceptions. Going on would add one empty item from
        // the empty rest.
        if (value.size() == 1)
            return out;
    }
    for (;;) {
        const size_t end = value.find(';', start);
        // The value is split before each item is decoded, so an escaped ";" cannot split one:
        // "a%3Bb;c" gives "a;b" and "c". Without a further ";" the count passed is npos, which
        // takes the rest.
        out.items.push_back(list_value_item_decode(value.substr(start, end == std::string::npos ? end : end - start)));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return out;
}

// --- Construction ---

bool ListboxCaption::text_color_get(Color& out)
{
    out = skin_color_get(SKIN_LISTBOX_CAPTION_TEXT);
    return true;
}

int ListboxCaption::background_element_get() { return SKIN_LISTBOX_CAPTION_BACKGROUND; }

Listbox::Listbox()
{
    type = CONTROL_TYPE_LISTBOX;
    flags_set(CONTROL_LAYOUT_FILL | CONTROL_DOUBLE_CLICKS);
    skin_pair_set(0, SKIN_LISTBOX_BACKGROUND, SKIN_LISTBOX_TEXT);
    skin_pair_set(1, SKIN_HIGHLIGHT2_BACKGROUND, SKIN_HIGHLIGHT2_TEXT);
    // Windows NT 5 and later track the entry under the pointer; so does
    // every system this runs on.
    hot_tracking = 1;
    scrollbar.flags_set(CONTROL_MANUAL_SHOW);
    scrollbar.vertical_set(true);
    scrollbar.wheel_mode_set(1);
    scrollbar.hidden_set(true);
    links_make();
}

// Copies the settings, entries and selection but not passing states: no rename is in progress in
// the copy, no entry is hot, and the two rename flags are masked out. Members are listed by hand,
// so a new one must be added here or copies get its default.
Listbox::Listbox(const Listbox& other)
    : Control(other), caption(other.caption), outer_margins(other.outer_margins),
      entry_margins(other.entry_margins), rename_index(-1), text_rule(other.text_rule), entries(other.entries),
      list_flags(other.list_flags & ~uint32_t(LIST_RENAME_FRESH)), list_flags2(other.list_flags2 & ~LIST2_RENAME_ENDING),
      rows_full(other.rows_full), rows_partial(other.rows_partial), min_rows(other.min_rows),
      scrollbar_width(other.scrollbar_width), selected(other.selected), value_mode(other.value_mode),
      width_hint(other.width_hint), first_visible(other.first_visible), hot_index(-1), validator(other.validator),
      double_click_command(other.double_click_command), hot_tracking(other.hot_tracking),
      selection_arrow(other.selection_arrow), value_encoding(other.value_encoding), icon_inset(other.icon_inset),
      paste_separators(other.paste_separators), drag_format(other.drag_format), drag_effects(other.drag_effects),
      drag_wide(other.drag_wide), scrollbar(other.scrollbar)
{
    // The buttons are held by unique_ptr and cannot be shared, so each gets an object of its own
    // with the same kind and button settings.
    for (const auto& b : other.feature_buttons) {
        auto copy = std::make_unique<ListboxFeatureButton>();
        copy->kind = b->kind;
        copy->button = b->button;
        feature_buttons.push_back(std::move(copy));
    }
    links_make();
}

Listbox::~Listbox()
{
    busy = 1;
    entries.clear();
}

// Both constructors end with this. The scrollbar and buttons are members of this very list, so a
// copy has to register its own rather than rely on those of its source.
void Listbox::links_make()
{
    subcontrol_add(&scrollbar);
    for (auto& b : feature_buttons)
        subcontrol_add(&b->button);
}

void Listbox::check_mode_set()
{
    flags_clear(CONTROL_DOUBLE_CLICKS);
    list_flags |= LIST_MULTIPLE | LIST_CLEAR_MENU | LIST_CHECK_MODE | LIST_CLICK_TOGGLES;
    // Replaces whatever entry margins were set before, so a caller wanting others must set them
    // after this call.
    entry_margins = Margins{0.1, 0.1, 0.1, 0.1};
}

CheckListControl::CheckListControl()
{
    check_mode_set();
    // Mode 6 exchanges the checked entries as one text, through check_value_get and
    // check_value_set.
    value_mode = 6;
    check_all_button_add();
    uncheck_all_button_add();
}

// --- Feature buttons ---

ListboxFeatureButton* Listbox::feature_button_add(const char* text, int command, const char* tip, uint32_t kind,
                                                  Icon* icon)
{
    // Makes a button the list owns and returns a plain pointer to it, valid as long as the list
    // keeps the button. It can be called before or after the list has a parent window.
    auto b = std::make_unique<ListboxFeatureButton>();
    b->kind = kind;
    b->button.setup(text, icon, command, nullptr);
    if (tip && *tip) {
        std::string title = text ? text : "";
        // The tip's title is the button text with every backquote removed: "Check `All" becomes
        // "Check All". A null text gives an empty title.
        title.erase(std::remove(title.begin(), title.end(), '`'), title.end());
        b->button.tips_set(title.c_str(), tip, nullptr, 0);
    }
    // Taken before the move, after which b is null. The object itself does not move when the
    // vector grows.
    ListboxFeatureButton* out = b.get();
    feature_buttons.push_back(std::move(b));
    subcontrol_add(&out->button);
    // A list already in a window passes its parent on to the late button at once.
    if (parent_get())
        out->button.parent_set(parent_get());
    out->button.hidden_set(!is_visible() || (kind & LIST_BUTTON_NEVER_SHOWN));
    layout_invalidate();
    return out;
}

ListboxFeatureButton* Listbox::check_all_button_add()
{
    return feature_button_add("Check All", LIST_COMMAND_CHECK_ALL, "Select all entries in the list.", LIST_BUTTON_ALWAYS,
                              nullptr);
}

ListboxFeatureButton* Listbox::uncheck_all_button_add()
{
    return feature_button_add("Uncheck All", LIST_COMMAND_UNCHECK_ALL, "Deselect all entries in the list.",
                              LIST_BUTTON_ALWAYS, nullptr);
}

// A disabled list leaves its buttons as they are. Otherwise the kinds are tried in order, so a
// button with several of these bits follows the selection first, then the entries, then the focus.
// A button with none of them is not touched.
void Listbox::feature_buttons_update()
{
    if (flag_test(CONTROL_DISABLED))
        return;
    const bool focused = focus_in_chain();
    for (auto& b : feature_buttons) {
        if (b->kind & LIST_BUTTON_SELECTION)
            b->button.enabled_set(has_selection() != 0);
        else if (b->kind & LIST_BUTTON_ENTRIES)
            b->button.enabled_set(!entries.empty());
        else if (b->kind & LIST_BUTTON_FOCUS)
            b->button.enabled_set(focused);
    }
}

// --- Value exchange ---

void Listbox::value_text_get(String& out, bool quoted)
{
    // Encoding 2 builds UTF-16, 1 builds UTF-8 and others take the entry's 8-bit text. The quoted
    // form leaves out empty texts, the plain one keeps them as empty lines: for a, an empty text
    // and b, the results are {"a","b"} and "a\n\nb".
    out.clear();
    if (value_encoding == 2) {
        std::vector<std::u16string> texts;
        for (const ListboxEntry& e : entries) {
            if (e.entry_flags & LIST_ENTRY_NOT_IN_VALUE)
                continue;
            std::u16string t = e.is_wide() ? e.text_wide : list_text_wide(e.text);
            if (quoted && t.empty())
                continue;
            texts.push_back(std::move(t));
        }
        std::u16string joined;
        if (quoted) {
            joined = list_value_quoted_join_w(texts);
        } else {
            for (size_t i = 0; i < texts.size(); ++i) {
                // The separator goes before each text but the first, so there is no line feed at
                // the end.
                if (i)
                    joined += u'\n';
                joined += texts[i];
            }
        }
        out.set_w(joined.data(), int(joined.size()));
        return;
    }
    std::vector<std::string> texts;
    for (const ListboxEntry& e : entries) {
        if (e.entry_flags & LIST_ENTRY_NOT_IN_VALUE)
            continue;
        std::string t;
        if (value_encoding == 1)
            t = list_text_utf8(e.is_wide() ? e.text_wide : list_text_wide(e.text));
        else
            t = e.text;
        if (quoted && t.empty())
            continue;
        texts.push_back(std::move(t));
    }
    std::string joined;
    if (quoted) {
        joined = list_value_quoted_join(texts);
    } else {
        for (size_t i = 0; i < texts.size(); ++i) {
            if (i)
                joined += '\n';
            joined += texts[i];
        }
    }
    out.set(joined.data(), int(joined.size()));
}

void Listbox::value_text_set(const Var& v, bool quoted)
{
    // The quoted form replaces the entries whatever the flag says; only the plain form can add to
    // those already there.
    const uint32_t keep = quoted ? 0 : (list_flags & LIST_VALUE_KEEPS);
    if (!keep)
        clear();
    if (value_encoding == 2) {
        // A text value holds the UTF-16 units themselves; any other value
        // gives its text form.
        std::u16string text;
        if (v.tag == VAR_STRING || v.tag == VAR_WIDE_STRING) {
            // The length is in bytes, hence the halving. Null data is swapped for an empty literal
            // before it reaches assign.
            text.assign(v.text.data_w() ? v.text.data_w() : u"", size_t(v.text.length / 2));
        } else {
            String t;
            v.to_text(t);
            text = list_text_wide(std::string(control_cstr(t), size_t(t.length)));
        }
        if (quoted)
            entries_add_list_wide(list_value_quoted_split_w(text), 0);
        else
            entries_set_from_text_wide(text, 0);
        return;
    }
    String t;
    v.to_text(t);
    std::string text(control_cstr(t), size_t(t.length));
    const uint32_t utf8 = value_encoding == 1 ? LIST_ADD_UTF8 : 0;
    if (quoted)
        entries_add_list(list_value_quoted_split(text), utf8);
    else
        entries_set_from_text(text, utf8);
}

// Writes whichever side is shorter. With 4 of 5 entries checked, 4 is over 5 / 2 = 2, so the value
// is "!" and the one unchecked text; with 2 of 5 it is the two checked texts joined by ";". With
// none checked it is empty.
void Listbox::check_value_get(Var& out)
{
    // Has to come before the comparison with count(): in an empty list 0 equals 0 and would read
    // as "*".
    if (entries.empty()) {
        out.set_string_empty();
        return;
    }
    const int checked = selected_count();
    if (checked == count()) {
        out.set_cstring("*");
        return;
    }
    const bool inverted = checked > count() / 2;
    std::string v = inverted ? "!" : "";
    bool first = true;
    for (const ListboxEntry& e : entries) {
        // One test serves both forms: normally it skips the unchecked entries, when inverted the
        // checked ones.
        if (e.selected() == inverted)
            continue;
        if (!first)
            v += ';';
        first = false;
        v += list_value_item_encode(e.text);
    }
    out.set_string_n(v.data(), int(v.size()));
}

// Brings all entries to one state first, then turns the named ones the other way: "!e" checks
// everything and then unchecks e. The result does not depend on what was checked before.
void Listbox::check_value_set(const std::string& value)
{
    const ListCheckValue parsed = list_check_value_parse(value);
    if (parsed.all || parsed.inverted)
        all_select(0);
    else
        selection_clear(0);
    for (const std::string& item : parsed.items)
        entry_check_by_text(item.c_str(), !parsed.inverted);
}

// value_mode selects what the value stands for: the selected index, its value, its text or its
// alias (0 to 3), the entries' texts as lines or quoted (4 and 5), or the checked entries (6).
// value_set must read each mode the way it is written here.
void Listbox::value_get(Var& out)
{
    switch (value_mode) {
    case 0:
        out.set_int(selected);
        return;
    case 1:
        out.set_int(selected_value_get());
        return;
    case 2: {
        const std::string t = selected_text_get();
        out.set_string_n(t.data(), int(t.size()));
        return;
    }
    case 3: {
        const std::string t = selected_alias_get();
        out.set_string_n(t.data(), int(t.size()));
        return;
    }
    case 4:
    case 5: {
        String t;
        value_text_get(t, value_mode == 5);
        if (value_encoding == 2)
            out.set_wide_string_n(t.data_w() ? t.data_w() : u"", t.length / 2);
        else
            out.set_string(t);
        return;
    }
    case 6:
        check_value_get(out);
        return;
    default:
        Control::value_get(out);
    }
}

// Modes 0 to 3 only look up an index and share the ending below; the other modes finish inside the
// switch.
bool Listbox::value_set(const Var& v)
{
    int index = -1;
    switch (value_mode) {
    case 0:
        index = v.as_int();
        if (!valid_index(index))
            index = -1;
        break;
    case 1:
        index = find_by_value(v.as_int());
        break;
    case 2: {
        String t;
        v.to_text(t);
        index = find_by_text(control_cstr(t));
        break;
    }
    case 3: {
        String t;
        v.to_text(t);
        index = find_by_alias(control_cstr(t));
        break;
    }
    case 4:
    case 5:
        value_text_set(v, value_mode == 5);
        return true;
    case 6: {
        String t;
        v.to_text(t);
        check_value_set(std::string(control_cstr(t), size_t(t.length)));
        return true;
    }
    default:
        return Control::value_set(v);
    }
    // A value that matches no entry, or an index out of range, removes the selection and reports
    // failure, rather than leaving the earlier choice in place.
    if (index < 0) {
        selection_clear(0);
        return false;
    }
    return entry_check_set(index, true);
}

bool Listbox::is_default()
{
    // Mode 6 compares with the default as text whether or not a default was set. Other modes with
    // a default leave the question to the base; without one, the texts modes want an empty list
    // and the rest want no selection.
    if (value_mode == 6 || has_default_value()) {
        if (value_mode != 6)
            return Control::is_default();
        Var now;
        value_get(now);
        return Var::text_equals(now, default_value_get());
    }
    if (value_mode >= 4)
        return entries.empty();
    return has_selection() == 0;
}

// Follows the same cases as is_default, and the two must be changed together, or a restored list
// might not count as default.
void Listbox::default_restore()
{
    if (value_mode == 6 || has_default_value()) {
        if (value_mode != 6) {
            Control::default_restore();
            return;
        }
        // In mode 6 an empty default unchecks every entry, since an empty value parses to no items
        // and neither mark.
        value_set(default_value_get());
        return;
    }
    if (value_mode >= 4)
        delete_all();
    else
        selection_clear(0);
}

String& Listbox::text_get(String& out)
{
    // The index may be -1 when nothing is selected, so it is checked before it is used; the text
    // is then empty.
    if (valid_index(selected)) {
        const std::string& t = entries[size_t(selected)].text;
        out.set(t.data(), int(t.size()));
    } else {
        out.clear();
    }
    return out;
}

// Selects the entry with this text and changes no entry's own text. Null is looked up like an
// empty text, and a text not in the list leaves the selection alone.
bool Listbox::text_set(const char* t)
{
    const int index = find_by_text(t ? t : "");
    if (index < 0)
        return false;
    // The second test runs only if select returned false, and still reports success when the
    // wanted entry is the selected one.
    return select(index, LIST_EVENT_PROGRAM) || selected == index;
}

// --- Commands and diagnostics ---

void Listbox::diagnostic_text_append(String& out)
{
    Control::diagnostic_text_append(out);
    const std::string alias = selected_alias_get();
    std::string s = "List selection index: " + std::to_string(selected) + "\r\n";
    s += "List selection ID: " + std::to_string(selected_value_get()) + "\r\n";
    s += "List selection alias: " + alias + "\r\n";
    out.append_bytes(s.data(), int(s.size()));
}

// --- Registration ---

namespace {

Control* listbox_make() { return new Listbox(); }

Control* listbox_copy(const Control& source)
{
    // Both classes are copied through this one function, so the more derived one is tested first;
    // copied as a plain Listbox it would lose its own type. The cast below relies on being called
    // for listboxes only.
    if (const auto* check = dynamic_cast<const CheckListControl*>(&source))
        return new CheckListControl(*check);
    return new Listbox(static_cast<const Listbox&>(source));
}

} // namespace

void listbox_register() { control_type_register(CONTROL_TYPE_LISTBOX, listbox_make, listbox_copy); }

} // namespace kx
