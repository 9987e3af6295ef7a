// The request calls under ThreadSanitizer, without a server: the per-URL
// status cache asked from many threads at once, and requests on their
// worker threads from several callers at once. Every request fails at
// connecting (a refused port). Detached requests are left to the peer
// tests: nothing joins them, so the program's exit would race with them.

#include "net/kx_http_request.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace kx;

namespace {

String wide(const std::string& ascii)
{
    std::u16string units(ascii.begin(), ascii.end());
    String out;
    out.set_w(units.data(), static_cast<int>(units.size()));
    return out;
}

TEST(HttpRequestThreads, StatusCacheFromManyThreads)
{
    std::vector<String> urls;
    for (int i = 0; i < 4; ++i)
        urls.push_back(wide("http://127.0.0.1:1/threads-" + std::to_string(i)));
    std::vector<int> answers(8 * 4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 4; ++i)
                answers[t * 4 + i] = http_url_status(urls[(i + t) % 4], nullptr);
        });
    for (std::thread& t : threads)
        t.join();
    for (int answer : answers)
        EXPECT_EQ(answer, HTTP_ERROR_CONNECT);
}

TEST(HttpRequestThreads, WorkersFromSeveralCallers)
{
    std::vector<int> answers(4, 0);
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t)
        callers.emplace_back([&, t] {
            String result;
            answers[t] = http_request_with_dialog(nullptr, "http://127.0.0.1:1/", &result, HTTP_DIALOG_NONE, "T",
                                                  "X", nullptr, nullptr, nullptr, nullptr);
        });
    for (std::thread& t : callers)
        t.join();
    for (int answer : answers)
        EXPECT_EQ(answer, HTTP_ERROR_CONNECT);
}

} // namespace
