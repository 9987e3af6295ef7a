// The print preview window, its picture form and the Print Page Range
// dialog.

#include "dialogs/kx_print_preview.h"

#include "controls/edit/kx_editbox.h"
#include "controls/windows/kx_balloon.h"
#include "core/values/kx_serializer.h"
#include "dialogs/kx_prompt_windows.h"
#include "draw/kx_device_context.h"
#include "draw/kx_printing.h"
#include "draw/kx_text_layout.h"
#include "platform/win/pf_win.h"
#include "platform/win/pf_win_cursor.h"
#include "platform/win/pf_win_keys.h"
#include "system/config/kx_config.h"
#include "system/config/kx_globals_ini.h"
#include "window/kx_dialog_slots.h"
#include "window/kx_menu.h"
#include "window/kx_message_box.h"
#include "window/kx_window_input.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kx {

namespace {

// Shows one page of a print job by running the job's own printing code with a preview context set,
// so the same engine paints the view and prints. Each paint hands the job the page, scale and
// scroll offsets and takes back the page size and, for paged jobs, the page count, which feed the
// scrollbars and the page field. Page and zoom changes store a value and ask for a repaint. A
// form's run must set its job and engine before the modal loop opens. The picture window
// substitutes its own engine, and the range dialog supplies page numbers for printing.
constexpr const char* k_title = "Print Preview";
constexpr const char* k_section = "PrintPreview";
constexpr uint32_t k_style = 63;
constexpr double k_size = 0.85;
constexpr int32_t k_range_max = 10000;
// The symbol glyphs of the page and zoom buttons.
constexpr int32_t k_glyph_first = 64;
constexpr int32_t k_glyph_previous = 27;
constexpr int32_t k_glyph_next = 23;
constexpr int32_t k_glyph_last = 62;
constexpr int32_t k_glyph_zoom_out = 3;
constexpr int32_t k_glyph_zoom_in = 2;
// What shows around the page, and in the corner and an empty view.
constexpr uint32_t k_around_page = 0x808080;
constexpr uint32_t k_black = 0x000000;

// Passes a null item through unchanged, so a call can wrap button_add_ex directly.
ToolItem* repeating(ToolItem* item)
{
    if (item)
        item->repeat_interval = PRINT_PREVIEW_REPEAT_MS;
    return item;
}

} // namespace

std::string print_preview_page_text(int32_t page, int32_t page_count)
{
    // Two 32-bit numbers of at most 11 characters each, the slash and the terminator need 24
    // bytes.
    char buf[48];
    // INT32_MAX stands for a count that no paint has reported yet: page 3 reads "3" until then,
    // and "3/12" once 12 pages are known.
    if (page_count == INT32_MAX)
        std::snprintf(buf, sizeof buf, "%d", page);
    else
        std::snprintf(buf, sizeof buf, "%d/%d", page, page_count);
    return buf;
}

std::string print_preview_scale_text(double scale)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6f", scale);
    std::string s = buf;
    if (s.find('.') != std::string::npos) {
        // The point ends the zero loop, so zeros before it survive: "1.500000" becomes "1.5", and
        // "10.000000" becomes "10." and then "10", not "1".
        while (!s.empty() && s.back() == '0')
            s.pop_back();
        if (!s.empty() && s.back() == '.')
            s.pop_back();
    }
    return s;
}

void PreviewField::change_after(Control* changed)
{
    ComboboxControl::change_after(changed);
    // Notices about other controls, and those caused by the preview's own writes, stop here. What
    // is left is input from the user.
    if (changed == this && preview && !preview->fields_updating)
        preview->field_changed(this);
}

// ===== PrintPreviewWindow =====

PrintPreviewWindow::PrintPreviewWindow()
{
    title_set(k_title);
    size_fraction_set(k_size);
    vertical.vertical_set(true);
    horizontal.vertical_set(false);
    toolbar_window.toolbar.not_customisable = true;
}

