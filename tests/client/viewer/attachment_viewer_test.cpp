// The attachment viewer: kinds, a PNG named .jpg warned about, a GIF made
// by ImageMagick without "Fullscreen" and with its frame count, zoom
// stopping at its limits, a picture that does not decode replaced by a
// text, a nested message with its own Attachments tab, a PDF drawn into
// pages by pdftoppm (and a pdftoppm that hangs or crashes ended), a CSV
// read in its charset.

#include "client/viewer/attachment_view.h"
#include "client/viewer/attachment_viewer_window.h"
#include "client/viewer/email_viewer_control.h"

#include "client/browser/html_save_trust.h"
#include "controls/kx_controls.h"
#include "controls/windows/kx_rich_edit.h"
#include "system/clipboard/kx_clipboard.h"
#include "window/kx_menu.h"
#include "controls/table/kx_table.h"
#include "platform/text/pf_text_string.h"
#include "system/process/kx_pump.h"
#include "tests/client/support/client_world.h"
#include "tests/support/test_world.h"
#include "tests/window/framework_world.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using namespace ostrel;
using client_test::bytes_of;

namespace {

kx::String bytes(const std::string& s)
{
    kx::String out;
    out.set(s.data(), static_cast<int>(s.size()));
    return out;
}
std::string u8(const std::u16string& s) { return kx::pf_utf8_string(s); }

// A PDF of the given pages, each a filled square, written by hand with its
// cross-reference table.
std::string pdf_of(int pages)
{
    std::vector<std::string> objects;
    std::string kids;
    for (int p = 0; p < pages; p++)
        kids += std::to_string(3 + 2 * p) + " 0 R ";
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    for (int p = 0; p < pages; p++) {
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents " +
                          std::to_string(4 + 2 * p) + " 0 R >>");
        const std::string stream = "0 0 1 rg 20 20 60 60 re f";
        objects.push_back("<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream");
    }
    std::string out = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); i++) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t o : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

class AttachmentViewerTest : public ::testing::Test {
protected:
    client_test::ClientWorld world;
    kx::FrameworkWorld framework;
    std::string folder;

    void SetUp() override
    {
        kx::controls_register();
        folder = world.root + "/Temporary Attachments";
    }
    // A picture made by ImageMagick's convert.
    std::string magick(const std::string& args, const std::string& name)
    {
        const std::string path = world.root + "/" + name;
        const std::string command = "convert " + args + " '" + path + "' 2>/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return bytes_of(path);
    }
};

TEST(AttachmentViewKinds, ByTypeAndExtension)
{
    struct Row {
        const char* type;
        const char* subtype;
        const char* ext;
        int kind;
    } rows[] = {
        {"image", "png", "", ATTACHMENT_VIEW_IMAGE},     {"application", "octet-stream", "jpg", ATTACHMENT_VIEW_IMAGE},
        {"message", "rfc822", "eml", ATTACHMENT_VIEW_MESSAGE}, {"text", "html", "", ATTACHMENT_VIEW_HTML},
        {"application", "octet-stream", "htm", ATTACHMENT_VIEW_HTML}, {"application", "rtf", "", ATTACHMENT_VIEW_RTF},
        {"text", "csv", "", ATTACHMENT_VIEW_CSV},        {"application", "octet-stream", "tsv", ATTACHMENT_VIEW_CSV},
        {"application", "pdf", "pdf", ATTACHMENT_VIEW_OTHER}, {"text", "plain", "txt", ATTACHMENT_VIEW_OTHER},
    };
    for (const Row& r : rows)
        EXPECT_EQ(attachment_view_kind(r.type, r.subtype, r.ext), r.kind) << r.type << "/" << r.subtype << " " << r.ext;
    EXPECT_EQ(u8(attachment_view_caption(0, u"a.png", 2048)), "Attachment #1\r\nFilename: a.png\r\nSize: 2.00 KB");
}

TEST(AttachmentViewZoom, StopsAtItsLimits)
{
    int w = 100;
    for (int i = 0; i < 200; i++)
        w = attachment_zoom_width(w, true, 5000);
    EXPECT_EQ(w, 5000);
    for (int i = 0; i < 200; i++)
        w = attachment_zoom_width(w, false, 5000);
    EXPECT_EQ(w, 10);
    EXPECT_EQ(attachment_zoom_width(100, true, 5000), 116);
    EXPECT_EQ(attachment_zoom_width(100, false, 5000), 86);
    // A tall picture starts narrower than its own width.
    EXPECT_EQ(attachment_initial_width(800, 600, 1920), 800);
    EXPECT_EQ(attachment_initial_width(1000, 4000, 1920), 360);
}

