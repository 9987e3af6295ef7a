// Printing a help document: the print window with its topic list and
// hyperlink format, and the print job that lays the topics out for the
// page width, divides them into pages, connects the hyperlinks to the
// pages they lead to and prints the pages, the contents and the index.

#include "qdf/qdf_print_window.h"
#include "qdf/qdf_viewer.h"

#include "controls/combo/kx_combobox.h"
#include "controls/edit/kx_editbox.h"
#include "controls/kx_check_box.h"
#include "controls/kx_spacer.h"
#include "controls/list/kx_listbox.h"
#include "dialogs/kx_progress_dialog.h"
#include "draw/kx_device_context.h"
#include "draw/kx_printing.h"
#include "files/paths/kx_narrow_path.h"
#include "platform/gdi/pf_gdi.h"
#include "system/config/kx_globals_ini.h"
#include "system/sound/kx_sound_thread.h"
#include "system/time/kx_ticks.h"
#include "window/kx_error_box.h"
#include "window/kx_window_base.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace kx {

// Runs a print from the window to the finished job. QDFViewer::print shows the window, copies its
// fields into print_settings and calls print_job, which wraps print_job_run so that the screen
// layout comes back however the job ends. The order inside print_job_run is strict: topics are
// laid out against the printer and divided into pages before anchors can be matched to pages, page
// references filled in and pages painted. The contents and index pages read the page numbers those
// steps leave behind. The document is shared with the screen view, so during the job its layout
// belongs to the printer.
const char* const QDF_HARDLINK_FORMATS[6] = {"Disabled", "(page ?)", "(pg. ?)", "(p. ?)", "(p ?)", "(p?)"};

