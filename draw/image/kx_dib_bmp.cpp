// BMP bytes and files, the program's bitmap resources, GDI bitmaps and the
// clipboard: every way bytes come into a DIB from outside. Each ends in
// is_well_formed, so what it leaves is either empty or a picture whose
// header, table and rows lie inside its bytes.

#include "core/runtime/kx_resource.h"
#include "draw/image/kx_dib.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_narrow_path.h"
#include "files/paths/kx_path.h"
#include "platform/gdi/pf_gdi.h"
#include "system/clipboard/kx_clipboard.h"
#include "system/gdi/kx_gdi.h"

#include <cstring>

namespace kx {

namespace {

constexpr int k_file_header = 14;

uint32_t read_u32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

void write_u32(char* p, uint32_t v)
{
    p[0] = char(v);
    p[1] = char(v >> 8);
    p[2] = char(v >> 16);
    p[3] = char(v >> 24);
}

// The largest .BMP file a well-formed picture can need, with room for what
// writers put after the rows (a colour profile): a file beyond it is
// refused before it is read.
constexpr int64_t k_bmp_file_limit = DIB_PIXEL_LIMIT * 4 + (int64_t(1) << 20);

// Where the file header says the rows begin, as an offset into the packed
// DIB behind it, when that leaves a gap after the colour table: some
// writers align the rows. 0 when the rows follow the table.
int64_t row_gap_end(uint32_t file_offset, const DIB& dib)
{
    const int64_t at = int64_t(file_offset) - k_file_header;
    return at > dib.bits_offset() && at < dib.data.length ? at : 0;
}

// Cuts the gap between the colour table and the rows the file header points
// to, so that the rows follow the table as in a packed DIB.
bool rows_close_up(DIB& dib, uint32_t file_offset)
{
    const int64_t end = row_gap_end(file_offset, dib);
    if (end == 0)
        return true;
    const int start = dib.bits_offset();
    return dib.data.replace(start, static_cast<int>(end - start), nullptr, 0);
}

} // namespace

// --- BMP bytes and files ---

bool DIB::from_bmp_bytes(const void* bytes, int n)
{
    const auto* p = static_cast<const uint8_t*>(bytes);
    if (!p || n <= k_file_header || p[0] != 'B' || p[1] != 'M') {
        clear();
        return false;
    }
    if (!set_bytes(p + k_file_header, n - k_file_header) || !rows_close_up(*this, read_u32(p + 10)) || !validate() ||
        !is_well_formed()) {
        clear();
        return false;
    }
    return true;
}

bool DIB::load_bmp_file_w(const String& path)
{
    clear();
    String full = path;
    if (full.length < 2)
        return false;
    // False also for a path that is absolute already: it is used as it is.
    (void)path_absolute_from_app_w(full);
    if (path_extension_index_w(full.data_w()) < 0)
        full.append_bytes(u".bmp", 8);
    // The file's own size, not the size its header claims, decides what is
    // read; a file no picture could need is not read at all.
    const int64_t size = file_size_w(full.data_w());
    if (size <= k_file_header || size > k_bmp_file_limit)
        return false;
    String bytes;
    if (file_read_string_w(full.data_w(), bytes) != 0)
        return false;
    return from_bmp_bytes(bytes.data, bytes.length);
}

bool DIB::load_bmp_file(const String& path)
{
    String wide;
    if (!path_to_wide(path, wide, 0)) {
        clear();
        return false;
    }
    return load_bmp_file_w(wide);
}

bool DIB::bmp_file_bytes(String& out) const
{
    out.clear();
    if (is_empty() || data.length > INT32_MAX - 2 - k_file_header)
        return false;
    char* p = out.set_length_exact_or_null(data.length + k_file_header);
    if (!p)
        return false;
    std::memset(p, 0, k_file_header);
    p[0] = 'B';
    p[1] = 'M';
    write_u32(p + 2, uint32_t(data.length + k_file_header));
    write_u32(p + 10, uint32_t(info.header_size + k_file_header));
    std::memcpy(p + k_file_header, data.data, static_cast<size_t>(data.length));
    return true;
}

void DIB::bmp_file_build(String& bytes)
{
    if (bytes.length >= 2 && bytes.data[0] == 'B' && bytes.data[1] == 'M')
        return;
    DIB probe;
    int32_t table_end = 0;
    if (bytes.length >= 13 && probe.set_bytes(bytes.data, bytes.length < 2048 ? bytes.length : 2048))
        table_end = probe.info.header_size;
    if (!bytes.make_room(0, 0, k_file_header))
        return;
    std::memset(bytes.data, 0, k_file_header);
    bytes.data[0] = 'B';
    bytes.data[1] = 'M';
    write_u32(bytes.data + 2, uint32_t(bytes.length));
    write_u32(bytes.data + 10, uint32_t(table_end + k_file_header));
}

// --- Resources ---

bool DIB::load_bitmap_resource(uint32_t id)
{
    clear();
    uint32_t size = 0;
    const auto* p = static_cast<const uint8_t*>(resource_load(nullptr, id, "BITMAP", &size));
    if (!p || size < 2 || size > INT32_MAX - 2)
        return false;
    // Windows' resource compiler keeps a bitmap without its file header;
    // the program's build embeds .BMP files whole. A packed DIB never
    // begins "BM": its first field is its header's size.
    if (p[0] == 'B' && p[1] == 'M')
        return from_bmp_bytes(p, int(size));
    if (!set_bytes_exact(p, int(size)) || !is_well_formed()) {
        clear();
        return false;
    }
    return true;
}

bool DIB::load_binary_resource(uint32_t id)
{
    clear();
    uint32_t size = 0;
    const void* p = resource_load(nullptr, id, "BINARY", &size);
    if (!p || size > INT32_MAX - 2)
        return false;
    return from_bmp_bytes(p, int(size));
}

// --- GDI ---

bool DIB::from_hbitmap(HBITMAP bitmap, HDC dc)
{
    clear();
    if (!bitmap)
        return false;
    const HDC screen = dc ? 0 : screen_dc_get();
    const HDC use = dc ? dc : screen;
    bool ok = false;
    PfBitmapInfo256 query{};
    query.header.size = 40;
    if (use && pf_get_di_bits(use, bitmap, 0, 0, nullptr, &query, PF_DIB_RGB_COLORS)) {
        const PfBitmapInfoHeader& h = query.header;
        const int64_t lines = h.height < 0 ? -int64_t(h.height) : int64_t(h.height);
        // The bitmap's own description must hold together before rows of
        // that size are asked for.
        if (h.width >= 1 && lines >= 1 && lines <= INT32_MAX && h.bit_count >= 1 &&
            int64_t(h.size_image) == lines * dib_stride64(h.width, h.bit_count) &&
            create(h.width, static_cast<int>(lines), 24)) {
            if (h.height < 0) {
                const int32_t top_down = h.height;
                std::memcpy(data.data + 8, &top_down, 4);
                validate();
            }
            ok = pf_get_di_bits(use, bitmap, 0, static_cast<uint32_t>(lines), data.data + info.header_size, data.data,
                                PF_DIB_RGB_COLORS) == lines;
        }
    }
    if (screen)
        screen_dc_release(screen);
    if (!ok)
        clear();
    return ok;
}

HBITMAP DIB::to_dib_section() const
{
    if (!is_well_formed())
        return 0;
    // The drawing layer keeps one pixel format: the section is 32 bits, and
    // SetDIBits converts the rows of any other depth into it.
    HBITMAP section = dib_section_create(info.width, info.height, 32, false);
    if (!section)
        return 0;
    const HDC screen = screen_dc_get();
    const int32_t lines = pf_set_di_bits(screen, section, 0, static_cast<uint32_t>(rows()), data.data + info.header_size,
                                         data.data, PF_DIB_RGB_COLORS);
    screen_dc_release(screen);
    if (lines != rows()) {
        pf_delete_object(section);
        return 0;
    }
    return section;
}

// --- Clipboard ---

bool DIB::clipboard_copy()
{
    if (is_empty())
        return false;
    if (info.bits > 8 || transparent >= uint32_t(info.colors) || !palette_data())
        return clipboard_set_dib(data);
    // Programs that paste know nothing of the transparent index: it goes
    // out white, and the picture keeps its own entry.
    DIB copy;
    copy.data.assign(data);
    copy.info = info;
    copy.palette_set(int(transparent), 0xFFFFFF);
    return clipboard_set_dib(copy.data);
}

bool DIB::clipboard_paste()
{
    String bytes;
    if (!clipboard_get_dib(bytes) || bytes.length < 1) {
        clear();
        return false;
    }
    if (!buffer_take(bytes) || !is_well_formed()) {
        clear();
        return false;
    }
    return true;
}

} // namespace kx
