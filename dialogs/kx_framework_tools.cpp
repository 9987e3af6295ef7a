// The framework's small tools, installed with the dialog kit.

#include "dialogs/kx_framework_tools.h"

#include "dialogs/kx_copy_files.h"
#include "dialogs/kx_diagnostics_report.h"

namespace kx {

void framework_tools_install(DialogSlots& slots)
{
    copy_files_install(slots);
    diagnostics_report_install();
}

void framework_tools_uninstall(DialogSlots& slots)
{
    copy_files_uninstall(slots);
    diagnostics_report_uninstall();
}

} // namespace kx
