// X selections: the owner's side (TARGETS, TIMESTAMP, MULTIPLE, data and
// INCR), the requestor's (INCR too) and the translation between our
// clipboard formats and the targets X programs use.
//
// Windows' formats keep their own form inside the program; what crosses to
// X is what X programs expect: UTF-8 text with LF line ends, the HTML
// fragment alone (without CF_HTML's header), PNG or BMP files for
// pictures, file:// URIs for file lists.

#include "platform/win/pf_win_x11_selection_internal.h"

#include <X11/Xatom.h>
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_bitmap.h"
#include "platform/runtime/pf_global.h"
#include "platform/text/pf_codepage.h"
#include "platform/text/pf_text.h"
#include "platform/text/pf_text_string.h"
#include "platform/win/pf_win_clipboard.h"
#include "platform/win/pf_win_uri_list.h"
#include "platform/win/pf_win_internal.h"
#include "platform/win/pf_win_x11_internal.h"

namespace kx::win::x11 {

namespace {

constexpr uint32_t k_oem_codepage = 437;

// --- Bytes and text ---

void put16(std::string& s, uint16_t v) {
    s.push_back(char(v & 0xFF));
    s.push_back(char(v >> 8));
}
void put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
}
uint32_t get32(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | uint8_t(s[at + size_t(i)]);
    return v;
}

std::u16string utf16_of_bytes(const std::string& bytes) {
    std::u16string out;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const char16_t u = char16_t(uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8));
        if (u == 0) break;
        out.push_back(u);
    }
    return out;
}

// The text of a text format, up to its terminating zero.
std::u16string text_of_format(uint32_t format, const std::string& bytes) {
    if (format == PF_CF_UNICODETEXT) return utf16_of_bytes(bytes);
    const size_t n = std::min(bytes.size(), std::strlen(bytes.c_str()));
    std::u16string out;
    if (format == PF_CF_TEXT) {
        for (size_t i = 0; i < n; ++i) out.push_back(pf_cp1252_to_unicode(uint8_t(bytes[i])));
        return out;
    }
    out.resize(n + 1);
    const size_t got = pf_codepage_to_utf16(k_oem_codepage, bytes.data(), n, out.data(), out.size());
    out.resize(got == size_t(-1) ? 0 : got);
    return out;
}

// Line ends: CR LF inside the program, LF for X programs.
template <class S>
S lf_of_crlf(const S& text) {
    S out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out.push_back(text[i]);
    return out;
}

template <class S>
S crlf_of_lf(const S& text) {
    S out;
    out.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out.push_back('\r');
        out.push_back(text[i]);
    }
    return out;
}

// Bytes up to the first zero (a C string held in a block).
std::string up_to_zero(const std::string& bytes) { return bytes.substr(0, std::strlen(bytes.c_str())); }

// Text that may come as UTF-16 with a byte-order mark (as some browsers
// put HTML) or as UTF-8.
std::string utf8_of_any(const std::string& bytes) {
    if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE)
        return pf_utf8_string(utf16_of_bytes(bytes.substr(2)));
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return bytes.substr(3);
    return up_to_zero(bytes);
}

// --- CF_HTML ---

// A header field's number ("StartFragment:0000000123"); -1 when missing.
long long html_field(const std::string& data, const char* name) {
    const size_t at = data.find(name);
    if (at == std::string::npos || at > 512) return -1;
    size_t i = at + std::strlen(name);
    if (i >= data.size() || data[i] != ':') return -1;
    ++i;
    long long v = 0;
    bool digits = false;
    while (i < data.size() && data[i] >= '0' && data[i] <= '9' && v < (1LL << 40)) {
        v = v * 10 + (data[i++] - '0');
        digits = true;
    }
    return digits ? v : -1;
}

bool html_fragment(const std::string& cf_html, std::string* out) {
    const std::string data = up_to_zero(cf_html);
    const long long start = html_field(data, "StartFragment"), end = html_field(data, "EndFragment");
    if (start < 0 || end < start || size_t(end) > data.size()) return false;
    *out = data.substr(size_t(start), size_t(end - start));
    return true;
}

