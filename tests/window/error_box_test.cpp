// The error boxes: the 1,024-character rule in both text forms, the
// default title, the owner at the end of the parent's modal chain and a
// minimised parent restored first, the print-error box silent from the
// 16th failure of a run, and the close question's answers.

#include "tests/window/framework_world.h"

#include "platform/runtime/pf_error.h"
#include "system/errors/kx_errors.h"
#include "window/kx_error_box.h"
#include "window/kx_message_box.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kx {
namespace {

// Runs the error-box functions with a message-box hook installed, so each request arrives in
// capture instead of waiting for a user. capture copies the request into g_shown and answers with
// g_answer; the tests then compare the recorded titles, texts, flags and parents. Both globals
// outlive a single test, so the fixture resets them before each one and puts the earlier hook back
// afterwards. A test that depends on the answer must set g_answer before it opens the box.
struct Shown {
    std::string title;
    std::string text;
    std::string detail;
    std::u16string title_w;
    std::u16string text_w;
    std::u16string detail_w;
    uint32_t flags = 0;
    int32_t detail_lines = 0;
    WindowBase* parent = nullptr;
    bool system_modal = false;
    bool parent_was_minimised = false;
};
// The requests in the order they were made. The hook is a plain function with no object to write
// to, so the record lives at file scope.
std::vector<Shown> g_shown;
int g_answer = 0;

// Strings are copied because the request only points at them and the tests read them after the box
// function has returned.
int capture(const MessageBoxRequest& r)
{
    Shown s;
    // A std::string cannot be built from a null pointer, so null is recorded as empty. A test
    // therefore cannot tell a missing text from an empty one.
    s.title = r.title ? r.title : "";
    s.text = r.text ? r.text : "";
    s.detail = r.detail ? r.detail : "";
    s.title_w = r.title_w ? r.title_w : u"";
    s.text_w = r.text_w ? r.text_w : u"";
    s.detail_w = r.detail_w ? r.detail_w : u"";
    s.flags = r.flags;
    s.detail_lines = r.detail_lines;
    s.parent = r.parent;
    s.system_modal = r.system_modal;
    // Read while the request is being made: a look after the call could not tell whether the
    // parent was restored before the box or after it. A request may have no parent, hence the two
    // checks first.
    s.parent_was_minimised = r.parent && r.parent->hwnd_get() && pf_is_iconic(r.parent->hwnd_get());
    g_shown.push_back(s);
    return g_answer;
}

class ErrorBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_shown.clear();
        g_answer = 0;
        previous_ = message_box_hook_set(capture);
        // The count of print failures carries over between calls, so without the reset a test
        // could start in the silent range.
        print_error_count_reset();
    }
    void TearDown() override { message_box_hook_set(previous_); }

    FrameworkWorld world_;
    MessageBoxHook previous_ = nullptr;
};

