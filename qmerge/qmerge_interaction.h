#pragma once
// The dialog switch of the template built-ins that talk to the person
// running a template: set, prompt() answers 0, mw_ok() and mw_ok_long()
// show nothing, mw_ok_cancel() answers true and mw_retry_cancel() false,
// and report_variables() shows nothing, without a window.

namespace ostrel {

void qmerge_dialog_switch_set(bool on);
bool qmerge_dialog_switch();

} // namespace ostrel
