#pragma once
// OLE data objects (IDataObject) and the records they trade in: the form in
// which dragged and dropped data arrives. FORMATETC names a clipboard format
// and the media it may come in; STGMEDIUM carries the data in one of them;
// ReleaseStgMedium frees it.

#include "platform/ole/pf_stream.h"
#include "platform/runtime/pf_global.h"

#include <cstdint>

namespace kx {

inline constexpr PfGuid PF_IID_IDATAOBJECT{0x0000010E, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr PfGuid PF_IID_IENUMFORMATETC{0x00000103, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// Media (TYMED_*).
constexpr uint32_t PF_TYMED_NULL = 0;
constexpr uint32_t PF_TYMED_HGLOBAL = 1;
constexpr uint32_t PF_TYMED_FILE = 2;
constexpr uint32_t PF_TYMED_ISTREAM = 4;
constexpr uint32_t PF_TYMED_ISTORAGE = 8;
// Aspects (DVASPECT_*).
constexpr uint32_t PF_DVASPECT_CONTENT = 1;
// EnumFormatEtc directions.
constexpr uint32_t PF_DATADIR_GET = 1;

struct PfFormatEtc {
    uint16_t format = 0;   // cfFormat
    void* target = nullptr; // ptd: no target device here
    uint32_t aspect = PF_DVASPECT_CONTENT;
    int32_t index = -1;
    uint32_t tymed = 0;     // the media asked for or offered
};

struct PfStgMedium {
    uint32_t tymed = PF_TYMED_NULL;
    pf_global* hglobal = nullptr; // with TYMED_HGLOBAL
    PfStream* stream = nullptr;   // with TYMED_ISTREAM
    // When set, releasing the medium releases it instead of freeing the
    // block (pUnkForRelease).
    PfUnknown* release_owner = nullptr;
};

class PfEnumFormatEtc : public PfUnknown {
public:
    // Up to count records from the current position; PF_S_OK when all
    // were had, PF_S_FALSE when fewer (*fetched, when not null, says how
    // many).
    virtual uint32_t next(uint32_t count, PfFormatEtc* out, uint32_t* fetched) = 0;

protected:
    ~PfEnumFormatEtc() = default;
};

class PfDataObject : public PfUnknown {
public:
    // The data of a format in one of the media asked for, handed to the
    // caller, who releases it.
    virtual uint32_t get_data(const PfFormatEtc& format, PfStgMedium* out) = 0;
    // The formats on offer (direction PF_DATADIR_GET).
    virtual uint32_t enum_format_etc(uint32_t direction, PfEnumFormatEtc** out) = 0;

protected:
    ~PfDataObject() = default;
};

// Frees a medium's data (or releases its owner) and clears the record.
void pf_release_stg_medium(PfStgMedium* medium);

} // namespace kx
