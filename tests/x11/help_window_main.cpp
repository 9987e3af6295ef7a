// A program that reads a help document in the help window ("QDF Help
// Viewer test"): help_window LOG DOCUMENT DATA_FOLDER. The document's
// folder stands for the program's folder, DATA_FOLDER for the per-user one.
// Its log: "place TAG X Y" (screen points over the drawer's tabs "tab0" to
// "tab3", the contents branch "branch" (the second), the Back button "back",
// the index field "index", the search field "search", its button "go", the
// check box "check", the Add button "add" and the shown topic's first link
// "link", and the ends of its line of accented words, "wordsfrom" and
// "wordsto"), "ready"; then, whenever it changes, "topic TITLE", "results N",
// "hilites N", "held" (a press in the topic held long enough to be no
// click), "selection 1" or "selection 0", "favorites N", "indexsel TEXT" and "go 1" or "go 0" (the
// " Search " button shown and enabled, or not); places are written again
// when they move, and "settled N" once they have stayed put with page N
// open.

#include "qdf/qdf_help_window.h"
#include "tests/x11/program_start.h"

#include "controls/kx_controls.h"
#include "files/paths/kx_path.h"
#include "platform/time/pf_time.h"

#include <string>

namespace {

using namespace kx;
using x11_program::log_line;

constexpr uint32_t k_watch_timer = 9101;

std::string std_of(const String& s) { return s.length > 0 && s.data ? std::string(s.data, size_t(s.length)) : ""; }

class LoggedHelpWindow : public QDFHelpWindow {
public:
    std::string last_topic = "-", last_index = "-";
    bool held_logged = false;
    int last_results = -1, last_hilites = -1, last_selection = -1, last_favorites = -1, last_go = -1;
    int32_t placed_topic = -2;
    int32_t placed_folder = -1;

