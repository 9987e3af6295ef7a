#pragma once
// Contact portraits: a picture file in the address book's portrait folder
// named after the contact's display name (AddressBook::portrait_path). The
// bytes are kept as the user supplied them when the picture needs no
// change; a picture that was cropped, cut to its centred square or scaled
// down to 300 x 300 is stored as a BMP file.

#include "core/string/kx_string.h"

#include <atomic>
#include <functional>

namespace kx {
class DIB;
class WindowBase;
} // namespace kx

namespace ostrel {

inline constexpr int PORTRAIT_SIDE_MAX = 300;

inline constexpr const char* PORTRAIT_LOAD_FAILED_TEXT = "Failed to load the image.";
inline constexpr const char* PORTRAIT_FILE_FAILED_TEXT = "Failed to load file.\r\n\r\n";
inline constexpr const char* PORTRAIT_SAVE_FAILED_TEXT = "Failed to save the image\r\n\r\n";
inline constexpr const char* PORTRAIT_BROWSE_TITLE = "Browse For Portrait";
inline constexpr const char* PORTRAIT_BROWSE_FILTER = "Image Files (*.bmp;*.gif;*.jpg;*.png and others)";

// Set whenever a portrait file was written; the message lists' sender
// pictures clear their cache (and the flag) when they find it set.
extern std::atomic<bool> portraits_changed;

// Cuts the picture to its centred square (half the difference, rounded
// down, off the start of the longer side) and scales one wider than 300
// pixels to 300 x 300 at its depth or 24 bits, whichever is more. True when
// the picture was changed.
bool portrait_normalize(kx::DIB& picture);

// The crop step: gets the decoded picture, may change it in place, and
// answers as the crop window does (kx::CROP_RESULT_*): cancelled ends the
// store, cropped marks the picture as changed.
using PortraitCropFn = std::function<int(kx::DIB& picture)>;

enum class PortraitStore {
    stored,
    not_an_image, // PORTRAIT_LOAD_FAILED_TEXT; nothing written
    cancelled,    // the crop was cancelled; nothing written
    write_failed, // PORTRAIT_SAVE_FAILED_TEXT and the system's text in error
    unreadable,   // the chosen file: PORTRAIT_FILE_FAILED_TEXT and the system's text
};

// Decodes bytes, runs crop (unless it is empty), normalizes, and writes the
// file at path_w (UTF-16; its folders are made): the bytes as given when
// nothing changed, else the BMP file of the picture. The file is replaced
// whole, so a failed write leaves the old portrait. picture receives what
// was stored; error the message to show for a failure.
PortraitStore portrait_store(const kx::String& bytes, const kx::String& path_w, const PortraitCropFn& crop,
                             kx::DIB& picture, kx::String& error);

// The crop step as the crop window runs it, owned by parent.
PortraitCropFn portrait_crop_window(kx::WindowBase* parent);

// Renaming a contact: moves the portrait from the old name's path to the
// new one's. A missing file or an unchanged path is no failure. When the
// move fails otherwise (a portrait of the new name exists, the folder is
// not writable), the old file stays where it was: the portrait is not lost.
enum class PortraitMove { none, moved, kept };
PortraitMove portrait_move(const kx::String& old_path_w, const kx::String& new_path_w);

// Deletes a portrait file; true when none is left.
bool portrait_delete(const kx::String& path_w);

// What a paste takes from the clipboard: the one file of a file list, else
// the picture as BMP file bytes (empty when there is none). True for a file
// (file_w set), false for picture bytes.
bool portrait_clipboard_source(kx::String& file_w, kx::String& bmp_bytes);

// The picture shown when a contact has no portrait (or none is selected):
// a grey head and shoulders, drawn once.
kx::DIB& portrait_default_picture();

} // namespace ostrel
