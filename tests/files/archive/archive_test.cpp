// Archives: zlib helpers, tar headers and reading ZIP and tar.gz archives
// made by Info-ZIP zip, GNU tar and python3 (fixtures in data/archive_*).

#include "files/archive/kx_archive.h"
#include "files/archive/kx_zip_crypt.h"

#include "core/text/kx_codepage.h"
#include "core/time/kx_date.h"
#include "tests/files/support/file_test_support.h"
#include "platform/fs/pf_folders.h"
#include "platform/runtime/pf_error.h"

#include "tests/support/test_world.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace kx;

using namespace file_test;

namespace {

std::string data_path(const char* name)
{
    std::string path = OSTREL_SOURCE_DIR;
    path.append("/tests/files/archive/data/").append(name);
    return path;
}

String str(const std::string& s)
{
    String out;
    out.set(s.data(), static_cast<int>(s.size()));
    return out;
}

std::string bytes_of(const String& s) { return std::string(s.data ? s.data : "", static_cast<size_t>(s.length)); }

std::string zlib_compress(const std::string& in)
{
    uLongf n = compressBound(in.size());
    std::string out(n, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(in.data()), in.size(), 9);
    out.resize(n);
    return out;
}

class ArchiveTest : public testing::Test {
protected:
    std::string dir;
    void SetUp() override
    {
        dir = test_world::temp_folder("kx-archive-");
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override
    {
        if (!old_tmpdir.empty())
            setenv("TMPDIR", old_tmpdir.c_str(), 1);
        else if (private_temp)
            unsetenv("TMPDIR");
        ASSERT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
    }

    // Temporary files of this test go to a folder of its own, so that files
    // of tests running beside it do not count.
    std::string old_tmpdir;
    bool private_temp = false;
    std::string temp_listing()
    {
        if (!private_temp) {
            private_temp = true;
            if (const char* t = std::getenv("TMPDIR"))
                old_tmpdir = t;
            make_folder(dir + "/tmp");
            setenv("TMPDIR", (dir + "/tmp").c_str(), 1);
        }
        char buf[4096];
        EXPECT_GT(pf_folder_temp(buf, sizeof buf), 0u);
        return listing(buf);
    }

    // Every entry of an archive extracted under dir/out; the names seen.
    std::string extract_all(ArchiveReader& r, int* failures = nullptr)
    {
        std::string names;
        const std::string out = dir + "/out";
        for (bool more = r.first(); more; more = r.next()) {
            ArchiveEntryInfo info;
            EXPECT_TRUE(r.entry_info(info));
            names += info.name;
            names += '\n';
            if (!r.extract(out.c_str(), 0) && failures)
                ++*failures;
        }
        return names;
    }
};

TEST(ArchiveZlib, CrcAndInflateRoundTrip)
{
    EXPECT_EQ(crc32_of("123456789", 9, nullptr), 0xCBF43926u);
    uint32_t c = 0;
    EXPECT_EQ(crc32_of(nullptr, 0, &c), 0u);

    std::string big;
    for (int i = 0; i < 200000; i++)
        big += static_cast<char>('a' + (i * 7 + i / 13) % 26);
    String s = str(zlib_compress(big));
    ASSERT_TRUE(inflate_string(s, static_cast<int64_t>(big.size())));
    EXPECT_EQ(bytes_of(s), big);
    EXPECT_STREQ(zlib_version_text(), ZLIB_VERSION);
}

TEST(ArchiveZlib, DamagedOrTruncatedDataFailsKeepingWhatWasInflated)
{
    std::string text(100000, 'q');
    for (size_t i = 0; i < text.size(); i += 3)
        text[i] = static_cast<char>('a' + i % 23);
    const std::string z = zlib_compress(text);

    MemoryStream m;
    EXPECT_FALSE(inflate_to_stream(str(z.substr(0, z.size() / 2)), m, 1 << 20));
    EXPECT_GT(m.data.length, 0);
    EXPECT_EQ(bytes_of(m.data), text.substr(0, static_cast<size_t>(m.data.length)));

    std::string bad = z;
    bad[bad.size() / 2] ^= 0x55;
    bad[bad.size() / 2 + 1] ^= 0x33;
    MemoryStream m2;
    EXPECT_FALSE(inflate_to_stream(str(bad), m2, 1 << 20));

    String notz = str("plain text, no zlib header");
    EXPECT_FALSE(inflate_string(notz, 1 << 20));
    EXPECT_EQ(bytes_of(notz), "plain text, no zlib header");
}

TEST_F(ArchiveTest, CrcOfFileMatchesZlib)
{
    std::string content(100000, '\0');
    for (size_t i = 0; i < content.size(); i++)
        content[i] = static_cast<char>(i * 31);
    put(dir + "/c.bin", content);
    uint32_t c = 0;
    ASSERT_TRUE(crc32_of_file((dir + "/c.bin").c_str(), &c));
    EXPECT_EQ(c, crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size())));
    EXPECT_FALSE(crc32_of_file((dir + "/missing").c_str(), &c));
}

