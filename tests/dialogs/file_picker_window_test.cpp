// The file picker window headless, answered from the shown hook: rows and
// the status line of a folder, a double click that accepts in one-file
// mode, Accept with nothing selected in several-files mode, the UTC date
// column, a name that is not UTF-8 refused with a message, stored state
// that cannot be read; and the Open and Save dialogs through the platform
// calls with the dialog kit's picker installed.

#include "dialogs/kx_file_picker.h"

#include "dialogs/kx_shell_picker.h"
#include "platform/shell/pf_shell_dialogs.h"
#include "system/config/kx_globals_ini.h"
#include "system/shell/kx_file_dialog.h"
#include "tests/dialogs/prompt_world.h"
#include "window/kx_dialog_slots.h"
#include "window/kx_menu.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kx {
namespace {

namespace fs = std::filesystem;
using prompt_world::PromptTest;

// Each unit from 0x80 up turns into '?', so U+FFFD in a shown name cannot be told from another
// such character here.
std::string narrow8(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s)
        out.push_back(c < 0x80 ? char(c) : '?');
    return out;
}

// Copies each byte into one unit without decoding UTF-8, so it is right only for ASCII text, such
// as the temporary paths and file names passed to it here.
std::u16string wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// length counts bytes, so a wide String has length / 2 units. The caller has to say through w
// which kind it holds; a String with no data gives an empty text.
std::string text_of(const String& s, bool w)
{
    if (!s.data)
        return {};
    if (w)
        return narrow8(std::u16string(s.data_w(), size_t(s.length / 2)));
    return std::string(s.data, size_t(s.length));
}

// Holds the boxes shown during a test as "title|text", narrow ones as well as wide. SetUp empties
// it, so index 0 is the first box of the test.
std::vector<std::string> g_wide_boxes;
// What the recorder answers to each box. It stays at -1 in these tests, and with that the question
// about overwriting a file is not taken as a yes: the picker is expected to come back.
int g_box_answer = -1;
int wide_box_recorder(const MessageBoxRequest& r)
{
    if (r.wide)
        g_wide_boxes.push_back(narrow8(r.title_w ? r.title_w : u"") + "|" + narrow8(r.text_w ? r.text_w : u""));
    else
        g_wide_boxes.push_back(std::string(r.title ? r.title : "") + "|" + (r.text ? r.text : ""));
    return g_box_answer;
}

// Gives the row number that row_selected_set and the double click take, which need not be the
// position on screen. The comparison heeds case, and a name that is not listed gives -1.
int row_of(FilePickerWindow& p, const std::u16string& name)
{
    std::u16string t;
    for (int row = 0; row < p.table.row_count(); ++row)
        if (p.table.cell_text_get_wide(t, row, 0) == name)
            return row;
    return -1;
}

// Goes by position on screen and maps each one to its row through display_row_get, so the result
// is in the order the user sees.
std::vector<std::string> rows_of(FilePickerWindow& p)
{
    std::vector<std::string> out;
    std::u16string t;
    for (int pos = 0; pos < p.table.row_count(); ++pos)
        out.push_back(narrow8(p.table.cell_text_get_wide(t, p.table.display_row_get(pos), 0)));
    return out;
}

// Runs pickers on a folder of known content. The picker call returns only when its window is done,
// so a test puts its steps into prompt_world::g_on_shown, which runs while the window is up and
// copies what it sees into locals; most checks follow once the call has returned.
class FilePickerWindowTest : public PromptTest {
public:
    fs::path dir;
    MessageBoxHook before = nullptr;
    void SetUp() override
    {
        PromptTest::SetUp();
        char tmpl[] = "/tmp/kx_picker_window_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        // Four files of 5 bytes make the "20 bytes" of the status line; "sub" is there to be
        // missing from the rows.
        for (const char* n : {"a.txt", "b.txt", "A.EML", "c.msg"}) {
            std::ofstream f(dir / n);
            f << "12345";
        }
        fs::create_directory(dir / "sub");
        g_wide_boxes.clear();
        g_box_answer = -1;
        before = message_box_hook_set(wide_box_recorder);
        dialog_shell_picker_install();
    }
    void TearDown() override
    {
        dialog_shell_picker_uninstall();
        message_box_hook_set(before);
        std::error_code ec;
        fs::remove_all(dir, ec);
        PromptTest::TearDown();
    }
    // Runs the posted status refresh, as the window's loop would.
    static FilePickerWindow& ready(WindowBase& win)
    {
        // A window of another type makes this cast throw instead of giving a bad reference. If the
        // status work is still marked pending after the pump, it is done directly, so the status
        // text read next is current.
        auto& p = dynamic_cast<FilePickerWindow&>(win);
        messages_pump_no_input();
        if (p.flags & FILE_PICK_STATUS_PENDING)
            p.status_refresh();
        return p;
    }
};

