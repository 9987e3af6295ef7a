/*
 * Builds and frees length-prefixed UTF-16 strings, and clears tagged values or converts them to
 * text. A conversion checks both type tags, builds its result in a local value, and only then
 * clears the destination and stores the result there, so a failed one leaves the destination as it
 * was. Text results come from one allocator, which puts the byte count in front of the pointer it
 * hands out; the length and free routines step back over that count. No state is shared between
 * calls.
 */
#include "platform/ole/pf_variant.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kx {

namespace {

// Keeps the byte arithmetic within 32 bits: at the limit of 2147483643 units the text takes
// 4294967286 bytes, and the 4-byte count and 2-byte terminator bring that to 4294967292.
constexpr uint32_t k_bstr_max_units = (UINT32_MAX - 8) / 2;

// The start of the malloc block, 4 bytes before the text. s must not be null; callers check first.
char* bstr_base(PfBstr s) { return reinterpret_cast<char*>(s) - sizeof(uint32_t); }

// ASCII text (a number's) as a new BSTR.
PfBstr bstr_from_ascii(const char* text)
{
    const auto n = static_cast<uint32_t>(std::strlen(text));
    PfBstr s = pf_sys_alloc_string_len(nullptr, n);
    if (s)
        for (uint32_t i = 0; i < n; ++i)
            s[i] = static_cast<char16_t>(static_cast<unsigned char>(text[i]));
    return s;
}

// A real number as oleaut32 writes it: %.<digits>G, and a negative zero
// (a '-' followed by only zeros and points) as "0".
PfBstr bstr_from_real(double value, int digits)
{
    char buf[64];
    // The digit count hides float noise: 0.1f widened to double prints as "0.1" with 7 digits, but
    // would give "0.100000001490116" with 15.
    std::snprintf(buf, sizeof buf, "%.*G", digits, value);
    if (buf[0] == '-' && std::strspn(buf + 1, "0.") == std::strlen(buf + 1))
        return bstr_from_ascii("0");
    return bstr_from_ascii(buf);
}

// Gates both clearing and conversion. A type added here that owns something also needs its release
// in pf_variant_clear and its copy in pf_variant_change_type.
bool type_known(uint16_t vt)
{
    switch (vt) {
    case PF_VT_EMPTY:
    case PF_VT_NULL:
    case PF_VT_I2:
    case PF_VT_I4:
    case PF_VT_R4:
    case PF_VT_R8:
    case PF_VT_BSTR:
    case PF_VT_BOOL:
    case PF_VT_UNKNOWN:
    case PF_VT_I1:
    case PF_VT_UI1:
    case PF_VT_UI2:
    case PF_VT_UI4:
    case PF_VT_I8:
    case PF_VT_UI8:
    case PF_VT_INT:
    case PF_VT_UINT:
        return true;
    default:
        return false;
    }
}

// src's value as a new BSTR in *out; a failure result leaves *out null.
uint32_t text_of(const PfVariant& src, uint16_t flags, PfBstr* out)
{
    *out = nullptr;
    // The longest integer text, "-9223372036854775808", takes 20 characters and a zero.
    char buf[32];
    switch (src.vt) {
    case PF_VT_EMPTY:
        *out = pf_sys_alloc_string_len(nullptr, 0);
        break;
    // A null BSTR has length 0 and so becomes a new empty string, not null; a null *out at the end
    // can then only mean a failed allocation.
    case PF_VT_BSTR:
        *out = pf_sys_alloc_string_len(src.bstr, pf_sys_string_len(src.bstr));
        break;
    case PF_VT_I1:
        std::snprintf(buf, sizeof buf, "%d", src.i1);
        *out = bstr_from_ascii(buf);
        break;
    case PF_VT_UI1:
        std::snprintf(buf, sizeof buf, "%u", src.ui1);
        *out = bstr_from_ascii(buf);
        break;
    case PF_VT_I2:
        std::snprintf(buf, sizeof buf, "%d", src.i2);
        *out = bstr_from_ascii(buf);
        break;
    case PF_VT_UI2:
        std::snprintf(buf, sizeof buf, "%u", src.ui2);
        *out = bstr_from_ascii(buf);
        break;
    case PF_VT_I4:
    case PF_VT_INT:
        std::snprintf(buf, sizeof buf, "%d", src.i4);
        *out = bstr_from_ascii(buf);
        break;
    case PF_VT_UI4:
    case PF_VT_UINT:
        std::snprintf(buf, sizeof buf, "%u", src.ui4);
        *out = bstr_from_ascii(buf);
        break;
    case PF_VT_I8:
        std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(src.i8));
        *out = bstr_from_ascii(buf);
        break;
    case PF_VT_UI8:
        std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(src.ui8));
        *out = bstr_from_ascii(buf);
        break;
    case PF_VT_R4:
        *out = bstr_from_real(src.r4, 7);
        break;
    case PF_VT_R8:
        *out = bstr_from_real(src.r8, 15);
        break;
    case PF_VT_BOOL:
        if (flags & PF_VARIANT_ALPHABOOL)
            *out = bstr_from_ascii(src.boolean ? "True" : "False");
        else {
            std::snprintf(buf, sizeof buf, "%d", src.boolean);
            *out = bstr_from_ascii(buf);
        }
        break;
    default:
        // VT_NULL and VT_UNKNOWN are known types without a text form, so they end here as a
        // mismatch.
        return type_known(src.vt) ? PF_DISP_E_TYPEMISMATCH : PF_DISP_E_BADVARTYPE;
    }
    return *out ? PF_S_OK : PF_E_OUTOFMEMORY;
}

} // namespace

