// The binary value encoding of Var, byte for byte. The float and double
// payloads were checked against python3's struct.pack('<f') / ('<d').

#include "core/values/kx_var.h"

#include "core/streams/kx_stream.h"
#include "platform/runtime/pf_alloc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

using namespace kx;

namespace {

// Builds from the length, so zero bytes inside the text survive. A null data pointer gives an
// empty string.
std::string text(const String& s) { return s.data ? std::string(s.data, static_cast<size_t>(s.length)) : std::string(); }

// Two hex digits make one byte: "08c8" becomes the bytes 08 and C8. A single digit left over at
// the end is dropped.
std::string unhex(const char* hex)
{
    std::string out;
    for (const char* p = hex; p[0] && p[1]; p += 2)
        out.push_back(static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16)));
    return out;
}

// The bytes go straight into data and not through write, so reading starts at the first byte
// without a seek.
MemoryStream stream_of(const std::string& bytes)
{
    MemoryStream m;
    m.data.set(bytes.data(), static_cast<int>(bytes.size()));
    return m;
}

// A stream that can neither seek nor tell its size, like a socket.
class ForwardOnly : public Reader {
public:
    explicit ForwardOnly(std::string bytes) : bytes_(std::move(bytes)) {}
    // Gives all n bytes or none: a request past the end fails and leaves the position alone. The
    // negative case is tested first, since the cast to size_t would turn it into a huge number.
    bool read(void* buf, int n) override
    {
        if (n < 0 || pos_ + static_cast<size_t>(n) > bytes_.size())
            return false;
        std::memcpy(buf, bytes_.data() + pos_, static_cast<size_t>(n));
        pos_ += static_cast<size_t>(n);
        return true;
    }

private:
    std::string bytes_;
    size_t pos_ = 0;
};

// Takes the first `room` bytes, then refuses.
class LimitedWriter : public Writer {
public:
    explicit LimitedWriter(size_t room) : room_(room) {}
    // Takes a write whole or not at all, so bytes ends at the last write that fitted and not in
    // the middle of one.
    bool write(const void* p, int n) override
    {
        if (n < 0 || bytes.size() + static_cast<size_t>(n) > room_)
            return false;
        bytes.append(static_cast<const char*>(p), static_cast<size_t>(n));
        return true;
    }
    std::string bytes;

private:
    size_t room_;
};

using Make = Var (*)();

// Takes the value by copy, so encoding cannot change the caller's. A failed write is reported
// here, and what was written up to then is still returned.
std::string encode(Var v)
{
    MemoryStream m;
    EXPECT_TRUE(v.write(m));
    return text(m.data);
}

// Holds functions and not values, so each use builds a fresh Var. The decoded side is separate
// because some values come back changed: a boolean holding 7 reads as 1, a byte holding 260 as 4,
// and a wide string as a plain string of the same bytes.
struct Golden {
    const char* what;
    Make value;
    // The first byte is the code of the kind, then the payload with its low byte first. The int -2
    // is 0b fe ff ff ff, and the year 2019 (0x07E3) is e3 07.
    const char* bytes;
    Make decoded;
};

// The tag is set last because set_int64 sets one of its own. Setting it by hand allows values
// outside the range of the kind, such as a byte holding 260.
Var with_int(int tag, int64_t i)
{
    Var v;
    v.set_int64(i);
    v.tag = tag;
    return v;
}

// Passes the length, so text with zero bytes stays whole. The wide rows rely on this to place raw
// UTF-16 bytes.
Var with_text(int tag, const std::string& s)
{
    Var v;
    v.set_string_n(s.data(), static_cast<int>(s.size()));
    v.tag = tag;
    return v;
}

// Minus one for hour, minute and second means no time. In a date/time they are written as three ff
// bytes.
Var with_datetime(int tag, int y, int mo, int d, int h, int mi, int s)
{
    Var v;
    v.set_datetime_fields(y, mo, d, h, mi, s);
    v.tag = tag;
    return v;
}

Var with_rational(int tag, double d)
{
    Var v;
    v.set_double(d);
    v.tag = tag;
    return v;
}

