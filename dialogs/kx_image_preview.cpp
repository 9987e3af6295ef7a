// ImagePreviewWindow: loading a file or one of its frames, frame stepping
// with wrap-around, the clamped scale, Save As and Copy, the facts and the
// picture painted under the toolbar.

#include "dialogs/kx_image_preview.h"

#include "controls/combo/kx_combobox.h"
#include "controls/edit/kx_editbox.h"
#include "controls/pickers/kx_picker_slots.h"
#include "dialogs/kx_prompt_windows.h"
#include "dialogs/kx_tree_choice_window.h"
#include "draw/image/kx_image.h"
#include "draw/kx_device_context.h"
#include "core/text/kx_codepage.h"
#include "files/paths/kx_narrow_path.h"
#include "platform/win/pf_win.h"
#include "system/config/kx_globals_ini.h"
#include "system/shell/kx_file_dialog.h"
#include "window/kx_message_box.h"
#include "window/kx_stock_images.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kx {

namespace {

// Shows one picture in a window of its own, with a toolbar that drives it. Loading settles the
// path, decodes the frame at frame_index into image, and then refreshes the frame count, the
// average colour and the toolbar's frame items. The toolbar's commands, the wheel and the saved
// settings all change the scale or the frame through zoom_set and frame_go, which ask for a
// repaint, and client_paint draws from that shared state. The file is loaded before the window
// exists, so the loading code must cope with a null hwnd, scale_box and frame_field; prepare then
// builds the toolbar, reads the settings and runs the window until it closes.
constexpr const char* PREVIEW_TITLE = "Preview Image";
constexpr const char* PREVIEW_SECTION = "PreviewImage";
constexpr const char* PREVIEW_KEY_POSITION = "WindowPosition";
constexpr const char* PREVIEW_KEY_SCALE = "Scale";
constexpr uint32_t PREVIEW_STYLE = 63;
constexpr double PREVIEW_SIZE = 0.65;
constexpr int PREVIEW_ANSI = 0; // the ANSI code page
// The toolbar's pictures among the stock images.
constexpr int PREVIEW_ICON_COPY = 2073;
constexpr int PREVIEW_ICON_SAVE = 2074;
// The vector glyphs of the zoom and frame buttons.
constexpr int32_t PREVIEW_GLYPH_PLUS = 2;
constexpr int32_t PREVIEW_GLYPH_MINUS = 3;
constexpr int32_t PREVIEW_GLYPH_RIGHT = 23;
constexpr int32_t PREVIEW_GLYPH_LEFT = 27;

// Whether the UTF-16 path ends in the extension, ignoring ASCII case.
bool preview_path_ends_with(const String& path16, const char* ext)
{
    // A String's length counts bytes, so half of it is the number of UTF-16 units.
    const int n = path16.length / 2;
    const int e = int(std::char_traits<char>::length(ext));
    if (n < e)
        return false;
    // The length test above keeps this inside the text: "C:\a.ICO" has 8 units and ".ico" has 4,
    // so the comparison starts at unit 4.
    const char16_t* p = path16.data_w() + (n - e);
    for (int i = 0; i < e; ++i) {
        char16_t c = p[i];
        // Only the path's letters are folded, so the extension must be passed in lower case.
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
        if (c != char16_t(ext[i]))
            return false;
    }
    return true;
}

// "%.6f" without trailing zeros and a trailing point.
std::string preview_scale_text(double v)
{
    String s;
    s.set_double(v);
    return std::string(s.data ? s.data : "", size_t(s.length));
}

} // namespace

int32_t preview_index_wrap(int32_t index, int32_t count)
{
    // The remainder takes the sign of the index, so a negative one is lifted by the count. With 5
    // frames, -1 gives -1 and then 4, and 5 gives 0. Returning early below 2 also keeps a count of
    // 0 away from the division.
    if (count < 2)
        return 0;
    int32_t r = index % count;
    return r < 0 ? r + count : r;
}

ImagePreviewWindow::ImagePreviewWindow()
{
    title_set(PREVIEW_TITLE);
    size_fraction_set(PREVIEW_SIZE);
}

ImagePreviewWindow::~ImagePreviewWindow()
{
    // The native window goes here, while the toolbar and the image are still alive; members are
    // destroyed only after this body ends.
    if (is_valid(this) && hwnd)
        destroy(CLOSE_FINAL);
}