TEST(ArchiveNames, SafeEntryNames)
{
    static const struct {
        const char* name;
        bool safe;
    } rows[] = {
        {"a.txt", true},           {"sub/b.txt", true},     {"sub\\b.txt", true},  {"a..b/c", true},
        {"../x", false},           {"a/../../x", false},    {"a\\..\\x", false},   {"..", false},
        {"/etc/passwd", false},    {"\\x", false},          {"C:/x", false},       {"C:x", false},
        {"", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(archive_entry_name_is_safe(r.name), r.safe);
    }
}

TEST(ArchiveTar, HeaderFieldsAndOffsets)
{
    TarEntry e;
    std::memcpy(e.header, "file.txt", 8);
    std::memcpy(e.header + 345, "dir", 3);
    std::memcpy(e.header + 100, "0000644", 7);
    std::memcpy(e.header + 124, " 0000001000", 11); // 512, leading blanks
    std::memcpy(e.header + 136, "00000000074", 11);   // 60 s
    e.header[156] = '0';
    EXPECT_TRUE(e.is_file());
    EXPECT_EQ(bytes_of(e.name()), "dir/file.txt");
    EXPECT_EQ(e.size(), 512);
    e.data_position = 1024;
    EXPECT_EQ(e.next_header_offset(), 1536);
    DateTime t;
    ASSERT_TRUE(e.mtime(t));
    EXPECT_EQ(t.date.year, 1970);
    EXPECT_EQ(t.time.minute, 1);
    EXPECT_EQ(t.time.second, 0);
    e.header[156] = '5';
    EXPECT_FALSE(e.is_file());
}

// A 12-byte size field from its bytes.
struct SizeRow {
    const char* what;
    std::string field;
    int64_t size;
};

std::string base256(uint64_t v)
{
    std::string f(12, '\0');
    f[0] = static_cast<char>(0x80);
    for (int i = 11; i >= 4; --i, v >>= 8)
        f[static_cast<size_t>(i)] = static_cast<char>(v & 0xFF);
    return f;
}

// Size fields are read into 64 bits: octal text (11 digits and a zero, or
// 12 digits) and GNU tar's base-256 form, which sizes of 8 GiB and more
// take. The 32-bit size fails clearly past int range.
TEST(ArchiveTar, SizeFieldsOctalAndBase256)
{
    const int64_t four_gib = int64_t{1} << 32;
    std::string negative(12, '\xFF');
    std::string too_wide = base256(0);
    too_wide[3] = 1; // 2^64
    const SizeRow rows[] = {
        {"octal 512", std::string("00000001000\0", 12), 512},
        {"octal int max", std::string("17777777777\0", 12), INT32_MAX},
        {"octal 4 GiB + 10", std::string("40000000012\0", 12), four_gib + 10},
        {"octal 11 digits max", std::string("77777777777\0", 12), (int64_t{1} << 33) - 1},
        {"octal 12 digits", "777777777777", (int64_t{1} << 36) - 1},
        {"octal after blanks", std::string("      1000 \0", 12), 512},
        {"base-256 700", base256(700), 700},
        {"base-256 4 GiB + 10", base256(static_cast<uint64_t>(four_gib) + 10), four_gib + 10},
        {"base-256 int64 max", base256(static_cast<uint64_t>(INT64_MAX)), INT64_MAX},
        {"base-256 past 64 bits", too_wide, 0},
        {"base-256 negative", negative, 0},
        {"not a number", std::string("xyz\0\0\0\0\0\0\0\0\0", 12), 0},
    };
    for (const SizeRow& r : rows) {
        SCOPED_TRACE(r.what);
        TarEntry e;
        std::memcpy(e.header + 124, r.field.data(), 12);
        EXPECT_EQ(e.size64(), r.size);
        pf_last_error_set(0);
        if (r.size <= INT32_MAX) {
            EXPECT_EQ(e.size(), static_cast<int>(r.size));
        } else {
            EXPECT_EQ(e.size(), -1);
            EXPECT_EQ(pf_last_error(), PF_ERROR_ARITHMETIC_OVERFLOW);
        }
    }
    TarEntry e;
    const std::string big = base256(static_cast<uint64_t>(four_gib) + 10);
    std::memcpy(e.header + 124, big.data(), 12);
    e.data_position = 1024;
    EXPECT_EQ(e.next_header_offset(), 1024 + four_gib + 512);
}

// One tar header block: a regular file of the given size field.
std::string tar_header(const std::string& name, const std::string& size_field)
{
    std::string h(512, '\0');
    h.replace(0, name.size(), name);
    h.replace(100, 8, std::string("0000644\0", 8));
    h.replace(124, 12, size_field);
    h.replace(136, 12, std::string("13552613714\0", 12)); // 2019-10-19 14:03:56 UTC
    h[156] = '0';
    h.replace(257, 8, std::string("ustar  \0", 8));
    return h;
}

std::string padded(std::string data)
{
    data.resize((data.size() + 511) / 512 * 512, '\0');
    return data;
}

void write_gz(const std::string& path, const std::string& bytes)
{
    gzFile gz = gzopen(path.c_str(), "wb");
    ASSERT_NE(gz, nullptr);
    ASSERT_EQ(gzwrite(gz, bytes.data(), static_cast<unsigned>(bytes.size())), static_cast<int>(bytes.size()));
    ASSERT_EQ(gzclose(gz), Z_OK);
}

// A base-256 size keeps its last byte when the header's octal fields are
// cut at theirs, so the entries of a small archive that uses it are read
// and extracted whole.
TEST_F(ArchiveTest, TarWithBase256SizeReadsAndExtracts)
{
    std::string first(700, '\0');
    for (size_t i = 0; i < first.size(); i++)
        first[i] = static_cast<char>('a' + i % 26);
    const std::string tar = tar_header("b256.bin", base256(700)) + padded(first) +
                            tar_header("oct.txt", std::string("00000000005\0", 12)) + padded("hello") +
                            std::string(1024, '\0');
    MemoryStream m;
    m.data.set(tar.data(), static_cast<int>(tar.size()));
    TarEntry e;
    TarEntry::Info info;
    ASSERT_EQ(e.read_first(m, info), 0);
    EXPECT_EQ(bytes_of(info.name), "b256.bin");
    EXPECT_EQ(info.size, 700);
    EXPECT_EQ(info.data_position, 512);
    EXPECT_EQ(e.size64(), 700);
    EXPECT_EQ(m.tell(), 512 + 1024);
    ASSERT_EQ(e.read_next(m, info), 0);
    EXPECT_EQ(bytes_of(info.name), "oct.txt");
    EXPECT_EQ(info.size, 5);
    EXPECT_EQ(info.data_position, 2048);
    EXPECT_NE(e.read_next(m, info), 0);

    write_gz(dir + "/t.tar.gz", tar);
    ArchiveReader r;
    ASSERT_TRUE(r.open((dir + "/t.tar.gz").c_str()));
    ASSERT_TRUE(r.first());
    ArchiveEntryInfo ei;
    ASSERT_TRUE(r.entry_info(ei));
    EXPECT_EQ(ei.uncompressed_size, 700u);
    EXPECT_EQ(ei.uncompressed_size64, 700u);
    ASSERT_TRUE(r.extract((dir + "/out").c_str(), 0));
    EXPECT_EQ(get(dir + "/out/b256.bin"), first);
    ASSERT_TRUE(r.next());
    ASSERT_TRUE(r.extract((dir + "/out").c_str(), 0));
    EXPECT_EQ(get(dir + "/out/oct.txt"), "hello");
    EXPECT_FALSE(r.next());
}

// An entry of 4 GiB and more (only its header is here: the archive ends
// inside its data) is reported with its whole size; the 32-bit fields hold
// 0xFFFFFFFF as ZIP64 does. Its data cannot be read, so extracting fails.
TEST_F(ArchiveTest, TarEntryPastFourGiBKeepsItsSize)
{
    const int64_t size = (int64_t{1} << 32) + 10;
    write_gz(dir + "/huge.tar.gz", tar_header("huge.bin", base256(static_cast<uint64_t>(size))) + padded("start"));
    ArchiveReader r;
    ASSERT_TRUE(r.open((dir + "/huge.tar.gz").c_str()));
    ASSERT_TRUE(r.first());
    ArchiveEntryInfo ei;
    ASSERT_TRUE(r.entry_info(ei));
    EXPECT_STREQ(ei.name, "huge.bin");
    EXPECT_EQ(ei.uncompressed_size, 0xFFFFFFFFu);
    EXPECT_EQ(ei.compressed_size, 0xFFFFFFFFu);
    EXPECT_EQ(ei.uncompressed_size64, static_cast<uint64_t>(size));
    EXPECT_EQ(r.tar_entry.next_header_offset(), 512 + size + 502);
    EXPECT_FALSE(r.extract((dir + "/out").c_str(), 0));
    EXPECT_FALSE(r.next());
}

TEST_F(ArchiveTest, ReadsGnuAndUstarTarGz)
{
    for (const char* f : {"archive_gnu.tar.gz", "archive_ustar.tar.gz"}) {
        SCOPED_TRACE(f);
        ASSERT_EQ(std::system(("rm -rf '" + dir + "/out'").c_str()), 0);
        ArchiveReader r;
        ASSERT_TRUE(r.open(data_path(f).c_str()));
        EXPECT_EQ(r.kind, 2);
        int failures = 0;
        const std::string names = extract_all(r, &failures);
        EXPECT_EQ(failures, 0);
        const std::string d60(60, 'd'), e70(70, 'e');
        EXPECT_EQ(names, "./a.txt\n./" + d60 + "/" + e70 + "/long.txt\n./empty.txt\n./sub/block.bin\n./sub/grün.txt\n");
        EXPECT_EQ(get(dir + "/out/a.txt"), "alpha\n");
        EXPECT_EQ(get(dir + "/out/sub/block.bin"), std::string(512, 'x'));
        EXPECT_TRUE(there(dir + "/out/empty.txt"));
        EXPECT_EQ(get(dir + "/out/empty.txt"), "");
        EXPECT_EQ(get(dir + "/out/" + d60 + "/" + e70 + "/long.txt"), "long\n");
        EXPECT_EQ(get(dir + "/out/sub/grün.txt"), "grüße\n");
        struct stat st;
        ASSERT_EQ(stat((dir + "/out/a.txt").c_str(), &st), 0);
        EXPECT_EQ(st.st_mtime, 1571493836); // 2019-10-19 14:03:56 UTC
        EXPECT_TRUE(r.close());
    }
}

TEST_F(ArchiveTest, TarKeepExistingAndTemporaryFileRemoved)
{
    const std::string before = temp_listing();
    ArchiveReader r;
    ASSERT_TRUE(r.open(data_path("archive_gnu.tar.gz").c_str()));
    ASSERT_TRUE(r.first());
    put(dir + "/a.txt", "mine");
    r.tar_entry.keep_existing = true;
    EXPECT_EQ(r.tar_entry.extract(r.tar_file, (dir + "/a.txt").c_str()), 1);
    EXPECT_EQ(get(dir + "/a.txt"), "mine");
    r.tar_entry.keep_existing = false;
    EXPECT_TRUE(r.extract((dir + "/a.txt").c_str(), ARCHIVE_EXTRACT_EXACT_PATH));
    EXPECT_EQ(get(dir + "/a.txt"), "alpha\n");
    EXPECT_TRUE(r.close());
    EXPECT_EQ(temp_listing(), before);
}

TEST_F(ArchiveTest, BadTarGzRefusedLeavingNoTemporaryFile)
{
    const std::string before = temp_listing();
    static const char* const files[] = {"archive_not_tar.tgz", "archive_truncated.tar.gz", "missing.tar.gz"};
    for (const char* f : files) {
        SCOPED_TRACE(f);
        ArchiveReader r;
        EXPECT_FALSE(r.open(data_path(f).c_str()));
        EXPECT_EQ(r.kind, 0);
        EXPECT_FALSE(r.first());
    }
    EXPECT_EQ(temp_listing(), before);
}

TEST_F(ArchiveTest, TarNamesThatLeaveTheTargetAndLinksAreRefused)
{
    ArchiveReader r;
    ASSERT_TRUE(r.open(data_path("archive_slip.tar.gz").c_str()));
    int failures = 0;
    const std::string names = extract_all(r, &failures);
    // The symbolic link is passed over; the regular file of the same name is read.
    EXPECT_EQ(names, "../evil.txt\n/abs.txt\nok.txt\nlink\n");
    EXPECT_EQ(failures, 2);
    EXPECT_EQ(listing(dir), "out\n");
    EXPECT_EQ(listing(dir + "/out"), "link\nok.txt\n");
    struct stat st;
    ASSERT_EQ(lstat((dir + "/out/link").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(get(dir + "/out/link"), "y\n");
}

TEST_F(ArchiveTest, ReadsInfoZipArchive)
{
    ArchiveReader r;
    ASSERT_TRUE(r.open(data_path("archive_infozip.zip").c_str()));
    EXPECT_EQ(r.kind, 1);
    int failures = 0;
    extract_all(r, &failures);
    EXPECT_EQ(failures, 0);
    const std::string d60(60, 'd'), e70(70, 'e');
    EXPECT_EQ(get(dir + "/out/a.txt"), "alpha\n");
    EXPECT_EQ(get(dir + "/out/sub/block.bin"), std::string(512, 'x'));
    EXPECT_EQ(get(dir + "/out/empty.txt"), "");
    EXPECT_EQ(get(dir + "/out/" + d60 + "/" + e70 + "/long.txt"), "long\n");
    // Info-ZIP on Linux stores the file system's UTF-8 name with neither
    // the UTF-8 flag nor a Unicode Path field: made on Unix and valid
    // UTF-8, it is read as UTF-8.
    EXPECT_EQ(get(dir + "/out/sub/grün.txt"), "grüße\n");
    EXPECT_EQ(listing(dir + "/out/sub"), "block.bin\ngrün.txt\n");
    EXPECT_TRUE(r.close());
}

TEST_F(ArchiveTest, ReadsPythonZipNamesDatesAndFolders)
{
    ArchiveReader r;
    ASSERT_TRUE(r.open(data_path("archive_python.zip").c_str()));
    ASSERT_TRUE(r.first());
    ArchiveEntryInfo info;
    ASSERT_TRUE(r.entry_info(info));
    EXPECT_STREQ(info.name, "dated.txt");
    EXPECT_EQ(info.uncompressed_size, 6u);
    ASSERT_TRUE(r.extract(dir.c_str(), 0));
    String want;
    want.set_w(u"", 0);
    struct stat st;
    ASSERT_EQ(stat((dir + "/dated.txt").c_str(), &st), 0);
    struct tm lt;
    const time_t mt = st.st_mtime;
    localtime_r(&mt, &lt);
    EXPECT_EQ(lt.tm_year + 1900, 2019);
    EXPECT_EQ(lt.tm_mon + 1, 10);
    EXPECT_EQ(lt.tm_mday, 19);
    EXPECT_EQ(lt.tm_hour, 14);
    EXPECT_EQ(lt.tm_min, 3);
    EXPECT_EQ(lt.tm_sec, 56);

    ASSERT_TRUE(r.next());
    ASSERT_TRUE(r.entry_info(info));
    EXPECT_TRUE(info.flag & 0x800);
    EXPECT_EQ(bytes_of(archive_entry_name(info)), bytes_of([] {
                  String s;
                  s.set_w(u"caf\u00e9\\\u65e5\u672c.txt", KX_ALL);
                  return s;
              }()));
    ASSERT_TRUE(r.extract(dir.c_str(), 0));
    EXPECT_EQ(get(dir + "/café/日本.txt"), "utf-8 name\n");
    ASSERT_TRUE(r.extract(dir.c_str(), ARCHIVE_EXTRACT_NAME_ONLY));
    EXPECT_EQ(get(dir + "/日本.txt"), "utf-8 name\n");

    ASSERT_TRUE(r.next());
    ASSERT_TRUE(r.entry_info(info));
    EXPECT_TRUE(archive_entry_is_folder(info));
    ASSERT_TRUE(r.extract(dir.c_str(), 0));
    EXPECT_TRUE(there(dir + "/folder"));

    ASSERT_TRUE(r.next());
    ASSERT_TRUE(r.extract(dir.c_str(), 0));
    EXPECT_TRUE(there(dir + "/empty.bin"));
    EXPECT_EQ(get(dir + "/empty.bin"), "");
    EXPECT_FALSE(r.next());
    ASSERT_TRUE(r.last_extracted.length > 0);
}

TEST_F(ArchiveTest, ZipNameWithoutUtf8FlagIsCodePage437)
{
    ArchiveReader r;
    ASSERT_TRUE(r.open(data_path("archive_cp437.zip").c_str()));
    ASSERT_TRUE(r.first());
    ArchiveEntryInfo info;
    ASSERT_TRUE(r.entry_info(info));
    EXPECT_FALSE(info.flag & 0x800);
    String want;
    want.set_w(u"\u00e9t\u00e9.txt", KX_ALL);
    EXPECT_EQ(bytes_of(archive_entry_name(info)), bytes_of(want));
    ASSERT_TRUE(r.extract(dir.c_str(), 0));
    EXPECT_EQ(get(dir + "/été.txt"), "cp437\n");
}

TEST_F(ArchiveTest, ZipNamesThatLeaveTheTargetAreRefused)
{
    ArchiveReader r;
    ASSERT_TRUE(r.open(data_path("archive_slip.zip").c_str()));
    int failures = 0;
    extract_all(r, &failures);
    EXPECT_EQ(failures, 4);
    EXPECT_EQ(listing(dir), "out\n");
    EXPECT_EQ(listing(dir + "/out"), "ok.txt\n");
}

TEST_F(ArchiveTest, DamagedZipEntryFails)
{
    std::string z = get(data_path("archive_infozip.zip"));
    // Corrupt the data of sub/block.bin (512 'x' compress to a short run).
    const size_t at = z.find("sub/block.bin");
    ASSERT_NE(at, std::string::npos);
    z[at + 13 + 2] ^= 0x5a;
    z[at + 13 + 3] ^= 0x5a;
    put(dir + "/bad.zip", z);
    ArchiveReader r;
    ASSERT_TRUE(r.open((dir + "/bad.zip").c_str()));
    int failures = 0;
    extract_all(r, &failures);
    EXPECT_EQ(failures, 1);
}

} // namespace

namespace {

bool have_tool(const char* name) { return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0; }

std::string run(const std::string& command)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

String wide(const char16_t* s)
{
    String w;
    w.set_w(s, KX_ALL);
    return w;
}

int progress_calls = 0;
int64_t cancel_at = -1;
bool count_progress(int64_t index, int64_t count, const char* path, void* context)
{
    EXPECT_LT(index, count);
    EXPECT_NE(path, nullptr);
    EXPECT_EQ(context, &progress_calls);
    ++progress_calls;
    return index == cancel_at;
}

TEST(ZipNames, EntryNamesFromRelativePaths)
{
    static const struct {
        const char16_t* in;
        const char16_t* out;
    } rows[] = {
        {u"Box\\a.txt", u"Box/a.txt"}, {u"\\x\\y.txt", u"x/y.txt"}, {u"D:\\y\\z", u"drive D/y/z"},
        {u"a.txt", u"a.txt"},          {u"/lead/x", u"lead/x"},    {u"..\\..\\up\\x", u"up/x"},
        {u"./a//b", u"a/b"},           {u"C:\\", u"drive C"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(bytes_of(wide(r.in)));
        EXPECT_EQ(bytes_of(zip_entry_name_w(wide(r.in))), bytes_of(wide(r.out)));
    }
}

TEST_F(ArchiveTest, WrittenZipPassesInfoZipAndReadsBack)
{
    make_folder(dir + "/src/Box/sub");
    put(dir + "/src/Box/a.txt", "alpha\n");
    std::string big;
    for (int i = 0; i < 70000; i++)
        big += static_cast<char>('a' + (i * 13 + i / 7) % 26);
    put(dir + "/src/Box/sub/big.txt", big);
    put(dir + "/src/Box/sub/empty.txt", "");
    ASSERT_EQ(std::system(("touch -d '2019-10-19 14:03:56' '" + dir + "/src/Box/a.txt'").c_str()), 0);

    const std::string zip = dir + "/out.zip";
    ZipWriter w;
    ASSERT_TRUE(w.open(zip.c_str(), (dir + "/src").c_str(), 0));
    EXPECT_EQ(zip_progress_hook_set(count_progress), nullptr);
    progress_calls = 0;
    int64_t total = 0;
    EXPECT_TRUE(w.add_folder((dir + "/src/Box").c_str(), &progress_calls, &total));
    EXPECT_EQ(zip_progress_hook_set(nullptr), &count_progress);
    EXPECT_EQ(progress_calls, 3);
    EXPECT_EQ(total, static_cast<int64_t>(6 + big.size()));
    EXPECT_TRUE(w.add_file((dir + "/src/Box/a.txt").c_str(), ZIP_ADD_FILE_NAME_ONLY, nullptr));
    EXPECT_TRUE(w.add_string(str("from memory"), "mem.txt"));
    EXPECT_TRUE(w.add_data("x", 1, u"caf\u00e9/\u65e5\u672c.txt"));
    EXPECT_EQ(w.entries, 6);
    EXPECT_TRUE(w.close());

    if (have_tool("unzip")) {
        EXPECT_EQ(std::system(("unzip -tq '" + zip + "' >/dev/null").c_str()), 0);
        // Info-ZIP's unzip reads the names of MS-DOS-made entries as the OEM
        // code page whatever the UTF-8 flag says; the UTF-8 name comes to it
        // through the Unicode Path field.
        EXPECT_EQ(run("LC_ALL=C.UTF-8 unzip -Z1 '" + zip + "' | sort"),
                  "Box/a.txt\nBox/sub/big.txt\nBox/sub/empty.txt\na.txt\n"
                  "caf\xC3\xA9/\xE6\x97\xA5\xE6\x9C\xAC.txt\nmem.txt\n");
        EXPECT_EQ(run("LC_ALL=C.UTF-8 unzip -p '" + zip + "' 'caf\xC3\xA9/\xE6\x97\xA5\xE6\x9C\xAC.txt'"), "x");
        const std::string info = run("zipinfo -v '" + zip + "'");
        EXPECT_NE(info.find("file system or operating system of origin:      MS-DOS"), std::string::npos);
        EXPECT_NE(info.find("2019 Oct 19 14:03:56"), std::string::npos);
        EXPECT_EQ(run("unzip -p '" + zip + "' Box/sub/big.txt"), big);
    }

    ArchiveReader r;
    ASSERT_TRUE(r.open(zip.c_str()));
    int failures = 0;
    extract_all(r, &failures);
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(get(dir + "/out/Box/sub/big.txt"), big);
    EXPECT_EQ(get(dir + "/out/mem.txt"), "from memory");
    EXPECT_EQ(get(dir + "/out/café/日本.txt"), "x");
    ASSERT_TRUE(r.first());
    ArchiveEntryInfo info;
    for (bool more = true; more; more = r.next()) {
        ASSERT_TRUE(r.entry_info(info));
        EXPECT_EQ(info.flag & 0x800, 0x800u) << info.name;
        EXPECT_EQ(info.version_made_by, 36u);
    }
    struct stat st;
    ASSERT_EQ(stat((dir + "/out/Box/a.txt").c_str(), &st), 0);
    struct stat src;
    ASSERT_EQ(stat((dir + "/src/Box/a.txt").c_str(), &src), 0);
    EXPECT_EQ(st.st_mtime, src.st_mtime);
}

// An archive far larger than the reader's buffers, of data deflate cannot
// shrink: the entries' records, headers and data lie across buffer edges,
// and the central directory at the end is read between the entries.
TEST_F(ArchiveTest, ManyEntriesAcrossReadBuffersReadBack)
{
    make_folder(dir + "/src/many");
    uint32_t seed = 7;
    auto noise = [&seed](size_t n) {
        std::string s(n, '\0');
        for (char& c : s) {
            seed = seed * 1103515245u + 12345u;
            c = static_cast<char>(seed >> 23);
        }
        return s;
    };
    std::vector<std::string> contents;
    for (int i = 0; i < 300; ++i) {
        contents.push_back(noise(static_cast<size_t>(700 + (i * 37) % 1500)));
        put(dir + "/src/many/e" + std::to_string(i) + ".bin", contents.back());
    }
    const std::string large = noise(200000);
    put(dir + "/src/many/large.bin", large);
    const std::string zip = dir + "/many.zip";
    ZipWriter w;
    ASSERT_TRUE(w.open(zip.c_str(), (dir + "/src").c_str(), 0));
    EXPECT_TRUE(w.add_folder((dir + "/src/many").c_str(), nullptr, nullptr));
    EXPECT_TRUE(w.close());
    ASSERT_GT(get(zip).size(), 4u * 65536);

    ArchiveReader r;
    ASSERT_TRUE(r.open(zip.c_str()));
    int failures = 0;
    extract_all(r, &failures);
    EXPECT_EQ(failures, 0);
    EXPECT_TRUE(r.close());
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(get(dir + "/out/many/e" + std::to_string(i) + ".bin"), contents[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(get(dir + "/out/many/large.bin"), large);
}

// A read-only file at an entry's name stays as it is, as opening it for
// writing would have failed; nothing is left beside it.
TEST_F(ArchiveTest, ExtractionLeavesAReadOnlyFileAlone)
{
    const std::string zip = dir + "/ro.zip";
    ZipWriter w;
    ASSERT_TRUE(w.open(zip.c_str(), dir.c_str(), 0));
    EXPECT_TRUE(w.add_string(str("new content"), "ro.txt"));
    EXPECT_TRUE(w.add_string(str("other"), "free.txt"));
    EXPECT_TRUE(w.close());
    make_folder(dir + "/out");
    put(dir + "/out/ro.txt", "kept");
    ASSERT_EQ(chmod((dir + "/out/ro.txt").c_str(), 0400), 0);
    ArchiveReader r;
    ASSERT_TRUE(r.open(zip.c_str()));
    int failures = 0;
    extract_all(r, &failures);
    EXPECT_EQ(failures, 1);
    EXPECT_TRUE(r.close());
    EXPECT_EQ(get(dir + "/out/ro.txt"), "kept");
    EXPECT_EQ(get(dir + "/out/free.txt"), "other");
    EXPECT_EQ(listing(dir + "/out"), "free.txt\nro.txt\n");
    ASSERT_EQ(chmod((dir + "/out/ro.txt").c_str(), 0600), 0);
}

// ZIP64 fields only where an entry needs them: its size, or the most its
// deflated and encrypted form can take, reaches 0xFFFFFFFF.
TEST(ZipNames, Zip64OnlyForEntriesThatNeedIt)
{
    static const struct {
        int64_t size;
        bool zip64;
    } rows[] = {
        {0, false},          {6, false},          {INT32_MAX, false},           {4000000000, false},
        {0xFFFFFFFE, true},  {0xFFFFFFFF, true},  {int64_t{1} << 32, true},     {(int64_t{1} << 32) + 10, true},
        {INT64_MAX / 2, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.size);
        EXPECT_EQ(zip_entry_needs_zip64(r.size), r.zip64);
    }
}

// Archives of ordinary files keep their exact bytes: no ZIP64 field is
// written for them.
TEST_F(ArchiveTest, SmallArchivesKeepTheirExactBytes)
{
    make_folder(dir + "/src");
    put(dir + "/src/a.txt", "alpha\n");
    std::string big;
    for (int i = 0; i < 70000; i++)
        big += static_cast<char>('a' + (i * 13 + i / 7) % 26);
    put(dir + "/src/big.txt", big);
    ASSERT_EQ(std::system(("touch -d '2019-10-19 14:03:56' '" + dir + "/src/a.txt' '" + dir + "/src/big.txt'").c_str()),
              0);
    ZipWriter w;
    ASSERT_TRUE(w.open((dir + "/s.zip").c_str(), (dir + "/src").c_str(), 0));
    EXPECT_TRUE(w.add_file((dir + "/src/a.txt").c_str(), 0, nullptr));
    EXPECT_TRUE(w.add_file((dir + "/src/big.txt").c_str(), 0, nullptr));
    EXPECT_TRUE(w.close());
    const std::string bytes = get(dir + "/s.zip");
    EXPECT_EQ(bytes.size(), 498u);
    EXPECT_EQ(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())), 0x448F03DCu);
}

TEST_F(ArchiveTest, CancelledFolderAndPassword)
{
    make_folder(dir + "/src");
    put(dir + "/src/one.txt", "1");
    put(dir + "/src/two.txt", "2");
    ZipWriter w;
    ASSERT_TRUE(w.open((dir + "/c.zip").c_str(), nullptr, 0));
    zip_progress_hook_set(count_progress);
    progress_calls = 0;
    cancel_at = 1;
    EXPECT_FALSE(w.add_folder((dir + "/src").c_str(), &progress_calls, nullptr));
    cancel_at = -1;
    zip_progress_hook_set(nullptr);
    EXPECT_EQ(w.entries, 1);
    EXPECT_TRUE(w.close());

    // Without a progress step nothing cancels.
    ZipWriter quiet;
    ASSERT_TRUE(quiet.open((dir + "/q.zip").c_str(), nullptr, 0));
    EXPECT_TRUE(quiet.add_folder((dir + "/src").c_str(), nullptr, nullptr));
    EXPECT_EQ(quiet.entries, 2);
    EXPECT_TRUE(quiet.close());

    ZipWriter p;
    p.password = str("s3cret");
    ASSERT_TRUE(p.open((dir + "/p.zip").c_str(), (dir + "/src").c_str(), 0));
    EXPECT_TRUE(p.add_file((dir + "/src/one.txt").c_str(), 0, nullptr));
    EXPECT_TRUE(p.add_string(str("secret data"), "mem.txt"));
    EXPECT_TRUE(p.close());
    if (have_tool("unzip")) {
        EXPECT_EQ(std::system(("unzip -tq -P s3cret '" + dir + "/p.zip' >/dev/null").c_str()), 0);
    }
    ArchiveReader r;
    ASSERT_TRUE(r.open((dir + "/p.zip").c_str()));
    ASSERT_TRUE(r.first());
    EXPECT_FALSE(r.extract((dir + "/x").c_str(), 0));
    r.password = str("s3cret");
    ASSERT_TRUE(r.next());
    EXPECT_TRUE(r.extract((dir + "/x").c_str(), 0));
    EXPECT_EQ(get(dir + "/x/mem.txt"), "secret data");
}

void put_le(std::string& s, uint64_t v, int n)
{
    for (int i = 0; i < n; i++, v >>= 8)
        s += static_cast<char>(v & 0xFF);
}

std::string raw_deflate(const std::string& in)
{
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    EXPECT_EQ(deflateInit2(&zs, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&zs, in.size()), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    zs.avail_in = static_cast<uInt>(in.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

// A ZIP with one entry as given: its stored bytes, CRC-32 and declared
// size; ZIP64 puts the sizes in the extra field only.
struct OneEntry {
    std::string name;
    std::string stored;
    uint32_t crc;
    uint64_t size;
    uint16_t flag = 0;
    bool zip64 = false;
};

std::string one_entry_zip(const OneEntry& e)
{
    std::string extra;
    if (e.zip64) {
        put_le(extra, 0x0001, 2);
        put_le(extra, 16, 2);
        put_le(extra, e.size, 8);
        put_le(extra, e.stored.size(), 8);
    }
    auto common = [&](std::string& z) {
        put_le(z, e.zip64 ? 45 : 20, 2);
        put_le(z, e.flag, 2);
        put_le(z, 8, 2);      // deflate
        put_le(z, 0x707C, 2); // 14:03:56
        put_le(z, 0x4F53, 2); // 2019-10-19
        put_le(z, e.crc, 4);
        put_le(z, e.zip64 ? 0xFFFFFFFF : e.stored.size(), 4);
        put_le(z, e.zip64 ? 0xFFFFFFFF : e.size, 4);
        put_le(z, e.name.size(), 2);
        put_le(z, extra.size(), 2);
    };
    std::string z;
    put_le(z, 0x04034b50, 4);
    common(z);
    z += e.name + extra + e.stored;
    const size_t cd = z.size();
    put_le(z, 0x02014b50, 4);
    put_le(z, 20, 2); // made by MS-DOS
    common(z);
    put_le(z, 0, 2);
    put_le(z, 0, 2);
    put_le(z, 0, 2);
    put_le(z, 0, 4);
    put_le(z, 0, 4);
    z += e.name + extra;
    const size_t cd_size = z.size() - cd;
    put_le(z, 0x06054b50, 4);
    put_le(z, 0, 4);
    put_le(z, 1, 2);
    put_le(z, 1, 2);
    put_le(z, cd_size, 4);
    put_le(z, cd, 4);
    put_le(z, 0, 2);
    return z;
}

// A ZIP of one entry whose sizes stand only in the ZIP64 extra field (the
// 32-bit fields hold 0xFFFFFFFF), as they do for entries of 4 GiB and
// more; uncompressed_size64 may claim another size than the data has.
std::string zip64_archive(const std::string& content, uint64_t uncompressed_size64)
{
    const uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size())));
    return one_entry_zip({"z.txt", raw_deflate(content), crc, uncompressed_size64, 0x800, true});
}

// The sizes of an entry that needs ZIP64 are read from its extra field and
// its data is read for its real size, which is checked with its CRC.
TEST_F(ArchiveTest, Zip64SizesComeFromTheExtraField)
{
    std::string content;
    for (int i = 0; i < 20000; i++)
        content += static_cast<char>('a' + (i * 7 + i / 11) % 26);
    put(dir + "/z64.zip", zip64_archive(content, content.size()));
    if (have_tool("unzip")) {
        EXPECT_EQ(run("unzip -p '" + dir + "/z64.zip' z.txt"), content);
    }
    ArchiveReader r;
    ASSERT_TRUE(r.open((dir + "/z64.zip").c_str()));
    ASSERT_TRUE(r.first());
    ArchiveEntryInfo info;
    ASSERT_TRUE(r.entry_info(info));
    EXPECT_STREQ(info.name, "z.txt");
    EXPECT_EQ(info.uncompressed_size64, content.size());
    EXPECT_EQ(info.uncompressed_size, content.size());
    EXPECT_EQ(info.compressed_size64, raw_deflate(content).size());
    ASSERT_TRUE(r.extract((dir + "/out").c_str(), 0));
    EXPECT_EQ(get(dir + "/out/z.txt"), content);
    EXPECT_TRUE(r.close());

    // The data inflates to fewer bytes than the entry claims: refused.
    put(dir + "/lie.zip", zip64_archive(content, content.size() + 1));
    ASSERT_TRUE(r.open((dir + "/lie.zip").c_str()));
    ASSERT_TRUE(r.first());
    EXPECT_FALSE(r.extract((dir + "/lie").c_str(), 0));
}

TEST_F(ArchiveTest, WideOpenMovesTheArchiveAtClose)
{
    put(dir + "/old.zip", "previous content");
    String target = wide(u"");
    String narrow = str(dir + "/old.zip");
    multibyte_to_wide(narrow.data, narrow.length, target, CP_UTF8_CODEPAGE);
    {
        ZipWriter w;
        ASSERT_TRUE(w.open_w(target.data_w(), nullptr, 0));
        EXPECT_TRUE(w.add_string(str("hello"), "h.txt"));
        EXPECT_TRUE(w.close());
    }
    if (have_tool("unzip")) {
        EXPECT_EQ(run("unzip -p '" + dir + "/old.zip' h.txt"), "hello");
    }
    EXPECT_EQ(listing(dir), "old.zip\n");

    // A folder in the way: the move fails and the temporary archive goes.
    make_folder(dir + "/blocked.zip/inside");
    narrow = str(dir + "/blocked.zip");
    multibyte_to_wide(narrow.data, narrow.length, target, CP_UTF8_CODEPAGE);
    ZipWriter w;
    ASSERT_TRUE(w.open_w(target.data_w(), nullptr, 0));
    EXPECT_TRUE(w.add_string(str("hello"), "h.txt"));
    EXPECT_FALSE(w.close());
    EXPECT_EQ(listing(dir), "blocked.zip\nold.zip\n");
}

} // namespace

namespace {

TEST_F(ArchiveTest, AppendModeWritesAfterExistingContent)
{
    put(dir + "/sfx.zip", "STUB-PROGRAM-BYTES");
    ZipWriter w;
    ASSERT_TRUE(w.open((dir + "/sfx.zip").c_str(), nullptr, ZIP_OPEN_APPEND));
    EXPECT_TRUE(w.add_string(str("payload"), "p.txt"));
    EXPECT_TRUE(w.close());
    EXPECT_EQ(get(dir + "/sfx.zip").substr(0, 18), "STUB-PROGRAM-BYTES");
    ArchiveReader r;
    ASSERT_TRUE(r.open((dir + "/sfx.zip").c_str()));
    ASSERT_TRUE(r.first());
    ASSERT_TRUE(r.extract((dir + "/x").c_str(), 0));
    EXPECT_EQ(get(dir + "/x/p.txt"), "payload");

    // Without the flag the file is written anew.
    ZipWriter fresh;
    ASSERT_TRUE(fresh.open((dir + "/sfx.zip").c_str(), nullptr, 0));
    EXPECT_TRUE(fresh.close());
    EXPECT_EQ(get(dir + "/sfx.zip").substr(0, 4), std::string("PK\x05\x06", 4));
}

TEST_F(ArchiveTest, BackslashesSeparateFoldersInArchivePaths)
{
    // The archive's own path reaches the system as every other file name
    // does: a backslash separates folders, never is part of a name.
    make_folder(dir + "/box");
    const std::string path = dir + "/box\\mail.zip";
    {
        ZipWriter w;
        ASSERT_TRUE(w.open(path.c_str(), nullptr, 0));
        EXPECT_TRUE(w.add_string(str("hello"), "h.txt"));
        EXPECT_TRUE(w.close());
    }
    EXPECT_EQ(listing(dir), "box\n");
    EXPECT_EQ(listing(dir + "/box"), "mail.zip\n");
    ArchiveReader r;
    ASSERT_TRUE(r.open(path.c_str()));
    ASSERT_TRUE(r.first());
    ArchiveEntryInfo info;
    ASSERT_TRUE(r.entry_info(info));
    EXPECT_STREQ(info.name, "h.txt");
}

TEST_F(ArchiveTest, TarEntryExtractedUnderItsFileNameOnly)
{
    ArchiveReader r;
    ASSERT_TRUE(r.open(data_path("archive_ustar.tar.gz").c_str()));
    int found = 0;
    for (bool more = r.first(); more; more = r.next()) {
        ArchiveEntryInfo info;
        ASSERT_TRUE(r.entry_info(info));
        if (std::strcmp(info.name, "./sub/block.bin") == 0) {
            EXPECT_EQ(info.uncompressed_size, 512u);
            ASSERT_TRUE(r.extract(dir.c_str(), ARCHIVE_EXTRACT_NAME_ONLY));
            ++found;
        }
    }
    EXPECT_EQ(found, 1);
    EXPECT_EQ(get(dir + "/block.bin"), std::string(512, 'x'));
}

} // namespace

// --- Hostile and unusual input: bombs, links at the target, failed
// extractions, names from other tools, PAX headers ---

namespace {

enum class Wrap { raw, zlib, gzip };

std::string deflate_run(z_stream& zs, const std::string& in, int flush)
{
    std::string out;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    zs.avail_in = static_cast<uInt>(in.size());
    char buf[65536];
    do {
        zs.next_out = reinterpret_cast<Bytef*>(buf);
        zs.avail_out = sizeof buf;
        EXPECT_NE(deflate(&zs, flush), Z_STREAM_ERROR);
        out.append(buf, sizeof buf - zs.avail_out);
    } while (zs.avail_out == 0);
    return out;
}

// A deflate stream of prefix followed by mib MiB of zeros, about 1 KiB per
// MiB: one MiB of zeros is deflated up to a full flush, which leaves the
// coder as it began, and its bytes are repeated. Raw, or wrapped as zlib or
// gzip data with the right check value.
std::string zero_bomb(const std::string& prefix, int mib, Wrap wrap)
{
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    EXPECT_EQ(deflateInit2(&zs, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    const std::string zeros(1 << 20, '\0');
    std::string body = deflate_run(zs, prefix, Z_FULL_FLUSH);
    const std::string piece = deflate_run(zs, zeros, Z_FULL_FLUSH);
    for (int i = 0; i < mib; i++)
        body += piece;
    body += deflate_run(zs, "", Z_FINISH);
    deflateEnd(&zs);
    const auto* p = reinterpret_cast<const Bytef*>(prefix.data());
    const auto* z = reinterpret_cast<const Bytef*>(zeros.data());
    const bool gz = wrap == Wrap::gzip;
    uLong sum = gz ? crc32(0, p, static_cast<uInt>(prefix.size())) : adler32(1, p, static_cast<uInt>(prefix.size()));
    const uLong zsum = gz ? crc32(0, z, 1u << 20) : adler32(1, z, 1u << 20);
    for (int i = 0; i < mib; i++)
        sum = gz ? crc32_combine(sum, zsum, 1 << 20) : adler32_combine(sum, zsum, 1 << 20);
    if (wrap == Wrap::raw)
        return body;
    if (wrap == Wrap::zlib) {
        std::string out = "\x78\xda" + body;
        for (int shift = 24; shift >= 0; shift -= 8)
            out += static_cast<char>((sum >> shift) & 0xFF);
        return out;
    }
    std::string out("\x1f\x8b\x08\0\0\0\0\0\x02\x03", 10);
    out += body;
    const uint64_t total = prefix.size() + (static_cast<uint64_t>(mib) << 20);
    put_le(out, sum, 4);
    put_le(out, total & 0xFFFFFFFF, 4);
    return out;
}

// Counts what it is given.
struct CountingWriter : Writer {
    int64_t bytes = 0;
    bool write(const void*, int n) override
    {
        bytes += n;
        return true;
    }
};

// A 2 MB stream of 2 GiB of zeros inflates only as far as its limit, which
// fails the call with 223; exactly the limit is still fine.
TEST(ArchiveZlib, InflateStopsAtItsLimit)
{
    const std::string bomb = zero_bomb("", 2048, Wrap::zlib);
    EXPECT_LT(bomb.size(), 4u << 20);

    MemoryStream m;
    pf_last_error_set(0);
    EXPECT_FALSE(inflate_to_stream(str(bomb), m, 4 << 20));
    EXPECT_EQ(pf_last_error(), PF_ERROR_FILE_TOO_LARGE);
    EXPECT_EQ(m.data.length, 4 << 20);

    String s = str(bomb);
    EXPECT_FALSE(inflate_string(s, 1 << 20));
    EXPECT_EQ(bytes_of(s), bomb) << "left as it was";

    CountingWriter counted;
    EXPECT_FALSE(inflate_to_writer(str(bomb), counted, int64_t{64} << 20));
    EXPECT_EQ(counted.bytes, int64_t{64} << 20);

    const std::string text(100000, 'k');
    const std::string z = zlib_compress(text);
    MemoryStream exact;
    EXPECT_TRUE(inflate_to_stream(str(z), exact, static_cast<int64_t>(text.size())));
    EXPECT_EQ(bytes_of(exact.data), text);
    MemoryStream short_by_one;
    pf_last_error_set(0);
    EXPECT_FALSE(inflate_to_stream(str(z), short_by_one, static_cast<int64_t>(text.size()) - 1));
    EXPECT_EQ(pf_last_error(), PF_ERROR_FILE_TOO_LARGE);
    EXPECT_FALSE(inflate_to_stream(str(z), short_by_one, 0));
}

TEST(ArchiveTar, SizeLimitOfTheDecompressedStream)
{
    static const struct {
        int64_t compressed, limit;
    } rows[] = {
        {0, int64_t{64} << 20},
        {300, int64_t{64} << 20},
        {int64_t{512} << 10, int64_t{64} << 20},
        {int64_t{2} << 20, int64_t{256} << 20},
        {int64_t{1} << 30, int64_t{128} << 30},
        {INT64_MAX / 64, INT64_MAX},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.compressed);
        EXPECT_EQ(archive_tar_size_limit(r.compressed), r.limit);
    }
}

// A tar.gz of gigabytes of zeros is an empty archive read to its end mark;
// one whose header claims 8 GiB of zeros stops at the limit, with 223 and
// no temporary file left.
TEST_F(ArchiveTest, TarGzBombsStopEarly)
{
    const std::string before = temp_listing();
    put(dir + "/zeros.tar.gz", zero_bomb("", 2048, Wrap::gzip));
    {
        ArchiveReader r;
        ASSERT_TRUE(r.open((dir + "/zeros.tar.gz").c_str()));
        EXPECT_LT(r.tar_file.size64(), 1 << 20);
        EXPECT_FALSE(r.first());
    }

    put(dir + "/claims.tar.gz", zero_bomb(tar_header("zeros.bin", base256(uint64_t{8} << 30)), 2048, Wrap::gzip));
    ArchiveReader r;
    r.max_tar_size = 16 << 20;
    pf_last_error_set(0);
    EXPECT_FALSE(r.open((dir + "/claims.tar.gz").c_str()));
    EXPECT_EQ(pf_last_error(), PF_ERROR_FILE_TOO_LARGE);
    EXPECT_EQ(r.kind, 0);
    EXPECT_EQ(temp_listing(), before);

    // With room for it, the same archive opens.
    put(dir + "/small.tar.gz", zero_bomb(tar_header("zeros.bin", base256(uint64_t{8} << 20)), 8, Wrap::gzip));
    r.max_tar_size = 16 << 20;
    ASSERT_TRUE(r.open((dir + "/small.tar.gz").c_str()));
    ASSERT_TRUE(r.first());
    EXPECT_EQ(r.tar_entry.size64(), 8 << 20);
}

uint32_t crc_of(const std::string& s)
{
    return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
}

// Traditional encryption of stored bytes with a fixed header, so that which
// passwords fit is the same on every run.
std::string encrypted(const char* password, uint32_t crc, const std::string& stored)
{
    ZipCrypto c(password);
    std::string out = "0123456789A";
    out += static_cast<char>(crc >> 24);
    out += stored;
    c.encrypt(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(out.size()));
    return out;
}

// A ZIP entry never inflates past its declared size, whichever way it is
// read, and an entry that inflates to less fails as well; a failed entry
// leaves the file it was to replace as it was.
TEST_F(ArchiveTest, ZipEntriesInflateToTheirDeclaredSizeOnly)
{
    const std::string zeros(1000, '\0');
    const uint32_t crc = crc_of(zeros);
    const std::string bomb = zero_bomb("", 2048, Wrap::raw);
    static const char* const k_password = "pw";
    const struct {
        const char* what;
        OneEntry entry;
        bool extracts;
    } rows[] = {
        {"through minizip: cut at the declared size", {"z.bin", bomb, crc, 1000}, true},
        {"through minizip: less than declared", {"z.bin", raw_deflate(zeros), crc, 2000}, false},
        {"ZIP64 sizes: more than declared", {"z.bin", bomb, crc, 1000, 0, true}, false},
        {"encrypted: more than declared", {"z.bin", encrypted(k_password, crc, bomb), crc, 1000, 1}, false},
        {"encrypted: as declared", {"z.bin", encrypted(k_password, crc, raw_deflate(zeros)), crc, 1000, 1}, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        make_folder(dir + "/x");
        put(dir + "/x/keep.bin", "precious");
        put(dir + "/b.zip", one_entry_zip(row.entry));
        ArchiveReader r;
        r.password = str(k_password);
        ASSERT_TRUE(r.open((dir + "/b.zip").c_str()));
        ASSERT_TRUE(r.first());
        ArchiveEntryInfo info;
        ASSERT_TRUE(r.entry_info(info));
        EXPECT_EQ(info.uncompressed_size64, row.entry.size);
        EXPECT_EQ(r.extract((dir + "/x/keep.bin").c_str(), ARCHIVE_EXTRACT_EXACT_PATH), row.extracts);
        EXPECT_EQ(get(dir + "/x/keep.bin"), row.extracts ? zeros : "precious");
        EXPECT_EQ(listing(dir + "/x"), "keep.bin\n");
        ASSERT_EQ(std::system(("rm -rf '" + dir + "/x'").c_str()), 0);
    }
}

// A symbolic link planted at an entry's name is replaced by the extracted
// file; the file it points to is never written.
TEST_F(ArchiveTest, ExtractionReplacesALinkAtTheNameNeverWritingThroughIt)
{
    put(dir + "/victim.txt", "victim");
    const struct {
        const char* archive;
        const char* entry; // extracted under dir/out
        int flags;
        const char* content;
    } rows[] = {
        {"archive_python.zip", "dated.txt", 0, "dated\n"},
        {"archive_python.zip", "dated.txt", ARCHIVE_EXTRACT_EXACT_PATH, "dated\n"},
        {"archive_gnu.tar.gz", "a.txt", 0, "alpha\n"},
        {"archive_gnu.tar.gz", "a.txt", ARCHIVE_EXTRACT_EXACT_PATH, "alpha\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.archive) + " " + std::to_string(row.flags));
        make_folder(dir + "/out");
        const std::string at = dir + "/out/" + row.entry;
        ASSERT_EQ(symlink((dir + "/victim.txt").c_str(), at.c_str()), 0);
        ArchiveReader r;
        ASSERT_TRUE(r.open(data_path(row.archive).c_str()));
        ASSERT_TRUE(r.first());
        const std::string target = row.flags & ARCHIVE_EXTRACT_EXACT_PATH ? at : dir + "/out";
        EXPECT_TRUE(r.extract(target.c_str(), row.flags | ARCHIVE_EXTRACT_NAME_ONLY));
        EXPECT_EQ(get(dir + "/victim.txt"), "victim");
        struct stat st;
        ASSERT_EQ(lstat(at.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(get(at), row.content);
        EXPECT_EQ(listing(dir + "/out"), std::string(row.entry) + "\n");
        ASSERT_EQ(std::system(("rm -rf '" + dir + "/out'").c_str()), 0);
    }
}

// A wrong password is found before anything is created; damaged data and a
// cut-off tar entry are found after the data was written beside the
// target. Either way an existing file of that name stays as it was and
// nothing is left beside it.
TEST_F(ArchiveTest, FailedExtractionLeavesAnExistingFileAsItWas)
{
    const std::string text = "secret data\n";
    const OneEntry entry{"one.txt", encrypted("s3cret", crc_of(text), raw_deflate(text)), crc_of(text),
                         text.size(), 1};
    put(dir + "/p.zip", one_entry_zip(entry));
    make_folder(dir + "/x");
    put(dir + "/x/one.txt", "precious");
    ArchiveReader r;
    ASSERT_TRUE(r.open((dir + "/p.zip").c_str()));
    ASSERT_TRUE(r.first());
    r.password = str("wrong");
    pf_last_error_set(0);
    EXPECT_FALSE(r.extract((dir + "/x").c_str(), 0));
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_PASSWORD);
    EXPECT_EQ(get(dir + "/x/one.txt"), "precious");
    EXPECT_EQ(listing(dir + "/x"), "one.txt\n");
    EXPECT_FALSE(r.extract((dir + "/new/sub").c_str(), 0));
    EXPECT_FALSE(there(dir + "/new")) << "no folder is made for a wrong password";
    r.password = str("s3cret");
    EXPECT_TRUE(r.extract((dir + "/x").c_str(), 0));
    EXPECT_EQ(get(dir + "/x/one.txt"), text);
    EXPECT_TRUE(r.close());

    // Damaged deflate data (see DamagedZipEntryFails).
    std::string z = get(data_path("archive_infozip.zip"));
    const size_t at = z.find("sub/block.bin");
    ASSERT_NE(at, std::string::npos);
    z[at + 13 + 2] ^= 0x5a;
    z[at + 13 + 3] ^= 0x5a;
    put(dir + "/bad.zip", z);
    make_folder(dir + "/out/sub");
    put(dir + "/out/sub/block.bin", "precious");
    ASSERT_TRUE(r.open((dir + "/bad.zip").c_str()));
    int failures = 0;
    extract_all(r, &failures);
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(get(dir + "/out/sub/block.bin"), "precious");
    EXPECT_EQ(listing(dir + "/out/sub"), "block.bin\ngr\u00fcn.txt\n");

    // A tar entry whose data the archive does not hold.
    write_gz(dir + "/cut.tar.gz", tar_header("cut.bin", std::string("00000010000\0", 12)) + padded("start"));
    make_folder(dir + "/t");
    put(dir + "/t/cut.bin", "precious");
    ASSERT_TRUE(r.open((dir + "/cut.tar.gz").c_str()));
    ASSERT_TRUE(r.first());
    EXPECT_FALSE(r.extract((dir + "/t").c_str(), 0));
    EXPECT_EQ(get(dir + "/t/cut.bin"), "precious");
    EXPECT_EQ(listing(dir + "/t"), "cut.bin\n");
}

// The CRC-32 of an encrypted entry is taken from the same read as its data:
// a file rewritten all the while still gives entries that read back whole.
TEST_F(ArchiveTest, EncryptedEntryKeepsTheDataItsCrcWasTakenFrom)
{
    const int size = 256 << 10;
    put(dir + "/moving.bin", std::string(static_cast<size_t>(size), 'A'));
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        const int fd = open((dir + "/moving.bin").c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        const std::string a(static_cast<size_t>(size), 'A'), b(static_cast<size_t>(size), 'B');
        for (int i = 0; !stop.load(); i++)
            ASSERT_EQ(pwrite(fd, (i % 2 ? a : b).data(), static_cast<size_t>(size), 0), size);
        close(fd);
    });
    ZipWriter w;
    w.password = str("pw");
    ASSERT_TRUE(w.open((dir + "/m.zip").c_str(), nullptr, 0));
    const int k_entries = 24;
    for (int i = 0; i < k_entries; i++)
        EXPECT_TRUE(w.add_file((dir + "/moving.bin").c_str(), 0, ("e" + std::to_string(i)).c_str()));
    stop = true;
    writer.join();
    EXPECT_TRUE(w.close());

    ArchiveReader r;
    r.password = str("pw");
    ASSERT_TRUE(r.open((dir + "/m.zip").c_str()));
    int entries = 0, failures = 0;
    for (bool more = r.first(); more; more = r.next(), entries++)
        if (!r.extract((dir + "/out").c_str(), 0))
            failures++;
    EXPECT_EQ(entries, k_entries);
    EXPECT_EQ(failures, 0);
}

// Deflated data past what is held in memory waits in a temporary file,
// which goes when the entry is written.
TEST_F(ArchiveTest, LargeEncryptedEntryReadsBack)
{
    const std::string before = temp_listing();
    std::string noise(3u << 19, '\0');
    uint32_t x = 2463534242u;
    for (char& c : noise) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        c = static_cast<char>(x);
    }
    put(dir + "/noise.bin", noise);
    ZipWriter w;
    w.password = str("pw");
    ASSERT_TRUE(w.open((dir + "/n.zip").c_str(), dir.c_str(), 0));
    EXPECT_TRUE(w.add_file((dir + "/noise.bin").c_str(), 0, nullptr));
    EXPECT_TRUE(w.close());
    EXPECT_EQ(temp_listing(), before);
    if (have_tool("unzip")) {
        EXPECT_EQ(std::system(("unzip -tq -P pw '" + dir + "/n.zip' >/dev/null").c_str()), 0);
    }
    ArchiveReader r;
    r.password = str("pw");
    ASSERT_TRUE(r.open((dir + "/n.zip").c_str()));
    ASSERT_TRUE(r.first());
    ASSERT_TRUE(r.extract((dir + "/out").c_str(), 0));
    EXPECT_TRUE(get(dir + "/out/noise.bin") == noise);
}

String utf16(const char16_t* s)
{
    String w;
    w.set_w(s, KX_ALL);
    return w;
}

// Names outside ASCII: Info-ZIP on Linux stores UTF-8 bytes without the
// flag; a Unicode Path field gives the UTF-8 name when its CRC-32 is the
// header name's; an entry made on MS-DOS keeps code page 437 even where
// its bytes would read as UTF-8.
TEST_F(ArchiveTest, ZipNamesFromLinuxToolsAndUnicodePathFields)
{
    const struct {
        const char* archive;
        std::vector<std::pair<const char16_t*, bool>> names; // as archive_entry_name gives them; name_utf8
        std::vector<std::pair<std::string, std::string>> files; // under dir/out
    } rows[] = {
        {"archive_infozip_utf8.zip",
         {{u"gr\u00fcn.txt", true}, {u"caf\u00e9\\", true}, {u"caf\u00e9\\\u65e5\u672c.txt", true}},
         {{"grün.txt", "gruen\n"}, {"café/日本.txt", "nihon\n"}}},
        {"archive_unicode_path.zip",
         {{u"\u65e5\u672c.txt", true}, {u"stale.txt", false}, {u"v2.txt", false}, {u"gr\u251c\u255dn.txt", false}},
         {{"日本.txt", "good field\n"}, {"stale.txt", "stale field\n"}, {"v2.txt", "version 2\n"},
          {"gr\u251c\u255dn.txt", "dos\n"}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.archive);
        ArchiveReader r;
        ASSERT_TRUE(r.open(data_path(row.archive).c_str()));
        size_t i = 0;
        for (bool more = r.first(); more; more = r.next(), i++) {
            ArchiveEntryInfo info;
            ASSERT_TRUE(r.entry_info(info));
            ASSERT_LT(i, row.names.size());
            EXPECT_EQ(bytes_of(archive_entry_name(info)), bytes_of(utf16(row.names[i].first))) << i;
            EXPECT_EQ(info.name_utf8, row.names[i].second) << i;
            EXPECT_TRUE(r.extract((dir + "/out").c_str(), 0)) << i;
        }
        EXPECT_EQ(i, row.names.size());
        for (const auto& f : row.files)
            EXPECT_EQ(get(dir + "/out/" + f.first), f.second) << f.first;
        ASSERT_EQ(std::system(("rm -rf '" + dir + "/out'").c_str()), 0);
    }
}

// PAX headers of GNU tar and python3: long names (two that agree in their
// first 100 bytes) and names outside ASCII (two that python3's ustar field
// holds as the same "gr?n.txt") each reach their own file.
TEST_F(ArchiveTest, PaxNamesReachTheirOwnFiles)
{
    const std::string n120(120, 'n');
    const struct {
        const char* archive;
        std::string names;
        std::vector<std::pair<std::string, std::string>> files;
    } rows[] = {
        {"archive_pax.tar.gz", "./a.txt\n./grün.txt\n./" + n120 + "_1.txt\n./" + n120 + "_2.txt\n",
         {{"a.txt", "alpha\n"}, {"grün.txt", "gruen\n"}, {n120 + "_1.txt", "one\n"}, {n120 + "_2.txt", "two\n"}}},
        {"archive_pax_python.tar.gz", "grün.txt\ngrän.txt\n",
         {{"grün.txt", "u-umlaut\n"}, {"grän.txt", "a-umlaut\n"}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.archive);
        ArchiveReader r;
        ASSERT_TRUE(r.open(data_path(row.archive).c_str()));
        int failures = 0;
        EXPECT_EQ(extract_all(r, &failures), row.names);
        EXPECT_EQ(failures, 0);
        for (const auto& f : row.files)
            EXPECT_EQ(get(dir + "/out/" + f.first), f.second) << f.first;
        ASSERT_EQ(std::system(("rm -rf '" + dir + "/out'").c_str()), 0);
    }
}

// GNU tar writes the size of a 9 GiB file as a PAX record and 0 in the
// header: the entry has its whole size and its data (cut off here) is not
// taken for headers.
TEST_F(ArchiveTest, PaxSizeRecordOfALargeFile)
{
    ArchiveReader r;
    ASSERT_TRUE(r.open(data_path("archive_pax_size.tar.gz").c_str()));
    ASSERT_TRUE(r.first());
    ArchiveEntryInfo info;
    ASSERT_TRUE(r.entry_info(info));
    EXPECT_STREQ(info.name, "big.bin");
    const int64_t nine_gib = int64_t{9} << 30;
    EXPECT_EQ(info.uncompressed_size64, static_cast<uint64_t>(nine_gib));
    EXPECT_EQ(info.uncompressed_size, 0xFFFFFFFFu);
    EXPECT_EQ(r.tar_entry.data_position, 1536);
    EXPECT_EQ(r.tar_entry.next_header_offset(), 1536 + nine_gib);
    EXPECT_FALSE(r.extract((dir + "/out").c_str(), 0));
    EXPECT_EQ(listing(dir + "/out"), "");
    EXPECT_FALSE(r.next());
}

std::string octal12(uint64_t n)
{
    char f[13];
    std::snprintf(f, sizeof f, "%011llo", static_cast<unsigned long long>(n));
    return std::string(f, 12);
}

// One PAX record: its length counts its own digits.
std::string rec(const std::string& key, const std::string& value)
{
    const std::string body = " " + key + "=" + value + "\n";
    size_t n = body.size() + 1;
    while (std::to_string(n).size() + body.size() != n)
        n++;
    return std::to_string(n) + body;
}

std::string pax(char type, const std::string& text)
{
    std::string h = tar_header("PaxHeader", octal12(text.size()));
    h[156] = type;
    return h + padded(text);
}

std::string file(const std::string& name, const std::string& data, int64_t size_field = -1)
{
    return tar_header(name, octal12(size_field >= 0 ? static_cast<uint64_t>(size_field) : data.size())) + padded(data);
}

const std::string k_zero_block(512, '\0');

// What a walk of the headers gives (name and size of each regular file)
// for streams of PAX headers, global headers, blocks of zeros and records
// that cannot be read.
TEST(ArchiveTar, PaxRecordsAndTheArchiveEnd)
{
    const struct {
        const char* what;
        std::string tar;
        std::string walk;
    } rows[] = {
        {"path and size records", pax('x', rec("path", "long/\u00e9.txt") + rec("size", "5")) + file("short", "12345", 0) +
             file("next", "x"),
         "long/\u00e9.txt 5\nnext 1\n"},
        {"global size until removed",
         pax('g', rec("size", "3")) + file("a", "abc", 0) + pax('x', rec("size", "")) + file("b", "bb") +
             file("c", "ccc", 0),
         "a 3\nb 2\nc 3\n"},
        {"global path, removed for one entry", pax('g', rec("path", "all.txt")) + file("a", "1") +
             pax('x', rec("path", "")) + file("b", "2") + pax('g', rec("path", "")) + file("c", "3"),
         "all.txt 1\nb 1\nc 1\n"},
        {"other keywords passed over",
         pax('x', rec("mtime", "1571493836.5") + rec("comment", "a=b\nc") + rec("path", "p")) + file("a", "1"), "p 1\n"},
        {"records before a malformed one stand",
         pax('x', rec("path", "good") + "99 size=1\n") + file("a", "12"), "good 2\n"},
        {"a length past the header", pax('x', "9999 path=x\n") + file("a", "1"), "a 1\n"},
        {"a size that is no number", pax('x', rec("size", "12x")) + file("a", "1"), "a 1\n"},
        {"a PAX path wins over a GNU long name",
         [] {
             std::string l = tar_header("././@LongLink", octal12(9));
             l[156] = 'L';
             return l + padded("gnu-long") + pax('x', rec("path", "pax-path")) + file("a", "1");
         }(),
         "pax-path 1\n"},
        {"a lone block of zeros is passed over, two end the archive",
         file("a", "1") + k_zero_block + file("b", "2") + k_zero_block + k_zero_block + file("c", "3"), "a 1\nb 1\n"},
        {"a PAX header past 1 MiB", pax('x', rec("comment", std::string(1 << 20, 'c'))) + file("a", "1"), ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        MemoryStream m;
        m.data.set(row.tar.data(), static_cast<int>(row.tar.size()));
        TarEntry e;
        TarEntry::Info info;
        std::string walk;
        for (int code = e.read_first(m, info); code == 0; code = e.read_next(m, info))
            walk += bytes_of(info.name) + " " + std::to_string(info.size) + "\n";
        EXPECT_EQ(walk, row.walk);
    }
}

} // namespace
