#pragma once
// The "Set Entire Column" dialog of a table column (the dialog slot
// column_fill_dialog): fill with a text, with numbers counting up, or with
// GUIDs, over all, blank or non-blank cells. The table fills the column;
// this window only asks.
//
// GUI thread only.

#include "dialogs/kx_dialog_window.h"
#include "window/kx_dialog_slots.h"

namespace kx {

class ComboboxControl;
class Editbox;
class RadioControl;

class SetColumnDialog : public DialogWindow {
public:
    explicit SetColumnDialog(const ColumnFillRequest& request);
    void collect(ColumnFillRequest& request) const;

    RadioControl* fill_text = nullptr;
    ComboboxControl* text = nullptr;
    RadioControl* fill_numbers = nullptr;
    Editbox* start = nullptr;
    RadioControl* fill_guids = nullptr;
    ComboboxControl* scope = nullptr;
    bool wide = false;
};

// Shows the dialog for the request; true on OK with the choices in it.
bool set_column_dialog(ColumnFillRequest& request);

} // namespace kx
