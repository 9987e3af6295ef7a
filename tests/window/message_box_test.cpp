// The message-box hook of the window system: the default that writes to
// standard error and answers as a box closed without a button, the
// ready-made boxes' buttons, flags and results through an installed hook,
// and the low-resources warning shown once per run.

#include "window/kx_message_box.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kx {
namespace {

// A box that answers what the test tells it and remembers what it showed.
struct Shown {
    std::string title;
    std::string text;
    std::u16string title_w;
    std::u16string text_w;
    bool wide = false;
    uint32_t flags = 0;
    MessageBoxButtons buttons = MessageBoxButtons::OK;
    bool system_modal = false;
};
std::vector<Shown> g_shown;
int g_answer = 0;

int scripted_box(const MessageBoxRequest& r)
{
    Shown s;
    s.title = r.title ? r.title : "";
    s.text = r.text ? r.text : "";
    s.title_w = r.title_w ? r.title_w : u"";
    s.text_w = r.text_w ? r.text_w : u"";
    s.wide = r.wide;
    s.flags = r.flags;
    s.buttons = r.buttons;
    s.system_modal = r.system_modal;
    g_shown.push_back(s);
    return g_answer;
}

class MessageBoxTest : public testing::Test {
protected:
    MessageBoxTest() : previous_(message_box_hook_set(scripted_box)) { g_shown.clear(); }
    ~MessageBoxTest() override { message_box_hook_set(previous_); }

private:
    MessageBoxHook previous_;
};

TEST(MessageBoxDefault, WritesToStandardErrorAndAnswersCancel)
{
    ASSERT_EQ(message_box_hook_set(nullptr), nullptr) << "nothing installed below the controls";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(message_box_yes_no("Delete?", "Delete the folder?", 0, nullptr, nullptr));
    EXPECT_EQ(message_box_yes_no_cancel_w(u"Close", u"Save \u00E9t\u00E9?", 0, nullptr, nullptr), -1);
    message_box("Note", "Saved.", 0, nullptr, nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Delete?\nDelete the folder?\nClose\nSave \xC3\xA9t\xC3\xA9?\nNote\nSaved.\n");
}

TEST_F(MessageBoxTest, ReadyMadeBoxesAddTheirButtonsAndFlags)
{
    struct Row {
        const char* note;
        std::function<void()> call;
        MessageBoxButtons buttons;
        uint32_t flags;
        bool wide;
    };
    const Row rows[] = {
        {"plain box: OK, flags | 0x1014", [] { message_box("T", "x", 0x800000, nullptr, nullptr); },
         MessageBoxButtons::OK, 0x801014, false},
        {"plain UTF-16 box", [] { message_box_w(u"T", u"x", 0x200000, nullptr, nullptr); },
         MessageBoxButtons::OK, 0x201014, true},
        {"OK and Cancel: the first button the default",
         [] { message_box_ok_cancel("T", "x", 0x2000000, nullptr, nullptr); }, MessageBoxButtons::OK_CANCEL,
         0x2000004, false},
        {"OK and Cancel, UTF-16", [] { message_box_ok_cancel_w(u"T", u"x", 0, nullptr, nullptr); },
         MessageBoxButtons::OK_CANCEL, 0x4, true},
        {"Yes and No", [] { message_box_yes_no("T", "x", 0x1010, nullptr, nullptr); }, MessageBoxButtons::YES_NO,
         0x1014, false},
        {"Yes, No and Cancel", [] { message_box_yes_no_cancel_w(u"T", u"x", 0, nullptr, nullptr); },
         MessageBoxButtons::YES_NO_CANCEL, 0x4, true},
        {"Retry and Abort: exactly the warning picture, not cancellable",
         [] { message_box_retry_abort("T", "x", nullptr, nullptr); }, MessageBoxButtons::RETRY_ABORT, 0x1800000,
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        g_shown.clear();
        row.call();
        ASSERT_EQ(g_shown.size(), 1u);
        EXPECT_EQ(g_shown[0].buttons, row.buttons);
        EXPECT_EQ(g_shown[0].flags, row.flags);
        EXPECT_EQ(g_shown[0].wide, row.wide);
        EXPECT_EQ(row.wide ? std::string(g_shown[0].text_w.begin(), g_shown[0].text_w.end()) : g_shown[0].text, "x");
    }
}

TEST_F(MessageBoxTest, AnswersBecomeResults)
{
    struct Row {
        int answer;
        bool ok_cancel;
        bool yes_no;
        int yes_no_cancel;
        bool retry;
    };
    const Row rows[] = {
        {0, true, true, 1, true},     // the first button
        {1, false, false, 0, false},  // the second
        {2, false, false, -1, false}, // Cancel
        {-1, false, false, -1, false}, // Esc or the close box
        {-2, false, false, -2, false}, // the session ended
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.answer);
        g_answer = row.answer;
        EXPECT_EQ(message_box_ok_cancel("T", "x", 0, nullptr, nullptr), row.ok_cancel);
        EXPECT_EQ(message_box_ok_cancel_w(u"T", u"x", 0, nullptr, nullptr), row.ok_cancel);
        EXPECT_EQ(message_box_yes_no("T", "x", 0, nullptr, nullptr), row.yes_no);
        EXPECT_EQ(message_box_yes_no_cancel_w(u"T", u"x", 0, nullptr, nullptr), row.yes_no_cancel);
        EXPECT_EQ(message_box_retry_abort("T", "x", nullptr, nullptr), row.retry);
    }
    g_answer = 0;
}

TEST_F(MessageBoxTest, TheLowResourcesWarningShowsOncePerRun)
{
    low_resources_warning_rearm();
    EXPECT_FALSE(low_resources_warning_shown());
    for (int i = 0; i < 5; ++i)
        low_resources_warning();
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_TRUE(low_resources_warning_shown());
    EXPECT_EQ(g_shown[0].title, "Potential Problem");
    EXPECT_EQ(g_shown[0].text,
              "Warning:  system resources are low.\r\n\r\nThis can be caused by not enough memory, not enough hard "
              "drive space, the computer has not been rebooted in a long time, or a faulty program is leaking "
              "resources.  Your machine may behave strangely until it is rebooted.");
    EXPECT_TRUE(g_shown[0].system_modal);
    EXPECT_EQ(g_shown[0].buttons, MessageBoxButtons::OK);
    low_resources_warning_rearm();
}

} // namespace
} // namespace kx
