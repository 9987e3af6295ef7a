// The request calls against the harness's HTTP/HTTPS server (tests/peers/
// httpd.py), which records every request it answers: one-call requests with
// and without progress, forms posted and read back by python3 (the email
// parser for multipart/form-data, urllib.parse for urlencoded bodies), the
// per-URL status cache, and requests on a worker thread behind a dialog.

#include "net/kx_http_request.h"

#include "core/text/kx_text_codec.h"
#include "net/kx_tls.h"

#include "tests/support/command_output.h"
#include "tests/support/file_text.h"
#include "tests/support/peers_env.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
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

String wide(const std::u16string& s)
{
    String out;
    out.set_w(s.data(), static_cast<int>(s.size()));
    return out;
}

std::string hex(const std::string& s)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// python3 reading back what the server returned: the script gets each body
// (with its content type) through a file and prints "name value" lines of
// hexadecimal text, then "--". One run reads them all (python3 is slow to
// start).
struct Returned {
    std::string content_type;
    std::string body;
};

std::vector<std::string> python_reads(const char* script, const std::vector<Returned>& bodies)
{
    std::string arguments;
    std::vector<std::string> files;
    for (const Returned& r : bodies) {
        std::string path;
        const int fd = test_world::temp_file("kx-http-body", path);
        if (fd >= 0)
            ::close(fd);
        test_world::write_file(path, r.body);
        files.push_back(path);
        arguments += " '" + path + "' '" + r.content_type + "'";
    }
    const std::string command = std::string("python3 -c '") +
                                "import sys\n"
                                "for f, ct in zip(sys.argv[1::2], sys.argv[2::2]):\n"
                                "    body = open(f, \"rb\").read()\n" +
                                script + "    print(\"--\")\n'" + arguments + " 2>&1";
    const std::string out = test_support::command_output(command);
    for (const std::string& f : files)
        std::remove(f.c_str());
    std::vector<std::string> parsed;
    size_t at = 0;
    for (size_t end; (end = out.find("--\n", at)) != std::string::npos; at = end + 3)
        parsed.push_back(out.substr(at, end - at));
    if (at < out.size())
        parsed.push_back(out.substr(at)); // a failure's text
    return parsed;
}

// The loop bodies: body and ct are set.
const char* k_multipart_reader =
    "    import email.parser, email.policy\n"
    "    head = b\"Content-Type: \" + ct.encode() + b\"\\r\\n\\r\\n\"\n"
    "    m = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(head + body)\n"
    "    assert m.is_multipart() and not m.defects, m.defects\n"
    "    for p in m.iter_parts():\n"
    "        n = p.get_param(\"name\", header=\"content-disposition\")\n"
    "        print(n.encode(\"latin-1\").hex(), p.get_payload(decode=True).hex())\n";

const char* k_urlencoded_reader =
    "    import urllib.parse\n"
    "    for n, v in urllib.parse.parse_qsl(body.decode(\"ascii\"), keep_blank_values=True, strict_parsing=True,\n"
    "                                       encoding=\"latin-1\"):\n"
    "        print(n.encode(\"latin-1\").hex(), v.encode(\"latin-1\").hex())\n";

class HttpRequestPeer : public ::testing::Test {
protected:
    const test_peers::PeersEnv& peers = test_peers::env();

    void SetUp() override
    {
        ASSERT_TRUE(peers.ok()) << peers.error;
        ASSERT_TRUE(tls_trust_store_set(peers.value("PEERS_CA").c_str()));
    }

    std::string http(const std::string& path) const { return "http://127.0.0.1:" + peers.value("HTTP_PORT") + path; }
    std::string https(const std::string& path) const
    {
        return "https://localhost:" + peers.value("HTTPS_PORT") + path;
    }

