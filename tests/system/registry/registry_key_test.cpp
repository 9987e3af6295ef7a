/*
 * Checks RegistryKey and the probe functions by writing keys and values and reading them back,
 * either through the class or through the platform's pf_reg calls. Keys outlive the object that
 * made them, so results within a test depend on the order of its steps: an open that created a key
 * finds it there the next time. A normal open makes its key current, later calls act on that key,
 * and close steps back to the one before. Many failures are checked by both the return value and
 * the number left in last_error_get.
 */
#include "system/registry/kx_registry_key.h"

#include "core/runtime/kx_product.h"
#include "core/values/kx_var.h"
#include "platform/runtime/pf_error.h"
#include "system/errors/kx_errors.h"
#include "system/errors/kx_fatal_box.h"
#include "tests/support/string_text.h"
#include "tests/support/test_world.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

using namespace kx;

namespace {

// Copies by length, not up to a terminator, so zero bytes inside a value survive for the
// multi-string and kept-terminator checks. Null data must be caught first, as std::string may not
// be built from a null pointer.
std::string narrow(const String& s) { return s.data ? std::string(s.data, static_cast<size_t>(s.length)) : ""; }
using test_world::ustr;

// Each test has a registry of its own.
class RegistryKeyTest : public ::testing::Test {
protected:
    // Must stay declared before config, which binds to its path; members are initialised in order
    // of declaration.
    test_world::ConfigFolder settings{"regkey"};
    const std::string& config = settings.path;

    // A fatal failure in SetUp keeps the test body from running, so no test writes keys without a
    // folder.
    void SetUp() override { ASSERT_FALSE(config.empty()); }

