#pragma once
// The calendar tool window: a month of day buttons under the month's title,
// the year and month steps and Store. Opened from an editbox (Store puts
// the date in), from a date field, or on its own to look at.
//
// GUI thread only.

#include "controls/kx_button.h"
#include "controls/kx_text_control.h"
#include "core/time/kx_date.h"
#include "window/kx_window_base.h"

#include <cstdint>
#include <string>

namespace kx {

struct DialogSlots;

constexpr uint32_t CALENDAR_VIEW_ONLY = 0x1;
constexpr uint32_t CALENDAR_TOOL_STYLE = 0x2;

class CalendarWindow : public WindowBase {
public:
    CalendarWindow();
    ~CalendarWindow() override;
    CalendarWindow(const CalendarWindow&) = delete;
    CalendarWindow& operator=(const CalendarWindow&) = delete;

    Date date;
    uint32_t mode = 0;
    bool chosen = false;
    TextControl title_text;
    ButtonControl nav[5]; // previous year, previous month, Store, next month, next year
    TextControl weekdays[7];
    ButtonControl days[31];

    void prepare(WindowBase* parent, uint32_t mode_flags, const Date& start);
    using WindowBase::run;
    // Prepared, raised and run until closed: the chosen flag.
    bool run(WindowBase* parent, uint32_t mode_flags, const Date& start);
    void set_date(const Date& d);
    // The date in the locale's short form (UTF-16); empty when invalid.
    std::u16string date_text() const;
    void day_move(int32_t step);
    // The title, the selected day and the layout brought up to the date.
    void date_show();
    void button_click(int32_t id);

    void on_create() override;
    void layout() override;
    void content_fit() override;
    void command(int32_t id) override;
    bool key_hook(int32_t key, uint32_t modifiers) override;
};

// The interface menu's calendar: view-only at date (today when invalid).
// Nothing can be chosen in it, so the result is the null date.
Date calendar_date_choose(WindowBase* parent, const Date& date);

void calendar_windows_install(DialogSlots& slots);
void calendar_windows_uninstall(DialogSlots& slots);

} // namespace kx
