// The HTML control's lifecycle: the text kept while no document shows it,
// the options and their settings, the deferred work the window runs for the
// control (focus, the loading window, the link tooltip, hiding the view),
// hiding and showing, and the control's geometry.

#include "client/browser/html_view_control.h"

#include "controls/bars/kx_toolbar_hosts.h"
#include "core/values/kx_serializer.h"
#include "draw/kx_units.h"
#include "platform/text/pf_text_string.h"
#include "platform/win/pf_win_caret.h"
#include "system/time/kx_ticks.h"
#include "window/kx_framework.h"
#include "window/kx_window_base.h"

#include <string>

namespace ostrel {

namespace {

// An empty text counts as blank too, since the search finds nothing in it. Only spaces, tabs and
// line ends are skipped, so markup without words, such as "<p></p>", is not blank here.
bool blank(const std::string& text) { return text.find_first_not_of(" \r\n\t") == std::string::npos; }

// The zoom of each font-size step from -2 to 3.
constexpr double k_step_factors[] = {0.55, 0.8, 1.0, 1.2, 1.4, 1.7};

double step_factor(int32_t step)
{
    // The table starts at step -2, so the index is the step plus 2: step -2 reads entry 0 (0.55),
    // step 0 entry 2 (1.0) and step 3 entry 5 (1.7). A step outside that range would read past the
    // array, and gets the neutral factor instead.
    if (step < -2 || step > 3)
        return 1.0;
    return k_step_factors[step + 2];
}

constexpr const char* k_loading_title = "Loading...";
constexpr const char* k_loading_text = "Loading images...please wait.";

} // namespace

// --- Text in and out -------------------------------------------------------------

int32_t RoveVavaControl::html_set(const std::string& html)
{
    // The text is kept first: it is what html_get answers while the view
    // has no document, and what a hidden control loads when shown.
    kept_text_ = html;
    // A hidden control that loads only when visible stops here and reports success. The flag
    // raised below makes hidden_changed call this method again with the kept text once the control
    // shows.
    if (load_only_when_visible_ && !is_visible()) {
        kept_waiting_ = true;
        return BH_S_OK;
    }
    if (!host_.created()) {
        // No view is made just to show nothing. A later text that is not empty creates it.
        if (html.empty())
            return BH_S_OK;
        if (!ensure_created())
            return BH_E_FAIL;
    }
    // Only the read-only view is zoomed ahead of its text. An empty text skips this block as well,
    // so it does not use up first_load_pending_ before a real document arrives.
    if (!host_.editable() && !html.empty()) {
        const bool follows = flag_test(kx::CONTROL_FONT_SIZE_MENU);
        if (((follows && font_step_get() != 0) || zoom_persist_) && first_load_pending_) {
            // The zoom goes on an empty document first, so that the real
            // one shows at its size from the start.
            first_load_pending_ = false;
            // This goes to the view directly and not through the control's own html_set, which
            // would overwrite kept_text_ with the empty string.
            host_.html_set(std::string());
            if (follows)
                font_update();
            else
                host_.zoom_set(host_.zoom_factor());
            host_.scroll_home();
        }
    }
    const int32_t hr = host_.html_set(html);
    // From here html_get and is_empty ask the view instead of the kept text, so what they answer
    // follows the document as it stands in the view.
    kept_waiting_ = false;
    placement_update();
    invalidate();
    return hr;
}

bool RoveVavaControl::html_get(std::string& out) const
{
    // A view that exists is not enough: after browser_destroy it can be made again and still wait
    // for its document. While kept_waiting_ is up the kept text answers, and the view is asked
    // only if that text is empty.
    if (host_.created() && !kept_waiting_)
        return host_.html_get(out);
    if (!kept_text_.empty()) {
        out = kept_text_;
        return true;
    }
    return host_.html_get(out);
}

bool RoveVavaControl::is_empty() const
{
    // While the view has no document the kept text is the answer.
    if (!host_.created() || kept_waiting_)
        return blank(kept_text_);
    // The view's own test comes first and spares reading the text. A document it does not call
    // empty is still read and tested for blanks, and one whose text cannot be read counts as
    // empty.
    if (host_.is_empty())
        return true;
    std::string text;
    return !host_.html_get(text) || blank(text);
}

// --- Focus requests -------------------------------------------------------------

void RoveVavaControl::focus_document_request()
{
    // Mode 2 makes timer_tick restore the focus inside the document, mode 1 sets it on the
    // control. Both requests share this one field, so the later call wins. The mode is noted even
    // while the control is hidden or disabled, but then no request is queued.
    focus_mode_ = 2;
    if (is_visible_enabled())
        window_requests_add(REQUEST_FOCUS);
}

void RoveVavaControl::focus_control_request()
{
    focus_mode_ = 1;
    if (is_visible_enabled())
        window_requests_add(REQUEST_FOCUS);
}

void RoveVavaControl::focus_changed(bool has_focus)
{
    // The view's own focus event belongs to this change: it asks for no
    // further request.
    const bool was = focus_requesting_;
    // Host::on_window_focus looks at this flag before it asks for focus. The old value is put back
    // afterwards instead of false, because timer_tick may have raised the flag already and still
    // be moving the focus.
    focus_requesting_ = true;
    host_.focus_changed(has_focus);
    focus_requesting_ = was;
    if (has_focus && host_.designer()) {
        // Starting the count now gives the caret one full blink period before timer_tick first
        // turns it.
        caret_tick_ = kx::tick_count();
        window_requests_add(REQUEST_CARET);
    } else {
        window_requests_remove(REQUEST_CARET);
    }
    // Focus that arrives from elsewhere is passed on to the document at a later tick. When
    // timer_tick itself is moving the focus the flag is still up, and no second request follows
    // from the first.
    if (has_focus && !focus_requesting_)
        focus_document_request();
}

// --- Options ----------------------------------------------------------------------

bool RoveVavaControl::link_tooltips_global_get() { return link_balloons(); }
// This switch matters to controls whose link_tip_mode_ is 1. In mode 2 on_mouse_move asks for the
// tooltip whatever is set here.
void RoveVavaControl::link_tooltips_global_set(bool on) { link_balloons_set(on); }

std::u16string RoveVavaControl::link_tooltip_text(const std::u16string& address)
{
    static const std::u16string blank_page = u"about:blank";
    std::u16string text = address;
    // A link inside the control's own page loses the page's name: "about:blank#part" becomes
    // "#part". A text shorter than the prefix simply fails to match, as compare stops at its end.
    if (text.compare(0, blank_page.size(), blank_page) == 0)
        text.erase(0, blank_page.size());
    // The length is measured after the prefix is gone and counts UTF-16 units. The note is added
    // on top, so a cut text ends up 13 units longer than LINK_TIP_MAX_CHARS.
    if (text.size() > LINK_TIP_MAX_CHARS) {
        text.resize(LINK_TIP_MAX_CHARS);
        text += u"\r\n(truncated)";
    }
    return text;
}

void RoveVavaControl::sidebar_attach(kx::ToolbarHostControl* bar)
{
    // Attaching the same bar again must not add it as a subcontrol twice. Null is ignored, so it
    // does not detach the present bar.
    if (!bar || bar == sidebar_)
        return;
    sidebar_ = bar;
    subcontrol_add(bar);
    if (parent_get())
        bar->parent_set(parent_get());
}

void RoveVavaControl::url_hook_set(UrlHook hook) { url_hook_ = std::move(hook); }

// --- Settings ---------------------------------------------------------------------

bool RoveVavaControl::value_exchange(kx::Serializer& s)
{
    // Without a settings key nothing is exchanged, not even the base class's values, and the call
    // still counts as a success.
    const kx::String& key_text = settings_key_get();
    if (key_text.length <= 0 || !key_text.data)
        return true;
    const std::string key(key_text.data, static_cast<size_t>(key_text.length));
    // Each value is stored under the key plus a suffix: the key "Help" gives "Help_DetectURL". The
    // exchange works on a local copy, and the member changes only when a load has found a value.
    if (detect_urls_persist_) {
        bool on = detect_urls_;
        if (s.exchange_bool((key + "_DetectURL").c_str(), on) && !s.saving)
            detect_urls_ = on;
    }
    if (auto_smiley_available_) {
        bool on = auto_smiley_;
        if (s.exchange_bool((key + "_AutoSmiley").c_str(), on) && !s.saving)
            auto_smiley_ = on;
    }
    if (zoom_persist_) {
        double zoom = host_.zoom_factor();
        if (!s.saving) {
            // Loading: the factor starts at 1.0 and the next document
            // applies what was kept.
            zoom = 1.0;
            // html_set looks at this flag to put the zoom on an empty document before the first
            // real one.
            first_load_pending_ = true;
        }
        // A loaded factor outside 0.05 to 1000.0 falls back to 1.0, so 0.01 is dropped while 0.05
        // itself is kept. With no stored value the 1.0 set above stands.
        if (s.exchange_double((key + "_Zoom").c_str(), zoom) && !s.saving && (zoom < 0.05 || zoom > 1000.0))
            zoom = 1.0;
        if (!s.saving)
            host_.zoom_factor_keep(zoom);
    }
    if (sidebar_ && s.begin_group((key + "_Sidebar").c_str())) {
        sidebar_->toolbar.settings_exchange(s, "SB_");
        (void)s.end_group();
    }
    return kx::Control::value_exchange(s);
}

// --- Window requests ----------------------------------------------------------------

void RoveVavaControl::timer_tick()
{
    // Several steps below can run code that deletes this control. After each of them the reference
    // is asked before any member is touched again.
    const kx::ControlRef self(this);
    // The requests are read once for the whole tick, so one added by a step below waits for the
    // next tick.
    const uint32_t requests = window_requests_get();
    if ((requests & REQUEST_FOCUS) && !focus_requesting_) {
        // The request is removed before the focus moves, so that one made meanwhile is kept for a
        // later tick. The flag raised next holds off a nested tick and the focus events this move
        // causes.
        window_requests_remove(REQUEST_FOCUS);
        focus_requesting_ = true;
        kx::WindowBase* w = window_nearest();
        if (is_visible_enabled() && w && w->hwnd && !w->closing()) {
            if (focus_mode_ == 1)
                (void)focus_set(true);
            else if (focus_mode_ == 2)
                (void)host_.focus_restore(true, true);
        }
        if (!self.alive())
            return;
        focus_mode_ = 0;
        focus_requesting_ = false;
    }
    if (requests & REQUEST_LOADING) {
        kx::WindowBase* w = window_nearest();
        // Loading goes on only while all of these hold. When one fails, for example because the
        // control was hidden, the loading window is closed and its request ends.
        if (loading_ && host_.ready_state() != 4 && browser_shown_ && is_visible() && w && w->hwnd && !w->closing())
            on_loading_progress();
        else
            on_loading_done();
        if (!self.alive())
            return;
    }
    if (requests & REQUEST_CARET) {
        // Unlike the one-time requests, this one stays queued between blinks. It ends when the
        // document is no longer in design mode or the control has lost the focus.
        if (!host_.designer() || !flag_test(kx::CONTROL_FOCUSED)) {
            window_requests_remove(REQUEST_CARET);
        } else if (kx::ticks_difference64(kx::tick_count(), caret_tick_) >= kx::pf_get_caret_blink_time()) {
            caret_tick_ = kx::tick_count();
            host_.caret_blink();
        }
    }
    // The check waits until SMILEY_PAUSE_MS have passed since typed_tick_. Until then the request
    // stays and each tick compares again.
    if ((requests & REQUEST_SMILEY) &&
        kx::ticks_difference64(kx::tick_count(), typed_tick_) >= static_cast<int64_t>(SMILEY_PAUSE_MS)) {
        window_requests_remove(REQUEST_SMILEY);
        (void)auto_smiley_check();
        if (!self.alive())
            return;
    }
    if (requests & REQUEST_LINK_TIP) {
        window_requests_remove(REQUEST_LINK_TIP);
        link_tip_show();
        if (!self.alive())
            return;
    }
    if (requests & REQUEST_HIDE) {
        // The delay counts from hidden_tick_, set by hidden_changed. If the control is visible
        // again by then, the request just goes and the view keeps its state.
        if (kx::ticks_difference64(kx::tick_count(), hidden_tick_) > HIDE_DELAY_MS) {
            window_requests_remove(REQUEST_HIDE);
            if (!is_visible())
                browser_shown_ = false;
        }
    }
}

void RoveVavaControl::link_tip_show()
{
    if (!host_.created())
        return;
    const kx::ControlBalloonHooks& hooks = kx::control_balloon_hooks();
    if (!hooks.show)
        return;
    int32_t x = 0;
    int32_t y = 0;
    // The point is the last one on_mouse_move stored, so the tooltip is for the link under the
    // pointer now, not the one that first raised the request.
    host_.point_to_document(last_mouse_.x, last_mouse_.y, x, y);
    std::vector<int32_t> links;
    if (host_.links_get(links) != BH_S_OK)
        return;
    kx::PfRect box{};
    const int32_t link = host_.element_at_point(links, &box, 0, x, y);
    if (link < 0)
        return;
    const std::string* href = host_.tree().nodes[static_cast<size_t>(link)].attribute("href");
    if (!href || href->empty())
        return;
    const std::u16string text = link_tooltip_text(kx::pf_utf16_string(*href));
    kx::BalloonTip tip;
    tip.window = window_nearest();
    tip.control = this;
    tip.flags = 0x4400;
    const std::string utf8 = kx::pf_utf8_string(text);
    tip.text.set(utf8.data(), static_cast<int>(utf8.size()));
    inner_rect_screen_get(tip.control_rect);
    // The link's box from the document to the screen.
    kx::Rect r(box.left, box.top, box.right, box.bottom);
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    host_.view().document_to_view(r.left, r.top, left, top);
    // Right and bottom belong to the box, so the edge one past them is converted and 1 is taken
    // off again afterwards. Converting the last pixel itself would make a zoomed box too narrow.
    host_.view().document_to_view(r.right + 1, r.bottom + 1, right, bottom);
    const kx::PfRect placed = host_.rect();
    // The anchor adds up three offsets: the control's place on the screen, the view's place inside
    // the control, and the link's place in the view.
    tip.anchor = kx::Rect(tip.control_rect.left + placed.left + left, tip.control_rect.top + placed.top + top,
                          tip.control_rect.left + placed.left + right - 1, tip.control_rect.top + placed.top + bottom - 1);
    hooks.show(tip);
}

void RoveVavaControl::balloon_hide_own()
{
    const kx::ControlBalloonHooks& hooks = kx::control_balloon_hooks();
    // A balloon that belongs to another control is left alone. Without the owner hook nobody can
    // tell whose it is, and nothing is hidden.
    if (hooks.owner_control && hooks.owner_control() == this)
        kx::balloon_help_hide();
}

// --- Loading window -----------------------------------------------------------------

void RoveVavaControl::on_navigation_start()
{
    // The window is made when it is to show; until then it is only asked
    // for.
    if (!loading_)
        loading_ = std::make_unique<kx::BusyWindow>();
    // A new navigation restarts the delay, so the loading window counts from the latest start.
    navigation_tick_ = kx::tick_count();
    window_requests_add(REQUEST_LOADING);
}

void RoveVavaControl::on_loading_progress()
{
    if (!loading_ || loading_shown_)
        return;
    // A load that ends within the delay shows no window at all. This method is called again by
    // timer_tick as long as the loading lasts, so returning early only postpones it.
    if (kx::ticks_difference64(kx::tick_count(), navigation_tick_) <= LOADING_WINDOW_DELAY_MS)
        return;
    // Opened without its pump: a pump here would run this control's window
    // requests, which may end the loading and delete the window under us.
    loading_->open(window_nearest(), k_loading_title, k_loading_text, kx::BUSY_NOT_SHOWN | kx::BUSY_NO_PUMP);
    // Opening may fail and leave no window handle. loading_shown_ then stays false and the next
    // call tries again.
    if (!loading_ || !loading_->hwnd)
        return;
    loading_->show_now(false);
    loading_shown_ = true;
}

void RoveVavaControl::on_loading_done()
{
    // This runs from the view's event, from timer_tick and from hidden_changed, so it must also
    // work when no loading is under way.
    if (loading_) {
        if (loading_->hwnd)
            loading_->close();
        loading_.reset();
    }
    loading_shown_ = false;
    window_requests_remove(REQUEST_LOADING);
    // A focus request still queued finds mode 0 at the next tick and moves nothing. The pending
    // mark set on the view below is cleared again by Host::on_document_complete.
    focus_mode_ = 0;
    host_.focus_pending_set(true);
}

// --- Documents completing -------------------------------------------------------------

void RoveVavaControl::document_completed()
{
    if (host_.editable()) {
        host_.url_autodetect_set(detect_urls_);
        if (is_visible())
            (void)host_.focus_restore(true, true);
    } else {
        // A read-only document gets its zoom back and starts at the top, while an edited one above
        // gets URL detection and the focus instead.
        font_update();
        host_.scroll_home();
    }
    browser_shown_ = is_visible();
}

void RoveVavaControl::font_update()
{
    kx::Control::font_update();
    if (!host_.created())
        return;
    const bool follows = flag_test(kx::CONTROL_FONT_SIZE_MENU);
    // With no zoom, no step applied and no tie to the font-size menu there is nothing to change.
    if (host_.zoom_factor() == 1.0 && step_factor_ == 1.0 && !follows)
        return;
    // The step's factor replaces the one applied before; the rest of the
    // factor is the user's own zoom.
    const double base = host_.zoom_factor() / step_factor_;
    // For example a zoom of 1.8 with step 1 applied (1.2) leaves a base of 1.5. Going to step 2
    // (1.4) gives 2.1. The new factor is noted only when the view took the zoom, otherwise the
    // next division would use a factor that was never applied.
    const double factor = step_factor(font_step_get());
    if (host_.zoom_set(base * factor) == BH_S_OK)
        step_factor_ = factor;
}

// --- Hiding and showing ---------------------------------------------------------------

void RoveVavaControl::hidden_changed(bool hidden)
{
    if (hidden)
        host_.mouse_leave();
    if (!flag_test(kx::CONTROL_ON_WINDOW)) {
        browser_shown_ = false;
        return;
    }
    kx::WindowBase* w = window_nearest();
    if (hidden) {
        const kx::ControlRef self(this);
        // The focus leaves before the view is hidden. Moving it can run other code, hence the
        // check that the control still exists.
        if (host_.has_focus() && w)
            w->focus_next(true);
        if (!self.alive())
            return;
        browser_shown_ = false;
        focus_mode_ = 0;
        on_loading_done();
        if (load_only_when_visible_ && !kept_text_.empty() && host_.created()) {
            // The document goes with the view; the kept text comes back
            // when the control shows again.
            host_.html_set(std::string());
            // Host::browser_destroy raises kept_waiting_, which is what brings the kept text back
            // in the showing branch below.
            host_.browser_destroy();
        }
        hidden_tick_ = kx::tick_count();
        window_requests_add(REQUEST_HIDE);
        return;
    }
    if (ensure_created())
        inner_rect_update();
    if (w)
        w->cursor_update_post();
    if (load_only_when_visible_ && !kept_text_.empty() && (kept_waiting_ || host_.is_empty())) {
        // html_set assigns its argument to kept_text_, so it is given a copy and not a reference
        // to that same member.
        const std::string text = kept_text_;
        (void)html_set(text);
    }
    invalidate();
}

void RoveVavaControl::shown_changing(bool showing)
{
    if (!showing) {
        // Off its window the control keeps no view: the pending requests
        // go and the view is made again when next needed.
        window_requests_remove(REQUEST_FOCUS | REQUEST_LOADING | REQUEST_LINK_TIP | REQUEST_HIDE);
        if (loading_) {
            if (loading_->hwnd)
                loading_->close();
            loading_.reset();
            loading_shown_ = false;
        }
        browser_shown_ = false;
        // The view goes before the base class handles the change. Host::browser_destroy marks the
        // kept text as waiting, and shown_changed loads it again.
        host_.browser_destroy();
    }
    kx::Control::shown_changing(showing);
}

void RoveVavaControl::shown_changed(bool shown)
{
    kx::Control::shown_changed(shown);
    // Back on a window the view is made again, so that the control never
    // stands there without one; what it showed comes back.
    if (!shown || !parent_get())
        return;
    // This must be read before ensure_created, or a view made just now could not be told from one
    // that was there all along and needs no reload.
    const bool had = host_.created();
    if (ensure_created() && !had && kept_waiting_ && !kept_text_.empty() &&
        (!load_only_when_visible_ || is_visible())) {
        const std::string text = kept_text_;
        (void)html_set(text);
    }
}

// --- Geometry -----------------------------------------------------------------------

void RoveVavaControl::inner_rect_update()
{
    if (!is_visible())
        return;
    kx::Rect r = outer_rect();
    if (sidebar_) {
        kx::Rect bar = r;
        // Both edges belong to a rectangle. With an outer rectangle from 0 to 299 and a bar 20
        // wide, the bar runs from 280 to 299 and the view gets 0 to 279; a border of 1 leaves 1 to
        // 278.
        bar.left = r.right - sidebar_->natural_width_get() + 1;
        sidebar_->rect_set(bar);
        sidebar_->shown_set(true);
        sidebar_->hidden_set(false);
        r.right = bar.left - 1;
        if (!r.is_empty()) {
            const int32_t b = border_width_get();
            r.left += b;
            r.top += b;
            r.right -= b;
            r.bottom -= b;
            inner_rect_set(r);
        }
    }
    // The bar and the border can use up the whole width. The view is then marked as not shown, and
    // its placement stays as it was.
    if (r.is_empty()) {
        browser_shown_ = false;
        return;
    }
    placement_update();
    browser_shown_ = host_.created();
}

int RoveVavaControl::min_height_get(int) { return kx::points_to_pixels(nullptr, min_height_points_); }

bool RoveVavaControl::hot_key_accepts(uint32_t vk)
{
    // Windows virtual-key codes 112 to 123 are F1 to F12. Code 46 is Delete, which an edited
    // document must keep for its own text.
    if (vk >= 112 && vk <= 123)
        return true;
    return vk == 46 && !host_.editable();
}

void RoveVavaControl::clip_exclude(kx::HRGN region)
{
    // With a sidebar only the view's rectangle is taken out of the region, so the bar's area stays
    // in it.
    if (!sidebar_) {
        clip_exclude_self(region);
        return;
    }
    if (host_.created() && is_visible()) {
        kx::Rect r;
        inner_rect_window_get(r);
        region_exclude(region, r);
    }
}

void RoveVavaControl::document_rect_to_window(kx::Rect& r) const
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    host_.view().document_to_view(r.left, r.top, left, top);
    // If the view shows the document at double size and unscrolled, a span from 10 to 19 converts
    // as 10 and 20, giving 20 and 40. Less 1 on the right that is 20 to 39, the full 20 pixels.
    host_.view().document_to_view(r.right + 1, r.bottom + 1, right, bottom);
    kx::Rect inner;
    inner_rect_window_get(inner);
    const kx::PfRect placed = host_.rect();
    const int dx = inner.left + placed.left;
    const int dy = inner.top + placed.top;
    r = kx::Rect(left + dx, top + dy, right - 1 + dx, bottom - 1 + dy);
}

