#pragma once
// Editbox (type code 4): the framework's text-entry control, a single-line
// field or a multi-line text area that the framework draws itself.
//
// The text lives in an embedded text layout, 8-bit in the control's code
// page or UTF-16; every position, length and limit counts characters of
// the stored form (bytes, or UTF-16 units). A single-line editbox never
// holds a line break; a multi-line one holds a lone LF unless the keep-
// line-breaks option is set. In UTF-16 text the caret never stands between
// the two units of a surrogate pair.
//
// Selection: mode 0 none (anchor -1), 1 ordinary from the anchor to the
// caret, 2 the same made word by word, 3 a rectangular (column) selection
// spanned by two points in layout coordinates.
//
// Every change of the text runs between change_begin and change_end, which
// tell the editbox, its owners up the subcontrol chain and then its window.
// The bracket is held by a scope guard, so an edit that fails half-way
// still closes it.
//
// Editboxes belong to the GUI thread.

#include "controls/base/kx_control.h"
#include "controls/edit/kx_input_format.h"
#include "controls/edit/kx_keystroke.h"
#include "core/runtime/kx_memory.h"
#include "draw/kx_text_layout.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kx {

class ButtonControl; // the feature buttons' class
class OleDataObject; // the data of a drag

// --- Option word, low ---
constexpr uint32_t EDIT_SELECT_ON_TAB = 0x1;
constexpr uint32_t EDIT_SELECTION_ALWAYS_SHOWN = 0x2;
constexpr uint32_t EDIT_TABS = 0x4;
constexpr uint32_t EDIT_LABEL_ABOVE = 0x8;
constexpr uint32_t EDIT_NO_CARET = 0x10;
constexpr uint32_t EDIT_FOCUS_FRAME = 0x20;
constexpr uint32_t EDIT_LOWER = 0x40;
constexpr uint32_t EDIT_UPPER = 0x80;
constexpr uint32_t EDIT_MOUSE_SELECTING = 0x100;
constexpr uint32_t EDIT_MULTILINE = 0x200;
constexpr uint32_t EDIT_READ_ONLY = 0x400;
constexpr uint32_t EDIT_NO_HSCROLL = 0x800;
constexpr uint32_t EDIT_NO_VSCROLL = 0x1000;
constexpr uint32_t EDIT_ALWAYS_OVERWRITE = 0x2000;
constexpr uint32_t EDIT_NO_PRINT = 0x8000;
constexpr uint32_t EDIT_CARET_FOLLOWS_POINTER = 0x10000;
constexpr uint32_t EDIT_WORD_WRAP_OFFERED = 0x20000;
constexpr uint32_t EDIT_NO_CASE_MENU = 0x80000;
constexpr uint32_t EDIT_NO_CHARACTER_MAP = 0x100000;
constexpr uint32_t EDIT_NO_STATISTICS = 0x200000;
constexpr uint32_t EDIT_WORD_WRAP_STORED = 0x400000;
constexpr uint32_t EDIT_NOT_SELECTABLE = 0x800000;
constexpr uint32_t EDIT_FIXED_PITCH_NOT_STORED = 0x1000000;
constexpr uint32_t EDIT_FIRST_BUTTON_IS_MENU = 0x2000000;
constexpr uint32_t EDIT_NO_FURTHER_TOOLS = 0x4000000;
constexpr uint32_t EDIT_FILES_OFFERED = 0x8000000;
constexpr uint32_t EDIT_NO_PASTE = 0x10000000;
// The "Fixed pitch" option is not offered. The password setter sets it (a
// password field keeps its fixed-pitch font), but it marks no password
// field: that is the layout's masking (password()).
constexpr uint32_t EDIT_NO_FIXED_PITCH_OPTION = 0x40000000;
constexpr uint32_t EDIT_NO_ENCODING_MENU = 0x80000000u;

// --- Option word, high ---
constexpr uint32_t EDIT2_NO_REVERSE = 0x1;
constexpr uint32_t EDIT2_TOOLS_DIRECT = 0x2;
constexpr uint32_t EDIT2_NO_CALCULATOR = 0x4;
constexpr uint32_t EDIT2_STEP_KEEPS_SUFFIX = 0x10;
constexpr uint32_t EDIT2_NO_CTRL_S = 0x20;
constexpr uint32_t EDIT2_SPIN_BUTTONS_ADDED = 0x40;
constexpr uint32_t EDIT2_CALENDAR_OFFERED = 0x80;
constexpr uint32_t EDIT2_NO_SPELL_CHECK = 0x100;
constexpr uint32_t EDIT2_NO_RIGHT_DRAG = 0x200;
constexpr uint32_t EDIT2_NO_SEARCH = 0x400;
constexpr uint32_t EDIT2_NO_OPTIONS_MENU = 0x800;
constexpr uint32_t EDIT2_KEEP_LINE_BREAKS = 0x1000;
constexpr uint32_t EDIT2_OPEN_IN_EDIT_PART = 0x2000;
constexpr uint32_t EDIT2_NEXT_BUTTON_ALT_ROW = 0x4000;
constexpr uint32_t EDIT2_NO_MACROS = 0x8000;
constexpr uint32_t EDIT2_UNICODE_OFFERED = 0x10000;
constexpr uint32_t EDIT2_UNICODE_NOT_OFFERED = 0x20000;
constexpr uint32_t EDIT2_NO_INTEGER_STEP = 0x40000;
constexpr uint32_t EDIT2_TRIM_PASTED = 0x80000; // pasted 8-bit text loses its blanks at both ends
constexpr uint32_t EDIT2_NO_SPEAK = 0x100000;
constexpr uint32_t EDIT2_SELECTION_BLINKS = 0x200000;
constexpr uint32_t EDIT2_BLINK_PHASE = 0x400000;
constexpr uint32_t EDIT2_WORD_RULE = 0x800000;
constexpr uint32_t EDIT2_VALUE_UTF16 = 0x1000000;
constexpr uint32_t EDIT2_RULED_LINES = 0x2000000;
constexpr uint32_t EDIT2_NO_SPEAK_ENTRY = 0x4000000;
constexpr uint32_t EDIT2_DATE_TIME_OFFERED = 0x8000000;
constexpr uint32_t EDIT2_TEXT_RAISED = 0x10000000;
constexpr uint32_t EDIT2_BACKGROUND_PLAIN = 0x20000000;

