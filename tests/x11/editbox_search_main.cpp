// A program with one framework window ("Korvex editbox search test")
// holding a multi-line editbox of three lines, each ending in "beta". The
// dialog kit's windows are stand-ins in the dialog slots: the search window
// logs "search-window flags=<n>" and ends with a search for "beta"; the
// table window logs "table rows=<n>" and ends through "Copy". After every
// key the editbox logs "state anchor=<n> caret=<n>"; "ready" once it has
// the focus. Argument: the log file.

#include "controls/edit/kx_editbox.h"
#include "controls/edit/kx_search_options.h"
#include "controls/kx_controls.h"
#include "tests/x11/program_start.h"
#include "window/kx_dialog_slots.h"

#include <string>

namespace {

using namespace kx;

using x11_program::log_line;

bool search_window(const SearchWindowRequest& r)
{
    log_line("search-window flags=" + std::to_string(r.flags));
    r.options->pattern_set_w(u"beta");
    return true;
}

int table_report(const TableReportRequest& r)
{
    log_line("table rows=" + std::to_string(r.row_count));
    return 1;
}

class LoggingEditbox : public Editbox {
public:
    bool key_down(uint32_t key, uint32_t modifiers) override
    {
        const bool done = Editbox::key_down(key, modifiers);
        log_line("state anchor=" + std::to_string(selection_anchor_get()) + " caret=" + std::to_string(caret));
        return done;
    }
};

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 2, "editbox_search: no X display or no log file"))
        return 2;
    x11_program::log_path() = argv[1];
    controls_register();
    DialogSlots slots = dialog_slots();
    slots.search_window = search_window;
    slots.table_report = table_report;
    dialog_slots_set(slots);

    WindowBase window;
    window.title_w.append_cstr_w(u"Korvex editbox search test");
    if (!window.style_set(WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU | WINDOW_STYLE_SIZING_BORDER))
        return 3;
    window.rect_set(Rect(100, 100, 100 + window.y_scale(420) - 1, 100 + window.y_scale(220) - 1));
    window.shown_set(true);
    window.activate();
    LoggingEditbox box;
    box.multiline_set(true);
    box.parent_set(&window);
    box.rect_set_device(10, 10, 399, 189);
    box.shown_set(true);
    box.text_set("alpha beta\ngamma beta\ndelta beta");
    box.focus_set(true);
    log_line("ready");
    const int code = x11_program::run(window);
    box.window_detach();
    return code;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
