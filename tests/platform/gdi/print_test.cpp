// Printing: the printers CUPS names, device modes, the printer DC's
// geometry, and documents written as PDF files or handed to lp. The PDFs
// are read back with poppler's pdfinfo and pdftoppm; CUPS's tools are
// stand-ins of the test's own, first in PATH.

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fs/pf_fd.h"
#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_print.h"
#include "platform/runtime/pf_error.h"
#include "tests/support/test_world.h"

namespace kx {
namespace {

// A file that cannot be opened gives an empty string, so lp_arguments returns an empty list when
// lp has not run.
std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_script(const std::string& path, const std::string& body) {
    std::ofstream(path) << "#!/bin/sh\n" << body;
    chmod(path.c_str(), 0755);
}

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The names in a folder, sorted.
std::vector<std::string> folder_names(const std::string& folder) {
    // A folder that cannot be opened gives an empty list, so temp_names reads a temporary folder
    // that does not exist as having nothing left in it.
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
        closedir(d);
    }
    // readdir promises no order; sorting lets the tests compare with a literal list.
    std::sort(names.begin(), names.end());
    return names;
}

// Runs through the shell, so callers quote paths themselves. Only standard output is collected,
// the exit status is dropped, and a failed popen gives an empty string.
std::string command_output(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    char buf[4096];
    size_t n;
    while (p && (n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    if (p) pclose(p);
    return out;
}

// A page's size in points, from pdfinfo.
struct PageSize {
    double width = 0, height = 0;
};
std::vector<PageSize> pdf_pages(const std::string& pdf) {
    // Asking for a page range makes pdfinfo print one "Page N size: W x H pts" line for each page
    // instead of a single size for the document. Pages past 99 would not be listed, and the count
    // check below would then fail.
    const std::string info = command_output("pdfinfo -f 1 -l 99 '" + pdf + "' 2>/dev/null");
    std::vector<PageSize> pages;
    std::istringstream lines(info);
    std::string line;
    // Starts at -1 so that a PDF that pdfinfo cannot read fails the check below: no "Pages:" line
    // leaves -1 against 0 sizes.
    int count = -1;
    while (std::getline(lines, line)) {
        if (line.rfind("Pages:", 0) == 0) count = std::atoi(line.c_str() + 6);
        const size_t at = line.find(" size: ");
        // "Pages:" does not match the prefix because of the space after "Page". The offset of 7
        // below steps over " size: ", and sscanf skips any further blanks before the width.
        if (line.rfind("Page ", 0) == 0 && at != std::string::npos) {
            PageSize s;
            if (std::sscanf(line.c_str() + at + 7, "%lf x %lf", &s.width, &s.height) == 2) pages.push_back(s);
        }
    }
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and this
    // function returns one.
    EXPECT_EQ(count, int(pages.size())) << info;
    return pages;
}

// One page rendered in grey at 60 dpi (10 device pixels to a pixel).
struct Gray {
    // A width and height of 0 mean the page could not be rendered, so tests assert the size before
    // they look at pixels.
    int width = 0, height = 0;
    std::string data;
    // Without the unsigned cast, white (255) would read as -1 where char is signed. Nothing checks
    // the range of x and y.
    int at(int x, int y) const { return (unsigned char)data[size_t(y) * size_t(width) + size_t(x)]; }
};
Gray render_page(const std::string& pdf, int page, const std::string& folder) {
    const std::string prefix = folder + "/page";
    const std::string n = std::to_string(page);
    Gray g;
    // With -singlefile the output is exactly prefix.pgm, with no page number added. The file stays
    // in the folder, so a test that lists the folder has to do so before it renders.
    if (std::system(("pdftoppm -r 60 -gray -f " + n + " -l " + n + " -singlefile '" + pdf + "' '" + prefix + "'").c_str()) != 0)
        return g;
    const std::string pgm = read_all(prefix + ".pgm");
    int maxval = 0, used = 0;
    // %n stores how many characters the header took and is not counted in the result, hence 3 and
    // not 4. One whitespace byte separates the header from the pixels: "P5", "497 702" and "255"
    // on lines of their own use 14 characters, so the pixels start at 15.
    if (std::sscanf(pgm.c_str(), "P5 %d %d %d%n", &g.width, &g.height, &maxval, &used) < 3) return g;
    g.data = pgm.substr(size_t(used) + 1);
    // A truncated file is turned into the failed state, so the caller's size check fails before
    // at() can read past the data.
    if (g.data.size() < size_t(g.width) * size_t(g.height)) g.width = g.height = 0;
    return g;
}

// A black square of device pixels, drawn a pixel at a time.
void black_square(HDC dc, int32_t left, int32_t top, int32_t side) {
    for (int32_t y = top; y < top + side; ++y)
        for (int32_t x = left; x < left + side; ++x) ASSERT_TRUE(pf_set_pixel_v(dc, x, y, pf_rgb(0, 0, 0)));
}

// The test's own CUPS: lpstat names two printers, and only when asked in
// the C locale does it name the default; lp records its arguments, one a
// line, and keeps a copy of the file it was given.
struct PrintWorld : ::testing::Test {
    std::string root, bin, lp_log, lp_copy;
    std::string saved_path;

    void SetUp() override {
        root = test_world::temp_folder("print_");
        ASSERT_FALSE(root.empty());
        bin = root + "/bin";
        ASSERT_EQ(mkdir(bin.c_str(), 0700), 0);
        lp_log = root + "/lp-args";
        lp_copy = root + "/lp-copy.pdf";
        // The localized answer to -d makes the default printer unrecognizable to a caller that
        // does not set LC_ALL=C for lpstat. The name with a slash checks that a destination is
        // kept whole.
        write_script(bin + "/lpstat",
                     "case \"$1\" in\n"
                     "-e) printf 'Office_Laser\\nlabel/wide\\n' ;;\n"
                     "-d) if [ \"$LC_ALL\" = C ]; then echo 'system default destination: Office_Laser';"
                     " else echo 'Standardziel: Office_Laser'; fi ;;\n"
                     "esac\n");
        lp_script("exit 0\n");
        saved_path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
        setenv("PATH", (bin + ":" + saved_path).c_str(), 1);
    }
    void TearDown() override {
        // The environment belongs to the whole process, so later tests would otherwise look for
        // tools in a deleted folder.
        setenv("PATH", saved_path.c_str(), 1);
        std::system(("rm -rf '" + root + "'").c_str());
    }
    // The for loop leaves the last argument, the document's path, in $last. The copy is needed
    // because the printing code removes its own file once lp is done. Arguments are logged and the
    // file copied before the tail runs, so a tail of "exit 1" still leaves both behind. An
    // argument containing a newline would show up as two.
    void lp_script(const std::string& tail) {
        write_script(bin + "/lp", "printf '%s\\n' \"$@\" > '" + lp_log + "'\nfor a; do last=$a; done\ncp \"$last\" '" + lp_copy +
                                      "'\n" + tail);
    }
    std::vector<std::string> lp_arguments() {
        std::vector<std::string> args;
        std::istringstream in(read_all(lp_log));
        std::string line;
        while (std::getline(in, line)) args.push_back(line);
        return args;
    }
    // The temporary files of printing: the program's temporary folder.
    std::vector<std::string> temp_names() {
        // This path has to match the one the printing code uses. If the two parted, the checks for
        // an empty list would prove nothing; the spooling test's check for exactly one name during
        // a document guards against that.
        const char* tmp = std::getenv("TMPDIR");
        const std::string folder = std::string(tmp ? tmp : "/tmp") + "/korvex-" + std::to_string(getuid()) + "/temp";
        std::vector<std::string> names;
        for (const std::string& n : folder_names(folder))
            if (n.rfind("print-", 0) == 0) names.push_back(n);
        return names;
    }
};

// The other fields keep PfDevMode's defaults. Those must include the bits for paper and
// orientation in dm_fields, since fields without their bits are not read.
PfDevMode dev_mode(int16_t paper, int16_t orientation) {
    PfDevMode m;
    m.paper_size = paper;
    m.orientation = orientation;
    return m;
}

TEST_F(PrintWorld, PrintersAreCupsDestinationsAndTheFilePrinter) {
    std::vector<PfPrinter> printers = pf_printers_enum();
    // ASSERT, because the indexing below needs all three entries. The order is lpstat's own, with
    // the file printer last.
    ASSERT_EQ(printers.size(), 3u);
    EXPECT_EQ(printers[0].name, "Office_Laser");
    EXPECT_TRUE(printers[0].is_default);
    EXPECT_EQ(printers[1].name, "label/wide");
    EXPECT_FALSE(printers[1].is_default);
    EXPECT_EQ(printers[2].name, PF_PRINTER_FILE);
    EXPECT_TRUE(printers[2].to_file);
    EXPECT_FALSE(printers[2].is_default);
    EXPECT_EQ(pf_printer_default(), "Office_Laser");

    // lpstat failing (no scheduler): only the file printer, the default.
    write_script(bin + "/lpstat", "echo 'lpstat: Scheduler is not running.' >&2\nexit 1\n");
    printers = pf_printers_enum();
    ASSERT_EQ(printers.size(), 1u);
    EXPECT_TRUE(printers[0].to_file && printers[0].is_default);
    EXPECT_EQ(pf_printer_default(), PF_PRINTER_FILE);

    // No CUPS at all: the same.
    setenv("PATH", bin.c_str(), 1);
    unlink((bin + "/lpstat").c_str());
    printers = pf_printers_enum();
    ASSERT_EQ(printers.size(), 1u);
    EXPECT_EQ(printers[0].name, PF_PRINTER_FILE);
}

TEST_F(PrintWorld, PrinterDcsOfUnknownPrintersAndBadModesAreRefused) {
    EXPECT_EQ(pf_create_printer_dc("Basement_Inkjet", nullptr), 0u);
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_PRINTER_NAME);
    // An empty name is refused as unknown; it does not stand for the default printer.
    EXPECT_EQ(pf_create_printer_dc("", nullptr), 0u);
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_PRINTER_NAME);

    // Each mode is wrong in one field only, so each refusal can be traced to that field.
    PfDevMode bad_orientation = dev_mode(PF_DMPAPER_A4, 3);
    PfDevMode bad_paper = dev_mode(4321, PF_DMORIENT_PORTRAIT);
    PfDevMode no_copies = dev_mode(PF_DMPAPER_A4, PF_DMORIENT_PORTRAIT);
    no_copies.copies = 0;
    for (const PfDevMode* m : {&bad_orientation, &bad_paper, &no_copies}) {
        EXPECT_EQ(pf_create_printer_dc("Office_Laser", m), 0u);
        EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_PARAMETER);
    }
    // Fields without their bits are not read.
    PfDevMode unread = bad_orientation;
    // The orientation is still 3, but without its bit it is ignored and the sheet comes out as
    // portrait A4, 4961 wide.
    unread.dm_fields = PF_DM_PAPERSIZE;
    HDC dc = pf_create_printer_dc("Office_Laser", &unread);
    ASSERT_NE(dc, 0u);
    EXPECT_EQ(pf_get_device_caps(dc, PF_PHYSICALWIDTH), 4961);
    EXPECT_EQ(pf_delete_dc(dc), true);
}

