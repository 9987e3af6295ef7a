// The HTML control's lifecycle without a display: the text kept while the
// view has no document (an empty text never makes one, a hidden control
// that loads only when visible keeps its text and loads it when shown),
// the settings under their keys (a kept zoom out of range loads as 1.0),
// the link tooltip's text, the loading window after 400 ms, the view
// hidden 2,500 ms after the control, focus requests, the zoom of the
// font-size steps, the hot keys, the minimum height and the document's
// rectangles in window coordinates. The clock is the test's own.

#include "client/browser/html_design.h"
#include "client/browser/html_view_control.h"
#include "controls/bars/kx_toolbar_hosts.h"
#include "draw/kx_device_context.h"
#include "draw/kx_units.h"
#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_bitmap.h"
#include "platform/win/pf_win_caret.h"
#include "system/config/kx_globals_ini.h"
#include "window/kx_framework.h"

#include "tests/dialogs/long_operation_world.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace ostrel;
using kx::controls_world::g_clock;

namespace {

// Filled in step by tip_record, so g_tips[i] and g_tip_anchors[i] belong to the same tip. They are
// globals because the balloon hook is set as a plain function, and SetUp empties both so that no
// test counts the tips of another.
std::vector<std::string> g_tips;
std::vector<kx::Rect> g_tip_anchors;

// Installed as the show hook of the balloons by the tooltip test. It takes the text by its length,
// needing no terminator, and keeps a copy for the checks made after the call. A length of zero or
// less gives an empty string without reading the data. True tells the caller that the tip was
// shown.
bool tip_record(const kx::BalloonTip& tip)
{
    g_tips.emplace_back(tip.text.length > 0 ? std::string(tip.text.data, static_cast<size_t>(tip.text.length))
                                            : std::string());
    g_tip_anchors.push_back(tip.anchor);
    return true;
}

// Reads in binary, so CR LF pairs arrive as they were written. A file that cannot be opened gives
// an empty string, not an error; checks that a key is absent therefore also hold when no file was
// made.
std::string file_text(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Adds a scratch folder and the recorded tips to the world of LongOperationTest, which supplies
// the window side. A control handed to put() is taken out again with window_detach() at the end of
// its test, while the control still exists.
class HtmlControlLifeTest : public kx::long_operation_test::LongOperationTest {
public:
    std::string folder;

    void SetUp() override
    {
        LongOperationTest::SetUp();
        const char* tmp = std::getenv("TMPDIR");
        folder = std::string(tmp ? tmp : "/tmp") + "/html_control_life_test";
        // The folder has the same name for every test, so whatever an aborted run left behind is
        // removed before it is made anew. A failed ASSERT here keeps the test's body from running.
        ASSERT_EQ(std::system(("rm -rf '" + folder + "' && mkdir -p '" + folder + "'").c_str()), 0);
        g_tips.clear();
        g_tip_anchors.clear();
    }
    void TearDown() override
    {
        (void)std::system(("rm -rf '" + folder + "'").c_str());
        // The base goes last, the reverse of SetUp, where it came first.
        LongOperationTest::TearDown();
    }
    // The control's settings exchanged with an INI file of the test's.
    bool exchange(RoveVavaControl& view, const std::string& path, bool saving)
    {
        // One serializer serves one exchange in one direction: saving writes the control's
        // settings to the file, otherwise they are read from it into the control.
        kx::IniSerializer ini;
        ini.file = kx::String::from_cstr(path.c_str());
        ini.saving = saving ? 1 : 0;
        // The group has to be open before the exchange, as the control's keys lie under
        // [Controls]. It is an EXPECT because an ASSERT cannot stand in a function that returns a
        // value.
        EXPECT_TRUE(ini.begin_group("Controls"));
        return view.value_exchange(ini);
    }
    // Answers "(none)" when html_get fails, which keeps a control without any text apart from one
    // whose text is empty.
    static std::string text_of(const RoveVavaControl& view)
    {
        std::string html;
        return view.html_get(html) ? html : std::string("(none)");
    }
};

TEST_F(HtmlControlLifeTest, AnEmptyTextNeverMakesTheView)
{
    // No put() here: the control has no window, and html_set makes the view all the same once
    // there is something to load.
    RoveVavaControl view;
    EXPECT_EQ(view.html_set(""), BH_S_OK);
    EXPECT_FALSE(view.host().created());
    EXPECT_TRUE(view.is_empty());
    std::string html = "x";
    EXPECT_FALSE(view.html_get(html)) << "no view and no kept text";
    // A text makes it.
    EXPECT_EQ(view.html_set("<p>One</p>"), BH_S_OK);
    EXPECT_TRUE(view.host().created());
    EXPECT_FALSE(view.is_empty());
    // Only the word is looked for, not the whole markup that was set.
    EXPECT_NE(text_of(view).find("One"), std::string::npos);
}

TEST_F(HtmlControlLifeTest, BlankKeptTextsAreEmpty)
{
    // Kept texts waiting for a hidden control: only blanks, CRs, LFs and
    // tabs are empty.
    struct Case {
        const char* text;
        bool empty;
    };
    // The last four mark the limits of the rule: blanks around a letter do not hide it, a vertical
    // tab is not one of the blanks, and neither an entity nor an empty element is interpreted. The
    // kept text is judged by its characters, not by what it would show.
    const Case cases[] = {
        {"", true},          {" ", true},       {" \r\n\t", true},         {"\t\t\r\n", true},
        {" x ", false},      {"\v", false},     {"&nbsp;", false},        {"<p></p>", false},
    };
    RoveVavaControl view;
    put(view, kx::Rect(0, 0, 199, 99));
    // The option and the hidden state both come before html_set; otherwise the text would be
    // loaded at once and is_empty would not be judging a kept text.
    view.load_only_when_visible_set(true);
    ASSERT_TRUE(view.hidden_set(true));
    // The same control takes all the cases, so each text must replace the one kept before it, and
    // the answer must follow.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(view.html_set(c.text), BH_S_OK);
        EXPECT_EQ(view.is_empty(), c.empty);
    }
    view.window_detach();
}

TEST_F(HtmlControlLifeTest, HiddenControlKeepsItsTextUntilShown)
{
    RoveVavaControl view;
    put(view, kx::Rect(0, 0, 199, 99));
    view.load_only_when_visible_set(true);
    ASSERT_TRUE(view.hidden_set(true));
    ASSERT_EQ(view.html_set("<p>Kept for later</p>"), BH_S_OK);
    // Waiting: html_get answers the kept text, the view shows nothing.
    EXPECT_EQ(text_of(view), "<p>Kept for later</p>");
    // Either state is accepted: no view at all, or a view that holds no document.
    EXPECT_TRUE(!view.host().created() || view.host().is_empty());
    EXPECT_FALSE(view.is_empty());

    // Shown: loaded.
    ASSERT_TRUE(view.hidden_set(false));
    ASSERT_TRUE(view.host().created());
    EXPECT_FALSE(view.host().is_empty());
    std::string html;
    // Asks the host, not the control, because the control's own html_get would also be satisfied
    // by the kept text.
    ASSERT_TRUE(view.host().html_get(html));
    EXPECT_NE(html.find("Kept for later"), std::string::npos);
    EXPECT_TRUE(view.browser_shown());

    // Hidden again: the document goes with the view, the text stays.
    ASSERT_TRUE(view.hidden_set(true));
    EXPECT_FALSE(view.host().created());
    EXPECT_FALSE(view.browser_shown());
    EXPECT_EQ(text_of(view), "<p>Kept for later</p>");
    // With the view destroyed the next load counts as a first one again, so what belongs to a
    // first load is due once more.
    EXPECT_TRUE(view.first_load_pending());
    // The delayed hide is requested here as well, although this option has already taken the view
    // away.
    EXPECT_NE(view.window_requests_get() & RoveVavaControl::REQUEST_HIDE, 0u);

    // And back once more.
    ASSERT_TRUE(view.hidden_set(false));
    ASSERT_TRUE(view.host().created());
    ASSERT_TRUE(view.host().html_get(html));
    // The second showing proves that the first load did not use up the kept text.
    EXPECT_NE(html.find("Kept for later"), std::string::npos);

    // Without the option a hidden control loads at once and keeps its view.
    RoveVavaControl plain;
    put(plain, kx::Rect(0, 100, 199, 199));
    ASSERT_TRUE(plain.hidden_set(true));
    ASSERT_EQ(plain.html_set("<p>At once</p>"), BH_S_OK);
    // The control is hidden, yet the view exists right after html_set: being hidden alone does not
    // hold a load back.
    ASSERT_TRUE(plain.host().created());
    ASSERT_TRUE(plain.host().html_get(html));
    EXPECT_NE(html.find("At once"), std::string::npos);
    plain.window_detach();
    view.window_detach();
}

TEST_F(HtmlControlLifeTest, TheViewHidesTwoAndAHalfSecondsAfterTheControl)
{
    RoveVavaControl view;
    put(view, kx::Rect(0, 0, 199, 99));
    ASSERT_EQ(view.html_set("<p>Text</p>"), BH_S_OK);
    view.timer_tick();
    // Taken just before hiding, so the delay is counted from this value. Time passes here only by
    // writing g_clock, and a request is carried out only by timer_tick; both are needed for
    // anything to happen.
    const uint32_t hidden_at = g_clock;
    ASSERT_TRUE(view.hidden_set(true));
    EXPECT_NE(view.window_requests_get() & RoveVavaControl::REQUEST_HIDE, 0u);
    g_clock = hidden_at + RoveVavaControl::HIDE_DELAY_MS;
    view.timer_tick();
    EXPECT_NE(view.window_requests_get() & RoveVavaControl::REQUEST_HIDE, 0u) << "not before 2,500 ms";
    // The delay must be exceeded, not just reached: at hidden_at + 2500 the request is still
    // pending, at hidden_at + 2501 the tick hides the view and clears the bit.
    g_clock = hidden_at + RoveVavaControl::HIDE_DELAY_MS + 1;
    view.timer_tick();
    EXPECT_EQ(view.window_requests_get() & RoveVavaControl::REQUEST_HIDE, 0u);
    EXPECT_FALSE(view.browser_shown());
    // Without the load-only-when-visible option the view and its document survive being hidden, so
    // showing the control again needs no new load.
    EXPECT_TRUE(view.host().created()) << "hidden, not destroyed";

    // Shown again before the time: the request goes and the view stays.
    const uint32_t again = g_clock;
    ASSERT_TRUE(view.hidden_set(false));
    EXPECT_TRUE(view.browser_shown());
    // Hidden and shown at the same clock value, so the request is raised and withdrawn with no
    // tick between them.
    ASSERT_TRUE(view.hidden_set(true));
    ASSERT_TRUE(view.hidden_set(false));
    // 3,000 ms is past the delay of 2,500, so a request that had survived the second showing would
    // hide the view on this tick.
    g_clock = again + 3000;
    view.timer_tick();
    EXPECT_EQ(view.window_requests_get() & RoveVavaControl::REQUEST_HIDE, 0u);
    EXPECT_TRUE(view.browser_shown());
    view.window_detach();
}

TEST_F(HtmlControlLifeTest, KeptZoomOutOfRangeLoadsAsOne)
{
    struct Case {
        const char* stored;
        double loaded;
    };
    // Both limits are inside the range: 0.05 and 1000 load as they stand, 0.04 and 1001 do not. A
    // value outside becomes 1.0 and is not moved to the nearest limit.
    const Case cases[] = {
        {"0.04", 1.0}, {"1001", 1.0}, {"0.05", 0.05}, {"1000", 1000.0}, {"1.5", 1.5}, {"-2", 1.0},
    };
    const std::string path = folder + "/zoom.ini";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        {
            // The inner block closes the stream, which writes the text out before the control
            // reads the file.
            std::ofstream f(path, std::ios::binary | std::ios::trunc);
            // The name in the file is the settings key, an underscore and the setting, so the key
            // "Body" set below reads Body_Zoom.
            f << "[Controls]\r\nBody_Zoom=" << c.stored << "\r\n";
        }
        RoveVavaControl view;
        view.zoom_persist_set(true);
        view.settings_key_set("Body");
        (void)exchange(view, path, false);
        EXPECT_DOUBLE_EQ(view.host().zoom_factor(), c.loaded);
        // Reading the settings makes no view: the factor waits in the host until the first load.
        EXPECT_TRUE(view.first_load_pending());
    }
    // Without a stored value the factor is 1.0.
    {
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f << "[Controls]\r\n";
    }
    RoveVavaControl view;
    view.zoom_persist_set(true);
    view.settings_key_set("Body");
    // Starts from 2.0, so a result of 1.0 can only come from the exchange and not from a factor
    // nobody touched.
    view.host().zoom_factor_keep(2.0);
    (void)exchange(view, path, false);
    EXPECT_DOUBLE_EQ(view.host().zoom_factor(), 1.0);
}

