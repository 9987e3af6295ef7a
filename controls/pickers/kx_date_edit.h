#pragma once
// DateEditControl: the editbox for one calendar date. It shows the fixed
// mask "##/##/####" (two-digit month, two-digit day, four-digit year),
// typed over digit by digit; the "Calendar" feature button, Down or the
// menu open the calendar (a dialog-kit window: until one is installed the
// button and the entry are disabled), and Ctrl+T puts today's date.
//
// The value is always month first; the text follows the user's locale,
// day first where the locale writes the day first. An untouched field's
// value is null.
//
// GUI thread only.

#include "controls/edit/kx_editbox.h"
#include "core/time/kx_date.h"

#include <cstdint>

namespace kx {

constexpr int32_t DATE_COMMAND_TODAY = 11259;

// The blank mask: nothing entered.
constexpr const char* DATE_EDIT_BLANK = "##/##/####";

// Whether the user's locale writes the day before the month. Tests put in
// their own answer; null goes back to the locale's.
using DateDayFirstQuery = bool (*)();
DateDayFirstQuery date_edit_day_first_set(DateDayFirstQuery query);
bool date_edit_day_first();

class DateEditControl : public Editbox {
public:
    DateEditControl();
    DateEditControl(const DateEditControl& other) = default;

    // ===== Members =====
    bool locale_order = true;

    // ===== Operations =====
    // With locale_order in a day-first locale, the first two characters
    // change places with the two at offset 3; both directions.
    virtual void locale_order_apply(String& text);
    // The text in month-first order read as a date.
    Date date_get();
    // Records an undo step and writes the date in the locale's order.
    void date_set(const Date& date);
    // The calendar at the control, from date_get: true when a valid date
    // was picked and set.
    bool calendar_open();

    // ===== Overrides =====
    void value_get(Var& out) override;
    bool value_set(const Var& v) override;
    bool is_default() override;
    bool context_menu_build(Menu& menu, uint32_t source, Point at) override;
    bool menu_command(int id) override;
    bool key_down(uint32_t key, uint32_t modifiers) override;
    bool calendar_insert_date() override;
    // The balloon shows the calendar icon.
    bool balloon_tip_hook(BalloonTip& tip) override;

private:
    // The text in month-first order.
    String month_first_text();
    void calendar_button_state_update();
};

} // namespace kx
