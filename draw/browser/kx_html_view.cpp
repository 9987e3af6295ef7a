// The HTML view engine over litehtml: the container that measures and
// draws through the platform's GDI, the pictures, the load policy's use,
// the remote fetches, layout, zoom, scroll and hit tests.

#include "draw/browser/kx_html_view.h"

#include "core/string/kx_string.h"
#include "core/threads/kx_thread.h"
#include "draw/browser/kx_html_doc_tree.h"
#include "draw/browser/kx_html_gradient.h"
#include "draw/browser/kx_html_view_internal.h"
#include "draw/image/kx_dib.h"
#include "draw/image/kx_image.h"
#include "net/kx_http.h"
#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_bitmap.h"
#include "platform/gdi/pf_gdi_draw.h"
#include "platform/gdi/pf_gdi_font.h"
#include "platform/gdi/pf_gdi_region.h"

#include <litehtml/litehtml.h>
#include <litehtml/el_image.h>
#include <litehtml/el_td.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kx {

namespace {

// The tallest document the view lays out and paints (device pixels);
// below it a hostile page stops.
constexpr int VIEW_HEIGHT_MAX = 4000000;

// Appends the UTF-16 of n bytes of UTF-8 to out (a malformed sequence is
// one U+FFFD).
void utf16_append(std::u16string& out, const char* s, size_t n)
{
    out.reserve(out.size() + n);
    size_t i = 0;
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        uint32_t v = 0xFFFD;
        int need = 0;
        if (c < 0x80) {
            v = c;
        } else if (c >= 0xC2 && c <= 0xDF) {
            v = c & 0x1F, need = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            v = c & 0x0F, need = 2;
        } else if (c >= 0xF0 && c <= 0xF4) {
            v = c & 0x07, need = 3;
        }
        size_t k = 1;
        for (; k <= static_cast<size_t>(need) && i + k < n; ++k) {
            const unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80)
                break;
            v = (v << 6) | (d & 0x3F);
        }
        if (k != static_cast<size_t>(need) + 1 && need > 0) {
            v = 0xFFFD;
            k = 1;
        }
        i += k;
        if (v >= 0x10000) {
            v -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (v >> 10));
            out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
        } else {
            out += static_cast<char16_t>(v);
        }
    }
}

std::u16string utf16_of(const char* s, size_t n)
{
    std::u16string out;
    utf16_append(out, s, n);
    return out;
}

COLORREF colorref(const litehtml::web_color& c)
{
    return static_cast<COLORREF>(c.red) | static_cast<COLORREF>(c.green) << 8 | static_cast<COLORREF>(c.blue) << 16;
}

void fill(HDC dc, int x, int y, int w, int h, const litehtml::web_color& c)
{
    if (w <= 0 || h <= 0 || c.alpha == 0)
        return;
    const HBRUSH brush = pf_create_solid_brush(colorref(c));
    PfRect r;
    r.left = x;
    r.top = y;
    r.right = x + w;
    r.bottom = y + h;
    pf_fill_rect(dc, r, brush);
    pf_delete_object(brush);
}

// A generic family as a face the platform has.
std::u16string face_of(const char* list)
{
    std::string first;
    const char* p = list ? list : "";
    while (*p && *p != ',')
        first += *p++;
    std::string name;
    for (char c : first)
        if (c != '"' && c != '\'')
            name += c;
    size_t a = name.find_first_not_of(" \t");
    size_t b = name.find_last_not_of(" \t");
    name = a == std::string::npos ? std::string() : name.substr(a, b - a + 1);
    std::string lower = name;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.empty() || lower == "sans-serif" || lower == "system-ui" || lower == "-apple-system")
        name = "Arial";
    else if (lower == "serif")
        name = "Times New Roman";
    else if (lower == "monospace")
        name = "Courier New";
    else if (lower == "cursive")
        name = "Comic Sans MS";
    else if (lower == "fantasy")
        name = "Impact";
    return utf16_of(name.data(), name.size());
}

// A list item's number in the list's style: letters (a ... z, aa ...),
// Roman numerals (up to 3,999), or decimal for every other style.
std::string list_number(int index, litehtml::list_style_type type)
{
    const bool lower_alpha = type == litehtml::list_style_type_lower_alpha || type == litehtml::list_style_type_lower_latin;
    const bool upper_alpha = type == litehtml::list_style_type_upper_alpha || type == litehtml::list_style_type_upper_latin;
    const bool lower_roman = type == litehtml::list_style_type_lower_roman;
    const bool upper_roman = type == litehtml::list_style_type_upper_roman;
    if ((lower_alpha || upper_alpha) && index > 0) {
        std::string out;
        for (int n = index; n > 0; n = (n - 1) / 26)
            out.insert(out.begin(), static_cast<char>((upper_alpha ? 'A' : 'a') + (n - 1) % 26));
        return out;
    }
    if ((lower_roman || upper_roman) && index > 0 && index < 4000) {
        static const struct {
            int value;
            const char* digits;
        } table[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
                     {40, "xl"},  {10, "x"},   {9, "ix"},   {5, "v"},    {4, "iv"},   {1, "i"}};
        std::string out;
        int n = index;
        for (const auto& t : table)
            for (; n >= t.value; n -= t.value)
                out += t.digits;
        if (upper_roman)
            for (char& c : out)
                c = static_cast<char>(c - 'a' + 'A');
        return out;
    }
    return std::to_string(index);
}

// Looks a word up by its bytes, without making a string of them first.
struct WordHash {
    using is_transparent = void;
    size_t operator()(std::string_view word) const { return std::hash<std::string_view>()(word); }
};

struct Font {
    HFONT font = 0;
    litehtml::font_metrics metrics;
    std::unordered_map<std::string, int, WordHash, std::equal_to<>> widths;
    // Each word's per-character advances, for drawing it scaled (a printed
    // page draws the same words over and over).
    std::unordered_map<std::string, std::vector<int32_t>, WordHash, std::equal_to<>> advances;
};

// The words of a text as the engine places them: runs between blanks; a
// run longer than 30 characters is cut into pieces of 30 so that a long
// address can wrap; a CJK ideograph, kana or hangul syllable is a word of
// its own (those scripts break between any two characters).
bool breaks_alone(uint32_t c)
{
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

} // namespace

// --- Pictures --------------------------------------------------------------

namespace {
struct ViewPicture;
bool picture_decode(const std::string& bytes, int64_t pixels_max, ViewPicture& out);
void picture_draw(HDC dc, const ViewPicture& p, int x, int y, int w, int h);
} // namespace

namespace {

struct ViewPicture {
    int width = 0;
    int height = 0;
    bool ok = false;
    // The file's bytes as they came, for the editor's Copy and Save.
    std::string bytes;
    HDC dc = 0;
    HBITMAP bitmap = 0;
    HGDIOBJ old = 0;

    ~ViewPicture()
    {
        if (dc) {
            pf_select_object(dc, old);
            pf_delete_dc(dc);
        }
        if (bitmap)
            pf_delete_object(bitmap);
    }
};

// Decodes the bytes into a premultiplied 32-bit section; false for what is
// no picture, or one larger than the cap (checked from its header, before
// a pixel is decoded).
bool picture_decode(const std::string& bytes, int64_t pixels_max, ViewPicture& out)
{
    Size size;
    int bits = 0;
    if (bytes.empty() || !image_info_memory(bytes.data(), static_cast<int64_t>(bytes.size()), size, bits))
        return false;
    if (size.width < 1 || size.height < 1 || static_cast<int64_t>(size.width) * size.height > pixels_max)
        return false;
    DIB dib;
    int kind = 0;
    if (!image_decode(bytes.data(), static_cast<int64_t>(bytes.size()), dib, &kind) || dib.is_empty())
        return false;
    const int w = dib.width();
    const int h = dib.rows();
    if (w < 1 || h < 1 || static_cast<int64_t>(w) * h > pixels_max)
        return false;
    PfBitmapInfoHeader header;
    header.width = w;
    header.height = -h;
    header.bit_count = 32;
    void* bits_out = nullptr;
    out.bitmap = pf_create_dib_section(0, &header, 0, &bits_out);
    if (!out.bitmap || !bits_out)
        return false;
    uint32_t* px = static_cast<uint32_t*>(bits_out);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint32_t v = dib.pixel_argb(x, y);
            const uint32_t a = v >> 24;
            const uint32_t r = (v & 0xFF) * a / 255;
            const uint32_t g = ((v >> 8) & 0xFF) * a / 255;
            const uint32_t b = ((v >> 16) & 0xFF) * a / 255;
            px[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = a << 24 | r << 16 | g << 8 | b;
        }
    }
    out.dc = pf_create_compatible_dc(0);
    out.old = pf_select_object(out.dc, out.bitmap);
    out.width = w;
    out.height = h;
    out.bytes = bytes;
    out.ok = true;
    return true;
}

