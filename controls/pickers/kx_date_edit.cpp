// DateEditControl: the masked date field.

#include "controls/pickers/kx_date_edit.h"

#include "controls/kx_button.h"
#include "core/text/kx_codepage.h"
#include "core/values/kx_var.h"
#include "system/text/kx_locale_info.h"
#include "window/kx_dialog_slots.h"
#include "window/kx_menu.h"
#include "window/kx_stock_images.h"
#include "window/kx_window_base.h"
#include "window/kx_window_input.h"

#include <string>

namespace kx {

namespace {

constexpr int k_image_calendar = 2095;
constexpr int k_image_today = 2096;

// Asked again whenever text is converted. Replacing it does not rewrite text already on screen, so
// a field filled earlier would then be read in the new order.
DateDayFirstQuery g_day_first = nullptr;

std::string std_of(const String& s) { return std::string(s.data ? s.data : "", size_t(s.length)); }

String string_of(const std::string& s)
{
    String out;
    out.set(s.data(), int(s.size()));
    return out;
}

} // namespace

// Hands back the previous query so that a caller can restore it afterwards.
DateDayFirstQuery date_edit_day_first_set(DateDayFirstQuery query)
{
    const DateDayFirstQuery old = g_day_first;
    g_day_first = query;
    return old;
}

bool date_edit_day_first() { return g_day_first ? g_day_first() : locale_day_first(); }

DateEditControl::DateEditControl()
{
    ButtonControl* b = calendar_button_add();
    options |= EDIT_ALWAYS_OVERWRITE;
    EditboxFormat f;
    // The mask's eight '#' become required input positions and its two slashes become literals,
    // ten positions in all, one for each character of the text set below.
    for (const char c : std::string(DATE_EDIT_BLANK)) {
        if (c == '#')
            f.add(FILTER_REQUIRED, '#');
        else
            f.add_literal(uint8_t(c), false);
    }
    format_set(f);
    text_set(DATE_EDIT_BLANK);
    // Clearing the undo history here keeps undo from stepping back past the blank mask.
    undo_reset();
    (void)b;
    calendar_button_state_update();
}

void DateEditControl::calendar_button_state_update()
{
    // The calendar comes with the dialog kit; until then its button shows
    // but cannot be pressed.
    for (int i = 0; i < feature_buttons.count; ++i) {
        ButtonControl* b = feature_buttons.at(i)->button;
        if (b && b->command == EDIT_COMMAND_CALENDAR)
            b->enabled_set(dialog_slots().calendar != nullptr && !flag_test(CONTROL_DISABLED));
    }
}

// The swap is its own inverse, so one method serves both reading and writing: "12/31/2024" becomes
// "31/12/2024", and a second pass restores it. The blank mask comes out unchanged. Text shorter
// than five characters is left alone, since index 4 would lie outside it.
void DateEditControl::locale_order_apply(String& text)
{
    if (!locale_order || text.length < 5 || !date_edit_day_first())
        return;
    std::string t = std_of(text);
    std::swap(t[0], t[3]);
    std::swap(t[1], t[4]);
    text = string_of(t);
}

String DateEditControl::month_first_text()
{
    String t = text_get_narrow();
    locale_order_apply(t);
    return t;
}

// The parse result is dropped, so unfinished or impossible text raises no error here; a caller
// that needs a real date has to test the returned value itself.
Date DateEditControl::date_get()
{
    Date d;
    const std::string t = std_of(month_first_text());
    (void)d.parse(t.c_str());
    return d;
}

void DateEditControl::date_set(const Date& date)
{
    const ControlRef self(this);
    String t;
    date.format(t, "mm/dd/yy");
    locale_order_apply(t);
    // The undo step is opened before the list and its index are held aside. Both are put back
    // after text_set, so whatever that call does to them is discarded and the recorded step
    // remains.
    change_begin(true);
    Vector<EditboxUndo> kept = std::move(undo_list);
    const int32_t index = undo_index;
    text_set(std_of(t).c_str());
    // Setting the text can end the control's life, and from then on no member may be touched.
    if (!self.alive())
        return;
    undo_list = std::move(kept);
    undo_index = index;
    selection_clear();
    change_end();
}

bool DateEditControl::calendar_open()
{
    const DialogSlots& slots = dialog_slots();
    if (!is_visible_enabled() || !slots.calendar)
        return false;
    CalendarRequest request;
    WindowBase* w = parent_get();
    request.owner = w;
    request.rect = outer_rect();
    if (w)
        w->rect_window_to_screen(request.rect);
    // A read-only field does not stop the calendar from opening here; the request carries the
    // state instead.
    request.read_only = (options & EDIT_READ_ONLY) != 0;
    request.date = date_get();
    const ControlRef self(this);
    String chosen;
    if (!slots.calendar(request, chosen) || !self.alive())
        return false;
    // The calendar answers in the locale's order.
    String narrow;
    (void)wide_to_multibyte(chosen.data_w(), chosen.length / 2, narrow, 65001, nullptr, 0);
    locale_order_apply(narrow);
    Date d;
    // Text that does not parse, or that gives an invalid date, leaves the field as it was.
    if (!d.parse(std_of(narrow).c_str()) || d.is_invalid())
        return false;
    date_set(d);
    return true;
}

bool DateEditControl::calendar_insert_date() { return calendar_open(); }

// ===== Value =====

void DateEditControl::value_get(Var& out)
{
    const String t = text_get_narrow();
    // Only the untouched mask counts as null. A half-typed date still goes out as text, with its
    // parts in month-first order.
    if (std_of(t) == DATE_EDIT_BLANK) {
        out.clear();
        return;
    }
    out.set_string(month_first_text());
}

bool DateEditControl::value_set(const Var& v)
{
    String t;
    if (v.tag != VAR_NULL)
        v.to_text(t);
    // Null and empty values both show the blank mask, which value_get reports as null again.
    if (t.length == 0)
        t = string_of(DATE_EDIT_BLANK);
    else
        locale_order_apply(t);
    return text_set(std_of(t).c_str());
}

// The stored default is month first like any other value, so it is parsed without the locale swap.
// Comparing dates instead of text makes the display order irrelevant.
bool DateEditControl::is_default()
{
    if (!has_default_value())
        return std_of(text_get_narrow()) == DATE_EDIT_BLANK;
    String t;
    default_value_get().to_text(t);
    Date d;
    (void)d.parse(std_of(t).c_str());
    return d.compare(date_get()) == 0;
}

// ===== Menu and keys =====

bool DateEditControl::context_menu_build(Menu& menu, uint32_t source, Point at)
{
    if (!flag_test(CONTROL_DISABLED)) {
        menu.option_add("Calendar\tDown", EDIT_COMMAND_CALENDAR, stock_image(k_image_calendar),
                        dialog_slots().calendar ? 0 : MENU_DISABLED);
        menu.option_add("Set today\tCtrl+T", DATE_COMMAND_TODAY, stock_image(k_image_today), 0);
    }
    return Editbox::context_menu_build(menu, source, at);
}

bool DateEditControl::menu_command(int id)
{
    if (id == EDIT_COMMAND_CALENDAR) {
        // The button that opened it no longer looks pressed while the
        // calendar is up.
        for (int i = 0; i < feature_buttons.count; ++i)
            if (ButtonControl* b = feature_buttons.at(i)->button)
                if (b->command == EDIT_COMMAND_CALENDAR)
                    b->pressed_clear();
        (void)calendar_open();
        return true;
    }
    if (id == DATE_COMMAND_TODAY) {
        date_set(Date::today());
        return true;
    }
    return Editbox::menu_command(id);
}

bool DateEditControl::key_down(uint32_t key, uint32_t modifiers)
{
    const uint32_t mods = modifiers & (KEY_MOD_SHIFT | KEY_MOD_CTRL | KEY_MOD_ALT);
    if ((key == 'T' || key == 't') && mods == KEY_MOD_CTRL) {
        // The key counts as handled even when the field is read-only or disabled, so it does not
        // go on to the base editbox.
        if (!(options & EDIT_READ_ONLY) && !flag_test(CONTROL_DISABLED))
            date_set(Date::today());
        return true;
    }
    if (key == KEY_DOWN && mods == 0) {
        (void)calendar_open();
        return true;
    }
    return Editbox::key_down(key, modifiers);
}

bool DateEditControl::balloon_tip_hook(BalloonTip& tip)
{
    // The control's own balloon, not one of its buttons' (which ask their
    // owner too).
    Rect own;
    // A request from a button carries that button's rectangle, so all four edges must match before
    // the icon is set. An icon already chosen is kept.
    tip_rect_get(own);
    if (!tip.icon && tip.control_rect.left == own.left && tip.control_rect.top == own.top &&
        tip.control_rect.right == own.right && tip.control_rect.bottom == own.bottom)
        tip.icon = stock_image(k_image_calendar);
    return Editbox::balloon_tip_hook(tip);
}

} // namespace kx
