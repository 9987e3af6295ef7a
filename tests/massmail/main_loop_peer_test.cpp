// Whole mailings through start() against the real peers (tests/peers): 200
// contacts of a recipient file with typed columns, and 200 rows of a SQLite
// table through unixODBC with the sent date stored, each sent by four
// workers into the SMTP recorder; python3's email package reads what
// arrived, sqlite3 the dates written back. The universal throttle's priming
// against unbound's test zone.

#include "massmail_test_support.h"

#include "core/runtime/kx_odbc.h"
#include "tests/support/file_text.h"
#include "tests/support/peers_env.h"
#include "tests/support/smtp_record.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

using namespace massmail_test;
using test_support::recorded_folder_name;
using test_support::recorded_messages;

namespace {

// Holds the settings that the SMTP mailings here share. Each test adds its recipient source,
// subject and body, then calls validate() and start(), and compares what the recorder holds with
// what the run reports of itself.
class PeerMailing : public SendOperation {
public:
    explicit PeerMailing(int port)
    {
        // Has to be on before the run, since log_text() reads log.collected and the tests check
        // the log through it.
        log.collect();
        from = mm_string("News <news@example.test>");
        kx::SMTP_Server server;
        server.set(mm_string("127.0.0.1"), uint32_t(port), 0, kx::String(), kx::String());
        smtp_servers.add(server);
        smtp_timeout_ms = 20000;
        ehlo_domain = mm_string("client.example.test");
        // With four workers the order of arrival is not fixed, so the tests look messages up by
        // address and never by position.
        threads = 4;
    }
    std::string log_text() const { return mm_text(log.collected); }
};

// Runs the command through the shell and returns its standard output. The exit status is dropped:
// a command that fails, or a popen that fails, shows only as short or empty text, which the
// callers' comparisons then catch.
std::string run_output(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        // Appends by the count read, as the buffer has no terminating zero.
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
            out.append(buffer, n);
        pclose(p);
    }
    return out;
}

// Each recorded message of the addresses read by python3's email package:
// "address<TAB>count<TAB>subject<TAB>body" lines, the body's line breaks
// shown as "|".
std::map<std::string, std::string> read_back(const std::string& dir, const std::vector<std::string>& addresses,
                                             const std::string& folder)
{
    // One line per address with the recorder folder of its messages. The script splits at the tab
    // and unpacks exactly two fields, so neither part may hold a tab.
    std::string list;
    for (const std::string& a : addresses)
        list += a + "\t" + dir + "/rcpt/" + recorded_folder_name(a) + "\n";
    test_world::write_file(folder + "/addresses.txt", list);
    const std::string script = folder + "/read.py";
    // Only the first file in name order is parsed, but the count covers all of them, so a second
    // copy shows as 2. An address without messages still gets a line, with count 0 and empty
    // fields. Turning line breaks into "|" keeps each message on one output line, which the split
    // below depends on.
    test_world::write_file(script, "import email, email.policy, glob, sys\n"
                                   "for line in open(sys.argv[1]):\n"
                                   "    a, d = line.rstrip('\\n').split('\\t')\n"
                                   "    files = sorted(glob.glob(d + '/*.eml'))\n"
                                   "    if not files:\n"
                                   "        print(a + '\\t0\\t\\t'); continue\n"
                                   "    m = email.message_from_binary_file(open(files[0], 'rb'), policy=email.policy.default)\n"
                                   "    body = m.get_body(('plain',)).get_content().replace('\\r\\n', '|').replace('\\n', '|')\n"
                                   "    print('%s\\t%d\\t%s\\t%s' % (a, len(files), m['subject'], body))\n");
    std::map<std::string, std::string> out;
    const std::string text = run_output("python3 '" + script + "' '" + folder + "/addresses.txt'");
    size_t start = 0;
    while (start < text.size()) {
        // A last line without a newline is still taken, as the end then falls back to the text's
        // size.
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        // Splits at the first tab only: "a@x<TAB>1<TAB>Hello<TAB>Hi|" is stored under "a@x" as
        // "1<TAB>Hello<TAB>Hi|". A line without a tab is dropped.
        const size_t tab = line.find('\t');
        if (tab != std::string::npos)
            out[line.substr(0, tab)] = line.substr(tab + 1);
        start = end + 1;
    }
    return out;
}

} // namespace