    // The server's record lines whose target holds key.
    std::vector<std::string> records(const std::string& key) const
    {
        std::istringstream lines(test_world::read_all(peers.value("HTTP_RECORD")));
        std::vector<std::string> out;
        std::string line;
        while (std::getline(lines, line))
            if (line.find("\"target\": \"") != std::string::npos && line.find(key) != std::string::npos)
                out.push_back(line);
        return out;
    }

    // A tag no other run of this program has used against the same server.
    static std::string tag(const char* name) { return std::string(name) + "-" + std::to_string(::getpid()); }

    std::string curl(const std::string& url) const
    {
        std::string out;
        const std::string command = "curl -s --max-time 10 --cacert '" + peers.value("PEERS_CA") + "' '" + url + "'";
        if (FILE* p = popen(command.c_str(), "r")) {
            char buf[16384];
            size_t n;
            while ((n = fread(buf, 1, sizeof buf, p)) > 0)
                out.append(buf, n);
            pclose(p);
        }
        return out;
    }
};

// --- one-call requests -------------------------------------------------------

TEST_F(HttpRequestPeer, OneCallRequestsMatchCurl)
{
    for (const std::string& url : {http("/sized/300000"), https("/chunked/5000?c=700"), http("/close/999")}) {
        SCOPED_TRACE(url);
        String body;
        EXPECT_EQ(http_request(&body, 0, str(url), nullptr, nullptr), 200);
        EXPECT_EQ(text_of(body), curl(url));
        EXPECT_FALSE(text_of(body).empty());
    }
    // Only the code; the status of a missing page; a HEAD.
    EXPECT_EQ(http_request(nullptr, 0, str(http("/status/404")), nullptr, nullptr), 404);
    String body;
    body.set("stale", 5);
    EXPECT_EQ(http_request(&body, HTTP_HEAD, str(http("/sized/10")), nullptr, nullptr), 200);
    EXPECT_EQ(body.length, 0);

    // The bind address: the loopback one works, one the machine lacks
    // cannot connect; 0.0.0.0 binds nothing.
    IP_Address loopback(127, 0, 0, 1);
    IP_Address foreign(192, 0, 2, 1);
    IP_Address none;
    EXPECT_EQ(http_request(&body, 0, str(http("/sized/3")), nullptr, &loopback), 200);
    EXPECT_EQ(text_of(body), "012");
    EXPECT_EQ(http_request(&body, 0, str(http("/sized/3")), nullptr, &none), 200);
    EXPECT_EQ(http_request(&body, 0, str(http("/sized/3")), nullptr, &foreign), HTTP_ERROR_CONNECT);
}

struct Stages {
    std::vector<std::string> texts;
    int64_t last_position = -1;
    bool backwards = false;
    bool bad_total = false;
    const char* abort_at = nullptr; // the stage text that answers abort
};

bool record_stage(int64_t position, int64_t total, const char* text, void* data)
{
    Stages* s = static_cast<Stages*>(data);
    if (total != HTTP_PROGRESS_SCALE || position < 0 || position > total)
        s->bad_total = true;
    if (position < s->last_position)
        s->backwards = true;
    s->last_position = position;
    if (text)
        s->texts.push_back(text);
    return text && s->abort_at && std::string(text) == s->abort_at;
}

TEST_F(HttpRequestPeer, ProgressReportsEveryStageAndMayAbort)
{
    Stages stages;
    String body;
    ASSERT_EQ(http_request_progress(&body, 0, str(http("/sized/200000")), nullptr, nullptr, record_stage, &stages),
              200);
    EXPECT_EQ(body.length, 200000);
    EXPECT_EQ(stages.texts, (std::vector<std::string>{"Resolving...", "Connecting...", "Querying...",
                                                      "Receiving status...", "Receiving headers...",
                                                      "Downloading..."}));
    EXPECT_FALSE(stages.backwards);
    EXPECT_FALSE(stages.bad_total);

    // An abort before the request goes out: 1006, and the server never sees it.
    const std::string key = tag("progress-abort");
    Stages aborting;
    aborting.abort_at = "Querying...";
    EXPECT_EQ(http_request_progress(&body, 0, str(http("/sized/1?" + key)), nullptr, nullptr, record_stage, &aborting),
              HTTP_ERROR_ABORTED);
    EXPECT_TRUE(records(key).empty());
}

