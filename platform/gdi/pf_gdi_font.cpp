// Fonts: the faces that serve the Windows names, matching through
// fontconfig, fonts realised at a device size, and their measurements.

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H
#include <hb-ot.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

#include "platform/gdi/pf_gdi_font_internal.h"
#include "platform/runtime/pf_error.h"
#include "platform/text/pf_codepage.h"
#include "platform/text/pf_text.h"
#include "platform/text/pf_text_string.h"

namespace kx::gdi {
namespace {

// The Windows faces the program names, and the faces of this system that
// serve them. same_metrics: the stand-in lays text out exactly as the
// Windows face does, so the name counts as installed. min_weight: the
// Windows face is heavy in itself. width: the Windows face's average width
// of English text, in 1/2048 of the em, where it is known: its stand-in is
// then the installed face of its kind (kind: 0 sans, 1 serif) closest to
// it in width, measured when first asked for, so that text sized for the
// Windows face fits; family is used where none of the kind is installed
// or no width is known.
struct FaceAlias {
    const char* windows;
    const char* family;
    bool same_metrics;
    int32_t min_weight;
    int32_t width = 0;
    int kind = 0;
};
// Arial's average width of English text on the same scale: the Windows
// widths below are taken relative to it, the stand-ins' relative to Arial's
// stand-in.
constexpr int32_t kArialWidth = 913;
// Entries that leave out the width keep 0, and stand_in_family then returns their family
// unmeasured. Georgia is the one entry of kind 1 and so the one served from the serif list. The
// entries with same_metrics are also listed by families_list under their Windows names.
constexpr FaceAlias kFaceAliases[] = {
    {"Arial", "Liberation Sans", true, 0},
    {"Times New Roman", "Liberation Serif", true, 0},
    {"Courier New", "Liberation Mono", true, 0},
    {"Courier", "Liberation Mono", true, 0},
    {"Calibri", "Carlito", true, 0},
    {"Arial Black", "DejaVu Sans", false, PF_FW_HEAVY},
    {"Tahoma", "DejaVu Sans", false, 0, 917},
    {"Verdana", "DejaVu Sans", false, 0, 1049},
    {"Segoe UI", "DejaVu Sans", false, 0, 908},
    // Microsoft Sans Serif and the dialog faces that stand for it were drawn
    // to Arial's widths; MS Shell Dlg 2 is Tahoma.
    {"MS Sans Serif", "DejaVu Sans", false, 0, kArialWidth},
    {"Microsoft Sans Serif", "DejaVu Sans", false, 0, kArialWidth},
    {"MS Shell Dlg", "DejaVu Sans", false, 0, kArialWidth},
    {"MS Shell Dlg 2", "DejaVu Sans", false, 0, 917},
    {"System", "DejaVu Sans", false, PF_FW_BOLD},
    {"Lucida Sans", "DejaVu Sans", false, 0},
    {"Lucida Sans Unicode", "DejaVu Sans", false, 0},
    {"Arial Unicode MS", "DejaVu Sans", false, 0, kArialWidth},
    {"Georgia", "DejaVu Serif", false, 0, 913, 1},
    {"Consolas", "DejaVu Sans Mono", false, 0},
    {"Lucida Console", "DejaVu Sans Mono", false, 0},
    {"Lucida Sans Typewriter", "DejaVu Sans Mono", false, 0},
    {"Fixedsys", "DejaVu Sans Mono", false, 0},
    {"Terminal", "DejaVu Sans Mono", false, 0},
};
// The faces a stand-in is chosen from, by kind: those the program's set-up
// installs.
constexpr const char* kSansFaces[] = {"Liberation Sans", "DejaVu Sans", "DejaVu Sans Condensed", "Noto Sans"};
constexpr const char* kSerifFaces[] = {"Liberation Serif", "DejaVu Serif", "DejaVu Serif Condensed", "Noto Serif"};

// Folds the ASCII letters only. Other bytes must agree exactly, so accented letters in UTF-8 names
// are compared with their case.
bool ascii_iequal(const std::string& a, const char* b) {
    size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

// Returns a pointer into the constant table, or null for a face it does not list; an empty name is
// never found.
const FaceAlias* alias_find(const std::string& face) {
    for (const FaceAlias& a : kFaceAliases)
        if (ascii_iequal(face, a.windows)) return &a;
    return nullptr;
}

// Process-wide font state: the FreeType library, the open files and the
// fontconfig set-up. Fonts may be made on any thread; everything here is
// taken under the lock. It lives for the process (files stay open while any
// Cairo face may still render from them).
struct FontSystem {
    // Not recursive. FaceFile::cairo_face takes it as well, so instance_create, which calls that,
    // must run without it; fallback_face for this reason returns and lets go before
    // fallback_instance makes anything.
    std::mutex lock;
    // Made at the first need by font_match, fallback_face or face_file_get. installed_face uses it
    // without a test, so it has to exist before stand_in_family is called.
    FT_Library library = nullptr;
    bool fc_ready = false;
    // Keyed by path and index within the file, because a collection holds several faces. Entries
    // are not removed, which is why the bare FaceFile pointers in fallback_faces and in font
    // instances stay good.
    std::map<std::pair<std::string, int32_t>, std::shared_ptr<FaceFile>> files;
    // Fallback lists by family, weight and slant (fontconfig's sorted
    // fonts), and the face each list gives a character, found once.
    std::map<std::string, FcFontSet*> fallback_lists;
    // A null value is an answer too: no other face serves that character.
    std::map<std::pair<std::string, char32_t>, FaceFile*> fallback_faces;
    // The stand-in chosen for each Windows face with a known width.
    std::map<std::string, std::string> stand_ins;
};
FontSystem& font_system() {
    // Never deleted on purpose: fontconfig_end runs from atexit and still needs it, as may fonts
    // destroyed late in the process.
    static FontSystem* system = new FontSystem;
    return *system;
}

// Fixed pitch decides first, then the family class, then PANOSE, with sans serif as the answer
// when nothing tells. A class word of 0x0805 has 8 in its high byte and gives PF_FF_SWISS; a class
// of 0 falls through to the PANOSE bytes.
uint8_t family_bits_of(const TT_OS2* os2, bool fixed) {
    if (fixed) return PF_FF_MODERN;
    if (os2 != nullptr) {
        int cls = (os2->sFamilyClass >> 8) & 0xFF;
        if ((cls >= 1 && cls <= 5) || cls == 7) return PF_FF_ROMAN;
        if (cls == 8) return PF_FF_SWISS;
        if (cls == 10) return PF_FF_SCRIPT;
        if (cls == 9 || cls == 12) return PF_FF_DECORATIVE;
        // In PANOSE a first byte of 2 means Latin text, and the second byte is then the serif
        // style, with 11 to 13 being the plain sans serif forms.
        if (os2->panose[0] == 2) {
            uint8_t serif = os2->panose[1];
            if (serif >= 11 && serif <= 13) return PF_FF_SWISS;
            if (serif >= 2 && serif <= 10) return PF_FF_ROMAN;
        }
        if (os2->panose[0] == 3) return PF_FF_SCRIPT;
        if (os2->panose[0] == 4 || os2->panose[0] == 5) return PF_FF_DECORATIVE;
    }
    return PF_FF_SWISS;
}

// GDI's external leading in font units: what the hhea line spacing leaves
// beyond the Windows cell (negative when the cell is the taller).
int32_t external_leading_units(const FaceFile& file) {
    // With a line gap of 67 and both cells 2288 units high the result is 67. With no gap, a
    // Windows cell of 2400 and an hhea height of 2300 it is -100, which the callers here raise to
    // 0.
    return file.hhea_line_gap -
           ((file.win_ascent + file.win_descent) - (file.hhea_ascender - file.hhea_descender));
}

// TEXTMETRIC's pitch and family byte. Windows' inverted bit: set for a
// VARIABLE-pitch font.
uint8_t tm_pitch_and_family(const FaceFile& file) {
    return static_cast<uint8_t>(file.family_bits | PF_TMPF_VECTOR | (file.truetype ? PF_TMPF_TRUETYPE : 0) |
                                (file.fixed_pitch ? 0 : PF_TMPF_FIXED_PITCH));
}

// Opens one face and gathers from its tables what the Windows metrics need, with a substitute for
// each table that may be missing. Runs under the font lock, since it works on the shared FreeType
// library. Returns null when FreeType cannot open the file or the face is unsuitable, and leaves
// it to the caller to put the result in the file map.
std::shared_ptr<FaceFile> face_file_open(FT_Library library, const std::string& path, int32_t index) {
    FT_Face ft = nullptr;
    if (FT_New_Face(library, path.c_str(), index, &ft) != 0) return nullptr;
    // Bitmap faces serve only as colour emoji, which Cairo scales.
    if (!FT_IS_SCALABLE(ft) && !FT_HAS_COLOR(ft)) {
        FT_Done_Face(ft);
        return nullptr;
    }
    auto file = std::make_shared<FaceFile>();
    file->path = path;
    file->index = index;
    // From here on the FaceFile owns the FreeType face and its destructor closes it.
    file->ft = ft;
    file->family = ft->family_name != nullptr ? ft->family_name : "";
    hb_blob_t* blob = hb_blob_create_from_file(path.c_str());
    file->hb = hb_face_create(blob, static_cast<unsigned>(index));
    // The HarfBuzz face holds its own reference to the file's data, so only this function's
    // reference goes.
    hb_blob_destroy(blob);
    // A bitmap face may have no em size; 2048 keeps the later divisions by units_per_em from
    // dividing by 0.
    file->units_per_em = ft->units_per_EM > 0 ? ft->units_per_EM : 2048;
    file->italic = (ft->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    file->fixed_pitch = FT_IS_FIXED_WIDTH(ft);
    FT_ULong glyf_length = 0;
    // With no buffer and a length of 0 FreeType only looks up the table's size. Success therefore
    // means that a glyf table is there, which sets TrueType outlines apart from PostScript ones in
    // an OpenType wrapper.
    file->truetype = FT_IS_SFNT(ft) && FT_Load_Sfnt_Table(ft, TTAG_glyf, 0, nullptr, &glyf_length) == 0;

    // The three table pointers belong to the FreeType face and are null where the table is
    // missing.
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
    auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(ft, FT_SFNT_HHEA));
    auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(ft, FT_SFNT_POST));
    if (hhea != nullptr) {
        file->hhea_ascender = hhea->Ascender;
        file->hhea_descender = hhea->Descender;
        file->hhea_line_gap = hhea->Line_Gap;
        file->max_advance = hhea->advance_Width_Max;
    } else {
        file->hhea_ascender = ft->ascender;
        file->hhea_descender = ft->descender;
        // The face's height is the distance between baselines, so what ascent and descent leave of
        // it is the line gap.
        file->hhea_line_gap = ft->height - (ft->ascender - ft->descender);
        file->max_advance = ft->max_advance_width;
    }
    // FreeType marks an OS/2 table it did not find with version 0xFFFF. A table whose Windows
    // ascent and descent are both 0 says nothing about the cell either, and the hhea values serve
    // in its place.
    if (os2 != nullptr && os2->version != 0xFFFF && (os2->usWinAscent != 0 || os2->usWinDescent != 0)) {
        file->win_ascent = os2->usWinAscent;
        file->win_descent = os2->usWinDescent;
    } else {
        file->win_ascent = file->hhea_ascender;
        // hhea counts the descender as a negative height below the baseline while the Windows
        // descent is a positive length, hence the sign.
        file->win_descent = -file->hhea_descender;
    }
    if (os2 != nullptr && os2->version != 0xFFFF) {
        file->avg_char_width = os2->xAvgCharWidth;
        file->weight_class = os2->usWeightClass;
        file->strikeout_position = os2->yStrikeoutPosition;
        file->strikeout_size = os2->yStrikeoutSize;
        file->code_page_range[0] = static_cast<uint32_t>(os2->ulCodePageRange1);
        file->code_page_range[1] = static_cast<uint32_t>(os2->ulCodePageRange2);
        file->unicode_range[0] = static_cast<uint32_t>(os2->ulUnicodeRange1);
        file->unicode_range[1] = static_cast<uint32_t>(os2->ulUnicodeRange2);
        file->unicode_range[2] = static_cast<uint32_t>(os2->ulUnicodeRange3);
        file->unicode_range[3] = static_cast<uint32_t>(os2->ulUnicodeRange4);
        file->first_char = os2->usFirstCharIndex;
        file->last_char = os2->usLastCharIndex;
    } else {
        // Without an OS/2 table the weight comes from the bold style flag and the strikeout sits
        // at three tenths of the em, 614 units of 2048. Setting bit 0 of the code pages makes the
        // face count as Western.
        file->weight_class = (ft->style_flags & FT_STYLE_FLAG_BOLD) != 0 ? 700 : 400;
        file->strikeout_position = file->units_per_em * 3 / 10;
        file->code_page_range[0] = 1;
    }
    // A missing or senseless thickness becomes a twentieth of the em, 102 units of 2048.
    if (file->strikeout_size <= 0) file->strikeout_size = file->units_per_em / 20;
    // The average width as the OS/2 table first defined it, which the
    // Windows faces' numbers follow: the lower-case letters and the space
    // weighted by their frequency in English text. Worked out from the
    // face's own advances, so that it tells what the face really draws
    // (later OS/2 versions average every glyph, CJK and symbols included).
    {
        // For a to z and then the space. The weights add up to 1000, which is the divisor below.
        static constexpr int kWeights[27] = {64, 14, 27, 35, 100, 20, 14, 42, 63, 3, 6,  35, 20, 56,
                                             56, 17, 4,  49, 56,  71, 31, 10, 18, 3,  18, 2,  166};
        hb_font_t* units = hb_font_create(file->hb);  // scaled in font units
        int64_t sum = 0;
        bool all = true;
        // Stops at the first letter the face lacks. The sum is then incomplete and is not used.
        for (int i = 0; i < 27 && all; ++i) {
            hb_codepoint_t g = 0;
            all = hb_font_get_nominal_glyph(units, i < 26 ? hb_codepoint_t('a' + i) : ' ', &g);
            sum += int64_t(kWeights[i]) * hb_font_get_glyph_h_advance(units, g);
        }
        // The added 500 rounds to the nearest unit: a face whose advances are all 1229 sums to
        // 1229000 and gives 1229. A face without the full alphabet keeps the number of its OS/2
        // table.
        if (all && sum > 0) file->avg_char_width = static_cast<int32_t>((sum + 500) / 1000);
        // Last resort for a face with neither: the advance of x, or half the em. The value must be
        // positive because font_instance and stand_in_family divide or compare by it.
        if (file->avg_char_width <= 0) {
            hb_codepoint_t g = 0;
            file->avg_char_width = hb_font_get_nominal_glyph(units, 'x', &g) ? hb_font_get_glyph_h_advance(units, g)
                                                                            : file->units_per_em / 2;
        }
        hb_font_destroy(units);
    }
    if (post != nullptr) {
        file->underline_position = post->underlinePosition;
        file->underline_thickness = post->underlineThickness;
    } else {
        file->underline_position = ft->underline_position;
        file->underline_thickness = ft->underline_thickness;
    }
    if (file->underline_thickness <= 0) file->underline_thickness = file->units_per_em / 20;
    // Needs the pitch found above, as fixed pitch overrides whatever the OS/2 table says.
    file->family_bits = family_bits_of(os2, file->fixed_pitch);
    return file;
}

// Runs at process exit. It empties the caches that depend on fontconfig but leaves `files` and the
// FreeType library alone, since fonts may still refer to them. The order counts: the font sets
// have to go before FcFini.
void fontconfig_end() {
    FontSystem& system = font_system();
    std::lock_guard<std::mutex> guard(system.lock);
    // The sorted lists hold fontconfig's caches: they go first.
    for (auto& [key, set] : system.fallback_lists)
        if (set != nullptr) FcFontSetDestroy(set);
    system.fallback_lists.clear();
    system.fallback_faces.clear();
    system.stand_ins.clear();
    if (system.fc_ready) FcFini();
    // Lets a late caller of fontconfig_ready start fontconfig again instead of using one that has
    // been shut down.
    system.fc_ready = false;
}

// The caller holds the font lock, which also guards the static flag inside. A failed FcInit leaves
// fc_ready false, so the next call tries again.
bool fontconfig_ready(FontSystem& system) {
    if (!system.fc_ready) {
        system.fc_ready = FcInit() != FcFalse;
        // fontconfig keeps its configuration where leak checkers cannot see
        // it; it is given back when the process ends.
        static bool registered = false;
        // The flag outlasts fontconfig_end, so starting fontconfig a second time does not register
        // the handler twice. It stays false if atexit refuses, and registration is then tried
        // again at the next start.
        if (system.fc_ready && !registered) registered = std::atexit(fontconfig_end) == 0;
    }
    return system.fc_ready;
}

// The code page of 8-bit text in a character set (single-byte code pages
// only; the others read as Windows-1252).
int32_t charset_code_page(uint8_t charset) {
    switch (charset) {
    case PF_EASTEUROPE_CHARSET: return 1250;
    case PF_RUSSIAN_CHARSET: return 1251;
    case PF_GREEK_CHARSET: return 1253;
    case PF_TURKISH_CHARSET: return 1254;
    case PF_HEBREW_CHARSET: return 1255;
    case PF_ARABIC_CHARSET: return 1256;
    case PF_BALTIC_CHARSET: return 1257;
    case PF_VIETNAMESE_CHARSET: return 1258;
    case PF_THAI_CHARSET: return 874;
    case PF_OEM_CHARSET: return 437;
    case PF_MAC_CHARSET: return 10000;
    // The value font_decode looks for to move the text into the private area instead of using a
    // table.
    case PF_SYMBOL_CHARSET: return 42;
    default: return 1252;
    }
}

// Character sets by the bits of the OS/2 code-page ranges.
struct CharsetBit {
    // Below 32, as only the first of the two code-page words is tested against it.
    int bit;
    uint8_t charset;
    const char* script;
};
// The order is seen outside: where enumerate reports a single character set for a style, it is the
// first in this table that fits, so Western comes before the others.
constexpr CharsetBit kCharsetBits[] = {
    {0, PF_ANSI_CHARSET, "Western"},        {1, PF_EASTEUROPE_CHARSET, "Central European"},
    {2, PF_RUSSIAN_CHARSET, "Cyrillic"},    {3, PF_GREEK_CHARSET, "Greek"},
    {4, PF_TURKISH_CHARSET, "Turkish"},     {5, PF_HEBREW_CHARSET, "Hebrew"},
    {6, PF_ARABIC_CHARSET, "Arabic"},       {7, PF_BALTIC_CHARSET, "Baltic"},
    {8, PF_VIETNAMESE_CHARSET, "Vietnamese"}, {16, PF_THAI_CHARSET, "Thai"},
    {17, PF_SHIFTJIS_CHARSET, "Japanese"},  {18, PF_GB2312_CHARSET, "CHINESE_GB2312"},
    {19, PF_HANGUL_CHARSET, "Hangul"},      {20, PF_CHINESEBIG5_CHARSET, "CHINESE_BIG5"},
    {21, PF_JOHAB_CHARSET, "Johab"},        {29, PF_MAC_CHARSET, "Mac"},
    {31, PF_SYMBOL_CHARSET, "Symbol"},
};

// Character sets that are not in the table, among them the default and OEM sets, answer false.
// font_match therefore treats those two on their own.
bool face_has_charset(const FaceFile& file, uint8_t charset) {
    for (const CharsetBit& c : kCharsetBits)
        if (c.charset == charset) return (file.code_page_range[0] >> c.bit) & 1;
    return false;
}

// One language stands for each character set and pulls fontconfig towards faces that cover its
// script. Null means that no language is asked for, as for Western text.
const char* charset_language(uint8_t charset) {
    switch (charset) {
    case PF_SHIFTJIS_CHARSET: return "ja";
    case PF_HANGUL_CHARSET:
    case PF_JOHAB_CHARSET: return "ko";
    case PF_GB2312_CHARSET: return "zh-cn";
    case PF_CHINESEBIG5_CHARSET: return "zh-tw";
    case PF_GREEK_CHARSET: return "el";
    case PF_TURKISH_CHARSET: return "tr";
    case PF_VIETNAMESE_CHARSET: return "vi";
    case PF_HEBREW_CHARSET: return "he";
    case PF_ARABIC_CHARSET: return "ar";
    case PF_BALTIC_CHARSET: return "lt";
    case PF_RUSSIAN_CHARSET: return "ru";
    case PF_THAI_CHARSET: return "th";
    case PF_EASTEUROPE_CHARSET: return "pl";
    default: return nullptr;
    }
}

// Stops at the array's end as well as at a terminator, so a name that fills all its places is not
// read beyond them.
std::string face_utf8(const char16_t* face) {
    size_t n = 0;
    while (n < PF_LF_FACESIZE && face[n] != 0) ++n;
    return pf_utf8_string(face, n);
}

// The regular face fontconfig has installed under exactly this family
// name (under the font lock); null when there is none.
FaceFile* installed_face(FontSystem& system, const char* family) {
    // Asks fontconfig for its best match and then checks the name, because FcFontMatch answers
    // with some other family when the one asked for is not installed. The file is opened through
    // the shared map, so a face measured here is the same object a font made from it later uses.
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // fontconfig requires both substitutions, in this order, before a pattern is matched.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (match == nullptr) return nullptr;
    bool named = false;
    FcChar8* name = nullptr;
    // A face can carry several family names; one that agrees is enough.
    for (int k = 0; !named && FcPatternGetString(match, FC_FAMILY, k, &name) == FcResultMatch; ++k)
        named = ascii_iequal(reinterpret_cast<const char*>(name), family);
    FcChar8* path = nullptr;
    int index = 0;
    FaceFile* face = nullptr;
    if (named && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch) {
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        // Copies the path, which belongs to `match` and ends with it.
        std::pair<std::string, int32_t> where{reinterpret_cast<const char*>(path), index};
        auto open = system.files.find(where);
        if (open == system.files.end()) {
            auto made = face_file_open(system.library, where.first, where.second);
            // A file that cannot be opened leaves no entry, so it is tried again the next time it
            // is wanted.
            if (made) open = system.files.emplace(where, made).first;
        }
        if (open != system.files.end()) face = open->second.get();
    }
    FcPatternDestroy(match);
    return face;
}

// The family that serves a Windows face (under the font lock): for a face
// of known width the installed candidate of its kind whose average width,
// relative to Arial's stand-in, is closest to the Windows face's relative
// to Arial; chosen once.
std::string stand_in_family(FontSystem& system, const FaceAlias& alias) {
    // No known width means nothing to compare, so the table's family is taken as it stands.
    if (alias.width <= 0) return alias.family;
    auto known = system.stand_ins.find(alias.windows);
    if (known != system.stand_ins.end()) return known->second;
    // Arial's own number when its stand-in is missing: 904 units of 2048.
    double arial = 904.0 / 2048.0;
    if (FaceFile* ref = installed_face(system, "Liberation Sans"))
        arial = double(ref->avg_char_width) / ref->units_per_em;
    double target = double(alias.width) / kArialWidth;
    std::string best = alias.family;
    double best_off = 1e9;
    const char* const* first = alias.kind == 1 ? std::begin(kSerifFaces) : std::begin(kSansFaces);
    const char* const* last = alias.kind == 1 ? std::end(kSerifFaces) : std::end(kSansFaces);
    for (const char* const* it = first; it != last; ++it) {
        const char* candidate = *it;
        FaceFile* face = installed_face(system, candidate);
        if (face == nullptr || face->avg_char_width <= 0) continue;
        double off = std::fabs(double(face->avg_char_width) / face->units_per_em / arial - target);
        // Strictly smaller, so of two equally close faces the one listed first stays.
        if (off < best_off) {
            best_off = off;
            best = candidate;
        }
    }
    // Stored even when no candidate was installed and `best` is still the table's family, so that
    // the search is made once for each Windows name.
    system.stand_ins[alias.windows] = best;
    return best;
}

// Matches a LOGFONT to a font file; fills the font's file, synthesis and
// what it reports. False when no face serves it at all.
bool font_match(Font& font) {
    const PfLogFontW& lf = font.logfont_w;
    std::string face = face_utf8(lf.face_name);
    const FaceAlias* alias = alias_find(face);
    if (face.empty()) {
        // GDI's mapper picks by pitch and family when no face is named.
        uint8_t pitch = lf.pitch_and_family & 3, family = lf.pitch_and_family & 0xF0;
        // The pitch is in the low two bits and the family in the high four. The three names looked
        // up here are all in the table, so `alias` is not null after this step.
        if (pitch == PF_FIXED_PITCH || family == PF_FF_MODERN) alias = alias_find("Courier New");
        else if (family == PF_FF_ROMAN) alias = alias_find("Times New Roman");
        else alias = alias_find("Arial");
    }
    // Weight 0 leaves the choice to the mapper and means normal here. Other values are kept within
    // 1 to 1000.
    int32_t weight = lf.weight == 0 ? PF_FW_NORMAL : std::clamp(lf.weight, 1, 1000);
    // A face that is heavy in itself raises a normal request, which the synthesis test further
    // down then sees as a wish for bold.
    if (alias != nullptr) weight = std::max(weight, alias->min_weight);
    bool italic = lf.italic != 0;

    FontSystem& system = font_system();
    // Held to the end of the function, as stand_in_family, installed_face and face_file_open below
    // count on their caller having it.
    std::lock_guard<std::mutex> guard(system.lock);
    if (!fontconfig_ready(system)) return false;
    if (system.library == nullptr && FT_Init_FreeType(&system.library) != 0) return false;

    FcPattern* pattern = FcPatternCreate();
    // Kept as a string of its own because `family` points into it and is used again after the
    // match, to compare names.
    std::string family_wanted = alias != nullptr ? stand_in_family(system, *alias) : face;
    const char* family = family_wanted.c_str();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    if (alias == nullptr) {
        // A face fontconfig does not know falls back by pitch and family.
        uint8_t pitch = lf.pitch_and_family & 3, fam = lf.pitch_and_family & 0xF0;
        const char* generic = (pitch == PF_FIXED_PITCH || fam == PF_FF_MODERN) ? "monospace"
                              : fam == PF_FF_ROMAN                              ? "serif"
                                                                                : "sans-serif";
        FcValue v;
        v.type = FcTypeString;
        v.u.s = reinterpret_cast<const FcChar8*>(generic);
        // Weak binding, and added after the named family: the generic one decides only when the
        // named face is not there.
        FcPatternAddWeak(pattern, FC_FAMILY, v, FcTrue);
        if (pitch == PF_FIXED_PITCH) FcPatternAddInteger(pattern, FC_SPACING, FC_MONO);
    }
    // fontconfig has its own weight scale, so the Windows weight is converted here, and
    // matched_weight below is on fontconfig's scale too.
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    if (const char* lang = charset_language(lf.char_set))
        FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(lang));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (match == nullptr) return false;
    FcChar8* path = nullptr;
    // The starting values stand when the match does not state a property, so a silent face counts
    // as regular and upright.
    int index = 0, matched_weight = FC_WEIGHT_REGULAR, matched_slant = FC_SLANT_ROMAN;
    FcChar8* matched_family = nullptr;
    FcPatternGetString(match, FC_FILE, 0, &path);
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    FcPatternGetInteger(match, FC_WEIGHT, 0, &matched_weight);
    FcPatternGetInteger(match, FC_SLANT, 0, &matched_slant);
    FcPatternGetString(match, FC_FAMILY, 0, &matched_family);
    std::shared_ptr<FaceFile> file;
    if (path != nullptr) {
        std::string key(reinterpret_cast<const char*>(path));
        auto found = system.files.find({key, index});
        // Two fonts that match the same face share one open file.
        if (found != system.files.end()) {
            file = found->second;
        } else {
            file = face_file_open(system.library, key, index);
            if (file) system.files[{key, index}] = file;
        }
    }
    // Copied now, since the matched strings end with `match` a few lines on.
    std::string family_name = matched_family != nullptr ? reinterpret_cast<const char*>(matched_family) : "";
    // A face known under several names (a condensed face is also its
    // family's) is reported under the one asked for.
    FcChar8* other = nullptr;
    for (int k = 1; FcPatternGetString(match, FC_FAMILY, k, &other) == FcResultMatch; ++k)
        if (ascii_iequal(reinterpret_cast<const char*>(other), family)) family_name = reinterpret_cast<const char*>(other);
    FcPatternDestroy(match);
    if (!file) return false;

