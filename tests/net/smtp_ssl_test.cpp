// The signing hook of the TLS connection: both signers on, the order of the
// two headers on the wire and python3-dkim's verdict on the DKIM one; a
// failing signer leaves the message going out with the other signature;
// old signatures never travel; a clone keeps the signers and the TLS mode.

#include "net/kx_smtp_ssl.h"

#include "dkim/kx_dkim.h"
#include "dkim/kx_dkim_keys.h"
#include "dkim/kx_domainkeys.h"
#include "message/kx_email.h"
#include "smtp_fake_server.h"
#include "tests/message/python_pipe.h"
#include "tests/support/string_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace kx;
using test_net::FakeSmtp;
using test_world::s8;
using test_world::str;

namespace {

struct Keys {
    String private_pem, public_pem, record;
};

const Keys& keys()
{
    static const Keys k = [] {
        Keys out;
        EXPECT_TRUE(rsa_key_pair_generate(2048, out.private_pem, out.public_pem));
        out.record = dkim_dns_record_value(out.public_pem);
        return out;
    }();
    return k;
}

const char k_message[] = "From: a@example.test\r\nTo: c@d.test\r\nSubject: signed\r\n"
                         "DKIM-Signature: v=1; d=old.test; s=x; b=stale\r\n\r\nbody line\r\n.dot line\r\n";

std::string deliver(SMTP_SSL_Connection& c, Email& email)
{
    FakeSmtp server([](const FakeSmtp::Event& e) { return FakeSmtp::ordinary(e); });
    EXPECT_TRUE(server.ok());
    c.server_add(s8("127.0.0.1"), static_cast<uint32_t>(server.port()), 0, String(), String());
    c.helo_domain = s8("client.test");
    email.from = s8("a@example.test");
    email.recipients.add(s8("c@d.test"));
    email.mime = s8(k_message);
    email.transcript_on = true;
    EXPECT_TRUE(c.email_deliver(email, 0)) << str(email.error_transcript);
    c.quit();
    return server.messages().empty() ? std::string() : server.messages()[0];
}

// The stuffed data as the message (a leading dot of a line removed).
std::string unstuff(const std::string& data)
{
    std::string out;
    size_t start = 0;
    while (start < data.size()) {
        size_t lf = data.find('\n', start);
        lf = lf == std::string::npos ? data.size() : lf + 1;
        const std::string line = data.substr(start, lf - start);
        out += line.rfind("..", 0) == 0 ? line.substr(1) : line;
        start = lf;
    }
    return out;
}

} // namespace

TEST(SmtpSsl, BothSignersSignInOrderAndDkimVerifies)
{
    SMTP_SSL_Connection c;
    DomainKeys_Signer* dk = c.domainkeys_enable(true);
    dk->domain = s8("example.test");
    dk->selector = s8("sel");
    dk->private_key = keys().private_pem;
    DKIM_Signer* dkim = c.dkim_enable(true);
    dkim->domain = s8("example.test");
    dkim->selector = s8("sel");
    dkim->private_key = keys().private_pem;
    Email email;
    const std::string sent = unstuff(deliver(c, email));
    ASSERT_EQ(sent.rfind("DKIM-Signature:", 0), 0u) << sent;
    const size_t dk_at = sent.find("\r\nDomainKey-Signature:");
    ASSERT_NE(dk_at, std::string::npos);
    EXPECT_LT(dk_at, sent.find("\r\nFrom:"));
    EXPECT_EQ(sent.find("old.test"), std::string::npos) << "the stale signature was removed";
    EXPECT_EQ(sent.find("DKIM-Signature:", 1), std::string::npos);

    // python3-dkim, with the key record served from memory.
    const std::string record = str(keys().record);
    std::string verdict;
    ASSERT_TRUE(python_pipe::run("import dkim,sys\n"
                                 "data=open(sys.argv[1],'rb').read()\n"
                                 "rec=b'v=DKIM1; " + record + "'\n"
                                 "print(dkim.verify(data,dnsfunc=lambda name,timeout=5: rec))\n",
                                 sent, verdict));
    EXPECT_EQ(verdict, "True\n");
}

TEST(SmtpSsl, AFailingSignerLeavesTheOtherSignatureAndALine)
{
    SMTP_SSL_Connection c;
    DomainKeys_Signer* dk = c.domainkeys_enable(true);
    dk->domain = s8("example.test");
    dk->selector = s8("sel");
    dk->private_key = keys().private_pem;
    c.dkim_enable(true); // no domain and no key: it cannot sign
    Email email;
    const std::string sent = unstuff(deliver(c, email));
    EXPECT_EQ(sent.rfind("DomainKey-Signature:", 0), 0u) << sent;
    EXPECT_EQ(sent.find("DKIM-Signature:"), std::string::npos);
    EXPECT_NE(str(email.transcript).find(">DKIM signing failed, code "), std::string::npos);
}

TEST(SmtpSsl, ACloneKeepsSignersAndModeButNoSession)
{
    SMTP_SSL_Connection c;
    c.tls_mode = TLS_MODE_REQUIRED;
    c.dkim_enable(true)->domain = s8("example.test");
    c.server_add(s8("mx.example.test"), 587, 0, String(), String());
    c.immediate_retries = 2;
    std::unique_ptr<SMTP_Connection> copy(c.clone());
    auto* ssl = dynamic_cast<SMTP_SSL_Connection*>(copy.get());
    ASSERT_NE(ssl, nullptr);
    EXPECT_EQ(ssl->tls_mode, static_cast<uint32_t>(TLS_MODE_REQUIRED));
    EXPECT_TRUE(ssl->dkim_on);
    EXPECT_FALSE(ssl->domainkeys_on);
    EXPECT_EQ(str(ssl->dkim.domain), "example.test");
    EXPECT_EQ(ssl->immediate_retries, 2u);
    ASSERT_EQ(ssl->servers.count, 1);
    EXPECT_FALSE(ssl->tls.active());
    String report;
    ssl->tls_report_append(&report, nullptr);
    EXPECT_EQ(report.length, 0);
}