bool RoveVavaControl::selection_rect_window_get(kx::Rect& out)
{
    kx::HtmlLayoutMap::Box box{};
    if (host_.selection_rect_get(box) != BH_S_OK)
        return false;
    // A box given by position and size becomes one with inclusive edges: x 10 and width 5 give 10
    // to 14.
    out = kx::Rect(box.x, box.y, box.x + box.width - 1, box.y + box.height - 1);
    document_rect_to_window(out);
    return true;
}

// --- The view's events ------------------------------------------------------------------

void RoveVavaControl::Host::browser_destroy()
{
    // This is read before the base class destroys the view. When there was none, the owner's state
    // is left untouched.
    const bool had = created();
    BrowserHost::browser_destroy();
    if (!had)
        return;
    // The next document applies the zoom again, and the kept text is the
    // answer until then.
    owner_.first_load_pending_ = true;
    owner_.kept_waiting_ = true;
    owner_.step_factor_ = 1.0;
}

void RoveVavaControl::Host::on_document_complete()
{
    focus_pending_set(false);
    BrowserHost::on_document_complete();
    owner_.document_completed();
}

void RoveVavaControl::Host::on_window_focus(bool has_focus)
{
    // A view that loses the focus drops the mode, so a request still queued does not pull the
    // focus back.
    if (!has_focus)
        owner_.focus_mode_ = 0;
    else if (!owner_.focus_requesting_)
        owner_.focus_control_request();
}

