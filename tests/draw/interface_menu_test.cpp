// The Interface menu and the framework settings files: the first-run copy
// and the upgrade by stored version in an installation and a settings
// folder of the test's own, the globals.ini check, the preferences and the
// skins lists, and the writing of every setting without a secret in the
// clear.

#include "core/numbers/kx_number_parse.h"
#include "core/string/kx_cstr.h"
#include "draw/kx_interface_menu.h"
#include "draw/kx_skin.h"
#include "system/config/kx_config.h"
#include "system/config/kx_globals_ini.h"
#include "system/config/kx_ini.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "system/shell/kx_shell_folders.h"
#include "tests/support/file_text.h"
#include "tests/support/string_text.h"
#include "tests/support/test_world.h"
#include "window/kx_menu.h"
#include "window/kx_message_box.h"
#include "window/kx_window_menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace kx {
namespace {

namespace fs = std::filesystem;
using test_world::read_all;
using test_world::str;
using test_world::write_file;

constexpr const char* k_key =
    "E3CC0CDFE7EC13B6BC277CC9A7E007526B55EE49BC9DA68260CACBFBEC08CE60DC0DD098782DE6669E3922F1D6C59E9EE5C2BD168DC25034";

std::vector<std::string> g_boxes;

int box_recorder(const MessageBoxRequest& r)
{
    g_boxes.push_back(std::string(r.title ? r.title : "") + "|" + (r.text ? r.text : ""));
    return 1;
}

// An installation of the test's own (its share/korvex holds the shipped
// settings files, the configuration key in the seed settings.ini) and a
// fresh settings folder; the framework folders set over both.
class SettingsFilesWorld {
public:
    test_world::ConfigFolder config{"korvex-config"};
    std::string prefix = test_world::temp_folder("korvex-install");
    std::string shared = prefix + "/share/korvex";
    MessageBoxHook saved_box;

    explicit SettingsFilesWorld(bool with_key = true)
    {
        fs::create_directories(prefix + "/bin");
        fs::create_directories(shared);
        write_file(shared + "/settings.ini",
                   std::string("[Korvex]\n") + (with_key ? std::string("ConfigurationKey=") + k_key + "\n" : "") +
                       "BalloonHelpEnabled=1\n");
        write_file(shared + "/globals.ini", "");
        write_file(shared + "/rovevava.ini", "[Dialogs]\nFind=1\n");
        write_file(shared + "/sqlrw.ini", "[SQL]\nLast=select 1\n");
        framework_folders_reset();
        framework_program_folder_set((prefix + "/bin").c_str());
        framework_folders_init();
        setting_table_clear();
        setting_define_all();
        settings_reset_all();
        settings_files_reset();
        command_handlers_clear();
        g_boxes.clear();
        saved_box = message_box_hook_set(box_recorder);
    }
    ~SettingsFilesWorld()
    {
        message_box_hook_set(saved_box);
        command_handlers_clear();
        settings_files_reset();
        setting_table_clear();
        framework_folders_reset();
        framework_program_folder_set(nullptr);
    }
    SettingsFilesWorld(const SettingsFilesWorld&) = delete;
    SettingsFilesWorld& operator=(const SettingsFilesWorld&) = delete;

