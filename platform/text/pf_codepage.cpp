/*
 * Converts text between numbered Windows code pages and UTF-16 through iconv. The number is looked
 * up in a table of converter names, a converter is opened for that one call, and iconv's error
 * codes steer the loop: a full buffer ends the conversion, while bad input is replaced and
 * skipped. The single-byte probe uses the same lookup to decode each byte by itself. Display names
 * come from a second table, for most numbers only after converters for both directions have
 * opened. Nothing but the constant tables outlives a call.
 */
#include "platform/text/pf_codepage.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace kx {

namespace {

// Rows are found by a linear search on the number, so their order does not matter, but of two rows
// with one number only the first would be used. Different numbers may share a converter: 50220,
// 50221 and 50222 all open ISO-2022-JP. Windows-1252 has no row, so the conversion functions here
// answer it as unsupported.
struct CodepageName {
    int codepage;
    const char* iconv_name;
};

// Windows code page numbers and the glibc converters that read and write
// the same bytes. Code pages without a faithful glibc converter are absent,
// and so is UTF-7, which the framework codes itself.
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
    {52936, "HZ"},         {54936, "GB18030"},
};

// Looked up by number, independently of k_names: 1252, 20127, 65000 and 65001 have a row here and
// none there, while 51932 has a converter but no name. The number stands in the text as well, so a
// new row must carry it in both places.
struct CodepageSystemName {
    int codepage;
    const char* name;
};

