// The text editor's encodings (see folvane_text.h).

#include "folvane/folvane_text.h"

#include "core/string/kx_string.h"
#include "core/text/kx_codepage.h"

#include "platform/text/pf_iconv_strict.h"

#include <cstdint>

namespace kx {

namespace {

// Turns a file's bytes into UTF-16 units and back, and also finds byte-order marks and evens out
// line breaks. Decoding handles the two UTF-16 code pages itself, checks UTF-8 before the shared
// converter sees it, sends UTF-7 through a strict converter that reports bad input, and leaves the
// rest to multibyte_to_wide. Encoding runs the opposite way and counts the characters it had to
// replace. No state is kept between calls, so the caller carries the document type, code page and
// mark.
std::u16string folvane_units_of_le(const std::string& bytes)
{
    return folvane_utf16_of_bytes(bytes.data(), bytes.size(), false);
}

// Low byte first whatever the machine's own byte order: U+20AC becomes AC 20.
std::string folvane_le_of_units(const std::u16string& u)
{
    std::string out(u.size() * 2, '\0');
    for (size_t i = 0; i < u.size(); ++i) {
        out[2 * i] = char(u[i] & 0xff);
        out[2 * i + 1] = char(u[i] >> 8);
    }
    return out;
}

// Unpaired surrogates as U+FFFD, for the converters that refuse them.
std::u16string folvane_surrogates_mended(const std::u16string& u)
{
    std::u16string out = u;
    for (size_t i = 0; i < out.size(); ++i) {
        const char16_t c = out[i];
        // A high surrogate followed by a low one is a whole pair, so both are stepped over. D83D
        // DE00 stays as it is, while in D83D 0041 the first unit falls through to the test below
        // and becomes U+FFFD.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < out.size() && out[i + 1] >= 0xDC00 && out[i + 1] <= 0xDFFF) {
            ++i;
            continue;
        }
        if (c >= 0xD800 && c <= 0xDFFF)
            out[i] = 0xFFFD;
    }
    return out;
}

} // namespace

int folvane_bom_detect(const std::string& b, int& mark_length)
{
    mark_length = 0;
    // The cast matters where char is signed: 0xFE would otherwise read as a negative number and
    // match none of the marks. The lambda checks no bounds, so each test looks at the size first.
    const auto at = [&](size_t i) { return uint8_t(b[i]); };
    if (b.size() >= 2 && at(0) == 0xFE && at(1) == 0xFF) {
        mark_length = 2;
        return FOLVANE_TYPE_UTF16BE;
    }
    if (b.size() >= 2 && at(0) == 0xFF && at(1) == 0xFE) {
        mark_length = 2;
        return FOLVANE_TYPE_UTF16LE;
    }
    if (b.size() >= 3 && at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) {
        mark_length = 3;
        return FOLVANE_TYPE_UTF8;
    }
    return -1;
}

bool folvane_utf8_valid(const char* bytes, size_t n)
{
    const auto* s = reinterpret_cast<const uint8_t*>(bytes);
    size_t i = 0;
    while (i < n) {
        const uint8_t c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int more = 0;
        // Narrowing the second byte is enough to shut out overlong forms, surrogates and values
        // above U+10FFFF. E0 80 80 fails because E0 needs at least A0, ED A0 80 would be U+D800,
        // and F4 90 80 80 would be U+110000.
        uint32_t lo = 0x80, hi = 0xBF; // the allowed range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            if (c == 0xE0)
                lo = 0xA0;
            else if (c == 0xED)
                hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            if (c == 0xF0)
                lo = 0x90;
            else if (c == 0xF4)
                hi = 0x8F;
        } else {
            return false;
        }
        // A sequence cut off by the end of the input is invalid: E2 82 at i = 0 gives 0 + 2 >= 2.
        // This also keeps the reads below inside the buffer.
        if (i + size_t(more) >= n)
            return false;
        if (s[i + 1] < lo || s[i + 1] > hi)
            return false;
        for (int k = 2; k <= more; ++k)
            if (s[i + size_t(k)] < 0x80 || s[i + size_t(k)] > 0xBF)
                return false;
        i += size_t(more) + 1;
    }
    return true;
}

std::u16string folvane_utf16_of_bytes(const char* bytes, size_t n, bool swap)
{
    std::u16string out;
    // An odd length gets one more unit for the half left over: 5 bytes give 3 units, the last of
    // them filled in after the loop.
    out.resize(n / 2 + (n & 1));
    const auto* s = reinterpret_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i + 1 < n; i += 2)
        out[i / 2] = swap ? char16_t((s[i] << 8) | s[i + 1]) : char16_t(s[i] | (s[i + 1] << 8));
    // Half a unit at the end is no character: the replacement character
    // stands for it, so nothing is read past the end and nothing vanishes.
    if (n & 1)
        out.back() = 0xFFFD;
    return out;
}

