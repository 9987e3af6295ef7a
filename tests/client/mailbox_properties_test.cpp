#include "client/mailbox_properties.h"

#include "client/mailbox.h"
#include "client/secret_values.h"
#include "core/values/kx_var.h"
#include "files/store/kx_globfile.h"

#include "tests/client/support/client_world.h"
#include "tests/client/support/record_dump.h"
#include "tests/core/support/string_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kx;
using namespace ostrel;
using namespace client_test;
using string_test::make;
using string_test::text;

namespace {

class MailboxPropertiesTest : public ::testing::Test {
protected:
    ClientWorld world;
    std::string root;
    void SetUp() override
    {
        root = world.client + "/Box";
        ASSERT_EQ(std::system(("mkdir -p '" + root + "'").c_str()), 0);
    }
    std::string file() const { return root + "/mailbox.dat"; }
    void prepare(Mailbox& m)
    {
        m.name = make("Box");
        m.folder_set(make(root));
        m.stock_folders_add();
    }
    // A mailbox with a value in every field the dialog edits.
    void fill(Mailbox& m)
    {
        prepare(m);
        m.email = make("Ann Example <ann@example.test>");
        m.sig_name = make("Ann");
        m.sig_font = make("Satisfy, cursive");
        m.use_reply = 1;
        m.reply = make("replies@example.test");
        m.auto_detect_in = 0;
        m.server = make("imap.example.test;imap2.example.test");
        m.port = 993;
        m.protocol_in = 1;
        m.user = make("ann");
        m.password = make("incoming secret");
        m.incoming_tls = TLS_CERTIFIED;
        m.auth_secure = 1;
        m.scan_unseen = 1;
        m.auto_detect_out = 0;
        m.smtp_name = make("smtp.example.test");
        m.smtp_port = 587;
        m.smtp_auth_type = 1;
        m.smtp_auth_user = make("ann@example.test");
        m.smtp_auth_pass = make("smtp secret");
        m.outgoing_tls = TLS_REQUIRED;
        m.dfsowdfm = 1;
        m.delete_days = 2.25;
        m.max_downloads = 250;
        m.use_periodic = 1;
        m.period_in = 15;
        m.send_delay_mode = 2;
        m.period_out = 3;
        m.check_at_startup = 1;
        m.ignore_receive_all = 1;
        m.read_confirm_mode = 2;
        m.exclude_from_spam = 1;
        m.always_read = 1;
        m.hide_from_branch = 1;
        m.mailbox_password = make("lock me");
        m.lock_at_startup = 1;
        m.use_encryption = 1;
        m.attachments = make("/home/ann/a.pdf\r\n/home/ann/b.txt");
        m.attachments_mass_mailed = 1;
        m.attachments_reply = 0;
        m.smime_used = 1;
        m.smime_location = 0;
        m.smime_subject = make("CN=Ann");
        m.smime_fp = make("/home/ann/ann.p12");
        m.smime_pwd = make("p12 pass");
        m.dkim_used = 1;
        m.dkim_domain = make("example.test");
        m.dkim_selector = make("sel1");
        m.dkim_key = make("-----BEGIN PRIVATE KEY-----\nDKIM\n");
        m.dk_used = 1;
        m.dk_domain = make("example.test");
        m.dk_selector = make("dk");
        m.dk_key = make("-----BEGIN RSA PRIVATE KEY-----\nDK\n");
        m.templates.at(TEMPLATE_REPLY)->text = make("Changed reply\r\n");
        m.templates.at(TEMPLATE_REPORT_PHISHING)->flags = 0x11;
        MailboxTemplate custom;
        custom.flags = TEMPLATE_FLAG_HTML;
        custom.text = make("custom text");
        custom.html = make("<p>custom</p>");
        custom.name = make("Thanks");
        m.templates.add(custom);
        m.folders.at(0)->viewer_type = VIEWER_TABLE;
        m.folders.at(0)->layout_set(LAYOUT_BELOW);
        m.folders.at(0)->show_headers = 0;
    }
    void load(Mailbox& m)
    {
        prepare(m);
        ASSERT_FALSE(m.mailbox_settings_exchange(true, 0));
    }
};

std::string bytes(const std::string& path) { return bytes_of(path); }

// The records' entries, the sealed secrets left out (each save seals them
// anew, with a fresh nonce).
std::string records_without_secrets(const std::string& path)
{
    std::string out;
    const std::string all = record_dump(path, 0) + "record 3\n" + record_dump(path, 3);
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find('\n', start);
        if (end == std::string::npos)
            end = all.size();
        const std::string line = all.substr(start, end - start);
        bool secret = false;
        for (const char* key : {"Password", "SMTPAuthPass", "SMIME_Pwd", "DK_Key", "DKIM_Key"})
            if (line.find(key) != std::string::npos)
                secret = true;
        if (!secret)
            out += line + "\n";
        start = end + 1;
    }
    return out;
}

