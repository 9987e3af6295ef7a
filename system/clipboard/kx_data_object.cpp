/*
 * Asks an OLE data object which formats it offers, copies one format's bytes out of it, and builds
 * a storage medium from bytes for the opposite direction. Reading copies into a String and then
 * releases the medium, so out doesn't depend on the object afterwards. Building hands a new block
 * or stream to the caller through the medium, which owns it from then on.
 */
#include "system/clipboard/kx_data_object.h"

#include "system/ole/kx_ole.h"
#include "system/process/kx_memory.h"

#include <cstring>

namespace kx {

bool data_object_has_format(PfDataObject* object, uint32_t format)
{
    PfEnumFormatEtc* formats = nullptr;
    if (!object || pf_hr_failed(object->enum_format_etc(PF_DATADIR_GET, &formats)) || !formats)
        return false;
    bool found = false;
    // The bound ends the loop even for an enumerator that never reports its end.
    for (int i = 0; i < 100 && !found; ++i) {
        PfFormatEtc f;
        uint32_t fetched = 0;
        if (formats->next(1, &f, &fetched) != PF_S_OK || fetched != 1)
            break;
        found = f.format == format;
    }
    formats->release();
    return found;
}

bool data_object_get(PfDataObject* object, uint32_t format, String& out)
{
    out.clear();
    if (!object)
        return false;
    PfFormatEtc f;
    f.format = uint16_t(format);
    f.aspect = PF_DVASPECT_CONTENT;
    f.index = -1;
    f.tymed = PF_TYMED_HGLOBAL | PF_TYMED_ISTREAM;
    PfStgMedium medium;
    if (pf_hr_failed(object->get_data(f, &medium)))
        return false;
    bool ok = false;
    if (medium.tymed == PF_TYMED_HGLOBAL)
        ok = global_to_string(medium.hglobal, out);
    else if (medium.tymed == PF_TYMED_ISTREAM)
        ok = stream_read_all(medium.stream, out);
    // Also needed when the copy failed or the medium is of another kind: get_data succeeded, so
    // the medium has to be released here.
    pf_release_stg_medium(&medium);
    return ok;
}

bool stgmedium_from_string(PfStgMedium& medium, const String& data)
{
    // Saved first, because the reset on the next line wipes the request that both branches test.
    const uint32_t asked = medium.tymed;
    medium = PfStgMedium();
    if (asked & PF_TYMED_HGLOBAL) {
        GlobalBlock block = global_alloc(data.length);
        if (void* p = block ? global_lock(block) : nullptr) {
            if (data.length > 0)
                std::memcpy(p, data.data, size_t(data.length));
            (void)global_unlock(block);
            medium.tymed = PF_TYMED_HGLOBAL;
            medium.hglobal = block;
            return true;
        }
        if (block)
            (void)pf_global_free(block);
    }
    if (asked & PF_TYMED_ISTREAM) {
        PfStream* stream = nullptr;
        if (stream_on_hglobal(stream, data)) {
            medium.tymed = PF_TYMED_ISTREAM;
            medium.stream = stream;
            return true;
        }
    }
    return false;
}

} // namespace kx
