#pragma once
// ToolbarControl: a row (or several rows, or a column) of icon buttons,
// drop-down controls and short texts inside a rectangle of a host.
//
// The toolbar is not a control of its own: a host (ToolbarWindow, docked
// across the top of an owner window, or ToolbarHostControl inside a
// window's control layout) gives it a window to measure and draw in, a
// timer and a way to send commands, through the pure virtual operations
// below. Items keep their creation order; the user's order and visibility
// live in `order` (empty: creation order) and in the hidden and
// last-in-group flags, and are saved as the "Custm" text.
//
// Rectangles are inclusive; an item without width gets the empty rectangle
// (INT_MAX, INT_MAX, INT_MIN, INT_MIN). Layout runs on demand at the next
// paint after anything that changes it.
//
// GUI thread only.

#include "core/runtime/kx_memory.h"
#include "core/values/kx_geometry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kx {

class Control;
class DeviceContext;
struct FontDescriptor;
class Icon;
class Menu;
class Serializer;
class StatusBarControl;
class WindowBase;

// Item flags.
constexpr uint32_t TOOL_LAST_IN_GROUP = 0x1;
constexpr uint32_t TOOL_DISABLED = 0x2;
constexpr uint32_t TOOL_CHECKED = 0x4;
constexpr uint32_t TOOL_HIDDEN = 0x8;
constexpr uint32_t TOOL_HIDDEN_DEFAULT = 0x10;
constexpr uint32_t TOOL_LAST_IN_GROUP_DEFAULT = 0x20;
constexpr uint32_t TOOL_COMMAND_ON_ENTER = 0x40;
constexpr uint32_t TOOL_SORTED = 0x80;
constexpr uint32_t TOOL_ARROW = 0x100;
constexpr uint32_t TOOL_SMALL = 0x200;

// Item kinds.
constexpr int32_t TOOL_KIND_BUTTON = 1;
constexpr int32_t TOOL_KIND_CONTROL = 2;
constexpr int32_t TOOL_KIND_TEXT = 3;

// Commands and the timer.
constexpr int32_t TOOLBAR_NO_COMMAND = 11000;
constexpr int32_t TOOLBAR_CMD_REPAINT = 11113;
constexpr int32_t TOOLBAR_CMD_CUSTOMIZE = 11367;
constexpr int32_t TOOLBAR_CMD_HELP = 11377;
constexpr int32_t TOOLBAR_CMD_NO_TIPS = 11417;
constexpr int32_t TOOLBAR_CMD_CHANGED = 11517;
constexpr int32_t TOOLBAR_CMD_DISPLAY = 11529;
constexpr int32_t TOOLBAR_CMD_SIZE_FIRST = 12920; // 12920 .. 12928: sizes 0 .. 8
constexpr int32_t TOOLBAR_CMD_SPECIAL = 16560;
constexpr uint32_t TOOLBAR_TIMER = 11305;
constexpr int32_t TOOLBAR_SIZES = 9;
constexpr int32_t TOOLBAR_SIZE_NORMAL = 4;
// The drop-down arrow's symbol glyph.
constexpr int32_t TOOLBAR_ARROW_GLYPH = 25;

// The size factor of a size index; 1.0 outside the table.
double toolbar_size_factor(int32_t size);
// "Gigantic" .. "Miniscule"; "" outside the table.
const char* toolbar_size_name(int32_t size);

// One entry of a "Custm" text: the item index and its state (1 hidden, 2
// last in group).
struct ToolbarOrderEntry {
    int32_t index = 0;
    uint32_t state = 0;
};
// Reads a "Custm" text: "index,state" entries separated by ';'. The index
// may carry a sign, the state none; reading stops at the first entry that
// does not follow the form. Numbers too long for 32 bits saturate.
std::vector<ToolbarOrderEntry> toolbar_order_parse(const char* text, size_t length);

struct ToolItem {
    ToolItem() = default;
    ~ToolItem();
    ToolItem(const ToolItem&) = delete;
    ToolItem& operator=(const ToolItem&) = delete;

    // The label when set, else the name.
    const std::string& display_label() const { return label.empty() ? name : label; }
    // The text the Customize window lists as the command.
    std::string description() const;
    // Sets or clears the disabled flag and disables or enables the control;
    // false when the flag already had that value.
    bool enabled_set(bool disabled);

