// Embedded pictures of \bitmap, brought to the forms the layout draws:
// kind 0 (a packed DIB) or kind 6 (PNG bytes).
//
// The picture data comes from the document, so every DIB is checked before
// it is kept, inflation is capped and decoded pictures obey the pixel limit;
// a picture that fails leaves an empty one and a warning.

#include "core/text/kx_transfer.h"
#include "draw/image/kx_dib.h"
#include "draw/image/kx_image.h"
#include "draw/kx_packed_dib.h"
#include "files/archive/kx_archive.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_path.h"
#include "message/kx_transfer_coding.h"
#include "qdf/qdf_document.h"

#include <cmath>

namespace kx {

namespace {

// A packed DIB the layout can draw: the header and rows within the bytes,
// and no more pixels than the limit.
bool qdf_dib_acceptable(const String& data)
{
    PackedDibInfo info;
    if (!packed_dib_check(data, &info))
        return false;
    return int64_t(info.width) * info.height <= dib_pixel_limit();
}

// The image file of kinds 4 and 5: the extension "bmp" when it has none,
// looked for in the folders of the constant "path", then in the program's
// folder; else the name as the document gives it.
String qdf_bitmap_find(const QDFDocument& doc, const String& written)
{
    String name = written;
    if (path_extension_index(name.data) < 0)
        path_add_extension(name, "bmp");
    if (path_is_absolute(name))
        return name;
    String key;
    key.set("path", 4);
    if (const Var* path = doc.constants.find_value(key)) {
        const String folders = path->as_string();
        int from = 0;
        while (from <= folders.length) {
            int to = from;
            while (to < folders.length && folders.data[to] != ';')
                ++to;
            String folder;
            folder.set(folders.data + from, to - from);
            if (folder.length > 0) {
                path_absolute_from_app(folder);
                String candidate = path_join(folder, name);
                if (path_exists(candidate.data))
                    return candidate;
            }
            from = to + 1;
        }
    }
    String beside = name;
    path_absolute_from_app(beside);
    if (path_exists(beside.data))
        return beside;
    return name;
}

bool qdf_png_of(DIB& dib, String& out)
{
    Image image;
    if (!image_object_from_dib(image, dib))
        return false;
    out.clear();
    return image_encode(image, out, IMAGE_FORMAT_PNG, 100) && out.length > 0;
}

// Kind 5's shrink: wider than 422 pixels becomes 420 + (w - 420)^0.77.
void qdf_bitmap_shrink(DIB& dib)
{
    const int w = dib.width();
    const int h = dib.rows();
    if (w <= 422)
        return;
    const int nw = 420 + static_cast<int>(std::pow(double(w - 420), 0.77));
    // The height by the same factor nw / w, rounded half away from zero.
    int nh = static_cast<int>((int64_t(h) * nw * 2 + w) / (int64_t(w) * 2));
    if (nh < 1)
        nh = 1;
    if (dib.bits_per_pixel() == 32) {
        dib.resample(nw, nh, 32);
        dib.to_24_over(0xFFFFFF);
    } else {
        dib.resample(nw, nh, 24);
    }
}

} // namespace

void QDFDocument::bitmap_normalize(QDFCommand& command)
{
    if (command.parameters.count < 4 || !command.is_literal(2) || !command.is_literal(3))
        return;
    Var& kind_value = command.parameters.at(2)->value;
    Var& data_value = command.parameters.at(3)->value;
    const int kind = kind_value.as_int();
    if (kind < 0 || kind > 7 || kind == 6)
        return;
    String data = data_value.as_string();
    const String written = data;
    auto set_result = [&](int new_kind, String& bytes) {
        kind_value.set_int(new_kind);
        data_value.take_string(bytes);
    };
    // What cannot be made into a drawable picture leaves an empty one.
    // The name of a file picture; embedded data has none.
    const char* shown = kind >= 4 && kind <= 5 && written.data ? written.data : "";
    auto fail = [&](int code, int new_kind) {
        if (code == QDF_WARN_BITMAP_OPEN)
            warning_add(code, "Unable to open bitmap \"%s\".", shown);
        else
            warning_add(code, "Unable to convert bitmap \"%s\" to PNG.", shown);
        String none;
        set_result(new_kind, none);
    };
    if (kind <= 3) {
        if (kind == 1 || kind == 3)
            base64_decode(data);
        if ((kind == 2 || kind == 3) && !inflate_string(data, QDF_INFLATE_MAX)) {
            fail(QDF_WARN_BITMAP_OPEN, 0);
            return;
        }
        if (!qdf_dib_acceptable(data)) {
            fail(QDF_WARN_BITMAP_OPEN, 0);
            return;
        }
        if (kind < 3 || keep_raw_bitmaps) {
            set_result(0, data);
            return;
        }
        DIB dib;
        String png;
        if (!dib.buffer_take(data) || !qdf_png_of(dib, png)) {
            fail(QDF_WARN_BITMAP_PNG, 6);
            return;
        }
        set_result(6, png);
        return;
    }
    if (kind == 7) {
        septet_decode(data);
        set_result(6, data);
        return;
    }
    // Kinds 4 and 5: a picture file.
    const String path = qdf_bitmap_find(*this, written);
    bool reachable = true;
    if (load_confine.length > 0) {
        const String native = path_real_native(path);
        reachable = native.length > 0 && path_native_within(native, path_real_native(load_confine));
    }
    DIB dib;
    if (!reachable || !image_load_file(path, dib) || dib.is_empty()) {
        warning_add(QDF_WARN_BITMAP_OPEN, "Unable to open bitmap \"%s\".", shown);
        return;
    }
    if (kind == 5 && !keep_raw_bitmaps)
        qdf_bitmap_shrink(dib);
    if (keep_raw_bitmaps) {
        if (dib.bits_per_pixel() == 32)
            dib.to_24_over(0xFFFFFF);
        String raw = dib.data;
        set_result(0, raw);
        return;
    }
    String png;
    if (!qdf_png_of(dib, png)) {
        fail(QDF_WARN_BITMAP_PNG, 6);
        return;
    }
    set_result(6, png);
}

} // namespace kx
