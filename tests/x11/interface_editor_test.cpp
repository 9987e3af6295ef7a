// The interface editor on a real display, tried as a new user would at 96
// and 144 dots per inch: opened from the Interface menu of a framework
// window, the active preview's caption clicked (its element is selected),
// the control font raised with F11 (the other window hears the setting and
// repaints, the previews grow), every change undone from the Tools menu
// (settings.ini without F11's key), two groups ticked in the export's list
// (one by a click, one by Down and Space) and only they read back, the
// file then imported again with a larger font (heard, though F11
// and its undo came first), the skin saved under a new name, exported
// and imported, and the
// editor closed with "No" (the font is back, settings.ini without the
// import's keys). The file pickers of the settings' export and import
// and of "Save skin as", "Export skin" and "Import skin" are titled with
// their names on the screen. Each step waits for what the program logs.
// Screenshots go to $OSTREL_SCREENSHOT_DIR when it is set.

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

namespace {

using x11_test::run_tool;

class InterfaceEditorDisplayTest : public x11_test::LogProgramTest {
protected:
    void SetUp() override
    {
        LogProgramTest::SetUp();
        root = folder;
        const std::string config = root + "/config", run = root + "/run";
        for (const std::string& d : {root + "/data", config, run, config + "/Korvex"})
            ASSERT_EQ(::mkdir(d.c_str(), 0700), 0);
        // A returning user: no first-run skin choice.
        run_tool({"sh", "-c", ("printf '[Korvex]\\nVersion=15.0\\n' > '" + config + "/Korvex/globals.ini'").c_str()});
        ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    }
    void TearDown() override
    {
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("XDG_RUNTIME_DIR");
        LogProgramTest::TearDown();
    }
    size_t mark() { return x11_test::lines_of(log).size(); }
    bool wait_prefix(size_t from, const std::string& prefix, std::string* found = nullptr)
    {
        return wait_line(from, [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }, found);
    }
    void click(const std::string& tag)
    {
        auto at = places();
        ASSERT_EQ(at.count(tag), 1u) << tag;
        x11_test::move_to(at[tag].first, at[tag].second);
        ASSERT_TRUE(x11_test::click());
    }
    void key(const char* k) { run_tool({"xdotool", "key", "--clearmodifiers", k}); }
    void screenshot(const std::string& name)
    {
        const char* dir = std::getenv("OSTREL_SCREENSHOT_DIR");
        if (dir && *dir)
            run_tool({"import", "-window", "root", (std::string(dir) + "/" + name).c_str()});
    }
    // The combobox height the program logged last.
    int combo_height()
    {
        int h = -1;
        for (const std::string& l : x11_test::lines_of(log))
            if (l.rfind("combo ", 0) == 0)
                h = std::atoi(l.c_str() + 6);
        return h;
    }
    bool wait_combo(const std::function<bool(int)>& ok)
    {
        return x11_test::wait_until([&] { return ok(combo_height()); });
    }
    unsigned long pixel(int x, int y)
    {
        XImage* image = XGetImage(observer, DefaultRootWindow(observer), x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image)
            return ~0ul;
        const unsigned long p = XGetPixel(image, 0, 0) & 0xFFFFFF;
        XDestroyImage(image);
        return p;
    }
    // The element sample's border, as last logged, shows one background
    // at the middle of each side (not what an earlier layout left there:
    // the border grows with the font), and its inside another colour.
    bool sample_border_clean()
    {
        int o[4] = {}, in[4] = {};
        bool seen = false;
        for (const std::string& l : x11_test::lines_of(log))
            if (l.rfind("sample ", 0) == 0)
                seen = std::sscanf(l.c_str(), "sample %d %d %d %d %d %d %d %d", &o[0], &o[1], &o[2], &o[3], &in[0],
                                   &in[1], &in[2], &in[3]) == 8;
        if (!seen || in[0] <= o[0] || in[1] <= o[1])
            return false;
        const int mx = (in[0] + in[2]) / 2, my = (in[1] + in[3]) / 2;
        const unsigned long ring = pixel(o[0], my);
        return pixel(mx, o[1]) == ring && pixel(mx, o[3]) == ring && pixel(o[2], my) == ring &&
               pixel(in[2] + 1, my) == ring && pixel(mx, my) != ring;
    }
    // Whether a window of exactly that title is on the screen: the title
    // the desktop shows (the file picker's titles are UTF-16, an 8-bit
    // text read as UTF-16 would show as CJK there).
    bool titled_on_screen(const std::string& title)
    {
        return x11_test::wait_until([&] {
            return !run_tool({"timeout", "5", "xdotool", "search", "--onlyvisible", "--name", ("^" + title + "$").c_str()})
                        .empty();
        });
    }
    // Waits until the editor's window has the keys again (a picker gone).
    bool editor_has_keys()
    {
        ::Window editor = 0;
        (void)x11_test::wait_until([&] {
            const std::string out =
                run_tool({"timeout", "5", "xdotool", "search", "--onlyvisible", "--name", "^Korvex Configuration"});
            const std::string id = out.substr(0, out.find_first_of("\r\n "));
            editor = id.empty() ? 0 : ::Window(std::stoul(id));
            return editor != 0;
        });
        return editor != 0 && x11_test::wait_focused(observer, editor);
    }
    // Types a full path into the file picker that has just shown.
    void pick(const std::string& path)
    {
        click("path");
        key("ctrl+a");
        run_tool({"xdotool", "type", "--delay", "5", path.c_str()});
        static int n = 0;
        screenshot("pick_" + std::to_string(++n) + "a.png");
        click("accept");
        screenshot("pick_" + std::to_string(n) + "b.png");
    }
    static bool exists(const std::string& path)
    {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0;
    }
    // A key's value; read and set here rather than by crudini, which stops
    // at the first byte that is not UTF-8 (a sealed password's marker is
    // one).
    std::string ini_get(const std::string& file, const char* section, const char* key_name)
    {
        std::ifstream in(file, std::ios::binary);
        const std::string head = std::string("[") + section + "]";
        const std::string key = std::string(key_name) + "=";
        bool inside = false;
        std::string line;
        while (std::getline(in, line)) {
            while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
                line.pop_back();
            if (!line.empty() && line[0] == '[')
                inside = line == head;
            else if (inside && line.compare(0, key.size(), key) == 0)
                return line.substr(key.size());
        }
        return std::string();
    }

