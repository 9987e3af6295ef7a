// Window classes and windows: registration, the creation and destruction
// message sequences, aborts, a window that destroys itself, dead handles,
// window longs and subclassing, ANSI and Unicode procedures, relations,
// search, titles and properties.

#include <functional>

#include "tests/platform/win/win_support.h"

namespace kx::wintest {
namespace {

// With PF_WS_VISIBLE set, creation goes on to show the child, which is where WM_SHOWWINDOW and the
// two position messages in VisibleChildSequence come from.
constexpr uint32_t k_child_visible = PF_WS_CHILD | PF_WS_VISIBLE;

// Builds an expected log entry. For messages whose lparam is a pointer, lp must stay 0, because
// record() zeroes it before logging; flags is filled only for the two WINDOWPOS messages.
Rec rec(HWND h, uint32_t m, WPARAM wp = 0, LPARAM lp = 0, uint32_t flags = 0) { return Rec{h, m, wp, lp, flags}; }

using ClassTest = WinTest;

// SetUp has already registered "Rec W" for k_instance, so "rec w" under the same instance is a
// duplicate, while the next instance has its own set of names.
TEST_F(ClassTest, NamesCompareIgnoringCasePerInstance) {
    PfWndClassW wc;
    wc.proc = record_proc_w;
    wc.instance = k_instance;
    wc.class_name = u"rec w";
    pf_last_error_set(0);
    EXPECT_EQ(pf_register_class_w(wc), 0);
    EXPECT_EQ(pf_last_error(), PF_ERROR_CLASS_ALREADY_EXISTS);
    // Another module may have a class of the same name.
    wc.instance = k_instance + 1;
    ATOM other = pf_register_class_w(wc);
    EXPECT_NE(other, 0);
    PfWndClassW info;
    ASSERT_TRUE(pf_get_class_info_w(k_instance + 1, u"REC W", &info));
    EXPECT_EQ(info.instance, k_instance + 1);
    // The lookup ignores case, but the name comes back as it was registered, not as it was asked
    // for.
    EXPECT_EQ(std::u16string(info.class_name), u"rec w");
    // Only the class of k_instance + 1 goes here. The one of k_instance has to stay, since
    // TearDown expects to unregister it.
    EXPECT_TRUE(pf_unregister_class_w(u"Rec W", k_instance + 1));
    pf_last_error_set(0);
    EXPECT_FALSE(pf_get_class_info_w(k_instance + 1, u"Rec W", &info));
    EXPECT_EQ(pf_last_error(), PF_ERROR_CLASS_DOES_NOT_EXIST);
}

// Each case has one bad field and is otherwise acceptable, so the refusal can be put down to that
// field.
TEST_F(ClassTest, BadRecordsAreRefused) {
    struct Case {
        const char* what;
        WNDPROC proc;
        const char* name;
        int32_t window_extra;
    } cases[] = {
        {"no procedure", nullptr, "X", 0},
        {"no name", record_proc_a, nullptr, 0},
        {"empty name", record_proc_a, "", 0},
        {"negative extra", record_proc_a, "X", -4},
    };
    for (const Case& c : cases) {
        PfWndClassA wc;
        wc.proc = c.proc;
        wc.class_name = c.name;
        wc.window_extra = c.window_extra;
        // Cleared in each round; otherwise the error left by the previous case would satisfy the
        // check for this one.
        pf_last_error_set(0);
        EXPECT_EQ(pf_register_class_a(wc), 0) << c.what;
        EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_PARAMETER) << c.what;
    }
}

// The class belongs to instance 0x1234 but the window is made from k_instance, so it is
// PF_CS_GLOBALCLASS that lets the lookup succeed.
TEST_F(ClassTest, ClassValuesAndAtomsAndGlobalClasses) {
    PfWndClassA wc;
    wc.style = PF_CS_HREDRAW | PF_CS_VREDRAW | PF_CS_GLOBALCLASS;
    wc.proc = record_proc_a;
    wc.icon = 0x77;
    wc.class_extra = 8;
    wc.instance = 0x1234;
    wc.class_name = "Korvex Menu";
    ATOM atom = pf_register_class_a(wc);
    ASSERT_NE(atom, 0);
    // Atoms made from strings start at 0xC000; smaller values are integer atoms, which have no
    // stored name.
    EXPECT_GE(atom, 0xC000);
    // A global class is found from any module, also by its atom.
    HWND h = pf_create_window_ex_a(0, pf_make_int_atom_a(atom), "t", PF_WS_POPUP, 0, 0, 10, 10, 0, 0, k_instance,
                                   nullptr);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(pf_get_class_long(h, PF_GCL_STYLE), wc.style);
    EXPECT_EQ(pf_get_class_long(h, PF_GCL_HICON), 0x77u);
    EXPECT_EQ(pf_get_class_long(h, PF_GCW_ATOM), atom);
    // The eight class_extra bytes start as zero, so the old value is 0. The pointer-sized write
    // fills bytes 0 to 7, and the 4-byte read that follows gets the low half, 0x5555.
    EXPECT_EQ(pf_set_class_long_ptr(h, 0, 0x5555), 0u);
    EXPECT_EQ(pf_get_class_long(h, 0), 0x5555u);
    pf_last_error_set(0);
    // A 4-byte read at offset 6 would need bytes 6 to 9, but the class has only 0 to 7, so 4 is
    // the last offset that works. Since 0 is also a valid value, the error code has to be checked
    // as well.
    EXPECT_EQ(pf_get_class_long(h, 6), 0u);
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_INDEX);
    char name[256];
    EXPECT_EQ(pf_get_class_name_a(h, name, sizeof name), 11);
    EXPECT_STREQ(name, "Korvex Menu");
    // The count leaves out the terminator: a buffer of 4 takes "Kor" and a zero, and answers 3,
    // not the full length of 11.
    EXPECT_EQ(pf_get_class_name_a(h, name, 4), 3);
    EXPECT_STREQ(name, "Kor");
    // A class with windows stays.
    pf_last_error_set(0);
    EXPECT_FALSE(pf_unregister_class_a("korvex menu", 0x1234));
    EXPECT_EQ(pf_last_error(), PF_ERROR_CLASS_HAS_WINDOWS);
    // The order matters: once the last window of the class is gone, the same unregister call
    // succeeds, and creating by that name then fails.
    EXPECT_TRUE(pf_destroy_window(h));
    EXPECT_TRUE(pf_unregister_class_a("korvex menu", 0x1234));
    pf_last_error_set(0);
    EXPECT_EQ(pf_create_window_ex_a(0, "Korvex Menu", "t", PF_WS_POPUP, 0, 0, 10, 10, 0, 0, k_instance, nullptr), 0u);
    EXPECT_EQ(pf_last_error(), PF_ERROR_CANNOT_FIND_WND_CLASS);
}

