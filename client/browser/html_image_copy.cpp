// The editor's Copy image and Save image as, on the picture its last
// context menu was opened over: the picture as the view shows it, from
// the bytes the view read (its file, data URI or download), never fetched
// again.

#include "client/browser/html_tool_windows.h"

#include "client/browser/browser_document.h"
#include "dialogs/kx_tree_choice_window.h"
#include "draw/image/kx_dib.h"
#include "draw/image/kx_image.h"
#include "files/ops/kx_file_ops.h"
#include "platform/text/pf_text_string.h"
#include "system/shell/kx_file_dialog.h"
#include "window/kx_message_box.h"

#include <algorithm>
#include <cctype>

namespace ostrel {

namespace {

// The held picture's address and the bytes the view shows for it.
bool context_picture(RoveVavaControl& control, std::string& address, std::string& bytes)
{
    // A negative image means no picture is held. A missing or empty src also stops here, so both
    // commands fail before the view is asked for any bytes.
    const int32_t image = control.context_image();
    BrowserHost& h = control.host();
    if (image < 0 || element_attribute_get(h.tree(), image, "src", address) < 0 || address.empty())
        return false;
    return h.view().picture_bytes(address, bytes);
}

// The extension comes without its dot, since picture_save_name and the filter text add their own.
// A kind not listed gives an empty text, and image_save_command then offers only the All Files
// filter.
const char* kind_extension(int kind)
{
    switch (kind) {
    case kx::IMAGE_KIND_BMP: return "bmp";
    case kx::IMAGE_KIND_JPEG: return "jpg";
    case kx::IMAGE_KIND_GIF: return "gif";
    case kx::IMAGE_KIND_PNG: return "png";
    case kx::IMAGE_KIND_TIFF: return "tif";
    case kx::IMAGE_KIND_SVG: return "svg";
    default: return "";
    }
}

} // namespace

std::string picture_save_name(const std::string& address, const char* extension)
{
    std::string name;
    if (address.rfind("data:", 0) != 0) {
        // The query or fragment is cut off before the last slash is sought, because it may hold
        // slashes itself: "pics/cat.png?from=a/b" becomes "pics/cat.png", then "cat.png". An
        // address ending in a slash leaves an empty name, which becomes "picture" below, as a data
        // URI does.
        std::string path = address.substr(0, address.find_first_of("?#"));
        const size_t slash = path.find_last_of("/\\");
        name = slash == std::string::npos ? path : path.substr(slash + 1);
        // What could leave the folder chosen or is no name goes.
        name.erase(std::remove_if(name.begin(), name.end(),
                                  [](char c) { return c == ':' || static_cast<unsigned char>(c) < 0x20; }),
                   name.end());
        if (name == "." || name == "..")
            name.clear();
    }
    if (name.empty())
        name = "picture";
    const std::string ext = extension ? extension : "";
    // Any dot counts as an extension already there: "photo" with "png" becomes "photo.png", while
    // "photo.jpg" keeps its name even when the bytes are a PNG.
    if (!ext.empty() && name.find('.') == std::string::npos)
        name += "." + ext;
    return name;
}

int32_t image_copy_command(RoveVavaControl& control)
{
    std::string address;
    std::string bytes;
    if (!context_picture(control, address, bytes))
        return BH_E_FAIL;
    kx::DIB dib;
    if (!kx::image_decode(bytes.data(), static_cast<int64_t>(bytes.size()), dib, nullptr) || dib.is_empty())
        return BH_E_FAIL;
    return dib.clipboard_copy() ? BH_S_OK : BH_E_FAIL;
}

int32_t image_save_command(RoveVavaControl& control)
{
    std::string address;
    std::string bytes;
    if (!context_picture(control, address, bytes))
        return BH_E_FAIL;
    // Decoded only to learn the kind. The result is ignored because the bytes are saved as they
    // stand, so a picture that does not decode can still be saved.
    kx::DIB probe;
    int kind = 0;
    (void)kx::image_decode(bytes.data(), static_cast<int64_t>(bytes.size()), probe, &kind);
    const std::string ext = kind_extension(kind);
    const kx::String type = kx::image_type_name(kind);
    std::string filter;
    // Each filter entry is a label and a pattern, both ended by a null. The nulls are appended as
    // single characters, since one inside a literal would end the text there, and size() below
    // carries them into wide_filter.
    if (!ext.empty())
        filter = std::string(type.data ? type.data : "") + " Image (*." + ext + ")" + '\0' + "*." + ext + '\0';
    filter += std::string("All Files (*.*)") + '\0' + "*.*" + '\0';
    // Goes into the dialog as the proposed name and is read afterwards as the path to write.
    kx::String path;
    const std::u16string name = kx::pf_utf16_string(picture_save_name(address, ext.c_str()));
    path.set_w(name.data(), static_cast<int>(name.size()));
    kx::String wide_filter;
    const std::u16string f16 = kx::pf_utf16_string(filter);
    wide_filter.set_w(f16.data(), static_cast<int>(f16.size()));
    kx::String wide_ext;
    const std::u16string e16 = kx::pf_utf16_string(ext);
    wide_ext.set_w(e16.data(), static_cast<int>(e16.size()));
    kx::String title;
    title.set_w(u"Save Picture", 12);
    kx::WindowBase* owner = control.window_nearest();
    // Closing the dialog without a choice is no failure, so the command still reports success.
    if (!kx::file_dialog_show(owner, kx::FILE_DIALOG_SAVE, path, wide_filter, wide_ext, title))
        return BH_S_OK;
    kx::String data;
    data.set(bytes.data(), static_cast<int>(bytes.size()));
    if (kx::file_write_string_w(path.data_w(), data) != 0) {
        kx::message_box("Save Picture", "The picture could not be saved.", kx::MESSAGE_BOX_ERROR, owner, nullptr);
        return BH_E_FAIL;
    }
    return BH_S_OK;
}

} // namespace ostrel