// Hand-worked at 600 dpi: A4 is 210 x 297 mm = 4960.6 x 7015.7 pixels,
// Letter 8.5 x 11 in = 5100 x 6600; a CUPS printer keeps 100 pixels off
// every edge; the sizes in millimetres are the printable area's.
TEST_F(PrintWorld, DeviceCapsDescribeTheSheetAt600Dpi) {
    struct Case {
        const char* printer;
        int16_t paper, orientation;
        int32_t physical_w, physical_h, offset, horzres, vertres, horzsize, vertsize;
    };
    // Landscape swaps width and height, while the offset stays the same on both axes. For A4 on
    // Office_Laser the printable width is 4961 - 2 * 100 = 4761 pixels, and 4761 * 25.4 / 600 =
    // 201.5 mm, rounded to 202. For Letter on label/wide, 4900 pixels are 207.4 mm, rounded to
    // 207.
    const Case cases[] = {
        {PF_PRINTER_FILE, PF_DMPAPER_A4, PF_DMORIENT_PORTRAIT, 4961, 7016, 0, 4961, 7016, 210, 297},
        {PF_PRINTER_FILE, PF_DMPAPER_A4, PF_DMORIENT_LANDSCAPE, 7016, 4961, 0, 7016, 4961, 297, 210},
        {"Office_Laser", PF_DMPAPER_A4, PF_DMORIENT_PORTRAIT, 4961, 7016, 100, 4761, 6816, 202, 289},
        {"Office_Laser", PF_DMPAPER_A4, PF_DMORIENT_LANDSCAPE, 7016, 4961, 100, 6816, 4761, 289, 202},
        {PF_PRINTER_FILE, PF_DMPAPER_LETTER, PF_DMORIENT_PORTRAIT, 5100, 6600, 0, 5100, 6600, 216, 279},
        {"label/wide", PF_DMPAPER_LETTER, PF_DMORIENT_PORTRAIT, 5100, 6600, 100, 4900, 6400, 207, 271},
        {"label/wide", PF_DMPAPER_LETTER, PF_DMORIENT_LANDSCAPE, 6600, 5100, 100, 6400, 4900, 271, 207},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.printer) + " paper " + std::to_string(c.paper) + " orientation " + std::to_string(c.orientation));
        PfDevMode mode = dev_mode(c.paper, c.orientation);
        HDC dc = pf_create_printer_dc(c.printer, &mode);
        ASSERT_NE(dc, 0u);
        EXPECT_EQ(pf_get_device_caps(dc, PF_TECHNOLOGY), PF_DT_RASPRINTER);
        EXPECT_EQ(pf_get_device_caps(dc, PF_LOGPIXELSX), 600);
        EXPECT_EQ(pf_get_device_caps(dc, PF_LOGPIXELSY), 600);
        EXPECT_EQ(pf_get_device_caps(dc, PF_PHYSICALWIDTH), c.physical_w);
        EXPECT_EQ(pf_get_device_caps(dc, PF_PHYSICALHEIGHT), c.physical_h);
        EXPECT_EQ(pf_get_device_caps(dc, PF_PHYSICALOFFSETX), c.offset);
        EXPECT_EQ(pf_get_device_caps(dc, PF_PHYSICALOFFSETY), c.offset);
        EXPECT_EQ(pf_get_device_caps(dc, PF_HORZRES), c.horzres);
        EXPECT_EQ(pf_get_device_caps(dc, PF_VERTRES), c.vertres);
        EXPECT_EQ(pf_get_device_caps(dc, PF_HORZSIZE), c.horzsize);
        EXPECT_EQ(pf_get_device_caps(dc, PF_VERTSIZE), c.vertsize);
        PfDevMode back;
        // The mode read back has to name the printer as well, although dev_mode left the device
        // name unset.
        ASSERT_TRUE(pf_printer_dc_dev_mode(dc, &back));
        EXPECT_EQ(back.device_name, c.printer);
        EXPECT_EQ(back.paper_size, c.paper);
        EXPECT_EQ(back.orientation, c.orientation);
        EXPECT_TRUE(pf_delete_dc(dc));
    }
}