bool folvane_decode(int code_page, const std::string& bytes, std::u16string& out)
{
    out.clear();
    switch (code_page) {
    case CP_UTF16LE:
        out = folvane_utf16_of_bytes(bytes.data(), bytes.size(), false);
        return true;
    case CP_UTF16BE:
        out = folvane_utf16_of_bytes(bytes.data(), bytes.size(), true);
        return true;
    case CP_UTF8_CODEPAGE: {
        // The check comes first so that bad UTF-8 is reported to the caller; valid input then
        // takes the common path below the switch.
        if (!folvane_utf8_valid(bytes.data(), bytes.size()))
            return false;
        break;
    }
    case CP_UTF7_CODEPAGE: {
        // The code-page layer's own UTF-7 turns a bad sequence into U+FFFD;
        // the editor must know that the file was not UTF-7 at all.
        std::string le;
        // The target encoding is the first argument and the source the second, the reverse of the
        // order in which the data flows.
        if (!pf_iconv_strict("UTF-16LE", "UTF-7", bytes.data(), bytes.size(), le))
            return false;
        out = folvane_units_of_le(le);
        return true;
    }
    default:
        break;
    }
    // Empty input succeeds before the converter is called, so the code page is not checked in that
    // case.
    if (bytes.empty())
        return true;
    // The converter takes an int length and gives its result's length in bytes. At two bytes for
    // each input byte, this limit keeps the result within an int as well.
    if (bytes.size() > size_t(INT32_MAX / 2))
        return false;
    String wide;
    if (!multibyte_to_wide(bytes.data(), int(bytes.size()), wide, code_page))
        return false;
    if (wide.data && wide.length > 1)
        out.assign(wide.data_w(), size_t(wide.length / 2));
    return true;
}

// Takes CR LF and LF CR each as one break and pairs greedily from the left: CR CR LF gives two
// breaks, and so does LF CR LF, whose first two units form the pair.
std::u16string folvane_crlf_units(const std::u16string& t)
{
    std::u16string out;
    out.reserve(t.size() + t.size() / 16);
    for (size_t i = 0; i < t.size(); ++i) {
        const char16_t c = t[i];
        if (c == u'\r') {
            out += u"\r\n";
            if (i + 1 < t.size() && t[i + 1] == u'\n')
                ++i;
        } else if (c == u'\n') {
            out += u"\r\n";
            if (i + 1 < t.size() && t[i + 1] == u'\r')
                ++i;
        } else {
            out += c;
        }
    }
    return out;
}

bool folvane_crlf_needed(const char16_t* t, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        if (t[i] == u'\r') {
            if (i + 1 >= n || t[i + 1] != u'\n')
                return true;
            // Steps over the LF of a proper pair, which the branch below would otherwise take for
            // a lone one.
            ++i; // CR LF stays
        } else if (t[i] == u'\n') {
            return true;
        }
    }
    return false;
}

// Works byte by byte, so it suits 8-bit text and not UTF-16 bytes: 0D 00 would become 0D 0A 00 and
// shift all that follows by one byte.
std::string folvane_crlf_bytes(const std::string& t)
{
    std::string out;
    out.reserve(t.size() + t.size() / 16);
    for (size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        if (c == '\r') {
            out += "\r\n";
            if (i + 1 < t.size() && t[i + 1] == '\n')
                ++i;
        } else if (c == '\n') {
            out += "\r\n";
            if (i + 1 < t.size() && t[i + 1] == '\r')
                ++i;
        } else {
            out += c;
        }
    }
    return out;
}

bool folvane_encode(int code_page, const std::u16string& text, std::string& out, int& unconvertible)
{
    out.clear();
    unconvertible = 0;
    // Stands before the UTF-7 test so that the test and the conversion both use the code page it
    // leaves.
    codepage_resolve(code_page);
    if (code_page == CP_UTF7_CODEPAGE) {
        // UTF-7 holds every character; U+0005 is the one the save's count
        // takes as unconvertible, as in every other code page.
        std::u16string t = folvane_surrogates_mended(text);
        for (char16_t& c : t)
            if (c == 5) {
                c = u'?';
                ++unconvertible;
            }
        const std::string le = folvane_le_of_units(t);
        return pf_iconv_strict("UTF-7", "UTF-16LE", le.data(), le.size(), out);
    }
    if (text.size() > size_t(INT32_MAX / 8))
        return false;
    String bytes;
    if (!wide_to_multibyte(text.data(), int(text.size()), bytes, code_page, "\x05", 0))
        return false;
    if (bytes.data && bytes.length > 0)
        out.assign(bytes.data, size_t(bytes.length));
    for (char& c : out)
        if (c == 5) {
            c = '?';
            ++unconvertible;
        }
    return true;
}

std::string folvane_unicode_bytes(int type, const std::u16string& text, bool bom)
{
    return folvane_unicode_bytes(type, text.data(), text.size(), bom);
}

std::string folvane_unicode_bytes(int type, const char16_t* text, size_t n, bool bom)
{
    std::string out;
    if (type == FOLVANE_TYPE_UTF8) {
        if (bom)
            out = "\xEF\xBB\xBF";
        String utf8;
        if (n > 0 && n < size_t(INT32_MAX / 3) && wide_to_multibyte(text, int(n), utf8, CP_UTF8_CODEPAGE, nullptr, 0) &&
            utf8.data)
            out.append(utf8.data, size_t(utf8.length));
        return out;
    }
    // A type that is neither UTF-8 nor big-endian is written little-endian, type 0 included.
    const bool big = type == FOLVANE_TYPE_UTF16BE;
    const size_t at = bom ? 2 : 0;
    out.resize(at + n * 2);
    if (bom) {
        out[0] = big ? '\xFE' : '\xFF';
        out[1] = big ? '\xFF' : '\xFE';
    }
    char* dst = out.data() + at;
    for (size_t i = 0; i < n; ++i) {
        const char16_t c = text[i];
        // U+20AC is written as 20 AC in big-endian order and as AC 20 in little-endian.
        dst[2 * i] = char(big ? c >> 8 : c & 0xff);
        dst[2 * i + 1] = char(big ? c & 0xff : c >> 8);
    }
    return out;
}

} // namespace kx
