// Messages at a control as message windows, headless: once the message
// windows are installed, the window system's message at a control is a
// text message window titled "Error" with one OK button and the control's
// flags, placed against the control (below it, its left edges aligned),
// with its detail in the read-only box; it is answered from the moment it
// is on the screen.

#include "controls/windows/kx_control_message_window.h"

#include "tests/controls/controls_world.h"

#include <functional>
#include <string>

namespace kx {
namespace {

using controls_world::ControlsTest;

std::function<void(MessageWindow&)> g_on_shown;

void on_shown(MessageWindow& m)
{
    if (g_on_shown)
        g_on_shown(m);
}

class ControlMessageWindowTest : public ControlsTest {
public:
    void SetUp() override
    {
        ControlsTest::SetUp();
        previous_hook = MessageWindow::shown_hook_set(on_shown);
        message_windows_install();
        field.parent_set(&w);
        field.rect_set(Rect(10, 20, 109, 39));
        field.shown_set(true);
    }
    void TearDown() override
    {
        field.window_detach();
        message_windows_uninstall();
        MessageWindow::shown_hook_set(previous_hook);
        g_on_shown = nullptr;
        ControlsTest::TearDown();
    }

    Control field;
    MessageWindow::ShownHook previous_hook = nullptr;
};

TEST_F(ControlMessageWindowTest, AnErrorWithOneOkPlacedBelowTheControl)
{
    struct Row {
        const char* note;
        const char* text;
        const char* detail;
        uint32_t flags;
        bool detail_shown;
    };
    const Row rows[] = {
        {"a short message", "The address is not valid.", nullptr, CONTROL_MESSAGE_FLAGS_SHORT, false},
        {"with a detail", "The address is not valid.", "It lacks an @.", CONTROL_MESSAGE_FLAGS_LONG, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        int shown = 0;
        std::u16string title;
        size_t buttons = 0;
        uint32_t flags = 0;
        bool detail_shown = false;
        Rect at;
        g_on_shown = [&](MessageWindow& m) {
            ++shown;
            title.assign(m.title_w.data_w(), size_t(m.title_w.length / 2));
            buttons = m.buttons.size();
            flags = m.flags;
            detail_shown = static_cast<TextMessageWindow&>(m).detail.is_visible();
            at = m.rect_get();
            m.answer(0);
        };
        w.control_message_at_a(&field, row.text, row.detail, nullptr);
        ASSERT_EQ(shown, 1);
        EXPECT_EQ(title, u"Error");
        EXPECT_EQ(buttons, 1u);
        EXPECT_EQ(flags & row.flags, row.flags);
        EXPECT_EQ(detail_shown, row.detail_shown);
        Rect anchor;
        field.inner_rect_screen_get(anchor);
        EXPECT_EQ(at.left, anchor.left) << "left edges aligned";
        EXPECT_GT(at.top, anchor.bottom) << "below the control";
    }
}

} // namespace
} // namespace kx
