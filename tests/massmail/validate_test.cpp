// Checking a mailing before it runs: a table of settings with the error
// part and exact text each gives, the preparations that stay, and the
// signing keys made by openssl.

#include "massmail_test_support.h"

#include "massmail/massmail_mapi_contact.h"
#include "mapi_world.h"
#include "tests/support/command_output.h"
#include "tests/support/file_text.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <string>

using namespace massmail_test;
using namespace ostrel;

namespace {

class ValidatedOperation : public CountingOperation {
public:
    bool mapi_works = false;
    int32_t mapi_open(String& error_text) override
    {
        if (mapi_works)
            return 0;
        return CountingOperation::mapi_open(error_text);
    }
};

// Settings that pass every check: a From address, one server, one thread,
// no log, no database.
void validate_settings_base(SendOperation& op)
{
    op.from = mm_string("Ann <ann@example.test>");
    kx::SMTP_Server server;
    server.set(mm_string("smtp.example.test"), 25, 0, String(), String());
    op.smtp_servers.add(server);
    op.threads = 1;
    op.text_body = mm_string("Hello");
}

std::string validate_key_pem()
{
    static const std::string pem = [] {
        const std::string dir = test_world::temp_folder("validate_key");
        const std::string path = dir + "/key.pem";
        (void)test_support::command_output("openssl genrsa -out " + path + " 2048 2>/dev/null");
        return test_world::read_all(path);
    }();
    return pem;
}

struct ValidateCase {
    const char* name;
    std::function<void(ValidatedOperation&)> set;
    int part; // 0: passes
    const char* text;
};

} // namespace

