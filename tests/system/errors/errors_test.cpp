#include "system/errors/kx_errors.h"

#include "platform/runtime/pf_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

using namespace kx;

namespace {

std::u16string wide(const String& s) { return std::u16string(s.data_w(), static_cast<size_t>(s.length / 2)); }
std::string narrow(const String& s) { return s.data ? std::string(s.data, static_cast<size_t>(s.length)) : ""; }

TEST(ErrorText, SpecialCodesAndSystemSentences)
{
    EXPECT_EQ(win32_error_text_w(0).data, nullptr);
    EXPECT_EQ(wide(win32_error_text_w(86)), u"Incorrect password.");
    EXPECT_EQ(wide(win32_error_text_w(2)), u"The file cannot be found.");
    EXPECT_EQ(narrow(win32_error_text(5)), "Access is denied.");
    EXPECT_EQ(win32_error_text_w(424242).data, nullptr);
    for (uint32_t code : {2u, 3u, 5u, 32u, 87u, 183u, pf_error_from_errno(ECONNRESET)}) {
        String t = win32_error_text_w(code);
        ASSERT_GT(t.length, 0) << code;
        const char16_t last = t.data_w()[t.length / 2 - 1];
        EXPECT_TRUE(last != u'\n' && last != u'\r' && last != u' ') << code;
    }
}

TEST(ErrorText, LastErrorOfTheThread)
{
    last_error_set_invalid_parameter();
    EXPECT_EQ(last_error_get(), 87u);
    EXPECT_EQ(narrow(last_error_text()), "A parameter is not valid.");
    EXPECT_EQ(wide(last_error_text_w()), u"A parameter is not valid.");
    last_error_set(6);
    EXPECT_EQ(narrow(last_error_text()), "The handle is not valid.");
    last_error_clear();
    EXPECT_EQ(last_error_text().data, nullptr);
}

} // namespace
