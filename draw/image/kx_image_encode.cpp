// Encoding pictures through FreeImage: by kind, by file extension and as
// data URIs and img elements for HTML mail; and the small re-encoding
// services (to GIF, PNG or JPEG, resized, rotated, JPEG files upright).

#include "draw/image/kx_image.h"

#include "core/text/kx_transfer.h"
#include "draw/image/kx_image_library.h"
#include "files/io/kx_temp_file.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_narrow_path.h"

#include <FreeImage.h>

#include <cstring>
#include <string>
#include <vector>

namespace kx {

namespace {

FIBITMAP* fi(const Image& image) { return static_cast<FIBITMAP*>(image.handle()); }

// Save flags: JPEG's quality with JPEG_OPTIMIZE | JPEG_BASELINE; PNG at
// its best compression.
constexpr int k_jpeg_save_options = 0x60000;
constexpr int k_png_best_compression = 9;
// The PNG quality that asks for an 8-bit picture first.
constexpr int k_png_quality_8_bits = -101;
// The colour a GIF's transparent entry takes while it is resampled: one no
// picture is likely to hold, so that it can be found again afterwards.
constexpr uint32_t k_gif_transparent_stand_in = 0xFD03FE;

void append_text(String& out, const char* text) { out.append_bytes(text, int(std::strlen(text))); }

// The text after the last dot of a name (not in a folder); the whole name
// when it has none.
std::string extension_text(const char* name, int length)
{
    int dot = -1;
    for (int i = 0; i < length; ++i) {
        if (name[i] == '.')
            dot = i;
        else if (name[i] == '/' || name[i] == '\\')
            dot = -1;
    }
    std::string e = dot < 0 ? std::string(name, size_t(length)) : std::string(name + dot + 1, size_t(length - dot - 1));
    for (char& c : e)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    while (!e.empty() && e[0] == '.')
        e.erase(0, 1);
    return e;
}

const char* data_uri_type(int kind)
{
    switch (kind) {
    case IMAGE_KIND_BMP:
        return "bmp";
    case IMAGE_KIND_JPEG:
        return "jpeg";
    case IMAGE_KIND_GIF:
        return "gif";
    case IMAGE_KIND_PNG:
        return "png";
    default:
        return nullptr;
    }
}

bool encode_dib_by_extension(const DIB& dib, const std::string& extension, String& out, int flags)
{
    out.clear();
    if (dib.is_empty())
        return false;
    image_library::start();
    const std::string probe = "x." + extension;
    const FREE_IMAGE_FORMAT format = FreeImage_GetFIFFromFilename(probe.c_str());
    Image image;
    if (format == FIF_UNKNOWN || !FreeImage_FIFSupportsWriting(format)) {
        if (extension != "htm" && extension != "html")
            return false;
        return image_object_from_dib(image, dib) && image_img_tag_png(image, out, flags);
    }
    return image_object_from_dib(image, dib) && image_encode(image, out, format, flags);
}

} // namespace

bool image_encode(Image& image, String& out, int format, int quality)
{
    out.clear();
    if (!image.is_valid())
        return false;
    const int bits = image.bits();
    int flags = 0;
    switch (format) {
    case IMAGE_FORMAT_JPEG:
        if ((bits == 16 || bits == 32 || bits > 32) && !image_bpp_convert(image, 24))
            return false;
        flags = quality | k_jpeg_save_options;
        break;
    case IMAGE_FORMAT_PNG:
        if (bits == 16 && !image_bpp_convert(image, 24))
            return false;
        if (quality == k_png_quality_8_bits && !image_bpp_convert(image, 8))
            return false;
        flags = k_png_best_compression;
        break;
    case IMAGE_FORMAT_TIFF:
        if (bits == 16 && !image_bpp_convert(image, 24))
            return false;
        break;
    case IMAGE_FORMAT_GIF:
        if (!image_bpp_convert(image, 8))
            return false;
        break;
    default:
        break;
    }
    return image_library::save(fi(image), format, flags, out);
}

bool image_encode_by_extension(const DIB& dib, const String& name, String& out, int flags)
{
    return encode_dib_by_extension(dib, extension_text(name.data ? name.data : "", name.length), out, flags);
}

bool image_save_file_w(const String& path, const DIB& dib, int flags)
{
    String narrow;
    path_to_narrow(path, narrow, PATH_NARROW_ASCII_OR_UTF8);
    String bytes;
    if (path.length < 2 ||
        !encode_dib_by_extension(dib, extension_text(narrow.data ? narrow.data : "", narrow.length), bytes, flags))
        return false;
    return file_write_string_w(path.data_w(), bytes) == 0;
}

bool image_save_file(const String& path, const DIB& dib, int flags)
{
    String wide;
    return path_to_wide(path, wide, 0) && image_save_file_w(wide, dib, flags);
}

bool image_data_uri(Image& image, String& out, int kind, int quality)
{
    out.clear();
    if (kind == 0)
        kind = IMAGE_KIND_PNG;
    const char* type = data_uri_type(kind);
    String bytes;
    if (!type || !image_encode(image, bytes, image_kind_to_format(kind), quality))
        return false;
    if (!base64_encode(bytes, false))
        return false;
    append_text(out, "data:image/");
    append_text(out, type);
    append_text(out, ";base64,");
    out.append(bytes);
    return true;
}

bool image_data_uri_from_bytes(const String& bytes, String& out, int kind, int quality)
{
    out.clear();
    Image image;
    return image_object_load_string(image, bytes, nullptr) && image_data_uri(image, out, kind, quality);
}

void image_img_tag(const String& source, String& out)
{
    // The source is often a file name or an address taken from a message:
    // escaped, it stays one attribute value whatever it holds.
    String escaped;
    for (int i = 0; i < source.length; ++i) {
        switch (source.data[i]) {
        case '&':
            append_text(escaped, "&amp;");
            break;
        case '"':
            append_text(escaped, "&quot;");
            break;
        case '<':
            append_text(escaped, "&lt;");
            break;
        case '>':
            append_text(escaped, "&gt;");
            break;
        default:
            escaped.append_bytes(source.data + i, 1);
            break;
        }
    }
    out.clear();
    append_text(out, "<img src=\"");
    out.append(escaped);
    append_text(out, "\" border=0>");
}

bool image_img_tag_png(Image& image, String& out, int quality)
{
    String uri;
    if (!image_data_uri(image, uri, IMAGE_KIND_PNG, quality)) {
        out.clear();
        return false;
    }
    image_img_tag(uri, out);
    return true;
}

bool image_img_tag_jpeg(const String& bytes, String& out)
{
    String uri;
    if (!image_data_uri_from_bytes(bytes, uri, IMAGE_KIND_JPEG, 95)) {
        out.clear();
        return false;
    }
    image_img_tag(uri, out);
    return true;
}

bool image_bytes_to_gif(String& bytes)
{
    Image image;
    String out;
    if (!image_object_load_string(image, bytes, nullptr) || !image_encode(image, out, IMAGE_FORMAT_GIF, 100))
        return false;
    bytes.take(out);
    return true;
}

bool image_bytes_to_png(const String& bytes, String& out)
{
    Image image;
    out.clear();
    return image_object_load_string(image, bytes, nullptr) && image_encode(image, out, IMAGE_FORMAT_PNG, 100);
}

bool image_bytes_to_jpeg(const String& bytes, String& out, int quality)
{
    Image image;
    out.clear();
    return image_object_load_string(image, bytes, nullptr) && image_encode(image, out, IMAGE_FORMAT_JPEG, quality);
}

bool image_bytes_resize(const String& bytes, String& out, int width, int height, int quality)
{
    out.clear();
    const int format = image_format_detect(bytes);
    if (format < 0)
        return false;
    if (format != IMAGE_FORMAT_GIF) {
        Image image;
        return image_object_load_string(image, bytes, nullptr) && image_rescale(image, width, height) &&
               image_encode(image, out, format, quality);
    }
    if (image_page_count(bytes) != 1)
        return false;
    Image loaded;
    if (!image_object_load_string(loaded, bytes, nullptr))
        return false;
    // A GIF of 2 or 16 colours loads at 1 or 4 bits; quantising makes 8,
    // which the GIF writes as well.
    const int depth = loaded.bits() < 8 ? 8 : loaded.bits();
    const bool had_transparent = loaded.transparent_index() >= 0;
    DIB dib;
    if (!image_to_dib(loaded, dib, 0))
        return false;
    dib.transparent_palette_set(k_gif_transparent_stand_in);
    Image resized;
    if (!dib.resample(width, height, 32) || !image_object_from_dib(resized, dib) || !image_bpp_convert(resized, depth))
        return false;
    if (had_transparent && resized.transparent_index() < 0) {
        const RGBQUAD* palette = FreeImage_GetPalette(fi(resized));
        const unsigned n = FreeImage_GetColorsUsed(fi(resized));
        for (unsigned i = 0; palette && i < n; ++i)
            if (palette[i].rgbBlue == 0xFD && palette[i].rgbGreen == 0x03 && palette[i].rgbRed == 0xFE) {
                FreeImage_SetTransparentIndex(fi(resized), int(i));
                break;
            }
    }
    return image_encode(resized, out, IMAGE_FORMAT_GIF, quality);
}

namespace {

// Every page of a GIF rotated, with its animation data; the logical screen
// turns with a quarter turn.
bool gif_rotate(String& bytes, int angle)
{
    image_library::start();
    FIMEMORY* stream =
        FreeImage_OpenMemory(reinterpret_cast<BYTE*>(bytes.data), static_cast<DWORD>(bytes.length));
    if (!stream)
        return false;
    bool ok = false;
    FIMULTIBITMAP* multi = FreeImage_LoadMultiBitmapFromMemory(FIF_GIF, stream, 0);
    if (multi) {
        const int pages = FreeImage_GetPageCount(multi);
        const int turn = ((angle % 360) + 360) % 360;
        std::vector<FIBITMAP*> rotated;
        ok = pages > 0;
        for (int p = 0; ok && p < pages; ++p) {
            FIBITMAP* page = FreeImage_LockPage(multi, p);
            FIBITMAP* turned = page ? FreeImage_Rotate(page, angle, nullptr) : nullptr;
            if (turned) {
                if (FreeImage_GetBPP(page) <= 8 && FreeImage_IsTransparent(page))
                    FreeImage_SetTransparencyTable(turned, FreeImage_GetTransparencyTable(page),
                                                   FreeImage_GetTransparencyCount(page));
                FITAG* tag = nullptr;
                FIMETADATA* it = FreeImage_FindFirstMetadata(FIMD_ANIMATION, page, &tag);
                if (it) {
                    do {
                        const char* key = FreeImage_GetTagKey(tag);
                        const bool quarter = turn == 90 || turn == 270;
                        const char* as = key;
                        if (quarter && std::strcmp(key, "LogicalWidth") == 0)
                            as = "LogicalHeight";
                        else if (quarter && std::strcmp(key, "LogicalHeight") == 0)
                            as = "LogicalWidth";
                        FITAG* copy = FreeImage_CloneTag(tag);
                        FreeImage_SetTagKey(copy, as);
                        FreeImage_SetMetadata(FIMD_ANIMATION, turned, as, copy);
                        FreeImage_DeleteTag(copy);
                    } while (FreeImage_FindNextMetadata(it, &tag));
                    FreeImage_FindCloseMetadata(it);
                }
                rotated.push_back(turned);
            } else {
                ok = false;
            }
            if (page)
                FreeImage_UnlockPage(multi, page, FALSE);
        }
        if (ok) {
            for (FIBITMAP* page : rotated)
                FreeImage_AppendPage(multi, page);
            for (int p = 0; p < pages; ++p)
                FreeImage_DeletePage(multi, 0);
            FIMEMORY* target = FreeImage_OpenMemory(nullptr, 0);
            ok = target && FreeImage_SaveMultiBitmapToMemory(FIF_GIF, multi, target, 0);
            BYTE* out = nullptr;
            DWORD size = 0;
            String encoded;
            if (ok && FreeImage_AcquireMemory(target, &out, &size) && size > 0 && size < INT32_MAX - 2)
                encoded.set(out, int(size));
            else
                ok = false;
            if (target)
                FreeImage_CloseMemory(target);
            FreeImage_CloseMultiBitmap(multi, 0);
            multi = nullptr;
            if (ok)
                bytes.take(encoded);
        }
        for (FIBITMAP* page : rotated)
            FreeImage_Unload(page);
        if (multi)
            FreeImage_CloseMultiBitmap(multi, 0);
    }
    FreeImage_CloseMemory(stream);
    return ok;
}

} // namespace

bool image_bytes_rotate(String& bytes, int angle)
{
    if (bytes.length < 1)
        return false;
    if (angle == 0)
        return true;
    Image image;
    int format = -1;
    if (!image_object_load_string(image, bytes, &format))
        return false;
    if (format == IMAGE_FORMAT_GIF) {
        image.clear();
        // Every page is decoded and all are held at once: together they are
        // held to the pixel limit, as one picture is.
        if (!image_library::gif_frames_within_limit(bytes.data, bytes.length))
            return false;
        return gif_rotate(bytes, angle);
    }
    String out;
    if (!image_object_rotate(image, angle) || !image_encode(image, out, format, 100))
        return false;
    bytes.take(out);
    return true;
}

bool image_jpeg_file_upright(const String& path, String& out_path)
{
    out_path.clear();
    String narrow;
    path_to_narrow(path, narrow, PATH_NARROW_ASCII_OR_UTF8);
    const std::string extension = extension_text(narrow.data ? narrow.data : "", narrow.length);
    if (extension != "jpg" && extension != "jpeg")
        return false;
    Image image;
    if (!image_object_load_file_w(image, path, 0))
        return false;
    const int orientation = image_orient_exif(image);
    if (orientation < 2)
        return false;
    String png;
    if (!image_encode(image, png, IMAGE_FORMAT_PNG, 100))
        return false;
    out_path = temp_file_write_ext_string_w(u"png", png);
    return out_path.length > 0;
}

String image_library_version()
{
    image_library::start();
    String out;
    const char* v = FreeImage_GetVersion();
    if (v)
        out.set(v, int(std::strlen(v)));
    return out;
}

} // namespace kx