    // Sets a key's value, the rest of the file kept byte for byte.
    void ini_set(const std::string& file, const char* section, const char* key_name, const std::string& value)
    {
        std::ifstream in(file, std::ios::binary);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        in.close();
        const std::string head = std::string("[") + section + "]";
        const std::string key = std::string(key_name) + "=";
        bool inside = false, done = false;
        size_t end_of_section = lines.size();
        for (size_t i = 0; i < lines.size() && !done; ++i) {
            const std::string& l = lines[i];
            if (!l.empty() && l[0] == '[') {
                if (inside)
                    end_of_section = i;
                inside = l.rfind(head, 0) == 0;
                if (!inside && end_of_section != lines.size())
                    break;
            } else if (inside && l.compare(0, key.size(), key) == 0) {
                lines[i] = key + value;
                done = true;
            }
        }
        if (!done) {
            if (!inside && end_of_section == lines.size())
                lines.push_back(head), end_of_section = lines.size();
            lines.insert(lines.begin() + long(end_of_section), key + value);
        }
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        for (const std::string& l : lines)
            out << l << "\n";
    }

    void walk(const std::string& shots)
    {
        x11_test::WindowProgram p({INTERFACE_EDITOR_PROGRAM, log.c_str()}, "^Interface Test$");
        ASSERT_FALSE(p.id.empty()) << "the test window did not appear";
        ASSERT_TRUE(wait_line_is(0, "ready"));
        ASSERT_TRUE(x11_test::wait_painted(observer, p.xid()));
        ASSERT_TRUE(wait_prefix(0, "place menu "));

        // The Interface menu, "Interface editor".
        size_t from = mark();
        click("menu");
        key("i");
        key("Return");
        ASSERT_TRUE(wait_prefix(from, "shown Korvex Configuration")) << (dump_log_on_failure(), "");
        ASSERT_TRUE(wait_prefix(from, "combo "));
        const int first_height = combo_height();
        std::string font_line;
        ASSERT_TRUE(wait_prefix(from, "font ", &font_line));
        const int font_points = std::atoi(font_line.c_str() + 5);
        // The font setting as the editor found it (absent while the shipped
        // default stands); undoing everything brings it back.
        const std::string font_at_open = ini_get(root + "/config/Korvex/settings.ini", "Korvex", "ControlFontSize");
        screenshot(shots + "_open.png");

        // The active preview's caption selects its element (a click within
        // half a second of the opening is ignored: then once more).
        bool selected = false;
        for (int attempt = 0; attempt < 3 && !selected; ++attempt) {
            from = mark();
            click("caption");
            selected = wait_line_is(from, "selected 4", std::chrono::seconds(3));
        }
        EXPECT_TRUE(selected) << (dump_log_on_failure(), "the caption's element was not selected");

        // F11: the control font one point larger; the test window hears
        // the setting and repaints; the previews grow.
        from = mark();
        key("F11");
        ASSERT_TRUE(wait_line_is(from, "setting ControlFontSize"));
        EXPECT_TRUE(wait_prefix(from, "painted "));
        EXPECT_TRUE(wait_combo([&](int h) { return h > first_height; })) << combo_height();
        EXPECT_TRUE(x11_test::wait_until([&] { return sample_border_clean(); }))
            << (screenshot(shots + "_sample_border.png"), "the element sample's border keeps stale pixels");
        screenshot(shots + "_larger.png");

        // Tools, "Undo all changes", OK: the font is back, and settings.ini
        // holds no key F11 wrote.
        from = mark();
        key("alt+t");
        key("u");
        key("u");
        key("Return");
        ASSERT_TRUE(wait_prefix(from, "box ")) << (dump_log_on_failure(), "");
        key("Return");
        EXPECT_TRUE(wait_line_is(from, "setting ControlFontSize"));
        EXPECT_TRUE(wait_prefix(from, "painted "));
        EXPECT_EQ(ini_get(root + "/config/Korvex/settings.ini", "Korvex", "ControlFontSize"), font_at_open);
        screenshot(shots + "_undone.png");

        // File, "Export settings": the first group ticked by a click on its
        // row, the second by Down and Space; only those are written.
        const std::string kxs = root + "/look.kxs";
        from = mark();
        key("alt+f");
        key("e");
        key("e");
        key("Return");
        ASSERT_TRUE(wait_line_is(from, "shown Export Korvex Settings")) << (dump_log_on_failure(), "");
        ASSERT_TRUE(wait_line_is(from, "checked "));
        screenshot(shots + "_export.png");
        std::string first;
        click("row0");
        ASSERT_TRUE(wait_line(from, [](const std::string& l) { return l.rfind("checked ", 0) == 0 && l.size() > 8; },
                              &first))
            << (dump_log_on_failure(), "the click ticked no row");
        first = first.substr(8);
        EXPECT_EQ(first.find(','), std::string::npos) << first;
        key("Down");
        key("space");
        std::string both;
        ASSERT_TRUE(wait_line(from, [&](const std::string& l) { return l.rfind("checked " + first + ",", 0) == 0; },
                              &both))
            << (dump_log_on_failure(), "Space ticked no second row");
        screenshot(shots + "_export_ticked.png");
        click("ok");
        ASSERT_TRUE(wait_line_is(from, "picker settled")) << (dump_log_on_failure(), "the picker");
        EXPECT_TRUE(titled_on_screen("Export Korvex Settings"));
        pick(kxs);
        // The export writes key by key: the first group's first key shows
        // it began; the file ends up with the chosen groups alone.
        ASSERT_TRUE(x11_test::wait_until([&] { return !ini_get(kxs, "Korvex", "BalloonHelpEnabled").empty(); }))
            << (dump_log_on_failure(), "the export did not write the ticked group");
        EXPECT_EQ(first, "Balloon Help");
        EXPECT_TRUE(ini_get(kxs, "Korvex", "ControlFontSize").empty()) << "an unticked group was written";
        EXPECT_TRUE(ini_get(kxs, "Colors", "WindowBackground").empty()) << "the skin was not ticked";
        // No password goes into the file unless asked for.
        EXPECT_EQ(run_tool({"sh", "-c", ("grep -c SMTP_Password '" + kxs + "' || true").c_str()}), "0\n");

        // The file with a larger control font, imported after F11 and undo:
        // the other window hears it and the previews grow.
        const std::string larger = std::to_string(font_points + 4);
        from = mark();
        key("alt+f");
        key("i");
        key("i");
        key("Return");
        ASSERT_TRUE(wait_line_is(from, "picker settled")) << (dump_log_on_failure(), "the picker");
        EXPECT_TRUE(titled_on_screen("Import Korvex Settings"));
        // The export has returned once the import asks for its file (it
        // writes key by key while the window's thread runs it): the file
        // is edited now, before the import reads it.
        ini_set(kxs, "Korvex", "ControlFontSize", larger);
        pick(kxs);
        EXPECT_TRUE(wait_line_is(from, "setting ControlFontSize"))
            << ini_get(root + "/config/Korvex/settings.ini", "Korvex", "ControlFontSize") << " file "
            << ini_get(kxs, "Korvex", "ControlFontSize");
        EXPECT_TRUE(wait_prefix(from, "painted "));
        EXPECT_TRUE(wait_combo([&](int h) { return h > first_height; })) << combo_height();
        // The import's keys reach settings.ini in one change once it has
        // gone through them all.
        std::string stored;
        EXPECT_TRUE(x11_test::wait_until([&] {
            return (stored = ini_get(root + "/config/Korvex/settings.ini", "Korvex", "ControlFontSize")) == larger;
        })) << stored;
        screenshot(shots + "_imported.png");

        // File, "Save skin as": it asks where (the shipped default skin is
        // the configured one, which plain "Save skin" would overwrite).
        const std::string skin = root + "/Mine.skin";
        from = mark();
        key("alt+f");
        key("a");
        ASSERT_TRUE(wait_line_is(from, "picker settled")) << (dump_log_on_failure(), "the picker");
        EXPECT_TRUE(titled_on_screen("Save Skin As"));
        screenshot(shots + "_save_skin_as.png");
        pick(skin);
        EXPECT_TRUE(x11_test::wait_until([&] { return !ini_get(skin, "Colors", "WindowBackground").empty(); }))
            << (dump_log_on_failure(), "no skin written");
        // A new file outside the skins folder: version 0, and it does not
        // become the configured skin.
        const std::string version = ini_get(skin, "Meta", "Version");
        EXPECT_TRUE(version.empty() || version == "0") << version;

        // File, "Export skin" and "Import skin": their pickers are titled
        // so; the exported file is written, the saved one imported.
        const std::string exported = root + "/Exported.skin";
        ASSERT_TRUE(editor_has_keys()) << "the editor never had the keys back";
        from = mark();
        key("alt+f");
        key("e");
        key("Return");
        ASSERT_TRUE(wait_line_is(from, "picker settled")) << (dump_log_on_failure(), "the picker");
        EXPECT_TRUE(titled_on_screen("Export Skin"));
        screenshot(shots + "_export_skin.png");
        pick(exported);
        EXPECT_TRUE(x11_test::wait_until([&] { return !ini_get(exported, "Colors", "WindowBackground").empty(); }))
            << (dump_log_on_failure(), "no skin exported");
        ASSERT_TRUE(editor_has_keys()) << "the editor never had the keys back";
        from = mark();
        key("alt+f");
        key("i");
        key("Return");
        ASSERT_TRUE(wait_line_is(from, "picker settled")) << (dump_log_on_failure(), "the picker");
        EXPECT_TRUE(titled_on_screen("Import Skin"));
        screenshot(shots + "_import_skin.png");
        pick(skin);
        // The editor has the keys again once the picker has gone.
        EXPECT_TRUE(x11_test::wait_until([&] {
            return run_tool({"timeout", "5", "xdotool", "search", "--onlyvisible", "--name", "^Import Skin$"}).empty();
        })) << "the picker stayed";
        ASSERT_TRUE(editor_has_keys()) << "the editor never had the keys back";

        // File, "Exit": the import is a change, so it asks; "No" puts
        // everything back, settings.ini's keys included.
        from = mark();
        key("alt+f");
        key("x");
        ASSERT_TRUE(wait_line_is(from, "box Save changes?")) << (dump_log_on_failure(), "");
        click("button_No");
        EXPECT_TRUE(wait_line_is(from, "closed")) << (dump_log_on_failure(), "");
        EXPECT_TRUE(wait_line_is(from, "setting ControlFontSize")) << "the font's return was not heard";
        // The font as it was at the opening.
        EXPECT_EQ(ini_get(root + "/config/Korvex/settings.ini", "Korvex", "ControlFontSize"), font_at_open);
        screenshot(shots + "_closed.png");
        EXPECT_EQ(p.close(observer), 0);
    }
    // The pixels of one screen row from x0 to x1.
    std::vector<unsigned long> row(int x0, int x1, int y)
    {
        std::vector<unsigned long> out;
        if (x1 < x0)
            return out;
        XImage* image = XGetImage(observer, DefaultRootWindow(observer), x0, y, unsigned(x1 - x0 + 1), 1, AllPlanes,
                                  ZPixmap);
        if (!image)
            return out;
        for (int x = 0; x <= x1 - x0; ++x)
            out.push_back(XGetPixel(image, x, 0) & 0xFFFFFF);
        XDestroyImage(image);
        return out;
    }
    static double share_of(const std::vector<unsigned long>& pixels, unsigned long colour)
    {
        if (pixels.empty())
            return 0;
        size_t n = 0;
        for (unsigned long p : pixels)
            n += p == colour;
        return double(n) / double(pixels.size());
    }
    // A preview pane's window as logged: left, top, right, bottom.
    std::vector<int> pane(const std::string& name)
    {
        std::vector<int> r;
        for (const std::string& l : x11_test::lines_of(log))
            if (l.rfind("pane " + name + " ", 0) == 0) {
                int a = 0, b = 0, c = 0, d = 0;
                if (std::sscanf(l.c_str() + 6 + name.size(), "%d %d %d %d", &a, &b, &c, &d) == 4)
                    r = {a, b, c, d};
            }
        return r;
    }
    // The row of a pane's frame part (its caption or its menu bar) across
    // the pane, a few pixels in from its sides.
    std::vector<unsigned long> pane_row(const std::string& name, const std::string& part)
    {
        auto at = places();
        const std::vector<int> r = pane(name);
        const auto p = at.find(name + "_" + part);
        if (r.size() != 4 || p == at.end())
            return {};
        return row(r[0] + 8, r[2] - 8, p->second.second);
    }
    // The lines of the log that start with prefix, the prefix cut off.
    std::string last_with(const std::string& prefix)
    {
        std::string found;
        for (const std::string& l : x11_test::lines_of(log))
            if (l.rfind(prefix, 0) == 0)
                found = l.substr(prefix.size());
        return found;
    }
    // Every lock file under the test's folders.
    std::string locks_left()
    {
        return run_tool({"sh", "-c", ("find '" + root + "' -name '*.lock' ! -name display.lock").c_str()});
    }
    void open_editor()
    {
        size_t from = mark();
        click("menu");
        key("i");
        key("Return");
        ASSERT_TRUE(wait_prefix(from, "shown Korvex Configuration")) << (dump_log_on_failure(), "");
        ASSERT_TRUE(wait_prefix(from, "pane inactive "));
    }