TEST(MainLoopPeer, TwoHundredContactsOfARecipientFileArriveOnceWithTheirValues)
{
    const test_peers::PeersEnv& peers = test_peers::env();
    ASSERT_TRUE(peers.ok()) << peers.error;
    const std::string folder = test_world::temp_folder("main_loop_peer");
    std::vector<std::string> addresses;
    // The "{n}" types the column and is not part of its name: the body merges it as [[Number]].
    std::string csv = "Email,Name,Number{n}\r\n";
    for (int i = 1; i <= 200; ++i) {
        // The expected count of 1 holds only if nothing else was ever sent to the address, so each
        // recipient gets one of its own.
        addresses.push_back(test_support::unique_address("e2e-file"));
        csv += addresses.back() + ",Member " + std::to_string(i) + "," + std::to_string(i) + "\r\n";
    }
    test_world::write_file(folder + "/list.csv", csv);
    PeerMailing op(peers.port("SMTP_PORT"));
    op.recipient_files = mm_string(folder + "/list.csv");
    op.simple_merge = mm_string("Email");
    op.subject = mm_string("Hello [[Name]]");
    op.text_body = mm_string("Dear [[Name]],\r\nyour number is [[Number]].\r\n");
    ASSERT_TRUE(op.validate()) << mm_text(op.log.error_text);
    ASSERT_EQ(op.start(), 0) << mm_text(op.log.error_text);
    // This is the sender's own count; read_back() then checks the same mailing from the recorder's
    // side.
    EXPECT_EQ(op.message_successes, 200) << op.log_text().substr(0, 3000);
    const auto got = read_back(peers.value("SMTP_DIR"), addresses, folder);
    // The script prints a line even for an address that got nothing, so a wrong size means the
    // script failed, while a lost message fails in the comparison below. It also keeps at() from
    // throwing there.
    ASSERT_EQ(got.size(), 200u);
    for (int i = 1; i <= 200; ++i) {
        const std::string who = "Member " + std::to_string(i);
        // For i = 7 the expected value is count 1, subject "Hello Member 7" and body "Dear Member
        // 7,|your number is 7.|".
        EXPECT_EQ(got.at(addresses[size_t(i - 1)]),
                  "1\tHello " + who + "\tDear " + who + ",|your number is " + std::to_string(i) + ".|")
            << addresses[size_t(i - 1)];
    }
    const std::string text = op.log_text();
    EXPECT_NE(text.find("\r\n----- Operation Parameters ------\r\n"), std::string::npos);
    EXPECT_NE(text.find("Recipient Files: " + folder + "/list.csv\r\n"), std::string::npos);
    EXPECT_NE(text.find("Threads: 4\r\n"), std::string::npos);
    EXPECT_NE(text.find("All emails have been built: 200 recipients, 0 rejected"), std::string::npos);
    // The framed closing report.
    EXPECT_NE(text.find("\r\n**********"), std::string::npos);
    // On failure only the last 1500 characters are printed, where the closing report stands. The
    // size is compared first because the unsigned subtraction would wrap on a shorter log.
    EXPECT_NE(text.find("* Elapsed time: "), std::string::npos) << text.substr(text.size() > 1500 ? text.size() - 1500 : 0);
}

