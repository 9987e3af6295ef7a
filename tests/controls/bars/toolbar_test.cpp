// Toolbars: the layout in rows at two screen resolutions, presses and
// releases, check and radio groups, auto-repeat on the test clock, the
// wheel, keys in drop-downs, tips and status texts, the saved settings and
// the docked toolbar window (on the headless framework).

#include "tests/controls/controls_world.h"

#include "controls/bars/kx_status_bar.h"
#include "controls/bars/kx_toolbar.h"
#include "controls/bars/kx_toolbar_hosts.h"
#include "core/values/kx_serializer.h"
#include "core/values/kx_var.h"
#include "draw/image/kx_dib.h"
#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_region.h"
#include "platform/win/pf_win_keys.h"
#include "system/gdi/kx_screen.h"
#include "window/kx_icon.h"
#include "window/kx_menu.h"
#include "window/kx_window_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <map>
#include <string>
#include <vector>

namespace kx {
namespace {

using namespace controls_world;

// A toolbar whose host operations are written down.
class NotedToolbar final : public ToolbarControl {
public:
    // Timer and repaint requests are kept as text in call order, issued commands as numbers in a
    // list of their own. command_issue posts nothing, so a command found in the host's queue got
    // there by another path.
    explicit NotedToolbar(WindowBase* window) { host_window = window; }
    void hover_timer_start() override { notes.push_back("timer start"); }
    void hover_timer_stop() override { notes.push_back("timer stop"); }
    void repaint_request() override { notes.push_back("repaint"); }
    void command_issue(int32_t command) override { commands.push_back(command); }
    WindowBase* command_window() override { return host_window; }
    std::vector<std::string> notes;
    std::vector<int32_t> commands;
};

// Settings in memory.
class MapSerializer final : public Serializer {
public:
    // One method serves both directions: saving stores the value under its name, loading copies it
    // out. A name never stored gives false and leaves v unchanged, so the reader keeps what it
    // had.
    bool value(const char* name, Var& v) override
    {
        if (saving) {
            values[name] = v;
            return true;
        }
        auto it = values.find(name);
        if (it == values.end())
            return false;
        v = it->second;
        return true;
    }
    std::string text(const char* name)
    {
        // Reading switches the serializer to loading and leaves it so. A test that saves again
        // afterwards has to set saving back to 1 first.
        saving = 0;
        String s;
        if (!exchange_string(name, s))
            return "<absent>";
        return std::string(s.data ? s.data : "", size_t(s.length));
    }
    void text_set(const char* name, const char* t)
    {
        // Leaves the serializer in saving mode; tests that prepare values this way set saving to 0
        // before they load.
        saving = 1;
        String s;
        text_store(s, t);
        exchange_string(name, s);
    }
    void int_set(const char* name, int v)
    {
        saving = 1;
        exchange_int(name, v);
    }
    bool has(const char* name) const { return values.count(name) != 0; }
    std::map<std::string, Var> values;
};

// A combobox stand-in: the drop-down kind of control an item holds.
class DropDown final : public Control {
public:
    // The type alone makes it a drop-down for the toolbar; it has no list and no entries.
    DropDown() { type = CONTROL_TYPE_COMBOBOX; }
};

// The modifiers as the message being handled saw them.
void modifiers_set(bool ctrl, bool shift)
{
    uint8_t keys[256] = {};
    // The high bit of a key's state byte means that the key is down. The other keys are reported
    // as up, and the state lasts until it is set again or reset, also into a following test.
    keys[PF_VK_CONTROL] = ctrl ? 0x80 : 0;
    keys[PF_VK_SHIFT] = shift ? 0x80 : 0;
    pf_set_keyboard_state(keys);
}

struct Metrics {
    int dpi;
    int h, p, b;
};
// ControlFontSize 9, ToolbarHeight 0.25, ToolbarGap 0.2, ToolbarBorder 0.2:
// h = trunc(points(1.5) x 0.95) + 2, P = points(0.12), B = trunc(2.4).
const Metrics k_metrics[] = {{96, 19, 1, 2}, {144, 27, 2, 2}};

class Toolbar : public ControlsTest {
public:
    void SetUp() override
    {
        ControlsTest::SetUp();
        // Saved before any test calls dpi_set, so that TearDown can give back the resolution the
        // test found.
        saved_screen = pf_gdi_screen();
        set(SETTING_ID_CONTROL_FONT_SIZE, Var(9.0));
        icon16 = icon_of(16, 16);
        wide = icon_of(400, 16);
    }
    void TearDown() override
    {
        pf_gdi_screen_set(saved_screen);
        // The metrics are derived from the screen, so they are read again after it is restored;
        // otherwise the following tests would measure with this test's dpi.
        screen_metrics_read();
        control_balloon_hooks_set(ControlBalloonHooks());
        ControlsTest::TearDown();
    }
    static void set(int id, const Var& v) { setting_write(id, SETTING_WRITE_NO_STORE | SETTING_WRITE_NO_BROADCAST, v); }
    static void dpi_set(int dpi)
    {
        PfScreen s = pf_gdi_screen();
        // Only the resolution changes, the rest of the screen description is copied. The metrics
        // have to be read after the new screen is set, since they are taken from it.
        s.dpi = dpi;
        pf_gdi_screen_set(s);
        screen_metrics_read();
    }
    static std::unique_ptr<Icon> icon_of(int width, int height)
    {
        auto icon = std::make_unique<Icon>();
        // Only the proportions of the picture matter to these tests; nothing is drawn into it.
        DIB d;
        d.create(width, height, 32);
        icon->dib_assign(d);
        return icon;
    }
    void laid_out(ToolbarControl& tb, int width)
    {
        // Rectangles include their right and bottom edges, so a width of 300 ends at 299.
        tb.bounds = Rect(0, 0, width - 1, 200);
        tb.buttons_layout();
    }