TEST_F(FilePickerWindowTest, RowsStatusAndADoubleClickThatAccepts)
{
    String out;
    const std::u16string start = wide((dir / "b.txt").string());
    out.set_w(start.data(), int(start.size()));
    std::vector<std::string> rows;
    std::string status, date_title, selected_field;
    prompt_world::g_on_shown = [&](WindowBase& win) {
        FilePickerWindow& p = ready(win);
        rows = rows_of(p);
        status = narrow8(std::u16string(p.status.text_get_wide().data_w(), size_t(p.status.text_get_wide().length / 2)));
        date_title = p.table.columns[3].title;
        selected_field = text_of(p.path_field.text_get_wide(), true);
        const int row = row_of(p, u"a.txt");
        // A failed ASSERT in a hook leaves only the lambda, not the test: the picker goes on
        // without an answer and the checks after the call still run.
        ASSERT_GE(row, 0);
        // a.txt is clicked while b.txt, the starting file, is selected, so the result shows that
        // the clicked row is the one returned.
        p.table_cell_double_clicked(&p.table, row, 0);
        messages_pump_no_input();
    };
    EXPECT_TRUE(file_pick_w(&w, out, nullptr, 0, nullptr));
    EXPECT_EQ(text_of(out, true), (dir / "a.txt").string());
    EXPECT_EQ(rows, (std::vector<std::string>{"A.EML", "a.txt", "b.txt", "c.msg"})) << "no folders, no . or ..";
    EXPECT_EQ(status, "4 files containing 20 bytes");
    EXPECT_EQ(date_title, "Date");
    EXPECT_EQ(selected_field, (dir / "b.txt").string()) << "the starting file selected";
}

TEST_F(FilePickerWindowTest, SeveralFilesAcceptTheFieldOrTheSelection)
{
    struct Case {
        const char* name;
        std::vector<std::u16string> select;
        std::string expected;
    };
    const std::string d = dir.string();
    const std::vector<Case> cases = {
        {"nothing selected: the path field", {}, d + "/"},
        {"two selected: full paths, one a line", {u"a.txt", u"c.msg"}, d + "/a.txt\r\n" + d + "/c.msg"},
    };
    for (const Case& c : cases) {
        String out;
        const std::string start = d + "/";
        out.set(start.data(), int(start.size()));
        std::string field;
        prompt_world::g_on_shown = [&](WindowBase& win) {
            FilePickerWindow& p = ready(win);
            for (const std::u16string& n : c.select)
                p.table.row_selected_set(row_of(p, n), true);
            // Brings the field in line with the rows just selected. For two files it reads
            // dir/a.txt;c.msg, while the returned text has full paths parted by CR LF, with none
            // after the last.
            p.path_field_update();
            field = text_of(p.path_field.text_get_wide(), true);
            p.command(FILE_PICK_COMMAND_ACCEPT);
        };
        EXPECT_TRUE(file_pick(&w, out, nullptr)) << c.name;
        EXPECT_EQ(text_of(out, false), c.expected) << c.name;
        if (c.select.size() == 2) {
            EXPECT_EQ(field, d + "/a.txt;c.msg") << c.name;
        }
    }
}

TEST_F(FilePickerWindowTest, TheTreesMenuOffersTheFolderEntries)
{
    String out;
    const std::u16string start = wide((dir / "b.txt").string());
    out.set_w(start.data(), int(start.size()));
    std::vector<std::string> with_folder, without;
    prompt_world::g_on_shown = [&](WindowBase& win) {
        FilePickerWindow& p = ready(win);
        const auto entries = [&] {
            Menu m;
            p.tree.context_menu_build(m, 1, Point(0, 0));
            std::vector<std::string> texts;
            for (int i = 0; i < m.count(); ++i)
                texts.push_back(prompt_world::narrow(m.at(i)->text_get()));
            return texts;
        };
        ASSERT_NE(p.tree.selected_get(), nullptr) << "the start folder is selected";
        with_folder = entries();
        p.tree.selection_clear();
        without = entries();
    };
    file_pick_w(&w, out, nullptr, 0, nullptr);
    // The window's entries for the selected folder, in the tree's menu
    // among the entries for the selection.
    ASSERT_GE(with_folder.size(), 3u);
    const auto at = std::find(with_folder.begin(), with_folder.end(), "Create folder");
    ASSERT_NE(at, with_folder.end());
    EXPECT_EQ(*(at + 1), "Delete folder");
    // With no folder selected "Create folder" is gone, but "Tree options" stays, which shows that
    // the menu was still built.
    EXPECT_EQ(std::find(without.begin(), without.end(), "Create folder"), without.end());
    EXPECT_NE(std::find(without.begin(), without.end(), "Tree options"), without.end());
}