// The system's names of the code pages converted here, as Windows' own
// GetCPInfoExW gives them.
constexpr CodepageSystemName k_system_names[] = {
    {37, "37    (IBM EBCDIC - U.S./Canada)"},
    {437, "437   (OEM - United States)"},
    {500, "500   (IBM EBCDIC - International)"},
    {708, "708   (Arabic - ASMO)"},
    {737, "737   (OEM - Greek 437G)"},
    {775, "775   (OEM - Baltic)"},
    {850, "850   (OEM - Multilingual Latin I)"},
    {852, "852   (OEM - Latin II)"},
    {855, "855   (OEM - Cyrillic)"},
    {857, "857   (OEM - Turkish)"},
    {858, "858   (OEM - Multilingual Latin I + Euro)"},
    {860, "860   (OEM - Portuguese)"},
    {861, "861   (OEM - Icelandic)"},
    {862, "862   (OEM - Hebrew)"},
    {863, "863   (OEM - Canadian French)"},
    {864, "864   (OEM - Arabic)"},
    {865, "865   (OEM - Nordic)"},
    {866, "866   (OEM - Russian)"},
    {869, "869   (OEM - Modern Greek)"},
    {870, "870   (IBM EBCDIC - Multilingual/ROECE (Latin-2))"},
    {874, "874   (ANSI/OEM - Thai)"},
    {875, "875   (IBM EBCDIC - Modern Greek)"},
    {932, "932   (ANSI/OEM - Japanese Shift-JIS)"},
    {936, "936   (ANSI/OEM - Simplified Chinese GBK)"},
    {949, "949   (ANSI/OEM - Korean)"},
    {950, "950   (ANSI/OEM - Traditional Chinese Big5)"},
    {1026, "1026  (IBM EBCDIC - Turkish (Latin-5))"},
    {1047, "1047  (IBM EBCDIC - Latin-1/Open System)"},
    {1140, "1140  (IBM EBCDIC - U.S./Canada (37 + Euro))"},
    {1141, "1141  (IBM EBCDIC - Germany (20273 + Euro))"},
    {1142, "1142  (IBM EBCDIC - Denmark/Norway (20277 + Euro))"},
    {1143, "1143  (IBM EBCDIC - Finland/Sweden (20278 + Euro))"},
    {1144, "1144  (IBM EBCDIC - Italy (20280 + Euro))"},
    {1145, "1145  (IBM EBCDIC - Latin America/Spain (20284 + Euro))"},
    {1146, "1146  (IBM EBCDIC - United Kingdom (20285 + Euro))"},
    {1148, "1148  (IBM EBCDIC - International (500 + Euro))"},
    {1149, "1149  (IBM EBCDIC - Icelandic (20871 + Euro))"},
    {1250, "1250  (ANSI - Central Europe)"},
    {1251, "1251  (ANSI - Cyrillic)"},
    {1252, "1252  (ANSI - Latin I)"},
    {1253, "1253  (ANSI - Greek)"},
    {1254, "1254  (ANSI - Turkish)"},
    {1255, "1255  (ANSI - Hebrew)"},
    {1256, "1256  (ANSI - Arabic)"},
    {1257, "1257  (ANSI - Baltic)"},
    {1258, "1258  (ANSI/OEM - Viet Nam)"},
    {1361, "1361  (Korean - Johab)"},
    {10000, "10000 (MAC - Roman)"},
    {10007, "10007 (MAC - Cyrillic)"},
    {10017, "10017 (MAC - Ukraine)"},
    {10029, "10029 (MAC - Latin II)"},
    {10079, "10079 (MAC - Icelandic)"},
    {12000, "12000 (UTF-32LE)"},
    {12001, "12001 (UTF-32BE)"},
    {20127, "20127 (US-ASCII)"},
    {20273, "20273 (IBM EBCDIC - Germany)"},
    {20277, "20277 (IBM EBCDIC - Denmark/Norway)"},
    {20278, "20278 (IBM EBCDIC - Finland/Sweden)"},
    {20280, "20280 (IBM EBCDIC - Italy)"},
    {20284, "20284 (IBM EBCDIC - Latin America/Spain)"},
    {20285, "20285 (IBM EBCDIC - United Kingdom)"},
    {20290, "20290 (IBM EBCDIC - Japanese Katakana Extended)"},
    {20297, "20297 (IBM EBCDIC - France)"},
    {20420, "20420 (IBM EBCDIC - Arabic)"},
    {20423, "20423 (IBM EBCDIC - Greek)"},
    {20424, "20424 (IBM EBCDIC - Hebrew)"},
    {20866, "20866 (Russian - KOI8)"},
    {20871, "20871 (IBM EBCDIC - Icelandic)"},
    {20880, "20880 (IBM EBCDIC - Cyrillic (Russian))"},
    {20905, "20905 (IBM EBCDIC - Turkish)"},
    {20932, "20932 (JIS X 0208-1990 & 0212-1990)"},
    {21025, "21025 (IBM EBCDIC - Cyrillic (Serbian, Bulgarian))"},
    {21866, "21866 (Ukrainian - KOI8-U)"},
    {28591, "28591 (ISO 8859-1 Latin I)"},
    {28592, "28592 (ISO 8859-2 Central Europe)"},
    {28593, "28593 (ISO 8859-3 Latin 3)"},
    {28594, "28594 (ISO 8859-4 Baltic)"},
    {28595, "28595 (ISO 8859-5 Cyrillic)"},
    {28596, "28596 (ISO 8859-6 Arabic)"},
    {28597, "28597 (ISO 8859-7 Greek)"},
    {28598, "28598 (ISO 8859-8 Hebrew: Visual Ordering)"},
    {28599, "28599 (ISO 8859-9 Latin 5)"},
    {28603, "28603 (ISO 8859-13 Latin 7)"},
    {28605, "28605 (ISO 8859-15 Latin 9)"},
    {38598, "38598 (ISO 8859-8 Hebrew: Logical Ordering)"},
    {50220, "50220 (ISO-2022 Japanese with no halfwidth Katakana)"},
    {50221, "50221 (ISO-2022 Japanese with halfwidth Katakana)"},
    {50222, "50222 (ISO-2022 Japanese JIS X 0201-1989)"},
    {50225, "50225 (ISO-2022 Korean)"},
    {50227, "50227 (ISO-2022 Simplified Chinese)"},
    {51949, "51949 (EUC-Korean)"},
    {52936, "52936 (HZ-GB2312 Simplified Chinese)"},
    {54936, "54936 (GB18030 Simplified Chinese)"},
    {65000, "65000 (UTF-7)"},
    {65001, "65001 (UTF-8)"},
};

// The byte order is spelled out because glibc's plain "UTF-16" begins its output with a byte order
// mark, which would add a unit to every count below.
const char k_utf16[] = "UTF-16LE";

