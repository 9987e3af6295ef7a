// Message files opened by the program.

#include "client/email_association.h"

#include "client/email_client.h"
#include "core/containers/kx_vector.h"
#include "system/assoc/kx_assoc.h"
#include "window/kx_window_base.h"

namespace ostrel {

using namespace kx;

namespace {

// The program run again with "/a" and the extension associates it.
constexpr const char k_rerun[] = "/a\"%1\"";
// The dialog and the direct call pass the same class, backup and description, so both work on one
// registration whichever way it was reached.
constexpr const char k_class[] = "Quorvanta Ostrel";
constexpr const char k_backup[] = "Ostrel Backup";
constexpr const char k_description[] = "Email Message";

HWND owner()
{
    // main_window is a void pointer, so this cast holds only while a WindowBase pointer was stored
    // there. Without a main window the owner is a null handle.
    auto* main = static_cast<WindowBase*>(email_client().main_window);
    return main ? main->hwnd_get() : HWND(0);
}

} // namespace

bool email_association_apply(const String& extension, int flags)
{
    return associate_extension(owner(), k_rerun, k_class, k_backup, k_description, uint32_t(flags), extension);
}

void email_association_dialog()
{
    Vector<String> offered;
    offered.add(String::from_cstr("EML"));
    offered.add(String::from_cstr("MSG"));
    association_dialog(owner(), k_rerun, k_class, k_backup, k_description, 16, offered, nullptr, nullptr);
}

} // namespace ostrel
