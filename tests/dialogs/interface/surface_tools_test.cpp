// The surface editor's colour tools headless: the four effects, the colour
// adjustment and the average colour report, through their dialogs.

#include "dialogs/interface/kx_surface_editor.h"

#include "controls/kx_check_box.h"
#include "core/values/kx_var.h"
#include "dialogs/kx_dialog_window.h"
#include "system/clipboard/kx_clipboard.h"
#include "tests/dialogs/prompt_world.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace kx {
namespace {

using namespace prompt_world;

// Within one step per channel of the expected colour: the tables below
// come from python3's colorsys, whose HLS is continuous while ours keeps
// hue, saturation and lightness in 0..255.
::testing::AssertionResult tools_colour_near(uint32_t got, uint32_t want)
{
    // The three passes compare the low three bytes (shifts 0, 8 and 16), so anything above bit 23
    // is ignored. A channel that is off by 1 passes and one off by 2 fails: 0x99 matches 0x9A but
    // not 0x9B.
    for (int shift = 0; shift < 24; shift += 8) {
        const int a = int((got >> shift) & 0xFF), b = int((want >> shift) & 0xFF);
        if (std::abs(a - b) > 1) {
            char text[80];
            std::snprintf(text, sizeof text, "got %06X, want %06X", got, want);
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

std::string tools_text_of(Control& c)
{
    String s;
    c.text_get(s);
    return narrow(s);
}

// The form's controls of one kind, in their order.
template <class T> std::vector<T*> tools_form_controls(DialogWindow& d)
{
    // dynamic_cast also accepts derived kinds, so asking for Editbox returns the texts as well.
    // The pointers are to the open dialog's controls; use them inside its handler and copy what is
    // needed later.
    std::vector<T*> out;
    for (int i = 0; i < d.form.count(); ++i)
        if (auto* c = dynamic_cast<T*>(d.form.control_get(i)))
            out.push_back(c);
    return out;
}

// The form's editboxes that are fields, not texts (a text is an editbox
// too).
std::vector<Editbox*> tools_form_fields(DialogWindow& d)
{
    // Colour edits are not among these: the effect dialogs, which have one, are expected to list
    // their numbers alone. That is why index 0 is the first number of an effect dialog.
    std::vector<Editbox*> out;
    for (Editbox* e : tools_form_controls<Editbox>(d))
        if (!dynamic_cast<TextControl*>(e))
            out.push_back(e);
    return out;
}

// What a dialog said when it opened: its title, texts and fields.
struct SurfaceToolsSeenDialog {
    std::string title;
    std::vector<std::string> texts;
    std::vector<std::string> fields;
    uint32_t colour = 0;
};

// Runs the editor with two callbacks: the function given to run() works on the editor, and
// g_dialog answers the dialog that function opens. The second is entered while the first is still
// waiting in command(), so a test sets g_dialog before it calls run().
class SurfaceToolsTest : public PromptTest {
public:
    void SetUp() override
    {
        PromptTest::SetUp();
        // The clipboard is emptied on the next line because the effect dialogs take their starting
        // colour from it; a colour left there by an earlier test would change what they offer.
        dialog_windows_install();
        (void)clipboard_clear();
    }
    void TearDown() override
    {
        // g_dialog is static and its lambdas can hold references to a test's locals, so it must
        // not outlive the test body.
        g_dialog = nullptr;
        (void)clipboard_clear();
        dialog_windows_uninstall();
        PromptTest::TearDown();
    }
    // Runs the editor with f while it is shown; a dialog opened over it
    // goes to g_dialog.
    void run(std::function<void(SurfaceEditorWindow&)> f)
    {
        g_on_shown = [f](WindowBase& win) {
            if (auto* e = dynamic_cast<SurfaceEditorWindow*>(&win))
                f(*e);
            else if (auto* d = dynamic_cast<DialogWindow*>(&win); d && g_dialog)
                g_dialog(*d);
        };
        // The edited surface and the result of edit() are dropped. Checks on the editor therefore
        // belong inside f, where its controls can be read.
        SurfaceEditorWindow editor;
        Surface s;
        (void)editor.edit(&w, s);
        g_on_shown = nullptr;
    }
    static int32_t value(ComboboxControl& c)
    {
        Var v;
        c.value_get(v);
        return v.as_int();
    }
    static SurfaceToolsSeenDialog seen(DialogWindow& d)
    {
        SurfaceToolsSeenDialog s;
        s.title = narrow(d.title);
        for (TextControl* t : tools_form_controls<TextControl>(d))
            s.texts.push_back(tools_text_of(*t));
        for (Editbox* e : tools_form_fields(d))
            s.fields.push_back(tools_text_of(*e));
        const auto colours = tools_form_controls<ColorEditControl>(d);
        s.colour = colours.empty() ? COLOR_NONE : colours[0]->color;
        return s;
    }
    static inline std::function<void(DialogWindow&)> g_dialog;
};

// One call of effect_apply() and the editor state it must leave. Numbers that a case does not give
// are 0 by aggregate initialisation; only the split case gives all three.
struct SurfaceEffectCase {
    const char* name;
    SurfaceEffect effect;
    int32_t numbers[3];
    uint32_t colour;
    // How many of the four colours the effect writes, counted from colour 1. A dome writes 2, so
    // colours 3 and 4 must keep their starting value and the last two entries of want are not
    // read.
    int used;
    uint32_t want[4];
    int32_t colour_type;
};

// Generated with python3's colorsys: the lightness moved by the share of
// the room toward white (above 0) or toward black (below), the hue and
// saturation kept, as rgb_to_hls and hls_to_rgb give them.
const SurfaceEffectCase k_surface_effect_cases[] = {
    {"cylinder grey 20", SurfaceEffect::cylinder, {20}, 0x808080, 4,
     {0x808080, 0x999999, 0x787878, 0x4D4D4D}, SURFACE_TRIPLE_VERTICAL},
    {"cylinder 150 reaches white", SurfaceEffect::cylinder, {150}, 0xA05A28, 4,
     {0xA05A28, 0xFFFFFF, 0x965526, 0x663A1A}, SURFACE_TRIPLE_VERTICAL},
    {"dome -30 is a bowl", SurfaceEffect::dome, {-30}, 0xA05A28, 2, {0xA05A28, 0x321C0C}, SURFACE_CENTER},
    {"dome 25", SurfaceEffect::dome, {25}, 0x3264C8, 2, {0x3264C8, 0xA9BEE9}, SURFACE_CENTER},
    {"dome 40 is white", SurfaceEffect::dome, {40}, 0x3264C8, 2, {0x3264C8, 0xFFFFFF}, SURFACE_CENTER},
    {"pyramid 20", SurfaceEffect::pyramid, {20}, 0x3264C8, 4, {0x3264C8, 0x5580D5, 0x3264C8, 0x2850A0},
     SURFACE_EDGE},
    {"split 20 10 30", SurfaceEffect::split, {20, 10, 30}, 0xA05A28, 4, {0xCE793C, 0xA05A28, 0x925224, 0x75421D},
     SURFACE_SPLIT_VERTICAL},
};

TEST_F(SurfaceToolsTest, EffectsAgreeWithColorsys)
{
    for (const SurfaceEffectCase& c : k_surface_effect_cases) {
        SCOPED_TRACE(c.name);
        run([&](SurfaceEditorWindow& e) {
            // A colour that is not a wanted result in the table, so a colour the effect was not to
            // touch can be told from one it wrote.
            const uint32_t before = 0x123456;
            for (ColorEditControl& edit : e.colours)
                edit.color_set(before, 0);
            // A tile is chosen first so that the later check for SURFACE_IMAGE_NONE proves the
            // effect cleared the image rather than finding it already so.
            e.image_type.value_select(SURFACE_IMAGE_TILE);
            e.effect_apply(c.effect, Color(c.colour), c.numbers);
            for (int k = 0; k < 4; ++k)
                EXPECT_TRUE(tools_colour_near(e.colours[k].color, k < c.used ? c.want[k] : before)) << "colour " << k + 1;
            EXPECT_EQ(value(e.colour_type), c.colour_type);
            EXPECT_EQ(value(e.image_type), SURFACE_IMAGE_NONE);
            EXPECT_EQ(tools_text_of(e.colour_labels[1]), surface_colour_label(c.colour_type, 2));
            // The preview shows the new gradient.
            EXPECT_EQ(e.preview.surface.colour_type, c.colour_type);
            EXPECT_TRUE(tools_colour_near(e.preview.surface.colour2.value, c.want[1]));
        });
    }
}

TEST_F(SurfaceToolsTest, PyramidSharesOneStepBothWays)
{
    run([&](SurfaceEditorWindow& e) {
        const int32_t n[3] = {30, 0, 0};
        e.effect_apply(SurfaceEffect::pyramid, Color(0x808080), n);
        EXPECT_EQ(e.colours[0].color, 0x808080u);
        EXPECT_EQ(e.colours[2].color, 0x808080u);
        // With a grey every channel is the same, so the low byte alone stands for the lightness.
        // The casts come before the subtraction because the colours are unsigned: a step in the
        // wrong direction then gives a negative number that the checks catch, not a huge positive
        // one.
        const int up = int(e.colours[1].color & 0xFF) - 0x80, down = 0x80 - int(e.colours[3].color & 0xFF);
        EXPECT_GT(up, 0);
        EXPECT_GT(down, 0);
        // The same share of each side's room: white is 127 away, black 128.
        EXPECT_NEAR(up, down, 1);
    });
}

// Each effect through its menu command: the dialog's title, texts, rows
// and defaults, then OK with the defaults.
TEST_F(SurfaceToolsTest, EffectDialogsShowTheirRowsAndDefaults)
{
    struct Case {
        int32_t command;
        const char* title;
        std::vector<std::string> texts;
        std::vector<std::string> fields;
        int32_t colour_type;
    };
    const Case cases[] = {
        {SURFACE_EDITOR_CYLINDER, "Cylinder Effect",
         {"This will create a horizontal cylinder effect.", "Color:", "Brightness (1-99):"}, {"20"},
         SURFACE_TRIPLE_VERTICAL},
        {SURFACE_EDITOR_DOME, "Dome Effect", {"This will create a dome or bowl effect.", "Color:", "Brightness (1-99):"},
         {"25"}, SURFACE_CENTER},
        {SURFACE_EDITOR_PYRAMID, "Pyramid Effect",
         {"This will create a pyramid effect.", "Color:", "Brightness (1-99):"}, {"20"}, SURFACE_EDGE},
        {SURFACE_EDITOR_SPLIT, "Split Effect",
         {"This will create a split effect.", "Color:", "Brightness/top (1-99):", "Darkness/middle (1-99):",
          "Darkness/bottom (1-99):"},
         {"20", "10", "30"}, SURFACE_SPLIT_VERTICAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        SurfaceToolsSeenDialog got;
        // seen() runs before OK is posted, so got holds the defaults as offered, and the effect is
        // then made from those same defaults.
        g_dialog = [&](DialogWindow& d) {
            got = seen(d);
            d.command_post(FORM_COMMAND_OK);
        };
        run([&](SurfaceEditorWindow& e) {
            e.command(c.command);
            EXPECT_EQ(value(e.colour_type), c.colour_type);
            EXPECT_EQ(value(e.image_type), SURFACE_IMAGE_NONE);
        });
        EXPECT_EQ(got.title, c.title);
        EXPECT_EQ(got.texts, c.texts);
        EXPECT_EQ(got.fields, c.fields);
    }
}

TEST_F(SurfaceToolsTest, EffectDialogTakesTheClipboardColourAndItsNumbers)
{
    // The report's "HTML/hex:" text on the clipboard.
    ASSERT_TRUE(clipboard_set_text(String::from_cstr("#808080")));
    uint32_t offered = 0;
    g_dialog = [&](DialogWindow& d) {
        offered = seen(d).colour;
        // 150 is more than the label says and within what the field takes.
        tools_form_fields(d)[0]->text_set("150");
        d.command_post(FORM_COMMAND_OK);
    };
    run([&](SurfaceEditorWindow& e) {
        e.command(SURFACE_EDITOR_CYLINDER);
        // Colour 1 is the clipboard colour unchanged and colour 2 is white, so both are compared
        // exactly. 0x808080 reads the same with red and blue swapped, so this test does not fix
        // the channel order; the average report does.
        EXPECT_EQ(e.colours[0].color, 0x808080u);
        EXPECT_EQ(e.colours[1].color, 0xFFFFFFu);
    });
    EXPECT_EQ(offered, 0x808080u);

    // Text that is no colour leaves the field at its start.
    ASSERT_TRUE(clipboard_set_text(String::from_cstr("no colour here")));
    g_dialog = [&](DialogWindow& d) {
        offered = seen(d).colour;
        d.command_post(FORM_COMMAND_OK);
    };
    run([&](SurfaceEditorWindow& e) { e.command(SURFACE_EDITOR_DOME); });
    // offered still held 0x808080 from the first half, so 0 must have come from the second dialog.
    EXPECT_EQ(offered, 0u);
}

TEST_F(SurfaceToolsTest, NumbersOutsideTheFieldRangeAreHeldToIt)
{
    struct Case {
        int32_t command;
        const char* typed;
        uint32_t want_colour2;
    };
    // 999 is 255 (white); a dome's -500 is -99 (black); nothing is 1.
    const Case cases[] = {
        {SURFACE_EDITOR_CYLINDER, "999", 0xFFFFFF},
        {SURFACE_EDITOR_DOME, "-500", 0x000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        g_dialog = [&](DialogWindow& d) {
            tools_form_controls<ColorEditControl>(d)[0]->color_set(0x808080, 0);
            tools_form_fields(d)[0]->text_set(c.typed);
            d.command_post(FORM_COMMAND_OK);
        };
        run([&](SurfaceEditorWindow& e) {
            e.command(c.command);
            EXPECT_EQ(e.colours[1].color, c.want_colour2);
        });
    }
}

TEST_F(SurfaceToolsTest, CancelledToolsChangeNothing)
{
    for (int32_t command : {SURFACE_EDITOR_CYLINDER, SURFACE_EDITOR_DOME, SURFACE_EDITOR_PYRAMID,
                            SURFACE_EDITOR_SPLIT, SURFACE_EDITOR_ADJUST}) {
        SCOPED_TRACE(command);
        g_dialog = [](DialogWindow& d) {
            // Boxes and colours are altered before Cancel, so a tool that wrote its colour to the
            // editor too early would fail. A loop does nothing where the form has no control of
            // its kind.
            for (CheckboxControl* b : tools_form_controls<CheckboxControl>(d))
                b->checked_set(true, 0);
            for (ColorEditControl* c : tools_form_controls<ColorEditControl>(d))
                c->color_set(0x2040C0, 0);
            d.command_post(FORM_COMMAND_CANCEL);
        };
        run([&](SurfaceEditorWindow& e) {
            // No effect in the tables above ends with SURFACE_CORNER or keeps a tile, so a change
            // in either value would show that a cancelled effect ran. The four start colours
            // differ so that a swap shows too.
            e.colour_type.value_select(SURFACE_CORNER);
            e.image_type.value_select(SURFACE_IMAGE_TILE);
            const uint32_t start[4] = {0x102030, 0x405060, 0x708090, 0xA0B0C0};
            for (int k = 0; k < 4; ++k)
                e.colours[k].color_set(start[k], 0);
            e.command(command);
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(e.colours[k].color, start[k]);
            EXPECT_EQ(value(e.colour_type), SURFACE_CORNER);
            EXPECT_EQ(value(e.image_type), SURFACE_IMAGE_TILE);
        });
    }
}

TEST_F(SurfaceToolsTest, AdjustColors)
{
    struct Case {
        const char* name;
        // With "1.5" the lightness of 0xA05A28, midway between its largest channel 160 and its
        // smallest 40, goes from 100 to 150. The saturation stays 0.6, which at 150 is a spread of
        // 0.6 x (510 - 300) = 126, so the outer channels become 150 + 63 = 213 (0xD5) and 150 - 63
        // = 87 (0x57).
        bool luminosity;
        const char* luminosity_text;
        bool saturation;
        const char* saturation_text;
        // With saturation "0.5" the lightness stays and each channel's distance from it halves:
        // around 100, 160 becomes 130 (0x82), 90 becomes 95 (0x5F) and 40 becomes 70 (0x46). When
        // both boxes are checked this is applied to the colour already lightened: 213 around 150
        // gives about 182 (0xB6).
        uint32_t want[2]; // colours 1 and 4
    };
    // From 0xA05A28 and 0x3264C8; generated with python3's colorsys (the
    // lightness x f truncated, or the saturation x f).
    const Case cases[] = {
        {"both cleared", false, "2.0", false, "2.0", {0xA05A28, 0x3264C8}},
        {"luminosity 1.0", true, "1.0", false, "1.0", {0xA05A28, 0x3264C8}},
        {"luminosity 1.5", true, "1.5", false, "1.0", {0xD58B57, 0x92ADE4}},
        {"saturation 0.5", false, "1.0", true, "0.5", {0x825F46, 0x5870A2}},
        {"luminosity then saturation", true, "1.5", true, "0.5", {0xB69176, 0xA7B4D0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<bool> enabled_before;
        g_dialog = [&](DialogWindow& d) {
            const auto boxes = tools_form_controls<CheckboxControl>(d);
            const auto fields = tools_form_fields(d);
            ASSERT_EQ(boxes.size(), 2u);
            ASSERT_EQ(fields.size(), 2u);
            EXPECT_EQ(tools_text_of(*boxes[0]), "Luminosity:");
            EXPECT_EQ(tools_text_of(*boxes[1]), "Saturation:");
            EXPECT_EQ(tools_text_of(*fields[0]), "1.0");
            EXPECT_EQ(narrow(d.title), "Adjust Colors");
            // A field is enabled only while its box is checked.
            enabled_before = {!fields[0]->flag_test(CONTROL_DISABLED), !fields[1]->flag_test(CONTROL_DISABLED)};
            boxes[0]->checked_set(c.luminosity, CHECKED_SET_USER);
            boxes[1]->checked_set(c.saturation, CHECKED_SET_USER);
            // Messages are pumped after both boxes are set, so an enabled state that follows by
            // message has arrived before the flags are read.
            messages_pump_no_input();
            EXPECT_EQ(!fields[0]->flag_test(CONTROL_DISABLED), c.luminosity);
            EXPECT_EQ(!fields[1]->flag_test(CONTROL_DISABLED), c.saturation);
            // Both texts are typed even where the box is clear: "both cleared" enters "2.0" twice
            // and expects the colours as they were.
            fields[0]->text_set(c.luminosity_text);
            fields[1]->text_set(c.saturation_text);
            d.command_post(FORM_COMMAND_OK);
        };
        run([&](SurfaceEditorWindow& e) {
            e.colour_type.value_select(SURFACE_SOLID);
            e.colours[0].color_set(0xA05A28, 0);
            e.colours[3].color_set(0x3264C8, 0);
            e.command(SURFACE_EDITOR_ADJUST);
            // The unused colour 4 is scaled too; the type stays.
            EXPECT_TRUE(tools_colour_near(e.colours[0].color, c.want[0]));
            EXPECT_TRUE(tools_colour_near(e.colours[3].color, c.want[1]));
            EXPECT_EQ(value(e.colour_type), SURFACE_SOLID);
        });
        // The vector stays empty if no dialog was shown, so this comparison fails in that case as
        // well.
        EXPECT_EQ(enabled_before, (std::vector<bool>{false, false}));
    }
}

TEST_F(SurfaceToolsTest, AverageColorReport)
{
    struct Case {
        const char* name;
        int32_t colour_type;
        // All four are set even where the type uses fewer: the red fourth colour of the double
        // gradient and the three whites of the solid case must not reach the average.
        uint32_t colours[4];
        // Red comes first in the text but sits in the low byte of the colour value, so 0x3264C8 is
        // "#C86432" and "200,100,50". Means are cut, not rounded: in the corner case each channel
        // is 255 in one colour of four, 63.75, and is reported as 63.
        const char* html;
        const char* rgb;
    };
    const Case cases[] = {
        // White counted twice between two blacks: mid-grey.
        {"double vertical", SURFACE_DOUBLE_VERTICAL, {0x000000, 0xFFFFFF, 0x000000, 0x0000FF}, "#7F7F7F",
         "127,127,127"},
        {"solid", SURFACE_SOLID, {0x3264C8, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF}, "#C86432", "200,100,50"},
        {"corner", SURFACE_CORNER, {0x0000FF, 0x00FF00, 0xFF0000, 0x000000}, "#3F3F3F", "63,63,63"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SurfaceToolsSeenDialog got;
        int buttons = 0;
        g_dialog = [&](DialogWindow& d) {
            got = seen(d);
            buttons = int(tools_form_controls<ButtonControl>(d).size());
            d.command_post(FORM_COMMAND_OK);
        };
        run([&](SurfaceEditorWindow& e) {
            e.colour_type.value_select(c.colour_type);
            for (int k = 0; k < 4; ++k)
                e.colours[k].color_set(c.colours[k], 0);
            e.command(SURFACE_EDITOR_AVERAGE_REPORT);
            // Nothing is written back.
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(e.colours[k].color, c.colours[k]);
        });
        EXPECT_EQ(got.title, "Average Color");
        EXPECT_EQ(got.texts,
                  (std::vector<std::string>{"This is the surface's average color.", "Color:", "HTML/hex:", "RGB:"}));
        EXPECT_EQ(got.fields, (std::vector<std::string>{c.html, c.rgb}));
        // The colour edit is checked against the parsed HTML text, so the two must describe the
        // same colour; parse() also takes care of the differing order of red and blue.
        Color parsed;
        ASSERT_TRUE(parsed.parse(String::from_cstr(c.html)));
        EXPECT_EQ(got.colour, parsed.value);
        EXPECT_EQ(buttons, 1) << "OK only";
    }
}

} // namespace
} // namespace kx
