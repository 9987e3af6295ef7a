// The bounce lists used from several threads at once: the first use loads
// each list once while other threads search it, and every thread gets the
// same answers.

#include "client/bounce.h"

#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace kx;
using namespace ostrel;

namespace {

TEST(BounceThreads, FirstUseFromManyThreads)
{
    const std::string folder = test_world::temp_folder("ostrel-bounce-threads-");
    std::ofstream(folder + "/" + BOUNCE_STRINGS_FILE, std::ios::binary) << "user unknown\r\nno such user\r\n";
    std::ofstream(folder + "/" + SOFT_BOUNCE_FILE, std::ios::binary) << "mailbox full\r\n";
    bounce_folder_set(folder.c_str());
    bounce_lists_forget();
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&wrong, t] {
            for (int i = 0; i < 200; ++i) {
                const bool hard = bounce_text_is_hard(String::from_cstr("550 User Unknown here"), String());
                const bool soft = bounce_text_is_soft(String::from_cstr("452 MAILBOX FULL"), String());
                const bool none = bounce_text_is_hard(String::from_cstr("all is well"), String());
                if (!hard || !soft || none)
                    wrong.fetch_add(1);
                if (t == 0 && i == 100)
                    bounce_lists_forget(); // read again while others search
            }
        });
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(wrong.load(), 0);
    bounce_folder_set(nullptr);
    bounce_lists_forget();
    (void)std::system(("rm -rf '" + folder + "'").c_str());
}

} // namespace