void picture_draw(HDC dc, const ViewPicture& p, int x, int y, int w, int h)
{
    if (!p.ok || w <= 0 || h <= 0)
        return;
    PfBlendFunction blend;
    blend.alpha_format = PF_AC_SRC_ALPHA;
    pf_alpha_blend(dc, x, y, w, h, p.dc, 0, 0, p.width, p.height, blend);
}

// A box w x h with rounded corners (top left, top right, bottom right,
// bottom left), the radii scaled down together where two of them would
// overlap along a side.
struct RoundBox {
    double w = 0;
    double h = 0;
    double rx[4] = {0, 0, 0, 0};
    double ry[4] = {0, 0, 0, 0};

    RoundBox(double width, double height, const litehtml::border_radiuses& r, double left = 0, double top = 0,
             double right = 0, double bottom = 0)
        : w(std::max(0.0, width)), h(std::max(0.0, height))
    {
        const double x[4] = {r.top_left_x - left, r.top_right_x - right, r.bottom_right_x - right, r.bottom_left_x - left};
        const double y[4] = {r.top_left_y - top, r.top_right_y - top, r.bottom_right_y - bottom, r.bottom_left_y - bottom};
        for (int i = 0; i < 4; ++i) {
            rx[i] = std::max(0.0, x[i]);
            ry[i] = std::max(0.0, y[i]);
            if (rx[i] == 0 || ry[i] == 0)
                rx[i] = ry[i] = 0;
        }
        double f = 1;
        auto limit = [&f](double side, double a, double b) {
            if (a + b > side && a + b > 0)
                f = std::min(f, side / (a + b));
        };
        limit(w, rx[0], rx[1]);
        limit(w, rx[3], rx[2]);
        limit(h, ry[0], ry[3]);
        limit(h, ry[1], ry[2]);
        for (int i = 0; i < 4; ++i) {
            rx[i] *= f;
            ry[i] *= f;
        }
    }

    bool rounded() const { return rx[0] > 0 || rx[1] > 0 || rx[2] > 0 || rx[3] > 0; }
    int top_band() const { return static_cast<int>(std::ceil(std::max(ry[0], ry[1]))); }
    int bottom_band() const { return static_cast<int>(std::ceil(std::max(ry[2], ry[3]))); }

    bool inside(double px, double py) const
    {
        if (px < 0 || py < 0 || px > w || py > h)
            return false;
        auto out_of = [px, py](double cx, double cy, double a, double b) {
            const double dx = (px - cx) / a;
            const double dy = (py - cy) / b;
            return dx * dx + dy * dy > 1;
        };
        if (rx[0] > 0 && px < rx[0] && py < ry[0])
            return !out_of(rx[0], ry[0], rx[0], ry[0]);
        if (rx[1] > 0 && px > w - rx[1] && py < ry[1])
            return !out_of(w - rx[1], ry[1], rx[1], ry[1]);
        if (rx[2] > 0 && px > w - rx[2] && py > h - ry[2])
            return !out_of(w - rx[2], h - ry[2], rx[2], ry[2]);
        if (rx[3] > 0 && px < rx[3] && py > h - ry[3])
            return !out_of(rx[3], h - ry[3], rx[3], ry[3]);
        return true;
    }
};

// Paints the colour over the w x h box at x, y where `inside` (a point in
// the box's own units) holds, each pixel as much as the part of it inside:
// round shapes (a disc, a ring, a rounded corner) with smooth edges, and
// what lies outside the shape left as it was.
template <typename Inside>
void coverage_paint(HDC dc, int x, int y, int w, int h, const litehtml::web_color& c, Inside inside)
{
    if (w <= 0 || h <= 0 || c.alpha == 0 || static_cast<int64_t>(w) * h > 4000000)
        return;
    PfBitmapInfoHeader header;
    header.width = w;
    header.height = -h;
    header.bit_count = 32;
    void* bits = nullptr;
    const HBITMAP bitmap = pf_create_dib_section(0, &header, 0, &bits);
    if (!bitmap || !bits) {
        if (bitmap)
            pf_delete_object(bitmap);
        return;
    }
    uint32_t* px = static_cast<uint32_t*>(bits);
    constexpr int k = 4;
    for (int py = 0; py < h; ++py) {
        for (int pxx = 0; pxx < w; ++pxx) {
            int in = 0;
            for (int sy = 0; sy < k; ++sy)
                for (int sx = 0; sx < k; ++sx)
                    in += inside(pxx + (sx + 0.5) / k, py + (sy + 0.5) / k) ? 1 : 0;
            const uint32_t a = static_cast<uint32_t>(in) * c.alpha / (k * k);
            const uint32_t r = c.red * a / 255;
            const uint32_t g = c.green * a / 255;
            const uint32_t b = c.blue * a / 255;
            px[static_cast<size_t>(py) * static_cast<size_t>(w) + static_cast<size_t>(pxx)] = a << 24 | r << 16 | g << 8 | b;
        }
    }
    const HDC mem = pf_create_compatible_dc(0);
    const HGDIOBJ old = pf_select_object(mem, bitmap);
    PfBlendFunction blend;
    blend.alpha_format = PF_AC_SRC_ALPHA;
    pf_alpha_blend(dc, x, y, w, h, mem, 0, 0, w, h, blend);
    pf_select_object(mem, old);
    pf_delete_dc(mem);
    pf_delete_object(bitmap);
}

} // namespace

// --- Remote fetches --------------------------------------------------------

struct FetchQueue {
    std::mutex lock;
    std::vector<std::string> waiting;
    std::map<std::string, std::string> arrived; // address -> bytes (empty: failed)
    std::atomic<bool> cancelled{false};
    bool running = false;
    ThreadHandle thread = 0;
    std::string user_agent;
    int64_t bytes_max = 0;
    int timeout_ms = 0;
    HtmlView::PostToGui post;
    std::function<void()> done; // runs on the GUI thread
};

namespace {

struct FetchProgress {
    FetchQueue* queue;
    std::chrono::steady_clock::time_point deadline;
};

bool fetch_progress(int64_t, int64_t, const char*, void* data)
{
    const FetchProgress* p = static_cast<const FetchProgress*>(data);
    return p->queue->cancelled.load() || std::chrono::steady_clock::now() > p->deadline;
}

uint32_t fetch_worker(void* argument)
{
    auto* holder = static_cast<std::shared_ptr<FetchQueue>*>(argument);
    std::shared_ptr<FetchQueue> q = *holder;
    delete holder;
    for (;;) {
        std::string address;
        {
            std::lock_guard<std::mutex> guard(q->lock);
            if (q->waiting.empty() || q->cancelled.load()) {
                q->running = false;
                break;
            }
            address = q->waiting.front();
            q->waiting.erase(q->waiting.begin());
        }
        // TLS for https addresses, the certificate checked as every
        // connection of the program checks it.
        HttpsConnection connection;
        connection.body_limit = static_cast<int>(std::min<int64_t>(q->bytes_max, 0x7FFFFFF0));
        connection.inactivity_timeout = q->timeout_ms;
        FetchProgress progress{q.get(), std::chrono::steady_clock::now() + std::chrono::milliseconds(q->timeout_ms)};
        connection.progress_callback = fetch_progress;
        connection.progress_data = &progress;
        std::string extra;
        for (char c : q->user_agent)
            if (c != '\r' && c != '\n')
                extra += c;
        if (!extra.empty())
            extra = "User-Agent: " + extra + "\r\n";
        String url;
        url.set(address.data(), static_cast<int>(address.size()));
        String body;
        const int status =
            connection.request(url, &body, 0, extra.empty() ? nullptr : extra.c_str(), nullptr);
        std::string bytes;
        if (status == 200 && body.length > 0)
            bytes.assign(body.data, static_cast<size_t>(body.length));
        std::lock_guard<std::mutex> guard(q->lock);
        q->arrived[address] = std::move(bytes);
    }
    if (!q->cancelled.load() && q->post) {
        std::weak_ptr<FetchQueue> weak = q;
        q->post([weak] {
            if (auto queue = weak.lock())
                if (!queue->cancelled.load() && queue->done)
                    queue->done();
        });
    }
    return 0;
}

} // namespace

// --- The container ---------------------------------------------------------

class ViewContainer;

