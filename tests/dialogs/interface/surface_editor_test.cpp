// The surface editor headless: its tables and size texts, the labels and
// enable rules per type, a surface put into the controls and built back,
// the colour commands, the stock texture browsing and the modal edit.

#include "dialogs/interface/kx_surface_editor.h"

#include "core/values/kx_var.h"
#include "dialogs/kx_texture_browser.h"
#include "draw/image/kx_dib.h"
#include "draw/kx_stock_textures.h"
#include "tests/dialogs/prompt_world.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace kx {
namespace {

using namespace prompt_world;

// The control hands its text back through a String, and narrow turns that into a std::string, so
// results can be compared with plain literals.
std::string text_of(Control& c)
{
    String s;
    c.text_get(s);
    return narrow(s);
}

// Writes four bytes, lowest first, whatever the byte order of the machine. The value 60 becomes 3C
// 00 00 00.
void u32_put(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(char((v >> (8 * i)) & 0xFF));
}

// A pack of plain 4 x 4 textures.
void pack_load(const std::vector<std::pair<const char*, uint32_t>>& textures)
{
    // The pack is laid out as a 12-byte head (tag, the number 1, texture count), then one 16-byte
    // record per texture, then the names and pixels those records point to.
    std::string out = "KXTP";
    u32_put(out, 1);
    u32_put(out, uint32_t(textures.size()));
    // The blobs start right after the head and the records: three textures give 12 + 16 * 3 = 60.
    // Adding a field to either part means changing these numbers too, or every stored offset is
    // off.
    const uint32_t at = uint32_t(12 + 16 * textures.size());
    std::string blobs;
    for (const auto& [name, colour] : textures) {
        DIB d;
        // A failing ASSERT leaves the function with a bare return, which is why pack_load must
        // return void.
        ASSERT_TRUE(d.create(4, 4, 24));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                d.pixel_set(x, y, colour);
        // The length is passed along because pixel data holds zero bytes. In 0x0000C0, for
        // instance, two of the three colour bytes are zero.
        const std::string data(d.data.data, size_t(d.data.length));
        // Each offset is taken before its bytes are appended, and counts from the start of the
        // pack. "Red" gets name offset 60 and length 3, so its pixels start at 63 and the next
        // name follows directly after them.
        u32_put(out, at + uint32_t(blobs.size()));
        u32_put(out, uint32_t(std::strlen(name)));
        blobs += name;
        u32_put(out, at + uint32_t(blobs.size()));
        u32_put(out, uint32_t(data.size()));
        blobs += data;
    }
    out += blobs;
    String s;
    s.append_bytes(out.data(), int(out.size()));
    ASSERT_TRUE(stock_textures_load_bytes(s));
}

// Fixture that gives each test the dialog windows and a three-texture stock. The tests refer to
// the textures by the numbers 0 to 2 and count on Grey being number 1, so changing the pack means
// checking them.
class SurfaceEditorTest : public PromptTest {
public:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so the steps in TearDown run in the
        // reverse order of these.
        PromptTest::SetUp();
        dialog_windows_install();
        pack_load({{"Red", 0x0000C0}, {"Grey", 0x808080}, {"Apple", 0x00A000}});
    }
    void TearDown() override
    {
        stock_textures_unload();
        dialog_windows_uninstall();
        PromptTest::TearDown();
    }
    // Runs the editor over the test window with f while it is shown; what
    // edit answered.
    bool run(Surface& s, std::function<void(SurfaceEditorWindow&)> f, const char* subtitle = nullptr)
    {
        // The hook has to be in place before edit is called, since edit returns only after the
        // window has been closed. So f must end by sending 11021 (OK) or 11022 (cancel). The cast
        // skips other windows that reach the same hook, such as the texture browser.
        g_on_shown = [f](WindowBase& win) {
            if (auto* e = dynamic_cast<SurfaceEditorWindow*>(&win))
                f(*e);
        };
        // A new editor for each run, so no control state carries over between runs. It is gone
        // when run returns, so callbacks copy out what they want checked.
        SurfaceEditorWindow editor;
        // The subtitle goes in before edit, because the caption is read as soon as the window is
        // shown.
        if (subtitle)
            editor.subtitle.set(subtitle, int(std::strlen(subtitle)));
        const bool r = editor.edit(&w, s);
        g_on_shown = nullptr;
        return r;
    }
    static int32_t value(ComboboxControl& c)
    {
        Var v;
        c.value_get(v);
        return v.as_int();
    }
};

