// The dialog-description language: a short text that describes a dialog
// item by item, each item a type name with an optional block of
// properties ("edit { samerow; incdec='3,50' }") or a quoted text. The
// parser builds the items' controls through the form's add family in the
// text's order and stops at the first error with a message and the source
// text marked at the error's byte offset.

#include "dialogs/kx_dialog_form.h"

#include "controls/combo/kx_combobox.h"
#include "controls/edit/kx_editbox.h"
#include "controls/kx_button.h"
#include "controls/kx_check_box.h"
#include "controls/kx_fancy_text.h"
#include "controls/kx_group_box.h"
#include "controls/kx_radio_button.h"
#include "controls/kx_scrollbar.h"
#include "controls/kx_text_control.h"
#include "controls/list/kx_listbox.h"
#include "controls/pages/kx_drawer.h"
#include "controls/pickers/kx_color_edit.h"
#include "controls/pickers/kx_file_edit.h"
#include "controls/pickers/kx_folder_edit.h"
#include "controls/windows/kx_message_window.h"
#include "core/numbers/kx_number_parse.h"
#include "dialogs/kx_dialog_window.h"
#include "dialogs/kx_font_picker.h"
#include "window/kx_stock_images.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace kx {

namespace {

// Text zoom factors for small, big, large and huge. common_properties_apply takes the first of
// these words it finds, in this order, so an item with both small and huge gets 0.85.
constexpr double k_zoom_small = 0.85;
constexpr double k_zoom_big = 1.175;
constexpr double k_zoom_large = 1.4;
constexpr double k_zoom_huge = 1.8;

// Goes with entries_split, which leaves doubled commas in the parts: LIST_ADD_DOUBLE_COMMAS is
// what asks the list to fold them.
constexpr uint32_t k_entry_flags = LIST_ADD_ALIAS_BRACES | LIST_ADD_NUMBER_BRACKETS | LIST_ADD_DOUBLE_COMMAS; // 0x580

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
// Plain ASCII ranges rather than the locale's isalpha, so a byte above 127 never starts or
// continues a name. The underscore counts as a letter for type and property names alike.
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// One item's properties: a later one of the same name replaces the earlier.
using Properties = std::map<std::string, std::string>;

// The reader over the description's bytes.
struct DescriptionReader {
    // Borrowed, not copied: the source text must stay alive and unchanged while the reader is in
    // use.
    const char* text;
    size_t size;
    // Stays within 0 to size, because it only moves past characters that were already checked to
    // be there.
    size_t pos = 0;

