/*
 * Checks how a Windows version record becomes a readable name and a single version bit, and what
 * the queries answer on the running system. The table fills an OsVersionInfo by hand, so
 * os_version_text_of and os_version_bit_of are tried on versions the machine does not have. The
 * later tests read the shared record and the yes-or-no queries, where the program reports itself
 * as Windows 10 on Linux. The last ones cover the session flag and the WOW64 redirection calls.
 */
#include "system/os/kx_os_version.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace kx;

namespace {

std::string text_of(const OsVersionInfo& v)
{
    const String t = os_version_text_of(v);
    return t.data ? std::string(t.data, static_cast<size_t>(t.length)) : "";
}

// A row holds the raw version fields followed by the text and bit expected. The same 6.1 shows how
// much the product type matters: type 1 gives Windows 7 and bit 4096, type 3 gives Windows Server
// 2008 R2 and bit 2048.
struct VersionCase {
    uint32_t platform, major, minor, build;
    uint8_t product_type;
    // Goes before the suite mask. With suite 0x0200 alone, 6.0 is "Home", but with edition 3 it is
    // "Home Premium"; 0 leaves the choice to the suites.
    uint32_t product_info;
    // Several bits can add several words: 0x0080 | 0x0400 | 0x4000 on Server 2003 gives
    // "Datacenter Web Compute Cluster".
    uint16_t suites;
    bool is_64bit;
    // Joined with a blank and trimmed at the end only: " A " after "Windows 98 SE" leaves two
    // blanks before the A and none behind it.
    const char* service_pack;
    const char* text;
    // Not one bit per name: workstation 5.1 and 5.2 share 256, and versions without a name of
    // their own, such as 5.3 or 11.0, give 1. The build can split a name, as Server 2016 gives
    // 0x10000 for 14393 and 0x20000 for 17763.
    uint32_t bit;
};

// platform, major, minor, build, type (1 workstation, 3 server), edition,
// suite mask, 64-bit, service pack.
const VersionCase k_versions[] = {
    {0, 3, 11, 0, 0, 0, 0, false, "", "Windows 3.11", 2},
    {1, 4, 0, 1111, 0, 0, 0, false, "", "Windows 95 OSR2", 4},
    {1, 4, 10, 2222, 0, 0, 0, false, " A ", "Windows 98 SE  A", 8},
    {1, 4, 90, 0, 0, 0, 0, false, "", "Windows ME", 16},
    {1, 5, 1, 0, 0, 0, 0, false, "", "Windows 9x 5.1", 1},
    {2, 3, 51, 0, 1, 0, 0, false, "", "Windows NT 3.51", 32},
    {2, 4, 0, 0, 1, 0, 0, false, "Service Pack 6", "Windows NT 4.0 Service Pack 6", 64},
    {2, 5, 0, 0, 1, 0, 0, false, "", "Windows 2000 Professional", 128},
    {2, 5, 0, 0, 3, 0, 0x0002, false, "", "Windows 2000 Advanced Server", 128},
    {2, 5, 0, 0, 3, 0, 0x0080, false, "", "Windows 2000 Datacenter Server", 128},
    {2, 5, 0, 0, 3, 0, 0, false, "", "Windows 2000 Server", 128},
    {2, 5, 1, 0, 1, 0, 0x0200, false, "Service Pack 3", "Windows XP Home Service Pack 3", 256},
    {2, 5, 1, 0, 1, 0, 0x0040, false, "", "Windows XP Professional Embedded", 256},
    {2, 5, 2, 0, 1, 0, 0, true, "", "Windows XP Professional x64", 256},
    {2, 5, 2, 0, 3, 0, 0x2000 | 0x0002, false, "", "Windows Storage Server 2003 Enterprise", 512},
    {2, 5, 2, 0, 3, 0, 0x0080 | 0x0400 | 0x4000, false, "", "Windows Server 2003 Datacenter Web Compute Cluster", 512},
    {2, 5, 3, 0, 1, 0, 0, false, "", "Windows NT 5.3", 1},
    {2, 6, 0, 0, 1, 0, 0x0200, false, "", "Windows Vista Home", 1024},
    {2, 6, 0, 0, 1, 3, 0x0200, false, "", "Windows Vista Home Premium", 1024},
    {2, 6, 0, 0, 3, 0, 0x0080 | 0x0002, false, "", "Windows Server 2008 Datacenter Enterprise", 2048},
    {2, 6, 1, 0, 1, 48, 0, true, "Service Pack 1", "Windows 7 Professional x64 Service Pack 1", 4096},
    {2, 6, 1, 0, 3, 7, 0x0002, true, "", "Windows Server 2008 R2 Server Standard x64", 2048},
    {2, 6, 2, 0, 1, 0, 0, false, "", "Windows 8", 8192},
    {2, 6, 3, 0, 3, 8, 0, true, "", "Windows Server 2012 R2 Datacenter x64", 16384},
    {2, 6, 4, 0, 1, 0, 0, false, "", "Windows 10 alpha", 32768},
    {2, 6, 9, 0, 1, 19, 0, false, "", "Windows NT 6.9", 1},
    {2, 10, 0, 17763, 1, 48, 0x0100, true, "", "Windows 10 Professional x64", 32768},
    {2, 10, 0, 17763, 3, 7, 0, true, "", "Windows Server 2016 Server Standard x64", 0x20000},
    {2, 10, 0, 14393, 3, 0, 0, false, "", "Windows Server 2016", 0x10000},
    {2, 11, 0, 0, 1, 0, 0, false, "", "Windows NT 11.0", 1},
    {3, 1, 0, 0, 0, 0, 0, false, "", "Windows", 1},
};

TEST(OsVersion, TextsAndBitsOfEveryWindows)
{
    for (const VersionCase& c : k_versions) {
        // A new record for each row, since append_cstr adds to the service pack text already
        // there.
        OsVersionInfo v;
        v.platform_id = c.platform;
        v.major = c.major;
        v.minor = c.minor;
        v.build = c.build;
        v.product_type = c.product_type;
        v.product_info = c.product_info;
        v.suite_mask = c.suites;
        v.is_64bit = c.is_64bit;
        v.service_pack.append_cstr(c.service_pack);
        EXPECT_EQ(text_of(v), c.text) << c.text;
        EXPECT_EQ(os_version_bit_of(v), c.bit) << c.text;
    }
}

TEST(OsVersion, TheLayerLeadsTheText)
{
    OsVersionInfo v;
    v.platform_id = 2;
    v.major = 6;
    v.minor = 1;
    v.product_type = 1;
    // A layer name goes in front, joined by "reporting as"; the Windows name after it is built as
    // usual.
    v.layer.append_cstr("WINE 8.0");
    EXPECT_EQ(text_of(v), "WINE 8.0 reporting as Windows 7");
}

TEST(OsVersion, ThisSystemAnswersWindows10Professional)
{
    const OsVersionInfo& v = os_version_info();
    // Both calls must return the same object, so a reference kept by a caller stays on the one
    // shared record.
    EXPECT_EQ(&v, &os_version_info());
    EXPECT_EQ(v.platform_id, 2u);
    EXPECT_EQ(v.major, 10u);
    EXPECT_EQ(v.minor, 0u);
    EXPECT_EQ(v.build, 19045u);
    const std::string text = text_of(v);
    // rfind from position 0 can match only at the start, so this asks whether the text begins with
    // "Linux ". What follows depends on the machine, which is why just the head and the tail are
    // compared.
    EXPECT_EQ(text.rfind("Linux ", 0), 0u) << text;
    const std::string windows = v.is_64bit ? " reporting as Windows 10 Professional x64" : " reporting as Windows 10 Professional";
    // Stops the test if the text is too short; the unsigned subtraction below would wrap and
    // substr would throw.
    ASSERT_GE(text.size(), windows.size());
    EXPECT_EQ(text.substr(text.size() - windows.size()), windows);
    EXPECT_EQ(os_version_bit(), 32768u);
#if defined(__x86_64__)
    EXPECT_TRUE(os_is_64bit());
#endif
    EXPECT_TRUE(os_is_nt());
    EXPECT_TRUE(os_is_nt5_or_later());
    EXPECT_TRUE(os_is_nt51_or_later());
    EXPECT_TRUE(os_is_nt61_or_later());
    EXPECT_TRUE(os_is_vista_or_later());
    EXPECT_TRUE(os_is_win2000_or_later_any());
    EXPECT_TRUE(os_is_workstation());
    // The "or later" queries hold for 10.0, while those naming one version must not.
    EXPECT_FALSE(os_is_win9x());
    EXPECT_FALSE(os_is_win95());
    EXPECT_FALSE(os_is_vista());
    EXPECT_FALSE(os_is_windows7());
    EXPECT_FALSE(os_suite_enterprise() || os_suite_embedded_nt() || os_suite_datacenter() || os_suite_personal() ||
                 os_suite_blade() || os_suite_storage_server() || os_suite_compute_server());
}

} // namespace

TEST(OsMetrics, EditionsToldByWindowMetricsAreNeverThisSystem)
{
    EXPECT_FALSE(os_is_media_center());
    EXPECT_FALSE(os_is_starter_edition());
    EXPECT_FALSE(os_is_server_r2());
    EXPECT_FALSE(os_is_tablet_pc());
}

TEST(OsMetrics, SessionEndingIsFalseUntilTheWindowSystemSetsIt)
{
    EXPECT_FALSE(session_shutting_down());
    session_shutting_down_set(true);
    EXPECT_TRUE(session_shutting_down());
    // The flag belongs to the whole process, so it is cleared again for the tests that follow.
    session_shutting_down_set(false);
    EXPECT_FALSE(session_shutting_down());
}

TEST(OsWow64, RedirectionCallsSucceedAndChangeNothing)
{
    // Starts non-null, so the null check shows that the disable call wrote the token. The revert
    // call then has to accept that null.
    void* token = reinterpret_cast<void*>(uintptr_t{1});
    EXPECT_TRUE(wow64_redirection_disable(token));
    EXPECT_EQ(token, nullptr);
    EXPECT_TRUE(wow64_redirection_revert(token));
}
