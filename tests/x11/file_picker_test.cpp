// The file picker window on the screen at 96 and 144 dots per inch: a
// folder of 10,000 files, one of long, CJK and Arabic names, and an empty
// one, each listed (the program logs the rows and the status line) and
// photographed, then closed with Escape.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

namespace {

namespace fs = std::filesystem;
using x11_test::run_tool;

class FilePickerDisplay : public x11_test::LogProgramTest {
protected:
    fs::path root;
    void SetUp() override
    {
        LogProgramTest::SetUp();
        char tmpl[] = "/tmp/kx_picker_look_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        fs::create_directories(root / "many");
        for (int i = 0; i < 10000; ++i)
            std::ofstream(root / "many" / ("message " + std::to_string(i) + ".eml")) << std::string(size_t(i % 97), 'x');
        fs::create_directories(root / "names");
        for (const char* n : {"\xe4\xb8\xad\xe6\x96\x87\xe9\x82\xae\xe4\xbb\xb6.eml",
                              "\xd8\xb1\xd8\xb3\xd8\xa7\xd9\x84\xd8\xa9 \xd8\xa8\xd8\xb1\xd9\x8a\xd8\xaf.txt",
                              "a very long file name that goes on and on well past the width of the column "
                              "it is shown in, to see how it is cut.pdf",
                              "plain.txt"})
            std::ofstream(root / "names" / n) << "hello";
        fs::create_directories(root / "empty");
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(root, ec);
        LogProgramTest::TearDown();
    }
    void run_case(const char* folder, const std::string& rows, const std::string& shot)
    {
        const size_t from = x11_test::lines_of(log).size();
        x11_test::WindowProgram p({FILE_PICKER_PROGRAM, log.c_str(), (root / folder).c_str()}, "^Choose Files$");
        ASSERT_FALSE(p.id.empty()) << "the window did not appear";
        std::string listed;
        ASSERT_TRUE(wait_line(from, [](const std::string& l) { return l.rfind("listed ", 0) == 0; }, &listed));
        EXPECT_EQ(listed.substr(0, 7 + rows.size() + 1), "listed " + rows + " ") << listed;
        ASSERT_TRUE(x11_test::focus_wait(observer, p.id)) << "the window took the keyboard";
        if (const char* dir = std::getenv("OSTREL_SCREENSHOT_DIR"); dir && *dir)
            run_tool({"import", "-window", p.id.c_str(), (std::string(dir) + "/" + shot).c_str()});
        run_tool({"xdotool", "key", "Escape"});
        EXPECT_TRUE(wait_line_is(from, "cancelled")) << (dump_log_on_failure(), "");
        EXPECT_EQ(p.wait_exit(), 0);
    }
    void all_at(const char* dpi)
    {
        run_case("many", "10000", std::string("file-picker-10000-") + dpi + ".png");
        run_case("names", "4", std::string("file-picker-names-") + dpi + ".png");
        run_case("empty", "0", std::string("file-picker-empty-") + dpi + ".png");
    }
};

TEST_F(FilePickerDisplay, FoldersAt96Dpi) { all_at("96dpi"); }

TEST_F(FilePickerDisplay, FoldersAt144Dpi)
{
    const x11_test::ScreenDpi dpi(observer, 144);
    all_at("144dpi");
}

} // namespace