// Decodes into a local picture and replaces the shown one only on success. The index matters for
// .ico and .gif files alone; other formats are loaded whole.
bool ImagePreviewWindow::frame_load(int32_t index)
{
    DIB loaded;
    String from = path_w;
    // A non-empty 8-bit path wins over path_w, which is why load_file_w clears it before coming
    // here.
    if (path.length > 0 && !path_to_wide(path, from, PREVIEW_ANSI))
        return false;
    bool ok;
    if (preview_path_ends_with(from, ".ico"))
        ok = image_load_file_page(from, loaded, index, 32);
    else if (preview_path_ends_with(from, ".gif"))
        ok = image_load_file_page(from, loaded, index, 0);
    else
        ok = image_load_file_w(from, loaded);
    // A load that reports success but yields no picture counts as a failure too.
    if (!ok || loaded.is_empty())
        return false;
    image.take(loaded);
    return true;
}

bool ImagePreviewWindow::load_file(const char* path8)
{
    // A null path is treated as an empty one. The conversion comes first, so a path that cannot be
    // converted leaves the window's state untouched.
    String narrow = String::from_cstr(path8 ? path8 : "");
    String wide;
    if (!path_to_wide(narrow, wide, PREVIEW_ANSI))
        return false;
    return load_file_w(wide);
}

bool ImagePreviewWindow::load_file_w(const String& path16)
{
    path.clear();
    // frame_load reads path_w, so the new path has to be in place before the load, and the old one
    // is kept to be put back if the load fails.
    const String previous = path_w;
    path_w = path16;
    const bool ok = frame_load(frame_index);
    if (ok) {
        const bool multi = preview_path_ends_with(path_w, ".ico") || preview_path_ends_with(path_w, ".gif");
        // Only the two multi-frame formats are asked for a page count, and an answer below 1 still
        // counts as one frame.
        frame_count = multi ? std::max(1, image_file_page_count_w(path_w)) : 1;
        if (frame_index < 0 || frame_index >= frame_count)
            frame_index = 0;
        // All bits set means that no average is known. Real colours end at 0xFFFFFF, so info_text
        // can tell the two apart.
        uint32_t a = 0xFFFFFFFFu;
        if (image.width() > 0 && image.height() > 0)
            image.average_colour(a);
        average = a;
    } else {
        path_w = previous;
    }
    frame_field_update();
    frame_items_show();
    if (hwnd) {
        invalidate();
        relayout_post();
    }
    return ok;
}

void ImagePreviewWindow::frame_go(int32_t index)
{
    // A number beyond the file lands on its nearest end: 9 typed with 5 frames arrives as index 8
    // and becomes 4. The inner max keeps the range valid while frame_count is still 0.
    index = std::clamp(index, 0, std::max(0, frame_count - 1));
    if (index == frame_index)
        return;
    // The index moves before the load and moves back if it fails, so index and picture stay a
    // pair. Rewriting the field then replaces the typed number with that of the frame still shown.
    const int32_t old = frame_index;
    frame_index = index;
    if (!frame_load(index)) {
        frame_index = old;
        frame_field_update();
        return;
    }
    uint32_t a = 0xFFFFFFFFu;
    if (image.width() > 0 && image.height() > 0)
        image.average_colour(a);
    average = a;
    frame_field_update();
    if (hwnd)
        invalidate();
}

// Stepping wraps where typing a number clamps: from the first of 5 frames, -1 gives index 4.
void ImagePreviewWindow::frame_step(int32_t delta) { frame_go(preview_index_wrap(frame_index + delta, frame_count)); }

void ImagePreviewWindow::frame_field_update()
{
    if (!frame_field)
        return;
    char text[32];
    // Frames count from 0 inside and from 1 on screen; command takes the 1 off again. The buffer
    // holds two 32-bit numbers of up to 11 characters, the slash and the terminator, 24 in all.
    std::snprintf(text, sizeof text, "%d/%d", frame_index + 1, frame_count);
    frame_field->text_set(text);
}

