// LoadIcon: the stock icons, drawn here, and a module's icons, read from
// the .ico files the program adds as its icon resources.

#include "platform/win/pf_win_icon.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <vector>

#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_bitmap.h"
// Loaded icons are shared, which the drawing layer's table knows as stock:
// only its internals can mark an object so.
#include "platform/gdi/pf_gdi_internal.h"
#include "platform/runtime/pf_error.h"
#include "platform/win/pf_win_keys.h"
#include "platform/win/pf_win_metrics.h"

namespace kx {
namespace {

constexpr uint32_t stock_first = PF_IDI_APPLICATION;
constexpr uint32_t stock_last = PF_IDI_SHIELD;
constexpr size_t stock_count = stock_last - stock_first + 1;

// Larger images than this are refused: an .ico directory states sides up
// to 256, and PNG images of icons rarely go past 1,024.
constexpr int32_t max_image_side = 1024;

struct Resource {
    std::vector<uint8_t> bytes;
    HICON loaded = 0;
};

struct IconTable {
    std::mutex lock;
    std::array<HICON, stock_count> stock{};
    std::map<HINSTANCE, std::map<uint32_t, Resource>> modules;
};

IconTable& table() {
    static IconTable* t = new IconTable;  // shared icons live as long as the process
    return *t;
}

HICON fail(uint32_t error) {
    pf_last_error_set(error);
    return 0;
}

void make_shared(HICON icon) {
    if (gdi::Object* o = gdi::handle_get(icon, gdi::kind_bit(PF_OBJ_ICON))) o->stock = true;
}

// --- Images ---

// A decoded image: straight 0xAARRGGBB pixels, top row first, and the AND
// mask (1: the destination shows through).
struct Image {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;
    std::vector<uint8_t> mask;
};

// The icon of an image, at its own size: 32-bit colour rows and mask rows
// as CreateIcon takes them. Pixels whose alpha bytes are all 0 draw by the
// mask, others by their alpha, as Windows decides for 32-bit icons.
HICON icon_of(const Image& image) {
    const size_t w = size_t(image.width), h = size_t(image.height);
    const size_t mask_stride = (w + 15) / 16 * 2;
    std::vector<uint8_t> and_bits(mask_stride * h, 0);
    std::vector<uint8_t> xor_bits(w * h * 4);
    for (size_t y = 0; y < h; ++y)
        for (size_t x = 0; x < w; ++x) {
            uint32_t p = image.pixels[y * w + x];
            uint8_t* c = &xor_bits[(y * w + x) * 4];
            c[0] = uint8_t(p);
            c[1] = uint8_t(p >> 8);
            c[2] = uint8_t(p >> 16);
            c[3] = uint8_t(p >> 24);
            if (image.mask[y * w + x]) and_bits[y * mask_stride + x / 8] |= uint8_t(0x80 >> (x % 8));
        }
    return pf_create_icon(image.width, image.height, 1, 32, and_bits.data(), xor_bits.data());
}

// The icon stretched to the size LoadIcon gives, when it differs.
HICON at_icon_size(HICON icon, int32_t width, int32_t height) {
    if (!icon) return 0;
    const int32_t cx = pf_get_system_metrics(PF_SM_CXICON), cy = pf_get_system_metrics(PF_SM_CYICON);
    if (width == cx && height == cy) return icon;
    HICON scaled = pf_copy_image(icon, PF_IMAGE_ICON, cx, cy, 0);
    pf_destroy_icon(icon);
    return scaled;
}

// --- Stock icons: flat shapes, antialiased by 4 x 4 samples a pixel ---

using Shape = std::function<bool(double x, double y)>;  // in the unit square

struct Layer {
    uint32_t rgb;
    Shape inside;
};

Shape circle(double cx, double cy, double r) {
    return [=](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; };
}

Shape rect(double x0, double y0, double x1, double y1) {
    return [=](double x, double y) { return x >= x0 && x <= x1 && y >= y0 && y <= y1; };
}

struct Pt {
    double x, y;
};

// A stroke of width 2r along a polyline, with round ends and joints.
Shape stroke(std::vector<Pt> line, double r) {
    return [line = std::move(line), r](double x, double y) {
        for (size_t i = 0; i + 1 < line.size(); ++i) {
            Pt a = line[i], b = line[i + 1];
            double dx = b.x - a.x, dy = b.y - a.y, len = dx * dx + dy * dy;
            double t = len > 0 ? std::clamp(((x - a.x) * dx + (y - a.y) * dy) / len, 0.0, 1.0) : 0.0;
            double px = a.x + t * dx - x, py = a.y + t * dy - y;
            if (px * px + py * py <= r * r) return true;
        }
        return false;
    };
}

Shape polygon(std::vector<Pt> pts) {
    return [pts = std::move(pts)](double x, double y) {
        bool in = false;
        for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++)
            if ((pts[i].y > y) != (pts[j].y > y) &&
                x < (pts[j].x - pts[i].x) * (y - pts[i].y) / (pts[j].y - pts[i].y) + pts[i].x)
                in = !in;
        return in;
    };
}

Shape both(Shape a, Shape b) {
    return [a = std::move(a), b = std::move(b)](double x, double y) { return a(x, y) && b(x, y); };
}

constexpr uint32_t blue = 0x0078D7, red = 0xE81123, yellow = 0xFFB900, white = 0xFFFFFF, ink = 0x202020;

std::vector<Layer> stock_layers(uint32_t id) {
    switch (id) {
    case PF_IDI_HAND:
        return {{red, circle(0.5, 0.5, 0.44)},
                {white, stroke({{0.34, 0.34}, {0.66, 0.66}}, 0.06)},
                {white, stroke({{0.66, 0.34}, {0.34, 0.66}}, 0.06)}};
    case PF_IDI_QUESTION: {
        // A hook over the top of a circle, down to the stem, and the dot.
        std::vector<Pt> hook;
        for (int deg = 160; deg >= -60; deg -= 10) {
            double t = deg * 3.14159265358979 / 180.0;
            hook.push_back({0.5 + 0.13 * std::cos(t), 0.38 - 0.13 * std::sin(t)});
        }
        hook.push_back({0.5, 0.56});
        hook.push_back({0.5, 0.6});
        return {{blue, circle(0.5, 0.5, 0.44)}, {white, stroke(std::move(hook), 0.055)}, {white, circle(0.5, 0.74, 0.06)}};
    }
    case PF_IDI_EXCLAMATION:
        return {{yellow, polygon({{0.5, 0.06}, {0.96, 0.9}, {0.04, 0.9}})},
                {ink, stroke({{0.5, 0.34}, {0.5, 0.6}}, 0.055)},
                {ink, circle(0.5, 0.75, 0.06)}};
    case PF_IDI_ASTERISK:
        return {{blue, circle(0.5, 0.5, 0.44)},
                {white, circle(0.5, 0.29, 0.065)},
                {white, stroke({{0.5, 0.45}, {0.5, 0.75}}, 0.06)}};
    case PF_IDI_SHIELD: {
        Shape shield = polygon({{0.12, 0.16}, {0.5, 0.05}, {0.88, 0.16}, {0.88, 0.5}, {0.5, 0.95}, {0.12, 0.5}});
        return {{blue, shield},
                {yellow, both(shield, rect(0.5, 0.0, 1.0, 0.5))},
                {yellow, both(shield, rect(0.0, 0.5, 0.5, 1.0))}};
    }
    default:  // the application's window, IDI_WINLOGO the same (Windows 10 draws it so)
        return {{0x505050, rect(0.06, 0.12, 0.94, 0.88)},
                {blue, rect(0.09, 0.15, 0.91, 0.27)},
                {white, rect(0.09, 0.3, 0.91, 0.85)}};
    }
}

Image stock_image(uint32_t id, int32_t w, int32_t h) {
    Image image;
    image.width = w;
    image.height = h;
    image.pixels.assign(size_t(w) * size_t(h), 0);
    image.mask.assign(size_t(w) * size_t(h), 0);
    std::vector<Layer> layers = stock_layers(id);
    constexpr int n = 4;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // Layers composed over one another, premultiplied.
            double a = 0, rgb[3] = {0, 0, 0};
            for (const Layer& layer : layers) {
                int hits = 0;
                for (int sy = 0; sy < n; ++sy)
                    for (int sx = 0; sx < n; ++sx)
                        hits += layer.inside((x + (sx + 0.5) / n) / w, (y + (sy + 0.5) / n) / h);
                double cover = double(hits) / (n * n);
                for (int c = 0; c < 3; ++c) rgb[c] = ((layer.rgb >> (16 - 8 * c)) & 0xFF) * cover + rgb[c] * (1 - cover);
                a = cover + a * (1 - cover);
            }
            size_t i = size_t(y) * size_t(w) + size_t(x);
            if (a <= 0) {
                image.mask[i] = 1;
                continue;
            }
            uint32_t p = uint32_t(std::lround(a * 255)) << 24;
            for (int c = 0; c < 3; ++c) p |= uint32_t(std::clamp(std::lround(rgb[c] / a), 0L, 255L)) << (16 - 8 * c);
            image.pixels[i] = p;
        }
    return image;
}

