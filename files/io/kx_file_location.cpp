#include "files/io/kx_file_location.h"

#include "files/io/kx_file.h"
#include "files/ops/kx_file_copy.h"
#include "files/paths/kx_path.h"
#include "files/io/kx_temp_file.h"
#include "platform/runtime/pf_error.h"
#include "platform/fs/pf_folders.h"
#include "platform/fs/pf_path.h"

#include <cstring>

namespace kx {

namespace {

bool temp_folder_w(String& out)
{
    char native[4096];
    const size_t n = pf_folder_temp(native, sizeof native);
    if (n == 0)
        return false;
    char16_t* p = reinterpret_cast<char16_t*>(out.set_length(static_cast<int>(n) * 2));
    const size_t units = pf_path_from_native(native, n, p, n + 1);
    out.set_length(static_cast<int>(units) * 2);
    return true;
}

} // namespace

bool file_location_resolve(uint32_t kind, const String& given, String& path_w)
{
    path_w.clear();
    switch (kind) {
    case FILE_LOCATION_TEMP:
        path_w = temp_file_name_w(u"", u"", 0);
        break;
    case FILE_LOCATION_IN_FOLDER:
        path_w = temp_file_name_w(given.length > 0 ? given.data_w() : u"", u"", 0);
        break;
    case FILE_LOCATION_TEMP_NAME: {
        String folder;
        if (!temp_folder_w(folder))
            return false;
        path_w = path_join_w(folder, given);
        break;
    }
    case FILE_LOCATION_BESIDE: {
        String folder = path_parent_w(given);
        path_w = temp_file_name_w(folder.length > 0 ? folder.data_w() : u"", u"", 0);
        break;
    }
    case FILE_LOCATION_TEMP_EXT:
        path_w = temp_file_name_ext_w(given.length > 0 ? given.data_w() : u"");
        break;
    default:
        path_w = given;
        break;
    }
    if (path_w.length == 0) {
        if (pf_last_error() == PF_ERROR_SUCCESS)
            pf_last_error_set(PF_ERROR_INVALID_NAME);
        return false;
    }
    return true;
}

bool file_location_remove(const String& path_w) { return path_w.length > 0 && file_remove_w(path_w.data_w(), 0); }

} // namespace kx