    Point screen(const Rect& r) const
    {
        const Rect client = client_rect_screen_get();
        return Point(client.left + (r.left + r.right) / 2, client.top + (r.top + r.bottom) / 2);
    }
    std::string places_text, logged_places;
    int steady_ticks = 0;
    bool settled = false;
    void place(const char* tag, const Rect& r)
    {
        const Point p = screen(r);
        places_text += std::string("place ") + tag + " " + std::to_string(p.x) + " " + std::to_string(p.y) + "\n";
    }
    // The places once they stay put for a few ticks (a page slides in).
    void places_flush()
    {
        if (places_text != logged_places) {
            std::string t = places_text;
            while (!t.empty()) {
                const size_t nl = t.find('\n');
                log_line(t.substr(0, nl));
                t.erase(0, nl + 1);
            }
            logged_places = places_text;
            steady_ticks = 0;
            settled = false;
        } else if (!settled && ++steady_ticks >= 3) {
            settled = true;
            log_line("settled " + std::to_string(viewer.drawer.current));
        }
    }
    void places()
    {
        QDFViewer& v = viewer;
        for (int i = 0; i < v.drawer.folders.count && i < 4; ++i)
            place(("tab" + std::to_string(i)).c_str(), (*v.drawer.folders.at(i))->tab_rect);
        place("back", v.back_button.outer_rect());
        place("index", v.index_search.inner_rect());
        place("search", v.search_field.inner_rect());
        if (ButtonControl* go = v.search_field.feature_button_get(1))
            place("go", go->outer_rect());
        place("check", v.hilite_check.outer_rect());
        if (ButtonControl* add = v.fav_topic.feature_button_get(0))
            place("add", add->outer_rect());
        place("favfield", v.fav_topic.inner_rect());
    }
    void link_place()
    {
        QDFViewer& v = viewer;
        if (v.current_topic < 0 || v.current_topic >= v.document.topics.count)
            return;
        const QDFTopic& t = *v.document.topics.at(v.current_topic);
        for (int i = 0; i < t.links.count; ++i)
            for (int a = t.links.at(i)->first_artifact; a <= t.links.at(i)->last_artifact; ++a)
                if (a >= 0 && a < t.page.count && t.page.at(a)->is_text()) {
                    const Rect& r = t.page.at(a)->rect;
                    const int x = v.inner_rect().left + int((r.left + r.right) / 2 / v.scale_x);
                    const int y = v.inner_rect().top +
                                  int(((r.top + r.bottom) / 2 + v.justify_offset) / v.scale_y) - v.scroll_y_get();
                    place("link", Rect(x, y, x, y));
                    return;
                }
    }
    // The line of accented words in the shown topic: "wordsfrom" just
    // inside its first word's left end, "wordsto" just inside its last
    // word's right end.
    void words_place()
    {
        QDFViewer& v = viewer;
        if (v.current_topic < 0 || v.current_topic >= v.document.topics.count)
            return;
        const QDFTopic& t = *v.document.topics.at(v.current_topic);
        const Artifact* first = nullptr;
        const Artifact* last = nullptr;
        for (int a = 0; a < t.page.count; ++a) {
            const Artifact& art = *t.page.at(a);
            if (!art.is_text())
                continue;
            if (!first && art.text.length >= 3 && std::string(art.text.data, 3) == "Caf")
                first = &art;
            if (first && art.rect.top == first->rect.top)
                last = &art;
        }
        if (!first)
            return;
        const auto at = [&](double dx, const Rect& r) {
            const int x = v.inner_rect().left + int(dx / v.scale_x);
            const int y = v.inner_rect().top + int(((r.top + r.bottom) / 2 + v.justify_offset) / v.scale_y) -
                          v.scroll_y_get();
            return Rect(x, y, x, y);
        };
        place("wordsfrom", at(first->rect.left + 2 * v.scale_x, first->rect));
        place("wordsto", at(last->rect.right - 2 * v.scale_x, last->rect));
    }
    void on_timer(int32_t id) override
    {
        if (id != k_watch_timer)
            return QDFHelpWindow::on_timer(id);
        QDFViewer& v = viewer;
        if (placed_folder != v.drawer.current || placed_topic != v.current_topic) {
            if (placed_folder != v.drawer.current)
                log_line("folder " + std::to_string(v.drawer.current));
            placed_folder = v.drawer.current;
            placed_topic = v.current_topic;
            settled = false;
            steady_ticks = 0;
        }
        places_text.clear();
        places();
        // The tree's rows exist once it has laid itself out.
        if (TreeControlBranch* b = v.toc.branch_find("Sending"))
            place("branch", v.toc.label_rect_get(b));
        link_place();
        words_place();
        if (v.search_results.count() > 0)
            place("result0", v.search_results.entry_rect_get(0));
        places_flush();
        const std::string topic = v.current_topic >= 0 && v.current_topic < v.document.topics.count
                                      ? std_of(v.document.topics.at(v.current_topic)->title)
                                      : "";
        if (topic != last_topic)
            log_line("topic " + (last_topic = topic));
        if (v.search_results.count() != last_results) {
            last_results = v.search_results.count();
            log_line("results " + std::to_string(last_results));
        }
        if (int(v.hilites.size()) != last_hilites)
            log_line("hilites " + std::to_string(last_hilites = int(v.hilites.size())));
        // A press held past the quick release that counts as a click.
        const bool held = v.press_tick != 0 && pf_tick_count() - v.press_tick >= RENDITION_QUICK_RELEASE_MS;
        if (held && !held_logged)
            log_line("held");
        held_logged = held;
        if (int(v.has_selection) != last_selection)
            log_line("selection " + std::to_string(last_selection = int(v.has_selection)));
        ButtonControl* go = v.search_field.feature_button_get(1);
        const int go_on = go && go->is_visible() && !go->flag_test(CONTROL_DISABLED) ? 1 : 0;
        if (go_on != last_go)
            log_line("go " + std::to_string(last_go = go_on));
        if (v.favorites.count() != last_favorites)
            log_line("favorites " + std::to_string(last_favorites = v.favorites.count()));
        const std::string sel = v.index_list.selected_text_get();
        if (sel != last_index)
            log_line("indexsel " + (last_index = sel));
    }
};

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 4, "help_window: usage: help_window LOG DOCUMENT DATA_FOLDER"))
        return 2;
    x11_program::log_path() = argv[1];
    controls_register();
    String document, data;
    document.append_cstr(argv[2]);
    data.append_cstr(argv[3]);
    viewer_folders_override(path_parent(document), data);
    LoggedHelpWindow window;
    if (!window.open("QDF Help Viewer test"))
        return 3;
    main_window_handle_set(window.hwnd);
    main_window_set(&window);
    if (!window.file_open(document))
        return 4;
    window.layout();
    window.timer_set(20, k_watch_timer);
    log_line("ready");
    return x11_program::run(window);
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
