// The compose window's File menu headless: a message exported, imported
// into a new window and exported again keeps its headers, bodies and
// attachments (Python's email package compares them); the import's rules
// for fields that are already filled, Reply-To, Importance and a signed
// message; export without a text part made from HTML; View MIME showing
// what Send builds; files that cannot be read or written; the pictures of
// an imported message as files of the window's own; and the shutdown
// question's Save.

#include "client/compose/compose_window.h"
#include "client/compose/template_compose_window.h"
#include "client/viewer/attachment_viewer_window.h"
#include "window/kx_menu.h"
#include "system/clipboard/kx_clipboard.h"
#include <cstring>

#include "message/kx_cracked_email.h"
#include "platform/text/pf_text_string.h"
#include "system/process/kx_pump.h"
#include "system/shell/kx_shell_folders.h"
#include "tests/controls/controls_world.h"
#include "tests/message/python_pipe.h"
#include "tests/support/file_text.h"
#include "tests/support/test_world.h"
#include "window/kx_message_box.h"
#include "controls/windows/kx_message_window.h"
#include "dialogs/kx_busy_window.h"
#include "platform/win/pf_win.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace ostrel;

namespace {

// Each message box as "title|text", in the order shown. SetUp empties it, and several tests also
// clear it between steps so that a count or index means the latest step alone.
std::vector<std::string> g_boxes;
// Stands in for the message box through the hook SetUp installs. A request carries its strings
// either wide or narrow, as r.wide says. Both forms are stored as UTF-8 in the same layout, so a
// test compares them without knowing which was used. A null title or text becomes an empty string,
// because building a std::string from null is undefined.
int box_recorder(const kx::MessageBoxRequest& r)
{
    if (r.wide)
        g_boxes.push_back(kx::pf_utf8_string(r.title_w ? r.title_w : u"") + "|" +
                          kx::pf_utf8_string(r.text_w ? r.text_w : u""));
    else
        g_boxes.push_back(std::string(r.title ? r.title : "") + "|" + (r.text ? r.text : ""));
    return -1;
}
// The MIME text of each message that Send handed over. A test for a sent message looks here, and
// an empty list means Send did not reach this step.
std::vector<std::string> g_handed;
// Takes the place of the step that passes a finished message on. Returning true tells Send the
// message was accepted. An empty MIME is still pushed, as "", so the size of g_handed counts calls
// and not just messages with content.
bool recording_hand_over(ComposeWindow&, kx::String& mime, kx::String&)
{
    g_handed.push_back(mime.length > 0 ? std::string(mime.data, size_t(mime.length)) : "");
    return true;
}
// The dialog's answer (empty: cancelled) and the paths it was opened with.
std::string g_dialog_answer;
// One entry for each file dialog, "save:" or "open:" followed by the path the window suggested.
std::vector<std::string> g_dialog_starts;
// The path is both input and output: it comes in as the place to start from and goes out as the
// chosen file. The start is recorded before the answer is looked at, so a cancelled dialog leaves
// an entry too. A test can then check the suggested path by cancelling.
bool scripted_dialog(ComposeWindow&, bool save, kx::String& path)
{
    g_dialog_starts.push_back(std::string(save ? "save:" : "open:") +
                              (path.length > 0 ? std::string(path.data, size_t(path.length)) : ""));
    if (g_dialog_answer.empty())
        return false;
    path = kx::String::from_cstr(g_dialog_answer.c_str());
    return true;
}
// What View MIME would have shown, as "title|text".
std::vector<std::string> g_shown;
// Title and text are joined with one "|", so a test gets the text back by cutting off the title's
// length plus one.
void recording_show(ComposeWindow&, const char* title, const kx::String& text)
{
    g_shown.push_back(std::string(title) + "|" + (text.length > 0 ? std::string(text.data, size_t(text.length)) : ""));
}
// The answer to the first question of a test. SetUp does not reset it, so a test that expects a
// question sets it itself, and the value stays for later questions in that test.
int g_shutdown_answer = COMPOSE_SHUTDOWN_CANCEL;
// Questions since the last reset. It also decides the answer given, so a test that asks a second
// time on purpose sets it back to 0 first.
int g_questions = 0;
// Runs for each kx::MessageWindow shown while the fixture's hook is set, not just for the shutdown
// question; the attachment test uses it for "Deselect All". The count goes up before the
// comparison, so the first question sees 1 and gets g_shutdown_answer.
void answer_question(kx::MessageWindow& m)
{
    ++g_questions;
    // The second question (after a failed save) is cancelled.
    m.answer(g_questions > 1 ? COMPOSE_SHUTDOWN_CANCEL : g_shutdown_answer);
}

// Copies by length and not up to a zero byte, so attachment data with zeros inside compares in
// full. Empty or null data gives "".
std::string s8(const kx::String& s) { return s.length > 0 && s.data ? std::string(s.data, size_t(s.length)) : ""; }
std::string u8(const std::u16string& s) { return kx::pf_utf8_string(s); }

// What Python's email package finds in a message: its headers, bodies and
// each attachment's name, type, charset and digest, one item a line.
std::string summary_of(const std::string& mime)
{
    // Differences that do not matter are levelled before printing: CRLF becomes LF and trailing
    // space is cut in the text body, and runs of white space in the HTML become one space. repr
    // keeps a body of several lines on one line. An absent header prints as "Name=" and an absent
    // body as "-", so a test can ask for the absence. The attachment digest is taken over the
    // decoded bytes, so a change of transfer encoding alone does not show.
    const std::string script =
        "import sys, email, email.policy, hashlib\n"
        "m = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=email.policy.default)\n"
        "for h in ('From', 'To', 'Cc', 'Subject', 'Reply-To', 'Importance', 'Sensitivity', 'X-DSN'):\n"
        "    print('%s=%s' % (h, m.get(h, '')))\n"
        "t = m.get_body(('plain',)); h = m.get_body(('html',))\n"
        "print('text=' + (repr(t.get_content().replace('\\r\\n', '\\n').rstrip()) if t else '-'))\n"
        "print('html=' + (repr(' '.join(h.get_content().split())) if h else '-'))\n"
        "for p in m.iter_attachments():\n"
        "    d = p.get_payload(decode=True)\n"
        "    print('att=%s|%s|%s|%s' % (p.get_filename(), p.get_content_type(), p.get_content_charset(),"
        " hashlib.sha256(d).hexdigest()))\n";
    std::string out;
    // A failed run is reported here with the script's output, and the caller still gets that
    // output, so its own comparison then fails with the same text in view.
    EXPECT_TRUE(python_pipe::run(script, mime, out)) << out;
    return out;
}

// The fixture swaps the parts of the compose window that would wait for a user for the recorders
// above: message boxes, hand-over, file dialog, text display and questions. Each setter returns
// the hook it replaced. SetUp keeps these and TearDown puts them back in reverse order, so nothing
// leaks into the tests that run afterwards in the same process. Each test also gets a folder of
// its own.
class ComposeFileTest : public kx::controls_world::ControlsTest {
public:
    void SetUp() override
    {
        ControlsTest::SetUp();
        // The records are globals that outlive a test, so they are emptied here, before the hooks
        // that fill them are installed.
        g_boxes.clear();
        g_handed.clear();
        g_shown.clear();
        g_dialog_starts.clear();
        g_dialog_answer.clear();
        g_questions = 0;
        previous_box = kx::message_box_hook_set(box_recorder);
        previous_hand_over = compose_hand_over_set(recording_hand_over);
        previous_dialog = compose_file_dialog_set(scripted_dialog);
        previous_show = compose_text_show_set(recording_show);
        previous_shown = kx::MessageWindow::shown_hook_set(answer_question);
        // mkdtemp writes the unique name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/ostrel-file-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        // Set only after mkdtemp has succeeded. Until then dir is empty, which TearDown takes to
        // mean there is no folder to remove.
        dir = pattern;
    }
    void TearDown() override
    {
        // The hooks go back before the base class takes down its world, so that teardown runs with
        // the hooks it was set up with.
        kx::MessageWindow::shown_hook_set(previous_shown);
        compose_text_show_set(previous_show);
        compose_file_dialog_set(previous_dialog);
        compose_hand_over_set(previous_hand_over);
        kx::message_box_hook_set(previous_box);
        if (!dir.empty())
            (void)std::system(("rm -rf '" + dir + "'").c_str());
        ControlsTest::TearDown();
    }
    // Returns void because the ASSERT macros leave a function with a plain return. A failure
    // therefore ends this helper and marks the test as failed, but the caller's next line still
    // runs.
    static void open(ComposeWindow& w)
    {
        ASSERT_TRUE(w.window_setup(nullptr, "New Message"));
        kx::messages_pump_no_input();
    }
    // Runs the window's own export with the dialog answered, then reads the file back from disk,
    // so a test checks what was written and not what the window holds. g_dialog_answer keeps the
    // path afterwards: later dialogs get the same answer until a test changes or clears it.
    std::string exported(ComposeWindow& w, const std::string& name)
    {
        g_dialog_answer = dir + "/" + name;
        EXPECT_TRUE(w.export_dialog());
        return test_world::read_all(g_dialog_answer);
    }
    // Puts a file into the test's folder and returns its full path, ready to be attached or
    // pasted. TearDown removes it with the folder.
    std::string file(const std::string& name, const std::string& bytes)
    {
        const std::string path = dir + "/" + name;
        test_world::write_file(path, bytes);
        return path;
    }

