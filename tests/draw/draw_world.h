#pragma once
// The world of the drawing tests: the framework settings defined at their
// defaults with the interface settings a test names, the screen at a
// resolution the test names (the platform's headless screen, read again by
// the screen cache), and the measuring surface bound to it. Everything is
// put back when the world goes, so tests at 96 and at 144 dots per inch can
// follow each other.

#include "core/values/kx_var.h"
#include "draw/kx_device_context.h"
#include "platform/gdi/pf_gdi.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "system/gdi/kx_screen.h"

#include <string>

namespace kx {

class DrawWorld {
public:
    explicit DrawWorld(int dpi = 96, double control_font_size = 9.0, double gap_factor = 0.25)
        : saved_screen_(pf_gdi_screen())
    {
        PfScreen screen = saved_screen_;
        screen.dpi = dpi;
        pf_gdi_screen_set(screen);
        screen_metrics_read();
        setting_table_clear();
        setting_define_all();
        settings_reset_all();
        set(SETTING_ID_CONTROL_FONT_SIZE, Var(control_font_size));
        set(SETTING_ID_GAP_FACTOR, Var(gap_factor));
        measure_dc_attach_screen();
    }
    ~DrawWorld()
    {
        measure_dc_detach();
        setting_table_clear();
        pf_gdi_screen_set(saved_screen_);
        screen_metrics_read();
    }
    DrawWorld(const DrawWorld&) = delete;
    DrawWorld& operator=(const DrawWorld&) = delete;

    // The value for this run only: nothing is stored or announced.
    static void set(int id, const Var& v)
    {
        setting_write(id, SETTING_WRITE_NO_STORE | SETTING_WRITE_NO_BROADCAST, v);
    }

private:
    PfScreen saved_screen_;
};

// A memory DC of the screen's kind (compatible with it, so its resolution
// is the screen's), deleted at the end of the scope.
class MemoryDc {
public:
    MemoryDc() : dc(pf_create_compatible_dc(0)) {}
    ~MemoryDc()
    {
        if (dc)
            pf_delete_dc(dc);
    }
    MemoryDc(const MemoryDc&) = delete;
    MemoryDc& operator=(const MemoryDc&) = delete;
    // Hands the DC over (to a device context that deletes it).
    HDC take()
    {
        const HDC d = dc;
        dc = 0;
        return d;
    }
    HDC dc;
};

inline std::string rect_text(const Rect& r)
{
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
           std::to_string(r.bottom) + ")";
}

} // namespace kx
