/*
 * Checks file times, folder walks, name lists, attributes, folder creation, path shortening and
 * write times, mostly against real files. The FileInfoTest cases work below a root folder that
 * TempHome supplies, and make_tree puts the small tree there that the walk cases start from. Walk
 * results pass through names(), so a whole listing can be compared in one step. The FileTimeTest
 * and PathUpTest cases need no files. Walk options are passed mostly as plain numbers, and what
 * each bit does can be read from the expected lists.
 */
#include "files/io/kx_file.h"
#include "files/io/kx_file_info.h"
#include "platform/runtime/pf_error.h"
#include "platform/fs/pf_file.h"

#include "tests/files/support/path_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace kx;

using namespace path_test;

namespace {

// Fields are stored as given with no range check, so a test can also build a date without a time
// by passing hour -1.
FileTime ft(int y, int mo, int d, int h, int mi, int s)
{
    FileTime t;
    t.year = y;
    t.month = mo;
    t.day = d;
    t.hour = h;
    t.minute = mi;
    t.second = s;
    return t;
}

// Within one date the result is the difference in seconds, with a gap of one second counted as
// equal: 11:00:01 against 10:59:59 gives 2, but 10:00:00 against 10:00:01 gives 0. Different dates
// give only 1 or -1, even when the moments are one second apart across midnight. A value without a
// time or without a date sorts after a complete one, and two such values of the same kind are
// equal.
TEST(FileTimeTest, CompareHasATwoSecondTolerance)
{
    struct Row {
        FileTime a, b;
        int result;
    };
    // Hour -1 marks the time as absent while the date stays valid; the default value below has no
    // date either.
    FileTime no_time = ft(2020, 5, 1, -1, 0, 0);
    FileTime no_date;
    const Row k_rows[] = {
        {ft(2020, 5, 1, 10, 0, 0), ft(2020, 5, 1, 10, 0, 1), 0},
        {ft(2020, 5, 1, 10, 0, 1), ft(2020, 5, 1, 10, 0, 0), 0},
        {ft(2020, 5, 1, 10, 0, 0), ft(2020, 5, 1, 10, 0, 3), -3},
        {ft(2020, 5, 1, 10, 0, 3), ft(2020, 5, 1, 10, 0, 0), 3},
        {ft(2020, 5, 1, 11, 0, 1), ft(2020, 5, 1, 10, 59, 59), 2},
        {ft(2020, 5, 1, 10, 0, 0), ft(2020, 5, 1, 12, 0, 0), -7200},
        {ft(2020, 5, 2, 0, 0, 0), ft(2020, 5, 1, 23, 59, 59), 1},
        {ft(2019, 12, 31, 0, 0, 0), ft(2020, 1, 1, 0, 0, 0), -1},
        {no_time, ft(2020, 5, 1, 10, 0, 0), 1},
        {ft(2020, 5, 1, 10, 0, 0), no_time, -1},
        {no_time, no_time, 0},
        {ft(2020, 5, 1, 10, 0, 0), no_date, -1},
        {no_date, ft(2020, 5, 1, 10, 0, 0), 1},
        {no_date, no_date, 0},
    };
    for (size_t i = 0; i < sizeof k_rows / sizeof k_rows[0]; ++i) {
        // Adds the row index to a failure message, as the rows have no names of their own.
        SCOPED_TRACE(i);
        EXPECT_EQ(FileTime::compare(k_rows[i].a, k_rows[i].b), k_rows[i].result);
    }
}

// A default FileTime or DateTime holds no date. Conversions from it either fail, give an invalid
// date, leave the output alone or clear the target, depending on the form, and each of these
// outcomes is pinned here.
TEST(FileTimeTest, ConversionsBetweenForms)
{
    // 29 February 2000 exists only because a century year divisible by 400 is a leap year, so the
    // date also exercises that rule.
    const FileTime t = ft(2000, 2, 29, 12, 34, 56);
    uint64_t filetime = 0;
    ASSERT_TRUE(t.to_filetime(&filetime));
    // A file time counts 100 ns units from 1 January 1601. This date is 145790 days later, and
    // 12:34:56 is 45296 seconds, so the sum is 12596301296 seconds times 10000000.
    EXPECT_EQ(filetime, 125963012960000000ull);
    FileTime back;
    // The added 7890000 units are 0.789 s. FileTime keeps whole seconds, so the fraction is cut
    // and the text still ends in 56.
    ASSERT_TRUE(back.from_filetime(filetime + 7890000));
    EXPECT_EQ(back.text(), String::from_format("2000/02/29 12:34:56"));
    EXPECT_EQ(t8(back.text()), "2000/02/29 12:34:56");

    const DateTime dt = t.to_datetime();
    EXPECT_EQ(dt.date.year, 2000);
    // This weekday counts from Sunday as 1, while day_of_week in SystemTime counts from Sunday as
    // 0. The same Tuesday is therefore 3 here and 2 below.
    EXPECT_EQ(dt.date.weekday, 3); // a Tuesday
    EXPECT_EQ(dt.time.second, 56);
    EXPECT_TRUE(FileTime().to_datetime().date.is_invalid());
    SystemTime st{};
    ASSERT_TRUE(datetime_to_systemtime(st, dt));
    EXPECT_EQ(st.day_of_week, 2);
    EXPECT_EQ(t8(systemtime_text(st)), "2000/02/29 12:34:56");
    uint64_t via_dt = 0;
    ASSERT_TRUE(datetime_to_filetime(via_dt, dt));
    EXPECT_EQ(via_dt, filetime);
    EXPECT_FALSE(datetime_to_filetime(via_dt, DateTime()));
    FileTime from_dt;
    from_dt.from_datetime(dt);
    EXPECT_EQ(FileTime::compare(from_dt, t), 0);
    // Starts from a filled value to show that an invalid DateTime clears the target to month 0 and
    // hour -1 instead of leaving the old date in it.
    FileTime cleared = t;
    cleared.from_datetime(DateTime());
    EXPECT_EQ(cleared.month, 0);
    EXPECT_EQ(cleared.hour, -1);

    PackedDateTime packed;
    FileTime().to_packed(packed);
    EXPECT_EQ(packed.date.year, 0) << "no date leaves the output alone";
    t.to_packed(packed);
    EXPECT_EQ(packed.date.year, 2000);
    EXPECT_EQ(packed.time.second, 56);
    EXPECT_FALSE(t.to_systemtime(nullptr));
    EXPECT_FALSE(FileTime().to_filetime(&filetime));
    EXPECT_EQ(filetime_compare(1, 2), -1);
    EXPECT_EQ(filetime_compare(2, 2), 0);
}

// Berlin is two hours ahead of UTC in July, so 12:00 local must become 10:00 UTC and come back
// unchanged.
TEST(FileTimeTest, LocalAndUtcFollowTheZone)
{
    const char* saved = std::getenv("TZ");
    // The text is copied because setenv may invalidate the pointer getenv returned. After that,
    // saved is only tested for null.
    const std::string old = saved ? saved : "";
    setenv("TZ", "Europe/Berlin", 1);
    uint64_t utc = 0, local = 0, back = 0;
    // to_filetime applies no zone shift; it encodes 12:00 as it stands, which makes the number a
    // local file time.
    ASSERT_TRUE(ft(2020, 7, 1, 12, 0, 0).to_filetime(&local));
    ASSERT_TRUE(filetime_local_to_utc(local, utc));
    FileTime u;
    ASSERT_TRUE(u.from_filetime(utc));
    EXPECT_EQ(u.hour, 10) << "summer time is two hours ahead";
    ASSERT_TRUE(filetime_utc_to_local(utc, back));
    EXPECT_EQ(back, local);
    FileTime l;
    ASSERT_TRUE(l.from_filetime_local(utc));
    EXPECT_EQ(l.hour, 12);
    // A variable that was not set is removed again, since an empty TZ is not the same as none.
    if (saved)
        setenv("TZ", old.c_str(), 1);
    else
        unsetenv("TZ");
}

class FileInfoTest : public TempHome {
protected:
    std::string at(const std::string& name) const { return root + "/" + name; }
    void put(const std::string& name, const std::string& content) const
    {
        // The temporary stream is closed at the end of this statement, so the content can be read
        // by path as soon as put returns.
        std::ofstream(at(name), std::ios::binary) << content;
    }
    // Keeps the order of the walk, so callers sort first where the order inside one folder is not
    // fixed.
    static std::vector<std::string> names(const Vector<FileInfo>& v)
    {
        std::vector<std::string> out;
        for (int i = 0; i < v.count; ++i)
            out.push_back(t8(v.at(i)->name));
        return out;
    }
    // The folder of the walk examples: a.txt, b;c.txt, sub/d.txt.
    void make_tree()
    {
        // The sizes 5, 2 and 3 differ so that a total tells which files were counted: 5 is a.txt
        // alone and 8 is a.txt with d.txt. The name with a semicolon is left out of listings, so
        // its 2 bytes appear in no total.
        ASSERT_EQ(mkdir(at("folder").c_str(), 0700), 0);
        ASSERT_EQ(mkdir(at("folder/sub").c_str(), 0700), 0);
        put("folder/a.txt", "12345");
        put("folder/b;c.txt", "xx");
        put("folder/sub/d.txt", "123");
    }
};

TEST_F(FileInfoTest, WalksListFoldersAndFilesAsAsked)
{
    make_tree();
    Vector<FileInfo> v;
    // The return value is the sum of the listed sizes. With flags 0 the walk stays in one folder,
    // leaves folders out and gives full paths.
    EXPECT_EQ(folder_walk(at("folder/*.txt").c_str(), v, 0), 5);
    EXPECT_EQ(names(v), std::vector<std::string>{at("folder/a.txt")});

    // Bit 2 also walks the subfolders, which adds the 3 bytes of d.txt. The list is replaced, not
    // extended.
    EXPECT_EQ(folder_walk(at("folder/*.txt").c_str(), v, 2), 8);
    EXPECT_EQ(names(v), (std::vector<std::string>{at("folder/a.txt"), at("folder/sub/d.txt")}));
    EXPECT_EQ(folder_walk(at("folder\\*.txt /S").c_str(), v, 0), 8) << "\" /s\" means recursive";
    EXPECT_EQ(v.count, 2);

    // Bit 1 lists folders along with files. Their order depends on the file system, hence the sort
    // before comparing.
    folder_walk(at("folder/*.*").c_str(), v, 1);
    std::vector<std::string> got = names(v);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{at("folder/a.txt"), at("folder/sub")}));
    // Bit 0x10000 lists folders only, and bit 4 gives names without their path, so just "sub"
    // remains.
    folder_walk(at("folder/*.*").c_str(), v, 0x10000 | 4);
    EXPECT_EQ(names(v), std::vector<std::string>{"sub"});
    EXPECT_EQ(v.at(0)->attributes & PF_ATTR_DIRECTORY, PF_ATTR_DIRECTORY);

    // 16 appends; a pattern that matches nothing adds nothing.
    EXPECT_EQ(folder_walk(at("folder/*.none").c_str(), v, 16), 0);
    // The one entry is "sub" from the earlier walk. Without bit 16 the next call empties the list
    // even though it finds nothing.
    EXPECT_EQ(v.count, 1);
    EXPECT_EQ(folder_walk(at("folder/*.none").c_str(), v, 0), 0);
    EXPECT_EQ(v.count, 0);

    // Bit 0x80000 leaves out desktop.ini and thumbs.db; the capital D shows that case does not
    // matter. The folder "sub" is missing because bit 1 is not set.
    put("folder/Desktop.ini", "");
    put("folder/thumbs.db", "");
    folder_walk(at("folder/*").c_str(), v, 0x80000 | 4);
    EXPECT_EQ(names(v), std::vector<std::string>{"a.txt"});

    Vector<FileInfoW> w;
    // The ".." in the pattern is resolved, so this walks "folder" itself and finds a.txt before
    // d.txt in sub.
    EXPECT_EQ(folder_walk_w(sw(at("folder/sub/../*.txt")).data_w(), w, 2 | 4), 8);
    ASSERT_EQ(w.count, 2);
    EXPECT_EQ(tw(w.at(1)->name), u"d.txt");
    EXPECT_EQ(w.at(1)->size, 3u);
    EXPECT_EQ(tw(w.at(1)->short_name), u"d.txt");
}

