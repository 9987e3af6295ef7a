// The image helpers over FreeImage: kinds and formats, guarded loading with
// the pixel limit, conversions, and copying into a DIB. Encoding and the
// re-encoding services are in kx_image_encode.cpp.

#include "draw/image/kx_image.h"

#include "core/runtime/kx_resource.h"
#include "draw/image/kx_image_library.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_narrow_path.h"

#include <FreeImage.h>

#include <cstring>
#include <mutex>
#include <string>

namespace kx {

// Turns picture bytes into FreeImage bitmaps and those into DIBs, refusing oversized or malformed
// input before the library decodes it. Bytes are first matched to a format, then their structure
// is checked, then their size is held to the pixel limit, and only then are pixels decoded. An
// Image owns the one resulting bitmap, and conversions swap that bitmap in place, so an Image
// passed to image_to_dib may come back changed. The memory route also turns JPEG pictures upright
// by their EXIF tag, while the file route picks the best entry of an icon. Library exceptions
// during detection, loading and saving are caught and become ordinary failure results.
const char* const image_png_extension = "png";

namespace {

FIBITMAP* fi(const Image& image) { return static_cast<FIBITMAP*>(image.handle()); }

// The text of an 8-bit String, lower-cased, a leading dot dropped.
std::string extension_key(const String& extension)
{
    std::string s(extension.data ? extension.data : "", static_cast<size_t>(extension.length));
    if (!s.empty() && s[0] == '.')
        s.erase(0, 1);
    // Only ASCII capitals are folded, so the result does not depend on the locale: ".JPG" gives
    // "jpg", and bytes above 127 pass through unchanged.
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

// Little-endian, at any alignment: the bytes 34 12 read as 0x1234. The caller must have checked
// that both bytes exist.
uint16_t read_u16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
// The top byte is widened to unsigned before the shift, because shifting a promoted int by 24
// could run into its sign bit.
uint32_t read_u32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

// The product is taken in 64 bits: two 32-bit sides such as 70000 x 70000 would overflow an int
// and could slip under the limit. Zero and negative sides are refused before the multiplication.
bool size_within_limit(int64_t width, int64_t height)
{
    return width >= 1 && height >= 1 && width * height <= dib_pixel_limit();
}

// The library's GIF reader cannot report a size without decoding, and
// allocates (and clears) each frame at the size its descriptor claims. So
// the blocks are walked first, as the reader will walk them, and every
// frame's size checked; the pixels of all frames go to *total. Only sizes
// and block lengths are read here: no pixel is decoded.
bool gif_sizes_within_limit(const uint8_t* p, int64_t n, int64_t* total)
{
    // A signature of 6 bytes and a logical screen descriptor of 7 come first; the screen size and
    // flags read below all lie within these 13 bytes.
    if (n < 13 || std::memcmp(p, "GIF", 3) != 0)
        return false;
    // A zero side counts as 1 so that it is not refused here as an empty size.
    if (!size_within_limit(read_u16(p + 6) ? read_u16(p + 6) : 1, read_u16(p + 8) ? read_u16(p + 8) : 1))
        return false;
    int64_t at = 13;
    // The low three bits give the global colour table's size: 7 means 2 << 7 = 256 entries of 3
    // bytes, 768 bytes to step over.
    if (p[10] & 0x80)
        at += 3 * (int64_t(2) << (p[10] & 7));
    int64_t sum = 0;
    // Sub-blocks are a length byte and that many bytes, ended by a zero length. A length reaching
    // past the end only moves the position beyond n, which stops this loop and the outer one
    // without a read there.
    auto skip_sub_blocks = [&] {
        while (at < n) {
            const uint8_t len = p[at++];
            if (len == 0)
                return;
            at += len;
        }
    };
    while (at < n) {
        const uint8_t block = p[at++];
        if (block == 0x21) {
            ++at; // the extension's label
            skip_sub_blocks();
        } else if (block == 0x2C) {
            // An image descriptor cut short ends the walk without refusing the file; the frames
            // counted so far still stand and the result is true.
            if (at + 9 > n)
                break;
            const int64_t w = read_u16(p + at + 4), h = read_u16(p + at + 6);
            const uint8_t flags = p[at + 8];
            at += 9;
            if (!size_within_limit(w ? w : 1, h ? h : 1))
                return false;
            // Each side is at most 65535, so one product fits easily in 64 bits. A frame with a
            // zero side passed the check as 1 but adds nothing to the sum.
            sum += w * h;
            if (flags & 0x80)
                at += 3 * (int64_t(2) << (flags & 7));
            ++at; // the LZW code size
            skip_sub_blocks();
        } else {
            break; // the trailer, or bytes the reader stops at too
        }
    }
    if (total)
        *total = sum;
    return true;
}

// The formats the program reads pictures in: its kinds, and icon files.
// Bytes the library detects as anything else (camera raw, Photoshop,
// OpenEXR, JPEG 2000 and the rest) come from outside only by accident, and
// are not handed to the decoders that read them. Targa files are not read
// either: on damaged ones the library's reader hands back a bitmap it has
// already freed.
bool format_taken(FREE_IMAGE_FORMAT format)
{
    switch (format) {
    case FIF_BMP:
    case FIF_ICO:
    case FIF_JPEG:
    case FIF_PNG:
    case FIF_GIF:
    case FIF_TIFF:
    case FIF_PCX:
        return true;
    default:
        return false;
    }
}

// The library's icon reader trusts the header of each BMP entry (its depth,
// its size against the entry's bytes). Every such entry must be a
// BITMAPINFOHEADER of a depth icons use, uncompressed, whose table, colour
// rows and mask rows lie inside the entry, which lies inside the file. PNG
// entries go to the PNG reader, which checks its own.
bool icon_entries_well_formed(const uint8_t* p, int64_t n)
{
    // The directory header is a zero word, a type (1 for icons, 2 for cursors) and the entry
    // count.
    if (n < 6 || read_u16(p) != 0 || (read_u16(p + 2) != 1 && read_u16(p + 2) != 2))
        return false;
    const int count = read_u16(p + 4);
    // The whole directory must be present before any entry is read: three entries need 6 + 3 x 16
    // = 54 bytes.
    if (count < 1 || 6 + int64_t(count) * 16 > n)
        return false;
    for (int i = 0; i < count; ++i) {
        const uint8_t* e = p + 6 + i * 16;
        // Both fields are widened to 64 bits, so that offset + size cannot wrap round to a small
        // number and pass. The minimum of 40 bytes also covers every header read below.
        const int64_t size = read_u32(e + 8), offset = read_u32(e + 12);
        if (size < 40 || offset + size > n)
            return false;
        const uint8_t* image = p + offset;
        // The whole signature, as the library tests it: an entry that only
        // begins like a PNG is read as a BMP entry, and checked as one.
        if (std::memcmp(image, "\x89PNG\r\n\x1a\n", 8) == 0)
            continue;
        // Width and height are signed in this header; read as signed, a negative one fails the
        // tests below instead of looking like a huge size.
        const int64_t width = int32_t(read_u32(image + 4)), height = int32_t(read_u32(image + 8));
        const int bits = read_u16(image + 14);
        const uint32_t used = read_u32(image + 32);
        // The stored height counts the colour rows and the mask rows together, so a 32 x 32 icon
        // says 64. It must therefore be even and at least 2, and half of it is the real height.
        if (read_u32(image) != 40 || read_u32(image + 16) != 0 || width < 1 || height < 2 || height % 2 != 0 ||
            !size_within_limit(width, height / 2))
            return false;
        if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
            return false;
        // A table larger than the depth can index is refused: a 4-bit entry may name at most 16
        // colours.
        if (bits <= 8 && used > (1u << bits))
            return false;
        // Zero means a full table for palette depths, 16 entries at 4 bits. Above 8 bits the count
        // is taken as written, so zero there means no table.
        const int64_t colours = bits <= 8 ? (used ? used : (int64_t(1) << bits)) : used;
        const int64_t rows = height / 2;
        // For 32 x 32 at 4 bits with 16 colours: 40 + 64 of table + 16 x 32 colour bytes + 4 x 32
        // mask bytes = 744 bytes, which the entry's size must reach.
        const int64_t needed = 40 + colours * 4 + dib_stride64(width, bits) * rows + dib_stride64(width, 1) * rows;
        if (needed > size)
            return false;
    }
    return true;
}

// A PCX header whose scan line holds the picture's width: the library
// decodes each row into a line of the header's byte count, so a width
// wider than that line would be written past it.
bool pcx_header_well_formed(const uint8_t* p, int64_t n)
{
    // The header is 128 bytes long; the first byte is the fixed PCX mark and the third the
    // encoding, 0 or 1.
    if (n < 128 || p[0] != 0x0A || p[2] > 1)
        return false;
    const int bits = p[3];
    const int planes = p[65];
    if ((bits != 1 && bits != 2 && bits != 4 && bits != 8) || (planes != 1 && planes != 3 && planes != 4))
        return false;
    const int64_t x_min = read_u16(p + 4), y_min = read_u16(p + 6);
    const int64_t x_max = read_u16(p + 8), y_max = read_u16(p + 10);
    // The corners are inclusive, so equal ones describe a picture one pixel wide or high; only
    // reversed ones are refused.
    if (x_max < x_min || y_max < y_min)
        return false;
    const int64_t line = read_u16(p + 66);
    // Compared in bits, for one plane: x from 0 to 99 at 1 bit needs 100 bits, so a line of 13
    // bytes (104) passes and one of 12 (96) fails.
    return line * 8 >= (x_max - x_min + 1) * bits;
}

// Checks of outside bytes the library itself does not make before it
// reads or writes by them.
// A PNG file whose every chunk lies within its bytes, up to its IEND: the
// library allocates a chunk's buffer by its length field before it reads
// the chunk, so a few bytes claiming a chunk of 1.6 GB took that much
// memory before the read found the file short.
bool png_chunks_well_formed(const uint8_t* p, int64_t n)
{
    constexpr int64_t k_signature = 8;
    int64_t at = k_signature;
    while (at < n) {
        // The smallest chunk is 12 bytes: length, type and checksum around no data. Testing this
        // first also keeps the subtraction below from going negative.
        if (n - at < 12)
            return false;
        // PNG numbers are big-endian, so read_u32 does not serve here.
        const uint32_t length = uint32_t(p[at]) << 24 | uint32_t(p[at + 1]) << 16 | uint32_t(p[at + 2]) << 8 | p[at + 3];
        if (length > 0x7FFFFFFFu || int64_t(length) > n - at - 12)
            return false;
        const bool end = std::memcmp(p + at + 4, "IEND", 4) == 0;
        // An IHDR of 13 data bytes takes 25 in all, moving the position from 8 to 33. The length
        // was checked above, so the position never passes n.
        at += int64_t(length) + 12;
        if (end)
            return true;
    }
    // Reached when the chunks end exactly at the last byte without an IEND, which is accepted, or
    // when the bytes are too few for the signature, which is not.
    return n >= k_signature;
}

// Formats without a check of their own here return true. GIF is one of them: its frames are walked
// separately by gif_sizes_within_limit, which callers must run themselves before decoding.
bool format_bytes_well_formed(int format, const void* bytes, int64_t n)
{
    const auto* p = static_cast<const uint8_t*>(bytes);
    if (format == FIF_ICO)
        return icon_entries_well_formed(p, n);
    if (format == FIF_PCX)
        return pcx_header_well_formed(p, n);
    if (format == FIF_PNG)
        return png_chunks_well_formed(p, n);
    return true;
}

// FreeImage's memory stream over bytes it only reads.
class MemoryStream {
public:
    // Null, empty or over-long bytes leave the stream null, and the functions that open one rely
    // on that or on an earlier detection. The buffer is used in place, so it must outlive this
    // object.
    MemoryStream(const void* bytes, int64_t length)
    {
        if (bytes && length > 0 && length <= INT32_MAX)
            stream_ = FreeImage_OpenMemory(static_cast<BYTE*>(const_cast<void*>(bytes)), static_cast<DWORD>(length));
    }
    ~MemoryStream()
    {
        if (stream_)
            FreeImage_CloseMemory(stream_);
    }
    // A copy would hold the same handle and close it a second time.
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;
    FIMEMORY* get() const { return stream_; }
    // Reading moves the stream's position, so a second load from the same stream has to start
    // here.
    void rewind() const { FreeImage_SeekMemory(stream_, 0, SEEK_SET); }

private:
    FIMEMORY* stream_ = nullptr;
};

// A page of a multi-page picture, the multi-page bitmap opened and closed
// around it.
FIBITMAP* page_clone(FREE_IMAGE_FORMAT format, const MemoryStream& stream, int page, int flags)
{
    // load_page calls this twice over one stream, first for the header and then for the pixels, so
    // the position cannot be assumed to be at the start.
    stream.rewind();
    FIMULTIBITMAP* multi = FreeImage_LoadMultiBitmapFromMemory(format, stream.get(), flags);
    if (!multi)
        return nullptr;
    FIBITMAP* copy = nullptr;
    if (page >= 0 && page < FreeImage_GetPageCount(multi)) {
        if (FIBITMAP* locked = FreeImage_LockPage(multi, page)) {
            // The locked page belongs to the multi-page bitmap and goes away with it. The clone is
            // the caller's to unload; it stays null when the page number is out of range or the
            // page cannot be locked.
            copy = FreeImage_Clone(locked);
            FreeImage_UnlockPage(multi, locked, FALSE);
        }
    }
    FreeImage_CloseMultiBitmap(multi, 0);
    return copy;
}

} // namespace

// --- The library ---

namespace image_library {

void start()
{
    // Any number of calls from any thread initialise the library once; later callers wait until
    // the first has finished.
    static std::once_flag once;
    std::call_once(once, [] { FreeImage_Initialise(FALSE); });
}

// Stricter than the check load makes: there each frame is held to the limit alone, here the sum is
// too. Ten frames of 1000 x 1000 count as 10,000,000 pixels.
bool gif_frames_within_limit(const void* bytes, int64_t length)
{
    int64_t total = 0;
    return bytes && gif_sizes_within_limit(static_cast<const uint8_t*>(bytes), length, &total) &&
           total <= dib_pixel_limit();
}

// Null is outside the limit, so callers can pass a failed load straight in and treat both cases
// alike.
bool within_limit(FIBITMAP* bitmap)
{
    return bitmap && size_within_limit(FreeImage_GetWidth(bitmap), FreeImage_GetHeight(bitmap));
}

// Returns a bitmap the caller must unload, or null for every kind of failure. The tests run from
// cheap to costly, and none may move behind the full decode, since their purpose is to stop it.
FIBITMAP* load(int format, const void* bytes, int64_t length, int flags)
{
    start();
    const auto fif = static_cast<FREE_IMAGE_FORMAT>(format);
    MemoryStream stream(bytes, length);
    if (!stream.get() || !format_taken(fif) || !FreeImage_FIFSupportsReading(fif))
        return nullptr;
    if (!format_bytes_well_formed(fif, bytes, length))
        return nullptr;
    try {
        if (fif == FIF_GIF) {
            if (!gif_sizes_within_limit(static_cast<const uint8_t*>(bytes), length, nullptr))
                return nullptr;
        } else if (FreeImage_FIFSupportsNoPixels(fif)) {
            // A header-only load gives the claimed size without allocating the pixels; it is
            // unloaded at once, whether or not the size is acceptable.
            FIBITMAP* head = FreeImage_LoadFromMemory(fif, stream.get(), flags | FIF_LOAD_NOPIXELS);
            const bool ok = within_limit(head);
            if (head)
                FreeImage_Unload(head);
            if (!ok)
                return nullptr;
            // The header pass left the position inside the file, and the full load must begin at
            // its first byte.
            stream.rewind();
        } else {
            // A format whose size the library cannot tell before it
            // allocates: from outside bytes, not tried.
            return nullptr;
        }
        // The header-only flag is removed even if the caller passed it, so that a returned bitmap
        // has pixels.
        FIBITMAP* bitmap = FreeImage_LoadFromMemory(fif, stream.get(), flags & ~FIF_LOAD_NOPIXELS);
        // The size is tested again on the decoded bitmap, because the one seen in the header pass,
        // or in the GIF walk, need not be the one the decoder produced.
        if (bitmap && (!within_limit(bitmap) || !FreeImage_HasPixels(bitmap))) {
            FreeImage_Unload(bitmap);
            bitmap = nullptr;
        }
        return bitmap;
    } catch (...) {
        return nullptr;
    }
}

// Same contract as load, for one zero-based page of a GIF, TIFF or icon file. Any other format, a
// negative page or a page past the last gives null.
FIBITMAP* load_page(int format, const void* bytes, int64_t length, int page, int flags)
{
    start();
    const auto fif = static_cast<FREE_IMAGE_FORMAT>(format);
    MemoryStream stream(bytes, length);
    if (!stream.get() || (fif != FIF_GIF && fif != FIF_TIFF && fif != FIF_ICO) || page < 0)
        return nullptr;
    if (!format_bytes_well_formed(fif, bytes, length))
        return nullptr;
    try {
        if (fif == FIF_GIF) {
            if (!gif_sizes_within_limit(static_cast<const uint8_t*>(bytes), length, nullptr))
                return nullptr;
        } else {
            // Only the requested page is measured, so an oversized page elsewhere in the file does
            // not prevent loading this one. The GIF branch above is different: one oversized frame
            // refuses every page.
            FIBITMAP* head = page_clone(fif, stream, page, flags | FIF_LOAD_NOPIXELS);
            const bool ok = within_limit(head);
            if (head)
                FreeImage_Unload(head);
            if (!ok)
                return nullptr;
        }
        FIBITMAP* bitmap = page_clone(fif, stream, page, flags & ~FIF_LOAD_NOPIXELS);
        if (bitmap && (!within_limit(bitmap) || !FreeImage_HasPixels(bitmap))) {
            FreeImage_Unload(bitmap);
            bitmap = nullptr;
        }
        return bitmap;
    } catch (...) {
        return nullptr;
    }
}

// Leaves the encoded file in out, or an empty out and false. A negative format is refused, which
// covers the -1 that image_kind_to_format returns for a kind the library has no format for.
bool save(FIBITMAP* bitmap, int format, int flags, String& out)
{
    out.clear();
    start();
    if (!bitmap || format < 0)
        return false;
    FIMEMORY* stream = FreeImage_OpenMemory(nullptr, 0);
    if (!stream)
        return false;
    bool ok = false;
    try {
        if (FreeImage_SaveToMemory(static_cast<FREE_IMAGE_FORMAT>(format), bitmap, stream, flags)) {
            BYTE* bytes = nullptr;
            DWORD size = 0;
            // The size is held below what an int can carry, with a little room left, because the
            // String's length is an int. An empty result counts as failure.
            if (FreeImage_AcquireMemory(stream, &bytes, &size) && size > 0 && size < INT32_MAX - 2) {
                // The pointer leads into the stream's own memory, so the bytes must be taken
                // before FreeImage_CloseMemory below.
                out.set(bytes, static_cast<int>(size));
                ok = true;
            }
        }
    } catch (...) {
        ok = false;
    }
    FreeImage_CloseMemory(stream);
    if (!ok)
        out.clear();
    return ok;
}

} // namespace image_library

// --- Kinds, extensions and formats ---

int image_type_from_extension(const String& extension)
{
    // Returns 0 for anything not listed. That includes "ico" and "tga", which
    // image_extension_known accepts, so the two functions do not answer the same question.
    const std::string e = extension_key(extension);
    if (e == "bmp")
        return IMAGE_KIND_BMP;
    if (e == "jpg" || e == "jpeg")
        return IMAGE_KIND_JPEG;
    if (e == "gif")
        return IMAGE_KIND_GIF;
    if (e == "png")
        return IMAGE_KIND_PNG;
    if (e == "tif" || e == "tiff")
        return IMAGE_KIND_TIFF;
    if (e == "svg")
        return IMAGE_KIND_SVG;
    if (e == "pcx")
        return IMAGE_KIND_PCX;
    return 0;
}

String image_type_name(int kind)
{
    // Indexed by the kind's number, so the order of the names must follow the IMAGE_KIND values.
    // Zero and numbers outside 1 to 7 give an empty name.
    static const char* const names[] = {"", "BMP", "JPEG", "GIF", "PNG", "TIFF", "SVG", "PCX"};
    String out;
    if (kind >= 1 && kind <= 7)
        out.set(names[kind], int(std::strlen(names[kind])));
    return out;
}

int image_kind_to_format(int kind)
{
    // SVG is a kind without a library format and falls to -1, as does an unknown kind.
    switch (kind) {
    case IMAGE_KIND_BMP:
        return IMAGE_FORMAT_BMP;
    case IMAGE_KIND_JPEG:
        return IMAGE_FORMAT_JPEG;
    case IMAGE_KIND_GIF:
        return IMAGE_FORMAT_GIF;
    case IMAGE_KIND_PNG:
        return IMAGE_FORMAT_PNG;
    case IMAGE_KIND_TIFF:
        return IMAGE_FORMAT_TIFF;
    case IMAGE_KIND_PCX:
        return IMAGE_FORMAT_PCX;
    default:
        return -1;
    }
}

int image_format_to_kind(int format)
{
    // Icon files have a library format but no kind, so they give 0 here, the same as the -1 of a
    // failed detection.
    switch (format) {
    case IMAGE_FORMAT_BMP:
        return IMAGE_KIND_BMP;
    case IMAGE_FORMAT_JPEG:
        return IMAGE_KIND_JPEG;
    case IMAGE_FORMAT_GIF:
        return IMAGE_KIND_GIF;
    case IMAGE_FORMAT_PNG:
        return IMAGE_KIND_PNG;
    case IMAGE_FORMAT_TIFF:
        return IMAGE_KIND_TIFF;
    case IMAGE_FORMAT_PCX:
        return IMAGE_KIND_PCX;
    default:
        return 0;
    }
}

bool image_extension_known(const String& extension)
{
    static const char* const known[] = {"jpg", "jpeg", "gif", "bmp", "png", "ico",
                                        "tif", "tiff", "pcx", "tga", "pcc", "mng"};
    const std::string e = extension_key(extension);
    for (const char* k : known)
        if (e == k)
            return true;
    return false;
}

bool image_file_name_known(const String& name)
{
    // The last dot counts, and only in the last path component, since a separator forgets the dots
    // before it: "a.b/c" has no extension, while "x.old/photo.PNG" has "PNG".
    int dot = -1;
    for (int i = 0; i < name.length; ++i) {
        if (name.data[i] == '.')
            dot = i;
        else if (name.data[i] == '/' || name.data[i] == '\\')
            dot = -1;
    }
    if (dot < 0)
        return false;
    String e;
    e.set(name.data + dot + 1, name.length - dot - 1);
    return image_extension_known(e);
}

// --- Image ---

Image& Image::operator=(Image&& other) noexcept
{
    // Without this test a self-move would free the bitmap and then keep a null handle. The source
    // is left empty, so that one object alone unloads the bitmap.
    if (this != &other) {
        clear();
        handle_ = other.handle_;
        other.handle_ = nullptr;
    }
    return *this;
}

// An empty image reports zero for all three, which callers such as image_size_complete use as
// their test for having no picture.
int Image::width() const { return handle_ ? int(FreeImage_GetWidth(fi(*this))) : 0; }
int Image::height() const { return handle_ ? int(FreeImage_GetHeight(fi(*this))) : 0; }
int Image::bits() const { return handle_ ? int(FreeImage_GetBPP(fi(*this))) : 0; }

int Image::transparent_index() const
{
    // Only palette pictures have such an index; deeper ones give -1 even when they carry alpha.
    if (!handle_ || FreeImage_GetBPP(fi(*this)) > 8 || !FreeImage_IsTransparent(fi(*this)))
        return -1;
    return FreeImage_GetTransparentIndex(fi(*this));
}

void Image::clear()
{
    if (handle_)
        FreeImage_Unload(static_cast<FIBITMAP*>(handle_));
    handle_ = nullptr;
}

// Takes ownership of the bitmap, unloading the one held before. Passing the handle already held
// does nothing, since clearing first would free the very bitmap to be kept.
void Image::reset(void* bitmap)
{
    if (bitmap == handle_)
        return;
    clear();
    handle_ = bitmap;
}

// --- Detection and header queries ---

int image_format_detect_memory(const void* bytes, int64_t length)
{
    image_library::start();
    MemoryStream stream(bytes, length);
    if (!stream.get())
        return -1;
    try {
        // An unrecognised type also comes back as -1, so callers see one value for unknown, empty
        // and failed.
        return FreeImage_GetFileTypeFromMemory(stream.get(), 0);
    } catch (...) {
        return -1;
    }
}

int image_format_detect(const String& bytes) { return image_format_detect_memory(bytes.data, bytes.length); }

int image_kind_detect_memory(const void* bytes, int64_t length)
{
    return image_format_to_kind(image_format_detect_memory(bytes, length));
}

int image_kind_detect(const String& bytes) { return image_kind_detect_memory(bytes.data, bytes.length); }

bool image_info_memory(const void* bytes, int64_t length, Size& size, int& bits)
{
    // Both results are zeroed first, so a refusal never leaves values from an earlier call.
    size = Size();
    bits = 0;
    const int format = image_format_detect_memory(bytes, length);
    // A failed detection gives -1, which is not a format taken, so null or empty bytes leave here
    // before the stream below is used.
    if (!format_taken(static_cast<FREE_IMAGE_FORMAT>(format)) ||
        !format_bytes_well_formed(format, bytes, length))
        return false;
    // The GIF reader decodes every pixel even when asked for the header
    // alone: its frames are held to the limit first.
    if (format == FIF_GIF && !gif_sizes_within_limit(static_cast<const uint8_t*>(bytes), length, nullptr))
        return false;
    MemoryStream stream(bytes, length);
    FIBITMAP* head = nullptr;
    try {
        head = FreeImage_LoadFromMemory(static_cast<FREE_IMAGE_FORMAT>(format), stream.get(), FIF_LOAD_NOPIXELS);
    } catch (...) {
        head = nullptr;
    }
    // A format that cannot load its header alone would decode everything
    // here: its size is not reported.
    if (!head)
        return false;
    // A size reported here does not promise that the picture will load, because load applies the
    // pixel limit itself.
    size = Size(int(FreeImage_GetWidth(head)), int(FreeImage_GetHeight(head)));
    bits = int(FreeImage_GetBPP(head));
    FreeImage_Unload(head);
    return size.width > 0 && size.height > 0;
}

bool image_info(const String& bytes, Size& size, int& bits) { return image_info_memory(bytes.data, bytes.length, size, bits); }

int image_page_count(const String& bytes)
{
    const int format = image_format_detect(bytes);
    // Zero covers single-picture formats such as JPEG as well as damaged files, so it does not
    // mean that the picture cannot be read.
    if (format != FIF_GIF && format != FIF_TIFF && format != FIF_ICO)
        return 0;
    if (!format_bytes_well_formed(format, bytes.data, bytes.length))
        return 0;
    if (format == FIF_GIF && !gif_sizes_within_limit(reinterpret_cast<const uint8_t*>(bytes.data), bytes.length, nullptr))
        return 0;
    MemoryStream stream(bytes.data, bytes.length);
    try {
        FIMULTIBITMAP* multi = FreeImage_LoadMultiBitmapFromMemory(static_cast<FREE_IMAGE_FORMAT>(format), stream.get(),
                                                                  FIF_LOAD_NOPIXELS);
        if (!multi)
            return 0;
        const int n = FreeImage_GetPageCount(multi);
        FreeImage_CloseMultiBitmap(multi, 0);
        return n > 0 ? n : 0;
    } catch (...) {
        return 0;
    }
}

int image_file_page_count_w(const String& path)
{
    String bytes;
    // The path holds wide text while its length counts bytes, so anything under 2 cannot contain a
    // single character.
    if (path.length < 2 || file_read_string_w(path.data_w(), bytes) != 0)
        return 0;
    return image_page_count(bytes);
}

// --- The directory of an icon file ---

bool IconDirectory::read(const void* bytes, int64_t length)
{
    // The object can be read into repeatedly: everything from the previous file goes first. After
    // a refusal the lists are empty, though the three header fields may hold what was read.
    entries.clear();
    images.clear();
    reserved = type = count = 0;
    const auto* p = static_cast<const uint8_t*>(bytes);
    if (!p || length < 6)
        return false;
    reserved = read_u16(p);
    type = read_u16(p + 2);
    count = read_u16(p + 4);
    // A count of zero passes and gives true with no entries, for which best_entry answers -1.
    if (reserved != 0 || (type != 1 && type != 2) || count > 1000)
        return false;
    if (6 + int64_t(count) * 16 > length)
        return false;
    for (int i = 0; i < count; ++i) {
        const uint8_t* e = p + 6 + i * 16;
        IconEntryHeader h;
        h.width = e[0];
        h.height = e[1];
        h.colour_count = e[2];
        h.reserved = e[3];
        h.planes = read_u16(e + 4);
        h.bit_count = read_u16(e + 6);
        h.size = read_u32(e + 8);
        h.offset = read_u32(e + 12);
        entries.add(h);
    }
    int64_t copied = 0;
    for (int i = 0; i < count; ++i) {
        const IconEntryHeader& h = *entries.at(i);
        // The second test keeps the bytes copied in total within the file's length, so entries
        // pointing at the same data cannot multiply the memory used. Stopping at the first bad
        // entry can leave images shorter than entries, but equal indexes still belong together.
        if (int64_t(h.offset) + h.size > length || copied + h.size > length)
            break;
        String image;
        image.set(p + h.offset, int(h.size));
        images.add(image);
        copied += h.size;
    }
    return true;
}

int IconDirectory::best_entry() const
{
    int best = -1;
    int64_t best_score = -1;
    for (int i = 0; i < entries.count; ++i) {
        const IconEntryHeader& h = *entries.at(i);
        // The directory stores a side in one byte, where 0 stands for 256.
        const int64_t w = h.width ? h.width : 256;
        const int64_t hh = h.height ? h.height : 256;
        // A depth of zero is taken as unstated and scored as 32.
        const int64_t bits = h.bit_count >= 1 ? h.bit_count : 32;
        // Area dominates and depth mainly separates equal sizes: 32 x 32 scores 1056 at 32 bits
        // and 1028 at 4, while 48 x 48 at 4 bits scores 2308.
        const int64_t score = w * hh + bits;
        // Strictly greater, so among equal scores the first entry wins.
        if (score > best_score) {
            best_score = score;
            best = i;
        }
    }
    return best;
}

// --- Loading into an Image ---

namespace {

// Loads bytes the way a file of their format loads.
bool load_bytes_as_file(Image& image, const String& bytes, int flags)
{
    // Unlike image_object_load_memory, this does not call image_orient_exif, so the file route
    // itself makes no turn by the EXIF tag.
    image.clear();
    const int format = image_format_detect(bytes);
    if (format < 0)
        return false;
    if (format == FIF_JPEG)
        flags |= IMAGE_LOAD_JPEG_ACCURATE;
    else if (format == FIF_PNG)
        flags |= IMAGE_LOAD_PNG_IGNORE_GAMMA;
    else if (format == FIF_ICO) {
        IconDirectory directory;
        directory.read(bytes.data, bytes.length);
        // The result of read is not needed: a refused directory has no entries, and best is then
        // -1. The entry's index serves directly as the page number.
        const int best = directory.best_entry();
        if (best < 0)
            return false;
        image.reset(image_library::load_page(format, bytes.data, bytes.length, best, flags));
        return image.is_valid();
    }
    image.reset(image_library::load(format, bytes.data, bytes.length, flags));
    return image.is_valid();
}

} // namespace

bool image_object_load_file_w(Image& image, const String& path, int flags)
{
    image.clear();
    String bytes;
    if (path.length < 2 || file_read_string_w(path.data_w(), bytes) != 0)
        return false;
    return load_bytes_as_file(image, bytes, flags);
}

bool image_object_load_file(Image& image, const String& path, int flags)
{
    String wide;
    if (!path_to_wide(path, wide, 0)) {
        // The wide loader would have emptied the image itself, but it is not reached when the path
        // cannot be converted.
        image.clear();
        return false;
    }
    return image_object_load_file_w(image, wide, flags);
}

bool image_object_load_page(Image& image, const String& path, int page, int flags)
{
    image.clear();
    String bytes;
    if (path.length < 2 || file_read_string_w(path.data_w(), bytes) != 0)
        return false;
    // The format is passed on as detected; load_page accepts only the multi-page ones, so a JPEG
    // or PNG ends in an empty image and false.
    const int format = image_format_detect(bytes);
    if (format == FIF_JPEG)
        flags |= IMAGE_LOAD_JPEG_ACCURATE;
    else if (format == FIF_PNG)
        flags |= IMAGE_LOAD_PNG_IGNORE_GAMMA;
    image.reset(image_library::load_page(format, bytes.data, bytes.length, page, flags));
    return image.is_valid();
}

bool image_object_load_memory(Image& image, const void* bytes, int64_t length, int flags, int* format_out)
{
    image.clear();
    if (format_out)
        *format_out = -1;
    if (!bytes || length < 1)
        return false;
    const int format = image_format_detect_memory(bytes, length);
    // Reported before loading, so a caller learns what the bytes were even when they do not load;
    // image_decode passes this on as the kind.
    if (format_out)
        *format_out = format;
    image.reset(image_library::load(format, bytes, length, flags));
    if (!image.is_valid())
        return false;
    // The result is ignored on purpose: a picture that needs no turn, or could not be turned, is
    // still a loaded picture.
    if (format == FIF_JPEG)
        image_orient_exif(image);
    return true;
}

bool image_object_load_string(Image& image, const String& bytes, int* format_out)
{
    return image_object_load_memory(image, bytes.data, bytes.length, 0, format_out);
}

bool image_object_from_dib(Image& image, const DIB& dib)
{
    image.clear();
    // An empty DIB is a valid source: the image ends up empty and the result is true.
    if (dib.is_empty())
        return true;
    String bytes;
    // The DIB travels as a BMP file built in memory, on a separate String, and so passes the same
    // size checks as outside bytes.
    bytes.assign(dib.data);
    DIB::bmp_file_build(bytes);
    image.reset(image_library::load(FIF_BMP, bytes.data, bytes.length, 0));
    if (!image.is_valid())
        return false;
    // A BMP file has no place for a transparent index, so it is set on the loaded bitmap
    // afterwards.
    if (dib.transparent != DIB_NONE && dib.bits_per_pixel() <= 8)
        FreeImage_SetTransparentIndex(fi(image), int(dib.transparent));
    return true;
}

// --- Converting ---

namespace {

// The library's pictures of other sample types (16-bit grey, floats) go
// to its standard 8-bit form before a depth change: its depth converters
// read standard bitmaps and 16-bit RGB(A) only.
bool standard_type(Image& image)
{
    const FREE_IMAGE_TYPE t = FreeImage_GetImageType(fi(image));
    if (t == FIT_BITMAP || t == FIT_RGB16 || t == FIT_RGBA16)
        return true;
    // TRUE scales the samples linearly into 0 to 255 rather than cutting off values beyond that
    // range. The converted bitmap replaces the image's own, so the original samples are gone
    // afterwards.
    FIBITMAP* converted = FreeImage_ConvertToStandardType(fi(image), TRUE);
    if (!converted)
        return false;
    image.reset(converted);
    return true;
}

// Takes ownership of the converted bitmap. On null the image keeps its old one, so a failed
// conversion does not lose the picture.
bool replace_with(Image& image, FIBITMAP* converted)
{
    if (!converted)
        return false;
    image.reset(converted);
    return true;
}

// The integer mean of the table's colours over the pixels whose index is
// not the transparent one; false when there is none.
bool average_visible_colour(FIBITMAP* bitmap, int transparent, RGBQUAD& out)
{
    const RGBQUAD* palette = FreeImage_GetPalette(bitmap);
    const unsigned colours = FreeImage_GetColorsUsed(bitmap);
    if (!palette || FreeImage_GetBPP(bitmap) != 8)
        return false;
    int64_t r = 0, g = 0, b = 0, n = 0;
    const unsigned w = FreeImage_GetWidth(bitmap), h = FreeImage_GetHeight(bitmap);
    for (unsigned y = 0; y < h; ++y) {
        const BYTE* line = FreeImage_GetScanLine(bitmap, int(y));
        for (unsigned x = 0; x < w; ++x) {
            const BYTE i = line[x];
            // Indexes past the end of the table have no colour to add and are left out of the
            // count as well.
            if (int(i) == transparent || i >= colours)
                continue;
            r += palette[i].rgbRed;
            g += palette[i].rgbGreen;
            b += palette[i].rgbBlue;
            ++n;
        }
    }
    if (n == 0)
        return false;
    auto clamp = [](int64_t v) { return BYTE(v < 0 ? 0 : v > 255 ? 255 : v); };
    // Weighted by pixels, not by table entries: three pixels of red 10 and one of red 20 give 50 /
    // 4 = 12.
    out.rgbRed = clamp(r / n);
    out.rgbGreen = clamp(g / n);
    out.rgbBlue = clamp(b / n);
    out.rgbReserved = 0;
    return true;
}

} // namespace

bool image_bpp_convert(Image& image, int bits)
{
    // Zero or less asks for no particular depth, so even an empty image succeeds.
    if (bits < 1)
        return true;
    if (!image.is_valid() || !standard_type(image))
        return false;
    const unsigned own = FreeImage_GetBPP(fi(image));
    switch (bits) {
    case 8: {
        if (own == 8)
            return true;
        // A palette picture of fewer bits keeps its table; quantising reads
        // only true colour.
        if (own < 8)
            return replace_with(image, FreeImage_ConvertTo8Bits(fi(image)));
        // The quantisers are tried in this order and the first to deliver a bitmap decides the
        // result; a refusal leaves the image untouched for the next.
        for (FREE_IMAGE_QUANTIZE q : {FIQ_LFPQUANT, FIQ_NNQUANT, FIQ_WUQUANT})
            if (FIBITMAP* quantised = FreeImage_ColorQuantize(fi(image), q))
                return replace_with(image, quantised);
        if (own == 16) {
            // Quantising does not read 16-bit pixels, so they are widened first. The intermediate
            // bitmap is owned here and must be unloaded whether or not quantising succeeds.
            FIBITMAP* wide = FreeImage_ConvertTo24Bits(fi(image));
            if (!wide)
                return false;
            FIBITMAP* quantised = FreeImage_ColorQuantize(wide, FIQ_WUQUANT);
            FreeImage_Unload(wide);
            return replace_with(image, quantised);
        }
        return false;
    }
    case 16:
        // Converted even when the picture already has 16 bits, since its words may be laid out as
        // 5-6-5. image_to_dib depends on this.
        return replace_with(image, FreeImage_ConvertTo16Bits555(fi(image)));
    case 24:
        if (own == 24 && FreeImage_GetImageType(fi(image)) == FIT_BITMAP)
            return true;
        return replace_with(image, FreeImage_ConvertTo24Bits(fi(image)));
    case 32: {
        if (own == 32 && FreeImage_GetImageType(fi(image)) == FIT_BITMAP)
            return true;
        const int t = image.transparent_index();
        RGBQUAD average;
        // The transparent entry takes the colour of the rest, so that
        // scaling the 32-bit picture later blends toward it, not toward
        // whatever colour the entry held.
        if (own == 8 && t >= 0 && average_visible_colour(fi(image), t, average))
            FreeImage_GetPalette(fi(image))[t] = average;
        return replace_with(image, FreeImage_ConvertTo32Bits(fi(image)));
    }
    default:
        return false;
    }
}

bool image_size_complete(const Image& image, int& width, int& height)
{
    // Fills in the requested size and tells whether it equals the picture's own. 0 means the own
    // side, -1 the side that keeps the proportions. From 400 x 300, a width of 200 with height -1
    // gives 300 x 200 / 400 = 150. False also covers an empty image, whose request is left as it
    // was.
    const int own_w = image.width(), own_h = image.height();
    if (own_w < 1 || own_h < 1)
        return false;
    if (width == -1 && height == -1) {
        width = own_w;
        height = own_h;
    }
    // Zeros are settled before the proportional sides, which need the other side in its final
    // form: 0 with -1 becomes the full own size.
    if (width == 0)
        width = own_w;
    if (height == 0)
        height = own_h;
    if (width == -1)
        width = int(int64_t(height) * own_w / own_h);
    if (height == -1)
        height = int(int64_t(own_h) * width / own_w);
    return width == own_w && height == own_h;
}

bool image_rescale(Image& image, int width, int height)
{
    // Two sides below 1 ask for no change, whether given as 0 or -1, and succeed even on an empty
    // image.
    if (width < 1 && height < 1)
        return true;
    if (!image.is_valid())
        return false;
    if (image_size_complete(image, width, height))
        return true;
    // Tested after the sides are completed, because the division rounds down: a 1000 x 1 picture
    // scaled to width 100 gets height 0 and is refused.
    if (width < 1 || height < 1 || !size_within_limit(width, height))
        return false;
    switch (FreeImage_GetImageType(fi(image))) {
    case FIT_BITMAP:
    case FIT_UINT16:
    case FIT_RGB16:
    case FIT_RGBA16:
    case FIT_FLOAT:
    case FIT_RGBF:
    case FIT_RGBAF:
        return replace_with(image, FreeImage_Rescale(fi(image), width, height, FILTER_CATMULLROM));
    default:
        return false;
    }
}

int image_orient_exif(Image& image)
{
    if (!image.is_valid())
        return 0;
    FITAG* tag = nullptr;
    // The tag's number, type and count are all checked, as the value is then read through a WORD
    // pointer. 274 is the EXIF number of Orientation.
    if (!FreeImage_GetMetadata(FIMD_EXIF_MAIN, fi(image), "Orientation", &tag) || !tag ||
        FreeImage_GetTagID(tag) != 274 || FreeImage_GetTagType(tag) != FIDT_SHORT || FreeImage_GetTagCount(tag) < 1)
        return 0;
    // Copied out now because a rotation replaces the bitmap that owns the tag. The tag itself
    // stays on the turned picture, so a second call would turn it again.
    const int orientation = *static_cast<const WORD*>(FreeImage_GetTagValue(tag));
    // 1 means already upright, and other numbers have no meaning; both count as nothing done.
    if (orientation < 2 || orientation > 8)
        return 0;
    // Positive angles turn counter-clockwise, so orientation 6, which needs a quarter turn
    // clockwise, uses -90.
    auto rotate = [&](double angle) { return image_object_rotate(image, angle); };
    bool ok = true;
    switch (orientation) {
    case 2:
        ok = FreeImage_FlipHorizontal(fi(image));
        break;
    case 3:
        ok = rotate(180);
        break;
    case 4:
        ok = FreeImage_FlipVertical(fi(image));
        break;
    case 5:
        // The order matters: a quarter turn counter-clockwise moves the top right corner to the
        // top left, and the vertical flip then puts the original top left corner back there, which
        // mirrors the picture across its main diagonal.
        ok = rotate(90) && FreeImage_FlipVertical(fi(image));
        break;
    case 6:
        ok = rotate(-90);
        break;
    case 7:
        ok = rotate(-90) && FreeImage_FlipVertical(fi(image));
        break;
    case 8:
        ok = rotate(90);
        break;
    }
    return ok ? orientation : 0;
}

bool image_object_rotate(Image& image, double angle)
{
    if (!image.is_valid())
        return false;
    FIBITMAP* rotated = FreeImage_Rotate(fi(image), angle, nullptr);
    if (!rotated)
        return false;
    // Must come before reset, which unloads the source; a rotated bitmap would otherwise lose the
    // EXIF data.
    FreeImage_CloneMetadata(rotated, fi(image));
    image.reset(rotated);
    return true;
}

// --- Into a DIB ---

bool image_to_dib(Image& image, DIB& dib, int bits)
{
    // An empty image is a valid source and gives an empty DIB and true, just as
    // image_object_from_dib does the other way round.
    if (!image.is_valid()) {
        dib.clear();
        return true;
    }
    if (!standard_type(image))
        return false;
    // Read after standard_type, which may have changed the depth, and kept because the mask
    // decisions below are about the depth before conversion.
    const int own = image.bits();
    // Zero keeps the picture's depth, except that 16 bits per channel are halved to 8: 48 becomes
    // 24 and 64 becomes 32.
    if (bits == 0)
        bits = own == 48 ? 24 : own == 64 ? 32 : own;
    if (bits > 32 || bits < 1)
        return false;
    const int w = image.width(), h = image.height();
    if (!size_within_limit(w, h))
        return false;

    dib.transparent_colour = DIB_NONE;
    const int t = image.transparent_index();
    const RGBQUAD* palette = FreeImage_GetPalette(fi(image));
    const unsigned palette_size = FreeImage_GetColorsUsed(fi(image));
    uint32_t colour_of_t = DIB_NONE;
    // Red goes in the lowest byte: red 255, green 128, blue 0 gives 0x000080FF. It is read now
    // because a conversion may replace the table.
    if (palette && t >= 0 && unsigned(t) < palette_size)
        colour_of_t = uint32_t(palette[t].rgbRed) | uint32_t(palette[t].rgbGreen) << 8 |
                      uint32_t(palette[t].rgbBlue) << 16;

    // The transparency the target depth would lose, as a mask: alpha below
    // 128, or the transparent index. Library rows are stored bottom-up, as
    // the mask's are.
    String mask_rows;
    const int64_t mask_stride = dib_stride64(w, 1);
    const bool alpha_mask = own == 32 && bits <= 24;
    // At an unchanged depth the index itself survives and no mask is needed; a 32-bit target is
    // left out because it has room for alpha.
    const bool index_mask = !alpha_mask && own <= 8 && bits != own && bits <= 24 && t >= 0;
    if (alpha_mask || index_mask) {
        if (!mask_rows.set_length_exact_or_null(static_cast<int>(mask_stride * h)))
            return false;
        // Cleared first, since the loop only sets bits for hidden pixels and the padding at the
        // end of each row must be zero too.
        std::memset(mask_rows.data, 0, static_cast<size_t>(mask_rows.length));
        for (int y = 0; y < h; ++y) {
            const BYTE* line = FreeImage_GetScanLine(fi(image), y);
            auto* m = reinterpret_cast<uint8_t*>(mask_rows.data) + int64_t(y) * mask_stride;
            for (int x = 0; x < w; ++x) {
                bool hidden;
                if (alpha_mask) {
                    hidden = line[4 * x + FI_RGBA_ALPHA] < 128;
                } else {
                    BYTE index = 0;
                    FreeImage_GetPixelIndex(fi(image), unsigned(x), unsigned(y), &index);
                    hidden = index == t;
                }
                if (hidden)
                    m[x / 8] = uint8_t(m[x / 8] | (0x80 >> (x % 8)));
            }
        }
    }

    // Every conversion comes after the mask is built, because it replaces the bitmap whose alpha
    // or indexes the mask was read from.
    if (image.bits() < bits && !image_bpp_convert(image, bits))
        return false;
    // A 16-bit picture may hold 5-6-5 words; a DIB's are 5-5-5.
    if ((image.bits() != bits || bits == 16) && !image_bpp_convert(image, bits))
        return false;
    if (image.bits() != bits)
        return false;

    // Built in a local, so that a failure while creating or filling it leaves the pixels in the
    // caller's DIB alone.
    DIB out;
    if (!out.create(w, h, bits))
        return false;
    const int64_t pitch = FreeImage_GetPitch(fi(image));
    // The rows go over in one block, which only works when both sides pad them to the same length;
    // the shared bottom-up order then needs no rearranging.
    if (pitch * h != int64_t(out.stride()) * h)
        return false;
    std::memcpy(out.data.data + out.bits_offset(), FreeImage_GetBits(fi(image)), static_cast<size_t>(pitch * h));
    const RGBQUAD* table = FreeImage_GetPalette(fi(image));
    if (table && out.colours() > 0) {
        // The two tables may differ in length, so the shorter one limits the copy; an entry is 4
        // bytes on both sides.
        const int64_t n = std::min<int64_t>(int64_t(out.colours()) * 4, int64_t(FreeImage_GetColorsUsed(fi(image))) * 4);
        std::memcpy(out.palette_data(), table, static_cast<size_t>(n));
    }
    // Asked again after the conversion, which may have changed or dropped the index. Deeper
    // targets have none and rely on the mask or on alpha.
    const int t_after = bits <= 8 ? image.transparent_index() : -1;
    dib.take(out);
    dib.transparent_colour = colour_of_t;
    dib.transparent = t_after >= 0 ? uint32_t(t_after) : DIB_NONE;
    if (mask_rows.length > 0)
        dib.mask_take(mask_rows);
    return true;
}

bool image_decode(const void* bytes, int64_t length, DIB& dib, int* kind)
{
    Image image;
    int format = -1;
    const bool loaded = image_object_load_memory(image, bytes, length, 0, &format);
    // Set before the failure test, so the kind is known even for a picture that could not be
    // loaded; with no bytes it is 0.
    if (kind)
        *kind = image_format_to_kind(format);
    if (!loaded) {
        dib.clear();
        return false;
    }
    return image_to_dib(image, dib, 0);
}

bool image_load_memory(const String& bytes, DIB& dib)
{
    if (bytes.length < 1) {
        dib.clear();
        return false;
    }
    return image_decode(bytes.data, bytes.length, dib, nullptr);
}

bool image_load_resource(uint32_t id, DIB& dib)
{
    uint32_t size = 0;
    // Looks the picture up under the resource type "BINARY". The bytes are then decoded by the
    // same route as bytes from memory.
    const void* p = resource_load(nullptr, id, "BINARY", &size);
    if (!p || size < 1) {
        dib.clear();
        return false;
    }
    return image_decode(p, size, dib, nullptr);
}

bool image_load_file_w(const String& path, DIB& dib)
{
    Image image;
    // Goes by the file route, so an icon gives its best entry here, whereas image_load_memory
    // hands the whole file to the icon reader with no choice of entry.
    if (!image_object_load_file_w(image, path, 0)) {
        dib.clear();
        return false;
    }
    return image_to_dib(image, dib, 0);
}

bool image_load_file(const String& path, DIB& dib)
{
    String wide;
    if (!path_to_wide(path, wide, 0)) {
        dib.clear();
        return false;
    }
    return image_load_file_w(wide, dib);
}

bool image_load_file_page(const String& path, DIB& dib, int page, int bits)
{
    Image image;
    String bytes;
    int flags = 0;
    // The file is read here only to learn whether it is an icon wanted at 32 bits, which needs the
    // alpha flag. image_object_load_page reads it again, and a failed read here simply leaves the
    // flag off.
    if (path.length >= 2 && file_read_string_w(path.data_w(), bytes) == 0 && bits == 32 &&
        image_format_detect(bytes) == FIF_ICO)
        flags |= IMAGE_LOAD_ICO_MAKE_ALPHA;
    if (!image_object_load_page(image, path, page, flags)) {
        dib.clear();
        return false;
    }
    return image_to_dib(image, dib, bits);
}

} // namespace kx