using CreateTest = WinTest;

// The parent is made hidden and the log is cleared after it, so the expected list holds nothing
// but the effects of creating the child.
TEST_F(CreateTest, VisibleChildSequence) {
    HWND p = make(PF_WS_OVERLAPPEDWINDOW);
    ASSERT_NE(p, 0u);
    log().clear();
    HWND c = make(k_child_visible, p, 5, 6, 50, 40, u"", 42);
    ASSERT_NE(c, 0u);
    // A child is shown without activation or a change of its z-order.
    const uint32_t show = PF_SWP_SHOWWINDOW | PF_SWP_NOSIZE | PF_SWP_NOMOVE | PF_SWP_NOACTIVATE | PF_SWP_NOZORDER;
    // The notice to the parent comes after the child has its size and position and before it is
    // shown. Its wparam packs the message in the low word and the child's id in the high word:
    // WM_CREATE is 1, so id 42 gives 0x2A0001. WM_WINDOWPOSCHANGED repeats the flags of
    // WM_WINDOWPOSCHANGING and adds that the client area neither moved nor changed size.
    std::vector<Rec> expected{
        rec(c, PF_WM_NCCREATE),
        rec(c, PF_WM_NCCALCSIZE),
        rec(c, PF_WM_CREATE),
        rec(c, PF_WM_SIZE, PF_SIZE_RESTORED, pf_make_lparam(50, 40)),
        rec(c, PF_WM_MOVE, 0, pf_make_lparam(5, 6)),
        rec(p, PF_WM_PARENTNOTIFY, PF_WM_CREATE | (42 << 16), LPARAM(c)),
        rec(c, PF_WM_SHOWWINDOW, 1, 0),
        rec(c, PF_WM_WINDOWPOSCHANGING, 0, 0, show),
        rec(c, PF_WM_WINDOWPOSCHANGED, 0, 0, show | PF_SWP_NOCLIENTSIZE | PF_SWP_NOCLIENTMOVE),
    };
    EXPECT_EQ(log().all(), expected);
    EXPECT_TRUE(pf_is_window_visible(c) == false);  // its parent is hidden
    EXPECT_EQ(pf_get_window_long(c, PF_GWLP_ID), 42);
    // The child's own style bit is set even so: pf_is_window_visible also takes the parent into
    // account, the bit does not.
    EXPECT_EQ(uint32_t(pf_get_window_long(c, PF_GWL_STYLE)) & PF_WS_VISIBLE, PF_WS_VISIBLE);
}

TEST_F(CreateTest, NoParentNotifyStopsTheNotification) {
    HWND p = make(PF_WS_OVERLAPPEDWINDOW);
    HWND c = make(PF_WS_CHILD, p, 0, 0, 10, 10, u"", 1, PF_WS_EX_NOPARENTNOTIFY);
    ASSERT_NE(c, 0u);
    // The log has not been cleared since SetUp, so this covers the creation of p as well as that
    // of c.
    EXPECT_TRUE(log().of(PF_WM_PARENTNOTIFY).empty());
    // A grandchild notifies its parent and, through it, the top window.
    log().clear();
    // The inner make is an argument and so runs first, sending p the middle window's notice. The
    // outer one then notifies the middle window and after that p, which gives the order of the
    // three records.
    HWND g = make(PF_WS_CHILD, make(PF_WS_CHILD, p, 0, 0, 10, 10, u"", 2), 0, 0, 5, 5, u"", 3);
    std::vector<Rec> notes = log().of(PF_WM_PARENTNOTIFY);
    ASSERT_EQ(notes.size(), 3u);  // the middle window's own, then the grandchild's twice
    EXPECT_EQ(notes[1].hwnd, pf_get_parent(g));
    EXPECT_EQ(notes[2].hwnd, p);
    // The notice that reaches the top window still names the grandchild, not the middle window it
    // came through.
    EXPECT_EQ(notes[2].lparam, LPARAM(g));
}

