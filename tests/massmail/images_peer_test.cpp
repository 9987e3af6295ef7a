// Pictures of an HTML body fetched over HTTP on loopback: python3's
// http.server serves the pictures, the peers' httpd (tests/peers) the
// failures, redirects, an endless body and a certificate that is not
// trusted. The engine reaches 127.0.0.1 only on the one port its test
// setting names.

#include "massmail_test_support.h"

#include "message/kx_email.h"
#include "tests/support/command_output.h"
#include "tests/support/file_text.h"
#include "tests/support/peers_env.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

using namespace massmail_test;

namespace {

// Advances by one character after each hit, so overlapping matches count too: "aa" is found twice
// in "aaa".
size_t count_of(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1))
        ++n;
    return n;
}

// Runs one python3 web server over a temporary folder. Its log serves twice: start() learns the
// port from it, and requests() counts in it what the engine really asked for.
class PictureServer {
public:
    std::string folder, log_path;
    int port = 0;
    // Stays 0 until a server was started. stop() tests for that, because kill() with a pid of 0
    // would signal the whole process group of the test.
    int pid = 0;

    void start()
    {
        folder = test_world::temp_folder("massmail_http_pictures_");
        // The 400x200 size is what the dimension checks expect to find in the completed tag.
        ASSERT_EQ(std::system(("convert -size 400x200 xc:blue " + folder + "/logo.gif").c_str()), 0);
        log_path = folder + "/server.log";
        // Port 0 lets the system pick a free port. With -u python does not buffer its output, so
        // the line naming the port reaches the log at once.
        const std::string cmd = "cd " + folder + " && python3 -u -m http.server 0 --bind 127.0.0.1 > " + log_path +
                                " 2>&1 & echo $!";
        pid = std::stoi(test_support::command_output(cmd));
        // The server names its port once it listens.
        for (int i = 0; i < 400 && port == 0; ++i) {
            // The log is read up to 400 times with 25 ms between the tries, so a server that does
            // not come up fails the suite after about 10 seconds.
            const std::string text = test_world::read_all(log_path);
            // The searched text is 6 characters long, so the number starts at the match plus 6.
            const size_t at = text.find(" port ");
            if (at != std::string::npos)
                port = std::atoi(text.c_str() + at + 6);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        ASSERT_GT(port, 0) << test_world::read_all(log_path);
    }
    void stop()
    {
        if (pid > 0)
            kill(pid, SIGTERM);
    }
    // Requests the server logged for the path.
    size_t requests(const std::string& path) const { return count_of(test_world::read_all(log_path), path); }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
};

class ImagesOperation : public CountingOperation {
public:
    ImagesOperation() { log.collect(); }
    std::string log_text() const { return mm_text(log.collected); }
};

// One picture server is shared by the suite, while each test makes its own operations and so
// starts with empty caches. The peers are a separate set of servers, and a test that needs them
// asserts peers.ok() first.
class ImagesPeer : public testing::Test {
protected:
    const test_peers::PeersEnv& peers = test_peers::env();
    // The log grows over the whole suite, so request counts add up from one block to the next.
    static PictureServer server;
    static void SetUpTestSuite() { server.start(); }
    static void TearDownTestSuite() { server.stop(); }

    // Embeds into a new message and returns the changed HTML. The message comes from the
    // operation, so the tests look at it only while that operation is in scope.
    std::string embed(ImagesOperation& op, const std::string& html, Email*& message)
    {
        message = op.email_new();
        String text = mm_string(html);
        op.html_images_embed(text, message);
        return mm_text(text);
    }
    std::string peer_url(const std::string& path) const
    {
        return "http://127.0.0.1:" + peers.value("HTTP_PORT") + path;
    }
    // Process id and test name make an address that belongs to this run alone, so earlier entries
    // in the peers' record are not counted.
    std::string marker() const
    {
        return std::to_string(getpid()) + testing::UnitTest::GetInstance()->current_test_info()->name();
    }
};

PictureServer ImagesPeer::server;

} // namespace

TEST_F(ImagesPeer, WebPicturesByLocality)
{
    const std::string logo = server.url("/logo.gif");
    Email* m = nullptr;
    {
        ImagesOperation op;
        // Loopback addresses are refused unless this setting names their port.
        op.image_download_test_port = server.port;
        EXPECT_EQ(embed(op, "<img src=\"" + logo + "\">", m), "<img src=\"cid:logo.gif\">") << op.log_text();
        ASSERT_EQ(m->embedded_images.count, 1);
        // A second message takes the cached picture: one request per run.
        EXPECT_EQ(embed(op, "<img src=\"" + logo + "\">", m), "<img src=\"cid:logo.gif\">");
        EXPECT_EQ(server.requests("GET /logo.gif"), 1u);
    }
    {
        ImagesOperation op;
        // With locality 2 the picture is fetched and embedded, but the tag goes on pointing at the
        // web.
        op.image_locality = 2;
        op.image_download_test_port = server.port;
        EXPECT_EQ(embed(op, "<img src=\"" + logo + "\">", m), "<img src=\"" + logo + "\">");
        EXPECT_EQ(m->embedded_images.count, 1) << "embedded, and the address stays";
    }
    {
        ImagesOperation op;
        // With locality 1 nothing is embedded, so the picture is of interest only for its
        // dimensions.
        op.image_locality = 1;
        op.image_download_test_port = server.port;
        EXPECT_EQ(embed(op, "<img src=\"" + logo + "\">", m), "<img src=\"" + logo + "\">");
        // The two requests are those of the two operations above, one each, because a fetched
        // picture is not passed on from one operation to another.
        EXPECT_EQ(server.requests("GET /logo.gif"), 2u) << "without dimensions nothing is fetched";
        op.auto_image_dimensions = true;
        EXPECT_EQ(embed(op, "<img src=\"" + logo + "\">", m),
                  "<img src=\"" + logo + "\" width=\"400\" height=\"200\">");
        EXPECT_EQ(m->embedded_images.count, 0);
        // A relative reference under a web base becomes the absolute address.
        EXPECT_EQ(embed(op, "<base href=\"" + server.url("/") + "\"><img src=\"logo.gif\" width=\"10\" height=\"5\">",
                        m),
                  "<base href=\"" + server.url("/") + "\"><img src=\"" + logo + "\" width=\"10\" height=\"5\">")
            << op.log_text();
        // The log names the method, so HEAD requests are counted apart from the GETs above.
        EXPECT_EQ(server.requests("HEAD /logo.gif"), 1u);
    }
}

