#pragma once
// ResultBannerControl: a read-only editbox that announces the outcome of a
// check in large, bold, centred text on a coloured background: yellow for
// a neutral or pending result, green for success, red for failure. It
// paints with a surface of its own instead of the skin's editbox surface,
// never takes the focus, and a click on it can send a command.

#include "controls/edit/kx_editbox.h"
#include "draw/kx_surface.h"

#include <cstdint>

namespace kx {

// What the editbox family answers as its edit kind.
constexpr int32_t EDIT_KIND_RESULT_BANNER = 14;

class ResultBannerControl : public Editbox {
public:
    ResultBannerControl();
    ResultBannerControl(const ResultBannerControl& other) = default;
    ResultBannerControl& operator=(const ResultBannerControl&) = delete;
    ~ResultBannerControl() override;

    Surface surface;
    Color text_color;
    int32_t click_command = CONTROL_COMMAND_NONE; // none

    // The three schemes: the surface's four colours and the text colour.
    // They do not repaint: the owner sets the text afterwards.
    void yellow_set();
    void green_set();
    void red_set();
    using Editbox::multiline_set;
    // For several lines of text: multi-line, no scrolling by lines, no
    // layout fill, two lines at least, the lines centred in the height.
    void multiline_set();

    int32_t edit_kind_get() const { return EDIT_KIND_RESULT_BANNER; }

    // --- Control slots ---
    const Surface* skin_element_current() override { return &surface; }
    void text_color_current_get(Color& out) override { out = text_color; }
    // The banner's own colour, never shaded for the focus.
    uint32_t text_colour_shaded() override { return text_color.value & 0xFFFFFF; }
    bool click(int x, int y, uint32_t flags) override;
    // The text is centred across the whole text area, one line or several.
    void shown_changed(bool shown) override;
};

} // namespace kx
