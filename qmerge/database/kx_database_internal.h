#pragma once
// What the database layer's sources share: ODBC's constants and small
// conversions between String and std::string.

#include "core/string/kx_string.h"

#include <string>

namespace kx::dbi {

constexpr int16_t k_success = 0;
constexpr int16_t k_success_with_info = 1;
constexpr int16_t k_no_data = 100;
constexpr int16_t k_error = -1;
constexpr int16_t k_invalid_handle = -2;
constexpr int k_nts = -3;
constexpr long k_null_data = -1;
constexpr long k_no_total = -4;

constexpr uint16_t k_close = 0; // SQLFreeStmt
constexpr uint16_t k_drop = 1;
constexpr uint16_t k_unbind = 2;

constexpr int16_t k_handle_dbc = 2;
constexpr int16_t k_handle_stmt = 3;

// C types (ODBC 2 codes for dates: the environment is ODBC 2).
constexpr int16_t k_c_char = 1;
constexpr int16_t k_c_wchar = -8;
constexpr int16_t k_c_short = 5;
constexpr int16_t k_c_sshort = -15;
constexpr int16_t k_c_slong = -16;
constexpr int16_t k_c_sbigint = -25;
constexpr int16_t k_c_double = 8;
constexpr int16_t k_c_bit = -7;
constexpr int16_t k_c_binary = -2;
constexpr int16_t k_c_timestamp = 11;
constexpr int16_t k_c_time = 10;

inline bool ok(int16_t r) { return r == k_success || r == k_success_with_info; }

inline std::string to_std(const String& s) { return s.data ? std::string(s.data, static_cast<size_t>(s.length)) : std::string(); }
inline String to_kx(const std::string& s)
{
    String out;
    out.set(s.data(), static_cast<int>(s.size()));
    return out;
}
inline const char* cstr(const String& s) { return s.data ? s.data : ""; }

// 8-bit text in the code page to UTF-16, and back ("?" for what it lacks).
String wide_of(const String& text, int code_page);
String narrow_of(const String& wide, int code_page);

} // namespace kx::dbi
