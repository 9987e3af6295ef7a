// ResultBannerControl: the editbox set up as a coloured, read-only banner.

#include "controls/kx_result_banner.h"

#include "controls/kx_text_control.h"
#include "draw/kx_font.h"

namespace kx {

namespace {

constexpr double BANNER_ZOOM = 1.4;
// Space above and below the text, in lines.
constexpr double BANNER_LINE_MARGIN = 0.55;

// Read-only without a caret, and none of the tools that do not fit a
// banner. It is no password field: its text is not masked and may be
// copied.
constexpr uint32_t BANNER_OPTIONS = EDIT_NO_STATISTICS | EDIT_READ_ONLY | EDIT_NO_CHARACTER_MAP |
                                    EDIT_NO_FIXED_PITCH_OPTION | EDIT_FIXED_PITCH_NOT_STORED | EDIT_NO_PRINT |
                                    EDIT_NO_CARET;
constexpr uint32_t BANNER_OPTIONS2 = EDIT2_NO_SPEAK | EDIT2_BACKGROUND_PLAIN | EDIT2_NO_SEARCH;

Color rgb(uint8_t r, uint8_t g, uint8_t b) { return Color(uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16); }

} // namespace

ResultBannerControl::ResultBannerControl()
{
    layout_text.format_code_set(TEXT_FORMAT_CENTRED);
    text_zoom_set(BANNER_ZOOM);
    font_style_add(FONT_BOLD);
    layout_text.margins.top = BANNER_LINE_MARGIN;
    layout_text.margins.bottom = BANNER_LINE_MARGIN;
    focusable_set(false);
    options |= BANNER_OPTIONS;
    options2 |= BANNER_OPTIONS2;
    layout_text.centre_vertically = 1;
    font_update();
    yellow_set();
}

ResultBannerControl::~ResultBannerControl() { surface.image_clear(); }

void ResultBannerControl::yellow_set()
{
    surface.gradient4_set(rgb(214, 211, 0), rgb(254, 246, 32), rgb(214, 211, 0), rgb(154, 152, 0));
    text_color = rgb(0, 0, 0);
}

void ResultBannerControl::green_set()
{
    surface.gradient4_set(rgb(34, 134, 34), rgb(43, 169, 43), rgb(34, 134, 34), rgb(17, 67, 17));
    text_color = rgb(255, 255, 255);
}

void ResultBannerControl::red_set()
{
    surface.gradient4_set(rgb(200, 40, 40), rgb(218, 82, 82), rgb(200, 40, 40), rgb(150, 30, 30));
    text_color = rgb(255, 255, 0);
}

void ResultBannerControl::multiline_set()
{
    Editbox::multiline_set(true);
    layout_text.scrolling_set(false);
    flags_clear(CONTROL_LAYOUT_FILL);
    minimum_lines = 2;
    layout_text.centre_vertically = 1;
}

void ResultBannerControl::shown_changed(bool shown)
{
    Editbox::shown_changed(shown);
    if (!shown)
        return;
    // A single line is not wrapped, yet centring needs the width.
    const int32_t w = text_rect.right - text_rect.left + 1;
    if (w > 0)
        layout_text.width_set(w);
    refresh();
}

bool ResultBannerControl::click(int, int, uint32_t)
{
    if (click_command != CONTROL_COMMAND_NONE)
        command_send(click_command, 1);
    return true;
}

} // namespace kx