// Each kind written, its exact bytes, and what reading them gives back.
const Golden k_golden[] = {
    {"null", [] { return Var(); }, "00", [] { return Var(); }},
    {"false", [] { return with_int(VAR_BOOLEAN, 0); }, "05", [] { return with_int(VAR_BOOLEAN, 0); }},
    {"true stored as 7", [] { return with_int(VAR_BOOLEAN, 7); }, "06", [] { return with_int(VAR_BOOLEAN, 1); }},
    {"character -2", [] { return with_int(VAR_CHARACTER, -2); }, "07fe", [] { return with_int(VAR_CHARACTER, -2); }},
    {"byte 200", [] { return with_int(VAR_BYTE, 200); }, "08c8", [] { return with_int(VAR_BYTE, 200); }},
    {"byte holding 260", [] { return with_int(VAR_BYTE, 260); }, "0804", [] { return with_int(VAR_BYTE, 4); }},
    {"small -2", [] { return with_int(VAR_SMALL_INT, -2); }, "09feff", [] { return with_int(VAR_SMALL_INT, -2); }},
    {"unsigned small 65535", [] { return with_int(VAR_UNSIGNED_SMALL, 65535); }, "0affff",
     [] { return with_int(VAR_UNSIGNED_SMALL, 65535); }},
    {"int -2", [] { return with_int(VAR_INT, -2); }, "0bfeffffff", [] { return with_int(VAR_INT, -2); }},
    {"unsigned 0xDEADBEEF", [] { return with_int(VAR_UNSIGNED, 0xDEADBEEF); }, "0cefbeadde",
     [] { return with_int(VAR_UNSIGNED, 0xDEADBEEF); }},
    {"int64 0x0102030405060708", [] { return with_int(VAR_INT64, 0x0102030405060708); }, "0d0807060504030201",
     [] { return with_int(VAR_INT64, 0x0102030405060708); }},
    {"int64 -2", [] { return with_int(VAR_INT64, -2); }, "0dfeffffffffffffff", [] { return with_int(VAR_INT64, -2); }},
    {"uint64 max", [] { return with_int(VAR_UINT64, -1); }, "0effffffffffffffff",
     [] { return with_int(VAR_UINT64, -1); }},
    {"small rational 1.5", [] { return with_rational(VAR_SMALL_RATIONAL, 1.5); }, "0f0000c03f",
     [] { return with_rational(VAR_SMALL_RATIONAL, 1.5); }},
    {"small rational -0.1 narrowed", [] { return with_rational(VAR_SMALL_RATIONAL, -0.1); }, "0fcdccccbd",
     [] { return with_rational(VAR_SMALL_RATIONAL, static_cast<double>(-0.1f)); }},
    {"rational 2.5", [] { return with_rational(VAR_RATIONAL, 2.5); }, "100000000000000440",
     [] { return with_rational(VAR_RATIONAL, 2.5); }},
    {"rational -0.1", [] { return with_rational(VAR_RATIONAL, -0.1); }, "109a9999999999b9bf",
     [] { return with_rational(VAR_RATIONAL, -0.1); }},
    {"string abc", [] { return with_text(VAR_STRING, "abc"); }, "0103616263",
     [] { return with_text(VAR_STRING, "abc"); }},
    {"empty string", [] { return with_text(VAR_STRING, ""); }, "0100", [] { return with_text(VAR_STRING, ""); }},
    {"string with a zero byte", [] { return with_text(VAR_STRING, std::string("a\0b", 3)); }, "0103610062",
     [] { return with_text(VAR_STRING, std::string("a\0b", 3)); }},
    {"date 2019-10-19", [] { return with_datetime(VAR_DATE, 2019, 10, 19, -1, -1, -1); }, "11e3070a13",
     [] { return with_datetime(VAR_DATE, 2019, 10, 19, -1, -1, -1); }},
    {"date 44 BC", [] { return with_datetime(VAR_DATE, -44, 3, 15, -1, -1, -1); }, "11d4ff030f",
     [] { return with_datetime(VAR_DATE, -44, 3, 15, -1, -1, -1); }},
    {"empty date",
     [] {
         Var v;
         // An empty date is written as zero year, month and day, and reads back with those fields
         // and no time.
         v.set_date_empty();
         return v;
     },
     "1100000000", [] { return with_datetime(VAR_DATE, 0, 0, 0, -1, -1, -1); }},
    {"time 23:59:58",
     [] {
         Var v;
         // The payload is one byte per field: 23, 59 and 58 are 17, 3b and 3a.
         v.set_time_hms(23, 59, 58);
         return v;
     },
     "12173b3a",
     [] {
         Var v;
         v.set_time_hms(23, 59, 58);
         return v;
     }},
    {"no time",
     [] {
         Var v;
         v.set_time_empty();
         return v;
     },
     "12ffffff",
     [] {
         Var v;
         // The three ff bytes read back as 255 in each field and not as the empty time that was
         // written, so this side differs from the value above.
         v.set_time_hms(255, 255, 255);
         return v;
     }},
    {"date/time", [] { return with_datetime(VAR_DATETIME, 2019, 10, 19, 10, 30, 5); }, "13e3070a130a1e05",
     [] { return with_datetime(VAR_DATETIME, 2019, 10, 19, 10, 30, 5); }},
    {"date/time without time", [] { return with_datetime(VAR_DATETIME, 2019, 10, 19, -1, -1, -1); },
     "13e3070a13ffffff", [] { return with_datetime(VAR_DATETIME, 2019, 10, 19, 255, 255, 255); }},
    {"IP 127.0.0.1", [] { return with_int(VAR_IP, 0x7F000001); }, "140100007f",
     [] { return with_int(VAR_IP, 0x7F000001); }},
    {"ternary 2", [] { return with_int(VAR_TERNARY, 2); }, "1602", [] { return with_int(VAR_TERNARY, 2); }},
    {"ternary 7 as read", [] { return with_int(VAR_TERNARY, 7); }, "1607", [] { return with_int(VAR_TERNARY, 7); }},
    {"wide string hi", [] { return with_text(VAR_WIDE_STRING, std::string("h\0i\0", 4)); }, "170468006900",
     [] { return with_text(VAR_STRING, std::string("h\0i\0", 4)); }},
};