    bool at_end() const { return pos >= size; }
    // The end of the text reads as a zero byte, so callers can compare a character without a
    // bounds check. Where the end itself matters, at_end must be asked as well.
    char peek() const { return pos < size ? text[pos] : '\0'; }
    void blanks_skip()
    {
        while (pos < size && is_blank(text[pos]))
            ++pos;
    }
    // A text in tick marks at the position; two ticks stand for one.
    // False (nothing read) when the closing tick is missing.
    bool quoted_read(std::string& out)
    {
        if (peek() != '\'')
            return false;
        // Works on a local position and a local string, so a missing closing tick leaves pos on
        // the opening one and out untouched. The caller's error mark then lands on the opening
        // tick.
        size_t p = pos + 1;
        std::string t;
        while (p < size) {
            if (text[p] == '\'') {
                // The doubled tick must be tested before the closing one, or the text would end at
                // its first half. 'It''s' gives It's, and 'a''' gives a followed by one tick.
                if (p + 1 < size && text[p + 1] == '\'') {
                    t.push_back('\'');
                    p += 2;
                    continue;
                }
                out = std::move(t);
                pos = p + 1;
                return true;
            }
            t.push_back(text[p++]);
        }
        return false;
    }
    // A type name: a letter or '_', then letters, digits, '_' and '-'.
    bool type_name_read(std::string& out)
    {
        if (!is_letter(peek()))
            return false;
        const size_t start = pos;
        // The hyphen is accepted here for types such as bar-start and group-stop.
        // property_name_read leaves it out, so a hyphen ends a property name.
        while (pos < size && (is_letter(text[pos]) || is_digit(text[pos]) || text[pos] == '-'))
            ++pos;
        out.assign(text + start, pos - start);
        return true;
    }
    bool property_name_read(std::string& out)
    {
        if (!is_letter(peek()))
            return false;
        const size_t start = pos;
        while (pos < size && (is_letter(text[pos]) || is_digit(text[pos])))
            ++pos;
        out.assign(text + start, pos - start);
        return true;
    }
    // A bare integer: an optional '-' and at least one digit.
    bool integer_read(std::string& out)
    {
        size_t p = pos;
        if (p < size && text[p] == '-')
            ++p;
        // Marks where the digits begin, so a lone '-' is refused: p has moved past the sign but no
        // further. pos is written only on success, which lets the caller try quoted_read at the
        // same place.
        const size_t digits = p;
        while (p < size && is_digit(text[p]))
            ++p;
        if (p == digits)
            return false;
        out.assign(text + pos, p - pos);
        pos = p;
        return true;
    }
};

// Tells a property that is present without a value from an absent one; value_of answers an empty
// string for both.
bool has(const Properties& props, const char* name) { return props.find(name) != props.end(); }

const std::string& value_of(const Properties& props, const char* name)
{
    // Static so that the returned reference stays valid when the property is missing. Otherwise
    // the reference points into props and lives as long as that map entry.
    static const std::string empty;
    const auto it = props.find(name);
    return it == props.end() ? empty : it->second;
}

// The whole value as an integer; fallback when it is not one.
int32_t integer_of(const std::string& value, int32_t fallback)
{
    if (value.empty())
        return fallback;
    char* end = nullptr;
    // The end check makes it all or nothing: "12" gives 12, while "12px" stops at the p and gives
    // the fallback. Numbers beyond 32 bits are clamped rather than refused, which matters where
    // long has 64 bits.
    const long v = std::strtol(value.c_str(), &end, 10);
    if (!end || *end != '\0')
        return fallback;
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return int32_t(v);
}

bool flag_of(const std::string& value)
{
    String s;
    s.set(value.data(), int(value.size()));
    return string_to_bool(s);
}

bool equals_nocase(const std::string& a, const char* b)
{
    // Comparing the lengths first keeps the loop inside both strings. Only A to Z are folded;
    // other bytes must match exactly.
    const size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// Every decimal number in the text: an optional '-', digits with an
// optional point, or a point followed by digits.
std::vector<double> numbers_in(const std::string& t)
{
    std::vector<double> out;
    size_t i = 0;
    while (i < t.size()) {
        // The minus belongs to the number only when a digit or a point with digits follows. It is
        // taken as a sign even right after another number, so "1-5" gives 1 and -5, while "3,50"
        // gives 3 and 50.
        const bool minus = t[i] == '-';
        size_t p = minus ? i + 1 : i;
        const size_t start = p;
        while (p < t.size() && is_digit(t[p]))
            ++p;
        const size_t whole = p - start;
        size_t fraction = 0;
        if (p < t.size() && t[p] == '.') {
            size_t q = p + 1;
            while (q < t.size() && is_digit(t[q]))
                ++q;
            fraction = q - p - 1;
            // Takes the point in when there are digits on either side: "5." reads as 5 and ".5" as
            // 0.5. A point on its own leaves both counts at zero and is skipped below.
            if (whole > 0 || fraction > 0)
                p = q;
        }
        if (whole == 0 && fraction == 0) {
            // Nothing numeric starts here, so the scan moves on by one character. This step keeps
            // the loop advancing over separators and words.
            ++i;
            continue;
        }
        out.push_back(std::strtod(t.substr(minus ? i : start, p - (minus ? i : start)).c_str(), nullptr));
        // Continues right behind the number, so "1.2.3" yields 1.2 and then 0.3.
        i = p;
    }
    return out;
}

// Entries from a value: split at single commas, a doubled comma staying
// for the list to turn into one; each part trimmed.
std::vector<std::string> entries_split(const std::string& value)
{
    std::vector<std::string> parts;
    std::string part;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == ',') {
            // Looks one character ahead and consumes both commas, pairing them from the left.
            // "a,b,,c" gives "a" and "b,,c"; in "a,,,b" the first two commas pair and the third
            // one splits, giving "a,," and "b".
            if (i + 1 < value.size() && value[i + 1] == ',') {
                part += ",,";
                ++i;
                continue;
            }
            parts.push_back(part);
            part.clear();
            continue;
        }
        part.push_back(value[i]);
    }
    // The last part has no comma behind it, so it is added here. An empty value therefore gives
    // one empty entry, not none.
    parts.push_back(part);
    // Blanks are trimmed only at the ends of each part; those inside an entry stay.
    for (std::string& p : parts) {
        size_t a = 0, b = p.size();
        while (a < b && is_blank(p[a]))
            ++a;
        while (b > a && is_blank(p[b - 1]))
            --b;
        p = p.substr(a, b - a);
    }
    return parts;
}