    font.file = file;
    font.synthesis = 0;
    // Asking for 700 and getting a regular face turns emboldening on; getting a demibold or
    // heavier one does not. The two sides of the test use different scales, each with its own
    // constant.
    if (weight >= PF_FW_SEMIBOLD && matched_weight < FC_WEIGHT_DEMIBOLD) font.synthesis |= CAIRO_FT_SYNTHESIZE_BOLD;
    // Any slanted face will do, oblique as well as italic.
    if (italic && matched_slant == FC_SLANT_ROMAN) font.synthesis |= CAIRO_FT_SYNTHESIZE_OBLIQUE;
    // Windows reports the weight it drew: the face's own, or the one asked
    // for when it had to embolden.
    font.reported_weight = (font.synthesis & CAIRO_FT_SYNTHESIZE_BOLD) != 0 ? weight : file->weight_class;
    if (alias != nullptr && alias->min_weight > 0) font.reported_weight = std::max(font.reported_weight, alias->min_weight);
    // The Windows name is reported only if the metric-compatible family was really the one
    // matched. Otherwise its substitute is named, so that a caller comparing names can tell.
    if (alias != nullptr && alias->same_metrics && ascii_iequal(family_name, alias->family))
        font.reported_face = pf_utf16_string(alias->windows);
    else
        font.reported_face = pf_utf16_string(family_name.empty() ? file->family : family_name);
    uint8_t charset = lf.char_set;
    if (charset == PF_DEFAULT_CHARSET) charset = PF_ANSI_CHARSET;
    // A character set the face does not cover falls back to Western. OEM is let through because it
    // has no bit that could be tested.
    if (!face_has_charset(*file, charset) && charset != PF_OEM_CHARSET) charset = PF_ANSI_CHARSET;
    // A face that covers symbols but not Western text is reported as a symbol font whatever was
    // asked for, and its 8-bit text is then decoded that way.
    if ((file->code_page_range[0] & 1) == 0 && face_has_charset(*file, PF_SYMBOL_CHARSET)) charset = PF_SYMBOL_CHARSET;
    font.reported_charset = charset;
    font.code_page = charset_code_page(charset);
    return true;
}

// Copies everything but the face name, whose element type differs between the two forms and needs
// converting.
template <class To, class From>
void logfont_numbers_copy(To& to, const From& from) {
    to.height = from.height;
    to.width = from.width;
    to.escapement = from.escapement;
    to.orientation = from.orientation;
    to.weight = from.weight;
    to.italic = from.italic;
    to.underline = from.underline;
    to.strike_out = from.strike_out;
    to.char_set = from.char_set;
    to.out_precision = from.out_precision;
    to.clip_precision = from.clip_precision;
    to.quality = from.quality;
    to.pitch_and_family = from.pitch_and_family;
}

// Reads the name as Windows-1252 whatever the character set says. The loop leaves the last place
// alone, so the zeros written first end the name.
void logfont_w_of(const PfLogFontA& a, PfLogFontW& w) {
    logfont_numbers_copy(w, a);
    std::memset(w.face_name, 0, sizeof w.face_name);
    for (int i = 0; i < PF_LF_FACESIZE - 1 && a.face_name[i] != 0; ++i)
        w.face_name[i] = pf_cp1252_to_unicode(static_cast<unsigned char>(a.face_name[i]));
}

void logfont_a_of(const PfLogFontW& w, PfLogFontA& a) {
    logfont_numbers_copy(a, w);
    std::memset(a.face_name, 0, sizeof a.face_name);
    size_t n = 0;
    while (n < PF_LF_FACESIZE - 1 && w.face_name[n] != 0) ++n;
    char buffer[PF_LF_FACESIZE * 2] = {};
    // Converted into a roomier buffer first and cut afterwards, so that the copy can stop one
    // short of the field and keep its terminator.
    size_t written = pf_utf16_to_cp1252(w.face_name, n, buffer, sizeof buffer);
    std::memcpy(a.face_name, buffer, std::min<size_t>(written, PF_LF_FACESIZE - 1));
}

// Matches the face at once instead of at first use: a handle that is given out always has a file
// behind it, which font_instance takes for granted. When nothing matches, the new object is freed
// on return and the result is 0.
HFONT font_make(const PfLogFontA& a, const PfLogFontW& w, bool stock) {
    auto font = std::make_unique<Font>();
    font->kind = PF_OBJ_FONT;
    font->stock = stock;
    // Both forms are kept, so each of the two object queries can return its own without converting
    // back. Matching and sizing read the wide one.
    font->logfont_a = a;
    font->logfont_w = w;
    // GDI keeps only the face's first 31 characters and its terminator.
    font->logfont_a.face_name[PF_LF_FACESIZE - 1] = 0;
    font->logfont_w.face_name[PF_LF_FACESIZE - 1] = 0;
    if (!font_match(*font)) {
        pf_last_error_set(PF_ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    return handle_add(std::move(font));
}

// A mapping may flip an axis and give a negative factor, while font measurements are lengths and
// need its magnitude.
double abs_factor(double f) { return f < 0 ? -f : f; }

constexpr size_t kInstancesKept = 8;

}  // namespace

// The Cairo faces draw from the FreeType face, so they are released before it is closed.
FaceFile::~FaceFile() {
    for (cairo_font_face_t*& face : cairo_faces)
        if (face != nullptr) cairo_font_face_destroy(face);
    if (hb != nullptr) hb_face_destroy(hb);
    if (ft != nullptr) FT_Done_Face(ft);
}

cairo_font_face_t* FaceFile::cairo_face(unsigned synthesis) {
    // Bold is bit 0 and oblique bit 1 in Cairo, so the masked value is also the index of one of
    // the four slots.
    synthesis &= 3;
    // Takes the font lock itself, so the caller must not hold it. The returned face stays owned by
    // this object.
    std::lock_guard<std::mutex> guard(font_system().lock);
    if (cairo_faces[synthesis] == nullptr) {
        cairo_font_face_t* face = cairo_ft_font_face_create_for_ft_face(ft, FT_LOAD_NO_HINTING);
        if (synthesis != 0) cairo_ft_font_face_set_synthesize(face, synthesis);
        cairo_faces[synthesis] = face;
    }
    return cairo_faces[synthesis];
}

// Opens a face by path without matching, for the enumeration. It shares the map with font_match,
// so a face that is already open is not opened again.
std::shared_ptr<FaceFile> face_file_get(const std::string& path, int32_t index) {
    FontSystem& system = font_system();
    std::lock_guard<std::mutex> guard(system.lock);
    if (system.library == nullptr && FT_Init_FreeType(&system.library) != 0) return nullptr;
    auto found = system.files.find({path, index});
    if (found != system.files.end()) return found->second;
    auto file = face_file_open(system.library, path, index);
    if (file) system.files[{path, index}] = file;
    return file;
}

namespace {

// Declared ahead because fallback_instance makes instances before the definition further down.
std::unique_ptr<FontInstance> instance_create(FaceFile& file, unsigned synthesis, int32_t ppem_x, int32_t ppem_y,
                                              int32_t escapement, bool antialias);

// Emoji draw in a colour emoji face before any other that has a glyph.
bool emoji_char(char32_t c) {
    // The ranges are inclusive: U+2764 falls in the second and U+1F600 in the first.
    return (c >= 0x1F000 && c <= 0x1FAFF) || (c >= 0x2600 && c <= 0x27BF) || (c >= 0x2B00 && c <= 0x2BFF);
}

// fontconfig's fallback list for a family at a weight and slant (under the
// font lock).
FcFontSet* fallback_list(FontSystem& system, const std::string& key, const std::string& family, int32_t weight,
                         bool italic) {
    // The key carries family, bold or regular, and slant. That is enough to name a list because
    // fallback_face passes only the two weights bold and normal.
    auto found = system.fallback_lists.find(key);
    if (found != system.fallback_lists.end()) return found->second;
    FcFontSet* set = nullptr;
    if (fontconfig_ready(system)) {
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
        FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
        FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        // Without trimming, so faces that add no new characters stay in the list; a colour face
        // could otherwise be dropped for a plain one that covers the same ground.
        set = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
        FcPatternDestroy(pattern);
    }
    // A null result is stored as well, so a sort that failed is not repeated for every character.
    system.fallback_lists[key] = set;
    return set;
}

// The face that draws c for a font of file at weight and slant: the first
// of the fallback list holding c, a colour face first for emoji.
FaceFile* fallback_face(const FaceFile& file, int32_t weight, bool italic, char32_t c, bool picture) {
    FontSystem& system = font_system();
    std::lock_guard<std::mutex> guard(system.lock);
    if (system.library == nullptr && FT_Init_FreeType(&system.library) != 0) return nullptr;
    bool bold = weight >= PF_FW_SEMIBOLD;
    // For a bold italic font of the family DejaVu Sans this is "DejaVu Sans|bi".
    std::string key = file.family + (bold ? "|b" : "|r") + (italic ? "i" : "");
    picture = picture || emoji_char(c);
    // The same character can resolve to a colour face as a picture and to a plain one as text, so
    // the two answers are cached apart. The sorted list is the same for both and goes by `key`.
    std::string cache_key = key + (picture ? "|p" : "");
    auto cached = system.fallback_faces.find({cache_key, c});
    if (cached != system.fallback_faces.end()) return cached->second;
    FaceFile* chosen = nullptr;
    if (FcFontSet* set = fallback_list(system, key, file.family, bold ? PF_FW_BOLD : PF_FW_NORMAL, italic)) {
        FcPattern* first = nullptr;
        FcPattern* colour = nullptr;
        // The list runs from the closest face to the farthest. For text the first face holding the
        // character ends the search; for a picture it goes on until a colour face turns up.
        for (int i = 0; i < set->nfont && colour == nullptr; ++i) {
            FcCharSet* chars = nullptr;
            if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &chars) != FcResultMatch ||
                !FcCharSetHasChar(chars, c))
                continue;
            FcBool is_colour = FcFalse;
            FcPatternGetBool(set->fonts[i], FC_COLOR, 0, &is_colour);
            if (first == nullptr) first = set->fonts[i];
            if (!picture) break;
            if (is_colour) colour = set->fonts[i];
        }
        // A picture character that no colour face holds is still drawn, by the first face that has
        // it.
        FcPattern* pick = colour != nullptr ? colour : first;
        FcChar8* path = nullptr;
        int index = 0;
        if (pick != nullptr && FcPatternGetString(pick, FC_FILE, 0, &path) == FcResultMatch) {
            FcPatternGetInteger(pick, FC_INDEX, 0, &index);
            std::pair<std::string, int32_t> where{reinterpret_cast<const char*>(path), index};
            auto open = system.files.find(where);
            if (open == system.files.end()) {
                auto made = face_file_open(system.library, where.first, where.second);
                if (made) open = system.files.emplace(where, made).first;
            }
            // When the list leads back to the font's own file there is nothing to fall back to,
            // and null is the answer.
            if (open != system.files.end() && open->second.get() != &file) chosen = open->second.get();
        }
    }
    system.fallback_faces[{cache_key, c}] = chosen;
    return chosen;
}

}  // namespace