// Every value loaded from a mailbox.dat and saved unchanged gives the same
// file, byte for byte; the secrets stay sealed.
TEST_F(MailboxPropertiesTest, UnchangedRoundTripIsByteEqual)
{
    {
        Mailbox m;
        fill(m);
        EXPECT_FALSE(m.mailbox_settings_exchange(false, 0));
    }
    Mailbox a;
    load(a);
    EXPECT_FALSE(a.mailbox_settings_exchange(false, 0)); // the file as the client writes it back
    const std::string before = records_without_secrets(file());
    Mailbox b;
    load(b);
    MailboxProperties p;
    mailbox_properties_load(p, b);
    EXPECT_EQ(mailbox_properties_check(p).field, MailboxField::none) << mailbox_properties_check(p).message;
    mailbox_properties_save(p, b);
    b.last_send_tick = a.last_send_tick;
    EXPECT_FALSE(b.mailbox_settings_exchange(false, 0));
    EXPECT_EQ(records_without_secrets(file()), before);
    Mailbox c;
    load(c);
    EXPECT_EQ(text(c.password), "incoming secret");
    EXPECT_EQ(text(c.smtp_auth_pass), "smtp secret");
    EXPECT_EQ(text(c.mailbox_password), "lock me");
    EXPECT_EQ(text(c.smime_pwd), "p12 pass");
    EXPECT_EQ(text(c.dkim_key), text(a.dkim_key));
    EXPECT_EQ(text(c.dk_key), text(a.dk_key));
    for (const char* secret : {"incoming secret", "smtp secret", "lock me", "p12 pass", "DKIM\n", "DK\n"})
        EXPECT_EQ(bytes(file()).find(secret), std::string::npos) << secret;
}

// What the dialog loads from the mailbox's values.
TEST_F(MailboxPropertiesTest, LoadShowsTheFieldsAsTheControlsHoldThem)
{
    Mailbox m;
    fill(m);
    m.sig_font = String();
    MailboxProperties p;
    mailbox_properties_load(p, m);
    EXPECT_EQ(text(p.port), "993");
    EXPECT_EQ(text(p.leave_days), "2.25");
    EXPECT_TRUE(p.leave_used);
    EXPECT_TRUE(p.limit_downloads);
    EXPECT_EQ(text(p.download_limit), "250");
    EXPECT_TRUE(p.login_required);
    EXPECT_EQ(p.send_delay_mode, 2);
    EXPECT_EQ(p.viewer_type, VIEWER_TABLE);
    EXPECT_EQ(p.viewer_location, LAYOUT_BELOW);
    EXPECT_FALSE(p.show_headers);
    EXPECT_EQ(text(p.sig_font), MAILBOX_SIGNATURE_FONTS_DEFAULT);
    EXPECT_EQ(text(p.lock_password), "lock me");
    EXPECT_EQ(text(p.lock_confirm), "lock me");
    EXPECT_EQ(text(p.location), root);
    ASSERT_EQ(p.templates.count, 9);
    // Empty stock texts show their defaults.
    EXPECT_EQ(text(p.templates.at(TEMPLATE_NEW)->text), stock_templates[TEMPLATE_NEW].text);
    EXPECT_EQ(text(p.templates.at(TEMPLATE_REPLY)->text), "Changed reply\r\n");
    // Quotes in a font list become apostrophes.
    m.sig_font = make("\"Brush Script MT\", cursive");
    mailbox_properties_load(p, m);
    EXPECT_EQ(text(p.sig_font), "'Brush Script MT', cursive");

    // The shortest decimal form; a 0 leaves the field empty.
    EXPECT_EQ(text(mailbox_days_text(7)), "7");
    EXPECT_EQ(text(mailbox_days_text(0.1234567)), "0.123457");
    m.delete_days = 0;
    m.max_downloads = 0x7FFFFFFF;
    p.download_limit = make("42");
    mailbox_properties_load(p, m);
    EXPECT_FALSE(p.leave_used);
    EXPECT_EQ(text(p.leave_days), "");
    EXPECT_FALSE(p.limit_downloads);
    EXPECT_EQ(text(p.download_limit), "42"); // the field keeps what it held
}

