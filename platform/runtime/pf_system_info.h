#pragma once
// What the running system says of itself.

#include <cstddef>

namespace kx {

// The kernel's name and release ("Linux 6.1.0-18-amd64") into buf, always
// terminated when size > 0; its length, 0 when unknown.
size_t pf_system_release(char* buf, size_t size);

// The machine's processor architecture in Windows' numbering
// (PROCESSOR_ARCHITECTURE_*): 0 x86, 5 ARM, 9 AMD64 (x86-64), 12 ARM64,
// 0xFFFF anything else.
unsigned pf_native_architecture();

// Whether the user works from another machine (Windows' SM_REMOTESESSION):
// the session came over SSH (SSH_CONNECTION or SSH_CLIENT set) or through
// an xrdp remote desktop (XRDP_SESSION set).
bool pf_remote_session();

} // namespace kx
