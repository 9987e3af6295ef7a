#pragma once
// SplitterControl: a divider the user drags to share the room between two
// panes. Its value is the split as a fraction, kept between its bounds;
// the window's automatic layout reads it (a vertical splitter divides its
// row into columns, a horizontal one the window into rows) and is asked to
// lay the panes out again whenever it moves.

#include "controls/kx_static.h"

#include <cstdint>

namespace kx {

// The command a splitter sends on a double click when nothing took it.
constexpr int32_t SPLITTER_COMMAND_NONE = 11000;
// Moves smaller than this share of the range are ignored while dragging.
constexpr double SPLITTER_DEAD_ZONE = 0.005;

class SplitterControl : public DividerControl {
public:
    SplitterControl();
    SplitterControl(const SplitterControl& other) = default;
    SplitterControl& operator=(const SplitterControl& other) = default;
    ~SplitterControl() override;

    int32_t drag_span = 100;      // pixels for the whole range 0..1
    Point drag_origin;            // where the drag began
    double drag_start = 0.5;      // the position when it began
    double position = 0.5;
    double position_min = 0.05;
    double position_max = 0.95;
    int32_t splitter_command = SPLITTER_COMMAND_NONE;
    bool dragging = false;

    // Clamped into the bounds; nothing when unchanged; else stored and the
    // window lays the panes out again.
    void position_set(double fraction);
    // The resize cursor across the splitter.
    uint32_t resize_cursor() const;

    void vertical_set(bool v) override;
    bool is_default() override;
    void default_restore() override;
    void diagnostic_text_append(String& out) override;
    bool value_exchange(Serializer& s) override;
    bool mouse_down(int x, int y, uint32_t flags) override;
    bool mouse_move(int x, int y, uint32_t flags) override;
    bool mouse_up(int x, int y, uint32_t flags) override;
    bool double_click(int x, int y, uint32_t flags) override;
    void timer_tick() override;
    void focus_changed(bool) override {}

    // What the window's layout reads.
    bool splitter_divides_row() const override { return vertical; }
    double splitter_position_get() const override { return position; }
    void splitter_extent_set(int extent) override { drag_span = extent; }

private:
    void drag_end();
    void drag_to(int x, int y);
};

} // namespace kx
