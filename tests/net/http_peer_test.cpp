// The HTTP client against the harness's HTTP/HTTPS server (tests/peers/
// httpd.py), which records every request it answers. curl fetches the same
// URLs as the reference for what a body is; the server's record shows what
// was sent (request lines, the number of requests in a chain, connections).

#include "net/kx_http.h"

#include "core/text/kx_text_codec.h"

#include "net/kx_socks5.h"
#include "net/kx_tls.h"

#include "tests/support/file_text.h"
#include "tests/support/peers_env.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>
#include <sstream>
#include <string>
#include <vector>

using namespace kx;

namespace {

std::string text_of(const String& s) { return std::string(s.data ? s.data : "", static_cast<size_t>(s.length)); }

String str(const std::string& s)
{
    String out;
    if (!s.empty())
        out.set(s.data(), static_cast<int>(s.size()));
    return out;
}

std::string pattern(size_t n)
{
    std::string out;
    for (size_t i = 0; i < n; ++i)
        out += static_cast<char>('0' + i % 10);
    return out;
}

// A tag of this process's own, so that a run against peers that served
// earlier runs counts only its own requests.
std::string own(const std::string& tag) { return tag + "-" + std::to_string(getpid()); }

std::string run(const std::string& command)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buf[16384];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

class HttpPeer : public ::testing::Test {
protected:
    const test_peers::PeersEnv& peers = test_peers::env();

    void SetUp() override
    {
        ASSERT_TRUE(peers.ok()) << peers.error;
        ASSERT_TRUE(tls_trust_store_set(peers.value("PEERS_CA").c_str()));
    }

    std::string http(const std::string& path) const
    {
        return "http://127.0.0.1:" + peers.value("HTTP_PORT") + path;
    }
    std::string https(const std::string& path) const
    {
        return "https://localhost:" + peers.value("HTTPS_PORT") + path;
    }

    // How many requests the server has answered whose target held key.
    int count(const std::string& key) const
    {
        std::istringstream lines(test_world::read_all(peers.value("HTTP_RECORD")));
        std::string line;
        int n = 0;
        while (std::getline(lines, line))
            if (line.find("\"target\": \"") != std::string::npos && line.find(key) != std::string::npos)
                ++n;
        return n;
    }