TEST_F(ImagesPeer, AFailedAddressIsAskedOncePerRun)
{
    ASSERT_TRUE(peers.ok()) << peers.error;
    ImagesOperation op;
    op.image_download_test_port = std::stoi(peers.value("HTTP_PORT"));
    const std::string url = peer_url("/status/404?m=" + marker());
    Email* m = nullptr;
    // The same failing address twice in one body: the second tag must use the remembered failure.
    // The log line is counted on the engine's side and the request on the peer's.
    const std::string html = "<img src=\"" + url + "\"><img src=\"" + url + "\">";
    EXPECT_EQ(embed(op, html, m), html);
    EXPECT_EQ(count_of(op.log_text(), ">Failed to fetch image"), 1u) << op.log_text();
    EXPECT_NE(op.log_text().find("code 404 "), std::string::npos) << op.log_text();
    EXPECT_EQ(m->embedded_images.count, 0);
    EXPECT_EQ(count_of(test_world::read_all(peers.value("HTTP_RECORD")), "\"target\": \"/status/404?m=" + marker()),
              1u);
}

TEST_F(ImagesPeer, RefusedAddressesEndlessBodiesAndUntrustedCertificates)
{
    ASSERT_TRUE(peers.ok()) << peers.error;
    const std::string port = peers.value("HTTP_PORT");
    Email* m = nullptr;
    {
        // Without the test setting the loopback peer is not asked at all.
        ImagesOperation op;
        const std::string html = "<img src=\"" + peer_url("/sized/10?m=" + marker()) + "\">";
        EXPECT_EQ(embed(op, html, m), html);
        EXPECT_NE(op.log_text().find(">Refused to fetch"), std::string::npos) << op.log_text();
        // The unchanged tag alone could also mean a failed download; the peer's record shows that
        // no request arrived.
        EXPECT_EQ(count_of(test_world::read_all(peers.value("HTTP_RECORD")), "m=" + marker()), 0u);
    }
    // The peer may be asked; where its redirect leads is checked again.
    std::string log;
    // One loopback, one link-local and one private address. The first has the same host as the
    // peer but port 1, so it shows that the permission covers one port and not the whole host.
    for (const char* target : {"http://127.0.0.1:1/a.gif", "http://169.254.0.1/b.gif", "http://10.1.2.3/c.gif"}) {
        ImagesOperation each;
        each.image_download_test_port = std::stoi(port);
        const std::string html =
            "<img src=\"" + peer_url("/redirect/302?to=" + std::string(target)) + "\">";
        EXPECT_EQ(embed(each, html, m), html);
        EXPECT_EQ(m->embedded_images.count, 0);
        // Each operation has its own log, so the texts are joined here and checked together after
        // the loop.
        log += each.log_text();
    }
    EXPECT_NE(log.find(" from 127.0.0.1: not a public address."), std::string::npos) << log;
    EXPECT_NE(log.find(" from 169.254.0.1: not a public address."), std::string::npos) << log;
    EXPECT_NE(log.find(" from 10.1.2.3: not a public address."), std::string::npos) << log;

    ImagesOperation op;
    op.image_download_test_port = std::stoi(port);
    const auto started = std::chrono::steady_clock::now();
    const std::string endless = "<img src=\"" + peer_url("/endless") + "\">";
    EXPECT_EQ(embed(op, endless, m), endless);
    // A body without an end must be cut off by the engine. The limit is the download timeout
    // turned into seconds, plus 5 seconds of slack.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(IMAGE_DOWNLOAD_TIMEOUT_MS / 1000 + 5));
    EXPECT_NE(op.log_text().find("/endless\", code 1001"), std::string::npos) << op.log_text();

    ImagesOperation secure;
    // The HTTPS port is the permitted one here, so the address check lets the request through and
    // the certificate is what makes it fail.
    secure.image_download_test_port = std::stoi(peers.value("HTTPS_PORT"));
    const std::string tls = "<img src=\"https://127.0.0.1:" + peers.value("HTTPS_PORT") + "/sized/10\">";
    EXPECT_EQ(embed(secure, tls, m), tls);
    EXPECT_NE(secure.log_text().find("code 1011"), std::string::npos) << "the peer's certificate is not trusted\n"
                                                                       << secure.log_text();
}
