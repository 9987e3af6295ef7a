// Fuzz target of the text window, which shows whatever a report or a
// received message holds: any bytes, as 8-bit text or as UTF-16 (by flag or
// by a leading FF FE), with any of the text-window flags, give a window
// holding one unit per byte (per whole UTF-16 unit, the marker left out), a
// size inside the work area, and a paint and a close that end.

#include "controls/windows/kx_text_window.h"
#include "fuzz/controls_world.h"
#include "platform/win/pf_win.h"
#include "platform/win/pf_win_paint.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace kx;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_controls::world_start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 65536)
        return 0;
    // The first byte picks the flags: UTF-16, no wrapping, centred, the
    // backslash escape, the buttons.
    const uint8_t pick = data[0];
    uint32_t flags = 0;
    if (pick & 1)
        flags |= TEXT_WINDOW_UTF16;
    if (pick & 2)
        flags |= TEXT_WINDOW_NO_WRAP;
    if (pick & 4)
        flags |= TEXT_WINDOW_CENTRED;
    if (pick & 8)
        flags |= TEXT_WINDOW_ESCAPE_BACKSLASH;
    if (pick & 16)
        flags |= TEXT_WINDOW_EXIT | TEXT_WINDOW_COPY;
    const uint8_t* text = data + 1;
    const size_t n = size - 1;
    TextWindow w;
    if (!w.prepare_bytes(nullptr, "Fuzz", text, n, flags))
        std::abort();
    const bool marked = n >= 2 && text[0] == 0xFF && text[1] == 0xFE;
    const bool wide = (flags & TEXT_WINDOW_UTF16) || marked;
    const size_t units = wide ? (n - (marked ? 2 : 0)) / 2 : n;
    if (w.text_part().units_get().size() != units)
        std::abort();
    const Rect r = w.rect_get();
    const Rect work = w.monitor_work_area_get();
    if (r.right < r.left || r.bottom - r.top > work.bottom - work.top)
        std::abort();
    pf_update_window(w.hwnd_get());
    pf_post_message(w.hwnd_get(), PF_WM_CLOSE, 0, 0);
    if (w.run_modal() != 0)
        std::abort();
    return 0;
}