// Colour types run from 0 to 13 and colours from 1 to 4; a type on either side of that range gives
// a null label.
TEST(SurfaceEditorTables, LabelsAndColoursUsed)
{
    EXPECT_STREQ(surface_colour_label(3, 1), "Color 1 (top left):");
    EXPECT_STREQ(surface_colour_label(3, 4), "Color 4 (bottom right):");
    EXPECT_STREQ(surface_colour_label(0, 2), "Color 2 (unused):");
    EXPECT_STREQ(surface_colour_label(13, 3), "Color 3 (top right):");
    EXPECT_EQ(surface_colour_label(14, 1), nullptr);
    EXPECT_EQ(surface_colour_label(-1, 1), nullptr);
    // Indexed by colour type: type 0 uses one colour, type 3 all four.
    const int used[14] = {1, 2, 2, 4, 3, 3, 4, 4, 4, 4, 2, 4, 3, 3};
    for (int c = 0; c < 14; ++c)
        EXPECT_EQ(surface_colours_used(c), used[c]) << c;
    // List position and type value differ here: entry 1 holds value 2. Code must therefore select
    // by value and not by position.
    EXPECT_EQ(k_surface_colour_types[1].value, 2) << "vertical listed before horizontal";
    EXPECT_EQ(k_surface_image_types[1].value, SURFACE_IMAGE_TILE);
}

TEST(SurfaceEditorTables, SizeTextsBothWays)
{
    struct Read {
        bool alter;
        const char* text;
        int32_t value;
        bool factor_given;
        float factor;
    };
    // A percentage is stored as a negative number and stops at -100, a plain number is pixels, and
    // a trailing star gives a factor while the size stays unset. Zero, empty text or a cleared
    // alter flag all mean unset.
    const Read reads[] = {
        {true, "50%", -50, false, 1.0f},   {true, "150%", -100, false, 1.0f},
        {true, "0", SURFACE_SIZE_UNSET, false, 1.0f}, {true, "1.5*", SURFACE_SIZE_UNSET, true, 1.5f},
        {true, "120", 120, false, 1.0f},   {false, "120", SURFACE_SIZE_UNSET, false, 1.0f},
        {true, "", SURFACE_SIZE_UNSET, false, 1.0f}, {true, "0%", SURFACE_SIZE_UNSET, false, 1.0f},
    };
    for (const Read& r : reads) {
        SCOPED_TRACE(r.text);
        // The outputs start at values that expose a missing write: no row expects 7, and all rows
        // but the starred one expect given to be false.
        int32_t v = 7;
        bool given = true;
        float f = 9.0f;
        surface_size_read(r.alter, r.text, v, given, f);
        EXPECT_EQ(v, r.value);
        EXPECT_EQ(given, r.factor_given);
        if (r.factor_given) {
            EXPECT_FLOAT_EQ(f, r.factor);
        }
    }
    // The way back from stored size to text: -25 reads "25%", and the alter flag comes out false
    // only for a size with neither number nor factor.
    bool alter = true;
    EXPECT_EQ(surface_size_text(-25, false, 1.0f, alter), "25%");
    EXPECT_TRUE(alter);
    EXPECT_EQ(surface_size_text(SURFACE_SIZE_UNSET, false, 1.0f, alter), "");
    EXPECT_FALSE(alter);
    EXPECT_EQ(surface_size_text(SURFACE_SIZE_UNSET, true, 1.5f, alter), "1.5*");
    EXPECT_TRUE(alter);
    EXPECT_EQ(surface_size_text(64, false, 1.0f, alter), "64");
    EXPECT_EQ(surface_size_percent_toggle("50"), "50%");
    // With a percent sign present the toggle removes all of them, not just the last; without one
    // it appends one.
    EXPECT_EQ(surface_size_percent_toggle("5%0%"), "50");
}