// A link inside the tree leads to a folder next to it. A recursive walk must not follow it, or
// e.txt would show up and a link to a parent could make the walk endless.
TEST_F(FileInfoTest, WalksStayInsideTheTree)
{
    make_tree();
    ASSERT_EQ(mkdir(at("outside").c_str(), 0700), 0);
    put("outside/e.txt", "");
    ASSERT_EQ(symlink(at("outside").c_str(), at("folder/link").c_str()), 0);
    Vector<FileInfo> v;
    folder_walk(at("folder/*.txt").c_str(), v, 2 | 4);
    EXPECT_EQ(names(v), (std::vector<std::string>{"a.txt", "d.txt"}));
}

// A walk lists each folder once: the entries that match the pattern and
// the subfolders to walk come from the same search. Names only gives the
// same names in the same order without looking at the entries.
TEST_F(FileInfoTest, OnePassWalksAndNamesOnlyListTheSameEntries)
{
    make_tree();
    ASSERT_EQ(mkdir(at("folder/sub/deeper").c_str(), 0700), 0);
    // With *.txt this folder is both a match and a folder to walk: it is listed only when folders
    // are asked for, but g.txt inside it must be found in either case.
    ASSERT_EQ(mkdir(at("folder/s.txt").c_str(), 0700), 0) << "a folder the pattern matches";
    ASSERT_EQ(mkdir(at("outside").c_str(), 0700), 0);
    put("outside/e.txt", "");
    put("folder/sub/deeper/f.txt", "1234567");
    put("folder/s.txt/g.txt", "12");
    put("folder/desktop.ini", "");
    // Sizes run from 0 to 39 bytes, so a skipped or repeated file nearly always changes the total
    // as well as the names.
    for (int i = 0; i < 40; ++i)
        put("folder/sub/n" + std::to_string(i) + ".txt", std::string(static_cast<size_t>(i), 'x'));
    // Three kinds of link: to a folder, to a file, and to nothing. They matter most for a
    // names-only walk, which must still tell a folder link from the others.
    ASSERT_EQ(symlink(at("outside").c_str(), at("folder/link-folder.txt").c_str()), 0);
    ASSERT_EQ(symlink(at("folder/a.txt").c_str(), at("folder/link-file.txt").c_str()), 0);
    ASSERT_EQ(symlink(at("missing").c_str(), at("folder/link-gone.txt").c_str()), 0);

    // The last pattern has no match in the top folder, only in sub, so a recursive walk must go
    // down even where nothing matched.
    const std::string patterns[] = {"folder/*.txt", "folder/*.*", "folder/s*", "folder/d.txt"};
    const int flag_sets[] = {0, 1, 2, 1 | 2, 2 | 4, 0x10000 | 2, 0x80000 | 2, 1 | 2 | 4 | 0x80000, 0x10000};
    for (const std::string& pattern : patterns) {
        for (const int flags : flag_sets) {
            SCOPED_TRACE(pattern + " flags " + std::to_string(flags));
            Vector<FileInfo> full, bare;
            const int64_t total = folder_walk(at(pattern).c_str(), full, flags);
            // Sizes are not read in a names-only walk, so the total is 0 while names and order
            // must equal those of the full walk.
            EXPECT_EQ(folder_walk(at(pattern).c_str(), bare, flags | WALK_NAMES_ONLY), 0);
            EXPECT_EQ(names(bare), names(full));
            int64_t sum = 0;
            for (int i = 0; i < full.count && i < bare.count; ++i) {
                sum += static_cast<int64_t>(full.at(i)->size);
                const FileInfo& b = *bare.at(i);
                const bool folder = (full.at(i)->attributes & PF_ATTR_DIRECTORY) != 0;
                // A names-only entry knows just whether it is a folder; other attributes the full
                // walk may report, such as read-only, are reduced to normal.
                EXPECT_EQ(b.attributes, folder ? PF_ATTR_DIRECTORY : PF_ATTR_NORMAL) << t8(b.name);
                EXPECT_EQ(b.size, 0u);
                EXPECT_FALSE(b.last_write.has_date());
                EXPECT_EQ(t8(b.short_name), t8(full.at(i)->short_name));
            }
            EXPECT_EQ(sum, total);

            Vector<String> list, list_bare;
            EXPECT_EQ(file_names_find(at(pattern).c_str(), list, flags), total);
            file_names_find(at(pattern).c_str(), list_bare, flags | WALK_NAMES_ONLY);
            // The counts are asserted, not just expected, because the loop below indexes all the
            // lists by full.count.
            ASSERT_EQ(list.count, full.count);
            ASSERT_EQ(list_bare.count, full.count);
            Vector<String> list_w;
            file_names_find_w(sw(at(pattern)).data_w(), list_w, flags | WALK_NAMES_ONLY);
            ASSERT_EQ(list_w.count, full.count);
            for (int i = 0; i < full.count; ++i) {
                EXPECT_EQ(t8(*list.at(i)), t8(full.at(i)->name));
                EXPECT_EQ(t8(*list_bare.at(i)), t8(full.at(i)->name));
                EXPECT_EQ(tw(*list_w.at(i)), u16(t8(full.at(i)->name)));
            }
        }
    }

    // What the tree holds, as the walk has it: each folder's own entries
    // before its subfolders', links listed by what they lead to and never
    // walked into.
    Vector<FileInfo> v;
    EXPECT_EQ(folder_walk(at("folder/*.txt").c_str(), v, 2 | 4 | WALK_NAMES_ONLY), 0);
    std::vector<std::string> got = names(v);
    // The 46 are a.txt, link-file.txt, link-gone.txt, d.txt, f.txt, g.txt and n0 to n39.
    ASSERT_EQ(got.size(), 46u);
    EXPECT_EQ(std::count(got.begin(), got.end(), "link-folder.txt"), 0) << "a link to a folder is a folder";
    EXPECT_EQ(std::count(got.begin(), got.end(), "link-file.txt"), 1);
    EXPECT_EQ(std::count(got.begin(), got.end(), "link-gone.txt"), 1);
    EXPECT_EQ(std::count(got.begin(), got.end(), "e.txt"), 0);
    EXPECT_EQ(std::count(got.begin(), got.end(), "f.txt"), 1);
    EXPECT_EQ(std::count(got.begin(), got.end(), "g.txt"), 1);
    const auto a = std::find(got.begin(), got.end(), "a.txt") - got.begin();
    const auto n0 = std::find(got.begin(), got.end(), "n0.txt") - got.begin();
    EXPECT_LT(a, n0);
    // Three entries of the top folder match: a.txt and the two links that are not folders. In
    // whatever order they come, a.txt has index 0, 1 or 2.
    EXPECT_LT(a, 3) << "the folder's own files come first";
}