std::string cf_html_of_fragment(const std::string& fragment) {
    static const char prefix[] = "<html><body>\r\n<!--StartFragment-->";
    static const char suffix[] = "<!--EndFragment-->\r\n</body>\r\n</html>";
    char header[200];
    const int header_size = std::snprintf(header, sizeof header,
                                          "Version:0.9\r\nStartHTML:%010d\r\nEndHTML:%010d\r\n"
                                          "StartFragment:%010d\r\nEndFragment:%010d\r\n",
                                          0, 0, 0, 0);
    const size_t start_html = size_t(header_size);
    const size_t start_fragment = start_html + sizeof prefix - 1;
    const size_t end_fragment = start_fragment + fragment.size();
    const size_t end_html = end_fragment + sizeof suffix - 1;
    std::snprintf(header, sizeof header,
                  "Version:0.9\r\nStartHTML:%010zu\r\nEndHTML:%010zu\r\nStartFragment:%010zu\r\nEndFragment:%010zu\r\n",
                  start_html, end_html, start_fragment, end_fragment);
    std::string out = header;
    out += prefix;
    out += fragment;
    out += suffix;
    out.push_back('\0');
    return out;
}

// --- Pictures ---

// Pixels, top row first, as straight (not premultiplied) BGRA.
struct Pixels {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> bgra;
};

bool pixels_of_dib(const std::string& packed, Pixels* out) {
    PfDibFormat f;
    if (!pf_packed_dib_check(packed.data(), packed.size(), &f) || f.width <= 0 || f.height == 0) return false;
    const int32_t height = f.height < 0 ? -f.height : f.height;
    if (int64_t(f.width) * height > (int64_t(1) << 28)) return false;
    out->width = f.width;
    out->height = height;
    out->bgra.assign(size_t(f.width) * size_t(height) * 4, 0);
    const bool plain32 = f.bits_pixel == 32 &&
                         (f.compression == PF_BI_RGB ||
                          (f.masks[0] == 0xFF0000 && f.masks[1] == 0xFF00 && f.masks[2] == 0xFF));
    if (plain32) {
        bool any_alpha = false;
        for (int32_t y = 0; y < height; ++y) {
            const int32_t stored = f.height < 0 ? y : height - 1 - y;
            const char* row = packed.data() + f.bits_offset + int64_t(stored) * f.stride;
            std::memcpy(out->bgra.data() + size_t(y) * size_t(f.width) * 4, row, size_t(f.width) * 4);
        }
        const bool has_alpha_mask = f.compression != PF_BI_RGB && f.masks[3] == 0xFF000000u;
        for (size_t i = 3; i < out->bgra.size(); i += 4) any_alpha = any_alpha || out->bgra[i] != 0;
        // A 32-bit DIB without an alpha mask leaves its fourth byte unused,
        // most often zero: such a picture is opaque.
        if (!any_alpha || (f.compression == PF_BI_BITFIELDS && !has_alpha_mask))
            for (size_t i = 3; i < out->bgra.size(); i += 4) out->bgra[i] = 0xFF;
        return true;
    }
    // Other depths go through the drawing layer, which reads them all.
    HBITMAP bitmap = pf_create_bitmap(f.width, height, 1, 32, nullptr);
    if (!bitmap) return false;
    bool ok = pf_set_di_bits(0, bitmap, 0, uint32_t(height), packed.data() + f.bits_offset, packed.data(),
                             PF_DIB_RGB_COLORS) == height;
    if (ok) {
        PfBitmapInfoHeader h;
        h.width = f.width;
        h.height = -height;
        h.bit_count = 32;
        h.compression = PF_BI_RGB;
        HDC dc = pf_create_compatible_dc(0);
        ok = dc && pf_get_di_bits(dc, bitmap, 0, uint32_t(height), out->bgra.data(), &h, PF_DIB_RGB_COLORS) == height;
        if (dc) (void)pf_delete_dc(dc);
        for (size_t i = 3; i < out->bgra.size(); i += 4) out->bgra[i] = 0xFF;
    }
    (void)pf_delete_object(bitmap);
    return ok;
}

// A 32-bit bottom-up packed DIB with a 40-byte header.
std::string dib_of_pixels(const Pixels& p) {
    PfBitmapInfoHeader h;
    h.width = p.width;
    h.height = p.height;
    h.bit_count = 32;
    h.compression = PF_BI_RGB;
    h.size_image = uint32_t(p.width) * uint32_t(p.height) * 4;
    std::string out(reinterpret_cast<const char*>(&h), sizeof h);
    const size_t row = size_t(p.width) * 4;
    for (int32_t y = p.height - 1; y >= 0; --y)
        out.append(reinterpret_cast<const char*>(p.bgra.data()) + size_t(y) * row, row);
    return out;
}