TEST_F(FilePickerWindowTest, UniversalTimeRetitlesTheDates)
{
    String out;
    const std::u16string start = wide(dir.string() + "/");
    out.set_w(start.data(), int(start.size()));
    std::string before_title, after_title;
    prompt_world::g_on_shown = [&](WindowBase& win) {
        FilePickerWindow& p = ready(win);
        before_title = p.table.columns[3].title;
        p.command(FILE_PICK_COMMAND_UTC);
        ready(win);
        after_title = p.table.columns[3].title;
    };
    EXPECT_FALSE(file_pick_w(&w, out, u"Pick", FILE_PICK_SEVERAL, nullptr));
    EXPECT_EQ(before_title, "Date");
    EXPECT_EQ(after_title, "Date (UTC)");
}

TEST_F(FilePickerWindowTest, ANameThatIsNotUtf8IsRefused)
{
    {
        std::ofstream f(dir / std::string("bad\xff.txt"));
        f << "x";
    }
    {
        // The name the bad one shows as, a real and different file.
        std::ofstream f(dir / std::string("bad\xef\xbf\xbd.txt"));
        f << "y";
    }
    String out;
    const std::u16string start = wide(dir.string() + "/");
    out.set_w(start.data(), int(start.size()));
    bool still_open = false;
    prompt_world::g_on_shown = [&](WindowBase& win) {
        FilePickerWindow& p = ready(win);
        int bad = -1;
        for (int row = 0; row < p.table.row_count(); ++row) {
            // The shown names cannot find the bad row: the byte 0xff is shown as U+FFFD, and EF BF
            // BD is the UTF-8 form of that same character, so both rows read alike. The row's id
            // is an index into entries, where name_valid tells them apart.
            const uint32_t id = p.table.row_id_get(row);
            if (id < p.entries.size() && !p.entries[id].name_valid)
                bad = row;
        }
        ASSERT_GE(bad, 0);
        p.table.single_select_row(bad);
        p.path_field_update();
        p.command(FILE_PICK_COMMAND_ACCEPT);
        // is_valid comes first, because the command may have destroyed the window and hwnd must
        // not be read then.
        still_open = WindowBase::is_valid(&win) && win.hwnd;
    };
    EXPECT_FALSE(file_pick_w(&w, out, nullptr, 0, nullptr));
    EXPECT_TRUE(still_open);
    ASSERT_EQ(g_wide_boxes.size(), 1u);
    EXPECT_EQ(g_wide_boxes[0].rfind("Error|The name of this file is not valid text", 0), 0u) << g_wide_boxes[0];
    EXPECT_EQ(text_of(out, true), dir.string() + "/") << "output unchanged";
}