// When x is PF_CW_USEDEFAULT, y is no coordinate but a show command. With cx also at the default,
// the cy of 0 is not used as a height.
TEST_F(CreateTest, DefaultPlaceAndShowCommandOfAnOverlappedWindow) {
    HWND h = make(PF_WS_OVERLAPPEDWINDOW | PF_WS_VISIBLE, 0, PF_CW_USEDEFAULT, PF_SW_SHOWMAXIMIZED, PF_CW_USEDEFAULT, 0);
    ASSERT_NE(h, 0u);
    std::vector<uint32_t> expected{
        PF_WM_GETMINMAXINFO, PF_WM_NCCREATE, PF_WM_NCCALCSIZE, PF_WM_CREATE, PF_WM_SIZE, PF_WM_MOVE,
        // ShowWindow(SW_SHOWMAXIMIZED), as the y argument asked, which
        // activates the window
        PF_WM_GETMINMAXINFO, PF_WM_SHOWWINDOW, PF_WM_WINDOWPOSCHANGING, PF_WM_GETMINMAXINFO, PF_WM_NCCALCSIZE,
        PF_WM_ACTIVATEAPP, PF_WM_WINDOWPOSCHANGING, PF_WM_WINDOWPOSCHANGED, PF_WM_NCACTIVATE, PF_WM_ACTIVATE,
        PF_WM_SETFOCUS, PF_WM_WINDOWPOSCHANGED,
    };
    std::vector<uint32_t> got = log().messages(h);
    // Has to be an ASSERT: the next line forms begin() plus the expected size, which must not run
    // past the end of a shorter log.
    ASSERT_GE(got.size(), expected.size());
    // Only the leading part is compared because the tail varies: a WM_MOVE may or may not stand
    // before the closing WM_SIZE.
    EXPECT_EQ(std::vector<uint32_t>(got.begin(), got.begin() + ptrdiff_t(expected.size())), expected);
    // WM_MOVE too unless the default place was the top left corner already.
    EXPECT_EQ(got.back(), PF_WM_SIZE);
    EXPECT_TRUE(pf_is_zoomed(h));
    EXPECT_EQ(log().of(PF_WM_SIZE).back().wparam, PF_SIZE_MAXIMIZED);
    // WM_SIZE carries the client size, and here it equals the whole screen: nothing is taken off
    // for a frame or caption.
    EXPECT_EQ(log().of(PF_WM_SIZE).back().lparam, pf_make_lparam(1920, 1080));
    PfWindowPlacement wp;
    ASSERT_TRUE(pf_get_window_placement(h, &wp));
    EXPECT_EQ(wp.show_cmd, uint32_t(PF_SW_SHOWMAXIMIZED));
    // While the window is maximized, normal_position keeps the size it would be restored to. On a
    // 1920 by 1080 screen that is 1920 * 3 / 4 = 1440 wide and 1080 * 3 / 4 = 810 high.
    EXPECT_EQ(wp.normal_position.right - wp.normal_position.left, 1440);  // three quarters of the screen
    EXPECT_EQ(wp.normal_position.bottom - wp.normal_position.top, 810);
    // Windows' adjustments of an overlapped window's styles.
    EXPECT_EQ(uint32_t(pf_get_window_long(h, PF_GWL_STYLE)) & PF_WS_CLIPSIBLINGS, PF_WS_CLIPSIBLINGS);
    EXPECT_EQ(uint32_t(pf_get_window_long(h, PF_GWL_EXSTYLE)) & PF_WS_EX_WINDOWEDGE, PF_WS_EX_WINDOWEDGE);
}

TEST_F(CreateTest, TooSmallOverlappedWindowGetsTheMinimumTrackingSize) {
    HWND h = make(PF_WS_OVERLAPPEDWINDOW, 0, 0, 0, 20, 10);
    PfRect r;
    ASSERT_TRUE(pf_get_window_rect(h, &r));
    // Both sides were below the minimum, so 20 becomes 136 and 10 becomes 39. The parentheses
    // round the PfRect are needed because commas inside braces would otherwise split the macro's
    // arguments.
    EXPECT_EQ(r, (PfRect{0, 0, 136, 39}));
    // A popup without a sizing frame is left as asked.
    HWND p = make(PF_WS_POPUP, 0, 0, 0, 20, 10);
    ASSERT_TRUE(pf_get_window_rect(p, &r));
    EXPECT_EQ(r, (PfRect{0, 0, 20, 10}));
}

// How far creation got decides the messages that end it. Refused at WM_NCCREATE, a window gets
// only WM_NCDESTROY; refused at WM_CREATE, it gets WM_DESTROY first.
TEST_F(CreateTest, RefusedCreationsEndWithTheirDestructionMessages) {
    struct Case {
        const char* what;
        LRESULT nccreate, create;
        std::vector<uint32_t> messages;
    } cases[] = {
        {"WM_NCCREATE answers FALSE", 0, 0, {PF_WM_NCCREATE, PF_WM_NCDESTROY}},
        {"WM_CREATE answers -1", 1, -1,
         {PF_WM_NCCREATE, PF_WM_NCCALCSIZE, PF_WM_CREATE, PF_WM_DESTROY, PF_WM_NCDESTROY}},
    };
    // The parent must be made before the knobs are turned, or its own creation would be refused
    // too.
    HWND p = make(PF_WS_POPUP);
    for (const Case& c : cases) {
        log().clear();
        // Both knobs are set in each round. An nccreate of 1 or a create of 0 lets record() pass
        // the message on to the default procedure, so the second case gets beyond WM_NCCREATE.
        g_nccreate_answer = c.nccreate;
        g_create_answer = c.create;
        EXPECT_EQ(make(PF_WS_CHILD, p), 0u) << c.what;
        // The log is read for all windows, so this also shows that p got no WM_PARENTNOTIFY for a
        // child that was never finished.
        EXPECT_EQ(log().messages(), c.messages) << c.what;
        EXPECT_EQ(pf_get_window(p, PF_GW_CHILD), 0u) << c.what;
        // make() answered 0, so the handle of the refused window can only be had from the log.
        HWND gone = log().all().front().hwnd;
        EXPECT_FALSE(pf_is_window(gone)) << c.what;
    }
}

// A missing parent and a dead one give different errors, and both are found before a message is
// sent to the new window.
TEST_F(CreateTest, ChildNeedsALiveParent) {
    pf_last_error_set(0);
    EXPECT_EQ(make(PF_WS_CHILD, 0), 0u);
    EXPECT_EQ(pf_last_error(), PF_ERROR_TLW_WITH_WSCHILD);
    HWND p = make(PF_WS_POPUP);
    pf_destroy_window(p);
    pf_last_error_set(0);
    EXPECT_EQ(make(PF_WS_CHILD, p), 0u);
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_TRUE(log().of(PF_WM_NCCREATE).size() == 1);  // only the parent was ever made
}

using DestroyTest = WinTest;