HICON stock_icon(uint32_t id) {
    IconTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    HICON& slot = t.stock[id - stock_first];
    if (!slot) {
        const int32_t cx = pf_get_system_metrics(PF_SM_CXICON), cy = pf_get_system_metrics(PF_SM_CYICON);
        HICON made = icon_of(stock_image(id, cx, cy));
        if (!made) return 0;
        make_shared(made);
        slot = made;
    }
    return slot;
}

// --- .ico files ---

uint16_t u16_at(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t u32_at(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint32_t u32_be(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }

constexpr uint8_t png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

struct Span {
    const uint8_t* data;
    size_t size;
};

bool is_png(Span s) { return s.size >= 8 && std::memcmp(s.data, png_signature, 8) == 0; }

// What an image says of itself: its size and colour depth; false when its
// header does not hold together.
struct Probe {
    int32_t width = 0, height = 0, bits = 0;
};

bool probe(Span s, Probe& out) {
    if (is_png(s)) {
        // The first chunk is IHDR: length 13, its width and height.
        if (s.size < 33 || u32_be(s.data + 8) != 13 || std::memcmp(s.data + 12, "IHDR", 4) != 0) return false;
        uint32_t w = u32_be(s.data + 16), h = u32_be(s.data + 20);
        if (w == 0 || h == 0 || w > uint32_t(max_image_side) || h > uint32_t(max_image_side)) return false;
        out = Probe{int32_t(w), int32_t(h), 32};
        return true;
    }
    if (s.size < 40) return false;
    uint32_t header = u32_at(s.data);
    if (header != 40 && header != 108 && header != 124) return false;
    int32_t w = int32_t(u32_at(s.data + 4)), h2 = int32_t(u32_at(s.data + 8));
    uint16_t bits = u16_at(s.data + 14);
    if (w <= 0 || w > max_image_side || h2 <= 0 || h2 % 2 != 0 || h2 / 2 > max_image_side) return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
    out = Probe{w, h2 / 2, bits};
    return true;
}

// An image in BMP form: header, colour table, colour rows, AND mask rows,
// bottom row first.
bool decode_bmp(Span s, Image& out) {
    Probe p;
    if (!probe(s, p)) return false;
    const uint32_t header = u32_at(s.data);
    if (u32_at(s.data + 16) != 0) return false;  // only BI_RGB
    uint64_t colors = u32_at(s.data + 32);
    if (p.bits <= 8) {
        if (colors == 0) colors = uint64_t(1) << p.bits;
        if (colors > (uint64_t(1) << p.bits)) return false;
    } else if (colors > 256) {
        return false;
    }
    const uint64_t w = uint64_t(p.width), h = uint64_t(p.height);
    const uint64_t color_stride = (w * uint64_t(p.bits) + 31) / 32 * 4;
    const uint64_t mask_stride = (w + 31) / 32 * 4;
    const uint64_t table_at = header, rows_at = table_at + colors * 4, mask_at = rows_at + color_stride * h;
    if (mask_at + mask_stride * h > s.size) return false;

    out.width = p.width;
    out.height = p.height;
    out.pixels.assign(w * h, 0);
    out.mask.assign(w * h, 0);
    auto palette = [&](uint64_t index) -> uint32_t {
        return index < colors ? u32_at(s.data + table_at + index * 4) & 0xFFFFFF : 0;
    };
    for (uint64_t y = 0; y < h; ++y) {
        const uint8_t* row = s.data + rows_at + (h - 1 - y) * color_stride;
        const uint8_t* mrow = s.data + mask_at + (h - 1 - y) * mask_stride;
        for (uint64_t x = 0; x < w; ++x) {
            uint32_t px = 0;
            switch (p.bits) {
            case 1: px = palette((row[x / 8] >> (7 - x % 8)) & 1); break;
            case 4: px = palette((row[x / 2] >> (x % 2 ? 0 : 4)) & 0xF); break;
            case 8: px = palette(row[x]); break;
            case 24: px = uint32_t(row[x * 3]) | (uint32_t(row[x * 3 + 1]) << 8) | (uint32_t(row[x * 3 + 2]) << 16); break;
            default: px = u32_at(row + x * 4); break;
            }
            out.pixels[y * w + x] = px;
            out.mask[y * w + x] = (mrow[x / 8] >> (7 - x % 8)) & 1;
        }
    }
    return true;
}

struct PngReader {
    Span s;
    size_t at = 0;
};

cairo_status_t png_read(void* closure, unsigned char* data, unsigned int length) {
    auto* r = static_cast<PngReader*>(closure);
    if (length > r->s.size - r->at) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, r->s.data + r->at, length);
    r->at += length;
    return CAIRO_STATUS_SUCCESS;
}

// An image in PNG form, decoded by Cairo's PNG reader (libpng).
bool decode_png(Span s, Image& out) {
    Probe p;
    if (!probe(s, p)) return false;  // a size checked before anything is allocated
    PngReader reader{s};
    cairo_surface_t* png = cairo_image_surface_create_from_png_stream(png_read, &reader);
    bool ok = cairo_surface_status(png) == CAIRO_STATUS_SUCCESS;
    cairo_surface_t* argb = nullptr;
    if (ok) {
        // Whatever form Cairo chose, painted onto ARGB32 pixels.
        int32_t w = cairo_image_surface_get_width(png), h = cairo_image_surface_get_height(png);
        argb = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        cairo_t* cr = cairo_create(argb);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, png, 0, 0);
        cairo_paint(cr);
        ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS && w == p.width && h == p.height;
        cairo_destroy(cr);
    }
    if (ok) {
        cairo_surface_flush(argb);
        const uint8_t* data = cairo_image_surface_get_data(argb);
        const int stride = cairo_image_surface_get_stride(argb);
        out.width = p.width;
        out.height = p.height;
        out.pixels.assign(size_t(p.width) * size_t(p.height), 0);
        out.mask.assign(out.pixels.size(), 0);
        for (int32_t y = 0; y < p.height; ++y) {
            const uint32_t* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
            for (int32_t x = 0; x < p.width; ++x) {
                // Cairo premultiplies; icons keep straight alpha.
                uint32_t px = row[x], a = px >> 24, straight = a << 24;
                size_t i = size_t(y) * size_t(p.width) + size_t(x);
                if (a == 0) {
                    out.mask[i] = 1;
                    continue;
                }
                for (int c = 0; c < 24; c += 8) straight |= std::min(255u, (((px >> c) & 0xFF) * 255 + a / 2) / a) << c;
                out.pixels[i] = straight;
            }
        }
    }
    if (argb) cairo_surface_destroy(argb);
    cairo_surface_destroy(png);
    return ok;
}