cairo_status_t png_write(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

struct PngSource {
    const std::string* bytes;
    size_t at;
};

cairo_status_t png_read(void* closure, unsigned char* data, unsigned int length) {
    auto* s = static_cast<PngSource*>(closure);
    if (s->bytes->size() - s->at < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, s->bytes->data() + s->at, length);
    s->at += length;
    return CAIRO_STATUS_SUCCESS;
}

bool png_of_pixels(const Pixels& p, std::string* out) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, p.width, p.height);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return false;
    }
    cairo_surface_flush(s);
    unsigned char* base = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int32_t y = 0; y < p.height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(base + size_t(y) * size_t(stride));
        for (int32_t x = 0; x < p.width; ++x) {
            const uint8_t* px = p.bgra.data() + (size_t(y) * size_t(p.width) + size_t(x)) * 4;
            const uint32_t a = px[3];
            // Cairo keeps premultiplied colours.
            const uint32_t r = px[2] * a / 255, g = px[1] * a / 255, b = px[0] * a / 255;
            row[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    cairo_surface_mark_dirty(s);
    out->clear();
    const bool ok = cairo_surface_write_to_png_stream(s, png_write, out) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return ok;
}

bool pixels_of_png(const std::string& png, Pixels* out) {
    PngSource source{&png, 0};
    cairo_surface_t* s = cairo_image_surface_create_from_png_stream(png_read, &source);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return false;
    }
    cairo_surface_flush(s);
    const cairo_format_t format = cairo_image_surface_get_format(s);
    out->width = cairo_image_surface_get_width(s);
    out->height = cairo_image_surface_get_height(s);
    const unsigned char* base = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    out->bgra.assign(size_t(out->width) * size_t(out->height) * 4, 0);
    for (int32_t y = 0; y < out->height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(base + size_t(y) * size_t(stride));
        for (int32_t x = 0; x < out->width; ++x) {
            const uint32_t v = row[x];
            uint32_t a = format == CAIRO_FORMAT_ARGB32 ? v >> 24 : 0xFF;
            uint32_t r = (v >> 16) & 0xFF, g = (v >> 8) & 0xFF, b = v & 0xFF;
            if (a != 0 && a != 0xFF) {
                r = std::min<uint32_t>(255, r * 255 / a);
                g = std::min<uint32_t>(255, g * 255 / a);
                b = std::min<uint32_t>(255, b * 255 / a);
            }
            uint8_t* px = out->bgra.data() + (size_t(y) * size_t(out->width) + size_t(x)) * 4;
            px[0] = uint8_t(b);
            px[1] = uint8_t(g);
            px[2] = uint8_t(r);
            px[3] = uint8_t(a);
        }
    }
    cairo_surface_destroy(s);
    return true;
}

// A BMP file: the 14-byte file header before a packed DIB.
std::string bmp_of_dib(const std::string& packed, const PfDibFormat& f) {
    std::string out = "BM";
    put32(out, uint32_t(14 + packed.size()));
    put32(out, 0);
    put32(out, uint32_t(14 + f.bits_offset));
    return out + packed;
}

// --- File lists ---

bool uri_plain(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~' || c == '/';
}

