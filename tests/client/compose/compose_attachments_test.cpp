// The compose window's attachment table headless: files added through the
// Add dialog (one unreadable among them), a file specification and drops;
// rows deleted with the elements kept parallel; and the message Send
// hands over, read by Python's email parser: no, one, several, big and
// oddly named attachments, each byte-identical to its file, names outside
// ASCII as RFC 2231 parameters.

#include "client/compose/compose_window.h"
#include "client/viewer/attachment_viewer_window.h"

#include "platform/text/pf_text_string.h"
#include "platform/win/pf_win.h"
#include "system/process/kx_pump.h"
#include "tests/controls/controls_world.h"
#include "tests/message/python_pipe.h"
#include "tests/support/file_text.h"
#include "tests/support/string_text.h"
#include "tests/support/test_world.h"
#include "window/kx_menu.h"
#include "window/kx_message_box.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace ostrel;
using test_world::s8;

namespace {

// Drives a real ComposeWindow through its commands while message boxes, the Add dialog and the
// hand-over of a sent message are replaced by functions that record into globals or answer from
// them. The fixture installs these replacements before a test, restores the earlier ones
// afterwards and keeps the test's files in a temporary folder. Tests compare the attachment
// table's rows with the attachments vector beside it, and sent messages are parsed by Python so
// that the check does not depend on the program's own MIME code. The closing test needs no window
// and checks only who owns an element's bytes.
std::vector<std::string> g_boxes;
// Flattens a request to "title|text", converting the wide form to UTF-8 so that tests compare one
// format whichever form the caller used. Null titles and texts become empty strings.
int box_recorder(const kx::MessageBoxRequest& r)
{
    if (r.wide)
        g_boxes.push_back(kx::pf_utf8_string(r.title_w ? r.title_w : u"") + "|" +
                          kx::pf_utf8_string(r.text_w ? r.text_w : u""));
    else
        g_boxes.push_back(std::string(r.title ? r.title : "") + "|" + (r.text ? r.text : ""));
    return -1;
}
std::vector<std::string> g_handed;
// Takes the place of delivery: the finished message is kept for the test and true reports success
// to send(). The length is passed explicitly, so a zero byte in the message would not cut the copy
// short.
bool recording_hand_over(ComposeWindow&, kx::String& mime, kx::String&)
{
    g_handed.push_back(mime.length > 0 ? std::string(mime.data, size_t(mime.length)) : "");
    return true;
}
std::vector<std::u16string> g_dialog_answer;
std::u16string g_dialog_folder;
// Keeps the folder the window proposed and answers with the paths the test prepared. An empty
// answer returns false, which is how a test plays a cancelled dialog.
bool scripted_dialog(ComposeWindow&, const std::u16string& folder, std::vector<std::u16string>& paths)
{
    g_dialog_folder = folder;
    paths = g_dialog_answer;
    return !paths.empty();
}

std::u16string u16(const std::string& utf8) { return kx::pf_utf16_string(utf8); }

// The viewers the View command ran, each closed as its OK button does,
// over a window that waits for it.
int g_viewers = 0;
// Runs while the viewer is open, the only moment at which the disabled parent can be observed. The
// OK command then ends the viewer, and the count lets a test prove that it was really shown.
void close_viewer(AttachmentViewerWindow& viewer)
{
    ++g_viewers;
    EXPECT_FALSE(viewer.parent && kx::pf_is_window_enabled(viewer.parent->hwnd));
    viewer.command(VIEWER_OK);
}

// Holds the replaced hooks and the temporary folder for one test. The recorders are plain
// functions and cannot reach the fixture, which is why their results live in globals that SetUp
// has to empty.
class ComposeAttachmentsTest : public kx::controls_world::ControlsTest {
public:
    void SetUp() override
    {
        ControlsTest::SetUp();
        g_boxes.clear();
        g_handed.clear();
        g_dialog_answer.clear();
        previous_box = kx::message_box_hook_set(box_recorder);
        previous_hand_over = compose_hand_over_set(recording_hand_over);
        previous_dialog = compose_attachment_dialog_set(scripted_dialog);
        // mkdtemp writes the generated name over the X characters, so the pattern must be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/ostrel-attach-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override
    {
        compose_attachment_dialog_set(previous_dialog);
        compose_hand_over_set(previous_hand_over);
        kx::message_box_hook_set(previous_box);
        // googletest calls TearDown even after a fatal failure in SetUp. If mkdtemp failed, dir is
        // still empty and there is no folder to remove.
        if (!dir.empty())
            (void)std::system(("rm -rf '" + dir + "'").c_str());
        ControlsTest::TearDown();
    }
    // Gives the window a sender, a recipient, a subject and a body, so that a test can send at
    // once. A failing ASSERT in here leaves only this helper, not the calling test. The pump at
    // the end handles messages queued during set-up before the test goes on.
    static void open(ComposeWindow& w)
    {
        ASSERT_TRUE(w.window_setup(nullptr, "New Message"));
        w.from_field.text_set_w(u"Ann <ann@example.test>");
        w.to_field.text_set_w(u"bob@example.net");
        w.subject_field.text_set_w(u"Files");
        w.text_body_set(u"Here they are.");
        kx::messages_pump_no_input();
    }
    std::string file(const std::string& name, const std::string& bytes)
    {
        const std::string path = dir + "/" + name;
        test_world::write_file(path, bytes);
        return path;
    }
    // Each attachment of the message: "name|type|sha256|disposition".
    static std::vector<std::string> parts_of(const std::string& mime)
    {
        // The default policy makes Python decode encoded file names, so get_filename() gives back
        // the original name whatever form the header used. Whitespace in Content-Disposition is
        // collapsed because a folded header would otherwise spread over several output lines. The
        // body is printed last, so a message with n attachments yields n + 1 lines.
        const std::string script =
            "import sys, email, email.policy, hashlib\n"
            "m = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=email.policy.default)\n"
            "for p in m.iter_attachments():\n"
            "    d = p.get_payload(decode=True)\n"
            "    print('%s|%s|%s|%s' % (p.get_filename(), p.get_content_type(), hashlib.sha256(d).hexdigest(),"
            " ' '.join(str(p.get('Content-Disposition', '')).split())))\n"
            "print('body=' + m.get_body(('plain',)).get_content().strip())\n";
        std::string out;
        EXPECT_TRUE(python_pipe::run(script, mime, out)) << out;
        std::vector<std::string> lines;
        size_t at = 0;
        while (at < out.size()) {
            size_t end = out.find('\n', at);
            // A last line without a newline is still taken: end becomes the size of the output,
            // and at then passes it and stops the loop.
            if (end == std::string::npos)
                end = out.size();
            lines.push_back(out.substr(at, end - at));
            at = end + 1;
        }
        return lines;
    }
    // Hashes the source bytes with the same library that hashes the decoded parts. The empty end=
    // keeps a newline out of the result, which is later searched for between two bars.
    static std::string sha256(const std::string& bytes)
    {
        std::string out;
        EXPECT_TRUE(python_pipe::run("import sys, hashlib\nprint(hashlib.sha256(open(sys.argv[1],'rb').read())"
                                     ".hexdigest(), end='')\n",
                                     bytes, out))
            << out;
        return out;
    }

    kx::MessageBoxHook previous_box = nullptr;
    ComposeHandOver previous_hand_over = nullptr;
    ComposeAttachmentDialog previous_dialog = nullptr;
    std::string dir;
};

// Produces the same varied bytes on every run, so a failure can be repeated. The unsigned
// multiplication wraps at 32 bits and the top byte of each state is kept: the first step gives
// 3554416254, whose top byte is 0xD3.
std::string big_bytes(size_t n)
{
    std::string s(n, '\0');
    uint32_t x = 12345;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        s[i] = static_cast<char>(x >> 24);
    }
    return s;
}

TEST_F(ComposeAttachmentsTest, SentMessagesCarryEveryRowByteForByte)
{
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files; // name, bytes
    };
    // The PNG sample passes its length, 11, because it contains zero bytes that would end a C
    // string. The literal is split before "ber" since b and e are hex digits and would be read as
    // part of the \x9C escape. The big file has 3145745 bytes, two more than a multiple of three,
    // so a base64 encoding of it has to end in padding.
    const std::vector<Case> cases = {
        {"none", {}},
        {"one", {{"figures.csv", "quarter,total\r\nQ3,1200\r\n"}}},
        {"several",
         {{"a.txt", "first\n"}, {"photo.png", std::string("\x89PNG\r\n\x1a\n\0\0\0", 11)}, {"empty.bin", ""}}},
        {"big", {{"archive.bin", big_bytes(3 * 1024 * 1024 + 17)}}},
        {"odd names",
         {{"Bericht-\xC3\x9C" "ber.txt", "Inhalt\r\n"},
          {"\xE6\x8A\xA5\xE5\x91\x8A.pdf", "%PDF-1.4\n"},
          {"say \"hi\"; now.txt", "quoted\n"},
          {std::string(120, 'n') + ".dat", "long\n"},
          {"\xF0\x9F\x98\x80 smile.txt", "emoji\n"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_handed.clear();
        g_boxes.clear();
        // A new window for each case, so no rows are carried over from the one before.
        ComposeWindow w;
        open(w);
        std::map<std::string, std::string> want; // name -> sha256
        for (const auto& [name, bytes] : c.files) {
            const std::string path = file(name, bytes);
            ASSERT_TRUE(w.attachment_add_file_w(u16(path), 0)) << name;
            want[name] = sha256(bytes);
        }
        ASSERT_EQ(w.attachments.count, int(c.files.size()));
        ASSERT_EQ(w.attachment_table.row_count(), int(c.files.size()));
        // The hand-over hook is called within send(), so the message can be read as soon as it
        // returns.
        ASSERT_TRUE(w.send());
        ASSERT_EQ(g_handed.size(), 1u);
        const std::vector<std::string> parts = parts_of(g_handed[0]);
        ASSERT_FALSE(parts.empty());
        EXPECT_EQ(parts.back(), "body=Here they are.");
        ASSERT_EQ(parts.size(), c.files.size() + 1);
        size_t outside_ascii = 0, encoded = 0;
        // Counts names, not parameters. A name counts once, at "filename*=utf-8''" or at
        // "filename*0*=utf-8''" when it is split; later sections such as filename*1* carry no
        // charset and are passed over.
        for (size_t at = 0; (at = g_handed[0].find("filename*", at)) != std::string::npos; ++at)
            encoded += g_handed[0].compare(at, 9, "filename*") == 0 &&
                       (g_handed[0].compare(at + 9, 8, "=utf-8''") == 0 || g_handed[0].compare(at + 9, 10, "0*=utf-8''") == 0);
        for (size_t i = 0; i < c.files.size(); ++i) {
            const std::string& name = c.files[i].first;
            const std::string& line = parts[i];
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test. It also ties part i to file i, which checks the order of the attachments.
            EXPECT_EQ(line.rfind(name + "|", 0), 0u) << line;
            EXPECT_NE(line.find("|" + want[name] + "|"), std::string::npos) << line;
            bool ascii = true;
            // A quote counts like a character outside ASCII. In "odd names" four of the five files
            // qualify: the umlaut, the Chinese, the quoted and the emoji name. The 124-character
            // name is plain ASCII and must not add to the encoded count, however it is folded.
            for (char ch : name)
                ascii = ascii && static_cast<unsigned char>(ch) < 0x80 && ch != '"';
            outside_ascii += ascii ? 0 : 1;
        }
        // Each name outside ASCII, or holding a quote, as an RFC 2231
        // parameter.
        EXPECT_EQ(encoded, outside_ascii) << g_handed[0].substr(0, 4000);
        // g_boxes[0] is evaluated only when the expectation fails, and then the vector has an
        // element.
        EXPECT_TRUE(g_boxes.empty()) << g_boxes[0];
        // The window is destroyed here only if it still has a handle after sending.
        if (w.hwnd)
            w.destroy(0);
    }
}

TEST_F(ComposeAttachmentsTest, TheAddDialogAddsWhatItCanAndSelectsIt)
{
    ComposeWindow w;
    open(w);
    const std::string first = file("one.txt", "1\n");
    const std::string second = file("two.txt", "22\n");
    // The missing file stands between two good ones, which shows that a failure does not stop the
    // files after it from being added.
    g_dialog_answer = {u16(first), u16(dir + "/vanished.txt"), u16(second)};
    // The 9 counts UTF-16 units, whereas the length read back further down is in bytes and is
    // therefore halved.
    w.attachment_folder.set_w(u"/nowhere/", 9);
    w.command(COMPOSE_COMMAND_ADD_ATTACHMENTS);
    EXPECT_EQ(g_dialog_folder, u"/nowhere/");
    ASSERT_EQ(w.attachment_table.row_count(), 2);
    ASSERT_EQ(w.attachments.count, 2);
    EXPECT_EQ(w.attachment_filename_w(0), u"one.txt");
    EXPECT_EQ(w.attachment_filename_w(1), u"two.txt");
    EXPECT_TRUE(w.attachment_table.row_selected_get(0));
    EXPECT_TRUE(w.attachment_table.row_selected_get(1));
    std::u16string size;
    // "22\n" is three bytes long; the size column shows the plain number.
    EXPECT_EQ(w.attachment_table.cell_text_get_wide(size, 1, ATTACHMENT_COLUMN_SIZE), u"3");
    std::string type;
    EXPECT_EQ(w.attachment_table.cell_text_get(type, 0, ATTACHMENT_COLUMN_CONTENT_TYPE), "text/plain");
    ASSERT_EQ(g_boxes.size(), 1u);
    // Only the beginning of the text is compared, up to the blank line; whatever explanation
    // follows is left open.
    EXPECT_EQ(g_boxes[0].rfind("Error|Failed to open file \"" + dir + "/vanished.txt\"\r\n\r\n", 0), 0u) << g_boxes[0];
    EXPECT_EQ(w.item_bar.current, w.attachments_item);
    // The next dialog opens where the first file was.
    EXPECT_EQ(kx::pf_utf8_string(std::u16string(w.attachment_folder.data_w(), size_t(w.attachment_folder.length / 2))),
              dir + "/");
    // Cancelled: nothing changes.
    g_dialog_answer.clear();
    // An empty answer makes the scripted dialog return false, so the two rows must stay as they
    // are.
    w.command(COMPOSE_COMMAND_ADD_ATTACHMENTS);
    EXPECT_EQ(w.attachment_table.row_count(), 2);
    w.destroy(0);
}

TEST_F(ComposeAttachmentsTest, SpecificationsAndDropsAddFilesUnselected)
{
    ComposeWindow w;
    open(w);
    (void)file("a.txt", "a");
    (void)file("b.txt", "bb");
    (void)file("c.log", "ccc");
    // The pattern matches a.txt and b.txt but not c.log, and the return value is the number of
    // files added. Unlike the Add dialog, this way in leaves the new rows unselected.
    EXPECT_EQ(w.attachments_add_spec((dir + "/*.txt").c_str()), 2);
    ASSERT_EQ(w.attachment_table.row_count(), 2);
    EXPECT_FALSE(w.attachment_table.row_selected_get(0));
    EXPECT_FALSE(w.attachment_table.row_selected_get(1));
    w.attachments_drop({u16(dir + "/c.log")});
    ASSERT_EQ(w.attachment_table.row_count(), 3);
    EXPECT_EQ(w.attachment_filename_w(2), u"c.log");
    EXPECT_EQ(std::string(w.attachments.get(2)->data.data, 3), "ccc");
    // The dropped file's row becomes the current one, although no row was selected before.
    EXPECT_EQ(w.attachment_table.current_row_get(), 2);
    w.destroy(0);
}

TEST_F(ComposeAttachmentsTest, DeletingRowsOneAndThreeOfFiveKeepsTheBytesWithTheirRows)
{
    ComposeWindow w;
    open(w);
    for (int i = 0; i < 5; ++i) {
        const std::string name = "f" + std::to_string(i) + ".txt";
        // File i holds i + 1 copies of its own digit, for example "222" for f2.txt, so both the
        // content and the length reveal bytes that ended up beside the wrong row.
        kx::String data = s8(std::string(size_t(i + 1), char('0' + i)));
        // The return value is the index of the new row, here equal to i because the table started
        // empty.
        ASSERT_EQ(w.attachment_add_w(u16(name).c_str(), data, nullptr, 0, nullptr), i);
    }
    (void)w.attachment_table.row_selected_set(1, true);
    (void)w.attachment_table.row_selected_set(3, true);
    // Rows 1 and 3 are meant as numbered before the deletion. Removing row 1 first and then
    // whatever is at index 3 would take f4.txt instead of f3.txt; the names and bytes below would
    // show it.
    w.command(COMPOSE_COMMAND_DELETE_ATTACHMENTS);
    ASSERT_EQ(w.attachment_table.row_count(), 3);
    ASSERT_EQ(w.attachments.count, 3);
    const char16_t* names[3] = {u"f0.txt", u"f2.txt", u"f4.txt"};
    const char* bytes[3] = {"0", "222", "44444"};
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(w.attachment_filename_w(r), names[r]);
        EXPECT_EQ(std::string(w.attachments.get(r)->data.data, size_t(w.attachments.get(r)->data.length)), bytes[r]);
    }
    // Nothing selected and no current row: the user is told.
    for (int r = 0; r < 3; ++r)
        (void)w.attachment_table.row_selected_set(r, false);
    // Clearing the selection is not enough for this case, as the current row has to go too before
    // the command finds nothing to work on.
    w.attachment_table.current_row_clear();
    g_boxes.clear();
    w.command(COMPOSE_COMMAND_DELETE_ATTACHMENTS);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], "Delete Attachment|Please select an attachment first.");
    EXPECT_EQ(w.attachment_table.row_count(), 3);
    // A renamed row goes out under its new name.
    (void)w.attachment_table.cell_text_set_w(0, ATTACHMENT_COLUMN_FILENAME, u"renamed.txt");
    // Collecting the fields must take the name from the edited table cell, since the rename above
    // was made only there.
    ComposeFields f;
    w.fields_collect(f);
    ASSERT_EQ(f.attachments.count, 3);
    EXPECT_EQ(std::string(f.attachments.get(0)->name.data, size_t(f.attachments.get(0)->name.length)), "renamed.txt");
    // View: nothing chosen is said; a chosen row opens the viewer.
    g_boxes.clear();
    w.attachment_table.current_row_clear();
    w.command(COMPOSE_COMMAND_VIEW_ATTACHMENT);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], "View Attachments|Please select an attachment first.");
    (void)w.attachment_table.row_selected_set(0, true);
    g_viewers = 0;
    // Without the hook nothing would press OK in the viewer. The earlier hook is put back right
    // after the command, before any expectation is checked.
    const AttachmentViewerShownFn before = attachment_viewer_shown_hook_set(close_viewer);
    w.command(COMPOSE_COMMAND_VIEW_ATTACHMENT);
    attachment_viewer_shown_hook_set(before);
    EXPECT_EQ(g_viewers, 1);
    // The viewer disabled this window while it was open; once it has closed, the window must
    // accept input again.
    EXPECT_TRUE(kx::pf_is_window_enabled(w.hwnd));
}

} // namespace