// Owned windows go first and completely, before p is even hidden. Then WM_DESTROY runs from parent
// to child and WM_NCDESTROY from child to parent, so c is finished between the two messages of p.
// No WM_PARENTNOTIFY is expected for c, because the destruction started at its parent.
TEST_F(DestroyTest, ParentWithChildAndOwnedWindow) {
    HWND p = make(PF_WS_OVERLAPPEDWINDOW | PF_WS_VISIBLE);
    HWND c = make(k_child_visible, p);
    HWND o = make(PF_WS_POPUP, p);
    ASSERT_EQ(pf_get_window(o, PF_GW_OWNER), p);
    log().clear();
    ASSERT_TRUE(pf_destroy_window(p));
    // These are the flags of a pure hide. They appear for p because it is visible; o was never
    // shown, so it goes straight to WM_DESTROY.
    const uint32_t hide = PF_SWP_HIDEWINDOW | PF_SWP_NOSIZE | PF_SWP_NOMOVE | PF_SWP_NOZORDER | PF_SWP_NOACTIVATE;
    std::vector<Rec> expected{
        rec(o, PF_WM_DESTROY),
        rec(o, PF_WM_NCDESTROY),
        rec(p, PF_WM_WINDOWPOSCHANGING, 0, 0, hide),
        rec(p, PF_WM_WINDOWPOSCHANGED, 0, 0, hide | PF_SWP_NOCLIENTSIZE | PF_SWP_NOCLIENTMOVE),
        // The active window hidden with no other to take over: the
        // application loses the activation.
        rec(p, PF_WM_NCACTIVATE, 0),
        rec(p, PF_WM_ACTIVATE, PF_WA_INACTIVE, 0),
        rec(p, PF_WM_ACTIVATEAPP, 0, 0),
        rec(p, PF_WM_KILLFOCUS, 0),
        rec(p, PF_WM_DESTROY),
        rec(c, PF_WM_DESTROY),
        rec(c, PF_WM_NCDESTROY),
        rec(p, PF_WM_NCDESTROY),
    };
    EXPECT_EQ(log().all(), expected);
    for (HWND h : {p, c, o}) EXPECT_FALSE(pf_is_window(h));
}

// Here the child itself is the one being destroyed, so its parent is told, and before the child's
// own WM_DESTROY. WM_DESTROY is 2, so id 9 makes the wparam 0x90002.
TEST_F(DestroyTest, ChildTellsItsParent) {
    HWND p = make(PF_WS_POPUP);
    HWND c = make(PF_WS_CHILD, p, 0, 0, 10, 10, u"", 9);
    log().clear();
    ASSERT_TRUE(pf_destroy_window(c));
    std::vector<Rec> expected{
        rec(p, PF_WM_PARENTNOTIFY, PF_WM_DESTROY | (9 << 16), LPARAM(c)),
        rec(c, PF_WM_DESTROY),
        rec(c, PF_WM_NCDESTROY),
    };
    EXPECT_EQ(log().all(), expected);
    EXPECT_EQ(pf_get_window(p, PF_GW_CHILD), 0u);
}

TEST_F(DestroyTest, CloseDestroysByDefault) {
    HWND h = make(PF_WS_POPUP);
    // record() leaves WM_CLOSE unanswered, so it reaches pf_def_window_proc_w, and the destruction
    // happens there. A procedure that answered WM_CLOSE itself would keep the window.
    pf_send_message(h, PF_WM_CLOSE, 0, 0);
    EXPECT_FALSE(pf_is_window(h));
}

// The second window takes the slot the first one just left, so only the upper bits tell the
// handles apart. Without them, a kept copy of the old handle would come to name the new window.
TEST_F(DestroyTest, HandleOfADestroyedWindowIsNotReusedForAnother) {
    HWND a = make(PF_WS_POPUP);
    pf_destroy_window(a);
    HWND b = make(PF_WS_POPUP);
    EXPECT_NE(a, b);
    EXPECT_EQ(a & 0xFFFF, b & 0xFFFF);  // the same slot, a new reuse count
    EXPECT_FALSE(pf_is_window(a));
    EXPECT_TRUE(pf_is_window(b));
}

