#pragma once
// The out-of-memory handler with its report.
//
// Installed as the run time's new handler right after the crash handler.
// A failed allocation first asks the low-memory releasers to give memory
// back; only when none could, the crash report is made with the message
// "Out Of Memory" in place of a fault, and the process ends with code 1.

#include <cstddef>

namespace kx {

// Installs out_of_memory_report as the new handler.
void out_of_memory_report_install();
// 1 (try the allocation again) when the release pass freed something;
// otherwise it reports and never returns.
int out_of_memory_report(size_t size);

} // namespace kx
