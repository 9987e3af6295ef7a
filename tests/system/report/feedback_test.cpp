// The feedback form without a server: the summary line and the system
// report (two monitors, Word and Internet Explorer present or not, the
// skin), the checks of the Send button, the mail link handed to the opener,
// and the buttons that only open a page.

#include "system/report/kx_feedback.h"

#include "platform/win/pf_win_monitor.h"
#include "system/gdi/kx_screen.h"
#include "system/os/kx_os_version.h"
#include "system/registry/kx_registry_key.h"

#include "tests/system/report/feedback_support.h"

#include <gtest/gtest.h>

using namespace kx;
using namespace report_test;

namespace {

// Drives the feedback form's functions in-process and compares the text they build, the boxes they
// show and the links they open. ReportTest supplies the product record and the recording windows
// and opener; this fixture adds a monitor table and a registry folder, which the summary line and
// system report read. Tests put their input in place, call the form, then drain windows() and
// opened(), so each check sees only what came since the previous drain. A true result from
// feedback_button_run keeps the dialog up, and false closes it.
class Feedback : public ReportTest {
protected:
    void SetUp() override
    {
        ReportTest::SetUp();
        // The null table stands for the default single 1920x1080 monitor that the first report
        // test expects. monitors_read must follow each change of the table, so that the report
        // sees the new one.
        pf_monitors_set(nullptr, 0);
        monitors_read();
    }
    void TearDown() override
    {
        // The hook and the monitor table are global to the process, so both are reset here, or the
        // next test's report would show this test's skin and screens.
        system_report_skin_hook_set(nullptr);
        pf_monitors_set(nullptr, 0);
        monitors_read();
        ReportTest::TearDown();
    }

    // An empty name writes the key's default value, which is where CurVer keeps its text.
    static void registry_value(uintptr_t root, const char* key, const char* name, const char* value)
    {
        RegistryKey r;
        ASSERT_NE(r.open(root, key, 0, REGKEY_ACCESS_WRITE), 0);
        ASSERT_TRUE(r.set_string(name, value));
        r.close_all();
    }

