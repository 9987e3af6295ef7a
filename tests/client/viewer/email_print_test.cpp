// Printing a message from its view on the PDF printer, read back with
// poppler's pdftotext: the header block (escaped, without Sent when there
// is no Date) in front of the body, and the empty view refused.

#include "client/viewer/email_print.h"

#include "client/viewer/email_viewer_control.h"
#include "controls/kx_controls.h"
#include "draw/kx_printing.h"
#include "platform/gdi/pf_gdi_print.h"
#include "system/process/kx_pump.h"
#include "window/kx_message_box.h"

#include "tests/controls/base/attached_window.h"
#include "tests/support/command_output.h"
#include "tests/support/string_text.h"
#include "tests/support/test_world.h"
#include "tests/window/framework_world.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ostrel;
using test_world::s8;

namespace {

// The tests print a loaded message view through a file printer device context and read the PDF
// back as text with command-line tools, so checks are made on what reached the page. PrintWorld
// sets up a shown window with the view inside it, and its print helper runs one job and returns
// the normalised text. Message boxes go to this shared list instead of the screen, so a test can
// demand silence or one exact refusal. The last test needs no window and checks the HTML string
// functions directly.
std::vector<std::string> g_boxes;
int box_recorder(const kx::MessageBoxRequest& r)
{
    // A null title or text is recorded as empty, since building a std::string from a null pointer
    // is undefined. A box titled "Print" with text "No" is stored as "Print|No".
    g_boxes.push_back(std::string(r.title ? r.title : "") + "|" + (r.text ? r.text : ""));
    return 0;
}

// The PDF's text with its non-breaking spaces as blanks and runs of blanks
// as one.
std::string printed_text(const std::string& pdf)
{
    // The dash sends pdftotext's result to standard output, and its error output is dropped so
    // that warnings cannot mix with the text being searched.
    std::string t = test_support::command_output("pdftotext '" + pdf + "' - 2>/dev/null");
    std::string out;
    for (size_t i = 0; i < t.size(); ++i) {
        char c = t[i];
        // In UTF-8 a non-breaking space is the two bytes C2 A0, so both are consumed for one
        // blank. The header block puts such a space and a plain one after each label; without this
        // step a search for "To: bob" would miss.
        if (c == '\xc2' && i + 1 < t.size() && t[i + 1] == '\xa0') {
            c = ' ';
            ++i;
        }
        // Only blanks are merged, line breaks stay. The comparison is with the output, so a
        // converted non-breaking space followed by a plain blank also ends as one.
        if (c == ' ' && !out.empty() && out.back() == ' ')
            continue;
        out += c;
    }
    return out;
}

// Members are destroyed in reverse order of declaration, so the view goes before the window and
// the framework goes last. Keep that order when adding members.
class PrintWorld : public ::testing::Test {
protected:
    void SetUp() override
    {
        kx::controls_register();
        ASSERT_TRUE(window.style_set(kx::WINDOW_STYLE_CAPTION | kx::WINDOW_STYLE_SIZING_BORDER));
        window.rect_set(kx::Rect(0, 0, 799, 599));
        window.shown_set(true);
        view.parent_set(&window);
        view.rect_set(kx::Rect(0, 0, 780, 560));
        view.shown_set(true);
        g_boxes.clear();
        // The hook is process-wide state, so the earlier one is kept here and put back in TearDown
        // for the tests that follow.
        previous = kx::message_box_hook_set(box_recorder);
        folder = test_world::temp_folder("email-print-");
    }
    void TearDown() override
    {
        (void)kx::message_box_hook_set(previous);
        (void)kx::messages_pump();
        // Queued messages are pumped first, while the view is still attached, and the view then
        // leaves the window while both objects exist.
        view.window_detach();
    }
    // Prints the view's HTML view to a PDF; its text.
    std::string print(EmailHtmlViewControl& which, int32_t expected = EMAIL_PRINT_OK)
    {
        // The counter gives each print within a test its own file, so a failed second print cannot
        // be mistaken for the first one's output.
        const std::string pdf = folder + "/out" + std::to_string(++printed) + ".pdf";
        last_pdf = pdf;
        kx::PrintJob job;
        const kx::HDC dc = kx::pf_create_printer_dc(kx::PF_PRINTER_FILE, nullptr);
        EXPECT_NE(dc, kx::HDC(0));
        job.printer.hdc_adopt(dc);
        kx::String w;
        w.set_widened(pdf.c_str());
        job.printer.output_path = w;
        // The result is checked with EXPECT because the fatal ASSERT forms cannot be used in a
        // function that returns a value.
        EXPECT_EQ(email_view_print(view, which, &job), expected);
        return printed_text(pdf);
    }
    kx::FrameworkWorld framework;
    kx::AttachedWindow window;
    EmailViewerControl view;
    kx::MessageBoxHook previous = nullptr;
    std::string folder;
    std::string last_pdf;
    int printed = 0;
};

TEST_F(PrintWorld, TheHeaderBlockComesBeforeTheBodyAsWritten)
{
    view.message_set(s8("From: Alice Example <alice@example.test>\r\n"
                        "To: bob@example.net\r\n"
                        "Subject: Figures & <plans>\r\n"
                        "Date: Tue, 3 Mar 2026 14:05:00 +0000\r\n"
                        "Content-Type: text/html; charset=utf-8\r\n\r\n"
                        "<html><body bgcolor=white><p>The body text.</p></body></html>\r\n"));
    ASSERT_TRUE(view.message_loaded);
    const std::string t = print(view.html_view);
    const size_t from = t.find("From: Alice Example <alice@example.test>");
    const size_t to = t.find("To: bob@example.net");
    const size_t sent = t.find("Sent: ");
    const size_t subject = t.find("Subject: Figures & <plans>");
    const size_t body = t.find("The body text.");
    // Presence is asserted before order: npos is the largest size_t, so a missing later line would
    // otherwise pass the EXPECT_LT checks.
    ASSERT_NE(from, std::string::npos) << t;
    ASSERT_NE(to, std::string::npos) << t;
    ASSERT_NE(sent, std::string::npos) << t;
    ASSERT_NE(subject, std::string::npos) << t;
    ASSERT_NE(body, std::string::npos) << t;
    EXPECT_LT(from, to);
    EXPECT_LT(to, sent);
    EXPECT_LT(sent, subject);
    EXPECT_LT(subject, body);
    // The search starts at the Sent line and looks only for the year, leaving the rest of the
    // date's format open.
    EXPECT_NE(t.find("2026", sent), std::string::npos);
    EXPECT_TRUE(g_boxes.empty());
}

// An HTML message whose two pictures are its own inline parts, named by
// content id (one file name with a blank): both show, and both print
// (pdfimages lists them), before and after Trust, and the PDF and its job
// carry the message's subject as their title, not the file printed from.
TEST_F(PrintWorld, InlinePicturesPrintAndTheSubjectIsTheTitle)
{
    // Both passes use the same view and load the message anew, the second trusting it before
    // anything is counted or printed.
    for (const bool trusted : {false, true}) {
        SCOPED_TRACE(trusted ? "images trusted" : "images not trusted");
        view.message_set(s8(
            "From: Alice <alice@example.test>\r\nTo: bob@example.net\r\nSubject: Holiday pictures\r\n"
            "MIME-Version: 1.0\r\nContent-Type: multipart/related; boundary=\"b1\"\r\n\r\n"
            "--b1\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
            "<html><body><p>Before</p><img src=\"cid:red@example.test\" width=80 height=60>"
            "<p>Between</p><img src=\"cid:blue@example.test\" width=60 height=80><p>After</p></body></html>\r\n"
            "--b1\r\nContent-Type: image/png; name=\"red.png\"\r\nContent-ID: <red@example.test>\r\n"
            "Content-Transfer-Encoding: base64\r\n\r\n"
            "iVBORw0KGgoAAAANSUhEUgAAAAgAAAAGCAIAAABxZ0isAAAAEUlEQVR4nGM4ISeHFTEMpAQAaYgwwWSFouIAAAAASUVORK5CYII=\r\n"
            "--b1\r\nContent-Type: image/png; name=\"blue sky.png\"\r\nContent-ID: <blue@example.test>\r\n"
            "Content-Transfer-Encoding: base64\r\n\r\n"
            "iVBORw0KGgoAAAANSUhEUgAAAAYAAAAICAIAAABVpBlvAAAAEUlEQVR4nGOQkzuBhhgGgxAAWoowwdlq48cAAAAASUVORK5CYII=\r\n"
            "--b1--\r\n"));
        ASSERT_TRUE(view.message_loaded);
        if (trusted) {
            ASSERT_TRUE(view.menu_command(EMAIL_COMMAND_TRUST_ALL));
        }
        // On the screen first: the view shows both pictures (trusting
        // loads the document again).
        int shown = 0;
        // Counts the addresses the document asked for whose bytes the view can supply; an address
        // without bytes adds nothing.
        for (const std::string& address : view.html_view.host().view().images_asked()) {
            std::string bytes;
            shown += view.html_view.host().view().picture_bytes(address, bytes) ? 1 : 0;
        }
        EXPECT_EQ(shown, 2);
        const std::string t = print(view.html_view);
        EXPECT_NE(t.find("Between"), std::string::npos) << t;
        // pdfimages -list: two heading lines, then a line per picture.
        const std::vector<std::string> images =
            test_support::command_lines("pdfimages -list '" + last_pdf + "' 2>/dev/null");
        // The size is unsigned, so fewer than two lines would wrap round in the subtraction below.
        // Two pictures give four lines, and 4 - 2 = 2.
        ASSERT_GE(images.size(), 2u);
        EXPECT_EQ(images.size() - 2, 2u) << test_support::command_output("pdfimages -list '" + last_pdf + "'");
        std::string title;
        // "Title:" is six characters long, so the value starts at the first non-blank from index
        // 6. With no such line the title stays empty and the comparison fails.
        for (const std::string& line : test_support::command_lines("pdfinfo '" + last_pdf + "' 2>/dev/null"))
            if (line.rfind("Title:", 0) == 0)
                title = line.substr(line.find_first_not_of(' ', 6));
        EXPECT_EQ(title, "Holiday pictures");
    }
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(PrintWorld, NoDateHeaderLeavesTheSentLineOut)
{
    view.message_set(s8("From: Alice <alice@example.test>\r\nTo: bob@example.net\r\nSubject: Plain\r\n\r\n"
                        "Just text.\r\n"));
    // A text message prints from its Text view.
    const std::string t = print(view.text_view);
    EXPECT_NE(t.find("From: Alice <alice@example.test>"), std::string::npos) << t;
    EXPECT_NE(t.find("Subject: Plain"), std::string::npos) << t;
    // The whole text is searched, so the label must be absent everywhere, not merely lack a value.
    EXPECT_EQ(t.find("Sent:"), std::string::npos) << t;
    EXPECT_NE(t.find("Just text."), std::string::npos) << t;
}

TEST_F(PrintWorld, AnEmptyViewPrintsNothing)
{
    // No message is set and the job gets no device context. Comparing the whole list also proves
    // that exactly one box appeared.
    kx::PrintJob job;
    EXPECT_EQ(email_view_print(view, view.html_view, &job), EMAIL_PRINT_FAIL);
    EXPECT_EQ(g_boxes, std::vector<std::string>{"Print|Can't print an empty document."});
}

TEST(EmailPrintDocument, TheBlockGoesAfterTheBodyTag)
{
    struct Case {
        const char* html;
        const char* want;
    };
    // The tag is matched in either case and its attributes are passed over, so the block lands
    // after the closing bracket. Without a body tag it goes in front, and "<bodyx>" does not count
    // as one.
    const Case cases[] = {
        {"<html><body><p>x</p></body></html>", "<html><body>B<p>x</p></body></html>"},
        {"<HTML><BODY bgcolor=white><p>x</p>", "<HTML><BODY bgcolor=white>B<p>x</p>"},
        {"<p>no body</p>", "B<p>no body</p>"},
        {"<bodyx><body>y", "<bodyx><body>By"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(email_print_document(c.html, "B"), c.want) << c.html;
    // The empty third argument is the sent date, which drops its line. Escaping keeps "<a@b>" from
    // being read as a tag, and the rule closes the block.
    EXPECT_EQ(email_print_header_block("A <a@b>", "c&d", "", "s"),
              "From:&nbsp; A &lt;a@b&gt;<br>\r\nTo:&nbsp; c&amp;d<br>\r\nSubject:&nbsp; s<br>\r\n<hr size=2><br>\r\n");
}

} // namespace
