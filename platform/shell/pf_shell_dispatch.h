#pragma once
// Shell.Application, the shell's automation object, a COM class of ours
// with the one IShellDispatch call the program makes: MinimizeAll.
//
// Windows' MinimizeAll minimises every window on the desktop. Here the
// windows this process owns are minimised (each visible top-level window
// that is not already); the windows of other programs belong to the
// desktop's window manager, which no call of ours reaches.

#include "platform/ole/pf_com.h"

#include <cstdint>

namespace kx {

inline constexpr PfGuid PF_CLSID_SHELL_APPLICATION{
    0x13709620, 0xC279, 0x11CE, {0xA4, 0x9E, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
inline constexpr PfGuid PF_IID_ISHELLDISPATCH{
    0xD8F015C0, 0xC278, 0x11CE, {0xA4, 0x9E, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

class PfShellDispatch : public PfUnknown {
public:
    virtual uint32_t minimize_all() = 0;

protected:
    ~PfShellDispatch() = default;
};

// Adds Shell.Application to the classes pf_co_create_instance makes (done
// once; later calls change nothing).
void pf_shell_application_class_register();

} // namespace kx
