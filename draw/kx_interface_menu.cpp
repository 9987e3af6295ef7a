/*
 * Builds the interface menu with its skin and preference submenus, steps through the installed
 * skins, and brings the settings files up to date at start-up. Menu items carry a base command
 * plus an index, so a command leads back to a skin's place in the list or to a setting's id. At
 * start-up settings_files_init seeds missing files, reads the stored version, runs the upgrade
 * steps that version calls for and then records the current one. The version as it was read stays
 * in memory, so that settings_version_restore can put it back.
 */
#include "draw/kx_interface_menu.h"

#include "core/numbers/kx_number_parse.h"
#include "core/string/kx_cstr.h"
#include "draw/kx_skin.h"
#include "files/io/kx_file.h"
#include "files/io/kx_file_info.h"
#include "files/ops/kx_file_copy.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_narrow_path.h"
#include "files/paths/kx_path.h"
#include "system/config/kx_config.h"
#include "system/config/kx_globals_ini.h"
#include "system/config/kx_ini.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "system/process/kx_pump.h"
#include "system/shell/kx_shell_folders.h"
#include "window/kx_menu.h"
#include "window/kx_message_box.h"
#include "window/kx_window_menu.h"

#include <cstring>

namespace kx {

namespace {

// The F11 and F12 key codes of the framework's key path.
constexpr int k_key_f11 = 0x10000015;
constexpr int k_key_f12 = 0x10000016;
constexpr uint32_t k_modifier_ctrl = 2;

bool g_initialised = false;
bool g_new = false;
// The version found at start-up, kept unchanged after globals.ini has been given the current one.
String g_stored_version;

// The stock skins an upgrade from before 15.0 removes: they were replaced.
const char* const k_stock_skins[] = {
    "american", "aqua", "aquamarine", "caution", "chiefs",   "copper",   "earth",     "easter", "enhanced default",
    "floored",  "grurple", "jets",    "nature",  "rasta",    "reds",     "rock",      "soothing", "default",
};

// Gives C functions a valid string when the String has no data. The pointer belongs to s, so it
// must not outlive s or a change to it.
const char* text_of(const String& s) { return s.data ? s.data : ""; }

bool version_below(const String& version, const char* than)
{
    return cstr_compare_version(text_of(version), than) < 0;
}

bool equal_i(const String& a, const char* b)
{
    // The length test comes first, so a String with a zero byte inside cannot match on its leading
    // part alone.
    return a.length == int(std::strlen(b)) && cstr_compare_i(text_of(a), b) == 0;
}

void stock_skins_remove()
{
    Vector<String> names;
    skin_list(names);
    for (int i = 0; i < names.count; ++i) {
        const String& name = *names.get(i);
        bool stock_name = false;
        for (const char* s : k_stock_skins)
            stock_name = stock_name || equal_i(name, s);
        // Two conditions must hold before a file is deleted: the name is in the list, and the skin
        // file itself says StockSkin. A user's own skin called "aqua" without that entry stays.
        if (!stock_name)
            continue;
        const String path = skin_path(name);
        if (!ini_read_bool("Meta", "StockSkin", false, text_of(path)))
            continue;
        // A skin that cannot be deleted stays.
        (void)file_remove(text_of(path), 0);
    }
}

void shipped_file_copy(const String& common, const char* name, const String& target)
{
    // An empty path means the folder or target is not known, and path_join would otherwise build a
    // source from the bare name.
    if (common.length == 0 || target.length == 0)
        return;
    const String source = path_join(common, name);
    // A shipped file that is missing is simply not copied.
    if (!path_exists(text_of(source)))
        return;
    (void)copy_file(text_of(source), text_of(target), COPY_ONLY_ONTO_EMPTY);
}

bool settings_ini_missing_or_empty()
{
    const String path = settings_ini_path();
    File f;
    // Any failure to open counts as missing, not just an absent file.
    if (f.open(text_of(path), FILE_OPEN_EXISTING | FILE_NO_WRITE | FILE_SHARE_READ) != 0)
        return true;
    return f.size64() <= 0;
}

// The one box that tells of a settings file or folder the program cannot
// use; start-up goes on with what it has.
void access_failure_show(bool folder, const String& subject, int error)
{
    // The folder flag changes just the wording; the caller passes the matching subject.
    String text = String::from_format(folder ? "Failed to access folder:  %s" : "Failed to access file:  %s",
                                      text_of(subject));
    const String tail = String::from_format("\r\n\r\nTry reinstalling the application.  Make sure your security "
                                            "settings are not preventing access to this folder.\r\n\r\nError "
                                            "code %d: %s",
                                            error, file_error_text(error));
    text.append(tail);
    MessageBoxRequest r;
    r.title = "Error";
    r.text = text_of(text);
    r.flags = MESSAGE_BOX_ERROR;
    r.system_modal = true;
    message_box_show(r);
}

// A settings.ini that exists but cannot be read would leave the user with
// defaults and no word why: it is reported once, and the defaults stand.
void settings_ini_unreadable_report()
{
    const String path = settings_ini_path();
    if (path.length == 0 || !path_exists(text_of(path)))
        return;
    File f;
    const int error = f.open(text_of(path), FILE_OPEN_EXISTING | FILE_NO_WRITE | FILE_SHARE_READ);
    // Opening a folder for reading can succeed on some systems, so a folder standing in the file's
    // place is reported too, then with error code 0.
    if (error == 0 && !folder_exists(text_of(path)))
        return;
    access_failure_show(false, path, error);
}

} // namespace

// --- The menu ---

Menu* interface_menu_add(MenuBar* bar)
{
    if (!bar)
        return nullptr;
    Menu* m = bar->menu_add("&Interface", nullptr);
    interface_menu_fill(m);
    return m;
}

void interface_menu_fill(Menu* menu)
{
    if (!menu)
        return;
    menu->option_add("Interface editor", 11126, nullptr, 0);
    menu->option_add("Skin browser", 11390, nullptr, 0);
    menu->separator_add();
    menu->option_add("Enlarge interface\tF11", COMMAND_ENLARGE_INTERFACE, nullptr, 0);
    menu->option_add("Shrink interface\tF12", COMMAND_SHRINK_INTERFACE, nullptr, 0);
    Menu* skins = menu->submenu_add("Skins", nullptr, COMMAND_SKINS_MENU);
    skin_menu_fill(skins);
    Menu* preferences = menu->submenu_add("Preferences", nullptr, COMMAND_INTERFACE_MENU);
    // The setting's id is added to the command base, so the item for id 12 has command
    // COMMAND_PREFERENCE_FIRST + 12. Sorting the labels afterwards therefore does not disturb
    // which setting an item stands for.
    for (int id = 0; id < SETTING_COUNT; ++id) {
        const Korvex_Setting* s = setting_get(id);
        if (!s || !(s->flags & SETTING_PREFERENCES_ITEM))
            continue;
        String label = String::from_cstr(s->display_name);
        label.sentence_case();
        preferences->check_option_add_simple(text_of(label), COMMAND_PREFERENCE_FIRST + id);
    }
    preferences->sort();
    preferences_menu_checks_update(preferences);
    menu->separator_add();
    menu->option_add("Calculator", 11155, nullptr, 0);
    menu->option_add("Calendar", 11156, nullptr, 0);
    menu->option_add("Character map (ASCII)", 11162, nullptr, 0);
    menu->option_add("Character map (Unicode)", 11163, nullptr, 0);
    menu->option_add("Clipboard inspector", 11537, nullptr, 0);
    menu->option_add("Color picker", 11302, nullptr, 0);
    menu->option_add("Regex Tester", 11551, nullptr, 0);
    menu->option_add("System tools", 11460, nullptr, 0);
    menu->separator_add();
    menu->option_add("&Help - Interface Menu", 11191, nullptr, 0);
}

void preferences_menu_checks_update(Menu* menu)
{
    if (!menu)
        return;
    // Items are addressed by command, not by position, so this works on the sorted menu. The flag
    // test matches the one in interface_menu_fill, which keeps the two in step on which settings
    // have an item.
    for (int id = 0; id < SETTING_COUNT; ++id)
        if (setting_flags(id) & SETTING_PREFERENCES_ITEM)
            menu->option_checked_set(COMMAND_PREFERENCE_FIRST + id, setting_get_bool(id));
}

void skin_names_sorted(Vector<String>& out, int limit)
{
    skin_list(out);
    // A file named only ".skin" has no name to show or load.
    for (int i = out.count - 1; i >= 0; --i)
        if (out.get(i)->length == 0)
            out.remove(i);
    // A negative limit keeps all names. The cut is made before the sort, so the names that remain
    // are the first in skin_list's order.
    if (limit >= 0 && out.count > limit)
        out.truncate(limit);
    out.sort_text(false);
}

void skin_menu_fill(Menu* menu)
{
    if (!menu)
        return;
    Vector<String> names;
    skin_names_sorted(names, SKIN_MENU_LIMIT);
    // With no skins the submenu stays empty, without the next and previous items.
    if (names.count == 0)
        return;
    // The command holds the position in this list. Turning it back into a name needs the same
    // list, from skin_names_sorted with the same limit.
    for (int i = 0; i < names.count; ++i)
        menu->option_add(text_of(*names.get(i)), COMMAND_SKIN_FIRST + i, nullptr, 0);
    menu->separator_add();
    menu->option_add("Next skin\tCtrl+F11", COMMAND_NEXT_SKIN, nullptr, 0);
    menu->option_add("Previous skin\tCtrl+F12", COMMAND_PREVIOUS_SKIN, nullptr, 0);
}

void skin_menu_mark_current(Menu* menu)
{
    if (!menu)
        return;
    const String current = skin_base_name_get();
    for (int i = 0; i < menu->count(); ++i) {
        MenuOption* o = menu->at(i);
        // Options outside the range of skin commands keep their mark as it is.
        if (o->command_id < COMMAND_SKIN_FIRST || o->command_id >= COMMAND_SKIN_FIRST + SKIN_MENU_LIMIT)
            continue;
        // Sets the mark both ways, so the previously current skin loses its tick. An empty current
        // name ticks nothing.
        o->checked_set(current.length > 0 && equal_i(o->text, text_of(current)));
    }
}

int index_wrap(int index, int count)
{
    if (index >= 0 && index < count)
        return index;
    // Also keeps a count of zero away from the remainder below.
    if (count <= 1)
        return 0;
    // The remainder takes the sign of the index in C++, so negative results are shifted up. With
    // count 5, index 5 gives 0, 7 gives 2, and -1 gives -1 + 5 = 4.
    const int r = index % count;
    return r < 0 ? r + count : r;
}

bool skin_step(int delta)
{
    Vector<String> names;
    // No limit here, so stepping also reaches skins that the menu had no room for.
    skin_names_sorted(names, -1);
    if (names.count < 2)
        return false;
    const String current = skin_base_name_get();
    // Stays -1 when the current skin is not in the list; a step of +1 then lands on index 0, the
    // first skin.
    int at = -1;
    for (int i = 0; i < names.count && at < 0; ++i)
        if (equal_i(*names.get(i), text_of(current)))
            at = i;
    return skin_load(*names.get(index_wrap(at + delta, names.count)));
}

// --- Start-up ---

bool access_failure_report()
{
    const String path = globals_ini_path();
    const String folder = path_parent(path);
    File f;
    int error = f.open(text_of(path), FILE_OPEN_ALWAYS | FILE_SHARE_READ | FILE_SHARE_WRITE);
    // Error 4 gets one more try after the user folder has been made. That open closes the file at
    // once, as it just has to show that the file can be opened.
    if (error == 4) {
        (void)framework_user_folder_make();
        error = f.open(text_of(path), FILE_OPEN_ALWAYS | FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_CLOSE_AT_ONCE);
    }
    // True from this function means that globals.ini could be opened; false comes after the box
    // has been shown.
    if (error != 0 || path.length == 0) {
        // When the folder itself is absent the box names it instead of the file, since that is
        // what the user has to look at.
        const bool no_folder = !folder_exists(text_of(folder));
        access_failure_show(no_folder, no_folder ? folder : path, error);
        return false;
    }
    // An editor that saved the file with a UTF-8 mark would hide its first
    // section from the INI reader.
    String content;
    // The length is tested before memcmp, which would otherwise read past the end of a shorter
    // file. The handle is closed before the same path is reopened for writing, and the rest goes
    // back without the three mark bytes: 10 bytes become 7.
    if (f.read_all(content) && content.length >= 3 && std::memcmp(content.data, "\xEF\xBB\xBF", 3) == 0) {
        (void)f.close();
        content.remove_first(3);
        File w;
        if (w.open(text_of(path), FILE_CREATE_ALWAYS) == 0) {
            (void)w.write(content.data, content.length);
            (void)w.close();
        }
    }
    return true;
}

void settings_files_init()
{
    shortcut_global_add(k_key_f11, 0, COMMAND_ENLARGE_INTERFACE);
    shortcut_global_add(k_key_f12, 0, COMMAND_SHRINK_INTERFACE);
    shortcut_global_add(k_key_f11, k_modifier_ctrl, COMMAND_NEXT_SKIN);
    shortcut_global_add(k_key_f12, k_modifier_ctrl, COMMAND_PREVIOUS_SKIN);
    // Reported before the seeding below, because settings_ini_missing_or_empty answers true for an
    // unreadable file as well and does not tell the two apart.
    settings_ini_unreadable_report();
    // The state of settings.ini decides for all four files: when it has contents, none of the
    // others is seeded either.
    if (settings_ini_missing_or_empty() && framework_user_folder_make()) {
        // The installation's seed of settings.ini is its settings.ini.
        const String common = framework_common_folder();
        shipped_file_copy(common, "settings.ini", settings_ini_path());
        shipped_file_copy(common, "globals.ini", globals_ini_path());
        shipped_file_copy(common, "rovevava.ini", rovevava_ini_path());
        shipped_file_copy(common, "sqlrw.ini", sqlrw_ini_path());
    }
    // Read after the seeding, so a Version in a freshly copied globals.ini counts as the stored
    // one.
    g_stored_version.clear();
    globals_ini_read_string("Korvex", "Version", g_stored_version);
    g_initialised = true;
    g_new = false;
    // An equal or newer stored version ends here and is not overwritten.
    if (!version_below(g_stored_version, SETTINGS_CURRENT_VERSION))
        return;
    if (!developer_mode())
        stock_skins_remove();
    if (version_below(g_stored_version, "2.0")) {
        g_new = true;
        framework_first_run_set();
    }
    // The steps run from oldest to newest and add up: a stored 9.0 skips the first three tests and
    // goes through those for 9.1, 12.0, 13.2 and 15.0. Without a stored version there is nothing
    // to upgrade. The pointer v looks into g_stored_version, which must not change while the steps
    // run.
    if (g_stored_version.length > 0) {
        const char* v = text_of(g_stored_version);
        // This test includes 3.3 itself; the later ones stop short of the version they name.
        if (cstr_compare_version(v, "3.3") <= 0)
            setting_write(SETTING_ID_USE_OS_DNS, 0, Var(true));
        if (cstr_compare_version(v, "6.1") < 0) {
            // Resets the appearance settings as a whole, so it has to come before the later steps,
            // whose values it could overwrite.
            settings_defaults_apply(true);
            // A timeout of 500 becomes 30000, while 1000 or more is kept.
            if (setting_get_int(SETTING_ID_DNS_TIMEOUT) < 1000)
                setting_write(SETTING_ID_DNS_TIMEOUT, 0, Var(30000));
        }
        if (cstr_compare_version(v, "7.1") < 0)
            setting_write(SETTING_ID_CONTROL_ICON_QUALITY, 0, Var(2));
        if (cstr_compare_version(v, "9.1") < 0)
            setting_write(SETTING_ID_BA_DROPDOWN_S, 0, Var(25));
        if (cstr_compare_version(v, "12.0") < 0)
            (void)skin_load(skin_default_name());
        if (cstr_compare_version(v, "13.2") < 0)
            settings_fonts_to_defaults();
        // The "default" skin is among the stock skins removed above, so a setting that still names
        // it is moved to another skin. Other names are left alone.
        if (cstr_compare_version(v, "15.0") < 0 && equal_i(skin_name_get(), "default.skin"))
            skin_name_set(String::from_cstr("Vavorovad.skin"));
    }
    // Comes after the upgrade steps, so that for a new user the default skin and fonts have the
    // last word.
    if (g_new) {
        skin_load_default();
        settings_fonts_to_defaults();
    }
    // Written last: if start-up breaks off during the steps, the old version is still in the file
    // and they run again next time.
    globals_ini_write_string("Korvex", "Version", SETTINGS_CURRENT_VERSION);
}

void settings_version_restore()
{
    // Before settings_files_init the stored version is empty, and writing it would wipe the one in
    // the file. Once the old version is back, the next start goes through the upgrade again.
    if (g_initialised)
        globals_ini_write_string("Korvex", "Version", text_of(g_stored_version));
}

void settings_defaults_apply(bool modern)
{
    for (int id = 0; id < SETTING_COUNT; ++id) {
        const Korvex_Setting* s = setting_get(id);
        // Passes over ids without a setting, settings without a key to store under, and those
        // flagged as not belonging to the appearance.
        if (!s || !s->key || !*s->key || (s->flags & SETTING_NOT_APPEARANCE))
            continue;
        Var value = s->default_value;
        // Each write is kept quiet; the single skin_changed_broadcast at the end announces the
        // finished state instead of many half-changed ones.
        setting_write(id, SETTING_WRITE_NO_BROADCAST, value);
    }
    skin_load_default();
    // Must follow the loop, which would otherwise put the setting's own default back.
    if (modern)
        setting_write(SETTING_ID_CONTROL_ICON_QUALITY, SETTING_WRITE_NO_BROADCAST, Var(2));
    (void)skin_save_to_settings();
    skin_changed_broadcast();
    messages_pump_no_input();
}

bool framework_settings_write_all(const String& path)
{
    if (path.length == 0)
        return false;
    // The result returned at the end is that of this skin write; the settings are added to the
    // same path afterwards.
    bool ok = skin_file_write(path, false);
    // setting_store writes the stored form: a secret goes out encrypted as
    // settings.ini keeps it, or not at all without the configuration key.
    for (int id = 0; id < SETTING_COUNT; ++id)
        if (const Korvex_Setting* s = setting_get(id))
            setting_store(s, text_of(path));
    // Comes after the last setting_store, so that the flush covers all the values written by the
    // loop.
    ini_flush(nullptr);
    return ok;
}

bool settings_files_initialised() { return g_initialised; }

String settings_stored_version() { return g_stored_version; }

bool settings_marked_new() { return g_new; }

void settings_files_reset()
{
    // Clears the state in memory and leaves globals.ini alone. Until settings_files_init runs
    // again, settings_version_restore does nothing.
    g_initialised = false;
    g_new = false;
    g_stored_version.clear();
}

} // namespace kx
