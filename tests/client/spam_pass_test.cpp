// The spam-filter pass over a mailbox's unchecked files and its Quarantine
// re-check, run on the test thread with the folder posts recorded: which
// folder each message goes to, with which read mark and colour, which of
// the receive worker's leading lines are taken off, and which files are
// deleted or kept.

#include "client/spam_pass.h"

#include "client/client_settings.h"
#include "client/email_client.h"
#include "client/mail_operations.h"
#include "client/mailbox.h"
#include "client/store/message_store.h"
#include "client/ui_queue.h"
#include "client/workers/mail_workers.h"
#include "client/workers/mailbox_registry.h"
#include "message/kx_spam.h"

#include "tests/client/support/client_world.h"

#include <gtest/gtest.h>

#include <sys/time.h>

#include <ctime>
#include <string>
#include <vector>

using namespace kx;
using namespace ostrel;
using client_test::bytes_of;
using client_test::bytes_put;
using client_test::ClientWorld;
using client_test::exists;

namespace {

// Copies by length, not up to a terminator; a null data pointer becomes an empty string.
std::string str(const String& s) { return std::string(s.data ? s.data : "", static_cast<size_t>(s.length)); }
String make(const std::string& s) { return String::from_cstr(s.c_str()); }

// One recorded delivery. The text is a copy of its own, so it outlives the String that post_record
// clears.
struct Post {
    int32_t kind;
    bool read;
    int colour;
    std::string text;
};
std::vector<Post> g_posts;
// What post_record hands back to the pass. SetUp puts it back to 0, which the tests use as
// success; a test sets an error code here to make delivery fail.
int g_post_result = 0;

// Replaces the real folder post while a test runs. The text must be copied before it is cleared,
// and it is cleared even when an error is returned, so the caller gets an empty String back in
// both cases.
int post_record(MailboxControl* folder, String& text, bool read, uint8_t colour)
{
    g_posts.push_back({folder->kind, read, colour, str(text)});
    text.clear();
    return g_post_result;
}

// The time the pass sees through clock_fixed. It stands still during a test, so a time stamped by
// the code can be compared for exact equality.
DateTime g_now;
DateTime clock_fixed() { return g_now; }

// Empties the UI queue and returns the command numbers in queue order. A second call gives only
// what was queued since the first, which is why SetUp and TearDown also call it just to drain the
// queue.
std::vector<uint32_t> ui_ids()
{
    std::vector<uint32_t> out;
    GenericCommand job;
    while (ui_queue.get(job))
        out.push_back(job.command);
    return out;
}

// A plain message to the mailbox; to false leaves out the To header (a
// doubtful message under the default weights).
std::string message(bool to = true)
{
    std::string m = "Return-Path: <sender@example.net>\r\nFrom: Sender <sender@example.net>\r\n";
    if (to)
        m += "To: box@example.org\r\n";
    char date[64];
    // The date is the current time, so the message is never stale. gmtime_r keeps it in line with
    // the fixed +0000 zone in the format.
    const time_t t = time(nullptr);
    struct tm tm_utc;
    gmtime_r(&t, &tm_utc);
    strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S +0000", &tm_utc);
    m += "Subject: Lunch on Friday\r\nDate: " + std::string(date) +
         "\r\nMessage-ID: <1@example.net>\r\n\r\nShall we meet at noon?\r\n";
    return m;
}

class SpamPassTest : public ::testing::Test {
protected:
    ClientWorld world;
    ClientSettings settings;
    Mailbox* box = nullptr;
    std::string dir;

