#pragma once
// The dialog kit's windows behind the picker controls' dialog slots: the
// list choice (the log picker's "Choose Log"). The colour picker, the
// "Choose Files" window, the calendar and the Copy Files tool come with
// their own windows; until then their slots stay empty and the controls
// show those entries disabled.
//
// GUI thread only.

#include "window/kx_dialog_slots.h"

namespace kx {

void picker_choice_slots_install(DialogSlots& slots);
void picker_choice_slots_uninstall(DialogSlots& slots);

} // namespace kx