// The setters' groups of bits, set together.
constexpr uint32_t EDIT_RANGE_LOW = 0x80180000u;
constexpr uint32_t EDIT_RANGE_HIGH = 0x80103;
constexpr uint32_t EDIT_PASSWORD_LOW_FIRST = 0x41000000;
constexpr uint32_t EDIT_PASSWORD_LOW = 0x80380000u;
constexpr uint32_t EDIT_PASSWORD_HIGH = 0x48025;
constexpr uint32_t EDIT_FORMAT_LOW = 0x90380000u;
constexpr uint32_t EDIT_FORMAT_HIGH = 0x48105;
constexpr uint32_t EDIT_NUMBER_MODE_LOW = 0x80100000u;

// Selection modes.
constexpr int32_t EDIT_SELECT_NONE = 0;
constexpr int32_t EDIT_SELECT_ORDINARY = 1;
constexpr int32_t EDIT_SELECT_WORDS = 2;
constexpr int32_t EDIT_SELECT_BLOCK = 3;

// Character classes: which typed characters are accepted.
enum : int32_t {
    EDIT_CLASS_ANY = 0,
    EDIT_CLASS_DIGITS = 1,
    EDIT_CLASS_LETTERS = 2,
    EDIT_CLASS_ALNUM = 3,
    EDIT_CLASS_HEX = 4,
    EDIT_CLASS_DIGITS_POINT = 5,
    EDIT_CLASS_DIGITS_MINUS = 6,
    EDIT_CLASS_NUMBER = 7,
};

// Movement flags.
constexpr uint32_t MOVE_SHIFT = 0x1;
constexpr uint32_t MOVE_CTRL = 0x2;
constexpr uint32_t MOVE_ALT = 0x4;
constexpr uint32_t MOVE_ROUND_FORWARD = 0x200;

// text_insert flags.
constexpr uint32_t INSERT_NO_BRACKET = 0x1;
constexpr uint32_t INSERT_NO_UNDO = 0x2;
constexpr uint32_t INSERT_WIDE = 0x4;
constexpr uint32_t INSERT_WIDE_IF_STORED = 0x8;

// text_append flags.
constexpr uint32_t APPEND_NEW_LINE = 0x1;
constexpr uint32_t APPEND_RESET = 0x2;

// clipboard_copy flags.
constexpr uint32_t COPY_ALL = 0x1;
constexpr uint32_t COPY_ONLY_SELECTION = 0x2;
constexpr uint32_t COPY_EVEN_EMPTY = 0x4;
constexpr uint32_t COPY_NO_FALLBACK = 0x8;
constexpr uint32_t COPY_CUT = 0x10;
constexpr uint32_t COPY_LINE = 0x20;

// Value kinds of the spin buttons and stepping keys.
constexpr int32_t EDIT_VALUE_NONE = 0;
constexpr int32_t EDIT_VALUE_DECIMAL = 1;
constexpr int32_t EDIT_VALUE_INTEGER = 2;
constexpr int32_t EDIT_VALUE_DATE = 3;

struct EditboxFeatureButton {
    uint32_t kind_flags = 0;
    ButtonControl* button = nullptr;
};

// One undo step: the whole text as it was before an edit, in its stored
// form, with the selection state and the first visible line.
struct EditboxUndo {
    uint32_t kind = 0; // 0 while being recorded, 1 a whole-text snapshot
    String text;
    // caret, selection mode, anchor, press point (x, y), current point (x, y)
    int32_t selection[7] = {0, -1, -1, 0, 0, 0, 0};
    int32_t first_line = 0;
    int32_t char_size = 1;
    int32_t position = 0;
    int32_t count = 0;
};

// The undo list's bounds: the texts' budget in bytes and the step counts.
constexpr int64_t EDIT_UNDO_BUDGET = 0x200000;
constexpr int32_t EDIT_UNDO_MIN_STEPS = 11;
constexpr int32_t EDIT_UNDO_MAX_STEPS = 100;
// Spare bytes a step's text buffer may have, so that the buffer of the
// step the bounds drop can take the next step's text.
constexpr int32_t EDIT_UNDO_SLACK = 4096;

// Program-wide insert mode shared by every editbox: 1 insert, 0 overwrite.
uint8_t edit_insert_mode_get();
void edit_insert_mode_set(uint8_t on);

// A refused editing key: the system's "hand" sound. The count of beeps
// since the start of the process lets the tests see them.
void edit_beep();
uint64_t edit_beep_count();

// Save flags: only the selection is saved.
constexpr uint32_t EDIT_SAVE_SELECTION = 0x1;

// The spell check's results, and whether the speller library is there:
// when it is not, a question offers its download page (the program's
// speller_download_page, opened only as an https address); false then.
constexpr int32_t SPELL_RUN_STOPPED = 12914;
constexpr int32_t SPELL_RUN_NOT_RUN = 12915;
constexpr int32_t SPELL_RUN_COMPLETED = 12916;
bool spell_checker_present_ask(WindowBase* owner);

// The discard-paragraphs tool's choices (window/kx_dialog_slots.h): the
// six "DPC_*" settings of globals.ini section "Editbox" read, each value
// out of its range read as its default; and the first refusal of an OK
// in the dialog's order (null when the choices can run).
struct ParagraphsDiscardRequest;
void paragraphs_discard_settings_read(ParagraphsDiscardRequest& request);
const char* paragraphs_discard_refusal(const ParagraphsDiscardRequest& request);

// The layout of an editbox: the base's text length.
class EditboxLayout : public TextLayout {
public:
    int32_t length_chars() const override { return TextLayout::length_chars(); }
};

class Editbox;

// Gives an editbox's undo list up when the framework runs short of memory.
class EditboxUndoReleaser : public LowMemoryReleaser {
public:
    Editbox* box = nullptr;
    bool release() override;
};

class Editbox : public Control {
public:
    Editbox();
    Editbox(const Editbox& other);
    Editbox& operator=(const Editbox&) = delete;
    ~Editbox() override;

