// The send preview window headless, over a scripted list of prepared
// messages: the entries and the fields as shown, edits stored back (encoded
// headers read back by Python's email.header), verification (Q-Merge code
// in CC passes, a bad address stops with its box), discarding (the only
// message: the window closes and the mailing stops; "Always ask" unchecked
// is saved), a message sent alone marked and shown as sent, a single test
// send leaving the fields and recipients as they were, Test Send All handed
// to the mailing, and Preview.dat written under a temporary name and read
// back, a damaged one leaving the defaults.

#include "client/send_preview_window.h"

#include "client/client_dat.h"

#include "client/htmledit/rove_vavaor_pane.h"
#include "controls/combo/kx_combobox.h"
#include "controls/windows/kx_message_window.h"
#include "dialogs/kx_input_window.h"
#include "message/kx_email.h"
#include "files/io/kx_file_cache.h"
#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_bitmap.h"
#include "platform/text/pf_text_string.h"
#include "platform/win/pf_win.h"
#include "system/process/kx_pump.h"
#include "tests/dialogs/prompt_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace ostrel;
using kx::String;

namespace {

// Goes through c_str(), so the text ends at its first zero byte. Binary data needs bytes_of
// instead.
String str(const std::string& s) { return String::from_cstr(s.c_str()); }
// Copies by the stored length, so zero bytes survive; an empty string or null data gives "".
std::string narrow(const String& s) { return s.length > 0 && s.data ? std::string(s.data, size_t(s.length)) : ""; }

// The mailing as the window sees it, kept in memory. Calls from the window are recorded in plain
// vectors, and the tests compare those with what the window was told to do.
class ScriptedMessages : public PreviewMessages {
public:
    std::vector<std::unique_ptr<kx::Email>> list;
    std::vector<std::string> own_tests;
    std::vector<std::string> log;
    std::vector<std::string> sent; // "index:recipients|cc|bcc|test"
    std::vector<std::vector<std::string>> test_all_calls;
    std::vector<int> marked;
    bool test = false;

    // The address goes in twice, as a recipient and as the To header, and the body quotes it as
    // given, encoded words included. The returned reference stays good while more messages are
    // added, since each Email has its own heap block; it ends when the message is removed.
    kx::Email& add(const char* to, const char* subject)
    {
        list.push_back(std::make_unique<kx::Email>());
        kx::Email& e = *list.back();
        e.recipient_add(str(to));
        e.to = str(to);
        e.from = str("Sender <sender@example.com>");
        e.subject = str(subject);
        e.text = str(std::string("Hello ") + to);
        return e;
    }
    int count() const override { return int(list.size()); }
    // An index outside the list gives null here, while remove and send_one expect a valid one.
    kx::Email* at(int i) override { return i >= 0 && i < count() ? list[size_t(i)].get() : nullptr; }
    void remove(int i) override { list.erase(list.begin() + i); }
    int send_one(int i) override
    {
        kx::Email& e = *list[size_t(i)];
        std::string r;
        for (int k = 0; k < e.recipients.count; ++k)
            r += (k ? "," : "") + narrow(*e.recipients.at(k));
        // The record is made during the call, so it shows what the message held at the moment of
        // sending, even if the window puts other values back afterwards. With test addresses of
        // the mailing's own, "+own" is added at the end.
        sent.push_back(std::to_string(i) + ":" + r + "|" + narrow(e.cc) + "|" + narrow(e.bcc) + "|" +
                       (test ? "test" : "") + (own_tests.empty() ? "" : "+own"));
        return 1;
    }
    void test_send_all(const std::vector<std::string>& a) override { test_all_calls.push_back(a); }
    bool test_mode() const override { return test; }
    void test_mode_set(bool on) override { test = on; }
    std::vector<std::string>& test_addresses() override { return own_tests; }
    void sent_alone_mark(int i) override { marked.push_back(i); }
    void log_write(const char* text) override { log.push_back(text); }
    std::string log_path() const override { return ""; }
};

// The window with the user's answers scripted.
class ScriptedPreview : public SendPreviewWindow {
public:
    int discard_asked = 0;
    bool discard_answer = true;
    bool uncheck_always_ask = false;
    std::vector<std::u16string> address_answers; // consumed in turn; none left: Cancel
    // The text each question started with, one entry per question, so its size also tells how
    // often the window asked.
    std::vector<std::u16string> address_defaults;
    std::vector<std::u16string> infos;
    int hands = 0;

    bool discard_confirm(const std::u16string&) override
    {
        ++discard_asked;
        // The option is changed before the answer is returned, so the window already finds it off
        // when it goes on with the discard.
        if (uncheck_always_ask)
            options.confirm_discard = 0;
        return discard_answer;
    }
    // The text goes both ways: it arrives holding the suggested address and leaves holding the
    // answer. On Cancel it stays as it came.
    bool test_addresses_ask(bool, std::u16string& text) override
    {
        address_defaults.push_back(text);
        if (address_answers.empty())
            return false;
        text = address_answers.front();
        address_answers.erase(address_answers.begin());
        return true;
    }
    void info_show(const std::u16string& text) override { infos.push_back(text); }
    void hand_sound() override { ++hands; }
    // -1 means the window has not ended. The codes seen in these tests are 0 for a stopped mailing
    // and PREVIEW_RESULT_SEND for a mailing to be sent.
    int finished = -1;
    void finish(int code) override
    {
        // Replaces the base class's ending, so the window object and its controls can still be
        // examined afterwards.
        finished = code;
        result = code;
    }
};

// Holds the message list and the window over it. The window keeps a pointer to messages, so
// messages is declared first and is destroyed last.
class SendPreviewTest : public kx::prompt_world::PromptTest {
public:
    std::string folder;
    ScriptedMessages messages;
    std::unique_ptr<ScriptedPreview> win;

