// A program with one framework window ("Korvex rich edit test") holding a
// read-only rich-edit control that shows a formatted letter read from RTF:
// a heading, coloured words, a table, a link, a Cyrillic and an Arabic
// paragraph. Argument: the log file.
// It logs "link <x> <y>" (a screen point inside the link), "drag <x1> <y1>
// <x2> <y2>" (screen points from the start of the heading to the end of
// its first word), then "ready"; while it runs, each release of the left
// button over the control is logged as "released" once the control has
// handled it, and each Ctrl+C as "copied <selected text>".

#include "controls/windows/kx_rich_edit.h"
#include "draw/browser/kx_html_layout_map.h"
#include "draw/browser/kx_html_view.h"
#include "draw/kx_units.h"
#include "platform/text/pf_text_string.h"
#include "tests/x11/program_start.h"

#include <string>

namespace {

using namespace kx;

using x11_program::log_line;

const char k_letter[] =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0"
    "{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman Times New Roman;}}"
    "{\\colortbl;\\red192\\green0\\blue0;\\red0\\green96\\blue160;}"
    "\\f0\\fs36\\b Quarterly letter\\b0\\fs22\\par "
    "Dear customer, our {\\cf1 red} and {\\cf2 blue} ranges are back.\\par "
    "\\trowd\\cellx2500\\cellx5000\\pard\\intbl Item\\cell Price\\cell\\row "
    "\\trowd\\cellx2500\\cellx5000\\pard\\intbl Lamp\\cell 25.00\\cell\\row "
    "\\pard See https://example.org/catalogue for details.\\par "
    "\\u1044?\\u1086?\\u1073?\\u1088?\\u1099?\\u1081? \\u1076?\\u1077?\\u1085?\\u1100?.\\par "
    "\\rtlpar\\u1605?\\u1585?\\u1581?\\u1576?\\u1575? \\u1576?\\u1603?\\u1605?.\\par }";

class LoggedRichEdit : public RichEditControl {
public:
    bool mouse_up(int x, int y, uint32_t flags) override
    {
        const bool r = RichEditControl::mouse_up(x, y, flags);
        log_line("released");
        return r;
    }
    bool key_down(uint32_t key, uint32_t modifiers) override
    {
        const bool r = RichEditControl::key_down(key, modifiers);
        if ((modifiers & 2) && (key == 'C' || key == 'c'))
            log_line("copied " + pf_utf8_string(selected_text()));
        return r;
    }
};

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 2, "rich_edit: no X display or no log file"))
        return 2;
    x11_program::log_path() = argv[1];
    WindowBase window;
    window.title_w.append_cstr_w(u"Korvex rich edit test");
    if (!window.style_set(WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU | WINDOW_STYLE_SIZING_BORDER))
        return 3;
    window.rect_set(Rect(100, 100, 699, 519));
    window.shown_set(true);
    window.activate();
    LoggedRichEdit edit;
    edit.parent_set(&window);
    const Rect client = window.client_rect_get();
    edit.rect_set(Rect(10, 10, client.right - client.left - 10, client.bottom - client.top - 10));
    edit.shown_set(true);
    if (!edit.has_view() || !edit.text_set(k_letter))
        return 4;
    edit.focus_set(true);

    HtmlView& view = *edit.html_view();
    const HtmlLayoutMap& map = view.layout_map();
    Rect screen;
    edit.inner_rect_screen_get(screen);
    const int margin = points_to_pixels(&window, edit.margin_left);
    auto screen_point = [&](size_t index, int& x, int& y) {
        int32_t dx = 0;
        int32_t dy = 0;
        int32_t h = 0;
        map.point_of(int32_t(index), dx, dy, &h);
        int vx = 0;
        int vy = 0;
        view.document_to_view(dx, dy + h / 2, vx, vy);
        x = screen.left + margin + vx;
        y = screen.top + vy;
    };
    int lx = 0;
    int ly = 0;
    screen_point(map.text.find(u"example.org") + 3, lx, ly);
    log_line("link " + std::to_string(lx) + " " + std::to_string(ly));
    int x1 = 0;
    int y1 = 0;
    int x2 = 0;
    int y2 = 0;
    screen_point(map.text.find(u"Quarterly"), x1, y1);
    screen_point(map.text.find(u"Quarterly") + 9, x2, y2);
    log_line("drag " + std::to_string(x1 + 1) + " " + std::to_string(y1) + " " + std::to_string(x2) + " " +
             std::to_string(y2));
    log_line("ready");
    const int code = x11_program::run(window);
    edit.window_detach();
    return code;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
