// Real drags out of a listbox and a tree, through the window's drag
// detection and the framework's in-process drag loop: the user's hand is
// the platform's input queue (press on the selection, wait, move, let go
// or press Escape), and the target is a tree on another window of the same
// process.

#include "tests/controls/controls_world.h"

#include "controls/list/kx_listbox.h"
#include "controls/tree/kx_tree.h"
#include "platform/win/pf_win_focus.h"
#include "platform/win/pf_win_keyboard.h"
#include "platform/win/pf_win_keys.h"
#include "platform/win/pf_win_mouse.h"
#include "system/clipboard/kx_data_object.h"
#include "window/kx_menu.h"
#include "window/kx_framework.h"
#include "window/kx_ole_drag.h"
#include "window/kx_window_drag.h"
#include "window/kx_window_input.h"
#include "window/kx_window_menu.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kx {
namespace {

using namespace controls_world;

std::string narrow(const std::u16string& u)
{
    std::string out;
    for (char16_t c : u)
        out.push_back(c < 0x80 ? char(c) : '?');
    return out;
}

// The user's hand after the drag began: the drag loop reads what it does
// from then on (queued before, a button let go would already show as up
// when the press turned into a drag).
std::function<void()> g_hand;
void hand_go()
{
    if (!g_hand)
        return;
    const std::function<void()> f = g_hand;
    g_hand = nullptr;
    f();
}

// A list that lets the hand go on once its drag starts.
class HandList : public Listbox {
public:
    void drag_started() override { hand_go(); }
};

// A window whose tree lets the hand go on once a branch's drag starts.
class HandTreeWindow : public AttachedWindow, public TreeWindowHooks {
public:
    bool tree_drag_refused(TreeControl*, TreeControlBranch*) override
    {
        hand_go();
        return false;
    }
};

// The window a drag lands on: a tree whose window takes text dropped over
// it (the tree itself takes only tree data) and writes down what arrived.
class TargetWindow : public AttachedWindow, public TreeWindowHooks {
public:
    std::string text;
    int drops_made = 0;
    bool refuse_tree_drops = false;
    bool drop_hook_accepts(Control* c, const DropDescription& drop) override
    {
        return dynamic_cast<TreeControl*>(c) && drop.data &&
               (data_object_has_format(drop.data, DROP_CF_TEXT) ||
                data_object_has_format(drop.data, DROP_CF_UNICODETEXT));
    }
    bool drop_before(Control* c, const DropDelivery& delivery) override
    {
        if (!dynamic_cast<TreeControl*>(c) || delivery.kind != DropKind::text)
            return false;
        text.assign(delivery.text->data ? delivery.text->data : "", size_t(delivery.text->length));
        note("tree got text");
        return true;
    }
    bool tree_drop_refused(TreeControl*, const DropDescription&, uint32_t, const std::u16string& dragged,
                           const std::u16string& new_path) override
    {
        note("drop " + narrow(dragged) + " -> " + narrow(new_path));
        return refuse_tree_drops;
    }
    void tree_drop_made(TreeControl*) override { ++drops_made; }
    // What the watched tree shows each time the drag's place is asked
    // about: its hot branch and its selection ("-" for none).
    TreeControl* watched = nullptr;
    std::vector<std::string> seen;
    bool drag_accept(const DropDescription& drop) override
    {
        const bool taken = AttachedWindow::drag_accept(drop);
        if (watched) {
            const TreeControlBranch* hot = watched->hot_get();
            const TreeControlBranch* selected = watched->selected;
            const std::string now = (hot ? narrow(hot->name) : "-") + "/" + (selected ? narrow(selected->name) : "-");
            if (seen.empty() || seen.back() != now)
                seen.push_back(now);
        }
        return taken;
    }
};

// The popup menu answers as a test sets: the command to pick, 0 none.
int g_pick = 0;
std::vector<std::string> g_menu_texts;
MenuOption* menu_picker(WindowBase*, const Point*, const Rect*, Menu* menu, uint32_t, Control*)
{
    g_menu_texts.clear();
    MenuOption* chosen = nullptr;
    for (int i = 0; i < menu->count(); ++i) {
        MenuOption* o = menu->at(i);
        const String t = o->text_get();
        g_menu_texts.push_back(std::string(t.data ? t.data : "", size_t(t.length > 0 ? t.length : 0)));
        if (g_pick && o->command_id == g_pick)
            chosen = o;
    }
    return chosen;
}

class ListDrag : public ControlsTest {
public:
    AttachedWindow source;
    TargetWindow target;
    HandList list;
    TreeControl tree;

