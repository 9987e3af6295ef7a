// The View Message window on a real display, tried as a new user would:
// Next and Previous step through the folder's messages, the Attachments
// tab of the message holding a picture and a PDF lists both, "Select all"
// and "View" open the attachment viewer with the picture and the PDF's
// page; closed, Find Related lists the two messages tied to the shown
// one. With OSTREL_SCREENSHOT_DIR set, screenshots at 96 and at 144 dots
// per inch are left there to be looked at.

#ifdef VIEW_MESSAGE_PROGRAM

#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

namespace {

using x11_test::run_tool;

// A PDF of one page with a filled square, written by hand.
std::string pdf_bytes()
{
    const std::string stream = "0 0.4 0.8 rg 40 40 120 120 re f";
    const std::string objects[4] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
        "<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream",
    };
    std::string out = "%PDF-1.4\n";
    size_t offsets[4];
    for (int i = 0; i < 4; i++) {
        offsets[i] = out.size();
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = out.size();
    out += "xref\n0 5\n0000000000 65535 f \n";
    for (size_t o : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        out += line;
    }
    return out + "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
}

class ViewMessageX11 : public x11_test::LogProgramTest {
protected:
    void screenshot(const std::string& name)
    {
        const char* dir = std::getenv("OSTREL_SCREENSHOT_DIR");
        if (!dir || !*dir)
            return;
        const std::string file = std::string(dir) + "/" + name;
        run_tool({"import", "-window", "root", file.c_str()});
    }
    void click_at(const std::string& place)
    {
        const auto at = places();
        ASSERT_EQ(at.count(place), 1u) << place;
        x11_test::move_to(at.at(place).first, at.at(place).second);
        run_tool({"xdotool", "click", "1"});
    }
    void walk(const std::string& dpi)
    {
        const std::string folder = log + "-mail";
        const std::string png = log + "-chart.png", pdf = log + "-report.pdf";
        ASSERT_EQ(std::system(("convert -size 240x160 gradient:yellow-red '" + png + "'").c_str()), 0);
        std::ofstream(pdf, std::ios::binary) << pdf_bytes();
        x11_test::WindowProgram p({VIEW_MESSAGE_PROGRAM, log.c_str(), folder.c_str(), png.c_str(), pdf.c_str()},
                                  "^View Message$");
        ASSERT_FALSE(p.id.empty()) << "the window did not appear";
        ASSERT_TRUE(wait_line_is(0, "ready"));
        ASSERT_TRUE(wait_line_is(0, "shown First"));
        ASSERT_TRUE(x11_test::wait_viewable(observer, p.xid())) << "the window never showed";
        screenshot("view-message-first-" + dpi + ".png");
        // Next, Next, then Previous: each message shows in turn.
        click_at("next");
        ASSERT_TRUE(wait_line_is(0, "shown Attachments"));
        click_at("next");
        ASSERT_TRUE(wait_line_is(0, "shown Last"));
        const size_t from = x11_test::lines_of(log).size();
        click_at("previous");
        ASSERT_TRUE(wait_line_is(from, "shown Attachments"));
        // The Attachments tab, both rows selected, and View.
        click_at("attachments");
        ASSERT_TRUE(x11_test::wait_until([&] { return last_state("tab") == "2"; })) << "tab " << last_state("tab");
        ASSERT_TRUE(wait_line(0, [](const std::string& l) { return l.rfind("place view ", 0) == 0; }));
        screenshot("view-message-attachments-" + dpi + ".png");
        click_at("selectall");
        click_at("view");
        std::string report;
        ASSERT_TRUE(wait_line(0, [](const std::string& l) { return l.rfind("viewer ", 0) == 0; }, &report))
            << "the attachment viewer did not open";
        // The picture and the PDF in the table's order (by name).
        EXPECT_TRUE(report == "viewer 2 kinds=1,3 pages=1" || report == "viewer 2 kinds=3,1 pages=1") << report;
        std::string viewer;
        EXPECT_TRUE(x11_test::wait_until([&] {
            viewer = run_tool({"xdotool", "search", "--onlyvisible", "--name", "^Korvex Attachment Viewer$"});
            return !viewer.empty();
        })) << "no viewer window on the screen";
        screenshot("view-message-viewer-" + dpi + ".png");
        // The viewer closed, Find Related lists the reply and the message
        // that references this one, above the splitter and the view.
        if (!viewer.empty()) {
            const ::Window vw = ::Window(std::stoul(viewer));
            x11_test::close_request(observer, vw);
            EXPECT_TRUE(x11_test::wait_until([&] {
                return run_tool({"xdotool", "search", "--onlyvisible", "--name", "^Korvex Attachment Viewer$"}).empty();
            })) << "the viewer stayed";
        }
        ASSERT_TRUE(wait_line(0, [](const std::string& l) { return l == "related none"; }));
        click_at("findrelated");
        ASSERT_TRUE(wait_line(0, [](const std::string& l) { return l == "related 2"; })) << "Find Related found other than two";
        screenshot("view-message-related-" + dpi + ".png");
        EXPECT_EQ(p.close(observer), 0);
        dump_log_on_failure();
    }
};

TEST_F(ViewMessageX11, StepThroughTheFolderAndViewTheAttachments) { walk("96dpi"); }

TEST_F(ViewMessageX11, StepThroughTheFolderAndViewTheAttachmentsAt144Dpi)
{
    const x11_test::ScreenDpi dpi(observer, 144);
    walk("144dpi");
}

} // namespace

#endif
