// A window's saved state through the record store and an INI file: which
// groups each flag writes or reads, the controls' values and their further
// state, a store without "States", the controls left out of each part, and
// what loading does to the controls afterwards.

#include "tests/support/test_world.h"
#include "tests/window/framework_world.h"

#include "controls/base/kx_control.h"
#include "core/values/kx_serializer.h"
#include "core/values/kx_var.h"
#include "files/store/kx_globfile.h"
#include "system/config/kx_globals_ini.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace kx {
namespace {

// A control whose value is a text and whose further state is a width,
// under its settings key + "W"; loading starts from the default width.
class Field : public Control {
public:
    // Binds the control to its key with an empty default value, and starts it with a text that no
    // test saves on purpose, so an untouched control can be recognised.
    explicit Field(const char* key)
    {
        setting_bind(key, Var());
        text = std::string(key) + " default";
    }
    std::string text;
    int width = 50;
    static constexpr int default_width = 50;
    // The three counters let a test tell a step that was skipped from one that ran and changed
    // nothing.
    int preparing = 0;
    int fonts = 0;
    int states = 0;

    String& text_get(String& out) override
    {
        out = String::from_cstr(text.c_str());
        return out;
    }
    // A null text is stored as an empty one, since a std::string cannot be assigned from null.
    bool text_set(const char* t) override
    {
        text = t ? t : "";
        return true;
    }
    void font_update() override
    {
        ++fonts;
        Control::font_update();
    }
    void window_state_preparing() override { ++preparing; }
    // One routine for both directions. When loading, v starts as the default and the lookup
    // replaces it only if the name is stored, so a missing "AlphaW" sets the width to 50 whatever
    // it was before. When saving, the width itself is never changed.
    bool state_exchange(Serializer& s) override
    {
        ++states;
        const std::string name = std::string(control_cstr(settings_key_get())) + "W";
        Var v;
        v.set_int(s.saving ? width : default_width);
        const bool found = s.value(name.c_str(), v);
        if (!s.saving)
            width = v.as_int();
        return found;
    }
};

// One store, opened for one exchange at the window's place in it.
class Store {
public:
    // Virtual because the stores are deleted through pointers to this base.
    virtual ~Store() = default;
    virtual const char* name() const = 0;
    // Null when there is nothing to load.
    virtual Serializer* open(bool saving) = 0;
    // Ends the exchange; the serializer returned by open belongs to the store and must not be used
    // after this.
    virtual void close() = 0;
    // Whether the name is stored in the group ("" the window's level).
    virtual bool has(const char* group, const char* value_name) = 0;
    // Whether a record store can tell a missing group (an INI file makes
    // every section it is asked for).
    virtual bool knows_groups() const = 0;
};

class RecordStore : public Store {
public:
    explicit RecordStore(std::string folder) : path(folder + "/window.dat") {}
    const char* name() const override { return "record store"; }
    Serializer* open(bool saving) override
    {
        file = std::make_unique<GlobFile>();
        // The second argument asks for reading, hence the negation. A failed open, such as loading
        // when no file exists, drops the object and reports null.
        if (!file->open_record(path.c_str(), !saving, 0)) {
            file.reset();
            return nullptr;
        }
        return file.get();
    }
    void close() override
    {
        if (!file)
            return;
        // Only a saving exchange has something to commit, and it must do so before the file is
        // closed.
        if (file->saving) {
            EXPECT_TRUE(file->commit());
        }
        EXPECT_TRUE(file->close());
        file.reset();
    }
    bool has(const char* group, const char* value_name) override
    {
        // This goes through the shared file member, so it must not be called between open and
        // close: it would replace the serializer the caller is still using.
        Serializer* s = open(false);
        if (!s)
            return false;
        bool found = true;
        if (*group)
            found = s->begin_group(group);
        Var v;
        // A missing group ends the search here; otherwise the name would be looked up at the
        // window's level and could be found in the wrong place.
        found = found && s->value(value_name, v);
        close();
        return found;
    }
    bool knows_groups() const override { return true; }

private:
    std::string path;
    std::unique_ptr<GlobFile> file;
};

class IniStore : public Store {
public:
    explicit IniStore(std::string folder) : path(folder + "/window.ini") {}
    const char* name() const override { return "INI file"; }
    Serializer* open(bool saving) override
    {
        ini = std::make_unique<IniSerializer>();
        ini->file = String::from_cstr(path.c_str());
        ini->saving = saving ? 1 : 0;
        // This section is the window's level in the INI file, and has() must enter the same one
        // before it looks for a name.
        EXPECT_TRUE(ini->begin_group("Sample"));
        return ini.get();
    }
    void close() override { ini.reset(); }
    bool has(const char* group, const char* value_name) override
    {
        // Uses a serializer of its own, so an exchange opened through the member is not disturbed.
        IniSerializer s;
        s.file = String::from_cstr(path.c_str());
        s.begin_group("Sample");
        if (*group)
            s.begin_group(group);
        Var v;
        return s.value(value_name, v);
    }
    bool knows_groups() const override { return false; }

private:
    std::string path;
    std::unique_ptr<IniSerializer> ini;
};

class StateWindow : public WindowBase {
public:
    ~StateWindow() override
    {
        if (hwnd) {
            // Unlinked first, so that messages sent while the native window is destroyed no longer
            // lead to this half-destroyed object. The handle is then zeroed so that the base
            // destructor finds nothing to destroy again.
            pf_set_window_long_ptr_w(hwnd, PF_GWLP_USERDATA, 0);
            pf_destroy_window(hwnd);
            hwnd = 0;
        }
    }
    int relayouts = 0;
    // Counts the request instead of posting it.
    void relayout_post() override { ++relayouts; }
};

class WindowStateTest : public ::testing::Test {
public:
    void SetUp() override
    {
        folder = test_world::temp_folder("state");
        // The order is relied on: tests that need the record store take index 0, one of them with
        // a cast.
        stores.push_back(std::make_unique<RecordStore>(folder));
        stores.push_back(std::make_unique<IniStore>(folder));
    }
    void TearDown() override { FrameworkWorld::drain(); }

