/*
 * Reads and writes the thread's error numbers and turns a code into text. The text functions form
 * one chain: the last-error and HRESULT forms settle on a code, and the narrow form converts the
 * UTF-16 result, so the special wording and the trimming are done in win32_error_text_w alone. No
 * state is kept here between calls.
 */
#include "system/errors/kx_errors.h"

#include "platform/runtime/pf_error.h"
#include "platform/text/pf_text.h"

#include <cerrno>

namespace kx {

namespace {

bool is_blank_unit(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

} // namespace

uint32_t last_error_get() { return pf_last_error(); }

void last_error_set(uint32_t code) { pf_last_error_set(code); }

void last_error_clear() { pf_last_error_set(PF_ERROR_SUCCESS); }

void last_error_set_invalid_parameter() { pf_last_error_set(PF_ERROR_INVALID_PARAMETER); }

void last_error_default_not_found()
{
    // An error already set stays, so the more exact cause survives.
    if (pf_last_error() == PF_ERROR_SUCCESS)
        pf_last_error_set(PF_ERROR_RESOURCE_NAME_NOT_FOUND);
}

int errno_value() { return errno; }

void errno_clear() { errno = 0; }

String win32_error_text_w(uint32_t code)
{
    String out;
    if (code == PF_ERROR_SUCCESS)
        return out;
    // The system's sentence for an invalid password says less than the
    // program wants to.
    static const char k_incorrect_password[] = "Incorrect password.";
    char utf8[1024];
    const bool password = code == PF_ERROR_INVALID_PASSWORD;
    const char* text = password ? k_incorrect_password : utf8;
    const size_t n = password ? sizeof k_incorrect_password - 1 : pf_error_text(code, utf8, sizeof utf8);
    if (n == 0)
        return out;
    // UTF-8 never gives more UTF-16 units than it has bytes, so 1024 units hold whatever utf8 can
    // hold.
    char16_t units[1024];
    size_t k = pf_utf8_to_utf16(text, n, units, sizeof units / sizeof units[0]);
    while (k > 0 && is_blank_unit(units[k - 1]))
        --k;
    out.set_w(units, static_cast<int>(k));
    return out;
}

String win32_error_text(uint32_t code)
{
    String wide = win32_error_text_w(code);
    String out;
    // length counts bytes, two to a UTF-16 unit.
    const int units = wide.length / 2;
    if (units == 0)
        return out;
    char* p = out.set_length(units);
    pf_utf16_to_cp1252(wide.data_w(), static_cast<size_t>(units), p, static_cast<size_t>(units) + 1);
    return out;
}

String last_error_text_w() { return win32_error_text_w(pf_last_error()); }

String last_error_text() { return win32_error_text(pf_last_error()); }

namespace {

// 0x80070005 becomes 5; 0x80004005 is of another facility and stays whole.
uint32_t hresult_code(uint32_t hr) { return (hr & 0xFFFF0000u) == 0x80070000u ? (hr & 0xFFFFu) : hr; }

} // namespace

String hresult_error_text_w(uint32_t hr) { return win32_error_text_w(hresult_code(hr)); }

String hresult_error_text(uint32_t hr) { return win32_error_text(hresult_code(hr)); }

} // namespace kx
