#pragma once
// The print preview: one page of a print job at a time at a
// scale of 0.1 to 10.0, scrolled by its scrollbars or dragged, with a
// toolbar to print everything, the current page or a range of pages, to
// step through the pages and to zoom. The pages are drawn by the job's own
// engine into the window's painting context: the text job for an
// editbox's print, a page engine for the tree's print, the image job for
// a picture (no pages to step through or print alone).
//
// Subsystem 10 names these windows, but every path to them starts in a
// print window of the dialog kit and the range dialog is a dialog window,
// so they live here. They keep their place, scale, outline and toolbar in
// globals.ini under "PrintPreview".
//
// GUI thread only.

#include "controls/bars/kx_toolbar_hosts.h"
#include "controls/combo/kx_combobox.h"
#include "controls/kx_scrollbar.h"
#include "dialogs/kx_dialog_window.h"
#include "window/kx_window_base.h"

#include <cstdint>
#include <string>

namespace kx {

class Editbox;
class ImagePrintJob;
class PagePrinter;
class PrintJob;
class PrintPreviewWindow;
class TextLayout;
struct DialogSlots;

// Commands.
constexpr int32_t PREVIEW_PRINT_ALL = 11021;
constexpr int32_t PREVIEW_EXIT = 11022;
constexpr int32_t PREVIEW_PRINT_PAGE = 11467;
constexpr int32_t PREVIEW_PRINT_RANGE = 11520;
constexpr int32_t PREVIEW_FIRST_PAGE = 11368;
constexpr int32_t PREVIEW_PREVIOUS_PAGE = 11179;
constexpr int32_t PREVIEW_NEXT_PAGE = 11180;
constexpr int32_t PREVIEW_LAST_PAGE = 11369;
constexpr int32_t PREVIEW_PAGE_ZOOM_IN = 11013;
constexpr int32_t PREVIEW_PAGE_ZOOM_OUT = 11014;
constexpr int32_t PREVIEW_OUTLINE = 11016;
constexpr double PRINT_PREVIEW_SCALE_MIN = 0.1;
constexpr double PRINT_PREVIEW_SCALE_MAX = 10.0;
// Held page and zoom buttons repeat this often (after the toolbar's
// 400 ms).
constexpr uint32_t PRINT_PREVIEW_REPEAT_MS = 180;

// "%d", or "%d/%d" once the page count is known.
std::string print_preview_page_text(int32_t page, int32_t page_count);
// The scale with six decimals, trailing zeros and point removed.
std::string print_preview_scale_text(double scale);

// The toolbar's page and zoom fields: what is typed in them goes to the
// preview at once.
class PreviewField : public ComboboxControl {
public:
    PrintPreviewWindow* preview = nullptr;
    void change_after(Control* changed) override;
};

class PrintPreviewWindow : public WindowBase {
public:
    PrintPreviewWindow();
    ~PrintPreviewWindow() override;

    // ===== Members =====
    int32_t page = 1;
    int32_t page_count = INT32_MAX; // not known before the first paint
    double scale = 1.0;
    Rect view;   // where the page is drawn (client, logical)
    Rect corner; // the square between the scrollbars
    Point drag_point;
    bool dragging = false;
    uint8_t outline = 0; // the menu's "Outline printable area"
    bool no_navigation = false;
    bool single_page = false;
    ScrollbarControl vertical;
    ScrollbarControl horizontal;
    ToolbarWindow toolbar_window;
    PreviewField* page_field = nullptr;
    PreviewField* zoom_field = nullptr;
    PrintJob* job = nullptr;
    TextLayout* layout = nullptr;   // the text form's engine
    PagePrinter* engine = nullptr;  // the tree form's
    // How often the view was asked to repaint (tests read it).
    int32_t repaints = 0;
    // Set while the preview itself writes a field.
    bool fields_updating = false;

