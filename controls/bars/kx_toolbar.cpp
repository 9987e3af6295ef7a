// The toolbar: its items, metrics and layout, the "Custm" text and the
// other settings.

#include "controls/bars/kx_toolbar.h"
#include "controls/bars/kx_toolbar_customize.h"
#include "controls/combo/kx_combobox.h"

#include "controls/base/kx_control.h"
#include "core/numbers/kx_numeric.h"
#include "core/values/kx_serializer.h"
#include "core/values/kx_var.h"
#include "draw/kx_device_context.h"
#include "draw/kx_font.h"
#include "draw/kx_units.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "window/kx_icon.h"
#include "window/kx_menu.h"
#include "window/kx_window_base.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

namespace kx {

namespace {

// Index 0 is the largest size and index 4, factor 1.0, the normal one; the names below follow the
// same order.
constexpr double k_size_factors[TOOLBAR_SIZES] = {2.0, 1.65, 1.3, 1.15, 1.0, 0.9, 0.8, 0.65, 0.5};
constexpr const char* k_size_names[TOOLBAR_SIZES] = {"Gigantic", "Huge",    "Larger", "Large",    "Normal",
                                                     "Small",    "Smaller", "Tiny",   "Miniscule"};
constexpr const char* k_help_tip =
    "Open the help file.  To get help for a specific control, right click on it and choose \"Help\".";

// Truncates toward zero and saturates: 2.9 gives 2, 1e12 gives INT32_MAX. The negated test also
// catches NaN, which ends as INT32_MAX, because converting such values to int directly would be
// undefined.
int trunc_int(double v)
{
    if (!(v > -2147483649.0 && v < 2147483648.0))
        return v < 0 ? INT32_MIN : INT32_MAX;
    return int(v);
}

// Left lies beyond right and top beyond bottom, so no point falls inside; given to items that end
// up without a width.
const Rect k_empty_rect(INT_MAX, INT_MAX, INT_MIN, INT_MIN);

std::string text_of(const char* s) { return s ? std::string(s) : std::string(); }

bool icon_usable(Icon* icon) { return icon && !icon->is_empty(); }

// The width of the widest line of a text, in the font pushed on the DC.
int widest_line(DeviceContext& dc, const std::string& text)
{
    int widest = 0;
    for (const auto& [start, n] : toolbar_label_lines(text))
        if (n > 0)
            widest = std::max(widest, dc.text_width_a(text.data() + start, int(n)));
    return widest;
}

} // namespace

// Returns start and length of each line, without its line break. "a\r\nb" gives (0,1) and (3,1);
// an empty text gives one empty line, and a final line break adds an empty last line.
std::vector<std::pair<size_t, size_t>> toolbar_label_lines(const std::string& text)
{
    std::vector<std::pair<size_t, size_t>> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        size_t n = end - start;
        if (n > 0 && text[start + n - 1] == '\r')
            --n;
        lines.emplace_back(start, n);
        start = end + 1;
    }
    return lines;
}

double toolbar_size_factor(int32_t size)
{
    return size >= 0 && size < TOOLBAR_SIZES ? k_size_factors[size] : 1.0;
}

const char* toolbar_size_name(int32_t size) { return size >= 0 && size < TOOLBAR_SIZES ? k_size_names[size] : ""; }

// Reads "index,state" pairs split by semicolons: "2,1;0,3" gives item 2 with state 1, then item 0
// with state 3. Reading stops at the first character that does not fit and keeps the pairs so far.
// A missing number reads as 0, so the caller has to check the result, as order_text_load does.
std::vector<ToolbarOrderEntry> toolbar_order_parse(const char* text, size_t length)
{
    std::vector<ToolbarOrderEntry> out;
    if (!text)
        return out;
    size_t pos = 0;
    auto peek = [&]() -> int { return pos < length ? (unsigned char)text[pos] : -1; };
    // Decimal digits, saturating at the 32-bit range.
    auto digits = [&]() -> int64_t {
        int64_t v = 0;
        while (peek() >= '0' && peek() <= '9') {
            // The cap at 2^32 keeps v * 10 far inside 64 bits however many digits follow; the
            // callers then clamp to their own 32-bit range.
            v = std::min<int64_t>(v * 10 + (peek() - '0'), int64_t(1) << 32);
            ++pos;
        }
        return v;
    };
    auto read_index = [&]() -> int32_t {
        bool negative = false;
        if (peek() == '-' || peek() == '+') {
            negative = peek() == '-';
            ++pos;
        }
        const int64_t v = digits();
        return int32_t(std::clamp<int64_t>(negative ? -v : v, INT32_MIN, INT32_MAX));
    };
    int32_t index = read_index();
    while (peek() == ',') {
        ++pos;
        ToolbarOrderEntry e;
        e.index = index;
        e.state = uint32_t(std::min<int64_t>(digits(), UINT32_MAX));
        out.push_back(e);
        if (peek() != ';')
            break;
        ++pos;
        index = read_index();
    }
    return out;
}