// Tag and storage are compared apart from the value, since both decide how a Var is used later and
// two kinds can hold equal values.
void expect_same(const Var& got, const Var& want)
{
    EXPECT_EQ(got.tag, want.tag);
    EXPECT_EQ(got.storage, want.storage);
    EXPECT_TRUE(got.equals(want)) << text(got.as_string()) << " / " << text(want.as_string());
    if (got.storage == VAR_STORE_DATETIME) {
        // equals lets invalid dates and times tie: compare the fields.
        const DateTime& a = got.datetime;
        const DateTime& b = want.datetime;
        EXPECT_EQ(a.date.year, b.date.year);
        EXPECT_EQ(a.date.month, b.date.month);
        EXPECT_EQ(a.date.day, b.date.day);
        // The day number is not among the encoded bytes, so reading has to work it out from year,
        // month and day.
        EXPECT_EQ(a.date.day_number, b.date.day_number);
        EXPECT_EQ(a.time.hour, b.time.hour);
        EXPECT_EQ(a.time.minute, b.time.minute);
        EXPECT_EQ(a.time.second, b.time.second);
    }
    if (got.storage == VAR_STORE_RATIONAL) {
        // Compares the bits, which also tells 0.0 from -0.0 where == would not.
        EXPECT_EQ(std::memcmp(&got.rational, &want.rational, sizeof(double)), 0);
    }
}

TEST(VarEncoding, GoldenBytesForEveryKind)
{
    for (const Golden& g : k_golden) {
        SCOPED_TRACE(g.what);
        const std::string bytes = unhex(g.bytes);
        EXPECT_EQ(encode(g.value()), bytes);

        MemoryStream m = stream_of(bytes);
        // Starts with a text so that read has to replace an earlier value, its tag and storage
        // included.
        Var got = with_text(VAR_STRING, "previous");
        ASSERT_TRUE(got.read(m));
        // A read must take exactly its own bytes. One byte more or less would break the next value
        // in the same stream.
        EXPECT_EQ(m.tell(), static_cast<int>(bytes.size()));
        expect_same(got, g.decoded());

        // The same from a stream that cannot tell its size.
        ForwardOnly f(bytes);
        Var again;
        ASSERT_TRUE(again.read(f));
        expect_same(again, g.decoded());
    }
}

