// The file picker window on the screen at 96 and 144 dots per inch: a
// folder of 10,000 files, one of long, CJK and Arabic names, and an empty
// one, each listed (the program logs the rows and the status line) and
// photographed, then closed with Escape. In the folder of names, the
// first row is clicked and the window menu's "Copy file list to
// clipboard" chosen with the keys: the clipboard, read by xclip, names it.
// And an image control's "Save image as" writes a PNG that ImageMagick's
// identify reads.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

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
        fs::create_directories(root / "saved");
        // The programs' settings in the test's own folder.
        fs::create_directories(root / "config" / "Korvex");
        const char* config = std::getenv("XDG_CONFIG_HOME");
        had_config_ = config != nullptr;
        saved_config_ = config ? config : "";
        ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    }
    void TearDown() override
    {
        if (had_config_)
            ::setenv("XDG_CONFIG_HOME", saved_config_.c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        std::error_code ec;
        fs::remove_all(root, ec);
        LogProgramTest::TearDown();
    }
    void run_case(const char* folder, const std::string& rows, const std::string& shot, bool types = false)
    {
        const size_t from = x11_test::lines_of(log).size();
        x11_test::WindowProgram p({FILE_PICKER_PROGRAM, log.c_str(), (root / folder).c_str(), types ? "types" : "plain"},
                                  "^Choose Files$");
        ASSERT_FALSE(p.id.empty()) << "the window did not appear";
        std::string listed;
        ASSERT_TRUE(wait_line(from, [](const std::string& l) { return l.rfind("listed ", 0) == 0; }, &listed));
        EXPECT_EQ(listed.substr(0, 7 + rows.size() + 1), "listed " + rows + " ") << listed;
        ASSERT_NO_FATAL_FAILURE(layout_check(from, rows != "0"));
        if (std::string(folder) == "many" && !types) {
            // Its rows once two reads in a row agree: a read in the middle
            // of a repaint can hold another picture's rows.
            std::pair<int, int> last{-2, -2};
            ASSERT_TRUE(x11_test::wait_until([&] {
                const std::pair<int, int> band = status_band();
                const bool settled = band.first >= 0 && band == last;
                last = band;
                return settled;
            })) << "the status line never showed its text";
            status_band_ = last;
        }
        ASSERT_TRUE(x11_test::focus_wait(observer, p.id)) << "the window took the keyboard";
        if (const char* dir = std::getenv("OSTREL_SCREENSHOT_DIR"); dir && *dir)
            run_tool({"import", "-window", p.id.c_str(), (std::string(dir) + "/" + shot).c_str()});
        if (std::string(folder) == "names")
            copy_list(from, p.xid());
        if (std::string(folder) == "empty")
            next_folder(p, shot);
        run_tool({"xdotool", "key", "Escape"});
        EXPECT_TRUE(wait_line_is(from, "cancelled")) << (dump_log_on_failure(), "");
        EXPECT_EQ(p.wait_exit(), 0);
    }
    // What the program logged of the picker's layout since line from: the
    // status line as high as its text needs, the Date column as wide as
    // its widest date (when there are rows), the tree's selected folder
    // among the rows it shows.
    void layout_check(size_t from, bool rows)
    {
        std::string status;
        ASSERT_TRUE(wait_line(from, [](const std::string& l) { return l.rfind("status ", 0) == 0; }, &status));
        int height = 0, needed = 0;
        ASSERT_EQ(std::sscanf(status.c_str(), "status %d %d", &height, &needed), 2) << status;
        EXPECT_GE(height, needed) << "the status line is cut: " << status;
        if (rows) {
            std::string date;
            ASSERT_TRUE(wait_line(from, [](const std::string& l) { return l.rfind("date column ", 0) == 0; }, &date));
            int width = 0, widest = 0;
            ASSERT_EQ(std::sscanf(date.c_str(), "date column %d %d", &width, &widest), 2) << date;
            EXPECT_GE(width, widest) << "the dates are cut: " << date;
        }
        EXPECT_TRUE(wait_line_is(from, "tree selection in view")) << (dump_log_on_failure(), "");
    }
    // The first and last rows of the status line (from its top) that hold
    // dark pixels, on the screen, as the program last logged its place.
    std::pair<int, int> status_band()
    {
        int l = 0, t = 0, r = 0, b = 0;
        for (const std::string& line : x11_test::lines_of(log))
            (void)std::sscanf(line.c_str(), "status rect %d %d %d %d", &l, &t, &r, &b);
        if (r <= l || b <= t)
            return {-1, -1};
        XImage* image = XGetImage(observer, DefaultRootWindow(observer), l, t, unsigned(r - l + 1), unsigned(b - t + 1),
                                  AllPlanes, ZPixmap);
        if (!image)
            return {-1, -1};
        int first = -1, last = -1;
        for (int y = 0; y <= b - t; ++y)
            for (int x = 0; x <= r - l; ++x) {
                const unsigned long v = XGetPixel(image, x, y);
                if (int((v >> 16) & 0xFF) + int((v >> 8) & 0xFF) + int(v & 0xFF) < 300) {
                    if (first < 0)
                        first = y;
                    last = y;
                    break;
                }
            }
        XDestroyImage(image);
        return {first, last};
    }
    // From the empty folder Down in the tree goes on to the folder of
    // 10,000 files: the status line, empty until now, takes its text.
    void next_folder(x11_test::WindowProgram& p, const std::string& shot)
    {
        const size_t from = x11_test::lines_of(log).size();
        run_tool({"xdotool", "key", "Down"});
        ASSERT_TRUE(wait_line(from, [](const std::string& l) { return l.rfind("listed 10000 ", 0) == 0; }));
        ASSERT_NO_FATAL_FAILURE(layout_check(from, true));
        // The same text as in the folder's own run, painted whole: its
        // ink (the descenders) reaches as far down the status line.
        std::pair<int, int> band;
        EXPECT_TRUE(x11_test::wait_until([&] { return (band = status_band()).second == status_band_.second; }))
            << "ink rows " << band.first << ".." << band.second << ", painted whole " << status_band_.first << ".."
            << status_band_.second;
        if (const char* dir = std::getenv("OSTREL_SCREENSHOT_DIR"); dir && *dir)
            run_tool({"import", "-window", p.id.c_str(), (std::string(dir) + "/next-" + shot).c_str()});
    }
    // The first row selected with a click, then the window menu (Alt+Space)
    // and its Copy entry chosen with Down and Enter, the question answered
    // with Enter (full paths).
    void copy_list(size_t from, ::Window picker)
    {
        const auto place = places();
        ASSERT_EQ(place.count("row0"), 1u);
        x11_test::move_to(place.at("row0").first, place.at("row0").second);
        run_tool({"xdotool", "click", "1"});
        const std::set<::Window> before = x11_test::viewable_windows(observer);
        run_tool({"xdotool", "key", "alt+space"});
        std::string menu;
        ASSERT_TRUE(wait_line(from, [](const std::string& l) { return l.rfind("menu ", 0) == 0; }, &menu));
        std::vector<std::string> entries;
        for (size_t at = 5; at <= menu.size();) {
            const size_t end = std::min(menu.find('|', at), menu.size());
            entries.push_back(menu.substr(at, end - at));
            at = end + 1;
        }
        size_t index = 0;
        while (index < entries.size() && entries[index] != "Copy file list to clipboard")
            ++index;
        ASSERT_LT(index, entries.size()) << menu;
        // The keys go to the menu once it is on the screen; it opens on its
        // first entry, and separators and disabled entries are passed over
        // by the keys.
        ::Window popup = 0;
        ASSERT_TRUE(x11_test::wait_until([&] {
            for (::Window w : x11_test::viewable_windows(observer))
                if (!before.count(w))
                    popup = w;
            return popup != 0;
        })) << "the menu never showed";
        // Its keys: the menu holds them once it has the focus.
        ASSERT_TRUE(x11_test::wait_focused(observer, popup)) << "the menu never had the keys";
        size_t downs = 0;
        for (size_t i = 0; i <= index; ++i)
            downs += !entries[i].empty() && entries[i][0] != '!';
        for (size_t i = 1; i < downs; ++i)
            run_tool({"xdotool", "key", "Down"});
        const size_t before_question = x11_test::lines_of(log).size();
        run_tool({"xdotool", "key", "Return"});
        ::Window question = 0;
        const bool asked = x11_test::wait_until([&] {
            const std::string out = run_tool({"timeout", "5", "xdotool", "search", "--onlyvisible", "--name",
                                              "^Copy File List To Clipboard$"});
            const std::string id = out.substr(0, out.find_first_of("\r\n "));
            question = id.empty() ? 0 : ::Window(std::stoul(id));
            return question != 0;
        });
        ASSERT_TRUE(asked) << "the question did not come";
        ASSERT_TRUE(x11_test::wait_focused(observer, question)) << "the question never had the keys";
        // The box takes keys typed once it has said it reads them.
        ASSERT_TRUE(wait_line_is(before_question, "box shown"));
        run_tool({"xdotool", "key", "Return"});
        const std::string want = (root / "names" / "a very long file name").string();
        std::string copied;
        EXPECT_TRUE(x11_test::wait_until([&] {
            copied = run_tool({"timeout", "5", "xclip", "-o", "-selection", "clipboard"});
            return copied.rfind(want, 0) == 0;
        })) << copied;
        // One name a line; X text ends its lines with LF alone.
        EXPECT_EQ(copied, want + " that goes on and on well past the width of the column it is shown in, to see how it "
                                 "is cut.pdf\n");
        ASSERT_TRUE(x11_test::focus_wait(observer, picker)) << "the picker did not take the keys back";
    }
    // The image control's "Save image as" (its menu's first entry, opened
    // with a right click): the Save dialog opens on the last file saved,
    // Enter accepts it, the report says so, and ImageMagick's identify
    // reads the PNG written.
    void image_save(const std::string& dpi)
    {
        const fs::path target = root / "saved" / ("picture-" + dpi + ".png");
        std::ofstream(root / "config" / "Korvex" / "globals.ini", std::ios::app)
            << "[Bitmap]\nSaveAsFilepath=" << target.string() << "\n";
        const size_t from = x11_test::lines_of(log).size();
        x11_test::WindowProgram p({FILE_PICKER_PROGRAM, log.c_str(), root.c_str(), "image"}, "^Korvex image save$");
        ASSERT_FALSE(p.id.empty()) << "the window did not appear";
        ASSERT_TRUE(wait_line_is(from, "ready"));
        ASSERT_TRUE(x11_test::focus_wait(observer, p.id)) << "the window took the keyboard";
        const auto place = places();
        ASSERT_EQ(place.count("picture"), 1u);
        const std::set<::Window> before = x11_test::viewable_windows(observer);
        x11_test::move_to(place.at("picture").first, place.at("picture").second);
        run_tool({"xdotool", "click", "3"});
        std::string menu;
        ASSERT_TRUE(wait_line(from, [](const std::string& l) { return l.rfind("menu ", 0) == 0; }, &menu));
        ASSERT_EQ(menu.rfind("menu Save image as|", 0), 0u) << menu;
        ::Window popup = 0;
        ASSERT_TRUE(x11_test::wait_until([&] {
            for (::Window w : x11_test::viewable_windows(observer))
                if (!before.count(w))
                    popup = w;
            return popup != 0;
        })) << "the menu never showed";
        // A menu opened by the mouse reads the keys through its window.
        run_tool({"xdotool", "key", "Return"});
        const ::Window dialog = window_titled("^Save Image As$");
        ASSERT_NE(dialog, 0u) << "the Save dialog did not come";
        ASSERT_TRUE(x11_test::wait_focused(observer, dialog)) << "the Save dialog never had the keys";
        if (const char* dir = std::getenv("OSTREL_SCREENSHOT_DIR"); dir && *dir)
            run_tool({"import", "-window", std::to_string(dialog).c_str(),
                      (std::string(dir) + "/image-save-" + dpi + ".png").c_str()});
        run_tool({"xdotool", "key", "Return"});
        // The report: a message box of the same title over the picture.
        ::Window report = 0;
        ASSERT_TRUE(x11_test::wait_until([&] {
            report = window_titled("^Save Image As$");
            return report != 0 && report != dialog;
        })) << "no report came";
        EXPECT_TRUE(fs::exists(target));
        const std::string identified = run_tool({"identify", "-format", "%m %wx%h", target.c_str()});
        EXPECT_EQ(identified, "PNG 120x80") << identified;
        ASSERT_TRUE(x11_test::wait_focused(observer, report)) << "the report never had the keys";
        run_tool({"xdotool", "key", "Return"});
        EXPECT_EQ(p.close(observer), 0);
    }
    // The X id of the viewable window whose title matches, 0 when none
    // came within the bound.
    ::Window window_titled(const char* pattern)
    {
        ::Window found = 0;
        (void)x11_test::wait_until([&] {
            const std::string out =
                run_tool({"timeout", "5", "xdotool", "search", "--onlyvisible", "--name", pattern});
            const std::string id = out.substr(0, out.find_first_of("\r\n "));
            found = id.empty() ? 0 : ::Window(std::stoul(id));
            return found != 0;
        });
        return found;
    }
    void all_at(const char* dpi)
    {
        image_save(dpi);
        run_case("many", "10000", std::string("file-picker-10000-") + dpi + ".png");
        run_case("many", "10000", std::string("file-picker-types-") + dpi + ".png", true);
        run_case("names", "4", std::string("file-picker-names-") + dpi + ".png");
        run_case("empty", "0", std::string("file-picker-empty-") + dpi + ".png");
    }

private:
    std::pair<int, int> status_band_{-1, -1};
    bool had_config_ = false;
    std::string saved_config_;
};

TEST_F(FilePickerDisplay, FoldersAt96Dpi) { all_at("96dpi"); }

TEST_F(FilePickerDisplay, FoldersAt144Dpi)
{
    const x11_test::ScreenDpi dpi(observer, 144);
    all_at("144dpi");
}

} // namespace
