// The sending and network built-ins without a server: what they do outside
// a mailing, the SMTP Server Table, the delayed-send time against GNU date,
// the checks email_send and http_post make before anything is sent, and
// the choice between the POP3 and IMAP counters.

#include "qmerge_sending_host.h"
#include "qmerge_test_host.h"

#include "tests/support/command_output.h"
#include "tests/support/time_zone_keeper.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace qmerge_test;

namespace {

std::string log_text(TestHost& host) { return text(host.log.collected); }

TEST(QMergeNetwork, OutsideAMailing)
{
    TestHost host;
    Merged m = merge(host, "[[email_send(\"a@b.example\", \"c@d.example\", \"hi\")]]");
    EXPECT_EQ(m.status, QM_OK);
    EXPECT_EQ(m.text, "0");
    EXPECT_EQ(log_text(host), ">email_send() failed: no mail session\r\n");

    m = merge(host, "[[smtp_select(\"smtp1.example.test\")]]");
    EXPECT_EQ(m.status, QM_ERROR);
    EXPECT_EQ(m.message, "smtp_select() requires a mass mailing.");

    // The delays do nothing, with or without a host that has no mailing.
    EXPECT_EQ(merge(host, "[[send_delay_utc(date_build(2030, 1, 2))]][[send_delay_local(date_build(2030, 1, 2))]]x")
                  .text,
              "x");
    QMergeHost none;
    host.host = &none;
    EXPECT_EQ(merge(host, "[[send_delay_utc(date_build(2030, 1, 2))]]x").text, "x");
    EXPECT_EQ(merge(host, "[[smtp_select(\"x\")]]").message, "smtp_select() requires a mass mailing.");
}

TEST(QMergeNetwork, TheServerTable)
{
    TestHost host;
    SendingHost mailing;
    host.host = &mailing;
    host.recipient_wide_set("Ann Smith <ann@example.test>", String());

    // A name that differs only in case selects that entry, and the
    // recipient's bare address is logged on a line of its own.
    host.log.write("earlier");
    Merged m = merge(host, "[[smtp_select(\"relay-two\")]]x");
    EXPECT_EQ(m.status, QM_OK) << m.message;
    EXPECT_EQ(m.text, "x");
    EXPECT_EQ(mailing.server, "relay-two");
    EXPECT_EQ(log_text(host), "earlier\r\nann@example.test: selected relay-two\r\n");

    // An empty name changes nothing; an unknown one fails with its text.
    EXPECT_EQ(merge(host, "[[smtp_select(\"\")]]").status, QM_OK);
    EXPECT_EQ(mailing.server, "relay-two");
    m = merge(host, "[[smtp_select(\"smtp9.example.test\")]]");
    EXPECT_EQ(m.status, QM_ERROR);
    EXPECT_EQ(m.message, "smtp_select(): the server \"smtp9.example.test\" is not present in the SMTP Server Table.");
    EXPECT_EQ(mailing.server, "relay-two");

    // No message being merged: nothing is set and nothing logged.
    mailing.message_present = false;
    mailing.server.clear();
    host.log.collected.free();
    EXPECT_EQ(merge(host, "[[smtp_select(\"SMTP1.example.test\")]]").status, QM_OK);
    EXPECT_EQ(mailing.server, "");
    EXPECT_EQ(log_text(host), "");
}

// send_delay_local takes the zone's offset at that date, as GNU date does.
TEST(QMergeNetwork, TheDelayedSendTime)
{
    kx::test_support::TimeZoneKeeper keeper;
    struct Case {
        const char* zone;
        const char* local; // "YYYY-MM-DD HH:MM:SS"
    } cases[] = {
        {"Europe/Berlin", "2030-07-01 12:30:00"},
        {"Europe/Berlin", "2030-01-15 00:10:05"},
        {"XST+5:30", "2030-03-01 02:00:00"},
        {"UTC", "2030-12-31 23:59:59"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.local);
        setenv("TZ", c.zone, 1);
        tzset();
        int y, mo, d, h, mi, s;
        ASSERT_EQ(std::sscanf(c.local, "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s), 6);
        const std::string expected = test_support::text_lines(test_support::command_output(
            std::string("date -u -d \"@$(TZ='") + c.zone + "' date -d '" + c.local + "' +%s)\" '+%Y %m %d %H %M %S'"))[0];

        TestHost host;
        SendingHost mailing;
        host.host = &mailing;
        char call[200];
        std::snprintf(call, sizeof call, "[[send_delay_local(datetime_build(%d, %d, %d, %d, %d, %d))]]", mo, d, y, h,
                      mi, s);
        ASSERT_EQ(merge(host, call).status, QM_OK);
        const kx::DateTime& t = mailing.send_time;
        char got[64];
        std::snprintf(got, sizeof got, "%04d %02d %02d %02d %02d %02d", t.date.year, t.date.month, t.date.day, t.time.hour,
                      t.time.minute, t.time.second);
        EXPECT_EQ(got, expected);

        // The UTC form takes the value as it is.
        std::snprintf(call, sizeof call, "[[send_delay_utc(datetime_build(%d, %d, %d, %d, %d, %d))]]", mo, d, y, h,
                      mi, s);
        ASSERT_EQ(merge(host, call).status, QM_OK);
        EXPECT_EQ(mailing.send_time.date.year, y);
        EXPECT_EQ(mailing.send_time.date.day, d);
        EXPECT_EQ(mailing.send_time.time.hour, h);
        EXPECT_EQ(mailing.send_time.time.minute, mi);
        EXPECT_EQ(mailing.send_time_sets, 2);
    }
}

TEST(QMergeNetwork, WhatEmailSendChecksFirst)
{
    const struct {
        const char* note;
        const char* tmpl;
        const char* message; // null: no failure
        const char* log;
    } cases[] = {
        {"no valid address in to", "[[email_send(\"a@b.example\", \"nobody at all\", \"hi\")]]", nullptr,
         ">email_send() failed: no recipients\r\n"},
        {"a header line without a colon", "[[email_send(\"a@b.example\", \"c@d.example\", \"hi\", \"Subject: x\r\nno colon\")]]",
         "email_send() has illegal header syntax\r\n\r\nSubject: x\r\nno colon", nullptr},
        {"a folded line before any header", "[[email_send(\"a@b.example\", \"c@d.example\", \"hi\", \" folded\")]]",
         "email_send() has illegal header syntax\r\n\r\n folded", nullptr},
        {"an attachment name with a backslash",
         "[[email_send(\"a@b.example\", \"c@d.example\", \"hi\", \"\", \"C:\\x.txt\r\ndata\")]]",
         "email_send(): the attachment filename \"C:\\x.txt\" is not legal syntax.", nullptr},
        {"a blank attachment name", "[[email_send(\"a@b.example\", \"c@d.example\", \"hi\", \"\", \"  \r\ndata\")]]",
         "email_send(): the attachment filename \"  \" is not legal syntax.", nullptr},
        {"a slash", "[[email_send(\"a@b.example\", \"c@d.example\", \"hi\", \"\", \"a/b\r\ndata\")]]",
         "email_send(): the attachment filename \"a/b\" is not legal syntax.", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        TestHost host;
        SendingHost mailing;
        host.host = &mailing;
        const Merged m = merge(host, c.tmpl);
        if (c.message) {
            EXPECT_EQ(m.status, QM_ERROR);
            EXPECT_EQ(m.message, c.message);
        } else {
            EXPECT_EQ(m.status, QM_OK) << m.message;
            EXPECT_EQ(m.text, "0");
        }
        if (c.message)
            EXPECT_EQ(log_text(host).find("email_send() failed"), std::string::npos);
        else
            EXPECT_EQ(log_text(host), c.log);
    }
}

TEST(QMergeNetwork, CountsAndRequestsThatReachNothing)
{
    TestHost host;
    // An odd count of arguments is a url and whole pairs.
    Merged m = merge(host, "[[http_post(\"http://127.0.0.1:1/\", \"lone\")]]");
    EXPECT_EQ(m.status, QM_ERROR);
    EXPECT_EQ(m.message, "http_post(): the number of parameters must be odd.");
    // A name that does not resolve is -1 over either protocol.
    EXPECT_EQ(merge(host, "[[mailbox_count(\"no-such-host.invalid\", \"u\", \"p\")]]|"
                          "[[mailbox_count(\"no-such-host.invalid:993\", \"u\", \"p\")]]|"
                          "[[mailbox_count(\"no-such-host.invalid:143\", \"u\", \"p\")]]")
                  .text,
              "-1|-1|-1");
    // A failed request leaves the body empty and the run goes on.
    host.bind({{"u", txt(" \"http://no-such-host.invalid/\" ")}});
    EXPECT_EQ(merge(host, "[[http_fetch(u)]]|").text, "|");
}

} // namespace
