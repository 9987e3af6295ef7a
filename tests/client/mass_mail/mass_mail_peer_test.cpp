// The Mass Mail command's automatic server against unbound's test zone: the
// mailbox's domain gives its MX host of the lowest preference, on port 25,
// and the login is not handed to it unless the connection is TLS verified
// for that name.

#include "client/mass_mail/mass_mail_command.h"

#include "client/compose/compose_request.h"
#include "client/contacts/address_book.h"
#include "client/contacts/contact.h"
#include "client/mailbox.h"
#include "net/kx_domain_locator.h"
#include "tests/support/peers_env.h"

#include <gtest/gtest.h>

#include <string>

using namespace ostrel;
using kx::String;

namespace {

std::string narrow(const String& s) { return s.length > 0 && s.data ? std::string(s.data, size_t(s.length)) : ""; }

class PeerUi : public MassMailUi {
public:
    Mailbox* mailbox = nullptr;
    AddressBook* book = nullptr;
    int dns_port = 0;
    std::string server;
    int port = 0;
    std::string entry;

    kx::WindowBase* main_window() override { return reinterpret_cast<kx::WindowBase*>(this); }
    Mailbox* default_mailbox() override { return mailbox; }
    AddressBook* address_book() override { return book; }
    void contact_edit_commit() override {}
    MailboxControl* first_folder(Mailbox&) override { return nullptr; }
    void box(const char*, const char*) override {}
    void error(const char*) override {}
    void locator_configure(kx::DomainLocator& locator) override
    {
        kx::Vector<kx::IP_Address> servers;
        servers.add(kx::IP_Address(127, 0, 0, 1));
        locator.resolver.set_servers(servers);
        locator.resolver.set_port(dns_port);
        locator.resolver.timeout_ms = 5000;
        locator.show_failure = false;
        locator.show_progress = false;
    }
    int server_dialog(Mailbox&, const std::string& s, int p) override
    {
        server = s;
        port = p;
        return 0;
    }
    int recipients_dialog(const kx::Vector<String, false>&, MassMailRecipients&) override { return -3; }
    // Reads what the operation was given and stops there.
    bool compose(ComposeRequest& request) override
    {
        SendOperation& op = *request.mailing;
        if (op.smtp_servers.count > 0) {
            const kx::SMTP_Server& s = *op.smtp_servers.at(0);
            entry = narrow(s.host) + ":" + std::to_string(s.port) + " auth=" + std::to_string(s.authenticate) +
                    " user=" + narrow(s.user) + " password=" + std::to_string(s.password.length);
            return false;
        }
        op.from = String::from_cstr("sender@example.test");
        op.subject = String::from_cstr("Hello");
        op.text_body = String::from_cstr("Hello");
        return true;
    }
};

class RunOnce : public MassMailOperation {
protected:
    int main_loop() override { return 7; }
};

TEST(MassMailPeer, TheMailboxsDomainGivesItsMxHostAndNoLoginWithoutVerifiedTls)
{
    const test_peers::PeersEnv& peers = test_peers::env();
    ASSERT_TRUE(peers.ok()) << peers.error;
    Mailbox mailbox;
    ASSERT_TRUE(mailbox.mailbox_state_set(0));
    mailbox.email = String::from_cstr("sender@example.test");
    mailbox.auto_detect_out = 1;
    mailbox.smtp_auth_type = 1;
    mailbox.smtp_auth_user = String::from_cstr("sender");
    mailbox.smtp_auth_pass = String::from_cstr("secret");
    mailbox.outgoing_tls = TLS_DISABLED;
    AddressBook book;
    book.add(KXAB_Contact());
    book.at(0)->field_set(CONTACT_EMAIL, wide_from("kenji@example.test"));
    struct Ui : PeerUi {
        std::unique_ptr<MassMailOperation> operation_make() override { return std::make_unique<RunOnce>(); }
    } ui;
    ui.mailbox = &mailbox;
    ui.book = &book;
    ui.dns_port = peers.port("DNS_PORT");
    mass_mail_command(ui);
    // example.test: MX 10 mail.example.test, MX 20 mx2.example.test.
    EXPECT_EQ(ui.server, "mail.example.test");
    EXPECT_EQ(ui.port, 25);
    EXPECT_EQ(ui.entry, "mail.example.test:25 auth=0 user= password=0");
}

} // namespace