// Looks at the font's own face only; fallbacks are not asked.
bool instance_has(const FontInstance& instance, char32_t c) {
    hb_codepoint_t g = 0;
    return hb_font_get_nominal_glyph(instance.hb, c, &g) != 0;
}

FontInstance* fallback_instance(FontInstance& instance, char32_t c, bool picture) {
    // Returns with the font lock released, which instance_create below needs because it takes it
    // again through cairo_face.
    FaceFile* face = fallback_face(*instance.file, instance.weight, instance.italic, c, picture);
    if (face == nullptr) return nullptr;
    // Characters served by the same face share one instance. Comparing the file is enough, since
    // size, angle and smoothing are the parent's for all of them.
    for (auto& f : instance.fallbacks)
        if (f->file == face) return f.get();
    // Windows emboldens and slants a linked face that has no such style.
    unsigned synthesis = 0;
    if (instance.weight >= PF_FW_SEMIBOLD && face->weight_class < 600) synthesis |= CAIRO_FT_SYNTHESIZE_BOLD;
    if (instance.italic && !face->italic) synthesis |= CAIRO_FT_SYNTHESIZE_OBLIQUE;
    auto made = instance_create(*face, synthesis, instance.ppem_x, instance.ppem_y, instance.escapement,
                                instance.antialias);
    if (!made) return nullptr;
    // Set after creation because instance_create knows the synthesis but not the style that was
    // asked for.
    made->weight = instance.weight;
    made->italic = instance.italic;
    // The parent owns its fallbacks. The list holds pointers, so a result handed out earlier stays
    // good when the list grows, and ends with the parent.
    instance.fallbacks.push_back(std::move(made));
    return instance.fallbacks.back().get();
}