// The checks on OK, in their order, each refusing at its field.
TEST_F(MailboxPropertiesTest, ChecksOnOk)
{
    Mailbox m;
    fill(m);
    MailboxProperties good;
    mailbox_properties_load(good, m);
    struct Case {
        const char* what;
        void (*change)(MailboxProperties&);
        MailboxField field;
    };
    const Case cases[] = {
        {"a colon in the name", [](MailboxProperties& p) { p.name = make("Work: home"); }, MailboxField::name},
        {"an empty name", [](MailboxProperties& p) { p.name = make(""); }, MailboxField::name},
        {"a bad address", [](MailboxProperties& p) { p.email = make("not an address"); }, MailboxField::email},
        {"two lock passwords, lock off",
         [](MailboxProperties& p) {
             p.lock_at_startup = false;
             p.lock_confirm = make("other");
         },
         MailboxField::lock_password},
        {"an empty server", [](MailboxProperties& p) { p.server = make(""); }, MailboxField::server},
        {"a bad list part", [](MailboxProperties& p) { p.server = make("imap.example.test;bad name"); },
         MailboxField::server},
        {"an empty server, auto-detect",
         [](MailboxProperties& p) {
             p.auto_detect_in = true;
             p.server = make("");
         },
         MailboxField::none},
        {"a server list", [](MailboxProperties& p) { p.server = make(" a.example.test ; b.example.test "); },
         MailboxField::none},
        {"a bad SMTP name", [](MailboxProperties& p) { p.smtp_name = make("smtp example"); }, MailboxField::smtp_name},
        {"a bad SMTP name, auto-detect",
         [](MailboxProperties& p) {
             p.auto_detect_out = true;
             p.smtp_name = make("smtp example");
         },
         MailboxField::none},
        {"leave for 0 days", [](MailboxProperties& p) { p.leave_days = make("0"); }, MailboxField::leave_days},
        {"leave for no days", [](MailboxProperties& p) { p.leave_days = make(""); }, MailboxField::leave_days},
        {"leave unchecked with 0",
         [](MailboxProperties& p) {
             p.leave_used = false;
             p.leave_days = make("0");
         },
         MailboxField::none},
        {"the first failure wins",
         [](MailboxProperties& p) {
             p.email = make("x");
             p.name = make("a/b");
         },
         MailboxField::name},
    };
    for (const Case& c : cases) {
        MailboxProperties p = good;
        c.change(p);
        const MailboxCheck r = mailbox_properties_check(p);
        EXPECT_EQ(r.field, c.field) << c.what;
        EXPECT_EQ(r.message == nullptr, c.field == MailboxField::none) << c.what;
    }
    MailboxProperties p = good;
    p.name = make("a:b");
    EXPECT_STREQ(mailbox_properties_check(p).message, "The mailbox name is not valid.");
    p = good;
    p.leave_days = make("0");
    EXPECT_STREQ(mailbox_properties_check(p).message,
                 "You must specify the number of days that each email will remain on the server.");
}

// Saving: values reach the mailbox only through the save, in their stored
// forms.
TEST_F(MailboxPropertiesTest, SaveWritesTheStoredForms)
{
    Mailbox m;
    fill(m);
    MailboxProperties p;
    mailbox_properties_load(p, m);
    p.name = make("Renamed");
    p.server = make("  imap.example.test\r\n");
    p.leave_days = make("1.5");
    p.download_limit = make("0");
    p.login_required = false;
    p.send_delay_mode = 1;
    p.sig_font = make(MAILBOX_SIGNATURE_FONTS_DEFAULT);
    p.viewer_location = LAYOUT_HIDDEN;
    p.port = make("port 2525 then 3");
    EXPECT_EQ(text(m.name), "Box"); // nothing yet
    mailbox_properties_save(p, m);
    EXPECT_EQ(text(m.name), "Renamed");
    EXPECT_EQ(text(m.server), "imap.example.test");
    EXPECT_DOUBLE_EQ(m.delete_days, 1.5);
    EXPECT_EQ(m.max_downloads, 0); // checked with 0: no limit
    EXPECT_EQ(m.smtp_auth_type, 0);
    EXPECT_EQ(m.send_delay_mode, 1);
    EXPECT_EQ(text(m.sig_font), ""); // the default is not stored
    EXPECT_EQ(m.folders.at(0)->layout, LAYOUT_HIDDEN);
    EXPECT_EQ(m.port, 2525);
    p.leave_used = false;
    p.leave_days = make("12");
    p.limit_downloads = true;
    p.download_limit = make("2147483647");
    mailbox_properties_save(p, m);
    EXPECT_EQ(m.delete_days, 0.0);
    EXPECT_EQ(m.max_downloads, 2147483647);
    // A MaxDownloads of 2,147,483,647 means no limit: it loads unchecked.
    mailbox_properties_load(p, m);
    EXPECT_FALSE(p.limit_downloads);
}

