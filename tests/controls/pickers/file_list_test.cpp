// The file-list field: its set-up, browsing (selection replaced, lines
// appended, relative paths, a read-only list), the edit step's offer to
// create a missing file, dropped paths, and the preview report checked
// against python3's view of the same files.

#include "tests/controls/pickers/picker_world.h"
#include "tests/support/command_output.h"

#include "controls/pickers/kx_file_list_edit.h"
#include "window/kx_dialog_slots.h"

#include "system/clipboard/kx_clipboard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kx {
namespace {

using namespace picker_world;

// Stands in for the file list in these tests by overriding the steps that would ask the user, open
// an editor or show a report, and recording them instead. A test sets text and options, calls
// browse, edit_files or preview, then reads offers, edited, report and calls. Boxes go to a shared
// global through the hook that FileListTest installs, and browse answers come from the scripted
// picker. The hooks that return false let the preview carry on to its report.
class ListUnderTest : public FileListEditControl {
public:
    std::vector<std::string> offers;
    // The answer create_offer gives; a test sets it to true to accept the offer.
    bool create = false;
    std::vector<std::string> edited;
    std::string report;
    std::vector<std::string> calls;
    bool create_offer(const std::u16string& text) override
    {
        offers.push_back(utf8(text));
        return create;
    }
    bool file_open_for_edit(const std::u16string& path) override
    {
        // Reports success without starting an editor, so edit_files can finish and the test can
        // see which path it passed.
        edited.push_back(utf8(path));
        return true;
    }
    // Stays empty as long as no report was produced, which the tests use to tell a report from a
    // message.
    void report_ready(const std::u16string& r) override { report = utf8(r); }
    void prepare() override { calls.push_back("prepare"); }
    bool preview_before() override
    {
        calls.push_back("preview_before");
        return false;
    }
    void resolve_after(std::vector<std::u16string>&) override { calls.push_back("resolve_after"); }
    bool preview_run(const std::vector<std::u16string>&) override
    {
        // False leaves the work to the built-in preview: the report still arrives after this call.
        calls.push_back("preview_run");
        return false;
    }
};

// Boxes in either text form, written down as "title|text".
int box_recorder(const MessageBoxRequest& r)
{
    // Takes the UTF-16 form if there is one, else the eight-bit form, else an empty string,
    // because a std::string may not be built from a null pointer.
    const std::string title = r.title_w ? utf8(std::u16string(r.title_w)) : (r.title ? r.title : "");
    const std::string text = r.text_w ? utf8(std::u16string(r.text_w)) : (r.text ? r.text : "");
    combo_world::g_boxes.push_back(title + "|" + text);
    // No button is pressed, so the answer is a plain 0.
    return 0;
}

// Replaces the dialog slots and the message box hook for the length of one test. Both setters
// return the earlier value, which has to be kept and put back or later tests would run with this
// recorder.
class FileListTest : public PickerTest {
public:
    void SetUp() override
    {
        PickerTest::SetUp();
        previous_dialogs = dialog_slots_set(DialogSlots{});
        previous_hook = message_box_hook_set(box_recorder);
        // The list of boxes is global and may still hold those of an earlier test, while several
        // tests here compare exact counts.
        combo_world::g_boxes.clear();
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp, with the base fixture last.
        message_box_hook_set(previous_hook);
        dialog_slots_set(previous_dialogs);
        PickerTest::TearDown();
    }
    MessageBoxHook previous_hook = nullptr;
    // The report's text with CR LF as LF.
    static std::string lf(std::string s)
    {
        // Drops every CR, not just those in front of an LF, so "a\r\nb" becomes "a\nb" and a lone
        // CR vanishes too.
        s.erase(std::remove(s.begin(), s.end(), '\r'), s.end());
        return s;
    }
    DialogSlots previous_dialogs;
};

TEST_F(FileListTest, SetUpAndMenu)
{
    ListUnderTest f;
    put(f, Rect(10, 10, 309, 109));
    EXPECT_TRUE(f.multiline());
    EXPECT_EQ(f.limit, 0x100000);
    EXPECT_EQ(utf8(f.cue_text), "Drop or paste files here, or click Browse.");
    EXPECT_EQ(f.drop_mode, 4);
    EXPECT_TRUE(f.options & EDIT_FILES_OFFERED);
    std::vector<std::string> m;
    {
        Menu menu;
        f.context_menu_build(menu, 0, Point());
        combo_world::ComboboxTest::menu_texts(menu, m);
    }
    // at() throws on an empty menu, where an index would be undefined.
    EXPECT_EQ(m.at(0), "Browse for files\tCtrl+B");
    EXPECT_EQ(std::count(m.begin(), m.end(), "Copy files"), 0) << "blank text";
    f.preview_button_add();
    f.text_set("x");
    // Empties the names read from the first menu, so that the counts below concern the second one
    // alone.
    m.clear();
    {
        Menu menu;
        f.context_menu_build(menu, 0, Point());
        combo_world::ComboboxTest::menu_texts(menu, m);
        // The Copy Files tool is not installed yet: offered, disabled.
        ASSERT_GE(menu.count(), 3);
        // Relies on Copy files being the third entry; the count check before it keeps the index in
        // range.
        const String t = menu.at(2)->text_get();
        EXPECT_EQ(std::string(t.data ? t.data : "", size_t(t.length)), "Copy files");
        EXPECT_TRUE(menu.at(2)->flags & MENU_DISABLED);
    }
    EXPECT_EQ(std::count(m.begin(), m.end(), "Preview list"), 1);
    EXPECT_EQ(std::count(m.begin(), m.end(), "Edit files"), 0);
}

// The list reports edit kind 7; files alone on the clipboard offer Paste
// (a plain editbox offers it for text only); its own balloon shows the
// file icon, its Browse button's does not.
TEST_F(FileListTest, KindPasteOfFilesAndTheTipIcon)
{
    ListUnderTest f;
    put(f, Rect(10, 10, 309, 109));
    EXPECT_EQ(f.edit_kind_get(), 7);
    // A plain editbox under the same clipboard, to show that offering Paste for files is
    // particular to the list.
    Editbox plain;
    put(plain, Rect(10, 120, 309, 140));
    Vector<String> files;
    files.add(String::from_cstr(file("a.txt", "1").c_str()));
    ASSERT_TRUE(clipboard_set_files(files));
    EXPECT_TRUE(f.paste_available());
    EXPECT_FALSE(plain.paste_available());
    std::vector<std::string> m;
    Menu menu;
    f.context_menu_build(menu, 0, Point());
    combo_world::ComboboxTest::menu_texts(menu, m);
    // Compares just the start of each label, since a menu text can carry a shortcut after a tab.
    // Exactly one Paste entry may appear.
    EXPECT_EQ(std::count_if(m.begin(), m.end(), [](const std::string& t) { return t.rfind("Paste", 0) == 0; }), 1);

    BalloonTip own;
    // The hook tells the balloons apart by their rectangle: this one gets the list's own, while
    // the second gets one that lies outside the list, which starts at 10,10. The hook returns
    // false for both, so the icon is the part that differs.
    f.tip_rect_get(own.control_rect);
    EXPECT_FALSE(f.balloon_tip_hook(own));
    EXPECT_EQ(own.icon, picker_icon_file());
    BalloonTip button;
    button.control_rect = Rect(0, 0, 5, 5);
    EXPECT_FALSE(f.balloon_tip_hook(button));
    EXPECT_EQ(button.icon, nullptr);
}

TEST_F(FileListTest, BrowsingAppendsLinesOrReplacesTheSelection)
{
    ListUnderTest f;
    put(f, Rect(10, 10, 309, 109));
    picker.file_answer = u16(file("a.txt"));
    ASSERT_TRUE(f.browse());
    picker.file_answer = u16(file("b.txt"));
    ASSERT_TRUE(f.browse());
    ASSERT_EQ(picker.file_requests.size(), 2u);
    EXPECT_EQ(utf8(picker.file_requests[0].title), "Choose File");
    const std::string two = text_u8(f);
    // The last line ends in a break as well, so the next browse can append without joining two
    // paths.
    EXPECT_EQ(lf(two), dir + "/a.txt\n" + dir + "/b.txt\n") << "one path a line, in browse order";
    // The second browse opened in the first line's folder.
    EXPECT_EQ(utf8(picker.file_requests[1].folder), dir);

    // With text selected the choice replaces it.
    f.text_set("keep SEL keep");
    // From 5 up to but not including 8, which is exactly "SEL". A replaced selection gets no line
    // break, unlike an appended path.
    f.selection_set(5, 8);
    picker.file_answer = u16(file("c.txt"));
    ASSERT_TRUE(f.browse());
    EXPECT_EQ(text_u8(f), "keep " + dir + "/c.txt keep");
    ASSERT_TRUE(f.undo());
    EXPECT_EQ(text_u8(f), "keep SEL keep");
}

TEST_F(FileListTest, RelativePathsAndReadOnlyList)
{
    ListUnderTest f;
    put(f, Rect(10, 10, 309, 109));
    f.list_options |= FILE_LIST_RELATIVE;
    // The folder that relative paths are cut against: dir/sub/inner.txt is stored as
    // sub/inner.txt.
    f.base_folder_set(dir.c_str());
    picker.file_answer = u16(file("sub/inner.txt"));
    ASSERT_TRUE(f.browse());
    EXPECT_EQ(lf(text_u8(f)), "sub/inner.txt\n");
    // Dropped files are made relative too; a folder stays as it is.
    const std::string outside = folder("sub2");
    f.text_set("");
    DropDescription d{};
    ASSERT_TRUE(f.files_dropped_w(d, paths({file("sub/dropped.txt"), outside})));
    const std::string dropped = lf(text_u8(f));
    // Looks for the line instead of comparing the whole text, as the list also holds the dropped
    // folder. The next check makes sure the full path was not stored as well.
    EXPECT_NE(dropped.find("sub/dropped.txt\n"), std::string::npos) << dropped;
    EXPECT_EQ(dropped.find(dir + "/sub/dropped.txt"), std::string::npos) << dropped;

    // Ctrl+B on a read-only list asks nothing.
    f.options |= EDIT_READ_ONLY;
    // Counted beforehand, because the browse earlier in this test already left a request.
    const size_t asked = picker.file_requests.size();
    f.focus_set(true);
    // The key is sent through both of the fixture's windows, and neither may lead to a dialog. The
    // direct browse call after them must refuse too.
    cw.controls_key_down('B', KEY_MOD_CTRL);
    w.controls_key_down('B', KEY_MOD_CTRL);
    EXPECT_FALSE(f.browse());
    EXPECT_EQ(picker.file_requests.size(), asked);
}

TEST_F(FileListTest, EditOffersCreateOnlyForOnePlainMissingName)
{
    struct Case {
        const char* text;
        uint32_t options;
        // True in the first row alone. A wildcard, a second name or the missing option each rules
        // the offer out.
        bool offered;
    } cases[] = {
        {"missing.txt", FILE_LIST_CREATE, true},
        {"miss*.txt", FILE_LIST_CREATE, false},
        {"miss?.txt", FILE_LIST_CREATE, false},
        {"missing.txt", 0, false},
        {"one.txt\r\ntwo.txt", FILE_LIST_CREATE, false},
    };
    for (const Case& c : cases) {
        ListUnderTest f;
        put(f, Rect(10, 10, 309, 109));
        f.base_folder_set(dir.c_str());
        f.list_options |= c.options;
        f.text_set(c.text);
        combo_world::g_boxes.clear();
        // False in every row: the offer is declined because create is still false, and the other
        // rows end in a warning.
        EXPECT_FALSE(f.edit_files()) << c.text;
        EXPECT_EQ(f.offers.size(), c.offered ? 1u : 0u) << c.text;
        if (!c.offered) {
            EXPECT_EQ(combo_world::g_boxes.size(), 1u) << c.text << ": the warnings instead";
        }
    }
    // Create makes the empty file and edits it.
    ListUnderTest f;
    put(f, Rect(10, 10, 309, 109));
    f.base_folder_set(dir.c_str());
    f.list_options |= FILE_LIST_CREATE;
    // Accepts the offer, so edit_files must make the file and then pass its full path on, although
    // the list holds just the name.
    f.create = true;
    f.text_set("made.txt");
    EXPECT_TRUE(f.edit_files());
    EXPECT_TRUE(std::filesystem::exists(dir + "/made.txt"));
    ASSERT_EQ(f.edited.size(), 1u);
    EXPECT_EQ(f.edited[0], dir + "/made.txt");
    // A blank list says so.
    f.text_set("  ");
    combo_world::g_boxes.clear();
    EXPECT_FALSE(f.edit_files());
    ASSERT_EQ(combo_world::g_boxes.size(), 1u);
    EXPECT_NE(combo_world::g_boxes[0].find("No files have been specified."), std::string::npos);
}

TEST_F(FileListTest, ReportLayoutEdges)
{
    struct Case {
        const char* name;
        // Each item is a path, a size in bytes and a line count.
        std::vector<FileListReportItem> files;
        std::u16string warnings;
        // When false, the line figures are left out, in the file's own row and in the totals.
        bool lines;
        // The KB figure starts above 1,024 bytes: 1,025 / 1,024 shows as 1.00 KB. Largest,
        // smallest and average are absent for a single file. On a tie the first file wins, so y is
        // largest and x smallest. Averages are cut to whole numbers: 10 lines over 4 files give 2.
        // The 3,000,000,000 byte file is larger than a signed 32-bit number can hold, and a
        // smallest size must still be found.
        std::string expected;
    } cases[] = {
        {"single file", {{u"/d/a.txt", 1024, 0}}, u"", false,
         "FILES:\n/d/a.txt (1,024 bytes)\n\nTotal files: 1\nTotal size: 1,024 bytes"},
        {"1025 bytes", {{u"/d/b.txt", 1025, 0}}, u"", false,
         "FILES:\n/d/b.txt (1,025 bytes, 1.00 KB)\n\nTotal files: 1\nTotal size: 1,025 bytes (1.00 KB)"},
        {"two largest equal",
         {{u"/d/x", 10, 1}, {u"/d/y", 30, 2}, {u"/d/z", 30, 3}, {u"/d/w", 10, 4}},
         u"Line 3: nothing matches", true,
         "WARNINGS:\nLine 3: nothing matches\nFILES:\n/d/x (10 bytes, 1 lines)\n/d/y (30 bytes, 2 lines)\n"
         "/d/z (30 bytes, 3 lines)\n/d/w (10 bytes, 4 lines)\n\nTotal files: 4\nTotal size: 80 bytes\n"
         "Total lines: 10\nLargest size: 30 bytes  [y]\nSmallest size: 10 bytes  [x]\nAverage size: 20 bytes\n"
         "Average lines: 2"},
        {"big files still have a smallest",
         {{u"/d/p", 3000000000LL, 0}, {u"/d/q", 4000000000LL, 0}}, u"", false,
         "FILES:\n/d/p (3,000,000,000 bytes, 2.79 GB)\n/d/q (4,000,000,000 bytes, 3.73 GB)\n\nTotal files: 2\n"
         "Total size: 7,000,000,000 bytes (6.52 GB)\nLargest size: 4,000,000,000 bytes  [q]\n"
         "Smallest size: 3,000,000,000 bytes  [p]\nAverage size: 3,500,000,000 bytes"},
    };
    for (const Case& c : cases) {
        // The report takes its total from the caller, so it is summed here, in 64 bits to hold
        // 7,000,000,000.
        int64_t total = 0;
        for (const FileListReportItem& i : c.files)
            total += i.size;
        EXPECT_EQ(lf(utf8(file_list_report(c.warnings, c.files, total, c.lines))), c.expected) << c.name;
    }
    // Digits are grouped in threes from the right; the sign takes no part, and a comma first
    // appears at 1,000.
    EXPECT_EQ(utf8(file_list_grouped(-1)), "-1");
    EXPECT_EQ(utf8(file_list_grouped(999)), "999");
    EXPECT_EQ(utf8(file_list_grouped(1000)), "1,000");
}

TEST_F(FileListTest, PreviewFiguresEqualPythonsAndHooksRunInOrder)
{
    // The contents cover the line-count edges: no line end, mixed LF and CR LF, nothing but line
    // ends, an empty file and a closing lone CR. In this order they hold 1, 3, 5,000, 0 and 1
    // lines, 5,005 in all, and 1,024, 6, 5,000, 0 and 1,026 bytes, 7,056 in all.
    file("p/one.txt", std::string(1024, 'a'));
    file("p/two.txt", "x\ny\r\nz");
    file("p/three.log", std::string(5000, '\n'));
    file("p/four.txt", "");
    file("p/five.txt", std::string(1025, 'b') + "\r");
    ListUnderTest f;
    put(f, Rect(10, 10, 309, 109));
    f.count_lines = true;
    f.base_folder_set((dir + "/p").c_str());
    // The last line matches nothing on purpose, so that the report has to open with a warnings
    // section and still list the five files found.
    f.text_set("*.txt\r\nthree.log\r\nnothing-here.txt");
    f.menu_command(FILE_LIST_COMMAND_PREVIEW);
    ASSERT_FALSE(f.report.empty());
    const std::vector<std::string> expected_calls = {"prepare", "preview_before", "prepare", "resolve_after",
                                                     "preview_run"};
    // prepare runs twice, once on each side of preview_before, and resolve_after comes before
    // preview_run. An override can depend on this order.
    EXPECT_EQ(f.calls, expected_calls);
    // python3 reads the same files: sizes by os.stat, lines by splitlines.
    const std::string script =
        "import os,sys\n"
        "d=sys.argv[1]\n"
        "fs=sorted(x for x in os.listdir(d) if x.endswith('.txt'))+['three.log']\n"
        "S=[os.stat(os.path.join(d,x)).st_size for x in fs]\n"
        "L=[len(open(os.path.join(d,x),'rb').read().splitlines()) for x in fs]\n"
        "print(len(fs));print(sum(S));print(sum(L));print(max(S));print(min(S));print(sum(S)//len(S));"
        "print(sum(L)//len(L))\n";
    // The temporary stream closes at the end of this statement, so the script is on disk before
    // python3 starts. It reads the files as bytes, where splitlines breaks at LF, CR and CR LF
    // alone.
    std::ofstream(dir + "/check.py") << script;
    const std::vector<std::string> py =
        test_support::text_lines(test_support::command_output("python3 " + dir + "/check.py " + dir + "/p"));
    // Stops here if python3 gave no usable answer, since the lines below index up to py[6].
    ASSERT_EQ(py.size(), 7u) << "python3 answered";
    auto grouped = [](const std::string& n) { return utf8(file_list_grouped(std::stoll(n))); };
    const std::string r = lf(f.report);
    EXPECT_NE(r.find("WARNINGS:\n"), std::string::npos) << r;
    EXPECT_NE(r.find("\nTotal files: " + py[0] + "\n"), std::string::npos) << r;
    // No line end is asked for after "bytes", because a KB figure follows: 7,056 bytes (6.89 KB).
    EXPECT_NE(r.find("\nTotal size: " + grouped(py[1]) + " bytes"), std::string::npos) << r;
    EXPECT_NE(r.find("\nTotal lines: " + grouped(py[2]) + "\n"), std::string::npos) << r;
    EXPECT_NE(r.find("\nLargest size: " + grouped(py[3]) + " bytes  [three.log]"), std::string::npos) << r;
    EXPECT_NE(r.find("\nSmallest size: " + grouped(py[4]) + " bytes  [four.txt]"), std::string::npos) << r;
    EXPECT_NE(r.find("\nAverage size: " + grouped(py[5]) + " bytes"), std::string::npos) << r;
    // The last line of the report, so no line break follows it. 5,005 lines over 5 files give
    // 1,001.
    EXPECT_NE(r.find("\nAverage lines: " + grouped(py[6])), std::string::npos) << r;
}

TEST_F(FileListTest, PreviewOfNothingGivesMessages)
{
    ListUnderTest f;
    put(f, Rect(10, 10, 309, 109));
    f.base_folder_set(dir.c_str());
    f.text_set("   ");
    f.preview();
    f.text_set("only-missing.txt");
    f.preview();
    // The text opens with bytes that are not valid UTF-8. The preview must still end in one box
    // and no report, like the missing name before it.
    f.text_set("\xff\xfe*.nothing");
    f.preview();
    // One box for each of the three previews; none may stay silent or warn twice.
    ASSERT_EQ(combo_world::g_boxes.size(), 3u);
    EXPECT_EQ(combo_world::g_boxes[0], "Preview List|No files have been specified.");
    EXPECT_NE(combo_world::g_boxes[1].find("only-missing.txt"), std::string::npos) << combo_world::g_boxes[1];
    EXPECT_TRUE(f.report.empty());
}

} // namespace
} // namespace kx