    PfScreen saved_screen;
    std::unique_ptr<Icon> icon16, wide;
};

TEST_F(Toolbar, FreshMetricsAndFirstButtonAtBothResolutions)
{
    for (const Metrics& m : k_metrics) {
        SCOPED_TRACE(m.dpi);
        dpi_set(m.dpi);
        NotedToolbar tb(&w);
        EXPECT_EQ(tb.size, 4);
        EXPECT_STREQ(toolbar_size_name(tb.size), "Normal");
        EXPECT_EQ(tb.rows, 1);
        EXPECT_EQ(tb.appearance, 0);
        ToolItem* b = tb.button_add(icon16.get(), 500, "Opens", "Open", 0);
        ASSERT_NE(b, nullptr);
        laid_out(tb, 300);
        EXPECT_EQ(tb.item_height, m.h);
        EXPECT_EQ(tb.padding_get(), m.p);
        EXPECT_EQ(tb.border_get(), m.b);
        EXPECT_EQ(tb.row_height, m.h + m.p);
        EXPECT_EQ(tb.thickness, std::max(10, m.h + 2 * m.p + 2 * m.b));
        EXPECT_EQ(tb.arrow_width, m.h / 3);
        // At 96 dpi x0 is 1 + 2 = 3 and the button covers 3 to 21, which is 19 pixels. The
        // thickness is 19 + 2 x 1 + 2 x 2 = 25; at 144 dpi it is 27 + 4 + 4 = 35.
        const int x0 = m.p + m.b;
        EXPECT_EQ(b->rect, Rect(x0, x0, x0 + m.h - 1, x0 + m.h - 1)) << "a square icon scales to the item height";
        EXPECT_FALSE(tb.layout_needed);
        std::string diag;
        tb.diagnostics_append(diag);
        EXPECT_EQ(diag.rfind("Toolbar height: " + std::to_string(tb.thickness) + "\r\n", 0), 0u);
    }
}

TEST_F(Toolbar, BorderSettingRoundsAtPointZeroSix)
{
    NotedToolbar tb(&w);
    // 0.05 still gives no border and 0.06 already a whole pixel; a negative setting counts as
    // none.
    const std::pair<double, int> rows[] = {{0.05, 0}, {0.06, 1}, {0.2, 2}, {-1.0, 0}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.first);
        set(SETTING_ID_TOOLBAR_BORDER, Var(r.first));
        EXPECT_EQ(tb.border_get(), r.second);
    }
}

TEST_F(Toolbar, SizesOutsideTheTableActAsNormal)
{
    dpi_set(96);
    NotedToolbar tb(&w);
    tb.button_add(icon16.get(), 1, "", "A", 0);
    laid_out(tb, 300);
    const int normal = tb.item_height;
    // The value stays in the field as it is; only the layout treats it as Normal, so a size
    // outside the table must not be used as an index elsewhere.
    tb.size = 99; // as a damaged settings file may give
    laid_out(tb, 300);
    EXPECT_EQ(tb.item_height, normal);
    tb.size = 0;
    laid_out(tb, 300);
    // 17.1 is the base height before cutting, 18 pixels x 0.95. The factor is applied before the
    // cut: 34.2 becomes 34, plus 2 gives 36.
    EXPECT_EQ(tb.item_height, int(17.1 * 2.0) + 2) << "Gigantic doubles the base";
}

TEST_F(Toolbar, FullRowWrapsOnlyWhileRowsRemain)
{
    for (const Metrics& m : k_metrics) {
        SCOPED_TRACE(m.dpi);
        dpi_set(m.dpi);
        for (int rows : {1, 2}) {
            SCOPED_TRACE(rows);
            NotedToolbar tb(&w);
            tb.rows = rows;
            for (int i = 0; i < 8; ++i)
                tb.button_add(icon16.get(), 100 + i, "", "B", 0);
            // Room for fewer than the eight buttons at either resolution. At 96 dpi the width is
            // 95, and with x0 = 3 the limit for a right edge is 95 - 1 - 3 = 91.
            const int width = 5 * m.h;
            laid_out(tb, width);
            const int x0 = m.p + m.b, limit = width - 1 - x0;
            int first_on_second = -1;
            for (int i = 0; i < 8; ++i) {
                const ToolItem& it = *tb.item_at(i);
                // The first item in row 1 marks the wrap; -1 means that no item left row 0.
                if (it.row == 1 && first_on_second < 0)
                    first_on_second = i;
                if (it.row == 0 && rows == 2) {
                    EXPECT_LT(it.rect.right, limit) << i;
                }
            }
            if (rows == 1) {
                EXPECT_EQ(first_on_second, -1);
                EXPECT_GT(tb.item_at(7)->rect.right, width) << "one row: items run past the edge";
                EXPECT_EQ(tb.thickness, m.h + 2 * m.p + 2 * m.b);
            } else {
                ASSERT_GT(first_on_second, 0);
                const ToolItem& it = *tb.item_at(first_on_second);
                EXPECT_EQ(it.rect.left, x0) << "the next row starts at x0";
                EXPECT_EQ(it.rect.top, x0 + tb.row_height);
                // Each row brings its own padding in row_height, so just one more padding and the
                // two borders are added: at 96 dpi 2 x 20 + 1 + 4 = 45.
                EXPECT_EQ(tb.thickness, 2 * tb.row_height + m.p + 2 * m.b);
                Rect row;
                ASSERT_TRUE(tb.row_rect(1, row));
                EXPECT_EQ(row.top, it.rect.top);
                // Row indices start at 0, so with two rows index 2 has no rectangle.
                EXPECT_FALSE(tb.row_rect(2, row));
            }
        }
    }
}

TEST_F(Toolbar, AnItemWiderThanTheRowMovesOnceAndOverhangs)
{
    NotedToolbar tb(&w);
    // Three rows leave one for each of the two moves. The wide item does not fit row 0 and goes to
    // row 1, where it does not fit either but stays; moving it on for as long as it was too wide
    // would use up the rows.
    tb.rows = 3;
    ToolItem* big = tb.button_add(wide.get(), 1, "", "Wide", 0);
    ToolItem* after = tb.button_add(icon16.get(), 2, "", "After", 0);
    laid_out(tb, 200);
    const int x0 = tb.padding_get() + tb.border_get();
    EXPECT_EQ(big->row, 1);
    EXPECT_EQ(big->rect.left, x0);
    // The icon is scaled to the item height and keeps its proportions: a height of 19 makes 400 x
    // 16 into 475 pixels, far beyond the 200 of the toolbar.
    EXPECT_EQ(big->rect.right - big->rect.left + 1, 400 * tb.item_height / 16);
    EXPECT_EQ(after->row, 2) << "the next item finds the row full";
    EXPECT_EQ(after->rect.left, x0);
}

TEST_F(Toolbar, HiddenGroupEndsAndSeparators)
{
    struct Row {
        const char* note;
        uint32_t first, second;
        bool separator;
    };
    // The group end may be hidden while its group still shows something, and the separator is then
    // needed all the same. It is left out only when nothing of the group is visible.
    const Row rows[] = {
        {"a hidden group end after a visible item", 0, TOOL_HIDDEN | TOOL_LAST_IN_GROUP_DEFAULT, true},
        {"a group of hidden items only", TOOL_HIDDEN, TOOL_HIDDEN | TOOL_LAST_IN_GROUP_DEFAULT, false},
        {"a visible group end", 0, TOOL_LAST_IN_GROUP_DEFAULT, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        NotedToolbar tb(&w);
        ToolItem* a = tb.button_add(icon16.get(), 1, "", "A", r.first);
        ToolItem* b = tb.button_add(icon16.get(), 2, "", "B", r.second);
        ToolItem* c = tb.button_add(icon16.get(), 3, "", "C", 0);
        laid_out(tb, 400);
        // A negative separator_x means that the item has no separator.
        EXPECT_EQ(b->separator_x >= 0, r.separator);
        if (r.separator) {
            const int gap = int((tb.separator_width + 4 * tb.padding_get()) * 0.12);
            // A hidden group end takes no place of its own, so the separator follows the last
            // visible item, here a. It is still recorded on b, the item that carries the flag.
            const int end = (b->flags & TOOL_HIDDEN) ? a->rect.right : b->rect.right;
            EXPECT_EQ(b->separator_x, end + 1 + gap);
            EXPECT_EQ(c->rect.left, b->separator_x + tb.separator_width);
        }
    }
}

TEST_F(Toolbar, LabelsAppearanceButtonsTouchADropDownKeepsTheGap)
{
    for (const Metrics& m : k_metrics) {
        SCOPED_TRACE(m.dpi);
        dpi_set(m.dpi);
        NotedToolbar tb(&w);
        tb.appearance = 1;
        ToolItem* a = tb.button_add(icon16.get(), 1, "", "Open", 0, "Open\nEmail");
        ToolItem* b = tb.button_add(icon16.get(), 2, "", "Send", 0);
        ToolItem* d = tb.control_item_add(new DropDown(), 3, "", "Folder", 0);
        d->width_chars = 12;
        laid_out(tb, 800);
        const int gap = int((tb.separator_width + 4 * tb.padding_get()) * 0.28);
        // With a gap of 0 the drop-down would touch the button as well, and the two comparisons
        // below could not tell the cases apart.
        ASSERT_GT(gap, 0);
        EXPECT_EQ(b->rect.left, a->rect.right + 1) << "adjacent buttons touch";
        EXPECT_EQ(d->rect.left, b->rect.right + 1 + gap);
        EXPECT_EQ(tb.arrow_width, tb.item_height / 5);
        EXPECT_EQ(tb.separator_width, 2 * std::max(1, int(tb.item_height * 0.02)));
        EXPECT_GE(a->rect.right - a->rect.left + 1, tb.item_height) << "the label widens the button";
        EXPECT_LE(d->rect.bottom - d->rect.top + 1, tb.item_height);
    }
}

// Small text buttons beside a drop-down: the row is as tall as the
// drop-down's text row, which it shows whole, at both resolutions; with
// the drop-down hidden the buttons alone set it.
TEST_F(Toolbar, TheRowTakesTheTallestControl)
{
    set(SETTING_ID_TOOLBAR_HEIGHT, Var(0.0));
    // Remembers whether a text row was taller than the buttons at some resolution. If it never
    // was, the maximum below would be the buttons' own height each time and the test would prove
    // nothing about the drop-down.
    bool smaller_buttons_seen = false;
    for (const Metrics& m : k_metrics) {
        SCOPED_TRACE(m.dpi);
        dpi_set(m.dpi);
        NotedToolbar tb(&w);
        ToolItem* text = tb.text_button_add("Copy", 1, "", "Copy", 0);
        // Hidden for the first layout, so that item_height is then the height the text button
        // needs by itself.
        ToolItem* d = tb.control_item_add(new DropDown(), 2, "", "Font Face", TOOL_HIDDEN);
        d->width_chars = 16;
        laid_out(tb, 800);
        const int buttons = tb.item_height;
        const int standard = w.default_text_row_height();
        smaller_buttons_seen = smaller_buttons_seen || buttons < standard;
        d->flags &= ~TOOL_HIDDEN;
        // The flag was changed directly on the item, behind the toolbar's back, so the layout has
        // to be marked as out of date by hand.
        tb.layout_needed = true;
        laid_out(tb, 800);
        EXPECT_EQ(tb.item_height, std::max(buttons, standard));
        EXPECT_EQ(tb.row_height, tb.item_height + tb.padding_get());
        EXPECT_GE(d->rect.bottom - d->rect.top + 1, standard) << "the drop-down keeps its text row";
        EXPECT_EQ(text->row, d->row) << "both in the one row";
    }
    EXPECT_TRUE(smaller_buttons_seen) << "the case needs buttons smaller than a text row";
    set(SETTING_ID_TOOLBAR_HEIGHT, Var(0.25));
}

// A toolbar's drop-down takes its font size from its height: the font's
// line fits that height, at both resolutions and for a short and a tall
// row.
TEST_F(Toolbar, ADropDownsFontFitsItsHeight)
{
    for (const Metrics& m : k_metrics) {
        for (const int height : {18, 40}) {
            SCOPED_TRACE(std::to_string(m.dpi) + " dpi, " + std::to_string(height) + " px");
            dpi_set(m.dpi);
            NotedToolbar tb(&w);
            ToolItem* item = tb.combobox_add(16, 5, "", "Font Face", 0);
            ASSERT_NE(item, nullptr);
            Control& c = *item->control;
            // The font and the scale are taken with the window as parent, so it is set before
            // anything is measured.
            c.parent_set(&w);
            c.rect_set(Rect(0, 0, 199, height - 1));
            // The inner height is scaled to the window's pixels before it is compared with the
            // font height, which the measuring context gives in pixels.
            const int room = w.y_scale(c.inner_height_get());
            ASSERT_GT(room, 1);
            EXPECT_LE(measure_dc_get(&w).font_height(c.font_get()), room);
            // The lower bound keeps a tiny font from passing: for a room of 30 pixels the font
            // must be between 20 and 30 high.
            EXPECT_GE(measure_dc_get(&w).font_height(c.font_get()), room * 2 / 3) << "not needlessly small";
            c.parent_set(nullptr);
        }
    }
}

TEST_F(Toolbar, NullOrEmptyIconsAddNothing)
{
    NotedToolbar tb(&w);
    Icon empty;
    EXPECT_EQ(tb.button_add(nullptr, 1, "", "A", 0), nullptr);
    EXPECT_EQ(tb.button_add(&empty, 1, "", "A", 0), nullptr);
    EXPECT_EQ(tb.menu_button_add(nullptr, "", "M"), nullptr);
    EXPECT_EQ(tb.menu_button_add(&empty, "", "M"), nullptr);
    EXPECT_EQ(tb.item_count(), 0);
    Menu* m = tb.menu_button_add(icon16.get(), "More", "More");
    ASSERT_NE(m, nullptr);
    // A menu button starts hidden, also by default, so it appears only once it is shown on
    // purpose.
    EXPECT_EQ(tb.item_at(0)->flags, TOOL_ARROW | TOOL_HIDDEN | TOOL_HIDDEN_DEFAULT);
    ToolItem* help = tb.help_button_add(icon16.get());
    EXPECT_EQ(help->command, 11377);
    EXPECT_EQ(help->shortcut, "F1");
    // Only indices 0 and 1 exist here. An index outside the items gives no flags, and an unknown
    // command gives a null item.
    EXPECT_EQ(tb.item_flags_get(7), 0u);
    EXPECT_EQ(tb.item_find(4242), nullptr);
}

TEST_F(Toolbar, TextsDescriptionsAndTheLowMemoryRelease)
{
    NotedToolbar tb(&w);
    ToolItem* a = tb.button_add(icon16.get(), 1, "Sends it", "Send", 0, "Send\nNow");
    ToolItem* d = tb.control_item_add(new DropDown(), 2, "", "", 0);
    ToolItem* t = tb.text_item_add("Zoom:", 0);
    ToolItem* named = tb.button_add_ex(4, 3, "", "Print", 0);
    // The name for customizing takes precedence in description() but leaves the label alone.
    // Without it the name is used, and a drop-down with no name either is described by its kind.
    named->customize_name = "Print preview";
    EXPECT_EQ(a->display_label(), "Send\nNow");
    EXPECT_EQ(named->display_label(), "Print");
    EXPECT_EQ(a->description(), "Send");
    EXPECT_EQ(d->description(), "(combobox)");
    EXPECT_EQ(t->description(), "Zoom:");
    EXPECT_EQ(named->description(), "Print preview");
    std::vector<ToolbarControl::TextEntry> texts;
    tb.texts_collect(texts);
    ASSERT_EQ(texts.size(), 2u) << "items without any text are left out";
    // Name, tip and label are joined by CR LF, while the line break inside the label remains a
    // single LF.
    EXPECT_EQ(texts[0].text, "Send\r\nSends it\r\nSend\nNow");
    EXPECT_EQ(texts[0].key, "Send");
    EXPECT_TRUE(tb.item_enable(1, false));
    // The result tells whether the state changed, not whether the item is now enabled: the second
    // identical call returns false.
    EXPECT_FALSE(tb.item_enable(1, false)) << "no change";
    EXPECT_TRUE(a->flags & TOOL_DISABLED);
    tb.paint_state = 2;
    // The toolbar gives up no memory itself, and the result says so; the call only steps
    // paint_state from 2 to 1.
    EXPECT_FALSE(tb.release()) << "nothing freed";
    EXPECT_EQ(tb.paint_state, 1) << "the next paint draws icons at quality 0 once";
}

// --- Input ---

class ToolbarInput : public Toolbar {
public:
    void SetUp() override
    {
        // The base fixture comes first, because it creates the icons that the buttons below are
        // made from.
        Toolbar::SetUp();
        tb = std::make_unique<NotedToolbar>(&w);
        open = tb->button_add(icon16.get(), 500, "Opens a message", "Open", 0);
        off = tb->button_add(icon16.get(), 501, "", "Off", TOOL_DISABLED);
        text = tb->text_item_add("Find:", 0);
        laid_out(*tb, 600);
        // Drops what adding and laying out the items noted, so that a test can compare the whole
        // list with what its own input causes.
        tb->notes.clear();
    }
    // The rectangles are those of the last layout. A test that adds items must lay the toolbar out
    // again before it presses them.
    static Point mid(const ToolItem* it) { return Point((it->rect.left + it->rect.right) / 2, (it->rect.top + it->rect.bottom) / 2); }
    void press(const ToolItem* it) { tb->mouse_down(mid(it).x, mid(it).y); }
    void release(const ToolItem* it) { tb->mouse_up(mid(it).x, mid(it).y); }

    std::unique_ptr<NotedToolbar> tb;
    ToolItem *open = nullptr, *off = nullptr, *text = nullptr;
};

TEST_F(ToolbarInput, ActivationOnReleaseOverTheArmedButton)
{
    ToolItem* other = tb->button_add(icon16.get(), 502, "", "Other", 0);
    laid_out(*tb, 600);
    press(open);
    EXPECT_EQ(tb->pressed_item, open);
    EXPECT_EQ(tb->armed_item, open);
    // The press armed open, so a release over another button acts for neither of the two, but it
    // does end the pressed state.
    release(other);
    EXPECT_TRUE(tb->commands.empty()) << "released over another button";
    EXPECT_EQ(tb->pressed_item, nullptr);
    press(open);
    release(open);
    EXPECT_EQ(tb->commands, std::vector<int32_t>{500});
    for (ToolItem* it : {off, text}) {
        // Cleared by hand, so that an item armed by this press would be noticed.
        tb->armed_item = nullptr;
        EXPECT_TRUE(tb->mouse_down(mid(it).x, mid(it).y)) << "handled";
        EXPECT_EQ(tb->armed_item, nullptr) << "and nothing else";
    }
    ToolItem* d = tb->control_item_add(new DropDown(), 600, "", "Folder", 0);
    d->width_chars = 10;
    laid_out(*tb, 600);
    // False lets the press go on to the control itself; the disabled button and the text above
    // take theirs and return true.
    EXPECT_FALSE(tb->mouse_down(mid(d).x, mid(d).y)) << "the drop-down takes its own press";
}

TEST_F(ToolbarInput, CheckAndRadioGroups)
{
    ToolItem* check = tb->button_add(icon16.get(), 700, "", "Wrap", 0);
    // A group of -1 makes a check button that toggles on each click; buttons sharing a positive
    // number act as radio buttons.
    check->group = -1;
    ToolItem* r[4];
    const int groups[4] = {5, 5, 5, 6};
    for (int i = 0; i < 4; ++i) {
        r[i] = tb->button_add(icon16.get(), 800 + i, "", "Zoom", 0);
        r[i]->group = groups[i];
    }
    // Set directly on the items as the starting state: one checked button in group 5 and one in
    // group 6.
    r[0]->flags |= TOOL_CHECKED;
    r[3]->flags |= TOOL_CHECKED;
    laid_out(*tb, 900);
    press(check);
    EXPECT_EQ(tb->pressed_item, nullptr) << "check buttons are not shown pressed";
    release(check);
    EXPECT_TRUE(check->flags & TOOL_CHECKED);
    press(check);
    release(check);
    EXPECT_FALSE(check->flags & TOOL_CHECKED);
    // The check button's repaints are dropped, so that the search below looks only through those
    // of the radio click.
    tb->invalidated.clear();
    press(r[2]);
    release(r[2]);
    EXPECT_FALSE(r[0]->flags & TOOL_CHECKED);
    EXPECT_FALSE(r[1]->flags & TOOL_CHECKED);
    EXPECT_TRUE(r[2]->flags & TOOL_CHECKED);
    EXPECT_TRUE(r[3]->flags & TOOL_CHECKED) << "group 6 is untouched";
    // r[0] loses its check and r[2] gains one; a single rectangle over both is asked for, which
    // also covers r[1] between them.
    Rect both = r[0]->rect;
    both.unite(r[2]->rect);
    EXPECT_NE(std::find(tb->invalidated.begin(), tb->invalidated.end(), both), tb->invalidated.end())
        << "one repaint of the union of what changed";
    EXPECT_EQ(tb->commands, (std::vector<int32_t>{700, 700, 802}));
}

TEST_F(ToolbarInput, AutoRepeatOnTheClock)
{
    ToolItem* next = tb->button_add(icon16.get(), 900, "", "Next Page", 0);
    // The first repeat comes 400 ms after the press, later ones at the item's interval: 400, 580,
    // 760 and next 940. The steps therefore end at 900 with three commands, and 399 and 579 test
    // the last millisecond before a repeat.
    next->repeat_interval = 180;
    laid_out(*tb, 600);
    const uint32_t t0 = g_clock;
    press(next);
    EXPECT_EQ(tb->notes, std::vector<std::string>{"timer start"});
    struct Step {
        uint32_t at;
        size_t commands;
    };
    const Step steps[] = {{150, 0}, {300, 0}, {399, 0}, {400, 1}, {450, 1}, {579, 1}, {580, 2}, {760, 3}, {900, 3}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.at);
        g_clock = t0 + s.at;
        // The tick reads the test clock, so the times are exact and nothing waits.
        EXPECT_FALSE(tb->idle_tick());
        EXPECT_EQ(tb->commands.size(), s.commands);
    }
    release(next);
    EXPECT_EQ(tb->commands.size(), 3u) << "the release after repeats issues nothing more";
    // More than five intervals pass after the release. A repeat that was still armed would issue a
    // command at this tick.
    g_clock += 1000;
    tb->hover_timer_stop_if_unneeded();
    tb->idle_tick();
    EXPECT_EQ(tb->commands.size(), 3u);
    // A plain click on the repeating button still acts once.
    press(next);
    release(next);
    EXPECT_EQ(tb->commands.size(), 4u);
}

TEST_F(ToolbarInput, CtrlWheelStepsTheSize)
{
    struct Row {
        int size;
        double delta;
        bool ctrl, shift;
        bool handled;
        int after;
    };
    // Sizes run from 0, the largest, to 8, the smallest, and stop at the ends: 0 stepped by -1.0
    // stays 0. The step at an end is still handled, while a wheel without Ctrl, or with Shift as
    // well, is left to others.
    const Row rows[] = {
        {4, 1.0, true, false, true, 5},   {4, -1.0, true, false, true, 3}, {0, -1.0, true, false, true, 0},
        {8, 0.0, true, false, true, 8},   {8, -1.0, true, false, true, 7}, {4, 1.0, false, false, false, 4},
        {4, 1.0, true, true, false, 4},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.size) + " by " + std::to_string(r.delta));
        modifiers_set(r.ctrl, r.shift);
        tb->size = r.size;
        // Empties the queue of the previous row, whose notice would otherwise count for this one.
        posted_commands();
        EXPECT_EQ(tb->wheel(1, 1, r.delta), r.handled);
        EXPECT_EQ(tb->size, r.after);
        const std::vector<uint32_t> posted = posted_commands();
        // The notice must come exactly when the size changed, so both sides are compared as truth
        // values; at an end of the range nothing may be posted.
        EXPECT_EQ(!posted.empty() && posted.back() == 11517u, r.after != r.size) << "changed: 11517 to the host";
    }
    // Ctrl would otherwise still be down for the tests that follow.
    pf_key_state_reset();
}

