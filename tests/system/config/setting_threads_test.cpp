// Worker threads read current values while the GUI thread replaces them:
// every read is a whole value, old or new.

#include "system/config/kx_setting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace kx {
namespace {

// One reader thread fetches settings 0 and 1 in a loop while the test's own thread rewrites each
// of them 2000 times, alternating between two known values; a read that matches neither is
// counted.
TEST(SettingThreads, ReadersSeeWholeValuesWhileTheGuiThreadWrites)
{
    setting_table_clear();
    setting_define("DNS_Address", "DNS address", Var("1.1.1.1"), "", "", SETTING_ESCAPED);
    setting_define("DNS_Timeout", "DNS time-out", Var(30.0), "", "", SETTING_THOUSANDTHS);
    // Gives both settings a current value before the reader starts: the 30.0 defined in
    // thousandths becomes 30000.0, one of the two numbers accepted below.
    settings_reset_all();
    std::atomic<bool> done{false};
    std::atomic<int> odd{0};
    std::thread reader([&] {
        while (!done.load()) {
            String a = setting_get_string(0);
            if (!a.equals_cstr("1.1.1.1") && !a.equals_cstr("10.20.30.40;10.20.30.41;10.20.30.42"))
                ++odd;
            const double t = setting_get_double(1);
            if (t != 30000.0 && t != 5000.0)
                ++odd;
        }
    });
    for (int i = 0; i < 2000; ++i) {
        setting_write(0, SETTING_WRITE_NO_STORE | SETTING_WRITE_NO_BROADCAST,
                      Var(i % 2 ? "1.1.1.1" : "10.20.30.40;10.20.30.41;10.20.30.42"));
        setting_write(1, SETTING_WRITE_NO_STORE | SETTING_WRITE_NO_BROADCAST, Var(i % 2 ? 30000.0 : 5000.0));
    }
    // The reader leaves its loop only on this flag, so it must be set before join.
    done = true;
    reader.join();
    EXPECT_EQ(odd.load(), 0);
    setting_table_clear();
}

} // namespace
} // namespace kx