TEST_F(FileInfoTest, NameListsSortAndReduce)
{
    make_tree();
    put("folder/z.txt", "");
    Vector<String> list;
    // Bit 8 drops the extension and 0x80 sorts. The total stays 5 because z.txt is empty. Adding
    // 0x20 below reverses the order.
    EXPECT_EQ(file_names_find(at("folder/*.txt").c_str(), list, 4 | 8 | 0x80), 5);
    ASSERT_EQ(list.count, 2);
    EXPECT_EQ(t8(*list.at(0)), "a");
    EXPECT_EQ(t8(*list.at(1)), "z");
    file_names_find(at("folder/*.txt").c_str(), list, 4 | 0x80 | 0x20);
    EXPECT_EQ(t8(*list.at(0)), "z.txt");
    file_names_find_w(sw(at("folder/*.txt")).data_w(), list, 0);
    ASSERT_EQ(list.count, 2);
    std::vector<std::u16string> full = {tw(*list.at(0)), tw(*list.at(1))};
    std::sort(full.begin(), full.end());
    EXPECT_EQ(full[0], u16(at("folder/a.txt")));
}

TEST_F(FileInfoTest, FinderNamesPathsAndEntries)
{
    make_tree();
    FileFinder f;
    std::vector<std::string> seen;
    // An empty name marks the end of the search, so the loop needs no separate status.
    for (String n = f.first_name(at("folder/*.txt").c_str()); n.length > 0; n = f.next_name())
        seen.push_back(t8(n));
    EXPECT_EQ(seen, std::vector<std::string>{"a.txt"}) << "a name with ';' is never listed";
    EXPECT_EQ(f.handle, nullptr) << "the end closes the search";
    // The same finder can start a new search once the last one has ended. The path functions join
    // each name to the folder taken from the pattern.
    EXPECT_EQ(t8(f.first_path(at("folder/a*").c_str())), at("folder/a.txt"));
    EXPECT_EQ(t8(f.folder), at("folder"));
    EXPECT_EQ(f.next_path().length, 0);

    FileInfo info;
    ASSERT_TRUE(file_info(at("folder/a.txt").c_str(), &info, true));
    EXPECT_EQ(info.size, 5u);
    EXPECT_EQ(t8(info.name), "a.txt");
    EXPECT_EQ(info.attributes, PF_ATTR_NORMAL);
    EXPECT_TRUE(info.last_write.has_date());
    EXPECT_FALSE(file_info(at("folder/none.txt").c_str(), &info, true));
    // A trailing slash on a folder path is accepted.
    ASSERT_TRUE(file_info(at("folder/sub/").c_str(), &info, true));
    EXPECT_EQ(info.attributes, PF_ATTR_DIRECTORY);
}