TEST_F(HtmlControlLifeTest, SettingsUnderTheirKeys)
{
    const std::string path = folder + "/settings.ini";
    // Declared outside the block because the view refers to this very object; it has to outlive
    // the view it is attached to.
    kx::ToolbarHostControl sidebar;
    {
        RoveVavaControl view;
        view.settings_key_set("Compose");
        // Each setting has a switch that says whether it is kept, apart from its value. The values
        // chosen are not the defaults (false, false and 1.25), so the reading back further down
        // cannot succeed by doing nothing.
        view.detect_urls_persist_set(true);
        view.detect_urls_set(false);
        view.auto_smiley_available_set(true);
        view.auto_smiley_set(false);
        view.zoom_persist_set(true);
        view.host().zoom_factor_keep(1.25);
        view.sidebar_attach(&sidebar);
        EXPECT_EQ(view.sidebar(), &sidebar);
        (void)exchange(view, path, true);
    }
    const std::string text = file_text(path);
    EXPECT_NE(text.find("[Controls]"), std::string::npos) << text;
    EXPECT_NE(text.find("Compose_DetectURL="), std::string::npos) << text;
    EXPECT_NE(text.find("Compose_AutoSmiley="), std::string::npos) << text;
    EXPECT_NE(text.find("Compose_Zoom=1.25"), std::string::npos) << text;
    // The doubled backslash is one in the file. The sidebar writes to a group of its own below
    // [Controls], named after the control's key.
    EXPECT_NE(text.find("[Controls\\Compose_Sidebar]"), std::string::npos) << text;
    EXPECT_NE(text.find("SB_Size="), std::string::npos) << text;

    // Read back into a control with the defaults.
    RoveVavaControl back;
    back.settings_key_set("Compose");
    back.detect_urls_persist_set(true);
    back.auto_smiley_available_set(true);
    back.zoom_persist_set(true);
    // Checks the defaults first: both are true, so the false values after the exchange must have
    // come from the file.
    EXPECT_TRUE(back.detect_urls());
    EXPECT_TRUE(back.auto_smiley());
    (void)exchange(back, path, false);
    EXPECT_FALSE(back.detect_urls());
    EXPECT_FALSE(back.auto_smiley());
    EXPECT_DOUBLE_EQ(back.host().zoom_factor(), 1.25);

    // Options that are not kept are neither written nor read.
    const std::string other = folder + "/other.ini";
    // It has a key but no switch turned on and no sidebar attached, so the key alone must not
    // cause anything to be written.
    RoveVavaControl bare;
    bare.settings_key_set("Bare");
    (void)exchange(bare, other, true);
    const std::string bare_text = file_text(other);
    EXPECT_EQ(bare_text.find("Bare_DetectURL"), std::string::npos) << bare_text;
    EXPECT_EQ(bare_text.find("Bare_AutoSmiley"), std::string::npos) << bare_text;
    EXPECT_EQ(bare_text.find("Bare_Zoom"), std::string::npos) << bare_text;
    EXPECT_EQ(bare_text.find("Sidebar"), std::string::npos) << bare_text;

    // No key: nothing, and true.
    const std::string none = folder + "/none.ini";
    RoveVavaControl keyless;
    // With this switch on, only the missing key can keep DetectURL out of the file.
    keyless.detect_urls_persist_set(true);
    EXPECT_TRUE(exchange(keyless, none, true));
    EXPECT_EQ(file_text(none).find("DetectURL"), std::string::npos);
}

