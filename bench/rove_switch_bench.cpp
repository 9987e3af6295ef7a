// Switching the HTML editor pane's views on a 200 KB document against the
// view's own load of it: Raw to Edit (the source prepared, loaded into the
// editor in design mode) and Edit back to Raw (the editor's HTML written
// back into the source after an edit, the edit itself untimed), against loading and laying out the
// same HTML in the editing control at the pane's width. The goal is within
// twice the load.

#include "bench/paired_rounds.h"

#include "client/htmledit/rove_vavaor_pane.h"
#include "controls/kx_controls.h"
#include "platform/win/pf_win.h"
#include "window/kx_framework.h"
#include "window/kx_window_base.h"

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace kx;

namespace {

class BenchWindow : public WindowBase {};

std::string document_of(size_t bytes)
{
    std::string html = "<html><head><style>p { margin: 4px 0 } .small { color: #666666 }</style></head><body>";
    int n = 0;
    while (html.size() < bytes) {
        ++n;
        html += "<table width=600 align=center cellpadding=8><tr><td width=150><b>Section " + std::to_string(n) +
                "</b><ul><li>first point</li><li>second point with <a href=\"https://example.test/" +
                std::to_string(n) +
                "\">a link</a></li></ul></td><td><p>Lorem ipsum dolor sit amet, consectetur adipiscing elit, "
                "sed do eiusmod tempor incididunt ut labore et dolore magna aliqua.</p>"
                "<p class=small>Small print: duis aute irure dolor in reprehenderit.</p></td></tr></table>\r\n";
    }
    return html + "</body></html>\r\n";
}

} // namespace

int main(int argc, char** argv)
{
    pair_rounds_parse(argc, argv);
    ::setenv("KORVEX_DISPLAY", "headless", 1);
    framework_init();
    controls_register();
    auto* window = new BenchWindow();
    const HWND h = pf_create_window_ex_w(0, FRAMEWORK_WINDOW_CLASS, u"Bench", PF_WS_OVERLAPPEDWINDOW, 0, 0, 1000, 800, 0,
                                         0, framework_instance(), nullptr);
    pf_set_window_long_ptr_w(h, PF_GWLP_USERDATA, reinterpret_cast<intptr_t>(window));
    window->hwnd = h;
    window->ready = true;

    static const std::string doc = document_of(200 * 1024);
    static ostrel::RoveVavaorPane* pane = new ostrel::RoveVavaorPane();
    pane->parent_set(window);
    pane->relayout(0);
    pane->rect_set(Rect(0, 0, 999, 799));
    pane->shown_set(true);
    pane->layout();
    pane->html_set(doc.c_str());
    static int written = 0;
    static int round = 0;
    register_pair("Raw to Edit to Raw, 200 KB HTML, an edit written back",
                  []() -> double {
                      const double to_edit = time_of([] { (void)pane->view_open(ostrel::ROVE_FOLDER_EDIT); });
                      // One edit, untimed (the editor's own work), so that
                      // the way back writes the document.
                      ostrel::BrowserHost& host = pane->editor_get().host();
                      (void)host.caret_to_element(2, 1);
                      (void)host.text_insert_w(round++ % 2 ? u"a" : u"b");
                      const double to_raw = time_of([] { (void)pane->view_open(ostrel::ROVE_FOLDER_RAW); });
                      written = pane->source->text_raw_get().length;
                      if (std::getenv("ROVE_SPLIT"))
                          std::printf("to edit %.0f ms, to raw %.0f ms\n", to_edit * 1000, to_raw * 1000);
                      return to_edit + to_raw;
                  },
                  timed([] {
                      ostrel::RoveVavaControl view;
                      view.host().editable_set();
                      view.parent_set(pane->parent_get());
                      view.rect_set(Rect(0, 0, 999, 799));
                      (void)view.html_set(doc);
                      view.window_detach();
                  }),
                  9, static_cast<double>(doc.size()));
    const int status = run_pairs(argc, argv, "view switch / the editor's own load time ratio");
    std::printf("source after the round trip: %d bytes\n", written);
    delete pane;
    pf_set_window_long_ptr_w(h, PF_GWLP_USERDATA, 0);
    pf_destroy_window(h);
    delete window;
    framework_shutdown();
    return written > static_cast<int>(doc.size()) / 2 ? status : 1;
}
