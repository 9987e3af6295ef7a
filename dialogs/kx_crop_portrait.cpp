// CropPortraitWindow: sizing the picture, the selection's integer
// coordinates, dragging, moving and clearing it, the marching outline on
// timer 11055 and the crop on OK.

#include "dialogs/kx_crop_portrait.h"

#include "draw/image/kx_dib.h"
#include "draw/kx_device_context.h"
#include "draw/kx_gdi_objects.h"
#include "platform/win/pf_win_cursor.h"
#include "platform/win/pf_win_keys.h"
#include "dialogs/kx_prompt_windows.h"
#include "window/kx_menu.h"
#include "window/kx_window_input.h"

#include <algorithm>
#include <cstdlib>

namespace kx {

// Lets the user mark a rectangle on a picture shown at a fitted size, then cuts the picture down
// to it. The selection is kept in picture pixels; free functions turn control points into pixels
// and back, and the window goes through them for hit tests, painting and repaints.
// portrait_crop_run sizes and shows the window and waits in a modal loop, while the mouse handlers
// switch between selecting, has_selection and moving. A press that begins a selection starts a
// timer, which repaints the outline until both selection flags are off.
Size crop_display_size(Size work_area, Size picture)
{
    const int64_t w = picture.width, h = picture.height;
    if (w < 1 || h < 1)
        return Size(0, 0);
    const int64_t half_w = work_area.width / 2, half_h = work_area.height / 2;
    // The width is fitted first and the height checked after. With a work area of 1600x1000 the
    // half is 800x500; a 400x300 picture would be 600 high at width 800, so the height rules and
    // the result is 666x500.
    const int64_t fitted_h = h * half_w / w;
    if (fitted_h > half_h)
        return Size(int(w * half_h / h), int(half_h));
    return Size(int(half_w), int(fitted_h));
}

Point crop_to_picture(const Rect& control, Size picture, Point p)
{
    // The rectangle's edges are inclusive, hence the + 1. The sums are 64-bit so that the products
    // below can't overflow an int.
    const int64_t cw = int64_t(control.right) - control.left + 1, ch = int64_t(control.bottom) - control.top + 1;
    if (picture.width != 0 && cw > 0)
        p.x = int((int64_t(p.x) - control.left) * picture.width / cw);
    if (picture.height != 0 && ch > 0)
        p.y = int((int64_t(p.y) - control.top) * picture.height / ch);
    return p;
}

Point crop_to_control(const Rect& control, Size picture, Point p)
{
    const int64_t cw = int64_t(control.right) - control.left + 1, ch = int64_t(control.bottom) - control.top + 1;
    // Gives the first control point of the pixel. With left 10, a control width of 200 and a
    // picture width of 100, point 61 is pixel 25, and pixel 25 comes back as 60.
    if (picture.width != 0 && cw > 0)
        p.x = int(cw * p.x / picture.width + control.left);
    if (picture.height != 0 && ch > 0)
        p.y = int(ch * p.y / picture.height + control.top);
    return p;
}

Point crop_square_corner(Point anchor, Point corner)
{
    const int dx = corner.x - anchor.x, dy = corner.y - anchor.y;
    // From anchor (10,10) a corner at (30,15) becomes (30,30). A difference of 0 counts as
    // positive, so a drag straight up makes a square to the right of the anchor.
    if (std::abs(dx) <= std::abs(dy))
        corner.x = anchor.x + (dx < 0 ? -std::abs(dy) : std::abs(dy));
    else
        corner.y = anchor.y + (dy < 0 ? -std::abs(dx) : std::abs(dx));
    return corner;
}

// --- The picture control ---

DIB* CropImageControl::picture_dib_get() { return dib && !dib->is_empty() ? dib : nullptr; }

bool CropImageControl::context_menu_build(Menu& menu, uint32_t source, Point at)
{
    ImageControl::context_menu_build(menu, source, at);
    // Offered with or without a selection; CropPortraitWindow::deselect returns at once when there
    // is none.
    menu.option_add("Deselect", CROP_COMMAND_DESELECT, nullptr, 0);
    return false;
}

// --- The window ---

CropPortraitWindow::CropPortraitWindow()
{
    shortcut_add(shortcuts, 27, 0, CROP_COMMAND_DESELECT);
    shortcut_add(shortcuts, 68, KEY_MOD_CTRL, CROP_COMMAND_DESELECT);
}

CropPortraitWindow::~CropPortraitWindow() = default;

void CropPortraitWindow::controls_create()
{
    // portrait_crop_run calls this on each run; without the guard a second run would add the
    // title, picture and buttons again.
    if (controls_built)
        return;
    controls_built = true;
    prompt = form.title_add("");
    image = form.control_new<CropImageControl>(0x400080);
    image->no_save = true;
    standard_buttons_add(0x2);
}

Size CropPortraitWindow::picture_size() const
{
    // The control is missing before controls_create and its picture before portrait_crop_run. A
    // size of 0,0 makes the coordinate conversions leave a point as it is.
    if (!image || !image->dib)
        return Size(0, 0);
    return Size(image->dib->width(), image->dib->height());
}

Rect CropPortraitWindow::picture_area() const
{
    if (!image)
        return Rect(0, 0, -1, -1);
    Rect r;
    image->picture_rect_get(r);
    // The border is taken off so that a press on it doesn't count as one on the picture, and
    // pixels are measured over the picture alone.
    const int b = image->border_width_get();
    if (b > 0)
        r.deflate(b);
    return r;
}

bool CropPortraitWindow::over_image(Point p) const { return image && picture_area().contains(p); }

Rect CropPortraitWindow::selection_ordered() const
{
    // During a drag left/top is the anchor and right/bottom the moving corner, so the edges may be
    // reversed. Just the copy is put in order, because on_mouse_move still needs the anchor in the
    // field.
    Rect r = selection;
    r.normalize();
    return r;
}

Rect CropPortraitWindow::selection_on_screen() const
{
    const Rect s = selection_ordered();
    const Rect area = picture_area();
    const Point a = crop_to_control(area, picture_size(), Point(s.left, s.top));
    const Point b = crop_to_control(area, picture_size(), Point(s.right, s.bottom));
    return Rect(a.x, a.y, b.x, b.y);
}

void CropPortraitWindow::area_repaint(const Rect& r)
{
    if (hwnd)
        rect_invalidate_device(r);
}

int32_t CropPortraitWindow::portrait_crop_run(WindowBase* parent_window, DIB& picture)
{
    if (picture.width() < 1)
        return CROP_RESULT_EMPTY;
    options = CROP_SQUARE;
    controls_create();
    // The control shows the caller's own picture, which must live as long as the control uses it;
    // the crop below changes that same object.
    image->dib = &picture;
    prompt->text_set("You may click and drag to select a portion of the image.");
    Rect work = work_area_override;
    if (work.is_empty())
        work = parent_window ? parent_window->monitor_work_area_get() : monitor_work_area_get();
    const Size shown = crop_display_size(Size(work.right - work.left + 1, work.bottom - work.top + 1),
                                         Size(picture.width(), picture.height()));
    image->display_width = shown.width;
    image->display_height = shown.height;
    if (!create(parent_window, "Crop Portrait"))
        return CROP_RESULT_CANCELLED;
    // The window may be destroyed while its loop runs. After that no member may be touched, so
    // alive() is asked before the timer is killed.
    const WindowRef self(this);
    show();
    const int32_t code = prompt_window_loop(*this);
    if (!self.alive())
        return CROP_RESULT_CANCELLED;
    timer_kill(CROP_TIMER_OUTLINE);
    if (code != DIALOG_RESULT_OK)
        return CROP_RESULT_CANCELLED;
    // A drag still unfinished at OK counts as a selection. With neither flag set the picture stays
    // untouched.
    if (!has_selection && !selecting)
        return CROP_RESULT_WHOLE;
    Rect cut = selection_ordered();
    cut.fit_within(Rect(0, 0, picture.width() - 1, picture.height() - 1));
    return picture.crop(cut) ? CROP_RESULT_CROPPED : CROP_RESULT_FAILED;
}

void CropPortraitWindow::deselect()
{
    if (!has_selection && !selecting)
        return;
    const Rect old = selection_on_screen();
    // The flags go off before the repaint so that client_paint draws no outline. The timer is left
    // running and kills itself on its next tick.
    selecting = false;
    has_selection = false;
    area_repaint(old);
}

void CropPortraitWindow::command(int32_t id)
{
    if (id == CROP_COMMAND_DESELECT) {
        deselect();
        return;
    }
    DialogWindow::command(id);
}

void CropPortraitWindow::client_paint(DeviceContext& dc, const Rect& r)
{
    // The base paints first, or the picture would cover the outline.
    DialogWindow::client_paint(dc, r);
    if (!selecting && !has_selection)
        return;
    Pen pen;
    pen.create_marching(Color(255, 255, 0).value, DeviceContext::hairline_width(&dc));
    dc.frame_draw(selection_on_screen(), pen);
}

bool CropPortraitWindow::on_mouse_button(int32_t x, int32_t y, uint32_t state)
{
    if (!(state & (INPUT_RIGHT | INPUT_MIDDLE))) {
        if (!(state & INPUT_RELEASED)) {
            // Presses are taken just over the picture, but a release is looked at anywhere while a
            // drag or move is on, since the pointer may have left the picture by then.
            if (over_image(Point(x, y)))
                return on_left_down(x, y, state);
        } else if (selecting || moving) {
            if (on_left_up(x, y, state))
                return true;
        }
    }
    return DialogWindow::on_mouse_button(x, y, state);
}

bool CropPortraitWindow::on_left_down(int32_t x, int32_t y, uint32_t state)
{
    const Point at(x, y);
    if (!over_image(at))
        return DialogWindow::on_left_down(x, y, state);
    const Point p = crop_to_picture(picture_area(), picture_size(), at);
    if (has_selection && selection_ordered().contains(p)) {
        moving = true;
        const Rect s = selection_ordered();
        // Keeps the grabbed pixel under the pointer: with the left edge at 40 and a press at 55
        // the offset is 15, so a pointer at 70 asks for a left edge of 55.
        move_offset = Point(p.x - s.left, p.y - s.top);
        return true;
    }
    moving = false;
    // The last drag was released off the picture and is still open. It goes on from its old
    // anchor.
    if (selecting)
        return true;
    // The old outline has to be invalidated before selection is overwritten, as its place is
    // worked out from that field.
    if (has_selection)
        area_repaint(selection_on_screen());
    selecting = true;
    has_selection = false;
    // Starts as a single pixel, so a click without a drag selects one pixel.
    selection = Rect(p.x, p.y, p.x, p.y);
    timer_set(CROP_OUTLINE_PERIOD, CROP_TIMER_OUTLINE);
    return true;
}

bool CropPortraitWindow::on_left_up(int32_t x, int32_t y, uint32_t state)
{
    moving = false;
    // A release off the picture leaves selecting on, and the drag can be taken up again by a new
    // press.
    if (selecting && over_image(Point(x, y))) {
        selecting = false;
        selection = selection_ordered();
        has_selection = true;
        if (image)
            image->invalidate();
        return true;
    }
    return DialogWindow::on_left_up(x, y, state);
}

void CropPortraitWindow::on_mouse_move(int32_t x, int32_t y, uint32_t state)
{
    const Point at(x, y);
    if (over_image(at)) {
        const Size size = picture_size();
        const Rect area = picture_area();
        Point p = crop_to_picture(area, size, at);
        if (selecting && (state & INPUT_LEFT)) {
            if (options & CROP_SQUARE)
                p = crop_square_corner(Point(selection.left, selection.top), p);
            // The place before the change is united with the place after it, so that the old
            // outline is wiped and the new one drawn in one repaint.
            Rect before = selection_on_screen();
            selection.right = p.x;
            selection.bottom = p.y;
            before.unite(selection_on_screen());
            area_repaint(before);
        } else if (moving) {
            if (state & INPUT_LEFT) {
                const Rect s = selection_ordered();
                const Point want(p.x - move_offset.x, p.y - move_offset.y);
                // Several control points can fall on one picture pixel; nothing is repainted until
                // the pixel changes.
                if (want.x != s.left || want.y != s.top) {
                    Rect before = selection_on_screen();
                    Rect moved = s;
                    moved.offset_xy(want.x - s.left, want.y - s.top);
                    moved.fit_within(Rect(0, 0, size.width - 1, size.height - 1));
                    selection = moved;
                    before.unite(selection_on_screen());
                    area_repaint(before);
                }
            } else {
                // The button is no longer down, so the release was missed, for instance off the
                // window; the move ends here.
                moving = false;
            }
        }
    }
    DialogWindow::on_mouse_move(x, y, state);
}

void CropPortraitWindow::on_timer(int32_t id)
{
    if (id != CROP_TIMER_OUTLINE) {
        DialogWindow::on_timer(id);
        return;
    }
    if (!has_selection && !selecting) {
        timer_kill(CROP_TIMER_OUTLINE);
        return;
    }
    area_repaint(selection_on_screen());
}

int32_t CropPortraitWindow::cursor_for_point(int32_t x, int32_t y)
{
    Point p(x, y);
    // The hit test needs window coordinates, while the base gets the screen coordinates as they
    // came.
    point_screen_to_client(p);
    if (over_image(p) &&
        (moving || (has_selection && selection_ordered().contains(crop_to_picture(picture_area(), picture_size(), p))))) {
        pf_set_cursor(pf_load_cursor(PF_IDC_SIZEALL));
        return 0;
    }
    return DialogWindow::cursor_for_point(x, y);
}

} // namespace kx
