// A table's CSV export and import, its rows dragged out and files dropped
// on it, on a real display with xdotool as a new user would: a right click
// on a row, "Export to CSV file" (a scripted picker gives the path), OK in
// the column choice, OK in the report; "Import from CSV file" of the same
// file, the character-set question and the column-mapping window answered
// with Enter: the rows come in again. Then two rows selected with a click
// and a Shift+click are dragged to a GTK program as text, and three files
// dragged from a GTK program are dropped on the table (the name "Thumbs.db"
// is skipped). With OSTREL_SCREENSHOT_DIR set, screenshots of each window
// at 96 and at 144 dots per inch are left there to be looked at.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/x11/gtk_peer.h"
#include "tests/x11/x11_support.h"

namespace {

using x11_test::GtkPeer;
using x11_test::lines_of;
using x11_test::move_to;
using x11_test::run_tool;

class TableCsvWalk : public x11_test::LogProgramTest {
protected:
    void SetUp() override
    {
        x11_test::LogProgramTest::SetUp();
        input_release_all();
        csv = std::string(folder) + "/rows.csv";
    }
    void TearDown() override
    {
        input_release_all();
        x11_test::LogProgramTest::TearDown();
    }
    void screenshot(const std::string& name)
    {
        const char* dir = std::getenv("OSTREL_SCREENSHOT_DIR");
        if (!dir || !*dir)
            return;
        const std::string file = std::string(dir) + "/" + name;
        run_tool({"import", "-window", "root", file.c_str()});
    }
    void start(x11_test::WindowProgram& p)
    {
        ASSERT_FALSE(p.id.empty()) << "the window did not appear";
        ASSERT_TRUE(wait_line_is(0, "ready"));
        ASSERT_TRUE(x11_test::focus_wait(observer, p.id)) << "the window took the keyboard";
        at = places();
        ASSERT_EQ(at.count("row-2"), 1u);
        main_id = p.id;
    }
    // A right click on the row, then the menu's option by the pointer,
    // until the menu shows it hot, and a click.
    void menu_choose(const std::string& row, int command)
    {
        const size_t from = lines_of(log).size();
        const auto r = at.at(row);
        move_to(r.first + 6, r.second);
        move_to(r.first, r.second);
        run_tool({"xdotool", "click", "3"});
        ASSERT_TRUE(wait_line_is(from, "menu looping")) << "the row's menu did not open";
        const auto options = places();
        const std::string tag = "option-" + std::to_string(command);
        ASSERT_EQ(options.count(tag), 1u) << "the menu offers no " << command;
        const auto o = options.at(tag);
        int step = 0;
        const std::string hot = "menu hot " + std::to_string(command);
        ASSERT_TRUE(x11_test::wait_until([&] {
            ++step;
            move_to(o.first + step % 3, o.second);
            return wait_line_is(from, hot, std::chrono::milliseconds(200));
        })) << "the pointer did not reach the option";
        run_tool({"xdotool", "click", "1"});
    }
    // The n-th window of the dialog kit titled so since line from reads the
    // keys.
    bool shown(size_t from, const std::string& title, int n = 1)
    {
        return x11_test::wait_until([&] {
            const auto lines = lines_of(log);
            int seen = 0;
            for (size_t i = from; i < lines.size(); ++i)
                seen += lines[i] == "shown " + title ? 1 : 0;
            return seen >= n;
        });
    }
    // No window of the title on the screen any more.
    bool gone(const char* title)
    {
        return x11_test::wait_until(
            [&] { return run_tool({"xdotool", "search", "--onlyvisible", "--name", title}).empty(); });
    }
    std::string file_text(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Export through the column choice and the report, then the import of
    // the file through the character-set question and the mapping window;
    // screenshots named with the tag.
    void export_and_import(const std::string& dpi)
    {
        size_t from = lines_of(log).size();
        ASSERT_NO_FATAL_FAILURE(menu_choose("row-0", 11347));
        ASSERT_TRUE(wait_line_is(from, "picker Export To CSV File")) << "no Save dialog";
        ASSERT_TRUE(shown(from, "Export To CSV File")) << "the column choice did not come";
        screenshot("table-export-" + dpi + ".png");
        run_tool({"xdotool", "key", "Return"});
        ASSERT_TRUE(wait_line_is(from, "message Export To CSV File")) << "the report did not come";
        screenshot("table-export-report-" + dpi + ".png");
        EXPECT_EQ(file_text(csv), "Name,Email,File\r\nAna,ana@example.org,\r\nBo,bo@example.net,\r\n"
                                  "Chen,chen@example.com,\r\n");
        run_tool({"xdotool", "key", "Return"});
        ASSERT_TRUE(gone("^Export To CSV File$")) << "the report did not close";
        ASSERT_TRUE(x11_test::focus_wait(observer, main_id)) << "the table's window did not take the keyboard back";

        from = lines_of(log).size();
        ASSERT_NO_FATAL_FAILURE(menu_choose("row-0", 11297));
        ASSERT_TRUE(wait_line_is(from, "picker Import From CSV File")) << "no Open dialog";
        // No byte-order mark: the character set is asked first.
        ASSERT_TRUE(shown(from, "Import From CSV File")) << "the character-set question did not come";
        screenshot("table-import-charset-" + dpi + ".png");
        run_tool({"xdotool", "key", "Return"});
        ASSERT_TRUE(shown(from, "Import From CSV File", 2)) << "the mapping window did not come";
        screenshot("table-import-map-" + dpi + ".png");
        run_tool({"xdotool", "key", "Return"});
        EXPECT_TRUE(wait_line_is(from, "imported records 3 rows 6")) << "the three rows did not come in";
        ASSERT_TRUE(gone("^Import From CSV File$")) << "the import's windows did not close";
        screenshot("table-imported-" + dpi + ".png");
    }
    std::string csv;
    std::string main_id;
    std::map<std::string, std::pair<int, int>> at;
};

TEST_F(TableCsvWalk, ExportImportDragTwoRowsOutAndDropThreeFiles)
{
    x11_test::WindowProgram p({TABLE_CSV_PROGRAM, log.c_str(), csv.c_str()}, "^Korvex table CSV test$");
    ASSERT_NO_FATAL_FAILURE(start(p));
    ASSERT_NO_FATAL_FAILURE(export_and_import("96dpi"));

    // Rows 0 and 1 selected by a click and a Shift+click on their names.
    size_t from = lines_of(log).size();
    move_to(at["row-0"].first, at["row-0"].second);
    run_tool({"xdotool", "click", "1"});
    ASSERT_TRUE(wait_line_is(from, "selected 0")) << "the click did not select the row";
    move_to(at["row-1"].first, at["row-1"].second);
    run_tool({"xdotool", "keydown", "shift", "click", "1", "keyup", "shift"});
    ASSERT_TRUE(wait_line_is(from, "selected 0,1")) << "Shift+click did not select both rows";

    // Dragged onto the GTK program: it gets both rows as text lines.
    {
        GtkPeer target({"target"});
        const std::string ready = target.line("ready ");
        ASSERT_FALSE(ready.empty()) << "the GTK program never showed its window";
        int x = 0, y = 0;
        ASSERT_EQ(std::sscanf(ready.c_str(), "ready %d %d", &x, &y), 2);
        from = lines_of(log).size();
        move_to(at["row-1"].first, at["row-1"].second);
        run_tool({"xdotool", "mousedown", "1"});
        int step = 0;
        // The hand keeps moving: the drag waits for a move after its delay.
        ASSERT_TRUE(x11_test::wait_until([&] {
            ++step;
            move_to(at["row-1"].first + 20 + step % 3, at["row-1"].second + 30 + step % 2);
            return wait_line_is(from, "drag began", std::chrono::milliseconds(100));
        })) << "the drag never began";
        ASSERT_TRUE(x11_test::wait_until([&] {
            ++step;
            move_to(x + step % 3, y);
            return target.said("motion");
        })) << "the drag never came over the GTK window";
        run_tool({"xdotool", "mouseup", "1"});
        // The lines reach an X11 program with its own line ends.
        EXPECT_EQ(target.line("text: "), "text: Ana\tana@example.org\\nBo\tbo@example.net\\n");
        EXPECT_TRUE(wait_line_is(from, "drag ended rows=6")) << "a copy keeps the rows";
    }

    // Three files dragged from the GTK program onto the table.
    {
        const std::string a = std::string(folder) + "/a.txt";
        const std::string thumbs = std::string(folder) + "/Thumbs.db";
        const std::string b = std::string(folder) + "/b report.txt";
        for (const std::string& f : {a, thumbs, b})
            std::ofstream(f) << "x";
        GtkPeer source({"source", "uris", ("file://" + a).c_str(), ("file://" + thumbs).c_str(),
                        "file://" + std::string(folder) + "/b%20report.txt"});
        const std::string ready = source.line("ready ");
        ASSERT_FALSE(ready.empty()) << "the GTK program never showed its window";
        int x = 0, y = 0;
        ASSERT_EQ(std::sscanf(ready.c_str(), "ready %d %d", &x, &y), 2);
        from = lines_of(log).size();
        move_to(x, y);
        run_tool({"xdotool", "mousedown", "1"});
        bool begun = false;
        for (int step = 1; step <= 10 && !begun; ++step) {
            move_to(x - 6 * step, y);
            begun = x11_test::wait_until([&] { return source.said("begin"); }, nullptr,
                                         std::chrono::milliseconds(step < 10 ? 500 : 30000));
        }
        ASSERT_TRUE(begun) << "GTK never began the drag";
        const auto r = at["row-2"];
        move_to(r.first + 40, r.second + 60);
        move_to(r.first + 43, r.second + 61);
        (void)x11_test::wait_until([&] { return source.said("accepted"); });
        run_tool({"xdotool", "mouseup", "1"});
        EXPECT_TRUE(wait_line_is(from, "dropped rows=8 files=a.txt,b report.txt")) << "two rows for three files";
    }
    EXPECT_EQ(p.close(observer), 0);
    dump_log_on_failure();
}

// The same windows at 144 dots per inch, left as screenshots.
TEST_F(TableCsvWalk, TheWindowsAt144Dpi)
{
    const x11_test::ScreenDpi dpi(observer, 144);
    x11_test::WindowProgram p({TABLE_CSV_PROGRAM, log.c_str(), csv.c_str()}, "^Korvex table CSV test$");
    ASSERT_NO_FATAL_FAILURE(start(p));
    ASSERT_NO_FATAL_FAILURE(export_and_import("144dpi"));
    EXPECT_EQ(p.close(observer), 0);
    dump_log_on_failure();
}

} // namespace