// The length field takes one, two or four bytes, and the code tells which: 01, 02, 03 for plain
// text and 17, 18, 19 for wide. The rows sit on both sides of each step: 255 is 01 ff, 256 is 02
// 00 01, and 65536 is 03 00 00 01 00. Lengths count bytes for wide text as well.
TEST(VarEncoding, TextLengthFieldWidens)
{
    struct Row {
        int tag;
        int bytes;
        const char* head; // code and length field
    };
    static const Row rows[] = {
        {VAR_STRING, 255, "01ff"},           {VAR_STRING, 256, "020001"},
        {VAR_STRING, 65535, "02ffff"},       {VAR_STRING, 65536, "0300000100"},
        {VAR_WIDE_STRING, 254, "17fe"},      {VAR_WIDE_STRING, 256, "180001"},
        {VAR_WIDE_STRING, 65534, "18feff"},  {VAR_WIDE_STRING, 65536, "1900000100"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.tag) + " " + std::to_string(r.bytes));
        std::string body(static_cast<size_t>(r.bytes), 'x');
        // A repeating alphabet instead of one letter, so that a body shifted by a byte does not
        // compare equal.
        for (size_t i = 0; i < body.size(); ++i)
            body[i] = static_cast<char>('a' + i % 26);
        const std::string bytes = encode(with_text(r.tag, body));
        const std::string head = unhex(r.head);
        EXPECT_EQ(bytes.substr(0, head.size()), head);
        EXPECT_EQ(bytes.substr(head.size()), body);

        MemoryStream m = stream_of(bytes);
        Var got;
        ASSERT_TRUE(got.read(m));
        // The wide rows also come back with the plain string tag and their bytes unchanged.
        EXPECT_EQ(got.tag, VAR_STRING);
        EXPECT_EQ(text(got.text), body);
    }

    // A wide text of 128 UTF-16 units is 256 bytes: code 24.
    Var w;
    // Built from real UTF-16 units, unlike the rows above, to show that the length written is 256
    // bytes and not 128 units.
    const std::u16string units(128, u'w');
    w.set_wide_string_n(units.data(), 128);
    w.tag = VAR_WIDE_STRING;
    EXPECT_EQ(encode(w).substr(0, 3), unhex("180001"));
}

TEST(VarEncoding, NonTextValuesOfTextKindsWriteTheirTextForm)
{
    // A text kind written from its member, whatever is cached elsewhere.
    Var v = with_text(VAR_STRING, "12");
    // Gives the integer member a value that disagrees with the text. The output is still 31 32,
    // the digits of "12".
    v.integer = 99;
    EXPECT_EQ(encode(v), unhex("01023132"));
    // A date kind whose member came from text parsing is written from it.
    Var d;
    // Reads as month, day, year: the encoded bytes are 2019 (e3 07), 10 (0a) and 19 (13).
    d.set_cstring("10/19/2019");
    d.tag = VAR_DATE;
    EXPECT_EQ(encode(d), unhex("11e3070a13"));
    // Writing must not change the kind of the value it writes.
    EXPECT_EQ(d.tag, VAR_DATE);
}

// Nothing separates the values in the stream, so the reader finds the next one just by having
// consumed the last one exactly.
TEST(VarEncoding, ValuesFollowOneAnotherInAStream)
{
    MemoryStream m;
    for (const Golden& g : k_golden) {
        Var v = g.value();
        ASSERT_TRUE(v.write(m));
    }
    // Reading and writing share one position, which stands at the end after the writes.
    m.seek_to(0);
    for (const Golden& g : k_golden) {
        SCOPED_TRACE(g.what);
        Var got;
        // Stops at the first failure, because the values after it would be read from the wrong
        // place.
        ASSERT_TRUE(got.read(m));
        expect_same(got, g.decoded());
    }
    Var end;
    // At the end there is no code byte left, and that counts as a failure and not as a null value.
    EXPECT_FALSE(end.read(m));
}

TEST(VarEncoding, UnknownCodesAndShortInputFail)
{
    // The empty row has no code byte at all. 04 and 15 are gaps between codes in use, and 1a lies
    // just past the last text code, 19.
    for (const char* hex : {"", "04", "15", "1a", "1b", "80", "ff"}) {
        SCOPED_TRACE(hex);
        MemoryStream m = stream_of(unhex(hex));
        Var v;
        EXPECT_FALSE(v.read(m));
    }
    // Every golden value cut short anywhere.
    for (const Golden& g : k_golden) {
        const std::string bytes = unhex(g.bytes);
        // Runs from no bytes to one short of the full length, so the cut falls in the code, the
        // length field and the payload. The null value is a single byte and has just the empty
        // case.
        for (size_t n = 0; n < bytes.size(); ++n) {
            SCOPED_TRACE(std::string(g.what) + " cut at " + std::to_string(n));
            MemoryStream m = stream_of(bytes.substr(0, n));
            Var v;
            EXPECT_FALSE(v.read(m));
            ForwardOnly f(bytes.substr(0, n));
            EXPECT_FALSE(v.read(f));
        }
    }
}

