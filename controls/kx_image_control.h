#pragma once
// ImageControl (type 26): shows a picture (an Icon or a DIB) sized to a
// display height with the picture's aspect ratio or to a fixed square,
// aligned, framed and optionally on a background colour; offers "Save
// image as" and copies its picture to the clipboard.
//
// The class itself shows nothing: the controls built on it hand their
// picture over through picture_dib_get, picture_native_get and
// picture_icon_get.

#include "controls/kx_static.h"
#include "draw/kx_margins.h"
#include "platform/gdi/pf_gdi_types.h"

#include <cstdint>

namespace kx {

class DIB;
class Icon;

constexpr uint32_t CONTROL_TYPE_IMAGE = 26;
constexpr int32_t IMAGE_COMMAND_COPY = 11100;
constexpr int32_t IMAGE_COMMAND_SAVE = 11101;

// image_flags
constexpr uint8_t IMAGE_SQUARE = 0x1;

class ImageControl : public StaticControl {
public:
    ImageControl();
    ~ImageControl() override;
    ImageControl(const ImageControl&) = delete;
    ImageControl& operator=(const ImageControl&) = delete;

    int32_t display_height = 0;
    int32_t display_width = 0;
    double opacity = 1.0;
    double aspect_factor = 1.0;
    int32_t image_align = 96;
    uint8_t image_flags = 0;
    bool fill_width = false;
    bool any_width = false;
    bool hit_picture_only = false;
    bool no_save = false;
    bool use_aspect_factor = false;
    int32_t icon_mode = 4;      // 4: the interface's icon mode
    int32_t background = -1;    // 0x00BBGGRR; a non-zero top byte: none
    Margins image_margins;      // points
    Icon* icon = nullptr;       // borrowed

    // --- The picture, from the classes built on this one ---
    virtual DIB* picture_dib_get() { return nullptr; }
    virtual HBITMAP picture_native_get() { return 0; }
    virtual Icon* picture_icon_get() { return nullptr; }

    Size picture_size_get();
    int picture_width_get() { return picture_size_get().width; }
    int picture_height_get() { return picture_size_get().height; }
    // round(aspect_factor x h x W / H); 0 without a picture height.
    int picture_width_for_height(int h);
    void height_set(int pixels);
    // Negative: 3.5 points.
    void square_size_set(int pixels);
    void icon_set(Icon* icon);
    Rect& picture_rect_get(Rect& out);
    bool stock_picture_load();
    bool picture_empty();
    // The picture written to the file the user picks; the folder is kept
    // in globals.ini ("Bitmap", "SaveAsFilepath").
    bool picture_save_as();
    // The picture written to path by its extension; false when that fails.
    bool picture_write(const String& path_w);

    // --- Control slots ---
    int min_height_get(int width) override;
    int max_width_get() override;
    int natural_width_get() override;
    bool context_menu_build(Menu& menu, uint32_t source, Point at) override;
    bool menu_command(int id) override;
    void diagnostic_text_append(String& out) override;
    void paint(DeviceContext& dc) override;
    void system_changed() override;
    bool hit_test(int x, int y) override;
    void clip_exclude(HRGN region) override;
};

} // namespace kx
