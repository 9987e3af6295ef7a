// The calendar tool window over the calendar engine, and its slot.

#include "dialogs/kx_calendar_window.h"

#include "dialogs/kx_desk_engines.h"
#include "dialogs/kx_prompt_windows.h"
#include "window/kx_dialog_slots.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace kx {

namespace {

// Shows one month as a grid of day buttons and lets the user move by day, month or year, or store
// the date. The window's date field is the shared state: clicks, commands and keys work out a new
// date, set_date takes it over, and date_show brings the title, highlight and layout into line.
// The run method prepares the window, creates it and loops until it closes, then reports whether
// Store was used. The slot function at the end turns a stored date into UTF-16 text for the
// requester.
constexpr int32_t NAV_PREVIOUS_YEAR = 40;
constexpr int32_t NAV_PREVIOUS_MONTH = 41;
constexpr int32_t NAV_STORE = 42;
constexpr int32_t NAV_NEXT_MONTH = 43;
constexpr int32_t NAV_NEXT_YEAR = 44;

// A glyph of 0 means the button shows only its text, as Store does. The ids lie above 31, so they
// can't clash with the day buttons, whose ids are the day numbers themselves.
struct NavDef {
    const char* text;
    int32_t glyph;
    int32_t id;
    const char* tip;
};
// The order must match the nav array of the window: on_create copies entry i into button i and
// treats index 2 as Store.
const NavDef NAV[5] = {
    {"", 33, NAV_PREVIOUS_YEAR, "Display the previous year"},
    {"", 27, NAV_PREVIOUS_MONTH, "Display the previous month"},
    {"Store", 0, NAV_STORE, "Store this date in the editbox associated with the calendar."},
    {"", 23, NAV_NEXT_MONTH, "Display the next month"},
    {"", 34, NAV_NEXT_YEAR, "Display the next year"},
};
// Sunday comes first, and the order must agree with the column numbers calendar_day_cell gives,
// since both index the same column edges.
const char* const WEEKDAYS[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

} // namespace

CalendarWindow::CalendarWindow()
{
    size_request_set(40, 14);
    // A tool window: Escape closes it as Cancel would.
    flags2 |= WINDOW2_ESCAPE_CLOSES;
}

CalendarWindow::~CalendarWindow() = default;

void CalendarWindow::on_create()
{
    WindowBase::on_create();
    help_set(nullptr, "calendar");
    // Cleared on each creation, so an earlier Store can't make a later run report a choice.
    chosen = false;
    title_text.layout_text.format_code_set(TEXT_FORMAT_CENTRED);
    title_text.text_zoom_set(1.4);
    title_text.parent_set(this);
    for (int i = 0; i < 5; ++i) {
        nav[i].setup(NAV[i].text, nullptr, NAV[i].id, NAV[i].tip);
        if (NAV[i].glyph)
            nav[i].glyph_set(NAV[i].glyph);
        nav[i].parent_set(this);
    }
    // Reads mode, so prepare must have set it before the window is created.
    nav[2].enabled_set(!(mode & CALENDAR_VIEW_ONLY));
    for (int i = 0; i < 7; ++i) {
        weekdays[i].text_set(WEEKDAYS[i]);
        weekdays[i].layout_text.format_code_set(TEXT_FORMAT_CENTRED);
        weekdays[i].text_zoom_set(0.75);
        weekdays[i].parent_set(this);
    }
    for (int d = 1; d <= 31; ++d) {
        char text[8];
        std::snprintf(text, sizeof text, "%d", d);
        days[d - 1].setup(text, nullptr, d, nullptr);
        days[d - 1].parent_set(this);
    }
}

std::u16string CalendarWindow::date_text() const { return calendar_date_text(date); }

// Only stores state; date_show later fills in the title and the highlighted day. An invalid start
// becomes today.
void CalendarWindow::prepare(WindowBase* parent, uint32_t mode_flags, const Date& start)
{
    parent_set(parent);
    mode = mode_flags;
    date = start;
    if (date.is_invalid())
        date.set_today();
    title_set_w(u"Calendar");
    style = (mode & CALENDAR_TOOL_STYLE) ? 0x3b : 0x202b;
}

bool CalendarWindow::run(WindowBase* parent, uint32_t mode_flags, const Date& start)
{
    prepare(parent, mode_flags, start);
    // The window may be destroyed during creation or in the loop. The reference is therefore asked
    // first, before hwnd or chosen is read from the object.
    const WindowRef self(this);
    if (!native_apply() || !self.alive() || !hwnd)
        return false;
    date_show();
    shown_set(true);
    bring_to_front();
    prompt_window_loop(*this);
    return self.alive() && chosen;
}

void CalendarWindow::set_date(const Date& d)
{
    // An unchanged date returns early, which saves a new layout and repaint.
    if (d.day_number == date.day_number && d.month == date.month && d.day == date.day && d.year == date.year)
        return;
    date = d;
    date_show();
}

void CalendarWindow::date_show()
{
    if (date.is_invalid())
        date.set_today();
    const std::u16string t = date_text();
    title_text.text_set_w(t.c_str());
    // Sets the highlight on one day and clears it on the other thirty, so no mark stays behind
    // from the previous date.
    for (int d = 1; d <= 31; ++d)
        days[d - 1].flag_put(CONTROL_HIGHLIGHTED, d == date.day);
    layout();
    invalidate();
}

void CalendarWindow::layout()
{
    if (!hwnd)
        return;
    if (date.is_invalid())
        date.set_today();
    ControlPositions list;
    control_positions_new(list);
    control_position_add(list, &title_text, 0);
    for (int i = 0; i < 5; ++i)
        control_position_add(list, &nav[i], (i == 0 ? LAYOUT_NEW_ROW | LAYOUT_CENTRE_ROW : 0) | LAYOUT_NO_WRAP);
    for (int i = 0; i < 7; ++i)
        control_position_add(list, &weekdays[i], (i == 0 ? LAYOUT_NEW_ROW : 0) | (1u << LAYOUT_GROUP_SHIFT));
    // Arranges the title, the navigation row and the headers. The day buttons are not in the list;
    // they are placed by hand below, from the header positions this call produces.
    controls_arrange(0, list);

    // The day grid under the weekday headers, in the headers' columns.
    const Rect area = layout_rect_get();
    const int32_t line = default_font_height();
    const int32_t left = area.left + line;
    // One text line is kept free on each side. With an area 300 wide and a line of 16, the grid
    // starts 16 in and is 268 wide; a very narrow window gives 0, not a negative width.
    const int32_t width = std::max(0, (area.right - area.left) - 2 * line);
    // Holds column edges, not columns: seven columns need eight values, as column 6 reads x[7].
    const std::vector<int32_t> x = calendar_columns(left, width);
    const int32_t row_height = line + line / 2;
    // Each weekday header stands over its column of days.
    for (int i = 0; i < 7; ++i) {
        Rect h = weekdays[i].outer_rect();
        h.left = x[size_t(i)];
        h.right = x[size_t(i) + 1];
        weekdays[i].rect_set(h);
    }
    const int32_t top = weekdays[0].outer_rect().bottom + line / 3;
    const int32_t length = date.days_in_month();
    for (int d = 1; d <= 31; ++d) {
        ButtonControl& b = days[d - 1];
        // Days past the month's end are hidden, and line by line the others are shown again. Going
        // from April to May brings button 31 back.
        if (d > length) {
            b.shown_set(false);
            continue;
        }
        int32_t column = 0, row = 0;
        calendar_day_cell(date, d, column, row);
        Rect r;
        r.left = x[size_t(column)];
        r.right = x[size_t(column) + 1];
        r.top = top + row * row_height;
        r.bottom = r.top + row_height;
        b.shown_set(true);
        b.rect_set(r);
    }
}

// The content height ends one text line below six rows of days, whatever
// the month shown.
void CalendarWindow::content_fit()
{
    if (!hwnd)
        return;
    layout();
    const int32_t line = default_font_height();
    // Six rows always fit. With a line of 16 and headers ending at 90, this is 90 + 5 + 144 + 16 =
    // 255.
    const int32_t rows_bottom = weekdays[0].outer_rect().bottom + line / 3 + 6 * (line + line / 2) + line;
    const Rect r = rect_get();
    // Adds the height of the frame, the window's height less the client's. If those are 400 and
    // 370, a content height of 255 asks for 285.
    const int32_t bottom =
        rows_bottom + (r.bottom - r.top + 1 - client_size_get().height);
    // The window is only ever made shorter here, never taller, and its width is kept.
    if (bottom > 0 && bottom < r.bottom - r.top + 1)
        size_set(r.right - r.left + 1, bottom);
    layout();
}

void CalendarWindow::day_move(int32_t step)
{
    Date d = date;
    d.set(date.year, date.month, calendar_day_move(date, step));
    set_date(d);
}

void CalendarWindow::button_click(int32_t id)
{
    Date d = date;
    if (id >= 1 && id <= 31) {
        d.set(date.year, date.month, id);
    } else if (id == NAV_PREVIOUS_YEAR || id == NAV_NEXT_YEAR) {
        // 29 February a year on or back is the 28th.
        const int32_t y = date.year + (id == NAV_NEXT_YEAR ? 1 : -1);
        d.set(y, date.month, std::min(date.day, days_in_month(date.month, y)));
    } else if (id == NAV_PREVIOUS_MONTH || id == NAV_NEXT_MONTH) {
        d.add_months(id == NAV_NEXT_MONTH ? 1 : -1);
    } else if (id == NAV_STORE) {
        if (mode & CALENDAR_VIEW_ONLY)
            return;
        chosen = true;
        command_post(11022);
        return;
    }
    // An invalid result is dropped, so the window keeps the date it had.
    if (!d.is_invalid())
        set_date(d);
}

void CalendarWindow::command(int32_t id)
{
    // Days and navigation are handled here; other ids go to the base class.
    if ((id >= 1 && id <= 31) || (id >= NAV_PREVIOUS_YEAR && id <= NAV_NEXT_YEAR)) {
        button_click(id);
        return;
    }
    WindowBase::command(id);
}

bool CalendarWindow::key_hook(int32_t key, uint32_t modifiers)
{
    // With one of these modifier bits set, the key goes on to the base class.
    if ((modifiers & 7) == 0) {
        switch (uint32_t(key)) {
        case 0x10000005: // Page Up
            button_click(NAV_PREVIOUS_MONTH);
            return true;
        case 0x10000006:
            button_click(NAV_NEXT_MONTH);
            return true;
        case 0x10000007: // Up
            day_move(-7);
            return true;
        case 0x10000008:
            day_move(7);
            return true;
        case 0x10000009:
            day_move(-1);
            return true;
        case 0x1000000A:
            day_move(1);
            return true;
        // Tab is consumed without any action, so the base class doesn't see it.
        case 9: // Tab
            return true;
        default:
            break;
        }
    }
    return WindowBase::key_hook(key, modifiers);
}

Date calendar_date_choose(WindowBase* parent, const Date& date)
{
    CalendarWindow w;
    // View-only: Store is disabled, so no date is ever chosen.
    if (w.run(parent, CALENDAR_VIEW_ONLY, date))
        return w.date;
    return Date();
}

namespace {

bool calendar_slot(const CalendarRequest& request, String& text)
{
    CalendarWindow w;
    if (request.rect.right > request.rect.left)
        w.rect_request_set(request.rect);
    if (!w.run(request.owner, request.read_only ? CALENDAR_VIEW_ONLY : 0, request.date))
        return false;
    const std::u16string t = w.date_text();
    if (t.empty())
        return false;
    // The length is in bytes, two for each UTF-16 unit: ten characters pass 20.
    text.set(t.data(), int(t.size() * 2));
    return true;
}

} // namespace

void calendar_windows_install(DialogSlots& slots) { slots.calendar = calendar_slot; }

void calendar_windows_uninstall(DialogSlots& slots)
{
    // Clears the slot only while it still holds this function, so a handler installed later stays
    // in place.
    if (slots.calendar == calendar_slot)
        slots.calendar = nullptr;
}

} // namespace kx
