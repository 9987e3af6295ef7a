// Rotating numbered backups.

#include "files/ops/kx_backup.h"

#include "files/ops/kx_file_copy.h"
#include "files/io/kx_file_info.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_narrow_path.h"
#include "files/paths/kx_path.h"

namespace kx {

namespace {

constexpr int backup_count = 25;

bool is_blank(const String& s)
{
    for (int i = 0; i < s.length; ++i) {
        const char c = s.data[i];
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            return false;
    }
    return true;
}

// Copy i of base, as a UTF-16 path (empty when the conversion fails).
String copy_name_w(const String& base, int i)
{
    String name(base);
    name.append(String::from_format(".bk%d", i));
    String wide;
    path_to_wide(name, wide, 0);
    return wide;
}

} // namespace

int file_backup(const String& path, const String& folder, int flags)
{
    if (path.length == 0 || is_blank(path))
        return 1;
    String path_w;
    if (!path_to_wide(path, path_w, 0) || !path_is_valid_w(0, path_w))
        return 1;
    if (!path_exists_w(path_w.data_w()) || folder_exists_w(path_w.data_w()))
        return 1;

    String base;
    if (folder.length == 0 || is_blank(folder)) {
        base = path;
        if (flags & BACKUP_NAME_NO_EXTENSION)
            path_cut_extension(base);
    } else {
        String folder_w;
        if (!path_to_wide(folder, folder_w, 0) || !create_folders_w(folder_w.data_w()))
            return 1;
        base = path_join(folder, (flags & BACKUP_NAME_NO_EXTENSION) ? path_filename_no_extension(path)
                                                                    : path_filename(path));
    }

    if (!(flags & BACKUP_ALWAYS)) {
        const String first = copy_name_w(base, 1);
        if (first.length && path_exists_w(first.data_w()) &&
            file_write_times_compare(path_w.data_w(), first.data_w()) == 0)
            return 2;
    }

    for (int i = backup_count; i >= 1; --i) {
        const String to = copy_name_w(base, i);
        if (i == backup_count && to.length && path_exists_w(to.data_w())) {
            // The oldest copy goes; one that cannot is overwritten by the move below or stays.
            (void)file_remove_w(to.data_w(), 0);
        }
        if (i > 1) {
            const String from = copy_name_w(base, i - 1);
            if (from.length && path_exists_w(from.data_w())) {
                // A copy that cannot move keeps its number; the rotation goes on.
                (void)move_file_w(from.data_w(), 0, to);
            }
            continue;
        }
        if (to.length && copy_file_w(path_w.data_w(), COPY_RETRY | COPY_CREATION_TIME, to))
            return 0;
        for (int j = 1; j < backup_count; ++j) {
            const String from = copy_name_w(base, j + 1);
            if (from.length && path_exists_w(from.data_w())) {
                // A copy that cannot move keeps its number; the rotation goes on.
                (void)move_file_w(from.data_w(), 0, copy_name_w(base, j));
            }
        }
    }
    return 1;
}

} // namespace kx
