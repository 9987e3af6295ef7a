// The editbox's navigation tools: the hyperlink found at the caret or in
// the selection (delimiters, the position before the caret, "http://" and
// "mailto:" put in front), opened through a fake desktop opener (only web,
// ftp and mail addresses and plain documents; never a program), the
// messages and the error box; the bookmark; the cursor report with a
// surrogate pair; and the jumps through a fake number prompt, with the
// range message for 0 and the count plus one.

#include "tests/controls/edit/edit_world.h"
#include "tests/support/fake_opener.h"
#include "tests/support/file_text.h"
#include "tests/support/test_world.h"

#include "window/kx_control_message.h"
#include "window/kx_dialog_slots.h"
#include "window/kx_message_box.h"
#include "window/kx_window_input.h"

#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <filesystem>

namespace kx::edit_test {
namespace {

// The hooks below are plain functions with no state of their own, so what they record lands in
// these globals. SetUp empties them, otherwise a test would compare against entries left by the
// one before it.
std::vector<std::u16string> g_messages;
std::vector<std::string> g_boxes;

void message_record(const ControlMessageRequest& r) { g_messages.push_back(r.text); }

// Flattens both forms of a message box request to one narrow string, so tests can compare boxes
// without caring which form was used. A box with null text is still recorded, as an empty string,
// which keeps the count of boxes right.
int box_record(const MessageBoxRequest& r)
{
    std::string text;
    if (r.wide) {
        // Units from 0x80 up become '?', one for each UTF-16 unit, so a surrogate pair shows as
        // two.
        for (const char16_t* p = r.text_w; p && *p; ++p)
            text.push_back(*p < 0x80 ? char(*p) : '?');
    } else {
        text = r.text ? r.text : "";
    }
    g_boxes.push_back(text);
    return 0;
}

// The number prompt: answers from the queue (nothing left: cancelled),
// writing down each request.
std::deque<int32_t> g_answers;
std::vector<NumberPromptRequest> g_requests;
// The value each prompt came up with, before an answer replaced it.
std::vector<int32_t> g_proposals;
std::vector<std::string> g_prompts;

// The value goes both ways: on entry it is the number the editbox proposes, on a true return it is
// the answer. It must therefore be recorded before the queue overwrites it. With an empty queue it
// stays untouched and false stands for a cancelled prompt.
bool prompt_fake(const NumberPromptRequest& r, int32_t& value)
{
    g_requests.push_back(r);
    g_proposals.push_back(value);
    // Title, prompt and label are joined with '|' so that one comparison covers all three.
    g_prompts.push_back(std::string(r.title) + "|" + r.prompt + "|" + r.label);
    if (g_answers.empty())
        return false;
    value = g_answers.front();
    g_answers.pop_front();
    return true;
}

// The length of a wide String counts bytes, hence the halving: a link of 20 characters has a
// length of 40.
std::u16string u16(const String& w) { return std::u16string(w.data ? w.data_w() : u"", size_t(w.length / 2)); }

// Routes control messages, message boxes and the number prompt to the recorders above for the
// length of one test. Each setter hands back what was installed before, and TearDown puts it back
// ahead of the base class's own teardown.
class EditLinks : public EditTest {
public:
    void SetUp() override
    {
        EditTest::SetUp();
        g_messages.clear();
        g_boxes.clear();
        g_answers.clear();
        g_requests.clear();
        g_proposals.clear();
        g_prompts.clear();
        previous_message = control_message_hook_set(message_record);
        previous_box = message_box_hook_set(box_record);
        // Starts from the slots in place and replaces a single one, so the other dialogs stay as
        // they were.
        DialogSlots slots = dialog_slots();
        slots.number_prompt = prompt_fake;
        previous_slots = dialog_slots_set(slots);
    }
    void TearDown() override
    {
        dialog_slots_set(previous_slots);
        message_box_hook_set(previous_box);
        control_message_hook_set(previous_message);
        EditTest::TearDown();
    }
    ControlMessageHook previous_message = nullptr;
    MessageBoxHook previous_box = nullptr;
    DialogSlots previous_slots;
};

// Runs each row twice, with 8-bit and with UTF-16 storage, because the search for the link's ends
// has to give the same result in both.
TEST_F(EditLinks, LinkAtTheCaret)
{
    struct Row {
        const char* note;
        std::u16string text;
        // Counted from 0, in characters of the text.
        int32_t caret;
        const char16_t* link; // null: none
    };
    // In the first rows the address starts at 4 and is 20 characters long, so it covers 4 to 23.
    // Caret 24 stands on the blank behind it and still finds the link, by way of the position
    // before the caret. Caret 1 is on "see" and finds nothing.
    const Row rows[] = {
        {"inside a web address", u"see http://example.com/a here", 10, u"http://example.com/a"},
        {"at its first character", u"see http://example.com/a here", 4, u"http://example.com/a"},
        {"just after it, at the blank that ends it", u"see http://example.com/a here", 24, u"http://example.com/a"},
        {"at the end of the text", u"go https://x.org", 16, u"https://x.org"},
        {"on the word before it", u"see http://example.com/a here", 1, nullptr},
        {"parentheses end it", u"(http://a.example/x) more", 5, u"http://a.example/x"},
        {"angle brackets end it", u"<https://a.example>", 3, u"https://a.example"},
        {"double quotes end it", u"say \"http://a.example/q\" now", 9, u"http://a.example/q"},
        {"square brackets end it", u"[ftp://files.example/f]", 2, u"ftp://files.example/f"},
        {"a no-break space ends it", u"x\u00a0http://a.example\u00a0y", 5, u"http://a.example"},
        {"a bare address gets mailto:", u"mail bob@example.com now", 8, u"mailto:bob@example.com"},
        {"a mailto link stays as it is", u"MAILTO:bob@example.com", 9, u"MAILTO:bob@example.com"},
        {"a www name", u"at www.example.com today", 6, u"www.example.com"},
        {"a file link", u"file:///tmp/a.txt", 3, u"file:///tmp/a.txt"},
        {"ordinary words", u"nothing to see here", 5, nullptr},
        {"a bare host is no link at the caret", u"visit example.com", 8, nullptr},
        {"an empty text", u"", 0, nullptr},
    };
    for (bool utf16 : {false, true}) {
        for (const Row& r : rows) {
            SCOPED_TRACE(std::string(r.note) + (utf16 ? " (UTF-16)" : " (8-bit)"));
            Editbox& e = make(true, utf16);
            if (utf16) {
                ASSERT_TRUE(e.text_set_w(r.text.c_str()));
            } else {
                std::string narrow;
                // Cutting each unit to one byte loses nothing here, since no row goes above 0xA0:
                // the no-break space becomes the single byte 0xA0.
                for (char16_t c : r.text)
                    narrow.push_back(char(c));
                ASSERT_TRUE(e.text_set(narrow.c_str()));
            }
            e.caret_move(r.caret, true);
            String link;
            const bool found = e.hyperlink_get(link, 0);
            EXPECT_EQ(found, r.link != nullptr);
            if (r.link) {
                EXPECT_EQ(u16(link), std::u16string(r.link));
            }
        }
    }
}

// A selection is judged more generously than a caret position: "example.com" becomes a link when
// selected, while the test above expects none with the caret merely standing in it. The host still
// needs a dot, unless it is "localhost", and may hold no blank.
TEST_F(EditLinks, LinkOfTheSelection)
{
    struct Row {
        const char* note;
        std::u16string text;
        // The end is exclusive: "example.com" starts at 6 and has 11 characters, so it is selected
        // with 6 and 17.
        int32_t from, to;
        const char16_t* link;
    };
    const Row rows[] = {
        {"a bare host name gets http://", u"go to example.com now", 6, 17, u"http://example.com"},
        {"localhost gets http://", u"localhost", 0, 9, u"http://localhost"},
        {"a bare address gets mailto:", u"bob@example.com", 0, 15, u"mailto:bob@example.com"},
        {"a link with its scheme stays", u"x https://a.example/p y", 2, 21, u"https://a.example/p"},
        {"a www name stays", u"www.example.com", 0, 15, u"www.example.com"},
        {"ordinary words are none", u"ordinary words", 0, 14, nullptr},
        {"a single label is no host", u"intranet", 0, 8, nullptr},
        {"a host with a blank is none", u"example .com", 0, 12, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        Editbox& e = make(true, true);
        ASSERT_TRUE(e.text_set_w(r.text.c_str()));
        e.selection_set(r.from, r.to);
        String link;
        EXPECT_EQ(e.hyperlink_get(link, 0), r.link != nullptr);
        if (r.link) {
            EXPECT_EQ(u16(link), std::u16string(r.link));
        }
    }
}

TEST_F(EditLinks, VisitOpensThroughTheOpenerOrTells)
{
    test_world::FakeOpener opener("korvex-links-open");
    // Without its folder the fake opener is not in place, so the test stops before it visits a
    // link.
    ASSERT_FALSE(opener.folder.empty());

    // A bare host selected opens as a web address.
    Editbox& e = make(true);
    ASSERT_TRUE(e.text_set("go to example.com now"));
    e.selection_set(6, 17);
    EXPECT_TRUE(e.hyperlink_visit(0));
    // Each visit is compared with a list of one address, so the test relies on recorded() not
    // carrying earlier visits over.
    EXPECT_EQ(opener.recorded(), std::vector<std::string>{"http://example.com"});

    // A bare address as a mail address, by the key.
    ASSERT_TRUE(e.text_set("write to bob@example.com."));
    // From 9 to 24 covers the 15 characters of the address and leaves out the full stop.
    e.selection_set(9, 24);
    EXPECT_TRUE(e.key_down('H', KEY_MOD_CTRL));
    EXPECT_EQ(opener.recorded(), std::vector<std::string>{"mailto:bob@example.com"});

    // A link that ends a sentence opens without the full stop; references
    // are decoded.
    ASSERT_TRUE(e.text_set("See http://a.example/?a=1&amp;b=2."));
    e.selection_clear();
    // The link starts at 4, so 8 is the colon after "http". With the selection cleared, the link
    // has to be found from the caret alone.
    e.caret_move(8, true);
    EXPECT_TRUE(e.hyperlink_visit(0));
    EXPECT_EQ(opener.recorded(), std::vector<std::string>{"http://a.example/?a=1&b=2"});

    // Nothing found: the two messages at the editbox, none when silent.
    ASSERT_TRUE(e.text_set("ordinary words"));
    e.selection_set(0, 8);
    EXPECT_FALSE(e.hyperlink_visit(0));
    e.selection_clear();
    e.caret_move(3, true);
    EXPECT_FALSE(e.hyperlink_visit(0));
    // The third failure in a row, yet the list below holds two messages: the silent flag
    // suppresses this one.
    EXPECT_FALSE(e.hyperlink_visit(Editbox::LINK_SILENT));
    EXPECT_EQ(g_messages, (std::vector<std::u16string>{u"The selected text does not contain a hyperlink.",
                                                       u"No hyperlink was detected at the current caret position."}));
    EXPECT_FALSE(opener.ran());
    // Finding no link is told through the control message; the error box is kept for a link that
    // was found but could not be opened.
    EXPECT_TRUE(g_boxes.empty());
}

// Builds one file of each kind in the opener's folder and tries a link to each. The file's type,
// its mode and the target of a symbolic link all matter, so a harmless name alone does not get a
// file opened.
TEST_F(EditLinks, OnlySafeLinksLeaveTheProgram)
{
    test_world::FakeOpener opener("korvex-links-safe");
    ASSERT_FALSE(opener.folder.empty());
    const std::string dir = opener.folder;
    const std::string doc = dir + "/notes.txt";
    const std::string spaced = dir + "/two words.txt";
    const std::string script = dir + "/run.sh";
    const std::string entry = dir + "/app.desktop";
    test_world::write_file(doc, "hello\n", 0600);
    test_world::write_file(spaced, "hello\n", 0600);
    // Executable, and it leaves a file named "ran" behind if it is ever started. The last check of
    // the test looks for that file.
    test_world::write_file(script, "#!/bin/sh\ntouch " + dir + "/ran\n", 0700);
    // Not executable by its mode, but its Exec line names a command, so it has to be refused on
    // other grounds than the permission bits.
    test_world::write_file(entry, "[Desktop Entry]\nExec=true\n", 0600);
    // Ends in .txt like a document, while the link leads to the script: the check has to follow it
    // to the target.
    const std::string link_to_script = dir + "/innocent.txt";
    // A named pipe with a document's extension. Opening one for reading normally waits for a
    // writer, so it must be recognised by its file type.
    const std::string fifo = dir + "/pipe.txt";
    ASSERT_EQ(symlink(script.c_str(), link_to_script.c_str()), 0);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Row {
        const char* note;
        std::string link;
        // Points into doc and spaced for the document rows, so those strings have to outlive the
        // table.
        const char* opened; // null: refused, with the error box
    };
    const Row rows[] = {
        {"https", "https://a.example/x", "https://a.example/x"},
        {"ftp", "ftp://files.example/f", "ftp://files.example/f"},
        {"mailto", "mailto:bob@example.com", "mailto:bob@example.com"},
        {"a www name gets its scheme", "www.example.com", "http://www.example.com"},
        {"a plain document", "file://" + doc, doc.c_str()},
        {"a document's escaped name", "file://" + dir + "/two%20words.txt", spaced.c_str()},
        {"a program", "file://" + script, nullptr},
        {"a desktop entry", "file://" + entry, nullptr},
        {"a document's name linked to a program", "file://" + link_to_script, nullptr},
        {"a pipe", "file://" + fifo, nullptr},
        {"a folder", "file://" + dir, nullptr},
        {"a missing file", "file://" + dir + "/missing.txt", nullptr},
        {"a file on another host", "file://server/share/x.txt", nullptr},
        {"a script address", "javascript:alert(1)", nullptr},
        {"a bare path", doc, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        // Emptied for each row, because a refused link is expected to add exactly one box.
        g_boxes.clear();
        Editbox& e = make(true);
        String w;
        w.set_widened(r.link.c_str());
        const bool ok = e.hyperlink_open(w, 0);
        EXPECT_EQ(ok, r.opened != nullptr);
        if (r.opened) {
            EXPECT_EQ(opener.recorded(), std::vector<std::string>{r.opened});
            EXPECT_TRUE(g_boxes.empty());
        } else {
            EXPECT_FALSE(opener.ran());
            ASSERT_EQ(g_boxes.size(), 1u);
            // Searching from position 0 makes this a test for the beginning of the text: the
            // quoted link and the blank line are fixed, the reason after them is left open.
            EXPECT_EQ(g_boxes[0].rfind("Failed to open hyperlink \"" + r.link + "\"\r\n\r\n", 0), 0u) << g_boxes[0];
            // Silent: no box.
            EXPECT_FALSE(e.hyperlink_open(w, Editbox::LINK_SILENT));
            // Still the one box from the first call.
            EXPECT_EQ(g_boxes.size(), 1u);
        }
    }
    EXPECT_FALSE(std::filesystem::exists(dir + "/ran")) << "the program never ran";
}

// Follows a bookmark through setting, returning and a change of text. It stores the caret together
// with the first visible line, so returning restores the scroll position as well.
TEST_F(EditLinks, Bookmark)
{
    Editbox& e = make(true);
    std::string text;
    for (int i = 0; i < 60; ++i)
        text += "line " + std::to_string(i) + "\n";
    ASSERT_TRUE(e.text_set(text.c_str()));
    EXPECT_FALSE(e.bookmark_return()) << "no bookmark yet";
    EXPECT_FALSE(e.key_down('B', KEY_MOD_CTRL)) << "Ctrl+B falls through without a bookmark";
    // Far enough down that the view has to scroll to reach it, which makes the stored top line
    // worth checking.
    const int32_t mark = e.line_start_get(40) + 2;
    e.caret_move(mark, true);
    const int32_t top = e.layout_text.top_line;
    EXPECT_TRUE(e.key_down('B', KEY_MOD_CTRL | KEY_MOD_SHIFT));
    EXPECT_EQ(e.bookmark_caret, mark);
    EXPECT_EQ(e.bookmark_first_line, top);

    // Moves away and selects text, so that the return has both a caret to bring back and a
    // selection to drop.
    e.caret_move(3, true);
    e.selection_set(0, 3);
    EXPECT_TRUE(e.key_down('B', KEY_MOD_CTRL));
    EXPECT_EQ(e.caret, mark);
    EXPECT_FALSE(e.has_selection());
    EXPECT_EQ(e.layout_text.top_line, top);

    // The text shortened below the bookmark: the caret stops at the end.
    ASSERT_TRUE(e.text_set("short\ntext"));
    EXPECT_TRUE(e.bookmark_return());
    // The bookmark outlives the new text, but its position is past 300 and the text now has 10
    // characters, so the caret is held at 10.
    EXPECT_EQ(e.caret, e.length());

    // Offered only in a writable multi-line editbox with text.
    EXPECT_TRUE(e.bookmark_offered());
    e.options |= EDIT_READ_ONLY;
    EXPECT_FALSE(e.bookmark_offered());
    Editbox& single = make(false);
    single.text_set("abc");
    EXPECT_FALSE(single.bookmark_offered());
}

TEST_F(EditLinks, CursorReport)
{
    // A caret before a character outside the Basic Multilingual Plane.
    Editbox& e = make(true, true);
    ASSERT_TRUE(e.text_set_w(u"ab\nc\U0001F600d"));
    e.caret_move(4, true);
    String report;
    ASSERT_TRUE(e.cursor_report(report));
    const std::u16string r = u16(report);
    EXPECT_EQ(r.rfind(u"All/", 0), 0u) << "the statistics come first";
    EXPECT_NE(r.find(u"Cursor/Column (starts at 0):\t1\r\n"), std::u16string::npos);
    EXPECT_NE(r.find(u"Cursor/Line (starts at 1):\t2\r\n"), std::u16string::npos);
    EXPECT_NE(r.find(u"Cursor/Index (starts at 0):\t4\r\n"), std::u16string::npos);
    // Both halves of the pair are listed with their own codes: U+1F600 less 0x10000 is 0xF600,
    // whose upper ten bits give 0xD83D and lower ten bits 0xDE00.
    EXPECT_NE(r.find(u"Cursor/Character after:\t'\U0001F600' (55357, 0xD83D) (56832, 0xDE00)\r\n"),
              std::u16string::npos)
        << std::string(r.begin(), r.end());
    // Nothing is selected, so the report has no selection part.
    EXPECT_EQ(r.find(u"Selection/"), std::u16string::npos);

    // An 8-bit text: one code, the index with thousands commas, and the
    // selection's occurrences ignoring case.
    Editbox& n = make(true);
    std::string big(12345, 'x');
    big += "Abc abc ABC";
    ASSERT_TRUE(n.text_set(big.c_str()));
    // Selects "Abc" behind the 12345 x's. The caret sits at the selection's end, 12348, which is
    // the blank before "abc"; that is why the character after it is reported as 32. "Abc", "abc"
    // and "ABC" make the three occurrences.
    n.selection_set(12345, 12348);
    ASSERT_TRUE(n.cursor_report(report));
    const std::u16string r8 = u16(report);
    EXPECT_NE(r8.find(u"Cursor/Index (starts at 0):\t12,348\r\n"), std::u16string::npos);
    EXPECT_NE(r8.find(u"Cursor/Character after:\t' ' (32, 0x20)\r\n"), std::u16string::npos);
    EXPECT_NE(r8.find(u"Selection/"), std::u16string::npos);
    EXPECT_NE(r8.find(u"Selection/Occurrences:\t3\r\n"), std::u16string::npos);

    // No caret lines in a read-only editbox; nothing for an empty one.
    n.options |= EDIT_READ_ONLY;
    ASSERT_TRUE(n.cursor_report(report));
    EXPECT_EQ(u16(report).find(u"Cursor/"), std::u16string::npos);
    Editbox& empty = make(true);
    EXPECT_FALSE(empty.cursor_report(report));
    // The string still held the previous report, so a refused call has to empty it as well as
    // return false.
    EXPECT_EQ(report.length, 0);
}

// Covers both jumps, which ask again after a number out of range until they get a valid one or are
// cancelled. Numbers shown to the user start at 1, the editbox's own positions at 0.
TEST_F(EditLinks, JumpToLineAndOffset)
{
    Editbox& e = make(true);
    // Five lines and 23 characters, line feeds included; these are the upper limits of the two
    // prompts below.
    ASSERT_TRUE(e.text_set("one\ntwo\nthree\nfour\nfive"));
    e.caret_move(1, true);

    // 0 and the count plus one are refused with the range message, then 3
    // is taken.
    g_answers = {0, 6, 3};
    EXPECT_TRUE(e.key_down('J', KEY_MOD_CTRL));
    EXPECT_EQ(e.caret_line_get(), 2);
    EXPECT_EQ(g_boxes, (std::vector<std::string>{"The line number must be between 1 and 5.",
                                                 "The line number must be between 1 and 5."}));
    // One prompt for each of the answers 0, 6 and 3: a refused number brings the prompt up again.
    ASSERT_EQ(g_prompts.size(), 3u);
    EXPECT_EQ(g_prompts[0], "Jump To Line|Enter the line number (1-5) to jump to.|Line:");
    EXPECT_EQ(g_proposals[0], 1) << "the caret's line plus one is proposed";
    EXPECT_EQ(g_requests[0].minimum, 1);
    EXPECT_EQ(g_requests[0].maximum, 5);
    // The maximum, 5, has one digit.
    EXPECT_EQ(g_requests[0].max_digits, 1);

    // Cancelled: nothing moves, no beep.
    const uint64_t beeps = edit_beep_count();
    const int32_t before = e.caret;
    // The queue is empty by now, so the fake cancels. The key still counts as handled.
    EXPECT_TRUE(e.key_down('J', KEY_MOD_CTRL));
    EXPECT_EQ(e.caret, before);
    EXPECT_EQ(edit_beep_count(), beeps);

    // The offset: 1-based, the caret at the offset minus one.
    g_boxes.clear();
    g_prompts.clear();
    // Emptied so that index 0 below is the first offset prompt and not the earlier line prompt.
    g_proposals.clear();
    g_answers = {0, 24, 9};
    EXPECT_TRUE(e.key_down('J', KEY_MOD_CTRL | KEY_MOD_SHIFT));
    // "one" and "two" with their line feeds take 0 to 7, so offset 9 is index 8, the first letter
    // of "three".
    EXPECT_EQ(e.caret, 8);
    EXPECT_EQ(g_boxes, (std::vector<std::string>{"The offset must be between 1 and 23.",
                                                 "The offset must be between 1 and 23."}));
    EXPECT_EQ(g_prompts[0], "Jump To Offset|Enter the character offset (1-23) to jump to.|Offset:");
    EXPECT_EQ(g_proposals[0], before + 1);

    // A single-line text cannot jump to a line: no prompt, a beep.
    g_prompts.clear();
    Editbox& one = make(true);
    ASSERT_TRUE(one.text_set("just one line"));
    EXPECT_FALSE(one.jump_to_line());
    // The key is taken even though the jump itself reports false. The two attempts together add
    // one beep.
    EXPECT_TRUE(one.key_down('J', KEY_MOD_CTRL));
    EXPECT_EQ(edit_beep_count(), beeps + 1);
    EXPECT_TRUE(g_prompts.empty());
    // The offset needs no second line.
    g_answers = {5};
    EXPECT_TRUE(one.jump_to_offset());
    EXPECT_EQ(one.caret, 4);

    // Thousands commas in the prompt.
    Editbox& big = make(true);
    std::string lines;
    for (int i = 0; i < 12000; ++i)
        lines += "x\n";
    // 12000 line feeds make 12001 lines, since the empty line after the last one counts too.
    ASSERT_TRUE(big.text_set(lines.c_str()));
    g_prompts.clear();
    // No answer is queued, so this prompt is cancelled and the result is still true: it tells that
    // the jump was offered, not that the caret moved.
    EXPECT_TRUE(big.jump_to_line());
    EXPECT_EQ(g_prompts.at(0), "Jump To Line|Enter the line number (1-12,001) to jump to.|Line:");
}

// Checks that the menus follow the state of the editbox: the link entry depends on where the caret
// is, the return entry on whether a bookmark exists. Each check fills a new Menu, because entries
// added earlier would stay in a reused one.
TEST_F(EditLinks, MenuOffersTheTools)
{
    Editbox& e = make(true);
    ASSERT_TRUE(e.text_set("see http://a.example now\nsecond"));
    // Inside the address, which starts at 4. Caret 0 further down is on "see", where no link is
    // found.
    e.caret_move(6, true);
    Menu menu;
    e.edit_menu_add(menu);
    bool visit = false;
    for (int i = 0; i < menu.count(); ++i)
        visit = visit || menu.at(i)->command_id == 11228;
    EXPECT_TRUE(visit);
    e.caret_move(0, true);
    Menu none;
    e.edit_menu_add(none);
    for (int i = 0; i < none.count(); ++i)
        EXPECT_NE(none.at(i)->command_id, 11228);

    // The bookmark's return entry comes once a bookmark is set.
    auto has = [](Menu& m, int id) {
        for (int i = 0; i < m.count(); ++i)
            if (m.at(i)->command_id == id)
                return true;
        return false;
    };
    Menu tools;
    e.tools_menu_add(tools);
    EXPECT_TRUE(has(tools, 11186));
    EXPECT_FALSE(has(tools, 11185));
    // The caret is at 0 since the move above, so that is the position stored.
    e.bookmark_set();
    Menu again;
    e.tools_menu_add(again);
    EXPECT_TRUE(has(again, 11185));
    // The command dispatch reaches the tools.
    e.caret_move(3, true);
    EXPECT_TRUE(e.menu_command(11185));
    // The caret was moved to 3 before the command, so 0 shows that the command really went back to
    // the bookmark.
    EXPECT_EQ(e.caret, 0);
}

} // namespace
} // namespace kx::edit_test