TEST_F(HtmlControlLifeTest, LinkTooltipTexts)
{
    const std::u16string a300(300, u'a');
    const std::u16string a350(350, u'a');
    struct Case {
        std::u16string address;
        std::u16string shown;
    };
    // A leading "about:blank" is taken off, but only in exactly this case, and before the length
    // is measured: the 11 characters and 300 more show as 300 with no mark. Exactly 300 still fit;
    // 350 are cut to 300 and "(truncated)" follows on a line of its own.
    const Case cases[] = {
        {u"https://x.test/", u"https://x.test/"},
        {u"about:blank#part", u"#part"},
        {u"about:blankhttps://x.test/", u"https://x.test/"},
        {u"About:blank#part", u"About:blank#part"},
        {a300, a300},
        {a350, a300 + u"\r\n(truncated)"},
        {u"about:blank" + a300, a300},
        {u"", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address.size());
        EXPECT_EQ(RoveVavaControl::link_tooltip_text(c.address), c.shown);
    }
}

TEST_F(HtmlControlLifeTest, LinkTooltipAskedByTheMouseShownByTheWindow)
{
    kx::ControlBalloonHooks hooks;
    hooks.show = tip_record;
    // The hooks are shared by the whole program, so the previous set is kept and put back at the
    // end of the test.
    const kx::ControlBalloonHooks saved = kx::control_balloon_hooks();
    kx::control_balloon_hooks_set(hooks);
    const std::string long_address = "https://x.test/" + std::string(335, 'p');
    ASSERT_EQ(long_address.size(), 350u);
    RoveVavaControl view;
    put(view, kx::Rect(0, 0, 399, 99));
    // With no margin and two rows of 20 pixels, the link lies at 0 to 19 below the inner top and
    // the plain line at 20 to 39. The moves to top + 8 and top + 28 therefore hit one row each.
    ASSERT_EQ(view.html_set("<body style=\"margin:0\"><div style=\"height:20px\"><a href=\"" + long_address +
                            "\">long</a></div><div style=\"height:20px\">plain</div></body>"),
              BH_S_OK);
    view.timer_tick();
    kx::Rect inner;
    view.inner_rect_window_get(inner);
    // Over the plain line: asked, but there is no link.
    view.mouse_move(inner.left + 5, inner.top + 28, 0);
    EXPECT_NE(view.window_requests_get() & RoveVavaControl::REQUEST_LINK_TIP, 0u);
    view.timer_tick();
    // The tick clears the request even when it finds no link; the next move asks again.
    EXPECT_EQ(view.window_requests_get() & RoveVavaControl::REQUEST_LINK_TIP, 0u);
    EXPECT_TRUE(g_tips.empty());
    // Over the link: the first 300 characters and the mark.
    view.mouse_move(inner.left + 5, inner.top + 8, 0);
    EXPECT_TRUE(g_tips.empty()) << "the window shows it, not the move";
    view.timer_tick();
    ASSERT_EQ(g_tips.size(), 1u);
    EXPECT_EQ(g_tips[0], long_address.substr(0, 300) + "\r\n(truncated)");
    // At the link's box, inside the control.
    kx::Rect screen;
    // Anchors are in screen coordinates while the mouse moves are in window coordinates, so the
    // inner rectangle is fetched a second time in the other system.
    view.inner_rect_screen_get(screen);
    EXPECT_GE(g_tip_anchors[0].top, screen.top);
    EXPECT_LE(g_tip_anchors[0].bottom, screen.top + 20);
    // Mode 0: never; mode 2: even with the global switch off.
    view.link_tooltip_mode_set(0);
    // The x differs from the last one in each of these steps, so none of them depends on how a
    // move to the same point is treated.
    view.mouse_move(inner.left + 6, inner.top + 8, 0);
    view.timer_tick();
    EXPECT_EQ(g_tips.size(), 1u);
    RoveVavaControl::link_tooltips_global_set(false);
    EXPECT_FALSE(RoveVavaControl::link_balloons());
    // Mode 1 follows the global switch: it is off now, so the count stays at 1. Mode 2 below
    // disregards the switch and brings the count to 2.
    view.link_tooltip_mode_set(1);
    view.mouse_move(inner.left + 7, inner.top + 8, 0);
    view.timer_tick();
    EXPECT_EQ(g_tips.size(), 1u);
    view.link_tooltip_mode_set(2);
    view.mouse_move(inner.left + 8, inner.top + 8, 0);
    view.timer_tick();
    EXPECT_EQ(g_tips.size(), 2u);
    // The switch is static and would stay off for the tests that follow.
    RoveVavaControl::link_tooltips_global_set(true);
    EXPECT_TRUE(RoveVavaControl::link_tooltips_global_get());
    kx::control_balloon_hooks_set(saved);
    view.window_detach();
}

