// A program with one framework window ("Korvex tree test") that holds a
// tree of 50,000 branches, deep and wide, with Latin, Chinese and Arabic
// names, and a status bar docked at the bottom with a message area and two
// fixed areas. Once shown it writes "place tree x y" (a screen point over
// the rows) and "place outside x y" (a screen point beside the window),
// "branches N", then "fade S" whenever the linkage fade state changes, as
// lines of the file the first argument names; "ready" when it is up.

#include "controls/bars/kx_status_bar.h"
#include "controls/kx_controls.h"
#include "controls/tree/kx_tree.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "tests/x11/program_start.h"

#include <fstream>
#include <string>

namespace {

using namespace kx;

using x11_program::log_line;

// A tree that reports its fade state as it changes.
class WatchedTree : public TreeControl {
public:
    uint32_t reported = 99;
    void report()
    {
        if (fade_state != reported) {
            reported = fade_state;
            log_line("fade " + std::to_string(fade_state));
        }
    }
    void timer_tick() override
    {
        TreeControl::timer_tick();
        report();
    }
    void mouse_enter(int x, int y, uint32_t flags) override
    {
        TreeControl::mouse_enter(x, y, flags);
        report();
    }
    void mouse_leave() override
    {
        TreeControl::mouse_leave();
        report();
    }
};

class TreeWindow : public WindowBase {
public:
    WatchedTree tree;
    StatusBarControl bar;

    void layout() override
    {
        WindowBase::layout();
        if (!hwnd)
            return;
        const int w = client_width(), h = client_height();
        const int bar_h = bar.hwnd ? bar.place(w, h) : 0;
        tree.rect_set(Rect(4, 4, w - 5, h - bar_h - 5));
        tree.inner_rect_set(Rect(4, 4, w - 5, h - bar_h - 5));
        tree.layout_invalidate();
    }
};

const char16_t* const k_names[] = {u"Inbox", u"收件箱", u"البريد الوارد", u"Archive 2026", u"草稿",
                                   u"الرسائل المرسلة", u"Projects", u"邮件列表", u"Family", u"Receipts"};

int app_main(int argc, char** argv)
{
    if (!x11_program::start(true, "tree_status: no X display"))
        return 2;
    x11_program::log_path() = argc >= 2 ? argv[1] : "";
    controls_register();
    setting_get(SETTING_ID_TREE_HIDE_LINKAGE)->current_value = Var(true);
    TreeWindow window;
    window.title_w.append_cstr_w(u"Korvex tree test");
    if (!window.style_set(WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU | WINDOW_STYLE_SIZING_BORDER))
        return 3;
    window.rect_set(Rect(100, 100, 699, 599));

    WatchedTree& tree = window.tree;
    tree.collapsable = true;
    tree.linkage_mode = 2;
    tree.linkage_fade_mode = 3;
    tree.fade_state = TREE_FADE_HIDDEN;
    // 50 main branches x 10 x 10 x 8: wide at every level, four deep;
    // then one unfurled chain of 5,000 levels under the first main branch;
    // the rest chains of 400 levels under the other main branches in turn.
    int count = 0;
    for (int a = 0; a < 50; ++a) {
        const std::u16string main_name = std::u16string(k_names[a % 10]) + u" " + std::u16string(1, char16_t(u'A' + a % 26)) +
                                         char16_t(u'0' + a / 26);
        TreeControlBranch* m = tree.branch_add_w(main_name.c_str(), nullptr, 0);
        ++count;
        for (int b = 0; b < 10; ++b) {
            TreeControlBranch* x = tree.branch_add_w((std::u16string(k_names[(a + b) % 10]) + u" " + char16_t(u'0' + b)).c_str(), m, 0);
            ++count;
            for (int c = 0; c < 10; ++c) {
                TreeControlBranch* y = tree.branch_add_w((std::u16string(k_names[(b + c) % 10]) + u" " + char16_t(u'0' + c)).c_str(), x, 0);
                ++count;
                for (int d = 0; d < 7; ++d, ++count)
                    tree.branch_add_w((std::u16string(k_names[(c + d) % 10]) + u" " + char16_t(u'0' + d)).c_str(), y, 0);
            }
        }
    }
    for (int chain = 0; count < 50000; ++chain) {
        const uint32_t open = chain == 0 ? TREE_ADD_UNFURLED : 0;
        TreeControlBranch* deep =
            tree.branch_add_w((u"Chain " + std::u16string(1, char16_t(u'0' + chain / 100)) +
                               char16_t(u'0' + chain / 10 % 10) + char16_t(u'0' + chain % 10)).c_str(),
                              tree.main.at(chain % 50), open);
        ++count;
        const int levels = chain == 0 ? 5000 : 400;
        for (int i = 1; i < levels && count < 50000; ++i, ++count)
            deep = tree.branch_add_w((u"Level " + std::u16string(1, char16_t(u'a' + i % 26))).c_str(), deep, open);
    }
    tree.main.at(0)->flags |= TREE_BRANCH_UNFURLED;
    tree.main.at(0)->children_get().at(0)->flags |= TREE_BRANCH_UNFURLED;
    tree.main.at(2)->flags |= TREE_BRANCH_UNFURLED;
    tree.parent_set(&window);
    tree.shown_set(true);
    tree.branch_select(tree.main.at(0)->children_get().at(0)->children_get().at(1), 0, 0);

    StatusBarControl& bar = window.bar;
    if (!bar.create(&window))
        return 4;
    bar.part_define(1, 11000, 18);
    bar.part_define(2, 11000, 16);
    bar.text_set("50,000 branches", 1);
    bar.part_text_set_w(u"已连接 · متصل", 2);
    bar.part_text_set_w(u"Ready: pick a mailbox in the tree", 0);

    window.shown_set(true);
    window.activate();
    window.layout();

    Rect client;
    tree.client_rect_get(client);
    log_line("branches " + std::to_string(count));
    log_line("place tree " + std::to_string(client.left + 60) + " " + std::to_string(client.top + 40));
    log_line("place outside " + std::to_string(client.right + 150) + " " + std::to_string(client.top + 40));
    tree.report();
    log_line("ready");
    const int code = x11_program::run(window);
    tree.window_detach();
    bar.destroy_bar();
    return code;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
