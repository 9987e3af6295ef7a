// The HTML view: documents laid out and drawn headless, compared with small
// golden pictures; the load policy against the files a hostile document
// names; links, hit tests, zoom and the hostile corpus through the whole
// pipeline.

#include "draw/browser/kx_html_doc_tree.h"
#include "draw/browser/kx_html_load_policy.h"
#include "draw/browser/kx_html_view.h"
#include "platform/fs/pf_read_inside.h"

#include "tests/draw/browser/html_view_corpus.h"
#include "tests/draw/draw_world.h"
#include "tests/support/pixel_golden.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace kx;

namespace {

std::string temp_folder(const char* name)
{
    const char* tmp = std::getenv("TMPDIR");
    const std::string path = std::string(tmp ? tmp : "/tmp") + "/" + name;
    ::mkdir(path.c_str(), 0700);
    return path;
}

void write_file(const std::string& path, const std::string& bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
}

// A 2 x 2 PNG: red, green / blue, white.
std::string png_2x2()
{
    static const unsigned char bytes[] = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
        0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00, 0x00, 0xfd, 0xd4, 0x9a, 0x73, 0x00, 0x00, 0x00, 0x12, 0x49,
        0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xc0, 0x00, 0xc2, 0x0c, 0xff, 0x81, 0x00, 0x00, 0x1f, 0xee,
        0x05, 0xfb, 0x0b, 0xd9, 0x68, 0x8b, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// --- The load policy -------------------------------------------------------

TEST(HtmlLoadPolicy, DecidesEveryAddressInOnePlace)
{
    HtmlLoadPolicy untrusted;
    untrusted.local_folder = "/msg/folder";
    HtmlLoadPolicy trusted = untrusted;
    trusted.images_trusted = true;
    HtmlLoadPolicy no_folder;
    HtmlLoadPolicy edited = untrusted;
    edited.inserted_files = {"/usr/share/ostrel/Smilies/smile.png"};
    const struct {
        const char* note;
        std::string address;
        HtmlAddressUse use;
        const HtmlLoadPolicy* policy;
        HtmlAddressKind kind;
        std::string name;
    } cases[] = {
        {"a web picture, untrusted", "http://x.test/a.png", HtmlAddressUse::image, &untrusted, HtmlAddressKind::refused, ""},
        {"a web picture, trusted", "https://x.test/a.png", HtmlAddressUse::image, &trusted, HtmlAddressKind::remote,
         "https://x.test/a.png"},
        {"a web style sheet, even trusted", "http://x.test/a.css", HtmlAddressUse::style, &trusted,
         HtmlAddressKind::refused, ""},
        {"data: pictures are their bytes", "data:image/png;base64,AAAA", HtmlAddressUse::image, &untrusted,
         HtmlAddressKind::data, "data:image/png;base64,AAAA"},
        {"a data: style sheet is not", "data:text/css,p{}", HtmlAddressUse::style, &untrusted, HtmlAddressKind::refused, ""},
        {"a bare name is the folder's file", "logo%20big.png", HtmlAddressUse::image, &untrusted, HtmlAddressKind::local,
         "logo big.png"},
        {"about:blank before a name", "about:blanklogo.png", HtmlAddressUse::image, &untrusted, HtmlAddressKind::local,
         "logo.png"},
        {"cid: drops its @hex tail", "cid:logo.png@01D2A3B4.5C6D7E80", HtmlAddressUse::image, &untrusted,
         HtmlAddressKind::local, "logo.png"},
        {"cid: keeps a tail that is a host", "cid:part1@mail.example", HtmlAddressUse::image, &untrusted,
         HtmlAddressKind::local, "part1@mail.example"},
        {"cid: climbing out", "cid:../../x", HtmlAddressUse::image, &untrusted, HtmlAddressKind::refused, ""},
        {"a name climbing out", "a/../../etc/passwd", HtmlAddressUse::image, &untrusted, HtmlAddressKind::refused, ""},
        {"encoded climbing", "%2e%2e/%2e%2e/etc/passwd", HtmlAddressUse::image, &untrusted, HtmlAddressKind::refused, ""},
        {"file: outside the folder", "file:///etc/passwd", HtmlAddressUse::image, &untrusted, HtmlAddressKind::refused, ""},
        {"file: a device", "file:///dev/zero", HtmlAddressUse::image, &trusted, HtmlAddressKind::refused, ""},
        {"file: inside the folder", "file:///msg/folder/a.png", HtmlAddressUse::image, &untrusted,
         HtmlAddressKind::local, "a.png"},
        {"file: a sibling folder sharing the prefix", "file:///msg/folder2/a.png", HtmlAddressUse::image, &untrusted,
         HtmlAddressKind::refused, ""},
        {"a picture the user inserted, by its path", "/usr/share/ostrel/Smilies/smile.png", HtmlAddressUse::image,
         &edited, HtmlAddressKind::local, "/usr/share/ostrel/Smilies/smile.png"},
        {"the same as a file: address", "file:///usr/share/ostrel/Smilies/smile.png", HtmlAddressUse::image, &edited,
         HtmlAddressKind::local, "/usr/share/ostrel/Smilies/smile.png"},
        {"its neighbour was not inserted", "/usr/share/ostrel/Smilies/wink.png", HtmlAddressUse::image, &edited,
         HtmlAddressKind::refused, ""},
        {"a path climbing to it is not it", "/usr/share/ostrel/x/../Smilies/smile.png", HtmlAddressUse::image, &edited,
         HtmlAddressKind::refused, ""},
        {"an inserted picture is no link to open", "/usr/share/ostrel/Smilies/smile.png", HtmlAddressUse::click,
         &edited, HtmlAddressKind::refused, ""},
        {"a drive path", "C:/Windows/win.ini", HtmlAddressUse::image, &untrusted, HtmlAddressKind::refused, ""},
        {"a bare name without a folder", "a.png", HtmlAddressUse::image, &no_folder, HtmlAddressKind::refused, ""},
        {"script addresses", " java\tscript:alert(1)", HtmlAddressUse::image, &trusted, HtmlAddressKind::refused, ""},
        {"a web link click", "https://x.test/", HtmlAddressUse::click, &untrusted, HtmlAddressKind::remote,
         "https://x.test/"},
        {"a mail link", "mailto:a@x.test", HtmlAddressUse::click, &untrusted, HtmlAddressKind::mail, "mailto:a@x.test"},
        {"a place in the page", "#part2", HtmlAddressUse::click, &untrusted, HtmlAddressKind::in_page, "part2"},
        {"a script link does nothing", "javascript:alert(1)", HtmlAddressUse::click, &trusted, HtmlAddressKind::refused, ""},
        {"a file link does nothing", "file:///etc/passwd", HtmlAddressUse::click, &trusted, HtmlAddressKind::refused, ""},
        {"a data link does nothing", "data:text/html,<b>x", HtmlAddressUse::click, &trusted, HtmlAddressKind::refused, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        const HtmlAddress a = html_address_decide(c.address, c.use, *c.policy);
        EXPECT_EQ(static_cast<int>(a.kind), static_cast<int>(c.kind));
        EXPECT_EQ(a.name, c.name);
    }
}

TEST(HtmlLoadPolicy, ReadsOnlyRegularFilesInsideTheFolder)
{
    const std::string folder = temp_folder("html_view_local");
    write_file(folder + "/a.png", png_2x2());
    write_file(folder + "/big.bin", std::string(5000, 'x'));
    ::unlink((folder + "/fifo").c_str());
    ASSERT_EQ(::mkfifo((folder + "/fifo").c_str(), 0600), 0);
    ::unlink((folder + "/passwd").c_str());
    ASSERT_EQ(::symlink("/etc/passwd", (folder + "/passwd").c_str()), 0);
    ::unlink((folder + "/zero").c_str());
    ASSERT_EQ(::symlink("/dev/zero", (folder + "/zero").c_str()), 0);
    ::mkdir((folder + "/sub").c_str(), 0700);

    const struct {
        const char* note;
        const char* name;
        PfReadInside result;
    } cases[] = {
        {"a picture of the folder", "a.png", PfReadInside::ok},
        {"a FIFO is not waited on", "fifo", PfReadInside::not_regular},
        {"a link out of the folder", "passwd", PfReadInside::outside},
        {"a link to a device", "zero", PfReadInside::outside},
        {"a folder", "sub", PfReadInside::not_regular},
        {"too big", "big.bin", PfReadInside::too_big},
        {"missing", "none.png", PfReadInside::missing},
        {"climbing", "../html_view_local/a.png", PfReadInside::outside},
        {"absolute", "/etc/passwd", PfReadInside::outside},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        std::string bytes;
        EXPECT_EQ(static_cast<int>(pf_read_inside(folder, c.name, 4096, bytes)), static_cast<int>(c.result));
        EXPECT_EQ(bytes.empty(), c.result != PfReadInside::ok);
    }

    // A file the editor's user inserted is read where it lies, with no
    // local folder at all; a link to a device stays refused even so.
    HtmlLoadPolicy edited;
    edited.inserted_files = {folder + "/a.png", folder + "/zero"};
    std::string bytes;
    EXPECT_TRUE(html_address_read(html_address_decide(folder + "/a.png", HtmlAddressUse::image, edited), edited, bytes));
    EXPECT_EQ(bytes, png_2x2());
    EXPECT_FALSE(html_address_read(html_address_decide(folder + "/zero", HtmlAddressUse::image, edited), edited, bytes));
    EXPECT_FALSE(html_address_read(html_address_decide(folder + "/big.bin", HtmlAddressUse::image, edited), edited, bytes));
    // A local address made by hand for a path never inserted reads nothing.
    HtmlAddress forged;
    forged.kind = HtmlAddressKind::local;
    forged.name = folder + "/big.bin";
    EXPECT_FALSE(html_address_read(forged, edited, bytes));
}

// --- Drawing ---------------------------------------------------------------

class HtmlViewDraw : public ::testing::Test {
protected:
    DrawWorld world;

    // Lays the document out at the surface's width and draws it.
    static void render(HtmlView& view, test_pixels::Surface& s)
    {
        view.layout(s.width());
        PfRect clip;
        clip.right = s.width();
        clip.bottom = s.height();
        view.draw(s.dc(), 0, 0, clip);
    }

    static testing::AssertionResult golden(const std::string& html, const char* name, int width = 320, int height = 200,
                                           int max_bad = 40)
    {
        HtmlView view;
        view.load(html);
        test_pixels::Surface s(width, height);
        render(view, s);
        return test_pixels::matches_golden(s, test_pixels::golden_path((std::string("draw/browser/golden/") + name).c_str()),
                                           48, max_bad);
    }
};

TEST_F(HtmlViewDraw, EmailQuirksMatchTheirPictures)
{
    const struct {
        const char* name;
        const char* html;
    } cases[] = {
        {"quirk_body_colours.png", "<body bgcolor=\"#003366\" text=\"#ffcc00\"><p>Yellow on navy</p></body>"},
        {"quirk_font_sizes.png", "<font size=1>one</font> <font size=+0>three</font> <font size=+3>six</font>"
                                 " <font size=-1 face=\"Courier New\" color=green>two</font>"},
        {"quirk_cells.png", "<table cellpadding=10 cellspacing=0 border=1 width=300><tr><td height=60 bgcolor=#ffdddd>"
                            "tall</td><td align=right valign=bottom>br</td></tr></table>"},
        {"quirk_centre_nested.png", "<div align=center><table border=1><tr><td>centred table"
                                    "<table border=1><tr><td>left text</td></tr></table></td></tr></table></div>"},
        {"quirk_inline_defaults.png", "<u>u</u> <s>s</s> <strike>strike</strike> <del>del</del> <ins>ins</ins> "
                                      "x<sup>sup</sup> x<sub>sub</sub> <small>small</small> <big>big</big>"},
        {"quirk_list_types.png", "<ol type=a start=26><li>z</li><li>aa</li></ol><ol type=I start=3><li>three</li>"
                                 "<li>four</li></ol><ul type=square><li>square</li></ul>"},
        {"quirk_gradient.png", "<div style=\"background:linear-gradient(#3366cc,#ffffff);height:40px;color:white\">"
                               "gradient</div>"},
        // 0.6 widens a table nested in a cell of an auto-width table past
        // its content (fixed in later litehtml versions): this picture pins
        // the widening, so that a newer engine shows up as a change here.
        {"nested_table_widening.png", "<table border=1><tr><td><table border=1><tr><td>inner</td></tr></table>"
                                      "</td><td>right</td></tr></table>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(golden(c.html, c.name));
    }
}

TEST_F(HtmlViewDraw, NewsletterAndScriptsMatchTheirPictures)
{
    const struct {
        const char* name;
        const char* html;
        int height;
    } cases[] = {
        {"newsletter.png",
         "<body style=\"background:#eeeeee;margin:0\"><table width=100% cellpadding=0 cellspacing=0><tr><td align=center>"
         "<table width=280 bgcolor=white cellpadding=8><tr><td><h2 style=\"margin:0\">News</h2>"
         "<div style=\"float:right;width:60px;height:40px;background:#cc3333\"></div>"
         "<p style=\"margin:4px 0\">A float on the right and text around it.</p>"
         "<ul style=\"margin:0\"><li>one<ul><li>nested</li></ul></li><li>two</li></ul></td></tr></table>"
         "</td></tr></table></body>",
         220},
        {"hebrew_rtl.png", "<p dir=rtl>\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D 123</p>", 60},
        {"arabic_rtl.png", "<p dir=rtl>\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 \xD8\xA8\xD8\xA7\xD9\x84\xD8\xB9\xD8\xA7\xD9\x84\xD9\x85</p>", 60},
        {"cjk.png", "<p>\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE6\x96\x87\xE7\xAB\xA0\xE3\x81\xA7\xE3\x81\x99\xE3\x80\x82"
                    "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 \xE4\xB8\xAD\xE6\x96\x87</p>", 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(golden(c.html, c.name, 320, c.height));
    }
}

// Right to left: the first word of the text stands rightmost.
TEST_F(HtmlViewDraw, RightToLeftWordsReadFromTheRight)
{
    // Two words of different widths: shin-lamed-vav-mem (wide), then a
    // narrow one; in an rtl paragraph the first word is on the right.
    HtmlView first;
    first.load("<p dir=rtl style=\"margin:0\">\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D</p>");
    HtmlView both;
    both.load("<p dir=rtl style=\"margin:0\">\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D "
              "\xD7\x90</p>");
    test_pixels::Surface a(320, 30);
    test_pixels::Surface b(320, 30);
    render(first, a);
    render(both, b);
    auto ink_left = [](const test_pixels::Surface& s) {
        for (int x = 0; x < s.width(); ++x)
            for (int y = 0; y < s.height(); ++y)
                if (s.pixel(x, y) != 0xFFFFFF)
                    return x;
        return -1;
    };
    auto ink_right = [](const test_pixels::Surface& s) {
        for (int x = s.width() - 1; x >= 0; --x)
            for (int y = 0; y < s.height(); ++y)
                if (s.pixel(x, y) != 0xFFFFFF)
                    return x;
        return -1;
    };
    // Right-aligned: both end at the same right edge; the second word
    // (alef) went to the left of the first.
    EXPECT_NEAR(ink_right(a), ink_right(b), 2);
    EXPECT_LT(ink_left(b), ink_left(a) - 4);
    // The long word's pixels are where they were alone: it did not move
    // right of the alef.
    int ink = 0;
    int differ = 0;
    for (int x = ink_left(a); x <= ink_right(a); ++x) {
        for (int y = 0; y < 30; ++y) {
            if (a.pixel(x, y) == 0xFFFFFF && b.pixel(x, y) == 0xFFFFFF)
                continue;
            ++ink;
            differ += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
        }
    }
    EXPECT_GT(ink, 20);
    EXPECT_LT(differ, ink / 20);
}

// A left-to-right paragraph inside a right-to-left block reads as it
// would alone: from the left margin, its full stop last.
TEST_F(HtmlViewDraw, LeftToRightInsideRightToLeftStartsAtTheLeft)
{
    const struct {
        const char* html;
    } cases[] = {
        {"<div dir=rtl><p dir=ltr style=\"margin:0\">Hello world.</p></div>"},
        {"<div dir=\"rtl\"><div><p dir=\"ltr\" style=\"margin:0\">Hello world.</p></div></div>"},
        {"<table dir=rtl><tr><td style=\"width:300px;padding:0\"><p dir=ltr style=\"margin:0\">Hello world.</p></td></tr>"
         "</table>"},
    };
    HtmlView alone;
    alone.load("<table><tr><td style=\"width:300px;padding:0\"><p style=\"margin:0\">Hello world.</p></td></tr></table>");
    test_pixels::Surface expected(320, 30);
    render(alone, expected);
    HtmlView plain;
    plain.load("<p style=\"margin:0\">Hello world.</p>");
    test_pixels::Surface expected_plain(320, 30);
    render(plain, expected_plain);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.html);
        HtmlView view;
        view.load(c.html);
        test_pixels::Surface s(320, 30);
        render(view, s);
        const test_pixels::Surface& want = std::strstr(c.html, "<table") ? expected : expected_plain;
        int differ = 0;
        int ink = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 320; ++x) {
                ink += want.pixel(x, y) != 0xFFFFFF ? 1 : 0;
                differ += s.pixel(x, y) != want.pixel(x, y) ? 1 : 0;
            }
        EXPECT_GT(ink, 50);
        EXPECT_EQ(differ, 0);
    }
}

// A list's marker stands beside its item on the item's start side: left of
// a left-to-right item, right of a right-to-left one, a few pixels from
// the item's text (never at the far side of the pane).
TEST_F(HtmlViewDraw, ListMarkersStandBesideTheirItems)
{
    const struct {
        const char* html;
        bool rtl;
    } cases[] = {
        {"<ol style=\"margin:0\"><li><span style=\"color:#ff0000\">first</span></li></ol>", false},
        {"<ul style=\"margin:0\"><li><span style=\"color:#ff0000\">first</span></li></ul>", false},
        {"<ol dir=rtl style=\"margin:0\"><li><span style=\"color:#ff0000\">first</span></li></ol>", true},
        {"<div dir=rtl><ol style=\"margin:0\"><li><span style=\"color:#ff0000\">first</span></li></ol></div>", true},
        {"<div dir=rtl><ul style=\"margin:0\"><li><span style=\"color:#ff0000\">\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"
         "</span></li></ul></div>",
         true},
        {"<div dir=rtl><ol start=10 style=\"margin:0\"><li><span style=\"color:#ff0000\">ten</span></li></ol></div>", true},
        {"<div dir=rtl><ol dir=ltr style=\"margin:0\"><li><span style=\"color:#ff0000\">first</span></li></ol></div>", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.html);
        HtmlView view;
        view.load(c.html);
        test_pixels::Surface s(320, 30);
        render(view, s);
        // The item's text is red, its marker black.
        int text_left = 9999, text_right = -1, marker_left = 9999, marker_right = -1;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 320; ++x) {
                const uint32_t p = s.pixel(x, y);
                const int r = static_cast<int>(p >> 16 & 0xFF), g = static_cast<int>(p >> 8 & 0xFF);
                if (p == 0xFFFFFF)
                    continue;
                if (r > g + 60) {
                    text_left = std::min(text_left, x);
                    text_right = std::max(text_right, x);
                } else if (r < 160) {
                    marker_left = std::min(marker_left, x);
                    marker_right = std::max(marker_right, x);
                }
            }
        ASSERT_GE(text_right, 0);
        ASSERT_GE(marker_right, 0);
        if (c.rtl) {
            EXPECT_GT(marker_left, text_right);
            EXPECT_LT(marker_left - text_right, 16);
            // The pane's right edge is the list's start: the indent is there.
            EXPECT_LT(marker_right, 320 - 8);
            EXPECT_GT(text_right, 320 - 8 - 40 - 16);
        } else {
            EXPECT_GT(text_left, marker_right);
            EXPECT_LT(text_left - marker_right, 16);
        }
    }
}

// Each marker has its list-style-type's shape: a disc is round and filled,
// a circle a ring, a square fills its corners.
TEST_F(HtmlViewDraw, ListMarkersHaveTheirStylesShapes)
{
    const struct {
        const char* type;
        bool corners_inked;
        bool centre_inked;
    } cases[] = {
        {"disc", false, true},
        {"circle", false, false},
        {"square", true, true},
    };
    for (const int size : {16, 48}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.type) + " at " + std::to_string(size) + "px");
            HtmlView view;
            view.load(std::string("<ul style=\"margin:0;font-size:") + std::to_string(size) + "px;list-style-type:" +
                      c.type + "\"><li>&nbsp;</li></ul>");
            test_pixels::Surface s(120, 80);
            render(view, s);
            int left = 9999, right = -1, top = 9999, bottom = -1;
            for (int y = 0; y < s.height(); ++y)
                for (int x = 0; x < s.width(); ++x)
                    if ((s.pixel(x, y) & 0xFF) < 200) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                        top = std::min(top, y);
                        bottom = std::max(bottom, y);
                    }
            ASSERT_GE(right, 0);
            EXPECT_NEAR(right - left, bottom - top, 1);
            auto dark = [&](int x, int y) { return (s.pixel(x, y) & 0xFF) < 128; };
            const bool corners = dark(left, top) || dark(right, top) || dark(left, bottom) || dark(right, bottom);
            EXPECT_EQ(corners, c.corners_inked);
            EXPECT_EQ(dark((left + right) / 2, (top + bottom) / 2), c.centre_inked);
            // Round ones are still inked at the middle of each side.
            EXPECT_TRUE(dark(left, (top + bottom) / 2) && dark((left + right) / 2, top));
        }
    }
}