TEST_F(HtmlControlLifeTest, LoadingWindowAfterFourHundredMilliseconds)
{
    RoveVavaControl view;
    put(view, kx::Rect(0, 0, 199, 99));
    ASSERT_EQ(view.html_set("<p>Text</p>"), BH_S_OK);
    const uint32_t start = g_clock;
    view.on_navigation_start();
    // The object exists as soon as navigation starts, but its window is shown only by a later
    // progress call, once the delay is over. A fast load therefore never shows it.
    ASSERT_NE(view.loading_window(), nullptr);
    EXPECT_FALSE(view.loading_window_shown());
    EXPECT_NE(view.window_requests_get() & RoveVavaControl::REQUEST_LOADING, 0u);
    view.on_loading_progress();
    EXPECT_FALSE(view.loading_window_shown());
    g_clock = start + RoveVavaControl::LOADING_WINDOW_DELAY_MS;
    view.on_loading_progress();
    EXPECT_FALSE(view.loading_window_shown()) << "not at 400 ms";
    // As with the hide delay, the time must be exceeded: nothing at start + 400, shown at start +
    // 401.
    g_clock = start + RoveVavaControl::LOADING_WINDOW_DELAY_MS + 1;
    view.on_loading_progress();
    ASSERT_TRUE(view.loading_window_shown());
    ASSERT_NE(view.loading_window()->hwnd, kx::HWND(0));
    EXPECT_EQ(narrow(view.loading_window()->message), "Loading images...please wait.");
    // A focus request made while loading must not be lost. When loading is done the control's mode
    // returns to 0 and the host holds the focus as pending.
    view.focus_document_request();
    view.on_loading_done();
    // The window object is gone after on_loading_done, so a pointer from loading_window() must not
    // be kept across it.
    EXPECT_EQ(view.loading_window(), nullptr);
    EXPECT_FALSE(view.loading_window_shown());
    EXPECT_EQ(view.window_requests_get() & RoveVavaControl::REQUEST_LOADING, 0u);
    EXPECT_EQ(view.focus_request_mode(), 0);
    EXPECT_TRUE(view.host().focus_pending());

    // The window request: the document is complete, so loading is done.
    view.on_navigation_start();
    ASSERT_NE(view.loading_window(), nullptr);
    // The clock has not moved since on_navigation_start, so it is the complete document that ends
    // the loading here and not the delay.
    view.timer_tick();
    EXPECT_EQ(view.loading_window(), nullptr);
    EXPECT_EQ(view.window_requests_get() & RoveVavaControl::REQUEST_LOADING, 0u);

    // An editable document asks for it when it loads and completes at once.
    RoveVavaControl editor;
    put(editor, kx::Rect(0, 100, 199, 199));
    ASSERT_TRUE(editor.ensure_created());
    editor.host().editable_set();
    ASSERT_EQ(editor.html_set("<p>Edited</p>"), BH_S_OK);
    EXPECT_EQ(editor.loading_window(), nullptr);
    EXPECT_EQ(editor.window_requests_get() & RoveVavaControl::REQUEST_LOADING, 0u);
    editor.window_detach();
    view.window_detach();
}

