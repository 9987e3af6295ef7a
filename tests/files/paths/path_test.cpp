/*
 * Checks the path functions against tables of inputs and expected results, mostly running each row
 * through an 8-bit function and its UTF-16 twin (suffix `_w`). `s8` and `sw` build the two kinds
 * of `String` from a literal, `t8` and `tw` turn results back for comparison, and `u16` widens the
 * expected text. The first tests work on text alone; the `PathOnDisk` tests use files, links and
 * environment variables below a temporary `root`. Some of those also change the process's current
 * folder, which the tests after them would inherit. The last test compares a few results with
 * Python's `ntpath`.
 */
#include "files/paths/kx_path.h"

#include "core/containers/kx_containers.h"
#include "core/string/kx_string.h"
#include "files/paths/kx_narrow_path.h"
#include "files/paths/kx_places.h"
#include "tests/files/support/path_test_support.h"

#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

using namespace kx;

using namespace path_test;

namespace {

// The parts of a path, 8-bit and UTF-16 alike: the Windows examples and
// their Linux counterparts.
TEST(Path, Parts)
{
    // A dot counts as an extension only inside the filename, so "C:\my.dir\readme" has none, while
    // "name." has the bare dot. The row with ';' holds two paths: the parent comes from the first
    // one ("C:\a") and the filename from the last ("e").
    static const struct {
        const char* path;
        const char* parent;
        const char* filename;
        const char* ext_dot;
        const char* no_ext;
    } rows[] = {
        {"C:\\x.txt", "C:\\", "x.txt", ".txt", "x"},
        {"x.txt", "", "x.txt", ".txt", "x"},
        {"C:x.txt", "C:", "x.txt", ".txt", "x"},
        {"C:\\data\\x.txt", "C:\\data", "x.txt", ".txt", "x"},
        {"C:\\my.dir\\readme", "C:\\my.dir", "readme", "", "readme"},
        {"\\\\server\\share\\a.b.c", "\\\\server\\share", "a.b.c", ".c", "a.b"},
        {"name.", "", "name.", ".", "name"},
        {"/x.txt", "/", "x.txt", ".txt", "x"},
        {"/home/u/.config/ostrel", "/home/u/.config", "ostrel", "", "ostrel"},
        {"/home/u/mail.box/inbox.mbx", "/home/u/mail.box", "inbox.mbx", ".mbx", "inbox"},
        {"data\\sub/x.eml", "data\\sub", "x.eml", ".eml", "x"},
        {"C:\\a\\b;c:\\d\\e", "C:\\a", "e", "", "e"},
        {"", "", "", "", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.path);
        const String p = s8(r.path), w = sw(r.path);
        EXPECT_EQ(t8(path_parent(p)), r.parent);
        EXPECT_EQ(tw(path_parent_w(w)), u16(r.parent));
        EXPECT_EQ(t8(path_filename(p)), r.filename);
        EXPECT_EQ(tw(path_filename_w(w)), u16(r.filename));
        EXPECT_EQ(t8(path_extension_dot(p)), r.ext_dot);
        EXPECT_EQ(tw(path_extension_dot_w(w)), u16(r.ext_dot));
        // The extension without its dot is the same text from its second character. An empty
        // `ext_dot` must stay empty, since stepping past its terminator would read outside the
        // string; "." gives "".
        const std::string ext = *r.ext_dot ? r.ext_dot + 1 : "";
        EXPECT_EQ(t8(path_extension(p)), ext);
        EXPECT_EQ(tw(path_extension_w(w)), u16(ext));
        EXPECT_EQ(t8(path_filename_no_extension(p)), r.no_ext);
        EXPECT_EQ(tw(path_filename_no_extension_w(w)), u16(r.no_ext));
    }
    // Null and empty paths have no extension, told as -1 rather than 0, which is a real position.
    EXPECT_EQ(path_extension_index(nullptr), -1);
    EXPECT_EQ(path_extension_index(""), -1);
    // The index is that of the filename's first character: in "C:x.txt" the drive colon ends the
    // folder part, so it is 2.
    EXPECT_EQ(path_filename_index("C:x.txt"), 2);
    EXPECT_EQ(path_filename_index_w(u"/a/b"), 3);
    // A ';' inside quotes belongs to the path, one outside ends it. Here the quoted ';' is at 2,
    // the backslash at 4 and the closing ';' at 7, so the backslash at 9 belongs to the next path
    // and the answer is 4.
    EXPECT_EQ(path_last_separator_index(s8("\"a;b\\c\";d\\e")), 4);
    EXPECT_EQ(path_last_separator_index_w(sw("C:x")), 1);
    EXPECT_EQ(path_last_separator_index(s8("abc")), -1);
    // The letter comes back in upper case, a leading marker is stepped over, and 0 means that the
    // path has no drive.
    EXPECT_EQ(path_drive_letter("c:\\x"), 'C');
    EXPECT_EQ(path_drive_letter("|d:x"), 'D');
    EXPECT_EQ(path_drive_letter("/home"), 0);
}

TEST(Path, MarkerStaysInFront)
{
    // A leading '|' marks 8-bit text as UTF-8; the three bytes after the backslash are one
    // character. Each piece taken from such a path needs its own marker, or its bytes would be
    // read as Windows-1252.
    const String p = s8("|C:\\\xE6\x96\x87\\a.txt");
    EXPECT_EQ(t8(path_filename(p)), "|a.txt");
    EXPECT_EQ(t8(path_parent(p)), "|C:\\\xE6\x96\x87");
    String folder, name;
    EXPECT_TRUE(path_split("|/m/\xE6\x96\x87.txt", folder, name));
    EXPECT_EQ(t8(folder), "|/m/");
    EXPECT_EQ(t8(name), "|\xE6\x96\x87.txt");
    // `path_cut_folder` returns the folder and leaves the filename in its argument, so one marked
    // string becomes two marked ones. `path_remove_folder` below leaves the same remainder but
    // returns only whether it cut something.
    String q = s8("|/m/x/y.txt");
    EXPECT_EQ(t8(path_cut_folder(q)), "|/m/x");
    EXPECT_EQ(t8(q), "|y.txt");
    String r = s8("|/m/x/y.txt");
    EXPECT_TRUE(path_remove_folder(r));
    EXPECT_EQ(t8(r), "|y.txt");
    // Joining a marked with an unmarked path marks the result and converts
    // the unmarked side from Windows-1252.
    EXPECT_EQ(t8(path_join(s8("/home/M\xFC"), s8("|\xE6\x96\x87"))), "|/home/M\xC3\xBC/\xE6\x96\x87");
    EXPECT_EQ(t8(path_join(s8("|/\xE6\x96\x87"), s8("\xFC.txt"))), "|/\xE6\x96\x87/\xC3\xBC.txt");
    // Replacing the filename converts as joining does: the unmarked byte FC becomes C3 BC, because
    // the path it goes into is marked.
    String s = s8("|/\xE6\x96\x87/a.txt");
    EXPECT_TRUE(path_set_filename(s, s8("\xFC.txt")));
    EXPECT_EQ(t8(s), "|/\xE6\x96\x87/\xC3\xBC.txt");
}

TEST(Path, SplitAndCut)
{
    // The folder keeps its trailing separator or drive colon, so folder and name put together give
    // the path again. The result says whether there is a name: "/home/u/" splits into a folder and
    // nothing, hence false.
    static const struct {
        const char* path;
        const char* folder;
        const char* name;
        bool result;
    } splits[] = {
        {"C:\\data\\x.txt", "C:\\data\\", "x.txt", true},
        {"C:x.txt", "C:", "x.txt", true},
        {"x.txt", "", "x.txt", true},
        {"/home/u/", "/home/u/", "", false},
        {"/a", "/", "a", true},
    };
    for (const auto& r : splits) {
        SCOPED_TRACE(r.path);
        String f, n;
        EXPECT_EQ(path_split(r.path, f, n), r.result);
        EXPECT_EQ(t8(f), r.folder);
        EXPECT_EQ(t8(n), r.name);
        const std::u16string w = u16(r.path);
        EXPECT_EQ(path_split_w(w.c_str(), f, n), r.result);
        EXPECT_EQ(tw(f), u16(r.folder));
    }
    // Both outputs start filled, so the check shows that a null path empties them and does not
    // leave old text behind.
    String f = s8("x"), n = s8("y");
    EXPECT_FALSE(path_split(nullptr, f, n));
    EXPECT_EQ(f.length + n.length, 0);

    // Here the filename is returned and the folder stays in the argument. The separator between
    // them goes, except where it is the root: "C:\" and "/" would mean something else without it.
    static const struct {
        const char* path;
        const char* stays;
        const char* part;
    } filenames[] = {
        {"C:\\x.txt", "C:\\", "x.txt"},
        {"C:\\data\\x.txt", "C:\\data", "x.txt"},
        {"/home/u/x.txt", "/home/u", "x.txt"},
        {"/x", "/", "x"},
        {"x", "", "x"},
    };
    for (const auto& r : filenames) {
        SCOPED_TRACE(r.path);
        // The functions change their argument, so each row works on a fresh string for either
        // width.
        String p = s8(r.path);
        EXPECT_EQ(t8(path_split_filename(p)), r.part);
        EXPECT_EQ(t8(p), r.stays);
        String w = sw(r.path);
        EXPECT_EQ(tw(path_split_filename_w(w)), u16(r.part));
        EXPECT_EQ(tw(w), u16(r.stays));
    }

    // The reverse of the table above: the folder is returned and the filename stays. A file
    // directly under "/" is left whole with an empty result, whereas "C:\x.txt" does give up its
    // "C:\".
    static const struct {
        const char* path;
        const char* folder;
        const char* stays;
    } folders[] = {
        {"C:\\data\\x.txt", "C:\\data", "x.txt"},
        {"C:\\x.txt", "C:\\", "x.txt"},
        {"C:x.txt", "C:", "x.txt"},
        {"/home/x", "/home", "x"},
        {"/x", "", "/x"},
        {"x", "", "x"},
    };
    for (const auto& r : folders) {
        SCOPED_TRACE(r.path);
        String p = s8(r.path);
        EXPECT_EQ(t8(path_cut_folder(p)), r.folder);
        EXPECT_EQ(t8(p), r.stays);
    }
    // Only the last extension goes, so "c.tar.gz" keeps ".tar", and the dot in the folder "/a.b"
    // plays no part.
    String e = s8("/a.b/c.tar.gz");
    EXPECT_EQ(t8(path_cut_extension(e)), ".gz");
    EXPECT_EQ(t8(e), "/a.b/c.tar");
    String name, ext;
    // Unlike `path_extension`, this split takes its text as a bare name and does not look at
    // separators: the dot in "my.dir\readme" divides it although a backslash follows. A blank name
    // gives false.
    EXPECT_TRUE(path_split_extension(s8("my.dir\\readme"), name, ext));
    EXPECT_EQ(t8(name), "my");
    EXPECT_EQ(t8(ext), "dir\\readme");
    EXPECT_FALSE(path_split_extension_w(sw("  "), name, ext));
    String k = sw("/a/b.txt");
    path_keep_filename_w(k);
    EXPECT_EQ(tw(k), u"b.txt");
}

TEST(Path, JoinAndEdit)
{
    // Exactly one separator ends up between folder and part, whether neither, one or both bring
    // their own. None is added after a bare drive, as "C:\a.txt" is a different file from
    // "C:a.txt", nor when either side is empty. An added separator follows the kind already used
    // in the folder or the part; with none to go by, as in "data" and "x", it is '/'.
    static const struct {
        const char* folder;
        const char* part;
        const char* joined;
    } rows[] = {
        {"C:\\", "a.txt", "C:\\a.txt"},
        {"C:\\data", "\\a.txt", "C:\\data\\a.txt"},
        {"C:\\data\\", "\\a.txt", "C:\\data\\a.txt"},
        {"C:\\data", "a.txt", "C:\\data\\a.txt"},
        {"C:", "a.txt", "C:a.txt"},
        {"", "a.txt", "a.txt"},
        {"/home/u", "", "/home/u"},
        {"/home/u", "a.txt", "/home/u/a.txt"},
        {"/home/u/", "/a.txt", "/home/u/a.txt"},
        {"data", "sub\\x", "data\\sub\\x"},
        {"data", "x", "data/x"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.folder) + " + " + r.part);
        EXPECT_EQ(t8(path_join(s8(r.folder), s8(r.part))), r.joined);
        EXPECT_EQ(tw(path_join_w(sw(r.folder), sw(r.part))), u16(r.joined));
    }
    EXPECT_EQ(t8(path_join3(s8("/a"), s8("b"), s8("c.txt"))), "/a/b/c.txt");
    EXPECT_EQ(tw(path_join3_w(sw("/a"), sw("b"), sw("c"))), u"/a/b/c");