// An open converter, closed on every path out.
struct Converter {
    // Each use keeps the converter as a local or a temporary, so the descriptor has one owner and
    // is closed once.
    iconv_t cd;
    Converter(const char* to, const char* from) : cd(iconv_open(to, from)) {}
    ~Converter()
    {
        // A failed iconv_open leaves nothing to close, and iconv_close must not be given its -1.
        if (ok())
            iconv_close(cd);
    }
    // iconv_open reports failure as (iconv_t)-1, not as null, so a test against null would miss
    // it.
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

// Each byte must either give exactly one unit from the initial state or be rejected as no
// character. The first byte that does neither ends the probe, so table may be partly filled when
// the answer is false.
bool pf_codepage_single_byte_table(int codepage, char16_t table[256])
{
    const char* name = pf_codepage_iconv_name(codepage);
    if (!name)
        return false;
    Converter c(k_utf16, name);
    if (!c.ok())
        return false;
    for (int b = 0; b < 256; ++b) {
        // With null arguments iconv returns to its initial state. Without this, a shift or a held
        // character left by one byte would change how the next is read.
        iconv(c.cd, nullptr, nullptr, nullptr, nullptr);
        char byte = static_cast<char>(b);
        char* in = &byte;
        size_t in_left = 1;
        // Room for more than the one unit accepted, so that a longer result shows up in the count
        // below.
        char16_t units[4];
        char* o = reinterpret_cast<char*>(units);
        size_t o_left = sizeof units;
        if (iconv(c.cd, &in, &in_left, &o, &o_left) == static_cast<size_t>(-1)) {
            // For example, 0x81 in code page 936 is the first half of a two-byte character: iconv
            // reports EINVAL and the whole page is refused.
            if (errno != EILSEQ)
                return false; // a byte that begins a longer character
            table[b] = 0xFFFD;
            continue;
        }
        // A converter that holds a character back to compose it with the
        // next one (Windows-1255, -1258) gives it up when flushed.
        iconv(c.cd, nullptr, nullptr, &o, &o_left);
        // o_left counts bytes: one unit written leaves 6 of the 8, and (8 - 6) / 2 is 1. A byte
        // that only shifts the state writes nothing and gives 0.
        const size_t n = (sizeof units - o_left) / 2;
        if (n != 1 || (units[0] >= 0xD800 && units[0] <= 0xDFFF))
            return false; // a shift byte, or a character beyond one unit
        table[b] = units[0];
    }
    return true;
}

const char* pf_codepage_system_name(int codepage)
{
    // Windows-1252, US-ASCII, UTF-7 and UTF-8 are the framework's own code.
    const bool own = codepage == 1252 || codepage == 20127 || codepage == 65000 || codepage == 65001;
    // These four have no row in k_names, so the iconv test would turn them away.
    if (!own) {
        // Named only when iconv converts it both ways: a name iconv does not
        // know (glibc has no HZ) is a code page this system cannot convert.
        const char* name = pf_codepage_iconv_name(codepage);
        // The first temporary tries decoding, the second encoding. Both are closed again as soon
        // as the condition has been evaluated.
        if (!name || !Converter(k_utf16, name).ok() || !Converter(name, k_utf16).ok())
            return nullptr;
    }
    for (const CodepageSystemName& e : k_system_names)
        if (e.codepage == codepage)
            return e.name;
    return nullptr;
}

// iconv moves in, in_left, o and o_left itself, so after an error the loop resumes exactly where
// it stopped, with the converter's state intact.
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
    // iconv counts room in bytes, while size is in units.
    size_t o_left = size * 2;
    auto put_replacement = [&] {
        // A replacement without room is dropped, so the buffer is never overrun.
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
        // The output is full: what was converted so far is kept, and the result is shorter without
        // any error being reported.
        if (errno == E2BIG)
            break;
        // EILSEQ: a byte that starts no character; EINVAL: a character cut
        // off at the end of the text.
        put_replacement();
        // The rest is a single unfinished character, and one U+FFFD stands for all of it. In code
        // page 932 the bytes 41 82 give U+0041 and U+FFFD.
        if (errno == EINVAL)
            break;
        // iconv leaves in at the start of the bad sequence. Only one byte is passed over, since
        // the next may begin a valid character.
        ++in;
        --in_left;
    }
    // The flush writes a character still held back for composing, as Windows-1255 does; without it
    // the last letter of a text could be lost.
    iconv(c.cd, nullptr, nullptr, &o, &o_left);
    return (size * 2 - o_left) / 2;
}

// default_chars is copied as raw bytes and never converted, so it must already be in the target
// code page. used_default may be null, and it is only ever set to true here: the caller clears it
// beforehand.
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
    // iconv counts bytes, two to each UTF-16 unit.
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
        // The default goes in whole or not at all, so a multi-byte one is never cut in half.
        if (default_len > 0 && o_left >= default_len) {
            std::memcpy(o, default_chars, default_len);
            o += default_len;
            o_left -= default_len;
        }
        char16_t u;
        std::memcpy(&u, in, 2);
        size_t skip = 2;
        // A full pair is skipped as one character and so gets one default: D83D DE00 moves on by 4
        // bytes. In D83D 0041 only the first 2 are skipped and the letter A is still converted.
        // Asking for 4 bytes left keeps the look at the next unit inside the text.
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
    // Stateful encodings must end in their initial state: ISO-2022-JP text that ends in Japanese
    // gets its escape back to ASCII here, and those bytes count in the result.
    iconv(c.cd, nullptr, nullptr, &o, &o_left);
    return size - o_left;
}

} // namespace kx
