// The S/MIME settings group headless over certificates made by openssl in
// a temporary owner-only "MY" and in PKCS#12 files from `openssl pkcs12
// -export`: the layout of its dependents, the enabled states, the hidden
// encryption option, each problem's balloon at the control to fix, the
// Test verdicts (expired, not yet valid, good) and the Info rows against
// `openssl x509`. Every box is answered from its shown hook.

#include "dialogs/kx_smime_settings_control.h"

#include "tests/dialogs/long_operation_world.h"
#include "tests/support/fake_opener.h"
#include "tests/support/file_text.h"
#include "tests/support/test_world.h"

#include "controls/table/kx_table.h"
#include "dialogs/kx_prompt_windows.h"
#include "dialogs/kx_table_window.h"
#include "message/kx_smime.h"
#include "platform/security/pf_crypt.h"
#include "system/config/kx_config.h"
#include "tests/support/command_output.h"

#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace kx {
namespace {

using long_operation_test::g_boxes;
using long_operation_test::LongOperationTest;
using test_world::read_all;
using test_world::write_file;

// Tests the S/MIME settings control against certificates issued by a small certificate authority
// that openssl builds in a temporary folder. That folder is made once and shared by the tests,
// while the fixture points the certificate stores at it and sets up a separate program folder with
// its own configuration key before each one. The tests choose a certificate by file or by subject,
// call the control's methods directly, and read the outcome from its balloon, from g_boxes or from
// g_info_rows. A hook copies the rows of the Info window and closes it, so that info() returns.
std::string s_of(const String& s) { return s.data && s.length > 0 ? std::string(s.data, size_t(s.length)) : ""; }
// Makes a path one word for the shell; the text must not contain a single quote itself.
std::string quote(const std::string& s) { return "'" + s + "'"; }
// Returns the status of the shell, 0 when every command joined by && worked. The parentheses put
// the output of the whole chain into log.txt, and as the cd comes first that file lies in dir,
// where SetUp reads it to explain a failure.
int sh(const std::string& dir, const std::string& command)
{
    return std::system(("cd " + quote(dir) + " && ( " + command + " ) >>log.txt 2>&1").c_str());
}
// Writes the time in UTC as openssl's -startdate and -enddate options take it; time 0 gives
// 19700101000000Z.
std::string utc_stamp(std::time_t t)
{
    char buf[32];
    std::tm tm;
    gmtime_r(&t, &tm);
    std::strftime(buf, sizeof buf, "%Y%m%d%H%M%SZ", &tm);
    return buf;
}

struct Pki {
    std::string dir;
    // Stays false unless every openssl step succeeded; SetUp refuses to go on without it.
    bool ok = false;
    // When the "future" certificate becomes valid, kept so that a test can work out the date the
    // message must show.
    std::time_t future_from = 0;
};

// A test root and people issued by it: alice (good), expired, future (valid
// from tomorrow), nomail (no e-mail name); PKCS#12 files of alice with a
// password, and a truncated one.
const Pki& pki()
{
    // Built on first use and kept for the whole run, since making the RSA keys is slow and the
    // tests only read the results.
    static Pki p;
    static bool made = false;
    if (made)
        return p;
    // Set before the work starts, so a failed attempt is not repeated: later callers get the same
    // object with ok still false.
    made = true;
    p.dir = test_world::temp_folder("smime-group-");
    // The policy demands only a common name, which lets a person without an e-mail address be
    // issued. The "smime" section copies the subject's address into the alternative name, while
    // "plain" has neither that nor the e-mail usage.
    write_file(p.dir + "/ca.cnf",
               "[ca]\ndefault_ca = test_ca\n[test_ca]\ndir = .\ndatabase = index.txt\nnew_certs_dir = .\n"
               "serial = serial\ndefault_md = sha256\npolicy = any\nunique_subject = no\n"
               "[any]\ncommonName = supplied\nemailAddress = optional\n"
               "[smime]\nbasicConstraints = CA:FALSE\nkeyUsage = critical,digitalSignature,keyEncipherment\n"
               "extendedKeyUsage = emailProtection\nsubjectAltName = email:copy\n"
               "[plain]\nbasicConstraints = CA:FALSE\nkeyUsage = critical,digitalSignature\n");
    // Makes a key and a request in the main folder, then signs the request from inside cadb,
    // because the configuration gives its database and serial file relative to the current folder.
    // That is why the other paths there begin with "../".
    auto person = [&](const std::string& name, const std::string& subject, const std::string& dates,
                      const std::string& ext) {
        return sh(p.dir, "openssl req -newkey rsa:2048 -nodes -keyout " + name + ".key -out " + name + ".csr -subj '" +
                             subject + "' && cd cadb && openssl ca -batch -notext -config ../ca.cnf -extensions " +
                             ext + " -cert ../ca.pem -keyfile ../ca.key " + dates + " -in ../" + name +
                             ".csr -out ../" + name + ".pem") == 0;
    };
    const std::time_t now = std::time(nullptr);
    // 86400 + 3600 = 90000 seconds, or 25 hours, ahead, so the certificate is still not valid
    // however long the tests take within that time.
    p.future_from = now + 86400 + 3600;
    // The chain stops at the first step that fails, and the order matters: the root and the cadb
    // files must exist before anyone is issued, and alice before her PKCS#12 file. The truncated
    // file is the first 600 bytes of the good one.
    p.ok = sh(p.dir, "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 3650 -subj "
                     "'/CN=Ostrel Test Root/O=Ostrel Tests/C=US/ST=Oregon/L=Portland' -addext "
                     "basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign && mkdir -p "
                     "cadb && touch cadb/index.txt && echo 1000 > cadb/serial") == 0 &&
           person("alice", "/CN=Alice Example/emailAddress=alice@example.com", "-days 365", "smime") &&
           person("expired", "/CN=Alice Expired/emailAddress=alice@example.com",
                  "-startdate " + utc_stamp(now - 400 * 86400) + " -enddate " + utc_stamp(now - 30 * 86400),
                  "smime") &&
           person("future", "/CN=Future Example/emailAddress=future@example.com",
                  "-startdate " + utc_stamp(p.future_from) + " -enddate " + utc_stamp(now + 400 * 86400), "smime") &&
           person("nomail", "/CN=No Mail", "-days 365", "plain") &&
           sh(p.dir, "openssl pkcs12 -export -in alice.pem -inkey alice.key -out alice.p12 -passout pass:Pa55-word && "
                     "head -c 600 alice.p12 > truncated.p12") == 0;
    // The owner-only "MY": each person's certificate with its key.
    mkdir((p.dir + "/MY").c_str(), 0700);
    // Certificate and key go into one PEM file per person, readable by the owner only, so that a
    // certificate found by its subject comes with the key needed for signing.
    for (const char* name : {"alice", "expired", "future", "nomail"})
        write_file(p.dir + "/MY/" + name + ".pem", read_all(p.dir + "/" + name + ".pem") +
                                                       read_all(p.dir + "/" + name + ".key"),
                   0600);
    return p;
}

// The field and value of each row of the last Info window, in the order of the table. The tests
// use an empty list as the sign that no window appeared.
std::vector<std::pair<std::string, std::string>> g_info_rows;
// Copies the rows but leaves the window open, for the test that wants to look at it once its loop
// runs. The old rows are dropped first, so two windows do not mix.
void info_rows_record(TableWindow& w)
{
    g_info_rows.clear();
    for (int r = 0; r < w.table.row_count(); r++) {
        std::string f, v;
        g_info_rows.emplace_back(w.table.cell_text_get(f, r, 0), w.table.cell_text_get(v, r, 1));
    }
}

// The usual hook: records the rows and posts OK at once, so that info() does not wait for a user.
void info_shown(TableWindow& w)
{
    info_rows_record(w);
    w.command_post(COMMAND_OK);
}

class SmimeGroupTest : public LongOperationTest {
public:
    void SetUp() override
    {
        LongOperationTest::SetUp();
        // The first test to get here pays for making the certificates. If that failed, the log of
        // the openssl commands is the message.
        ASSERT_TRUE(pki().ok) << read_all(pki().dir + "/log.txt");
        dir = pki().dir;
        // The signing and recipient stores share one folder, and the root store is the test root,
        // so the chains of the issued certificates end at a root that is accepted.
        ASSERT_TRUE(pf_cert_store_location_set("MY", (dir + "/MY").c_str()));
        ASSERT_TRUE(pf_cert_store_location_set("AddressBook", (dir + "/MY").c_str()));
        ASSERT_TRUE(pf_cert_store_location_set("ROOT", (dir + "/ca.pem").c_str()));
        // A configuration key of the test's own, so that the password is
        // kept encrypted for the moment the file is opened.
        root = test_world::temp_folder("smime-group-install-");
        // Builds the layout of an installed program, with bin beside share/korvex, because the
        // settings file is looked for relative to the program folder set below.
        ASSERT_EQ(mkdir((root + "/bin").c_str(), 0700), 0);
        ASSERT_EQ(mkdir((root + "/share").c_str(), 0700), 0);
        ASSERT_EQ(mkdir((root + "/share/korvex").c_str(), 0700), 0);
        // 56 random bytes written as 112 hex digits, in upper case and without the line end, so
        // the value fits on one line of the settings file.
        const std::string key = test_support::command_output("openssl rand -hex 56 | tr a-f A-F | tr -d '\\n'");
        write_file(root + "/share/korvex/settings.ini", "[Korvex]\nConfigurationKey=" + key + "\n");
        framework_program_folder_set((root + "/bin").c_str());
        // Must come after the settings file is written and the program folder is set. The cipher
        // check that follows proves that the key was found and accepted.
        framework_folders_init();
        ASSERT_NE(config_cipher(), nullptr);
        previous_info = SmimeSettingsControl::info_shown_hook_set(info_shown);
        g_info_rows.clear();
    }
    void TearDown() override
    {
        // Undoes what SetUp changed for the whole process: the Info hook, the program folders and
        // the store locations. The certificate folder itself is left for the next test.
        SmimeSettingsControl::info_shown_hook_set(previous_info);
        framework_folders_reset();
        framework_program_folder_set(nullptr);
        (void)pf_cert_store_location_set("MY", nullptr);
        (void)pf_cert_store_location_set("AddressBook", nullptr);
        (void)pf_cert_store_location_set("ROOT", nullptr);
        LongOperationTest::TearDown();
    }
    // Gives the control a parent, a rectangle and visibility before the layout, so that its
    // dependents have their places when a test asks about them.
    void attach(SmimeSettingsControl& c)
    {
        c.attach(&w);
        c.relayout(0);
        c.rect_set(Rect(10, 10, 600, 400));
        c.shown_set(true);
        c.layout();
    }
    void in_file(SmimeSettingsControl& c, const std::string& file, const std::string& password)
    {
        // Passes 0 and not the quiet flag, so that the change takes its normal course: the other
        // radio is cleared and the edits follow the choice.
        c.in_file_radio.checked_set(true, 0);
        c.path_edit.text_set((dir + "/" + file).c_str());
        c.password_edit.text_set(password.c_str());
    }
    // The subject need not be the full name; the control looks it up in the "MY" store. An empty
    // one is allowed here, to provoke the problem.
    void in_store(SmimeSettingsControl& c, const std::string& subject)
    {
        c.in_store_radio.checked_set(true, 0);
        c.subject_edit.text_set(subject.c_str());
    }
    // A member, so the temporary configuration exists before SetUp runs and outlives TearDown.
    test_world::ConfigFolder config{"smime-group-config-"};
    std::string dir, root;
    SmimeSettingsControl::InfoShownHook previous_info = nullptr;
};

// Covers the state of the group as first shown, how its parts follow the signing box and the two
// radios, and that encryption stays out of sight while its stored value still counts.
TEST_F(SmimeGroupTest, DependentsEnabledStatesAndTheHiddenEncryption)
{
    SmimeSettingsControl c;
    attach(c);
    EXPECT_TRUE(c.in_file_radio.is_checked()) << "the file is the default";
    EXPECT_FALSE(c.encrypt_check.is_visible()) << "never shown";
    String t;
    EXPECT_EQ(s_of(c.text_get(t)), "Sign with S/MIME");
    EXPECT_EQ(s_of(c.settings_key_get()), "SmimeSign");
    EXPECT_EQ(s_of(c.password_edit.settings_key_get()), "SmimePwd");
    EXPECT_TRUE(c.password_edit.password());
    EXPECT_STREQ(c.path_edit.help_topic_get(), "s/mime");

    auto enabled = [](Control& x) { return !x.flag_test(CONTROL_DISABLED); };
    c.checked_set(false, CHECKED_SET_QUIET);
    EXPECT_FALSE(enabled(c.in_store_radio));
    EXPECT_FALSE(enabled(c.test_button));
    // Obtaining and managing certificates does not depend on signing, so these two buttons stay
    // enabled when the box is unticked.
    EXPECT_TRUE(enabled(c.obtain_button));
    EXPECT_TRUE(enabled(c.manage_button));
    c.checked_set(true, CHECKED_SET_QUIET);
    EXPECT_TRUE(enabled(c.info_button));
    EXPECT_TRUE(enabled(c.path_edit));
    EXPECT_TRUE(enabled(c.password_edit));
    EXPECT_FALSE(enabled(c.subject_edit));
    // Choosing the store swaps the edits: the subject opens, the path closes, and the file radio
    // is cleared without being touched here.
    c.in_store_radio.checked_set(true, 0);
    EXPECT_FALSE(c.in_file_radio.is_checked());
    EXPECT_TRUE(enabled(c.subject_edit));
    EXPECT_FALSE(enabled(c.path_edit));

    // A stored encryption choice still applies, unseen: flags 0.
    c.encrypt_check.checked_set(true, CHECKED_SET_QUIET);
    in_file(c, "alice.p12", "Pa55-word");
    // Starts at a value that is not expected, so that the 0 checked below must have been written
    // by the call.
    uint32_t flags = 99;
    SmimeStore signing, recipients;
    SmimeCertificate signer;
    ASSERT_TRUE(c.signing_parameters(flags, signing, recipients, signer)) << s_of(c.balloon_text);
    EXPECT_EQ(flags, 0u);
    // The signer comes out of the password-protected file, so the address also proves that the
    // password reached the loader.
    EXPECT_EQ(s_of(signer.email()), "alice@example.com");
}

// Runs each way of choosing a certificate wrongly through both Test and Info. Both must stop at
// the same problem: Test with a balloon at the control to correct, Info without opening its
// window, and neither with a box.
TEST_F(SmimeGroupTest, EachProblemIsABalloonAtTheControlToFix)
{
    SmimeSettingsControl c;
    attach(c);
    // Signing off: Test loads nothing.
    c.test();
    EXPECT_EQ(s_of(c.balloon_text), "S/MIME is not enabled.");
    EXPECT_EQ(c.balloon_at, &c);
    c.checked_set(true, CHECKED_SET_QUIET);

    const std::string load_failed = "Failed to load the S/MIME certificate.  Either the file is not a valid "
                                    "certificate, or the password is incorrect.";
    struct Case {
        const char* name;
        // Brings the control into the faulty state. The file and store cases set their own radio,
        // so they do not depend on the case before.
        std::function<void(SmimeSettingsControl&)> set;
        std::string text;
        Control* SmimeSettingsControl::*at;
    };
    const std::vector<Case> cases = {
        {"wrong password", [&](SmimeSettingsControl& x) { in_file(x, "alice.p12", "wrong"); }, load_failed,
         nullptr},
        {"truncated file", [&](SmimeSettingsControl& x) { in_file(x, "truncated.p12", "Pa55-word"); }, load_failed,
         nullptr},
        {"missing file", [&](SmimeSettingsControl& x) { in_file(x, "missing.p12", ""); },
         "The S/MIME certificate file does not exist.", nullptr},
        {"no subject", [&](SmimeSettingsControl& x) { in_store(x, ""); }, "You must specify the subject name.",
         nullptr},
        {"unknown subject", [&](SmimeSettingsControl& x) { in_store(x, "Nobody"); },
         "Failed to find the subject \"Nobody\" in the system certificate store.", nullptr},
        {"no method",
         [&](SmimeSettingsControl& x) {
             // Clears both radios quietly, a state that choosing one of them does not lead to. It
             // comes last in the list, as it leaves no method chosen.
             x.in_store_radio.checked_set(false, CHECKED_SET_QUIET);
             x.in_file_radio.checked_set(false, CHECKED_SET_QUIET);
         },
         "You must choose which method is used to obtain the signing certificate.", nullptr},
    };
    // Where each balloon must point, by the name of the case: at the path for a bad file or
    // password, at the subject for a failed search, and at the first radio when there is no
    // choice.
    std::map<std::string, Control*> where = {{"wrong password", &c.path_edit},   {"truncated file", &c.path_edit},
                                             {"missing file", &c.path_edit},     {"no subject", &c.subject_edit},
                                             {"unknown subject", &c.subject_edit}, {"no method", &c.in_store_radio}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        k.set(c);
        // Cleared so that a pointer left by the previous case, often the same control, cannot
        // satisfy the check.
        c.balloon_at = nullptr;
        c.test();
        EXPECT_EQ(s_of(c.balloon_text), k.text);
        EXPECT_EQ(c.balloon_at, where[k.name]);
        // Emptied so that any row found after info() must come from a window opened by this call.
        g_info_rows.clear();
        c.info();
        EXPECT_TRUE(g_info_rows.empty()) << "no Info window after a problem";
    }
    EXPECT_TRUE(g_boxes.empty());
}

// Checks the validity verdicts by subject from the store, then the Info window for the certificate
// in the file, field by field against openssl, and last a certificate without an address.
TEST_F(SmimeGroupTest, TestVerdictsAndInfoRowsAgainstOpenssl)
{
    SmimeSettingsControl c;
    attach(c);
    c.checked_set(true, CHECKED_SET_QUIET);
    std::tm from;
    // The message gives the local date without leading zeros. tm_mon counts from 0 and tm_year
    // from 1900, so 2, 9 and 130 become "3/9/2030".
    localtime_r(&pki().future_from, &from);
    const std::string date = std::to_string(from.tm_mon + 1) + "/" + std::to_string(from.tm_mday) + "/" +
                             std::to_string(from.tm_year + 1900);
    struct Case {
        const char* subject;
        std::string box;
    };
    // The three subjects differ only in their validity period. "Future" also shows that part of a
    // name is enough to find "Future Example".
    for (const Case& k : {Case{"Alice Example", "Test S/MIME|No problems detected."},
                          Case{"Alice Expired", "Test S/MIME|The certificate has expired."},
                          Case{"Future", "Test S/MIME|The certificate is not valid until " + date}}) {
        SCOPED_TRACE(k.subject);
        // Each case expects exactly one box, so those of the case before are removed first.
        g_boxes.clear();
        in_store(c, k.subject);
        c.test();
        ASSERT_EQ(g_boxes.size(), 1u);
        EXPECT_EQ(g_boxes[0], k.box);
    }

    // Info from the .p12 file, against openssl's reading of the certificate;
    // its columns share the table's width as the window runs.
    in_file(c, "alice.p12", "Pa55-word");
    // Static because the hook lambda below has an empty capture list; it can write to these but
    // could not reach ordinary locals.
    static int field_width = 0, table_width = 0;
    // Replaces the fixture's hook, which would answer before the columns are fitted, with the one
    // that only records. The prompt hook below then has to close the window.
    const SmimeSettingsControl::InfoShownHook previous_info =
        // Answered once its loop runs, after the table is fitted.
        SmimeSettingsControl::info_shown_hook_set(info_rows_record);
    const PromptShownHook previous = prompt_shown_hook_set([](WindowBase& w) {
        // The prompt hook is given the general window type, so the cast picks out the table window
        // and leaves other windows alone.
        if (auto* t = dynamic_cast<TableWindow*>(&w)) {
            field_width = t->table.columns[0].width;
            table_width = t->table.inner_rect().right - t->table.inner_rect().left;
            w.command_post(COMMAND_OK);
        }
    });
    c.info();
    // Both hooks go back, the last one set first, so that the final info() call is answered by the
    // fixture's hook again.
    prompt_shown_hook_set(previous);
    SmimeSettingsControl::info_shown_hook_set(previous_info);
    EXPECT_GT(table_width, 0);
    // A column left at a narrow default would fail here; the Field column must take more than a
    // quarter of the table's inner width.
    EXPECT_GT(field_width, table_width / 4) << "the Field column is " << field_width << " of " << table_width;
    // A map for looking up values by field name. The order of the rows is lost in it, so the check
    // for the first row reads g_info_rows itself.
    std::map<std::string, std::string> rows(g_info_rows.begin(), g_info_rows.end());
    const std::string x509 = "openssl x509 -noout -in " + quote(dir + "/alice.pem") + " ";
    // openssl prints "serial=" before the digits; sed removes that and tr the line end, leaving
    // the bare number for an exact comparison.
    const std::string serial = test_support::command_output(x509 + "-serial | sed 's/^serial=//' | tr -d '\\n'");
    // sep_multiline writes each part of the name as "CN=..." on a line of its own. The lines are
    // then joined, so the checks search for a part instead of comparing the whole.
    const std::string subject = test_support::command_output(x509 + "-subject -nameopt sep_multiline | tr -d '\\n'");
    const std::string issuer = test_support::command_output(x509 + "-issuer -nameopt sep_multiline | tr -d '\\n'");
    EXPECT_EQ(g_info_rows.at(0).first, "Friendly Name");
    EXPECT_EQ(rows["Friendly Name"], "Alice Example");
    EXPECT_NE(subject.find("CN=" + rows["Subject"]), std::string::npos) << subject;
    EXPECT_EQ(rows["Email"], "alice@example.com");
    EXPECT_NE(issuer.find("CN=" + rows["Issuer Name"]), std::string::npos) << issuer;
    EXPECT_NE(issuer.find("O=" + rows["Issuer Organization"]), std::string::npos) << issuer;
    EXPECT_EQ(rows["Issuer Country"], "US");
    EXPECT_EQ(rows["Issuer Province"], "Oregon");
    EXPECT_EQ(rows["Issuer City"], "Portland");
    EXPECT_EQ(rows["Version"], "3");
    EXPECT_EQ(rows["Serial Number"], serial);
    EXPECT_FALSE(rows["Valid From"].empty());
    EXPECT_FALSE(rows["Valid To"].empty());

    // No e-mail name: no "Email" row.
    in_store(c, "No Mail");
    // If no window came, the rows of alice would still be in the list, and their "Email" row would
    // fail the loop below.
    c.info();
    for (const auto& row : g_info_rows)
        EXPECT_NE(row.first, "Email");
    EXPECT_FALSE(g_info_rows.empty());
}

// Replaces the system's opener with a recording one, so nothing is really launched. The page, the
// store folder and the case of a failing opener are checked in turn.
TEST_F(SmimeGroupTest, ObtainOpensThePageAndManageTheOwnerOnlyStoreFolder)
{
    test_world::FakeOpener opener("smime-opener-");
    ASSERT_FALSE(opener.folder.empty());
    SmimeSettingsControl c;
    attach(c);
    // Obtain and Manage work with signing off.
    c.obtain();
    // The record is compared as a whole list, so a second launch would fail too. The later check
    // finds the folder alone, without this page.
    EXPECT_EQ(opener.recorded(), (std::vector<std::string>{SMIME_OBTAIN_PAGE}));
    const std::string my = opener.folder + "/MY";
    // Points the store at a folder that does not exist yet, so that Manage has to create it before
    // opening it.
    ASSERT_TRUE(pf_cert_store_location_set("MY", my.c_str()));
    c.manage();
    EXPECT_EQ(opener.recorded(), (std::vector<std::string>{my + "/"})) << "the folder, opened as one";
    struct stat st{};
    ASSERT_EQ(stat(my.c_str(), &st), 0) << "the store's folder is made when missing";
    // The mask keeps only the permission bits. 0700 matters because the folder will hold private
    // keys.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // No browser: the page's address in the error box.
    setenv("FAKE_OPEN_STATUS", "3", 1);
    c.obtain();
    // Removed at once, since the environment belongs to the whole process and would make later
    // launches fail as well.
    unsetenv("FAKE_OPEN_STATUS");
    // Exactly one box: the two launches that worked opened none.
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], std::string("Error|Failed to open a browser.  Go to ") + SMIME_OBTAIN_PAGE);
}

} // namespace
} // namespace kx
