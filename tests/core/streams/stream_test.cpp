/*
 * Checks how byte streams read, write and seek, using in-memory data whose results can be worked
 * out by hand. Most tests build a MemoryStream with stream_of, run calls whose order matters
 * because each starts where the last one left the position, then compare text(...) and tell().
 * ForwardOnly runs some of the same reads on a source that cannot seek, so both ways of reading
 * must agree. Failure is tested as closely as success: the return value, the position and the
 * output String are each checked where they matter.
 */
#include "core/streams/kx_stream.h"

#include "platform/runtime/pf_alloc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace kx;

namespace {

// A null String and an empty one both come out as "", so tests that must tell a cleared String
// from an empty one check s.data itself.
std::string text(const String& s) { return s.data ? std::string(s.data, static_cast<size_t>(s.length)) : std::string(); }

MemoryStream stream_of(const std::string& bytes)
{
    // Only the data is filled in, so the position is still 0; tests that append must first call
    // seek_from_end(0), or their writes would overwrite the start.
    MemoryStream m;
    m.data.set(bytes.data(), static_cast<int>(bytes.size()));
    return m;
}

// A stream that cannot step back or tell its size, like a socket.
class ForwardOnly : public Reader {
public:
    explicit ForwardOnly(std::string bytes) : bytes_(std::move(bytes)) {}
    bool read(void* buf, int n) override
    {
        ++reads;
        // All or nothing: a short read leaves buf and pos_ untouched, whereas MemoryStream copies
        // what it has. The sign is tested before the cast because -1 as size_t would wrap the sum:
        // at position 3 it gives 2, which would pass the size check.
        if (n < 0 || pos_ + static_cast<size_t>(n) > bytes_.size())
            return false;
        std::memcpy(buf, bytes_.data() + pos_, static_cast<size_t>(n));
        pos_ += static_cast<size_t>(n);
        return true;
    }
    bool read_cstr(String& out) override { return read_cstr_bytewise(out); }
    bool read_cstr_w(String& out) override { return read_cstr_w_unitwise(out); }
    int reads = 0;

private:
    std::string bytes_;
    size_t pos_ = 0;
};

TEST(MemoryStream, ReadsPastTheEndZeroFillAndFail)
{
    MemoryStream m = stream_of("abcd");
    char buf[10];
    // The '#' filler proves that the six bytes after "abcd" were zeroed by the read and were not
    // zero beforehand.
    std::memset(buf, '#', sizeof buf);
    EXPECT_FALSE(m.read(buf, 10));
    EXPECT_EQ(std::string(buf, 10), std::string("abcd") + std::string(6, '\0'));
    EXPECT_EQ(m.tell(), 4);
    EXPECT_FALSE(m.more());

    MemoryStream n = stream_of("abcd");
    // Unlike read, read_some treats a short count as a normal result: 4 of the 10 bytes asked for,
    // then 0 at the end.
    EXPECT_EQ(n.read_some(buf, 10), 4);
    EXPECT_EQ(n.read_some(buf, 10), 0);
    EXPECT_TRUE(n.read(buf, 0));
    EXPECT_FALSE(n.read(buf, -1));
    EXPECT_FALSE(n.read(nullptr, 2));
}

TEST(MemoryStream, SeeksStayInsideTheData)
{
    MemoryStream m = stream_of("abcd");
    // The position just behind the last byte is valid, since that is where appending starts; one
    // further is refused.
    EXPECT_TRUE(m.seek_to(4));
    EXPECT_FALSE(m.seek_to(5));
    EXPECT_FALSE(m.seek_to(-1));
    EXPECT_EQ(m.tell(), 4);
    // The distance counts backwards from the end: 4 - 3 = 1. The step of 2 then reaches 3, and
    // another would reach 5, so it fails and the position stays at 3.
    EXPECT_TRUE(m.seek_from_end(3));
    EXPECT_EQ(m.tell(), 1);
    EXPECT_TRUE(m.seek_by(2));
    EXPECT_FALSE(m.seek_by(2));
    EXPECT_EQ(m.peek_u8(), 'd');
    EXPECT_EQ(m.last_u8(), 'c');
    EXPECT_EQ(m.last_u16(), 0x6362); // "bc", little-endian
    EXPECT_EQ(m.tell(), 3);
    EXPECT_TRUE(m.seek_to(0));
    EXPECT_EQ(m.peek_u16(), 0x6261);
    // Nothing lies before position 0, so the look back yields 0 and does not read outside the
    // buffer.
    EXPECT_EQ(m.last_u8(), 0);
}

// Positions are 64-bit: a target past int range is refused, never cut to
// the low 32 bits (2^32 + 1 would otherwise land on byte 1).
TEST(MemoryStream, SeeksPastIntRangeFailWithoutMoving)
{
    // The arguments are picked so that a cut to 32 bits would give a believable target: 2^32 + 1
    // and -2^32 + 1 both become 1, and ±2^32 becomes 0. The INT64 limits would overflow if added
    // to the position or negated without a check.
    const int64_t far = (int64_t{1} << 32) + 1;
    static const struct {
        const char* what;
        bool (*seek)(MemoryStream&, int64_t);
        int64_t arg;
    } rows[] = {
        {"seek_to 2^32+1", [](MemoryStream& m, int64_t v) { return m.seek_to(v); }, far},
        {"seek_to -2^32+1", [](MemoryStream& m, int64_t v) { return m.seek_to(v); }, -far + 2},
        {"seek_by 2^32", [](MemoryStream& m, int64_t v) { return m.seek_by(v); }, far - 1},
        {"seek_by INT64_MAX", [](MemoryStream& m, int64_t v) { return m.seek_by(v); }, INT64_MAX},
        {"seek_by INT64_MIN", [](MemoryStream& m, int64_t v) { return m.seek_by(v); }, INT64_MIN},
        {"seek_from_end -2^32", [](MemoryStream& m, int64_t v) { return m.seek_from_end(v); }, -(far - 1)},
        {"seek_from_end INT64_MIN", [](MemoryStream& m, int64_t v) { return m.seek_from_end(v); }, INT64_MIN},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        MemoryStream m = stream_of("abcd");
        // Starting at 2 makes a wrong landing on 0, 1 or 4 visible.
        ASSERT_TRUE(m.seek_to(2));
        EXPECT_FALSE(r.seek(m, r.arg));
        EXPECT_EQ(m.tell(), 2);
    }
    MemoryStream m = stream_of("abcd");
    char c = 0;
    EXPECT_FALSE(m.read_at(&c, 1, far));
    EXPECT_EQ(m.tell(), 0);
    EXPECT_EQ(m.bytes_left(), 4);
}

TEST(MemoryStream, WritesOverwriteInsideAndExtendPastTheEnd)
{
    MemoryStream m = stream_of("abcdef");
    m.seek_to(2);
    EXPECT_TRUE(m.write("XY", 2));
    EXPECT_EQ(text(m.data), "abXYef");
    m.seek_to(5);
    // One byte replaces the 'f' and two extend the data, so the length grows from 6 to 8.
    EXPECT_TRUE(m.write("123", 3));
    EXPECT_EQ(text(m.data), "abXYe123");
    // The next write takes its source from this same buffer. Two spare bytes mean it fits in the
    // capacity already held; a buffer that moved while growing could leave the source pointer
    // dangling.
    EXPECT_GE(m.data.capacity - m.data.length, 2);
    EXPECT_TRUE(m.write(m.data.data, 2)); // from its own buffer
    EXPECT_EQ(text(m.data), "abXYe123ab");
    m.write_cstr2("<", ">");
    m.write_label_w(u"To");
    // 10 bytes so far, 2 for "<>" and 8 for the wide label: 4 for the two units of "To" and 4 that
    // the call adds itself.
    EXPECT_EQ(m.data.length, 10 + 2 + 8);
    m.seek_to(3);
    m.truncate();
    EXPECT_EQ(text(m.data), "abX");
}

TEST(MemoryStream, ReadLineKeepsItsBreak)
{
    static const struct {
        const char* bytes;
        // The size is given separately because one row holds a zero byte, where strlen would stop.
        size_t size;
        const char* first;
        const char* second;
    } rows[] = {
        {"ab\r\ncd", 6, "ab\r\n", "cd"},
        {"ab\n\rcd", 6, "ab\n\r", "cd"},
        {"ab\0cd", 5, "ab", "cd"}, // the zero byte ends and belongs to the line
        {"ab\n\ncd", 6, "ab\n", "\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.first);
        MemoryStream m = stream_of(std::string(row.bytes, row.size));
        String line;
        ASSERT_TRUE(m.read_line(line));
        // Only the visible part is compared: in the zero byte row the line also holds that byte,
        // which strlen of the expected text cannot count.
        EXPECT_EQ(std::string(line.data, std::strlen(row.first)), row.first);
        ASSERT_TRUE(m.read_line(line));
        EXPECT_EQ(text(line), row.second);
    }
    MemoryStream m = stream_of("one\r\ntwo");
    String line;
    EXPECT_TRUE(m.read_line_trimmed(line));
    EXPECT_EQ(text(line), "one");
    // The result says whether a break was found, not whether anything was skipped: "two" is
    // consumed all the same, so the read that follows finds nothing.
    EXPECT_FALSE(m.skip_line()); // "two" ends with the data
    EXPECT_FALSE(m.read_line(line));
    EXPECT_EQ(line.data, nullptr);
}

// Only the missing breaks are added: "abc" gets two, "abc\r\n" one, and "abc\n\n" none, as bare
// line feeds count too. Empty data and a lone break stay as they are.
TEST(MemoryStream, ParagraphsAndBlankLines)
{
    static const struct {
        const char* before;
        const char* after;
    } rows[] = {
        {"abc", "abc\r\n\r\n"}, {"abc\r\n", "abc\r\n\r\n"}, {"abc\n\n", "abc\n\n"}, {"", ""}, {"\r\n", "\r\n"},
        {"abc\r\n\r\n", "abc\r\n\r\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.before);
        MemoryStream m = stream_of(row.before);
        m.seek_from_end(0);
        EXPECT_TRUE(m.end_with_blank_line());
        EXPECT_EQ(text(m.data), row.after);
    }
    MemoryStream p = stream_of("x\r\n");
    p.seek_from_end(0);
    EXPECT_EQ(p.count_line_breaks_before(), 1);
    p.end_paragraph();
    EXPECT_EQ(text(p.data), "x\r\n\r\n");
    MemoryStream e = stream_of("x");
    e.seek_from_end(0);
    EXPECT_TRUE(e.end_line());
    // Repeating the call adds nothing, because the data already ends with a break.
    EXPECT_TRUE(e.end_line());
    EXPECT_EQ(text(e.data), "x\r\n");
}

TEST(MemoryStream, BlanksSpacesAndDigits)
{
    MemoryStream m = stream_of(" \t\r\nx  ");
    EXPECT_EQ(m.skip_blanks_count(), 4);
    EXPECT_EQ(m.peek_u8(), 'x');
    m.seek_from_end(0);
    m.trim_trailing_spaces();
    EXPECT_EQ(text(m.data), " \t\r\nx");
    MemoryStream d = stream_of("abc42");
    // The search stops in front of the '4' without consuming it, hence position 3.
    EXPECT_TRUE(d.skip_to_digit());
    EXPECT_EQ(d.tell(), 3);
}

TEST(StreamReader, ByteOrderMarks)
{
    static const struct {
        // The literals are split where a hex digit follows an escape: in "\xBBA" the 'A' would be
        // taken as part of the number. An incomplete mark such as EF BB counts as no mark, giving
        // code 1 with the position back at 0.
        std::string bytes;
        int code, position;
    } rows[] = {
        {"\xFF\xFE" "A\0", 2, 2}, {"\xFE\xFF", 3, 2}, {"\xEF\xBB\xBF" "x", 4, 3},
        {"\xEF\xBB" "A", 1, 0},   {"\xEF\xBB", 1, 0}, {"AB", 1, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.code);
        MemoryStream m = stream_of(row.bytes);
        EXPECT_EQ(m.read_bom(), row.code);
        EXPECT_EQ(m.tell(), row.position);
    }
    const char* p = "\xEF\xBB\xBFhi";
    // The pointer itself is moved past the three mark bytes.
    EXPECT_EQ(text_skip_bom(p), 4);
    EXPECT_STREQ(p, "hi");
    EXPECT_STREQ(encoding_name(3), "Unicode/BE");
    EXPECT_STREQ(encoding_name(9), "Unknown");
}

TEST(StreamReader, ZeroTerminatedTextsInChunks)
{
    std::string bytes(1500, 'a');
    bytes += '\0';
    bytes += "tail";
    MemoryStream m = stream_of(bytes);
    String s;
    EXPECT_TRUE(m.read_cstr(s));
    EXPECT_EQ(s.length, 1500);
    // The terminator is consumed but not counted: 1500 characters plus one zero byte.
    EXPECT_EQ(m.tell(), 1501);
    // The end of the data closes a text just as a zero byte does; only a read that starts at the
    // end fails.
    EXPECT_TRUE(m.read_cstr(s));
    EXPECT_EQ(text(s), "tail");
    EXPECT_FALSE(m.read_cstr(s));

    std::u16string wide(u"wide\0next", 9);
    MemoryStream w = stream_of(std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * 2));
    EXPECT_TRUE(w.read_cstr_w(s));
    // String lengths are in bytes even for wide text, so they are halved to get units.
    EXPECT_EQ(std::u16string(s.data_w(), static_cast<size_t>(s.length / 2)), u"wide");
    EXPECT_EQ(w.tell(), 10);

    ForwardOnly f(std::string("one\0two", 7));
    EXPECT_TRUE(f.read_cstr(s));
    EXPECT_EQ(text(s), "one");
    EXPECT_TRUE(f.read_cstr(s));
    EXPECT_EQ(text(s), "two");
    EXPECT_FALSE(f.read_cstr(s));
}

TEST(StreamReader, LinesThroughTheGenericReader)
{
    MemoryStream m = stream_of("ab\r\ncd");
    Reader& r = m;
    String line;
    EXPECT_TRUE(r.read_line(line));
    EXPECT_EQ(text(line), "ab\r\n");
    std::u16string wide = u"x\r\ny";
    MemoryStream w = stream_of(std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * 2));
    EXPECT_TRUE(static_cast<Reader&>(w).read_line_w(line));
    EXPECT_EQ(line.length, 6);
    // The result comes back with its bytes swapped into native order, so it compares equal to an
    // ordinary u"" literal.
    const char swapped[] = {0, 'h', 0, 'i', 0, 0x0D, 0, 0x0A, 0, 'z'}; // big-endian "hi\r\nz"
    MemoryStream s = stream_of(std::string(swapped, sizeof swapped));
    EXPECT_TRUE(static_cast<Reader&>(s).read_line_w_swapped(line));
    EXPECT_EQ(std::u16string(line.data_w(), 4), u"hi\r\n");
}

TEST(StreamReader, DelimitedReads)
{
    MemoryStream m = stream_of("key;a \"b>c\">rest");
    String out;
    EXPECT_TRUE(m.skip_past_semicolon());
    EXPECT_TRUE(m.read_until_gt_unquoted(out));
    // The '>' inside the quotes does not end the text. The one that does is consumed but left out,
    // so "re" matches next and ends at position 14.
    EXPECT_EQ(text(out), "a \"b>c\"");
    EXPECT_TRUE(m.match_cstr("re"));
    EXPECT_FALSE(m.match_cstr("xx"));
    EXPECT_EQ(m.tell(), 14);
    out.free();
    EXPECT_EQ(m.read_until_any_of("t", out), 't');
    EXPECT_EQ(text(out), "s");

    MemoryStream t = stream_of("Subject: hi\r\n\r\nbody");
    String head;
    EXPECT_TRUE(t.read_through_cstr("\r\n\r\n", head));
    EXPECT_EQ(text(head), "Subject: hi");
    String tail = head;
    // Without the delimiter the output keeps its old text. read_until_char below differs: it also
    // returns false, but hands over the remaining "def".
    EXPECT_FALSE(t.read_through_cstr("END", tail));
    EXPECT_EQ(text(tail), "Subject: hi");
    EXPECT_FALSE(t.read_through_cstr("", tail));

    MemoryStream u = stream_of("abc:def");
    EXPECT_TRUE(u.read_until_char(':', out));
    EXPECT_EQ(text(out), "abc");
    EXPECT_FALSE(u.read_until_char(':', out));
    EXPECT_EQ(text(out), "def");
}

TEST(StreamWriter, LengthPrefixedTextsRoundTrip)
{
    MemoryStream m;
    std::string big(70000, 'z');
    std::string mid(300, 'm');
    EXPECT_TRUE(m.write_string_varlen(big.data(), static_cast<int>(big.size())));
    EXPECT_TRUE(m.write_string8(mid.data(), 300));
    EXPECT_TRUE(m.write_string16("ab", 2));
    EXPECT_TRUE(m.write_string32("cde", 3));
    EXPECT_TRUE(m.write_string_varlen(nullptr, 0));
    // 70000 is 0x11170. It does not fit a 16-bit length, so FF FF announces a 32-bit one, stored
    // low byte first: 70 11 01 00.
    EXPECT_EQ(std::string(m.data.data, 6), std::string("\xFF\xFF\x70\x11\x01\x00", 6));
    // An 8-bit length can hold at most 255, so the 300 characters are cut to that and the write
    // still succeeds.
    EXPECT_EQ(static_cast<uint8_t>(m.data.data[6 + 70000]), 255);
    EXPECT_EQ(m.data.length, 6 + 70000 + 1 + 255 + 2 + 2 + 4 + 3 + 2);

    // The data carries no type marks, so the texts must be read back with the matching calls in
    // the order they were written.
    m.seek_to(0);
    String s;
    EXPECT_TRUE(m.read_string_varlen(s));
    EXPECT_EQ(s.length, 70000);
    EXPECT_TRUE(m.read_string8(s));
    EXPECT_EQ(s.length, 255);
    EXPECT_TRUE(m.read_string16(s));
    EXPECT_EQ(text(s), "ab");
    EXPECT_TRUE(m.read_string32(s));
    EXPECT_EQ(text(s), "cde");
    EXPECT_TRUE(m.read_string_varlen(s));
    EXPECT_EQ(s.data, nullptr);
}

TEST(StreamReader, HostileLengthsFailWithoutAllocating)
{
    static const struct {
        std::string bytes;
        const char* note;
    } rows[] = {
        {std::string("\xFF\xFF\xFF\x7F", 4) + "abc", "2 GiB claimed, 3 bytes there"},
        {std::string("\x00\x00\x00\x80", 4), "negative length"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.note);
        MemoryStream m = stream_of(row.bytes);
        String s;
        s.set("old", KX_ALL);
        EXPECT_FALSE(m.read_string32(s));
        // The small capacity shows that the claimed length was checked against the bytes present
        // before any memory was requested for it.
        EXPECT_LT(s.capacity, 1000);
    }
    MemoryStream v = stream_of(std::string("\xFF\xFF\x01\x00\x00\x41", 6));
    String s;
    EXPECT_FALSE(v.read_string_varlen(s)); // above 0x40000000

    // A stream that cannot tell its size grows the text only as bytes come.
    ForwardOnly f(std::string("\xFF\xFF\xFF\x7F", 4) + std::string(100, 'x'));
    EXPECT_FALSE(f.read_string32(s));
    EXPECT_EQ(s.data, nullptr);
    ForwardOnly g(std::string("\x05\x00\x00\x00hello", 9));
    EXPECT_TRUE(g.read_string32(s));
    EXPECT_EQ(text(s), "hello");
}

TEST(StreamReader, LengthPrefixedTextsKeepToTheCallersLimit)
{
    // "hello" behind each kind of length field.
    static const struct {
        std::string bytes;
        // A member pointer lets one loop run all four length formats; the int is the largest
        // length the caller accepts.
        bool (Reader::*read)(String&, int);
        const char* note;
    } rows[] = {
        {std::string("\x05hello", 6), &Reader::read_string8, "8-bit length"},
        {std::string("\x05\x00hello", 7), &Reader::read_string16, "16-bit length"},
        {std::string("\x05\x00\x00\x00hello", 9), &Reader::read_string32, "32-bit length"},
        {std::string("\x05\x00hello", 7), &Reader::read_string_varlen, "short varlen"},
        {std::string("\xFF\xFF\x05\x00\x00\x00hello", 11), &Reader::read_string_varlen, "long varlen"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.note);
        MemoryStream at_limit = stream_of(row.bytes);
        String s;
        // The limit is inclusive: five bytes pass with 5 and fail with 4.
        EXPECT_TRUE((at_limit.*row.read)(s, 5));
        EXPECT_EQ(text(s), "hello");
        MemoryStream past = stream_of(row.bytes);
        // Old content is put in first, so the null check shows that a refused read clears the
        // String.
        s.set("old", KX_ALL);
        EXPECT_FALSE((past.*row.read)(s, 4));
        EXPECT_EQ(s.data, nullptr);
        ForwardOnly forward(row.bytes);
        EXPECT_FALSE((forward.*row.read)(s, 4));
        EXPECT_EQ(s.data, nullptr);
    }
}

// A text whose memory cannot be had fails the read; it never ends the
// program.
void* always_fail(void*, size_t) { return nullptr; }

TEST(StreamReader, ATextWithoutMemoryFailsTheRead)
{
    // The length bytes 00 10 00 00 give 0x1000 = 4096, matching the data, so only the failing
    // allocation can make the reads fail.
    const std::string bytes = std::string("\x00\x10\x00\x00", 4) + std::string(4096, 'x');
    MemoryStream m = stream_of(bytes);
    ForwardOnly f(bytes);
    String s, t;
    // The streams are built before the hook is set because they need memory themselves. The
    // results are kept in bools and the hook is removed before any check, so nothing else runs
    // while allocation fails.
    pf_realloc_hook_set(always_fail);
    const bool known = m.read_string32(s);
    const bool unknown = f.read_string32(t);
    pf_realloc_hook_set(nullptr);
    EXPECT_FALSE(known);
    EXPECT_FALSE(unknown);
    EXPECT_EQ(s.data, nullptr);
    EXPECT_EQ(t.data, nullptr);
}

TEST(StreamWriter, FormattingAndHelpers)
{
    MemoryStream m;
    EXPECT_TRUE(m.printf("%s=%I64d;", "n", -9000000000ll));
    EXPECT_TRUE(m.write_hex32(0xBEEF));
    // The null pointer ends the argument list; without it the call could not tell where the
    // strings stop.
    EXPECT_TRUE(m.write_strs("a", "b", "c", nullptr));
    EXPECT_TRUE(m.write_fill('-', 3));
    EXPECT_FALSE(m.write_fill('-', 0));
    EXPECT_EQ(text(m.data), "n=-9000000000;0000BEEFabc---");
    MemoryStream w;
    EXPECT_TRUE(w.printf_w(u"%s-%d", u"\u20AC", 5));
    EXPECT_TRUE(w.write_strs_w(u"x", u"y", nullptr));
    EXPECT_EQ(std::u16string(w.data.data_w(), static_cast<size_t>(w.data.length / 2)), u"\u20AC-5xy");

    MemoryStream big;
    std::string huge(70000, 'q');
    EXPECT_TRUE(big.printf("%s", huge.c_str()));
    EXPECT_EQ(big.data.length, 65535); // one formatting call yields at most 65,535 characters

    MemoryStream buffer, sink;
    buffer.write_fill('b', 100);
    // 100 bytes are too few to pass on, yet holding them back counts as success. At 25,100
    // everything moves to the sink and the buffer is emptied.
    EXPECT_TRUE(sink.write_buffer_if_full(buffer));
    EXPECT_EQ(sink.data.length, 0);
    buffer.write_fill('b', 25000);
    EXPECT_TRUE(sink.write_buffer_if_full(buffer));
    EXPECT_EQ(sink.data.length, 25100);
    EXPECT_EQ(buffer.data.length, 0);
    EXPECT_GT(buffer.data.capacity, 25000); // kept for reuse
}

TEST(StreamReader, AppendAndRest)
{
    MemoryStream m = stream_of("12345");
    String s;
    s.set("x", KX_ALL);
    EXPECT_TRUE(m.read_append(&s, 2));
    EXPECT_EQ(text(s), "x12");
    EXPECT_FALSE(m.read_append(&s, 9));
    EXPECT_EQ(text(s), "x12");
    EXPECT_FALSE(m.read_append(nullptr, 1));
    // Goes back to where the successful append stopped, since the failed one may have moved the
    // position.
    m.seek_to(2);
    // The remaining bytes are added behind the existing "x12", and the result counts only the 3
    // new ones.
    EXPECT_EQ(m.read_rest(s), 3);
    EXPECT_EQ(text(s), "x12345");
    m.seek_to(0);
    uint16_t v;
    EXPECT_TRUE(m.read_u16_swapped(v));
    EXPECT_EQ(v, 0x3132);
    EXPECT_EQ(m.get_u8(), '3');
    uint8_t at[2];
    EXPECT_TRUE(m.read_at(at, 2, 0));
    EXPECT_EQ(m.tell(), 3);
    EXPECT_EQ(at[1], '2');
}

TEST(StreamOwnership, BuffersMoveInsteadOfCopying)
{
    String s;
    s.set("moved", KX_ALL);
    // Comparing addresses, not contents, is what proves that the buffer was handed over and not
    // copied.
    const char* buffer = s.data;
    MemoryStream a;
    a.set_data(s);
    EXPECT_EQ(s.data, nullptr);
    EXPECT_EQ(a.data.data, buffer);
    a.seek_to(3);
    MemoryStream b;
    b.take_from(a);
    EXPECT_EQ(b.data.data, buffer);
    EXPECT_EQ(b.tell(), 3);
    EXPECT_EQ(a.tell(), 0);
    b.reset();
    EXPECT_EQ(b.data.data, nullptr);
}

} // namespace

