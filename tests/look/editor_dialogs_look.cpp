// The HTML editor's Image Properties window filled as it opens on a
// picture with a Cyrillic alternate text, or (argument "search") the Search
// and Replace window as the editor opens it, or (arguments "table" and
// "list") Table Properties and List Properties filled, or (arguments "pie"
// and "pie-preview") Insert Pie Chart with many slices of long and
// non-Latin names and its preview, or ("symbol") Insert Symbol on its
// Options page with a face chosen, for look/editor_dialogs_look.sh.
// It stays up until it is closed.

#include "client/browser/html_image_window.h"
#include "client/browser/html_pie_chart.h"
#include "client/browser/html_text_tools.h"
#include "client/browser/html_table_windows.h"
#include "controls/edit/kx_search_options.h"
#include "controls/kx_controls.h"
#include "dialogs/kx_prompt_windows.h"
#include "dialogs/kx_search_replace_window.h"
#include "tests/x11/program_start.h"

#include <cstring>
#include <string>

namespace {

// The exit code is 2 without a display, 1 when a window cannot be made, and otherwise the window's
// own result plus 10, which keeps small results apart from those two. An unknown argument, or
// none, falls through to Image Properties.
int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 1, "editor_dialogs_look: no X display"))
        return 2;
    kx::controls_register();
    // argc is tested first because argv[1] is null when no argument is given, and strcmp must not
    // read a null pointer.
    if (argc > 1 && std::strcmp(argv[1], "search") == 0) {
        kx::SearchOptions options;
        options.pattern_set_w(u"\u041f\u0440\u0438\u0432\u0435\u0442");
        kx::SearchReplaceWindow w;
        w.no_advanced = 1;
        return w.run(nullptr, options, kx::SEARCH_WINDOW_WIDE, "Search and Replace", u"") + 10;
    }
    if (argc > 1 && std::strcmp(argv[1], "symbol") == 0) {
        // run returns only after the window has closed, so the Options page is set up from a hook
        // installed beforehand. The hook gets a plain WindowBase and captures nothing, so the cast
        // finds the symbol window and leaves windows of other types alone.
        ostrel::InsertSymbolWindow w;
        (void)kx::prompt_shown_hook_set([](kx::WindowBase& shown) {
            auto* map = dynamic_cast<ostrel::InsertSymbolWindow*>(&shown);
            if (!map)
                return;
            // The box and the face name are set first, so both are in place when grid_font_apply
            // runs. The page chosen after that is the last one, at the folder count minus one.
            map->font_used.checked_set(true);
            (void)map->font_list.text_set_w(u"DejaVu Serif");
            map->grid_font_apply();
            (void)map->drawer.folder_select(map->drawer.folder_count_get() - 1, 0);
        });
        return w.run(nullptr, 0x3A9) + 10;
    }
    // Comparing three characters lets both "pie" and "pie-preview" in here; the full name is
    // compared further down.
    if (argc > 1 && std::strncmp(argv[1], "pie", 3) == 0) {
        ostrel::PieChartWindow w;
        const char16_t* names[] = {u"Inbox", u"A rather long slice name that goes on and on", u"\u90ae\u4ef6",
                                   u"\u0628\u0631\u064a\u062f", u"Spam \U0001F4E7", u"Sent", u"Drafts",
                                   u"Archive", u"Trash", u"Outbox", u"Lists", u"Other"};
        int value = 40;
        for (const char16_t* n : names) {
            // The new row's index addresses both of its cells, the name in column 0 and the value
            // in column 1.
            const int r = w.table.row_add();
            (void)w.table.cell_text_set_w(r, 0, n);
            (void)w.table.cell_int_set(r, 1, value);
            // Integer division shrinks the slices quickly and the added 1 keeps them above zero:
            // 40, 27, 19, 13, 9, 7, 5, 4, then 3 for the remaining four.
            value = value * 2 / 3 + 1;
        }
        if (!w.show(nullptr, "Insert Pie Chart"))
            return 1;
        // The command is posted, not called, so it waits in the queue until run starts handling
        // messages for the window already on display.
        if (std::strcmp(argv[1], "pie-preview") == 0)
            w.command_post(ostrel::PIE_CHART_COMMAND_PREVIEW);
        return w.run(1) + 10;
    }
    if (argc > 1 && std::strcmp(argv[1], "table") == 0) {
        ostrel::TablePropertiesWindow w;
        ostrel::TablePropertiesValues v;
        v.align = std::string("Center");
        // Width is text so that it can carry a percent sign; the border number is turned into text
        // to match.
        v.width = std::string("100%");
        v.border = std::to_string(1);
        v.border_color_on = true;
        v.border_colour = 0x0000FF;
        v.frame = std::string("box");
        v.background = u"/home/user/Pictures/tile.png";
        v.caption = u"\u041f\u0440\u043e\u0434\u0430\u0436\u0438 2026";
        v.caption_location = std::string("bottom");
        if (!w.create(nullptr, "Table Properties"))
            return 1;
        w.show();
        // The values go in only after create has succeeded and the window is shown.
        w.values_set(v);
        return kx::prompt_window_loop(w) + 10;
    }
    if (argc > 1 && std::strcmp(argv[1], "list") == 0) {
        ostrel::ListPropertiesWindow w;
        ostrel::ListPropertiesValues v;
        // In HTML, type A with start 3 labels the first item C.
        v.type = std::string("A");
        v.start = std::to_string(3);
        v.position = std::string("inside");
        v.image = u"bullet.png";
        if (!w.create(nullptr, "List Properties"))
            return 1;
        w.show();
        w.values_set(v);
        return kx::prompt_window_loop(w) + 10;
    }
    // The window is a local object, so the loop at the end has to finish before this function
    // returns and destroys it.
    ostrel::ImagePropertiesWindow w;
    ostrel::ImagePropertiesValues v;
    v.src = u"/home/user/Pictures/a rather long file name of a holiday picture.jpg";
    v.alt = u"\u041f\u0440\u0438\u0432\u0435\u0442, \u043c\u0438\u0440";
    v.width = std::to_string(640);
    v.height = std::to_string(480);
    v.vspace = std::to_string(4);
    v.align = std::string("middle");
    v.border = std::to_string(2);
    v.border_colour = 0x0000FF;
    v.border_style = std::string("dotted");
    if (!w.create(nullptr, "Image Properties"))
        return 1;
    w.show();
    w.values_set(v, false);
    return kx::prompt_window_loop(w) + 10;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