    // The three ways to give an extension: empty text leaves the bare dot, text may bring its own
    // dot without doubling it, and null leaves the path alone.
    String p = s8("/a/name.txt");
    path_set_extension(p, "");
    EXPECT_EQ(t8(p), "/a/name.");
    path_set_extension(p, ".eml");
    EXPECT_EQ(t8(p), "/a/name.eml");
    path_set_extension(p, nullptr);
    EXPECT_EQ(t8(p), "/a/name.eml");
    // An extension is added only to a filename that has none. The dot in "/a.dir" does not count,
    // the second call finds "log" already there, and "/a/" has no filename to extend.
    String q = s8("/a.dir/name");
    EXPECT_TRUE(path_add_extension(q, "log"));
    EXPECT_EQ(t8(q), "/a.dir/name.log");
    EXPECT_FALSE(path_add_extension(q, "log"));
    String dir = s8("/a/");
    EXPECT_FALSE(path_add_extension(dir, "log"));
    // One string goes through these steps, so their order matters: "b.txt" becomes "c.txt", then
    // "c", then nothing, leaving "C:\a\". Each removal is tried again to show that it returns
    // false once there is nothing left to remove.
    String w = sw("C:\\a\\b.txt");
    EXPECT_TRUE(path_set_basename_w(w, sw("c")));
    EXPECT_EQ(tw(w), u"C:\\a\\c.txt");
    EXPECT_TRUE(path_remove_extension_w(w));
    EXPECT_FALSE(path_remove_extension_w(w));
    EXPECT_TRUE(path_remove_filename_w(w));
    EXPECT_EQ(tw(w), u"C:\\a\\");
    EXPECT_FALSE(path_remove_filename_w(w));
    String f = s8("x.txt");
    EXPECT_FALSE(path_remove_folder(f));
    // Blanks, tabs and line breaks go from around the dot as well as from both ends.
    String t = sw(" \tname . txt \r\n");
    path_trim_blanks_w(t);
    EXPECT_EQ(tw(t), u"name.txt");
}

