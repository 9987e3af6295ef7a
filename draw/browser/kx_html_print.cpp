// Printing a laid-out HTML document page by page.

#include "draw/browser/kx_html_print.h"

#include "core/text/kx_codepage.h"
#include "draw/browser/kx_html_doc_tree.h"
#include "draw/browser/kx_html_view.h"
#include "platform/gdi/pf_gdi.h"

#include <algorithm>
#include <cmath>

namespace kx {

namespace {

// The header and footer: a small face of the interface, in points.
constexpr double k_line_points = 9.0;
// From this many blocks in the body on, each page is drawn with only its
// own blocks.
constexpr size_t k_split_blocks_min = 24;

std::u16string u16_of(const std::string& utf8)
{
    String s;
    s.set(utf8.data(), static_cast<int>(utf8.size()));
    return utf16_of_utf8(s);
}

std::u16string number_text(int32_t n)
{
    const std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

} // namespace

std::vector<int32_t> html_page_tops(const std::vector<std::pair<int32_t, int32_t>>& lines, int32_t height,
                                    int32_t page_height)
{
    std::vector<int32_t> tops;
    if (height <= 0)
        return tops;
    page_height = std::max<int32_t>(1, page_height);
    int32_t top = 0;
    size_t next = 0; // the first line that does not end above the page's top
    while (top < height) {
        tops.push_back(top);
        const int32_t limit = top + page_height;
        if (limit >= height)
            break;
        // The lowest bottom at or above the limit, of a line that starts on
        // this page; a break there cuts no line when no other line spans it.
        while (next < lines.size() && lines[next].second <= top)
            ++next;
        int32_t best = top;
        for (size_t i = next; i < lines.size() && lines[i].first < limit; ++i) {
            if (lines[i].second <= limit)
                best = std::max(best, lines[i].second);
        }
        // A break must not fall inside another line (lines of columns or
        // floats may overlap in height): move it up above such a line.
        bool moved = true;
        while (moved && best > top) {
            moved = false;
            for (size_t i = next; i < lines.size() && lines[i].first < limit; ++i) {
                if (lines[i].first < best && lines[i].second > best) {
                    best = lines[i].first;
                    moved = true;
                }
            }
        }
        top = best > top ? best : limit;
    }
    return tops;
}

std::u16string html_print_line_expand(const std::u16string& text, int32_t page, int32_t pages,
                                      const std::u16string& title)
{
    std::u16string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c != u'&' || i + 1 >= text.size()) {
            out += c;
            continue;
        }
        const char16_t f = text[++i];
        if (f == u'p')
            out += number_text(page);
        else if (f == u'P')
            out += number_text(pages);
        else if (f == u'w')
            out += title;
        else if (f == u'&')
            out += u'&';
        else {
            out += c;
            out += f;
        }
    }
    return out;
}