// The redownload flag clears the downloaded-id tables only on a save.
TEST_F(MailboxPropertiesTest, RedownloadClearsOnlyOnSave)
{
    Mailbox m;
    fill(m);
    m.uid_table.init(4);
    m.uid_table.set(make("UID-1"), DateTime());
    m.message_id_table.init(4);
    m.message_id_table.set(make("<a@example.test>"), DateTime());
    MailboxProperties p;
    mailbox_properties_load(p, m);
    EXPECT_FALSE(p.redownload);
    p.redownload = true;
    // Cancel: the copies are dropped, the tables stay.
    EXPECT_EQ(m.uid_table.count, 1);
    MailboxProperties q;
    mailbox_properties_load(q, m);
    mailbox_properties_save(q, m);
    EXPECT_EQ(m.uid_table.count, 1);
    mailbox_properties_save(p, m);
    EXPECT_EQ(m.uid_table.count, 0);
    EXPECT_EQ(m.message_id_table.count, 0);
    EXPECT_EQ(text(m.incoming_server_used), "");
}

TEST_F(MailboxPropertiesTest, ProtocolSwitchAndEnablingRules)
{
    struct Case {
        int32_t from, to;
        const char* port;
        const char* expected;
    };
    const Case cases[] = {
        {0, 1, "110", "143"}, {0, 1, "995", "993"}, {0, 1, "2525", "2525"}, {1, 0, "143", "110"},
        {1, 0, "993", "995"}, {1, 0, "25", "25"},   {0, 0, "110", "110"},   {0, 1, "", ""},
    };
    for (const Case& c : cases) {
        MailboxProperties p;
        p.protocol_in = c.from;
        p.port = make(c.port);
        mailbox_properties_protocol_switch(p, c.to);
        EXPECT_EQ(text(p.port), c.expected) << c.port;
        EXPECT_EQ(p.protocol_in, c.to);
    }
    MailboxProperties p;
    p.auto_detect_in = true;
    p.delete_from_server = true;
    p.leave_used = false;
    EXPECT_FALSE(mailbox_properties_enabled(p, MailboxControlId::server));
    EXPECT_FALSE(mailbox_properties_enabled(p, MailboxControlId::scan_unseen));
    EXPECT_TRUE(mailbox_properties_enabled(p, MailboxControlId::leave_used));
    EXPECT_FALSE(mailbox_properties_enabled(p, MailboxControlId::leave_days));
    p.leave_used = true;
    p.protocol_in = 1;
    EXPECT_TRUE(mailbox_properties_enabled(p, MailboxControlId::leave_days));
    EXPECT_TRUE(mailbox_properties_enabled(p, MailboxControlId::scan_unseen));
    p.delete_from_server = false;
    EXPECT_FALSE(mailbox_properties_enabled(p, MailboxControlId::leave_days));
    EXPECT_FALSE(mailbox_properties_enabled(p, MailboxControlId::dfsowdfm));
    EXPECT_FALSE(mailbox_properties_enabled(p, MailboxControlId::smtp_password));
    p.login_required = true;
    EXPECT_TRUE(mailbox_properties_enabled(p, MailboxControlId::smtp_password));
}

