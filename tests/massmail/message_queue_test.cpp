// Queueing built messages: direct delivery sends every address alone, the
// message itself last; a dead message stops the run.

#include "massmail_test_support.h"

#include "message/kx_email.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace massmail_test;

namespace {

// Notes what would be handed to the workers: each message's recipients and
// built text.
class QueueingOperation : public CountingOperation {
public:
    struct HandedOut {
        std::vector<std::string> recipients;
        std::string mime;
        int job_number = 0;
    };
    std::vector<HandedOut> handed;
    int abort_after = -1;
    bool abort_poll() override { return abort_after >= 0 && int(handed.size()) >= abort_after; }
    void message_hand_out(Email* email, int job_number) override
    {
        HandedOut h;
        for (int i = 0; i < email->recipients.count; ++i)
            h.recipients.push_back(mm_text(*email->recipients.at(i)));
        EXPECT_TRUE(email->mime_build());
        h.mime = mm_text(email->mime);
        h.job_number = job_number;
        handed.push_back(h);
    }
};

Email* message_two_recipients(QueueingOperation& op)
{
    Email* m = op.email_new();
    m->from = mm_string("sender@example.test");
    m->to = mm_string("first@example.test, second@example.test");
    m->cc = mm_string("Copy <copy@example.test>");
    m->bcc = mm_string("hidden@example.test");
    m->subject = mm_string("Split");
    m->text = mm_string("Body\r\n");
    m->recipients.add(mm_string("first@example.test"));
    m->recipients.add(mm_string("second@example.test"));
    return m;
}

} // namespace

TEST(MessageQueue, DirectDeliverySendsEveryAddressAloneTheMessageLast)
{
    QueueingOperation op;
    op.direct_delivery = true;
    Email* m = message_two_recipients(op);
    op.message_queue(m, 7);
    ASSERT_EQ(op.handed.size(), 4u);
    const std::vector<std::string> expected[] = {
        {"second@example.test"}, {"hidden@example.test"}, {"Copy <copy@example.test>"}, {"first@example.test"}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(op.handed[i].recipients, expected[i]) << i;
        EXPECT_EQ(op.handed[i].job_number, 7);
        EXPECT_EQ(op.handed[i].mime.find("\r\nBCC:"), std::string::npos) << op.handed[i].mime;
        EXPECT_NE(op.handed[i].mime.find("\r\nCC: Copy <copy@example.test>"), std::string::npos)
            << op.handed[i].mime;
    }
    // The copies are messages of the operation; the Cc addresses are not
    // collected into an envelope again.
    EXPECT_EQ(op.messages.size(), 4u);
    EXPECT_TRUE(m->omit_cc_from_recipients);
}

TEST(MessageQueue, WithoutDirectDeliveryOrWhenAbortedOrDead)
{
    {
        QueueingOperation op;
        Email* m = message_two_recipients(op);
        op.message_queue(m, 1);
        ASSERT_EQ(op.handed.size(), 1u);
        EXPECT_EQ(op.handed[0].recipients.size(), 2u);
        EXPECT_NE(op.handed[0].mime.find("\r\nBCC:"), std::string::npos);
    }
    {
        // An abort during the split hands out nothing more, the message
        // itself included.
        QueueingOperation op;
        op.direct_delivery = true;
        op.abort_after = 2;
        op.message_queue(message_two_recipients(op), 1);
        EXPECT_EQ(op.handed.size(), 2u);
    }
    {
        QueueingOperation op;
        Email* gone = reinterpret_cast<Email*>(&op);
        op.message_queue(gone, 1);
        EXPECT_TRUE(op.handed.empty());
        EXPECT_TRUE(op.aborted_get());
    }
}