TEST(Path, AbsoluteAndValid)
{
    // A path is absolute with a drive and a separator, with two leading separators, or with a
    // leading '/'. "\a" still depends on the current drive and "C:a" on that drive's folder, so
    // both are relative. Leading blanks are passed over.
    static const struct {
        const char* path;
        bool absolute;
    } rows[] = {
        {"C:\\a", true}, {"c:/a", true}, {"  \\\\server\\x", true}, {"//server/x", true}, {"/home", true},
        {"|/home", true}, {"\\a", false}, {"C:a", false}, {"a/b", false}, {"", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.path);
        EXPECT_EQ(path_is_absolute(s8(r.path)), r.absolute);
        // The marker belongs to the 8-bit form alone; in UTF-16 a '|' would be an ordinary
        // character of the path.
        if (r.path[0] != '|') {
            EXPECT_EQ(path_is_rooted_w(sw(r.path)), r.absolute);
        }
    }
    // This narrower check wants the drive letter at the very start: a leading blank, which the
    // checks above pass over, makes it fail.
    EXPECT_TRUE(path_is_drive_absolute_w(sw("C:\\a")));
    EXPECT_FALSE(path_is_drive_absolute_w(sw(" C:\\a")));

    // The flags are bits that loosen or tighten the check. With 1 a '*' passes but a '?' does not,
    // with 2 a '?' passes, and 3 takes both. With 4 blanks at the ends pass, and with 128 a
    // trailing separator. The other two refuse: 64 the marked path that 0 accepts, 32 the
    // backslash in "a\b" while "/a" still passes.
    static const struct {
        int flags;
        const char* path;
        bool valid;
    } valid[] = {
        {0, "C:\\a\\", false},  {0, "C:\\a:b", false},   {128, "C:\\a\\", true},  {0, "C:\\a\\b.txt", true},
        {0, "/home/u/b.txt", true}, {0, "/home//b", false}, {0, "\\\\srv\\x", true}, {0, " C:\\a", false},
        {4, " C:\\a ", true},   {0, "1:\\a", false},     {0, "a*.txt", false},     {1, "a*.txt", true},
        {1, "a?.txt", false},   {2, "a?.txt", true},     {3, "a*?", true},          {0, "\"C:\\a b\"", true},
        {0, "|/\xE6\x96\x87", true}, {64, "|/\xE6\x96\x87", false}, {32, "a\\b", false}, {32, "/a", true},
        {0, "", false},         {0, "a;b", false},
    };
    for (const auto& r : valid) {
        SCOPED_TRACE(std::string(r.path) + " flags " + std::to_string(r.flags));
        EXPECT_EQ(path_is_valid(r.flags, s8(r.path)), r.valid);
        if (r.path[0] != '|') {
            EXPECT_EQ(path_is_valid_w(r.flags, sw(r.path)), r.valid);
        }
    }
    // A file name is held to stricter rules than a path: separators, a colon, a leading blank and
    // empty text are refused. For a part of a name, tested last, the dot is reserved too.
    EXPECT_TRUE(file_name_is_valid(s8("report 1.txt")));
    EXPECT_TRUE(file_name_is_valid(s8("|\xE6\x96\x87.txt")));
    EXPECT_FALSE(file_name_is_valid(s8("a/b")));
    EXPECT_FALSE(file_name_is_valid_w(sw("a:b")));
    EXPECT_FALSE(file_name_is_valid_w(sw(" a")));
    EXPECT_FALSE(file_name_is_valid(s8("")));
    EXPECT_FALSE(file_name_part_has_no_reserved(s8("a.b")));
    EXPECT_TRUE(file_name_part_is_valid(s8("ab")));
    EXPECT_FALSE(file_name_part_is_valid(s8("  ")));
}

