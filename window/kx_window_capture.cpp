// Window image capture: the window painted off-screen into a bitmap of its
// size, so that what covers it on the screen is not in its picture; copied
// to the clipboard or saved to an image file, optionally without ClearType,
// cropped to the client area, enlarged for the capture and resampled back,
// or scaled. The capture dialog is the dialog kit's (a slot).

#include "window/kx_window_capture.h"

#include "core/values/kx_var.h"
#include "draw/image/kx_dib.h"
#include "draw/image/kx_image.h"
#include "draw/kx_memory_dc.h"
#include "files/paths/kx_narrow_path.h"
#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_bitmap.h"
#include "platform/gdi/pf_gdi_region.h"
#include "platform/win/pf_win.h"
#include "platform/win/pf_win_focus.h"
#include "platform/win/pf_win_paint.h"
#include "system/config/kx_config.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "system/input/kx_input.h"
#include "system/process/kx_pump.h"
#include "window/kx_dialog_slots.h"
#include "window/kx_message_box.h"
#include "window/kx_window_base.h"
#include "window/kx_window_proc.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace kx {

namespace {

int32_t rect_width(const Rect& r) { return r.right - r.left + 1; }
int32_t rect_height(const Rect& r) { return r.bottom - r.top + 1; }

// The window's client rectangle in window coordinates.
Rect client_in_window(const WindowBase& w)
{
    const Rect outer = w.rect_get();
    const Rect client = w.client_rect_get();
    const Point origin = w.client_origin_get();
    Rect r(origin.x - outer.left, origin.y - outer.top, 0, 0);
    r.right = r.left + client.right - client.left;
    r.bottom = r.top + client.bottom - client.top;
    return r;
}

// The window's visible child windows (a docked toolbar, a status bar)
// painted over its client area, at (x, y) in the bitmap, each at its place
// and bottom of the z-order first, as the screen shows them: the client's
// own painting leaves their areas to them.
bool children_print_to(WindowBase& w, DDBitmap& bitmap, int32_t x, int32_t y)
{
    if (!w.hwnd)
        return false;
    const Point origin = w.client_origin_get();
    std::vector<HWND> children;
    for (HWND c = pf_get_window(w.hwnd, PF_GW_CHILD); c; c = pf_get_window(c, PF_GW_HWNDNEXT))
        children.push_back(c);
    const WindowRef self(&w);
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (!pf_is_window_visible(*it))
            continue;
        WindowBase* child = window_from_handle(*it);
        PfRect r{};
        if (!child || !pf_get_window_rect(*it, &r))
            continue;
        (void)child->print_to(bitmap, x + r.left - origin.x, y + r.top - origin.y, 0);
        if (!self.get())
            return false;
    }
    return true;
}

class WaitCursorHeld {
public:
    WaitCursorHeld() { wait_cursor_push(); }
    ~WaitCursorHeld() { wait_cursor_pop(); }
    WaitCursorHeld(const WaitCursorHeld&) = delete;
    WaitCursorHeld& operator=(const WaitCursorHeld&) = delete;
};

} // namespace