struct HtmlView::State {
    HtmlLoadPolicy policy;
    PostToGui post;
    std::function<void()> changed;
    std::string user_css;
    HtmlDocTree tree;
    std::string engine_html;
    std::unique_ptr<ViewContainer> container;
    std::unique_ptr<litehtml::context> context;
    litehtml::document::ptr doc;
    int width = 800;
    int viewport_height = 600;
    double zoom = 1.0;
    // A CSS pixel is 1/96 inch: on a screen of another DPI the whole
    // document is scaled, as browsers do, before the user's zoom.
    double device_scale = 1.0;
    // A device of its own (a printer): its DPI in place of the screen's;
    // 0 keeps the screen's.
    int device_dpi = 0;
    double scale() const { return zoom * device_scale; }
    int scroll_x = 0;
    int scroll_y = 0;
    std::map<std::string, std::unique_ptr<ViewPicture>> pictures;
    // The engine's element of each tree node, found once per document
    // (element_box would otherwise walk the whole tree for each node).
    std::unordered_map<int32_t, litehtml::element*> by_node;
    bool by_node_built = false;
    // The elements nodes_draw_hidden_set hid.
    std::unordered_set<litehtml::element*> draw_hidden;
    // The engine's element of a tree node (null: none, or no document).
    litehtml::element* element_of(int32_t node);
    std::vector<std::string> asked;
    std::shared_ptr<FetchQueue> fetch;
    std::string clicked;
    bool clicked_set = false;
    // The document holds right-to-left text or a dir attribute: only then
    // are lines reordered after a layout.
    bool bidi = false;
    // Where the words of right-to-left lines stand (document units).
    std::set<std::pair<int, int>> rtl_words;
    // The content boxes of right-to-left list items (document units).
    std::vector<HtmlRtlItem> rtl_items;
    // The layout map, built on first use after a layout.
    HtmlLayoutMap map;
    bool map_valid = false;
    int32_t sel_anchor = 0;
    int32_t sel_focus = 0;
    // The width and viewport (CSS pixels) of the last layout; -1 when the
    // mouse may have changed the look since (hover, a click). A layout at
    // the same ones is skipped: a load lays out and its host's first layout
    // asks again, which on a large message would double its wait.
    int laid_at_width = -1;
    int laid_at_viewport = -1;
    // What device_layout_begin set aside, for device_layout_end.
    struct Before {
        bool active = false;
        double zoom = 1.0;
        double device_scale = 1.0;
        int dpi = 96;
        int width = 800;
        int viewport_height = 600;
        int scroll_x = 0;
        int scroll_y = 0;
        int32_t sel_anchor = 0;
        int32_t sel_focus = 0;
    };
    Before before;

    void reorder()
    {
        if (bidi) {
            html_view_bidi_reorder(doc, rtl_words, rtl_items);
        } else {
            rtl_words.clear();
            rtl_items.clear();
        }
        map_valid = false;
        laid_at_width = laid_width();
        laid_at_viewport = laid_viewport();
    }
    void relayout_needed() { laid_at_width = -1; }
    int laid_viewport() const { return std::max(1, static_cast<int>(viewport_height / scale())); }

    ~State();
    void fetch_stop();
    void fetched();
    void engine_load();
    int laid_width() const { return std::max(1, static_cast<int>(width / scale())); }
};

class ViewContainer final : public litehtml::document_container {
public:
    explicit ViewContainer(HtmlView::State& st) : st_(st), measure_(pf_create_compatible_dc(0))
    {
        dpi_ = st_.device_dpi > 0 ? st_.device_dpi : pf_get_device_caps(measure_, PF_LOGPIXELSY);
        if (dpi_ < 1)
            dpi_ = 96;
        st_.device_scale = dpi_ / 96.0;
    }
    ~ViewContainer() { pf_delete_dc(measure_); }

    HDC draw_dc = 0;
    // Where the document's origin is drawn, in the drawing's units.
    int origin_x = 0;
    int origin_y = 0;

    litehtml::uint_ptr create_font(const litehtml::tchar_t* face, int size, int weight, litehtml::font_style italic,
                                   unsigned int decoration, litehtml::font_metrics* fm) override
    {
        PfLogFontW lf;
        lf.height = -std::max(1, std::min(size, 2000));
        lf.weight = std::max(100, std::min(weight, 900));
        lf.italic = italic == litehtml::fontStyleItalic ? 1 : 0;
        lf.underline = (decoration & litehtml::font_decoration_underline) ? 1 : 0;
        lf.strike_out = (decoration & litehtml::font_decoration_linethrough) ? 1 : 0;
        const std::u16string name = face_of(face);
        const size_t n = std::min(name.size(), static_cast<size_t>(PF_LF_FACESIZE - 1));
        std::memcpy(lf.face_name, name.data(), n * sizeof(char16_t));
        auto* font = new Font;
        font->font = pf_create_font_indirect_w(&lf);
        const HGDIOBJ old = pf_select_object(measure_, font->font);
        PfTextMetricW tm;
        pf_get_text_metrics_w(measure_, &tm);
        pf_select_object(measure_, old);
        font->metrics.ascent = tm.ascent;
        font->metrics.descent = tm.descent;
        font->metrics.height = tm.height;
        font->metrics.x_height = std::max(1, tm.ascent / 2);
        font->metrics.draw_spaces = lf.italic || decoration != 0;
        if (fm)
            *fm = font->metrics;
        return reinterpret_cast<litehtml::uint_ptr>(font);
    }

    void delete_font(litehtml::uint_ptr handle) override
    {
        auto* font = reinterpret_cast<Font*>(handle);
        if (!font)
            return;
        pf_delete_object(font->font);
        delete font;
    }

