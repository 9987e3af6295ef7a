// A program with one framework window ("Korvex pie chart test") filled by a
// pie chart of three slices. Its log: "place row0 X Y" and "place away X Y"
// (screen points over the first legend row and over empty chart ground),
// "ready"; then, from a 30 ms watch, "hot N" whenever the hot slice
// changes and "offset N DX DY" whenever the hot or collapsing slice's
// pop-out offset changes.

#include "controls/kx_controls.h"
#include "dialogs/kx_pie_chart.h"
#include "tests/x11/program_start.h"

#include <string>

namespace {

using namespace kx;

using x11_program::log_line;

constexpr uint32_t k_pie_watch_timer = 9011;

class PieWindow : public WindowBase {
public:
    OwnerDrawnControl chart;
    int last_hot = -2;
    Point last_offset;
    void on_timer(int32_t id) override
    {
        if (id != k_pie_watch_timer)
            return;
        if (chart.hot != last_hot) {
            last_hot = chart.hot;
            log_line("hot " + std::to_string(last_hot));
        }
        const Point o = chart.slice_offset(0);
        if (o.x != last_offset.x || o.y != last_offset.y) {
            last_offset = o;
            log_line("offset 0 " + std::to_string(o.x) + " " + std::to_string(o.y));
        }
    }
};

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 2, "pie_chart: usage: pie_chart LOG"))
        return 2;
    x11_program::log_path() = argv[1];
    controls_register();
    PieWindow window;
    window.title_w.append_cstr_w(u"Korvex pie chart test");
    if (!window.style_set(WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU | WINDOW_STYLE_SIZING_BORDER))
        return 3;
    window.rect_set(Rect(200, 200, 799, 599));
    OwnerDrawnControl& c = window.chart;
    c.slice_add(u"Inbox %p%", 3);
    c.slice_add(u"Sent %v%", 1200);
    c.slice_add(u"\u65e5\u672c\u8a9e", 800);
    c.parent_set(&window);
    c.shown_set(true);
    window.shown_set(true);
    window.activate();
    const Rect client = window.client_rect_get();
    c.rect_set(Rect(10, 10, client.right - 10, client.bottom - 10));
    c.layout();
    c.update();
    auto place = [&](const char* tag, Point p) {
        window.point_client_to_screen(p);
        log_line(std::string("place ") + tag + " " + std::to_string(p.x) + " " + std::to_string(p.y));
    };
    const Rect row = c.slices[0]->row;
    place("row0", Point(row.left + c.swatch * 2, (row.top + row.bottom) / 2));
    place("away", Point(c.legend_area.left + 4, c.legend_area.bottom - 4));
    window.timer_set(30, k_pie_watch_timer);
    log_line("ready");
    const int code = x11_program::run(window);
    c.window_detach();
    return code;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