    // ===== Members =====
    EditboxLayout layout_text;
    int32_t caret = 0;
    int32_t select_mode = EDIT_SELECT_NONE;
    int32_t anchor = -1;
    Point press_point{0, 0};
    Point current_point{0, 0};
    int32_t bookmark_caret = -1;
    int32_t bookmark_h_offset = -1;
    int32_t bookmark_first_line = -1;
    int32_t default_command = 0;
    int32_t desired_x = 0;
    int32_t caret_line_cache = -1;
    EditboxFormat format;
    uint32_t options = EDIT_SELECT_ON_TAB;
    uint32_t options2 = 0;
    int32_t button_rows = 1;
    Rect corner_box{0, 0, -1, -1};
    int32_t button_placement = 0;
    String label;
    int32_t label_width_cache = -1;
    int32_t label_style = 96;
    int32_t limit = 0x7FFFFFFF;
    double maximum = 1.7e308;
    int32_t minimum_lines = 4;
    int32_t first_editable = 0;
    double minimum = -1.7e308;
    double step = 1.0;
    int32_t save_mode = 0;
    int32_t auto_scroll_countdown = 0;
    int32_t left_glyph = 0;
    Rect text_rect{0, 0, -1, -1};
    Rect icon_rect{0, 0, -1, -1};
    // The band across the top (drawn when its text is not empty) and the
    // left icon, drawn in place of the glyph; the icon is not owned.
    ControlCaption caption;
    Icon* icon = nullptr;
    Rect caption_rect_get();
    bool caption_contains(Point p);
    bool click(int x, int y, uint32_t flags) override;
    bool hit_test(int x, int y) override;
    bool cursor_apply(Point p) override;
    Vector<EditboxUndo> undo_list;
    int32_t undo_index = 0;
    int32_t undo_nesting = 0;
    EditboxUndoReleaser undo_releaser;
    int32_t value_kind = EDIT_VALUE_NONE;
    String copy_text;
    const char16_t* file_filter = u"Text Files (*.txt)";
    const char16_t* default_extension = u"TXT";
    int32_t char_class = EDIT_CLASS_ANY;
    uint8_t tab_distances_set = 0;
    String cue_text;
    uint8_t cue_text_wide = 0;
    uint32_t blink_tick = 0;
    int32_t drop_position = -1;
    int32_t drag_from = 0;
    int32_t drag_to = 0;
    uint8_t dragging = 0;
    int32_t drop_mode = 9;
    // The two embedded scrollbars, made through the factory: null until a
    // scrollbar class registers.
    Control* vscroll = nullptr;
    Control* hscroll = nullptr;
    uint8_t hscroll_shown = 0;
    uint8_t vscroll_shown = 0;
    uint8_t first_pass_no_vscroll = 0;
    Vector<EditboxFeatureButton> feature_buttons;
    ButtonControl* spin_up = nullptr;
    ButtonControl* spin_down = nullptr;

    // ===== Storage and text =====
    bool wide() const { return layout_text.char_size == 2; }
    // Makes a new editbox store UTF-16 before any text is set.
    void wide_set();
    int32_t length() const { return layout_text.length_chars(); }
    // The unit at a position (byte or UTF-16 unit); 0 outside.
    int32_t unit_at(int32_t pos) const { return layout_text.char_at(pos); }
    bool multiline() const { return (options & EDIT_MULTILINE) != 0; }
    bool selectable() const { return (options & EDIT_NOT_SELECTABLE) == 0; }
    bool masked() const { return !format.empty(); }
    bool password() const { return layout_text.password != 0; }
    // The code page of 8-bit text.
    int code_page() const;

    String text_raw_get() const { return layout_text.text; }
    // 8-bit: wide text through the code page, '?' for what it lacks.
    String text_get_narrow() const;
    // UTF-16 (a String of units).
    String text_get_wide() const;
    const char16_t* text_wide_ptr() const;
    // The stored text as units (bytes widened for 8-bit text).
    std::u16string units_get() const;
    String& text_get(String& out) override;

    // 8-bit text: storage becomes 8-bit, then the post-processing.
    bool text_set(const char* s) override;
    bool text_assign(const String& s);
    // UTF-16 text: storage becomes UTF-16; no normalisation, no caret clamp.
    bool text_set_w(const char16_t* s) override;
    bool text_set_w_n(const char16_t* s, int32_t n);
    bool text_set_converted(const char* s);
    bool text_set_narrow_converted(const char16_t* s);
    bool text_set_stored(const String& s);
    void content_set(const String& s, uint32_t flags);
    void clear() override;
    bool text_is_empty() override { return length() == 0; }
    int text_length_get() override { return length(); }

    // Line breaks, case and character class for text entering the editbox.
    virtual void text_normalize(String& s);
    virtual void text_normalize_wide(String& s);
    // The same on units of the stored form.
    void units_normalize(std::u16string& u) const;

    // Value exchange: 8-bit text as such (UTF-16 with EDIT2_VALUE_UTF16),
    // wide text as UTF-8 (UTF-16 with the bit).
    void value_get(Var& out) override;
    bool value_set(const Var& v) override;

    // ===== Further accessors =====
    // Nothing but space, CR, LF and tab.
    bool text_is_blank() override;
    bool text_equals(const char* s) override;
    // The character after the caret (0 at the end).
    int32_t char_at_caret() const { return unit_at(caret); }
    // The one selected character of an ordinary selection, else -1.
    int32_t selected_char_get() const;
    // The visible text of a line (the caret line for -1).
    String line_text_get(int32_t line);
    // The first integer written in the text, 0 when none.
    int32_t int_get() const;
    void selection_range_get(int32_t& from, int32_t& to) const;
    String selection_or_text_get();
    int32_t anchor_line_get();
    int32_t selection_line_count();
    bool all_selected() const;
    bool nearly_all_selected() const;
    // The caret and a position in pixels: x in the line, y of the line
    // (multi-line only) from the first visible line.
    Point caret_pixel_get() { return position_pixel_get(caret); }
    Point position_pixel_get(int32_t pos);
    // Another editbox's text in its form, then its selection and caret.
    void copy_from(Editbox& other);
    bool caret_move_within_line(int32_t n);
    // A String in the stored form appended on a new line.
    bool text_append_string(const String& s);

    // ===== Setters =====
    virtual void multiline_set(bool on);
    void limit_set(int32_t n);
    void range_set(double lo, double hi);
    void password_set();
    void number_mode_set(int32_t cls);
    void upper_case_only();
    void format_set(const EditboxFormat& f);
    void word_wrap_set(bool on);

