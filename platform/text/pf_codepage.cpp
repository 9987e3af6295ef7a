#include "platform/text/pf_codepage.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace kx {

namespace {

struct CodepageName {
    int codepage;
    const char* iconv_name;
};

// Windows code page numbers and the glibc converters that read and write
// the same bytes. Code pages without a faithful glibc converter are absent.
constexpr CodepageName k_names[] = {
    {37, "IBM037"},        {437, "IBM437"},       {500, "IBM500"},       {708, "ISO-8859-6"},
    {737, "CP737"},        {775, "IBM775"},       {850, "IBM850"},       {852, "IBM852"},
    {855, "IBM855"},       {857, "IBM857"},       {858, "IBM858"},       {860, "IBM860"},
    {861, "IBM861"},       {862, "IBM862"},       {863, "IBM863"},       {864, "IBM864"},
    {865, "IBM865"},       {866, "IBM866"},       {869, "IBM869"},       {870, "IBM870"},
    {874, "CP874"},        {875, "CP875"},        {932, "CP932"},        {936, "GBK"},
    {949, "UHC"},          {950, "BIG5"},         {1026, "IBM1026"},     {1047, "IBM1047"},
    {1140, "IBM1140"},     {1141, "IBM1141"},     {1142, "IBM1142"},     {1143, "IBM1143"},
    {1144, "IBM1144"},     {1145, "IBM1145"},     {1146, "IBM1146"},     {1147, "IBM1147"},
    {1148, "IBM1148"},     {1149, "IBM1149"},     {1250, "CP1250"},      {1251, "CP1251"},
    {1253, "CP1253"},      {1254, "CP1254"},      {1255, "CP1255"},      {1256, "CP1256"},
    {1257, "CP1257"},      {1258, "CP1258"},      {1361, "JOHAB"},       {10000, "MACINTOSH"},
    {10007, "MAC-CYRILLIC"}, {10017, "MAC-UK"},   {10029, "MAC-CENTRALEUROPE"}, {10079, "MAC-IS"},
    {12000, "UTF-32LE"},   {12001, "UTF-32BE"},   {20273, "IBM273"},     {20277, "IBM277"},
    {20278, "IBM278"},     {20280, "IBM280"},     {20284, "IBM284"},     {20285, "IBM285"},
    {20290, "IBM290"},     {20297, "IBM297"},     {20420, "IBM420"},     {20423, "IBM423"},
    {20424, "IBM424"},     {20866, "KOI8-R"},     {20871, "IBM871"},     {20880, "IBM880"},
    {20905, "IBM905"},     {20932, "EUC-JP"},     {21025, "IBM1025"},    {21866, "KOI8-U"},
    {28591, "ISO-8859-1"}, {28592, "ISO-8859-2"}, {28593, "ISO-8859-3"}, {28594, "ISO-8859-4"},
    {28595, "ISO-8859-5"}, {28596, "ISO-8859-6"}, {28597, "ISO-8859-7"}, {28598, "ISO-8859-8"},
    {28599, "ISO-8859-9"}, {28603, "ISO-8859-13"}, {28605, "ISO-8859-15"}, {38598, "ISO-8859-8"},
    {50220, "ISO-2022-JP"}, {50221, "ISO-2022-JP"}, {50222, "ISO-2022-JP"}, {50225, "ISO-2022-KR"},
    {50227, "ISO-2022-CN"}, {51932, "EUC-JP"},    {51936, "EUC-CN"},     {51949, "EUC-KR"},
    {52936, "HZ"},         {54936, "GB18030"},    {65000, "UTF-7"},
};

const char k_utf16[] = "UTF-16LE";

// An open converter, closed on every path out.
struct Converter {
    iconv_t cd;
    Converter(const char* to, const char* from) : cd(iconv_open(to, from)) {}
    ~Converter()
    {
        if (ok())
            iconv_close(cd);
    }
    bool ok() const { return cd != reinterpret_cast<iconv_t>(-1); }
};

} // namespace

const char* pf_codepage_iconv_name(int codepage)
{
    for (const CodepageName& e : k_names)
        if (e.codepage == codepage)
            return e.iconv_name;
    return nullptr;
}

size_t pf_codepage_to_utf16(int codepage, const char* src, size_t n, char16_t* out, size_t size)
{
    const char* name = pf_codepage_iconv_name(codepage);
    if (!name)
        return static_cast<size_t>(-1);
    Converter c(k_utf16, name);
    if (!c.ok())
        return static_cast<size_t>(-1);
    char* in = const_cast<char*>(src);
    size_t in_left = n;
    char* o = reinterpret_cast<char*>(out);
    size_t o_left = size * 2;
    auto put_replacement = [&] {
        if (o_left >= 2) {
            const char16_t r = 0xFFFD;
            std::memcpy(o, &r, 2);
            o += 2;
            o_left -= 2;
        }
    };
    while (in_left > 0) {
        if (iconv(c.cd, &in, &in_left, &o, &o_left) != static_cast<size_t>(-1))
            break;
        if (errno == E2BIG)
            break;
        // EILSEQ: a byte that starts no character; EINVAL: a character cut
        // off at the end of the text.
        put_replacement();
        if (errno == EINVAL)
            break;
        ++in;
        --in_left;
    }
    iconv(c.cd, nullptr, nullptr, &o, &o_left);
    return (size * 2 - o_left) / 2;
}

size_t pf_codepage_from_utf16(int codepage, const char16_t* src, size_t units, char* out, size_t size,
                              const char* default_chars, size_t default_len, bool* used_default)
{
    const char* name = pf_codepage_iconv_name(codepage);
    if (!name)
        return static_cast<size_t>(-1);
    Converter c(name, k_utf16);
    if (!c.ok())
        return static_cast<size_t>(-1);
    char* in = reinterpret_cast<char*>(const_cast<char16_t*>(src));
    size_t in_left = units * 2;
    char* o = out;
    size_t o_left = size;
    while (in_left > 0) {
        if (iconv(c.cd, &in, &in_left, &o, &o_left) != static_cast<size_t>(-1))
            break;
        if (errno == E2BIG)
            break;
        // A character the code page lacks, or an unpaired surrogate (or a
        // lone high surrogate at the end): the default character in its place.
        if (used_default)
            *used_default = true;
        // Write the default in the target's own shift state: reset first.
        iconv(c.cd, nullptr, nullptr, &o, &o_left);
        if (default_len > 0 && o_left >= default_len) {
            std::memcpy(o, default_chars, default_len);
            o += default_len;
            o_left -= default_len;
        }
        char16_t u;
        std::memcpy(&u, in, 2);
        size_t skip = 2;
        if (u >= 0xD800 && u <= 0xDBFF && in_left >= 4) {
            char16_t next;
            std::memcpy(&next, in + 2, 2);
            if (next >= 0xDC00 && next <= 0xDFFF)
                skip = 4;
        }
        if (skip > in_left)
            skip = in_left;
        in += skip;
        in_left -= skip;
    }
    iconv(c.cd, nullptr, nullptr, &o, &o_left);
    return size - o_left;
}

} // namespace kx
