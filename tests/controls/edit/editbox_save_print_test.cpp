// The editbox's "Save to file" and "&Print": the bytes written for each
// storage form over each kind of file (read back with python3), the save
// dialog and the selection question, a failing write, the menu entries, and
// printing through the text-printing window's slot to the PDF printer.

#include "controls/edit/kx_editbox.h"
#include "controls/windows/kx_message_window.h"
#include "draw/kx_printing.h"
#include "platform/gdi/pf_gdi_print.h"
#include "platform/shell/pf_shell_dialogs.h"
#include "system/config/kx_globals_ini.h"
#include "tests/controls/edit/edit_world.h"
#include "window/kx_dialog_slots.h"
#include "window/kx_message_box.h"
#include "window/kx_window_menu.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace kx {
namespace {

using namespace edit_test;
namespace fs = std::filesystem;

// Collects the command's standard output until end of file. The exit status is dropped and error
// output isn't captured, so a command that can't run shows up only as an empty or short string.
std::string command_output(const std::string& command)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    char buf[4096];
    size_t n;
    // Testing p in the condition makes a failed popen return an empty string instead of reading
    // from a null stream.
    while (p && (n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    if (p)
        pclose(p);
    return out;
}

// The file's bytes in hexadecimal, and its text decoded with the codec
// (as UTF-8), as python3 reads them: one run for both.
struct Readback {
    std::string hex, decoded;
};
// The hexadecimal form holds no newline, so the first one in the output ends it and later ones
// belong to the decoded text. Python builds the whole output before writing it: when the file is
// missing or the codec rejects the bytes, nothing is printed and both fields come back empty. The
// path sits in single quotes in the shell command, so it must not contain one.
Readback python_read(const std::string& path, const std::string& codec)
{
    const std::string out = command_output(
        "python3 -I -S -c 'import sys; d = open(sys.argv[1], \"rb\").read(); "
        "sys.stdout.buffer.write(d.hex().encode() + b\"\\n\" + d.decode(sys.argv[2]).encode(\"utf-8\"))' '" +
        path + "' " + codec);
    const size_t nl = out.find('\n');
    if (nl == std::string::npos)
        return {out, ""};
    return {out.substr(0, nl), out.substr(nl + 1)};
}

// A file that can't be opened yields an empty string, the same as an empty file; callers that care
// check for existence separately.
std::string file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The loop variable is unsigned char because a signed 0xE9 would be promoted to a negative int and
// print as "ffffffe9", cut to "ff" by the three-byte buffer.
std::string hex_of(const std::string& bytes)
{
    std::string out;
    char two[3];
    for (unsigned char c : bytes) {
        std::snprintf(two, sizeof two, "%02x", c);
        out += two;
    }
    return out;
}

// The length handed to set_w counts UTF-16 units, whereas the length field read back further down
// counts bytes.
String wide_string(const std::u16string& u)
{
    String s;
    s.set_w(u.data(), int(u.size()));
    return s;
}

// Widens char by char without decoding, so it holds for ASCII input only; the temporary paths
// passed here have to be ASCII.
std::u16string u16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

std::vector<std::string> g_boxes;
// Stands in for the message box and stores each one as "title|text", for example "Error|There is
// nothing to print.". A wide request is read from its wide fields, each unit narrowed to its low
// byte, so only ASCII text compares reliably. Null strings count as empty.
int record_box(const MessageBoxRequest& r)
{
    std::string t = r.title ? r.title : "";
    std::string x = r.text ? r.text : "";
    if (r.wide) {
        t.clear();
        x.clear();
        for (const char16_t* p = r.title_w; p && *p; ++p)
            t.push_back(char(*p));
        for (const char16_t* p = r.text_w; p && *p; ++p)
            x.push_back(char(*p));
    }
    g_boxes.push_back(t + "|" + x);
    return 0;
}

// The save dialog's user.
class FakePicker : public PfShellPicker {
public:
    // Answers are used up from the front, one for each dialog; an empty list acts as the user
    // cancelling.
    std::vector<std::u16string> answers;
    std::vector<PfFilePickRequest> requests;
    bool pick_files(const PfFilePickRequest& request, PfFilePickChoice& choice) override
    {
        // Recorded before the answer is looked up, so a cancelled dialog can still be inspected.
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

// The selection question's answer: the button pressed (-1 none shown yet).
int g_scope_button = -1;
int g_scope_shown = 0;
// Runs as the shown hook of the message window: it counts the window, then clicks the button whose
// index the test chose. With -1, or an index past the last button, nothing is clicked.
void answer_scope(MessageWindow& m)
{
    ++g_scope_shown;
    if (g_scope_button >= 0 && size_t(g_scope_button) < m.buttons.size())
        m.buttons[g_scope_button]->click();
}

// The text-printing window of the test: the PDF printer, to g_print_path.
int g_print_calls = 0;
// Set by the test before it prints; print_window reads it when the slot is called.
std::string g_print_path;
std::u16string g_print_title;
bool g_print_ok = true;
// Counts the call and notes the title first, so both can be checked for a cancelled print too.
// With g_print_ok false it returns before touching the job.
bool print_window(WindowBase*, PrintJob& job, const char16_t* title)
{
    ++g_print_calls;
    g_print_title = title ? title : u"";
    if (!g_print_ok)
        return false;
    job.printer.hdc_adopt(pf_create_printer_dc(PF_PRINTER_FILE, nullptr));
    job.printer.output_path = wide_string(u16(g_print_path));
    // The test passes a title and later looks for it in the PDF's text, which shows the
    // placeholder being replaced by that title.
    job.title_text = wide_string(u"{filename}");
    job.title_position = PRINT_POSITION_TOP_LEFT;
    return true;
}

class EditSavePrint : public EditTest {
public:
    // The process id in the name keeps test processes running at the same time out of each other's
    // files.
    fs::path dir;
    MessageBoxHook old_box = nullptr;
    MessageWindow::ShownHook old_shown = nullptr;
    DialogSlots old_slots;

    // The directory is removed before it is created, since an earlier run with the same process id
    // may have left files that would change what a save finds. The recorders are file-wide
    // globals, so they are reset here for each test.
    void SetUp() override
    {
        EditTest::SetUp();
        dir = fs::temp_directory_path() / ("edit_save_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        g_boxes.clear();
        old_box = message_box_hook_set(record_box);
        g_scope_button = -1;
        g_scope_shown = 0;
        old_shown = MessageWindow::shown_hook_set(answer_scope);
        old_slots = dialog_slots();
        g_print_calls = 0;
        g_print_ok = true;
    }
    // Puts back the slots and hooks saved in SetUp before the base fixture is torn down, so later
    // tests don't reach this file's recorders.
    void TearDown() override
    {
        dialog_slots_set(old_slots);
        MessageWindow::shown_hook_set(old_shown);
        message_box_hook_set(old_box);
        fs::remove_all(dir);
        EditTest::TearDown();
    }
    std::string file(const std::string& name, const std::string& bytes)
    {
        const fs::path p = dir / name;
        // The temporary stream is destroyed at the end of the statement, so the bytes are flushed
        // and the file closed before the path is returned.
        std::ofstream(p, std::ios::binary) << bytes;
        return p.string();
    }
};

TEST_F(EditSavePrint, TheBytesFollowTheStorageAndTheFileItReplaces)
{
    struct Row {
        const char* note;
        bool utf16;
        std::u16string text;
        const char* existing; // bytes of the file already there; null: none
        std::string hex;      // what is written
        // "utf-8-sig" and "utf-16" consume the mark, so it appears in the hex column but not in
        // the decoded one; "latin-1" maps every byte to one character.
        const char* codec;    // python3's codec that reads it back
        std::string decoded;  // as UTF-8
    };
    // A lone LF is written as CR LF and an existing CR LF stays as it is: "a\nb\r\nc" becomes 61
    // 0d0a 62 0d0a 63. In the first row the mark efbbbf is followed by 68, c3a9 for the accented
    // letter, 0d0a and 78. The last row has a marked file in place, yet 8-bit storage writes no
    // mark.
    const Row rows[] = {
        {"UTF-16 over a UTF-8 file with a mark: UTF-8 with the mark", true, u"h\u00e9\nx", "\xEF\xBB\xBFold",
         "efbbbf68c3a90d0a78", "utf-8-sig", "h\xC3\xA9\r\nx"},
        {"UTF-16 over a file without a mark: UTF-16 little-endian", true, u"h\u00e9\nx", "old text",
         "fffe6800e9000d000a007800", "utf-16", "h\xC3\xA9\r\nx"},
        {"UTF-16 to a new file: UTF-16 little-endian", true, u"\u4e2d\n", nullptr, "fffe2d4e0d000a00", "utf-16",
         "\xE4\xB8\xAD\r\n"},
        {"UTF-16 over a big-endian file: big-endian", true, u"ab", "\xFE\xFF\x00z", "feff00610062", "utf-16",
         "ab"},
        {"8-bit with a lone LF: CR LF, no mark", false, u"a\nb\r\nc", "\xEF\xBB\xBFold", "610d0a620d0a63", "latin-1",
         "a\r\nb\r\nc"},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        // Each row gets its own file name, so the row without an existing file really starts from
        // none.
        const std::string path = (dir / ("save" + std::to_string(++n) + ".txt")).string();
        if (row.existing)
            file(fs::path(path).filename().string(), row.existing);
        Editbox& e = make(true, row.utf16);
        if (row.utf16) {
            ASSERT_TRUE(e.text_set_w(row.text.c_str()));
        } else {
            // Narrowing unit by unit is lossless here because the 8-bit row holds only ASCII.
            ASSERT_TRUE(e.text_set(std::string(row.text.begin(), row.text.end()).c_str()));
        }
        // Setting the text must not have switched the storage form, or the row would check the
        // wrong encoding.
        ASSERT_EQ(e.wide(), row.utf16);
        EXPECT_TRUE(e.file_save(wide_string(u16(path)), 0));
        const Readback back = python_read(path, row.codec);
        EXPECT_EQ(back.hex, row.hex);
        EXPECT_EQ(back.decoded, row.decoded);
        EXPECT_TRUE(g_boxes.empty());
    }
}

TEST_F(EditSavePrint, TheDialogTheQuestionAndThePath)
{
    FakePicker picker;
    PfShellPicker* before = pf_shell_picker_set(&picker);
    const std::string path = (dir / "chosen.txt").string();
    struct Row {
        const char* note;
        void (*select)(Editbox&);
        // Buttons are indexed in the order "Save selection" 0, "Save all" 1, "Cancel" 2.
        int button;       // the question's button; -1: no question expected
        bool written;
        std::string text; // the file's bytes
    };
    // In "one\ntwo" the LF is at offset 3, so the selection from 4 to 7 covers exactly "two".
    // Selecting everything leaves nothing to choose between, so no question is expected there.
    const Row rows[] = {
        {"nothing selected: no question, all", [](Editbox&) {}, -1, true, "one\r\ntwo"},
        {"all selected: no question, all", [](Editbox& e) { e.select_all(true); }, -1, true, "one\r\ntwo"},
        {"a selection: \"Save selection\"", [](Editbox& e) { e.selection_set(4, 7); }, 0, true, "two"},
        {"a selection: \"Save all\"", [](Editbox& e) { e.selection_set(4, 7); }, 1, true, "one\r\ntwo"},
        {"a selection: \"Cancel\"", [](Editbox& e) { e.selection_set(4, 7); }, 2, false, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        // Without this, the file from the row before would make the "Cancel" row look as if it had
        // written.
        fs::remove(path);
        Editbox& e = make(true, false);
        ASSERT_TRUE(e.text_set("one\ntwo"));
        row.select(e);
        picker.answers = {u16(path)};
        picker.requests.clear();
        g_scope_button = row.button;
        g_scope_shown = 0;
        e.save_as();
        ASSERT_EQ(picker.requests.size(), 1u);
        EXPECT_TRUE(picker.requests[0].save);
        EXPECT_EQ(picker.requests[0].title, u"Save Editbox Contents");
        EXPECT_EQ(g_scope_shown, row.button < 0 ? 0 : 1);
        EXPECT_EQ(fs::exists(path), row.written);
        if (row.written) {
            EXPECT_EQ(hex_of(file_bytes(path)), hex_of(row.text));
        }
        // The path is remembered as soon as it is chosen.
        String stored;
        // Checked for the "Cancel" row as well, where the path is stored although no file is
        // written.
        ASSERT_TRUE(globals_ini_read_string_w("Editbox", "SaveAsFilepath", stored));
        EXPECT_EQ(std::u16string(stored.data_w(), size_t(stored.length / 2)), u16(path));
    }
    // The next dialog opens at the remembered path.
    Editbox& e = make(true, false);
    ASSERT_TRUE(e.text_set("x"));
    picker.requests.clear();
    // The loop has used up every answer, so this dialog is cancelled; only its request matters.
    e.save_as();
    ASSERT_EQ(picker.requests.size(), 1u);
    // The remembered value is a full file path, but the dialog is given just its directory part.
    EXPECT_EQ(picker.requests[0].folder, u16(dir.string()));
    pf_shell_picker_set(before);
}

TEST_F(EditSavePrint, AFailedWriteIsShownAndChangesNothing)
{
    Editbox& e = make(true, true);
    ASSERT_TRUE(e.text_set("keep"));
    // The parent folders don't exist, so creating the file fails.
    const std::string path = (dir / "no" / "such" / "folder.txt").string();
    EXPECT_FALSE(e.file_save(wide_string(u16(path)), 0));
    ASSERT_EQ(g_boxes.size(), 1u);
    const std::string head = "Save To File|Failed to create file \"" + path + "\":\r\n";
    // rfind from position 0 is a starts-with test. The reason after the head isn't compared; the
    // next check only requires that some text follows it.
    EXPECT_EQ(g_boxes[0].rfind(head, 0), 0u) << g_boxes[0];
    EXPECT_GT(g_boxes[0].size(), head.size());
    EXPECT_EQ(e.units_get(), u"keep");
}

TEST_F(EditSavePrint, PrintingGoesThroughTheWindowsSlot)
{
    // An empty editbox: the error, and no window.
    DialogSlots slots = old_slots;
    // Starting from a copy of the saved slots replaces this one entry and leaves the others as
    // they were.
    slots.text_print_window = print_window;
    dialog_slots_set(slots);
    Editbox& empty = make(true, true);
    empty.print(nullptr);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], "Error|There is nothing to print.");
    EXPECT_EQ(g_print_calls, 0);

    // Cancelled: nothing printed.
    g_boxes.clear();
    g_print_path = (dir / "cancelled.pdf").string();
    g_print_ok = false;
    Editbox& e = make(true, true);
    ASSERT_TRUE(e.text_set_w(u"first line\nsecond line"));
    e.print(u"notes.txt");
    EXPECT_EQ(g_print_calls, 1);
    EXPECT_EQ(g_print_title, u"notes.txt");
    // The slot returned false, so no output file may appear.
    EXPECT_FALSE(fs::exists(g_print_path));

    // Chosen: the text on the page under its title.
    g_print_ok = true;
    g_print_path = (dir / "printed.pdf").string();
    // The menu command reaches the same slot as print(), here with the default title "Editbox
    // Contents" in place of a caller's.
    ASSERT_TRUE(e.menu_command(11012));
    EXPECT_EQ(g_print_calls, 2);
    EXPECT_EQ(g_print_title, u"Editbox Contents");
    // The final "-" sends the extracted text to standard output, where command_output picks it up.
    const std::string text = command_output("pdftotext -layout '" + g_print_path + "' -");
    EXPECT_NE(text.find("Editbox Contents"), std::string::npos) << text;
    EXPECT_NE(text.find("first line"), std::string::npos) << text;
    EXPECT_NE(text.find("second line"), std::string::npos) << text;
    EXPECT_TRUE(g_boxes.empty());
    // The editbox measures with its own context again.
    EXPECT_EQ(e.units_get(), u"first line\nsecond line");

    // Without the window installed, nothing opens.
    dialog_slots_set(old_slots);
    e.print(nullptr);
    // Still 2 from the earlier calls: with the original slots back, print() neither reaches
    // print_window nor shows an error.
    EXPECT_EQ(g_print_calls, 2);
    EXPECT_TRUE(g_boxes.empty());
}

} // namespace
} // namespace kx