    // ===== Change notification =====
    virtual void change_begin(bool record_undo);
    virtual void change_end();
    // ===== Undo and redo =====
    // Records a step for the current text; null while recording is
    // suspended or when the text cannot be copied (the edit goes ahead).
    EditboxUndo* undo_record();
    bool undo();
    bool redo();
    void undo_suspend() { ++undo_nesting; }
    void undo_resume()
    {
        if (undo_nesting > 0)
            --undo_nesting;
    }
    void undo_reset();
    void edit_state_reset();
    void clear_narrow();
    void clear_wide();
    // Asked before undo switches the text between 8-bit and UTF-16 storage
    // (char_size 1 or 2); false refuses the step. The window's query is
    // wired with the encoding conversions.
    virtual bool text_form_change_allowed(int32_t) { return true; }
    // Bytes of text the undo list holds.
    int64_t undo_bytes() const;
    void refresh();

    // ===== Lines and positions =====
    int32_t caret_line_get();
    int32_t caret_column_get();
    int32_t line_of(int32_t pos);
    int32_t line_start_get(int32_t line);
    int32_t line_end_get(int32_t line);
    bool position_valid(int32_t pos) const { return pos >= 0 && pos <= length(); }
    // Moves a UTF-16 position off the second unit of a surrogate pair.
    bool surrogate_adjust(int32_t& pos, bool forward) const;
    bool position_clamp(int32_t& pos);
    bool caret_revalidate();
    // The units of one character at pos going forward (CR LF, LF CR and a
    // surrogate pair as one), and going back from pos.
    int32_t char_units_forward(int32_t pos) const;
    int32_t char_units_back(int32_t pos) const;

    // ===== Selection =====
    bool has_selection() const;
    bool has_ordinary_selection() const;
    bool selection_get(int32_t& a, int32_t& c) const;
    int32_t selection_start() const;
    int32_t selection_end() const;
    int32_t selection_length() const;
    // The selected text in the stored form (a rectangle: each line's slice
    // with CR LF).
    String selection_text_get();
    void selection_clear();
    void selection_collapse(bool to_end);
    void selection_set(int32_t a, int32_t c);
    bool select_all(bool caret_at_end);
    int32_t selection_anchor_get() const;
    void select_on_entry();
    void tab_focus_arrived() override { select_on_entry(); }
    // A rectangular selection between two points in layout coordinates.
    void block_select(Point a, Point b);
    void block_rect_get(Point& first, Point& second, uint32_t flags);
    void selection_changed_notify();

    // ===== Caret placement and view =====
    bool caret_move(int32_t pos, bool update_caret);
    bool caret_move_on_line(int32_t line, int32_t pos, bool update_caret);
    bool caret_keep_visible();
    bool position_keep_visible(int32_t pos);
    // The anchor and then the caret of an ordinary selection, else the
    // caret.
    void selection_keep_visible();
    void top_line_set(int32_t line);
    void scrollbars_update();
    void caret_update(bool remember_x);
    int32_t position_x(int32_t pos);

    // ===== Editing =====
    bool char_type(int32_t c);
    bool text_insert(const void* text, int32_t n, uint32_t flags, int32_t select_mode_after);
    bool text_append(const char* text, uint32_t flags);
    bool text_append_w(const char16_t* text, uint32_t flags);
    bool caret_at_end() const { return caret >= length(); }
    bool sign_key(int32_t c);
    bool char_delete(bool backspace);
    bool range_delete(int32_t from, int32_t to);
    bool selection_delete();
    bool line_delete();
    bool word_delete_left();
    bool word_delete_right();
    virtual bool clipboard_copy(uint32_t flags);
    bool cut();
    // Pastes the clipboard's text in place of the selection.
    bool paste();
    // Whether Paste is offered: text on the clipboard.
    virtual bool paste_available();

    // ===== Caret movement =====
    bool caret_left(uint32_t flags);
    bool caret_right(uint32_t flags);
    bool caret_up(uint32_t flags);
    bool caret_down(uint32_t flags);
    bool caret_home(uint32_t flags);
    bool caret_end(uint32_t flags);
    bool word_left(uint32_t flags);
    bool word_right(uint32_t flags);
    bool caret_to_start(uint32_t flags);
    bool caret_to_text_end(uint32_t flags);
    bool caret_to_line(int32_t line, uint32_t flags);
    bool caret_to_position(int32_t pos, uint32_t flags);
    bool caret_move_by(int32_t n);

    // ===== Key bindings =====
    // The single place where a keystroke becomes an editing action; false
    // hands the key on to the window.
    bool key_down(uint32_t key, uint32_t modifiers) override;
    virtual bool auto_indent_newline();
    // Called after every character typed into the text; nothing here.
    virtual void character_typed(int32_t, uint32_t) {}
    bool page_down(uint32_t modifiers);
    bool page_up(uint32_t modifiers);
    bool char_overtype(int32_t c);
    void date_time_insert_ask();
    void insert_mode_toggle();
    bool insert_mode_get() const { return edit_insert_mode_get() != 0; }
    // Inside a table's cell editor (a table among the owners).
    bool in_table_cell() const;
    // Starts or stops recording keystrokes into a slot (0: the quick
    // macro; stopping with 0 saves into the slot named at the start).
    void macro_record_toggle(int32_t slot);

    // ===== Tool entry points =====
    // Each answers false, "not handled" (the key passes on to the window),
    // until its tool is built.
    // Keystroke macros (kx_edit_macros.cpp). Playing a running recording
    // stops it first (stored in n, or the slot it was started for); the
    // keys then reach the window as command 11223, one undo step for the
    // whole playback. True: the key was handled.
    virtual bool macro_play(int32_t n);
    bool macro_keys_play(const Vector<Keystroke>& keys);
    // The macro manager through the dialog slot; false when the editbox
    // cannot take a macro (hidden, disabled, read-only) or no manager is
    // installed.
    virtual bool macro_manager_open();
    // Speaks the selection, else the text from the caret on (the whole
    // text with the caret at its end) through the dialog slot's speech;
    // never a password. True when it was handed to the speech, false (the
    // key passes on) when there is nothing to speak or no speech installed.
    virtual bool speak_text();
    // Stepping (kx_edit_stepping.cpp): the integer at the caret by delta,
    // the value by the step up or down, or by any delta; the number written
    // around a position.
    virtual bool integer_step(int32_t delta);
    virtual bool value_step(bool up);
    bool value_step_by(double delta);
    double number_at_position(int32_t pos) const;
    double number_at_selection() const;

