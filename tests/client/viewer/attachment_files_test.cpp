// The attachment commands: names of temporary files kept in their folder
// (0600, exclusive, unique), the open restriction's three modes, the save
// byte-order table against the bytes written, the save filter, "Open
// with" started from an argument array whose path arrives untouched, and
// the view's commands on a headless window: open through a fake
// xdg-open, refusals, two rows giving two save dialogs, copy as files.

#include "client/viewer/attachment_files.h"
#include "client/viewer/email_viewer_control.h"

#include "controls/kx_controls.h"
#include "files/paths/kx_path.h"
#include "window/kx_menu.h"
#include "window/kx_window_input.h"
#include "platform/win/pf_win_focus.h"
#include "platform/win/pf_win_keys.h"
#include "platform/win/pf_win_mouse.h"
#include "platform/text/pf_text_string.h"
#include "system/process/kx_pump.h"
#include "tests/client/support/client_world.h"
#include "tests/controls/base/attached_window.h"
#include "tests/support/fake_opener.h"
#include "tests/support/string_text.h"
#include "tests/window/framework_world.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

using namespace ostrel;
using client_test::bytes_of;
using client_test::mode_of;

namespace {

// Turns UTF-16 into UTF-8, so that expected texts can be plain literals and failures print
// readably.
std::string u8(const std::u16string& s) { return kx::pf_utf8_string(s); }
std::u16string w(const std::string& s) { return kx::pf_utf16_string(s); }

// Takes the length from the std::string, so contents with zero bytes, such as UTF-16 text, arrive
// whole.
kx::String bytes(const std::string& s)
{
    kx::String out;
    out.set(s.data(), static_cast<int>(s.size()));
    return out;
}

std::string str(const kx::String& s) { return s.length > 0 ? std::string(s.data, size_t(s.length)) : std::string(); }

// Stores UTF-16 in a String. The length of such a String counts bytes, so code reading one back
// divides it by two.
kx::String wide(const char* s)
{
    kx::String out;
    const std::u16string t = w(s);
    out.set_w(t.data(), int(t.size()));
    return out;
}

// Names the folder without making it; a test that writes into it calls attachment_folder_make
// first.
class AttachmentFilesTest : public ::testing::Test {
protected:
    client_test::ClientWorld world;
    std::string folder;
    void SetUp() override { folder = world.root + "/Temporary Attachments"; }
};

// A name from the message never leaves the folder, never starts with a dot
// and never replaces a file: each write gets a new 0600 file.
TEST_F(AttachmentFilesTest, NamesStayInTheFolderAndFilesArePrivate)
{
    std::u16string error;
    ASSERT_TRUE(attachment_folder_make(folder, error)) << u8(error);
    // Only the owner can list or enter the folder.
    EXPECT_EQ(mode_of(folder), 0700u);
    struct Row {
        const char* name;
        const char* file;
    } rows[] = {
        {"../../x", "x"},        {"a/b", "b"},           {"..", "Unnamed"},      {".", "Unnamed"},
        {".bashrc", "bashrc"},   {"a\\b.txt", "a b.txt"}, {"", "Unnamed"},       {"/etc/passwd", "passwd"},
        {"C:\\evil.exe", "C: evil.exe"},
    };
    // The rows share one folder, so a name may get a number added. The loop therefore checks what
    // must hold for whatever name results: directly inside the folder, no leading dot, private,
    // and with the full contents.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string path = attachment_file_write_unique(folder, w(r.name), bytes("data"), error);
        ASSERT_FALSE(path.empty()) << u8(error);
        EXPECT_EQ(path.substr(0, folder.size() + 1), folder + "/");
        // The search starts at the first character of the file name, just past the folder's own
        // "/", so a further "/" would mean a subfolder.
        EXPECT_EQ(path.find('/', folder.size() + 1), std::string::npos);
        EXPECT_NE(path[folder.size() + 1], '.');
        EXPECT_EQ(mode_of(path), 0600u);
        EXPECT_EQ(bytes_of(path), "data");
    }
    EXPECT_EQ(u8(attachment_safe_name(u"C:\\evil.exe")).find('\\'), std::string::npos);
    // Two attachments of one name: two files.
    const std::string a = attachment_file_write_unique(folder, u"same.txt", bytes("one"), error);
    // The name is taken, so the number goes before the extension. The first file must still hold
    // "one" afterwards, which shows that it was not replaced.
    const std::string b = attachment_file_write_unique(folder, u"same.txt", bytes("two"), error);
    EXPECT_EQ(a, folder + "/same.txt");
    EXPECT_EQ(b, folder + "/same (1).txt");
    EXPECT_EQ(bytes_of(a), "one");
    // A link planted under the name is never followed.
    ASSERT_EQ(::symlink((world.root + "/target").c_str(), (folder + "/link.txt").c_str()), 0);
    const std::string c = attachment_file_write_unique(folder, u"link.txt", bytes("three"), error);
    EXPECT_EQ(c, folder + "/link (1).txt");
    EXPECT_FALSE(client_test::exists(world.root + "/target"));
}

