// Validate HTML's problems window, headless, over an editbox of HTML in a
// window of its own: a clean text gives the box and no window; Jump and a
// double click bring the editor back with its caret at the finding (the
// line column agrees with the editor's own line count), for 8-bit text and
// for UTF-16 text with characters before the finding; a second Validate
// closes the first window; the editor's window going closes the problems
// window on the next 333 ms tick of the test clock.

#include "dialogs/kx_html_validate_window.h"

#include "controls/edit/kx_editbox.h"
#include "tests/dialogs/prompt_world.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace kx {
namespace {

using namespace prompt_world;
using controls_world::g_clock;

class ValidateWindowTest : public PromptTest {
public:
    void SetUp() override
    {
        PromptTest::SetUp();
        ASSERT_NE(native_attach(editor_window), HWND(0));
        editor.multiline_set(true);
        editor.parent_set(&editor_window);
        editor.relayout(0);
        editor.rect_set(Rect(0, 0, 300, 200));
        editor.shown_set(true);
        editor.layout();
    }
    void TearDown() override
    {
        editor_owned.reset();
        if (editor_window.hwnd)
            editor_window.destroy(CLOSE_ASK);
        PromptTest::TearDown();
    }
    WindowBase editor_window;
    std::unique_ptr<Editbox> editor_owned;
    Editbox& editor = *editor_owned_get();
    Editbox* editor_owned_get()
    {
        if (!editor_owned)
            editor_owned = std::make_unique<Editbox>();
        return editor_owned.get();
    }
};

// Three faults on three lines: an unknown element, a stray end tag and an
// invalid attribute; the page is otherwise clean.
constexpr const char* k_page = "<html><head><title>t</title></head><body>\r\n"
                               "<blink>x</blink>\r\n"
                               "<p>y</span>\r\n"
                               "<b zz=1>z</b></body></html>";

TEST_F(ValidateWindowTest, CleanTextGivesTheBoxAndNoWindow)
{
    editor.text_set("<html><head><title>t</title></head><body><p>ok</body></html>");
    bool shown = false;
    g_on_shown = [&](WindowBase&) { shown = true; };
    html_validate_show(editor);
    EXPECT_FALSE(shown);
    const std::vector<std::string> got = boxes();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], "Validate HTML|No problems detected!");
}

