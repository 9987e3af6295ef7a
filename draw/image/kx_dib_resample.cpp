// Resizing by area averaging. Each target pixel covers a window of the
// source, its edge rows and columns counted by the share of them inside
// the window; channels are summed in doubles and truncated, never rounded,
// so results are those of the framework's other pictures bit for bit.
//
// The windows of the target columns are worked out once; the target is
// filled a row at a time from the source rows its window covers, each
// source row decoded once into colours, so the inner loops only multiply
// and add. For every target pixel the sums still run rows outer, columns
// inner, in the order the windows give, so the doubles come out the same.

#include "draw/image/kx_dib.h"
#include "draw/image/kx_dib_rows.h"

#include <algorithm>
#include <vector>

namespace kx {

using dib_rows::value_in_row;

namespace {

// One target column's (or row's) window over the source: the first and
// last source pixel visited and their weights.
struct Span {
    int first, last;
    double w_first, w_last;
};

// The windows of `target` pixels over `source` pixels, step source /
// target; both ends grow by the step after each pixel (sums, not
// products).
std::vector<Span> spans_of(int source, int target, double step)
{
    std::vector<Span> out(static_cast<size_t>(target));
    double a = 0, b = step;
    for (int i = 0; i < target; ++i) {
        Span& s = out[static_cast<size_t>(i)];
        s.first = static_cast<int>(a);
        s.last = std::min(static_cast<int>(b), source - 1);
        s.w_first = std::min(step, 1 - (a - s.first));
        s.w_last = std::min(step, b - s.last);
        a += step;
        b += step;
    }
    return out;
}

int clamp_channel(double v, int high = 255)
{
    // Truncation toward zero, then the range; NaN falls to 0.
    if (!(v > 0))
        return 0;
    if (v >= high)
        return high;
    return static_cast<int>(v);
}

// Decodes source row y into colours 0x00BBGGRR for resample: bit 31 set for
// a pixel that is left out (the transparent value or colour). A colour the
// table lacks counts as white.
enum class Skip { none, value, colour };

class RowColours {
public:
    RowColours(const DIB& d, Skip skip) : d_(d), skip_(skip), out_(static_cast<size_t>(d.width()))
    {
        if (d.bits_per_pixel() <= 8)
            for (uint32_t i = 0; i < 256; ++i)
                table_[i] = d.colour_of(i) & 0xFFFFFF;
    }
    const uint32_t* decode(int y)
    {
        const uint8_t* r = d_.row(y);
        const int w = d_.width();
        const int bits = d_.bits_per_pixel();
        for (int x = 0; x < w; ++x) {
            uint32_t c = 0xFFFFFF;
            uint32_t v = 0;
            if (r) {
                v = value_in_row(r, bits, x);
                c = bits <= 8 ? table_[v & 0xFF] : (d_.colour_of(v) & 0xFFFFFF);
            }
            bool out = false;
            if (skip_ == Skip::value)
                out = r ? v == d_.transparent : false;
            else if (skip_ == Skip::colour)
                out = (r ? d_.colour_of(v) : DIB_NONE) == d_.transparent_colour;
            out_[static_cast<size_t>(x)] = c | (out ? 0x80000000u : 0);
        }
        return out_.data();
    }

private:
    const DIB& d_;
    Skip skip_;
    uint32_t table_[256] = {};
    std::vector<uint32_t> out_;
};

// Decodes source row y into pixel_argb values for resample_32.
class RowArgb {
public:
    explicit RowArgb(const DIB& d) : d_(d), out_(static_cast<size_t>(d.width()))
    {
        if (d.bits_per_pixel() <= 8)
            for (uint32_t i = 0; i < 256; ++i)
                table_[i] = d.colour_of(i) | 0xFF000000u;
    }
    const uint32_t* decode(int y)
    {
        const uint8_t* r = d_.row(y);
        const int w = d_.width();
        const int bits = d_.bits_per_pixel();
        const uint32_t t = d_.transparent;
        const bool masked = t == DIB_NONE && d_.mask.length > 0;
        for (int x = 0; x < w; ++x) {
            const uint32_t v = r ? value_in_row(r, bits, x) : (bits < 8 ? 0xFFFFFFFFu : 0);
            uint32_t p;
            if (bits == 32)
                p = v;
            else if (t != DIB_NONE ? v == t : masked && d_.mask_bit(x, y))
                p = 0;
            else
                p = bits <= 8 && v < 256 ? table_[v] : d_.colour_of(v) | 0xFF000000u;
            out_[static_cast<size_t>(x)] = p;
        }
        return out_.data();
    }

private:
    const DIB& d_;
    uint32_t table_[256] = {};
    std::vector<uint32_t> out_;
};

// One source row of 24- or 32-bit pixels (bytes B, G, R) added into the
// sums of every target column, in the order the windows give; the weight
// sums are not needed when nothing is left out.
void accumulate_bytes(const uint8_t* row, int unit, const std::vector<Span>& cols, double rw, double* acc)
{
    for (const Span& xs : cols) {
        double r = acc[0], g = acc[1], b = acc[2];
        const uint8_t* p = row + static_cast<int64_t>(xs.first) * unit;
        for (int ix = xs.first; ix <= xs.last; ++ix, p += unit) {
            const double w = ix == xs.first ? rw * xs.w_first : ix == xs.last ? rw * xs.w_last : rw;
            r += p[2] * w;
            g += p[1] * w;
            b += p[0] * w;
        }
        acc[0] = r;
        acc[1] = g;
        acc[2] = b;
        acc += 4;
    }
}

// One source row of ARGB values (read by `pixel`) added into the alpha,
// red, green, blue and weight sums of every target column; pixels of alpha
// 0 add nothing, the others count by their alpha.
template <class Pixel>
void accumulate_argb(const std::vector<Span>& cols, double rw, double* acc, Pixel pixel)
{
    constexpr double per_unit = 1.0 / 255;
    for (const Span& xs : cols) {
        double sa = acc[0], sr = acc[1], sg = acc[2], sb = acc[3], sf = acc[4];
        for (int ix = xs.first; ix <= xs.last; ++ix) {
            const uint32_t p = pixel(ix);
            const uint32_t a = p >> 24;
            if (a == 0)
                continue;
            const double w = ix == xs.first ? rw * xs.w_first : ix == xs.last ? rw * xs.w_last : rw;
            const double f = a * per_unit * w;
            sa += a * w;
            sr += (p & 0xFF) * f;
            sg += ((p >> 8) & 0xFF) * f;
            sb += ((p >> 16) & 0xFF) * f;
            sf += f;
        }
        acc[0] = sa;
        acc[1] = sr;
        acc[2] = sg;
        acc[3] = sb;
        acc[4] = sf;
        acc += 5;
    }
}

void store(uint8_t* row, int bits, int x, uint32_t value)
{
    uint8_t* p = row + static_cast<int64_t>(x) * (bits / 8);
    p[0] = uint8_t(value >> 16);
    p[1] = uint8_t(value >> 8);
    p[2] = uint8_t(value);
    if (bits == 32)
        p[3] = uint8_t(value >> 24);
}

} // namespace

bool DIB::resample(int width, int height, int bits)
{
    // Every source pixel is read: a header claiming more rows than the
    // bytes hold is not resampled.
    if ((bits != 24 && bits != 32) || !rows_held())
        return false;
    // The current height is its number of rows: a top-down picture keeps its
    // size and is laid out bottom-up.
    if (width == INT32_MIN)
        width = info.width;
    if (height == INT32_MIN)
        height = rows();
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (width == info.width && height == info.height && bits == info.bits)
        return true;
    if (info.bits == 32 && bits == 24) {
        if (!resample_32(width, height, nullptr, 0, 1.0))
            return false;
        return to_24_keyed(DIB_NONE);
    }

    const int W = info.width, H = rows();
    const double sx = double(W) / width, sy = double(H) / height;
    Skip skip = Skip::none;
    uint32_t key = DIB_NONE;
    if (transparent != DIB_NONE) {
        skip = Skip::value;
        key = colour_of(transparent);
    } else if (transparent_colour <= 0xFFFFFF) {
        skip = Skip::colour;
        key = transparent_colour;
    }
    const double ratio = (double(W) * H) / (double(width) * height);
    const double threshold = 0.45 * ratio;
    const double area = 1 / (sx * sy);

    DIB out;
    if (!out.create(width, height, bits))
        return false;
    const std::vector<Span> cols = spans_of(W, width, sx);
    const std::vector<Span> lines = spans_of(H, height, sy);
    std::vector<double> sums(static_cast<size_t>(width) * 4);
    RowColours source(*this, skip);
    // True colour with nothing left out, the common case: channels are read
    // straight from the row's bytes, without a decoded copy.
    const int direct = skip == Skip::none && (info.bits == 24 || info.bits == 32) ? info.bits / 8 : 0;
    for (int j = 0; j < height; ++j) {
        const Span& ys = lines[static_cast<size_t>(j)];
        std::fill(sums.begin(), sums.end(), 0.0);
        for (int iy = ys.first; iy <= ys.last; ++iy) {
            const double rw = iy == ys.first ? ys.w_first : iy == ys.last ? ys.w_last : 1;
            if (direct) {
                accumulate_bytes(row(iy), direct, cols, rw, sums.data());
                continue;
            }
            const uint32_t* px = source.decode(iy);
            double* acc = sums.data();
            for (const Span& xs : cols) {
                double r = acc[0], g = acc[1], b = acc[2], s = acc[3];
                for (int ix = xs.first; ix <= xs.last; ++ix) {
                    const uint32_t c = px[ix];
                    if (c & 0x80000000u)
                        continue;
                    const double w = ix == xs.first ? rw * xs.w_first : ix == xs.last ? rw * xs.w_last : rw;
                    r += (c & 0xFF) * w;
                    g += ((c >> 8) & 0xFF) * w;
                    b += ((c >> 16) & 0xFF) * w;
                    s += w;
                }
                acc[0] = r;
                acc[1] = g;
                acc[2] = b;
                acc[3] = s;
                acc += 4;
            }
        }
        uint8_t* target = out.row(j);
        for (int i = 0; i < width; ++i) {
            const double* acc = &sums[static_cast<size_t>(i) * 4];
            uint32_t value;
            if (skip == Skip::none) {
                value = 0xFF000000u | uint32_t(clamp_channel(acc[2] * area)) << 16 |
                        uint32_t(clamp_channel(acc[1] * area)) << 8 | uint32_t(clamp_channel(acc[0] * area));
            } else if (acc[3] < threshold) {
                value = key & 0xFFFFFF;
            } else {
                const double inv = 1 / acc[3];
                value = uint32_t(clamp_channel(acc[3] * (255 / ratio))) << 24 |
                        uint32_t(clamp_channel(acc[2] * inv)) << 16 | uint32_t(clamp_channel(acc[1] * inv)) << 8 |
                        uint32_t(clamp_channel(acc[0] * inv));
            }
            store(target, bits, i, value);
        }
    }
    const uint32_t new_transparent = skip == Skip::none ? DIB_NONE : key;
    take(out);
    transparent = new_transparent;
    return true;
}

bool DIB::resample_32(int width, int height, DIB* target, uint32_t flags, double intensity)
{
    if (!rows_held())
        return false;
    width = std::max(width, 1);
    height = std::max(height, 1);
    const int W = info.width, H = rows();
    const bool premultiply = flags & 1;
    if (width == W && height == H && info.bits == 32 && intensity == 1.0 && !premultiply) {
        if (target)
            target->assign(*this);
        return true;
    }
    const double sx = double(W) / width, sy = double(H) / height;
    const double area = 1 / (sx * sy);
    DIB out;
    if (!out.create(width, height, 32))
        return false;
    const std::vector<Span> cols = spans_of(W, width, sx);
    const std::vector<Span> lines = spans_of(H, height, sy);
    // Per target pixel: alpha, red, green and blue sums and the weight sum.
    std::vector<double> sums(static_cast<size_t>(width) * 5);
    RowArgb source(*this);
    const double per_unit = 1.0 / 255;
    for (int j = 0; j < height; ++j) {
        const Span& ys = lines[static_cast<size_t>(j)];
        std::fill(sums.begin(), sums.end(), 0.0);
        for (int iy = ys.first; iy <= ys.last; ++iy) {
            const double rw = iy == ys.first ? ys.w_first : iy == ys.last ? ys.w_last : 1;
            // A 32-bit source's pixels are their own ARGB values: read in
            // place, without a decoded copy.
            if (info.bits == 32)
                accumulate_argb(cols, rw, sums.data(), [bytes = row(iy)](int ix) {
                    const uint8_t* q = bytes + 4 * static_cast<int64_t>(ix);
                    return uint32_t(q[3]) << 24 | uint32_t(q[0]) << 16 | uint32_t(q[1]) << 8 | q[2];
                });
            else
                accumulate_argb(cols, rw, sums.data(), [px = source.decode(iy)](int ix) { return px[ix]; });
        }
        uint8_t* row_out = out.row(j);
        for (int i = 0; i < width; ++i) {
            const double* acc = &sums[static_cast<size_t>(i) * 5];
            uint32_t value = 0;
            if (acc[4] > 0) {
                const int alpha = clamp_channel(acc[0] * area);
                const double k = intensity / acc[4];
                int c[3];
                for (int n = 0; n < 3; ++n)
                    c[n] = premultiply ? clamp_channel(alpha * per_unit * k * acc[1 + n], alpha)
                                       : clamp_channel(k * acc[1 + n]);
                value = uint32_t(alpha) << 24 | uint32_t(c[2]) << 16 | uint32_t(c[1]) << 8 | uint32_t(c[0]);
            }
            store(row_out, 32, i, value);
        }
    }
    if (target)
        target->take(out);
    else
        take(out);
    return true;
}

} // namespace kx
