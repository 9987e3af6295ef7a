#include "draw/kx_skin_image.h"

#include "files/io/kx_file.h"
#include "files/paths/kx_path.h"
#include "platform/fs/pf_file.h"

#include <cstring>

namespace kx {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

String trimmed(const String& s)
{
    int a = 0, b = s.length;
    while (a < b && is_blank(s.data[a]))
        ++a;
    while (b > a && is_blank(s.data[b - 1]))
        --b;
    String out;
    if (b > a)
        out.set(s.data + a, b - a);
    return out;
}

// Both separators count alike on Linux; compared in one form.
String slashed(String s)
{
    for (int i = 0; i < s.length; ++i)
        if (s.data[i] == '\\')
            s.data[i] = '/';
    return s;
}

// Whether the canonical path lies inside the canonical folder (the folder
// itself is no file inside it).
bool lies_inside(const String& path, const String& folder)
{
    String f = slashed(folder);
    while (f.length > 1 && f.data[f.length - 1] == '/')
        f.set_length(f.length - 1);
    const String p = slashed(path);
    if (p.length <= f.length + 1 || std::memcmp(p.data, f.data, static_cast<size_t>(f.length)) != 0)
        return false;
    return f.data[f.length - 1] == '/' || p.data[f.length] == '/';
}

} // namespace

String skin_image_path_resolve(const String& image_file, const String& skins_folder, SkinImageSource source)
{
    const String name = trimmed(image_file);
    if (name.length == 0)
        return String();
    if (path_is_absolute(name) || path_is_rooted(name)) {
        if (source == SkinImageSource::imported)
            return String();
        String path = name;
        path_canonicalize(path);
        return path;
    }
    String folder = trimmed(skins_folder);
    if (folder.length == 0)
        return String();
    path_canonicalize(folder);
    String path = path_join(folder, name);
    path_canonicalize(path);
    if (source == SkinImageSource::imported && !lies_inside(path, folder))
        return String();
    return path;
}

bool skin_image_file_read(const String& path, String& out)
{
    out.free();
    if (path.length == 0)
        return false;
    File f;
    if (f.open(path.data, FILE_OPEN_EXISTING | FILE_NO_WRITE | FILE_SHARE_READ | FILE_NO_SHARING_RETRY,
               FILE_ATTRIBUTE_NORMAL_VALUE | PF_ATTR_PLAIN_ONLY) != 0)
        return false;
    const int64_t size = f.size64();
    bool ok = size >= 0 && size <= SKIN_IMAGE_FILE_SIZE_MAX && f.read_all(out);
    // A file that grew while it was read is held to the same limit.
    if (ok && out.length > SKIN_IMAGE_FILE_SIZE_MAX)
        ok = false;
    (void)f.close();
    if (!ok)
        out.free();
    return ok;
}

} // namespace kx