// Words separated by commas, trimmed.
std::vector<std::string> words_split(const std::string& value)
{
    std::vector<std::string> out;
    size_t start = 0;
    // The bound includes the size itself, so a trailing comma yields a final empty word and an
    // empty value yields one empty word. "add," gives "add" and "". The last pass sets start to
    // size + 1, which ends the loop.
    while (start <= value.size()) {
        size_t end = value.find(',', start);
        if (end == std::string::npos)
            end = value.size();
        std::string w = value.substr(start, end - start);
        size_t a = 0, b = w.size();
        while (a < b && is_blank(w[a]))
            ++a;
        while (b > a && is_blank(w[b - 1]))
            --b;
        out.push_back(w.substr(a, b - a));
        start = end + 1;
    }
    return out;
}

// Applies the properties shared by plain, file and folder edits. The text goes in last, when the
// number range, the step and the length limit are already in place.
void edit_properties_apply(Editbox* e, const Properties& props, const std::string& text)
{
    if (has(props, "fixed"))
        e->fixed_pitch_set(true);
    if (has(props, "password"))
        e->password_set();
    if (has(props, "incdec")) {
        e->spin_buttons_add();
        // The meaning depends on how many numbers there are. One sets value_kind; two set the
        // range, so incdec='3,50' allows 3 to 50; a third sets the step, and further ones are
        // ignored. With no number the spin buttons are added and nothing else changes.
        const std::vector<double> n = numbers_in(value_of(props, "incdec"));
        if (n.size() == 1) {
            e->value_kind = int32_t(std::lround(n[0]));
        } else if (n.size() >= 2) {
            e->range_set(n[0], n[1]);
            if (n.size() >= 3)
                e->step = n[2];
        }
    }
    if (has(props, "label")) {
        const std::string& l = value_of(props, "label");
        e->label.set(l.data(), int(l.size()));
        // The label is written straight into the field, so the cached width has to be reset by
        // hand here.
        e->label_width_cache = -1;
    }
    if (has(props, "limit"))
        e->limit_set(integer_of(value_of(props, "limit"), 0));
    if (has(props, "wide"))
        e->text_set_converted(text.c_str());
    else
        e->text_set(text.c_str());
}

// Chooses the kind of edit: dirspec wins over filespec, and without either it is a plain editbox.
// The form already owns the control when the add call returns; the rest only configures it.
Control* edit_build(DialogForm& form, uint32_t flags, const Properties& props, const std::string& text)
{
    Editbox* e = nullptr;
    bool lines_apply = false;
    if (has(props, "dirspec")) {
        e = form.folder_edit_add(flags);
    } else if (has(props, "filespec")) {
        if (has(props, "multiline")) {
            e = form.file_list_add(flags);
            lines_apply = true;
        } else {
            FileEditControl* file = form.file_edit_add(flags);
            e = file;
            // Values 1 to 4 pick a prepared filter, and 4 also sets a default extension. Anything
            // else, filespec without a value included, leaves the filter null, and file_filter is
            // then set to the same pointer.
            switch (integer_of(value_of(props, "filespec"), 0)) {
            case 1: file->filter_w = u"Text Files (*.txt)"; break;
            case 2: file->filter_w = u"Text Log Files (*.log;*.txt)"; break;
            case 3: file->filter_w = u"Image Files (*.jpg;*.gif;*.png)"; break;
            case 4:
                file->filter_w = u"HTML Files (*.htm;*.html)";
                file->default_ext_set("htm");
                break;
            default: file->filter_w = nullptr; break;
            }
            e->file_filter = file->filter_w;
        }
    } else {
        e = form.editbox_add(flags);
        if (has(props, "multiline"))
            e->multiline_set(true);
        lines_apply = true;
    }
    if (lines_apply) {
        // multiline does double duty: its presence makes the edit multi-line, and a positive value
        // also sets the minimum number of lines. multiline=5 gives a minimum of 5 lines and clears
        // the fill flag; without a value this reads 0 and both stay as they were.
        const int32_t lines = integer_of(value_of(props, "multiline"), 0);
        if (lines > 0) {
            e->minimum_lines = lines;
            e->flags_clear(CONTROL_LAYOUT_FILL);
        }
    }
    edit_properties_apply(e, props, text);
    return e;
}

