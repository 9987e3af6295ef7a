// Text entering an editbox from outside: the paste command's rules, files
// pasted and dropped through the "What" / "Where" question (a fake window
// in its dialog slot), text_insert_by_mode and file_open; then real drags
// of the selection through the window's drag detection and the
// framework's in-process drag loop.

#include "tests/controls/controls_world.h"
#include "tests/controls/edit/edit_world.h"

#include "controls/edit/kx_editbox.h"
#include "draw/kx_device_context.h"
#include "core/text/kx_codepage.h"
#include "files/paths/kx_narrow_path.h"
#include "platform/shell/pf_shell_dialogs.h"
#include "platform/win/pf_win_focus.h"
#include "system/shell/kx_shell_folders.h"
#include "platform/win/pf_win_keyboard.h"
#include "platform/win/pf_win_keys.h"
#include "platform/win/pf_win_mouse.h"
#include "system/clipboard/kx_clipboard.h"
#include "system/config/kx_globals_ini.h"
#include "window/kx_dialog_slots.h"
#include "window/kx_framework.h"
#include "window/kx_menu.h"
#include "window/kx_message_box.h"
#include "window/kx_ole_drag.h"
#include "window/kx_window_input.h"
#include "window/kx_window_menu.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace kx {
namespace {

using namespace edit_test;
namespace fs = std::filesystem;

// Carries UTF-8 paths and plain ASCII messages into the UTF-16 form the tests compare with. The
// bytes go through a String with their length given, as utf16_of_utf8 takes a String.
std::u16string u16(const std::string& utf8)
{
    String s;
    s.set(utf8.data(), int(utf8.size()));
    return utf16_of_utf8(s);
}

std::u16string text_of(const Editbox& e) { return e.units_get(); }

// Every CR LF as the LF a multi-line editbox keeps.
std::u16string lf(std::u16string s)
{
    // The loop has no step of its own: erasing the CR at i leaves its LF in place, and the search
    // starts again from the front until no pair is left. "a\r\n\r\nb" becomes "a\n\nb". A CR
    // without an LF after it stays, so a stray one in an expected text would still show up as a
    // difference.
    for (size_t i; (i = s.find(u"\r\n")) != std::u16string::npos;)
        s.erase(i, 1);
    return s;
}

// set_w takes a count of UTF-16 units, while String::length counts bytes. That is why tests that
// read a wide String back divide length by 2.
String wide_string(const std::u16string& u)
{
    String s;
    s.set_w(u.data(), int(u.size()));
    return s;
}

// The fake What/Where window: writes down what it was shown and answers as
// the test sets (what or where -1: as shown).
struct FakeQuestion {
    int calls = 0;
    bool ok = true;
    // 0 is a real choice for both what and where, so -1 has to stand for "leave the request as it
    // came".
    int32_t what = -1;
    int32_t where = -1;
    std::string title;
    std::string message;
    // The request as it arrived, copied before the answers are written into it, so the tests can
    // check which choice was preselected.
    FilesPasteRequest seen;
};
FakeQuestion g_question;

bool fake_files_dialog(FilesPasteRequest& rq)
{
    ++g_question.calls;
    g_question.seen = rq;
    // Copied into strings of their own, with null as empty, so that the comparison after the call
    // does not depend on the pointers kept in seen.
    g_question.title = rq.title ? rq.title : "";
    g_question.message = rq.message ? rq.message : "";
    // Cancelling returns before what and where are touched; by then the call has been counted and
    // the request recorded, so cancelled questions can be checked too.
    if (!g_question.ok)
        return false;
    if (g_question.what >= 0)
        rq.what = g_question.what;
    if (g_question.where >= 0)
        rq.where = g_question.where;
    return true;
}

// Message boxes written down, answered with g_box_answer (the button's
// number, -1 closed).
std::vector<std::u16string> g_boxes;
// For the question of "Open From File" 0 is Yes, 1 is No and 2 is Cancel.
int g_box_answer = -1;
// Writes each box down as "title|text" in UTF-16, whichever form the request came in, so one
// comparison covers both strings. A null title or text counts as empty.
int box_recorder(const MessageBoxRequest& rq)
{
    std::u16string t = rq.wide ? std::u16string(rq.title_w ? rq.title_w : u"")
                               : u16(rq.title ? rq.title : "");
    t += u"|";
    t += rq.wide ? std::u16string(rq.text_w ? rq.text_w : u"") : u16(rq.text ? rq.text : "");
    g_boxes.push_back(t);
    return g_box_answer;
}

// The file dialog's user: answers the next path, or cancels.
class FakePicker : public PfShellPicker {
public:
    // Used up from the front, one path for each call; once the list is empty the next call is a
    // cancel. A test that opens the dialog again has to fill it again.
    std::vector<std::u16string> answers;
    std::vector<PfFilePickRequest> requests;
    bool pick_files(const PfFilePickRequest& request, PfFilePickChoice& choice) override
    {
        // Recorded before the answer is looked at, so a cancelled dialog leaves its request behind
        // as well.
        requests.push_back(request);
        if (answers.empty())
            return false;
        choice.paths = {answers.front()};
        answers.erase(answers.begin());
        return true;
    }
    bool pick_folder(const PfFolderPickRequest&, PfFolderPickChoice&) override { return false; }
    bool notice(PfPickNotice, const std::u16string&) override { return true; }
};

// Fixture for text and files coming in without a real drag. It replaces the files question and the
// message box with the recorders above, gives each test an empty folder, and starts from a stored
// DropMode of 0. The recorders are globals, so they are reset here and not by their users.
class EditDrop : public EditTest {
public:
    DialogSlots old_slots;
    MessageBoxHook old_box = nullptr;
    fs::path dir;