// Calls with a window handle that no longer names a window: each fails as
// Windows does, with error 1400.
void expect_dead(HWND h) {
    PfRect r;
    PfPoint pt;
    PfMsg m;
    char16_t text[8];
    char name[8];
    PfWindowPlacement wp;
    // Each entry turns its call into true for success, so one EXPECT_FALSE serves them all.
    // pf_get_message is compared with -1 because that is its failure answer; 0 would mean WM_QUIT.
    // The lambdas use the locals above by reference.
    const std::vector<std::pair<const char*, std::function<bool()>>> calls{
        {"DestroyWindow", [&] { return pf_destroy_window(h); }},
        {"IsWindowUnicode", [&] { return pf_is_window_unicode(h); }},
        {"GetWindowLong", [&] { return pf_get_window_long(h, PF_GWL_STYLE) != 0; }},
        {"SetWindowLongPtr", [&] { return pf_set_window_long_ptr_w(h, PF_GWLP_USERDATA, 5) != 0; }},
        {"SetWindowLong style", [&] { return pf_set_window_long(h, PF_GWL_STYLE, 0) != 0; }},
        {"GetParent", [&] { return pf_get_parent(h) != 0; }},
        {"SetParent", [&] { return pf_set_parent(h, 0) != 0; }},
        {"GetWindow", [&] { return pf_get_window(h, PF_GW_HWNDNEXT) != 0; }},
        {"GetAncestor", [&] { return pf_get_ancestor(h, PF_GA_ROOT) != 0; }},
        {"GetWindowText", [&] { return pf_get_window_text_w(h, text, 8) != 0; }},
        {"SetWindowText", [&] { return pf_set_window_text_w(h, u"x"); }},
        {"GetWindowTextLength", [&] { return pf_get_window_text_length_w(h) != 0; }},
        {"GetClassName", [&] { return pf_get_class_name_a(h, name, 8) != 0; }},
        {"GetClassLong", [&] { return pf_get_class_long(h, PF_GCL_STYLE) != 0; }},
        {"SetProp", [&] { return pf_set_prop_w(h, u"p", 1); }},
        {"GetWindowRect", [&] { return pf_get_window_rect(h, &r); }},
        {"GetClientRect", [&] { return pf_get_client_rect(h, &r); }},
        {"ClientToScreen", [&] { return pf_client_to_screen(h, &pt); }},
        {"MapWindowPoints", [&] { return pf_map_window_points(h, 0, &pt, 1) != 0; }},
        {"MoveWindow", [&] { return pf_move_window(h, 0, 0, 5, 5, true); }},
        {"SetWindowPos", [&] { return pf_set_window_pos(h, 0, 0, 0, 5, 5, PF_SWP_NOZORDER); }},
        {"ShowWindow", [&] { return pf_show_window(h, PF_SW_SHOW); }},
        {"IsIconic", [&] { return pf_is_iconic(h); }},
        {"GetWindowPlacement", [&] { return pf_get_window_placement(h, &wp); }},
        {"EnableWindow", [&] { return pf_enable_window(h, false); }},
        {"PostMessage", [&] { return pf_post_message(h, PF_WM_USER, 0, 0); }},
        {"SendMessage", [&] { return pf_send_message(h, PF_WM_USER + 1, 1, 0) != 0; }},
        {"SendMessageTimeout", [&] { return pf_send_message_timeout(h, PF_WM_USER, 0, 0, 0, 100, nullptr) != 0; }},
        {"PeekMessage filter", [&] { return pf_peek_message(&m, h, 0, 0, PF_PM_REMOVE); }},
        {"GetMessage filter", [&] { return pf_get_message(&m, h, 0, 0) != -1; }},
        {"DispatchMessage", [&] {
             // A recording procedure would answer 2 to this message, twice its wparam, so an
             // answer of 0 shows that none was called.
             m = PfMsg{h, PF_WM_USER + 1, 1, 0, 0, {}};
             return pf_dispatch_message(&m) != 0;
         }},
        {"SetTimer", [&] { return pf_set_timer(h, 1, 100, nullptr) != 0; }},
        {"KillTimer", [&] { return pf_kill_timer(h, 1); }},
    };
    for (const auto& [what, call] : calls) {
        // Reset before each call, so every function has to set the error itself and cannot pass on
        // what the one before it left.
        pf_last_error_set(0);
        EXPECT_FALSE(call()) << what;
        EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_WINDOW_HANDLE) << what;
    }
    // These two stand outside the table because only their answers are checked, not the error
    // code.
    EXPECT_FALSE(pf_is_window(h));
    EXPECT_EQ(pf_get_prop_w(h, u"p"), 0u);
}

TEST_F(DestroyTest, DeadHandlesFailEverywhere) {
    HWND h = make(PF_WS_POPUP | PF_WS_VISIBLE);
    pf_destroy_window(h);
    expect_dead(h);
    expect_dead(0x12345678);  // never a window
}

TEST_F(DestroyTest, WindowDestroyingItselfInsideItsProcedure) {
    HWND p = make(PF_WS_POPUP | PF_WS_VISIBLE);
    HWND c = make(k_child_visible, p);
    // From here on record() destroys the receiving window on this message and answers 7. The knob
    // stays set, so it works on h further down as well.
    g_destroy_self_on = PF_WM_USER + 5;
    // Sent: the procedure's answer still comes back.
    EXPECT_EQ(pf_send_message(p, PF_WM_USER + 5, 0, 0), 7);
    EXPECT_FALSE(pf_is_window(p));
    // The child never got the message; it went because its parent did.
    EXPECT_FALSE(pf_is_window(c));
    expect_dead(p);
    // Posted and dispatched; the message that follows finds no window.
    HWND h = make(PF_WS_POPUP);
    ASSERT_TRUE(pf_post_message(h, PF_WM_USER + 5, 0, 0));
    ASSERT_TRUE(pf_post_message(h, PF_WM_USER + 1, 3, 0));
    PfMsg m;
    ASSERT_TRUE(pf_peek_message(&m, 0, 0, 0, PF_PM_REMOVE));
    // The 7 still has to come back although the window is gone by the time the procedure returns,
    // so the dispatcher cannot depend on the window after the call.
    EXPECT_EQ(pf_dispatch_message(&m), 7);
    // Destruction took the window's posted messages with it.
    EXPECT_FALSE(pf_peek_message(&m, 0, 0, 0, PF_PM_REMOVE));
    expect_dead(h);
}

TEST_F(DestroyTest, WindowDestroyingItselfWhileBeingMade) {
    g_destroy_self_on = PF_WM_CREATE;
    // The create knob is still 0, so record() goes on to the destroy knob and answers 7. That is
    // not the -1 that refuses a creation: make() gives 0 because the window no longer exists.
    // PF_WS_VISIBLE has no effect, as the show step is never reached.
    EXPECT_EQ(make(PF_WS_POPUP | PF_WS_VISIBLE), 0u);
    std::vector<uint32_t> expected{PF_WM_NCCREATE, PF_WM_NCCALCSIZE, PF_WM_CREATE, PF_WM_DESTROY, PF_WM_NCDESTROY};
    EXPECT_EQ(log().messages(), expected);
}

using LongTest = WinTest;