// The edited document's caret blinks on the window's ticks, once per
// blink time, only while the control has the focus; a read-only document
// never asks for the ticks.
TEST_F(HtmlControlLifeTest, TheCaretBlinksOnTheTicksWhileFocused)
{
    RoveVavaControl editor;
    put(editor, kx::Rect(0, 0, 199, 99));
    ASSERT_TRUE(editor.ensure_created());
    editor.host().editable_set();
    ASSERT_EQ(editor.html_set("<p>Edited</p>"), BH_S_OK);
    editor.timer_tick();
    ASSERT_TRUE(editor.focus_set(true));
    ASSERT_NE(editor.host().designer(), nullptr);
    EXPECT_NE(editor.window_requests_get() & RoveVavaControl::REQUEST_CARET, 0u);
    editor.timer_tick();
    HtmlDesigner& design = *editor.host().designer();
    ASSERT_TRUE(design.caret_drawn()) << "the caret shows as the focus comes";
    // The blink time is asked from the platform, so the steps below hold whatever its value is.
    const uint32_t blink = kx::pf_get_caret_blink_time();
    const uint32_t start = g_clock;
    g_clock = start + blink - 1;
    editor.timer_tick();
    EXPECT_TRUE(design.caret_drawn()) << "not before the blink time";
    // Reaching the blink time is enough here, unlike the hide and loading delays, which must be
    // exceeded. The caret goes out at start + blink and returns at start + 2 * blink.
    g_clock = start + blink;
    editor.timer_tick();
    EXPECT_FALSE(design.caret_drawn());
    g_clock = start + 2 * blink;
    editor.timer_tick();
    EXPECT_TRUE(design.caret_drawn());
    // Without the focus: no more ticks asked, no caret.
    (void)editor.focus_set(false);
    // Losing the focus takes effect at once: the request and the drawn caret are both gone with no
    // tick in between.
    EXPECT_EQ(editor.window_requests_get() & RoveVavaControl::REQUEST_CARET, 0u);
    EXPECT_FALSE(design.caret_drawn());

    RoveVavaControl view;
    put(view, kx::Rect(0, 100, 199, 199));
    ASSERT_EQ(view.html_set("<p>Read</p>"), BH_S_OK);
    view.timer_tick();
    (void)view.focus_set(true);
    EXPECT_EQ(view.window_requests_get() & RoveVavaControl::REQUEST_CARET, 0u);
    view.window_detach();
    editor.window_detach();
}