    int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr handle) override
    {
        auto* font = reinterpret_cast<Font*>(handle);
        if (!font || !text)
            return 0;
        const std::string_view word(text);
        auto found = font->widths.find(word);
        if (found != font->widths.end())
            return found->second;
        std::u16string& w = wide_;
        w.clear();
        utf16_append(w, word.data(), word.size());
        const HGDIOBJ old = pf_select_object(measure_, font->font);
        PfSize sz;
        pf_get_text_extent_point32_w(measure_, w.data(), static_cast<int32_t>(w.size()), &sz);
        pf_select_object(measure_, old);
        if (font->widths.size() < 100000)
            font->widths.emplace(word, sz.cx);
        return sz.cx;
    }

    void draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr handle,
                   litehtml::web_color color, const litehtml::position& pos) override
    {
        auto* font = reinterpret_cast<Font*>(handle);
        const HDC dc = static_cast<HDC>(hdc);
        if (!font || !text || !dc)
            return;
        std::u16string& w = wide_;
        w.clear();
        utf16_append(w, text, std::strlen(text));
        const HGDIOBJ old = pf_select_object(dc, font->font);
        pf_set_text_color(dc, colorref(color));
        pf_set_bk_mode(dc, PF_TRANSPARENT);
        // Scaled, a word keeps the advances it was laid out with: glyphs
        // drawn at the scaled size are wider or narrower than the layout's
        // and would run into the next word.
        const std::vector<int32_t>* dx = nullptr;
        if (st_.scale() != 1.0 && !w.empty()) {
            const std::string_view word(text);
            auto found = font->advances.find(word);
            if (found != font->advances.end()) {
                dx = &found->second;
            } else {
                std::vector<int32_t>& measured_dx = advances_;
                measured_dx.assign(w.size(), 0);
                const HGDIOBJ measured = pf_select_object(measure_, font->font);
                PfSize size;
                if (pf_get_text_extent_ex_point_w(measure_, w.data(), static_cast<int32_t>(w.size()), -1, nullptr,
                                                  measured_dx.data(), &size)) {
                    for (size_t i = measured_dx.size() - 1; i > 0; --i)
                        measured_dx[i] -= measured_dx[i - 1];
                } else {
                    measured_dx.clear();
                }
                pf_select_object(measure_, measured);
                if (font->advances.size() < 100000)
                    dx = &font->advances.emplace(word, measured_dx).first->second;
                else
                    dx = &measured_dx;
            }
            if (dx->empty())
                dx = nullptr;
        }
        // A word on a right-to-left line keeps that line's direction: a
        // full stop after a Hebrew word goes to its left. A list item's
        // number (drawn left of its item by the engine) stands on the right
        // of a right-to-left item, read in its direction.
        int x = pos.x;
        const bool marker = marker_mirror(pos.x, pos.y, text_width(text, handle), x);
        const bool rtl = marker || st_.rtl_words.count({pos.x - origin_x, pos.y - origin_y}) > 0;
        pf_ext_text_out_w(dc, x, pos.y, rtl ? PF_ETO_RTLREADING : 0, nullptr, w.data(),
                          static_cast<uint32_t>(w.size()), dx ? dx->data() : nullptr);
        pf_select_object(dc, old);
    }

    // Points in CSS pixels: the screen's DPI comes in through the scale.
    int pt_to_px(int pt) const override { return pt * 96 / 72; }
    int get_default_font_size() const override { return 16; }
    const litehtml::tchar_t* get_default_font_name() const override { return "Times New Roman"; }

    // The engine puts every list marker left of its item; a right-to-left
    // item has it on its right, as far from the item's text. x, y and w:
    // the marker as the engine placed it (drawing units); mirrored_x: where
    // it goes.
    bool marker_mirror(int x, int y, int w, int& mirrored_x) const
    {
        if (st_.rtl_items.empty())
            return false;
        const int dx = x - origin_x;
        const int dy = y - origin_y;
        const HtmlRtlItem* best = nullptr;
        int best_gap = 0;
        for (const HtmlRtlItem& it : st_.rtl_items) {
            const int gap = it.x - (dx + w);
            if (dy < it.y || dy >= it.y + std::max(1, it.height) || gap < 0 || gap > 200)
                continue;
            if (!best || gap < best_gap || (gap == best_gap && it.width < best->width)) {
                best = &it;
                best_gap = gap;
            }
        }
        if (!best)
            return false;
        mirrored_x = best->x + best->width + best_gap + origin_x;
        return true;
    }

    void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override
    {
        const HDC dc = static_cast<HDC>(hdc);
        int mirrored = 0;
        if (marker_mirror(marker.pos.x, marker.pos.y, marker.pos.width, mirrored)) {
            litehtml::list_marker m = marker;
            m.pos.x = mirrored;
            list_marker_paint(dc, hdc, m);
            return;
        }
        list_marker_paint(dc, hdc, marker);
    }

    void list_marker_paint(HDC dc, litehtml::uint_ptr hdc, const litehtml::list_marker& marker)
    {
        if (!marker.image.empty()) {
            const ViewPicture* p = picture(marker.image);
            if (p && p->ok) {
                picture_draw(dc, *p, marker.pos.x, marker.pos.y, marker.pos.width, marker.pos.height);
                return;
            }
        }
        const int x = marker.pos.x;
        const int y = marker.pos.y;
        const int s = std::max(2, std::min(marker.pos.width, marker.pos.height));
        switch (marker.marker_type) {
        case litehtml::list_style_type_none:
            return;
        case litehtml::list_style_type_circle: {
            // A ring: the disc's outline, one pixel wide (more on a large
            // marker).
            const double r = s / 2.0;
            const double inner = r - std::max(1.0, s / 8.0);
            coverage_paint(dc, x, y, s, s, marker.color, [r, inner](double px, double py) {
                const double d = std::hypot(px - r, py - r);
                return d <= r && d >= inner;
            });
            return;
        }
        case litehtml::list_style_type_disc: {
            const double r = s / 2.0;
            coverage_paint(dc, x, y, s, s, marker.color,
                           [r](double px, double py) { return std::hypot(px - r, py - r) <= r; });
            return;
        }
        case litehtml::list_style_type_square:
            fill(dc, x, y, s, s, marker.color);
            return;
        default: {
            // Numbered: the number and a dot, right-aligned before the item.
            if (!marker.font)
                return;
            const std::string text = list_number(marker.index, marker.marker_type) + ".";
            const int w = text_width(text.c_str(), marker.font);
            litehtml::position pos = marker.pos;
            pos.x = marker.pos.x + marker.pos.width - w;
            pos.y = marker.pos.y - (reinterpret_cast<Font*>(marker.font)->metrics.ascent - marker.pos.height);
            draw_text(hdc, text.c_str(), marker.font, marker.color, pos);
            return;
        }
        }
    }

    void load_image(const litehtml::tchar_t* src, const litehtml::tchar_t*, bool) override
    {
        // A gradient's address names no picture: the view draws it.
        if (src && *src && !is_gradient(src))
            picture_load(src);
    }

    void get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t*, litehtml::size& sz) override
    {
        sz.width = 0;
        sz.height = 0;
        const ViewPicture* p = src ? picture(src) : nullptr;
        if (p && p->ok) {
            sz.width = p->width;
            sz.height = p->height;
        }
    }

    void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override
    {
        const HDC dc = static_cast<HDC>(hdc);
        const litehtml::position& clip = bg.clip_box;
        const litehtml::position& box = bg.border_box;
        const RoundBox round(box.width, box.height, bg.border_radius);
        if (round.rounded() && bg.color.alpha != 0) {
            // Rounded corners: what lies outside them stays as it was. The
            // straight middle is one fill, the bands of the corners are
            // painted by how much of each pixel is inside.
            const int saved = pf_save_dc(dc);
            pf_intersect_clip_rect(dc, clip.x, clip.y, clip.x + clip.width, clip.y + clip.height);
            const int top = std::min(round.top_band(), box.height);
            const int bottom = std::min(round.bottom_band(), box.height - top);
            coverage_paint(dc, box.x, box.y, box.width, top, bg.color,
                           [&round](double px, double py) { return round.inside(px, py); });
            fill(dc, box.x, box.y + top, box.width, box.height - top - bottom, bg.color);
            const int from = box.height - bottom;
            coverage_paint(dc, box.x, box.y + from, box.width, bottom, bg.color,
                           [&round, from](double px, double py) { return round.inside(px, py + from); });
            pf_restore_dc(dc, saved);
        } else {
            fill(dc, clip.x, clip.y, clip.width, clip.height, bg.color);
        }
        if (bg.image.empty())
            return;
        if (is_gradient(bg.image.c_str())) {
            HtmlGradient g;
            if (html_gradient_from_address(bg.image, g))
                gradient_draw(dc, g, bg.origin_box, clip);
            return;
        }
        const ViewPicture* p = picture(bg.image);
        if (!p || !p->ok)
            return;
        const int w = bg.image_size.width > 0 ? bg.image_size.width : p->width;
        const int h = bg.image_size.height > 0 ? bg.image_size.height : p->height;
        if (w < 1 || h < 1)
            return;
        const int saved = pf_save_dc(dc);
        pf_intersect_clip_rect(dc, clip.x, clip.y, clip.x + clip.width, clip.y + clip.height);
        int x0 = bg.position_x;
        int y0 = bg.position_y;
        const bool rx = bg.repeat == litehtml::background_repeat_repeat || bg.repeat == litehtml::background_repeat_repeat_x;
        const bool ry = bg.repeat == litehtml::background_repeat_repeat || bg.repeat == litehtml::background_repeat_repeat_y;
        if (rx)
            while (x0 > clip.x)
                x0 -= w;
        if (ry)
            while (y0 > clip.y)
                y0 -= h;
        // Tiles are bounded: a one-pixel picture over a huge box is drawn
        // at most a few thousand times per side.
        int tiles = 0;
        for (int y = y0; y < clip.y + clip.height && tiles < 250000; y += h) {
            for (int x = x0; x < clip.x + clip.width && tiles < 250000; x += w) {
                picture_draw(dc, *p, x, y, w, h);
                ++tiles;
                if (!rx)
                    break;
            }
            if (!ry)
                break;
        }
        pf_restore_dc(dc, saved);
    }

    void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& b, const litehtml::position& pos, bool) override
    {
        const HDC dc = static_cast<HDC>(hdc);
        auto visible = [](const litehtml::border& side) {
            return side.width > 0 && side.style != litehtml::border_style_none && side.style != litehtml::border_style_hidden;
        };
        // Inset and outset sides are shaded: the darker colour on the
        // top and left of an inset border, on the bottom and right of an
        // outset one, so that a rule or a sunken cell shows one edge.
        auto colour = [](const litehtml::border& side, bool top_left) {
            litehtml::web_color c = side.color;
            if ((side.style == litehtml::border_style_inset && top_left) ||
                (side.style == litehtml::border_style_outset && !top_left)) {
                c.red = static_cast<litehtml::byte>(c.red * 2 / 3);
                c.green = static_cast<litehtml::byte>(c.green * 2 / 3);
                c.blue = static_cast<litehtml::byte>(c.blue * 2 / 3);
            }
            return c;
        };
        const int lw = visible(b.left) ? b.left.width : 0;
        const int tw = visible(b.top) ? b.top.width : 0;
        const int rw = visible(b.right) ? b.right.width : 0;
        const int bw = visible(b.bottom) ? b.bottom.width : 0;
        const RoundBox outer(pos.width, pos.height, b.radius);
        if (outer.rounded() && (lw > 0 || tw > 0 || rw > 0 || bw > 0)) {
            // Rounded: the ring between the outer corners and the inner
            // ones (the radii less the border's widths); the corners'
            // bands take the top's and the bottom's colours.
            const RoundBox inner(pos.width - lw - rw, pos.height - tw - bw, b.radius, lw, tw, rw, bw);
            auto ring = [&outer, &inner, lw, tw](double px, double py) {
                return outer.inside(px, py) && !(px > lw && py > tw && inner.inside(px - lw, py - tw));
            };
            const int top = std::min(std::max(outer.top_band(), tw), pos.height);
            const int bottom = std::min(std::max(outer.bottom_band(), bw), pos.height - top);
            const litehtml::web_color top_colour = tw > 0 ? colour(b.top, true) : colour(lw > 0 ? b.left : b.right, lw > 0);
            const litehtml::web_color bottom_colour =
                bw > 0 ? colour(b.bottom, false) : colour(rw > 0 ? b.right : b.left, rw == 0);
            coverage_paint(dc, pos.x, pos.y, pos.width, top, top_colour, ring);
            const int from = pos.height - bottom;
            coverage_paint(dc, pos.x, pos.y + from, pos.width, bottom, bottom_colour,
                           [&ring, from](double px, double py) { return ring(px, py + from); });
            const int middle = pos.height - top - bottom;
            if (lw > 0)
                fill(dc, pos.x, pos.y + top, lw, middle, colour(b.left, true));
            if (rw > 0)
                fill(dc, pos.x + pos.width - rw, pos.y + top, rw, middle, colour(b.right, false));
            return;
        }
        if (visible(b.top))
            fill(dc, pos.x, pos.y, pos.width, b.top.width, colour(b.top, true));
        if (visible(b.bottom))
            fill(dc, pos.x, pos.y + pos.height - b.bottom.width, pos.width, b.bottom.width, colour(b.bottom, false));
        if (visible(b.left))
            fill(dc, pos.x, pos.y, b.left.width, pos.height, colour(b.left, true));
        if (visible(b.right))
            fill(dc, pos.x + pos.width - b.right.width, pos.y, b.right.width, pos.height, colour(b.right, false));
    }

    void set_caption(const litehtml::tchar_t*) override {}
    void set_base_url(const litehtml::tchar_t*) override {}
    void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}

    void on_anchor_click(const litehtml::tchar_t* url, const litehtml::element::ptr&) override
    {
        st_.clicked = url ? url : "";
        st_.clicked_set = true;
    }

    void set_cursor(const litehtml::tchar_t*) override {}

    void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override
    {
        bool start = true;
        for (char& c : text) {
            const unsigned char u = static_cast<unsigned char>(c);
            if (tt == litehtml::text_transform_uppercase)
                c = static_cast<char>(std::toupper(u));
            else if (tt == litehtml::text_transform_lowercase)
                c = static_cast<char>(std::tolower(u));
            else if (tt == litehtml::text_transform_capitalize && start)
                c = static_cast<char>(std::toupper(u));
            start = u == ' ';
        }
    }

    void import_css(litehtml::tstring& text, const litehtml::tstring& url, litehtml::tstring&) override
    {
        text.clear();
        const HtmlAddress a = html_address_decide(url, HtmlAddressUse::style, st_.policy);
        std::string bytes;
        if (a.kind == HtmlAddressKind::refused || !html_address_read(a, st_.policy, bytes))
            return;
        // An imported sheet imports nothing further.
        html_tree_css_clean(bytes, true);
        for (size_t at = 0; (at = bytes.find("@import", at)) != std::string::npos;)
            bytes.replace(at, 7, "@ignore");
        text = bytes;
    }

    void set_clip(const litehtml::position& pos, const litehtml::border_radiuses&, bool, bool) override
    {
        if (!draw_dc)
            return;
        clips_.push_back(pf_save_dc(draw_dc));
        pf_intersect_clip_rect(draw_dc, pos.x, pos.y, pos.x + pos.width, pos.y + pos.height);
    }

    void del_clip() override
    {
        if (!draw_dc || clips_.empty())
            return;
        pf_restore_dc(draw_dc, clips_.back());
        clips_.pop_back();
    }

    void get_client_rect(litehtml::position& client) const override
    {
        client.x = 0;
        client.y = 0;
        client.width = st_.laid_width();
        client.height = std::max(1, static_cast<int>(st_.viewport_height / st_.scale()));
    }

    std::shared_ptr<litehtml::element> create_element(const litehtml::tchar_t* tag, const litehtml::string_map&,
                                                      const std::shared_ptr<litehtml::document>& doc) override;

    void get_media_features(litehtml::media_features& media) const override
    {
        media.type = litehtml::media_type_screen;
        media.width = st_.laid_width();
        media.height = std::max(1, static_cast<int>(st_.viewport_height / st_.scale()));
        media.device_width = media.width;
        media.device_height = media.height;
        media.color = 8;
        media.color_index = 0;
        media.monochrome = 0;
        media.resolution = dpi_;
    }

    void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override
    {
        language = "en";
        culture.clear();
    }

    void split_text(const char* text, const std::function<void(const litehtml::tchar_t*)>& on_word,
                    const std::function<void(const litehtml::tchar_t*)>& on_space) override
    {
        // Words between blanks, cut further as breaks_alone and the length
        // rule say.
        std::string word;
        int chars = 0;
        auto flush = [&] {
            if (!word.empty())
                on_word(word.c_str());
            word.clear();
            chars = 0;
        };
        const size_t n = std::strlen(text);
        size_t i = 0;
        while (i < n) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            len = std::min(len, n - i);
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
                flush();
                const char space[2] = {static_cast<char>(c), 0};
                on_space(space);
                i += 1;
                continue;
            }
            uint32_t cp = c;
            if (len == 2)
                cp = (c & 0x1Fu) << 6 | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
            else if (len == 3)
                cp = (c & 0x0Fu) << 12 | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6 |
                     (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
            else if (len == 4)
                cp = (c & 0x07u) << 18 | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 12 |
                     (static_cast<unsigned char>(text[i + 2]) & 0x3Fu) << 6 |
                     (static_cast<unsigned char>(text[i + 3]) & 0x3Fu);
            if (breaks_alone(cp)) {
                flush();
                word.assign(text + i, len);
                flush();
            } else {
                word.append(text + i, len);
                if (++chars >= 30)
                    flush();
            }
            i += len;
        }
        flush();
    }

    // The picture of an address, or null when it was not asked for, failed
    // or is still on its way.
    const ViewPicture* picture(const std::string& address) const
    {
        auto found = st_.pictures.find(address);
        return found == st_.pictures.end() ? nullptr : found->second.get();
    }

    void picture_load(const std::string& address)
    {
        if (st_.pictures.count(address))
            return;
        st_.asked.push_back(address);
        auto picture = std::make_unique<ViewPicture>();
        const HtmlAddress a = html_address_decide(address, HtmlAddressUse::image, st_.policy);
        if (a.kind == HtmlAddressKind::remote) {
            if (st_.post && st_.fetch && static_cast<int>(st_.fetch->waiting.size()) < st_.policy.remote_fetches_max) {
                std::lock_guard<std::mutex> guard(st_.fetch->lock);
                st_.fetch->waiting.push_back(a.name);
                remote_[a.name] = address;
            }
        } else if (a.kind != HtmlAddressKind::refused) {
            std::string bytes;
            if (html_address_read(a, st_.policy, bytes))
                picture_decode(bytes, st_.policy.image_pixels_max, *picture);
        }
        st_.pictures[address] = std::move(picture);
    }

    // A fetched picture arrived (GUI thread).
    void picture_arrived(const std::string& fetched, const std::string& bytes)
    {
        auto found = remote_.find(fetched);
        if (found == remote_.end())
            return;
        auto& slot = st_.pictures[found->second];
        slot = std::make_unique<ViewPicture>();
        picture_decode(bytes, st_.policy.image_pixels_max, *slot);
    }

    void remote_clear() { remote_.clear(); }

    static bool is_gradient(const char* address) { return std::strncmp(address, "kx-gradient-", 12) == 0; }

    // A linear gradient over box, painted within clip: along the axis
    // nearest its angle (a slanted gradient runs straight down or across),
    // each stretch between two stops shaded by the DC's gradient fill, the
    // end colours carried on to the clip's edges.
    static void gradient_draw(HDC dc, const HtmlGradient& g, const litehtml::position& box,
                              const litehtml::position& clip)
    {
        if (clip.width <= 0 || clip.height <= 0 || g.stops.size() < 2)
            return;
        const int quarter = static_cast<int>(std::lround(g.angle / 90.0)) % 4;
        const bool across = quarter == 1 || quarter == 3;
        const bool reversed = quarter == 0 || quarter == 3;
        const int start = across ? box.x : box.y;
        const int length = std::max(1, across ? box.width : box.height);
        // Each stop's place along the line, in order (CSS's rules: the first
        // and last default to the ends, others spread evenly, none before
        // the one ahead of it).
        const size_t n = g.stops.size();
        std::vector<double> at(n, -1);
        for (size_t i = 0; i < n; ++i) {
            const HtmlGradient::Stop& s = g.stops[i];
            if (s.kind == HtmlGradient::Stop::fraction)
                at[i] = s.at * length;
            else if (s.kind == HtmlGradient::Stop::pixels)
                at[i] = s.at;
        }
        if (at[0] < 0)
            at[0] = 0;
        if (at[n - 1] < 0)
            at[n - 1] = length;
        for (size_t i = 1; i < n; ++i) {
            if (at[i] >= 0) {
                at[i] = std::max(at[i], at[i - 1]);
                continue;
            }
            size_t j = i;
            while (at[j] < 0)
                ++j;
            for (size_t k = i; k < j; ++k)
                at[k] = at[i - 1] + (at[j] - at[i - 1]) * static_cast<double>(k - i + 1) / static_cast<double>(j - i + 1);
        }
        const int lo = across ? clip.x : clip.y;
        const int hi = lo + (across ? clip.width : clip.height);
        // A place along the line in drawing units, the line's direction
        // taken into account.
        const auto place = [&](double along) {
            const double v = reversed ? start + length - along : start + along;
            return static_cast<int>(std::lround(std::max<double>(lo, std::min<double>(hi, v))));
        };
        const auto vertex = [&](int along_at, int cross_at, uint32_t rgb) {
            PfTriVertex v;
            v.x = across ? along_at : cross_at;
            v.y = across ? cross_at : along_at;
            v.red = static_cast<uint16_t>((rgb >> 16 & 0xFF) << 8);
            v.green = static_cast<uint16_t>((rgb >> 8 & 0xFF) << 8);
            v.blue = static_cast<uint16_t>((rgb & 0xFF) << 8);
            return v;
        };
        const int cross_lo = across ? clip.y : clip.x;
        const int cross_hi = cross_lo + (across ? clip.height : clip.width);
        const auto band = [&](int a, uint32_t ca, int b, uint32_t cb) {
            if (a > b) {
                std::swap(a, b);
                std::swap(ca, cb);
            }
            if (b <= a)
                return;
            const PfTriVertex v[2] = {vertex(a, cross_lo, ca), vertex(b, cross_hi, cb)};
            PfGradientRect r;
            r.upper_left = 0;
            r.lower_right = 1;
            pf_gradient_fill(dc, v, 2, &r, 1, across ? PF_GRADIENT_FILL_RECT_H : PF_GRADIENT_FILL_RECT_V);
        };
        const int saved = pf_save_dc(dc);
        pf_intersect_clip_rect(dc, clip.x, clip.y, clip.x + clip.width, clip.y + clip.height);
        const int first_edge = reversed ? hi : lo;
        const int last_edge = reversed ? lo : hi;
        band(first_edge, g.stops[0].rgb, place(at[0]), g.stops[0].rgb);
        for (size_t i = 0; i + 1 < n; ++i)
            band(place(at[i]), g.stops[i].rgb, place(at[i + 1]), g.stops[i + 1].rgb);
        band(place(at[n - 1]), g.stops[n - 1].rgb, last_edge, g.stops[n - 1].rgb);
        pf_restore_dc(dc, saved);
    }
    // The DPI media queries see.
    int dpi() const { return dpi_; }
    void dpi_set(int dpi) { dpi_ = dpi; }