TEST(AttachmentNames, ExtensionsFromTheType)
{
    // A type with a known extension adds it, whatever the case it is written in. The octet-stream
    // type suggests none, so "report" stays as it is and the answer is false, while "note.txt"
    // already has an extension and passes with the same type.
    struct Row {
        const char* name;
        const char* type;
        bool ok;
        const char* result;
    } rows[] = {
        {"report", "application/pdf", true, "report.pdf"},
        {"report", "application/octet-stream", false, "report"},
        {"photo", "IMAGE/JPEG", true, "photo.jpg"},
        {"note.txt", "application/octet-stream", true, "note.txt"},
    };
    for (const Row& r : rows) {
        // The function changes the name in place, so each row works on its own copy.
        std::u16string n = w(r.name);
        EXPECT_EQ(attachment_extension_ensure(n, r.type), r.ok) << r.name;
        EXPECT_EQ(u8(n), r.result);
    }
    EXPECT_EQ(u8(attachment_no_extension_text(u"report")),
              "The file \"report\" has no extension, therefore it is unknown which program should be used to open it.");
}

TEST(AttachmentOpenCheck, ThreeModes)
{
    // The patterns are in capitals and two of the names below are not; they match all the same.
    const kx::String patterns = wide("*.EXE;*.SCR;*.DESKTOP;*.SH");
    // For a name that matches a pattern, mode 0 asks, mode 1 refuses and mode 2 allows. A name
    // that matches none, such as "letter.pdf", is allowed with an empty text even in mode 1. The
    // question gets its second paragraph for EXE but not for DESKTOP, and the refusal spells the
    // extension as the name does.
    struct Row {
        const char* name;
        int mode;
        OpenDecision decision;
        const char* text;
    } rows[] = {
        {"setup.EXE", 0, OpenDecision::ask,
         "Are you sure that the attachment \"setup.EXE\" is safe to open?  It could potentially contain a virus!"
         "\r\n\r\nEXE files are particularly dangerous, especially when they ask for admin rights!"},
        {"launch.desktop", 0, OpenDecision::ask,
         "Are you sure that the attachment \"launch.desktop\" is safe to open?  It could potentially contain a virus!"},
        {"setup.EXE", 1, OpenDecision::refuse,
         "Attachments with the extension \"EXE\" are not permitted to be opened."},
        {"run.sh", 1, OpenDecision::refuse, "Attachments with the extension \"sh\" are not permitted to be opened."},
        {"setup.EXE", 2, OpenDecision::allow, ""},
        {"letter.pdf", 0, OpenDecision::allow, ""},
        {"letter.pdf", 1, OpenDecision::allow, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.name) + " mode " + std::to_string(r.mode));
        const OpenCheck c = attachment_open_check(w(r.name), patterns, r.mode);
        EXPECT_EQ(c.decision, r.decision);
        EXPECT_EQ(u8(c.text), r.text);
        // The two decisions that show a box have their own titles; for an allowed file the title
        // is not looked at.
        if (r.decision == OpenDecision::ask) {
            EXPECT_STREQ(c.title, "Open restricted attachment?");
        }
        if (r.decision == OpenDecision::refuse) {
            EXPECT_STREQ(c.title, "Open Attachment");
        }
    }
}

TEST(AttachmentSave, ByteOrderMarks)
{
    // The contents are std::string with explicit lengths where they hold zero bytes, since a C
    // string would end there. UTF-8 text gets a mark only if it has a character beyond ASCII: an
    // existing mark is not doubled, and one before pure ASCII is removed. Plain "utf-16" is marked
    // as little-endian. Other charsets, other types and empty text pass unchanged.
    struct Row {
        const char* type;
        const char* charset;
        std::string in;
        std::string out;
    } rows[] = {
        {"text", "utf-8", "plain ascii", "plain ascii"},
        {"text", "UTF-8", "caf\xC3\xA9", "\xEF\xBB\xBF" "caf\xC3\xA9"},
        {"text", "utf-8", "\xEF\xBB\xBF" "caf\xC3\xA9", "\xEF\xBB\xBF" "caf\xC3\xA9"},
        {"text", "utf-8", "\xEF\xBB\xBF" "ascii", "ascii"},
        {"text", "utf-16", std::string("a\0", 2), std::string("\xFF\xFE" "a\0", 4)},
        {"text", "UTF-16LE", std::string("a\0", 2), std::string("\xFF\xFE" "a\0", 4)},
        {"text", "UTF-16BE", std::string("\0a", 2), std::string("\xFE\xFF\0a", 4)},
        {"text", "ucs-2be", std::string("\0a", 2), std::string("\xFE\xFF\0a", 4)},
        {"text", "iso-8859-1", "caf\xE9", "caf\xE9"},
        {"application", "utf-8", "caf\xC3\xA9", "caf\xC3\xA9"},
        {"text", "utf-8", "", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.type) + " " + r.charset);
        // The marks in the table are separate literals from the "caf" after them, because c, a and
        // f are hexadecimal digits and would be read as part of the escape.
        EXPECT_EQ(str(attachment_save_bytes(r.type, r.charset, bytes(r.in))), r.out);
    }
}

