/*
 * Runs whole-file operations on real files in a temporary folder: reading, writing, searching,
 * comparing, write times, sorting, temporary files and atomic replacement. A typical test puts
 * files in place with support helpers or plain system calls, runs an operation, then checks its
 * result and looks at the disk by another route such as get, listing, mode_of or stat. Several
 * operations are run in a narrow and a UTF-16 form, which must reach the same file. The TZ
 * variable and the armed write fault outlast a single call, so the tests that set them also clear
 * them.
 */
#include "files/io/kx_file.h"
#include "files/io/kx_file_info.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_narrow_path.h"
#include "files/io/kx_temp_file.h"
#include "platform/runtime/pf_error.h"

#include "tests/files/support/file_test_support.h"
#include "tests/files/support/path_test_support.h"
#include "tests/files/support/write_fault_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace kx;

using namespace path_test;
using namespace file_test;

namespace {

class FileOps : public TempWork {};

TEST_F(FileOps, WriteAndReadWholeFiles)
{
    const std::string path = at("a.bin");
    // The explicit length 6 is needed: built from the literal alone, the string would end at the
    // zero byte and hold only x. Zero, CR and LF must come back unchanged.
    std::string data("x\0y\r\nz", 6);
    EXPECT_EQ(file_write(path.c_str(), data.data(), 6), 0);
    EXPECT_EQ(get(path), data);

    String out;
    EXPECT_EQ(file_read_string(path.c_str(), out, 0), 0);
    EXPECT_EQ(t8(out), data);

    // KX_ALL stops at the zero byte; n = 0 empties the file.
    EXPECT_EQ(file_write(path.c_str(), "abc", KX_ALL), 0);
    EXPECT_EQ(get(path), "abc");
    EXPECT_EQ(file_write(path.c_str(), "abc", 0), 0);
    EXPECT_TRUE(there(path));
    EXPECT_EQ(get(path), "");
    // The old content matters: a read of the empty file must clear the string, not merely succeed
    // and leave it as it was.
    out = s8("old");
    EXPECT_EQ(file_read_string(path.c_str(), out, 0), 0);
    EXPECT_EQ(out.length, 0);

    // A UTF-16 path, also through the flag of file_read_string.
    const String wide = sw(at("wide-\xc3\xa9.txt"));
    EXPECT_EQ(file_write_string_w(wide.data_w(), s8("w")), 0);
    EXPECT_EQ(get(at("wide-\xc3\xa9.txt")), "w");
    // The last argument says how the path pointer is read: 1 for UTF-16, 0 for narrow as in the
    // calls above.
    EXPECT_EQ(file_read_string(wide.data_w(), out, 1), 0);
    EXPECT_EQ(t8(out), "w");
    EXPECT_EQ(file_read_string_w(wide.data_w(), out), 0);
    EXPECT_EQ(t8(out), "w");
}

TEST_F(FileOps, ReadAndWriteFailures)
{
    String out = s8("stale");
    EXPECT_EQ(file_read_string(at("missing").c_str(), out, 0), FILE_ERROR_NOT_FOUND);
    EXPECT_EQ(out.length, 0);
    out = s8("stale");
    // A missing folder on the way has its own code, apart from a missing file in a folder that
    // exists. Both empty the result.
    EXPECT_EQ(file_read_string(at("no/such/folder/x").c_str(), out, 0), FILE_ERROR_NO_DIRECTORY);
    EXPECT_EQ(out.length, 0);
    // A blank path never reaches the disk.
    EXPECT_EQ(file_write("  ", "x", 1), FILE_ERROR_INVALID_NAME);
    EXPECT_EQ(file_write(nullptr, "x", 1), FILE_ERROR_INVALID_NAME);
    EXPECT_EQ(file_write_w(u"", "x", 1), FILE_ERROR_INVALID_NAME);
    EXPECT_EQ(listing(dir), "");
}

TEST_F(FileOps, SearchCompareAndCount)
{
    put(at("t.txt"), "one\r\ntwo\nthree");
    put(at("empty"), "");
    // The offset counts bytes from zero: o, n, e, CR and LF fill 0 to 4, so the match begins at 5.
    // The last argument 1 ignores case; with 0 the capitals find nothing.
    EXPECT_EQ(file_find_text(at("t.txt").c_str(), "TWO", 1), 5);
    EXPECT_EQ(file_find_text(at("t.txt").c_str(), "TWO", 0), -1);
    EXPECT_TRUE(file_contains_text(at("t.txt").c_str(), "three", 0));
    EXPECT_EQ(file_find_text(at("empty").c_str(), "x", 0), -1);
    // A file that cannot be read gives -2, so it differs from one that was searched without a
    // match, which gives -1 even when empty.
    EXPECT_EQ(file_find_text(at("missing").c_str(), "x", 0), -2);

    EXPECT_TRUE(file_equals_data(at("empty").c_str(), "", 0));
    EXPECT_TRUE(file_equals_string(at("t.txt").c_str(), s8("one\r\ntwo\nthree")));
    // These 13 bytes are a prefix of the 14 in the file, so comparing only the shorter length
    // would wrongly report a match.
    EXPECT_FALSE(file_equals_string(at("t.txt").c_str(), s8("one\r\ntwo\nthre")));
    EXPECT_FALSE(file_equals_data(at("missing").c_str(), "", 0));
    EXPECT_FALSE(file_equals_data("", "", 0));
    EXPECT_TRUE(file_equals_data_w(sw(at("t.txt")).data_w(), "one\r\ntwo\nthree", 14));

    // CR LF counts as one line end, and the last line counts although nothing ends it. Zero is the
    // answer for an empty file, so failure needs -1.
    EXPECT_EQ(file_line_count(at("t.txt").c_str()), 3);
    EXPECT_EQ(file_line_count(at("empty").c_str()), 0);
    EXPECT_EQ(file_line_count(at("missing").c_str()), -1);

    EXPECT_TRUE(path_exists(at("t.txt").c_str()));
    EXPECT_TRUE(path_exists(dir.c_str()));
    EXPECT_FALSE(path_exists(at("missing").c_str()));
    EXPECT_FALSE(path_exists(""));
    EXPECT_TRUE(path_exists_w(sw(dir).data_w()));
    EXPECT_FALSE(path_exists_w(u""));
    // A link whose target is gone still occupies its name.
    ASSERT_EQ(symlink("nowhere", at("dangling").c_str()), 0);
    EXPECT_TRUE(path_exists(at("dangling").c_str()));

    EXPECT_TRUE(file_can_open_rw(at("t.txt").c_str()));
    EXPECT_FALSE(file_can_open_rw(at("missing").c_str()));
    // Asking whether a file can be opened for reading and writing must not create it.
    EXPECT_FALSE(there(at("missing")));
}

TEST_F(FileOps, Sizes)
{
    put(at("five"), "12345");
    EXPECT_EQ(file_size(at("five").c_str()), 5);
    EXPECT_EQ(file_size_w(sw(at("five")).data_w()), 5);
    EXPECT_EQ(file_size(at("missing").c_str()), -1);
    EXPECT_EQ(file_size_clamped(at("missing").c_str()), -1);
    // A sparse 3 GB file costs no disk space.
    ASSERT_EQ(truncate(at("five").c_str(), 3LL << 30), 0);
    EXPECT_EQ(file_size(at("five").c_str()), 3LL << 30);
    // 3LL << 30 is 3,221,225,472, beyond the largest int, so the clamped form stops at
    // 2,147,483,647 while file_size gives the full number.
    EXPECT_EQ(file_size_clamped(at("five").c_str()), 0x7FFFFFFF);
    // Too large to be read whole.
    String out = s8("stale");
    EXPECT_EQ(file_read_string(at("five").c_str(), out, 0), FILE_ERROR_TOO_LARGE);
    EXPECT_EQ(out.length, 0);
}

TEST_F(FileOps, ContentsCompareInPiecesAndRestorePositions)
{
    // 200,000 bytes cross several 65,536-byte pieces; the difference lies
    // in the last piece.
    std::string a(200000, 'q');
    std::string b = a;
    // Three full pieces cover 196,608 bytes, so offset 199,999 falls in the fourth, a short one of
    // 3,392 bytes. A comparison that left out the short remainder would miss it.
    b[199999] = 'r';
    put(at("a"), a);
    put(at("a2"), a);
    put(at("b"), b);
    put(at("short"), a.substr(0, 10));
    EXPECT_TRUE(files_equal_w(sw(at("a")).data_w(), sw(at("a2")).data_w()));
    EXPECT_FALSE(files_equal_w(sw(at("a")).data_w(), sw(at("b")).data_w()));
    EXPECT_FALSE(files_equal_w(sw(at("a")).data_w(), sw(at("short")).data_w()));
    EXPECT_FALSE(files_equal_w(sw(at("a")).data_w(), sw(at("missing")).data_w()));
    EXPECT_FALSE(files_equal_w(u"", sw(at("a")).data_w()));

    File fa;
    File fb;
    ASSERT_EQ(fa.open(at("a").c_str(), 0x111), 0);
    ASSERT_EQ(fb.open(at("b").c_str(), 0x111), 0);
    // Two different positions, neither of them zero, show that each file gets its own position
    // back rather than the start or the other's.
    ASSERT_TRUE(fa.seek_to(7));
    ASSERT_TRUE(fb.seek_to(9));
    EXPECT_FALSE(file_contents_equal(fa, fb));
    EXPECT_EQ(fa.tell(), 7);
    EXPECT_EQ(fb.tell(), 9);
    File fe;
    EXPECT_FALSE(file_contents_equal(fa, fe));
    put(at("e1"), "");
    put(at("e2"), "");
    // Two empty files have no piece to compare and must still count as equal.
    EXPECT_TRUE(files_equal_w(sw(at("e1")).data_w(), sw(at("e2")).data_w()));
}

FileTime utc_time(int year, int month, int day, int hour, int minute, int second)
{
    FileTime t;
    t.year = year;
    t.month = month;
    t.day = day;
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    return t;
}

TEST_F(FileOps, WriteTimesSetAndRead)
{
    put(at("t"), "x");
    const FileTime when = utc_time(2020, 2, 29, 13, 14, 15);
    ASSERT_TRUE(file_time_set(at("t").c_str(), when, 1));
    FileTime back;
    ASSERT_TRUE(file_write_time(at("t").c_str(), back, true));
    EXPECT_EQ(FileTime::compare(back, when), 0);
    EXPECT_EQ(back.second, 15);
    struct stat st;
    ASSERT_EQ(stat(at("t").c_str(), &st), 0);
    // stat confirms the time apart from the library's own reading, which could hide a zone error
    // made both when setting and when reading.
    EXPECT_EQ(st.st_mtime, 1582982055); // 2020-02-29 13:14:15 UTC

    // Local forms in a fixed zone.
    setenv("TZ", "UTC", 1);
    // With the zone fixed to UTC, the local forms must give back the 13:14:15 set above, whatever
    // zone the machine runs in.
    DateTime dt;
    ASSERT_TRUE(file_write_datetime(at("t").c_str(), dt));
    EXPECT_EQ(dt.date.year, 2020);
    EXPECT_EQ(dt.time.hour, 13);
    EXPECT_EQ(file_write_datetime_value_w(sw(at("t")).data_w()).time.minute, 14);
    uint64_t ft = 1;
    ASSERT_TRUE(file_write_filetime(at("t").c_str(), ft));
    // A FILETIME counts units of 100 nanoseconds from 1601, so the Unix seconds are multiplied by
    // 10,000,000 and moved by the distance between the two epochs.
    EXPECT_EQ(ft, 1582982055ull * 10000000ull + PF_FILETIME_UNIX_EPOCH);
    SystemTime sys;
    ASSERT_TRUE(file_write_systemtime_w(sw(at("t")).data_w(), sys));
    EXPECT_EQ(sys.year, 2020);
    EXPECT_EQ(sys.day, 29);
    PackedDateTime packed;
    EXPECT_TRUE(file_write_packed_datetime(at("t").c_str(), packed));
    unsetenv("TZ");

    // Failures clear what they give back.
    EXPECT_FALSE(file_write_datetime(at("missing").c_str(), dt));
    EXPECT_EQ(dt.date.year, 0);
    EXPECT_EQ(dt.date.month, 0);
    // Zero cannot mark a cleared time, since hour 0 and second 0 are valid; -1 does. In a date,
    // month 0 is already impossible.
    EXPECT_EQ(dt.time.hour, -1);
    EXPECT_EQ(dt.time.second, -1);
    EXPECT_FALSE(file_write_filetime(at("missing").c_str(), ft));
    EXPECT_EQ(ft, 0u);
    EXPECT_FALSE(file_time_set(at("t").c_str(), when, 2));
    EXPECT_FALSE(file_time_set(at("missing").c_str(), when, 1));
    DateTime invalid;
    EXPECT_FALSE(file_time_set_datetime(at("t").c_str(), invalid, 0));
}

TEST_F(FileOps, TimesCopy)
{
    put(at("src"), "s");
    put(at("dst"), "d");
    // A time in 2001 cannot be the one dst got when it was created just now, so equal times below
    // prove a copy.
    ASSERT_TRUE(file_time_set(at("src").c_str(), utc_time(2001, 1, 2, 3, 4, 6), 1));
    // The creation time is kept (flag 2): every other step succeeds.
    EXPECT_TRUE(file_times_copy_w(sw(at("src")).data_w(), sw(at("dst")).data_w(), 2));
    struct stat a;
    struct stat b;
    ASSERT_EQ(stat(at("src").c_str(), &a), 0);
    ASSERT_EQ(stat(at("dst").c_str(), &b), 0);
    EXPECT_EQ(a.st_mtime, b.st_mtime);
    // Creation times cannot be set here, so copying one fails.
    EXPECT_FALSE(file_times_copy_w(sw(at("src")).data_w(), sw(at("dst")).data_w(), 5));
    EXPECT_FALSE(file_creation_time_set_w(sw(at("dst")).data_w(), utc_time(2001, 1, 2, 3, 4, 6)));
}

TEST_F(FileOps, SortByWriteTime)
{
    // b is newest, a and c lie one second apart, d has no readable time.
    const char* names[] = {"a", "b", "c", "d"};
    // The -1 for d means that its file is never created, though its path still goes into the list
    // to be sorted.
    const int seconds[] = {10, 50, 11, -1};
    Vector<String> paths;
    for (int i = 0; i < 4; ++i) {
        if (seconds[i] >= 0) {
            put(at(names[i]), names[i]);
            ASSERT_TRUE(file_time_set(at(names[i]).c_str(), utc_time(2010, 5, 5, 5, 5, seconds[i]), 1));
        }
        paths.add(s8(at(names[i])));
    }
    // A path without a readable time sorts as if it were the newest: last in acbd, first in dbca.
    // Cutting off the folder and its slash leaves the one-letter names that build these strings.
    Vector<String> oldest = paths;
    sort_paths_by_write_time(oldest, true);
    std::string order;
    for (int i = 0; i < oldest.count; ++i)
        order += t8(*oldest.at(i)).substr(dir.size() + 1);
    EXPECT_EQ(order, "acbd");
    sort_paths_by_write_time(oldest, false);
    order.clear();
    for (int i = 0; i < oldest.count; ++i)
        order += t8(*oldest.at(i)).substr(dir.size() + 1);
    EXPECT_EQ(order, "dbca");

    Vector<String> wide;
    // The paths go in backwards, so a sort that did nothing would leave d in front and fail.
    for (int i = 3; i >= 0; --i)
        wide.add(sw(at(names[i])));
    sort_paths_by_write_time_w(wide, true);
    EXPECT_EQ(tw(*wide.at(0)), u16(at("a")));
    EXPECT_EQ(tw(*wide.at(3)), u16(at("d")));

    Vector<FileInfo> infos;
    folder_walk((dir + "/*").c_str(), infos, 4);
    // The walk finds what is on the disk, so d, which was only a path, is not among the entries.
    ASSERT_EQ(infos.count, 3);
    sort_file_infos_by_time(infos);
    EXPECT_EQ(t8(infos.at(0)->name), "a");
    EXPECT_EQ(t8(infos.at(1)->name), "c");
    EXPECT_EQ(t8(infos.at(2)->name), "b");
}

// The temporary folder is the user's own, and every temporary file exists,
// private, before its name is handed out.
TEST_F(FileOps, TemporaryNames)
{
    const String folder = temp_folder();
    const std::string tmp = t8(folder);
    ASSERT_FALSE(tmp.empty());
    EXPECT_EQ(tmp.back(), '/');
    // Searching backwards from position 0 can match only at the start, so this rfind is a test for
    // a prefix.
    EXPECT_EQ(tmp.rfind(root + "/tmp/", 0), 0u) << tmp;
    const String name_w = temp_file_name_w(u"", u"", 0);
    EXPECT_EQ(tw(name_w).find(u16(tmp + "KXT")), 0u);
    const std::string name = t8(temp_file_name("", "", 0));
    EXPECT_EQ(name.rfind(tmp + "KXT", 0), 0u) << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".tmp");
    EXPECT_TRUE(there(name));
    EXPECT_EQ(mode_of(name), 0600u);
    EXPECT_EQ(mode_of(tmp.substr(0, tmp.size() - 1)), 0700u);

