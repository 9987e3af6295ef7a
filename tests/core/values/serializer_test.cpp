#include "core/values/kx_serializer.h"

#include "core/values/kx_var.h"
#include "core/values/kx_var_containers.h"

#include "tests/core/support/string_test_support.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

using namespace kx;

namespace {

using namespace std::string_literals;
using string_test::make;
using string_test::make_w;
using string_test::text;

// A store of values in one flat table, that records the groups it is asked
// to enter and can be told to refuse them or to support to_root.
class TestSerializer : public Serializer {
public:
    HashTable<Var, String> values;
    std::vector<std::string> entered;
    int root_calls = 0;
    bool root_supported = false;
    std::string refuse; // begin_group of this name fails

    TestSerializer() { values.init(16); }

    bool value(const char* name, Var& v) override
    {
        const String key = String::from_cstr(name);
        if (saving) {
            values.set(key, v);
            return true;
        }
        Var* stored = values.find_value(key);
        if (!stored)
            return false;
        v = *stored;
        return true;
    }
    bool begin_group(const char* name) override
    {
        if (refuse == name)
            return false;
        entered.emplace_back(name);
        return true;
    }
    bool to_root() override
    {
        ++root_calls;
        return root_supported;
    }
    const Var* stored(const char* name) const { return values.find_value(String::from_cstr(name)); }
};

// The base operations, through a serializer that only stores values.
class BareSerializer : public Serializer {
public:
    bool value(const char*, Var&) override { return false; }
};

TEST(Serializer, StartsAtTheRootLoading)
{
    BareSerializer s;
    EXPECT_EQ(s.path.length, 0);
    EXPECT_EQ(s.saving, 0);
    EXPECT_EQ(s.separator, '\\');
    EXPECT_FALSE(s.to_root());
    EXPECT_FALSE(s.begin_group("Toolbar"));
    EXPECT_FALSE(s.remove_value("x"));
    EXPECT_TRUE(s.end_group());
    s.clear_group();
    EXPECT_EQ(s.path.length, 0);
    // Without groups only a path without a separator can be entered.
    EXPECT_TRUE(s.path_enter("Toolbar"));
    EXPECT_FALSE(s.path_enter("Toolbar\\"));
    EXPECT_FALSE(s.path_enter(""));
}

TEST(Serializer, PathEnter)
{
    static const struct {
        const char* path; // null: a null path
        bool root_supported;
        bool result;
        std::vector<std::string> entered;
        int root_calls;
    } rows[] = {
        {"Toolbar\\Buttons\\", false, true, {"Toolbar", "Buttons"}, 0},
        {"Toolbar\\Buttons", false, true, {"Toolbar"}, 0},
        {"Toolbar", false, true, {}, 0},
        {"\\Toolbar\\", false, false, {}, 1},
        {"", false, false, {}, 1},
        {nullptr, false, false, {}, 0},
        {"\\Toolbar\\", true, true, {"Toolbar"}, 1},
        {"", true, true, {}, 1},
        {"\\", true, true, {}, 1},
        {"a\\\\b\\", false, true, {"a", "", "b"}, 0},
        // A refused group ends the walk.
        {"a\\Refused\\b\\", false, false, {"a"}, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path ? row.path : "(null)");
        TestSerializer s;
        s.root_supported = row.root_supported;
        s.refuse = "Refused";
        EXPECT_EQ(s.path_enter(row.path), row.result);
        EXPECT_EQ(s.entered, row.entered);
        EXPECT_EQ(s.root_calls, row.root_calls);
    }
}

TEST(Serializer, PathEnterUsesTheSeparator)
{
    TestSerializer s;
    s.separator = '/';
    EXPECT_TRUE(s.path_enter("a\\b/c/d"));
    EXPECT_EQ(s.entered, (std::vector<std::string>{"a\\b", "c"}));
}

TEST(Serializer, GroupPathStack)
{
    BareSerializer s;
    static const struct {
        const char* push; // null: pop
        bool result;
        std::string path;
    } steps[] = {
        {"Window", true, "Window"},
        {"Pane", true, "Window\\Pane"},
        {"", false, "Window\\Pane"},
        {" \t\r\n", false, "Window\\Pane"},
        {nullptr, true, "Window"},
        {" Toolbar ", true, "Window\\ Toolbar "},
        {nullptr, true, "Window"},
        {nullptr, true, ""},
        {nullptr, true, ""},
        {"A", true, "A"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.push ? step.push : "pop");
        if (step.push)
            EXPECT_EQ(s.group_push(step.push), step.result);
        else
            s.group_pop();
        EXPECT_EQ(text(s.path), step.path);
    }
    EXPECT_FALSE(s.group_push(nullptr));
    // A path that already ends with the separator gets none more.
    s.path = make("Root\\");
    EXPECT_TRUE(s.group_push("Child"));
    EXPECT_EQ(text(s.path), "Root\\Child");
}

TEST(Serializer, TypedExchangesRoundTrip)
{
    TestSerializer s;
    s.saving = 1;
    String name = make("Ostrel"), wide = make_w(u"caf\u00E9 \U0001F600");
    bool flag = true;
    int count = -42;
    double ratio = 2.5;
    EXPECT_TRUE(s.exchange_string("Name", name));
    EXPECT_TRUE(s.exchange_bool("Flag", flag));
    EXPECT_TRUE(s.exchange_int("Count", count));
    EXPECT_TRUE(s.exchange_double("Ratio", ratio));
    EXPECT_TRUE(s.exchange_wide_string("Wide", wide));
    EXPECT_EQ(s.stored("Name")->tag, VAR_STRING);
    EXPECT_EQ(s.stored("Flag")->tag, VAR_BOOLEAN);
    EXPECT_EQ(s.stored("Count")->tag, VAR_INT);
    EXPECT_EQ(s.stored("Ratio")->tag, VAR_RATIONAL);
    EXPECT_EQ(text(s.stored("Wide")->text), "caf\xC3\xA9 \xF0\x9F\x98\x80");

    s.saving = 0;
    String name2, wide2;
    bool flag2 = false;
    int count2 = 0;
    double ratio2 = 0;
    EXPECT_TRUE(s.exchange_string("Name", name2));
    EXPECT_TRUE(s.exchange_bool("Flag", flag2));
    EXPECT_TRUE(s.exchange_int("Count", count2));
    EXPECT_TRUE(s.exchange_double("Ratio", ratio2));
    EXPECT_TRUE(s.exchange_wide_string("Wide", wide2));
    EXPECT_EQ(text(name2), "Ostrel");
    EXPECT_TRUE(flag2);
    EXPECT_EQ(count2, -42);
    EXPECT_EQ(ratio2, 2.5);
    EXPECT_EQ(text(wide2), text(wide));
}

TEST(Serializer, LoadingConvertsWhatWasStored)
{
    TestSerializer s;
    Var v;
    v.set_string(make("17 apples"));
    s.values.set(make("n"), v);
    int i = 0;
    double d = 0;
    String t;
    EXPECT_TRUE(s.exchange_int("n", i));
    EXPECT_TRUE(s.exchange_double("n", d));
    EXPECT_EQ(i, 17);
    EXPECT_EQ(d, 17);
    v.set_int(5);
    s.values.set(make("n"), v);
    EXPECT_TRUE(s.exchange_string("n", t));
    EXPECT_EQ(text(t), "5");
}

TEST(Serializer, AbsentNamesKeepTheDefaults)
{
    TestSerializer s;
    String name = make("default"), wide = make_w(u"wide");
    bool flag = true;
    int count = 7;
    double ratio = 1.5;
    Var v(3);
    EXPECT_FALSE(s.exchange_string("Name", name));
    EXPECT_FALSE(s.exchange_bool("Flag", flag));
    EXPECT_FALSE(s.exchange_int("Count", count));
    EXPECT_FALSE(s.exchange_double("Ratio", ratio));
    EXPECT_FALSE(s.exchange_wide_string("Wide", wide));
    EXPECT_FALSE(s.exchange_escaped("Escaped", v));
    EXPECT_FALSE(s.exchange_attachments(name));
    EXPECT_EQ(text(name), "default");
    EXPECT_EQ(text(wide), text(make_w(u"wide")));
    EXPECT_TRUE(flag);
    EXPECT_EQ(count, 7);
    EXPECT_EQ(ratio, 1.5);
    EXPECT_EQ(v.as_int(), 3);

    // A text default is not unescaped when nothing was loaded.
    Var text_default;
    text_default.set_string(make("C:\\\\Temp\\41"));
    EXPECT_FALSE(s.exchange_escaped("Escaped", text_default));
    EXPECT_EQ(text(text_default.text), "C:\\\\Temp\\41");
}

TEST(Serializer, EscapedTextsKeepTheirControlBytes)
{
    static const std::string texts[] = {
        "plain", "tab\there", "C:\\Temp\\41", "line\r\nbreak\0zero"s, "\x1F\\\x01", "",
    };
    for (const std::string& t : texts) {
        SCOPED_TRACE(t);
        TestSerializer s;
        s.saving = 1;
        Var v;
        v.set_string(make(t));
        EXPECT_TRUE(s.exchange_escaped("Text", v));
        // The caller's value stays as it was; the stored copy has no control
        // byte left.
        EXPECT_EQ(text(v.text), t);
        const String& stored = s.stored("Text")->text;
        for (int i = 0; i < stored.length; ++i)
            EXPECT_GE(static_cast<unsigned char>(stored.data[i]), 32);

        String attachments = make(t);
        EXPECT_TRUE(s.exchange_attachments(attachments));
        EXPECT_EQ(text(s.stored("Attachments")->text), text(stored));

        s.saving = 0;
        Var loaded;
        EXPECT_TRUE(s.exchange_escaped("Text", loaded));
        EXPECT_EQ(loaded.tag, VAR_STRING);
        EXPECT_EQ(text(loaded.text), t);
        String back;
        EXPECT_TRUE(s.exchange_attachments(back));
        EXPECT_EQ(text(back), t);
    }
    TestSerializer s;
    s.saving = 1;
    Var v;
    v.set_string(make("a\tb"));
    EXPECT_TRUE(s.exchange_escaped("Text", v));
    EXPECT_EQ(text(s.stored("Text")->text), "a\\09b");
}

TEST(Serializer, EscapedOtherKindsPassUnchanged)
{
    TestSerializer s;
    s.saving = 1;
    Var v(12);
    EXPECT_TRUE(s.exchange_escaped("N", v));
    EXPECT_EQ(s.stored("N")->tag, VAR_INT);
    s.saving = 0;
    Var loaded;
    EXPECT_TRUE(s.exchange_escaped("N", loaded));
    EXPECT_EQ(loaded.tag, VAR_INT);
    EXPECT_EQ(loaded.as_int(), 12);
}

TEST(Serializer, WideStringsTravelAsUtf8)
{
    TestSerializer s;
    // An unpaired surrogate cannot be stored as itself: it becomes U+FFFD.
    String wide = make_w(u"a\xD800z");
    s.saving = 1;
    EXPECT_TRUE(s.exchange_wide_string("W", wide));
    EXPECT_EQ(text(s.stored("W")->text), "a\xEF\xBF\xBDz");
    // Stored bytes that are not UTF-8 load as U+FFFD.
    Var bad;
    bad.set_string(make("x\xFFy"));
    s.values.set(make("Bad"), bad);
    s.saving = 0;
    String out;
    EXPECT_TRUE(s.exchange_wide_string("Bad", out));
    EXPECT_EQ(text(out), text(make_w(u"x\uFFFDy")));
    // An empty text round-trips as empty.
    s.saving = 1;
    String empty;
    EXPECT_TRUE(s.exchange_wide_string("E", empty));
    s.saving = 0;
    String loaded = make_w(u"old");
    EXPECT_TRUE(s.exchange_wide_string("E", loaded));
    EXPECT_EQ(loaded.length, 0);
}

} // namespace
