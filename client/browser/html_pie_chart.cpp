// Insert Pie Chart: the slices' table window, its chart and the insert.

#include "client/browser/html_pie_chart.h"

#include "client/browser/html_view_control.h"
#include "core/values/kx_var.h"
#include "dialogs/kx_image_preview.h"
#include "dialogs/kx_pie_chart.h"
#include "draw/image/kx_dib.h"
#include "draw/image/kx_image.h"
#include "draw/kx_units.h"
#include "files/io/kx_temp_file.h"
#include "platform/text/pf_text_string.h"
#include "system/config/kx_config.h"
#include "system/gdi/kx_screen.h"
#include "system/input/kx_input.h"
#include "window/kx_framework.h"
#include "window/kx_message_box.h"

#include <algorithm>
#include <cstdlib>

namespace ostrel {

namespace {

// Also names the undo units and heads the temporary file error box, so a change here shows in all
// of these places.
constexpr const char* k_title = "Insert Pie Chart";
constexpr const char* k_render_failed = "Failed to generate pie chart.";
// Applies to the temporary file; the inline route passes no quality.
constexpr int k_jpeg_quality = 95;

void size_field_setup(kx::Editbox& box, const char* key, int32_t initial, const char* tip_title, const char* tip)
{
    box.spin_buttons_add();
    box.value_kind = kx::EDIT_VALUE_INTEGER;
    box.range_set(PIE_CHART_SIZE_MIN, PIE_CHART_SIZE_MAX);
    // Four characters are enough for 2000 but also let 9999 through, which is why the readers
    // clamp the value again.
    box.limit_set(4);
    const std::string text = std::to_string(initial);
    box.setting_bind(key, kx::Var(text.c_str()));
    (void)box.text_set(text.c_str());
    box.tips_set(tip_title, tip, nullptr, 0);
}

std::string box_text(const kx::Editbox& box)
{
    // An empty field gives an empty string, which pie_chart_size_value reads as 0 and raises to
    // 10.
    kx::String t;
    const_cast<kx::Editbox&>(box).text_get(t);
    return t.data && t.length > 0 ? std::string(t.data, static_cast<size_t>(t.length)) : std::string();
}

} // namespace

bool pie_chart_size_in_range(int32_t n) { return n >= PIE_CHART_SIZE_MIN && n <= PIE_CHART_SIZE_MAX; }

int32_t pie_chart_size_value(const std::string& text)
{
    // Text without leading digits reads as 0 and becomes 10, while "640px" gives 640. The clamp
    // works on the long, before the cast, so a huge number ends at 2000 instead of being cut to 32
    // bits.
    const long n = std::strtol(text.c_str(), nullptr, 10);
    return static_cast<int32_t>(std::clamp<long>(n, PIE_CHART_SIZE_MIN, PIE_CHART_SIZE_MAX));
}

double pie_chart_text_zoom(int32_t dpi_y)
{
    // A screen that reports no resolution is treated as 96, which also keeps the division away
    // from zero. At 96 the result is 45 / 22.5 = 2; at 144 it is 30 / 22.5, about 1.33.
    if (dpi_y <= 0)
        dpi_y = 96;
    // 60 / (dpi / 72) is 45 at 96 dots per inch: the label font's size in
    // points shrinks as the screen's pixels per point grow.
    return (60.0 / (dpi_y / 72.0)) / 22.5;
}

std::u16string pie_slice_label(const std::u16string& name, const std::u16string& value)
{
    return name + u" " + value;
}

// ===== The window =====

int PieSizeField::natural_width_get() { return kx::line_units_to_pixels(nullptr, 20.0); }

PieChartWindow::PieChartWindow()
{
    // chart_render reads these columns by index, the name from 0 and the value from 1, so their
    // order must not change alone.
    kx::TableControl& t = table;
    (void)t.column_add("Slice Name", 0, 0, 2.0);
    kx::TableColumn* value = t.column_add("Value", kx::TABLE_COLUMN_RIGHT, 0, 1.0);
    value->kind = kx::TABLE_KIND_NUMBER;
    value->align_right();
    // Enter and Esc in a cell's editor end its editing; the next Enter is
    // the window's OK.
    t.table_flags |= kx::TableControl::EDIT_KEYS_END;
    (void)t.add_button_add();
    (void)t.delete_button_add();
    (void)t.import_csv_button_add();
    (void)t.menu_feature_button_add();

    (void)width_label.text_set("Width: ");
    width_label.text_flags |= kx::TEXT_ONE_LINE_HEIGHT;
    size_field_setup(width_box, "Width", PIE_CHART_DEFAULT_WIDTH, "Width", "The width of the pie chart, in pixels.");
    (void)height_label.text_set("Height: ");
    height_label.text_flags |= kx::TEXT_ONE_LINE_HEIGHT;
    size_field_setup(height_box, "Height", PIE_CHART_DEFAULT_HEIGHT, "Height",
                     "The height of the pie chart, in pixels.");
    preview_button.setup("Preview", nullptr, PIE_CHART_COMMAND_PREVIEW,
                         "Show a preview of what the pie chart looks like.");

    ok_button = ok_button_add();
    (void)cancel_button_add();
    // Big enough for a dozen slices, not the screen's two thirds.
    size_request_set(95.0, 27.0);
    state_file = kx::rovevava_ini_path();
    state_group = kx::String::from_cstr("PieChart");
}

PieChartWindow::~PieChartWindow()
{
    // The window goes while the labels, fields and button that on_create gave it are still alive:
    // members are destroyed after this body has run.
    if (is_valid(this) && hwnd)
        destroy(kx::CLOSE_FINAL);
}

// Parsed from the field's text at each call, so half-typed input still gives a size within the
// range.
int32_t PieChartWindow::width_get() const { return pie_chart_size_value(box_text(width_box)); }
int32_t PieChartWindow::height_get() const { return pie_chart_size_value(box_text(height_box)); }

void PieChartWindow::on_create()
{
    TableWindow::on_create();
    for (kx::Control* c : std::initializer_list<kx::Control*>{&width_label, &width_box, &height_label, &height_box,
                                                                &preview_button})
        c->parent_set(this);
}

void PieChartWindow::layout_hook_table(kx::ControlPositions& rows)
{
    // The new-row flag is on the first label alone, which keeps all five controls on one row.
    kx::control_position_add(rows, &width_label, kx::LAYOUT_NEW_ROW | kx::LAYOUT_KEEP_MIN);
    kx::control_position_add(rows, &width_box, kx::LAYOUT_KEEP_MIN);
    kx::control_position_add(rows, &height_label, kx::LAYOUT_KEEP_MIN);
    kx::control_position_add(rows, &height_box, kx::LAYOUT_KEEP_MIN);
    kx::control_position_add(rows, &preview_button, kx::LAYOUT_KEEP_MIN);
    // The same five controls as above and in on_create; one added to the row belongs in all three
    // places.
    laid_out.insert(laid_out.end(), {&width_label, &width_box, &height_label, &height_box, &preview_button});
}

void PieChartWindow::position_exchange_all(kx::Serializer& s)
{
    TableWindow::position_exchange_all(s);
    (void)width_box.value_exchange(s);
    (void)height_box.value_exchange(s);
}

void PieChartWindow::command(int32_t id)
{
    if (id == PIE_CHART_COMMAND_PREVIEW) {
        preview();
        return;
    }
    TableWindow::command(id);
}

// Builds a throwaway chart control from the table's rows. Both the preview and the insert use it,
// so what is previewed is drawn the same way as what is inserted.
bool PieChartWindow::chart_render(kx::DIB& out)
{
    const int rows = table.row_count();
    if (rows <= 0)
        return false;
    kx::OwnerDrawnControl chart;
    if (hwnd)
        chart.parent_set(this);
    // The label shows the value as the cell's text while the slice's size comes from the cell's
    // number. The label string is a temporary that lasts until slice_add returns.
    for (int r = 0; r < rows; ++r) {
        std::u16string name;
        std::u16string value;
        table.cell_text_get_wide(name, r, 0);
        table.cell_text_get_wide(value, r, 1);
        (void)chart.slice_add(pie_slice_label(name, value).c_str(), table.cell_number_get(r, 1));
    }
    kx::String faces;
    kx::default_ui_fonts(faces);
    chart.font_face_set(faces.data ? faces.data : "");
    chart.text_zoom_set(pie_chart_text_zoom(kx::screen_dpi_y()));
    chart.font_update();
    const int32_t w = width_get();
    const int32_t h = height_get();
    // Drawn at twice the size and halved, so that the edges come out
    // smooth.
    kx::DIB big;
    // A 640 by 400 chart is drawn at 1280 by 800 and resampled to 640 by 400. At the largest size
    // the big picture is 4000 by 4000 pixels.
    const bool drawn = chart.render(big, kx::Size(w * 2, h * 2));
    // The chart is a local, so it leaves its parent before either return below.
    chart.parent_set(nullptr);
    if (!drawn || !big.resample(w, h, 24))
        return false;
    // The caller's picture is replaced here and nowhere earlier; on failure it stays as it was.
    out = std::move(big);
    return true;
}

void PieChartWindow::preview()
{
    // Editing ends before chart_render reads the cells.
    table.cell_edit_end(false);
    kx::ImagePreviewWindow w;
    {
        // The inner block takes the wait cursor away before the preview window is prepared.
        kx::WaitCursor wait;
        if (!chart_render(w.image)) {
            kx::message_box("Error", k_render_failed, kx::MESSAGE_BOX_ERROR, this, nullptr);
            return;
        }
    }
    w.frame_count = 1;
    w.frame_index = 0;
    // This start value stays in use if average_colour writes nothing, since its result is not
    // checked.
    uint32_t average = 0xFFFFFFFFu;
    w.image.average_colour(average);
    w.average = average;
    w.prepare(this, "Preview Pie Chart");
}

// ===== The command =====

void pie_chart_insert(RoveVavaControl& control)
{
    // Runs the window, draws the chart, then tries the inline picture and falls back to a
    // temporary file.
    BrowserHost& h = control.host();
    if (!h.is_ready())
        return;
    kx::WindowBase* owner = control.window_nearest();
    kx::DIB chart;
    bool drawn = false;
    {
        // The chart is drawn inside this block because chart_render needs the window's table and
        // fields. The window is gone before the document is changed or an error box opens.
        PieChartWindow w;
        if (!w.show(owner, k_title))
            return;
        const int32_t result = w.run(1);
        // Any other result ends the command without a message or a change to the document.
        if (result != kx::COMMAND_OK && result != 1)
            return;
        drawn = w.chart_render(chart);
    }
    if (!drawn) {
        kx::message_box("Error", k_render_failed, kx::MESSAGE_BOX_ERROR, owner, nullptr);
        return;
    }
    // If the bitmap, the tag or the insertion fails, control drops through to the temporary file
    // below, so no error is shown here.
    if (control.inline_pictures()) {
        kx::String bmp;
        kx::String tag;
        if (chart.bmp_file_bytes(bmp) && kx::image_img_tag_jpeg(bmp, tag)) {
            // The unit is closed before the result is looked at, so a failed insertion does not
            // leave it open for the second attempt.
            h.undo_unit_begin(k_title);
            const int32_t hr = h.html_fragment_insert(tag.data ? tag.data : "");
            h.undo_unit_end();
            if (hr >= 0) {
                (void)h.focus_restore(true, true);
                return;
            }
        }
    }
    // A file of the user's own temporary folder (made 0600), gone at exit;
    // the compose window embeds it when the message is built.
    kx::String path = kx::temp_file_name_ext_w(u"jpg");
    const bool saved = path.length > 0 && kx::image_save_file_w(path, chart, k_jpeg_quality);
    // Registered even when saving failed, as a partly written file may be there.
    if (path.length > 0)
        kx::file_delete_at_exit_w(path.data_w());
    if (!saved) {
        kx::message_box(k_title, "Failed to create the temporary file.", kx::MESSAGE_BOX_ERROR, owner, nullptr);
        return;
    }
    // The path is UTF-16 and its length is in bytes, so 80 bytes are 40 units.
    const std::string utf8 = kx::pf_utf8_string(path.data_w(), static_cast<size_t>(path.length / 2));
    h.undo_unit_begin(k_title);
    (void)h.image_insert(utf8.c_str(), BrowserHost::INSERT_UNIT_OWNED, nullptr);
    h.undo_unit_end();
    (void)h.focus_restore(true, true);
}

} // namespace ostrel