// --- forms -------------------------------------------------------------------

TEST_F(HttpRequestPeer, MultipartFormsArriveWhole)
{
    struct Case {
        const char* note;
        std::vector<const char*> pairs;
    };
    const Case cases[] = {
        {"plain fields and an empty one", {"user", "Ann Example", "message", "Hello, world", "empty", nullptr}},
        {"line breaks, 8-bit bytes and a large value",
         {"text", "one\r\ntwo\nthree\r\n", "bytes", "caf\xE9 \x80\xFF", "big", nullptr}},
        {"a value that holds the boundary", {"trap", "a\r\n--AaB03x--\r\nafter", "next", "ok"}},
    };
    const std::string big(100000, 'x');
    std::vector<Returned> returned;
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        for (bool tls : {false, true}) {
            SCOPED_TRACE(std::string(c.note) + (tls ? " over https" : " over http"));
            std::vector<const char*> pairs = c.pairs;
            for (size_t i = 0; i + 1 < pairs.size(); i += 2)
                if (std::string(pairs[i]) == "big")
                    pairs[i + 1] = big.c_str();
            pairs.push_back(nullptr);
            String form;
            http_form_data_list(&form, pairs.data());
            String body;
            ASSERT_EQ(http_request(&body, HTTP_POST, str(tls ? https("/form") : http("/form")), form.data, nullptr),
                      200);
            // The server answers the body under the request's Content-Type.
            const std::string sent = text_of(form);
            const size_t ct = sent.find("multipart/form-data; boundary=");
            const std::string content_type = sent.substr(ct, sent.find("\r\n", ct) - ct);
            std::string lines;
            for (size_t i = 0; i + 1 < pairs.size(); i += 2)
                lines += hex(pairs[i]) + " " + hex(pairs[i + 1] ? pairs[i + 1] : "") + "\n";
            returned.push_back({content_type, text_of(body)});
            expected.push_back(lines);
        }
    }
    EXPECT_EQ(python_reads(k_multipart_reader, returned), expected);
}

TEST_F(HttpRequestPeer, TheFormPostOnTheWire)
{
    // Content-Type and Content-Length after our own headers, the body, and
    // the request's final CR LF after it, outside the counted length.
    const std::string key = tag("wire");
    String form;
    http_form_data(&form, "a", "1", "b", static_cast<const char*>(nullptr), static_cast<const char*>(nullptr));
    String echo;
    ASSERT_EQ(http_request(&echo, HTTP_POST, str(http("/echo?" + key)), form.data, nullptr), 200);
    const std::string port = peers.value("HTTP_PORT");
    const std::string body = "--AaB03x\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n"
                             "--AaB03x\r\nContent-Disposition: form-data; name=\"b\"\r\n\r\n\r\n--AaB03x--\r\n";
    EXPECT_EQ(text_of(echo), "POST /echo?" + key + " HTTP/1.1\r\nHost: 127.0.0.1:" + port +
                                 "\r\nUser-Agent: Korvex 15.0\r\nContent-Type: multipart/form-data; boundary=AaB03x"
                                 "\r\nContent-Length: " +
                                 std::to_string(body.size()) + "\r\n\r\n" + body);
    const std::vector<std::string> seen = records(key);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NE(seen[0].find("\"body_length\": " + std::to_string(body.size())), std::string::npos) << seen[0];
}

