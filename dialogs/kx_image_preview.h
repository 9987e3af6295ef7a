#pragma once
// ImagePreviewWindow ("Preview Image"): one image file, or one frame of a
// multi-frame GIF or ICO file, at a scale of 0.1 to 20.0, with a toolbar
// to copy, save, zoom and step through the frames and two lines of facts
// (size and average colour). A frame that fails to load leaves the one
// shown before. The file picker's preview command opens it.

#include "controls/bars/kx_toolbar_hosts.h"
#include "core/string/kx_string.h"
#include "draw/image/kx_dib.h"
#include "window/kx_window_base.h"

#include <cstdint>

namespace kx {

class ComboboxControl;
class Editbox;

constexpr int32_t PREVIEW_COMMAND_ZOOM_IN = 11013;
constexpr int32_t PREVIEW_COMMAND_ZOOM_OUT = 11014;
constexpr int32_t PREVIEW_COMMAND_FRAME_GO = 11068;
constexpr int32_t PREVIEW_COMMAND_FRAME_PREVIOUS = 11069;
constexpr int32_t PREVIEW_COMMAND_FRAME_NEXT = 11070;
constexpr int32_t PREVIEW_COMMAND_SAVE_AS = 11158;
constexpr int32_t PREVIEW_COMMAND_COPY = 11219;
constexpr int32_t PREVIEW_COMMAND_SCALE = 11406;
constexpr double PREVIEW_SCALE_MIN = 0.1;
constexpr double PREVIEW_SCALE_MAX = 20.0;

// The index modulo the count; 0 for fewer than 2.
int32_t preview_index_wrap(int32_t index, int32_t count);

class ImagePreviewWindow : public WindowBase {
public:
    ImagePreviewWindow();
    ~ImagePreviewWindow() override;

    double scale = 1.0;
    ToolbarWindow toolbar_window;
    ComboboxControl* scale_box = nullptr; // the toolbar's
    Editbox* frame_field = nullptr;       // the toolbar's
    int32_t frame_count = 0;
    int32_t frame_index = 0;
    String path;   // 8-bit; reloading prefers it when not empty
    String path_w; // UTF-16
    uint32_t average = 0xFFFFFFFFu;
    DIB image;

    bool load_file(const char* path8);
    bool load_file_w(const String& path16);
    // Builds the toolbar, loads the settings, shows and runs the window.
    void prepare(WindowBase* owner, const char* title);

    // The new scale kept within 0.1-20.0; a repaint and the combobox's
    // text when it changed.
    void zoom_set(double value);
    void frame_go(int32_t index);
    void frame_step(int32_t delta);
    bool save_as();
    bool copy();
    // The facts above the picture (two lines, CR LF between).
    String info_text() const;
    // The rectangle the picture is drawn in at the scale.
    Rect picture_rect() const;

    // --- Window operations ---
    using WindowBase::run;
    void command(int32_t id) override;
    void client_paint(DeviceContext& dc, const Rect& r) override;
    bool on_wheel(int32_t x, int32_t y, double lines) override;
    void on_size(int32_t width, int32_t height) override;
    void on_closing() override;

private:
    bool frame_load(int32_t index);
    void frame_field_update();
    void frame_items_show();
    void toolbar_build();
    void settings_exchange(bool saving);
};

// The preview as the file picker opens it.
// False, nothing shown, when the file does not load.
bool image_preview_show(WindowBase* owner, const String& path16, Icon* icon);
// The preview behind the file picker's slot (dialog_windows_install).
void image_preview_install();
void image_preview_uninstall();

} // namespace kx
