// The read-only HTML view control.

#include "client/browser/html_view_control.h"

#include "controls/bars/kx_toolbar_hosts.h"
#include "controls/edit/kx_search_options.h"
#include "draw/kx_device_context.h"
#include "platform/win/pf_win.h"
#include "platform/text/pf_text_string.h"
#include "window/kx_framework.h"
#include "window/kx_window_input.h"
#include "window/kx_window_base.h"
#include "window/kx_window_proc.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ostrel {

namespace {

bool g_link_balloons = true;

// One step of the zoom commands and of Ctrl+wheel: 5 % of the text size.
constexpr double k_zoom_step = 0.05;

// What the host's workers hand back reaches the GUI thread as this message
// to the control's window; its lparam names one job.
constexpr uint32_t HTML_VIEW_JOB_MESSAGE = 0x8000 + 0x0A48;

// The jobs posted and not run yet, each with its window. A window destroyed
// before it handled its message drops the message, never the job: the job
// stays here until a later post finds its window gone, or the program ends.
struct PostedJobs {
    std::mutex lock;
    std::unordered_map<uint64_t, std::pair<kx::HWND, std::function<void()>>> jobs;
    uint64_t next = 1;
};

PostedJobs& posted_jobs()
{
    // Never destroyed: workers may still post while the program exits.
    static PostedJobs* jobs = new PostedJobs;
    return *jobs;
}

void job_post(kx::HWND hwnd, std::function<void()> job)
{
    PostedJobs& all = posted_jobs();
    std::vector<std::function<void()>> gone;
    uint64_t id = 0;
    {
        std::lock_guard<std::mutex> guard(all.lock);
        if (all.jobs.size() >= 64) {
            for (auto it = all.jobs.begin(); it != all.jobs.end();) {
                if (!kx::pf_is_window(it->second.first)) {
                    gone.push_back(std::move(it->second.second));
                    it = all.jobs.erase(it);
                } else {
                    ++it;
                }
            }
        }
        id = all.next++;
        all.jobs.emplace(id, std::make_pair(hwnd, std::move(job)));
    }
    // (What the dropped jobs hold goes here, outside the lock.)
    gone.clear();
    if (!kx::pf_post_message(hwnd, HTML_VIEW_JOB_MESSAGE, 0, static_cast<kx::LPARAM>(id))) {
        std::function<void()> unposted;
        std::lock_guard<std::mutex> guard(all.lock);
        auto it = all.jobs.find(id);
        if (it != all.jobs.end()) {
            unposted = std::move(it->second.second);
            all.jobs.erase(it);
        }
    }
}

kx::LRESULT on_html_view_job(kx::WindowBase*, kx::WPARAM, kx::LPARAM lparam)
{
    std::function<void()> job;
    {
        PostedJobs& all = posted_jobs();
        std::lock_guard<std::mutex> guard(all.lock);
        auto it = all.jobs.find(static_cast<uint64_t>(lparam));
        if (it == all.jobs.end())
            return 0;
        job = std::move(it->second.second);
        all.jobs.erase(it);
    }
    if (job)
        job();
    return 0;
}

} // namespace

void RoveVavaControl::link_balloons_set(bool on) { g_link_balloons = on; }
bool RoveVavaControl::link_balloons() { return g_link_balloons; }

RoveVavaControl::RoveVavaControl() : host_(*this)
{
    type = CONTROL_TYPE_HTML;
    host_.links_open_outside_set(true);
    host_.user_agent_product_set();
    // The scrollbar shows only while the document is taller than the view.
    vbar_.hidden_set(true);
    subcontrol_add(&vbar_);
}

RoveVavaControl::~RoveVavaControl() = default;

void RoveVavaControl::window_attached()
{
    kx::Control::window_attached();
    vbar_.parent_set(parent_get());
    if (sidebar_)
        sidebar_->parent_set(parent_get());
}

bool RoveVavaControl::attach(kx::WindowBase* window)
{
    if (window)
        parent_set(window);
    if (!ensure_created())
        return false;
    hidden_set(false);
    browser_shown_ = true;
    return true;
}

bool RoveVavaControl::ensure_created()
{
    if (host_.created())
        return true;
    kx::WindowBase* window = window_nearest();
    if (!host_.create(window))
        return false;
    if (window && window->hwnd) {
        if (!kx::message_map_find(HTML_VIEW_JOB_MESSAGE))
            kx::message_map_add(HTML_VIEW_JOB_MESSAGE, on_html_view_job);
        const kx::HWND hwnd = window->hwnd;
        host_.poster_set([hwnd](std::function<void()> job) { job_post(hwnd, std::move(job)); });
    }
    layout();
    return true;
}

void RoveVavaControl::clear()
{
    if (host_.created())
        host_.html_set(std::string());
    placement_update();
    invalidate();
}

void RoveVavaControl::restricted_mode_set()
{
    host_.content_trust_set(false);
    host_.download_flags_refresh();
}