// The icon of an .ico file: its directory read, every image's place and
// header checked, the best fit decoded and brought to the icon size.
HICON icon_from_ico(const std::vector<uint8_t>& file) {
    const uint8_t* d = file.data();
    const size_t size = file.size();
    if (size < 6 || u16_at(d) != 0 || u16_at(d + 2) != 1) return fail(PF_ERROR_RESOURCE_TYPE_NOT_FOUND);
    const size_t count = u16_at(d + 4);
    if (count == 0 || 6 + count * 16 > size) return fail(PF_ERROR_RESOURCE_TYPE_NOT_FOUND);

    const int32_t cx = pf_get_system_metrics(PF_SM_CXICON), cy = pf_get_system_metrics(PF_SM_CYICON);
    Span best{nullptr, 0};
    Probe best_probe;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = d + 6 + i * 16;
        const uint64_t bytes = u32_at(e + 8), offset = u32_at(e + 12);
        if (offset < 6 + count * 16 || bytes == 0 || offset + bytes > size) return fail(PF_ERROR_RESOURCE_TYPE_NOT_FOUND);
        Span s{d + offset, size_t(bytes)};
        Probe p;
        if (!probe(s, p)) return fail(PF_ERROR_RESOURCE_TYPE_NOT_FOUND);
        // Windows' best fit: the icon size itself, else the nearest larger,
        // else the largest; among equal sizes the deepest colour.
        auto better = [&](const Probe& a, const Probe& b) {
            const bool a_fits = a.width >= cx && a.height >= cy, b_fits = b.width >= cx && b.height >= cy;
            const int64_t a_area = int64_t(a.width) * a.height, b_area = int64_t(b.width) * b.height;
            if (a_fits != b_fits) return a_fits;
            if (a_area != b_area) return a_fits ? a_area < b_area : a_area > b_area;
            return a.bits > b.bits;
        };
        if (!best.data || better(p, best_probe)) {
            best = s;
            best_probe = p;
        }
    }
    Image image;
    try {
        if (!(is_png(best) ? decode_png(best, image) : decode_bmp(best, image)))
            return fail(PF_ERROR_RESOURCE_TYPE_NOT_FOUND);
    } catch (const std::bad_alloc&) {
        return fail(PF_ERROR_NOT_ENOUGH_MEMORY);
    }
    return at_icon_size(icon_of(image), image.width, image.height);
}