TEST_F(LongTest, StyleChangesAreAnnounced) {
    HWND h = make(PF_WS_POPUP);
    uint32_t old = uint32_t(pf_get_window_long(h, PF_GWL_STYLE));
    log().clear();
    EXPECT_EQ(uint32_t(pf_set_window_long(h, PF_GWL_STYLE, int32_t(old | PF_WS_BORDER))), old);
    // The index is a negative number, and the cast through intptr_t widens it with its sign,
    // matching the wparam in the log. The lparam is a pointer to the style record, so it is logged
    // as 0.
    std::vector<Rec> expected{
        rec(h, PF_WM_STYLECHANGING, WPARAM(intptr_t(PF_GWL_STYLE))),
        rec(h, PF_WM_STYLECHANGED, WPARAM(intptr_t(PF_GWL_STYLE))),
    };
    EXPECT_EQ(log().all(), expected);
    EXPECT_EQ(uint32_t(pf_get_window_long(h, PF_GWL_STYLE)), old | PF_WS_BORDER);
    // The extended style keeps WS_EX_TOPMOST: only the z-order gives and takes it.
    pf_set_window_long(h, PF_GWL_EXSTYLE, PF_WS_EX_TOPMOST | PF_WS_EX_LAYERED);
    EXPECT_EQ(uint32_t(pf_get_window_long(h, PF_GWL_EXSTYLE)), PF_WS_EX_LAYERED);
}

TEST_F(LongTest, UserDataIdAndExtraBytes) {
    HWND p = make(PF_WS_POPUP);
    // For a child, the menu argument holds its id, which is read back below through PF_GWLP_ID.
    HWND h = make(PF_WS_CHILD, p, 0, 0, 1, 1, u"", 77);
    EXPECT_EQ(pf_set_window_long_ptr_w(h, PF_GWLP_USERDATA, intptr_t(0x1122334455667788)), 0);
    EXPECT_EQ(pf_get_window_long_ptr_w(h, PF_GWLP_USERDATA), intptr_t(0x1122334455667788));
    EXPECT_EQ(pf_get_window_long_ptr_a(h, PF_GWLP_ID), 77);
    EXPECT_EQ(pf_get_window_long_ptr_w(h, PF_GWLP_HWNDPARENT), intptr_t(p));
    EXPECT_EQ(pf_get_window_long_ptr_w(h, PF_GWLP_HINSTANCE), intptr_t(k_instance));
    // 16 extra bytes: 4-byte longs up to offset 12, pointer-sized ones up to 8.
    struct Case {
        int32_t index;
        bool pointer;
        bool ok;
        intptr_t old;
    } cases[] = {{0, false, true, 0},          {8, true, true, 0},   {12, false, true, 0x01020304},
                 {13, false, false, 0},        {9, true, false, 0},  {-2, false, false, 0}};
    // The cases depend on their order. The pointer written at 8 stores the bytes 08 07 06 05 04 03
    // 02 01 at 8 to 15, so the long at 12 finds 04 03 02 01, which is 0x01020304. A long at 13 and
    // a pointer at 9 would both end at byte 17, one past the 16.
    for (const Case& c : cases) {
        pf_last_error_set(0);
        intptr_t got = c.pointer ? pf_set_window_long_ptr_w(h, c.index, 0x0102030405060708)
                                 : pf_set_window_long(h, c.index, 0x0A0B0C0D);
        EXPECT_EQ(got, c.old) << c.index;  // the old value, little-endian
        // An old value of 0 looks the same as a failure, so the error code is what tells them
        // apart; it must still be 0 after a success.
        EXPECT_EQ(pf_last_error(), c.ok ? 0u : uint32_t(PF_ERROR_INVALID_INDEX)) << c.index;
        if (c.ok) {
            EXPECT_EQ(c.pointer ? pf_get_window_long_ptr_w(h, c.index) : pf_get_window_long(h, c.index),
                      c.pointer ? 0x0102030405060708 : 0x0A0B0C0D)
                << c.index;
        }
    }
    // A procedure does not fit the 32-bit form.
    pf_last_error_set(0);
    EXPECT_EQ(pf_get_window_long(h, PF_GWL_WNDPROC), 0);
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_INDEX);
}

// A window procedure has no argument for a test's own data, so the subclass procedures share these
// globals with the tests. Each test resets the counter and stores the previous procedure before it
// sends a message.
int g_sub_calls = 0;
WNDPROC g_old_proc = nullptr;
std::string g_sub_text;

LRESULT sub_w(HWND h, uint32_t m, WPARAM wp, LPARAM lp) {
    ++g_sub_calls;
    // The changed wparam is handed down the chain: 20 becomes 21 here, and record() doubles it to
    // 42.
    if (m == PF_WM_USER + 1) wp += 1;
    return pf_call_window_proc_w(g_old_proc, h, m, wp, lp);
}

// As an ANSI procedure it gets the WM_SETTEXT text as chars, already converted. The text is copied
// into g_sub_text so that the test can read it after the call has returned.
LRESULT sub_a(HWND h, uint32_t m, WPARAM wp, LPARAM lp) {
    ++g_sub_calls;
    if (m == PF_WM_SETTEXT && lp) g_sub_text = reinterpret_cast<const char*>(lp);
    return pf_call_window_proc_a(g_old_proc, h, m, wp, lp);
}

TEST_F(LongTest, SubclassingThroughTheProcedureLong) {
    HWND h = make(PF_WS_POPUP);
    g_sub_calls = 0;
    g_old_proc = reinterpret_cast<WNDPROC>(pf_set_window_long_ptr_w(h, PF_GWLP_WNDPROC, intptr_t(sub_w)));
    // A Unicode procedure exchanged through the W form comes back as the plain pointer; the next
    // test crosses the forms and gets something else.
    EXPECT_EQ(g_old_proc, record_proc_w);
    EXPECT_EQ(pf_send_message(h, PF_WM_USER + 1, 20, 0), 42);  // the subclass adds one, the class doubles
    EXPECT_EQ(g_sub_calls, 1);
    EXPECT_EQ(pf_get_window_long_ptr_w(h, PF_GWLP_WNDPROC), intptr_t(sub_w));
    pf_set_window_long_ptr_w(h, PF_GWLP_WNDPROC, intptr_t(g_old_proc));
    // With the class procedure back in place, 20 is only doubled, and the counter stays at 1
    // because sub_w is out of the chain.
    EXPECT_EQ(pf_send_message(h, PF_WM_USER + 1, 20, 0), 40);
    EXPECT_EQ(g_sub_calls, 1);
}

