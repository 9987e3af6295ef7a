// Small operations of the mass-mail engine.

#include "massmail/massmail_codes.h"

#include "message/kx_transfer_coding.h"

namespace ostrel {

using kx::String;

const char* transfer_encoding_name(int code)
{
    switch (code) {
    case 1:
        return "7bit";
    case 2:
        return "8bit";
    case 3:
        return "Base64";
    default:
        return "Quoted-Printable";
    }
}

const char* removal_method_text(int code)
{
    static const char* const names[] = {"Insert exclamation point", "Delete email address", "Delete row",
                                        "Set Boolean column",       "Reset Boolean column", "Set integer column",
                                        "Execute custom SET statement"};
    // The range test comes before the subtraction: code 1 reads names[0] and code 7 reads
    // names[6], while 0 or 8 gives null, so a caller must test the result before printing it.
    return code >= 1 && code <= 7 ? names[code - 1] : nullptr;
}

bool removal_value_says_removed(const kx::Var& value, int method)
{
    switch (method) {
    case 4:
        return value.as_bool();
    case 5:
        return !value.as_bool();
    case 6:
        return value.as_int() == 1;
    default:
        return false;
    }
}

namespace {
// Blanks at a wrap point are skipped; a list marker gets a hanging indent.
constexpr int BODY_WRAP_FLAGS = 3;
} // namespace

void body_text_wrap(String& text, int width, const char* charset)
{
    if (width < 2 || width >= text.length)
        return;
    // Line breaks put into raw UTF-7 could fall inside a base64 run, so the wrap is done on
    // decoded text. A null charset skips both tests and ends in the byte-wise wrap.
    if (charset && kx::charset_is_utf7(charset)) {
        String wide;
        if (!kx::utf7_to_wide(text, wide))
            return;
        wide.wrap_w(width, BODY_WRAP_FLAGS);
        String back;
        // The text is replaced only when both conversions have succeeded; a failure in either
        // leaves the body unwrapped but whole.
        if (kx::wide_to_utf7(back, wide))
            text.take(back);
        return;
    }
    const bool utf8 = charset && kx::charset_is_utf8(charset);
    // A null length function makes each byte one column.
    text.wrap(width, BODY_WRAP_FLAGS, utf8 ? kx::utf8_sequence_length : nullptr);
}

} // namespace ostrel