std::string uri_of_path(const std::string& path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out = "file://";
    for (unsigned char c : path) {
        if (uri_plain(c)) {
            out.push_back(char(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

// The paths of a DROPFILES block (wide or 8-bit), as UTF-8.
bool paths_of_hdrop(const std::string& block, std::vector<std::string>* out) {
    if (block.size() < 20) return false;
    const uint32_t offset = get32(block, 0);
    const bool wide = get32(block, 16) != 0;
    if (offset < 20 || offset > block.size()) return false;
    size_t at = offset;
    for (;;) {
        if (wide) {
            std::u16string name;
            while (at + 1 < block.size()) {
                const char16_t u = char16_t(uint8_t(block[at]) | (uint8_t(block[at + 1]) << 8));
                at += 2;
                if (u == 0) break;
                name.push_back(u);
            }
            if (name.empty()) break;
            out->push_back(pf_utf8_string(name));
        } else {
            std::string name;
            while (at < block.size() && block[at] != 0) name.push_back(block[at++]);
            ++at;
            if (name.empty()) break;
            std::string utf8(name.size() * 3 + 1, '\0');
            utf8.resize(pf_cp1252_to_utf8(name.data(), name.size(), utf8.data(), utf8.size()));
            out->push_back(utf8);
        }
        if (at >= block.size()) break;
    }
    return !out->empty();
}

std::string hdrop_of_paths(const std::vector<std::string>& paths) {
    std::string out;
    put32(out, 20);  // pFiles
    put32(out, 0);   // pt
    put32(out, 0);
    put32(out, 0);   // fNC
    put32(out, 1);   // fWide
    for (const std::string& p : paths) {
        for (char16_t u : pf_utf16_string(p)) put16(out, uint16_t(u));
        put16(out, 0);
    }
    put16(out, 0);
    return out;
}

// --- Formats <-> targets ---

uint32_t registered(const char* name) { return pf_register_clipboard_format_a(name); }

bool is_text_format(uint32_t f) { return f == PF_CF_UNICODETEXT || f == PF_CF_TEXT || f == PF_CF_OEMTEXT; }
bool is_image_format(uint32_t f) { return f == PF_CF_DIB || f == PF_CF_DIBV5 || f == PF_CF_BITMAP; }

const char* const k_text_targets[] = {"UTF8_STRING", "text/plain;charset=utf-8", "STRING", "TEXT"};

// A format a program registered by name (a tree's branches, a table's
// rows) crosses under that name as its target, its bytes as they are: the
// same program in another process, or any program that knows the name,
// reads it back. The name, or "" for the standard formats and the ones
// with targets of their own.
std::string own_name_target(uint32_t format) {
    std::u16string name;
    if (format < 0xC000 || format > 0xFFFF || !win::user_atoms().name(ATOM(format), &name)) return "";
    return pf_utf8_string(name);
}

// The registered format a target of that name stands for, 0 when the
// program registered none: a target no part of the program asked for is
// never taken.
uint32_t own_name_format(const std::string& target) {
    if (target.empty() || target.size() > 255) return 0;
    const ATOM a = win::user_atoms().find(pf_utf16_string(target));
    return a >= 0xC000 ? a : 0;
}

}  // namespace

uint32_t html_format() { return registered("HTML Format"); }

std::string format_bytes(uint32_t format, HANDLE data) {
    if (!data) return {};
    if (format == PF_CF_BITMAP) {
        PfBitmapInfo info;
        if (!pf_get_object_bitmap(HBITMAP(data), &info) || info.width <= 0 || info.height <= 0) return {};
        PfBitmapInfoHeader h;
        h.width = info.width;
        h.height = info.height;
        h.bit_count = 32;
        h.compression = PF_BI_RGB;
        h.size_image = uint32_t(info.width) * uint32_t(info.height) * 4;
        std::string out(reinterpret_cast<const char*>(&h), sizeof h);
        out.resize(sizeof h + h.size_image);
        HDC dc = pf_create_compatible_dc(0);
        const int32_t lines =
            dc ? pf_get_di_bits(dc, HBITMAP(data), 0, uint32_t(info.height), out.data() + sizeof h, out.data(),
                                PF_DIB_RGB_COLORS)
               : 0;
        if (dc) (void)pf_delete_dc(dc);
        return lines == info.height ? out : std::string();
    }
    auto* block = reinterpret_cast<pf_global*>(data);
    const void* p = pf_global_lock(block);
    if (!p) return {};
    std::string out(static_cast<const char*>(p), pf_global_size(block));
    (void)pf_global_unlock(block);
    return out;
}

std::vector<std::string> targets_of_format(uint32_t format) {
    if (is_text_format(format)) return {std::begin(k_text_targets), std::end(k_text_targets)};
    if (is_image_format(format)) return {"image/png", "image/bmp"};
    if (format == PF_CF_HDROP) return {"text/uri-list"};
    if (format == html_format()) return {"text/html"};
    if (format == registered("Rich Text Format")) return {"text/rtf"};
    if (format == registered("Csv")) return {"text/csv"};
    if (const std::string name = own_name_target(format); !name.empty()) return {name};
    return {};
}

bool target_from_format(const std::string& target, uint32_t format, const std::string& bytes, std::string* out) {
    if (is_text_format(format)) {
        const std::u16string text = lf_of_crlf(text_of_format(format, bytes));
        if (target == "STRING") {
            // Latin-1, as ICCCM defines STRING.
            out->clear();
            for (char16_t u : text) out->push_back(u < 0x100 ? char(u) : '?');
            return true;
        }
        if (target == "UTF8_STRING" || target == "TEXT" || target == "text/plain;charset=utf-8") {
            *out = pf_utf8_string(text);
            return true;
        }
        return false;
    }
    if (is_image_format(format)) {
        if (target == "image/bmp") {
            PfDibFormat f;
            if (!pf_packed_dib_check(bytes.data(), bytes.size(), &f)) return false;
            *out = bmp_of_dib(bytes, f);
            return true;
        }
        Pixels p;
        return target == "image/png" && pixels_of_dib(bytes, &p) && png_of_pixels(p, out);
    }
    if (format == PF_CF_HDROP && target == "text/uri-list") {
        std::vector<std::string> paths;
        if (!paths_of_hdrop(bytes, &paths)) return false;
        out->clear();
        for (const std::string& p : paths) *out += uri_of_path(p) + "\r\n";
        return true;
    }
    if (format == html_format() && target == "text/html") return html_fragment(bytes, out);
    if ((format == registered("Rich Text Format") && target == "text/rtf") ||
        (format == registered("Csv") && target == "text/csv")) {
        *out = up_to_zero(bytes);
        return true;
    }
    if (!target.empty() && target == own_name_target(format)) {
        *out = bytes;
        return true;
    }
    return false;
}

std::vector<std::pair<uint32_t, std::string>> formats_of_targets(const std::vector<std::string>& targets) {
    auto has = [&](const char* t) { return std::find(targets.begin(), targets.end(), t) != targets.end(); };
    std::vector<std::pair<uint32_t, std::string>> out;
    for (const char* t : {"UTF8_STRING", "text/plain;charset=utf-8", "STRING", "text/plain"})
        if (has(t)) {
            out.emplace_back(PF_CF_UNICODETEXT, t);
            break;
        }
    if (has("text/html")) out.emplace_back(html_format(), "text/html");
    for (const char* t : {"text/rtf", "application/rtf"})
        if (has(t)) {
            out.emplace_back(registered("Rich Text Format"), t);
            break;
        }
    if (has("text/csv")) out.emplace_back(registered("Csv"), "text/csv");
    for (const char* t : {"image/png", "image/bmp"})
        if (has(t)) {
            out.emplace_back(PF_CF_DIB, t);
            break;
        }
    if (has("text/uri-list")) out.emplace_back(PF_CF_HDROP, "text/uri-list");
    for (const std::string& t : targets) {
        const uint32_t f = own_name_format(t);
        if (f && f != html_format() && f != registered("Rich Text Format") && f != registered("Csv") &&
            std::none_of(out.begin(), out.end(), [&](const auto& o) { return o.first == f; }))
            out.emplace_back(f, t);
    }
    return out;
}

bool format_from_target(uint32_t format, const std::string& target, const std::string& bytes, std::string* out) {
    if (format == PF_CF_UNICODETEXT) {
        std::u16string text;
        if (target == "STRING") {
            for (unsigned char c : bytes) text.push_back(char16_t(c));
        } else {
            text = pf_utf16_string(bytes);
        }
        text = crlf_of_lf(text);
        out->clear();
        for (char16_t u : text) put16(*out, uint16_t(u));
        put16(*out, 0);
        return true;
    }
    if (format == PF_CF_DIB) {
        if (target == "image/bmp") {
            if (bytes.size() < 14 || bytes.compare(0, 2, "BM") != 0) return false;
            *out = bytes.substr(14);
            PfDibFormat f;
            return pf_packed_dib_check(out->data(), out->size(), &f);
        }
        Pixels p;
        if (!pixels_of_png(bytes, &p)) return false;
        *out = dib_of_pixels(p);
        return true;
    }
    if (format == PF_CF_HDROP) {
        // Only files of this machine; other URIs are no file list.
        std::vector<std::string> paths;
        std::string others;
        if (!pf_uri_list_read(bytes, &paths, &others)) return false;
        *out = hdrop_of_paths(paths);
        return true;
    }
    if (format == html_format()) {
        *out = cf_html_of_fragment(utf8_of_any(bytes));
        return true;
    }
    if (format != registered("Rich Text Format") && format != registered("Csv")) {
        *out = bytes;
        return target == own_name_target(format);
    }
    // RTF and CSV: their bytes, with the terminating zero Windows' programs
    // look for.
    *out = up_to_zero(bytes);
    out->push_back('\0');
    return true;
}

// ===================== The selection engine =====================

namespace {

// A transfer we serve in chunks (INCR).
struct Outgoing {
    ::Window requestor = 0;
    Atom property = None;
    Atom type = None;
    std::string data;
    size_t offset = 0;
    bool finishing = false;  // the closing empty chunk is written
};

// A conversion we asked for.
struct Fetch {
    Atom selection = None;
    std::string target;
    Atom property = None;
    bool incr = false;
    bool done = false;
    bool ok = false;
    uint64_t progress = 0;
    std::string data;
    std::vector<std::string> names;
};

struct Engine {
    // Touched on the X thread only.
    ::Window window = 0;
    std::map<Atom, std::pair<SelectionSource, Time>> owned;
    std::vector<Outgoing> outgoing;
    size_t chunk = 0;
    // Shared with the threads that fetch.
    std::mutex lock;
    std::condition_variable changed;
    std::map<Atom, std::shared_ptr<Fetch>> fetches;  // by property
    uint32_t next_property = 0;
    bool running = false;
};

Engine& engine() {
    static Engine* e = new Engine;
    return *e;
}

// A property's whole value: its type, format and items (each item of
// format 32 as a long, as Xlib gives it), deleted when asked.
bool property_read(::Window w, Atom property, bool remove, Atom* type, int* format, std::string* bytes,
                   std::vector<long>* longs) {
    Display* d = display();
    bytes->clear();
    if (longs) longs->clear();
    long offset = 0;
    for (;;) {
        Atom t = None;
        int f = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, w, property, offset, 1 << 20, False, AnyPropertyType, &t, &f, &items, &after,
                               &data) != Success) {
            if (data) XFree(data);
            return false;
        }
        *type = t;
        *format = f;
        if (t == None) {
            if (data) XFree(data);
            return false;
        }
        const size_t unit = f == 8 ? 1 : f == 16 ? sizeof(short) : sizeof(long);
        if (f == 32 && longs)
            longs->insert(longs->end(), reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + items);
        if (f == 8) bytes->append(reinterpret_cast<const char*>(data), items);
        else if (f == 16)
            for (unsigned long i = 0; i < items; ++i) put16(*bytes, uint16_t(reinterpret_cast<short*>(data)[i]));
        else
            for (unsigned long i = 0; i < items; ++i) put32(*bytes, uint32_t(reinterpret_cast<long*>(data)[i]));
        XFree(data);
        offset += long(items * unit / 4);
        if (after == 0) break;
    }
    if (remove) XDeleteProperty(d, w, property);
    return true;
}

void outgoing_next(Outgoing& o) {
    Display* d = display();
    const size_t n = std::min(engine().chunk, o.data.size() - o.offset);
    XChangeProperty(d, o.requestor, o.property, o.type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(o.data.data() + o.offset), int(n));
    o.offset += n;
    if (n == 0) o.finishing = true;
}

// Writes a target's bytes to the requestor: at once, or through INCR when
// larger than one request may carry. False when the target is not given.
bool answer_write(const SelectionSource& source, ::Window requestor, Atom property, Atom target, bool allow_incr) {
    Display* d = display();
    Engine& e = engine();
    char* name = XGetAtomName(d, target);
    if (!name) return false;
    const std::string target_name = name;
    XFree(name);
    std::string data;
    if (!source.convert || !source.convert(target_name, &data)) return false;
    const Atom type = target_name == "TEXT" ? atom("UTF8_STRING") : target;
    if (data.size() <= e.chunk) {
        XChangeProperty(d, requestor, property, type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(data.data()), int(data.size()));
        return true;
    }
    if (!allow_incr) return false;
    // A transfer to the same place that never finished gives way.
    e.outgoing.erase(std::remove_if(e.outgoing.begin(), e.outgoing.end(),
                                    [&](const Outgoing& o) { return o.requestor == requestor && o.property == property; }),
                     e.outgoing.end());
    if (requestor != e.window) XSelectInput(d, requestor, PropertyChangeMask);
    long size = long(data.size());
    XChangeProperty(d, requestor, property, atom("INCR"), 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&size), 1);
    Outgoing o;
    o.requestor = requestor;
    o.property = property;
    o.type = type;
    o.data = std::move(data);
    e.outgoing.push_back(std::move(o));
    return true;
}

bool on_selection_request(XEvent& ev) {
    Engine& e = engine();
    XSelectionRequestEvent& r = ev.xselectionrequest;
    if (r.owner != e.window) return false;
    Display* d = display();
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = d;
    reply.xselection.requestor = r.requestor;
    reply.xselection.selection = r.selection;
    reply.xselection.target = r.target;
    reply.xselection.time = r.time;
    reply.xselection.property = None;
    auto it = e.owned.find(r.selection);
    // Obsolete clients name no property: the target is the property then.
    const Atom property = r.property != None ? r.property : r.target;
    if (it != e.owned.end() && (r.time == CurrentTime || r.time >= it->second.second)) {
        const SelectionSource& source = it->second.first;
        bool ok = false;
        if (r.target == atom("TARGETS")) {
            std::vector<long> list = {long(atom("TARGETS")), long(atom("TIMESTAMP")), long(atom("MULTIPLE"))};
            if (source.targets)
                for (const std::string& t : source.targets()) list.push_back(long(atom(t.c_str())));
            XChangeProperty(d, r.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(list.data()), int(list.size()));
            ok = true;
        } else if (r.target == atom("TIMESTAMP")) {
            long t = long(it->second.second);
            XChangeProperty(d, r.requestor, property, XA_INTEGER, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&t), 1);
            ok = true;
        } else if (r.target == atom("MULTIPLE")) {
            // The pairs of targets and properties, each answered in place
            // (without INCR); a pair that fails gets None for its property.
            Atom type;
            int format;
            std::string bytes;
            std::vector<long> pairs;
            if (r.property != None && property_read(r.requestor, r.property, false, &type, &format, &bytes, &pairs) &&
                format == 32 && pairs.size() % 2 == 0) {
                for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
                    const Atom target = Atom(pairs[i]), prop = Atom(pairs[i + 1]);
                    if (target == atom("MULTIPLE") || target == atom("TARGETS") || prop == None ||
                        !answer_write(source, r.requestor, prop, target, false))
                        pairs[i + 1] = long(None);
                }
                XChangeProperty(d, r.requestor, r.property, type, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(pairs.data()), int(pairs.size()));
                ok = true;
            }
        } else {
            ok = answer_write(source, r.requestor, property, r.target, true);
        }
        if (ok) reply.xselection.property = property;
    }
    XSendEvent(d, r.requestor, False, NoEventMask, &reply);
    return true;
}