// Builds a combobox in a fixed order: the kind sets starting values for storage and editable, the
// properties override them, then the entries and modes are applied. The value is set last, so that
// it meets the filled list and the final storage mode.
Control* combo_build(DialogForm& form, uint32_t flags, const Properties& props, const std::string& text)
{
    int32_t storage = COMBO_STORE_TEXT;
    bool editable = true;
    bool sorted = false;
    ComboboxControl* c = nullptr;
    if (has(props, "fontspec")) {
        // The kinds of font the value names; none of them: every font.
        std::string spec = value_of(props, "fontspec");
        // The cast to unsigned char is needed because tolower is undefined for negative char
        // values.
        for (char& ch : spec)
            ch = char(std::tolower(static_cast<unsigned char>(ch)));
        uint32_t filter = 0;
        const struct {
            const char* word;
            uint32_t bit;
        } kinds[] = {{"fixed", 8}, {"variable", 0x10}, {"raster", 2}, {"device", 4}, {"truetype", 1}};
        for (const auto& k : kinds)
            if (spec.find(k.word) != std::string::npos)
                filter |= k.bit;
        c = form.font_combobox_add(flags, filter);
    } else if (has(props, "charsetspec")) {
        // There is no add call on the form for this kind, so it is created here and handed to
        // control_add, which numbers it and takes ownership.
        auto* charsets = new CharsetComboboxControl();
        form.control_add(charsets, flags);
        charsets->charmap_button_add();
        c = charsets;
        storage = COMBO_STORE_ID;
        editable = false;
    } else {
        c = form.combobox_add(flags);
    }
    if (has(props, "storage")) {
        const std::string& s = value_of(props, "storage");
        // The id, index and alias modes switch editing off, but an explicit editable property
        // still overrides that further down. The text mode leaves editable alone, so a charset
        // combobox with storage='text' stays a pure list. An unknown word changes nothing.
        if (equals_nocase(s, "id")) {
            storage = COMBO_STORE_ID;
            editable = false;
        } else if (equals_nocase(s, "index")) {
            storage = COMBO_STORE_INDEX;
            editable = false;
        } else if (equals_nocase(s, "alias")) {
            storage = COMBO_STORE_ALIAS;
            editable = false;
        } else if (equals_nocase(s, "text")) {
            storage = COMBO_STORE_TEXT;
        }
    }
    if (has(props, "label")) {
        const std::string& l = value_of(props, "label");
        c->label.set(l.data(), int(l.size()));
        c->label_width_cache = -1;
    }
    if (has(props, "entries"))
        c->entries_add(entries_split(value_of(props, "entries")), k_entry_flags);
    if (has(props, "sorted"))
        sorted = flag_of(value_of(props, "sorted"));
    if (has(props, "editable"))
        editable = flag_of(value_of(props, "editable"));
    c->list.sorted_set(sorted);
    c->editable_set(editable);
    c->storage_set(storage);
    Var v;
    v.set_string_n(text.data(), int(text.size()));
    c->value_set(v);
    return c;
}

// Builds a listbox. The storage mode is set before the selection, so that value_set already works
// in the chosen mode. The item's text is not used here; the heading comes from caption.
Control* list_build(DialogForm& form, uint32_t flags, const Properties& props)
{
    Listbox* l = form.list_add(flags);
    if (has(props, "caption"))
        l->caption.text_set(value_of(props, "caption").c_str());
    if (has(props, "entries"))
        l->entries_add_list(entries_split(value_of(props, "entries")), k_entry_flags);
    if (has(props, "dclick"))
        l->list_flags |= LIST_DOUBLE_CLICK_ENDS;
    int32_t storage = COMBO_STORE_TEXT;
    if (has(props, "storage")) {
        const std::string& s = value_of(props, "storage");
        if (equals_nocase(s, "id"))
            storage = 1;
        else if (equals_nocase(s, "index"))
            storage = 0;
        else if (equals_nocase(s, "alias"))
            storage = 3;
        else if (equals_nocase(s, "all"))
            storage = 4;
    }
    l->value_mode = storage;
    if (has(props, "fb")) {
        // The buttons are added in the order of the words. Unlike the storage words, these must be
        // in lower case; unknown and empty words are passed over.
        for (const std::string& w : words_split(value_of(props, "fb"))) {
            if (w == "add")
                l->add_button_add();
            else if (w == "delete")
                l->delete_button_add();
            else if (w == "move")
                l->move_buttons_add();
            else if (w == "rename")
                l->rename_button_add();
        }
    }
    if (has(props, "selection")) {
        const std::string& s = value_of(props, "selection");
        Var v;
        v.set_string_n(s.data(), int(s.size()));
        l->value_set(v);
    }
    return l;
}

