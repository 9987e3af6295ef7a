#pragma once
// Image files named by skin surfaces.
//
// A skin file travels between users, so the image file its surfaces name
// ("imagefile") is outside input. Read as it stands, it could make the
// program open any file of the user's: an absolute path, a name whose ".."
// steps climb out of the skins folder, a device, a FIFO that never answers,
// a file of gigabytes. So a name is resolved against the skins folder, and
// a skin that came from a file may name only files inside that folder;
// whatever is read must be a plain file of a picture's size.
//
// The user's own look (what the surface editor chose, kept in settings.ini)
// may name a picture anywhere: the user picked it.

#include "core/string/kx_string.h"

#include <cstdint>

namespace kx {

// The largest image file a skin may name.
constexpr int64_t SKIN_IMAGE_FILE_SIZE_MAX = 32 * 1024 * 1024;

enum class SkinImageSource {
    own,      // the user's own look
    imported, // a skin read from a skin file
};

// The path from which the image file is read, empty when it may not be.
// The name is trimmed of blanks; a relative one is joined to the skins
// folder and its "." and ".." steps resolved. A skin from a file gets no
// path for an absolute name (a root, a drive, a network path) nor for one
// that leaves the folder; the user's own look gets its absolute names as
// they are.
String skin_image_path_resolve(const String& image_file, const String& skins_folder, SkinImageSource source);

// The whole file: a plain file (no folder, device, FIFO or socket, and
// never waited on) of at most SKIN_IMAGE_FILE_SIZE_MAX bytes. False, with
// out empty, otherwise.
bool skin_image_file_read(const String& path, String& out);

} // namespace kx