    kx::MessageBoxHook previous_box = nullptr;
    ComposeHandOver previous_hand_over = nullptr;
    ComposeFileDialog previous_dialog = nullptr;
    ComposeTextShow previous_show = nullptr;
    kx::MessageWindow::ShownHook previous_shown = nullptr;
    std::string dir;
};

// Values outside ASCII sit in the places where encoding can go wrong: a sender's name, a
// recipient's name, the subject (with a character beyond 16 bits and right-to-left text), both
// bodies and a file name. The second window starts fresh, so whatever it exports can only have
// come from the file.
TEST_F(ComposeFileTest, AnExportedMessageImportsAndExportsAgainUnchanged)
{
    std::string first;
    {
        ComposeWindow w;
        open(w);
        w.from_field.text_set_w(u"Ann \u00c5berg <ann@example.test>");
        w.to_field.text_set_w(u"bob@example.net, \u738b\u5c0f\u660e <wang@example.cn>");
        w.cc_field.text_set_w(u"carol@example.org");
        w.subject_field.text_set_w(u"Quarterly figures \U0001F4C8 \u0645\u0631\u062d\u0628\u0627");
        w.reply_to_check.checked_set(true);
        w.reply_to_field.enabled_set(true);
        w.reply_to_field.text_set_w(u"replies@example.test");
        w.importance_check.checked_set(true);
        // The selection itself is asserted, because without "High" in the list the later check for
        // "Importance=High" would fail for a reason that is hard to see.
        ASSERT_TRUE(w.importance_list.text_select("High"));
        w.text_body_set(u"Hello Bob,\r\nthe figures: \u20ac 1.200.\r\n");
        w.html_body_set("<html><body><p>Hello <b>Bob</b>, the figures: &#8364; 1.200.</p></body></html>");
        ASSERT_TRUE(w.attachment_add_file_w(kx::pf_utf16_string(file("figures.csv", "q,total\r\nQ3,1200\r\n")), 0));
        // The data begins with a zero byte, so its length of 4 is given; without it the string
        // would end at once and the attachment would be empty.
        ASSERT_TRUE(w.attachment_add_file_w(
            kx::pf_utf16_string(file("\xe6\x8a\xa5\xe5\x91\x8a.bin", std::string("\x00\x01\xff\xfe", 4))), 0));
        first = exported(w, "first.eml");
        ASSERT_FALSE(first.empty());
        // View MIME shows the message as Send builds it.
        w.mime_view();
        ASSERT_EQ(g_shown.size(), 1u);
        EXPECT_EQ(g_shown[0].rfind("View MIME|", 0), 0u);
        ASSERT_TRUE(w.send());
        ASSERT_EQ(g_handed.size(), 1u);
        // "View MIME|" is ten characters, so substr(10) is the message alone. The two are compared
        // by summary and not byte by byte, because View MIME and Send each build the message, and
        // details such as boundaries may differ without meaning anything.
        EXPECT_EQ(summary_of(g_shown[0].substr(10)), summary_of(g_handed[0]));
    }
    ComposeWindow again;
    open(again);
    // import_file gives 0 for success. A file that cannot be read gives another value, as the test
    // of missing files checks.
    ASSERT_EQ(again.import_file((dir + "/first.eml").c_str()), 0);
    EXPECT_TRUE(g_boxes.empty());
    // The view chosen follows the bodies found. Across these tests a message with HTML gives 4,
    // one with text alone gives 1, and the template window's empty start gives 0.
    EXPECT_EQ(again.initial_view, 4);
    EXPECT_TRUE(again.reply_to_check.is_checked());
    EXPECT_TRUE(again.importance_check.is_checked());
    EXPECT_EQ(again.attachments.count, 2);
    EXPECT_EQ(again.attachment_table.row_count(), 2);
    const std::string second = exported(again, "second.eml");
    const std::string a = summary_of(first), b = summary_of(second);
    EXPECT_EQ(a, b);
    // Equal summaries prove only that the second export matches the first; something lost in both
    // would go unnoticed. So the first is searched for what was typed in. One side is enough,
    // since the two were just found equal. The attachment entries end after the type and leave
    // charset and digest to the comparison above.
    for (const char* want : {"Subject=Quarterly figures \xf0\x9f\x93\x88", "Importance=High",
                             "Reply-To=replies@example.test", "att=figures.csv|text/csv|",
                             "att=\xe6\x8a\xa5\xe5\x91\x8a.bin|application/octet-stream|", "Hello <b>Bob</b>",
                             "text='Hello Bob,\\nthe figures: \xe2\x82\xac 1.200.'"})
        EXPECT_NE(a.find(want), std::string::npos) << want << "\n" << a;
}

TEST_F(ComposeFileTest, TheImportsRulesForFieldsOptionsAndSignatures)
{
    // The outer multipart/signed holds a multipart/mixed with the text and one real attachment,
    // and beside it the signature. The import has to look through the outer layer and tell the two
    // attachments apart. The byte E9 in notes.txt is "é" in iso-8859-1 and is not valid UTF-8, so
    // the charset has to be kept for the text to stay readable.
    const std::string signed_message =
        "From: Dana <dana@example.test>\r\n"
        "To: eve@example.test\r\n"
        "Subject: Signed\r\n"
        "Importance: Urgent\r\n"
        "Sensitivity: Private\r\n"
        "Disposition-Notification-To: dana@example.test\r\n"
        "X-DSN: 2\r\n"
        "MIME-Version: 1.0\r\n"
        "Content-Type: multipart/signed; protocol=\"application/pkcs7-signature\"; boundary=\"s1\"\r\n"
        "\r\n"
        "--s1\r\n"
        "Content-Type: multipart/mixed; boundary=\"m1\"\r\n"
        "\r\n"
        "--m1\r\n"
        "Content-Type: text/plain; charset=utf-8\r\n"
        "\r\n"
        "Signed text.\r\n"
        "--m1\r\n"
        "Content-Type: text/plain; charset=iso-8859-1; name=\"notes.txt\"\r\n"
        "Content-Disposition: attachment; filename=\"notes.txt\"\r\n"
        "\r\n"
        "caf\xe9\r\n"
        "--m1--\r\n"
        "--s1\r\n"
        "Content-Type: application/pkcs7-signature; name=\"smime.p7s\"\r\n"
        "Content-Disposition: attachment; filename=\"smime.p7s\"\r\n"
        "Content-Transfer-Encoding: base64\r\n"
        "\r\n"
        "AAECAw==\r\n"
        "--s1--\r\n";
    ComposeWindow w;
    open(w);
    // To, Subject and CC are filled beforehand because each meets another rule. The message has a
    // To that must not replace this one, a Subject that must, and no CC at all.
    w.to_field.text_set_w(u"kept@example.test");
    w.subject_field.text_set_w(u"Old subject");
    w.cc_field.text_set_w(u"cc-kept@example.test");
    w.reply_to_check.checked_set(true);
    w.reply_to_field.enabled_set(false);
    // Checked beforehand so that the later check means something: an import that merely ignored
    // the unknown value "Urgent" would leave the box on.
    w.importance_check.checked_set(true);
    w.load_message_text(kx::String::from_cstr(signed_message.c_str()));
    // A filled To stays; a present Subject replaces, a missing CC leaves
    // the field.
    EXPECT_EQ(u8(w.to_field.units_get()), "kept@example.test");
    EXPECT_EQ(u8(w.from_field.units_get()), "Dana <dana@example.test>");
    EXPECT_EQ(u8(w.subject_field.units_get()), "Signed");
    EXPECT_EQ(u8(w.cc_field.units_get()), "cc-kept@example.test");
    // No Reply-To: the box cleared, the field emptied.
    EXPECT_FALSE(w.reply_to_check.is_checked());
    EXPECT_EQ(u8(w.reply_to_field.units_get()), "");
    // "Urgent" is no entry of the list; "Private" is one.
    EXPECT_FALSE(w.importance_check.is_checked());
    EXPECT_TRUE(w.sensitivity_check.is_checked());
    // Set by the Disposition-Notification-To header, as the next box is by X-DSN.
    EXPECT_TRUE(w.receipt_check.is_checked());
    EXPECT_TRUE(w.dsn_check.is_checked());
    // The signature is no attachment; the text attachment keeps its charset.
    ASSERT_EQ(w.attachments.count, 1);
    EXPECT_EQ(u8(w.attachment_filename_w(0)), "notes.txt");
    EXPECT_EQ(w.initial_view, 1);
    std::string text = u8(w.text_body.units_get());
    EXPECT_NE(text.find("Signed text."), std::string::npos) << text;
    ASSERT_TRUE(w.send());
    ASSERT_EQ(g_handed.size(), 1u);
    const std::string sent = summary_of(g_handed[0]);
    // Goes on to the sent message, to show that the imported charset is used when the part is
    // built again and is not just kept in the window.
    EXPECT_NE(sent.find("att=notes.txt|text/plain|iso-8859-1|"), std::string::npos) << sent;
    EXPECT_EQ(sent.find("smime.p7s"), std::string::npos) << sent;
    // The number the message came with goes out again, although the window shows it as a mere
    // check box.
    EXPECT_NE(sent.find("X-DSN=2"), std::string::npos) << sent;

    // Text that is no message fills what it can and says nothing.
    ComposeWindow junk;
    // The multipart has neither a From nor a closing boundary, and its one part ends in the
    // middle. What was readable still arrives, and the empty g_boxes shows that the import did not
    // complain.
    open(junk);
    junk.load_message_text(kx::String::from_cstr(
        "Subject: half\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\n"
        "cut off"));
    EXPECT_EQ(u8(junk.subject_field.units_get()), "half");
    EXPECT_NE(u8(junk.text_body.units_get()).find("cut off"), std::string::npos);
    EXPECT_EQ(g_boxes.size(), 0u);
}

// Export and Send differ here on purpose: the file keeps the message as written, with HTML alone,
// while Send adds a plain text part for readers that need one. Both are checked on one window, so
// the export cannot have left a text part behind.
TEST_F(ComposeFileTest, ExportKeepsAnHtmlOnlyMessageWithoutATextPart)
{
    ComposeWindow w;
    open(w);
    w.from_field.text_set_w(u"ann@example.test");
    w.to_field.text_set_w(u"bob@example.net");
    w.html_body_set("<html><body><p>Only <i>HTML</i>.</p></body></html>");
    // The first dialog opens in the documents folder.
    const std::string saved = exported(w, "html.eml");
    ASSERT_EQ(g_dialog_starts.size(), 1u);
    // The folder may come with or without its final slash. It is brought to one form here, since
    // the dialog's start ends in a slash.
    std::string documents = s8(kx::documents_folder());
    if (documents.empty() || documents.back() != '/')
        documents += '/';
    EXPECT_EQ(g_dialog_starts[0], "save:" + documents);
    const std::string s = summary_of(saved);
    // "-" is what summary_of prints when no plain body is found.
    EXPECT_NE(s.find("text=-"), std::string::npos) << s;
    EXPECT_NE(s.find("Only <i>HTML</i>."), std::string::npos) << s;
    // The next one starts at the file used.
    g_dialog_answer.clear();
    // Cancelled, as the answer was just cleared. The window is left as it was, and the dialog's
    // start is recorded all the same.
    w.import_dialog();
    ASSERT_EQ(g_dialog_starts.size(), 2u);
    EXPECT_EQ(g_dialog_starts[1], "open:" + dir + "/html.eml");
    // Send itself still makes the text part.
    ASSERT_TRUE(w.send());
    // The text is the HTML with its tags dropped.
    EXPECT_NE(summary_of(g_handed[0]).find("text='Only HTML.'"), std::string::npos) << summary_of(g_handed[0]);
}

// Each failure is checked from three sides: the box shown, the value returned and the window's
// content. A failed import must not leave the fields half filled.
TEST_F(ComposeFileTest, FilesThatCannotBeReadOrWrittenAreReportedAndChangeNothing)
{
    ComposeWindow w;
    open(w);
    w.subject_field.text_set_w(u"Keep me");
    w.text_body_set(u"Body stays.");
    const std::string missing = dir + "/gone.eml";
    g_dialog_answer = missing;
    w.import_dialog();
    ASSERT_EQ(g_boxes.size(), 1u);
    // rfind with position 0 tests for a prefix. After the blank line comes the reason for the
    // failure, whose wording is not fixed here.
    EXPECT_EQ(g_boxes[0].rfind("Error|Failed to load email from \"" + missing + "\"\r\n\r\n", 0), 0u) << g_boxes[0];
    // The path is remembered even though the load failed.
    EXPECT_EQ(s8(w.message_file_path), missing);
    EXPECT_EQ(u8(w.subject_field.units_get()), "Keep me");
    EXPECT_EQ(u8(w.text_body.units_get()), "Body stays.");
    EXPECT_NE(w.import_file(missing.c_str()), 0);

    // A folder that does not exist cannot take the file; a file already
    // there is left whole by a failed save.
    g_boxes.clear();
    // The folder is missing, not just the file, so the file cannot be created.
    g_dialog_answer = dir + "/no/such/folder/out.eml";
    EXPECT_FALSE(w.export_dialog());
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].rfind("Error|Failed to save email to \"" + g_dialog_answer + "\"\r\n\r\n", 0), 0u)
        << g_boxes[0];
    // Cancelled: false, nothing written.
    g_boxes.clear();
    g_dialog_answer.clear();
    // A cancelled export returns false just as a failed one does. What tells them apart is the
    // box, which is absent here.
    EXPECT_FALSE(w.export_dialog());
    EXPECT_TRUE(g_boxes.empty());
}

