#include "files/io/kx_file.h"
#include "files/io/kx_file_info.h"
#include "files/io/kx_file_location.h"
#include "files/paths/kx_narrow_path.h"
#include "platform/runtime/pf_error.h"
#include "platform/runtime/pf_fatal.h"
#include "platform/fs/pf_fd.h"
#include "platform/fs/pf_file.h"
#include "platform/time/pf_time.h"

#include "tests/files/support/path_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kx;

using namespace path_test;

namespace {

void print_report(const char* message) { std::fprintf(stderr, "[report]%s[/report]", message); }

class FileTest : public TempHome {
protected:
    std::string at(const std::string& name) const { return root + "/" + name; }
    void put(const std::string& name, const std::string& content) const
    {
        std::ofstream(at(name), std::ios::binary) << content;
    }
    std::string get(const std::string& name) const
    {
        std::ifstream in(at(name), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    bool exists(const std::string& name) const { return access(at(name).c_str(), F_OK) == 0; }
    std::string text(const File& f) const { return t8(f.error_text); }
};

TEST(FileNativeName, SeparatorsAndCharactersAtTheSystemCall)
{
    static const struct {
        std::u16string path;
        std::string native;
    } rows[] = {
        {u"", ""},
        {u"C:\\data/M\u00FCller\\x.eml", "C:/data/M\xC3\xBCller/x.eml"},
        // Three bytes for every unit: the most a name can take.
        {u"\u20AC\u20AC\u20AC", "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"},
        {u"\U0001F4E7\\", "\xF0\x9F\x93\xA7/"},
        {std::u16string(u"a") + static_cast<char16_t>(0xD800) + u"b", "a\xEF\xBF\xBD" "b"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.native);
        String w;
        w.set_w(row.path.data(), static_cast<int>(row.path.size()));
        EXPECT_EQ(t8(file_native_name(w)), row.native);
        EXPECT_EQ(t8(file_native_name(row.path.data(), row.path.size())), row.native);
    }
}

TEST(FileNativeName, APathTooLongForAnyNameGetsNone)
{
    // At three bytes a unit the name's size would overflow an int: no name
    // rather than a wrapped size. The length alone decides; the units are
    // not read.
    const char16_t unit = u'a';
    pf_last_error_set(PF_ERROR_SUCCESS);
    const String native = file_native_name(&unit, 800000000);
    EXPECT_EQ(native.length, 0);
    EXPECT_EQ(pf_last_error(), PF_ERROR_FILENAME_EXCED_RANGE);
}

TEST_F(FileTest, OpenFailuresGiveFileErrorCodes)
{
    File f;
    EXPECT_EQ(f.open("", 0), 2);
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_NAME);
    EXPECT_EQ(text(f), "The filename is invalid.");
    EXPECT_EQ(f.open(at("missing.txt").c_str(), FILE_OPEN_EXISTING), 3);
    EXPECT_EQ(text(f), "The file was not found.");
    EXPECT_EQ(f.open(at("no/such/x.txt").c_str(), 0), 4);
    EXPECT_EQ(f.open("Q:\\x\\y.txt", 0), 21);
    put("there.txt", "x");
    EXPECT_EQ(f.open(at("there.txt").c_str(), FILE_CREATE_NEW), 10);
    EXPECT_EQ(f.handle, nullptr);
    EXPECT_FALSE(f.can_read);

    ASSERT_EQ(chmod(at("there.txt").c_str(), 0444), 0);
    EXPECT_EQ(f.open(at("there.txt").c_str(), FILE_OPEN_EXISTING), 13);
    EXPECT_EQ(pf_last_error(), PF_ERROR_ACCESS_DENIED);
    EXPECT_EQ(f.open(at("there.txt").c_str(), FILE_OPEN_EXISTING | FILE_NO_WRITE), 0);
    EXPECT_TRUE(f.close());
    EXPECT_EQ(f.open(root.c_str(), FILE_OPEN_EXISTING), 12) << "a folder opens as no file";
}

TEST_F(FileTest, RequiredFileEndsTheProgram)
{
    EXPECT_EXIT(
        {
            pf_fatal_handler_set(print_report);
            File f;
            (void)f.open("", FILE_REQUIRED); // ends the process
        },
        testing::ExitedWithCode(1), testing::HasSubstr("Failed to open required file:\r\n\r\n\r\nThe filename is invalid."));
    const std::string missing = at("gone.dat");
    EXPECT_EXIT(
        {
            pf_fatal_handler_set(print_report);
            File f;
            (void)f.open(missing.c_str(), FILE_REQUIRED | FILE_OPEN_EXISTING); // ends the process
        },
        testing::ExitedWithCode(1),
        testing::HasSubstr("Failed to open required file:\r\n" + missing + "\r\n\r\nThe file was not found."));
}

TEST_F(FileTest, DispositionsAccessAndPathForms)
{
    File f;
    ASSERT_EQ(f.open(at("new.txt").c_str(), FILE_CREATE_NEW), 0);
    EXPECT_TRUE(f.can_read && f.can_write);
    EXPECT_EQ(t8(f.path), at("new.txt"));
    EXPECT_EQ(tw(f.path_w), u16(at("new.txt")));
    ASSERT_TRUE(f.write("abc", 3));
    EXPECT_TRUE(f.close());
    EXPECT_FALSE(f.can_read || f.can_write);
    EXPECT_EQ(get("new.txt"), "abc");

    ASSERT_EQ(f.open(at("new.txt").c_str(), FILE_OPEN_ALWAYS | FILE_APPEND), 0);
    EXPECT_EQ(f.tell(), 3);
    ASSERT_TRUE(f.write("d", 1));
    EXPECT_TRUE(f.close());
    EXPECT_EQ(get("new.txt"), "abcd");

    ASSERT_EQ(f.open(at("new.txt").c_str(), FILE_OPEN_EXISTING | FILE_NO_WRITE), 0);
    EXPECT_FALSE(f.write("x", 1));
    EXPECT_EQ(text(f), "Write access denied");
    EXPECT_TRUE(f.close());
    ASSERT_EQ(f.open(at("new.txt").c_str(), FILE_OPEN_EXISTING | FILE_NO_READ), 0);
    char c;
    EXPECT_FALSE(f.read(&c, 1));
    EXPECT_EQ(text(f), "Read access denied");
    EXPECT_TRUE(f.close());

    ASSERT_EQ(f.open(at("new.txt").c_str(), FILE_CREATE_ALWAYS | FILE_CLOSE_AT_ONCE), 0);
    EXPECT_EQ(f.handle, nullptr);
    EXPECT_EQ(get("new.txt"), "");

    // '|' and UTF-8: the file whose name is their decoding.
    const std::string utf8_name = at("\xce\xb1\xce\xb2.txt");
    const std::string marked = "|" + utf8_name;
    ASSERT_EQ(f.open(marked.c_str(), 0), 0);
    EXPECT_EQ(tw(f.path_w), u16(utf8_name));
    EXPECT_EQ(t8(f.path), marked);
    EXPECT_TRUE(f.close());
    EXPECT_TRUE(exists("\xce\xb1\xce\xb2.txt"));
    const std::u16string wide = u16(at("wide \xc3\xa9.txt"));
    ASSERT_EQ(f.open_w(wide.c_str(), 0), 0);
    EXPECT_EQ(t8(f.path), at("wide \xe9.txt")) << "Windows-1252 holds it exactly";
    EXPECT_TRUE(f.close());
    EXPECT_TRUE(exists("wide \xc3\xa9.txt"));
}

// What the retry pauses of an open do in the sharing test: count, and in
// the first pause, when asked, have the holder let go and wait until it has.
int g_pauses = 0;
int g_go_fd = -1;   // to the holder: let go
int g_gone_fd = -1; // from the holder: let go of it

void pause_in_open(uint32_t ms)
{
    EXPECT_EQ(ms, 100u);
    if (g_pauses++ == 0 && g_go_fd >= 0) {
        char c = 'g';
        EXPECT_EQ(write(g_go_fd, &c, 1), 1);
        EXPECT_EQ(read(g_gone_fd, &c, 1), 1);
    }
}

TEST_F(FileTest, SharingViolationsAreRetriedSixTimes)
{
    put("busy.txt", "data");
    const std::string busy = at("busy.txt");
    int ready[2], go[2], gone[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(gone), 0);
    // The other process holds the file without sharing until told to let
    // go, and says when it has.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        File holder;
        const int code = holder.open(busy.c_str(), FILE_OPEN_EXISTING);
        char c = code == 0 ? 'y' : 'n';
        if (write(ready[1], &c, 1) != 1 || read(go[0], &c, 1) != 1)
            _exit(2);
        EXPECT_TRUE(holder.close());
        if (write(gone[1], &c, 1) != 1)
            _exit(3);
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    File f;
    EXPECT_EQ(f.open(busy.c_str(), FILE_OPEN_EXISTING | FILE_NO_SHARING_RETRY | FILE_SHARE_READ), 5);
    EXPECT_EQ(text(f), "The file is locked by another application.");
    // Six attempts, with a pause of 100 ms before each retry, while the
    // holder keeps the file.
    const pf_sleep_fn saved = pf_sleep_hook_set(pause_in_open);
    g_pauses = 0;
    g_go_fd = -1;
    EXPECT_EQ(f.open(busy.c_str(), FILE_OPEN_EXISTING | FILE_SHARE_READ), 5);
    EXPECT_EQ(g_pauses, 5);
    // The holder lets go during the first pause: the next attempt opens it.
    g_pauses = 0;
    g_go_fd = go[1];
    g_gone_fd = gone[0];
    EXPECT_EQ(f.open(busy.c_str(), FILE_OPEN_EXISTING | FILE_SHARE_READ), 0);
    EXPECT_EQ(g_pauses, 1);
    pf_sleep_hook_set(saved);
    g_go_fd = g_gone_fd = -1;
    EXPECT_TRUE(f.close());
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int fd : {ready[0], ready[1], go[0], go[1], gone[0], gone[1]})
        close(fd);
}

TEST_F(FileTest, SharingFlagsLetOthersIn)
{
    put("log.txt", "x");
    File a, b;
    ASSERT_EQ(a.open(at("log.txt").c_str(), FILE_OPEN_EXISTING | FILE_SHARE_READ), 0);
    EXPECT_EQ(b.open(at("log.txt").c_str(), FILE_OPEN_EXISTING | FILE_NO_WRITE | FILE_NO_SHARING_RETRY), 5)
        << "a reader must share reading and writing with the writer";
    // With no write access, 0x100 implies 0x200.
    EXPECT_EQ(b.open(at("log.txt").c_str(), FILE_OPEN_EXISTING | FILE_NO_WRITE | FILE_SHARE_READ | FILE_NO_SHARING_RETRY),
              0);
    EXPECT_TRUE(b.close());
    EXPECT_EQ(b.open(at("log.txt").c_str(), FILE_OPEN_EXISTING | FILE_NO_WRITE | FILE_SHARE_READ | FILE_SHARE_WRITE |
                                                FILE_NO_SHARING_RETRY),
              0);
    EXPECT_TRUE(b.close());
    EXPECT_TRUE(a.close());
    ASSERT_EQ(a.open(at("log.txt").c_str(), FILE_OPEN_EXISTING | FILE_NO_WRITE | FILE_SHARE_READ), 0);
    EXPECT_EQ(b.open(at("log.txt").c_str(), FILE_OPEN_EXISTING | FILE_NO_WRITE | FILE_SHARE_READ | FILE_NO_SHARING_RETRY),
              0);
}

TEST_F(FileTest, ReadWriteAndPositionEdgeCases)
{
    std::string hundred;
    for (int i = 0; i < 100; ++i)
        hundred += static_cast<char>('a' + i % 26);
    put("h.bin", hundred);
    File f;
    EXPECT_EQ(f.size(), -1);
    EXPECT_EQ(f.tell(), -1);
    EXPECT_FALSE(f.more());
    char buf[16];
    EXPECT_FALSE(f.read(buf, 1));
    EXPECT_EQ(text(f), "Read access denied");

    ASSERT_EQ(f.open(at("h.bin").c_str(), FILE_OPEN_EXISTING), 0);
    EXPECT_TRUE(f.read(buf, 0));
    EXPECT_EQ(f.read_some(buf, 0), 0);
    EXPECT_EQ(text(f), "Illegal block size 0");
    EXPECT_FALSE(f.read(buf, -4));
    EXPECT_EQ(text(f), "Illegal block size -4");
    EXPECT_FALSE(f.read(nullptr, 1));
    EXPECT_EQ(text(f), "read(NULL)");
    EXPECT_EQ(f.read_some(nullptr, 1), 0);
    EXPECT_EQ(text(f), "NULL block pointer");
    EXPECT_FALSE(f.write(buf, -1));
    EXPECT_EQ(text(f), "Illegal write size");
    EXPECT_TRUE(f.write(buf, 0));

    ASSERT_TRUE(f.seek_to(95));
    EXPECT_FALSE(f.read(buf, 10));
    EXPECT_EQ(text(f), "Read past end of file");
    ASSERT_TRUE(f.seek_to(95));
    EXPECT_EQ(f.read_some(buf, 10), 5);
    EXPECT_EQ(std::string(buf, 5), hundred.substr(95));
    EXPECT_FALSE(f.more());
    EXPECT_EQ(f.size(), 100);
    EXPECT_EQ(f.size64(), 100);

    EXPECT_EQ(f.position_pop(), INT32_MIN);
    EXPECT_EQ(f.tell(), 100);
    ASSERT_TRUE(f.position_push_seek(10));
    ASSERT_TRUE(f.position_push_seek(20));
    EXPECT_EQ(f.read_u8(), 'a' + 20);
    EXPECT_EQ(f.position_pop(), 10);
    EXPECT_EQ(f.tell(), 10);
    EXPECT_EQ(f.position_pop(), 100);
    EXPECT_EQ(f.read_u8(), -1);

    ASSERT_TRUE(f.seek_to(0));
    EXPECT_TRUE(f.expect_u8('a'));
    EXPECT_FALSE(f.expect_u8('z'));
    EXPECT_EQ(f.tell(), 1);
    EXPECT_EQ(f.read_u16(), 'b' | ('c' << 8));
    const uint32_t v = 0x44434241;
    ASSERT_TRUE(f.write_u32_at(50, &v));
    EXPECT_EQ(f.tell(), 3);
    ASSERT_TRUE(f.seek_from_end(-2));
    EXPECT_EQ(f.tell(), 98);
    ASSERT_TRUE(f.truncate());
    EXPECT_EQ(f.size(), 98);
    EXPECT_TRUE(f.close());
    EXPECT_EQ(get("h.bin").substr(50, 4), "ABCD");
    EXPECT_EQ(get("h.bin").size(), 98u);
}

// A sparse file of 4 GiB + 10 bytes (no disk space is taken): every
// position and size goes past 32 bits, and the 32-bit forms fail clearly
// instead of answering the low bits.
TEST_F(FileTest, PositionsAndSizesPastFourGiB)
{
    const int64_t four_gib = int64_t{1} << 32;
    const int64_t size = four_gib + 10;
    {
        const int fd = ::open(at("big.bin").c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, size), 0);
        ASSERT_EQ(pwrite(fd, "0123456789", 10, four_gib), 10);
        ::close(fd);
    }
    File f;
    ASSERT_EQ(f.open(at("big.bin").c_str(), FILE_OPEN_EXISTING), 0);
    EXPECT_EQ(f.size64(), size);
    pf_last_error_set(0);
    EXPECT_EQ(f.size(), -1);
    EXPECT_EQ(pf_last_error(), PF_ERROR_ARITHMETIC_OVERFLOW);

