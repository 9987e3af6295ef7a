// The file and folder fields and the sound-setting control in a dialog
// form on a real display, tried as a new user would with xdotool: Ctrl+B
// in the file field (the Open dialog answered by the program's scripted
// picker) fills in a file under a long non-Latin folder; a file dragged
// from a GTK program (gtk_dnd_peer.py) onto the field replaces it; the
// right-click menu's "Copy file" puts it on the clipboard, read back by
// xclip as text/uri-list. With OSTREL_SCREENSHOT_DIR set, screenshots of
// the form and of the menu at 96 and at 144 dots per inch are left there to
// be looked at.

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/x11/gtk_peer.h"
#include "tests/x11/x11_support.h"

namespace {

using x11_test::lines_of;
using x11_test::run_tool;

using x11_test::GtkPeer;

// A path as a file: URI, every byte outside the unreserved set escaped.
std::string file_uri(const std::string& path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out = "file://";
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~')
            out += char(c);
        else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string uri_decode(const std::string& uri)
{
    std::string out;
    for (size_t i = 0; i < uri.size(); ++i) {
        if (uri[i] == '%' && i + 2 < uri.size()) {
            out += char(std::stoi(uri.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += uri[i];
        }
    }
    return out;
}

class PickerFields : public x11_test::LogProgramTest {
protected:
    void SetUp() override
    {
        x11_test::LogProgramTest::SetUp();
        input_release_all();
    }
    void TearDown() override
    {
        input_release_all();
        x11_test::LogProgramTest::TearDown();
    }
    void screenshot(const std::string& id, const std::string& name)
    {
        const char* dir = std::getenv("OSTREL_SCREENSHOT_DIR");
        if (!dir || !*dir)
            return;
        const std::string file = std::string(dir) + "/" + name;
        run_tool({"import", "-window", id.c_str(), file.c_str()});
    }
    static void xdotool(const std::string& args)
    {
        EXPECT_EQ(std::system(("xdotool " + args + " >/dev/null 2>&1").c_str()), 0) << "xdotool " << args;
    }
    static std::string at(const std::pair<int, int>& p, int dx = 0, int dy = 0)
    {
        return std::to_string(p.first + dx) + " " + std::to_string(p.second + dy);
    }
    std::string make_file(const std::string& path)
    {
        std::ofstream(path, std::ios::binary) << "text";
        return path;
    }

    void run_case(const std::string& dpi)
    {
        const std::string base = folder;
        const std::string long_folder =
            base + "/\xD0\x9F\xD0\xBE\xD1\x87\xD1\x82\xD0\xB0 \xD0\xB8 \xD0\xB2\xD0\xBB\xD0\xBE\xD0\xB6\xD0\xB5"
                   "\xD0\xBD\xD0\xB8\xD1\x8F \xE2\x80\x94 \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E a long folder name";
        ASSERT_EQ(mkdir(long_folder.c_str(), 0700), 0);
        const std::string answer = make_file(long_folder + "/signature 2026 (final).txt");
        const std::string dropped = make_file(base + "/dropped 'quoted' one.txt");
        // Whatever the fields would open goes to a recording stand-in for
        // the desktop's opener, never to a real program.
        const std::string bin = base + "/bin";
        ASSERT_EQ(mkdir(bin.c_str(), 0700), 0);
        {
            std::ofstream(bin + "/xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"" << base << "/opened\"\n";
            ASSERT_EQ(chmod((bin + "/xdg-open").c_str(), 0700), 0);
        }
        const char* old_path = std::getenv("PATH");
        const std::string saved_path = old_path ? old_path : "/usr/bin:/bin";
        setenv("PATH", (bin + ":" + saved_path).c_str(), 1);
        struct PathBack {
            std::string path;
            ~PathBack() { setenv("PATH", path.c_str(), 1); }
        } path_back{saved_path};

        x11_test::WindowProgram p({PICKER_FIELDS_PROGRAM, log.c_str(), answer.c_str(), long_folder.c_str()},
                                  "^Korvex picker fields test$");
        ASSERT_FALSE(p.id.empty()) << "the window did not appear";
        ASSERT_TRUE(wait_line_is(0, "ready"));
        ASSERT_TRUE(x11_test::focus_wait(observer, p.id)) << "the window took the keyboard";
        const auto places = this->places();
        ASSERT_EQ(places.count("file"), 1u);

        // Ctrl+B in the file field: the Open dialog's answer is written.
        size_t from = lines_of(log).size();
        xdotool("mousemove " + at(places.at("file")) + " click 1");
        x11_test::keys({"ctrl+b"});
        ASSERT_TRUE(wait_line_is(from, "file " + answer)) << "Ctrl+B: " << last_state("file");
        screenshot(p.id, "picker-fields-" + dpi + ".png");

        // A file dragged from a GTK program onto the file field.
        {
            GtkPeer peer({"source", "uris", file_uri(dropped)});
            const std::string ready = peer.line("ready ");
            ASSERT_FALSE(ready.empty()) << "the GTK program never showed its window";
            int x = 0, y = 0;
            ASSERT_EQ(std::sscanf(ready.c_str(), "ready %d %d", &x, &y), 2);
            from = lines_of(log).size();
            xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y) + " mousedown 1");
            bool begun = false;
            for (int step = 1; step <= 10 && !begun; ++step) {
                xdotool("mousemove " + std::to_string(x - 6 * step) + " " + std::to_string(y));
                begun = x11_test::wait_until([&] { return peer.said("begin"); }, nullptr,
                                             std::chrono::milliseconds(step < 10 ? 500 : 30000));
            }
            ASSERT_TRUE(begun) << "GTK never began the drag";
            xdotool("mousemove " + at(places.at("file")));
            xdotool("mousemove " + at(places.at("file"), 3, 1));
            (void)x11_test::wait_until([&] { return peer.said("accepted"); });
            xdotool("mouseup 1");
            ASSERT_TRUE(wait_line_is(from, "file " + dropped)) << "the drop: " << last_state("file");
        }

        // The right-click menu's "Copy file", chosen with the keyboard.
        from = lines_of(log).size();
        xdotool("mousemove " + at(places.at("file")) + " click 3");
        std::string menu;
        ASSERT_TRUE(wait_line(from, [](const std::string& l) { return l.rfind("menu ", 0) == 0; }, &menu))
            << "no menu opened";
        std::vector<std::string> entries;
        std::stringstream in(menu.substr(5));
        for (std::string e; std::getline(in, e, '|');)
            if (e != "-")
                entries.push_back(e);
        size_t index = 0;
        while (index < entries.size() && entries[index] != "Copy file")
            ++index;
        ASSERT_LT(index, entries.size()) << menu;
        EXPECT_EQ(entries[0], "Browse for file\\tCtrl+B") << menu;
        // The keys go to the menu once it is on the screen over the field.
        const auto& field = places.at("file");
        ASSERT_TRUE(x11_test::wait_until([&] {
            const ::Window top = x11_test::top_window_at(observer, field.first + 40, field.second + 40);
            return top != 0 && top != p.xid();
        })) << "the menu never showed";
        screenshot("root", "picker-menu-" + dpi + ".png");
        // The menu opens on its first entry.
        for (size_t i = 0; i < index; ++i)
            run_tool({"xdotool", "key", "Down"});
        run_tool({"xdotool", "key", "Return"});
        std::string uris;
        EXPECT_TRUE(x11_test::wait_until([&] {
            uris = run_tool({"xclip", "-selection", "clipboard", "-t", "text/uri-list", "-o"});
            return uris.find("file://") != std::string::npos;
        })) << "nothing on the clipboard: " << uris;
        const std::string first = uris.substr(0, uris.find_first_of("\r\n"));
        EXPECT_EQ(uri_decode(first), "file://" + dropped) << first;
        // Escape ends the form.
        from = lines_of(log).size();
        run_tool({"xdotool", "key", "Escape"});
        EXPECT_TRUE(wait_line(from, [](const std::string& l) { return l.rfind("result ", 0) == 0; }));
        EXPECT_EQ(p.wait_exit(), 0);
        dump_log_on_failure();
    }
};

TEST_F(PickerFields, CtrlBAGtkDropAndCopyFile) { run_case("96dpi"); }

TEST_F(PickerFields, At144Dpi)
{
    const x11_test::ScreenDpi dpi(observer, 144);
    run_case("144dpi");
}

} // namespace