// The templates page's commands on the working copy.
TEST_F(MailboxPropertiesTest, TemplateCommands)
{
    Mailbox m;
    prepare(m);
    MailboxProperties p;
    mailbox_properties_load(p, m);
    ASSERT_EQ(p.templates.count, 8);
    EXPECT_EQ(templates_create(p.templates, make("Reply")), TemplateRefusal::duplicate);
    EXPECT_EQ(templates_create(p.templates, make("reply")), TemplateRefusal::none);
    EXPECT_EQ(templates_create(p.templates, make("reply")), TemplateRefusal::duplicate);
    ASSERT_EQ(p.templates.count, 9);
    EXPECT_EQ(p.templates.at(8)->flags & TEMPLATE_FLAG_HTML, 0u);
    EXPECT_EQ(text(p.templates.at(8)->text), stock_templates[TEMPLATE_NEW].text);
    EXPECT_EQ(templates_delete_check(p.templates, 7), TemplateRefusal::stock);
    EXPECT_EQ(templates_delete_check(p.templates, 8), TemplateRefusal::none);
    EXPECT_EQ(templates_delete_check(p.templates, -1), TemplateRefusal::no_selection);
    EXPECT_EQ(templates_rename(p.templates, 2, make("x")), TemplateRefusal::stock);
    EXPECT_EQ(templates_rename(p.templates, 8, make("Reply")), TemplateRefusal::none); // not checked
    EXPECT_EQ(text(templates_entry_name(p.templates, 8)), "Reply");
    EXPECT_EQ(text(templates_entry_name(p.templates, 2)), "Reply");

    // Load Default Templates with nothing checked changes nothing.
    p.templates.at(0)->text = make("mine");
    templates_defaults_load(p.templates, 0);
    EXPECT_EQ(text(p.templates.at(0)->text), "mine");
    templates_defaults_load(p.templates, 1);
    EXPECT_EQ(text(p.templates.at(0)->text), stock_templates[0].text);

    // Copy from another mailbox: whole records, empty texts take defaults.
    Vector<MailboxTemplate, false> source;
    for (int i = 0; i < 8; ++i)
        source.add(stock_template_default(i));
    source.at(1)->text = make("their forward");
    source.at(1)->flags = 0;
    source.at(1)->name = make("kept whole");
    templates_copy(p.templates, source, 0x2);
    EXPECT_EQ(text(p.templates.at(1)->text), "their forward");
    EXPECT_EQ(text(p.templates.at(1)->html), stock_templates[1].html_text);
    EXPECT_EQ(p.templates.count, 9); // custom templates are never copied

    // A stock template edited back to its default is stored empty and shows
    // the default again.
    p.templates.at(TEMPLATE_SIGNATURE)->flags = 0;
    mailbox_properties_save(p, m);
    EXPECT_EQ(text(m.templates.at(0)->text), "");
    EXPECT_EQ(text(m.templates.at(1)->text), "their forward");
    EXPECT_EQ(m.templates.at(TEMPLATE_SIGNATURE)->flags, 0u);
    MailboxProperties again;
    mailbox_properties_load(again, m);
    EXPECT_EQ(text(again.templates.at(0)->text), stock_templates[0].text);

    const std::string reply = text(templates_variables_test_text(TEMPLATE_REPLY));
    EXPECT_EQ(reply.rfind("From:\t[[From]]\r\n", 0), 0u);
    EXPECT_NE(reply.find("ToUser:\t[[ToUser]]\r\n"), std::string::npos);
    EXPECT_NE(reply.find("OriginalBody:\r\n[[OriginalBody]]\r\n\r\n"), std::string::npos);
    EXPECT_NE(reply.find("(Function Test):\t[[str_trim(\" OK \")]]\r\n"), std::string::npos);
    const std::string plain = text(templates_variables_test_text(TEMPLATE_NEW));
    EXPECT_EQ(plain.find("ToEmail"), std::string::npos);
    EXPECT_EQ(plain.find("Original"), std::string::npos);
}

// A mailbox.dat with a custom count of 5,000 loads 1,000 custom templates.
TEST_F(MailboxPropertiesTest, CustomCountClamped)
{
    {
        GlobFile g;
        ASSERT_TRUE(g.open_record(file().c_str(), false, 0));
        Var count(5000);
        ASSERT_TRUE(g.value("TemplateCustomCount", count));
        ASSERT_TRUE(g.commit());
        ASSERT_TRUE(g.close());
    }
    Mailbox m;
    load(m);
    MailboxProperties p;
    mailbox_properties_load(p, m);
    EXPECT_EQ(p.templates.count, 8 + MAILBOX_CUSTOM_TEMPLATES_MAX);
}

TEST(MailboxLayoutPreview, RectanglesAndPictures)
{
    PreviewRect f, e;
    EXPECT_TRUE(viewer_layout_preview_rects(101, LAYOUT_LEFT, f, e));
    EXPECT_EQ(f.left, 50);
    EXPECT_EQ(e.right, 51); // the email viewer covers the shared columns
    EXPECT_TRUE(viewer_layout_preview_rects(100, LAYOUT_BELOW, f, e));
    EXPECT_EQ(f.bottom, 50);
    EXPECT_EQ(e.top, 51);
    EXPECT_FALSE(viewer_layout_preview_rects(100, -1, f, e));
    EXPECT_EQ(f.right, 99);
    EXPECT_EQ(viewer_layout_folder_picture(VIEWER_TABLE, LAYOUT_ABOVE), 3090);
    EXPECT_EQ(viewer_layout_folder_picture(VIEWER_TABLE, LAYOUT_RIGHT), 3091);
    EXPECT_EQ(viewer_layout_folder_picture(VIEWER_LIST, LAYOUT_HIDDEN), 3095);
    EXPECT_EQ(viewer_layout_email_picture(true, LAYOUT_BELOW), 3096);
    EXPECT_EQ(viewer_layout_email_picture(false, LAYOUT_LEFT), 3099);
}

} // namespace
