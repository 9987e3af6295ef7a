// The spell-check window: one misspelled word, its suggestions and the
// five answers.

#include "controls/windows/kx_spell_check_window.h"

#include "controls/windows/kx_message_window.h"
#include "core/text/kx_codepage.h"
#include "system/config/kx_globals_ini.h"
#include "system/config/kx_ini.h"
#include "system/config/kx_speller.h"
#include "system/process/kx_pump.h"
#include "window/kx_position_text.h"

#include <string>
#include <string_view>

namespace kx {

namespace {

// Caption, window menu, maximize and minimize boxes, sizing border, modal
// over the owner.
constexpr uint32_t k_style = 0x3f;
constexpr uint32_t k_arrange = LAYOUT_GROW;
// The size asked for when no stored size applies, in the window system's
// text units (average characters by points).
constexpr double k_default_width = 70;
constexpr double k_default_height = 10;

// Both hooks are shared by every spell-check window of the process, and null means none is set.
// The shown hook is called by run_modal(), while the runner is only stored and handed back here:
// run() does not consult it, so a caller that wants it honoured fetches it with runner_get().
SpellCheckWindow::ShownHook g_shown_hook = nullptr;
SpellCheckWindow::Runner g_runner = nullptr;

// Turns a string without data into "", so that the INI calls below are handed a real C string.
const char* text_of(const String& s) { return s.data ? s.data : ""; }

String cstr(const char* s) { return String::from_cstr(s); }

// The command is one of the SPELL_RESULT codes, which lets command() store it as the answer
// without a lookup.
void button_build(ButtonControl& b, const char* text, int32_t command, const char* title, const char* tip,
                  const char* picture)
{
    b.text_set(text);
    b.command = command;
    b.tips_set(title, tip, nullptr, 0);
    b.icon_borrow(message_stock_icon(picture));
}

} // namespace

Icon* spell_check_icon() { return message_stock_icon("Success"); }

SpellCheckWindow::SpellCheckWindow()
{
    settings_file = speller_ini_path();
    section = cstr("Window");
    width_key = cstr("Width");
    height_key = cstr("Height");
    // The framework's own class, "Korvex Window/W", takes a UTF-16 title.
    title_w.set_w(u"Spell Check", 11);
    help_set("korvex.qdfc", "spell checker");
    icon_set(spell_check_icon());
    // Stop stands until an answer replaces it, so a window closed in some other way ends the spell
    // check.
    result = SPELL_RESULT_STOP;
    // The word field is UTF-16 from the start and offers no spell check of
    // its own.
    word_field.wide_set();
    word_field.options2 |= EDIT2_NO_SPELL_CHECK;
}

SpellCheckWindow::~SpellCheckWindow()
{
    // The controls leave the window before they go.
    if (is_valid(this) && hwnd)
        destroy(CLOSE_FINAL);
}

SpellCheckWindow::ShownHook SpellCheckWindow::shown_hook_set(ShownHook hook)
{
    // The previous hook goes back to the caller, who can put it back afterwards.
    const ShownHook old = g_shown_hook;
    g_shown_hook = hook;
    return old;
}

SpellCheckWindow::Runner SpellCheckWindow::runner_set(Runner runner)
{
    const Runner old = g_runner;
    g_runner = runner;
    return old;
}

SpellCheckWindow::Runner SpellCheckWindow::runner_get() { return g_runner; }

// --- The word and the suggestions ---

void SpellCheckWindow::word_set_w(const String& text)
{
    word = text;
    // String lengths count bytes, while the field wants UTF-16 units: a five-letter word has
    // length 10 and passes 5.
    word_field.text_set_w_n(word.data_w() ? word.data_w() : u"", word.length / 2);
    enable_states_update();
}

void SpellCheckWindow::word_set(const char* text, int32_t length)
{
    // Stays empty for null text or a length of zero or less, which clears the word and the field.
    String wide;
    if (text && length > 0)
        (void)multibyte_to_wide(text, length, wide, CP_ANSI_CODEPAGE);
    word_set_w(wide);
}

void SpellCheckWindow::suggestions_set(const char* block)
{
    // A new block replaces the old list, and a null block leaves it empty.
    suggestions.clear();
    suggestions.sorted_set(false);
    if (block)
        suggestions.entries_add_block(block, 0);
    suggestions.list_flags |= LIST_ALPHABETIZE_MENU;
}

// Switches the button on without comparing texts. The next enable_states_update() decides afresh
// and may switch it off again.
void SpellCheckWindow::change_enable() { change_button.enabled_set(true); }

// --- Running ---

int32_t SpellCheckWindow::run(WindowBase* owner)
{
    // Creating the window and pumping messages can run code that destroys this object. The
    // reference outlives that, and no member may be touched once it reports the object gone.
    const WindowRef self(this);
    // A window already made by prepare() is kept, so a caller can prepare first and run later.
    if (!hwnd)
        prepare(owner);
    if (!self.alive())
        return SPELL_RESULT_STOP;
    (void)messages_pump_no_input();
    if (!self.alive())
        return SPELL_RESULT_STOP;
    return run_modal();
}

void SpellCheckWindow::prepare(WindowBase* owner)
{
    const WindowRef self(this);
    WindowBase* top = owner && is_valid(owner) ? owner->modal_topmost_get() : nullptr;
    parent_set(top && top->hwnd ? top : nullptr);
    // Read before style_set() creates the window, so that placement_restore() already knows the
    // choice when it picks a placement.
    auto_position = ini_read_bool(text_of(section), "AutoPos", false, text_of(settings_file)) ? 1 : 0;
    if (!style_set(k_style) || !self.alive() || !hwnd)
        return;
    layout();
    restore_to_front();
    if (!self.alive() || !hwnd)
        return;
    // Moving the focus can run handlers too, hence one more check before the member is written.
    control_focus(&word_field, true);
    if (self.alive())
        initial_focus_control = &word_field;
}

int32_t SpellCheckWindow::run_modal()
{
    const WindowRef self(this);
    if (hwnd && g_shown_hook)
        g_shown_hook(*this);
    // The hook may already have answered and closed the window. The loop is then skipped and the
    // answer it left is returned below.
    if (self.alive() && hwnd)
        WindowBase::run();
    if (!self.alive())
        return SPELL_RESULT_STOP;
    const char* file = text_of(settings_file);
    (void)ini_write_string(text_of(section), "AutoPos", auto_position ? "1" : "0", file);
    // With auto-position on, the stored position is left untouched, so it is found again once the
    // option is switched off.
    if (!auto_position) {
        // The position is kept as the window system's position text, the
        // form a placement request reads back.
        String position;
        position_text_get(&position);
        if (position.length > 0)
            (void)ini_write_string(text_of(section), "Position", text_of(position), file);
    }
    return result;
}

bool SpellCheckWindow::settings_exchange(bool load)
{
    // Having no settings file, or no group to open, is not a failure: the window then keeps the
    // values it has.
    if (settings_file.length == 0)
        return true;
    IniSerializer ini;
    ini.file = settings_file;
    ini.saving = load ? 0 : 1;
    if (!ini.begin_group(text_of(section)))
        return true;
    (void)WindowBase::options_exchange(ini);
    return true;
}

// --- Window operations ---

void SpellCheckWindow::on_create()
{
    WindowBase::on_create();
    controls_build();
}

void SpellCheckWindow::controls_build()
{
    // Reset at each creation, so that an object shown a second time cannot return its earlier
    // answer.
    result = SPELL_RESULT_STOP;
    word_field.parent_set(this);
    word_field.wide_set();
    word_field.options2 |= EDIT2_NO_SPELL_CHECK;
    word_field.tips_set("Misspelled Word",
                        "This is the misspelled word.  You may edit this word, and click the \"Change\" button to "
                        "apply the changes.",
                        nullptr, 0);
    word_field.default_command = SPELL_RESULT_CHANGE;
    if (word.length > 0)
        word_field.text_set_w_n(word.data_w(), word.length / 2);

    change_button.parent_set(this);
    button_build(change_button, " Change ", SPELL_RESULT_CHANGE, "Change",
                 "Change the misspelled word to the text that is entered to the left of this button.", "Accept");

    suggestions.parent_set(this);
    suggestions.caption.text_set("Suggestions");
    suggestions.tips_set("Suggestions", "These words are similar to the misspelled word.", nullptr, 0);

    divider.parent_set(this);
    ignore_button.parent_set(this);
    button_build(ignore_button, "Ignore", SPELL_RESULT_IGNORE, "Ignore",
                 "Skip past this word.  If the word is encountered again, it will again be treated as a misspelled "
                 "word.",
                 "No");
    ignore_all_button.parent_set(this);
    button_build(ignore_all_button, "Ignore All", SPELL_RESULT_IGNORE_ALL, "Ignore All",
                 "Ignore this word for the rest of the spell check.", "Abort");
    add_button.parent_set(this);
    button_build(add_button, "Add", SPELL_RESULT_ADD, "Add", "Add the word to the spell-checking dictionary.",
                 "Save As");
    stop_button.parent_set(this);
    button_build(stop_button, "Stop", SPELL_RESULT_STOP, "Stop", "Stop the spell check.", "Cancel");

    (void)settings_exchange(true);
    // The field still holds the word itself, so Change starts disabled and waits for an edit.
    enable_states_update();
}

bool SpellCheckWindow::position_restore()
{
    placement_restore();
    return true;
}

void SpellCheckWindow::placement_restore()
{
    const char* file = text_of(settings_file);
    const char* group = text_of(section);
    // Placing beside the word needs both the option and an anchor in the placement. If either is
    // absent, the stored position is tried instead.
    if (!auto_position || placement.mode != PLACEMENT_ANCHOR) {
        // A stored position the window system cannot read counts as none.
        const String position = ini_read_string(group, "Position", "", file);
        Rect stored;
        int state = 0;
        // The parse only tests the text, and its rectangle and state are not used. Being first in
        // order, it keeps unreadable text from reaching the placement.
        if (position.length > 0 && position_text_parse(text_of(position), position.length, &stored, &state) &&
            placement.text_set(text_of(position))) {
            placement_apply(&placement, this);
            return;
        }
    } else {
        // A missing key reads as 0 and fails the test below. Both sizes must exceed their minimum;
        // one that merely equals it falls through to the default size.
        const int32_t width = ini_read_int(group, text_of(width_key), 0, file);
        const int32_t height = ini_read_int(group, text_of(height_key), 0, file);
        if (width > SPELL_WINDOW_MIN_STORED_WIDTH && height > SPELL_WINDOW_MIN_STORED_HEIGHT) {
            // Beside the word, clear of its rectangle.
            placement.width = width;
            placement.height = height;
            placement_apply(&placement, this);
            return;
        }
    }
    size_request_set(k_default_width, k_default_height);
    placement_apply(&placement, this);
}

void SpellCheckWindow::enable_states_update()
{
    WindowBase::enable_states_update();
    if (!is_valid(this))
        return;
    const String text = word_field.text_get_wide();
    // An exact comparison, case included: "teh" edited to "Teh" has length 6 on both sides, but
    // the three units differ, so Change is enabled. Empty texts are settled by length alone,
    // without touching their data.
    const bool same = text.length == word.length &&
                      (text.length == 0 || std::u16string_view(text.data_w(), size_t(text.length / 2)) ==
                                               std::u16string_view(word.data_w(), size_t(word.length / 2)));
    change_button.enabled_set(!same);
}

bool SpellCheckWindow::may_close(uint32_t reason)
{
    if (hwnd) {
        // Measured while the window still exists. The edges are inclusive, hence the added 1: left
        // 100 and right 499 give a width of 400.
        const Rect r = rect_get();
        const char* file = text_of(settings_file);
        (void)ini_write_int(text_of(section), text_of(width_key), r.right - r.left + 1, file);
        (void)ini_write_int(text_of(section), text_of(height_key), r.bottom - r.top + 1, file);
    }
    (void)settings_exchange(false);
    // The base class decides last, so a refused close has still saved the size and settings.
    return WindowBase::may_close(reason);
}

void SpellCheckWindow::command(int32_t id)
{
    // Relies on the answer codes forming one unbroken range from Add to Stop. A new answer must
    // lie inside it, and no other command may.
    if (id >= SPELL_RESULT_ADD && id <= SPELL_RESULT_STOP) {
        // Set before the window goes, because run_modal() returns it once the loop has ended.
        result = id;
        destroy(0);
        return;
    }
    WindowBase::command(id);
}

bool SpellCheckWindow::control_command_hook(Control* c, int32_t id)
{
    // Change coming from the word field takes the same path as the button.
    if (c == &word_field && id == SPELL_RESULT_CHANGE) {
        command(id);
        return true;
    }
    return WindowBase::control_command_hook(c, id);
}

void SpellCheckWindow::layout()
{
    if (!hwnd)
        return;
    // The order of the calls is the order on screen: the word with Change, the suggestions, the
    // divider, then the other four buttons in one row.
    ControlPositions rows;
    control_positions_new(rows);
    control_position_add(rows, &word_field, LAYOUT_NEW_ROW);
    control_position_add(rows, &change_button, LAYOUT_FIXED_WIDTH);
    control_position_add(rows, &suggestions, LAYOUT_NEW_ROW);
    control_position_add(rows, &divider, LAYOUT_NEW_ROW);
    control_position_add(rows, &ignore_button, LAYOUT_BUTTON_ROW | LAYOUT_FIXED_WIDTH | LAYOUT_NEW_ROW);
    control_position_add(rows, &ignore_all_button, LAYOUT_FIXED_WIDTH);
    control_position_add(rows, &add_button, LAYOUT_FIXED_WIDTH);
    control_position_add(rows, &stop_button, LAYOUT_FIXED_WIDTH);
    controls_arrange(k_arrange, rows);
}

void SpellCheckWindow::window_menu_extend(Menu* menu)
{
    WindowBase::window_menu_extend(menu);
    // The menu works on the field through its address, and run_modal() writes the final value to
    // the settings.
    menu->check_option_add("Auto-position", SPELL_COMMAND_AUTO_POSITION, &auto_position, 0);
}

void SpellCheckWindow::control_change_after(Control* c)
{
    WindowBase::control_change_after(c);
    enable_states_update();
}

bool SpellCheckWindow::list_changed(Listbox* list, int32_t code)
{
    if (list != &suggestions)
        return false;
    // Selecting a suggestion only copies it into the word field, where it can still be edited. A
    // double click also answers Change at once.
    const std::string text = suggestions.selected_text_get();
    (void)word_field.text_set_converted(text.c_str());
    if (code == LIST_EVENT_DOUBLE_CLICK) {
        result = SPELL_RESULT_CHANGE;
        destroy(0);
        return true;
    }
    // Compares again, so that picking a suggestion that differs from the word enables Change.
    enable_states_update();
    return false;
}

} // namespace kx
