/*
 * Checks how error codes become sentences, and how the last error and errno are set, read and
 * cleared. Texts come in an 8-bit and a UTF-16 form, and a code without a sentence gives a string
 * with null data. COM results that wrap a Win32 code take the path of that code. The last error
 * and errno outlive a test, so the tests that read them set or clear them first.
 */
#include "system/errors/kx_errors.h"

#include "platform/runtime/pf_error.h"
#include "tests/support/string_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

using namespace kx;

namespace {

using test_world::ustr;
// Null data must not reach the std::string constructor, so no text reads as an empty string here;
// tests that care about the difference look at data itself.
std::string narrow(const String& s) { return s.data ? std::string(s.data, static_cast<size_t>(s.length)) : ""; }

TEST(ErrorText, SpecialCodesAndSystemSentences)
{
    EXPECT_EQ(win32_error_text_w(0).data, nullptr);
    EXPECT_EQ(ustr(win32_error_text_w(86)), u"Incorrect password.");
    EXPECT_EQ(ustr(win32_error_text_w(2)), u"The file cannot be found.");
    EXPECT_EQ(narrow(win32_error_text(5)), "Access is denied.");
    EXPECT_EQ(win32_error_text_w(424242).data, nullptr);
    for (uint32_t code : {2u, 3u, 5u, 32u, 87u, 183u, pf_error_from_errno(ECONNRESET)}) {
        String t = win32_error_text_w(code);
        ASSERT_GT(t.length, 0) << code;
        // The length is in bytes, so half of it less one is the last unit. The ASSERT before it
        // keeps the index from falling below zero.
        const char16_t last = t.data_w()[t.length / 2 - 1];
        EXPECT_TRUE(last != u'\n' && last != u'\r' && last != u' ') << code;
    }
}

TEST(ErrorText, LastErrorOfTheThread)
{
    last_error_set_invalid_parameter();
    EXPECT_EQ(last_error_get(), 87u);
    EXPECT_EQ(narrow(last_error_text()), "A parameter is not valid.");
    EXPECT_EQ(ustr(last_error_text_w()), u"A parameter is not valid.");
    last_error_set(6);
    EXPECT_EQ(narrow(last_error_text()), "The handle is not valid.");
    last_error_clear();
    EXPECT_EQ(last_error_text().data, nullptr);
}

TEST(ErrorText, ComResults)
{
    // A Win32 result reads as its Win32 code; any other as the whole code.
    EXPECT_EQ(ustr(hresult_error_text_w(0x80070005)), ustr(win32_error_text_w(5)));
    // The low 16 bits carry the Win32 code: 0x80070002 gives 2. In the last check they are 0,
    // which has no text.
    EXPECT_EQ(narrow(hresult_error_text(0x80070002)), narrow(win32_error_text(2)));
    EXPECT_EQ(ustr(hresult_error_text_w(PF_E_FAIL)), u"Unspecified error");
    EXPECT_EQ(ustr(hresult_error_text_w(PF_E_UNEXPECTED)), ustr(win32_error_text_w(PF_E_UNEXPECTED)));
    EXPECT_EQ(hresult_error_text_w(0x80070000).data, nullptr);
}

TEST(ErrorText, EveryCodeTheWrappersSetHasASentence)
{
    for (uint32_t code : {PF_ERROR_ACCESS_DENIED, PF_ERROR_INVALID_HANDLE, PF_ERROR_INVALID_PARAMETER,
                          PF_ERROR_CALL_NOT_IMPLEMENTED, PF_ERROR_INVALID_NAME, PF_ERROR_RESOURCE_NAME_NOT_FOUND,
                          PF_E_FAIL, PF_E_UNEXPECTED}) {
        const String t = win32_error_text_w(code);
        ASSERT_GT(t.length, 0) << code;
        const char16_t last = t.data_w()[t.length / 2 - 1];
        EXPECT_TRUE(last != u'\n' && last != u'\r' && last != u' ') << code;
    }
}

TEST(ErrorText, DefaultNotFoundOnlyWhenNothingIsSet)
{
    // The default fills in only for a last error of 0; the 5 set afterwards must survive.
    last_error_clear();
    last_error_default_not_found();
    EXPECT_EQ(last_error_get(), 1814u);
    last_error_set(5);
    last_error_default_not_found();
    EXPECT_EQ(last_error_get(), 5u);
    errno = ERANGE;
    EXPECT_EQ(errno_value(), ERANGE);
    errno_clear();
    EXPECT_EQ(errno, 0);
}

} // namespace
