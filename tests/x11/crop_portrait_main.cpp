// A program that runs the "Crop Portrait" window on a 300 x 200 picture (a
// blue-to-yellow ramp). Its log: "place image X Y" (the screen point of the
// picture's top left) and "size W H" (the picture's shown size) at the first
// paint, "place ok X Y" (the middle of OK), "ready"; then "result N W H" (the crop result and the picture's
// size afterwards) once the window has ended.

#include "controls/kx_button.h"
#include "controls/kx_controls.h"
#include "dialogs/kx_crop_portrait.h"
#include "draw/image/kx_dib.h"
#include "tests/x11/program_start.h"

#include <string>

namespace {

using namespace kx;

using x11_program::log_line;

class LoggedCrop : public CropPortraitWindow {
public:
    bool logged = false;
    void client_paint(DeviceContext& dc, const Rect& r) override
    {
        CropPortraitWindow::client_paint(dc, r);
        if (logged || !image)
            return;
        logged = true;
        const Rect a = picture_area();
        Point p(a.left, a.top);
        point_client_to_screen(p);
        log_line("place image " + std::to_string(p.x) + " " + std::to_string(p.y));
        log_line("size " + std::to_string(a.right - a.left + 1) + " " + std::to_string(a.bottom - a.top + 1));
        for (int i = 0; i < form.count(); ++i) {
            auto* b = dynamic_cast<ButtonControl*>(form.control_get(i));
            String t;
            if (!b || std::string(control_cstr(b->text_get(t))) != "OK")
                continue;
            Rect br;
            b->client_rect_get(br);
            log_line("place ok " + std::to_string((br.left + br.right) / 2) + " " +
                     std::to_string((br.top + br.bottom) / 2));
        }
        log_line("ready");
    }
};

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 2, "crop_portrait: usage: crop_portrait LOG"))
        return 2;
    x11_program::log_path() = argv[1];
    controls_register();
    DIB picture;
    if (!picture.create(300, 200, 24))
        return 3;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            picture.pixel_set(x, y, uint32_t((255 - y * 255 / 199) << 16 | (y * 255 / 199) << 8 | (y * 255 / 199)));
    LoggedCrop window;
    const int32_t result = window.portrait_crop_run(nullptr, picture);
    log_line("result " + std::to_string(result) + " " + std::to_string(picture.width()) + " " +
             std::to_string(picture.height()));
    return 0;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