TEST(Path, ExtensionsAndEquality)
{
    // Letter case and a leading dot in the wanted extension make no difference. Only the filename
    // is looked at, so "/a.txt/b" has no "txt", and a null extension matches nothing.
    EXPECT_TRUE(path_has_extension(s8("/a/B.TXT"), ".txt"));
    EXPECT_TRUE(path_has_extension_w(sw("/a/b.txt"), u"TXT"));
    EXPECT_FALSE(path_has_extension(s8("/a.txt/b"), "txt"));
    EXPECT_FALSE(path_has_extension(s8("/a/b.txt"), nullptr));
    // The candidates are a list that ends with nullptr; each may come with or without its dot.
    EXPECT_TRUE(path_extension_is_any(s8("x.EML"), "txt", ".eml", nullptr));
    EXPECT_FALSE(path_extension_is_any_w(sw("x.eml"), u"txt", u"mbx", nullptr));
    // Without dots and letter case this is "abc" against "abd", so the first sorts lower and the
    // result is -1.
    EXPECT_EQ(extension_compare(".abc", "ABD"), -1);
    EXPECT_EQ(extension_compare_w(u"Zip", u".zip"), 0);
    EXPECT_TRUE(extension_is_any(".gz", "tgz", "GZ", nullptr));
    EXPECT_TRUE(extension_is_any_w(u"gz", u".Gz", nullptr));

    // Separators count alike and trailing ones are ignored; letter case
    // counts, since Linux file systems tell Mail from mail.
    EXPECT_TRUE(path_equals(s8("/home/u/"), s8("/home/u")));
    EXPECT_TRUE(path_equals_w(sw("C:\\a\\b\\"), sw("C:/a/b")));
    EXPECT_FALSE(path_equals(s8("/home/u/Mail"), s8("/home/u/mail")));
    // The two sides hold different bytes for one character, FC in Windows-1252 and C3 BC in UTF-8.
    // They are equal because characters are compared, not bytes.
    EXPECT_TRUE(path_equals_i(s8("/M\xFC"), s8("|/M\xC3\xBC")));
    EXPECT_TRUE(path_equals_any(s8("/a/b"), "/c", "/a/b/", nullptr));
    EXPECT_FALSE(path_equals_any_w(sw("/a/b"), u"/c", nullptr));
    // Letter case only breaks ties: "Mail" and "mail" differ in nothing else, so the capital sorts
    // first instead of giving 0. In the next line 'b' comes before 'C', although the byte of 'C'
    // is the smaller one.
    EXPECT_EQ(path_compare_i(s8("/a/Mail"), s8("/a/mail")), -1);
    EXPECT_EQ(path_compare_i(s8("/a/b"), s8("/a/C")), -1);
    EXPECT_EQ(path_compare_i(s8("/a/b"), s8("/a/b")), 0);
}

TEST(Path, Patterns)
{
    // Name and extension are matched apart, split at the last dot: "*" does not match
    // "readme.txt", and in "x.tar.gz" the '*' of "*.gz" covers "x.tar". A '*' stands for at least
    // one character, so "a*" does not match "a". A part without wildcards ignores letter case, one
    // with wildcards counts it: "TXT" fits "txt", but "ME" does not fit "m?".
    static const struct {
        const char* name;
        const char* pattern;
        bool match;
    } rows[] = {
        {"readme", "*.*", false},      {"readme.txt", "*", false},   {"READ.ME", "read.me", true},
        {"READ.ME", "read.m?", false}, {"read.me", "read.m?", true}, {"a", "a*", false},
        {"ab.txt", "a*.txt", true},    {"ab.TXT", "a*.txt", true},   {"", "*", false},
        {"x.tar.gz", "*.gz", true},    {"abc", "a?c", true},         {"abcd", "a?c", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.name) + " ~ " + r.pattern);
        EXPECT_EQ(file_pattern_match(s8(r.name), s8(r.pattern)), r.match);
        EXPECT_EQ(file_pattern_match_w(sw(r.name), sw(r.pattern)), r.match);
    }
    // Patterns in a list are divided by ';' or ',', and blanks and line breaks around them are
    // dropped. The empty pattern between two semicolons matches nothing, so "a.doc" stays
    // unmatched.
    EXPECT_TRUE(file_pattern_list_match(s8("a.eml"), s8("*.txt; *.eml")));
    EXPECT_TRUE(file_pattern_list_match_w(sw("a.mbx"), sw("*.txt,\r\n *.mbx ")));
    EXPECT_FALSE(file_pattern_list_match(s8("a.doc"), s8("*.txt;;*.eml")));
    EXPECT_TRUE(file_pattern_part_match_w(sw("Inbox"), sw("INBOX")));
}

