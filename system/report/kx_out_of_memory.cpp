#include "system/report/kx_out_of_memory.h"

#include "core/runtime/kx_memory.h"
#include "system/report/kx_crash.h"

#include <cstdio>
#include <cstdlib>

namespace kx {

void out_of_memory_report_install() { set_new_handler_wrap(out_of_memory_report); }

// Not inlined, so that the report's call stack starts in this frame.
__attribute__((noinline)) int out_of_memory_report(size_t size)
{
    if (low_memory_release())
        return 1;
    // An allocation that fails while this report is made ends through the
    // plain handler and the fatal report, not here again. Installing it
    // resets the advice, so the advice is read first.
    const char* advice = out_of_memory_advice_get();
    out_of_memory_handler_install();
    out_of_memory_advice_set(advice);
    // The record and its message are static: no memory is to be had.
    static char message[2048];
    std::snprintf(message, sizeof message, "%s.\r\nAdvice: %s\r\nRequested size = %zu (0x%08zX)", "Out Of Memory",
                  advice, size, size);
    static CrashInfo info;
    info = CrashInfo{};
    info.code = CRASH_FATAL_REPORT;
    info.message = message;
    // Only the reporter's frame pointer, stack pointer and instruction
    // pointer: the call stack starts in this handler.
    volatile char here = 0;
    info.context.reg[CrashContext::FP] = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    info.context.reg[CrashContext::SP] = reinterpret_cast<uintptr_t>(&here);
    info.context.reg[CrashContext::PC] = reinterpret_cast<uintptr_t>(&out_of_memory_report);
    crash_dialog(&info);
    crash_handler_install(nullptr);
    set_new_handler_wrap(nullptr);
    std::exit(1);
}

} // namespace kx