    // As a member it is built before SetUp and anew for each test. The report without Internet
    // Explorer or Word relies on finding neither version in the registry.
    test_world::ConfigFolder registry{"report-registry"};
};

// Built from the running system's own values, so the tests pin the layout and not a version: major
// 10, minor 0, build 19045 would end in " (10.0.19045)".
std::string windows_part()
{
    const OsVersionInfo& os = os_version_info();
    return text(os_version_text()) + " (" + std::to_string(os.major) + "." + std::to_string(os.minor) + "." +
           std::to_string(os.build) + ")";
}

// With no versions found, the summary ends at the Windows part and the report keeps an empty "IE:"
// line, but the Office line is left out altogether.
TEST_F(Feedback, SummaryLineAndReportWithoutInternetExplorerOrWord)
{
    EXPECT_EQ(text(product_summary_line()), "Ostrel 21.0 Standard Edition, " + windows_part());

    String report;
    // Text already in the string must survive, which shows that the report is appended.
    report.set("before\r\n", KX_ALL);
    system_report_append(report);
    // Comparing the whole text also catches an extra, missing or misplaced line. Rectangles are
    // printed with their last pixel included, so a width of 1920 gives 0 to 1919.
    EXPECT_EQ(text(report), "before\r\n"
                            "OS: " + text(os_version_text()) + "\r\n"
                            "IE: \r\n"
                            "Language: English (United States)\r\n"
                            "Locale: 0x0409  Codepage: 1252\r\n"
                            "Screen: " + std::to_string(screen_width()) + "x" + std::to_string(screen_height()) +
                                "x" + std::to_string(screen_colour_depth()) + "\r\n"
                            "DPI: " + std::to_string(screen_dpi_x()) + " " + std::to_string(screen_dpi_y()) + "\r\n"
                            "Monitor 1: position=0,0,1919,1079 deskspace=0,0,1919,1039\r\n"
                            "Skin: \r\n");
}

TEST_F(Feedback, ReportWithInternetExplorerWordTwoMonitorsAndASkin)
{
    ASSERT_FALSE(registry.path.empty());
    registry_value(PF_HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Internet Explorer", "Version", "11.0.19041.1");
    registry_value(PF_HKEY_CLASSES_ROOT, "Word.Application\\CurVer", "", "Word.Application.16");
    // Right and bottom edges are exclusive here: the second monitor spans 1920 to 3200 and is
    // reported as 1920 to 3199. Its work area starts 60 pixels further right, so a report that
    // mixed up the two rectangles would fail.
    const PfMonitorDesc two[] = {
        {{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96, 0, true},
        {{1920, 0, 3200, 1024}, {1980, 0, 3200, 1024}, 144, 160, false},
    };
    ASSERT_TRUE(pf_monitors_set(two, 2));
    monitors_read();
    system_report_skin_hook_set([] { return str("Slate"); });

    EXPECT_EQ(text(product_summary_line()), "Ostrel 21.0 Standard Edition, " + windows_part() + ", IE 11.0.19041.1");
    String report;
    system_report_append(report);
    const std::string r = text(report);
    // One unbroken search string proves that the Office line sits directly between IE and
    // Language, and that "Word.Application.16" becomes "16 (2016)".
    EXPECT_NE(r.find("IE: 11.0.19041.1\r\nOffice: 16 (2016)\r\nLanguage: "), std::string::npos) << r;
    EXPECT_NE(r.find("\r\nMonitor 1: position=0,0,1919,1079 deskspace=0,0,1919,1039\r\n"
                     "Monitor 2: position=1920,0,3199,1023 deskspace=1980,0,3199,1023\r\n"
                     "Skin: Slate\r\n"),
              std::string::npos)
        << r;
    EXPECT_EQ(r.find("Monitor 3"), std::string::npos);
}

TEST_F(Feedback, SendChecksTheMessageAndTheAddressFirst)
{
    // Nothing may leave in these cases: no endpoint, no support address.
    feedback_form_url_set(str("http://127.0.0.1:1/never"));
    // An empty sender is allowed, so the first row fails for its message alone. The line break
    // rows matter because an address goes into mail headers, where CR LF would start a new one
    // such as Bcc. The last row shows that a trailing newline is refused, not trimmed off.
    const struct {
        const char* sender;
        std::u16string message;
        const char* error; // null: the send goes ahead
    } cases[] = {
        {"", u"", "Message body is empty."},
        {"me@example.test", u"", "Message body is empty."},
        {"not an address", u"hello", "The email address is not legal syntax."},
        {"me@example.test\r\nBcc: all@example.test", u"hello", "The email address is not legal syntax."},
        {"me@example.test\n", u"hello", "The email address is not legal syntax."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sender);
        EXPECT_TRUE(feedback_button_run(owner(), FEEDBACK_BUTTON_SEND, str(c.sender), wide(c.message)));
        // windows() empties the log, so each row must produce exactly one box of its own.
        EXPECT_EQ(windows(), std::vector<std::string>{std::string("error Error|") + c.error});
    }
    EXPECT_TRUE(opened().empty());
}

// The empty addresses go straight to feedback_send, where they mean "none". Through the settings,
// an empty value would select the product record's address instead.
TEST_F(Feedback, NoEndpointAndNoSupportAddressSendsNothing)
{
    // A message of blanks is a message; with nowhere to send it the dialog
    // closes without a word.
    EXPECT_FALSE(feedback_send(owner(), String(), str("   "), String(), String()));
    EXPECT_TRUE(windows().empty());
}

TEST_F(Feedback, SettingsFallBackToTheProductRecord)
{
    EXPECT_EQ(text(feedback_form_url()), "https://forms.quorvanta.example/submit");
    EXPECT_EQ(text(feedback_support_address()), "support@quorvanta.example");
    // A set value wins over the record. ReportTest's TearDown empties both settings again, which
    // brings the fallback back for the next test.
    feedback_form_url_set(str("http://127.0.0.1:8/form"));
    feedback_support_address_set(str("help@example.test"));
    EXPECT_EQ(text(feedback_form_url()), "http://127.0.0.1:8/form");
    EXPECT_EQ(text(feedback_support_address()), "help@example.test");
}

TEST_F(Feedback, MailLinkAndPagesGoToTheOpener)
{
    // Spaces become %20 while the comma stays as it is. The prefix stops before the Windows part,
    // which differs between machines, so the links are only checked for how they start.
    const std::string subject = "Feedback%20-%20Ostrel%2021.0%20Standard%20Edition,%20";
    EXPECT_TRUE(feedback_mail_link(str("help@example.test")));
    std::vector<std::string> links = opened();
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].rfind("mailto:help@example.test?subject=" + subject, 0), 0u) << links[0];
    // Only printable ASCII reaches the opener: the subject is encoded whole.
    for (char c : links[0])
        EXPECT_TRUE(c > 32 && c < 127) << links[0];

    // A blank address is the support address; the Open Email Client button
    // closes the dialog.
    EXPECT_TRUE(feedback_mail_link(str("  ")));
    EXPECT_FALSE(feedback_button_run(owner(), FEEDBACK_BUTTON_MAIL_CLIENT, String(), String()));
    // Holds both links, one from the direct call and one from the button, since the log was last
    // drained before either.
    links = opened();
    ASSERT_EQ(links.size(), 2u);
    for (const std::string& link : links)
        EXPECT_EQ(link.rfind("mailto:support@quorvanta.example?subject=" + subject, 0), 0u) << link;

    // Visit Support Site shows the dialog again; Cancel closes it.
    EXPECT_TRUE(feedback_button_run(owner(), FEEDBACK_BUTTON_SUPPORT_SITE, String(), String()));
    EXPECT_EQ(opened(), std::vector<std::string>{"https://www.quorvanta.example/support/"});
    // Cancel drops the typed message without checking it or showing a box.
    EXPECT_FALSE(feedback_button_run(owner(), FEEDBACK_BUTTON_CANCEL, String(), wide(u"typed")));
    EXPECT_TRUE(opened().empty());
    EXPECT_TRUE(windows().empty());
}

TEST_F(Feedback, CheckForUpdateShowsTheDialogAgainUnlessADownloadWasOffered)
{
    // Nothing listens on port 1: the check ends with its failure box.
    update_product_file_url_set(str("http://127.0.0.1:1/current.ini"));
    EXPECT_TRUE(feedback_button_run(owner(), FEEDBACK_BUTTON_CHECK_UPDATE, String(), String()));
    // Other windows may be recorded before the failure, so only the last entry is checked, and
    // only its start.
    const std::vector<std::string> seen = windows();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().rfind("error Error|Unable to fetch product information file:", 0), 0u) << seen.back();
}

} // namespace