    void SetUp() override
    {
        PromptTest::SetUp();
        // Each test gets a folder named after itself, and what an earlier run left there is
        // removed. Otherwise a stored Preview.dat could change the options a test starts with.
        folder = ::testing::TempDir() + "send_preview_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {

        // The window goes while the prompt world it was attached in is still set up.
        win.reset();
        PromptTest::TearDown();
    }
    ScriptedPreview& open()
    {
        // The settings path and the messages are set before controls_build, after which the
        // entries, the fields and the stored options can be read. The previous window, if one is
        // left, is destroyed only after the new object has been constructed.
        win = std::make_unique<ScriptedPreview>();
        win->settings_path = folder + "/Preview.dat";
        win->messages = &messages;
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function returns
        // a reference.
        EXPECT_NE(kx::native_attach(*win), kx::HWND(0));
        win->controls_build();
        return *win;
    }
    std::u16string entry(int i) { return win->recipients.entry_text_get_wide(i); }
};

// Python's reading of an encoded header, as UTF-8.
std::string python_decoded(const std::string& header)
{
    // The header travels in a file, so its question marks and other special characters never meet
    // the shell.
    const std::string path = ::testing::TempDir() + "send_preview_header.txt";
    {
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // Python opens the file.
        std::ofstream(path, std::ios::binary) << header;
    }
    const std::string cmd = "python3 -c \"import sys,email.header as h;"
                            "t=open(sys.argv[1],'rb').read().decode('ascii');"
                            "sys.stdout.write(str(h.make_header(h.decode_header(t))))\" " +
                            path;
    std::string out;
    // If the command cannot start, or Python fails on a byte outside ASCII, the result is empty or
    // incomplete and the caller's comparison fails.
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[512];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        (void)pclose(p);
    }
    return out;
}

