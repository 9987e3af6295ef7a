#pragma once
// What the control painting benchmarks draw into: a memory DC over a 32-bit
// top-down DIB of the given size, as a window's back buffer is, and the
// headless framework with the concrete controls registered.

#include "controls/kx_controls.h"
#include "draw/kx_device_context.h"
#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_bitmap.h"
#include "system/config/kx_setting.h"
#include "window/kx_framework.h"

#include <cstdlib>

namespace kx {

// The headless framework with default settings and the concrete controls.
inline void bench_controls_start()
{
    ::setenv("KORVEX_DISPLAY", "headless", 1);
    framework_init();
    settings_reset_all();
    controls_register();
}

class MemorySurface {
public:
    DeviceContext dc;

    MemorySurface(int width, int height)
    {
        PfBitmapInfoHeader header;
        header.width = width;
        header.height = -height;
        header.bit_count = 32;
        void* bits = nullptr;
        memory = pf_create_compatible_dc(0);
        bitmap = pf_create_dib_section(memory, &header, PF_DIB_RGB_COLORS, &bits);
        old = pf_select_object(memory, bitmap);
        dc.hdc_set(memory);
    }
    ~MemorySurface()
    {
        dc.hdc_set(0);
        pf_select_object(memory, old);
        pf_delete_object(bitmap);
        pf_delete_dc(memory);
    }
    MemorySurface(const MemorySurface&) = delete;
    MemorySurface& operator=(const MemorySurface&) = delete;

private:
    HDC memory = 0;
    HBITMAP bitmap = 0;
    HGDIOBJ old = 0;
};

} // namespace kx
