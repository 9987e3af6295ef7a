#pragma once
// OwnerDrawnControl (type 39): a pie chart of labelled values with a legend
// at its right. Hovering a legend row pops that row's slice out of the pie
// (a logistic slide over pop_duration) and outlines the row with marching
// ants; leaving it slides the slice back. The chart also renders itself
// into a DIB of any size (the HTML editor inserts such pictures).
//
// Slice shapes are built once per layout as regions; painting only fills
// them, and the animation repaints only the pie area and the hot row.

#include "controls/base/kx_control.h"
#include "core/string/kx_string.h"
#include "core/values/kx_color.h"
#include "draw/kx_font.h"
#include "draw/kx_gdi_objects.h"
#include "draw/kx_margins.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace kx {

class DIB;
class DeviceContext;

constexpr uint32_t CONTROL_TYPE_PIE_CHART = 39;
// The window requests of the chart: a slice is moving; a row is hot (its
// outline marches).
constexpr uint32_t PIE_REQUEST_ANIMATION = CONTROL_REQUEST_ANIMATION;
constexpr uint32_t PIE_REQUEST_HOT = CONTROL_REQUEST_OUTLINE;

struct PieSlice {
    String label;  // UTF-16
    String legend; // UTF-16, built by the layout
    double value = 0.0;
    double fraction = 0.0;
    Rect row;
    Color color;
    Region region;
    double start_angle = 0.0; // degrees, 0 straight up, clockwise
    double end_angle = 0.0;
    bool collapsing = false;
    uint32_t collapse_start = 0;
    int32_t lines = 1;
};

// The palette colour of the n-th slice added (1-based).
Color pie_slice_color(int n);
// e^(12t - 6) / (e^(12t - 6) + 1).
double pie_logistic(double t);

class OwnerDrawnControl : public Control {
public:
    OwnerDrawnControl();
    ~OwnerDrawnControl() override;
    OwnerDrawnControl(const OwnerDrawnControl&) = delete;
    OwnerDrawnControl& operator=(const OwnerDrawnControl&) = delete;

    std::vector<std::unique_ptr<PieSlice>> slices;
    Rect pie_area;
    Rect pie_rect;
    Rect legend_area;
    int32_t swatch = 0;
    double row_spacing = 0.1;
    Margins margins;
    int32_t decimals = 0;
    double min_height_lines = 8.0;
    int32_t hot = -1;
    uint32_t hot_start = 0;
    int32_t pop_duration = 500;
    int32_t pop_distance = 0;
    bool marching_outline = true;
    FontDescriptor legend_font;
    // How many times the last layout shrank the legend font.
    int32_t legend_shrinks = 0;

    // Appends a slice (UTF-16 text) with the palette colour of its place;
    // no layout.
    PieSlice* slice_add(const char16_t* text, double value);
    // Re-laid out and repainted when shown.
    void update();
    // The chart drawn into out at the size; the on-screen layout comes
    // back afterwards. False when the bitmap cannot be made.
    bool render(DIB& out, Size size);
    void layout_on(DeviceContext& dc, Rect area);
    void draw(DeviceContext& dc);
    // The region of the whole pie with the pop-out room around it.
    Rect pie_area_with_pop() const;
    // The pop-out offset of slice i at this moment (0,0 when still).
    Point slice_offset(int i);

    // --- Control slots ---
    int min_height_get(int width) override;
    void layout() override;
    void timer_tick() override;
    void paint(DeviceContext& dc) override;
    bool mouse_move(int x, int y, uint32_t flags) override;

private:
    int lines_to_pixels(double lines) const;
    void hot_clear();
    void rect_repaint(const Rect& r);
};

} // namespace kx