TEST(Validation, TableOfChecks)
{
    const std::string folder = test_world::temp_folder("validate");
    ASSERT_FALSE(folder.empty());
    const std::string missing = folder + "/missing";
    const std::string key = validate_key_pem();
    ASSERT_NE(key.find("PRIVATE KEY"), std::string::npos);

    const ValidateCase cases[] = {
        {"the base passes", [](ValidatedOperation&) {}, 0, nullptr},
        {"prepared mode without a folder", [](ValidatedOperation& o) { o.operation_type = 5; }, 92,
         "The Send Prepared folder must be specified."},
        {"prepared folder missing",
         [&](ValidatedOperation& o) {
             o.operation_type = 5;
             o.prepared_folder = mm_string(missing);
         },
         92, "The Send Prepared folder does not exist."},
        {"prepared failure folder",
         [&](ValidatedOperation& o) {
             o.operation_type = 5;
             o.prepared_folder = mm_string(folder);
             o.copy_failures = true;
         },
         92, "The Send Prepared Failure Folder must be specified."},
        {"prepared mode skips the From check",
         [&](ValidatedOperation& o) {
             o.operation_type = 5;
             o.prepared_folder = mm_string(folder);
             o.from = mm_string("nobody");
         },
         0, nullptr},
        {"an invalid From without a Sender", [](ValidatedOperation& o) { o.from = mm_string("nobody"); }, 4,
         "The \"From:\" header is not a valid email address, and no Sender was specified."},
        {"From <user> without a Sender", [](ValidatedOperation& o) { o.from = mm_string("<user>"); }, 0, nullptr},
        {"an invalid From with an invalid Sender",
         [](ValidatedOperation& o) {
             o.from = mm_string("nobody");
             o.sender = mm_string("nobody either");
         },
         9, "The \"Sender:\" is not a valid email address."},
        {"an encoded Sender with '='",
         [](ValidatedOperation& o) { o.sender = mm_string("=?utf-8?Q?Ann?= <ann@example.test>"); }, 0, nullptr},
        {"CC with merge code unchecked", [](ValidatedOperation& o) { o.cc = mm_string("[[x]] nonsense"); }, 0,
         nullptr},
        {"a one-word CC", [](ValidatedOperation& o) { o.cc = mm_string("bob@example.test, word"); }, 11,
         "Invalid recipient in the CC: header:\r\nword"},
        {"a one-word BCC", [](ValidatedOperation& o) { o.bcc = mm_string("word"); }, 12,
         "Invalid recipient in the BCC: header:\r\nword"},
        {"a reading confirmation without an address",
         [](ValidatedOperation& o) { o.reading_confirmation = mm_string("me"); }, 15,
         "The Reading Confirmation header is not a valid email address."},
        {"List-Unsubscribe <sender>", [](ValidatedOperation& o) { o.list_unsubscribe = mm_string("<SENDER>"); }, 0,
         nullptr},
        {"List-Unsubscribe URL",
         [](ValidatedOperation& o) { o.list_unsubscribe = mm_string("https://example.test/u"); }, 0, nullptr},
        {"List-Unsubscribe word", [](ValidatedOperation& o) { o.list_unsubscribe = mm_string("unsubscribe"); }, 87,
         "The \"List-Unsubscribe\" header must be either a URL or a simple email address."},
        {"a range high end first",
         [](ValidatedOperation& o) {
             o.range_low = 7;
             o.range_high = 5;
         },
         42, "The index filter (7-5) is an illegal range."},
        {"a range ending below 0",
         [](ValidatedOperation& o) {
             o.range_low = -9;
             o.range_high = -1;
         },
         42, "The index filter (-9--1) is an illegal range."},
        {"a missing HTML file", [&](ValidatedOperation& o) { o.html_body_file = mm_string(missing); }, 22,
         nullptr},
        {"HTML encoding 5", [](ValidatedOperation& o) { o.html_body_encoding = 5; }, 34,
         "The HTML Body encoding is not specified."},
        {"a blank HTML body skips the image checks",
         [](ValidatedOperation& o) {
             o.image_locality = 9;
             o.embedded_files_folder = mm_string("/nonexistent/folder");
         },
         0, nullptr},
        {"image locality 3",
         [](ValidatedOperation& o) {
             o.html_body = mm_string("<p>x</p>");
             o.image_locality = 3;
         },
         76, "The Image Locality is incorrect."},
        {"Content-Location missing",
         [](ValidatedOperation& o) {
             o.html_body = mm_string("<p>x</p>");
             o.image_locality = 2;
         },
         75, "The Content-Location must be specified when the Image Locality is \"Both\"."},
        {"Content-Location not a URL",
         [](ValidatedOperation& o) {
             o.html_body = mm_string("<p>x</p>");
             o.image_locality = 2;
             o.content_location = mm_string("ftp://x/");
         },
         75, "The Content-Location is not a valid URL."},
        {"Content-Location capitals with its slash",
         [](ValidatedOperation& o) {
             o.html_body = mm_string("<p>x</p>");
             o.image_locality = 2;
             o.content_location = mm_string("HTTPS://img.example.test/");
         },
         0, nullptr},
        {"Content-Location capitals without its slash",
         [](ValidatedOperation& o) {
             o.html_body = mm_string("<p>x</p>");
             o.image_locality = 2;
             o.content_location = mm_string("HTTPS://img.example.test");
         },
         75, "The Content-Location must end with a slash."},
        {"embedded folder missing",
         [](ValidatedOperation& o) {
             o.html_body = mm_string("<p>x</p>");
             o.embedded_files_folder = mm_string("/nonexistent/folder");
         },
         43, "The HTML Embedded Files Folder does not exist:\r\n/nonexistent/folder"},
        {"text from HTML with a text body",
         [](ValidatedOperation& o) { o.build_text_from_html = true; }, 49,
         "The \"Build Text Body from HTML\" option is selected, but a Text Body is already specified."},
        {"a missing text file", [&](ValidatedOperation& o) { o.text_body_file = mm_string(missing); }, 21,
         nullptr},
        {"text encoding 0", [](ValidatedOperation& o) { o.text_body_encoding = 0; }, 33,
         "The Text Body encoding is not specified."},
        {"7bit without a limit passes as 998", [](ValidatedOperation& o) { o.text_body_encoding = 1; }, 0,
         nullptr},
        {"Base64 at 1,000",
         [](ValidatedOperation& o) {
             o.text_body_encoding = 3;
             o.text_line_length = 1000;
         },
         35, "The line length must be between 20 and 999."},
        {"Base64 at 19",
         [](ValidatedOperation& o) {
             o.text_body_encoding = 3;
             o.text_line_length = 19;
         },
         35, "The line length must be between 20 and 999."},
        {"Base64 at 20",
         [](ValidatedOperation& o) {
             o.text_body_encoding = 3;
             o.text_line_length = 20;
         },
         0, nullptr},
        {"Base64 at 999",
         [](ValidatedOperation& o) {
             o.text_body_encoding = 3;
             o.text_line_length = 999;
         },
         0, nullptr},
        {"no server", [](ValidatedOperation& o) { o.smtp_servers.clear(); }, 36, "No SMTP server is specified."},
        {"no server but a folder",
         [&](ValidatedOperation& o) {
             o.smtp_servers.clear();
             o.write_to_directory = mm_string(folder);
         },
         0, nullptr},
        {"a server without a name", [](ValidatedOperation& o) { o.smtp_servers.at(0)->host = mm_string(" "); }, 36,
         "The SMTP server name is not specified."},
        {"a server named badly", [](ValidatedOperation& o) { o.smtp_servers.at(0)->host = mm_string("a..b"); }, 36,
         "The SMTP server name is not a legal domain name."},
        {"localhost passes", [](ValidatedOperation& o) { o.smtp_servers.at(0)->host = mm_string("localhost"); }, 0,
         nullptr},
        {"an address server with <user> and a plain user",
         [](ValidatedOperation& o) {
             o.sender = mm_string("<user>");
             o.smtp_servers.at(0)->host = mm_string("192.0.2.1");
             o.smtp_servers.at(0)->user = mm_string("ann");
         },
         36,
         "If the \"Same As SMTP User\" box on the Headers branch is checked, then either the SMTP Server Name cannot "
         "be an IP address, or the user name must be an email address."},
        {"port 0", [](ValidatedOperation& o) { o.smtp_servers.at(0)->port = 0; }, 37,
         "The SMTP server port is not specified."},
        {"login without a user", [](ValidatedOperation& o) { o.smtp_servers.at(0)->authenticate = 1; }, 38,
         "The SMTP user name is not specified."},
        {"direct delivery in identical mode",
         [](ValidatedOperation& o) {
             o.direct_delivery = true;
             o.dns_servers.add(kx::IP_Address());
             o.identical_mode = true;
         },
         86, "Direct Delivery cannot be used in Identical mode."},
        {"direct delivery leaves the recycle limit unchecked",
         [](ValidatedOperation& o) {
             o.direct_delivery = true;
             o.dns_servers.add(kx::IP_Address());
             o.recycle_connection = true;
             o.recycle_limit = 1;
         },
         0, nullptr},
        {"a recycle limit of 1",
         [](ValidatedOperation& o) {
             o.recycle_connection = true;
             o.recycle_limit = 1;
         },
         48, "The Recycle Limit must be at least 2."},
        {"a begin-with that is no address",
         [](ValidatedOperation& o) { o.begin_with_recipient = mm_string("bob"); }, 56,
         "The \"Begin With Recipient\" field is not a valid email address."},
        {"a log path with reserved characters",
         [](ValidatedOperation& o) { o.log.path = mm_string("bad<name>.log"); }, 55,
         "The Log File does not have legal filename syntax."},
        {"success and failure files alike",
         [&](ValidatedOperation& o) {
             o.success_file = mm_string(folder + "/R.log");
             o.failure_file = mm_string(folder + "/r.LOG");
         },
         53, "The Success File and Failure File cannot be the same."},
        {"copy interval 100,000",
         [](ValidatedOperation& o) {
             o.copy_interval = 100000;
             o.copy_address = mm_string("c@example.test");
         },
         65, "The 'Periodically Send Copy' interval is not valid."},
        {"copy interval 99,999",
         [](ValidatedOperation& o) {
             o.copy_interval = 99999;
             o.copy_address = mm_string("c@example.test");
         },
         0, nullptr},
        {"copy without an address", [](ValidatedOperation& o) { o.copy_interval = 10; }, 66,
         "An email address must be specified for the 'Periodically Send Copy' field."},
        {"copy to no valid address",
         [](ValidatedOperation& o) {
             o.copy_interval = 10;
             o.copy_address = mm_string("nobody");
         },
         66, "The 'Periodically Send Copy' email address is not valid."},
        {"an attached folder missing",
         [](ValidatedOperation& o) {
             o.attached_files_list = mm_string("a.pdf");
             o.attached_files_folder = mm_string("/nonexistent/att");
         },
         41, "The Attached Files Folder \"/nonexistent/att\" does not exist."},
        {"a zip name without .zip",
         [&](ValidatedOperation& o) {
             o.attached_files_list = mm_string("[[x]]");
             o.zip_attachments = mm_string("files.rar");
         },
         88, "The filename of the attachment zip file must use the \".zip\" extension."},
        {"preview and repetition",
         [](ValidatedOperation& o) {
             o.repeat_interval = 5.0;
             o.preview_mode = true;
         },
         47, "The Send Operation cannot be both previewed and repeated."},
        {"test mode does not repeat",
         [](ValidatedOperation& o) {
             o.repeat_interval = 5.0;
             o.preview_mode = true;
             o.test_mode = true;
         },
         0, nullptr},
        {"no repetitions",
         [](ValidatedOperation& o) {
             o.repeat_interval = 5.0;
             o.repeat_limit = 0;
         },
         52, "The number of repetitions must be at least 1."},
        {"EHLO in brackets", [](ValidatedOperation& o) { o.ehlo_domain = mm_string(" [192.0.2.7] "); }, 0, nullptr},
        {"EHLO <helo> and a name", [](ValidatedOperation& o) { o.ehlo_domain = mm_string("<HELO>mx.example.test"); },
         0, nullptr},
        {"EHLO IPv6", [](ValidatedOperation& o) { o.ehlo_domain = mm_string("IPv6:::1"); }, 0, nullptr},
        {"EHLO nonsense", [](ValidatedOperation& o) { o.ehlo_domain = mm_string("-bad-"); }, 57,
         "The EHLO domain name is not valid."},
        {"a database without a recipient column", [](ValidatedOperation& o) { o.database_source = true; }, 20,
         "A Recipient Column must be specified."},
        {"sent date without its column",
         [](ValidatedOperation& o) {
             o.database_source = true;
             o.recipient_column = mm_string("email");
             o.store_sent_date = true;
         },
         29, "The Successful Send Date Column is not specified."},
        {"sent date without a key",
         [](ValidatedOperation& o) {
             o.database_source = true;
             o.recipient_column = mm_string("email");
             o.store_sent_date = true;
             o.sent_date_column = mm_string("sent");
         },
         27,
         "The Successful Send Date feature requires a Primary Key.  Please note that the Primary Key must contain a "
         "unique value for each row of the table."},
        {"sent date on the key column",
         [](ValidatedOperation& o) {
             o.database_source = true;
             o.recipient_column = mm_string("email");
             o.store_sent_date = true;
             o.sent_date_column = mm_string("ID");
             o.primary_key = mm_string("id");
         },
         29, "The Successful Send Date Column cannot be the same as the Primary Key."},
        {"an invalid only-send-before date",
         [](ValidatedOperation& o) {
             o.database_source = true;
             o.recipient_column = mm_string("email");
             o.filter_sent_date = true;
         },
         26, "The \"Only Send When Before\" date is invalid."},
        {"a clause without a column",
         [](ValidatedOperation& o) {
             MailDatabaseClause c;
             c.clause_number = 2;
             c.comparison = 1;
             o.clauses.add(c);
         },
         31, "No column was chosen for clause #2."},
        {"a clause without an operator",
         [](ValidatedOperation& o) {
             MailDatabaseClause c;
             c.clause_number = 3;
             c.column = mm_string("x");
             c.comparison = 7;
             o.clauses.add(c);
         },
         32, "No equality operator was chosen for clause #3."},
        {"threads 0", [](ValidatedOperation& o) { o.threads = 0; }, 51,
         "The number of threads must be between 1 and 1024."},
        {"threads 1,025", [](ValidatedOperation& o) { o.threads = 1025; }, 51,
         "The number of threads must be between 1 and 1024."},
        {"threads 1,024", [](ValidatedOperation& o) { o.threads = 1024; }, 0, nullptr},
        {"MAPI switches delayed retries off before their checks",
         [](ValidatedOperation& o) {
             o.write_to_mapi = true;
             o.mapi_works = true;
             o.delayed_retry = true;
         },
         0, nullptr},
        {"delayed retries without a folder", [](ValidatedOperation& o) { o.delayed_retry = true; }, 67,
         "A directory must be specified for delayed retries."},
        {"delayed retries in test mode are off", [](ValidatedOperation& o) {
             o.delayed_retry = true;
             o.test_mode = true;
         },
         0, nullptr},
        {"delayed retry interval 0",
         [&](ValidatedOperation& o) {
             o.delayed_retry = true;
             o.delayed_retry_dir = mm_string(folder + "/retry");
             o.delayed_retry_interval = 0;
         },
         68, "The delayed retry interval must be at least 1 minute."},
        {"delayed retry duration 0",
         [&](ValidatedOperation& o) {
             o.delayed_retry = true;
             o.delayed_retry_dir = mm_string(folder + "/retry");
             o.delayed_retry_duration = 0.0;
         },
         69, "The delayed retry duration must be specified."},
        {"an adapter the computer lacks",
         [](ValidatedOperation& o) {
             kx::IP_Address a;
             (void)a.parse("192.0.2.99", true);
             o.adapters.add(a);
         },
         70, "The computer does not have a network adapter with IP address \"192.0.2.99\"."},
        {"the loopback adapter",
         [](ValidatedOperation& o) {
             kx::IP_Address a;
             (void)a.parse("127.0.0.1", true);
             o.adapters.add(a);
         },
         0, nullptr},
        {"DKIM with an openssl key",
         [&](ValidatedOperation& o) {
             o.dkim_sign = true;
             o.dkim.domain = mm_string("example.test");
             o.dkim.private_key = mm_string(key);
         },
         0, nullptr},
        {"DKIM with a subdomain From",
         [&](ValidatedOperation& o) {
             o.from = mm_string("ann@news.example.test");
             o.dkim_sign = true;
             o.dkim.domain = mm_string("example.test");
             o.dkim.private_key = mm_string(key);
         },
         0, nullptr},
        {"DKIM with garbage", [](ValidatedOperation& o) {
             o.dkim_sign = true;
             o.dkim.domain = mm_string("example.test");
             o.dkim.private_key = mm_string("-----BEGIN PRIVATE KEY-----\nxx\n-----END PRIVATE KEY-----\n");
         },
         78, "The DKIM private key is not valid."},
        {"DKIM for another domain",
         [&](ValidatedOperation& o) {
             o.dkim_sign = true;
             o.dkim.domain = mm_string("other.test");
             o.dkim.private_key = mm_string(key);
         },
         77, "The domain in the From: header does not match the DKIM domain."},
        {"DKIM for localhost",
         [&](ValidatedOperation& o) {
             o.dkim_sign = true;
             o.dkim.domain = mm_string("localhost");
             o.dkim.private_key = mm_string(key);
         },
         77, "The DKIM domain is invalid."},
        {"DomainKeys with an openssl key",
         [&](ValidatedOperation& o) {
             o.domainkeys_sign = true;
             o.domainkeys.domain = mm_string("example.test");
             o.domainkeys.private_key = mm_string(key);
         },
         0, nullptr},
        {"DomainKeys with garbage",
         [](ValidatedOperation& o) {
             o.domainkeys_sign = true;
             o.domainkeys.domain = mm_string("example.test");
             o.domainkeys.private_key = mm_string("garbage");
         },
         73, "The DomainKeys private key is not valid."},
        {"DomainKeys for another domain",
         [&](ValidatedOperation& o) {
             o.domainkeys_sign = true;
             o.domainkeys.domain = mm_string("elsewhere.test");
             o.domainkeys.private_key = mm_string(key);
         },
         72, "The domain in the From: header does not match the DomainKeys domain."},
        {"follow-ups without an index column", [](ValidatedOperation& o) { o.followups = true; }, 79,
         "The Follow-Up Index Column must be specified."},
        {"follow-ups without messages",
         [](ValidatedOperation& o) {
             o.followups = true;
             o.followup_index_column = mm_string("fu_index");
             o.followup_date_column = mm_string("fu_date");
         },
         81, "No Follow-Up emails are specified."},
        {"a follow-up without a body",
         [](ValidatedOperation& o) {
             o.followups = true;
             o.followup_index_column = mm_string("fu_index");
             o.followup_date_column = mm_string("fu_date");
             FollowupMessage f;
             f.name = mm_string("Second");
             o.followup_messages.add(f);
         },
         82, "The Follow-Up \"Second\" has no message body."},
        {"follow-ups on the key column",
         [](ValidatedOperation& o) {
             o.followups = true;
             o.followup_index_column = mm_string("fu_index");
             o.followup_date_column = mm_string("ID");
             o.primary_key = mm_string("id");
             FollowupMessage f;
             f.text_body = mm_string("x");
             o.followup_messages.add(f);
         },
         80, "The Follow-Up Date Column cannot be the same as the Primary Key."},
        {"a bad domain exclusion", [](ValidatedOperation& o) { o.domain_exclusions = mm_string("not a domain!"); },
         83, nullptr},
        {"a bad HTML domain exclusion",
         [](ValidatedOperation& o) { o.html_domain_exclusions = mm_string("exa mple"); }, 85, nullptr},
    };
    for (const ValidateCase& c : cases) {
        ValidatedOperation op;
        validate_settings_base(op);
        c.set(op);
        const bool ok = op.validate();
        EXPECT_EQ(ok, c.part == 0) << c.name << ": " << mm_text(op.log.error_text);
        EXPECT_EQ(op.validated, ok) << c.name;
        if (c.part != 0) {
            EXPECT_EQ(op.log.error_part, c.part) << c.name << ": " << mm_text(op.log.error_text);
            if (c.text) {
                EXPECT_EQ(mm_text(op.log.error_text), c.text) << c.name;
            }
        }
    }
}