TEST_F(HttpRequestPeer, UrlencodedFormsArriveWhole)
{
    struct Field {
        const char* name;
        const char* value;
    };
    const Field fields[] = {{"q", "mail client"}, {"sym", "a&b=c+d%e/f?g#h"}, {"empty", ""}, {"8bit", "caf\xE9"}};
    String encoded;
    for (const Field& f : fields) {
        if (encoded.length)
            encoded.append_cstr("&");
        String part;
        url_encode(part, str(f.name), 0);
        encoded.append(part);
        encoded.append_cstr("=");
        url_encode(part, str(f.value), 0);
        encoded.append(part);
    }
    std::string extra = "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                        std::to_string(encoded.length) + "\r\n\r\n" + text_of(encoded);
    String body;
    ASSERT_EQ(http_request(&body, HTTP_POST, str(http("/form")), extra.c_str(), nullptr), 200);
    std::string expected;
    for (const Field& f : fields)
        expected += hex(f.name) + " " + hex(f.value) + "\n";
    EXPECT_EQ(python_reads(k_urlencoded_reader, {{"", text_of(body)}}), std::vector<std::string>{expected});
}

// --- the status cache ----------------------------------------------------------

TEST_F(HttpRequestPeer, UrlStatusIsAskedOncePerUrl)
{
    struct Row {
        std::string path;
        int status;
    };
    const std::string ok = tag("status-ok");
    const std::string missing = tag("status-404");
    const Row rows[] = {{"/sized/1?" + ok, 200}, {"/status/404?" + missing, 404}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        std::u16string url;
        for (char c : http(row.path))
            url += static_cast<char16_t>(c);
        EXPECT_EQ(http_url_status(wide(url), nullptr), row.status);
        EXPECT_EQ(http_url_status(wide(url), nullptr), row.status);
        const std::vector<std::string> seen = records(row.path.substr(row.path.find('?') + 1));
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_NE(seen[0].find("\"method\": \"HEAD\""), std::string::npos) << seen[0];
    }
    // A failure stays too: a port nobody listens on.
    const String refused = wide(u"http://127.0.0.1:1/");
    EXPECT_EQ(http_url_status(refused, nullptr), HTTP_ERROR_CONNECT);
    EXPECT_EQ(http_url_status(refused, nullptr), HTTP_ERROR_CONNECT);

    // The UTF-16 URL goes out as UTF-8, percent-encoded.
    const std::string accent = tag("status-accent");
    std::u16string url;
    for (char c : http("/status/404?" + accent + "="))
        url += static_cast<char16_t>(c);
    url += u"\u00E9\u20AC";
    EXPECT_EQ(http_url_status(wide(url), nullptr), 404);
    const std::vector<std::string> seen = records(accent);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NE(seen[0].find(accent + "=%C3%A9%E2%82%AC"), std::string::npos) << seen[0];
}

TEST_F(HttpRequestPeer, UrlStatusFromManyThreadsAgrees)
{
    // Threads asking for the same new URLs at once: each may ask the server,
    // every answer is the same, and later calls are answered from the table.
    const std::string key = tag("status-threads");
    std::vector<String> urls;
    for (int i = 0; i < 4; ++i) {
        std::u16string url;
        for (char c : http("/status/" + std::string(i % 2 ? "404" : "204") + "?" + key + "-" + std::to_string(i)))
            url += static_cast<char16_t>(c);
        urls.push_back(wide(url));
    }
    std::vector<int> answers(32, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 4; ++i)
                answers[t * 4 + i] = http_url_status(urls[i], nullptr);
        });
    for (std::thread& t : threads)
        t.join();
    for (int t = 0; t < 8; ++t)
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(answers[t * 4 + i], i % 2 ? 404 : 204);
    const size_t asked = records(key).size();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(http_url_status(urls[i], nullptr), i % 2 ? 404 : 204);
    EXPECT_EQ(records(key).size(), asked);
}

// --- behind the dialog ---------------------------------------------------------

struct FakeDialog {
    int created = 0;
    int destroyed = 0;
    int ticks = 0;
    uint32_t flags = 0;
    std::vector<std::string> texts;
    double fraction = 0;
    const char* cancel_at = nullptr; // cancelled once this text has been shown
    bool cancel_now = false;
};
FakeDialog g_dialog;

