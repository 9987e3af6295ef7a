// The texture browser and the stock-texture picker headless: name order,
// letter jumps, rows of four, choosing and cancelling, the "Usage" report,
// the picker's focus frame (pixels) and the ways it opens the browser.

#include "dialogs/kx_texture_browser.h"

#include "controls/windows/kx_message_window.h"
#include "core/values/kx_var.h"
#include "dialogs/kx_dialog_form.h"
#include "draw/image/kx_dib.h"
#include "draw/kx_skin.h"
#include "draw/kx_stock_textures.h"
#include "system/config/kx_globals_ini.h"
#include "tests/dialogs/prompt_world.h"
#include "tests/support/pixel_golden.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kx {
namespace {

using namespace prompt_world;

// Checks the texture browser, the picker control and their helper functions against a small
// texture pack built in memory. The fixture loads the pack before each test and unloads it
// afterwards, and a texture's number is its index in k_textures, so reordering that list changes
// the expected numbers throughout. Browser tests install a callback with on_browser before they
// open the window, because the callback has to choose and then end the run. The picker tests build
// on the same pictures, comparing painted pixels and average colours with the colours listed
// there.
void u32_put(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(char((v >> (8 * i)) & 0xFF));
}

// Returns the bytes of a 4 by 4 picture in a single colour. One colour throughout makes the
// picture's average equal to that colour, which the picker tests compare exactly. The bytes are
// copied out because the DIB ends with the function.
std::string plain_picture(uint32_t colour)
{
    DIB d;
    EXPECT_TRUE(d.create(4, 4, 24));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            d.pixel_set(x, y, colour);
    return std::string(d.data.data, size_t(d.data.length));
}

// name and colour per texture number
struct Texture {
    const char* name;
    uint32_t colour;
};

// Writes a 12-byte head (tag, the number 1, the count), then 16 bytes per texture (name offset and
// length, picture offset and length), then the names and pictures themselves. Numbers are four
// bytes, lowest first, and offsets count from the start of the pack. With eight textures the blobs
// start at 12 + 16 * 8 = 140, so "wood" lies at 140 and its picture at 144.
void pack_load(const std::vector<Texture>& textures)
{
    std::string out = "KXTP";
    u32_put(out, 1);
    u32_put(out, uint32_t(textures.size()));
    const uint32_t at = uint32_t(12 + 16 * textures.size());
    std::string blobs;
    for (const Texture& t : textures) {
        const std::string data = plain_picture(t.colour);
        // Each offset is taken from the size of blobs before the matching bytes are appended;
        // appending first would make it point past them.
        u32_put(out, at + uint32_t(blobs.size()));
        u32_put(out, uint32_t(std::strlen(t.name)));
        blobs += t.name;
        u32_put(out, at + uint32_t(blobs.size()));
        u32_put(out, uint32_t(data.size()));
        blobs += data;
    }
    out += blobs;
    String s;
    // The length is passed explicitly because the pack contains zero bytes, which would end a C
    // string early.
    s.append_bytes(out.data(), int(out.size()));
    ASSERT_TRUE(stock_textures_load_bytes(s));
}

// Colours are 0x00BBGGRR, so "Apple" is red and "Blue" is blue. Two names start with a capital B
// and one with a small b, which the letter-jump test needs; textures 6 and 7 supply the dark and
// the light ground for the focus frame.
const std::vector<Texture> k_textures = {
    {"wood", 0x204080}, {"Bricks", 0x3030C0}, {"brass", 0x30A0C0},
    {"Apple", 0x0000FF}, {"zinc", 0xC0C0C0}, {"Blue", 0xFF0000},
    {"Dark", 0x101010}, {"Light", 0xF0F0F0},
};

class TextureBrowserTest : public PromptTest {
public:
    void SetUp() override
    {
        // The base fixture comes up first, then the dialogs, then the pack; TearDown undoes them
        // in the opposite order.
        PromptTest::SetUp();
        dialog_windows_install();
        pack_load(k_textures);
    }
    void TearDown() override
    {
        stock_textures_unload();
        dialog_windows_uninstall();
        PromptTest::TearDown();
    }
    void on_browser(std::function<void(TextureBrowserWindow&)> f)
    {
        // The callback is copied into the hook, but what it captures by reference must outlive the
        // run. Windows of other types that reach the hook are ignored.
        g_on_shown = [f](WindowBase& win) {
            if (auto* b = dynamic_cast<TextureBrowserWindow*>(&win))
                f(*b);
        };
    }
    // The control painted alone on a white surface; its pixel as 0x00BBGGRR.
    static std::vector<uint32_t> row_pixels(Control& c, int y, int x0, int x1)
    {
        const Rect r = c.outer_rect();
        // Rect edges are inclusive, so right + 2 leaves one spare pixel beyond the control. The
        // size counts from 0, not from the control's own left and top.
        test_pixels::Surface surface(r.right + 2, r.bottom + 2);
        DeviceContext dc;
        dc.hdc_set(surface.dc());
        c.paint(dc);
        // The handle belongs to the surface, so the context lets go of it before both are
        // destroyed.
        dc.hdc_set(0);
        std::vector<uint32_t> out;
        for (int x = x0; x <= x1; ++x) {
            const uint32_t rgb = surface.pixel(x, y);
            // Swaps red and blue: a surface pixel 0x804020 becomes 0x204080, the form used in
            // k_textures.
            out.push_back((rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16);
        }
        return out;
    }
};

TEST_F(TextureBrowserTest, NameOrderAndLetterJumps)
{
    // Byte order: capitals before small letters, numbers not considered.
    EXPECT_EQ(stock_texture_order(), (std::vector<int>{3, 5, 1, 6, 7, 2, 0, 4}));
    const std::vector<int> order = stock_texture_order();
    struct Row {
        uint32_t key;
        // A texture number, not a place in the order. 'B' gives 5 because "Blue" sorts before
        // "Bricks".
        int found;
    };
    // Both cases of a letter find the same texture: 'b' also gives "Blue", which comes earlier in
    // the order than "brass".
    const Row rows[] = {
        {'B', 5}, {'b', 5}, {'A', 3}, {'w', 0}, {'W', 0},
        {'z', -1}, {'Z', -1}, // Z is never taken, though "zinc" exists
        {'C', -1}, {'1', -1}, {' ', -1}, {0x10000008, -1},
    };
    for (const Row& r : rows)
        EXPECT_EQ(stock_texture_letter_find(order, r.key), r.found) << char(r.key);
}

TEST_F(TextureBrowserTest, FrameColourByChannelSum)
{
    struct Row {
        uint32_t average;
        int lightness;
    };
    // The three channels are added and 382 is the turning point: 0x7F7F7F gives 3 * 127 = 381 and
    // a light frame, 0x7F807F gives 382 and a dark one. Pure red sums to only 255, so its frame is
    // light.
    const Row rows[] = {
        {0x000000, 245}, {0x7F7F7F, 245}, // 381
        {0x7F807F, 50},                   // 382
        {0xFFFFFF, 50},   {0x0000FF, 245},
        {0xFFFFFFFF, 245}, // no picture: taken as black
    };
    for (const Row& r : rows) {
        const Color c = stock_texture_frame_colour(Color(r.average));
        EXPECT_NEAR(c.lightness(), r.lightness, 1) << std::hex << r.average;
        // The top byte has to be zero, since the focus test compares this colour's whole value
        // with pixels from row_pixels, which leave that byte clear.
        EXPECT_EQ(c.alpha(), 0);
    }
}

TEST_F(TextureBrowserTest, OptionsStandFourToARowAndAClickChooses)
{
    std::string caption;
    std::vector<int> positions;
    std::vector<uint32_t> radio_flags;
    // Neither a texture number nor the -1 for no choice, so a callback that never ran shows up.
    int checked_at_start = -2;
    on_browser([&](TextureBrowserWindow& b) {
        caption = b.caption_get();
        checked_at_start = b.checked_get();
        for (int p = 0; p < int(b.order.size()); ++p) {
            // order maps a position to a texture number, and options is indexed by that number;
            // walking the order must therefore yield the positions 0 to 7 in sequence.
            const StockTextureOption& o = *b.options[size_t(b.order[size_t(p)])];
            positions.push_back(o.position);
            GroupboxItem* item = b.group.item_find(&o.radio);
            radio_flags.push_back(item ? item->flags : 0xFFFFFFFF);
        }
        // A click on the sample of "brass" checks it; OK ends.
        b.options[2]->sample.click(1, 1, 0);
        // The click only moves the check mark from 7 to 2; this command is what ends the run and
        // returns 2.
        b.command(11021);
    });
    TextureBrowserWindow browser;
    EXPECT_EQ(browser.run(&w, 7), 2);
    EXPECT_EQ(caption, "Texture Browser") << "no separator without a subtitle";
    EXPECT_EQ(checked_at_start, 7);
    EXPECT_EQ(positions, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    for (size_t p = 0; p < radio_flags.size(); ++p)
        EXPECT_EQ((radio_flags[p] & LAYOUT_NEW_ROW) != 0, p % 4 == 0) << p;

    // A double click on a sample chooses and ends at once; the subtitle
    // joins the caption.
    on_browser([&](TextureBrowserWindow& b) {
        caption = b.caption_get();
        // Option 4 is "zinc". No command follows, so the double click itself has to end the run.
        b.options[4]->sample.double_click(1, 1, 0);
    });
    TextureBrowserWindow second;
    second.subtitle.set("Menu Bar", 8);
    EXPECT_EQ(second.run(&w, 0), 4);
    EXPECT_EQ(caption, "Texture Browser - Menu Bar");

    // Cancel gives -1 whatever was checked.
    on_browser([&](TextureBrowserWindow& b) {
        b.choose(3);
        b.command(11022);
    });
    TextureBrowserWindow third;
    EXPECT_EQ(third.run(&w, 0), -1);
    // Each closing remembered where the window stood.
    String position;
    globals_ini_read_string("StockTexturePicker", "WindowPosition", position);
    EXPECT_GT(position.length, 0);
}

TEST_F(TextureBrowserTest, AnEmptyPackGivesAnEmptyBrowser)
{
    // TearDown unloads again after this, so unloading has to work with no pack loaded.
    stock_textures_unload();
    size_t count = 99;
    on_browser([&](TextureBrowserWindow& b) {
        count = b.order.size();
        b.command(11021);
    });
    TextureBrowserWindow browser;
    // OK is pressed and texture 0 was asked for, but with no options the answer is -1, the same as
    // for Cancel.
    EXPECT_EQ(browser.run(&w, 0), -1) << "nothing checked";
    EXPECT_EQ(count, 0u);
}

TEST_F(TextureBrowserTest, UsageReport)
{
    // Two elements tile "brass"; one names it without an image type.
    std::vector<Surface> kept;
    // The skin elements are shared beyond this test, so they are copied here by value and written
    // back at the end.
    for (int n = 0; n < SKIN_ELEMENT_COUNT; ++n)
        kept.push_back(*skin_element_get(n));
    // Clears the texture number of each element first, so that only the three set below can refer
    // to a pack texture.
    for (int n = 0; n < SKIN_ELEMENT_COUNT; ++n) {
        skin_element_get(n)->stock_texture = -1;
    }
    skin_element_get(3)->image_type = SURFACE_IMAGE_TILE;
    skin_element_get(3)->stock_texture = 2;
    skin_element_get(10)->image_type = SURFACE_IMAGE_STRETCH;
    skin_element_get(10)->stock_texture = 2;
    skin_element_get(11)->image_type = SURFACE_IMAGE_NONE;
    skin_element_get(11)->stock_texture = 2;
    String a, b;
    skin_element_display_name(3, a);
    skin_element_display_name(10, b);

    // Static because the hook lambda captures nothing and can still reach them. They are cleared
    // since statics keep their contents if the test runs again in the same process.
    static std::string shown_text, shown_detail;
    shown_text.clear();
    shown_detail.clear();
    const auto previous = MessageWindow::shown_hook_set([](MessageWindow& m) {
        if (auto* t = dynamic_cast<TextMessageWindow*>(&m)) {
            String s;
            t->detail.text_get(s);
            shown_detail = narrow(s);
            shown_text = "shown";
        }
        // Ends the message window with Cancel whatever its type; otherwise usage_show would be
        // left waiting for a user.
        m.command_post(11022, 0);
    });
    TextureBrowserWindow browser;
    // Texture 0 has no users and takes the plain message path, recorded by boxes. Texture 2 has
    // two and takes the text window path, which the hook reads.
    browser.usage_show(0);
    EXPECT_EQ(boxes(), (std::vector<std::string>{"Texture Usage|No skin elements are using the texture \"wood\"."}));
    browser.usage_show(2);
    MessageWindow::shown_hook_set(previous);
    EXPECT_EQ(shown_text, "shown");
    EXPECT_NE(shown_detail.find(narrow(a)), std::string::npos);
    EXPECT_NE(shown_detail.find(narrow(b)), std::string::npos);
    String c;
    skin_element_display_name(11, c);
    // Element 11 is looked for only if its name is not empty and differs from the other two; a
    // shared name would rightly be in the report, and an empty one is found in any text.
    if (narrow(c) != narrow(a) && narrow(c) != narrow(b) && !narrow(c).empty()) {
        EXPECT_EQ(shown_detail.find(narrow(c)), std::string::npos) << "no image type, no use";
    }
    for (int n = 0; n < SKIN_ELEMENT_COUNT; ++n)
        *skin_element_get(n) = kept[size_t(n)];
}

TEST_F(TextureBrowserTest, PickerFocusFrameIsLightOnDarkAndDarkOnLight)
{
    for (int texture : {6, 7}) {
        SCOPED_TRACE(texture);
        StockTexturePickerControl picker;
        put(picker, Rect(0, 0, 99, 29));
        picker.texture_set(texture);
        const uint32_t ink = k_textures[size_t(texture)].colour;
        EXPECT_EQ(picker.average.value, ink);
        const Color frame = stock_texture_frame_colour(Color(ink));
        // Texture 6 sums to 3 * 16 = 48 and gets the light frame, texture 7 to 3 * 240 = 720 and
        // gets the dark one.
        EXPECT_EQ(frame.lightness() > 128, texture == 6);
        // Unfocused: the frame's row shows the texture only.
        const int y = picker.border_width_get() + 1;
        // Columns 10 to 50 give 41 pixels, well left of the browse button, which starts at 70 for
        // a control of this size.
        std::vector<uint32_t> row = row_pixels(picker, y, 10, 50);
        EXPECT_EQ(std::count(row.begin(), row.end(), frame.value), 0);
        picker.focus_set(true);
        ASSERT_TRUE(picker.flag_test(CONTROL_FOCUSED));
        row = row_pixels(picker, y, 10, 50);
        const auto framed = std::count(row.begin(), row.end(), frame.value);
        const auto plain = std::count(row.begin(), row.end(), ink);
        EXPECT_GE(framed, 10) << "a dotted line";
        EXPECT_GE(plain, 10) << "with the texture between its dots";
        // The picker is a local while its parent outlives it, so it is detached before it is
        // destroyed.
        picker.parent_set(nullptr);
    }
}

TEST_F(TextureBrowserTest, PickerOpensTheBrowserAndTakesItsChoice)
{
    StockTexturePickerControl picker;
    put(picker, Rect(0, 0, 99, 29));
    // The browse button stands with the control, a square at its right end.
    EXPECT_EQ(picker.browse_button.parent_get(), &w);
    EXPECT_TRUE(picker.browse_button.is_visible());
    const Rect square = picker.browse_button.outer_rect();
    // The control is 30 pixels high, rows 0 to 29, so a square at its right end covers columns 70
    // to 99.
    EXPECT_EQ(square, Rect(70, 0, 99, 29));
    picker.change_command = 4321;
    picker.texture_set(1);
    (void)posted_commands();
    int preselected = -1;
    // Captured by reference: one callback serves all the rows, and each row sets its choice here
    // before acting.
    int next = 0;
    on_browser([&](TextureBrowserWindow& b) {
        preselected = b.checked_get();
        b.choose(next);
        b.command(11021);
    });
    struct Row {
        const char* note;
        std::function<void()> act;
        int chosen;
    };
    const Row rows[] = {
        {"Space", [&] { picker.key_down(' ', 0); }, 4},
        {"Down", [&] { picker.key_down(0x10000008, 0); }, 5},
        {"a click", [&] { picker.click(2, 2, 0); }, 6},
        {"the browse button", [&] { picker.subcontrol_clicked(&picker.browse_button); }, 0},
        {"the menu", [&] { picker.menu_command(TEXTURE_COMMAND_BROWSE); }, 3},
    };
    // Holds the texture the browser should open with: 1 from texture_set, then the choice of the
    // row before, so 4 for the second row.
    int before = 1;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        next = r.chosen;
        // Reset so that an action that opens no browser cannot pass on the value left by the
        // previous row.
        preselected = -1;
        r.act();
        EXPECT_EQ(preselected, before);
        EXPECT_EQ(picker.texture, r.chosen);
        EXPECT_EQ(picker.average.value, k_textures[size_t(r.chosen)].colour);
        const std::vector<uint32_t> posted = posted_commands();
        // Only the presence of the change command is required; other posted commands may stand
        // beside it.
        EXPECT_NE(std::find(posted.begin(), posted.end(), 4321u), posted.end());
        before = r.chosen;
    }
    // Cancelled: the texture stays.
    on_browser([&](TextureBrowserWindow& b) { b.command(11022); });
    EXPECT_FALSE(picker.browse());
    EXPECT_EQ(picker.texture, 3);
    // Disabled: no browser, no menu entry.
    picker.enabled_set(false);
    bool opened = false;
    // Still cancels after noting the call, so that a browser opened by mistake would end and fail
    // the check instead of hanging the test.
    on_browser([&](TextureBrowserWindow& b) {
        opened = true;
        b.command(11022);
    });
    EXPECT_FALSE(picker.browse());
    EXPECT_FALSE(opened);
    picker.parent_set(nullptr);
}

TEST_F(TextureBrowserTest, ADialogFormMakesThePickerAndExchangesItsNumber)
{
    DialogForm f;
    Control* c = f.texture_picker_add(FORM_NEW_ROW);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->type_get(), CONTROL_TYPE_STOCK_TEXTURE_PICKER);
    // The form is never shown: the number goes in through control 0, and results_collect must run
    // before result_get can give it back, as the text "7".
    f.control_value_set(0, Var(7));
    EXPECT_EQ(static_cast<StockTexturePickerControl*>(c)->texture, 7);
    f.results_collect();
    EXPECT_EQ(narrow(f.result_get(0)), "7");
}

} // namespace
} // namespace kx
