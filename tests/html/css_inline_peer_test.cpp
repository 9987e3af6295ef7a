// Style sheets linked from a composed document and fetched from the
// harness's HTTP/HTTPS server (tests/peers/httpd.py, path /css), which
// records every request: a fetched sheet applies, a failed answer gives
// nothing, a fetched sheet imports no local file, and received mail makes
// no request at all.

#include "html/kx_css_inline.h"

#include "core/string/kx_string.h"
#include "net/kx_tls.h"

#include "tests/support/file_text.h"
#include "tests/support/peers_env.h"
#include "tests/support/string_text.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <sstream>
#include <string>

using namespace kx;
using test_world::s8;
using test_world::str;

namespace {

std::string percent_encoded(const std::string& text)
{
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_') {
            out += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

class CssInlinePeer : public ::testing::Test {
protected:
    const test_peers::PeersEnv& peers = test_peers::env();

    void SetUp() override
    {
        ASSERT_TRUE(peers.ok()) << peers.error;
        ASSERT_TRUE(tls_trust_store_set(peers.value("PEERS_CA").c_str()));
    }

    std::string http_root() const { return "http://127.0.0.1:" + peers.value("HTTP_PORT") + "/"; }
    std::string https_root() const { return "https://localhost:" + peers.value("HTTPS_PORT") + "/"; }
    // The path of a sheet the server answers with; key makes the request
    // findable in the server's record.
    static std::string sheet(const std::string& text, const std::string& key, int status = 200)
    {
        return "css?key=" + key + "&status=" + std::to_string(status) + "&text=" + percent_encoded(text);
    }

    // Requests the server recorded (one line each) whose target holds key.
    int requests(const std::string& key) const
    {
        std::istringstream lines(test_world::read_all(peers.value("HTTP_RECORD")));
        int n = 0;
        for (std::string line; std::getline(lines, line);)
            n += line.find("key=" + key + "&") != std::string::npos;
        return n;
    }

    static std::string inlined(const std::string& head, const char* base, uint32_t sources)
    {
        String s = s8("<html><head>" + head + "</head><body><p>x</p></body></html>");
        html_styles_inline(s, base, sources);
        const std::string out = str(s);
        const size_t start = out.find("<body>");
        return out.substr(start + 6, out.rfind("</body>") - start - 6);
    }
};

TEST_F(CssInlinePeer, FetchedSheetsApply)
{
    const std::string link = "<link rel=stylesheet href=\"" + http_root() + sheet("p { color: red }", "plain") + "\">";
    EXPECT_EQ(inlined(link, nullptr, CSS_SHEETS_LINKED), "<p style=\"color: red\">x</p>");
    EXPECT_EQ(requests("plain"), 1);

    const std::string tls = "<link rel=stylesheet href=\"" + https_root() + sheet("p { margin: 0 }", "tls") + "\">";
    EXPECT_EQ(inlined(tls, nullptr, CSS_SHEETS_LINKED), "<p style=\"margin: 0\">x</p>");

    // A relative href against a URL base.
    const std::string base = http_root();
    const std::string relative = "<link rel=stylesheet href=\"" + sheet("p { a: 1 }", "relative") + "\">";
    EXPECT_EQ(inlined(relative, base.c_str(), CSS_SHEETS_LINKED), "<p style=\"a: 1\">x</p>");
    EXPECT_EQ(requests("relative"), 1);
}

TEST_F(CssInlinePeer, FailedAnswersGiveNothing)
{
    const std::string missing = "<link rel=stylesheet href=\"" + http_root() + sheet("p { a: 1 }", "missing", 404) + "\">";
    EXPECT_EQ(inlined(missing, nullptr, CSS_SHEETS_LINKED), "<p>x</p>");
    EXPECT_EQ(requests("missing"), 1);
    const std::string failing = "<link rel=stylesheet href=\"" + http_root() + sheet("p { a: 1 }", "failing", 500) + "\">";
    EXPECT_EQ(inlined(failing, nullptr, CSS_SHEETS_LINKED), "<p>x</p>");
}

TEST_F(CssInlinePeer, FetchedSheetsImportNoLocalFile)
{
    const std::string dir = test_world::temp_folder("kx-css-peer-");
    ASSERT_FALSE(dir.empty());
    test_world::write_file(dir + "/local.css", "p { secret: 1 }");
    const std::string remote = "@import " + dir + "/local.css; @import local.css; p { b: 2 }";
    const std::string link = "<link rel=stylesheet href=\"" + http_root() + sheet(remote, "imports") + "\">";
    EXPECT_EQ(inlined(link, dir.c_str(), CSS_SHEETS_LINKED), "<p style=\"b: 2\">x</p>");
    // The document's own style element may import the user's file.
    EXPECT_EQ(inlined("<style>@import local.css;</style>" + link, dir.c_str(), CSS_SHEETS_LINKED),
              "<p style=\"secret: 1; b: 2\">x</p>");
}

TEST_F(CssInlinePeer, ReceivedMailFetchesNothing)
{
    const std::string link = "<link rel=stylesheet href=\"" + http_root() + sheet("p { a: 1 }", "received") + "\">";
    EXPECT_EQ(inlined(link + "<style>p { b: 2 }</style>", nullptr, CSS_SHEETS_OWN), "<p style=\"b: 2\">x</p>");
    EXPECT_EQ(requests("received"), 0);
}

} // namespace
