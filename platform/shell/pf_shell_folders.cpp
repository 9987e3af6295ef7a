/*
 * Turns CSIDL numbers, known-folder ids and XDG names into folders of a Linux desktop. The lookups
 * build a std::string, empty when there is no folder. The two calls that fill a caller's buffer
 * pass it through put, which trims it, checks the room and sets the last error; the known-folder
 * call answers in task memory instead. The change notice works apart from these and reruns the
 * desktop's cache tools on the user's data folder.
 */
#include "platform/shell/pf_shell.h"

#include "platform/fs/pf_folders.h"
#include "platform/runtime/pf_error.h"
#include "platform/runtime/pf_process.h"
#include "platform/text/pf_text.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace kx {

namespace {

using Getter = size_t (*)(char*, size_t);

// A getter that answers length 0 gives an empty string, which the callers here take as "no such
// folder".
std::string folder_of(Getter get)
{
    char buf[4096];
    const size_t n = get(buf, sizeof buf);
    return std::string(buf, n);
}

// Copies path with its zero and answers the length without it. On failure it answers 0 with the
// last error set, and out is an empty string whenever it has room for one.
size_t put(const std::string& path, char* out, size_t size)
{
    if (size > 0)
        out[0] = 0;
    if (path.empty()) {
        pf_last_error_set(PF_ERROR_FILE_NOT_FOUND);
        return 0;
    }
    std::string p = path;
    // "/home/u/" becomes "/home/u", while "/" alone stays.
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    // Equal sizes fail too, since the zero needs a place: a path of 9 bytes wants a buffer of 10.
    if (p.size() >= size) {
        pf_last_error_set(PF_ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(out, p.c_str(), p.size() + 1);
    return p.size();
}

// The value of one line of user-dirs.dirs, read the way the shell reads it
// when xdg-user-dir sources the file: a double-quoted text in which a
// backslash keeps the next character ($, `, ", \ or a line break) and any
// other backslash stands as itself; "$HOME" at the start is the home
// folder. Values that are neither "$HOME..." nor absolute are not of the
// file's format and are left out, as is the rest of a line after the
// closing quote.
bool user_dirs_value(const std::string& raw, const std::string& home, std::string& out)
{
    std::string v;
    if (!raw.empty() && raw[0] == '"') {
        size_t i = 1;
        for (; i < raw.size() && raw[i] != '"'; ++i) {
            // Stepping over the backslash adds the next character unseen by the loop's test, so an
            // escaped quote does not end the value.
            if (raw[i] == '\\' && i + 1 < raw.size() && std::strchr("$`\"\\", raw[i + 1]))
                ++i;
            v += raw[i];
        }
        // Without a closing quote the line is refused, and a value from an earlier line stays in
        // force.
        if (i >= raw.size())
            return false;
    } else {
        size_t end = raw.find_first_of(" \t#");
        v = raw.substr(0, end);
    }
    // The test of the sixth character keeps "$HOMEWORK" from being read as "$HOME"; it then fails
    // the check for an absolute path. With the home folder "/home/u", "$HOME/Music" gives
    // "/home/u/Music". An empty value passes and is left to user_dir.
    if (v.compare(0, 5, "$HOME") == 0 && (v.size() == 5 || v[5] == '/'))
        v = home + v.substr(5);
    else if (v.compare(0, 7, "${HOME}") == 0 && (v.size() == 7 || v[7] == '/'))
        v = home + v.substr(7);
    else if (!v.empty() && v[0] != '/')
        return false;
    out = v;
    return true;
}

std::string user_dir(const char* name)
{
    const std::string home = folder_of(pf_folder_home);
    if (home.empty())
        return std::string();
    std::string value;
    const std::string config = folder_of(pf_folder_config);
    if (!config.empty()) {
        std::ifstream in(config + "/user-dirs.dirs");
        const std::string key = std::string("XDG_") + name + "_DIR=";
        std::string line;
        while (std::getline(in, line)) {
            size_t i = line.find_first_not_of(" \t");
            // The key includes its '=', so a longer name that merely starts alike does not match,
            // nor does a line with a space before the '='. Comment lines drop out here as well.
            if (i == std::string::npos || line.compare(i, key.size(), key) != 0)
                continue;
            std::string v;
            if (user_dirs_value(line.substr(i + key.size()), home, v))
                value = v; // the last assignment wins, as in the shell
        }
    }
    // xdg-user-dir's ${XDG_<name>_DIR:-...}: an empty value counts as unset.
    if (value.empty())
        value = std::strcmp(name, "DESKTOP") == 0 ? home + "/Desktop" : home;
    return value;
}

std::string special_folder(int32_t csidl)
{
    switch (csidl) {
    case PF_CSIDL_DESKTOP:
    case PF_CSIDL_DESKTOPDIRECTORY:
        return user_dir("DESKTOP");
    case PF_CSIDL_PERSONAL:
        return user_dir("DOCUMENTS");
    case PF_CSIDL_MYMUSIC:
        return user_dir("MUSIC");
    case PF_CSIDL_MYVIDEO:
        return user_dir("VIDEOS");
    case PF_CSIDL_MYPICTURES:
        return user_dir("PICTURES");
    case PF_CSIDL_TEMPLATES:
        return user_dir("TEMPLATES");
    case PF_CSIDL_APPDATA:
        return folder_of(pf_folder_config);
    case PF_CSIDL_PROFILE:
        return folder_of(pf_folder_home);
    case PF_CSIDL_STARTMENU:
    // Both numbers lead to the user's own application entries. An unknown data folder stays empty,
    // as adding the suffix would give a path at the root.
    case PF_CSIDL_PROGRAMS: {
        const std::string data = folder_of(pf_folder_data);
        return data.empty() ? data : data + "/applications";
    }
    case PF_CSIDL_COMMON_PROGRAMS:
        return "/usr/share/applications";
    case PF_CSIDL_STARTUP: {
        const std::string config = folder_of(pf_folder_config);
        return config.empty() ? config : config + "/autostart";
    }
    case PF_CSIDL_PROGRAM_FILES:
        return "/usr/lib";
    case PF_CSIDL_PROGRAM_FILES_COMMON:
        return "/usr/share";
    case PF_CSIDL_SYSTEMX86:
        return folder_of(pf_folder_system);
    default:
        return std::string();
    }
}

} // namespace

size_t pf_xdg_user_dir(const char* name, char* out, size_t size)
{
    if (!name || !name[0]) {
        if (size > 0)
            out[0] = 0;
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return 0;
    }
    return put(user_dir(name), out, size);
}

size_t pf_sh_get_special_folder_path(int32_t csidl, bool create, char* out, size_t size)
{
    // The flag travels in the high bits of csidl and asks for the same as the create argument. The
    // mask below strips it, so the switch sees the bare folder number.
    if (csidl & PF_CSIDL_FLAG_CREATE)
        create = true;
    const size_t n = put(special_folder(csidl & 0xFF), out, size);
    if (n == 0 || !create)
        return n;
    struct stat st;
    // Something that exists but is not a folder goes on to pf_make_folders as well, which then
    // decides the outcome.
    if (stat(out, &st) == 0 && S_ISDIR(st.st_mode))
        return n;
    std::string path(out, n);
    if (!pf_make_folders(path.data())) {
        pf_last_error_from_errno();
        // Wipes the path already copied, so this failure looks to the caller like one from put: an
        // empty text and 0.
        out[0] = 0;
        return 0;
    }
    return n;
}

uint32_t pf_sh_get_known_folder_path(const PfGuid& id, uint32_t flags, char16_t** out)
{
    (void)flags;
    if (!out)
        return PF_E_POINTER;
    *out = nullptr;
    int32_t csidl = -1;
    if (id == PF_FOLDERID_PROGRAM_FILES || id == PF_FOLDERID_PROGRAM_FILES_X64)
        csidl = PF_CSIDL_PROGRAM_FILES;
    else if (id == PF_FOLDERID_PROGRAM_FILES_COMMON || id == PF_FOLDERID_PROGRAM_FILES_COMMON_X64)
        csidl = PF_CSIDL_PROGRAM_FILES_COMMON;
    if (csidl < 0)
        return PF_E_INVALIDARG;
    const std::string path = special_folder(csidl);
    // The folders reachable here are plain ASCII constants, so one unit a byte and a zero are
    // enough: "/usr/lib" takes 9 units, 18 bytes.
    const size_t room = path.size() + 1;
    auto* text = static_cast<char16_t*>(pf_co_task_mem_alloc(room * sizeof(char16_t)));
    if (!text)
        return PF_E_OUTOFMEMORY;
    (void)pf_utf8_to_utf16(path.data(), path.size(), text, room);
    *out = text;
    return PF_S_OK;
}

void pf_sh_change_notify(uint32_t event, uint32_t flags, const void* item1, const void* item2)
{
    (void)flags;
    (void)item1;
    (void)item2;
    // Other events need no work here, since only file associations and types are cached by the
    // tools below.
    if (!(event & PF_SHCNE_ASSOCCHANGED))
        return;
    const std::string data = folder_of(pf_folder_data);
    if (data.empty())
        return;
    struct Cache {
        const char* tool;
        const char* folder;
    };
    static constexpr Cache k_caches[] = {{"update-desktop-database", "/applications"},
                                         {"update-mime-database", "/mime"}};
    for (const Cache& c : k_caches) {
        const std::string folder = data + c.folder;
        struct stat st;
        // A folder that is missing has nothing to index, so its tool is not started; the other
        // cache still gets its turn.
        if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            continue;
        const char* argv[] = {c.tool, folder.c_str(), nullptr};
        // The call wants a buffer for the tool's output, which is not looked at.
        char sink[1];
        // A missing tool or a failed rebuild changes nothing the caller
        // could act on; the desktop rebuilds its caches itself in time.
        (void)pf_process_output(argv, nullptr, sink, sizeof sink, nullptr, nullptr);
    }
}

} // namespace kx