void ImagePreviewWindow::frame_items_show()
{
    ToolbarControl& bar = toolbar_window.toolbar;
    const bool show = frame_count >= 2;
    for (int32_t i = 0; i < bar.item_count(); ++i) {
        ToolItem* item = bar.item_at(i);
        if (!item)
            continue;
        // The label is recognised by its text, so this string must stay identical to the one
        // toolbar_build adds.
        const bool frame_item = item->command == PREVIEW_COMMAND_FRAME_PREVIOUS ||
                                item->command == PREVIEW_COMMAND_FRAME_GO ||
                                item->command == PREVIEW_COMMAND_FRAME_NEXT || item->text == " Frame: ";
        if (!frame_item)
            continue;
        const uint32_t f = bar.item_flags_get(i);
        // Only the hidden bit changes; the item's other flags are written back as they were.
        bar.item_flags_set(i, show ? (f & ~TOOL_HIDDEN) : (f | TOOL_HIDDEN));
        if (item->control)
            item->control->shown_set(show && toolbar_window.opened_get());
    }
    // Hiding or showing items moves those after them, so the bar has to be arranged again.
    bar.layout_needed = true;
    if (toolbar_window.hwnd_get())
        toolbar_window.invalidate();
}

void ImagePreviewWindow::zoom_set(double value)
{
    // Clamping here covers the buttons, the wheel, typed text and the settings alike. Zooming out
    // from 1 asks for 0 and gets 0.1; zooming in from there gives 1.1.
    value = std::clamp(value, PREVIEW_SCALE_MIN, PREVIEW_SCALE_MAX);
    if (value == scale)
        return;
    scale = value;
    if (hwnd)
        invalidate();
    if (scale_box)
        scale_box->text_set(preview_scale_text(scale).c_str());
}

String ImagePreviewWindow::info_text() const
{
    String out = String::from_format("Size: %d x %d", image.width(), image.height());
    if (average <= 0xFFFFFFu) {
        const String hex = Color(average).hex_text();
        out.append_cstr("\r\nAverage color: ");
        out.append(hex);
    }
    return out;
}

Rect ImagePreviewWindow::picture_rect() const
{
    const Rect content = const_cast<ImagePreviewWindow*>(this)->content_rect_get();
    const int line = std::max(1, measure_dc_get(const_cast<ImagePreviewWindow*>(this)).font_height(FontDescriptor()));
    // Leaves two and a half text lines for the facts. With a line of 16 the picture starts 40
    // below the content's top, while the facts painted by client_paint end at 35. Both must
    // therefore measure the same font.
    const int top = content.top + 2 * line + line / 2;
    // Corners are inclusive, hence the 1 taken off below: 100 x 50 at scale 1.5 is 150 x 75, and
    // its right edge is left + 149.
    const int w = int(std::lround(image.width() * scale)), h = int(std::lround(image.height() * scale));
    return Rect(content.left + line / 2, top, content.left + line / 2 + w - 1, top + h - 1);
}

void ImagePreviewWindow::client_paint(DeviceContext& dc, const Rect& r)
{
    WindowBase::client_paint(dc, r);
    const Rect content = content_rect_get();
    FontData* pushed = dc.font_push(FontDescriptor(), true);
    const int line = std::max(1, dc.font_height(FontDescriptor()));
    const String info = info_text();
    dc.text_color_set(0);
    const bool was = dc.background_mode_set(true);
    int start = 0, row = 0;
    const char* s = info.data ? info.data : "";
    // The loop runs one past the text so that the last line, which has no CR after it, is drawn
    // too; the length test comes first, so nothing is read there.
    for (int i = 0; i <= info.length; ++i) {
        if (i == info.length || s[i] == '\r') {
            const Rect lr(content.left + line / 2, content.top + row * line + line / 4, content.right,
                          content.top + (row + 1) * line + line / 4 - 1);
            dc.text_draw_in_rect_a(lr, s + start, TEXT_VCENTRE, i - start, nullptr);
            ++row;
            // Steps over the LF. In "Size: 4 x 4" the CR is at 11, so i becomes 12 and the next
            // line starts at 13.
            if (i < info.length && s[i] == '\r')
                ++i;
            start = i + 1;
        }
    }
    dc.background_mode_set(was);
    if (pushed)
        dc.font_pop();
    if (image.width() > 0 && image.height() > 0)
        dc.dib_draw(image, picture_rect(), 0);
}