TEST_F(PrintWorld, TwoPagesToAFileWithTheOrientationChangedBetweenThem) {
    const std::string pdf = root + "/out.pdf";
    // Each byte becomes one UTF-16 unit, which is right for ASCII paths. The string has to outlive
    // the start call, because info.output is only a pointer into it.
    const std::u16string out16(pdf.begin(), pdf.end());
    PfDevMode mode = dev_mode(PF_DMPAPER_A4, PF_DMORIENT_PORTRAIT);
    HDC dc = pf_create_printer_dc(PF_PRINTER_FILE, &mode);
    ASSERT_NE(dc, 0u);
    PfDocInfoW info;
    info.doc_name = u"Two pages";
    info.output = out16.c_str();
    const int32_t job = pf_start_doc_w(dc, info);
    EXPECT_GT(job, 0);
    ASSERT_GT(pf_start_page(dc), 0);
    // A 120-pixel square at (600, 1200): at 60 dpi (60, 120) to (72, 132).
    black_square(dc, 600, 1200, 120);
    // Outside the printable area nothing is drawn.
    EXPECT_FALSE(pf_set_pixel_v(dc, pf_get_device_caps(dc, PF_HORZRES), 0, 0));
    // HORZRES is the first column past the right edge and -1 the last one before the left; both
    // are refused even with a page open.
    EXPECT_FALSE(pf_set_pixel_v(dc, -1, 0, 0));
    ASSERT_GT(pf_end_page(dc), 0);

    // Landscape from the second page on.
    PfDevMode wide = dev_mode(PF_DMPAPER_A4, PF_DMORIENT_LANDSCAPE);
    // Allowed here because the document is open but no page is. The handle stays the same, and the
    // new size shows in the caps at once.
    ASSERT_EQ(pf_reset_dc(dc, wide), dc);
    EXPECT_EQ(pf_get_device_caps(dc, PF_HORZRES), 7016);
    ASSERT_GT(pf_start_page(dc), 0);
    // Not inside a page.
    EXPECT_EQ(pf_reset_dc(dc, mode), 0u);
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_FUNCTION);
    // At the far right of the landscape sheet: (6000, 300), at 60 dpi
    // (600, 30) to (612, 42), beyond a portrait page's width.
    black_square(dc, 6000, 300, 120);
    ASSERT_GT(pf_end_page(dc), 0);
    // Nothing is at the path until the document ends.
    EXPECT_FALSE(exists(pdf));
    ASSERT_GT(pf_end_doc(dc), 0);
    EXPECT_TRUE(pf_delete_dc(dc));

    // Written beside the path and put in its place: nothing else is left.
    EXPECT_EQ(folder_names(root), (std::vector<std::string>{"bin", "out.pdf"}));
    const std::vector<PageSize> pages = pdf_pages(pdf);
    ASSERT_EQ(pages.size(), 2u);
    // The page size comes from the paper, not from the rounded pixels: 210 / 25.4 * 72 = 595.276,
    // whereas 4961 pixels would give 595.32 and miss the tolerance.
    EXPECT_NEAR(pages[0].width, 595.276, 0.01);
    EXPECT_NEAR(pages[0].height, 841.89, 0.01);
    EXPECT_NEAR(pages[1].width, 841.89, 0.01);
    EXPECT_NEAR(pages[1].height, 595.276, 0.01);
    EXPECT_NE(command_output("pdfinfo '" + pdf + "'").find("Two pages"), std::string::npos);

    const Gray first = render_page(pdf, 1, root);
    // 595.276 points at 60 dpi are 496.06 pixels and 841.89 are 701.6, both rounded up to whole
    // pixels.
    ASSERT_EQ(first.width, 497);
    ASSERT_EQ(first.height, 702);
    // The centre and two points near opposite corners are black. The white points lie two pixels
    // outside each side, clear of any smoothing along the edge.
    EXPECT_EQ(first.at(66, 126), 0);
    EXPECT_EQ(first.at(61, 121), 0);
    EXPECT_EQ(first.at(70, 130), 0);
    EXPECT_EQ(first.at(58, 126), 255);
    EXPECT_EQ(first.at(74, 126), 255);
    EXPECT_EQ(first.at(66, 118), 255);
    EXPECT_EQ(first.at(66, 134), 255);
    const Gray second = render_page(pdf, 2, root);
    ASSERT_EQ(second.width, 702);
    ASSERT_EQ(second.height, 497);
    EXPECT_EQ(second.at(606, 36), 0);
    EXPECT_EQ(second.at(597, 36), 255);
    // The first page's square must not appear on the second page.
    EXPECT_EQ(second.at(66, 126), 255);
}