    std::string curl(const std::string& url) const
    {
        return run("curl -s --max-time 10 --cacert '" + peers.value("PEERS_CA") + "' '" + url + "'");
    }
};

int get(HttpsConnection& c, const std::string& url, std::string* body, uint32_t flags = 0, const char* extra = nullptr)
{
    String result;
    const int status = c.request(str(url), body ? &result : nullptr, flags, extra, nullptr);
    if (body)
        *body = text_of(result);
    return status;
}

// --- bodies ----------------------------------------------------------------

TEST_F(HttpPeer, BodiesOfEveryFramingMatchCurlOverHttpAndHttps)
{
    struct Row {
        const char* path;
        size_t expected_length;
        bool curl_reads_it; // curl refuses a malformed Content-Length
        const char* note;
    };
    static const Row rows[] = {
        {"/sized/0", 0, true, "an empty body with Content-Length: 0"},
        {"/sized/100", 100, true, "a small sized body"},
        {"/sized/300000", 300000, true, "a sized body over many 16 KB reads"},
        {"/chunked/12", 12, true, "chunks of five bytes, extensions and a trailer"},
        {"/chunked/100000?c=4000", 100000, true, "many larger chunks"},
        {"/close/5000", 5000, true, "no length: read up to the close, which is success"},
        {"/comma-length", 1024, false, "Content-Length 1,024 with a thousands comma"},
        {"/letter-length", 12, false, "a Content-Length beginning with a letter counts as absent"},
    };
    for (const Row& row : rows) {
        for (bool tls : {false, true}) {
            const std::string url = tls ? https(row.path) : http(row.path);
            SCOPED_TRACE(std::string(row.note) + " " + url);
            HttpsConnection c;
            std::string body;
            EXPECT_EQ(get(c, url, &body), 200);
            EXPECT_EQ(body.size(), row.expected_length);
            EXPECT_EQ(body, pattern(row.expected_length));
            if (row.curl_reads_it) {
                EXPECT_EQ(body, curl(url));
            }
        }
    }
}

TEST_F(HttpPeer, HeadersContentTypeAndCharset)
{
    HttpsConnection c;
    std::string body;
    ASSERT_EQ(get(c, http("/headers"), &body), 200);
    // The same name twice in different case: the second value, lower-case key.
    ASSERT_NE(c.header(str("X-TWICE")), nullptr);
    EXPECT_EQ(text_of(*c.header(str("x-twice"))), "second");
    EXPECT_EQ(text_of(*c.header(str("x-spaced"))), "padded");
    EXPECT_EQ(c.header(str("x-absent")), nullptr);

    // text/html with the quoted charset UTF-8: the body becomes 8-bit text.
    ASSERT_EQ(get(c, http("/charset"), &body), 200);
    EXPECT_EQ(text_of(c.content_type), "text");
    EXPECT_EQ(text_of(c.content_subtype), "html");
    EXPECT_EQ(text_of(c.charset), "utf-8");
    EXPECT_EQ(body, "caf\xE9 \x80");
}

TEST_F(HttpPeer, TheRequestOnTheWire)
{
    HttpsConnection c;
    std::string body;
    const std::string port = peers.value("HTTP_PORT");
    ASSERT_EQ(get(c, http("/echo"), &body), 200);
    EXPECT_EQ(body, "GET /echo HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\nUser-Agent: Korvex 15.0\r\n\r\n");

    // A blank cuts the URL; the caller's User-Agent replaces ours; HEAD.
    ASSERT_EQ(get(c, http("/echo b c"), &body, 0, "User-Agent: Test\r\nX-A: 1\r\n"), 200);
    EXPECT_EQ(body, "GET /echo HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\nUser-Agent: Test\r\nX-A: 1\r\n\r\n");
    ASSERT_EQ(get(c, http("/echo"), &body, HTTP_HEAD), 200);
    EXPECT_EQ(body, "");

    // A POST: the caller's headers, blank line and body, then CR LF.
    const char* form = "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 7\r\n\r\na=1&b=2";
    ASSERT_EQ(get(c, http("/echo"), &body, HTTP_POST, form), 200);
    EXPECT_EQ(body, "POST /echo HTTP/1.1\r\nHost: 127.0.0.1:" + port +
                        "\r\nUser-Agent: Korvex 15.0\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                        "Content-Length: 7\r\n\r\na=1&b=2");

    // The scheme's own port is left out of Host; a URL without a path asks "/".
    ASSERT_EQ(get(c, https("/echo"), &body), 200);
    EXPECT_NE(body.find("Host: localhost:" + peers.value("HTTPS_PORT") + "\r\n"), std::string::npos);
    EXPECT_EQ(get(c, "http://127.0.0.1:" + port, &body), 404);
    EXPECT_EQ(get(c, "", &body), HTTP_ERROR_EMPTY_REQUEST);
    EXPECT_EQ(get(c, "http:///", &body), HTTP_ERROR_EMPTY_REQUEST);
}

// --- redirects -------------------------------------------------------------

TEST_F(HttpPeer, RedirectsFollowedAndStopped)
{
    struct Row {
        const char* path;
        uint32_t flags;
        int status;
        const char* body;
        const char* note;
    };
    static const Row rows[] = {
        {"/redirect/301?to=/sized/3", 0, 200, "012", "301 followed"},
        {"/redirect/302?to=/sized/3", 0, 200, "012", "302 followed"},
        {"/redirect/303?to=/sized/3", 0, 200, "012", "303 followed"},
        {"/redirect/307?to=/sized/3", 0, 200, "012", "307 followed"},
        {"/redirect/308?to=/sized/3", 0, 200, "012", "308 followed"},
        {"/redirect/301?to=/sized/3", HTTP_NO_PERMANENT_REDIRECT, 301, "redirect", "permanent not followed"},
        {"/redirect/308?to=/sized/3", HTTP_NO_PERMANENT_REDIRECT, 308, "redirect", "permanent not followed"},
        {"/redirect/302?to=/sized/3", HTTP_NO_TEMPORARY_REDIRECT, 302, "redirect", "temporary not followed"},
        {"/redirect/303?to=/sized/3", HTTP_NO_TEMPORARY_REDIRECT, 303, "redirect", "temporary not followed"},
        {"/redirect/307?to=/sized/3", HTTP_NO_TEMPORARY_REDIRECT, 307, "redirect", "temporary not followed"},
        {"/redirect/302?to=/sized/3", HTTP_NO_PERMANENT_REDIRECT, 200, "012", "the other kind still followed"},
        {"/redirect/302", 0, 302, "redirect", "no Location: the redirect is the answer"},
        {"/redirect/302?to=ftp://127.0.0.1/x", 0, 302, "redirect", "not a web address"},
        {"/redirect/304?to=/sized/3", 0, 304, "", "304 is no redirect (and has no body)"},
        {"/redirect/300?to=/sized/3", 0, 300, "redirect", "300 is not followed"},
        {"/status/500", 0, 500, "status 500", "two answers 500 give 500"},
    };
    for (const Row& row : rows) {
        for (bool tls : {false, true}) {
            const std::string url = tls ? https(row.path) : http(row.path);
            SCOPED_TRACE(std::string(row.note) + " " + url);
            HttpsConnection c;
            std::string body;
            EXPECT_EQ(get(c, url, &body, row.flags), row.status);
            EXPECT_EQ(body, row.body);
        }
    }
}

TEST_F(HttpPeer, RelativeLocationsResolveAsRfc3986Says)
{
    struct Row {
        const char* location;
        const char* final_path;
    };
    // Answering /redirect/302 (base path /redirect/).
    static const Row rows[] = {
        {"../sized/4", "/sized/4"},
        {"echo", "/redirect/echo"},   // a 404 from the server, but the path is the point
        {"./x/../../sized/4", "/sized/4"},
        {"/sized/4?q=1", "/sized/4?q=1"},
        {"?to=/sized/4", "/sized/4"}, // the same path with this query: redirected again
    };
    for (const Row& row : rows) {
        for (bool tls : {false, true}) {
            std::string encoded;
            for (char ch : std::string(row.location)) {
                if (ch == '?' || ch == '=' || ch == '&')
                    encoded += ch == '?' ? "%3F" : ch == '=' ? "%3D" : "%26";
                else
                    encoded += ch;
            }
            const std::string url = (tls ? https("") : http("")) + "/redirect/302?to=" + encoded;
            SCOPED_TRACE(std::string(row.location) + (tls ? " over TLS" : ""));
            HttpsConnection c;
            std::string final_url;
            const int status = get(c, url, &final_url, HTTP_RETURN_URL);
            const std::string origin = tls ? "https://localhost:" + peers.value("HTTPS_PORT")
                                           : "http://127.0.0.1:" + peers.value("HTTP_PORT");
            if (std::string(row.final_path) == "/redirect/echo") {
                EXPECT_EQ(status, 404);
            } else {
                EXPECT_EQ(status, 200);
                EXPECT_EQ(final_url, origin + row.final_path);
            }
        }
    }
}

TEST_F(HttpPeer, AChainMakesAtMostTenRequests)
{
    HttpsConnection c;
    std::string body;
    // Nine redirects and the answer: ten requests, followed to the end.
    EXPECT_EQ(get(c, http("/chain/9?tag=" + own("chain-a")), &body), 200);
    EXPECT_EQ(body, "chain end");
    EXPECT_EQ(count("tag=" + own("chain-a")), 10);
    // Eleven redirects: ten requests, the tenth answer's 302 is the result.
    EXPECT_EQ(get(c, http("/chain/11?tag=" + own("chain-b")), &body), 302);
    EXPECT_EQ(count("tag=" + own("chain-b")), 10);
}

TEST_F(HttpPeer, HttpsNeverRedirectsToPlainHttp)
{
    HttpsConnection c;
    std::string body;
    const std::string plain = "http://127.0.0.1:" + peers.value("HTTP_PORT") + "/sized/3%3Ftag%3D" + own("downgrade");
    EXPECT_EQ(get(c, https("/redirect/302?to=" + plain), &body), 302);
    EXPECT_EQ(count("tag=" + own("downgrade")), 0);
    // From https to https on another host name, and without a scheme (TLS stays).
    const std::string other = "https://127.0.0.1:" + peers.value("HTTPS_PORT") + "/sized/3";
    EXPECT_EQ(get(c, https("/redirect/301?to=" + other), &body), 200);
    EXPECT_EQ(body, "012");
    std::string final_url;
    EXPECT_EQ(get(c, https("/redirect/302?to=/sized/2"), &final_url, HTTP_RETURN_URL), 200);
    EXPECT_EQ(final_url, https("/sized/2"));
    // From http to https is an upgrade and is followed.
    EXPECT_EQ(get(c, http("/redirect/302?to=" + other), &body), 200);
}

TEST_F(HttpPeer, PostAfter303IsAGetAndAfter307StaysAPost)
{
    const char* form = "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 3\r\n\r\nx=1";
    HttpsConnection c;
    std::string body;
    ASSERT_EQ(get(c, http("/redirect/303?to=/echo"), &body, HTTP_POST, form), 200);
    EXPECT_EQ(body.substr(0, 15), "GET /echo HTTP/");
    EXPECT_EQ(body.find("Content-Length"), std::string::npos);
    EXPECT_EQ(body.find("x=1"), std::string::npos);
    ASSERT_EQ(get(c, http("/redirect/307?to=/echo"), &body, HTTP_POST, form), 200);
    EXPECT_EQ(body.substr(0, 16), "POST /echo HTTP/");
    EXPECT_NE(body.find("\r\n\r\nx=1"), std::string::npos);
}

TEST_F(HttpPeer, ARedirectToAnotherOriginCarriesNoCredentialsAndNoForm)
{
    // The caller's extra text: a login, a cookie, a header of its own and a
    // form. What reached /echo shows what the redirected request carried.
    const char* extra = "Authorization: Basic dXNlcjpwdw==\r\nCookie: session=s3cret\r\nX-Kept: yes\r\n"
                        "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 3\r\n\r\nx=1";
    const std::string same = "http://127.0.0.1:" + peers.value("HTTP_PORT") + "/echo";
    const std::string other_host = "http://localhost:" + peers.value("HTTP_PORT") + "/echo";
    const std::string other_scheme = "https://127.0.0.1:" + peers.value("HTTPS_PORT") + "/echo";
    struct Row {
        int code;
        std::string to;
        uint32_t flags;
        bool credentials; // Authorization and Cookie went along
        bool form;        // the body and its length went along (a POST)
        const char* note;
    };
    const Row rows[] = {
        {307, same, HTTP_POST, true, true, "307 to the same origin: everything"},
        {308, "/echo", HTTP_POST, true, true, "308 to a path of the same origin: everything"},
        {307, other_host, HTTP_POST, false, false, "307 to another host: neither credentials nor form"},
        {308, other_host, HTTP_POST, false, false, "308 to another host: the same"},
        {302, other_scheme, HTTP_POST, false, false, "302 to https: another origin"},
        {302, other_host, 0, false, false, "a GET to another host: no credentials"},
        {303, same, HTTP_POST, true, false, "303 to the same origin: a GET with the credentials"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        String encoded;
        url_encode(encoded, str(row.to), 0);
        HttpsConnection c;
        std::string body;
        ASSERT_EQ(get(c, http("/redirect/" + std::to_string(row.code) + "?to=" + text_of(encoded)), &body, row.flags,
                      row.flags & HTTP_POST ? extra : "Authorization: Basic dXNlcjpwdw==\r\nCookie: session=s3cret\r\n"
                                                      "X-Kept: yes\r\n"),
                  200);
        EXPECT_EQ(body.rfind(row.form ? "POST /echo HTTP/1.1\r\n" : "GET /echo HTTP/1.1\r\n", 0), 0u) << body;
        EXPECT_EQ(body.find("Authorization: Basic") != std::string::npos, row.credentials) << body;
        EXPECT_EQ(body.find("Cookie: session=s3cret") != std::string::npos, row.credentials) << body;
        EXPECT_NE(body.find("X-Kept: yes\r\n"), std::string::npos) << body;
        EXPECT_EQ(body.find("x=1") != std::string::npos, row.form) << body;
        EXPECT_EQ(body.find("Content-Length: 3") != std::string::npos, row.form) << body;
    }
}

// The next request's origin is read from its URL as that request reads it:
// a tab or a bare line break inside the authority ends the URL there, so
// "http://localhost:P<TAB>x@127.0.0.1:P/..." goes to localhost, and must
// not count as the first request's 127.0.0.1 for what follows "@". (A '%'
// in the Location keeps such bytes as they are.) The server's record shows
// what each request carried.
TEST_F(HttpPeer, ALocationWhoseHostEndsAtATabOrLineBreakIsAnotherOrigin)
{
    const std::string port = peers.value("HTTP_PORT");
    const struct {
        const char* blank;
        const char* name;
        const char* note;
    } rows[] = {
        {"\t", "tab", "a tab"},
        {"\n", "lf", "a bare LF"},
        {"\r", "cr", "a bare CR"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.note);
        const std::string tag = own(std::string("hidden-host-") + row.name);
        const std::string to = "http://localhost:" + port + row.blank + "x@127.0.0.1:" + port + "/%41";
        String encoded;
        url_encode(encoded, str(to), 0);
        const std::string extra =
            "Authorization: Basic dXNlcjpwdw==\r\nCookie: session=s3cret\r\nX-Tag: " + tag + "\r\n";
        HttpsConnection c;
        EXPECT_EQ(get(c, http("/redirect/302?to=" + text_of(encoded)), nullptr, 0, extra.c_str()), 404);
        // The two requests that carried the tag: the first with the
        // credentials, the one at localhost without.
        std::istringstream lines(test_world::read_all(peers.value("HTTP_RECORD")));
        std::vector<std::string> carried;
        for (std::string line; std::getline(lines, line);)
            if (line.find("X-Tag: " + tag) != std::string::npos)
                carried.push_back(line);
        ASSERT_EQ(carried.size(), 2u);
        EXPECT_NE(carried[0].find("Authorization: Basic"), std::string::npos) << carried[0];
        EXPECT_NE(carried[1].find("Host: localhost:" + port), std::string::npos) << carried[1];
        EXPECT_EQ(carried[1].find("Authorization:"), std::string::npos) << carried[1];
        EXPECT_EQ(carried[1].find("Cookie:"), std::string::npos) << carried[1];
    }
}

TEST_F(HttpPeer, A500IsAskedOnceMore)
{
    HttpsConnection c;
    std::string body;
    EXPECT_EQ(get(c, http("/flaky/" + own("retry-a")), &body), 200);
    EXPECT_EQ(body, "recovered");
    EXPECT_EQ(count("/flaky/" + own("retry-a")), 2);
    EXPECT_EQ(get(c, http("/status/500?tag=" + own("retry-b")), &body), 500);
    EXPECT_EQ(count("tag=" + own("retry-b")), 2);
}

// --- faults and bounds --------------------------------------------------------

TEST_F(HttpPeer, BrokenAndOversizedResponses)
{
    struct Row {
        const char* path;
        uint32_t flags;
        int status;
        const char* note;
    };
    static const Row rows[] = {
        {"/cut-headers", HTTP_HEAD, 200, "HEAD cut before the empty line: the status read"},
        {"/cut-headers", 0, HTTP_ERROR_CONNECTION_DROPPED, "GET cut before the empty line"},
        {"/bad-status", 0, HTTP_ERROR_UNEXPECTED_RESPONSE, "a status line without a blank"},
        {"/huge-header", 0, HTTP_ERROR_UNEXPECTED_RESPONSE, "a header past the bound"},
        {"/many-headers", 0, HTTP_ERROR_UNEXPECTED_RESPONSE, "too many headers"},
        {"/endless", 0, HTTP_ERROR_SOCKET_READ, "a body without end, up to the close"},
        {"/endless-chunked", 0, HTTP_ERROR_SOCKET_READ, "chunks without end"},
        {"/big-chunk", 0, HTTP_ERROR_SOCKET_READ, "a chunk size past the bound"},
        {"/sized/2000000", 0, HTTP_ERROR_SOCKET_READ, "a Content-Length past the bound"},
    };
    for (const Row& row : rows) {
        for (bool tls : {false, true}) {
            const std::string url = tls ? https(row.path) : http(row.path);
            SCOPED_TRACE(std::string(row.note) + " " + url);
            HttpsConnection c;
            c.body_limit = 1000000;
            String result;
            EXPECT_EQ(c.request(str(url), &result, row.flags, nullptr, nullptr), row.status);
            EXPECT_LE(result.length, c.body_limit);
            if (row.status == HTTP_ERROR_SOCKET_READ) {
                EXPECT_EQ(c.last_error, 10055);
            }
        }
    }
}

TEST_F(HttpPeer, SilenceTimesOutAndTheCallbackAborts)
{
    {
        HttpsConnection c;
        c.inactivity_timeout = 400;
        EXPECT_EQ(get(c, http("/silent"), nullptr), HTTP_ERROR_TIMEOUT);
    }
    struct Seen {
        std::vector<std::string> stages;
        std::vector<int64_t> positions;
        int abort_after = -1;
    };
    auto callback = [](int64_t position, int64_t total, const char* text, void* data) {
        auto* seen = static_cast<Seen*>(data);
        EXPECT_EQ(total, 10000);
        if (text)
            seen->stages.push_back(text);
        seen->positions.push_back(position);
        return seen->abort_after >= 0 && static_cast<int>(seen->positions.size()) > seen->abort_after;
    };
    {
        // A slow trickle: every stage in order, positions rising in the body.
        Seen seen;
        HttpsConnection c;
        c.progress_callback = callback;
        c.progress_data = &seen;
        std::string body;
        EXPECT_EQ(get(c, http("/trickle/6?ms=100"), &body), 200);
        EXPECT_EQ(body, "012345");
        const std::vector<std::string> stages = {"Resolving...", "Connecting...", "Querying...",
                                                 "Receiving status...", "Receiving headers...", "Downloading..."};
        EXPECT_EQ(seen.stages, stages);
        int in_body = 0;
        for (size_t i = 1; i < seen.positions.size(); ++i) {
            EXPECT_GE(seen.positions[i], seen.positions[i - 1]);
            if (seen.positions[i] > 1250)
                ++in_body;
        }
        EXPECT_GE(in_body, 1);
    }
    {
        // An endless body, aborted from the callback.
        Seen seen;
        seen.abort_after = 12;
        HttpsConnection c;
        c.progress_callback = callback;
        c.progress_data = &seen;
        EXPECT_EQ(get(c, https("/trickle/100?ms=50"), nullptr), HTTP_ERROR_ABORTED);
    }
}

TEST_F(HttpPeer, ConnectFailuresAndCertificates)
{
    const std::string free_port = "9"; // discard: nothing listens on loopback
    struct Row {
        std::string url;
        int status;
        int verify_error;
        const char* reason;
        const char* note;
    };
    const Row rows[] = {
        {"http://127.0.0.1:" + free_port + "/", HTTP_ERROR_CONNECT, 0, "", "nothing listens"},
        {"https://localhost:" + peers.value("TLS_WRONG_HOST_PORT") + "/", HTTP_ERROR_TLS_NEGOTIATION, 62,
         "hostname mismatch", "a certificate for another name"},
        {"https://localhost:" + peers.value("TLS_SELF_SIGNED_PORT") + "/", HTTP_ERROR_TLS_NEGOTIATION, 18,
         "self-signed certificate", "a self-signed certificate"},
        {"https://localhost:" + peers.value("TLS_EXPIRED_PORT") + "/", HTTP_ERROR_TLS_NEGOTIATION, 10,
         "certificate has expired", "an expired certificate"},
        {"https://127.0.0.1:" + peers.value("HTTPS_PORT") + "/sized/1", 200, 0, "", "the good chain by address"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.note) + " " + row.url);
        HttpsConnection c;
        EXPECT_EQ(get(c, row.url, nullptr), row.status);
        if (row.status == HTTP_ERROR_CONNECT) {
            EXPECT_EQ(c.last_error, 10061);
        }
        if (row.status == HTTP_ERROR_TLS_NEGOTIATION) {
            EXPECT_NE(c.tls_error, 0);
            // The refusal's reason, for the caller's message.
            EXPECT_EQ(c.tls_verify_error, row.verify_error);
            EXPECT_EQ(text_of(c.tls_failure), row.reason);
        } else {
            EXPECT_EQ(c.tls_verify_error, 0);
            EXPECT_EQ(c.tls_failure.length, 0);
        }
    }
    // Without the test CA the server's chain is not trusted.
    ASSERT_TRUE(tls_trust_store_set(nullptr));
    HttpsConnection c;
    EXPECT_EQ(get(c, https("/sized/1"), nullptr), HTTP_ERROR_TLS_NEGOTIATION);
    EXPECT_EQ(c.tls_verify_error, 20);
    EXPECT_EQ(text_of(c.tls_failure), "unable to get local issuer certificate");
    // A plain HttpConnection never runs TLS: the https URL's bytes go out
    // in plain text and the TLS port answers no HTTP.
    HttpConnection plain;
    String result;
    EXPECT_NE(plain.request(str(https("/sized/1")), &result, 0, nullptr, nullptr), 200);
}

// --- keep-alive and proxy -------------------------------------------------------

TEST_F(HttpPeer, KeepAliveReusesTheConnection)
{
    for (bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "https" : "http");
        auto url = [&](const std::string& p) { return tls ? https(p) : http(p); };
        HttpsConnection c;
        std::string first, second, third;
        // Without keep_alive every request has its own connection.
        ASSERT_EQ(get(c, url("/conn"), &first), 200);
        ASSERT_EQ(get(c, url("/conn"), &second), 200);
        EXPECT_NE(first, second);
        c.keep_alive = true;
        ASSERT_EQ(get(c, url("/conn"), &first), 200);
        ASSERT_EQ(get(c, url("/sized/5000"), &third), 200);
        ASSERT_EQ(get(c, url("/chunked/50"), &third), 200);
        EXPECT_EQ(third, pattern(50));
        ASSERT_EQ(get(c, url("/conn"), &second), 200);
        EXPECT_EQ(first, second);
        // The server's "Connection: close" ends it; the next request opens another.
        ASSERT_EQ(get(c, url("/close-after/10"), &third), 200);
        ASSERT_EQ(get(c, url("/conn"), &third), 200);
        EXPECT_NE(third, second);
        // A close-ended body cannot keep its connection either.
        ASSERT_EQ(get(c, url("/close/3"), &second), 200);
        ASSERT_EQ(get(c, url("/conn"), &second), 200);
        EXPECT_NE(third, second);
    }
}

TEST_F(HttpPeer, ThroughTheSocks5Proxy)
{
    struct Row {
        const char* port_key;
        bool login;
    };
    for (const Row& row : {Row{"SOCKS_PORT", false}, Row{"SOCKS_AUTH_PORT", true}}) {
        for (bool tls : {false, true}) {
            SCOPED_TRACE(std::string(row.port_key) + (tls ? " https" : " http"));
            ProxySettings proxy;
            proxy.version = SOCKS_VERSION_5;
            proxy.host = str("127.0.0.1");
            proxy.port = static_cast<uint32_t>(peers.port(row.port_key));
            if (row.login) {
                proxy.user = str(peers.value("SOCKS_USER"));
                proxy.password = str(peers.value("SOCKS_PASSWORD"));
            }
            HttpsConnection c;
            c.set_proxy(&proxy);
            std::string body;
            const std::string url =
                tls ? "https://127.0.0.1:" + peers.value("HTTPS_PORT") + "/sized/20" : http("/chunked/20");
            EXPECT_EQ(get(c, url, &body), 200);
            EXPECT_EQ(body, pattern(20));
            const std::string record =
                test_world::read_all(peers.value(row.login ? "SOCKS_AUTH_RECORD" : "SOCKS_RECORD"));
            EXPECT_NE(record.find("\"port\": " + peers.value(tls ? "HTTPS_PORT" : "HTTP_PORT")), std::string::npos);
        }
    }
    // A wrong password: the proxy refuses and the request fails to connect.
    ProxySettings proxy;
    proxy.version = SOCKS_VERSION_5;
    proxy.host = str("127.0.0.1");
    proxy.port = static_cast<uint32_t>(peers.port("SOCKS_AUTH_PORT"));
    proxy.user = str("tester");
    proxy.password = str("wrong");
    HttpsConnection c;
    c.set_proxy(&proxy);
    EXPECT_EQ(get(c, http("/sized/1"), nullptr), HTTP_ERROR_CONNECT);
    EXPECT_EQ(c.last_error, SOCKET_ERROR_PROXY);
}

} // namespace
