// HTML printing in this process: where pages break (a table of line
// layouts), the header and footer fields, and whole documents printed to
// the PDF printer and read back with poppler's pdfinfo and pdftotext: the
// page count, every line once and in order, the header and footer on each
// page; an empty document prints nothing. The toolkit's html_file_print
// answers false until its hook is installed.

#include "client/browser/html_print.h"

#include "client/browser/html_view_control.h"
#include "draw/browser/kx_html_print.h"
#include "draw/browser/kx_html_view.h"
#include "draw/kx_memory_dc.h"
#include "html/kx_html_file_print.h"
#include "platform/gdi/pf_gdi_print.h"

#include "tests/draw/draw_world.h"
#include "tests/support/command_output.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using namespace ostrel;
using test_support::command_output;

namespace {

kx::String wide(const std::string& s)
{
    kx::String w;
    w.set_widened(s.c_str());
    return w;
}

// A job on the PDF printer writing to path.
void pdf_job(kx::PrintJob& job, const std::string& path)
{
    // hdc_adopt hands the device context over to the job's printer, and the output path has to be
    // set before anything is printed. A failed ASSERT returns from this helper only.
    const kx::HDC dc = kx::pf_create_printer_dc(kx::PF_PRINTER_FILE, nullptr);
    ASSERT_NE(dc, kx::HDC(0));
    job.printer.hdc_adopt(dc);
    job.printer.output_path = wide(path);
}

int pdf_pages(const std::string& path)
{
    // A missing or unreadable file yields no "Pages:" text and so -1, which the empty document's
    // test relies on. The 6 skips the label itself, and atoi passes over the blanks after it.
    const std::string info = command_output("pdfinfo '" + path + "' 2>/dev/null");
    const size_t at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

std::string pdf_page_text(const std::string& path, int page)
{
    // First and last page are the same number, counted from 1, and the lone dash sends the text to
    // standard output.
    return command_output("pdftotext -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" + path +
                          "' - 2>/dev/null");
}

std::string lines_document(int count)
{
    // The title is what &w turns into in the header. At half an inch a line, 50 lines take 25
    // inches, so they fill three pages when a page holds 17 to 24 of them.
    std::string html = "<html><head><title>Long letter</title></head><body>";
    char line[96];
    for (int i = 1; i <= count; ++i) {
        std::snprintf(line, sizeof line, "<p style=\"margin:0;font-size:12pt;line-height:0.5in\">Line %03d</p>", i);
        html += line;
    }
    return html + "</body></html>";
}

} // namespace

TEST(HtmlPrint, PagesBreakBetweenLines)
{
    using Lines = std::vector<std::pair<int32_t, int32_t>>;
    // Each line is a pair of top and bottom; tops lists the offsets at which the pages are
    // expected to start.
    struct Row {
        const char* note;
        Lines lines;
        int32_t height, page;
        std::vector<int32_t> tops;
    };
    // A page's edge is its top plus the page height; if it cuts a line, the break moves up to that
    // line's top. In the three page row the edge at 100 cuts 90 to 120, so page two starts at 90;
    // its edge at 190 cuts 180 to 210, so page three starts at 180. In the gap row the edge at 100
    // touches no line, yet the break is at 90, the bottom of the last line that fitted. A line
    // with no earlier break to use is cut at each full page.
    const Row rows[] = {
        {"empty", {}, 0, 100, {}},
        {"one page", {{0, 10}, {10, 20}}, 20, 100, {0}},
        {"exactly a page", {{0, 50}, {50, 100}}, 100, 100, {0}},
        {"the line over the edge moves on", {{0, 40}, {40, 80}, {80, 120}}, 120, 100, {0, 80}},
        {"a line ending on the edge stays", {{0, 50}, {50, 100}, {100, 150}}, 150, 100, {0, 100}},
        {"three pages", {{0, 30}, {30, 60}, {60, 90}, {90, 120}, {120, 150}, {150, 180}, {180, 210}}, 210, 100,
         {0, 90, 180}},
        {"a line taller than a page is cut", {{0, 250}}, 250, 100, {0, 100, 200}},
        // A float beside two lines: the break may not go through it.
        {"overlapping lines", {{0, 60}, {50, 95}, {60, 70}, {95, 130}}, 130, 100, {0, 95}},
        {"gap between blocks", {{0, 40}, {60, 90}, {110, 150}}, 150, 100, {0, 90}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        EXPECT_EQ(kx::html_page_tops(r.lines, r.height, r.page), r.tops);
    }
}

TEST(HtmlPrint, HeaderAndFooterFields)
{
    EXPECT_EQ(kx::html_print_line_expand(u"Page &p of &P", 2, 3, u"T"), u"Page 2 of 3");
    // A doubled ampersand prints one.
    EXPECT_EQ(kx::html_print_line_expand(u"&w && more", 1, 1, u"Title"), u"Title & more");
    // An unknown letter and a lone ampersand at the end are kept as typed.
    EXPECT_EQ(kx::html_print_line_expand(u"&x&", 1, 1, u""), u"&x&");
}

TEST(HtmlPrint, ThreePagesToPdf)
{
    // Declared first, so it is destroyed after the control and the job that draw with it.
    kx::DrawWorld world;
    const std::string folder = test_world::temp_folder("htmlprint");
    const std::string pdf = folder + "/letter.pdf";
    RoveVavaControl c;
    ASSERT_TRUE(c.ensure_created());
    ASSERT_EQ(c.html_set(lines_document(50)), BH_S_OK);
    BrowserHost::PrintRequest request;
    request.page_setup = true;
    request.header = u"Header &w";
    request.footer = u"Footer &p/&P";
    request.flags = 1;
    kx::PrintJob job;
    pdf_job(job, pdf);
    EXPECT_EQ(html_host_print(c.host(), request, job), BH_S_OK);
    EXPECT_EQ(job.page_count, 3);
    // The job's own count is confirmed by pdfinfo, and a mismatch stops the test before the loop
    // reads pages that aren't there.
    ASSERT_EQ(pdf_pages(pdf), 3);
    int next = 1;
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE(page);
        const std::string text = pdf_page_text(pdf, page);
        EXPECT_NE(text.find("Header Long letter"), std::string::npos) << text;
        EXPECT_NE(text.find("Footer " + std::to_string(page) + "/3"), std::string::npos) << text;
        // The page's lines follow on from the last page's, none twice.
        size_t at = 0;
        char want[32];
        // Each search starts where the previous line was found, so lines out of order end the loop
        // early and leave next too low for the check at the end.
        for (;;) {
            std::snprintf(want, sizeof want, "Line %03d", next);
            const size_t found = text.find(want, at);
            if (found == std::string::npos)
                break;
            at = found;
            ++next;
        }
        std::snprintf(want, sizeof want, "Line %03d", next - 1);
        // Starting at + 1 steps past the match already found, so only a second copy on this page
        // counts.
        EXPECT_EQ(text.find(want, at + 1), std::string::npos) << "a line printed twice";
    }
    // One past the last line, which is reached only if all 50 were found in order.
    EXPECT_EQ(next, 51);
    // Every line once over the whole document.
    const std::string all = command_output("pdftotext '" + pdf + "' - 2>/dev/null");
    for (int i = 1; i <= 50; ++i) {
        char want[32];
        std::snprintf(want, sizeof want, "Line %03d", i);
        const size_t first = all.find(want);
        ASSERT_NE(first, std::string::npos) << want;
        EXPECT_EQ(all.find(want, first + 1), std::string::npos) << want << " printed twice";
    }
}

TEST(HtmlPrint, EmptyDocumentPrintsNothing)
{
    kx::DrawWorld world;
    const std::string folder = test_world::temp_folder("htmlprint");
    const std::string pdf = folder + "/empty.pdf";
    RoveVavaControl c;
    ASSERT_TRUE(c.ensure_created());
    kx::PrintJob job;
    // The printer is set up as in the other tests, though the control was given no markup, so the
    // failure comes from the document and not from the job.
    pdf_job(job, pdf);
    EXPECT_EQ(html_host_print(c.host(), BrowserHost::PrintRequest(), job), BH_E_FAIL);
    EXPECT_EQ(pdf_pages(pdf), -1);
}

TEST(HtmlPrint, FilePrintNeedsItsHook)
{
    kx::DrawWorld world;
    // The setter returns the hook it replaces. It is kept to be put back at the end, since the
    // hook is shared by the whole process.
    const kx::HtmlFilePrintHook before = kx::html_file_print_hook_set(nullptr);
    const std::string folder = test_world::temp_folder("htmlprint");
    const std::string file = folder + "/page.htm";
    std::ofstream(file) << "<p>printed</p>";
    kx::String path;
    path.set(file.c_str(), static_cast<int>(file.size()));
    EXPECT_FALSE(kx::html_file_print(path));
    // Static, so the lambda can reach it without a capture. It outlives the test, hence the clear,
    // which matters when tests are repeated in one process.
    static std::vector<std::u16string> asked;
    asked.clear();
    (void)kx::html_file_print_hook_set([](const kx::String& w) {
        // length counts bytes, and a UTF-16 unit takes two. The path was set as 8-bit text above
        // and has to arrive here widened.
        asked.emplace_back(w.data_w(), static_cast<size_t>(w.length / 2));
        return true;
    });
    EXPECT_TRUE(kx::html_file_print(path));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], std::u16string(file.begin(), file.end()));
    // The hook answers true to whatever it is given, so this false comes from html_file_print
    // itself refusing an empty path.
    EXPECT_FALSE(kx::html_file_print(kx::String()));
    (void)kx::html_file_print_hook_set(before);
}

