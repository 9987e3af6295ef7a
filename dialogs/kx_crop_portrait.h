#pragma once
// CropPortraitWindow: "Crop Portrait" shows a picture fitted to half the
// work area and lets the user drag out a rectangle (square by default) on
// it, move it, or clear it (Esc, Ctrl+D, the picture's menu); OK cuts the
// picture down to it in place. The address book uses it for portraits.
//
// Coordinates are integer maths throughout: a control point maps to the
// picture by (x - left) x w / control width, and back by control width x
// px / w + left, so the selection always names whole picture pixels.

#include "controls/kx_image_control.h"
#include "controls/kx_text_control.h"
#include "dialogs/kx_dialog_window.h"

#include <cstdint>

namespace kx {

class DIB;

constexpr int32_t CROP_COMMAND_DESELECT = 11006;
constexpr int32_t CROP_TIMER_OUTLINE = 11055;
constexpr uint32_t CROP_OUTLINE_PERIOD = 150;
constexpr uint32_t CROP_SQUARE = 0x1;

// portrait_crop_run's results.
constexpr int32_t CROP_RESULT_EMPTY = 0;
constexpr int32_t CROP_RESULT_CANCELLED = 1;
constexpr int32_t CROP_RESULT_WHOLE = 2;
constexpr int32_t CROP_RESULT_CROPPED = 3;
constexpr int32_t CROP_RESULT_FAILED = 4;

// The picture's displayed size in a work area of the given size: fitted
// into half of it with its aspect ratio kept (small pictures grow). 0,0
// for a picture without width or height.
Size crop_display_size(Size work_area, Size picture);
// Control point to picture pixel and back over the control rectangle
// (inclusive) the picture is stretched on; the point is left as it was when
// a side of the picture is 0 or of the control not positive.
Point crop_to_picture(const Rect& control, Size picture, Point p);
Point crop_to_control(const Rect& control, Size picture, Point p);
// The dragged corner made square from the anchor: the longer side wins,
// each side keeping its direction.
Point crop_square_corner(Point anchor, Point corner);

class CropImageControl : public ImageControl {
public:
    DIB* dib = nullptr; // borrowed from the caller
    DIB* picture_dib_get() override;
    bool context_menu_build(Menu& menu, uint32_t source, Point at) override;
};

class CropPortraitWindow : public DialogWindow {
public:
    CropPortraitWindow();
    ~CropPortraitWindow() override;

    uint32_t options = 0;
    Rect selection;
    bool controls_built = false;
    bool selecting = false;
    bool has_selection = false;
    bool moving = false;
    Point move_offset;
    TextControl* prompt = nullptr;
    CropImageControl* image = nullptr;

    // The work area used to size the picture; the parent's monitor's when
    // left empty (tests set it).
    Rect work_area_override = Rect(0, 0, -1, -1);

    int32_t portrait_crop_run(WindowBase* parent, DIB& picture);
    void deselect();
    virtual void controls_create();

    // The rectangle the picture is drawn in (window coordinates).
    Rect picture_area() const;
    Size picture_size() const;
    // The selection ordered, in picture pixels and in window coordinates.
    Rect selection_ordered() const;
    Rect selection_on_screen() const;

    // --- Window operations ---
    void command(int32_t id) override;
    void client_paint(DeviceContext& dc, const Rect& r) override;
    // The left button over the picture is the window's own, before the
    // picture control sees it.
    bool on_mouse_button(int32_t x, int32_t y, uint32_t state) override;
    bool on_left_down(int32_t x, int32_t y, uint32_t state) override;
    bool on_left_up(int32_t x, int32_t y, uint32_t state) override;
    int32_t cursor_for_point(int32_t x, int32_t y) override;
    void on_mouse_move(int32_t x, int32_t y, uint32_t state) override;
    void on_timer(int32_t id) override;

private:
    bool over_image(Point p) const;
    void area_repaint(const Rect& window_rect);
};

} // namespace kx
