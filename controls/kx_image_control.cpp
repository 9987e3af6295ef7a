// ImageControl: sizes, the picture's rectangle, painting, the context
// menu, copying and saving the picture, and its diagnostic lines.

#include "controls/kx_image_control.h"

#include "core/numbers/kx_numeric.h"
#include "core/text/kx_codepage.h"
#include "core/values/kx_color.h"
#include "draw/image/kx_dib.h"
#include "draw/image/kx_image.h"
#include "draw/kx_device_context.h"
#include "draw/kx_skin.h"
#include "draw/kx_units.h"
#include "platform/gdi/pf_gdi.h"
#include "platform/shell/pf_shell_dialogs.h"
#include "platform/shell/pf_shell_items.h"
#include "system/config/kx_globals_ini.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "system/shell/kx_shell_folders.h"
#include "window/kx_icon.h"
#include "window/kx_menu.h"
#include "window/kx_message_box.h"
#include "window/kx_window_base.h"

#include <algorithm>
#include <string>

namespace kx {

namespace {

// Sizes, paints and exports a picture that derived classes supply through the three picture
// getters. picture_size_get asks the native bitmap first and then the DIB, and its answer feeds
// picture_width_for_height, min_height_get and picture_rect_get; paint, clip_exclude and the
// picture-only hit test start from that last rectangle. An icon takes precedence over a DIB when
// painting, copying and testing for emptiness, whereas saving and the diagnostic lines work on the
// DIB alone. height_set derives the display width from the picture, so the picture has to be
// available before it is called.
constexpr const char* SAVE_SECTION = "Bitmap";
constexpr const char* SAVE_KEY = "SaveAsFilepath";
constexpr const char* SAVE_TITLE = "Save Image As";
constexpr uint32_t STOCK_PICTURE_RESOURCE = 2155;

// "r,g,b / #RRGGBB", or "null" for none.
String colour_line(const char* label, uint32_t colour)
{
    // A non-zero top byte means no colour, so 0xFFFFFFFF prints "null" while 0 is a real colour,
    // black, and prints its values.
    if (colour > 0xFFFFFF)
        return String::from_format("%s: %s%s%s\r\n", label, "null", "", "");
    const Color c(colour);
    const String rgb = c.rgb_text();
    const String html = c.html_text();
    return String::from_format("%s: %s%s%s\r\n", label, rgb.data ? rgb.data : "", " / ",
                               html.data ? html.data : "");
}

std::u16string units_of(const String& w)
{
    // String lengths count bytes, so the number of char16_t units is half: a length of 10 gives 5
    // units. The empty literal keeps a null pointer out of the constructor and relies on the
    // length being 0 in that case.
    return std::u16string(w.data_w() ? w.data_w() : u"", size_t(w.length / 2));
}

} // namespace

ImageControl::ImageControl()
{
    type = CONTROL_TYPE_IMAGE;
    flags_set(CONTROL_UNFOCUSABLE | CONTROL_FONT_FIXED);
    skin_pair_set(0, 0, skin_indexes()[1]);
}

ImageControl::~ImageControl() = default;

// --- The picture ---

Size ImageControl::picture_size_get()
{
    // The native bitmap decides when its details can be read; if that fails the DIB is asked next.
    // A negative bitmap height is turned positive, so callers get a plain pixel count.
    if (HBITMAP native = picture_native_get()) {
        PfBitmapInfo info;
        if (pf_get_object_bitmap(native, &info))
            return Size(info.width, info.height < 0 ? -info.height : info.height);
    }
    if (DIB* dib = picture_dib_get())
        return Size(std::max(dib->width(), 0), dib->rows());
    return Size(0, 0);
}

int ImageControl::picture_width_for_height(int h)
{
    const Size s = picture_size_get();
    if (s.height < 1)
        return 0;
    // A 200x100 picture asked for height 50 with aspect_factor 1.0 gives 50 * 200 / 100 = 100
    // pixels.
    return round_double(aspect_factor * double(h) * double(s.width) / double(s.height));
}

void ImageControl::height_set(int pixels)
{
    display_height = pixels;
    const Size s = picture_size_get();
    // The width follows the picture's aspect and is truncated: 300x200 at 50 pixels gives 75.
    // Without a picture height the display becomes a square of the given size. The 64-bit product
    // cannot overflow for large pictures.
    display_width = s.height > 0 ? int(int64_t(pixels) * s.width / s.height) : pixels;
}

void ImageControl::square_size_set(int pixels)
{
    if (pixels < 0)
        pixels = points_to_pixels(parent_get(), 3.5);
    display_width = display_height = pixels;
    // The flag changes more than the size: clip_exclude then leaves the control in the window's
    // background painting, and paint resamples or stretches the picture itself. height_set does
    // not clear it.
    image_flags |= IMAGE_SQUARE;
    transparent_set(true);
}

void ImageControl::icon_set(Icon* new_icon)
{
    // The pointer is borrowed and must outlive its use here; null is accepted and removes the
    // icon. Storing it does not by itself show it, because painting asks picture_icon_get, which a
    // derived class has to override.
    if (new_icon)
        new_icon->load_if_needed();
    icon = new_icon;
    invalidate();
}

// Fills the caller's rectangle and returns a reference to that same object. Edges are inclusive,
// hence the + 1 and - 1 in the widths.
Rect& ImageControl::picture_rect_get(Rect& out)
{
    out = outer_rect();
    if (fill_width || use_aspect_factor)
        return out;
    // The width comes from the full outer height, before borders and margins are taken off. A
    // picture without a height gives w = 0, and each alignment below then yields an empty
    // rectangle whose right edge is one less than its left.
    const int w = picture_width_for_height(out.bottom - out.top + 1);
    const int full = out.right - out.left + 1;
    // 97 centres, 98 aligns right and other values align left. With an outer span of 0 to 199 and
    // w = 100, centring gives 50 to 149, right alignment 100 to 199 and left alignment 0 to 99.
    if (image_align == 97) {
        const int left = out.left + (full - w) / 2;
        out.left = left;
        out.right = left + w - 1;
    } else if (image_align == 98) {
        out.left = out.right - w + 1;
    } else {
        out.right = out.left + w - 1;
    }
    return out;
}

bool ImageControl::stock_picture_load()
{
    Icon* shown = picture_icon_get();
    if (!shown)
        return false;
    // The resource is loaded into the picture of the icon being shown, replacing what that icon
    // held for its other users as well.
    return image_load_resource(STOCK_PICTURE_RESOURCE, shown->picture);
}

bool ImageControl::picture_empty()
{
    // An icon settles the answer alone: an empty icon counts as an empty picture even when a DIB
    // is there too.
    if (Icon* shown = picture_icon_get())
        return shown->is_empty();
    DIB* dib = picture_dib_get();
    return !dib || dib->width() < 1;
}

// --- Sizes ---

int ImageControl::min_height_get(int width)
{
    // A control that fills its layout asks for one pixel, without margins, and leaves its height
    // to the layout.
    if (flag_test(CONTROL_LAYOUT_FILL))
        return 1;
    WindowBase* w = parent_get();
    const Size s = picture_size_get();
    int h;
    // Scales the picture to the offered width, capped at display_height unless the aspect factor
    // is in use. A 400x100 picture at width 200 needs 50 pixels; at width 1000 it would need 250,
    // so a display_height of 80 wins. With an aspect_factor of 2.0, width 200 gives 200 * 100 /
    // 800 = 25, uncapped.
    if (s.width > 0) {
        if (use_aspect_factor)
            h = round_double(double(width) * s.height / (double(s.width) * aspect_factor));
        else
            h = std::min<int64_t>(display_height, int64_t(width) * s.height / s.width);
    } else {
        h = display_height;
    }
    return h + image_margins.top_px(w) + image_margins.bottom_px(w);
}

int ImageControl::max_width_get()
{
    if (any_width)
        return 0x7FFFFFFF;
    return image_margins.width_px(parent_get()) + display_width;
}

int ImageControl::natural_width_get() { return image_margins.width_px(parent_get()) + display_width; }

// --- Menu and commands ---

bool ImageControl::context_menu_build(Menu& menu, uint32_t, Point)
{
    if (picture_empty())
        return false;
    if (!no_save) {
        menu.option_add("Save image as", IMAGE_COMMAND_SAVE, nullptr, 0);
        menu.separator_add();
    }
    return false;
}

bool ImageControl::menu_command(int id)
{
    // Copying is handled here although context_menu_build adds no entry for it. With neither icon
    // nor DIB the command still counts as handled and does not reach the base class.
    if (id == IMAGE_COMMAND_COPY) {
        if (Icon* shown = picture_icon_get())
            return shown->picture.clipboard_copy();
        if (DIB* dib = picture_dib_get())
            return dib->clipboard_copy();
        return true;
    }
    if (id == IMAGE_COMMAND_SAVE) {
        // The result is dropped on purpose of the return value: a cancelled or failed save is
        // still a handled command.
        picture_save_as();
        return true;
    }
    return StaticControl::menu_command(id);
}

bool ImageControl::picture_write(const String& path_w)
{
    // Writing needs a DIB, so a control that supplies just an icon or a native bitmap gets false.
    DIB* dib = picture_dib_get();
    if (!dib)
        return false;
    return image_save_file_w(path_w, *dib, 100);
}

bool ImageControl::picture_save_as()
{
    WindowBase* w = parent_get();
    DIB* dib = picture_dib_get();
    if (!w || !dib || dib->width() < 1)
        return false;

    String folder;
    globals_ini_read_string_w(SAVE_SECTION, SAVE_KEY, folder);
    // With nothing stored yet the documents folder is used. Its trailing slash matters: without it
    // the split below would take the last folder's name for a file name. The length is in bytes,
    // so the last unit sits at length / 2 - 1.
    if (folder.length == 0) {
        folder = documents_folder_w();
        if (folder.length >= 2 && folder.data_w()[folder.length / 2 - 1] != u'/')
            folder.append_char_w(u'/');
    }

    // The buffer carries the suggested name into the dialog and the chosen path out of it. It
    // starts zeroed and at most PF_MAX_PATH - 1 units are copied in, so it stays terminated.
    char16_t file[PF_MAX_PATH] = {};
    const std::u16string start = units_of(folder);
    // A stored path names the last file: the dialog opens in its folder
    // with its name offered.
    std::u16string dir = start;
    const size_t slash = start.find_last_of(u"/\\");
    if (slash != std::u16string::npos && slash + 1 < start.size()) {
        dir = start.substr(0, slash + 1);
        const std::u16string name = start.substr(slash + 1);
        std::copy_n(name.data(), std::min<size_t>(name.size(), PF_MAX_PATH - 1), file);
    }
    // The filter is a list of label and pattern pairs, each ended by a null. The literal's own
    // terminator adds the second null that closes the list.
    static const char16_t filter[] = u"Image Files (*.bmp;*.gif;*.jpg;*.png and others)\0"
                                     u"*.bmp;*.gif;*.jpg;*.jpeg;*.png;*.tif;*.tiff;*.pcx\0";
    PfOpenFileNameW ofn;
    ofn.struct_size = PF_OPENFILENAME_SIZE_VERSION_400;
    ofn.owner = w->hwnd;
    ofn.filter = filter;
    ofn.file = file;
    ofn.max_file = PF_MAX_PATH;
    ofn.initial_dir = dir.c_str();
    ofn.title = u"Save Image As";
    ofn.default_extension = u"bmp";
    ofn.flags = PF_OFN_OVERWRITEPROMPT | PF_OFN_HIDEREADONLY | PF_OFN_PATHMUSTEXIST;
    // Cancelling ends here without a message, and the remembered path stays as it was.
    if (!pf_get_save_file_name_w(&ofn))
        return false;

    String path;
    path.set_w(file, KX_ALL);
    // The folder is remembered whatever the write gives.
    globals_ini_write_string_w(SAVE_SECTION, SAVE_KEY, path);
    if (picture_write(path)) {
        message_box(SAVE_TITLE, "The image was exported successfully.", MESSAGE_BOX_INFORMATION, w, nullptr);
        return true;
    }
    String narrow;
    // The message is built as narrow text, so the wide path is converted to UTF-8 before it is
    // formatted.
    wide_string_to_multibyte(path, narrow, CP_UTF8_CODEPAGE, nullptr, 0);
    const String text = String::from_format("Failed to save image file.\r\n\r\nFile:  %s", narrow.data ? narrow.data : "");
    message_box(SAVE_TITLE, text.data, MESSAGE_BOX_ERROR, w, nullptr);
    return false;
}

void ImageControl::diagnostic_text_append(String& out)
{
    DIB* dib = picture_dib_get();
    if (!dib)
        return;
    out.append_format("Image size: %dx%d\r\n", dib->width(), dib->rows());
    out.append_format("Bits per pixel: %d\r\n", dib->bits_per_pixel());
    out.append_format("transparent_index: %d\r\n", int32_t(dib->transparent));
    out.append(colour_line("transparent_color", dib->transparent_colour));
    out.append(colour_line("palette_transparent_get", dib->transparent_colour_get()));
}

// --- Painting ---

void ImageControl::system_changed()
{
    // Set before the base handler runs, so that its work already sees the borderless state.
    borderless_set(true);
    StaticControl::system_changed();
}

void ImageControl::paint(DeviceContext& dc)
{
    WindowBase* w = parent_get();
    Rect r;
    picture_rect_get(r);
    const int b = border_width_get();
    if (b > 0) {
        const uint32_t style = setting_get_bool(SETTING_ID_BLACK_CONTROL_EDGE) ? 3 : 1;
        dc.frame_3d_draw(r, skin_color_get(int(skin_background_index())).value, style, b);
        // The picture and its margins are measured from inside the frame just drawn. If nothing is
        // left after both, paint stops with the frame alone.
        r.deflate(b);
    }
    r.left += image_margins.left_px(w);
    r.top += image_margins.top_px(w);
    r.right -= image_margins.right_px(w);
    r.bottom -= image_margins.bottom_px(w);
    if (r.right < r.left || r.bottom < r.top)
        return;

    if (Icon* shown = picture_icon_get()) {
        const int mode = icon_mode == 4 ? setting_get_int(SETTING_ID_CONTROL_ICON_QUALITY) : icon_mode;
        // Through its transparency, as every icon on a control.
        dc.icon_draw(*shown, r, DRAW_TRANSPARENT, mode, opacity);
        return;
    }
    DIB* dib = picture_dib_get();
    if (!dib || dib->width() < 1 || dib->rows() < 1)
        return;

    Rect target = r;
    const Rect& o = outer_rect();
    // A zero top byte means a background colour is set. Otherwise this block is skipped and the
    // picture is stretched over r without keeping its aspect.
    if ((uint32_t(background) & 0xFF000000u) == 0) {
        // The picture's rectangle keeps r's centre at the bitmap's aspect.
        const int rw = r.right - r.left + 1;
        const int rh = r.bottom - r.top + 1;
        int pw = rw, ph = rh;
        // Cross-multiplying compares the two aspects without division. For r of 200x100 and a
        // 100x100 bitmap, 20000 exceeds 10000, so the height limits and pw becomes 100; otherwise
        // the width limits and ph is reduced.
        if (int64_t(rw) * dib->rows() > int64_t(rh) * dib->width())
            pw = int(int64_t(rh) * dib->width() / dib->rows());
        else
            ph = int(int64_t(rw) * dib->rows() / dib->width());
        const int cx = (r.left + r.right) / 2;
        const int cy = (r.top + r.bottom) / 2;
        Rect p(cx - pw / 2, cy - ph / 2, cx - pw / 2 + pw - 1, cy - ph / 2 + ph - 1);
        const uint32_t fill = uint32_t(background);
        if (!(p == o) && !(image_flags & IMAGE_SQUARE)) {
            // Centred in the control, the uncovered strips filled.
            const int ow = o.right - o.left + 1;
            const int oh = o.bottom - o.top + 1;
            p = Rect(o.left + (ow - pw) / 2, o.top + (oh - ph) / 2, o.left + (ow - pw) / 2 + pw - 1,
                     o.top + (oh - ph) / 2 + ph - 1);
            // Filling just the strips avoids painting the picture's own area twice. The side
            // strips take the full height and the upper and lower ones span the picture's width,
            // so corners are not filled twice either. A 100x100 picture in a 300x100 control
            // covers 100 to 199, leaving 0 to 99 and 200 to 299.
            if (pw < ow) {
                dc.rect_fill(Rect(o.left, o.top, p.left - 1, o.bottom), fill);
                dc.rect_fill(Rect(p.right + 1, o.top, o.right, o.bottom), fill);
            }
            if (ph < oh) {
                dc.rect_fill(Rect(p.left, o.top, p.right, p.top - 1), fill);
                dc.rect_fill(Rect(p.left, p.bottom + 1, p.right, o.bottom), fill);
            }
            target = p;
        } else {
            dc.rect_fill(o, fill);
        }
    }

    if (!(image_flags & IMAGE_SQUARE)) {
        dib->draw(&dc, target);
        return;
    }
    const int tw = target.right - target.left + 1;
    const int th = target.bottom - target.top + 1;
    if (dib->bits_per_pixel() == 32) {
        DIB scaled;
        // Resampling applies the opacity to 32-bit pictures. If it fails, control falls through to
        // the plain stretch below.
        if (dib->resample_32(tw, th, &scaled, 0, opacity)) {
            scaled.draw(&dc, target);
            return;
        }
    }
    // The quality setting lives in the device context, so it is turned on again for whatever is
    // drawn next.
    dc.stretch_quality_set(false);
    dib->draw_raw(&dc, target);
    dc.stretch_quality_set(true);
}

bool ImageControl::hit_test(int x, int y)
{
    if (!hit_picture_only)
        return StaticControl::hit_test(x, y);
    Rect r;
    picture_rect_get(r);
    Rect paint;
    const Point p{x, y};
    // The point must lie in the picture and in the part of the control that is painted, so
    // clipped-off parts of the picture do not react.
    return r.contains(p) && paint_rect_get(paint).contains(p);
}

void ImageControl::clip_exclude(HRGN region)
{
    // Excluding a rectangle keeps the window's background out of it, which is right just for a
    // picture that covers it fully. Square pictures, icons and 32-bit bitmaps may let the
    // background through and therefore stay in.
    if (image_flags & IMAGE_SQUARE)
        return;
    if (!is_visible() || flag_test(CONTROL_TRANSPARENT))
        return;
    // A picture with transparent parts (an icon, a 32-bit picture with its
    // alpha) lets the background show through: its rectangle stays in the
    // window's background painting.
    if (picture_icon_get())
        return;
    if (DIB* dib = picture_dib_get(); dib && dib->bits_per_pixel() == 32)
        return;
    Rect r;
    picture_rect_get(r);
    region_exclude(region, r);
}

} // namespace kx