// --- ToolItem ---

ToolItem::~ToolItem()
{
    if (icon_owned)
        delete icon;
    if (control_owned)
        delete control;
    if (menu_owned)
        delete menu;
}

std::string ToolItem::description() const
{
    // A name given for customizing wins; otherwise the kind decides which text stands for the
    // item.
    if (!customize_name.empty())
        return customize_name;
    switch (kind) {
    case TOOL_KIND_BUTTON:
        return name;
    case TOOL_KIND_CONTROL:
        return name.empty() ? std::string("(combobox)") : name;
    case TOOL_KIND_TEXT:
        return text;
    default:
        return {};
    }
}

// The argument is true to disable, the reverse of what the name suggests, and the embedded control
// gets the opposite value. False means nothing changed, which lets item_enable skip the repaint.
bool ToolItem::enabled_set(bool disabled)
{
    if (((flags & TOOL_DISABLED) != 0) == disabled)
        return false;
    flags = disabled ? (flags | TOOL_DISABLED) : (flags & ~TOOL_DISABLED);
    if (control)
        control->enabled_set(!disabled);
    return true;
}

// --- ToolbarControl: building ---

ToolbarControl::ToolbarControl() = default;

ToolbarControl::~ToolbarControl() = default;

// The other add methods end here. The pointer returned stays good while items grows, because the
// vector holds unique_ptrs and the item itself does not move.
ToolItem* ToolbarControl::item_add(int32_t kind, int32_t command, int32_t group, const char* tip, const char* name,
                                   uint32_t flags, const char* label, const char* shortcut)
{
    // What the owner gives as hidden or group end is also what Reset
    // brings back.
    flags = (flags & TOOL_HIDDEN) ? (flags | TOOL_HIDDEN_DEFAULT) : (flags & ~TOOL_HIDDEN_DEFAULT);
    // Here the default bit decides: TOOL_LAST_IN_GROUP passed alone is cleared, and the default
    // bit sets both. For hidden it is the other way round, the plain bit setting the default one.
    flags = (flags & TOOL_LAST_IN_GROUP_DEFAULT) ? (flags | TOOL_LAST_IN_GROUP) : (flags & ~TOOL_LAST_IN_GROUP);
    auto item = std::make_unique<ToolItem>();
    item->kind = kind;
    item->command = command;
    item->group = group;
    item->tip = text_of(tip);
    item->name = text_of(name);
    item->label = text_of(label);
    item->shortcut = text_of(shortcut);
    item->flags = flags;
    // These flags tell buttons_layout to push the default font, which it needs to measure such
    // items.
    if (kind == TOOL_KIND_TEXT)
        has_texts = has_drop_downs = true;
    else if (kind == TOOL_KIND_CONTROL)
        has_drop_downs = true;
    items.push_back(std::move(item));
    layout_needed = true;
    return items.back().get();
}

// A null or empty icon adds no item and returns null, so callers must check. The icon stays the
// caller's and has to outlive the item.
ToolItem* ToolbarControl::button_add(Icon* icon, int32_t command, const char* tip, const char* name, uint32_t flags,
                                     const char* label, const char* shortcut)
{
    if (!icon_usable(icon))
        return nullptr;
    ToolItem* item = item_add(TOOL_KIND_BUTTON, command, 0, tip, name, flags, label, shortcut);
    item->icon = icon;
    item->icon_owned = false;
    return item;
}

ToolItem* ToolbarControl::button_add_ex(int32_t glyph, int32_t command, const char* tip, const char* name,
                                        uint32_t flags, const char* label, const char* shortcut)
{
    ToolItem* item = item_add(TOOL_KIND_BUTTON, command, 0, tip, name, flags, label, shortcut);
    item->glyph = glyph;
    return item;
}

