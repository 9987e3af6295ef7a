// The calculator tool window over its engine, and its dialog slot.

#include "dialogs/kx_calculator_window.h"

#include "core/string/kx_string.h"
#include "dialogs/kx_dialog_window.h"
#include "dialogs/kx_prompt_windows.h"
#include "window/kx_message_box.h"
#include "system/clipboard/kx_clipboard.h"
#include "system/config/kx_globals_ini.h"
#include "system/sound/kx_sound_thread.h"
#include "window/kx_dialog_slots.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace kx {

namespace {

// Puts a window of thirty buttons, menus and a read-only display over a separate calculation
// engine. Buttons, menu items and keys all end as command ids in CalculatorWindow::command, which
// hands them to the engine; state_show then copies the engine's state back to the controls.
// prepare must succeed before run_modal, and the value is read from the engine after the loop.
// Unit conversion runs a second dialog that yields a ratio, which is then applied to the engine.
// The slot functions at the end let other code reach the calculator through DialogSlots.
struct ButtonDef {
    const char* text;
    // Zero means the button shows its text; any other value is set as a glyph by on_create.
    int32_t glyph;
    const char* tip;
    // The digits 1 to 9 have the consecutive ids 1020 to 1028.
    int32_t command;
};

// Six rows of five, in the order they show.
const ButtonDef BUTTONS[30] = {
    {"Store", 0, "Store the result and close", CALC_STORE},
    {"C", 0, "Reset the calculator's state", CALC_CLEAR},
    {"CE", 0, "Clear sub-expression", CALC_CLEAR_ENTRY},
    {"x!", 0, "Factorial", CALC_FACTORIAL},
    {"1/x", 0, "Inverse", CALC_INVERSE},
    {"7", 0, nullptr, 1026},
    {"8", 0, nullptr, 1027},
    {"9", 0, nullptr, 1028},
    {"", 2, "Add", CALC_ADD},
    {"", 75, "Square root", CALC_SQRT},
    {"4", 0, nullptr, 1023},
    {"5", 0, nullptr, 1024},
    {"6", 0, nullptr, 1025},
    {"", 3, "Subtract", CALC_SUBTRACT},
    {"x\\F2", 0, "Square", CALC_SQUARE},
    {"1", 0, nullptr, 1020},
    {"2", 0, nullptr, 1021},
    {"3", 0, nullptr, 1022},
    {"", 1, "Multiply", CALC_MULTIPLY},
    {"x\\Fy", 0, "Exponential", CALC_POWER},
    {"0", 0, nullptr, CALC_DIGIT_0},
    {".", 0, "Decimal point", CALC_POINT},
    {"=", 0, "Calculate result", CALC_EQUALS},
    {"", 65, "Divide", CALC_DIVIDE},
    {"log x", 0, "Logarithm (base 10)", CALC_LOG10},
    {"+/-", 0, "Toggle sign", CALC_SIGN},
    {"(", 0, "Begin sub-expression", CALC_PAREN_OPEN},
    {")", 0, "End sub-expression", CALC_PAREN_CLOSE},
    {"", 33, "Backspace", CALC_BACKSPACE},
    {"ln x", 0, "Natural logarithm", CALC_LN},
};

// Relies on the ids from CALC_ADD to CALC_POWER being consecutive and holding nothing but the
// operators, whose buttons stay pressed while pending.
bool is_operator(int32_t c) { return c >= CALC_ADD && c <= CALC_POWER; }

void hand_sound() { system_sound_play("SystemHand"); }

} // namespace

CalculatorWindow::CalculatorWindow()
{
    engine.sound = hand_sound;
    // A tool window: Escape closes it as Cancel would.
    flags2 |= WINDOW2_ESCAPE_CLOSES;
}

CalculatorWindow::~CalculatorWindow() = default;