bool RoveVavaControl::Host::on_mouse_move(const HtmlMouseEvent& e)
{
    kx::last_input_tick_touch();
    const int32_t mode = owner_.link_tip_mode_;
    // Mode 2 shows link tooltips regardless, mode 1 follows the global switch, and other modes
    // show none. Many moves between two ticks leave one request and the latest position.
    if (mode == 2 || (mode == 1 && link_tooltips_global_get())) {
        owner_.last_mouse_ = e;
        owner_.window_requests_add(REQUEST_LINK_TIP);
    }
    return false;
}

bool RoveVavaControl::Host::on_mouse_wheel(const HtmlMouseEvent&)
{
    owner_.balloon_hide_own();
    return false;
}

bool RoveVavaControl::Host::on_resolve_url(const std::u16string& url, std::u16string& out)
{
    if (!owner_.parent_get() || !owner_.url_hook_)
        return false;
    // The hook starts from the original address, so one that leaves the text alone passes it on
    // unchanged.
    out = url;
    return owner_.url_hook_(owner_, out);
}

void RoveVavaControl::Host::on_navigation_start() { owner_.on_navigation_start(); }
// Progress and completion reach the owner both from here and from timer_tick, so the owner's
// methods have to stand repeated calls.
void RoveVavaControl::Host::on_loading_progress() { owner_.on_loading_progress(); }
void RoveVavaControl::Host::on_loading_done() { owner_.on_loading_done(); }
void RoveVavaControl::Host::on_image_inserted(const std::string& url) { owner_.picture_inserted_notify(url); }
void RoveVavaControl::Host::on_image_inserted_w(const std::u16string& url) { owner_.picture_inserted_notify_w(url); }

} // namespace ostrel