private:
    HtmlView::State& st_;
    HDC measure_;
    int dpi_ = 96;
    std::vector<int32_t> clips_;
    // A word's UTF-16 and advances while it is measured or drawn, kept to
    // spare an allocation per word.
    std::u16string wide_;
    std::vector<int32_t> advances_;
    std::map<std::string, std::string> remote_; // fetched address -> address in the document
};

// A picture that is missing shows its alt text in a thin frame, sized to
// the text when the document gives no size.
// A table cell: the table's cellpadding, carried on the cell by the tree's
// writer, is a presentational hint. It goes into the cell's style after the
// master sheet and before the document's style sheets and style attribute,
// so that an author's padding wins over it, as in browsers.
class ViewCell final : public litehtml::el_td {
public:
    explicit ViewCell(const std::shared_ptr<litehtml::document>& doc) : litehtml::el_td(doc) {}

    void parse_attributes() override
    {
        if (const char* padding = get_attr(HTML_TREE_CELL_PADDING))
            m_style.add_property("padding", padding, nullptr, false, this);
        litehtml::el_td::parse_attributes();
    }
};

class ViewImage final : public litehtml::el_image {
public:
    explicit ViewImage(const std::shared_ptr<litehtml::document>& doc) : litehtml::el_image(doc) {}

