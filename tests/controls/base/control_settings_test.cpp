// A control's value and font-size step saved and loaded through the three
// stores a window may hand it (the record store, an INI file and a registry
// key): keys, defaults, escaped texts, the step's range, keyed exchanges,
// linked controls, encrypted values with and without a configuration key,
// and what users put into settings files by hand.

#include "tests/controls/base/control_menu_world.h"
#include "tests/controls/base/installation_world.h"
#include "tests/support/file_text.h"
#include "tests/support/test_world.h"

#include "core/values/kx_serializer.h"
#include "files/store/kx_globfile.h"
#include "system/config/kx_config.h"
#include "system/config/kx_globals_ini.h"
#include "system/registry/kx_registry_key.h"

#include <sys/stat.h>

#include <functional>
#include <memory>

namespace kx::menu_world {
namespace {

// A control whose value is its text.
class TextControl : public Control {
public:
    std::string text;
    String& text_get(String& out) override
    {
        out = String::from_cstr(text.c_str());
        return out;
    }
    bool text_set(const char* t) override
    {
        // A null pointer becomes the empty text, because assigning null to a std::string is
        // undefined.
        text = t ? t : "";
        return true;
    }
};

// One of the stores, opened in one direction for one exchange.
class Store {
public:
    // stores() hands the stores out as unique_ptr<Store>, so they are deleted through this base
    // class and need the virtual destructor.
    virtual ~Store() = default;
    virtual const char* name() const = 0;
    // The serializer belongs to the store and ends at close() or at the next open(), so a
    // reference from here must not be used after either. One opening may carry several exchanges,
    // as long as they all go in the same direction.
    virtual Serializer& open(bool saving) = 0;
    virtual void close() = 0;
    // The raw text stored under a name ("" when absent), as a user editing
    // the store would see it.
    virtual std::string raw(const char* name) = 0;
    // Stores a raw text under a name, as a user editing the store would.
    virtual void put_raw(const char* name, const char* text) = 0;
};

// Each exchange gets a GlobFile of its own. The commit happens in close(), so a saving exchange
// that skips close() also skips the commit.
class RecordStore : public Store {
public:
    explicit RecordStore(std::string folder) : path(folder + "/controls.dat") {}
    const char* name() const override { return "record store"; }
    Serializer& open(bool saving) override
    {
        file = std::make_unique<GlobFile>();
        opened = file->open_record(path.c_str(), !saving, 0);
        // A failed open is accepted only when loading: the first load of a case runs before
        // anything was saved. The result is kept in opened, because raw() must not ask for a value
        // from a record that did not open.
        EXPECT_TRUE(opened || !saving);
        return *file;
    }
    void close() override
    {
        // The commit has to come before the close, and only for a file opened to save.
        if (file->saving) {
            EXPECT_TRUE(file->commit());
        }
        EXPECT_TRUE(file->close());
        file.reset();
    }
    std::string raw(const char* n) override
    {
        // This goes through the same file member as an exchange. Calling raw() between open() and
        // close() would destroy the serializer that the exchange is still using.
        Serializer& s = open(false);
        Var v;
        const bool found = opened && s.value(n, v);
        String t;
        if (found)
            v.to_text(t);
        close();
        return std::string(t.data ? t.data : "", size_t(t.length));
    }
    void put_raw(const char* n, const char* text) override
    {
        // The record is written whole: keep what it holds.
        std::vector<std::pair<std::string, std::string>> kept;
        // Only these four names survive an edit; a value under another name is lost when the
        // record is rewritten, so a new test that edits by hand must add its names here. The old
        // texts are collected before open(true), since raw() opens and closes the file itself.
        for (const char* other : {"Recipient", "Recipient_FS", "Secret", "Note"}) {
            if (std::string(other) != n)
                kept.emplace_back(other, raw(other));
        }
        Serializer& s = open(true);
        for (auto& [k, t] : kept) {
            // raw() answers "" both for an absent name and for an empty text, so an empty one is
            // left out instead of being created.
            if (t.empty())
                continue;
            Var v;
            v.set_cstring(t.c_str());
            // The same value() call writes the Var when the serializer is saving and fills it when
            // loading, so the direction given to open() decides what happens here.
            s.value(k.c_str(), v);
        }
        Var v;
        v.set_cstring(text);
        s.value(n, v);
        close();
    }

private:
    std::string path;
    std::unique_ptr<GlobFile> file;
    bool opened = false;
};

// The three ways in share one file and the group "Controls" by going through open(), so a text put
// in by hand lands where a control's load looks for it. Closing just destroys the serializer.
class IniStore : public Store {
public:
    explicit IniStore(std::string folder) : path(folder + "/controls.ini") {}
    const char* name() const override { return "INI file"; }
    Serializer& open(bool saving) override
    {
        ini = std::make_unique<IniSerializer>();
        ini->file = String::from_cstr(path.c_str());
        ini->saving = saving ? 1 : 0;
        EXPECT_TRUE(ini->begin_group("Controls"));
        return *ini;
    }
    void close() override { ini.reset(); }
    std::string raw(const char* n) override
    {
        String t;
        if (!ini_read(n, t))
            return "";
        return std::string(t.data ? t.data : "", size_t(t.length));
    }
    void put_raw(const char* n, const char* text) override
    {
        // Values pass unescaped: the text lands in the file as given.
        Serializer& s = open(true);
        Var v;
        v.set_cstring(text);
        EXPECT_TRUE(s.value(n, v));
        close();
    }

private:
    // When the name is absent, out stays as it was and the answer is false, which raw() turns into
    // "". The text is taken before close() destroys the serializer, and close() runs on both
    // paths.
    bool ini_read(const char* n, String& out)
    {
        Serializer& s = open(false);
        Var v;
        const bool found = s.value(n, v);
        if (found)
            v.to_text(out);
        close();
        return found;
    }
    std::string path;
    std::unique_ptr<IniSerializer> ini;
};

// The number in the path keeps cases apart: values left under one key cannot turn up in a case
// that expects them to be missing.
class RegistryStore : public Store {
public:
    explicit RegistryStore(int n) : path("\\HKCU\\Software\\Korvex Test\\Controls " + std::to_string(n)) {}
    const char* name() const override { return "registry"; }
    Serializer& open(bool saving) override
    {
        key = std::make_unique<RegistryKey>();
        key->saving = saving ? 1 : 0;
        // Loading asks for an existing key only, so the first load of a case finds none and gets
        // 0. That is accepted, and the unopened key is still handed to the control, which has to
        // fall back to its default.
        const int opened = key->open_path(path.c_str(), saving ? 0 : REGKEY_EXISTING,
                                          saving ? REGKEY_ACCESS_WRITE : REGKEY_ACCESS_READ);
        EXPECT_TRUE(opened != 0 || !saving);
        return *key;
    }
    void close() override { key.reset(); }
    std::string raw(const char* n) override
    {
        // A local key is used here and in put_raw(), so neither disturbs the key member of an
        // exchange in progress.
        RegistryKey k;
        if (k.open_path(path.c_str(), REGKEY_EXISTING, REGKEY_ACCESS_READ) == 0)
            return "";
        Var v;
        if (!k.query_value(n, v, 0))
            return "";
        String t;
        v.to_text(t);
        return std::string(t.data ? t.data : "", size_t(t.length));
    }
    void put_raw(const char* n, const char* text) override
    {
        RegistryKey k;
        // A failed ASSERT leaves only put_raw(), not the test that called it; the test goes on and
        // its later checks run too.
        ASSERT_NE(k.open_path(path.c_str(), 0, REGKEY_ACCESS_WRITE), 0);
        EXPECT_TRUE(k.set_string(n, text));
    }

private:
    std::string path;
    std::unique_ptr<RegistryKey> key;
};

class ControlSettingsTest : public MenuWorldTest {
public:
    void SetUp() override
    {
        // The base comes first so that window, clock and hooks stand before the folder is made;
        // TearDown() goes the other way round.
        MenuWorldTest::SetUp();
        folder = test_world::temp_folder("control-settings-");
        ASSERT_FALSE(folder.empty());
    }
    // Each store afresh, for one case.
    std::vector<std::unique_ptr<Store>> stores()
    {
        // The record and the INI file share this folder under different file names, controls.dat
        // and controls.ini. The registry store takes the next number instead: the first call gives
        // "Controls 1", the second "Controls 2".
        const std::string case_folder = test_world::temp_folder("case-");
        std::vector<std::unique_ptr<Store>> out;
        out.push_back(std::make_unique<RecordStore>(case_folder));
        out.push_back(std::make_unique<IniStore>(case_folder));
        out.push_back(std::make_unique<RegistryStore>(++registry_cases));
        return out;
    }
    // An installation of its own with the configuration key given (none
    // for null).
    void installation(const char* key) { install.start(key, "control-"); }
    void TearDown() override
    {
        // This runs for each test, including those that never called installation().
        install.end();
        MenuWorldTest::TearDown();
    }
    // With options set, the font-size step is exchanged instead of the value. The result is the
    // control's own answer; trouble in opening or closing the store shows up as a separate
    // expectation.
    bool save(Store& store, Control& c, bool options = false)
    {
        Serializer& s = store.open(true);
        const bool r = options ? c.options_exchange(s) : c.value_exchange(s);
        store.close();
        return r;
    }
    bool load(Store& store, Control& c, bool options = false)
    {
        Serializer& s = store.open(false);
        const bool r = options ? c.options_exchange(s) : c.value_exchange(s);
        store.close();
        return r;
    }