    // A wanted extension and a wanted folder.
    const std::string eml = t8(temp_file_name(dir.c_str(), "eml", 0));
    // The folder is given without a closing slash and the extension without its dot; both are
    // supplied when the name is put together.
    EXPECT_EQ(eml.rfind(dir + "/KXT", 0), 0u) << eml;
    EXPECT_EQ(eml.substr(eml.size() - 4), ".eml");
    EXPECT_TRUE(there(eml));
    const std::string ext = t8(temp_file_name_ext("txt"));
    EXPECT_EQ(ext.substr(ext.size() - 4), ".txt");
    EXPECT_TRUE(there(ext));
    const std::u16string ext_w = tw(temp_file_name_ext_w(u"htm"));
    EXPECT_EQ(ext_w.substr(ext_w.size() - 4), u".htm");

    // No fall-back with flag 1: a folder that cannot take the file gives an
    // empty result; without it the temporary folder is used.
    EXPECT_EQ(temp_file_name((dir + "/missing").c_str(), "", 1).length, 0);
    const std::string fallback = t8(temp_file_name((dir + "/missing").c_str(), "", 0));
    EXPECT_EQ(fallback.rfind(tmp + "KXT", 0), 0u) << fallback;
}

TEST_F(FileOps, TemporaryFilesWithAName)
{
    const std::string tmp = t8(temp_folder());
    // Each call creates the file it names, which is why the same request then gives report1.txt
    // and report2.txt. The number goes before the extension, so the file keeps its type.
    EXPECT_EQ(t8(temp_file_name_named(s8("report.txt"))), tmp + "report.txt");
    EXPECT_EQ(t8(temp_file_name_named(s8("report.txt"))), tmp + "report1.txt");
    EXPECT_EQ(t8(temp_file_name_named(s8("report.txt"))), tmp + "report2.txt");
    // An outside name never leaves the temporary folder.
    static const struct {
        // Only the part after the last separator survives, and a backslash separates as well as a
        // slash. Where that part is .. the name becomes file, and a line break inside a name turns
        // into an underscore.
        const char* given;
        const char* expected;
    } k_names[] = {
        {"../../etc/passwd", "passwd"},
        {"..", "file"},
        {"a\\..\\b.txt", "b.txt"},
        {"x\ny.txt", "x_y.txt"},
    };
    for (const auto& row : k_names) {
        SCOPED_TRACE(row.given);
        const std::string made = t8(temp_file_name_named(s8(row.given)));
        EXPECT_EQ(made, tmp + row.expected);
        EXPECT_TRUE(there(made));
    }
    const String wide = temp_file_name_named_w(sw("caf\xc3\xa9.txt"));
    EXPECT_EQ(tw(wide), u16(tmp + "caf\xc3\xa9.txt"));

    const std::string written = t8(temp_file_write_named(s8("note.txt"), s8("hello")));
    EXPECT_EQ(written, tmp + "note.txt");
    EXPECT_EQ(get(written), "hello");
    const std::string by_ext = t8(temp_file_write_ext_string("csv", s8("a,b")));
    EXPECT_EQ(by_ext.substr(by_ext.size() - 4), ".csv");
    EXPECT_EQ(get(by_ext), "a,b");
}