    std::string user(const char* name) const { return config.path + "/Korvex/" + name; }
    // A settings folder of an earlier run: settings.ini present, globals.ini
    // holding the version.
    void earlier_run(const char* version)
    {
        ASSERT_TRUE(framework_user_folder_make());
        write_file(user("settings.ini"), "[Korvex]\nSoundEnabled=1\n");
        write_file(user("globals.ini"), std::string("[Korvex]\nVersion=") + version + "\n");
    }
    static std::string version() { return str(ini_read_string("Korvex", "Version", "", globals_ini_path().data)); }
};

TEST(SettingsFiles, AFreshUserGetsTheShippedFilesAndNewSettings)
{
    SettingsFilesWorld world;
    setting_write(SETTING_ID_USE_OS_DNS, SETTING_WRITE_NO_STORE | SETTING_WRITE_NO_BROADCAST, Var(false));
    settings_files_init();
    EXPECT_TRUE(settings_files_initialised());
    for (const char* name : {"rovevava.ini", "sqlrw.ini"})
        EXPECT_EQ(read_all(world.user(name)), read_all(world.shared + "/" + name)) << name;
    // settings.ini is the shipped one, with the new user's default fonts
    // written after it.
    const std::string shipped = read_all(world.shared + "/settings.ini");
    EXPECT_EQ(read_all(world.user("settings.ini")).substr(0, shipped.size()), shipped);
    EXPECT_NE(read_all(world.user("settings.ini")).find("ControlFontFace="), std::string::npos);
    EXPECT_TRUE(fs::exists(world.user("globals.ini")));
    EXPECT_EQ(str(settings_stored_version()), "");
    EXPECT_TRUE(settings_marked_new());
    EXPECT_TRUE(framework_first_run());
    EXPECT_EQ(SettingsFilesWorld::version(), "15.0");
    // No version-specific step ran: Use_OS_DNS was not touched.
    EXPECT_FALSE(setting_get_bool(SETTING_ID_USE_OS_DNS));
    // The interface hot keys are registered.
    EXPECT_EQ(shortcut_global_count(), 4);
    EXPECT_EQ(shortcut_global_find(0x10000015, 2), 11098);
    EXPECT_TRUE(g_boxes.empty());

    // An ordinary next start finds the version current and does nothing.
    settings_files_reset();
    setting_write(SETTING_ID_USE_OS_DNS, SETTING_WRITE_NO_STORE | SETTING_WRITE_NO_BROADCAST, Var(false));
    settings_files_init();
    EXPECT_EQ(str(settings_stored_version()), "15.0");
    EXPECT_FALSE(settings_marked_new());
    EXPECT_FALSE(setting_get_bool(SETTING_ID_USE_OS_DNS));
}

TEST(SettingsFiles, UpgradeStepsByStoredVersion)
{
    struct Row {
        const char* note;
        const char* version;
        const char* skin_before;
        bool dns_after;
        const char* skin_after;
        int dropdown_after; // BA_Dropdown_S, set to 3 before
        bool marked_new;
    };
    const Row rows[] = {
        {"3.3 turns on the system's DNS", "3.3", "Mine.skin", true, nullptr, 25, false},
        {"3.4 leaves it", "3.4", "Mine.skin", false, nullptr, 25, false},
        {"14.9 renames the old default skin", "14.9", "Default.skin", false, "Vavorovad.skin", 3, false},
        {"in any letter case", "14.9", "DEFAULT.SKIN", false, "Vavorovad.skin", 3, false},
        {"another skin stays", "14.9", "Mine.skin", false, "Mine.skin", 3, false},
        {"9.0 gets the dropdown button", "9.0", "Mine.skin", false, nullptr, 25, false},
        {"15.0: nothing runs", "15.0", "Default.skin", false, "Default.skin", 3, false},
        {"a later version: nothing runs", "16.2", "Default.skin", false, "Default.skin", 3, false},
        {"1.5 is old enough to count as new", "1.5", "Mine.skin", true, nullptr, 25, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        SettingsFilesWorld world;
        world.earlier_run(r.version);
        setting_write(SETTING_ID_USE_OS_DNS, SETTING_WRITE_NO_BROADCAST, Var(false));
        setting_write(SETTING_ID_BA_DROPDOWN_S, SETTING_WRITE_NO_BROADCAST, Var(3));
        skin_name_set(String::from_cstr(r.skin_before));
        settings_files_init();
        EXPECT_EQ(setting_get_bool(SETTING_ID_USE_OS_DNS), r.dns_after);
        if (r.skin_after) {
            EXPECT_EQ(str(skin_name_get()), r.skin_after);
        }
        EXPECT_EQ(setting_get_int(SETTING_ID_BA_DROPDOWN_S), r.dropdown_after);
        EXPECT_EQ(settings_marked_new(), r.marked_new);
        const bool old = cstr_compare_version(r.version, "15.0") < 0;
        EXPECT_EQ(SettingsFilesWorld::version(), old ? "15.0" : r.version);
        // An earlier run's settings.ini is not replaced by the shipped one.
        EXPECT_NE(read_all(world.user("settings.ini")).find("SoundEnabled"), std::string::npos);
        // The old version can be put back so that the upgrade runs again.
        settings_version_restore();
        EXPECT_EQ(SettingsFilesWorld::version(), r.version);
    }
}

TEST(SettingsFiles, AnOldUpgradeRemovesOnlyTheReplacedStockSkins)
{
    struct Row {
        const char* note;
        bool developer;
        std::vector<std::string> left;
    };
    const Row rows[] = {
        {"stock skins of the old names go", false, {"Mine", "Rock"}},
        {"developer mode keeps them", true, {"Aqua", "Mine", "Rock"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        SettingsFilesWorld world;
        write_file(world.shared + "/Aqua.skin", "[Meta]\nStockSkin=1\n");
        write_file(world.shared + "/Mine.skin", "[Meta]\nStockSkin=1\n");
        write_file(world.shared + "/Rock.skin", "[Meta]\nStockSkin=0\n");
        world.earlier_run("14.0");
        developer_mode_set(r.developer);
        settings_files_init();
        developer_mode_set(false);
        Vector<String> names;
        skin_names_sorted(names, -1);
        std::vector<std::string> left;
        for (int i = 0; i < names.count; ++i)
            left.push_back(str(*names.get(i)));
        EXPECT_EQ(left, r.left);
    }
}

TEST(SettingsFiles, GlobalsIniIsCheckedAndAFailureReportedOnce)
{
    {
        SCOPED_TRACE("the missing folder is made");
        SettingsFilesWorld world;
        EXPECT_FALSE(fs::exists(world.user("")));
        EXPECT_TRUE(access_failure_report());
        EXPECT_TRUE(fs::exists(world.user("globals.ini")));
        EXPECT_TRUE(g_boxes.empty());
    }
    {
        SCOPED_TRACE("a byte-order mark is taken off");
        SettingsFilesWorld world;
        ASSERT_TRUE(framework_user_folder_make());
        write_file(world.user("globals.ini"), "\xEF\xBB\xBF[Korvex]\nVersion=14.0\n");
        EXPECT_TRUE(access_failure_report());
        EXPECT_EQ(read_all(world.user("globals.ini")), "[Korvex]\nVersion=14.0\n");
        EXPECT_EQ(SettingsFilesWorld::version(), "14.0");
    }
    {
        SCOPED_TRACE("a globals.ini that cannot be opened");
        SettingsFilesWorld world;
        ASSERT_TRUE(framework_user_folder_make());
        fs::create_directories(world.user("globals.ini"));
        EXPECT_FALSE(access_failure_report());
        ASSERT_EQ(g_boxes.size(), 1u);
        EXPECT_EQ(g_boxes[0].rfind("Error|Failed to access file:  " + world.user("globals.ini") +
                                       "\r\n\r\nTry reinstalling the application.",
                                   0),
                  0u)
            << g_boxes[0];
        EXPECT_NE(g_boxes[0].find("\r\n\r\nError code "), std::string::npos);
        // Start-up goes on with the defaults.
        settings_files_init();
        EXPECT_EQ(g_boxes.size(), 1u);
        EXPECT_TRUE(setting_get_bool(SETTING_ID_BALLOON_HELP_ENABLED));
    }
    {
        SCOPED_TRACE("a settings.ini that cannot be read");
        SettingsFilesWorld world;
        ASSERT_TRUE(framework_user_folder_make());
        fs::create_directories(world.user("settings.ini"));
        settings_files_init();
        ASSERT_EQ(g_boxes.size(), 1u);
        EXPECT_NE(g_boxes[0].find("Failed to access file:  " + world.user("settings.ini")), std::string::npos);
        EXPECT_EQ(SettingsFilesWorld::version(), "15.0");
    }
}

TEST(InterfaceMenu, OptionsPreferencesAndTheirMarks)
{
    SettingsFilesWorld world;
    setting_write(SETTING_ID_BALLOON_HELP_ENABLED, SETTING_WRITE_NO_STORE | SETTING_WRITE_NO_BROADCAST, Var(true));
    setting_write(SETTING_ID_MULTILINE_SEARCH, SETTING_WRITE_NO_STORE | SETTING_WRITE_NO_BROADCAST, Var(false));
    MenuBar bar;
    Menu* menu = interface_menu_add(&bar);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(str(menu->title), "&Interface");
    EXPECT_EQ(menu->access_key, uint8_t('I'));
    std::vector<int> ids;
    for (int i = 0; i < menu->count(); ++i)
        ids.push_back(menu->at(i)->is_separator() ? 0 : menu->at(i)->command_id);
    EXPECT_EQ(ids, (std::vector<int>{11126, 11390, 0, 11121, 11122, 11220, 11181, 0, 11155, 11156, 11162, 11163,
                                     11537, 11302, 11551, 11460, 0, 11191}));
    EXPECT_EQ(str(menu->at(3)->text), "Enlarge interface\tF11");
    EXPECT_EQ(str(menu->at(17)->text), "&Help - Interface Menu");

    Menu* preferences = menu->at(6)->submenu;
    ASSERT_NE(preferences, nullptr);
    EXPECT_EQ(str(menu->at(6)->text), "Preferences");
    ASSERT_EQ(preferences->count(), 12);
    std::vector<int> preference_ids;
    std::string previous;
    for (int i = 0; i < preferences->count(); ++i) {
        const MenuOption* o = preferences->at(i);
        EXPECT_TRUE(o->flags & MENU_CHECKABLE);
        preference_ids.push_back(o->command_id - COMMAND_PREFERENCE_FIRST);
        EXPECT_LE(previous, str(o->text));
        previous = str(o->text);
    }
    std::sort(preference_ids.begin(), preference_ids.end());
    EXPECT_EQ(preference_ids, (std::vector<int>{18, 20, 22, 23, 25, 54, 59, 84, 104, 111, 112, 120}));
    MenuOption* balloon = preferences->option_get(COMMAND_PREFERENCE_FIRST + SETTING_ID_BALLOON_HELP_ENABLED);
    ASSERT_NE(balloon, nullptr);
    EXPECT_EQ(str(balloon->text), "Show balloon help");
    EXPECT_TRUE(balloon->checked_get());
    MenuOption* multiline = preferences->option_get(COMMAND_PREFERENCE_FIRST + SETTING_ID_MULTILINE_SEARCH);
    ASSERT_NE(multiline, nullptr);
    EXPECT_FALSE(multiline->checked_get());
    // The marks follow the settings each time the menu is prepared.
    setting_write(SETTING_ID_BALLOON_HELP_ENABLED, SETTING_WRITE_NO_STORE | SETTING_WRITE_NO_BROADCAST, Var(false));
    preferences_menu_checks_update(preferences);
    EXPECT_FALSE(balloon->checked_get());
    // Without skins the skins submenu is empty.
    EXPECT_EQ(menu->at(5)->submenu->count(), 0);
}

TEST(InterfaceMenu, AtMostAThousandSkinsAndOddNamesListed)
{
    SettingsFilesWorld world;
    for (int i = 0; i < 1200; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/skin%04d.skin", i);
        write_file(world.shared + name, "");
    }
    for (const char* odd : {"/we ird;name.skin", "/\xC3\xBCmlaut.skin", "/.skin", "/noext", "/x.skin.bak"})
        write_file(world.shared + odd, "");
    fs::create_directories(world.shared + "/folder.skin.d");
    Menu skins;
    skin_menu_fill(&skins);
    ASSERT_EQ(skins.count(), SKIN_MENU_LIMIT + 3);
    for (int i = 0; i < SKIN_MENU_LIMIT; ++i)
        ASSERT_EQ(skins.at(i)->command_id, COMMAND_SKIN_FIRST + i) << i;
    EXPECT_EQ(skins.at(SKIN_MENU_LIMIT - 1)->command_id, 13999);
    EXPECT_TRUE(skins.is_separator_at(SKIN_MENU_LIMIT));
    EXPECT_EQ(str(skins.at(SKIN_MENU_LIMIT + 1)->text), "Next skin\tCtrl+F11");
    EXPECT_EQ(skins.at(SKIN_MENU_LIMIT + 2)->command_id, 11099);
    for (int i = 1; i < SKIN_MENU_LIMIT; ++i)
        ASSERT_LE(cstr_compare_i(skins.at(i - 1)->text.data, skins.at(i)->text.data), 0) << i;

    // The configured skin is marked when the list is shown.
    skin_name_set(String::from_cstr(skins.at(2)->text.data));
    skin_menu_mark_current(&skins);
    EXPECT_TRUE(skins.at(2)->checked_get());
    EXPECT_FALSE(skins.at(1)->checked_get());
}

TEST(InterfaceMenu, IndexWrapAndSkinSteps)
{
    struct Row {
        int index, count, expected;
    };
    const Row rows[] = {
        {0, 5, 0}, {4, 5, 4}, {5, 5, 0}, {-1, 5, 4}, {-5, 5, 0}, {-6, 5, 4}, {12, 5, 2}, {3, 1, 0}, {-3, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.index) + " of " + std::to_string(r.count));
        EXPECT_EQ(index_wrap(r.index, r.count), r.expected);
    }
    SettingsFilesWorld world;
    EXPECT_FALSE(skin_step(1)); // no skins
    write_file(world.shared + "/Only.skin", "");
    EXPECT_FALSE(skin_step(1)); // one is not enough to step
}

TEST(SettingsFiles, WritingEverySettingKeepsSecretsEncrypted)
{
    struct Row {
        const char* note;
        bool with_key;
    };
    for (const Row& r : {Row{"with the configuration key", true}, Row{"without it", false}}) {
        SCOPED_TRACE(r.note);
        SettingsFilesWorld world(r.with_key);
        ASSERT_EQ(config_cipher() != nullptr, r.with_key);
        setting_write(SETTING_ID_SMTP_PASSWORD, SETTING_WRITE_NO_STORE | SETTING_WRITE_NO_BROADCAST,
                      Var("hunter2 secret"));
        const std::string path = test_world::temp_folder("korvex-export") + "/all.ini";
        EXPECT_TRUE(framework_settings_write_all(String::from_cstr(path.c_str())));
        const std::string written = read_all(path);
        EXPECT_NE(written.find("BalloonHelpEnabled="), std::string::npos);
        EXPECT_NE(written.find("[Colors]"), std::string::npos);
        EXPECT_EQ(written.find("hunter2"), std::string::npos);
        if (!r.with_key) {
            EXPECT_EQ(written.find("SMTP_Password="), std::string::npos);
            continue;
        }
        ASSERT_NE(written.find("SMTP_Password="), std::string::npos);
        // Read back, the stored form gives the password again.
        setting_write(SETTING_ID_SMTP_PASSWORD, SETTING_WRITE_NO_STORE | SETTING_WRITE_NO_BROADCAST, Var(""));
        INI_File ini;
        ASSERT_TRUE(ini.load(path.c_str(), 0));
        settings_load_all(ini, 0);
        EXPECT_EQ(str(setting_get_string(SETTING_ID_SMTP_PASSWORD)), "hunter2 secret");
    }
}

} // namespace
} // namespace kx
