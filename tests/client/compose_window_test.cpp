// The compose window headless: Send through the checks (with the To field
// disabled and with the checks off), the build and the hand-over; the keys
// that send and those that must not; a second Send during the hand-over;
// an attachment file gone before Send; HTML given as the body going out
// as HTML beside its text, an empty HTML document sending none; the history
// trim; the registry and the shutdown question.

#include "client/compose/compose_window.h"

#include "client/client_close.h"
#include "controls/windows/kx_message_window.h"
#include "core/numbers/kx_numeric.h"
#include "system/process/kx_pump.h"
#include "tests/controls/controls_world.h"
#include "tests/message/python_pipe.h"
#include "tests/support/string_text.h"
#include "window/kx_message_box.h"
#include "window/kx_window_input.h"

#include "core/text/kx_codepage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

using namespace ostrel;
using test_world::s8;

namespace {

std::vector<std::string> g_boxes;
int g_box_answer = -1;
int box_recorder(const kx::MessageBoxRequest& r)
{
    g_boxes.push_back(std::string(r.title ? r.title : "") + "|" + (r.text ? r.text : ""));
    return g_box_answer;
}

std::vector<std::string> g_handed;
std::function<void(ComposeWindow&)> g_during_hand_over;
bool recording_hand_over(ComposeWindow& w, kx::String& mime, kx::String&)
{
    g_handed.push_back(mime.length > 0 ? std::string(mime.data, size_t(mime.length)) : "");
    if (g_during_hand_over)
        g_during_hand_over(w);
    return true;
}

std::vector<std::string> g_questions;
int g_shutdown_answer = COMPOSE_SHUTDOWN_CANCEL;
void answer_question(kx::MessageWindow& m)
{
    g_questions.push_back(m.title.length > 0 ? std::string(m.title.data, size_t(m.title.length)) : "");
    m.answer(g_shutdown_answer);
}

std::string narrow(const kx::String& s) { return s.length > 0 && s.data ? std::string(s.data, size_t(s.length)) : ""; }

// Python's email package and html5lib on a sent message.
std::string python_pipe_read(const std::string& mime)
{
    const std::string script =
        "import sys, email, email.policy, html5lib\n"
        "m = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=email.policy.default)\n"
        "print('type=' + m.get_content_type())\n"
        "h = m.get_body(('html',)); t = m.get_body(('plain',))\n"
        "doc = html5lib.parse(h.get_content(), namespaceHTMLElements=False) if h else None\n"
        "print('html=%d' % (h is not None))\n"
        "print('bold=%d' % any(b.text == 'Bob' for b in doc.iter('b')) if doc is not None else 'bold=0')\n"
        "print('caret=%d' % ('CARET' in h.get_content()) if h else 'caret=0')\n"
        "print('text=%d' % (t is not None and 'Hello Bob' in t.get_content() and 'Bye & thanks' in t.get_content()))\n";
    std::string out;
    EXPECT_TRUE(python_pipe::run(script, mime, out)) << out;
    return out;
}

class ComposeWindowTest : public kx::controls_world::ControlsTest {
public:
    void SetUp() override
    {
        ControlsTest::SetUp();
        g_boxes.clear();
        g_handed.clear();
        g_questions.clear();
        g_box_answer = -1;
        g_during_hand_over = nullptr;
        previous_box = kx::message_box_hook_set(box_recorder);
        previous_hand_over = compose_hand_over_set(recording_hand_over);
        previous_shown = kx::MessageWindow::shown_hook_set(answer_question);
    }
    void TearDown() override
    {
        kx::MessageWindow::shown_hook_set(previous_shown);
        compose_hand_over_set(previous_hand_over);
        kx::message_box_hook_set(previous_box);
        g_during_hand_over = nullptr;
        ControlsTest::TearDown();
    }

    // A window on the screen with From, To, Subject and body filled.
    static void open(ComposeWindow& w, const char16_t* from = u"Ann <ann@example.test>",
                     const char16_t* to = u"bob@example.net", const char16_t* body = u"Hello Bob")
    {
        ASSERT_TRUE(w.window_setup(nullptr, "New Message"));
        w.from_field.text_set_w(from);
        w.to_field.text_set_w(to);
        w.subject_field.text_set_w(u"Figures");
        w.text_body_set(body);
        kx::messages_pump_no_input();
    }
    static bool open_now(ComposeWindow& w) { return kx::WindowBase::is_valid(&w) && w.hwnd != 0; }