TEST_F(PrintWorld, SpooledWithLpWithoutAShellAndTheTemporaryFileRemoved) {
    PfDevMode mode = dev_mode(PF_DMPAPER_A4, PF_DMORIENT_PORTRAIT);
    // Comes back below as lp's "-n 3".
    mode.copies = 3;
    HDC dc = pf_create_printer_dc("Office_Laser", &mode);
    ASSERT_NE(dc, 0u);
    // If a shell read this title, the substitutions would create the two files looked for below.
    // The quotes and the trailing -x check that it reaches lp unchanged as a single argument.
    const std::string title = "$(touch " + root + "/pwned); y `touch " + root + "/pwned2` 'q\" -x";
    const std::u16string title16(title.begin(), title.end());
    PfDocInfoW info;
    info.doc_name = title16.c_str();
    ASSERT_GT(pf_start_doc_w(dc, info), 0);
    // The temporary file exists as soon as the document starts, before any page.
    ASSERT_EQ(temp_names().size(), 1u);
    ASSERT_GT(pf_start_page(dc), 0);
    // Device (0, 0) is the printable corner, 100 pixels in from the
    // paper's: the square at (600, 1200) lands at (700, 1300) on the
    // sheet, at 60 dpi (70, 130) to (82, 142).
    black_square(dc, 600, 1200, 120);
    ASSERT_GT(pf_end_doc(dc), 0);  // ends the open page
    EXPECT_TRUE(pf_delete_dc(dc));

    const std::vector<std::string> args = lp_arguments();
    // ASSERT, because the indexing below needs all eight. The "--" ends the options, so what
    // follows can only be taken as a file.
    ASSERT_EQ(args.size(), 8u);
    EXPECT_EQ(args[0], "-d");
    EXPECT_EQ(args[1], "Office_Laser");
    EXPECT_EQ(args[2], "-t");
    EXPECT_EQ(args[3], title);
    EXPECT_EQ(args[4], "-n");
    EXPECT_EQ(args[5], "3");
    EXPECT_EQ(args[6], "--");
    EXPECT_NE(args[7].find("/print-"), std::string::npos);
    EXPECT_FALSE(exists(root + "/pwned"));
    EXPECT_FALSE(exists(root + "/pwned2"));
    // Removed by the time pf_end_doc returns, which is why the page is read from lp's copy.
    EXPECT_FALSE(exists(args[7]));
    EXPECT_TRUE(temp_names().empty());

    ASSERT_EQ(pdf_pages(lp_copy).size(), 1u);
    const Gray page = render_page(lp_copy, 1, root);
    ASSERT_EQ(page.width, 497);
    EXPECT_EQ(page.at(76, 136), 0);
    EXPECT_EQ(page.at(71, 131), 0);
    // Without the 100-pixel offset the square would cover (60, 120) to (72, 132), and this point
    // and the next would not both be white along with the black ones above.
    EXPECT_EQ(page.at(66, 136), 255);
    EXPECT_EQ(page.at(76, 126), 255);
}