TEST_F(LongTest, AnsiSubclassOfAUnicodeWindowConverts) {
    HWND h = make(PF_WS_POPUP);
    ASSERT_TRUE(pf_is_window_unicode(h));
    g_sub_calls = 0;
    g_sub_text.clear();
    // The W procedure, read through the A form, is a handle only CallWindowProc calls.
    g_old_proc = reinterpret_cast<WNDPROC>(pf_set_window_long_ptr_a(h, PF_GWLP_WNDPROC, intptr_t(sub_a)));
    EXPECT_NE(g_old_proc, record_proc_w);
    // The form of the setter decides: a procedure put in through the A form makes the window ANSI,
    // whatever its class was registered as.
    EXPECT_FALSE(pf_is_window_unicode(h));
    // The rule holds in both directions. An ANSI procedure read through the W form does not come
    // back as its plain pointer, while the A form gives it as it is.
    EXPECT_NE(pf_get_window_long_ptr_w(h, PF_GWLP_WNDPROC), intptr_t(sub_a));
    EXPECT_EQ(pf_get_window_long_ptr_a(h, PF_GWLP_WNDPROC), intptr_t(sub_a));
    ASSERT_TRUE(pf_set_window_text_w(h, u"Caf\u00e9 \u20ac \u0100"));
    EXPECT_EQ(g_sub_text, "Caf\xE9 \x80 ?");  // Windows-1252, '?' where it has no character
    char16_t w[32];
    // Eight characters, since each one became a single byte on the way: C, a, f, \xE9, a space,
    // \x80, a space and the question mark.
    EXPECT_EQ(pf_get_window_text_w(h, w, 32), 8);
    // U+0100 is lost for good: the text passed through sub_a as Windows-1252 before it was stored,
    // so a Unicode read finds the question mark too.
    EXPECT_EQ(std::u16string(w), u"Caf\u00e9 \u20ac ?");
    // Putting the handle back makes the window Unicode again.
    pf_set_window_long_ptr_a(h, PF_GWLP_WNDPROC, intptr_t(g_old_proc));
    EXPECT_TRUE(pf_is_window_unicode(h));
    // The handle is resolved to the procedure behind it, not wrapped a second time.
    EXPECT_EQ(pf_get_window_long_ptr_w(h, PF_GWLP_WNDPROC), intptr_t(record_proc_w));
}

TEST_F(LongTest, TextCrossesBetweenAnsiAndUnicodeWindows) {
    struct Case {
        const char* what;
        bool ansi_class;
        bool ansi_create;
    } cases[] = {{"W class, A creation", false, true}, {"A class, W creation", true, false}, {"A class, A creation", true, true}};
    // These are the three pairings in which an ANSI side takes part. Both titles are the same six
    // characters, so every read has to give the same text and the same length.
    for (const Case& c : cases) {
        const char* title_a = "Men\xFC \x80";  // "Menü €"
        const char16_t* title_w = u"Men\u00fc \u20ac";
        HWND h = c.ansi_create
                     ? pf_create_window_ex_a(0, c.ansi_class ? "Rec A" : "Rec W", title_a, PF_WS_POPUP, 0, 0, 5, 5, 0,
                                             0, k_instance, nullptr)
                     : pf_create_window_ex_w(0, c.ansi_class ? u"Rec A" : u"Rec W", title_w, PF_WS_POPUP, 0, 0, 5, 5,
                                             0, 0, k_instance, nullptr);
        ASSERT_NE(h, 0u) << c.what;
        // The class decides whether the window is Unicode; the form of the creating call has no
        // say in it.
        EXPECT_EQ(pf_is_window_unicode(h), !c.ansi_class) << c.what;
        char16_t w[16];
        char a[16];
        EXPECT_EQ(pf_get_window_text_w(h, w, 16), 6) << c.what;
        EXPECT_EQ(std::u16string(w), title_w) << c.what;
        EXPECT_EQ(pf_get_window_text_a(h, a, 16), 6) << c.what;
        EXPECT_STREQ(a, title_a) << c.what;
        EXPECT_EQ(pf_get_window_text_length_a(h), 6) << c.what;
        // A short buffer takes what fits, with its terminator.
        EXPECT_EQ(pf_get_window_text_a(h, a, 4), 3) << c.what;
        EXPECT_STREQ(a, "Men") << c.what;
        // A buffer of one has room for the terminator only, so the count is 0 and the first
        // character, left over from the earlier read, is overwritten.
        EXPECT_EQ(pf_get_window_text_w(h, w, 1), 0) << c.what;
        EXPECT_EQ(w[0], 0) << c.what;
        pf_destroy_window(h);
    }
}

using RelationTest = WinTest;

