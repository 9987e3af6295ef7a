// Printing text and pictures: documents written by the PDF file printer
// and read back with poppler's pdftotext, pdfinfo and pdftoppm; the page
// geometry on a CUPS printer's DC (a stand-in lpstat of the test's own
// names the queue); the margin outlines of a preview as pixels; the
// "Printer Error" boxes of failing documents and pages.

#include "draw/kx_printing.h"

#include "draw/kx_text_layout.h"
#include "platform/fs/pf_fd.h"
#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_print.h"
#include "tests/support/surface_world.h"
#include "tests/support/test_world.h"
#include "window/kx_icon.h"
#include "window/kx_message_box.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace kx {
namespace {

std::string command_output(const std::string& command)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    char buf[4096];
    size_t n;
    while (p && (n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    if (p)
        pclose(p);
    return out;
}

std::string page_text(const std::string& pdf, int page)
{
    return command_output("pdftotext -layout -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" + pdf +
                          "' - 2>/dev/null");
}

int page_count(const std::string& pdf)
{
    const std::string info = command_output("pdfinfo '" + pdf + "' 2>/dev/null");
    const size_t at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

std::string page_size(const std::string& pdf)
{
    const std::string info = command_output("pdfinfo '" + pdf + "' 2>/dev/null");
    const size_t at = info.find("Page size:");
    if (at == std::string::npos)
        return "";
    const size_t end = info.find(" pts", at);
    std::string s = info.substr(at + 10, end - at - 10);
    s.erase(0, s.find_first_not_of(' '));
    return s;
}

String wide(const std::string& s)
{
    String w;
    w.set_widened(s.c_str());
    return w;
}

String bytes(const std::string& s)
{
    String b;
    b.set(s.data(), int(s.size()));
    return b;
}

// The boxes shown, title and text.
std::vector<std::string> g_boxes;
int record_box(const MessageBoxRequest& r)
{
    g_boxes.push_back(std::string(r.title ? r.title : "") + "|" + std::string(r.text ? r.text : ""));
    return 0;
}

// A stand-in CUPS naming one queue, the default; lp keeps nothing.
struct PrintingWorld : ::testing::Test {
    DrawWorld world{96};
    std::string root, bin, saved_path;
    MessageBoxHook saved_box = nullptr;

    void SetUp() override
    {
        root = test_world::temp_folder("printing_");
        ASSERT_FALSE(root.empty());
        bin = root + "/bin";
        ASSERT_EQ(mkdir(bin.c_str(), 0700), 0);
        script("lpstat", "case \"$1\" in\n-e) echo Office_Laser ;;\n"
                         "-d) echo 'system default destination: Office_Laser' ;;\nesac\n");
        script("lp", "exit 0\n");
        saved_path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
        setenv("PATH", (bin + ":" + saved_path).c_str(), 1);
        g_boxes.clear();
        saved_box = message_box_hook_set(record_box);
    }
    void TearDown() override
    {
        message_box_hook_set(saved_box);
        setenv("PATH", saved_path.c_str(), 1);
        std::system(("rm -rf '" + root + "'").c_str());
    }
    void script(const std::string& name, const std::string& body)
    {
        std::ofstream(bin + "/" + name) << "#!/bin/sh\n" << body;
        chmod((bin + "/" + name).c_str(), 0755);
    }
    // The file printer with the sheet and orientation, writing to path.
    static void file_printer(PrinterDC& dc, const std::string& path, int16_t paper = PF_DMPAPER_A4,
                             int16_t orientation = PF_DMORIENT_PORTRAIT)
    {
        PfDevMode mode = pf_printer_dev_mode(PF_PRINTER_FILE);
        mode.paper_size = paper;
        mode.orientation = orientation;
        dc.hdc_adopt(pf_create_printer_dc(PF_PRINTER_FILE, &mode));
        dc.output_path = wide(path);
    }
    static void queue_printer(PrinterDC& dc)
    {
        PfDevMode mode = pf_printer_dev_mode("Office_Laser");
        mode.paper_size = PF_DMPAPER_A4;
        dc.hdc_adopt(pf_create_printer_dc("Office_Laser", &mode));
    }
};

// Numbered lines, one a line.
std::string numbered_lines(int n)
{
    std::string s;
    for (int i = 1; i <= n; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "line %04d\r\n", i);
        s += line;
    }
    return s;
}

TEST_F(PrintingWorld, TextJobsReadBackFromThePdf)
{
    struct Row {
        const char* note;
        std::string text;
        const char* format;
        int32_t number_position;
        const char* title;
        int32_t title_position;
        int32_t first, last;
        int pages;                       // pages in the PDF
        int page;                        // the page looked at
        std::vector<std::string> shown;  // texts on it
        std::vector<std::string> absent; // texts not on it
    };
    const Row rows[] = {
        {"\"Page ?\" on the third page", numbered_lines(300), "Page ?", PRINT_POSITION_TOP_RIGHT, "", 0, INT32_MIN,
         INT32_MAX, -1, 3, {"Page 3"}, {"Page 2", "Page ?"}},
        {"a format without '?' prints no page-number line", "hello", "Pages", PRINT_POSITION_BOTTOM_CENTER, "", 0,
         INT32_MIN, INT32_MAX, 1, 1, {"hello"}, {"Pages"}},
        {"percent signs and directives print as written", "hello", "%s%n%% 100% ?", PRINT_POSITION_TOP_LEFT, "", 0,
         INT32_MIN, INT32_MAX, 1, 1, {"%s%n%% 100% 1"}, {}},
        {"the title's fields on page 2", numbered_lines(120), "", 0, "{filename} - {page}", PRINT_POSITION_TOP_LEFT,
         INT32_MIN, INT32_MAX, -1, 2, {"a.txt - 2"}, {"{filename}", "a.txt - 1"}},
        {"pages 3 and 4 only", numbered_lines(400), "-?-", PRINT_POSITION_BOTTOM_RIGHT, "", 0, 3, 4, 2, 1, {"-3-"},
         {"-1-", "line 0001"}},
        {"pages 3 and 4 only: the second is 4", numbered_lines(400), "-?-", PRINT_POSITION_BOTTOM_RIGHT, "", 0, 3, 4,
         2, 2, {"-4-"}, {"-3-"}},
        {"an empty text prints one page with its header lines", "", "-?-", PRINT_POSITION_TOP_CENTER, "T", 5,
         INT32_MIN, INT32_MAX, 1, 1, {"-1-", "T"}, {}},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        const std::string pdf = root + "/out" + std::to_string(++n) + ".pdf";
        PrintJob job;
        file_printer(job.printer, pdf);
        job.number_format = bytes(row.format);
        job.number_position = row.number_position;
        job.title_text = wide(row.title);
        job.title_position = row.title_position;
        job.file_name = wide("a.txt");
        job.first_page = row.first;
        job.last_page = row.last;
        job.document_name = wide("test");
        EXPECT_TRUE(text_print(bytes(row.text), job));
        EXPECT_TRUE(g_boxes.empty());
        if (row.pages > 0) {
            EXPECT_EQ(page_count(pdf), row.pages);
        } else {
            EXPECT_GE(page_count(pdf), row.page);
        }
        const std::string text = page_text(pdf, row.page);
        for (const std::string& s : row.shown)
            EXPECT_NE(text.find(s), std::string::npos) << s << " in:\n" << text;
        for (const std::string& s : row.absent)
            EXPECT_EQ(text.find(s), std::string::npos) << s << " in:\n" << text;
    }
}

TEST_F(PrintingWorld, PagesAreCountedAndEveryLineLandsOnce)
{
    const std::string pdf = root + "/count.pdf";
    PrintJob job;
    file_printer(job.printer, pdf);
    EXPECT_TRUE(text_print(bytes(numbered_lines(250)), job));
    ASSERT_GE(job.page_count, 2);
    EXPECT_EQ(page_count(pdf), job.page_count);
    std::string all;
    for (int p = 1; p <= job.page_count; ++p)
        all += page_text(pdf, p);
    for (int i : {1, 2, 100, 249, 250}) {
        char line[32];
        std::snprintf(line, sizeof line, "line %04d", i);
        const size_t at = all.find(line);
        EXPECT_NE(at, std::string::npos) << line;
        EXPECT_EQ(all.find(line, at + 1), std::string::npos) << line;
    }
}

TEST_F(PrintingWorld, SheetsAndOrientationReachThePdf)
{
    struct Row {
        const char* note;
        int16_t paper, orientation;
        const char* size;
    };
    const Row rows[] = {
        {"A4 portrait", PF_DMPAPER_A4, PF_DMORIENT_PORTRAIT, "595.276 x 841.89"},
        {"A4 landscape", PF_DMPAPER_A4, PF_DMORIENT_LANDSCAPE, "841.89 x 595.276"},
        {"Letter portrait", PF_DMPAPER_LETTER, PF_DMORIENT_PORTRAIT, "612 x 792"},
        {"Letter landscape", PF_DMPAPER_LETTER, PF_DMORIENT_LANDSCAPE, "792 x 612"},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        const std::string pdf = root + "/sheet" + std::to_string(++n) + ".pdf";
        PrintJob job;
        file_printer(job.printer, pdf, row.paper, row.orientation);
        EXPECT_TRUE(text_print(bytes("sheet"), job));
        EXPECT_EQ(page_size(pdf), row.size);
    }
}

// The dialog of the test: the file printer, writing to g_dialog_path.
std::string g_dialog_path;
PrintDialogRequest g_dialog_request;
bool file_dialog(const PrintDialogRequest& request, PrintDialogAnswer& answer)
{
    g_dialog_request = request;
    answer.dc = pf_create_printer_dc(PF_PRINTER_FILE, nullptr);
    answer.output_path = wide(g_dialog_path);
    answer.first_page = 2;
    answer.last_page = 2;
    return true;
}

TEST_F(PrintingWorld, TheDialogChoosesThePrinterTheRangeAndTheFile)
{
    // Without a dialog installed the dialog is cancelled, and the default
    // printer comes without one.
    const PrintDialogHook saved = print_dialog_hook_set(nullptr);
    HDC dc = 0;
    int32_t first = 1, last = 9;
    EXPECT_FALSE(print_dialog_run(0, &dc, 0, &first, &last));
    EXPECT_EQ(dc, HDC(0));
    EXPECT_TRUE(print_dialog_run(0, &dc, PRINT_DIALOG_DEFAULT, &first, &last));
    ASSERT_NE(dc, HDC(0));
    PfDevMode mode;
    ASSERT_TRUE(pf_printer_dc_dev_mode(dc, &mode));
    EXPECT_EQ(mode.device_name, "Office_Laser");
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 0);
    pf_delete_dc(dc);

    // The dialog's range comes back; landscape turns the chosen printer.
    g_dialog_path = root + "/dialog.pdf";
    print_dialog_hook_set(file_dialog);
    first = 1;
    last = 9;
    EXPECT_TRUE(print_dialog_run(0, &dc, PRINT_DIALOG_LANDSCAPE, &first, &last));
    EXPECT_TRUE(g_dialog_request.has_range);
    EXPECT_EQ(g_dialog_request.min_page, 1);
    EXPECT_EQ(g_dialog_request.max_page, 9);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(last, 2);
    ASSERT_TRUE(pf_printer_dc_dev_mode(dc, &mode));
    EXPECT_EQ(mode.orientation, PF_DMORIENT_LANDSCAPE);
    pf_delete_dc(dc);

    // A job without a DC asks the dialog and writes the file it names.
    PrintJob job;
    job.dialog_options = PRINT_DIALOG_LANDSCAPE;
    EXPECT_TRUE(text_print(bytes("through the dialog"), job));
    EXPECT_FALSE(g_dialog_request.has_range);
    EXPECT_NE(page_text(g_dialog_path, 1).find("through the dialog"), std::string::npos);
    EXPECT_EQ(page_size(g_dialog_path), "841.89 x 595.276");
    print_dialog_hook_set(saved);
}

TEST_F(PrintingWorld, TheQueuesBorderAndTheHeaderRows)
{
    PrintJob job;
    queue_printer(job.printer);
    ASSERT_NE(job.printer.hdc_get(), HDC(0));
    EXPECT_EQ(job.printer.printable_offset_get().x, 100);
    // The origin puts logical coordinates on the paper's corner.
    EXPECT_EQ(job.printer.window_origin_get().x, 100);
    Rect r = job.text_rect_get();
    EXPECT_EQ(r.left, 150);
    EXPECT_EQ(r.top, 300);
    const Rect area = r;

    struct Row {
        const char* note;
        int32_t number, title;
        int top_taken, bottom_taken;
        int number_top, number_bottom; // rows of the page-number line, from the area's edges
    };
    // 10 points at 600 dpi: ceil(83.33) = 84 rows.
    const Row rows[] = {
        {"page number bottom centre: the last 84 rows, 168 taken", 5, 0, 0, 168, -83, 0},
        {"page number top left: the first 84 rows", 1, 0, 168, 0, 0, 83},
        {"both at the top share the rows", 3, 1, 168, 0, 0, 83},
        {"one at each edge", 6, 2, 168, 168, -83, 0},
        {"nowhere takes nothing", 0, 0, 0, 0, 0, 0},
    };
    FontDescriptor font("Arial", 0, 10.0);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        job.number_format = bytes("-?-");
        job.number_position = row.number;
        job.title_text = wide("T");
        job.title_position = row.title;
        r = area;
        job.header_lines_layout(r, font, 600);
        EXPECT_EQ(r.top - area.top, row.top_taken);
        EXPECT_EQ(area.bottom - r.bottom, row.bottom_taken);
        if (row.number >= 4) {
            EXPECT_EQ(job.number_line_rect.top, area.bottom + row.number_top);
            EXPECT_EQ(job.number_line_rect.bottom, area.bottom);
        } else if (row.number >= 1) {
            EXPECT_EQ(job.number_line_rect.top, area.top);
            EXPECT_EQ(job.number_line_rect.bottom, area.top + row.number_bottom);
        }
    }
    // Alignment: centred for 2 and 5, right for 3 and 6.
    const int32_t flags[] = {0, 0, 8, 16, 0, 8, 16};
    for (int32_t p = 1; p <= 6; ++p) {
        job.number_position = p;
        r = area;
        job.header_lines_layout(r, font, 600);
        EXPECT_EQ(job.number_line_flags, flags[p]) << p;
    }
}