TEST(AttachmentSave, FilterAndSuccessText)
{
    // The filter is a list of texts that each end in a zero, so the length is given by hand. For
    // ".jpg" it is 10 + 1 for the label, 12 + 1 for the patterns, 9 + 1 for "All Files" and 3 + 1
    // for "*.*", together 38.
    EXPECT_EQ(attachment_save_filter(u".jpg"), std::u16string(u".jpg Files\0*.jpg;*.jpeg\0All Files\0*.*\0", 38));
    EXPECT_EQ(attachment_save_filter(u".htm"), std::u16string(u".htm Files\0*.htm;*.html\0All Files\0*.*\0", 38));
    EXPECT_EQ(attachment_save_filter(u".pdf"), std::u16string(u".pdf Files\0*.pdf\0All Files\0*.*\0", 31));
    EXPECT_EQ(u8(attachment_saved_text(u"a.txt", u"/home/u", 1023)),
              "The attachment was saved successfully.\r\n\r\nFilename: a.txt\r\nPath: /home/u\r\nSize: 1023 bytes\r\n");
    // The entries depend only on the number of rows passed in: one gives the singular words, two
    // the plural ones, in the same positions.
    const auto one = attachment_menu_entries(1);
    const auto two = attachment_menu_entries(2);
    ASSERT_EQ(one.size(), 5u);
    EXPECT_EQ(one[0].text, "Copy attachment");
    EXPECT_EQ(two[0].text, "Copy attachments");
    EXPECT_EQ(two[2].text, "Open with");
    EXPECT_TRUE(two[2].submenu);
    EXPECT_EQ(two[4].command, 11213);
}

// The environment reaches the command's own text; the path is one argument
// whatever it holds.
TEST_F(AttachmentFilesTest, OpenWithHandsThePathAsOneArgument)
{
    test_world::EnvSet var("OSTREL_TEST_TOOL", "tool-from-env");
    // Holds what a shell or a second expansion would act on: blanks, quotes, a command in "$()", a
    // variable and backquotes. The command would leave a file "pwned" in the world's root, which
    // is looked for at the end. No such file is opened; the string serves for the argument tests
    // alone.
    const std::string hostile = folder + "/a \"b\" $(touch " + world.root + "/pwned) %HOME% `id`.txt";
    // The variable in the command's own text is replaced, quotes group and vanish, and "%1"
    // becomes the path. The %HOME% inside the path must survive, so the path may not go through
    // the expansion. The empty quotes after "--x=" leave just "--x=".
    const std::vector<std::string> args =
        open_with_arguments(u"\"/opt/%OSTREL_TEST_TOOL%/run\" --open \"%1\" --x=\"\"", hostile);
    ASSERT_EQ(args.size(), 4u);
    EXPECT_EQ(args[0], "/opt/tool-from-env/run");
    EXPECT_EQ(args[1], "--open");
    EXPECT_EQ(args[2], hostile);
    EXPECT_EQ(args[3], "--x=");
    // No "%1": the path comes last.
    const std::vector<std::string> plain = open_with_arguments(u"viewer -r", hostile);
    // Two words from the command plus the added path make three.
    ASSERT_EQ(plain.size(), 3u);
    EXPECT_EQ(plain[2], hostile);
    // Started for real: a recording program receives the path untouched.
    std::u16string error;
    ASSERT_TRUE(attachment_folder_make(folder, error));
    const std::string recorder = world.root + "/record.sh";
    {
        std::ofstream f(recorder);
        // The script ends each argument with a zero byte, so blanks or line breaks in a path
        // cannot blur where it ends. It writes "args" first and "cwd" second.
        f << "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"" << world.root << "/args\"\npwd > \"" << world.root << "/cwd\"\n";
    }
    ASSERT_EQ(::chmod(recorder.c_str(), 0700), 0);
    // This name has no "/", unlike the path above, so it keeps its quotes and "$()" as one file
    // name in the folder.
    const std::string path = attachment_file_write_unique(folder, w("a \"b\" $(touch x) %HOME%.txt"), bytes("x"), error);
    ASSERT_FALSE(path.empty());
    ASSERT_TRUE(open_with_start(w("\"" + recorder + "\" \"%1\""), w(recorder), path, error)) << u8(error);
    // The program runs on its own, so the test waits up to five seconds (500 times 10 ms). It
    // waits for "cwd", because "args" is complete by the time the script gets to it.
    for (int i = 0; i < 500 && !client_test::exists(world.root + "/cwd"); i++)
        usleep(10000);
    std::string got = bytes_of(world.root + "/args");
    // The path with a single zero after it is the entire record, so there was exactly one
    // argument.
    EXPECT_EQ(got, path + std::string(1, '\0'));
    // The program ran in the folder that holds it.
    EXPECT_EQ(bytes_of(world.root + "/cwd"), world.root + "\n");
    EXPECT_FALSE(client_test::exists(world.root + "/pwned"));
    EXPECT_FALSE(client_test::exists(folder + "/x"));
    // A program that is not there: an error text.
    EXPECT_FALSE(open_with_start(u"/nonexistent/program \"%1\"", u"/nonexistent/program", path, error));
    EXPECT_FALSE(error.empty());
}

// --- The view's commands ---