    char buf[16] = {};
    ASSERT_TRUE(f.seek_to(four_gib + 2));
    EXPECT_EQ(f.tell(), four_gib + 2);
    EXPECT_EQ(f.tell64(), four_gib + 2);
    ASSERT_TRUE(f.read(buf, 3));
    EXPECT_EQ(std::string(buf, 3), "234");
    EXPECT_TRUE(f.more());
    EXPECT_EQ(f.bytes_left(), 5);
    ASSERT_TRUE(f.seek_by(-4));
    EXPECT_EQ(f.read_u8(), '1');
    ASSERT_TRUE(f.seek_from_end(-3));
    EXPECT_EQ(f.tell(), size - 3);
    EXPECT_EQ(f.read_some(buf, sizeof buf), 3);
    EXPECT_EQ(std::string(buf, 3), "789");
    EXPECT_FALSE(f.more());
    EXPECT_FALSE(f.read(buf, 1));
    EXPECT_EQ(text(f), "Read past end of file");
    ASSERT_TRUE(f.read_at(buf, 2, four_gib));
    EXPECT_EQ(std::string(buf, 2), "01");
    EXPECT_EQ(f.tell(), size);
    ASSERT_TRUE(f.seek_to(four_gib - 1));
    ASSERT_TRUE(f.read(buf, 2)); // across the 4 GiB line
    EXPECT_EQ(std::string(buf, 2), std::string("\0" "0", 2));

