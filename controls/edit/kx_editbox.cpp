// The editbox's model: construction and copying, text storage in both
// forms with the rules for text entering it, the setters that shape it,
// value exchange and the change bracket.

#include "controls/edit/kx_editbox.h"
#include "controls/kx_button.h"

#include "controls/edit/kx_edit_units.h"
#include "core/text/kx_char.h"
#include "core/text/kx_codepage.h"
#include "draw/kx_device_context.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "window/kx_window_base.h"

namespace kx {

namespace {

// Keeps the editbox's text, options and notifications in step around the embedded text layout.
// Text given to the setters is brought to the stored form, 8-bit or UTF-16 by
// layout_text.char_size, put through the entry rules and stored whole by units_store; content_set
// and format_set store theirs without those rules. Since wide() reads char_size, it must be set
// before units are made or stored. An edit such as clear runs between change_begin and change_end,
// while the text setters work outside that bracket. After a change the cached caret line is
// dropped and refresh brings the scrollbars up to date.
constexpr uint32_t CURSOR_IBEAM = 32513;

} // namespace

Editbox::Editbox()
{
    type = CONTROL_TYPE_EDITBOX;
    // The releaser reaches the undo list through this pointer, which starts out null.
    undo_releaser.box = this;
    cursor_set(CURSOR_IBEAM);
    flags_set(CONTROL_DOUBLE_CLICKS);
    skin_pair_set(0, 54, 55);
    layout_text.margins.left = 0.175;
    layout_text.margins.right = 0.175;
    layout_text.margins.top = 0.09;
    layout_text.margins.bottom = 0.09;
    layout_text.line_spacing_set(1.0);
    layout_text.wrap = 0;
    layout_text.dc = &measure_dc_get();
    scrollbars_make();
}

// Either bar may stay null. The editbox then works without it, since refresh, window_attaching and
// scrollbar_changed test the pointers.
void Editbox::scrollbars_make()
{
    vscroll = control_create_by_type(CONTROL_TYPE_SCROLLBAR);
    hscroll = control_create_by_type(CONTROL_TYPE_SCROLLBAR);
    if (vscroll) {
        vscroll->vertical_set(true);
        vscroll->wheel_mode_set(1);
        subcontrol_add(vscroll);
    }
    if (hscroll) {
        hscroll->vertical_set(false);
        subcontrol_add(hscroll);
    }
}

// The members are copied by name, so a new field has to be added here or the copy gets its default
// value. That is what happens to undo_nesting, the drag state and the flags for shown scrollbars,
// which belong to the source's present activity.
Editbox::Editbox(const Editbox& other)
    : Control(other), layout_text(other.layout_text), caret(other.caret), select_mode(other.select_mode),
      anchor(other.anchor), press_point(other.press_point), current_point(other.current_point),
      bookmark_caret(other.bookmark_caret), bookmark_h_offset(other.bookmark_h_offset),
      bookmark_first_line(other.bookmark_first_line), default_command(other.default_command),
      desired_x(other.desired_x), caret_line_cache(-1), format(other.format), options(other.options),
      options2(other.options2), button_rows(other.button_rows), corner_box(other.corner_box),
      button_placement(other.button_placement), label(other.label), label_width_cache(other.label_width_cache),
      label_style(other.label_style), limit(other.limit), maximum(other.maximum), minimum_lines(other.minimum_lines),
      first_editable(other.first_editable), minimum(other.minimum), step(other.step), save_mode(other.save_mode),
      left_glyph(other.left_glyph), text_rect(other.text_rect), icon_rect(other.icon_rect),
      undo_list(other.undo_list), undo_index(other.undo_index), value_kind(other.value_kind),
      copy_text(other.copy_text), file_filter(other.file_filter), default_extension(other.default_extension),
      char_class(other.char_class), tab_distances_set(other.tab_distances_set), cue_text(other.cue_text),
      cue_text_wide(other.cue_text_wide), drop_mode(other.drop_mode)
{
    // The copy's scrollbars and feature buttons are its own.
    layout_text.dc = &measure_dc_get();
    // The releaser is not copied from the source; it must lead to this editbox's own undo list.
    undo_releaser.box = this;
    vscroll = other.vscroll ? control_clone(other.vscroll) : nullptr;
    hscroll = other.hscroll ? control_clone(other.hscroll) : nullptr;
    if (vscroll)
        subcontrol_add(vscroll);
    if (hscroll)
        subcontrol_add(hscroll);
    // Each element is copied with its kind flags and then given its own button. A button that
    // cannot be cloned is left out, so positions in the copy may differ from the source's.
    for (int32_t i = 0; i < other.feature_buttons.count; ++i) {
        EditboxFeatureButton e = *other.feature_buttons.get(i);
        ButtonControl* source = e.button;
        e.button = static_cast<ButtonControl*>(control_clone(source));
        if (!e.button)
            continue;
        feature_buttons.add(e);
        subcontrol_add(e.button);
        // The spin buttons are found by comparing with the source's pointers, not by index,
        // because a skipped clone shifts the indices. If one was not cloned, its pointer here
        // stays null.
        if (source == other.spin_up)
            spin_up = e.button;
        if (source == other.spin_down)
            spin_down = e.button;
    }
}

// The buttons and scrollbars are owned by the editbox. spin_up and spin_down only point at buttons
// in the list, so they must not be deleted a second time.
Editbox::~Editbox()
{
    for (int32_t i = 0; i < feature_buttons.count; ++i)
        control_delete(feature_buttons.get(i)->button);
    control_delete(hscroll);
    control_delete(vscroll);
}

Control* editbox_create() { return new Editbox(); }

Control* editbox_copy(const Control& source) { return new Editbox(static_cast<const Editbox&>(source)); }

// ===== Storage =====

int Editbox::code_page() const
{
    int cp = code_page_get();
    codepage_resolve(cp);
    return cp;
}

void Editbox::wide_set()
{
    if (wide())
        return;
    layout_text.char_size = 2;
    // Bytes left from 8-bit storage would now be read as UTF-16 units, so the old text is dropped.
    // An editbox that is already wide returned above with its text kept.
    layout_text.text.clear();
    layout_text.layout_drop();
}

std::u16string Editbox::units_get() const { return edit_units::of(layout_text.text, wide()); }

String Editbox::text_get_narrow() const
{
    if (!wide())
        return layout_text.text;
    String out;
    wide_string_to_multibyte(layout_text.text, out, code_page(), "?", 0);
    return out;
}

String Editbox::text_get_wide() const
{
    if (wide())
        return layout_text.text;
    String out;
    string_to_wide(layout_text.text, out, code_page());
    return out;
}

const char16_t* Editbox::text_wide_ptr() const
{
    // The pointer leads into the layout's own buffer and holds only until the text changes. 8-bit
    // storage gives the empty string, not a conversion.
    if (wide() && layout_text.text.data)
        return layout_text.text.data_w();
    return u"";
}

String& Editbox::text_get(String& out)
{
    out = text_get_narrow();
    return out;
}

// The units must already be in the stored form: in 8-bit storage to_string keeps the low byte
// only, so unit 0x20AC would be stored as 0xAC. The caret and anchor are not adjusted here; that
// is left to the caller.
void Editbox::units_store(const std::u16string& u)
{
    String s = edit_units::to_string(u, wide());
    layout_text.text_take(s);
    caret_line_cache = -1;
}

std::u16string Editbox::units_from(const void* text, int32_t n, bool given_wide) const
{
    std::u16string u;
    if (!text)
        return u;
    if (given_wide) {
        const char16_t* w = static_cast<const char16_t*>(text);
        // A negative n means text ended by a zero unit, counted here. n is in units for UTF-16 and
        // in bytes for 8-bit text.
        if (n < 0) {
            n = 0;
            while (w[n])
                ++n;
        }
        if (wide())
            return std::u16string(w, size_t(n));
        // UTF-16 for 8-bit storage goes through the code page first, as widened bytes are what
        // units_store expects.
        String narrow;
        wide_to_multibyte(w, n, narrow, code_page(), "?", 0);
        return edit_units::of(narrow, false);
    }
    const char* b = static_cast<const char*>(text);
    if (n < 0) {
        n = 0;
        while (b[n])
            ++n;
    }
    if (!wide()) {
        u.resize(size_t(n));
        for (int32_t i = 0; i < n; ++i)
            u[size_t(i)] = char16_t(uint8_t(b[i]));
        return u;
    }
    String w;
    multibyte_to_wide(b, n, w, code_page());
    return edit_units::of(w, true);
}

bool Editbox::units_replace(int32_t pos, int32_t count, const std::u16string& u)
{
    const int32_t len = length();
    // A position equal to the length is valid and appends.
    if (pos < 0 || pos > len)
        return false;
    // The count is cut to what is there: at position 8 of 10 units, a count of 5 becomes 2.
    if (count > len - pos)
        count = len - pos;
    String s = edit_units::to_string(u, wide());
    const bool ok = wide() ? layout_text.range_replace_w(s, pos, count, limit)
                           : layout_text.range_replace(s, pos, count, limit);
    if (!ok)
        return false;
    // The cut at the limit never leaves half a surrogate pair or a CR
    // without its LF behind.
    const int32_t n = length();
    // With a limit of 5 and a surrogate pair at units 4 and 5, the cut leaves the high half at 4;
    // erasing it leaves 4 units.
    if (n > 0 && n >= limit) {
        const int32_t last = unit_at(n - 1);
        if (wide() && edit_units::is_high(last))
            layout_text.erase(n - 1, 1);
    }
    caret_line_cache = -1;
    return true;
}

void Editbox::units_normalize(std::u16string& u) const
{
    edit_units::Rules r;
    r.multiline = multiline();
    r.keep_breaks = (options2 & EDIT2_KEEP_LINE_BREAKS) != 0;
    r.upper = (options & EDIT_UPPER) != 0;
    // Upper case wins when both options are set.
    r.lower = !r.upper && (options & EDIT_LOWER) != 0;
    r.wide = wide();
    r.char_class = char_class;
    edit_units::normalize(u, r);
}

void Editbox::text_normalize(String& s)
{
    std::u16string u = edit_units::of(s, false);
    // units_normalize takes the form from wide(), so char_size is switched to that of s for the
    // call and then put back. The editbox's own text is not read or changed meanwhile.
    const int32_t saved = layout_text.char_size;
    layout_text.char_size = 1;
    units_normalize(u);
    layout_text.char_size = saved;
    s = edit_units::to_string(u, false);
}

void Editbox::text_normalize_wide(String& s)
{
    std::u16string u = edit_units::of(s, true);
    const int32_t saved = layout_text.char_size;
    layout_text.char_size = 2;
    units_normalize(u);
    layout_text.char_size = saved;
    s = edit_units::to_string(u, true);
}

// ===== Text setters =====

void Editbox::text_post_process()
{
    // The text is replaced without a recorded step, so the undo list starts afresh.
    undo_reset();
    flags_set(CONTROL_CHANGED);
    std::u16string u = units_get();
    if (masked()) {
        String t = layout_text.text;
        // A blank text of the mask's own length already fits. Anything else is offered to
        // reformat, and if that fails the units taken above go on as they are.
        if (t.length != format.count() || !format.is_blank_text(t)) {
            if (format.reformat(t))
                u = edit_units::of(t, false);
        }
    }
    // The rules run after the mask, so case and class apply to what reformat produced.
    units_normalize(u);
    units_store(u);
    // A selection survives a new text only while its anchor lies inside it: an anchor of 8 is
    // dropped when 5 units come in, and a caret of 7 is moved to 5.
    if (u.empty() || anchor > length())
        selection_clear();
    caret_line_cache = -1;
    if (caret > length())
        caret = length();
    refresh();
}

bool Editbox::text_set(const char* s)
{
    // Turns a UTF-16 editbox into an 8-bit one. This must come before the post-processing, which
    // reads the units by char_size.
    layout_text.char_size = 1;
    layout_text.text_set(s ? s : "");
    text_post_process();
    return true;
}

bool Editbox::text_assign(const String& s)
{
    layout_text.char_size = 1;
    layout_text.text_assign(s);
    text_post_process();
    return true;
}

// A negative n counts as 0 here, unlike in units_from, so text_set_w counts the units itself. The
// format mask is not applied on this path.
bool Editbox::text_set_w_n(const char16_t* s, int32_t n)
{
    undo_reset();
    layout_text.char_size = 2;
    // A UTF-16 text keeps the storage rules too: a single-line editbox
    // holds no line break, a multi-line one its own form of them.
    std::u16string u = s ? std::u16string(s, size_t(n < 0 ? 0 : n)) : std::u16string();
    units_normalize(u);
    units_store(u);
    flags_set(CONTROL_CHANGED);
    if (u.empty() || anchor > length())
        selection_clear();
    caret_line_cache = -1;
    refresh();
    return true;
}

bool Editbox::text_set_w(const char16_t* s)
{
    int32_t n = 0;
    if (s)
        while (s[n])
            ++n;
    return text_set_w_n(s, n);
}

bool Editbox::text_set_converted(const char* s)
{
    String w;
    // A failed conversion refuses the text only when there was something to convert; null or empty
    // text still goes on and empties the editbox.
    if (!multibyte_to_wide(s ? s : "", KX_ALL, w, code_page()) && s && *s)
        return false;
    return text_set_w_n(w.data_w(), w.length / 2);
}

bool Editbox::text_set_narrow_converted(const char16_t* s)
{
    String narrow;
    wide_to_multibyte(s ? s : u"", KX_ALL, narrow, code_page(), "?", 0);
    return text_assign(narrow);
}

bool Editbox::text_set_stored(const String& s)
{
    // The caller vouches for the form: s is taken as bytes or as UTF-16 by the present storage,
    // without conversion.
    if (!wide())
        return text_assign(s);
    return text_set_w_n(s.data_w(), s.length / 2);
}

// Bit 0x1 says that s is UTF-16 and bit 0x2 that the storage shall be; any of the four pairings
// works, as units_from converts where they differ. The changed flag is not set and no notification
// is sent from here.
void Editbox::content_set(const String& s, uint32_t flags)
{
    edit_state_reset();
    const bool given_wide = (flags & 0x1) != 0;
    const bool store_wide = (flags & 0x2) != 0;
    layout_text.char_size = store_wide ? 2 : 1;
    const std::u16string u = units_from(s.data ? s.data : "", given_wide ? s.length / 2 : s.length, given_wide);
    units_store(u);
    if (caret > length())
        caret = length();
    refresh();
}

void Editbox::clear()
{
    // An empty editbox gets no undo step and sends no notification.
    if (length() == 0)
        return;
    change_begin(true);
    units_store(std::u16string());
    selection_clear();
    caret = 0;
    refresh();
    change_end();
}

// ===== Value exchange =====

void Editbox::value_get(Var& out)
{
    // The storage and the option give four forms. Without the option, 8-bit text goes out in the
    // control's code page but wide text as UTF-8.
    const bool as_utf16 = (options2 & EDIT2_VALUE_UTF16) != 0;
    if (!wide()) {
        if (as_utf16) {
            const String w = text_get_wide();
            out.set_wide_string_n(w.data_w() ? w.data_w() : u"", w.length / 2);
        } else {
            out.set_string(layout_text.text);
        }
        return;
    }
    if (as_utf16) {
        out.set_wide_string_n(text_wide_ptr(), length());
        return;
    }
    String utf8;
    wide_string_to_multibyte(layout_text.text, utf8, CP_UTF8_CODEPAGE, nullptr, 0);
    out.set_string(utf8);
}

// The branches mirror those of value_get, so a value reads back under the same storage and option;
// change the two together. Where a conversion reports failure, the present text is left alone.
bool Editbox::value_set(const Var& v)
{
    const bool as_utf16 = (options2 & EDIT2_VALUE_UTF16) != 0;
    if (wide()) {
        String w;
        if (as_utf16) {
            w = v.to_string_w();
        } else if (!string_to_wide(v.as_string(), w, CP_UTF8_CODEPAGE)) {
            return false;
        }
        return text_set_w_n(w.data_w(), w.length / 2);
    }
    if (as_utf16) {
        String narrow;
        if (!wide_string_to_multibyte(v.to_string_w(), narrow, code_page(), "?", 0))
            return false;
        return text_assign(narrow);
    }
    return text_assign(v.as_string());
}

// ===== Setters =====

void Editbox::multiline_set(bool on)
{
    // Repeating the present mode does nothing, so margins, wrap or spacing adjusted since the last
    // switch are kept.
    if (multiline() == on)
        return;
    if (!on) {
        caret = 0;
        layout_text.top_line_set(0);
        options &= ~EDIT_MULTILINE;
    } else {
        options |= EDIT_MULTILINE;
    }
    if (on)
        options |= EDIT_FILES_OFFERED;
    else
        options &= ~EDIT_FILES_OFFERED;
    flag_put(CONTROL_TAKES_FILE_DROPS, on);
    // EDIT_MULTILINE must already be in the options, because word_wrap_set refuses to turn
    // wrapping on for a single-line editbox.
    word_wrap_set(on);
    flag_put(CONTROL_LAYOUT_FILL, on);
    if (on)
        options |= EDIT_LABEL_ABOVE;
    else
        options &= ~EDIT_LABEL_ABOVE;
    layout_text.margins.top = on ? 0.175 : 0.09;
    layout_text.margins.bottom = on ? 0.175 : 0.09;
    layout_text.scrolling_set(on);
    double spacing = 1.0;
    if (on) {
        spacing = setting_get_double(SETTING_ID_LINE_SPACING);
        // Written as a negation so that a NaN setting falls back to 1.1 along with zero and
        // negative ones.
        if (!(spacing > 0))
            spacing = 1.1;
    }
    layout_text.line_spacing_set(spacing);
    if (on)
        options2 |= EDIT2_DATE_TIME_OFFERED;
    else
        options2 &= ~EDIT2_DATE_TIME_OFFERED;
    button_placement = on ? 1 : 0;
    caret_line_cache = -1;
}

void Editbox::word_wrap_set(bool on)
{
    if ((layout_text.wrap != 0) == on)
        return;
    if (on && !multiline())
        return;
    if (on)
        layout_text.h_scroll = 0;
    layout_text.wrap = on ? 1 : 0;
    layout_text.layout_drop();
    if (is_visible())
        refresh();
}

void Editbox::limit_set(int32_t n)
{
    limit = n < 0 ? 0 : n;
    if (length() > limit) {
        int32_t keep = limit;
        // A cut between the halves of a surrogate pair moves back by one: with a limit of 3 and a
        // pair at units 2 and 3, only 2 units are kept.
        if (wide() && keep > 0 && edit_units::is_high(unit_at(keep - 1)) && edit_units::is_low(unit_at(keep)))
            --keep;
        layout_text.erase(keep, length() - keep);
        if (caret > length())
            caret = length();
        if (anchor > length())
            anchor = length();
        caret_line_cache = -1;
        refresh();
    }
}

// The bounds are only stored; the text already in the editbox is not compared with them.
void Editbox::range_set(double lo, double hi)
{
    minimum = lo;
    maximum = hi;
    value_kind = EDIT_VALUE_DECIMAL;
    options |= EDIT_RANGE_LOW;
    options2 |= EDIT_RANGE_HIGH;
}

void Editbox::password_set()
{
    layout_text.password = 1;
    layout_text.layout_drop();
    // A longer text already present is cut to 1024 units at once.
    limit_set(1024);
    flags_set(CONTROL_FIXED_PITCH);
    options |= EDIT_PASSWORD_LOW_FIRST;
    options |= EDIT_PASSWORD_LOW;
    options2 |= EDIT_PASSWORD_HIGH;
    // A password kept with the settings goes through the configuration
    // cipher, and is not stored at all without a configuration key.
    value_encrypted_set(true);
}

void Editbox::number_mode_set(int32_t cls)
{
    // EDIT_CLASS_ANY is refused too, so this setter cannot lift a class again.
    if (cls < EDIT_CLASS_DIGITS || cls > EDIT_CLASS_NUMBER)
        return;
    char_class = cls;
    options |= EDIT_NUMBER_MODE_LOW;
    options2 &= ~EDIT2_CALENDAR_OFFERED;
    if (cls == EDIT_CLASS_DIGITS || cls == EDIT_CLASS_DIGITS_POINT) {
        // These bits are EDIT_NO_CASE_MENU and, in the second word, EDIT2_NO_SPELL_CHECK: digits
        // have neither case nor spelling.
        options |= 0x80000;
        options2 |= 0x100;
    }
    if (cls == EDIT_CLASS_LETTERS || cls == EDIT_CLASS_HEX)
        options2 |= 0x40004;
    if (cls == EDIT_CLASS_HEX)
        options2 |= 0x100;
}

void Editbox::upper_case_only()
{
    // EDIT_LOWER is cleared so that only one case option remains; the value set next joins
    // EDIT_UPPER and EDIT_NO_CASE_MENU.
    options &= ~EDIT_LOWER;
    options |= 0x80080;
}

void Editbox::format_set(const EditboxFormat& f)
{
    format = f;
    multiline_set(false);
    options |= EDIT_FORMAT_LOW;
    options2 |= EDIT_FORMAT_HIGH;
    // A mask holds one byte per element.
    String t = text_get_narrow();
    // The text was fetched above while char_size still told its true form; switching first would
    // have UTF-16 units taken for bytes.
    layout_text.char_size = 1;
    // An empty text, or one the mask cannot take, is replaced by the blank mask.
    if (t.length == 0 || !format.reformat(t))
        t = format.blank_text();
    layout_text.text_assign(t);
    selection_clear();
    caret = format.first_stop(t);
    caret_line_cache = -1;
    refresh();
}

// ===== Change bracket =====

void Editbox::change_begin(bool record_undo)
{
    // The step is recorded before anyone is told, so it holds the text as it was even if a handler
    // changes something.
    if (record_undo)
        undo_record();
    // A handler may delete the editbox, so the reference is asked before each further owner and
    // before the window is told. The order is the editbox, its owners from the inside out, then
    // the window.
    const ControlRef self(this);
    change_before(this);
    for (Control* o = subcontrol_owner_get(); o && self.alive(); o = o->subcontrol_owner_get())
        o->change_before(this);
    if (self.alive() && parent_get())
        parent_get()->control_change_before(this);
}

void Editbox::change_end()
{
    const ControlRef self(this);
    change_after(this);
    for (Control* o = subcontrol_owner_get(); o && self.alive(); o = o->subcontrol_owner_get())
        o->change_after(this);
    if (self.alive() && parent_get())
        parent_get()->control_change_after(this);
    // The buttons are members of the editbox and may be touched only if it outlived the handlers.
    if (self.alive())
        feature_buttons_update();
}

void Editbox::refresh()
{
    if (!is_visible())
        return;
    // A text grown past the view or shrunk back into it needs the
    // vertical scrollbar shown or hidden: the layout pass again.
    if (multiline() && vscroll && !(options & EDIT_NO_VSCROLL)) {
        const bool need = layout_text.line_count() > layout_text.visible_line_count();
        // The layout pass runs only when the need for the bar differs from what is shown, not on
        // every edit.
        if (need != (vscroll_shown != 0))
            layout();
    }
    scrollbars_update();
    invalidate();
}

// ===== Control operations =====

void Editbox::font_update()
{
    Control::font_update();
    layout_font_take();
}

void Editbox::relayout(uint32_t flags)
{
    Control::relayout(flags);
    // A zoomed control may have changed its font size on the way.
    layout_font_take();
}

void Editbox::layout_font_take()
{
    const FontDescriptor& f = font_get();
    // The face's case counts too: it is what the font layer is asked for.
    if (layout_text.font == f && layout_text.font.face.equals(f.face))
        return;
    layout_text.font_set(f);
    // The advances and lines were measured in the old font.
    layout_text.layout_drop();
    // Both caches depend on the font; -1 marks them as unknown.
    label_width_cache = -1;
    caret_line_cache = -1;
    // A hidden editbox takes the font all the same; shown_changed lays it out when it appears.
    if (!is_visible())
        return;
    if (flag_test(CONTROL_FOCUSED))
        caret_update(false);
    refresh();
}

void Editbox::window_attaching()
{
    // The bars are made in the constructor, before the editbox is attached, so they get their
    // window here.
    if (vscroll)
        vscroll->parent_set(parent_get());
    if (hscroll)
        hscroll->parent_set(parent_get());
    // The feature buttons follow the editbox to its window.
    for (int32_t i = 0; i < feature_buttons.count; ++i)
        if (ButtonControl* b = feature_button_get(i))
            b->parent_set(parent_get());
}

void Editbox::shown_changed(bool shown)
{
    Control::shown_changed(shown);
    if (!shown) {
        hscroll_shown = 0;
        vscroll_shown = 0;
        dragging = 0;
        return;
    }
    // Hiding cleared the flags for shown bars, so the layout pass comes first and refresh then
    // compares against its result.
    layout();
    feature_buttons_update();
    refresh();
}

void Editbox::focus_changed(bool gained)
{
    if (!is_visible())
        return;
    feature_buttons_update();
    if (gained) {
        if (!caret_revalidate())
            caret_update(false);
    } else {
        mouse_selecting_end();
        caret_hide();
    }
}

void Editbox::scrollbar_changed(Control* bar, int value)
{
    // Testing bar first matters: without scrollbars, a null bar would equal the null hscroll.
    if (bar && bar == hscroll) {
        layout_text.h_scroll = value;
        caret_update(false);
        invalidate();
    } else if (bar && bar == vscroll) {
        // The vertical bar's value is a line number, the horizontal one's an offset for the
        // layout.
        top_line_set(value);
    }
}

} // namespace kx
