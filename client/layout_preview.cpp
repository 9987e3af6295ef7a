// The layout preview: where the two viewers' pictures go, which pictures
// they are, and the control that draws them into its own bitmap.

#include "client/layout_preview.h"

#include "client/mailbox_control.h"
#include "controls/combo/kx_combobox.h"
#include "controls/kx_check_box.h"
#include "draw/image/kx_dib.h"
#include "draw/kx_device_context.h"
#include "system/gdi/kx_screen.h"
#include "window/kx_window_base.h"

#include <algorithm>

namespace ostrel {

bool viewer_layout_preview_rects(int s, int32_t location, PreviewRect& folder, PreviewRect& email)
{
    const int h = s / 2;
    switch (location) {
    case LAYOUT_BELOW:
        folder = {0, 0, s - 1, h};
        email = {0, h + 1, s - 1, s - 1};
        return true;
    case LAYOUT_ABOVE:
        folder = {0, h + 1, s - 1, s - 1};
        email = {0, 0, s - 1, h};
        return true;
    case LAYOUT_LEFT:
        folder = {h, 0, s - 1, s - 1};
        email = {0, 0, h + 1, s - 1};
        return true;
    case LAYOUT_RIGHT:
        folder = {0, 0, h + 1, s - 1};
        email = {h, 0, s - 1, s - 1};
        return true;
    default:
        folder = {0, 0, s - 1, s - 1};
        email = {};
        return false;
    }
}

int viewer_layout_folder_picture(int32_t viewer_type, int32_t location)
{
    const int base = viewer_type == VIEWER_TABLE ? 3090 : 3093;
    if (location == LAYOUT_BELOW || location == LAYOUT_ABOVE)
        return base;
    if (location == LAYOUT_LEFT || location == LAYOUT_RIGHT)
        return base + 1;
    return base + 2;
}

int viewer_layout_email_picture(bool show_headers, int32_t location)
{
    const bool wide = location == LAYOUT_BELOW || location == LAYOUT_ABOVE;
    return (show_headers ? 3096 : 3098) + (wide ? 0 : 1);
}

LayoutPreviewControl::LayoutPreviewControl()
{
    // A picture of the arrangement, nothing to copy or save.
    no_save = true;
}

LayoutPreviewControl::~LayoutPreviewControl() = default;

namespace {

// One picture stretched into its rectangle; the rectangle keeps the window
// colour when the resource is missing.
void picture_put(kx::DDBitmap& bitmap, int id, const PreviewRect& r)
{
    kx::DIB dib;
    if (!dib.load_bitmap_resource(uint32_t(id)))
        return;
    // Shrunk by averaging: the default stretch ANDs the rows and columns
    // it drops, which smears the thin lines of text into other colours.
    bitmap.dc.stretch_quality_set(false);
    (void)bitmap.dc.dib_draw(dib, r, 0);
}

} // namespace

bool LayoutPreviewControl::picture_draw(int s, int32_t viewer_type, int32_t location, bool show_headers)
{
    if (s < 2)
        s = 2;
    const bool resized = s != side;
    if (resized || bitmap.width != s || !bitmap.dc.hdc_get()) {
        if (!bitmap.create(kx::Size(s, s), kx::screen_colour_depth()))
            return false;
        side = s;
    }
    display_width = display_height = s;
    (void)bitmap.dc.rect_fill(kx::Rect(0, 0, s - 1, s - 1), 0xFFFFFF);
    PreviewRect folder, email;
    const bool with_email = viewer_layout_preview_rects(s, location, folder, email);
    shown_folder_picture = viewer_layout_folder_picture(viewer_type, location);
    shown_email_picture = with_email ? viewer_layout_email_picture(show_headers, location) : 0;
    // The email viewer's second, so that beside the folder viewer it
    // covers the columns both rectangles share.
    picture_put(bitmap, shown_folder_picture, folder);
    if (with_email)
        picture_put(bitmap, shown_email_picture, email);
    shown_type = viewer_type;
    shown_location = location;
    shown_headers = show_headers;
    if (resized) {
        if (kx::WindowBase* w = parent_get())
            w->relayout_post();
    }
    invalidate();
    return true;
}

kx::HBITMAP LayoutPreviewControl::picture_native_get() { return side > 0 ? bitmap.dc.bitmap : kx::HBITMAP(0); }

void LayoutPreviewControl::paint(kx::DeviceContext& dc)
{
    if (side < 1 || !bitmap.dc.hdc_get())
        return;
    kx::Rect r;
    picture_rect_get(r);
    const int b = border_width_get();
    if (b > 0)
        r.deflate(b);
    if (r.is_empty())
        return;
    // The square at its own size, centred in what the layout gave.
    const int w = r.right - r.left + 1, h = r.bottom - r.top + 1;
    const int n = std::min(std::min(w, h), side);
    const int x = r.left + (w - n) / 2, y = r.top + (h - n) / 2;
    (void)dc.stretch_copy(bitmap, kx::Rect(x, y, x + n - 1, y + n - 1), 0);
}

int viewer_layout_preview_side(kx::ComboboxControl& viewer_type, kx::CheckboxControl& show_headers)
{
    kx::WindowBase* w = viewer_type.parent_get();
    const int line = w ? w->line_size_y() : 16;
    // Each at its natural width: a row's height, whether or not the
    // dialog has been laid out yet.
    const int check = show_headers.min_height_get(std::max(1, show_headers.natural_width_get()));
    const int drop = viewer_type.min_height_get(std::max(1, viewer_type.natural_width_get()));
    return check + 2 * (drop + line);
}

void viewer_layout_preview_draw(LayoutPreviewControl& preview, kx::ComboboxControl& viewer_type,
                                kx::ComboboxControl& viewer_location, kx::CheckboxControl& show_headers)
{
    const int s = viewer_layout_preview_side(viewer_type, show_headers);
    (void)preview.picture_draw(s, viewer_type.list_value_get(), viewer_location.list_value_get(),
                               show_headers.is_checked());
}

} // namespace ostrel
