#pragma once
// The layout preview: the small picture of a folder pane in the
// arrangement a "View" group chooses (the folder viewer type, where the
// email viewer sits, whether the headers show), drawn beside those three
// fields. The Mailbox Properties and the Folder Properties dialogs both
// show one and redraw it whenever one of the three changes.
//
// The pictures are the program's bitmap resources 3090-3099 (24-bit,
// data/images/client, drawn by scripts/make_client_images.py):
//   3090/3091/3092 the table viewer, 3093/3094/3095 the two-line list
//   viewer, each for a wide half (256 x 128), a tall half (128 x 256) and
//   the whole square (256 x 256); 3096/3097 a message with its header
//   lines above the tabs (wide, tall), 3098/3099 the same without them.
//
// GUI thread only.

#include "controls/kx_image_control.h"
#include "core/values/kx_geometry.h"
#include "draw/kx_memory_dc.h"

#include <cstdint>

namespace kx {
class CheckboxControl;
class ComboboxControl;
} // namespace kx

namespace ostrel {

// The rectangles (left, top, right, bottom, edges included) of the folder
// and email viewer pictures in a square of side s for the viewer location
// (LAYOUT_* of mailbox_control.h: 0 below, 1 above, 2 left, 3 right, 4 or
// any other value hidden); false when no email viewer shows (email is
// then empty).
using PreviewRect = kx::Rect;
bool viewer_layout_preview_rects(int s, int32_t location, PreviewRect& folder, PreviewRect& email);
// The picture numbers (3090-3099) of the two viewers.
int viewer_layout_folder_picture(int32_t viewer_type, int32_t location);
int viewer_layout_email_picture(bool show_headers, int32_t location);

// The picture control. Its off-screen bitmap is made on the first drawing
// and kept; a drawing at another side makes it again.
class LayoutPreviewControl : public kx::ImageControl {
public:
    LayoutPreviewControl();
    ~LayoutPreviewControl() override;
    LayoutPreviewControl(const LayoutPreviewControl&) = delete;
    LayoutPreviewControl& operator=(const LayoutPreviewControl&) = delete;

    kx::DDBitmap bitmap; // side x side
    int side = 0;
    // What the bitmap shows (for a reader of its state, such as a test).
    int32_t shown_type = -1, shown_location = -1;
    bool shown_headers = false;
    int shown_folder_picture = 0, shown_email_picture = 0; // 0: none

    // Draws the two pictures for the values into a square of side s (its
    // displayed size becomes s x s) and redraws the control. False when
    // the bitmap cannot be made; a picture that fails to load leaves its
    // rectangle in the window colour.
    bool picture_draw(int s, int32_t viewer_type, int32_t location, bool show_headers);

    kx::HBITMAP picture_native_get() override;
    void paint(kx::DeviceContext& dc) override;
};

// The side the three rows beside the picture take: the check box's
// minimum height + 2 x (the drop-down's minimum height + one text line of
// the window's font).
int viewer_layout_preview_side(kx::ComboboxControl& viewer_type, kx::CheckboxControl& show_headers);

// Draws the preview from the three fields: the viewer type's and the
// location's selected values (no selection counts as hidden) and the check
// box. Call it after loading the fields and whenever one of them changes.
void viewer_layout_preview_draw(LayoutPreviewControl& preview, kx::ComboboxControl& viewer_type,
                                kx::ComboboxControl& viewer_location, kx::CheckboxControl& show_headers);

} // namespace ostrel
