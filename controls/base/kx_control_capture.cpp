// The image of one control: the pixels of its outer rectangle taken from
// its window's surface once the window has painted, optionally with the
// window's fonts made again without ClearType for the moment of the
// capture, and resampled by a factor. The picture goes to the clipboard,
// to an image file or to the image print window (a dialog slot).

#include "controls/base/kx_control.h"

#include "core/string/kx_string.h"
#include "core/values/kx_var.h"
#include "draw/image/kx_dib.h"
#include "draw/image/kx_image.h"
#include "draw/kx_device_context.h"
#include "draw/kx_memory_dc.h"
#include "files/paths/kx_narrow_path.h"
#include "platform/win/pf_win_paint.h"
#include "system/config/kx_config.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "system/input/kx_input.h"
#include "system/process/kx_pump.h"
#include "window/kx_dialog_slots.h"
#include "window/kx_message_box.h"
#include "window/kx_window_base.h"
#include "window/kx_window_capture.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

namespace kx {

namespace {

// Long enough for a menu that just closed to leave the screen.
constexpr uint32_t k_settle_ms = 10;
// Anti-aliased, not ClearType: the value of "Antialias3" for a capture.
constexpr int32_t k_antialiased = 4;

class WaitCursorHeld {
public:
    WaitCursorHeld() { wait_cursor_push(); }
    ~WaitCursorHeld() { wait_cursor_pop(); }
    WaitCursorHeld(const WaitCursorHeld&) = delete;
    WaitCursorHeld& operator=(const WaitCursorHeld&) = delete;
};

// The window's fonts made again with "Antialias3" at 4 while it lives, and
// the setting put back afterwards; nothing when it was 4 already. The
// window's controls measure their lines again both times and the window
// repaints at once in the capture's mode.
class AntialiasedFonts {
public:
    explicit AntialiasedFonts(WindowBase& w) : window(&w)
    {
        previous = setting_get_int(SETTING_ID_ANTIALIAS3);
        if (previous == k_antialiased)
            return;
        changed = true;
        setting_write(SETTING_ID_ANTIALIAS3, SETTING_WRITE_NO_STORE | SETTING_WRITE_NO_BROADCAST,
                      Var(k_antialiased));
        w.font_cache_push_new();
        back_buffer_get().font_cache_push_new();
        w.broadcast_handle(BROADCAST_SETTING_REFRESH, SETTING_ID_ANTIALIAS3);
        if (window.get() && w.hwnd) {
            w.invalidate();
            w.update();
        }
    }
    ~AntialiasedFonts()
    {
        if (!changed)
            return;
        setting_write(SETTING_ID_ANTIALIAS3, SETTING_WRITE_NO_STORE | SETTING_WRITE_NO_BROADCAST, Var(previous));
        back_buffer_get().font_cache_pop();
        WindowBase* w = window.get();
        if (!w)
            return;
        w->font_cache_pop();
        w->broadcast_handle(BROADCAST_SETTING_REFRESH, SETTING_ID_ANTIALIAS3);
        if (window.get() && w->hwnd)
            w->invalidate();
    }
    AntialiasedFonts(const AntialiasedFonts&) = delete;
    AntialiasedFonts& operator=(const AntialiasedFonts&) = delete;

private:
    WindowRef window;
    int32_t previous = 0;
    bool changed = false;
};

// The rectangle (in the window's client pixels) read from the window's
// surface into the picture.
bool surface_read(WindowBase& w, const Rect& r, DIB& out)
{
    const HDC hdc = pf_get_dc(w.hwnd);
    if (!hdc)
        return false;
    DeviceContext surface;
    surface.hdc_set(hdc);
    surface.release_mode_none();
    const bool ok = surface.capture_to_dib(out, r);
    surface.hdc_detach();
    pf_release_dc(w.hwnd, hdc);
    return ok;
}

std::u16string wide_of(const String& s)
{
    std::u16string out;
    const auto* units = reinterpret_cast<const char16_t*>(s.data);
    if (units)
        out.assign(units, size_t(s.length) / 2);
    return out;
}

} // namespace

bool Control::image_capture(DIB& out, uint32_t flags, double scale)
{
    if (!is_visible() || !parent || !WindowBase::is_valid(parent) || !parent->hwnd)
        return false;
    const ControlRef self(this);
    messages_pump_for(k_settle_ms);
    if (!self.alive() || !is_visible() || !parent || !parent->hwnd)
        return false;
    layout();
    if (!self.alive() || !parent)
        return false;
    WindowBase& w = *parent;
    const WindowRef window(&w);
    bool ok = false;
    {
        std::optional<AntialiasedFonts> fonts;
        if (flags & CAPTURE_NO_CLEARTYPE)
            fonts.emplace(w);
        if (self.alive() && window.get())
            capture_paint();
        if (self.alive() && window.get() && w.hwnd) {
            // What is still pending is painted first: the surface holds
            // the window as it shows.
            w.update();
            Rect r = outer;
            const Point origin = w.logical_origin_get();
            r.offset_xy(-origin.x, -origin.y);
            ok = window.get() && w.hwnd && surface_read(w, r, out);
        }
        if (ok && self.alive())
            capture_finished(out);
        fonts.reset();
    }
    if (!ok || !self.alive())
        return false;
    if (scale != 1.0) {
        if (!(scale > 0.0))
            return false;
        const int width = int(std::max(1L, std::lround(out.width() * scale)));
        const int height = int(std::max(1L, std::lround(out.rows() * scale)));
        if (!out.resample(width, height, 24))
            return false;
    }
    return true;
}

bool Control::image_to_clipboard(uint32_t flags, double scale)
{
    DIB picture;
    return image_capture(picture, flags, scale) && picture.clipboard_copy();
}

bool Control::image_save(const char* path, uint32_t flags, double scale)
{
    const WaitCursorHeld wait;
    const String narrow = String::from_cstr(path ? path : "");
    String wide;
    if (narrow.length < 1 || !path_to_wide(narrow, wide, 0))
        return false;
    const ControlRef self(this);
    DIB picture;
    const bool taken = image_capture(picture, flags, scale);
    const bool saved = taken && !picture.is_empty() && image_save_file_w(wide, picture, 100);
    if (!self.alive())
        return saved;
    WindowBase* w = parent && WindowBase::is_valid(parent) ? parent : nullptr;
    if (!saved) {
        if (!(flags & CAPTURE_QUIET_FAILURE)) {
            const std::u16string text = u"Failed to save control image to \"" + wide_of(wide) + u"\".";
            message_box_w(u"Save Control Image", text.c_str(), MESSAGE_BOX_ERROR, w, nullptr);
        }
        return false;
    }
    if ((flags & CAPTURE_SAVED_MESSAGE) && dialog_slots().file_created)
        dialog_slots().file_created(w, narrow, u"Save Control Image", u"The control's image was saved successfully.");
    return true;
}

bool Control::print_control()
{
    if (!dialog_slots().image_print)
        return false;
    DIB picture;
    if (!image_capture(picture, CAPTURE_NO_CLEARTYPE, 1.0))
        return false;
    WindowBase* w = parent && WindowBase::is_valid(parent) ? parent : nullptr;
    return dialog_slots().image_print && dialog_slots().image_print(w, picture, "Print Control");
}

} // namespace kx
