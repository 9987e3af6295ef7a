// The file picker: where the dialog starts, the filter, what a browse
// writes, the browse hooks and command, validation, drops and pastes, the
// context menu, Ctrl+B and the browse folder kept in the settings.

#include "tests/controls/pickers/picker_world.h"

#include "controls/kx_button.h"
#include "system/clipboard/kx_clipboard.h"
#include "window/kx_menu.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kx {
namespace {

using namespace picker_world;

// Checks a file picker against a scripted dialog: a test puts the path to be chosen in
// picker.file_answer, runs the browse, then reads back the picker's text and the requests recorded
// in picker.file_requests. Tests that only ask for a start path, a filter or diagnostic text use a
// bare control; the others give it a parent first, through put_combo or parent_set. Message boxes
// and notes land in globals shared between tests, so a test that compares them in a loop clears
// them on each pass.
class FileEditTest : public PickerTest {};

TEST_F(FileEditTest, TheDialogStartsWhereTheTextPointsElseInTheBrowseOrBaseFolder)
{
    // Must be in place before browse_start_path runs, because the variable is expanded then:
    // %PICKER_TEST_DIR%/in.txt becomes /srv/mail/in.txt.
    test_world::EnvSet var("PICKER_TEST_DIR", "/srv/mail");
    struct Case {
        const char* text;
        // Empty stands for no browse folder, which lets the /base set in the loop show through as
        // the fall-back.
        const char* browse_folder;
        std::u16string expected;
    };
    // The rows pin some less obvious results. A host in a "file:" address becomes the first
    // folder, and %2F turns into a real slash. A wildcard anywhere in the path drops just the part
    // after the last slash, so "/var/lo?/x" keeps the question mark in its folder. Blank text
    // counts as a bare name, and a browse folder that already ends in a slash does not gain a
    // second one.
    const Case cases[] = {
        // A "file:" address: its escapes decoded as UTF-8, its slashes kept.
        {"file:///home/u/My%20Docs/r%C3%A9sum%C3%A9.txt", "", u"/home/u/My Docs/r\u00e9sum\u00e9.txt"},
        {"file://localhost-less/x%2Fy", "", u"/localhost-less/x/y"},
        // A wildcard name starts in its folder.
        {"/var/log/*.log", "", u"/var/log/"},
        {"/var/lo?/x", "", u"/var/lo?/"},
        // A bare name starts in the browse folder, else the base folder.
        {"notes.txt", "/b/f", u"/b/f/"},
        {"notes.txt", "", u"/base/"},
        {"   ", "/b/f/", u"/b/f/"},
        // %variables% come from the environment.
        {"%PICKER_TEST_DIR%/in.txt", "", u"/srv/mail/in.txt"},
        // Windows-style paths keep their separators.
        {"C:\\Mail\\in.txt", "", u"C:\\Mail\\in.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new control for each row, so that no browse folder or text carries over from the row
        // before.
        FileEditControl f;
        f.base_folder_set("/base");
        f.start_path_set(c.browse_folder);
        f.text_set(c.text);
        const String start = f.browse_start_path();
        // A String's length counts bytes even when it holds UTF-16, so it is halved to get code
        // units: u"/base/" has length 12 and 6 units.
        EXPECT_EQ(std::u16string(start.data_w(), size_t(start.length / 2)), c.expected);
    }
}

TEST_F(FileEditTest, UTF16TextAndMarkedPathsStartTheDialogAtTheSameFile)
{
    FileEditControl f;
    // Comes before path_set, so that the control already holds UTF-16 when the Cyrillic folder
    // name arrives.
    f.wide_set(true);
    // The leading bar is a mark on the path and not part of it: neither the text nor the start
    // path checked below contains it.
    f.path_set("|/tmp/\xD0\xBF\xD0\xB8\xD1\x81\xD1\x8C\xD0\xBC\xD0\xB0/a.txt");
    EXPECT_EQ(text_u8(f), "/tmp/\xD0\xBF\xD0\xB8\xD1\x81\xD1\x8C\xD0\xBC\xD0\xB0/a.txt");
    EXPECT_EQ(utf8(f.browse_start_path()), "/tmp/\xD0\xBF\xD0\xB8\xD1\x81\xD1\x8C\xD0\xBC\xD0\xB0/a.txt");
}

TEST_F(FileEditTest, TheFilterIsTheOneSetOrAllFiles)
{
    FileEditControl f;
    // Filters hold null characters inside them, so a plain C-string conversion would stop after
    // the description. Taking the size and dropping one byte removes just the literal's own
    // terminator and keeps the null written at the end.
    auto bytes = [](const char* literal, size_t size) { return std::string(literal, size - 1); };
// A macro, because sizeof has to see the literal itself; inside the lambda the argument is a mere
// pointer.
#define PAIR(s) bytes(s, sizeof(s))
    EXPECT_EQ(utf8(f.browse_filter()), PAIR("All Files (*.*)\0*.*\0"));
    // The patterns are taken from the parentheses of the description: "HTML Files (*.htm;*.html)"
    // yields that text, a null, "*.htm;*.html" and a closing null.
    f.filter_set("HTML Files (*.htm;*.html)", "htm");
    EXPECT_EQ(utf8(f.browse_filter()), PAIR("HTML Files (*.htm;*.html)\0*.htm;*.html\0"));
    // Has to be read before setup runs, which leaves a different value in the same field.
    EXPECT_EQ(f.dialog_flags, 72u);
    f.setup("Text Files (*.txt)", "txt");
    EXPECT_EQ(f.dialog_flags, 65u);
    // One call replaces the filter, moves the browse folder and leaves the default extension
    // empty, so the "txt" handed to setup above does not outlive it.
    f.image_filter_set(wide("/pics"));
    EXPECT_EQ(utf8(f.browse_filter()), PAIR("Image Files (*.jpg;*.gif;*.png)\0*.jpg;*.gif;*.png\0"));
#undef PAIR
    EXPECT_EQ(utf8(f.browse_folder_w), "/pics");
    EXPECT_EQ(f.default_ext.length, 0);
}

TEST_F(FileEditTest, ABrowseAsksInTheStartFolderAndWritesTheChoiceAsOneUndoableEdit)
{
    const std::string folder = this->folder("in");
    FileEditControl f;
    put_combo(f);
    f.title_set("Choose Signature");
    // The text decides how the dialog opens: the request below carries its folder, without a
    // closing slash, and its name as two separate values.
    f.text_set((folder + "/old.txt").c_str());
    picker.file_answer = u16(file("in/new one.txt"));
    ASSERT_TRUE(f.browse_run(0));
    ASSERT_EQ(picker.file_requests.size(), 1u);
    const PfFilePickRequest& r = picker.file_requests[0];
    EXPECT_EQ(utf8(r.folder), folder);
    EXPECT_EQ(utf8(r.name), "old.txt");
    EXPECT_EQ(utf8(r.title), "Choose Signature");
    ASSERT_EQ(r.filters.size(), 1u);
    EXPECT_EQ(utf8(r.filters[0].description), "All Files (*.*)");
    EXPECT_EQ(text_u8(f), folder + "/new one.txt");
    // The browse folder follows the chosen file and is stored with a closing slash, unlike the
    // folder in the request.
    EXPECT_EQ(utf8(f.browse_folder_w), folder + "/");
    // A single undo must bring back the whole old path. If the browse cleared the text and
    // inserted the choice as two edits, this would stop at a half-way state.
    EXPECT_TRUE(f.undo());
    EXPECT_EQ(text_u8(f), folder + "/old.txt");
}

TEST_F(FileEditTest, ACancelledDialogChangesNothing)
{
    FileEditControl f;
    put_combo(f);
    f.start_path_set("/kept");
    f.text_set("/a/b.txt");
    // Makes the scripted dialog report a cancel.
    picker.answer = false;
    EXPECT_FALSE(f.browse_run(0));
    EXPECT_EQ(text_u8(f), "/a/b.txt");
    // The text pointed at /a, yet the browse folder stays /kept: the folder a dialog starts in is
    // not stored when nothing is chosen.
    EXPECT_EQ(utf8(f.browse_folder_w), "/kept");
}

TEST_F(FileEditTest, StoreRelativeWithStripExtensionWritesTheNameUnderTheBaseFolder)
{
    struct Case {
        bool relative, strip;
        const char* chosen;
        // Null stands for the full path without its extension, which can't be written here because
        // the base folder is known only at run time.
        const char* expected;
    };
    const std::string base = folder("base");
    // The extension is compared without regard to case, so page.HTM loses its ending when the
    // extension is "htm". A different ending stays: page.txt is stored whole, even with strip set.
    const Case cases[] = {
        {true, true, "/sub/page.HTM", "sub/page"},
        {true, false, "/sub/page.htm", "sub/page.htm"},
        {false, true, "/sub/page.htm", nullptr}, // the full path without .htm
        {true, true, "/sub/page.txt", "sub/page.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        FileEditControl f;
        put_combo(f);
        f.base_folder_set(base.c_str());
        // The second argument is the extension that strip_extension works against in these rows.
        f.filter_set("HTML Files (*.htm)", "htm");
        f.store_relative = c.relative;
        f.strip_extension = c.strip;
        // Just the folder is made. The chosen file is never created, so a browse must accept a
        // name that does not exist yet.
        folder("base/sub");
        picker.file_answer = u16(base + c.chosen);
        ASSERT_TRUE(f.browse_run(0));
        // The null test has to come first, since a std::string may not be built from a null
        // pointer.
        EXPECT_EQ(text_u8(f), c.expected ? std::string(c.expected) : base + "/sub/page");
    }
}

TEST_F(FileEditTest, TheBrowseCommandIsPostedUnless11000)
{
    // 11000 is the value that posts nothing; 12345 stands for any other command and must arrive
    // once, unchanged.
    for (int32_t command : {11000, 12345}) {
        SCOPED_TRACE(command);
        FileEditControl f;
        put_combo(f);
        f.browse_command = command;
        picker.file_answer = u16(file("x.txt"));
        (void)cw.posted_commands();
        ASSERT_TRUE(f.browse_run(0));
        // The read just before the browse is thrown away, so that what is compared here comes from
        // the browse and not from set-up or the previous pass.
        const std::vector<uint32_t> posted = cw.posted_commands();
        if (command == 11000)
            EXPECT_TRUE(posted.empty());
        else
            EXPECT_EQ(posted, std::vector<uint32_t>{uint32_t(command)});
    }
}

TEST_F(FileEditTest, DisabledOrReadOnlyPickersBrowseOnlyWhenForced)
{
    FileEditControl f;
    put_combo(f);
    picker.file_answer = u16(file("x.txt"));
    f.enabled_set(false);
    EXPECT_FALSE(f.browse_run(0));
    // The refusal has to come before the dialog is asked, not merely discard its answer.
    EXPECT_TRUE(picker.file_requests.empty());
    EXPECT_TRUE(f.browse_run(FileEditControl::BROWSE_FORCE));
    // Enabled again, so that the refusal below can be due to the read-only option alone. Force
    // overrides a disabled picker but not a read-only one.
    f.enabled_set(true);
    f.options |= EDIT_READ_ONLY;
    EXPECT_FALSE(f.browse_run(FileEditControl::BROWSE_FORCE));
}

// A parent window that also implements the picker's hooks. The browse hooks return true to end the
// browse and note each call; the resolve hook rewrites the path in place.
class HookedWindow : public combo_world::ComboWindow, public FilePickerWindowHooks {
public:
    bool stop_before = false;
    bool stop_after = false;
    bool file_browse_before(FileEditControl*, String&) override
    {
        call_notes::note("window.before");
        return stop_before;
    }
    bool file_browse_after(FileEditControl*, String&) override
    {
        call_notes::note("window.after");
        return stop_after;
    }
    void file_path_resolve(FileEditControl*, String& path) override
    {
        // Works on UTF-16: the byte length is halved to get units for the copy, while set_w takes
        // its count in units. "/x.txt" becomes "/resolved/x.txt".
        const std::u16string u = u"/resolved" + std::u16string(path.data_w(), size_t(path.length / 2));
        path.set_w(u.data(), int(u.size()));
    }
};

TEST_F(FileEditTest, TheBrowseHooksCanEndTheBrowseBeforeOrAfterTheDialog)
{
    HookedWindow hw;
    ASSERT_NE(native_attach(hw), HWND(0));
    picker.file_answer = u16(file("x.txt"));
    for (int stop : {1, 2}) {
        FileEditControl f;
        // The control gets its hooks through its parent, so hw is attached to a native window
        // before the loop starts.
        f.parent_set(&hw);
        f.text_set("/a/old.txt");
        hw.stop_before = stop == 1;
        hw.stop_after = stop == 2;
        // The requests pile up in the fixture, so they are emptied for the count below to belong
        // to this pass.
        picker.file_requests.clear();
        EXPECT_FALSE(f.browse_run(0));
        // Stopping before means no dialog at all; stopping after means one dialog whose choice is
        // dropped. The text stays the same in both cases, so the after hook has to run before the
        // choice is written.
        EXPECT_EQ(picker.file_requests.size(), stop == 1 ? 0u : 1u);
        EXPECT_EQ(text_u8(f), "/a/old.txt");
    }
}

TEST_F(FileEditTest, PathsResolveThroughTheHooksAgainstTheBaseFolderWithTheDefaultExtension)
{
    test_world::EnvSet var("PICKER_TEST_NAME", "report");
    FileEditControl f;
    put_combo(f);
    f.base_folder_set("/base");
    f.default_ext_set("log");
    struct Case {
        const char* text;
        const char* expected;
    };
    // Variables are expanded before the extension is added, so %PICKER_TEST_NAME% becomes report,
    // then report.log under /base. A name that has an extension keeps it, a path ending in a slash
    // gets none, and empty text stays empty instead of turning into the base folder.
    const Case cases[] = {
        {"  a.txt \t", "/base/a.txt"},
        {"%PICKER_TEST_NAME%", "/base/report.log"},
        {"/abs/x", "/abs/x.log"},
        {"sub/", "/base/sub/"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        f.text_set(c.text);
        EXPECT_EQ(utf8(f.path_resolve()), c.expected);
    }
    HookedWindow hw;
    ASSERT_NE(native_attach(hw), HWND(0));
    // Has no base folder or default extension, so the prefix in the result can come from the
    // window's hook alone.
    FileEditControl g;
    g.parent_set(&hw);
    g.text_set("/x.txt");
    EXPECT_EQ(utf8(g.path_resolve()), "/resolved/x.txt");
}

TEST_F(FileEditTest, ValidationNamesEachFault)
{
    const std::string existing = file("here.txt");
    const std::string sub = folder("sub");
    struct Case {
        const char* text;
        uint32_t flags;
        const char* message; // null: valid
    };
    // These need names of their own: the table below stores c_str() pointers, which would dangle
    // if they came from temporaries.
    const std::string missing = dir + "/gone.txt";
    const std::string star = dir + "/*.txt";
    const std::string nomatch = dir + "/*.none";
    // Several rows repeat a text with different flags, to show that the flag and not the text
    // decides. here.txt passes with 32 but fails with 16, as the extension asked for is "log"; the
    // folder fails with 0 and passes with 0x200. A wildcard is judged by its matches: here.txt
    // satisfies *.txt, and nothing satisfies *.none.
    const Case cases[] = {
        {"", 0x100, nullptr},
        {"  ", 0, "The filepath cannot be left blank."},
        {"a\"b.txt", 0, "The filepath is not legal syntax."},
        {"rel.txt", 32, "The filepath must specify a drive and folder."},
        {existing.c_str(), 32, nullptr},
        {existing.c_str(), 16, "The filepath must specify the \"log\" extension."},
        {sub.c_str(), 0, "You must specify a file, not a folder."},
        {sub.c_str(), 0x200, nullptr},
        {missing.c_str(), 0x400, "The file does not exist."},
        {existing.c_str(), 0x400, nullptr},
        {star.c_str(), 0x401, nullptr},
        {nomatch.c_str(), 0x401, "The file does not exist."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.flags));
        FileEditControl f;
        put_combo(f);
        if (c.flags & 16)
            f.default_ext_set("log");
        f.text_set(c.text);
        // The messages are global, so without this a valid row would find the message of the
        // failing row before it.
        g_messages.clear();
        EXPECT_EQ(f.validate(c.flags), c.message == nullptr);
        if (c.message)
            EXPECT_EQ(g_messages, std::vector<std::string>{c.message});
        else
            EXPECT_TRUE(g_messages.empty());
    }
    // With no parent to show a message on, blank text must still fail.
    FileEditControl detached;
    detached.text_set("");
    EXPECT_FALSE(detached.validate(0));
}

TEST_F(FileEditTest, OneDroppedFileIsTakenTwoFilesOrAFolderAreRefusedWithAMessage)
{
    const std::string a = file("a b.txt");
    const std::string b = file("c.txt");
    const std::string sub = folder("sub");
    FileEditControl f;
    put_combo(f);
    f.text_set("/before.txt");
    struct Case {
        Vector<String> list;
        const char* box;
    };
    EXPECT_FALSE(f.files_dropped_w(DropDescription(), paths({a, b})));
    EXPECT_FALSE(f.files_dropped_w(DropDescription(), paths({sub})));
    // Boxes are kept as "title|text" in the order shown, one for each refused drop.
    EXPECT_EQ(combo_world::g_boxes,
              (std::vector<std::string>{"Drop Files|Only a single file is allowed.",
                                        "Drop Files|You can drop a file here, but not a folder."}));
    EXPECT_EQ(text_u8(f), "/before.txt");
    // The space in "a b.txt" must not lead to quotes, and the drop must replace the whole text as
    // one edit, as the single undo below shows.
    EXPECT_TRUE(f.files_dropped_w(DropDescription(), paths({a})));
    EXPECT_EQ(text_u8(f), a);
    EXPECT_TRUE(f.undo());
    EXPECT_EQ(text_u8(f), "/before.txt");
}

TEST_F(FileEditTest, AnEightBitPickerShowsANameItsCodePageLacksAsUTF16)
{
    const std::string a = file("\xE6\x97\xA5\xE6\x9C\xAC.txt");
    const std::string latin = file("caf\xC3\xA9.txt");
    FileEditControl f;
    put_combo(f);
    // The accented name goes first because the second drop turns the control to UTF-16, after
    // which the test could no longer see that this name fits in eight bits.
    ASSERT_TRUE(f.files_dropped_w(DropDescription(), paths({latin})));
    ASSERT_FALSE(f.wide()) << "Windows-1252 holds the name";
    EXPECT_EQ(utf8(f.path_resolve()), latin);
    ASSERT_TRUE(f.files_dropped_w(DropDescription(), paths({a})));
    // The control changes its own text form here; no wide_set call was made.
    ASSERT_TRUE(f.wide());
    EXPECT_EQ(text_u8(f), a);
    EXPECT_EQ(utf8(f.path_resolve()), a);
}

TEST_F(FileEditTest, PastedFilesActAsADrop)
{
    const std::string a = file("p.txt");
    FileEditControl f;
    put_combo(f);
    Vector<String> list = paths({a});
    // Puts a file list and no text on the clipboard, so the path that shows up can come only from
    // the list.
    ASSERT_TRUE(clipboard_set_files_w(list));
    EXPECT_TRUE(f.paste());
    EXPECT_EQ(text_u8(f), a);
}

TEST_F(FileEditTest, TheMenuOffersTheActionsTheOptionsAskFor)
{
    FileEditControl f;
    put_combo(f);
    // Builds the menu anew on each call, so a check sees the options as they are at that moment.
    // The whole label is compared, including the tab and the shortcut.
    auto has = [&](const char* t) {
        const std::vector<std::string> m = menu_of(f);
        return std::find(m.begin(), m.end(), t) != m.end();
    };
    f.base_folder.clear();
    f.text_set("");
    EXPECT_TRUE(has("Browse for file\tCtrl+B"));
    EXPECT_FALSE(has("Copy file"));
    EXPECT_FALSE(has("Explore folder"));
    f.text_set("/x.txt");
    EXPECT_TRUE(has("Copy file"));
    EXPECT_TRUE(has("Explore folder"));
    EXPECT_FALSE(has("Edit file"));
    // Replaces the options instead of adding to them. FILE_EDIT_NO_COPY takes away the Copy file
    // entry that the same text offered a few lines above.
    f.file_options = FILE_EDIT_EDIT | FILE_EDIT_OPEN | FILE_EDIT_PREVIEW | FILE_EDIT_DELETE | FILE_EDIT_NO_COPY;
    EXPECT_TRUE(has("Edit file"));
    EXPECT_TRUE(has("Open file"));
    EXPECT_TRUE(has("Preview file"));
    EXPECT_TRUE(has("Delete file"));
    EXPECT_FALSE(has("Copy file"));
    f.options |= EDIT_READ_ONLY;
    EXPECT_FALSE(has("Browse for file\tCtrl+B"));
    f.enabled_set(false);
    EXPECT_FALSE(has("Explore folder"));
}

TEST_F(FileEditTest, CtrlBBrowses)
{
    FileEditControl f;
    put_combo(f);
    // An ASSERT, because the next line goes through this pointer.
    ASSERT_NE(f.feature_button_get(1), nullptr);
    EXPECT_EQ(f.feature_button_get(1)->command, PICKER_COMMAND_BROWSE);
    picker.file_answer = u16(file("k.txt"));
    f.focus_set(true);
    EXPECT_TRUE(f.key_down('B', KEY_MOD_CTRL));
    EXPECT_EQ(picker.file_requests.size(), 1u);
    EXPECT_EQ(text_u8(f), dir + "/k.txt");
}

TEST_F(FileEditTest, TheBrowseFolderIsKeptUnderDirAndAFolderThatHasGoneIsForgotten)
{
    // The folder must really exist, since a stored folder that is missing is dropped on loading.
    const std::string kept = folder("kept");
    for (bool wide_text : {false, true}) {
        SCOPED_TRACE(wide_text);
        combo_world::MemorySerializer s;
        {
            // This control ends with its block, so the one that loads below can learn the folder
            // only through the serializer.
            FileEditControl f;
            if (wide_text)
                f.wide_set(true);
            f.settings_key_set("Sig");
            f.file_options = FILE_EDIT_KEEP_DIR;
            f.start_path_set(kept.c_str());
            // 1 makes value_exchange write to the serializer; the blocks below set 0 to read from
            // it.
            s.saving = 1;
            f.value_exchange(s);
        }
        // The key is the settings key with "Dir" added: "Sig" gives "SigDir".
        ASSERT_EQ(s.values.count("SigDir"), 1u);
        {
            FileEditControl f;
            if (wide_text)
                f.wide_set(true);
            f.settings_key_set("Sig");
            f.file_options = FILE_EDIT_KEEP_DIR;
            s.saving = 0;
            f.value_exchange(s);
            EXPECT_EQ(utf8(f.browse_folder_w), kept);
        }
        s.values["SigDir"] = Var("/no/such/folder");
        {
            FileEditControl f;
            if (wide_text)
                f.wide_set(true);
            f.settings_key_set("Sig");
            f.file_options = FILE_EDIT_KEEP_DIR;
            s.saving = 0;
            f.value_exchange(s);
            // A missing folder leaves the browse folder empty, not set to the stale path.
            EXPECT_EQ(f.browse_folder_w.length, 0);
        }
    }
}

TEST_F(FileEditTest, TheDiagnosticLinesNameTheFolders)
{
    FileEditControl f;
    f.base_folder_set("/base");
    f.start_path_set("/browse");
    f.default_ext_set("txt");
    String out;
    f.diagnostic_text_append(out);
    const std::string text(out.data, size_t(out.length));
    // Searched for as one block, which fixes the order and the CR LF line ends but lets other text
    // stand around it. The caption is the default one, as no title was set.
    EXPECT_NE(text.find("Default dir: /base\r\nBrowse dir: /browse\r\nBrowse caption: Choose File\r\n"
                        "Browse extension: txt\r\n"),
              std::string::npos);
}

} // namespace
} // namespace kx