    void SetUp() override
    {
        settings.controls_build(nullptr);
        settings.find("Blacklists")->text_set(String());
        EmailClient& c = email_client();
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
        c.running = 1;
        c.closing = 0;
        c.spam_stop = 0;
        c.settings = &settings;
        box = c.mailbox_add_by_name(String::from_cstr("box"));
        dir = world.root + "/box";
        box->folder_set(make(dir));
        box->email = String::from_cstr("box@example.org");
        box->stock_folders_add();
        (void)box->mailbox_state_set(MAILBOX_IDLE);
        // Creates the mailbox directory and its Quarantine subdirectory in one step; the tests
        // write their files straight into both.
        ASSERT_EQ(std::system(("mkdir -p '" + dir + "/Quarantine'").c_str()), 0);
        // The recorder's state is global and outlasts the fixture object, so each test starts by
        // resetting it.
        g_posts.clear();
        g_post_result = 0;
        g_now = DateTime(DateTime::now);
        (void)spam_folder_post_set(post_record);
        (void)spam_clock_set(clock_fixed);
        spam_scorer_configure(&settings);
        (void)ui_ids();
    }
    void TearDown() override
    {
        (void)spam_folder_post_set(nullptr);
        (void)spam_clock_set(nullptr);
        EmailClient& c = email_client();
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
        // The client holds a pointer to this fixture's settings member, so it must be dropped
        // before the fixture is destroyed. The shared scorer is likewise taken off these settings
        // and given default ones below.
        c.settings = nullptr;
        c.running = 0;
        spam_scorer_configure(nullptr);
        spam_scorer().settings_set(SpamSettings());
        (void)ui_ids();
    }
    // Writes an unchecked file and returns its path. The number is padded to six digits, so 1
    // gives EM000001.EML.UNC. It must have no more than six digits, because the padding width is
    // unsigned and would wrap.
    std::string unchecked(int n, const std::string& text)
    {
        const std::string path = dir + "/EM" + std::string(6 - std::to_string(n).size(), '0') + std::to_string(n) + ".EML.UNC";
        bytes_put(path, text);
        return path;
    }
};

TEST_F(SpamPassTest, UncheckedFilesAreFiledByVerdictAndLoseTheReceiveLines)
{
    // top holds the lines put before the message, and the last three fields are the expected post.
    // The last case has no X-Message-Read line, yet its quarantined message is expected to arrive
    // marked read.
    struct Case {
        std::string top;
        bool to;
        int32_t kind;
        bool read;
        int colour;
    } cases[] = {
        {"", true, FOLDER_KIND_INBOX, false, 0},
        {"X-Color: 5\r\n", true, FOLDER_KIND_INBOX, false, 5},
        {"X-Message-Read: 1\r\nX-Color: 12\r\n", true, FOLDER_KIND_INBOX, true, 12},
        {"X-Spam-Start: 150\r\nX-Message-Read: 1\r\n", true, FOLDER_KIND_SPAM, true, 0},
        {"", false, FOLDER_KIND_QUARANTINE, true, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.top);
        g_posts.clear();
        const std::string path = unchecked(1, k.top + message(k.to));
        mailbox_spam_filter(box, false);
        ASSERT_EQ(g_posts.size(), 1u);
        const Post& p = g_posts[0];
        EXPECT_EQ(p.kind, k.kind) << p.text;
        EXPECT_EQ(p.read, k.read);
        EXPECT_EQ(p.colour, k.colour);
        EXPECT_EQ(p.text.find("X-Spam-Start"), std::string::npos);
        // X-Spam-Start must be gone in every case, but the colour and read lines are checked only
        // for messages that reach the Inbox.
        if (k.kind == FOLDER_KIND_INBOX) {
            EXPECT_EQ(p.text.find("X-Color"), std::string::npos);
            EXPECT_EQ(p.text.find("X-Message-Read"), std::string::npos);
        }
        EXPECT_NE(p.text.find("Shall we meet at noon?"), std::string::npos);
        EXPECT_FALSE(exists(path));
    }
}

TEST_F(SpamPassTest, ProgressAndFileOrder)
{
    // Number 2 is written before number 1, so the colour of the first post shows that files are
    // taken by number and not by order of creation.
    unchecked(2, message());
    unchecked(1, "X-Color: 1\r\n" + message());
    mailbox_spam_filter(box, false);
    ASSERT_EQ(g_posts.size(), 2u);
    EXPECT_EQ(g_posts[0].colour, 1);
    EXPECT_EQ(g_posts[1].colour, 0);
    // The whole queue is compared, so this relies on SetUp having drained it: two files give one
    // 16442 and then 16440 three times.
    EXPECT_EQ(ui_ids(), (std::vector<uint32_t>{16442, 16440, 16440, 16440}));
}

TEST_F(SpamPassTest, WithoutSpamCheckEverythingGoesToTheInbox)
{
    // The first round turns the CheckSpam setting off; the second turns it back on and excludes
    // this mailbox instead. A starting score of 500 must not matter in either, though 150 is
    // enough for the spam folder in the verdict test.
    for (int off = 0; off < 2; ++off) {
        settings.find("CheckSpam")->checked_set(off == 0 ? false : true);
        box->exclude_from_spam = off == 1;
        spam_scorer_configure(&settings);
        g_posts.clear();
        unchecked(1, "X-Spam-Start: 500\r\n" + message());
        mailbox_spam_filter(box, false);
        ASSERT_EQ(g_posts.size(), 1u);
        EXPECT_EQ(g_posts[0].kind, FOLDER_KIND_INBOX);
        EXPECT_EQ(g_posts[0].text.find("X-Spam-Result"), std::string::npos);
    }
}

TEST_F(SpamPassTest, UndeliveredMessageKeepsItsFile)
{
    // The post now fails after clearing its text, so the file is the only copy left and must stay
    // byte for byte, including any lines the pass would take off.
    g_post_result = STORE_WRITE_FAILED;
    // One text for both ends: a second message() may carry the next second's date.
    const std::string text = message();
    const std::string path = unchecked(1, text);
    mailbox_spam_filter(box, false);
    EXPECT_EQ(g_posts.size(), 1u);
    EXPECT_TRUE(exists(path));
    EXPECT_EQ(bytes_of(path), text);
}

TEST_F(SpamPassTest, QuarantineRecheckReleasesWithTheReleasedColourAfterItsPeriod)
{
    settings.find("ColorizeDequarantined")->checked_set(true);
    settings.find("DequarantinedColor")->number_set(7);
    settings.find("QuarantinePeriod")->text_set(String::from_cstr("2"));
    spam_scorer_configure(&settings);
    const std::string old_file = dir + "/Quarantine/EM000001.eml";
    const std::string young_file = dir + "/Quarantine/EM000002.eml";
    bytes_put(old_file, "X-Spam-Result: 25; doubtful\r\n" + message(false));
    bytes_put(young_file, message(false));
    struct timeval times[2];
    gettimeofday(&times[0], nullptr);
    // Three hours back is past the two-hour period set above, while the other file has just been
    // written. Both hold a message without a To header, so age is what separates them. utimes
    // takes access and modification time, hence the pair.
    times[0].tv_sec -= 3 * 3600;
    times[1] = times[0];
    ASSERT_EQ(utimes(old_file.c_str(), times), 0);
    mailbox_spam_filter(box, true);
    ASSERT_EQ(g_posts.size(), 1u);
    EXPECT_EQ(g_posts[0].kind, FOLDER_KIND_INBOX);
    EXPECT_EQ(g_posts[0].colour, 7);
    EXPECT_EQ(g_posts[0].text.find("doubtful"), std::string::npos);
    EXPECT_FALSE(exists(old_file));
    EXPECT_TRUE(exists(young_file));
}

TEST_F(SpamPassTest, JobSkipsIdleMailboxAndRechecksEveryFourHours)
{
    // The mailbox is still idle from SetUp, so the job must queue nothing, even with a default
    // quarantine time.
    box->quarantine_time = DateTime();
    mailbox_spam_filter_job(box);
    EXPECT_TRUE(ui_ids().empty());
    ASSERT_TRUE(box->mailbox_state_set(MAILBOX_BUSY));
    // With the last re-check 3 hours ago the stored time stays as it was; at exactly 4 hours the
    // re-check runs and the time becomes g_now.
    struct Case {
        int hours_ago;
        bool rechecked;
    } cases[] = {{3, false}, {4, true}};
    for (const Case& k : cases) {
        DateTime last = g_now;
        last.add_hours(-k.hours_ago);
        box->quarantine_time = last;
        mailbox_spam_filter_job(box);
        EXPECT_EQ(box->quarantine_time.compare(g_now) == 0, k.rechecked) << k.hours_ago;
        const auto ids = ui_ids();
        ASSERT_FALSE(ids.empty());
        EXPECT_EQ(ids.back(), UI_SPAM_FINISHED);
        // Each pass announces itself: one start per pass.
        int starts = 0;
        for (uint32_t id : ids)
            starts += id == 16442;
        // A due re-check is a second pass after the one over unchecked files, so it adds a second
        // start.
        EXPECT_EQ(starts, k.rechecked ? 2 : 1);
    }
}

TEST_F(SpamPassTest, ScorerIsConfiguredFromTheSettings)
{
    settings.find("SpamThreshold")->text_set(String::from_cstr("150"));
    // A period of 0 is not taken as it stands: the options are expected to report 1 hour.
    settings.find("QuarantinePeriod")->text_set(String::from_cstr("0"));
    spam_scorer_configure(&settings);
    EXPECT_EQ(spam_scorer().settings_get().spam_threshold, 150);
    EXPECT_EQ(spam_pass_options().quarantine_hours, 1);
    EXPECT_EQ(spam_scorer().clause_count(), 0);
}

} // namespace
