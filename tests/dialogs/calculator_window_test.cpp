// The calculator window headless through its dialog slot: keys typed into
// it reach the engine before the display, the buttons run their commands,
// Store hands the value back only when offered, and the display copies and
// pastes through the clipboard.

#include "dialogs/kx_calculator_window.h"

#include "dialogs/kx_prompt_windows.h"
#include "system/clipboard/kx_clipboard.h"
#include "tests/dialogs/prompt_world.h"
#include "window/kx_dialog_slots.h"
#include "window/kx_window_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kx {
namespace {

using namespace prompt_world;

// Installing the dialog windows is what fills dialog_slots(), through which the tests open the
// calculator as a caller would. The slots are global, so they are uninstalled again before the
// base fixture is torn down.
class CalculatorWindowTest : public PromptTest {
public:
    void SetUp() override
    {
        PromptTest::SetUp();
        dialog_windows_install();
    }
    void TearDown() override
    {
        dialog_windows_uninstall();
        PromptTest::TearDown();
    }
};

std::string shown_text(CalculatorWindow& c) { return narrow(c.display.text_get_narrow()); }

TEST_F(CalculatorWindowTest, TypedKeysClicksAndStore)
{
    // One row per path: display is what the window shows after the keys and the click, while
    // accepted and result are what the slot gives its caller. In "2+3*4" the product is taken
    // first, 2 + 12 = 14.
    struct Row {
        const char* note;
        const char* keys;     // typed into the window
        int32_t click;        // then a button's command, 0 none
        bool can_return;
        const char* display;
        bool accepted;
        double result;
    } rows[] = {
        {"2+3*4 Enter, Store", "2+3*4\r", CALC_STORE, true, "14", true, 14},
        {"1+(2)*3=", "1+(2)*3=", CALC_STORE, true, "9", true, 9},
        {"a clicked root", "16", CALC_SQRT, true, "4", false, 4},
        {"Store not offered", "5*5=", CALC_STORE, false, "25", false, 25},
        {"8/0 sounds and shows 0", "8/0=", 0, true, "0", false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        std::string seen;
        bool store_in_menu = false, constants = false;
        // Runs while the slot call below is still in progress, once the window is shown, so
        // everything the test needs from the window is copied into locals here.
        g_on_shown = [&](WindowBase& win) {
            auto& c = static_cast<CalculatorWindow&>(win);
            store_in_menu = c.menu_bar_option_find(CALC_STORE) != nullptr;
            constants = c.menu_bar_option_find(CALC_PI) != nullptr && c.menu_bar_option_find(CALC_CONVERT) != nullptr;
            type(win, row.keys);
            // The command goes straight to the window, not through its menu. The "Store not
            // offered" row can thus send CALC_STORE although the item is absent, and must still
            // see it refused.
            if (row.click)
                c.command(row.click);
            seen = shown_text(c);
        };
        CalculatorRequest rq;
        rq.owner = &w;
        rq.can_return = row.can_return;
        // Starts at a value no row expects, which shows that the slot writes the result even when
        // it returns false: the root row gets 4 without storing.
        double result = -1;
        ASSERT_NE(dialog_slots().calculator, nullptr);
        const bool accepted = dialog_slots().calculator(rq, result);
        EXPECT_EQ(seen, row.display);
        EXPECT_EQ(store_in_menu, row.can_return);
        EXPECT_TRUE(constants);
        EXPECT_EQ(accepted, row.accepted);
        EXPECT_DOUBLE_EQ(result, row.result);
    }
}

// Storing is offered here, so the false return comes from Escape and not from can_return. The
// window must already be closed when the key call returns.
TEST_F(CalculatorWindowTest, EscapeClosesItWithoutStoring)
{
    bool closed = false;
    g_on_shown = [&](WindowBase& win) {
        type(win, "7");
        key(win, KEY_ESCAPE);
        closed = !open(win);
    };
    CalculatorRequest rq;
    rq.owner = &w;
    rq.can_return = true;
    double result = -1;
    EXPECT_FALSE(dialog_slots().calculator(rq, result));
    EXPECT_TRUE(closed);
}

TEST_F(CalculatorWindowTest, CopyAndPasteThroughTheClipboard)
{
    std::string copied, after_paste;
    g_on_shown = [&](WindowBase& win) {
        auto& c = static_cast<CalculatorWindow&>(win);
        type(win, "1234567.5");
        c.command(CALC_COPY);
        String t;
        // Read before the paste text replaces it on the clipboard. The copied number has no
        // thousands separators.
        if (clipboard_get_text(t) && t.data)
            copied.assign(t.data, size_t(t.length));
        String paste;
        // The 7 is the length of "1,234.5". The comma must be accepted as a thousands separator,
        // so the value handed back is 1234.5.
        paste.set("1,234.5", 7);
        clipboard_set_text(paste);
        c.command(CALC_PASTE);
        after_paste = shown_text(c);
    };
    CalculatorRequest rq;
    rq.owner = &w;
    double result = 0;
    dialog_slots().calculator(rq, result);
    EXPECT_EQ(copied, "1234567.5");
    EXPECT_EQ(after_paste, "1,234.5");
    EXPECT_DOUBLE_EQ(result, 1234.5);
}

// Position of the first entry whose text matches exactly, or -1 when there is none. The callers
// pass it to select unchecked, so a misspelt unit in a row shows up as a wrong conversion and not
// as an error here.
int index_of(Listbox& l, const char* text)
{
    const std::vector<std::string> texts = l.entry_texts_get();
    for (size_t i = 0; i < texts.size(); ++i)
        if (texts[i] == text)
            return int(i);
    return -1;
}

TEST_F(CalculatorWindowTest, ConvertUnitsDialog)
{
    // The display is compared as text, so the comma and the digits after 1,609.344 count too. The
    // last row has no dialog at all, because a displayed 0 is turned away with a message.
    struct Row {
        const char* note;
        const char* keys;
        const char* from; // null: the dialog is cancelled
        const char* to;
        const char* display;
        bool dialog;
    } rows[] = {
        {"1 Miles to Meters", "1", "Miles", "Meters", "1,609.3440000967", true},
        {"equal units change nothing", "3", "Milliliters", "Cubic Centimeters", "3", true},
        {"Cancel changes nothing", "2", nullptr, nullptr, "2", true},
        {"a displayed 0 is refused", "0", nullptr, nullptr, "0", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        int shown = 0;
        bool ok_enabled_before = true;
        std::vector<std::string> units;
        std::string after, after_undo;
        int32_t measurement = -1;
        g_on_shown = [&](WindowBase& win) {
            // The callback runs twice, nested: first for the calculator, then for the unit dialog
            // that CALC_CONVERT opens. The count tells which type the window may be cast to, and
            // "after" is read only once the dialog has ended.
            if (++shown == 1) {
                auto& c = static_cast<CalculatorWindow&>(win);
                // Chooses which family of units the dialog lists: 1 gives the lengths checked
                // below, 4 the one holding Milliliters. The miles row also checks that converting
                // leaves it at 1.
                c.measurement = row.from && std::string(row.from) == "Miles" ? 1 : 4;
                type(win, row.keys);
                c.command(CALC_CONVERT);
                after = shown_text(c);
                measurement = c.measurement;
                c.command(CALC_UNDO);
                after_undo = shown_text(c);
                return;
            }
            auto& d = static_cast<UnitConvertWindow&>(win);
            units = d.from->entry_texts_get();
            // Taken before any unit is picked, when OK must still be disabled. The variable starts
            // as true, so the later check fails if the dialog never opened.
            ok_enabled_before = !d.ok->flag_test(CONTROL_DISABLED);
            if (!row.from)
                return;
            d.from->select(index_of(*d.from, row.from), 0);
            d.to->select(index_of(*d.to, row.to), 0);
            // The units were picked from code, so OK's state is recomputed explicitly before it is
            // used. The OK command is then posted, to be handled after this callback has returned.
            d.enable_states_update();
            d.command_post(FORM_COMMAND_OK);
        };
        CalculatorRequest rq;
        rq.owner = &w;
        double result = 0;
        dialog_slots().calculator(rq, result);
        EXPECT_EQ(shown, row.dialog ? 2 : 1);
        EXPECT_EQ(after, row.display);
        if (!row.dialog) {
            EXPECT_EQ(boxes(), (std::vector<std::string>{
                                   "Convert Units|You should first enter the value that you want to convert."}));
            // The checks below need a dialog that was shown: here ok_enabled_before still has its
            // initial true and would fail them.
            continue;
        }
        EXPECT_FALSE(ok_enabled_before);
        if (row.from && std::string(row.from) == "Miles") {
            EXPECT_EQ(units, (std::vector<std::string>{"Centimeters", "Feet", "Inches", "Kilometers", "Meters",
                                                       "Miles", "Millimeters", "Nautical Miles", "Yards"}));
            EXPECT_EQ(measurement, 1);
            EXPECT_EQ(after_undo, "1"); // Undo brings the number back
        }
    }
}

} // namespace
} // namespace kx