    // Feature buttons (kx_edit_features.cpp). Kind flags of an element:
    static constexpr uint32_t FEATURE_NEEDS_FOCUS = 0x1;    // enabled only while focused
    static constexpr uint32_t FEATURE_NEEDS_TEXT = 0x2;     // enabled only while there is text
    static constexpr uint32_t FEATURE_FOCUSABLE = 0x8;
    static constexpr uint32_t FEATURE_ALT_ROW = 0x10;       // the alternative row layout
    static constexpr uint32_t FEATURE_FONT_STEP = 0x100;
    static constexpr uint32_t FEATURE_NO_MARGINS = 0x200;
    static constexpr uint32_t FEATURE_HIDDEN_IN_ROW = 0x400;
    static constexpr int32_t EDIT_COMMAND_CLEAR = 11075;
    static constexpr int32_t EDIT_COMMAND_OPEN_WEBSITE = 11091;
    static constexpr int32_t EDIT_COMMAND_CALENDAR = 11156;
    static constexpr int32_t EDIT_COMMAND_OPEN_FILE = 11160;
    static constexpr int32_t EDIT_COMMAND_PASTE = 11196;
    static constexpr int32_t EDIT_COMMAND_CONTEXT_MENU = 11214;
    static constexpr int32_t EDIT_COMMAND_COPY_ALL = 11219;
    static constexpr int32_t EDIT_COMMAND_SPIN_DOWN = 11363;
    static constexpr int32_t EDIT_COMMAND_SPIN_UP = 11364;
    static constexpr int32_t EDIT_COMMAND_HELP = 11377;
    ButtonControl* feature_button_add(const char* text, int32_t command, const char* tip, uint32_t flags,
                                      Icon* icon, const char* shortcut);
    ButtonControl* feature_button_insert(int32_t index, const char* text, int32_t command, const char* tip,
                                         uint32_t flags, Icon* icon, const char* shortcut);
    ButtonControl* calendar_button_add();
    ButtonControl* menu_button_add();
    ButtonControl* menu_button_add_first();
    ButtonControl* copy_button_add(int32_t style);
    ButtonControl* clear_button_add();
    ButtonControl* help_button_add(int32_t style);
    ButtonControl* open_button_add();
    ButtonControl* paste_button_add();
    ButtonControl* open_website_button_add();
    // The value becomes a decimal; the two spin buttons come the first time.
    void spin_buttons_add();
    ButtonControl* feature_button_get(int32_t n) const;
    void feature_buttons_update();
    bool feature_buttons_shown() const;
    int32_t feature_button_height();
    // Lays the buttons out in r by the placement; r loses their room. With
    // the menu button first, the corner box may grow into the free edge:
    // dw and dh say by how much.
    void feature_buttons_place(Rect& r, int32_t vw, int32_t hh, int32_t& dw, int32_t& dh);
    // The layout pass: the label, the caption band, the scrollbars, the
    // feature buttons, the left icon and the text rectangle share out the
    // outer rectangle; false (nothing done) without a window or room.
    bool layout_pass();
    // The inner-rectangle update runs the layout pass.
    void layout() override;
    // Room for the minimum lines of a multi-line editbox (one line
    // otherwise), its horizontal scrollbar when it would show, a label
    // above, the text margins, the border and a row of feature buttons.
    int min_height_get(int width) override;
    void enabled_changed(bool enabled) override;
    // The spin buttons' symbols follow their framework settings.
    void framework_setting_changed(uint32_t code, int value) override;
    // A feature button's command: the spins step, the rest go to the
    // context menu's dispatch.
    bool feature_command(int32_t command);
    // A feature button's click that no command handler took runs its
    // command here.
    bool subcontrol_clicked(Control* c) override;
    // The context menu's command dispatch (menu_command).
    virtual bool command_dispatch(int32_t command) { return menu_command(command); }
    // Search (kx_edit_search.cpp) on the program's shared options
    // (search_global): the search window opened with the selection as its
    // search text, replacing or not; the window shown over a visible,
    // enabled editbox whose text is not blank; the last search repeated.
    // Each answers true: the key or command is handled.
    virtual bool search_window_open(bool replace);
    bool search_window_show(const std::u16string& initial);
    virtual bool search_again(bool backward);
    // A text found from the caret forward with default options and
    // selected; false when not there.
    bool find(const char* text);
    bool find_w(const char16_t* text);
    bool search_text_present() const;
    // The search-across-lines form of the text: every line break one LF,
    // or CR LF with EDIT2_KEEP_LINE_BREAKS, as one undoable change; true
    // when that changed the text.
    bool line_breaks_unify();
    // The statistics window (kx_edit_statistics.cpp): a UTF-16 report of
    // "name:<tab>value" lines as a table, the whole report copied when the
    // window ends through "Copy"; a null title is "Editbox Statistics".
    virtual void statistics_show(const String& report, const char16_t* title);
    virtual void cursor_report_show();
    // The bookmark (kx_edit_links.cpp): the caret, the horizontal offset
    // and the first visible line. bookmark_return is false without one.
    virtual bool bookmark_return();
    virtual bool bookmark_set();
    bool bookmark_offered() const;
    // Hyperlinks (kx_edit_links.cpp). Flags:
    static constexpr uint32_t LINK_SILENT = 0x1;        // no message on failure
    static constexpr uint32_t LINK_CLEAN_ALT = 0x2;     // the second clean-up form
    static constexpr uint32_t LINK_ADDRESS_MAILTO = 0x4; // a bare address gets "mailto:"
    static constexpr uint32_t LINK_TEXT_WIDE = 0x40;    // the text given is UTF-16
    static constexpr uint32_t LINK_CARET_FLAGS = 0x2E;  // the caret search's
    // Whether a link starts at pos of the UTF-16 text (the link scanner's
    // rule, with the scanner's flags among flags).
    virtual bool hyperlink_test(const String& text_w, int32_t pos, uint32_t flags);
    // The link around pos (UTF-16 out); the text is UTF-16 with
    // LINK_TEXT_WIDE, else 8-bit in the control's code page.
    virtual bool hyperlink_find(const String& text, int32_t pos, String& link, uint32_t flags);
    // The link of the ordinary selection, else around the caret or the
    // position before it (UTF-16 out).
    bool hyperlink_get(String& link, uint32_t flags);
    // Finds and opens the link; a message at the editbox when none is found
    // (unless LINK_SILENT).
    virtual bool hyperlink_visit(uint32_t flags = 0);
    // Cleans a UTF-16 link and opens it through the desktop's opener: only
    // http, https, ftp and mailto addresses and file: links naming an
    // existing plain document (never a program). An error box on failure
    // unless LINK_SILENT.
    virtual bool hyperlink_open(const String& link_w, uint32_t flags);
    // The cursor report: "section/name:<tab>value" lines in UTF-16; false
    // (empty) for a hidden or empty editbox.
    bool cursor_report(String& report);
    // The number prompts: a line (1 to the line count) or a character
    // offset (1 to the length); false when the editbox cannot jump or the
    // prompt was cancelled.
    virtual bool jump_to_line();
    virtual bool jump_to_offset();
    // The editbox tools (kx_edit_tools.cpp), through the dialog slots: the
    // calendar on the date in the selection or text (today when none), the
    // calculator on the number at the selection, the character map on the
    // selected character or the one after the caret. Each window opens
    // beside the editbox; a read-only or disabled editbox gets no result.
    // False when the editbox is hidden or disabled (the calculator also
    // with EDIT2_NO_CALCULATOR) or the tool's window is not installed;
    // a cancelled window still answers true.
    virtual bool calendar_insert_date();
    virtual bool calculator_open();
    virtual bool character_map_open();
    // Where the character maps put the characters the user confirms: in
    // place of the selection, none selected afterwards. A read-only or
    // disabled editbox takes none (false).
    bool map_characters_insert(const char16_t* text, int32_t n);
    bool map_characters_insert_narrow(const char* text, int32_t n);
    // The text as a web address ("http://" put in front of one without a
    // scheme) opened through the desktop's opener, under the hyperlinks'
    // rules; never a password. False when it was not opened.
    bool website_open();
    // Spell check (kx_edit_spell.cpp). The command (11257, Ctrl+E): nothing
    // (12915) without a speller download page, in a password field or a
    // read-only editbox; else one run with the selection kept visible. A
    // run: 12914 stopped by the user, 12915 not run, 12916 completed.
    int32_t spell_check_command(int32_t command_id);
    virtual int32_t spell_check_run();
    // The speller ready with the configured language (SC_Language); its
    // boxes over owner. Other spell-checking windows call it too.
    static bool spell_check_open(WindowBase* owner);
    // May move the position and lower the limit of the next search; true
    // ends the run as completed. Nothing here.
    virtual bool spell_check_range_adjust(int32_t& /*position*/, int32_t& /*limit*/) { return false; }
    // The blinking highlight of the selection on or off.
    void selection_blink_set(bool on);
    // The ordinary selection's rectangle in window coordinates; false when
    // there is none or the editbox is not laid out.
    bool selection_rect_window_get(Rect& out);
    // Ctrl+Shift+L and Ctrl+Shift+U (kx_edit_transforms.cpp).
    virtual bool lower_case();
    virtual bool upper_case();
    // One tab (a multi-line editbox that takes tabs) or one space before
    // every line of the selection or the text, or one leading tab or space
    // removed from each (kx_edit_paragraphs.cpp).
    virtual bool lines_indent_tab();
    virtual bool lines_unindent();
    bool lines_indent_space();
    // The current date and time in the form the user chooses (the dialog
    // kit's chooser, dialog_slots): false when cancelled or when none is
    // installed.
    virtual bool datetime_format_choose(String& text);