void CalculatorWindow::on_create()
{
    WindowBase::on_create();
    help_set(nullptr, "calculator");
    const int m = globals_ini_read_int("Calculator", "Measurement", 0);
    // The stored number may be out of range for the category table; anything outside it becomes
    // category 0.
    measurement = m >= 0 && m < MEASUREMENT_CATEGORIES ? m : 0;
    // Typing does not edit the display. Keys go through key_hook to the engine, and the display
    // only shows the outcome.
    display.options |= EDIT_READ_ONLY;
    display.parent_set(this);
    for (int i = 0; i < 30; ++i) {
        const ButtonDef& b = BUTTONS[i];
        buttons[i].setup(b.text, nullptr, b.command, b.tip);
        if (b.glyph)
            buttons[i].glyph_set(b.glyph);
        if (is_operator(b.command))
            buttons[i].button_flags |= BUTTON_TOGGLE;
        buttons[i].parent_set(this);
    }
    // Button 0 is Store. calc_flags must be set before the native window is created, since this
    // line and menus_build read it.
    buttons[0].enabled_set((calc_flags & CALCULATOR_STORE_OFFERED) != 0);
    menus_build();
}

// The items carry the same ids as the buttons, so both arrive at the same place in command. The
// accelerators in the labels are text only here; the keys themselves are matched in key_hook.
void CalculatorWindow::menus_build()
{
    Menu* edit = menus.menu_append("&Edit", nullptr);
    edit->option_add("Copy\tCtrl+C", CALC_COPY, nullptr, 0);
    edit->option_add("Paste\tCtrl+V", CALC_PASTE, nullptr, 0);
    edit->option_add("Undo\tCtrl+Z", CALC_UNDO, nullptr, 0);
    edit->separator_add();
    edit->option_add("Clear\tF4", CALC_CLEAR, nullptr, 0);
    edit->option_add("Clear sub-expression\tF5", CALC_CLEAR_ENTRY, nullptr, 0);
    edit->option_add("Begin sub-expression\tF6", CALC_PAREN_OPEN, nullptr, 0);
    edit->option_add("End sub-expression\tF7", CALC_PAREN_CLOSE, nullptr, 0);
    edit->separator_add();
    edit->option_add("Convert units\tF8", CALC_CONVERT, nullptr, 0);
    edit->separator_add();
    if (calc_flags & CALCULATOR_STORE_OFFERED)
        edit->option_add("Store and exit", CALC_STORE, nullptr, 0);
    edit->option_add("Exit\tCtrl+F4", 11022, nullptr, 0);
    Menu* op = menus.menu_append("&Operation", nullptr);
    op->glyph_option_add("Add", CALC_ADD, 2);
    op->glyph_option_add("Divide", CALC_DIVIDE, 65);
    op->glyph_option_add("Subtract", CALC_SUBTRACT, 3);
    op->glyph_option_add("Multiply", CALC_MULTIPLY, 1);
    op->separator_add();
    op->option_add("Exponential", CALC_POWER, nullptr, 0);
    op->option_add("Square", CALC_SQUARE, nullptr, 0);
    op->option_add("Square root", CALC_SQRT, nullptr, 0);
    op->separator_add();
    op->option_add("Factorial", CALC_FACTORIAL, nullptr, 0);
    op->option_add("Inverse", CALC_INVERSE, nullptr, 0);
    op->option_add("Logarithm (base 10)", CALC_LOG10, nullptr, 0);
    op->option_add("Natural logarithm", CALC_LN, nullptr, 0);
    Menu* constants = menus.menu_append("&Constants", nullptr);
    constants->option_add("e", CALC_E, nullptr, 0);
    constants->option_add("Euler's", CALC_EULER, nullptr, 0);
    constants->option_add("Golden ratio", CALC_GOLDEN, nullptr, 0);
    constants->option_add("PI", CALC_PI, nullptr, 0);
    constants->option_add("sqrt(2)", CALC_SQRT2, nullptr, 0);
    WindowBase::window_menu_add(&menus);
    menu_bar_set(&menus);
}

