// Bounce classification: the phrase lists as the shipped files and as small
// fixture files (case, a phrase inside a word, a trailing blank, missing
// files), the built-in subjects, and RFC 3464 delivery status notifications
// made by python3's email package (data/bounce/make_samples.py).

#include "client/bounce.h"

#include "message/kx_cracked_email.h"

#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

using namespace kx;
using namespace ostrel;

namespace {

// Checks hard and soft bounce verdicts against phrase lists kept in a temporary folder. A test
// writes its list files, then asks either the text functions, which take a body and a subject, or
// the message functions, which take a parsed mail. The folder setting and the loaded lists belong
// to the process, not to the fixture, so set-up sets the folder and then forgets the lists, and
// tear-down resets both before it deletes the files.
String s8(const std::string& s) { return String::from_cstr(s.c_str()); }

// A file that can't be opened gives an empty string and no error, so a caller that needs the
// content has to check for that itself.
std::string read(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// This test's own folder, absolute whatever folder the test runs from.
std::string source_folder() { return std::string(OSTREL_CLIENT_TEST_DATA) + "/.."; }

class BounceTest : public ::testing::Test {
protected:
    std::string folder;
    void SetUp() override
    {
        folder = test_world::temp_folder("ostrel-bounce-");
        bounce_folder_set(folder.c_str());
        // Must follow the folder change: the next query then loads from this folder instead of
        // answering with phrases an earlier test in the same process had loaded.
        bounce_lists_forget();
    }
    void TearDown() override
    {
        bounce_folder_set(nullptr);
        bounce_lists_forget();
        (void)std::system(("rm -rf '" + folder + "'").c_str());
    }
    void write(const char* name, const std::string& text)
    {
        // Binary mode keeps each CR and LF as given, which the line-break cases depend on. The
        // unnamed stream closes at the end of the statement, so the bytes are on disk before the
        // next query.
        std::ofstream(folder + "/" + name, std::ios::binary) << text;
    }
    void shipped_lists()
    {
        // Copies of the shipped lists go through the same folder setting as the small fixtures, so
        // both are loaded the same way.
        const std::string data = source_folder() + "/../../data/bounce/";
        write(BOUNCE_STRINGS_FILE, read(data + BOUNCE_STRINGS_FILE));
        write(SOFT_BOUNCE_FILE, read(data + SOFT_BOUNCE_FILE));
    }
};

TEST_F(BounceTest, PhraseListRules)
{
    // Mixed case, every line-break form, an empty line, a trailing blank.
    write(BOUNCE_STRINGS_FILE, "User UNKNOWN\r\nbox gone\nnosuch\r\rtrailing \n\rlast");
    write(SOFT_BOUNCE_FILE, "Mailbox Full\r\n");
    struct Row {
        const char* note;
        const char* text;
        bool hard;
    };
    const Row rows[] = {
        {"a phrase in capitals", "550 USER UNKNOWN HERE", true},
        {"inside a longer word", "the xnosuchy host", true},
        {"LF line break", "your box gone away", true},
        {"after CR CR: the empty line is skipped", "nosuch", true},
        {"LF CR line break", "last", true},
        {"a trailing blank is part of the phrase", "trailing", false},
        {"with its blank", "trailing blank", true},
        {"no phrase", "all went well", false},
        {"the empty text", "", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        // The subject stays empty, so only the phrase list can decide. Were the empty line between
        // the two CRs kept as a phrase, it would be found in any text and "all went well" would
        // come out hard.
        EXPECT_EQ(bounce_text_is_hard(s8(r.text), String()), r.hard);
    }
    EXPECT_TRUE(bounce_text_is_soft(s8("your MAILBOX FULL"), String()));
    // "user unknown" stands in the hard list only; the soft query must not look there.
    EXPECT_FALSE(bounce_text_is_soft(s8("user unknown"), String()));
}

TEST_F(BounceTest, BuiltInSubjectsAndMissingLists)
{
    // No list files: only the subjects classify.
    EXPECT_FALSE(bounce_text_is_hard(s8("550 user unknown"), String()));
    // No list exists and "anything" is no phrase, so this verdict rests on the subject alone.
    EXPECT_TRUE(bounce_text_is_hard(s8("anything"), s8("Delivery Status Notification (Failure)")));
    EXPECT_TRUE(bounce_text_is_hard(String(), s8("Undelivered Mail Returned to Sender")));
    EXPECT_FALSE(bounce_text_is_hard(s8("x"), s8("DELIVERY STATUS NOTIFICATION (FAILURE)"))) << "with case";
    EXPECT_TRUE(bounce_text_is_soft(s8("x"), s8("Returned mail: Over quota")));
    EXPECT_FALSE(bounce_text_is_soft(s8("x"), String()));
    // A file that appears later is read at the next use while the list is
    // still empty.
    write(BOUNCE_STRINGS_FILE, "user unknown\r\n");
    // The same text gave false at the top of this test, and nothing has called
    // bounce_lists_forget() since.
    EXPECT_TRUE(bounce_text_is_hard(s8("550 user unknown"), String()));
}

TEST_F(BounceTest, Rfc3464NotificationsWithTheShippedLists)
{
    shipped_lists();
    struct Row {
        const char* file;
        bool hard;
        bool soft;
        const char* note;
    };
    const Row rows[] = {
        {"hard.eml", true, false, "user unknown in the notice"},
        {"soft_status_only.eml", false, true, "mailbox full only in the delivery-status part"},
        {"delay.eml", false, true, "a delay notice; its subject is a built-in soft subject"},
        {"relayed.eml", false, false, "a report of success"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        const std::string text = read(source_folder() + "/data/bounce/" + r.file);
        // Without this stop a missing sample would be classified as an empty message, and the two
        // false expectations for relayed.eml could pass without testing anything.
        ASSERT_FALSE(text.empty()) << r.file;
        CrackedEmail message;
        (void)message.crack(String::from_cstr(text.c_str()));
        EXPECT_EQ(message_is_hard_bounce(message), r.hard);
        EXPECT_EQ(message_is_soft_bounce(message), r.soft);
    }
}

TEST_F(BounceTest, SoftWinsAndOnlyTheFirstStatusPartCounts)
{
    write(BOUNCE_STRINGS_FILE, "user unknown\r\n");
    write(SOFT_BOUNCE_FILE, "mailbox full\r\n");
    const std::string head = "From: daemon@example.test\r\nSubject: Failure\r\nMIME-Version: 1.0\r\n"
                             "Content-Type: multipart/report; report-type=delivery-status; boundary=\"b\"\r\n\r\n";
    const std::string text_part = "--b\r\nContent-Type: text/plain\r\n\r\n";
    const std::string status = "--b\r\nContent-Type: message/delivery-status\r\n\r\n";
    struct Row {
        const char* note;
        std::string message;
        bool hard;
        bool soft;
    };
    // In the second row the text alone would be hard, but "mailbox full" in the first status part
    // makes the message soft, and soft rules out hard. The third row moves that phrase to the
    // second status part, where it is not looked at, so "user unknown" decides and the verdict is
    // hard.
    const Row rows[] = {
        {"both by the texts: soft only", head + text_part + "user unknown, mailbox full\r\n--b--\r\n", false, true},
        {"hard text, soft first status part", head + text_part + "user unknown\r\n" + status +
                                                  "Status: 5.2.2 mailbox full\r\n--b--\r\n",
         false, true},
        {"soft only in a second status part", head + text_part + "user unknown\r\n" + status + "Status: 5.1.1\r\n" +
                                                  status + "Status: 5.2.2 mailbox full\r\n--b--\r\n",
         true, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        CrackedEmail message;
        (void)message.crack(String::from_cstr(r.message.c_str()));
        EXPECT_EQ(message_is_soft_bounce(message), r.soft);
        EXPECT_EQ(message_is_hard_bounce(message), r.hard);
    }
}

} // namespace