TEST(Path, MakeAbsolute)
{
    // The base is a folder: from "C:\a\b\c" the path "..\..\x" drops "c" and "b" and gives
    // "C:\a\x". Steps above the root are dropped. "D:y" keeps its own drive and takes only the
    // folder from the base, and "\x" takes only the drive. The result is false when the path is
    // already absolute or empty, or when the base is empty or itself relative.
    static const struct {
        const char* path;
        const char* base;
        bool result;
        const char* out;
    } rows[] = {
        {"..\\..\\x", "C:\\a\\b\\c", true, "C:\\a\\x"},
        {"D:y", "C:\\a", true, "D:\\a\\y"},
        {"\\x", "C:\\a", true, "C:\\x"},
        {"\\\\srv\\x", "C:\\a", false, "\\\\srv\\x"},
        {"C:\\x", "C:\\a", false, "C:\\x"},
        {"x.txt", "C:\\a\\", true, "C:\\a\\x.txt"},
        {"..\\..\\..\\x", "C:\\a", true, "C:\\x"},
        {"../x", "/home/u/mail", true, "/home/u/x"},
        {" sub/x.txt ", "/home/u", true, "/home/u/sub/x.txt"},
        {"../../x", "/a", true, "/x"},
        {"/etc/x", "/home/u", false, "/etc/x"},
        {"x", "relative", false, "x"},
        {"", "/home", false, ""},
        {"x", "", false, "x"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.path) + " against " + r.base);
        String p = s8(r.path);
        EXPECT_EQ(path_make_absolute(p, s8(r.base)), r.result);
        // The text is compared only where the call is expected to change it.
        if (r.result) {
            EXPECT_EQ(t8(p), r.out);
        }
        String w = sw(r.path);
        EXPECT_EQ(path_make_absolute_w(w, sw(r.base)), r.result);
        if (r.result) {
            EXPECT_EQ(tw(w), u16(r.out));
        }
    }
    // A marked side works in the marked form.
    String m = s8("\xFC.txt");
    EXPECT_TRUE(path_make_absolute(m, s8("|/\xE6\x96\x87")));
    EXPECT_EQ(t8(m), "|/\xE6\x96\x87/\xC3\xBC.txt");
    String unc = s8("|\\\\srv\\x");
    EXPECT_FALSE(path_make_absolute(unc, s8("C:\\a")));
}

TEST(Path, RelativeCanonicalCommon)
{
    // Blanks around the base are ignored, and the separator after it goes too, so that the result
    // does not look rooted.
    String p = s8("/home/u/mail/in.mbx");
    EXPECT_TRUE(path_make_relative(p, s8(" /home/u ")));
    EXPECT_EQ(t8(p), "mail/in.mbx");
    // Letter case counts here as in `path_equals`: "U" and "u" are different folders.
    String q = s8("/home/U/mail");
    EXPECT_FALSE(path_make_relative(q, s8("/home/u")));
    String w = sw("C:\\Data\\x");
    EXPECT_TRUE(path_make_relative_w(w, sw("C:/Data")));
    EXPECT_EQ(tw(w), u"x");
    String m = s8("|/\xE6\x96\x87/\xC3\xBC.txt");
    EXPECT_TRUE(path_make_relative(m, s8("|/\xE6\x96\x87")));
    EXPECT_EQ(t8(m), "|\xC3\xBC.txt");
    // Each line is a path of its own. The count is that of the lines changed, here two of three,
    // and the line breaks stay as they were, "\r\n" and "\n" alike.
    String list = s8("/r/a\r\n/x/b\n/r/c");
    EXPECT_EQ(path_list_make_relative(list, s8("/r")), 2);
    EXPECT_EQ(t8(list), "a\r\n/x/b\nc");

    // A ".." removes the folder before it. At a root it is dropped, but in a relative path it must
    // stay: in "a/../../b" the first one cancels "a" and the second is left, giving "../b". The
    // server name of a network path counts as its root and survives, and a trailing separator is
    // kept.
    static const struct {
        const char* in;
        const char* out;
    } canon[] = {
        {"C:\\a\\..\\b", "C:\\b"},      {"C:\\a\\.\\b\\", "C:\\a\\b\\"}, {"C:\\..\\x", "C:\\x"},
        {"/a/b/../../..", "/"},         {"/a/./b/c/..", "/a/b"},          {"../x/./y", "../x/y"},
        {"a/../../b", "../b"},          {"\\\\srv\\s\\..\\x", "\\\\srv\\x"}, {"/a/b", "/a/b"},
    };
    for (const auto& r : canon) {
        SCOPED_TRACE(r.in);
        String c = sw(r.in);
        // The return value says whether the text changed, so the expected value comes from
        // comparing the two columns; "/a/b" is the row that gives false.
        EXPECT_EQ(path_canonicalize_w(c), std::string(r.in) != r.out);
        EXPECT_EQ(tw(c), u16(r.out));
    }
    // An unmarked path with a character outside ASCII comes back marked and in UTF-8.
    String n = s8("/M\xFC/./x");
    EXPECT_TRUE(path_canonicalize(n));
    EXPECT_EQ(t8(n), "|/M\xC3\xBC/x");

    // A path without a folder, like "bare", is passed over; counting it would leave nothing in
    // common. The others share whole folder names only, up to "mail".
    Vector<String> paths;
    paths.add(sw("/home/u/mail/a/x.mbx"));
    paths.add(sw("bare"));
    paths.add(sw("/home/u/mail/b/y.mbx"));
    paths.add(sw("/home/u/mail/z.mbx"));
    String out;
    path_common_folder_w(paths, out);
    EXPECT_EQ(tw(out), u"/home/u/mail");
    // `out` still holds the folder found before, so this also shows that it is emptied when the
    // drives differ.
    Vector<String> apart;
    apart.add(sw("C:\\a\\x"));
    apart.add(sw("D:\\b\\y"));
    path_common_folder_w(apart, out);
    EXPECT_EQ(out.length, 0);
    // When only the drive is shared, the result keeps the backslash, since "C:" alone would mean
    // the current folder of that drive.
    Vector<String> drives;
    drives.add(sw("C:\\a\\x"));
    drives.add(sw("C:\\b\\y"));
    path_common_folder_w(drives, out);
    EXPECT_EQ(tw(out), u"C:\\");

    String t = sw("/home/u/Mail/./x/");
    path_true_case_w(t);
    EXPECT_EQ(tw(t), u"/home/u/Mail/x");
    EXPECT_EQ(t8(path_short(s8("/a/Long Name.txt"))), "/a/Long Name.txt");
}