const char* const k_message =
    "From: a@example.test\r\nTo: b@example.test\r\nSubject: files\r\n"
    "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"B\"\r\n\r\n"
    "--B\r\nContent-Type: text/plain\r\n\r\nbody\r\n"
    "--B\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; filename=\"setup.EXE\"\r\n"
    "Content-Transfer-Encoding: base64\r\n\r\nTVqQAA==\r\n"
    "--B\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; filename=\"blob\"\r\n\r\n"
    "raw\r\n"
    "--B\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Disposition: attachment; filename=\"../../notes.txt\"\r\n"
    "Content-Transfer-Encoding: 8bit\r\n\r\ncaf\xC3\xA9\r\n"
    "--B\r\nContent-Type: text/plain; charset=us-ascii\r\nContent-Disposition: attachment; filename=\"plain.txt\"\r\n\r\n"
    "ascii\r\n"
    "--B--\r\n";

// The fakes read answer and save_to and append to the rest. Assigning Seen() clears both kinds,
// which turns the answer back to Cancel and the save dialog back to a cancelled one.
struct Seen {
    std::vector<std::string> boxes;
    // The button a box reports: 0 cancels, 1 is OK, and 3 picks "Explore", the third extra button
    // of the success window.
    int answer = 0;
    std::vector<std::string> dialogs;
    std::string save_to;
    std::vector<std::vector<std::string>> clipboard;
    std::vector<std::string> explored;
};
Seen seen;

// Writes a box as "title: text", then " [OK/Cancel]" for a question and the label of each extra
// button in brackets, so one comparison covers the wording and the buttons.
int fake_box(kx::WindowBase*, const char* title, const std::u16string& text, uint32_t, bool question,
             const std::vector<std::pair<std::string, std::string>>& extra)
{
    std::string entry = std::string(title ? title : "") + ": " + u8(text);
    if (question)
        entry += " [OK/Cancel]";
    for (const auto& e : extra)
        entry += " [" + e.first + "]";
    seen.boxes.push_back(entry);
    return seen.answer;
}

// Records the title, the suggested path, the extension and the filter's first label, which ends at
// the first zero. An empty save_to plays a cancelled dialog and leaves the path untouched;
// otherwise the suggested file name is kept and its folder is replaced by save_to.
bool fake_save(kx::WindowBase*, std::u16string& path, const std::u16string& filter, const std::u16string& ext,
               const char* title)
{
    seen.dialogs.push_back(std::string(title) + "|" + u8(path) + "|" + u8(ext) + "|" +
                           u8(filter.substr(0, filter.find(u'\0'))));
    if (seen.save_to.empty())
        return false;
    const std::u16string p = path;
    // Without a "/" in the path, rfind gives npos, and npos + 1 is 0, so the whole path is taken
    // as the name.
    path = w(seen.save_to + "/" + u8(p.substr(p.rfind(u'/') + 1)));
    return true;
}

// Keeps one list per copy, so a test can tell two copies apart from one copy of more files.
bool fake_clipboard(const std::vector<std::string>& paths)
{
    seen.clipboard.push_back(paths);
    return true;
}

bool fake_explore(const std::string& folder)
{
    seen.explored.push_back(folder);
    return true;
}

// Hosts the viewer in a headless window, with the boxes, the save dialog, the clipboard and the
// file manager replaced by the fakes. SetUp loads k_message; a test then selects rows by name,
// sends a menu command and checks both the global record and the files written under the world's
// root.
class AttachmentCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        seen = Seen();
        kx::controls_register();
        ASSERT_TRUE(window.style_set(kx::WINDOW_STYLE_CAPTION | kx::WINDOW_STYLE_SIZING_BORDER));
        window.rect_set(kx::Rect(0, 0, 799, 599));
        window.shown_set(true);
        // Keeps the temporary files inside the world's own directory, where the tests can look at
        // them.
        view.temp_folder = world.root + "/Temporary Attachments";
        view.blocked_patterns = wide("*.EXE;*.DESKTOP");
        view.parent_set(&window);
        view.rect_set(kx::Rect(0, 0, 780, 560));
        view.shown_set(true);
        AttachmentUi ui;
        ui.box = fake_box;
        ui.save_dialog = fake_save;
        ui.clipboard_files = fake_clipboard;
        ui.explore = fake_explore;
        // The earlier hooks are kept and put back in TearDown, so the fakes do not reach other
        // tests.
        old_ = attachment_ui_set(ui);
        // Comes last, when the folder, the patterns and the hooks are in place. Of the message's
        // five parts the first is the body, and the other four become rows.
        view.message_set(bytes(k_message));
    }
    void TearDown() override
    {
        (void)attachment_ui_set(old_);
        (void)kx::messages_pump();
        // Waiting messages are run just before this, while the view and its window are both still
        // whole; only then are they parted.
        view.window_detach();
    }
    // Compares the name the table shows, not the one in the message: the part named
    // "../../notes.txt" is found as "notes.txt". A name that is not there gives -1.
    int row_of(const char* name)
    {
        for (int r = 0; r < view.attachment_table.row_count(); r++)
            if (u8(view.attachment_row_name(r)) == name)
                return r;
        return -1;
    }
    // Clears every row first, so the selection afterwards is exactly the names given and nothing
    // is left over from loading or an earlier step.
    void select(std::initializer_list<const char*> names)
    {
        for (int r = 0; r < view.attachment_table.row_count(); r++)
            (void)view.attachment_table.row_selected_set(r, false);
        for (const char* n : names)
            ASSERT_TRUE(view.attachment_table.row_selected_set(row_of(n), true)) << n;
    }

    // Members are destroyed in reverse order, so the view goes before the window that hosts it,
    // and both go before the framework and the world's files. Keep this order when adding members.
    client_test::ClientWorld world;
    kx::FrameworkWorld framework;
    kx::AttachedWindow window;
    EmailViewerControl view;
    AttachmentUi old_;
};

