/*
 * Resolves texts of file names, wildcards and switches against a default folder into a list of
 * paths plus a failure text, then copies, moves and removes files by such texts. The fixture
 * rebuilds the same small tree for each test. Expected texts hold placeholders that fill()
 * expands, and names() shortens the resulting paths, so the tables do not depend on where the
 * temporary folder lies.
 */
#include "files/io/kx_file_info.h"
#include "files/paths/kx_file_spec.h"

#include "tests/files/support/file_test_support.h"
#include "tests/files/support/path_test_support.h"

#include <gtest/gtest.h>

#include <string>

using namespace kx;

using namespace path_test;
using namespace file_test;

namespace {

class FileSpec : public TempHome {
protected:
    // The capital D matters: the message about a repeated file shows its path in lower case, so
    // {D} and {d} must expand to different texts.
    std::string dir;
    void SetUp() override
    {
        TempHome::SetUp();
        dir = root + "/Data";
        make_folder(dir + "/sub");
        // The text lengths serve as file sizes: the three .txt files hold 2 + 3 + 4 = 9 bytes.
        put(dir + "/a.txt", "aa");
        put(dir + "/b.txt", "bbb");
        put(dir + "/c.eml", "c");
        put(dir + "/sub/d.txt", "dddd");
        put(dir + "/sub/e.eml", "e");
    }
    // Every {D} of a text replaced by the folder, {d} by its lower-case form.
    std::string fill(std::string text) const
    {
        std::string lower = dir;
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c + 32);
        // Each search starts again at the beginning, so the loop ends only as long as the folder
        // path itself contains no placeholder.
        for (size_t p; (p = text.find("{D}")) != std::string::npos;)
            text.replace(p, 3, dir);
        for (size_t p; (p = text.find("{d}")) != std::string::npos;)
            text.replace(p, 3, lower);
        return text;
    }
    // The list as names relative to the folder, joined by ','.
    std::string names(const Vector<String>& list) const
    {
        std::string out;
        for (int i = 0; i < list.count; ++i) {
            std::string name = t8(*list.at(i));
            // rfind with position 0 tests only the prefix. An entry outside the folder stays
            // whole.
            if (name.rfind(dir + "/", 0) == 0)
                name = name.substr(dir.size() + 1);
            out += (i ? "," : "") + name;
        }
        return out;
    }
};

TEST_F(FileSpec, Resolve)
{
    static const struct {
        const char* spec;
        int flags;
        const char* list;
        const char* failure;
    } k_rows[] = {
        {"a.txt;b.txt", 0, "a.txt,b.txt", ""},
        {" \"a.txt\" ; b.txt ", 0, "a.txt,b.txt", ""},
        {"*.txt", 0x80, "a.txt,b.txt", ""},
        {"*.txt", 0xA0, "b.txt,a.txt", ""},
        {"*.txt", 0x84, "a.txt,b.txt", ""},
        {"*.txt", 0x8C, "a,b", ""},
        {"*.txt /s", 0x80, "a.txt,b.txt,sub/d.txt", ""},
        {"*.txt", 0x82, "a.txt,b.txt,sub/d.txt", ""},
        // The switch in any letter case ('/' separates folders here, so the
        // resolver must take it off before it cuts the folder part).
        {"*.txt /S", 0x80, "a.txt,b.txt,sub/d.txt", ""},
        {"sub/*.eml", 0, "sub/e.eml", ""},
        // The line's folder is the folder of every item of the line.
        {"{D}/sub/e.eml;c.eml", 0, "sub/e.eml", "The file \"{D}/sub/c.eml\" does not exist.\r\n"},
        {"", 0, "", ""},
        {"  ", 0x400, "", "No files were specified.\r\n"},
        {"missing.txt", 0, "", "The file \"{D}/missing.txt\" does not exist.\r\n"},
        {"missing.txt\r\n\r\n", 0, "", "The file \"{D}/missing.txt\" does not exist.\r\n"},
        {"a.txt\r\nmissing.txt", 0, "a.txt", "The file \"{D}/missing.txt\" on line 2 does not exist.\r\n"},
        {"missing.txt\n\rb.txt", 0, "b.txt", "The file \"{D}/missing.txt\" on line 1 does not exist.\r\n"},
        {"a.txt\nmissing.txt", 0x100, "a.txt", "The file \"{D}/missing.txt\" does not exist.\r\n"},
        {"a.txt\nmissing.txt", 0x8000, "a.txt", ""},
        {"*.zip", 0, "", "The file specification \"{D}/*.zip\" does not match any files.\r\n"},
        {"nothing/", 0, "", ""},
        {"nothing/", 1, "", "The folder \"{D}/nothing/\" does not exist.\r\n"},
        {"a.txt;*.txt", 0x80, "a.txt,b.txt", "The file \"{d}/a.txt\" occurs more than once.\r\n"},
        {"a.txt;*.txt", 0x280, "a.txt,a.txt,b.txt", ""},
        {"; a.txt\nb.txt", 0x40000, "b.txt", ""},
        {"; a.txt\nb.txt", 0, "a.txt,b.txt", ""},
        {"%FILE_SPEC_TEST%/c.eml", 0, "c.eml", ""},
    };
    // Set before the loop because the last row names its folder through this variable.
    setenv("FILE_SPEC_TEST", dir.c_str(), 1);
    for (const auto& row : k_rows) {
        SCOPED_TRACE(row.spec);
        Vector<String> list;
        // No row sets flag 16, so this entry must be gone after the call.
        list.add(s8("stale"));
        String failure;
        file_spec_resolve(fill(row.spec).c_str(), list, s8(dir), &failure, nullptr, row.flags);
        EXPECT_EQ(names(list), row.list);
        EXPECT_EQ(t8(failure), fill(row.failure));
    }
    unsetenv("FILE_SPEC_TEST");
}