    // The position stack keeps 64 bits; its 32-bit pop still restores the
    // position but answers -1 with 534 rather than a cut value.
    ASSERT_TRUE(f.seek_to(four_gib + 1));
    ASSERT_TRUE(f.position_push_seek(0));
    EXPECT_EQ(f.tell(), 0);
    pf_last_error_set(0);
    EXPECT_EQ(f.position_pop(), -1);
    EXPECT_EQ(pf_last_error(), PF_ERROR_ARITHMETIC_OVERFLOW);
    EXPECT_EQ(f.tell(), four_gib + 1);
    ASSERT_TRUE(f.position_push_seek(5));
    EXPECT_EQ(f.position_pop64(), four_gib + 1);
    EXPECT_EQ(f.position_pop64(), INT64_MIN);
    const uint32_t v = 0x44434241;
    ASSERT_TRUE(f.write_u32_at(four_gib + 6, &v));
    EXPECT_EQ(f.tell(), four_gib + 1);

    // A line break added at the end, after the last byte read past 4 GiB.
    ASSERT_TRUE(f.end_line());
    EXPECT_EQ(f.size64(), size + 2);
    // Too large for one String: the whole content is refused, not cut.
    String all;
    EXPECT_FALSE(f.read_all(all));
    EXPECT_EQ(pf_last_error(), 8u);
    EXPECT_FALSE(f.load_to_memory());
    EXPECT_FALSE(f.in_memory);
    EXPECT_TRUE(f.close());

