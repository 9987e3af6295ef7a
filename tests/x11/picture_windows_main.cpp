// A program showing one of the picture windows for the X11 case and a
// look at them. Arguments: the log file, the mode and, for "preview", an
// image file.
//   full:    a plain main window, then the full-screen picture window over
//            its monitor with a 400 x 300 picture (red on the left half,
//            blue on the right); it logs "shown X Y W H" (the window's
//            place on screen) and "ready" once the window is up, "closed"
//            once input has closed it.
//   preview: the "Preview Image" window on the file; it logs "place
//            next|zoom_in X Y" (the middle of those toolbar buttons) and,
//            after each paint, "state frame=N of=N scale=S".

#include "controls/bars/kx_toolbar.h"
#include "controls/kx_controls.h"
#include "controls/windows/kx_menu_window.h"
#include "controls/windows/kx_message_window.h"
#include "dialogs/kx_full_screen_window.h"
#include "dialogs/kx_image_preview.h"
#include "dialogs/kx_prompt_windows.h"
#include "draw/image/kx_dib.h"
#include "system/process/kx_pump.h"
#include "tests/x11/program_start.h"

#include <cstdio>
#include <string>

namespace {

using namespace kx;

using x11_program::log_line;

class LoggedFullScreen : public FullScreenPictureWindow {
public:
    bool logged = false;
    void client_paint(DeviceContext& dc, const Rect& r) override
    {
        FullScreenPictureWindow::client_paint(dc, r);
        if (logged)
            return;
        logged = true;
        const Rect s = client_rect_screen_get();
        log_line("shown " + std::to_string(s.left) + " " + std::to_string(s.top) + " " +
                 std::to_string(s.right - s.left + 1) + " " + std::to_string(s.bottom - s.top + 1));
        log_line("ready");
    }
};

class LoggedPreview : public ImagePreviewWindow {
public:
    std::string last_places, last_state;
    void client_paint(DeviceContext& dc, const Rect& r) override
    {
        ImagePreviewWindow::client_paint(dc, r);
        ToolbarControl& bar = toolbar_window.toolbar;
        bar.layout_if_needed();
        std::string places;
        for (const auto& item : bar.items) {
            const char* tag = item->command == PREVIEW_COMMAND_FRAME_NEXT ? "next"
                              : item->command == PREVIEW_COMMAND_ZOOM_IN  ? "zoom_in"
                                                                          : nullptr;
            if (!tag || item->rect.is_empty())
                continue;
            Point p((item->rect.left + item->rect.right) / 2, (item->rect.top + item->rect.bottom) / 2);
            toolbar_window.point_client_to_screen(p);
            places += std::string("place ") + tag + " " + std::to_string(p.x) + " " + std::to_string(p.y) + "\n";
        }
        if (places != last_places) {
            last_places = places;
            for (size_t at = 0, end; (end = places.find('\n', at)) != std::string::npos; at = end + 1)
                log_line(places.substr(at, end - at));
        }
        char scale_text[32];
        std::snprintf(scale_text, sizeof scale_text, "%g", scale);
        const std::string state = "state frame=" + std::to_string(frame_index + 1) + " of=" +
                                  std::to_string(frame_count) + " scale=" + scale_text;
        if (state != last_state) {
            last_state = state;
            log_line(state);
        }
    }
};

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 3, "picture_windows: no X display, or no log file and mode"))
        return 2;
    x11_program::log_path() = argv[1];
    const std::string mode = argv[2];
    controls_register();
    menu_window_install();
    message_windows_install();
    dialog_windows_install();
    if (mode == "full") {
        WindowBase main;
        if (!x11_program::main_window_make(main, u"Korvex picture test", WINDOW_STYLE_CAPTION))
            return 3;
        main.shown_set(true);
        messages_pump_no_input();
        DIB picture;
        if (!picture.create(400, 300, 24))
            return 3;
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 400; ++x)
                picture.pixel_set(x, y, x < 200 ? 0x0000FF : 0xFF0000);
        LoggedFullScreen full;
        full.picture_set(&picture);
        full.run(&main);
        log_line("closed");
        return 0;
    }
    if (mode == "preview" && argc >= 4) {
        LoggedPreview preview;
        if (!preview.load_file(argv[3]))
            return 4;
        preview.prepare(nullptr, nullptr);
        log_line("closed");
        return 0;
    }
    return 2;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
