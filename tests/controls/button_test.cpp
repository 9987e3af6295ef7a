// The push button on a headless window with the test clock: who hears of a
// click and in what order, blocking modifiers, the error sound of a
// disabled button, repeating, the hot animation's brightness, the default
// border, the set-ups, the grave-accent shortcut, copying and the factory.

#include "tests/controls/controls_world.h"

#include "controls/kx_button.h"
#include "controls/kx_check_box.h"
#include "controls/kx_radio_button.h"
#include "platform/win/pf_win_keys.h"
#include "system/clipboard/kx_clipboard.h"
#include "window/kx_menu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace kx {
namespace {

using namespace controls_world;

// Four different numbers, so that a posted command shows which modifier key picked it.
constexpr int32_t k_click = 4001;
constexpr int32_t k_shift = 4002;
constexpr int32_t k_ctrl = 4003;
constexpr int32_t k_alt = 4004;

// Takes its window, clock and records of commands, sounds and hook calls from ControlsTest, and
// adds nothing but the suite's name.
class ButtonTest : public ControlsTest {};

// Gives the button a command for the plain click and one for each modifier key. The double-click
// command is left unset, which the double-click row relies on.
void commands_set(ButtonControl& b)
{
    b.command = k_click;
    b.command_shift = k_shift;
    b.command_ctrl = k_ctrl;
    b.command_alt = k_alt;
}

// Every row gets a fresh button with all four commands. Its act drives the button, and the posted
// commands, sounds and hook calls are then compared with the row.
TEST_F(ButtonTest, EdgeCases)
{
    struct Row {
        const char* note;
        // Receives the fixture too, since click_at is a member of it.
        std::function<void(ButtonTest&, ButtonControl&)> act;
        std::vector<uint32_t> commands;
        const char* sounds;
        // Null means the row does not check the hook calls, while an empty string demands that
        // there were none.
        const char* hooks;
    };
    const std::vector<Row> rows = {
        {"a plain click posts the click command; the window hears of the press and the release",
         [](ButtonTest& t, ButtonControl& b) { t.click_at(b); }, {k_click}, "", "window.pressed window.released"},
        {"a disabled click plays the error sound and sends nothing",
         [](ButtonTest& t, ButtonControl& b) {
             b.enabled_set(false);
             t.click_at(b);
         },
         {}, "SystemHand", ""},
        {"Shift, Ctrl and Alt block a click by default",
         [](ButtonTest& t, ButtonControl& b) {
             // Each blocked click still reaches the window's hooks, hence three pairs of press and
             // release in the row although no command is posted.
             t.click_at(b, MOUSE_SHIFT);
             t.click_at(b, MOUSE_CTRL);
             t.click_at(b, MOUSE_ALT);
         },
         {}, "", "window.pressed window.released window.pressed window.released window.pressed window.released"},
        {"without blocking modifiers each key picks its own command; two keys the click command",
         [](ButtonTest& t, ButtonControl& b) {
             b.blocking_modifiers = 0;
             t.click_at(b, MOUSE_SHIFT);
             t.click_at(b, MOUSE_CTRL);
             t.click_at(b, MOUSE_ALT);
             // With two keys down no single modifier command fits, so the choice falls back to the
             // plain click command.
             t.click_at(b, MOUSE_SHIFT | MOUSE_CTRL);
         },
         {k_shift, k_ctrl, k_alt, k_click}, "", nullptr},
        {"a repeating button pressed with Shift runs its Shift command: the press tests no blocking",
         [](ButtonTest& t, ButtonControl& b) {
             // An interval other than zero makes the button a repeating one, which sends its
             // command at the press. The release that click_at also delivers must not send a
             // second, so a single k_shift is expected.
             b.repeat_interval = 50;
             // The held mouse button is also read from the key state, so the test sets it along
             // with the mouse message.
             pf_key_state_set(PF_VK_LBUTTON, true);
             t.click_at(b, MOUSE_SHIFT);
         },
         {k_shift}, "", nullptr},
        {"Enter and Space click; Shift+Space does not",
         [](ButtonTest&, ButtonControl& b) {
             // Key 13 is Enter and 32 is Space. The second argument carries the modifiers, where 1
             // stands for Shift.
             EXPECT_TRUE(b.key_down(13, 0));
             EXPECT_TRUE(b.key_down(32, 0));
             EXPECT_FALSE(b.key_down(32, 1));
         },
         {k_click, k_click}, "", ""},
        {"the hot key clicks a visible, enabled button only",
         [](ButtonTest&, ButtonControl& b) {
             b.hotkey_id = 77;
             // A foreign id returns false and posts nothing, so the row's single command comes
             // from the matching id while the button is enabled.
             EXPECT_FALSE(b.hotkey_command(78));
             EXPECT_TRUE(b.hotkey_command(77));
             b.enabled_set(false);
             EXPECT_FALSE(b.hotkey_command(77));
         },
         {k_click}, "", ""},
        {"a toggle stays pressed after its click and ignores clicks while pressed",
         [](ButtonTest&, ButtonControl& b) {
             b.button_flags |= BUTTON_TOGGLE;
             b.click();
             EXPECT_TRUE(b.is_pressed());
             // The first click left the toggle pressed, so this one is ignored and only one
             // command is posted.
             b.click();
         },
         {k_click}, "", ""},
        {"a double click posts its command only when it has one",
         [](ButtonTest&, ButtonControl& b) {
             EXPECT_FALSE(b.double_click(0, 0, 0));
             b.command_double = 4009;
             // The blocking modifiers hold for double clicks as well, so Ctrl stops the command
             // even though one is set by now.
             EXPECT_FALSE(b.double_click(0, 0, MOUSE_CTRL)) << "blocked";
             EXPECT_TRUE(b.double_click(0, 0, 0));
         },
         {4009}, "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        ButtonControl b;
        commands_set(b);
        put(b);
        joined();
        row.act(*this, b);
        EXPECT_EQ(posted_commands(), row.commands);
        EXPECT_EQ(sounds(), row.sounds);
        if (row.hooks) {
            EXPECT_EQ(joined(), row.hooks);
        }
        // Hook notes from rows that skip the check would otherwise show up in the next row.
        log.clear();
        // The repeating row leaves the left mouse button marked as held, and later rows must start
        // with no key down.
        pf_key_state_reset();
    }
}

TEST_F(ButtonTest, EveryButtonCarriesFlag8000AndItLeavesTheStateAlone)
{
    ButtonControl b;
    EXPECT_EQ(b.button_flags, BUTTON_FLAG_8000) << "the constructor sets it, and only it";
    // A plain assignment drops the constructor's flag, so the next call has something to put back.
    b.button_flags = BUTTON_DEFAULT;
    const uint64_t state = b.flags_get();
    b.flag_8000_set();
    EXPECT_EQ(b.button_flags, BUTTON_DEFAULT | BUTTON_FLAG_8000);
    // The button flags and the control's state flags are separate words, and setting the one must
    // not disturb the other.
    EXPECT_EQ(b.flags_get(), state);
    ButtonControl copy(b);
    EXPECT_EQ(copy.button_flags & BUTTON_FLAG_8000, BUTTON_FLAG_8000);
}

// Calls command_run directly, without the mouse, so the log holds the route alone. A button with
// owners offers its command and then its click up the chain and posts nothing, whoever takes it,
// unlike the ownerless button in EdgeCases, which posts.
TEST_F(ButtonTest, TheCommandRunsItsRouteInOrder)
{
    struct Row {
        const char* note;
        bool owner_takes_command;
        bool inner_takes_click;
        bool outer_takes_click;
        bool window_takes;
        const char* route;
    };
    const Row rows[] = {
        {"the owner's command route takes it", true, false, false, false, "inner.command 4001"},
        {"then each owner up the chain is offered the click", false, true, false, false,
         "inner.command 4001 inner.clicked"},
        {"the outer owner", false, false, true, false, "inner.command 4001 inner.clicked outer.clicked"},
        {"then the window's hook; nothing is posted", false, false, false, true,
         "inner.command 4001 inner.clicked outer.clicked window.clicked"},
        {"nobody takes it: nothing is posted either", false, false, false, false,
         "inner.command 4001 inner.clicked outer.clicked window.clicked"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        RecordingOwner outer("outer"), inner("inner");
        ButtonControl b;
        commands_set(b);
        put(outer, Rect(0, 0, 200, 100));
        put(inner, Rect(5, 5, 150, 80));
        put(b);
        // Builds the chain outer, inner, button. The button asks its nearest owner first, so
        // "inner" comes before "outer" in every route.
        outer.subcontrol_add(&inner);
        inner.subcontrol_add(&b);
        // Each switch makes one station say yes. The route ends at the first that does, so the
        // expected string grows by one station from row to row until the window is reached.
        inner.takes_command = row.owner_takes_command;
        inner.takes_click = row.inner_takes_click;
        outer.takes_click = row.outer_takes_click;
        w.takes_clicks = row.window_takes;
        // Drops whatever the set-up above noted, so the log starts at the command.
        log.clear();
        b.command_run(0);
        EXPECT_EQ(joined(), row.route);
        EXPECT_TRUE(posted_commands().empty());
    }

    // A button without a command still offers its click to its owners.
    RecordingOwner quiet("quiet");
    ButtonControl bare;
    put(quiet, Rect(0, 0, 200, 100));
    put(bare);
    quiet.subcontrol_add(&bare);
    log.clear();
    // There is no command to offer, so the route has no "quiet.command" entry and starts with the
    // click.
    bare.command_run(0);
    EXPECT_EQ(joined(), "quiet.clicked window.clicked");
    EXPECT_TRUE(posted_commands().empty());

    // The click hook and the help button come first.
    struct Hooked : ButtonControl {
        // Returning true ends the handling: no owner, window or posted command follows, though the
        // button has commands set.
        bool click_hook() override
        {
            note("hook");
            return true;
        }
    } hooked;
    commands_set(hooked);
    put(hooked);
    hooked.command_run(0);
    EXPECT_EQ(joined(), "hook");
    EXPECT_TRUE(posted_commands().empty());

    ButtonControl help;
    help.help_setup("topic");
    put(help);
    help.command_run(0);
    EXPECT_TRUE(posted_commands().empty()) << "a help button shows its topic instead of posting";
    EXPECT_STREQ(help.help_topic_get(), "topic");
}

// The clock moves in steps of 75 ms. Ticks at 75 to 375 ms fall within the delay of 400 ms and
// send nothing. Those at 450, 525, 600, 675, 750, 825, 900 and 975 ms send one command each, which
// makes eight.
TEST_F(ButtonTest, ARepeatingButtonHeldForOneSecondSendsOnceThenAtEachTick)
{
    ButtonControl b;
    commands_set(b);
    b.repeat_delay = 400;
    b.repeat_interval = 50;
    put(b);
    // Set before the press, because the repeat goes on only while the key state shows the mouse
    // button down.
    pf_key_state_set(PF_VK_LBUTTON, true);
    b.mouse_button_deliver(20, 20, 0);
    // posted_commands() also empties the record, so each later call returns only what was posted
    // since the one before.
    EXPECT_EQ(posted_commands(), std::vector<uint32_t>{k_click}) << "once at once";
    EXPECT_TRUE(b.window_requests_get() & CONTROL_REQUEST_REPEAT);
    const uint32_t start = g_clock;
    int within_delay = 0, after = 0;
    while (g_clock - start < 1000) {
        g_clock += 75;
        // The clock has to move first, since the tick compares the new time with the delay and the
        // interval.
        w.ticks_run();
        const size_t n = posted_commands().size();
        // The last turn of the loop reaches 1050 ms and is counted in neither sum.
        if (g_clock - start < 400)
            within_delay += int(n);
        else if (g_clock - start <= 1000)
            after += int(n);
    }
    // The command sent at the press was already taken out of the record above, so it does not
    // count here.
    EXPECT_EQ(within_delay, 0) << "nothing during the delay";
    EXPECT_EQ(after, 8) << "once at each tick after the delay";

    // Letting go: the next tick ends the repeat and releases the button;
    // the click after the release sends nothing more.
    pf_key_state_set(PF_VK_LBUTTON, false);
    // The release carries the click flag, yet the command went out at the press and must not go
    // out again.
    b.mouse_button_deliver(20, 20, MOUSE_RELEASE | MOUSE_CLICK);
    g_clock += 75;
    w.ticks_run();
    EXPECT_FALSE(b.is_pressed());
    EXPECT_FALSE(b.window_requests_get() & CONTROL_REQUEST_REPEAT);
    EXPECT_TRUE(posted_commands().empty());

    // A programmatic click of a repeating button waits for the interval.
    b.last_click_tick = g_clock;
    b.click();
    EXPECT_TRUE(posted_commands().empty()) << "too soon after the last one";
    g_clock += 50;
    b.click();
    EXPECT_EQ(posted_commands().size(), 1u);
}

// The brightness runs in a straight line between 1.0 and 1.14. Brightening for 125 of 250 ms gives
// 1 + 0.14 / 2 = 1.07, and fading for 250 of 500 ms gives the same value on the way down.
TEST_F(ButtonTest, TheHotAnimationBrightensIn250MsAndFadesIn500Ms)
{
    ButtonControl b;
    put(b);
    struct Step {
        const char* note;
        // Time added since the step before, not since the start: 0, 125, 125 and 75 put the checks
        // at 0, 125, 250 and 325 ms.
        uint32_t after_ms;
        double factor;
        uint32_t state;
    };
    b.hot_set(true);
    EXPECT_TRUE(b.window_requests_get() & CONTROL_REQUEST_ANIMATION);
    const Step up[] = {
        {"at once", 0, 1.0, BUTTON_HOT_BRIGHTENING},
        {"half way", 125, 1.07, BUTTON_HOT_BRIGHTENING},
        {"full at 250 ms", 125, 1.14, BUTTON_HOT_BRIGHTENING},
        {"then it stays", 75, 1.14, BUTTON_HOT_FULL},
    };
    for (const Step& s : up) {
        SCOPED_TRACE(s.note);
        g_clock += s.after_ms;
        // Must come before the state check, because asking for the factor is what moves the state
        // on. At exactly 250 ms the state is still brightening, and only a later call finds it
        // full.
        EXPECT_NEAR(b.hot_factor_get(), s.factor, 1e-9);
        EXPECT_EQ(b.hot_state, s.state);
    }
    // Asking for the factor ends the animation, but the window's request is withdrawn by the tick.
    w.ticks_run();
    EXPECT_FALSE(b.window_requests_get() & CONTROL_REQUEST_ANIMATION) << "the tick after the end stops asking";

    // The pointer leaves when the button is fully bright, so fading starts from 1.14 without a
    // jump.
    b.hot_set(false);
    const Step down[] = {
        {"leaving starts at full", 0, 1.14, BUTTON_HOT_FADING},
        {"half way at 250 ms", 250, 1.07, BUTTON_HOT_FADING},
        {"normal at 500 ms", 250, 1.0, BUTTON_HOT_FADING},
        {"then idle", 75, 1.0, BUTTON_HOT_IDLE},
    };
    for (const Step& s : down) {
        SCOPED_TRACE(s.note);
        g_clock += s.after_ms;
        EXPECT_NEAR(b.hot_factor_get(), s.factor, 1e-9);
        EXPECT_EQ(b.hot_state, s.state);
    }

    ButtonControl at_once;
    // With this flag the state goes straight to full and back to idle, and the window is never
    // asked for animation ticks.
    at_once.button_flags |= BUTTON_NO_HOT_ANIMATION;
    put(at_once);
    at_once.hot_set(true);
    EXPECT_EQ(at_once.hot_state, BUTTON_HOT_FULL);
    EXPECT_NEAR(at_once.hot_factor_get(), 1.14, 1e-9);
    EXPECT_FALSE(at_once.window_requests_get() & CONTROL_REQUEST_ANIMATION);
    at_once.hot_set(false);
    EXPECT_EQ(at_once.hot_state, BUTTON_HOT_IDLE);

    // Disabling stops the animation.
    b.hot_set(true);
    // The state drops to idle at once instead of fading, and no request of any kind is left with
    // the window.
    b.enabled_set(false);
    EXPECT_EQ(b.hot_state, BUTTON_HOT_IDLE);
    EXPECT_EQ(b.window_requests_get(), 0u);
}

TEST_F(ButtonTest, TheMarchingOutlineRunsWhileThePointerIsOver)
{
    ButtonControl b;
    // Any button without this set makes no request when the pointer enters, as the plain one below
    // shows.
    b.marching_outline = 1;
    put(b);
    b.mouse_enter(5, 5, 0);
    EXPECT_TRUE(b.window_requests_get() & CONTROL_REQUEST_OUTLINE);
    b.mouse_leave();
    EXPECT_FALSE(b.window_requests_get() & CONTROL_REQUEST_OUTLINE);

    ButtonControl plain;
    put(plain);
    plain.mouse_enter(5, 5, 0);
    EXPECT_EQ(plain.window_requests_get(), 0u);
}

// Each row presses, releases, presses again and leaves. A toggle changes on the press only, so it
// survives the first release and is up after the second press. A sticky button ignores both the
// release and the leaving pointer.
TEST_F(ButtonTest, PressingToggleAndStickyButtons)
{
    struct Row {
        const char* note;
        uint32_t flags;
        bool after_press, after_release, after_second_press, after_leave;
    };
    const Row rows[] = {
        {"plain: pressed while held", 0, true, false, true, false},
        {"toggle: each press flips", BUTTON_TOGGLE, true, true, false, false},
        {"sticky: stays pressed", BUTTON_STICKY, true, true, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        ButtonControl b;
        // Added with "or" to keep the flag that the constructor sets.
        b.button_flags |= row.flags;
        put(b);
        b.mouse_down(5, 5, 0);
        EXPECT_EQ(b.is_pressed(), row.after_press);
        b.mouse_up(5, 5, MOUSE_RELEASE);
        EXPECT_EQ(b.is_pressed(), row.after_release);
        b.mouse_down(5, 5, 0);
        EXPECT_EQ(b.is_pressed(), row.after_second_press);
        // The plain button is still held from the second press here, so it is the leaving alone
        // that lets it up.
        b.mouse_leave();
        EXPECT_EQ(b.is_pressed(), row.after_leave);
    }

    // Copies keep a borrowed icon borrowed and own a copy of an owned one.
    Icon shared;
    ButtonControl a;
    // The button keeps only a pointer. The icon is declared before both buttons and so is
    // destroyed after them.
    a.icon_borrow(&shared);
    ButtonControl copy(a);
    EXPECT_EQ(copy.icon.pointer, &shared);
    ButtonControl owner;
    // Makes an icon that the button owns. Copies must not share its pointer, or two buttons would
    // own one icon.
    owner.icon.create(&shared);
    ButtonControl owned(owner);
    EXPECT_NE(owned.icon.pointer, owner.icon.pointer);
    EXPECT_TRUE(owned.icon.owns);
    std::vector<ButtonControl> row(3);
    row[1].text_set("middle");
    // The argument lies inside the vector that is about to grow. The new element has to be built
    // from it correctly even if the others move to new storage, and the old element must keep its
    // text.
    row.emplace_back(row[1]);
    EXPECT_TRUE(row[3].text_equals("middle"));
    EXPECT_TRUE(row[1].text_equals("middle")) << "growing the vector keeps the texts";
}

// Only the drawn border depends on the focus. The window goes on naming the same default button,
// so the border can return when the other button loses the focus.
TEST_F(ButtonTest, TheDefaultBorderGoesWhileAnotherButtonHasTheFocus)
{
    ButtonControl ok, other;
    CheckboxControl box;
    ok.ok_setup();
    ok.default_set();
    other.text_set("Other");
    box.text_set("Box");
    put(ok, Rect(10, 10, 80, 30));
    put(other, Rect(90, 10, 160, 30));
    put(box, Rect(10, 40, 160, 60));
    EXPECT_TRUE(ok.default_border_shown()) << "no focus";
    ASSERT_TRUE(w.control_focus(&box, false));
    // A check box does not count as a competing button, so the border stays.
    EXPECT_TRUE(ok.default_border_shown()) << "a check box holds the focus";
    ASSERT_TRUE(w.control_focus(&other, false));
    EXPECT_FALSE(ok.default_border_shown()) << "another button holds it";
    EXPECT_EQ(w.default_button_get(), &ok);
}

TEST_F(ButtonTest, SetUpsAndTheTitle)
{
    ButtonControl b;
    b.ok_setup();
    EXPECT_EQ(b.command, COMMAND_OK);
    EXPECT_TRUE(b.title_get().equals_cstr("OK"));
    b.text_set("Send now");
    EXPECT_EQ(b.command, COMMAND_OK) << "a new text keeps the command";
    String t;
    EXPECT_TRUE(b.text_get(t).equals_cstr("Send now"));
    // ok_setup filled the title with "OK" first, so the later text changes the caption but not the
    // title.
    EXPECT_TRUE(b.title_get().equals_cstr("OK")) << "the title is filled only while empty";

    ButtonControl c;
    c.cancel_setup();
    EXPECT_EQ(c.command, COMMAND_CANCEL);
    EXPECT_TRUE(c.text_get(t).equals_cstr("Cancel"));

    ButtonControl h;
    h.help_setup("Sending");
    EXPECT_TRUE(h.button_flags & BUTTON_HELP);
    EXPECT_TRUE(h.text_get(t).equals_cstr("Help"));

    ButtonControl s;
    s.small_style_apply();
    EXPECT_EQ(s.icon_position, BUTTON_ICON_ABOVE);
    EXPECT_TRUE(s.flag_test(CONTROL_TRANSPARENT));
    EXPECT_TRUE(s.flag_test(CONTROL_BORDERLESS));
    EXPECT_EQ(s.hot_tracking_get(), 0u);
    // Compared with a tolerance, because 0.85 has no exact binary form.
    EXPECT_NEAR(s.text_zoom_get(), 0.85, 1e-9);

    ButtonControl f;
    f.fit_to_text();
    EXPECT_TRUE(f.flag_test(CONTROL_WIDTH_IS_NATURAL));
    EXPECT_EQ(f.text_layout.margins.left, 1.0);

    ButtonControl g;
    g.glyph_set(21);
    EXPECT_FLOAT_EQ(g.glyph_margin, 0.2f);

    // UTF-16 text comes back through the code page; the title keeps the
    // mark in front of its UTF-16 text.
    ButtonControl u;
    u.text_set_w(u"Caf\u00e9 `x");
    // The text comes back with its grave accent, and the accented letter as the single byte E9.
    EXPECT_TRUE(u.text_get(t).equals_cstr("Caf\xe9 `x"));
    // Guards the read below: the length counts bytes, and one UTF-16 unit takes two.
    ASSERT_GE(u.title_get().length, 2);
    EXPECT_EQ(u.title_get().data_w()[0], char16_t(0xFEFF));
    // The text has seven units including the grave accent. Without it there are six, the mark in
    // front makes seven again, and at two bytes each that is 14.
    EXPECT_EQ(u.title_get().length, 2 * 7) << "the mark and the text less its grave accent";
}

// A glyph alone sits in the middle of its button (the calculator's
// operator and square-root buttons); with a text it stays beside it.
TEST_F(ButtonTest, AGlyphAloneIsCentredAcrossTheButton)
{
    // The same glyph and rectangle are used twice, so the text is the only thing that can move the
    // glyph.
    for (const bool with_text : {false, true}) {
        SCOPED_TRACE(with_text ? "with a text" : "alone");
        ButtonControl b;
        b.glyph_set(75);
        if (with_text)
            b.text_set("Square root");
        put(b, Rect(10, 10, 109, 31));
        const Rect in = b.inner_rect();
        const Rect& g = b.icon_rect;
        ASSERT_FALSE(g.is_empty());
        // The free space on each side of the glyph within the inner area. Equal gaps mean it is
        // centred.
        const int left_gap = g.left - in.left, right_gap = in.right - g.right;
        if (with_text)
            EXPECT_GT(right_gap, left_gap + 10);
        else
            EXPECT_LE(std::abs(left_gap - right_gap), 1) << left_gap << " " << right_gap;
    }
}

TEST_F(ButtonTest, TheGraveAccentMarksTheShortcut)
{
    ButtonControl b;
    commands_set(b);
    b.text_set("S`end");
    put(b);
    EXPECT_TRUE(b.title_get().equals_cstr("Send"));
    // The letter after the accent is stored in upper case, so a lower-case "e" in the text gives
    // "E".
    EXPECT_EQ(b.shortcut_char, u'E');
    EXPECT_STREQ(b.text_layout.text_ptr(), "S\\Ue\\und") << "the letter underlined";
    // Sent through the window with a lower-case letter: the window finds the button, and the case
    // of the key does not matter.
    EXPECT_TRUE(w.controls_key_down('e', KEY_MNEMONIC_CTRL)) << "Ctrl+E presses it";
    EXPECT_EQ(posted_commands(), std::vector<uint32_t>{k_click});
    // The first letter is no shortcut by itself. Only the marked one is accepted.
    EXPECT_FALSE(b.mnemonic_accepts(u'S'));
    b.enabled_set(false);
    EXPECT_FALSE(w.controls_key_down('e', KEY_MNEMONIC_CTRL)) << "not while disabled";
}

TEST_F(ButtonTest, LayoutAndMeasures)
{
    ButtonControl b;
    b.text_set("A caption long enough");
    put(b, Rect(0, 0, 299, 39));
    ASSERT_GT(b.line_height_get(), 1);
    // Measured before there is an icon, as the base for the sums below.
    const int plain = b.natural_width_get();
    EXPECT_GT(plain, 0);

    // Icon placements: beside the text adds its width and the gap; above
    // the text adds its height.
    Icon picture;
    DIB dib;
    ASSERT_TRUE(dib.create(16, 16, 32));
    picture.dib_assign(dib);
    b.icon_borrow(&picture);
    // The icon is drawn as a square as high as a text line, whatever the picture's own size, so
    // the 16 pixels of the bitmap do not enter the sum.
    const int icon_w = int(std::lround(double(b.line_height_get())));
    EXPECT_EQ(b.natural_width_get(), plain + icon_w + b.icon_gap_get());
    const int beside_h = b.min_height_get(300);
    b.icon_position = BUTTON_ICON_ABOVE;
    // The icon and the text now share the height instead of the width, so the icon's height is
    // added in full.
    EXPECT_EQ(b.min_height_get(300), beside_h + b.icon_height_get());
    // Writing icon_position does not move anything by itself. The rectangles are old until
    // layout() runs.
    b.layout();
    EXPECT_LT(b.icon_rect.bottom, b.text_rect.top + 1 + b.icon_height_get());
    EXPECT_EQ(b.icon_rect.right - b.icon_rect.left, b.icon_rect.bottom - b.icon_rect.top) << "square";

    b.icon_position = BUTTON_ICON_RIGHT;
    b.layout();
    // The icon does not stick to the edge but follows the centred text, so it ends short of the
    // inner right edge.
    EXPECT_GT(b.icon_rect.left, (b.text_rect.left + b.text_rect.right) / 2)
        << "right of the centred text, moved towards it";
    EXPECT_LT(b.icon_rect.right, b.inner_rect().right);
    b.text_layout.format_code = FORMAT_LEFT;
    b.layout();
    EXPECT_EQ(b.icon_rect.right, b.inner_rect().right) << "left-aligned text leaves the icon at the edge";

    // The setting hides icons on buttons with text, not on small ones.
    setting_get(SETTING_ID_NO_BUTTON_ICONS)->current_value = Var(true);
    EXPECT_FALSE(b.icon_shown());
    // The small flag overrides the setting, although the button still has its text.
    b.button_flags |= BUTTON_SMALL;
    EXPECT_TRUE(b.icon_shown());
    // The picture was declared after the button and is destroyed before it, so the borrowed
    // pointer is dropped while it is still valid.
    b.icon_borrow(nullptr);
}

TEST_F(ButtonTest, CopyTextAndTheImageOffered)
{
    ButtonControl b;
    b.text_set("Copied caption");
    put(b);
    Menu menu;
    // Without the flag the call returns false and leaves the menu empty, so the single entry
    // counted below comes from the second call.
    EXPECT_FALSE(b.context_menu_build(menu, 0, Point(0, 0)));
    EXPECT_EQ(menu.count(), 0) << "only with flag 0x1";
    b.button_flags |= BUTTON_COPY_TEXT_MENU;
    b.context_menu_build(menu, 0, Point(0, 0));
    ASSERT_EQ(menu.count(), 1);
    // The menu command is given straight to the button, and the result is read back from the
    // clipboard.
    EXPECT_TRUE(b.menu_command(COMMAND_COPY_TEXT));
    String got;
    EXPECT_TRUE(clipboard_get_text(got));
    EXPECT_TRUE(got.equals_cstr("Copied caption"));

    ControlImageRequest req;
    b.glyph_set(21);
    b.image_offer(req);
    EXPECT_EQ(req.glyph, 21);
    ControlImageRequest none;
    // The glyph is still set on the button. The flag only keeps it out of the offer, so the
    // request stays at 0.
    b.button_flags |= BUTTON_NO_MENU_GLYPH;
    b.image_offer(none);
    EXPECT_EQ(none.glyph, 0);
}

TEST_F(ButtonTest, TheFactoryMakesAndCopiesCodesOneToThree)
{
    struct Row {
        uint32_t code;
        const char* note;
    };
    const Row rows[] = {{CONTROL_TYPE_BUTTON, "button"}, {CONTROL_TYPE_CHECKBOX, "check box"},
                        {CONTROL_TYPE_RADIO, "radio button"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        // The caller owns the returned control, and each one made or cloned here is given back
        // through control_delete.
        Control* c = control_create_by_type(row.code);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->type_get(), row.code);
        c->text_set("Copy me");
        // The clone is made through a base pointer, so the type check below shows that the derived
        // class was copied and not just its base part.
        Control* copy = control_clone(c);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->type_get(), row.code);
        EXPECT_TRUE(copy->text_equals("Copy me"));
        control_delete(copy);
        control_delete(c);
    }
    ButtonControl b;
    // Both functions accept any control and answer false when it is not a check box, so callers
    // need not test the type first.
    EXPECT_FALSE(checkbox_checked_get(&b)) << "a button is no check box";
    EXPECT_FALSE(checkbox_checked_set(&b, true));
}

} // namespace
} // namespace kx
