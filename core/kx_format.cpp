/*
 * Formats printf-style text into a caller's buffer of fixed size, in 8-bit or UTF-16. The 8-bit
 * path rewrites the size prefixes and leaves the rest to vsnprintf. The UTF-16 path walks the
 * format itself, has snprintf print each number from a rebuilt specification, and gathers
 * everything in a WideSink. Both return what was stored, not the length the whole text would have
 * had.
 */
#include "core/kx_format.h"

#include "platform/pf_text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {


// Bounds the buffer for converted 8-bit text in format_wide, which is cut after 4095 units.
constexpr int k_message_size = 4096;

// Rewrites the size prefixes of the original run time's printf ("%I64d",
// "%I32u", "%Id") into their C99 spellings. False when out is too small.
bool translate_size_prefixes(const char* in, char* out, size_t size)
{
    // "%5I64d" becomes "%5lld" and "%Iu" becomes "%zu", while I32 is dropped because a plain int
    // already has that size.
    size_t n = 0;
    auto put = [&](const char* s) {
        for (; *s; ++s) {
            // One byte stays free for the terminating zero.
            if (n + 1 >= size)
                return false;
            out[n++] = *s;
        }
        return true;
    };
    for (const char* p = in; *p;) {
        if (*p != '%') {
            char c[2] = {*p++, 0};
            if (!put(c))
                return false;
            continue;
        }
        // Copy the flags, width and precision as they stand.
        const char* start = p++;
        // strchr also finds the terminating zero, so *p is tested first; otherwise the loop would
        // run past the end of the format.
        while (*p && std::strchr("-+ #0123456789.*", *p))
            ++p;
        char head[64];
        size_t head_len = static_cast<size_t>(p - start);
        if (head_len >= sizeof head)
            return false;
        std::memcpy(head, start, head_len);
        head[head_len] = 0;
        if (!put(head))
            return false;
        if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
            p += 3;
            if (!put("ll"))
                return false;
        } else if (p[0] == 'I' && p[1] == '3' && p[2] == '2') {
            p += 3;
        } else if (p[0] == 'I') {
            ++p;
            if (!put("z"))
                return false;
        }
        // The conversion character is copied here and not by the main loop, so the second % of
        // "%%" is not taken for the start of another conversion.
        if (*p) {
            char c[2] = {*p++, 0};
            if (!put(c))
                return false;
        }
    }
    out[n] = 0;
    return true;
}

// Appends to a bounded UTF-16 buffer, dropping what does not fit.
struct WideSink {
    char16_t* out;
    size_t size;
    size_t n = 0;

    void put(char16_t c)
    {
        // The last unit is kept for the terminating zero: a size of 4 stores at most 3 units.
        if (n + 1 < size)
            out[n++] = c;
    }
    void put_utf8(const char* s, size_t len)
    {
        if (n + 1 >= size)
            return;
        n += pf_utf8_to_utf16(s, len, out + n, size - n);
    }
};

