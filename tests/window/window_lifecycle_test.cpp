// The native window's life: made from the style word, closed for each
// reason, modal runs, the main window ending the loop, and windows deleted
// from inside their own handlers.

#include "framework_world.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kx {
namespace {

// SetUp points this at the running fixture's log and TearDown clears it, so a note made outside a
// test body finds null and is dropped instead of reaching a dead vector.
std::vector<std::string>* g_log = nullptr;

// A window whose answers to a close are set by the test through plain fields, and whose handlers
// record when they ran. WindowBase calls the overrides from inside destroy, so the order of the
// log is the order of the close itself.
class LifeWindow : public WindowBase {
public:
    explicit LifeWindow(std::string name) : name_(std::move(name)) {}
    bool refuse_close = false;
    bool busy = false;
    bool delete_in_may_close = false;
    bool delete_in_closing = false;
    bool close_again_in_may_close = false;
    // A negative value leaves result alone; zero or more is written to it during may_close, so a
    // test can show that the result is read after the handlers have run.
    int32_t result_on_close = -1;
    std::vector<uint32_t> asked;
    // Starts true, the answer the test does not want, so a nested close that was never tried
    // cannot pass for a refused one.
    bool again_answer = true;

    void note(const std::string& s)
    {
        if (g_log)
            g_log->push_back(name_ + " " + s);
    }
    bool close_refused() override { return busy; }
    // Recording comes first because the later steps may end the object. The fields are then taken
    // in a fixed order: the result, a nested close, deletion, and last the plain answer.
    bool may_close(uint32_t reason) override
    {
        asked.push_back(reason);
        note("may_close " + std::to_string(reason));
        if (result_on_close >= 0)
            result = result_on_close;
        // The outer destroy is still waiting for this function's answer here. A reason that asks
        // nobody is used, so the inner call has no cause to come back into may_close.
        if (close_again_in_may_close)
            again_answer = destroy(CLOSE_NO_ASK);
        // Once the object is deleted no member may be read, refuse_close included, so this branch
        // returns a constant.
        if (delete_in_may_close) {
            delete this;
            return true;
        }
        return !refuse_close;
    }
    void on_closing() override
    {
        // Logged before the delete, since name_ goes with the object.
        note("closing");
        if (delete_in_closing)
            delete this;
    }
    // The last note of a normal close. When the base destructor closes the window instead,
    // LifeWindow's part is already gone and virtual calls stop at WindowBase, so nothing is logged
    // here.
    void on_native_destroyed() override { note("destroyed"); }

private:
    std::string name_;
};

// Gives each test a fresh framework and an empty log. Members go in reverse order, log before
// world, but TearDown has cleared g_log by then, so the world's own end cannot write to it.
class LifecycleTest : public ::testing::Test {
protected:
    FrameworkWorld world;
    std::vector<std::string> log;
    void SetUp() override { g_log = &log; }
    void TearDown() override { g_log = nullptr; }