TEST_F(PrintWorld, LpMissingOrRefusingFailsEndDoc) {
    struct Case {
        const char* what;
        bool remove_lp;
        uint32_t error;
    };
    // An lp that runs and exits non-zero gives a different error from one that cannot be found.
    const Case cases[] = {{"lp refuses", false, PF_ERROR_IO_DEVICE}, {"no lp", true, PF_ERROR_FILE_NOT_FOUND}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HDC dc = pf_create_printer_dc("Office_Laser", nullptr);
        ASSERT_NE(dc, 0u);
        lp_script("exit 1\n");
        // Cutting PATH down to bin keeps an lp installed on the machine from being found instead.
        // It stays that way until TearDown.
        if (c.remove_lp) setenv("PATH", bin.c_str(), 1);
        if (c.remove_lp) unlink((bin + "/lp").c_str());
        PfDocInfoW info;
        info.doc_name = u"Report";
        ASSERT_GT(pf_start_doc_w(dc, info), 0);
        ASSERT_GT(pf_start_page(dc), 0);
        ASSERT_GT(pf_end_page(dc), 0);
        // Cleared so that a code left by an earlier call cannot pass for the one expected from
        // pf_end_doc.
        pf_last_error_set(0);
        EXPECT_EQ(pf_end_doc(dc), PF_SP_ERROR);
        EXPECT_EQ(pf_last_error(), c.error);
        EXPECT_TRUE(temp_names().empty());
        // The DC prints again.
        EXPECT_GT(pf_start_doc_w(dc, info), 0);
        EXPECT_GT(pf_abort_doc(dc), 0);
        EXPECT_TRUE(pf_delete_dc(dc));
    }
}