    kx::MessageBoxHook previous_box = nullptr;
    ComposeHandOver previous_hand_over = nullptr;
    kx::MessageWindow::ShownHook previous_shown = nullptr;
};

TEST_F(ComposeWindowTest, SendRunsTheChecksOfTheWindowsFieldsAndClosesOnlyWhenTheyPass)
{
    struct Case {
        const char16_t* from;
        const char16_t* to;
        const char16_t* body;
        bool to_enabled;
        bool validate;
        int blank_answer; // the "Send blank message?" box's answer
        bool sent;
        const char* balloon;
        const char* box;
    };
    const Case cases[] = {
        {u"Ann <ann@example.test>", u"bob@example.net", u"Hi", true, true, -1, true, "", ""},
        {u"  \r\n\t", u"bob@example.net", u"Hi", true, true, -1, false, "The From: header must be specified.", ""},
        {u"ann at example", u"bob@example.net", u"Hi", true, true, -1, false,
         "The From: header does not contain a legal email address.", ""},
        {u"ann@example.test", u"   ", u"Hi", true, true, -1, false,
         "Please enter the recipient's email address in the To: field.", ""},
        {u"ann@example.test", u"bob(at)example", u"Hi", true, true, -1, false, "The To: email address is not valid.",
         ""},
        // Two addresses pass without each being checked.
        {u"ann@example.test", u"bob(at)example, carol@example.net", u"Hi", true, true, -1, true, "", ""},
        // The To field disabled: no recipient asked for.
        {u"ann@example.test", u"", u"Hi", false, true, -1, true, "", ""},
        // The checks off: nothing is checked.
        {u"", u"", u"Hi", true, false, -1, true, "", ""},
        // A blank body asks; No keeps the window, Yes sends.
        {u"ann@example.test", u"bob@example.net", u"  ", true, true, 1, false, "",
         "Send blank message?|There is no message body.  Send anyway?"},
        {u"ann@example.test", u"bob@example.net", u"", true, true, 0, true, "",
         "Send blank message?|There is no message body.  Send anyway?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.balloon) + " / " + c.box);
        g_boxes.clear();
        g_handed.clear();
        g_box_answer = c.blank_answer;
        ComposeWindow w;
        w.to_enabled = c.to_enabled ? 1 : 0;
        w.validate_on_send = c.validate ? 1 : 0;
        open(w, c.from, c.to, c.body);
        EXPECT_EQ(!w.to_field.flag_test(kx::CONTROL_DISABLED), c.to_enabled);
        w.command(COMPOSE_COMMAND_SEND);
        kx::messages_pump_no_input();
        EXPECT_EQ(g_handed.size(), c.sent ? 1u : 0u);
        EXPECT_EQ(open_now(w), !c.sent);
        EXPECT_EQ(w.result, c.sent ? 1 : 0);
        EXPECT_EQ(narrow(w.check_message), c.balloon);
        if (*c.box) {
            ASSERT_EQ(g_boxes.size(), 1u);
            EXPECT_EQ(g_boxes[0], c.box);
        } else {
            EXPECT_TRUE(g_boxes.empty());
        }
        if (!c.sent) {
            // Nothing the user wrote is lost.
            EXPECT_EQ(w.text_body.units_get(), std::u16string(c.body));
            EXPECT_EQ(w.subject_field.units_get(), u"Figures");
            w.destroy(0);
        }
    }
}

TEST_F(ComposeWindowTest, TheMessageHandedOverIsPlainTextWithTheTypedHeaders)
{
    ComposeWindow w;
    open(w, u"Ann <ann@example.test>", u"bob@example.net", u"Hello Bob,\nsee you.");
    w.importance_check.checked_set(true);
    w.importance_list.select(2);
    w.dsn_check.checked_set(true);
    ASSERT_TRUE(w.send());
    ASSERT_EQ(g_handed.size(), 1u);
    const std::string& m = g_handed[0];
    // The delivery notification's header comes first of all.
    EXPECT_EQ(m.rfind("X-DSN: 2\r\n", 0), 0u) << m;
    EXPECT_NE(m.find("Subject: Figures\r\n"), std::string::npos);
    EXPECT_NE(m.find("To: bob@example.net\r\n"), std::string::npos);
    EXPECT_NE(m.find("Importance: High\r\n"), std::string::npos);
    EXPECT_EQ(m.find("Sensitivity:"), std::string::npos);
    EXPECT_NE(m.find("text/plain"), std::string::npos);
    EXPECT_EQ(m.find("text/html"), std::string::npos);
    EXPECT_NE(m.find("Hello Bob,\r\nsee you."), std::string::npos);
    EXPECT_EQ(narrow(w.sent_mime), m);
}

TEST_F(ComposeWindowTest, OnlyCtrlEnterAloneSends)
{
    struct Case {
        uint32_t modifiers;
        bool on_ctrl_enter;
        bool sent;
    };
    const Case cases[] = {
        {kx::KEY_MOD_CTRL, true, true},
        {kx::KEY_MOD_CTRL | kx::KEY_MOD_SHIFT, true, false},
        {kx::KEY_MOD_CTRL | kx::KEY_MOD_ALT, true, false},
        {kx::KEY_MOD_CTRL, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.modifiers) + (c.on_ctrl_enter ? " on" : " off"));
        g_handed.clear();
        ComposeWindow w;
        w.send_on_ctrl_enter = c.on_ctrl_enter ? 1 : 0;
        open(w);
        w.key_hook(int32_t(kx::KEY_ENTER), c.modifiers);
        kx::messages_pump_no_input();
        EXPECT_EQ(g_handed.size(), c.sent ? 1u : 0u);
        EXPECT_EQ(open_now(w), !c.sent);
        if (open_now(w))
            w.destroy(0);
    }
}

TEST_F(ComposeWindowTest, ASecondSendDuringTheHandOverDoesNothing)
{
    ComposeWindow w;
    open(w);
    bool second = true;
    g_during_hand_over = [&](ComposeWindow& win) {
        EXPECT_EQ(win.sending, 1);
        second = win.send();
        win.command(COMPOSE_COMMAND_SEND);
    };
    EXPECT_TRUE(w.send());
    EXPECT_FALSE(second);
    EXPECT_EQ(g_handed.size(), 1u);
    EXPECT_FALSE(open_now(w));
}

// The window's run answers 1 once the message was handed over and 0 when
// it was cancelled: the compose command queues the message only on 1.
TEST_F(ComposeWindowTest, RunAnswersWhetherTheMessageWasHandedOver)
{
    for (const int32_t command : {COMPOSE_COMMAND_SEND, COMPOSE_COMMAND_CANCEL}) {
        SCOPED_TRACE(command);
        g_handed.clear();
        ComposeWindow w;
        open(w);
        ASSERT_TRUE(w.command_post(command));
        EXPECT_EQ(w.run(), command == COMPOSE_COMMAND_SEND ? 1 : 0);
        EXPECT_EQ(g_handed.size(), command == COMPOSE_COMMAND_SEND ? 1u : 0u);
        EXPECT_FALSE(open_now(w));
    }
}

TEST_F(ComposeWindowTest, AnAttachmentGoneBeforeSendIsAnErrorAndTheWindowStaysAsItWas)
{
    ComposeWindow w;
    open(w);
    kx::Vector<ComposeAttachment> list;
    ComposeAttachment a;
    a.name = s8("figures.csv");
    a.path = s8("/nonexistent-ostrel-test/figures.csv");
    list.add(a);
    w.attachments_set(list);
    EXPECT_EQ(w.attachment_filename_w(0), u"figures.csv");
    EXPECT_FALSE(w.send());
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].rfind("Error|", 0), 0u);
    EXPECT_NE(g_boxes[0].find("figures.csv"), std::string::npos) << g_boxes[0];
    EXPECT_TRUE(g_handed.empty());
    EXPECT_TRUE(open_now(w));
    EXPECT_EQ(w.sending, 0);
    EXPECT_EQ(w.to_field.units_get(), u"bob@example.net");
    EXPECT_EQ(w.attachments.count, 1);
    w.destroy(0);
}

