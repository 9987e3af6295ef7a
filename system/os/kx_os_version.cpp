/*
 * Answers which Windows this is from one record, built on the first call and constant afterwards;
 * the shutdown flag is kept apart, in the window layer. os_version_text_of and os_version_bit_of
 * work on whatever record they are given, so they also cover versions the built one is not, and
 * the forms without an argument pass them the cached record. The text is put together from left to
 * right: layer, family name, edition, architecture, service pack. From Windows 6 on the edition
 * comes from product_info, and the suite mask fills in only where that is 0.
 */
#include "system/os/kx_os_version.h"

#include "platform/runtime/pf_system_info.h"
#include "platform/win/pf_win_keys.h"
#include "platform/win/pf_win_metrics.h"

namespace kx {

namespace {

// The built record's mask, 0x0100, has none of these bits, so each os_suite query answers false
// for it.
constexpr uint16_t SUITE_ENTERPRISE = 0x0002;
constexpr uint16_t SUITE_EMBEDDED_NT = 0x0040;
constexpr uint16_t SUITE_DATACENTER = 0x0080;
constexpr uint16_t SUITE_PERSONAL = 0x0200;
constexpr uint16_t SUITE_BLADE = 0x0400;
constexpr uint16_t SUITE_STORAGE_SERVER = 0x2000;
constexpr uint16_t SUITE_COMPUTE_SERVER = 0x4000;
constexpr uint8_t WORKSTATION = 1;

OsVersionInfo build_record()
{
    OsVersionInfo v;
    v.major = 10;
    v.minor = 0;
    v.build = 19045;
    v.platform_id = 2;
    v.suite_mask = 0x0100; // single-user terminal services, as every Windows 10 desktop reports
    v.product_type = WORKSTATION;
    v.product_info = 48; // Professional
    v.processor_architecture = static_cast<uint16_t>(pf_native_architecture());
    // ARM64, numbered 12, leaves this false, so the version text gets no " x64" on such a machine.
    v.is_64bit = v.processor_architecture == 6 || v.processor_architecture == 9;
    char release[256];
    // Without a release text the layer stays empty and the version text begins at "Windows ".
    if (pf_system_release(release, sizeof release) > 0)
        v.layer.append_cstr(release);
    return v;
}

// Each text brings its own leading space, as it is appended straight to the name. Null, for an
// unlisted type such as 0 or 19, means that nothing is appended.
const char* edition_text(uint32_t type)
{
    switch (type) {
    case 1: return " Ultimate";
    case 2: return " Home Basic";
    case 3: return " Home Premium";
    case 4:
    case 10: return " Enterprise";
    case 5: return " Home Basic N";
    case 6: return " Business";
    case 7: return " Server Standard";
    case 8: return " Datacenter";
    case 9: return " Small Business Server";
    case 11: return " Starter";
    case 12: return " Datacenter (core)";
    case 13: return " Server Standard (core)";
    case 14: return " Enterprise (core)";
    case 15: return " Enterprise for Itanium";
    case 16: return " Business N";
    case 17: return " Web Server";
    case 18: return " Cluster Server";
    case 20: return " Storage Server Express";
    case 21: return " Storage Server Standard";
    case 22: return " Storage Server Workgroup";
    case 23: return " Storage Server Enterprise";
    case 24: return " for Windows Essential Server Solutions";
    case 25: return " Small Business Server Premium";
    case 26: return " Home Premium N";
    case 27: return " Enterprise N";
    case 28: return " Ultimate N";
    case 29: return " Web Server (core)";
    case 30: return " Essential Business Server Management Server";
    case 31: return " Essential Business Server Security Server";
    case 32: return " Essential Business Server Messaging Server";
    case 33: return " Server Foundation";
    case 35: return " for Windows Essential Server Solutions (without Hyper-V)";
    case 36: return " Server Standard (without Hyper-V)";
    case 37: return " Server Datacenter (without Hyper-V)";
    case 38: return " Server Enterprise (without Hyper-V)";
    case 39: return " Server Datacenter (without Hyper-V) (core)";
    case 40: return " Server Standard (without Hyper-V) (core)";
    case 41: return " Server Enterprise (without Hyper-V) (core)";
    case 42: return " Hyper-V Server";
    case 43: return " Storage Server Express (core)";
    case 44: return " Storage Server Standard (core)";
    case 45: return " Storage Server Workgroup (core)";
    case 46: return " Storage Server Enterprise (core)";
    case 47: return " Starter N";
    case 48: return " Professional";
    case 49: return " Professional N";
    case 56: return " MultiPoint Server";
    case 57: return " MultiPoint Server (core)";
    case 63: return " Small Business Server Premium (core)";
    case 64: return " Cluster Server (without Hyper-V)";
    default: return nullptr;
    }
}

bool suite(const OsVersionInfo& v, uint16_t bit) { return (v.suite_mask & bit) != 0; }

// The Windows 6 server additions, which only an unknown product type gets.
void append_server_suites(String& t, const OsVersionInfo& v)
{
    // A known type gets its edition from edition_text. Adding the suite as well would name it
    // twice: type 10 with the enterprise bit would read "Server 2008 Enterprise Enterprise".
    if (v.product_info != 0)
        return;
    if (suite(v, SUITE_DATACENTER))
        t.append_cstr(" Datacenter");
    if (suite(v, SUITE_ENTERPRISE))
        t.append_cstr(" Enterprise");
}

// Names a 5.x record. Its edition has to come from the suite mask here, since os_version_text_of
// asks edition_text only from major 6 on.
void append_nt5_name(String& t, const OsVersionInfo& v)
{
    const bool workstation = v.product_type == WORKSTATION;
    switch (v.minor) {
    case 0:
        t.append_cstr("2000");
        // The first match wins: a workstation is Professional whatever its suite bits say.
        t.append_cstr(workstation                          ? " Professional"
                      : suite(v, SUITE_ENTERPRISE)         ? " Advanced Server"
                      : suite(v, SUITE_DATACENTER)         ? " Datacenter Server"
                                                           : " Server");
        break;
    case 1:
        t.append_cstr(suite(v, SUITE_PERSONAL) ? "XP Home" : "XP Professional");
        if (suite(v, SUITE_EMBEDDED_NT))
            t.append_cstr(" Embedded");
        // These three, like os_is_server_r2 below, take no record: they speak for the running
        // system and not for v.
        if (os_is_media_center())
            t.append_cstr(" Media Center");
        if (os_is_starter_edition())
            t.append_cstr(" Starter");
        if (os_is_tablet_pc())
            t.append_cstr(" Tablet PC");
        break;
    case 2:
        // 5.2 is shared by Server 2003 and the 64-bit XP. The caller adds the " x64", which makes
        // this one "Windows XP Professional x64".
        if (workstation && v.is_64bit) {
            t.append_cstr("XP Professional");
            break;
        }
        // The additions below are tested one by one, so several can follow the same name.
        t.append_cstr(suite(v, SUITE_STORAGE_SERVER) ? "Storage Server 2003" : "Server 2003");
        if (os_is_server_r2())
            t.append_cstr(" R2");
        if (suite(v, SUITE_ENTERPRISE))
            t.append_cstr(" Enterprise");
        if (suite(v, SUITE_DATACENTER))
            t.append_cstr(" Datacenter");
        if (suite(v, SUITE_BLADE))
            t.append_cstr(" Web");
        if (suite(v, SUITE_COMPUTE_SERVER))
            t.append_cstr(" Compute Cluster");
        break;
    default:
        // A minor number without a name is given in figures: 5.3 becomes "Windows NT 5.3".
        t.append_format("NT 5.%d", static_cast<int>(v.minor));
        break;
    }
}

void append_nt6_name(String& t, const OsVersionInfo& v)
{
    const bool workstation = v.product_type == WORKSTATION;
    switch (v.minor) {
    case 0:
        if (workstation) {
            t.append_cstr("Vista");
            // The suite bit supplies "Home" only while the type is unknown; type 2 becomes "Vista
            // Home Basic" through edition_text.
            if (v.product_info == 0 && suite(v, SUITE_PERSONAL))
                t.append_cstr(" Home");
        } else {
            t.append_cstr("Server 2008");
            append_server_suites(t, v);
        }
        break;
    case 1:
        if (workstation) {
            t.append_cstr("7");
        } else {
            t.append_cstr("Server 2008 R2");
            append_server_suites(t, v);
        }
        break;
    case 2: t.append_cstr(workstation ? "8" : "Server 2012"); break;
    case 3: t.append_cstr(workstation ? "8.1" : "Server 2012 R2"); break;
    case 4: t.append_cstr("10 alpha"); break;
    default: t.append_format("NT 6.%d", static_cast<int>(v.minor)); break;
    }
}

} // namespace

// The first caller builds the record, and the reference stays valid until the program's static
// objects are destroyed.
const OsVersionInfo& os_version_info()
{
    static const OsVersionInfo record = build_record();
    return record;
}

// For the built record on an AMD64 machine with the layer "Linux 6.1.0" the pieces add up to
// "Linux 6.1.0 reporting as Windows 10 Professional x64".
String os_version_text_of(const OsVersionInfo& v)
{
    String t;
    if (v.layer.length > 0) {
        t.append(v.layer);
        t.append_cstr(" reporting as ");
    }
    t.append_cstr("Windows ");
    switch (v.platform_id) {
    case 0: t.append_format("%d.%d", static_cast<int>(v.major), static_cast<int>(v.minor)); break;
    case 1:
        // The minor number parts the 4.x systems: 0 is 95, 10 is 98 and 90 is ME. The build then
        // tells the second releases, 1111 for 95 OSR2 and 2222 for 98 SE.
        if (v.major != 4)
            t.append_format("9x %d.%d", static_cast<int>(v.major), static_cast<int>(v.minor));
        else if (v.minor < 10)
            t.append_cstr(v.build == 1111 ? "95 OSR2" : "95");
        else if (v.minor < 90)
            t.append_cstr(v.build == 2222 ? "98 SE" : "98");
        else
            t.append_cstr("ME");
        break;
    case 2:
        if (v.major == 5)
            append_nt5_name(t, v);
        else if (v.major == 6)
            append_nt6_name(t, v);
        else if (v.major == 10)
            t.append_cstr(v.product_type == WORKSTATION ? "10" : "Server 2016");
        else
            t.append_format("NT %d.%d", static_cast<int>(v.major), static_cast<int>(v.minor));
        break;
    default: break;
    }
    // Older names carry their edition already, so product_info is left out for them.
    if (v.major >= 6)
        if (const char* edition = edition_text(v.product_info))
            t.append_cstr(edition);
    if (v.is_64bit)
        t.append_cstr(" x64");
    // The space parts the service pack from the rest; with no service pack, trim_right takes it
    // off again.
    t.append_cstr(" ");
    t.append(v.service_pack);
    t.trim_right();
    return t;
}

String os_version_text() { return os_version_text_of(os_version_info()); }

// The tests follow those of os_version_text_of, but the answer is a single bit, so a table can
// hold several versions as an OR of them. 1 stands for a version that has no bit of its own.
uint32_t os_version_bit_of(const OsVersionInfo& v)
{
    const bool workstation = v.product_type == WORKSTATION;
    switch (v.platform_id) {
    case 0: return 2;
    case 1:
        if (v.major != 4)
            return 1;
        // 4.0 gives 4, 4.10 gives 8 and 4.90 gives 16; the second releases share the bit of the
        // first.
        return v.minor < 10 ? 4 : v.minor < 90 ? 8 : 16;
    case 2:
        if (v.major < 4)
            return 32;
        if (v.major == 4)
            return 64;
        // A 5.2 workstation is the 64-bit XP and shares 256 with 5.1, while the 5.2 server gets
        // 512.
        if (v.major == 5)
            return v.minor == 0 ? 128 : v.minor == 1 ? 256 : v.minor == 2 ? (workstation ? 256 : 512) : 1;
        if (v.major == 6) {
            switch (v.minor) {
            // Server 2008 and its R2 share 2048, just as 8 and 8.1 share 8192, so the bit cannot
            // tell these pairs apart.
            case 0: return workstation ? 1024 : 2048;
            case 1: return workstation ? 4096 : 2048;
            case 2:
            case 3: return workstation ? 8192 : 16384;
            case 4: return 32768;
            default: return 1;
            }
        }
        // A 10.0 workstation gets the same 32768 as a 6.4 record. Servers are parted by the build:
        // 17732 gives 0x10000 and 17733 gives 0x20000.
        if (v.major == 10 && v.minor == 0)
            return workstation ? 32768 : v.build < 17733 ? 0x10000 : 0x20000;
        return 1;
    default: return 1;
    }
}

uint32_t os_version_bit() { return os_version_bit_of(os_version_info()); }

bool os_is_64bit() { return os_version_info().is_64bit; }
bool os_is_nt() { return os_version_info().platform_id == 2; }
bool os_is_nt5_or_later() { return os_is_nt() && os_version_info().major >= 5; }
bool os_is_vista_or_later() { return os_is_nt() && os_version_info().major >= 6; }

bool os_is_nt51_or_later()
{
    const OsVersionInfo& v = os_version_info();
    // The minor number counts only within major 5: 10.0 passes by its major, though its minor is
    // 0.
    return v.platform_id == 2 && (v.major > 5 || (v.major == 5 && v.minor >= 1));
}

bool os_is_nt61_or_later()
{
    const OsVersionInfo& v = os_version_info();
    return v.platform_id == 2 && (v.major > 6 || (v.major == 6 && v.minor >= 1));
}

// The platform is not looked at here; a 9x record of major 4 still fails by its number.
bool os_is_win2000_or_later_any() { return os_version_info().major >= 5; }
bool os_is_win9x() { return os_version_info().platform_id == 1 && os_version_info().major == 4; }
bool os_is_win95() { return os_is_win9x() && os_version_info().minor == 0; }

bool os_is_vista()
{
    const OsVersionInfo& v = os_version_info();
    // The product type is needed because Server 2008 is 6.0 as well; os_is_windows7 has the same
    // need, with Server 2008 R2 at 6.1.
    return v.platform_id == 2 && v.major == 6 && v.minor == 0 && v.product_type == WORKSTATION;
}

bool os_is_windows7()
{
    const OsVersionInfo& v = os_version_info();
    return v.platform_id == 2 && v.major == 6 && v.minor == 1 && v.product_type == WORKSTATION;
}

bool os_is_workstation() { return os_version_info().product_type == WORKSTATION; }

bool os_suite_enterprise() { return suite(os_version_info(), SUITE_ENTERPRISE); }
bool os_suite_embedded_nt() { return suite(os_version_info(), SUITE_EMBEDDED_NT); }
bool os_suite_datacenter() { return suite(os_version_info(), SUITE_DATACENTER); }
bool os_suite_personal() { return suite(os_version_info(), SUITE_PERSONAL); }
bool os_suite_blade() { return suite(os_version_info(), SUITE_BLADE); }
bool os_suite_storage_server() { return suite(os_version_info(), SUITE_STORAGE_SERVER); }
bool os_suite_compute_server() { return suite(os_version_info(), SUITE_COMPUTE_SERVER); }

bool os_is_media_center() { return false; }
bool os_is_starter_edition() { return false; }
bool os_is_server_r2() { return false; }
bool os_is_tablet_pc() { return false; }

// One flag, the window layer's: GetSystemMetrics(SM_SHUTTINGDOWN) answers
// it as well.
bool session_shutting_down() { return pf_get_system_metrics(PF_SM_SHUTTINGDOWN) != 0; }
void session_shutting_down_set(bool ending) { pf_session_ending_set(ending); }

bool wow64_redirection_disable(void*& token)
{
    // Nulled so that the caller has a defined value to hand to the revert call.
    token = nullptr;
    return true;
}

bool wow64_redirection_revert(void* token)
{
    (void)token;
    return true;
}

} // namespace kx
