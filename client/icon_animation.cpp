// The window icon's animation and the client's icon that follows the
// unread count.

#include "client/icon_animation.h"

#include "client/client_images.h"
#include "client/email_client.h"
#include "core/string/kx_string.h"
#include "core/text/kx_codepage.h"
#include "draw/kx_device_context.h"
#include "platform/gdi/pf_gdi_bitmap.h"
#include "platform/time/pf_time.h"
#include "platform/win/pf_win_metrics.h"
#include "system/gdi/kx_tray.h"
#include "window/kx_icon.h"
#include "window/kx_window_base.h"

#include <string>

namespace ostrel {

using namespace kx;

IconAnimation::~IconAnimation() { clear(); }

void IconAnimation::frame_add(Icon* picture, HICON icon, bool owns, int32_t time)
{
    IconAnimationFrame f;
    f.picture = picture;
    f.icon = icon;
    f.owns = owns && icon != 0;
    f.time = time;
    frames.push_back(f);
}

void IconAnimation::clear()
{
    for (IconAnimationFrame& f : frames)
        if (f.owns && f.icon)
            (void)pf_destroy_icon(f.icon);
    frames.clear();
    current = 0;
}

int32_t IconAnimation::frame_time(int32_t index) const
{
    if (index < 0 || size_t(index) >= frames.size() || frames[size_t(index)].time < 0)
        return default_time;
    return frames[size_t(index)].time;
}

void IconAnimation::restart(uint32_t now, uint32_t ago)
{
    current = 0;
    last_tick = now - ago;
}

bool IconAnimation::step(uint32_t now)
{
    if (paused || frames.empty())
        return false;
    // Unsigned difference: right across the tick count's wrap.
    if (now - last_tick < uint32_t(frame_time(current)))
        return false;
    current = (current + 1) % int32_t(frames.size());
    last_tick = now;
    return true;
}

const IconAnimationFrame* IconAnimation::frame() const
{
    if (frames.empty())
        return nullptr;
    return &frames[size_t(current) % frames.size()];
}

namespace {

HICON g_shown = 0;
std::u16string g_tip;

Size small_icon_size()
{
    return Size(pf_get_system_metrics(PF_SM_CXSMICON), pf_get_system_metrics(PF_SM_CYSMICON));
}

HICON handle_of(Icon* picture)
{
    if (!picture)
        return 0;
    return picture->window_icon_get(measure_dc_get(), small_icon_size());
}

WindowBase* main_window() { return static_cast<WindowBase*>(email_client().main_window); }

// The window's caption and task icon, and its notification-area icon when
// it has one.
void icon_show(HICON handle, Icon* picture)
{
    g_shown = handle;
    WindowBase* w = main_window();
    if (!w)
        return;
    if (picture)
        w->icon_set(picture);
    if (handle) {
        w->small_icon_set(handle);
        w->tray_icon_handle = handle;
        if (w->tray_icon_id)
            (void)tray_icon_set_icon(w->hwnd, w->tray_icon_id, handle);
    }
}

bool animation_plays()
{
    const EmailClient& c = email_client();
    return c.unread_total > 0 && c.receive_error_windows == 0;
}

} // namespace

IconAnimation& client_icon_animation()
{
    static IconAnimation animation;
    return animation;
}

HICON client_window_icons_build()
{
    IconAnimation& a = client_icon_animation();
    a.clear();
    a.default_time = CLIENT_ICON_FRAME_TIME;
    a.paused = false;
    g_shown = 0;
    bool first = true;
    for (int32_t id : CLIENT_ICON_FRAMES) {
        Icon* picture = client_window_icon(id);
        // The handles belong to the pictures' own caches.
        a.frame_add(picture, handle_of(picture), false, first ? CLIENT_ICON_FIRST_FRAME_TIME : -1);
        first = false;
    }
    (void)handle_of(client_window_icon(ICON_NO_UNREAD));
    (void)handle_of(client_window_icon(ICON_RECEIVE_ERROR));
    return a.frames.front().icon;
}

void client_icon_update()
{
    const EmailClient& c = email_client();
    IconAnimation& a = client_icon_animation();
    if (c.receive_error_windows > 0) {
        Icon* error = client_window_icon(ICON_RECEIVE_ERROR);
        icon_show(handle_of(error), error);
    } else if (c.unread_total > 0 && !a.frames.empty()) {
        // The next step shows the second frame at once.
        a.restart(pf_tick_count(), uint32_t(CLIENT_ICON_FIRST_FRAME_TIME));
        const IconAnimationFrame* f = a.frame();
        icon_show(f->icon, f->picture);
    } else {
        Icon* still = client_window_icon(ICON_NO_UNREAD);
        icon_show(handle_of(still), still);
    }
    WindowBase* w = main_window();
    if (!w)
        return;
    // The tip is the window's title.
    String wide;
    if (w->title_w.length > 0)
        g_tip.assign(w->title_w.data_w(), size_t(w->title_w.length / 2));
    else if (string_to_wide(w->title, wide, CP_WINDOWS_1252) && wide.data)
        g_tip.assign(wide.data_w(), size_t(wide.length / 2));
    else
        g_tip.clear();
    // Kept by the window too, so that the icon carries it when it is added.
    w->tray_tip.set_w(g_tip.c_str(), int(g_tip.size()));
    w->tray_tip_apply();
}

void icon_animation_step(uint32_t now_ms)
{
    IconAnimation& a = client_icon_animation();
    if (!animation_plays())
        return;
    if (a.step(now_ms))
        if (const IconAnimationFrame* f = a.frame())
            icon_show(f->icon, f->picture);
}

HICON client_icon_shown() { return g_shown; }

const char16_t* client_tray_tip() { return g_tip.c_str(); }

} // namespace ostrel