    // A window with two fields, a and b, attached and on its native window.
    struct Sample {
        // Declared before the fields, so it is built before them and destroyed after them; they
        // never outlive their parent.
        StateWindow w;
        Field a{"Alpha"};
        Field b{"Beta"};
        explicit Sample()
        {
            EXPECT_NE(native_attach(w), HWND(0));
            a.parent_set(&w);
            b.parent_set(&w);
        }
    };
    void save(Store& store, Sample& s, uint32_t flags)
    {
        Serializer* ser = store.open(true);
        // A fatal assertion leaves only this helper, not the test that called it.
        ASSERT_NE(ser, nullptr);
        s.w.state_exchange(*ser, flags);
        store.close();
    }
    void load(Store& store, Sample& s, uint32_t flags)
    {
        Serializer* ser = store.open(false);
        ASSERT_NE(ser, nullptr);
        s.w.state_exchange(*ser, flags);
        store.close();
    }

    FrameworkWorld world;
    std::string folder;
    std::vector<std::unique_ptr<Store>> stores;
};

TEST_F(WindowStateTest, EachFlagWritesItsOwnGroups)
{
    struct Row {
        const char* note;
        uint32_t flags;
        // Where each kind of key lands: a group, "" the window's level, or
        // null when it is not written at all.
        const char* options;
        const char* position;
        const char* values;
        const char* states;
    };
    // The rows combine the flags: 4 with 0x20 shows that states do not depend on values, and 1
    // with 2 that the window group vanishes only when both of its parts are left out.
    const Row rows[] = {
        {"flags 0: the window and the controls, no states", 0, "Window", "Window", "Controls", nullptr},
        {"0x20 adds the states", STATE_CONTROL_STATES, "Window", "Window", "Controls", "States"},
        {"1 leaves the options out", STATE_NO_OPTIONS, nullptr, "Window", "Controls", nullptr},
        {"2 leaves the position out", STATE_NO_POSITION, "Window", nullptr, "Controls", nullptr},
        {"1 and 2 leave the window out", STATE_NO_OPTIONS | STATE_NO_POSITION, nullptr, nullptr, "Controls", nullptr},
        {"4 leaves the values out", STATE_NO_VALUES | STATE_CONTROL_STATES, "Window", "Window", nullptr, "States"},
        {"8 puts everything side by side", STATE_FLAT | STATE_CONTROL_STATES, "", "", "", ""},
    };
    for (const Row& row : rows) {
        for (auto& store : stores) {
            SCOPED_TRACE(std::string(row.note) + ", " + store->name());
            // Both files are removed, or a group written by an earlier row would be found again
            // and hide a missing write.
            std::remove((folder + "/window.dat").c_str());
            std::remove((folder + "/window.ini").c_str());
            Sample s;
            s.a.text = "typed";
            s.a.width = 120;
            save(*store, s, row.flags);
            // Searches the window's level first and then the groups, and returns the first that
            // holds the key, or "-" if none does.
            auto where = [&](const char* key) {
                for (const char* g : {"", "Window", "Controls", "States"}) {
                    if (store->has(g, key))
                        return std::string(g);
                }
                return std::string("-");
            };
            // Turns a null column into the same "-", so that not written is compared like any
            // other place.
            auto expect = [](const char* group) { return group ? std::string(group) : std::string("-"); };
            EXPECT_EQ(where("AboveAll"), expect(row.options));
            EXPECT_EQ(where("WindowPosition"), expect(row.position));
            EXPECT_EQ(where("Alpha"), expect(row.values));
            EXPECT_EQ(where("AlphaW"), expect(row.states));
            if (store->knows_groups()) {
                // A group nothing went into was never made.
                Serializer* ser = store->open(false);
                ASSERT_NE(ser, nullptr);
                for (const char* g : {"Window", "Controls", "States"}) {
                    // Null means not written and is tested before a string is made from it. In the
                    // row with everything side by side the columns are empty strings, which match
                    // none of the names, so no group may exist.
                    const bool expected = (row.options && std::string(row.options) == g) ||
                                          (row.position && std::string(row.position) == g) ||
                                          (row.values && std::string(row.values) == g) ||
                                          (row.states && std::string(row.states) == g);
                    const bool made = ser->begin_group(g);
                    EXPECT_EQ(made, expected) << g;
                    // Only a group that was entered may be left; this returns to the window's
                    // level for the next name.
                    if (made)
                        (void)ser->end_group();
                }
                store->close();
            }
        }
    }
}

TEST_F(WindowStateTest, LoadingBringsBackWhatWasSavedAndOnlyThat)
{
    for (auto& store : stores) {
        SCOPED_TRACE(store->name());
        {
            // Saved from a window that is gone before the first load, so what the later windows
            // show can come only from the store.
            Sample s;
            s.a.text = "typed a";
            s.b.text = "typed b";
            s.a.width = 120;
            s.b.width = 80;
            s.w.above_all = 1;
            save(*store, s, STATE_CONTROL_STATES);
        }
        {
            SCOPED_TRACE("0x20 restores values and widths");
            Sample s;
            load(*store, s, STATE_CONTROL_STATES);
            EXPECT_EQ(s.a.text, "typed a");
            EXPECT_EQ(s.b.text, "typed b");
            EXPECT_EQ(s.a.width, 120);
            EXPECT_EQ(s.b.width, 80);
            EXPECT_EQ(s.w.above_all, 1);
        }
        {
            SCOPED_TRACE("without 0x20 the states stay; with 3 the options stay");
            Sample s;
            load(*store, s, STATE_NO_OPTIONS | STATE_NO_POSITION);
            EXPECT_EQ(s.a.text, "typed a");
            EXPECT_EQ(s.a.width, Field::default_width);
            // The width alone would prove little, as the default is also its starting value; the
            // counter shows that the state was never exchanged.
            EXPECT_EQ(s.a.states, 0);
            EXPECT_EQ(s.w.above_all, 0) << "flags 3 do not read the window group";
        }
        {
            SCOPED_TRACE("a control whose value is not saved keeps its own");
            Sample s;
            // The flag is set only on the loading side. The store still holds "typed b", so
            // keeping "current" shows that the value is skipped on loading too.
            s.b.flags_set(CONTROL_VALUE_NOT_SAVED);
            s.b.text = "current";
            load(*store, s, STATE_CONTROL_STATES);
            EXPECT_EQ(s.a.text, "typed a");
            EXPECT_EQ(s.b.text, "current");
            EXPECT_EQ(s.b.width, 80) << "its state still travels";
        }
        {
            SCOPED_TRACE("a control left out of the window's state keeps its width");
            Sample s;
            s.b.flags_set(CONTROL_NOT_IN_WINDOW_STATE);
            // 33 is neither the stored 80 nor the default 50, so it survives only if the control
            // is left alone.
            s.b.width = 33;
            load(*store, s, STATE_CONTROL_STATES);
            EXPECT_EQ(s.a.width, 120);
            EXPECT_EQ(s.b.width, 33);
            EXPECT_EQ(s.b.states, 0);
            EXPECT_EQ(s.b.preparing, 1) << "every control hears that the exchange begins";
        }
    }
}

TEST_F(WindowStateTest, AStoreWithoutStatesPutsEveryControlBackAtItsDefault)
{
    RecordStore& store = static_cast<RecordStore&>(*stores[0]);
    {
        Sample s;
        s.a.text = "typed a";
        save(store, s, 0); // no "States"
    }
    Sample s;
    s.a.width = 120;
    // Both widths start away from 50, so the default afterwards shows an actual reset.
    s.b.width = 7;
    load(store, s, STATE_CONTROL_STATES);
    EXPECT_EQ(s.a.text, "typed a");
    EXPECT_EQ(s.a.width, Field::default_width);
    EXPECT_EQ(s.b.width, Field::default_width);
    EXPECT_EQ(s.a.preparing, 1);

    SCOPED_TRACE("saving without the group writes nothing and resets nothing");
    s.a.width = 120;
    // All three parts are left out and the states are not asked for, so no control may be touched.
    save(store, s, STATE_NO_OPTIONS | STATE_NO_POSITION | STATE_NO_VALUES);
    EXPECT_EQ(s.a.width, 120);
}

TEST_F(WindowStateTest, LoadedValuesRebuildFontsAndAskForALayout)
{
    Store& store = *stores[0];
    Sample s;
    save(store, s, 0);
    // Setting the fields up may already have updated their fonts, so only the increase is checked.
    const int fonts_before = s.a.fonts;
    EXPECT_EQ(s.w.relayouts, 0) << "saving changes nothing";
    load(store, s, STATE_NO_OPTIONS | STATE_NO_POSITION);
    EXPECT_EQ(s.a.fonts, fonts_before + 1);
    EXPECT_EQ(s.b.fonts, fonts_before + 1);
    // One request for the window, although two controls were loaded.
    EXPECT_EQ(s.w.relayouts, 1);

    SCOPED_TRACE("the states of one settings group");
    // Only the first field joins group 3, so the exchange below must pass over the second.
    s.a.settings_group_add(3);
    s.a.width = 1;
    s.b.width = 2;
    Serializer* ser = store.open(false);
    ASSERT_NE(ser, nullptr);
    // The caller chooses the group to read from. This one was made by the save above and holds the
    // texts but no widths, since states were not saved.
    ASSERT_TRUE(ser->begin_group("Controls"));
    s.w.states_exchange(*ser, 3);
    store.close();
    EXPECT_EQ(s.a.states, 1);
    EXPECT_EQ(s.b.states, 0);
    // Width 1 becomes 50 because "AlphaW" is missing, while the field outside the group keeps its
    // 2.
    EXPECT_EQ(s.a.width, Field::default_width) << "not stored: the control's default";
    EXPECT_EQ(s.b.width, 2);
}

} // namespace
} // namespace kx