bool on_selection_clear(XEvent& ev) {
    Engine& e = engine();
    XSelectionClearEvent& c = ev.xselectionclear;
    if (c.window != e.window) return false;
    auto it = e.owned.find(c.selection);
    // A clear older than the ownership we hold now is of an earlier one.
    if (it == e.owned.end() || (c.time != CurrentTime && c.time < it->second.second)) return true;
    std::function<void()> lost = it->second.first.lost;
    e.owned.erase(it);
    if (lost) lost();
    return true;
}

void fetch_finish_locked(Fetch& f, bool ok) {
    f.done = true;
    f.ok = ok;
    ++f.progress;
}

bool on_selection_notify(XEvent& ev) {
    Engine& e = engine();
    XSelectionEvent& s = ev.xselection;
    if (s.requestor != e.window) return false;
    std::shared_ptr<Fetch> f;
    {
        std::lock_guard<std::mutex> guard(e.lock);
        if (s.property != None) {
            auto it = e.fetches.find(s.property);
            if (it != e.fetches.end()) f = it->second;
        } else {
            // A refusal names no property: the fetch of that selection and
            // target that still waits for its first answer.
            char* name = XGetAtomName(display(), s.target);
            const std::string target = name ? name : "";
            if (name) XFree(name);
            for (auto& [p, candidate] : e.fetches)
                if (candidate->selection == s.selection && candidate->target == target && !candidate->incr &&
                    !candidate->done)
                    f = candidate;
            if (f) fetch_finish_locked(*f, false);
            e.changed.notify_all();
            return true;
        }
    }
    if (!f) return true;
    Atom type;
    int format;
    std::string bytes;
    std::vector<long> longs;
    const bool read = property_read(e.window, s.property, true, &type, &format, &bytes, &longs);
    std::vector<std::string> names;
    if (read && type == XA_ATOM && format == 32) {
        for (long a : longs) {
            char* n = XGetAtomName(display(), Atom(a));
            if (n) {
                names.emplace_back(n);
                XFree(n);
            }
        }
    }
    std::lock_guard<std::mutex> guard(e.lock);
    if (f->done) return true;
    if (read && type == atom("INCR")) {
        // The chunks follow as the property is written again.
        f->incr = true;
        ++f->progress;
    } else {
        f->data = std::move(bytes);
        f->names = std::move(names);
        fetch_finish_locked(*f, read);
    }
    e.changed.notify_all();
    return true;
}

