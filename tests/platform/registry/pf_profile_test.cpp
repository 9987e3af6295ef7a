// The private-profile functions: Windows' reading, buffer and return rules,
// where files go, how a change rewrites a file, encodings, and the sharing
// of one file between processes (kept parses re-read, changes under the
// lock, a killed writer leaving the old file or the new).

#include "platform/fs/pf_fd.h"
#include "platform/registry/pf_profile.h"
#include "platform/runtime/pf_error.h"

#include "tests/support/file_text.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace kx;

namespace {

std::u16string W(const std::string& s)
{
    std::u16string out;
    for (unsigned char c : s)
        out.push_back(c);
    return out;
}

std::string A(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s)
        out.push_back(c < 128 ? static_cast<char>(c) : '#');
    return out;
}

// The value as GetPrivateProfileStringW gives it with a 4,096-unit buffer.
std::u16string get(const std::string& file, const char* section, const char* key, const char* def = "<none>")
{
    std::vector<char16_t> buf(4096);
    const std::u16string s = W(section), k = W(key), d = W(def), f = W(file);
    const uint32_t n = pf_get_private_profile_string_w(s.c_str(), k.c_str(), d.c_str(), buf.data(), 4096, f.c_str());
    return std::u16string(buf.data(), n);
}

bool put(const std::string& file, const char* section, const char* key, const char* value)
{
    const std::u16string s = W(section), k = key ? W(key) : u"", v = value ? W(value) : u"", f = W(file);
    return pf_write_private_profile_string_w(s.c_str(), key ? k.c_str() : nullptr, value ? v.c_str() : nullptr,
                                             f.c_str());
}

std::string folder()
{
    const std::string d = test_world::temp_folder("profile");
    EXPECT_FALSE(d.empty());
    return d;
}