const HttpProgressDialogCalls k_fake_dialog = {
    [](WindowBase*, const char*, const char*, const Icon*, uint32_t flags) -> void* {
        ++g_dialog.created;
        g_dialog.flags = flags;
        return &g_dialog;
    },
    [](void*, const char* text) {
        g_dialog.texts.push_back(text);
        if (g_dialog.cancel_at && g_dialog.texts.back() == g_dialog.cancel_at)
            g_dialog.cancel_now = true;
    },
    [](void*, double fraction) {
        g_dialog.fraction = fraction;
        return g_dialog.cancel_now;
    },
    [](void*) {
        ++g_dialog.ticks;
        return g_dialog.cancel_now;
    },
    [](void*) { ++g_dialog.destroyed; },
};

class HttpRequestDialogPeer : public HttpRequestPeer {
protected:
    const HttpProgressDialogCalls* previous_ = nullptr;
    void SetUp() override
    {
        HttpRequestPeer::SetUp();
        g_dialog = FakeDialog();
        previous_ = http_progress_dialog_set(&k_fake_dialog);
    }
    void TearDown() override { http_progress_dialog_set(previous_); }
};

TEST_F(HttpRequestDialogPeer, TheRequestRunsOnTheThreadBehindTheDialog)
{
    const std::string url = https("/sized/100000");
    String body;
    ASSERT_EQ(http_request_with_dialog(nullptr, url.c_str(), &body, 0, "Fetch", "Fetching", nullptr, nullptr, nullptr,
                                       nullptr),
              200);
    EXPECT_EQ(text_of(body), curl(url));
    EXPECT_EQ(g_dialog.created, 1);
    EXPECT_EQ(g_dialog.destroyed, 1);
    EXPECT_EQ(g_dialog.flags, 0x40u);
    // The status starts blank, then follows the stages.
    ASSERT_FALSE(g_dialog.texts.empty());
    EXPECT_EQ(g_dialog.texts.front(), " ");
    EXPECT_EQ(g_dialog.texts.back(), "Downloading...");
    EXPECT_GT(g_dialog.fraction, 0.1);

    // A POST of a form, a UTF-16 URL, no dialog: the caller still waits.
    String form;
    http_form_data(&form, "k", "v", static_cast<const char*>(nullptr));
    std::u16string wide_url;
    for (char c : http("/form"))
        wide_url += static_cast<char16_t>(c);
    g_dialog = FakeDialog();
    ASSERT_EQ(http_request_with_dialog(nullptr, wide_url.c_str(), &body,
                                       HTTP_POST | HTTP_WIDE_URL | HTTP_DIALOG_NONE | HTTP_DIALOG_SHORT_TIMEOUTS, "T",
                                       "X", nullptr, form.data, nullptr, nullptr),
              200);
    EXPECT_NE(text_of(body).find("name=\"k\"\r\n\r\nv\r\n"), std::string::npos);
    EXPECT_EQ(g_dialog.created, 0);

    // The host's address given: no look-up of "no-such-host.invalid".
    IP_Address loopback(127, 0, 0, 1);
    const std::string named = "http://no-such-host.invalid:" + peers.value("HTTP_PORT") + "/sized/4";
    ASSERT_EQ(http_request_with_dialog(nullptr, named.c_str(), &body, HTTP_DIALOG_TOPMOST, "T", "X", nullptr, nullptr,
                                       &loopback, nullptr),
              200);
    EXPECT_EQ(text_of(body), "0123");
    EXPECT_EQ(g_dialog.flags, 0xC0u);
}