// The file is only pointed to and belongs to the font system. The HarfBuzz fonts keep their own
// reference to the face they were made from.
FontInstance::~FontInstance() {
    if (hb != nullptr) hb_font_destroy(hb);
    if (hb_fine != nullptr) hb_font_destroy(hb_fine);
    if (scaled != nullptr) cairo_scaled_font_destroy(scaled);
}

int32_t font_length_to_logical_y(const Dc& dc, int32_t device) {
    double f = abs_factor(y_factor(dc));
    // With 2 device pixels to the logical unit, 15 pixels are 7.5 and round to 8. A factor of 0
    // cannot be divided by, so the device length comes back unchanged.
    return f == 0 ? device : round_half_away(device / f);
}

int32_t font_length_to_logical_x(const Dc& dc, int32_t device) {
    double f = abs_factor(x_factor(dc));
    return f == 0 ? device : round_half_away(device / f);
}

// A handle in the DC that no longer resolves is treated like none at all, and the system font
// takes its place. Callers still test for null, as the stock font may be missing too.
Font* dc_font(Dc& dc) {
    if (dc.state.font != 0) {
        if (Font* font = handle_as<Font>(dc.state.font, PF_OBJ_FONT)) return font;
    }
    return handle_as<Font>(pf_get_stock_object(PF_SYSTEM_FONT), PF_OBJ_FONT);
}