ino_t inode_of(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

mode_t mode_of(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

const char k_fixture[] =
    "; a comment before any section\r\n"
    "orphan=not in a section\r\n"
    "[Main]\r\n"
    "Name = Value \r\n"
    "\tQuoted=\"  spaced  \"\r\n"
    "Single='x'\r\n"
    "Half=\"open\r\n"
    "Twice=\"\"two\"\"\r\n"
    "Mixed=\"a'\r\n"
    "Empty=\r\n"
    "; commented=out\r\n"
    "no equals sign here\r\n"
    "Dup=first\r\n"
    "dup=second\r\n"
    "  [ Other ]  trailing\r\n"
    "k=other\r\n"
    "[MAIN]\r\n"
    "Name=from the second block\r\n"
    "Late=only in the second block\r\n";

TEST(Profile, ReadsAsWindowsDoes)
{
    const std::string file = folder() + "/fixture.ini";
    test_world::write_file(file, k_fixture);
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"Main", "Name", "Value"},            // blanks around names and values are no part of them
        {"main", "NAME", "Value"},            // names compare ignoring case
        {" Main ", " Name ", "Value"},        // and so do the caller's, blanks and all
        {"Main", "Quoted", "  spaced  "},     // one pair of quotes goes, the blanks inside stay
        {"Main", "Single", "x"},              // single quotes too
        {"Main", "Half", "\"open"},           // a lone quote stays
        {"Main", "Twice", "\"two\""},         // only one pair goes
        {"Main", "Mixed", "\"a'"},            // a pair must match
        {"Main", "Empty", ""},                // present, empty: not the default
        {"Main", "; commented", "<none>"},    // a comment is no key
        {"Main", "no equals sign here", "<none>"},
        {"Main", "Dup", "first"},             // the first of a name wins
        {"Main", "Late", "<none>"},           // only the first section of a name is read
        {"Other", "k", "other"},              // the header's name is trimmed, what follows ']' ignored
        {"", "orphan", "<none>"},             // lines before the first header are in no section
        {"Missing", "Name", "<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(get(file, c.section, c.key), W(c.expected));
    }
}

TEST(Profile, DefaultsAndLastError)
{
    const std::string file = folder() + "/d.ini";
    test_world::write_file(file, "[s]\r\nk=v\r\n");
    // The default's trailing blanks are dropped, its leading ones kept; a
    // null default is empty. A missing file, section or key leaves 2.
    pf_last_error_set(0);
    EXPECT_EQ(get(file, "s", "nokey", " d  \t "), u" d");
    EXPECT_EQ(pf_last_error(), 2u);
    EXPECT_EQ(get(folder() + "/none.ini", "s", "k", "dflt"), u"dflt");
    char16_t buf[8];
    const std::u16string f = W(file);
    EXPECT_EQ(pf_get_private_profile_string_w(u"s", u"x", nullptr, buf, 8, f.c_str()), 0u);
    EXPECT_EQ(buf[0], 0);
}

TEST(Profile, BufferRules)
{
    const std::string file = folder() + "/b.ini";
    const std::string long_value(5000, 'x');
    test_world::write_file(file, "[s]\r\nlong=" + long_value + "\r\nshort=abc\r\n[t]\r\n[u]\r\n");
    const std::u16string f = W(file);
    std::vector<char16_t> buf(4096, 0xFFFF);
    // A value longer than the buffer comes back cut to size - 1 units.
    EXPECT_EQ(pf_get_private_profile_string_w(u"s", u"long", u"", buf.data(), 4096, f.c_str()), 4095u);
    EXPECT_EQ(buf[4094], u'x');
    EXPECT_EQ(buf[4095], 0);
    EXPECT_EQ(pf_get_private_profile_string_w(u"s", u"short", u"", buf.data(), 3, f.c_str()), 2u);
    EXPECT_EQ(std::u16string(buf.data()), u"ab");
    EXPECT_EQ(pf_get_private_profile_string_w(u"s", u"short", u"", buf.data(), 0, f.c_str()), 0u);
    EXPECT_EQ(pf_get_private_profile_string_w(u"s", u"short", u"", nullptr, 10, f.c_str()), 0u);

    // Lists: each name ended by a zero, one zero more; the result counts
    // every unit but the last zero. Cut lists end in two zeros, size - 2.
    EXPECT_EQ(pf_get_private_profile_string_w(nullptr, nullptr, u"", buf.data(), 4096, f.c_str()), 6u);
    EXPECT_EQ(std::u16string(buf.data(), 7), std::u16string(u"s\0t\0u\0\0", 7));
    EXPECT_EQ(pf_get_private_profile_string_w(u"s", nullptr, u"", buf.data(), 4096, f.c_str()), 11u);
    EXPECT_EQ(std::u16string(buf.data(), 12), std::u16string(u"long\0short\0\0", 12));
    EXPECT_EQ(pf_get_private_profile_string_w(u"s", nullptr, u"", buf.data(), 8, f.c_str()), 6u);
    EXPECT_EQ(std::u16string(buf.data(), 8), std::u16string(u"long\0s\0\0", 8));
}

TEST(Profile, Integers)
{
    const std::string file = folder() + "/i.ini";
    test_world::write_file(file, "[n]\r\na=12\r\nb= -7 \r\nc=0x1F\r\nd=abc\r\ne=\r\nf=12abc\r\ng=\"42\"\r\n"
                                 "h=4294967297\r\ni=+5\r\nj=0b101\r\n");
    const std::u16string f = W(file);
    struct Case {
        const char16_t* key;
        int expected;
    } cases[] = {
        {u"a", 12}, {u"b", -7}, {u"c", 31}, {u"d", 0},   {u"e", 99}, {u"f", 12},
        {u"g", 42}, {u"h", 1},  {u"i", 5},  {u"j", 5}, {u"missing", 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(A(c.key));
        EXPECT_EQ(static_cast<int>(pf_get_private_profile_int_w(u"n", c.key, 99, f.c_str())), c.expected);
    }
}

TEST(Profile, NewFilesAsWindowsMakesThem)
{
    const std::string dir = folder();
    const std::string file = dir + "/new.ini";
    ASSERT_TRUE(put(file, "First", "a", "1"));
    EXPECT_EQ(test_world::read_all(file), "[First]\r\na=1\r\n");
    EXPECT_EQ(mode_of(file), 0600u);
    ASSERT_TRUE(put(file, "First", "b", " spaced "));
    ASSERT_TRUE(put(file, "Second", "c", "3"));
    ASSERT_TRUE(put(file, "first", "A", "one"));
    EXPECT_EQ(test_world::read_all(file), "[First]\r\na=one\r\nb= spaced \r\n[Second]\r\nc=3\r\n");
    EXPECT_EQ(get(file, "First", "b"), u"spaced");
    // The lock a change takes leaves no file beside the one written.
    EXPECT_NE(::access((file + ".lock").c_str(), F_OK), 0);
    // A folder that does not exist is not made.
    pf_last_error_set(0);
    EXPECT_FALSE(put(dir + "/no/such/folder.ini", "s", "k", "v"));
    EXPECT_EQ(pf_last_error(), 3u);
}

TEST(Profile, ChangesKeepEveryOtherLine)
{
    const std::string file = folder() + "/keep.ini";
    test_world::write_file(file, "# hash comment\n[Main]\n; about a\na = 1\nplain line\n\n[Next]\nz=26");
    ASSERT_TRUE(put(file, "main", "A", "2"));  // the name and the spacing around '=' stay
    ASSERT_TRUE(put(file, "Main", "b", "new")); // after the section's last line, before the blank one
    ASSERT_TRUE(put(file, "Next", "y", "25"));  // the last line gets its break first
    ASSERT_TRUE(put(file, "Third", "x", "24"));
    EXPECT_EQ(test_world::read_all(file), "# hash comment\n[Main]\n; about a\na = 2\nplain line\nb=new\n\n"
                                          "[Next]\nz=26\ny=25\n[Third]\nx=24\n");
    ASSERT_TRUE(put(file, "Main", "a", nullptr));
    ASSERT_TRUE(put(file, "Main", "absent", nullptr)); // deleting what is missing succeeds
    ASSERT_TRUE(put(file, "NEXT", nullptr, nullptr));
    ASSERT_TRUE(put(file, "nothing", nullptr, nullptr));
    EXPECT_EQ(test_world::read_all(file), "# hash comment\n[Main]\n; about a\nplain line\nb=new\n\n[Third]\nx=24\n");
}

TEST(Profile, UnchangedTextIsNotWritten)
{
    const std::string file = folder() + "/same.ini";
    ASSERT_TRUE(put(file, "s", "k", "v"));
    const ino_t before = inode_of(file);
    pf_write_fault_set(-1, 0, PF_FAULT_STOP); // counts, fails nothing
    EXPECT_TRUE(put(file, "s", "k", "v"));
    EXPECT_TRUE(put(file, "S", "K", "v"));
    EXPECT_TRUE(put(file, "s", "gone", nullptr));
    EXPECT_TRUE(put(file, "gone", nullptr, nullptr));
    EXPECT_EQ(pf_write_fault_count(), 0);
    EXPECT_EQ(inode_of(file), before);
    EXPECT_TRUE(put(file, "s", "k", "w"));
    EXPECT_NE(inode_of(file), before);
}

// Several keys in one change give the text the same keys written one at a
// time give, with the writes of a single change; a refused pair is left out.
TEST(Profile, SeveralKeysGoInOneChange)
{
    const std::string d = folder();
    const std::string one = d + "/one.ini", each = d + "/each.ini";
    for (const std::string& f : {one, each})
        test_world::write_file(f, "[Main]\r\na=1\r\nb=2\r\n\r\n[Next]\r\nz=26\r\n");
    const char* keys[] = {"a", "c", "b", "k=j", "A"};
    const char* values[] = {"10", "3", nullptr, "x", "11"};
    pf_write_fault_set(-1, 0, PF_FAULT_STOP); // counts, fails nothing
    ASSERT_TRUE(put(each, "Main", "a", "1")); // no change: nothing written
    EXPECT_EQ(pf_write_fault_count(), 0);
    ASSERT_TRUE(put(each, "Main", "a", "10"));
    const int single = pf_write_fault_count();
    ASSERT_GT(single, 0);
    for (size_t i = 1; i < std::size(keys); ++i) {
        if (std::string(keys[i]) != "k=j") {
            ASSERT_TRUE(put(each, "Main", keys[i], values[i]));
        }
    }
    pf_write_fault_set(-1, 0, PF_FAULT_STOP);
    std::vector<std::u16string> k, v;
    std::vector<const char16_t*> kp, vp;
    for (size_t i = 0; i < std::size(keys); ++i) {
        k.push_back(W(keys[i]));
        v.push_back(values[i] ? W(values[i]) : u"");
    }
    for (size_t i = 0; i < std::size(keys); ++i) {
        kp.push_back(k[i].c_str());
        vp.push_back(values[i] ? v[i].c_str() : nullptr);
    }
    const std::u16string f = W(one);
    pf_last_error_set(0);
    EXPECT_FALSE(pf_write_private_profile_strings_w(u"Main", kp.data(), vp.data(), kp.size(), f.c_str()));
    EXPECT_EQ(pf_last_error(), 87u);
    EXPECT_EQ(pf_write_fault_count(), single);
    EXPECT_EQ(test_world::read_all(one), test_world::read_all(each));
    EXPECT_EQ(test_world::read_all(one), "[Main]\r\na=11\r\nc=3\r\n\r\n[Next]\r\nz=26\r\n");
    // Nothing to change: nothing written, and true.
    pf_write_fault_set(-1, 0, PF_FAULT_STOP);
    EXPECT_TRUE(pf_write_private_profile_strings_w(u"Main", kp.data() + 1, vp.data() + 1, 1, f.c_str()));
    EXPECT_EQ(pf_write_fault_count(), 0);
    EXPECT_FALSE(pf_write_private_profile_strings_w(u"Ma]in", kp.data(), vp.data(), 2, f.c_str()));
    EXPECT_EQ(test_world::read_all(one), test_world::read_all(each));
}

TEST(Profile, RefusesWhatWouldReadBackOtherwise)
{
    const std::string file = folder() + "/refuse.ini";
    ASSERT_TRUE(put(file, "s", "k", "v"));
    const char* bad[][3] = {
        {"s", "k", "v\r\n[other]\r\nx=1"}, {"s", "k=j", "v"}, {"s]x", "k", "v"},
        {"s", "[k", "v"},                  {"s", ";k", "v"},  {"s", "  ", "v"},
        {"s\n", "k", "v"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(std::string(b[0]) + "/" + b[1] + "/" + b[2]);
        pf_last_error_set(0);
        EXPECT_FALSE(put(file, b[0], b[1], b[2]));
        EXPECT_EQ(pf_last_error(), 87u);
    }
    EXPECT_EQ(test_world::read_all(file), "[s]\r\nk=v\r\n");
    // The three nulls flush and answer false, as Windows does.
    EXPECT_FALSE(pf_write_private_profile_string_w(nullptr, nullptr, nullptr, nullptr));
    const std::u16string f = W(file);
    EXPECT_FALSE(pf_write_private_profile_string_w(nullptr, u"k", u"v", f.c_str()));
}

TEST(Profile, WhereFilesGo)
{
    char windows[PATH_MAX];
    ASSERT_GT(pf_profile_folder(windows, sizeof windows), 0u);
    const std::string win(windows);
    EXPECT_NE(win.find("/korvex/windows"), std::string::npos);
    // An empty or null name is WIN.INI in the folder standing in for
    // Windows' own, made private on the first write.
    ASSERT_TRUE(pf_write_private_profile_string_w(u"windows", u"load", u"", u""));
    EXPECT_EQ(test_world::read_all(win + "/WIN.INI"), "[windows]\r\nload=\r\n");
    EXPECT_EQ(mode_of(win), 0700u);
    char16_t buf[16];
    EXPECT_EQ(pf_get_private_profile_string_w(u"windows", u"load", u"d", buf, 16, nullptr), 0u);
    // A bare name goes to that folder too, whatever the current folder.
    ASSERT_TRUE(pf_write_private_profile_string_w(u"s", u"k", u"bare", u"bare.ini"));
    EXPECT_EQ(test_world::read_all(win + "/bare.ini"), "[s]\r\nk=bare\r\n");
    // A relative name with a folder in it is taken against the current
    // folder, with '\' as a separator too.
    const std::string dir = folder();
    ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0700), 0);
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    const bool wrote = pf_write_private_profile_string_w(u"s", u"k", u"relative", u"sub\\rel.ini");
    const std::u16string via_dot = [] {
        char16_t b[16];
        return std::u16string(b, pf_get_private_profile_string_w(u"s", u"k", u"", b, 16, u"./sub/rel.ini"));
    }();
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_TRUE(wrote);
    EXPECT_EQ(test_world::read_all(dir + "/sub/rel.ini"), "[s]\r\nk=relative\r\n");
    EXPECT_EQ(via_dot, u"relative");
    EXPECT_EQ(get(dir + "/sub/../sub/rel.ini", "s", "k"), u"relative");
}

TEST(Profile, Encodings)
{
    const std::string dir = folder();
    // UTF-16 LE with its mark: read and written as UTF-16.
    const std::u16string text16 = u"\uFEFF[S\u00E9c]\r\nkey=\u20AC \u4E2D\r\n";
    test_world::write_file(dir + "/u16.ini", std::string(reinterpret_cast<const char*>(text16.data()), text16.size() * 2));
    const std::u16string f16 = W(dir + "/u16.ini");
    char16_t buf[64];
    ASSERT_EQ(pf_get_private_profile_string_w(u"S\u00C9C", u"key", u"", buf, 64, f16.c_str()), 3u);
    EXPECT_EQ(std::u16string(buf, 3), u"\u20AC \u4E2D");
    ASSERT_TRUE(pf_write_private_profile_string_w(u"S\u00E9c", u"new", u"\U0001F600", f16.c_str()));
    const std::u16string expected16 = u"\uFEFF[S\u00E9c]\r\nkey=\u20AC \u4E2D\r\nnew=\U0001F600\r\n";
    EXPECT_EQ(test_world::read_all(dir + "/u16.ini"),
              std::string(reinterpret_cast<const char*>(expected16.data()), expected16.size() * 2));

    // UTF-8 with its mark: read and written as UTF-8.
    test_world::write_file(dir + "/u8.ini", "\xEF\xBB\xBF[s]\nk=\xE2\x82\xAC\n");
    const std::u16string f8 = W(dir + "/u8.ini");
    ASSERT_EQ(pf_get_private_profile_string_w(u"s", u"k", u"", buf, 64, f8.c_str()), 1u);
    EXPECT_EQ(buf[0], u'\u20AC');
    ASSERT_TRUE(pf_write_private_profile_string_w(u"s", u"n", u"\u4E2D", f8.c_str()));
    EXPECT_EQ(test_world::read_all(dir + "/u8.ini"), "\xEF\xBB\xBF[s]\nk=\xE2\x82\xAC\nn=\xE4\xB8\xAD\n");

    // Anything else is Windows-1252: bytes read as its characters, and a
    // character it cannot hold written as '?'. Untouched lines keep their
    // bytes, the ones Windows maps to C1 controls included.
    test_world::write_file(dir + "/ansi.ini", "[s]\r\nk=caf\xE9 \x80\r\nraw=\x81\x8D\r\n");
    const std::u16string fa = W(dir + "/ansi.ini");
    ASSERT_EQ(pf_get_private_profile_string_w(u"s", u"k", u"", buf, 64, fa.c_str()), 6u);
    EXPECT_EQ(std::u16string(buf, 6), u"caf\u00E9 \u20AC");
    ASSERT_TRUE(pf_write_private_profile_string_w(u"s", u"n", u"\u4E2D\u00E9", fa.c_str()));
    EXPECT_EQ(test_world::read_all(dir + "/ansi.ini"), "[s]\r\nk=caf\xE9 \x80\r\nraw=\x81\x8D\r\nn=?\xE9\r\n");
}

TEST(Profile, FileChangedBehindItsBackIsReadAgain)
{
    const std::string file = folder() + "/changed.ini";
    ASSERT_TRUE(put(file, "s", "k", "mine"));
    EXPECT_EQ(get(file, "s", "k"), u"mine");
    // Another process writes through its own profile functions.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(put(file, "s", "k", "theirs") ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(get(file, "s", "k"), u"theirs");
    // Another program rewrites the file in place, keeping its size.
    test_world::write_file(file, "[s]\r\nk=edits\r\n");
    EXPECT_EQ(get(file, "s", "k"), u"edits");
    // And a change here is made on the file as it now is.
    ASSERT_TRUE(put(file, "s", "other", "1"));
    EXPECT_EQ(test_world::read_all(file), "[s]\r\nk=edits\r\nother=1\r\n");
}

TEST(Profile, TwoProcessesWritingOneFileLoseNothing)
{
    const std::string file = folder() + "/shared.ini";
    constexpr int k_keys = 60;
    pid_t children[2];
    for (int p = 0; p < 2; ++p) {
        children[p] = fork();
        ASSERT_GE(children[p], 0);
        if (children[p] == 0) {
            bool ok = true;
            for (int i = 0; i < k_keys; ++i) {
                const std::string key = "p" + std::to_string(p) + "k" + std::to_string(i);
                ok = put(file, i % 2 ? "odd" : "even", key.c_str(), std::to_string(i).c_str()) && ok;
            }
            _exit(ok ? 0 : 1);
        }
    }
    for (pid_t c : children) {
        int status = 0;
        ASSERT_EQ(waitpid(c, &status, 0), c);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int p = 0; p < 2; ++p)
        for (int i = 0; i < k_keys; ++i) {
            const std::string key = "p" + std::to_string(p) + "k" + std::to_string(i);
            EXPECT_EQ(get(file, i % 2 ? "odd" : "even", key.c_str()), W(std::to_string(i))) << key;
        }
    // Each writer removes the lock file as it lets go, and the next takes
    // the lock on the file that is there: none is left and nothing is lost.
    EXPECT_NE(::access((file + ".lock").c_str(), F_OK), 0);
}

// What a file holds after n successful writes of the writer below.
std::string after_writes(int n)
{
    std::string text = n > 0 ? "[s]\r\n" : "";
    for (int i = 0; i < n; ++i)
        text += "k" + std::to_string(i) + "=" + std::string(200, static_cast<char>('a' + i % 26)) + "\r\n";
    return text;
}

void writer(const std::string& file, int from, int to)
{
    for (int i = from; i < to; ++i)
        if (!put(file, "s", ("k" + std::to_string(i)).c_str(), std::string(200, static_cast<char>('a' + i % 26)).c_str()))
            _exit(1);
}

TEST(Profile, FailedSaveLeavesTheOldFile)
{
    // Every write-side step of a save made to fail in turn (the process
    // dies there, or the disk does): the file is the old one, and the next
    // save goes ahead.
    const std::string file = folder() + "/fault.ini";
    writer(file, 0, 3);
    pf_write_fault_set(-1, 0, PF_FAULT_STOP);
    writer(file, 3, 4);
    const int64_t steps = pf_write_fault_count();
    ASSERT_GT(steps, 0);
    for (int64_t k = 0; k < steps; ++k) {
        SCOPED_TRACE(k);
        pf_write_fault_set(k, EIO, PF_FAULT_STOP);
        const bool ok = put(file, "s", "k4", "new");
        pf_write_fault_clear();
        // A failure after the rename (the folder's sync) leaves the new
        // file in place and still answers false; before it, the old file.
        const std::string text = test_world::read_all(file);
        if (text == after_writes(4)) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(get(file, "s", "k4"), u"<none>");
        } else {
            EXPECT_EQ(text, after_writes(4) + "k4=new\r\n");
            EXPECT_EQ(get(file, "s", "k4"), u"new");
            ASSERT_TRUE(put(file, "s", "k4", nullptr));
        }
    }
    EXPECT_TRUE(put(file, "s", "k4", "new"));
    EXPECT_EQ(get(file, "s", "k4"), u"new");
}

TEST(Profile, KilledWriterLeavesAWholeFile)
{
    // A writer killed at a random point of its saves leaves the file as it
    // was after some number of them, never a mixture or a cut one.
    const std::string dir = folder();
    std::mt19937 rng(3107);
    constexpr int k_writes = 60;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        const std::string file = dir + "/killed" + std::to_string(round) + ".ini";
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ready[0]);
            writer(file, 0, 2);
            (void)!write(ready[1], "r", 1);
            writer(file, 2, k_writes);
            _exit(0);
        }
        close(ready[1]);
        char c;
        ASSERT_EQ(read(ready[0], &c, 1), 1);
        close(ready[0]);
        usleep(std::uniform_int_distribution<int>(0, 3000)(rng));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        const std::string text = test_world::read_all(file);
        int n = 2;
        while (n <= k_writes && after_writes(n) != text)
            ++n;
        EXPECT_LE(n, k_writes) << "not the text of any number of whole saves:\n" << text;
        // And the file goes on being written from where it stands.
        if (n < k_writes) {
            writer(file, n, n + 1);
            EXPECT_EQ(test_world::read_all(file), after_writes(n + 1));
        }
    }
}

} // namespace