// Requests behind the dialog reach as far as one-call requests do: the
// caller chooses the body limit (a body past it fails, also one that comes
// in chunks or up to the close), and a refused certificate says why.
TEST_F(HttpRequestDialogPeer, CallerChosenBodyLimitAndTheReasonOfARefusedCertificate)
{
    const std::string tls_port_of = "https://localhost:";
    struct Row {
        std::string url;
        int limit;
        int code;
        size_t body; // bytes of the result when the code is 200
        const char* reason;
        const char* note;
    };
    const Row rows[] = {
        {http("/sized/1000"), 1000, 200, 1000, "", "a body that fills the limit"},
        {http("/sized/1001"), 1000, HTTP_ERROR_SOCKET_READ, 0, "", "one byte more, with its length"},
        {http("/close/1001"), 1000, HTTP_ERROR_SOCKET_READ, 0, "", "one byte more, up to the close"},
        {http("/chunked/1001?c=100"), 1000, HTTP_ERROR_SOCKET_READ, 0, "", "one byte more, in chunks"},
        {https("/chunked/1000?c=100"), 1000, 200, 1000, "", "in chunks over TLS, at the limit"},
        {http("/sized/300000"), HTTP_DEFAULT_BODY_LIMIT, 200, 300000, "", "the default limit"},
        {tls_port_of + peers.value("TLS_EXPIRED_PORT") + "/", HTTP_DEFAULT_BODY_LIMIT, HTTP_ERROR_TLS_NEGOTIATION, 0,
         "certificate has expired", "an expired certificate"},
        {tls_port_of + peers.value("TLS_WRONG_HOST_PORT") + "/", HTTP_DEFAULT_BODY_LIMIT,
         HTTP_ERROR_TLS_NEGOTIATION, 0, "hostname mismatch", "a certificate for another name"},
        {tls_port_of + peers.value("TLS_SELF_SIGNED_PORT") + "/", HTTP_DEFAULT_BODY_LIMIT,
         HTTP_ERROR_TLS_NEGOTIATION, 0, "self-signed certificate", "a self-signed certificate"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.note) + " " + row.url);
        HttpDialogRequest details;
        details.body_limit = row.limit;
        details.tls_failure = str("left from before");
        String body;
        EXPECT_EQ(http_request_with_dialog(nullptr, row.url.c_str(), &body, 0, "T", "X", nullptr, nullptr, nullptr,
                                           nullptr, &details),
                  row.code);
        if (row.code == 200) {
            EXPECT_EQ(static_cast<size_t>(body.length), row.body);
        }
        EXPECT_EQ(text_of(details.tls_failure), row.reason);
    }

    // Cancelled: no reason is read from the request still running.
    g_dialog = FakeDialog();
    g_dialog.cancel_at = "Downloading...";
    HttpDialogRequest details;
    details.tls_failure = str("left from before");
    String body;
    EXPECT_EQ(http_request_with_dialog(nullptr, http("/trickle/200?ms=50").c_str(), &body, 0, "T", "X", nullptr,
                                       nullptr, nullptr, nullptr, &details),
              HTTP_ERROR_ABORTED);
    EXPECT_EQ(details.tls_failure.length, 0);
}

TEST_F(HttpRequestDialogPeer, CancelReturnsAtOnceAndDetachedReturns200)
{
    // Cancel while the body trickles (one byte every 50 ms, 10 s in all).
    g_dialog.cancel_at = "Downloading...";
    String body;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(http_request_with_dialog(nullptr, http("/trickle/200?ms=50").c_str(), &body, 0, "T", "X", nullptr,
                                       nullptr, nullptr, nullptr),
              HTTP_ERROR_ABORTED);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(body.length, 0);
    EXPECT_EQ(g_dialog.destroyed, 1);

    // Detached: 200 at once whatever the request yields; it still runs.
    const std::string key = tag("detached");
    g_dialog = FakeDialog();
    EXPECT_EQ(http_request_with_dialog(nullptr, http("/status/404?" + key).c_str(), &body, HTTP_DIALOG_DETACHED, "T",
                                       "X", nullptr, nullptr, nullptr, nullptr),
              200);
    EXPECT_EQ(g_dialog.created, 0);
    for (int i = 0; i < 100 && records(key).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(records(key).size(), 1u);
}

} // namespace