    void SetUp() override
    {
        EditTest::SetUp();
        g_question = FakeQuestion();
        g_boxes.clear();
        g_box_answer = -1;
        old_slots = dialog_slots();
        // Only the files question is replaced, in a copy of the present slots; the other slots
        // keep what they held, and old_slots stays unchanged for TearDown.
        DialogSlots slots = old_slots;
        slots.files_paste_dialog = fake_files_dialog;
        dialog_slots_set(slots);
        old_box = message_box_hook_set(box_recorder);
        dir = fs::temp_directory_path() / "edit_drop";
        // The folder has a fixed name, so files left by a run that broke off are removed first.
        // Otherwise they would turn up in the tests that drop a whole folder.
        fs::remove_all(dir);
        fs::create_directories(dir);
        globals_ini_write_int("Editbox", "DropMode", 0);
    }
    void TearDown() override
    {
        message_box_hook_set(old_box);
        dialog_slots_set(old_slots);
        fs::remove_all(dir);
        EditTest::TearDown();
    }
    std::string file(const std::string& name, const std::string& bytes)
    {
        const fs::path p = dir / name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete when the path is returned. Binary mode keeps the bytes as given. A
        // name with a subfolder needs that folder to exist already, since a stream creates none.
        std::ofstream(p, std::ios::binary) << bytes;
        return p.string();
    }
    Editbox& files_box(bool multi = true, bool utf16 = true)
    {
        Editbox& e = make(multi, utf16);
        e.options |= EDIT_FILES_OFFERED;
        return e;
    }
    static Vector<String> paths(const std::vector<std::string>& list)
    {
        Vector<String> out;
        for (const std::string& p : list)
            out.add(wide_string(u16(p)));
        return out;
    }
    // Drops the files as the window would, with a default DropDescription. The result tells
    // whether the editbox took the drop on, not whether its text changed: a cancelled question
    // still gives true.
    bool drop_files(Editbox& e, const std::vector<std::string>& list)
    {
        DropDescription d;
        return e.files_dropped_w(d, paths(list));
    }
};

// --- The paste command ---

TEST_F(EditDrop, ACharacterAboveLatin1PastedIntoAnEmpty8BitEditboxOfferingUnicodeMakesItUtf16)
{
    // An editbox whose window forbids the switch between 8-bit and UTF-16, which shows that the
    // paste asks before it changes the form and falls back to '?' when it is refused.
    class Refusing : public Editbox {
    public:
        bool text_form_change_allowed(int32_t) override { return false; }
    };
    struct Row {
        const char* note;
        bool offered;
        const char* before;
        std::u16string pasted;
        bool refusing;
        bool wide_after;
        std::u16string after;
    } rows[] = {
        {"offered and empty", true, "", u"\u0416x", false, true, u"\u0416x"},
        {"not offered", false, "", u"\u0416x", false, false, u"?x"},
        {"not empty", true, "a", u"\u0416x", false, false, u"a?x"},
        {"nothing above U+00FF", true, "", u"\u00E9x", false, false, u"\u00E9x"},
        {"the window refuses the switch", true, "", u"\u0416x", true, false, u"?x"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        Refusing refusing;
        Editbox& e = r.refusing ? static_cast<Editbox&>(refusing) : make(true, false);
        // This editbox does not come from make(), so the set-up it needs for taking a paste is
        // done by hand.
        if (r.refusing) {
            e.multiline_set(true);
            e.parent_set(&w);
            e.rect_set(Rect(10, 10, 409, 209));
            e.shown_set(true);
        }
        if (r.offered)
            e.options2 |= EDIT2_UNICODE_OFFERED;
        e.text_set(r.before);
        e.caret_to_end();
        clipboard_put_w(r.pasted);
        // The paste succeeds in each row, even where a character is lost: with "a" present, U+0416
        // has no place in the 8-bit text and the result is "a?x".
        EXPECT_TRUE(e.paste());
        EXPECT_EQ(e.wide(), r.wide_after);
        EXPECT_EQ(text_of(e), r.after);
        // The refusing editbox ends with this pass of the loop while w lives on, so it is detached
        // before it is destroyed.
        if (r.refusing)
            e.parent_set(nullptr);
    }
}

TEST_F(EditDrop, PastedTextLosesItsMarkAndControlCharacters)
{
    // The literals are split after \x01 and \x02 because a hex escape swallows each hex digit that
    // follows, and "b" is one. Without the split, "\x01b" would be the single character U+001B.
    struct Row {
        const char* note;
        bool utf16;
        uint32_t options2;
        std::u16string pasted;
        std::u16string after; // empty: nothing pasted
    } rows[] = {
        {"the mark and C0 controls go, Tab and breaks stay", true, 0, u"\uFEFFa\x01" u"b\tc\r\nd\x1B\x7F", u"ab\tc\nd"},
        {"8-bit the same", false, 0, u"\uFEFFa\x02" u"b", u"ab"},
        {"8-bit trimmed at both ends", false, EDIT2_TRIM_PASTED, u"  \tab c \r\n", u"ab c"},
        {"UTF-16 is never trimmed", true, EDIT2_TRIM_PASTED, u" ab ", u" ab "},
        {"nothing but controls", true, 0, u"\x01\x02\x03", u""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        Editbox& e = make(true, r.utf16);
        e.options2 |= r.options2;
        clipboard_put_w(r.pasted);
        // An empty expected text also means an expected result of false: when filtering leaves
        // nothing, the paste reports that it did nothing.
        EXPECT_EQ(e.paste(), !r.after.empty());
        EXPECT_EQ(text_of(e), r.after);
    }
}

TEST_F(EditDrop, AMaskedFieldTakesAPasteOnlyAsItsWholeValue)
{
    Editbox& e = make(false, false);
    EditboxFormat f;
    // Four placeholders, so "1234" fills the mask exactly.
    for (int i = 0; i < 4; ++i)
        f.add_placeholder('#');
    e.format_set(f);
    e.text_set("1234");
    const std::u16string before = text_of(e);
    // A partial selection: nothing happens.
    e.selection_set(1, 3);
    clipboard_put_w(u"99");
    EXPECT_FALSE(e.paste());
    EXPECT_EQ(text_of(e), before);
    // The whole text selected: the pasted text is the new value, the caret
    // at the start, one undo step back.
    EXPECT_TRUE(e.select_all(true));
    // With everything selected the pasted "99" becomes the value, although it is shorter than the
    // mask. The checks below look at its first two characters and do not fix what the remaining
    // places show.
    EXPECT_TRUE(e.paste());
    EXPECT_NE(text_of(e), before);
    EXPECT_EQ(text_of(e).substr(0, 2), u"99");
    EXPECT_EQ(e.caret, 0);
    EXPECT_TRUE(e.undo());
    EXPECT_EQ(text_of(e), before);
    // A text the mask cannot take is refused whole: the field keeps its
    // value and its mask's length.
    for (const char16_t* refused : {u"[", u"12a4", u"1 ]"}) {
        // The selection is made anew for each text, so that a refusal comes from the text itself
        // and not from a partial selection. "12a4" shows that the digits around a bad character
        // are not picked out: one wrong character refuses the whole paste.
        EXPECT_TRUE(e.select_all(true));
        clipboard_put_w(refused);
        EXPECT_FALSE(e.paste()) << std::string(refused, refused + std::char_traits<char16_t>::length(refused));
        EXPECT_EQ(text_of(e), before);
    }
}

// --- Files pasted and dropped ---

TEST_F(EditDrop, TwoFilesTheSecondUnreadableGiveTheFirstTextThenTheErrorParagraph)
{
    Editbox& e = files_box();
    const std::string first = file("first.txt", "first");
    // The path is built but no file is written there, which makes it the unreadable one of the
    // two.
    const std::string missing = (dir / "missing.txt").string();
    Vector<String> list = paths({first, missing});
    ASSERT_TRUE(clipboard_set_files_w(list));
    g_question.what = 0;
    g_question.where = 0;
    EXPECT_TRUE(e.paste());
    EXPECT_EQ(g_question.calls, 1);
    EXPECT_EQ(g_question.title, "Paste Files");
    EXPECT_EQ(g_question.message, "You have pasted 2 files into an editbox.");
    // Written with CR LF and passed through lf, as a multi-line editbox keeps LF alone. "first"
    // has no line end of its own, and three breaks separate it from the error paragraph. The
    // wording of the error comes from file_error_text, so the test does not depend on it.
    const std::u16string expected = u"first\r\n\r\n\r\nFailed to open file \"" + u16(missing) +
                                    u"\"\r\nError code 3: " + u16(file_error_text(3)) + u"\r\n\r\n";
    EXPECT_EQ(text_of(e), lf(expected));
    EXPECT_EQ(globals_ini_read_int("Editbox", "DropMode", -1), 0);
    // One undo step takes it all back.
    EXPECT_TRUE(e.undo());
    EXPECT_EQ(text_of(e), u"");
}

TEST_F(EditDrop, DropModeFourAppendsThePathsAsLinesAfterThePresentText)
{
    Editbox& e = files_box();
    e.text_set("present  \n\n");
    // The caret is put at the start so that text landing at the end can only come from the chosen
    // place, not from the caret.
    e.caret_move(0, true);
    const std::string a = file("a.txt", "A");
    const std::string b = file("b.txt", "B");
    // One stored number holds both answers: 3 is the base for file paths and 1 is added for "at
    // the end", giving 4.
    globals_ini_write_int("Editbox", "DropMode", 4);
    EXPECT_TRUE(drop_files(e, {a, b}));
    EXPECT_EQ(g_question.title, "Drop Files");
    EXPECT_EQ(g_question.message, "You have dropped 2 files on an editbox.");
    EXPECT_EQ(g_question.seen.what, 2); // "Filepaths"
    EXPECT_EQ(g_question.seen.where, 1); // "Insert at end"
    EXPECT_FALSE(g_question.seen.empty);
    // The blanks and breaks at the end of "present  \n\n" are taken off before a single break is
    // put in, so the paths begin on the line right below the text. Each path, the last one too,
    // ends with a break.
    EXPECT_EQ(text_of(e), u"present\n" + u16(a) + u"\n" + u16(b) + u"\n");
    EXPECT_EQ(e.caret, e.length());
    EXPECT_EQ(globals_ini_read_int("Editbox", "DropMode", -1), 4);
}

TEST_F(EditDrop, TheQuestionStartsFromTheStoredChoiceAndAnyOtherValueIsTheFirst)
{
    const std::string a = file("a.txt", "A");
    // The stored value is a base for what plus where (0 caret, 1 end, 2 replace all). The bases
    // are 0 for contents, 3 for paths (what 2), 6 for names (what 1) and 10 for links (what 3). So
    // 8 is 6 + 2, names replacing all, and 11 is 10 + 1, links at the end. 9 lies between two
    // ranges and 13 beyond the last, so both fall back to 0, 0.
    struct Row {
        int stored;
        int32_t what, where;
    } rows[] = {{0, 0, 0}, {2, 0, 2}, {3, 2, 0}, {7, 1, 1}, {8, 1, 2}, {11, 3, 1},
                {9, 0, 0}, {13, 0, 0}, {-1, 0, 0}, {77, 0, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.stored);
        Editbox& e = files_box();
        globals_ini_write_int("Editbox", "DropMode", r.stored);
        // The fake records the preselected choice and then cancels, so each row also checks that a
        // cancel leaves the text and the setting alone.
        g_question.ok = false;
        EXPECT_TRUE(drop_files(e, {a}));
        EXPECT_EQ(g_question.seen.what, r.what);
        EXPECT_EQ(g_question.seen.where, r.where);
        EXPECT_TRUE(g_question.seen.empty);
        // Cancelled: nothing changed, nothing stored.
        EXPECT_EQ(text_of(e), u"");
        // The default of -100 differs from each stored value, -1 included, so a key that had gone
        // missing could not pass as unchanged.
        EXPECT_EQ(globals_ini_read_int("Editbox", "DropMode", -100), r.stored);
    }
}

TEST_F(EditDrop, NamesPathsAndLinksByModeWithoutAsking)
{
    // Both levels have to exist before file() writes into them.
    fs::create_directories(dir / "folder" / "sub");
    const std::string spaced = file("a b%.txt", "x");
    file("folder/inner.txt", "y");
    file("folder/sub/deep.txt", "z");
    const std::string folder = (dir / "folder").string();
    const std::string d = dir.string();
    struct Row {
        const char* note;
        int32_t mode;
        bool utf16;
        std::u16string after;
    } rows[] = {
        {"names at the caret", 6, true, u"a b%.txt\n"},
        {"links at the caret", 10, true, u"file://" + u16(d) + u"/a%20b%25.txt\n"},
        {"paths replacing all", 5, true, u16(spaced) + u"\n"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        Editbox& e = files_box(true, r.utf16);
        // A mode set on the editbox itself takes the place of the question; it uses the same
        // numbers as the stored setting, so 6 is names at the caret and 5 is paths replacing all.
        e.drop_mode = r.mode;
        // Mode 5 needs some text to replace; the other two start empty so that the result is the
        // inserted line alone.
        e.text_set_w(r.mode == 5 ? u"old" : u"");
        EXPECT_TRUE(drop_files(e, {spaced}));
        EXPECT_EQ(g_question.calls, 0);
        EXPECT_EQ(text_of(e), r.after);
    }
    // A folder gives the files it holds, at any depth.
    Editbox& e = files_box();
    e.drop_mode = 6;
    EXPECT_TRUE(drop_files(e, {folder}));
    const std::u16string t = text_of(e);
    EXPECT_NE(t.find(u"inner.txt\n"), std::u16string::npos) << std::string(t.begin(), t.end());
    EXPECT_NE(t.find(u"deep.txt\n"), std::u16string::npos);
    // Folders are walked through but not listed: "sub" contributes deep.txt and no line of its
    // own.
    EXPECT_EQ(t.find(u"sub\n"), std::u16string::npos);
}

TEST_F(EditDrop, FilesAreRefusedWhereTheEditboxTakesNone)
{
    Editbox& e = make(true, true);
    // Cleared explicitly, so the row does not depend on what make() sets.
    e.options &= ~EDIT_FILES_OFFERED;
    const std::string a = file("a.txt", "A");
    EXPECT_FALSE(drop_files(e, {a}));
    EXPECT_EQ(g_question.calls, 0);
    Editbox& f = files_box();
    // An empty list is refused before the question is asked.
    EXPECT_FALSE(f.files_paste_ask(Vector<String>(), "Drop Files", "x", nullptr));
    EXPECT_EQ(g_question.calls, 0);
    // A mask takes text only as typed: files never go into one.
    Editbox& masked = files_box(false, false);
    EditboxFormat mask;
    mask.add_placeholder('#');
    masked.format_set(mask);
    // Set once more after the mask is in place, so that the refusal below can be put down to the
    // mask and not to a missing option.
    masked.options |= EDIT_FILES_OFFERED;
    EXPECT_FALSE(drop_files(masked, {a}));
    EXPECT_EQ(g_question.calls, 0);
}

TEST_F(EditDrop, OnlyPlainFilesAreReadAndLargeOnesGiveAnErrorParagraph)
{
    const std::string fifo = (dir / "pipe").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string big = (dir / "big.bin").string();
    {
        std::ofstream(big, std::ios::binary) << "x";
        // Extends the one-byte file to 64 * 1048576 + 1 = 67108865 bytes without writing them out,
        // one byte more than 64 MiB. The stream above is a temporary and already closed, so no
        // later write can disturb the size.
        ASSERT_EQ(truncate(big.c_str(), (int64_t{64} << 20) + 1), 0);
    }
    const std::string small = file("small.txt", "ok\n");
    Editbox& e = files_box();
    // Mode 1 is contents at the end, again without a question.
    e.drop_mode = 1;
    // The FIFO has no writer: opening it for reading would wait forever.
    EXPECT_TRUE(drop_files(e, {fifo, big, small, dir.string()}));
    const std::u16string t = text_of(e);
    // Stops before the number, since the test leaves open which error a FIFO gives; it asks only
    // that there is an error paragraph and no endless wait.
    const std::u16string pipe_error = u"Failed to open file \"" + u16(fifo) + u"\"\nError code ";
    EXPECT_NE(t.find(pipe_error), std::u16string::npos);
    const std::u16string big_error = u"Failed to open file \"" + u16(big) + u"\"\nError code 16: " +
                                     u16(file_error_text(16)) + u"\n";
    EXPECT_NE(t.find(big_error), std::u16string::npos);
    // The file between two error paragraphs is still read in full. Its own line end counts toward
    // the breaks after it: "ok\n" is followed by two more, which makes the same three that "first"
    // gets without one.
    EXPECT_NE(t.find(u"\n\nok\n\n\n"), std::u16string::npos);
    // In contents mode a folder is treated as a file that cannot be opened. It is not walked
    // through as it is in the names mode.
    EXPECT_NE(t.find(u"Failed to open file \"" + u16(dir.string()) + u"\""), std::u16string::npos);
}

TEST_F(EditDrop, NamesThatAreNotUtf8ShowReplacementCharacters)
{
    fs::create_directories(dir / "odd");
    // The byte FF cannot occur in UTF-8. The folder is dropped and not this file, because paths()
    // converts to UTF-16 first and the raw byte would be gone before the editbox saw the name.
    const std::string raw = (dir / "odd").string() + "/bad\xFF" "name.txt";
    std::ofstream(raw, std::ios::binary) << "x";
    Editbox& e = files_box();
    e.drop_mode = 6;
    EXPECT_TRUE(drop_files(e, {(dir / "odd").string()}));
    EXPECT_EQ(text_of(e), u"bad\uFFFDname.txt\n");
    // An 8-bit editbox shows what its code page lacks as '?'.
    Editbox& narrow = files_box(true, false);
    narrow.drop_mode = 6;
    EXPECT_TRUE(drop_files(narrow, {(dir / "odd").string()}));
    EXPECT_EQ(text_of(narrow), u"bad?name.txt\n");
}

TEST_F(EditDrop, FileContentsByTheirByteOrderMarks)
{
    // The strings with zero bytes need their length of 6 spelled out, or they would end at the
    // first zero. In the little-endian row 68 00 is "h" and 16 04 is U+0416; the big-endian row
    // holds the same units with their bytes swapped.
    struct Row {
        const char* note;
        std::string bytes;
        bool utf16;
        std::u16string after;
    } rows[] = {
        {"UTF-16 LE", std::string("\xFF\xFEh\0\x16\x04", 6), true, u"h\u0416"},
        {"UTF-16 BE", std::string("\xFE\xFF\0h\x04\x16", 6), true, u"h\u0416"},
        {"UTF-8", "\xEF\xBB\xBFh\xC3\xA9", true, u"h\u00E9"},
        {"8-bit into UTF-16", "h\xE9", true, u"h\u00E9"},
        {"UTF-16 into 8-bit", std::string("\xFF\xFEh\0\x16\x04", 6), false, u"h?"},
        {"8-bit as it is", "h\xE9", false, u"h\u00E9"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        const std::string p = file("f.txt", r.bytes);
        Editbox& e = files_box(true, r.utf16);
        e.drop_mode = 0;
        EXPECT_TRUE(drop_files(e, {p}));
        EXPECT_EQ(text_of(e), r.after);
        // The same file through file_open has to give the same text, so both ways in must agree on
        // the byte order mark and on the conversion to the editbox's form.
        Editbox& o = make(true, r.utf16);
        EXPECT_TRUE(o.file_open(wide_string(u16(p)), 0));
        EXPECT_EQ(text_of(o), r.after);
    }
}

// --- text_insert_by_mode and file_open ---

TEST_F(EditDrop, TextInsertByModeAndItsUndo)
{
    // The modes match the where answers of the files question: 0 at the caret, 1 at the end, 2 in
    // place of everything. With the caret at 2, "abcd" becomes "abXYcd" in mode 0.
    struct Row {
        int32_t mode;
        std::u16string after;
    } rows[] = {{0, u"abXYcd"}, {1, u"abcdXY"}, {2, u"XY"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.mode);
        Editbox& e = make(true, true);
        e.text_set_w(u"abcd");
        e.caret_move(2, true);
        EXPECT_TRUE(e.text_insert_by_mode(wide_string(u"XY"), r.mode));
        EXPECT_EQ(text_of(e), r.after);
        // A single undo is enough in each mode, so replacing everything must count as one step,
        // not as a deletion and an insertion.
        EXPECT_TRUE(e.undo());
        EXPECT_EQ(text_of(e), u"abcd");
        // An empty text is refused in each mode. In mode 2 it therefore does not serve as a way to
        // clear the editbox.
        EXPECT_FALSE(e.text_insert_by_mode(String(), r.mode));
    }
}

TEST_F(EditDrop, FileOpenInsertsReplacesTakesTheFormOrTellsTheFailure)
{
    const std::string p = file("f.txt", std::string("\xFF\xFEh\0i\0", 6));
    Editbox& e = make(true, false);
    e.text_set("ab");
    e.caret_move(1, true);
    // With no flags the file goes in at the caret and the editbox stays 8-bit: the UTF-16 text
    // "hi" is converted and lands between "a" and "b".
    EXPECT_TRUE(e.file_open(wide_string(u16(p)), 0));
    EXPECT_EQ(text_of(e), u"ahib");
    EXPECT_FALSE(e.wide());
    // Replacing, the form taken from the file's mark.
    EXPECT_TRUE(e.file_open(wide_string(u16(p)), Editbox::FILE_OPEN_REPLACE | Editbox::FILE_OPEN_FORM_FROM_FILE));
    EXPECT_EQ(text_of(e), u"hi");
    EXPECT_TRUE(e.wide());
    EXPECT_EQ(e.caret, 0);
    const std::string plain = file("plain.txt", "x");
    EXPECT_TRUE(e.file_open_narrow(plain.c_str(), Editbox::FILE_OPEN_REPLACE | Editbox::FILE_OPEN_FORM_FROM_FILE));
    // A file without a mark counts as 8-bit here, so taking the form from the file also turns a
    // UTF-16 editbox back.
    EXPECT_FALSE(e.wide());
    EXPECT_EQ(text_of(e), u"x");
    // A file that cannot be read: the message, or silence.
    const std::string missing = (dir / "none.txt").string();
    EXPECT_FALSE(e.file_open(wide_string(u16(missing)), 0));
    ASSERT_EQ(g_boxes.size(), 1u);
    // This message differs from the error paragraph of pasted files: a colon follows the name and
    // no error number is shown.
    EXPECT_EQ(g_boxes[0], u"Open From File|Failed to open file \"" + u16(missing) + u"\":\r\n" +
                              u16(file_error_text(3)));
    EXPECT_FALSE(e.file_open(wide_string(u16(missing)), Editbox::FILE_OPEN_SILENT));
    EXPECT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(text_of(e), u"x");
}

TEST_F(EditDrop, OpenFromFileAsksBeforeItReplacesAndRemembersThePath)
{
    FakePicker picker;
    PfShellPicker* before = pf_shell_picker_set(&picker);
    const std::string p = file("open.txt", "file text");
    struct Row {
        const char* note;
        const char* text; // before
        bool all_selected;
        int answer; // the question's button, -1 closed; -9 no question
        std::u16string after;
    } rows[] = {
        {"an empty editbox: no question", "", false, -9, u"file text"},
        {"Yes replaces", "old", false, 0, u"file text"},
        {"No inserts at the caret", "old", false, 1, u"ofile textld"},
        {"Cancel keeps the text", "old", false, 2, u"old"},
        {"closing the question is Cancel", "old", false, -1, u"old"},
        {"all selected: no question, the file over it", "old", true, -9, u"file text"},
    };
    bool first = true;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        Editbox& e = make(true, true);
        e.text_set(r.text);
        // Places the caret after the first character, or at 0 in an empty text. In "old" that is
        // why the No answer gives "o", the file's text, then "ld".
        e.caret_move(1 < e.length() ? 1 : 0, true);
        if (r.all_selected)
            e.select_all(true);
        g_boxes.clear();
        g_box_answer = r.answer;
        picker.answers = {u16(p)};
        picker.requests.clear();
        // True means that the command was handled. It is also the result after Cancel and in a
        // read-only editbox, so the text has to be checked separately.
        EXPECT_TRUE(e.menu_command(Editbox::EDIT_COMMAND_OPEN_FILE));
        ASSERT_EQ(picker.requests.size(), 1u);
        const PfFilePickRequest& rq = picker.requests[0];
        EXPECT_EQ(rq.title, u"Open From File");
        ASSERT_FALSE(rq.filters.empty());
        EXPECT_EQ(rq.filters[0].description, u"Text Files (*.txt)");
        EXPECT_EQ(rq.filters[0].patterns, u"*.txt");
        // Rows depend on their order here: the first finds no stored path, and each later one
        // starts in the folder of the path stored before it.
        if (first) {
            // Nothing stored yet: the documents folder.
            const String docs = documents_folder_w();
            EXPECT_EQ(rq.folder, std::u16string(docs.data_w(), size_t(docs.length / 2)));
            first = false;
        } else {
            EXPECT_EQ(rq.folder, u16(dir.string()));
        }
        String stored;
        ASSERT_TRUE(globals_ini_read_string_w("Editbox", "OpenFromFilepath", stored));
        EXPECT_EQ(std::u16string(stored.data_w(), size_t(stored.length / 2)), u16(p));
        // An empty editbox loses nothing, and a full selection already says what is to be
        // replaced, so neither brings up the question.
        if (r.answer == -9) {
            EXPECT_TRUE(g_boxes.empty());
        } else {
            ASSERT_EQ(g_boxes.size(), 1u);
            EXPECT_EQ(g_boxes[0], u"Open From File|Do you want to discard the editbox's current contents before "
                                  u"inserting the file \"" + u16(p) + u"\"?");
        }
        EXPECT_EQ(text_of(e), r.after);
    }
    // A read-only editbox opens nothing.
    Editbox& ro = make(true, true);
    // Being read-only stops the command before the file dialog opens, not after a file has been
    // picked.
    ro.options |= EDIT_READ_ONLY;
    picker.requests.clear();
    EXPECT_TRUE(ro.menu_command(Editbox::EDIT_COMMAND_OPEN_FILE));
    EXPECT_TRUE(picker.requests.empty());
    // The picker is a local object, so the earlier one is put back before it goes out of scope.
    pf_shell_picker_set(before);
}

// --- Real drags of the selection ---

using namespace controls_world;

// The rest of a mouse gesture, held back until a drag is running. It is a global so that
// HandEditbox can reach it from inside the drag.
std::function<void()> g_hand;
void hand_go()
{
    if (!g_hand)
        return;
    // Copied and cleared before the call, so that a second hand_go during the gesture finds
    // nothing to do, and the function object is not destroyed while it runs.
    const std::function<void()> f = g_hand;
    g_hand = nullptr;
    f();
}

// An editbox that lets the hand go on once its drag has begun.
class HandEditbox : public Editbox {
public:
    int images = 0;
    // Building the image is the point at which a drag is known to have begun. The base class
    // finishes its work first; then the waiting moves and the release are sent, so the drag loop
    // finds its input without help from the test, which is still inside the dispatch that started
    // the drag.
    void drag_image_build(OleDataObject& data) override
    {
        ++images;
        Editbox::drag_image_build(data);
        hand_go();
    }
};

int g_pick = 0;
std::vector<std::string> g_menu_texts;
// Stands in for the opened menu: it notes the text of each entry and returns the one with the
// command g_pick, or null as if the menu were closed. A separator is noted as an empty string.
// With g_pick 0 nothing is chosen, whatever command numbers the entries carry.
MenuOption* menu_picker(WindowBase*, const Point*, const Rect*, Menu* menu, uint32_t, Control*)
{
    g_menu_texts.clear();
    MenuOption* chosen = nullptr;
    for (int i = 0; i < menu->count(); ++i) {
        MenuOption* o = menu->at(i);
        const String t = o->text_get();
        g_menu_texts.push_back(std::string(t.data ? t.data : "", size_t(t.length > 0 ? t.length : 0)));
        if (g_pick && o->command_id == g_pick)
            chosen = o;
    }
    return chosen;
}

// Fixture with two native windows, each holding one editbox, for drags driven by injected mouse
// input. The windows lie side by side with a gap (0 to 400 and 500 to 900), so a screen point
// belongs to one of them at most. Any setup step that fails stops the test, since the gestures
// rely on real windows and drop targets.
class EditDrag : public ControlsTest {
public:
    AttachedWindow source;
    AttachedWindow target;
    HandEditbox box;
    HandEditbox other;

    void SetUp() override
    {
        ControlsTest::SetUp();
        char_hooks_bind();
        setting_define_all();
        settings_reset_all();
        ASSERT_NE(native_attach(source), HWND(0));
        ASSERT_NE(native_attach(target), HWND(0));
        ASSERT_TRUE(pf_move_window(source.hwnd, 0, 0, 400, 200, false));
        ASSERT_TRUE(pf_move_window(target.hwnd, 500, 0, 400, 200, false));
        pf_show_window(source.hwnd, PF_SW_SHOW);
        pf_show_window(target.hwnd, PF_SW_SHOW);
        (void)pf_set_foreground_window(source.hwnd);
        ASSERT_TRUE(source.drop_target_register());
        ASSERT_TRUE(target.drop_target_register());
        for (auto [e, win] : {std::pair<HandEditbox*, AttachedWindow*>{&box, &source}, {&other, &target}}) {
            e->parent_set(win);
            e->relayout(0);
            e->rect_set(Rect(10, 10, 380, 40));
            e->shown_set(true);
            e->layout();
        }
        box.text_set("hello world");
        other.text_set("ab");
        // The settings were just reset, so the test states the move behaviour it relies on; rows
        // that need another value write their own.
        dragable_set(2);
        released_since_drag_set(true);
        popup_menu_open_set(menu_picker);
        g_pick = 0;
    }
    void TearDown() override
    {
        // A gesture left over from a failed test is dropped first, so that draining the messages
        // below cannot start it.
        g_hand = nullptr;
        popup_menu_open_set(nullptr);
        (void)pf_input_mouse_button(PF_VK_LBUTTON, false);
        (void)pf_input_mouse_button(PF_VK_RBUTTON, false);
        (void)pf_input_key(PF_VK_ESCAPE, 1, false, false);
        FrameworkWorld::drain();
        released_since_drag_set(true);
        // Both editboxes are detached while their windows still exist.
        box.parent_set(nullptr);
        other.parent_set(nullptr);
        ControlsTest::TearDown();
    }
    // 0 turns dragging off, 1 makes a drag to another editbox a copy and 2 a move.
    static void dragable_set(int v)
    {
        setting_write(SETTING_ID_EDITBOX_TEXT_DRAGABLE, SETTING_WRITE_NO_STORE | SETTING_WRITE_NO_BROADCAST,
                      Var(int32_t(v)));
    }
    static void pump()
    {
        PfMsg m;
        // The limit on the count keeps a window that goes on posting messages from hanging the
        // test.
        for (int n = 0; n < 100000 && pf_peek_message(&m, 0, 0, 0, PF_PM_REMOVE); ++n)
            pf_dispatch_message(&m);
    }
    // The screen point at a text position of an editbox (in the middle of
    // its line, dx pixels to the right).
    static Point at(WindowBase& w, Editbox& e, int32_t pos, int dx = 0)
    {
        const Point p = e.position_pixel_get(pos);
        // Kept at 1 or more, so a layout without a line height still gives a usable point.
        const int32_t lh = std::max(1, e.layout_text.line_height());
        const Rect client = w.client_rect_screen_get();
        // position_pixel_get counts from the start of the layout, so the place of the text inside
        // the client area is added and the horizontal scroll taken off before the result is a
        // screen point.
        return Point(client.left + e.text_rect.left + p.x - e.layout_text.h_scroll + dx,
                     client.top + e.text_rect.top + p.y + lh / 2);
    }
    // Press on from, wait past the drag delay, move (the drag starts), then
    // the rest once the drag has begun.
    void gesture(int32_t vk, Point from, Point to)
    {
        (void)pf_input_mouse_move(from.x, from.y);
        // Each step is dispatched before the next, so the press is handled at the old clock value
        // and the delay below is measured from it.
        pump();
        (void)pf_input_mouse_button(vk, true);
        pump();
        // Moves the test's clock on instead of sleeping.
        g_clock += 300;
        // The points and the button are captured by value, as the function is stored in a global
        // and called from elsewhere.
        g_hand = [=] {
            (void)pf_input_mouse_move(to.x, to.y);
            (void)pf_input_mouse_move(to.x, to.y + 1);
            (void)pf_input_mouse_button(vk, false);
        };
        (void)pf_input_mouse_move(from.x + 2, from.y + 8);
        pump();
        // Does nothing if a drag began, because the hand has already run. If none did, as with
        // dragging switched off, this sends the remaining moves and lets go of the button.
        hand_go();
        pump();
    }
    // The selection, and the layout's selection as its painting leaves it
    // (a press finds the selected text there).
    void select(Editbox& e, int32_t a, int32_t c)
    {
        (void)e.focus_set(true);
        pump();
        e.selection_set(a, c);
        // The editbox's range excludes its end, while the layout takes the last selected position,
        // hence c - 1: "hello" is 0 to 5 for the one and 0 to 4 for the other.
        e.layout_text.selection_set(a, c - 1, -1, -1);
        e.layout_text.draw(&measure_dc_get(), e.text_rect.left, e.text_rect.top);
    }
};

TEST_F(EditDrag, ASelectionDroppedOnItsOwnEndIsCopied)
{
    select(box, 0, 5); // "hello"
    // Dropping at 5, the end of the selection itself, would leave a moved text where it was. Here
    // it is copied instead, although the setting says move.
    gesture(PF_VK_LBUTTON, at(source, box, 2), at(source, box, 5));
    EXPECT_EQ(box.images, 1);
    EXPECT_EQ(text_of(box), u"hellohello world");
    EXPECT_FALSE(ole_drag_in_progress());
    EXPECT_EQ(box.dragging, 0);
}

TEST_F(EditDrag, AMoveWithinTheEditboxAndItsUndo)
{
    select(box, 0, 6); // "hello "
    gesture(PF_VK_LBUTTON, at(source, box, 2), at(source, box, 11));
    // Position 11 is counted with the dragged text still in place. Taking out the 6 characters of
    // "hello " shifts it to 5, so the text lands after "world" and the new selection runs from 5
    // to 11.
    EXPECT_EQ(text_of(box), u"worldhello ");
    EXPECT_EQ(box.selection_start(), 5);
    EXPECT_EQ(box.selection_end(), 11);
    // Undo gives the text and the selection the drag started from.
    EXPECT_TRUE(box.undo());
    EXPECT_EQ(text_of(box), u"hello world");
    EXPECT_EQ(box.selection_start(), 0);
    EXPECT_EQ(box.selection_end(), 6);
    // Inside the dragged range: refused, nothing changes.
    select(box, 0, 6);
    // Position 4 lies inside the selected range 0 to 6, unlike the drop on its end, which counts
    // as a copy.
    gesture(PF_VK_LBUTTON, at(source, box, 1), at(source, box, 4));
    EXPECT_EQ(text_of(box), u"hello world");
}

TEST_F(EditDrag, ARightDragToANewPlaceAsksCopyOrMove)
{
    struct Row {
        const char* note;
        int pick;
        std::u16string after;
    } rows[] = {
        {"Move here", 11231, u"worldhello "},
        {"Copy here", 11230, u"hello worldhello "},
        {"Cancel", 11022, u"hello world"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        // The rows share one editbox, so the text and the selection are set up again each time.
        box.text_set("hello world");
        select(box, 0, 6);
        g_pick = r.pick;
        g_menu_texts.clear();
        released_since_drag_set(true);
        gesture(PF_VK_RBUTTON, at(source, box, 2), at(source, box, 11));
        const std::vector<std::string> menu = {"&Copy here", "&Move here", "", "Cancel\tEsc"};
        // The list was cleared before the gesture, so a match proves that the menu opened in this
        // row, also where it was then cancelled.
        EXPECT_EQ(g_menu_texts, menu);
        EXPECT_EQ(text_of(box), r.after);
        EXPECT_FALSE(ole_drag_in_progress());
    }
}

TEST_F(EditDrag, ToAnotherEditboxTheSettingDecidesCopyOrMoveAndAPasswordNeverLeaves)
{
    // The password row has to come last: password_set is not undone, and the editbox is shared by
    // the rows. It uses the move setting, so the refusal cannot come from dragging being off.
    struct Row {
        const char* note;
        int dragable;
        bool password;
        std::u16string source_after;
        std::u16string target_after;
    } rows[] = {
        {"copies", 1, false, u"hello world", u"abhello"},
        {"moves", 2, false, u" world", u"abhello"},
        {"off", 0, false, u"hello world", u"ab"},
        {"a password", 2, true, u"hello world", u"ab"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        dragable_set(r.dragable);
        if (r.password)
            box.password_set();
        box.text_set("hello world");
        other.text_set("ab");
        other.selection_clear();
        select(box, 0, 5);
        released_since_drag_set(true);
        // Aims 20 pixels to the right of the end of "ab", past the text, which counts as its end:
        // "hello" goes in at 2 and gives "abhello".
        gesture(PF_VK_LBUTTON, at(source, box, 2), at(target, other, 2, 20));
        g_hand = nullptr;
        EXPECT_EQ(text_of(box), r.source_after);
        EXPECT_EQ(text_of(other), r.target_after);
        EXPECT_FALSE(ole_drag_in_progress());
        (void)pf_input_mouse_button(PF_VK_LBUTTON, false);
        // Dispatches what the extra release brings, so the next row starts with the button up and
        // no messages waiting.
        pump();
    }
}

} // namespace
} // namespace kx