// Follows the files behind an imported message's pictures through their life: written when the
// message is loaded, found by content id, put into the HTML as file addresses, deleted by the next
// load and deleted again when the window goes.
TEST_F(ComposeFileTest, AnImportedMessagesPicturesAreFilesOfTheWindowsOwn)
{
    // The picture's name tries to climb out of its folder with "../../", and its Content-ID has
    // capital letters. The first must not reach the path of the file written, and the second must
    // still match the reference in the HTML.
    const std::string message =
        "From: ann@example.test\r\n"
        "Subject: Picture\r\n"
        "MIME-Version: 1.0\r\n"
        "Content-Type: multipart/related; boundary=\"r1\"\r\n"
        "\r\n"
        "--r1\r\n"
        "Content-Type: text/html; charset=utf-8\r\n"
        "\r\n"
        "<html><body><p>\xc3\x9c look: <img src=\"cid:Dot@Example\"></p></body></html>\r\n"
        "--r1\r\n"
        "Content-Type: image/png; name=\"../../dot.png\"\r\n"
        "Content-ID: <Dot@Example>\r\n"
        "Content-Disposition: inline; filename=\"../../dot.png\"\r\n"
        "Content-Transfer-Encoding: base64\r\n"
        "\r\n"
        "iVBORw0KGgo=\r\n"
        "--r1--\r\n";
    std::string path;
    {
        ComposeWindow w;
        open(w);
        w.load_message_text(kx::String::from_cstr(message.c_str()));
        EXPECT_EQ(w.initial_view, 4);
        ASSERT_EQ(w.attachments.count, 1);
        kx::String html;
        // U+00DC is 220 in decimal, so the two UTF-8 bytes C3 9C of the message come back as
        // "&#220;".
        w.html_body_get(html);
        // Outside ASCII as a character reference.
        EXPECT_NE(s8(html).find("&#220; look"), std::string::npos) << s8(html);
        // The key is the Content-ID without its angle brackets and in lower case: "<Dot@Example>"
        // is found as "dot@example".
        const kx::String* file = w.temp_files.find_value(kx::String::from_cstr("dot@example"));
        ASSERT_NE(file, nullptr);
        path = s8(*file);
        EXPECT_EQ(path.find(".."), std::string::npos) << path;
        EXPECT_NE(path.find("dot"), std::string::npos) << path;
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        // Readable and writable by the owner alone, since the temporary folder may be shared and
        // the picture belongs to a private message.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // The base64 text decodes to these eight bytes, the PNG signature. They make no complete
        // picture, which is enough here, as the file only has to hold the part's bytes.
        EXPECT_EQ(test_world::read_all(path), std::string("\x89PNG\r\n\x1a\n", 8));
        // Returns how many references were replaced and changes the string passed in.
        // "cid:Dot@Example" is matched although the key is in lower case.
        EXPECT_EQ(w.html_pictures_resolve(html), 1);
        EXPECT_NE(s8(html).find("src=\"file://" + path + "\""), std::string::npos) << s8(html);
        // Loading another message deletes the files of the first.
        w.load_message_text(kx::String::from_cstr("Subject: plain\r\n\r\ntext\r\n"));
        EXPECT_NE(stat(path.c_str(), &st), 0);
        // Loaded once more so that the window holds a file when it is destroyed. path then names
        // this second file, and that is the one looked for after the block.
        w.load_message_text(kx::String::from_cstr(message.c_str()));
        path = s8(*w.temp_files.find_value(kx::String::from_cstr("dot@example")));
        ASSERT_EQ(stat(path.c_str(), &st), 0);
    }
    // The window took its files with it.
    struct stat st {};
    // stat has to fail: the destructor at the end of the block deletes what the last load wrote.
    EXPECT_NE(stat(path.c_str(), &st), 0);
}