TEST_F(ComposeWindowTest, HtmlGivenStaysHtmlAndGoesOutBesideTextMadeFromIt)
{
    ComposeWindow w;
    open(w, u"Ann <ann@example.test>", u"bob@example.net", u"");
    // What was typed at the caret may stand inside its anchor.
    w.html_body_set("<html><body><p>Hello <b>Bob</b></p><p><a name=\"CARET\">Bye &amp; thanks</a></p></body></html>");
    EXPECT_TRUE(w.text_body.units_get().empty());
    kx::String html;
    w.html_body_get(html);
    EXPECT_NE(narrow(html).find("<b>Bob</b>"), std::string::npos);
    // Opened as a user opens it: the HTML Body item, the editor.
    w.show_initial();
    EXPECT_EQ(w.item_bar.current, w.html_item);
    EXPECT_EQ(w.html_body.view_get(), ROVE_FOLDER_EDIT);
    ASSERT_TRUE(w.send());
    ASSERT_EQ(g_handed.size(), 1u);
    const std::string out = python_pipe_read(g_handed[0]);
    EXPECT_NE(out.find("type=multipart/alternative"), std::string::npos) << out;
    EXPECT_NE(out.find("html=1"), std::string::npos) << out;
    EXPECT_NE(out.find("bold=1"), std::string::npos) << out;
    EXPECT_NE(out.find("caret=0"), std::string::npos) << out;
    EXPECT_NE(out.find("text=1"), std::string::npos) << out;
}