    // Dispatches what the queue holds; answers the WM_QUIT code seen, or -1.
    static int pump()
    {
        // A quit message belongs to no window, so it is caught here rather than dispatched. -1
        // stands for no quit seen; if several arrive, the last code is kept.
        int quit = -1;
        PfMsg m;
        // The limit of 1000 messages stops a window that keeps posting to itself from hanging the
        // test.
        for (int n = 0; n < 1000 && pf_peek_message(&m, 0, 0, 0, PF_PM_REMOVE); ++n) {
            if (m.message == PF_WM_QUIT)
                quit = int(m.wparam);
            else
                pf_dispatch_message(&m);
        }
        return quit;
    }
};

// Has neither a maximize nor a minimize box, which is why the creation test below expects both "no
// box" flags on the window. Tests that need a modal or cannot-close window add that bit to this
// word.
constexpr uint32_t k_plain = WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU | WINDOW_STYLE_SIZING_BORDER;

// The style word is written as raw bits, not through the named constants, so changing a constant's
// value would not carry these rows along with it.
TEST_F(LifecycleTest, NativeStyleFollowsTheStyleWord)
{
    struct Row {
        uint32_t style;
        uint32_t native;
        const char* note;
    };
    // The whole native word is compared, so a stray extra bit fails a row as surely as a missing
    // one. For example 0x100 | 0x20 must give the child bit with no popup bit beside it, and 0x2 |
    // 0x4 | 0x8 without 0x1 must give exactly 0.
    const Row rows[] = {
        {0x1, PF_WS_CAPTION, "caption alone"},
        {0x2 | 0x4 | 0x8, 0, "boxes and system menu need the caption"},
        {0x1 | 0x2 | 0x4 | 0x8, PF_WS_CAPTION | PF_WS_SYSMENU | PF_WS_MAXIMIZEBOX | PF_WS_MINIMIZEBOX, "all boxes"},
        {0x10, PF_WS_THICKFRAME | PF_WS_BORDER, "a sizable frame has a border"},
        {0x20, PF_WS_POPUP, "modal"},
        {0x100 | 0x20, PF_WS_CHILD, "child wins over modal"},
        {0x1000, PF_WS_POPUP, "popup"},
        {0x1000 | 0x800, 0, "overlapped keeps a popup plain"},
        {0x400, PF_WS_DISABLED, "disabled"},
        {0x2000, PF_WS_BORDER, "border"},
        {0x4000 | 0x8000 | 0x20000 | 0x40000 | 0x80000 | 0x100000, 0, "no native effect"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        EXPECT_EQ(WindowBase::native_style_for(r.style), r.native);
    }
}

TEST_F(LifecycleTest, StyleSetMakesTheWindowAndTheFirstBecomesMain)
{
    LifeWindow w("w");
    // A main window left over from elsewhere would keep w from taking that place, so the rest of
    // the test depends on this being empty.
    ASSERT_EQ(main_window_handle(), 0u);
    ASSERT_TRUE(w.style_set(k_plain));
    ASSERT_NE(w.hwnd, 0u);
    EXPECT_TRUE(w.ready);
    EXPECT_EQ(main_window_handle(), w.hwnd);
    EXPECT_EQ(main_window_get(), &w);
    // The native window carries its object's address, which ties a bare handle back to the
    // WindowBase it belongs to.
    EXPECT_EQ(pf_get_window_long_ptr_w(w.hwnd, PF_GWLP_USERDATA), reinterpret_cast<intptr_t>(&w));
    EXPECT_NE(w.flags2 & WINDOW2_CREATED, 0u);
    EXPECT_TRUE(w.flag_test(WINDOW_NO_MAXIMIZE_BOX | WINDOW_NO_MINIMIZE_BOX));
    // This reference follows the live list, so the later counts see windows come and go without
    // fetching it again.
    const Vector<WindowBase*>& top = top_level_windows();
    ASSERT_EQ(top.count, 1);
    EXPECT_EQ(*top.get(0), &w);

    LifeWindow second("second");
    ASSERT_TRUE(second.style_set(k_plain));
    EXPECT_EQ(main_window_get(), &w) << "only the first window becomes the main window";
    EXPECT_EQ(top.count, 2);

    // Applying the style again makes a new native window for the same object.
    const HWND before = second.hwnd;
    ASSERT_TRUE(second.native_apply());
    EXPECT_NE(second.hwnd, before);
    EXPECT_FALSE(pf_is_window(before));
    EXPECT_EQ(top.count, 2);
}

TEST_F(LifecycleTest, ACloseForEachReason)
{
    struct Row {
        uint32_t reason;
        bool refuse;
        bool busy;
        bool answer;
        bool open_after;
        // The reasons may_close must have received, in order; an empty list means the window was
        // never asked. The extra 8 is added to the caller's reason, so the row that expects 12
        // comes from a reason of 4, and CLOSE_ASK itself is 0.
        std::vector<uint32_t> asked;
        const char* note;
    };
    const Row rows[] = {
        {CLOSE_ASK, false, false, true, false, {8}, "asked with the reason + 8, then closed"},
        {CLOSE_ASK, true, false, false, true, {8}, "a refusal keeps it open"},
        {CLOSE_NO_ASK, true, false, true, false, {}, "not asked"},
        {CLOSE_NO_FADE, false, false, true, false, {12}, "no fade is still asked"},
        {CLOSE_FINAL, true, false, true, false, {}, "the destructor's reason"},
        {CLOSE_ASK, false, true, false, true, {}, "a busy window refuses before it is asked"},
        {CLOSE_NO_ASK, false, true, false, true, {}, "busy refuses even without the question"},
    };
    LifeWindow keeper("keeper"); // the main window, so no close ends the loop
    ASSERT_TRUE(keeper.style_set(k_plain));
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        // A new window for each row, so no flag, mark or asked reason carries over. Rows that
        // refuse leave it open, and it then goes with its destructor at the end of the pass.
        LifeWindow w("w");
        ASSERT_TRUE(w.style_set(k_plain));
        w.refuse_close = r.refuse;
        w.busy = r.busy;
        EXPECT_EQ(w.destroy(r.reason), r.answer);
        EXPECT_EQ(w.hwnd != 0, r.open_after);
        EXPECT_EQ(w.asked, r.asked);
        // Checked for both outcomes: a mark left behind would make the next close look like a
        // second one running inside the first.
        EXPECT_FALSE(w.closing_mark);
        if (r.open_after) {
            EXPECT_FALSE(w.flag_test(WINDOW_CLOSING)) << "a refused close leaves no mark";
        }
        // Besides checking for a quit, this empties the queue so the next row starts without old
        // messages.
        EXPECT_EQ(pump(), -1) << "only the main window ends the loop";
    }
}

TEST_F(LifecycleTest, ADeferredCloseIsAnsweredByTheQuery)
{
    LifeWindow keeper("keeper");
    ASSERT_TRUE(keeper.style_set(k_plain));
    LifeWindow w("w");
    ASSERT_TRUE(w.style_set(k_plain));
    // True here means that the request was queued, not that the window closed. The question and
    // its answer come when pump dispatches the command.
    EXPECT_TRUE(w.destroy(CLOSE_DEFERRED));
    EXPECT_NE(w.hwnd, 0u) << "the deferred close returns at once";
    EXPECT_TRUE(w.asked.empty());
    pump();
    // The window is asked with 8, the same value a direct CLOSE_ASK gives, so the deferral itself
    // does not show in the reason.
    EXPECT_EQ(w.asked, std::vector<uint32_t>{8});
    EXPECT_EQ(w.hwnd, 0u);

    // Refused when the command arrives: still open.
    LifeWindow r("r");
    ASSERT_TRUE(r.style_set(k_plain));
    r.refuse_close = true;
    // Also true, although this window is going to refuse: the caller of a deferred close cannot
    // learn the outcome from the return value.
    EXPECT_TRUE(r.destroy(CLOSE_DEFERRED));
    pump();
    EXPECT_NE(r.hwnd, 0u);
    EXPECT_EQ(r.asked.size(), 1u);
}

TEST_F(LifecycleTest, ClosingTheMainWindowEndsTheLoopWithItsResult)
{
    LifeWindow w("main");
    ASSERT_TRUE(w.style_set(k_plain));
    // Written to result inside may_close, so the quit code can be 7 only if it is taken from the
    // window after the handlers have run.
    w.result_on_close = 7;
    // Has to be queued before run, because run blocks until the window is gone and this message is
    // what ends it.
    EXPECT_TRUE(w.destroy(CLOSE_DEFERRED));
    // The window's loop ends with the window; the program's loop reads the
    // quit with the window's result.
    w.run();
    EXPECT_EQ(pump(), 7);
    EXPECT_EQ(w.hwnd, 0u);
    EXPECT_EQ(main_window_handle(), 0u);
    EXPECT_EQ(main_window_get(), nullptr);
    EXPECT_EQ(top_level_windows().count, 0);
}

TEST_F(LifecycleTest, ChildrenCloseLastFirstAndAModalChildCanRefuse)
{
    LifeWindow keeper("keeper");
    ASSERT_TRUE(keeper.style_set(k_plain));
    LifeWindow owner("owner");
    ASSERT_TRUE(owner.style_set(k_plain));
    LifeWindow modal("modal");
    // Both sides of the link are set by hand, and before style_set, because making the native
    // window is the step that disables the owner and fills modal_child.
    modal.parent = &owner;
    owner.children.add(&modal);
    ASSERT_TRUE(modal.style_set(k_plain | WINDOW_STYLE_MODAL));
    EXPECT_EQ(owner.modal_child, &modal);
    EXPECT_FALSE(pf_is_window_enabled(owner.hwnd)) << "the owner is disabled while a modal window is open";
    EXPECT_EQ(top_level_windows().count, 2) << "an owned window is not top-level";

    modal.refuse_close = true;
    // The modal child is asked before the owner, so its refusal ends the close with nothing
    // changed on either window.
    EXPECT_FALSE(owner.destroy(CLOSE_ASK));
    EXPECT_NE(owner.hwnd, 0u);
    EXPECT_NE(modal.hwnd, 0u);
    EXPECT_TRUE(owner.asked.empty()) << "the owner is not asked once its modal child refused";
    EXPECT_EQ(owner.modal_child, &modal);

    // Added after modal, so going purely from last to first would take this one first. The log
    // below shows that the modal child still goes ahead of it.
    LifeWindow other("other");
    other.parent = &owner;
    owner.children.add(&other);
    ASSERT_TRUE(other.style_set(k_plain));

    modal.refuse_close = false;
    // Drops the question from the refused attempt, so the comparison covers the second close
    // alone.
    log.clear();
    EXPECT_TRUE(owner.destroy(CLOSE_ASK));
    EXPECT_EQ(owner.hwnd, 0u);
    EXPECT_EQ(modal.hwnd, 0u);
    EXPECT_EQ(other.hwnd, 0u);
    // Two phases show here. The modal child is closed completely before the owner is asked, and
    // the other child is asked only after the owner has agreed. The owner's own closing note waits
    // until no child is left.
    const std::vector<std::string> expected = {
        "modal may_close 8", "modal closing",   "modal destroyed", "owner may_close 8", "other may_close 8",
        "other closing",     "other destroyed", "owner closing",   "owner destroyed",
    };
    EXPECT_EQ(log, expected);
    EXPECT_EQ(owner.children.count, 0);
    EXPECT_EQ(top_level_windows().count, 1);
}

TEST_F(LifecycleTest, ChildrenAreClosedForTheParentsReasonAndOneRefusingKeepsItOpen)
{
    LifeWindow keeper("keeper");
    ASSERT_TRUE(keeper.style_set(k_plain));
    // Two owned windows, "first" made before "second": the close takes
    // the last first, so "first" is asked only after "second" has gone.
    struct Row {
        uint32_t reason;
        bool first_refuses, second_refuses, second_busy;
        bool parent_closes, first_open, second_open;
        std::vector<std::string> log;
        const char* note;
    };
    // The reason in the log is the caller's plus 8 for parent and child alike: 0x80 is 128, so 136
    // is expected. The rows with a refusal show that closing is not undone: a child already closed
    // stays closed when a later one refuses.
    const Row rows[] = {
        {CLOSE_ASK, false, false, false, true, false, false,
         {"parent may_close 8", "second may_close 8", "second closing", "second destroyed", "first may_close 8",
          "first closing", "first destroyed", "parent closing", "parent destroyed"},
         "none refuses: each asked with the parent's reason, all closed"},
        {0x80, false, false, false, true, false, false,
         {"parent may_close 136", "second may_close 136", "second closing", "second destroyed", "first may_close 136",
          "first closing", "first destroyed", "parent closing", "parent destroyed"},
         "a caller's own reason bit reaches the children"},
        {CLOSE_ASK, false, true, false, false, true, true,
         {"parent may_close 8", "second may_close 8"},
         "the last refuses: the other is never asked and stays"},
        {CLOSE_ASK, true, false, false, false, true, false,
         {"parent may_close 8", "second may_close 8", "second closing", "second destroyed", "first may_close 8"},
         "the first refuses: the last, asked before it, is closed"},
        {CLOSE_NO_ASK, true, true, false, true, false, false,
         {"second closing", "second destroyed", "first closing", "first destroyed", "parent closing",
          "parent destroyed"},
         "a close that asks nobody asks no child either"},
        {CLOSE_NO_ASK, false, false, true, false, true, true, {}, "a busy child refuses even a close that asks nobody"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        LifeWindow parent("parent");
        ASSERT_TRUE(parent.style_set(k_plain));
        // Declared after parent, so the children are destroyed first at the end of each pass and
        // parent never goes while one of them is alive.
        LifeWindow first("first"), second("second");
        for (LifeWindow* c : {&first, &second}) {
            c->parent = &parent;
            parent.children.add(c);
            ASSERT_TRUE(c->style_set(k_plain));
        }
        first.refuse_close = r.first_refuses;
        second.refuse_close = r.second_refuses;
        second.busy = r.second_busy;
        // Removes what the previous row logged, including its second close, so the row's list
        // starts with this destroy.
        log.clear();
        EXPECT_EQ(parent.destroy(r.reason), r.parent_closes);
        EXPECT_EQ(log, r.log);
        EXPECT_EQ(parent.hwnd == 0, r.parent_closes);
        EXPECT_EQ(first.hwnd != 0, r.first_open);
        EXPECT_EQ(second.hwnd != 0, r.second_open);
        // What stays open stays the parent's; what closed has let go.
        for (LifeWindow* c : {&first, &second}) {
            const bool open = c->hwnd != 0;
            EXPECT_EQ(c->parent, open ? &parent : nullptr);
            EXPECT_EQ(c->parent_hwnd, open ? parent.hwnd : 0u);
        }
        // The two flags add up to the children left: when the first refuses after the second has
        // closed, 1 + 0 gives 1.
        EXPECT_EQ(parent.children.count, int(r.first_open) + int(r.second_open));
        if (r.parent_closes)
            continue;
        // Refused, the parent is fully open again: the next close, with
        // nobody refusing, closes it and what is left of its children.
        EXPECT_FALSE(parent.closing());
        first.refuse_close = second.refuse_close = second.busy = false;
        // The same reason is used again, so a row that asks nobody passes here because busy was
        // cleared, not because a question was answered differently.
        EXPECT_TRUE(parent.destroy(r.reason));
        EXPECT_EQ(parent.hwnd, 0u);
        EXPECT_EQ(first.hwnd, 0u);
        EXPECT_EQ(second.hwnd, 0u);
        EXPECT_EQ(parent.children.count, 0);
    }
}

TEST_F(LifecycleTest, AChildThatOutlivesItsDeletedParentLetsGoOfIt)
{
    LifeWindow keeper("keeper");
    ASSERT_TRUE(keeper.style_set(k_plain));
    // Lives outside the inner block, so the parent's destructor runs while this object still
    // exists.
    LifeWindow child("child");
    {
        LifeWindow parent("parent");
        ASSERT_TRUE(parent.style_set(k_plain));
        child.parent = &parent;
        parent.children.add(&child);
        ASSERT_TRUE(child.style_set(k_plain));
        // A busy window refuses even a close that asks nobody, so the parent's destructor cannot
        // close the child with itself. Set last, after the native window is made.
        child.busy = true;
    }
    // The parent's storage is gone at this point, so a pointer or handle still kept in the child
    // would lead nowhere.
    EXPECT_EQ(child.parent, nullptr);
    EXPECT_EQ(child.parent_hwnd, 0u);
    // Without this the next destroy would be refused as well.
    child.busy = false;
    EXPECT_TRUE(child.destroy(CLOSE_NO_ASK));
    EXPECT_EQ(child.hwnd, 0u);
}

TEST_F(LifecycleTest, AModalCloseEnablesItsOwnerAgain)
{
    // There is no keeper, so the owner is the main window. That gives the pump at the end its
    // meaning: closing a modal child must not post the quit.
    LifeWindow owner("owner");
    ASSERT_TRUE(owner.style_set(k_plain));
    LifeWindow modal("modal");
    modal.parent = &owner;
    owner.children.add(&modal);
    ASSERT_TRUE(modal.style_set(k_plain | WINDOW_STYLE_MODAL));
    ASSERT_FALSE(pf_is_window_enabled(owner.hwnd));
    EXPECT_TRUE(modal.destroy(CLOSE_ASK));
    EXPECT_TRUE(pf_is_window_enabled(owner.hwnd));
    EXPECT_EQ(owner.modal_child, nullptr);
    EXPECT_EQ(modal.parent, nullptr);
    EXPECT_EQ(pump(), -1);
}

TEST_F(LifecycleTest, AWindowDeletedInsideItsOwnCloseHandlers)
{
    LifeWindow keeper("keeper");
    ASSERT_TRUE(keeper.style_set(k_plain));
    struct Row {
        bool in_may_close;
        const char* note;
    };
    for (const Row& r : {Row{true, "in may_close"}, Row{false, "in on_closing"}}) {
        SCOPED_TRACE(r.note);
        // On the heap because the handlers run delete this, which a local variable could not
        // survive.
        auto* w = new LifeWindow("w");
        ASSERT_TRUE(w->style_set(k_plain));
        // Saved now, since w may not be read once destroy has returned.
        const HWND h = w->hwnd;
        (r.in_may_close ? w->delete_in_may_close : w->delete_in_closing) = true;
        // destroy has to notice that its own object died during a handler and still answer true.
        // From here on w is just an address to look up, not an object to use.
        EXPECT_TRUE(w->destroy(CLOSE_ASK));
        EXPECT_FALSE(WindowBase::is_valid(w));
        EXPECT_FALSE(pf_is_window(h)) << "the destructor closed the native window";
        EXPECT_EQ(top_level_windows().count, 1);
    }
}

TEST_F(LifecycleTest, ASecondCloseWhileOneRunsIsRefused)
{
    LifeWindow keeper("keeper");
    ASSERT_TRUE(keeper.style_set(k_plain));
    LifeWindow w("w");
    ASSERT_TRUE(w.style_set(k_plain));
    w.close_again_in_may_close = true;
    // The outer close goes through even though a nested one was tried and refused while it ran.
    EXPECT_TRUE(w.destroy(CLOSE_ASK));
    EXPECT_FALSE(w.again_answer);
    EXPECT_EQ(w.hwnd, 0u);
    // A window with no native window closes at once.
    EXPECT_TRUE(w.destroy(CLOSE_ASK));
    // Still one question after three calls to destroy: the nested close and the one with no native
    // window never reached may_close.
    EXPECT_EQ(w.asked.size(), 1u);
}

TEST_F(LifecycleTest, CloseDisabledIgnoresTheSystemClose)
{
    // The cannot-close style and the window menu's "no Exit shortcut" share
    // one bit of the second word: either keeps Alt+F4 (the system menu's
    // Close) from closing the window.
    struct Row {
        uint32_t style;
        uint32_t flags2;
        bool closes;
        const char* note;
    };
    const Row rows[] = {
        {k_plain, 0, true, "an ordinary window closes"},
        {k_plain | WINDOW_STYLE_NO_CLOSE, 0, false, "the cannot-close style"},
        {k_plain, WINDOW2_EXIT_NO_SHORTCUT, false, "Exit's shortcut hidden: the same bit"},
    };
    LifeWindow keeper("keeper");
    ASSERT_TRUE(keeper.style_set(k_plain));
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        LifeWindow w("w");
        ASSERT_TRUE(w.style_set(r.style));
        // Set after creation, so the third row shows that the bit is looked at when the close
        // arrives, not when the window is made.
        w.flags2 |= r.flags2;
        // Sent, not posted, so the window has already closed or stayed when the next line reads
        // hwnd.
        pf_send_message(w.hwnd, PF_WM_SYSCOMMAND, PF_SC_CLOSE, 0);
        EXPECT_EQ(w.hwnd == 0, r.closes);
        if (r.style & WINDOW_STYLE_NO_CLOSE) {
            EXPECT_TRUE(w.flag_test(WINDOW_NO_EXIT));
            EXPECT_TRUE(w.flag_test(WINDOW_NO_CLOSE));
            EXPECT_NE(w.flags2 & WINDOW2_CLOSE_DISABLED, 0u);
        }
        // The program may still close it.
        EXPECT_TRUE(w.destroy(CLOSE_NO_ASK));
    }
}

// A dialog that needs nobody to close it, so modal_run can be called from a test and still return.
class ModalRunWindow : public LifeWindow {
public:
    ModalRunWindow() : LifeWindow("dialog") {}
    bool owner_disabled_while_open = false;
    // Queued while modal_run is still making the window, so the close is waiting when its loop
    // starts. A direct destroy would take the window away in the middle of its creation.
    void on_native_applied() override { destroy(CLOSE_DEFERRED); }
    bool may_close(uint32_t reason) override
    {
        // Looked at during the close because it is the last good moment: once modal_run returns,
        // the owner is enabled again and the dialog has let go of its parent.
        owner_disabled_while_open = parent && !pf_is_window_enabled(parent->hwnd);
        // Set this late because modal_run clears the result at its start.
        result = 1;
        return LifeWindow::may_close(reason);
    }
};

TEST_F(LifecycleTest, ModalRunShowsOverTheTopOfTheChainAndAnswersTheResult)
{
    LifeWindow owner("owner");
    ASSERT_TRUE(owner.style_set(k_plain));
    LifeWindow first("first");
    first.parent = &owner;
    owner.children.add(&first);
    // Makes first the top of the owner's modal chain, so a dialog run over owner should attach to
    // first instead.
    ASSERT_TRUE(first.style_set(k_plain | WINDOW_STYLE_MODAL));

    ModalRunWindow dialog;
    EXPECT_EQ(dialog.modal_run(&owner), 1);
    // 0x3F is 0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x20: by the style table above, caption, system menu
    // and both boxes, a sizable frame, and modal.
    EXPECT_EQ(dialog.style, 0x3Fu);
    EXPECT_TRUE(dialog.owner_disabled_while_open);
    EXPECT_EQ(dialog.hwnd, 0u);
    EXPECT_TRUE(pf_is_window_enabled(first.hwnd)) << "the top of the chain was the owner";
    EXPECT_EQ(first.modal_child, nullptr);
    EXPECT_NE(owner.hwnd, 0u);
}

TEST_F(LifecycleTest, ModalRunOnAMadeWindowKeepsItsParentAndStyle)
{
    LifeWindow owner("owner");
    ASSERT_TRUE(owner.style_set(k_plain));
    LifeWindow w("w");
    ASSERT_TRUE(w.style_set(k_plain));
    // A leftover that must not come back as the answer. LifeWindow does not touch result here, so
    // 0 can come only from the clearing.
    w.result = 5;
    // Queued before the run, so the loop has something to end on.
    w.destroy(CLOSE_DEFERRED);
    EXPECT_EQ(w.modal_run(&owner), 0) << "the result is cleared when the run starts";
    EXPECT_EQ(w.style, k_plain);
    EXPECT_EQ(w.parent, nullptr);
}

} // namespace
} // namespace kx

