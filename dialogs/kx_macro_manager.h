#pragma once
// The "Macro Manager" window: the editbox's keystroke macros, one table
// row per slot, read from and written to the macro store in globals.ini
// (section "Macros"). The user edits a macro's keystrokes as text, adds
// and deletes slots (the eleven slots with hot keys, 0 to 10, cannot be
// deleted) and chooses a slot to play or to record into.
//
// The run's result: 0 for OK, Cancel or the window closed; slot + 1 to
// play; the bitwise complement of the slot, -(slot + 1), to record. OK,
// Play and Record store the table first; Cancel stores nothing.
//
// GUI thread only.

#include "dialogs/kx_table_window.h"

#include <cstdint>

namespace kx {

constexpr int32_t MACRO_COMMAND_ADD = 11004;
constexpr int32_t MACRO_COMMAND_DELETE = 11005;
constexpr int32_t MACRO_COMMAND_RECORD = 11284;
constexpr int32_t MACRO_COMMAND_PLAY = 11286;
// The slots with fixed hot keys: always there, never deleted.
constexpr int32_t MACRO_FIXED_SLOTS = 11;
// The most rows a stored slot count opens with: a damaged "NumMacros" of
// millions would otherwise build a table no one can use.
constexpr int32_t MACRO_SLOTS_SHOWN_MAX = 100000;

class MacroManagerWindow : public TableWindow {
public:
    MacroManagerWindow();

    enum Column { COLUMN_SLOT, COLUMN_MACRO, COLUMN_PLAY, COLUMN_RECORD };

    // The rows from the store.
    void fill();
    // Commits a cell edit in progress, then stores the row count and each
    // row's macro text.
    void save();
    void slot_add();
    // Below slot 11: the "SystemHand" sound and nothing changes.
    void slot_delete();
    // Play (record false) or Record the current row: saved, the result set
    // and the window closed; the "SystemHand" sound without a row.
    void slot_choose(bool record);
    // The macro texts as the table holds them (tests).
    std::string macro_text(int row);

    // ===== Window operations =====
    void command(int32_t id) override;
};

// Opens the manager over parent and answers its result (the dialog slot
// macro_manager).
int32_t macro_manager_run(WindowBase* parent);

} // namespace kx
