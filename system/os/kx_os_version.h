#pragma once
// The Windows the program believes it runs on.
//
// The program's reports and compatibility tables speak of Windows versions.
// Linux answers them with one fixed record, built once on first use: Windows
// 10.0 build 19045 (NT platform 2, workstation, product type 48
// "Professional", no service pack, suite mask 0x100), with the machine's
// own processor architecture and the kernel's name as the layer it runs
// under. docs/platform.md records the choice.

#include "core/string/kx_string.h"

#include <cstdint>

namespace kx {

struct OsVersionInfo {
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t build = 0;
    uint32_t platform_id = 0; // 0 Win32s, 1 Windows 9x, 2 NT
    String service_pack;      // "Service Pack 1", or empty
    uint16_t service_pack_major = 0;
    uint16_t service_pack_minor = 0;
    uint16_t suite_mask = 0;
    uint8_t product_type = 0;      // 1 workstation, 2 domain controller, 3 server
    uint32_t product_info = 0;     // the edition (Windows 6 and later), e.g. 48 Professional
    uint16_t processor_architecture = 0; // Windows' numbering: 9 AMD64, 6 IA64, 12 ARM64 ...
    bool is_64bit = false;         // the architecture is IA64 or AMD64
    // The layer the program runs under, which begins the version text with
    // it and " reporting as ": "WINE 8.0" under WINE, "Linux 6.1.0" here.
    String layer;
};

// The cached record. Built on first use without a lock: its first use is
// during start-up on the GUI thread.
const OsVersionInfo& os_version_info();

// "Windows 10 Professional x64" and the like, after the layer's prefix.
String os_version_text();
String os_version_text_of(const OsVersionInfo& v);
// One bit per Windows version for compatibility tables (32768 for Windows
// 10 workstations).
uint32_t os_version_bit();
uint32_t os_version_bit_of(const OsVersionInfo& v);

bool os_is_64bit();
bool os_is_nt();
bool os_is_nt5_or_later();
bool os_is_vista_or_later();
bool os_is_nt51_or_later();
bool os_is_nt61_or_later();
bool os_is_win2000_or_later_any();
bool os_is_win9x();
bool os_is_win95();
bool os_is_vista();
bool os_is_windows7();
bool os_is_workstation();

bool os_suite_enterprise();
bool os_suite_embedded_nt();
bool os_suite_datacenter();
bool os_suite_personal();
bool os_suite_blade();
bool os_suite_storage_server();
bool os_suite_compute_server();

// The editions Windows tells by window metrics (media center 87, starter
// 88, Server 2003 R2 89, tablet PC 86): none is this system's, so each is
// false.
bool os_is_media_center();
bool os_is_starter_edition();
bool os_is_server_r2();
bool os_is_tablet_pc();

// The user's session is ending (the system is shutting down or the user
// logging off). False until the window system, told by the session's end,
// sets it.
bool session_shutting_down();
void session_shutting_down_set(bool ending);

// Windows turns off the file-system redirection of a 32-bit program on a
// 64-bit Windows around access to the system folder. Nothing redirects a
// program's file names here, so both succeed and change nothing (the token
// is null).
bool wow64_redirection_disable(void*& token);
bool wow64_redirection_revert(void* token);

} // namespace kx