PrintPreviewWindow::~PrintPreviewWindow()
{
    // A window that is still open is destroyed here because the scrollbars and the toolbar window
    // are members and are destructed right after this body. Overrides of a derived class are no
    // longer reached at this point.
    if (is_valid(this) && hwnd)
        destroy(CLOSE_FINAL);
}

// Reads single_page and no_navigation to decide which items exist, so a derived class has to set
// both before open. Items appear in the order of the calls.
void PrintPreviewWindow::toolbar_build()
{
    // Without a toolbar window page_field and zoom_field stay null, which the methods that write
    // them test for.
    if (!toolbar_window.create(this))
        return;
    ToolbarControl& bar = toolbar_window.toolbar;
    bar.text_button_add("Print All", PREVIEW_PRINT_ALL, "Print the entire document.", "Print All", 0);
    bar.group_end();
    if (!single_page) {
        bar.text_button_add("Print Page", PREVIEW_PRINT_PAGE, "Print just the current page.", "Print Page", 0);
        bar.text_button_add("Print Page Range", PREVIEW_PRINT_RANGE, "Print a page range of your choosing.",
                            "Print Page Range", 0);
        bar.group_end();
    }
    bar.text_button_add("Exit", PREVIEW_EXIT, "Exit without printing.", "Exit", 0);
    bar.group_end();
    if (!no_navigation) {
        bar.text_item_add(" Page: ", 0);
        bar.button_add_ex(k_glyph_first, PREVIEW_FIRST_PAGE, "Go to the first page.", "First Page", 0);
        // The stepping buttons repeat while held. First and Last do not, as a second press would
        // leave the page where it is.
        repeating(bar.button_add_ex(k_glyph_previous, PREVIEW_PREVIOUS_PAGE, "Go to the previous page.",
                                    "Previous Page", 0));
        auto* field = new PreviewField();
        field->preview = this;
        // page_field is kept only when the toolbar accepted the control. The zoom field below
        // follows the same rule.
        if (ToolItem* item = bar.control_item_add(field, -1, nullptr, "Page", 0)) {
            item->width_chars = 15;
            page_field = field;
        }
        repeating(bar.button_add_ex(k_glyph_next, PREVIEW_NEXT_PAGE, "Go to the next page.", "Next Page", 0));
        bar.button_add_ex(k_glyph_last, PREVIEW_LAST_PAGE, "Go to the last page.", "Last Page", 0);
        bar.group_end();
    }
    bar.text_item_add(" Zoom: ", 0);
    repeating(bar.button_add_ex(k_glyph_zoom_out, PREVIEW_PAGE_ZOOM_OUT, "Make the page appear smaller.", "Zoom Out", 0));
    auto* zoom = new PreviewField();
    zoom->preview = this;
    if (ToolItem* item = bar.control_item_add(zoom, -1, nullptr, "Zoom", 0)) {
        item->width_chars = 10;
        zoom_field = zoom;
        // These are suggestions; a number typed by hand goes through field_changed and is clamped
        // to the scale's limits.
        for (const char* v : {"0.5", "0.75", "1", "1.5", "2", "4"})
            zoom->entry_add(v, 0, nullptr, 0);
    }
    repeating(bar.button_add_ex(k_glyph_zoom_in, PREVIEW_PAGE_ZOOM_IN, "Make the page appear larger.", "Zoom In", 0));
}

