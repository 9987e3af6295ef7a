#pragma once
// A small COM of our own: reference-counted interfaces, GUIDs, the per-thread
// OLE initialisation, task memory and a table of the classes we make.
//
// Only classes this program provides can be created; there is no registry
// of outside COM servers, so any other class id fails with
// PF_REGDB_E_CLASSNOTREG, Windows' "class not registered". Results are COM
// results (the PF_S_* and PF_E_* enumerators of PfError).

#include "platform/runtime/pf_error.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace kx {

// A GUID in Windows' layout: data1 to data3 little-endian, then eight bytes,
// so its 16 bytes in memory are the bytes Windows stores.
struct PfGuid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];

    friend bool operator==(const PfGuid&, const PfGuid&) = default;
};
static_assert(sizeof(PfGuid) == 16);

inline constexpr PfGuid PF_GUID_NULL{};
inline constexpr PfGuid PF_IID_IUNKNOWN{0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr PfGuid PF_IID_ISEQUENTIALSTREAM{
    0x0C733A30, 0x2A1C, 0x11CE, {0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3A}};
inline constexpr PfGuid PF_IID_ISTREAM{0x0000000C, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// Class contexts (CLSCTX). Every class of ours is an in-process server.
constexpr uint32_t PF_CLSCTX_INPROC_SERVER = 0x1;
constexpr uint32_t PF_CLSCTX_INPROC_HANDLER = 0x2;
constexpr uint32_t PF_CLSCTX_LOCAL_SERVER = 0x4;
constexpr uint32_t PF_CLSCTX_REMOTE_SERVER = 0x10;
constexpr uint32_t PF_CLSCTX_ALL = 23;

// The IUnknown contract: query hands out a new reference to the interface
// iid names (out nulled and PF_E_NOINTERFACE when there is none); add_ref and
// release return the new count, and the object goes when it reaches 0.
class PfUnknown {
public:
    virtual uint32_t query(const PfGuid& iid, void** out) = 0;
    virtual uint32_t add_ref() = 0;
    virtual uint32_t release() = 0;

protected:
    ~PfUnknown() = default; // only release ends an object
};

// The body of an object of ours that implements Interface (PfUnknown or an
// interface derived from it): a count any thread may change, starting at 1
// for the creator, and a query that answers IUnknown and what
// interface_for gives.
template <class Interface>
class PfObject : public Interface {
public:
    PfObject(const PfObject&) = delete;
    PfObject& operator=(const PfObject&) = delete;

    uint32_t query(const PfGuid& iid, void** out) override
    {
        if (!out)
            return PF_E_POINTER;
        void* p = iid == PF_IID_IUNKNOWN ? static_cast<PfUnknown*>(this) : interface_for(iid);
        *out = p;
        if (!p)
            return PF_E_NOINTERFACE;
        add_ref();
        return PF_S_OK;
    }
    uint32_t add_ref() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
    uint32_t release() override
    {
        // acq_rel: every use of the object by a thread that let go happens
        // before the deletion by the thread that let go last.
        const uint32_t left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    PfObject() = default;
    virtual ~PfObject() = default;
    // This object as the interface iid names, or null; IUnknown is answered
    // before this is asked.
    virtual void* interface_for(const PfGuid& iid)
    {
        (void)iid;
        return nullptr;
    }

private:
    std::atomic<uint32_t> refs_{1};
};

// CoCreateGuid: a random (version 4) GUID. PF_E_FAIL when the random source
// fails.
uint32_t pf_co_create_guid(PfGuid* out);
// StringFromGUID2: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case
// with its terminating zero into out; 39 (the units written) or 0 when size
// is below 39.
int pf_string_from_guid2(const PfGuid& guid, char16_t* out, int size);
// CLSIDFromString: a GUID text in braces, hexadecimal digits of either case,
// nothing after the closing brace. A null text gives the null GUID; any
// other text (Windows would look up a program id in its registry, which we
// do not have) PF_CO_E_CLASSSTRING with out set to the null GUID.
uint32_t pf_clsid_from_string(const char16_t* text, PfGuid* out);

// OleInitialize / OleUninitialize, counted per thread: PF_S_OK for the
// thread's first call, PF_S_FALSE for each further one; every call, S_FALSE
// included, is balanced by one uninitialisation. An uninitialisation on a
// thread that is not initialised does nothing.
uint32_t pf_ole_initialize();
void pf_ole_uninitialize();
// The calling thread's count of initialisations.
int pf_ole_thread_count();

// CoTaskMemAlloc / CoTaskMemFree: a block of size bytes (a zero size gives
// a block too); null when there is no memory. Freeing null does nothing.
[[nodiscard]] void* pf_co_task_mem_alloc(size_t size);
void pf_co_task_mem_free(void* block);

// Makes an object of a class of ours: the new object's interface iid with a
// reference for the caller in out (PF_E_NOINTERFACE when it has none).
using PfClassMake = uint32_t (*)(const PfGuid& iid, void** out);
// Adds a class of ours to the table CoCreateInstance reads; false when the
// class id is already there.
bool pf_com_class_register(const PfGuid& clsid, PfClassMake make);
void pf_com_class_unregister(const PfGuid& clsid);

// CoCreateInstance. out is nulled first; PF_E_POINTER for a null out,
// PF_CO_E_NOTINITIALIZED on a thread that has not initialised OLE,
// PF_CLASS_E_NOAGGREGATION for an outer object, PF_REGDB_E_CLASSNOTREG for a
// class that is not ours or a context without in-process servers. A fault
// inside the class's constructor is caught: PF_E_OUTOFMEMORY for an
// allocation failure, else PF_E_UNEXPECTED.
uint32_t pf_co_create_instance(const PfGuid& clsid, PfUnknown* outer, uint32_t context,
                               const PfGuid& iid, void** out);

} // namespace kx
