#pragma once
// StatusBarControl: the strip along the bottom of a window that shows short
// texts in areas.
//
// Area 0, the message area, takes what the other areas leave. Every other
// area has a fixed width in character units (1 or more), a weight for a
// share of the free width (between 0 and 1), or no width (0). The weights
// sum from 0.5, so the message area always keeps the share 0.5 / sum of the
// free width; fixed areas shrink in proportion when the bar is too narrow.
//
// It is a native child window of its own class ("Quorvanta Status Bar"),
// docked at the bottom of its owner. It also keeps the descriptions of
// commands, which toolbars and menus show in the message area. A press on
// an area posts the area's command to the owner (never 11000 or a
// negative one).

#include "window/kx_window_base.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace kx {

constexpr const char* STATUS_BAR_CLASS = "Quorvanta Status Bar";
constexpr uint32_t STATUS_AREA_FROM_LEFT = 0x1;
constexpr uint32_t STATUS_AREA_FIXED_TEXT = 0x2;

struct StatusArea {
    int32_t left = 0;
    int32_t right = 0;
    int32_t left_command = 11000;
    int32_t right_command = 11000;
    float width = 0.0f;
    std::u16string text;
    std::string tip;
    uint32_t cursor = 0;  // a system cursor id; 0 the arrow
    uint32_t flags = 0;
};

// Pure: places the areas across a bar of the width, with u pixels per
// character unit.
void status_areas_layout(std::vector<StatusArea>& areas, int width, double unit);

class StatusBarControl : public WindowBase {
public:
    StatusBarControl();
    ~StatusBarControl() override;

    // Registers the class once, makes the native child window of parent.
    bool create(WindowBase* parent);
    void destroy_bar();
    StatusArea& part_define(int index, int32_t command, float width);
    void command_text_add(int32_t command, const char* text);
    // The description shown in area 0; null (area 0 cleared) for an
    // unknown command.
    const std::u16string* command_text_show(int32_t command);
    void text_set(const char* text, int index);
    // False for an index outside the areas, a fixed area or the same text.
    bool part_text_set_w(const char16_t* text, int index);
    void part_width_set(int index, float width);
    // Docks the bar at the bottom of the owner's client area: its height.
    int place(int width, int client_height);
    int height_get();
    Rect area_rect(int area) const;
    bool area4_rect(Rect& out) const;
    int area_at_point(Point p) const;
    // The command a press of the button (0 left, 1 right) on the point
    // posts; 0 none.
    int32_t press_command(Point p, int button) const;
    // Lays out when needed (and a native window exists).
    bool layout_run();

    // Window overrides.
    void client_paint(DeviceContext& dc, const Rect& r) override;
    void mouse_button(int32_t button, bool down, WPARAM wparam, LPARAM lparam) override;
    void mouse_move(uint32_t state, Point point) override;
    void on_system_change() override;

    int32_t bar_width = 0;
    int32_t cached_height = INT32_MIN;
    std::unordered_map<int32_t, std::u16string> command_texts;
    std::vector<StatusArea> areas;
    bool layout_needed = true;
    // Area repaints asked for (tests read it).
    uint64_t area_repaints = 0;
    // The unit used when no native window measures (tests set it).
    double unit_override = 0.0;
};

} // namespace kx
