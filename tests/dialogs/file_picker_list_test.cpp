// The file picker's listing and texts headless: what a folder lists (no
// folders, no "." or "..", links, FIFOs never opened, names that are not
// UTF-8), sizes, dates and the status line against Python's os.stat, the
// case-blind patterns, the path field and the choice, and the folder
// operations (nested creation, a read-only parent, the Trash, a permanent
// delete that leaves a linked outside folder alone).

#include "dialogs/kx_file_picker.h"

#include "core/string/kx_string.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kx {
namespace {

namespace fs = std::filesystem;

// Each UTF-16 unit from 0x80 up becomes one '?', so this serves texts expected to be ASCII and
// failure messages only.
std::string narrow(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s)
        out.push_back(c < 0x80 ? char(c) : '?');
    return out;
}


void write(const fs::path& p, size_t n)
{
    std::ofstream f(p, std::ios::binary);
    f << std::string(n, 'x');
}

// The command goes to the shell, so callers quote their paths. Standard output is read to its end;
// a pipe that cannot be opened gives an empty string, which the caller rules out before comparing.
std::string run(const std::string& command)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

// Gives each test a new directory under /tmp, so no test sees another's files or counts.
class FilePickerListTest : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array, not a
        // pointer to a literal.
        char tmpl[] = "/tmp/kx_file_picker_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override
    {
        std::error_code ec;
        // Owner rights come back first, because nothing can be unlinked from a folder without
        // write permission, such as "ro" in CreateFolders. The error_code forms let the cleaning
        // go on where one entry fails, a broken link for example.
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
        for (auto& e : fs::recursive_directory_iterator(dir, ec))
            fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir, ec);
    }
};

TEST_F(FilePickerListTest, WhatAFolderLists)
{
    write(dir / "a.txt", 3);
    write(dir / ".hidden", 1);
    fs::create_directory(dir / "sub");
    fs::create_directory_symlink(dir / "sub", dir / "link to sub");
    fs::create_symlink(dir / "a.txt", dir / "link to a");
    fs::create_symlink(dir / "gone", dir / "broken");
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    write(dir / std::string("bad\xff\xfe.txt"), 5);
    write(dir / std::string("\xe4\xb8\xad\xe6\x96\x87.txt"), 2);

    std::vector<FilePickEntry> entries;
    // A FIFO that were opened would block here with no writer.
    ASSERT_TRUE(file_pick_entries_read(dir.string(), entries));
    // Keyed by the raw bytes, because decoded names can coincide once bad bytes are replaced. The
    // pointers lead into entries and are good only until the vector is filled again.
    std::map<std::string, const FilePickEntry*> by;
    for (const FilePickEntry& e : entries)
        by[e.raw_name] = &e;
    // Nine entries were made; "sub" and the link that leads to it drop out, which leaves seven,
    // the broken link among them.
    EXPECT_EQ(by.size(), 7u);
    for (const char* absent : {".", "..", "sub", "link to sub"})
        EXPECT_EQ(by.count(absent), 0u) << absent;
    for (const char* present : {"a.txt", ".hidden", "link to a", "broken", "pipe"})
        EXPECT_EQ(by.count(present), 1u) << present;
    EXPECT_EQ(by["a.txt"]->size, 3u);
    // The size is the target's 3 bytes, not the length of the path stored in the link; the
    // attribute still marks the link.
    EXPECT_EQ(by["link to a"]->size, 3u);
    EXPECT_TRUE(by["link to a"]->attributes & FILE_ATTRIBUTE_BITS_LINK);
    EXPECT_TRUE(by[".hidden"]->attributes & FILE_ATTRIBUTE_BITS_HIDDEN);
    EXPECT_EQ(by["pipe"]->size, 0u);

    // Looking up a missing key with [] inserts a null pointer, so the check below tells whether
    // the entry was listed at all.
    const FilePickEntry* bad = by[std::string("bad\xff\xfe.txt")];
    ASSERT_NE(bad, nullptr);
    EXPECT_FALSE(bad->name_valid);
    EXPECT_EQ(bad->name, u"bad\uFFFD\uFFFD.txt");
    const FilePickEntry* cjk = by[std::string("\xe4\xb8\xad\xe6\x96\x87.txt")];
    ASSERT_NE(cjk, nullptr);
    EXPECT_TRUE(cjk->name_valid);
    EXPECT_EQ(cjk->name, u"\u4e2d\u6587.txt");

    // entries still holds the rows of the first read, so this also shows that a failed read
    // empties the vector.
    EXPECT_FALSE(file_pick_entries_read((dir / "missing").string(), entries));
    EXPECT_TRUE(entries.empty());
}