bool ImagePreviewWindow::save_as()
{
    String chosen = path_w;
    static const char filter_text[] =
        "Image Files (*.bmp;*.gif;*.jpg;*.png and others)\0*.bmp;*.gif;*.jpg;*.jpeg;*.png;*.tif;*.tiff;*.ico\0";
    String filter;
    // The filter is name and pattern pairs separated by null characters, so its length is given
    // explicitly. Taking 1 off drops only the compiler's own terminator and keeps the one written
    // after the pattern. 65001 is the UTF-8 code page.
    multibyte_to_wide(filter_text, int(sizeof filter_text - 1), filter, 65001);
    String ext, title;
    multibyte_to_wide("png", 3, ext, 65001);
    multibyte_to_wide("Save Image", 10, title, 65001);
    // Leaving the dialog without a choice returns false with no message; only a failed write is
    // reported.
    if (!file_dialog_show(this, FILE_DIALOG_SAVE, chosen, filter, ext, title))
        return false;
    // Writes the frame now in image at its own size; the scale affects only the painting.
    if (image_save_file_w(chosen, image, 100))
        return true;
    kx::message_box(PREVIEW_TITLE, "Failed to save image.", MESSAGE_BOX_ERROR, this, nullptr);
    return false;
}

bool ImagePreviewWindow::copy() { return !image.is_empty() && image.clipboard_copy(); }

void ImagePreviewWindow::command(int32_t id)
{
    switch (id) {
    case PREVIEW_COMMAND_ZOOM_IN: zoom_set(scale + 1.0); return;
    case PREVIEW_COMMAND_ZOOM_OUT: zoom_set(scale - 1.0); return;
    case PREVIEW_COMMAND_FRAME_GO:
        if (frame_field)
            frame_go(frame_field->text_get_narrow().to_int() - 1);
        return;
    case PREVIEW_COMMAND_FRAME_PREVIOUS: frame_step(-1); return;
    case PREVIEW_COMMAND_FRAME_NEXT: frame_step(1); return;
    case PREVIEW_COMMAND_SAVE_AS: (void)save_as(); return;
    case PREVIEW_COMMAND_COPY: (void)copy(); return;
    // An empty box is ignored rather than read as a number, which would set the smallest scale.
    case PREVIEW_COMMAND_SCALE:
        if (scale_box) {
            const String t = scale_box->text_get_narrow();
            if (t.length > 0)
                zoom_set(t.to_double());
        }
        return;
    default: WindowBase::command(id);
    }
}

// Handled wherever the pointer is. Three lines toward the user take the scale from 1.0 to 0.4.
bool ImagePreviewWindow::on_wheel(int32_t, int32_t, double lines)
{
    // A step toward the user (positive) zooms out, away zooms in.
    zoom_set(scale - 0.2 * lines);
    return true;
}

void ImagePreviewWindow::on_size(int32_t width, int32_t height)
{
    WindowBase::on_size(width, height);
    toolbar_window.fit_to_owner(width);
}

void ImagePreviewWindow::toolbar_build()
{
    // If this fails, scale_box and frame_field stay null, and the methods that use them test for
    // that.
    if (!toolbar_window.create(this))
        return;
    ToolbarControl& bar = toolbar_window.toolbar;
    bar.button_add(stock_image(PREVIEW_ICON_COPY), PREVIEW_COMMAND_COPY, "Copy the image to the clipboard.", "Copy", 0, "Copy");
    bar.button_add(stock_image(PREVIEW_ICON_SAVE), PREVIEW_COMMAND_SAVE_AS, "Save the image to a file of your choosing.", "Save As", 0,
                      "Save As");
    bar.group_end();
    bar.text_item_add(" Scale: ", 0);
    bar.button_add_ex(PREVIEW_GLYPH_MINUS, PREVIEW_COMMAND_ZOOM_OUT, "Make the image appear smaller.", "Zoom Out", 0, "Zoom Out");
    if (ToolItem* item = bar.combobox_add(180.0 / 8.0, PREVIEW_COMMAND_SCALE, nullptr, "Scale", 0)) {
        scale_box = static_cast<ComboboxControl*>(item->control);
        if (scale_box) {
            // The frame field's font, not one that follows the bar's size.
            scale_box->flags_clear(CONTROL_RELAYOUT_ON_ZOOM);
            for (const char* v : {"0.25", "0.5", "1", "2", "4", "8"})
                scale_box->entry_add(v, 0, nullptr, 0);
            // The text is set here because zoom_set returns early when a saved scale equals the
            // present one and would leave the box blank.
            scale_box->text_set(preview_scale_text(scale).c_str());
        }
    }
    bar.button_add_ex(PREVIEW_GLYPH_PLUS, PREVIEW_COMMAND_ZOOM_IN, "Make the image appear larger.", "Zoom In", 0, "Zoom In");
    bar.group_end();
    bar.text_item_add(" Frame: ", 0);
    bar.button_add_ex(PREVIEW_GLYPH_LEFT, PREVIEW_COMMAND_FRAME_PREVIOUS, "Go to the previous image in the file.", "Previous Frame", 0,
                      "Previous Frame");
    auto* field = new Editbox();
    if (ToolItem* item = bar.control_item_add(field, PREVIEW_COMMAND_FRAME_GO, nullptr, "Frame", 0)) {
        item->width_chars = 180.0 / 8.0;
        frame_field = field;
    }
    bar.button_add_ex(PREVIEW_GLYPH_RIGHT, PREVIEW_COMMAND_FRAME_NEXT, "Go to the next image in the file.", "Next Frame", 0,
                      "Next Frame");
    // The file was loaded before these items existed, so the frame text and visibility are brought
    // up to date now.
    frame_field_update();
    frame_items_show();
    toolbar_window.open();
}