TEST_F(ToolbarInput, EnterInADropDownWithItsFlag)
{
    DropDown* on_enter = new DropDown();
    DropDown* live = new DropDown();
    ToolItem* a = tb->control_item_add(on_enter, 610, "", "Find", TOOL_COMMAND_ON_ENTER);
    ToolItem* b = tb->control_item_add(live, 611, "", "Zoom", 0);
    a->width_chars = b->width_chars = 8;
    posted_commands();
    // Key code 13 is Enter. With Shift held it is not taken, even for a drop-down that has the
    // flag.
    EXPECT_FALSE(tb->key_down(on_enter, 13, KEY_MOD_SHIFT));
    EXPECT_FALSE(tb->key_down(live, 13, 0)) << "without the flag Enter is the drop-down's";
    tb->drop_down_changed(on_enter);
    EXPECT_TRUE(posted_commands().empty()) << "a change waits for Enter";
    EXPECT_TRUE(tb->key_down(on_enter, 13, 0));
    // Read from the window's queue and not from tb->commands: a drop-down's command is posted to
    // the host and does not pass through command_issue.
    EXPECT_EQ(posted_commands(), std::vector<uint32_t>{610});
    // Without the flag the change itself sends the command, and no Enter is needed.
    tb->drop_down_changed(live);
    EXPECT_EQ(posted_commands(), std::vector<uint32_t>{611});
}