    // The skin file windows and the previews under them, as a user meets
    // them: Export skin proposes a file in the user's own folder (not the
    // shipped skin in the program's folder) and leaves no lock file;
    // Import skin's window lists only skins; once it closes, the previews
    // show the imported colours where it covered them, nothing of the
    // window; a caption edited in the surface editor leaves the previews'
    // captions and menu bars drawn, not black.
    void skin_walk(const std::string& shots)
    {
        x11_test::WindowProgram p({INTERFACE_EDITOR_PROGRAM, log.c_str()}, "^Interface Test$");
        ASSERT_FALSE(p.id.empty()) << "the test window did not appear";
        ASSERT_TRUE(wait_line_is(0, "ready"));
        ASSERT_TRUE(x11_test::wait_painted(observer, p.xid()));
        ASSERT_TRUE(wait_prefix(0, "place menu "));
        open_editor();
        if (HasFatalFailure())
            return;

        // File, "Export skin": the proposal is the skin's name in the
        // user's home, then the file is written with no lock file beside.
        size_t from = mark();
        key("alt+f");
        key("e");
        key("Return");
        ASSERT_TRUE(wait_line_is(from, "picker settled")) << (dump_log_on_failure(), "the picker");
        screenshot(shots + "_export.png");
        const std::string proposed = last_with("picker path ");
        const char* home = std::getenv("HOME");
        ASSERT_NE(home, nullptr);
        EXPECT_EQ(proposed.rfind(std::string(home) + "/", 0), 0u) << proposed;
        EXPECT_NE(proposed.find(".skin"), std::string::npos) << proposed;
        const std::string exported = root + "/Export.skin";
        pick(exported);
        EXPECT_TRUE(x11_test::wait_until([&] {
            return !ini_get(exported, "Colors", "WindowBackground").empty() && locks_left().empty();
        })) << locks_left();

        // The active caption's element edited (the Edit button under the
        // list) to a solid colour: the captions and menu bars are drawn
        // again where the surface editor was.
        bool selected = false;
        for (int attempt = 0; attempt < 3 && !selected; ++attempt) {
            from = mark();
            click("caption");
            selected = wait_line_is(from, "selected 4", std::chrono::seconds(3));
        }
        ASSERT_TRUE(selected) << (dump_log_on_failure(), "the caption's element was not selected");
        from = mark();
        click("edit");
        ASSERT_TRUE(wait_prefix(from, "shown Surface Editor")) << (dump_log_on_failure(), "Edit opened nothing");
        // Up in its colour type: the solid colour above the gradient;
        // Enter: OK.
        key("Up");
        key("Return");
        ASSERT_TRUE(wait_line_is(from, "closed surface editor")) << (dump_log_on_failure(), "");
        const bool redrawn = x11_test::wait_until([&] {
            const auto c = pane_row("active", "caption");
            return !c.empty() && share_of(c, 0) < 0.3 &&
                   share_of(pane_row("inactive", "caption"), 0) < 0.3 && share_of(pane_row("active", "menu"), 0) < 0.3 &&
                   share_of(pane_row("inactive", "menu"), 0) < 0.3;
        });
        screenshot(shots + "_matched.png");
        EXPECT_TRUE(redrawn) << "black " << share_of(pane_row("active", "caption"), 0) << " "
                             << share_of(pane_row("inactive", "caption"), 0) << " "
                             << share_of(pane_row("active", "menu"), 0);

        // Colours of its own for the caption and the menu bar, and a file
        // that is no skin beside it.
        ini_set(exported, "Colors", "WindowCaptionBackgroundActive", "200,30,40");
        ini_set(exported, "Colors", "MenuBarBackground", "30,160,60");
        run_tool({"sh", "-c", ("echo notes > '" + root + "/notes.txt'").c_str()});

        // File, "Import skin": only the skin is listed.
        from = mark();
        key("alt+f");
        key("i");
        key("Return");
        ASSERT_TRUE(wait_line_is(from, "picker settled")) << (dump_log_on_failure(), "the picker");
        EXPECT_EQ(last_with("picker files "), "Export.skin");
        screenshot(shots + "_import.png");
        // The previews' caption rows while the window covers them.
        const std::vector<unsigned long> covered = pane_row("active", "caption");
        ASSERT_FALSE(covered.empty()) << (dump_log_on_failure(), "no pane caption place");
        pick(exported);
        // The imported colours where the window was: the active caption
        // red, both menu bars green.
        const bool shown = x11_test::wait_until([&] {
            return share_of(pane_row("active", "caption"), 0xC81E28) > 0.4 &&
                   share_of(pane_row("active", "menu"), 0x1EA03C) > 0.4;
        });
        screenshot(shots + "_imported.png");
        EXPECT_TRUE(shown) << share_of(pane_row("active", "caption"), 0xC81E28) << " "
                           << share_of(pane_row("active", "menu"), 0x1EA03C);
        // Nothing of the closed window stays on the caption row.
        const std::vector<unsigned long> after = pane_row("active", "caption");
        size_t same = 0;
        for (size_t i = 0; i < after.size() && i < covered.size(); ++i)
            same += after[i] == covered[i] && covered[i] != 0xC81E28;
        EXPECT_LT(double(same), 0.1 * double(after.size())) << "the file window's pixels stay in the preview";

        // Closed with "No"; no lock file anywhere.
        from = mark();
        key("alt+f");
        key("x");
        ASSERT_TRUE(wait_line_is(from, "box Save changes?")) << (dump_log_on_failure(), "");
        click("button_No");
        EXPECT_TRUE(wait_line_is(from, "closed")) << (dump_log_on_failure(), "");
        EXPECT_EQ(locks_left(), "");
        EXPECT_EQ(p.close(observer), 0);
    }
    std::string root;
};

TEST_F(InterfaceEditorDisplayTest, EditedAsAUserAt96Dpi) { walk("interface_editor_96"); }

TEST_F(InterfaceEditorDisplayTest, SkinFilesAndThePreviewsUnderTheirWindows) { skin_walk("interface_skins"); }

TEST_F(InterfaceEditorDisplayTest, EditedAsAUserAt144Dpi)
{
    const x11_test::ScreenDpi dpi(observer, 144);
    walk("interface_editor_144");
}

} // namespace