TEST_F(PrintWorld, AbortedOrAbandonedDocumentsLeaveNothing) {
    const std::string pdf = root + "/aborted.pdf";
    const std::u16string out16(pdf.begin(), pdf.end());
    // Two printers and two ways of giving up make four runs, each with one finished page and one
    // still open.
    for (const char* printer : {PF_PRINTER_FILE, "Office_Laser"}) {
        for (bool delete_dc : {false, true}) {
            SCOPED_TRACE(std::string(printer) + (delete_dc ? ", DC deleted" : ", aborted"));
            HDC dc = pf_create_printer_dc(printer, nullptr);
            ASSERT_NE(dc, 0u);
            PfDocInfoW info;
            info.doc_name = u"Thrown away";
            // Comparing through std::string compares the characters, not the pointers. Only the
            // file printer is given a path; the other writes to the temporary folder.
            if (printer == std::string(PF_PRINTER_FILE)) info.output = out16.c_str();
            ASSERT_GT(pf_start_doc_w(dc, info), 0);
            ASSERT_GT(pf_start_page(dc), 0);
            black_square(dc, 0, 0, 4);
            ASSERT_GT(pf_end_page(dc), 0);
            ASSERT_GT(pf_start_page(dc), 0);
            if (!delete_dc) {
                EXPECT_GT(pf_abort_doc(dc), 0);
                // The job is over.
                EXPECT_EQ(pf_end_doc(dc), PF_SP_ERROR);
                EXPECT_EQ(pf_abort_doc(dc), PF_SP_ERROR);
            }
            EXPECT_TRUE(pf_delete_dc(dc));
            EXPECT_EQ(folder_names(root), std::vector<std::string>{"bin"});
            EXPECT_TRUE(temp_names().empty());
            EXPECT_FALSE(exists(lp_log));
        }
    }
}