std::vector<std::string> g_balloons;

TEST_F(ToolbarInput, TipsOffStillWriteTheStatusText)
{
    ControlBalloonHooks hooks;
    // The hook captures nothing and writes to the list outside the test, which is why the list is
    // cleared before use. TearDown of the base fixture removes the hook again.
    hooks.show = [](const BalloonTip& t) {
        g_balloons.push_back(std::string(t.title.data ? t.title.data : "") + "|" + (t.text.data ? t.text.data : ""));
        return true;
    };
    control_balloon_hooks_set(hooks);
    StatusBarControl status;
    status.command_text_add(500, "Opens the selected message");
    tb->status_bar = &status;
    uint8_t no_tips = 1;
    // The toolbar keeps a pointer and reads the value at each hover, so setting no_tips to 0
    // further down takes effect without another call.
    tb->no_tips_value = &no_tips;
    g_balloons.clear();
    tb->mouse_move(mid(open).x, mid(open).y);
    EXPECT_TRUE(g_balloons.empty());
    EXPECT_EQ(status.areas[0].text, u"Opens the selected message");
    EXPECT_EQ(tb->hot_index, 0);
    EXPECT_EQ(tb->notes, std::vector<std::string>{"timer start"});
    // Ends the hover on the item, which clears the status text and lets the next move over the
    // same button count as a new one.
    tb->hover_end();
    EXPECT_TRUE(status.areas[0].text.empty());
    no_tips = 0;
    tb->mouse_move(mid(open).x, mid(open).y);
    EXPECT_EQ(g_balloons, std::vector<std::string>{"Open|Opens a message"});
    tb->mouse_move(mid(open).x + 1, mid(open).y);
    EXPECT_EQ(g_balloons.size(), 1u) << "one request while on the same item";
    // The status bar is a local of this test and the toolbar a member of the fixture, which lives
    // longer; the pointer is dropped before the bar is gone.
    tb->status_bar = nullptr;
}

