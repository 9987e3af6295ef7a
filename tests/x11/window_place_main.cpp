// A program with one framework window on the display, for the placement
// test: the window ("Korvex placement test", minimum 300 x 200) takes the
// position text kept in the file the first argument names, or opens at
// 200,150,839,629 when the file holds none. Whenever it moves or changes
// size it writes its window rectangle and its client rectangle on the
// screen into that file + ".rects" ("l,t,r,b l,t,r,b"); when it is closed
// it writes its position text into the file.

#include "tests/x11/program_start.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {

using namespace kx;

std::string g_state;

class PlacedWindow : public WindowBase {
public:
    void rects_write() { x11_program::rects_write(*this, g_state + ".rects"); }
    void on_size(int32_t, int32_t) override { rects_write(); }
    void on_move() override { rects_write(); }
    void on_closing() override
    {
        String text;
        if (position_text(&text)) {
            std::ofstream out(g_state, std::ios::trunc);
            out << text.data << '\n';
        }
    }
};

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 2, "window_place: no X display or no state file"))
        return 2;
    g_state = argv[1];
    PlacedWindow window;
    window.title_w.append_cstr_w(u"Korvex placement test");
    // The system's frame: the server shows the client area, and the test
    // compares the framework's rectangles with what it shows.
    window.frame_mode = 2;
    if (!window.style_set(WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU | WINDOW_STYLE_SIZING_BORDER |
                          WINDOW_STYLE_MINIMIZE_BOX | WINDOW_STYLE_MAXIMIZE_BOX))
        return 3;
    window.min_size_set(300, 200);
    std::string saved;
    {
        std::ifstream in(g_state);
        std::getline(in, saved);
    }
    if (!window.position_text_apply(saved.c_str()))
        window.rect_set(Rect(200, 150, 839, 629));
    pf_show_window(window.hwnd, PF_SW_SHOW);
    window.rects_write();
    return x11_program::run(window);
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
