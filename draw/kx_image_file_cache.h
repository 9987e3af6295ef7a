#pragma once
// The image files of skin surfaces, one picture per file: the first
// request for a path reads and decodes the file into an Icon, later
// requests for the same path get the same Icon, which every surface naming
// the file borrows. Keys are the 8-bit paths compared byte for byte, so
// paths differing in letter case are two entries (Linux file systems are
// case-sensitive). A file that cannot be read or decoded leaves no entry
// behind, so it is tried again on the next request, after the user has
// fixed it.
//
// Entries stay until the program ends: the table never grows, shrinks or
// rehashes after it was first sized, so an Icon handed out stays where it
// is; a low-memory pass gives nothing back. GUI thread only (painting and
// skin loading); no lock.

#include "core/string/kx_string.h"

namespace kx {

class Icon;

// The chains the table gets on first use.
constexpr int IMAGE_FILE_CACHE_CHAINS = 63;

// The cached Icon of the path, or null (also before the table has chains).
Icon* image_cache_find(const String& path);
// Gives the table its chains when it has none; true when it did.
bool image_cache_prepare();
// The Icon under the path, made empty when absent; either way its entry
// becomes the newest. Null before image_cache_prepare.
Icon* image_cache_add(const String& path);
// Drops the path's entry; false when there was none.
bool image_cache_remove(const String& path);
// How many files are cached.
int image_cache_count();

// The picture of a skin surface's image file (a path that
// skin_image_path_resolve gave): the cached Icon, else the file read under
// the rules of kx_skin_image.h and decoded into a new entry. Null, with no
// entry left behind, when it cannot be read, does not decode or holds an
// empty picture.
Icon* skin_image_file_get(const String& path);

} // namespace kx
