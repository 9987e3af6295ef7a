// The Text Format window on a real display, filled as the editor fills it
// for a styled paragraph, for look/text_format_look.sh. It stays up until
// it is closed.

#include "client/browser/text_format_window.h"
#include "controls/kx_controls.h"
#include "tests/x11/program_start.h"

namespace {

int app_main(int argc, char**)
{
    if (!x11_program::start(argc >= 1, "text_format_look: no X display"))
        return 2;
    kx::controls_register();
    ostrel::TextFormatWindow w;
    ostrel::TextFormatValues v;
    v.font_family = "DejaVu Sans";
    v.font_size = "14pt";
    v.color = 0x800000;
    v.bold = true;
    v.underline = true;
    v.alignment = 97;
    v.line_height = "150%";
    v.margin_left = "1.5em";
    w.values_set(v);
    return w.run(nullptr, "Text Format") + 10;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