ToolItem* ToolbarControl::text_button_add(const char* text, int32_t command, const char* tip, const char* name,
                                          uint32_t flags)
{
    // The text is stored as the label, which is where buttons_layout measures it for a text
    // button.
    ToolItem* item = item_add(TOOL_KIND_BUTTON, command, 0, tip, name, flags, text, nullptr);
    item->text_button = true;
    has_texts = has_drop_downs = true;
    return item;
}

ToolItem* ToolbarControl::help_button_add(Icon* help_icon, const char* tip)
{
    return button_add(help_icon, TOOLBAR_CMD_HELP, tip ? tip : k_help_tip, "Help", 0, nullptr, "F1");
}

Menu* ToolbarControl::menu_button_add(Icon* icon, const char* tip, const char* name)
{
    // The item starts hidden, and through item_add that is its default as well; item_show_by_menu
    // can reveal it by the menu's command id.
    ToolItem* item = button_add(icon, TOOLBAR_NO_COMMAND, tip, name, TOOL_ARROW | TOOL_HIDDEN);
    if (!item)
        return nullptr;
    if (!item->menu) {
        // The menu belongs to the item and goes with it; the caller gets a plain pointer to fill.
        item->menu = new Menu();
        item->menu_owned = true;
    }
    return item->menu;
}

ToolItem* ToolbarControl::text_item_add(const char* text, uint32_t flags)
{
    ToolItem* item = item_add(TOOL_KIND_TEXT, TOOLBAR_NO_COMMAND, 0, nullptr, nullptr, flags, nullptr, nullptr);
    item->text = text_of(text);
    return item;
}

// Takes ownership of the control, which is deleted with the item. A null control is accepted and
// makes an item without one.
ToolItem* ToolbarControl::control_item_add(Control* control, int32_t command, const char* tip, const char* name,
                                           uint32_t flags)
{
    ToolItem* item = item_add(TOOL_KIND_CONTROL, command, 0, tip, name, flags, nullptr, nullptr);
    item->control = control;
    item->control_owned = true;
    if (control) {
        // Without a host window yet, the control is left without a parent here.
        if (host_window)
            control->parent_set(host_window);
        control->shown_set(false);
    }
    return item;
}

ToolItem* ToolbarControl::combobox_add(double width_chars, int32_t command, const char* tip, const char* name,
                                      uint32_t flags)
{
    auto* combobox = new ComboboxControl();
    combobox->command = command;
    ToolItem* item = control_item_add(combobox, command, tip, name, flags);
    item->width_chars = width_chars;
    if (flags & TOOL_SORTED)
        combobox->list.sorted_set(true);
    // The drop-down follows the toolbar's size.
    combobox->flags_set(CONTROL_RELAYOUT_ON_ZOOM);
    return item;
}

void ToolbarControl::group_end()
{
    // Sets the default bit too, so that defaults_restore keeps this group end. On an empty toolbar
    // there is nothing to mark.
    if (!items.empty())
        items.back()->flags |= TOOL_LAST_IN_GROUP | TOOL_LAST_IN_GROUP_DEFAULT;
}

// --- Items ---

ToolItem* ToolbarControl::item_find(int32_t command) const
{
    // The first match wins. Text items and menu buttons share TOOLBAR_NO_COMMAND, so that value
    // cannot tell them apart.
    for (const auto& item : items)
        if (item->command == command)
            return item.get();
    return nullptr;
}

int32_t ToolbarControl::item_index(const ToolItem* item) const
{
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].get() == item)
            return int32_t(i);
    return -1;
}

bool ToolbarControl::item_enable(int32_t command, bool enabled)
{
    ToolItem* item = item_find(command);
    // True is returned only for a real change, and then just this one item is repainted.
    if (!item || !item->enabled_set(!enabled))
        return false;
    item_invalidate(item);
    return true;
}

uint32_t ToolbarControl::item_flags_get(int32_t index) const
{
    const ToolItem* item = item_at(index);
    return item ? item->flags : 0;
}

// Replaces the whole flag word, the default bits included; to change one bit, start from
// item_flags_get.
void ToolbarControl::item_flags_set(int32_t index, uint32_t flags)
{
    if (ToolItem* item = item_at(index)) {
        item->flags = flags;
        layout_needed = true;
    }
}