// Builds the window in a fixed order: native window, scrollbars, toolbar, stored settings, then
// the layout. The toolbar has to exist before the settings are read, because its own settings are
// part of them.
bool PrintPreviewWindow::open(WindowBase* parent)
{
    // Creating and showing the window can run other code, so self tells at the end whether this
    // object still exists.
    const WindowRef self(this);
    WindowBase* top = parent && is_valid(parent) ? parent->modal_topmost_get() : nullptr;
    // A parent without a native window counts as no parent.
    parent_set(top && top->hwnd ? top : nullptr);
    title_set(k_title);
    if (!style_set(k_style) || !self.alive() || !hwnd)
        return false;
    // The framework draws the caption; the desktop and its tools know the
    // window by its native title.
    pf_set_window_text_a(hwnd, k_title);
    // The scrollbars and the toolbar (the controls' creation).
    for (ScrollbarControl* bar : {&vertical, &horizontal}) {
        bar->parent_set(this);
        // A starting range only; a text or picture page replaces it with its own size when it is
        // painted.
        bar->configure(0, k_range_max, 1, 0);
        bar->hidden_set(false);
        bar->shown_set(true);
    }
    toolbar_build();
    // The plus sign is bound with and without Shift, so either way of typing it zooms in, as does
    // the keypad key.
    shortcut_add(shortcuts, '+', 0, PREVIEW_PAGE_ZOOM_IN);
    shortcut_add(shortcuts, '+', KEY_MOD_SHIFT, PREVIEW_PAGE_ZOOM_IN);
    shortcut_add(shortcuts, KEY_PAD_ADD, 0, PREVIEW_PAGE_ZOOM_IN);
    shortcut_add(shortcuts, '-', 0, PREVIEW_PAGE_ZOOM_OUT);
    shortcut_add(shortcuts, KEY_PAD_SUBTRACT, 0, PREVIEW_PAGE_ZOOM_OUT);
    shortcut_add(shortcuts, KEY_PAGE_UP, 0, PREVIEW_PREVIOUS_PAGE);
    shortcut_add(shortcuts, KEY_PAGE_DOWN, 0, PREVIEW_NEXT_PAGE);
    page_field_update();
    settings_exchange(false);
    // settings_exchange returns early when the group cannot be opened, and then this call is what
    // puts the default scale into the field.
    zoom_field_update();
    raise();
    toolbar_window.open();
    const Rect client = client_rect_get();
    // The edges of a Rect are inclusive here: a client area from 0 to 799 is 800 wide, hence the 1
    // added.
    toolbar_window.fit_to_owner(client.right - client.left + 1);
    view_layout();
    invalidate();
    return self.alive() && hwnd != 0;
}

// Returns true only for the loop result 1, the user's Print All. Nothing is printed here for it;
// the caller does that after the window has closed.
bool PrintPreviewWindow::modal(WindowBase* parent)
{
    const WindowRef self(this);
    if (!open(parent) || !self.alive())
        return false;
    const int32_t result = prompt_window_loop(*this);
    if (!self.alive())
        return false;
    return result == 1;
}

// Previews a text job. The layout is borrowed for drawing, so everything the preview left in it is
// undone before returning, whether or not the user chose to print.
bool PrintPreviewWindow::run(WindowBase* parent, PrintJob& print_job, TextLayout& text)
{
    if (text.text.length == 0 || !print_job.printer.hdc_get())
        return false;
    job = &print_job;
    layout = &text;
    engine = nullptr;
    // Remembered to tell, after the loop, whether drawing put another context into the layout.
    DeviceContext* const own_dc = text.dc;
    const bool chosen = modal(parent);
    job->preview_dc = nullptr;
    // A context other than the one on entry came from the preview's painting and may no longer
    // exist, so it is cleared rather than kept.
    if (text.dc != own_dc)
        text.dc = nullptr;
    // Measurements made for the preview must not be reused for the printer. The value -1 marks
    // both heights as not measured, and dropping the layout has the text laid out again.
    text.font_height_cache = -1;
    text.line_height_cache = -1;
    text.layout_drop();
    return chosen;
}

bool PrintPreviewWindow::run(WindowBase* parent, PrintJob& print_job, PagePrinter& pages)
{
    if (!print_job.printer.hdc_get())
        return false;
    job = &print_job;
    // Just one of layout and engine may be set: drawing and printing test layout first, so one
    // left over from an earlier run would win over the engine.
    layout = nullptr;
    engine = &pages;
    const bool chosen = modal(parent);
    job->preview_dc = nullptr;
    return chosen;
}