TEST_F(AttachmentViewerTest, PicturesTheirFactsAndTheirButtons)
{
    const std::string png = magick("-size 64x32 xc:red", "p.png");
    const std::string gif = magick("-size 20x10 xc:red xc:green xc:blue -loop 0", "a.gif");
    ASSERT_FALSE(png.empty());
    ASSERT_FALSE(gif.empty());
    const PictureFacts facts = picture_facts(bytes(png), "jpg");
    EXPECT_TRUE(facts.known);
    EXPECT_EQ(facts.width, 64);
    EXPECT_EQ(facts.height, 32);
    EXPECT_TRUE(facts.mismatch);
    EXPECT_NE(u8(picture_caption_extra(facts)).find("Warning: the image appears to be a PNG which does not match the "
                                                    "extension."),
              std::string::npos);

    AttachmentViewerWindow w;
    w.temp_folder = folder;
    ASSERT_TRUE(w.prepare(nullptr));
    w.shown_set(true);
    w.attachment_add(0, u"photo.jpg", "image", "jpeg", "", bytes(png), nullptr);
    w.attachment_add(1, u"anim.gif", "image", "gif", "", bytes(gif), nullptr);
    w.attachment_add(2, u"broken.png", "image", "png", "", bytes("not a picture at all"), nullptr);
    w.layout();
    ASSERT_EQ(w.attachments.size(), 3u);
    auto captions = [](const ViewedAttachment& a) {
        std::vector<std::string> out;
        for (const auto& b : a.buttons)
            out.push_back(std::string(b->text.data ? b->text.data : "", size_t(b->text.length)));
        return out;
    };
    EXPECT_EQ(captions(*w.attachments[0]),
              (std::vector<std::string>{"Fullscreen", "Enlarge", "Shrink", "Rotate\nLeft", "Rotate\nRight", "Open",
                                        "Save", "Copy"}));
    EXPECT_NE(u8(w.attachments[0]->caption).find("Dimensions: 64 x 32   Bits per pixel: "), std::string::npos)
        << u8(w.attachments[0]->caption);
    EXPECT_NE(u8(w.attachments[0]->caption).find("Warning: the image appears to be a PNG"), std::string::npos);
    // The GIF: no "Fullscreen", its frames counted.
    EXPECT_EQ(captions(*w.attachments[1]),
              (std::vector<std::string>{"Enlarge", "Shrink", "Rotate\nLeft", "Rotate\nRight", "Open", "Save", "Copy"}));
    EXPECT_NE(u8(w.attachments[1]->caption).find("Frames: 3"), std::string::npos) << u8(w.attachments[1]->caption);
    // The broken picture: a text instead, only the buttons for every kind.
    EXPECT_TRUE(w.attachments[2]->picture_failed);
    EXPECT_EQ(captions(*w.attachments[2]), (std::vector<std::string>{"Open", "Save", "Copy"}));
    // Zoom grows to the largest width and no further, and shrinks to 10.
    w.largest_width = 300;
    for (int i = 0; i < 50; i++)
        ASSERT_TRUE(w.zoom(0, true));
    EXPECT_EQ(w.attachments[0]->width, 300);
    for (int i = 0; i < 80; i++)
        ASSERT_TRUE(w.zoom(0, false));
    EXPECT_EQ(w.attachments[0]->width, 10);
    EXPECT_FALSE(w.zoom(2, true));
    // A quarter turn right, then left, back to the start.
    ASSERT_TRUE(w.rotate(0, true));
    EXPECT_EQ(w.attachments[0]->angle, 90);
    auto* image = dynamic_cast<ViewerImageControl*>(w.attachments[0]->content.get());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->dib.info.width, 32);
    // The caption, and the lines the page shows below its frame, give the
    // turned sides.
    EXPECT_NE(u8(w.attachments[0]->caption).find("Dimensions: 32 x 64   "), std::string::npos)
        << u8(w.attachments[0]->caption);
    EXPECT_NE(u8(w.attachments[0]->details->units_get()).find("Dimensions: 32 x 64   "), std::string::npos);
    EXPECT_EQ(u8(w.attachments[0]->caption).rfind("Attachment #1\r\nFilename: photo.jpg\r\nSize: ", 0), 0u);
    ASSERT_TRUE(w.rotate(0, false));
    EXPECT_EQ(w.attachments[0]->angle, 0);
    EXPECT_EQ(image->dib.info.width, 64);
    EXPECT_NE(u8(w.attachments[0]->caption).find("Dimensions: 64 x 32   "), std::string::npos);
    (void)kx::messages_pump();
    (void)w.destroy(0);
}

