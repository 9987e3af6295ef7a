#pragma once
// The rich-edit control (type 37): a formatted text given as RTF, shown
// inside the control with its web links clickable.
//
// Windows hosts its system rich-edit window here. There is none on this
// desktop, so the control keeps a view of its own in that window's place:
// the RTF reader (kx_rtf_reader.h) turns the text into HTML, the web
// addresses in its text become links, and the framework's HTML view shows
// it (wrapping, right-to-left text, scrolling, selection, Ctrl+C and
// Ctrl+A, hit testing). The view lives as the system window did: from the
// moment the control is shown on an attached window (or window_create)
// until the control hides, its window's native window goes or the control
// is destroyed. A text loaded before that is not kept.
//
// The view's area is the control's rectangle cut to what its containers
// leave visible; the view is hidden when nothing of it is visible, and the
// window's background painting is kept off it. The document is laid out
// at the control's full size, so a half clipped control shows the visible
// half of the same layout.
//
// A link opens when the left button is released over it (not when pressed,
// and not after a drag that selected text), through the desktop's opener:
// only http, https and mailto addresses open; any other scheme (file:,
// javascript:, a program's name) opens nothing.
//
// An editable control holds a UTF-16 editbox instead of the view: it takes
// typing, and the text loaded into it keeps its characters without their
// formatting.
//
// GUI thread only.

#include "controls/base/kx_control.h"
#include "controls/kx_scrollbar.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kx {

class Editbox;
class HtmlView;

// Opens a link's address through the desktop's opener when it is http,
// https or mailto and holds no control characters; false for every other
// address (nothing is started).
bool rich_edit_link_open(const std::u16string& address);

class RichEditControl : public Control {
public:
    RichEditControl();
    // A copy takes the settings (editable, height, margins), never the view.
    RichEditControl(const RichEditControl& other);
    RichEditControl& operator=(const RichEditControl&) = delete;
    ~RichEditControl() override;

    // Makes the view when there is none: false when the control is not
    // attached to a window with a native window.
    bool window_create();
    // The view exists.
    bool has_view() const { return created_; }
    // The view's area in the window's device pixels (the control's outer
    // rectangle cut to its visible part); empty without a view.
    Rect view_rect();
    // The view exists and shows (visible control, area not empty).
    bool view_shown();

    // The document the view shows (for tests and the bench); null without
    // a view or for an editable control.
    HtmlView* html_view() { return html_.get(); }
    // The editbox of an editable control while its view exists.
    Editbox* editbox() { return edit_.get(); }
    // The selected text of the view (UTF-16); empty when none, and always
    // for an editable control.
    std::u16string selected_text();
    // The text the view holds (UTF-16, no formatting).
    std::u16string plain_text();

    // Settings, read when the view is made.
    bool editable = false;
    double min_height = 4.5;   // font-size units
    float margin_left = 0.3f;  // font-size units
    float margin_right = 0.3f; // font-size units

    // Control overrides.
    int min_height_get(int width) override;
    void shown_changed(bool shown) override;
    void layout() override;
    void paint(DeviceContext& dc) override;
    void hidden_changed(bool hidden) override;
    void window_closing() override;
    void clip_exclude(HRGN region) override;
    // Loads 8-bit RTF into the view: false without a view or when the
    // text cannot be read (the view keeps what it showed).
    bool text_set(const char* text) override;
    bool mouse_down(int x, int y, uint32_t flags) override;
    bool mouse_up(int x, int y, uint32_t flags) override;
    bool mouse_move(int x, int y, uint32_t flags) override;
    void mouse_leave() override;
    bool mouse_wheel_own(int x, int y, double notches) override;
    bool key_down(uint32_t key, uint32_t modifiers) override;
    void scrollbar_changed(Control* bar, int value) override;
    bool hit_test(int x, int y) override;

private:
    void view_destroy();
    void placement_update();
    void placement_refresh();
    void scrollbar_sync();
    void scroll_by(int dy);
    // A window point (device pixels) in view pixels.
    void to_view(int& x, int& y) const;
    int margin_pixels(float units) const;

    std::unique_ptr<HtmlView> html_;
    std::unique_ptr<Editbox> edit_;
    // A view exists (html_ or edit_).
    bool created_ = false;
    Rect view_rect_{0, 0, -1, -1};
    bool view_shown_ = false;
    bool dragging_ = false;
    bool placing_ = false;
    // What the placement was made for, and the size the document was laid
    // out at (0: lay it out again).
    Rect placed_outer_;
    Rect placed_paint_;
    int laid_width_ = 0;
    int laid_height_ = 0;
    bool bar_needed_ = false;
    ScrollbarControl vbar_;
};

} // namespace kx