// The field argument is false when the change comes from the page field itself, so the text is not
// rewritten under the user's typing, for example at the "1" on the way to "12".
void PrintPreviewWindow::page_go(int32_t to, bool field)
{
    // An unknown count sets no upper limit, and a count of 0 still allows page 1.
    const int32_t last = page_count == INT32_MAX ? INT32_MAX : std::max(1, page_count);
    to = std::clamp(to, 1, last);
    // Also ends a step beyond either end: on page 1 a step back asks for 0, is clamped to 1 and
    // causes no repaint.
    if (to == page)
        return;
    page = to;
    view_repaint();
    if (field)
        page_field_update();
}

// Leaves the zoom field alone, because this also runs while the user types in it. Callers that
// change the scale in another way follow with zoom_field_update.
void PrintPreviewWindow::zoom_set(double to)
{
    // std::clamp would let a NaN through, since every comparison with it is false.
    if (!std::isfinite(to))
        return;
    // Kept to six decimals, so that steps of 0.1 meet the ends exactly.
    to = std::round(std::clamp(to, PRINT_PREVIEW_SCALE_MIN, PRINT_PREVIEW_SCALE_MAX) * 1e6) / 1e6;
    // At 10.0 a further zoom in asks for 10.1, is clamped back to 10.0 and ends here without a
    // repaint.
    if (to == scale)
        return;
    scale = to;
    view_repaint();
}

void PrintPreviewWindow::page_field_update()
{
    if (!page_field)
        return;
    // The flag must be up during text_set, so that a change notice it raises does not send "2/5"
    // back through field_changed as if it had been typed.
    fields_updating = true;
    page_field->text_set(print_preview_page_text(page, page_count).c_str());
    fields_updating = false;
}

void PrintPreviewWindow::zoom_field_update()
{
    if (!zoom_field)
        return;
    fields_updating = true;
    zoom_field->text_set(print_preview_scale_text(scale).c_str());
    fields_updating = false;
}

// Runs at each change of the text, so it has to bear half-typed input and does not correct what
// the field shows.
void PrintPreviewWindow::field_changed(PreviewField* field)
{
    const String t = field->text_get_narrow();
    const std::string s = t.data ? std::string(t.data, size_t(t.length)) : std::string();
    // A field that was emptied to type a new value keeps the current page or scale.
    if (s.empty())
        return;
    // Text such as "3/12" gives 3. Text without a leading number gives 0, which page_go turns into
    // page 1.
    if (field == page_field) {
        // The whole number typed (before any "/").
        page_go(std::atoi(s.c_str()), false);
    } else if (field == zoom_field) {
        char* end = nullptr;
        const double v = std::strtod(s.c_str(), &end);
        // When end has not moved there was no number and the scale stays. A "0" on the way to
        // "0.5" sets 0.1 for the moment while the field still reads "0".
        if (end != s.c_str())
            zoom_set(v);
    }
}

// Loads and saves with the same calls, so the entries cannot differ between the two directions;
// ini.saving decides which way the values go.
void PrintPreviewWindow::settings_exchange(bool saving)
{
    IniSerializer ini;
    ini.file = globals_ini_path();
    ini.saving = saving ? 1 : 0;
    if (!ini.begin_group(k_section))
        return;
    position_exchange(&ini, "WindowPosition");
    toolbar_window.toolbar.settings_exchange(ini, "Toolbar");
    // Reading goes into locals, so a stored scale reaches the member only through zoom_set with
    // its limits and its repaint.
    double stored = scale;
    bool lines = outline != 0;
    ini.exchange_double("Scale", stored);
    ini.exchange_bool("Outline", lines);
    if (!saving) {
        // A stored scale outside 0.1..10.0 is brought inside.
        zoom_set(stored);
        outline = lines ? 1 : 0;
        zoom_field_update();
    }
}

void PrintPreviewWindow::on_closing()
{
    // Saved before the base class handles the closing, while the window and its toolbar are still
    // in place.
    settings_exchange(true);
    WindowBase::on_closing();
}