    const int fd = ::open(at("big.bin").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pread(fd, buf, 12, four_gib), 12);
    ::close(fd);
    EXPECT_EQ(std::string(buf, 12), "012345ABCD\r\n");
}

TEST_F(FileTest, InMemoryModeWritesBackOnlyWhenModified)
{
    put("m.txt", "hello world");
    File f;
    ASSERT_EQ(f.open(at("m.txt").c_str(), FILE_OPEN_EXISTING | FILE_IN_MEMORY), 0);
    EXPECT_TRUE(f.in_memory);
    EXPECT_EQ(f.size(), 11);
    ASSERT_TRUE(f.seek_to(6));
    ASSERT_TRUE(f.write("there!", 6));
    EXPECT_EQ(get("m.txt"), "hello world") << "the disk changes only at close";
    EXPECT_TRUE(f.close());
    EXPECT_EQ(get("m.txt"), "hello there!");

    // Only read: the file is not rewritten (its time stays put).
    File r;
    ASSERT_EQ(r.open(at("m.txt").c_str(), FILE_OPEN_EXISTING | FILE_IN_MEMORY), 0);
    FileTime old;
    old.year = 2001;
    old.month = 2;
    old.day = 3;
    old.hour = 4;
    old.minute = 5;
    old.second = 6;
    ASSERT_TRUE(r.set_write_time_utc(old));
    String all;
    ASSERT_TRUE(r.read_all(all));
    EXPECT_EQ(t8(all), "hello there!");
    EXPECT_TRUE(r.close());
    FileInfoW info;
    ASSERT_TRUE(file_info_w(sw(at("m.txt")).data_w(), &info, true));
    EXPECT_EQ(FileTime::compare(info.last_write, old), 0);

    // A truncation in memory counts as a change.
    ASSERT_EQ(r.open(at("m.txt").c_str(), FILE_OPEN_EXISTING | FILE_IN_MEMORY), 0);
    ASSERT_TRUE(r.seek_to(5));
    ASSERT_TRUE(r.truncate());
    ASSERT_TRUE(r.end_line());
    EXPECT_TRUE(r.close());
    EXPECT_EQ(get("m.txt"), "hello\r\n");

    // A write-back that fails is reported by close.
    ASSERT_EQ(r.open(at("m.txt").c_str(), FILE_OPEN_EXISTING | FILE_IN_MEMORY), 0);
    ASSERT_TRUE(r.write("HELLO", 5));
    pf_write_fault_set(0, ENOSPC, PF_FAULT_STOP);
    EXPECT_FALSE(r.close());
    pf_write_fault_clear();
    EXPECT_FALSE(r.is_open());
    EXPECT_EQ(get("m.txt"), "hello\r\n");
    EXPECT_TRUE(r.close()) << "closing a closed file";
}