    // ===== Text transforms =====
    // The range a transform works on: kind 0 the whole text, 1 an ordinary
    // selection, 3 a rectangle; first and last position (inclusive).
    struct TransformRange {
        int32_t kind = 0;
        int32_t start = 0;
        int32_t end = -1;
        String text;
        uint8_t reversed = 0;
        uint8_t break_added = 0;
    };
    using TransformFunction = int (*)(String&, int);
    bool transform_run(TransformFunction fn, uint32_t flags, int* result, int argument);
    bool transform_range_get(TransformRange& r, uint32_t flags);
    void transform_range_put(TransformRange& r, uint32_t flags);
    bool range_replace(const char* text, int32_t n, int32_t position, int32_t count, bool notify);
    bool range_replace_w(const char16_t* text, int32_t n, int32_t position, int32_t count, bool notify);
    // Case kinds: 0 lower, 1 upper, 2 sentence, 3 title, 4 toggled.
    bool case_convert(int32_t kind);
    bool sentence_case() { return case_convert(2); }
    bool title_case() { return case_convert(3); }
    bool toggle_case() { return case_convert(4); }
    bool characters_reverse();
    // The lines of the selection (or the whole text) in reverse or random
    // order; a selection that starts inside a line gets a line break
    // before the result.
    bool paragraphs_reverse();
    bool paragraphs_shuffle();