// A length from the input must not decide how much memory is taken before the bytes are seen to
// exist.
TEST(VarEncoding, HostileLengthsFailWithoutAllocatingThem)
{
    static const char* const rows[] = {
        "01ff6162",           // 255 claimed, 2 there
        "02ffff6162",         // 65,535 claimed
        "03ffffff7f616263",   // 2 GiB - 1 claimed
        "03ffffffff616263",   // 4 GiB - 1: negative as a 32-bit length
        "0300000080",         // 2 GiB exactly
        "19ffffff7f6100",     // wide, 2 GiB - 1
        "18ffff6100",         // wide, 65,535
    };
    for (const char* hex : rows) {
        SCOPED_TRACE(hex);
        MemoryStream m = stream_of(unhex(hex));
        Var v;
        EXPECT_FALSE(v.read(m));
        // A memory stream can tell its size, so the claim can be checked against it first and the
        // bound is tight.
        EXPECT_LT(v.text.capacity, 1024);
        ForwardOnly f(unhex(hex));
        Var w;
        EXPECT_FALSE(w.read(f));
        // The size of this stream is unknown, so some memory may be taken before the end is found.
        // The bound is looser but still far below the claimed 2 GiB.
        EXPECT_LT(w.text.capacity, 1 << 20);
    }
}

// The second argument of read is the longest text allowed, in bytes, and it is inclusive: the five
// bytes of "hello" pass with 5 and fail with 4. The wide codes are held to the same count of
// bytes.
TEST(VarEncoding, TextsPastTheCallersLimitFail)
{
    // "hello" under each text code, 8-bit and wide.
    for (const char* hex : {"0105" "68656c6c6f", "020500" "68656c6c6f", "0305000000" "68656c6c6f",
                            "1705" "68656c6c6f", "180500" "68656c6c6f", "1905000000" "68656c6c6f"}) {
        SCOPED_TRACE(hex);
        const std::string bytes = unhex(hex);
        MemoryStream m = stream_of(bytes);
        Var v;
        EXPECT_TRUE(v.read(m, 5));
        EXPECT_EQ(text(v.text), "hello");
        MemoryStream past = stream_of(bytes);
        Var w;
        EXPECT_FALSE(w.read(past, 4));
        // The refusal must come before any text is stored, so the buffer is still null.
        EXPECT_EQ(w.text.data, nullptr);
        ForwardOnly f(bytes);
        EXPECT_FALSE(w.read(f, 4));
    }
    // The limit is on texts alone.
    MemoryStream number = stream_of(unhex("0d0102030405060708"));
    Var n;
    // A limit of 0 still lets the eight-byte integer through. Its bytes 01 to 08 arrive low byte
    // first, hence the reversed digits below.
    EXPECT_TRUE(n.read(number, 0));
    EXPECT_EQ(n.integer, 0x0807060504030201);
}

// Has the signature of the realloc hook and answers null to any request, which acts as memory
// running out.
void* always_fail(void*, size_t) { return nullptr; }

TEST(VarEncoding, ATextWithoutMemoryFailsTheRead)
{
    // The length field 00 10 00 00 is 0x1000, or 4096, and all those bytes are there. The read can
    // therefore fail for lack of memory and not for lack of input.
    const std::string bytes = unhex("0300100000") + std::string(4096, 'x');
    MemoryStream m = stream_of(bytes);
    ForwardOnly f(bytes);
    Var v, w;
    // Set after the streams are built, since they need memory themselves. The results wait in two
    // flags until the hook is cleared, so that the checks do not run while it is in force.
    pf_realloc_hook_set(always_fail);
    const bool known = v.read(m);
    const bool unknown = w.read(f);
    pf_realloc_hook_set(nullptr);
    EXPECT_FALSE(known);
    EXPECT_FALSE(unknown);
}

TEST(VarEncoding, WriteStopsAtTheFirstFailedWrite)
{
    for (const Golden& g : k_golden) {
        const std::string bytes = unhex(g.bytes);
        // Tries each room from 0 to one byte short, so the refused write falls at the code, the
        // length or the payload in turn. Write has to pass on the failure of whichever it was.
        for (size_t room = 0; room < bytes.size(); ++room) {
            SCOPED_TRACE(std::string(g.what) + " room " + std::to_string(room));
            LimitedWriter w(room);
            Var v = g.value();
            EXPECT_FALSE(v.write(w));
        }
        // With exactly enough room the write must succeed, which shows that the failures above
        // came from the missing bytes.
        LimitedWriter w(bytes.size());
        Var v = g.value();
        EXPECT_TRUE(v.write(w));
        EXPECT_EQ(w.bytes, bytes);
    }
    Var bad;
    // Neither 19 nor -1 is a kind that write knows. It has to find that out before sending
    // anything, as the length check at the end expects not even a code byte.
    bad.tag = 19;
    MemoryStream m;
    EXPECT_FALSE(bad.write(m));
    bad.tag = -1;
    EXPECT_FALSE(bad.write(m));
    EXPECT_EQ(m.data.length, 0);
}

} // namespace