// Builds a scrollbar whose range defaults to 0 to 100. The range is set before the value, and the
// value falls back to the lower end: min=10 without a value starts at 10.
Control* scroll_build(DialogForm& form, uint32_t flags, const Properties& props)
{
    ScrollbarControl* s = form.scroll_add(flags);
    s->flags_clear(CONTROL_UNFOCUSABLE);
    s->vertical_set(has(props, "vertical"));
    const int32_t lo = integer_of(value_of(props, "min"), 0);
    const int32_t hi = integer_of(value_of(props, "max"), 100);
    s->range_set(lo, hi);
    if (has(props, "notches"))
        s->notches_set(integer_of(value_of(props, "notches"), 0));
    if (has(props, "bsize"))
        s->button_size_set(integer_of(value_of(props, "bsize"), 0));
    // Without the property the control keeps its own setting, so the flag is touched only when the
    // text mentions it.
    if (has(props, "leaptoclick")) {
        if (flag_of(value_of(props, "leaptoclick")))
            s->scroll_flags |= SCROLL_LEAP_TO_CLICK;
        else
            s->scroll_flags &= ~SCROLL_LEAP_TO_CLICK;
    }
    s->value_set(integer_of(value_of(props, "value"), lo), true);
    return s;
}

Control* button_build(DialogForm& form, uint32_t flags, const Properties& props, const std::string& text)
{
    if (has(props, "brab"))
        flags |= FORM_BUTTON_ROW;
    // This constant holds several bits, FORM_FIXED_WIDTH among them (0x1100080 contains
    // 0x1000000), so a centred button also keeps its width.
    if (has(props, "center"))
        flags |= FORM_CENTRED_BUTTON;
    ButtonControl* b = form.button_add(flags, text.c_str());
    if (has(props, "default"))
        b->default_set();
    if (has(props, "showhelp")) {
        b->button_flags |= BUTTON_HELP;
        b->help_topic_set(value_of(props, "showhelp").c_str());
        b->icon_borrow(stock_image(STOCK_IMAGE_HELP));
    }
    if (has(props, "icon")) {
        const std::string& v = value_of(props, "icon");
        const int32_t n = integer_of(v, 0);
        // An icon property without a value is ignored; otherwise its fallback of 0 would reach
        // glyph_set. The values -1 to -4 choose stock pictures, and other numbers, lower negatives
        // included, go to glyph_set.
        if (!v.empty()) {
            switch (n) {
            case -1: b->icon_borrow(stock_image(STOCK_IMAGE_OK)); break;
            case -2: b->icon_borrow(message_stock_icon("No")); break;
            case -3: b->icon_borrow(stock_image(STOCK_IMAGE_CANCEL)); break;
            case -4: b->icon_borrow(message_stock_icon("Abort")); break;
            default: b->glyph_set(n); break;
            }
        }
    }
    return b;
}

// Builds either a fancy or a plain text. In both, center wins over right when both are given. The
// style property is read only for plain texts, and only the value 1 has an effect.
Control* text_build(DialogForm& form, uint32_t flags, const Properties& props, const std::string& text)
{
    // Every text item keeps its natural width.
    flags |= FORM_FIXED_WIDTH;
    if (has(props, "fancy")) {
        FancyTextControl* f = form.fancy_text_add(flags, text.c_str());
        if (has(props, "center"))
            f->fancy_align = TEXT_FORMAT_CENTRED;
        else if (has(props, "right"))
            f->fancy_align = TEXT_FORMAT_RIGHT;
        return f;
    }
    TextControl* t = form.text_add(flags, text.c_str());
    if (has(props, "center"))
        t->layout_text.format_code_set(TEXT_FORMAT_CENTRED);
    else if (has(props, "right"))
        t->layout_text.format_code_set(TEXT_FORMAT_RIGHT);
    if (value_of(props, "style") == "1")
        t->title_style_set();
    return t;
}

