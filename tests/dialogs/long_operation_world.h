#pragma once
// The world of the long-operation windows' tests: the controls' world (the
// framework headless on the test clock, a parent window, the sounds
// recorded) with the message windows installed and every box answered from
// its shown hook by the test's answerer, which also writes down what each
// box showed: "<title>|<message>".

#include "tests/controls/controls_world.h"

#include "controls/windows/kx_message_window.h"

#include <functional>
#include <string>
#include <vector>

namespace kx::long_operation_test {

inline std::function<int(MessageWindow&)> g_answer;
inline std::vector<std::string> g_boxes;

inline std::string ascii(const std::u16string& u)
{
    std::string out;
    for (char16_t c : u)
        out.push_back(c < 0x80 ? char(c) : '?');
    return out;
}

inline std::string text_of(Editbox& e)
{
    if (e.wide())
        return ascii(e.units_get());
    const String s = e.text_raw_get();
    return s.data && s.length > 0 ? std::string(s.data, size_t(s.length)) : std::string();
}

inline std::string title_of(WindowBase& w)
{
    if (w.title_w.length > 0)
        return ascii(std::u16string(w.title_w.data_w(), size_t(w.title_w.length / 2)));
    return w.title.data && w.title.length > 0 ? std::string(w.title.data, size_t(w.title.length)) : "";
}

// A text as a message window shows it: its CR LF line ends become LF.
inline std::string as_shown(std::string s)
{
    for (size_t at; (at = s.find("\r\n")) != std::string::npos;)
        s.erase(at, 1);
    return s;
}

inline void box_shown(MessageWindow& m)
{
    g_boxes.push_back(title_of(m) + "|" + text_of(m.message));
    // No answerer: the box is closed without an answer.
    m.answer(g_answer ? g_answer(m) : MESSAGE_RESULT_CLOSED);
}

// Answers every box with the button numbered n.
inline void answer_with(int n)
{
    g_answer = [n](MessageWindow&) { return n; };
}

class LongOperationTest : public controls_world::ControlsTest {
public:
    void SetUp() override
    {
        ControlsTest::SetUp();
        g_boxes.clear();
        g_answer = nullptr;
        previous_hook = MessageWindow::shown_hook_set(box_shown);
        message_windows_install();
    }
    void TearDown() override
    {
        message_windows_uninstall();
        MessageWindow::shown_hook_set(previous_hook);
        g_answer = nullptr;
        ControlsTest::TearDown();
    }
    static std::string narrow(TextControl& c) { return text_of(c); }

    MessageWindow::ShownHook previous_hook = nullptr;
};

} // namespace kx::long_operation_test
