// The update check without a server: the versions it accepts, addresses
// joined below the maker's web site, the settings, and the checks that end
// before or at the fetch (no owner, no address, nothing listening).

#include "system/report/kx_update_check.h"

#include "net/kx_http_request.h"

#include "tests/system/report/feedback_support.h"

#include <gtest/gtest.h>

using namespace kx;
using namespace report_test;

namespace {

TEST(UpdateVersion, OnlyDigitsAndSingleDotsAreAccepted)
{
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"21.0", true},        {"21", true},          {"21.1.3.4", true},    {"0", true},
        {"123456789.1", true}, {"1234567890", false}, {"", false},         {" ", false},
        {"21.1b", false},      {"21..1", false},      {".21", false},        {"21.", false},
        {"-21", false},        {"../../x", false},    {"21.1 ", false},      {"21,1", false},
        {"21.1\r\n", false},   {"v21", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(update_version_is_valid(str(c.text)), c.valid);
    }
    // 64 characters at most.
    std::string long_version = "1";
    while (long_version.size() < 63)
        long_version += ".1";
    EXPECT_TRUE(update_version_is_valid(str(long_version)));
    EXPECT_FALSE(update_version_is_valid(str(long_version + ".1")));
}

TEST(UpdateSiteJoin, ExactlyOneSlashBetweenSiteAndName)
{
    const struct {
        const char* site;
        const char* name;
        const char* url;
    } cases[] = {
        {"https://www.quorvanta.example/", "rh37129.txt", "https://www.quorvanta.example/rh37129.txt"},
        {"https://www.quorvanta.example", "rh37129.txt", "https://www.quorvanta.example/rh37129.txt"},
        {"https://www.quorvanta.example/", "/rh37129.txt", "https://www.quorvanta.example/rh37129.txt"},
        {"https://www.quorvanta.example//", "//a/b.txt", "https://www.quorvanta.example/a/b.txt"},
        {"http://h/dl/", "setup21.exe", "http://h/dl/setup21.exe"},
        {"https://h/", "", ""},
        {nullptr, "setup.exe", "/setup.exe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text(update_site_join(c.site, str(c.name))), c.url);
    }
}

class UpdateCheck : public ReportTest {};

TEST_F(UpdateCheck, TheAddressIsASettingOverTheProductRecord)
{
    EXPECT_EQ(text(update_product_file_url()), "https://www.quorvanta.example/products/current.ini");
    update_product_file_url_set(str("http://127.0.0.1:1/current.ini"));
    EXPECT_EQ(text(update_product_file_url()), "http://127.0.0.1:1/current.ini");
    update_product_file_url_set(String());
    EXPECT_EQ(text(update_product_file_url()), "https://www.quorvanta.example/products/current.ini");
    // A framework without a product record has no address at all.
    product_info.product_info_file_address = nullptr;
    EXPECT_EQ(update_product_file_url().length, 0);
}

TEST_F(UpdateCheck, NothingToAskEndsAtOnce)
{
    EXPECT_EQ(check_for_update(nullptr, 0), UPDATE_UNKNOWN);
    product_info.current_version_key = "";
    EXPECT_EQ(check_for_update(owner(), 0), UPDATE_UNKNOWN);
    product_info.current_version_key = "CurrentVersion";
    product_info.product_info_file_address = nullptr;
    EXPECT_EQ(check_for_update(owner(), 0), UPDATE_UNKNOWN);
    EXPECT_TRUE(windows().empty());
}

TEST_F(UpdateCheck, AFailedFetchSaysWhyUnlessSilenced)
{
    // Nothing listens on port 1 of the loopback address.
    update_product_file_url_set(str("http://127.0.0.1:1/current.ini"));
    EXPECT_EQ(check_for_update(owner(), 0), UPDATE_UNKNOWN);
    const std::vector<std::string> seen = windows();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], "busy Check For Update|Determining newest version...");
    EXPECT_EQ(seen[1], "busy closed");
    EXPECT_EQ(seen[2], "error Error|Unable to fetch product information file:\r\nhttp://127.0.0.1:1/current.ini\r\n"
                       "HTTP status code: " + std::to_string(HTTP_ERROR_CONNECT) + " (" +
                       http_status_text(HTTP_ERROR_CONNECT) + ")\r\nThe most recent version cannot be determined.");
    EXPECT_EQ(shown().cursor_depth, 0);

    EXPECT_EQ(check_for_update(owner(), UPDATE_NO_FAILURE_MESSAGES | UPDATE_NO_BUSY_WINDOW), UPDATE_UNKNOWN);
    EXPECT_TRUE(windows().empty());
    EXPECT_TRUE(opened().empty());
}

} // namespace
