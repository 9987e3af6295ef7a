// A control's tips and the balloon request it hands on (when it shows none,
// who may take it over, what the request carries), its tip entries, help
// topics and documents, messages at the control, and the caption band.

#include "tests/controls/base/control_menu_world.h"
#include "tests/support/surface_world.h"

#include <cstdlib>

namespace kx::menu_world {
namespace {

// Drives a control's balloon request through its gates and its chain of takers, then covers tip
// texts, help topics, messages at the window and the caption band. A probe control logs each
// balloon hook it is asked through and answers as the row tells it, so the shared log shows how
// far a request went. The balloon window, the log and the window `w` are state shared with the
// fixture, so the table tests set or clear what they use before each call. The caption tests
// compare heights with the font's measured height, and painted pixels with the band.
class TipProbe : public Control {
public:
    explicit TipProbe(std::string t = "c") : tag(std::move(t)) {}
    // Prefix of the log entries, which lets one route string tell the control's hook from its
    // owner's.
    std::string tag;
    std::string text;
    bool takes_balloon = false;
    // Logs before answering, so a control that takes the request still appears as the last entry
    // of the route.
    bool balloon_tip_hook(BalloonTip&) override
    {
        note(tag + ".balloon");
        return takes_balloon;
    }
    String& text_get(String& out) override
    {
        out = String::from_cstr(text.c_str());
        return out;
    }
    // A null text becomes an empty one, since a `std::string` must not be assigned from a null
    // pointer.
    bool text_set(const char* t) override
    {
        text = t ? t : "";
        return true;
    }
};

// Copies by length rather than up to the first zero byte. The fallback literal has no characters,
// so a string without data must have length 0.
std::string str(const String& s) { return std::string(s.data ? s.data : "", size_t(s.length)); }

TEST_F(MenuWorldTest, WhenABalloonShows)
{
    struct Row {
        const char* note;
        bool attached;
        bool disabled_on_window;
        bool over_balloon;
        // Passed straight to `balloon_tip_show`. In these rows only 0x1000 matters: it lets the
        // request through while the pointer is on the balloon.
        uint32_t flags;
        bool painted;
        bool no_balloon;
        bool control_takes;
        bool owner_takes;
        bool window_takes;
        const char* tip;
        // The last gate: the hooks have all been asked by then, so a false here leaves the full
        // route but no balloon.
        bool balloon_shows;
        // The hooks expected in calling order, separated by spaces. An empty route means the
        // request was dropped before any hook was asked.
        const char* route;
        bool shown;
    };
    const Row rows[] = {
        {"shown", true, false, false, 0, true, false, false, false, false, "Tip", true,
         "c.balloon owner.balloon window.balloon", true},
        {"no window", false, false, false, 0, true, false, false, false, false, "Tip", true, "", false},
        {"the window's balloon help is off", true, true, false, 0, true, false, false, false, false, "Tip", true, "",
         false},
        {"the pointer rests on the balloon", true, false, true, 0, true, false, false, false, false, "Tip", true, "",
         false},
        {"the pointer on the balloon, flag 0x1000", true, false, true, 0x1000, true, false, false, false, false,
         "Tip", true, "c.balloon owner.balloon window.balloon", true},
        {"never painted since shown", true, false, false, 0, false, false, false, false, false, "Tip", true, "",
         false},
        {"the no-balloon byte", true, false, false, 0, true, true, false, false, false, "Tip", true, "", false},
        {"the control takes the request", true, false, false, 0, true, false, true, false, false, "Tip", true,
         "c.balloon", false},
        {"the owner takes the request", true, false, false, 0, true, false, false, true, false, "Tip", true,
         "c.balloon owner.balloon", false},
        {"the window takes the request", true, false, false, 0, true, false, false, false, true, "Tip", true,
         "c.balloon owner.balloon window.balloon", false},
        {"no text", true, false, false, 0, true, false, false, false, false, "", true,
         "c.balloon owner.balloon window.balloon", false},
        {"the balloon window does not show it", true, false, false, 0, true, false, false, false, false, "Tip",
         false, "c.balloon owner.balloon window.balloon", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        // Fresh controls for each row, so flags and texts from one row cannot reach the next.
        // `owner` is declared first and therefore outlives `c`.
        TipProbe owner("owner"), c("c");
        if (row.attached) {
            put(owner);
            put(c);
        }
        owner.subcontrol_add(&c);
        // The window outlives the row, so its switches are written in both directions each time
        // and put back after the loop.
        w.balloon_disabled = row.disabled_on_window ? 1 : 0;
        g_over_balloon = row.over_balloon;
        c.painted_set(row.painted);
        c.no_balloon_set(row.no_balloon);
        c.takes_balloon = row.control_takes;
        owner.takes_balloon = row.owner_takes;
        w.takes_balloon = row.window_takes;
        // The null title and shortcut leave just the tip text, so the row with an empty tip has
        // nothing at all to show.
        c.tips_set(nullptr, row.tip, nullptr, 0);
        g_balloon_shows = row.balloon_shows;
        g_balloons.clear();
        // Cleared last, after the set-up calls, so the route holds only what `balloon_tip_show`
        // itself causes.
        log.clear();
        EXPECT_EQ(c.balloon_tip_show(row.flags), row.shown);
        EXPECT_EQ(joined(), row.route);
        EXPECT_EQ(c.flag_test(CONTROL_BALLOON_UP), false) << "balloon_up follows balloon_on_enter (clear)";
        // The request is made at `c`, yet the flag for a shown balloon lands on the owner, because
        // `c` lacks CONTROL_BALLOON_ON_ENTER. The next test sets that flag and finds the mark on
        // `c` instead.
        EXPECT_EQ(owner.flag_test(CONTROL_BALLOON_UP), row.shown);
    }
    w.balloon_disabled = 0;
    w.takes_balloon = false;
}

TEST_F(MenuWorldTest, WhatABalloonRequestCarries)
{
    TipProbe owner("owner"), c("c");
    // Large enough to hold the point (150, 80), which is used below as a place outside `c`, and to
    // make the united rectangle depend on the owner.
    put(owner, Rect(0, 0, 199, 99));
    put(c);
    owner.subcontrol_add(&c);
    c.painted_set(true);
    c.tips_set("Copy to Clipboard", "Copies the text.", "Ctrl+C", 42);
    // The first flag adds bit 1 to the request's flags; the second makes `c` itself carry
    // CONTROL_BALLOON_UP.
    c.flags_set(CONTROL_TIP_FLAG | CONTROL_BALLOON_ON_ENTER);
    // All sixteen low bits are given, so whatever arrives shows the mask.
    ASSERT_TRUE(c.balloon_tip_show(0xFFFF));
    ASSERT_EQ(g_balloons.size(), 1u);
    const BalloonTip& tip = g_balloons[0];
    EXPECT_EQ(tip.window, &w);
    EXPECT_EQ(tip.control, &c);
    EXPECT_EQ(str(tip.text), "Copies the text.");
    EXPECT_EQ(str(tip.title), "Copy to Clipboard");
    EXPECT_EQ(str(tip.shortcut), "Ctrl+C");
    // Of 0xFFFF the bits 0x400, 0x80 and 8 pass, which is 0x488; with the 1 from the control's
    // flag the request carries 0x489. The 0x1000 that opens the gate above is not handed on.
    EXPECT_EQ(tip.flags, 0x488u | 1u) << "the given flags masked, and tip_flag";
    EXPECT_EQ(tip.value, 42u);
    Rect own;
    c.tip_rect_get(own);
    EXPECT_EQ(tip.control_rect, own);
    EXPECT_TRUE(c.flag_test(CONTROL_BALLOON_UP)) << "balloon_on_enter is set";
    EXPECT_EQ(g_position_resets, 1) << "flag 8 resets the balloon's pointer position";

    // tip_from_owner: the control's rectangle united with the owner's.
    c.flags_set(CONTROL_TIP_FROM_OWNER);
    // No flags are given this time, so the 1 found below can only come from the CONTROL_TIP_FLAG
    // set earlier: `flags_set` adds to the flags already there.
    ASSERT_TRUE(c.balloon_tip_show(0));
    Rect owners;
    owner.tip_rect_get(owners);
    Rect united = own;
    // `unite` changes its object in place, hence the copy of `own`.
    united.unite(owners);
    EXPECT_EQ(g_balloons.back().control_rect, united);
    EXPECT_EQ(g_balloons.back().flags, 1u);
    // Still 1 after two balloons, because the second request came without flag 8.
    EXPECT_EQ(g_position_resets, 1);

    // Hovering: only while a balloon is up, and only inside the control.
    g_balloons.clear();
    // The balloons shown above left the flag set. The point (20, 15) is tried with the flag clear
    // and again with it set, so the flag alone decides between the two answers.
    c.flags_clear(CONTROL_BALLOON_UP);
    EXPECT_FALSE(c.balloon_hover(20, 15));
    c.flags_set(CONTROL_BALLOON_UP);
    EXPECT_FALSE(c.balloon_hover(150, 80));
    EXPECT_TRUE(c.balloon_hover(20, 15));
    // Three hovers, one request: the two refused ones sent nothing to the balloon window.
    EXPECT_EQ(g_balloons.size(), 1u);
}

TEST_F(MenuWorldTest, TipTexts)
{
    TipProbe c;
    c.tips_set("Title", "Tip", "Shortcut", 7);
    // Replaces the tip alone; the nulls and the 0 mean "leave as it is", not "clear".
    c.tips_set(nullptr, "Second tip", nullptr, 0);
    EXPECT_EQ(str(c.title_get()), "Title") << "a null title keeps the previous one";
    EXPECT_EQ(str(c.shortcut_text_get()), "Shortcut");
    EXPECT_EQ(c.tip_value_get(), 7u) << "a value of 0 keeps the previous one";
    EXPECT_EQ(str(c.tip_text()), "Second tip");

    struct Row {
        const char* note;
        const char* title;
        const char* tip;
        bool wide_title;
        const char* own_key;
        const char* owner_key;
        // The number of entries expected, 0 or 1: title and tip share one entry, joined by a line
        // break when both are there.
        int entries;
        std::string text;
        std::string key;
    };
    const Row rows[] = {
        {"title and tip", "Title", "Tip", false, "Own", "Owner", 1, "Title\r\nTip", "Own"},
        {"the key of the nearest owner", "Title", "Tip", false, "", "Owner", 1, "Title\r\nTip", "Owner"},
        {"a UTF-16 title is left out", "", "Tip", true, "Own", "", 1, "Tip", "Own"},
        {"no text: no entry", "", "", false, "Own", "", 0, "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        TipProbe owner("owner"), sub("sub");
        // The link to the owner is what lets an empty key of `sub` be answered by the owner's key.
        owner.subcontrol_add(&sub);
        owner.settings_key_set(row.owner_key);
        sub.settings_key_set(row.own_key);
        if (row.wide_title)
            sub.tips_set_wide(u"Wide title", nullptr);
        // A null title keeps the UTF-16 one stored just before, so that row has a wide title
        // beside a narrow tip. Passing the row's empty title would replace it.
        sub.tips_set(row.wide_title ? nullptr : row.title, row.tip, nullptr, 0);
        Vector<TipEntry> list;
        sub.tip_text_build(list);
        // Ends the test on a mismatch, since the element read below exists only when the count is
        // right.
        ASSERT_EQ(list.count, row.entries);
        if (row.entries) {
            EXPECT_EQ(str(list.get(0)->text), row.text);
            EXPECT_EQ(str(list.get(0)->key), row.key);
        }
    }

    // The wide form stores the mark before each text.
    TipProbe wide;
    wide.tips_set_wide(u"T", u"U");
    // Four bytes for one letter: the mark FF FE, then 'T' as 54 00.
    EXPECT_EQ(wide.title_get().length, 4);
    // The cast is needed because plain `char` may be signed, and 0xFF would then compare as -1.
    EXPECT_EQ(uint8_t(wide.title_get().data[0]), 0xFF);
    EXPECT_EQ(uint8_t(wide.title_get().data[1]), 0xFE);
    EXPECT_EQ(wide.title_get().data[2], 'T');
    Vector<TipEntry> none;
    wide.tip_text_build(none);
    EXPECT_EQ(none.count, 0) << "both texts are UTF-16";

    TipProbe formatted;
    // The formatted result arrives through the probe's `text_set` override, which is how it gets
    // into `text`.
    EXPECT_TRUE(formatted.text_set_format("%d of %s", 3, "five"));
    EXPECT_EQ(formatted.text, "3 of five");
}

TEST_F(MenuWorldTest, HelpTopicsAndDocuments)
{
    // A group's topic reaches every control inside it.
    TipProbe group("group"), a("a"), b("b"), inner("inner");
    group.subcontrol_add(&a);
    group.subcontrol_add(&b);
    // `inner` sits two levels below the group, so a topic handed only to direct children would
    // miss it.
    b.subcontrol_add(&inner);
    group.help_topic_set_deep("play sound on arrival");
    for (TipProbe* c : {&group, &a, &b, &inner}) {
        SCOPED_TRACE(c->tag);
        EXPECT_STREQ(c->help_topic_get(), "play sound on arrival");
    }
    String written;
    a.help_topic_write(written);
    // The written form ends with a line break; a control without a topic writes nothing, not even
    // the break.
    EXPECT_EQ(str(written), "play sound on arrival\r\n");
    TipProbe none;
    written.clear();
    none.help_topic_write(written);
    EXPECT_EQ(written.length, 0);

    String document;
    EXPECT_EQ(none.help_document_get(document).length, 0) << "no document, no window";
    put(none);
    w.help_document = String::from_cstr("window.qdfc");
    // The window's document answers for a control that has none; once the control has its own,
    // that one wins.
    EXPECT_EQ(str(none.help_document_get(document)), "window.qdfc");
    none.help_document_set("own.qdfc");
    EXPECT_EQ(str(none.help_document_get(document)), "own.qdfc");

    // A fill that ends the walk shows nothing.
    struct Filling : TipProbe {
        // Returning true ends the walk even though a topic was filled in. The window still has a
        // document from above, so a missing document cannot be the reason that no help call is
        // made.
        bool help_topic_fill(String& topic, String&) override
        {
            topic = String::from_cstr("filled");
            return true;
        }
    } filling;
    put(filling);
    w.help_calls.clear();
    EXPECT_FALSE(filling.help_show(""));
    EXPECT_TRUE(w.help_calls.empty());
}

TEST_F(MenuWorldTest, MessagesAtTheControl)
{
    // Records both kinds of message in one list, with a prefix for the path taken, so order and
    // path are checked together. Declared before the control, it also outlives it.
    struct MessageWindow : HookWindow {
        std::vector<std::string> shown;
        bool control_balloon_show(Control*, const char* text, intptr_t data) override
        {
            shown.push_back(std::string("balloon ") + text + " " + std::to_string(data));
            return true;
        }
        bool control_message_show(Control*, int kind, const char* text) override
        {
            shown.push_back("message " + std::to_string(kind) + " " + text);
            return true;
        }
    } mw;
    ASSERT_NE(native_attach(mw), HWND(0));
    TipProbe c;
    EXPECT_FALSE(c.message_show(1, "no window")) << "nothing without a window";
    EXPECT_FALSE(c.balloon_message_show("no window", 0));
    c.parent_set(&mw);
    EXPECT_TRUE(c.balloon_message_show("Wrong address", 5));
    EXPECT_TRUE(c.message_show(2, "Plain"));
    EXPECT_TRUE(c.message_show_format(3, "%d errors", 4));
    // The two calls made before `parent_set` left no entry. The formatted message arrives as
    // finished text, "4 errors", under its kind 3.
    EXPECT_EQ(mw.shown,
              (std::vector<std::string>{"balloon Wrong address 5", "message 2 Plain", "message 3 4 errors"}));
    c.close();
}

// --- The caption band ---

class BlackCaption : public ControlCaption {
public:
    // Fixes the colour at 0, black, so the painting test can look for ink without depending on a
    // colour set elsewhere.
    bool text_color_get(Color& c) override
    {
        c.value = 0;
        return true;
    }
};

TEST_F(MenuWorldTest, CaptionHeights)
{
    TipProbe c;
    BlackCaption caption;
    EXPECT_EQ(caption.height_get(c), 0) << "no window";
    put(c);
    EXPECT_EQ(caption.height_get(c), 0) << "an empty caption reserves nothing";
    caption.text_set("Recipient List");
    const int font = measure_dc_get(&w).font_height(c.font_get());
    ASSERT_GT(font, 1);
    // With a font of 16, margins of 4 and a border of 1 this gives 16 + 4 + 2 * 1 = 22: the border
    // counts at the top and the bottom.
    EXPECT_EQ(caption.height_get(c), font + caption.margins_px(&w) + 2 * c.border_width_get());
    // Zero removes the margins but not the text line or the borders, which isolates those terms
    // for the next checks.
    caption.height_set(0.0);
    EXPECT_EQ(caption.margins_px(&w), 0);
    EXPECT_EQ(caption.height_get(c), font + 2 * c.border_width_get());
    caption.height_set(1.0);
    EXPECT_GT(caption.height_get(c), font + 2 * c.border_width_get());
}

// Outside its paint pass a window holds no device context of its own: the
// caption and the control's line height are measured where the window
// measures, and come out as the font's height at the screen's resolution.
TEST(ControlCaptionHeight, TheFontsHeightAtEveryResolution)
{
    struct Row {
        int dpi;
        double zoom;
    };
    int plain_at_96 = 0;
    // The plain row has to come first, because it sets `plain_at_96` for the other two. They scale
    // by 1.5 and 2, and the bound of 1.4 leaves room for rounding: from 16 pixels at least 22.4 is
    // asked, where 1.5 gives 24.
    for (const Row row : {Row{96, 1.0}, Row{144, 1.0}, Row{96, 2.0}}) {
        SCOPED_TRACE(std::to_string(row.dpi) + " dpi, zoom " + std::to_string(row.zoom));
        SurfaceWorld sw(64, 64, 0xFFFFFF, row.dpi);
        WindowBase w;
        ASSERT_EQ(w.hdc_get(), 0u) << "not painting";
        TipProbe c;
        c.text_zoom_set(row.zoom);
        c.parent_set(&w);
        ControlCaption caption;
        caption.text_set("Recipients");
        caption.height_set(0.0);
        // The font's height on a surface of the screen's resolution.
        const int font = sw.dc.font_height(c.font_get());
        ASSERT_GT(font, 1);
        EXPECT_EQ(c.line_height_get(), font);
        EXPECT_EQ(caption.height_get(c), font + 2 * c.border_width_get());
        if (row.dpi == 96 && row.zoom == 1.0)
            plain_at_96 = font;
        else
            EXPECT_GE(font, plain_at_96 * 1.4) << "the resolution or the zoom shows";
        // Takes the control off the window while both still exist.
        c.parent_set(nullptr);
    }
}

TEST(ControlCaptionPaint, CentredOrFromTheLeftEdgeAndClipped)
{
    struct Row {
        const char* note;
        const char* text;
        bool centred;
    };
    const Row rows[] = {
        {"a short caption is centred", "Tags", true},
        {"a wide caption starts at the left edge and is clipped", "Templates of every kind and more still", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        SurfaceWorld sw(120, 40);
        ASSERT_NE(sw.dc.font_push_default(), nullptr);
        BlackCaption caption;
        caption.text_set(row.text);
        // The band leaves free surface on all four sides, 10 pixels at the left and 30 at the
        // right, so text that escapes the clipping would show as ink outside it.
        const Rect band(10, 5, 89, 30);
        caption.paint(sw.dc, band, 0, 1.0);
        sw.dc.font_pop();
        int count = 0;
        // Searches the whole surface, not just the band, or spilled ink would go unnoticed.
        const Rect ink = sw.ink(Rect(0, 0, 119, 39), &count);
        ASSERT_GT(count, 0);
        EXPECT_GE(ink.left, band.left);
        EXPECT_LE(ink.right, band.right) << "clipped to the band";
        EXPECT_GE(ink.top, band.top);
        EXPECT_LE(ink.bottom, band.bottom);
        if (row.centred) {
            const int left_room = ink.left - band.left;
            const int right_room = band.right - ink.right;
            // Ink from 38 to 62 leaves 28 pixels at the left and 27 at the right, a difference of
            // 1. The tolerance covers rounding and the blank edges of the glyphs.
            EXPECT_LE(std::abs(left_room - right_room), 4);
        } else {
            EXPECT_LE(ink.left - band.left, 2) << "from the left edge";
        }
    }
    // An empty caption paints nothing of its text.
    SurfaceWorld sw(60, 30);
    BlackCaption empty;
    empty.paint(sw.dc, Rect(0, 0, 59, 29), 0, 1.0);
    int count = 0;
    sw.ink(Rect(0, 0, 59, 29), &count);
    EXPECT_EQ(count, 0);
}

} // namespace
} // namespace kx::menu_world