    void SetUp() override
    {
        ControlsTest::SetUp();
        ASSERT_NE(native_attach(source), HWND(0));
        ASSERT_NE(native_attach(target), HWND(0));
        ASSERT_TRUE(pf_move_window(source.hwnd, 0, 0, 300, 300, false));
        ASSERT_TRUE(pf_move_window(target.hwnd, 400, 0, 300, 300, false));
        pf_show_window(source.hwnd, PF_SW_SHOW);
        pf_show_window(target.hwnd, PF_SW_SHOW);
        (void)pf_set_foreground_window(source.hwnd);
        ASSERT_TRUE(source.drop_target_register());
        ASSERT_TRUE(target.drop_target_register());

        list.parent_set(&source);
        list.relayout(0);
        list.rect_set(Rect(10, 10, 200, 200));
        list.shown_set(true);
        list.layout();
        for (const char* t : {"alpha", "beta", "gamma"})
            ASSERT_NE(list.entry_add(t, 0, nullptr, 0), nullptr);
        list.drag_format = 1;
        list.drag_effects = PF_DROPEFFECT_COPY | PF_DROPEFFECT_MOVE;
        ASSERT_TRUE(list.select(1, 1));

        tree.parent_set(&target);
        tree.options |= TREE_DRAG_DROP;
        tree.rect_set(Rect(10, 10, 250, 250));
        tree.inner_rect_set(Rect(10, 10, 250, 250));
        tree.shown_set(true);
        for (const char* p : {"Inbox", "Outbox", "Archive\\2025"})
            ASSERT_NE(tree.branch_add(p, nullptr, TREE_ADD_PATH | TREE_ADD_FROM_MAIN), nullptr);
        ASSERT_TRUE(tree.layout_ensure());
        released_since_drag_set(true);
        popup_menu_open_set(menu_picker);
        g_pick = 0;
    }
    void TearDown() override
    {
        g_hand = nullptr;
        popup_menu_open_set(nullptr);
        (void)pf_input_mouse_button(PF_VK_LBUTTON, false);
        (void)pf_input_mouse_button(PF_VK_RBUTTON, false);
        (void)pf_input_key(PF_VK_ESCAPE, 1, false, false);
        FrameworkWorld::drain();
        released_since_drag_set(true);
        ControlsTest::TearDown();
    }
    static Point screen_of(WindowBase& w, Point p)
    {
        const Rect client = w.client_rect_screen_get();
        return Point(client.left + p.x, client.top + p.y);
    }
    Point entry_point(int index)
    {
        const Rect r = list.entry_rect_get(index);
        return screen_of(source, Point((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    }
    Point branch_point(TreeControl& t, WindowBase& w, const char* path)
    {
        const Rect r = t.branch_rect_get(t.branch_find(path));
        return screen_of(w, Point(r.right - 3, (r.top + r.bottom) / 2));
    }
    // The hand: presses the button at `from`, waits past the drag delay,
    // moves out of the pressed row (the drag starts), then does the rest
    // once the drag began (or at once when none does) and lets the queue
    // run.
    void gesture(int32_t vk, Point from, const std::function<void()>& rest)
    {
        (void)pf_input_mouse_move(from.x, from.y);
        pump();
        (void)pf_input_mouse_button(vk, true);
        pump();
        g_clock += 300;
        g_hand = rest;
        (void)pf_input_mouse_move(from.x + 2, from.y + 40);
        pump();
        hand_go();
        pump();
    }
    // The thread's messages, dispatched as the program's loop would.
    static void pump()
    {
        PfMsg m;
        for (int n = 0; n < 100000 && pf_peek_message(&m, 0, 0, 0, PF_PM_REMOVE); ++n)
            pf_dispatch_message(&m);
    }
    std::string entries()
    {
        std::string out;
        for (int i = 0; i < list.count(); ++i)
            out += (out.empty() ? "" : ",") + list.entry_text_get(i);
        return out;
    }
};

TEST_F(ListDrag, AnEntryDraggedOntoATreeOfAnotherWindow)
{
    struct Row {
        const char* note;
        uint32_t effects; // what the list allows
        bool shift;       // Shift held at the drop asks for a move
        const char* arrived;
        const char* left;
    } rows[] = {
        {"a copy keeps the entry", PF_DROPEFFECT_COPY, false, "beta\r\n", "alpha,beta,gamma"},
        {"a move deletes it", PF_DROPEFFECT_MOVE, false, "beta\r\n", "alpha,gamma"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        list.clear();
        for (const char* t : {"alpha", "beta", "gamma"})
            ASSERT_NE(list.entry_add(t, 0, nullptr, 0), nullptr);
        ASSERT_TRUE(list.select(1, 1));
        list.drag_effects = int32_t(r.effects);
        target.text.clear();
        released_since_drag_set(true);
        const Point from = entry_point(1);
        const Point to = branch_point(tree, target, "Outbox");
        gesture(PF_VK_LBUTTON, from, [&] {
            (void)pf_input_mouse_move(to.x, to.y);
            (void)pf_input_mouse_move(to.x + 2, to.y);
            (void)pf_input_mouse_button(PF_VK_LBUTTON, false);
        });
        EXPECT_EQ(target.text, r.arrived);
        EXPECT_EQ(entries(), r.left);
        EXPECT_FALSE(ole_drag_in_progress());
    }
}

TEST_F(ListDrag, EscapeCancelsAndNothingArrivesOrGoes)
{
    list.drag_effects = PF_DROPEFFECT_MOVE;
    const Point from = entry_point(1);
    const Point to = branch_point(tree, target, "Inbox");
    gesture(PF_VK_LBUTTON, from, [&] {
        (void)pf_input_mouse_move(to.x, to.y);
        (void)pf_input_key(PF_VK_ESCAPE, 1, true, false);
        (void)pf_input_mouse_button(PF_VK_LBUTTON, false);
    });
    EXPECT_EQ(target.text, "");
    EXPECT_EQ(entries(), "alpha,beta,gamma");
    EXPECT_FALSE(released_since_drag_get()) << "the next drag waits for a move with no button held";
}

TEST_F(ListDrag, NoDragStartsWhereTheListDoesNotOfferOne)
{
    // A derived list that refuses, then a press on an unselected entry, a
    // list without a drag format, and a press left inside the entry.
    class Refusing : public Listbox {
    public:
        int started = 0;
        bool drag_refused() override { return true; }
        void drag_started() override { ++started; }
    };
    Refusing refusing;
    refusing.parent_set(&source);
    refusing.relayout(0);
    refusing.rect_set(Rect(210, 10, 290, 200));
    refusing.shown_set(true);
    refusing.layout();
    ASSERT_NE(refusing.entry_add("only", 0, nullptr, 0), nullptr);
    refusing.drag_format = 1;
    ASSERT_TRUE(refusing.select(0, 1));
    const Rect rr = refusing.entry_rect_get(0);
    const Point on_refusing = screen_of(source, Point((rr.left + rr.right) / 2, (rr.top + rr.bottom) / 2));
    const Point to = branch_point(tree, target, "Inbox");
    auto drag_from = [&](Point from) {
        gesture(PF_VK_LBUTTON, from, [&] {
            (void)pf_input_mouse_move(to.x, to.y);
            (void)pf_input_mouse_move(to.x + 2, to.y);
            (void)pf_input_mouse_button(PF_VK_LBUTTON, false);
        });
    };
    drag_from(on_refusing);
    EXPECT_EQ(refusing.started, 0);
    EXPECT_EQ(target.text, "");

    drag_from(entry_point(0)); // not selected
    EXPECT_EQ(target.text, "");
    list.drag_format = -32768;
    drag_from(entry_point(1));
    EXPECT_EQ(target.text, "");
    EXPECT_EQ(entries(), "alpha,beta,gamma");
    list.drag_format = 1;
    refusing.parent_set(nullptr);
}

TEST_F(ListDrag, ATreeBranchMovesOrCopiesToAnotherTreeAndTheRightButtonAsks)
{
    HandTreeWindow from_window;
    ASSERT_NE(native_attach(from_window), HWND(0));
    ASSERT_TRUE(pf_move_window(from_window.hwnd, 0, 320, 300, 300, false));
    pf_show_window(from_window.hwnd, PF_SW_SHOW);
    TreeControl from;
    from.parent_set(&from_window);
    from.options |= TREE_DRAG_DROP;
    from.rect_set(Rect(10, 10, 250, 250));
    from.inner_rect_set(Rect(10, 10, 250, 250));
    from.shown_set(true);

    struct Row {
        const char* note;
        uint32_t drag_mode; // 1 move, 2 copy
        int32_t vk;
        int pick; // the drop choice menu's answer (right button)
        const char* source_after;
        bool arrived;
    } rows[] = {
        {"Move mode moves", 1, PF_VK_LBUTTON, 0, "Keep", true},
        {"Copy mode copies", 2, PF_VK_LBUTTON, 0, "Keep,Notes", true},
        {"right button, Move here", 1, PF_VK_RBUTTON, 11231, "Keep", true},
        {"right button, Copy here", 1, PF_VK_RBUTTON, 11230, "Keep,Notes", true},
        {"right button, Cancel", 1, PF_VK_RBUTTON, 11022, "Keep,Notes", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        from.reset();
        tree.reset();
        ASSERT_NE(from.branch_add("Keep", nullptr, 0), nullptr);
        ASSERT_NE(from.branch_add("Notes\\Inner", nullptr, TREE_ADD_PATH | TREE_ADD_FROM_MAIN), nullptr);
        ASSERT_NE(tree.branch_add("Inbox", nullptr, 0), nullptr);
        ASSERT_TRUE(from.layout_ensure());
        ASSERT_TRUE(tree.layout_ensure());
        from.drag_mode = r.drag_mode;
        ASSERT_TRUE(from.branch_select(from.branch_find("Notes"), 0, 0));
        g_pick = r.pick;
        g_menu_texts.clear();
        target.drops_made = 0;
        log.clear();
        released_since_drag_set(true);
        const Point start = branch_point(from, from_window, "Notes");
        const Point to = branch_point(tree, target, "Inbox");
        gesture(r.vk, start, [&] {
            (void)pf_input_mouse_move(to.x, to.y);
            (void)pf_input_mouse_move(to.x + 2, to.y);
            (void)pf_input_mouse_button(r.vk, false);
        });
        std::string left;
        for (int i = 0; i < from.main.count(); ++i)
            left += (left.empty() ? "" : ",") + narrow(from.main.at(i)->name);
        EXPECT_EQ(left, r.source_after);
        EXPECT_EQ(tree.branch_find("Inbox\\Notes\\Inner") != nullptr, r.arrived);
        EXPECT_EQ(target.drops_made, r.arrived ? 1 : 0);
        if (r.vk == PF_VK_RBUTTON) {
            const std::vector<std::string> menu = {"&Copy here", "&Move here", "", "Cancel\tEsc"};
            EXPECT_EQ(g_menu_texts, menu);
        }
        // Data from another tree names no dragged branch: the new path is
        // the target's with an empty last part.
        if (r.pick != 11022) {
            EXPECT_NE(joined().find("drop  -> \\Inbox\\"), std::string::npos);
        }
        EXPECT_FALSE(from.dragging);
    }
    from.parent_set(nullptr);
}

TEST_F(ListDrag, TheTreeShowsTheBranchUnderTheDragsOwnPoint)
{
    // Another tree's branch dragged over Outbox, then over the closed
    // Archive, where the window refuses the drop. The hand's moves are all queued before the drag
    // loop takes the first, so the pointer's own position is already the
    // last one: only the drag's point says where the drag is at each step.
    HandTreeWindow from_window;
    ASSERT_NE(native_attach(from_window), HWND(0));
    ASSERT_TRUE(pf_move_window(from_window.hwnd, 0, 320, 300, 300, false));
    pf_show_window(from_window.hwnd, PF_SW_SHOW);
    TreeControl from;
    from.parent_set(&from_window);
    from.options |= TREE_DRAG_DROP;
    from.rect_set(Rect(10, 10, 250, 250));
    from.inner_rect_set(Rect(10, 10, 250, 250));
    from.shown_set(true);

    struct Row {
        const char* note;
        uint32_t auto_switch;
        std::vector<std::string> seen; // hot/selected at each new place
        bool archive_open;
    } rows[] = {
        {"the hot branch follows the drag", 0, {"Outbox/Inbox", "Archive/Inbox"}, false},
        {"AutoSwitch selects and opens the branch under it", 1, {"-/Outbox", "-/Archive"}, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        from.reset();
        tree.reset();
        ASSERT_NE(from.branch_add("Notes", nullptr, 0), nullptr);
        for (const char* p : {"Inbox", "Outbox", "Archive\\2025"})
            ASSERT_NE(tree.branch_add(p, nullptr, TREE_ADD_PATH | TREE_ADD_FROM_MAIN), nullptr);
        ASSERT_TRUE(from.layout_ensure());
        ASSERT_TRUE(tree.layout_ensure());
        ASSERT_TRUE(tree.branch_select(tree.branch_find("Inbox"), 0, 0));
        if (tree.branch_find("Archive")->is_unfurled())
            tree.branch_furl_toggle(tree.branch_find("Archive"));
        ASSERT_FALSE(tree.branch_find("Archive")->is_unfurled());
        ASSERT_TRUE(tree.layout_ensure());
        tree.auto_switch = r.auto_switch;
        ASSERT_TRUE(from.branch_select(from.branch_find("Notes"), 0, 0));
        target.watched = &tree;
        target.seen.clear();
        target.refuse_tree_drops = true;
        released_since_drag_set(true);
        const Point start = branch_point(from, from_window, "Notes");
        const Point outbox = branch_point(tree, target, "Outbox");
        const Point archive = branch_point(tree, target, "Archive");
        gesture(PF_VK_LBUTTON, start, [&] {
            (void)pf_input_mouse_move(outbox.x, outbox.y);
            (void)pf_input_mouse_move(outbox.x - 1, outbox.y);
            (void)pf_input_mouse_move(archive.x, archive.y);
            (void)pf_input_mouse_move(archive.x - 1, archive.y);
            (void)pf_input_mouse_button(PF_VK_LBUTTON, false);
        });
        EXPECT_EQ(target.seen, r.seen);
        EXPECT_EQ(tree.branch_find("Archive")->is_unfurled(), r.archive_open);
        EXPECT_EQ(tree.branch_find("Archive\\Notes"), nullptr) << "the refused drop pasted nothing";
        target.watched = nullptr;
        target.refuse_tree_drops = false;
        tree.auto_switch = 0;
    }
    from.parent_set(nullptr);
}

TEST_F(ListDrag, EachWindowStartsTheDragOfTheControlThatArmedIt)
{
    // Two presses armed one after the other, one in each window: each
    // window's drag starts its own control's drag, not the window's.
    class Counting : public Listbox {
    public:
        int begun = 0;
        bool drag_begin(int, int, intptr_t) override
        {
            ++begun;
            return true;
        }
    };
    class Plain : public AttachedWindow {
    public:
        int own = 0;
        void on_drag_start(int32_t, int32_t, int32_t, uint32_t) override { ++own; }
    };
    Plain first;
    Plain second;
    for (Plain* w : {&first, &second}) {
        ASSERT_NE(native_attach(*w), HWND(0));
        pf_show_window(w->hwnd, PF_SW_SHOW);
    }
    Counting a;
    Counting b;
    for (Counting* c : {&a, &b}) {
        c->parent_set(c == &a ? &first : &second);
        c->rect_set(Rect(10, 10, 100, 100));
        c->shown_set(true);
    }
    // The button held since long enough ago; the pointer outside both.
    (void)pf_input_mouse_move(350, 600);
    (void)pf_input_mouse_button(PF_VK_LBUTTON, true);
    pump();
    mouse_activity_tick_set(10000);
    first.buttons[0].down_tick = 1000;
    second.buttons[0].down_tick = 1000;
    drag_arm_control(first, 0, Rect(0, 0, 1, 1), &a);
    drag_arm_control(second, 0, Rect(0, 0, 1, 1), &b);
    first.drag_check(Point(50, 50));
    second.drag_check(Point(50, 50));
    EXPECT_EQ(a.begun, 1);
    EXPECT_EQ(b.begun, 1);
    EXPECT_EQ(first.own + second.own, 0);
    (void)pf_input_mouse_button(PF_VK_LBUTTON, false);
    pump();
    a.parent_set(nullptr);
    b.parent_set(nullptr);
}

} // namespace
} // namespace kx
