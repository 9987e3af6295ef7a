// Speak and Insert Symbol in the HTML editor, headless: Speak reads the
// selection, else the document's text (Cyrillic kept), through the speech
// window's slot, and nothing with speech unavailable, without a parent
// window or for an empty document; Insert Symbol starts on the character
// after the caret, inserts the map's characters in place of the
// selection, and with "Font:" checked gives the last of them the face,
// which the grid shows too; unchecked it leaves the font alone. The
// choice of face is kept for the next run.

#include "client/browser/html_text_tools.h"

#include "client/browser/html_view_control.h"
#include "window/kx_dialog_slots.h"
#include "window/kx_framework.h"

#include "tests/client/browser/design_marks.h"
#include "tests/dialogs/prompt_world.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ostrel;

namespace {

std::vector<std::u16string> g_spoken;
void speak_record(kx::WindowBase*, const kx::String& text, bool wide)
{
    g_spoken.push_back(wide && text.length > 0 ? std::u16string(text.data_w(), size_t(text.length / 2)) : u"");
}

class HtmlTextToolsTest : public kx::prompt_world::PromptTest {
public:
    kx::AttachedWindow window;
    kx::DialogSlots old_slots;

    void SetUp() override
    {
        PromptTest::SetUp();
        ASSERT_NE(kx::native_attach(window), kx::HWND(0));
        old_slots = kx::dialog_slots();
        kx::DialogSlots slots = old_slots;
        slots.text_speak = speak_record;
        kx::dialog_slots_set(slots);
        g_spoken.clear();
    }
    void TearDown() override
    {
        kx::dialog_slots_set(old_slots);
        kx::prompt_world::g_on_shown = nullptr;
        PromptTest::TearDown();
    }
    void open(RoveVavaControl& c, const std::string& body)
    {
        c.parent_set(&window);
        c.relayout(0);
        c.rect_set(kx::Rect(0, 0, 599, 399));
        c.shown_set(true);
        c.layout();
        ASSERT_TRUE(c.ensure_created());
        c.host().editable_set();
        ASSERT_EQ(c.html_set("<html><body style=\"margin:0\">" + body + "</body></html>"), BH_S_OK);
        ostrel::test::marks_take(c.host());
    }
    std::string html(RoveVavaControl& c)
    {
        std::string out;
        (void)c.html_get(out);
        return out;
    }
};

} // namespace

TEST_F(HtmlTextToolsTest, SpeakReadsTheSelectionElseTheText)
{
    struct Case {
        const char* body;
        std::u16string spoken; // empty: nothing spoken
    } cases[] = {
        {"<p>one [two] three</p>", u"two"},
        {"<p>Hello <b>\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82</b> caf\xC3\xA9|</p><p>again</p>",
         u"Hello \u041f\u0440\u0438\u0432\u0435\u0442 caf\u00e9"},
        {"<p>|</p>", u""},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.body);
        g_spoken.clear();
        RoveVavaControl c;
        open(c, t.body);
        c.menu_command(11407);
        if (t.spoken.empty()) {
            EXPECT_TRUE(g_spoken.empty());
        } else {
            ASSERT_EQ(g_spoken.size(), 1u);
            EXPECT_EQ(g_spoken[0].substr(0, t.spoken.size()), t.spoken);
            if (t.spoken != u"two") {
                EXPECT_NE(g_spoken[0].find(u"again"), std::u16string::npos);
            }
            EXPECT_EQ(g_spoken[0].find(u'<'), std::u16string::npos) << "markup read aloud";
        }
        c.window_detach();
    }
    // Speech unavailable, or no window: silence.
    RoveVavaControl c;
    open(c, "<p>some [text]</p>");
    c.speech_unavailable_set(true);
    c.menu_command(11407);
    EXPECT_TRUE(g_spoken.empty());
    c.window_detach();
    RoveVavaControl orphan;
    ASSERT_TRUE(orphan.ensure_created());
    (void)orphan.html_set("<p>text</p>");
    orphan.menu_command(11407);
    EXPECT_TRUE(g_spoken.empty());
}

TEST_F(HtmlTextToolsTest, SymbolInsertKeepsOrSetsTheFont)
{
    RoveVavaControl c;
    open(c, "<p>a[b]c</p>");
    ASSERT_GE(symbol_insert(c.host(), u"\u03a9", ""), 0);
    EXPECT_NE(html(c).find("a&#937;c"), std::string::npos) << html(c);
    EXPECT_EQ(html(c).find("face="), std::string::npos) << "the font changed without Font:";
    c.window_detach();

    RoveVavaControl d;
    open(d, "<p>a|c</p>");
    ASSERT_GE(symbol_insert(d.host(), u"\u2192\u2190", "DejaVu Serif"), 0);
    const std::string out = html(d);
    // The last character only takes the face; the caret follows it.
    EXPECT_NE(out.find("a&#8594;<font face=\"DejaVu Serif\">&#8592;</font>c"), std::string::npos) << out;
    std::u16string before;
    (void)d.host().text_before_caret_get(before);
    EXPECT_EQ(before, u"a\u2192\u2190");
    d.window_detach();
}

TEST_F(HtmlTextToolsTest, TheWindowInsertsWithTheChosenFont)
{
    RoveVavaControl c;
    open(c, "<p>x|y</p>");
    int shown = 0;
    kx::prompt_world::g_on_shown = [&](kx::WindowBase& w) {
        auto* map = dynamic_cast<InsertSymbolWindow*>(&w);
        if (!map)
            return;
        ++shown;
        // Starts on the character after the caret.
        EXPECT_EQ(map->grid.current_char(), u'y');
        EXPECT_TRUE(map->insert_mode);
        if (shown == 1) {
            EXPECT_FALSE(map->font_used.is_checked());
            EXPECT_FALSE(!map->font_list.flag_test(kx::CONTROL_DISABLED));
            EXPECT_EQ(map->chosen_face(), "");
            map->font_used.checked_set(true);
            map->checkbox_changed(&map->font_used, true);
            EXPECT_TRUE(!map->font_list.flag_test(kx::CONTROL_DISABLED));
            (void)map->font_list.text_set_w(u"DejaVu Sans Mono");
            map->control_change_after(&map->font_list);
            EXPECT_EQ(map->chosen_face(), "DejaVu Sans Mono");
            EXPECT_EQ(map->grid.font_get().face.data ? std::string(map->grid.font_get().face.data) : "",
                      "DejaVu Sans Mono");
            (void)map->text_box.text_set_w(u"\u00e9");
        } else {
            // The choice came back with the window.
            EXPECT_TRUE(map->font_used.is_checked());
            EXPECT_EQ(map->chosen_face(), "DejaVu Sans Mono");
            map->font_used.checked_set(false);
            map->checkbox_changed(&map->font_used, false);
            EXPECT_FALSE(!map->font_list.flag_test(kx::CONTROL_DISABLED));
            (void)map->text_box.text_set_w(u"\u00df");
        }
        map->command(11021);
    };
    c.menu_command(11359);
    ASSERT_EQ(shown, 1);
    EXPECT_NE(html(c).find("x<font face=\"DejaVu Sans Mono\">\xE9</font>y"), std::string::npos) << html(c);
    // The caret stays before "y": the next map starts there again, and
    // without "Font:" its character goes in as the text there is.
    c.menu_command(11359);
    ASSERT_EQ(shown, 2);
    EXPECT_NE(html(c).find("\xE9\xDF</font>y"), std::string::npos) << html(c);
    c.window_detach();
}