TEST_F(ErrorBoxTest, LongTextsGoIntoTheDetailBox)
{
    struct Case {
        const char* note;
        int length;
        bool long_form;
    };
    const Case cases[] = {
        {"empty", 0, false},
        {"exactly the limit", 1024, false},
        {"one over", 1025, true},
        {"far over", 70000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        const std::string text(size_t(c.length), 'e');
        // This letter is one UTF-16 unit but two bytes in UTF-8. At 1024 letters the short form is
        // still expected, so a limit counted in bytes (2048) would fail here.
        const std::u16string text_w(size_t(c.length), u'\u00e9');
        g_shown.clear();
        error_box(nullptr, nullptr, text.c_str(), nullptr);
        error_box_w(nullptr, nullptr, text_w.c_str(), nullptr);
        // Stops the test on a wrong count, since the next lines index both records: the narrow
        // call is 0, the wide one 1.
        ASSERT_EQ(g_shown.size(), 2u);
        const Shown& a = g_shown[0];
        const Shown& w = g_shown[1];
        EXPECT_EQ(a.title, "Error");
        EXPECT_EQ(w.title_w, u"Error");
        if (c.long_form) {
            EXPECT_EQ(a.text, "An error has occurred.");
            EXPECT_EQ(a.detail, text);
            // The long and short forms differ in one flag bit, 0x80000, which comes with the
            // detail text.
            EXPECT_EQ(a.flags, 0x881014u);
            EXPECT_EQ(a.detail_lines, 8);
            EXPECT_EQ(w.text_w, u"An error has occurred.");
            EXPECT_EQ(w.detail_w, text_w);
            EXPECT_EQ(w.flags, 0x881014u);
        } else {
            EXPECT_EQ(a.text, text);
            EXPECT_EQ(a.detail, "");
            EXPECT_EQ(a.flags, 0x801014u);
            EXPECT_EQ(w.text_w, text_w);
            EXPECT_EQ(w.flags, 0x801014u);
        }
    }
}

TEST_F(ErrorBoxTest, TitlesFormatsAndTheOwner)
{
    ProbeWindow parent;
    ProbeWindow modal;
    ASSERT_NE(native_attach(parent), 0u);
    ASSERT_NE(native_attach(modal), 0u);
    // The link is set by hand, which makes a modal chain of one step: a box asked for over parent
    // must name modal as its parent.
    parent.modal_child = &modal;
    error_box(&parent, nullptr, "disk full", "Saving");
    error_box_format(&parent, nullptr, "%d of %s", 3, "four");
    error_box_format_w(nullptr, u"%d %s", 5, u"wide");
    error_box_text_w(nullptr, nullptr);
    ASSERT_EQ(g_shown.size(), 4u);
    EXPECT_EQ(g_shown[0].title, "Saving");
    EXPECT_EQ(g_shown[0].parent, &modal) << "owned by the window shown modally over the parent";
    EXPECT_EQ(g_shown[1].text, "3 of four");
    // The format calls pass a null title too, and get the same default as the plain ones.
    EXPECT_EQ(g_shown[1].title, "Error");
    EXPECT_EQ(g_shown[2].text_w, u"5 wide");
    EXPECT_EQ(g_shown[2].parent, nullptr);
    EXPECT_EQ(g_shown[3].text_w, u"") << "a null text is an empty one";
}

TEST_F(ErrorBoxTest, AMinimisedParentIsRestoredFirst)
{
    ProbeWindow parent;
    ASSERT_NE(native_attach(parent, PF_WS_OVERLAPPEDWINDOW | PF_WS_VISIBLE), 0u);
    pf_show_window(parent.hwnd_get(), PF_SW_MINIMIZE);
    // Checks the starting state; without it the test would pass even if the window had never been
    // minimised.
    ASSERT_TRUE(parent.minimized_get());
    error_box(&parent, nullptr, "it failed", nullptr);
    ASSERT_EQ(g_shown.size(), 1u);
    // This flag is also false for a request without a parent, so the next check looks at the
    // window itself.
    EXPECT_FALSE(g_shown[0].parent_was_minimised);
    EXPECT_FALSE(pf_is_iconic(parent.hwnd_get()));
}

TEST_F(ErrorBoxTest, TheSixteenthPrintFailureIsSilent)
{
    ProbeWindow parent;
    ASSERT_NE(native_attach(parent), 0u);
    for (int i = 1; i <= 20; ++i) {
        SCOPED_TRACE(i);
        // Set anew in each round, because the box takes its text from the last error and calls in
        // between can overwrite that.
        pf_last_error_set(5);
        // True in rounds 16 to 20 as well: the return value does not tell the caller that the box
        // was held back.
        EXPECT_TRUE(print_error_box(&parent));
        EXPECT_EQ(g_shown.size(), size_t(i <= 15 ? i : 15));
    }
    EXPECT_EQ(g_shown[0].title, "Unable To Print");
    // The expected text is looked up rather than written out, as the system's wording depends on
    // its language.
    const String expected = win32_error_text(5);
    ASSERT_GT(expected.length, 0);
    EXPECT_EQ(g_shown[0].text, std::string(expected.data));
    EXPECT_EQ(g_shown[0].flags, 0x800004u);
    EXPECT_EQ(g_shown[0].parent, &parent);
    EXPECT_FALSE(g_shown[0].system_modal);
}

TEST_F(ErrorBoxTest, APrintFailureWithoutATextShowsNothing)
{
    uint32_t silent = 0;
    // Which codes lack a text depends on the system, so several are tried. Zero stays in silent
    // when none fits, and the assertion below then stops the test.
    for (uint32_t code : {0x2FFFFu, 0x7FFFFFFu, 0xFFFFFFF0u}) {
        if (win32_error_text(code).length == 0) {
            silent = code;
            break;
        }
    }
    ASSERT_NE(silent, 0u) << "some code has no text";
    pf_last_error_set(silent);
    // False here, unlike a failure silenced by the count, which still returns true.
    EXPECT_FALSE(print_error_box(nullptr));
    EXPECT_TRUE(g_shown.empty());
}

TEST_F(ErrorBoxTest, TheCloseQuestionsAnswers)
{
    ProbeWindow w;
    ASSERT_NE(native_attach(w), 0u);
    struct Case {
        const char* note;
        int button;
        int expected;
    };
    // Maps the button index to the answer: 0 gives 1, 1 gives 0, 2 gives -1, and both negative
    // results give -2.
    const Case cases[] = {
        {"Yes", 0, 1}, {"No", 1, 0}, {"Cancel", 2, -1}, {"closed without a button", -1, -2},
        {"the session ended", -2, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        g_shown.clear();
        // Must come before the question, because the hook returns it while close_question is still
        // running.
        g_answer = c.button;
        EXPECT_EQ(w.close_question(u"Save the draft?"), c.expected);
        ASSERT_EQ(g_shown.size(), 1u);
        EXPECT_EQ(g_shown[0].title_w, u"Close");
        EXPECT_EQ(g_shown[0].flags, 0x2200004u);
        EXPECT_EQ(g_shown[0].parent, &w);
    }
}

} // namespace
} // namespace kx
