// The client's File > Open Email File on a real display, as a new user
// goes about it: the menu opened with Alt+F and its letter, the file
// picker's folders opened with the keyboard down to the folder that holds
// the message, the message file double-clicked where it is painted, and
// the "Edit Email File" window that opens on it shows its subject (read
// back from the field with the clipboard). At 96 and 144 dots per inch;
// with OSTREL_SCREENSHOT_DIR set, the picker and the edit window are
// photographed there to be looked at.

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using x11_test::run_tool;

constexpr const char* k_subject = "Quarterly figures for the board";

std::string trimmed(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
        s.pop_back();
    return s;
}

class OpenEmailFileDisplay : public x11_test::LogProgramTest {
protected:
    std::string home, letters;
    void SetUp() override
    {
        x11_test::LogProgramTest::SetUp();
        input_release_all();
        const std::string root(folder);
        for (const char* d : {"/data", "/config", "/config/Korvex", "/run", "/home", "/home/Letters"})
            ASSERT_EQ(::mkdir((root + d).c_str(), 0700), 0);
        home = root + "/home";
        letters = home + "/Letters";
        // A user who has run the program before: no first-run skin choice
        // stands in front of the main window.
        std::ofstream(root + "/config/Korvex/globals.ini") << "[Korvex]\nVersion=15.0\n";
        std::ofstream(letters + "/note.eml", std::ios::binary)
            << "From: Alice Example <alice@example.test>\r\nTo: bob@example.test\r\nSubject: " << k_subject
            << "\r\nDate: Tue, 15 Dec 2026 10:00:00 +0000\r\nMIME-Version: 1.0\r\n"
               "Content-Type: text/plain; charset=us-ascii\r\n\r\nThe figures are attached.\r\n";
        ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (root + "/run").c_str(), 1);
        // Who made it their mail program: no start asks about it.
        ASSERT_TRUE(x11_test::mail_program_registered());
        saved_home_ = std::getenv("HOME") ? std::getenv("HOME") : "";
        ::setenv("HOME", home.c_str(), 1);
    }
    void TearDown() override
    {
        input_release_all();
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("XDG_RUNTIME_DIR");
        ::setenv("HOME", saved_home_.c_str(), 1);
        x11_test::LogProgramTest::TearDown();
    }

    // The X id of the viewable top-level window whose title matches, 0
    // until there is one.
    ::Window window_titled(const char* pattern)
    {
        const std::string out = run_tool({"timeout", "5", "xdotool", "search", "--onlyvisible", "--name", pattern});
        const std::string id = out.substr(0, out.find_first_of("\r\n "));
        return id.empty() ? 0 : ::Window(std::stoul(id));
    }

    // Where the file table's one row is painted: in the window's right
    // part (the table, right of the tree), the bands of rows that hold
    // dark pixels are the header's titles and then the rows' texts; the
    // second band is the first row. Its middle in screen coordinates.
    bool file_row(::Window w, int& x, int& y)
    {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(observer, w, &a) || a.width < 200 || a.height < 150)
            return false;
        const int left = a.width * 55 / 100, right = a.width * 95 / 100, top = a.height / 20,
                  bottom = a.height * 3 / 4;
        XImage* image = XGetImage(observer, w, left, top, unsigned(right - left), unsigned(bottom - top), AllPlanes,
                                  ZPixmap);
        if (!image)
            return false;
        auto dark = [&](int px, int py) {
            const unsigned long v = XGetPixel(image, px, py);
            return int((v >> 16) & 0xFF) + int((v >> 8) & 0xFF) + int(v & 0xFF) < 300;
        };
        int bands = 0, band_top = -1, first_dark = 0;
        bool found = false;
        for (int row = 0; row < bottom - top && !found; ++row) {
            int dark_at = -1;
            for (int col = 0; col < right - left && dark_at < 0; ++col)
                if (dark(col, row))
                    dark_at = col;
            if (dark_at >= 0) {
                if (band_top < 0)
                    band_top = row, first_dark = dark_at;
                continue;
            }
            if (band_top >= 0 && row - band_top >= 4 && ++bands == 2) {
                x = left + first_dark + 12;
                y = top + (band_top + row) / 2;
                found = true;
            }
            band_top = -1;
        }
        XDestroyImage(image);
        if (found) {
            ::Window child = 0;
            int sx = 0, sy = 0;
            XTranslateCoordinates(observer, w, DefaultRootWindow(observer), x, y, &sx, &sy, &child);
            x = sx, y = sy;
        }
        return found;
    }

    static void look(::Window w, const std::string& name)
    {
        if (const char* dir = std::getenv("OSTREL_SCREENSHOT_DIR"); dir && *dir)
            run_tool({"import", "-window", std::to_string(w).c_str(), (std::string(dir) + "/" + name).c_str()});
    }

    void walk(const std::string& dpi)
    {
        // The settings a user who made the mailbox "Home" has, and who
        // last opened a message file from their home folder.
        const std::string seed = std::string("'") + CLIENT_ITEMS_PROGRAM + "' seed '" + log + "' '" + home + "/'";
        ASSERT_EQ(std::system(seed.c_str()), 0) << (dump_log_on_failure(), "the settings were not written");
        x11_test::WindowProgram client({OSTREL_PROGRAM}, "^\\[0\\] Ostrel$");
        ASSERT_FALSE(client.id.empty()) << "the main window did not appear";
        ASSERT_TRUE(x11_test::focus_wait(observer, client.xid())) << "the main window never had the keys";
        // File, "Open email file".
        x11_test::keys({"alt+f"});
        run_tool({"xdotool", "key", "o"});
        ::Window picker = 0;
        ASSERT_TRUE(x11_test::wait_until([&] { return (picker = window_titled("^Open Email File$")) != 0; }))
            << "the Open Email File dialog did not come";
        ASSERT_TRUE(x11_test::focus_wait(observer, picker)) << "the dialog never had the keys";
        // It opens on the last folder (home, selected in the tree): Right
        // opens it, Down goes to "Letters", which lists its message.
        run_tool({"xdotool", "key", "Right"});
        run_tool({"xdotool", "key", "Down"});
        int x = 0, y = 0;
        const bool row = x11_test::wait_until([&] { return file_row(picker, x, y); });
        if (!row)
            look(picker, "open-email-file-no-row-" + dpi + ".png");
        ASSERT_TRUE(row) << "no file row was painted";
        look(picker, "open-email-file-picker-" + dpi + ".png");
        x11_test::move_to(x, y);
        run_tool({"xdotool", "click", "--repeat", "2", "--delay", "80", "1"});
        ::Window edit = 0;
        ASSERT_TRUE(x11_test::wait_until([&] { return (edit = window_titled("^Edit Email File$")) != 0; }))
            << "the Edit Email File window did not open";
        ASSERT_TRUE(x11_test::focus_wait(observer, edit)) << "the edit window never had the keys";
        look(edit, "open-email-file-edit-" + dpi + ".png");
        // Back from the text body field by field to the subject, each
        // field's text copied and read until it is the subject's.
        std::string copied, fields;
        for (int step = 0; step < 12 && copied != k_subject; ++step) {
            run_tool({"xdotool", "key", "shift+Tab", "ctrl+a", "ctrl+c"});
            const std::string before = copied;
            (void)x11_test::wait_until(
                [&] {
                    copied = trimmed(run_tool({"timeout", "5", "xclip", "-o", "-selection", "clipboard"}));
                    return copied != before;
                },
                nullptr, std::chrono::seconds(3));
            fields += "[" + copied + "]";
        }
        EXPECT_EQ(copied, k_subject) << "the fields held: " << fields;
        // Closed unchanged, then the program.
        x11_test::close_request(observer, edit);
        EXPECT_TRUE(x11_test::wait_until([&] { return window_titled("^Edit Email File$") == 0; }))
            << "the edit window stayed";
        EXPECT_EQ(client.close(observer), 0);
    }

private:
    std::string saved_home_;
};

TEST_F(OpenEmailFileDisplay, AMessageFileOpensForEditingAt96Dpi) { walk("96dpi"); }

TEST_F(OpenEmailFileDisplay, At144Dpi)
{
    const x11_test::ScreenDpi dpi(observer, 144);
    walk("144dpi");
}

} // namespace
