/*
 * Wraps OLE start-up, GUID texts, streams over memory and the text of variants so that callers
 * need not handle COM results. One process-wide flag ties ole_initialize to ole_uninitialize,
 * which also runs at exit. Small helpers fetch and narrow COM's UTF-16 text for the GUID and
 * variant functions, and guid_parse only widens its text and leaves the checks to guid_parse_w.
 */
#include "system/ole/kx_ole.h"
#include "system/process/kx_memory.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace kx {

namespace {

// Set by the first successful initialisation. Only the GUI thread changes
// it; atomic so that a stray reader elsewhere is no data race.
std::atomic<bool> g_ole_ready{false};

// A GUID text is 38 units with its braces.
constexpr int k_guid_text_units = 38;

// The static runs atexit a single time, even when OLE is initialised again after an uninitialise.
void register_exit_once()
{
    static const bool registered = std::atexit(ole_uninitialize) == 0;
    (void)registered;
}

void text_from_units(const char16_t* units, int n, String& out)
{
    char* p = out.set_length(n);
    for (int i = 0; i < n; ++i)
        p[i] = static_cast<char>(units[i] & 0xFF);
}

// The variant's text as a BSTR in *text (to be freed by the caller); false
// for VT_NULL and for a value that does not convert.
bool variant_text(const PfVariant& value, PfVariant* text)
{
    if (value.vt == PF_VT_NULL)
        return false;
    return !pf_hr_failed(pf_variant_change_type(text, &value, 0, PF_VT_BSTR));
}

} // namespace

bool ole_initialize()
{
    if (g_ole_ready.load(std::memory_order_relaxed))
        return true;
    uint32_t hr;
    try {
        hr = pf_ole_initialize();
    } catch (...) {
        return false;
    }
    if (hr != PF_S_OK) {
        // The thread was initialised already: every initialisation, S_FALSE
        // included, is balanced by one uninitialisation.
        if (hr == PF_S_FALSE)
            pf_ole_uninitialize();
        return false;
    }
    g_ole_ready.store(true, std::memory_order_relaxed);
    register_exit_once();
    return true;
}

void ole_uninitialize()
{
    // The exchange lets one call through per initialisation: the exit handler does nothing after
    // an explicit uninitialise.
    if (!g_ole_ready.exchange(false, std::memory_order_relaxed))
        return;
    try {
        pf_ole_uninitialize();
    } catch (...) {
    }
}

bool guid_create(PfGuid& out) { return !pf_hr_failed(pf_co_create_guid(&out)); }

bool guid_new_text(String& out)
{
    PfGuid guid;
    if (!guid_create(guid)) {
        out.clear();
        return false;
    }
    guid_text(guid, out);
    return true;
}

void guid_text(const PfGuid& guid, String& out)
{
    char16_t units[k_guid_text_units + 1];
    const int n = pf_string_from_guid2(guid, units, k_guid_text_units + 1);
    // The count includes the closing zero: 39 gives 38 units of text, and 0, a failure, gives an
    // empty text.
    text_from_units(units, n > 0 ? n - 1 : 0, out);
}

bool guid_parse_w(PfGuid& out, const char16_t* text)
{
    if (!text || !text[0])
        return false;
    int n = 0;
    // Stops at 39 at the latest, enough to tell that a text is too long without running through
    // all of it.
    while (text[n] && n <= k_guid_text_units)
        ++n;
    if (n > k_guid_text_units)
        return false;
    // Room for 38 units, two added braces and the zero. A bare text of 36 units becomes 38 here.
    char16_t braced[k_guid_text_units + 3];
    int at = 0;
    if (text[0] != u'{')
        braced[at++] = u'{';
    std::memcpy(braced + at, text, static_cast<size_t>(n) * sizeof(char16_t));
    at += n;
    if (text[n - 1] != u'}')
        braced[at++] = u'}';
    braced[at] = 0;
    return pf_clsid_from_string(braced, &out) == PF_S_OK;
}

bool guid_parse(PfGuid& out, const String& text)
{
    // 39 units and a zero fit, so an overlong text keeps one unit too many and guid_parse_w
    // refuses it, instead of taking a shortened text for a GUID.
    char16_t wide[k_guid_text_units + 2];
    int n = 0;
    while (n < text.length && text.data[n] && n <= k_guid_text_units) {
        wide[n] = static_cast<unsigned char>(text.data[n]);
        ++n;
    }
    wide[n] = 0;
    return guid_parse_w(out, wide);
}

bool stream_on_hglobal(PfStream*& stream, const String& text)
{
    stream = nullptr;
    pf_global* block = nullptr;
    // Ownership of the block passes to the stream only on success, so the failure path below still
    // has to free it.
    if (text.length > 0 && !(block = global_from_string(text)))
        return false;
    // The stream owns the copy: nothing else holds a handle to it.
    if (pf_hr_failed(pf_create_stream_on_hglobal(block, true, &stream))) {
        (void)pf_global_free(block);
        stream = nullptr;
        return false;
    }
    return true;
}

bool stream_read_all(PfStream* stream, String& out)
{
    out.clear();
    if (!stream)
        return false;
    PfStatStg stat;
    if (pf_hr_failed(stream->stat(&stat, PF_STATFLAG_NONAME)) || stat.size >> 32 != 0)
        return false;
    if (stat.size == 0)
        return true;
    // A String holds at most KX_ALL - 2 bytes.
    if (stat.size > static_cast<uint64_t>(KX_ALL - 2))
        return false;
    // The stream may come in at any position. After a successful read it stands at its end.
    if (pf_hr_failed(stream->seek(0, PF_STREAM_SEEK_SET, nullptr)))
        return false;
    const auto size = static_cast<uint32_t>(stat.size);
    char* p = out.set_length_or_null(static_cast<int>(size));
    uint32_t done = 0;
    // A short read can still be reported as success, so the count is compared as well.
    if (!p || pf_hr_failed(stream->read(p, size, &done)) || done != size) {
        out.clear();
        return false;
    }
    return true;
}

void variant_to_text(const PfVariant& value, String& out)
{
    PfVariant text;
    if (!variant_text(value, &text)) {
        out.clear();
        return;
    }
    // The length comes from the BSTR itself, so zero units inside the text are kept.
    text_from_units(text.bstr, static_cast<int>(pf_sys_string_len(text.bstr)), out);
    (void)pf_variant_clear(&text);
}

void variant_to_text_w(const PfVariant& value, String& out)
{
    PfVariant text;
    if (!variant_text(value, &text)) {
        out.clear();
        return;
    }
    out.set_w(text.bstr, static_cast<int>(pf_sys_string_len(text.bstr)));
    (void)pf_variant_clear(&text);
}

bool text_is_small_caps_w(const char16_t* text)
{
    static constexpr char16_t k_small_caps[] = u"small-caps";
    if (!text)
        return false;
    int i = 0;
    for (; k_small_caps[i]; ++i)
        if (text[i] != k_small_caps[i])
            return false;
    // The match is exact: "small" already failed in the loop at its closing zero, and
    // "small-caps2" fails here.
    return text[i] == 0;
}

} // namespace kx