    std::string folder;
    TestInstallation install;
    // Static because the test framework builds a new fixture object for each test; a plain member
    // would start again at 0 and reuse the key numbers.
    static inline int registry_cases = 0;
};

TEST_F(ControlSettingsTest, ValuesRoundTripThroughEveryStore)
{
    // The steps below share one store and depend on their order: the first load needs a store
    // without the value, so it must stay ahead of the first save.
    for (auto& store : stores()) {
        SCOPED_TRACE(store->name());
        TextControl c;
        c.setting_bind("Recipient", Var("nobody@example.org"));
        EXPECT_TRUE(c.has_default_value());

        // A missing value gives the default, and answers false.
        c.text = "typed";
        EXPECT_FALSE(load(*store, c));
        EXPECT_EQ(c.text, "nobody@example.org");

        // A saved value comes back.
        c.text = "someone@example.org";
        EXPECT_TRUE(save(*store, c));
        c.text = "changed";
        EXPECT_TRUE(load(*store, c));
        EXPECT_EQ(c.text, "someone@example.org");

        // Escaped line breaks are stored on one line and come back.
        c.flags_set(CONTROL_VALUE_ESCAPED);
        c.text = "first line\r\nsecond\\line\tend";
        EXPECT_TRUE(save(*store, c));
        // Carriage return, line feed and tab become a backslash with two hex digits (0D, 0A, 09).
        // A backslash in the text is doubled, so that loading can tell it from the start of an
        // escape.
        EXPECT_EQ(store->raw("Recipient"), "first line\\0D\\0Asecond\\\\line\\09end");
        c.text.clear();
        EXPECT_TRUE(load(*store, c));
        EXPECT_EQ(c.text, "first line\r\nsecond\\line\tend");

        // An empty key does nothing.
        TextControl keyless;
        // Without a key the text is left alone, unlike a missing value under a real key, which
        // replaces the text with the default.
        keyless.text = "kept";
        EXPECT_FALSE(save(*store, keyless));
        EXPECT_FALSE(load(*store, keyless));
        EXPECT_EQ(keyless.text, "kept");
    }
}

TEST_F(ControlSettingsTest, TheFontSizeStep)
{
    for (auto& store : stores()) {
        SCOPED_TRACE(store->name());
        TextControl c;
        c.setting_bind("Recipient", Var(""));
        c.flags_set(CONTROL_FONT_SIZE_MENU);
        c.font_size_step_apply(2, false);
        EXPECT_TRUE(save(*store, c, true));
        // The step goes under the control's key with "_FS" added, beside the value and not inside
        // it.
        EXPECT_EQ(store->raw("Recipient_FS"), "2");
        // Back to 0 first, so that the 2 found after loading can only come from the store.
        c.font_size_step_apply(0, false);
        EXPECT_TRUE(load(*store, c, true));
        EXPECT_EQ(c.font_step_get(), 2);

        // Out of range from a file: clamped.
        struct Row {
            const char* stored;
            int32_t step;
        };
        // The range is -2 to 3: 7 comes down to 3 and -5 up to -2, while the two ends themselves
        // pass unchanged.
        for (const Row& row : {Row{"7", 3}, Row{"-5", -2}, Row{"3", 3}, Row{"-2", -2}}) {
            SCOPED_TRACE(row.stored);
            store->put_raw("Recipient_FS", row.stored);
            EXPECT_TRUE(load(*store, c, true));
            EXPECT_EQ(c.font_step_get(), row.step);
        }

        // A linked member stores no step of its own, and neither does a
        // control without the font-size menu.
        TextControl owner, member, plain;
        owner.linked_controls_set({&member});
        member.setting_bind("Member", Var(""));
        plain.setting_bind("Plain", Var(""));
        member.font_size_step_apply(1, false);
        // Storing nothing is no failure here: the exchange answers true, and only the raw texts
        // show that no step was written.
        EXPECT_TRUE(save(*store, member, true));
        EXPECT_TRUE(save(*store, plain, true));
        EXPECT_EQ(store->raw("Member_FS"), "");
        EXPECT_EQ(store->raw("Plain_FS"), "");
        // Nor a control without a key.
        TextControl keyless;
        keyless.flags_set(CONTROL_FONT_SIZE_MENU);
        // The options exchange answers true without a key, whereas the value exchange answers
        // false in the same situation.
        EXPECT_TRUE(save(*store, keyless, true));
    }
}

TEST_F(ControlSettingsTest, KeyedExchangesLeaveTheKeyEmpty)
{
    for (auto& store : stores()) {
        SCOPED_TRACE(store->name());
        TextControl c;
        c.setting_bind("Before", Var("default"));
        c.flags_set(CONTROL_FONT_SIZE_MENU);
        c.text = "keyed value";
        c.font_size_step_apply(-1, false);
        {
            Serializer& s = store->open(true);
            EXPECT_TRUE(c.exchange_keyed("Note", s));
            store->close();
        }
        // The key that was bound before, "Before", is not put back. A control that is to use its
        // own key again must be given it anew, as happens a few lines down.
        EXPECT_EQ(c.settings_key_get().length, 0);
        EXPECT_EQ(store->raw("Note"), "keyed value");
        EXPECT_EQ(store->raw("Note_FS"), "-1");

        c.settings_key_set("Before");
        c.text.clear();
        c.font_size_step_apply(0, false);
        {
            Serializer& s = store->open(false);
            // The value half and the options half each empty the key, so each takes the name as an
            // argument instead of relying on the call before.
            EXPECT_TRUE(c.value_exchange_keyed("Note", s));
            EXPECT_EQ(c.settings_key_get().length, 0);
            EXPECT_TRUE(c.options_exchange_keyed("Note", s));
            EXPECT_EQ(c.settings_key_get().length, 0);
            // A missing value: the exchange fails and the options are not
            // read.
            c.font_size_step_apply(0, false);
            EXPECT_FALSE(c.exchange_keyed("Absent", s));
            EXPECT_EQ(c.settings_key_get().length, 0);
            store->close();
        }
        // The default bound together with the key "Before" still applies after that key was
        // emptied.
        EXPECT_EQ(c.text, "default") << "the missing value gave the default";
        EXPECT_EQ(c.font_step_get(), 0);
    }
}

TEST_F(ControlSettingsTest, WithoutAConfigurationKeyASecretIsNotStored)
{
    installation(nullptr);
    ASSERT_EQ(config_cipher(), nullptr);
    for (auto& store : stores()) {
        SCOPED_TRACE(store->name());
        TextControl c;
        c.setting_bind("Secret", Var(""));
        c.value_encrypted_set(true);
        c.text = "hunter2";
        // Saving refuses outright instead of falling back to plain text, and the raw read confirms
        // that nothing was written under the name.
        EXPECT_FALSE(save(*store, c));
        EXPECT_EQ(store->raw("Secret"), "");
    }
}

TEST_F(ControlSettingsTest, AnEncryptedValueNeverAppearsInTheClear)
{
    installation("E3CC0CDFE7EC13B6BC277CC9A7E007526B55EE49BC9DA68260CACBFBEC08CE60"
                 "DC0DD098782DE6669E3922F1D6C59E9EE5C2BD168DC25034");
    // Without a cipher the saves below would be refused, as in the test before, so going on would
    // tell nothing.
    ASSERT_NE(config_cipher(), nullptr);

    for (auto& store : stores()) {
        SCOPED_TRACE(store->name());
        for (bool escaped : {false, true}) {
            SCOPED_TRACE(escaped ? "escaped" : "plain");
            TextControl c;
            c.setting_bind("Secret", Var(""));
            c.value_encrypted_set(true);
            c.flag_put(CONTROL_VALUE_ESCAPED, escaped);
            c.text = "hunter2\r\nline two";
            EXPECT_TRUE(save(*store, c));
            const std::string stored = store->raw("Secret");
            EXPECT_FALSE(stored.empty());
            // The stored form is not compared with a fixed text: it must be non-empty and lack the
            // first word of the secret, and the load below proves that it can be turned back.
            EXPECT_EQ(stored.find("hunter2"), std::string::npos);
            c.text.clear();
            EXPECT_TRUE(load(*store, c));
            EXPECT_EQ(c.text, "hunter2\r\nline two");
        }
        // An empty secret is stored empty, and loads as empty.
        TextControl empty;
        empty.setting_bind("Secret", Var(""));
        empty.value_encrypted_set(true);
        // This overwrites the secret left by the loop above. The "x" set before loading shows that
        // the empty text really replaced something.
        EXPECT_TRUE(save(*store, empty));
        empty.text = "x";
        EXPECT_TRUE(load(*store, empty));
        EXPECT_EQ(empty.text, "");
    }
}

TEST_F(ControlSettingsTest, HandEditedValuesLoadSafely)
{
    struct Row {
        const char* note;
        const char* key;
        const char* stored;
        bool escaped;
        std::string text; // the value afterwards
        int32_t step;     // the step afterwards (for _FS keys)
    };
    // A backslash without two hex digits after it stays as typed. A step is read from its leading
    // digits, so "2x" gives 2 and "big" gives 0, and a number too large for 32 bits still ends at
    // the limit on its own side, 3 or -2.
    const Row rows[] = {
        {"a backslash at the end stays", "Recipient", "ends\\", true, "ends\\", 0},
        {"one hex digit after the backslash", "Recipient", "a\\4", true, "a\\4", 0},
        {"no hex digits after the backslash", "Recipient", "a\\zz", true, "a\\zz", 0},
        {"an escaped zero byte ends the text", "Recipient", "a\\00b", true, "a", 0},
        {"an escape of a high byte", "Recipient", "\\FFx", true, "\xFFx", 0},
        {"a huge step", "Recipient_FS", "99999999999", false, "", 3},
        {"a negative huge step", "Recipient_FS", "-99999999999", false, "", -2},
        {"a step that is no number", "Recipient_FS", "big", false, "", 0},
        {"a step with trailing junk", "Recipient_FS", "2x", false, "", 2},
    };
    for (auto& store : stores()) {
        SCOPED_TRACE(store->name());
        for (const Row& row : rows) {
            SCOPED_TRACE(row.note);
            TextControl c;
            c.setting_bind("Recipient", Var(""));
            c.flags_set(CONTROL_FONT_SIZE_MENU);
            c.flag_put(CONTROL_VALUE_ESCAPED, row.escaped);
            // No _FS row expects step 1, so an exchange that left the step untouched would fail
            // the check.
            c.font_size_step_apply(1, false);
            store->put_raw(row.key, row.stored);
            const bool options = std::string(row.key).find("_FS") != std::string::npos;
            // The answer is ignored on purpose of the table: a row states only what the control
            // holds afterwards.
            load(*store, c, options);
            if (options) {
                EXPECT_EQ(c.font_step_get(), row.step);
            } else {
                EXPECT_EQ(c.text, row.text);
            }
        }
    }
}

TEST_F(ControlSettingsTest, OptionsReachSubcontrolsAndGroupsChooseControls)
{
    TextControl owner, sub;
    owner.subcontrol_add(&sub);
    owner.setting_bind("Owner", Var(""));
    sub.setting_bind("Sub", Var(""));
    owner.flags_set(CONTROL_FONT_SIZE_MENU);
    sub.flags_set(CONTROL_FONT_SIZE_MENU | CONTROL_NO_STEP_TO_SUBCONTROLS);
    owner.font_size_step_apply(2, false);
    // The subcontrol's step is set last, so its -1 stands even if the owner's step reaches it
    // first.
    sub.font_size_step_apply(-1, false);
    IniStore store(folder);
    {
        Serializer& s = store.open(true);
        owner.options_exchange_deep(s);
        store.close();
    }
    EXPECT_EQ(store.raw("Owner_FS"), "2");
    EXPECT_EQ(store.raw("Sub_FS"), "-1");
    owner.flags_set(CONTROL_NO_OPTIONS_BROADCAST);
    // The store still holds 2 for the owner, so a step that stays 0 shows that the flag stops the
    // owner's own exchange as well as that of its subcontrols.
    owner.font_size_step_apply(0, false);
    {
        Serializer& s = store.open(false);
        owner.options_exchange_deep(s);
        store.close();
    }
    EXPECT_EQ(owner.font_step_get(), 0) << "no_options_broadcast: nothing exchanged";

    owner.settings_group_add(3);
    EXPECT_TRUE(owner.in_settings_group(3));
    EXPECT_FALSE(owner.in_settings_group(4));
    EXPECT_TRUE(owner.in_settings_group(INT32_MIN)) << "any group";
    // Membership of a group is not inherited from the owner.
    EXPECT_FALSE(sub.in_settings_group(3));
}

} // namespace
} // namespace kx::menu_world
