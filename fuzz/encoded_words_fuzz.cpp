// Decodes arbitrary bytes as header text with encoded words in several
// default code pages, and encodes them as UTF-16 header text: decoding must
// stay inside the text, encoded words must keep to 75 characters, and the
// words of a whole text must decode back to it.

#include "core/string/kx_string.h"
#include "core/text/kx_codepage.h"
#include "message/kx_encoded_words.h"

#include <cstddef>
#include <cstdint>

using namespace kx;

namespace {

// Every "=?UTF-8?B?" or "=?utf-8?B?" word of an encoder's output is at most
// 75 characters long. Only for a text without '=': the encoder copies
// ASCII phrases as they are, and those could look like words.
void check_word_lengths(const String& header)
{
    const char* t = header.data;
    for (int i = 0; i + 10 <= header.length; ++i) {
        if (t[i] != '=' || t[i + 1] != '?' || (t[i + 2] != 'U' && t[i + 2] != 'u'))
            continue;
        int e = i + 10;
        while (e + 1 < header.length && !(t[e] == '?' && t[e + 1] == '='))
            ++e;
        if (e + 2 - i > 75)
            __builtin_trap();
        i = e + 1; // past the "?="
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 15)
        return 0;
    static const int k_codepages[] = {1252, 65001, 932, 1253, 65000, 1201};
    String text;
    text.set(data, static_cast<int>(size));
    String charset;
    for (int cp : k_codepages) {
        String copy = text;
        if (rfc2047_decode(copy, cp, &charset, static_cast<int>(size & 1)) && (copy.length & 1))
            __builtin_trap();
    }

    // The bytes as UTF-16 text typed by the user.
    String wide;
    wide.set(data, static_cast<int>(size & ~static_cast<size_t>(1)));
    String header;
    rfc2047_encode(wide, header);
    if (!wide.contains_char_w(u'='))
        check_word_lengths(header);
    rfc2047_decode_1252(header, 0);

    // Whole-text words decode back to the text, unless it holds "=?" (left
    // as it is), a zero unit (Base64 decoding stops there) or an unpaired
    // surrogate (UTF-8 cannot carry it).
    String utf8;
    wide_string_to_multibyte(wide, utf8, CP_UTF8_CODEPAGE, nullptr, 0);
    String back;
    string_to_wide(utf8, back, CP_UTF8_CODEPAGE);
    if (wide.length > 0 && !wide.contains_char_w(0) && back.equals_w(wide) && utf8.find("=?") < 0) {
        String words = wide;
        header_encode_words_utf8(words);
        check_word_lengths(words);
        if (words.length > 16384)
            return 0;
        if (!rfc2047_decode_1252(words, 0) || !words.equals_w(wide))
            __builtin_trap();
    }
    return 0;
}