// Applies what every kind of control accepts, after the control's own builder has run. That order
// matters for the help topic, which may be taken from the text the builder set.
void common_properties_apply(DialogForm& form, Control* c, const Properties& props)
{
    bool depends = false;
    const char* kinds[3] = {"depend_cb", "depend_eb", "depend_rb"};
    const uint32_t codes[3] = {2, 4, 3};
    // The first of the three whose value isn't "0" decides, and the loop stops there. A "0" counts
    // as absent and lets the next one be tried; "2" turns the dependency round, and any other
    // value, even none, means the plain sense.
    for (int k = 0; k < 3 && !depends; ++k) {
        if (!has(props, kinds[k]))
            continue;
        const std::string& v = value_of(props, kinds[k]);
        if (v == "0")
            continue;
        c->dependency_code_set(codes[k]);
        c->flag_put(CONTROL_DEPEND_INVERTED, v == "2");
        depends = true;
    }
    if (!depends && has(props, "depend_combo")) {
        const int32_t v = integer_of(value_of(props, "depend_combo"), 0);
        c->dependency_code_set(6);
        // The sign carries the inversion and the size carries the value: -3 stores 3 with the
        // inverted flag. INT32_MIN has no positive counterpart, so it is stored as INT32_MAX
        // instead of overflowing on negation.
        c->dependency_value_set(v == INT32_MIN ? INT32_MAX : (v < 0 ? -v : v));
        c->flag_put(CONTROL_DEPEND_INVERTED, v < 0);
        depends = true;
    }
    // The weakest form, used only when none of the numbered ones applied. A leading '~' inverts it
    // and is cut off before the name is stored, so '~wrap' stores "wrap" with the inverted flag.
    if (!depends && has(props, "depend")) {
        std::string name = value_of(props, "depend");
        const bool inverted = !name.empty() && name[0] == '~';
        if (inverted)
            name.erase(0, 1);
        c->dependency_text_set(name.c_str());
        c->flag_put(CONTROL_DEPEND_INVERTED, inverted);
    }
    if (has(props, "depend_ignore"))
        c->flags_set(CONTROL_NOT_DEPENDENCY_SOURCE);
    // The words add up as bits, so bold with underline gives 1 | 4 = 5. With none of them the font
    // is left alone.
    uint32_t style = 0;
    if (has(props, "bold"))
        style |= 1;
    if (has(props, "italics"))
        style |= 2;
    if (has(props, "underline"))
        style |= 4;
    if (style)
        c->font_style_add(style);
    if (has(props, "small"))
        c->text_zoom_set(k_zoom_small);
    else if (has(props, "big"))
        c->text_zoom_set(k_zoom_big);
    else if (has(props, "large"))
        c->text_zoom_set(k_zoom_large);
    else if (has(props, "huge"))
        c->text_zoom_set(k_zoom_huge);
    if (has(props, "focus"))
        form.focus_control = c;
    if (has(props, "tips"))
        c->tips_set(has(props, "title") ? value_of(props, "title").c_str() : nullptr, value_of(props, "tips").c_str(),
                    nullptr, 0);
    if (has(props, "help")) {
        std::string topic = value_of(props, "help");
        // This marker takes the topic from the control's own text, trimmed and without one
        // trailing colon, so a label "File name: " asks for the topic "File name".
        if (topic == "~*~") {
            String own;
            c->text_get(own);
            topic.assign(own.data ? own.data : "", size_t(own.length > 0 ? own.length : 0));
            size_t a = 0, b = topic.size();
            while (a < b && is_blank(topic[a]))
                ++a;
            while (b > a && is_blank(topic[b - 1]))
                --b;
            topic = topic.substr(a, b - a);
            if (!topic.empty() && topic.back() == ':')
                topic.pop_back();
        }
        c->help_topic_set(topic.c_str());
    }
    if (has(props, "name"))
        c->name_set(value_of(props, "name").c_str());
}

} // namespace