namespace {

// Null when no hook is set; otherwise it is called for each stage, also for those the dialog does
// not show.
QDFPrintProgressHook g_progress_hook = nullptr;

std::string std_of(const String& s) { return s.length > 0 && s.data ? std::string(s.data, size_t(s.length)) : ""; }

bool blank(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
int32_t round_away(double v) { return int32_t(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }

// The format with its first "?" replaced by the number; empty without a
// "?". Every other character, "%" among them, prints as it is.
std::string numbered(const std::string& format, int number)
{
    const size_t q = format.find('?');
    if (q == std::string::npos)
        return std::string();
    // With the number 7, (page ?) becomes (page 7); a second question mark would stay as it is.
    return format.substr(0, q) + std::to_string(number) + format.substr(q + 1);
}

// Folds A to Z only; other bytes pass unchanged, so accented letters have to match exactly in
// equal_i.
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

bool equal_i(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

// Trims each part and keeps empty ones, so the result holds at least one string even for an empty
// text. The contents and index rely on that when they take a level without a test.
std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        std::string level = text.substr(start, at == std::string::npos ? std::string::npos : at - start);
        const size_t a = level.find_first_not_of(" \t");
        const size_t b = level.find_last_not_of(" \t");
        out.push_back(a == std::string::npos ? std::string() : level.substr(a, b - a + 1));
        if (at == std::string::npos)
            break;
        start = at + 1;
    }
    return out;
}

std::string format_number(double v, const char* format)
{
    char text[64];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

// The progress of one job: every stage's text and fraction, shown at most
// every 200 ms (the first at once); the abort flag asked each time.
class Progress {
public:
    bool stage(const char* text, double fraction)
    {
        if (g_progress_hook)
            g_progress_hook(text, fraction);
        const uint32_t now = tick_count();
        // The unsigned difference stays right when the tick counter wraps round. A skipped update
        // still reports an abort request.
        if (shown_ && now - last_ < PROGRESS_THROTTLE_MS)
            return !progress_dialog_abort_requested();
        shown_ = true;
        last_ = now;
        progress_dialog_status_set(text);
        progress_dialog_update(fraction);
        return !progress_dialog_abort_requested();
    }

private:
    bool shown_ = false;
    uint32_t last_ = 0;
};

// The division, anchor, hyperlink, painting and contents steps share this test, so they leave out
// the same topics and their page numbers agree.
bool printable(const QDFDocument& doc, int32_t index)
{
    // The preamble (topic 0) prints only as a document's one topic: it
    // sets the document up and holds nothing to read beside other topics.
    if (index == 0 && doc.topics.count > 1)
        return false;
    return doc.topics.at(index)->noprint == 0;
}

// What the page division reads of one topic's artifacts, made once: the
// keep-together block open at each artifact and its top, and the bounds
// that let each page's walk start at the first artifact that can reach
// the page's last row and stop after the last one.
struct PageIndex {
    std::vector<uint8_t> open;        // a block is open at the artifact
    std::vector<int32_t> block_top;   // its top (INT32_MIN: none drawn yet)
    std::vector<int32_t> max_bottom;  // the greatest bottom up to the artifact
    std::vector<int32_t> min_top;     // the least top from the artifact on

    // A forward pass records the blocks and the greatest bottom so far, a backward pass the least
    // top still to come. Neither bound falls as the index rises, which permits the binary search
    // and the early stop in page_cut. With blocks false no block is ever open.
    void build(const Rendition& page, bool blocks)
    {
        const int n = page.count;
        open.assign(size_t(n), 0);
        block_top.assign(size_t(n), INT32_MIN);
        max_bottom.assign(size_t(n), INT32_MIN);
        min_top.assign(size_t(n), INT32_MAX);
        bool is_open = false, waiting = false;
        int32_t top = INT32_MIN, bottom = INT32_MIN;
        for (int i = 0; i < n; ++i) {
            const Artifact& a = *page.at(i);
            if (a.kind == ARTIFACT_MARK_ON && blocks) {
                is_open = true;
                waiting = true;
                top = INT32_MIN;
            } else if (a.kind == ARTIFACT_MARK_OFF) {
                is_open = false;
            } else if (a.drawable()) {
                // A block's top is that of its first drawable artifact, not of the mark; until one
                // comes it stays INT32_MIN.
                if (is_open && waiting) {
                    top = a.rect.top;
                    waiting = false;
                }
                bottom = std::max(bottom, a.rect.bottom);
            }
            open[size_t(i)] = is_open ? 1 : 0;
            block_top[size_t(i)] = top;
            max_bottom[size_t(i)] = bottom;
        }
        int32_t least = INT32_MAX;
        for (int i = n - 1; i >= 0; --i) {
            const Artifact& a = *page.at(i);
            if (a.drawable())
                least = std::min(least, a.rect.top);
            min_top[size_t(i)] = least;
        }
    }
};

// The cut of the page that starts at y: the last row that belongs to it.
int32_t page_cut(const Rendition& page, const PageIndex& index, int32_t y, int32_t height, int32_t p)
{
    // The last row of a full page, and below it the page's middle row. For y = 0 and a height of
    // 1000 these are 999 and 499.
    const int32_t c = int32_t(std::min<int64_t>(int64_t(y) + height - 1, INT32_MAX));
    const int32_t m = int32_t((int64_t(y) + c) >> 1);
    int64_t cut = c;
    // Nothing before the first artifact whose bottom passes c can straddle it.
    const auto first = std::upper_bound(index.max_bottom.begin(), index.max_bottom.end(), c);
    for (size_t i = size_t(first - index.max_bottom.begin()); i < index.open.size(); ++i) {
        // The least top never falls from here on, so no later artifact can reach row c either.
        if (index.min_top[i] > c)
            break;
        const Artifact& a = *page.at(int(i));
        if (!a.drawable())
            continue;
        const bool open = index.open[i] != 0;
        // Text and bitmaps are kept whole where possible. Other artifacts may be divided between
        // pages unless an open block holds them.
        const bool checked = a.kind == ARTIFACT_TEXT || a.kind == ARTIFACT_BITMAP ||
                             a.kind == ARTIFACT_JUSTIFIED_TEXT || open;
        if (!checked || !(a.rect.top <= c && c < a.rect.bottom))
            continue;
        // A block that begins below the page's top moves to the next page whole; otherwise its
        // artifacts are judged singly. An artifact moves only if it starts in the lower half, so
        // that at most about half a page is left empty. On a page of rows 0 to 999 with p = 15,
        // text from 950 to 1010 puts the cut at 935.
        const int32_t block = index.block_top[i];
        if (open && block != INT32_MIN && block > y)
            cut = std::min<int64_t>(cut, int64_t(block) - p);
        else if (a.rect.top > m)
            cut = std::min<int64_t>(cut, int64_t(a.rect.top) - p);
    }
    return int32_t(std::max<int64_t>(cut, INT32_MIN));
}

// The width of the text in the font selected.
int32_t text_width(DeviceContext& dc, const std::string& text)
{
    return text.empty() ? 0 : dc.text_width_a(text.data(), int(text.size()));
}

void text_at(DeviceContext& dc, const Rect& r, const std::string& text, uint32_t flags)
{
    if (!text.empty())
        dc.text_draw_in_rect_a(r, text.data(), flags, int(text.size()), nullptr);
}

// Twips mapping with the paper's corner at 0,0 (the device's origin is
// the printable area's corner).
void origin_set(DeviceContext& dc, Point offset)
{
    dc.twips_mapping_set();
    // A printable corner 100 pixels in at 600 dpi lies 100 * 1440 / 600 = 240 twips from the
    // paper's edge.
    dc.window_origin_set(Point(round_away(offset.x * 1440.0 / std::max(1, dc.dpi_x())),
                               round_away(offset.y * 1440.0 / std::max(1, dc.dpi_y()))));
}

FontDescriptor sized(const FontDescriptor& base, double size)
{
    FontDescriptor f = base;
    f.size = std::clamp(size, 2.0, 200.0);
    return f;
}

} // namespace

// Fills out with page heights from the top down; a height of 0 or less gives no pages. A last page
// counts in full even if the content ends earlier: with nothing to keep whole, 2500 rows on pages
// of 1000 give 1000, 1000 and 1000.
void qdf_pages_divide(const Rendition& page, int32_t height, int32_t page_height, int32_t p, Vector<int>& out)
{
    out.clear();
    if (page_height < 1)
        return;
    PageIndex blocks, plain;
    blocks.build(page, true);
    bool plain_built = false;
    int32_t y = 0;
    while (y < height) {
        int32_t cut = page_cut(page, blocks, y, page_height, p);
        int64_t h = int64_t(cut) - y + 1;
        // The cut can land above y when a block starts within p rows of the page's top. With p =
        // 15, a block 5 rows below y puts the cut at y - 10, a height of -9.
        if (h <= 0) {
            // Once more with the keep-together blocks ignored.
            if (!plain_built) {
                plain.build(page, false);
                plain_built = true;
            }
            cut = page_cut(page, plain, y, page_height, p);
            h = int64_t(cut) - y + 1;
            // Without progress the loop would never end, so the division stops with the pages
            // found so far.
            if (h <= 0)
                break;
        }
        out.add(int32_t(h));
        y = int32_t(std::min<int64_t>(int64_t(y) + h, INT32_MAX));
    }
}

// Returns the former hook so that the caller can put it back.
QDFPrintProgressHook qdf_print_progress_hook_set(QDFPrintProgressHook hook)
{
    const QDFPrintProgressHook old = g_progress_hook;
    g_progress_hook = hook;
    return old;
}

// ===== The print window =====

QDFPrintWindow::QDFPrintWindow(QDFDocument& doc) : document(&doc)
{
    // With more than one topic the first is the preamble, which does not print, so the list offers
    // the topics from 1 on.
    has_topic_list = doc.topics.count > 1;
    show_font_size = true;
    show_number_position = true;
    show_number_format = true;
    show_toc = true;
    show_index = true;
    show_reverse = true;
}

void QDFPrintWindow::layout_extra()
{
    hardlink_format = form.control_new<ComboboxControl>(FORM_NEW_ROW | (1u << FORM_WIDTH_GROUP_SHIFT));
    hardlink_format->label = String::from_cstr("Hardlink format:");
    hardlink_format->label_width_cache = -1;
    hardlink_format->title_set("Hardlink Format");
    hardlink_format->tip_text_set(
        "This determines how hyperlinks are printed.  Unless \"Disabled\" is chosen, the page number that the "
        "hyperlink refers to will be displayed after the hyperlink.  The question mark is replaced with the "
        "actual page number.");
    for (const char* f : QDF_HARDLINK_FORMATS)
        hardlink_format->entry_add(f, 0, nullptr, 0);
    if (!has_topic_list) {
        topics_spacer = form.spacer_add(0.5);
        return;
    }
    topics = form.check_list_add();
    topics->caption.text_set("Topics");
    topics->title_set("Topics");
    topics->tip_text_set("Only the topics selected here will be printed.");
    topics->menu_button_add();
    for (int32_t i = 1; i < document->topics.count; ++i) {
        const QDFTopic& t = *document->topics.at(i);
        if (!printable(*document, i) || t.commands.data.length == 0)
            continue;
        std::string text = std_of(t.title);
        if (blank(text))
            text = "Topic " + std::to_string(i);
        // The topic's index goes in as the entry's value, which topic_selected compares later; the
        // entry's own position differs from it.
        topics->entry_add(text.c_str(), i, nullptr, 0);
    }
    // A negative current_topic checks the whole list, otherwise only that topic is checked. If it
    // is not listed, nothing is checked and on_ok asks for a choice.
    for (int e = 0; e < topics->count(); ++e)
        if (current_topic < 0 || topics->entry_value_get(e) == current_topic)
            topics->entry_check_set(e, true);
}

// Without a list any topic counts as selected. A topic the list left out counts as not selected,
// even where printable allows it.
bool QDFPrintWindow::topic_selected(int32_t topic) const
{
    if (!topics)
        return true;
    for (int e = 0; e < topics->count(); ++e)
        if (topics->entry_value_get(e) == topic)
            return topics->entry_is_selected(e);
    return false;
}

// Loads or saves the window's position through one path, so both directions use the same section
// and name. Without a settings file it does nothing.
void QDFPrintWindow::position_file_exchange(bool load)
{
    if (settings_path.length == 0)
        return;
    IniSerializer s;
    String wide;
    path_to_wide(settings_path, wide, 0);
    s.set_file(wide);
    s.saving = load ? 0 : 1;
    s.path_enter("Print");
    position_exchange(&s, "WindowPosition");
}

bool QDFPrintWindow::on_ok()
{
    if (topics && topics->selected_count() == 0) {
        error_box_text(this, "You must select at least one topic to print.");
        return true;
    }
    return PrintWindow::on_ok();
}

// ===== The print command =====

bool QDFViewer::print()
{
    WindowBase* w = parent_get();
    if (!w || !is_visible() || flag_test(CONTROL_DISABLED)) {
        system_sound_play("SystemHand");
        return false;
    }
    if (!loaded() || !ensure_compiled() || printing)
        return false;
    // Set while the window and the job run, so that a print command arriving meanwhile is refused
    // by the test above.
    printing = true;
    // The parent can be destroyed while the print window runs; the reference tells whether it is
    // still alive before the job uses it.
    const WindowRef owner(w);
    bool printed = false;
    {
        QDFPrintWindow window(document);
        window.current_topic = current_topic;
        window.settings_path = settings_path;
        print_window_fill(window);
        window.position_file_exchange(true);
        const bool chosen = window.run(w, nullptr);
        // The position and the fields are kept after a cancel as well. The fields must be read
        // before print_job, which takes its values from print_settings.
        window.position_file_exchange(false);
        print_settings_read(window);
        if (chosen && owner.alive()) {
            printed = print_job(window);
            // The job has dropped the screen's layout, so the topic is shown again with no topic
            // marked as current and without a history entry. An index of -1 leads to topic 0.
            const int32_t shown = current_topic;
            current_topic = -1;
            topic_show(std::max(0, shown), QDF_NAV_NO_HISTORY);
        }
    }
    printing = false;
    return printed;
}

void QDFViewer::print_window_fill(QDFPrintWindow& window)
{
    // Building comes first because the lines below write into the window's controls.
    window.build();
    const QDFPrintSettings& p = print_settings;
    window.margin_top->text_set(format_number(p.margin_top, "%.2f").c_str());
    window.margin_bottom->text_set(format_number(p.margin_bottom, "%.2f").c_str());
    window.margin_left->text_set(format_number(p.margin_left, "%.2f").c_str());
    window.margin_right->text_set(format_number(p.margin_right, "%.2f").c_str());
    window.font_size->text_set(format_number(p.font_size, "%.1f").c_str());
    window.number_position->select(std::clamp(p.numbering_position, 0, 6));
    window.number_format->text_set(std_of(p.numbering_format).c_str());
    window.hardlink_format->text_set(std_of(p.hardlink_format).c_str());
    window.print_toc->checked_set(p.print_toc, CHECKED_SET_QUIET);
    window.print_index->checked_set(p.print_index, CHECKED_SET_QUIET);
    window.reverse->checked_set(p.reverse, CHECKED_SET_QUIET);
}

void QDFViewer::print_settings_read(QDFPrintWindow& window)
{
    QDFPrintSettings& p = print_settings;
    p.margin_top = window.margin_get(window.margin_top, p.margin_top);
    p.margin_bottom = window.margin_get(window.margin_bottom, p.margin_bottom);
    p.margin_left = window.margin_get(window.margin_left, p.margin_left);
    p.margin_right = window.margin_get(window.margin_right, p.margin_right);
    p.font_size = window.font_size_get();
    p.numbering_position = window.number_position_get();
    p.numbering_format = window.number_format->text_get_narrow();
    p.hardlink_format = window.hardlink_format->text_get_narrow();
    p.print_toc = window.print_toc->is_checked();
    p.print_index = window.print_index->is_checked();
    p.reverse = window.reverse->is_checked();
}

// Drops each topic's layout and marks the view as having none. The device has to change too,
// because the printer context is a local of print_job_run and no longer exists when print_job
// calls this.
void QDFViewer::screen_layout_restore()
{
    if (WindowBase* w = parent_get())
        document.layout_device = &measure_dc_get(w);
    for (int i = 0; i < document.topics.count; ++i)
        document.topics.at(i)->layout_reset();
    document.variables.clear();
    document.laid_out_topic = -1;
    laid_out_width = -1;
    laid_out_topic = -1;
    rendition = nullptr;
}

// ===== The print job =====

bool QDFViewer::print_job(QDFPrintWindow& window)
{
    // Read before the job, which puts the print size into the shared document.
    const double size = document.default_font.size;
    // A progress dialog that is already open belongs to someone else and is left open at the end.
    const bool opened = !progress_dialog_get();
    if (opened)
        progress_dialog_open(parent_get(), "Print", "Printing...", nullptr, 0);
    const bool printed = print_job_run(window);
    // The screen's layout again: the document's size, no page references,
    // the screen as the layout's device, every topic to be laid out anew.
    document.default_font.size = std::clamp(size, 2.0, 200.0);
    document.hard_link_text.clear();
    screen_layout_restore();
    if (opened)
        progress_dialog_close();
    return printed;
}

bool QDFViewer::print_job_run(QDFPrintWindow& window)
{
    QDFDocument& doc = document;
    const int32_t count = doc.topics.count;
    if (count < 1)
        return false;
    const QDFPrintSettings& settings = print_settings;
    Progress progress;
    PrinterDC printer;
    printer.owner = parent_get();
    // The device context passes from the window to the printer object; clearing the window's
    // handle leaves a single holder.
    if (window.printer_dc) {
        printer.hdc_adopt(window.printer_dc);
        printer.output_path = window.printer_output;
        window.printer_dc = 0;
    }
    if (!printer.hdc_get())
        return false;

    // 1. The printer document.
    if (!progress.stage("Initializing printer", 0.0) || !progress.stage("Starting print job...", 0.0))
        return false;
    if (!printer.print_job_start_a("QDF Document"))
        return false;
    bool ok = false;
    bool started = true;
    // Aborts the job and returns false. The flag keeps a job from being aborted a second time.
    const auto fail = [&]() {
        if (started)
            printer.print_job_abort();
        started = false;
        return false;
    };
    if (!progress.stage("Calculating layout...", 0.01))
        return fail();

    // 2. The printable rectangle in printer pixels (right and bottom
    // exclusive), narrowed to the margins.
    const int dpi_x = std::max(1, printer.dpi_x()), dpi_y = std::max(1, printer.dpi_y());
    // Twips per printer pixel, at 1440 twips to the inch: 2.4 at 600 dpi.
    const double px = 1440.0 / dpi_x, py = 1440.0 / dpi_y;
    const Rect device = printer.printable_rect_get();
    const Size page_size = printer.page_size_get();
    Rect r;
    // Each side takes the tighter of the printable edge and the margin; half an inch at 600 dpi is
    // 300 pixels. The bottom margin counts as at least half an inch, whatever the setting says.
    r.left = std::max(device.left, int32_t(settings.margin_left * dpi_x));
    r.top = std::max(device.top, int32_t(settings.margin_top * dpi_y));
    r.right = std::min(device.right + 1, page_size.width - int32_t(settings.margin_right * dpi_x));
    r.bottom = std::min(device.bottom + 1, page_size.height - int32_t(std::max(settings.margin_bottom, 0.5) * dpi_y));
    if (r.left > r.right || r.top > r.bottom) {
        error_box_text(parent_get(), "Error: invalid print area");
        return fail();
    }

    // 3. The page numbers.
    const double base = std::clamp(settings.font_size, 2.0, 200.0);
    const std::string number_format = std_of(settings.numbering_format);
    const int position = std::clamp(settings.numbering_position, 0, 6);
    // Position 0 turns the numbering off, and so does a format without a question mark, for which
    // numbered returns nothing.
    const bool numbers = position != 0 && number_format.find('?') != std::string::npos;
    Rect number_line;
    uint32_t number_flags = TEXT_VCENTRE;
    if (numbers) {
        // The font's height in pixels: 12 points at 600 dpi make 12 / 72 * 600 = 100. Twice that
        // is taken from the area, one line for the number and one as a gap. Positions 1 to 3 lie
        // at the top and 4 to 6 at the bottom, each from left to right.
        const int32_t h = int32_t(std::ceil(base / 72.0 * dpi_y));
        if (position <= 3) {
            number_line = Rect(r.left, r.top, r.right, r.top + h);
            r.top += 2 * h;
        } else {
            number_line = Rect(r.left, r.bottom - h, r.right, r.bottom);
            r.bottom -= 2 * h;
        }
        if (position == 2 || position == 5)
            number_flags |= TEXT_HCENTRE;
        else if (position == 3 || position == 6)
            number_flags |= TEXT_RIGHT;
        if (r.top > r.bottom) {
            error_box_text(parent_get(), "Error: invalid print area");
            return fail();
        }
    }

    // 4. Everything in twips from here on (inclusive edges).
    const auto twips = [&](const Rect& in) {
        return Rect(round_away(in.left * px), round_away(in.top * py), round_away(in.right * px) - 1,
                    round_away(in.bottom * py) - 1);
    };
    const Rect area = twips(r);
    const Rect number_area = twips(number_line);
    const int32_t content_w = area.right - area.left + 1;
    const int32_t page_h = area.bottom - area.top + 1;
    const std::string link_format = std_of(window.hardlink_format ? window.hardlink_format->text_get_narrow()
                                                                  : settings.hardlink_format);
    {
        // Layout runs before the page numbers are known, so a reference is laid out with two
        // digits: (page ?) becomes (page 99), its space a no-break space. Step 9 writes the real
        // number. Without a question mark the reference is empty.
        std::string sample = std_of(settings.hardlink_format);
        const size_t q = sample.find('?');
        if (q == std::string::npos) {
            sample.clear();
        } else {
            sample.replace(q, 1, "99");
            for (char& ch : sample)
                if (ch == ' ')
                    ch = char(0xA0);
        }
        doc.hard_link_text.clear();
        doc.hard_link_text.append_cstr(sample.c_str());
    }

    // 5. The printer as the layout's device.
    const Point offset = printer.printable_offset_get();
    // The mapping is set before the first topic is laid out, because the layout measures in twips
    // on this device.
    origin_set(printer, offset);
    doc.layout_device = &printer;
    doc.layout_width = content_w;
    doc.default_font.size = base;
    for (int32_t i = 0; i < count; ++i)
        doc.topics.at(i)->layout_reset();
    doc.variables.clear();

    // 6. Every topic laid out for printing.
    char text[160];
    for (int32_t i = 0; i < count; ++i) {
        std::snprintf(text, sizeof text, "Confecting topic %d", int(i + 1));
        if (!progress.stage(text, 0.02 + 0.5 * double(i) / count))
            return fail();
        (void)doc.topic_layout(i, true);
    }

    // 7. Pages.
    const int32_t p = int32_t(std::ceil(px));
    int32_t total_pages = 0;
    for (int32_t i = 0; i < count; ++i) {
        std::snprintf(text, sizeof text, "Dividing pages for topic %d", int(i + 1));
        if (!progress.stage(text, 0.52 + 0.02 * double(i) / count))
            return fail();
        QDFTopic& t = *doc.topics.at(i);
        t.page_heights.clear();
        t.printed_height = 0;
        // Counted from 0 over the printable topics before this one; wherever it is printed, 1 is
        // added.
        t.first_page = total_pages;
        if (!printable(doc, i))
            continue;
        // The content's bottom is its last row, so the height is one more.
        qdf_pages_divide(t.page, t.page.content_bottom + 1, page_h, p, t.page_heights);
        for (int k = 0; k < t.page_heights.count; ++k)
            t.printed_height += *t.page_heights.at(k);
        total_pages += t.page_heights.count;
    }

    // 8. The anchor table: where each topic and each anchor lands.
    int anchors = 0;
    for (int32_t i = 0; i < count; ++i)
        anchors += doc.topics.at(i)->anchors.count;
    HashTable<int, String> pages;
    pages.init(int((anchors + 1) * 1.25));
    for (int32_t i = 0; i < count; ++i) {
        std::snprintf(text, sizeof text, "Building anchor hash table for topic %d", int(i + 1));
        if (!progress.stage(text, 0.54 + 0.02 * double(i) / count))
            return fail();
        const QDFTopic& t = *doc.topics.at(i);
        if (!printable(doc, i))
            continue;
        // Topics go into the same table as anchors, under a key made of their index, so a
        // hyperlink to a topic finds its first page like any other target.
        std::snprintf(text, sizeof text, "topic:%d", int(i));
        pages.set(String::from_cstr(text), t.first_page);
        int32_t start = 0;
        // A page covers the rows from start to end inclusive, and an anchor's value is its row.
        // With heights of 936 and 1000, an anchor at row 936 falls on the second page.
        for (int k = 0; k < t.page_heights.count; ++k) {
            const int32_t end = start + *t.page_heights.at(k) - 1;
            for (auto* b = t.anchors.oldest; b; b = b->next)
                if (b->value >= start && b->value <= end)
                    pages.set(b->key, t.first_page + k);
            start = end + 1;
        }
    }

    // 9. Each hyperlink's page reference gets its page.
    for (int32_t i = 0; i < count; ++i) {
        std::snprintf(text, sizeof text, "Connecting hyperlinks for topic %d", int(i + 1));
        if (!progress.stage(text, 0.56 + 0.02 * double(i) / count))
            return fail();
        QDFTopic& t = *doc.topics.at(i);
        if (!printable(doc, i))
            continue;
        for (int k = 0; k < t.links.count; ++k) {
            const QDFLink& link = *t.links.at(k);
            if (link.page_reference_artifact < 0 || link.page_reference_artifact >= t.page.count)
                continue;
            Artifact& a = *t.page.at(link.page_reference_artifact);
            // A target without a printable page leaves the reference empty. The old advances
            // belonged to the text that was laid out and do not fit the new one, so they go as
            // well.
            const int* found = pages.find_value(qdf_key(link_target(link)));
            const std::string shown = found ? numbered(link_format, *found + 1) : std::string();
            a.text.clear();
            a.text.append_cstr(shown.c_str());
            a.advances.clear();
            a.kind = ARTIFACT_JUSTIFIED_TEXT;
        }
    }

    // 10. The pages, in order or reversed.
    int32_t selected_pages = 0;
    // Serves the progress fraction only; the page numbers do not depend on the selection.
    for (int32_t i = 0; i < count; ++i)
        if (printable(doc, i) && window.topic_selected(i))
            selected_pages += doc.topics.at(i)->page_heights.count;
    const FontDescriptor number_font = sized(doc.default_font, base);
    const int step = settings.reverse ? -1 : 1;
    int32_t done = 0;
    for (int32_t n = 0; n < count; ++n) {
        // Reversing turns round the topics here and the pages within each topic below, while a
        // page keeps its number.
        const int32_t i = step > 0 ? n : count - 1 - n;
        QDFTopic& t = *doc.topics.at(i);
        if (!printable(doc, i) || !window.topic_selected(i))
            continue;
        const int32_t pages_in = t.page_heights.count;
        // The first row of each page in the topic: heights of 936 and 1000 start at 0 and 936.
        std::vector<int32_t> starts(size_t(pages_in), 0);
        for (int k = 1; k < pages_in; ++k)
            starts[size_t(k)] = starts[size_t(k - 1)] + *t.page_heights.at(k - 1);
        const int32_t justify = t.justify_offset(page_h);
        for (int32_t m = 0; m < pages_in; ++m) {
            const int32_t k = step > 0 ? m : pages_in - 1 - m;
            // Numbers run over the printable topics whether selected or not, so references and
            // contents stay right when only some topics print.
            const int32_t number = t.first_page + k + 1;
            std::snprintf(text, sizeof text, "Printing page #%d of %d (topic #%d page #%d of %d)", int(number),
                          int(total_pages), int(i + 1), int(k + 1), int(pages_in));
            if (!progress.stage(text, 0.58 + 0.39 * double(done) / std::max(1, selected_pages)))
                return fail();
            if (!printer.print_page_start()) {
                started = false;
                return false;
            }
            // The mapping is set again on each page, before the clip and the scroll, which are
            // both in twips.
            origin_set(printer, offset);
            // A shortened page ends above the area's bottom, and the clip keeps the rows of the
            // next page from showing there.
            printer.clip_push_rect(Rect(area.left, area.top, area.right, area.top + *t.page_heights.at(k) - 1));
            // Moves the page's first row to the area's top. With a start of 936, a top of 1440 and
            // no justification the scroll is -504, which puts row 936 at 1440.
            t.page.scroll = Point(-area.left, starts[size_t(k)] - area.top - justify);
            t.page.paint(&printer);
            printer.clip_pop();
            // A topic with suppress set prints without numbers, but its pages still count.
            if (numbers && !t.suppress) {
                const std::string shown = numbered(number_format, number);
                if (printer.font_push(number_font, true)) {
                    text_at(printer, number_area, shown, number_flags);
                    printer.font_pop();
                }
            }
            if (!printer.print_page_end()) {
                started = false;
                return false;
            }
            ++done;
        }
    }

    // 11. The contents and the index.
    if (settings.print_toc) {
        if (!progress.stage("Printing Table of Contents", 0.98))
            return fail();
        if (!print_contents_pages(printer, area, px, offset))
            return false;
    }
    if (settings.print_index) {
        if (!print_index_pages(printer, area, px, offset, pages))
            return false;
    }
    ok = printer.print_job_end();
    started = false;
    return ok;
}

namespace {

// The leader and the number of one contents or index line.
void leader_draw(DeviceContext& dc, int32_t text_right, int32_t number_left, int32_t dot_step, int32_t stop_gap,
                 int32_t top, int32_t bottom)
{
    // Dots stand on multiples of dot_step, so they line up from one line to the next. With a step
    // of 180 and text ending at 1000 the first dot stands at 1080; the row stops stop_gap before
    // the number.
    const int64_t first = std::max<int64_t>(0, int64_t(text_right) + 1);
    int32_t x = int32_t(((first + dot_step - 1) / dot_step) * dot_step);
    for (; x < number_left - stop_gap; x += dot_step)
        text_at(dc, Rect(x, top, x + dot_step, bottom), ".", TEXT_NO_CLIP);
}

} // namespace

// Lists printable topics that have a title and no ofptoc mark, in document order and regardless of
// the selection. Backslashes in a title separate its levels, and a parent level gets a line of its
// own unless the entry before already stood under it.
bool QDFViewer::print_contents_pages(PrinterDC& printer, const Rect& area, double px, Point offset)
{
    QDFDocument& doc = document;
    const double base = std::clamp(print_settings.font_size, 2.0, 200.0);
    // With a base of 10 the entries are set at 12 and the heading at 12 * 1.4 = 16.8.
    const FontDescriptor entry_font = sized(doc.default_font, base * 1.2);
    const FontDescriptor heading_font = sized(doc.default_font, entry_font.size * 1.4);
    bool page_open = false, first_page = true;
    int32_t y = area.top;
    std::vector<std::string> previous;
    int32_t line_h = 0, dot_step = 180, nine = 0, heading_h = 0;
    // Ends the open page, if there is one, before the next starts. Only the first page carries the
    // heading and leaves two heading heights for it; later pages begin at the area's top.
    const auto page_start = [&]() {
        if (page_open && !printer.print_page_end())
            return false;
        page_open = false;
        if (!printer.print_page_start())
            return false;
        page_open = true;
        origin_set(printer, offset);
        y = area.top;
        if (FontData* h = printer.font_push(heading_font, true)) {
            heading_h = h->height;
            if (first_page)
                text_at(printer, Rect(area.left, y, area.right, y + heading_h), "Table Of Contents", TEXT_HCENTRE);
            printer.font_pop();
        }
        if (first_page)
            y += 2 * heading_h;
        first_page = false;
        return true;
    };
    FontData* f = nullptr;
    // Pushed anew for each line, because page_start may have begun another page in between; each
    // success needs its own pop. Line height, dot spacing and digit width are measured on the
    // printer at the same time.
    const auto entry_font_push = [&]() {
        f = printer.font_push(entry_font, true);
        if (f) {
            line_h = int32_t(std::ceil(f->height * 1.2 + px));
            dot_step = std::max(180, 3 * text_width(printer, "."));
            nine = text_width(printer, "9");
        }
        return f != nullptr;
    };
    for (int32_t i = 0; i < doc.topics.count; ++i) {
        const QDFTopic& t = *doc.topics.at(i);
        const std::string title = std_of(t.title);
        if (!printable(doc, i) || blank(title) || t.ofptoc)
            continue;
        const std::vector<std::string> levels = split(title, '\\');
        // Each turn prints one line: a missing parent, followed by another turn, or the entry
        // itself. After Guide\Setup\Disk, the title Guide\Network\Cards shares one level, so
        // Network prints first at an indent of 360 and Cards follows at 720 with the page number.
        for (;;) {
            if (!page_open || y > area.bottom - line_h) {
                if (!page_start())
                    return false;
            }
            if (!entry_font_push())
                break;
            size_t k = 0;
            while (k + 1 < levels.size() && k < previous.size() && equal_i(levels[k], previous[k]))
                ++k;
            const int32_t indent = area.left + int32_t(k) * 360;
            // The width of five digits is kept free of title text at the right edge for the page
            // number.
            const int32_t clip_right = area.right - 5 * nine;
            if (k + 1 < levels.size()) {
                text_at(printer, Rect(indent, y, clip_right, y + line_h - 1), levels[k], 0);
                previous.resize(k);
                previous.push_back(levels[k]);
                y += line_h;
                printer.font_pop();
                continue;
            }
            const std::string number = std::to_string(t.first_page + 1);
            const int32_t number_w = text_width(printer, number);
            text_at(printer, Rect(area.right - number_w, y, area.right, y + line_h - 1), number, TEXT_RIGHT);
            const int32_t right = std::min(clip_right, indent + text_width(printer, levels[k]));
            text_at(printer, Rect(indent, y, clip_right, y + line_h - 1), levels[k], 0);
            leader_draw(printer, right, area.right - number_w, dot_step, dot_step, y, y + line_h - 1);
            previous = levels;
            y += line_h;
            printer.font_pop();
            break;
        }
    }
    // If no topic qualified, no page was opened and the result is still success.
    return !page_open || printer.print_page_end();
}

bool QDFViewer::print_index_pages(PrinterDC& printer, const Rect& area, double px, Point offset,
                                  const HashTable<int, String>& pages)
{
    QDFDocument& doc = document;
    const double base = std::clamp(print_settings.font_size, 2.0, 200.0);
    const FontDescriptor entry_font = sized(doc.default_font, base);
    const FontDescriptor heading_font = sized(doc.default_font, base * 1.4);
    struct Entry {
        std::string key, keyword;
    };
    std::vector<Entry> entries;
    for (auto* b = doc.index_keywords.oldest; b; b = b->next) {
        Entry e;
        e.keyword = std_of(b->value.keyword);
        // The sort key drops quotes and turns commas into tabs, which sort below the space. So
        // disk,format comes ahead of disk drive and stays with disk; with the comma kept it would
        // come after.
        for (char ch : e.keyword)
            if (ch != '"')
                e.key.push_back(ch == ',' ? '\t' : lower(ch));
        entries.push_back(e);
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
    if (entries.empty())
        return true;
    const int32_t width = area.right - area.left + 1;
    // A page narrower than one 3-inch column still takes one column.
    const int32_t columns = std::max(1, width / 4320);
    // Columns lie 288 twips apart. A width of 9360 holds 9360 / 4320 = 2 columns of (9360 - 576 +
    // 288) / 2 = 4536, and 4536 + 288 + 4536 is 9360 again.
    const int32_t column_w = std::max(1, (width - 288 * columns + 288) / columns);
    bool page_open = false, first_page = true;
    int32_t column = 0, y = area.top, columns_top = area.top, heading_h = 0, line_h = 0;
    std::vector<std::string> previous;
    const auto page_start = [&]() {
        if (page_open && !printer.print_page_end())
            return false;
        page_open = false;
        if (!printer.print_page_start())
            return false;
        page_open = true;
        origin_set(printer, offset);
        if (FontData* h = printer.font_push(heading_font, true)) {
            heading_h = h->height;
            if (first_page)
                text_at(printer, Rect(area.left, area.top, area.right, area.top + heading_h), "Index", TEXT_HCENTRE);
            printer.font_pop();
        }
        first_page = false;
        // Room for the heading is left on each index page, also on those that do not print it.
        columns_top = area.top + 2 * heading_h;
        column = 0;
        y = columns_top;
        return true;
    };
    for (const Entry& e : entries) {
        const std::vector<std::string> levels = split(e.keyword, ',');
        for (;;) {
            if (!page_open && !page_start())
                return false;
            FontData* f = printer.font_push(entry_font, true);
            if (!f)
                return false;
            line_h = int32_t(std::ceil(f->height + px));
            const int32_t dot_w = text_width(printer, ".");
            const int32_t dot_step = std::max(180, 3 * dot_w);
            // A line that does not fit goes to the next column or page, and another turn tries the
            // same line there. The entry font is popped first and pushed again at the top of the
            // loop.
            if (y >= area.bottom - line_h) {
                printer.font_pop();
                if (++column >= columns) {
                    if (!page_start())
                        return false;
                } else {
                    y = columns_top;
                }
                continue;
            }
            const int32_t left = area.left + column * (column_w + 288);
            const int32_t right = left + column_w - 1;
            size_t k = 0;
            // Levels shared with the line before are not repeated. After disk,format, the keyword
            // disk,repair prints only repair, at an indent of 360.
            while (k + 1 < levels.size() && k < previous.size() && equal_i(levels[k], previous[k]))
                ++k;
            const int32_t indent = left + int32_t(k) * 360;
            if (k + 1 < levels.size()) {
                text_at(printer, Rect(indent, y, right, y + line_h - 1), levels[k], 0);
                previous.resize(k);
                previous.push_back(levels[k]);
                y += line_h;
                printer.font_pop();
                continue;
            }
            text_at(printer, Rect(indent, y, right, y + line_h - 1), levels[k], 0);
            // The page is looked up under i: and the keyword in lower case. A keyword without such
            // an anchor in the table prints with neither dots nor number.
            std::string key = "i:" + e.keyword;
            for (char& ch : key)
                ch = lower(ch);
            if (const int* page = pages.find_value(String::from_cstr(key.c_str()))) {
                const std::string number = std::to_string(*page + 1);
                const int32_t number_w = text_width(printer, number);
                text_at(printer, Rect(right - number_w, y, right, y + line_h - 1), number, TEXT_RIGHT);
                const int32_t text_right = std::min(right, indent + text_width(printer, levels[k]));
                // The gap before the number is half a step plus half a dot: a step of 180 and a
                // dot of 60 leave 120.
                leader_draw(printer, text_right, right - number_w, dot_step, (dot_step + dot_w) / 2, y,
                            y + line_h - 1);
            }
            previous = levels;
            y += line_h;
            printer.font_pop();
            break;
        }
    }
    return !page_open || printer.print_page_end();
}

} // namespace kx