namespace {

// A face realised at a device size and angle, with GDI's cell from its
// Windows metrics; null (last error 8) when Cairo cannot make it.
std::unique_ptr<FontInstance> instance_create(FaceFile& file, unsigned synthesis, int32_t ppem_x, int32_t ppem_y,
                                              int32_t escapement, bool antialias) {
    auto instance = std::make_unique<FontInstance>();
    instance->file = &file;
    instance->ppem_x = ppem_x;
    instance->ppem_y = ppem_y;
    instance->escapement = escapement;
    instance->antialias = antialias;
    instance->hb = hb_font_create(file.hb);
    // At a scale of whole pixels HarfBuzz returns advances already rounded to pixels, which is
    // what the layout adds up.
    hb_font_set_scale(instance->hb, ppem_x, ppem_y);
    instance->hb_fine = hb_font_create(file.hb);
    // The same size in 64ths of a pixel, for measurements where whole pixels are too coarse;
    // abc_of takes the ink's edges from it.
    hb_font_set_scale(instance->hb_fine, ppem_x * 64, ppem_y * 64);

    cairo_matrix_t matrix;
    cairo_matrix_init_scale(&matrix, ppem_x, ppem_y);
    if (escapement != 0) {
        cairo_matrix_t rotation;
        // The angle is in tenths of a degree and counter-clockwise, while y grows downwards: 900
        // becomes a rotation by minus pi / 2.
        cairo_matrix_init_rotate(&rotation, -escapement * M_PI / 1800.0);
        // The first matrix is applied first, so the glyph is scaled upright and then turned. The
        // other way round, unequal sizes in x and y would skew it.
        cairo_matrix_multiply(&matrix, &matrix, &rotation);
    }
    cairo_matrix_t identity;
    cairo_matrix_init_identity(&identity);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, antialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
    // Unhinted outlines and metrics keep the shapes proportional from one size to the next.
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    // This call goes through the font lock, so it must not be held here.
    instance->scaled = cairo_scaled_font_create(file.cairo_face(synthesis), &matrix, &identity, options);
    cairo_font_options_destroy(options);
    // Cairo reports failure by an object in an error state and not by null. Returning drops the
    // instance, whose destructor releases what was made so far.
    if (cairo_scaled_font_status(instance->scaled) != CAIRO_STATUS_SUCCESS) {
        pf_last_error_set(PF_ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }

    // GDI's cell: the Windows ascent and descent of the OS/2 table.
    double sy = double(ppem_y) / file.units_per_em, sx = double(ppem_x) / file.units_per_em;
    instance->ascent = round_half_away(file.win_ascent * sy);
    instance->descent = round_half_away(file.win_descent * sy);
    // Added from the rounded parts, so ascent and descent always make up the height exactly. A
    // face of 1854 and 434 units in 2048 at 16 pixels has 14 and 3, a height of 17 and an internal
    // leading of 1.
    instance->height = instance->ascent + instance->descent;
    instance->internal_leading = instance->height - ppem_y;
    // The leading in font units is negative where the Windows cell is taller than the line
    // spacing, and GDI reports no less than 0.
    instance->external_leading = std::max(0, round_half_away(external_leading_units(file) * sy));
    instance->ave_char_width = std::max(1, round_half_away(file.avg_char_width * sx));
    instance->max_char_width = std::max(1, round_half_away(file.max_advance * sx));
    // Allows one pixel more for the widest character when the strokes are thickened.
    int32_t bold_extra = (synthesis & CAIRO_FT_SYNTHESIZE_BOLD) != 0 ? 1 : 0;
    instance->max_char_width += bold_extra;
    instance->underline_size = std::max(1, round_half_away(file.underline_thickness * sy));
    // Fonts place the underline at a negative height. The sign is turned to count downwards, and
    // at least one pixel keeps the line off the baseline.
    instance->underline_offset = std::max(1, round_half_away(-file.underline_position * sy));
    instance->strikeout_size = std::max(1, round_half_away(file.strikeout_size * sy));
    instance->strikeout_offset = round_half_away(file.strikeout_position * sy);
    return instance;
}

}  // namespace

FontInstance* font_instance(Font& font, const Dc& dc) {
    const FaceFile& file = *font.file;
    const PfLogFontW& lf = font.logfont_w;
    // Magnitudes as 64-bit: -INT32_MIN does not fit a 32-bit int.
    auto magnitude = [](int32_t v) { return static_cast<int32_t>(std::min<int64_t>(std::llabs(v), INT32_MAX)); };
    // The height's sign picks its meaning. Negative is the em, used as it is; positive is the
    // whole cell, scaled down to the em; 0 stands for 12 points.
    int32_t ppem_y;
    if (lf.height == 0) {
        // At 96 dots per inch this is 16 pixels.
        ppem_y = round_half_away(12.0 * dc.dpi_y / 72.0);
    } else {
        int32_t device = length_to_device_y(dc, magnitude(lf.height));
        // A positive height of 20 pixels on a face with 2048 units to the em and a cell of 2288
        // gives 20 * 2048 / 2288, rounded to an em of 18. The max() guards against a cell of 0.
        if (lf.height < 0)
            ppem_y = device;
        else
            ppem_y = round_half_away(double(device) * file.units_per_em /
                                     std::max(1, file.win_ascent + file.win_descent));
    }
    // Very large sizes are drawn as outlines; beyond this the numbers stop
    // meaning anything on a page.
    ppem_y = std::clamp(ppem_y, 1, 16384);
    int32_t ppem_x = ppem_y;
    if (lf.width != 0 && file.avg_char_width > 0) {
        int32_t device = length_to_device_x(dc, magnitude(lf.width));
        // The width asked for is that of the average character: 8 pixels with an average of 904
        // units in 2048 needs an em 18 pixels wide. The height stays as it is, so the glyphs are
        // stretched or squeezed.
        ppem_x = std::clamp(round_half_away(double(device) * file.units_per_em / file.avg_char_width), 1, 16384);
    }
    // Brings any angle into 0 to 3599, so -900 and 2700 share one realisation.
    int32_t escapement = ((lf.escapement % 3600) + 3600) % 3600;
    bool antialias = lf.quality != PF_NONANTIALIASED_QUALITY;
    // These four numbers and the font's fixed file and synthesis make up a realisation, so a match
    // can be reused whichever DC it was made for.
    for (auto& instance : font.instances)
        if (instance->ppem_x == ppem_x && instance->ppem_y == ppem_y && instance->escapement == escapement &&
            instance->antialias == antialias)
            return instance.get();

    // A font is rarely used at more than a few sizes at once (screen,
    // printer, a zoomed view); the oldest realisation makes room.
    if (font.instances.size() >= kInstancesKept) font.instances.erase(font.instances.begin());
    auto instance = instance_create(*font.file, font.synthesis, ppem_x, ppem_y, escapement, antialias);
    if (!instance) return nullptr;
    // The weight asked for, without the minimum a heavy alias adds. It guides the choice and the
    // emboldening of fallback faces.
    instance->weight = lf.weight == 0 ? PF_FW_NORMAL : std::clamp(lf.weight, 1, 1000);
    instance->italic = lf.italic != 0;
    font.instances.push_back(std::move(instance));
    return font.instances.back().get();
}

std::u16string font_decode(const Font& font, const char* text, size_t count) {
    // One UTF-16 unit for each byte, so positions in the decoded text are positions in the 8-bit
    // text as well.
    std::u16string out(count, u'\0');
    if (font.code_page == 42) {
        // Symbol fonts keep their characters in the private area that
        // their symbol character map addresses.
        hb_font_t* probe = hb_font_create(font.file->hb);
        for (size_t i = 0; i < count; ++i) {
            auto b = static_cast<unsigned char>(text[i]);
            hb_codepoint_t g = 0;
            // Byte 0x41 becomes U+F041 if the font has a glyph there, and stays U+0041 if not.
            out[i] = hb_font_get_nominal_glyph(probe, 0xF000u + b, &g) ? char16_t(0xF000u + b) : char16_t(b);
        }
        hb_font_destroy(probe);
        return out;
    }
    if (font.code_page != 1252) {
        // Guards the table cache only and is separate from the font lock. A table is built at the
        // first use of its code page and then kept.
        static std::mutex lock;
        static std::map<int32_t, std::vector<char16_t>> tables;
        std::lock_guard<std::mutex> guard(lock);
        auto found = tables.find(font.code_page);
        if (found == tables.end()) {
            std::vector<char16_t> table(256);
            // An empty table records that the code page is not available, so the lookup is not
            // tried again and the text is read as Windows-1252 below.
            if (!pf_codepage_single_byte_table(font.code_page, table.data())) table.clear();
            found = tables.emplace(font.code_page, std::move(table)).first;
        }
        if (!found->second.empty()) {
            for (size_t i = 0; i < count; ++i) out[i] = found->second[static_cast<unsigned char>(text[i])];
            return out;
        }
    }
    for (size_t i = 0; i < count; ++i) out[i] = pf_cp1252_to_unicode(static_cast<unsigned char>(text[i]));
    return out;
}

// Adjusts advances in place, in device pixels; the vector must have an entry for each of the
// `count` units. Character extra goes to every character, the justification to the first spaces
// only.
void text_spacing_apply(const Dc& dc, const char16_t* text, size_t count, std::vector<int32_t>& advances) {
    const DcState& s = dc.state;
    int32_t extra = s.char_extra == 0 ? 0 : length_to_device_x(dc, s.char_extra) * (s.char_extra < 0 ? -1 : 1);
    int32_t justify = s.justify_breaks > 0 && s.justify_extra != 0
                          ? length_to_device_x(dc, s.justify_extra) * (s.justify_extra < 0 ? -1 : 1)
                          : 0;
    int32_t breaks_left = justify != 0 ? s.justify_breaks : 0;
    // 10 pixels over 3 breaks are a share of 3 and a remainder of 1, so the spaces grow by 4, 3
    // and 3. For -10 the division gives -3 and -1, and they shrink by 4, 3 and 3.
    int32_t share = breaks_left > 0 ? justify / breaks_left : 0;
    int32_t remainder = breaks_left > 0 ? justify % breaks_left : 0;
    for (size_t i = 0; i < count; ++i) {
        // A surrogate pair is one character, so its second half gets no spacing of its own.
        bool trailing = i > 0 && text[i] >= 0xDC00 && text[i] <= 0xDFFF && text[i - 1] >= 0xD800 && text[i - 1] <= 0xDBFF;
        if (trailing) continue;
        advances[i] += extra;
        if (breaks_left > 0 && text[i] == u' ') {
            // The remainder goes one pixel at a time to the first breaks.
            advances[i] += share;
            if (remainder > 0) {
                advances[i] += 1;
                --remainder;
            } else if (remainder < 0) {
                advances[i] -= 1;
                ++remainder;
            }
            // Once the set number of breaks is used up, further spaces keep their plain width.
            --breaks_left;
        }
    }
}

// Describes a stock font by the face name GDI gives it and makes it like any other, so the name
// goes through the alias table. An unknown index fails with an invalid-parameter error and 0.
HFONT font_stock_make(int32_t index) {
    PfLogFontA a;
    auto face = [&a](const char* name) { std::strncpy(a.face_name, name, PF_LF_FACESIZE - 1); };
    a.weight = PF_FW_NORMAL;
    a.char_set = PF_ANSI_CHARSET;
    switch (index) {
    case PF_OEM_FIXED_FONT:
        a.height = 12;
        a.width = 8;
        a.char_set = PF_OEM_CHARSET;
        a.pitch_and_family = PF_FIXED_PITCH | PF_FF_MODERN;
        face("Terminal");
        break;
    case PF_ANSI_FIXED_FONT:
        a.height = 12;
        a.width = 9;
        a.pitch_and_family = PF_FIXED_PITCH | PF_FF_MODERN;
        face("Courier");
        break;
    case PF_ANSI_VAR_FONT:
        a.height = 12;
        a.width = 9;
        a.pitch_and_family = PF_VARIABLE_PITCH | PF_FF_SWISS;
        face("MS Sans Serif");
        break;
    case PF_SYSTEM_FONT:
    case PF_DEVICE_DEFAULT_FONT:
        a.height = 16;
        a.weight = PF_FW_BOLD;
        a.pitch_and_family = PF_VARIABLE_PITCH | PF_FF_SWISS;
        face("System");
        break;
    case PF_SYSTEM_FIXED_FONT:
        a.height = 15;
        a.pitch_and_family = PF_FIXED_PITCH | PF_FF_MODERN;
        face("Fixedsys");
        break;
    case PF_DEFAULT_GUI_FONT:
        // Negative, so 11 is the height of the em; the positive heights of the other stock fonts
        // are those of the cell.
        a.height = -11;
        face("MS Shell Dlg");
        break;
    default:
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return 0;
    }
    PfLogFontW w;
    logfont_w_of(a, w);
    return font_make(a, w, true);
}

}  // namespace kx::gdi

namespace kx {

using namespace kx::gdi;

namespace {

// The DC, its font and the font at the DC's size; false (with the last
// error set) when any is missing.
struct DcFont {
    // Three borrowed pointers, good for the length of one call. The instance belongs to the font
    // and may make way when the font is realised at further sizes.
    Dc* dc = nullptr;
    Font* font = nullptr;
    FontInstance* instance = nullptr;
};
bool dc_font_get(HDC handle, DcFont& out) {
    out.dc = dc_get(handle);
    if (out.dc == nullptr) return false;
    out.font = dc_font(*out.dc);
    if (out.font == nullptr) return false;
    // Looked up afresh each time, because a change of the DC's mapping changes the device size of
    // the same font.
    out.instance = font_instance(*out.font, *out.dc);
    return out.instance != nullptr;
}

void metrics_fill(const DcFont& f, PfTextMetricW& tm) {
    const Dc& dc = *f.dc;
    const FontInstance& in = *f.instance;
    const FaceFile& file = *f.font->file;
    tm = PfTextMetricW{};
    tm.ascent = font_length_to_logical_y(dc, in.ascent);
    tm.descent = font_length_to_logical_y(dc, in.descent);
    // Added up after conversion, so that height equals ascent plus descent in logical units too,
    // whatever the rounding did.
    tm.height = tm.ascent + tm.descent;
    tm.internal_leading = font_length_to_logical_y(dc, in.internal_leading);
    tm.external_leading = font_length_to_logical_y(dc, in.external_leading);
    tm.ave_char_width = std::max(1, font_length_to_logical_x(dc, in.ave_char_width));
    tm.max_char_width = std::max(1, font_length_to_logical_x(dc, in.max_char_width));
    tm.weight = f.font->reported_weight;
    tm.overhang = 0;
    tm.digitized_aspect_x = dc.dpi_x;
    tm.digitized_aspect_y = dc.dpi_y;
    tm.first_char = file.first_char;
    tm.last_char = file.last_char;
    // The code just below the first one the face covers, or 0x1F where the face starts at 0.
    tm.default_char = file.first_char > 0 ? char16_t(file.first_char - 1) : u'\x1F';
    tm.break_char = u' ';
    // Set for a font that was asked to be italic, even if the slant is synthetic, and for a face
    // that is italic by itself.
    tm.italic = (f.font->logfont_w.italic != 0 || file.italic) ? 255 : 0;
    tm.underlined = f.font->logfont_w.underline != 0 ? 255 : 0;
    tm.struck_out = f.font->logfont_w.strike_out != 0 ? 255 : 0;
    tm.pitch_and_family = tm_pitch_and_family(file);
    tm.char_set = f.font->reported_charset;
}

// Advances of a UTF-16 text at the DC's font, with the DC's spacing, in
// device pixels per unit.
bool text_advances(const DcFont& f, const char16_t* text, size_t count, std::vector<int32_t>& advances) {
    ShapedText shaped;
    text_shape(*f.instance, text, count, false, shaped);
    advances = std::move(shaped.advances);
    // After shaping, since the spacing is added to finished advances and must not influence
    // kerning.
    text_spacing_apply(*f.dc, text, count, advances);
    return true;
}

bool extent_of(const char16_t* text, size_t count, PfSize* size, const DcFont& f) {
    std::vector<int32_t> advances;
    text_advances(f, text, count, advances);
    int64_t total = 0;
    // Summed in device pixels and converted once at the end, so rounding does not build up from
    // character to character. The sum is 64 bits wide and is cut to the range of the conversion.
    for (int32_t a : advances) total += a;
    size->cx = font_length_to_logical_x(*f.dc, static_cast<int32_t>(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX)));
    size->cy = font_length_to_logical_y(*f.dc, f.instance->height);
    return true;
}

// The glyph that draws c, and the instance it is in: the font's own, or
// the fallback face's that text output would draw.
struct GlyphAt {
    FontInstance* in = nullptr;
    uint32_t glyph = 0;
};
GlyphAt glyph_at(FontInstance& in, char32_t c) {
    hb_codepoint_t g = 0;
    if (hb_font_get_nominal_glyph(in.hb, c, &g)) return GlyphAt{&in, g};
    // Control characters are not looked up in other faces; they get the font's own glyph 0, like
    // characters no face has.
    bool control = c < 0x20 || (c >= 0x7F && c < 0xA0);
    if (!control)
        if (FontInstance* f = fallback_instance(in, c)) {
            // Looked up in the fallback's own font, as glyph numbers mean nothing outside the face
            // they come from.
            hb_font_get_nominal_glyph(f->hb, c, &g);
            return GlyphAt{f, g};
        }
    return GlyphAt{&in, 0};
}

PfAbc abc_of(const DcFont& f, char32_t c) {
    GlyphAt at = glyph_at(*f.instance, c);
    // May be the fallback's instance, so the advance and the ink below come from the face that
    // really draws the character.
    const FontInstance& in = *at.in;
    uint32_t g = at.glyph;
    int32_t advance = hb_font_get_glyph_h_advance(in.hb, g);
    hb_glyph_extents_t ext{};
    PfAbc abc;
    if (!hb_font_get_glyph_extents(in.hb_fine, g, &ext) || ext.width == 0) {
        // No ink: the whole advance counts as the character's body.
        abc.a = 0;
        // A negative advance cannot be a body width: b is then 0 and c takes the whole negative
        // amount, so the three still add up to the advance.
        abc.b = static_cast<uint32_t>(std::max(0, advance));
        abc.c = advance - static_cast<int32_t>(abc.b);
    } else {
        // Rounded outwards, so the body holds all the ink. A bearing of 70 and a width of 500, in
        // 64ths, give a left edge of 1 and a right edge of 9. With an advance of 10 that makes a =
        // 1, b = 8 and c = 1.
        int32_t left = static_cast<int32_t>(std::floor(ext.x_bearing / 64.0));
        int32_t right = static_cast<int32_t>(std::ceil((ext.x_bearing + ext.width) / 64.0));
        abc.a = left;
        abc.b = static_cast<uint32_t>(std::max(1, right - left));
        abc.c = advance - abc.a - static_cast<int32_t>(abc.b);
    }
    abc.a = font_length_to_logical_x(*f.dc, abc.a);
    abc.b = static_cast<uint32_t>(font_length_to_logical_x(*f.dc, static_cast<int32_t>(abc.b)));
    abc.c = font_length_to_logical_x(*f.dc, abc.c);
    return abc;
}

// The range is inclusive at both ends. The upper limit matters to the callers' loops: it keeps the
// counter from wrapping and, for 8-bit codes, the range within a 256-byte buffer.
bool char_range_check(uint32_t first, uint32_t last, const void* out, uint32_t max) {
    if (out == nullptr || first > last || last > max) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    return true;
}

// The characters of the 8-bit codes first..last (already checked), read
// in the font's code page once for the whole range; empty for the wide
// forms, whose codes are the characters.
std::u16string range_decode(const Font& font, uint32_t first, uint32_t last, bool eight_bit) {
    if (!eight_bit) return {};
    char bytes[256];
    // At most 256 bytes, as char_range_check has limited the last code to 0xFF.
    for (uint32_t c = first; c <= last; ++c) bytes[c - first] = static_cast<char>(c);
    return font_decode(font, bytes, last - first + 1);
}

bool char_widths(HDC dc, uint32_t first, uint32_t last, int32_t* widths, bool eight_bit) {
    if (!char_range_check(first, last, widths, eight_bit ? 0xFF : 0x10FFFF)) return false;
    DcFont f;
    if (!dc_font_get(dc, f)) return false;
    std::u16string decoded = range_decode(*f.font, first, last, eight_bit);
    for (uint32_t c = first; c <= last; ++c) {
        // In the wide form the code is the character itself and may lie beyond 0xFFFF; `decoded`
        // is empty then and is not touched.
        char32_t ch = eight_bit ? decoded[c - first] : char32_t(c);
        GlyphAt at = glyph_at(*f.instance, ch);
        int32_t advance = hb_font_get_glyph_h_advance(at.in->hb, at.glyph);
        widths[c - first] = font_length_to_logical_x(*f.dc, advance);
    }
    return true;
}

bool char_abc_widths(HDC dc, uint32_t first, uint32_t last, PfAbc* widths, bool eight_bit) {
    if (!char_range_check(first, last, widths, eight_bit ? 0xFF : 0x10FFFF)) return false;
    DcFont f;
    if (!dc_font_get(dc, f)) return false;
    std::u16string decoded = range_decode(*f.font, first, last, eight_bit);
    for (uint32_t c = first; c <= last; ++c)
        widths[c - first] = abc_of(f, eight_bit ? char32_t(decoded[c - first]) : char32_t(c));
    return true;
}

// Western text shaped as GDI's kerning tables see it: kerned, without
// ligatures; the caller destroys the buffer.
hb_buffer_t* kerned_shape(hb_font_t* font, const uint16_t* text, size_t count) {
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf16(buffer, text, static_cast<int>(count), 0, static_cast<int>(count));
    // Direction, script and language are set outright and not guessed, so a pair of punctuation
    // marks is shaped under the same rules as a pair of letters.
    hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
    hb_buffer_set_script(buffer, HB_SCRIPT_LATIN);
    hb_buffer_set_language(buffer, hb_language_from_string("en", -1));
    // The features after the first: kerning stays on.
    hb_shape(font, buffer, kGdiFeatures + 1, kGdiFeatureCount - 1);
    return buffer;
}

// How much kerning changes the width of the pair (a, b) in a font: the
// first glyph's advance, and the second's where the font moves it too.
int32_t pair_kerning(hb_font_t* font, char16_t a, char16_t b) {
    const uint16_t text[2] = {a, b};
    hb_buffer_t* buffer = kerned_shape(font, text, 2);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, nullptr);
    int32_t amount = 0;
    // Compares each shaped advance with the glyph's plain one. A first glyph brought from 1366 to
    // 1214 beside an unchanged second gives -152. If shaping did not return two glyphs the
    // advances cannot be assigned to the characters, and the amount is 0.
    if (count == 2)
        for (unsigned i = 0; i < 2; ++i) amount += pos[i].x_advance - hb_font_get_glyph_h_advance(font, info[i].codepoint);
    hb_buffer_destroy(buffer);
    return amount;
}