TEST_F(HtmlControlLifeTest, FocusRequests)
{
    RoveVavaControl view;
    put(view, kx::Rect(0, 0, 199, 99));
    ASSERT_EQ(view.html_set("<p>Text</p>"), BH_S_OK);
    view.timer_tick();
    // Mode 1: the control takes the framework focus.
    view.focus_control_request();
    // The mode says what the next tick has to focus: 1 the control, 2 the document, 0 nothing.
    // REQUEST_FOCUS is what asks for that tick.
    EXPECT_EQ(view.focus_request_mode(), 1);
    EXPECT_NE(view.window_requests_get() & RoveVavaControl::REQUEST_FOCUS, 0u);
    view.timer_tick();
    EXPECT_TRUE(view.flag_test(kx::CONTROL_FOCUSED));
    // The control gained the framework focus during this tick, yet no mode 2 follows: a gain that
    // comes from a request does not raise another.
    EXPECT_EQ(view.focus_request_mode(), 0);
    EXPECT_EQ(view.window_requests_get() & RoveVavaControl::REQUEST_FOCUS, 0u);
    EXPECT_TRUE(view.host().has_focus());

    // Mode 2: the document is focused.
    view.host().focus_restore(false, false);
    EXPECT_FALSE(view.host().has_focus());
    view.focus_document_request();
    EXPECT_EQ(view.focus_request_mode(), 2);
    view.timer_tick();
    EXPECT_TRUE(view.host().has_focus());
    EXPECT_EQ(view.focus_request_mode(), 0);

    // Losing the document's focus clears a pending mode.
    view.focus_document_request();
    view.host().focus_changed(false);
    EXPECT_EQ(view.focus_request_mode(), 0);
    // With the mode cleared this tick has nothing to carry out, so the document stays without the
    // focus.
    view.timer_tick();
    EXPECT_FALSE(view.host().has_focus());

    // Gaining the framework focus outside a request asks for the document.
    (void)view.focus_set(false);
    view.timer_tick();
    (void)view.focus_set(true);
    // Here the focus comes from outside and not from a tick, so the control itself asks for the
    // document to be focused.
    EXPECT_EQ(view.focus_request_mode(), 2);
    EXPECT_NE(view.window_requests_get() & RoveVavaControl::REQUEST_FOCUS, 0u);
    view.timer_tick();
    EXPECT_EQ(view.focus_request_mode(), 0);

    // A hidden or disabled control keeps the mode but asks nothing.
    ASSERT_TRUE(view.hidden_set(true));
    view.focus_control_request();
    EXPECT_EQ(view.focus_request_mode(), 1);
    // The mode is remembered without its request bit, so the window is not asked to focus
    // something that cannot take it.
    EXPECT_EQ(view.window_requests_get() & RoveVavaControl::REQUEST_FOCUS, 0u);
    ASSERT_TRUE(view.hidden_set(false));
    view.enabled_set(false);
    view.focus_document_request();
    EXPECT_EQ(view.window_requests_get() & RoveVavaControl::REQUEST_FOCUS, 0u);
    view.window_detach();
}