void RoveVavaControl::permissive_mode_set()
{
    host_.content_trust_set(true);
    host_.download_flags_reload();
    invalidate();
}

void RoveVavaControl::zoom_step(int steps)
{
    host_.zoom_add(k_zoom_step * steps);
    placement_update();
    invalidate();
}

void RoveVavaControl::font_size_step(int steps)
{
    host_.zoom_method_set(1);
    host_.zoom_add(k_zoom_step * steps);
}

void RoveVavaControl::draw_to(kx::HDC dc, int x, int y, int width, int height)
{
    if (!host_.created()) {
        // No view: its place is black.
        kx::DeviceContext black;
        black.hdc_set(dc);
        black.rect_fill(kx::Rect(x, y, x + width - 1, y + height - 1), 0);
        black.hdc_set(0);
        return;
    }
    // The canvas is white where the document paints no background of its
    // own, as in a browser; what the window drew there before never shows.
    kx::DeviceContext canvas;
    canvas.hdc_set(dc);
    canvas.rect_fill(kx::Rect(x, y, x + width - 1, y + height - 1), 0xFFFFFF);
    canvas.hdc_set(0);
    kx::PfRect clip;
    clip.left = x;
    clip.top = y;
    clip.right = x + width;
    clip.bottom = y + height;
    host_.paint(dc, x, y, clip);
}

void RoveVavaControl::paint(kx::DeviceContext& dc)
{
    const int32_t border = border_width_get();
    if (border > 0)
        dc.frame_3d_draw(outer_rect(), 0x808080, kx::FRAME_SUNKEN, border);
    if (!host_.created()) {
        // No view: the place it takes is black.
        kx::Rect r = outer_rect();
        r.left += border;
        r.top += border;
        r.right -= border;
        r.bottom -= border;
        if (!r.is_empty())
            dc.rect_fill(r, 0);
        return;
    }
    kx::Rect r;
    inner_rect_window_get(r);
    // The scrollbar paints its own strip.
    int width = r.right - r.left + 1;
    if (vbar_.is_visible()) {
        kx::Rect b = vbar_.outer_rect();
        if (kx::WindowBase* w = parent_get())
            w->rect_scale(b);
        width = std::max(0, b.left - r.left);
    }
    draw_to(dc.hdc_get(), r.left, r.top, width, r.bottom - r.top + 1);
}

void RoveVavaControl::layout()
{
    Control::layout();
    if (is_visible())
        inner_rect_update();
    else
        placement_update();
}

void RoveVavaControl::placement_update()
{
    if (!host_.created() || placing_)
        return;
    const kx::Rect& r = inner_rect();
    // Not placed yet: the host keeps its own width.
    if (!(r.right > r.left && r.bottom > r.top))
        return;
    placing_ = true;
    const int width = r.right - r.left + 1;
    const int height = r.bottom - r.top + 1;
    host_.rect_set(0, 0, width - 1, height - 1);
    const int bar = vbar_.thickness_get();
    // A document taller than the view is laid out again beside the
    // scrollbar (narrower, so it only grows taller).
    const bool needed = host_.view().height() > height && width > 2 * bar;
    if (needed) {
        host_.rect_set(0, 0, width - bar - 1, height - 1);
        vbar_.rect_set(kx::Rect(r.right - bar + 1, r.top, r.right, r.bottom));
    }
    if (vbar_.flag_test(kx::CONTROL_HIDDEN) == needed) {
        vbar_.hidden_set(!needed);
        if (needed && is_visible())
            vbar_.shown_set(true);
    }
    placing_ = false;
    scrollbar_sync();
}

int RoveVavaControl::scroll_y_max() const
{
    const kx::PfRect rc = host_.rect();
    return std::max(0, host_.view().height() - (rc.bottom - rc.top));
}

void RoveVavaControl::scrollbar_sync()
{
    if (!host_.created())
        return;
    const kx::PfRect rc = host_.rect();
    const int view_h = std::max(1, static_cast<int>(rc.bottom - rc.top));
    const int doc_h = std::max(host_.view().height(), view_h);
    vbar_.configure(0, doc_h - 1, view_h, host_.view().scroll_y());
    vbar_.line_distance = std::max(1, static_cast<int>(3 * 16 * host_.view().zoom()));
    vbar_.page_distance = std::max(1, view_h - vbar_.line_distance);
    vbar_.invalidate();
}

void RoveVavaControl::scrollbar_changed(kx::Control* bar, int value)
{
    if (bar != &vbar_ || !host_.created())
        return;
    if (value == host_.view().scroll_y())
        return;
    host_.window_scroll_by(0, value - host_.view().scroll_y());
}