TEST_F(FileInfoTest, AttributesFromModeBitsAndNames)
{
    put("plain.txt", "");
    put(".hidden", "");
    const String plain = sw(at("plain.txt"));
    EXPECT_EQ(file_attributes_w(plain.data_w()), PF_ATTR_NORMAL);
    // The hidden attribute comes from the leading dot in the name.
    EXPECT_EQ(file_attributes(at(".hidden").c_str()), PF_ATTR_HIDDEN);
    EXPECT_EQ(file_attributes(at("none").c_str()), PF_ATTR_INVALID);
    EXPECT_EQ(file_attributes(""), PF_ATTR_INVALID);
    EXPECT_FALSE(file_is_read_only_w(plain.data_w()));
    ASSERT_TRUE(file_attributes_change_w(plain.data_w(), PF_ATTR_READONLY, PF_ATTR_READONLY));
    EXPECT_TRUE(file_is_read_only_w(plain.data_w()));
    File f;
    // A successful open returns 0, so 13 is a failure: the read-only attribute blocks this open
    // until it is cleared.
    EXPECT_EQ(f.open_w(plain.data_w(), FILE_OPEN_EXISTING), 13);
    ASSERT_TRUE(file_read_only_clear_w(plain.data_w()));
    EXPECT_FALSE(file_is_read_only_w(plain.data_w()));
    // Set again so that file_protection_clear has something to undo.
    ASSERT_TRUE(file_attributes_set_w(plain.data_w(), PF_ATTR_READONLY));
    ASSERT_TRUE(file_protection_clear(at("plain.txt").c_str()));
    EXPECT_EQ(file_attributes_w(plain.data_w()), PF_ATTR_NORMAL);
    EXPECT_FALSE(file_attributes_change(at("none").c_str(), 0, 1));
    EXPECT_FALSE(file_attributes_set_w(u"", 0));
}