// The host's print lays the screen's own document out for the printer: the
// pages are those of a view made for the printer alone, whatever the
// screen's zoom, scroll and selection, and the screen shows its document
// as before afterwards.
TEST(HtmlPrint, TheScreensDocumentPrintsAsItsOwnViewAndComesBack)
{
    kx::DrawWorld world;
    const std::string folder = test_world::temp_folder("htmlprint");
    RoveVavaControl c;
    ASSERT_TRUE(c.ensure_created());
    std::string html = lines_document(50);
    // The narrow box wraps the link over several lines, so the document is more than equal
    // paragraphs.
    html.insert(html.find("<p"), "<div style=\"width:120px\"><a href=\"x\">A link wrapping over lines</a></div>");
    ASSERT_EQ(c.html_set(html), BH_S_OK);
    kx::HtmlView& view = c.host().view();
    // Zoom, scroll and selection are moved off their starting values, because a print that merely
    // reset them would otherwise go unnoticed. The layout comes before the scroll, which needs the
    // document's height.
    view.zoom_set(1.5);
    (void)view.layout(500);
    view.scroll_to(0, 700);
    view.selection_set(3, 40);
    (void)view.mouse_move(10, 10);
    const int height = view.height();
    const int scroll = view.scroll_y();
    std::vector<std::pair<int32_t, int32_t>> lines;
    // The edges of each line are kept because the total height alone could match while lines had
    // moved.
    for (const kx::HtmlMapLine& l : view.layout_map().lines)
        lines.emplace_back(l.top, l.bottom);
    const std::u16string selected = view.selection_text();
    // Had the scroll or the selection not taken effect, the comparisons after printing would prove
    // nothing.
    ASSERT_GT(scroll, 0);
    ASSERT_FALSE(selected.empty());

    const std::string from_screen = folder + "/screen.pdf";
    const std::string from_tree = folder + "/tree.pdf";
    BrowserHost::PrintRequest request;
    request.page_setup = true;
    request.footer = u"&p/&P";
    request.flags = 1;
    kx::PrintJob job;
    pdf_job(job, from_screen);
    EXPECT_EQ(html_host_print(c.host(), request, job), BH_S_OK);
    // The reference: the same tree printed directly, without the host, to a second file with the
    // same footer.
    kx::PrintJob tree_job;
    pdf_job(tree_job, from_tree);
    kx::HtmlPrintRequest tree_request;
    tree_request.footer = request.footer;
    EXPECT_TRUE(kx::html_document_print(view.tree(), tree_job, tree_request));
    EXPECT_EQ(job.page_count, tree_job.page_count);
    EXPECT_EQ(pdf_pages(from_screen), pdf_pages(from_tree));
    // With -bbox each word comes with its coordinates, so equal output means the same words in the
    // same places. The grep leaves out the lines around them.
    const auto boxes = [](const std::string& pdf) {
        return command_output("pdftotext -bbox '" + pdf + "' - 2>/dev/null | grep '<word'");
    };
    // Two failed commands would both give empty text and compare equal, so emptiness is ruled out
    // first.
    EXPECT_FALSE(boxes(from_screen).empty());
    EXPECT_EQ(boxes(from_screen), boxes(from_tree));

    EXPECT_EQ(view.zoom(), 1.5);
    EXPECT_EQ(view.height(), height);
    EXPECT_EQ(view.scroll_y(), scroll);
    std::vector<std::pair<int32_t, int32_t>> after;
    for (const kx::HtmlMapLine& l : view.layout_map().lines)
        after.emplace_back(l.top, l.bottom);
    EXPECT_EQ(after, lines);
    EXPECT_EQ(view.selection_text(), selected);
    // Every block shows again: a paint of the screen has text in it.
    kx::MemoryDC dc;
    ASSERT_NE(dc.dib_create(kx::Size(500, 300), 32), kx::HBITMAP(0));
    // A white ground, so that the dark pixels counted below come from what the view draws.
    dc.rect_fill(kx::Rect(0, 0, 499, 299), 0xFFFFFF);
    kx::PfRect clip;
    clip.right = 500;
    clip.bottom = 300;
    view.draw(dc.hdc_get(), 0, 0, clip);
    // Counts pixels whose low colour byte is in the lower half. Over 100 of the 150000 is enough
    // to show text without depending on exact glyph shapes.
    int dark = 0;
    for (int x = 0; x < 500; ++x)
        for (int y = 0; y < 300; ++y)
            dark += (kx::pf_get_pixel(dc.hdc_get(), x, y) & 0xFF) < 0x80 ? 1 : 0;
    EXPECT_GT(dark, 100);
}