// A message file opened for editing in each form its text may come in:
// Preview and Edit both show "Grüße" and its two "cid:" pictures (each 300
// pixels tall, drawn side by side), also in Preview after an edit in Edit, whose write-back
// gives the source 8-bit text and leaves the pictures' references alone.
TEST_F(ComposeFileTest, AnEditedFilesPreviewAndEditShowItsTextAndItsPictures)
{
    const std::string png = dir + "/tall.png";
    // Writes a PNG 4 pixels wide and 300 high. Each row is a filter byte of 0 and 12 bytes of
    // colour, 4 pixels of 3 bytes, repeated 300 times. The backslashes pass through two readers
    // before Python sees them: four in this source are two in the command, and the shell's double
    // quotes make them one.
    const std::string make = "/usr/bin/python3 -c \"import zlib,struct,sys\n"
                             "def c(t,d): return struct.pack('>I',len(d))+t+d+struct.pack('>I',zlib.crc32(t+d))\n"
                             "raw=b''.join(b'\\\\x00'+b'\\\\x80'*12 for _ in range(300))\n"
                             "open(sys.argv[1],'wb').write(b'\\\\x89PNG\\\\r\\\\n\\\\x1a\\\\n'+c(b'IHDR',struct.pack('>IIBBBBB',4,300,8,2,0,0,0))"
                             "+c(b'IDAT',zlib.compress(raw))+c(b'IEND',b''))\" " +
                             png;
    ASSERT_EQ(std::system(make.c_str()), 0);
    std::string base64;
    ASSERT_TRUE(python_pipe::run("import base64,sys; sys.stdout.write(base64.b64encode(open(sys.argv[1],'rb').read()).decode())",
                                 test_world::read_all(png), base64));
    ASSERT_FALSE(base64.empty());
    // The literal is split before the "e" because a hex escape takes as many hex digits as follow,
    // and "e" is one. The same holds for the other splits below.
    const std::string greeting = "Gr\xc3\xbc\xc3\x9f" "e";
    struct Form {
        const char* charset;
        std::string text;
    };
    // The first two forms have the same bytes under different labels, since "ü" and "ß" have the
    // same codes in both charsets. The third has two bytes for each. All of them have to end up as
    // the one UTF-8 greeting.
    const Form forms[] = {{"windows-1252", "Gr\xfc\xdf" "e"}, {"iso-8859-1", "Gr\xfc\xdf" "e"}, {"utf-8", greeting}};
    // With pictures false only the two img tags are left out; the image parts stay. The two
    // messages then differ in nothing but what is drawn, so a difference in height comes from the
    // pictures.
    const auto message_of = [&](const Form& f, bool pictures) {
        std::string m = "From: ann@example.test\r\nSubject: Greetings\r\nMIME-Version: 1.0\r\n"
                        "Content-Type: multipart/related; boundary=\"r1\"\r\n\r\n--r1\r\n"
                        "Content-Type: text/html; charset=" +
                        std::string(f.charset) + "\r\nContent-Transfer-Encoding: 8bit\r\n\r\n<html><body><p>" + f.text +
                        "</p>" + (pictures ? "<img src=\"cid:one@example.test\"><img src=\"cid:two@example.test\">" : "") +
                        "</body></html>\r\n";
        for (const char* id : {"one", "two"})
            m += "--r1\r\nContent-Type: image/png; name=\"" + std::string(id) + ".png\"\r\nContent-ID: <" + id +
                 "@example.test>\r\nContent-Disposition: inline; filename=\"" + id +
                 ".png\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + base64 + "\r\n";
        return m + "--r1--\r\n";
    };
    // The pictures a view drew: those it asked for and got the bytes of.
    const auto drawn = [](const kx::HtmlView& view) {
        // Counts the addresses for which the view can give bytes. A reference that was asked for
        // but not resolved adds nothing, so 2 means both pictures arrived.
        int n = 0;
        for (const std::string& address : view.images_asked()) {
            std::string bytes;
            n += view.picture_bytes(address, bytes) ? 1 : 0;
        }
        return n;
    };
    for (const Form& f : forms) {
        SCOPED_TRACE(f.charset);
        // The same message without its img tags gives the height to measure against. It is taken
        // anew for each form.
        ComposeWindow bare;
        open(bare);
        bare.load_message_text(kx::String::from_cstr(message_of(f, false).c_str()));
        ASSERT_TRUE(bare.html_body.view_open(ROVE_FOLDER_PREVIEW));
        const int without = bare.html_body.preview.host().view().height();

        ComposeWindow w;
        open(w);
        w.load_message_text(kx::String::from_cstr(message_of(f, true).c_str()));
        ASSERT_TRUE(w.html_body.view_open(ROVE_FOLDER_PREVIEW));
        // The reference is taken once and read again after the switch to Edit and back, so the
        // later checks look at this same view.
        const kx::HtmlView& preview = w.html_body.preview.host().view();
        EXPECT_NE(preview.engine_html().find(greeting), std::string::npos) << preview.engine_html();
        // The pictures stand side by side and so add one row of about 300 pixels, not two. The
        // margin of 50 leaves room for spacing, while pictures that were not drawn would fall far
        // short of 250.
        EXPECT_GE(preview.height(), without + 250) << "the pictures in Preview";
        EXPECT_EQ(drawn(preview), 2);
        ASSERT_TRUE(w.html_body.view_open(ROVE_FOLDER_EDIT));
        const kx::HtmlView& edit = w.html_body.editor_get().host().view();
        EXPECT_NE(edit.engine_html().find(greeting), std::string::npos) << edit.engine_html();
        EXPECT_GE(edit.height(), without + 250) << "the pictures in Edit";
        EXPECT_EQ(drawn(edit), 2);
        // An edit, so that Edit writes its document back.
        w.html_body.editor_get().host().select_all();
        // Italic over the whole selection changes the document without changing its text, so the
        // greeting can be looked for in the same form afterwards.
        ASSERT_EQ(w.html_body.editor_get().host().italic(), BH_S_OK);
        ASSERT_TRUE(w.html_body.view_open(ROVE_FOLDER_PREVIEW));
        EXPECT_NE(preview.engine_html().find(greeting), std::string::npos) << preview.engine_html();
        // EF BF BD is the UTF-8 form of U+FFFD, the mark a decoder puts in place of bytes it
        // cannot read. Finding it would mean the text was decoded with the wrong charset on the
        // way back.
        EXPECT_EQ(preview.engine_html().find("\xef\xbf\xbd"), std::string::npos) << preview.engine_html();
        EXPECT_GE(preview.height(), without + 250) << "the pictures in Preview after the edit";
        EXPECT_EQ(drawn(preview), 2);
        kx::String html;
        w.html_body_get(html);
        EXPECT_NE(s8(html).find("cid:one@example.test"), std::string::npos) << s8(html);
        // A file address means something on this machine alone, so none may get into the HTML that
        // goes out. The views may use such files, but the source has to keep its "cid:"
        // references.
        EXPECT_EQ(s8(html).find("file:"), std::string::npos) << s8(html);
    }
    // As the compose command opens a stored message: its embedded parts as
    // the window's attachments, the HTML as the message had it.
    ComposeWindow w;
    open(w);
    // Built by hand here instead of by an import. The content id is given without angle brackets,
    // in the form the HTML refers to it, and embedded marks the part as belonging to the HTML.
    kx::Vector<ComposeAttachment> list;
    for (const char* id : {"one", "two"}) {
        ComposeAttachment a;
        a.name = kx::String::from_cstr((std::string(id) + ".png").c_str());
        a.data.set(test_world::read_all(png).data(), int(test_world::read_all(png).size()));
        a.content_id = kx::String::from_cstr((std::string(id) + "@example.test").c_str());
        a.embedded = true;
        list.add(a);
    }
    // The attachments are in place before the HTML that refers to them is loaded.
    w.attachments_set(list);
    // The HTML names no charset and holds single bytes for "ü" and "ß", so the load itself has to
    // turn them into the greeting found below.
    w.html_body_load("<html><body><p>Gr\xfc\xdf" "e</p><img src=\"cid:one@example.test\"><img src=\"cid:two@example.test\"></body></html>");
    ASSERT_TRUE(w.html_body.view_open(ROVE_FOLDER_EDIT));
    EXPECT_EQ(drawn(w.html_body.editor_get().host().view()), 2);
    EXPECT_NE(w.html_body.editor_get().host().view().engine_html().find(greeting), std::string::npos);
    ASSERT_TRUE(w.html_body.view_open(ROVE_FOLDER_PREVIEW));
    EXPECT_EQ(drawn(w.html_body.preview.host().view()), 2);
    EXPECT_NE(w.html_body.preview.host().view().engine_html().find(greeting), std::string::npos)
        << w.html_body.preview.host().view().engine_html();
}

// As the fuzz target drives it: a window that has no native window takes
// any bytes.
TEST_F(ComposeFileTest, AnyBytesLoadIntoAWindowThatIsNotShown)
{
    // The zero bytes are only there for the size; the loop below overwrites each of them.
    std::string noise(4096, '\0');
    // A linear congruential generator with a fixed start, so the noise is the same on each run and
    // a failure can be repeated.
    uint32_t x = 99;
    for (char& c : noise) {
        x = x * 1103515245u + 12345u;
        // The shift takes bits 23 to 30, as the low bits of such a generator repeat after a short
        // period.
        c = static_cast<char>(x >> 23);
    }
    // From nothing at all to nearly valid: no headers, noise, a multipart that breaks off inside
    // an image, and HTML with an unquoted reference, a percent-coded background and two bytes that
    // are not UTF-8.
    const std::vector<std::string> inputs = {
        "", "\r\n\r\n", noise, "Content-Type: multipart/related; boundary=x\r\n\r\n--x\r\nContent-Type: image/gif\r\n\r\nGIF",
        "Content-Type: text/html\r\n\r\n<img src=cid:a><body background=\"%41\">\xff\xfe"};
    // Never opened, so there is no native window behind it. The one object takes all inputs in
    // turn, so each load also has to cope with what the one before left. There is little to
    // compare here: getting through without a crash is the main result.
    ComposeWindow w;
    for (const std::string& in : inputs) {
        kx::String text;
        // Set by length, because the noise can contain zero bytes.
        text.set(in.data(), int(in.size()));
        w.load_message_text(text);
        kx::String html;
        w.html_body_get(html);
        (void)w.html_pictures_resolve(html);
        w.temp_files_delete();
        // The map has to be empty along with the files, otherwise a later lookup would find the
        // path of a deleted file.
        EXPECT_EQ(w.temp_files.count, 0);
    }
}

