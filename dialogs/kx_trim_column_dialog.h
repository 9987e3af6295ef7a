#pragma once
// The "Trim Whitespace" dialog of a table column (the dialog slot
// column_trim_dialog): the column, how its cells' leading and trailing
// whitespace goes, and whether runs of spaces shrink. The table trims;
// this window only asks, and refuses OK without a column.
//
// GUI thread only.

#include "dialogs/kx_dialog_window.h"
#include "window/kx_dialog_slots.h"

#include <string>

namespace kx {

class CheckboxControl;
class ComboboxControl;

class TrimColumnDialog : public DialogWindow {
public:
    explicit TrimColumnDialog(const ColumnTrimRequest& request);
    void collect(ColumnTrimRequest& request) const;
    // OK without a column: the balloon at the column list, and the dialog
    // stays.
    bool on_ok() override;

    ComboboxControl* column = nullptr;
    ComboboxControl* leading = nullptr;
    ComboboxControl* trailing = nullptr;
    CheckboxControl* reduce = nullptr;
    // The last refusal shown, for whoever watches.
    std::string refusal;
};

bool trim_column_dialog(ColumnTrimRequest& request);

} // namespace kx