void ToolbarControl::item_group_end_set(int32_t command, bool last_in_group)
{
    if (ToolItem* item = item_find(command)) {
        // Changes the current state only; the default bit is untouched, so a reset undoes this.
        item->flags = last_in_group ? (item->flags | TOOL_LAST_IN_GROUP) : (item->flags & ~TOOL_LAST_IN_GROUP);
        layout_needed = true;
    }
}

void ToolbarControl::item_show(int32_t command)
{
    if (ToolItem* item = item_find(command)) {
        item->flags &= ~TOOL_HIDDEN;
        layout_needed = true;
    }
}

void ToolbarControl::item_show_by_menu(int32_t menu_id)
{
    // Stops at the first item whose menu has this id; items without a menu are passed over.
    for (auto& item : items)
        if (item->menu && int32_t(item->menu->command_id) == menu_id) {
            item->flags &= ~TOOL_HIDDEN;
            layout_needed = true;
            return;
        }
}

void ToolbarControl::all_hide()
{
    // The hidden-by-default bits stay as they were, so defaults_restore can bring the items back.
    for (auto& item : items)
        item->flags |= TOOL_HIDDEN;
    layout_needed = true;
    repaint_request();
}

void ToolbarControl::special_item_icon_set(Icon* icon)
{
    if (ToolItem* item = item_find(TOOLBAR_CMD_SPECIAL)) {
        // An owned old icon is deleted unless it is the one being set again, which would leave the
        // item with a dangling pointer.
        if (item->icon_owned && item->icon != icon)
            delete item->icon;
        item->icon = icon;
        item->icon_owned = false;
        item_invalidate(item);
    }
}

void ToolbarControl::items_enable_all(bool enabled)
{
    for (auto& item : items)
        item->enabled_set(!enabled);
    repaint_request();
}

// The shown state lives in a variable outside the toolbar; without one the toolbar counts as not
// shown and displayed_set does nothing.
bool ToolbarControl::displayed_get() const { return display_value && *display_value; }

void ToolbarControl::displayed_set(bool shown)
{
    if (!display_value || (*display_value != 0) == shown)
        return;
    *display_value = shown ? 1 : 0;
    changed();
}

// --- Size and layout ---

void ToolbarControl::size_set(int32_t new_size, bool relayout)
{
    // Sizes outside the table and the current size are ignored, so no change is reported for them.
    if (new_size < 0 || new_size >= TOOLBAR_SIZES || new_size == size)
        return;
    size = new_size;
    if (relayout) {
        layout_needed = true;
        changed();
    }
}

bool ToolbarControl::size_step(int32_t delta)
{
    // Larger indexes are smaller sizes, so a positive delta shrinks the toolbar. At either end it
    // returns false and changes nothing.
    const int32_t next = size + delta;
    if (next < 0 || next >= TOOLBAR_SIZES)
        return false;
    size_set(next, true);
    return true;
}

int32_t ToolbarControl::border_get() const
{
    // Adding 0.4 before truncating rounds up from a fraction of .6: a setting of 0.27 gives 3.1
    // and so 3, while 0.25 gives 2.9 and so 2.
    return std::max(0, trunc_int(setting_get_double(SETTING_ID_TOOLBAR_BORDER) * 10.0 + 0.4));
}

int32_t ToolbarControl::padding_get() const
{
    return std::max(0, points_to_pixels(host_window, setting_get_double(SETTING_ID_TOOLBAR_GAP) * 0.6));
}

// Must run before items are placed, since buttons_layout and label_font_fill build on item_height.
// A vertical bar derives its item height from its width; a horizontal one derives its thickness
// from the item height.
void ToolbarControl::metrics_compute()
{
    if (!host_window)
        return;
    const int32_t b = border_get(), p = padding_get();
    if (vertical) {
        thickness = bounds.right - bounds.left + 1;
        // Padding and border count on both sides: a width of 40 with padding 3 and border 2 leaves
        // items of 30.
        item_height = row_height = thickness - 2 * p - 2 * b;
        arrow_width = item_height / 3;
        return;
    }
    const double setting = setting_get_double(SETTING_ID_TOOLBAR_HEIGHT);
    const double base = appearance == 1 ? points_to_pixels(host_window, 2.1) * (setting * 1.4 + 0.9)
                                        : points_to_pixels(host_window, 1.5) * (setting * 1.4 + 0.6);
    item_height = trunc_int(base * toolbar_size_factor(size)) + 2;
    // A row is as tall as its tallest item: a shown drop-down or field
    // keeps its whole text row, however small the buttons are.
    for (const auto& item : items) {
        if (item->kind == TOOL_KIND_CONTROL && item->control && !(item->flags & TOOL_HIDDEN)) {
            // Every control is checked against the same row height, so the first shown one settles
            // it.
            item_height = std::max(item_height, host_window->default_text_row_height());
            break;
        }
    }
    row_height = item_height + p;
    rows = std::clamp(rows, 1, std::max(1, maximum_rows));
    // The padding comes once per row and once more at the end: two rows of 24 with padding 3 and
    // border 1 give 2 * 27 + 3 + 2 = 59.
    thickness = std::max(10, rows * row_height + p + 2 * b);
    arrow_width = appearance == 1 ? item_height / 5 : item_height / 3;
}