namespace {

// Where a page's parts go on the job's printer, in its device pixels.
struct PageArea {
    Size dpi;
    Point offset;
    Rect area;   // the document's part of the text area
    int line_h = 0;
    int width = 0;
    int text_height = 0;
};

// The printer (through the print dialog unless the job has a DC or the
// request says not to ask) and its page's parts; false when cancelled or
// no room is left for the document.
bool page_area_get(PrintJob& job, const HtmlPrintRequest& request, PageArea& a)
{
    PrinterDC& printer = job.printer;
    if (!printer.hdc_get() &&
        !printer.print_dialog_attach(job.owner_window, job.dialog_options | (request.no_dialog ? PRINT_DIALOG_DEFAULT : 0),
                                     nullptr, nullptr))
        return false;
    a.dpi = printer.logical_dpi();
    a.offset = printer.printable_offset_get();
    a.area = job.text_rect_get();
    a.line_h = static_cast<int>(std::ceil(k_line_points / 72.0 * std::max(1, a.dpi.height)));
    if (!request.header.empty())
        a.area.top += 2 * a.line_h;
    if (!request.footer.empty())
        a.area.bottom -= 2 * a.line_h;
    a.width = a.area.right - a.area.left + 1;
    a.text_height = a.area.bottom - a.area.top + 1;
    return a.width >= 1 && a.text_height >= a.line_h;
}

// The pages of a view laid out for the printer, doc_height device pixels
// high.
bool pages_print_laid(HtmlView& view, int doc_height, PrintJob& job, const HtmlPrintRequest& request,
                      const PageArea& a)
{
    PrinterDC& printer = job.printer;
    const HtmlDocTree& tree = view.tree();
    const Size dpi = a.dpi;
    const Point offset = a.offset;
    const Rect area = a.area;
    const int line_h = a.line_h;
    const int width = a.width;
    const int text_height = a.text_height;
    const double scale = std::max(1, dpi.height) / 96.0;

    std::vector<std::pair<int32_t, int32_t>> lines;
    for (const HtmlMapLine& l : view.layout_map().lines)
        lines.emplace_back(l.top, l.bottom);
    std::sort(lines.begin(), lines.end());
    const int32_t doc_units = static_cast<int32_t>(std::ceil(doc_height / scale));
    const int32_t page_units = std::max<int32_t>(1, static_cast<int32_t>(text_height / scale));
    const std::vector<int32_t> tops = html_page_tops(lines, doc_units, page_units);
    if (tops.empty())
        return false;
    const int32_t pages = static_cast<int32_t>(tops.size());
    const std::u16string title = u16_of(tree.title());

    std::u16string name = job.document_name.length > 0
                              ? std::u16string(job.document_name.data_w(), static_cast<size_t>(job.document_name.length / 2))
                              : title;
    if (!printer.print_job_start(name.c_str()))
        return false;
    FontDescriptor line_font(job.font_face.length > 0 ? job.font_face.data : nullptr, 0, k_line_points);

    // The engine walks its whole tree on every draw: each page of a long
    // document is drawn with only the body's blocks on and next to that
    // page, the others passed over, so that a page costs what it holds. A
    // document whose body holds bare text or few blocks is drawn whole.
    const HtmlDocNode& body = tree.nodes[static_cast<size_t>(HtmlDocTree::BODY)];
    struct Block {
        int32_t node;
        int32_t top;
        int32_t bottom;
    };
    std::vector<Block> blocks;
    bool split = body.children.size() >= k_split_blocks_min;
    // Each block's extent from the layout map's runs (a block without text
    // or pictures has none; it goes with the blocks around it).
    std::vector<int32_t> body_child_of(tree.nodes.size(), -1);
    if (split) {
        for (size_t c = 0; c < body.children.size(); ++c)
            body_child_of[static_cast<size_t>(body.children[c])] = static_cast<int32_t>(c);
        for (size_t n = 0; n < tree.nodes.size(); ++n) {
            if (body_child_of[n] >= 0)
                continue;
            // The nodes come after their parents: the parent's answer is known.
            const int32_t up = tree.nodes[n].parent;
            if (up >= 0 && static_cast<size_t>(up) < n && up != HtmlDocTree::BODY)
                body_child_of[n] = body_child_of[static_cast<size_t>(up)];
        }
    }
    std::vector<Block> by_child;
    for (size_t c = 0; c < body.children.size() && split; ++c) {
        const HtmlDocNode& n = tree.nodes[static_cast<size_t>(body.children[c])];
        if (n.is_text() && n.text.find_first_not_of(" \t\r\n") != std::string::npos)
            split = false;
        by_child.push_back({body.children[c], -1, -1});
    }
    if (split) {
        for (const HtmlMapRun& r : view.layout_map().runs) {
            const int32_t node = r.block >= 0 ? r.block : r.node;
            if (node < 0 || static_cast<size_t>(node) >= body_child_of.size() || body_child_of[static_cast<size_t>(node)] < 0)
                continue;
            Block& b = by_child[static_cast<size_t>(body_child_of[static_cast<size_t>(node)])];
            b.top = b.top < 0 ? r.y : std::min(b.top, r.y);
            b.bottom = std::max(b.bottom, r.y + r.height);
        }
        for (size_t c = 0; c < by_child.size(); ++c) {
            if (!tree.nodes[static_cast<size_t>(by_child[c].node)].is_text()) {
                blocks.push_back(by_child[c]);
            }
        }
    }

    bool ok = true;
    // Every block starts hidden; each page shows its own while it draws.
    std::vector<int32_t> shown;
    if (split) {
        for (const Block& b : blocks)
            shown.push_back(b.node);
        view.nodes_draw_hidden_set(shown, true);
    }
    for (int32_t p = 0; p < pages; ++p) {
        const int32_t top = tops[static_cast<size_t>(p)];
        const int32_t bottom = p + 1 < pages ? tops[static_cast<size_t>(p) + 1] : doc_units;
        if (!printer.print_page_start()) {
            ok = false;
            break;
        }
        // The view draws in device pixels, measured from the printable
        // area's corner: the window origin is set aside while it does.
        printer.window_origin_push(Point(0, 0));
        const int x = area.left - offset.x;
        const int y0 = area.top - offset.y;
        PfRect clip;
        clip.left = x;
        clip.top = y0;
        clip.right = x + width;
        clip.bottom = y0 + std::min(text_height, static_cast<int>(std::ceil((bottom - top) * scale)));
        // The text area is first filled with the paper's white. Nothing
        // shows of it, but the PDF surface then keeps the page's painted
        // area as one rectangle instead of uniting every word's box into
        // it, a cost that grows with the square of the words on the page.
        {
            const HBRUSH paper = pf_create_solid_brush(0xFFFFFF);
            pf_fill_rect(printer.hdc_get(), clip, paper);
            pf_delete_object(paper);
        }
        bool drawn = false;
        if (split) {
            // The blocks that reach the page, with one on either side.
            size_t first = blocks.size();
            size_t last = 0;
            for (size_t i = 0; i < blocks.size(); ++i) {
                if (blocks[i].top >= 0 && blocks[i].bottom >= top && blocks[i].top <= bottom) {
                    first = std::min(first, i);
                    last = std::max(last, i);
                }
            }
            if (first < blocks.size()) {
                first = first > 0 ? first - 1 : 0;
                last = std::min(blocks.size() - 1, last + 1);
                while (first < last && blocks[first].top < 0)
                    ++first;
                // The whole layout drawn with only the page's blocks shown.
                shown.clear();
                for (size_t i = first; i <= last; ++i)
                    shown.push_back(blocks[i].node);
                view.nodes_draw_hidden_set(shown, false);
                view.draw(printer.hdc_get(), x, y0 - static_cast<int>(std::lround(top * scale)), clip);
                view.nodes_draw_hidden_set(shown, true);
                drawn = true;
            }
        }
        if (!drawn)
            view.draw(printer.hdc_get(), x, y0 - static_cast<int>(std::lround(top * scale)), clip);
        printer.window_origin_pop();
        if (printer.font_push(line_font, false)) {
            if (!request.header.empty()) {
                const std::u16string t = html_print_line_expand(request.header, p + 1, pages, title);
                const Rect r(job.text_rect_get().left, job.text_rect_get().top, job.text_rect_get().right,
                             job.text_rect_get().top + line_h - 1);
                printer.text_draw_w(r, t.c_str(), 0, static_cast<int>(t.size()));
            }
            if (!request.footer.empty()) {
                const std::u16string t = html_print_line_expand(request.footer, p + 1, pages, title);
                const Rect r(job.text_rect_get().left, job.text_rect_get().bottom - line_h + 1,
                             job.text_rect_get().right, job.text_rect_get().bottom);
                printer.text_draw_w(r, t.c_str(), 0, static_cast<int>(t.size()));
            }
            printer.font_pop();
        }
        if (!printer.print_page_end()) {
            ok = false;
            break;
        }
        ++job.page_count;
    }
    if (!printer.print_job_end())
        ok = false;
    return ok && job.page_count > 0;
}

// The pages of the view's document, laid out for the printer; the view
// shows its document as before afterwards.
bool pages_print(HtmlView& view, PrintJob& job, const HtmlPrintRequest& request, const PageArea& a)
{
    const int doc_height = view.device_layout_begin(std::max(1, a.dpi.height), a.width, a.text_height);
    const bool ok = doc_height > 0 && pages_print_laid(view, doc_height, job, request, a);
    view.device_layout_end();
    return ok;
}

} // namespace

bool html_document_print(const HtmlDocTree& tree, PrintJob& job, const HtmlPrintRequest& request)
{
    job.page_count = 0;
    PageArea a;
    if (!page_area_get(job, request, a))
        return false;
    // A view of its own at the printer's DPI: one CSS pixel is 1/96 inch
    // on paper. The width first, so that the load lays the document out
    // once, at it.
    HtmlView view;
    if (request.policy)
        view.policy_set(*request.policy);
    view.device_dpi_set(std::max(1, a.dpi.height));
    view.viewport_height_set(a.text_height);
    (void)view.layout(a.width);
    view.load_tree(tree);
    return pages_print(view, job, request, a);
}

bool html_view_print(HtmlView& view, PrintJob& job, const HtmlPrintRequest& request)
{
    job.page_count = 0;
    PageArea a;
    if (!page_area_get(job, request, a))
        return false;
    return pages_print(view, job, request, a);
}

} // namespace kx
