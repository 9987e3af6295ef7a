#pragma once
// The read-only HTML view control (control type 24): a browser host placed
// in a window as a control. It shows a document from memory, paints it and
// scrolls it (a vertical scrollbar while the document is taller than the
// view; the wheel, PgUp/PgDn, the arrows, Home/End and Space), selects and
// copies text, zooms by font-size steps and by Ctrl+wheel, switches
// between the restricted and the permissive download modes, and shows a
// link's address in a balloon while the mouse rests on the link.
//
// Editing, the context menus, the command table and the persisted options
// of the editing control are not part of this control.
//
// GUI thread only.

#include "client/browser/browser_host.h"
#include "controls/base/kx_control.h"
#include "controls/kx_scrollbar.h"

#include <cstdint>
#include <string>

namespace ostrel {

constexpr uint32_t CONTROL_TYPE_HTML = 24;

class RoveVavaControl : public kx::Control {
public:
    RoveVavaControl();
    ~RoveVavaControl() override;

    // Puts the control on a window (the host is created at once).
    bool attach(kx::WindowBase* window);
    // Creates the host when it is not yet; true when it exists.
    bool ensure_created();
    bool is_empty() const { return host_.is_empty(); }

    // Save As: the document's HTML written to a file the user picks
    // (html_save_trust.cpp). Only while the control is shown.
    void save_as();

    // The read-only path: a document from memory.
    int32_t html_set(const std::string& html);
    bool html_get(std::string& out) const { return host_.html_get(out); }
    void clear() override;

    // Download modes: restricted (no pictures from the web) and permissive
    // (reloads what it shows). Scripts and the rest never run in either.
    void restricted_mode_set();
    void permissive_mode_set();
    bool wait_ready(int milliseconds) { return host_.document_wait_complete(milliseconds); }

    // Zoom by font-size steps (method 1), one step +/- 0.05.
    void font_size_step(int steps);
    // Zoom by the host's zoom method, one step +/- 0.05 (the zoom commands
    // and Ctrl+wheel); the layout and the scrollbar follow.
    void zoom_step(int steps);

    std::u16string selected_text() { return host_.view().selection_text(); }
    BrowserHost& host() { return host_; }
    const BrowserHost& host() const { return host_; }

    // Draws the document into any DC, its top left at (x, y).
    void draw_to(kx::HDC dc, int x, int y, int width, int height);

    // The vertical scroll position in device pixels, and the most it can be.
    int scroll_y() const { return host_.view().scroll_y(); }
    int scroll_y_max() const;
    kx::ScrollbarControl& vertical_scrollbar() { return vbar_; }

    // The global switch of the link balloons ("HyperlinkPopup").
    static void link_balloons_set(bool on);
    static bool link_balloons();

    // Control overrides.
    void paint(kx::DeviceContext& dc) override;
    void layout() override;
    bool hit_test(int x, int y) override;
    bool mouse_down(int x, int y, uint32_t flags) override;
    bool mouse_up(int x, int y, uint32_t flags) override;
    bool mouse_move(int x, int y, uint32_t flags) override;
    void mouse_leave() override;
    bool mouse_wheel_own(int x, int y, double notches) override;
    bool key_down(uint32_t key, uint32_t modifiers) override;
    void hidden_changed(bool hidden) override;
    void focus_changed(bool has_focus) override;
    void window_attached() override;
    void scrollbar_changed(kx::Control* bar, int value) override;

private:
    class Host : public BrowserHost {
    public:
        explicit Host(RoveVavaControl& owner) : owner_(owner) {}
        void on_invalidate() override;
        void on_status_text_change(const std::u16string& text) override;
        void on_scroll() override;

    private:
        RoveVavaControl& owner_;
    };

    HtmlMouseEvent event_of(int x, int y, uint32_t flags) const;
    void balloon_request(const std::u16string& url);
    // Lays the document out at the view's width, less the scrollbar's
    // when the document is taller than the view, and sets the scrollbar.
    void placement_update();
    void scrollbar_sync();
    bool scroll_key(uint32_t key, uint32_t modifiers);

    Host host_;
    kx::ScrollbarControl vbar_;
    bool placing_ = false;
};

} // namespace ostrel