TEST_F(ComposeFileTest, TheShutdownQuestionsSaveExportsTheMessage)
{
    // A save that is cancelled asks again (here answered Cancel).
    {
        // The sequence is: Save is answered, the file dialog is cancelled, the question comes
        // again and is answered Cancel. That makes two questions and the result 2, with the window
        // still open.
        ComposeWindow w;
        open(w);
        w.subject_field.text_set_w(u"Draft");
        g_shutdown_answer = COMPOSE_SHUTDOWN_SAVE;
        g_dialog_answer.clear();
        EXPECT_EQ(compose_window_shutdown_ask(), 2);
        EXPECT_EQ(g_questions, 2);
        EXPECT_TRUE(kx::WindowBase::is_valid(&w) && w.hwnd != 0);
    }
    // Counted from the start again, so the next question gets g_shutdown_answer, which is still
    // Save, and not the Cancel meant for a second question.
    g_questions = 0;
    ComposeWindow w;
    open(w);
    w.subject_field.text_set_w(u"Saved draft");
    g_dialog_answer = dir + "/draft.eml";
    // With the dialog answered, one question is enough. The result is 1, the window is closed, and
    // the message is in the file.
    EXPECT_EQ(compose_window_shutdown_ask(), 1);
    EXPECT_EQ(g_questions, 1);
    EXPECT_FALSE(kx::WindowBase::is_valid(&w) && w.hwnd != 0);
    EXPECT_NE(summary_of(test_world::read_all(dir + "/draft.eml")).find("Subject=Saved draft"), std::string::npos);
}

TEST_F(ComposeFileTest, TheTemplateWindowSavesUncheckedAndKeepsItsSettingsInItsFile)
{
    // An empty text starts from the template; nothing is checked on Save.
    {
        // No sender or recipient is filled in anywhere in this block, and Send succeeds below all
        // the same.
        TemplateComposeWindow w;
        open(w);
        w.load(kx::String());
        EXPECT_EQ(w.initial_view, 0);
        kx::String html;
        w.html_body_get(html);
        EXPECT_NE(s8(html).find("<a name=CARET></a>"), std::string::npos) << s8(html);
        kx::String t;
        (void)w.send_button.text_get(t);
        EXPECT_EQ(s8(t), "Save");
        const kx::MenuOption* save = w.menu_bar_menus.option_find(COMPOSE_COMMAND_SEND);
        ASSERT_NE(save, nullptr);
        EXPECT_EQ(s8(save->text_get()), "Exit and &save");
        EXPECT_EQ(s8(w.menu_bar_menus.option_find(COMPOSE_COMMAND_CANCEL)->text_get()), "E&xit without saving");
        // Save's picture on the button and the option; the source searched
        // with its line breaks; a chart goes in as data.
        // (The stock pictures are the program's resources: bound by its
        // start, not here.)
        EXPECT_EQ(w.send_button.icon.pointer, kx::message_stock_icon("Save As"));
        EXPECT_EQ(save->icon, kx::message_stock_icon("Save As"));
        // An ordinary compose window is opened further down and must have neither this option nor
        // the pictures as data, which shows that both belong to the template window and are not
        // the general default.
        EXPECT_NE(w.html_body.source->options2 & kx::EDIT2_KEEP_LINE_BREAKS, 0u);
        EXPECT_TRUE(w.html_body.editor_get().inline_pictures());
        ComposeWindow plain;
        open(plain);
        EXPECT_FALSE(plain.html_body.editor_get().inline_pictures());
        EXPECT_EQ(plain.html_body.source->options2 & kx::EDIT2_KEEP_LINE_BREAKS, 0u);
        // Help: the window's, the pane's controls' and the editor's tools'.
        w.help_set("help37129.qdfc", "compose");
        EXPECT_EQ(s8(w.help_topic), "compose");
        EXPECT_STREQ(w.html_body.source->help_topic_get(), "compose");
        EXPECT_STREQ(w.html_body.help_topic_get(), "compose");
        EXPECT_EQ(w.html_body.editor_get().attribute_editor_help_document, "help37129.qdfc");
        EXPECT_EQ(w.html_body.editor_get().attribute_editor_help_topic, "attribute editor");
        EXPECT_EQ(w.html_body.editor_get().style_editor_help_document, "help37129.qdfc");
        EXPECT_EQ(w.html_body.editor_get().style_editor_help_topic, "style editor");
        // Without a settings path: no store.
        EXPECT_EQ(w.settings_serializer(true), nullptr);
        // Checked so that there is something to leave out: the saved MIME must not carry X-DSN.
        w.dsn_check.checked_set(true);
        ASSERT_TRUE(w.send());
        EXPECT_EQ(w.result, 1);
        // The result stays in the window's sent_mime and does not go through the hand-over.
        EXPECT_TRUE(g_handed.empty());
        // The search has to end in npos, meaning the header is absent. For an empty MIME the
        // expression gives npos - 1, which fails the check, so a save that produced nothing cannot
        // pass as one without the header.
        EXPECT_EQ(w.sent_mime.length > 0 ? std::string(w.sent_mime.data, size_t(w.sent_mime.length)).find("X-DSN")
                                         : std::string::npos - 1,
                  std::string::npos);
    }
    // A message text fills the window as an import does; the settings go
    // to the file on closing and come back from it.
    const std::string settings = dir + "/compose.xml";
    {
        TemplateComposeWindow w;
        // The path is given before the window is opened, here and in the second window below.
        // There the box is read right after opening with nothing loaded, so the settings must have
        // been read by then.
        w.settings_path_set(settings.c_str());
        open(w);
        w.load(kx::String::from_cstr("Subject: From a file\r\nTo: x@example.test\r\n\r\nText\r\n"));
        EXPECT_EQ(u8(w.subject_field.units_get()), "From a file");
        EXPECT_EQ(w.initial_view, 1);
        w.wrap_check.checked_set(false);
        ASSERT_TRUE(w.send());
    }
    // Read after the block, because the settings are written when the window closes.
    const std::string xml = test_world::read_all(settings);
    EXPECT_NE(xml.find("UseWordWrap"), std::string::npos) << xml;
    TemplateComposeWindow again;
    again.settings_path_set(settings.c_str());
    open(again);
    EXPECT_FALSE(again.wrap_check.is_checked());
}

// The three records of the scripted editor: the note it was shown, the text to append (as UTF-8)
// and the text it was given.
std::u16string g_editor_note;
std::string g_editor_append;
std::u16string g_editor_seen;
// Appends instead of replacing, so the result also shows how the existing text was decoded and
// encoded again. Note and text are recorded before the decision, and an empty g_editor_append
// means the user cancelled.
bool scripted_editor(ComposeWindow&, const std::u16string& note, std::u16string& text)
{
    g_editor_note = note;
    g_editor_seen = text;
    if (g_editor_append.empty())
        return false;
    text += kx::pf_utf16_string(g_editor_append);
    return true;
}

