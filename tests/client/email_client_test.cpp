#include "client/email_client.h"

#include "platform/runtime/pf_fatal.h"

#include "tests/core/support/string_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace kx;
using namespace ostrel;
using string_test::make;
using string_test::text;

namespace {

TEST(EmailClient, StartsEmpty)
{
    EmailClient c;
    EXPECT_EQ(c.running, 0);
    EXPECT_EQ(c.unread_total, -1);
    EXPECT_EQ(c.mailboxes.count, 0);
    EXPECT_EQ(&email_client(), &email_client());
}

TEST(EmailClient, MailboxListByNameAndIdentity)
{
    EmailClient c;
    Mailbox* a = c.mailbox_add_by_name(make("Home"));
    Mailbox* b = c.mailbox_add_by_name(make("Work"));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Exactly that name exists: none. Another case is another name.
    EXPECT_EQ(c.mailbox_add_by_name(make("Home")), nullptr);
    Mailbox* lower = c.mailbox_add_by_name(make("home"));
    ASSERT_NE(lower, nullptr);
    EXPECT_EQ(c.mailboxes.count, 3);
    EXPECT_EQ(c.mailbox_index(b), 1);
    EXPECT_EQ(c.mailbox_at(2), lower);
    // A new mailbox is busy until its interface is built, with its own key
    // number.
    EXPECT_EQ(a->mailbox_state(), MAILBOX_BUSY);
    EXPECT_NE(a->ek, 0u);
    EXPECT_NE(a->ek, b->ek);
    EXPECT_EQ(a->tag, MAILBOX_TAG);
    // Found by identity, not by an equal name.
    Mailbox stranger;
    stranger.name = make("Work");
    EXPECT_EQ(c.mailbox_index(&stranger), -1);
    c.mailbox_remove_at(0);
    EXPECT_EQ(c.mailbox_index(b), 0);
    EXPECT_EQ(c.mailbox_index(a), -1);
    EXPECT_EQ(text(c.mailbox_at(1)->name), "home");
}

void print_report(const char* message) { std::fprintf(stderr, "[report]%s[/report]", message); }

TEST(EmailClientDeathTest, ABadPositionOrACopyEndsTheProgram)
{
    EmailClient c;
    (void)c.mailbox_add_by_name(make("Only"));
    EXPECT_EXIT(
        {
            pf_fatal_handler_set(print_report);
            (void)c.mailbox_at(1);
        },
        testing::ExitedWithCode(1), "Mailbox>\\[1\\]\r\nmax_index = 0");
    EXPECT_EXIT(
        {
            pf_fatal_handler_set(print_report);
            Mailbox copy(*c.mailbox_at(0));
            (void)copy;
        },
        testing::ExitedWithCode(1), "Internal Fatal Error\r\nModule: mailbox");
}

// Setting 0 always succeeds; another state only from 0.
TEST(MailboxState, Transitions)
{
    struct Row {
        int32_t from, to;
        bool ok;
        int32_t after;
    };
    const Row rows[] = {
        {MAILBOX_IDLE, MAILBOX_BUSY, true, MAILBOX_BUSY},     {MAILBOX_IDLE, MAILBOX_LOCKED, true, MAILBOX_LOCKED},
        {MAILBOX_BUSY, MAILBOX_BUSY, false, MAILBOX_BUSY},    {MAILBOX_BUSY, MAILBOX_LOCKED, false, MAILBOX_BUSY},
        {MAILBOX_LOCKED, MAILBOX_BUSY, false, MAILBOX_LOCKED}, {MAILBOX_LOCKED, MAILBOX_IDLE, true, MAILBOX_IDLE},
        {MAILBOX_BUSY, MAILBOX_IDLE, true, MAILBOX_IDLE},     {MAILBOX_IDLE, MAILBOX_IDLE, true, MAILBOX_IDLE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.from << " to " << row.to);
        Mailbox m;
        ASSERT_TRUE(m.mailbox_state_set(MAILBOX_IDLE));
        ASSERT_TRUE(m.mailbox_state_set(row.from));
        EXPECT_EQ(m.mailbox_state_set(row.to), row.ok);
        EXPECT_EQ(m.mailbox_state(), row.after);
    }
}

// Copying another mailbox's options takes its options, templates,
// attachments, encryption, lock password and signing, never its identity,
// servers, logins or folders.
TEST(MailboxOptions, CopyTakesOptionsOnly)
{
    Mailbox from, to;
    from.name = make("From");
    from.email = make("from@example.test");
    from.server = make("pop.from.test");
    from.user = make("from-user");
    from.password = make("from-pass");
    from.stock_folders_add();
    from.delete_days = 4;
    from.hide_from_branch = 1;
    from.period_in = 42;
    from.templates.at(0)->text = make("custom new");
    from.attachments = make("/a.pdf");
    from.use_encryption = 1;
    from.mailbox_password = make("lock");
    from.smime_pwd = make("p12");
    from.dkim_key = make("key");
    from.dkim_used = 1;
    to.name = make("To");
    to.email = make("to@example.test");
    to.server = make("pop.to.test");
    to.password = make("to-pass");
    to.options_copy(from);
    EXPECT_EQ(to.delete_days, 4);
    EXPECT_EQ(to.hide_from_branch, 1);
    EXPECT_EQ(to.period_in, 42);
    EXPECT_EQ(text(to.templates.at(0)->text), "custom new");
    EXPECT_EQ(text(to.attachments), "/a.pdf");
    EXPECT_EQ(to.use_encryption, 1);
    EXPECT_EQ(text(to.mailbox_password), "lock");
    EXPECT_EQ(text(to.smime_pwd), "p12");
    EXPECT_EQ(text(to.dkim_key), "key");
    EXPECT_EQ(to.dkim_used, 1);
    EXPECT_EQ(text(to.name), "To");
    EXPECT_EQ(text(to.email), "to@example.test");
    EXPECT_EQ(text(to.server), "pop.to.test");
    EXPECT_EQ(text(to.password), "to-pass");
    EXPECT_EQ(to.folders.count, 0);
    EXPECT_NE(to.ek, from.ek);
}

} // namespace
