// The message window headless: each box is answered from the moment it is
// on the screen (its shown hook), by the keys, buttons, commands and timer
// ticks a user's actions and the clock produce; the clock is the test's.

#include "controls/windows/kx_message_window.h"

#include "tests/controls/controls_world.h"
#include "tests/controls/edit/edit_world.h"

#include "files/ops/kx_batch.h"
#include "system/assoc/kx_assoc.h"
#include "system/shell/kx_shell.h"
#include "window/kx_message_box.h"
#include "window/kx_window_input.h"

#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kx {
namespace {

using controls_world::ControlsTest;
using controls_world::g_clock;

// Called by on_shown for each box while the call that opened the box is still in progress. The
// functions set here mostly capture a test's locals by reference, so they must not outlive the
// test. One function stays in place for every later box until it is replaced.
std::function<void(MessageWindow&)> g_on_shown;
// What each box showed: "<title>|<heading>|<message>".
std::vector<std::string> g_shown;

// A length of 0 or a null data pointer gives "", since building a std::string from a null pointer
// would be undefined.
std::string narrow(const String& s) { return s.length > 0 && s.data ? std::string(s.data, size_t(s.length)) : ""; }

std::string utf8(const std::u16string& u)
{
    std::string out;
    for (char16_t c : u) {
        if (c < 0x80)
            out.push_back(char(c));
        else
            out += "?";
    }
    return out;
}

// An edit box holds either wide or byte text, and wide() tells which accessor to read.
std::string text_of(Editbox& e)
{
    if (e.wide())
        return utf8(e.units_get());
    return narrow(e.text_raw_get());
}

std::string title_of(MessageWindow& m)
{
    // A wide title wins over the byte title. Its length counts bytes, hence the halving: "Error"
    // has length 10 and gives 5 units.
    if (m.title_w.length > 0)
        return utf8(std::u16string(m.title_w.data_w(), size_t(m.title_w.length / 2)));
    return narrow(m.title);
}

// The texts are recorded before the test's action runs, because that action usually closes the
// box.
void on_shown(MessageWindow& m)
{
    g_shown.push_back(title_of(m) + "|" + text_of(m.heading) + "|" + text_of(m.message));
    if (g_on_shown)
        g_on_shown(m);
}

// Puts each test in a world where the boxes are real message windows and every box that shows
// reports to on_shown. A test sets g_on_shown, opens a box with a blocking call, and compares what
// the call returned and what g_shown recorded.
class MessageWindowTest : public ControlsTest {
public:
    void SetUp() override
    {
        ControlsTest::SetUp();
        edit_test::clipboard_empty();
        g_shown.clear();
        g_on_shown = nullptr;
        // The hook is one static slot of the class, so the one found here is kept for TearDown to
        // put back.
        previous_hook = MessageWindow::shown_hook_set(on_shown);
        message_windows_install();
    }
    void TearDown() override
    {
        message_windows_uninstall();
        MessageWindow::shown_hook_set(previous_hook);
        // Drops the references to the finished test's locals that the function may still hold.
        g_on_shown = nullptr;
        edit_test::clipboard_empty();
        ControlsTest::TearDown();
    }

    // A tick of the window's timer after the test clock moved on by ms.
    static void tick(MessageWindow& m, uint32_t ms)
    {
        // The clock moves before the handler is called, so the handler sees the new time. The
        // handler is called directly, so no timer message has to arrive.
        g_clock += ms;
        m.on_timer(int32_t(MESSAGE_TIMER));
    }
    // One disabled button is enough for false; a window without buttons gives true.
    static bool buttons_enabled(MessageWindow& m)
    {
        for (auto& b : m.buttons)
            if (b->flag_test(CONTROL_DISABLED))
                return false;
        return true;
    }

    // The system sounds played so far (the window's own sounds, such as
    // its restore sound when it shows, left out).
    std::string system_sounds()
    {
        // The record is a list of names separated by spaces. It is cut at each space and only
        // names that begin with "System" are kept: "a SystemHand b" gives "SystemHand".
        std::string all = sounds(), out;
        size_t at = 0;
        while (at < all.size()) {
            size_t end = all.find(' ', at);
            if (end == std::string::npos)
                end = all.size();
            const std::string name = all.substr(at, end - at);
            // rfind with position 0 can match only at the start, which makes this a prefix test.
            if (name.rfind("System", 0) == 0)
                out += (out.empty() ? "" : " ") + name;
            // Steps over the space. After the last name this is one past the size, which ends the
            // loop.
            at = end + 1;
        }
        return out;
    }

