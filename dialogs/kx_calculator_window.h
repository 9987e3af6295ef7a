#pragma once
// The calculator tool window: its display (a read-only editbox that keeps
// the focus), 30 buttons that never take it, and the engine that holds the
// pending operations. Opened from an editbox (Store hands the value back)
// or on its own.
//
// GUI thread only.

#include "controls/edit/kx_editbox.h"
#include "controls/kx_button.h"
#include "controls/list/kx_listbox.h"
#include "dialogs/kx_dialog_window.h"
#include "dialogs/kx_desk_engines.h"
#include "window/kx_menu.h"
#include "window/kx_window_base.h"

#include <cstdint>

namespace kx {

struct DialogSlots;

// "Convert Units": the category and the From and To units of the
// calculator's conversion; OK only while all three are chosen.
class UnitConvertWindow : public DialogWindow {
public:
    UnitConvertWindow();
    Listbox* category = nullptr;
    Listbox* from = nullptr;
    Listbox* to = nullptr;
    ButtonControl* ok = nullptr;
    // The category chosen when the dialog ended with OK; -1 before.
    int32_t category_chosen = -1;
    double ratio = 0.0;

    // Refills the unit lists from the chosen category, sorted, nothing
    // selected.
    void units_fill();
    // To factor / From factor; 0 when one is 0 or none is chosen.
    double ratio_get();

    void enable_states_update() override;
    bool list_changed(Listbox* list, int32_t code) override;
    bool on_ok() override;
};

constexpr uint32_t CALCULATOR_STORE_OFFERED = 0x1;

class CalculatorWindow : public WindowBase {
public:
    CalculatorWindow();
    ~CalculatorWindow() override;
    CalculatorWindow(const CalculatorWindow&) = delete;
    CalculatorWindow& operator=(const CalculatorWindow&) = delete;

    uint32_t calc_flags = 0;
    CalculatorEngine engine;
    Editbox display;
    ButtonControl buttons[30];
    MenuBar menus;
    bool stored = false;
    // The last category used in Convert Units (0-4), kept in "Measurement".
    int32_t measurement = 0;

    // Parent, flags and the value shown; the window is made and raised.
    bool prepare(WindowBase* parent, uint32_t flags, double value);
    // Runs it until it closes.
    int32_t run_modal();
    double value_get() const { return engine.value_get(); }
    void value_set(double v);
    // Shows the engine's state: the display's text and selection, the
    // pressed operator, the enabled states.
    void state_show();
    // Convert Units: the dialog over the window, then the multiplication.
    void units_convert();
    // The menu bar: Edit, Operation, Constants and the window menu.
    void menus_build();

    void on_create() override;
    void layout() override;
    void content_fit() override;
    void command(int32_t id) override;
    bool key_hook(int32_t key, uint32_t modifiers) override;
    void on_activate(bool active) override;
    void on_destroy() override;
};

// The interface menu's calculator: over parent, flags 4, the displayed
// number when it closes.
double calculator_run(WindowBase* parent);

void calculator_windows_install(DialogSlots& slots);
void calculator_windows_uninstall(DialogSlots& slots);

} // namespace kx
