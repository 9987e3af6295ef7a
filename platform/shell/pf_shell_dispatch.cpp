/*
 * Minimises the process's own windows through a COM object. Registration hands the factory to the
 * COM layer; the factory builds an object and answers the query from it.
 */
#include "platform/shell/pf_shell_dispatch.h"

#include "platform/win/pf_win.h"

namespace kx {

namespace {

bool minimise_one(HWND window, LPARAM lparam)
{
    (void)lparam;
    if (pf_is_window_visible(window) && !pf_is_iconic(window))
        (void)pf_show_window(window, PF_SW_MINIMIZE);
    // True keeps the enumeration going, so a skipped window does not end the walk.
    return true;
}

class ShellApplication final : public PfObject<PfShellDispatch> {
public:
    uint32_t minimize_all() override
    {
        (void)pf_enum_windows(minimise_one, 0);
        return PF_S_OK;
    }

protected:
    void* interface_for(const PfGuid& iid) override
    {
        return iid == PF_IID_ISHELLDISPATCH ? static_cast<PfShellDispatch*>(this) : nullptr;
    }
};

uint32_t make_shell_application(const PfGuid& iid, void** out)
{
    auto* app = new ShellApplication();
    const uint32_t hr = app->query(iid, out);
    // Gives up the creator's reference; a successful query has already taken the caller's.
    app->release();
    return hr;
}

} // namespace

void pf_shell_application_class_register()
{
    (void)pf_com_class_register(PF_CLSID_SHELL_APPLICATION, make_shell_application);
}

} // namespace kx