TEST_F(SurfaceEditorTest, LabelsEnablesAndCaptionFollowTheTypes)
{
    Surface s;
    std::string caption;
    std::vector<bool> corner_enabled, solid_enabled;
    std::string corner_label1, corner_label4;
    // Both flags start opposite to the expected result, so a callback that never ran would fail
    // the test.
    bool stretch_sizes = true, tile_offsets = false;
    const bool ok = run(s, [&](SurfaceEditorWindow& e) {
        caption = e.caption_get();
        e.image_type.value_select(SURFACE_IMAGE_TILE);
        e.colour_type.value_select(3);
        e.combobox_changed(&e.colour_type, 0);
        corner_label1 = text_of(e.colour_labels[0]);
        corner_label4 = text_of(e.colour_labels[3]);
        for (auto& c : e.colours)
            corner_enabled.push_back(c.is_visible_enabled());
        e.colour_type.value_select(0);
        e.combobox_changed(&e.colour_type, 0);
        for (auto& c : e.colours)
            solid_enabled.push_back(c.is_visible_enabled());
        e.image_type.value_select(SURFACE_IMAGE_STRETCH);
        e.combobox_changed(&e.image_type, 0);
        // Joined with "or", so the later check for false needs both boxes to be off; the offsets
        // below use "and", so all three must be on.
        stretch_sizes = e.alter_width.is_visible_enabled() || e.alter_height.is_visible_enabled();
        e.image_type.value_select(SURFACE_IMAGE_TILE);
        e.combobox_changed(&e.image_type, 0);
        tile_offsets = e.offset_x.is_visible_enabled() && e.offset_y.is_visible_enabled() &&
                       e.offset_d.is_visible_enabled();
        e.command(11022);
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(caption, "Surface Editor");
    EXPECT_EQ(corner_label1, "Color 1 (top left):");
    EXPECT_EQ(corner_label4, "Color 4 (bottom right):");
    EXPECT_EQ(corner_enabled, (std::vector<bool>{true, true, true, true}));
    EXPECT_EQ(solid_enabled, (std::vector<bool>{true, false, false, false}));
    EXPECT_FALSE(stretch_sizes);
    EXPECT_TRUE(tile_offsets);
    run(s, [&](SurfaceEditorWindow& e) {
        caption = e.caption_get();
        e.command(11022);
    }, "Menu Bar");
    EXPECT_EQ(caption, "Surface Editor - Menu Bar");
}

TEST_F(SurfaceEditorTest, LoadThenBuildGivesTheSameSurface)
{
    // The rows cover no image, pixel offsets, a percentage beside a pixel size, factors and a
    // stretched image, so each way of storing a size goes through the controls and back.
    std::vector<Surface> table(5);
    table[0].colour_type = 0;
    table[0].colour1 = Color(0x102030u);
    table[1].colour_type = 3;
    table[1].colour1 = Color(1u);
    table[1].colour2 = Color(2u);
    table[1].colour3 = Color(3u);
    table[1].colour4 = Color(4u);
    table[1].image_type = SURFACE_IMAGE_TILE;
    table[1].stock_texture = 1;
    table[1].offset_x = 3;
    table[1].offset_y = 4;
    table[1].offset_d = 5;
    table[1].brightness = 1.5;
    table[2].colour_type = 9;
    table[2].image_type = SURFACE_IMAGE_CENTER;
    table[2].stock_texture = 2;
    table[2].width = -25;
    table[2].height = 40;
    table[3].colour_type = 13;
    table[3].image_type = SURFACE_IMAGE_TILE;
    table[3].stock_texture = 0;
    table[3].width_factor_given = true;
    table[3].width_factor = 1.5f;
    table[3].height_factor_given = true;
    table[3].height_factor = 0.5f;
    table[4].colour_type = 11;
    table[4].image_type = SURFACE_IMAGE_STRETCH;
    table[4].stock_texture = 2;
    table[4].brightness = 0.5;
    for (size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(i);
        // OK writes into the surface being edited, so a copy is edited and the table row stays
        // intact as the expected value.
        Surface in = table[i];
        Surface out;
        run(in, [&](SurfaceEditorWindow& e) {
            // Built while the window is still open, then OK is sent, so the direct result and the
            // one edit writes back can be compared.
            e.surface_build(out);
            e.command(11021);
        });
        const Surface& s = table[i];
        EXPECT_EQ(out.colour_type, s.colour_type);
        EXPECT_EQ(out.image_type, s.image_type);
        EXPECT_EQ(out.colour1, s.colour1);
        EXPECT_EQ(out.colour2, s.colour2);
        EXPECT_EQ(out.colour3, s.colour3);
        EXPECT_EQ(out.colour4, s.colour4);
        EXPECT_EQ(out.width, s.width);
        EXPECT_EQ(out.height, s.height);
        EXPECT_EQ(out.width_factor_given, s.width_factor_given);
        EXPECT_EQ(out.height_factor_given, s.height_factor_given);
        if (s.width_factor_given) {
            EXPECT_FLOAT_EQ(out.width_factor, s.width_factor);
        }
        if (s.height_factor_given) {
            EXPECT_FLOAT_EQ(out.height_factor, s.height_factor);
        }
        EXPECT_EQ(out.offset_x, s.offset_x);
        EXPECT_EQ(out.offset_y, s.offset_y);
        EXPECT_EQ(out.offset_d, s.offset_d);
        EXPECT_DOUBLE_EQ(out.brightness, s.brightness);
        // Without an image the stock number is built as -1, whatever the surface held before.
        EXPECT_EQ(out.stock_texture, s.image_type == SURFACE_IMAGE_NONE ? -1 : s.stock_texture);
        EXPECT_EQ(in.stock_texture, out.stock_texture) << "OK wrote the same surface back";
        EXPECT_EQ(in.width, s.width);
    }
}

TEST_F(SurfaceEditorTest, OpeningPicksTheImageSource)
{
    struct Row {
        const char* note;
        int stock;
        const char* path;
        bool use_stock;
    };
    // A path of nothing but blanks, tabs and line ends counts as no path, so the editor opens on
    // the stock list. Only a real path without a stock number turns use_stock off.
    const Row rows[] = {
        {"a stock number", 1, "", true},
        {"no number, a blank path", -1, " \t\r\n", true},
        {"no number, a path", -1, "/tmp/x.png", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        Surface s;
        s.image_type = SURFACE_IMAGE_TILE;
        s.stock_texture = r.stock;
        s.image_file.set(r.path, int(std::strlen(r.path)));
        bool stock = !r.use_stock;
        int selected = -5;
        run(s, [&](SurfaceEditorWindow& e) {
            stock = e.use_stock.is_checked();
            selected = value(e.stock_list);
            e.command(11022);
        });
        EXPECT_EQ(stock, r.use_stock);
        if (r.stock >= 0) {
            EXPECT_EQ(selected, r.stock);
        }
    }
}

TEST_F(SurfaceEditorTest, CopyAndSwapEveryPair)
{
    // Four different colours, so a value landing in the wrong slot shows up.
    const uint32_t base[4] = {0x000011, 0x002200, 0x330000, 0x444444};
    for (int to = 1; to <= 4; ++to)
        for (int from = 1; from <= 4; ++from) {
            if (to == from)
                continue;
            SCOPED_TRACE(std::to_string(from) + "->" + std::to_string(to));
            Surface s;
            s.colour_type = 3;
            s.colour1 = Color(base[0]);
            s.colour2 = Color(base[1]);
            s.colour3 = Color(base[2]);
            s.colour4 = Color(base[3]);
            uint32_t copied[4] = {}, swapped[4] = {};
            run(s, [&](SurfaceEditorWindow& e) {
                e.command(surface_copy_command(from, to));
                for (int k = 0; k < 4; ++k)
                    copied[k] = e.colours[k].color;
                // The copy has overwritten one colour, so all four are put back before the swap is
                // tried.
                for (int k = 0; k < 4; ++k)
                    e.colours[k].color_set(base[k], COLOR_SET_NO_UNDO | COLOR_SET_QUIET);
                e.command(surface_swap_command(from, to));
                for (int k = 0; k < 4; ++k)
                    swapped[k] = e.colours[k].color;
                e.command(11022);
            });
            for (int k = 1; k <= 4; ++k) {
                EXPECT_EQ(copied[k - 1], k == to ? base[from - 1] : base[k - 1]) << k;
                // For from 1 and to 2, the copy gives 0x000011 in both slots, while the swap gives
                // 0x002200 in slot 1 and 0x000011 in slot 2. Slots 3 and 4 keep their base colours
                // in both cases.
                const uint32_t want = k == to ? base[from - 1] : k == from ? base[to - 1] : base[k - 1];
                EXPECT_EQ(swapped[k - 1], want) << k;
            }
        }
    // The loop gets its numbers from the same helpers, so it would still pass after a renumbering;
    // these fixed values would not.
    EXPECT_EQ(surface_swap_command(1, 2), 11353);
    EXPECT_EQ(surface_swap_command(3, 4), 11358);
    EXPECT_EQ(surface_copy_command(4, 1), 11244);
    EXPECT_EQ(surface_copy_command(3, 4), 11270);
}

TEST_F(SurfaceEditorTest, MenusAndColourContextMenusHoldTheColourCommands)
{
    Surface s;
    s.colour1 = Color(0x111111u);
    s.colour4 = Color(0x444444u);
    std::string average_text, swap_text, bar_entry;
    uint32_t after = 0;
    run(s, [&](SurfaceEditorWindow& e) {
        Menu m;
        e.colours[3].context_menu_build(m, 0, Point(0, 0));
        // A missing option leaves the string empty, so the comparison after the run fails instead
        // of a null pointer being read.
        if (MenuOption* o = m.option_find(surface_average_command(4)))
            average_text = narrow(o->text);
        if (MenuOption* o = m.option_find(surface_swap_command(4, 1)))
            swap_text = narrow(o->text);
        // The menu bar words the average command differently from the context menu, so the two
        // texts are checked separately.
        if (MenuOption* o = e.bar.option_find(surface_average_command(2)))
            bar_entry = narrow(o->text);
        // The context menu's copy runs the window's command.
        e.colours[3].menu_command(surface_copy_command(1, 4));
        after = e.colours[3].color;
        e.command(11022);
    });
    EXPECT_EQ(average_text, "Set to image average");
    EXPECT_EQ(swap_text, "Swap from color 1") << "colour 4's first swap entry";
    EXPECT_EQ(bar_entry, "Set to average image color");
    EXPECT_EQ(after, 0x111111u);
}

TEST_F(SurfaceEditorTest, SetToImageAverageScaledByTheBrightness)
{
    for (double b : {1.0, 0.5, 1.5}) {
        SCOPED_TRACE(b);
        Surface s;
        s.image_type = SURFACE_IMAGE_TILE;
        s.stock_texture = 1; // grey 0x808080
        s.brightness = b;
        uint32_t got = 0;
        run(s, [&](SurfaceEditorWindow& e) {
            // Commands count colours from 1 and the array from 0, so the command for colour 3 is
            // read back from colours[2].
            e.command(surface_average_command(3));
            got = e.colours[2].color;
            e.command(11022);
        });
        // The texture is one flat grey, so its average is exactly 0x808080 and the brightness
        // alone decides the result.
        EXPECT_EQ(got, Color(0x808080u).lightness_scaled(b).value);
    }
    // No picture: nothing changes.
    Surface none;
    none.colour2 = Color(0x123456u);
    uint32_t kept = 0;
    run(none, [&](SurfaceEditorWindow& e) {
        e.command(surface_average_command(2));
        kept = e.colours[1].color;
        e.command(11022);
    });
    EXPECT_EQ(kept, 0x123456u);
}

TEST_F(SurfaceEditorTest, TheStockListBrowseButtonOpensTheBrowser)
{
    Surface s;
    s.image_type = SURFACE_IMAGE_TILE;
    s.stock_texture = 0;
    int preselected = -1;
    std::string browser_caption;
    int chosen_in_list = -1;
    // Two windows are shown here, one from within the other, so the hook is set directly instead
    // of through run. The editor's branch clicks browse, the browser's branch picks texture 2 and
    // sends OK, and control then returns to the editor's branch.
    g_on_shown = [&](WindowBase& win) {
        if (auto* b = dynamic_cast<TextureBrowserWindow*>(&win)) {
            preselected = b->checked_get();
            browser_caption = b->caption_get();
            b->choose(2);
            b->command(11021);
        } else if (auto* e = dynamic_cast<SurfaceEditorWindow*>(&win)) {
            ASSERT_NE(e->stock_browse_button, nullptr);
            e->stock_list.subcontrol_clicked(e->stock_browse_button);
            // Waiting messages are handled before the list is read, so the value seen is the one
            // after the browser's choice.
            messages_pump_no_input();
            chosen_in_list = value(e->stock_list);
            e->command(11021);
        }
    };
    SurfaceEditorWindow editor;
    // The same subtitle must turn up in the browser's caption, which shows that the editor passes
    // it on.
    editor.subtitle.set("Menu Bar", 8);
    EXPECT_TRUE(editor.edit(&w, s));
    // The hook holds references to this test's locals, so it is cleared before they go out of
    // scope.
    g_on_shown = nullptr;
    EXPECT_EQ(preselected, 0);
    EXPECT_EQ(browser_caption, "Texture Browser - Menu Bar");
    EXPECT_EQ(chosen_in_list, 2);
    EXPECT_EQ(s.stock_texture, 2);
}

TEST_F(SurfaceEditorTest, ChoosingAStockTextureWhileNoneMakesItTile)
{
    Surface s;
    s.colour1 = Color(0x010203u);
    int image_type = -1;
    bool stock = false;
    g_on_shown = nullptr;
    const bool ok = run(s, [&](SurfaceEditorWindow& e) {
        // The surface has no image type set, so the Tile value read next comes from stock_choose
        // itself.
        e.stock_choose(2);
        image_type = value(e.image_type);
        stock = e.use_stock.is_checked();
        e.command(11021);
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(image_type, SURFACE_IMAGE_TILE);
    EXPECT_TRUE(stock);
    EXPECT_EQ(s.image_type, SURFACE_IMAGE_TILE);
    EXPECT_EQ(s.stock_texture, 2);
    ASSERT_NE(s.image.pointer, nullptr) << "the texture resolved";
    // Cancel leaves the surface as it was.
    Surface before = s;
    EXPECT_FALSE(run(s, [&](SurfaceEditorWindow& e) {
        // Changes the control alone; as the window is then cancelled, the surface must keep its
        // old colour type.
        e.colour_type.value_select(3);
        e.command(11022);
    }));
    EXPECT_EQ(s.colour_type, before.colour_type);
    EXPECT_EQ(s.stock_texture, 2);
}

} // namespace
} // namespace kx
