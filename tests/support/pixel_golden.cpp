#include "tests/support/pixel_golden.h"

#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_bitmap.h"

#include <cairo.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace test_pixels {

namespace {

std::string output_folder()
{
    if (const char* out = std::getenv("OSTREL_PIXEL_OUTPUT"); out && *out)
        return out;
    return OSTREL_PIXEL_FAILURE_DIR;
}

std::string base_name(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// Writes rows of 0x00RRGGBB as an opaque PNG.
bool write_png(const std::string& path, const uint32_t* rgb, int width, int height)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return false;
    }
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            reinterpret_cast<uint32_t*>(data + y * stride)[x] = rgb[y * width + x] & 0xFFFFFF;
    cairo_surface_mark_dirty(s);
    const bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return ok;
}

// Reads a PNG into rows of 0x00RRGGBB (alpha dropped: goldens are opaque).
bool read_png(const std::string& path, std::vector<uint32_t>& rgb, int& width, int& height)
{
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return false;
    }
    width = cairo_image_surface_get_width(s);
    height = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    rgb.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            rgb[static_cast<size_t>(y * width + x)] = reinterpret_cast<const uint32_t*>(data + y * stride)[x] & 0xFFFFFF;
    cairo_surface_destroy(s);
    return true;
}

int channel_gap(uint32_t a, uint32_t b)
{
    int worst = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int d = std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
        worst = d > worst ? d : worst;
    }
    return worst;
}

} // namespace

Surface::Surface(int width, int height, uint32_t fill_rgb) : width_(width), height_(height)
{
    kx::PfBitmapInfoHeader header;
    header.width = width;
    header.height = -height; // top-down rows: row y is the picture's row y
    header.bit_count = 32;
    void* bits = nullptr;
    dc_ = kx::pf_create_compatible_dc(0);
    bitmap_ = kx::pf_create_dib_section(dc_, &header, kx::PF_DIB_RGB_COLORS, &bits);
    bits_ = static_cast<uint32_t*>(bits);
    old_bitmap_ = kx::pf_select_object(dc_, bitmap_);
    fill(fill_rgb);
}

Surface::~Surface()
{
    kx::pf_select_object(dc_, old_bitmap_);
    kx::pf_delete_object(bitmap_);
    kx::pf_delete_dc(dc_);
}

uint32_t Surface::pixel(int x, int y) const
{
    if (!bits_ || x < 0 || y < 0 || x >= width_ || y >= height_)
        return 0;
    return bits_[y * width_ + x] & 0xFFFFFF;
}

void Surface::fill(uint32_t rgb)
{
    if (!bits_)
        return;
    for (int i = 0; i < width_ * height_; ++i)
        bits_[i] = rgb & 0xFFFFFF;
}

int Surface::count(uint32_t rgb) const
{
    int n = 0;
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x)
            n += pixel(x, y) == (rgb & 0xFFFFFF) ? 1 : 0;
    return n;
}

std::string golden_path(const char* relative)
{
    std::string path(OSTREL_TESTS_SOURCE_DIR);
    path.append(1, '/');
    path.append(relative);
    return path;
}

testing::AssertionResult matches_golden(const Surface& surface, const std::string& golden, int tolerance, int max_bad)
{
    const int w = surface.width();
    const int h = surface.height();
    std::vector<uint32_t> actual(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            actual[static_cast<size_t>(y * w + x)] = surface.pixel(x, y);

    if (const char* update = std::getenv("OSTREL_GOLDEN_UPDATE"); update && std::strcmp(update, "1") == 0) {
        if (!write_png(golden, actual.data(), w, h))
            return testing::AssertionFailure() << "cannot write the golden picture " << golden;
        std::fprintf(stderr, "golden picture written: %s\n", golden.c_str());
        return testing::AssertionSuccess();
    }

    std::vector<uint32_t> want;
    int gw = 0, gh = 0;
    if (!read_png(golden, want, gw, gh))
        return testing::AssertionFailure() << "cannot read the golden picture " << golden
                                           << " (OSTREL_GOLDEN_UPDATE=1 makes it)";
    int bad = 0;
    std::vector<uint32_t> diff(actual.size());
    if (gw == w && gh == h) {
        for (size_t i = 0; i < actual.size(); ++i) {
            const bool off = channel_gap(actual[i], want[i]) > tolerance;
            bad += off ? 1 : 0;
            const uint32_t grey = ((actual[i] & 0xFF) + ((actual[i] >> 8) & 0xFF) + ((actual[i] >> 16) & 0xFF)) / 6 + 64;
            diff[i] = off ? 0xFF0000 : (grey << 16 | grey << 8 | grey);
        }
        if (bad <= max_bad)
            return testing::AssertionSuccess();
    }

    const std::string folder = output_folder();
    mkdir(folder.c_str(), 0755);
    const std::string stem = folder + "/" + base_name(golden);
    const bool written = write_png(stem + ".actual.png", actual.data(), w, h) &&
                         (gw != w || gh != h || write_png(stem + ".diff.png", diff.data(), w, h));
    testing::AssertionResult failure = testing::AssertionFailure();
    if (gw != w || gh != h)
        failure << "the surface is " << w << "x" << h << ", the golden picture " << gw << "x" << gh;
    else
        failure << bad << " pixels differ by more than " << tolerance << " in a channel (at most " << max_bad
                << " may)";
    failure << " against " << golden;
    if (written)
        failure << "; actual and difference pictures: " << stem << ".actual.png, " << stem << ".diff.png";
    return failure;
}

} // namespace test_pixels
