#pragma once
// Pictures in every format other than BMP, through the FreeImage library:
// the program's image kinds and their library formats, loading from files,
// pages, memory and resources (the best entry of an icon file, JPEG
// pictures turned upright by their EXIF orientation), bit depths,
// rescaling, copying into a DIB with its transparency, encoding by kind or
// file extension, the data URIs and img elements of HTML mail, and small
// re-encoding services. The library does every decode and encode; nothing
// here reads a picture format itself, apart from the directory of an icon
// file, to choose its entry.
//
// Pictures come from messages and shared files: before the library decodes
// a picture its size is read from the header alone where the library can,
// and one of more than dib_pixel_limit() pixels is refused, as is one the
// library decoded past that limit.
//
// Every function answers false (or -1, 0, an empty String) instead of
// raising. All of it runs on the caller's thread; an Image belongs to one
// thread.

#include "core/containers/kx_vector.h"
#include "core/string/kx_string.h"
#include "core/values/kx_geometry.h"
#include "draw/image/kx_dib.h"

#include <cstdint>

namespace kx {

// The program's image kinds, stored in settings and passed between parts.
constexpr int IMAGE_KIND_BMP = 1;
constexpr int IMAGE_KIND_JPEG = 2;
constexpr int IMAGE_KIND_GIF = 3;
constexpr int IMAGE_KIND_PNG = 4;
constexpr int IMAGE_KIND_TIFF = 5;
constexpr int IMAGE_KIND_SVG = 6;
constexpr int IMAGE_KIND_PCX = 7;

// The library's format numbers the kinds map to.
constexpr int IMAGE_FORMAT_BMP = 0;
constexpr int IMAGE_FORMAT_ICO = 1;
constexpr int IMAGE_FORMAT_JPEG = 2;
constexpr int IMAGE_FORMAT_PCX = 10;
constexpr int IMAGE_FORMAT_PNG = 13;
constexpr int IMAGE_FORMAT_TIFF = 18;
constexpr int IMAGE_FORMAT_GIF = 25;

// Load flags: PNG_IGNOREGAMMA, JPEG_ACCURATE, ICO_MAKEALPHA, header only.
constexpr int IMAGE_LOAD_PNG_IGNORE_GAMMA = 1;
constexpr int IMAGE_LOAD_JPEG_ACCURATE = 2;
constexpr int IMAGE_LOAD_ICO_MAKE_ALPHA = 1;
constexpr int IMAGE_LOAD_NO_PIXELS = 0x8000;

// "png".
extern const char* const image_png_extension;

// --- Kinds, extensions and formats ---

// By extension (a leading dot ignored, any case): 1 "bmp", 2 "jpg" and
// "jpeg", 3 "gif", 4 "png", 5 "tif" and "tiff", 6 "svg", 7 "pcx"; else 0.
int image_type_from_extension(const String& extension);
// "BMP", "JPEG", "GIF", "PNG", "TIFF", "SVG", "PCX" for kinds 1 to 7; else "".
String image_type_name(int kind);
// The library format of a kind; -1 for SVG and unknown kinds.
int image_kind_to_format(int kind);
// The kind of a library format; 0 for any other.
int image_format_to_kind(int format);
// "jpg", "jpeg", "gif", "bmp", "png", "ico", "tif", "tiff", "pcx", "tga",
// "pcc" and "mng", a leading dot ignored, any case.
bool image_extension_known(const String& extension);
bool image_file_name_known(const String& name);

// --- A decoded picture ---

// A picture as the library holds it, owned; empty until loaded.
class Image {
public:
    Image() = default;
    ~Image() { clear(); }
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    Image(Image&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
    Image& operator=(Image&& other) noexcept;

    bool is_valid() const { return handle_ != nullptr; }
    int width() const;
    int height() const;
    int bits() const;
    // The transparent palette index, -1 for none.
    int transparent_index() const;
    void clear();

    // The library's bitmap (FIBITMAP*), for the picture code's own files.
    void* handle() const { return handle_; }
    // Takes a library bitmap over, freeing the one held.
    void reset(void* bitmap);

private:
    void* handle_ = nullptr;
};

// --- Detection and header queries ---

// The library format of the bytes; -1 for none, no bytes or a fault.
int image_format_detect_memory(const void* bytes, int64_t length);
int image_format_detect(const String& bytes);
int image_kind_detect_memory(const void* bytes, int64_t length);
int image_kind_detect(const String& bytes);
// Width, height and bits per pixel from the header only.
bool image_info_memory(const void* bytes, int64_t length, Size& size, int& bits);
bool image_info(const String& bytes, Size& size, int& bits);
// Pages of a multi-page picture (GIF, TIFF, ICO); 0 on failure.
int image_page_count(const String& bytes);
int image_file_page_count_w(const String& path);

// --- Loading into an Image ---

// A file (UTF-16 path): JPEG with JPEG_ACCURATE, PNG with PNG_IGNOREGAMMA,
// an icon file's best entry, any other format with the flags as given.
bool image_object_load_file_w(Image& image, const String& path, int flags);
bool image_object_load_file(Image& image, const String& path, int flags);
// One page of a multi-page file.
bool image_object_load_page(Image& image, const String& path, int page, int flags);
// Bytes; the format found goes to *format when given. A JPEG is turned
// upright by its EXIF orientation.
bool image_object_load_memory(Image& image, const void* bytes, int64_t length, int flags, int* format);
bool image_object_load_string(Image& image, const String& bytes, int* format);
// The picture of a DIB (its transparent value as the transparent index);
// an empty DIB empties the image.
bool image_object_from_dib(Image& image, const DIB& dib);

// --- Converting ---

// To 8 (quantised), 16 (5-5-5), 24 or 32 bits; bits below 1 do nothing.
bool image_bpp_convert(Image& image, int bits);
// 0 takes the image's own side, -1 the side in proportion to the other;
// true when the result is the image's own size.
bool image_size_complete(const Image& image, int& width, int& height);
// Catmull-Rom rescaling; sides below 1 do nothing.
bool image_rescale(Image& image, int width, int height);
// Applies the EXIF orientation 2 to 8; the value applied, else 0.
int image_orient_exif(Image& image);
// Rotation by the angle in degrees, counter-clockwise.
bool image_object_rotate(Image& image, double angle);

// --- Into a DIB ---

// The image at `bits` (0: its own depth, 48 as 24 and 64 as 32) with its
// transparency: a transparent index, or a mask where alpha or the index is
// lost. An invalid image clears the DIB and answers true.
bool image_to_dib(Image& image, DIB& dib, int bits);
// Bytes decoded at their own depth; the kind found to *kind when given.
bool image_decode(const void* bytes, int64_t length, DIB& dib, int* kind);
bool image_load_memory(const String& bytes, DIB& dib);
// The program's "BINARY" resource of that id.
bool image_load_resource(uint32_t id, DIB& dib);
bool image_load_file(const String& path, DIB& dib);
bool image_load_file_w(const String& path, DIB& dib);
// One page at the bits given; an icon page at 32 bits keeps its alpha.
bool image_load_file_page(const String& path, DIB& dib, int page, int bits);

// --- Encoding ---

// The image in a library format: JPEG at the quality (1 to 100), PNG best
// compressed (quality -101 first makes it 8 bits), GIF at 8 bits.
bool image_encode(Image& image, String& out, int format, int quality);
// The DIB encoded by the format the name's extension says; "htm" and
// "html" give an img element with a PNG data URI. The flags are the
// quality.
bool image_encode_by_extension(const DIB& dib, const String& name, String& out, int flags);
// Encoded by the path's extension and written as the file's content.
bool image_save_file_w(const String& path, const DIB& dib, int flags);
bool image_save_file(const String& path, const DIB& dib, int flags);
// "data:image/<type>;base64,<bytes>" for kinds 1 to 4 (0 means 4, PNG).
bool image_data_uri(Image& image, String& out, int kind, int quality);
bool image_data_uri_from_bytes(const String& bytes, String& out, int kind, int quality);
// <img src="source" border=0>, the source escaped for an attribute value
// (& " < >), so a name or address from a message cannot change the markup.
void image_img_tag(const String& source, String& out);
bool image_img_tag_png(Image& image, String& out, int quality);
bool image_img_tag_jpeg(const String& bytes, String& out);
// Re-encodings; false when the bytes do not load.
bool image_bytes_to_gif(String& bytes);
bool image_bytes_to_png(const String& bytes, String& out);
bool image_bytes_to_jpeg(const String& bytes, String& out, int quality);
// The same format at a new size; a one-page GIF keeps its transparency.
bool image_bytes_resize(const String& bytes, String& out, int width, int height, int quality);
// Rotated in place; every page of a GIF, its logical size turned with it.
bool image_bytes_rotate(String& bytes, int angle);
// A .jpg or .jpeg file with an EXIF orientation of 2 to 8: upright, as a
// new temporary PNG file whose path goes to out_path.
bool image_jpeg_file_upright(const String& path, String& out_path);
// The library's version text.
String image_library_version();

// --- The directory of an icon file ---

// One entry as stored: 16 bytes.
struct IconEntryHeader {
    uint8_t width;       // 0 means 256
    uint8_t height;      // 0 means 256
    uint8_t colour_count;
    uint8_t reserved;
    uint16_t planes;
    uint16_t bit_count;
    uint32_t size;       // of the image bytes
    uint32_t offset;     // of the image bytes in the file
};
static_assert(sizeof(IconEntryHeader) == 16);

class IconDirectory {
public:
    uint16_t reserved = 0;
    uint16_t type = 0;  // 1 icon, 2 cursor
    uint16_t count = 0; // at most 1000
    Vector<IconEntryHeader> entries;
    Vector<String> images;

    // The header and entries of an .ICO or .CUR file's bytes, then each
    // entry's image bytes up to the first that lies outside the file. The
    // images copied never add up to more than the file: entries may all
    // point at the same bytes.
    bool read(const void* bytes, int64_t length);
    // The entry with the highest width x height + bit count (0 sides as
    // 256, no bit count as 32), the first of equals; -1 for none.
    int best_entry() const;
};

} // namespace kx