// --- Names ---

// A resource name as a number: a pointer value below 0x10000, or a text
// "#123". False for any other text.
template <class Char>
bool name_number(const Char* name, uint32_t& id) {
    if (uintptr_t(name) < 0x10000) {
        id = uint32_t(uintptr_t(name));
        return true;
    }
    if (name[0] != Char('#') || !name[1]) return false;
    uint32_t n = 0;
    for (const Char* c = name + 1; *c; ++c) {
        if (*c < Char('0') || *c > Char('9')) return false;
        n = n * 10 + uint32_t(*c - Char('0'));
        if (n > 0xFFFF) return false;
    }
    id = n;
    return true;
}

template <class Char>
HICON load_icon(HINSTANCE instance, const Char* name) {
    uint32_t id = 0;
    const bool numbered = name_number(name, id);
    if (instance == 0) {
        if (!numbered || id < stock_first || id > stock_last) return fail(PF_ERROR_RESOURCE_NAME_NOT_FOUND);
        return stock_icon(id);
    }
    IconTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto module = t.modules.find(instance);
    if (module == t.modules.end()) return fail(PF_ERROR_RESOURCE_DATA_NOT_FOUND);
    // Icons are added by number only: a name that is no number is found in
    // no module.
    auto found = numbered ? module->second.find(id) : module->second.end();
    if (found == module->second.end()) return fail(PF_ERROR_RESOURCE_NAME_NOT_FOUND);
    Resource& r = found->second;
    if (!r.loaded) {
        HICON made = icon_from_ico(r.bytes);
        if (!made) return 0;
        make_shared(made);
        r.loaded = made;
    }
    return r.loaded;
}

}  // namespace

HICON pf_load_icon_a(HINSTANCE instance, const char* name) { return load_icon(instance, name); }

HICON pf_load_icon_w(HINSTANCE instance, const char16_t* name) { return load_icon(instance, name); }

bool pf_icon_resource_add(HINSTANCE instance, uint32_t id, const void* bytes, size_t size) {
    if (instance == 0 || id == 0 || id > 0xFFFF || !bytes || size == 0) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    IconTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto& module = t.modules[instance];
    if (module.count(id)) {
        pf_last_error_set(PF_ERROR_ALREADY_EXISTS);
        return false;
    }
    try {
        const auto* p = static_cast<const uint8_t*>(bytes);
        module[id].bytes.assign(p, p + size);
    } catch (const std::bad_alloc&) {
        module.erase(id);
        pf_last_error_set(PF_ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    return true;
}

}  // namespace kx