    std::string tip;
    std::string name;
    std::string label; // may hold a line break
    std::string customize_name;
    std::string shortcut;
    uint32_t flags = 0;
    int32_t kind = TOOL_KIND_BUTTON;
    int32_t command = TOOLBAR_NO_COMMAND;
    int32_t group = 0; // -1 check button, 0 plain, above 0 a radio group
    Rect rect;
    Icon* icon = nullptr;
    bool icon_owned = true;
    std::string text;
    Control* control = nullptr;
    bool control_owned = true;
    Menu* menu = nullptr;
    bool menu_owned = true;
    double width_chars = 0.0;
    int32_t glyph = 0;
    bool text_button = false; // text_button_add: the label is drawn in place of a picture
    uint32_t repeat_delay = 400;
    uint32_t repeat_interval = 0;
    double progress = 0.0;
    int32_t separator_x = -1;
    int32_t row = 0;
};

class ToolbarControl : public LowMemoryReleaser {
public:
    ToolbarControl();
    virtual ~ToolbarControl();
    ToolbarControl(const ToolbarControl&) = delete;
    ToolbarControl& operator=(const ToolbarControl&) = delete;

    // --- Building ---
    ToolItem* item_add(int32_t kind, int32_t command, int32_t group, const char* tip, const char* name, uint32_t flags,
                       const char* label, const char* shortcut);
    // Null, and nothing added, for a null or empty icon; the icon is
    // borrowed.
    ToolItem* button_add(Icon* icon, int32_t command, const char* tip, const char* name, uint32_t flags,
                         const char* label = nullptr, const char* shortcut = nullptr);
    ToolItem* button_add_ex(int32_t glyph, int32_t command, const char* tip, const char* name, uint32_t flags,
                            const char* label = nullptr, const char* shortcut = nullptr);
    // A button that shows its text in place of a picture (in the default
    // control font, as text items are).
    ToolItem* text_button_add(const char* text, int32_t command, const char* tip, const char* name, uint32_t flags);
    ToolItem* help_button_add(Icon* help_icon, const char* tip = nullptr);
    // The menu to fill; null when the icon is null or empty.
    Menu* menu_button_add(Icon* icon, const char* tip, const char* name);
    ToolItem* text_item_add(const char* text, uint32_t flags);
    // The item owns the control, whose parent becomes the host window.
    ToolItem* control_item_add(Control* control, int32_t command, const char* tip, const char* name, uint32_t flags);
    // A drop-down item: a new combobox, width_chars wide, whose list is
    // sorted with TOOL_SORTED.
    ToolItem* combobox_add(double width_chars, int32_t command, const char* tip, const char* name, uint32_t flags);
    void group_end();

    // --- Items ---
    ToolItem* item_find(int32_t command) const;
    ToolItem* item_at(int32_t index) const
    {
        return index >= 0 && index < int32_t(items.size()) ? items[size_t(index)].get() : nullptr;
    }
    int32_t item_index(const ToolItem* item) const;
    int32_t item_count() const { return int32_t(items.size()); }
    bool item_enable(int32_t command, bool enabled);
    uint32_t item_flags_get(int32_t index) const;
    void item_flags_set(int32_t index, uint32_t flags);
    void item_group_end_set(int32_t command, bool last_in_group);
    void item_show(int32_t command);
    void item_show_by_menu(int32_t menu_id);
    void all_hide();
    void special_item_icon_set(Icon* icon);
    void items_enable_all(bool enabled);
    bool displayed_get() const;
    void displayed_set(bool shown);

    // --- Size and layout ---
    void size_set(int32_t new_size, bool relayout);
    bool size_step(int32_t delta);
    int32_t border_get() const;
    int32_t padding_get() const;
    void metrics_compute();
    // The labels' font: the control font at a quarter of the item height.
    void label_font_fill(FontDescriptor& out, const DeviceContext& dc) const;
    void buttons_layout();
    void layout_if_needed();
    // The item (creation index) under the point, -1 for none.
    int32_t item_at_point(int32_t x, int32_t y) const;
    bool row_rect(int32_t row_index, Rect& out) const;
    Rect picture_rect_get(int32_t width, int32_t height, int32_t picture_width, int32_t picture_height) const;
    void diagnostics_append(std::string& out) const;
    struct TextEntry {
        std::string text;
        std::string key;
    };
    void texts_collect(std::vector<TextEntry>& out) const;