TEST(MainLoopPeer, TwoHundredRowsOfASqliteTableAreSentAndDated)
{
    const test_peers::PeersEnv& peers = test_peers::env();
    ASSERT_TRUE(peers.ok()) << peers.error;
    // unixODBC finds its driver and data source files through these two variables, so they are set
    // before the environment is bound.
    setenv("ODBCSYSINI", peers.value("ODBCSYSINI").c_str(), 1);
    setenv("ODBCINI", peers.value("ODBCINI").c_str(), 1);
    // The environment is global to the process, so it is bound only if nothing has done so yet.
    if (!kx::odbc_environment)
        kx::odbc_bind();
    ASSERT_NE(kx::odbc_environment, nullptr);
    const std::string folder = test_world::temp_folder("main_loop_sqlite");
    const std::string file = peers.value("ODBC_DIR") + "/loop-" + std::to_string(getpid()) + ".db";
    // A file left under the same process id would make CREATE TABLE fail.
    unlink(file.c_str());
    std::vector<std::string> addresses;
    // The sent column stays NULL in every row, so a date found there later was written by the run.
    // One transaction around the inserts spares a disk sync for each.
    std::string sql = "CREATE TABLE people(id INTEGER PRIMARY KEY, email VARCHAR(120), name VARCHAR(40), sent "
                      "DATETIME);\nBEGIN;\n";
    for (int i = 1; i <= 200; ++i) {
        addresses.push_back(test_support::unique_address("e2e-sql"));
        sql += "INSERT INTO people(id, email, name) VALUES (" + std::to_string(i) + ", '" + addresses.back() +
               "', 'Row " + std::to_string(i) + "');\n";
    }
    sql += "COMMIT;\n";
    test_world::write_file(folder + "/make.sql", sql);
    ASSERT_EQ(std::system(("sqlite3 '" + file + "' < '" + folder + "/make.sql'").c_str()), 0);

    PeerMailing op(peers.port("SMTP_PORT"));
    op.database_source = true;
    op.database_main().connection_string_set(mm_string("DRIVER={SQLite3};Database=" + file));
    op.table_name = mm_string("people");
    op.recipient_column = mm_string("email");
    op.primary_key = mm_string("id");
    op.store_sent_date = true;
    op.sent_date_column = mm_string("sent");
    op.subject = mm_string("Hello [[name]]");
    op.text_body = mm_string("Dear [[name]], row [[id]].\r\n");
    ASSERT_TRUE(op.validate()) << mm_text(op.log.error_text);
    ASSERT_EQ(op.start(), 0) << mm_text(op.log.error_text) << op.log_text().substr(0, 4000);
    EXPECT_EQ(op.message_successes, 200);
    const auto got = read_back(peers.value("SMTP_DIR"), addresses, folder);
    ASSERT_EQ(got.size(), 200u);
    for (int i = 1; i <= 200; ++i) {
        const std::string who = "Row " + std::to_string(i);
        EXPECT_EQ(got.at(addresses[size_t(i - 1)]), "1\tHello " + who + "\tDear " + who + ", row " + std::to_string(i) + ".|");
    }
    const std::string text = op.log_text();
    EXPECT_NE(text.find("Executing database SELECT statement:\r\n"), std::string::npos);
    // No custom SELECT is set here, so these are the columns of the run's own statement, in table
    // order.
    EXPECT_NE(text.find("Columns in result set: id, email, name, sent\r\n"), std::string::npos) << text.substr(0, 4000);
    EXPECT_NE(text.find("Store Sent Date: sent\r\n"), std::string::npos);
    // NULL never matches LIKE, so only rows given a date whose year starts with 2 are counted.
    const std::string dated = run_output("sqlite3 '" + file + "' \"SELECT count(*) FROM people WHERE sent LIKE '2%'\"");
    EXPECT_EQ(dated, "200\n");

    // A result set without the Recipient Column: 4, error part 20.
    PeerMailing missing(peers.port("SMTP_PORT"));
    missing.database_source = true;
    missing.database_main().connection_string_set(mm_string("DRIVER={SQLite3};Database=" + file));
    missing.table_name = mm_string("people");
    missing.recipient_column = mm_string("email");
    // Leaves out the email column that recipient_column still names.
    missing.custom_select = mm_string("SELECT id, name FROM people");
    // Validation passes, as the mismatch comes to light only once start() has the result set.
    ASSERT_TRUE(missing.validate()) << mm_text(missing.log.error_text);
    EXPECT_EQ(missing.start(), 4);
    EXPECT_EQ(missing.log.error_part, 20);
    EXPECT_EQ(mm_text(missing.log.error_text), "The Recipient Column \"email\" does not appear in the database result set.");
    unlink(file.c_str());
}