    MessageWindow::ShownHook previous_hook = nullptr;
};

TEST_F(MessageWindowTest, ThePlainBoxHasOneDefaultOkNoIconNoSoundAndEscCloses)
{
    int buttons = 0;
    bool is_default = false, has_icon = true, exit_offered = false, copy_offered = false, mute_offered = false;
    std::string button_text;
    // The window can be examined only while it is open, so its state is copied into the locals
    // here and checked after the call has returned.
    g_on_shown = [&](MessageWindow& m) {
        buttons = int(m.buttons.size());
        button_text = narrow(m.buttons[0]->text);
        is_default = m.buttons[0]->default_button_is();
        has_icon = m.icon != nullptr;
        Menu menu;
        m.window_menu_fill(&menu, true);
        m.window_menu_before_show(&menu, Point(0, 0));
        exit_offered = menu.option_find(COMMAND_EXIT) != nullptr;
        MenuOption* copy = menu.option_find(MESSAGE_COMMAND_COPY);
        copy_offered = copy && copy->text_get().length > 0 && narrow(copy->text_get()) == "Copy message text";
        mute_offered = menu.option_find(MESSAGE_COMMAND_MUTE) != nullptr;
        // The caller passes no flags, yet Esc has to close this box. A MessageWindow run with
        // flags 0 and its own buttons ignores Esc, as the results table of the next test shows.
        m.controls_key_down(KEY_ESCAPE, 0);
    };
    message_box("Title", "Hello", 0, &w, nullptr);
    // The field between the two bars is the heading, empty here because the text was not asked to
    // be split.
    EXPECT_EQ(g_shown, std::vector<std::string>{"Title||Hello"});
    EXPECT_EQ(buttons, 1);
    // The backtick stands before the mnemonic letter, so "`OK" is pressed by O.
    EXPECT_EQ(button_text, "`OK");
    EXPECT_TRUE(is_default);
    EXPECT_FALSE(has_icon);
    EXPECT_TRUE(exit_offered) << "the plain box offers Exit";
    EXPECT_TRUE(copy_offered);
    EXPECT_TRUE(mute_offered);
    EXPECT_EQ(system_sounds(), "") << "no icon, no sound";

    // Any other box keeps Exit out of its window menu.
    g_on_shown = [&](MessageWindow& m) {
        Menu menu;
        m.window_menu_fill(&menu, true);
        m.window_menu_before_show(&menu, Point(0, 0));
        exit_offered = menu.option_find(COMMAND_EXIT) != nullptr;
        // 1 is the number of Cancel, the second button, and the ready-made box turns it into
        // false.
        m.answer(1);
    };
    EXPECT_FALSE(message_box_ok_cancel("Title", "Sure?", 0, &w, nullptr));
    EXPECT_FALSE(exit_offered);
}

// Each row acts on a fresh box with OK as number 0 and Cancel as number 1. A result of 0 or more
// is the answer's number, -1 means closed without a button, and -2 means the session ended.
TEST_F(MessageWindowTest, ResultsOfKeysButtonsCommandsAndTheSessionEnd)
{
    struct Row {
        const char* note;
        uint32_t flags;
        std::function<void(MessageWindow&)> act;
        int result;
    };
    // The command row shows that the answer is taken from the command number alone: the first
    // answer command plus 7 gives 7, although the box has only two buttons.
    const std::vector<Row> rows = {
        {"O alone presses OK: the mnemonic modifiers are 0", 0,
         [](MessageWindow& m) { m.controls_key_down('O', 0); }, 0},
        {"C alone presses Cancel", 0, [](MessageWindow& m) { m.controls_key_down('C', 0); }, 1},
        {"Ctrl+O presses nothing; Esc without 0x10 answers nothing", 0,
         [](MessageWindow& m) {
             m.controls_key_down('O', KEY_MOD_CTRL);
             m.controls_key_down(KEY_ESCAPE, 0);
             m.controls_key_down(KEY_F4, KEY_MOD_ALT);
             // A window handle that is not 0 proves that none of the three keys closed the box.
             // The explicit answer after it is needed to make run return.
             EXPECT_NE(m.hwnd, 0u);
             m.answer(1);
         },
         1},
        {"Esc while cancellable", MESSAGE_CANCELLABLE, [](MessageWindow& m) { m.controls_key_down(KEY_ESCAPE, 0); },
         -1},
        {"Alt+F4 while cancellable", MESSAGE_CANCELLABLE,
         [](MessageWindow& m) { m.controls_key_down(KEY_F4, KEY_MOD_ALT); }, -1},
        {"Enter presses the default button", MESSAGE_FIRST_DEFAULT,
         [](MessageWindow& m) {
             // Right moves the focus from OK to Cancel, and Enter then presses Cancel, so the
             // result is 1 although the flag made the first button the default.
             m.controls_key_down(KEY_RIGHT, 0);
             m.controls_key_down(KEY_ENTER, 0);
         },
         1},
        {"command 11287 + n answers n", 0, [](MessageWindow& m) { m.command(MESSAGE_COMMAND_ANSWER_FIRST + 7); }, 7},
        {"a close from outside answers -1", MESSAGE_CANCELLABLE, [](MessageWindow& m) { m.destroy(CLOSE_ASK); }, -1},
        {"the session ends", 0, [](MessageWindow& m) { EXPECT_TRUE(m.query_end_session()); }, -2},
        {"a general close is refused", MESSAGE_CANCELLABLE,
         [](MessageWindow& m) {
             // destroy reports the refusal by returning false and leaves the window open, even
             // though the box is cancellable. The click that follows is what ends the run.
             EXPECT_FALSE(m.destroy(CLOSE_GENERAL));
             EXPECT_NE(m.hwnd, 0u);
             m.buttons[1]->click();
         },
         1},
        {"a click answers the button's number", 0, [](MessageWindow& m) { m.buttons[1]->click(); }, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        g_on_shown = row.act;
        MessageWindow m;
        m.ok_cancel_buttons_add();
        EXPECT_EQ(m.run(&w, "Question", "Go on?", row.flags), row.result);
        // When run has returned, the box's window is already gone while the MessageWindow object
        // still exists.
        EXPECT_EQ(m.hwnd, 0u);
        EXPECT_NE(w.hwnd, 0u) << "the owner stays";
    }
}

// The window the user was typing into when a box came up over it: the
// keys it was given ("d<key>" for a key down, "c<char>" for a character).
class Beneath {
public:
    // The class has to be registered before a window of it can be created. The record of keys is
    // shared by every instance, so it is emptied here to keep out an earlier test's keys.
    Beneath()
    {
        PfWndClassW wc;
        wc.proc = proc;
        wc.class_name = k_class;
        registered = pf_register_class_w(wc) != 0;
        hwnd = pf_create_window_ex_w(0, k_class, u"", PF_WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
        keys().clear();
    }
    ~Beneath()
    {
        // The window goes first, because a window class cannot be unregistered while a window of
        // it exists.
        pf_destroy_window(hwnd);
        pf_unregister_class_w(k_class, 0);
    }
    // Static because the window procedure is a plain function that gets no pointer to the object.
    static std::vector<std::string>& keys()
    {
        static std::vector<std::string> k;
        return k;
    }
    bool registered = false;
    HWND hwnd = 0;

private:
    static constexpr const char16_t* k_class = u"Message Window Test Beneath";
    static LRESULT proc(HWND h, uint32_t m, WPARAM wp, LPARAM lp)
    {
        // A key typed into this window normally leaves two entries: the key down, and the
        // character that the message loop translates from it. Q without Shift gives "dQ" and then
        // "cq".
        if (m == PF_WM_KEYDOWN)
            keys().push_back("d" + std::string(1, char(wp)));
        else if (m == PF_WM_CHAR)
            keys().push_back("c" + std::string(1, char(wp)));
        return pf_def_window_proc_w(h, m, wp, lp);
    }
};

// A box that lets the test act the moment it is activated on the screen,
// while its thread is still opening it, and once its own loop finds
// nothing more to do.
class UserBox : public MessageWindow {
public:
    std::function<void(MessageWindow&)> on_activate;
    std::function<void(MessageWindow&)> on_loop_idle;
    void activate() override
    {
        // The base class goes first, so the window has been activated by the time the test acts on
        // it.
        MessageWindow::activate();
        // The member is emptied before the function runs, so a second activation, even one caused
        // by the function itself, does not run it again.
        if (on_activate)
            std::exchange(on_activate, nullptr)(*this);
    }
    bool on_idle() override
    {
        // Runs once, as on_activate does, and before the base class's own idle work.
        if (on_loop_idle)
            std::exchange(on_loop_idle, nullptr)(*this);
        return MessageWindow::on_idle();
    }
};

// What the user does from the moment a box shows is the answer, though
// its thread is still opening it (a loaded machine's is): keys typed as it
// shows or once it says it is shown, and a click on a button. A key
// pressed in the window beneath before the box showed was not for the box,
// nor are the repeats of that key held since. A box still waiting in its
// loop with nothing more to do answers 5: the input was thrown away.
TEST_F(MessageWindowTest, InputMadeSinceTheBoxShowedAnswersIt)
{
    Beneath beneath;
    ASSERT_TRUE(beneath.registered && beneath.hwnd);
    // AS_IT_SHOWS acts inside activate(), while ONCE_SHOWN acts from the shown hook. Both come
    // before the box's own loop is idle.
    enum class When { AS_IT_SHOWS, ONCE_SHOWN };
    struct Row {
        const char* note;
        When when;
        bool click;
    };
    const Row rows[] = {
        {"N typed as the box shows presses No", When::AS_IT_SHOWS, false},
        {"N typed once the box is shown presses No", When::ONCE_SHOWN, false},
        {"a click on No as the box shows", When::AS_IT_SHOWS, true},
        {"a click on No once the box is shown", When::ONCE_SHOWN, true},
    };
    const auto user = [](MessageWindow& m, bool click) {
        // Makes the input later than the box's appearance. In the key message that follows, bit 30
        // of the parameter says that the key was already down, which marks it as a repeat. Were
        // that Y taken, Yes would answer 0 instead of the expected 1.
        g_clock += 5;
        // Y, which the user pressed before the box came, repeats.
        pf_post_message(m.hwnd, PF_WM_KEYDOWN, 'Y', LPARAM(1u << 30));
        if (click) {
            Rect r;
            m.buttons[1]->rect_get(r);
            // Mouse messages carry y in the high word and x in the low word. The 2 pixels move the
            // point inside the button: left 100 and top 50 give x 102 and y 52.
            const LPARAM at = LPARAM(((r.top + 2) << 16) | (r.left + 2));
            // A click needs both messages, the press and the release, at the same point.
            pf_post_message(m.hwnd, PF_WM_LBUTTONDOWN, PF_MK_LBUTTON, at);
            pf_post_message(m.hwnd, PF_WM_LBUTTONUP, 0, at);
        } else {
            pf_post_message(m.hwnd, PF_WM_KEYDOWN, 'N', 0);
        }
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        Beneath::keys().clear();
        // This fresh Y is posted before the box exists, and the clock then moves on 10 ms, so it
        // is older than the box. It must neither press Yes nor arrive at the window beneath.
        pf_post_message(beneath.hwnd, PF_WM_KEYDOWN, 'Y', 0);
        g_clock += 10;
        UserBox m;
        // A way out if the input is lost: 5 is the number of neither button, so the comparison
        // fails instead of the box waiting for ever.
        m.on_loop_idle = [](MessageWindow& b) { b.answer(5); };
        m.yes_no_buttons_add();
        if (row.when == When::AS_IT_SHOWS)
            m.on_activate = [&](MessageWindow& b) { user(b, row.click); };
        else
            g_on_shown = [&](MessageWindow& b) { user(b, row.click); };
        EXPECT_EQ(m.run(nullptr, "Question", "Go on?", MESSAGE_FIRST_DEFAULT), 1);
        // The function refers to this row. Left in place, it would also run for the next box and
        // post the input a second time.
        g_on_shown = nullptr;
        EXPECT_TRUE(Beneath::keys().empty()) << "a key made before the box reached the window beneath";
    }
}

// Once the box has gone, what the user types is for the window beneath
// and reaches it, though the box's thread has not yet left its run; the
// repeats of the key that answered it, held, do not.
TEST_F(MessageWindowTest, KeysTypedOnceTheBoxHasGoneReachTheWindowBeneath)
{
    Beneath beneath;
    ASSERT_TRUE(beneath.registered && beneath.hwnd);
    UserBox m;
    // The box is answered from inside its own loop, so the keys posted next arrive when its window
    // has gone but run has not returned.
    m.on_loop_idle = [&](MessageWindow& box) {
        box.answer(1);
        g_clock += 5;
        // Bit 30 marks this Enter as the repeat of a held key, while the Q after it has the bit
        // clear and counts as newly typed.
        pf_post_message(beneath.hwnd, PF_WM_KEYDOWN, PF_VK_RETURN, LPARAM(1u << 30));
        pf_post_message(beneath.hwnd, PF_WM_KEYDOWN, 'Q', 0);
    };
    m.yes_no_buttons_add();
    EXPECT_EQ(m.run(nullptr, "Question", "Go on?", MESSAGE_FIRST_DEFAULT), 1);
    // The keys are checked straight after run, with no other message loop in between, so they were
    // delivered before run returned. The Enter would have added an entry of its own.
    EXPECT_EQ(Beneath::keys(), (std::vector<std::string>{"dQ", "cq"}));
}

// The ready-made boxes do not return button numbers throughout. In yes/no/cancel the first button,
// Yes, returns 1 and the second, No, returns 0, while -1 and -2 for closing and the session end
// come through unchanged.
TEST_F(MessageWindowTest, ReadyMadeBoxesAnswerAsTheirCallersCount)
{
    struct Row {
        const char* note;
        std::function<void(MessageWindow&)> act;
        std::function<int()> call;
        int expected;
        std::string buttons;
    };
    const std::vector<Row> rows = {
        {"yes/no/cancel: Yes is 1", [](MessageWindow& m) { m.controls_key_down('Y', 0); },
         [this] { return message_box_yes_no_cancel_w(u"T", u"Save?", 0, &w, nullptr); }, 1, "`Yes `No `Cancel"},
        {"yes/no/cancel: No is 0", [](MessageWindow& m) { m.controls_key_down('N', 0); },
         [this] { return message_box_yes_no_cancel_w(u"T", u"Save?", 0, &w, nullptr); }, 0, "`Yes `No `Cancel"},
        {"yes/no/cancel by Esc", [](MessageWindow& m) { m.controls_key_down(KEY_ESCAPE, 0); },
         [this] { return message_box_yes_no_cancel_w(u"T", u"Save?", MESSAGE_CANCELLABLE, &w, nullptr); }, -1,
         "`Yes `No `Cancel"},
        {"yes/no/cancel at the session end", [](MessageWindow& m) { m.query_end_session(); },
         [this] { return message_box_yes_no_cancel_w(u"T", u"Save?", MESSAGE_CANCELLABLE, &w, nullptr); }, -2,
         "`Yes `No `Cancel"},
        {"retry/abort: Retry", [](MessageWindow& m) { m.controls_key_down('R', 0); },
         [this] { return int(message_box_retry_abort("T", "Again?", &w, nullptr)); }, 1, "`Retry `Abort"},
        {"retry/abort: not cancellable", [](MessageWindow& m) {
             // Esc has to leave the box open, so it takes the A that follows to end it, and Abort
             // returns 0.
             m.controls_key_down(KEY_ESCAPE, 0);
             EXPECT_NE(m.hwnd, 0u);
             m.controls_key_down('A', 0);
         },
         [this] { return int(message_box_retry_abort("T", "Again?", &w, nullptr)); }, 0, "`Retry `Abort"},
        {"branch delete: Yes", [](MessageWindow& m) { m.controls_key_down('Y', 0); },
         [this] { return int(branch_delete_confirm_w(u"Delete the branch?", &w)); }, 1, "`Yes `No"},
        {"save scope: the button's number", [](MessageWindow& m) { m.buttons[1]->click(); },
         [this] {
             Vector<String> texts;
             texts.add(String::from_format("Selection"));
             texts.add(String::from_format("Entire Contents"));
             return save_scope_ask(texts, &w);
         },
         1, "Selection Entire Contents"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        std::string buttons;
        // The captions are collected before the row acts, since the action closes the box.
        g_on_shown = [&](MessageWindow& m) {
            for (auto& b : m.buttons)
                buttons += (buttons.empty() ? "" : " ") + narrow(b->text);
            row.act(m);
        };
        EXPECT_EQ(row.call(), row.expected);
        EXPECT_EQ(buttons, row.buttons);
    }
    // The save scope row has to stay last in the table, because this looks at the last box shown.
    EXPECT_EQ(g_shown.back(), "Save To File||Do you wish to save the current selection or the entire editbox contents?");
}

TEST_F(MessageWindowTest, TipsComeFromTheTextAfterTheMark)
{
    // The window is not run here: its buttons can be examined as soon as they are added.
    MessageWindow m;
    // The text after the mark becomes the tip and takes precedence over the tip passed as the
    // second argument, which does not appear in the result.
    ButtonControl* with = m.button_add("`Word~!~A sentence that explains it.", "ignored", nullptr, nullptr);
    ButtonControl* plain = m.button_add("Plain", nullptr, nullptr, nullptr);
    ButtonControl* wide = m.button_add_w(u"Wi`de~!~Wide tip", nullptr);
    EXPECT_EQ(narrow(with->text), "`Word");
    EXPECT_EQ(with->order_value_get(), 0);
    // Order values count from 0 in the order of adding, for byte and wide captions alike, so the
    // third button has 2.
    EXPECT_EQ(wide->order_value_get(), 2);
    // Each tip entry is put in brackets, so the comparison also proves how many entries there are.
    auto tips = [](Control* c) {
        Vector<TipEntry> list;
        c->tip_text_build(list);
        std::string out;
        for (int i = 0; i < list.count; ++i)
            out += "[" + narrow(list.get(i)->text) + "]";
        return out;
    };
    // The tip starts with the caption without its backtick, followed by a line break and the
    // sentence.
    EXPECT_EQ(tips(with), "[Word\r\nA sentence that explains it.]");
    EXPECT_EQ(tips(plain).find("sentence"), std::string::npos);
    EXPECT_EQ(with->tip_value_get(), plain->tip_value_get());
    String wide_text;
    wide->text_get_wide(wide_text);
    EXPECT_EQ(std::u16string(wide_text.data_w(), size_t(wide_text.length / 2)), u"Wi`de");
    // This compares pointers, so it holds only while the stock hands out the same icon for the
    // same name.
    EXPECT_EQ(wide->icon.pointer, message_stock_icon("Delete"));
}

TEST_F(MessageWindowTest, HeadingAndMessageSplitAtTheFirstLineBreak)
{
    struct Row {
        uint32_t flags;
        const char* text;
        const char* shown;
    };
    const Row rows[] = {
        {MESSAGE_HEADING, "Heading\r\nBody  \r\n", "T|Heading|Body"},
        {MESSAGE_HEADING, "Heading\nline 1\nline 2\t \n", "T|Heading|line 1\nline 2"},
        {MESSAGE_HEADING, "Only a heading", "T|Only a heading|"},
        {0, "No heading\r\nBody\r\n\r\n", "T||No heading\nBody"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        double zoom = 0;
        bool heading_laid_out = false;
        g_on_shown = [&](MessageWindow& m) {
            zoom = m.heading.text_zoom_get();
            // The bound lies below the zoom of 1.4 checked further down, which leaves room for a
            // rounded font size.
            EXPECT_GT(m.heading.font_get().size, m.message.font_get().size * 1.3) << "the heading is larger";
            heading_laid_out = m.heading.is_visible();
            m.answer(0);
        };
        // The comparison below is with the whole record, so the previous row's box has to be
        // removed first.
        g_shown.clear();
        MessageWindow m;
        m.run(&w, "T", row.text, row.flags);
        EXPECT_EQ(g_shown, std::vector<std::string>{row.shown});
        EXPECT_DOUBLE_EQ(zoom, 1.4);
        EXPECT_EQ(heading_laid_out, (row.flags & MESSAGE_HEADING) != 0);
    }
}

TEST_F(MessageWindowTest, DelayedAnswerDisablesTheButtonsForThreeSecondsAndNeverCancels)
{
    g_on_shown = [&](MessageWindow& m) {
        // The caller passes both flags, but the window has already dropped the cancellable one
        // when it shows.
        EXPECT_EQ(m.flags & MESSAGE_CANCELLABLE, 0u) << "0x80 removes 0x10";
        EXPECT_FALSE(buttons_enabled(m));
        // A mnemonic, a click and Esc are each tried against the waiting buttons, and none may
        // close the box.
        m.controls_key_down('O', 0);
        m.buttons[0]->click();
        m.controls_key_down(KEY_ESCAPE, 0);
        EXPECT_NE(m.hwnd, 0u) << "nothing answers while the buttons wait";
        // Five ticks reach 2,500 ms, still inside the delay. The sixth, after the loop, reaches
        // exactly 3,000 ms, which already counts as passed.
        for (int i = 0; i < 5; ++i) {
            tick(m, 500);
            EXPECT_FALSE(buttons_enabled(m)) << "after " << (i + 1) * 500 << " ms";
        }
        tick(m, 500);
        EXPECT_TRUE(buttons_enabled(m)) << "enabled once 3,000 ms have passed";
        EXPECT_EQ(m.flags & MESSAGE_DELAYED, 0u);
        // An interval of 0 means the timer no longer runs. The delay was the only thing this box
        // needed it for.
        EXPECT_EQ(pf_timer_interval_get(m.hwnd, MESSAGE_TIMER), 0u) << "nothing left to wait for";
        // The cancellable flag was removed for good, not suspended for the delay, so Esc stays
        // without effect after the buttons are enabled.
        m.controls_key_down(KEY_ESCAPE, 0);
        EXPECT_NE(m.hwnd, 0u) << "Esc still answers nothing";
        m.controls_key_down('C', 0);
    };
    MessageWindow m;
    m.ok_cancel_buttons_add();
    EXPECT_EQ(m.run(&w, "Wait", "Read this first.", MESSAGE_DELAYED | MESSAGE_CANCELLABLE), 1);
}

TEST_F(MessageWindowTest, AutomaticAnswerAfterThirtySeconds)
{
    struct Row {
        uint32_t flags;
        int result;
    };
    // These results are not button numbers. Pressing No in a box with the same two buttons answers
    // 1, while here the automatic yes gives 1 and the automatic no gives 0. With both flags set,
    // no wins.
    const Row rows[] = {{MESSAGE_AUTO_YES, 1}, {MESSAGE_AUTO_NO, 0}, {MESSAGE_AUTO_NO | MESSAGE_AUTO_YES, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.flags);
        g_on_shown = [&](MessageWindow& m) {
            EXPECT_EQ(pf_timer_interval_get(m.hwnd, MESSAGE_TIMER), 500u);
            // 59 ticks of 500 ms make 29,500 ms. The tick after them reaches 30,000 ms and has to
            // close the box, since nothing else here answers it.
            for (int i = 0; i < 59; ++i)
                tick(m, 500);
            EXPECT_NE(m.hwnd, 0u) << "29,500 ms: still open";
            tick(m, 500);
        };
        MessageWindow m;
        m.yes_no_buttons_add();
        EXPECT_EQ(m.run(&w, "Auto", "Answers itself.", row.flags), row.result);
    }
}

TEST_F(MessageWindowTest, WidthFollowsTheTextUnlessItHoldsATab)
{
    // Opens a box, measures it while it is on the screen and closes it again. The width is
    // returned by value, so several boxes can be compared.
    auto width_of = [&](const char* text, uint32_t flags) {
        int width = 0;
        g_on_shown = [&](MessageWindow& m) {
            const Rect r = m.rect_get();
            // The right edge belongs to the rectangle, hence the 1: a left of 0 and a right of 99
            // make a width of 100.
            width = r.right - r.left + 1;
            m.answer(0);
        };
        MessageWindow m;
        m.run(&w, "W", text, flags);
        return width;
    };
    const int narrow_text = width_of("ab", 0);
    const int with_tab = width_of("a\tb", 0);
    EXPECT_GT(with_tab, narrow_text) << "a tab keeps the window at its class's width";
    EXPECT_EQ(width_of("a\tb", MESSAGE_FREE_WIDTH), with_tab);
    // The classes: narrow < normal < wide < widest while the text needs it.
    const std::string long_text(2000, 'x');
    // 2,000 characters without a space ask for more width than the narrower classes give, so the
    // class limits decide the width and not the text.
    const int normal = width_of(long_text.c_str(), 0);
    const int narrow_class = width_of(long_text.c_str(), MESSAGE_NARROW);
    const int wide_class = width_of(long_text.c_str(), MESSAGE_WIDE);
    const int widest = width_of(long_text.c_str(), MESSAGE_WIDEST);
    EXPECT_LT(narrow_class, normal);
    EXPECT_LT(normal, wide_class);
    // Equality is allowed here because the limit of 90% of the work area may hold both classes to
    // the same width.
    EXPECT_LE(wide_class, widest);
    const Rect area = w.monitor_work_area_get();
    // A work area from 0 to 1919 is 1,920 wide, which makes the limit 1,728.
    EXPECT_LE(widest, int((area.right - area.left + 1) * 0.9)) << "never over 90% of the work area";
}

TEST_F(MessageWindowTest, CheckboxesInColumnsAndTheFirstOnesStateWrittenOnClose)
{
    // The window keeps the address and writes to it when it closes, so the variable has to live
    // until run has returned.
    bool keep = false;
    g_on_shown = [&](MessageWindow& m) {
        ASSERT_EQ(m.checkboxes.size(), 3u);
        const Rect a = m.checkboxes[0]->outer_rect(), b = m.checkboxes[1]->outer_rect(),
                   c = m.checkboxes[2]->outer_rect();
        EXPECT_EQ(a.top, b.top) << "two on the first row";
        EXPECT_GT(b.left, a.right);
        EXPECT_GT(c.top, a.bottom) << "the third on the next";
        EXPECT_EQ(c.left, a.left);
        EXPECT_FALSE(keep) << "written only when the window closes";
        // The box is ticked by the test and closed by OK. The false checked just before and the
        // true found after run show that closing is what writes the value.
        m.checkboxes[0]->checked_set(true);
        m.controls_key_down('O', 0);
    };
    MessageWindow m;
    m.checkbox_columns = 2;
    m.checkbox_add("Always ask this question", &keep, "Ask again next time.");
    // A null pointer means there is no variable to start from or to write back to.
    m.checkbox_add("Keep original date", nullptr, nullptr);
    m.checkbox_add("Move to trash", nullptr, nullptr);
    m.ok_button_add();
    EXPECT_EQ(m.run(&w, "Ask", "The three choices below apply to every message of the selection, not only to this one.", 0), 0);
    EXPECT_TRUE(keep);

    // A given value is the box's start; Esc writes the state as well.
    bool permanent = true;
    g_on_shown = [&](MessageWindow& m2) {
        EXPECT_TRUE(m2.checkboxes[0]->is_checked());
        // The state is changed from its start value before Esc, so the false found after run can
        // only have been written by the close.
        m2.checkboxes[0]->checked_set(false);
        m2.controls_key_down(KEY_ESCAPE, 0);
    };
    MessageWindow m2;
    m2.checkbox_add("My choice is permanent", &permanent, nullptr);
    EXPECT_EQ(m2.run(&w, "Ask", "Go on?", MESSAGE_CANCELLABLE), -1);
    EXPECT_FALSE(permanent);
}

TEST_F(MessageWindowTest, ArrowsMoveTheFocusAndCtrlCCopiesTheMessage)
{
    g_on_shown = [&](MessageWindow& m) {
        ASSERT_EQ(m.focused_control_get(), m.buttons[0].get()) << "the first button takes the focus";
        // The focus goes 0, 1, 2, 1, 0: Right and Down both move forward, Up and Left both move
        // back. Each step starts where the last one ended, so their order matters.
        const struct {
            uint32_t key;
            int focus;
        } steps[] = {{KEY_RIGHT, 1}, {KEY_DOWN, 2}, {KEY_UP, 1}, {KEY_LEFT, 0}};
        for (const auto& s : steps) {
            m.controls_key_down(s.key, 0);
            EXPECT_EQ(m.focused_control_get(), m.buttons[size_t(s.focus)].get()) << s.key;
        }
        // With Ctrl held, C copies the message. Without it the same key would press Cancel and
        // close the box.
        m.controls_key_down('C', KEY_MOD_CTRL);
        EXPECT_EQ(edit_test::clipboard_text_w(), u"Copy me, please.");
        // Emptied so that the next check can pass only if the menu command makes a copy of its
        // own.
        edit_test::clipboard_empty();
        m.command(MESSAGE_COMMAND_COPY);
        EXPECT_EQ(edit_test::clipboard_text_w(), u"Copy me, please.");
        m.answer(2);
    };
    MessageWindow m;
    m.yes_no_buttons_add();
    m.cancel_button_add();
    EXPECT_EQ(m.run(&w, "Keys", "Copy me, please.", 0), 2);
}

TEST_F(MessageWindowTest, EachIconShowsItsPictureAndPlaysItsSoundUnlessMuted)
{
    struct Row {
        uint32_t flags;
        const char* picture;
        const char* sound;
    };
    const Row rows[] = {
        {MESSAGE_ICON_ERROR, "Error", "SystemHand"},
        {MESSAGE_ICON_INFORMATION, "Information", "SystemAsterisk"},
        {MESSAGE_ICON_WARNING, "Warning", "SystemExclamation"},
        {MESSAGE_ICON_QUESTION, "Question", "SystemQuestion"},
        {MESSAGE_ICON_ABORT, "Abort", "SystemQuestion"},
        {MESSAGE_ICON_DEATH, "Death", "SystemExclamation"},
        {MESSAGE_ICON_SUCCESS, "Success", "SystemAsterisk"},
    };
    // False comes before true, so the setting is still on when the loop ends. The menu check at
    // the end of the test relies on finding it on.
    for (const bool muted : {false, true}) {
        setting_write(SETTING_ID_SOUND_DISABLE_MW, 0, Var(muted));
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.picture) + (muted ? " muted" : ""));
            Icon* shown_icon = nullptr;
            int square = 0;
            g_on_shown = [&](MessageWindow& m) {
                ASSERT_NE(m.icon, nullptr);
                shown_icon = m.icon->icon;
                square = m.icon->display_width;
                EXPECT_EQ(m.icon->display_height, m.icon->display_width);
                m.answer(0);
            };
            MessageWindow m;
            m.run(&w, "Icon", "A message.", row.flags);
            EXPECT_EQ(shown_icon, message_stock_icon(row.picture));
            EXPECT_NE(shown_icon, nullptr);
            // The picture is square, and its side is the size the window itself reports.
            EXPECT_EQ(square, m.icon_size_get());
            EXPECT_EQ(system_sounds(), muted ? "" : row.sound);
            // Silent boxes never sound.
            g_on_shown = [](MessageWindow& m2) { m2.answer(0); };
            MessageWindow s;
            s.run(&w, "Icon", "A message.", row.flags | MESSAGE_SILENT);
            // The box before this one may have played its sound. An empty result here depends on
            // the previous system_sounds() call having taken that sound out of the record.
            EXPECT_EQ(system_sounds(), "");
        }
    }
    // The window menu's option toggles the setting.
    g_on_shown = [](MessageWindow& m) {
        Menu menu;
        m.window_menu_extend(&menu);
        MenuOption* mute = menu.option_find(MESSAGE_COMMAND_MUTE);
        ASSERT_NE(mute, nullptr);
        EXPECT_TRUE(mute->checked_get());
        // The command is sent twice: the first turns the setting off and the second turns it on
        // again, which proves a toggle and not a fixed value.
        m.command(MESSAGE_COMMAND_MUTE);
        EXPECT_FALSE(setting_get_bool(SETTING_ID_SOUND_DISABLE_MW));
        m.command(MESSAGE_COMMAND_MUTE);
        EXPECT_TRUE(setting_get_bool(SETTING_ID_SOUND_DISABLE_MW));
        m.answer(0);
    };
    MessageWindow m;
    m.run(&w, "Icon", "A message.", 0);
}

TEST_F(MessageWindowTest, GroupedButtonsSitInAGroupBoxAndTheFirstTakesNoFocus)
{
    g_on_shown = [&](MessageWindow& m) {
        ASSERT_NE(m.button_group, nullptr);
        EXPECT_EQ(m.button_group->items.count, 3);
        for (auto& b : m.buttons) {
            EXPECT_TRUE(b->button_flags & BUTTON_SMALL);
            // The top left corner of each button has to lie inside the group's rectangle.
            EXPECT_TRUE(m.button_group->outer_rect().contains(Point(b->outer_rect().left, b->outer_rect().top)));
        }
        // Differs from buttons in a plain row, where the first one takes the focus when the box
        // shows.
        EXPECT_NE(m.focused_control_get(), m.buttons[0].get());
        m.buttons[2]->click();
    };
    MessageWindow m;
    m.button_add("One", nullptr, nullptr, nullptr);
    m.button_add("Two", nullptr, nullptr, nullptr);
    m.button_add("Three", nullptr, nullptr, nullptr);
    EXPECT_EQ(m.run(&w, "Grouped", "Choose one.", MESSAGE_GROUPED_BUTTONS), 2);
}


// A message that wraps gets the height of its lines and its margins, with
// its buttons in a row or in their group: the last line was cut off when
// the margins were left out of the measure.
TEST_F(MessageWindowTest, AWrappedMessageShowsAllItsLines)
{
    // 0 lays the buttons out in a row, the other value puts them in a group. Both layouts have to
    // leave the message its full height.
    for (const uint32_t kind : {uint32_t(0), uint32_t(MESSAGE_GROUPED_BUTTONS)}) {
        SCOPED_TRACE(kind);
        int height = 0, needed = 0;
        g_on_shown = [&](MessageWindow& m) {
            height = m.message.outer_rect().bottom - m.message.outer_rect().top + 1;
            // content_height() leaves the margins out, so they are added. Their height in pixels
            // depends on the device context the text is laid out for.
            needed = m.message.layout_text.content_height() +
                     m.message.layout_text.margins.height_px(m.message.layout_text.dc);
            m.answer(0);
        };
        MessageWindow m;
        m.button_add("Keep `both~!~Keep the message in both folders.", nullptr, nullptr, nullptr);
        m.button_add("`Move~!~Move it to the other folder.", nullptr, nullptr, nullptr);
        m.run(&w, "Grouped",
              "A message with the same subject is already in the folder \"Archive\".  What shall be done with this "
              "one?  It may also be moved, or left where it is for now, until the folder is tidied up.",
              MESSAGE_ICON_QUESTION | kind);
        // Without this, a height and a need of 0 would satisfy the comparison that follows.
        EXPECT_GT(needed, 0);
        EXPECT_GE(height, needed);
    }
}

TEST_F(MessageWindowTest, TextMessageWindowIsTitledErrorAndShowsItsDetail)
{
    bool detail_shown = false;
    uint32_t layout = 0;
    g_on_shown = [&](MessageWindow& m) {
        // The cast is valid because both boxes this test opens are TextMessageWindow objects.
        auto& t = static_cast<TextMessageWindow&>(m);
        detail_shown = t.detail.is_visible() && t.detail.parent_get() == &m;
        layout = m.layout_flags;
        EXPECT_TRUE(m.flags & MESSAGE_FREE_WIDTH);
        // Keys aimed at the detail stay with it.
        EXPECT_FALSE(t.key_to_control(&t.detail, KEY_DOWN, 0));
        m.controls_key_down(KEY_ESCAPE, 0);
    };
    TextMessageWindow t;
    // The box has no buttons of its own and flags of 0, and Esc still closes it with -1.
    EXPECT_EQ(t.run_w(&w, u"It failed.", u"line 1\r\nline 2", 0), -1) << "the added OK makes it cancellable";
    EXPECT_EQ(g_shown.back(), "Error|" "|It failed.");
    EXPECT_TRUE(detail_shown);
    EXPECT_EQ(layout, LAYOUT_GROW);

    // A blank detail keeps the plain layout.
    g_on_shown = [&](MessageWindow& m) {
        detail_shown = static_cast<TextMessageWindow&>(m).detail.is_visible();
        layout = m.layout_flags;
        m.answer(0);
    };
    TextMessageWindow blank;
    // White space alone counts as no detail, so the detail control stays hidden and the window
    // keeps LAYOUT_FIT.
    blank.detail_set(" \r\n\t");
    blank.run(&w, "Report", "Nothing more.", "", 0);
    EXPECT_FALSE(detail_shown);
    EXPECT_EQ(layout, LAYOUT_FIT);
}

TEST_F(MessageWindowTest, TheLowerLibrariesBoxesAreMessageWindows)
{
    g_on_shown = [](MessageWindow& m) {
        // Answers any of these boxes by the number of its buttons: C presses Cancel where there
        // are several, O presses the single OK.
        m.controls_key_down(m.buttons.size() > 1 ? 'C' : 'O', 0);
    };
    batch_message_show("The script failed.", "Error");
    // Setting the windows returns the previous set, so swapping an empty set in is how the
    // installed one is read. The call after it has to put that set back before any box is asked
    // for.
    AssociationWindows windows = association_windows_set(AssociationWindows{});
    association_windows_set(windows);
    ASSERT_NE(windows.message, nullptr);
    EXPECT_EQ(windows.message(w.hwnd, String::from_format("Replace?"), "Associate", ASSOC_BOX_QUESTION),
              ASSOC_ANSWER_CANCEL);
    EXPECT_EQ(windows.message(w.hwnd, String::from_format("Done."), "Associate", ASSOC_BOX_SUCCESS), ASSOC_ANSWER_OK);
    EXPECT_EQ(g_shown, (std::vector<std::string>{"Error||The script failed.", "Associate||Replace?",
                                                 "Associate||Done."}));

    // Off the GUI thread no window shows: the box is answered as closed.
    g_shown.clear();
    int answer = 0;
    std::thread other([&] {
        MessageBoxRequest r;
        r.title = "Elsewhere";
        r.text = "From a worker.";
        answer = message_window_show(r);
    });
    // answer is written by the other thread, so it may be read only after the join.
    other.join();
    EXPECT_EQ(answer, -1);
    EXPECT_TRUE(g_shown.empty());

    // Uninstalled, the boxes go back to standard error.
    message_windows_uninstall();
    // This box is not answered by any key. It has to return without showing a window, and the
    // record stays empty.
    message_box("Gone", "No window.", 0, &w, nullptr);
    EXPECT_TRUE(g_shown.empty());
    // TearDown uninstalls the windows, so they are installed again to leave the state it expects.
    message_windows_install();
}

TEST_F(MessageWindowTest, AWindowWithoutButtonsGetsOkAndNoneBecomesTheMainWindow)
{
    // Stays set for both boxes below, so the second one is also checked for its single OK button
    // and answered by O.
    g_on_shown = [](MessageWindow& m) {
        EXPECT_EQ(m.buttons.size(), 1u);
        EXPECT_NE(main_window_get(), &m);
        m.controls_key_down('O', 0);
    };
    MessageWindow m;
    // Without an owner and with a null message the box still runs. The null message shows as empty
    // text, and O answers 0, the number of the added OK.
    EXPECT_EQ(m.run(nullptr, "No owner", nullptr, 0), 0);
    EXPECT_EQ(g_shown.back(), "No owner||");
    // The next box still runs: no quit was left behind.
    MessageWindow again;
    EXPECT_EQ(again.run(nullptr, "Again", "Still here.", 0), 0);
}

} // namespace
} // namespace kx