bool on_property_notify(XEvent& ev) {
    Engine& e = engine();
    XPropertyEvent& p = ev.xproperty;
    if (p.window == e.window && p.state == PropertyNewValue) {
        std::shared_ptr<Fetch> f;
        {
            std::lock_guard<std::mutex> guard(e.lock);
            auto it = e.fetches.find(p.atom);
            if (it != e.fetches.end() && it->second->incr && !it->second->done) f = it->second;
        }
        if (!f) return false;
        Atom type;
        int format;
        std::string bytes;
        const bool read = property_read(e.window, p.atom, true, &type, &format, &bytes, nullptr);
        std::lock_guard<std::mutex> guard(e.lock);
        if (!read) return true;  // the deletion's own notice, or a chunk already taken
        if (bytes.empty())
            fetch_finish_locked(*f, true);
        else {
            f->data += bytes;
            ++f->progress;
        }
        e.changed.notify_all();
        return true;
    }
    if (p.state != PropertyDelete) return false;
    for (auto it = e.outgoing.begin(); it != e.outgoing.end(); ++it) {
        if (it->requestor != p.window || it->property != p.atom) continue;
        if (it->finishing) {
            const ::Window requestor = it->requestor;
            e.outgoing.erase(it);
            const bool more = std::any_of(e.outgoing.begin(), e.outgoing.end(),
                                          [&](const Outgoing& o) { return o.requestor == requestor; });
            if (!more && requestor != e.window) XSelectInput(display(), requestor, NoEventMask);
        } else {
            outgoing_next(*it);
        }
        return true;
    }
    return false;
}