TEST_F(FileTest, EndLineAndLineCounts)
{
    struct Row {
        const char* name;
        std::string content;
        std::string after_end_line;
        int lines;
    };
    static const Row k_rows[] = {
        {"empty", "", "", 0},
        {"abc", "abc", "abc\r\n", 1},
        {"lf", "ab\n", "ab\n", 1},
        {"crlf", std::string("a\r\n"), "a\r\n", 1},
        {"crlfb", "a\r\nb", "a\r\nb\r\n", 2},
        {"lfcrb", "a\n\rb", "a\n\rb\r\n", 2},
        {"crcr", "\r\r", "\r\r", 2},
        {"utf16", std::string("\xff\xfe" "a\0\r\0\n\0", 8), std::string("\xff\xfe" "a\0\r\0\n\0", 8), 1},
    };
    for (const Row& r : k_rows) {
        SCOPED_TRACE(r.name);
        put(r.name, r.content);
        File f;
        ASSERT_EQ(f.open(at(r.name).c_str(), FILE_OPEN_EXISTING), 0);
        EXPECT_EQ(f.line_count(), r.lines);
        if (std::string(r.name) != "utf16") {
            EXPECT_TRUE(f.end_line());
            EXPECT_TRUE(f.close());
            EXPECT_EQ(get(r.name), r.after_end_line);
        }
    }
    // UTF-16: a file holding only its mark needs no break; others get one.
    put("le", std::string("\xff\xfe", 2));
    put("le2", std::string("\xff\xfe" "a\0", 4));
    put("be", std::string("\xfe\xff", 2));
    put("be2", std::string("\xfe\xff\0a", 4));
    File f;
    ASSERT_EQ(f.open(at("le").c_str(), 1), 0);
    EXPECT_TRUE(f.end_line_w());
    ASSERT_EQ(f.open(at("le2").c_str(), 1), 0);
    EXPECT_TRUE(f.end_line_w());
    ASSERT_EQ(f.open(at("be").c_str(), 1), 0);
    EXPECT_TRUE(f.end_line_wbe());
    ASSERT_EQ(f.open(at("be2").c_str(), 1), 0);
    EXPECT_TRUE(f.end_line_wbe());
    EXPECT_TRUE(f.append_line("x"));
    EXPECT_TRUE(f.close());
    EXPECT_EQ(get("le"), std::string("\xff\xfe", 2));
    EXPECT_EQ(get("le2"), std::string("\xff\xfe" "a\0\r\0\n\0", 8));
    EXPECT_EQ(get("be"), std::string("\xfe\xff", 2));
    EXPECT_EQ(get("be2"), std::string("\xfe\xff\0a\0\r\0\nx", 9));
    EXPECT_EQ(f.line_count(), -1);
}

TEST_F(FileTest, ReadLineKeepsQuotedBreaks)
{
    put("q.csv", "x,\"a\nb\",y\r\nz");
    File f;
    ASSERT_EQ(f.open(at("q.csv").c_str(), FILE_OPEN_EXISTING), 0);
    String line;
    f.read_line(line);
    EXPECT_EQ(t8(line), "x,\"a\nb\",y\r\n");
    f.read_line(line);
    EXPECT_EQ(t8(line), "z");
    f.read_line(line);
    EXPECT_EQ(line.length, 0);

    // A break pair split across the 256-byte pieces stays one break.
    std::string longline(255, 'q');
    put("long.txt", longline + "\r\nnext\n");
    ASSERT_EQ(f.open(at("long.txt").c_str(), FILE_OPEN_EXISTING), 0);
    f.read_line(line);
    EXPECT_EQ(t8(line), longline + "\r\n");
    f.read_line(line);
    EXPECT_EQ(t8(line), "next\n");

    // The same, appended with read_line_append.
    ASSERT_TRUE(f.seek_to(0));
    String acc;
    ASSERT_TRUE(f.read_line_append(acc));
    EXPECT_EQ(t8(acc), longline + "\r\n");
    ASSERT_TRUE(f.read_line_append(acc));
    EXPECT_EQ(t8(acc), longline + "\r\nnext\n");
    EXPECT_FALSE(f.read_line_append(acc));

    // UTF-16, little- and big-endian, with and without the breaks.
    put("w.txt", std::string("a\0\"\0\n\0\"\0\r\0\n\0b\0", 14));
    ASSERT_EQ(f.open(at("w.txt").c_str(), FILE_OPEN_EXISTING), 0);
    f.read_line_w(line, 3);
    EXPECT_EQ(tw(line), u"a\"\n\"\r\n");
    f.read_line_w(line, 3);
    EXPECT_EQ(tw(line), u"b");
    ASSERT_TRUE(f.seek_to(0));
    f.read_line_w(line, 0);
    EXPECT_EQ(tw(line), u"a\"");
    put("wbe.txt", std::string("\0a\0\r\0\n\0b", 8));
    ASSERT_EQ(f.open(at("wbe.txt").c_str(), FILE_OPEN_EXISTING), 0);
    f.read_line_w(line, 5);
    EXPECT_EQ(line.length, 2);
    EXPECT_EQ(std::string(line.data, 2), std::string("\0a", 2));
    f.read_line_w(line, 7);
    EXPECT_EQ(std::string(line.data, 2), std::string("\0b", 2));
}

// write_at writes where it is told and leaves the position alone, on disk
// (around bytes read ahead and writes held in the buffer) and in memory; a
// gap past the end reads as zeros.
TEST_F(FileTest, WriteAtLeavesThePosition)
{
    for (const uint32_t extra : {0u, static_cast<uint32_t>(FILE_IN_MEMORY)}) {
        SCOPED_TRACE(extra ? "in memory" : "on disk");
        put("w.bin", "0123456789");
        File f;
        ASSERT_EQ(f.open(at("w.bin").c_str(), FILE_OPEN_EXISTING | extra), 0);
        char two[2];
        ASSERT_TRUE(f.read(two, 2)); // on disk the rest is now read ahead
        ASSERT_TRUE(f.write_at(4, "ab", 2));
        EXPECT_EQ(f.tell(), 2);
        char rest[8];
        ASSERT_TRUE(f.read(rest, 8));
        EXPECT_EQ(std::string(rest, 8), "23ab6789") << "the bytes read after it are the new ones";
        ASSERT_TRUE(f.write_at(12, "Z", 1));
        EXPECT_EQ(f.tell(), 10);
        EXPECT_TRUE(f.write_at(0, "x", 0));
        EXPECT_FALSE(f.write_at(-1, "x", 1));
        if (!extra) {
            ASSERT_TRUE(f.set_write_buffered(true));
            ASSERT_TRUE(f.seek_to(0));
            ASSERT_TRUE(f.write("AB", 2)); // held
            ASSERT_TRUE(f.write_at(1, "q", 1)); // after the held bytes
        }
        EXPECT_TRUE(f.close());
        EXPECT_EQ(get("w.bin"), std::string(extra ? "01" : "Aq") + std::string("23ab6789\0\0Z", 11));
        ASSERT_EQ(f.open(at("w.bin").c_str(), FILE_OPEN_EXISTING | FILE_NO_WRITE), 0);
        EXPECT_FALSE(f.write_at(0, "x", 1));
        EXPECT_EQ(t8(f.error_text), "Write access denied");
    }
}