void ToolbarControl::label_font_fill(FontDescriptor& out, const DeviceContext& dc) const
{
    FontDescriptor::control_default_fill(out);
    // A quarter of the item height, turned from pixels to font units by the device factor; the
    // tiny lower bound prevents a division by zero, and the clamp keeps the size between 2 and
    // 200.
    out.size = std::clamp(double(item_height >> 2) / std::max(dc.factor_get(), 1e-9), 2.0, 200.0);
}

// Walks the items once with a running position, giving each shown one a rectangle, a row and
// perhaps a separator. x drives a horizontal bar and y a vertical one. Without a host window it
// returns early and layout_needed stays set.
void ToolbarControl::buttons_layout()
{
    if (!host_window)
        return;
    metrics_compute();
    const int32_t b = border_get(), p = padding_get(), h = item_height;
    const int32_t x0 = bounds.left + p + b, y0 = bounds.top + p + b, x_limit = bounds.right - p - b;
    const int32_t whole_width = bounds.right - bounds.left + 1;
    int32_t x = x0, row_top = y0, y = y0, row = 0;
    DeviceContext& dc = measure_dc_get(host_window);
    if (appearance == 1)
        separator_width = 2 * std::max(1, trunc_int(h * 0.02));
    else
        separator_width = std::max(2, round_double(dc.line_size_x() * 2.2));
    const int32_t s = separator_width;
    // With a separator of 2 and padding 4 the base is 18: appearance 1 takes 0.28 of it, 5 pixels,
    // the other 0.12, 2 pixels.
    const int32_t gap = vertical ? trunc_int(h * 0.2) : trunc_int((s + 4 * p) * (appearance == 1 ? 0.28 : 0.12));
    const int32_t label_margin = trunc_int(h * 0.105), group_margin = trunc_int(h * 0.035);

    bool default_font = false, label_font = false;
    FontData* text_font = nullptr;
    // Pushed once for the whole walk and popped after it; label fonts are pushed and popped on top
    // of it item by item.
    if (has_drop_downs) {
        text_font = dc.font_push_default();
        default_font = text_font != nullptr;
    }
    // The label font goes on top while labels are measured; text items
    // are measured in the default font pushed below it.
    FontDescriptor labels;
    if (appearance == 1)
        label_font_fill(labels, dc);

    bool group_has_item = false, after_group_end = false, last_was_button = false;
    walk([&](ToolItem& item, int32_t) {
        // Cleared for hidden items too, so a separator from an earlier layout does not linger.
        item.separator_x = -1;
        if (item.flags & TOOL_HIDDEN) {
            if (item.control)
                item.control->shown_set(false);
        } else {
            const bool button = item.kind == TOOL_KIND_BUTTON;
            // Takes back the gap added after the previous button, so neighbouring buttons of
            // appearance 1 touch.
            if (last_was_button && appearance == 1 && button)
                x -= gap;
            group_has_item = true;
            last_was_button = button;
            int32_t w = 0, v = h, extra = 0;
            if (button && (item.flags & TOOL_SMALL)) {
                if (appearance == 1) {
                    // Half height and square: in a row of 40 such a button is 20 by 20.
                    v = w = h / 2;
                    extra = p;
                    if (after_group_end)
                        x += gap;
                } else {
                    w = h;
                }
            } else if (button && item.text_button) {
                // The half item height leaves room around the text; if no font could be pushed,
                // the button is a plain square.
                w = text_font ? dc.text_width_a(item.label.data(), int(item.label.size())) + h / 2 : h;
            } else if (button) {
                if (item.glyph != 0)
                    w = h;
                else if (item.icon && item.icon->picture.height() > 0)
                    w = int32_t(int64_t(item.icon->picture.width()) * h / item.icon->picture.height());
                else
                    w = 1;
                if (appearance == 1) {
                    int32_t label_width = 0;
                    if (dc.font_push(labels, true)) {
                        label_width = widest_line(dc, item.display_label());
                        dc.font_pop();
                    }
                    // The wider of picture and label decides, so a long label is not cut to the
                    // picture's width.
                    w = std::max(w, label_width + label_margin);
                } else if (item.flags & TOOL_ARROW) {
                    w += arrow_width;
                }
            } else if (item.kind == TOOL_KIND_CONTROL) {
                const int32_t standard = host_window->default_text_row_height();
                // At least a text row high, yet never taller than the item height: with height 40
                // and a text row of 20, appearance 1 gives 24.
                v = std::min(h, std::max(standard, trunc_int(h * (appearance == 1 ? 0.6 : 0.7))));
                // Each character counts as 0.4 of the inner height: 20 characters at an inner
                // height of 19 take 152 pixels.
                w = trunc_int(item.width_chars *
                              (v - 2 * host_window->small_gap_get() - points_to_pixels(host_window, 0.18)) * 0.4);
                // The width in characters is reckoned for narrow letters and
                // a narrow drop button: a box showing a fixed text (the font
                // size's "Size") still shows all of it.
                if (auto* box = dynamic_cast<ComboboxControl*>(item.control))
                    w = std::max(w, box->fixed_text_width_need());
                if (appearance == 1)
                    extra = p + 1;
            } else {
                if (text_font) {
                    w = dc.text_width_a(item.text.data(), int(item.text.size())) + text_gap;
                    v = text_font->height;
                } else {
                    w = v = 10;
                }
                if (appearance == 1 && after_group_end)
                    x += points_to_pixels(host_window, 0.25);
            }
            // An item without width gets a rectangle that no point can hit, and its control is not
            // moved.
            if (w <= 0) {
                item.rect = k_empty_rect;
            } else if (!vertical) {
                // Centres the item in its row: height 24 in a row of 40 starts 8 pixels down.
                const int32_t top = row_top + ((h - v) >> 1);
                item.rect = Rect(x, top, x + w - 1, top + v - 1);
                // Wraps only while another row is left; on the last row items run on past the
                // edge. The item is moved whole to the start of the next row.
                if (row + 1 < rows && item.rect.right >= x_limit) {
                    ++row;
                    row_top += row_height;
                    x = x0;
                    const int32_t moved_top = row_top + ((h - v) >> 1);
                    item.rect = Rect(x, moved_top, x + w - 1, moved_top + v - 1);
                }
                x += w;
            } else {
                const int32_t left = bounds.left + ((whole_width - w) / 2);
                item.rect = Rect(left, y, left + w - 1, y + v - 1);
                y += v;
            }
            item.row = row;
            if (item.control && w > 0)
                item.control->rect_set(item.rect);
            if (vertical)
                y += extra + gap;
            else
                x += extra + gap;
            after_group_end = false;
        }
        // Checked for hidden items as well, so a hidden last item still closes its group. A group
        // with nothing shown gets no separator, which prevents two in a row.
        if ((item.flags & TOOL_LAST_IN_GROUP) && group_has_item) {
            group_has_item = false;
            after_group_end = true;
            if (last_was_button && appearance == 1)
                x += group_margin - gap;
            item.separator_x = x;
            x += s;
            // Keeps the next button from taking back a gap that the separator has already used up.
            last_was_button = false;
            if (appearance == 1)
                x += group_margin;
        }
    });
    (void)label_font;
    if (default_font)
        dc.font_pop();
    layout_needed = false;
}

