#include "system/shell/kx_shell_folders.h"

#include "system/os/kx_os_version.h"
#include "system/registry/kx_registry_key.h"

#include "core/runtime/kx_product.h"
#include "core/text/kx_codepage.h"
#include "files/io/kx_file_info.h"
#include "files/paths/kx_narrow_path.h"
#include "files/paths/kx_path.h"
#include "files/paths/kx_places.h"
#include "platform/fs/pf_folders.h"
#include "platform/shell/pf_shell.h"

#include <cstdlib>

namespace kx {

namespace {

constexpr ShellEntryPoints k_platform_points{pf_sh_get_special_folder_path, pf_sh_get_known_folder_path,
                                             pf_sh_change_notify};
const ShellEntryPoints* entry_points = &k_platform_points;

String common_folder;
String user_folder;

String wide_of_utf8(const char* text, int n)
{
    String w;
    if (n > 0)
        multibyte_to_wide(text, n, w, CP_UTF8_CODEPAGE);
    return w;
}

String wide_literal(const char16_t* text)
{
    String w;
    int n = 0;
    while (text[n])
        ++n;
    w.set_w(text, n);
    return w;
}

String narrow(const String& wide)
{
    String n;
    path_to_narrow(wide, n, CP_ANSI_CODEPAGE);
    return n;
}

void drop_trailing_backslash(String& s)
{
    if (s.length >= 2 && s.char_at_w(s.length / 2 - 1) == u'\\')
        s.set_length(s.length - 2);
}

String registry_value(HKEY root, const char* text)
{
    RegistryKey key;
    String v = key.read_at(root, text, REGKEY_EXISTING | REGKEY_WIDE);
    drop_trailing_backslash(v);
    return v;
}

String environment_w(const char* name)
{
    const char* v = std::getenv(name);
    return v ? wide_of_utf8(v, KX_ALL) : String();
}

String joined(const String& folder, const char16_t* name)
{
    return folder.length > 0 ? path_join_w(folder, name) : String();
}

// The fall-backs of the 64-bit folder: the default folder without the
// " (x86)" that a 32-bit program's view adds.
String without_x86(String folder)
{
    (void)folder.strip_x86_suffix_w();
    return folder;
}

int folder_kind(int kind)
{
    if (!os_is_64bit())
        return FOLDER_KIND_DEFAULT;
    if (kind == FOLDER_KIND_NATIVE)
        return FOLDER_KIND_64BIT;
    if (kind == FOLDER_KIND_OWN)
        return FOLDER_KIND_DEFAULT;
    return kind;
}

String made_folder(String folder)
{
    if (folder.length == 0)
        return folder;
    if (!folder_exists_w(folder.data_w()) && !create_folders_w(folder.data_w()))
        return String();
    return folder;
}

} // namespace

const ShellEntryPoints& shell_entry_points() { return *entry_points; }

const ShellEntryPoints* shell_entry_points_set(const ShellEntryPoints* points)
{
    const ShellEntryPoints* old = entry_points;
    entry_points = points ? points : &k_platform_points;
    return old;
}

String shell_folder_w(int32_t csidl)
{
    if (!entry_points->special_folder_path)
        return String();
    char buf[4096];
    const size_t n = entry_points->special_folder_path(csidl, false, buf, sizeof buf);
    return wide_of_utf8(buf, static_cast<int>(n));
}

String known_folder_w(const PfGuid& id)
{
    String w;
    char16_t* text = nullptr;
    if (!entry_points->known_folder_path)
        return w;
    if (!pf_hr_failed(entry_points->known_folder_path(id, 0, &text)) && text) {
        int n = 0;
        while (text[n])
            ++n;
        w.set_w(text, n);
    }
    pf_co_task_mem_free(text);
    return w;
}

String shell_folders_value_w(const char16_t* name)
{
    String text("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders\\", narrow(wide_literal(name)));
    return registry_value(PF_HKEY_CURRENT_USER, text.data);
}

String current_version_value_w(const char16_t* name)
{
    const String value = narrow(wide_literal(name));
    const String text = String::from_format("Software\\Microsoft\\Windows\\CurrentVersion\\%s", value.data);
    return registry_value(PF_HKEY_LOCAL_MACHINE, text.data);
}

String documents_folder_w()
{
    String f = shell_folder_w(PF_CSIDL_PERSONAL);
    if (f.length == 0)
        f = shell_folders_value_w(u"Personal");
    if (f.length == 0)
        f = wide_literal(u"c:\\My Documents");
    return f;
}

String documents_folder() { return narrow(documents_folder_w()); }

String media_folder_w()
{
    String f = current_version_value_w(u"MediaPath");
    if (f.length == 0)
        f = joined(windows_folder_w(), u"Media");
    return f;
}

String start_menu_folder_w()
{
    String f = shell_folder_w(PF_CSIDL_STARTMENU);
    if (f.length == 0)
        f = shell_folders_value_w(u"Start Menu");
    if (f.length == 0)
        f = joined(windows_folder_w(), u"Start Menu");
    return f;
}

String programs_folder_w()
{
    String f = shell_folder_w(PF_CSIDL_PROGRAMS);
    if (f.length == 0)
        f = shell_folders_value_w(u"Programs");
    if (f.length == 0)
        f = joined(start_menu_folder_w(), u"Programs");
    return f;
}

String startup_folder_w()
{
    String f = shell_folder_w(PF_CSIDL_STARTUP);
    if (f.length == 0)
        f = shell_folders_value_w(u"Startup");
    if (f.length == 0)
        f = joined(programs_folder_w(), u"StartUp");
    return f;
}

String startup_folder() { return narrow(startup_folder_w()); }

String program_files_folder_w(int kind)
{
    if (folder_kind(kind) == FOLDER_KIND_64BIT) {
        String f = known_folder_w(PF_FOLDERID_PROGRAM_FILES_X64);
        if (f.length == 0)
            f = environment_w("ProgramW6432");
        if (f.length == 0)
            f = without_x86(program_files_folder_w(FOLDER_KIND_DEFAULT));
        return f;
    }
    String f = shell_folder_w(PF_CSIDL_PROGRAM_FILES);
    if (f.length == 0)
        f = known_folder_w(PF_FOLDERID_PROGRAM_FILES);
    if (f.length == 0)
        f = current_version_value_w(u"ProgramFilesDir");
    if (f.length == 0)
        f = wide_literal(u"c:\\Program Files");
    return f;
}

String program_files_folder(int kind) { return narrow(program_files_folder_w(kind)); }

String common_files_folder_w(int kind)
{
    if (folder_kind(kind) == FOLDER_KIND_64BIT) {
        String f = known_folder_w(PF_FOLDERID_PROGRAM_FILES_COMMON_X64);
        if (f.length == 0)
            f = environment_w("CommonProgramW6432");
        if (f.length == 0)
            f = without_x86(common_files_folder_w(FOLDER_KIND_DEFAULT));
        return f;
    }
    String f = shell_folder_w(PF_CSIDL_PROGRAM_FILES_COMMON);
    if (f.length == 0)
        f = known_folder_w(PF_FOLDERID_PROGRAM_FILES_COMMON);
    if (f.length == 0)
        f = current_version_value_w(u"CommonFilesDir");
    if (f.length == 0)
        f = joined(program_files_folder_w(FOLDER_KIND_DEFAULT), u"Common Files");
    return f;
}

String common_files_folder(int kind) { return narrow(common_files_folder_w(kind)); }

String system_folder_w()
{
    // GetSystemDirectory's buffer holds 260 characters.
    char buf[260];
    const size_t n = pf_folder_system(buf, sizeof buf);
    if (n > 0)
        return wide_of_utf8(buf, static_cast<int>(n));
    return joined(windows_folder_w(), os_is_win9x() ? u"System" : u"System32");
}

String system_folder() { return narrow(system_folder_w()); }

String system_folder_x86()
{
    String f = shell_folder_w(PF_CSIDL_SYSTEMX86);
    if (f.length == 0)
        f = system_folder_w();
    return f;
}

String app_user_folder_w()
{
    if (!product_info.data_folder_name_w || !product_info.data_folder_name_w[0])
        return String();
    return made_folder(joined(appdata_folder_w(), product_info.data_folder_name_w));
}

String app_user_subfolder_w()
{
    if (!product_info.data_subfolder_name_w || !product_info.data_subfolder_name_w[0])
        return String();
    return made_folder(joined(app_user_folder_w(), product_info.data_subfolder_name_w));
}

String framework_common_folder() { return common_folder; }

String framework_common_folder_w()
{
    String w;
    if (common_folder.length > 0)
        (void)path_to_wide(common_folder, w, CP_ANSI_CODEPAGE);
    return w;
}

void framework_common_folder_set(const String& folder) { common_folder = folder; }

String framework_user_folder() { return user_folder; }

void framework_user_folder_set(const String& folder) { user_folder = folder; }

} // namespace kx
