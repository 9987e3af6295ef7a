// The crash report's mail pieces: the typed address checked before it
// reaches a header, the subject, headers and body as the dialog sends them.

#include "system/report/kx_crash.h"

#include "core/runtime/kx_product.h"
#include "system/report/kx_crash_mail.h"
#include "system/report/kx_feedback.h"

#include <gtest/gtest.h>

#include <string>

using namespace kx;

namespace {

// The length is passed explicitly, so the bytes go in by count and not up to a terminator. An
// empty input skips set and returns the default String.
String s8(const std::string& s)
{
    String out;
    if (!s.empty())
        out.set(s.data(), static_cast<int>(s.size()));
    return out;
}

// A length of zero or less gives an empty string without touching data.
std::string text(const String& s) { return s.length > 0 ? std::string(s.data, s.length) : std::string(); }

// crash_mail_build takes only the report as input; the product fields and the typed address and
// comments reach it through globals. Each test therefore starts from the same product and with
// nothing typed.
class CrashSend : public ::testing::Test {
protected:
    void SetUp() override
    {
        product_info.product_name = "Ostrel";
        product_info.version_text = "21.0";
        product_info.edition_name = "Professional";
        // The two trailing spaces are deliberate: the expected header line ends right after the 2,
        // so the builder has to trim them before it adds the line break.
        product_info.crash_report_header = "X-Quorvanta-Internal: 2  ";
        crash_email_text.clear();
        crash_comments_text.clear();
    }
    void TearDown() override
    {
        crash_email_text.clear();
        crash_comments_text.clear();
    }
};

} // namespace

TEST_F(CrashSend, TheTypedAddressIsOnePlainAddressWithoutLineBreaks)
{
    // Spaces around the address pass, but a CR, LF or tab inside it fails, even a lone CR. An
    // empty address is not valid here, yet crash_mail_build accepts it as nothing typed.
    const struct {
        const char* address;
        bool valid;
    } cases[] = {
        {"user@example.test", true},
        {"  user@example.test  ", true},
        {"user@example.test\r\nBcc: victim@example.test", false},
        {"user@example.test\nX-Injected: 1", false},
        {"user@exa\rmple.test", false},
        {"user@example.test\tx", false},
        {"Someone <user@example.test>", false},
        {"not an address", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(crash_email_valid(s8(c.address)), c.valid) << c.address;
}

TEST_F(CrashSend, MailPiecesCarryTheAddressAndComments)
{
    const String report = s8("Exception: Illegal memory access.\r\n");
    CrashMail mail;

    // Nothing typed: the marker header alone, the report unchanged.
    ASSERT_TRUE(crash_mail_build(report, mail));
    EXPECT_EQ(text(mail.subject), "Exception - " + text(product_summary_line()));
    EXPECT_EQ(text(mail.headers), "X-Quorvanta-Internal: 2\r\n");
    EXPECT_EQ(text(mail.body), text(report));

    crash_email_text = s8(" user@example.test ");
    crash_comments_text = s8("Opened the inbox.\r\nThen it closed.");
    // The same mail object is built again, so the exact comparisons also show that a build
    // replaces the earlier content and does not append to it.
    ASSERT_TRUE(crash_mail_build(report, mail));
    EXPECT_EQ(text(mail.headers), "X-Quorvanta-Internal: 2\r\nX-Exception-Email: user@example.test\r\n"
                                  "Reply-To: user@example.test\r\n");
    // The report already ends with a line break, so the one added before Email leaves an empty
    // line between them.
    EXPECT_EQ(text(mail.body), text(report) + "\r\nEmail: user@example.test\r\n\r\nComments:\r\n"
                                              "Opened the inbox.\r\nThen it closed.");

    // No marker header: no empty line opens the headers.
    product_info.crash_report_header = nullptr;
    ASSERT_TRUE(crash_mail_build(report, mail));
    EXPECT_EQ(text(mail.headers), "X-Exception-Email: user@example.test\r\nReply-To: user@example.test\r\n");

    // An address that would end its header line is refused: nothing is built.
    crash_email_text = s8("user@example.test\r\nBcc: victim@example.test");
    // A fresh object is needed, as mail still holds the previous build and its lengths would not
    // be 0.
    CrashMail refused;
    EXPECT_FALSE(crash_mail_build(report, refused));
    EXPECT_EQ(refused.headers.length, 0);
    EXPECT_EQ(refused.body.length, 0);
}

TEST_F(CrashSend, AddressesDefaultToTheMakersAndCanBeTurnedOff)
{
    product_info.technical_support_address = "techsupport@quorvanta.example";
    product_info.crash_report_form_address = "https://forms.quorvanta.example/submit";
    product_info.maker_web_site = "https://www.quorvanta.example/products/";
    EXPECT_EQ(text(crash_report_support_address()), "techsupport@quorvanta.example");
    EXPECT_EQ(text(crash_report_form_address()), "https://forms.quorvanta.example/submit");
    // Only the scheme and host of the web site are kept: /products/ gives way to /whoami.php.
    EXPECT_EQ(text(crash_report_echo_url()), "https://www.quorvanta.example/whoami.php");
    // Setting an empty address counts as a choice of its own and does not fall back to the
    // product's form address.
    crash_report_form_address_set(String());
    CrashMail mail;
    EXPECT_FALSE(crash_form_post(mail)); // no form address: the path is off
    crash_report_echo_url_set(String());
    String body = s8("report");
    crash_public_address_append(body);
    EXPECT_EQ(text(body), "report");
}