void ToolbarControl::layout_if_needed()
{
    // Changes only raise the flag, so several in a row cost a single layout.
    if (layout_needed)
        buttons_layout();
}

int32_t ToolbarControl::item_at_point(int32_t x, int32_t y) const
{
    const Point pt(x, y);
    for (size_t i = 0; i < items.size(); ++i) {
        const ToolItem& item = *items[i];
        // A hidden item keeps the rectangle of an earlier layout, so the flag has to be tested as
        // well.
        if (!(item.flags & TOOL_HIDDEN) && item.rect.contains(pt))
            return int32_t(i);
    }
    return -1;
}

bool ToolbarControl::row_rect(int32_t row_index, Rect& out) const
{
    if (row_index < 0 || row_index >= rows)
        return false;
    const int32_t edge = padding_get() + border_get();
    out.left = bounds.left + edge;
    out.right = bounds.right - edge;
    // With an edge of 4 and rows of 27 holding items of 24, row 1 runs from 31 to 54 below the top
    // of the bounds.
    out.top = bounds.top + edge + row_index * row_height;
    out.bottom = out.top + item_height - 1;
    return true;
}

Rect ToolbarControl::picture_rect_get(int32_t width, int32_t height, int32_t picture_width,
                                      int32_t picture_height) const
{
    Rect r(0, 0, width - 1, height - 1);
    r.deflate(border_get() + 1);
    if (picture_height >= 1) {
        // The picture is fitted to the height and set against the right edge: 38 pixels of height
        // and a picture of 100 by 50 give 76 pixels. One too wide for the space gets the full
        // width, since left only moves inward.
        const int32_t left = r.right - int32_t(int64_t(r.bottom - r.top + 1) * picture_width / picture_height);
        if (left > r.left)
            r.left = left;
    }
    return r;
}

