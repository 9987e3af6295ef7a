// The record of a mass mailing in the data folder as a start and a mailing
// sent again read it: whom it reached (sent, or noted and not refused, each
// once whatever its case), the Sending File rewritten to name exactly them
// when they are skipped, and every file of the record gone when the user
// sends to all again or the run ends.

#include "client/mass_mail/mass_mail_record.h"

#include "client/data_folder.h"
#include "massmail/massmail_send_operation.h"
#include "tests/support/file_text.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace ostrel;

namespace {

std::string text_of(const kx::String& s) { return s.data ? std::string(s.data, size_t(s.length)) : ""; }

class MassMailRecord : public ::testing::Test {
protected:
    std::string folder;
    void SetUp() override
    {
        folder = test_world::temp_folder("mass_mail_record");
        ASSERT_TRUE(client_data_folder_redirect(folder.c_str()));
    }
    void TearDown() override { (void)client_data_folder_redirect(nullptr); }
    void put(const char* name, const std::string& text) { test_world::write_file(folder + "/" + name, text); }
    bool there(const char* name) { return std::filesystem::exists(folder + "/" + name); }
};

TEST_F(MassMailRecord, WithoutTheSubjectsFileNoMailingWasCutShort)
{
    put(MASS_MAIL_SENT_NAME, "a@example.test\r\n");
    const MailingCutShort m = mass_mail_cut_short();
    EXPECT_FALSE(m.cut_short);
    EXPECT_EQ(m.sent, 0);
}

TEST_F(MassMailRecord, ItReachedTheSentAndTheNotedThatWereNotRefused)
{
    put(MASS_MAIL_RECORD_NAME, "News for [[FirstName]]\r\n");
    put(MASS_MAIL_SENT_NAME, "a@example.test\r\nB@Example.test\r\n");
    // b again, c noted and sent before its result (the kill), d refused.
    put(MASS_MAIL_SENDING_NAME, "a@example.test\r\nb@example.test\r\nd@example.test\r\nc@example.test\r\n");
    put(MASS_MAIL_FAILED_NAME, "d@example.test\r\n");
    const MailingCutShort m = mass_mail_cut_short();
    EXPECT_TRUE(m.cut_short);
    EXPECT_EQ(m.subject, "News for [[FirstName]]");
    EXPECT_EQ(m.sent, 3);
    EXPECT_EQ(mass_mail_cut_short_text(m), "The mass mailing \"News for [[FirstName]]\" was cut short: 3 recipients were sent.");
    MailingCutShort one = m;
    one.sent = 1;
    EXPECT_EQ(mass_mail_cut_short_text(one), "The mass mailing \"News for [[FirstName]]\" was cut short: 1 recipient was sent.");

    // Skipping them: the Sending File names the three, and both lists are
    // the run's exclusions; the refusals are forgotten (tried again).
    SendOperation op;
    mass_mail_record_attach(op, true);
    EXPECT_EQ(test_world::read_all(folder + "/" + MASS_MAIL_SENDING_NAME),
              "a@example.test\r\nb@example.test\r\nc@example.test\r\n");
    EXPECT_FALSE(there(MASS_MAIL_FAILED_NAME));
    EXPECT_EQ(text_of(op.exclusions_external),
              folder + "/" + MASS_MAIL_SENDING_NAME + ";" + folder + "/" + MASS_MAIL_SENT_NAME);
    EXPECT_EQ(text_of(op.success_file), folder + "/" + MASS_MAIL_SENT_NAME);
    EXPECT_EQ(text_of(op.sending_file), folder + "/" + MASS_MAIL_SENDING_NAME);
    EXPECT_EQ(text_of(op.failure_file), folder + "/" + MASS_MAIL_FAILED_NAME);
    EXPECT_TRUE(mass_mail_cut_short().cut_short) << "the record stays until the new run sends";
    EXPECT_EQ(mass_mail_cut_short().sent, 3);

    // The run ended: nothing is left.
    mass_mail_record_begin("News again");
    EXPECT_EQ(test_world::read_all(folder + "/" + MASS_MAIL_RECORD_NAME), "News again\r\n");
    mass_mail_record_end();
    for (const char* name : {MASS_MAIL_RECORD_NAME, MASS_MAIL_SENT_NAME, MASS_MAIL_SENDING_NAME, MASS_MAIL_FAILED_NAME})
        EXPECT_FALSE(there(name)) << name;
}

TEST_F(MassMailRecord, SendingToAllAgainForgetsTheMailingCutShort)
{
    put(MASS_MAIL_RECORD_NAME, "News\r\n");
    put(MASS_MAIL_SENT_NAME, "a@example.test\r\n");
    put(MASS_MAIL_SENDING_NAME, "a@example.test\r\n");
    put(MASS_MAIL_FAILED_NAME, "d@example.test\r\n");
    SendOperation op;
    op.exclusions_external = kx::String::from_cstr("old");
    mass_mail_record_attach(op, false);
    EXPECT_TRUE(op.exclusions_external.length == 0);
    for (const char* name : {MASS_MAIL_RECORD_NAME, MASS_MAIL_SENT_NAME, MASS_MAIL_SENDING_NAME, MASS_MAIL_FAILED_NAME})
        EXPECT_FALSE(there(name)) << name;
    EXPECT_FALSE(mass_mail_cut_short().cut_short);
}

} // namespace
