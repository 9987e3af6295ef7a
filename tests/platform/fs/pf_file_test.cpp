#include "platform/runtime/pf_error.h"
#include "platform/fs/pf_fd.h"
#include "platform/fs/pf_file.h"

#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kx;

namespace {

class PfFileTest : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override
    {
        dir = test_world::temp_folder("ostrel-pffile-");
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override { ASSERT_EQ(std::system(("chmod -R u+rwx '" + dir + "'; rm -rf '" + dir + "'").c_str()), 0); }
    std::string at(const char* name) const { return dir + "/" + name; }
    void put(const char* name, const std::string& content) const
    {
        PfFile* f = pf_file_open(at(name).c_str(), PF_FILE_WRITE, 0, PF_CREATE_ALWAYS, 0);
        ASSERT_NE(f, nullptr);
        uint32_t done = 0;
        ASSERT_TRUE(pf_file_write(f, content.data(), static_cast<uint32_t>(content.size()), &done));
        EXPECT_TRUE(pf_file_close(f));
    }
};

TEST_F(PfFileTest, DispositionsAndTheirErrors)
{
    const std::string a = at("a.txt");
    EXPECT_EQ(pf_file_open(a.c_str(), PF_FILE_READ, 0, PF_OPEN_EXISTING, 0), nullptr);
    EXPECT_EQ(pf_last_error(), PF_ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(pf_file_open(at("no/such/x.txt").c_str(), PF_FILE_READ, 0, PF_OPEN_ALWAYS, 0), nullptr);
    EXPECT_EQ(pf_last_error(), PF_ERROR_PATH_NOT_FOUND);

    PfFile* f = pf_file_open(a.c_str(), PF_FILE_READ | PF_FILE_WRITE, 0, PF_CREATE_NEW, 0);
    ASSERT_NE(f, nullptr);
    uint32_t done = 0;
    ASSERT_TRUE(pf_file_write(f, "hello", 5, &done));
    EXPECT_EQ(done, 5u);
    EXPECT_TRUE(pf_file_close(f));
    struct stat st;
    ASSERT_EQ(stat(a.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777 & ~0600, 0u) << "new files are the user's own";

    EXPECT_EQ(pf_file_open(a.c_str(), PF_FILE_READ, 0, PF_CREATE_NEW, 0), nullptr);
    EXPECT_EQ(pf_last_error(), PF_ERROR_FILE_EXISTS);

    f = pf_file_open(a.c_str(), PF_FILE_READ, PF_SHARE_READ, PF_OPEN_ALWAYS, 0);
    ASSERT_NE(f, nullptr);
    int64_t size = 0;
    ASSERT_TRUE(pf_file_size(f, &size));
    EXPECT_EQ(size, 5);
    char buf[16];
    ASSERT_TRUE(pf_file_read(f, buf, sizeof buf, &done));
    EXPECT_EQ(std::string(buf, done), "hello");
    ASSERT_TRUE(pf_file_read(f, buf, sizeof buf, &done));
    EXPECT_EQ(done, 0u);
    EXPECT_FALSE(pf_file_write(f, "x", 1, &done)) << "no write access was asked for";
    EXPECT_TRUE(pf_file_close(f));

    f = pf_file_open(a.c_str(), PF_FILE_WRITE, 0, PF_CREATE_ALWAYS, 0);
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(pf_file_size(f, &size));
    EXPECT_EQ(size, 0);
    EXPECT_TRUE(pf_file_close(f));

    EXPECT_EQ(pf_file_open(dir.c_str(), PF_FILE_READ, 0, PF_OPEN_EXISTING, 0), nullptr);
    EXPECT_EQ(pf_last_error(), PF_ERROR_ACCESS_DENIED) << "a folder is no file";
}

TEST_F(PfFileTest, OwnerOnlyTakesEveryoneElseAwayAndNeverThroughALink)
{
    put("shared.zip", "zip");
    ASSERT_EQ(chmod(at("shared.zip").c_str(), 0664), 0);
    ASSERT_TRUE(pf_file_owner_only(at("shared.zip").c_str()));
    struct stat st;
    ASSERT_EQ(stat(at("shared.zip").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // A link at the name is refused and its target keeps its mode.
    put("other.txt", "o");
    ASSERT_EQ(chmod(at("other.txt").c_str(), 0644), 0);
    ASSERT_EQ(symlink(at("other.txt").c_str(), at("export.zip").c_str()), 0);
    EXPECT_FALSE(pf_file_owner_only(at("export.zip").c_str()));
    ASSERT_EQ(stat(at("other.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_FALSE(pf_file_owner_only(at("missing.zip").c_str()));
    EXPECT_FALSE(pf_file_owner_only(dir.c_str())) << "a folder is no plain file";
}

TEST_F(PfFileTest, ReadOnlyFilesRefuseWritersAndLinksAreNotCreatedThrough)
{
    put("ro.txt", "x");
    ASSERT_TRUE(pf_file_attributes_set(at("ro.txt").c_str(), PF_ATTR_READONLY));
    EXPECT_EQ(pf_file_attributes(at("ro.txt").c_str()) & PF_ATTR_READONLY, PF_ATTR_READONLY);
    EXPECT_EQ(pf_file_open(at("ro.txt").c_str(), PF_FILE_WRITE, 0, PF_OPEN_EXISTING, 0), nullptr);
    EXPECT_EQ(pf_last_error(), PF_ERROR_ACCESS_DENIED);
    PfFile* f = pf_file_open(at("ro.txt").c_str(), PF_FILE_READ, 0, PF_OPEN_EXISTING, 0);
    EXPECT_NE(f, nullptr);
    EXPECT_TRUE(pf_file_close(f));
    ASSERT_TRUE(pf_file_attributes_set(at("ro.txt").c_str(), 0));
    EXPECT_EQ(pf_file_attributes(at("ro.txt").c_str()), PF_ATTR_NORMAL);

    // A dangling link at the last component: nothing is created at its target.
    ASSERT_EQ(symlink(at("target.txt").c_str(), at("link.txt").c_str()), 0);
    for (uint32_t disposition : {PF_OPEN_ALWAYS, PF_CREATE_ALWAYS, PF_CREATE_NEW}) {
        SCOPED_TRACE(disposition);
        EXPECT_EQ(pf_file_open(at("link.txt").c_str(), PF_FILE_WRITE, 0, disposition, 0), nullptr);
        EXPECT_NE(access(at("target.txt").c_str(), F_OK), 0);
    }
    // A link to an existing file is followed for opening.
    put("target.txt", "t");
    f = pf_file_open(at("link.txt").c_str(), PF_FILE_READ, 0, PF_OPEN_EXISTING, 0);
    EXPECT_NE(f, nullptr);
    EXPECT_TRUE(pf_file_close(f));
    // Unless asked not to: then no disposition reaches or changes the target.
    for (uint32_t disposition : {PF_OPEN_EXISTING, PF_OPEN_ALWAYS, PF_CREATE_ALWAYS, PF_CREATE_NEW}) {
        SCOPED_TRACE(disposition);
        EXPECT_EQ(pf_file_open(at("link.txt").c_str(), PF_FILE_READ | PF_FILE_WRITE, 0, disposition, PF_ATTR_NO_FOLLOW),
                  nullptr);
        EXPECT_EQ(pf_last_error(),
                  disposition == PF_CREATE_NEW ? PF_ERROR_FILE_EXISTS : PF_ERROR_CANT_RESOLVE_FILENAME);
        struct stat st;
        ASSERT_EQ(stat(at("target.txt").c_str(), &st), 0);
        EXPECT_EQ(st.st_size, 1);
    }
    f = pf_file_open(at("target.txt").c_str(), PF_FILE_READ, 0, PF_OPEN_EXISTING, PF_ATTR_NO_FOLLOW);
    EXPECT_NE(f, nullptr) << "a plain file opens as before";
    EXPECT_TRUE(pf_file_close(f));
}

// With no links allowed, a link anywhere in the name fails the open: in a
// folder on the way as at the last component; a name without one opens.
TEST_F(PfFileTest, NoLinksRefusesALinkAnywhereInTheName)
{
    ASSERT_EQ(mkdir(at("real").c_str(), 0700), 0);
    put("real/target.txt", "x");
    ASSERT_EQ(symlink(at("real").c_str(), at("via").c_str()), 0);
    ASSERT_EQ(symlink(at("real/target.txt").c_str(), at("real/link.txt").c_str()), 0);
    PfFile* f = pf_file_open(at("real/target.txt").c_str(), PF_FILE_READ, 0, PF_OPEN_EXISTING, PF_ATTR_NO_LINKS);
    EXPECT_NE(f, nullptr);
    EXPECT_TRUE(pf_file_close(f));
    for (const std::string& name : {at("via/target.txt"), at("real/link.txt")}) {
        for (uint32_t disposition : {PF_OPEN_EXISTING, PF_OPEN_ALWAYS, PF_CREATE_ALWAYS}) {
            SCOPED_TRACE(name + " " + std::to_string(disposition));
            EXPECT_EQ(pf_file_open(name.c_str(), PF_FILE_READ | PF_FILE_WRITE, 0, disposition, PF_ATTR_NO_LINKS), nullptr);
            EXPECT_EQ(pf_last_error(), PF_ERROR_CANT_RESOLVE_FILENAME);
        }
    }
    // Nothing was made through the linked folder either.
    EXPECT_EQ(pf_file_open(at("via/new.txt").c_str(), PF_FILE_WRITE, 0, PF_CREATE_NEW, PF_ATTR_NO_LINKS), nullptr);
    struct stat st;
    EXPECT_NE(stat(at("real/new.txt").c_str(), &st), 0);
    ASSERT_EQ(stat(at("real/target.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 1);
}

TEST_F(PfFileTest, PlainOnlyRefusesWhatIsNoFileWithoutWaiting)
{
    put("plain.txt", "abc");
    ASSERT_EQ(mkfifo(at("fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(at("folder").c_str(), 0700), 0);
    ASSERT_EQ(symlink(at("plain.txt").c_str(), at("link").c_str()), 0);
    struct Row {
        const char* note;
        std::string name;
        bool opens;
    };
    const Row rows[] = {
        {"a plain file", at("plain.txt"), true},
        {"a link to a plain file is followed", at("link"), true},
        // Without the flag this open would wait for a writer for ever.
        {"a FIFO with no writer", at("fifo"), false},
        {"a character device", "/dev/null", false},
        {"a folder", at("folder"), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        PfFile* f = pf_file_open(row.name.c_str(), PF_FILE_READ, PF_SHARE_READ, PF_OPEN_EXISTING, PF_ATTR_PLAIN_ONLY);
        EXPECT_EQ(f != nullptr, row.opens);
        if (!f) {
            EXPECT_EQ(pf_last_error(), PF_ERROR_ACCESS_DENIED);
            continue;
        }
        char buf[8] = {};
        uint32_t done = 0;
        EXPECT_TRUE(pf_file_read(f, buf, sizeof buf, &done));
        EXPECT_EQ(std::string(buf, done), "abc");
        EXPECT_TRUE(pf_file_close(f));
    }
}

struct ShareCase {
    uint32_t access1, share1, access2, share2;
    bool second_opens;
};

TEST_F(PfFileTest, ShareModesFollowWindowsRules)
{
    put("s.txt", "data");
    const std::string s = at("s.txt");
    constexpr uint32_t R = PF_FILE_READ, W = PF_FILE_WRITE, SR = PF_SHARE_READ, SW = PF_SHARE_WRITE;
    static const ShareCase k_cases[] = {
        {R, SR, R, SR, true},          {R, 0, R, SR | SW, false},     {R, SR, R | W, SR | SW, false},
        {R, SR | SW, R | W, SR | SW, true}, {R | W, SR, R, SR | SW, true}, {R | W, SR, R, SR, false},
        {W, SR | SW, R, SR, false},    {0, 0, R | W, 0, true},         {R, SR, 0, 0, true},
        // Neighbouring markers are tested together: a held one beside the
        // tested run does not count, one inside it does.
        {W, SR | SW, W, SR | SW, true}, {R, SR | SW, R | W, SR, true}, {R | W, SR | SW, R, SR, false},
    };
    for (const ShareCase& c : k_cases) {
        SCOPED_TRACE(testing::Message() << c.access1 << "/" << c.share1 << " then " << c.access2 << "/" << c.share2);
        PfFile* first = pf_file_open(s.c_str(), c.access1, c.share1, PF_OPEN_EXISTING, 0);
        ASSERT_NE(first, nullptr);
        PfFile* second = pf_file_open(s.c_str(), c.access2, c.share2, PF_OPEN_EXISTING, 0);
        EXPECT_EQ(second != nullptr, c.second_opens);
        if (!second) {
            EXPECT_EQ(pf_last_error(), PF_ERROR_SHARING_VIOLATION);
        }
        EXPECT_TRUE(pf_file_close(second));
        EXPECT_TRUE(pf_file_close(first));
    }
    // Closing gives the file free again.
    PfFile* again = pf_file_open(s.c_str(), R | W, 0, PF_OPEN_EXISTING, 0);
    EXPECT_NE(again, nullptr);
    EXPECT_TRUE(pf_file_close(again));
}

TEST_F(PfFileTest, ShareLocksHoldBetweenProcesses)
{
    put("p.txt", "data");
    const std::string p = at("p.txt");
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        PfFile* f = pf_file_open(p.c_str(), PF_FILE_READ | PF_FILE_WRITE, 0, PF_OPEN_EXISTING, 0);
        char c = f ? 'y' : 'n';
        if (write(ready[1], &c, 1) != 1)
            _exit(2);
        if (read(release[0], &c, 1) != 1)
            _exit(3);
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    EXPECT_EQ(pf_file_open(p.c_str(), PF_FILE_READ, PF_SHARE_READ | PF_SHARE_WRITE, PF_OPEN_EXISTING, 0), nullptr);
    EXPECT_EQ(pf_last_error(), PF_ERROR_SHARING_VIOLATION);
    EXPECT_EQ(pf_file_open(p.c_str(), PF_FILE_WRITE, PF_SHARE_READ | PF_SHARE_WRITE, PF_CREATE_ALWAYS, 0), nullptr);
    EXPECT_EQ(pf_last_error(), PF_ERROR_SHARING_VIOLATION);
    ASSERT_EQ(write(release[1], "x", 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The child's end released its locks; the refused create-always cut nothing.
    PfFile* f = pf_file_open(p.c_str(), PF_FILE_READ, 0, PF_OPEN_EXISTING, 0);
    ASSERT_NE(f, nullptr);
    int64_t size = 0;
    ASSERT_TRUE(pf_file_size(f, &size));
    EXPECT_EQ(size, 4);
    EXPECT_TRUE(pf_file_close(f));
    for (int fd : {ready[0], ready[1], release[0], release[1]})
        close(fd);
}

TEST_F(PfFileTest, SeekTruncateAndTimes)
{
    PfFile* f = pf_file_open(at("t.bin").c_str(), PF_FILE_READ | PF_FILE_WRITE, 0, PF_CREATE_NEW, 0);
    ASSERT_NE(f, nullptr);
    uint32_t done = 0;
    ASSERT_TRUE(pf_file_write(f, "0123456789", 10, &done));
    int64_t pos = 0;
    ASSERT_TRUE(pf_file_seek(f, -3, 2, &pos));
    EXPECT_EQ(pos, 7);
    ASSERT_TRUE(pf_file_set_end(f));
    int64_t size = 0;
    ASSERT_TRUE(pf_file_size(f, &size));
    EXPECT_EQ(size, 7);
    EXPECT_FALSE(pf_file_seek(f, -1, 0, &pos));
    EXPECT_EQ(pf_last_error(), PF_ERROR_NEGATIVE_SEEK);

    const uint64_t when = 125963012967890000ull; // 2000-02-29 12:34:56.789 UTC
    EXPECT_FALSE(pf_file_times_set(f, &when, nullptr, nullptr));
    EXPECT_EQ(pf_last_error(), PF_ERROR_NOT_SUPPORTED) << "no creation time can be set here";
    ASSERT_TRUE(pf_file_times_set(f, nullptr, &when, &when));
    ASSERT_TRUE(pf_file_flush(f));
    EXPECT_TRUE(pf_file_close(f));
    PfFileEntry e;
    ASSERT_TRUE(pf_file_entry(at("t.bin").c_str(), e));
    EXPECT_EQ(e.last_write, when);
    EXPECT_EQ(e.last_access, when);
    EXPECT_EQ(e.size, 7u);
}

std::string content_of(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string names_in(const std::string& folder)
{
    std::string out;
    FILE* p = popen(("ls -A '" + folder + "'").c_str(), "r");
    char buf[256];
    while (p && fgets(buf, sizeof buf, p))
        out += buf;
    if (p)
        pclose(p);
    return out;
}

// A replacement: a new file beside the target, synced, renamed over it, the
// folder synced. Each of its four operations failing in turn leaves the old
// content until the rename, the new one after it, and never the new file
// beside the target.
TEST_F(PfFileTest, ReplacementStepsAndTheirFailures)
{
    put("t.txt", "old");
    ASSERT_EQ(chmod(at("t.txt").c_str(), 0604), 0);
    struct stat before;
    ASSERT_EQ(stat(at("t.txt").c_str(), &before), 0);
    pf_write_fault_set(-1, 0, PF_FAULT_STOP);
    ASSERT_TRUE(pf_replace_with(at("t.txt").c_str(), "new!", 4));
    EXPECT_EQ(pf_write_fault_count(), 4); // write, sync, rename, folder sync
    EXPECT_EQ(content_of(at("t.txt")), "new!");
    struct stat after;
    ASSERT_EQ(stat(at("t.txt").c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 0604u);
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(names_in(dir), "t.txt\n");

    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        put("t.txt", "old");
        pf_write_fault_set(k, EIO, PF_FAULT_STOP);
        EXPECT_FALSE(pf_replace_with(at("t.txt").c_str(), "new!", 4));
        pf_write_fault_clear();
        EXPECT_EQ(pf_last_error(), PF_ERROR_IO_DEVICE);
        EXPECT_EQ(content_of(at("t.txt")), k < 3 ? "old" : "new!");
        EXPECT_EQ(names_in(dir), "t.txt\n");
    }

    // Ended without replacing, and written in pieces.
    put("t.txt", "old");
    PfReplace* r = pf_replace_begin(at("t.txt").c_str());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(names_in(dir).size(), std::string("t.txt\nt.txt.kxnew-12345678\n").size());
    ASSERT_TRUE(pf_replace_write(r, "a", 1));
    pf_replace_abort(r);
    EXPECT_EQ(names_in(dir), "t.txt\n");
    r = pf_replace_begin(at("t.txt").c_str());
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(pf_replace_write(r, "ab", 2) && pf_replace_write(r, "", 0) && pf_replace_write(r, "c", 1));
    ASSERT_TRUE(pf_replace_commit(r));
    EXPECT_EQ(content_of(at("t.txt")), "abc");
    pf_replace_abort(nullptr);

    // A name too long for the suffix gets a short one of its own.
    const std::string longest(255, 'n');
    put(longest.c_str(), "old");
    ASSERT_TRUE(pf_replace_with(at(longest.c_str()).c_str(), "new", 3));
    EXPECT_EQ(content_of(at(longest.c_str())), "new");
    EXPECT_EQ(names_in(dir), longest + "\nt.txt\n");
}

TEST(PfFileTime, CalendarConversionsAgreeWithPython)
{
    struct Row {
        uint64_t ft;
        PfSystemTime st;
    };
    // Values from python: (datetime(...) - datetime(1601, 1, 1)) in 100 ns.
    static const Row k_rows[] = {
        {0, {1601, 1, 1, 1, 0, 0, 0, 0}},
        {116444736000000000ull, {1970, 1, 4, 1, 0, 0, 0, 0}},
        {125963012967890000ull, {2000, 2, 2, 29, 12, 34, 56, 789}},
        {134432351990000000ull, {2026, 12, 4, 31, 23, 59, 59, 0}},
    };
    for (const Row& r : k_rows) {
        SCOPED_TRACE(r.ft);
        PfSystemTime st{};
        ASSERT_TRUE(pf_filetime_to_systemtime(r.ft, st));
        EXPECT_EQ(std::memcmp(&st, &r.st, sizeof st), 0)
            << st.year << "-" << st.month << "-" << st.day << " dow " << st.day_of_week << " " << st.hour << ":"
            << st.minute << ":" << st.second << "." << st.milliseconds;
        uint64_t back = 1;
        ASSERT_TRUE(pf_systemtime_to_filetime(r.st, back));
        EXPECT_EQ(back, r.ft);
    }
    PfSystemTime bad = {2023, 2, 0, 29, 0, 0, 0, 0};
    uint64_t ft = 0;
    EXPECT_FALSE(pf_systemtime_to_filetime(bad, ft));
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_PARAMETER);
    const uint64_t now = pf_filetime_now();
    EXPECT_GT(now, 134000000000000000ull);
}

TEST(PfWildcard, WindowsMatchingRules)
{
    struct Row {
        const char16_t* pattern;
        const char16_t* name;
        bool match;
    };
    static const Row k_rows[] = {
        {u"*", u"anything", true},       {u"*.*", u"noext", true},      {u"*.*", u".hidden", true},
        {u"*.txt", u"a.txt", true},      {u"*.txt", u"A.TXT", true},    {u"*.txt", u"a.txt.bak", false},
        {u"*.txt", u"atxt", false},      {u"a?c", u"abc", true},        {u"a?c", u"ac", false},
        {u"a??", u"a", true},            {u"a??", u"abcd", false},      {u"??.txt", u"a.txt", true},
        {u"?.txt", u"ab.txt", false},    {u"a.*", u"a", true},          {u"a.*", u"a.b.c", true},
        {u"*.", u"noext", true},         {u"*.", u"a.b", false},        {u"run*.log", u"run00003.log", true},
        {u"*x*y", u"axxbyy", true},      {u"\u00c9t\u00e9.*", u"\u00e9T\u00c9.doc", true},
        {u"abc", u"abd", false},         {u"", u"", true},
    };
    for (const Row& r : k_rows) {
        const std::u16string p(r.pattern), n(r.name);
        SCOPED_TRACE(testing::Message() << std::string(p.begin(), p.end()) << " ~ " << std::string(n.begin(), n.end()));
        EXPECT_EQ(pf_wildcard_match_w(p.data(), p.size(), n.data(), n.size()), r.match);
    }
}

TEST_F(PfFileTest, FindListsMatchingEntriesWithAttributes)
{
    put("a.txt", "aaa");
    put("b.TXT", "");
    put("c.doc", "");
    put(".hidden.txt", "h");
    ASSERT_EQ(mkdir(at("sub.txt").c_str(), 0700), 0);
    ASSERT_EQ(symlink(dir.c_str(), at("loop.txt").c_str()), 0);
    PfFind* find = pf_find_open(dir.c_str(), u"*.txt", 5);
    ASSERT_NE(find, nullptr);
    std::set<std::u16string> names;
    char16_t name[256];
    size_t n = 0;
    PfFileEntry e;
    while (pf_find_next(find, name, 256, &n, e)) {
        std::u16string s(name, n);
        names.insert(s);
        if (s == u"a.txt") {
            EXPECT_EQ(e.attributes, PF_ATTR_NORMAL);
            EXPECT_EQ(e.size, 3u);
        } else if (s == u".hidden.txt") {
            EXPECT_EQ(e.attributes, PF_ATTR_HIDDEN);
        } else if (s == u"sub.txt") {
            EXPECT_EQ(e.attributes, PF_ATTR_DIRECTORY);
        } else if (s == u"loop.txt") {
            EXPECT_EQ(e.attributes, PF_ATTR_DIRECTORY | PF_ATTR_REPARSE_POINT);
        }
    }
    EXPECT_EQ(pf_last_error(), PF_ERROR_NO_MORE_FILES);
    pf_find_close(find);
    EXPECT_EQ(names, (std::set<std::u16string>{u"a.txt", u"b.TXT", u".hidden.txt", u"sub.txt", u"loop.txt"}));

    EXPECT_EQ(pf_find_open(at("missing").c_str(), u"*", 1), nullptr);
    EXPECT_EQ(pf_last_error(), PF_ERROR_PATH_NOT_FOUND);
}

TEST_F(PfFileTest, FoldersAndTheCurrentFolder)
{
    const std::string a = at("a");
    EXPECT_FALSE(pf_folder_exists(a.c_str()));
    ASSERT_TRUE(pf_folder_create(a.c_str()));
    EXPECT_TRUE(pf_folder_exists(a.c_str()));
    EXPECT_FALSE(pf_folder_create(a.c_str()));
    EXPECT_EQ(pf_last_error(), PF_ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(pf_folder_create(at("x/y").c_str()));
    EXPECT_EQ(pf_last_error(), PF_ERROR_PATH_NOT_FOUND);
    put("a/f", "");
    EXPECT_FALSE(pf_folder_exists(at("a/f").c_str())) << "a file is no folder";
    EXPECT_FALSE(pf_folder_remove(a.c_str()));
    EXPECT_EQ(pf_last_error(), PF_ERROR_DIR_NOT_EMPTY);
    ASSERT_TRUE(pf_file_remove(at("a/f").c_str()));
    EXPECT_FALSE(pf_file_remove(at("a/f").c_str()));
    EXPECT_EQ(pf_last_error(), PF_ERROR_FILE_NOT_FOUND);
    ASSERT_TRUE(pf_folder_remove(a.c_str()));

    char before[4096];
    ASSERT_GT(pf_current_folder(before, sizeof before), 0u);
    char tiny[2];
    EXPECT_EQ(pf_current_folder(tiny, sizeof tiny), std::strlen(before) + 1);
    ASSERT_TRUE(pf_current_folder_set(dir.c_str()));
    char now[4096];
    EXPECT_GT(pf_current_folder(now, sizeof now), 0u);
    char real[4096];
    ASSERT_NE(realpath(dir.c_str(), real), nullptr);
    EXPECT_STREQ(now, real);
    ASSERT_TRUE(pf_current_folder_set(before));
}

TEST_F(PfFileTest, FolderExistsBehindADeniedFolderWithoutChangingFolder)
{
    ASSERT_EQ(mkdir(at("locked").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(at("locked/inner").c_str(), 0700), 0);
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    ASSERT_EQ(chmod(at("locked").c_str(), 0), 0);
    char before[4096];
    ASSERT_GT(pf_current_folder(before, sizeof before), 0u);
    // Permissions do not hold for root: the check runs as another user.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && setuid(65534) != 0)
            _exit(3);
        _exit(pf_folder_exists(at("locked/inner").c_str()) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    char after[4096];
    EXPECT_GT(pf_current_folder(after, sizeof after), 0u);
    EXPECT_STREQ(before, after);
    ASSERT_EQ(chmod(at("locked").c_str(), 0700), 0);
}

} // namespace