// The Open and Save dialogs through the platform with the kit's picker.
TEST_F(FilePickerWindowTest, DialogEdgeCases)
{
    const std::string d = dir.string();
    // One run of the dialog: start goes in as the path, rows are selected or a text is typed, and
    // Accept follows. windows is 2 where the choice is turned down and the picker shown again, as
    // when Save finds that a.txt exists. An empty box means that no message is checked.
    struct Case {
        const char* name;
        uint32_t flags;
        std::string start;
        std::vector<std::u16string> select; // rows selected before Accept
        std::u16string typed;               // else typed into the path field
        bool ok;
        std::string expected;
        size_t windows; // pickers shown
        std::string box; // the first box's start
    };
    const std::vector<Case> cases = {
        {"two files, bare further names", FILE_DIALOG_MULTIPLE, d + "/", {u"a.txt", u"b.txt"}, u"", true,
         d + "/a.txt;b.txt", 1, ""},
        {"two files, full paths by CR LF", FILE_DIALOG_MULTIPLE | 16 | 32, d + "/", {u"a.txt", u"b.txt"}, u"", true,
         d + "/a.txt\r\n" + d + "/b.txt", 1, ""},
        {"Save started on a folder: a new name", FILE_DIALOG_SAVE, d, {}, u"new.txt", true, d + "/new.txt", 1, ""},
        {"Save over a file asks; No goes back", FILE_DIALOG_SAVE, d + "/x.txt", {}, u"a.txt", false, "", 2,
         "Confirm Save As|" + d + "/a.txt already exists."},
        {"must exist, a missing name", FILE_DIALOG_MUST_EXIST, d + "/", {}, u"missing.txt", false, "", 2,
         "Open|" + d + "/missing.txt"},
    };
    for (const Case& c : cases) {
        g_wide_boxes.clear();
        size_t shown = 0;
        std::string name_field, drawn_title;
        prompt_world::g_on_shown = [&](WindowBase& win) {
            ++shown;
            FilePickerWindow& p = ready(win);
            // Repeating the steps would have the same choice turned down again, without end. Left
            // without an answer, the second picker ends the dialog with false.
            if (shown > 1)
                return; // back with the user: cancelled
            // Read before the selection or the typed text changes it, so it shows what the start
            // path put there.
            name_field = text_of(p.path_field.text_get_wide(), true);
            // The caption the frame draws, not only the native window's text.
            drawn_title = text_of(p.title_w, true);
            for (const std::u16string& n : c.select)
                p.table.row_selected_set(row_of(p, n), true);
            if (!c.typed.empty())
                p.path_field.text_set_w(c.typed.c_str());
            p.command(FILE_PICK_COMMAND_ACCEPT);
        };
        String path;
        const std::u16string start = wide(c.start);
        path.set_w(start.data(), int(start.size()));
        const bool ok = file_dialog_w(w.top_owner_hwnd_get(), c.flags, path, String(), String(), String());
        EXPECT_EQ(ok, c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(text_of(path, true), c.expected) << c.name;
        }
        EXPECT_EQ(shown, c.windows) << c.name;
        EXPECT_EQ(drawn_title, (c.flags & FILE_DIALOG_SAVE) ? "Save" : "Open") << c.name;
        if (!c.box.empty()) {
            ASSERT_FALSE(g_wide_boxes.empty()) << c.name;
            EXPECT_EQ(g_wide_boxes[0].rfind(c.box, 0), 0u) << c.name << ": " << g_wide_boxes[0];
        }
        // Picks its case by the start of the name, so renaming that row of the table would
        // silently drop the check.
        if (std::string(c.name).rfind("Save started", 0) == 0) {
            EXPECT_EQ(name_field, d + "/") << "an empty name in the folder";
        }
    }
}

TEST_F(FilePickerWindowTest, FileTypesIgnoreCase)
{
    std::vector<std::string> rows;
    prompt_world::g_on_shown = [&](WindowBase& win) { rows = rows_of(ready(win)); };
    String path;
    const std::u16string start = wide(dir.string() + "/");
    path.set_w(start.data(), int(start.size()));
    String filter;
    // The length is given because the text has NULs inside, and without it the string would stop
    // after "Mail". The 17 units are 4 for "Mail", a NUL, 11 for the patterns and a closing NUL.
    const std::u16string f = std::u16string(u"Mail\0*.eml;*.msg\0", 17);
    filter.set_w(f.data(), int(f.size()));
    EXPECT_FALSE(file_dialog_w(w.top_owner_hwnd_get(), 0, path, filter, String(), String()));
    EXPECT_EQ(rows, (std::vector<std::string>{"A.EML", "c.msg"}));
}

} // namespace
} // namespace kx

namespace kx {
namespace {

// The folder browser through the platform: the start folder selected, OK
// gives it back; Cancel leaves the request as it was.
TEST_F(FilePickerWindowTest, FolderBrowseRunsTheFolderChoice)
{
    for (bool ok : {true, false}) {
        std::string title;
        prompt_world::g_on_shown = [&](WindowBase& win) {
            title = prompt_world::narrow(win.title);
            // The answer is posted, so the window's loop takes it up instead of the window closing
            // inside the hook.
            win.command_post(ok ? COMMAND_OK : COMMAND_CANCEL);
        };
        FolderBrowseRequest r;
        const std::u16string start = wide((dir / "sub").string());
        r.folder.set_w(start.data(), int(start.size()));
        const std::u16string t = u"Pick a folder";
        r.title.set_w(t.data(), int(t.size()));
        // Both rounds expect the same folder, since OK gives back the one it started in; only the
        // returned flag tells them apart.
        EXPECT_EQ(folder_browse(r), ok);
        EXPECT_EQ(text_of(r.folder, true), (dir / "sub").string());
        EXPECT_EQ(title, "Choose Directory");
    }
}

} // namespace
} // namespace kx