TEST_F(ToolbarInput, ContextMenuAndItsCommands)
{
    uint8_t shown = 1;
    tb->display_value = &shown;
    Menu menu;
    tb->context_menu_fill(menu);
    // Must hold before the entries are used: the checks below reach for the entries 0 to 2 without
    // further tests.
    ASSERT_GE(menu.count(), 3);
    EXPECT_EQ(menu.at(0)->command_id, 11367);
    Menu* sizes = menu.at(1)->submenu;
    ASSERT_NE(sizes, nullptr);
    // The size entries are numbered from 12920 upwards in the order of the sizes, so entry 4 is
    // 12924, the current Normal, and 12920 selects size 0.
    EXPECT_EQ(sizes->at(4)->command_id, 12924);
    EXPECT_TRUE(sizes->at(4)->flags & MENU_CHECKED);
    EXPECT_EQ(menu.at(2)->command_id, 11529);
    EXPECT_TRUE(menu.is_separator_at(menu.count() - 1));
    EXPECT_TRUE(tb->menu_command(12920));
    EXPECT_EQ(tb->size, 0);
    EXPECT_FALSE(tb->menu_command(11367)) << "not self-customising: the host passes it on";
    EXPECT_FALSE(tb->menu_command(4242));
}

// --- Settings ---