TEST_F(ValidateWindowTest, JumpAndDoubleClickPutTheCaretAtEachFinding)
{
    struct Row {
        const char* note;
        bool wide;
    };
    const Row rows[] = {{"8-bit text", false}, {"UTF-16 text with accents before each finding", true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        std::u16string page;
        for (const char* p = k_page; *p; ++p)
            page.push_back(char16_t(static_cast<unsigned char>(*p)));
        if (r.wide) {
            // Accented letters and an emoji in the text of each line:
            // their 7-bit references are longer than they are.
            page.insert(page.find(u"<blink>"), u"\u00E9\u00E8\U0001F600");
            page.insert(page.find(u"<p>"), u"\u00FC\u00FC");
            editor.text_set_w(page.c_str());
            ASSERT_TRUE(editor.wide());
        } else {
            editor.text_set(k_page);
        }
        const std::u16string text = editor.units_get();
        struct Finding {
            const char* at;
            const char* text;
        };
        const Finding expected[] = {
            {"<blink>", "Illegal tag name <blink>"},
            {"</span>", "Unexpected closing tag </span>"},
            {"<b zz", "Element <b> has invalid attribute \"zz\""},
        };
        std::string title;
        int checked = 0;
        g_on_shown = [&](WindowBase& shown) {
            auto* pw = validation_problems_window();
            ASSERT_EQ(pw, &shown);
            title = narrow(pw->title);
            ASSERT_EQ(pw->table.row_count(), 3);
            // The columns share the table's width: the descriptions are
            // readable, not cut to a few pixels.
            const Rect inner = pw->table.inner_rect();
            EXPECT_GT(pw->table.columns[0].width, (inner.right - inner.left) / 3);
            for (int i = 0; i < 3; ++i) {
                SCOPED_TRACE(expected[i].text);
                std::u16string at;
                for (const char* p = expected[i].at; *p; ++p)
                    at.push_back(char16_t(*p));
                const int32_t pos = int32_t(text.find(at));
                EXPECT_EQ(narrow(pw->problems.at(i)->text), expected[i].text);
                EXPECT_EQ(pw->problems.at(i)->position, pos);
                // The line column is the editor's own line, from 1.
                EXPECT_EQ(pw->table.cell_int_get(i, 1), editor.line_of(pos) + 1);
                if (i > 0) {
                    EXPECT_GT(pw->table.cell_int_get(i, 1), pw->table.cell_int_get(i - 1, 1));
                }
                // Jump on the selected row, then a double click on it.
                editor.caret_move(0, true);
                editor.selection_set(0, 5);
                ASSERT_TRUE(pw->table.single_select_at(i));
                pw->command(VALIDATE_COMMAND_JUMP);
                EXPECT_EQ(editor.caret, pos);
                EXPECT_FALSE(editor.has_selection());
                // The problems window is modal over the editor's: the focus
                // goes to the editor when the editor's window takes it back.
                EXPECT_TRUE(editor_window.focused_control_get() == &editor ||
                            editor_window.focus_memory_get() == &editor);
                editor.caret_move(0, true);
                pw->table_cell_double_clicked(&pw->table, i, 0);
                EXPECT_EQ(editor.caret, pos);
                ++checked;
            }
        };
        html_validate_show(editor);
        EXPECT_EQ(checked, 3);
        EXPECT_EQ(title, "Validate HTML - 2 errors, 1 warning");
        EXPECT_EQ(validation_problems_window(), nullptr);
    }
}

TEST_F(ValidateWindowTest, ASecondValidateClosesTheFirstWindow)
{
    editor.text_set(k_page);
    int shown = 0;
    WindowRef first;
    bool first_gone_when_second_shown = false;
    g_on_shown = [&](WindowBase& w) {
        ++shown;
        if (shown == 1) {
            first = WindowRef(&w);
            html_validate_show(editor);
        } else {
            first_gone_when_second_shown = !first.alive() || first.get()->hwnd == 0;
        }
    };
    html_validate_show(editor);
    EXPECT_EQ(shown, 2);
    EXPECT_TRUE(first_gone_when_second_shown);
    EXPECT_EQ(validation_problems_window(), nullptr);
}

TEST_F(ValidateWindowTest, TheEditorGoingClosesTheWindowOnTheNextTick)
{
    editor.text_set(k_page);
    bool open_before_tick = false;
    bool closed_by_tick = false;
    g_on_shown = [&](WindowBase& w) {
        const WindowRef self(&w);
        // A tick with the editor alive leaves the window open.
        g_clock += VALIDATE_TIMER_MS;
        messages_pump_no_input();
        ASSERT_TRUE(self.alive() && w.hwnd);
        // The editor control goes while its window stays (a pane that
        // drops its source view).
        editor_owned.reset();
        messages_pump_no_input();
        open_before_tick = self.alive() && w.hwnd != 0;
        g_clock += VALIDATE_TIMER_MS;
        messages_pump_no_input();
        closed_by_tick = !self.alive() || w.hwnd == 0;
    };
    html_validate_show(editor);
    EXPECT_TRUE(open_before_tick);
    EXPECT_TRUE(closed_by_tick);
}

TEST_F(ValidateWindowTest, TheEditorsWindowClosingTakesTheProblemsWindow)
{
    editor.text_set(k_page);
    bool closed = false;
    g_on_shown = [&](WindowBase& w) {
        const WindowRef self(&w);
        editor_window.destroy(CLOSE_ASK);
        messages_pump_no_input();
        g_clock += VALIDATE_TIMER_MS;
        messages_pump_no_input();
        closed = !self.alive() || w.hwnd == 0;
    };
    html_validate_show(editor);
    EXPECT_TRUE(closed);
}

} // namespace
} // namespace kx