namespace kx {
namespace {

// State in globals.ini "FilePicker": values that cannot be read give the
// defaults; the UTC choice is kept from one picker to the next.
TEST_F(FilePickerWindowTest, StoredStateFallsBackAndIsKept)
{
    for (const char* key : {"UTC", "Splitter", "WindowPosition", "FileTable", "Tree"})
        globals_ini_write_string("FilePicker", key, "\x01garbage\xff");
    String out;
    const std::u16string start = wide(dir.string() + "/");
    // These start values differ from the expected 0.4 and 0, so a hook that never ran fails the
    // checks.
    double split = 0;
    int utc = -1;
    std::string title;
    prompt_world::g_on_shown = [&](WindowBase& win) {
        FilePickerWindow& p = ready(win);
        split = p.splitter.position;
        // Read before the command below flips it. This picker is then left without Accept, and the
        // second one still finds UTC on, so the choice does not depend on accepting a file.
        utc = p.show_utc;
        p.command(FILE_PICK_COMMAND_UTC);
    };
    out.set_w(start.data(), int(start.size()));
    EXPECT_FALSE(file_pick_w(&w, out, nullptr, FILE_PICK_SEVERAL, nullptr));
    EXPECT_DOUBLE_EQ(split, 0.4);
    EXPECT_EQ(utc, 0);
    prompt_world::g_on_shown = [&](WindowBase& win) {
        FilePickerWindow& p = ready(win);
        utc = p.show_utc;
        title = p.table.columns[3].title;
    };
    EXPECT_FALSE(file_pick_w(&w, out, nullptr, FILE_PICK_SEVERAL, nullptr));
    EXPECT_EQ(utc, 1) << "the choice was saved on close";
    EXPECT_EQ(title, "Date (UTC)");
}

} // namespace
} // namespace kx

namespace kx {
namespace {

// The file list's "Choose Files" slot: started in the request's folder
// with its title; the selection gives full paths, the path field's
// "dir/a;b" form gives each name in its folder, and a folder alone (the
// field as it starts) gives no file.
TEST_F(FilePickerWindowTest, ChooseFilesSlotGivesTheChosenFiles)
{
    // Fills the slot called below; the uninstall at the end empties it again, which the last check
    // confirms.
    dialog_windows_install();
    ASSERT_TRUE(dialog_slots().files_choose);
    const std::string d = dir.string();
    struct Case {
        const char* name;
        std::vector<std::u16string> select;
        std::u16string typed; // the path field's text, when nothing is selected
        std::vector<std::string> expected;
    };
    // A name after the semicolon takes the folder of the first: "/d/a.txt;b.txt" would give
    // /d/a.txt and /d/b.txt. "sub" exists as a folder, so typing it gives no file, and the slot
    // then returns false.
    const std::vector<Case> cases = {
        {"two rows selected", {u"a.txt", u"c.msg"}, {}, {d + "/a.txt", d + "/c.msg"}},
        {"the field's list", {}, wide(d + "/a.txt;b.txt"), {d + "/a.txt", d + "/b.txt"}},
        {"the folder alone", {}, {}, {}},
        {"a typed folder", {}, wide(d + "/sub"), {}},
    };
    for (const Case& c : cases) {
        std::string title, listed;
        prompt_world::g_on_shown = [&](WindowBase& win) {
            FilePickerWindow& p = ready(win);
            title = text_of(win.window_text_get(), false);
            listed = narrow8(p.folder);
            for (const std::u16string& n : c.select)
                p.table.row_selected_set(row_of(p, n), true);
            // Has to come before the typed text, which it would otherwise replace with the text
            // for the selection.
            p.path_field_update();
            if (!c.typed.empty())
                p.path_field.text_set_w(c.typed.c_str());
            p.command(FILE_PICK_COMMAND_ACCEPT);
        };
        FilesChooseRequest r;
        r.parent = &w;
        r.folder = wide(d + "/");
        r.title = "Attach Files";
        EXPECT_EQ(dialog_slots().files_choose(r), !c.expected.empty()) << c.name;
        std::vector<std::string> paths;
        for (const std::u16string& p : r.paths)
            paths.push_back(narrow8(p));
        EXPECT_EQ(paths, c.expected) << c.name;
        EXPECT_EQ(title, "Attach Files") << c.name;
        // The request gives the folder with a trailing slash, and the picker holds it without one.
        EXPECT_EQ(listed, d) << c.name;
    }
    dialog_windows_uninstall();
    EXPECT_FALSE(dialog_slots().files_choose);
}

} // namespace
} // namespace kx