namespace {

// Items without text, such as separators, are listed as "-", so their positions can be compared
// along with the commands.
std::vector<std::string> menu_texts(kx::Menu& m)
{
    std::vector<std::string> out;
    for (int i = 0; i < m.count(); ++i) {
        const kx::String t = m.at(i)->text_get();
        out.push_back(t.length > 0 ? std::string(t.data, size_t(t.length)) : "-");
    }
    return out;
}

TEST_F(ComposeAttachmentsTest, TheMenuOffersTheRowCommandsOnlyWithRows)
{
    ComposeWindow w;
    open(w);
    // Each state gets a menu object of its own, so the items built for the empty table cannot mix
    // with those built once a row exists.
    kx::Menu empty;
    (void)w.attachment_table.context_menu_build(empty, 0, kx::Point(0, 0));
    const std::vector<std::string> none = menu_texts(empty);
    // Fatal on purpose: the three lines after it index into the vector.
    ASSERT_GE(none.size(), 3u);
    EXPECT_EQ(none[0], "&Add\tF2");
    EXPECT_EQ(none[1], "&Paste");
    EXPECT_EQ(none[2], "-");
    (void)w.attachment_add_w(u"a.txt", s8("a"), nullptr, 0, nullptr);
    kx::Menu with_rows;
    (void)w.attachment_table.context_menu_build(with_rows, 0, kx::Point(0, 0));
    const std::vector<std::string> rows = menu_texts(with_rows);
    const std::vector<std::string> want = {"&Add\tF2", "&Delete", "&Edit", "&Paste", "&View", "&Resize", "-"};
    ASSERT_GE(rows.size(), want.size());
    // Only the leading entries are compared, up to and including the first separator, so the test
    // does not fix what the menu offers after them.
    EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + long(want.size())), want);
    // View: nothing chosen is said; a chosen row opens the viewer.
    g_boxes.clear();
    w.attachment_table.current_row_clear();
    w.command(COMPOSE_COMMAND_VIEW_ATTACHMENT);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], "View Attachments|Please select an attachment first.");
    (void)w.attachment_table.row_selected_set(0, true);
    g_viewers = 0;
    // The viewer is opened here from a table holding a single row, again closed by the hook from
    // inside the command.
    const AttachmentViewerShownFn before = attachment_viewer_shown_hook_set(close_viewer);
    w.command(COMPOSE_COMMAND_VIEW_ATTACHMENT);
    attachment_viewer_shown_hook_set(before);
    EXPECT_EQ(g_viewers, 1);
    EXPECT_TRUE(kx::pf_is_window_enabled(w.hwnd));
}

} // namespace