class ToolbarSettings : public Toolbar {
public:
    std::unique_ptr<NotedToolbar> with_items(int n)
    {
        auto tb = std::make_unique<NotedToolbar>(&w);
        // Item 1 is a group end by default, so the tests can tell defaults brought back from flags
        // merely cleared.
        for (int i = 0; i < n; ++i)
            tb->button_add(icon16.get(), 100 + i, "", "B", i == 1 ? TOOL_LAST_IN_GROUP_DEFAULT : 0);
        return tb;
    }
};

TEST_F(ToolbarSettings, SavingTheOrder)
{
    auto tb = with_items(4);
    MapSerializer s;
    s.saving = 1;
    tb->settings_exchange(s, "Toolbar");
    EXPECT_EQ(s.text("ToolbarCustm"), "") << "creation order with default flags";
    EXPECT_TRUE(s.has("ToolbarSize"));
    EXPECT_TRUE(s.has("ToolbarRows")) << "maximum rows 5";
    EXPECT_FALSE(s.has("ToolbarAppearance"));
    // Set as the Customize window would leave it. The order is the same as at creation, so only
    // the hidden flag of item 3 keeps order_normalize() from clearing it.
    tb->order = {0, 1, 2, 3};
    tb->item_at(3)->flags |= TOOL_HIDDEN;
    tb->order_normalize();
    // Needed again because text() above switched the serializer to loading.
    s.saving = 1;
    tb->settings_exchange(s, "Toolbar");
    // The second number of an entry adds 1 for hidden and 2 for a group end: item 1 has 2, item 3
    // has 1.
    EXPECT_EQ(s.text("ToolbarCustm"), "0,0;1,2;2,0;3,1");
    tb->item_at(3)->flags &= ~TOOL_HIDDEN;
    tb->order_normalize();
    EXPECT_TRUE(tb->order.empty()) << "back at the defaults";
}

