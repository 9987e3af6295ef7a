/*
 * Checks the OLE helpers: initialising the thread, turning GUIDs into text and back, moving bytes
 * through memory streams, and reading variants as text. The OLE tests watch the thread's count to
 * tell an initialisation made by kx from one made elsewhere. Many others hand in a String that
 * already holds text, so that a result left untouched cannot pass for an empty one. Streams and
 * the BSTR belong to the test, which releases or clears them itself.
 */
#include "system/ole/kx_ole.h"
#include "tests/support/string_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace kx;

namespace {

// An empty String may have a null data pointer, which std::string must not be given.
std::string str(const String& s) { return std::string(s.data ? s.data : "", static_cast<size_t>(s.length)); }

using test_world::ustr;

// Sets by length, so zero bytes inside the text are kept.
String bytes(const std::string& b)
{
    String s;
    s.set(b.data(), static_cast<int>(b.size()));
    return s;
}

TEST(Ole, InitialisesOnceAndRemembersIt)
{
    ASSERT_EQ(pf_ole_thread_count(), 0);
    EXPECT_TRUE(ole_initialize());
    // Answers true again without raising the count, so one ole_uninitialize is enough.
    EXPECT_TRUE(ole_initialize());
    EXPECT_EQ(pf_ole_thread_count(), 1);
    ole_uninitialize();
    EXPECT_EQ(pf_ole_thread_count(), 0);
    ole_uninitialize(); // the flag is clear: nothing happens
    EXPECT_EQ(pf_ole_thread_count(), 0);
}

TEST(Ole, AThreadInitialisedBeforeGivesFalseAndKeepsItsCount)
{
    ASSERT_EQ(pf_ole_initialize(), PF_S_OK);
    EXPECT_FALSE(ole_initialize());
    EXPECT_EQ(pf_ole_thread_count(), 1);
    ole_uninitialize(); // not ours to undo
    EXPECT_EQ(pf_ole_thread_count(), 1);
    pf_ole_uninitialize();
}

TEST(Guid, TextIsBracedUpperCase)
{
    String text;
    guid_text(PF_IID_ISEQUENTIALSTREAM, text);
    EXPECT_EQ(str(text), "{0C733A30-2A1C-11CE-ADE5-00AA0044773A}");
    guid_text(PF_GUID_NULL, text);
    EXPECT_EQ(str(text), "{00000000-0000-0000-0000-000000000000}");
}

TEST(Guid, NewTextHasThirtyEightCharactersAndReadsBack)
{
    String a, b;
    ASSERT_TRUE(guid_new_text(a));
    ASSERT_TRUE(guid_new_text(b));
    // 32 hex digits, 4 hyphens and 2 braces.
    EXPECT_EQ(a.length, 38);
    EXPECT_EQ(a.data[0], '{');
    EXPECT_EQ(a.data[37], '}');
    EXPECT_NE(str(a), str(b));
    PfGuid g;
    ASSERT_TRUE(guid_parse(g, a));
    String again;
    guid_text(g, again);
    EXPECT_EQ(str(again), str(a));
    PfGuid made;
    ASSERT_TRUE(guid_create(made));
    EXPECT_NE(made, PF_GUID_NULL);
}

TEST(Guid, ParsesWithOrWithoutBraces)
{
    const char16_t* forms[] = {
        u"{0C733A30-2A1C-11CE-ADE5-00AA0044773A}",
        u"0C733A30-2A1C-11CE-ADE5-00AA0044773A",
        u"{0C733A30-2A1C-11CE-ADE5-00AA0044773A",
        u"0C733A30-2A1C-11CE-ADE5-00AA0044773A}",
        u"0c733a30-2a1c-11ce-ade5-00aa0044773a",
    };
    for (const char16_t* text : forms) {
        PfGuid g{};
        EXPECT_TRUE(guid_parse_w(g, text));
        EXPECT_EQ(g, PF_IID_ISEQUENTIALSTREAM);
    }
    // At most one brace is dropped at either end, and what remains must be exactly one GUID. A
    // second brace, a 37th character, trailing text or a leading blank makes it fail.
    const char16_t* bad[] = {
        u"",
        u"{}",
        u"{0C733A30-2A1C-11CE-ADE5-00AA0044773A}}",
        u"{{0C733A30-2A1C-11CE-ADE5-00AA0044773A}",
        u"0C733A30-2A1C-11CE-ADE5-00AA0044773A0",
        u"0C733A30-2A1C-11CE-ADE5-00AA0044773A 0C733A30-2A1C-11CE-ADE5-00AA0044773A",
        u" 0C733A30-2A1C-11CE-ADE5-00AA0044773A",
    };
    for (const char16_t* text : bad) {
        PfGuid g;
        EXPECT_FALSE(guid_parse_w(g, text));
    }
    PfGuid g;
    EXPECT_FALSE(guid_parse_w(g, nullptr));
}

TEST(Guid, EightBitTextIsWidenedByteByByte)
{
    PfGuid g;
    EXPECT_TRUE(guid_parse(g, bytes("0C733A30-2A1C-11CE-ADE5-00AA0044773A")));
    EXPECT_EQ(g, PF_IID_ISEQUENTIALSTREAM);
    // 0xC1 is 'A' (0x41) with the top bit set. Widened it becomes U+00C1, which is no hex digit; a
    // conversion that lost the top bit would wrongly accept it.
    EXPECT_FALSE(guid_parse(g, bytes("0C733A30-2A1C-11CE-ADE5-00AA0044773\xC1")));
    // The text ends at a zero byte, as the wide text it becomes does.
    EXPECT_TRUE(guid_parse(g, bytes(std::string("0C733A30-2A1C-11CE-ADE5-00AA0044773A\0junk", 41))));
    EXPECT_FALSE(guid_parse(g, String()));
}

TEST(Stream, CarriesAStringsBytesWhole)
{
    std::string data(1 << 20, '\0');
    // As 7 is odd, a run of 256 bytes holds all byte values, zero included. The i / 256 part
    // shifts the next run by one (byte 0 is 0, byte 256 is 1), so a block moved by 256 bytes shows
    // up.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7 + i / 256);
    PfStream* s = nullptr;
    ASSERT_TRUE(stream_on_hglobal(s, bytes(data)));
    ASSERT_NE(s, nullptr);
    // The whole stream, wherever its position stands.
    char skip[10];
    // Moves the position to 10. stream_read_all has to go back to the start, or the first ten
    // bytes would be missing.
    ASSERT_EQ(s->read(skip, 10, nullptr), PF_S_OK);
    String out;
    ASSERT_TRUE(stream_read_all(s, out));
    EXPECT_EQ(str(out), data);
    s->release();
}

TEST(Stream, AnEmptyStringGivesAnEmptyStream)
{
    PfStream* s = nullptr;
    ASSERT_TRUE(stream_on_hglobal(s, String()));
    String out = bytes("left over");
    EXPECT_TRUE(stream_read_all(s, out));
    EXPECT_EQ(out.length, 0);
    s->release();
    // A null stream is answered with false.
    EXPECT_FALSE(stream_read_all(nullptr, out));
}

// A stream that claims a size and delivers less, or a size of 4 GB.
class Liar final : public PfObject<PfStream> {
public:
    explicit Liar(uint64_t size) : size_(size) {}
    uint32_t read(void* buffer, uint32_t n, uint32_t* done) override
    {
        // One byte less than asked, with success reported: for 16 it gives 15, and only the count
        // in done tells. The test for 0 keeps the unsigned subtraction from wrapping.
        const uint32_t give = n > 0 ? n - 1 : 0;
        std::memset(buffer, 'x', give);
        *done = give;
        return PF_S_OK;
    }
    // Succeeds without moving, so the failure under test comes from the size or the read.
    uint32_t seek(int64_t, uint32_t, uint64_t*) override { return PF_S_OK; }
    uint32_t stat(PfStatStg* out, uint32_t) override
    {
        out->size = size_;
        return PF_S_OK;
    }

private:
    uint64_t size_;
};

TEST(Stream, AShortReadOrAHugeSizeFails)
{
    // 16 leads to the short read. 1 << 32 has 32 zero low bits, so cut to 32 bits it would look
    // like an empty stream and succeed.
    for (uint64_t size : {uint64_t{16}, uint64_t{1} << 32}) {
        auto* s = new Liar(size);
        String out = bytes("left over");
        EXPECT_FALSE(stream_read_all(s, out));
        // The old text is gone even though the call failed.
        EXPECT_EQ(out.length, 0);
        s->release();
    }
}

TEST(Variant, TextOfValues)
{
    String out = bytes("left over");
    PfVariant null;
    null.vt = PF_VT_NULL;
    variant_to_text(null, out);
    EXPECT_EQ(out.length, 0);

    PfVariant i4;
    i4.vt = PF_VT_I4;
    i4.i4 = 42;
    variant_to_text(i4, out);
    EXPECT_EQ(str(out), "42");
    variant_to_text_w(i4, out);
    EXPECT_EQ(ustr(out), u"42");

    PfVariant unknown;
    unknown.vt = PF_VT_UNKNOWN;
    // A null interface pointer gives empty text.
    unknown.unknown = nullptr;
    variant_to_text(unknown, out);
    EXPECT_EQ(out.length, 0);

    // 8-bit text keeps each unit's low byte; the wide form keeps the units.
    PfVariant text;
    text.vt = PF_VT_BSTR;
    text.bstr = pf_sys_alloc_string(u"caf\u00E9 \u20AC");
    variant_to_text(text, out);
    // U+00E9 becomes E9 and U+20AC becomes AC, so the euro sign does not survive the 8-bit form.
    EXPECT_EQ(str(out), "caf\xE9 \xAC");
    variant_to_text_w(text, out);
    EXPECT_EQ(ustr(out), u"caf\u00E9 \u20AC");
    // The caller's variant is still whole.
    EXPECT_EQ(pf_sys_string_len(text.bstr), 6u);
    EXPECT_EQ(pf_variant_clear(&text), PF_S_OK);
}

TEST(Text, SmallCapsExactly)
{
    EXPECT_TRUE(text_is_small_caps_w(u"small-caps"));
    // Case, length and blanks all count: nothing is trimmed, and neither a prefix nor a longer
    // word matches.
    for (const char16_t* text : {u"Small-Caps", u"small-caps ", u"small", u"", u"small-capsx"})
        EXPECT_FALSE(text_is_small_caps_w(text));
    EXPECT_FALSE(text_is_small_caps_w(nullptr));
}

} // namespace