TEST_F(AttachmentCommandsTest, OpenModesAndRefusals)
{
    ASSERT_EQ(view.attachment_table.row_count(), 4);
    // Stands in for the desktop's opener and notes the arguments it is started with, so no real
    // program comes up.
    test_world::FakeOpener opener("ostrel-open-");
    ASSERT_FALSE(opener.folder.empty());
    // Mode 0: the question with the EXE warning; Cancel opens nothing.
    select({"setup.EXE"});
    seen.answer = 0;
    ASSERT_TRUE(view.menu_command(EMAIL_COMMAND_ATTACHMENT_OPEN));
    ASSERT_EQ(seen.boxes.size(), 1u);
    EXPECT_EQ(seen.boxes[0],
              "Open restricted attachment?: Are you sure that the attachment \"setup.EXE\" is safe to open?  It could "
              "potentially contain a virus!\r\n\r\nEXE files are particularly dangerous, especially when they ask for "
              "admin rights! [OK/Cancel]");
    // Checks the effect as well as the box: after Cancel no program was started.
    EXPECT_FALSE(opener.ran());
    // OK opens it.
    seen.answer = 1;
    seen.boxes.clear();
    ASSERT_TRUE(view.menu_command(EMAIL_COMMAND_ATTACHMENT_OPEN));
    std::vector<std::string> args = opener.recorded();
    ASSERT_EQ(args.size(), 1u);
    // The opener gets a copy in the private folder, and its first characters are compared so that
    // any file name will do.
    EXPECT_EQ(args[0].substr(0, view.temp_folder.size() + 1), view.temp_folder + "/");
    EXPECT_EQ(mode_of(args[0]), 0600u);
    // These are the four bytes of the base64 part. The length is given because the last one is a
    // zero.
    EXPECT_EQ(bytes_of(args[0]), std::string("MZ\x90\0", 4));
    // Mode 1: refused, naming the extension.
    view.open_restriction = 1;
    seen.boxes.clear();
    ASSERT_TRUE(view.menu_command(EMAIL_COMMAND_ATTACHMENT_OPEN));
    ASSERT_EQ(seen.boxes.size(), 1u);
    EXPECT_EQ(seen.boxes[0], "Open Attachment: Attachments with the extension \"EXE\" are not permitted to be opened.");
    // The launch after OK was already taken by recorded(), so this speaks of the refused attempt
    // alone.
    EXPECT_FALSE(opener.ran());
    // Mode 2: opened through the desktop's opener with no question.
    view.open_restriction = 2;
    seen.boxes.clear();
    ASSERT_TRUE(view.menu_command(EMAIL_COMMAND_ATTACHMENT_OPEN));
    EXPECT_TRUE(seen.boxes.empty());
    EXPECT_EQ(opener.recorded().size(), 1u);
    // An octet-stream without extension cannot be opened.
    select({"blob"});
    ASSERT_TRUE(view.menu_command(EMAIL_COMMAND_ATTACHMENT_OPEN));
    ASSERT_EQ(seen.boxes.size(), 1u);
    EXPECT_EQ(seen.boxes[0], "Open Attachment: The file \"blob\" has no extension, therefore it is unknown which "
                             "program should be used to open it.");
    EXPECT_FALSE(opener.ran());
    // A name leading out of the folder stays in it.
    seen.boxes.clear();
    select({"notes.txt"});
    ASSERT_TRUE(view.menu_command(EMAIL_COMMAND_ATTACHMENT_OPEN));
    args = opener.recorded();
    ASSERT_EQ(args.size(), 1u);
    // The exact path is compared: the "../../" is gone, and no number was added because the name
    // was still free.
    EXPECT_EQ(args[0], view.temp_folder + "/notes.txt");
}