TEST_F(PrintWorld, JobCallsOutOfTurnOrWithoutAPlaceToWriteFail) {
    HDC file_dc = pf_create_printer_dc(PF_PRINTER_FILE, nullptr);
    ASSERT_NE(file_dc, 0u);
    PfDocInfoW info;
    info.doc_name = u"Nowhere";
    // The file printer needs a path.
    EXPECT_EQ(pf_start_doc_w(file_dc, info), PF_SP_ERROR);
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_PARAMETER);
    // A path that cannot be written: its folder is a file.
    const std::string blocked = root + "/blocker/out.pdf";
    // A plain file where the path needs a folder. Only a non-zero error is required for this case,
    // while the missing folder below has an exact code.
    std::ofstream(root + "/blocker") << "x";
    const std::u16string blocked16(blocked.begin(), blocked.end());
    info.output = blocked16.c_str();
    pf_last_error_set(0);
    EXPECT_EQ(pf_start_doc_w(file_dc, info), PF_SP_ERROR);
    EXPECT_NE(pf_last_error(), 0u);
    const std::string missing = root + "/no/such/folder/out.pdf";
    const std::u16string missing16(missing.begin(), missing.end());
    info.output = missing16.c_str();
    EXPECT_EQ(pf_start_doc_w(file_dc, info), PF_SP_ERROR);
    EXPECT_EQ(pf_last_error(), PF_ERROR_PATH_NOT_FOUND);

    // Pages and ends need a document; a second document waits for the first.
    for (int32_t (*call)(HDC) : {pf_start_page, pf_end_page, pf_end_doc, pf_abort_doc}) {
        // Reset for each call, so that every function has to set the error itself.
        pf_last_error_set(0);
        EXPECT_EQ(call(file_dc), PF_SP_ERROR);
        EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_FUNCTION);
    }
    const std::string pdf = root + "/empty.pdf";
    const std::u16string pdf16(pdf.begin(), pdf.end());
    info.output = pdf16.c_str();
    ASSERT_GT(pf_start_doc_w(file_dc, info), 0);
    // This and the two refused page calls below must leave the open document intact: it still ends
    // normally with exactly one page.
    EXPECT_EQ(pf_start_doc_w(file_dc, info), PF_SP_ERROR);
    EXPECT_EQ(pf_last_error(), PF_ERROR_BUSY);
    EXPECT_EQ(pf_end_page(file_dc), PF_SP_ERROR);
    ASSERT_GT(pf_start_page(file_dc), 0);
    EXPECT_EQ(pf_start_page(file_dc), PF_SP_ERROR);
    ASSERT_GT(pf_end_page(file_dc), 0);
    ASSERT_GT(pf_end_doc(file_dc), 0);
    EXPECT_EQ(pdf_pages(pdf).size(), 1u);
    // A document with no page writes nothing.
    unlink(pdf.c_str());
    ASSERT_GT(pf_start_doc_w(file_dc, info), 0);
    ASSERT_GT(pf_end_doc(file_dc), 0);
    EXPECT_FALSE(exists(pdf));
    EXPECT_TRUE(pf_delete_dc(file_dc));

    // Other DCs and dead handles are not printers.
    HDC memory = pf_create_compatible_dc(0);
    // file_dc was deleted just above, so it stands for a handle that was once a printer's.
    for (HDC h : {memory, HDC(0), file_dc}) {
        pf_last_error_set(0);
        EXPECT_EQ(pf_start_doc_w(h, info), PF_SP_ERROR);
        EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_HANDLE);
        EXPECT_EQ(pf_reset_dc(h, PfDevMode{}), 0u);
    }
    EXPECT_TRUE(pf_delete_dc(memory));
}