TEST_F(AttachmentViewerTest, PdfPagesAndAHangingRenderer)
{
    const std::vector<std::string> pages = pdf_pages_render(bytes(pdf_of(2)), folder, 5, 20000);
    ASSERT_EQ(pages.size(), 2u);
    for (const std::string& p : pages) {
        EXPECT_EQ(p.substr(0, folder.size() + 1), folder + "/");
        EXPECT_EQ(bytes_of(p).substr(1, 3), "PNG");
    }
    const std::string html = pdf_pages_html(pages);
    EXPECT_NE(html.find("<img src=\"document-page-1.png\""), std::string::npos) << html;
    // Not a PDF: no pages, the failure text.
    EXPECT_TRUE(pdf_pages_render(bytes("%PDF-1.4 broken"), folder, 5, 20000).empty());
    EXPECT_NE(pdf_pages_html({}).find("Failed to display the PDF."), std::string::npos);
    // A renderer that hangs is ended at the limit; one that crashes gives
    // nothing.
    const std::string bin = world.root + "/bin";
    ASSERT_EQ(::mkdir(bin.c_str(), 0700), 0);
    {
        std::ofstream f(bin + "/pdftoppm");
        f << "#!/bin/sh\nfor a; do last=$a; done\n: > \"$last-1.png\"\nexec sleep 600\n";
    }
    ASSERT_EQ(::chmod((bin + "/pdftoppm").c_str(), 0700), 0);
    {
        const char* old = std::getenv("PATH");
        test_world::EnvSet path("PATH", (bin + ":" + (old ? old : "/usr/bin:/bin")).c_str());
        EXPECT_TRUE(pdf_pages_render(bytes(pdf_of(1)), folder, 5, 300).empty());
        std::ofstream(bin + "/pdftoppm") << "#!/bin/sh\nkill -SEGV $$\n";
        EXPECT_TRUE(pdf_pages_render(bytes(pdf_of(1)), folder, 5, 20000).empty());
    }
    // The viewer shows the pages of a real one.
    AttachmentViewerWindow w;
    w.temp_folder = folder;
    ASSERT_TRUE(w.prepare(nullptr));
    w.shown_set(true);
    w.attachment_add(0, u"report.pdf", "application", "pdf", "", bytes(pdf_of(3)), nullptr);
    ASSERT_EQ(w.attachments.size(), 1u);
    EXPECT_EQ(w.attachments[0]->pdf_pages.size(), 3u);
    auto* view = dynamic_cast<HtmlViewControl*>(w.attachments[0]->content.get());
    ASSERT_NE(view, nullptr);
    std::string doc;
    view->html_get(doc);
    EXPECT_NE(doc.find("document-page-3.png"), std::string::npos);
    (void)kx::messages_pump();
    (void)w.destroy(0);
}