TEST_F(ComposeWindowTest, AnEmptyHtmlDocumentIsNoHtmlPart)
{
    ComposeWindow w;
    open(w, u"Ann <ann@example.test>", u"bob@example.net", u"");
    w.show_initial();
    EXPECT_EQ(w.html_body.view_get(), ROVE_FOLDER_EDIT);
    // The user goes to the text body instead.
    w.text_body_set(u"Only text.");
    ASSERT_TRUE(w.send());
    ASSERT_EQ(g_handed.size(), 1u);
    EXPECT_EQ(g_handed[0].find("text/html"), std::string::npos) << g_handed[0];
    EXPECT_NE(g_handed[0].find("Only text."), std::string::npos);
}

TEST_F(ComposeWindowTest, HistoryTrimDeletesEntriesAtRandomUntilFiveHundredRemain)
{
    kx::HistoryComboboxControl field;
    for (int i = 0; i < 503; ++i)
        field.list.entry_add(("entry " + std::to_string(i)).c_str(), i, nullptr, 0);
    (void)kx::random_seed_set(7);
    compose_history_trim(field);
    ASSERT_EQ(field.list.count(), 500);
    // Three different entries are gone; the others stay.
    std::set<int> kept;
    for (int i = 0; i < field.list.count(); ++i)
        kept.insert(field.list.entries[size_t(i)].value);
    EXPECT_EQ(kept.size(), 500u);
    compose_history_trim(field);
    EXPECT_EQ(field.list.count(), 500);
}

TEST_F(ComposeWindowTest, TheShutdownAsksTheNewestWindow)
{
    EXPECT_EQ(compose_window_shutdown_ask(), 0);
    ComposeWindow older, newer;
    open(older);
    open(newer, u"Ann <ann@example.test>", u"", u"Draft");
    ASSERT_EQ(compose_windows().count, 2);
    EXPECT_EQ(*compose_windows().get(1), &newer);

    // Cancel stops the shutdown; the window stays.
    g_shutdown_answer = COMPOSE_SHUTDOWN_CANCEL;
    EXPECT_EQ(compose_window_shutdown_ask(), 2);
    EXPECT_EQ(g_questions, std::vector<std::string>{"Shutdown"});
    EXPECT_TRUE(open_now(newer));

    // Send whose checks refuse the message: the shutdown stops, the window
    // stays open with its text.
    g_shutdown_answer = COMPOSE_SHUTDOWN_SEND;
    EXPECT_EQ(compose_window_shutdown_ask(), 2);
    EXPECT_TRUE(open_now(newer));
    EXPECT_TRUE(g_handed.empty());

    // Discard closes it and leaves the registry; the next question meets
    // the older window.
    g_shutdown_answer = COMPOSE_SHUTDOWN_DISCARD;
    EXPECT_EQ(compose_window_shutdown_ask(), 1);
    EXPECT_FALSE(open_now(newer));
    ASSERT_EQ(compose_windows().count, 1);
    EXPECT_EQ(*compose_windows().get(0), &older);

    // Send with passing checks sends it; the shutdown is asked again.
    g_shutdown_answer = COMPOSE_SHUTDOWN_SEND;
    EXPECT_EQ(compose_window_shutdown_ask(), 2);
    EXPECT_EQ(g_handed.size(), 1u);
    EXPECT_FALSE(open_now(older));
    EXPECT_EQ(compose_windows().count, 0);
    EXPECT_EQ(compose_window_shutdown_ask(), 0);
    EXPECT_FALSE(compose_windows_registry_remove(&older));
}

