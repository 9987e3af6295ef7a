#pragma once
// The desk tools' dialog slots: the calculator, the calendar and the
// character maps that editboxes, date fields and character-set lists open.

namespace kx {

struct DialogSlots;

void desk_tools_install(DialogSlots& slots);
void desk_tools_uninstall(DialogSlots& slots);

} // namespace kx
