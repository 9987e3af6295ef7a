// Contact portraits (see portraits.h).

#include "client/contacts/portraits.h"

#include "dialogs/kx_crop_portrait.h"
#include "draw/image/kx_dib.h"
#include "draw/image/kx_image.h"
#include "files/io/kx_file_info.h"
#include "files/io/kx_file_location.h"
#include "files/ops/kx_file_copy.h"
#include "files/ops/kx_file_ops.h"
#include "system/clipboard/kx_clipboard.h"

namespace ostrel {

using namespace kx;

// Moves and deletions set this as well as stores, since after any of the three a cached picture
// may no longer match the files.
std::atomic<bool> portraits_changed{false};

bool portrait_normalize(DIB& picture)
{
    bool changed = false;
    const int w = picture.width(), h = picture.rows();
    if (w != h && w > 0 && h > 0) {
        const int side = w < h ? w : h;
        // For a 400 x 301 picture, side is 301 and cut is 99 / 2 = 49, giving Rect(49, 0, 349,
        // 300). The right and bottom edges are inclusive, hence the - 1: columns 49 to 349 are 301
        // columns.
        const int cut = ((w > h ? w : h) - side) / 2;
        const Rect square = w > h ? Rect(cut, 0, cut + side - 1, side - 1) : Rect(0, cut, side - 1, cut + side - 1);
        if (!picture.crop(square))
            return false;
        changed = true;
    }
    // Testing the width alone is enough because a picture with pixels is square by now. A failed
    // crop has already returned, so scaling to equal sides can't distort an oblong one.
    if (picture.width() > PORTRAIT_SIDE_MAX) {
        const int bits = picture.bits_per_pixel() > 24 ? picture.bits_per_pixel() : 24;
        if (picture.resample(PORTRAIT_SIDE_MAX, PORTRAIT_SIDE_MAX, bits))
            changed = true;
    }
    return changed;
}

PortraitStore portrait_store(const String& bytes, const String& path_w, const PortraitCropFn& crop, DIB& picture,
                             String& error)
{
    error.free();
    DIB dib;
    if (bytes.length == 0 || !image_load_memory(bytes, dib) || dib.is_empty()) {
        error.append_cstr(PORTRAIT_LOAD_FAILED_TEXT);
        return PortraitStore::not_an_image;
    }
    bool changed = false;
    if (crop) {
        const int result = crop(dib);
        if (result == CROP_RESULT_CANCELLED)
            return PortraitStore::cancelled;
        // An answer that is neither cancelled nor cropped counts as unchanged, so the supplied
        // bytes may still be written as they are.
        changed = result == CROP_RESULT_CROPPED;
    }
    if (portrait_normalize(dib))
        changed = true;

    String bmp;
    // Points at the caller's bytes until a change forces a new BMP encoding, so an untouched JPEG
    // is stored byte for byte.
    const String* out = &bytes;
    if (changed) {
        if (!dib.bmp_file_bytes(bmp)) {
            error.append_cstr(PORTRAIT_LOAD_FAILED_TEXT);
            return PortraitStore::not_an_image;
        }
        out = &bmp;
    }
    if (!create_parent_folders_w(path_w.data_w()) ||
        file_replace_atomic_w(path_w.data_w(), out->data, out->length) != 0) {
        error.append_cstr(PORTRAIT_SAVE_FAILED_TEXT);
        error.append(file_system_error_text());
        return PortraitStore::write_failed;
    }
    // Taken only after the file is written; on the failure and cancel returns above, picture is
    // still what the caller passed in.
    picture.take(dib);
    portraits_changed = true;
    return PortraitStore::stored;
}

PortraitCropFn portrait_crop_window(WindowBase* parent)
{
    // The function keeps the bare parent pointer, so parent must outlive it. Each call opens a
    // window of its own.
    return [parent](DIB& picture) {
        CropPortraitWindow w;
        return w.portrait_crop_run(parent, picture);
    };
}

PortraitMove portrait_move(const String& old_path_w, const String& new_path_w)
{
    // The length counts bytes and a UTF-16 unit takes two, so less than 2 means there is no path.
    if (old_path_w.length < 2 || !path_exists_w(old_path_w.data_w()))
        return PortraitMove::none;
    if (new_path_w.length < 2 || old_path_w.equals(new_path_w))
        return PortraitMove::none;
    // A portrait of the new name is another contact's (or a stale one):
    // never overwritten by a rename.
    if (!path_exists_w(new_path_w.data_w()) && move_file_w(old_path_w.data_w(), 0, new_path_w)) {
        portraits_changed = true;
        return PortraitMove::moved;
    }
    return PortraitMove::kept;
}

bool portrait_delete(const String& path_w)
{
    if (path_w.length < 2 || !path_exists_w(path_w.data_w()))
        return true;
    const bool ok = file_remove_w(path_w.data_w(), 0);
    if (ok)
        portraits_changed = true;
    return ok;
}

bool portrait_clipboard_source(String& file_w, String& bmp_bytes)
{
    file_w.free();
    bmp_bytes.free();
    Vector<String> files;
    if (clipboard_get_files(files, CLIPBOARD_FILES_WIDE) && files.count == 1) {
        file_w = *files.at(0);
        return true;
    }
    if (clipboard_get_dib(bmp_bytes) && bmp_bytes.length > 0)
        DIB::bmp_file_build(bmp_bytes);
    return false;
}

DIB& portrait_default_picture()
{
    // Built on the first call and shared from then on: a caller that changes the picture changes
    // it for the others too.
    static DIB picture = [] {
        DIB d;
        constexpr int n = 96;
        if (!d.create(n, n, 24))
            return d;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                // The head: a circle; the shoulders: the top of an ellipse
                // standing on the bottom edge.
                const double hx = x - 48.0, hy = y - 36.0;
                // The head covers rows 18 to 54 and the shoulders start at row 66, where sy is -1,
                // so rows 55 to 65 stay background.
                const double sx = (x - 48.0) / 36.0, sy = (y - 100.0) / 34.0;
                const bool figure = hx * hx + hy * hy <= 18.0 * 18.0 || sx * sx + sy * sy <= 1.0;
                d.pixel_set(x, y, figure ? 0x00A8A8A8u : 0x00E6E6E6u);
            }
        return d;
    }();
    return picture;
}

} // namespace ostrel