namespace kx {
namespace {

TEST_F(FileListTest, ThePreviewButtonPreviews)
{
    ListUnderTest f;
    put(f, Rect(10, 10, 309, 109));
    f.preview_button_add();
    f.browse_button_setup();
    f.text_set(file("shown.txt", "abc").c_str());
    f.layout();
    ButtonControl* b = nullptr;
    // Looks the button up by its command instead of a fixed index, so the order of the buttons
    // does not matter. A null entry is skipped.
    for (int i = 0; i < f.feature_buttons.count; ++i)
        if (ButtonControl* x = f.feature_button_get(i); x && x->command == FILE_LIST_COMMAND_PREVIEW)
            b = x;
    // The checks and the click below go through this pointer.
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(b->flag_test(CONTROL_DISABLED));
    click_at(*b);
    EXPECT_NE(f.report.find("shown.txt (3 bytes)"), std::string::npos) << f.report;
}

} // namespace
} // namespace kx

namespace kx {
namespace {

TEST_F(FileListTest, NamesThatAreNotUtf8ShowReplacementCharacters)
{
    // The byte 0xFF can't occur in UTF-8, so this name has no exact UTF-16 form, though the file
    // system accepts it.
    file("u/bad\xff name.txt", "abc");
    file("u/good.txt", "abcdef");
    ListUnderTest f;
    // The list holds UTF-16 here, which is why the text is set through text_set_w.
    f.wide_set();
    put(f, Rect(10, 10, 309, 109));
    f.base_folder_set((dir + "/u").c_str());
    f.text_set_w(u"*.txt");
    f.preview();
    // EF BF BD is the replacement character U+FFFD in UTF-8. The size of 3 bytes shows that the
    // file was still reached under its real name, although the report can't spell it.
    EXPECT_NE(f.report.find("bad\xEF\xBF\xBD name.txt (3 bytes)"), std::string::npos) << f.report;
    EXPECT_NE(f.report.find("good.txt (6 bytes)"), std::string::npos) << f.report;
}

} // namespace
} // namespace kx