// The kerned pairs of a file, found once: every ordered pair of the
// candidate characters is met once in a single string (an Eulerian circuit
// of the complete graph), shaped once in font units. Wherever a glyph's
// advance or offset moved, the pairs on both sides of it are candidates,
// and each candidate is then shaped alone (a font may move both glyphs of
// a pair, which one string cannot tell apart).
void kerning_load(FaceFile& file) {
    // Set before the work, so a face with no usable characters or no kerning is not searched
    // again. The caller holds the font lock.
    file.kerning_loaded = true;
    hb_font_t* font = hb_font_create(file.hb);  // scaled in font units
    std::vector<char16_t> chars;
    std::vector<int32_t> nominal;
    for (unsigned c = 0x20; c <= 0xFF; ++c) {
        // Codes 0x80 to 0x9F are read as Windows-1252, where 0x80 is the euro sign; the rest equal
        // their Unicode values.
        char16_t u = c >= 0x80 && c <= 0x9F ? pf_cp1252_to_unicode(static_cast<unsigned char>(c)) : char16_t(c);
        // Controls, and the soft hyphen that shaping hides, pair with nothing.
        if ((u >= 0x7F && u <= 0x9F) || u == 0xAD) continue;
        hb_codepoint_t g = 0;
        if (!hb_font_get_nominal_glyph(font, u, &g)) continue;
        // `chars` and `nominal` run in parallel, and the circuit's entries index both.
        chars.push_back(u);
        nominal.push_back(hb_font_get_glyph_h_advance(font, g));
    }
    size_t n = chars.size();
    if (n == 0) {
        hb_font_destroy(font);
        return;
    }
    std::vector<size_t> next(n, 0), stack{0}, circuit;
    // n characters make n * n ordered pairs, doubles such as AA included, and a string that meets
    // each once is one character longer.
    circuit.reserve(n * n + 1);
    // Follows unused pairs as far as they go and writes a character out when none is left from it.
    // `next[u]` is the next partner u has not yet been paired with. For two characters the result
    // is 0, 0, 1, 1, 0, which holds the pairs 00, 01, 11 and 10. The explicit stack takes the
    // place of a recursion tens of thousands of calls deep.
    while (!stack.empty()) {
        size_t u = stack.back();
        if (next[u] < n) {
            stack.push_back(next[u]++);
        } else {
            circuit.push_back(u);
            stack.pop_back();
        }
    }
    std::reverse(circuit.begin(), circuit.end());
    std::vector<uint16_t> text(circuit.size());
    for (size_t i = 0; i < circuit.size(); ++i) text[i] = chars[circuit[i]];

    hb_buffer_t* buffer = kerned_shape(font, text.data(), text.size());
    unsigned count = 0;
    hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, nullptr);
    std::vector<uint32_t> candidates;  // first << 16 | second
    // Glyph i belongs to character i only if shaping kept the count. If it did not, no candidates
    // are collected.
    if (count == text.size()) {
        for (size_t i = 0; i < text.size(); ++i) {
            if (pos[i].x_advance == nominal[circuit[i]] && pos[i].x_offset == 0) continue;
            // Both neighbours are noted because a moved glyph does not tell which side caused it.
            if (i > 0) candidates.push_back((uint32_t(text[i - 1]) << 16) | text[i]);
            if (i + 1 < text.size()) candidates.push_back((uint32_t(text[i]) << 16) | text[i + 1]);
        }
    }
    hb_buffer_destroy(buffer);
    std::sort(candidates.begin(), candidates.end());
    // Neighbouring glyphs that both moved name the pair between them twice; sorting brings the
    // copies together for unique().
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    for (uint32_t key : candidates) {
        auto a = static_cast<char16_t>(key >> 16), b = static_cast<char16_t>(key & 0xFFFF);
        int32_t amount = pair_kerning(font, a, b);
        // Amounts are in font units here. kerning_scale later uses these entries as the list of
        // pairs worth shaping at a given size.
        if (amount != 0) file.kerning.push_back(PfKerningPair{a, b, amount});
    }
    hb_font_destroy(font);
}

// The pairs at an instance's size, shaped at that size so that they agree
// with the advances HarfBuzz gives there.
void kerning_scale(FontInstance& in, const FaceFile& file) {
    in.kerning_loaded = true;
    for (const PfKerningPair& p : file.kerning) {
        int32_t amount = pair_kerning(in.hb, p.first, p.second);
        // A pair whose kerning rounds to nothing at this size is left out, so small sizes can
        // report fewer pairs.
        if (amount != 0) in.kerning.push_back(PfKerningPair{p.first, p.second, amount});
    }
}

bool text_check(const void* text, int32_t count) {
    // An empty text may come with a null pointer; a null pointer with characters to read may not.
    if (count < 0 || (text == nullptr && count > 0)) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    return true;
}

}  // namespace

HFONT pf_create_font_indirect_a(const PfLogFontA* font) {
    if (font == nullptr) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return 0;
    }
    PfLogFontA a = *font;
    // The caller's structure may hold an unterminated name. It is ended in the local copy, before
    // the conversion reads it.
    a.face_name[PF_LF_FACESIZE - 1] = 0;
    PfLogFontW w;
    logfont_w_of(a, w);
    return font_make(a, w, false);
}

HFONT pf_create_font_indirect_w(const PfLogFontW* font) {
    if (font == nullptr) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return 0;
    }
    PfLogFontW w = *font;
    w.face_name[PF_LF_FACESIZE - 1] = 0;
    PfLogFontA a;
    // The narrow form is derived for pf_get_object_font. The font is matched by the wide name, so
    // characters outside Windows-1252 still count.
    logfont_a_of(w, a);
    return font_make(a, w, false);
}

HFONT pf_create_font_a(int32_t height, int32_t width, int32_t escapement, int32_t orientation, int32_t weight,
                       uint32_t italic, uint32_t underline, uint32_t strike_out, uint32_t char_set,
                       uint32_t out_precision, uint32_t clip_precision, uint32_t quality, uint32_t pitch_and_family,
                       const char* face) {
    PfLogFontA a;
    a.height = height;
    a.width = width;
    a.escapement = escapement;
    a.orientation = orientation;
    a.weight = weight;
    a.italic = static_cast<uint8_t>(italic);
    a.underline = static_cast<uint8_t>(underline);
    a.strike_out = static_cast<uint8_t>(strike_out);
    a.char_set = static_cast<uint8_t>(char_set);
    a.out_precision = static_cast<uint8_t>(out_precision);
    a.clip_precision = static_cast<uint8_t>(clip_precision);
    a.quality = static_cast<uint8_t>(quality);
    a.pitch_and_family = static_cast<uint8_t>(pitch_and_family);
    if (face != nullptr) std::strncpy(a.face_name, face, PF_LF_FACESIZE - 1);
    // Goes through the indirect form, so both ways of making a font end the name and match alike.
    return pf_create_font_indirect_a(&a);
}

bool pf_get_object_font(HFONT handle, PfLogFontA* out) {
    Font* font = handle_as<Font>(handle, PF_OBJ_FONT);
    if (font == nullptr) return false;
    if (out == nullptr) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    *out = font->logfont_a;
    return true;
}

