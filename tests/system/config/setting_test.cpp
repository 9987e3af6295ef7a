// The setting table: lookups, the write modes, the stored forms (escaped,
// encrypted, in thousandths) and their round trips, values written before,
// the single and bulk loads with their modes, the reset to defaults.

#include "tests/system/config/config_support.h"

#include "system/config/kx_ini.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>

namespace kx::configtest {
namespace {

// Checks that settings keep the right value in memory, the right text in settings.ini and the
// right broadcasts when they are written, loaded, reset or exported. The fixture gives each test a
// cipher, the test table at its defaults and the path of settings.ini. Tests plant text in that
// file or in a parsed INI_File, call the setting functions, then compare the current value with
// the raw stored text, which is read past the setting code. Rewrites are seen through the file's
// modification time, and announcements through a BroadcastWindow that has to exist before the call
// being tested.
class SettingTest : public ConfigTest {
protected:
    void SetUp() override
    {
        ConfigTest::SetUp();
        init_with_default_key();
        // A fatal failure in SetUp keeps gtest from running the test body, so the tests can count
        // on the cipher being there.
        ASSERT_NE(config_cipher(), nullptr);
        define_test_table();
        // Comes after the table is defined, because the reset gives the defined settings their
        // defaults; every test starts from those values.
        settings_reset_all();
        path = str(settings_ini_path());
    }
    // Returns the text as stored, still escaped or encrypted. A missing key gives "<absent>",
    // which keeps it apart from a key stored with an empty value.
    std::string raw(const char* key)
    {
        String out;
        if (!ini_read_raw(&out, "Korvex", key, path.c_str()))
            return "<absent>";
        return str(out);
    }
    // Plants text without going through setting_write, so neither the current value nor a window
    // learns of it. An ASSERT here leaves only this helper, and the calling test goes on.
    void store_raw(const char* key, const std::string& text)
    {
        ASSERT_TRUE(framework_user_folder_make());
        ASSERT_TRUE(ini_write_string("Korvex", key, text.c_str(), path.c_str()));
    }
    // The file's modification time set back to a fixed second, so that a
    // rewrite shows whatever the clock's resolution.
    void age_file()
    {
        // The first entry is the access time, the second the modification time. The file has to
        // exist already, or utimensat fails and the assertion with it.
        timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    // Meaningful only after age_file, whose second it compares with. A file that can no longer be
    // examined counts as rewritten too.
    bool file_rewritten()
    {
        struct stat st;
        return stat(path.c_str(), &st) != 0 || st.st_mtim.tv_sec != 1000000000;
    }
    std::string path;
};

TEST_F(SettingTest, LookupsByIdAndIteration)
{
    // Ids on both sides of the table give null, including the first one after the last defined
    // setting. The getters below turn the same ids into zero, false, an empty text or a null Var
    // instead of failing.
    EXPECT_EQ(setting_get(-1), nullptr);
    EXPECT_EQ(setting_get(MULTILINE_SEARCH + 1), nullptr);
    EXPECT_EQ(setting_get(SETTING_COUNT), nullptr);
    EXPECT_EQ(setting_flags(SETTING_COUNT), 0u);
    EXPECT_EQ(setting_flags(-1), 0u);
    EXPECT_EQ(setting_flags(DNS_TIMEOUT), SETTING_THOUSANDTHS | SETTING_NOT_APPEARANCE);
    EXPECT_FALSE(setting_get_bool(SETTING_COUNT));
    EXPECT_EQ(setting_get_int(-5), 0);
    EXPECT_EQ(setting_get_double(200), 0.0);
    EXPECT_EQ(setting_get_string(200).length, 0);
    EXPECT_EQ(setting_value(-1).tag, VAR_NULL);

    const Korvex_Setting* size = setting_get(SIZE);
    ASSERT_NE(size, nullptr);
    EXPECT_STREQ(size->key, "Size");
    EXPECT_STREQ(size->section, "Controls");
    EXPECT_EQ(size->minimum.as_int(), 6);
    EXPECT_EQ(size->maximum.as_int(), 72);
    EXPECT_EQ(setting_get(ZOOM)->minimum.tag, VAR_NULL);

    EXPECT_TRUE(setting_get_bool(ENABLED));
    EXPECT_EQ(setting_get_int(SIZE), 9);
    EXPECT_EQ(setting_get_double(ZOOM), 1.0);
    EXPECT_TRUE(setting_get_string(FONT_FACE).equals_cstr("Segoe UI"));

    // The iterator has to visit the records in id order without gaps, as each one is compared with
    // setting_get of the running count. Asking again after the end still gives null.
    SettingIterator it;
    int seen = 0;
    for (Korvex_Setting* s = setting_iter_first(it); s; s = setting_iter_next(it), ++seen)
        EXPECT_EQ(s, setting_get(seen));
    EXPECT_EQ(seen, MULTILINE_SEARCH + 1);
    EXPECT_EQ(setting_iter_next(it), nullptr);
    // Records keep their place while more are defined.
    Korvex_Setting* first = setting_get(0);
    // Comes last because the extra records would upset the count checked above. Code that holds a
    // record's pointer relies on it staying valid while the table grows.
    for (int i = 0; i < 500; ++i)
        setting_define("", "", Var(0), "", "", 0);
    EXPECT_EQ(setting_get(0), first);
}

TEST_F(SettingTest, WriteModes)
{
    BroadcastWindow window;
    const std::vector<std::pair<uint32_t, int32_t>> one_broadcast{{BROADCAST_SETTING_CHANGED, SIZE}};
    const std::vector<std::pair<uint32_t, int32_t>> none;
    // One write and its expected effects. The bits act separately: 1 leaves the current value
    // alone, 2 skips the file, 4 skips the broadcast and 8 skips the comparison with the stored
    // text. With mode 0 and value 9, the current value goes from 7 to 9, but the file already says
    // 9, so nothing is written or announced.
    struct Case {
        uint32_t mode;
        int value;         // written; the stored text is "9" (quoted in the file), the current value 7
        int current_after;
        std::string stored_after;
        bool rewritten;
        bool broadcast;
    };
    const Case cases[] = {
        {0, 12, 12, "12", true, true},
        {0, 9, 9, "9", false, false},   // equal to the stored text
        {1, 12, 7, "12", true, true},   // the value is the caller's
        {2, 12, 12, "9", false, true},  // not stored, still announced
        {4, 12, 12, "12", true, false},
        {6, 12, 12, "9", false, false}, // the interface zoom's in-memory change
        {8, 9, 9, "9", true, true},     // no comparison: written anyway (without the quotes)
        {16, 12, 12, "12", true, true}, // a bit without meaning
        {1 | 8, 9, 7, "9", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " value " << c.value);
        // The order matters: planting the text changes the file's time, so the ageing follows it,
        // and the current value is then set to 7 in memory only, which leaves the aged file alone.
        // The quotes are not part of what raw returns, so a rewrite of the same 9 shows only in
        // the time.
        store_raw("Size", "\"9\"");
        age_file();
        setting_write(SIZE, SETTING_WRITE_NO_STORE | SETTING_WRITE_NO_BROADCAST, Var(7));
        // Empties the window, so that the take after the write under test returns that write's
        // messages alone.
        window.take();
        setting_write(SIZE, c.mode, Var(c.value));
        EXPECT_EQ(setting_get_int(SIZE), c.current_after);
        EXPECT_EQ(raw("Size"), c.stored_after);
        EXPECT_EQ(file_rewritten(), c.rewritten);
        EXPECT_EQ(window.take(), c.broadcast ? one_broadcast : none);
    }
    // Unknown and keyless ids do nothing.
    age_file();
    setting_write(KEYLESS, 0, Var(1));
    setting_write(SETTING_COUNT, 0, Var(1));
    setting_write(-1, 0, Var(1));
    EXPECT_FALSE(file_rewritten());
    EXPECT_TRUE(window.take().empty());
    EXPECT_EQ(setting_get(KEYLESS)->current_value.as_int(), 0);
}

TEST_F(SettingTest, StoredFormsRoundTrip)
{
    struct Case {
        const char* what;
        int id;
        Var value;
        std::string stored; // empty: only the round trip is checked
    };
    // Holds a backslash, a carriage return, a line feed and a byte of value 1. In the stored form
    // the backslash is doubled and each control byte becomes a backslash with two hexadecimal
    // digits, so the line break reads \0D\0A and the last byte \01.
    const std::string address = std::string("10.0.0.1\\x\r\n10.0.0.2") + char(1);
    // The literals are split after \xFF because a hexadecimal escape in C++ takes in every
    // hexadecimal digit that follows; unsplit, the marker's 0 and the digits after it would become
    // part of the escape.
    const Case cases[] = {
        {"escaped backslash and line break", DNS_ADDRESS, Var(address.c_str()), "10.0.0.1\\\\x\\0D\\0A10.0.0.2\\01"},
        {"escaped plain text", DNS_ADDRESS, Var("8.8.8.8"), "8.8.8.8"},
        {"thousandths", DNS_TIMEOUT, Var(45000.0), "45000"},
        {"boolean", ENABLED, Var(false), "0"},
        {"rational", ZOOM, Var(1.25), "1.25"},
        {"text with spaces inside", FONT_FACE, Var("Liberation Sans"), "Liberation Sans"},
        {"encrypted empty", SMTP_PASSWORD, Var(""), "\xFF" "00511B77D211C35EC"},
        {"encrypted", SMTP_PASSWORD, Var("secret"), "\xFF" "0AABF05118CF024746FB0A12CBF7CEBCC"},
        {"encrypted 15 bytes", SMTP_PASSWORD, Var("p@ss word 12345"),
         "\xFF" "0D30F4A0178E9597E9EACADB9433A796DCA5FB70CA937C810"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setting_write(c.id, SETTING_WRITE_NO_BROADCAST, c.value);
        if (!c.stored.empty()) {
            EXPECT_EQ(raw(setting_get(c.id)->key), c.stored);
        }
        // Puts the defaults back in memory while the file keeps the written text, so the value
        // checked below can only have come from the load.
        settings_reset_all();
        // setting_load returns whether the value changed. A case whose value is also the default
        // changes nothing after the reset, so false is accepted there.
        EXPECT_TRUE(setting_load(c.id) || setting_get(c.id)->default_value.equals(c.value));
        EXPECT_TRUE(setting_value(c.id).equals(c.value)) << str(setting_get_string(c.id));
        EXPECT_FALSE(setting_load(c.id)); // unchanged now
    }
}

TEST_F(SettingTest, EncryptedLengthsAndOddStoredValues)
{
    // 0 to 4 plain bytes make one block, 5 to 12 two, 13 three.
    for (int n = 0; n <= 13; ++n) {
        String text = s8(std::string(size_t(n), 'x'));
        ASSERT_TRUE(config_encrypt(text, 0));
        // The counts fit four bytes beside the text, rounded up to blocks of 8: 12 + 4 is 16, two
        // blocks, while 13 + 4 is 17 and needs a third. Each block is written as 16 digits after
        // the two marker characters, so 5 plain bytes give 2 + 32 = 34 characters.
        const int blocks = n <= 4 ? 1 : n <= 12 ? 2 : 3;
        EXPECT_EQ(text.length, 2 + 16 * blocks) << n;
        EXPECT_TRUE(config_decrypt(text, 0));
        EXPECT_EQ(str(text), std::string(size_t(n), 'x'));
    }
    // A false result does not mean the text is untouched: the marker is removed, and an even run
    // of digits is already turned into bytes, so 0ABCD after \xFF leaves the two bytes AB and CD.
    struct Case {
        const char* what;
        std::string stored;
        std::string read;
        bool decrypted;
    };
    const Case cases[] = {
        {"no marker: plain text", "not encrypted", "not encrypted", false},
        {"marker and odd digits", "\xFF" "0ABC", "ABC", false},
        {"marker and digits of no whole block", "\xFF" "0ABCD", "\xAB\xCD", false},
        {"marker alone", "\xFF" "0", "", false},
        {"spaces between the digits", "\xFF" "0AC60 F29E2D460 442D18A9 9657E4B911B", "secret", true},
        {"lower-case digits", "\xFF" "0aaa2319d1b61a607c11eb24bb4c6d0aa", "secret", true},
        {"length field out of range", "\xFF" "00000000000000000", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        String text = s8(c.stored);
        EXPECT_EQ(config_decrypt(text, 0), c.decrypted);
        EXPECT_EQ(str(text), c.read);
    }
    // Modes 1 and 2: no hexadecimal text, no marker.
    for (uint32_t mode : {1u, 2u, 3u}) {
        String text = s8("in memory");
        ASSERT_TRUE(config_encrypt(text, mode));
        // Bit 2 alone decides about the marker: mode 1 still has it, modes 2 and 3 do not.
        // Decryption is given the same mode that encrypted the text.
        EXPECT_EQ(text.length >= 2 && text.data[0] == '\xFF' && text.data[1] == '0', (mode & 2) == 0) << mode;
        EXPECT_TRUE(config_decrypt(text, mode));
        EXPECT_EQ(str(text), "in memory");
    }
}

TEST_F(SettingTest, ValuesWrittenBeforeStillRead)
{
    // Written by an earlier settings.ini: encrypted under the project's key
    // (the values Python's Blowfish gives), an encrypted setting stored
    // plain, a word for a boolean, text where a number belongs.
    store_raw("SMTP_Password", "\xFF" "0D30F4A0178E9597E9EACADB9433A796DCA5FB70CA937C810");
    EXPECT_TRUE(setting_load(SMTP_PASSWORD));
    EXPECT_EQ(str(setting_get_string(SMTP_PASSWORD)), "p@ss word 12345");
    store_raw("SMTP_Password", "plain old");
    EXPECT_TRUE(setting_load(SMTP_PASSWORD));
    EXPECT_EQ(str(setting_get_string(SMTP_PASSWORD)), "plain old");
    store_raw("Enabled", "no");
    Var word;
    // The expected value comes from the same text-to-boolean conversion, so the test asks for an
    // equal value and a boolean tag without fixing how the word itself is judged.
    word.set_string_as(s8("no"), VAR_BOOLEAN);
    setting_load(ENABLED);
    EXPECT_TRUE(setting_value(ENABLED).equals(word));
    EXPECT_EQ(setting_value(ENABLED).tag, VAR_BOOLEAN);
    // Text that is no number loads as 0 and stays an integer, even though the setting's minimum is
    // 6.
    store_raw("Size", "large");
    setting_load(SIZE);
    EXPECT_EQ(setting_get_int(SIZE), 0);
    EXPECT_EQ(setting_value(SIZE).tag, VAR_INT);
    // Absent key, keyless and unknown ids.
    EXPECT_FALSE(setting_load(ZOOM));
    EXPECT_FALSE(setting_load(KEYLESS));
    EXPECT_FALSE(setting_load(SETTING_COUNT));
}

TEST_F(SettingTest, ResetToDefaults)
{
    // Mode 6 joins the bits for no storing and no broadcast, so these changes live in memory only.
    setting_write(SIZE, 6, Var(40));
    setting_write(FONT_FACE, 6, Var("Other"));
    setting_write(DNS_TIMEOUT, 6, Var(5.0));
    settings_reset_all();
    EXPECT_EQ(setting_get_int(SIZE), 9);
    EXPECT_TRUE(setting_get_string(FONT_FACE).equals_cstr("Segoe UI"));
    const Var timeout = setting_value(DNS_TIMEOUT);
    // The tag is checked beside the number, since a reset has to bring back the default's type as
    // well.
    EXPECT_EQ(timeout.tag, VAR_RATIONAL);
    EXPECT_EQ(timeout.as_double(), 30000.0);
    EXPECT_EQ(setting_value(KEYLESS).tag, VAR_INT);
}

TEST_F(SettingTest, LoadAllModes)
{
    INI_File ini;
    // The lower-case size has to match the key Size, and Zoom under [Other] must not be read. In
    // \0Ac the escape ends after two digits, so the c stays a letter although it is also a
    // hexadecimal digit.
    ASSERT_TRUE(ini.parse(s8("[Korvex]\nsize=20\nDNS_Address=a\\\\b\\0Ac\nSMTP_Password=\xFF"
                            "0AABF05118CF024746FB0A12CBF7CEBCC\nDNS_Timeout=15000\n[Other]\nZoom=3\n"),
                          0));
    struct Case {
        uint32_t mode;
        bool plain_defaults; // Zoom, FontFace take their defaults
        bool skin_defaults;  // EdgeStyle does
    };
    const Case cases[] = {
        {0, false, false},
        {SETTINGS_LOAD_DEFAULTS, true, false},
        {SETTINGS_LOAD_SKIN_DEFAULTS, false, true},
        {SETTINGS_LOAD_DEFAULTS | SETTINGS_LOAD_SKIN_DEFAULTS, true, true},
        {0x1E0000, true, true}, // the start-up's word
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode 0x" << std::hex << c.mode);
        // None of these values is the default or the one in the text, so afterwards a setting left
        // alone, reset or read can be told apart: Zoom stays 2, falls to 1, or would show 3 if the
        // wrong section were read.
        setting_write(ZOOM, 6, Var(2.0));
        setting_write(FONT_FACE, 6, Var("Before"));
        setting_write(EDGE_STYLE, 6, Var(5));
        setting_write(SIZE, 6, Var(7));
        settings_load_all(ini, c.mode);
        EXPECT_EQ(setting_get_int(SIZE), 20);
        EXPECT_EQ(str(setting_get_string(DNS_ADDRESS)), "a\\b\nc");
        EXPECT_EQ(str(setting_get_string(SMTP_PASSWORD)), "secret");
        EXPECT_EQ(setting_get_double(DNS_TIMEOUT), 15000.0);
        EXPECT_EQ(setting_get_double(ZOOM), c.plain_defaults ? 1.0 : 2.0);
        EXPECT_EQ(str(setting_get_string(FONT_FACE)), c.plain_defaults ? "Segoe UI" : "Before");
        EXPECT_EQ(setting_get_int(EDGE_STYLE), c.skin_defaults ? 2 : 5);
    }
    EXPECT_EQ(raw("Size"), "<absent>"); // nothing was saved

    // An import saves each value found and announces it.
    BroadcastWindow window;
    // The loop above already left these same values current, yet each is still saved and
    // announced. The announcements do not follow the text: DNS_Timeout stands after SMTP_Password
    // there but is announced before it.
    settings_load_all(ini, SETTINGS_LOAD_IMPORT);
    EXPECT_EQ(raw("Size"), "20");
    EXPECT_EQ(raw("DNS_Address"), "a\\\\b\\0Ac");
    EXPECT_EQ(raw("SMTP_Password"), "\xFF" "0AABF05118CF024746FB0A12CBF7CEBCC");
    EXPECT_EQ(raw("DNS_Timeout"), "15000");
    const std::vector<std::pair<uint32_t, int32_t>> announced{{BROADCAST_SETTING_CHANGED, SIZE},
                                                              {BROADCAST_SETTING_CHANGED, DNS_ADDRESS},
                                                              {BROADCAST_SETTING_CHANGED, DNS_TIMEOUT},
                                                              {BROADCAST_SETTING_CHANGED, SMTP_PASSWORD}};
    EXPECT_EQ(window.take(), announced);
}

TEST_F(SettingTest, SkinOnlyLoadLeavesEveryOtherSetting)
{
    // A file from elsewhere that names every kind of setting: only the skin
    // value is read, and the defaults bits reset only skin values.
    INI_File ini;
    ASSERT_TRUE(ini.parse(s8("[Korvex]\nSize=20\nDNS_Address=evil\nSMTP_Password=stolen\nEdgeStyle=9\n"), 0));
    // The second mode adds the import and both defaults bits, which must not widen the load: Zoom
    // is missing from the text and still keeps its 2.0.
    for (uint32_t mode : {SETTINGS_LOAD_SKIN_ONLY, SETTINGS_LOAD_SKIN_ONLY | SETTINGS_LOAD_IMPORT | 0x1E0000u}) {
        SCOPED_TRACE(testing::Message() << "mode 0x" << std::hex << mode);
        setting_write(SIZE, 6, Var(7));
        setting_write(ZOOM, 6, Var(2.0));
        setting_write(DNS_ADDRESS, 6, Var("10.0.0.1"));
        setting_write(SMTP_PASSWORD, 6, Var("secret"));
        setting_write(EDGE_STYLE, 6, Var(5));
        settings_load_all(ini, mode);
        EXPECT_EQ(setting_get_int(SIZE), 7);
        EXPECT_EQ(setting_get_double(ZOOM), 2.0);
        EXPECT_EQ(str(setting_get_string(DNS_ADDRESS)), "10.0.0.1");
        EXPECT_EQ(str(setting_get_string(SMTP_PASSWORD)), "secret");
        EXPECT_EQ(setting_get_int(EDGE_STYLE), 9);
    }
    // A skin value the file lacks takes its default with the skin bit.
    INI_File empty;
    ASSERT_TRUE(empty.parse(s8("[Korvex]\n"), 0));
    // Both defaults bits are set, but only EdgeStyle falls back, from 9 to 2; Size keeps the 7 set
    // in the loop.
    settings_load_all(empty, SETTINGS_LOAD_SKIN_ONLY | SETTINGS_LOAD_DEFAULTS | SETTINGS_LOAD_SKIN_DEFAULTS);
    EXPECT_EQ(setting_get_int(EDGE_STYLE), 2);
    EXPECT_EQ(setting_get_int(SIZE), 7);
    // The import saved what it read, and only that.
    EXPECT_EQ(raw("EdgeStyle"), "9");
    EXPECT_EQ(raw("SMTP_Password"), "<absent>");
    EXPECT_EQ(raw("Size"), "<absent>");
}

TEST_F(SettingTest, StoreWritesTheStoredFormThatLoadingReadsBack)
{
    // An export through setting_store, read back by an import: every value
    // comes back as it was, and the password never stands in the clear.
    const std::string other = root + "/export.ini";
    const char* const dns = "a\\bc\r\n10.0.0.1";
    setting_write(DNS_ADDRESS, 6, Var(dns));
    setting_write(SMTP_PASSWORD, 6, Var("secret"));
    setting_store(setting_get(DNS_ADDRESS), other.c_str());
    setting_store(setting_get(SMTP_PASSWORD), other.c_str());
    // Neither a record without a key nor a null pointer may disturb the export; the two values
    // stored before are read back below.
    setting_store(setting_get(KEYLESS), other.c_str());
    setting_store(nullptr, other.c_str());
    String out;
    ASSERT_TRUE(ini_read_raw(&out, "Korvex", "DNS_Address", other.c_str()));
    EXPECT_EQ(str(out), "a\\\\bc\\0D\\0A10.0.0.1");
    ASSERT_TRUE(ini_read_raw(&out, "Korvex", "SMTP_Password", other.c_str()));
    EXPECT_EQ(str(out), "\xFF" "0AABF05118CF024746FB0A12CBF7CEBCC");
    // Searches the whole file and not just the password's key, so the plain text would be found
    // wherever it had been written.
    EXPECT_EQ(test_world::read_all(other).find("secret"), std::string::npos);

    // Without this reset the old values would still be current, and the checks below would pass
    // even if the load read nothing.
    settings_reset_all();
    INI_File ini;
    ASSERT_TRUE(ini.load(other.c_str(), 0));
    settings_load_all(ini, 0);
    EXPECT_EQ(str(setting_get_string(DNS_ADDRESS)), dns);
    EXPECT_EQ(str(setting_get_string(SMTP_PASSWORD)), "secret");
}

TEST_F(SettingTest, MultilineSearchToggles)
{
    BroadcastWindow window;
    // The toggle returns the new state, not the old one. It starts from off, so the first call
    // gives true and stores 1, the second gives false and stores 0, and each sends one broadcast.
    EXPECT_TRUE(multiline_search_toggle());
    EXPECT_TRUE(setting_get_bool(MULTILINE_SEARCH));
    EXPECT_EQ(raw("MultilineSearch"), "1");
    EXPECT_FALSE(multiline_search_toggle());
    EXPECT_EQ(raw("MultilineSearch"), "0");
    EXPECT_EQ(window.take().size(), 2u);
}

} // namespace
} // namespace kx::configtest
