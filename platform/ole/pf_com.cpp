#include "platform/ole/pf_com.h"

#include "platform/runtime/pf_random.h"
#include "platform/threads/pf_thread.h"

#include <cstdlib>
#include <new>

namespace kx {

namespace {

// Trivially destructible, so it is still readable by handlers that run at
// exit after the thread's own objects are gone.
thread_local int t_ole_count = 0;

struct ClassEntry {
    PfGuid clsid;
    PfClassMake make;
};

// Our classes are a handful of stand-ins; the table never grows.
constexpr int k_class_max = 32;
pf_lock g_class_lock;
ClassEntry g_classes[k_class_max]; // under g_class_lock
int g_class_count = 0;

int hex_value(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return -1;
}

// n hexadecimal digits at text; false when one is not a digit.
bool read_hex(const char16_t* text, int n, uint32_t* out)
{
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) {
        const int d = hex_value(text[i]);
        if (d < 0)
            return false;
        v = v << 4 | static_cast<uint32_t>(d);
    }
    *out = v;
    return true;
}

bool parse_braced(const char16_t* s, PfGuid* out)
{
    // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}: braces at 0 and 37, hyphens at
    // 9, 14, 19 and 24, the terminator at 38.
    for (int i = 0; i < 38; ++i)
        if (s[i] == 0)
            return false;
    if (s[0] != u'{' || s[9] != u'-' || s[14] != u'-' || s[19] != u'-' || s[24] != u'-' ||
        s[37] != u'}' || s[38] != 0)
        return false;
    uint32_t v[11];
    if (!read_hex(s + 1, 8, &v[0]) || !read_hex(s + 10, 4, &v[1]) || !read_hex(s + 15, 4, &v[2]))
        return false;
    constexpr int k_byte_at[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 8; ++i)
        if (!read_hex(s + k_byte_at[i], 2, &v[3 + i]))
            return false;
    out->data1 = v[0];
    out->data2 = static_cast<uint16_t>(v[1]);
    out->data3 = static_cast<uint16_t>(v[2]);
    for (int i = 0; i < 8; ++i)
        out->data4[i] = static_cast<uint8_t>(v[3 + i]);
    return true;
}

PfClassMake class_find(const PfGuid& clsid)
{
    PfClassMake make = nullptr;
    pf_lock_enter(&g_class_lock);
    for (int i = 0; i < g_class_count && !make; ++i)
        if (g_classes[i].clsid == clsid)
            make = g_classes[i].make;
    pf_lock_leave(&g_class_lock);
    return make;
}

} // namespace

uint32_t pf_co_create_guid(PfGuid* out)
{
    if (!out)
        return PF_E_POINTER;
    if (!pf_random_bytes(out, sizeof *out))
        return PF_E_FAIL;
    // RFC 4122 version 4 and variant 10, as Windows' random GUIDs carry.
    out->data3 = static_cast<uint16_t>((out->data3 & 0x0FFF) | 0x4000);
    out->data4[0] = static_cast<uint8_t>((out->data4[0] & 0x3F) | 0x80);
    return PF_S_OK;
}

int pf_string_from_guid2(const PfGuid& guid, char16_t* out, int size)
{
    if (!out || size < 39)
        return 0;
    static const char k_digits[] = "0123456789ABCDEF";
    int at = 0;
    auto put_hex = [&](uint32_t v, int digits) {
        for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
            out[at++] = static_cast<char16_t>(k_digits[(v >> shift) & 0xF]);
    };
    out[at++] = u'{';
    put_hex(guid.data1, 8);
    out[at++] = u'-';
    put_hex(guid.data2, 4);
    out[at++] = u'-';
    put_hex(guid.data3, 4);
    out[at++] = u'-';
    put_hex(guid.data4[0], 2);
    put_hex(guid.data4[1], 2);
    out[at++] = u'-';
    for (int i = 2; i < 8; ++i)
        put_hex(guid.data4[i], 2);
    out[at++] = u'}';
    out[at++] = 0;
    return at;
}

uint32_t pf_clsid_from_string(const char16_t* text, PfGuid* out)
{
    if (!out)
        return PF_E_INVALIDARG;
    *out = PF_GUID_NULL;
    if (!text)
        return PF_S_OK;
    PfGuid guid;
    if (!parse_braced(text, &guid))
        return PF_CO_E_CLASSSTRING;
    *out = guid;
    return PF_S_OK;
}

uint32_t pf_ole_initialize() { return t_ole_count++ == 0 ? PF_S_OK : PF_S_FALSE; }

void pf_ole_uninitialize()
{
    if (t_ole_count > 0)
        --t_ole_count;
}

int pf_ole_thread_count() { return t_ole_count; }

void* pf_co_task_mem_alloc(size_t size) { return std::malloc(size ? size : 1); }

void pf_co_task_mem_free(void* block) { std::free(block); }

bool pf_com_class_register(const PfGuid& clsid, PfClassMake make)
{
    if (!make)
        return false;
    bool added = false;
    pf_lock_enter(&g_class_lock);
    bool known = false;
    for (int i = 0; i < g_class_count && !known; ++i)
        known = g_classes[i].clsid == clsid;
    if (!known && g_class_count < k_class_max) {
        g_classes[g_class_count++] = ClassEntry{clsid, make};
        added = true;
    }
    pf_lock_leave(&g_class_lock);
    return added;
}

void pf_com_class_unregister(const PfGuid& clsid)
{
    pf_lock_enter(&g_class_lock);
    for (int i = 0; i < g_class_count; ++i)
        if (g_classes[i].clsid == clsid) {
            g_classes[i] = g_classes[--g_class_count];
            break;
        }
    pf_lock_leave(&g_class_lock);
}

uint32_t pf_co_create_instance(const PfGuid& clsid, PfUnknown* outer, uint32_t context,
                               const PfGuid& iid, void** out)
{
    if (!out)
        return PF_E_POINTER;
    *out = nullptr;
    if (t_ole_count == 0)
        return PF_CO_E_NOTINITIALIZED;
    if (outer)
        return PF_CLASS_E_NOAGGREGATION;
    const PfClassMake make = (context & PF_CLSCTX_INPROC_SERVER) ? class_find(clsid) : nullptr;
    if (!make)
        return PF_REGDB_E_CLASSNOTREG;
    try {
        const uint32_t hr = make(iid, out);
        if (pf_hr_failed(hr))
            *out = nullptr;
        return hr;
    } catch (const std::bad_alloc&) {
        *out = nullptr;
        return PF_E_OUTOFMEMORY;
    } catch (...) {
        *out = nullptr;
        return PF_E_UNEXPECTED;
    }
}

} // namespace kx