// Marks only the page area for painting; the scrollbars and the corner are outside it. The request
// is counted even when there is no native window.
void PrintPreviewWindow::view_repaint()
{
    ++repaints;
    if (hwnd)
        invalidate_rect(view.left, view.top, view.right, view.bottom);
}

void PrintPreviewWindow::view_layout()
{
    if (!hwnd)
        return;
    view = content_rect_get();
    const int vw = vertical.thickness_get();
    const int hh = horizontal.thickness_get();
    corner = Rect(view.right - vw + 1, view.bottom - hh + 1, view.right, view.bottom);
    vertical.rect_set(Rect(view.right - vw + 1, view.top, view.right, view.bottom - hh));
    horizontal.rect_set(Rect(view.left, view.bottom - hh + 1, view.right - vw, view.bottom));
    // The view shrinks last, because the rectangles above are worked out from the full area.
    view.right -= vw;
    view.bottom -= hh;
}

void PrintPreviewWindow::on_size(int32_t width, int32_t height)
{
    toolbar_window.fit_to_owner(width);
    WindowBase::on_size(width, height);
    // The layout follows the toolbar's new width and the base class's handling, so it measures the
    // content area that results from them.
    view_layout();
}

// Lends dc to the job for one page and reads the results back. Setting preview_dc turns the
// engine's printing into drawing, and the members set before the call must be complete, since the
// engine reads them while it runs.
void PrintPreviewWindow::engine_draw(DeviceContext& dc)
{
    if (!job)
        return;
    job->preview_dc = &dc;
    job->first_page = job->last_page = page;
    job->preview_zoom = scale;
    job->show_margins = outline != 0;
    // Scroll values count from the page's corner, while drawing counts from the client area's.
    // With the vertical bar at 100 and the view's top at 30 the origin is 70, which puts page row
    // 100 on the view's first row.
    job->preview_origin = Point(horizontal.value - view.left, vertical.value - view.top);
    // Zeroed so that an engine that reports no size leaves the scrollbars as they are.
    job->preview_page_size = Size(0, 0);
    if (layout)
        job->text_pages_print(*layout);
    else if (engine)
        engine->pages_print(*job);
    // The context is valid only during this paint, so the job must not keep it.
    job->preview_dc = nullptr;
    const Size shown = job->preview_page_size;
    // The text form sets its scrollbars from the page; the tree form keeps
    // them at 0..10000.
    if (layout && (shown.width > 0 || shown.height > 0)) {
        // The scroll value is passed back in to keep the position, and the view's size becomes the
        // visible part. A page 850 wide scrolls by 17 per line and 94 per page; the minimum of 1
        // keeps a tiny page from getting a step of 0.
        horizontal.configure(0, shown.width, std::max(1, view.right - view.left + 1), horizontal.value);
        horizontal.line_distance = std::max(1, shown.width / 50);
        horizontal.page_distance = std::max(1, shown.width / 9);
        vertical.configure(0, shown.height, std::max(1, view.bottom - view.top + 1), vertical.value);
        vertical.line_distance = std::max(1, shown.height / 50);
        vertical.page_distance = std::max(1, shown.height / 9);
    }
    // The count becomes known through drawing. If page 20 was asked for before a count of 12 was
    // reported, the page becomes 12 and the field reads "12/12".
    if (job->page_count != page_count) {
        page_count = job->page_count;
        if (page > std::max(1, page_count))
            page = std::max(1, page_count);
        page_field_update();
    }
}

void PrintPreviewWindow::view_paint(DeviceContext& dc)
{
    if (view.right >= view.left && view.bottom >= view.top) {
        // The engine may draw beyond the view at a large scale or when scrolled, and the clip
        // keeps that off the toolbar and the scrollbars.
        dc.clip_push_rect(view);
        dc.rect_fill(view, has_document() ? k_around_page : k_black);
        engine_draw(dc);
        dc.clip_pop();
    }
    if (corner.right >= corner.left)
        dc.rect_fill(corner, k_black);
}