// A horizontal rule is one line two pixels high (its sunken top edge
// darker than its bottom one), not two lines with a gap; Outlook's
// size=2 is the same rule.
TEST_F(HtmlViewDraw, HorizontalRulesAreOneLine)
{
    for (const char* html : {"<hr>", "<hr size=2 width=\"100%\" align=center>", "<hr style=\"width:50%\">"}) {
        SCOPED_TRACE(html);
        HtmlView view;
        view.load(html);
        test_pixels::Surface s(320, 40);
        render(view, s);
        std::vector<int> inked;
        for (int y = 0; y < s.height(); ++y)
            if (s.pixel(160, y) != 0xFFFFFF)
                inked.push_back(y);
        ASSERT_EQ(inked.size(), 2u);
        EXPECT_EQ(inked[1], inked[0] + 1);
        EXPECT_LT(s.pixel(160, inked[0]) & 0xFF, s.pixel(160, inked[1]) & 0xFF);
    }
}

// border-radius rounds a box's background and its border: the pixels
// outside the corners keep what was under them (the page's white), the
// sides and the middle are painted.
TEST_F(HtmlViewDraw, RoundedCornersLeaveTheirOutsideUnpainted)
{
    const struct {
        const char* style;
        int w, h;
        uint32_t side;    // the middle of the top edge
        uint32_t centre;
        int corner_in;    // how far in along the diagonal is still outside
    } cases[] = {
        {"width:100px;height:40px;background:#ff0000;border-radius:12px", 100, 40, 0xFF0000, 0xFF0000, 2},
        {"width:94px;height:34px;background:#ff0000;border:3px solid #0000ff;border-radius:12px", 100, 40, 0x0000FF,
         0xFF0000, 2},
        {"width:40px;height:40px;background:#ff0000;border-radius:50%", 40, 40, 0xFF0000, 0xFF0000, 4},
        {"width:94px;height:34px;border:3px solid #0000ff;border-radius:10px 0 10px 0", 100, 40, 0x0000FF, 0xFFFFFF, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        HtmlView view;
        view.load(std::string("<body style=\"margin:10px\"><div style=\"") + c.style + "\"></div></body>");
        test_pixels::Surface s(200, 80);
        render(view, s);
        const int x0 = 10, y0 = 10;
        for (int d = 0; d <= c.corner_in; ++d)
            EXPECT_EQ(s.pixel(x0 + d, y0 + d), 0xFFFFFFu) << "top left, " << d << " in";
        EXPECT_EQ(s.pixel(x0 + c.w - 1, y0 + c.h - 1), 0xFFFFFFu) << "bottom right";
        // The last case's top right corner has no radius: painted.
        EXPECT_EQ(s.pixel(x0 + c.w - 1, y0) == 0xFFFFFF, c.centre != 0xFFFFFF) << "top right";
        EXPECT_EQ(s.pixel(x0 + c.w / 2, y0), c.side);
        EXPECT_EQ(s.pixel(x0 + c.w / 2, y0 + c.h / 2), c.centre);
        EXPECT_EQ(s.pixel(x0, y0 + c.h / 2) != 0xFFFFFF, true) << "left side";
    }
    // Square corners are still painted to the corner pixel.
    HtmlView square;
    square.load("<body style=\"margin:10px\"><div style=\"width:40px;height:20px;background:#ff0000\"></div></body>");
    test_pixels::Surface s(100, 50);
    render(square, s);
    EXPECT_EQ(s.pixel(10, 10), 0xFF0000u);
}

TEST_F(HtmlViewDraw, PicturesFromTheFolderPartsAndDataAndAltTextForTheRest)
{
    const std::string folder = temp_folder("html_view_pictures");
    write_file(folder + "/red.png", png_2x2());
    HtmlLoadPolicy policy;
    policy.local_folder = folder;
    policy.part_lookup = [](const std::string& name, std::string& bytes) {
        if (name != "part7")
            return false;
        bytes = png_2x2();
        return true;
    };
    HtmlView view;
    view.policy_set(policy);
    view.load("<body style=\"margin:0\"><img src=\"red.png\" width=20 height=20>"
              "<img src=\"cid:part7@0A1B\" width=20 height=20>"
              "<img src=\"data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEklEQVR4nGP4z8DAAMIM/4EAAB/uBfsL2WiLAAAAAElFTkSuQmCC\" width=20 height=20>"
              "<img src=\"missing.png\" alt=\"ALT\"></body>");
    test_pixels::Surface s(200, 40);
    render(view, s);
    // Each picture's top left quarter is red.
    for (int x : {2, 22, 42}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(s.pixel(x, 2), 0xFF0000u);
        EXPECT_EQ(s.pixel(x + 12, 12), 0xFFFFFFu);
    }
    // The missing one shows its alt text: dark pixels right of the three.
    int dark = 0;
    for (int x = 62; x < 200; ++x)
        for (int y = 0; y < 40; ++y)
            dark += (s.pixel(x, y) & 0xFF) < 0x80 ? 1 : 0;
    EXPECT_GT(dark, 10);
}

TEST_F(HtmlViewDraw, PixelSizesAreCheckedBeforeDecoding)
{
    const std::string folder = temp_folder("html_view_huge");
    // A PNG header claiming 100,000 x 100,000 pixels, no pixel data.
    std::string png = png_2x2();
    png[16] = 0x00, png[17] = 0x01, png[18] = static_cast<char>(0x86), png[19] = static_cast<char>(0xA0);
    png[20] = 0x00, png[21] = 0x01, png[22] = static_cast<char>(0x86), png[23] = static_cast<char>(0xA0);
    write_file(folder + "/huge.png", png);
    HtmlLoadPolicy policy;
    policy.local_folder = folder;
    HtmlView view;
    view.policy_set(policy);
    view.load("<img src=huge.png alt=big>");
    test_pixels::Surface s(200, 40);
    render(view, s);
    EXPECT_LT(view.height(), 200);
}

// Linear gradients as a background: each direction, stops placed by their
// positions (two at one place make a sharp edge), and the ends carried on.
// A gradient the cleaning refuses shows its first colour.
TEST_F(HtmlViewDraw, LinearGradientsRunTheirWayBetweenTheirStops)
{
    const struct {
        const char* note;
        const char* background;
        // Expected colours at (x, y) on a 100 x 40 box.
        struct At {
            int x, y;
            uint32_t rgb;
        } at[3];
    } cases[] = {
        {"down by default", "linear-gradient(#ff0000, #0000ff)", {{50, 0, 0xFF0000}, {50, 39, 0x0000FF}, {0, 20, 0x800080}}},
        {"up", "linear-gradient(to top, #ff0000, #0000ff)", {{50, 39, 0xFF0000}, {50, 0, 0x0000FF}, {99, 20, 0x800080}}},
        {"across at 90deg", "linear-gradient(90deg, red, blue)", {{0, 20, 0xFF0000}, {99, 20, 0x0000FF}, {50, 0, 0x800080}}},
        {"to the left", "linear-gradient(to left, red, blue)", {{99, 20, 0xFF0000}, {0, 20, 0x0000FF}, {50, 39, 0x800080}}},
        {"a sharp edge half way", "linear-gradient(to right, red 50%, blue 50%)",
         {{10, 20, 0xFF0000}, {48, 20, 0xFF0000}, {52, 20, 0x0000FF}}},
        {"ends carried on past the stops", "linear-gradient(to right, red 20px, blue 80px)",
         {{5, 20, 0xFF0000}, {95, 20, 0x0000FF}, {50, 20, 0x800080}}},
        {"a refused one is its first colour", "linear-gradient(to right, red, url(x.png))",
         {{5, 20, 0xFF0000}, {95, 20, 0xFF0000}, {50, 20, 0xFF0000}}},
    };
    const auto near = [](uint32_t a, uint32_t b) {
        for (int shift : {0, 8, 16})
            if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 12)
                return false;
        return true;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        HtmlView view;
        view.load(std::string("<body style=\"margin:0\"><div style=\"width:100px;height:40px;background:") +
                  c.background + "\"></div></body>");
        test_pixels::Surface s(120, 60);
        render(view, s);
        for (const auto& at : c.at)
            EXPECT_TRUE(near(s.pixel(at.x, at.y), at.rgb)) << at.x << "," << at.y << ": " << std::hex << s.pixel(at.x, at.y);
        EXPECT_EQ(s.pixel(110, 50), 0xFFFFFFu) << "drawn outside its box";
    }
}