    // --- Painting and input ---
    void paint(DeviceContext& dc);
    void item_paint(DeviceContext& dc, ToolItem& item, int32_t index, int32_t quality);
    void item_invalidate(const ToolItem* item);
    bool mouse_down(int32_t x, int32_t y);
    bool mouse_up(int32_t x, int32_t y);
    void mouse_move(int32_t x, int32_t y);
    void hover_end();
    void drop_down_changed(Control* control);
    void hover_timer_start_once();
    void hover_timer_stop_if_unneeded();

    // --- Settings ---
    void settings_exchange(Serializer& s, const char* prefix);
    std::string order_text() const;
    void order_text_load(const char* text, size_t length);
    void defaults_restore();
    void order_normalize();
    // Runs the Customize Toolbar window over the host window; false when
    // the toolbar is not customisable, has no host window or the user did
    // not confirm.
    bool customize();

    // --- Virtual operations (the hosts supply 1, 2, 6, 10 and 20) ---
    bool release() override;                           // 0
    virtual void hover_timer_start() = 0;              // 1
    virtual void hover_timer_stop() = 0;               // 2
    virtual void changed();                            // 3
    virtual void item_activate(ToolItem& item);        // 4
    virtual bool shown_get() { return false; }         // 5
    virtual void repaint_request() = 0;                // 6
    virtual void context_menu_fill(Menu& menu);        // 7
    virtual void hosted_control_changed(Control*) {}   // 8
    virtual void command_issue(int32_t command) = 0;   // 10
    virtual bool menu_command(int32_t command);        // 11
    virtual bool key_down(Control* control, uint32_t key, uint32_t modifiers); // 12
    virtual bool menu_button_hook(ToolItem&, Menu&) { return false; }       // 13
    virtual bool cursor_for_point(int32_t x, int32_t y);                    // 14
    virtual bool wheel(int32_t x, int32_t y, double delta);                 // 15
    virtual bool context_menu_at(int32_t x, int32_t y, uint32_t flags);     // 16
    virtual void broadcast(uint32_t code, intptr_t value);                  // 18
    virtual bool idle_tick();                                               // 19
    virtual WindowBase* command_window() = 0;                               // 20

    Rect bounds{0, 0, 0, 0};
    int32_t thickness = 0;
    int32_t row_height = 0;
    int32_t item_height = 0;
    int32_t arrow_width = 0;
    int32_t separator_width = 0;
    int32_t top_offset = 0;
    int32_t hot_index = -1;
    std::vector<std::unique_ptr<ToolItem>> items;
    std::vector<int32_t> order;
    WindowBase* host_window = nullptr;
    ToolItem* pressed_item = nullptr;
    ToolItem* armed_item = nullptr;
    StatusBarControl* status_bar = nullptr;
    Control* command_target = nullptr;
    int32_t size = TOOLBAR_SIZE_NORMAL;
    int32_t paint_state = 0;
    int32_t text_gap = 2;
    uint32_t repeat_time = 0;
    int32_t appearance = 0;
    bool repeated = false;
    uint8_t* display_value = nullptr;
    uint8_t* no_tips_value = nullptr;
    bool has_texts = false;
    bool timer_running = false;
    bool layout_needed = true;
    bool not_customisable = false;
    // The hot item's frame marches: Linux desktops all draw it (Windows
    // did so from version 5 on).
    bool animated_focus = true;
    bool has_drop_downs = false;
    bool appearance_persisted = false;
    bool separator_drawn = false;
    bool vertical = false;
    double vertical_width = 1.8;
    bool no_background = false;
    bool self_customising = false;
    int32_t rows = 1;
    int32_t default_rows = 1;
    int32_t maximum_rows = 5;
    // The item a balloon was last asked for (-1 none).
    int32_t balloon_index = -1;
    // Repaint requests for item rectangles (tests read them).
    std::vector<Rect> invalidated;

protected:
    // The walk: order entries when there are any, else creation order;
    // entries that name no item are skipped.
    template <class F>
    void walk(F f) const
    {
        if (order.empty()) {
            for (size_t i = 0; i < items.size(); ++i)
                f(*items[i], int32_t(i));
        } else {
            for (int32_t i : order)
                if (ToolItem* item = item_at(i))
                    f(*item, i);
        }
    }
    void item_press_clear();
    // The hot item's frame: marching dots with animated_focus, else dotted.
    void hot_frame_draw(DeviceContext& dc, const Rect& r, uint32_t colour) const;
    void status_text_clear();
    void balloon_show(ToolItem& item, int32_t index);
};

// The lines of a label: (start, length) of each, split at LF with a CR
// before it left out.
std::vector<std::pair<size_t, size_t>> toolbar_label_lines(const std::string& text);

} // namespace kx