TEST_F(AttachmentViewerTest, NestedMessageCsvAndHostileHtml)
{
    const std::string inner = "From: a@example.test\r\nSubject: inner\r\nMIME-Version: 1.0\r\n"
                              "Content-Type: multipart/mixed; boundary=\"I\"\r\n\r\n"
                              "--I\r\nContent-Type: text/plain\r\n\r\ninner body\r\n"
                              "--I\r\nContent-Type: text/plain\r\nContent-Disposition: attachment; filename=\"deep.txt\"\r\n"
                              "\r\ndeep\r\n--I--\r\n";
    AttachmentViewerWindow w;
    w.temp_folder = folder;
    ASSERT_TRUE(w.prepare(nullptr));
    w.shown_set(true);
    w.attachment_add(0, u"forwarded.eml", "message", "rfc822", "", bytes(inner), nullptr);
    w.attachment_add(1, u"prices.csv", "text", "csv", "windows-1252", bytes("caf\xE9,\"1,5\"\r\nth\xE9,2\r\n"), nullptr);
    w.attachment_add(2, u"page.html", "text", "html", "utf-8",
                     bytes("<p>hi</p><script>alert(1)</script><img src=\"http://example.test/x.png\">"
                           "<iframe src=\"http://example.test/\"></iframe>"),
                     nullptr);
    w.layout();
    auto* nested = dynamic_cast<EmailViewerControl*>(w.attachments[0]->content.get());
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(nested->attachment_table.row_count(), 1);
    EXPECT_EQ(u8(nested->attachment_row_name(0)), "deep.txt");
    auto* table = dynamic_cast<kx::TableControl*>(w.attachments[1]->content.get());
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->row_count(), 2);
    EXPECT_EQ(table->column_count(), 2);
    std::u16string cell;
    EXPECT_EQ(table->cell_text_get_wide(cell, 0, 0), u"caf\u00e9");
    EXPECT_EQ(table->cell_text_get_wide(cell, 0, 1), u"1,5");
    auto* html = dynamic_cast<HtmlViewControl*>(w.attachments[2]->content.get());
    ASSERT_NE(html, nullptr);
    std::string doc;
    html->html_get(doc);
    EXPECT_NE(doc.find("hi"), std::string::npos);
    EXPECT_EQ(doc.find("<script"), std::string::npos) << doc;
    EXPECT_EQ(doc.find("alert"), std::string::npos) << doc;
    EXPECT_EQ(doc.find("<iframe"), std::string::npos) << doc;
    EXPECT_EQ(doc.find("http://example.test/x.png"), std::string::npos) << doc;
    (void)kx::messages_pump();
    (void)w.destroy(0);
}

} // namespace

namespace {

// "White background" toggles and, with the save folder, is kept in the
// framework settings file's "AttachmentViewer" group.
TEST_F(AttachmentViewerTest, WhiteBackgroundAndTheSaveFolderAreKept)
{
    {
        AttachmentViewerWindow w;
        ASSERT_TRUE(w.prepare(nullptr));
        EXPECT_FALSE(w.white_background);
        w.command(VIEWER_WHITE_BACKGROUND);
        EXPECT_TRUE(w.white_background);
        w.save_folder = u"/home/someone/Saved \u00e9";
        w.settings_exchange(false);
        (void)w.destroy(0);
    }
    AttachmentViewerWindow again;
    ASSERT_TRUE(again.prepare(nullptr));
    EXPECT_TRUE(again.white_background);
    EXPECT_EQ(u8(again.save_folder), "/home/someone/Saved \xC3\xA9");
    again.command(VIEWER_WHITE_BACKGROUND);
    EXPECT_FALSE(again.white_background);
    (void)again.destroy(0);
}

} // namespace