TEST_F(FilePickerListTest, NamesThatAreNotUtf8)
{
    struct Case {
        std::string bytes;
        std::u16string shown;
        bool valid;
    };
    // Each byte that cannot be decoded gives its own U+FFFD. C0 cannot start a sequence and AF is
    // then a stray continuation byte, which makes two; ED A0 80 would encode U+D800, but after ED
    // only 80 to 9F may follow, which makes three.
    const std::vector<Case> cases = {
        {"plain", u"plain", true},
        {"\xc3\xa9t\xc3\xa9", u"\u00e9t\u00e9", true},
        {"\xf0\x9f\x98\x80", u"\U0001F600", true},
        {"\xc3", u"\uFFFD", false},                 // cut short
        {"\xc0\xaf", u"\uFFFD\uFFFD", false},       // overlong '/'
        {"\xed\xa0\x80", u"\uFFFD\uFFFD\uFFFD", false}, // a surrogate
        {"a\x80z", u"a\uFFFDz", false},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected value, so a decoder that leaves the flag unset
        // fails.
        bool valid = !c.valid;
        EXPECT_EQ(file_pick_name_decode(c.bytes, &valid), c.shown) << c.bytes;
        EXPECT_EQ(valid, c.valid) << c.bytes;
    }
}

TEST_F(FilePickerListTest, SizesDatesAndStatusMatchPython)
{
    const char* old_tz = getenv("TZ");
    // Copied at once, because setenv can invalidate the pointer from getenv. Later old_tz only
    // tells whether TZ was set at all.
    const std::string saved = old_tz ? old_tz : "";
    setenv("TZ", "Asia/Kolkata", 1);
    // Makes the C library take up the new zone, since localtime_r is not required to look at TZ by
    // itself.
    tzset();
    const std::vector<std::pair<std::string, size_t>> files = {
        {"one.eml", 0}, {"two.txt", 1023}, {"three.bin", 1024}, {"four.dat", 1234567}};
    for (const auto& f : files)
        write(dir / f.first, f.second);
    // Times that cross a day in India but not in UTC, and one in 1999.
    struct timespec times[2] = {{0, 0}, {0, 0}};
    // 1766000000 is 2025/12/17 19:33:20 in UTC and 2025/12/18 01:03:20 in India; 946684799 is the
    // last second of 1999 in UTC but 2000/01/01 05:29:59 in India.
    const time_t stamps[] = {1766000000, 1766001234, 946684799, 1781999999};
    for (size_t i = 0; i < files.size(); ++i) {
        times[0].tv_sec = times[1].tv_sec = stamps[i];
        ASSERT_EQ(utimensat(AT_FDCWD, (dir / files[i].first).c_str(), times, 0), 0);
    }

    // For each name the script prints the local time and then UTC, the order in which the loop
    // below builds its lines.
    const std::string script =
        "import os,sys,time\n"
        "d=sys.argv[1]\n"
        "tot=0;n=0\n"
        "for nm in sorted(os.listdir(d)):\n"
        "  st=os.stat(os.path.join(d,nm))\n"
        "  tot+=st.st_size;n+=1\n"
        "  for f in (time.localtime,time.gmtime):\n"
        "    t=f(st.st_mtime)\n"
        "    print(nm,'{:,}'.format(st.st_size),'%d/%02d/%02d %02d:%02d:%02d'%t[:6],sep='|')\n"
        "print('total','{:,}'.format(n),tot,sep='|')\n";
    const fs::path py = dir / "stat.py";
    {
        std::ofstream f(py);
        f << script;
    }
    // The files get a folder of their own so that stat.py is not listed or counted. A rename keeps
    // their modification times, so the stamps survive.
    fs::create_directory(dir / "files");
    for (const auto& f : files)
        fs::rename(dir / f.first, dir / "files" / f.first);
    const std::string expected =
        run("TZ=Asia/Kolkata /usr/bin/python3 '" + py.string() + "' '" + (dir / "files").string() + "'");
    ASSERT_FALSE(expected.empty());

    std::vector<FilePickEntry> entries;
    ASSERT_TRUE(file_pick_entries_read((dir / "files").string(), entries));
    std::sort(entries.begin(), entries.end(),
              [](const FilePickEntry& a, const FilePickEntry& b) { return a.raw_name < b.raw_name; });
    std::string ours;
    uint64_t total = 0;
    for (const FilePickEntry& e : entries) {
        total += e.size;
        for (bool utc : {false, true})
            ours += e.raw_name + "|" + narrow(file_pick_size_text(e.size)) + "|" +
                    narrow(file_pick_date_text(e.modified, utc)) + "\n";
    }
    ours += "total|" + narrow(file_pick_size_text(entries.size())) + "|" + std::to_string(total) + "\n";
    EXPECT_EQ(ours, expected);
    EXPECT_EQ(narrow(file_pick_status_text(entries.size(), total)),
              "4 files containing " + std::string(String::from_byte_count(int64_t(total)).data));
    EXPECT_EQ(narrow(file_pick_status_text(12345, 100)), "12,345 files containing 100 bytes");

    if (old_tz)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    // Without this the C library could keep the Indian zone for later tests in the same process.
    tzset();
}

