/*
 * Pins down the values of the program's product record and checks that installing it fills the
 * framework's record. The first test compares the program's record with literal values, so a
 * change to the record has to be repeated here. The second runs the install in a child process,
 * because the framework's record is global and has to be seen while still empty. The child reports
 * its finding through its exit code.
 */
#include "client/product_info.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace ostrel;
using kx::ProductInfo;
using testing::HasSubstr;

namespace {

TEST(ProductInfo, TheProgramsValues)
{
    const ProductInfo& p = program_product_info;
    static const struct {
        const char* field;
        const char* value;
        const char* expected;
    } rows[] = {
        {"support invitation", p.support_invitation,
         "If you need assistance or have a suggestion, please let us know!  We offer free email support."},
        {"company name", p.company_name, "Quorvanta Corporation"},
        {"maker's short name", p.maker_short_name, "Quorvanta"},
        {"edition", p.edition_name, "Standard Edition"},
        {"crash report header", p.crash_report_header, "X-Quorvanta-Internal: 2"},
        {"feedback header", p.feedback_header, "X-Quorvanta-Internal: 1"},
        {"product name", p.product_name, "Ostrel"},
        {"product short form", p.product_short_form, "O"},
        {"revision history file", p.revision_history_file, "rh37129.txt"},
        {"version", p.version_text, "21.0"},
        {"current version key", p.current_version_key, "CurrentVersion"},
        {"installer key", p.installer_key, "Installer"},
        {"history key", p.history_key, "History"},
    };
    for (const auto& row : rows) {
        // Names the field in a failure, since every row fails at the same line.
        SCOPED_TRACE(row.field);
        EXPECT_STREQ(row.value, row.expected);
    }
    // Building a string from a null pointer is undefined, so the test has to stop here if the
    // pointer is not set.
    ASSERT_NE(p.maker_short_name_w, nullptr);
    EXPECT_EQ(std::u16string(p.maker_short_name_w), u"Quorvanta");
    EXPECT_EQ(p.catalogue_number, 37129u);
    EXPECT_EQ(p.portable, 0); // found out at the start, never assumed

    // The maker's addresses are set, the crash reports and the feedback go
    // to one form service, and nothing points at a real host by default.
    const char* const addresses[] = {
        p.maker_web_site,        p.technical_support_address, p.crash_report_form_address,
        p.feedback_form_address, p.speller_download_page,     p.support_address,
        p.support_page,          p.product_info_file_address, p.product_page_address,
    };
    for (const char* address : addresses) {
        ASSERT_NE(address, nullptr);
        EXPECT_THAT(address, HasSubstr("quorvanta.example"));
    }
    // Compares the text, so the two fields may point to different copies of the same address.
    EXPECT_STREQ(p.crash_report_form_address, p.feedback_form_address);
}

// Runs in the child and ends it in every case. Exit code 2 means the record was already filled
// before the install, 1 that a compared field differs and 0 that they all agree.
void install_child()
{
    // Nothing of the program's has run yet in this process.
    if (kx::product_info.product_name || kx::product_info.company_name)
        std::exit(2);
    program_product_info_install();
    const ProductInfo& p = kx::product_info;
    const ProductInfo& q = program_product_info;
    // The text fields are compared as pointers, so the installed record must point to the same
    // strings as the program's; equal text at another address would fail.
    const bool same = p.support_invitation == q.support_invitation && p.maker_web_site == q.maker_web_site &&
                      p.company_name == q.company_name && p.maker_short_name_w == q.maker_short_name_w &&
                      p.technical_support_address == q.technical_support_address &&
                      p.crash_report_header == q.crash_report_header && p.product_name == q.product_name &&
                      p.revision_history_file == q.revision_history_file && p.version_text == q.version_text &&
                      p.catalogue_number == q.catalogue_number && p.history_key == q.history_key;
    std::exit(same ? 0 : 1);
}

TEST(ProductInfoDeathTest, InstallingFillsTheFrameworksRecord)
{
    // In this style the child starts the test program afresh and runs only this test, so no
    // earlier test can have filled the record.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(install_child(), testing::ExitedWithCode(0), "");
}

} // namespace
