#pragma once
// Insert Pie Chart: a table of slices (a name and a value each) with the
// picture's width and height below it, a preview, and the chart inserted
// into the edited document as a picture, either inline as a JPEG data URI
// or as a private temporary .jpg file that lives until the program ends.
//
// GUI thread only.

#include "controls/edit/kx_editbox.h"
#include "controls/kx_button.h"
#include "controls/kx_text_control.h"
#include "dialogs/kx_table_window.h"

#include <cstdint>
#include <string>

namespace kx {
class DIB;
}

namespace ostrel {

class RoveVavaControl;

constexpr int32_t PIE_CHART_SIZE_MIN = 10;
constexpr int32_t PIE_CHART_SIZE_MAX = 2000;
constexpr int32_t PIE_CHART_DEFAULT_WIDTH = 640;
constexpr int32_t PIE_CHART_DEFAULT_HEIGHT = 400;
// The "Preview" button's command.
constexpr int32_t PIE_CHART_COMMAND_PREVIEW = 16356;

// Whether a typed width or height is one the window takes.
bool pie_chart_size_in_range(int32_t n);
// The whole number at the start of a size field's text, kept within the
// range (a typed 5 draws 10 pixels, a typed 2001 draws 2000).
int32_t pie_chart_size_value(const std::string& text);
// The text zoom of the chart's labels on a screen of that many dots per
// inch: the labels keep one size in pixels whatever the screen, twice the
// interface font at 96 dots per inch, since the chart is drawn at twice its
// size and then halved.
double pie_chart_text_zoom(int32_t dpi_y);
// A slice's label: the name, a blank and the value's text.
std::u16string pie_slice_label(const std::u16string& name, const std::u16string& value);

// A width or height field: room for four digits and its spin buttons.
class PieSizeField : public kx::Editbox {
public:
    int natural_width_get() override;
};

class PieChartWindow : public kx::TableWindow {
public:
    PieChartWindow();
    ~PieChartWindow() override;

    kx::TextControl width_label;
    PieSizeField width_box;
    kx::TextControl height_label;
    PieSizeField height_box;
    kx::ButtonControl preview_button;
    kx::ButtonControl* ok_button = nullptr;

    // The chart of the table's rows at the fields' size, 24 bits; false
    // for an empty table or when the picture cannot be made.
    bool chart_render(kx::DIB& out);
    // The chart in a preview window ("Preview Pie Chart"), or the error box.
    void preview();
    int32_t width_get() const;
    int32_t height_get() const;

    void on_create() override;
    void command(int32_t id) override;
    void layout_hook_table(kx::ControlPositions& rows) override;
    void position_exchange_all(kx::Serializer& s) override;
};

// The editor's "Insert Pie Chart" (16354).
void pie_chart_insert(RoveVavaControl& control);

} // namespace ostrel