TEST_F(HtmlViewDraw, ZoomLaysOutAtTheWidthOverTheZoomAndPaintsScaled)
{
    HtmlView view;
    view.load("<body style=\"margin:0\"><div style=\"width:100px;height:50px;background:#0000ff\"></div></body>");
    view.layout(400);
    EXPECT_EQ(view.height(), 50);
    view.zoom_set(2.0);
    EXPECT_EQ(view.height(), 100);
    test_pixels::Surface s(400, 120);
    PfRect clip;
    clip.right = 400;
    clip.bottom = 120;
    view.draw(s.dc(), 0, 0, clip);
    EXPECT_EQ(s.pixel(195, 95), 0x0000FFu);
    EXPECT_EQ(s.pixel(205, 95), 0xFFFFFFu);
    EXPECT_EQ(s.pixel(195, 105), 0xFFFFFFu);
}

// --- Links and hits --------------------------------------------------------

TEST_F(HtmlViewDraw, ClicksReportAddressesAndTheirDecisionsScriptLinksDoNothing)
{
    HtmlView view;
    view.load("<body style=\"margin:0\" onload=\"document.title='x'\">"
              "<div style=\"height:20px\"><a href=\"https://x.test/page\" title=\"tip\">web</a></div>"
              "<div style=\"height:20px\"><a href=\"javascript:alert(1)\">script</a></div>"
              "<div style=\"height:20px\"><a href=\"mailto:a@x.test\">mail</a></div>"
              "<div style=\"height:20px\"><a href=\"file:///etc/passwd\">file</a></div>"
              "<div style=\"height:20px\">plain</div></body>");
    view.layout(300);
    EXPECT_EQ(view.engine_html().find("onload"), std::string::npos);
    HtmlViewClick click;
    ASSERT_TRUE(view.click(5, 8, click));
    EXPECT_EQ(click.address, "https://x.test/page");
    EXPECT_EQ(static_cast<int>(click.decision.kind), static_cast<int>(HtmlAddressKind::remote));
    EXPECT_FALSE(view.click(5, 28, click)) << click.address;
    ASSERT_TRUE(view.click(5, 48, click));
    EXPECT_EQ(static_cast<int>(click.decision.kind), static_cast<int>(HtmlAddressKind::mail));
    EXPECT_FALSE(view.click(5, 68, click)) << click.address;
    EXPECT_FALSE(view.click(5, 88, click));

    HtmlViewHit hit;
    view.mouse_move(5, 8, &hit);
    EXPECT_EQ(hit.link, "https://x.test/page");
    EXPECT_EQ(hit.title, "tip");
    ASSERT_GE(hit.node, 0);
    EXPECT_EQ(view.tree().nodes[static_cast<size_t>(hit.node)].name, "a");
}

