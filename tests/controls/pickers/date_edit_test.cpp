// The date field: the mask, the null value, month-first storage in either
// locale order, Ctrl+T with its undo, and the calendar slot.

#include "tests/controls/combo/combo_world.h"

#include "controls/pickers/kx_date_edit.h"
#include "core/values/kx_var.h"
#include "window/kx_dialog_slots.h"

#include "window/kx_stock_images.h"

#include <gtest/gtest.h>

#include <string>

namespace kx {
namespace {

// Fixed answers to the question whether the day comes first, so that the tests do not depend on
// the locale of the machine they run on.
bool day_first() { return true; }
bool month_first() { return false; }

int g_calendar_calls = 0;
Date g_calendar_start;
// Null makes the fake calendar act as cancelled; otherwise this is the date text it returns.
const char16_t* g_calendar_answer = nullptr;

// The start date is noted before the answer is decided, so it can be checked for a cancelled call
// too. The text is written only when a date is chosen.
bool calendar_fake(const CalendarRequest& r, String& text)
{
    ++g_calendar_calls;
    g_calendar_start = r.date;
    if (!g_calendar_answer)
        return false;
    text.set_w(g_calendar_answer, int(std::char_traits<char16_t>::length(g_calendar_answer)));
    return true;
}

std::string str(const String& s) { return std::string(s.data ? s.data : "", size_t(s.length)); }

// Each test starts month first and with no calendar installed; both former settings are kept and
// put back in TearDown().
class DateEditTest : public combo_world::ComboboxTest {
public:
    void SetUp() override
    {
        ComboboxTest::SetUp();
        previous_order = date_edit_day_first_set(month_first);
        previous_slots = dialog_slots_set(DialogSlots{});
        g_calendar_calls = 0;
        g_calendar_answer = nullptr;
    }
    void TearDown() override
    {
        dialog_slots_set(previous_slots);
        date_edit_day_first_set(previous_order);
        ComboboxTest::TearDown();
    }
    static std::string text(DateEditControl& d) { return str(d.text_get_narrow()); }
    // A null value is spelled out as "(null)", which keeps it apart from an empty text.
    static std::string value(DateEditControl& d)
    {
        Var v;
        d.value_get(v);
        return v.tag == VAR_NULL ? "(null)" : str(v.as_string());
    }
    void press(uint32_t k, uint32_t mods = 0) { w.controls_key_down(k, mods); }
    void type(const char* s)
    {
        // The cast keeps a byte above 0x7F from turning into a huge key code through sign
        // extension.
        for (; *s; ++s)
            press(uint32_t(static_cast<unsigned char>(*s)));
    }
    DateDayFirstQuery previous_order = nullptr;
    DialogSlots previous_slots;
};

// The eight digits fill the places in order and pass over the slashes, so "12312024" reads
// 12/31/2024. An untouched mask counts as null, not as a text of hash signs.
TEST_F(DateEditTest, UntouchedIsNullAndTypingFillsTheMask)
{
    DateEditControl d;
    put(d, Rect(10, 10, 209, 31));
    EXPECT_EQ(text(d), "##/##/####");
    EXPECT_EQ(value(d), "(null)");
    EXPECT_TRUE(d.is_default());
    d.focus_set(true);
    type("12312024");
    EXPECT_EQ(text(d), "12/31/2024");
    EXPECT_EQ(value(d), "12/31/2024");
    EXPECT_FALSE(d.is_default());
    const Date got = d.date_get();
    EXPECT_EQ(got.year, 2024);
    EXPECT_EQ(got.month, 12);
    EXPECT_EQ(got.day, 31);
    d.default_value_set(Var("12/31/2024"));
    EXPECT_TRUE(d.is_default());
}

// The date field's own balloon shows the calendar icon.
TEST_F(DateEditTest, TheBalloonShowsTheCalendarIcon)
{
    DateEditControl d;
    put(d, Rect(10, 10, 209, 31));
    BalloonTip tip;
    d.tip_rect_get(tip.control_rect);
    // The hook returns false and still fills in the icon, so the result alone does not tell
    // whether the tip was changed.
    EXPECT_FALSE(d.balloon_tip_hook(tip));
    ASSERT_NE(tip.icon, nullptr);
    EXPECT_EQ(tip.icon, stock_image(2095));
}

TEST_F(DateEditTest, ImpossibleAndLetteredDatesReadInvalid)
{
    DateEditControl d;
    put(d, Rect(10, 10, 209, 31));
    // February 30, month 13, month and day 0, and letters. Each has to come out as an invalid date
    // and not be moved to a nearby real one.
    for (const char* typed : {"02302023", "13012020", "00002020", "ab"}) {
        // A null value empties the mask, so that each text is typed into a fresh field.
        d.value_set(Var());
        d.focus_set(true);
        type(typed);
        EXPECT_TRUE(d.date_get().is_invalid()) << typed << " -> " << text(d);
    }
}

// Only the shown text follows the locale. 12/31/2024 goes in, 31/12/2024 is displayed, and the
// value read back is 12/31/2024 again.
TEST_F(DateEditTest, DayFirstLocaleShowsDayFirstAndStoresMonthFirst)
{
    date_edit_day_first_set(day_first);
    DateEditControl d;
    d.value_set(Var("12/31/2024"));
    EXPECT_EQ(text(d), "31/12/2024");
    EXPECT_EQ(value(d), "12/31/2024");
    EXPECT_EQ(d.date_get().month, 12);
    // Without locale order the text is the value.
    d.locale_order = false;
    d.value_set(Var("12/31/2024"));
    EXPECT_EQ(text(d), "12/31/2024");
    // A short text is left alone.
    String shortish;
    shortish.set("1/2", 3);
    d.locale_order = true;
    // Three characters are too few to hold a day and a month to swap, so the text comes back as it
    // was.
    d.locale_order_apply(shortish);
    EXPECT_EQ(str(shortish), "1/2");
}

TEST_F(DateEditTest, CtrlTWritesTodayAndCanBeUndone)
{
    for (DateDayFirstQuery order : {month_first, day_first}) {
        date_edit_day_first_set(order);
        DateEditControl d;
        put(d, Rect(10, 10, 209, 31));
        d.value_set(Var("01/02/2003"));
        const std::string before = text(d);
        d.focus_set(true);
        press('T', KEY_MOD_CTRL);
        String today;
        // Today is formatted month first in both rounds, since the value keeps that order whatever
        // the field shows.
        Date::today().format(today, "mm/dd/yy");
        EXPECT_EQ(value(d), str(today));
        // One undo must bring back the whole former text, so writing today's date counts as a
        // single step.
        ASSERT_TRUE(d.undo());
        EXPECT_EQ(text(d), before);
    }
}

TEST_F(DateEditTest, CalendarIsDisabledUntilInstalledAndCancelKeepsTheText)
{
    DateEditControl d;
    put(d, Rect(10, 10, 209, 31));
    Menu m;
    d.context_menu_build(m, 0, Point());
    ASSERT_GT(m.count(), 0);
    // The calendar is the first menu entry; it is listed but disabled while no calendar is
    // installed.
    const MenuOption* cal = m.at(0);
    EXPECT_EQ(str(cal->text_get()), "Calendar\tDown");
    EXPECT_TRUE(cal->flags & MENU_DISABLED);
    ButtonControl* b = d.feature_button_get(0);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->flag_test(CONTROL_DISABLED));
    EXPECT_FALSE(d.calendar_open());

    DialogSlots s;
    s.calendar = calendar_fake;
    dialog_slots_set(s);
    // A text that is no date serves two checks: the cancel must leave it as it is, and the
    // calendar must still open on it.
    d.value_set(Var("ab/cd/efgh"));
    const std::string before = text(d);
    d.focus_set(true);
    press(KEY_DOWN);
    EXPECT_EQ(g_calendar_calls, 1);
    EXPECT_EQ(text(d), before) << "cancelled";
    g_calendar_answer = u"03/04/2025";
    press(KEY_DOWN, KEY_MOD_SHIFT);
    EXPECT_EQ(g_calendar_calls, 1) << "Shift+Down is the editbox's";
    // The menu command takes the same route as the Down key. The calendar now answers, and its
    // text replaces the unreadable one.
    d.menu_command(Editbox::EDIT_COMMAND_CALENDAR);
    EXPECT_EQ(g_calendar_calls, 2);
    EXPECT_EQ(text(d), "03/04/2025");
    EXPECT_EQ(g_calendar_start.month, 0) << "an unreadable text starts the calendar from what it reads as";
}

} // namespace
} // namespace kx