namespace kx {
namespace {

// Counts attempts, not successes, so a refused try followed by a good one makes 2.
int g_register_calls = 0;
bool g_refuse_shadow = false;

bool register_counting(const PfWndClassA& wc)
{
    ++g_register_calls;
    // Turns down only registrations with the shadow bit; the same class without it goes on to the
    // real call. That is what lets the second attempt succeed.
    if (g_refuse_shadow && (wc.style & PF_CS_DROPSHADOW)) {
        pf_last_error_set(87);
        return false;
    }
    return pf_register_class_a(wc) != 0;
}

TEST_F(LifecycleTest, ClassRegistration)
{
    window_class_register_hook_set(register_counting);
    struct Row {
        const char* name;
        uint32_t style;
        bool refuse_shadow;
        int calls;
        uint32_t registered_style;
        const char* note;
    };
    // The order matters: the second row reuses the first row's name and must find the class as it
    // was left, with 0x23. The shadow bit is the difference between the two styles, 0x20023 - 0x23
    // = 0x20000. The refused row tries 0x20023, fails, and registers 0x23, hence 2 calls.
    const Row rows[] = {
        {"Lifecycle Plain", k_class_style_default, false, 1, 0x23, "the default style"},
        {"Lifecycle Plain", 0x20023, false, 0, 0x23, "a second registration registers nothing"},
        {"Lifecycle Shadow", 0x20023, false, 1, 0x20023, "a shadow the system takes"},
        {"Lifecycle Refused", 0x20023, true, 2, 0x23, "a refused shadow: again without it"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        g_register_calls = 0;
        g_refuse_shadow = r.refuse_shadow;
        window_class_register(r.name, 0, r.style);
        EXPECT_EQ(g_register_calls, r.calls);
        PfWndClassA wc;
        ASSERT_TRUE(pf_get_class_info_a(framework_instance(), r.name, &wc));
        EXPECT_EQ(wc.style, r.registered_style);
        EXPECT_NE(wc.icon, 0u) << "the system's application icon stands in for none";
    }
    window_class_register_hook_set(nullptr);

    // The name is given in 8-bit characters and looked up as UTF-16, so byte E9 has to arrive as
    // U+00E9 for the class to be found.
    window_class_register_w("Lifecycle Wide \xE9", 0);
    PfWndClassW wide;
    EXPECT_TRUE(pf_get_class_info_w(framework_instance(), u"Lifecycle Wide \u00E9", &wide));
    EXPECT_EQ(wide.style, 0x23u);

    // A window of its own 8-bit class.
    LifeWindow w("w");
    // Registered by the first row above, so this part depends on the loop having run. Its style
    // 0x23 contains 0x20, the system's own-DC bit, which matches the flag checked below.
    w.class_name = String::from_cstr("Lifecycle Plain");
    ASSERT_TRUE(w.style_set(k_plain));
    EXPECT_FALSE(w.unicode);
    EXPECT_TRUE(w.flag_test(WINDOW_OWN_DC));
    LifeWindow missing("missing");
    missing.class_name = String::from_cstr("Lifecycle Nowhere");
    EXPECT_FALSE(missing.style_set(k_plain)) << "a class that is not registered fails the creation";
    EXPECT_EQ(missing.hwnd, 0u);
    LifeWindow orphan("orphan");
    EXPECT_FALSE(orphan.style_set(WINDOW_STYLE_CHILD)) << "a child without a parent handle";
}

} // namespace
} // namespace kx