    // The text form: false at once for nothing to print; true when the
    // user chose "Print All".
    bool run(WindowBase* parent, PrintJob& print_job, TextLayout& text);
    // The tree form (pages drawn by the engine).
    bool run(WindowBase* parent, PrintJob& print_job, PagePrinter& pages);

    // Parent, title, style, settings, toolbar and scrollbars; the window
    // to the front.
    bool open(WindowBase* parent);
    // Clamped to 1..page count; a repaint and the page field when it
    // changed.
    void page_go(int32_t to, bool field = true);
    void page_step(int32_t delta) { page_go(page + delta); }
    // The scale (PrintPreviewWindow::scale_set of the Part; WindowBase
    // has a scale_set of its own), clamped to 0.1..10.0; stored and
    // repainted when it changed.
    void zoom_set(double to);
    void page_field_update();
    void zoom_field_update();
    void settings_exchange(bool saving);
    // The form's engine prints pages first..last to the printer.
    virtual void print_pages(int32_t first, int32_t last);
    // The Print Page Range dialog, then the pages it chose.
    void page_range_print();
    // A field's text was changed by the user.
    void field_changed(PreviewField* field);
    // The page, scrollbars and corner into dc (the window's paint).
    virtual void view_paint(DeviceContext& dc);
    void view_repaint();
    // View, corner and scrollbars for the client size.
    void view_layout();

    // ===== Window operations =====
    using WindowBase::run;
    void on_closing() override;
    void command(int32_t id) override;
    bool on_left_down(int32_t x, int32_t y, uint32_t state) override;
    bool on_left_up(int32_t x, int32_t y, uint32_t state) override;
    void on_mouse_move(int32_t x, int32_t y, uint32_t state) override;
    int32_t cursor_for_point(int32_t x, int32_t y) override;
    bool on_wheel(int32_t x, int32_t y, double lines) override;
    void on_size(int32_t width, int32_t height) override;
    void context_menu_open(Point screen, bool keyboard) override;
    void client_paint(DeviceContext& dc, const Rect& r) override;
    void scrollbar_event(Control* bar) override;

protected:
    // The engine draws the current page into dc.
    virtual void engine_draw(DeviceContext& dc);
    virtual bool has_document() const { return job != nullptr; }
    // The modal loop over the open window; true for "Print All".
    bool modal(WindowBase* parent);

private:
    void toolbar_build();
};

// A picture's preview: no pages to step through, nothing to print alone.
class ImagePrintPreviewWindow : public PrintPreviewWindow {
public:
    ImagePrintPreviewWindow();
    using PrintPreviewWindow::run;
    ImagePrintJob* image_job = nullptr;
    // False at once without a picture; true when the user chose "Print
    // All". The job's preview context is cleared afterwards.
    bool run(WindowBase* parent, ImagePrintJob& print_job);
    void print_pages(int32_t, int32_t) override {}

protected:
    void engine_draw(DeviceContext& dc) override;
    bool has_document() const override { return image_job != nullptr; }
};

// The Print Page Range dialog over the preview: the first and last page
// (1..page count). OK refuses a number outside the pages or a first page
// after the last and stays open.
class PageRangeDialog : public DialogWindow {
public:
    explicit PageRangeDialog(int32_t pages);
    bool on_ok() override;
    // The numbers chosen; true when the dialog ended with OK.
    bool run_over(WindowBase* parent);

    int32_t page_count = 0;
    int32_t first = 1;
    int32_t last = 1;
    Editbox* first_field = nullptr;
    Editbox* last_field = nullptr;
    // The last refusal shown (tests read it).
    std::string refusal;

private:
    void refuse(Control* at, const char* text);
};

// The slots of the dialog kit: the text and the page-engine previews.
bool text_print_preview_run(WindowBase* parent, PrintJob& job, TextLayout& layout);
bool pages_print_preview_run(WindowBase* parent, PrintJob& job, PagePrinter& engine);
void print_preview_install(DialogSlots& slots);
void print_preview_uninstall(DialogSlots& slots);

} // namespace kx
