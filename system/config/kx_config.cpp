// The configuration store's start-up: folders, paths, registered messages,
// the configuration cipher and the change broadcast.

#include "system/config/kx_config.h"

#include "core/runtime/kx_product.h"
#include "core/text/kx_codepage.h"
#include "files/crypto/kx_blowfish.h"
#include "files/io/kx_file_info.h"
#include "files/ops/kx_file_copy.h"
#include "files/ops/kx_folder_tree.h"
#include "files/paths/kx_narrow_path.h"
#include "files/paths/kx_path.h"
#include "files/paths/kx_places.h"
#include "platform/fs/pf_folders.h"
#include "platform/win/pf_win.h"
#include "platform/win/pf_win_instances.h"
#include "system/config/kx_ini.h"
#include "system/shell/kx_shell_folders.h"

#include <atomic>
#include <cstring>

namespace kx {
namespace {

constexpr const char* framework_folder_name = "Korvex";

struct ConfigState {
    String settings_ini;
    String globals_ini;
    uint32_t end_idle_message = 0;
    uint32_t tray_message = 0;
    uint32_t broadcast_message = 0;
    Blowfish cipher;
    bool keyed = false;
    String program_folder; // empty: the running program's
};

ConfigState& state()
{
    static ConfigState* s = new ConfigState; // read up to the process's exit
    return *s;
}

std::atomic<bool> first_run{true};

// An 8-bit path as the UTF-8 file name the system takes.
String native_of(const String& path)
{
    String wide, native;
    if (path_to_wide(path, wide, CP_ANSI_CODEPAGE))
        (void)wide_string_to_multibyte(wide, native, CP_UTF8_CODEPAGE, nullptr, 0);
    return native;
}

String program_folder()
{
    if (state().program_folder.length > 0)
        return state().program_folder;
    return path_parent(app_file_path());
}

// Copies every file of the folder into target; a file that fails is
// skipped.
void copy_folder_files(const String& folder, const String& target)
{
    if (folder.length == 0)
        return;
    Vector<String> files;
    (void)folder_files(folder.data, files, 0);
    for (int i = 0; i < files.count; ++i) {
        const String to = path_join(target, path_filename(*files.at(i)));
        (void)copy_file(files.at(i)->data, to.data, 0);
    }
}

// The configuration key of an INI file, when it holds a valid one.
bool key_of(const String& ini_path, uint8_t (&key)[CONFIGURATION_KEY_BYTES])
{
    if (ini_path.length == 0)
        return false;
    String text = ini_read_string("Korvex", CONFIGURATION_KEY_NAME, "", ini_path.data);
    if (text.length != 2 * CONFIGURATION_KEY_BYTES || text.hex_decode("") != CONFIGURATION_KEY_BYTES)
        return false;
    std::memcpy(key, text.data, CONFIGURATION_KEY_BYTES);
    return true;
}

void cipher_key()
{
    ConfigState& s = state();
    s.keyed = false;
    uint8_t key[CONFIGURATION_KEY_BYTES];
    if (!key_of(s.settings_ini, key) &&
        !key_of(path_join(framework_common_folder(), "settings.ini"), key))
        return;
    uint32_t words[CONFIGURATION_KEY_BYTES / 4];
    for (int i = 0; i < CONFIGURATION_KEY_BYTES / 4; ++i)
        words[i] = uint32_t(key[4 * i]) | uint32_t(key[4 * i + 1]) << 8 | uint32_t(key[4 * i + 2]) << 16 |
                   uint32_t(key[4 * i + 3]) << 24;
    s.keyed = s.cipher.set_key(words, 8 * CONFIGURATION_KEY_BYTES);
    std::memset(key, 0, sizeof key);
    std::memset(words, 0, sizeof words);
}

String user_file(const char* name)
{
    const String folder = framework_user_folder();
    return folder.length > 0 ? path_join(folder, name) : String();
}

} // namespace

String framework_install_folder_of(const String& program_folder)
{
    if (program_folder.length == 0)
        return String();
    // <prefix>/bin/program: <prefix>/share/korvex. A build tree's test
    // programs lie one level deeper than its program, so the build's own
    // share/korvex is looked for there too.
    const String prefix = path_parent(program_folder);
    const String installed = path_join(path_join(prefix, "share"), "korvex");
    if (folder_exists(installed.data))
        return installed;
    const String build = path_join(path_join(path_parent(prefix), "share"), "korvex");
    if (folder_exists(build.data))
        return build;
    return installed;
}

void framework_program_folder_set(const char* folder)
{
    state().program_folder.set(folder ? folder : "", KX_ALL);
}

void framework_folders_init()
{
    ConfigState& s = state();
    // 1. The per-user folder, not made here.
    String config;
    path_to_narrow(appdata_folder_w(), config, CP_ANSI_CODEPAGE);
    String user = config.length > 0 ? path_join(config, framework_folder_name) : String();
    // 2. The shared folder: the installation's data, which it owns.
    const String program = program_folder();
    String common = framework_install_folder_of(program);
    // 3. Portable mode: one folder beside the program for both, seeded from
    // the other two when it is first made (the per-user copy of a file
    // wins).
    if (product_info.portable && program.length > 0) {
        const String portable = path_join(program, framework_folder_name);
        if (!folder_exists(portable.data)) {
            const String native = native_of(portable);
            if (native.length > 0 && pf_private_folder(native.data)) {
                copy_folder_files(common, portable);
                copy_folder_files(user, portable);
            }
        }
        user = portable;
        common = portable;
    }
    framework_user_folder_set(user);
    framework_common_folder_set(common);
    // 4. The two INI files.
    s.globals_ini = user_file("globals.ini");
    s.settings_ini = user_file("settings.ini");
    // 5. The registered messages.
    s.end_idle_message = pf_register_window_message_a("Korvex End-Idle Message");
    s.tray_message = pf_register_window_message_a("Korvex Tray Message");
    s.broadcast_message = pf_register_window_message_a("Korvex Broadcast Message 3");
    // Join the user's other framework processes, so that the broadcast
    // reaches their windows. A process that cannot still works alone.
    (void)pf_instances_start();
    // 6. The configuration cipher.
    cipher_key();
}

void framework_folders_reset()
{
    ConfigState& s = state();
    s.settings_ini.clear();
    s.globals_ini.clear();
    s.end_idle_message = s.tray_message = s.broadcast_message = 0;
    s.keyed = false;
    framework_user_folder_set(String());
    framework_common_folder_set(String());
}

bool framework_user_folder_make()
{
    const String folder = framework_user_folder();
    if (folder.length == 0)
        return false;
    String native = native_of(folder);
    if (native.length == 0)
        return false;
    String parent = path_parent(native);
    if (parent.length > 0 && !folder_exists(path_parent(folder).data) && !pf_make_folders(parent.data))
        return false;
    return pf_private_folder(native.data);
}

String settings_ini_path() { return state().settings_ini; }
String globals_ini_path() { return state().globals_ini; }
String rovevava_ini_path() { return user_file("rovevava.ini"); }
String unicode_favorites_path() { return user_file("unicode_favorites.dat"); }
String sqlrw_ini_path() { return user_file("sqlrw.ini"); }

uint32_t framework_end_idle_message() { return state().end_idle_message; }
uint32_t framework_tray_message() { return state().tray_message; }
uint32_t framework_broadcast_message() { return state().broadcast_message; }

const Blowfish* config_cipher() { return state().keyed ? &state().cipher : nullptr; }

void framework_broadcast_post(uint32_t code, int32_t argument)
{
    const uint32_t message = state().broadcast_message;
    if (message != 0)
        (void)pf_post_message(PF_HWND_BROADCAST, message, WPARAM(code), LPARAM(argument));
}

bool framework_first_run() { return first_run.load(); }
void framework_first_run_set() { first_run.store(true); }

void default_ui_fonts(String& out) { out.set("Segoe UI,Calibri,Verdana,Tahoma,Georgia", KX_ALL); }
void default_fixed_fonts(String& out)
{
    out.set("Consolas,Lucida Sans Typewriter,Lucida Console,Courier New,Courier", KX_ALL);
}

} // namespace kx