TEST_F(ComposeFileTest, ATextAttachmentIsEditedInItsOwnForm)
{
    const ComposeTextEditor before = compose_text_editor_set(scripted_editor);
    struct Case {
        const char* what;
        std::string bytes, append, want;
        std::string seen; // UTF-8 of what the editor was given
        std::string encoding = "";
    };
    // The form of the data decides how it is written back. A byte order mark is hidden from the
    // editor and put back afterwards, and UTF-16 keeps its byte order. 8-bit text stays 8-bit
    // while the code page can hold it; once U+4F1A is added it becomes UTF-8 with a mark, and the
    // encoding cell says so. The first case also turns a lone LF into CRLF on writing. The UTF-16
    // strings give their lengths because each contains zero bytes.
    const std::vector<Case> cases = {
        {"8-bit", "caf\xe9\nline", " ok", "caf\xe9\r\nline ok", "caf\xc3\xa9\nline"},
        {"8-bit, then outside the code page", "plain", " \xe4\xbc\x9a", "\xef\xbb\xbfplain \xe4\xbc\x9a", "plain",
         "utf-8"},
        {"UTF-8 mark", "\xef\xbb\xbf\xe4\xbc\x9a\xe8\xae\xae", "!", "\xef\xbb\xbf\xe4\xbc\x9a\xe8\xae\xae!",
         "\xe4\xbc\x9a\xe8\xae\xae"},
        {"UTF-16 little-endian", std::string("\xff\xfe" "a\0b\0", 6), "c", std::string("\xff\xfe" "a\0b\0c\0", 8),
         "ab"},
        {"UTF-16 big-endian", std::string("\xfe\xff\0a\0b", 6), "c", std::string("\xfe\xff\0a\0b\0c", 8), "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ComposeWindow w;
        open(w);
        kx::String data;
        data.set(c.bytes.data(), int(c.bytes.size()));
        // The result is the new row's index, which is why the first one added gives 0.
        ASSERT_EQ(w.attachment_add_w(u"notes.txt", data, nullptr, 0, nullptr), 0);
        g_editor_append = c.append;
        ASSERT_TRUE(w.attachment_edit(0));
        EXPECT_EQ(u8(g_editor_seen), c.seen);
        // The number shown counts from 1, while the row passed in counts from 0.
        EXPECT_EQ(u8(g_editor_note), "Attachment #1\r\nFilename: notes.txt");
        EXPECT_EQ(s8(w.attachments.at(0)->data), c.want);
        std::string size, encoding;
        w.attachment_table.cell_text_get(size, 0, ATTACHMENT_COLUMN_SIZE);
        // The cell has to follow the edited data, counted in bytes after encoding and with the
        // mark included, not the characters the editor showed.
        EXPECT_EQ(size, std::to_string(c.want.size()));
        w.attachment_table.cell_text_get(encoding, 0, ATTACHMENT_COLUMN_ENCODING);
        EXPECT_EQ(encoding, c.encoding);
        // Cancelled: the data stays.
        g_editor_append.clear();
        EXPECT_FALSE(w.attachment_edit(0));
        EXPECT_EQ(s8(w.attachments.at(0)->data), c.want);
    }
    // Binary data is refused before the editor opens.
    {
        ComposeWindow w;
        open(w);
        kx::String data;
        // The zero byte in the middle makes the data count as binary although the name ends in
        // ".txt". The length of 5 is needed to get it past the literal.
        data.set("ab\0cd", 5);
        ASSERT_EQ(w.attachment_add_w(u"blob.txt", data, nullptr, 0, nullptr), 0);
        g_editor_seen.clear();
        // Would show up in the data if the editor were opened after all.
        g_editor_append = "x";
        g_boxes.clear();
        EXPECT_FALSE(w.attachment_edit(0));
        EXPECT_EQ(g_boxes, (std::vector<std::string>{
                               "Edit Attachment|The attachment contains binary data and cannot be edited."}));
        EXPECT_EQ(s8(w.attachments.at(0)->data), std::string("ab\0cd", 5));
    }
    // The command takes exactly one row.
    {
        ComposeWindow w;
        open(w);
        kx::String data = kx::String::from_cstr("x");
        // Both files are added selected, which gives the two selected rows the question is about.
        ASSERT_EQ(w.attachment_add_w(u"a.txt", data, nullptr, ATTACHMENT_ADD_SELECT, nullptr), 0);
        ASSERT_EQ(w.attachment_add_w(u"b.txt", data, nullptr, ATTACHMENT_ADD_SELECT, nullptr), 1);
        g_questions = 0;
        g_shutdown_answer = 1; // "Deselect All"
        std::vector<int> rows;
        // Deselecting everything is not a choice of a row, so the call returns false and the user
        // has to select again.
        EXPECT_FALSE(w.attachment_single_selected(rows, "Edit Attachment", "Please select."));
        EXPECT_EQ(g_questions, 1);
        EXPECT_FALSE(w.attachment_table.row_selected_get(0));
        EXPECT_FALSE(w.attachment_table.row_selected_get(1));
        (void)w.attachment_table.row_selected_set(1, true);
        g_editor_append = "y";
        // Runs the menu command with just the second row selected. The first row's data is checked
        // as well, to show that the edit reached no other attachment.
        w.command(COMPOSE_COMMAND_EDIT_ATTACHMENT);
        EXPECT_EQ(s8(w.attachments.at(1)->data), "xy");
        EXPECT_EQ(s8(w.attachments.at(0)->data), "x");
    }
    compose_text_editor_set(before);
}

// Answers taken from the front, one for each question. When they run out, the next question is
// cancelled.
std::vector<ComposeResizeChoice> g_resize_answers;
std::vector<std::string> g_resize_asked;
// Records the size and whether the picture is a JPEG before it answers, so the number of entries
// includes cancelled questions.
bool scripted_resize(ComposeWindow&, int width, int height, bool jpeg, ComposeResizeChoice& choice)
{
    g_resize_asked.push_back(std::to_string(width) + "x" + std::to_string(height) + (jpeg ? " jpeg" : ""));
    if (g_resize_answers.empty())
        return false;
    choice = g_resize_answers.front();
    g_resize_answers.erase(g_resize_answers.begin());
    return true;
}

// ImageMagick's identify on bytes: "FORMAT WxH".
std::string identified(const std::string& bytes, const std::string& dir)
{
    // identify judges the bytes and not the name, so the neutral ".bin" gives it no hint. Its
    // error output is joined in, so a picture it cannot read shows up as a message in the failed
    // comparison and not as an empty string.
    const std::string path = dir + "/identify.bin";
    test_world::write_file(path, bytes);
    std::string out;
    FILE* p = popen(("identify -format '%m %wx%h' '" + path + "' 2>&1").c_str(), "r");
    if (!p)
        return out;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, p))
        out += buffer;
    pclose(p);
    return out;
}

std::string made_picture(const std::string& dir, const char* spec)
{
    // The format is given as a prefix to the path ("png:", "jpg:"), since the extension says
    // nothing about it.
    const std::string path = dir + "/made.bin";
    EXPECT_EQ(std::system(("convert -size 1000x600 gradient:red-blue " + std::string(spec) + ":'" + path + "'").c_str()),
              0);
    return test_world::read_all(path);
}

// The busy windows of pastes and resizes, "title|text" at each change;
// Abort is pressed at the text g_busy_abort_at names.
std::vector<std::string> g_busy;
std::string g_busy_abort_at;
// Called at each change of a busy window. The message may be held wide or narrow and is stored as
// UTF-8 either way. Abort is pressed from inside the call, before the work behind that text goes
// on, so the step just named is the first one left out.
void busy_recorder(kx::BusyWindow& busy)
{
    const std::string text = busy.message.wide() ? kx::pf_utf8_string(busy.message.units_get())
                                                 : s8(busy.message.text_get_narrow());
    g_busy.push_back(s8(busy.title) + "|" + text);
    EXPECT_TRUE(busy.hwnd != 0);
    if (!g_busy_abort_at.empty() && g_busy.back() == g_busy_abort_at)
        busy.command(kx::BUSY_COMMAND_ABORT);
}

// The pages of each viewer the View command ran, as "row modified" lines,
// after the scripted turns; the viewer is then closed as OK does.
std::vector<std::string> g_viewer_pages;
std::vector<std::pair<size_t, bool>> g_viewer_turns; // page, to the right
void scripted_viewer(AttachmentViewerWindow& viewer)
{
    // Each turn is the page's own button pressed.
    for (const auto& [page, right] : g_viewer_turns) {
        // The button is looked up by its command on the page itself, so the turn takes the same
        // path as a click.
        kx::ButtonControl* button = nullptr;
        for (const auto& b : viewer.attachments.at(page)->buttons)
            if (b->command == (right ? VIEWER_ROTATE_RIGHT : VIEWER_ROTATE_LEFT))
                button = b.get();
        ASSERT_NE(button, nullptr);
        button->command_run(0);
    }
    // The row is the attachment's place in the compose window's table, which ties each page to its
    // attachment.
    for (const auto& page : viewer.attachments)
        g_viewer_pages.push_back(std::to_string(page->source_row) + (page->modified ? " modified" : ""));
    // Closes the viewer as OK does; the attachments are compared once the command has returned.
    viewer.command(VIEWER_OK);
}