void ToolbarControl::diagnostics_append(std::string& out) const
{
    const std::pair<const char*, int32_t> lines[] = {
        {"Toolbar height: %d\r\n", thickness},      {"Toolbar item height: %d\r\n", item_height},
        {"Toolbar row height: %d\r\n", row_height}, {"Toolbar padding: %d\r\n", padding_get()},
        {"Toolbar separator width: %d\r\n", separator_width},
    };
    for (const auto& line : lines) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, line.first, int(line.second));
        out += buffer;
    }
}

void ToolbarControl::texts_collect(std::vector<TextEntry>& out) const
{
    for (const auto& item : items) {
        // Items with neither name, tip nor label, such as plain text items, have nothing to list.
        if (item->name.empty() && item->tip.empty() && item->label.empty())
            continue;
        out.push_back({item->name + "\r\n" + item->tip + "\r\n" + item->label, item->name});
    }
}

// --- Settings ---

std::string ToolbarControl::order_text() const
{
    std::string out;
    for (size_t n = 0; n < order.size(); ++n) {
        const int32_t index = order[n];
        uint32_t state = 0;
        if (const ToolItem* item = item_at(index))
            state = ((item->flags & TOOL_HIDDEN) ? 1u : 0u) | ((item->flags & TOOL_LAST_IN_GROUP) ? 2u : 0u);
        if (n)
            out += ';';
        out += std::to_string(index) + "," + std::to_string(state);
    }
    return out;
}

void ToolbarControl::order_text_load(const char* text, size_t length)
{
    order.clear();
    const std::vector<ToolbarOrderEntry> entries = toolbar_order_parse(text, length);
    // An order that does not name every item exactly once (items added or
    // removed since it was saved, or a damaged text) would leave items
    // the user can no longer reach: the defaults come back instead.
    bool whole = entries.size() == items.size();
    std::vector<bool> seen(items.size(), false);
    for (const ToolbarOrderEntry& e : entries) {
        // item_at comes first because it rejects an index out of range before seen is indexed with
        // it. Equal counts and no repeats together prove that every item is named.
        if (!item_at(e.index) || seen[size_t(e.index)]) {
            whole = false;
            break;
        }
        seen[size_t(e.index)] = true;
    }
    if (!whole) {
        rows = default_rows;
        defaults_restore();
        return;
    }
    // Flags are touched only after the whole text has passed, so a damaged one cannot leave the
    // items half changed.
    for (const ToolbarOrderEntry& e : entries) {
        ToolItem& item = *items[size_t(e.index)];
        item.flags = (e.state & 1) ? (item.flags | TOOL_HIDDEN) : (item.flags & ~TOOL_HIDDEN);
        item.flags = (e.state & 2) ? (item.flags | TOOL_LAST_IN_GROUP) : (item.flags & ~TOOL_LAST_IN_GROUP);
        order.push_back(e.index);
    }
    layout_needed = true;
}