bool WindowBase::print_to(DDBitmap& bitmap, int32_t x, int32_t y, uint32_t)
{
    if (!hwnd || !bitmap.dc.hdc_get())
        return false;
    if (flag_test(WINDOW_RELAYOUT_PENDING))
        relayout_now();
    if (!hwnd)
        return false;
    DeviceContext& dc = bitmap.dc;
    const HDC target = dc.hdc_get();
    const Rect outer = rect_get();
    const Rect client = client_in_window(*this);
    const Size client_size(rect_width(client), rect_height(client));

    // The frame: the framework's own is painted as WM_NCPAINT paints it; a
    // frame the system draws has no pixels of ours, so its band shows the
    // window's background.
    PfPoint kept_origin{};
    pf_set_viewport_org_ex(target, x, y, &kept_origin);
    if (framework_frame || menu_bar) {
        frame_paint(dc);
        frame_border_paint(dc, 0);
    } else {
        // The band a system frame would cover: the window's background
        // colour (the desktop's own frame is not ours to paint).
        const Rect all(0, 0, rect_width(outer) - 1, rect_height(outer) - 1);
        if (background.colour1.value <= 0xFFFFFF)
            dc.rect_fill(all, background.colour1.value);
        else
            background_paint_at(dc, all);
    }
    pf_set_viewport_org_ex(target, kept_origin.x, kept_origin.y, nullptr);
    if (client_size.width < 1 || client_size.height < 1)
        return true;

    // The client area as WM_PAINT paints it: into the shared back buffer
    // with the window's mapping and fonts (into a bitmap of its own for a
    // window the system composes), then copied in at its place.
    const Rect area(0, 0, client_size.width - 1, client_size.height - 1);
    const WindowRef self(this);
    if (offscreen_ensure(client_size)) {
        DeviceContext& buffer = back_buffer_get();
        buffer.mapping_copy(*this);
        buffer.kind_set(dc.kind());
        font_caches_swap_buffer(*this);
        buffer.window_origin_set(window_origin_get());
        pf_select_clip_rgn(buffer.hdc_get(), 0);
        if (!own_background_get())
            background_paint_at(buffer, area);
        client_paint(buffer, area);
        if (!self.get())
            return false;
        font_caches_swap_buffer(*this);
        if (!pf_bit_blt(target, x + client.left, y + client.top, client_size.width, client_size.height,
                        buffer.hdc_get(), 0, 0, PF_SRCCOPY))
            return false;
        return children_print_to(*this, bitmap, x + client.left, y + client.top);
    }
    DDBitmap inner;
    if (!inner.create(client_size, 32))
        return false;
    DeviceContext& idc = inner.dc;
    idc.mapping_copy(*this);
    idc.kind_set(dc.kind());
    idc.window_origin_set(window_origin_get());
    idc.font_cache_push_new();
    if (!own_background_get())
        background_paint_at(idc, area);
    client_paint(idc, area);
    idc.font_cache_pop();
    if (!self.get())
        return false;
    if (!pf_bit_blt(target, x + client.left, y + client.top, client_size.width, client_size.height, idc.hdc_get(), 0,
                    0, PF_SRCCOPY))
        return false;
    return children_print_to(*this, bitmap, x + client.left, y + client.top);
}

bool WindowBase::image_render(DDBitmap& bitmap, uint32_t flags, Rect* client)
{
    if (!hwnd)
        return false;
    int depth = 24;
    if (const HDC screen = pf_get_dc(hwnd)) {
        depth = std::clamp(pf_get_device_caps(screen, PF_BITSPIXEL), 16, 24);
        pf_release_dc(hwnd, screen);
    }
    // A maximised window with a system frame is rendered restored, at its
    // monitor's work area, and maximised again afterwards.
    const bool restored = !framework_frame && is_maximized();
    if (restored) {
        maximized_set(false, 0);
        rect_set(monitor_work_area_get());
        if (client)
            *client = client_in_window(*this);
    }
    menu_bar_hot_reset();
    const Rect outer = rect_get();
    bool ok = bitmap.create(Size(rect_width(outer), rect_height(outer)), depth);
    if (ok) {
        int32_t k = kind();
        if ((flags & CAPTURE_NO_CLEARTYPE) && k == DC_KIND_CLEARTYPE)
            k = DC_KIND_ANTIALIASED;
        bitmap.dc.kind_set(k);
        // The frame paints with the window's own font factor, as the
        // window's paint does: the bitmap's follows the screen's dots per
        // inch, while the interface size already holds them, and the fonts
        // made here for another drawing kind stay in the window's cache
        // for its client area.
        bitmap.dc.factor_set(factor_get());
        ok = print_to(bitmap, 0, 0, flags);
    }
    if (restored && is_valid(this) && hwnd)
        maximized_set(true, 0);
    return ok;
}