    int render(int x, int y, int max_width, bool second_pass) override
    {
        const int outer = litehtml::el_image::render(x, y, max_width, second_pass);
        litehtml::position& pos = get_position();
        if (present() || pos.width > 0 || pos.height > 0)
            return outer;
        const char* alt = get_attr("alt", "");
        if (!*alt)
            return outer;
        litehtml::font_metrics fm;
        const litehtml::uint_ptr font = get_font(&fm);
        pos.width = std::min(get_document()->container()->text_width(alt, font) + 4, std::max(max_width, 8));
        pos.height = fm.height + 4;
        return outer + pos.width;
    }

    void draw(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip) override
    {
        if (present()) {
            litehtml::el_image::draw(hdc, x, y, clip);
            return;
        }
        litehtml::position pos = get_position();
        pos.x += x;
        pos.y += y;
        if (pos.width < 2 || pos.height < 2)
            return;
        const HDC dc = static_cast<HDC>(hdc);
        const litehtml::web_color grey(160, 160, 160);
        fill(dc, pos.x, pos.y, pos.width, 1, grey);
        fill(dc, pos.x, pos.y + pos.height - 1, pos.width, 1, grey);
        fill(dc, pos.x, pos.y, 1, pos.height, grey);
        fill(dc, pos.x + pos.width - 1, pos.y, 1, pos.height, grey);
        const char* alt = get_attr("alt", "");
        if (!*alt)
            return;
        const int saved = pf_save_dc(dc);
        pf_intersect_clip_rect(dc, pos.x + 1, pos.y + 1, pos.x + pos.width - 1, pos.y + pos.height - 1);
        litehtml::position text = pos;
        text.x += 2;
        text.y += 2;
        get_document()->container()->draw_text(hdc, alt, get_font(), get_color("color", true, litehtml::web_color(0, 0, 0)),
                                               text);
        pf_restore_dc(dc, saved);
    }

private:
    bool present()
    {
        const char* src = get_attr("src", "");
        auto* c = static_cast<ViewContainer*>(get_document()->container());
        const ViewPicture* p = *src ? c->picture(src) : nullptr;
        return p && p->ok;
    }
};

std::shared_ptr<litehtml::element> ViewContainer::create_element(const litehtml::tchar_t* tag,
                                                                 const litehtml::string_map&,
                                                                 const std::shared_ptr<litehtml::document>& doc)
{
    if (tag && std::strcmp(tag, "img") == 0)
        return std::make_shared<ViewImage>(doc);
    if (tag && (std::strcmp(tag, "td") == 0 || std::strcmp(tag, "th") == 0))
        return std::make_shared<ViewCell>(doc);
    return nullptr;
}

// --- State -----------------------------------------------------------------

HtmlView::State::~State()
{
    fetch_stop();
    doc.reset();
    pictures.clear();
    container.reset();
}

void HtmlView::State::fetch_stop()
{
    if (!fetch)
        return;
    fetch->cancelled.store(true);
    ThreadHandle thread = 0;
    {
        std::lock_guard<std::mutex> guard(fetch->lock);
        thread = fetch->thread;
        fetch->thread = 0;
    }
    if (thread) {
        thread_wait(thread);
        thread_handle_close(thread);
    }
    fetch.reset();
}

void HtmlView::State::fetched()
{
    if (!fetch || !doc)
        return;
    std::map<std::string, std::string> arrived;
    {
        std::lock_guard<std::mutex> guard(fetch->lock);
        arrived.swap(fetch->arrived);
    }
    for (const auto& kv : arrived)
        container->picture_arrived(kv.first, kv.second);
    // The pictures change sizes: lay out again.
    doc->render(laid_width());
    reorder();
    if (changed)
        changed();
}

namespace {

litehtml::context& master_context()
{
    static litehtml::context* context = [] {
        auto* c = new litehtml::context;
        c->load_master_stylesheet(html_view_master_css());
        return c;
    }();
    return *context;
}

} // namespace

void HtmlView::State::engine_load()
{
    fetch_stop();
    by_node.clear();
    by_node_built = false;
    draw_hidden.clear();
    doc.reset();
    pictures.clear();
    asked.clear();
    if (!container)
        container = std::make_unique<ViewContainer>(*this);
    container->remote_clear();
    scroll_x = 0;
    scroll_y = 0;
    fetch = std::make_shared<FetchQueue>();
    fetch->user_agent = policy.user_agent;
    fetch->bytes_max = policy.remote_bytes_max;
    fetch->timeout_ms = policy.remote_timeout_ms;
    fetch->post = post;
    map_valid = false;
    map.clear();
    sel_anchor = 0;
    sel_focus = 0;
    engine_html.clear();
    tree.serialize(engine_html, HTML_TREE_NIDS | HTML_TREE_QUIRKS);
    std::unique_ptr<litehtml::css> user;
    if (!user_css.empty()) {
        user = std::make_unique<litehtml::css>();
        std::string css = user_css;
        html_tree_css_clean(css, true);
        user->parse_stylesheet(css.c_str(), nullptr, nullptr, litehtml::media_query_list::ptr());
        user->sort_selectors();
    }
    doc = litehtml::document::createFromUTF8(engine_html.c_str(), container.get(), &master_context(), user.get());
    bidi = false;
    for (const HtmlDocNode& n : tree.nodes) {
        if (n.attribute("dir")) {
            bidi = true;
            break;
        }
        for (size_t i = 0; i + 1 < n.text.size() && !bidi; ++i) {
            // UTF-8 lead bytes of U+0590 to U+08FF, and of the presentation
            // forms and the scripts beyond the BMP that run right to left.
            const unsigned char c = static_cast<unsigned char>(n.text[i]);
            bidi = (c >= 0xD6 && c <= 0xDF) || c == 0xE0 ||
                   (c == 0xEF && static_cast<unsigned char>(n.text[i + 1]) >= 0xAC) || c == 0xF0;
        }
        if (bidi)
            break;
    }
    if (doc) {
        doc->render(laid_width());
        reorder();
    }
    // Remote pictures the layout asked for go to the worker.
    bool start = false;
    {
        std::lock_guard<std::mutex> guard(fetch->lock);
        start = !fetch->waiting.empty() && post;
        fetch->running = start;
    }
    if (start) {
        std::weak_ptr<FetchQueue> weak = fetch;
        HtmlView::State* self = this;
        fetch->done = [self, weak] {
            if (auto q = weak.lock())
                if (self->fetch == q)
                    self->fetched();
        };
        auto* holder = new std::shared_ptr<FetchQueue>(fetch);
        const ThreadHandle thread = thread_create(fetch_worker, holder, 0, 0);
        if (!thread) {
            delete holder;
        } else {
            std::lock_guard<std::mutex> guard(fetch->lock);
            fetch->thread = thread;
        }
    }
}