TEST(Path, NumbersAndShortening)
{
    // The number sits at the end of the name before its last extension, hence "file.tar2.gz". A
    // name without one gets the number passed in, here 2; otherwise the old number goes up by one
    // and keeps its leading zeros, so "0099" becomes "0100". The '-' in "log-7" is part of the
    // name, not a sign.
    static const struct {
        const char* in;
        const char* out;
        int number;
    } rows[] = {
        {"file.txt", "file2.txt", 2},        {"file09.txt", "file10.txt", 10},
        {"file.tar.gz", "file.tar2.gz", 2},  {"log-7.txt", "log-8.txt", 8},
        {"file0099", "file0100", 100},       {"/home/u/.config/note", "/home/u/.config/note2", 2},
        {"C:\\my.dir\\readme", "C:\\my.dir\\readme2", 2},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.in);
        String p = s8(r.in);
        EXPECT_EQ(path_increment_number(p, 2), r.number);
        EXPECT_EQ(t8(p), r.out);
        String w = sw(r.in);
        EXPECT_EQ(path_increment_number_w(w, 2), r.number);
        EXPECT_EQ(tw(w), u16(r.out));
    }
    // A name without a number gives 0.
    EXPECT_EQ(path_trailing_number("/a/file17.txt"), 17);
    EXPECT_EQ(path_trailing_number("/a/file.txt"), 0);
    EXPECT_EQ(path_trailing_number("x-3"), 3);

    // The rows fit a limit of 20 characters. Root and "..." stay in front, then come as many
    // trailing folders as fit: the last row has 19, and adding "e\" would make 21. When the
    // filename alone is too long the root goes as well, and "..." with the last 17 characters
    // makes 20.
    static const struct {
        const char* in;
        const char* out;
        bool result;
    } shorten[] = {
        {"C:\\short\\file.txt", "C:\\short\\file.txt", false},
        {"C:\\Data\\Archive\\Documents\\file.txt", "C:\\...file.txt", true},
        {"/home/user/Documents/file.txt", "/...file.txt", true},
        {"C:\\Data\\averyveryverylongname.txt", "...yverylongname.txt", true},
        {"C:\\a\\b\\c\\d\\e\\f\\g\\h\\i\\j.txt", "C:\\...f\\g\\h\\i\\j.txt", true},
    };
    for (const auto& r : shorten) {
        SCOPED_TRACE(r.in);
        String out;
        EXPECT_EQ(path_shorten_w(sw(r.in), out), r.result);
        EXPECT_EQ(tw(out), u16(r.out));
    }
}