TEST_F(PrintingWorld, PageNumberTextsAreCutAt131Characters)
{
    PrintJob job;
    job.number_format = bytes(std::string(200, 'x') + "?");
    job.number_text = job.number_format;
    job.page_number = 7;
    EXPECT_EQ(job.number_line_text().length, 131);
    job.number_text = bytes("Page ?");
    EXPECT_EQ(std::string(job.number_line_text().data), "Page 7");
}

TEST_F(PrintingWorld, TitleFieldsAreReplaced)
{
    PrintJob job;
    job.printed_at.parse("3/4/2026 5:06:07");
    job.file_name = wide("a.txt");
    job.file_path = wide("/home/u/a.txt");
    job.page_number = 12;
    job.title_text = wide("{filename}|{filepath}|{page}|{date}|{time}|{datetime}|{nothing}");
    const String t = job.title_expand();
    // The locale's patterns: month/day/year and "h:ii:ss AP".
    String expected = wide("a.txt|/home/u/a.txt|12|3/4/2026|5:06:07 a.m.|3/4/2026 5:06:07 a.m.|{nothing}");
    std::string got, want;
    for (int i = 0; i < t.length / 2; ++i)
        got += char(t.data_w()[i]);
    for (int i = 0; i < expected.length / 2; ++i)
        want += char(expected.data_w()[i]);
    EXPECT_EQ(got, want);
}