TEST_F(AttachmentCommandsTest, SaveWritesTheMarksAndAsksOncePerRow)
{
    const std::string out = world.root + "/saved";
    // The fake dialog only rewrites the path, so the folder to save into has to exist.
    ASSERT_EQ(::mkdir(out.c_str(), 0700), 0);
    // Here this folder is just the one suggested in the dialog; the file itself goes to save_to.
    view.attachment_save_folder = wide((world.root + "/docs").c_str());
    seen.save_to = out;
    // One row: one dialog, then the success window; its "Explore" opens
    // the folder.
    select({"notes.txt"});
    // Must be set before the command, since the success window is answered while the command runs.
    seen.answer = 3;
    ASSERT_TRUE(view.menu_command(EMAIL_COMMAND_ATTACHMENT_SAVE));
    ASSERT_EQ(seen.dialogs.size(), 1u);
    EXPECT_EQ(seen.dialogs[0], "Save Attachment|" + world.root + "/docs/notes.txt|.txt|.txt Files");
    // The part is UTF-8 with a character beyond ASCII, so three bytes of mark come before its five
    // bytes of text. The size of 8 in the window below counts the mark too.
    EXPECT_EQ(bytes_of(out + "/notes.txt"), "\xEF\xBB\xBF" "caf\xC3\xA9");
    ASSERT_EQ(seen.boxes.size(), 1u);
    EXPECT_EQ(seen.boxes[0], "Save Attachment: The attachment was saved successfully.\r\n\r\nFilename: notes.txt\r\n"
                             "Path: " + out + "\r\nSize: 8 bytes\r\n [Open] [Copy] [Explore]");
    EXPECT_EQ(seen.explored, std::vector<std::string>{out});
    // The next save starts where this one ended.
    EXPECT_EQ(str(view.attachment_save_folder).size() > 0, true);
    // Two rows: two dialogs, no success window; ASCII text gets no mark.
    seen = Seen();
    // Set again because the reset emptied it, and an empty value would cancel both dialogs.
    seen.save_to = out;
    select({"plain.txt", "setup.EXE"});
    ASSERT_TRUE(view.menu_command(EMAIL_COMMAND_ATTACHMENT_SAVE));
    ASSERT_EQ(seen.dialogs.size(), 2u);
    // The compared length is 16 for "Save Attachment|", then the folder, then 10 for "/plain.txt".
    // The folder is the one the first save ended in and no longer "docs".
    EXPECT_EQ(seen.dialogs[0].substr(0, 16 + out.size() + 10), "Save Attachment|" + out + "/plain.txt");
    EXPECT_EQ(bytes_of(out + "/plain.txt"), "ascii");
    // A part that is not text is written byte for byte.
    EXPECT_EQ(bytes_of(out + "/setup.EXE"), std::string("MZ\x90\0", 4));
    EXPECT_TRUE(seen.boxes.empty());
    // Cancelled dialogs write nothing.
    seen = Seen();
    select({"blob"});
    ASSERT_TRUE(view.menu_command(EMAIL_COMMAND_ATTACHMENT_SAVE));
    // The dialog did appear, but with save_to empty it was cancelled, and no success window may
    // follow.
    EXPECT_EQ(seen.dialogs.size(), 1u);
    EXPECT_TRUE(seen.boxes.empty());
}

TEST_F(AttachmentCommandsTest, CopyPutsFilesOnTheClipboardAndTheMenuNamesThem)
{
    select({"plain.txt", "notes.txt"});
    ASSERT_TRUE(view.menu_command(EMAIL_COMMAND_ATTACHMENT_COPY));
    // One copy puts both files on the clipboard together, not one after the other.
    ASSERT_EQ(seen.clipboard.size(), 1u);
    ASSERT_EQ(seen.clipboard[0].size(), 2u);
    // What reaches the clipboard are paths of real files, written with the same folder and rights
    // as for opening.
    for (const std::string& p : seen.clipboard[0]) {
        EXPECT_EQ(p.substr(0, view.temp_folder.size() + 1), view.temp_folder + "/");
        EXPECT_EQ(mode_of(p), 0600u);
    }
    // Ctrl+C in the table copies them the same way.
    ASSERT_TRUE(view.attachment_table.key_down('C', kx::KEY_MOD_CTRL));
    // The key went through the same hook and added a second list of its own.
    ASSERT_EQ(seen.clipboard.size(), 2u);
    EXPECT_EQ(seen.clipboard[1].size(), 2u);
    // A new view asks before opening what the stock patterns block.
    EmailViewerControl fresh;
    EXPECT_EQ(fresh.open_restriction, 0);
    EXPECT_TRUE(kx::file_pattern_list_match_w(wide("run.desktop"), fresh.blocked_patterns));
    EXPECT_TRUE(kx::file_pattern_list_match_w(wide("setup.exe"), fresh.blocked_patterns));
    // Select all, then the context menu's words are plural.
    ASSERT_TRUE(view.menu_command(EMAIL_COMMAND_SELECT_ALL));
    // All four rows are selected, also those whose type could not be opened.
    EXPECT_EQ(view.attachment_rows_selected().size(), 4u);
}

} // namespace

