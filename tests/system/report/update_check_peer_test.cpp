// The update check against product information files served by the
// harness's HTTP server (tests/peers/httpd.py, /text): a newer version with
// each button of the New Version box, the same and an older version,
// malformed and refused files, failed fetches. What would be opened in the
// browser goes to a fake xdg-open.

#include "system/report/kx_update_check.h"

#include "core/text/kx_text_codec.h"
#include "net/kx_http_request.h"
#include "net/kx_tls.h"

#include "tests/support/peers_env.h"
#include "tests/system/report/feedback_support.h"

#include <gtest/gtest.h>

using namespace kx;
using namespace report_test;

namespace {

class UpdateCheckPeer : public ReportTest {
protected:
    const test_peers::PeersEnv& peers = test_peers::env();

    void SetUp() override
    {
        ReportTest::SetUp();
        ASSERT_TRUE(peers.ok()) << peers.error;
        site_ = "http://127.0.0.1:" + peers.value("HTTP_PORT") + "/";
        product_info.maker_web_site = site_.c_str();
    }

    // The address at which the server answers with this text.
    std::string served(const std::string& body, int status = 200) const
    {
        String encoded;
        url_encode(encoded, str(body), 0);
        return site_ + "text?status=" + std::to_string(status) + "&text=" + text(encoded);
    }

    // Runs the check on a product file with that text.
    int check(const std::string& file, uint32_t options = 0)
    {
        update_product_file_url_set(str(served(file)));
        return check_for_update(owner(), options);
    }

