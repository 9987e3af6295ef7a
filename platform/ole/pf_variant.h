#pragma once
// BSTR and VARIANT: the counted UTF-16 strings and tagged values COM
// interfaces pass, and the conversion of a value to text.

#include "platform/ole/pf_com.h"

#include <cstdint>

namespace kx {

// A BSTR points at UTF-16 units with a terminating zero, preceded by their
// length in bytes (u32), as Windows lays it out; null reads as empty.
using PfBstr = char16_t*;

// SysAllocStringLen: a copy of n units of src (zeroed units for a null
// src); null when there is no memory.
[[nodiscard]] PfBstr pf_sys_alloc_string_len(const char16_t* src, uint32_t n);
// SysAllocString: a copy of a zero-terminated text; null for null.
[[nodiscard]] PfBstr pf_sys_alloc_string(const char16_t* src);
void pf_sys_free_string(PfBstr s);
// SysStringLen: its length in units, 0 for null.
uint32_t pf_sys_string_len(PfBstr s);

// The value types (VARTYPE) our variants hold.
enum PfVarType : uint16_t {
    PF_VT_EMPTY = 0,
    PF_VT_NULL = 1,
    PF_VT_I2 = 2,
    PF_VT_I4 = 3,
    PF_VT_R4 = 4,
    PF_VT_R8 = 5,
    PF_VT_BSTR = 8,
    PF_VT_BOOL = 11,
    PF_VT_UNKNOWN = 13,
    PF_VT_I1 = 16,
    PF_VT_UI1 = 17,
    PF_VT_UI2 = 18,
    PF_VT_UI4 = 19,
    PF_VT_I8 = 20,
    PF_VT_UI8 = 21,
    PF_VT_INT = 22,
    PF_VT_UINT = 23,
};

constexpr int16_t PF_VARIANT_TRUE = -1;
constexpr int16_t PF_VARIANT_FALSE = 0;
// A change-type flag: a Boolean becomes "True" / "False" instead of its
// number.
constexpr uint16_t PF_VARIANT_ALPHABOOL = 0x2;

// VARIANT: a type and a value. A variant owns its BSTR and holds one
// reference to its PfUnknown; pf_variant_clear gives them up.
struct PfVariant {
    uint16_t vt = PF_VT_EMPTY;
    union {
        int8_t i1;
        uint8_t ui1;
        int16_t i2;
        uint16_t ui2;
        int32_t i4;
        uint32_t ui4;
        int64_t i8 = 0;
        uint64_t ui8;
        float r4;
        double r8;
        int16_t boolean; // PF_VARIANT_TRUE or PF_VARIANT_FALSE
        PfBstr bstr;
        PfUnknown* unknown;
    };
};

// VariantInit: empty, without freeing anything.
void pf_variant_init(PfVariant* v);
// VariantClear: frees the BSTR or releases the object, then empty.
// PF_DISP_E_BADVARTYPE (and nothing changed) for a type we do not know.
uint32_t pf_variant_clear(PfVariant* v);
// VariantChangeType: dest (which may be src) takes src's value as type vt.
// To PF_VT_BSTR: numbers as Windows writes them in English (United States):
// integers in decimal, R4 and R8 in up to 7 and 15 significant digits with
// "E+XX" exponents, Booleans as "-1" / "0" ("True" / "False" with
// PF_VARIANT_ALPHABOOL), empty as an empty text. A change to src's own type
// copies it. Every other change, VT_NULL to text included, fails with
// PF_DISP_E_TYPEMISMATCH; on failure dest is unchanged.
uint32_t pf_variant_change_type(PfVariant* dest, const PfVariant* src, uint16_t flags, uint16_t vt);

} // namespace kx
