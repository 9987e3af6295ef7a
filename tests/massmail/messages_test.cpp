// The operation's messages: the adapter rotation of new messages, the list
// operations, the settings every message starts from and the text body's
// code page.

#include "massmail_test_support.h"

#include <gtest/gtest.h>

#include <string>

using namespace massmail_test;

namespace {

// Checks how an operation hands out new messages, copies its settings into them, removes them from
// its list and decodes its text body. Messages are made by email_new and stay in the operation's
// list until email_release or emails_clear takes them out. The derived class replaces the result
// drain with a counter that also records the list's length, so a test can tell whether the drain
// came before or after a removal.
class DrainCountingOperation : public CountingOperation {
public:
    int drains = 0;
    size_t messages_at_drain = 0;
    // The queue itself is left untouched here. The count of 0 that a test reads after emails_clear
    // therefore comes from emails_clear, not from this drain.
    void result_queue_drain() override
    {
        ++drains;
        messages_at_drain = messages.size();
    }
};

TEST(Messages, NewMessagesSendFromTheAdaptersInTurn)
{
    CountingOperation op;
    op.adapters.add(IP_Address(10, 0, 0, 1));
    op.adapters.add(IP_Address(10, 0, 0, 2));
    op.adapters.add(IP_Address(10, 0, 0, 3));
    // Last octets of the expected addresses: five messages over three adapters use 1, 2, 3 and
    // then wrap round to 1, 2.
    const uint32_t want[] = {1, 2, 3, 1, 2};
    for (uint32_t last : want) {
        Email* m = op.email_new();
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->local_address, IP_Address(10, 0, 0, static_cast<int>(last)).to_value());
        EXPECT_EQ(op.email_current(), m) << "the newest message is the current one";
    }
    EXPECT_EQ(op.messages.size(), 5u);

    // A cursor left outside the list starts again at the first.
    op.adapter_cursor = 17;
    EXPECT_EQ(op.email_new()->local_address, IP_Address(10, 0, 0, 1).to_value());
    op.adapter_cursor = -4;
    EXPECT_EQ(op.email_new()->local_address, IP_Address(10, 0, 0, 1).to_value());

    // Two messages are made without an adapter, because the rotation has to cope with an empty
    // list on later calls as well as on the first.
    CountingOperation none;
    EXPECT_EQ(none.email_new()->local_address, 0u) << "no adapter: the system chooses";
    EXPECT_EQ(none.email_new()->local_address, 0u);
}

TEST(Messages, ImageLocalityBothKeepsTheHtmlsNames)
{
    // Only locality 2 clears the flag; 0 and 1 both leave it set.
    const struct {
        int locality;
        bool safe;
    } cases[] = {{0, true}, {1, true}, {2, false}};
    for (const auto& c : cases) {
        CountingOperation op;
        op.image_locality = c.locality;
        EXPECT_EQ(op.email_new()->embedded_names_safe, c.safe) << "locality " << c.locality;
    }
}

TEST(Messages, ReleaseAndClearDrainTheResultsFirst)
{
    DrainCountingOperation op;
    EXPECT_EQ(op.email_current(), nullptr) << "an empty list has no current message";

    Email* a = op.email_new();
    Email* b = op.email_new();
    Email* c = op.email_new();

    // This message lives on the stack and was never added to the list, so the release has to
    // refuse it by address and must not delete it.
    Email stranger;
    EXPECT_FALSE(op.email_release(&stranger));
    EXPECT_FALSE(op.email_release(nullptr));
    EXPECT_EQ(op.messages.size(), 3u) << "a message not in the list changes nothing";

    // The count is taken after the refused releases, so the check below measures the one
    // successful release alone.
    const int drains = op.drains;
    EXPECT_TRUE(op.email_release(b));
    EXPECT_EQ(op.drains, drains + 1);
    EXPECT_EQ(op.messages_at_drain, 3u) << "the drain runs while the message still lives";
    ASSERT_EQ(op.messages.size(), 2u);
    EXPECT_EQ(op.messages[0].get(), a);
    EXPECT_EQ(op.email_current(), c);
    // The pointer is no longer in the list and may dangle by now, so it can only be compared, not
    // followed.
    EXPECT_FALSE(op.email_release(b)) << "released once only";

    SendResult r;
    op.result_queue_add(r);
    op.emails_clear();
    // The messages a and c were left. A drain that ran after the clearing would have recorded 0
    // instead of 2.
    EXPECT_EQ(op.messages_at_drain, 2u);
    EXPECT_TRUE(op.messages.empty());
    EXPECT_EQ(op.result_queue.count, 0) << "the queue is emptied after its drain";
    EXPECT_EQ(op.email_current(), nullptr);
}