// --- HtmlView --------------------------------------------------------------

HtmlView::HtmlView() : state_(std::make_shared<State>()) {}

HtmlView::~HtmlView() = default;

void HtmlView::policy_set(const HtmlLoadPolicy& policy) { state_->policy = policy; }
const HtmlLoadPolicy& HtmlView::policy() const { return state_->policy; }
void HtmlView::post_to_gui_set(PostToGui post) { state_->post = std::move(post); }
void HtmlView::on_changed_set(std::function<void()> changed) { state_->changed = std::move(changed); }
void HtmlView::user_css_set(const std::string& css) { state_->user_css = css; }
void HtmlView::device_dpi_set(int dpi)
{
    State& st = *state_;
    st.device_dpi = std::max(0, std::min(dpi, 4800));
    // The document's engine objects belong to the container: both go,
    // and the next load makes them for the new device.
    st.fetch_stop();
    st.by_node.clear();
    st.by_node_built = false;
    st.draw_hidden.clear();
    st.doc.reset();
    st.container.reset();
}

int HtmlView::device_layout_begin(int dpi, int width, int viewport_height)
{
    State& st = *state_;
    if (!st.doc || !st.container)
        return 0;
    if (!st.before.active) {
        State::Before& b = st.before;
        b.zoom = st.zoom;
        b.device_scale = st.device_scale;
        b.dpi = st.container->dpi();
        b.width = st.width;
        b.viewport_height = st.viewport_height;
        b.scroll_x = st.scroll_x;
        b.scroll_y = st.scroll_y;
        b.sel_anchor = st.sel_anchor;
        b.sel_focus = st.sel_focus;
        b.active = true;
    }
    // The paper shows neither the pointer's hover nor the selection.
    litehtml::position::vector boxes;
    if (st.doc->on_mouse_leave(boxes))
        st.relayout_needed();
    st.sel_anchor = st.sel_focus = 0;
    dpi = std::max(1, std::min(dpi, 4800));
    if (dpi != st.container->dpi()) {
        st.container->dpi_set(dpi);
        st.relayout_needed();
    }
    st.device_scale = dpi / 96.0;
    st.zoom = 1.0;
    st.scroll_x = st.scroll_y = 0;
    viewport_height_set(viewport_height);
    return layout(width);
}

void HtmlView::device_layout_end()
{
    State& st = *state_;
    if (!st.before.active)
        return;
    const State::Before b = st.before;
    st.before.active = false;
    for (litehtml::element* e : st.draw_hidden)
        e->skip(false);
    st.draw_hidden.clear();
    if (st.container && b.dpi != st.container->dpi()) {
        st.container->dpi_set(b.dpi);
        st.relayout_needed();
    }
    st.device_scale = b.device_scale;
    st.zoom = b.zoom;
    st.viewport_height = b.viewport_height;
    (void)layout(b.width);
    scroll_to(b.scroll_x, b.scroll_y);
    st.sel_anchor = b.sel_anchor;
    st.sel_focus = b.sel_focus;
}

void HtmlView::load(const std::string& html)
{
    state_->tree.parse(html);
    state_->engine_load();
}

void HtmlView::load_tree(const HtmlDocTree& tree)
{
    state_->tree = tree;
    state_->engine_load();
}

const HtmlDocTree& HtmlView::tree() const { return state_->tree; }
std::string HtmlView::title() const { return state_->tree.title(); }
const std::string& HtmlView::engine_html() const { return state_->engine_html; }

int HtmlView::layout(int width)
{
    State& st = *state_;
    st.width = std::max(1, std::min(width, 100000));
    if (st.doc && (st.laid_at_width != st.laid_width() || st.laid_at_viewport != st.laid_viewport())) {
        st.doc->media_changed();
        st.doc->render(st.laid_width());
        st.reorder();
    }
    scroll_to(st.scroll_x, st.scroll_y);
    return height();
}

void HtmlView::viewport_height_set(int height) { state_->viewport_height = std::max(1, std::min(height, 100000)); }

int HtmlView::width() const { return state_->width; }

int HtmlView::height() const
{
    const State& st = *state_;
    if (!st.doc)
        return 0;
    const double h = st.doc->height() * st.scale();
    return static_cast<int>(std::min(h, static_cast<double>(VIEW_HEIGHT_MAX)));
}

void HtmlView::zoom_set(double zoom)
{
    state_->zoom = std::max(0.1, std::min(zoom, 10.0));
    layout(state_->width);
}

double HtmlView::zoom() const { return state_->zoom; }

void HtmlView::scroll_to(int x, int y)
{
    State& st = *state_;
    const int doc_w = st.doc ? static_cast<int>(st.doc->width() * st.scale()) : 0;
    st.scroll_x = std::max(0, std::min(x, doc_w - st.width));
    st.scroll_y = std::max(0, std::min(y, height() - st.viewport_height));
}

int HtmlView::scroll_x() const { return state_->scroll_x; }
int HtmlView::scroll_y() const { return state_->scroll_y; }

namespace {

// How far past the clip, above and below, the engine is still asked to
// paint (in its drawing units): more than any glyph reaches out of its box.
constexpr int DRAW_BAND_SLACK = 256;

void band_widen(litehtml::position& band)
{
    band.x = -VIEW_HEIGHT_MAX;
    band.width = 2 * VIEW_HEIGHT_MAX;
    band.y -= DRAW_BAND_SLACK;
    band.height = std::min(band.height + 2 * DRAW_BAND_SLACK, 2 * VIEW_HEIGHT_MAX);
}

} // namespace

void HtmlView::draw(HDC dc, int x, int y, const PfRect& clip)
{
    State& st = *state_;
    if (!st.doc || !dc || clip.right <= clip.left || clip.bottom <= clip.top)
        return;
    const int saved = pf_save_dc(dc);
    pf_intersect_clip_rect(dc, clip.left, clip.top, clip.right, clip.bottom);
    // Zoom: the document's units scaled to the device's around the view's
    // origin.
    const double z = st.scale();
    // What the engine is asked to paint: the boxes that meet the clip, in
    // the units it draws in (device pixels at scale 1, the document's
    // units scaled). Asking for the whole document would cost a large
    // message every word of it on each paint. The band reaches past the
    // clip, and across the whole width, so that what a word or a list
    // marker draws outside its box (a glyph's overhang, a marker left of
    // its item) still comes in: the device's clip alone decides pixels.
    litehtml::position band;
    if (z != 1.0) {
        pf_set_map_mode(dc, PF_MM_ANISOTROPIC);
        pf_set_window_ext_ex(dc, 1000, 1000, nullptr);
        pf_set_viewport_ext_ex(dc, static_cast<int>(z * 1000), static_cast<int>(z * 1000), nullptr);
        pf_set_viewport_org_ex(dc, x, y, nullptr);
        band.y = static_cast<int>(std::floor((clip.top - y) / z));
        band.height = static_cast<int>(std::ceil((clip.bottom - clip.top) / z)) + 2;
        const int sx = static_cast<int>(st.scroll_x / z);
        const int sy = static_cast<int>(st.scroll_y / z);
        st.container->origin_x = -sx;
        st.container->origin_y = -sy;
        band_widen(band);
        st.container->draw_dc = dc;
        st.doc->draw(static_cast<litehtml::uint_ptr>(dc), -sx, -sy, &band);
    } else {
        band.y = clip.top;
        band.height = clip.bottom - clip.top;
        st.container->origin_x = x - st.scroll_x;
        st.container->origin_y = y - st.scroll_y;
        band_widen(band);
        st.container->draw_dc = dc;
        st.doc->draw(static_cast<litehtml::uint_ptr>(dc), x - st.scroll_x, y - st.scroll_y, &band);
    }
    st.container->draw_dc = 0;
    // The selection, over the document.
    if (st.sel_anchor != st.sel_focus) {
        const HtmlLayoutMap& m = layout_map();
        for (const HtmlLayoutMap::Box& b : m.range_boxes(st.sel_anchor, st.sel_focus)) {
            PfRect r;
            if (z != 1.0) {
                r.left = b.x - static_cast<int>(st.scroll_x / z);
                r.top = b.y - static_cast<int>(st.scroll_y / z);
            } else {
                r.left = x - st.scroll_x + b.x;
                r.top = y - st.scroll_y + b.y;
            }
            r.right = r.left + std::max(1, b.width);
            r.bottom = r.top + b.height;
            pf_invert_rect(dc, r);
        }
    }
    pf_restore_dc(dc, saved);
}