void ImagePreviewWindow::settings_exchange(bool saving)
{
    if (saving) {
        String text;
        if (position_text(&text))
            globals_ini_write_string(PREVIEW_SECTION, PREVIEW_KEY_POSITION, text.data ? text.data : "");
        globals_ini_write_string(PREVIEW_SECTION, PREVIEW_KEY_SCALE, preview_scale_text(scale).c_str());
        return;
    }
    String text;
    // A missing or empty entry keeps the current value. The stored scale passes through zoom_set,
    // so an edited 50 becomes 20.
    if (globals_ini_read_string(PREVIEW_SECTION, PREVIEW_KEY_POSITION, text) && text.length > 0)
        position_text_apply(text.data);
    if (globals_ini_read_string(PREVIEW_SECTION, PREVIEW_KEY_SCALE, text) && text.length > 0)
        zoom_set(text.to_double());
}

void ImagePreviewWindow::on_closing()
{
    settings_exchange(true);
    WindowBase::on_closing();
}

void ImagePreviewWindow::prepare(WindowBase* owner, const char* title)
{
    // Creating, raising and repainting the window can run handlers that end it, so the reference
    // is tested before the window is used again.
    const WindowRef self(this);
    WindowBase* top = owner && is_valid(owner) ? owner->modal_topmost_get() : nullptr;
    parent_set(top && top->hwnd ? top : nullptr);
    if (title)
        title_set(title);
    if (!style_set(PREVIEW_STYLE) || !self.alive() || !hwnd)
        return;
    // The framework draws the caption; the desktop and its tools know the
    // window by its native title.
    if (this->title.length > 0)
        pf_set_window_text_a(hwnd, this->title.data);
    toolbar_build();
    // Comes after the toolbar so that the restored scale also reaches the combobox.
    settings_exchange(false);
    raise();
    const Rect c = client_rect_get();
    // The client rectangle's edges are inclusive, so the width needs the 1 added.
    toolbar_window.fit_to_owner(c.right - c.left + 1);
    invalidate();
    if (!self.alive() || !hwnd)
        return;
    (void)prompt_window_loop(*this);
}

bool image_preview_show(WindowBase* owner, const String& path16, Icon*)
{
    ImagePreviewWindow w;
    if (!w.load_file_w(path16))
        return false;
    // Returns only when the preview has closed, which is why the window can live on the stack.
    w.prepare(owner, nullptr);
    return true;
}

void image_preview_install()
{
    // The slots are read, changed and written back as a set, so the other pickers' entries
    // survive.
    PickerSlots slots = picker_slots();
    slots.image_preview = image_preview_show;
    picker_slots_set(slots);
}

void image_preview_uninstall()
{
    PickerSlots slots = picker_slots();
    // Clears the slot only while it still holds this preview, leaving a replacement installed
    // since then alone.
    if (slots.image_preview == image_preview_show)
        slots.image_preview = nullptr;
    picker_slots_set(slots);
}

} // namespace kx