// Reports an error through whichever outputs the caller gave. The position is passed on as it is;
// only the cut in the quoted text is clamped to its length. For the description "foo" and position
// 3 the message ends in "foo <!ERROR!> ".
void DialogForm::parse_error(const String& text, int32_t position, int32_t* error_position, String* error_message,
                             const char* message)
{
    if (error_position)
        *error_position = position;
    if (!error_message)
        return;
    const char* t = text.data ? text.data : "";
    const int n = text.length > 0 ? text.length : 0;
    const int at = position < 0 ? 0 : (position > n ? n : position);
    std::string out = message;
    out += "\r\n\r\n";
    out.append(t, size_t(at));
    out += " <!ERROR!> ";
    out.append(t + at, size_t(n - at));
    error_message->set(out.data(), int(out.size()));
}

// A null text counts as an empty description, which parses successfully and adds nothing. The
// length comes from strlen, so the text ends at its first zero byte.
bool DialogForm::parse(const char* text, int32_t* error_position, String* error_message)
{
    String s;
    if (text)
        s.set(text, int(std::strlen(text)));
    return parse(s, error_position, error_message);
}

// Reads one item per pass: name, property block, flags, control, separator. Each item's control is
// built before the next item is read, so containers open and close in the text's order. The error
// outputs are written only on failure, so callers should look at them only after false.
bool DialogForm::parse(const String& source, int32_t* error_position, String* error_message)
{
    DescriptionReader r{source.data ? source.data : "", size_t(source.length > 0 ? source.length : 0)};
    auto fail = [&](size_t at, const char* message) {
        parse_error(source, int32_t(at), error_position, error_message, message);
        return false;
    };
    while (!r.at_end()) {
        // 1. A quoted text or a type name.
        r.blanks_skip();
        std::string type;
        Properties props;
        if (r.peek() == '\'') {
            std::string quoted;
            if (!r.quoted_read(quoted))
                return fail(r.pos, "Type name expected");
            type = "text";
            // A quoted text is shorthand for a text item with that text property. A block may
            // still follow, as in 'Hello' { bold }, and a text property inside it would replace
            // the quoted one.
            props["text"] = quoted;
        } else if (!r.type_name_read(type)) {
            return fail(r.pos, "Type name expected");
        }
        // Remembered because the type is checked only after the block has been read, when pos is
        // already past it. A syntax error inside the block is therefore reported before an unknown
        // type.
        const size_t type_end = r.pos;
        // 2. The property block.
        r.blanks_skip();
        if (r.peek() == '{') {
            ++r.pos;
            for (;;) {
                r.blanks_skip();
                // Tested at the top of each pass, which is what allows an empty block and a
                // semi-colon before the closing brace.
                if (r.peek() == '}') {
                    ++r.pos;
                    break;
                }
                std::string name;
                if (!r.property_name_read(name))
                    return fail(r.pos, "Property name expected");
                std::string value;
                r.blanks_skip();
                if (r.peek() == '=') {
                    ++r.pos;
                    r.blanks_skip();
                    // The order is free of side effects, since a failed integer_read leaves the
                    // position alone. An unquoted word fails here, while 12abc reads 12 and then
                    // fails on the missing separator.
                    if (!r.integer_read(value) && !r.quoted_read(value))
                        return fail(r.pos, "Expected a property value inside tick marks.");
                }
                props[name] = value;
                r.blanks_skip();
                if (r.peek() == ';') {
                    ++r.pos;
                    continue;
                }
                if (r.peek() == '}') {
                    ++r.pos;
                    break;
                }
                return fail(r.pos, "Expected a semi-colon or closing brace.");
            }
        } else if (!r.at_end() && r.peek() != ';') {
            return fail(r.pos, "'{' or ';' expected after type name.");
        }
        // 3. The layout flags and the text.
        uint32_t flags = 0;
        // A new row is the default; samerow is the property that takes it away.
        if (!has(props, "samerow"))
            flags |= FORM_NEW_ROW;
        if (has(props, "indent"))
            flags |= FORM_INDENT;
        if (has(props, "widthgroup")) {
            const int32_t g = integer_of(value_of(props, "widthgroup"), 0);
            // Groups 1 to 7 fit the three bits from bit 16 up: widthgroup=3 gives 0x30000. An 8
            // would spill into the next bit, so any other value gives a fixed width instead.
            flags |= (g >= 1 && g <= 7) ? uint32_t(g) << FORM_WIDTH_GROUP_SHIFT : FORM_FIXED_WIDTH;
        }
        // A reference into props, or to the shared empty string, so props must not change for the
        // rest of this pass.
        const std::string& text = value_of(props, "text");
        // 4. The control, then the properties every control takes.
        Control* built = nullptr;
        bool common = true;
        if (type == "text") {
            built = text_build(*this, flags, props, text);
        } else if (type == "edit") {
            built = edit_build(*this, flags, props, text);
        } else if (type == "checkbox") {
            CheckboxControl* c = checkbox_add(flags, text.c_str());
            if (has(props, "checked"))
                c->checked_set(true, CHECKED_SET_QUIET);
            if (has(props, "right"))
                c->text_right_set();
            if (has(props, "advance"))
                c->check_flags |= CHECK_ACTIVATES_NEXT;
            built = c;
        } else if (type == "radio") {
            RadioControl* c = radio_add(flags, text.c_str());
            if (has(props, "checked"))
                c->checked_set(true, CHECKED_SET_QUIET);
            if (has(props, "advance"))
                c->check_flags |= CHECK_ACTIVATES_NEXT;
            if (has(props, "group"))
                c->group = integer_of(value_of(props, "group"), 0);
            built = c;
        } else if (type == "button") {
            built = button_build(*this, flags, props, text);
        } else if (type == "divider") {
            built = divider_add(flags);
        } else if (type == "combo") {
            built = combo_build(*this, flags, props, text);
        } else if (type == "list") {
            built = list_build(*this, flags, props);
        } else if (type == "scroll") {
            built = scroll_build(*this, flags, props);
        } else if (type == "glyph") {
            built = glyph_combobox_add(flags);
        } else if (type == "color") {
            ColorEditControl* e = color_edit_add(flags);
            if (has(props, "color")) {
                // The result of color_read is ignored, so a text it refuses without writing the
                // output gives colour 0.
                uint32_t colour = 0;
                (void)ColorEditControl::color_read(Var(value_of(props, "color").c_str()), COLOR_VALUE_HEX, colour);
                e->color_set(colour, COLOR_SET_NO_UNDO | COLOR_SET_QUIET);
            }
            built = e;
        } else if (type == "texture") {
            built = texture_picker_add(flags);
        } else if (type == "bar-start") {
            built = bar_start();
        } else if (type == "bar-stop") {
            bar_end();
            common = false;
        } else if (type == "folder-start") {
            // Passes null when the item has no text property, so the call can tell a missing
            // caption from an empty one.
            folder_start(has(props, "text") ? text.c_str() : nullptr);
            common = false;
        } else if (type == "cb-start") {
            // Opens on the control added last, so cb-start must follow its checkbox item directly.
            // The answer isn't checked, and parsing goes on even when that control is no checkbox.
            checkbox_group_start();
            common = false;
        } else if (type == "cb-stop" || type == "group-stop") {
            // Both words close through the same call, with no look at the kind that is open, so
            // the description must close its containers in the reverse order of opening them.
            container_end();
            common = false;
        } else if (type == "group-start") {
            // The group begins on a new row whatever the flags worked out above say, so samerow,
            // indent and widthgroup have no effect on it.
            GroupboxControl* g = group_start(FORM_NEW_ROW, nullptr);
            if (has(props, "text"))
                g->caption_set(text.c_str());
            common = false;
        } else {
            const std::string message = "Invalid type: " + type;
            // The local string outlives the call, and parse_error copies what it needs from the
            // pointer.
            return fail(type_end, message.c_str());
        }
        if (common && built)
            common_properties_apply(*this, built, props);
        // 5. The next item, or the end.
        r.blanks_skip();
        if (r.peek() == ';' && !r.at_end()) {
            ++r.pos;
            // Blanks after the separator must go before the loop tests for the end. Without this,
            // "divider; " would start another pass and fail for want of a type name.
            r.blanks_skip();
            continue;
        }
        if (r.at_end())
            return true;
        // Reached only after a block, as in "edit {} text"; without a block, a stray character was
        // already refused behind the type name.
        return fail(r.pos, "Expected a semi-colon.");
    }
    // Reached by an empty description and by one that ends in a semi-colon; both count as success.
    return true;
}

} // namespace kx