    // ===== Paragraph tools (kx_edit_paragraphs.cpp) =====
    // A paragraph is a line with its line break (CR LF, a lone CR or a
    // lone LF). Each tool works on the selection or the whole text and
    // changes it as one undoable edit.
    // Sorted ascending (case folded first), each line keeping its break.
    bool paragraphs_alphabetize();
    // Every line equal to an earlier non-empty one removed (compared
    // without its break), the count told in a box; the count, -1 when the
    // tool could not run.
    int32_t paragraphs_discard_duplicates();
    // The discard dialog, the chosen test and the result box.
    bool paragraphs_discard_containing();
    // The content tests ("DPC_How") and the find flags.
    static constexpr int32_t DISCARD_CONTAINS = 0;
    static constexpr int32_t DISCARD_LACKS = 1;
    static constexpr int32_t DISCARD_PREFIX = 2;
    static constexpr int32_t DISCARD_SUFFIX = 3;
    static constexpr int32_t DISCARD_MEMBER = 4;
    static constexpr int32_t FIND_IGNORE_CASE = 0x1;
    static constexpr int32_t FIND_WHOLE_WORDS = 0x2;
    // The paragraphs the test holds for cut out; the number discarded (0
    // when the text stays as it was, -1 when the tool cannot run). The
    // search text is converted to the editbox's storage with its code
    // page.
    int32_t paragraphs_discard_by_content(const char* search, int32_t find_flags, int32_t how);
    int32_t paragraphs_discard_by_content_wide(const char16_t* search, int32_t find_flags, int32_t how);
    // Comparison 5: shorter than limit; 6: longer than limit (characters,
    // the break not counted).
    int32_t paragraphs_discard_by_length(int32_t comparison, int32_t limit);
    // Two spaces after a ". " sentence end, every other run of spaces one;
    // the number of changes, told in a box (-1 when the tool cannot run).
    int32_t spaces_normalize();
    // Spaces and tabs before every line end removed and the count told in
    // a message box; an unchanged text keeps its undo list. The count, -1
    // for an empty editbox.
    int32_t trailing_spaces_trim();
    // Header text: RFC 2047 encoded words decoded (the bytes around them
    // read as Windows-1252), or the text written as UTF-8 encoded words,
    // line by line. Text without a well-formed encoded word fails.
    bool mime_header_decode();
    bool mime_header_encode();
    // Kinds 1 BASE64, 2 Quoted-Printable, 3 UTF-7, 4 UUENCODE, 5 HTML,
    // 6 URL, 7 UTF-8, 10 hex.
    bool encoding_convert(bool decode, int32_t kind);
    // Storage switched between 8-bit and UTF-16 as one undoable step
    // (characters the code page lacks become '?').
    bool unicode_toggle();
    // Text kept in the present storage, converted when given in the other.
    bool text_set_in_form(const char* s);
    bool text_set_in_form_w(const char16_t* s);
    void clear_any();
    void fixed_pitch_set(bool on);
    bool fixed_pitch_toggle();

    // ===== Context menu, options and setters (kx_edit_menu.cpp, kx_edit_options.cpp) =====
    // The menu is built afresh for each opening; an entry is added only in
    // the states where its command can act.
    bool context_menu_build(Menu& menu, uint32_t source, Point at) override;
    bool menu_command(int id) override;
    virtual void edit_menu_add(Menu& menu);
    virtual void tools_menu_add(Menu& menu);
    virtual void text_menu_add(Menu& menu);
    // The "Editbox options" check entries.
    virtual void options_menu_add(Menu& menu);
    // "Statistics" in the tools, for a disabled editbox too.
    void statistics_entry_add(Menu& menu);
    // For derived classes: before and after the option entries, before the
    // tools and after the further tools.
    virtual void options_menu_before(Menu&) {}
    virtual void options_menu_after(Menu&) {}
    virtual void tools_menu_before(Menu&) {}
    virtual void tools_menu_after(Menu&) {}
    // The selection's length for the menu; a rectangle counts as 0x7fffffff.
    int32_t menu_range_length() const;
    // The encoding adapters: the String changed in place, the argument
    // unused; 0 on success.
    static int transform_base64_decode(String& s, int);
    static int transform_base64_encode(String& s, int);
    static int transform_qp_decode(String& s, int);
    static int transform_qp_encode(String& s, int);
    static int transform_uudecode(String& s, int);
    static int transform_uuencode(String& s, int);
    static int transform_html_decode(String& s, int);
    static int transform_html_encode(String& s, int);
    static int transform_url_decode(String& s, int);
    static int transform_url_encode(String& s, int);
    // Setters.
    void incdec_set(double lo, double hi);
    bool format_sign_set(uint8_t c);
    void ruled_lines_set(bool on);
    void tab_width_chars_set(int32_t n);
    void tab_width_pixels_set(int32_t n);
    void tab_width_inches_set(double x);
    void tab_distances_apply();
    bool word_wrap_toggle();
    // Text setters: by a byte-order mark, with a reset, as an undoable edit,
    // and in place of an ordinary selection.
    bool text_set_from_string(const String& s);
    bool text_equals_string(const String& s);
    bool text_set_reset_narrow(const char* s);
    bool text_set_reset(const char16_t* s);
    bool text_set_undoable(const char* s, bool reset_selection = false);
    // The same with UTF-16 text: the storage becomes UTF-16.
    bool text_set_undoable_w(const char16_t* s, bool reset_selection = false);
    bool selection_replace(const char* s);
    bool selection_replace_w(const char16_t* s);
    // Settings: word wrap and fixed pitch with the options, the selection
    // and undo list reset after a loaded value.
    bool options_exchange(Serializer& s) override;
    bool value_exchange(Serializer& s) override;

    // ===== Mouse =====
    // A point of the control (window drawing coordinates) in layout
    // coordinates (the text laid out from its first line, unscrolled), and
    // the position under it with its line.
    Point layout_point_get(Point p);
    int32_t position_at_point(Point p, int32_t& line);
    bool caret_to_point(Point p);
    bool caret_to_end();
    void mouse_selecting_set(bool on);
    void mouse_selecting_end();
    bool mouse_selecting() const { return (options & EDIT_MOUSE_SELECTING) != 0; }
    // The selection follows a point while the primary button selects.
    void selection_follow_point(Point p);
    // The word around a position (UTF-16 word rule), as a range.
    void word_range_at(int32_t pos, int32_t& from, int32_t& to) const;
    bool mouse_down(int x, int y, uint32_t flags) override;
    bool mouse_up(int x, int y, uint32_t flags) override;
    bool mouse_move(int x, int y, uint32_t flags) override;
    bool double_click(int x, int y, uint32_t flags) override;
    void timer_tick() override;
    bool mouse_wheel_own(int x, int y, double notches) override;
    // Scrolling by lines and pages, for the read-only text control too.
    bool top_line_move_by(int32_t n);
    bool scroll_down(uint32_t modifiers);
    bool scroll_up(uint32_t modifiers);
    bool scroll_page_down(uint32_t modifiers);
    bool scroll_page_up(uint32_t modifiers);
    // A press on the selected text that could become a drag: the release
    // then places the caret. Dragging the text out comes with drag and
    // drop; a password field never starts one.
    bool drag_pending = false;
    // Where the pointer was last seen while selecting.
    Point mouse_last{0, 0};

    // ===== Painting =====
    void paint(DeviceContext& dc) override;
    // The background beside and under the text (derived controls paint
    // their own area); false stops the painting.
    virtual bool gutter_paint(DeviceContext& dc);
    void clip_exclude(HRGN region) override;
    // The label holds a character other than blanks.
    bool label_shown() const;
    // The label's strip of the outer rectangle: the top 1.2 lines with
    // EDIT_LABEL_ABOVE, else the left as wide as the label.
    Rect label_rect_get();
    // The text colour with the focus shade.
    virtual uint32_t text_colour_shaded();