Bool timestamp_event(Display*, XEvent* ev, XPointer arg) {
    return ev->type == PropertyNotify && ev->xproperty.window == engine().window &&
           ev->xproperty.atom == *reinterpret_cast<Atom*>(arg);
}

}  // namespace

::Window selection_window() { return engine().window; }

Time server_time() {
    Display* d = display();
    Atom stamp = atom("_KX_TIMESTAMP");
    XChangeProperty(d, engine().window, stamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent ev;
    XIfEvent(d, &ev, timestamp_event, reinterpret_cast<XPointer>(&stamp));
    return ev.xproperty.time;
}

bool selection_own(Atom selection, SelectionSource source, Time* when) {
    Engine& e = engine();
    Display* d = display();
    const Time t = server_time();
    if (when) *when = t;
    XSetSelectionOwner(d, selection, e.window, t);
    if (XGetSelectionOwner(d, selection) != e.window) return false;
    e.owned[selection] = {std::move(source), t};
    return true;
}

void selection_disown(Atom selection) {
    Engine& e = engine();
    auto it = e.owned.find(selection);
    if (it == e.owned.end()) return;
    const Time t = it->second.second;
    e.owned.erase(it);
    if (XGetSelectionOwner(display(), selection) == e.window) XSetSelectionOwner(display(), selection, None, t);
}


bool selection_fetch(Atom selection, const std::string& target, Time time, std::string* out,
                     std::vector<std::string>* names, int idle_ms, int total_ms) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(total_ms > 0 ? total_ms : 0);
    Engine& e = engine();
    auto f = std::make_shared<Fetch>();
    f->selection = selection;
    f->target = target;
    std::string property_name;
    {
        std::lock_guard<std::mutex> guard(e.lock);
        if (!e.running) return false;
        property_name = "_KX_SELECTION_" + std::to_string(e.next_property++ % 64);
    }
    const Atom property = atom(property_name.c_str());
    if (property == None) return false;
    f->property = property;
    {
        std::lock_guard<std::mutex> guard(e.lock);
        if (!e.running || e.fetches.count(property)) return false;
        e.fetches[property] = f;
    }
    post([f, time] {
        Display* d = display();
        XDeleteProperty(d, engine().window, f->property);
        XConvertSelection(d, f->selection, atom(f->target.c_str()), f->property, engine().window, time);
    });
    bool ok;
    {
        std::unique_lock<std::mutex> lk(e.lock);
        uint64_t seen = f->progress;
        for (;;) {
            if (f->done || !e.running) break;
            auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(idle_ms);
            if (total_ms > 0 && give_up < until) until = give_up;
            if (!e.changed.wait_until(lk, until, [&] { return f->done || !e.running || f->progress != seen; })) {
                break;  // nothing came for the whole bound, or the whole read took too long
            }
            if (!f->done && total_ms > 0 && std::chrono::steady_clock::now() >= give_up) break;
            seen = f->progress;
        }
        ok = f->done && f->ok;
        e.fetches.erase(property);
    }
    if (!ok) return false;
    if (out) *out = std::move(f->data);
    if (names) *names = std::move(f->names);
    return true;
}

