/*
 * Checks length-prefixed UTF-16 strings and the variants that carry them. Test values start in
 * make, which sets the type, and the test then fills in the matching member before
 * pf_variant_change_type reads it. Text results are compared through text_of and released with
 * pf_variant_clear. The last test counts references through g_refs, which Counted updates
 * alongside its base class.
 */
#include "platform/ole/pf_variant.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <string>

using namespace kx;

namespace {

// The length comes from pf_sys_string_len rather than a search for a terminator, so zeros inside
// the text take part in comparisons.
std::u16string text_of(PfBstr s) { return std::u16string(s, pf_sys_string_len(s)); }

TEST(PfBstr, CarriesItsByteLengthBeforeTheText)
{
    // The count is passed explicitly because the literal holds a zero after its first letter.
    // Three units of two bytes give the prefix of 6 checked below.
    PfBstr s = pf_sys_alloc_string_len(u"a\0b", 3);
    ASSERT_NE(s, nullptr);
    uint32_t bytes = 0;
    std::memcpy(&bytes, reinterpret_cast<char*>(s) - 4, 4);
    EXPECT_EQ(bytes, 6u);
    EXPECT_EQ(pf_sys_string_len(s), 3u); // the zero inside counts
    EXPECT_EQ(s[3], 0);
    pf_sys_free_string(s);

    s = pf_sys_alloc_string(u"text");
    EXPECT_EQ(text_of(s), u"text");
    pf_sys_free_string(s);
    EXPECT_EQ(pf_sys_alloc_string(nullptr), nullptr);
    EXPECT_EQ(pf_sys_string_len(nullptr), 0u);
    pf_sys_free_string(nullptr);
    // With no source text, the requested count still sets the length: two zero units, not an empty
    // string.
    s = pf_sys_alloc_string_len(nullptr, 2);
    EXPECT_EQ(text_of(s), std::u16string(2, u'\0'));
    pf_sys_free_string(s);
    // 0x80000000 units of two bytes are 2^32 bytes, one more than a 32-bit prefix can express, so
    // the allocation must give null.
    EXPECT_EQ(pf_sys_alloc_string_len(nullptr, 0x80000000u), nullptr);
}

PfVariant make(uint16_t vt)
{
    PfVariant v;
    v.vt = vt;
    return v;
}

TEST(PfVariant, ValuesBecomeTextAsWindowsWritesThem)
{
    struct Case {
        PfVariant v;
        uint16_t flags;
        std::u16string text;
    };
    auto i4 = [](int32_t x) { PfVariant v = make(PF_VT_I4); v.i4 = x; return v; };
    // Doubles are expected with at most 15 significant digits, so 1.0 / 3 ends after fifteen
    // threes. Exponents have a sign and at least two digits, and negative zero loses its sign.
    auto r8 = [](double x) { PfVariant v = make(PF_VT_R8); v.r8 = x; return v; };
    // Floats stop at 7 significant digits: FLT_MAX, about 3.4028235E+38, becomes 3.402823E+38.
    auto r4 = [](float x) { PfVariant v = make(PF_VT_R4); v.r4 = x; return v; };
    auto boolean = [](int16_t x) { PfVariant v = make(PF_VT_BOOL); v.boolean = x; return v; };
    PfVariant i1 = make(PF_VT_I1);
    i1.i1 = -128;
    PfVariant ui1 = make(PF_VT_UI1);
    ui1.ui1 = 255;
    PfVariant i2 = make(PF_VT_I2);
    i2.i2 = -32768;
    PfVariant ui2 = make(PF_VT_UI2);
    ui2.ui2 = 65535;
    PfVariant ui4 = make(PF_VT_UI4);
    ui4.ui4 = 4294967295u;
    PfVariant i8 = make(PF_VT_I8);
    i8.i8 = INT64_MIN;
    PfVariant ui8 = make(PF_VT_UI8);
    ui8.ui8 = UINT64_MAX;
    // PF_VT_INT has its value in the i4 member, the same one PF_VT_I4 uses.
    PfVariant int_ = make(PF_VT_INT);
    int_.i4 = -5;
    const Case cases[] = {
        {make(PF_VT_EMPTY), 0, u""},
        {i4(42), 0, u"42"},
        {i4(-7), 0, u"-7"},
        {i1, 0, u"-128"},
        {ui1, 0, u"255"},
        {i2, 0, u"-32768"},
        {ui2, 0, u"65535"},
        {ui4, 0, u"4294967295"},
        {i8, 0, u"-9223372036854775808"},
        {ui8, 0, u"18446744073709551615"},
        {int_, 0, u"-5"},
        {r8(1.5), 0, u"1.5"},
        {r8(0.1), 0, u"0.1"},
        {r8(1.0 / 3), 0, u"0.333333333333333"},
        {r8(1e20), 0, u"1E+20"},
        {r8(-2.5e-7), 0, u"-2.5E-07"},
        {r8(-0.0), 0, u"0"},
        {r4(1.0f / 3), 0, u"0.3333333"},
        {r4(FLT_MAX), 0, u"3.402823E+38"},
        {boolean(PF_VARIANT_TRUE), 0, u"-1"},
        {boolean(PF_VARIANT_FALSE), 0, u"0"},
        {boolean(PF_VARIANT_TRUE), PF_VARIANT_ALPHABOOL, u"True"},
        {boolean(PF_VARIANT_FALSE), PF_VARIANT_ALPHABOOL, u"False"},
    };
    for (const Case& c : cases) {
        PfVariant out;
        ASSERT_EQ(pf_variant_change_type(&out, &c.v, c.flags, PF_VT_BSTR), PF_S_OK) << c.v.vt;
        EXPECT_EQ(out.vt, PF_VT_BSTR);
        EXPECT_EQ(text_of(out.bstr), c.text) << c.v.vt;
        EXPECT_EQ(pf_variant_clear(&out), PF_S_OK);
        EXPECT_EQ(out.vt, PF_VT_EMPTY);
    }
}

TEST(PfVariant, ChangesThatCannotBeMadeLeaveTheTargetAlone)
{
    PfVariant target;
    target.vt = PF_VT_BSTR;
    target.bstr = pf_sys_alloc_string(u"old");
    // Null is a known type that has no text form, hence a mismatch; 99 is no known type, hence the
    // different error below.
    const PfVariant null = make(PF_VT_NULL);
    EXPECT_EQ(pf_variant_change_type(&target, &null, 0, PF_VT_BSTR), PF_DISP_E_TYPEMISMATCH);
    PfVariant i4 = make(PF_VT_I4);
    EXPECT_EQ(pf_variant_change_type(&target, &i4, 0, PF_VT_R8), PF_DISP_E_TYPEMISMATCH);
    const PfVariant unknown_type = make(99);
    EXPECT_EQ(pf_variant_change_type(&target, &unknown_type, 0, PF_VT_BSTR), PF_DISP_E_BADVARTYPE);
    EXPECT_EQ(pf_variant_change_type(&target, &i4, 0, 99), PF_DISP_E_BADVARTYPE);
    EXPECT_EQ(pf_variant_change_type(nullptr, &i4, 0, PF_VT_BSTR), PF_E_INVALIDARG);
    EXPECT_EQ(target.vt, PF_VT_BSTR);
    EXPECT_EQ(text_of(target.bstr), u"old");

    // In place: the variant's own text is copied before it is freed.
    ASSERT_EQ(pf_variant_change_type(&target, &target, 0, PF_VT_BSTR), PF_S_OK);
    EXPECT_EQ(text_of(target.bstr), u"old");
    i4.i4 = 9;
    // Source and target are one variant, so the number 9 must be read before the string result
    // replaces it.
    ASSERT_EQ(pf_variant_change_type(&i4, &i4, 0, PF_VT_BSTR), PF_S_OK);
    EXPECT_EQ(text_of(i4.bstr), u"9");
    EXPECT_EQ(pf_variant_clear(&i4), PF_S_OK);
    EXPECT_EQ(pf_variant_clear(&target), PF_S_OK);
    PfVariant bad = make(99);
    EXPECT_EQ(pf_variant_clear(&bad), PF_DISP_E_BADVARTYPE);
}

int g_refs = 0;

class Counted final : public PfObject<PfUnknown> {
public:
    uint32_t add_ref() override
    {
        ++g_refs;
        return PfObject::add_ref();
    }
    uint32_t release() override
    {
        --g_refs;
        return PfObject::release();
    }
};

TEST(PfVariant, HoldsAReferenceToItsObject)
{
    auto* object = new Counted;
    // The reference that comes with new does not pass through add_ref, so the counter is set by
    // hand.
    g_refs = 1;
    PfVariant v = make(PF_VT_UNKNOWN);
    v.unknown = object;
    // This reference belongs to v, and clearing v gives it back.
    object->add_ref();
    PfVariant copy;
    ASSERT_EQ(pf_variant_change_type(&copy, &v, 0, PF_VT_UNKNOWN), PF_S_OK);
    // Three holders: the creator, v and copy.
    EXPECT_EQ(g_refs, 3);
    PfVariant text;
    // A refused conversion must not keep a reference, or the count after both clears would be
    // above 1.
    EXPECT_EQ(pf_variant_change_type(&text, &v, 0, PF_VT_BSTR), PF_DISP_E_TYPEMISMATCH);
    EXPECT_EQ(pf_variant_clear(&copy), PF_S_OK);
    EXPECT_EQ(pf_variant_clear(&v), PF_S_OK);
    EXPECT_EQ(g_refs, 1);
    object->release();
}

} // namespace