TEST_F(RelationTest, ParentsChildrenOwnersAndOrder) {
    HWND p = make(PF_WS_OVERLAPPEDWINDOW);
    HWND c1 = make(PF_WS_CHILD, p);
    HWND c2 = make(PF_WS_CHILD, p);
    HWND g = make(PF_WS_CHILD, c1);
    HWND popup = make(PF_WS_POPUP, g);         // owned by g's top window
    HWND owned = make(PF_WS_OVERLAPPED, p);    // an owned overlapped window
    // Children stack in creation order; top-level windows come on top.
    EXPECT_EQ(pf_get_window(p, PF_GW_CHILD), c1);
    // A new child goes below its siblings, so the first one made stays at the top of the order.
    EXPECT_EQ(pf_get_window(c1, PF_GW_HWNDNEXT), c2);
    EXPECT_EQ(pf_get_window(c2, PF_GW_HWNDPREV), c1);
    EXPECT_EQ(pf_get_window(c2, PF_GW_HWNDNEXT), 0u);
    // Among top-level windows the newest is on top, which makes p, the oldest, the last.
    EXPECT_EQ(pf_get_window(owned, PF_GW_HWNDFIRST), owned);
    EXPECT_EQ(pf_get_window(owned, PF_GW_HWNDLAST), p);
    EXPECT_EQ(pf_get_parent(c1), p);
    EXPECT_EQ(pf_get_parent(popup), p);
    // pf_get_parent gives the owner for a popup, as on the line above, but not for an overlapped
    // window; there only PF_GW_OWNER finds it.
    EXPECT_EQ(pf_get_parent(owned), 0u);
    EXPECT_EQ(pf_get_window(owned, PF_GW_OWNER), p);
    EXPECT_EQ(pf_get_ancestor(g, PF_GA_PARENT), c1);
    EXPECT_EQ(pf_get_ancestor(g, PF_GA_ROOT), p);
    // PF_GA_ROOTOWNER follows owners as well as parents, so it gets from the popup to p, whereas
    // PF_GA_ROOT climbs through parents alone.
    EXPECT_EQ(pf_get_ancestor(popup, PF_GA_ROOTOWNER), p);
    EXPECT_EQ(pf_get_ancestor(p, PF_GA_PARENT), 0u);
    EXPECT_TRUE(pf_is_child(p, g));
    EXPECT_FALSE(pf_is_child(c1, c2));
    // Being owned does not make a window a child, even though pf_get_parent named p for this
    // popup.
    EXPECT_FALSE(pf_is_child(p, popup));

    std::vector<HWND> seen;
    auto collect = [](HWND h, LPARAM l) {
        reinterpret_cast<std::vector<HWND>*>(l)->push_back(h);
        return true;
    };
    pf_enum_child_windows(p, collect, LPARAM(&seen));
    // The walk is depth first: g comes right after its parent c1 and before c1's sibling c2.
    EXPECT_EQ(seen, (std::vector<HWND>{c1, g, c2}));
    seen.clear();
    pf_enum_windows(collect, LPARAM(&seen));
    // From top to bottom, and top-level windows only; the children of p are not visited.
    EXPECT_EQ(seen, (std::vector<HWND>{owned, popup, p}));
    int calls = 0;
    // A callback that answers false stops the walk at once, which shows in the single call and in
    // the false result.
    EXPECT_FALSE(pf_enum_windows([](HWND, LPARAM l) {
        ++*reinterpret_cast<int*>(l);
        return false;
    }, LPARAM(&calls)));
    EXPECT_EQ(calls, 1);

    // SetParent moves a window under another, never under itself.
    EXPECT_EQ(pf_set_parent(c2, c1), p);
    EXPECT_TRUE(pf_is_child(c1, c2));
    pf_last_error_set(0);
    // g lies below p by way of c1, so this move would close a loop. It is refused with 0, while a
    // successful call answers the previous parent.
    EXPECT_EQ(pf_set_parent(p, g), 0u);
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_PARAMETER);
}

TEST_F(RelationTest, FindByClassAndTitle) {
    HWND a = make(PF_WS_POPUP, 0, 0, 0, 5, 5, u"Quorvanta Folvane");
    HWND b = pf_create_window_ex_a(0, "Rec A", "Main", PF_WS_POPUP, 0, 0, 5, 5, 0, 0, k_instance, nullptr);
    HWND c1 = make(PF_WS_CHILD, a, 0, 0, 1, 1, u"x");
    HWND c2 = make(PF_WS_CHILD, a, 0, 0, 1, 1, u"x");
    // The children have the same class and are newer, but this search looks at top-level windows
    // only, so it finds a.
    EXPECT_EQ(pf_find_window_w(u"rec w", nullptr), a);
    EXPECT_EQ(pf_find_window_a(nullptr, "MAIN"), b);
    // Class and title must belong to the same window: here the class is that of b and the title
    // that of a.
    EXPECT_EQ(pf_find_window_a("Rec A", "quorvanta folvane"), 0u);
    EXPECT_EQ(pf_find_window_w(nullptr, u"x"), 0u);  // children are not top-level windows
    EXPECT_EQ(pf_find_window_ex_w(a, 0, u"Rec W", u"X"), c1);
    // The search starts after the given sibling, and a null class and title match anything, so
    // passing the last result back in walks through the children until 0 ends it.
    EXPECT_EQ(pf_find_window_ex_w(a, c1, nullptr, nullptr), c2);
    EXPECT_EQ(pf_find_window_ex_w(a, c2, nullptr, nullptr), 0u);
    // The search runs down the z-order from a. b was made later and lies above, so it has already
    // been passed.
    EXPECT_EQ(pf_find_window_ex_a(0, a, nullptr, "Main"), 0u);  // b is above a
    EXPECT_EQ(pf_find_window_ex_a(0, b, nullptr, nullptr), a);
    ATOM atom = ATOM(pf_get_class_long(b, PF_GCW_ATOM));
    EXPECT_EQ(pf_find_window_a(pf_make_int_atom_a(atom), nullptr), b);
}

// The A and W forms share one set of names, compared without regard to case, so the second write
// under "korvex" replaces 11 with 33 instead of adding an entry.
TEST_F(RelationTest, Properties) {
    HWND h = make(PF_WS_POPUP);
    EXPECT_TRUE(pf_set_prop_a(h, "Korvex", 11));
    EXPECT_TRUE(pf_set_prop_w(h, u"Other", 22));
    EXPECT_EQ(pf_get_prop_w(h, u"KORVEX"), 11u);
    EXPECT_TRUE(pf_set_prop_w(h, u"korvex", 33));
    EXPECT_EQ(pf_get_prop_a(h, "Korvex"), 33u);
    // Removal answers the value it took out. A second removal answers 0, the same as reading a
    // name that is not there, so a stored 0 could not be told from none.
    EXPECT_EQ(pf_remove_prop_a(h, "korvex"), 33u);
    EXPECT_EQ(pf_get_prop_a(h, "Korvex"), 0u);
    EXPECT_EQ(pf_remove_prop_a(h, "korvex"), 0u);
    EXPECT_EQ(pf_get_prop_a(h, "other"), 22u);
}

}  // namespace
}  // namespace kx::wintest
