// MessageWindow and TextMessageWindow: the framework's modal message box.

#include "controls/windows/kx_message_window.h"

#include "platform/time/pf_time.h"
#include "platform/win/pf_win.h"
#include "system/config/kx_setting.h"
#include "system/input/kx_input.h"
#include "system/process/kx_main_window.h"
#include "system/process/kx_pump.h"
#include "system/sound/kx_sound_thread.h"
#include "system/time/kx_ticks.h"
#include "draw/kx_units.h"
#include "window/kx_framework.h"
#include "window/kx_menu.h"
#include "window/kx_stock_images.h"
#include "window/kx_window_input.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace kx {

namespace {

// The window's style word: caption, window menu, minimize box, sizing
// border, modal over its owner; no maximize box.
constexpr uint32_t k_style = WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU | WINDOW_STYLE_MINIMIZE_BOX |
                             WINDOW_STYLE_SIZING_BORDER | WINDOW_STYLE_MODAL;
// The buttons' and the heading's text zoom.
constexpr double k_button_zoom = 1.175;
constexpr double k_heading_zoom = 1.4;
// The button flag of "Copy text to clipboard" and of a Help button.
constexpr uint32_t k_copy_flag = BUTTON_COPY_TEXT_MENU;
// Layout flags of the entries.
constexpr uint32_t k_icon_entry = LAYOUT_FIXED_WIDTH;
constexpr uint32_t k_vertical_button = 0x510080;

MessageWindow::ShownHook g_shown_hook = nullptr;

// The group of grouped buttons: drawn under its buttons (attached before
// them), it leaves a click on a button to the button, which the window
// finds after it.
class MessageButtonGroup : public GroupboxControl {
public:
    bool hit_test(int x, int y) override
    {
        for (int i = 0; i < items.count; ++i) {
            Control* c = items.get(i)->control;
            if (c && c->is_visible() && c->hit_test(x, y))
                return false;
        }
        return GroupboxControl::hit_test(x, y);
    }
};

// The icon control: an image control that shows the icon it was given.
class MessageIconControl : public ImageControl {
public:
    // An icon has no picture size of its own: it fills its square.
    MessageIconControl()
    {
        fill_width = true;
        borderless_set(true);
    }
    Icon* picture_icon_get() override { return icon; }
};

// The stock pictures by name: the framework's stock image ids.
struct StockName {
    const char* name;
    int id;
};
constexpr StockName k_stock_names[] = {
    {"Accept", STOCK_IMAGE_OK},  {"Cancel", STOCK_IMAGE_CANCEL}, {"Help", STOCK_IMAGE_HELP},
    {"Error", 2063},             {"Information", 2064},          {"Warning", 2065},
    {"Question", 2066},          {"Abort", 2067},                {"Death", 2068},
    {"Success", 2069},           {"No", 2070},                   {"Refresh", 2071},
    {"Delete", 2072},            {"Copy", 2073},                 {"Save As", 2074},
    {"Export", 2075},            {"Import", 2076},
};

struct IconKind {
    const char* picture;
    const char* sound;
};
// By the icon bits / 0x800000 (1 to 7).
constexpr IconKind k_icon_kinds[8] = {
    {nullptr, nullptr},          {"Error", "SystemHand"},         {"Information", "SystemAsterisk"},
    {"Warning", "SystemExclamation"}, {"Question", "SystemQuestion"}, {"Abort", "SystemQuestion"},
    {"Death", "SystemExclamation"},   {"Success", "SystemAsterisk"},
};

bool is_blank_char(uint32_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A button text split at the first "~!~": the text before, the tip after.
void tip_split(const char* text, std::string& shown, std::string& tip)
{
    const char* mark = text ? std::strstr(text, "~!~") : nullptr;
    if (!mark) {
        shown = text ? text : "";
        return;
    }
    shown.assign(text, size_t(mark - text));
    tip = mark + 3;
}

std::u16string u16_of(const char16_t* s) { return s ? std::u16string(s) : std::u16string(); }

// Without backticks: the tips' title.
template <class S>
S without_backticks(const S& s)
{
    S out;
    for (auto c : s)
        if (c != '`')
            out.push_back(c);
    return out;
}

// Heading and message of a text: with a heading, the first line (its line
// break dropped) and the rest; the message loses its trailing blanks.
template <class C>
void text_split(const std::basic_string<C>& text, bool with_heading, std::basic_string<C>& head,
                std::basic_string<C>& body)
{
    body = text;
    if (with_heading) {
        const size_t nl = text.find(C('\n'));
        if (nl == std::basic_string<C>::npos) {
            head = text;
            body.clear();
        } else {
            size_t end = nl;
            if (end > 0 && text[end - 1] == C('\r'))
                --end;
            head = text.substr(0, end);
            body = text.substr(nl + 1);
        }
    }
    while (!body.empty() && is_blank_char(uint32_t(body.back())))
        body.pop_back();
}

} // namespace

// --- Stock pictures and icon kinds ---

Icon* message_stock_icon(const char* name)
{
    if (!name)
        return nullptr;
    for (const StockName& s : k_stock_names)
        if (std::strcmp(s.name, name) == 0)
            return stock_image(s.id);
    return nullptr;
}

const char* message_icon_name(uint32_t flags) { return k_icon_kinds[(flags & MESSAGE_ICON_MASK) >> 23].picture; }

const char* message_icon_sound(uint32_t flags) { return k_icon_kinds[(flags & MESSAGE_ICON_MASK) >> 23].sound; }

// --- MessageWindow ---

MessageWindow::MessageWindow()
{
    result = MESSAGE_RESULT_CLOSED;
    exit_code_override = MESSAGE_RESULT_SESSION_END;
    style = k_style;
    sizing_option_set(false);
    // The window menu offers no "Balloon help disabled"; Exit is taken out
    // when the menu shows unless the plain box asks for it.
    flags2 |= WINDOW2_NO_BALLOON_OPTION;
    placement.mode = PLACEMENT_NONE;
    heading.text_zoom_set(k_heading_zoom);
    message.layout_text.margins = Margins{0.2, 0.4, 0.6, 0.8};
    message.layout_text.line_spacing_set(1.1);
    // 3.5 font-size units on the screen.
    icon_size = points_to_pixels(nullptr, 3.5);
}

MessageWindow::~MessageWindow()
{
    // The controls leave the window before they go.
    if (hwnd)
        destroy(CLOSE_FINAL);
}

ButtonControl* MessageWindow::button_add(const char* text, const char* tip, Icon* picture, const char* shortcut)
{
    std::string shown, tip_text(tip ? tip : "");
    tip_split(text, shown, tip_text);
    auto b = std::make_unique<MessageButton>(*this);
    b->text_set(shown.c_str());
    if (!tip_text.empty()) {
        const std::string title = without_backticks(shown);
        b->tips_set(title.c_str(), tip_text.c_str(), shortcut, 0);
    }
    if (picture)
        b->icon_borrow(picture);
    b->order_value_set(int(buttons.size()));
    if (flags & MESSAGE_COPY_MENU)
        b->button_flags |= k_copy_flag;
    buttons.push_back(std::move(b));
    return buttons.back().get();
}

ButtonControl* MessageWindow::button_add_w(const char16_t* text, const char16_t* tip)
{
    std::u16string t = u16_of(text), tip_text = u16_of(tip);
    const size_t mark = t.find(u"~!~");
    if (mark != std::u16string::npos) {
        tip_text = t.substr(mark + 3);
        t = t.substr(0, mark);
    }
    auto b = std::make_unique<MessageButton>(*this);
    b->text_set_w(t.c_str());
    if (!tip_text.empty())
        b->tips_set_wide(without_backticks(t).c_str(), tip_text.c_str());
    b->icon_borrow(message_stock_icon("Delete"));
    b->order_value_set(int(buttons.size()));
    if (flags & MESSAGE_COPY_MENU)
        b->button_flags |= k_copy_flag;
    buttons.push_back(std::move(b));
    return buttons.back().get();
}

void MessageWindow::buttons_add(const Vector<String>& texts)
{
    for (int i = 0; i < texts.count; ++i)
        button_add(texts.get(i)->data, nullptr, nullptr, nullptr);
}

ButtonControl* MessageWindow::ok_button_add() { return button_add("`OK", nullptr, message_stock_icon("Accept"), nullptr); }
ButtonControl* MessageWindow::cancel_button_add()
{
    return button_add("`Cancel", nullptr, message_stock_icon("Cancel"), nullptr);
}
ButtonControl* MessageWindow::yes_button_add() { return button_add("`Yes", nullptr, message_stock_icon("Accept"), nullptr); }
ButtonControl* MessageWindow::no_button_add() { return button_add("`No", nullptr, message_stock_icon("No"), nullptr); }
ButtonControl* MessageWindow::abort_button_add()
{
    return button_add("`Abort", nullptr, message_stock_icon("Abort"), nullptr);
}
ButtonControl* MessageWindow::retry_button_add()
{
    return button_add("`Retry", nullptr, message_stock_icon("Refresh"), nullptr);
}
ButtonControl* MessageWindow::continue_button_add()
{
    return button_add("Continue", nullptr, message_stock_icon("Refresh"), nullptr);
}
ButtonControl* MessageWindow::help_button_add()
{
    ButtonControl* b = button_add("Help", nullptr, message_stock_icon("Help"), nullptr);
    b->button_flags |= BUTTON_HELP;
    return b;
}

void MessageWindow::ok_cancel_buttons_add()
{
    ok_button_add();
    cancel_button_add();
}

void MessageWindow::yes_no_buttons_add()
{
    yes_button_add();
    no_button_add();
}

CheckboxControl* MessageWindow::checkbox_add(const char* text, bool* value, const char* tip)
{
    auto c = std::make_unique<CheckboxControl>();
    c->text_set(text ? text : "");
    if (tip && *tip) {
        const std::string title = without_backticks(std::string(text ? text : ""));
        c->tips_set(title.c_str(), tip, nullptr, 0);
    }
    if (value) {
        c->checked_set(*value, CHECKED_SET_QUIET);
        checkbox_result = value;
    }
    checkboxes.push_back(std::move(c));
    return checkboxes.back().get();
}

void MessageWindow::message_margins_vertical()
{
    message.layout_text.margins = Margins{0, 1.0, 0, 1.0};
    message.layout_text.layout_drop();
}

// --- Running ---

void MessageWindow::run_begin(WindowBase* parent_in, uint32_t message_flags)
{
    // 1. An open popup menu closes; what is pending runs, without input.
    popup_menu_close();
    messages_pump_no_input();
    // 2. The owner: from the top of the parent's modal chain up to the
    // first live window that takes input.
    WindowBase* owner = nullptr;
    if (parent_in && is_valid(parent_in)) {
        for (WindowBase* w = parent_in->modal_topmost_get(); w; w = w->parent) {
            if (!is_valid(w))
                break;
            if (w->hwnd && !w->flag_test(WINDOW_BUSY)) {
                owner = w;
                break;
            }
        }
    }
    parent_set(owner);
    // 3. The flags: a delayed answer is never cancellable.
    flags = message_flags;
    if (flags & MESSAGE_DELAYED)
        flags &= ~MESSAGE_CANCELLABLE;
    // 4. The icon.
    if (const char* name = message_icon_name(flags)) {
        icon = std::make_unique<MessageIconControl>();
        icon->icon_set(message_stock_icon(name));
    }
    // 5. The group of the buttons.
    if (flags & MESSAGE_GROUPED_BUTTONS) {
        button_group = std::make_unique<MessageButtonGroup>();
        button_group->transparent_set(false);
    }
}

void MessageWindow::texts_set(const char* title_in, const char* text)
{
    if (title_in)
        title_set(title_in);
    if (!text)
        return;
    std::string head, body;
    text_split(std::string(text), (flags & MESSAGE_HEADING) != 0, head, body);
    if (flags & MESSAGE_HEADING)
        heading.text_set(head.c_str());
    message.text_set(body.c_str());
    has_tab_ = std::strchr(text, '\t') != nullptr;
}

void MessageWindow::texts_set_w(const char16_t* title_in, const char16_t* text)
{
    if (title_in)
        title_set_w(title_in);
    if (!text)
        return;
    std::u16string head, body;
    const std::u16string all(text);
    text_split(all, (flags & MESSAGE_HEADING) != 0, head, body);
    if (flags & MESSAGE_HEADING)
        heading.text_set_w(head.c_str());
    message.text_set_w(body.c_str());
    has_tab_ = all.find(u'\t') != std::u16string::npos;
}

int MessageWindow::run(WindowBase* parent_in, const char* title_in, const char* text, uint32_t message_flags)
{
    run_begin(parent_in, message_flags);
    texts_set(title_in, text);
    prepare_and_show();
    return loop_run();
}

int MessageWindow::run_w(WindowBase* parent_in, const char16_t* title_in, const char16_t* text,
                         uint32_t message_flags)
{
    unicode_set();
    run_begin(parent_in, message_flags);
    if (!message.wide() && message.length() == 0)
        message.wide_set();
    if (!heading.wide() && heading.length() == 0)
        heading.wide_set();
    texts_set_w(title_in, text);
    prepare_and_show();
    return loop_run();
}

void MessageWindow::prepare_and_show()
{
    // 1-2. At least one button; the first the default one.
    if (buttons.empty())
        ok_button_add();
    if (flags & MESSAGE_FIRST_DEFAULT)
        buttons.front()->default_set();
    // 3. A tab keeps the window wide.
    if (has_tab_)
        flags |= MESSAGE_FREE_WIDTH;
    // 4-5. The text layouts.
    if (flags & MESSAGE_BACKSLASH_ESCAPES) {
        message.layout_text.escape_char = '\\';
        message.layout_text.layout_drop();
    }
    if (flags & MESSAGE_CENTRED) {
        heading.layout_text.format_code_set(TEXT_FORMAT_CENTRED);
        message.layout_text.format_code_set(TEXT_FORMAT_CENTRED);
    }
    // 6-8. Divider, button zoom and margins.
    if (!(flags & MESSAGE_NO_DIVIDER))
        divider = std::make_unique<DividerControl>();
    for (auto& b : buttons) {
        if (!(flags & MESSAGE_BUTTON_ZOOM_KEPT))
            b->text_zoom_set(k_button_zoom);
        if (flags & MESSAGE_VERTICAL_BUTTONS) {
            b->text_layout.margins.left = 1.0 * b->text_layout.font.size;
            b->text_layout.margins.right = 1.0 * b->text_layout.font.size;
        }
    }
    // 9. The wrap divisor: 2, 3, 4 or 5.
    wrap_divisor = 2 + int32_t((flags & MESSAGE_WRAP_MASK) >> 26);
    // 10. Neither cancellable nor closable: the Close command is greyed.
    if (!(flags & (MESSAGE_CANCELLABLE | MESSAGE_CLOSE_ENABLED))) {
        style |= WINDOW_STYLE_NO_CLOSE;
        flags_set(WINDOW_NO_CLOSE);
    }
    // 11. The native window.
    const WindowRef self(this);
    if (!native_apply() || !self.alive())
        return;
    // The native window of a UTF-16 class takes its name from the UTF-16
    // title only: an 8-bit title is given to it now.
    if (title.length > 0 && title_w.length == 0) {
        const String t = title;
        pf_set_window_text_a(hwnd, t.data);
    }
    // A message box is never the program's main window: closing it must
    // not end the program's loop.
    if (main_window_handle() == hwnd) {
        main_window_handle_set(0);
        main_window_set(nullptr);
    }
    flags_set(WINDOW_NO_ENLARGE | WINDOW_NO_SHRINK);
    // 12. Grouped buttons: small ones inside the group.
    if (button_group && button_group->items.count == 0) {
        for (auto& b : buttons) {
            b->small_style_apply();
            button_group->item_add(b.get(), 0);
        }
    }
    // 13. Placement, unless a caller has asked for one.
    if (placement.mode == PLACEMENT_NONE) {
        placement.fraction_set(0.5);
        if (!(layout_flags & (LAYOUT_GROW | LAYOUT_FIT))) {
            switch (flags & MESSAGE_WIDTH_MASK) {
            case MESSAGE_NARROW: placement.fraction_set(0.4); break;
            case MESSAGE_WIDE: placement.fraction_set(0.6); break;
            case MESSAGE_WIDEST: placement.fraction_set(0.8); break;
            default: break;
            }
        } else {
            placement.size_set(Size(width_compute(), 50));
        }
        if (position.left != WINDOW_RECT_UNSET || position.top != WINDOW_RECT_UNSET ||
            position.right != WINDOW_RECT_UNSET || position.bottom != WINDOW_RECT_UNSET) {
            placement.mode = PLACEMENT_AT;
            placement.rect = position;
            placement.width = position.right - position.left + 1;
            placement.height = position.bottom - position.top + 1;
        } else if (avoid.left != WINDOW_RECT_UNSET || avoid.top != WINDOW_RECT_UNSET ||
                   avoid.right != WINDOW_RECT_UNSET || avoid.bottom != WINDOW_RECT_UNSET) {
            const int32_t width = placement.width > 0 ? placement.width : width_compute();
            const int32_t height = placement.height > 0 ? placement.height : 50;
            placement.mode = PLACEMENT_ANCHOR;
            placement.rect = avoid;
            placement.width = width;
            placement.height = height;
        }
        placement_apply(&placement, this);
        if (!self.alive())
            return;
    }
    layout_run();
    // 14. A window stored maximised comes back so.
    if (flag_test(WINDOW_MAXIMIZED))
        maximized_set(true, 0);
    // 15. No balloon over a message.
    balloon_help_hide();
    messages_pump_no_input();
    if (!self.alive() || !hwnd)
        return;
    // 16. Showing.
    shown_tick_ = tick_count();
    shown_ = true;
    closed_ = false; // a native window remade while preparing was not the box going
    if (flags & MESSAGE_NO_ACTIVATE) {
        shown_set(true);
    } else if (!(flags & MESSAGE_RESTORE_OWNER)) {
        raise();
    } else {
        if (parent && owner_hidden())
            parent->restore_to_front();
        shown_set(true);
        bring_to_front();
        activate();
    }
    if (!self.alive())
        return;
    // The first button has the focus (grouped buttons leave it alone).
    if (!buttons.empty() && !(flags & MESSAGE_GROUPED_BUTTONS) && hwnd)
        control_focus(buttons.front().get(), true);
    // 17-18. What is pending runs; the icon's sound. Input made before the
    // box showed goes (the key that brought it up, held, does not answer
    // it); what the user did since stays for it: a key typed or a button
    // clicked the moment the box appeared, while this thread was still
    // opening it, is the answer.
    messages_pump_no_input_before(shown_tick_, hwnd);
    if (!self.alive() || !hwnd)
        return;
    if (!(flags & MESSAGE_SILENT) && !setting_get_bool(SETTING_ID_SOUND_DISABLE_MW))
        if (const char* sound = message_icon_sound(flags))
            system_sound_play(sound);
    if (g_shown_hook)
        g_shown_hook(*this);
}

int MessageWindow::loop_run()
{
    const WindowRef self(this);
    wait_cursor_suppress_begin();
    if (shown_)
        messages_pump_no_input_before(shown_tick_, hwnd);
    else
        messages_pump_no_input();
    if (self.alive() && hwnd)
        WindowBase::run();
    // Input made while the box stood goes with it (the key that answered
    // it, held, does not act in the window beneath); what the user did once
    // it had gone is for the window beneath and stays.
    if (self.alive() && closed_)
        messages_pump_no_input_before(closed_tick_);
    else
        messages_pump_no_input();
    wait_cursor_suppress_end();
    if (!self.alive())
        return MESSAGE_RESULT_CLOSED;
    checkbox_result_write();
    return result;
}

// --- Width and layout ---

int32_t MessageWindow::width_compute()
{
    // 1-2. The target width in average characters of the control font.
    const double char_width = text_width_unit();
    static const int units[4] = {104, 85, 135, 167};
    int32_t target = int32_t(std::lround(units[(flags & MESSAGE_WIDTH_MASK) >> 21] * char_width));
    // 3-4. A line's width and the icon's share.
    const int32_t line = line_size_x();
    int32_t icon_part = 0;
    if (icon)
        icon_part = line + icon_size_get() + icon_margins.left_px(nullptr) + icon_margins.right_px(nullptr);
    // 5. No wider than the message and the buttons need.
    if (!(flags & MESSAGE_FREE_WIDTH)) {
        message.parent_set(this);
        int32_t need = message.natural_width_get();
        if (!(flags & MESSAGE_HEADING))
            need += icon_part;
        if (!(flags & MESSAGE_VERTICAL_BUTTONS)) {
            int32_t row = line;
            for (auto& b : buttons) {
                b->parent_set(this);
                row += b->natural_width_get() + line;
            }
            need = std::max(need, row);
        }
        target = std::min(target, frame_width_total() + need + 2 * line);
    }
    // 6. Wide enough for the title.
    if (style & WINDOW_STYLE_CAPTION) {
        DeviceContext& dc = measure_dc_get(this);
        int32_t title_width = 0;
        if (title_w.length > 0)
            title_width = dc.text_width_w(title_w.data_w(), title_w.length / 2);
        else if (title.length > 0)
            title_width = dc.text_width_a(title.data, title.length);
        // Room for the caption's icon and its three buttons besides.
        const int32_t caption_need = title_width + 4 * std::max(caption_height(), line);
        target = std::max(target, caption_need + frame_width_total());
    }
    // 7. Wide enough for the heading.
    if (flags & MESSAGE_HEADING) {
        heading.parent_set(this);
        heading.font_update();
        target = std::max(target, frame_width_total() + icon_part + heading.natural_width_get() + 3 * line);
    }
    // 8. At most 90% of the work area.
    const WindowBase* on = parent && is_valid(parent) ? parent : this;
    const Rect area = on->monitor_work_area_get();
    const int32_t area_width = area.right - area.left + 1;
    if (area_width > 0)
        target = std::min(target, int32_t(0.9 * area_width));
    return target;
}

int32_t MessageWindow::layout_run()
{
    if (!hwnd || buttons.empty())
        return 0;
    Vector<ControlPosition> list;
    control_positions_new(list);
    layout_before_icon(list);
    if (icon) {
        icon->image_margins = icon_margins;
        control_position_add(list, icon.get(), k_icon_entry);
    }
    layout_before_heading(list);
    if (flags & MESSAGE_HEADING)
        control_position_add(list, &heading, LAYOUT_NO_WRAP);
    layout_before_message(list);
    control_position_add(list, &message, (flags & MESSAGE_HEADING) ? LAYOUT_NEW_ROW : LAYOUT_NO_WRAP);
    layout_after_message(list);
    if (extra)
        control_position_add(list, extra.get(), LAYOUT_NEW_ROW);
    const int columns = std::max(1, checkbox_columns);
    for (size_t i = 0; i < checkboxes.size(); ++i)
        control_position_add(list, checkboxes[i].get(), i % size_t(columns) == 0 ? LAYOUT_NEW_ROW : 0);
    layout_after_checkboxes(list);
    if (divider)
        control_position_add(list, divider.get(), LAYOUT_NEW_ROW);
    if (flags & MESSAGE_GROUPED_BUTTONS) {
        if (button_group)
            control_position_add(list, button_group.get(), LAYOUT_NEW_ROW);
    } else {
        const bool vertical = (flags & MESSAGE_VERTICAL_BUTTONS) != 0;
        for (size_t i = 0; i < buttons.size(); ++i) {
            ButtonControl* b = buttons[i].get();
            uint32_t f = vertical ? k_vertical_button : LAYOUT_FIXED_WIDTH;
            if (i == 0) {
                f |= LAYOUT_NEW_ROW;
                if (!vertical)
                    f |= LAYOUT_BUTTON_ROW;
            }
            if (b->text.length == 0 && !b->icon_shown())
                f |= LAYOUT_HIDE;
            control_position_add(list, b, f);
        }
    }
    layout_before_arrange(list);
    return controls_arrange(layout_flags, list);
}

// --- Answers ---

void MessageWindow::answer(int value)
{
    result = value;
    destroy(CLOSE_ASK);
}

bool MessageWindow::button_pressed(ButtonControl* button)
{
    if (!button)
        return false;
    answer(button->order_value_get());
    return true;
}

bool MessageWindow::button_clicked(Control* c)
{
    for (auto& b : buttons)
        if (b.get() == c)
            return button_pressed(b.get());
    return WindowBase::button_clicked(c);
}

void MessageWindow::message_copy() { message.clipboard_copy(0); }

void MessageWindow::checkbox_result_write()
{
    if (checkbox_result && !checkboxes.empty())
        *checkbox_result = checkboxes.front()->is_checked();
}

// --- Window operations ---

void MessageWindow::activate()
{
    WindowBase::activate();
    if (!buttons.empty() && !(flags & MESSAGE_GROUPED_BUTTONS) && is_valid(this) && hwnd)
        control_focus(buttons.front().get(), true);
}

bool MessageWindow::may_close(uint32_t reason)
{
    // The query's reason is the close's plus 8.
    if ((reason - 8) & CLOSE_GENERAL)
        return false;
    return WindowBase::may_close(reason);
}

void MessageWindow::on_closing()
{
    checkbox_result_write();
    WindowBase::on_closing();
}

void MessageWindow::on_native_destroyed()
{
    closed_tick_ = tick_count();
    closed_ = true;
    checkbox_result_write();
    WindowBase::on_native_destroyed();
}

void MessageWindow::command(int32_t id)
{
    if (id == MESSAGE_COMMAND_COPY) {
        message_copy();
        return;
    }
    if (id >= MESSAGE_COMMAND_ANSWER_FIRST && id <= MESSAGE_COMMAND_ANSWER_LAST) {
        answer(id - MESSAGE_COMMAND_ANSWER_FIRST);
        return;
    }
    if (id == MESSAGE_COMMAND_MUTE) {
        setting_write(SETTING_ID_SOUND_DISABLE_MW, 0, Var(!setting_get_bool(SETTING_ID_SOUND_DISABLE_MW)));
        return;
    }
    WindowBase::command(id);
}

void MessageWindow::on_create()
{
    WindowBase::on_create();
    // 1. Closed without a button: -1. A plain letter presses the button
    // whose access key it is.
    result = MESSAGE_RESULT_CLOSED;
    mnemonic_modifiers = 0;
    // 2-3. The icon's square; the controls attached.
    if (icon) {
        icon->square_size_set(icon_size_get());
        icon->parent_set(this);
    }
    heading.parent_set(this);
    heading.font_update();
    message.parent_set(this);
    message.options &= ~EDIT_NOT_SELECTABLE;
    if (button_group)
        button_group->parent_set(this);
    for (auto& b : buttons)
        b->parent_set(this);
    // 4. A delayed answer: the buttons wait.
    if (flags & MESSAGE_DELAYED)
        for (auto& b : buttons)
            b->enabled_set(false);
    // 5. The clock of the two waits.
    start_ticks = pf_tick_count();
    timer_set(MESSAGE_TIMER_PERIOD, MESSAGE_TIMER);
}

void MessageWindow::on_timer(int32_t id)
{
    if (uint32_t(id) != MESSAGE_TIMER) {
        WindowBase::on_timer(id);
        return;
    }
    const uint32_t elapsed = pf_tick_count() - start_ticks;
    if ((flags & MESSAGE_DELAYED) && elapsed >= MESSAGE_DELAY_MS) {
        for (auto& b : buttons)
            b->enabled_set(true);
        flags &= ~MESSAGE_DELAYED;
    }
    const uint32_t automatic = flags & (MESSAGE_AUTO_NO | MESSAGE_AUTO_YES);
    if (automatic && elapsed >= MESSAGE_AUTO_ANSWER_MS) {
        answer(automatic == MESSAGE_AUTO_YES ? 1 : 0);
        return;
    }
    if (!(flags & (MESSAGE_DELAYED | MESSAGE_AUTO_NO | MESSAGE_AUTO_YES)))
        timer_kill(MESSAGE_TIMER);
}

bool MessageWindow::key_to_control(Control* c, uint32_t key, uint32_t modifiers)
{
    const uint32_t mods = modifiers & 7;
    if (key == KEY_ESCAPE && mods == 0 && (flags & MESSAGE_CANCELLABLE)) {
        answer(MESSAGE_RESULT_CLOSED);
        return true;
    }
    if (mods == 0 && (key == KEY_UP || key == KEY_LEFT || key == KEY_DOWN || key == KEY_RIGHT)) {
        focus_next(key == KEY_DOWN || key == KEY_RIGHT);
        return true;
    }
    return WindowBase::key_to_control(c, key, modifiers);
}

bool MessageWindow::key_hook(int32_t key, uint32_t modifiers)
{
    const uint32_t mods = modifiers & 7;
    if (key == 'C' && mods == KEY_MOD_CTRL) {
        message_copy();
        return true;
    }
    if (key == int32_t(KEY_ESCAPE) && mods == 0 && (flags & MESSAGE_CANCELLABLE)) {
        answer(MESSAGE_RESULT_CLOSED);
        return true;
    }
    if (key == 'S' && mods == (KEY_MOD_ALT | KEY_MOD_SHIFT)) {
        // Speech comes with the speech service; the key is taken already.
        message.speak_text();
        return true;
    }
    if (key == int32_t(KEY_F4) && mods == KEY_MOD_ALT) {
        if (flags & MESSAGE_CANCELLABLE)
            answer(MESSAGE_RESULT_CLOSED);
        return true;
    }
    return WindowBase::key_hook(key, modifiers);
}

bool MessageWindow::query_end_session()
{
    result = MESSAGE_RESULT_SESSION_END;
    destroy(CLOSE_NO_ASK);
    return true;
}

void MessageWindow::window_menu_extend(Menu* menu)
{
    WindowBase::window_menu_extend(menu);
    mute_menu_flag = setting_get_bool(SETTING_ID_SOUND_DISABLE_MW) ? 1 : 0;
    menu->check_option_add("Mute message window sounds", MESSAGE_COMMAND_MUTE, &mute_menu_flag, 0);
    menu->separator_add();
    menu->option_add("Copy message text", MESSAGE_COMMAND_COPY, message_stock_icon("Copy"), 0);
}

bool MessageWindow::window_menu_before_show(Menu* menu, Point at)
{
    if (!exit_offered && menu) {
        menu->option_remove(COMMAND_EXIT);
        menu->trailing_separator_remove();
    }
    return WindowBase::window_menu_before_show(menu, at);
}

MessageWindow::ShownHook MessageWindow::shown_hook_set(ShownHook hook)
{
    ShownHook previous = g_shown_hook;
    g_shown_hook = hook;
    return previous;
}

// --- The buttons ---

bool MessageButton::click_hook()
{
    // A disabled button (the delayed answer) answers nothing, whoever
    // presses it.
    if (flag_test(CONTROL_DISABLED))
        return true;
    // Help shows the window's help instead of answering.
    if (button_flags & BUTTON_HELP)
        return false;
    return owner_.button_pressed(this);
}

// --- TextMessageWindow ---

TextMessageWindow::TextMessageWindow()
{
    style |= WINDOW_STYLE_MAXIMIZE_BOX;
    sizing_option_set(true);
    detail.options |= EDIT_READ_ONLY;
    detail.options &= ~EDIT_NO_VSCROLL;
    detail.multiline_set(true);
}

void TextMessageWindow::detail_set(const char* text)
{
    detail.text_set(text ? text : "");
    layout_flags = detail.text_is_blank() ? LAYOUT_FIT : LAYOUT_GROW;
}

void TextMessageWindow::detail_set_w(const char16_t* text)
{
    if (!detail.wide() && detail.length() == 0)
        detail.wide_set();
    detail.text_set_w(text ? text : u"");
    layout_flags = detail.text_is_blank() ? LAYOUT_FIT : LAYOUT_GROW;
}

int TextMessageWindow::run(WindowBase* parent_in, const char* title_in, const char* text, const char* detail_text,
                           uint32_t message_flags)
{
    if (buttons.empty()) {
        ok_button_add();
        message_flags |= MESSAGE_CANCELLABLE;
    }
    if (detail_text && *detail_text) {
        detail_set(detail_text);
        message_flags |= MESSAGE_FREE_WIDTH;
    }
    return MessageWindow::run(parent_in, title_in, text, message_flags);
}

int TextMessageWindow::run_w(WindowBase* parent_in, const char16_t* text, const char16_t* detail_text,
                             uint32_t message_flags)
{
    if (buttons.empty()) {
        ok_button_add();
        message_flags |= MESSAGE_CANCELLABLE;
    }
    if (detail_text && *detail_text) {
        detail_set_w(detail_text);
        message_flags |= MESSAGE_FREE_WIDTH;
    }
    return MessageWindow::run_w(parent_in, u"Error", text, message_flags);
}

bool TextMessageWindow::key_to_control(Control* c, uint32_t key, uint32_t modifiers)
{
    // The detail editbox keeps its own keys.
    if (c == &detail)
        return false;
    return MessageWindow::key_to_control(c, key, modifiers);
}

void TextMessageWindow::layout_after_message(Vector<ControlPosition>& list)
{
    if (!detail.text_is_blank())
        control_position_add(list, &detail, LAYOUT_NEW_ROW);
}

} // namespace kx