// A picture turned in the viewer is the attachment the message carries:
// its bytes, its Size cell and the sent part, read back by Python's email
// parser and identify; the text page beside it and a turn made and undone
// leave their bytes as they were.
TEST_F(ComposeFileTest, APictureTurnedInTheViewerIsTheOneSent)
{
    // This hook is not one of the fixture's, so the test keeps the old one itself and puts it back
    // at the end.
    const AttachmentViewerShownFn before = attachment_viewer_shown_hook_set(scripted_viewer);
    ComposeWindow w;
    open(w);
    w.from_field.text_set_w(u"Ann <ann@example.test>");
    w.to_field.text_set_w(u"bob@example.net");
    w.subject_field.text_set_w(u"Turned");
    w.text_body_set(u"The photo, upright.");
    const std::string png = dir + "/photo.png";
    // The sides differ, so a quarter turn shows in the size: 60x40 becomes 40x60.
    ASSERT_EQ(std::system(("convert -size 60x40 gradient:red-blue png:'" + png + "'").c_str()), 0);
    ASSERT_TRUE(w.attachment_add_file_w(kx::pf_utf16_string(png), 0));
    ASSERT_TRUE(w.attachment_add_file_w(kx::pf_utf16_string(file("notes.txt", "Inhalt\r\n")), 0));
    const std::string original = test_world::read_all(png);
    // Turned right and back: the bytes come back as they were.
    for (int r = 0; r < 2; ++r)
        (void)w.attachment_table.row_selected_set(r, true);
    g_viewer_pages.clear();
    // Page 0 to the right, then to the left again. The page still reports itself as modified,
    // since the flag records that it was turned and not whether the result differs.
    g_viewer_turns = {{0, true}, {0, false}};
    w.command(COMPOSE_COMMAND_VIEW_ATTACHMENT);
    EXPECT_EQ(g_viewer_pages, (std::vector<std::string>{"0 modified", "1"}));
    EXPECT_EQ(identified(s8(w.attachments.at(0)->data), dir), "PNG 60x40");
    // Turned right: the attachment is the upright picture; the text is kept.
    g_viewer_pages.clear();
    g_viewer_turns = {{0, true}};
    w.command(COMPOSE_COMMAND_VIEW_ATTACHMENT);
    // The command opens the same two pages without a new selection, so both rows are still
    // selected from before. The text page is never marked as modified.
    EXPECT_EQ(g_viewer_pages, (std::vector<std::string>{"0 modified", "1"}));
    const std::string turned = s8(w.attachments.at(0)->data);
    EXPECT_EQ(identified(turned, dir), "PNG 40x60");
    EXPECT_NE(turned, original);
    EXPECT_EQ(s8(w.attachments.at(1)->data), "Inhalt\r\n");
    std::string size_after;
    w.attachment_table.cell_text_get(size_after, 0, ATTACHMENT_COLUMN_SIZE);
    // The cell groups its digits with commas, which are taken out to compare it with the plain
    // byte count.
    size_after.erase(std::remove(size_after.begin(), size_after.end(), ','), size_after.end());
    EXPECT_EQ(size_after, std::to_string(turned.size()));
    // Nothing turned: nothing changes.
    g_viewer_pages.clear();
    g_viewer_turns.clear();
    w.command(COMPOSE_COMMAND_VIEW_ATTACHMENT);
    EXPECT_EQ(g_viewer_pages, (std::vector<std::string>{"0", "1"}));
    // The turn from the previous view is not applied a second time.
    EXPECT_EQ(s8(w.attachments.at(0)->data), turned);
    ASSERT_TRUE(w.send());
    ASSERT_EQ(g_handed.size(), 1u);
    const std::string part = dir + "/sent-part.bin";
    std::string out;
    // Reads the sent message as a recipient would and writes the picture out decoded. Names and
    // types are printed as well, so the order and number of the parts are checked along with the
    // bytes.
    ASSERT_TRUE(python_pipe::run("import sys, email, email.policy\n"
                                 "m = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=email.policy.default)\n"
                                 "for p in m.iter_attachments():\n"
                                 "    print(p.get_filename(), p.get_content_type())\n"
                                 "    if p.get_filename() == 'photo.png':\n"
                                 "        open('" + part + "', 'wb').write(p.get_payload(decode=True))\n",
                                 g_handed[0], out))
        << out;
    EXPECT_EQ(out, "photo.png image/png\nnotes.txt text/plain\n");
    EXPECT_EQ(test_world::read_all(part), turned);
    attachment_viewer_shown_hook_set(before);
}