// The priming with the test zone's providers in place of ours: the domains,
// their exchangers and their addresses enter the groups, the two fixed
// groups follow, and a domain whose exchanger a primed domain shares finds
// that group.
TEST(MainLoopPeer, ThePrimingEntersTheTestZonesProviders)
{
    const test_peers::PeersEnv& peers = test_peers::env();
    ASSERT_TRUE(peers.ok()) << peers.error;
    CountingOperation op;
    kx::Vector<kx::IP_Address> servers;
    // Only the local test server is asked, so the outcome does not hang on public DNS.
    servers.add(kx::IP_Address(127, 0, 0, 1));
    op.resolver.set_servers(servers);
    op.resolver.set_port(peers.port("DNS_PORT"));
    op.resolver.mode = 0;
    op.resolver.timeout_ms = 5000;
    op.udt_count = 2;
    op.udt_seconds = 60;
    // Row 1 belongs to the second provider entry: 7 and 30000 come back below as the limit and
    // span of group 1001.
    op.provider_limits[1][0] = 7;
    op.provider_limits[1][1] = 30000;
    // Six entries, the last four empty. The ids expected below count the empty ones too: 1000 to
    // 1005 for the entries, 1006 and 1007 for the two filter groups, and 1008 as the first
    // ordinary group.
    op.udt_providers = {{{"prov1.example.test"}, {}}, {{"ties.example.test"}, {}}, {{}, {}}, {{}, {}}, {{}, {}},
                        {{}, {}}};
    op.throttle_state_reset();
    ASSERT_EQ(op.udt_prime(), 0);
    const int* prov1 = op.udt_domains.find_value(mm_string("prov1.example.test"));
    ASSERT_NE(prov1, nullptr);
    EXPECT_EQ(*prov1, 1000);
    // The exchanger's host name is filed in the same map as the domains, under the group of the
    // domain it serves.
    ASSERT_NE(op.udt_domains.find_value(mm_string("shared.prov.example.test")), nullptr);
    EXPECT_EQ(*op.udt_domains.find_value(mm_string("shared.prov.example.test")), 1000);
    ASSERT_NE(op.udt_addresses.find_value(mm_string("127.0.0.12")), nullptr);
    EXPECT_EQ(*op.udt_addresses.find_value(mm_string("127.0.0.12")), 1000);
    EXPECT_EQ(op.udt_group_ids[UDT_GROUP_SECOND_PROVIDER], 1001);
    EXPECT_EQ(op.udt_group_ids[UDT_GROUP_FILTER_A], 1006);
    EXPECT_EQ(op.udt_group_ids[UDT_GROUP_FILTER_B], 1007);
    EXPECT_EQ(op.udt_group_ids[UDT_GROUP_FIRST_ORDINARY], 1008);
    DomainThrottle* second = op.udt_throttles.find(1001);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->limit, 7);
    EXPECT_EQ(second->span, 30000u);
    // prov2 shares prov1's exchanger "shared": the same group.
    kx::String domain = mm_string("prov2.example.test");
    int rule = -1;
    // prov2 was not among the primed providers, so it can reach group 1000 only through the
    // exchanger it shares.
    DomainThrottle* t = op.domain_throttle_find(domain, rule, op.resolver, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t, op.udt_throttles.find(1000));
    // Gives back the use of the throttle that the find counted for its caller.
    t->users.fetch_sub(1);
}