// A plain UTF-16 formatter for the fatal path: the C run time's printf
// language with the wide conventions ("%s" takes UTF-16, "%hs" and "%S"
// 8-bit text), numbers through snprintf.
void format_wide(WideSink& sink, const char16_t* format, va_list args)
{
    for (const char16_t* p = format; *p;) {
        if (*p != u'%') {
            sink.put(*p++);
            continue;
        }
        ++p;
        if (*p == u'%') {
            sink.put(*p++);
            continue;
        }
        // The 8-bit specification for snprintf, starting with the flags. add keeps it terminated
        // after every character and drops what does not fit.
        char spec[48] = "%";
        size_t len = 1;
        bool left = false;
        auto add = [&](char c) {
            if (len + 1 < sizeof spec)
                spec[len++] = c;
            spec[len] = 0;
        };
        // The test against 0x80 comes before the cast, which would otherwise turn a unit such as
        // U+012D into '-'.
        while (*p && *p < 0x80 && std::strchr("-+ #0", static_cast<char>(*p))) {
            left |= *p == u'-';
            add(static_cast<char>(*p++));
        }
        int width = -1, precision = -1;
        if (*p == u'*') {
            ++p;
            width = va_arg(args, int);
            if (width < 0)
                left = true, width = -width;
        } else if (*p >= u'1' && *p <= u'9') {
            for (width = 0; *p >= u'0' && *p <= u'9'; ++p)
                width = width * 10 + (*p - u'0');
        }
        if (*p == u'.') {
            ++p;
            if (*p == u'*') {
                ++p;
                precision = va_arg(args, int);
            } else {
                // A dot without digits means precision 0, while -1 stands for no precision. A
                // negative value from '*' is also treated as none.
                for (precision = 0; *p >= u'0' && *p <= u'9'; ++p)
                    precision = precision * 10 + (*p - u'0');
            }
        }
        int size = 0; // 0 int, 1 long long, 2 short or narrow text, 3 size_t, 4 wide text
        if (p[0] == u'I' && p[1] == u'6' && p[2] == u'4') {
            p += 3, size = 1;
        } else if (p[0] == u'I' && p[1] == u'3' && p[2] == u'2') {
            p += 3;
        } else if (*p == u'I' || *p == u'z') {
            ++p, size = 3;
        } else if (p[0] == u'l' && p[1] == u'l') {
            p += 2, size = 1;
        } else if (*p == u'l' || *p == u'w') {
            ++p, size = 4;
        } else if (*p == u'h') {
            ++p, size = 2;
        }
        // A format that ends inside a conversion gives 0 here, which matches no case, and p stays
        // on the terminating zero so the loop ends.
        char16_t conv = *p ? *p++ : 0;
        char tmp[512];
        switch (conv) {
        case u'd': case u'i': case u'u': case u'x': case u'X': case u'o': {
            if (width >= 0) {
                char w[16];
                std::snprintf(w, sizeof w, "%d", width);
                for (char* q = w; *q; ++q)
                    add(*q);
            }
            if (precision >= 0) {
                char pr[16];
                std::snprintf(pr, sizeof pr, ".%d", precision);
                for (char* q = pr; *q; ++q)
                    add(*q);
            }
            bool is_signed = conv == u'd' || conv == u'i';
            // Every integer is widened to long long, so the specification always ends in ll:
            // "%05hd" becomes "%05lld".
            add('l'), add('l'), add(static_cast<char>(conv));
            long long v;
            // The type read must match what the caller passed, and a short arrives as an int.
            // Reading unsigned int for the unsigned conversions keeps -1 under "%x" at ffffffff
            // instead of sixteen digits.
            if (size == 1)
                v = va_arg(args, long long);
            else if (size == 3)
                v = static_cast<long long>(va_arg(args, size_t));
            else if (is_signed)
                v = va_arg(args, int);
            else
                v = va_arg(args, unsigned int);
            if (size == 2)
                v = is_signed ? static_cast<short>(v) : static_cast<unsigned short>(v);
            int k = std::snprintf(tmp, sizeof tmp, spec, v);
            // snprintf returns the length it wanted, which can exceed tmp, so it is capped at the
            // bytes really there.
            sink.put_utf8(tmp, k < 0 ? 0 : std::min<size_t>(static_cast<size_t>(k), sizeof tmp - 1));
            break;
        }
        case u'e': case u'E': case u'f': case u'g': case u'G': case u'a': case u'A': {
            // Width and precision go in as arguments; a width of 0 has no effect.
            add('*'), add('.'), add('*'), add(static_cast<char>(conv));
            double v = va_arg(args, double);
            int k = std::snprintf(tmp, sizeof tmp, spec, width < 0 ? 0 : width, precision < 0 ? 6 : precision, v);
            sink.put_utf8(tmp, k < 0 ? 0 : std::min<size_t>(static_cast<size_t>(k), sizeof tmp - 1));
            break;
        }
        case u'p': {
            int k = std::snprintf(tmp, sizeof tmp, "%p", va_arg(args, void*));
            sink.put_utf8(tmp, k < 0 ? 0 : static_cast<size_t>(k));
            break;
        }
        case u'c': case u'C': case u's': case u'S': {
            bool narrow = size == 2 || ((conv == u'S' || conv == u'C') && size != 4);
            char16_t one[2] = {0, 0};
            const char16_t* wide = nullptr;
            const char* bytes = nullptr;
            if (conv == u'c' || conv == u'C') {
                int c = va_arg(args, int);
                // A character becomes a one-unit text to share the padding below. A zero character
                // counts as empty and yields padding only.
                one[0] = narrow ? pf_cp1252_to_unicode(static_cast<unsigned char>(c)) : static_cast<char16_t>(c);
                wide = one;
            } else if (narrow) {
                bytes = va_arg(args, const char*);
                if (!bytes)
                    bytes = "(null)";
            } else {
                wide = va_arg(args, const char16_t*);
                if (!wide)
                    wide = u"(null)";
            }
            // Count the units to show, then pad to the width.
            char16_t converted[k_message_size];
            if (bytes) {
                size_t k = 0;
                for (; bytes[k] && k + 1 < k_message_size; ++k)
                    converted[k] = pf_cp1252_to_unicode(static_cast<unsigned char>(bytes[k]));
                converted[k] = 0;
                wide = converted;
            }
            int units = 0;
            // Precision limits the units shown and width is filled with blanks: "%6.2s" of abc
            // gives four blanks and ab.
            while (wide[units] && (precision < 0 || units < precision))
                ++units;
            int pad = width > units ? width - units : 0;
            if (!left)
                for (int i = 0; i < pad; ++i)
                    sink.put(u' ');
            for (int i = 0; i < units; ++i)
                sink.put(wide[i]);
            if (left)
                for (int i = 0; i < pad; ++i)
                    sink.put(u' ');
            break;
        }
        default:
            // An unknown conversion, and %n, produce nothing.
            break;
        }
    }
    if (sink.size > 0)
        sink.out[sink.n] = 0;
}

} // namespace

int format_vbounded(char* buf, int size, const char* format, va_list args)
{
    if (!buf || size < 1)
        return 0;
    char translated[1024];
    // If the translation does not fit, the format is used as it stands.
    const char* f = translate_size_prefixes(format, translated, sizeof translated) ? translated : format;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    int n = std::vsnprintf(buf, static_cast<size_t>(size), f, args);
#pragma GCC diagnostic pop
    // On an error the buffer is made an empty text, so the caller can still read it.
    if (n < 0) {
        buf[0] = 0;
        return 0;
    }
    // vsnprintf returns the full length even when it cuts the text: 20 characters into a buffer of
    // 8 give 7 here.
    return n < size ? n : size - 1;
}

int format_vbounded_w(char16_t* buf, int size, const char16_t* format, va_list args)
{
    if (!buf || size < 1)
        return 0;
    WideSink sink{buf, static_cast<size_t>(size)};
    format_wide(sink, format, args);
    return static_cast<int>(sink.n);
}