// Line counts of files larger than the pieces line_count reads (256 KiB),
// on disk and in memory, with a pair split across each piece's end and
// chains of alternating breaks, against the rule applied byte by byte.
TEST_F(FileTest, LineCountsOfLargeFilesFollowThePairRule)
{
    auto plain_lines = [](const std::string& s) {
        int lines = 0;
        char pending = 0;
        for (const char c : s) {
            if ((c == '\r' || c == '\n') && !(pending && pending != c)) {
                ++lines;
                pending = c;
            } else {
                pending = 0;
            }
        }
        return lines + (!s.empty() && s.back() != '\r' && s.back() != '\n' ? 1 : 0);
    };
    constexpr size_t k_piece = 256 * 1024;
    struct Row {
        const char* note;
        std::string content;
    };
    std::string crlf_split(k_piece - 1, 'a');
    crlf_split += "\r\nb";
    std::string lfcr_split(2 * k_piece - 1, 'c');
    lfcr_split += "\n\r\n\r\nd";
    std::string mixed;
    uint32_t x = 12345;
    while (mixed.size() < 3 * k_piece + 77) {
        x = x * 1103515245u + 12345u;
        const uint32_t r = (x >> 16) % 23;
        mixed += r == 0 ? '\r' : r == 1 ? '\n' : r == 2 ? "\r\n\r"[x % 3] : static_cast<char>('e' + r % 5);
    }
    const Row rows[] = {
        {"CR LF split across the first piece's end", crlf_split},
        {"LF CR LF CR LF split across the second piece's end", lfcr_split},
        {"dense random breaks over four pieces", mixed},
        {"ending with a break", mixed + "\r\n"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        put("big.txt", r.content);
        const int want = plain_lines(r.content);
        for (const uint32_t extra : {0u, static_cast<uint32_t>(FILE_IN_MEMORY)}) {
            SCOPED_TRACE(extra ? "in memory" : "on disk");
            File f;
            ASSERT_EQ(f.open(at("big.txt").c_str(), FILE_OPEN_EXISTING | extra), 0);
            ASSERT_TRUE(f.seek_to(5));
            EXPECT_EQ(f.line_count(), want);
            EXPECT_EQ(f.tell(), 5);
        }
    }
}

// Reads on disk go through a buffer filled with 4, 8, 16, 32 and then 64
// KiB at a time: lines and break pairs across its refills, and every
// operation after a buffered read or write, see the file as unbuffered reads
// and writes would.
TEST_F(FileTest, TheBufferOnDiskKeepsLinesAndPositions)
{
    constexpr int k_buffer = 65536;
    const std::string first(k_buffer - 100, 'a');
    const std::string spanning(300, 'b');
    const std::string split_cr(2 * k_buffer - 1 - (first.size() + 2 + spanning.size() + 1), 'c');
    const std::string content = first + "\r\n" + spanning + "\n" + split_cr + "\r\n" + "z";
    ASSERT_EQ(first.size() + 2 + spanning.size() + 1 + split_cr.size(), static_cast<size_t>(2 * k_buffer - 1));
    put("b.txt", content);
    File f;
    ASSERT_EQ(f.open(at("b.txt").c_str(), FILE_OPEN_EXISTING), 0);
    String line;
    const std::string lines[] = {first + "\r\n", spanning + "\n", split_cr + "\r\n", "z"};
    int64_t offset = 0;
    for (const std::string& want : lines) {
        f.read_line(line);
        EXPECT_EQ(t8(line), want);
        offset += static_cast<int64_t>(want.size());
        EXPECT_EQ(f.tell(), offset);
    }
    f.read_line(line);
    EXPECT_EQ(line.length, 0);
    EXPECT_EQ(f.line_count(), 4);
    EXPECT_EQ(f.tell(), offset) << "line_count puts the position back";

    // The same lines appended, and the split pair when only a CR ends the
    // buffer and the next byte is no partner.
    ASSERT_TRUE(f.seek_to(0));
    String acc;
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(f.read_line_append(acc));
    EXPECT_EQ(t8(acc), content);
    // A CR as the last byte of a fill and its LF as the first of the next,
    // at each fill's end.
    for (const int end : {4096, 12288, 28672, 61440, 126976}) {
        SCOPED_TRACE(end);
        put("split.txt", std::string(static_cast<size_t>(end - 1), 'x') + "\r\nz");
        ASSERT_EQ(f.open(at("split.txt").c_str(), FILE_OPEN_EXISTING), 0);
        f.read_line(line);
        EXPECT_EQ(line.length, end + 1);
        EXPECT_EQ(f.tell(), end + 1);
        f.read_line(line);
        EXPECT_EQ(t8(line), "z");
        ASSERT_TRUE(f.seek_to(0));
        acc.clear();
        ASSERT_TRUE(f.read_line_append(acc));
        EXPECT_EQ(acc.length, end + 1);
        EXPECT_EQ(f.line_count(), 2);
    }
    put("cr.txt", std::string(4095, 'd') + "\r\r" + "e");
    ASSERT_EQ(f.open(at("cr.txt").c_str(), FILE_OPEN_EXISTING), 0);
    f.read_line(line);
    EXPECT_EQ(line.length, 4096);
    f.read_line(line);
    EXPECT_EQ(t8(line), "\r");
    f.read_line(line);
    EXPECT_EQ(t8(line), "e");
    EXPECT_EQ(f.line_count(), 3);

    // After a buffered read, the position is the caller's for a step back,
    // a size query, a write, a seek and a cut.
    ASSERT_EQ(f.open(at("b.txt").c_str(), FILE_OPEN_EXISTING), 0);
    char four[4];
    ASSERT_TRUE(f.read(four, 4));
    EXPECT_EQ(f.tell(), 4);
    EXPECT_EQ(f.size64(), static_cast<int64_t>(content.size()));
    EXPECT_EQ(f.tell(), 4);
    ASSERT_TRUE(f.seek_by(-2));
    EXPECT_EQ(f.read_u8(), 'a');
    ASSERT_TRUE(f.write("XY", 2));
    EXPECT_EQ(f.tell(), 5);
    EXPECT_EQ(f.read_u8(), 'a');
    ASSERT_TRUE(f.seek_to(k_buffer + 10));
    EXPECT_EQ(f.read_u8(), content[k_buffer + 10]);
    ASSERT_TRUE(f.seek_by(-(k_buffer + 11) + 20));
    EXPECT_EQ(f.tell(), 20);
    File dup;
    ASSERT_TRUE(dup.duplicate_from(f));
    EXPECT_EQ(dup.tell(), 20) << "a duplicate shares the caller's position";
    EXPECT_TRUE(dup.close());
    EXPECT_EQ(f.read_u8(), 'a');
    ASSERT_TRUE(f.truncate());
    EXPECT_EQ(f.size64(), 21);
    EXPECT_TRUE(f.close());
    EXPECT_EQ(get("b.txt"), "aaaXY" + std::string(16, 'a'));
}

TEST_F(FileTest, BufferedWritesKeepTheirOrderAndReportFailures)
{
    put("w.txt", "0123456789");
    File f;
    ASSERT_EQ(f.open(at("w.txt").c_str(), FILE_OPEN_EXISTING), 0);
    ASSERT_TRUE(f.set_write_buffered(true));
    ASSERT_TRUE(f.write("ab", 2));
    EXPECT_EQ(get("w.txt"), "0123456789") << "held";
    EXPECT_EQ(f.tell(), 2);
    EXPECT_EQ(f.read_u8(), '2') << "a read after a write reads on from it";
    EXPECT_EQ(get("w.txt"), "ab23456789");
    ASSERT_TRUE(f.write("c", 1));
    ASSERT_TRUE(f.seek_from_end(0));
    ASSERT_TRUE(f.write("END", 3));
    EXPECT_EQ(f.size64(), 13) << "a size query sees the held bytes";
    // A large write goes after what is held.
    ASSERT_TRUE(f.write("+", 1));
    const std::string big(70000, 'L');
    ASSERT_TRUE(f.write(big.data(), static_cast<int>(big.size())));
    ASSERT_TRUE(f.write("!", 1));
    EXPECT_EQ(f.tell(), 13 + 1 + 70000 + 1);
    EXPECT_TRUE(f.close());
    EXPECT_EQ(get("w.txt"), "ab2c456789END+" + big + "!");

    // A write-out that fails reaches the caller: at close, and at a seek.
    ASSERT_EQ(f.open(at("w.txt").c_str(), FILE_CREATE_ALWAYS), 0);
    ASSERT_TRUE(f.set_write_buffered(true));
    ASSERT_TRUE(f.write("lost?", 5));
    pf_write_fault_set(0, ENOSPC, PF_FAULT_STOP);
    EXPECT_FALSE(f.seek_to(0));
    EXPECT_FALSE(f.error_text.length == 0);
    ASSERT_TRUE(f.write("more", 4));
    EXPECT_FALSE(f.close());
    pf_write_fault_clear();
    EXPECT_EQ(get("w.txt"), "");
}

TEST_F(FileTest, EqualsCopyDuplicateAndMove)
{
    std::string big(200000, 'x');
    big[150000] = 'y';
    put("src.bin", big);
    File src, dst;
    ASSERT_EQ(src.open(at("src.bin").c_str(), FILE_OPEN_EXISTING), 0);
    EXPECT_TRUE(src.equals(big.data(), static_cast<int>(big.size())));
    std::string other = big;
    other[199999] = 'z';
    EXPECT_FALSE(src.equals(other.data(), static_cast<int>(other.size())));
    EXPECT_FALSE(src.equals(big.data(), 5));
    ASSERT_TRUE(src.seek_to(7));
    ASSERT_EQ(dst.open(at("dst.bin").c_str(), FILE_CREATE_ALWAYS), 0);
    ASSERT_TRUE(dst.write("<", 1));
    ASSERT_TRUE(src.copy_to(dst));
    EXPECT_EQ(src.tell(), 7);
    EXPECT_TRUE(dst.close());
    EXPECT_EQ(get("dst.bin"), "<" + big);
    File closed;
    EXPECT_FALSE(src.copy_to(closed));

    File dup;
    ASSERT_TRUE(dup.duplicate_from(src));
    EXPECT_EQ(t8(dup.path), t8(src.path));
    EXPECT_TRUE(dup.can_read);
    EXPECT_TRUE(dup.close());
    EXPECT_EQ(src.read_u8(), 'x') << "the original stays open";

    File moved;
    moved.move_from(src);
    EXPECT_EQ(src.handle, nullptr);
    EXPECT_EQ(src.path.length, 0);
    EXPECT_EQ(moved.tell(), 8);
    EXPECT_TRUE(moved.close_and_delete());
    EXPECT_FALSE(exists("src.bin"));
}

TEST_F(FileTest, TimesAndTheCreationTime)
{
    File f;
    ASSERT_EQ(f.open(at("t.txt").c_str(), 0), 0);
    ASSERT_TRUE(f.write("x", 1));
    FileTime utc;
    utc.year = 2019;
    utc.month = 10;
    utc.day = 19;
    utc.hour = 14;
    utc.minute = 3;
    utc.second = 55;
    ASSERT_TRUE(f.set_write_time_utc(utc));
    EXPECT_FALSE(f.set_creation_time(utc));
    EXPECT_EQ(pf_last_error(), PF_ERROR_NOT_SUPPORTED);
    ASSERT_TRUE(f.set_access_time(utc));
    EXPECT_TRUE(f.close());
    EXPECT_FALSE(f.set_write_time(utc)) << "closed";
    FileInfoW info;
    ASSERT_TRUE(file_info_w(sw(at("t.txt")).data_w(), &info, true));
    EXPECT_EQ(FileTime::compare(info.last_write, utc), 0);
    EXPECT_EQ(info.last_write.second, 55);
    EXPECT_EQ(info.size, 1u);
}

TEST_F(FileTest, LocationKindsMakeNewFiles)
{
    File f;
    ASSERT_EQ(f.open(nullptr, FILE_LOCATION_TEMP), 0);
    EXPECT_EQ(t8(f.path).rfind(root + "/tmp/", 0), 0u) << t8(f.path);
    ASSERT_TRUE(f.write("t", 1));
    const std::string first = t8(f.path);
    EXPECT_TRUE(f.close());
    ASSERT_EQ(f.open("", FILE_LOCATION_TEMP), 0);
    EXPECT_NE(t8(f.path), first);
    EXPECT_TRUE(f.close_and_delete());
    EXPECT_NE(access(first.c_str(), F_OK), -1);

    ASSERT_EQ(f.open("eml", FILE_LOCATION_TEMP_EXT), 0);
    EXPECT_EQ(t8(f.path).substr(t8(f.path).size() - 4), ".eml");
    EXPECT_TRUE(f.close_and_delete());

    ASSERT_EQ(f.open("named.txt", FILE_LOCATION_TEMP_NAME), 0);
    EXPECT_EQ(t8(f.path).substr(t8(f.path).size() - 10), "/named.txt");
    EXPECT_TRUE(f.close());

    ASSERT_EQ(f.open(root.c_str(), FILE_LOCATION_IN_FOLDER), 0);
    EXPECT_EQ(t8(f.path).rfind(root + "/", 0), 0u);
    EXPECT_EQ(t8(f.path).find('/', root.size() + 1), std::string::npos) << t8(f.path);
    EXPECT_TRUE(f.close_and_delete());
    ASSERT_EQ(f.open(at("beside.txt").c_str(), FILE_LOCATION_BESIDE), 0);
    EXPECT_EQ(t8(f.path).find('/', root.size() + 1), std::string::npos) << t8(f.path);
    EXPECT_TRUE(f.close_and_delete());
}

TEST_F(FileTest, OpenNumberedTakesTheNextNumber)
{
    ASSERT_EQ(mkdir(at("logs").c_str(), 0700), 0);
    put("logs/run00003.log", "");
    put("logs/run00007.log", "");
    String name = s8("  " + at("logs/run*") + "\r\n");
    File f;
    ASSERT_EQ(f.open_numbered(name, 0), 0);
    EXPECT_EQ(t8(name), at("logs/run00008.log"));
    EXPECT_TRUE(f.close());
    String again = s8(at("logs/run*"));
    ASSERT_EQ(f.open_numbered(again, 0), 0);
    EXPECT_EQ(t8(again), at("logs/run00009.log"));
    EXPECT_TRUE(f.close());

    String dated = s8(at("logs/day?"));
    ASSERT_EQ(f.open_numbered(dated, 0), 0);
    EXPECT_TRUE(f.close());
    FileFinder finder;
    const String found = finder.first_name(at("logs/day*.log").c_str());
    ASSERT_GT(found.length, 12);
    EXPECT_EQ(t8(found).substr(0, 3), "day");
    EXPECT_EQ(t8(found).substr(static_cast<size_t>(found.length) - 4), ".log");
    EXPECT_NE(t8(found).find(' '), std::string::npos) << t8(found);
    String empty = s8("  ");
    EXPECT_EQ(f.open_numbered(empty, 0), 2);
}

TEST_F(FileTest, AppendTextByPath)
{
    const String path = sw(at("append.log"));
    ASSERT_TRUE(file_append_text_w(path.data_w(), s8("one"), 4));
    ASSERT_TRUE(file_append_text_w(path.data_w(), s8("two"), 4));
    EXPECT_EQ(get("append.log"), "one\r\ntwo");
    EXPECT_FALSE(file_append_text_w(sw(at("absent.log")).data_w(), s8("x"), 2));
    EXPECT_FALSE(exists("absent.log"));
    ASSERT_TRUE(file_append_text(("|" + at("wide.log")).c_str(), String(), 32));
    EXPECT_EQ(get("wide.log"), "\xff\xfe");
    EXPECT_FALSE(file_append_text_w(u"", s8("x"), 0));
    EXPECT_EQ(pf_last_error(), PF_ERROR_INVALID_NAME);

    // A file held by another handle without sharing: flag 1 gives up.
    File holder;
    ASSERT_EQ(holder.open(at("append.log").c_str(), FILE_OPEN_EXISTING), 0);
    EXPECT_FALSE(file_append_text_w(path.data_w(), s8("three"), 1));
    EXPECT_TRUE(holder.close());
    EXPECT_EQ(get("append.log"), "one\r\ntwo");
}

} // namespace