TEST(Path, SafeBaseName)
{
    // Only the last component survives, so a name cannot lead into another folder. Leading dots
    // go, control characters and wildcards each become '_', and the fallback is used when nothing
    // is left. One literal is written in two pieces because the 'b' would otherwise be read as
    // another digit of the hex escape.
    static const struct {
        const char* name;
        const char* safe;
    } rows[] = {
        {"report.pdf", "report.pdf"},
        {"..\\..\\windows\\evil.exe", "evil.exe"},
        {"../../.bashrc", "bashrc"},
        {"/etc/passwd", "passwd"},
        {"C:evil.txt", "evil.txt"},
        {"..", "attachment"},
        {"a\x01\x1F" "b\x7F.txt", "a__b_.txt"},
        {"a*b?.txt", "a_b_.txt"},
        {" . ", "attachment"},
        {"", "attachment"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(t8(path_safe_base_name(s8(r.name), "attachment")), r.safe);
        EXPECT_EQ(tw(path_safe_base_name_w(sw(r.name), u"attachment")), u16(r.safe));
    }
    // The fallback is cleaned in the same way; as ".." leaves nothing either, the result is the
    // built-in "file". A null fallback does no harm while the name itself is usable.
    EXPECT_EQ(t8(path_safe_base_name(s8(".."), "..")), "file");
    EXPECT_EQ(t8(path_safe_base_name(s8("|/x/\xE6\x96\x87"), nullptr)), "|\xE6\x96\x87");
}

// Gives the disk tests `root`, the temporary folder of `TempHome`, below which they make their
// files.
class PathOnDisk : public TempHome {};

TEST_F(PathOnDisk, SameFileAndUnique)
{
    // Two names that differ in case alone have to be two files, so this test needs a temporary
    // folder on a file system that tells them apart.
    const std::string a = root + "/home/Mail", b = root + "/home/mail";
    for (const std::string& f : {a, b}) {
        const int fd = open(f.c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        close(fd);
    }
    // A hard link is a second name for the same file and a symbolic link leads to it, so both must
    // count as the same file although their paths differ.
    ASSERT_EQ(link(a.c_str(), (root + "/home/hard").c_str()), 0);
    ASSERT_EQ(symlink(a.c_str(), (root + "/home/soft").c_str()), 0);
    EXPECT_FALSE(path_same_file_w(sw(a), sw(b)));
    EXPECT_TRUE(path_same_file_w(sw(a), sw(root + "/home/hard")));
    EXPECT_TRUE(path_same_file_w(sw(a), sw(root + "/home/soft")));
    EXPECT_TRUE(path_same_file_w(sw(a), sw(root + "\\home\\.\\Mail")));
    // Files that do not exist cannot be compared on disk, so only the paths decide.
    EXPECT_TRUE(path_same_file_w(sw("/no/such"), sw("/no/such")));
    EXPECT_FALSE(path_same_file_w(sw("/no/such"), sw("/no/such2")));

    // "Mail" is taken and "Mail2" is free, so the number 2 is added. A name that is free already
    // is left alone, and the result is false.
    String p = sw(root + "/home/Mail");
    EXPECT_TRUE(path_make_unique_w(p));
    EXPECT_EQ(tw(p), u16(root + "/home/Mail2"));
    String free_name = sw(root + "/home/free.txt");
    EXPECT_FALSE(path_make_unique_w(free_name));
    // With "r.txt" and "r2.txt" both present, the search has to go on past 2 and end at "r3.txt".
    const int fd = open((root + "/home/r.txt").c_str(), O_CREAT | O_WRONLY, 0600);
    close(fd);
    const int fd2 = open((root + "/home/r2.txt").c_str(), O_CREAT | O_WRONLY, 0600);
    close(fd2);
    String n = s8(root + "/home/r.txt");
    EXPECT_TRUE(path_make_unique(n));
    EXPECT_EQ(t8(n), root + "/home/r3.txt");
}

// Where a path really leads: links followed through the part that exists,
// ".." taken after them, the rest kept as it is.
TEST_F(PathOnDisk, RealNativeFollowsLinksAndSteps)
{
    // The temporary folder may itself lie behind a link. The expected paths are therefore built on
    // its resolved form, while the paths passed in use `root` as given.
    char real_root[4096];
    ASSERT_NE(realpath(root.c_str(), real_root), nullptr);
    const std::string home = std::string(real_root) + "/home";
    ASSERT_EQ(mkdir((home + "/box").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((home + "/other").c_str(), 0700), 0);
    ASSERT_EQ(symlink((home + "/other").c_str(), (home + "/box/door").c_str()), 0);
    // A relative target is read from the folder that holds the link: "box/../other/f" is
    // "other/f". That file does not exist, so the missing end of a link's target is covered as
    // well.
    ASSERT_EQ(symlink("../other/f", (home + "/box/rel").c_str()), 0);
    // Each of these two links leads to the other, so following them would not end by itself.
    ASSERT_EQ(symlink("loop2", (home + "/loop1").c_str()), 0);
    ASSERT_EQ(symlink("loop1", (home + "/loop2").c_str()), 0);
    // In "box/door/../secret" the link is followed first: "door" leads to "other", and ".." from
    // there is the home folder, so the result is "secret" in the home folder. Taking ".." out of
    // the text first would wrongly give "box/secret".
    const struct {
        const char* note;
        std::string path;
        std::string real; // empty: cannot be told
    } rows[] = {
        {"a plain folder", root + "/home/box", home + "/box"},
        {"steps and doubled separators", root + "/home//box/./../box/", home + "/box"},
        {"backslashes separate too", root + "\\home\\box", home + "/box"},
        {"an absolute link to a folder", root + "/home/box/door/x.txt", home + "/other/x.txt"},
        {"a relative link", root + "/home/box/rel", home + "/other/f"},
        {"a step after a link leaves the link's target", root + "/home/box/door/../secret", home + "/secret"},
        {"a missing tail as written", root + "/home/new/a/../b", home + "/new/b"},
        {"up past the root stays at the root", "/../../etc", "/etc"},
        {"links that loop", root + "/home/loop1/x", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.note);
        EXPECT_EQ(t8(path_real_native(s8(r.path))), r.real);
        // The wide function takes UTF-16, but its result is 8-bit like that of the other, so both
        // are read with `t8`.
        EXPECT_EQ(t8(path_real_native_w(sw(r.path))), r.real);
    }
    // A relative path is read against the current folder.
    char here[4096];
    // The current folder belongs to the whole process, so it is noted here and set back after the
    // check.
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir((home + "/box").c_str()), 0);
    EXPECT_EQ(t8(path_real_native(s8("door/../x"))), home + "/x");
    ASSERT_EQ(chdir(here), 0);

    // Whole components are compared: "/a/bc" begins with the text "/a/b" but is not inside it. A
    // folder counts as within itself, and an empty path on either side gives false.
    EXPECT_TRUE(path_native_within(s8("/a/b/c"), s8("/a/b")));
    EXPECT_TRUE(path_native_within(s8("/a/b"), s8("/a/b")));
    EXPECT_TRUE(path_native_within(s8("/a"), s8("/")));
    EXPECT_FALSE(path_native_within(s8("/a/bc"), s8("/a/b")));
    EXPECT_FALSE(path_native_within(s8("/a"), s8("/a/b")));
    EXPECT_FALSE(path_native_within(s8(""), s8("/")));
    EXPECT_FALSE(path_native_within(s8("/a"), s8("")));
}

TEST_F(PathOnDisk, PlacesFollowTheEnvironment)
{
    EXPECT_EQ(tw(profile_folder_w()), u16(root + "/home"));
    EXPECT_EQ(t8(profile_folder()), root + "/home");
    EXPECT_EQ(tw(appdata_folder_w()), u16(root + "/config"));
    EXPECT_EQ(tw(user_data_folder_w()), u16(root + "/data"));
    // Without XDG_CONFIG_HOME the default below the home folder applies. A relative XDG_DATA_HOME
    // is ignored as if it were not set.
    unsetenv("XDG_CONFIG_HOME");
    setenv("XDG_DATA_HOME", "relative/ignored", 1);
    EXPECT_EQ(tw(appdata_folder_w()), u16(root + "/home/.config"));
    EXPECT_EQ(tw(user_data_folder_w()), u16(root + "/home/.local/share"));
    // Windows' own folder is the system's, whatever the environment says:
    // no trailing separator, and a folder that exists.
    EXPECT_EQ(t8(windows_folder()), "/usr");
    EXPECT_EQ(tw(windows_folder_w()), u16("/usr"));

    // The expected name is that of the test program itself, so renaming the program means changing
    // it here. Its folder is then the base for the relative "x.log".
    String app;
    EXPECT_TRUE(app_file_path_in_place(app));
    EXPECT_TRUE(path_is_absolute(app));
    EXPECT_EQ(t8(path_filename(app)), "files_tests");
    String rel = s8("x.log");
    EXPECT_TRUE(path_absolute_from_app(rel));
    EXPECT_EQ(t8(rel), t8(path_parent(app)) + "/x.log");

    ASSERT_EQ(chdir((root + "/home").c_str()), 0);
    String cur = sw("sub/x");
    EXPECT_TRUE(path_make_absolute_to_current_w(cur));
    EXPECT_EQ(tw(cur), u16(root + "/home/sub/x"));
    // Leaves the temporary home again, so that the process does not stay in it.
    ASSERT_EQ(chdir("/"), 0);
}

TEST_F(PathOnDisk, ExpandEnvironment)
{
    setenv("OSTREL_TEST_DIR", "/srv/\xC3\xA9t\xC3\xA9", 1);
    setenv("OSTREL_TEST_CJK", "/\xE6\x96\x87", 1);
    unsetenv("OSTREL_TEST_UNSET");
    // Only the name that is set is replaced. An unset name, the single '%' after 100 and the pair
    // at the end stay as written, and the result is true because something was replaced.
    String w = sw("%OSTREL_TEST_DIR%/a;%OSTREL_TEST_UNSET%;100%;%%");
    EXPECT_TRUE(expand_environment_w(w));
    EXPECT_EQ(tw(w), u16("/srv/\xC3\xA9t\xC3\xA9/a;%OSTREL_TEST_UNSET%;100%;%%"));
    // The variable holds UTF-8, but its characters all exist in Windows-1252, so the 8-bit result
    // stays unmarked and each C3 A9 becomes E9.
    String n = s8("%OSTREL_TEST_DIR%\\x");
    EXPECT_TRUE(expand_environment(n));
    EXPECT_EQ(t8(n), "/srv/\xE9t\xE9\\x");
    // This character has no place in Windows-1252, so the result turns into marked UTF-8.
    String m = s8("%OSTREL_TEST_CJK%/x");
    EXPECT_TRUE(expand_environment(m));
    EXPECT_EQ(t8(m), "|/\xE6\x96\x87/x");
    // Two copies of 20000 characters make 40000, more than an expansion may hold. The call then
    // fails and leaves the text as it was, not cut off or half replaced.
    std::string big(20000, 'a');
    setenv("OSTREL_TEST_BIG", big.c_str(), 1);
    String huge = sw("%OSTREL_TEST_BIG%%OSTREL_TEST_BIG%");
    EXPECT_FALSE(expand_environment_w(huge));
    EXPECT_EQ(tw(huge), u"%OSTREL_TEST_BIG%%OSTREL_TEST_BIG%");
}

} // namespace

namespace {

// Python's ntpath as a second opinion on Windows-style drive paths, where
// its rules and ours agree: normpath against path_canonicalize, dirname
// against path_parent, splitext against path_extension_dot.
TEST(Path, AgreesWithPythonNtpath)
{
    // Python's answers are matched to these paths by position, one output line for each, so
    // neither side may skip or reorder any.
    static const char* const paths[] = {
        "C:\\a\\b\\..\\c",  "C:\\a\\.\\b",          "C:\\..\\a",        "D:\\x\\y\\z\\..\\..\\w.txt",
        "C:\\a\\b.c\\d.e",  "C:\\a.b\\c",           "C:\\x.txt",        "E:\\Mail\\Inbox\\.\\..\\Sent.mbx",
        "C:\\a\\b\\c\\..\\d",  "Z:\\tar\\file.tar.gz", "C:\\a\\..\\..\\b",
    };
    std::string tmpl;
    const int fd = test_world::temp_file("ostrel-ntpath-", tmpl);
    ASSERT_GE(fd, 0);
    std::string all;
    for (const char* p : paths)
        all += std::string(p) + "\n";
    ASSERT_EQ(write(fd, all.data(), all.size()), static_cast<ssize_t>(all.size()));
    close(fd);
    // The script prints normpath, dirname and the extension of each line, divided by tabs. The
    // single quotes keep the shell from touching the script, and the doubled backslash lets Python
    // see "\t" as its own escape.
    const std::string cmd = std::string("python3 -c 'import ntpath,sys\n"
                                        "for l in open(sys.argv[1]).read().splitlines():\n"
                                        " print(ntpath.normpath(l)+\"\\t\"+ntpath.dirname(l)+\"\\t\"+ntpath.splitext(l)[1])' ") +
                            tmpl;
    FILE* f = popen(cmd.c_str(), "r");
    ASSERT_NE(f, nullptr);
    std::string out;
    char buf[512];
    size_t got;
    // The output is read to its end before `pclose`. Closing the pipe sooner could stop Python in
    // the middle of writing, and the nonzero status would skip the test.
    while ((got = fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, got);
    const int status = pclose(f);
    // Comes before the status check because GTEST_SKIP returns from the test, which would leave
    // the temporary file behind.
    unlink(tmpl.c_str());
    if (status != 0)
        GTEST_SKIP() << "python3 is not available";
    size_t pos = 0;
    for (const char* p : paths) {
        SCOPED_TRACE(p);
        const size_t end = out.find('\n', pos);
        ASSERT_NE(end, std::string::npos);
        const std::string line = out.substr(pos, end - pos);
        pos = end + 1;
        // The two tabs mark off three columns. For "C:\a\b\..\c" they are "C:\a\c", "C:\a\b\.."
        // and an empty extension, so dirname, like `path_parent`, leaves the ".." in place.
        const size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1);
        String c = s8(p);
        // The result is not checked, since false only means that the path was canonical already,
        // as "C:\x.txt" is.
        path_canonicalize(c);
        EXPECT_EQ(t8(c), line.substr(0, t1));
        EXPECT_EQ(t8(path_parent(s8(p))), line.substr(t1 + 1, t2 - t1 - 1));
        EXPECT_EQ(t8(path_extension_dot(s8(p))), line.substr(t2 + 1));
    }
}

} // namespace