TEST_F(FileOps, TemporaryFileWrites)
{
    String path;
    ASSERT_TRUE(temp_file_write("data", KX_ALL, &path));
    EXPECT_EQ(get(t8(path)), "data");
    EXPECT_EQ(mode_of(t8(path)), 0600u);
    String empty;
    ASSERT_TRUE(temp_file_create_empty(&empty));
    EXPECT_TRUE(there(t8(empty)));
    EXPECT_EQ(get(t8(empty)), "");
    EXPECT_NE(t8(path), t8(empty));
    String wide;
    ASSERT_TRUE(temp_file_write_w("xy", 2, &wide));
    EXPECT_EQ(tw(wide).find(u16(t8(temp_folder()))), 0u);
    // The pointer for the resulting path may be null when the caller does not want it, and null
    // data is no failure even with a length of 5.
    EXPECT_TRUE(temp_file_write(nullptr, 5, nullptr));
}

// A whole file is replaced through a new file beside it, renamed over it.
TEST_F(FileOps, AtomicReplacement)
{
    // A new file, and a file replaced: its permission bits stay.
    ASSERT_EQ(file_replace_atomic(at("new.txt").c_str(), "first", 5), 0);
    EXPECT_EQ(get(at("new.txt")), "first");
    // The mask 0077 picks the bits of group and others: a file that did not exist before starts
    // out closed to both.
    EXPECT_EQ(mode_of(at("new.txt")) & 0077u, 0u);
    // 0640 differs from the mode a new file gets, so finding it after the replacement shows that
    // the bits were carried over from the old file.
    ASSERT_EQ(chmod(at("new.txt").c_str(), 0640), 0);
    ASSERT_EQ(file_replace_atomic_w(sw(at("new.txt")).data_w(), "second!", 7), 0);
    EXPECT_EQ(get(at("new.txt")), "second!");
    EXPECT_EQ(mode_of(at("new.txt")), 0640u);
    ASSERT_EQ(file_replace_atomic(at("new.txt").c_str(), nullptr, 0), 0);
    EXPECT_EQ(get(at("new.txt")), "");

    // Through a link: the file it names is replaced, the link stays.
    put(at("real.txt"), "real");
    // The link's target is relative, so it has to be resolved from the folder of the link, not
    // from the current folder of the process.
    ASSERT_EQ(symlink("real.txt", at("link.txt").c_str()), 0);
    ASSERT_EQ(file_replace_atomic(at("link.txt").c_str(), "via link", 8), 0);
    EXPECT_EQ(get(at("real.txt")), "via link");
    struct stat st;
    // lstat looks at the link itself; stat would follow it and describe real.txt, hiding a link
    // that had been overwritten by a file.
    ASSERT_EQ(lstat(at("link.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(listing(dir), "link.txt\nnew.txt\nreal.txt\n");

    // Refusals leave the file as it was and nothing beside it.
    struct Row {
        const char* name;
        std::function<void()> prepare;
        std::string path;
        int code;
    };
    // The holder is declared outside the table because it must stay open until the loop has run:
    // the file counts as locked only while this handle holds it.
    File holder;
    // A rename needs write permission on the folder only, so without an explicit refusal a
    // read-only file would be replaced like any other. The check function must foresee the same
    // code for each row without changing anything.
    const Row rows[] = {
        {"read-only", [&] { put(at("ro.txt"), "keep"); chmod(at("ro.txt").c_str(), 0444); }, at("ro.txt"),
         FILE_ERROR_READ_ONLY},
        {"held without sharing",
         [&] {
             put(at("held.txt"), "keep");
             ASSERT_EQ(holder.open(at("held.txt").c_str(), FILE_OPEN_EXISTING), 0);
         },
         at("held.txt"), FILE_ERROR_LOCKED},
        {"a folder", [&] { make_folder(at("folder")); }, at("folder"), FILE_ERROR_ACCESS_DENIED},
        {"missing folder", [] {}, at("no/such.txt"), FILE_ERROR_NO_DIRECTORY},
        {"link to nothing", [&] { ASSERT_EQ(symlink("nothing", at("dangling").c_str()), 0); }, at("dangling"),
         FILE_ERROR_ACCESS_DENIED},
        {"blank", [] {}, " ", FILE_ERROR_INVALID_NAME},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.prepare();
        // Taken after prepare, so the row's own file is part of the expected listing and only
        // something left behind by the attempt can differ.
        const std::string before = listing(dir);
        EXPECT_EQ(file_replace_atomic(row.path.c_str(), "new", 3), row.code);
        EXPECT_EQ(file_replace_check(row.path.c_str()), row.code);
        EXPECT_EQ(listing(dir), before);
        if (row.code == FILE_ERROR_READ_ONLY || row.code == FILE_ERROR_LOCKED) {
            EXPECT_EQ(get(row.path), "keep");
        }
    }
    EXPECT_TRUE(holder.close());
    EXPECT_EQ(file_replace_check(at("held.txt").c_str()), 0);
}

// Whatever operation of a replacement fails, the file holds the old content
// or the new, and no new file stays beside it.
TEST_F(FileOps, AtomicReplacementUnderFailingWrites)
{
    write_fault::Disarm disarm;
    const std::string path = at("settings.txt");
    // The two texts differ in length and in every byte, so a cut or mixed file equals neither of
    // them.
    const std::string old_text(5000, 'o');
    const std::string new_text(9000, 'n');
    // The three callables put the old file in place, run the replacement and check what is left.
    // The result code is dropped here because either outcome is allowed; only the state of the
    // disk counts.
    write_fault::each_failure([&] { put(path, old_text); },
                              [&] { (void)file_replace_atomic(path.c_str(), new_text.data(), 9000); },
                              [&](const std::string&) {
                                  const std::string now = get(path);
                                  EXPECT_TRUE(now == old_text || now == new_text) << now.size() << " bytes";
                                  EXPECT_EQ(listing(dir), "settings.txt\n");
                              });
    // A failure is reported: the write, the sync or the rename.
    for (int64_t k = 0; k < 3; ++k) {
        // The old file is written before the fault is armed, or the fault would strike this
        // preparation instead of the replacement.
        put(path, old_text);
        // k is the number of operations let through first: 0 fails the write, 1 the sync, 2 the
        // rename. The caller sees the same code for each of them.
        pf_write_fault_set(k, ENOSPC, PF_FAULT_STOP);
        EXPECT_EQ(file_replace_atomic(path.c_str(), new_text.data(), 9000), FILE_ERROR_WRITE) << k;
        pf_write_fault_clear();
        EXPECT_EQ(get(path), old_text);
    }
}

} // namespace