void CalculatorWindow::on_destroy()
{
    // The menu bar points at the menus member, so the window lets go of it before the base class
    // finishes the destruction.
    menu_bar_set(nullptr);
    globals_ini_write_int("Calculator", "Measurement", measurement);
    WindowBase::on_destroy();
}

void CalculatorWindow::layout()
{
    if (!hwnd)
        return;
    ControlPositions list;
    control_positions_new(list);
    control_position_add(list, &display, 0);
    // Every fifth button starts a row: 0, 5, 10 and so on to 25, which makes six rows under the
    // display.
    for (int i = 0; i < 30; ++i)
        control_position_add(list, &buttons[i], i % 5 == 0 ? LAYOUT_NEW_ROW | (1u << LAYOUT_GROUP_SHIFT)
                                                             : (1u << LAYOUT_GROUP_SHIFT));
    controls_arrange(LAYOUT_GROW, list);
}

// The height fits the content: the window ends a half line below the
// last row of buttons.
void CalculatorWindow::content_fit()
{
    if (!hwnd)
        return;
    // Rect edges are inclusive, hence the + 1 in each width and height below.
    const Rect r = rect_get();
    // Five columns each as wide as "Store" with its margins, and no
    // narrower than the menu bar; not the generic tool window's width.
    const int32_t gap = buttons[0].spacing_get();
    // With buttons 40 wide and a gap of 5 this is 5 * 45 + 5 = 230. A menu bar of 210 does not
    // widen it, and a frame of 16 makes the window 246 wide.
    const int32_t columns = 5 * (buttons[0].natural_width_get() + gap) + gap;
    const int32_t frame_x = r.right - r.left + 1 - client_size_get().width;
    const int32_t width = std::max(columns, menu_bar_total_width) + frame_x;
    // Only ever narrows the window. The first test skips the change when neither the buttons nor
    // the menu bar have a width yet.
    if (width > frame_x && width < r.right - r.left + 1)
        size_set(width, r.bottom - r.top + 1);
    // The buttons must be placed at the new width before the bottom edge of the last one is
    // measured.
    layout();
    const Rect sized = rect_get();
    // With the last button ending at 250, a font height of 16 and 50 of frame, the window becomes
    // 250 + 8 + 50 = 308 high, if it was higher before.
    const int32_t bottom = buttons[29].outer_rect().bottom + default_font_height() / 2 +
                           (sized.bottom - sized.top + 1 - client_size_get().height);
    if (bottom > 0 && bottom < sized.bottom - sized.top + 1)
        size_set(sized.right - sized.left + 1, bottom);
    layout();
}

// Has to follow every change of the engine, because the controls keep no state of their own. At
// most the buttons whose id equals pressed_op appear pressed, and the parenthesis buttons are
// enabled as the engine allows.
void CalculatorWindow::state_show()
{
    const std::string text = engine.display_text();
    display.text_set(text.c_str());
    if (engine.selected)
        display.select_all(true);
    for (ButtonControl& b : buttons) {
        const int32_t c = b.command;
        if (is_operator(c))
            b.pressed_set(c == engine.pressed_op, 0);
        else if (c == CALC_PAREN_OPEN)
            b.enabled_set(engine.paren_open_enabled());
        else if (c == CALC_PAREN_CLOSE)
            b.enabled_set(engine.paren_close_enabled());
    }
    invalidate();
}

void CalculatorWindow::value_set(double v)
{
    engine.value_set(v);
    state_show();
}

