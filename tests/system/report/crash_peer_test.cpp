// The crash report sent as the "Inform Us" button sends it, against the
// harness's HTTP server (tests/peers/httpd.py): the public-address line from
// its echo page, and the form that python3's e-mail parser reads back.

#include "system/report/kx_crash.h"

#include "core/runtime/kx_product.h"
#include "net/kx_http_request.h"
#include "system/report/kx_crash_mail.h"
#include "system/report/kx_feedback.h"

#include "tests/support/command_output.h"
#include "tests/support/file_text.h"
#include "tests/support/peers_env.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

using namespace kx;

namespace {

String s8(const std::string& s)
{
    String out;
    if (!s.empty())
        out.set(s.data(), static_cast<int>(s.size()));
    return out;
}

std::string text(const String& s) { return s.length > 0 ? std::string(s.data, s.length) : std::string(); }

struct Field {
    std::string name;
    std::string value;
};

std::string unhex(const std::string& h)
{
    std::string out;
    for (size_t i = 0; i + 1 < h.size(); i += 2)
        out += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
    return out;
}

// python3's reading of a multipart/form-data body: its fields in order; a
// parse failure's text as the one field "error".
std::vector<Field> python_form(const std::string& body)
{
    std::string path;
    const int fd = test_world::temp_file("kx-crash-form", path);
    if (fd >= 0)
        ::close(fd);
    test_world::write_file(path, body);
    const std::string command =
        "/usr/bin/python3 -c '"
        "import sys, email.parser, email.policy\n"
        "body = open(sys.argv[1], \"rb\").read()\n"
        "head = b\"Content-Type: multipart/form-data; boundary=AaB03x\\r\\n\\r\\n\"\n"
        "m = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(head + body)\n"
        "assert m.is_multipart() and not m.defects, m.defects\n"
        "for p in m.iter_parts():\n"
        "    n = p.get_param(\"name\", header=\"content-disposition\")\n"
        "    print(n.encode().hex(), p.get_payload(decode=True).hex())\n"
        "' '" + path + "' 2>&1";
    const std::vector<std::string> lines = test_support::command_lines(command);
    std::remove(path.c_str());
    std::vector<Field> fields;
    for (const std::string& line : lines) {
        const size_t blank = line.find(' ');
        if (blank == std::string::npos || line.find_first_not_of("0123456789abcdef ") != std::string::npos) {
            fields.push_back({"error", line});
            continue;
        }
        fields.push_back({unhex(line.substr(0, blank)), unhex(line.substr(blank + 1))});
    }
    return fields;
}

} // namespace

TEST(CrashPeer, TheReportPostIsAFormWithTheAddressLine)
{
    const test_peers::PeersEnv& peers = test_peers::env();
    ASSERT_TRUE(peers.ok()) << peers.error;
    const std::string http = "http://127.0.0.1:" + peers.value("HTTP_PORT");
    const std::string key = "crash-" + std::to_string(::getpid());
    product_info.product_name = "Ostrel";
    product_info.version_text = "21.0";
    product_info.edition_name = "Professional";
    product_info.crash_report_header = "X-Quorvanta-Internal: 2";
    crash_report_support_address_set(s8("techsupport@quorvanta.example"));
    crash_report_form_address_set(s8(http + "/post/" + key));
    crash_report_echo_url_set(s8(http + "/whoami.php"));
    crash_email_text = s8("user@example.test");
    crash_comments_text = s8("It closed.");

    const String report = s8("Exception: Illegal memory access.\r\n");
    CrashMail mail;
    ASSERT_TRUE(crash_mail_build(report, mail));
    crash_public_address_append(mail.body);
    EXPECT_EQ(text(mail.body), text(report) + "\r\nEmail: user@example.test\r\n\r\nComments:\r\nIt closed.\r\n\r\n"
                                              "Your IP address: 127.0.0.1");
    ASSERT_TRUE(crash_form_post(mail));

    String posted;
    ASSERT_EQ(http_request(&posted, 0, s8(http + "/posted/" + key), nullptr, nullptr), 200);
    const std::vector<Field> fields = python_form(text(posted));
    ASSERT_EQ(fields.size(), 4u) << (fields.empty() ? "" : fields[0].value);
    EXPECT_EQ(fields[0].name, "from");
    EXPECT_EQ(fields[0].value, "techsupport@quorvanta.example");
    EXPECT_EQ(fields[1].name, "body");
    EXPECT_EQ(fields[1].value, text(mail.body));
    EXPECT_EQ(fields[2].name, "subject");
    EXPECT_EQ(fields[2].value, "Exception - " + text(product_summary_line()));
    EXPECT_EQ(fields[3].name, "headers");
    EXPECT_EQ(fields[3].value, "X-Quorvanta-Internal: 2\r\nX-Exception-Email: user@example.test\r\n"
                               "Reply-To: user@example.test\r\n");

    // A form address that does not answer 200 does not count as sent.
    crash_report_form_address_set(s8(http + "/status/500"));
    EXPECT_FALSE(crash_form_post(mail));
    // An echo page that names no address adds nothing.
    crash_report_echo_url_set(s8(http + "/text?text=nothing"));
    String body = s8("report");
    crash_public_address_append(body);
    EXPECT_EQ(text(body), "report");
    crash_email_text.clear();
    crash_comments_text.clear();
}