TEST_F(FileInfoTest, FoldersAreCreatedAndTested)
{
    const String abc = sw(at("a/b/c"));
    EXPECT_FALSE(folder_exists_w(abc.data_w()));
    // Creates every missing level, here a, a/b and a/b/c.
    ASSERT_TRUE(create_folders_w(abc.data_w()));
    EXPECT_TRUE(folder_exists_w(abc.data_w()));
    EXPECT_TRUE(folder_exists(at("a/b").c_str()));
    EXPECT_TRUE(create_folders_w(abc.data_w())) << "an existing folder is success";
    EXPECT_FALSE(create_folders_w(u""));
    EXPECT_EQ(pf_last_error(), PF_ERROR_DIRECTORY);
    // The last part of the path is taken as a file name and is not created, so only x and x/y
    // appear.
    ASSERT_TRUE(create_parent_folders(at("x/y/file.txt").c_str()));
    EXPECT_TRUE(folder_exists(at("x/y").c_str()));
    EXPECT_FALSE(folder_exists(at("x/y/file.txt").c_str()));
    // A plain file now stands where a folder would be needed, so creating z below it must fail.
    put("x/y/file.txt", "");
    EXPECT_FALSE(create_folders(at("x/y/file.txt/z").c_str()));

    EXPECT_TRUE(folder_is_empty_w(abc.data_w()));
    EXPECT_FALSE(folder_is_empty_w(sw(at("x/y")).data_w()));
    EXPECT_TRUE(folder_is_empty_w(u""));

    const String before = current_folder_w();
    ASSERT_GT(before.length, 0);
    EXPECT_FALSE(current_folder_set(""));
    ASSERT_TRUE(current_folder_set_w(abc.data_w()));
    // Only the last six characters are compared, as the system may spell the start of the path
    // differently from root.
    EXPECT_EQ(t8(current_folder()).substr(t8(current_folder()).size() - 6), "/a/b/c");
    // The current folder belongs to the whole process, so it is put back for the tests that
    // follow.
    ASSERT_TRUE(current_folder_set_w(before.data_w()));
}

