#pragma once
// Outside references for the font tests: which file fontconfig's fc-match
// picks, what hb-shape makes of a text in that file at a size, and the
// numbers the file's own OS/2, hhea and head tables hold. Plus a small
// memory DC to draw on.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_font.h"

namespace kx::font_test {

// Output of a command (arguments are fixed texts of the tests, quoted).
inline std::string command_output(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}

inline std::string fc_match(const std::string& pattern, const char* field) {
    return command_output("fc-match -f '%{" + std::string(field) + "}' '" + pattern + "' 2>/dev/null");
}

// hb-shape's advances (one per glyph, whole pixels at an em of ppem) for the
// UTF-16 text, with or without kerning; ligatures off as GDI draws.
inline std::vector<int32_t> hb_advances(const std::string& file, int32_t ppem, const std::u16string& text, bool kern) {
    std::string unicodes;
    for (char16_t c : text) {
        char part[16];
        std::snprintf(part, sizeof part, "%sU+%04X", unicodes.empty() ? "" : ",", unsigned(c));
        unicodes += part;
    }
    std::string features = kern ? "-liga,-clig,-calt" : "-kern,-liga,-clig,-calt";
    std::string out = command_output("hb-shape --font-size=" + std::to_string(ppem) + " --features=" + features +
                                     " --output-format=json --no-glyph-names --unicodes=" + unicodes + " '" + file +
                                     "' 2>/dev/null");
    std::vector<int32_t> advances;
    for (size_t at = out.find("\"ax\":"); at != std::string::npos; at = out.find("\"ax\":", at + 1))
        advances.push_back(std::stoi(out.substr(at + 5)));
    return advances;
}

inline int32_t hb_width(const std::string& file, int32_t ppem, const std::u16string& text, bool kern) {
    int32_t sum = 0;
    for (int32_t a : hb_advances(file, ppem, text, kern)) sum += a;
    return sum;
}

// The numbers of a font file's tables that GDI's metrics come from.
struct FileNumbers {
    bool ok = false;
    int32_t units_per_em = 0;
    int32_t win_ascent = 0, win_descent = 0, avg_char_width = 0, weight_class = 0;
    int32_t hhea_ascender = 0, hhea_descender = 0, line_gap = 0, advance_max = 0;
};

inline uint32_t be32(const std::string& d, size_t at) {
    return (uint32_t(uint8_t(d[at])) << 24) | (uint32_t(uint8_t(d[at + 1])) << 16) | (uint32_t(uint8_t(d[at + 2])) << 8) |
           uint8_t(d[at + 3]);
}
inline int32_t be16s(const std::string& d, size_t at) { return int16_t((uint8_t(d[at]) << 8) | uint8_t(d[at + 1])); }
inline int32_t be16u(const std::string& d, size_t at) { return uint16_t((uint8_t(d[at]) << 8) | uint8_t(d[at + 1])); }

inline FileNumbers file_numbers(const std::string& path) {
    FileNumbers n;
    std::ifstream in(path, std::ios::binary);
    std::string d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (d.size() < 12) return n;
    uint32_t tables = uint32_t(be16u(d, 4));
    size_t head = 0, os2 = 0, hhea = 0;
    for (uint32_t i = 0; i < tables && 12 + 16 * (i + 1) <= d.size(); ++i) {
        std::string tag = d.substr(12 + 16 * i, 4);
        size_t offset = be32(d, 12 + 16 * i + 8);
        if (tag == "head") head = offset;
        if (tag == "OS/2") os2 = offset;
        if (tag == "hhea") hhea = offset;
    }
    if (head == 0 || os2 == 0 || hhea == 0) return n;
    n.units_per_em = be16u(d, head + 18);
    n.avg_char_width = be16s(d, os2 + 2);
    n.weight_class = be16u(d, os2 + 4);
    n.win_ascent = be16u(d, os2 + 74);
    n.win_descent = be16u(d, os2 + 76);
    n.hhea_ascender = be16s(d, hhea + 4);
    n.hhea_descender = be16s(d, hhea + 6);
    n.line_gap = be16s(d, hhea + 8);
    n.advance_max = be16u(d, hhea + 10);
    n.ok = true;
    return n;
}

inline int32_t scaled(int32_t units, int32_t ppem, int32_t upem) {
    double v = double(units) * ppem / upem;
    return int32_t(v < 0 ? v - 0.5 : v + 0.5);
}

// A memory DC over a white 32-bit bitmap.
struct Canvas {
    HDC dc = 0;
    HBITMAP bitmap = 0;
    HGDIOBJ old = 0;
    int32_t width, height;
    Canvas(int32_t w, int32_t h) : width(w), height(h) {
        dc = pf_create_compatible_dc(0);
        bitmap = pf_create_bitmap(w, h, 1, 32, nullptr);
        old = pf_select_object(dc, bitmap);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) pf_set_pixel_v(dc, x, y, 0xFFFFFF);
    }
    ~Canvas() {
        pf_select_object(dc, old);
        pf_delete_object(bitmap);
        pf_delete_dc(dc);
    }
    COLORREF at(int32_t x, int32_t y) const { return pf_get_pixel(dc, x, y); }
};

// The box of the pixels that are neither of the two given colours (the
// ink of text drawn over them); empty when there are none.
inline PfRect ink_box(const Canvas& c, COLORREF paper, COLORREF paper2 = 0xFFFFFF) {
    PfRect box{c.width, c.height, 0, 0};
    for (int32_t y = 0; y < c.height; ++y)
        for (int32_t x = 0; x < c.width; ++x) {
            COLORREF p = c.at(x, y);
            if (p == paper || p == paper2) continue;
            if (x < box.left) box.left = x;
            if (y < box.top) box.top = y;
            if (x + 1 > box.right) box.right = x + 1;
            if (y + 1 > box.bottom) box.bottom = y + 1;
        }
    return box;
}

inline HFONT font_make(const char* face, int32_t height, int32_t weight = PF_FW_NORMAL, uint8_t quality = PF_ANTIALIASED_QUALITY) {
    return pf_create_font_a(height, 0, 0, 0, weight, 0, 0, 0, PF_DEFAULT_CHARSET, PF_OUT_TT_PRECIS, 0, quality, 0, face);
}

}  // namespace kx::font_test