TEST_F(FileSpec, SizesAppendingAndDefaults)
{
    Vector<String> list;
    uint64_t size = 0;
    file_spec_resolve("*.txt /s", list, s8(dir), nullptr, &size, 0);
    EXPECT_EQ(list.count, 3);
    EXPECT_EQ(size, 9u);

    // Flag 16 appends; 0x800 empties the failure text first.
    String failure = s8("earlier\r\n");
    // 0x890 is 0x800 + 0x80 + 0x10. The list grows from 3 to 4 entries, but the size starts
    // afresh: 1 byte for c.eml, not 9 + 1.
    file_spec_resolve("c.eml", list, s8(dir), &failure, &size, 0x890);
    EXPECT_EQ(list.count, 4);
    EXPECT_EQ(size, 1u);
    EXPECT_EQ(t8(failure), "");

    // A missing default folder is reported and still used.
    failure.clear();
    file_spec_resolve("x", list, s8(dir + "/gone"), &failure, nullptr, 0);
    EXPECT_EQ(t8(failure), fill("The default path \"{D}/gone\" does not exist.\r\nThe file \"{D}/gone/x\" does not "
                                "exist.\r\n"));
    // Without flag 16 the four earlier entries are dropped even though nothing new was found.
    EXPECT_EQ(list.count, 0);

    // Without a default folder the current folder serves.
    char saved[4096];
    // The current folder belongs to the whole process, so it is put back before the result is
    // checked.
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    file_spec_resolve("b.txt", list, String(), nullptr, nullptr, 0);
    ASSERT_EQ(chdir(saved), 0);
    EXPECT_EQ(names(list), "b.txt");

    // The UTF-16 twin.
    Vector<String> wide;
    String wide_failure;
    file_spec_resolve_w(u"a.txt;zz.txt", wide, sw(dir), &wide_failure, nullptr, 0);
    ASSERT_EQ(wide.count, 1);
    EXPECT_EQ(tw(*wide.at(0)), u16(dir + "/a.txt"));
    EXPECT_EQ(tw(wide_failure), u16(fill("The file \"{D}/zz.txt\" does not exist.\r\n")));
}

TEST_F(FileSpec, Patterns)
{
    Vector<String> list;
    // The result is the total size, 2 + 3 bytes, not the number of matches.
    EXPECT_EQ(file_find_pattern((dir + "/*.txt").c_str(), list, 0), 5);
    EXPECT_EQ(list.count, 2);
    // No match gives a negative result and leaves the two entries found before in the list.
    EXPECT_LT(file_find_pattern((dir + "/*.zip").c_str(), list, 0), 0);
    EXPECT_EQ(list.count, 2);
    Vector<String> wide;
    EXPECT_EQ(file_find_pattern_w(sw(dir + "/sub/*.*").data_w(), wide, 0), 5);
    EXPECT_EQ(wide.count, 2);

    Vector<FileInfoW> entries;
    EXPECT_EQ(folder_entries_local_w(sw(dir + "/*.eml").data_w(), entries), 1);
    ASSERT_EQ(entries.count, 1);
    EXPECT_EQ(tw(entries.at(0)->name), u"c.eml");
}

TEST_F(FileSpec, CopyMoveAndRemoveBySpecification)
{
    const std::string out = root + "/out";
    String failure;
    // SetUp makes no out folder, so the first copy passes 2; the later calls find the folder in
    // place.
    EXPECT_TRUE(copy_file_spec_to_folder("*.txt", out.c_str(), 2, dir.c_str(), &failure, 0));
    EXPECT_EQ(listing(out), "a.txt\nb.txt\n");
    EXPECT_EQ(t8(failure), "");

    // Copy flag 8: a specification with problems copies nothing.
    failure.clear();
    EXPECT_FALSE(copy_file_spec_to_folder("c.eml;zz", out.c_str(), 8, dir.c_str(), &failure, 0));
    EXPECT_EQ(t8(failure), fill("The file \"{D}/zz\" does not exist.\r\n"));
    EXPECT_FALSE(there(out + "/c.eml"));
    // The same specification without flag 8 copies what it can and succeeds despite the missing
    // zz.
    EXPECT_TRUE(copy_file_spec_to_folder("c.eml;zz", out.c_str(), 0, dir.c_str(), nullptr, 0));
    EXPECT_TRUE(there(out + "/c.eml"));

    EXPECT_TRUE(move_file_spec_to_folder("sub/*.*", out.c_str(), dir.c_str()));
    EXPECT_EQ(listing(dir + "/sub"), "");
    EXPECT_EQ(listing(out), "a.txt\nb.txt\nc.eml\nd.txt\ne.eml\n");

    EXPECT_TRUE(remove_file_spec("*.txt", out.c_str()));
    EXPECT_EQ(listing(out), "c.eml\ne.eml\n");
    // The call before took a.txt, b.txt and d.txt, so nothing matches now, and that counts as
    // failure.
    EXPECT_FALSE(remove_file_spec("*.txt", out.c_str()));
}

} // namespace