// Returns false if the native window could not be made or was destroyed on the way; run_modal must
// not be called then.
bool CalculatorWindow::prepare(WindowBase* parent, uint32_t flags, double value)
{
    // Stored first, because on_create reads it while native_apply builds the window.
    calc_flags = flags;
    parent_set(parent);
    title_set_w(u"Calculator");
    // Flags 4 gives 0x13, 4 with 2 gives 0x10, 2 alone gives 0x30 and neither gives 0x3b.
    if (flags & 4)
        style = (flags & 2) ? 0x10 : 0x13;
    else
        style = (flags & 2) ? 0x30 : 0x3b;
    const WindowRef self(this);
    if (!native_apply() || !self.alive() || !hwnd)
        return false;
    engine.value_set(value);
    engine.start = true;
    engine.operand = false;
    // Comes after native_apply, when on_create has set up the buttons and the display.
    state_show();
    shown_set(true);
    bring_to_front();
    display.focus_set(true);
    return true;
}

int32_t CalculatorWindow::run_modal() { return prompt_window_loop(*this); }

void CalculatorWindow::on_activate(bool active)
{
    WindowBase::on_activate(active);
    if (active && hwnd)
        display.focus_set(true);
}

UnitConvertWindow::UnitConvertWindow()
{
    size_request_set(104, 31);
    flags2 |= WINDOW2_ESCAPE_CLOSES;
    category = form.list_add(FORM_NEW_ROW);
    from = form.list_add(FORM_NEW_ROW);
    // Without FORM_NEW_ROW this list stands beside the From list.
    to = form.list_add(0);
    category->caption.text_set("Measurement");
    from->caption.text_set("From");
    to->caption.text_set("To");
    for (int32_t c = 0; c < MEASUREMENT_CATEGORIES; ++c)
        category->entry_add(measurement_category_name(c), c, nullptr, 0);
    ok = standard_buttons_add(0);
}

// Must run whenever the category changes, since both lists hold units of that category only. The
// unit table ends at an empty name, and a null table leaves the lists empty.
void UnitConvertWindow::units_fill()
{
    const int32_t c = category->selected_value_get();
    for (Listbox* l : {from, to}) {
        l->delete_all();
        // The stored name of an entry is its factor.
        for (const MeasurementUnit* u = measurement_units(c); u && u->name[0]; ++u)
            l->entry_add(u->name, 0, u->factor, 0);
        l->sort();
        // An index from the former category would point at an unrelated unit. With nothing
        // selected, OK stays disabled until the user picks both units.
        l->selected = -1;
    }
    enable_states_update();
}

void UnitConvertWindow::enable_states_update()
{
    DialogWindow::enable_states_update();
    // ok is null until the constructor has added the buttons.
    if (ok)
        ok->enabled_set(category->selected >= 0 && from->selected >= 0 && to->selected >= 0);
}

bool UnitConvertWindow::list_changed(Listbox* list, int32_t code)
{
    // A double click does not refill, which would throw away the units already chosen.
    if (list == category && code != LIST_EVENT_DOUBLE_CLICK)
        units_fill();
    return DialogWindow::list_changed(list, code);
}

bool UnitConvertWindow::on_ok()
{
    // The answers are copied into plain members, so units_convert can read them after the loop
    // without going to the list controls.
    category_chosen = category->selected_value_get();
    ratio = ratio_get();
    return false;
}

// A From factor of 2 and a To factor of 10 give 5. Zero stands for no usable ratio: a missing
// selection, or a factor that is zero or does not parse as a number, which also keeps the division
// from a zero divisor.
double UnitConvertWindow::ratio_get()
{
    if (from->selected < 0 || to->selected < 0)
        return 0.0;
    const ListboxEntry* f = from->selected_entry_get();
    const ListboxEntry* t = to->selected_entry_get();
    const double fv = f ? std::strtod(f->alias.c_str(), nullptr) : 0.0;
    if (fv == 0)
        return 0.0;
    const double tv = t ? std::strtod(t->alias.c_str(), nullptr) : 0.0;
    if (tv == 0)
        return 0.0;
    return tv / fv;
}