// One routine for both directions: s.saving tells which, and a value is taken over only when it
// was read successfully. The items must be added beforehand, because the saved order is checked
// against their number.
void ToolbarControl::settings_exchange(Serializer& s, const char* prefix)
{
    if (!prefix || !*prefix)
        return;
    const std::string p(prefix);
    int value = size;
    if (s.exchange_int((p + "Size").c_str(), value) && !s.saving)
        size = value; // a value outside the table acts as "Normal"
    if (appearance_persisted) {
        value = appearance;
        // Any value but 1 falls back to 0, the two appearances the layout distinguishes.
        if (s.exchange_int((p + "Appearance").c_str(), value) && !s.saving)
            appearance = (value == 1) ? 1 : 0;
    }
    if (no_tips_value) {
        bool b = *no_tips_value != 0;
        if (s.exchange_bool((p + "NoTips").c_str(), b) && !s.saving)
            *no_tips_value = b ? 1 : 0;
    }
    if (maximum_rows > 1) {
        value = rows;
        // A stored row count is forced into the range this toolbar allows.
        if (s.exchange_int((p + "Rows").c_str(), value) && !s.saving)
            rows = std::clamp(value, 1, maximum_rows);
    }
    if (!not_customisable) {
        String text;
        if (s.saving) {
            const std::string t = order_text();
            text_store(text, t.c_str());
            s.exchange_string((p + "Custm").c_str(), text);
        } else if (s.exchange_string((p + "Custm").c_str(), text)) {
            order_text_load(text.data ? text.data : "", size_t(std::max(text.length, 0)));
        }
    }
    for (auto& item : items) {
        Control* c = item->control;
        // Controls without a settings key are not stored; the others exchange their value in a
        // group of their own.
        if (!c || c->settings_key_get().length == 0)
            continue;
        if (s.begin_group(c->settings_key_get().data)) {
            c->value_exchange(s);
            (void)s.end_group();
        }
    }
    layout_needed = true;
}

void ToolbarControl::defaults_restore()
{
    // Rebuilds the hidden and group end bits from their default twins, leaving other flags such as
    // disabled alone.
    for (auto& item : items) {
        item->flags = (item->flags & TOOL_HIDDEN_DEFAULT) ? (item->flags | TOOL_HIDDEN) : (item->flags & ~TOOL_HIDDEN);
        item->flags = (item->flags & TOOL_LAST_IN_GROUP_DEFAULT) ? (item->flags | TOOL_LAST_IN_GROUP)
                                                                  : (item->flags & ~TOOL_LAST_IN_GROUP);
    }
    // Drops press and hover state, which may refer to an item that is now hidden.
    pressed_item = armed_item = nullptr;
    hot_index = -1;
    order.clear();
    layout_needed = true;
    repaint_request();
}

// Keeps the order only if it names each item once and says something beyond the defaults. Items
// still in sequence 0, 1, 2 with unchanged flags clear it, while one item hidden against its
// default keeps it.
void ToolbarControl::order_normalize()
{
    bool keep = order.size() == items.size();
    if (keep) {
        std::vector<bool> seen(items.size(), false);
        for (int32_t i : order) {
            if (!item_at(i) || seen[size_t(i)]) {
                keep = false;
                break;
            }
            seen[size_t(i)] = true;
        }
    }
    if (keep) {
        bool differs = false;
        for (size_t n = 0; n < order.size() && !differs; ++n)
            differs = order[n] != int32_t(n);
        for (const auto& item : items) {
            const uint32_t f = item->flags;
            // Compares each current bit with its default twin, so hiding an item or moving a group
            // end counts as a change even in the original sequence.
            differs = differs || ((f & TOOL_HIDDEN) != 0) != ((f & TOOL_HIDDEN_DEFAULT) != 0) ||
                      ((f & TOOL_LAST_IN_GROUP) != 0) != ((f & TOOL_LAST_IN_GROUP_DEFAULT) != 0);
        }
        keep = differs;
    }
    if (!keep)
        order.clear();
}

bool ToolbarControl::customize()
{
    if (not_customisable || !host_window)
        return false;
    ToolbarCustomizeWindow window;
    // order_normalize follows only when the window reports success; otherwise the order is not
    // tidied and false is returned.
    if (!window.run(*this, host_window))
        return false;
    order_normalize();
    return true;
}

// --- Virtual operations with a toolbar default ---

bool ToolbarControl::release()
{
    paint_state = 1;
    return false;
}

void ToolbarControl::changed()
{
    // Posts a command so the host can react to the new size or visibility; before there is a host,
    // the change goes unreported.
    if (host_window)
        host_window->command_post(uint32_t(TOOLBAR_CMD_CHANGED));
}

} // namespace kx