bool RoveVavaControl::scroll_key(uint32_t key, uint32_t modifiers)
{
    if (modifiers & (kx::KEY_MOD_ALT | kx::KEY_MOD_CTRL))
        return false;
    const kx::PfRect rc = host_.rect();
    const int line = std::max(1, static_cast<int>(3 * 16 * host_.view().zoom()) / 3);
    const int page = std::max(line, static_cast<int>(rc.bottom - rc.top) - line);
    const int big = 1 << 29;
    switch (key) {
    case kx::KEY_PAGE_DOWN: host_.window_scroll_by(0, page); return true;
    case kx::KEY_PAGE_UP: host_.window_scroll_by(0, -page); return true;
    case kx::KEY_SPACE: host_.window_scroll_by(0, (modifiers & kx::KEY_MOD_SHIFT) ? -page : page); return true;
    case kx::KEY_DOWN: host_.window_scroll_by(0, line); return true;
    case kx::KEY_UP: host_.window_scroll_by(0, -line); return true;
    case kx::KEY_RIGHT: host_.window_scroll_by(line, 0); return true;
    case kx::KEY_LEFT: host_.window_scroll_by(-line, 0); return true;
    case kx::KEY_HOME: host_.window_scroll_by(0, -big); return true;
    case kx::KEY_END: host_.window_scroll_by(0, big); return true;
    default: return false;
    }
}

HtmlMouseEvent RoveVavaControl::event_of(int x, int y, uint32_t flags) const
{
    kx::Rect r;
    inner_rect_window_get(r);
    HtmlMouseEvent e;
    e.x = x - r.left;
    e.y = y - r.top;
    e.button = (flags & kx::MOUSE_RIGHT) ? 2 : (flags & kx::MOUSE_MIDDLE) ? 4 : 1;
    e.shift = (flags & kx::MOUSE_SHIFT) ? 1 : 0;
    e.ctrl = (flags & kx::MOUSE_CTRL) ? 1 : 0;
    e.alt = (flags & kx::MOUSE_ALT) ? 1 : 0;
    return e;
}

bool RoveVavaControl::hit_test(int x, int y)
{
    // The scrollbar's strip is the scrollbar's, which comes after the view
    // in the window's list.
    if (vbar_.is_visible() && vbar_.outer_rect().contains(kx::Point{x, y}))
        return false;
    if (sidebar_ && sidebar_->is_visible() && sidebar_->outer_rect().contains(kx::Point{x, y}))
        return false;
    return kx::Control::hit_test(x, y);
}

bool RoveVavaControl::mouse_down(int x, int y, uint32_t flags)
{
    // A press in the view gives it the keys (Ctrl+C, Ctrl+A), as a click in
    // a browser's page does.
    if (focusable() && !flag_test(kx::CONTROL_FOCUSED)) {
        const kx::ControlRef self(this);
        (void)focus_set(true);
        if (!self.alive())
            return true;
    }
    return host_.mouse_down(event_of(x, y, flags));
}
bool RoveVavaControl::mouse_up(int x, int y, uint32_t flags) { return host_.mouse_up(event_of(x, y, flags)); }
bool RoveVavaControl::mouse_move(int x, int y, uint32_t flags) { return host_.mouse_move(event_of(x, y, flags)); }
void RoveVavaControl::mouse_leave() { host_.mouse_leave(); }

bool RoveVavaControl::mouse_wheel_own(int x, int y, double notches)
{
    // Ctrl alone with the wheel zooms by the zoom commands' step, in as the
    // wheel turns away from the user; the page stays where it is.
    const uint32_t keys = kx::wheel_state_current() & (kx::MOUSE_SHIFT | kx::MOUSE_CTRL | kx::MOUSE_ALT);
    if (keys == kx::MOUSE_CTRL) {
        if (notches == 0 || !host_.created())
            return true;
        zoom_step(notches < 0 ? 1 : -1);
        return true;
    }
    HtmlMouseEvent e = event_of(x, y, 0);
    e.button = 0;
    // The window's notches count towards the user (down the page), the
    // document's away from the user.
    e.wheel = -notches;
    return host_.mouse_wheel(e);
}

bool RoveVavaControl::key_down(uint32_t key, uint32_t modifiers)
{
    // The edited document's keys go as the editor takes them.
    if (host_.design_mode())
        return edit_key_route(key, modifiers);
    HtmlKeyEvent k;
    k.key_code = static_cast<int32_t>(key);
    k.shift = (modifiers & 1) ? 1 : 0;
    k.ctrl = (modifiers & 2) ? 1 : 0;
    k.alt = (modifiers & 4) ? 1 : 0;
    if (host_.key_down(k))
        return true;
    return host_.created() && scroll_key(key, modifiers);
}

void RoveVavaControl::balloon_request(const std::u16string& url)
{
    // Off the link its balloon goes with it; on a link the mouse move asked
    // for the tooltip already (window request 4).
    if (url.empty())
        balloon_hide_own();
}

void RoveVavaControl::Host::on_invalidate() { owner_.invalidate(); }

void RoveVavaControl::Host::on_scroll()
{
    owner_.balloon_hide_own();
    owner_.scrollbar_sync();
}

void RoveVavaControl::Host::on_status_text_change(const std::u16string& text) { owner_.balloon_request(text); }

} // namespace ostrel
