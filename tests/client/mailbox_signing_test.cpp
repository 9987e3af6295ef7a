// The Security tab's signing groups bound to a Mailbox: each value goes
// into its control and comes back unchanged (a non-Latin password and
// certificate path included), "SMIME_Location" picks the radio both ways,
// a relative certificate path is stored absolute, an empty one stays
// empty, the S/MIME encryption option stays hidden, and the DKIM and
// DomainKeys fields open their topics in the mailbox properties' help.

#include "client/mailbox_signing.h"

#include "client/mailbox.h"
#include "tests/controls/controls_world.h"

#include <gtest/gtest.h>

#include <string>

using namespace ostrel;

namespace {

using namespace kx;

std::string s_of(const String& s) { return s.data && s.length > 0 ? std::string(s.data, size_t(s.length)) : ""; }

class MailboxSigningTest : public controls_world::ControlsTest {
protected:
    void attach(MailboxSigningControls& c)
    {
        mailbox_signing_attach(c, &w);
        int top = 10;
        for (Control* g : {static_cast<Control*>(&c.smime), static_cast<Control*>(&c.dkim),
                           static_cast<Control*>(&c.domainkeys)}) {
            g->relayout(0);
            g->rect_set(Rect(10, top, 700, top + 380));
            g->shown_set(true);
            g->layout();
            top += 400;
        }
    }
    static Mailbox filled()
    {
        Mailbox m;
        m.smime_used = 1;
        m.smime_location = 0;
        m.smime_subject = String::from_cstr("Alice Example");
        m.smime_fp = String::from_cstr("/home/alice/certificates/\xe8\xa8\xbc\xe6\x98\x8e.p12");
        m.smime_pwd = String::from_cstr("p\xc3\xa4ss \xd9\x83\xd9\x84\xd9\x85\xd8\xa9");
        m.dkim_used = 1;
        m.dkim_domain = String::from_cstr("example.test");
        m.dkim_selector = String::from_cstr("sel1");
        m.dkim_key = String::from_cstr("-----BEGIN PRIVATE KEY-----\nMIIB\n-----END PRIVATE KEY-----\n");
        m.dk_used = 0;
        m.dk_domain = String::from_cstr("dk.example.test");
        m.dk_selector = String::from_cstr("old");
        m.dk_key = String();
        return m;
    }
};

TEST_F(MailboxSigningTest, EveryValueGoesInAndComesBackUnchanged)
{
    MailboxSigningControls c;
    attach(c);
    const Mailbox in = filled();
    mailbox_signing_load(c, in);
    EXPECT_TRUE(c.smime.is_checked());
    EXPECT_TRUE(c.smime.in_file_radio.is_checked());
    EXPECT_FALSE(c.smime.in_store_radio.is_checked());
    EXPECT_TRUE(c.smime.subject_edit.flag_test(CONTROL_DISABLED)) << "the subject waits for the store radio";
    EXPECT_FALSE(c.smime.path_edit.flag_test(CONTROL_DISABLED));
    EXPECT_TRUE(c.dkim.is_checked());
    EXPECT_FALSE(c.dkim.domain_edit.flag_test(CONTROL_DISABLED));
    EXPECT_FALSE(c.domainkeys.is_checked());
    EXPECT_TRUE(c.domainkeys.domain_edit.flag_test(CONTROL_DISABLED)) << "DomainKeys is off";
    EXPECT_EQ(s_of(c.dkim.selector_edit.text_raw_get()), "sel1");
    EXPECT_TRUE(c.dkim.key_edit.password()) << "the key box stays masked";

    Mailbox out;
    mailbox_signing_save(c, out);
    EXPECT_EQ(out.smime_used, 1);
    EXPECT_EQ(out.smime_location, 0);
    EXPECT_EQ(s_of(out.smime_subject), s_of(in.smime_subject));
    EXPECT_EQ(s_of(out.smime_fp), s_of(in.smime_fp));
    EXPECT_EQ(s_of(out.smime_pwd), s_of(in.smime_pwd));
    EXPECT_EQ(out.dkim_used, 1);
    EXPECT_EQ(s_of(out.dkim_domain), "example.test");
    EXPECT_EQ(s_of(out.dkim_selector), "sel1");
    EXPECT_EQ(s_of(out.dkim_key), s_of(in.dkim_key));
    EXPECT_EQ(out.dk_used, 0);
    EXPECT_EQ(s_of(out.dk_domain), "dk.example.test");
    EXPECT_EQ(s_of(out.dk_selector), "old");
    EXPECT_EQ(s_of(out.dk_key), "");
}

TEST_F(MailboxSigningTest, TheLocationPicksTheRadioAndThePathIsStoredAbsolute)
{
    MailboxSigningControls c;
    attach(c);
    Mailbox m = filled();
    m.smime_location = 1;
    mailbox_signing_load(c, m);
    EXPECT_TRUE(c.smime.in_store_radio.is_checked());
    EXPECT_FALSE(c.smime.in_file_radio.is_checked());
    EXPECT_FALSE(c.smime.subject_edit.flag_test(CONTROL_DISABLED));
    EXPECT_TRUE(c.smime.path_edit.flag_test(CONTROL_DISABLED));

    Mailbox out;
    mailbox_signing_save(c, out);
    EXPECT_EQ(out.smime_location, 1);

    // The user picks the file radio and types a relative path.
    c.smime.in_file_radio.checked_set(true, 0);
    c.smime.path_edit.base_folder_set("/home/alice");
    (void)c.smime.path_edit.text_set_w(u"certificates/alice.p12");
    mailbox_signing_save(c, out);
    EXPECT_EQ(out.smime_location, 0);
    EXPECT_EQ(s_of(out.smime_fp), "/home/alice/certificates/alice.p12");

    (void)c.smime.path_edit.text_set_w(u"");
    mailbox_signing_save(c, out);
    EXPECT_EQ(s_of(out.smime_fp), "") << "an empty path does not become the base folder";
}

TEST_F(MailboxSigningTest, TheGroupsHelpAndTheHiddenEncryption)
{
    MailboxSigningControls c;
    attach(c);
    mailbox_signing_load(c, filled());
    EXPECT_FALSE(c.smime.encrypt_check.is_visible()) << "hidden for good";
    for (Control* x : {static_cast<Control*>(&c.smime), static_cast<Control*>(&c.smime.in_store_radio),
                       static_cast<Control*>(&c.smime.subject_edit), static_cast<Control*>(&c.smime.path_edit),
                       static_cast<Control*>(&c.smime.password_edit)})
        EXPECT_STREQ(x->help_topic_get(), "s/mime");
    String doc;
    for (SignatureSettingsControl* s : {static_cast<SignatureSettingsControl*>(&c.dkim),
                                        static_cast<SignatureSettingsControl*>(&c.domainkeys)}) {
        for (Control* x : {static_cast<Control*>(s), static_cast<Control*>(&s->domain_edit),
                           static_cast<Control*>(&s->selector_edit), static_cast<Control*>(&s->key_edit),
                           static_cast<Control*>(&s->generate_button)}) {
            EXPECT_EQ(s_of(x->help_document_get(doc)), MAILBOX_PROPERTIES_HELP);
        }
    }
    EXPECT_STREQ(c.dkim.domain_edit.help_topic_get(), "dkim");
    EXPECT_STREQ(c.domainkeys.domain_edit.help_topic_get(), "domainkeys");
}

} // namespace