PfBstr pf_sys_alloc_string_len(const char16_t* src, uint32_t n)
{
    if (n > k_bstr_max_units)
        return nullptr;
    const uint32_t bytes = n * 2;
    auto* base = static_cast<char*>(std::malloc(sizeof(uint32_t) + bytes + sizeof(char16_t)));
    if (!base)
        return nullptr;
    // For three units the block is 12 bytes: the count 6, the units, then the zero, which the
    // count leaves out.
    std::memcpy(base, &bytes, sizeof bytes);
    auto* s = reinterpret_cast<PfBstr>(base + sizeof(uint32_t));
    if (src)
        std::memcpy(s, src, bytes);
    else
        std::memset(s, 0, bytes);
    s[n] = 0;
    return s;
}

PfBstr pf_sys_alloc_string(const char16_t* src)
{
    if (!src)
        return nullptr;
    uint32_t n = 0;
    while (src[n])
        ++n;
    return pf_sys_alloc_string_len(src, n);
}

void pf_sys_free_string(PfBstr s)
{
    if (s)
        std::free(bstr_base(s));
}

uint32_t pf_sys_string_len(PfBstr s)
{
    if (!s)
        return 0;
    uint32_t bytes;
    // Read from the prefix, not by scanning, so zero units inside the text count too.
    std::memcpy(&bytes, bstr_base(s), sizeof bytes);
    return bytes / 2;
}

void pf_variant_init(PfVariant* v)
{
    v->vt = PF_VT_EMPTY;
    // The widest member, so that the pointers read as null as well.
    v->i8 = 0;
}

uint32_t pf_variant_clear(PfVariant* v)
{
    if (!v)
        return PF_E_INVALIDARG;
    if (!type_known(v->vt))
        return PF_DISP_E_BADVARTYPE;
    if (v->vt == PF_VT_BSTR)
        pf_sys_free_string(v->bstr);
    else if (v->vt == PF_VT_UNKNOWN && v->unknown)
        v->unknown->release();
    // Leaves nothing to free twice: a second clear finds an empty value.
    pf_variant_init(v);
    return PF_S_OK;
}

uint32_t pf_variant_change_type(PfVariant* dest, const PfVariant* src, uint16_t flags, uint16_t vt)
{
    if (!dest || !src)
        return PF_E_INVALIDARG;
    if (!type_known(src->vt) || !type_known(vt))
        return PF_DISP_E_BADVARTYPE;
    PfVariant result;
    // Tested before the same-type case, so BSTR to BSTR duplicates the text and the two variants
    // never share one block.
    if (vt == PF_VT_BSTR) {
        PfBstr text;
        const uint32_t hr = text_of(*src, flags, &text);
        if (pf_hr_failed(hr))
            return hr;
        result.vt = PF_VT_BSTR;
        result.bstr = text;
    } else if (vt == src->vt) {
        if (dest == src)
            return PF_S_OK;
        result = *src;
        // The new reference is taken before dest is cleared; if dest held the last one to the same
        // object, clearing first would destroy it.
        if (vt == PF_VT_UNKNOWN && result.unknown)
            result.unknown->add_ref();
    } else {
        return PF_DISP_E_TYPEMISMATCH;
    }
    (void)pf_variant_clear(dest);
    *dest = result;
    return PF_S_OK;
}

} // namespace kx
