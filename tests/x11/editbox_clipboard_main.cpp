// A program with one framework window ("Korvex editbox clipboard test")
// for the editbox's clipboard test on a real display. Arguments: the mode
// and a folder.
// - copy: an editbox (UTF-16 storage) takes the UTF-8 text of the folder's
//   file "in" and copies its whole text to the clipboard; then "ready".
// - paste: an 8-bit and a UTF-16 editbox each paste the clipboard; the
//   stored units of each go to the files "out8" and "out16" as lines of
//   hexadecimal numbers, and the program takes the selection over (which
//   ends the xclip that served it); then "ready".
// "ready" is written to the file "log"; the program then runs until its
// window is closed (a copy's owner must stay to serve the clipboard).

#include "controls/edit/kx_editbox.h"
#include "controls/kx_controls.h"
#include "core/text/kx_codepage.h"
#include "platform/win/pf_win_clipboard.h"
#include "tests/x11/program_start.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using namespace kx;

void write_units(const std::string& path, const Editbox& e)
{
    std::ofstream out(path, std::ios::trunc);
    for (char16_t u : e.units_get()) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%x", unsigned(u));
        out << hex << '\n';
    }
}

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 3, "editbox_clipboard: no X display or no mode and folder"))
        return 2;
    const std::string mode = argv[1];
    const std::string folder = argv[2];
    controls_register();
    WindowBase window;
    window.title_w.append_cstr_w(u"Korvex editbox clipboard test");
    if (!window.style_set(WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU | WINDOW_STYLE_SIZING_BORDER))
        return 3;
    window.rect_set(Rect(100, 100, 499, 399));
    window.shown_set(true);
    Editbox narrow;
    Editbox wide;
    wide.wide_set();
    for (Editbox* e : {&narrow, &wide}) {
        e->multiline_set(true);
        e->parent_set(&window);
        e->rect_set(Rect(10, 10, 300, 100));
        e->shown_set(true);
    }
    if (mode == "copy") {
        std::ifstream in(folder + "/in", std::ios::binary);
        const std::string utf8((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        String bytes;
        bytes.set(utf8.data(), int(utf8.size()));
        String w;
        string_to_wide(bytes, w, CP_UTF8_CODEPAGE);
        wide.text_set_w_n(w.data_w(), w.length / 2);
        if (!wide.clipboard_copy(0))
            return 4;
    } else {
        narrow.paste();
        wide.paste();
        write_units(folder + "/out8", narrow);
        write_units(folder + "/out16", wide);
        // Taking the selection ends the xclip that served it, so that it
        // answers no later test.
        if (pf_open_clipboard(0)) {
            pf_empty_clipboard();
            pf_close_clipboard();
        }
    }
    {
        std::ofstream log(folder + "/log", std::ios::app);
        log << "ready\n";
    }
    const int code = x11_program::run(window);
    narrow.window_detach();
    wide.window_detach();
    return code;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
