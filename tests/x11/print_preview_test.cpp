// The print preview on a real display, walked as a new user would with
// xdotool, at 96 and at 144 dpi: the compose body's context menu "Print",
// the print window with "Print Preview" on, the print dialog's PDF
// printer, then in the preview PgDn, "+" and a drag of the page, and
// "Print Page Range" 2-3 typed into its dialog; the PDF holds those two
// pages (pdfinfo, pdftotext). Screenshots go to OSTREL_SCREENSHOT_DIR.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

namespace {

using x11_test::run_tool;

class PrintPreviewX11 : public x11_test::LogProgramTest, public ::testing::WithParamInterface<int> {
protected:
    void shot(const std::string& name)
    {
        if (const char* dir = std::getenv("OSTREL_SCREENSHOT_DIR"); dir && *dir)
            // After a moment: menus unfold and windows fade in.
            run_tool({"sh", "-c", "sleep 0.6"}), run_tool({"import", "-window", "root",
                      (std::string(dir) + "/print_preview_" + name + "_" + std::to_string(GetParam()) + ".png").c_str()});
    }
    bool state_has(const std::string& field, const std::string& value)
    {
        return x11_test::wait_until([&] { return state_field(last_state("state"), field) == value; });
    }
    ::Window new_window(const std::set<::Window>& before) { return x11_test::wait_new_window(observer, before); }
    static int pages_of(const std::string& pdf)
    {
        const std::string info = run_tool({"pdfinfo", pdf.c_str()});
        const size_t at = info.find("Pages:");
        return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
    }
};

TEST_P(PrintPreviewX11, ComposeBodyPreviewPgDnPlusDragAndARange)
{
    const int dpi = GetParam();
    std::unique_ptr<x11_test::ScreenDpi> screen_dpi;
    if (dpi != 96)
        screen_dpi = std::make_unique<x11_test::ScreenDpi>(observer, dpi);
    const std::string pdf = log + ".pdf";
    x11_test::WindowProgram p({PRINT_PREVIEW_PROGRAM, log.c_str(), pdf.c_str()}, "^New Message$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_TRUE(wait_line_is(0, "ready"));
    ASSERT_TRUE(x11_test::focus_wait(observer, p.xid()));
    auto at = places();
    ASSERT_EQ(at.count("body"), 1u);

    // The body's context menu, and its "&Print".
    std::set<::Window> before = x11_test::viewable_windows(observer);
    x11_test::move_to(at["body"].first, at["body"].second);
    ASSERT_TRUE(x11_test::click(3));
    const ::Window menu = new_window(before);
    ASSERT_NE(menu, ::Window(0)) << "no context menu";
    ASSERT_TRUE(x11_test::wait_painted(observer, menu));
    // "Print" is among the "Editbox tools", the last submenu, which opens
    // as its entry is reached.
    before = x11_test::viewable_windows(observer);
    x11_test::keys({"End", "Up"});
    const ::Window submenu = new_window(before);
    ASSERT_NE(submenu, ::Window(0)) << "no submenu";
    ASSERT_TRUE(x11_test::wait_painted(observer, submenu));
    shot("menu");
    before = x11_test::viewable_windows(observer);
    x11_test::keys({"Right", "p"});

    // The print window: "Print Preview" is on; Print (Enter).
    const ::Window options = new_window(before);
    ASSERT_NE(options, ::Window(0)) << "no print window";
    ASSERT_TRUE(x11_test::wait_painted(observer, options));
    shot("options");
    ASSERT_TRUE(x11_test::wait_focused(observer, options));
    x11_test::keys({"Return"});

    // The print dialog: its PDF printer is the default here; OK.
    before.insert(options);
    const ::Window dialog = new_window(before);
    ASSERT_NE(dialog, ::Window(0)) << "no print dialog";
    ASSERT_TRUE(x11_test::wait_painted(observer, dialog));
    shot("dialog");
    ASSERT_TRUE(x11_test::wait_focused(observer, dialog));
    x11_test::keys({"Return"});

    // The preview.
    ASSERT_TRUE(wait_line(0, [](const std::string& l) { return l.rfind("state ", 0) == 0; }))
        << (dump_log_on_failure(), "no preview");
    ASSERT_TRUE(state_has("page", "1"));
    const std::string count = state_field(last_state("state"), "count");
    EXPECT_GE(std::atoi(count.c_str()), 3) << "200 lines make several pages";
    at = places();
    ASSERT_EQ(at.count("print_range"), 1u);
    ASSERT_EQ(at.count("view"), 1u);
    x11_test::move_to(at["view"].first, at["view"].second);
    shot("preview");
    x11_test::keys({"Next"});
    EXPECT_TRUE(state_has("page", "2")) << last_state("state");
    // "+" zooms in by a tenth (from the scale the last preview kept).
    const double scale = std::atof(state_field(last_state("state"), "scale").c_str());
    char larger[32];
    std::snprintf(larger, sizeof larger, "%g", scale + 0.1);
    x11_test::keys({"plus"});
    EXPECT_TRUE(state_has("scale", larger)) << last_state("state");
    // A drag up and to the left: the page follows the pointer.
    const std::string v_before = state_field(last_state("state"), "v");
    const int x0 = at["view"].first, y0 = at["view"].second;
    x11_test::move_to(x0, y0);
    run_tool({"xdotool", "mousedown", "1"});
    for (int step = 1; step <= 4; ++step)
        x11_test::move_to(x0 - 10 * step, y0 - 30 * step);
    run_tool({"xdotool", "mouseup", "1"});
    EXPECT_TRUE(x11_test::wait_until([&] {
        return std::atoi(state_field(last_state("state"), "v").c_str()) > std::atoi(v_before.c_str());
    })) << last_state("state");
    shot("dragged");

    // Print Page Range: 2 to 3.
    before = x11_test::viewable_windows(observer);
    x11_test::move_to(at["print_range"].first, at["print_range"].second);
    ASSERT_TRUE(x11_test::click(1));
    const ::Window range = new_window(before);
    ASSERT_NE(range, ::Window(0)) << "no range dialog";
    ASSERT_TRUE(x11_test::wait_painted(observer, range));
    ASSERT_TRUE(x11_test::wait_focused(observer, range));
    x11_test::keys({"ctrl+a", "2", "Tab", "ctrl+a", "3"});
    shot("range");
    x11_test::keys({"Return"});
    ASSERT_TRUE(x11_test::wait_until([&] { return pages_of(pdf) > 0; })) << "no PDF written";
    EXPECT_EQ(pages_of(pdf), 2);
    const std::string text = run_tool({"pdftotext", "-layout", pdf.c_str(), "-"});
    EXPECT_EQ(text.find("Line 001 "), std::string::npos) << "page 1 is not printed";
    EXPECT_NE(text.find("of the quarterly figures"), std::string::npos) << text.substr(0, 400);

    // Exit leaves the preview without printing more.
    at = places();
    x11_test::move_to(at["exit"].first, at["exit"].second);
    ASSERT_TRUE(x11_test::click(1));
    EXPECT_TRUE(x11_test::wait_until([&] { return x11_test::viewable_windows(observer).count(range) == 0; }));
    shot("after");
    EXPECT_EQ(pages_of(pdf), 2);
    std::remove(pdf.c_str());
}

INSTANTIATE_TEST_SUITE_P(Dpi, PrintPreviewX11, ::testing::Values(96, 144));

} // namespace