TEST_F(ComposeFileTest, APictureAttachmentIsResizedInProportion)
{
    const ComposeResizeAsk before = compose_resize_ask_set(scripted_resize);
    struct Case {
        const char* format;
        ComposeResizeChoice choice;
        std::string want;
    };
    // The side not given follows from the other and is cut down, not rounded. For width 333 the
    // height is 600 * 333 / 1000 = 199.8, so 199; for height 100 the width is 1000 * 100 / 600 =
    // 166.7, so 166.
    const std::vector<Case> cases = {
        {"png", {true, 333, 100}, "PNG 333x199"},
        {"jpg", {false, 100, 80}, "JPEG 166x100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        ComposeWindow w;
        open(w);
        const std::string bytes = made_picture(dir, c.format);
        ASSERT_FALSE(bytes.empty());
        kx::String data;
        data.set(bytes.data(), int(bytes.size()));
        // Named picture.bin in both cases, so the format of the result can only come from the
        // bytes.
        ASSERT_EQ(w.attachment_add_w(u"picture.bin", data, nullptr, ATTACHMENT_ADD_SELECT, nullptr), 0);
        g_boxes.clear();
        g_resize_asked.clear();
        // A length of 0 is refused and the question comes again.
        ComposeResizeChoice zero = c.choice;
        zero.number = 0;
        // First the refused 0, then the valid choice. The question has to come twice for both to
        // be used.
        g_resize_answers = {zero, c.choice};
        g_busy.clear();
        // Installed around this one command alone, so g_busy holds just its windows.
        const ComposeBusySeen busy_before = compose_busy_seen_set(busy_recorder);
        w.command(COMPOSE_COMMAND_RESIZE);
        compose_busy_seen_set(busy_before);
        // A single entry although the question came twice: the busy window appears for the
        // accepted choice, not for the refused one.
        EXPECT_EQ(g_busy, (std::vector<std::string>{"Resize Attachment|Resizing..."}));
        EXPECT_EQ(g_boxes, (std::vector<std::string>{std::string("Resize Attachment|") +
                                                     (c.choice.by_width ? "Invalid width." : "Invalid height.")}));
        ASSERT_EQ(g_resize_asked.size(), 2u);
        // Both questions show the picture's real size, and the mark for JPEG comes from the data.
        EXPECT_EQ(g_resize_asked[0], std::string("1000x600") + (std::string(c.format) == "jpg" ? " jpeg" : ""));
        const std::string resized = s8(w.attachments.at(0)->data);
        EXPECT_EQ(identified(resized, dir), c.want);
        std::string size;
        w.attachment_table.cell_text_get(size, 0, ATTACHMENT_COLUMN_SIZE);
        EXPECT_EQ(kx::String::from_cstr(size.c_str()).length > 0, true);
        // Cancelled: nothing changes.
        g_resize_answers.clear();
        w.command(COMPOSE_COMMAND_RESIZE);
        EXPECT_EQ(s8(w.attachments.at(0)->data), resized);
    }
    // Bytes that are no picture.
    ComposeWindow w;
    open(w);
    kx::String text = kx::String::from_cstr("just text");
    ASSERT_EQ(w.attachment_add_w(u"notes.txt", text, nullptr, ATTACHMENT_ADD_SELECT, nullptr), 0);
    g_boxes.clear();
    g_resize_asked.clear();
    w.command(COMPOSE_COMMAND_RESIZE);
    EXPECT_EQ(g_boxes, (std::vector<std::string>{"Resize Attachment|Failed to decode the image."}));
    // The picture is decoded before anything is asked, so bytes that are no picture never reach
    // the question.
    EXPECT_TRUE(g_resize_asked.empty());
    // The proportion rule itself, toward zero.
    int nw = 0, nh = 0;
    EXPECT_TRUE(compose_resize_size(1000, 600, {true, 333, 100}, nw, nh));
    EXPECT_EQ(nw, 333);
    EXPECT_EQ(nh, 199);
    // 600 * 1 / 1000 is 0.6 and becomes 0. A picture without height is no result, so the call
    // returns false.
    EXPECT_FALSE(compose_resize_size(1000, 600, {true, 1, 100}, nw, nh)); // 0 high
    compose_resize_ask_set(before);
}

// The script for one paste: the names to give in turn, the number for the format list and for the
// quality, and a record of what was asked. Tests assign a fresh object before each paste they
// script, which also empties the record.
struct PasteAnswers {
    std::vector<std::u16string> names;
    int format = -1;  // -1: cancel the format list
    int quality = -1; // -1: cancel the quality
    std::vector<std::string> asked;
};
PasteAnswers g_paste;
// The name and the number come in as suggestions and go out as answers, so the suggestion is
// recorded before it is overwritten. A name is cancelled when the list is empty, the two numbers
// when they are negative.
bool scripted_paste(ComposeWindow&, ComposePasteQuestion q, const kx::String& bmp, std::u16string& name, int& number)
{
    switch (q) {
    case ComposePasteQuestion::picture_name:
    case ComposePasteQuestion::text_name:
        g_paste.asked.push_back((q == ComposePasteQuestion::picture_name ? "picture name " : "text name ") + u8(name));
        if (g_paste.names.empty())
            return false;
        name = g_paste.names.front();
        g_paste.names.erase(g_paste.names.begin());
        return true;
    case ComposePasteQuestion::format:
        g_paste.asked.push_back("format " + std::to_string(number));
        number = g_paste.format;
        return g_paste.format >= 0;
    case ComposePasteQuestion::jpg_quality:
        // " BM" records that the quality question was given a picture starting with "B", the first
        // letter of a BMP file's signature, so it has something to work on.
        g_paste.asked.push_back("quality " + std::to_string(number) + (bmp.length > 2 && bmp.data[0] == 'B' ? " BM" : ""));
        number = g_paste.quality;
        return g_paste.quality >= 0;
    }
    return false;
}

// Copies by length, as picture data is full of zero bytes.
kx::String bytes_of(const std::string& s)
{
    kx::String out;
    out.set(s.data(), int(s.size()));
    return out;
}

TEST_F(ComposeFileTest, PasteTakesFilesPicturesAndTextFromTheClipboard)
{
    const ComposePasteAsk before = compose_paste_ask_set(scripted_paste);
    // A 16 x 8 picture, 24 bits.
    std::string dib(40, '\0');
    // The first six fields of a bitmap header: its size of 40, width 16, height 8, then 1 plane
    // and 24 bits packed into one value (0x0001 low, 0x0018 high), no compression, and 384 bytes
    // of pixels. The other 16 bytes stay 0. A row is 16 * 3 = 48 bytes, already a multiple of 4,
    // so it needs no padding.
    const uint32_t header[] = {40, 16, 8, 0x00180001u, 0, 16 * 8 * 3};
    std::memcpy(dib.data(), header, sizeof header);
    for (int i = 0; i < 16 * 8; ++i)
        dib.append("\x20\x80\xE0", 3);
    struct Case {
        const char* what;
        std::vector<std::u16string> names;
        int format, quality;
        std::string want_name, want_format, want_charset;
        std::vector<std::string> asked;
        size_t boxes;
    };
    // The name's extension picks the format. "jpeg" is refused with a box and the name is asked
    // for again; a name without extension brings up the list, where answer 2 stands for PNG and
    // adds ".png". "a.GIF" shows that case does not matter and that the name is kept as typed. JPG
    // alone asks for a quality, with 100 suggested.
    const std::vector<Case> cases = {
        {"jpeg refused, then a name without extension: the list", {u"shot.jpeg", u"shot"}, 2, -1, "shot.png",
         "PNG 16x8", "",
         {"picture name image", "picture name image", "format 0"}, 1},
        {"gif by extension", {u"a.GIF"}, -1, -1, "a.GIF", "GIF 16x8", "", {"picture name image"}, 0},
        {"jpg asks the quality", {u"b.jpg"}, -1, 70, "b.jpg", "JPEG 16x8", "", {"picture name image", "quality 100 BM"},
         0},
        {"bmp", {u"c.bmp"}, -1, -1, "c.bmp", "BMP3 16x8", "", {"picture name image"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ComposeWindow w;
        open(w);
        // Put on the clipboard anew for each case, so no case depends on what the one before left
        // there.
        ASSERT_TRUE(kx::clipboard_set_dib(bytes_of(dib)));
        g_paste = PasteAnswers{};
        g_paste.names = c.names;
        g_paste.format = c.format;
        g_paste.quality = c.quality;
        g_boxes.clear();
        w.command(COMPOSE_COMMAND_PASTE_ATTACHMENT);
        EXPECT_EQ(g_paste.asked, c.asked);
        ASSERT_EQ(g_boxes.size(), c.boxes);
        if (c.boxes) {
            EXPECT_EQ(g_boxes[0], "Paste Attachment|The image extension \"jpeg\" is not supported.  It must be BMP, "
                                  "GIF, PNG, or JPG.");
        }
        ASSERT_EQ(w.attachments.count, 1);
        EXPECT_EQ(u8(w.attachment_filename_w(0)), c.want_name);
        EXPECT_EQ(identified(s8(w.attachments.at(0)->data), dir), c.want_format);
        EXPECT_TRUE(w.attachment_table.row_selected_get(0));
    }
    // A picture that does not decode.
    {
        ComposeWindow w;
        open(w);
        // The header is whole and still announces 384 bytes, but only 4 of them follow.
        ASSERT_TRUE(kx::clipboard_set_dib(bytes_of(dib.substr(0, 44))));
        g_paste = PasteAnswers{};
        g_paste.names = {u"broken.png"};
        g_boxes.clear();
        w.command(COMPOSE_COMMAND_PASTE_ATTACHMENT);
        // The name was accepted before the conversion failed, and still no empty attachment may be
        // left behind.
        EXPECT_EQ(w.attachments.count, 0);
        EXPECT_EQ(g_boxes, (std::vector<std::string>{"Error|Failed to convert image."}));
    }
    // Text: the code page's as 8-bit, other text as UTF-16 with its mark.
    {
        ComposeWindow w;
        open(w);
        kx::String t;
        const std::u16string latin = u"plain caf\u00e9";
        t.set_w(latin.data(), int(latin.size()));
        ASSERT_TRUE(kx::clipboard_set_text_w(t));
        g_paste = PasteAnswers{};
        // One name for each of the two pastes below; the second is still waiting when the first is
        // done.
        g_paste.names = {u"note.txt", u"cjk.txt"};
        w.command(COMPOSE_COMMAND_PASTE_ATTACHMENT);
        ASSERT_EQ(w.attachments.count, 1);
        // The text fits the code page, so each character is one byte and "é" is E9. No mark is
        // added, and the encoding cell below stays empty.
        EXPECT_EQ(s8(w.attachments.at(0)->data), "plain caf\xe9");
        const std::u16string cjk = u"\u4f1a\u8bae \U0001F600";
        t.set_w(cjk.data(), int(cjk.size()));
        ASSERT_TRUE(kx::clipboard_set_text_w(t));
        w.command(COMPOSE_COMMAND_PASTE_ATTACHMENT);
        ASSERT_EQ(w.attachments.count, 2);
        std::string want("\xff\xfe", 2);
        // The bytes are taken as they lie in memory, two for each unit, which agrees with the FF
        // FE mark on a little-endian machine. The last character is a surrogate pair and so takes
        // four.
        want.append(reinterpret_cast<const char*>(cjk.data()), cjk.size() * 2);
        EXPECT_EQ(s8(w.attachments.at(1)->data), want);
        std::string charset;
        w.attachment_table.cell_text_get(charset, 0, ATTACHMENT_COLUMN_ENCODING);
        EXPECT_EQ(charset, "");
        charset.clear();
        w.attachment_table.cell_text_get(charset, 1, ATTACHMENT_COLUMN_ENCODING);
        EXPECT_EQ(charset, "utf-16");
        EXPECT_EQ(g_paste.asked, (std::vector<std::string>{"text name file.txt", "text name file.txt"}));
        // The text goes out with its charset.
        w.from_field.text_set_w(u"ann@example.test");
        w.to_field.text_set_w(u"bob@example.net");
        w.text_body_set(u"See the notes.");
        ASSERT_TRUE(w.send());
        const std::string sent = summary_of(g_handed.back());
        EXPECT_NE(sent.find("att=cjk.txt|text/plain|utf-16|"), std::string::npos) << sent;
    }
    // A file list: each file added and selected; a vanished one reported;
    // the busy window names each file as it goes.
    const ComposeBusySeen busy_before = compose_busy_seen_set(busy_recorder);
    {
        ComposeWindow w;
        open(w);
        const std::string a = file("one.txt", "1"), b = file("two.bin", "22");
        g_busy.clear();
        g_busy_abort_at.clear();
        kx::Vector<kx::String> names;
        // The missing file stands between the two real ones, so the test shows that a failure does
        // not stop the files after it.
        for (const std::string& p : {a, dir + "/gone.txt", b}) {
            const std::u16string u = kx::pf_utf16_string(p);
            kx::String n;
            n.set_w(u.data(), int(u.size()));
            names.add(n);
        }
        ASSERT_TRUE(kx::clipboard_set_files_w(names));
        g_boxes.clear();
        g_paste = PasteAnswers{};
        w.command(COMPOSE_COMMAND_PASTE_ATTACHMENT);
        ASSERT_EQ(w.attachments.count, 2);
        EXPECT_EQ(u8(w.attachment_filename_w(0)), "one.txt");
        EXPECT_EQ(u8(w.attachment_filename_w(1)), "two.bin");
        EXPECT_TRUE(w.attachment_table.row_selected_get(1));
        ASSERT_EQ(g_boxes.size(), 1u);
        EXPECT_EQ(g_boxes[0].rfind("Error|Failed to open file \"" + dir + "/gone.txt\"", 0), 0u) << g_boxes[0];
        // Files bring their own names, so no question is asked.
        EXPECT_TRUE(g_paste.asked.empty());
        // The first entry comes before any file is named. The missing file has its entry too,
        // since a file is named before it is opened.
        EXPECT_EQ(g_busy, (std::vector<std::string>{"Paste Attachment|Adding", "Paste Attachment|Adding " + a,
                                                    "Paste Attachment|Adding " + dir + "/gone.txt",
                                                    "Paste Attachment|Adding " + b}));
        // Abort pressed while the second is named: the first stays, the
        // rest are not added; the window is the user's again.
        g_busy.clear();
        g_boxes.clear();
        g_busy_abort_at = "Paste Attachment|Adding " + dir + "/gone.txt";
        // The clipboard still holds the same list, so "one.txt" is added a second time as row 2; a
        // name already present is no obstacle.
        w.command(COMPOSE_COMMAND_PASTE_ATTACHMENT);
        // The plain "Adding", the first file and the missing one. The third file is never named.
        EXPECT_EQ(g_busy.size(), 3u);
        ASSERT_EQ(w.attachments.count, 3);
        EXPECT_EQ(u8(w.attachment_filename_w(2)), "one.txt");
        // Abort takes effect before the missing file is opened, so its error does not appear this
        // time.
        EXPECT_TRUE(g_boxes.empty());
        // The owner must be usable again after an abort as well, not just when the paste runs to
        // its end.
        EXPECT_TRUE(kx::pf_is_window_enabled(w.hwnd));
        g_busy_abort_at.clear();
    }
    compose_busy_seen_set(busy_before);
    // Nothing on the clipboard: nothing asked, nothing added.
    {
        ComposeWindow w;
        open(w);
        // Needed because the file list of the block above would still be there.
        ASSERT_TRUE(kx::clipboard_clear());
        g_paste = PasteAnswers{};
        w.command(COMPOSE_COMMAND_PASTE_ATTACHMENT);
        EXPECT_EQ(w.attachments.count, 0);
        EXPECT_TRUE(g_paste.asked.empty());
    }
    compose_paste_ask_set(before);
}

} // namespace