void PrintPreviewWindow::client_paint(DeviceContext& dc, const Rect& r)
{
    WindowBase::client_paint(dc, r);
    view_paint(dc);
}

void PrintPreviewWindow::scrollbar_event(Control* bar)
{
    if (bar == &vertical || bar == &horizontal)
        view_repaint();
}

// Prints straight from the open preview with the engine that draws it. Clearing preview_dc sends
// the pages to the printer, and the margin outline, a screen aid, is switched off first.
void PrintPreviewWindow::print_pages(int32_t first, int32_t last)
{
    if (!job || (!layout && !engine))
        return;
    PrintJob& j = *job;
    j.preview_dc = nullptr;
    j.show_margins = false;
    j.first_page = first;
    j.last_page = last;
    // The window may be destroyed while the pages are printed, so self is checked before page is
    // read again.
    const WindowRef self(this);
    if (layout)
        j.text_pages_print(*layout);
    else
        engine->pages_print(j);
    if (!self.alive())
        return;
    // The job's range returns to the page on view instead of the range just printed.
    j.first_page = j.last_page = page;
    view_repaint();
}

void PrintPreviewWindow::page_range_print()
{
    // The dialog needs an upper limit, so nothing opens before the first paint has given a count.
    if (page_count <= 0 || page_count == INT32_MAX)
        return;
    PageRangeDialog d(page_count);
    const WindowRef self(this);
    if (!d.run_over(this) || !self.alive())
        return;
    print_pages(d.first, d.last);
}

void PrintPreviewWindow::command(int32_t id)
{
    switch (id) {
    case PREVIEW_PAGE_ZOOM_IN:
        // The field is updated here because zoom_set leaves it alone. From 1.0 a step in gives
        // 1.1.
        zoom_set(scale + 0.1);
        zoom_field_update();
        return;
    case PREVIEW_PAGE_ZOOM_OUT:
        zoom_set(scale - 0.1);
        zoom_field_update();
        return;
    // The menu option works on outline itself through its address, so only the repaint is left to
    // do.
    case PREVIEW_OUTLINE: view_repaint(); return;
    case PREVIEW_PREVIOUS_PAGE:
    case PREVIEW_NEXT_PAGE:
    case PREVIEW_FIRST_PAGE:
    case PREVIEW_LAST_PAGE:
        // The picture's form has one page and no page items or keys.
        if (no_navigation)
            return;
        if (id == PREVIEW_PREVIOUS_PAGE || id == PREVIEW_NEXT_PAGE)
            page_step(id == PREVIEW_NEXT_PAGE ? 1 : -1);
        else
            page_go(id == PREVIEW_FIRST_PAGE ? 1 : page_count);
        return;
    case PREVIEW_PRINT_PAGE:
        // Tested here as well as in toolbar_build, so the command has no effect in a single-page
        // window even if it arrives another way.
        if (!single_page)
            print_pages(page, page);
        return;
    case PREVIEW_PRINT_RANGE:
        if (!single_page)
            page_range_print();
        return;
    // Print All and Exit have no case here and are handled by the base class.
    default: WindowBase::command(id);
    }
}

void PrintPreviewWindow::context_menu_open(Point screen, bool)
{
    Menu menu;
    menu.check_option_add("Outline printable area", PREVIEW_OUTLINE, &outline, 0);
    // The menu runs while this window could be closed, so self is checked before the choice is
    // acted on.
    const WindowRef self(this);
    MenuOption* chosen = popup_menu_show(&screen, &menu, 0, nullptr);
    if (self.alive() && chosen && chosen->command_id > 0)
        command(chosen->command_id);
}

bool PrintPreviewWindow::on_left_down(int32_t x, int32_t y, uint32_t state)
{
    const Point p(x, y);
    // A drag starts only on the page area; clicks on the scrollbars and the toolbar go to the base
    // class.
    if (!view.contains(p))
        return WindowBase::on_left_down(x, y, state);
    drag_point = p;
    dragging = true;
    return true;
}