TEST_F(FileInfoTest, FolderExistsNeverMovesTheCurrentFolderAndCountsDeniedFolders)
{
    ASSERT_EQ(mkdir(at("locked").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(at("locked/inner").c_str(), 0700), 0);
    const String before = current_folder_w();
    EXPECT_TRUE(folder_exists(at("locked/inner").c_str()));
    EXPECT_EQ(tw(current_folder_w()), tw(before));
    // As another user the inner folder cannot be reached, yet it is there.
    ASSERT_EQ(chmod(root.c_str(), 0755), 0);
    ASSERT_EQ(chmod(at("locked").c_str(), 0), 0);
    // The user change is made in a child process because it could not be undone here and would
    // affect later tests.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Root ignores mode bits, so a root run must switch to an ordinary user for the locked
        // folder to deny anything. Exit code 3 tells a failed switch from a wrong answer, which is
        // 1.
        if (geteuid() == 0 && setuid(65534) != 0)
            _exit(3);
        // _exit ends the child without running exit handlers or the fixture's cleanup, which
        // belong to the parent.
        _exit(folder_exists(at("locked/inner").c_str()) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Gives the owner access again, without which the folder's content could not be removed.
    ASSERT_EQ(chmod(at("locked").c_str(), 0700), 0);
}

TEST(PathUpTest, CutsBackOneLevel)
{
    struct Row {
        const char* in;
        bool ok;
        const char* out;
    };
    static const Row k_rows[] = {
        {"C:\\a\\b", true, "C:\\a"},  {"C:\\a\\b\\", true, "C:\\a"},       {"C:\\a", true, "C:\\"},
        {"C:\\", true, "C:\\"},        {"\\a", true, "\\"},                  {"\\\\server\\share\\x", true, "\\\\server\\share"},
        {"\\\\server", false, "\\\\server"}, {"name", false, "name"},       {"/home/user", true, "/home"},
        {"/home", true, "/"},          {"a/b", true, "a"},
    };
    for (const Row& r : k_rows) {
        SCOPED_TRACE(r.in);
        String s = s8(r.in);
        EXPECT_EQ(path_up(s), r.ok);
        EXPECT_EQ(t8(s), r.out);
        String w = sw(r.in);
        EXPECT_EQ(path_up_w(w), r.ok);
        EXPECT_EQ(tw(w), u16(r.out));
    }
}

TEST_F(FileInfoTest, WriteTimesCompareByPath)
{
    put("old.txt", "");
    put("new.txt", "");
    File f;
    ASSERT_EQ(f.open(at("old.txt").c_str(), FILE_OPEN_EXISTING), 0);
    // The times are set by hand so that the gap is exactly one second, which compares as equal
    // under the FileTime rule.
    ASSERT_TRUE(f.set_write_time_utc(ft(2020, 1, 1, 0, 0, 0)));
    EXPECT_TRUE(f.close());
    ASSERT_EQ(f.open(at("new.txt").c_str(), FILE_OPEN_EXISTING), 0);
    ASSERT_TRUE(f.set_write_time_utc(ft(2020, 1, 1, 0, 0, 1)));
    EXPECT_TRUE(f.close());
    EXPECT_EQ(file_write_times_compare(sw(at("old.txt")).data_w(), sw(at("new.txt")).data_w()), 0);
    // A missing file has no write time and sorts after an existing one, like a value without a
    // date.
    EXPECT_EQ(file_write_times_compare(sw(at("old.txt")).data_w(), sw(at("none")).data_w()), -1);
}

} // namespace