TEST(Messages, SettingsReachEveryField)
{
    CountingOperation op;
    op.expiration_date.set_now();
    op.header_charset = mm_string("iso-8859-2");
    op.text_body_charset = mm_string("windows-1250");
    op.text_body_encoding = 3;
    op.html_body_encoding = 2;
    op.text_body_subtype = 1;
    op.attached_files_folder = mm_string("/srv/att");
    op.attached_files_folder_w = mm_wide(u"/srv/\u00e4tt");
    op.attached_files_list_w = mm_wide(u"\u00e4.pdf");
    op.embedded_files_folder = mm_string("/srv/img");
    op.html_body_charset = mm_string("utf-8");
    op.content_location = mm_string("https://img.example.com/");
    op.extended_characters_allowed = true;
    // The raw text carries its own X-DSN value of 3, which competes with the operation's dsn of 2
    // set below.
    op.raw_message = mm_string("X-DSN: 3\r\nSubject: raw\r\n\r\nbody\r\n");
    op.message_id_on = false;
    op.zip_attachments = mm_string("all.zip");
    op.zip_password = mm_string("zip secret");
    op.dsn = 2;

    Email* m = op.email_new();
    // The message is altered by hand after its creation, so the last two checks prove that
    // applying the settings again empties the recipients and turns the transcript back on.
    m->recipients.add(mm_string("old@example.com"));
    m->transcript_on = false;
    op.email_settings_apply(m);

    EXPECT_FALSE(m->expires.is_invalid());
    // The rows hold references to the message's fields, so the table is built after the settings
    // were applied and is read while the message still exists. UTF-16 fields go through mm_text on
    // both sides, which makes them comparable as plain strings.
    const struct {
        const char* field;
        const kx::String& got;
        std::string want;
    } texts[] = {
        {"header charset", m->header_charset, "iso-8859-2"},
        {"text charset", m->text_charset, "windows-1250"},
        {"attachment folder", m->attachment_folder, "/srv/att"},
        {"attachment folder UTF-16", m->attachment_folder_w, mm_text(op.attached_files_folder_w)},
        {"attachment list UTF-16", m->attachment_files_w, mm_text(op.attached_files_list_w)},
        {"embedded folder", m->embedded_folder, "/srv/img"},
        {"html charset", m->html_charset, "utf-8"},
        {"content location", m->content_location_base, "https://img.example.com/"},
        {"raw mime", m->raw_mime, "X-DSN: 3\r\nSubject: raw\r\n\r\nbody\r\n"},
        {"zip name", m->zip_name, "all.zip"},
        {"zip password", m->zip_password, "zip secret"},
    };
    for (const auto& t : texts)
        EXPECT_EQ(mm_text(t.got), t.want) << t.field;
    EXPECT_EQ(m->text_encoding, 3u);
    EXPECT_EQ(m->html_encoding, 2u);
    EXPECT_EQ(m->text_enriched, 1u);
    EXPECT_TRUE(m->allow_8bit_headers);
    EXPECT_FALSE(m->message_id_on);
    EXPECT_EQ(m->dsn_mode, static_cast<uint32_t>(kx::DSN_ALWAYS)) << "the raw text's X-DSN does not override";
    EXPECT_TRUE(m->transcript_on);
    EXPECT_EQ(m->recipients.count, 0);
}

TEST(Messages, RecipientsResetCopiesTheNotificationModeAsItIs)
{
    const uint32_t modes[] = {kx::DSN_FAILURES, kx::DSN_ALWAYS, kx::DSN_NEVER};
    for (uint32_t mode : modes) {
        CountingOperation op;
        op.dsn = static_cast<int32_t>(mode);
        Email* m = op.email_new();
        // A recipient is added first, since an empty list after the reset would otherwise prove
        // nothing.
        m->recipients.add(mm_string("a@example.com"));
        op.email_recipients_reset(m);
        EXPECT_EQ(m->dsn_mode, mode);
        EXPECT_TRUE(m->transcript_on);
        EXPECT_EQ(m->recipients.count, 0);
    }
}

TEST(Messages, TextBodyCodePage)
{
    CountingOperation op;
    op.text_body_charset = mm_string("windows-1251");
    EXPECT_EQ(op.text_body_codepage(), 1251);
    // In windows-1251 the bytes CF F0 E8 are the Cyrillic letters U+041F, U+0440 and U+0438, which
    // the UTF-16 result has to match.
    op.text_body = mm_string("\xcf\xf0\xe8");
    kx::String wide;
    ASSERT_TRUE(op.text_body_wide(wide));
    EXPECT_EQ(mm_text(wide), mm_text(mm_wide(u"\u041f\u0440\u0438")));

    // An unknown charset name gives -1 as the code page, and the conversion then reports failure
    // instead of falling back to another charset.
    op.text_body_charset = mm_string("no-such-charset");
    EXPECT_EQ(op.text_body_codepage(), -1);
    EXPECT_FALSE(op.text_body_wide(wide));
}

} // namespace
