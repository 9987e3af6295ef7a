#pragma once
// What the X11 backend's tests share: the display the fixture started
// (display-start), a backend running on it for each test, and a second
// connection of the test's own to look at what reached the server.

#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/runtime/pf_global.h"

namespace x11_test {

// The display the fixture started (":N"), also put into DISPLAY for the
// tools the tests run; "" (and the test fails, saying why) when there is
// none.
std::string display_name();

// Runs check until it answers true or the time is up (a bound for a
// server that never answers, not a timing the test relies on); pump, when
// given, runs between the checks (a message loop's turn).
bool wait_until(const std::function<bool()>& check, const std::function<void()>& pump = nullptr,
                std::chrono::milliseconds limit = std::chrono::seconds(10));

// Runs a tool (argv without the closing null) and answers what it wrote
// on standard output; "" when it could not run or failed.
std::string run_tool(std::initializer_list<const char*> args);

// A test with the backend running on the fixture's display and a
// connection of its own (observer) to the same server.
class BackendTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    Display* observer = nullptr;
};

// Clipboard and drop data as bytes: a global block's content, UTF-16 LE
// text with its terminating zero, and a DROPFILES record (wide names) of
// the paths.
std::string bytes_of(kx::pf_global* block);
std::string utf16le(const std::u16string& text);
std::string hdrop(const std::vector<std::u16string>& paths);

}  // namespace x11_test