TEST_F(PrintingWorld, PreviewOutlinesTheMargins)
{
    struct Row {
        const char* note;
        double margin;
        bool blue;
    };
    const Row rows[] = {
        {"margins inside the border: two outlines", 0.5, true},
        {"margins within the border: the dashed one only", 0.0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        SurfaceWorld w(800, 1130);
        PrintJob job;
        queue_printer(job.printer);
        job.left_margin = job.right_margin = job.top_margin = job.bottom_margin = row.margin;
        job.preview_dc = &w.dc;
        job.show_margins = true;
        text_print(bytes("x"), job);
        // A4 at 600 dpi shown at 96: about 794 by 1123 pixels.
        EXPECT_NEAR(job.preview_page_size.width, 794, 1);
        EXPECT_NEAR(job.preview_page_size.height, 1123, 1);
        int red = 0, blue = 0;
        for (int y = 0; y < 1130; ++y)
            for (int x = 0; x < 800; ++x) {
                const uint32_t c = w.at(x, y); // 0x00BBGGRR
                const int rr = c & 0xFF, gg = (c >> 8) & 0xFF, bb = (c >> 16) & 0xFF;
                red += rr > 160 && gg < 100 && bb < 100;
                blue += bb > 160 && gg < 100 && rr < 100;
            }
        EXPECT_GT(red, 100);
        EXPECT_EQ(blue > 100, row.blue) << blue;
        // The dashed outline's left edge: the text area's (0.5 in is 48
        // pixels) or the border's (100 of 600 dpi is 16).
        const int x = row.blue ? 48 : 16;
        int on_edge = 0;
        for (int y = 200; y < 900; ++y) {
            const uint32_t c = w.at(x, y);
            on_edge += (c & 0xFF) > 160 && ((c >> 16) & 0xFF) < 100;
        }
        EXPECT_GT(on_edge, 100);
    }
}

TEST_F(PrintingWorld, PicturesAreFittedAndCentred)
{
    const Rect fit = print_image_fit(Rect(0, 0, 999, 999), 2000, 1000);
    EXPECT_EQ(rect_text(fit), rect_text(Rect(0, 250, 999, 749)));
    const Rect tall = print_image_fit(Rect(100, 0, 1099, 999), 500, 1000);
    EXPECT_EQ(rect_text(tall), rect_text(Rect(350, 0, 849, 999)));

    // 2000 x 1000, red on the left half and blue on the right.
    Icon icon;
    DIB dib;
    ASSERT_TRUE(dib.create(2000, 1000, 24));
    for (int y = 0; y < 1000; ++y)
        for (int x = 0; x < 2000; ++x)
            dib.pixel_set(x, y, x < 1000 ? 0x0000FF : 0xFF0000);
    icon.dib_assign(dib);
    const std::string pdf = root + "/image.pdf";
    ImagePrintJob job;
    file_printer(job.printer, pdf);
    job.image = &icon;
    job.document_name = bytes("picture");
    EXPECT_TRUE(job.print());
    EXPECT_TRUE(g_boxes.empty());
    EXPECT_EQ(page_count(pdf), 1);
    const Rect d = job.drawn_rect;
    EXPECT_EQ((d.right - d.left + 1), 2 * (d.bottom - d.top + 1));
    // Rendered at 60 dpi: a tenth of the printer's pixels.
    const std::string ppm = root + "/page";
    ASSERT_EQ(std::system(("pdftoppm -r 60 -singlefile '" + pdf + "' '" + ppm + "'").c_str()), 0);
    std::ifstream in(ppm + ".ppm", std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maxval = 0;
    in >> magic >> width >> height >> maxval;
    in.get();
    std::vector<unsigned char> px(size_t(width) * height * 3);
    in.read(reinterpret_cast<char*>(px.data()), std::streamsize(px.size()));
    ASSERT_EQ(magic, "P6");
    const auto at = [&](int x, int y) {
        const unsigned char* p = &px[(size_t(y) * width + x) * 3];
        return (p[0] << 16) | (p[1] << 8) | p[2];
    };
    // Within a step of rounding in the renderer's colours.
    const auto near = [](int got, int want) {
        for (int shift : {0, 8, 16})
            if (std::abs(((got >> shift) & 0xFF) - ((want >> shift) & 0xFF)) > 3)
                return false;
        return true;
    };
    const int cy = (d.top + d.bottom) / 20;
    EXPECT_TRUE(near(at((d.left + d.right) / 20 - 10, cy), 0xFF0000));
    EXPECT_TRUE(near(at((d.left + d.right) / 20 + 10, cy), 0x0000FF));
    // Above and below the picture the paper stays white.
    EXPECT_TRUE(near(at((d.left + d.right) / 20, d.top / 10 - 5), 0xFFFFFF));
    EXPECT_TRUE(near(at((d.left + d.right) / 20, d.bottom / 10 + 5), 0xFFFFFF));
    // Centred on the page's text area.
    EXPECT_NEAR((d.top + d.bottom) / 2, (300 + (7016 - 300)) / 2, 2);
}

TEST_F(PrintingWorld, FailuresAreReportedWithTheSystemsText)
{
    // An output that cannot be made.
    {
        PrintJob job;
        file_printer(job.printer, root + "/missing/folder/out.pdf");
        EXPECT_FALSE(text_print(bytes("x"), job));
        ASSERT_EQ(g_boxes.size(), 1u);
        EXPECT_EQ(g_boxes[0].rfind("Printer Error|Error starting printer job.\r\n\r\n", 0), 0u) << g_boxes[0];
        EXPECT_GT(g_boxes[0].size(), std::string("Printer Error|Error starting printer job.\r\n\r\n").size());
    }
    // A page whose writing fails: the document is given up, and no file
    // is left behind. The writes are failed from each point in turn until
    // one lands on a page's end.
    bool seen = false;
    for (int allowed = 0; allowed < 30 && !seen; ++allowed) {
        g_boxes.clear();
        const std::string pdf = root + "/fault" + std::to_string(allowed) + ".pdf";
        PrintJob job;
        file_printer(job.printer, pdf);
        pf_write_fault_set(allowed, ENOSPC, PF_FAULT_STOP);
        const bool ok = text_print(bytes(numbered_lines(400)), job);
        pf_write_fault_clear();
        if (g_boxes.empty())
            continue;
        if (g_boxes[0].find("Error ending printer page.") == std::string::npos)
            continue;
        seen = true;
        EXPECT_FALSE(ok);
        EXPECT_EQ(g_boxes.size(), 1u) << g_boxes.back();
        EXPECT_NE(g_boxes[0].find("\r\n\r\n"), std::string::npos);
        EXPECT_GT(g_boxes[0].size(), std::string("Printer Error|Error ending printer page.\r\n\r\n").size());
        EXPECT_NE(access(pdf.c_str(), F_OK), 0);
    }
    EXPECT_TRUE(seen);
}

} // namespace
} // namespace kx