// What the checks prepare: the Sender, the merge flags, the copy counter,
// the line length, the WHERE clause, the encodings under signing.
TEST(Validation, PreparationsOfAPassingValidation)
{
    ValidatedOperation op;
    validate_settings_base(op);
    op.from = mm_string("  ann@example.test \r\n");
    op.subject = mm_string("Hi [[name]]");
    op.cc = mm_string("[[cc]]");
    op.text_body_encoding = 2;
    op.copy_interval = 10;
    op.copy_address = mm_string("copy@example.test");
    op.where_clause = mm_string("WHERE where x = 1");
    op.success_script = mm_string("UPDATE t SET m = '-Message-'");
    op.failure_script = mm_string("-HTML-");
    op.begin_with_recipient = mm_string("Bob <bob@example.test>");
    op.user_exclusions = mm_string("Eve@Example.test");
    ASSERT_TRUE(op.validate()) << mm_text(op.log.error_text);
    EXPECT_EQ(mm_text(op.from), "ann@example.test");
    EXPECT_EQ(mm_text(op.sender), "ann@example.test") << "an empty Sender takes the From";
    EXPECT_FALSE(op.part_needs_merge[NEEDS_FROM]);
    EXPECT_TRUE(op.part_needs_merge[NEEDS_SUBJECT]);
    EXPECT_TRUE(op.part_needs_merge[NEEDS_CC]);
    EXPECT_FALSE(op.part_needs_merge[NEEDS_TEXT_BODY]);
    EXPECT_TRUE(op.part_needs_merge[SUCCESS_SCRIPT_USES_MESSAGE]);
    EXPECT_FALSE(op.part_needs_merge[SUCCESS_SCRIPT_USES_BODY]);
    EXPECT_FALSE(op.part_needs_merge[FAILURE_SCRIPT_USES_MESSAGE]);
    EXPECT_TRUE(op.part_needs_merge[FAILURE_SCRIPT_USES_BODY]);
    EXPECT_EQ(op.copy_counter, 10);
    EXPECT_EQ(op.text_line_length, 998);
    EXPECT_EQ(mm_text(op.where_clause), "where x = 1") << "one WHERE goes";
    EXPECT_EQ(mm_text(op.begin_with_recipient), "bob@example.test");
    EXPECT_NE(op.user_exclusion_words.find(mm_string("eve@example.test")), nullptr);

    ValidatedOperation signing;
    validate_settings_base(signing);
    signing.dkim_sign = true;
    signing.dkim.domain = mm_string("example.test");
    signing.dkim.private_key = mm_string(validate_key_pem());
    signing.text_body_encoding = 1;
    signing.html_body_encoding = 2;
    ASSERT_TRUE(signing.validate()) << mm_text(signing.log.error_text);
    EXPECT_EQ(signing.text_body_encoding, 4);
    EXPECT_EQ(signing.html_body_encoding, 4);
}

