// The "Choose Directory" window on a real display, as a user meets it: it
// opens on a folder of the home folder, with long, CJK and Arabic names
// beside it; a click on the Arabic folder and Enter choose that folder,
// whose exact path the program reports. With OSTREL_SCREENSHOT_DIR set,
// screenshots at 96 and 144 dots per inch are left there.

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

namespace {

using x11_test::run_tool;

const char* const k_long = "A folder with a rather long name that goes on well past the width of the tree";
const char* const k_cjk = "\xE6\x96\x87\xE4\xBB\xB6\xE5\xA4\xB9";     // 文件夹
const char* const k_arabic = "\xD9\x85\xD8\xAC\xD9\x84\xD8\xAF";      // مجلد

class FolderChoiceX11 : public x11_test::LogProgramTest {
protected:
    void screenshot(const std::string& name)
    {
        const char* dir = std::getenv("OSTREL_SCREENSHOT_DIR");
        if (!dir || !*dir)
            return;
        const std::string file = std::string(dir) + "/" + name;
        run_tool({"import", "-window", "root", file.c_str()});
    }
    void run_case(const std::string& dpi)
    {
        const std::string home = log + ".home";
        ASSERT_EQ(std::system(("rm -rf '" + home + "'").c_str()), 0);
        for (const std::string& sub : {std::string(), std::string("/start"), std::string("/start/inner"),
                                       "/" + std::string(k_long), "/" + std::string(k_cjk),
                                       "/" + std::string(k_arabic), "/" + std::string(k_arabic) + "/x"})
            ASSERT_EQ(mkdir((home + sub).c_str(), 0700), 0) << sub;
        x11_test::WindowProgram p({FOLDER_CHOICE_PROGRAM, log.c_str(), home.c_str()}, "^Choose Directory$");
        ASSERT_FALSE(p.id.empty()) << "the window did not appear";
        ASSERT_TRUE(wait_line_is(0, "ready"));
        ASSERT_TRUE(x11_test::focus_wait(observer, p.xid())) << "the window never had the keys";
        const auto at = places();
        ASSERT_EQ(at.count(k_arabic), 1u) << "the Arabic folder is not listed";
        ASSERT_EQ(at.count(k_cjk), 1u);
        std::string long_tag = k_long;
        for (char& c : long_tag)
            if (c == ' ')
                c = '_';
        ASSERT_EQ(at.count(long_tag), 1u);
        screenshot("folder-choice-" + dpi + ".png");
        x11_test::move_to(at.at(k_arabic).first, at.at(k_arabic).second);
        run_tool({"xdotool", "click", "1"});
        // The pointer over the tree brings its plus boxes and lines in.
        screenshot("folder-choice-chosen-" + dpi + ".png");
        run_tool({"xdotool", "key", "--delay", "60", "Return"});
        std::string line;
        ASSERT_TRUE(wait_line(0, [](const std::string& l) { return l.rfind("chosen ", 0) == 0 || l == "cancelled"; },
                              &line));
        EXPECT_EQ(line, "chosen " + home + "/" + k_arabic);
        EXPECT_EQ(p.wait_exit(), 0);
        dump_log_on_failure();
        (void)std::system(("rm -rf '" + home + "'").c_str());
    }
};

TEST_F(FolderChoiceX11, AClickAndEnterChooseTheFolder) { run_case("96dpi"); }

// The same at 144 dots per inch (Xft.dpi in the root's resources).
TEST_F(FolderChoiceX11, At144Dpi)
{
    const x11_test::ScreenDpi dpi(observer, 144);
    run_case("144dpi");
}

} // namespace
