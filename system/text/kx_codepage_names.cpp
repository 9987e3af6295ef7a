/*
 * Holds fixed tables of code page names, charsets, Unicode blocks and GDI character set pairings,
 * and answers lookups in them by linear search or by index. Pointers handed out lead into these
 * constant tables, so they stay valid for the whole run and are not to be freed. The system's
 * descriptions of code pages come from the platform layer instead and are returned as Strings: the
 * UTF-16 form is built first, and the 8-bit and the shortened forms are derived from it. Failed
 * lookups give null, an empty String, -1 or 0, depending on the function.
 */
#include "system/text/kx_codepage_names.h"

#include "core/string/kx_cstr.h"
#include "core/text/kx_codepage.h"
#include "platform/text/pf_codepage.h"
#include "platform/time/pf_locale.h"

namespace kx {

namespace {

// The rows ascend by code page, but the search does not rely on that. Callers do see the index, so
// a row inserted in the middle shifts all entries after it. Code pages are unique while names are
// not: 20932 and 51932 are both "EUC-JP", 50220 and 50222 both "iso-2022-jp", so a name alone does
// not lead back to one number.
constexpr CodepageName k_codepage_names[] = {
    {37, "IBM037"}, {437, "IBM437"}, {500, "IBM500"},
    {708, "ASMO-708"}, {720, "DOS-720"}, {737, "IBM737"},
    {775, "IBM775"}, {850, "IBM850"}, {852, "IBM852"},
    {855, "IBM855"}, {857, "IBM857"}, {858, "IBM00858"},
    {860, "IBM860"}, {861, "IBM861"}, {862, "DOS-862"},
    {863, "IBM863"}, {864, "IBM864"}, {865, "IBM865"},
    {866, "IBM866"}, {869, "IBM869"}, {870, "IBM870"},
    {874, "windows-874"}, {875, "cp875"}, {932, "shift_jis"},
    {936, "GB2312"}, {949, "ks_c_5601-1987"}, {950, "Big5"},
    {1026, "IBM1026"}, {1047, "IBM01047"}, {1140, "IBM01140"},
    {1141, "IBM01141"}, {1142, "IBM01142"}, {1143, "IBM01143"},
    {1144, "IBM01144"}, {1145, "IBM01145"}, {1146, "IBM01146"},
    {1147, "IBM01147"}, {1148, "IBM01148"}, {1149, "IBM01149"},
    {1200, "UTF-16"}, {1201, "unicodeFFFE"}, {1250, "windows-1250"},
    {1251, "windows-1251"}, {1252, "windows-1252"}, {1253, "windows-1253"},
    {1254, "windows-1254"}, {1255, "windows-1255"}, {1256, "windows-1256"},
    {1257, "windows-1257"}, {1258, "windows-1258"}, {1361, "Johab"},
    {10000, "macintosh"}, {10001, "x-mac-japanese"}, {10002, "x-mac-chinesetrad"},
    {10003, "x-mac-korean"}, {10004, "x-mac-arabic"}, {10005, "x-mac-hebrew"},
    {10006, "x-mac-greek"}, {10007, "x-mac-cyrillic"}, {10008, "x-mac-chinesesimp"},
    {10010, "x-mac-romanian"}, {10017, "x-mac-ukrainian"}, {10021, "x-mac-thai"},
    {10029, "x-mac-ce"}, {10079, "x-mac-icelandic"}, {10081, "x-mac-turkish"},
    {10082, "x-mac-croatian"}, {12000, "UTF-32"}, {12001, "UTF-32BE"},
    {20000, "x-Chinese_CNS"}, {20001, "x-cp20001"}, {20002, "x_Chinese-Eten"},
    {20003, "x-cp20003"}, {20004, "x-cp20004"}, {20005, "x-cp20005"},
    {20105, "x-IA5"}, {20106, "x-IA5_German"}, {20107, "x-IA5-Swedish"},
    {20108, "x-IA5-Norwegian"}, {20127, "us-ascii"}, {20261, "x-cp20261"},
    {20269, "x-cp20269"}, {20273, "IBM273"}, {20277, "IBM277"},
    {20278, "IBM278"}, {20280, "IBM280"}, {20284, "IBM284"},
    {20285, "IBM285"}, {20290, "IBM290"}, {20297, "IBM297"},
    {20420, "IBM420"}, {20423, "IBM423"}, {20424, "IBM424"},
    {20833, "x-EBCDIC-KoreanExtended"}, {20838, "IBM-Thai"}, {20866, "KOI8-R"},
    {20871, "IBM871"}, {20880, "IBM880"}, {20905, "IBM905"},
    {20924, "IBM00924"}, {20932, "EUC-JP"}, {20936, "x-cp20936"},
    {20949, "x-cp20949"}, {21025, "cp1025"}, {21866, "KOI8-U"},
    {28591, "ISO-8859-1"}, {28592, "ISO-8859-2"}, {28593, "ISO-8859-3"},
    {28594, "ISO-8859-4"}, {28595, "ISO-8859-5"}, {28596, "ISO-8859-6"},
    {28597, "ISO-8859-7"}, {28598, "ISO-8859-8"}, {28599, "ISO-8859-9"},
    {28603, "ISO-8859-13"}, {28605, "ISO-8859-15"}, {29001, "x-Europa"},
    {38598, "iso-8859-8-i"}, {50220, "iso-2022-jp"}, {50221, "csISO2022JP"},
    {50222, "iso-2022-jp"}, {50225, "iso-2022-kr"}, {50227, "x-cp50227"},
    {50229, "cp50229"}, {51932, "EUC-JP"}, {51936, "EUC-CN"},
    {51949, "EUC-KR"}, {52936, "HZ-GB-2312"}, {54936, "GB18030"},
    {57002, "x-iscii-de"}, {57003, "x-iscii-be"}, {57004, "x-iscii-ta"},
    {57005, "x-iscii-te"}, {57006, "x-iscii-as"}, {57007, "x-iscii-or"},
    {57008, "x-iscii-ka"}, {57009, "x-iscii-ma"}, {57010, "x-iscii-gu"},
    {57011, "x-iscii-pa"}, {65000, "UTF-7"}, {65001, "UTF-8"},
};
// Stops the build when a row is added or lost by accident; the index range 0-140 that callers are
// promised follows from this count.
static_assert(sizeof k_codepage_names / sizeof k_codepage_names[0] == 141);

// Name, description, GDI character set, code page, listed in the pickers.
constexpr CharsetData k_charsets[] = {
    {"", "System Default", 1, 0, true},
    {"Windows-1256", "Arabic", 178, 1256, true},
    {"Windows-1257", "Baltic", 186, 1257, true},
    {"GB2312", "Chinese, Simplified", 134, 936, true},
    {"BIG5", "Chinese, Traditional", 136, 950, true},
    {"Windows-1251", "Cyrillic", 204, 1251, true},
    {"Windows-1250", "European, Central", 238, 1250, true},
    {"Windows-1252", "European, Western", 0, 1252, true},
    {"Windows-1253", "Greek", 161, 1253, true},
    {"Windows-1255", "Hebrew", 177, 1255, true},
    {"SHIFT_JIS", "Japanese", 128, 932, true},
    {"JOHAB", "Korean, Johab", 130, 1361, true},
    {"Windows-874", "Thai", 222, 874, true},
    {"Windows-1254", "Turkish", 162, 1254, true},
    {"KSC_5601", "Korean, Hangul", 129, 949, true},
    {"MACINTOSH", "Macintosh", 77, 10000, false},
    {"ASMO-708", "Arabic", 178, 708, false},
    {"CN-BIG5", "Chinese, Traditional", 136, 950, false},
    {"CN-GB", "Chinese, Simplified", 134, 20936, false},
    {"CN-GB-12345", "Chinese, Simplified", 134, 20936, false},
    {"CN-GB-ISOIR165", "Chinese", 134, 20936, false},
    {"CP866", "Cyrillic (DOS)", 204, 866, false},
    {"DOS-720", "Arabic (DOS)", 178, 720, false},
    {"DOS-862", "Hebrew (DOS)", 177, 862, false},
    {"EUC-CN", "Chinese, Simplified (UNIX)", 134, 51936, false},
    {"EUC-JP", "Japanese (UNIX)", 128, 51932, false},
    {"EUC-KR", "Korean (UNIX)", 130, 51949, false},
    {"GB-2312-80", "Chinese, Simplified", 134, 936, false},
    {"HZ-GB-2312", "Chinese, Simplified", 134, 52936, false},
    {"IBM437", "United States (DOS)", 0, 437, false},
    {"IBM737", "Greek (DOS)", 161, 737, false},
    {"IBM850", "European, Western (DOS)", 0, 850, false},
    {"IBM852", "European, Central (DOS)", 0, 852, false},
    {"IBM857", "Turkish (DOS)", 162, 857, false},
    {"IBM861", "Icelandic (DOS)", 0, 861, false},
    {"ISO-10646-UCS-2", "Unicode (16-bit)", 0, 1200, false},
    {"ISO-2022-CN", "Chinese", 134, 50227, false},
    {"ISO-2022-CN-EXT", "Chinese", 134, 50227, false},
    {"ISO-2022-JP", "Japanese", 128, 50222, false},
    {"ISO-2022-KR", "Korean", 130, 50225, false},
    {"ISO-8859-1", "European, Western", 0, 28591, false},
    {"ISO-8859-10", "Nordic", 0, -1, false},
    {"ISO-8859-11", "Thai", 222, 874, false},
    {"ISO-8859-13", "Estonian", 186, 28603, false},
    {"ISO-8859-15", "Latin 9", 0, 28605, false},
    {"ISO-8859-2", "European, Central", 238, 28592, false},
    {"ISO-8859-3", "Latin 3", 0, 28593, false},
    {"ISO-8859-4", "Baltic", 186, 28594, false},
    {"ISO-8859-5", "Cyrillic", 204, 28595, false},
    {"ISO-8859-6", "Arabic", 178, 28596, false},
    {"ISO-8859-7", "Greek", 161, 28597, false},
    {"ISO-8859-8", "Hebrew, Visual", 177, 28598, false},
    {"ISO-8859-8-I", "Hebrew, Logical", 177, 38598, false},
    {"ISO-8859-9", "Turkish", 162, 28599, false},
    {"KOI8-R", "Cyrillic, Russian", 204, 20866, false},
    {"KOI8-U", "Cyrillic, Ukranian", 204, 21866, false},
    {"SJIS", "Japanese, SJIS", 128, 932, false},
    {"UCS-2", "Unicode, 16-bit, recommended", 0, 1200, false},
    {"UNICODE", "Unicode, 16-bit, byte order mark", 0, 1200, false},
    {"UNICODEFFFE", "Unicode, Big-Endian", 0, 1201, false},
    {"US-ASCII", "ASCII", 0, 20127, false},
    {"UTF-7", "Unicode, 7-bit", 0, 65000, false},
    {"UTF-8", "Unicode, 8-bit", 0, 65001, false},
    {"x-Chinese-CNS", "Chinese, Traditional, CNS", 136, 20000, false},
    {"x-Chinese-Eten", "Chinese, Traditional, Eten", 136, 20002, false},
    {"x-cp50227", "Chinese, Simplified, ISO 2022", 134, 50227, false},
    {"X-EUROPA", "Europa", 0, 29001, false},
    {"X-IA5", "European, Western", 0, 20105, false},
    {"X-IA5-German", "German", 0, 20106, false},
    {"X-IA5-Norwegian", "Norwegian", 0, 20108, false},
    {"X-IA5-Swedish", "Swedish", 0, 20107, false},
    {"X-MAC-ARABIC", "Arabic (Macintosh)", 178, 10004, false},
    {"X-MAC-CE", "European, Central (Macintosh)", 0, 10029, false},
    {"X-MAC-CHINESETRAD", "Chinese, Traditional (Macintosh)", 136, 10002, false},
    {"X-MAC-CYRILLIC", "Cyrillic (Macintosh)", 204, 10007, false},
    {"X-MAC-GREEK", "Greek (Macintosh)", 161, 10006, false},
    {"X-MAC-HEBREW", "Hebrew (Macintosh)", 177, 10005, false},
    {"X-MAC-ICELANDIC", "Icelandic (Macintosh)", 0, 10079, false},
    {"X-MAC-KOREAN", "Korean (Macintosh)", 130, 10003, false},
    {"X-MAC-ROMAN", "European, Western (Macintosh)", 77, 10000, false},
    {"X-MAC-TURKISH", "Turkish (Macintosh)", 162, 10081, false},
};
// Kept as an int because it is compared with the caller's signed position. Code pages repeat in
// the table above (1200 stands in three rows, 20936 in three), so a row is identified by its
// position or name and not by its code page.
constexpr int k_charset_count = static_cast<int>(sizeof k_charsets / sizeof k_charsets[0]);
// The rows with the listed flag set form one run at the top. A charset to be offered belongs in
// that run and any other below it, or the promise about the first 15 breaks.
static_assert(k_charset_count == 81);

// Ranges include both ends, ascend and do not overlap. They join without gaps except between
// 0xD7FF and 0xF900, so surrogates and the private use area belong to no block, and a search by
// character must allow for finding nothing. The bounds are 16-bit, which leaves no room for
// characters above 0xFFFF.
constexpr UnicodeBlock k_unicode_blocks[] = {
    {0x0000, 0x007F, "ASCII"},
    {0x0080, 0x00FF, "Latin-1 Supplement"},
    {0x0100, 0x017F, "Latin Extended-A"},
    {0x0180, 0x024F, "Latin Extended-B"},
    {0x0250, 0x02AF, "IPA Extensions"},
    {0x02B0, 0x02FF, "Spacing Modifiers"},
    {0x0300, 0x036F, "Combining Diacriticals"},
    {0x0370, 0x03FF, "Greek and Coptic"},
    {0x0400, 0x04FF, "Cyrillic"},
    {0x0500, 0x052F, "Cyrillic Supplement"},
    {0x0530, 0x058F, "Armenian"},
    {0x0590, 0x05FF, "Hebrew"},
    {0x0600, 0x06FF, "Arabic"},
    {0x0700, 0x074F, "Syriac"},
    {0x0750, 0x077F, "Arabic Supplement"},
    {0x0780, 0x07BF, "Thaana"},
    {0x07C0, 0x07FF, "NKo"},
    {0x0800, 0x083F, "Samaritan"},
    {0x0840, 0x08FF, "Mandaic"},
    {0x0900, 0x097F, "Devanagari"},
    {0x0980, 0x09FF, "Bengali"},
    {0x0A00, 0x0A7F, "Gurmukhi"},
    {0x0A80, 0x0AFF, "Gujarati"},
    {0x0B00, 0x0B7F, "Oriya"},
    {0x0B80, 0x0BFF, "Tamil"},
    {0x0C00, 0x0C7F, "Telugu"},
    {0x0C80, 0x0CFF, "Kannada"},
    {0x0D00, 0x0D7F, "Malayalam"},
    {0x0D80, 0x0DFF, "Sinhala"},
    {0x0E00, 0x0E7F, "Thai"},
    {0x0E80, 0x0EFF, "Lao"},
    {0x0F00, 0x0FFF, "Tibetan"},
    {0x1000, 0x109F, "Myanmar"},
    {0x10A0, 0x10FF, "Georgian"},
    {0x1100, 0x11FF, "Hangul Jamo"},
    {0x1200, 0x137F, "Ethiopic"},
    {0x1380, 0x139F, "Ethiopic Supplement"},
    {0x13A0, 0x13FF, "Cherokee"},
    {0x1400, 0x167F, "Unified Canadian Aboriginal Syllabics #1"},
    {0x1680, 0x169F, "Ogham"},
    {0x16A0, 0x16FF, "Runic"},
    {0x1700, 0x171F, "Tagalog"},
    {0x1720, 0x173F, "Hanunoo"},
    {0x1740, 0x175F, "Buhid"},
    {0x1760, 0x177F, "Tagbanwa"},
    {0x1780, 0x17FF, "Khmer"},
    {0x1800, 0x18AF, "Mongolian"},
    {0x18B0, 0x18FF, "Unified Canadian Aboriginal Syllabics #2"},
    {0x1900, 0x194F, "Limbu"},
    {0x1950, 0x197F, "Tai Le"},
    {0x1980, 0x19DF, "New Tai Lue"},
    {0x19E0, 0x19FF, "Khmer Symbols"},
    {0x1A00, 0x1A1F, "Buginese"},
    {0x1A20, 0x1AFF, "Tai Tham"},
    {0x1B00, 0x1B7F, "Balinese"},
    {0x1B80, 0x1BBF, "Sundanese"},
    {0x1BC0, 0x1BFF, "Batak"},
    {0x1C00, 0x1C4F, "Lepcha"},
    {0x1C50, 0x1CCF, "Old Chiki"},
    {0x1CD0, 0x1CFF, "Vedic Extensions"},
    {0x1D00, 0x1DBF, "Phonetic Extensions"},
    {0x1DC0, 0x1DFF, "Combining Diacritical Marks Supplement"},
    {0x1E00, 0x1EFF, "Latin Extended Additional"},
    {0x1F00, 0x1FFF, "Greek Extended"},
    {0x2000, 0x206F, "General Punctuation"},
    {0x2070, 0x209F, "Superscripts and Subscripts"},
    {0x20A0, 0x20CF, "Currency Symbols"},
    {0x20D0, 0x20FF, "Combining Diacritical Marks for Symbols"},
    {0x2100, 0x214F, "Letterlike Symbols"},
    {0x2150, 0x218F, "Number Forms"},
    {0x2190, 0x21FF, "Arrows"},
    {0x2200, 0x22FF, "Mathematical Operators"},
    {0x2300, 0x23FF, "Miscellaneous Technical"},
    {0x2400, 0x243F, "Control Pictures"},
    {0x2440, 0x245F, "Optical Character Recognition"},
    {0x2460, 0x24FF, "Enclosed Alphanumerics"},
    {0x2500, 0x257F, "Box Drawing"},
    {0x2580, 0x259F, "Block Elements"},
    {0x25A0, 0x25FF, "Geometric Shapes"},
    {0x2600, 0x26FF, "Miscellaneous Symbols"},
    {0x2700, 0x27BF, "Dingbats"},
    {0x27C0, 0x27EF, "Miscellaneous Mathematical Symbols-A"},
    {0x27F0, 0x27FF, "Supplemental Arrows-A"},
    {0x2800, 0x28FF, "Braille Patterns"},
    {0x2900, 0x297F, "Supplemental Arrows-B"},
    {0x2980, 0x29FF, "Miscellaneous Mathematical Symbols-B"},
    {0x2A00, 0x2AFF, "Supplemental Mathematical Operators"},
    {0x2B00, 0x2BFF, "Miscellaneous Symbols and Arrows"},
    {0x2C00, 0x2C5F, "Glagolitic"},
    {0x2C60, 0x2C7F, "Latin Extended-C"},
    {0x2C80, 0x2CFF, "Coptic"},
    {0x2D00, 0x2D2F, "Georgian Supplement"},
    {0x2D30, 0x2D7F, "Tifinagh"},
    {0x2D80, 0x2DDF, "Ethiopic Extended"},
    {0x2DE0, 0x2DFF, "Cyrillic Extended-A"},
    {0x2E00, 0x2E7F, "Supplemental Punctuation"},
    {0x2E80, 0x2EFF, "CJK Radicals Supplement"},
    {0x2F00, 0x2FEF, "KangXi Radicals"},
    {0x2FF0, 0x2FFF, "Ideographic Description Characters"},
    {0x3000, 0x303F, "CJK Symbols and Punctuation"},
    {0x3040, 0x309F, "Hiragana"},
    {0x30A0, 0x30FF, "Katakana"},
    {0x3100, 0x312F, "Bopomofo"},
    {0x3130, 0x318F, "Hangul Compatibility Jamo"},
    {0x3190, 0x319F, "Kanbun"},
    {0x31A0, 0x31BF, "Bopomofo Extended"},
    {0x31C0, 0x31EF, "CJK Strokes"},
    {0x31F0, 0x31FF, "Katakana Phonetic Extensions"},
    {0x3200, 0x32FF, "Enclosed CJK Letters and Months"},
    {0x3300, 0x33FF, "CJK Compatibility"},
    {0x3400, 0x4DBF, "CJK Unified Ideographs Extension A"},
    {0x4DC0, 0x4DFF, "Yijing Hexagram Symbols"},
    {0x4E00, 0x9FFF, "CJK Unified Ideographs"},
    {0xA000, 0xA48F, "Yi Syllables"},
    {0xA490, 0xA4CF, "Yi Radicals"},
    {0xA4D0, 0xA4FF, "Lisu"},
    {0xA500, 0xA63F, "Vai"},
    {0xA640, 0xA69F, "Cyrillic Extended-B"},
    {0xA6A0, 0xA6FF, "Bamum"},
    {0xA700, 0xA71F, "Modifier Tone Letters"},
    {0xA720, 0xA7FF, "Latin Extended-D"},
    {0xA800, 0xA82F, "Syloti Nagri"},
    {0xA830, 0xA83F, "Common Indic Number Forms"},
    {0xA840, 0xA87F, "Phags-pa"},
    {0xA880, 0xA8DF, "Saurashtra"},
    {0xA8E0, 0xA8FF, "Devanagari Extended"},
    {0xA900, 0xA92F, "Kayah Li"},
    {0xA930, 0xA95F, "Rejang"},
    {0xA960, 0xA97F, "Hangul Jamo Extended-A"},
    {0xA980, 0xA9FF, "Javanese"},
    {0xAA00, 0xAA5F, "Cham"},
    {0xAA60, 0xAA7F, "Myanmar Extended-A"},
    {0xAA80, 0xAAFF, "Tai Viet"},
    {0xAB00, 0xABBF, "Ethiopic Extended-A"},
    {0xABC0, 0xABFF, "Meetei Mayek"},
    {0xAC00, 0xD7AF, "Hangul Syllables"},
    {0xD7B0, 0xD7FF, "Hangul Jamo Extended-B"},
    {0xF900, 0xFAFF, "CJK Compatibility Ideographs"},
    {0xFB00, 0xFB4F, "Alphabetic Presentation Forms"},
    {0xFB50, 0xFDFF, "Arabic Presentation Forms-A"},
    {0xFE00, 0xFE0F, "Variation Selectors"},
    {0xFE10, 0xFE1F, "Vertical Forms"},
    {0xFE20, 0xFE2F, "Combining Half Marks"},
    {0xFE30, 0xFE4F, "CJK Compatibility Forms"},
    {0xFE50, 0xFE6F, "Small Form Variants"},
    {0xFE70, 0xFEFF, "Arabic Presentation Forms-B"},
    {0xFF00, 0xFFEF, "Halfwidth and Fullwidth Forms"},
    {0xFFF0, 0xFFFF, "Specials"},
};
// A row added or removed also moves the last valid index, now 147, of unicode_block_entry.
static_assert(sizeof k_unicode_blocks / sizeof k_unicode_blocks[0] == 148);

// Windows' pairs of GDI character sets and code pages (TranslateCharsetInfo).
struct CharsetCodepage {
    int charset;
    int codepage;
};
// Read in both directions. Each character set and each code page stands here once, so the first
// match is the only one and a pair found one way is found again the other way. Sets 1, 77 and 255
// have no row; charset_to_codepage answers them before it searches.
constexpr CharsetCodepage k_charset_codepages[] = {
    {0, 1252},   {238, 1250}, {204, 1251}, {161, 1253}, {162, 1254}, {177, 1255}, {178, 1256},
    {186, 1257}, {163, 1258}, {222, 874},  {128, 932},  {134, 936},  {129, 949},  {136, 950},
    {130, 1361}, {2, 42},
};

// Primary languages of the character sets.
struct CharsetLanguage {
    int charset;
    int language;
};
// Most values are bare primary language numbers, but the two Chinese sets carry a sublanguage as
// well: 2052 is 2 * 1024 + 4 and 1028 is 1 * 1024 + 4. Both have primary language 4, so without
// the upper part simplified and traditional could not be told apart. Korean needs no such split,
// and 129 and 130 share 18.
constexpr CharsetLanguage k_charset_languages[] = {
    {0, 9},     {128, 17},  {129, 18}, {130, 18}, {134, 2052}, {136, 1028}, {161, 8}, {162, 31},
    {163, 42},  {177, 13},  {178, 1},  {186, 38}, {204, 25},   {222, 30},   {238, 24},
};

// These four sets get special treatment in the functions below. The symbol set is special only for
// its language, since its code page comes from the pairing table.
constexpr int k_default_charset = 1;
constexpr int k_symbol_charset = 2;
constexpr int k_mac_charset = 77;
constexpr int k_oem_charset = 255;

} // namespace

const CodepageName* codepage_name_entry(int i)
{
    // The bound is taken from the table itself, and the test for a negative i comes first, so any
    // int may be passed.
    return i >= 0 && i < static_cast<int>(sizeof k_codepage_names / sizeof k_codepage_names[0]) ? &k_codepage_names[i]
                                                                                                 : nullptr;
}

const CodepageName* codepage_name_find(int codepage)
{
    // Compares numbers as they are: a placeholder such as 0 or -1 is not resolved to a real code
    // page and finds nothing.
    for (const CodepageName& e : k_codepage_names)
        if (e.codepage == codepage)
            return &e;
    return nullptr;
}

const char* codepage_name_of(int codepage)
{
    const CodepageName* e = codepage_name_find(codepage);
    // The null of a failed search is passed on, so callers must test the result before using it as
    // text.
    return e ? e->name : nullptr;
}

String codepage_system_name_w(int codepage)
{
    String out;
    // The platform is asked first, and the fixed names below serve only when it has none for this
    // code page.
    const char* name = pf_codepage_system_name(codepage);
    if (!name) {
        if (codepage == CP_UTF16LE)
            name = "Unicode LE";
        else if (codepage == CP_UTF16BE)
            name = "Unicode BE";
    }
    // With no name from either source the conversion is skipped and out stays empty, which is how
    // callers recognise an unknown code page. The names are 8-bit text and are read as
    // Windows-1252.
    if (name)
        multibyte_to_wide(name, KX_ALL, out, CP_WINDOWS_1252);
    return out;
}

String codepage_system_name(int codepage)
{
    String out = codepage_system_name_w(codepage);
    // Rewrites the same String from UTF-16 to the ANSI code page, so from here on its length
    // counts single-byte text and no longer pairs of bytes.
    wide_string_to_multibyte_in_place(out, CP_ANSI_CODEPAGE, "?", 0);
    return out;
}

String codepage_display_name(int codepage)
{
    String name = codepage_system_name_w(codepage);
    // The String's length is in bytes, two for each UTF-16 unit.
    const int units = name.length / 2;
    const char16_t* w = name.data_w();
    // The test of units comes first because an empty name has neither a first nor a last unit to
    // read. "Unicode LE" begins with no digit and is therefore returned whole.
    if (units > 0 && w[0] >= u'0' && w[0] <= u'9' && w[units - 1] == u')') {
        int open = 0;
        // Stops at the first parenthesis, so any further pair inside the description is kept as
        // part of it.
        while (open < units && w[open] != u'(')
            ++open;
        // Fails when no '(' was found, since open then equals units; the full name is returned in
        // that case.
        if (open < units - 1) {
            String inner;
            // Leaves out everything up to the '(' and the final ')'. "1252  (ANSI - Latin I)" has
            // 22 units with the '(' at 6, so 22 - 6 - 2 = 14 units are taken from unit 7 on: "ANSI
            // - Latin I".
            inner.set_w(w + open + 1, units - open - 2);
            return inner;
        }
    }
    return name;
}

// The walk keeps its whole state in the caller's pos, so several walks can run side by side. Start
// must come before the first next, as it gives pos its value.
const CharsetData* charset_iter_start(int& pos)
{
    pos = 0;
    return &k_charsets[0];
}

const CharsetData* charset_iter_next(int& pos)
{
    // Position 80 is the last row, so a call with it ends the walk. A negative pos ends it too and
    // does not begin a new one.
    if (pos < 0 || pos + 1 >= k_charset_count) {
        // Parking pos at the count makes each further call return null again until
        // charset_iter_start resets it.
        pos = k_charset_count;
        return nullptr;
    }
    // Moves pos before reading, so pos is the index of the row just returned.
    return &k_charsets[++pos];
}

int charset_to_codepage(int charset)
{
    switch (charset) {
    case -1: return -1;
    // The default, Macintosh and OEM sets are answered here because the pairing table has no rows
    // for them; without these cases they would end in -1.
    case k_default_charset: return ANSI_CODEPAGE;
    case k_mac_charset: return MAC_CODEPAGE;
    case k_oem_charset: return OEM_CODEPAGE;
    default: break;
    }
    for (const CharsetCodepage& e : k_charset_codepages)
        if (e.charset == charset)
            return e.codepage;
    // -1 serves both as the answer for an unknown set and as the input for none, so a failed
    // result can be passed along without a separate test.
    return -1;
}

// Not a full inverse of charset_to_codepage: the results can never be 1 or 255, as those sets
// stand in no row. A code page that is only a variant of a paired one is not matched either: 28591
// gives -1 although 1252 gives 0.
int codepage_to_charset(int codepage)
{
    // Tested apart because the Macintosh pair is missing from the table.
    if (codepage == MAC_CODEPAGE)
        return k_mac_charset;
    for (const CharsetCodepage& e : k_charset_codepages)
        if (e.codepage == codepage)
            return e.charset;
    return -1;
}

// Gives the concrete set paired with the ANSI code page and not the default set 1, which has no
// row.
int ansi_charset() { return codepage_to_charset(ANSI_CODEPAGE); }

const char* ansi_codepage_name() { return codepage_name_of(ANSI_CODEPAGE); }

int charset_to_language(int charset)
{
    // None of these four sets has a row in the language table. They get a full locale id, while
    // the table mostly holds bare language numbers, so callers should not assume that results are
    // small.
    if (charset == k_default_charset || charset == k_symbol_charset || charset == k_mac_charset ||
        charset == k_oem_charset)
        return static_cast<int>(PF_LOCALE_EN_US);
    for (const CharsetLanguage& e : k_charset_languages)
        if (e.charset == charset)
            return e.language;
    // 0 means that the set is unknown; no row of the table uses that value as a language.
    return 0;
}

const UnicodeBlock* unicode_block_entry(int i)
{
    // Same bounds rule as codepage_name_entry, so a caller can count i up from 0 until it gets
    // null.
    return i >= 0 && i < static_cast<int>(sizeof k_unicode_blocks / sizeof k_unicode_blocks[0]) ? &k_unicode_blocks[i]
                                                                                                : nullptr;
}

} // namespace kx