namespace {

// The attachments vector's elements: a copy owns buffers of its own, and
// an element taken out hands its bytes over without copying them.
TEST(ComposeAttachmentElements, CopiesOwnTheirBytesAndATakenElementHandsThemOver)
{
    kx::Vector<ComposeAttachment> list;
    // The local element is destroyed at the end of each pass, so the list can be read afterwards
    // only because it holds copies with buffers of their own.
    for (const char* bytes : {"first data", "second data"}) {
        ComposeAttachment a;
        a.data = kx::String::from_cstr(bytes);
        a.content_id = kx::String::from_cstr("id@example");
        list.add(a);
    }
    kx::Vector<ComposeAttachment> copy;
    for (int i = 0; i < list.count; ++i)
        copy.add(*list.get(i));
    ASSERT_EQ(copy.count, 2);
    EXPECT_NE(copy.get(0)->data.data, list.get(0)->data.data);
    // Different addresses alone would not show that a write stays in the copy, so one copy is
    // changed and the original text is read again.
    copy.at(0)->data.append_cstr(" changed");
    EXPECT_EQ(std::string(list.get(0)->data.data, size_t(list.get(0)->data.length)), "first data");

    // The address is noted before the element is taken out. Finding the same address in the taken
    // element shows that the buffer itself moved, as equal text could also come from a copy.
    const char* const held = list.get(0)->data.data;
    // The caller owns what take_first() returns, so the unique_ptr deletes it. The list shrinks to
    // one and the second element moves up to index 0.
    const std::unique_ptr<ComposeAttachment> taken(list.take_first());
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(list.count, 1);
    EXPECT_EQ(taken->data.data, held);
    EXPECT_EQ(std::string(list.get(0)->data.data, size_t(list.get(0)->data.length)), "second data");
}

} // namespace