void CalculatorWindow::units_convert()
{
    if (engine.value_get() == 0) {
        kx::message_box("Convert Units", "You should first enter the value that you want to convert.", 0xa00000, this,
                    nullptr);
        return;
    }
    UnitConvertWindow d;
    if (!d.create(this, "Convert Units"))
        return;
    // Falls back to the first category when the remembered one is not in the list.
    if (!d.category->select_by_value(measurement))
        d.category->select(0, 0);
    d.units_fill();
    const WindowRef self(this);
    // The loop waits for the user's answer: the window must be up first,
    // or nothing could ever end it.
    d.show();
    const int32_t r = prompt_window_loop(d);
    // The calculator itself may have been destroyed during the loop, so that is tested before any
    // of its members is used.
    if (!self.alive() || r != DIALOG_RESULT_OK || d.category_chosen < 0)
        return;
    const double ratio = d.ratio;
    // A ratio of 1 leaves the value as it is, and then the chosen category is not remembered
    // either.
    if (ratio == 0 || ratio == 1)
        return;
    // Kept for the next conversion and written to the settings by on_destroy.
    measurement = d.category_chosen;
    units_convert_apply(engine, ratio);
    state_show();
}

void CalculatorWindow::command(int32_t id)
{
    switch (id) {
    case CALC_STORE:
        // Tested here as well as on the button, because an id can also arrive by other ways, such
        // as key_hook.
        if (!(calc_flags & CALCULATOR_STORE_OFFERED))
            return;
        stored = true;
        // The exit is posted, not called, so the current command finishes before the window
        // closes. calculator_slot reads stored afterwards.
        command_post(11022);
        return;
    case CALC_COPY: {
        const std::string t = engine.copy_text();
        // With nothing to copy, the clipboard keeps what it had.
        if (!t.empty()) {
            String text;
            text.set(t.data(), int(t.size()));
            clipboard_set_text(text);
        }
        return;
    }
    case CALC_PASTE: {
        String text;
        if (clipboard_get_text(text) && text.data)
            engine.paste(std::string(text.data, size_t(text.length)));
        state_show();
        return;
    }
    case CALC_CONVERT:
        units_convert();
        return;
    default:
        // The engine reports whether the id was its own; others, such as the exit id 11022, go on
        // to the base class.
        if (engine.command(id)) {
            state_show();
            // A click on a button may have moved the focus there.
            display.focus_set(true);
            return;
        }
        WindowBase::command(id);
    }
}

bool CalculatorWindow::key_hook(int32_t key, uint32_t modifiers)
{
    int32_t id = 0;
    // The engine turns the key into a command id, so a key press has the same effect as the button
    // or menu item with that id.
    if (engine.key(uint32_t(key), modifiers, id)) {
        command(id);
        return true;
    }
    return WindowBase::key_hook(key, modifiers);
}

// Returns the value however the window was closed. A result of 0.0 can also mean that the window
// could not be opened.
double calculator_run(WindowBase* parent)
{
    CalculatorWindow w;
    if (!w.prepare(parent ? parent->modal_topmost_get() : nullptr, 4, 0.0))
        return 0.0;
    w.run_modal();
    return w.value_get();
}

namespace {

// The return value tells whether the user chose Store. result is written after any run, stored or
// not, and is left untouched only when the window could not be opened.
bool calculator_slot(const CalculatorRequest& request, double& result)
{
    CalculatorWindow w;
    if (!w.prepare(request.owner, request.can_return ? CALCULATOR_STORE_OFFERED : 0, request.value))
        return false;
    w.run_modal();
    result = w.value_get();
    return w.stored;
}

} // namespace

void calculator_windows_install(DialogSlots& slots) { slots.calculator = calculator_slot; }

void calculator_windows_uninstall(DialogSlots& slots)
{
    // Clears the slot only if it still holds this function, so a replacement installed later
    // survives.
    if (slots.calculator == calculator_slot)
        slots.calculator = nullptr;
}

} // namespace kx