TEST_F(HtmlControlLifeTest, FontSizeStepsZoom)
{
    struct Case {
        int32_t step;
        double zoom;
    };
    // Each step stands for a fixed factor and 0 for no change. The factors are not evenly spaced,
    // so they have to be looked up and not computed from the step.
    const Case cases[] = {{-2, 0.55}, {-1, 0.8}, {0, 1.0}, {1, 1.2}, {2, 1.4}, {3, 1.7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        // A new control for each step, since the flag and the zoom set in the loop would otherwise
        // carry over.
        RoveVavaControl view;
        put(view, kx::Rect(0, 0, 199, 99));
        ASSERT_EQ(view.html_set("<p>Text</p>"), BH_S_OK);
        // Not following the interface's font size at a zoom of 1.0:
        // nothing.
        view.font_size_step_apply(c.step, false);
        view.font_update();
        EXPECT_DOUBLE_EQ(view.host().zoom_factor(), 1.0);
        // Following it: the step's zoom, the same however often.
        view.flags_set(kx::CONTROL_FONT_SIZE_MENU);
        view.font_update();
        EXPECT_NEAR(view.host().zoom_factor(), c.zoom, 1e-9);
        // The second update must not multiply again: step 1 stays at 1.2 and does not become 1.44.
        view.font_update();
        EXPECT_NEAR(view.host().zoom_factor(), c.zoom, 1e-9);
        // The user's own zoom stays under the step's.
        view.host().zoom_set(view.host().zoom_factor() * 2.0);
        view.font_update();
        // For step 1 the user's doubling gives 2.4. The update recognises 1.2 of it as the step's
        // share and leaves the product at 2.4.
        EXPECT_NEAR(view.host().zoom_factor(), 2.0 * c.zoom, 1e-9);
        view.window_detach();
    }
}

TEST_F(HtmlControlLifeTest, FirstLoadAppliesAKeptZoom)
{
    RoveVavaControl view;
    put(view, kx::Rect(0, 0, 199, 99));
    view.zoom_persist_set(true);
    // Kept before there is a view: the host only remembers the factor, and the first load below
    // hands it on.
    view.host().zoom_factor_keep(1.5);
    ASSERT_TRUE(view.first_load_pending());
    ASSERT_EQ(view.html_set("<p>Text</p>"), BH_S_OK);
    EXPECT_FALSE(view.first_load_pending());
    // Reads the zoom of the view itself, not the host's kept factor, which would be 1.5 even if it
    // had never been applied.
    EXPECT_NEAR(view.host().view().zoom(), 1.5, 1e-9);
    // A destroyed view applies it again at its next first load.
    view.host().browser_destroy();
    EXPECT_TRUE(view.first_load_pending());
    ASSERT_EQ(view.html_set("<p>Again</p>"), BH_S_OK);
    EXPECT_FALSE(view.first_load_pending());
    view.window_detach();
}

TEST_F(HtmlControlLifeTest, HotKeysAndMinimumHeight)
{
    RoveVavaControl view;
    put(view, kx::Rect(0, 0, 199, 99));
    ASSERT_EQ(view.html_set("<p>Text</p>"), BH_S_OK);
    struct Case {
        uint32_t vk;
        bool read_only;
        bool editable;
    };
    // 112, 118 and 123 are accepted in both states, while 111 and 124 on either side of them are
    // refused. 46 depends on the state: accepted while the document is read-only, refused once it
    // is edited.
    const Case cases[] = {{111, false, false}, {112, true, true}, {118, true, true}, {123, true, true},
                          {124, false, false}, {46, true, false},  {45, false, false}, {13, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vk);
        EXPECT_EQ(view.hot_key_accepts(c.vk), c.read_only);
    }
    view.host().editable_set();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vk);
        EXPECT_EQ(view.hot_key_accepts(c.vk), c.editable);
    }
    EXPECT_EQ(view.min_height_get(100), kx::points_to_pixels(nullptr, 6.0));
    // Guards the comparison above, which would also hold if both sides were 0.
    EXPECT_GT(view.min_height_get(100), 0);
    view.window_detach();
}

TEST_F(HtmlControlLifeTest, DocumentRectanglesInWindowCoordinates)
{
    RoveVavaControl view;
    // Placed away from the window's origin, so a conversion that forgot the control's position
    // would show.
    put(view, kx::Rect(20, 30, 219, 129));
    ASSERT_EQ(view.html_set("<body style=\"margin:0\"><p style=\"margin:0\">Some selected text</p></body>"),
              BH_S_OK);
    kx::Rect inner;
    view.inner_rect_window_get(inner);
    kx::Rect r(0, 0, 9, 9);
    view.document_rect_to_window(r);
    // At a zoom of 1.0 the rectangle is only moved by the inner origin; its size stays.
    EXPECT_EQ(r, kx::Rect(inner.left, inner.top, inner.left + 9, inner.top + 9));
    ASSERT_EQ(view.host().zoom_set(2.0), BH_S_OK);
    r = kx::Rect(5, 5, 9, 9);
    view.document_rect_to_window(r);
    // Right and bottom are inclusive, so the zoom is applied to the edge after them: 5 becomes 10,
    // and 9 becomes (9 + 1) * 2 - 1 = 19. The 5 pixels from 5 to 9 turn into 10 pixels.
    EXPECT_EQ(r, kx::Rect(inner.left + 10, inner.top + 10, inner.left + 19, inner.top + 19));
    // The selection's rectangle: in the control, at the text's top.
    view.host().select_all();
    kx::Rect sel;
    ASSERT_TRUE(view.selection_rect_window_get(sel));
    EXPECT_GE(sel.left, inner.left);
    EXPECT_GE(sel.top, inner.top);
    // A few pixels of room are left, since where the selection begins within its line depends on
    // the font.
    EXPECT_LE(sel.top, inner.top + 4);
    EXPECT_GT(sel.right, sel.left);
    EXPECT_GT(sel.bottom, sel.top);
    view.window_detach();
}

TEST_F(HtmlControlLifeTest, SidebarTakesTheRightEdge)
{
    RoveVavaControl view;
    kx::ToolbarHostControl sidebar;
    view.sidebar_attach(&sidebar);
    put(view, kx::Rect(0, 0, 299, 99));
    ASSERT_EQ(view.html_set("<p>Text</p>"), BH_S_OK);
    view.layout();
    const kx::Rect bar = sidebar.outer_rect();
    EXPECT_EQ(bar.right, 299);
    // Both edges are inclusive, hence the + 1: a bar of n pixels that ends at 299 starts at 299 -
    // n + 1.
    EXPECT_EQ(bar.left, 299 - sidebar.natural_width_get() + 1);
    EXPECT_TRUE(sidebar.is_visible());
    EXPECT_LT(view.inner_rect().right, bar.left);
    EXPECT_TRUE(view.browser_shown());
    view.window_detach();
}