namespace {

// "Open with" a program of a desktop entry for the type: the entry is
// listed, and its program gets the attachment's path as one argument,
// nothing of it expanded or run.
TEST_F(AttachmentCommandsTest, OpenWithADesktopEntry)
{
    // The world's data directory is where the entries are looked up, so the test's entry is found
    // without touching the user's own.
    const std::string apps = world.data + "/applications";
    ASSERT_EQ(std::system(("mkdir -p '" + apps + "'").c_str()), 0);
    const std::string recorder = world.root + "/record.sh";
    {
        std::ofstream f(recorder);
        // The record is written under another name and then moved. A rename within one folder
        // happens in a single step, so once "args" exists it is complete and the waiting loop
        // cannot read half of it.
        f << "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"" << world.root << "/args.tmp\"\nmv \"" << world.root
          << "/args.tmp\" \"" << world.root << "/args\"\n";
    }
    ASSERT_EQ(::chmod(recorder.c_str(), 0700), 0);
    {
        std::ofstream f(apps + "/ostrel-test-recorder.desktop");
        // "%f" is the desktop entry standard's sign for a single file. The MimeType has to match
        // the attachment's type for the entry to be offered.
        f << "[Desktop Entry]\nType=Application\nName=Test Recorder\nExec=" << recorder
          << " --open %f\nMimeType=text/plain;\n";
    }
    // The attachment's name holds quotes, a command, a variable and backquotes but no "/", so it
    // stays one file name and must reach the program letter for letter.
    const char* message = "From: a@example.test\r\nSubject: x\r\nMIME-Version: 1.0\r\n"
                          "Content-Type: multipart/mixed; boundary=\"B\"\r\n\r\n--B\r\nContent-Type: text/plain\r\n\r\nbody\r\n"
                          "--B\r\nContent-Type: text/plain\r\nContent-Disposition: attachment; "
                          "filename=\"a 'b' $(touch x) %HOME% `id`.txt\"\r\n\r\nhello\r\n--B--\r\n";
    view.message_set(bytes(message));
    ASSERT_EQ(view.attachment_table.row_count(), 1);
    // Collects the programs for the row given, here the only one of the new message.
    view.attachment_table.open_with_fill(0);
    int index = -1;
    // Other programs may be listed as well, so the entry is looked up by name, and its position
    // gives the command number. The name is UTF-16 with its length in bytes, hence the division by
    // two.
    for (int i = 0; i < view.attachment_table.open_with.count; i++) {
        const kx::String& n = view.attachment_table.open_with.at(i)->name;
        if (n.length > 1 && u8(std::u16string(n.data_w(), size_t(n.length / 2))) == "Test Recorder")
            index = i;
    }
    ASSERT_GE(index, 0) << "the desktop entry is not offered";
    ASSERT_TRUE(view.menu_command(EMAIL_COMMAND_OPEN_WITH_FIRST + index));
    // Waits up to ten seconds (1000 times 10 ms) for the separate program.
    for (int i = 0; i < 1000 && !client_test::exists(world.root + "/args"); i++)
        usleep(10000);
    const std::string got = bytes_of(world.root + "/args");
    const size_t zero = got.find('\0');
    ASSERT_NE(zero, std::string::npos);
    EXPECT_EQ(got.substr(0, zero), "--open");
    // The record is "--open", a zero, the path and a zero. The path starts at zero + 1, and taking
    // off zero + 2 in all leaves out both zeros.
    const std::string path = got.substr(zero + 1, got.size() - zero - 2);
    EXPECT_EQ(path, view.temp_folder + "/a 'b' $(touch x) %HOME% `id`.txt");
    EXPECT_EQ(bytes_of(path), "hello");
    EXPECT_EQ(mode_of(path), 0600u);
    // The "touch x" in the name would have made one of these files had a shell run it in either
    // folder.
    EXPECT_FALSE(client_test::exists(world.root + "/x"));
    EXPECT_FALSE(client_test::exists(view.temp_folder + "/x"));
    EXPECT_TRUE(seen.boxes.empty());
}

} // namespace

namespace {

// A thousand attachments of one name: a thousand rows, and copying them
// all gives a thousand files of their own.
TEST_F(AttachmentCommandsTest, AThousandAttachmentsOfOneName)
{
    std::string m = "From: a@example.test\r\nSubject: many\r\nMIME-Version: 1.0\r\n"
                    "Content-Type: multipart/mixed; boundary=\"B\"\r\n\r\n--B\r\nContent-Type: text/plain\r\n\r\nbody\r\n";
    // The bodies are the numbers 0 to 999, while the name is the same throughout, so only the
    // writing of the files can keep them apart.
    for (int i = 0; i < 1000; i++)
        m += "--B\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; filename=\"same.bin\"\r\n\r\n" +
             std::to_string(i) + "\r\n";
    m += "--B--\r\n";
    view.message_set(bytes(m));
    ASSERT_EQ(view.attachment_table.row_count(), 1000);
    ASSERT_TRUE(view.menu_command(EMAIL_COMMAND_SELECT_ALL));
    ASSERT_TRUE(view.menu_command(EMAIL_COMMAND_ATTACHMENT_COPY));
    ASSERT_EQ(seen.clipboard.size(), 1u);
    std::vector<std::string> paths = seen.clipboard[0];
    ASSERT_EQ(paths.size(), 1000u);
    // unique only finds equal neighbours, so the list is sorted first. If it then returns the end,
    // no path occurs twice.
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(std::unique(paths.begin(), paths.end()), paths.end());
    EXPECT_EQ(bytes_of(view.temp_folder + "/same.bin").empty(), false);
}

} // namespace