TEST_F(PrintWorld, AFullDiskFailsEndDocAndLeavesNothing) {
    const std::string pdf = root + "/full.pdf";
    const std::u16string out16(pdf.begin(), pdf.end());
    for (const char* printer : {PF_PRINTER_FILE, "Office_Laser"}) {
        SCOPED_TRACE(printer);
        HDC dc = pf_create_printer_dc(printer, nullptr);
        ASSERT_NE(dc, 0u);
        PfDocInfoW info;
        // doc_name is left unset in this test, so a document without a title has to start too.
        if (printer == std::string(PF_PRINTER_FILE)) info.output = out16.c_str();
        ASSERT_GT(pf_start_doc_w(dc, info), 0);
        ASSERT_GT(pf_start_page(dc), 0);
        black_square(dc, 10, 10, 20);
        // The disk fills as the document is finished.
        pf_write_fault_set(0, ENOSPC, PF_FAULT_FULL);
        // The fault is set after the start, the page and the drawing, so the failure has to be
        // reported here. It is cleared straight afterwards, because a fault left in place could
        // upset later writes.
        EXPECT_EQ(pf_end_doc(dc), PF_SP_ERROR);
        pf_write_fault_clear();
        EXPECT_EQ(pf_last_error(), PF_ERROR_DISK_FULL);
        EXPECT_EQ(folder_names(root), std::vector<std::string>{"bin"});
        EXPECT_TRUE(temp_names().empty());
        // A document that could not be written in full must not reach lp.
        EXPECT_FALSE(exists(lp_log));
        EXPECT_TRUE(pf_delete_dc(dc));
    }
}

TEST(PrintDevMode, DefaultsFollowTheLocalesPaper) {
    const char* saved = std::getenv("LC_ALL");
    // Copied, because the setenv below may invalidate the pointer getenv returned.
    const std::string keep = saved ? saved : "";
    setenv("LC_ALL", "C", 1);
    PfDevMode mode = pf_printer_dev_mode("Office_Laser");
    EXPECT_EQ(mode.device_name, "Office_Laser");
    EXPECT_EQ(mode.dm_size, PF_DEVMODE_SIZE);
    EXPECT_EQ(mode.paper_size, PF_DMPAPER_A4);
    EXPECT_EQ(mode.orientation, PF_DMORIENT_PORTRAIT);
    EXPECT_EQ(mode.copies, 1);
    // Masked to the three bits that matter here; others may be set.
    EXPECT_EQ(mode.dm_fields & (PF_DM_ORIENTATION | PF_DM_PAPERSIZE | PF_DM_COPIES),
              PF_DM_ORIENTATION | PF_DM_PAPERSIZE | PF_DM_COPIES);
    // A variable that was not set is removed again rather than left as an empty string.
    if (saved)
        setenv("LC_ALL", keep.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

}  // namespace
}  // namespace kx
