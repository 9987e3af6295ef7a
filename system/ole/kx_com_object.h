#pragma once
// ComObject: a holder that creates a COM object by class id and hands out
// its interfaces. It owns one reference to the object, given up by release,
// by a new creation and when the holder goes. Holders live on the GUI
// thread, where OLE is initialised.

#include "platform/ole/pf_com.h"

#include <cstdint>

namespace kx {

// Shell.Application, the shell's automation object.
inline constexpr PfGuid CLSID_SHELL_APPLICATION{
    0x13709620, 0xC279, 0x11CE, {0xA4, 0x9E, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

class ComObject {
public:
    ComObject() = default;
    ~ComObject() { release(); }
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    // Creates the object of the class id with the context: false without a
    // class id (OLE untouched) or when the creation fails. OLE is
    // initialised first (a failure there does not stop the attempt), and an
    // object held before is released.
    bool create();
    bool create_clsid(const PfGuid& id);
    bool create_in(const PfGuid& id, uint32_t context);
    // Shell.Application in in-process, local and remote servers (21).
    bool create_shell_application();
    // The held object's interface iid into out (a new reference for the
    // caller); out is nulled first, and false without an object or when the
    // object lacks the interface.
    bool query(const PfGuid& iid, void** out);
    void release();

    PfGuid clsid{};                       // all zero when none is set
    PfUnknown* unknown = nullptr;         // the created object, or null
    uint32_t context = PF_CLSCTX_ALL;     // CLSCTX values
};

} // namespace kx
