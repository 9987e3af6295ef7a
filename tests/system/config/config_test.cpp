// The configuration store's start-up: folders and paths before and after
// it, the installation's shared folder, portable mode, the registered
// messages, the configuration key's places and what happens without one.

#include "tests/system/config/config_support.h"

#include "files/crypto/kx_blowfish.h"
#include "system/config/kx_ini.h"
#include "system/shell/kx_shell_folders.h"

#include <sys/stat.h>

namespace kx::configtest {
namespace {

// Drives framework_folders_init against the fixture's temporary installation and then asks the
// store for its paths, message ids and cipher. Start-up reads what already lies on disk (the seed,
// the user's settings.ini, a portable folder), so a test lays out its files first and calls init
// afterwards. The folders and the cipher are process-wide state: a test that starts up more than
// once calls framework_folders_reset in between, and the fixture's TearDown does so at the end.
// is_folder supports the portable and first-write cases; a path that cannot be examined counts as
// no folder.
bool is_folder(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The fixture sets the program folder but does not call framework_folders_init, so what is asked
// here is the state a program sees before start-up: empty paths, zero message ids and no cipher.
TEST_F(ConfigTest, NothingIsSetBeforeStartUp)
{
    EXPECT_EQ(settings_ini_path().length, 0);
    EXPECT_EQ(globals_ini_path().length, 0);
    EXPECT_EQ(rovevava_ini_path().length, 0);
    EXPECT_EQ(unicode_favorites_path().length, 0);
    EXPECT_EQ(sqlrw_ini_path().length, 0);
    EXPECT_EQ(framework_broadcast_message(), 0u);
    EXPECT_EQ(framework_tray_message(), 0u);
    EXPECT_EQ(framework_end_idle_message(), 0u);
    EXPECT_EQ(config_cipher(), nullptr);
    EXPECT_FALSE(framework_user_folder_make());
    // A write before start-up changes the value and touches no file (an
    // empty file name would be Windows' WIN.INI).
    define_test_table();
    setting_write(SIZE, 0, Var(11));
    EXPECT_EQ(setting_get_int(SIZE), 11);
    // Nothing is compared after this call; it only has to return while the broadcast message id is
    // still 0.
    framework_broadcast_post(BROADCAST_REDRAW, 0);
}

// No seed is written here, so the paths must come out complete even though none of the files they
// name exists.
TEST_F(ConfigTest, FoldersPathsAndMessagesAfterStartUp)
{
    framework_folders_init();
    EXPECT_EQ(str(framework_user_folder()), user);
    EXPECT_EQ(str(framework_common_folder()), shared);
    EXPECT_EQ(str(settings_ini_path()), user + "/settings.ini");
    EXPECT_EQ(str(globals_ini_path()), user + "/globals.ini");
    EXPECT_EQ(str(rovevava_ini_path()), user + "/rovevava.ini");
    EXPECT_EQ(str(unicode_favorites_path()), user + "/unicode_favorites.dat");
    EXPECT_EQ(str(sqlrw_ini_path()), user + "/sqlrw.ini");
    // The per-user folder is made by the first write, not at start-up.
    EXPECT_FALSE(is_folder(user));
    EXPECT_TRUE(framework_user_folder_make());
    struct stat st;
    ASSERT_EQ(stat(user.c_str(), &st), 0);
    // The mask drops the file-type bits of st_mode; what remains must give the owner full access
    // and nobody else any.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Registering a name a second time yields the same id, so these comparisons hold only if
    // start-up registered exactly these names.
    EXPECT_EQ(framework_end_idle_message(), pf_register_window_message_a("Korvex End-Idle Message"));
    EXPECT_EQ(framework_tray_message(), pf_register_window_message_a("Korvex Tray Message"));
    EXPECT_EQ(framework_broadcast_message(), pf_register_window_message_a("Korvex Broadcast Message 3"));
    // Registered window messages are numbered from 0xC000 up, apart from the fixed and private
    // ones.
    EXPECT_GE(framework_broadcast_message(), 0xC000u);
    EXPECT_NE(framework_broadcast_message(), framework_tray_message());
    EXPECT_TRUE(pf_instances_joined());
}

TEST_F(ConfigTest, SharedFolderOfAnInstallationAndOfABuildTree)
{
    // <prefix>/bin: <prefix>/share/korvex, present or not.
    EXPECT_EQ(str(framework_install_folder_of(s8(bin.c_str()))), shared);
    const std::string bare = test_world::temp_folder("bare-");
    EXPECT_EQ(str(framework_install_folder_of(s8(bare + "/bin"))), bare + "/share/korvex");
    // A build tree's test program lies in <build>/tests/system.
    const std::string build = test_world::temp_folder("build-");
    // mkdir makes one level at a time, so share must exist before share/korvex.
    ASSERT_EQ(mkdir((build + "/share").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((build + "/share/korvex").c_str(), 0700), 0);
    // The same share/korvex is reached from one level below the build folder (client) and from two
    // levels below it (tests/system).
    EXPECT_EQ(str(framework_install_folder_of(s8(build + "/client"))), build + "/share/korvex");
    EXPECT_EQ(str(framework_install_folder_of(s8(build + "/tests/system"))), build + "/share/korvex");
    EXPECT_EQ(framework_install_folder_of(String()).length, 0);
}

// settings.ini lies in both sources, skin.ini only in the shared folder and globals.ini only in
// the user's, so the three together show the merge as well as which side wins.
TEST_F(ConfigTest, PortableFolderIsMadeOnceAndSeededUserFilesWinning)
{
    test_world::write_file(shared + "/settings.ini", "[Korvex]\nFrom=shared\n");
    test_world::write_file(shared + "/skin.ini", "shared skin\n");
    ASSERT_EQ(mkdir(user.c_str(), 0700), 0);
    test_world::write_file(user + "/settings.ini", "[Korvex]\nFrom=user\n");
    test_world::write_file(user + "/globals.ini", "[Korvex]\nVersion=15.0\n");
    product_info.portable = 1;
    framework_folders_init();
    const std::string portable = bin + "/Korvex";
    ASSERT_TRUE(is_folder(portable));
    struct stat st;
    ASSERT_EQ(stat(portable.c_str(), &st), 0);
    // Only the group and other bits are compared: the copied settings must be closed to other
    // accounts.
    EXPECT_EQ(st.st_mode & 077, 0u);
    EXPECT_EQ(test_world::read_all(portable + "/settings.ini"), "[Korvex]\nFrom=user\n");
    EXPECT_EQ(test_world::read_all(portable + "/skin.ini"), "shared skin\n");
    EXPECT_EQ(test_world::read_all(portable + "/globals.ini"), "[Korvex]\nVersion=15.0\n");
    EXPECT_EQ(str(framework_user_folder()), portable);
    EXPECT_EQ(str(framework_common_folder()), portable);
    EXPECT_EQ(str(settings_ini_path()), portable + "/settings.ini");
    EXPECT_EQ(str(globals_ini_path()), portable + "/globals.ini");

    // With the folder present nothing is copied again.
    test_world::write_file(user + "/settings.ini", "[Korvex]\nFrom=user again\n");
    test_world::write_file(shared + "/new.ini", "new\n");
    // Reset followed by init stands for a second program start. new.ini appeared after the first
    // one, so its absence from the portable folder shows that no copy ran.
    framework_folders_reset();
    framework_folders_init();
    EXPECT_EQ(test_world::read_all(portable + "/settings.ini"), "[Korvex]\nFrom=user\n");
    EXPECT_NE(stat((portable + "/new.ini").c_str(), &st), 0);
    EXPECT_EQ(str(settings_ini_path()), portable + "/settings.ini");
}

TEST_F(ConfigTest, ConfigurationKeyFromUserFileElseSharedSeed)
{
    // The plain text "secret" under the project's key, and under another
    // key written into the user's own settings.ini.
    const std::string other_key(112, '7');
    // keyed tells whether start-up must end with a cipher, default_key whether that cipher is the
    // seed's. default_key is not looked at when keyed is false, because the loop moves on first.
    struct Case {
        const char* what;
        std::string shared_key; // empty: no shared seed
        std::string user_key;   // empty: no user file
        bool keyed;
        bool default_key;
    };
    // A usable key is 112 hexadecimal digits, 56 bytes, the longest Blowfish takes. substr(2)
    // leaves 110 digits; 110 sevens and "G7" have the right length but one wrong character; 111
    // letters A are one digit short.
    const Case cases[] = {
        {"shared seed only", k_default_key, "", true, true},
        {"user key wins", k_default_key, other_key, true, false},
        {"user key too short: the seed's", k_default_key, other_key.substr(2), true, true},
        {"user key not hexadecimal: the seed's", k_default_key, std::string(110, '7') + "G7", true, true},
        {"user key alone", "", other_key, true, false},
        {"no key anywhere", "", "", false, false},
        {"only a broken key", std::string(111, 'A'), "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous round's files and key must both go, or a case without a key would inherit
        // one. The results of remove are ignored, since a file may not be there.
        framework_folders_reset();
        std::remove((shared + "/settings.ini").c_str());
        std::remove((user + "/settings.ini").c_str());
        if (!c.shared_key.empty())
            test_world::write_file(shared + "/settings.ini", "[Korvex]\nConfigurationKey=" + c.shared_key + "\n");
        if (!c.user_key.empty()) {
            // Start-up does not make the user's folder, so it is made here; in later rounds it
            // already exists and the failure is ignored.
            mkdir(user.c_str(), 0700);
            test_world::write_file(user + "/settings.ini", "[Korvex]\nConfigurationKey=" + c.user_key + "\n");
        }
        framework_folders_init();
        // An ASSERT, because the encryption below needs the cipher when one is expected.
        ASSERT_EQ(config_cipher() != nullptr, c.keyed);
        if (!c.keyed)
            continue;
        String text = s8("secret");
        // Encryption replaces the text in place. The expected literal below is split after \xFF
        // because a hex escape swallows every hex digit that follows it.
        ASSERT_TRUE(config_encrypt(text, 0));
        // Python's Blowfish under the project's key gives this.
        const bool is_default = str(text) == "\xFF" "0AC60F29E2D460442D18A99657E4B911B";
        // The round trip succeeds under either key, so only this comparison with the known
        // ciphertext tells which key was taken.
        EXPECT_EQ(is_default, c.default_key);
        EXPECT_TRUE(config_decrypt(text, 0));
        EXPECT_EQ(str(text), "secret");
    }
}

TEST_F(ConfigTest, WithoutAKeySecretsAreNeitherStoredNorRead)
{
    framework_folders_init();
    ASSERT_EQ(config_cipher(), nullptr);
    String text = s8("hunter2");
    EXPECT_FALSE(config_encrypt(text, 0));
    // The text is emptied on failure, so a caller that ignores the result has no plain secret left
    // to write.
    EXPECT_EQ(text.length, 0);
    // A stored encrypted value cannot be read: empty, never its hex text.
    text.set("\xFF" "0AC60F29E2D460442D18A99657E4B911B", KX_ALL);
    EXPECT_FALSE(config_decrypt(text, 0));
    EXPECT_EQ(text.length, 0);
    // A plain value stays plain.
    text.set("plain", KX_ALL);
    // False with the text untouched means the value was not encrypted; false with an empty text,
    // as above, means it could not be decrypted. The result alone does not tell them apart.
    EXPECT_FALSE(config_decrypt(text, 0));
    EXPECT_EQ(str(text), "plain");

    define_test_table();
    // The window has to exist before the write, or a broadcast would have no receiver and the
    // empty take() below would prove nothing.
    BroadcastWindow window;
    setting_write(SMTP_PASSWORD, 0, Var("hunter2"));
    // The new password still holds in memory for this run; only its storing is refused.
    EXPECT_EQ(setting_get_string(SMTP_PASSWORD).equals_cstr("hunter2"), true);
    EXPECT_FALSE(ini_read_raw(nullptr, "Korvex", "SMTP_Password", settings_ini_path().data));
    EXPECT_EQ(test_world::read_all(user + "/settings.ini").find("hunter2"), std::string::npos);
    EXPECT_TRUE(window.take().empty());
    // Other settings are written as ever.
    setting_write(SIZE, 0, Var(10));
    EXPECT_EQ(str(ini_read_string("Korvex", "Size", "", settings_ini_path().data)), "10");
}

TEST(ConfigDefaults, FontListsAndFirstRun)
{
    String fonts;
    default_ui_fonts(fonts);
    EXPECT_TRUE(fonts.equals_cstr("Segoe UI,Calibri,Verdana,Tahoma,Georgia"));
    default_fixed_fonts(fonts);
    EXPECT_TRUE(fonts.equals_cstr("Consolas,Lucida Sans Typewriter,Lucida Console,Courier New,Courier"));
    EXPECT_TRUE(framework_first_run());
    framework_first_run_set();
    EXPECT_TRUE(framework_first_run());
}

} // namespace
} // namespace kx::configtest