TEST_F(HtmlControlLifeTest, PictureAddressesGoThroughTheWindowsUrlHook)
{
    RoveVavaControl view;
    std::vector<std::u16string> asked;
    // The hook gets the address by reference: it rewrites it and returns true, or returns false to
    // leave it unresolved. Each call is recorded first, so refused addresses are counted too.
    view.url_hook_set([&asked](RoveVavaControl&, std::u16string& url) {
        asked.push_back(url);
        if (url != u"cid:part1")
            return false;
        url = u"file:///tmp/part1.png";
        return true;
    });
    ASSERT_TRUE(view.ensure_created());
    std::u16string out;
    // Without a window nothing is asked.
    EXPECT_FALSE(view.host().url_resolve(u"cid:part1", out));
    EXPECT_TRUE(asked.empty());
    put(view, kx::Rect(0, 0, 199, 99));
    ASSERT_TRUE(view.host().url_resolve(u"cid:part1", out));
    EXPECT_EQ(out, u"file:///tmp/part1.png");
    EXPECT_FALSE(view.host().url_resolve(u"cid:other", out));
    // Two entries for three calls: the one made before put() never reached the hook.
    EXPECT_EQ(asked, (std::vector<std::u16string>{u"cid:part1", u"cid:other"}));
    view.window_detach();
}

TEST_F(HtmlControlLifeTest, WithoutAViewThePlaceIsBlack)
{
    // The failure box appears once per process, so the mark is reset in case an earlier test has
    // already used it up. The forced failure is static too and holds for every host until it is
    // switched off below.
    BrowserHost::creation_box_reset();
    BrowserHost::creation_fail_set(true);
    RoveVavaControl view;
    put(view, kx::Rect(0, 0, 39, 19));
    EXPECT_FALSE(view.host().created());
    EXPECT_EQ(view.html_set("<p>Text</p>"), BH_E_FAIL);
    // The second failure returns the same error but must not bring up a second box.
    EXPECT_EQ(view.html_set("<p>Text</p>"), BH_E_FAIL);
    std::vector<std::string> shown;
    shown.swap(kx::long_operation_test::g_boxes);
    ASSERT_EQ(shown.size(), 1u) << "one box in the process";
    // rfind with position 0 tests only the beginning, so the box may say more after this sentence.
    EXPECT_EQ(shown[0].rfind("Error|Failed to create the HTML control.", 0), 0u) << shown[0];
    BrowserHost::creation_fail_set(false);

    kx::PfBitmapInfoHeader header;
    header.width = 40;
    // A negative height makes the rows run from the top down, so the pixel at x, y is pixels[y *
    // 40 + x]. At 32 bits per pixel the rows need no padding.
    header.height = -20;
    header.bit_count = 32;
    void* bits = nullptr;
    const kx::HBITMAP bitmap = kx::pf_create_dib_section(0, &header, 0, &bits);
    const kx::HDC hdc = kx::pf_create_compatible_dc(0);
    kx::pf_select_object(hdc, bitmap);
    auto pixels = static_cast<uint32_t*>(bits);
    auto paint = [&] {
        // Filled with white first, so black found afterwards must have been painted.
        std::fill(pixels, pixels + 40 * 20, 0x00FFFFFFu);
        kx::DeviceContext dc;
        dc.hdc_set(hdc);
        view.paint(dc);
        // Takes the HDC out of dc before dc ends, because the test goes on using it and deletes it
        // itself.
        dc.hdc_set(0);
    };
    paint();
    const int b = view.border_width_get();
    EXPECT_EQ(pixels[10 * 40 + 20] & 0xFFFFFF, 0u);
    // The last pixel inside the frame: with a border of 1 it is row 18, column 38. The mask drops
    // the top byte, which is not part of the colour.
    EXPECT_EQ(pixels[(19 - b) * 40 + 39 - b] & 0xFFFFFF, 0u);
    if (b > 0) {
        // The frame is grey, lit and shaded, never black or white.
        const uint32_t corner = pixels[0] & 0xFFFFFF;
        EXPECT_NE(corner, 0u);
        EXPECT_NE(corner, 0xFFFFFFu);
    }
    // Drawn into any DC: black too.
    std::fill(pixels, pixels + 40 * 20, 0x00FFFFFFu);
    view.draw_to(hdc, 0, 0, 40, 20);
    // draw_to fills the given area right into its corners, with no frame, unlike paint.
    EXPECT_EQ(pixels[0] & 0xFFFFFF, 0u);
    EXPECT_EQ(pixels[19 * 40 + 39] & 0xFFFFFF, 0u);
    // With a view the document shows there.
    ASSERT_EQ(view.html_set("<body style=\"background:#fff\"><p>Text</p></body>"), BH_S_OK);
    paint();
    EXPECT_NE(pixels[10 * 40 + 20] & 0xFFFFFF, 0u);
    // A document with no background of its own shows a white canvas, never
    // what was in the DC before.
    ASSERT_EQ(view.html_set("<p></p>"), BH_S_OK);
    // Filled with black this time, because white is the expected result and must not be left over
    // from before.
    std::fill(pixels, pixels + 40 * 20, 0u);
    view.draw_to(hdc, 0, 0, 40, 20);
    EXPECT_EQ(pixels[10 * 40 + 20] & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(pixels[19 * 40 + 39] & 0xFFFFFF, 0xFFFFFFu);
    // The DC goes first: the bitmap is still selected into it, and GDI does not delete a bitmap in
    // that state. The pixels belong to the bitmap and must not be read after this.
    kx::pf_delete_dc(hdc);
    kx::pf_delete_object(bitmap);
    view.window_detach();
}

} // namespace