namespace {

// A short read moves a memory stream to its end; operations that must not
// consume go back to where they began.
TEST(StreamReader, ShortReadsLeaveThePositionWhereItWas)
{
    // Three bytes make one full unit and a stray byte. The line ends after the unit, and the stray
    // byte stays unread at position 2.
    MemoryStream odd = stream_of(std::string("a\0b", 3));
    String line;
    EXPECT_TRUE(static_cast<Reader&>(odd).read_line_w(line));
    EXPECT_EQ(std::string(line.data, 2), std::string("a\0", 2));
    EXPECT_EQ(odd.tell(), 2);

    MemoryStream one = stream_of("x");
    EXPECT_FALSE(one.skip_char_w(u'x'));
    EXPECT_EQ(one.tell(), 0);
    EXPECT_FALSE(one.match_cstr("xy"));
    EXPECT_EQ(one.tell(), 0);
    uint16_t unit = 7;
    // The qualified name calls the base class version directly, bypassing any override.
    EXPECT_FALSE(static_cast<Reader&>(one).Reader::peek_u16_to(unit));
    EXPECT_EQ(one.tell(), 0);

    MemoryStream mid = stream_of("abcde");
    mid.seek_to(3);
    // "de" matches before the data runs out, so the position has to be put back from the end to 3.
    EXPECT_FALSE(mid.match_cstr("dex"));
    EXPECT_EQ(mid.tell(), 3);
}

} // namespace