bool pf_get_object_font_w(HFONT handle, PfLogFontW* out) {
    Font* font = handle_as<Font>(handle, PF_OBJ_FONT);
    if (font == nullptr) return false;
    if (out == nullptr) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    *out = font->logfont_w;
    return true;
}

bool pf_get_text_metrics_w(HDC dc, PfTextMetricW* out) {
    if (out == nullptr) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    DcFont f;
    if (!dc_font_get(dc, f)) return false;
    metrics_fill(f, *out);
    return true;
}

bool pf_get_text_metrics_a(HDC dc, PfTextMetricA* out) {
    PfTextMetricW w;
    if (out == nullptr) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    // Built from the wide metrics, so the two forms cannot disagree on sizes; only the character
    // codes are set differently below.
    if (!pf_get_text_metrics_w(dc, &w)) return false;
    out->height = w.height;
    out->ascent = w.ascent;
    out->descent = w.descent;
    out->internal_leading = w.internal_leading;
    out->external_leading = w.external_leading;
    out->ave_char_width = w.ave_char_width;
    out->max_char_width = w.max_char_width;
    out->weight = w.weight;
    out->overhang = w.overhang;
    out->digitized_aspect_x = w.digitized_aspect_x;
    out->digitized_aspect_y = w.digitized_aspect_y;
    // The 8-bit form speaks of the code page's 256 codes.
    out->first_char = static_cast<uint8_t>(std::min<char16_t>(w.first_char, 0x1E));
    out->last_char = 0xFF;
    out->default_char = static_cast<uint8_t>(std::min<char16_t>(w.default_char, 0x1F));
    out->break_char = 0x20;
    out->italic = w.italic;
    out->underlined = w.underlined;
    out->struck_out = w.struck_out;
    out->pitch_and_family = w.pitch_and_family;
    out->char_set = w.char_set;
    return true;
}

int32_t pf_get_text_face_w(HDC dc, int32_t count, char16_t* out) {
    Dc* d = dc_get(dc);
    if (d == nullptr) return 0;
    Font* font = dc_font(*d);
    if (font == nullptr) return 0;
    const std::u16string& face = font->reported_face;
    // A null buffer asks for the room needed, terminator included, and the count is not looked at.
    if (out == nullptr) return static_cast<int32_t>(face.size()) + 1;
    if (count <= 0) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return 0;
    }
    // One place is kept for the terminator, and the result counts it: "Arial" into 4 places stores
    // "Ari" and returns 4.
    size_t n = std::min<size_t>(face.size(), static_cast<size_t>(count) - 1);
    std::memcpy(out, face.data(), n * sizeof(char16_t));
    out[n] = 0;
    return static_cast<int32_t>(n) + 1;
}

int32_t pf_get_text_face_a(HDC dc, int32_t count, char* out) {
    Dc* d = dc_get(dc);
    if (d == nullptr) return 0;
    Font* font = dc_font(*d);
    if (font == nullptr) return 0;
    std::string face(font->reported_face.size() + 1, '\0');
    // Shortened to what the conversion wrote, so the size returned to a caller without a buffer is
    // that of the 8-bit name.
    face.resize(pf_utf16_to_cp1252(font->reported_face.data(), font->reported_face.size(), face.data(), face.size()));
    if (out == nullptr) return static_cast<int32_t>(face.size()) + 1;
    if (count <= 0) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t n = std::min<size_t>(face.size(), static_cast<size_t>(count) - 1);
    std::memcpy(out, face.data(), n);
    out[n] = 0;
    return static_cast<int32_t>(n) + 1;
}

bool pf_get_text_extent_point32_w(HDC dc, const char16_t* text, int32_t count, PfSize* size) {
    if (size == nullptr || !text_check(text, count)) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    DcFont f;
    if (!dc_font_get(dc, f)) return false;
    return extent_of(text, static_cast<size_t>(count), size, f);
}

bool pf_get_text_extent_point32_a(HDC dc, const char* text, int32_t count, PfSize* size) {
    if (size == nullptr || !text_check(text, count)) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    DcFont f;
    if (!dc_font_get(dc, f)) return false;
    // The bytes are read in the code page of the font the DC uses, so the same text can have
    // another width after a font with another character set is selected.
    std::u16string wide = font_decode(*f.font, text, static_cast<size_t>(count));
    return extent_of(wide.data(), wide.size(), size, f);
}

bool pf_get_text_extent_ex_point_w(HDC dc, const char16_t* text, int32_t count, int32_t max_extent, int32_t* fit,
                                   int32_t* dx, PfSize* size) {
    if (size == nullptr || !text_check(text, count)) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    DcFont f;
    if (!dc_font_get(dc, f)) return false;
    std::vector<int32_t> advances;
    // One advance for each UTF-16 unit, so the fitted count and the dx entries are in units as
    // well.
    text_advances(f, text, static_cast<size_t>(count), advances);
    int64_t total = 0;
    int32_t fitting = 0;
    bool stopped = false;
    for (int32_t i = 0; i < count; ++i) {
        total += advances[static_cast<size_t>(i)];
        // The running total is converted, not the single advance: each dx entry is then rounded
        // once, and the last agrees with the width returned in size.
        int32_t logical =
            font_length_to_logical_x(*f.dc, static_cast<int32_t>(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX)));
        // Filled for the whole text, also beyond the point where max_extent is reached.
        if (dx != nullptr) dx[i] = logical;
        // Once a character does not fit, counting stops for good, even if a negative advance later
        // brings the total back under the limit.
        if (!stopped && (max_extent < 0 || logical <= max_extent)) ++fitting;
        else stopped = true;
    }
    // A negative max_extent means no limit, and the caller's count is then left untouched.
    if (fit != nullptr && max_extent >= 0) *fit = fitting;
    size->cx = font_length_to_logical_x(*f.dc, static_cast<int32_t>(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX)));
    size->cy = font_length_to_logical_y(*f.dc, f.instance->height);
    return true;
}

bool pf_get_char_width_a(HDC dc, uint32_t first, uint32_t last, int32_t* widths) {
    return char_widths(dc, first, last, widths, true);
}
bool pf_get_char_width32_a(HDC dc, uint32_t first, uint32_t last, int32_t* widths) {
    return char_widths(dc, first, last, widths, true);
}
bool pf_get_char_width32_w(HDC dc, uint32_t first, uint32_t last, int32_t* widths) {
    return char_widths(dc, first, last, widths, false);
}
bool pf_get_char_abc_widths_a(HDC dc, uint32_t first, uint32_t last, PfAbc* widths) {
    return char_abc_widths(dc, first, last, widths, true);
}
bool pf_get_char_abc_widths_w(HDC dc, uint32_t first, uint32_t last, PfAbc* widths) {
    return char_abc_widths(dc, first, last, widths, false);
}

uint32_t pf_get_kerning_pairs_w(HDC dc, uint32_t count, PfKerningPair* out) {
    DcFont f;
    if (!dc_font_get(dc, f)) return 0;
    // Two levels of cache: the file holds the pairs in font units, found once for all fonts that
    // use it, and the instance holds them shaped at its own size. The second step needs no font
    // lock, as it only writes to the instance.
    if (!f.instance->kerning_loaded) {
        FaceFile& file = *f.font->file;
        {
            // The file is shared with fonts made on other threads.
            std::lock_guard<std::mutex> guard(font_system().lock);
            if (!file.kerning_loaded) kerning_load(file);
        }
        kerning_scale(*f.instance, file);
    }
    const std::vector<PfKerningPair>& pairs = f.instance->kerning;
    // A null buffer or a count of 0 asks for the number of pairs.
    if (out == nullptr || count == 0) return static_cast<uint32_t>(pairs.size());
    uint32_t n = std::min<uint32_t>(count, static_cast<uint32_t>(pairs.size()));
    for (uint32_t i = 0; i < n; ++i) {
        out[i] = pairs[i];
        // The instance keeps device pixels; the conversion is made on the copy, since the DC's
        // mapping may differ at the next call.
        out[i].amount = font_length_to_logical_x(*f.dc, pairs[i].amount);
    }
    return n;
}