bool PrintPreviewWindow::on_left_up(int32_t x, int32_t y, uint32_t state)
{
    const bool was = dragging;
    dragging = false;
    // A release that ends a drag is used up here and the base class does not see it.
    return was || WindowBase::on_left_up(x, y, state);
}

void PrintPreviewWindow::on_mouse_move(int32_t x, int32_t y, uint32_t state)
{
    const Point p(x, y);
    if (corner.contains(p))
        return;
    WindowBase::on_mouse_move(x, y, state);
    if (!dragging)
        return;
    // The button was released where this window got no message, so the drag ends instead of
    // sticking to the pointer.
    if (!(state & INPUT_LEFT)) {
        dragging = false;
        return;
    }
    // The page follows the pointer.
    const WindowRef self(this);
    // Moving the pointer from 200 to 190 raises the scroll value by 10, which shifts the page 10
    // to the left.
    horizontal.value_set(horizontal.value + drag_point.x - x, false);
    vertical.value_set(vertical.value + drag_point.y - y, false);
    if (!self.alive())
        return;
    // Moved along with the pointer, so each message adds only the distance since the previous one.
    drag_point = p;
    view_repaint();
}

int32_t PrintPreviewWindow::cursor_for_point(int32_t x, int32_t y)
{
    // This call gets screen coordinates, unlike the button and move handlers, so the point is
    // converted before the comparison.
    Point p(x, y);
    point_screen_to_client(p);
    if (corner.contains(p)) {
        pf_set_cursor(pf_load_cursor(PF_IDC_NO));
        // Returns at once after setting the cursor, so the base class does not replace it.
        return 0;
    }
    if (view.contains(p)) {
        pf_set_cursor(pf_load_cursor(PF_IDC_SIZEALL));
        return 0;
    }
    return WindowBase::cursor_for_point(x, y);
}

bool PrintPreviewWindow::on_wheel(int32_t x, int32_t y, double lines)
{
    Point p(x, y);
    point_screen_to_drawing(p);
    // The wheel scrolls sideways only over the horizontal bar; anywhere else it moves the vertical
    // one.
    if (horizontal.outer_rect().contains(p))
        return horizontal.mouse_wheel(p, lines);
    return vertical.mouse_wheel(p, lines);
}

// ===== ImagePrintPreviewWindow =====

ImagePrintPreviewWindow::ImagePrintPreviewWindow()
{
    // Set in the constructor because toolbar_build reads them during open. They leave out the page
    // items and the buttons for single pages and ranges.
    no_navigation = true;
    single_page = true;
}

bool ImagePrintPreviewWindow::run(WindowBase* parent, ImagePrintJob& print_job)
{
    if (!print_job.image || !print_job.printer.hdc_get())
        return false;
    // The inherited job stays null for a picture; drawing and has_document use image_job instead.
    image_job = &print_job;
    const bool chosen = modal(parent);
    print_job.preview_dc = nullptr;
    return chosen;
}

// Follows the base version without pages: no range is set and no count is read back. The print
// call draws into dc only because preview_dc is set, and it would print without it.
void ImagePrintPreviewWindow::engine_draw(DeviceContext& dc)
{
    if (!image_job)
        return;
    ImagePrintJob& j = *image_job;
    j.preview_dc = &dc;
    j.preview_zoom = scale;
    j.show_margins = outline != 0;
    j.preview_origin = Point(horizontal.value - view.left, vertical.value - view.top);
    j.preview_page_size = Size(0, 0);
    j.print();
    j.preview_dc = nullptr;
    const Size shown = j.preview_page_size;
    // The bars take the picture's size when one was reported; the line and page steps are not
    // changed here.
    if (shown.width > 0 || shown.height > 0) {
        horizontal.configure(0, shown.width, std::max(1, view.right - view.left + 1), horizontal.value);
        vertical.configure(0, shown.height, std::max(1, view.bottom - view.top + 1), vertical.value);
    }
}