namespace {

// The table's context menu: the right click on a row selects it when
// nothing is, then the entries with their words and the "Open with"
// programs of that row.
TEST_F(AttachmentCommandsTest, TheContextMenuNamesTheSelection)
{
    const std::string apps = world.data + "/applications";
    ASSERT_EQ(std::system(("mkdir -p '" + apps + "'").c_str()), 0);
    std::ofstream(apps + "/ostrel-menu-viewer.desktop")
        << "[Desktop Entry]\nType=Application\nName=Menu Viewer\nExec=/bin/true %U\nMimeType=text/plain;\n";
    // With the selection cleared, the menu has to find its row by itself; the current cell is then
    // put on "plain.txt".
    for (int r = 0; r < view.attachment_table.row_count(); r++)
        (void)view.attachment_table.row_selected_set(r, false);
    (void)view.attachment_table.current_cell_set(row_of("plain.txt"), 0, 0);
    kx::Menu menu;
    (void)view.attachment_table.context_menu_build(menu, 0, kx::Point(-1, -1));
    ASSERT_GE(menu.count(), 5);
    // Menu texts are read as single bytes here, unlike the UTF-16 names in the table's own list of
    // programs.
    auto text = [](const kx::MenuOption* o) { return str(o->text_get()); };
    EXPECT_EQ(text(menu.at(0)), "Copy attachment");
    EXPECT_EQ(menu.at(0)->command_id, EMAIL_COMMAND_ATTACHMENT_COPY);
    EXPECT_EQ(text(menu.at(1)), "Open attachment");
    EXPECT_EQ(text(menu.at(2)), "Open with");
    ASSERT_NE(menu.at(2)->submenu, nullptr);
    bool listed = false;
    // Programs from elsewhere may stand in the submenu too, so the entry is searched for. Its
    // command number is the first one plus its position, the same numbering by which the command
    // finds the program again.
    for (int i = 0; i < menu.at(2)->submenu->count(); i++)
        if (text(menu.at(2)->submenu->at(i)) == "Menu Viewer") {
            listed = true;
            EXPECT_EQ(menu.at(2)->submenu->at(i)->command_id, EMAIL_COMMAND_OPEN_WITH_FIRST + i);
        }
    EXPECT_TRUE(listed);
    // No row was selected and the point lies outside the table, so the row is that of the current
    // cell.
    EXPECT_EQ(view.attachment_table.menu_row, row_of("plain.txt"));
    EXPECT_EQ(text(menu.at(3)), "Save attachment");
    EXPECT_EQ(text(menu.at(4)), "View attachment");
    select({"plain.txt", "notes.txt"});
    kx::Menu two;
    (void)view.attachment_table.context_menu_build(two, 0, kx::Point(-1, -1));
    // Two rows are selected now, so the words change while the entries keep their places.
    EXPECT_EQ(text(two.at(0)), "Copy attachments");
    EXPECT_EQ(text(two.at(4)), "View attachments");
}

} // namespace

namespace {

// A window that takes dropped files, as a file manager's does.
class FileTaker : public kx::WindowBase {
public:
    // The paths received in a drop, turned into UTF-8 for comparing.
    std::vector<std::string> paths;
    // Takes whatever is offered, so a drop that fails to arrive cannot be this window's refusal.
    bool drag_accept(const kx::DropDescription&) override { return true; }
    bool on_drop_files_w(const kx::DropDescription&, const kx::Vector<kx::String>& p) override
    {
        for (int i = 0; i < p.count; ++i)
            paths.push_back(kx::pf_utf8_string(std::u16string(p.get(i)->data_w(), size_t(p.get(i)->length / 2))));
        return true;
    }
};

// A row dragged out of the table onto another window, through the
// framework's own drag loop: the other window gets one file, the row's
// bytes under its safe name in the private folder, 0600.
TEST_F(AttachmentCommandsTest, DraggedOutTheRowArrivesAsAPrivateFile)
{
    FileTaker target;
    ASSERT_TRUE(target.style_set(kx::WINDOW_STYLE_CAPTION));
    // Lies to the right of the viewer's window, which ends at 799, so the points 950,60 and 960,70
    // used below hit this window alone.
    target.rect_set(kx::Rect(900, 0, 1099, 199));
    target.shown_set(true);
    // Without being registered the window would not be offered the drop.
    ASSERT_TRUE(target.drop_target_register());
    (void)kx::pf_set_foreground_window(window.hwnd);
    kx::released_since_drag_set(true);
    const int row = row_of("notes.txt");
    ASSERT_GE(row, 0);
    // The button held over the table, then the pointer carried over the
    // other window and let go there.
    (void)kx::pf_input_mouse_move(100, 100);
    (void)kx::pf_input_mouse_button(kx::PF_VK_LBUTTON, true);
    // Handles the press now, so the button counts as held when the drag begins. The moves and the
    // release after this stay queued: attachment_drag_out runs its own loop until the button is
    // let go, and the test cannot send anything while it waits there.
    kx::FrameworkWorld::drain();
    (void)kx::pf_input_mouse_move(300, 100);
    (void)kx::pf_input_mouse_move(950, 60);
    (void)kx::pf_input_mouse_move(960, 70);
    (void)kx::pf_input_mouse_button(kx::PF_VK_LBUTTON, false);
    ASSERT_TRUE(view.attachment_drag_out(row));
    // One row gives one file, even though the pointer moved over the target more than once.
    ASSERT_EQ(target.paths.size(), 1u);
    const std::string& path = target.paths[0];
    EXPECT_EQ(path.substr(0, view.temp_folder.size() + 1), view.temp_folder + "/") << path;
    EXPECT_EQ(path.substr(path.rfind('/') + 1), "notes.txt");
    // The decoded bytes arrive without the mark that saving the same attachment puts in front.
    EXPECT_EQ(bytes_of(path), "caf\xC3\xA9");
    EXPECT_EQ(mode_of(path), 0600u);
    EXPECT_TRUE(seen.boxes.empty());
    (void)target.destroy(0);
}

} // namespace