uint32_t pf_get_font_unicode_ranges(HDC dc, PfGlyphSet* out, uint32_t size) {
    Dc* d = dc_get(dc);
    if (d == nullptr) return 0;
    Font* font = dc_font(*d);
    if (font == nullptr) return 0;
    hb_set_t* set = hb_set_create();
    hb_face_collect_unicodes(font->file->hb, set);
    std::vector<PfWcRange> ranges;
    uint32_t total = 0;
    // HarfBuzz starts from the first range when it is handed this invalid value, and afterwards
    // continues after `last`.
    hb_codepoint_t first = HB_SET_VALUE_INVALID, last = HB_SET_VALUE_INVALID;
    while (hb_set_next_range(set, &first, &last) && first <= 0xFFFF) {
        // Windows' ranges hold 16-bit characters, so a range that runs past U+FFFF is cut there
        // and later ones end the loop.
        last = std::min<hb_codepoint_t>(last, 0xFFFF);
        // A range's count is 16 bits: the whole plane is two ranges.
        for (hb_codepoint_t start = first; start <= last;) {
            // A range from 0 to 0xFFFF is split into 0..0xFFFE with a count of 65535 and a second
            // one for 0xFFFF alone.
            hb_codepoint_t end = std::min<hb_codepoint_t>(last, start + 0xFFFE);
            ranges.push_back(PfWcRange{static_cast<char16_t>(start), static_cast<uint16_t>(end - start + 1)});
            total += end - start + 1;
            start = end + 1;
        }
    }
    hb_set_destroy(set);
    // Sixteen bytes of header and four for each range, but never less than the declared structure,
    // which has room for one range. With three ranges it is 28 bytes.
    uint32_t needed = std::max<uint32_t>(sizeof(PfGlyphSet), 16 + 4 * static_cast<uint32_t>(ranges.size()));
    if (out == nullptr) return needed;
    if (size < needed) {
        pf_last_error_set(PF_ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    out->size = needed;
    out->accel = 0;
    out->glyphs_supported = total;
    out->range_count = static_cast<uint32_t>(ranges.size());
    auto* dest = reinterpret_cast<uint8_t*>(out) + offsetof(PfGlyphSet, ranges);
    // A font without characters still has the structure's one range, which is cleared so that the
    // caller does not read leftovers.
    if (ranges.empty()) std::memset(dest, 0, sizeof(PfWcRange));
    else std::memcpy(dest, ranges.data(), ranges.size() * sizeof(PfWcRange));
    return needed;
}

// Enumeration.
namespace {

struct FamilyStyle {
    std::string style;
    std::string path;
    int32_t index = 0;
    // On the Windows scale, converted from fontconfig's when the list is built.
    int32_t weight = 400;
    bool italic = false;
};
struct FamilyEntry {
    std::string name;      // as listed
    // Differs from `name` for the entries added under a Windows face's name, where it still tells
    // the family that really serves it.
    std::string family;    // fontconfig's family
    std::vector<FamilyStyle> styles;
};

std::vector<FamilyEntry> families_list() {
    std::vector<FamilyEntry> out;
    {
        FontSystem& system = font_system();
        std::lock_guard<std::mutex> guard(system.lock);
        if (!fontconfig_ready(system)) return out;
    }
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // The listed patterns carry only the properties named here, so one that is to be read below
    // has to be added here first.
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_STYLE, FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, nullptr);
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    if (set == nullptr) return out;
    std::map<std::string, FamilyEntry> by_family;
    for (int i = 0; i < set->nfont; ++i) {
        FcPattern* p = set->fonts[i];
        FcChar8 *family = nullptr, *style = nullptr, *file = nullptr;
        int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
        if (FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch) continue;
        // GDI lists a file under its legacy family (a condensed face is a
        // family of its own): the last English name fontconfig gives.
        for (int k = 0;; ++k) {
            FcChar8* name = nullptr;
            if (FcPatternGetString(p, FC_FAMILY, k, &name) != FcResultMatch) break;
            FcChar8* lang = nullptr;
            // A name in another language is passed over once some name has been found, while
            // English ones replace what came before. For "DejaVu Sans" followed by "DejaVu Sans
            // Condensed", both English, the second stands.
            if (FcPatternGetString(p, FC_FAMILYLANG, k, &lang) == FcResultMatch &&
                std::strcmp(reinterpret_cast<const char*>(lang), "en") != 0 && family != nullptr)
                continue;
            family = name;
        }
        if (family == nullptr) continue;
        FcPatternGetString(p, FC_STYLE, 0, &style);
        FcPatternGetInteger(p, FC_INDEX, 0, &index);
        FcPatternGetInteger(p, FC_WEIGHT, 0, &weight);
        FcPatternGetInteger(p, FC_SLANT, 0, &slant);
        std::string name(reinterpret_cast<const char*>(family));
        FamilyEntry& entry = by_family[name];
        entry.name = entry.family = name;
        FamilyStyle s;
        s.style = style != nullptr ? reinterpret_cast<const char*>(style) : "Regular";
        s.path = reinterpret_cast<const char*>(file);
        s.index = index;
        s.weight = FcWeightToOpenType(weight);
        s.italic = slant != FC_SLANT_ROMAN;
        entry.styles.push_back(std::move(s));
    }
    FcFontSetDestroy(set);
    for (auto& [name, entry] : by_family) {
        // Upright before italic, then nearest to weight 400. That puts the plainest style first,
        // which is the one enumerate reports when it lists a family once. Style name and path
        // settle what is left and keep the order stable from run to run.
        std::sort(entry.styles.begin(), entry.styles.end(), [](const FamilyStyle& a, const FamilyStyle& b) {
            if (a.italic != b.italic) return !a.italic;
            if (std::abs(a.weight - 400) != std::abs(b.weight - 400)) return std::abs(a.weight - 400) < std::abs(b.weight - 400);
            if (a.style != b.style) return a.style < b.style;
            return a.path < b.path;
        });
        // A face installed twice (a copy in /usr/local/share/fonts or the
        // user's own folder beside the package's) is one face, as a
        // Windows font is installed once: the first copy by path stands.
        entry.styles.erase(std::unique(entry.styles.begin(), entry.styles.end(),
                                       [](const FamilyStyle& a, const FamilyStyle& b) {
                                           return a.italic == b.italic && a.weight == b.weight && a.style == b.style;
                                       }),
                           entry.styles.end());
        out.push_back(entry);
    }
    // The Windows faces whose stand-ins have their metrics count as
    // installed under their own names.
    for (const FaceAlias& alias : kFaceAliases) {
        if (!alias.same_metrics) continue;
        auto found = by_family.find(alias.family);
        if (found == by_family.end()) continue;
        // A copy, so the serving family stays in the list under its own name too, and two Windows
        // names may share one family.
        FamilyEntry entry = found->second;
        entry.name = alias.windows;
        out.push_back(std::move(entry));
    }
    std::sort(out.begin(), out.end(), [](const FamilyEntry& a, const FamilyEntry& b) {
        // Sorted without regard to ASCII case, so that the order is the one a user expects in a
        // font list.
        return std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(), [](char x, char y) {
            auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
            return lower(x) < lower(y);
        });
    });
    return out;
}

int32_t enumerate(HDC dc, const std::string& face, uint8_t charset, bool per_charset, PfFontEnumProcA proc,
                  intptr_t data) {
    // Without a DC the sizes are reckoned for the screen. A DC handle that does not resolve ends
    // the call with 0.
    int32_t dpi_y = pf_gdi_screen().dpi;
    int32_t dpi_x = dpi_y;
    if (dc != 0) {
        Dc* d = dc_get(dc);
        if (d == nullptr) return 0;
        dpi_x = d->dpi_x;
        dpi_y = d->dpi_y;
    }
    // Remains 1 when no family fits and the callback is never run; otherwise it is the last value
    // the callback returned.
    int32_t result = 1;
    for (const FamilyEntry& family : families_list()) {
        if (!face.empty() && !ascii_iequal(face, family.name.c_str())) continue;
        // Without a face name each family is shown once, by its first style. With one, all styles
        // of that family are reported.
        size_t style_count = face.empty() ? 1 : family.styles.size();
        for (size_t s = 0; s < style_count; ++s) {
            const FamilyStyle& style = family.styles[s];
            std::shared_ptr<FaceFile> file = face_file_get(style.path, style.index);
            if (!file) continue;
            // The metrics at the default size, as the enumeration gives them.
            int32_t ppem = round_half_away(12.0 * dpi_y / 72.0);
            // The sizes below come straight from the file's units at this scale; no font is
            // realised for the enumeration.
            double scale = double(ppem) / file->units_per_em;
            PfNewTextMetricExA metric;
            PfTextMetricA& tm = metric.text_metric;
            tm.ascent = round_half_away(file->win_ascent * scale);
            tm.descent = round_half_away(file->win_descent * scale);
            tm.height = tm.ascent + tm.descent;
            tm.internal_leading = tm.height - ppem;
            tm.external_leading = std::max(0, round_half_away(external_leading_units(*file) * scale));
            tm.ave_char_width = std::max(1, round_half_away(file->avg_char_width * scale));
            tm.max_char_width = std::max(1, round_half_away(file->max_advance * scale));
            tm.weight = file->weight_class;
            tm.digitized_aspect_x = dpi_x;
            tm.digitized_aspect_y = dpi_y;
            tm.first_char = static_cast<uint8_t>(std::min<uint16_t>(file->first_char, 0x1E));
            tm.last_char = 0xFF;
            tm.default_char = 0x1F;
            tm.break_char = 0x20;
            tm.italic = file->italic ? 255 : 0;
            tm.pitch_and_family = tm_pitch_and_family(*file);
            metric.ntm_flags = (file->italic ? PF_NTM_ITALIC : 0) | (file->weight_class >= 600 ? PF_NTM_BOLD : 0);
            // Regular is reported only for a face that is neither italic nor bold.
            if (metric.ntm_flags == 0) metric.ntm_flags = PF_NTM_REGULAR;
            if (!file->truetype) metric.ntm_flags |= PF_NTM_TT_OPENTYPE;
            metric.size_em = static_cast<uint32_t>(file->units_per_em);
            metric.cell_height = static_cast<uint32_t>(file->win_ascent + file->win_descent);
            metric.avg_width = static_cast<uint32_t>(std::max(0, file->avg_char_width));
            for (int i = 0; i < 4; ++i) metric.signature.usb[i] = file->unicode_range[i];
            metric.signature.csb[0] = file->code_page_range[0];
            metric.signature.csb[1] = file->code_page_range[1];

            PfEnumLogFontExA logfont;
            PfLogFontA& lf = logfont.log_font;
            lf.height = tm.height;
            lf.width = tm.ave_char_width;
            lf.weight = tm.weight;
            lf.italic = file->italic ? 255 : 0;
            lf.out_precision = 3;  // OUT_STROKE_PRECIS, as Windows lists outline fonts
            lf.clip_precision = 2;
            lf.quality = PF_DRAFT_QUALITY;
            lf.pitch_and_family = static_cast<uint8_t>((file->fixed_pitch ? PF_FIXED_PITCH : PF_VARIABLE_PITCH) | file->family_bits);
            std::strncpy(lf.face_name, family.name.c_str(), PF_LF_FACESIZE - 1);
            std::string full = family.name;
            // The plain styles add nothing to the full name; a bold style of the family Carlito is
            // "Carlito Bold".
            if (style.style != "Regular" && style.style != "Book") full += " " + style.style;
            std::strncpy(logfont.full_name, full.c_str(), PF_LF_FULLFACESIZE - 1);
            std::strncpy(logfont.style, style.style.c_str(), PF_LF_FACESIZE - 1);
            uint32_t type = file->truetype ? PF_TRUETYPE_FONTTYPE : 0;

            bool any = false;
            for (const CharsetBit& cs : kCharsetBits) {
                // A face whose table has none of the known bits leads to no callback at all.
                if (((file->code_page_range[0] >> cs.bit) & 1) == 0) continue;
                if (!per_charset && charset != PF_DEFAULT_CHARSET && cs.charset != charset) continue;
                if (!per_charset && charset == PF_DEFAULT_CHARSET && any) break;
                any = true;
                lf.char_set = cs.charset;
                tm.char_set = cs.charset;
                std::memset(logfont.script, 0, sizeof logfont.script);
                std::strncpy(logfont.script, cs.script, PF_LF_FACESIZE - 1);
                // Called with no font lock held, so the callback may itself create fonts or start
                // another enumeration. The two structures live on this stack frame, and the
                // callback must copy what it wants to keep.
                result = proc(&logfont.log_font, &metric.text_metric, type, data);
                // A 0 from the callback ends the whole enumeration, not just the current family.
                if (result == 0) return 0;
                if (!per_charset) break;
            }
        }
    }
    return result;
}

}  // namespace

int32_t pf_enum_font_families_ex_a(HDC dc, const PfLogFontA* filter, PfFontEnumProcA proc, intptr_t data,
                                   uint32_t flags) {
    (void)flags;
    if (filter == nullptr || proc == nullptr) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The name may fill its field without a terminator, so its length is bounded.
    std::string face(filter->face_name, strnlen(filter->face_name, PF_LF_FACESIZE));
    // The default character set asks for all of them, with one callback for each set a style
    // covers. A specific one gives a single callback for each style that has it.
    bool per_charset = filter->char_set == PF_DEFAULT_CHARSET;
    return enumerate(dc, face, filter->char_set, per_charset, proc, data);
}

int32_t pf_enum_font_families_a(HDC dc, const char* family, PfFontEnumProcA proc, intptr_t data) {
    if (proc == nullptr) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string face = family != nullptr ? std::string(family, strnlen(family, PF_LF_FACESIZE)) : std::string();
    // The older form reports a style once, under the first character set it covers.
    return enumerate(dc, face, PF_DEFAULT_CHARSET, false, proc, data);
}

namespace {
// 0 means no override, so it cannot be used to force a type.
std::atomic<uint32_t> g_smoothing_override{0};
}  // namespace

uint32_t pf_font_smoothing_type_from(const char* config_file) {
    FcConfig* config = nullptr;
    if (config_file != nullptr && *config_file != 0) {
        // A file that cannot be read answers as no setting at all; fontconfig
        // would print an error and keep memory of the failed load.
        if (::access(config_file, R_OK) != 0) return PF_FONT_SMOOTHING_STANDARD;
        config = FcConfigCreate();
        if (config == nullptr) return PF_FONT_SMOOTHING_STANDARD;
        // On failure the half-filled configuration is destroyed here, as it is not used any
        // further.
        if (!FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(config_file), FcTrue)) {
            FcConfigDestroy(config);
            return PF_FONT_SMOOTHING_STANDARD;
        }
    } else {
        // The current configuration, loaded the way the fonts load it, so it
        // is given back at exit like theirs.
        FontSystem& system = font_system();
        std::lock_guard<std::mutex> guard(system.lock);
        if (!fontconfig_ready(system)) return PF_FONT_SMOOTHING_STANDARD;
    }
    int rgba = FC_RGBA_UNKNOWN;
    if (FcPattern* pattern = FcPatternCreate()) {
        // A null config means the current one to fontconfig. Running the substitution on an empty
        // pattern brings out what the rules would set for any font, the subpixel order among it.
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        if (FcPatternGetInteger(pattern, FC_RGBA, 0, &rgba) != FcResultMatch) rgba = FC_RGBA_UNKNOWN;
        FcPatternDestroy(pattern);
    }
    if (config != nullptr) FcConfigDestroy(config);
    // Any of the four subpixel orders counts as ClearType; none and unknown both count as standard
    // smoothing.
    const bool subpixel = rgba == FC_RGBA_RGB || rgba == FC_RGBA_BGR || rgba == FC_RGBA_VRGB || rgba == FC_RGBA_VBGR;
    return subpixel ? PF_FONT_SMOOTHING_CLEARTYPE : PF_FONT_SMOOTHING_STANDARD;
}

uint32_t pf_font_smoothing_type() {
    const uint32_t fixed = g_smoothing_override.load();
    return fixed != 0 ? fixed : pf_font_smoothing_type_from(nullptr);
}

// Gives back the former override, so that a caller can put it back afterwards.
uint32_t pf_font_smoothing_type_override(uint32_t type) { return g_smoothing_override.exchange(type); }

}  // namespace kx
