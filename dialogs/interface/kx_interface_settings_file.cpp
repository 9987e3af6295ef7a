// The interface editor's framework settings files (*.KXS): export of
// chosen groups, import, and the three commands that replace many values
// at once (all defaults, the familiar skin, the system's colours).
//
// A settings file travels to other machines and users. Values are written
// in the form settings.ini keeps them (escaped, encrypted), which is the
// form the reader decodes, so every value comes back as it left. Secret
// settings (the passwords) stay out of the file unless the user asks for
// them, and are then written only encrypted. An import names the
// networking settings it would change and applies them only when the user
// agrees; a value outside a setting's range takes the nearest limit.

#include "dialogs/interface/kx_interface_editor.h"

#include "dialogs/kx_choice_windows.h"
#include "draw/kx_interface_menu.h"
#include "draw/kx_skin.h"
#include "files/ops/kx_file_copy.h"
#include "files/paths/kx_narrow_path.h"
#include "system/config/kx_config.h"
#include "system/config/kx_ini.h"
#include "system/config/kx_setting.h"
#include "system/process/kx_pump.h"
#include "system/shell/kx_file_dialog.h"
#include "system/shell/kx_shell_folders.h"
#include "window/kx_message_box.h"

#include <algorithm>
#include <cstring>

namespace kx {
namespace {

constexpr const char* k_settings_filter = "Korvex Configuration Files (*.KXS)";
constexpr const char* k_settings_title_export = "Export Korvex Settings";
constexpr const char* k_settings_title_import = "Import Korvex Settings";

// Only the first ten characters are compared, with case, so a section named "Networking\Mail"
// counts as well as "Networking" itself. Both passes of settings_import_read rely on this test to
// decide what needs the user's consent.
bool is_networking(const char* section) { return std::strncmp(section, "Networking", 10) == 0; }

// Copies by length, not up to a terminator, and gives an empty string for null data, so the result
// can always go into a comparison or c_str().
std::string narrow_of(const String& s) { return s.data && s.length > 0 ? std::string(s.data, size_t(s.length)) : ""; }

// A value read from a file, as the setting's type, within its range.
Var import_value(const Korvex_Setting& s, const String& text)
{
    // The text takes the type of the setting's default value, then each limit is compared as a
    // double. A limit tagged VAR_NULL means there is no limit on that side. With a minimum of 1
    // and a maximum of 10, "50" comes back as 10, "0" as 1 and "7" unchanged.
    Var v;
    v.set_string_as(text, s.default_value.tag);
    if (s.minimum.tag != VAR_NULL && v.as_double() < s.minimum.as_double())
        v = s.minimum;
    if (s.maximum.tag != VAR_NULL && v.as_double() > s.maximum.as_double())
        v = s.maximum;
    return v;
}

// Asks for the groups and the two options. A cancelled window returns false before choice is
// touched, so the caller's values stay as they were.
bool export_choose_window(InterfaceEditorWindow& editor, const std::vector<std::string>& offered,
                          SettingsExportChoice& choice)
{
    ListChoiceWindow window;
    window.construct_checklist();
    window.help_set("korvex.qdfc", "export settings");
    CheckboxControl* overwrite = window.checkbox_set(
        "Overwrite file", "Overwrite File",
        "If checked, and the export file already exists, it will be deleted first.  Otherwise the settings will "
        "update the file's existing settings, or be added if necessary.");
    auto secrets = std::make_unique<CheckboxControl>();
    secrets->text_set("Include passwords (encrypted)");
    secrets->tips_set("Include Passwords",
                      "If checked, the passwords are written too, encrypted with this machine's configuration key.  "
                      "Anyone who has the file and that key can read them.",
                      nullptr, 0);
    // The plain pointer is taken before the move, because window.extra owns the checkbox from then
    // on and secrets is left null. It is read again after the run, while window still exists.
    CheckboxControl* secrets_box = secrets.get();
    window.extra = std::move(secrets);
    (void)window.list.check_all_button_add();
    (void)window.list.uncheck_all_button_add();
    Vector<String> texts;
    for (const std::string& g : offered)
        texts.add(String::from_cstr(settings_group_display(g).c_str()));
    const Vector<String> all = texts;
    if (!window.run_checked(&editor, k_settings_title_export, "Choose which settings will be exported.", texts,
                            CHOICE_KEEP_CHECKED | CHOICE_ANY_SELECTED))
        return false;
    choice.groups.clear();
    // The list hands back display texts, not group names, so each chosen text is matched against
    // the display form of every offered group and the real name is stored. "Networking Mail" thus
    // leads back to "Networking\Mail", the form that settings_export_write compares with a
    // setting's section.
    for (int i = 0; i < texts.count; ++i)
        for (size_t k = 0; k < offered.size(); ++k)
            if (const String* t = texts.at(i); t && narrow_of(*t) == settings_group_display(offered[k]))
                choice.groups.push_back(offered[k]);
    choice.overwrite = overwrite->is_checked();
    choice.secrets = secrets_box->is_checked();
    (void)all;
    return true;
}

} // namespace

// For display only: "A\B" becomes "A B". The result must not be used as a section name, since the
// backslash is part of the real one.
std::string settings_group_display(const std::string& group)
{
    std::string out = group;
    std::replace(out.begin(), out.end(), '\\', ' ');
    return out;
}

std::vector<std::string> settings_export_groups()
{
    // "Skin" is put in first because it also stands for the skin's elements, so it is offered even
    // if no setting has that section. The search below then keeps a setting in "Skin" from adding
    // it twice. Settings with an empty section add no group.
    std::vector<std::string> groups = {"Skin"};
    for (int id = 0; id < SETTING_COUNT; ++id) {
        const Korvex_Setting* s = setting_get(id);
        if (s && s->section[0] && std::find(groups.begin(), groups.end(), s->section) == groups.end())
            groups.emplace_back(s->section);
    }
    // Ignoring ASCII case first, then exactly.
    const auto folded = [](std::string t) {
        for (char& c : t)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        return t;
    };
    // Plain byte order would put "Zebra" before "apple", as 'Z' is 90 and 'a' is 97; folding puts
    // "apple" first. The exact comparison settles names that differ only in case, so the order is
    // the same on each run.
    std::sort(groups.begin(), groups.end(), [&folded](const std::string& a, const std::string& b) {
        const std::string fa = folded(a), fb = folded(b);
        return fa != fb ? fa < fb : a < b;
    });
    return groups;
}

// Writes into the file at path without clearing it first: keys already there are updated and the
// others stay. The result reports the element writes; one that fails does not stop the rest.
bool settings_export_write(const String& path, const std::vector<std::string>& groups, bool secrets)
{
    const std::string file = narrow_of(path);
    bool ok = true;
    for (const std::string& g : groups) {
        // This group has two parts. The elements go under "Colors" here, and the loop over the
        // settings below still runs for it and writes those whose section is "Skin".
        if (g == "Skin") {
            for (int n = 0; n < SKIN_ELEMENT_COUNT; ++n) {
                const SkinElementDef* d = skin_element_def(n);
                if (!d || (d->flags & SKIN_ELEMENT_HIDDEN))
                    continue;
                String text;
                skin_element_get(n)->text_write(text);
                // The write stands to the left of && so that it is carried out even after an
                // earlier failure; the other way round, the first failure would skip all later
                // elements.
                ok = ini_write_string("Colors", d->key, text.data ? text.data : "", file.c_str()) && ok;
            }
        }
        for (int id = 0; id < SETTING_COUNT; ++id) {
            const Korvex_Setting* s = setting_get(id);
            if (!s || !s->key[0] || g != s->section)
                continue;
            // A skipped secret is not removed either: when an existing file is updated, an entry
            // it already has for this key stays.
            if ((s->flags & SETTING_ENCRYPTED) && !secrets)
                continue;
            setting_store(s, file.c_str());
        }
    }
    return ok;
}

// Works in two passes. The first only looks for networking settings, so the question comes once
// and before anything has changed; the second applies the values. A file that does not load
// returns false with all settings untouched.
bool settings_import_read(const String& path, const std::function<bool()>& ask_networking)
{
    INI_File ini;
    const std::string file = narrow_of(path);
    if (!ini.load(file.c_str(), INI_File::EMPTY_FAILS))
        return false;
    bool networking_present = false;
    for (int id = 0; id < SETTING_COUNT; ++id) {
        const Korvex_Setting* s = setting_get(id);
        if (s && s->key[0] && is_networking(s->section) && ini.get(SETTINGS_SECTION, s->key, nullptr))
            networking_present = true;
    }
    // The question is asked only when the file has such a setting, even if its value equals the
    // current one. An empty ask_networking counts as a refusal. Refusing skips just those
    // settings; the rest are still imported.
    const bool networking = networking_present && ask_networking && ask_networking();
    for (int id = 0; id < SETTING_COUNT; ++id) {
        const Korvex_Setting* s = setting_get(id);
        // Only the settings an export writes: the ones with a page.
        if (!s || !s->key[0] || !s->section[0])
            continue;
        if (is_networking(s->section) && !networking)
            continue;
        String text;
        // A key the file lacks keeps its current value, so a file with a few exported groups
        // changes only those.
        if (!ini.get(SETTINGS_SECTION, s->key, &text))
            continue;
        // Decoding replaces the stored form in text with the plain value, and has to come before
        // import_value, which reads the text as the setting's type and compares it with the
        // limits.
        setting_value_decode(s, text);
        setting_write(id, 0, import_value(*s, text));
    }
    // The elements: pictures they name must lie in the skins folder.
    (void)skin_elements_from_ini(ini, 0);
    (void)skin_save_to_settings();
    skin_changed_broadcast();
    return true;
}

bool yes_no_box_ask(WindowBase* owner, const char* title, const char* text)
{
    return message_box_yes_no(title, text, 0x2200004, owner, nullptr);
}

void settings_export(InterfaceEditorWindow& editor)
{
    const std::vector<std::string> offered = settings_export_groups();
    SettingsExportChoice choice;
    // A callback set in export_choose takes the place of the checklist window; both fill the same
    // choice and return false for a cancel.
    const bool chosen = editor.export_choose ? editor.export_choose(offered, choice)
                                             : export_choose_window(editor, offered, choice);
    if (!chosen || choice.groups.empty())
        return;
    String path = editor.export_path;
    if (!editor.file_choose(FILE_DIALOG_SAVE | FILE_DIALOG_NOT_RECENT, path, k_settings_filter, "kxs",
                            k_settings_title_export))
        return;
    // Remembered only once a file has been chosen. The import starts from the same path, so a file
    // just exported is the one it proposes.
    editor.export_path = path;
    String file;
    path_to_narrow(path, file, PATH_NARROW_ASCII_OR_UTF8);
    // Deleting waits until both the groups and the file are confirmed. Without it, the writer
    // merges into the existing file.
    if (choice.overwrite)
        (void)file_remove(file.data, 0);
    (void)settings_export_write(file, choice.groups, choice.secrets);
}

void settings_import(InterfaceEditorWindow& editor)
{
    String path = editor.export_path;
    if (!editor.file_choose(FILE_DIALOG_MUST_EXIST | FILE_DIALOG_NOT_RECENT, path, k_settings_filter, "kxs",
                            k_settings_title_import))
        return;
    editor.export_path = path;
    String file;
    path_to_narrow(path, file, PATH_NARROW_ASCII_OR_UTF8);
    const bool ok = settings_import_read(file, [&editor]() {
        return yes_no_box_ask(&editor, "Import Networking Settings",
                              "This file holds name server and mail server settings, which decide where this "
                              "program connects to.\r\n\r\nDo you want to import them too?");
    });
    if (!ok) {
        message_box("", "Import failed.", MESSAGE_BOX_ERROR, &editor, nullptr);
        return;
    }
    (void)messages_pump_no_input();
    // The import changed the settings behind the editor's controls, so they are loaded again
    // before the refresh.
    editor.controls_load();
    editor.refresh_all();
}

void settings_defaults_load(InterfaceEditorWindow& editor)
{
    if (!yes_no_box_ask(&editor, "Load All Defaults",
                        "This will overwrite all Korvex settings with their default values.\r\n\r\nDo you wish to "
                        "proceed?"))
        return;
    (void)messages_pump_no_input();
    // Nothing changes before the user has agreed. The settings go first and the font faces after
    // them, then the controls are loaded from the result.
    settings_defaults_apply(false);
    editor.font_face_defaults_apply();
    editor.controls_load();
    editor.refresh_all();
}

void familiar_skin_load(InterfaceEditorWindow& editor)
{
    if (!yes_no_box_ask(&editor, "Load Familiar Skin",
                        "This will load a Skin that is designed to present a familiar user experience.  This will "
                        "not alter the operating system's settings.\r\n\r\nProceed?"))
        return;
    // If the familiar skin does not load, the default skin takes its place; the familiar fonts are
    // applied in either case.
    if (!skin_load(skin_familiar_name()))
        skin_load_default();
    editor.all_fonts_apply(skin_familiar_fonts());
    (void)skin_save_to_settings();
    framework_broadcast_post(BROADCAST_SKIN_RELOAD, 0);
    (void)messages_pump_no_input();
    editor.refresh_all();
}

void os_colors_load(InterfaceEditorWindow& editor)
{
    if (!yes_no_box_ask(&editor, "Load Operating System Colors",
                        "This will copy the operating system's color settings to Korvex.  It will not alter the "
                        "operating system's settings.  However, please note that many Korvex skin elements have no "
                        "operating system equivalent.\r\n\r\nProceed?"))
        return;
    // Replaces skin elements only; unlike the two commands above, it has no step for the fonts.
    skin_elements_from_system_colours();
    editor.refresh_all();
}

} // namespace kx
