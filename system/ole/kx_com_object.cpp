/*
 * Creates a COM object from a class id and lends out its interfaces. The longer creation forms
 * store their arguments in the members and end in create(), so a class id or context once given
 * also holds for later calls.
 */
#include "system/ole/kx_com_object.h"

#include "system/ole/kx_ole.h"

namespace kx {

bool ComObject::create()
{
    if (clsid == PF_GUID_NULL)
        return false;
    (void)ole_initialize();
    // The old object goes before the new one is asked for, so a failed creation leaves the holder
    // empty.
    release();
    void* object = nullptr;
    const uint32_t hr = pf_co_create_instance(clsid, nullptr, context, PF_IID_IUNKNOWN, &object);
    if (pf_hr_failed(hr))
        return false;
    unknown = static_cast<PfUnknown*>(object);
    return true;
}

bool ComObject::create_clsid(const PfGuid& id)
{
    clsid = id;
    return create();
}

bool ComObject::create_in(const PfGuid& id, uint32_t context_in)
{
    context = context_in;
    return create_clsid(id);
}

bool ComObject::create_shell_application()
{
    return create_in(CLSID_SHELL_APPLICATION,
                     PF_CLSCTX_INPROC_SERVER | PF_CLSCTX_LOCAL_SERVER | PF_CLSCTX_REMOTE_SERVER);
}

bool ComObject::query(const PfGuid& iid, void** out)
{
    if (!out)
        return false;
    *out = nullptr;
    if (unknown)
        (void)unknown->query(iid, out);
    return *out != nullptr;
}

void ComObject::release()
{
    // Nulled before the call, so that a nested release finds nothing to give up twice.
    PfUnknown* object = unknown;
    unknown = nullptr;
    if (!object)
        return;
    // A fault inside an object's release is caught, as for every COM call.
    try {
        object->release();
    } catch (...) {
    }
}

} // namespace kx