    // ===== Control operations =====
    // The layout draws and measures in the control's font: it takes the
    // font again whenever the control's changes (font_update, and font_set
    // or a zoom through relayout); the label is measured again.
    void font_update() override;
    void relayout(uint32_t flags) override;
    void layout_font_take();
    void shown_changed(bool shown) override;
    void window_attaching() override;
    void focus_changed(bool gained) override;
    void scrollbar_changed(Control* bar, int value) override;

    // ===== Drag and drop, pasted and dropped files, open from file (kx_edit_drop.cpp) =====
    // The selection state when a drag of the selection began (caret, mode,
    // anchor, press point, current point): a drop back into the editbox
    // undoes to it.
    int32_t drag_state[7] = {0, -1, -1, 0, 0, 0, 0};
    // file_open flags.
    static constexpr uint32_t FILE_OPEN_SILENT = 0x1;         // no message when the file cannot be read
    static constexpr uint32_t FILE_OPEN_REPLACE = 0x2;        // the file becomes the whole text
    static constexpr uint32_t FILE_OPEN_FORM_FROM_FILE = 0x4; // a byte-order mark makes the storage UTF-16, else 8-bit
    // Something dragged over the editbox: false refuses it. Text and files
    // are taken; the caret follows the pointer, or with a selection the
    // place under it is shown as the drop position.
    bool drag_over(PfDataObject* data);
    bool drop_accepts(PfDataObject* data) override { return drag_over(data); }
    // The selection dragged out (a password never is): copied, or moved
    // with the setting EditboxTextDragable at 2.
    bool drag_begin(int x, int y, intptr_t argument) override;
    bool right_down(int x, int y, uint32_t flags) override;
    // The drag's image: the selection's first line on the highlight colour.
    virtual void drag_image_build(OleDataObject& data);
    // Text dropped, in both forms: false refuses the drop.
    using Control::drop;
    virtual bool drop(const DropDescription& drop, const String& text, const String& text_w);
    bool text_dropped(const DropDescription& d, const String& text, const String& text_w) override
    {
        return drop(d, text, text_w);
    }
    // Files dropped (UTF-16 paths) go to the files question.
    bool files_dropped_w(const DropDescription& drop, const Vector<String>& paths) override;
    // The clipboard's file list, through the files question.
    virtual bool files_paste();
    // The "What" / "Where" question (unless the paste choice drop_mode
    // fixes the mode) and the files inserted by the mode; false when the
    // editbox takes no files.
    virtual bool files_paste_ask(const Vector<String>& paths, const char* title, const char* message, Icon* icon);
    // Text in the stored form inserted as one undoable change: mode 0 at
    // the caret over the selection, 1 appended, 2 in place of everything.
    virtual bool text_insert_by_mode(const String& text, int32_t mode);
    // Clipboard text in the two forms, through the paste's rules.
    bool paste_text(const String& text);
    bool paste_text_w(const String& text);
    // At or after the ordinary selection's start and before its end.
    bool position_in_selection(int32_t pos) const;
    // The file dialogs' filter: file_filter's description, then the pattern
    // it names in brackets ("*.*" without one), each ending in a NUL.
    std::u16string file_dialog_filter() const;
    // "Open from file": the file dialog, the question and the file.
    void open_from_file_command();
    // The file's text inserted (UTF-16 path, or an 8-bit one); false when it
    // cannot be read.
    bool file_open(const String& path, uint32_t flags);
    bool file_open_narrow(const char* path, uint32_t flags);
    // "Save to file": the save dialog, the question whether the selection
    // or all is saved, then the file. Only while attached to a window.
    void save_as();
    // Writes the text, or the selection with EDIT_SAVE_SELECTION, to the
    // file at the UTF-16 path; false, with the failure shown, when it could
    // not be written.
    bool file_save(const String& path, uint32_t flags);
    // The bytes to write: 8-bit text as it is, UTF-16 text in the form of
    // the file at the path by its byte-order mark (UTF-8, UTF-16 big- or
    // little-endian), line breaks as CR LF. True from a derived class
    // cancels the save; the second runs after a successful write.
    virtual bool text_write(const String& path, uint32_t& flags, String& bytes);
    virtual void text_written(const String&, uint32_t, const String&) {}
    // "&Print": the text-printing window over the editbox's window (titled
    // with the document's title, null for "Editbox Contents"), then the
    // text on the printer. True from print_before cancels.
    void print(const char16_t* title);
    virtual bool print_before() { return false; }
    // For derived classes; true takes the step over: before a paste, with
    // the paste's text ready (stored form), before files are offered, and
    // before and after a file is read.
    virtual bool paste_before() { return false; }
    virtual bool paste_text_ready(String&) { return false; }
    virtual bool files_offer_before(const Vector<String>&) { return false; }
    virtual bool file_read_before(const String&) { return false; }
    virtual bool file_read_after(const String&, String&) { return false; }

private:
    void drop_mark_show(int32_t pos);
    bool paste_units(std::u16string u);
    // A file's bytes, or UTF-16 text, as units of the stored form.
    std::u16string file_units_for_storage(const String& bytes) const;
    std::u16string units_for_storage(const std::u16string& text) const;
    // The whole text replaced inside a change bracket the caller holds.
    void text_whole_replace(std::u16string u, bool caret_to_end_after);
    // The text of the layout replaced whole (units of the stored form).
    void units_store(const std::u16string& u);
    // Units of text given as 8-bit or UTF-16 brought to the stored form.
    std::u16string units_from(const void* text, int32_t n, bool given_wide) const;
    // Replaces count units at pos, cutting the text to the limit; false
    // when pos lies outside the text.
    bool units_replace(int32_t pos, int32_t count, const std::u16string& u);
    bool char_accepted(int32_t& c) const;
    void empty_selection_drop();
    void text_post_process();
    bool move_with_shift(int32_t target, uint32_t flags);
    bool shift_rule_at_edge(uint32_t flags);
    void scrollbars_make();
    // The lines and column spans a rectangular selection covers.
    struct BlockSpan {
        int32_t line, from, to;
    };
    std::vector<BlockSpan> block_spans();
};

// Makes and copies editboxes for the factory.
Control* editbox_create();
Control* editbox_copy(const Control& source);

} // namespace kx