    std::string site_;
};

const char* const k_newer = "[CurrentVersion]\r\nOstrel=21.1\r\n"
                            "[Installer]\r\nOstrel=downloads/old/setup21.exe\r\n"
                            "[History]\r\n37129=text?text=Version%2021.1%3A%20faster\r\n";

const std::string k_new_box = "new Check For Update|There is a new version of Ostrel:  version 21.1.  Your current "
                              "version is 21.0.  To upgrade to the new version, simply install it over the old "
                              "version.";

TEST_F(UpdateCheckPeer, ANewerVersionOffersHistoryHomePageAndDownloadInTheBrowser)
{
    shown().buttons = {UPDATE_BUTTON_HISTORY, UPDATE_BUTTON_HOME_PAGE, UPDATE_BUTTON_DOWNLOAD};
    EXPECT_EQ(check(k_newer), UPDATE_DOWNLOAD_OFFERED);
    EXPECT_EQ(windows(), (std::vector<std::string>{
                             "busy Check For Update|Determining newest version...",
                             "busy closed",
                             k_new_box,
                             "text Revision History|Version 21.1: faster",
                             k_new_box,
                             k_new_box,
                         }));
    // The installer's folders are dropped: the file directly below the
    // maker's web site, offered in the browser, never fetched here.
    EXPECT_EQ(opened(), (std::vector<std::string>{"https://www.quorvanta.example/ostrel/", site_ + "setup21.exe"}));
    EXPECT_EQ(shown().cursor_depth, 0);

    // Without the box: the download goes to the browser at once.
    EXPECT_EQ(check(k_newer, UPDATE_DOWNLOAD_AT_ONCE | UPDATE_NO_BUSY_WINDOW), UPDATE_DOWNLOAD_OFFERED);
    EXPECT_TRUE(windows().empty());
    EXPECT_EQ(opened(), std::vector<std::string>{site_ + "setup21.exe"});

    // Only finding out; closing the box.
    EXPECT_EQ(check(k_newer, UPDATE_ONLY_FIND_OUT | UPDATE_NO_BUSY_WINDOW), UPDATE_NEWER_EXISTS);
    EXPECT_TRUE(windows().empty());
    EXPECT_EQ(check(k_newer, UPDATE_NO_BUSY_WINDOW), UPDATE_BOX_CLOSED);
    EXPECT_EQ(windows(), std::vector<std::string>{k_new_box});
    EXPECT_TRUE(opened().empty());

    // The installer's name is one encoded name below the web site.
    EXPECT_EQ(check("[CurrentVersion]\r\nOstrel=21.1\r\n[Installer]\r\nOstrel=a\\b/Setup \"21\"?#.exe\r\n",
                    UPDATE_DOWNLOAD_AT_ONCE | UPDATE_NO_BUSY_WINDOW),
              UPDATE_DOWNLOAD_OFFERED);
    EXPECT_EQ(opened(), std::vector<std::string>{site_ + "Setup%20%2221%22%3F%23.exe"});
}

TEST_F(UpdateCheckPeer, MissingInstallerOrHistoryLeavesTheBoxOpen)
{
    const std::string not_available = "error Error|Sorry, this feature is not available.";
    shown().buttons = {UPDATE_BUTTON_DOWNLOAD, UPDATE_BUTTON_HISTORY};
    EXPECT_EQ(check("[CurrentVersion]\r\nOstrel=21.1\r\n[Installer]\r\nOstrel=downloads/\r\n", UPDATE_NO_BUSY_WINDOW),
              UPDATE_BOX_CLOSED);
    EXPECT_EQ(windows(), (std::vector<std::string>{k_new_box, not_available, k_new_box, not_available, k_new_box}));

    // A history the server does not have.
    shown().buttons = {UPDATE_BUTTON_HISTORY};
    EXPECT_EQ(check("[CurrentVersion]\r\nOstrel=21.1\r\n[History]\r\n37129=status/404\r\n", UPDATE_NO_BUSY_WINDOW),
              UPDATE_BOX_CLOSED);
    EXPECT_EQ(windows(), (std::vector<std::string>{k_new_box,
                                                   std::string("error Error|Failed to download the revision "
                                                               "history.\r\n\r\n") +
                                                       http_status_text(404),
                                                   k_new_box}));

    // A web site that is no web address is never handed to the browser.
    product_info.maker_web_site = "file:///usr/bin";
    shown().buttons = {UPDATE_BUTTON_DOWNLOAD};
    EXPECT_EQ(check(k_newer, UPDATE_NO_BUSY_WINDOW), UPDATE_BOX_CLOSED);
    EXPECT_EQ(windows(), (std::vector<std::string>{k_new_box, not_available, k_new_box}));
    EXPECT_TRUE(opened().empty());
}

TEST_F(UpdateCheckPeer, TheSameOrAnOlderVersionIsTheMostRecent)
{
    const std::string latest = "box Check For Update|You have the most recent version of Ostrel, version 21.0.";
    const struct {
        const char* file;
        const char* note;
    } cases[] = {
        {"[CurrentVersion]\r\nOstrel=21.0\r\n", "the same"},
        {"[CurrentVersion]\r\nOstrel=21\r\n", "the same, shorter"},
        {"[CurrentVersion]\r\nOstrel=20.9.9\r\n", "older"},
        {"[CurrentVersion]\r\nOstrel=9.99\r\n", "older by number, not by text"},
        {"[currentversion]\r\nOSTREL = 21.0\r\n[Installer]\r\nOstrel=setup.exe\r\n", "names without case"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(check(c.file, UPDATE_NO_BUSY_WINDOW), UPDATE_LATEST);
        EXPECT_EQ(windows(), std::vector<std::string>{latest});
        EXPECT_EQ(check(c.file, UPDATE_NO_BUSY_WINDOW | UPDATE_NO_LATEST_MESSAGE), UPDATE_LATEST);
        EXPECT_TRUE(windows().empty());
    }
    // 21.10 is newer than 21.9, and newer than 21.0.
    product_info.version_text = "21.9";
    EXPECT_EQ(check("[CurrentVersion]\r\nOstrel=21.10\r\n", UPDATE_ONLY_FIND_OUT | UPDATE_NO_BUSY_WINDOW),
              UPDATE_NEWER_EXISTS);
    EXPECT_TRUE(opened().empty());
}

TEST_F(UpdateCheckPeer, MalformedFilesAndVersionsAreRefused)
{
    const std::string no_info = "error Error|Sorry, but no information could be found about this program.  Please "
                                "contact Quorvanta Corporation at <support@quorvanta.example>.";
    const std::string invalid = "error Error|Sorry, but the product information is invalid.  Please contact "
                                "Quorvanta Corporation at <support@quorvanta.example>.";
    const struct {
        const char* file;
        const std::string* message;
    } cases[] = {
        {"<html><body>Moved</body></html>", &no_info},
        {"[Installer]\r\nOstrel=setup21.exe\r\n", &no_info},
        {"[CurrentVersion]\r\nOtherProduct=99.0\r\n", &no_info},
        {"[CurrentVersion\r\nOstrel=99.0\r\n", &no_info},
        {"[CurrentVersion]\r\nOstrel=\r\n", &invalid},
        {"[CurrentVersion]\r\nOstrel=   \r\n", &invalid},
        {"[CurrentVersion]\r\nOstrel=21.1b\r\n", &invalid},
        {"[CurrentVersion]\r\nOstrel=99.0; rm -rf ~\r\n", &invalid},
        {"[CurrentVersion]\r\nOstrel=../../../99.0\r\n", &invalid},
        {"[CurrentVersion]\r\nOstrel=99999999999.0\r\n", &invalid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(check(c.file, UPDATE_NO_BUSY_WINDOW | UPDATE_DOWNLOAD_AT_ONCE), UPDATE_UNKNOWN);
        EXPECT_EQ(windows(), std::vector<std::string>{*c.message});
        EXPECT_EQ(check(c.file, UPDATE_NO_BUSY_WINDOW | UPDATE_NO_FAILURE_MESSAGES), UPDATE_UNKNOWN);
        EXPECT_TRUE(windows().empty());
    }
    // The support address in the message is the setting's.
    feedback_support_address_set(str("help@example.test"));
    EXPECT_EQ(check("[CurrentVersion]\r\nOstrel=x\r\n", UPDATE_NO_BUSY_WINDOW), UPDATE_UNKNOWN);
    EXPECT_EQ(windows(), std::vector<std::string>{"error Error|Sorry, but the product information is invalid.  "
                                                  "Please contact Quorvanta Corporation at <help@example.test>."});
    EXPECT_TRUE(opened().empty());
}

TEST_F(UpdateCheckPeer, AFetchCountsOnlyWithStatus200AndABody)
{
    const std::string tail = "\r\nThe most recent version cannot be determined.";
    for (const int status : {404, 500}) {
        const std::string url = served("[CurrentVersion]\r\nOstrel=99.0\r\n", status);
        update_product_file_url_set(str(url));
        EXPECT_EQ(check_for_update(owner(), UPDATE_NO_BUSY_WINDOW), UPDATE_UNKNOWN);
        EXPECT_EQ(windows(), std::vector<std::string>{"error Error|Unable to fetch product information file:\r\n" +
                                                      url + "\r\nHTTP status code: " + std::to_string(status) + " (" +
                                                      http_status_text(status) + ")" + tail});
    }
    const std::string empty = served("");
    update_product_file_url_set(str(empty));
    EXPECT_EQ(check_for_update(owner(), UPDATE_NO_BUSY_WINDOW), UPDATE_UNKNOWN);
    EXPECT_EQ(windows(), std::vector<std::string>{"error Error|Unable to fetch product information file:\r\n" + empty +
                                                  "\r\nHTTP status code: 200 (" + http_status_text(200) + ")" + tail});
}

} // namespace

namespace {

class UpdateCheckLimits : public UpdateCheckPeer {};

} // namespace

TEST_F(UpdateCheckLimits, TheProductFileIsReadUpTo64KiBAndARefusedCertificateSaysWhy)
{
    const std::string tail = "\r\nThe most recent version cannot be determined.";
    // The file was read, and holds no product information.
    const std::string no_information = "error Error|Sorry, but no information could be found about this program.";
    auto failed = [&](const std::string& url, int code, const std::string& status) {
        return "error Error|Unable to fetch product information file:\r\n" + url + "\r\nHTTP status code: " +
               std::to_string(code) + " (" + status + ")" + tail;
    };
    ASSERT_TRUE(tls_trust_store_set(peers.value("PEERS_CA").c_str()));
    const std::string https_expired = "https://localhost:" + peers.value("TLS_EXPIRED_PORT") + "/product.ini";
    struct Row {
        std::string url;
        std::string box; // the one box shown, or its beginning
        const char* note;
    };
    const Row rows[] = {
        {site_ + "sized/65536", no_information, "64 KiB with its length: read (and found to be no product file)"},
        {site_ + "sized/65537", failed(site_ + "sized/65537", 1001, http_status_text(1001)),
         "one byte more: not read"},
        {site_ + "close/70000", failed(site_ + "close/70000", 1001, http_status_text(1001)),
         "more, up to the close"},
        {site_ + "chunked/70000?c=4096", failed(site_ + "chunked/70000?c=4096", 1001, http_status_text(1001)),
         "more, in chunks"},
        {https_expired, failed(https_expired, 1011, std::string(http_status_text(1011)) + ": certificate has expired"),
         "an expired certificate, named"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        update_product_file_url_set(str(row.url));
        EXPECT_EQ(check_for_update(owner(), UPDATE_NO_BUSY_WINDOW), UPDATE_UNKNOWN);
        const std::vector<std::string> shown = windows();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].substr(0, row.box.size()), row.box);
    }
}

// The revision history goes through the progress dialog's request: it is
// read up to 1 MiB (a text file of release notes), and a history the
// server's certificate keeps from us says why, as the product file does.
TEST_F(UpdateCheckLimits, TheRevisionHistoryIsReadUpTo1MiBAndARefusedCertificateSaysWhy)
{
    ASSERT_TRUE(tls_trust_store_set(peers.value("PEERS_CA").c_str()));
    const std::string failed = "error Error|Failed to download the revision history.\r\n\r\n";
    struct Row {
        std::string site; // the maker's web site, below which the history lies
        std::string history;
        std::string box; // the one window between the two New Version boxes, or its beginning
        size_t length;   // that window's whole length
        const char* note;
    };
    const std::string shown_text = "text Revision History|";
    const std::string tls_site = "https://localhost:";
    const Row rows[] = {
        {site_, "sized/1048576", shown_text + "0123456789", shown_text.size() + 1048576, "1 MiB: shown"},
        {site_, "sized/1048577", failed + http_status_text(1001), 0, "one byte more, with its length"},
        {site_, "close/1048577", failed + http_status_text(1001), 0, "one byte more, up to the close"},
        {site_, "chunked/1048577?c=65536", failed + http_status_text(1001), 0, "one byte more, in chunks"},
        {tls_site + peers.value("TLS_EXPIRED_PORT") + "/", "history.txt",
         failed + http_status_text(1011) + ": certificate has expired", 0, "an expired certificate, named"},
        {tls_site + peers.value("TLS_WRONG_HOST_PORT") + "/", "history.txt",
         failed + http_status_text(1011) + ": hostname mismatch", 0, "a certificate for another name, named"},
        {site_, "status/404", failed + http_status_text(404), 0, "no history there: the status alone"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        product_info.maker_web_site = row.site.c_str();
        shown().buttons = {UPDATE_BUTTON_HISTORY};
        EXPECT_EQ(check("[CurrentVersion]\r\nOstrel=21.1\r\n[History]\r\n37129=" + row.history + "\r\n",
                        UPDATE_NO_BUSY_WINDOW),
                  UPDATE_BOX_CLOSED);
        const std::vector<std::string> seen = windows();
        ASSERT_EQ(seen.size(), 3u);
        EXPECT_EQ(seen[0], k_new_box);
        EXPECT_EQ(seen[1].substr(0, row.box.size()), row.box);
        EXPECT_EQ(seen[1].size(), row.length > 0 ? row.length : row.box.size());
        EXPECT_EQ(seen[2], k_new_box);
    }
    product_info.maker_web_site = site_.c_str();
}