// ===== PageRangeDialog =====

PageRangeDialog::PageRangeDialog(int32_t pages) : page_count(pages)
{
    flags2 |= 0x2 | WINDOW2_ESCAPE_CLOSES;
    size_request_set(85, 19);
    form.text_add(FORM_NEW_ROW, "Enter the beginning and ending page numbers that you want to print.");
    // Both labels share one width group, so the two number fields line up.
    const uint32_t label_group = 1u << FORM_WIDTH_GROUP_SHIFT;
    const auto field = [&](const char* label, int32_t start) {
        form.right_text_add(FORM_NEW_ROW | label_group, label);
        Editbox* e = form.editbox_add(0);
        // The lower bound of 1 for the maximum keeps the range valid when no pages were passed in.
        // on_ok checks the numbers again.
        e->incdec_set(1, std::max(1, pages));
        e->limit_set(5);
        e->text_set(std::to_string(start).c_str());
        return e;
    };
    first_field = field("First page:", 1);
    // The dialog opens with the whole document chosen, for example 1 to 12 for 12 pages.
    last_field = field("Last page:", std::max(1, pages));
    standard_buttons_add(FORM_BUTTONS_WINDOW_DEFAULT);
    form.focus_control = first_field;
}

void PageRangeDialog::refuse(Control* at, const char* text)
{
    refusal = text;
    balloon_refuse(at, text);
}

// Returns true to keep the dialog open after a refusal and false to let it close. Only the first
// problem found is reported.
bool PageRangeDialog::on_ok()
{
    first = first_field->int_get();
    last = last_field->int_get();
    // An empty field is refused by its text length, so the number int_get gives for it does not
    // matter.
    const auto outside = [&](const Editbox* e, int32_t v) {
        return e->text_get_narrow().length == 0 || v < 1 || v > page_count;
    };
    if (outside(first_field, first)) {
        refuse(first_field, "The beginning page number is illegal.");
        return true;
    }
    if (outside(last_field, last)) {
        refuse(last_field, "The ending page number is illegal.");
        return true;
    }
    // Equal numbers pass: 3 to 3 prints one page.
    if (first > last) {
        refusal = "The beginning page number cannot be greater than the ending page number.";
        kx::message_box("Error", refusal.c_str(), 0xA00000, this, nullptr);
        return true;
    }
    refusal.clear();
    return false;
}

// first and last are checked against the page count only when this returns true; after a cancel
// they may hold anything that was typed.
bool PageRangeDialog::run_over(WindowBase* parent)
{
    if (!create(parent, "Print Page Range"))
        return false;
    const WindowRef self(this);
    show();
    const int32_t result = prompt_window_loop(*this);
    if (!self.alive())
        return false;
    return result == DIALOG_RESULT_OK;
}

// ===== The slots =====

bool text_print_preview_run(WindowBase* parent, PrintJob& job, TextLayout& layout)
{
    PrintPreviewWindow w;
    return w.run(parent, job, layout);
}

bool pages_print_preview_run(WindowBase* parent, PrintJob& job, PagePrinter& engine)
{
    // A new window for each call, so page and drag state start afresh, while the scale and outline
    // come back from the settings.
    PrintPreviewWindow w;
    return w.run(parent, job, engine);
}

// Fills only empty slots, so a preview that was installed earlier stays in use.
void print_preview_install(DialogSlots& slots)
{
    if (!slots.text_print_preview)
        slots.text_print_preview = text_print_preview_run;
    if (!slots.pages_print_preview)
        slots.pages_print_preview = pages_print_preview_run;
}

// Clears only the slots that still hold this file's functions.
void print_preview_uninstall(DialogSlots& slots)
{
    if (slots.text_print_preview == text_print_preview_run)
        slots.text_print_preview = nullptr;
    if (slots.pages_print_preview == pages_print_preview_run)
        slots.pages_print_preview = nullptr;
}

} // namespace kx