TEST_F(ToolbarSettings, LoadingTheOrder)
{
    struct Row {
        const char* text;
        int items;
        std::vector<int32_t> order; // empty: the defaults came back
        const char* note;
    };
    // The text is taken whole or not at all: it must name each item exactly once, so four entries
    // on five items are refused. Each number is read as a signed integer, and what follows the
    // last complete entry is ignored, hence "2,0x" passes.
    const Row rows[] = {
        {"2,0;0,3;1,0", 3, {2, 0, 1}, "reordered, item 0 hidden and last in group"},
        {"0,0;1,0;2,0;3,0", 5, {}, "four entries on five items"},
        {"abc", 3, {}, "no number"},
        {"1;2;0", 3, {}, "no comma after the first number"},
        {"0,0;0,0;1,0", 3, {}, "an item twice"},
        {"-1,0;1,0;2,0", 3, {}, "an index outside the items"},
        {"99999999999999999999,1;1,0;2,0", 3, {}, "an index beyond 32 bits"},
        {"+2,0;0,0;1,0", 3, {2, 0, 1}, "a sign"},
        {"0,0;1,0;2,0x", 3, {0, 1, 2}, "text after the last entry"},
        {"", 3, {}, "empty"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        auto tb = with_items(r.items);
        tb->default_rows = 1;
        MapSerializer s;
        s.text_set("ToolbarCustm", r.text);
        // Stored beside each text, good or bad, so the checks below can tell a loaded 3 from the
        // default 1.
        s.int_set("ToolbarRows", 3);
        s.saving = 0;
        tb->settings_exchange(s, "Toolbar");
        EXPECT_EQ(tb->order, r.order);
        if (r.order.empty()) {
            // A refused order also discards the stored 3 rows, not only the order itself.
            EXPECT_EQ(tb->rows, 1) << "rows back at the default";
            for (int i = 0; i < r.items; ++i)
                EXPECT_EQ(tb->item_at(i)->flags & (TOOL_HIDDEN | TOOL_LAST_IN_GROUP), i == 1 ? TOOL_LAST_IN_GROUP : 0u);
        } else {
            EXPECT_EQ(tb->rows, 3);
        }
    }
    auto tb = with_items(3);
    MapSerializer s;
    s.text_set("ToolbarCustm", "2,0;0,3;1,0");
    s.saving = 0;
    tb->settings_exchange(s, "Toolbar");
    EXPECT_EQ(tb->item_at(0)->flags & (TOOL_HIDDEN | TOOL_LAST_IN_GROUP), TOOL_HIDDEN | TOOL_LAST_IN_GROUP);
    // The state in the text replaces the flags completely, so the 0 in "1,0" removes the group end
    // that item 1 has by default.
    EXPECT_EQ(tb->item_at(1)->flags & TOOL_LAST_IN_GROUP, 0u) << "its state says no group end";
    tb->bounds = Rect(0, 0, 499, 99);
    tb->buttons_layout();
    // Item 0 is hidden, so the order 2, 0, 1 shows item 2 first and item 1 after it.
    EXPECT_LT(tb->item_at(2)->rect.left, tb->item_at(1)->rect.left) << "laid out in the loaded order";
}

TEST_F(ToolbarSettings, RowsAppearanceAndTipsOnlyWhenOffered)
{
    auto tb = with_items(2);
    tb->maximum_rows = 1;
    MapSerializer s;
    s.saving = 1;
    tb->settings_exchange(s, "Preview");
    EXPECT_FALSE(s.has("PreviewRows"));
    EXPECT_FALSE(s.has("PreviewAppearance"));
    EXPECT_FALSE(s.has("PreviewNoTips"));
    // The same serializer is used again and is still saving, because has() does not change its
    // direction. This time the two settings are offered and must appear.
    tb->appearance_persisted = true;
    tb->appearance = 1;
    uint8_t no_tips = 1;
    tb->no_tips_value = &no_tips;
    tb->settings_exchange(s, "Preview");
    EXPECT_TRUE(s.has("PreviewAppearance"));
    EXPECT_TRUE(s.has("PreviewNoTips"));
    auto back = with_items(2);
    back->appearance_persisted = true;
    uint8_t loaded = 0;
    back->no_tips_value = &loaded;
    s.int_set("PreviewSize", 77);
    // Stored on purpose although the toolbar never saves it with one row at most; the load must
    // pass it by.
    s.int_set("PreviewRows", 4);
    s.saving = 0;
    back->maximum_rows = 1;
    back->settings_exchange(s, "Preview");
    EXPECT_EQ(back->appearance, 1);
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(back->rows, 1) << "Rows is not read when maximum rows is 1";
    // As with 99 in the layout test, a number outside the size table survives loading.
    EXPECT_EQ(back->size, 77) << "kept; it acts as Normal";
    MapSerializer none;
    none.saving = 1;
    back->settings_exchange(none, "");
    EXPECT_TRUE(none.values.empty()) << "an empty prefix exchanges nothing";
}

// --- The docked toolbar window ---

std::vector<uint32_t> posted_to(WindowBase& window)
{
    std::vector<uint32_t> out;
    PfMsg m;
    // Takes only command messages, and only those for this window, in the order they were posted.
    // They are removed, so a call whose result is not used serves to empty the queue.
    while (pf_peek_message(&m, window.hwnd_get(), PF_WM_COMMAND, PF_WM_COMMAND, PF_PM_REMOVE))
        out.push_back(uint32_t(m.wparam));
    return out;
}

TEST_F(Toolbar, DockedWindowFitsClicksAndResizesWithTheWheel)
{
    ToolbarWindow bar;
    ASSERT_TRUE(bar.create(&w));
    EXPECT_STREQ(bar.class_name_get(), "Korvex Toolbar");
    ToolItem* open = bar.toolbar.button_add(icon16.get(), 500, "Opens", "Open", 0);
    const int cw = w.client_width();
    ASSERT_GT(cw, 100);
    // Until it is opened, the bar takes no height from the owner.
    EXPECT_EQ(bar.fit_to_owner(cw), 0) << "not open yet";
    bar.open();
    const int thick = bar.fit_to_owner(cw);
    EXPECT_EQ(thick, bar.toolbar.thickness);
    EXPECT_GT(thick, 0);
    EXPECT_EQ(w.content_rect_get().top, thick) << "the owner's content starts below the toolbar";
    bar.toolbar.buttons_layout();
    const Point p((open->rect.left + open->rect.right) / 2, (open->rect.top + open->rect.bottom) / 2);
    posted_commands();
    bar.on_left_down(p.x, p.y, 0);
    bar.on_left_up(p.x, p.y, 0);
    EXPECT_EQ(posted_commands(), std::vector<uint32_t>{500}) << "WM_COMMAND to the owner";
    modifiers_set(true, false);
    // The wheel handler expects screen coordinates, as a wheel message carries them, whereas the
    // button handlers take client coordinates.
    Point screen = p;
    bar.point_client_to_screen(screen);
    posted_to(bar);
    EXPECT_TRUE(bar.on_wheel(screen.x, screen.y, 1.0)) << "toward the user: larger";
    pf_key_state_reset();
    // The size goes from 4 down to 3, which is one step larger. The toolbar's own wheel() steps up
    // to 5 for the same 1.0, so the window turns the direction round before it passes the delta
    // on.
    EXPECT_EQ(bar.toolbar.size, 3);
    // The size notice goes to the bar's own window; a button's command, as above, goes to the
    // owner.
    EXPECT_EQ(posted_to(bar), std::vector<uint32_t>{11517});
    // The notices were taken from the queue unhandled, so the test fits the bar itself to see the
    // new thickness.
    const int larger = bar.fit_to_owner(cw);
    EXPECT_GT(larger, thick);
    bar.command(12920 + 8); // "Miniscule" from the "Toolbar size" menu
    EXPECT_EQ(bar.toolbar.size, 8);
    const std::vector<uint32_t> posted = posted_to(bar); // a re-layout may come first
    EXPECT_NE(std::find(posted.begin(), posted.end(), 11517u), posted.end());
    EXPECT_LT(bar.fit_to_owner(cw), larger);
    bar.close_bar();
    EXPECT_EQ(w.content_rect_get().top, 0) << "the area goes back to the owner";
}

// --- The toolbar control ---

TEST_F(Toolbar, HostControlMeasuresClicksAndTicks)
{
    ToolbarHostControl host;
    EXPECT_EQ(host.type_get(), 29u);
    EXPECT_TRUE(host.flag_test(CONTROL_UNFOCUSABLE));
    ToolItem* open = host.toolbar.button_add(icon16.get(), 500, "Opens", "Open", 0);
    open->repeat_interval = 100;
    put(host, Rect(10, 10, 409, 60));
    // The inner rectangle equals the outer one here, so the toolbar has the full 400 pixels that
    // min_height_get is asked about.
    host.inner_rect_set(Rect(10, 10, 409, 60));
    host.layout();
    const int needed = host.min_height_get(400);
    EXPECT_EQ(needed, host.toolbar.thickness);
    EXPECT_GT(needed, 10);
    EXPECT_EQ(host.max_width_get(), INT_MAX) << "a horizontal toolbar takes any width";
    host.toolbar.buttons_layout();
    // The toolbar inside the control uses the window's coordinates and not ones relative to the
    // control, so the points below are passed on unchanged.
    EXPECT_EQ(open->rect.left, host.inner_rect().left + host.toolbar.padding_get() + host.toolbar.border_get());
    const int x = (open->rect.left + open->rect.right) / 2, y = (open->rect.top + open->rect.bottom) / 2;
    posted_commands();
    EXPECT_TRUE(host.mouse_down(x, y, 0));
    // The control has no timer of its own. The press on a repeating button registers it with the
    // window, whose ticks drive the repeat.
    EXPECT_TRUE(host.flag_test(CONTROL_REGISTERED)) << "auto-repeat ticks with the window";
    EXPECT_TRUE(host.mouse_up(x, y, 0));
    EXPECT_EQ(posted_commands(), std::vector<uint32_t>{500}) << "the command goes out through the control";
    host.toolbar.vertical = true;
    // INT_MAX stands for any amount, and the two directions swap: a vertical toolbar takes any
    // height and reports a width of its own.
    EXPECT_EQ(host.min_height_get(400), INT_MAX);
    EXPECT_GT(host.max_width_get(), 0);
    host.toolbar.vertical = false;
    // The control is a local and the window belongs to the fixture, so the control is taken off
    // before it is destroyed.
    host.window_detach();
}

TEST_F(Toolbar, HostControlLeavesItsUnpaintedBorderToTheWindow)
{
    // The toolbar paints the control's inner rectangle only: the parent's
    // clip keeps the border ring around it, so the background is painted
    // there and nothing stale is left between the toolbar and its
    // neighbours.
    ToolbarHostControl host;
    (void)host.toolbar.button_add(icon16.get(), 500, "Opens", "Open", 0);
    put(host, Rect(10, 10, 409, 60));
    // Two pixels smaller on each side than the outer rectangle, which leaves the ring that the
    // spots below probe.
    host.inner_rect_set(Rect(12, 12, 407, 58));
    HRGN region = pf_create_rect_rgn(0, 0, 500, 100);
    ASSERT_NE(region, 0u);
    host.clip_exclude(region);
    // kept means that the point is still in the clip region and the parent paints it. The spots at
    // 10, 60 and 409 are the outermost pixels of the ring; (12, 12) is the first pixel of the
    // toolbar.
    struct Spot {
        const char* note;
        int x, y;
        bool kept;
    } spots[] = {
        {"the toolbar's bounds", 200, 30, false}, {"the top of its bounds", 12, 12, false},
        {"the border at the top", 200, 10, true},  {"the border at the bottom", 200, 60, true},
        {"the border at the left", 10, 30, true},  {"the border at the right", 409, 30, true},
        {"outside", 450, 80, true},
    };
    for (const Spot& s : spots)
        EXPECT_EQ(pf_pt_in_region(region, s.x, s.y), s.kept) << s.note;
    pf_delete_object(region);

    // Hidden, it excludes nothing.
    region = pf_create_rect_rgn(0, 0, 500, 100);
    // The region is made anew and the same point (200, 30) is tested, which was cut out while the
    // control was shown.
    host.shown_set(false);
    host.clip_exclude(region);
    EXPECT_TRUE(pf_pt_in_region(region, 200, 30));
    pf_delete_object(region);
    host.window_detach();
}

} // namespace
} // namespace kx