// Bodies read from their files: a UTF-16 text body becomes UTF-8, a UTF-8
// HTML body becomes ASCII with numeric references.
TEST(Validation, BodiesFromFiles)
{
    const std::string folder = test_world::temp_folder("validate_bodies");
    const std::string text_path = folder + "/body.txt";
    test_world::write_file(text_path, std::string("\xFF\xFE" "A\0\xE9\0", 6));
    const std::string html_path = folder + "/body.html";
    test_world::write_file(html_path, "\xEF\xBB\xBF<p>\xC3\xA9</p>");
    ValidatedOperation op;
    validate_settings_base(op);
    op.text_body = String();
    op.text_body_file = mm_string(text_path);
    op.html_body_file = mm_string(html_path);
    ASSERT_TRUE(op.validate()) << mm_text(op.log.error_text);
    EXPECT_EQ(mm_text(op.text_body), "A\xC3\xA9");
    EXPECT_EQ(mm_text(op.text_body_charset), "UTF-8");
    EXPECT_EQ(mm_text(op.html_body), "<p>&#233;</p>");
}

// The log that a later failure leaves in place, made 0600 (it holds
// recipients and transcripts).
TEST(Validation, ALaterFailureLeavesTheCreatedLog)
{
    const std::string folder = test_world::temp_folder("validate_log");
    ValidatedOperation op;
    validate_settings_base(op);
    op.log.path = mm_string(folder + "/run.log");
    op.threads = 0;
    EXPECT_FALSE(op.validate());
    EXPECT_EQ(op.log.error_part, 51);
    struct stat st {};
    ASSERT_EQ(::stat((folder + "/run.log").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(test_world::read_all(folder + "/run.log").find("The number of threads"), std::string::npos);
}

// Write to MAPI over our MAPI layer: each step's failure with its part and
// text, and a passing logon that keeps the target open and switches the
// retries and the signers off before their checks (a blank retry folder
// and a DKIM setting without a key then fail nothing).
TEST(Validation, MapiLogonStoreAndFolder)
{
    MapiWorld world;
    const struct {
        const char* profile;
        const char* store;
        const char* folder;
        const char* text; // null: passes
    } rows[] = {
        {"No Such Profile", "", "\\Outgoing", "MAPI logon failed, code 3: Failed to logon to the MAPI system."},
        {"Mass", "Archive", "\\Outgoing", "MAPI message store error, code 15: Not found."},
        {"Mass", "", "\\Missing", "MAPI folder error, code 15: Not found."},
        {"Mass", "", "  ", "MAPI folder error, code 16: The path was empty."},
        {"Mass", "", "Outgoing", "MAPI folder error, code 12: No MAPI folder was open."},
        {"Mass", "Personal", "\\Outgoing", nullptr},
        {"Mass", "", "\\Sent", nullptr},
    };
    for (const auto& r : rows) {
        ValidatedOperation op;
        validate_settings_base(op);
        op.write_to_mapi = true;
        op.profile_name = mm_string(r.profile);
        op.profile_password = mm_string("not checked");
        op.mapi_message_store = mm_string(r.store);
        op.mapi_folder = mm_string(r.folder);
        op.delayed_retry = true;
        op.dkim_sign = true;
        op.domainkeys_sign = true;
        const bool ok = op.validate();
        EXPECT_EQ(ok, r.text == nullptr) << r.folder << ": " << mm_text(op.log.error_text);
        EXPECT_EQ(op.mapi.is_open(), ok) << r.folder;
        if (r.text) {
            EXPECT_EQ(op.log.error_part, 74) << r.folder;
            EXPECT_EQ(mm_text(op.log.error_text), r.text);
            EXPECT_TRUE(op.delayed_retry) << "the failure comes before the switch";
        } else {
            EXPECT_FALSE(op.delayed_retry);
            EXPECT_FALSE(op.dkim_sign);
            EXPECT_FALSE(op.domainkeys_sign);
            // The target stays open for the delivery: a message lands in
            // the folder the settings name.
            String mime = mm_string("From: ann@example.test\r\nTo: kim@lee.example\r\nSubject: s\r\n\r\nx\r\n");
            EXPECT_EQ(op.mapi.message_write(mime, 0), 0);
            const std::string folder = world.maildir + "/." + std::string(r.folder + 1);
            EXPECT_EQ(test_support::command_output("ls '" + folder + "/cur' | wc -l"), "1\n") << folder;
        }
    }
}
