// The single-byte tables are built on first use by whichever thread asks
// first; threads that ask at the same time all get whole tables.

#include "core/string/kx_string.h"
#include "core/text/kx_codepage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace kx;

namespace {

TEST(CodePageThreads, TablesBuiltWhileOthersConvert)
{
    const int codepages[] = {1250, 1251, 1253, 1254, 437, 850, 866, 28592, 28595, 20866, 37, 500};
    std::atomic<int> failures{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            while (!go.load())
                std::this_thread::yield();
            for (int round = 0; round < 3; ++round) {
                for (int k = 0; k < 12; ++k) {
                    const int codepage = codepages[(k + t) % 12];
                    char all[256];
                    for (int b = 0; b < 256; ++b)
                        all[b] = static_cast<char>(b);
                    String w, back;
                    if (!multibyte_to_wide(all, 256, w, codepage) || w.length != 512 ||
                        !wide_string_to_multibyte(w, back, codepage, "?", 0) || back.length != 256)
                        ++failures;
                    // Every byte that is a character comes back as itself,
                    // or as the lower byte of the same character.
                    for (int b = 0; b < 256; ++b)
                        if (w.data_w()[b] != 0xFFFD && static_cast<unsigned char>(back.data[b]) > b)
                            ++failures;
                }
            }
        });
    }
    go = true;
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
}

} // namespace