void selection_start() {
    Engine& e = engine();
    Display* d = display();
    XSetWindowAttributes a{};
    a.event_mask = PropertyChangeMask;
    e.window = XCreateWindow(d, root(), -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent, CWEventMask, &a);
    // Chunks as large as a request may carry, less room for its header.
    const long units = XMaxRequestSize(d);
    e.chunk = size_t(std::max<long>(units, 4096) * 4 - 1024);
    {
        std::lock_guard<std::mutex> guard(e.lock);
        e.running = true;
    }
    event_handler_add(SelectionRequest, on_selection_request);
    event_handler_add(SelectionClear, on_selection_clear);
    event_handler_add(SelectionNotify, on_selection_notify);
    event_handler_add(PropertyNotify, on_property_notify);
}

void selection_stop() {
    Engine& e = engine();
    {
        std::lock_guard<std::mutex> guard(e.lock);
        e.running = false;
        for (auto& [p, f] : e.fetches) fetch_finish_locked(*f, false);
        e.changed.notify_all();
    }
    for (auto& [selection, owner] : e.owned)
        if (XGetSelectionOwner(display(), selection) == e.window)
            XSetSelectionOwner(display(), selection, None, owner.second);
    e.owned.clear();
    e.outgoing.clear();
    XDestroyWindow(display(), e.window);
    e.window = 0;
}

}  // namespace kx::win::x11