bool WindowBase::image_capture(DIB& out, uint32_t flags, double scale)
{
    if (!hwnd)
        return false;
    const WindowRef self(this);
    const Rect old_rect = rect_get();
    const int32_t old_w = rect_width(old_rect), old_h = rect_height(old_rect);
    double old_font_size = 0;
    bool enlarged = false;
    if (flags & CAPTURE_ENLARGE) {
        const Rect work = monitor_work_area_get();
        const int32_t ratio = old_w > 0 && old_h > 0 ? std::min(rect_width(work) / old_w, rect_height(work) / old_h) : 0;
        if (ratio <= 1) {
            flags &= ~CAPTURE_ENLARGE;
        } else {
            const double factor = std::min(double(ratio), 1.5);
            const int32_t border = own_border_width;
            const int32_t inner_w = old_w - 2 * border, inner_h = old_h - 2 * border - caption_height();
            old_font_size = setting_get_double(SETTING_ID_CONTROL_FONT_SIZE);
            setting_write(SETTING_ID_CONTROL_FONT_SIZE, SETTING_WRITE_NO_STORE | SETTING_WRITE_NO_BROADCAST,
                          Var(old_font_size * factor));
            broadcast_handle(BROADCAST_SETTING_REFRESH, SETTING_ID_CONTROL_FONT_SIZE);
            enlarged = true;
            if (self.get() && hwnd) {
                const int32_t w = int32_t(std::lround(inner_w * factor)) + 2 * border;
                const int32_t h = int32_t(std::lround(inner_h * factor)) + 2 * border + caption_height();
                rect_set(Rect(work.left, work.top, work.left + w - 1, work.top + h - 1));
                font_cache_push_new();
                back_buffer_get().font_cache_push_new();
            }
        }
    }
    bool ok = self.get() && hwnd;
    if (ok && !is_maximized())
        keep_on_screen();
    Rect client = Rect(0, 0, -1, -1);
    Rect enlarged_rect = old_rect;
    if (ok && self.get()) {
        client = client_in_window(*this);
        enlarged_rect = rect_get();
        DDBitmap bitmap;
        ok = image_render(bitmap, flags, &client) && bitmap.dc.bitmap &&
             out.from_hbitmap(bitmap.dc.bitmap, bitmap.dc.hdc_get());
    }
    if (ok && (flags & CAPTURE_CLIENT_ONLY))
        ok = out.crop(client);
    // The enlargement is undone whether or not the rendering succeeded.
    if (enlarged) {
        if (self.get()) {
            if (hwnd)
                rect_set(old_rect);
            font_cache_pop();
            back_buffer_get().font_cache_pop();
        }
        setting_write(SETTING_ID_CONTROL_FONT_SIZE, SETTING_WRITE_NO_STORE | SETTING_WRITE_NO_BROADCAST,
                      Var(old_font_size));
        if (self.get())
            broadcast_handle(BROADCAST_SETTING_REFRESH, SETTING_ID_CONTROL_FONT_SIZE);
        const int32_t ew = rect_width(enlarged_rect);
        if (ok && ew > 0) {
            const int64_t h = int64_t(out.rows()) * old_w / ew;
            ok = out.resample(old_w, int(std::max<int64_t>(1, h)), 24);
        }
    }
    if (!ok || !self.get())
        return false;
    const double s = (flags & CAPTURE_REDUCE) ? 0.75 : scale;
    if (s != 1.0) {
        if (!(s > 0.0))
            return false;
        const int w = int(std::max(1L, std::lround(out.width() * s)));
        const int h = int(std::max(1L, std::lround(out.rows() * s)));
        if (!out.resample(w, h, 24))
            return false;
    }
    return true;
}

bool WindowBase::capture_to_clipboard(uint32_t flags, double scale)
{
    DIB picture;
    return image_capture(picture, flags, scale) && picture.clipboard_copy();
}

bool WindowBase::capture_save(const char* path, uint32_t flags, uint32_t format_flags, double scale)
{
    const WaitCursorHeld wait;
    String narrow = String::from_cstr(path ? path : "");
    String wide;
    if (narrow.length < 1 || !path_to_wide(narrow, wide, 0))
        return false;
    const WindowRef self(this);
    if (hwnd)
        pf_set_active_window(hwnd);
    messages_pump_no_input_for(200);
    if (!self.get())
        return false;
    DIB picture;
    image_capture(picture, flags, scale);
    // An empty picture (a failed capture) is refused by the saver.
    const bool saved = !picture.is_empty() && image_save_file_w(wide, picture, int(format_flags));
    if (!self.get())
        return saved;
    if (!saved) {
        if (!(flags & CAPTURE_QUIET_FAILURE)) {
            const std::string text = std::string("Failed to save window image to \"") + path + "\".";
            message_box(CAPTURE_SAVE_TITLE, text.c_str(), MESSAGE_BOX_ERROR, nullptr);
        }
        return false;
    }
    if ((flags & CAPTURE_SAVED_MESSAGE) && dialog_slots().file_created)
        dialog_slots().file_created(this, narrow, u"Save Window Image", u"The window's image was saved successfully.");
    return true;
}

void WindowBase::capture_dialog()
{
    if (dialog_slots().capture_dialog)
        dialog_slots().capture_dialog(this);
}

} // namespace kx
