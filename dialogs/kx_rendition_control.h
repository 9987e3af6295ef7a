#pragma once
// RenditionControl (type 20): shows a laid-out document (a Rendition the
// owner fills, in twips) with a vertical scrollbar and a zoom, selects text
// in three modes (character, block, rectangle), copies it, and highlights
// the hits of a search text in eight colours.
//
// GUI thread only.

#include "controls/base/kx_control.h"
#include "controls/kx_scrollbar.h"
#include "draw/kx_rendition.h"

#include <cstdint>
#include <vector>

namespace kx {

class Menu;

constexpr uint32_t CONTROL_TYPE_RENDITION = 20;

enum : int32_t {
    RENDITION_SELECT_CHARACTER = 0,
    RENDITION_SELECT_BLOCK = 1,
    RENDITION_SELECT_RECTANGLE = 2,
};

constexpr int32_t RENDITION_COMMAND_COPY = 11219;
constexpr int32_t RENDITION_COMMAND_DESELECT = 11318;
constexpr int32_t RENDITION_COMMAND_SELECT_ALL = 11184;
constexpr int32_t RENDITION_COMMAND_MODE = 11202;
// A drag shorter than this (its squared length in document units over the
// x scale) is a click.
constexpr double RENDITION_DRAG_THRESHOLD = 3.0;
// A release this soon after the press is a click too.
constexpr uint32_t RENDITION_QUICK_RELEASE_MS = 200;
constexpr int32_t RENDITION_UNSET = 0x7FFFFFFF;
// The selection's fill (pure red, not the system's highlight colour).
constexpr uint32_t RENDITION_SELECTION_COLOUR = 0x000000FF;

struct RenditionHilite {
    int32_t index = 0;
    int32_t first = 0;
    int32_t end = 0;
    Rect rect;
    int32_t colour = 0;
};

// The highlight colour of a colour index (modulo 8).
uint32_t rendition_hilite_colour(int32_t index);

class RenditionControl : public Control {
public:
    RenditionControl();
    ~RenditionControl() override;
    RenditionControl(const RenditionControl&) = delete;
    RenditionControl& operator=(const RenditionControl&) = delete;

    Rendition* rendition = nullptr; // the owner's
    int32_t view_height = INT32_MIN;
    double x_scale = 1.0, y_scale = 1.0;
    int32_t offset_x = 0, offset_y = 0;
    double zoom = 1.0;
    bool selecting = false;
    bool has_selection = false;
    int32_t selection_mode = RENDITION_SELECT_CHARACTER;
    int32_t anchor_x = RENDITION_UNSET, anchor_y = RENDITION_UNSET;
    int32_t drag_x = RENDITION_UNSET, drag_y = RENDITION_UNSET;
    RenditionPosition selection_start, selection_end;
    uint32_t press_tick = 0;
    std::vector<RenditionHilite> hilites;
    // The document's height in pixels for scrolling (set by the owner).
    int32_t pixel_height = 0;
    ScrollbarControl* scrollbar = nullptr;

    // --- The owner's hooks ---
    virtual void view_height_changed() {}
    // White, framed by the border.
    virtual void background_paint(DeviceContext& dc, const Rect& r);
    // Builds or refreshes the rendition; false stops the paint.
    virtual bool rendition_prepare(bool /*painting*/) { return true; }

    // --- Operations ---
    void hilites_set(const String& search_text);
    void hilites_clear();
    void hilite_rects_update();
    void deselect();
    bool copy();
    void selection_text_get(String& out);
    void select_all();
    int32_t scroll_y_get() const;
    void scroll_y_set(int32_t y);
    void scroll_to_end();
    void selection_mode_menu_add(Menu& menu);
    // View coordinates (from the inner rectangle's corner) to document units.
    int32_t document_x(int32_t view_x) const;
    int32_t document_y(int32_t view_y) const;
    // The scales the paint uses on dc (document units per pixel).
    void scales_compute(const DeviceContext& dc);
    void drag_end();
    void scrollbar_update();

    // --- Control slots ---
    void layout() override;
    bool context_menu_build(Menu& menu, uint32_t source, Point at) override;
    bool menu_command(int id) override;
    void diagnostic_text_append(String& out) override;
    void timer_tick() override;
    void paint(DeviceContext& dc) override;
    void window_attaching() override;
    bool key_down(uint32_t key, uint32_t modifiers) override;
    bool mouse_down(int x, int y, uint32_t flags) override;
    bool mouse_up(int x, int y, uint32_t flags) override;
    bool double_click(int x, int y, uint32_t flags) override;
    bool mouse_move(int x, int y, uint32_t flags) override;
    bool mouse_wheel_own(int x, int y, double notches) override;
    void scrollbar_changed(Control* bar, int value) override;
    void subcontrols_register() override;
    void shown_changed(bool shown) override;
    bool is_default() override { return true; }

private:
    bool inside(int x, int y) const;
    void positions_ordered(RenditionPosition& a, RenditionPosition& b) const;
    void selection_fill(DeviceContext& dc, int32_t dx, int32_t dy, const Rect& area);
};

} // namespace kx