TEST_F(FilePickerListTest, PatternsIgnoreCase)
{
    struct Case {
        const char16_t* name;
        const char16_t* patterns;
        bool match;
    };
    // A pattern has to cover the whole name, so "*.eml" does not take mail.emlx. "*.*" takes
    // README although it has no dot, and a list of nothing but blanks and semicolons takes
    // everything. The accented name shows case folding beyond ASCII.
    const std::vector<Case> cases = {
        {u"A.EML", u"*.eml;*.msg", true},
        {u"b.Msg", u"*.eml;*.msg", true},
        {u"c.txt", u"*.eml;*.msg", false},
        {u"README", u"*.*", true},
        {u"README", u"*", true},
        {u"x.txt", u"", true},
        {u"x.txt", u" ; ", true},
        {u"a.txt", u"?.txt", true},
        {u"ab.txt", u"?.txt", false},
        {u"report.tar.gz", u"*.gz", true},
        {u"\u00c9T\u00c9.txt", u"\u00e9t\u00e9.*", true},
        {u"mail.emlx", u"*.eml", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(file_pick_patterns_match(c.name, c.patterns), c.match) << narrow(c.name) << " " << narrow(c.patterns);

    std::vector<FilePickEntry> entries(3);
    entries[0].name = u"A.EML";
    entries[1].name = u"b.txt";
    entries[2].name = u"c.msg";
    file_pick_entries_filter(entries, u"*.eml;*.msg");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, u"A.EML");
    EXPECT_EQ(entries[1].name, u"c.msg");
}

TEST_F(FilePickerListTest, PathFieldAndChoice)
{
    EXPECT_EQ(file_pick_path_field(u"/d", {u"a.txt", u"b.txt"}, true), u"/d/a.txt;b.txt");
    EXPECT_EQ(file_pick_path_field(u"/d/", {}, true), u"/d/");
    EXPECT_EQ(file_pick_path_field(u"/d", {u"a.txt"}, false), u"/d/a.txt");
    EXPECT_EQ(file_pick_path_field(u"/", {u"a.txt"}, false), u"/a.txt");
    EXPECT_EQ(file_pick_path_field(u"/d", {}, false), u"/d");
    EXPECT_EQ(file_pick_choice_lines(u"/d", {u"a.txt", u"b c.txt"}), u"/d/a.txt\r\n/d/b c.txt\r\n");
    EXPECT_EQ(file_pick_trim(u" \t/d/a.txt\r\n"), u"/d/a.txt");
    // By code units "Banana" would come first, as 'B' is 0x42 and 'a' is 0x61, so this is the line
    // that shows case being ignored.
    EXPECT_TRUE(file_pick_name_less(u"apple", u"Banana"));
    EXPECT_FALSE(file_pick_name_less(u"banana", u"Apple"));
    EXPECT_EQ(std::string(file_pick_date_title(false)), "Date");
    EXPECT_EQ(std::string(file_pick_date_title(true)), "Date (UTC)");
}

TEST_F(FilePickerListTest, CreateFolders)
{
    std::string made;
    ASSERT_TRUE(file_pick_folder_make(dir.string(), "a/b/c", made));
    EXPECT_EQ(made, (dir / "a/b/c").string());
    EXPECT_TRUE(fs::is_directory(dir / "a/b/c"));
    ASSERT_TRUE(file_pick_folder_make(dir.string(), "x\\y", made));
    EXPECT_TRUE(fs::is_directory(dir / "x/y"));
    // A folder that already exists counts as a failure. errno is checked right away, before
    // another call can change it.
    EXPECT_FALSE(file_pick_folder_make(dir.string(), "a/b/c", made));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_FALSE(file_pick_folder_make(dir.string(), "", made));

    // Root passes permission checks, so a read-only parent would not stop it; the case is skipped.
    if (geteuid() != 0) {
        fs::create_directory(dir / "ro");
        fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_FALSE(file_pick_folder_make((dir / "ro").string(), "new", made));
        EXPECT_EQ(errno, EACCES);
        EXPECT_FALSE(fs::exists(dir / "ro/new"));
    }
}

TEST_F(FilePickerListTest, DeleteIntoTheTrash)
{
    const char* old = getenv("XDG_DATA_HOME");
    const std::string saved = old ? old : "";
    // Points the Trash into the test directory, so the user's own stays untouched.
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    fs::create_directories(dir / "data");
    fs::create_directories(dir / "victim/inner");
    write(dir / "victim/inner/f.txt", 4);
    EXPECT_TRUE(file_pick_folder_delete((dir / "victim").string(), false));
    EXPECT_FALSE(fs::exists(dir / "victim"));
    EXPECT_TRUE(fs::exists(dir / "data/Trash/files/victim/inner/f.txt"));
    EXPECT_TRUE(fs::exists(dir / "data/Trash/info/victim.trashinfo"));
    if (old)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

TEST_F(FilePickerListTest, PermanentDeleteLeavesLinkedFoldersAlone)
{
    fs::create_directories(dir / "outside/deep");
    write(dir / "outside/keep.txt", 7);
    write(dir / "outside/deep/keep2.txt", 7);
    fs::create_directories(dir / "victim/sub");
    write(dir / "victim/sub/f.txt", 1);
    // Links at two depths and one to a file: a delete that followed them would reach the files
    // under "outside" checked below.
    fs::create_directory_symlink(dir / "outside", dir / "victim/link");
    fs::create_directory_symlink(dir / "outside", dir / "victim/sub/link2");
    fs::create_symlink(dir / "outside/keep.txt", dir / "victim/filelink");
    EXPECT_TRUE(file_pick_folder_delete((dir / "victim").string(), true));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "victim")));
    EXPECT_TRUE(fs::exists(dir / "outside/keep.txt"));
    EXPECT_TRUE(fs::exists(dir / "outside/deep/keep2.txt"));

    // The folder itself given as a link: the link goes, its target stays.
    fs::create_directory_symlink(dir / "outside", dir / "alias");
    EXPECT_TRUE(file_pick_folder_remove((dir / "alias").string()));
    EXPECT_TRUE(fs::exists(dir / "outside/deep/keep2.txt"));
}

} // namespace
} // namespace kx