// Closing by the close box or Alt+F4 with something typed asks what to do
// with the message; an untouched window, Cancel and a sent message close
// without asking.
TEST_F(ComposeWindowTest, ClosingWithTypedWorkAsksTheShutdownQuestion)
{
    enum How { CLOSE_BOX, ALT_F4, CANCEL, ESCAPE };
    struct Case {
        const char* note;
        bool typed;
        How how;
        int answer;
        bool asked;
        bool open_after;
        size_t handed;
    };
    const Case cases[] = {
        {"untouched", false, CLOSE_BOX, COMPOSE_SHUTDOWN_CANCEL, false, false, 0},
        {"typed, kept", true, CLOSE_BOX, COMPOSE_SHUTDOWN_CANCEL, true, true, 0},
        {"typed, no answer", true, ALT_F4, -1, true, true, 0},
        {"typed, discarded", true, ALT_F4, COMPOSE_SHUTDOWN_DISCARD, true, false, 0},
        {"typed, sent", true, CLOSE_BOX, COMPOSE_SHUTDOWN_SEND, true, false, 1},
        {"typed, Cancel button", true, CANCEL, COMPOSE_SHUTDOWN_CANCEL, false, false, 0},
        // Escape is no way to close the window: nothing is asked or lost.
        {"typed, Escape", true, ESCAPE, COMPOSE_SHUTDOWN_DISCARD, false, true, 0},
        {"untouched, Escape", false, ESCAPE, COMPOSE_SHUTDOWN_DISCARD, false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        g_questions.clear();
        g_handed.clear();
        ComposeWindow w;
        open(w);
        w.content_mark();
        if (c.typed)
            w.text_body_set(u"Hello Bob, the figures follow.");
        g_shutdown_answer = c.answer;
        switch (c.how) {
        case CLOSE_BOX: (void)w.destroy(kx::CLOSE_ASK); break;
        case ALT_F4: (void)w.key_press(kx::KEY_F4, kx::KEY_MOD_ALT); break;
        case CANCEL: w.command(COMPOSE_COMMAND_CANCEL); break;
        case ESCAPE:
            w.control_focus(&w.text_body, true);
            (void)w.key_down(kx::KEY_ESCAPE, 0);
            break;
        }
        // A Send answer is carried out by the window's own loop.
        kx::messages_pump_no_input();
        EXPECT_EQ(g_questions, c.asked ? std::vector<std::string>{"Shutdown"} : std::vector<std::string>{});
        EXPECT_EQ(open_now(w), c.open_after);
        EXPECT_EQ(g_handed.size(), c.handed);
        if (open_now(w)) {
            // Once the text is back to what the window opened with, it
            // closes without a question.
            g_questions.clear();
            w.text_body_set(u"Hello Bob");
            (void)w.destroy(kx::CLOSE_ASK);
            EXPECT_TRUE(g_questions.empty());
            EXPECT_FALSE(open_now(w));
        }
    }
}

// The merge marks the caret as a byte offset of its UTF-8 text with CR LF
// line ends; the body puts it at the same place of its own text: in a
// reply above the signature, whatever the text before it holds.
TEST_F(ComposeWindowTest, TheCaretOfAMergedBodyLandsWhereTheTemplateSetIt)
{
    ComposeWindow w;
    open(w);
    struct Case {
        const char* head; // up to the caret
        const char* tail; // after it
    };
    const Case cases[] = {
        {"In response to your message on 3 Dec\r\n\r\n", "\r\n\r\n-- \r\nAnn\r\n"},
        {"Bonjour Ren\xc3\xa9" "e, le 3 d\xc3\xa9" "c.\r\n\r\n", "\r\n\r\n-- \r\nAnn\r\n"},
        {"\xe4\xbd\xa0\xe5\xa5\xbd \xf0\x9f\x98\x80\r\n", "\r\nSig"},
        {"", "Hello"},
        {"Hello,\r\n\r\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head);
        const std::string whole = std::string(c.head) + c.tail;
        kx::String body = kx::String::from_cstr(whole.c_str());
        kx::String wide;
        (void)kx::string_to_wide(body, wide, 65001);
        w.text_body_set(std::u16string(wide.data_w() ? wide.data_w() : u"", size_t(wide.length / 2)).c_str());
        const int32_t at = compose_caret_units(body, int32_t(std::strlen(c.head)), w.text_body);
        // The body still holds the whole text, and the caret's place
        // splits it into the two parts as the editbox stores them.
        kx::Editbox tail;
        kx::String tail_wide;
        (void)kx::string_to_wide(kx::String::from_cstr(c.tail), tail_wide, 65001);
        tail.multiline_set(true);
        (void)tail.text_set_w(std::u16string(tail_wide.data_w() ? tail_wide.data_w() : u"",
                                             size_t(tail_wide.length / 2)).c_str());
        const std::u16string shown = w.text_body.units_get();
        ASSERT_LE(size_t(at), shown.size());
        EXPECT_EQ(shown.substr(size_t(at)), tail.units_get());
    }
    // A caret cut inside a character stops before it.
    kx::String cut = kx::String::from_cstr("Ren\xc3\xa9" "e");
    w.text_body_set(u"Ren\u00e9e");
    EXPECT_EQ(compose_caret_units(cut, 4, w.text_body), 3);
}

TEST_F(ComposeWindowTest, TheInstallConnectsTheClientsClosing)
{
    compose_window_install();
    const ComposeCloseFn installed = compose_newest_close_set(nullptr);
    EXPECT_EQ(installed, &compose_window_shutdown_ask);
}

} // namespace
namespace {

// Template mode set while the window shows its HTML body: the text body's
// buttons show when the Text Body item opens.
TEST_F(ComposeWindowTest, TemplateButtonsAddedUnderAHiddenPageShowWithIt)
{
    ComposeWindow w;
    open(w, u"Ann <ann@example.test>", u"bob@example.net", u"");
    w.show_initial();
    ASSERT_EQ(w.item_bar.current, w.html_item);
    w.template_mode_set(true);
    ASSERT_TRUE(w.item_bar.item_select(w.text_item, kx::ITEM_SELECT_NO_SLIDE));
    kx::messages_pump_no_input();
    kx::ButtonControl* b = w.text_body.feature_button_get(0);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->is_visible());
    w.destroy(0);
}

// "&Text" and "&HTML" open only on their item and hold the context menu of
// the control they stand for: the HTML one the open view's.
TEST_F(ComposeWindowTest, TheHtmlMenuOpensOnlyOnItsItemWithTheOpenViewsEntries)
{
    ComposeWindow w;
    open(w, u"Ann <ann@example.test>", u"bob@example.net", u"");
    w.show_initial();
    kx::Menu* text = w.menu_bar_menus.at(1);
    kx::Menu* html = w.menu_bar_menus.at(2);
    ASSERT_NE(html, nullptr);
    EXPECT_EQ(std::string(html->title.data, size_t(html->title.length)), "&HTML");
    EXPECT_FALSE(w.menu_bar_open(1)) << "the Text menu opened on the HTML item";
    w.menu_bar_menu_prepare(html);
    EXPECT_GT(html->count(), 0);
    EXPECT_NE(html->option_find(11366), nullptr) << "the editor's Bold";
    ASSERT_TRUE(w.html_body.view_open(ROVE_FOLDER_RAW));
    w.menu_bar_menu_prepare(html);
    EXPECT_EQ(html->option_find(11366), nullptr);
    EXPECT_NE(html->option_find(16363), nullptr) << "the source editor's Compress HTML";
    ASSERT_TRUE(w.item_bar.item_select(w.text_item, kx::ITEM_SELECT_NO_SLIDE));
    EXPECT_FALSE(w.menu_bar_open(2));
    w.menu_bar_menu_prepare(text);
    EXPECT_GT(text->count(), 0);
    w.destroy(0);
}

} // namespace