namespace {

// The document point under a view point.
void doc_point(const HtmlView::State& st, int x, int y, int& dx, int& dy)
{
    dx = static_cast<int>((x + st.scroll_x) / st.scale());
    dy = static_cast<int>((y + st.scroll_y) / st.scale());
}

} // namespace

HtmlViewHit HtmlView::hit(int x, int y)
{
    HtmlViewHit out;
    State& st = *state_;
    if (!st.doc || !st.doc->root())
        return out;
    int dx;
    int dy;
    doc_point(st, x, y, dx, dy);
    litehtml::element::ptr el = st.doc->root()->get_element_by_point(dx, dy, x, y);
    for (; el; el = el->parent()) {
        const char* nid = el->get_attr("data-nid");
        if (nid && out.node < 0)
            out.node = std::atoi(nid);
        const char* tag = el->get_tagName();
        if (out.link.empty() && tag && std::strcmp(tag, "a") == 0) {
            const char* href = el->get_attr("href");
            if (href)
                out.link = href;
        }
        const char* title = el->get_attr("title");
        if (out.title.empty() && title)
            out.title = title;
    }
    const HtmlLayoutMap& m = layout_map();
    if (!m.empty()) {
        out.index = m.index_at(dx, dy);
        int32_t node = -1;
        int32_t offset = 0;
        if (m.node_of(out.index, node, offset) && node >= 0 && static_cast<size_t>(node) < st.tree.nodes.size() &&
            st.tree.nodes[static_cast<size_t>(node)].is_text()) {
            out.text_node = node;
            out.text_offset = offset;
        }
    }
    return out;
}

bool HtmlView::mouse_move(int x, int y, HtmlViewHit* hit_out)
{
    State& st = *state_;
    if (!st.doc)
        return false;
    int dx;
    int dy;
    doc_point(st, x, y, dx, dy);
    litehtml::position::vector boxes;
    const bool changed = st.doc->on_mouse_over(dx, dy, x, y, boxes);
    st.relayout_needed();
    if (hit_out)
        *hit_out = hit(x, y);
    return changed;
}

void HtmlView::mouse_leave()
{
    if (!state_->doc)
        return;
    litehtml::position::vector boxes;
    state_->doc->on_mouse_leave(boxes);
    state_->relayout_needed();
}

bool HtmlView::click(int x, int y, HtmlViewClick& out)
{
    State& st = *state_;
    out = HtmlViewClick();
    if (!st.doc)
        return false;
    int dx;
    int dy;
    doc_point(st, x, y, dx, dy);
    litehtml::position::vector boxes;
    st.clicked_set = false;
    st.doc->on_lbutton_down(dx, dy, x, y, boxes);
    st.doc->on_lbutton_up(dx, dy, x, y, boxes);
    st.relayout_needed();
    const HtmlViewHit h = hit(x, y);
    if (!st.clicked_set)
        return false;
    out.address = st.clicked;
    out.decision = html_address_decide(st.clicked, HtmlAddressUse::click, st.policy);
    out.node = h.node;
    return true;
}

const HtmlLayoutMap& HtmlView::layout_map()
{
    State& st = *state_;
    if (!st.map_valid) {
        html_layout_map_build(st.doc, st.tree, st.map);
        st.map_valid = true;
    }
    return st.map;
}

void HtmlView::view_to_document(int x, int y, int32_t& dx, int32_t& dy) const
{
    int ix;
    int iy;
    doc_point(*state_, x, y, ix, iy);
    dx = ix;
    dy = iy;
}

void HtmlView::document_to_view(int32_t dx, int32_t dy, int& x, int& y) const
{
    const State& st = *state_;
    x = static_cast<int>(dx * st.scale()) - st.scroll_x;
    y = static_cast<int>(dy * st.scale()) - st.scroll_y;
}

namespace {

// Every element's node number (its data-nid) into the index, depth first
// with a stack of its own, so that a deep document cannot exhaust the
// call stack.
void nodes_index(litehtml::element* root, std::unordered_map<int32_t, litehtml::element*>& out)
{
    std::vector<litehtml::element*> stack;
    if (root)
        stack.push_back(root);
    while (!stack.empty()) {
        litehtml::element* e = stack.back();
        stack.pop_back();
        if (const char* own = e->get_attr("data-nid")) {
            char* end = nullptr;
            const long n = std::strtol(own, &end, 10);
            if (end != own && *end == '\0' && n >= 0 && n <= INT32_MAX)
                out.emplace(static_cast<int32_t>(n), e);
        }
        const int count = static_cast<int>(e->get_children_count());
        for (int i = count - 1; i >= 0; --i)
            if (litehtml::element* c = e->get_child(i).get())
                stack.push_back(c);
    }
}

} // namespace

litehtml::element* HtmlView::State::element_of(int32_t node)
{
    if (!doc || !doc->root() || node < 0)
        return nullptr;
    if (!by_node_built) {
        nodes_index(doc->root().get(), by_node);
        by_node_built = true;
    }
    const auto found = by_node.find(node);
    return found == by_node.end() ? nullptr : found->second;
}

void HtmlView::nodes_draw_hidden_set(const std::vector<int32_t>& nodes, bool hidden)
{
    State& st = *state_;
    for (const int32_t node : nodes) {
        litehtml::element* e = st.element_of(node);
        if (!e)
            continue;
        if (hidden && !e->skip()) {
            e->skip(true);
            st.draw_hidden.insert(e);
        } else if (!hidden && st.draw_hidden.erase(e) > 0) {
            e->skip(false);
        }
    }
}

bool HtmlView::element_box(int32_t node, int32_t& x, int32_t& y, int32_t& width, int32_t& height) const
{
    litehtml::element* e = state_->element_of(node);
    if (!e || !e->is_visible())
        return false;
    const litehtml::position p = e->get_placement();
    x = p.x - e->get_paddings().left - e->get_borders().left;
    y = p.y - e->get_paddings().top - e->get_borders().top;
    width = p.width + e->get_paddings().width() + e->get_borders().width();
    height = p.height + e->get_paddings().height() + e->get_borders().height();
    return true;
}

int32_t HtmlView::index_at(int x, int y)
{
    int32_t dx;
    int32_t dy;
    view_to_document(x, y, dx, dy);
    return layout_map().index_at(dx, dy);
}

void HtmlView::selection_set(int32_t anchor, int32_t focus)
{
    const HtmlLayoutMap& m = layout_map();
    state_->sel_anchor = m.caret_floor(anchor);
    state_->sel_focus = m.caret_floor(focus);
}

int32_t HtmlView::selection_anchor() const { return state_->sel_anchor; }
int32_t HtmlView::selection_focus() const { return state_->sel_focus; }
bool HtmlView::selection_empty() const { return state_->sel_anchor == state_->sel_focus; }

void HtmlView::select_all()
{
    const HtmlLayoutMap& m = layout_map();
    state_->sel_anchor = 0;
    state_->sel_focus = m.size();
}

std::u16string HtmlView::selection_text()
{
    const HtmlLayoutMap& m = layout_map();
    int32_t a = std::max(0, std::min(state_->sel_anchor, m.size()));
    int32_t b = std::max(0, std::min(state_->sel_focus, m.size()));
    if (a > b)
        std::swap(a, b);
    std::u16string out = m.text.substr(static_cast<size_t>(a), static_cast<size_t>(b - a));
    // Pictures have no text.
    out.erase(std::remove(out.begin(), out.end(), u'\xFFFC'), out.end());
    return out;
}

int HtmlView::pending_fetches() const
{
    const State& st = *state_;
    if (!st.fetch)
        return 0;
    std::lock_guard<std::mutex> guard(st.fetch->lock);
    return static_cast<int>(st.fetch->waiting.size()) + (st.fetch->running ? 1 : 0);
}

std::vector<std::string> HtmlView::images_asked() const { return state_->asked; }

bool HtmlView::picture_bytes(const std::string& address, std::string& out) const
{
    out.clear();
    const auto found = state_->pictures.find(address);
    if (found == state_->pictures.end() || !found->second || !found->second->ok)
        return false;
    out = found->second->bytes;
    return !out.empty();
}

} // namespace kx
