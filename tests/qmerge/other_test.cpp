// The built-ins of no larger family: numbers, characters and colours, an
// address from its parts, Blowfish (round trips, and one block against
// openssl's bf-ecb), a batch script, the mutex between processes, and rows
// appended to CSV files read back by python3's csv module.

#include "qmerge_test_host.h"

#include "tests/support/command_output.h"
#include "tests/support/file_text.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

using namespace qmerge_test;
using test_support::command_output;

namespace {

bool have_python() { return access("/usr/bin/python3", X_OK) == 0; }

TEST(QMergeOther, EdgeCases)
{
    const std::vector<Case> cases = {
        {"absolute value", "[[abs(-2.5)]] [[abs(3)]]", "2.5 3"},
        {"one byte", "[[char(65)]]", "A"},
        {"outside a byte is null", "[[char(256)]]|[[char(-1)]]", "|"},
        {"one UTF-16 unit, low byte first", "[[convert_to_hex(charw(9786))]] [[convert_to_hex(charw(65601))]]",
         "3A26 4100"},
        {"integers", "[[compare(2, 10)]] [[compare(10, 2)]] [[compare(3, 3)]]", "-1 1 0"},
        {"texts ignore case", "[[compare(\"b\", \"a\")]] [[compare(\"ABC\", \"abc\")]] [[compare(\"ab\", \"abc\")]]",
         "1 0 -1"},
        {"null", "[[compare(NULL, NULL)]] [[compare(NULL, 1)]]", "0 -1"},
        {"rationals", "[[compare(1.5, 1.25)]]", "1"},
        {"dates", "[[compare(#1/2/2020#, #1/3/2020#)]]", "-1"},
        {"lighter to white, darker to black", "[[color_scale(\"FF0000\", 1)]] [[color_scale(\"#FF0000\", -1)]]",
         "FFFFFF 000000"},
        {"a factor of 0 keeps the colour", "[[color_scale(\"#1D4F91\", 0)]]", "1D4F91"},
        {"saturation factor 1 keeps the colour", "[[color_saturation_scale(\"1D4F91\", 1)]]", "1D4F91"},
        {"saturation toward grey", "[[color_saturation_scale(\"FF0000\", -1)]]", "7F7F7F"},
        {"name and address", "[[build_email_address(\"Ann Lee\", \"ann@example.com\")]]",
         "\"Ann Lee\" <ann@example.com>"},
        {"with a comment", "[[build_email_address(\"Ann\", \"ann@example.com\", \"Acme\")]]",
         "\"Ann\" <ann@example.com> (Acme)"},
        {"no mailing, no adapter", "[[adapter_ip_get()]]|", "|"},
        {"not an IPv4 text: not listed", "[[blacklist_check(\"mail.example.test\", \"bl.example.test\")]] "
                                         "[[blacklist_check(\"1.2.3\", \"bl.example.test\")]]",
         "0 0"},
        {"an empty key", "[[blowfish_encrypt(\"secret\", \"\")]]|[[blowfish_decrypt(\"12345678\", \"\")]]", "|"},
        {"a key of 57 bytes", "[[blowfish_encrypt(\"secret\", \"" + std::string(57, 'k') + "\")]]|", "|"},
        {"not whole blocks", "[[blowfish_decrypt(\"1234567\", \"key\")]]|", "|"},
    };
    run_cases(cases);
}

TEST(QMergeOther, BlowfishRoundTripsForEveryKeyLength)
{
    const std::vector<std::string> texts = {"", "x", "eight by", "a longer text, with more than one block of it",
                                            std::string("zero\0bytes\0", 11), std::string(300, '\xFF')};
    for (int key_length = 1; key_length <= 56; ++key_length) {
        std::string key;
        for (int i = 0; i < key_length; ++i)
            key.push_back(static_cast<char>('!' + (i * 7 + key_length) % 90));
        for (const std::string& t : texts) {
            SCOPED_TRACE(key_length);
            TestHost host;
            Var v, k;
            v.set_string_n(t.data(), static_cast<int>(t.size()));
            k.set_string_n(key.data(), static_cast<int>(key.size()));
            host.variable_define("t", v);
            host.variable_define("k", k);
            ASSERT_EQ(merge(host, "[[var e = blowfish_encrypt(t, k)]][[var d = blowfish_decrypt(e, k)]]").status,
                      QM_OK);
            const std::string e = text(host.variable_find("e")->as_string());
            EXPECT_EQ(e.size(), ((t.size() + 11) & ~size_t{7}));
            EXPECT_EQ(text(host.variable_find("d")->as_string()), t);
        }
    }
}

// One block against openssl: the stored form of "x" (the byte, three zero
// bytes and the length 1 as four little-endian bytes) under the key whose
// groups of four bytes are read little-endian, as the published cipher's
// key with each group reversed.
TEST(QMergeOther, OneBlockAgreesWithOpenssl)
{
    if (command_output("command -v openssl").empty())
        GTEST_SKIP() << "openssl is not available";
    const std::string folder = test_world::temp_folder("qm_blowfish");
    test_world::write_file(folder + "/block", std::string("x\0\0\0\x01\0\0\0", 8));
    const std::string want = command_output("openssl enc -bf-ecb -nopad -provider legacy -provider default "
                                            "-K 44434241484746454C4B4A49504F4E4D -in " +
                                            folder + "/block | od -An -tx1 | tr -d ' \\n' | tr a-f A-F");
    ASSERT_EQ(want.size(), 16u) << want;
    TestHost host;
    EXPECT_EQ(merge(host, "[[convert_to_hex(blowfish_encrypt(\"x\", \"ABCDEFGHIJKLMNOP\"))]]").text, want);
}

TEST(QMergeOther, BatchScriptRuns)
{
    const std::string folder = test_world::temp_folder("qm_batch");
    const std::string out = folder + "/out.txt";
    TestHost host;
    host.variable_define("script", txt(("echo ran > '" + out + "'\nexit 0\n").c_str()));
    ASSERT_EQ(merge(host, "[[batch_run(script)]][[batch_run(\"\")]]").status, QM_OK);
    EXPECT_EQ(test_world::read_all(out), "ran\n");
}

// The first process to take the name gets TRUE; a second one FALSE, also
// after the first left, until the first interpreter closes its handle.
TEST(QMergeOther, TheMutexBetweenTwoProcesses)
{
    const std::string name = "qmerge test " + std::to_string(getpid());
    const std::string enter = "[[cs_enter(\"" + name + "\")]]";
    auto other_process = [&]() {
        const pid_t pid = fork();
        if (pid == 0) {
            TestHost other;
            _exit(merge(other, enter).text == "1" ? 1 : 0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    {
        TestHost first;
        EXPECT_EQ(merge(first, "[[cs_enter(\" \")]]").text, "0") << "a blank name";
        EXPECT_EQ(merge(first, enter).text, "1");
        EXPECT_EQ(other_process(), 0);
        EXPECT_EQ(merge(first, "[[cs_leave()]]").status, QM_OK);
        EXPECT_EQ(other_process(), 0) << "the handle is still open";
    }
    EXPECT_EQ(other_process(), 1);
}

TEST(QMergeOther, CsvAppendReadByPython)
{
    const std::string path = test_world::temp_folder("qm_csv") + "/rows.csv";
    TestHost host;
    host.bind({{"p", txt(path.c_str())}, {"q", txt("x\"y")}});
    const Merged appended =
        merge(host, "[[csv_append(p, \"a\")]][[csv_append(p, \"b,c\")]][[csv_append(p, q, 2, \"t;u\")]]");
    ASSERT_EQ(appended.status, QM_OK) << appended.message;
    EXPECT_EQ(test_world::read_all(path), "a\r\n\"b,c\"\r\n\"x\"\"y\",2,\"t;u\"\r\n");
    if (!have_python())
        GTEST_SKIP() << "python3 is not available";
    EXPECT_EQ(command_output("/usr/bin/python3 -c 'import csv,sys; print(list(csv.reader(open(sys.argv[1], "
                             "newline=\"\"))))' " +
                             path),
              "[['a'], ['b,c'], ['x\"y', '2', 't;u']]\n");
    // A file that cannot be written: the log says so, the template goes on.
    host.variable_define("q", txt("/nonexistent-folder/rows.csv"));
    const Merged m = merge(host, "[[csv_append(q, \"a\")]]ok");
    EXPECT_EQ(m.text, "ok");
    EXPECT_NE(text(host.log.collected).find(">Failed to append to file \"/nonexistent-folder/rows.csv\": "),
              std::string::npos);
}

TEST(QMergeOther, CsvAppend2KeepsTheFilesKindAndSeparator)
{
    if (!have_python())
        GTEST_SKIP() << "python3 is not available";
    const std::string folder = test_world::temp_folder("qm_csv2");
    const std::string utf8 = folder + "/utf8.csv";
    const std::string utf16 = folder + "/utf16.csv";
    test_world::write_file(utf8, "\xEF\xBB\xBFname;city;n\r\nAnn;Paris;1\r\n");
    test_world::write_file(utf16, std::string("\xFF\xFEn\0a\0;\0b\0\r\0\n\0", 14));
    TestHost host;
    host.bind({{"a", txt(utf8.c_str())}, {"b", txt(utf16.c_str())}});
    ASSERT_EQ(merge(host, "[[csv_append2(a, \"J\xE9r\xF4me\", \"Lyon; Rh\xF4ne\", 2)]][[csv_append2(b, \"\xE9\", \"x\")]]")
                  .message,
              "");
    EXPECT_EQ(command_output("/usr/bin/python3 -c 'import csv,sys; print(list(csv.reader(open(sys.argv[1], "
                             "encoding=\"utf-8-sig\", newline=\"\"), delimiter=\";\")))' " +
                             utf8),
              "[['name', 'city', 'n'], ['Ann', 'Paris', '1'], ['Jérôme', 'Lyon; Rhône', '2']]\n");
    EXPECT_EQ(command_output("/usr/bin/python3 -c 'import csv,sys; print(list(csv.reader(open(sys.argv[1], "
                             "encoding=\"utf-16\", newline=\"\"), delimiter=\";\")))' " +
                             utf16),
              "[['na', 'b'], ['é', 'x']]\n");
    const Merged wrong = merge(host, "[[csv_append2(a, 1, 2)]]");
    EXPECT_EQ(wrong.status, QM_ERROR);
    EXPECT_EQ(wrong.message, "csv_append(): the file \"" + utf8 + "\" contains 3 columns but csv_append() specified 2.\r\n");
    host.variable_define("c", txt((folder + "/missing.csv").c_str()));
    EXPECT_EQ(merge(host, "[[csv_append2(c, 1)]]").message.rfind("csv_append(): failed to open file \"" + folder +
                                                                    "/missing.csv\"\r\n",
                                                                0),
              0u);
}

// The mailing's adapter.
class AdapterHost : public QMergeHost {
public:
    uint32_t adapter_address() override { return 0x0A000102; }
};

TEST(QMergeOther, AdapterOfAMailing)
{
    TestHost host;
    AdapterHost mailing;
    host.host = &mailing;
    EXPECT_EQ(merge(host, "[[adapter_ip_get()]]").text, "10.0.1.2");
}

} // namespace
