// The file, INI and log built-ins in temporary folders: reading lines,
// numbered archives (also from two processes at once), dates against
// stat, copies and moves by wildcard, INI values read back by python3's
// configparser, command lines with and without a shell, links in paths,
// the log, included templates, and bad input (binary, huge, self-
// including files, a 1 MB INI line).

#include "qmerge_test_host.h"

#include "files/io/kx_file.h"

#include "tests/support/command_output.h"
#include "tests/support/fake_opener.h"
#include "tests/support/file_text.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <set>
#include <string>
#include <vector>

using namespace qmerge_test;
using test_support::command_output;
using test_world::read_all;
using test_world::write_file;

namespace {

// Ends in a check that records a failure without leaving, because googletest's ASSERT macros need
// a function that returns void. If no folder could be made, the caller goes on with an empty name
// and a failed test.
std::string folder_of(const char* prefix)
{
    std::string f = test_world::temp_folder(prefix);
    EXPECT_FALSE(f.empty());
    return f;
}

// Sorted, because readdir() promises no order and the tests compare whole lists. Names that start
// with a dot are left out, which drops "." and "..". A folder that can't be opened gives the same
// empty list as an empty one.
std::vector<std::string> names_in(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Uses lstat(), so a link counts as existing by its own name even when its target is gone.
bool exists(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// Runs a template with the bindings; the merged text (or the error).
Merged run(TestHost& host, const std::string& tmpl, const Bindings& vars = {})
{
    // Binding an empty set leaves earlier names in place: a test passes its variables once, and
    // later templates on the same host still use them.
    host.bind(vars);
    return merge(host, tmpl);
}

// A host that allows processes but never a shell, as the incoming script.
class NoShellHost : public TestHost {
public:
    NoShellHost() { policy.shell_allowed = false; }
};

// Reading and writing are confined to the same single folder, so a test can try both directions
// against one boundary.
class ConfinedHost : public TestHost {
public:
    explicit ConfinedHost(const std::string& folder)
    {
        policy.paths_confined = true;
        policy.read_folders.add(string_of(folder));
        policy.write_folders.add(string_of(folder));
    }
};

TEST(QMergeFiles, FetchingLines)
{
    const std::string f = folder_of("qm_lines");
    write_file(f + "/three.txt", "one\r\ntwo\nthree");
    write_file(f + "/empty.txt", "");
    // The length of 4 keeps the zero byte and what follows it; built from the bare literal, the
    // string would stop after "a". The bytes 61 00 62 FF are the "610062FF" expected below.
    write_file(f + "/bin.dat", std::string("a\0b\xFF", 4));
    TestHost host;
    const Bindings vars = {{"three", txt((f + "/three.txt").c_str())},
                           {"empty", txt((f + "/empty.txt").c_str())},
                           {"bin", txt((f + "/bin.dat").c_str())},
                           {"missing", txt((f + "/missing.txt").c_str())}};
    // A line number past the end, an empty file and a missing file all give "" and let the
    // template go on, hence the row of bare separators after "three".
    EXPECT_EQ(run(host, "[[file_fetch_line(three, 0)]]|[[file_fetch_line(three, 2)]]|[[file_fetch_line(three, 3)]]|"
                        "[[file_fetch_line(empty)]]|[[file_fetch_line(missing, 0)]]|[[file_fetch(missing)]]|",
                  vars)
                  .text,
              "one|three|||||");
    // Without a line number the call is held only to returning one of the file's lines. Repeating
    // it gives a choice that varies from call to call a chance to land on an empty or wrong line.
    for (int i = 0; i < 20; ++i) {
        const std::string line = run(host, "[[file_fetch_line(three)]]").text;
        EXPECT_TRUE(line == "one" || line == "two" || line == "three") << line;
    }
    // A binary file comes back byte for byte.
    EXPECT_EQ(run(host, "[[convert_to_hex(file_fetch(bin))]] [[file_contains(bin, \"b\")]] "
                        "[[file_contains_i(three, \"TWO\")]] [[file_contains(three, \"TWO\")]] "
                        "[[file_contains(three, \"\")]] [[file_contains(missing, \"a\")]]")
                  .text,
              "610062FF 1 1 0 0 0");
}

TEST(QMergeFiles, SavingAppendingAndTheSimpleOperations)
{
    const std::string f = folder_of("qm_save");
    TestHost host;
    const Bindings vars = {{"a", txt((f + "/a.txt").c_str())},
                           {"b", txt((f + "/b.txt").c_str())},
                           {"c", txt((f + "/c.txt").c_str())},
                           {"nofolder", txt((f + "/none/x.txt").c_str())}};
    // Six calls print four digits. The last three are file_exists() for the file, for the folder,
    // which counts as existing too, and for c, which isn't there yet. The saving and appending
    // calls before them print a single 1 between them.
    EXPECT_EQ(run(host, "[[file_save(a, \"first\")]][[file_append(a, \"+more\")]][[file_append(b, \"new\")]]"
                        "[[file_exists(a)]][[file_exists(\"" + f + "\")]][[file_exists(c)]]",
                  vars)
                  .text,
              "1110");
    EXPECT_EQ(read_all(f + "/a.txt"), "first+more");
    EXPECT_EQ(read_all(f + "/b.txt"), "new");
    // In order: the copy to c works (1), the move into a folder that doesn't exist fails (0), c
    // replaces the existing b (1), a is deleted (1), and deleting it again fails (0). The failed
    // move must leave b in place, and the next move then overwrites its "new" with "first+more".
    EXPECT_EQ(run(host, "[[file_copy(a, c)]][[file_move(b, nofolder)]][[file_move(c, b)]][[file_delete(a)]]"
                        "[[file_delete(a)]]")
                  .text,
              "10110");
    EXPECT_EQ(read_all(f + "/b.txt"), "first+more");
    EXPECT_FALSE(exists(f + "/a.txt"));
    // A failed append is logged and the run goes on.
    const Merged m = run(host, "[[file_append(nofolder, \"x\")]]on");
    EXPECT_EQ(m.status, QM_OK);
    EXPECT_EQ(m.text, "on");
    // The search text ends at the colon, so the reason that follows in the log may read
    // differently from system to system.
    EXPECT_NE(text(host.log.collected).find("\r\n>Failed to append to file \"" + f + "/none/x.txt\": "),
              std::string::npos)
        << text(host.log.collected);
    // A temporary file holds the text.
    const std::string temp = run(host, "[[file_save_temp(\"held\")]]").text;
    EXPECT_EQ(read_all(temp), "held");
    // The file outlives the merge that made it, so the test has to remove it.
    unlink(temp.c_str());
}

TEST(QMergeFiles, ArchivesTakeTheNextNumber)
{
    const std::string f = folder_of("qm_archive");
    TestHost host;
    // This folder isn't created first: the archive call has to make it, and numbering then starts
    // at 1, padded to six digits.
    const std::string empty = f + "/empty";
    EXPECT_EQ(run(host, "[[file_archive(\"" + empty + "\", \"one\", \"msg\", \"txt\")]]").text,
              empty + "/msg000001.txt");
    EXPECT_EQ(read_all(empty + "/msg000001.txt"), "one");
    const std::string some = f + "/some";
    ASSERT_EQ(mkdir(some.c_str(), 0700), 0);
    // The next number follows the highest one present: 41 gives 42. The 7 in the other name,
    // written without padding, neither lowers the result nor breaks the scan.
    write_file(some + "/msg000041.txt", "41");
    write_file(some + "/msg7.txt", "7");
    EXPECT_EQ(run(host, "[[file_archive(\"" + some + "\", \"two\", \"msg\", \"txt\")]]").text,
              some + "/msg000042.txt");
    // An empty folder name ends the run with an error, unlike a failed append, which is logged
    // while the template goes on.
    const Merged m = run(host, "[[file_archive(\"\", \"x\", \"msg\", \"txt\")]]");
    EXPECT_EQ(m.status, QM_ERROR);
    EXPECT_EQ(m.message, "file_archive() requires a non-empty directory name.");
}

TEST(QMergeFiles, TwoProcessesArchivingAtOnceNeverShareANumber)
{
    // The "out" folder doesn't exist yet, so the two processes may also race to create it.
    const std::string f = folder_of("qm_archive2") + "/out";
    constexpr int per_process = 100;
    pid_t children[2];
    for (pid_t& child : children) {
        child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Built after the fork, so each child has its own host and the processes meet only in
            // the folder on disk.
            TestHost host;
            int failed = 0;
            for (int i = 0; i < per_process; ++i) {
                // The text is the process id and the loop counter, such as "4711:0", so no two of
                // the 200 archives hold the same text and a lost one shows up in the count.
                const std::string tmpl =
                    "[[file_archive(\"" + f + "\", \"" + std::to_string(getpid()) + ":" + std::to_string(i) + "\", \"a\", \"txt\")]]";
                failed += merge(host, tmpl).status != QM_OK;
            }
            // _exit() ends the child on the spot. Returning would let this copy of the test
            // program carry on with the remaining tests and flush output buffers inherited from
            // the parent.
            _exit(failed == 0 ? 0 : 1);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::vector<std::string> names = names_in(f);
    // If both processes took the same number, one archive would replace the other. The count of
    // names would then fall below 200, and so would the count of distinct texts.
    EXPECT_EQ(names.size(), 2u * per_process);
    std::set<std::string> contents;
    for (const std::string& n : names)
        contents.insert(read_all(f + "/" + n));
    EXPECT_EQ(contents.size(), 2u * per_process) << "every archive kept its own text";
}

TEST(QMergeFiles, DatesAgreeWithStat)
{
    const std::string f = folder_of("qm_date");
    const std::string path = f + "/dated.txt";
    write_file(path, "x");
    // Access and modification time both get this fixed whole second, so the expected date doesn't
    // depend on when the test runs.
    struct timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The expected fields come from localtime_r() and not from constants, so the test holds in
    // whatever time zone the machine uses.
    std::tm local {};
    const time_t when = st.st_mtime;
    localtime_r(&when, &local);
    TestHost host;
    ASSERT_EQ(run(host, "[[var d = file_date_get(p)]][[var none = file_date_get(q)]]",
                  {{"p", txt(path.c_str())}, {"q", txt((f + "/missing").c_str())}})
                  .status,
              QM_OK);
    const kx::DateTime& d = host.variable_find("d")->datetime;
    // struct tm counts years from 1900 and months from 0, while the date under test holds the
    // calendar values, hence the + 1900 here and the + 1 for the month.
    EXPECT_EQ(d.date.year, local.tm_year + 1900);
    EXPECT_EQ(d.date.month, local.tm_mon + 1);
    EXPECT_EQ(d.date.day, local.tm_mday);
    EXPECT_EQ(d.time.hour, local.tm_hour);
    EXPECT_EQ(d.time.minute, local.tm_min);
    EXPECT_EQ(d.time.second, local.tm_sec);
    // A missing file gives an invalid date, and the template still ends with QM_OK.
    EXPECT_TRUE(host.variable_find("none")->datetime.date.is_invalid());
}

TEST(QMergeFiles, CopiesMovesAndDeletesByWildcard)
{
    const std::string f = folder_of("qm_wild");
    const std::string in = f + "/in", copies = f + "/copies", moved = f + "/moved";
    for (const std::string& d : {in, copies, moved})
        ASSERT_EQ(mkdir(d.c_str(), 0700), 0);
    write_file(in + "/a1.txt", "a1");
    write_file(in + "/a2.txt", "a2");
    write_file(in + "/b1.log", "b1");
    TestHost host;
    // '?' stands for one character, so "a?.txt" takes a1.txt and a2.txt. Copying leaves them in
    // the source folder and moving takes b1.log away, which is why that folder still lists the two
    // .txt files afterwards.
    EXPECT_EQ(run(host, "[[file_copy_m(\"" + in + "/a?.txt\", \"" + copies + "\")]]"
                        "[[file_move_m(\"" + in + "/*.log\", \"" + moved + "\")]]")
                  .status,
              QM_OK);
    EXPECT_EQ(names_in(copies), (std::vector<std::string>{"a1.txt", "a2.txt"}));
    EXPECT_EQ(names_in(moved), (std::vector<std::string>{"b1.log"}));
    EXPECT_EQ(names_in(in), (std::vector<std::string>{"a1.txt", "a2.txt"}));
    EXPECT_EQ(read_all(copies + "/a2.txt"), "a2");
    // A search hands out every match once, then "".
    std::set<std::string> found;
    // The host keeps the search between merges: file_find_next() in a later run continues what
    // file_find_first() began here. Matches are gathered in a set because their order isn't fixed.
    found.insert(run(host, "[[file_find_first(\"" + copies + "/*.txt\")]]").text);
    found.insert(run(host, "[[file_find_next()]]").text);
    EXPECT_EQ(run(host, "[[file_find_next()]]|").text, "|");
    EXPECT_EQ(found, (std::set<std::string>{copies + "/a1.txt", copies + "/a2.txt"}));
    EXPECT_EQ(run(host, "[[file_find_first(\"" + copies + "/*.none\")]]|").text, "|");
    EXPECT_EQ(run(host, "[[file_delete_m(\"" + copies + "/*.txt\")]]").status, QM_OK);
    EXPECT_TRUE(names_in(copies).empty());
}

TEST(QMergeFiles, IniValuesReadBackByConfigparser)
{
    const std::string f = folder_of("qm_ini");
    const std::string ini = f + "/counts.ini";
    write_file(ini, "[Count]\r\nsent=12\r\nword=abc\r\nwhen=1/2/2020 3:04:05\r\n");
    TestHost host;
    const Bindings vars = {{"ini", txt(ini.c_str())}};
    // The number passed last is a starting value for a missing key, not a step. "new" is missing,
    // so 5 + 1 = 6; "sent" holds 12, so its 5 is ignored and it becomes 13; "down" is missing, so
    // 5 - 1 = 4. For ini_get_number() it is the answer when the key is missing (8) or its value
    // isn't a number, as with "abc" (7).
    EXPECT_EQ(run(host, "[[ini_increment(ini, \"Count\", \"new\", 5)]] [[ini_increment(ini, \"Count\", \"sent\", 5)]] "
                        "[[ini_decrement(ini, \"Count\", \"down\", 5)]][[ini_set(ini, \"Other\", \"name\", \"Ann Lee\")]] "
                        "[[ini_get(ini, \"Other\", \"name\", \"x\")]]|[[ini_get(ini, \"Other\", \"none\", \"dflt\")]] "
                        "[[ini_get_number(ini, \"Count\", \"sent\", 1)]] [[ini_get_number(ini, \"Count\", \"word\", 7)]] "
                        "[[ini_get_number(ini, \"Count\", \"none\", 8)]]",
                  vars)
                  .text,
              "6 13 4 Ann Lee|dflt 13 7 8");
    // The cross-check with a second, independent INI reader is skipped where python3 isn't
    // installed.
    if (access("/usr/bin/python3", X_OK) == 0 || !command_output("command -v python3").empty()) {
        const std::string py =
            "python3 -c \"import configparser,sys; c=configparser.ConfigParser(); c.read(sys.argv[1]); "
            "print(c['Count']['new'], c['Count']['sent'], c['Count']['down'], c['Other']['name'])\" " + ini;
        EXPECT_EQ(command_output(py), "6 13 4 Ann Lee\n");
    }
    ASSERT_EQ(run(host, "[[var d = ini_get_date(ini, \"Count\", \"when\")]][[var n = ini_get_date(ini, \"Count\", \"x\")]]"
                        "[[var g = ini_get_date(ini, \"Count\", \"x\", #5/6/2021#)]]")
                  .status,
              QM_OK);
    // Year and second are compared because they read the same whether 1/2 is taken month first or
    // day first.
    EXPECT_EQ(host.variable_find("d")->datetime.date.year, 2020);
    EXPECT_EQ(host.variable_find("d")->datetime.time.second, 5);
    EXPECT_TRUE(host.variable_find("n")->datetime.date.is_invalid()) << "no default: a null date/time";
    EXPECT_TRUE(host.variable_find("n")->datetime.time.is_invalid());
    EXPECT_EQ(host.variable_find("g")->datetime.date.year, 2021);
}

TEST(QMergeFiles, CommandLines)
{
    const std::string f = folder_of("qm_run");
    // The working directory belongs to the whole process. It is remembered here, changed so that
    // the relative names below land in the temporary folder, and put back at the end for the tests
    // that follow.
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(f.c_str()), 0);
    {
        TestHost host;
        // The answer is the exit status of the last line: true then false gives 1, false then true
        // gives 0. Blanks around a line and both line endings are accepted, empty text gives 0,
        // and a program that can't be started gives -2147483648, the lowest 32-bit integer.
        EXPECT_EQ(run(host, "[[file_run(\"/bin/true\r\n  /bin/false  \r\n\")]] [[file_run(\"/bin/false\n/bin/true\")]] "
                            "[[file_run(\"\")]] [[file_run(\"/no/such/program\")]]")
                      .text,
                  "1 0 0 -2147483648");
        // md and rd make and remove the folder named, whatever it holds.
        EXPECT_EQ(run(host, "[[file_run(\"md $(touch injected)\")]]").text, "0");
        EXPECT_TRUE(exists(f + "/$(touch injected)"));
        EXPECT_FALSE(exists(f + "/injected")) << "no shell read the line";
        // The quotes are stripped and both folder levels are made (0), the oddly named folder is
        // removed (0), removing a missing one answers 1, and "rd /s /q" removes the tree although
        // its name has an unquoted blank (0).
        EXPECT_EQ(run(host, "[[file_run(quoted)]] [[file_run(\"rd $(touch injected)\")]] "
                            "[[file_run(\"rd missing\")]] [[file_run(\"rd /s /q two words\")]]",
                      {{"quoted", txt("md \"two words/deeper\"")}})
                      .text,
                  "0 0 1 0");
        EXPECT_FALSE(exists(f + "/$(touch injected)"));
        EXPECT_FALSE(exists(f + "/two words"));
        // A '>' line goes through the shell where the host allows one.
        EXPECT_EQ(run(host, "[[file_run(\"echo hi > out.txt\")]]").text, "0");
        EXPECT_EQ(read_all(f + "/out.txt"), "hi\n");
        EXPECT_EQ(run(host, "[[file_run(c)]]", {{"c", txt("echo \"a  b\" > quoted.txt")}}).text, "0");
        EXPECT_EQ(read_all(f + "/quoted.txt"), "a  b\n") << "the line reached the shell whole";
        // file_start() answers whether the start worked, not an exit status: 1 for a program that
        // exists, 0 for one that doesn't, and 1 for an empty text.
        EXPECT_EQ(run(host, "[[file_start(\"/bin/true\")]] [[file_start(\"/no/such/program\")]] [[file_start(\"\")]]")
                      .text,
                  "1 0 1");
    }
    {
        NoShellHost host;
        // A refused line answers just as a program that can't be started does, -2147483648 from
        // file_run() and 0 from file_start(), and the template runs on. The log entry is what
        // tells the two cases apart.
        const Merged m = run(host, "[[file_run(\"echo no > refused.txt\")]] [[file_start(\"echo no > refused.txt\")]]");
        EXPECT_EQ(m.text, "-2147483648 0");
        EXPECT_FALSE(exists(f + "/refused.txt"));
        EXPECT_NE(text(host.log.collected)
                      .find(">file_run(): \"echo no > refused.txt\" was not run: its '>' needs a shell, which this host "
                            "never uses."),
                  std::string::npos)
            << text(host.log.collected);
        // Plain lines still run.
        EXPECT_EQ(run(host, "[[file_run(\"/bin/false\")]]").text, "1");
    }
    ASSERT_EQ(chdir(here), 0);
}

TEST(QMergeFiles, StartOpensAddressesAsOneArgument)
{
    test_world::FakeOpener opener("qm_open");
    ASSERT_FALSE(opener.folder.empty());
    TestHost host;
    EXPECT_EQ(run(host, "[[file_start(\"https://example.test/a b?x=1;y=$(id)\")]]").text, "1");
    // Exactly one recorded argument is expected: an address split at its blank or semicolon would
    // give more, and a shell would have replaced "$(id)".
    EXPECT_EQ(opener.recorded(), (std::vector<std::string>{"https://example.test/a b?x=1;y=$(id)"}));
    const std::string document = opener.folder + "/some file.txt";
    write_file(document, "text");
    // The leading "start " is dropped and the rest, blank included, is taken as one path.
    EXPECT_EQ(run(host, "[[file_start(\"start " + document + "\")]]").text, "1");
    EXPECT_EQ(opener.recorded(), (std::vector<std::string>{document}));
}

TEST(QMergeFiles, LinksOutOfAnAllowedFolderAreRefused)
{
    const std::string root = folder_of("qm_links");
    const std::string allowed = root + "/allowed", outside = root + "/outside";
    ASSERT_EQ(mkdir(allowed.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(outside.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((allowed + "/sub").c_str(), 0700), 0);
    write_file(allowed + "/sub/in.txt", "inside");
    write_file(outside + "/in.txt", "secret");
    // The link itself lies in the allowed folder and only its target is outside, so a check that
    // compared the path's text alone would let it through.
    ASSERT_EQ(symlink((outside + "/in.txt").c_str(), (allowed + "/link.txt").c_str()), 0);
    {
        ConfinedHost host(allowed);
        const Merged m = run(host, "[[file_fetch(p)]]", {{"p", txt((allowed + "/link.txt").c_str())}});
        EXPECT_EQ(m.status, QM_ERROR);
        EXPECT_EQ(m.message, "file_fetch() is not allowed to reach \"" + allowed + "/link.txt\" in the Text Body.");
        EXPECT_EQ(run(host, "[[file_fetch(p)]]", {{"p", txt((allowed + "/sub/in.txt").c_str())}}).text, "inside");
        EXPECT_EQ(run(host, "[[file_save(p, \"x\")]]", {{"p", txt((allowed + "/link.txt").c_str())}}).status, QM_ERROR);
        EXPECT_EQ(read_all(outside + "/in.txt"), "secret");
        // Copies inside the folder work; none goes through the link.
        EXPECT_EQ(run(host, "[[file_copy(a, b)]][[file_copy(a, l)]]",
                      {{"a", txt((allowed + "/sub/in.txt").c_str())},
                       {"b", txt((allowed + "/copy.txt").c_str())},
                       {"l", txt((allowed + "/link.txt").c_str())}})
                      .status,
                  QM_ERROR);
        // The second copy stops the run with an error, but the first has already been carried out
        // and isn't undone.
        EXPECT_EQ(read_all(allowed + "/copy.txt"), "inside");
        EXPECT_EQ(read_all(outside + "/in.txt"), "secret");
    }
    // The name the check gave, opened after the folder on the way became a
    // link out of the allowed folder, is not followed.
    ConfinedHost host(allowed);
    kx::String name;
    // The check passes because "sub" is still a real folder at this moment. The name it hands back
    // is opened only after the swap below.
    ASSERT_EQ(host.path_check_open("file_fetch()", string_of(allowed + "/sub/in.txt"), QM_REACH_FILES_READ, 0, name),
              QM_OK);
    // Once the link takes the folder's place, the same path leads to the outside in.txt. That file
    // exists, so an open that followed the link would succeed and the test would notice.
    ASSERT_EQ(rename((allowed + "/sub").c_str(), (root + "/old").c_str()), 0);
    ASSERT_EQ(symlink(outside.c_str(), (allowed + "/sub").c_str()), 0);
    kx::File file;
    // open() returns 0 on success, so another value is the refusal wanted here. The host's
    // path_open_flags() have to be passed along with the checked name.
    EXPECT_NE(file.open(name.data, kx::FILE_OPEN_EXISTING | kx::FILE_NO_WRITE | host.path_open_flags()), 0)
        << "opened " << text(name) << " through the link";
    // Swapped at the last component too.
    ASSERT_EQ(unlink((allowed + "/sub").c_str()), 0);
    ASSERT_EQ(rename((root + "/old").c_str(), (allowed + "/sub").c_str()), 0);
    ASSERT_EQ(host.path_check_open("file_save()", string_of(allowed + "/sub/in.txt"), QM_REACH_FILES_WRITE, 0, name),
              QM_OK);
    ASSERT_EQ(unlink((allowed + "/sub/in.txt").c_str()), 0);
    ASSERT_EQ(symlink((outside + "/in.txt").c_str(), (allowed + "/sub/in.txt").c_str()), 0);
    kx::File out;
    // FILE_CREATE_ALWAYS would empty the link's target if the link were followed, so the outside
    // file is read again afterwards.
    EXPECT_NE(out.open(name.data, kx::FILE_CREATE_ALWAYS | kx::FILE_NO_READ | host.path_open_flags()), 0);
    EXPECT_EQ(read_all(outside + "/in.txt"), "secret");
}

TEST(QMergeFiles, TheLog)
{
    const std::string f = folder_of("qm_log");
    TestHost host;
    // With collecting on, the other tests find entries in host.log.collected; here they have to
    // reach a file.
    host.log.collecting = false;
    const std::string path = f + "/Run.log";
    EXPECT_EQ(run(host, "[[log_open(p)]][[log(\"a\", 1, \"-\")]]", {{"p", txt(path.c_str())}}).status, QM_OK);
    ASSERT_TRUE(host.log.is_open());
    // The same file named in other letter case keeps the log open; a
    // different file of that name would not.
    EXPECT_EQ(run(host, "[[log_open(p)]][[log(\"b\")]]", {{"p", txt((f + "/RUN.LOG").c_str())}}).status, QM_OK);
    EXPECT_TRUE(host.log.is_open());
    EXPECT_EQ(text(host.log.path), path);
    EXPECT_FALSE(exists(f + "/RUN.LOG"));
    // Once a file of that name exists beside it, it is another log.
    write_file(f + "/RUN.LOG", "");
    EXPECT_EQ(run(host, "[[log_open(p)]][[log(\"c\")]]", {{"p", txt((f + "/RUN.LOG").c_str())}}).status, QM_OK);
    EXPECT_EQ(text(host.log.path), f + "/RUN.LOG");
    EXPECT_EQ(read_all(f + "/RUN.LOG"), "c");
    // Reopening the first log adds to it: the text read below still begins with the entries
    // written before the switch to the other file.
    EXPECT_EQ(run(host, "[[log_open(p)]]", {{"p", txt(path.c_str())}}).status, QM_OK);
    EXPECT_EQ(run(host, "[[log_banner()]][[log_close()]][[log(\"dropped\")]]").status, QM_OK);
    EXPECT_FALSE(host.log.is_open());
    const std::string written = read_all(path);
    // rfind() with position 0 can match only at the start, so this is a "begins with" test. log()
    // joins its values without separators or a line end, so "a1-" and the later "b" make "a1-b",
    // and the banner starts its own line.
    EXPECT_EQ(written.rfind("a1-b\r\n=====================================\r\n", 0), 0u) << written;
    EXPECT_NE(written.find("Send Operation"), std::string::npos);
    // The banner ends with its rule and an empty line.
    EXPECT_EQ(written.substr(written.size() - 43), "\r\n=====================================\r\n\r\n");
    EXPECT_EQ(written.find("dropped"), std::string::npos);

    // The size limit.
    TestHost small;
    small.log.collecting = false;
    // The entry that crosses the limit is still written whole, 16 characters against a limit of
    // 10. The marker follows once, and "more" is dropped without an error.
    small.log.size_limit = 10;
    EXPECT_EQ(run(small, "[[log_open(p)]][[log(\"0123456789ABCDEF\")]][[log(\"more\")]]",
                  {{"p", txt((f + "/small.log").c_str())}})
                  .status,
              QM_OK);
    EXPECT_EQ(read_all(f + "/small.log"), "0123456789ABCDEF\r\n(log truncated)");
}

TEST(QMergeFiles, EnvironmentAndProject)
{
    setenv("QM_FILES_TEST_VAR", "value", 1);
    TestHost host;
    // Text without percent signs passes through unchanged, and a variable that isn't set keeps its
    // name and both signs.
    EXPECT_EQ(run(host, "[[envvar(\"a %QM_FILES_TEST_VAR% b\")]]|[[envvar(\"no signs\")]]|[[envvar(\"%QM_UNSET_X%\")]]")
                  .text,
              "a value b|no signs|%QM_UNSET_X%");
    EXPECT_EQ(run(host, "[[project_name()]]|[[project_filepath()]]|[[write_filepath()]]|").text, "|||");
}

TEST(QMergeFiles, IncludedTemplates)
{
    const std::string f = folder_of("qm_include");
    write_file(f + "/part.txt", "[[var x = 2]]two=[[x]]");
    write_file(f + "/bad.txt", "ok [[nonsense(]]");
    write_file(f + "/self.txt", "[[include(me)]]");
    TestHost host;
    const Bindings vars = {{"part", txt((f + "/part.txt").c_str())},
                           {"bad", txt((f + "/bad.txt").c_str())},
                           {"me", txt((f + "/self.txt").c_str())},
                           {"missing", txt((f + "/missing.txt").c_str())}};
    EXPECT_EQ(run(host, "<[[include(part)]]>[[qmerge(\"[[1 + 1]]\")]]", vars).text, "<two=2>2");
    const Merged gone = run(host, "a[[include(missing)]]b");
    EXPECT_EQ(gone.status, QM_OK);
    EXPECT_EQ(gone.text, "ab");
    EXPECT_NE(text(host.log.collected).find("\r\n>Failed to open [[include]] file: " + f + "/missing.txt\r\n"),
              std::string::npos);
    const Merged failed = run(host, "12345[[include(bad)]]tail");
    EXPECT_EQ(failed.status, QM_ERROR);
    // "12345", "[[", "include", "(", "bad" and ")" make 5 + 2 + 7 + 1 + 3 + 1 = 19. The position
    // therefore counts in the outer template; bad.txt is only 16 characters long.
    EXPECT_EQ(failed.position, 19) << "the error stops the run at the include's call";
    // After an error the text is the template as it was given, without the "ok " that bad.txt
    // would have merged first.
    EXPECT_EQ(failed.text, "12345[[include(bad)]]tail");
    const Merged self = run(host, "[[include(me)]]");
    // A file that includes itself is stopped by the nesting limit and reported as an ordinary
    // error, so the recursion can't exhaust the stack.
    EXPECT_EQ(self.status, QM_ERROR);
    EXPECT_NE(self.message.find("Nesting limit reached"), std::string::npos) << self.message;
}

TEST(QMergeFiles, BadInputEndsWithAClearResult)
{
    const std::string f = folder_of("qm_bad");
    // 100 MB, sparse: the size limit answers.
    const std::string huge = f + "/huge.bin";
    write_file(huge, "");
    // truncate() extends the file without writing data. Its 104857600 bytes are well above the
    // limit of 67108864, which is 64 * 1024 * 1024.
    ASSERT_EQ(truncate(huge.c_str(), 100LL * 1024 * 1024), 0);
    TestHost host;
    const Merged m = run(host, "[[file_fetch(p)]]", {{"p", txt(huge.c_str())}});
    EXPECT_EQ(m.status, QM_ERROR);
    EXPECT_EQ(m.message, "Size limit reached: a text grew beyond 67108864 bytes.");
    // An INI line of 1 MB.
    const std::string ini = f + "/long.ini";
    write_file(ini, "[S]\r\nk=" + std::string(1024 * 1024, 'v') + "\r\nafter=1\r\n");
    const Merged v = run(host, "[[str_length(ini_get(p, \"S\", \"k\", \"\"))]] [[ini_get(p, \"S\", \"after\", \"0\")]]",
                         {{"p", txt(ini.c_str())}});
    EXPECT_EQ(v.status, QM_OK) << v.message;
    // The 1048576-character value comes back cut to 4095 characters without an error. "after"
    // still reads as 1, so the uncut remainder of the long line doesn't disturb the lines behind
    // it.
    EXPECT_EQ(v.text, "4095 1");
}

} // namespace
