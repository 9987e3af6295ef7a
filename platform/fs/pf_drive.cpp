#include "platform/fs/pf_drive.h"

#include "platform/fs/pf_tree.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace kx {

namespace {

constexpr size_t k_name_max = PATH_MAX;

char g_sys_root[k_name_max] = "/sys";
char g_mountinfo[k_name_max] = "/proc/self/mountinfo";

void set_root(char* dst, const char* value, const char* fallback)
{
    std::snprintf(dst, k_name_max, "%s", value ? value : fallback);
}

// Cuts the next blank-separated field of a mountinfo line out of *p into
// out, undoing the three-digit octal escapes of blanks, tabs, line breaks
// and '\'. False when the line has no further field or it does not fit.
bool next_field(const char*& p, char* out, size_t size)
{
    while (*p == ' ')
        ++p;
    if (!*p || *p == '\n')
        return false;
    size_t n = 0;
    while (*p && *p != ' ' && *p != '\n') {
        char c = *p++;
        if (c == '\\' && p[0] >= '0' && p[0] <= '3' && p[1] >= '0' && p[1] <= '7' && p[2] >= '0' && p[2] <= '7') {
            c = static_cast<char>((p[0] - '0') * 64 + (p[1] - '0') * 8 + (p[2] - '0'));
            p += 3;
        }
        if (n + 1 >= size)
            return false;
        out[n++] = c;
    }
    out[n] = 0;
    return true;
}

// Whether path lies at or under the mount point mp.
bool under(const char* path, const char* mp)
{
    if (std::strcmp(mp, "/") == 0)
        return path[0] == '/';
    const size_t n = std::strlen(mp);
    return std::strncmp(path, mp, n) == 0 && (path[n] == 0 || path[n] == '/');
}

// The source of the mount holding path into source; false when none.
bool mount_source(const char* path, char* source, size_t size)
{
    FILE* f = std::fopen(g_mountinfo, "re");
    if (!f)
        return false;
    // On the heap for this call: a per-thread buffer would be paid by every
    // thread of the process.
    constexpr size_t k_line_size = 3 * k_name_max;
    char* line = static_cast<char*>(std::malloc(k_line_size));
    if (!line) {
        std::fclose(f);
        return false;
    }
    char field[k_name_max], mp[k_name_max];
    size_t best = 0;
    bool found = false;
    while (std::fgets(line, static_cast<int>(k_line_size), f)) {
        // A line too long for the buffer is passed over whole.
        if (!std::strchr(line, '\n') && !std::feof(f)) {
            int c;
            while ((c = std::fgetc(f)) != EOF && c != '\n') {
            }
            continue;
        }
        // id parent major:minor root mount-point options [optional...] - type source super-options
        const char* p = line;
        bool ok = true;
        for (int i = 0; i < 4 && ok; ++i)
            ok = next_field(p, field, sizeof field);
        if (!ok || !next_field(p, mp, sizeof mp))
            continue;
        while ((ok = next_field(p, field, sizeof field)) && std::strcmp(field, "-") != 0) {
        }
        if (!ok || !next_field(p, field, sizeof field) || !next_field(p, field, sizeof field))
            continue;
        // The longest mount point wins; a later mount on one point hides
        // the earlier.
        const size_t len = std::strlen(mp);
        if (under(path, mp) && (!found || len >= best)) {
            best = len;
            found = true;
            std::snprintf(source, size, "%s", field);
        }
    }
    std::free(line);
    std::fclose(f);
    return found;
}

bool read_flag(const char* file)
{
    FILE* f = std::fopen(file, "re");
    if (!f)
        return false;
    const int c = std::fgetc(f);
    std::fclose(f);
    return c == '1';
}

bool is_dir(const char* p)
{
    struct stat st;
    return ::stat(p, &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

void pf_drive_roots_set(const char* sys_root, const char* mountinfo)
{
    set_root(g_sys_root, sys_root, "/sys");
    set_root(g_mountinfo, mountinfo, "/proc/self/mountinfo");
}

bool pf_drive_path_is_removable(const char* native)
{
    if (!native || !*native)
        return false;
    char path[k_name_max];
    if (pf_path_real(native, path, sizeof path) == 0)
        std::snprintf(path, sizeof path, "%s", native);
    char source[k_name_max];
    if (!mount_source(path, source, sizeof source) || std::strncmp(source, "/dev/", 5) != 0)
        return false;
    const char* dev = source + 5;
    // /dev/mapper/x and the like have no /sys/block folder of that name.
    if (!*dev || std::strchr(dev, '/'))
        return false;
    char name[3 * k_name_max];
    std::snprintf(name, sizeof name, "%s/block/%s", g_sys_root, dev);
    if (is_dir(name)) {
        std::snprintf(name, sizeof name, "%s/block/%s/removable", g_sys_root, dev);
        return read_flag(name);
    }
    // A partition: the disk whose folder holds a folder of its name.
    std::snprintf(name, sizeof name, "%s/block", g_sys_root);
    DIR* d = ::opendir(name);
    if (!d)
        return false;
    bool removable = false;
    while (dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        std::snprintf(name, sizeof name, "%s/block/%s/%s", g_sys_root, e->d_name, dev);
        if (is_dir(name)) {
            std::snprintf(name, sizeof name, "%s/block/%s/removable", g_sys_root, e->d_name);
            removable = read_flag(name);
            break;
        }
    }
    ::closedir(d);
    return removable;
}

} // namespace kx