namespace {

int32_t le32(const kx::String& s, int at)
{
    if (s.length < at + 4)
        return 0;
    const auto* b = reinterpret_cast<const uint8_t*>(s.data + at);
    return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
}

// A picture keeps its shape; its own menu and the wheel over it zoom it
// (forward shrinks, backward enlarges) and its menu copies it as a bitmap;
// a GIF has the same menu and wheel, and copies its first frame. An RTF
// attachment shows its text at size 20, its markup read, not shown.
TEST_F(AttachmentViewerTest, PictureMenuWheelBitmapCopyAndRtf)
{
    const std::string png = magick("-size 64x32 xc:red", "p.png");
    const std::string gif = magick("-size 20x10 xc:red xc:green -loop 0", "b.gif");
    ASSERT_FALSE(png.empty());
    ASSERT_FALSE(gif.empty());
    const std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0 Plain words, {\\b bold words} and "
                            "\\'e9t\\'e9.\\par Second line.}";
    AttachmentViewerWindow w;
    w.temp_folder = folder;
    ASSERT_TRUE(w.prepare(nullptr));
    w.shown_set(true);
    w.attachment_add(0, u"red.png", "image", "png", "", bytes(png), nullptr);
    w.attachment_add(1, u"two.gif", "image", "gif", "", bytes(gif), nullptr);
    w.attachment_add(2, u"letter.rtf", "application", "rtf", "", bytes(rtf), nullptr);
    w.layout();
    ASSERT_EQ(w.attachments.size(), 3u);
    kx::Control* picture = w.attachments[0]->content.get();
    ASSERT_NE(dynamic_cast<ViewerImageControl*>(picture), nullptr);

    // The menu's entries, in order, then what the framework's own adds.
    kx::Menu menu;
    ASSERT_TRUE(picture->context_menu_fill(menu, 0, 0));
    std::vector<std::string> entries;
    for (int k = 0; k < menu.options.count && entries.size() < 5; k++) {
        const kx::MenuOption& o = *menu.options.at(k);
        if (o.command_id == 0)
            continue;
        const kx::String t = o.text_get();
        entries.push_back(std::string(t.data ? t.data : "", size_t(t.length)));
    }
    EXPECT_EQ(entries, (std::vector<std::string>{"Zoom in", "Zoom out", "Copy attachment", "Open attachment",
                                                 "Save attachment"}));
    EXPECT_EQ(menu.option_index(VIEWER_ZOOM_IN), 0);

    // Shown in its own shape, twice as wide as high, whatever room its
    // group has.
    {
        const kx::Rect r = picture->outer_rect();
        EXPECT_NEAR(double(r.right - r.left + 1) / double(r.bottom - r.top + 1), 2.0, 0.1)
            << r.left << "," << r.top << " " << r.right << "," << r.bottom;
    }
    // Zoom in from the menu, out by the wheel turned forward, in by the
    // wheel turned back.
    const int start = w.attachments[0]->width;
    EXPECT_TRUE(picture->command_send(VIEWER_ZOOM_IN, 0, 0));
    EXPECT_EQ(w.attachments[0]->width, attachment_zoom_width(start, true, w.largest_width));
    EXPECT_TRUE(picture->mouse_wheel(kx::Point(5, 5), 1.0));
    const int shrunk = attachment_zoom_width(attachment_zoom_width(start, true, w.largest_width), false, w.largest_width);
    EXPECT_EQ(w.attachments[0]->width, shrunk);
    EXPECT_TRUE(picture->mouse_wheel(kx::Point(5, 5), -1.0));
    EXPECT_EQ(w.attachments[0]->width, attachment_zoom_width(shrunk, true, w.largest_width));
    kx::Control* frames = w.attachments[1]->content.get();
    ASSERT_NE(dynamic_cast<ViewerGifControl*>(frames), nullptr);
    const int gif_start = w.attachments[1]->width;
    EXPECT_TRUE(frames->mouse_wheel(kx::Point(2, 2), -1.0));
    EXPECT_EQ(w.attachments[1]->width, attachment_zoom_width(gif_start, true, w.largest_width));
    kx::Menu gif_menu;
    ASSERT_TRUE(frames->context_menu_fill(gif_menu, 0, 0));
    EXPECT_EQ(gif_menu.option_index(VIEWER_ZOOM_IN), 0);
    EXPECT_GE(gif_menu.option_index(VIEWER_SAVE), 4);

    // "Copy attachment" puts the picture on the clipboard as a bitmap of
    // its size.
    EXPECT_TRUE(picture->command_send(VIEWER_COPY, 0, 0));
    EXPECT_TRUE(kx::clipboard_has_bitmap());
    kx::String dib;
    ASSERT_TRUE(kx::clipboard_get_dib(dib));
    EXPECT_EQ(le32(dib, 4), 64);
    EXPECT_EQ(std::abs(le32(dib, 8)), 32);
    // A GIF's first frame, the same way.
    EXPECT_TRUE(frames->command_send(VIEWER_COPY, 0, 0));
    ASSERT_TRUE(kx::clipboard_get_dib(dib));
    EXPECT_EQ(le32(dib, 4), 20);
    EXPECT_EQ(std::abs(le32(dib, 8)), 10);

    // The RTF: its words in a rich-edit view at size 20, without the
    // markup; the accents read from the RTF's escapes.
    auto* rich = dynamic_cast<kx::RichEditControl*>(w.attachments[2]->content.get());
    ASSERT_NE(rich, nullptr);
    EXPECT_EQ(rich->font_size_get(), 20.0);
    (void)kx::messages_pump();
    const std::string shown = u8(rich->plain_text());
    EXPECT_NE(shown.find("Plain words, bold words and \xC3\xA9t\xC3\xA9."), std::string::npos) << shown;
    EXPECT_NE(shown.find("Second line."), std::string::npos) << shown;
    EXPECT_EQ(shown.find("rtf1"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("\\b"), std::string::npos) << shown;
    (void)w.destroy(0);
}

} // namespace