// Written out by hand so that expected values do not depend on the conversion code the window
// itself may use.
std::string utf8_of(const std::u16string& u)
{
    std::string out;
    for (size_t i = 0; i < u.size(); ++i) {
        uint32_t c = u[i];
        // Joins a surrogate pair into one code point: D83D DE00 gives 0x10000 + (0x3D << 10) +
        // 0x200 = 0x1F600. The ++i steps over the second half. A high surrogate as the last unit
        // has no partner and takes the three-byte branch below.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < u.size())
            c = 0x10000 + ((c - 0xD800) << 10) + (u[++i] - 0xDC00);
        // The branches go by the size of the code point: below 0x80 one byte, below 0x800 two,
        // below 0x10000 three, else four. For example 0x4ECA becomes E4 BB 8A, and 0x1F600 becomes
        // F0 9F 98 80.
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

} // namespace

TEST_F(SendPreviewTest, TheMessagesShowAndTheirEditsAreStoredBackEncoded)
{
    messages.add("=?UTF-8?B?5bGx55Sw?= <yamada@example.jp>", "=?UTF-8?B?5LuK5pel44Gv?=");
    messages.add("b@example.com", "Second");
    ScriptedPreview& w = open();
    ASSERT_EQ(w.recipients.count(), 2);
    EXPECT_EQ(entry(0), u"\u5c71\u7530 <yamada@example.jp>");
    EXPECT_EQ(entry(1), u"b@example.com");
    // Nothing has been selected yet, so this also shows that the window opens on the first
    // message.
    EXPECT_EQ(w.subject_field.units_get(), u"\u4eca\u65e5\u306f");
    // Only headers are decoded. The body holds the same encoded word as plain text and has to keep
    // it.
    EXPECT_EQ(w.text_body.units_get(), u"Hello =?UTF-8?B?5bGx55Sw?= <yamada@example.jp>");
    EXPECT_TRUE(w.mime_view.options & kx::EDIT_READ_ONLY);

    // An edit of the subject (non-Latin text and an emoji) goes back
    // encoded when another message is chosen.
    const std::u16string subject = u"\u65b0\u3057\u3044\u4ef6\u540d \U0001F600 sale";
    // This changes the field alone; the message still has its old subject until the selection
    // moves.
    w.subject_field.text_set_w(subject.c_str());
    w.text_body.text_set_w(u"Edited body");
    // Selecting another entry is what stores the shown fields into the message being left, and
    // only then loads the new one.
    ASSERT_TRUE(w.recipients.select(1, kx::LIST_EVENT_CLICK));
    EXPECT_EQ(w.subject_field.units_get(), u"Second");
    const std::string stored = narrow(messages.list[0]->subject);
    EXPECT_NE(stored.find("=?"), std::string::npos) << stored;
    // Read as unsigned char, since a plain char may be signed and a byte such as 0xE6 would then
    // pass as a negative number.
    for (unsigned char c : stored)
        EXPECT_LT(c, 0x80) << stored;
    // An encoded header can be split and written in several valid ways, so the meaning is compared
    // through an independent decoder and not the exact bytes.
    EXPECT_EQ(python_decoded(stored), utf8_of(subject));
    EXPECT_EQ(narrow(messages.list[0]->text), "Edited body");
    // Back again: the decoded text shows.
    ASSERT_TRUE(w.recipients.select(0, kx::LIST_EVENT_CLICK));
    EXPECT_EQ(w.subject_field.units_get(), subject);

    // A line break typed into a header field never reaches the header.
    w.subject_field.text_set_w(u"Offer\r\nBcc: everyone@example.com");
    // A lone line feed, next to the CR LF pair in the subject: either character would be enough to
    // begin a new header line.
    w.to_field.text_set_w(u"\u5c71\u7530\n <yamada@example.jp>");
    ASSERT_TRUE(w.recipients.select(1, kx::LIST_EVENT_CLICK));
    for (const kx::String* h : {&messages.list[0]->subject, &messages.list[0]->to}) {
        // Only the absence of both characters is checked; what takes their place is left open.
        const std::string t = narrow(*h);
        EXPECT_EQ(t.find_first_of("\r\n"), std::string::npos) << t;
    }
    ASSERT_TRUE(w.recipients.select(0, kx::LIST_EVENT_CLICK));

    // The information of a message.
    w.command(PREVIEW_COMMAND_INFO);
    ASSERT_EQ(w.infos.size(), 1u);
    // The first 19 characters cover the position and the start of the next line: 13 for "Email #1
    // of 2", 2 for the line break, 4 for "From".
    EXPECT_EQ(w.infos[0].substr(0, 19), u"Email #1 of 2\r\nFrom");
}

TEST_F(SendPreviewTest, VerificationPassesQMergeCodeAndStopsAtABadAddress)
{
    // The text after the merge code is no address either, yet the single box below is about the
    // second message: a field with merge code cannot be judged before it is merged.
    messages.add("a@example.com", "One").cc = str("[[Manager]], not an address");
    messages.add("b@example.com", "Two").bcc = str("ok@example.com, bad@");
    ScriptedPreview& w = open();
    // The boxes add up over the whole test, so they are cleared to let the size count this command
    // alone.
    kx::prompt_world::g_boxes.clear();
    w.command(PREVIEW_COMMAND_VERIFY);
    ASSERT_EQ(kx::prompt_world::g_boxes.size(), 1u);
    // The box holds more than this, so only the part naming the address is looked for. The good
    // address before it in the same list is not reported.
    EXPECT_NE(kx::prompt_world::g_boxes[0].find("Invalid recipient in list:\r\nbad@"), std::string::npos)
        << kx::prompt_world::g_boxes[0];
    // Send Emails stops there too.
    w.command(PREVIEW_COMMAND_SEND_ALL);
    // Still -1: the send command did not end the window.
    EXPECT_EQ(w.finished, -1);
    // Changed directly in the message and not through a field; the next verification has to read
    // the list afresh to see it.
    messages.list[1]->bcc = str("ok@example.com");
    kx::prompt_world::g_boxes.clear();
    w.command(PREVIEW_COMMAND_VERIFY);
    ASSERT_EQ(kx::prompt_world::g_boxes.size(), 1u);
    // A verification that finds nothing also answers with a box, so one box alone does not mean a
    // problem.
    EXPECT_EQ(kx::prompt_world::g_boxes[0], "Verify Attachments|No problems detected.");
    w.command(PREVIEW_COMMAND_SEND_ALL);
    EXPECT_EQ(w.finished, PREVIEW_RESULT_SEND);
}

TEST_F(SendPreviewTest, DiscardingTheOnlyMessageStopsAndTheAnswerToAlwaysAskIsSaved)
{
    messages.add("a@example.com", "One");
    messages.add("b@example.com", "Two");
    ScriptedPreview& w = open();
    // Cancel keeps it.
    w.discard_answer = false;
    w.command(PREVIEW_COMMAND_DISCARD);
    EXPECT_EQ(messages.count(), 2);
    // OK with "Always ask this question" unchecked: gone, and not asked again.
    w.discard_answer = true;
    w.uncheck_always_ask = true;
    w.command(PREVIEW_COMMAND_DISCARD);
    EXPECT_EQ(messages.count(), 1);
    // The first message was the selected one. After it goes, the second takes index 0 and its
    // fields are shown without a new selection.
    EXPECT_EQ(narrow(messages.list[0]->subject), "Two");
    EXPECT_EQ(w.recipients.count(), 1);
    EXPECT_EQ(w.subject_field.units_get(), u"Two");
    // Two questions so far: the cancelled one and the one answered with OK.
    EXPECT_EQ(w.discard_asked, 2);
    w.command(PREVIEW_COMMAND_DISCARD);
    EXPECT_EQ(w.discard_asked, 2) << "asked again";
    // The third discard went without a question and emptied the list, which is what ends the
    // window with 0 below.
    EXPECT_EQ(messages.count(), 0);
    EXPECT_EQ(w.finished, 0) << "the window closes and the mailing stops";
    EXPECT_TRUE(w.state_save());
    // The temporary name is gone after the save, which leaves only the finished file under the
    // real name.
    EXPECT_FALSE(std::filesystem::exists(folder + "/Preview.dat.new"));
    ASSERT_TRUE(std::filesystem::exists(folder + "/Preview.dat"));

    // The next preview reads it back.
    messages.add("c@example.com", "Three");
    // Destroyed before open() so that two windows are not alive together; open() alone would
    // construct the second one first.
    win.reset();
    ScriptedPreview& again = open();
    // Set to 0 in the first window, while a fresh window starts with 1 as the damaged-file test
    // shows, so this value can only come from the file.
    EXPECT_EQ(again.options.confirm_discard, 0);
    EXPECT_EQ(again.options.discard_on_send, 0);
}

TEST_F(SendPreviewTest, ADamagedSettingsFileLeavesTheDefaults)
{
    {
        // The length is given because the bytes are data: 4 + 2 + 7 + 2 = 15. The file must be
        // there before open(), which sets the path the window reads from.
        std::ofstream(folder + "/Preview.dat", std::ios::binary) << std::string("GLOB\x01\x02garbage\xff\xfe", 15);
    }
    messages.add("a@example.com", "One");
    ScriptedPreview& w = open();
    // Every option checked here has its default, so no part of the damaged file has got through to
    // them.
    EXPECT_EQ(w.options.confirm_discard, 1);
    EXPECT_EQ(w.options.discard_on_send, 0);
    EXPECT_DOUBLE_EQ(w.splitter.position, 0.3);
    // The messages show as usual; the bad file does not stop the window from being built.
    EXPECT_EQ(w.subject_field.units_get(), u"One");
}

TEST_F(SendPreviewTest, SendingAndTestSendingKeepWhatTheMessagesAre)
{
    messages.add("a@example.com", "One").cc = str("boss@example.com");
    messages.add("b@example.com", "Two");
    messages.add("c@example.com", "Three");
    ScriptedPreview& w = open();

    // A single test send: to the typed addresses only, lower-cased, its
    // CC and BCC left out; afterwards its fields and recipients are back.
    w.address_answers = {u"", u"Me@Example.COM, you@example.com"};
    // One command, two questions: the first scripted answer is empty and refused with the error
    // box, then the window asks again and takes the second.
    w.command(PREVIEW_COMMAND_TEST_SEND);
    ASSERT_EQ(w.address_defaults.size(), 2u);
    // This message has no Reply-To, so the From address is suggested. With a Reply-To that one is
    // offered, as a later test shows.
    EXPECT_EQ(w.address_defaults[0], u"Sender <sender@example.com>");
    EXPECT_EQ(kx::prompt_world::g_boxes.back(), "Error|The email address is not valid syntax.");
    ASSERT_EQ(messages.sent.size(), 1u);
    // Index 0, both typed addresses in lower case, then empty CC and BCC, then the test mark. The
    // message's own recipient is not among them.
    EXPECT_EQ(messages.sent[0], "0:me@example.com,you@example.com|||test");
    // Test mode was on only during the call. Left on, later sends would go out as test sends.
    EXPECT_FALSE(messages.test);
    // The message gets its own recipient back, and the typed ones are gone from its list.
    EXPECT_EQ(narrow(*messages.list[0]->recipients.at(0)), "a@example.com");
    EXPECT_EQ(messages.list[0]->recipients.count, 1);
    EXPECT_EQ(narrow(messages.list[0]->cc), "boss@example.com");
    EXPECT_EQ(w.cc_field.units_get(), u"boss@example.com");
    EXPECT_TRUE(messages.marked.empty()) << "a test send is not the message's send";

    // Test Send All goes to the mailing with the addresses.
    w.address_answers = {u"x@example.com, Y@example.com"};
    w.command(PREVIEW_COMMAND_TEST_SEND_ALL);
    ASSERT_EQ(messages.test_all_calls.size(), 1u);
    // The addresses are split at the comma, stripped of the space and lower-cased before they are
    // handed over.
    EXPECT_EQ(messages.test_all_calls[0], (std::vector<std::string>{"x@example.com", "y@example.com"}));
    // Not while the mailing is itself a test mailing.
    messages.own_tests = {"t@example.com"};
    w.command(PREVIEW_COMMAND_TEST_SEND_ALL);
    EXPECT_EQ(messages.test_all_calls.size(), 1u);
    // The scripted answers are used up, so a cancelled question would leave the call count at one
    // as well. The box is what proves the command was refused.
    EXPECT_EQ(kx::prompt_world::g_boxes.back().substr(0, 14), "Test Send All|");
    messages.own_tests.clear();

    // Send this one now: sent, marked for the mailing, its entry kept and
    // shown as sent.
    ASSERT_TRUE(w.recipients.select(1, kx::LIST_EVENT_CLICK));
    w.command(PREVIEW_COMMAND_SEND_ONE);
    ASSERT_EQ(messages.sent.size(), 2u);
    // The message's own recipient and no test mark: this is the real send, and so it is marked for
    // the mailing, unlike the test send above.
    EXPECT_EQ(messages.sent[1], "1:b@example.com|||");
    EXPECT_EQ(messages.marked, (std::vector<int>{1}));
    // The message stays in the list, so the entries keep their indexes and only the shown text
    // changes.
    EXPECT_EQ(entry(1), u"b@example.com (sent)");
    EXPECT_EQ(messages.log.back(), "\r\nSending to single recipient...\r\n");
    // With "Discard after single send" the entry goes.
    w.options.discard_on_send = 1;
    ASSERT_TRUE(w.recipients.select(2, kx::LIST_EVENT_CLICK));
    w.command(PREVIEW_COMMAND_SEND_ONE);
    // The third message was sent and then removed. The second, sent earlier with the option off,
    // is still there.
    EXPECT_EQ(messages.count(), 2);
    EXPECT_EQ(w.recipients.count(), 2);
    // Without a selection: the hand sound.
    (void)w.recipients.selection_clear(0);
    // Read just before the command, so that sounds made earlier do not count.
    const int hands = w.hands;
    w.command(PREVIEW_COMMAND_INFO);
    EXPECT_EQ(w.hands, hands + 1);
}

TEST_F(SendPreviewTest, TheMenusButtonsAndTextsAreTheWindows)
{
    messages.add("a@example.com", "One");
    ScriptedPreview& w = open();
    std::vector<std::string> titles;
    for (int i = 0; i < w.menus.count(); ++i)
        titles.push_back(narrow(w.menus.at(i)->title));
    // Stops here if menus are missing, as the indexes below would otherwise run past the vector.
    // Help is taken from the back because other menus may stand before it.
    ASSERT_GE(titles.size(), 4u);
    EXPECT_EQ(titles[0], "&File");
    EXPECT_EQ(titles[1], "I&ndividual");
    EXPECT_EQ(titles[2], "&Option");
    EXPECT_EQ(titles.back(), "&Help");
    const std::pair<int, const char*> entries[] = {
        {PREVIEW_COMMAND_SEND_ALL, "&Send all emails"},  {PREVIEW_COMMAND_TEST_SEND_ALL, "&Test send all"},
        {PREVIEW_COMMAND_VIEW_LOG, "&View log"},         {PREVIEW_COMMAND_VERIFY, "Verify &attachments"},
        {PREVIEW_COMMAND_CANCEL, "&Cancel and exit"},     {PREVIEW_COMMAND_SEND_ONE, "&Send"},
        {PREVIEW_COMMAND_TEST_SEND, "&Test send"},       {PREVIEW_COMMAND_INFO, "&View info"},
        {PREVIEW_COMMAND_DISCARD, "&Discard"},           {PREVIEW_COMMAND_HELP, "&Help"},
    };
    for (const auto& e : entries) {
        // Looked up by command number and not by position, so entries may be moved within the
        // menus without breaking this.
        const kx::MenuOption* o = w.menus.option_find(e.first);
        ASSERT_NE(o, nullptr) << e.second;
        EXPECT_EQ(narrow(o->text), e.second);
    }
    // The options are bound to the window's flags.
    kx::Menu* options = w.menus.at(2);
    ASSERT_GE(options->count(), 3);
    EXPECT_EQ(narrow(options->at(0)->text), "Confirm discard");
    // Compares addresses: the menu entry works on the window's own flag and not on a copy, so a
    // choice in the menu is at once what the discard command reads.
    EXPECT_EQ(options->at(0)->bound_flag, &w.options.confirm_discard);
    EXPECT_EQ(narrow(options->at(1)->text), "Discard after single send");
    EXPECT_EQ(options->at(1)->bound_flag, &w.options.discard_on_send);
    EXPECT_EQ(narrow(options->at(2)->text), "Display this window before sending");
    // The list's context menu entries.
    kx::Menu menu;
    // Fills a menu the caller supplies, so its entries can be read without opening it on the
    // screen.
    w.list_menu_begin(&w.recipients, menu);
    std::vector<std::string> items;
    for (int i = 0; i < menu.count(); ++i)
        items.push_back(narrow(menu.at(i)->text));
    EXPECT_EQ(items, (std::vector<std::string>{"", "Send to this recipient only", "Test send this email to yourself",
                                               "View email info"}));
    // The buttons.
    kx::String caption;
    // narrow copies the characters out, so the same caption can be reused for the next button.
    EXPECT_EQ(narrow(w.send_button.text_get(caption)), "Send Emails");
    EXPECT_EQ(narrow(w.test_all_button.text_get(caption)), "Test Send All");
    EXPECT_EQ(w.recipients.feature_buttons.size(), 3u);
}

namespace {

// The window as the user meets it: only its ending is recorded.
class AskingPreview : public SendPreviewWindow {
public:
    // The questions themselves are left to the base class, so the real input and message windows
    // come up and are answered through the hooks in the tests.
    void finish(int code) override { result = code; }
};

} // namespace

TEST_F(SendPreviewTest, TheTestSendQuestionOffersEarlierAddresses)
{
    messages.add("a@example.com", "One").reply_to = str("Replies <replies@example.com>");
    auto w = std::make_unique<AskingPreview>();
    w->settings_path.clear();
    w->messages = &messages;
    ASSERT_NE(kx::native_attach(*w), kx::HWND(0));
    w->controls_build();
    // The history is shared by the whole process; addresses left by another test would show up in
    // the offered list.
    preview_test_send_history().clear();
    std::string title, prompt, label, start;
    std::vector<std::string> offered;
    // Runs inside the command, when the question is on the screen, and has to close it by a click
    // or the command would not come back. It serves both questions below, overwriting what it read
    // from the first.
    kx::prompt_world::g_on_shown = [&](kx::WindowBase& shown) {
        // A cast to a reference throws if some other window is shown, so a wrong question cannot
        // pass unnoticed.
        auto& input = dynamic_cast<kx::InputWindow&>(shown);
        title = kx::prompt_world::narrow(input.title);
        kx::String p;
        input.prompt.text_get(p);
        prompt = kx::prompt_world::narrow(p);
        input.label.text_get(p);
        label = kx::prompt_world::narrow(p);
        const std::u16string u = input.value_control->units_get();
        // Cuts each unit to one byte, which is enough for the ASCII texts used here.
        start = std::string(u.begin(), u.end());
        offered.clear();
        // The entries are read only if the field is a combobox; otherwise the offered list stays
        // empty.
        if (auto* combo = dynamic_cast<kx::ComboboxControl*>(input.value_control.get()))
            for (int i = 0; i < combo->list.count(); ++i) {
                const std::u16string e = combo->list.entry_text_get_wide(i);
                offered.push_back(std::string(e.begin(), e.end()));
            }
        input.value_control->text_set_w(u"Tester@Example.com");
        input.ok_button.click();
    };
    w->command(PREVIEW_COMMAND_TEST_SEND);
    EXPECT_EQ(title, "Test Send");
    EXPECT_EQ(prompt, "This will send the current email to a test email address.  Enter the email address below (or "
                      "multiple addresses separated by commas).");
    EXPECT_EQ(label, "To:");
    // The message also has a From address, set by add(); the Reply-To goes before it.
    EXPECT_EQ(start, "Replies <replies@example.com>");
    ASSERT_EQ(messages.sent.size(), 1u);
    EXPECT_EQ(messages.sent[0], "0:tester@example.com|||test");
    // The next question offers the address.
    w->command(PREVIEW_COMMAND_TEST_SEND_ALL);
    EXPECT_EQ(title, "Test Send All");
    // The history keeps the address as it was typed, while the sent one above is in lower case.
    EXPECT_EQ(offered, (std::vector<std::string>{"Tester@Example.com"}));
    // The history is the client's value that client.dat keeps.
    ASSERT_EQ(client_dat().values.test_send_list.count, 1);
    EXPECT_EQ(kx::prompt_world::narrow(*client_dat().values.test_send_list.at(0)), "Tester@Example.com");
    ASSERT_EQ(messages.test_all_calls.size(), 1u);
    EXPECT_EQ(messages.test_all_calls[0], (std::vector<std::string>{"tester@example.com"}));
    // The hook refers to locals of this test by reference and must not outlive them.
    kx::prompt_world::g_on_shown = nullptr;
}

TEST_F(SendPreviewTest, TheDiscardQuestionsCheckBoxTurnsItOff)
{
    messages.add("a@example.com", "One");
    messages.add("b@example.com", "Two");
    messages.add("c@example.com", "Three");
    auto w = std::make_unique<AskingPreview>();
    w->settings_path.clear();
    w->messages = &messages;
    ASSERT_NE(kx::native_attach(*w), kx::HWND(0));
    w->controls_build();
    int asked = 0;
    std::string title, text;
    bool uncheck = false, ok = false;
    // Static, so that the hook below can reach it without capturing anything.
    static std::function<void(kx::MessageWindow&)> answer;
    // The earlier hook is kept and put back at the end, since it is shared with other tests.
    const auto previous = kx::MessageWindow::shown_hook_set([](kx::MessageWindow& box) {
        if (answer)
            answer(box);
    });
    answer = [&](kx::MessageWindow& box) {
        ++asked;
        // The length of title_w counts bytes, so half of it is the number of UTF-16 units:
        // "Discard Recipient" has 17 units in 34 bytes.
        const std::u16string t = box.title_w.length > 0 ? std::u16string(box.title_w.data_w(), size_t(box.title_w.length / 2))
                                                        : std::u16string();
        title = std::string(t.begin(), t.end());
        // A failed ASSERT leaves only this lambda, and it does so before the checkbox is touched.
        ASSERT_EQ(box.checkboxes.size(), 1u);
        EXPECT_TRUE(box.checkboxes[0]->is_checked());
        // The box is unchecked before the button is clicked, as the click ends the question and
        // its state is taken from there.
        if (uncheck)
            box.checkboxes[0]->checked_set(false, 0);
        // The first button is OK and the second is Cancel.
        box.buttons[ok ? 0 : 1]->click();
    };
    // Cancel: kept.
    w->command(PREVIEW_COMMAND_DISCARD);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(title, "Discard Recipient");
    EXPECT_EQ(messages.count(), 3);
    // OK, "Always ask this question" unchecked: gone, and the next goes
    // without the question.
    ok = uncheck = true;
    w->command(PREVIEW_COMMAND_DISCARD);
    EXPECT_EQ(messages.count(), 2);
    EXPECT_EQ(w->options.confirm_discard, 0);
    w->command(PREVIEW_COMMAND_DISCARD);
    // Still two after three discards: the last message went without a question.
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(messages.count(), 1);
    // The function is static but holds references to locals of this test, so it is emptied before
    // they go.
    answer = nullptr;
    (void)kx::MessageWindow::shown_hook_set(previous);
}

namespace {

// A 2x2 picture whose top left pixel is red.
std::string red_png()
{
    static const unsigned char bytes[] = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
        0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00, 0x00, 0xfd, 0xd4, 0x9a, 0x73, 0x00, 0x00, 0x00, 0x12, 0x49,
        0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xc0, 0x00, 0xc2, 0x0c, 0xff, 0x81, 0x00, 0x00, 0x1f, 0xee,
        0x05, 0xfb, 0x0b, 0xd9, 0x68, 0x8b, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
    // The size comes from the array, as the data contains zero bytes and would be cut short if
    // read as a C string.
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

String bytes_of(const std::string& s)
{
    String out;
    // Takes the length explicitly, so zero bytes inside the data are kept.
    out.set(s.data(), int(s.size()));
    return out;
}

// The colour of a pixel of a view painted into a 400 x 300 picture.
class Painted {
public:
    // The negative height makes the rows run from the top down, so y = 0 is the first row in
    // memory. With 32 bits a pixel there is no padding, and a pixel is found at y * 400 + x.
    Painted()
    {
        kx::PfBitmapInfoHeader header;
        header.width = 400;
        header.height = -300;
        header.bit_count = 32;
        bitmap_ = kx::pf_create_dib_section(0, &header, 0, &bits_);
        dc_ = kx::pf_create_compatible_dc(0);
        kx::pf_select_object(dc_, bitmap_);
    }
    ~Painted()
    {
        // The DC goes first, because GDI does not delete a bitmap that is still selected into one.
        kx::pf_delete_dc(dc_);
        kx::pf_delete_object(bitmap_);
    }
    // The object owns its two handles; a copy would delete them a second time.
    Painted(const Painted&) = delete;
    Painted& operator=(const Painted&) = delete;
    void paint(RoveVavaControl& view)
    {
        auto p = static_cast<uint32_t*>(bits_);
        // Starts from a colour the tests do not look for, so neither an unpainted spot nor the
        // picture of an earlier paint can pass for a result.
        std::fill(p, p + 400 * 300, 0x00123456u);
        view.draw_to(dc_, 0, 0, 400, 300);
    }
    // Drops the top byte, which carries no colour, and leaves 0xRRGGBB. x must be below 400 and y
    // below 300.
    uint32_t at(int x, int y) const { return static_cast<const uint32_t*>(bits_)[y * 400 + x] & 0xFFFFFF; }

private:
    kx::HBITMAP bitmap_ = 0;
    kx::HDC dc_ = 0;
    void* bits_ = nullptr;
};

} // namespace

TEST_F(SendPreviewTest, AUtf8HtmlBodyShowsAsItselfAndItsEditsGoBackInTheMessagesCharset)
{
    // Chosen to cover characters of three, two and four bytes in UTF-8, the last of them a
    // surrogate pair in UTF-16.
    const std::u16string words = u"\u65e5\u672c\u8a9e \u0627\u0644\u0639\u0631\u0628\u064a\u0629 \U0001F600";
    const std::string body = "<html><head></head><body><p>" + kx::pf_utf8_string(words) + "</p></body></html>";
    kx::Email& first = messages.add("a@example.com", "One");
    first.html = str(body);
    first.html_charset = str("UTF-8");
    // A Windows-1252 body: e acute and the euro sign are single bytes.
    kx::Email& second = messages.add("b@example.com", "Two");
    // The space after each escape ends it; a hex digit there would be taken into the same
    // character.
    second.html = str("<html><body><p>caf\xe9 \x80 5</p></body></html>");
    second.html_charset = str("windows-1252");
    // "(Auto)": the charset the document declares.
    kx::Email& third = messages.add("c@example.com", "Three");
    // No html_charset is set on this message, so the one in its meta tag has to be found.
    third.html = str("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"></head>"
                     "<body><p>" + kx::pf_utf8_string(u"\u4eca\u65e5\u306f") + "</p></body></html>");

    ScriptedPreview& w = open();
    ASSERT_TRUE(kx::pf_move_window(w.hwnd, 0, 0, 1400, 900, false));
    w.shown_set(true);
    // Lets the messages queued by the sizing and showing be handled before the views are examined.
    kx::messages_pump_no_input();
    RoveVavaorPane& pane = *w.html_pane;
    ASSERT_EQ(w.drawer.folder_get(), w.html_folder) << "the first HTML message opens the HTML folder";
    EXPECT_EQ(pane.view_get(), ROVE_FOLDER_PREVIEW);
    // Raw shows the characters themselves, and so does the HTML view.
    EXPECT_EQ(pane.source->units_get(), kx::pf_utf16_string(body));
    // Looks for the words within the page and not for the whole text, as the engine may write the
    // markup its own way.
    EXPECT_NE(pane.preview.host().view().engine_html().find(kx::pf_utf8_string(words)), std::string::npos)
        << pane.preview.host().view().engine_html();
    // Shown and left unedited, every body stays byte for byte.
    ASSERT_TRUE(w.recipients.select(1, kx::LIST_EVENT_CLICK));
    // The bytes E9 and 80 of windows-1252 read as U+00E9 and U+20AC.
    EXPECT_EQ(pane.source->units_get(), u"<html><body><p>caf\u00e9 \u20ac 5</p></body></html>");
    ASSERT_TRUE(w.recipients.select(2, kx::LIST_EVENT_CLICK));
    EXPECT_NE(pane.source->units_get().find(u"\u4eca\u65e5\u306f"), std::u16string::npos);
    ASSERT_TRUE(w.recipients.select(0, kx::LIST_EVENT_CLICK));
    // Each body has been shown and left by now. Converting it to characters and back without an
    // edit could change it, so the stored bytes are compared whole.
    EXPECT_EQ(narrow(messages.list[0]->html), body);
    EXPECT_EQ(narrow(messages.list[1]->html), "<html><body><p>caf\xe9 \x80 5</p></body></html>");

    // An edit in Raw goes back as UTF-8, whole.
    ASSERT_TRUE(pane.view_open(ROVE_FOLDER_RAW));
    const std::u16string edited = u"<html><body><p>" + words + u" \u4e2d\u6587 \U0001F680</p></body></html>";
    ASSERT_TRUE(pane.source->text_set_undoable_w(edited.c_str()));
    // Leaving the message is again what stores the edit.
    ASSERT_TRUE(w.recipients.select(1, kx::LIST_EVENT_CLICK));
    EXPECT_EQ(narrow(messages.list[0]->html), kx::pf_utf8_string(edited));
    // In the 1252 body, what the code page lacks becomes a reference.
    ASSERT_TRUE(pane.source->text_set_undoable_w(u"<p>caf\u00e9 \u20ac \u65e5\U0001F600</p>"));
    ASSERT_TRUE(w.recipients.select(0, kx::LIST_EVENT_CLICK));
    // The characters the code page has stay single bytes. The others become decimal references:
    // 0x65E5 is 26085, and the emoji is one reference, 0x1F600 = 128512, not one for each
    // surrogate.
    EXPECT_EQ(narrow(messages.list[1]->html), "<p>caf\xe9 \x80 &#26085;&#128512;</p>");
    EXPECT_EQ(pane.source->units_get(), edited) << "the edited message shows its edit";

    // An edit in Edit comes back with the characters, not references.
    ASSERT_TRUE(pane.view_open(ROVE_FOLDER_EDIT));
    pane.editor_get().host().select_all();
    // Bold stands for any change made in the editor: it marks the whole text and so is easy to
    // find in what is stored.
    ASSERT_EQ(pane.editor_get().host().bold(), BH_S_OK);
    ASSERT_TRUE(w.recipients.select(2, kx::LIST_EVENT_CLICK));
    const std::string stored = narrow(messages.list[0]->html);
    EXPECT_NE(stored.find("<b>"), std::string::npos) << stored;
    EXPECT_NE(stored.find(kx::pf_utf8_string(words)), std::string::npos) << stored;
    // References would show the same in a browser, but the message is UTF-8 and can hold the
    // characters themselves.
    EXPECT_EQ(stored.find("&#"), std::string::npos) << stored;
    // What is sent reads back as the edit: Python's email package decodes
    // the built HTML part with its charset.
    ASSERT_TRUE(messages.list[0]->mime_build());
    const std::string eml = ::testing::TempDir() + "send_preview_utf8.eml";
    {
        std::ofstream(eml, std::ios::binary) << narrow(messages.list[0]->mime);
    }
    // get_content undoes the transfer encoding and applies the part's charset. The result is
    // written as bytes in UTF-8, so the locale of the shell has no part in it.
    const std::string cmd = "python3 -c \"import sys,email,email.policy as p;"
                            "m=email.message_from_binary_file(open(sys.argv[1],'rb'),policy=p.default);"
                            "b=m.get_body(('html',));sys.stdout.buffer.write(b.get_content().encode('utf-8'))\" " +
                            eml;
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[512];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        (void)pclose(p);
    }
    EXPECT_NE(out.find(kx::pf_utf8_string(words)), std::string::npos) << out;
}

TEST_F(SendPreviewTest, TheHtmlViewShowsTheMessagesEmbeddedPictures)
{
    // With no margin and no space between the tags, the three 100-pixel pictures stand side by
    // side at x = 0, 100 and 200.
    const std::string page = "<html><body style=\"margin:0\"><img src=\"cid:red.png\" width=100 height=100>"
                             "<img src=\"cid:cached.png\" width=100 height=100>"
                             "<img src=\"cid:file.png\" width=100 height=100></body></html>";
    // One picture in memory, one in a cache entry of the mailing, one a
    // file the message names.
    kx::Email& first = messages.add("a@example.com", "Pictures");
    first.html = str(page);
    kx::EmbeddedImage& memory = first.embedded_image_add(str("red.png"));
    memory.data = new String(bytes_of(red_png()));
    kx::FileCache mailing_cache;
    auto held = std::make_shared<kx::FileCacheRef>();
    mailing_cache.put_content("cached.png", bytes_of(red_png()), *held);
    first.embedded_image_add(str("cached.png")).cached_file = held;
    {
        // As a temporary, the stream is closed here, so the file is complete before the window
        // reads it.
        std::ofstream(folder + "/file.png", std::ios::binary) << red_png();
    }
    first.embedded_files = str(folder + "/file.png");
    // The same page without pictures of its own.
    messages.add("b@example.com", "None").html = str(page);

    ScriptedPreview& w = open();
    ASSERT_TRUE(kx::pf_move_window(w.hwnd, 0, 0, 1400, 900, false));
    w.shown_set(true);
    kx::messages_pump_no_input();
    RoveVavaorPane& pane = *w.html_pane;
    ASSERT_EQ(pane.view_get(), ROVE_FOLDER_PREVIEW);
    // One for each of the three ways a message can carry a picture.
    ASSERT_EQ(pane.images.size(), 3u);
    Painted shot;
    shot.paint(pane.preview);
    for (int x : {20, 120, 220}) {
        SCOPED_TRACE(x);
        // Each pixel of the 2x2 picture covers 50 by 50 on the page. The point (20, 20) lies in
        // the top left quarter, and (80, 80) in the bottom right one, which is white. Both keep
        // clear of the edges, where scaling may blend colours.
        EXPECT_EQ(shot.at(x, 20), 0xFF0000u);
        EXPECT_EQ(shot.at(x + 60, 80), 0xFFFFFFu);
    }
    // Another message: its own list, here none.
    ASSERT_TRUE(w.recipients.select(1, kx::LIST_EVENT_CLICK));
    EXPECT_TRUE(pane.images.empty());
    shot.paint(pane.preview);
    // The page names the same pictures, so red here would mean that those of the first message
    // were still in use.
    EXPECT_NE(shot.at(20, 20), 0xFF0000u);
    // Back: shown again, in Edit too, and an edit keeps the references.
    ASSERT_TRUE(w.recipients.select(0, kx::LIST_EVENT_CLICK));
    ASSERT_TRUE(pane.view_open(ROVE_FOLDER_EDIT));
    shot.paint(pane.editor_get());
    // x = 220 falls in the third picture, the one that comes from the file.
    EXPECT_EQ(shot.at(220, 20), 0xFF0000u);
    pane.editor_get().host().select_all();
    ASSERT_EQ(pane.editor_get().host().italic(), BH_S_OK);
    ASSERT_TRUE(w.recipients.select(1, kx::LIST_EVENT_CLICK));
    const std::string stored = narrow(messages.list[0]->html);
    // Shows that the italic edit was really stored; without it the check of the references below
    // would prove nothing.
    EXPECT_NE(stored, page);
    // The editor shows real pictures, but the stored page must keep the cid names, which are what
    // ties it to the parts of the message.
    for (const char* ref : {"src=\"cid:red.png\"", "src=\"cid:cached.png\"", "src=\"cid:file.png\""})
        EXPECT_NE(stored.find(ref), std::string::npos) << stored;
    // The information lists them.
    ASSERT_TRUE(w.recipients.select(0, kx::LIST_EVENT_CLICK));
    w.command(PREVIEW_COMMAND_INFO);
    ASSERT_EQ(w.infos.size(), 1u);
    const std::string info = utf8_of(w.infos[0]);
    // The files named by the message come first, then the added pictures in the order they were
    // added, which is not the order on the page.
    EXPECT_NE(info.find("HTML Embedded files:\r\n" + folder + "/file.png\r\nred.png\r\ncached.png"), std::string::npos)
        << info;
}