    // The stored type and bytes of a value, through the platform's calls.
    static std::string stored(HKEY root, const char16_t* key_path, const char16_t* name, uint32_t* type)
    {
        // The marker texts returned below keep a missing key, a missing value and a failed read
        // apart from each other and from an empty value, which comes back as "".
        HKEY k = 0;
        if (pf_reg_open_key_w(root, key_path, PF_KEY_READ, &k) != 0)
            return "<no key>";
        uint32_t size = 0;
        std::string out = "<missing>";
        // Without a buffer the query only reports the size in bytes; the second call then fills a
        // string of exactly that size.
        if (pf_reg_query_value_w(k, name, type, nullptr, &size) == 0) {
            out.assign(size, '\0');
            if (pf_reg_query_value_w(k, name, type, out.data(), &size) != 0)
                out = "<failed>";
        }
        (void)pf_reg_close_key(k);
        return out;
    }
};

TEST_F(RegistryKeyTest, OpeningPathsAndTheirTexts)
{
    RegistryKey r;
    // open answers 2 when it created the key, 1 when the key was already there and 0 when it
    // failed.
    EXPECT_EQ(r.open(PF_HKEY_CURRENT_USER, "Software", 0, REGKEY_ACCESS_WRITE), 2);
    EXPECT_EQ(r.open_sub("Maker", 0, REGKEY_ACCESS_WRITE), 2);
    EXPECT_EQ(ustr(r.path), u"HKEY_CURRENT_USER\\Software\\Maker\\");
    EXPECT_EQ(narrow(r.path_text()), "HKEY_CURRENT_USER\\Software\\Maker\\");
    // One entry for each of the two opens, so each close can undo one of them.
    EXPECT_EQ(r.key_stack.count, 2);
    r.close();
    // close drops only the last level. The parent is current again, which the next open_sub needs.
    EXPECT_EQ(ustr(r.path), u"HKEY_CURRENT_USER\\Software\\");
    EXPECT_NE(r.key, 0u);
    EXPECT_EQ(r.open_sub("Maker", 0, REGKEY_ACCESS_WRITE), 1); // exists now
    r.close_all();
    EXPECT_EQ(r.key, 0u);
    EXPECT_EQ(r.key_stack.count, 0);
    EXPECT_EQ(r.path_stack.count, 0);

    // Path prefixes: case ignored; the root alone; no leading backslash.
    EXPECT_EQ(r.open_path("\\hkcu\\software\\maker", REGKEY_EXISTING, REGKEY_ACCESS_READ), 1);
    // The root is written out in full, while the rest keeps the caller's spelling:
    // \hkcu\software\maker becomes HKEY_CURRENT_USER\software\maker\.
    EXPECT_EQ(ustr(r.path), u"HKEY_CURRENT_USER\\software\\maker\\");
    r.close();
    EXPECT_EQ(r.open_path("\\HKCU", REGKEY_EXISTING, REGKEY_ACCESS_READ), 1);
    EXPECT_EQ(ustr(r.path), u"HKEY_CURRENT_USER\\");
    Vector<String> names;
    // Software is the only key made directly under this root so far; Maker lies one level deeper
    // and is not counted.
    EXPECT_EQ(r.enum_subkeys(names), 1);
    r.close();
    EXPECT_EQ(r.open_path("HKCU\\Software", 0, REGKEY_ACCESS_READ), 0);
    EXPECT_EQ(last_error_get(), PF_ERROR_BAD_PATHNAME);
    // A root prefix has to match as a whole component; beginning with HKLM is not enough.
    EXPECT_EQ(r.open_path("\\HKLMX", 0, REGKEY_ACCESS_READ), 0);
    EXPECT_EQ(r.open_path_read_w(u"\\HKCU\\Software\\"), 1);
    // The caller's trailing backslash is not doubled.
    EXPECT_EQ(ustr(r.path), u"HKEY_CURRENT_USER\\Software\\");
    r.close();
    EXPECT_EQ(r.open_path_read_w(u"\\HKLM\\Missing"), 0);
    EXPECT_EQ(last_error_get(), PF_ERROR_FILE_NOT_FOUND);
    // HKEY_DYN_DATA gives no root name.
    EXPECT_EQ(r.open(PF_HKEY_DYN_DATA, "Dyn", 0, REGKEY_ACCESS_WRITE), 2);
    EXPECT_EQ(ustr(r.path), u"Dyn\\");
    r.close();

    // A failed open changes nothing.
    EXPECT_EQ(r.open(PF_HKEY_CURRENT_USER, "Software", REGKEY_EXISTING, REGKEY_ACCESS_READ), 1);
    // REGKEY_EXISTING turns a missing key into a failure instead of creating it.
    EXPECT_EQ(r.open_sub("Nothing", REGKEY_EXISTING, REGKEY_ACCESS_READ), 0);
    EXPECT_EQ(ustr(r.path), u"HKEY_CURRENT_USER\\Software\\");
    EXPECT_EQ(r.key_stack.count, 1);
    EXPECT_EQ(r.open(0, "x", 0, REGKEY_ACCESS_READ), 0);
    EXPECT_EQ(last_error_get(), PF_ERROR_INVALID_PARAMETER);
    r.close_all();
    EXPECT_EQ(r.open_sub("x", 0, REGKEY_ACCESS_READ), 0);
    EXPECT_EQ(last_error_get(), PF_ERROR_INVALID_HANDLE);
    EXPECT_EQ(r.open_sub_w(u"x", REGKEY_ACCESS_READ), 0);

    // Opened without a push, the key is still the object's to close.
    EXPECT_EQ(r.open(PF_HKEY_CURRENT_USER, "Software", REGKEY_NO_PUSH | REGKEY_EXISTING, REGKEY_ACCESS_READ), 1);
    EXPECT_EQ(r.key_stack.count, 0);
    // Copied because close_all resets r.key to 0. Closing the copy must then fail, which proves
    // that the handle was closed although it was never on the stack.
    const HKEY held = r.key;
    r.close_all();
    EXPECT_EQ(pf_reg_close_key(held), PF_ERROR_INVALID_HANDLE);
}

TEST_F(RegistryKeyTest, ReadingValues)
{
    RegistryKey r;
    ASSERT_EQ(r.open(PF_HKEY_CURRENT_USER, "Software\\Read", 0, REGKEY_ACCESS_WRITE), 2);
    // The length is in bytes and counts the terminator: three letters and one zero make 4.
    ASSERT_TRUE(r.set_value("sz", PF_REG_SZ, "abc", 4)); // with its terminator
    // The lowest byte comes first, so 07 01 00 00 reads as 7 + 1 * 256 = 263.
    ASSERT_TRUE(r.set_value("dword", PF_REG_DWORD, "\x07\x01\0\0", 4));
    ASSERT_TRUE(r.set_value("short", PF_REG_DWORD, "\x07\x01", 2));
    ASSERT_TRUE(r.set_value("qword", PF_REG_QWORD, "\1\0\0\0\0\0\0\0", 8));
    const std::string medium(1000, 'm');
    ASSERT_TRUE(r.set_value("medium", PF_REG_BINARY, medium.data(), 1000));
    // One byte above the limit, so reading it has to fail although writing it succeeds.
    const std::string huge(REGKEY_VALUE_MAX + 1, 'h');
    ASSERT_TRUE(r.set_value("huge", PF_REG_BINARY, huge.data(), static_cast<uint32_t>(huge.size())));
    ASSERT_TRUE(r.set_value("multi", PF_REG_MULTI_SZ, "a\0b\0\0", 5));
    ASSERT_TRUE(r.set_default_string_w(u"def"));

    Var v;
    ASSERT_TRUE(r.query_value("sz", v, 0));
    EXPECT_EQ(narrow(v.text), "abc");
    ASSERT_TRUE(r.query_value("sz", v, REGKEY_KEEP_TERMINATOR));
    // The flag keeps the stored zero, giving four bytes where the plain read above gave three.
    EXPECT_EQ(narrow(v.text), std::string("abc\0", 4));
    // The value was written as "sz", so this also shows that value names ignore case.
    ASSERT_TRUE(r.query_value("SZ", v, REGKEY_WIDE));
    EXPECT_EQ(ustr(v.text), u"abc");
    ASSERT_TRUE(r.query_value("dword", v, 0));
    EXPECT_EQ(v.as_int(), 263);
    ASSERT_TRUE(r.query_value("medium", v, 0));
    EXPECT_EQ(narrow(v.text), medium);
    ASSERT_TRUE(r.query_value("multi", v, 0));
    // Unlike a plain string, a multi-string keeps its zeros, since they separate and end its
    // parts.
    EXPECT_EQ(narrow(v.text), std::string("a\0b\0\0", 5));

    // Failures leave the variable as it was.
    v.set_int(5);
    // Four reasons to refuse: a DWORD with two bytes instead of four, a 64-bit number, a value
    // over the size limit and a name that does not exist. The 5 set beforehand would reveal a
    // partly written result.
    for (const char* name : {"short", "qword", "huge", "missing"}) {
        EXPECT_FALSE(r.query_value(name, v, 0)) << name;
        EXPECT_EQ(v.as_int(), 5) << name;
    }
    // get_string turns a number into decimal text. A missing value gives empty text, so callers
    // who must tell missing from empty need query_value.
    EXPECT_EQ(narrow(r.get_string("dword", 0)), "263");
    EXPECT_EQ(narrow(r.get_string("missing", 0)), "");
    EXPECT_EQ(ustr(r.get_default_w()), u"def");
    EXPECT_EQ(ustr(r.get_default_string_w()), u"def");
    // An empty name stands for the key's default value, here the one written by
    // set_default_string_w.
    EXPECT_EQ(narrow(r.get_string("", 0)), "def");
    r.close_all();
    EXPECT_FALSE(r.query_value("sz", v, 0));
    EXPECT_EQ(last_error_get(), PF_ERROR_INVALID_HANDLE);

    // read and read_at open and close their own key.
    String out;
    EXPECT_TRUE(r.read(PF_HKEY_CURRENT_USER, "Software\\Read", "sz", 0, out));
    EXPECT_EQ(narrow(out), "abc");
    // A path ending in a backslash asks for the default value; otherwise the last component is the
    // value's name, as with dword in the next check.
    EXPECT_EQ(narrow(r.read_at(PF_HKEY_CURRENT_USER, "Software\\Read\\", 0)), "def");
    EXPECT_EQ(narrow(r.read_at(PF_HKEY_CURRENT_USER, "Software\\Read\\dword", 0)), "263");
    EXPECT_FALSE(r.read(PF_HKEY_CURRENT_USER, "Software\\Absent", "sz", REGKEY_EXISTING, out));
    // out still held "abc" from the read above, so a failed read clears its result, whereas
    // query_value leaves its variable alone.
    EXPECT_EQ(out.length, 0);
    EXPECT_EQ(r.key, 0u);
}

TEST_F(RegistryKeyTest, RequiredValueEndsTheProgram)
{
    RegistryKey r;
    ASSERT_EQ(r.open(PF_HKEY_CURRENT_USER, "Software\\Req", 0, REGKEY_ACCESS_WRITE), 2);
    Var v;
    // Without REGKEY_REQUIRED the same missing value is an ordinary failure.
    EXPECT_FALSE(r.query_value("Needed", v, 0));
    // The statement runs in a child process, so the product name and the installed box do not
    // reach later tests. The matcher looks at what the child wrote to stderr, where the value's
    // name must follow the full key path.
    EXPECT_EXIT(
        {
            product_info.product_name = "Ostrel";
            fatal_box_install();
            r.query_value("Needed", v, REGKEY_REQUIRED);
        },
        ::testing::ExitedWithCode(1),
        ::testing::HasSubstr("The following registry key is required by Ostrel, but is invalid or does not exist:\n\n"
                             "HKEY_CURRENT_USER\\Software\\Req\\Needed\n\nIf you have tried moving this program to a "
                             "different computer by copying files, this will not work.  This program must be "
                             "reinstalled."));
}

TEST_F(RegistryKeyTest, WritingValues)
{
    RegistryKey r;
    ASSERT_EQ(r.open(PF_HKEY_CURRENT_USER, "W", 0, REGKEY_ACCESS_WRITE), 2);
    uint32_t type = 0;
    // Each row pairs a variable with the type and raw bytes it must be stored as. Numbers have
    // their lowest byte first, so -2 becomes fe ff ff ff. The text of 1.5 takes three UTF-16
    // units, six bytes, with no terminator stored.
    const struct {
        Var v;
        uint32_t type;
        std::string bytes;
    } cases[] = {
        {Var(true), PF_REG_DWORD, std::string("\1\0\0\0", 4)},
        {Var(-2), PF_REG_DWORD, std::string("\xfe\xff\xff\xff", 4)},
        {Var("x"), PF_REG_SZ, std::string("x\0", 2)}, // one byte of 8-bit text, stored as UTF-16
        {Var(1.5), PF_REG_SZ, std::string("1\0.\0" "5\0", 6)},
    };
    // All rows write the same value name, so each write must also replace the type the row before
    // left there.
    for (const auto& c : cases) {
        ASSERT_TRUE(r.set_var("v", c.v));
        EXPECT_EQ(stored(PF_HKEY_CURRENT_USER, u"W", u"v", &type), c.bytes);
        EXPECT_EQ(type, c.type);
        // Read back through the 8-bit call: one byte for the one letter.
        if (c.type == PF_REG_SZ && c.bytes.size() == 2) {
            Var back;
            ASSERT_TRUE(r.query_value("v", back, 0));
            EXPECT_EQ(back.text.length, 1);
        }
    }
    // Storing an empty variable removes the value.
    ASSERT_TRUE(r.set_var("v", Var()));
    EXPECT_EQ(stored(PF_HKEY_CURRENT_USER, u"W", u"v", &type), "<missing>");
    EXPECT_TRUE(r.set_var("v", Var())); // nothing to remove: still true

    ASSERT_TRUE(r.set_string("s", "caf\xe9"));
    // The byte e9 becomes the unit 00e9, so four letters are stored as eight bytes.
    EXPECT_EQ(stored(PF_HKEY_CURRENT_USER, u"W", u"s", &type), std::string("c\0a\0f\0\xe9\0", 8));
    String w;
    w.set_w(u"\u0410b", 2);
    ASSERT_TRUE(r.set_string_w(u"sw", w));
    EXPECT_EQ(stored(PF_HKEY_CURRENT_USER, u"W", u"sw", &type), std::string("\x10\x04" "b\0", 4));
    ASSERT_TRUE(r.set_icons_visible(1));
    EXPECT_EQ(stored(PF_HKEY_CURRENT_USER, u"W", u"IconsVisible", &type), std::string("\1\0\0\0", 4));
    EXPECT_EQ(type, PF_REG_DWORD);
    ASSERT_TRUE(r.set_edit_flags(0x10000));
    // The same four-byte layout as a DWORD, but typed as binary: 0x10000 is 00 00 01 00.
    EXPECT_EQ(stored(PF_HKEY_CURRENT_USER, u"W", u"EditFlags", &type), std::string("\0\0\1\0", 4));
    EXPECT_EQ(type, PF_REG_BINARY);

    String data;
    data.set("%P%", 3);
    ASSERT_TRUE(r.set_data("d", data, REGKEY_EXPAND));
    EXPECT_EQ(stored(PF_HKEY_CURRENT_USER, u"W", u"d", &type), std::string("%\0P\0%\0", 6));
    EXPECT_EQ(type, PF_REG_EXPAND_SZ);
    // REGKEY_BINARY wins over REGKEY_EXPAND, and the three bytes are stored as they are, without
    // widening to UTF-16.
    ASSERT_TRUE(r.set_data("d", data, REGKEY_BINARY | REGKEY_EXPAND));
    EXPECT_EQ(stored(PF_HKEY_CURRENT_USER, u"W", u"d", &type), "%P%");
    EXPECT_EQ(type, PF_REG_BINARY);
    ASSERT_TRUE(r.set_data("dw", w, REGKEY_WIDE));
    EXPECT_EQ(stored(PF_HKEY_CURRENT_USER, u"W", u"dw", &type), std::string("\x10\x04" "b\0", 4));
    EXPECT_TRUE(r.set_data("d", String(), REGKEY_EMPTY_DELETES));
    EXPECT_EQ(stored(PF_HKEY_CURRENT_USER, u"W", u"d", &type), "<missing>");
    // The value is already gone, and here that counts as failure, while set_var with an empty
    // variable still returns true.
    EXPECT_FALSE(r.set_data("d", String(), REGKEY_EMPTY_DELETES));

    // delete_value answers 1 for removed, 2 for nothing there and 3 for refused. With no key open
    // it also answers 2, as the last check of this test shows.
    EXPECT_EQ(r.delete_value("s"), 1);
    EXPECT_EQ(r.delete_value("s"), 2);
    Vector<String> values;
    // v, s and d have been deleted, which leaves sw, IconsVisible, EditFlags and dw, listed in the
    // order they were written.
    EXPECT_EQ(r.enum_values_w(values), 4);
    // Running off the end of the list is how the loop finishes, so it must not be left behind as
    // an error.
    EXPECT_EQ(last_error_get(), 0u);
    EXPECT_EQ(ustr(*values.get(0)), u"sw");
    EXPECT_EQ(ustr(*values.get(3)), u"dw");

    // A read-only key refuses writes with the registry's number.
    RegistryKey ro;
    ASSERT_EQ(ro.open(PF_HKEY_CURRENT_USER, "W", REGKEY_EXISTING, REGKEY_ACCESS_READ), 1);
    EXPECT_FALSE(ro.set_string("s", "x"));
    EXPECT_EQ(last_error_get(), PF_ERROR_ACCESS_DENIED);
    EXPECT_EQ(ro.delete_value("sw"), 3);
    r.close_all();
    EXPECT_FALSE(r.set_string("s", "x"));
    EXPECT_EQ(last_error_get(), PF_ERROR_INVALID_HANDLE);
    EXPECT_EQ(r.delete_value("sw"), 2);
}

TEST_F(RegistryKeyTest, DeletingKeyTrees)
{
    RegistryKey r;
    // One open creates every missing key along the path.
    ASSERT_EQ(r.open(PF_HKEY_CLASSES_ROOT, "*\\shell\\Open with Folvane\\command", 0, REGKEY_ACCESS_WRITE), 2);
    ASSERT_TRUE(r.set_default_string_w(u"folvane \"%1\""));
    ASSERT_EQ(r.open(PF_HKEY_CLASSES_ROOT, "*\\shell\\Open with Folvane\\ddeexec\\topic", 0, REGKEY_ACCESS_WRITE), 2);
    r.close_all();

    ASSERT_EQ(r.open(PF_HKEY_CLASSES_ROOT, "*\\shell", REGKEY_EXISTING, REGKEY_ACCESS_DELETE), 1);
    EXPECT_FALSE(r.sub_is_empty(u"Open with Folvane", 0));
    // The verb still holds command and ddeexec, so this answers 4 and removes nothing; the delete
    // after it still finds the tree.
    EXPECT_EQ(r.delete_key_w(u"Open with Folvane", REGKEY_ONLY_IF_EMPTY, 0), 4);
    EXPECT_EQ(last_error_get(), PF_ERROR_DIR_NOT_EMPTY);
    // Works on the current key, *\shell, and takes the verb's subkeys with it. The second call
    // answers 2 because nothing is left.
    EXPECT_EQ(r.delete_editor_verb(), 1);
    EXPECT_EQ(r.delete_editor_verb(), 2);
    EXPECT_TRUE(r.is_empty());
    // An empty or null name is refused with 5 and not taken to mean the open key itself.
    EXPECT_EQ(r.delete_key_w(u"", 0, 0), 5);
    EXPECT_EQ(r.delete_key_w(nullptr, 0, 0), 5);
    ASSERT_EQ(r.open_sub("Empty", 0, REGKEY_ACCESS_WRITE), 2);
    // Steps back to *\shell, since the checks below name Empty as a child of the current key.
    r.close();
    EXPECT_TRUE(r.sub_is_empty(u"Empty", PF_KEY_WOW64_64KEY));
    EXPECT_EQ(r.delete_key_w(u"Empty", REGKEY_ONLY_IF_EMPTY, 0), 1);
    EXPECT_EQ(r.delete_key_w(u"Empty", REGKEY_ONLY_IF_EMPTY, 0), 2);
    r.close_all();
    // 2 also comes back when no key is open; only the error number tells this from a key that was
    // already gone.
    EXPECT_EQ(r.delete_key_w(u"x", 0, 0), 2);
    EXPECT_EQ(last_error_get(), PF_ERROR_INVALID_PARAMETER);

    ASSERT_EQ(r.open(PF_HKEY_CLASSES_ROOT, "a\\b\\c", 0, REGKEY_ACCESS_WRITE), 2);
    r.close_all();
    // Opens a by itself and deletes b together with c. A missing parent, as in the next call,
    // counts as already deleted.
    EXPECT_EQ(r.delete_sub_at(PF_HKEY_CLASSES_ROOT, "a", "b", 0, 0), 1);
    EXPECT_EQ(r.delete_sub_at(PF_HKEY_CLASSES_ROOT, "missing", "b", 0, 0), 2);
    EXPECT_EQ(r.key, 0u);
    HKEY k = 0;
    ASSERT_EQ(pf_reg_open_key_w(PF_HKEY_CLASSES_ROOT, u"a", PF_KEY_READ, &k), 0u);
    // Starts at 1 so that a query which left it untouched would fail the check for 0.
    uint32_t subkeys = 1;
    ASSERT_EQ(pf_reg_query_info_key(k, &subkeys, nullptr), 0u);
    EXPECT_EQ(subkeys, 0u);
    EXPECT_EQ(pf_reg_close_key(k), 0u);
}

TEST_F(RegistryKeyTest, EnumeratingNames)
{
    RegistryKey r;
    ASSERT_EQ(r.open(PF_HKEY_CURRENT_USER, "E\\beta", 0, REGKEY_ACCESS_WRITE), 2);
    r.close_all();
    // Created after beta but listed before it, so subkeys come in name order, not in order of
    // creation.
    ASSERT_EQ(r.open(PF_HKEY_CURRENT_USER, "E\\Alpha", 0, REGKEY_ACCESS_WRITE), 2);
    // One unit too long for the buffer. The z sorts it last, so both short names are read before
    // the enumeration stops.
    const std::string long_name(200, 'z');
    ASSERT_EQ(r.open(PF_HKEY_CURRENT_USER, ("E\\" + long_name).c_str(), 0, REGKEY_ACCESS_WRITE), 2);
    r.close_all();
    ASSERT_EQ(r.open(PF_HKEY_CURRENT_USER, "E", REGKEY_EXISTING, REGKEY_ACCESS_READ), 1);
    Vector<String> names;
    // The 199-unit buffer stops at the name that does not fit.
    EXPECT_EQ(r.enum_subkeys(names), 2);
    EXPECT_EQ(last_error_get(), PF_ERROR_MORE_DATA);
    EXPECT_EQ(narrow(*names.get(0)), "Alpha");
    EXPECT_EQ(narrow(*names.get(1)), "beta");
    Vector<String> wide_names;
    EXPECT_EQ(r.enum_subkeys_w(wide_names), 2);
    EXPECT_EQ(ustr(*wide_names.get(1)), u"beta");
    r.close_all();
    EXPECT_EQ(r.enum_subkeys(names), 0);
    EXPECT_EQ(last_error_get(), PF_ERROR_INVALID_HANDLE);
    // Having no key to ask is not the same as finding it empty.
    EXPECT_FALSE(r.is_empty());
}

// Settings saved through the Serializer and loaded again.
TEST_F(RegistryKeyTest, SerializerRoundTrip)
{
    {
        RegistryKey r;
        ASSERT_NE(r.open(PF_HKEY_CURRENT_USER, "Software\\Maker\\Settings", 0, REGKEY_ACCESS_WRITE), 0);
        // Switches the exchange calls from loading to storing. The second object leaves it unset
        // and runs the same calls to load.
        r.saving = 1;
        String name;
        name.set("Ostrel", KX_ALL);
        int width = 640;
        bool shown = true;
        ASSERT_TRUE(r.begin_group("Window"));
        EXPECT_TRUE(r.exchange_int("Width", width));
        EXPECT_TRUE(r.exchange_bool("Shown", shown));
        EXPECT_TRUE(r.exchange_string("Name", name));
        EXPECT_TRUE(r.end_group());
        // end_group must return to the key that was open before begin_group, or the next group
        // would be nested inside Window.
        EXPECT_EQ(ustr(r.path), u"HKEY_CURRENT_USER\\Software\\Maker\\Settings\\");
    }
    RegistryKey r;
    ASSERT_EQ(r.open(PF_HKEY_CURRENT_USER, "Software\\Maker\\Settings", REGKEY_EXISTING, REGKEY_ACCESS_READ), 1);
    // A group that fails to open leaves the current key alone, so Window is still found from here
    // and no end_group is owed.
    EXPECT_FALSE(r.begin_group("Missing"));
    ASSERT_TRUE(r.begin_group("Window"));
    // These start out different from the saved values, so a match below can only come from
    // loading.
    int width = 0;
    bool shown = false;
    String name;
    EXPECT_TRUE(r.exchange_int("Width", width));
    EXPECT_TRUE(r.exchange_bool("Shown", shown));
    EXPECT_TRUE(r.exchange_string("Name", name));
    int absent = 7;
    EXPECT_FALSE(r.exchange_int("Absent", absent));
    EXPECT_EQ(width, 640);
    EXPECT_TRUE(shown);
    EXPECT_EQ(narrow(name), "Ostrel");
    // A failed load leaves the caller's default in place.
    EXPECT_EQ(absent, 7);
    EXPECT_TRUE(r.end_group());
}

TEST_F(RegistryKeyTest, Probes)
{
    // Nothing on Linux writes these keys: the probes answer empty, and
    // asking creates nothing.
    String release;
    // A marker that must survive: release is written only when a release name is found.
    release.set("keep", KX_ALL);
    EXPECT_EQ(ie_version().length, 0);
    EXPECT_EQ(word_version(&release).length, 0);
    EXPECT_EQ(narrow(release), "keep");
    struct stat st;
    EXPECT_NE(stat((config + "/korvex/registry").c_str(), &st), 0);

    // The number is the text after the last dot of CurVer. For 13 there is no release name, so the
    // number is still returned and release stays "keep".
    const struct {
        const char* curver;
        const char* number;
        const char* name;
    } cases[] = {
        {"Word.Application.12", "12", "2007"},
        {"Word.Application.16", "16", "2016"},
        {"Word.Application.7", "7", "97"},
        {"Word.Application.13", "13", "keep"},
    };
    for (const auto& c : cases) {
        RegistryKey r;
        // The first pass creates the key and later passes find it, so 1 and 2 are both accepted.
        ASSERT_NE(r.open(PF_HKEY_CLASSES_ROOT, "Word.Application\\CurVer", 0, REGKEY_ACCESS_WRITE), 0);
        ASSERT_TRUE(r.set_string("", c.curver));
        r.close_all();
        // Reset each time, or a name from the row before could pass for this row's answer.
        release.set("keep", KX_ALL);
        EXPECT_EQ(narrow(word_version(&release)), c.number);
        EXPECT_EQ(narrow(release), c.name);
    }
    // The release argument may be null; 13 is what the last row left in the registry.
    EXPECT_EQ(narrow(word_version(nullptr)), "13");
}

// Each probe remembers its answer for the run, so each case runs in a
// process of its own. The child ends with _Exit: its answer is its exit
// code alone, and an exit that ran the leak checker over the copy of the
// parent's heap could end it with the checker's code instead.
TEST_F(RegistryKeyTest, SessionAndTabletProbes)
{
    // The variables are removed because the tests may themselves run over SSH. Exit code 3 means
    // the expected answer and 4 the wrong one.
    EXPECT_EXIT(
        {
            unsetenv("SSH_CONNECTION");
            unsetenv("SSH_CLIENT");
            unsetenv("XRDP_SESSION");
            std::_Exit(!is_remote_session() && !is_tablet_mode() ? 3 : 4);
        },
        ::testing::ExitedWithCode(3), "");
    // The variable is set only in the child, so the parent's environment stays as it was.
    EXPECT_EXIT(
        {
            setenv("SSH_CONNECTION", "192.0.2.1 50000 192.0.2.2 22", 1);
            std::_Exit(is_remote_session() ? 3 : 4);
        },
        ::testing::ExitedWithCode(3), "");
    // Code 5 marks a failed setup, so it cannot be mistaken for a wrong answer from the probe.
    EXPECT_EXIT(
        {
            RegistryKey r;
            if (r.open(PF_HKEY_CURRENT_USER, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\ImmersiveShell", 0,
                       REGKEY_ACCESS_WRITE) == 0 ||
                !r.set_var("TabletMode", Var(true)))
                std::_Exit(5);
            r.close_all();
            std::_Exit(is_tablet_mode() ? 3 : 4);
        },
        ::testing::ExitedWithCode(3), "");
}

} // namespace