TEST_F(HtmlViewDraw, TitleAndMediaScreen)
{
    HtmlView view;
    view.load("<title>Our  letter</title><style>@media screen { p { color: #ff0000 } } @media print { p { color: #00ff00 } }"
              "</style><p style=\"margin:0;font-size:40px\">&#9608;&#9608;</p>");
    EXPECT_EQ(view.title(), "Our letter");
    test_pixels::Surface s(200, 60);
    render(view, s);
    EXPECT_GT(s.count(0xFF0000), 100);
    EXPECT_EQ(s.count(0x00FF00), 0);
}

TEST_F(HtmlViewDraw, ResizeAndScrollStayInsideTheDocument)
{
    HtmlView view;
    std::string html;
    for (int i = 0; i < 200; ++i)
        html += "<p>paragraph " + std::to_string(i) + " with some words to wrap at a narrow width</p>";
    view.load(html);
    const int wide = view.layout(800);
    const int narrow = view.layout(200);
    EXPECT_GT(narrow, wide);
    view.scroll_to(0, 1 << 30);
    EXPECT_GT(view.scroll_y(), 0);
    EXPECT_LE(view.scroll_y(), narrow);
    view.scroll_to(-5, -5);
    EXPECT_EQ(view.scroll_y(), 0);
}

// A word longer than 30 characters wraps at the view's edge instead of
// running past it; one of 30 or fewer does not break.
TEST_F(HtmlViewDraw, LongWordsWrapShortOnesDoNot)
{
    const struct {
        const char* note;
        std::string word;
        bool wraps;
    } cases[] = {
        {"a long address", "https://example.test/" + std::string(120, 'x'), true},
        {"thirty characters", std::string(30, 'y'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        HtmlView one_line;
        one_line.load("<p style=\"margin:0\">y</p>");
        HtmlView view;
        view.load("<p style=\"margin:0\">" + c.word + "</p>");
        const int line = one_line.layout(250);
        const int height = view.layout(250);
        EXPECT_EQ(height > line, c.wraps) << height << " vs " << line;
    }
}

// A layout at the width and viewport of the last one is not done again
// (a load lays out and its host asks again), but one after a hover that
// changed the look is.
TEST_F(HtmlViewDraw, LayoutAgainAfterAHoverChangedTheLook)
{
    HtmlView view;
    view.load("<style>a:hover{display:block;height:300px}</style><p style=\"margin:0\"><a href=\"#x\">link</a></p>");
    const int before = view.layout(400);
    EXPECT_EQ(view.layout(400), before);
    ASSERT_TRUE(view.mouse_move(12, 12));
    EXPECT_GE(view.layout(400), before + 250);
}

// 192 KB of tables opened in the cell before (past the layout budget,
// its inner tables are divs) lays out with every word of it shown, also
// at another width.
TEST_F(HtmlViewDraw, UnclosedTablesPastTheBudgetShowAllTheirText)
{
    const std::string html = html_view_corpus::unclosed_tables(192 * 1024);
    size_t words = 0;
    for (size_t at = html.find("cell"); at != std::string::npos; at = html.find("cell", at + 4))
        ++words;
    HtmlView view;
    view.load(html);
    for (int width : {800, 640}) {
        SCOPED_TRACE(width);
        EXPECT_GT(view.layout(width), 0);
        const std::u16string& shown = view.layout_map().text;
        size_t laid = 0;
        for (size_t at = shown.find(u"cell"); at != std::u16string::npos; at = shown.find(u"cell", at + 4))
            ++laid;
        EXPECT_EQ(laid, words);
    }
    size_t tables = 0;
    for (const HtmlDocNode& n : view.tree().nodes)
        tables += n.name == "table" ? 1 : 0;
    EXPECT_GE(tables, 1u);
    EXPECT_LE(tables, 2u);
}

// Ordinary mail is laid out as before: the cells of a table inside tables
// stand side by side on one row.
TEST_F(HtmlViewDraw, TablesInsideTablesStillLayOutAsTables)
{
    HtmlView view;
    view.load("<table width=100%><tr><td><table width=600><tr><td><table border=1><tr><td>left</td><td>right</td>"
              "</tr><tr><td>below</td><td></td></tr></table></td></tr></table></td></tr></table>");
    view.layout(800);
    const HtmlDocTree& tree = view.tree();
    auto cell_of = [&tree](const char* text) {
        for (size_t i = 0; i < tree.nodes.size(); ++i)
            if (tree.nodes[i].text == text)
                return tree.nodes[i].parent;
        return -1;
    };
    const int32_t left = cell_of("left");
    const int32_t right = cell_of("right");
    const int32_t below = cell_of("below");
    ASSERT_GE(left, 0);
    ASSERT_EQ(tree.nodes[static_cast<size_t>(left)].name, "td");
    int32_t lx, ly, lw, lh, rx, ry, rw, rh, bx, by, bw, bh;
    ASSERT_TRUE(view.element_box(left, lx, ly, lw, lh));
    ASSERT_TRUE(view.element_box(right, rx, ry, rw, rh));
    ASSERT_TRUE(view.element_box(below, bx, by, bw, bh));
    EXPECT_EQ(ry, ly);
    EXPECT_GE(rx, lx + lw);
    EXPECT_EQ(bx, lx);
    EXPECT_GE(by, ly + lh);
}

// A table's cellpadding is a presentational hint: the document's own
// padding for its cells, from a style attribute or a style sheet, wins
// over it; alone it pads the cell's text on every side; it reaches only
// its own table's cells; a document cannot set the hint on a cell itself.
TEST_F(HtmlViewDraw, CellpaddingGivesWayToTheDocumentsOwnPadding)
{
    struct Case {
        const char* note;
        const char* html;
        int left;  // the cell's text this far in from the cell's left edge
        int top;   // and from its top edge
    };
    const char* head = "<head><style>body{margin:0} table{border-spacing:0}</style>";
    const Case cases[] = {
        {"cellpadding alone", "</head><table cellpadding=20><tr><td>x</td></tr></table>", 20, 20},
        {"the cell's style attribute", "</head><table cellpadding=20><tr><td style=\"padding:2px\">x</td></tr></table>", 2,
         2},
        {"a style sheet rule for td", "<style>td{padding:2px}</style></head><table cellpadding=20><tr><td>x</td></tr></table>",
         2, 2},
        {"a style sheet rule by class",
         "<style>.c{padding:5px}</style></head><table cellpadding=20><tr><td class=c>x</td></tr></table>", 5, 5},
        {"one side from the sheet, the others from the hint",
         "<style>td{padding-left:3px}</style></head><table cellpadding=20><tr><td>x</td></tr></table>", 3, 20},
        {"th cells too", "</head><table cellpadding=20><tr><th style=\"padding:4px\">x</th></tr></table>", 4, 4},
        {"a cellpadding of 0", "</head><table cellpadding=0><tr><td>x</td></tr></table>", 0, 0},
        {"the document's own hint attribute is not taken",
         "</head><table cellpadding=0><tr><td data-kx-cellpadding=30px>x</td></tr></table>", 0, 0},
        {"not the cells of a table inside",
         "</head><table cellpadding=20><tr><td style=\"padding:0\"><table><tr><td>x</td></tr></table>"
         "</td></tr></table>",
         1, 1},  // the inner cell keeps the default padding
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        HtmlView view;
        view.load(std::string("<html>") + head + c.html + "</html>");
        view.layout(400);
        const HtmlDocTree& tree = view.tree();
        int32_t text = -1;
        for (size_t i = 0; i < tree.nodes.size(); ++i)
            if (tree.nodes[i].is_text() && tree.nodes[i].text == "x")
                text = static_cast<int32_t>(i);
        ASSERT_GE(text, 0);
        const int32_t cell = tree.nodes[static_cast<size_t>(text)].parent;
        int32_t cx, cy, cw, ch;
        ASSERT_TRUE(view.element_box(cell, cx, cy, cw, ch));
        const HtmlLayoutMap& map = view.layout_map();
        const HtmlMapRun* run = nullptr;
        for (const HtmlMapRun& r : map.runs)
            if (r.node == text)
                run = &r;
        ASSERT_NE(run, nullptr);
        EXPECT_EQ(run->x - cx, c.left);
        // The line box may stand a pixel or two above the glyphs' run.
        EXPECT_NEAR(run->y - cy, c.top, 1);
    }
}

// Every hostile document goes through the whole pipeline (under the
// sanitizer build, under ASan): read, clean, lay out at 800, paint.
TEST_F(HtmlViewDraw, HostileCorpusLaysOutAndPaints)
{
    test_pixels::Surface s(800, 1000);
    for (const auto& doc : html_view_corpus::hostile()) {
        SCOPED_TRACE(doc.first);
        HtmlView view;
        view.load(doc.second);
        render(view, s);
        EXPECT_GE(view.height(), 0);
        EXPECT_EQ(view.pending_fetches(), 0);
    }
}

} // namespace

namespace {

// Pixels where two surfaces of one size differ.
int differing_pixels(const test_pixels::Surface& a, const test_pixels::Surface& b, int b_dy = 0)
{
    int bad = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            bad += a.pixel(x, y) != b.pixel(x, y + b_dy);
    return bad;
}

} // namespace

// A paint asks the engine only for what meets its clip. A page painted
// whole in one go (the surface taller than the page, so nothing is left
// out) and the same page painted in thin strips, each with its own clip,
// or scrolled into a short window, are pixel-equal: nothing that reaches
// over a strip's edge (a glyph of a tight line, a list number left of its
// item, a cell's border, a float) is lost, at scale 1 and zoomed.
TEST_F(HtmlViewDraw, PaintsInStripsAndScrolledMatchOneWholePaint)
{
    const std::string html =
        "<body style=\"margin:6px\"><h1 style=\"line-height:8px;font-style:italic\">Tight heading gjpqy</h1>"
        "<ol start=98><li>ninety-eight</li><li>ninety-nine</li><li>a hundred</li></ol>"
        "<ul><li>disc<ul><li>circle<ul><li>square</li></ul></li></ul></li></ul>"
        "<div style=\"float:right;width:70px;height:90px;background:#cc3333\"></div>"
        "<table border=2 cellpadding=6 bgcolor=#ddeeff><tr><td>cell <b>bold</b></td>"
        "<td valign=bottom height=60>low <i>italic f</i></td></tr></table>"
        "<p style=\"margin-top:-4px;font-size:40px;line-height:12px\">Big Qg</p>"
        "<p>x<sup>sup</sup> x<sub>sub</sub> <u>under</u> <s>struck</s></p><hr>"
        "<p dir=rtl>\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D.</p>"
        "<img alt=\"a missing picture\" src=\"none.png\">"
        "<div style=\"height:30px;overflow:hidden;background:#eeeeaa\">clipped<br>second<br>third</div>"
        "<p style=\"position:relative;top:14px\">moved down</p><p>the end</p></body>";
    const int width = 360;
    for (const double zoom : {1.0, 1.5}) {
        SCOPED_TRACE(zoom);
        HtmlView view;
        view.load(html);
        view.viewport_height_set(150);
        view.zoom_set(zoom);
        const int height = view.layout(width);
        ASSERT_GT(height, 400);

        test_pixels::Surface whole(width, height + 40);
        PfRect all;
        all.right = whole.width();
        all.bottom = whole.height();
        view.draw(whole.dc(), 0, 0, all);
        ASSERT_GT(whole.count(0xCC3333), 1000);

        test_pixels::Surface strips(width, height + 40);
        for (int top = 0; top < strips.height(); top += 7) {
            PfRect clip;
            clip.top = top;
            clip.right = width;
            clip.bottom = std::min(top + 7, strips.height());
            view.draw(strips.dc(), 0, 0, clip);
        }
        EXPECT_EQ(differing_pixels(whole, strips), 0);

        // Scrolled by a whole number of document units, so that the
        // scrolled picture is the whole one moved up.
        const int scroll = static_cast<int>(204 * zoom);
        view.scroll_to(0, scroll);
        ASSERT_EQ(view.scroll_y(), scroll);
        test_pixels::Surface window(width, 150);
        PfRect clip;
        clip.right = width;
        clip.bottom = window.height();
        view.draw(window.dc(), 0, 0, clip);
        EXPECT_EQ(differing_pixels(window, whole, scroll), 0);
    }
}
