/*
 * Drives the registry through its public calls and checks both their answers and the bytes they
 * leave on disk. Most tests make a key with create(), change it through handles and read it back
 * with query(), enum_keys() or enum_values(). The tests of the file format go below the calls:
 * they read the tree's file with bytes_of(), replace it with put(), or build one from nothing with
 * key16() and image_of(). The last tests fork writers that are stopped, killed or set against each
 * other, and the parent then judges the tree they left.
 */
#include "platform/registry/pf_registry.h"

#include "platform/fs/pf_fd.h"
#include "platform/runtime/pf_error.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace kx;

namespace {

// Each test has a settings folder of its own, so its trees start empty.
class PfRegistryTest : public ::testing::Test {
protected:
    test_world::ConfigFolder settings{"reg"};
    // A reference into settings, so settings has to be declared before it: members are initialised
    // in the order they are declared.
    const std::string& config = settings.path;

    // A fatal failure here keeps the test body from running. With an empty path, folder() would be
    // "/korvex/registry", at the root of the file system.
    void SetUp() override { ASSERT_FALSE(config.empty()); }
    // A write fault is set for the process, not for one test. Clearing it here also covers a test
    // that an ASSERT leaves early.
    void TearDown() override { pf_write_fault_clear(); }

    std::string folder() const { return config + "/korvex/registry"; }
    // Each root has a file of its own, which is why damage to one tree leaves the others usable.
    std::string file(const char* root = "HKEY_CURRENT_USER") const { return folder() + "/" + root + ".kxreg"; }

    // A file that cannot be opened reads as an empty string, with no error of its own.
    static std::string bytes_of(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static void put(const std::string& path, const std::string& bytes)
    {
        // Going out of scope flushes and closes the stream, so the next registry call finds the
        // whole content.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }

    // Uses EXPECT because the ASSERT macros work only in functions that return void. After a
    // failure the test therefore goes on with whatever handle came back.
    static HKEY create(HKEY root, const char16_t* path, uint32_t* disposition = nullptr)
    {
        HKEY k = 0;
        EXPECT_EQ(pf_reg_create_key_w(root, path, PF_KEY_ALL_ACCESS, &k, disposition), 0u);
        return k;
    }
};

// Asks for the size first, then reads into a buffer of just that size. Any error on the first call
// gives "<missing>", so a deleted key or a damaged tree looks the same here as an absent value;
// tests that must tell them apart call the registry directly.
std::string query(HKEY k, const char16_t* name, uint32_t* type = nullptr)
{
    uint32_t size = 0;
    if (pf_reg_query_value_w(k, name, type, nullptr, &size) != 0)
        return "<missing>";
    std::string out(size, '\0');
    EXPECT_EQ(pf_reg_query_value_w(k, name, type, out.data(), &size), 0u);
    out.resize(size);
    return out;
}

// Joins the subkey names, each followed by '|', so one comparison checks names, spelling, order
// and count. The loop ends at the first error, and the check after it makes sure this was the end
// of the list and not some other failure.
std::u16string enum_keys(HKEY k)
{
    std::u16string all;
    // Key names of 256 units are refused, so the longest name and its NUL fit.
    char16_t name[256];
    uint32_t i = 0;
    uint32_t e = 0;
    while ((e = pf_reg_enum_key_w(k, i++, name, 256)) == 0)
        all += std::u16string(name) + u"|";
    EXPECT_EQ(e, PF_ERROR_NO_MORE_ITEMS);
    return all;
}

std::u16string enum_values(HKEY k)
{
    std::u16string all;
    char16_t name[256];
    uint32_t i = 0;
    uint32_t e = 0;
    for (;;) {
        // The count goes in as the room in name and comes back as the length of the name without
        // its NUL, so it has to be set anew for each value.
        uint32_t n = 256;
        if ((e = pf_reg_enum_value_w(k, i++, name, &n, nullptr, nullptr, nullptr)) != 0)
            break;
        all += std::u16string(name, n) + u"|";
    }
    EXPECT_EQ(e, PF_ERROR_NO_MORE_ITEMS);
    return all;
}

// Every type keeps its bytes and its number; the sizes are the registry's,
// not the type's (a DWORD of 2 bytes stays 2 bytes).
TEST_F(PfRegistryTest, TypedValuesKeepTheirBytes)
{
    const HKEY k = create(PF_HKEY_CURRENT_USER, u"Software\\Types");
    // The lengths are written out because the data hold zero bytes, at which a plain literal would
    // end. For "sz" the 6 bytes are 'a', 'b' and a NUL, two bytes each with the low one first.
    struct Case {
        const char16_t* name;
        uint32_t type;
        std::string data;
    } cases[] = {
        {u"sz", PF_REG_SZ, std::string("a\0b\0\0\0", 6)},
        {u"expand", PF_REG_EXPAND_SZ, std::string("%\0H\0%\0\0\0", 8)},
        {u"multi", PF_REG_MULTI_SZ, std::string("a\0\0\0b\0\0\0\0\0", 10)},
        {u"dword", PF_REG_DWORD, std::string("\x01\x02\x03\x04", 4)},
        {u"short dword", PF_REG_DWORD, std::string("\x01\x02", 2)},
        {u"qword", PF_REG_QWORD, std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8)},
        {u"binary", PF_REG_BINARY, std::string("\0\xff\0", 3)},
        {u"none", PF_REG_NONE, std::string()},
        {u"odd type", 0x12345678, std::string("x")},
        {nullptr, PF_REG_SZ, std::string("d\0", 2)}, // the default value
    };
    for (const Case& c : cases)
        ASSERT_EQ(pf_reg_set_value_w(k, c.name, c.type, c.data.data(), static_cast<uint32_t>(c.data.size())), 0u);
    // Read back from the file by a fresh reader: another process would see
    // the same.
    HKEY again = 0;
    // Opened in another case and with a backslash at the end: both still reach the key made above.
    ASSERT_EQ(pf_reg_open_key_w(PF_HKEY_CURRENT_USER, u"SOFTWARE\\types\\", PF_KEY_READ, &again), 0u);
    for (const Case& c : cases) {
        // The default value has a null name, which must not be measured, so it gets a label of its
        // own.
        SCOPED_TRACE(c.name ? std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)) : "default");
        uint32_t type = 0;
        EXPECT_EQ(query(again, c.name, &type), c.data);
        EXPECT_EQ(type, c.type);
    }
    // An empty name reaches the same value as the null name it was set with.
    EXPECT_EQ(query(again, u""), std::string("d\0", 2));
    // Starts at 9 so that the 0 expected below can only come from the call.
    uint32_t subkeys = 9, values = 0;
    ASSERT_EQ(pf_reg_query_info_key(again, &subkeys, &values), 0u);
    EXPECT_EQ(subkeys, 0u);
    // Nine named values and the default one.
    EXPECT_EQ(values, 10u);

    // Too little room: 234 and the size needed; no room asked: the size.
    char small[2];
    // In goes the room, 2 bytes; out comes the size of the stored value, 8, although nothing could
    // be delivered in full.
    uint32_t size = sizeof small;
    EXPECT_EQ(pf_reg_query_value_w(again, u"qword", nullptr, small, &size), PF_ERROR_MORE_DATA);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(pf_reg_query_value_w(again, u"missing", nullptr, nullptr, &size), PF_ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(pf_reg_close_key(again), 0u);
    EXPECT_EQ(pf_reg_close_key(k), 0u);
    // The first close ended the handle, so a second one finds nothing to close.
    EXPECT_EQ(pf_reg_close_key(k), PF_ERROR_INVALID_HANDLE);
}

// The 8-bit calls: names and string data in Windows-1252, stored as UTF-16.
TEST_F(PfRegistryTest, EightBitCallsConvertStringData)
{
    const HKEY k = create(PF_HKEY_CURRENT_USER, u"A");
    ASSERT_EQ(pf_reg_set_value_a(k, "caf\xe9", PF_REG_SZ, "\x80\x31\0", 3), 0u);
    // Three bytes went in and three UTF-16 units, 6 bytes, are stored. The value was set under a
    // small e acute and is looked up under the capital one, so ignoring case reaches beyond ASCII.
    EXPECT_EQ(query(k, u"CAF\u00c9"), std::string("\xac\x20\x31\0\0\0", 6)); // U+20AC, '1', NUL
    char buf[8] = {};
    uint32_t size = sizeof buf;
    uint32_t type = 0;
    // The size comes back as 3, counted in converted 8-bit characters, not as the 6 bytes stored.
    ASSERT_EQ(pf_reg_query_value_a(k, "caf\xe9", &type, buf, &size), 0u);
    EXPECT_EQ(std::string(buf, size), std::string("\x80\x31\0", 3));
    EXPECT_EQ(type, PF_REG_SZ);
    // A character Windows-1252 lacks reads as '?'; binary data pass as they are.
    ASSERT_EQ(pf_reg_set_value_w(k, u"w", PF_REG_SZ, u"\u0410", 2), 0u);
    // The call before left 3 here, so the room has to be stated again. The value was stored as 2
    // bytes without a NUL and comes back as a single byte.
    size = sizeof buf;
    ASSERT_EQ(pf_reg_query_value_a(k, "w", nullptr, buf, &size), 0u);
    EXPECT_EQ(std::string(buf, size), "?");
    ASSERT_EQ(pf_reg_set_value_a(k, "b", PF_REG_BINARY, "\x80\x81", 2), 0u);
    // Still two bytes: converted as a string they would have become four.
    EXPECT_EQ(query(k, u"b"), "\x80\x81");
    // Set as "b" and deleted as "B"; the second call shows that it is gone.
    EXPECT_EQ(pf_reg_delete_value_a(k, "B"), 0u);
    EXPECT_EQ(pf_reg_delete_value_a(k, "B"), PF_ERROR_FILE_NOT_FOUND);
    HKEY sub = 0;
    ASSERT_EQ(pf_reg_create_key_w(k, u"\u00c9t\u00e9", PF_KEY_ALL_ACCESS, &sub, nullptr), 0u);
    char name[8];
    ASSERT_EQ(pf_reg_enum_key_a(k, 0, name, sizeof name), 0u);
    EXPECT_STREQ(name, "\xc9t\xe9");
    // The name has 3 characters and needs a fourth byte for its NUL, so room for 3 is too little.
    EXPECT_EQ(pf_reg_enum_key_a(k, 0, name, 3), PF_ERROR_MORE_DATA);
    EXPECT_EQ(pf_reg_close_key(sub), 0u);
    EXPECT_EQ(pf_reg_close_key(k), 0u);
}

// Names ignore case and keep the case they were made with; subkeys come in
// order of their names ignoring case, values in the order first set.
TEST_F(PfRegistryTest, NamesAndEnumerationOrder)
{
    const HKEY k = create(PF_HKEY_CURRENT_USER, u"Order");
    // Made out of order, so the sorted list below cannot simply be the order of creation.
    for (const char16_t* name : {u"delta", u"Bravo", u"alpha", u"Charlie", u"\u00e9cho"})
        EXPECT_EQ(pf_reg_close_key(create(k, name)), 0u);
    uint32_t disposition = 0;
    // Finds the key made as "alpha". The list below still shows the first spelling, so opening a
    // key under another case does not rename it.
    EXPECT_EQ(pf_reg_close_key(create(k, u"ALPHA", &disposition)), 0u);
    EXPECT_EQ(disposition, PF_REG_OPENED_EXISTING_KEY);
    EXPECT_EQ(enum_keys(k), u"alpha|Bravo|Charlie|delta|\u00e9cho|");

    for (const char16_t* name : {u"z", u"A", u"m"})
        ASSERT_EQ(pf_reg_set_value_w(k, name, PF_REG_DWORD, "\0\0\0\0", 4), 0u);
    ASSERT_EQ(pf_reg_set_value_w(k, u"a", PF_REG_DWORD, "\1\0\0\0", 4), 0u); // replaced where it stands
    // Setting "a" changed the data of "A" but neither its spelling nor its second place.
    EXPECT_EQ(enum_values(k), u"z|A|m|");
    EXPECT_EQ(query(k, u"A"), std::string("\1\0\0\0", 4));

    char16_t name[6];
    EXPECT_EQ(pf_reg_enum_key_w(k, 0, name, 5), PF_ERROR_MORE_DATA); // "alpha" needs 6 units
    EXPECT_EQ(pf_reg_enum_key_w(k, 0, name, 6), 0u);
    EXPECT_EQ(pf_reg_close_key(k), 0u);
}

TEST_F(PfRegistryTest, PathsOpenCreateAndDispositions)
{
    uint32_t disposition = 0;
    // One call makes all three levels, and the backslash at the end does not count as an empty
    // part.
    HKEY k = create(PF_HKEY_LOCAL_MACHINE, u"Software\\Maker\\Product\\", &disposition);
    EXPECT_EQ(disposition, PF_REG_CREATED_NEW_KEY);
    EXPECT_EQ(pf_reg_close_key(k), 0u);
    k = create(PF_HKEY_LOCAL_MACHINE, u"software\\MAKER", &disposition);
    // This key was made only as a step on the way to Product, yet it is a full key that can be
    // opened.
    EXPECT_EQ(disposition, PF_REG_OPENED_EXISTING_KEY);
    EXPECT_EQ(enum_keys(k), u"Product|");
    // The key itself, by an empty path.
    HKEY self = 0;
    ASSERT_EQ(pf_reg_open_key_w(k, u"", PF_KEY_READ, &self), 0u);
    EXPECT_EQ(enum_keys(self), u"Product|");
    EXPECT_EQ(pf_reg_close_key(self), 0u);
    EXPECT_EQ(pf_reg_close_key(k), 0u);

    const std::u16string long_name(256, u'x');
    // A backslash at the start, or two in a row, makes a path malformed, which is answered
    // differently from a well-formed path that leads nowhere. A name of 256 units is one too long.
    const struct {
        const char16_t* path;
        uint32_t error;
    } bad[] = {
        {u"Software\\Missing", PF_ERROR_FILE_NOT_FOUND},
        {u"\\Software", PF_ERROR_BAD_PATHNAME},
        {u"Software\\\\Maker", PF_ERROR_BAD_PATHNAME},
        {long_name.c_str(), PF_ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : bad) {
        // Starts at 1 to show that a failed open sets the handle to 0 and does not leave the
        // caller's old value in place.
        HKEY out = 1;
        EXPECT_EQ(pf_reg_open_key_w(PF_HKEY_LOCAL_MACHINE, c.path, PF_KEY_READ, &out), c.error);
        EXPECT_EQ(out, 0u);
    }
    HKEY out = 0;
    EXPECT_EQ(pf_reg_open_key_w(0, u"x", PF_KEY_READ, &out), PF_ERROR_INVALID_HANDLE);
    EXPECT_EQ(pf_reg_open_key_w(0x1234, u"x", PF_KEY_READ, &out), PF_ERROR_INVALID_HANDLE);
    // Every root is a tree of its own.
    EXPECT_EQ(pf_reg_open_key_w(PF_HKEY_CURRENT_USER, u"Software\\Maker", PF_KEY_READ, &out),
              PF_ERROR_FILE_NOT_FOUND);
    EXPECT_STREQ(pf_reg_root_name(PF_HKEY_CLASSES_ROOT), "HKEY_CLASSES_ROOT");
    // A number that is not a root gives null instead of a name.
    EXPECT_EQ(pf_reg_root_name(0x104), nullptr);
}

TEST_F(PfRegistryTest, HandlesAreHeldToTheirAccess)
{
    // Makes Acc on the way to Sub, so that the handle below has an existing subkey to open.
    EXPECT_EQ(pf_reg_close_key(create(PF_HKEY_CURRENT_USER, u"Acc\\Sub")), 0u);
    HKEY r = 0;
    ASSERT_EQ(pf_reg_open_key_w(PF_HKEY_CURRENT_USER, u"Acc", PF_KEY_QUERY_VALUE, &r), 0u);
    EXPECT_EQ(pf_reg_set_value_w(r, u"v", PF_REG_SZ, "", 0), PF_ERROR_ACCESS_DENIED);
    // No value "v" exists, so this answer shows that access is checked before the value is looked
    // for; otherwise it would be PF_ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(pf_reg_delete_value_w(r, u"v"), PF_ERROR_ACCESS_DENIED);
    char16_t name[8];
    // The right to query values does not include listing subkeys.
    EXPECT_EQ(pf_reg_enum_key_w(r, 0, name, 8), PF_ERROR_ACCESS_DENIED);
    HKEY sub = 0;
    // Making a key needs the right on the handle it is made under, whatever access is asked for
    // the new key.
    EXPECT_EQ(pf_reg_create_key_w(r, u"New", PF_KEY_ALL_ACCESS, &sub, nullptr), PF_ERROR_ACCESS_DENIED);
    // An existing key opens through it all the same.
    EXPECT_EQ(pf_reg_create_key_w(r, u"sub", PF_KEY_ALL_ACCESS, &sub, nullptr), 0u);
    EXPECT_EQ(pf_reg_close_key(sub), 0u);
    EXPECT_EQ(pf_reg_close_key(r), 0u);
}

TEST_F(PfRegistryTest, DeletingKeys)
{
    // In spite of its name this is a handle on Leaf, the deepest of the three keys. It stays open
    // while the key is deleted through del.
    const HKEY top = create(PF_HKEY_CURRENT_USER, u"Del\\Mid\\Leaf");
    ASSERT_EQ(pf_reg_set_value_w(top, u"v", PF_REG_SZ, "x\0", 2), 0u);
    HKEY del = 0;
    ASSERT_EQ(pf_reg_open_key_w(PF_HKEY_CURRENT_USER, u"Del", PF_KEY_ALL_ACCESS, &del), 0u);
    EXPECT_EQ(pf_reg_delete_key_w(del, u"Mid", 0), PF_ERROR_ACCESS_DENIED); // it has a subkey
    // The path may lead several levels down, and the view flag does not keep the key from being
    // found.
    EXPECT_EQ(pf_reg_delete_key_w(del, u"mid\\leaf", PF_KEY_WOW64_32KEY), 0u); // values go with it
    EXPECT_EQ(pf_reg_delete_key_w(del, u"Mid\\Leaf", 0), PF_ERROR_FILE_NOT_FOUND);
    // An empty path would mean the key of the handle itself, which cannot be deleted this way.
    EXPECT_EQ(pf_reg_delete_key_w(del, u"", 0), PF_ERROR_INVALID_PARAMETER);
    // The handle on the deleted key no longer reaches a key.
    EXPECT_EQ(query(top, u"v"), "<missing>");
    // query() above hides the reason for its failure; the direct calls show that a deleted key has
    // an error of its own, different from a value not found.
    EXPECT_EQ(pf_reg_query_info_key(top, nullptr, nullptr), PF_ERROR_KEY_DELETED);
    EXPECT_EQ(pf_reg_set_value_w(top, u"v", PF_REG_SZ, "", 0), PF_ERROR_KEY_DELETED);
    // Refused above while Leaf was there; with its only subkey gone the same call succeeds.
    EXPECT_EQ(pf_reg_delete_key_w(del, u"Mid", 0), 0u);
    EXPECT_EQ(enum_keys(del), u"");
    EXPECT_EQ(pf_reg_close_key(top), 0u);
    EXPECT_EQ(pf_reg_close_key(del), 0u);
}

// The tree is the user's alone, on disk in a whole and checked file.
TEST_F(PfRegistryTest, FilesAreOwnerOnlyAndWhole)
{
    // Reading an empty registry writes nothing.
    HKEY k = 0;
    EXPECT_EQ(pf_reg_open_key_w(PF_HKEY_CURRENT_USER, u"Software", PF_KEY_READ, &k), PF_ERROR_FILE_NOT_FOUND);
    struct stat st;
    // The failed open above must not have made even the folder.
    EXPECT_NE(stat(folder().c_str(), &st), 0);

    k = create(PF_HKEY_CURRENT_USER, u"Software");
    ASSERT_EQ(pf_reg_set_value_w(k, u"v", PF_REG_BINARY, "abc", 3), 0u);
    ASSERT_EQ(stat(folder().c_str(), &st), 0);
    // The mask leaves the permission bits and drops the file type that st_mode also holds.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string image = bytes_of(file());
    EXPECT_TRUE(pf_reg_image_valid(image.data(), image.size()));
    // The file starts with four letters, then the number 1 in four bytes with the low byte first,
    // as image_of() writes it.
    EXPECT_EQ(image.substr(0, 8), std::string("KXRG\1\0\0\0", 8));

    // Any cut, and any changed byte, is caught.
    for (size_t n = 0; n < image.size(); ++n)
        EXPECT_FALSE(pf_reg_image_valid(image.data(), n)) << n;
    // Flips one bit in each byte in turn, the header's included, so 'K' (0x4B) becomes 0x5B. The
    // length stays right, so the contents alone must give the change away.
    for (size_t i = 0; i < image.size(); ++i) {
        std::string bad = image;
        bad[i] = static_cast<char>(bad[i] ^ 0x10);
        EXPECT_FALSE(pf_reg_image_valid(bad.data(), bad.size())) << i;
    }
    EXPECT_EQ(pf_reg_close_key(k), 0u);

    // A registry folder that lets others in is refused.
    ASSERT_EQ(chmod(folder().c_str(), 0755), 0);
    k = 0;
    // The folder existed before this call with the right mode, so the mode is looked at on use and
    // not only when the folder is made.
    EXPECT_EQ(pf_reg_create_key_w(PF_HKEY_CURRENT_USER, u"Other", PF_KEY_ALL_ACCESS, &k, nullptr),
              PF_ERROR_ACCESS_DENIED);
    ASSERT_EQ(chmod(folder().c_str(), 0700), 0);
}

// CRC-32 as zlib computes it, to build files by hand.
uint32_t crc32(const std::string& bytes)
{
    // Starts from all ones and is inverted at the end, so empty input gives 0. The bits are taken
    // lowest first, which is why the polynomial appears in its reversed form, 0xEDB88320, and the
    // register shifts right.
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        c ^= b;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
}

// Writes the n low bytes of v, lowest first, whatever the byte order of the machine: le(0x0102, 4)
// gives 02 01 00 00.
std::string le(uint64_t v, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out.push_back(static_cast<char>(v >> (8 * i)));
    return out;
}

// The length counts UTF-16 units, not bytes, and no NUL follows: u"A" becomes 01 00 41 00.
std::string name16(const std::u16string& s)
{
    std::string out = le(s.size(), 2);
    for (char16_t u : s)
        out += le(u, 2);
    return out;
}

// Puts a header of 24 bytes (4 + 4 + 8 + 4 + 4) before the body. Length and checksum cover the
// body alone and are always made to match it, so a file built here can be refused only for what
// the body says.
std::string image_of(const std::string& body)
{
    return std::string("KXRG", 4) + le(1, 4) + le(body.size(), 8) + le(crc32(body), 4) + le(0, 4) + body;
}

// A key record: name, values (name, type, data), subkeys given whole.
std::string key16(const std::u16string& name, const std::vector<std::pair<std::u16string, std::string>>& values,
                  const std::vector<std::string>& subkeys)
{
    // A key with no name, values or subkeys takes 2 + 4 + 4 = 10 bytes, all zero.
    std::string out = name16(name) + le(values.size(), 4);
    for (const auto& v : values)
        out += name16(v.first) + le(PF_REG_BINARY, 4) + le(v.second.size(), 4) + v.second;
    out += le(subkeys.size(), 4);
    // The subkeys come already encoded and are written in the order given, unsorted and unchecked,
    // so a test can build trees that break the rules.
    for (const std::string& s : subkeys)
        out += s;
    return out;
}

// The documented format, built by hand, reads; each rule it breaks is
// caught.
TEST_F(PfRegistryTest, HandMadeFilesFollowTheFormat)
{
    // A known answer first: with a wrong checksum every file below would be refused, and the bad
    // ones would seem to be caught for their own faults. Ten zero bytes are also the body of an
    // empty root.
    ASSERT_EQ(crc32(std::string(10, '\0')), 0xe38a6876u); // zlib.crc32(b"\0" * 10)
    const std::string good = key16(u"", {{u"v", "1234"}}, {key16(u"A", {}, {}), key16(u"b", {}, {})});
    // Each image_of() makes a string of its own, with the same bytes. Both live until the end of
    // the full expression, so the pointer holds while the call runs.
    ASSERT_TRUE(pf_reg_image_valid(image_of(good).data(), image_of(good).size()));
    // No registry call has made the folders yet, so the test does, with 0700, since a registry
    // folder open to others is refused.
    ASSERT_EQ(mkdir((config + "/korvex").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(folder().c_str(), 0700), 0);
    put(file(), image_of(good));
    HKEY k = 0;
    ASSERT_EQ(pf_reg_open_key_w(PF_HKEY_CURRENT_USER, u"", PF_KEY_READ, &k), 0u);
    EXPECT_EQ(query(k, u"V"), "1234");
    // "A" before "b" is the order ignoring case, which the file has to keep by itself.
    EXPECT_EQ(enum_keys(k), u"A|b|");
    EXPECT_EQ(pf_reg_close_key(k), 0u);

    // Each body breaks one rule and is wrapped with a matching length and checksum, so only a
    // check of the structure can refuse it. The last one claims 0x7FFFFFFF values with no bytes
    // behind the count.
    const std::string bad[] = {
        key16(u"", {}, {key16(u"b", {}, {}), key16(u"A", {}, {})}), // out of order
        key16(u"", {}, {key16(u"a", {}, {}), key16(u"A", {}, {})}), // one name twice
        key16(u"", {{u"v", ""}, {u"V", ""}}, {}),                   // one value twice
        key16(u"", {}, {key16(u"", {}, {})}),                       // an empty key name
        key16(u"", {}, {key16(u"a\\b", {}, {})}),                   // a backslash in a key name
        key16(u"", {}, {key16(std::u16string(256, u'k'), {}, {})}), // a key name too long
        key16(u"root", {}, {}),                                     // the root has no name
        good + std::string(1, '\0'),                                // something after the root
        good.substr(0, good.size() - 1),                            // cut short
        name16(u"") + le(0x7FFFFFFF, 4),                            // a count past the end
    };
    for (size_t i = 0; i < sizeof bad / sizeof bad[0]; ++i)
        EXPECT_FALSE(pf_reg_image_valid(image_of(bad[i]).data(), image_of(bad[i]).size())) << i;
    // 512 levels below the root are allowed, 513 are not.
    std::string deep = key16(u"k", {}, {});
    // deep starts as one level and the loop adds 511, which makes 512. The nameless root wrapped
    // around it is not counted.
    for (int i = 1; i < 512; ++i)
        deep = key16(u"k", {}, {deep});
    EXPECT_TRUE(pf_reg_image_valid(image_of(key16(u"", {}, {deep})).data(), image_of(key16(u"", {}, {deep})).size()));
    // One more level, the 513th, around a tree that was valid until now.
    deep = key16(u"k", {}, {deep});
    EXPECT_FALSE(pf_reg_image_valid(image_of(key16(u"", {}, {deep})).data(), image_of(key16(u"", {}, {deep})).size()));
}

// A damaged tree is an error for every call on that root, and is never
// written over; the other roots go on.
TEST_F(PfRegistryTest, DamagedTreeIsReportedAndKept)
{
    HKEY k = create(PF_HKEY_CURRENT_USER, u"Software");
    ASSERT_EQ(pf_reg_set_value_w(k, u"v", PF_REG_SZ, "a\0", 2), 0u);
    const std::string image = bytes_of(file());
    // One byte short, too short to hold a header, and empty. An empty file counts as damage,
    // unlike a missing one, which stands for an empty tree.
    for (const std::string& damaged : {image.substr(0, image.size() - 1), std::string("garbage"), std::string()}) {
        put(file(), damaged);
        HKEY other = 0;
        EXPECT_EQ(pf_reg_open_key_w(PF_HKEY_CURRENT_USER, u"Software", PF_KEY_READ, &other), PF_ERROR_BADDB);
        // k was opened while the tree was whole; the handle stays, but reads through it fail too.
        EXPECT_EQ(query(k, u"v"), "<missing>");
        EXPECT_EQ(pf_reg_set_value_w(k, u"w", PF_REG_SZ, "b\0", 2), PF_ERROR_BADDB);
        EXPECT_EQ(pf_reg_create_key_w(PF_HKEY_CURRENT_USER, u"New", PF_KEY_ALL_ACCESS, &other, nullptr),
                  PF_ERROR_BADDB);
        // A set and a create were tried since the damage, and neither touched the file.
        EXPECT_EQ(bytes_of(file()), damaged);
    }
    const HKEY m = create(PF_HKEY_LOCAL_MACHINE, u"Still");
    EXPECT_EQ(pf_reg_close_key(m), 0u);
    // Mended, it reads again.
    put(file(), image);
    // The same handle works again as soon as the file is whole, so the earlier failure is not
    // remembered.
    EXPECT_EQ(query(k, u"v"), std::string("a\0", 2));
    EXPECT_EQ(pf_reg_close_key(k), 0u);
}

// A save that stops at any of its steps (the process killed there) leaves
// the old tree or the new one, whole.
TEST_F(PfRegistryTest, SaveStoppedAtEachStepLeavesOldOrNew)
{
    HKEY k = create(PF_HKEY_CURRENT_USER, u"Kill");
    ASSERT_EQ(pf_reg_set_value_w(k, u"v", PF_REG_SZ, "o\0", 2), 0u);
    // No step has the number -1, so the save below runs to its end and is only counted; its steps
    // are then stopped one by one in the loop.
    pf_write_fault_set(-1, 0, PF_FAULT_STOP);
    ASSERT_EQ(pf_reg_set_value_w(k, u"v", PF_REG_SZ, "n\0", 2), 0u);
    const int64_t steps = pf_write_fault_count();
    ASSERT_GE(steps, 3);
    // Back to the old value, so that each round starts from "o" and tries to save "n".
    ASSERT_EQ(pf_reg_set_value_w(k, u"v", PF_REG_SZ, "o\0", 2), 0u);
    for (int64_t step = 0; step < steps; ++step) {
        SCOPED_TRACE(step);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Set after the fork, so the fault exists in the child alone and the parent can still
            // save.
            pf_write_fault_set(step, EIO, PF_FAULT_STOP);
            (void)pf_reg_set_value_w(k, u"v", PF_REG_SZ, "n\0", 2);
            // Leaves without exit(), which would run the exit handlers and flush the output
            // buffers copied from the parent.
            _exit(0);
        }
        // The status is not examined, since the file decides the test and not the way the child
        // ended.
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        const std::string image = bytes_of(file());
        EXPECT_TRUE(pf_reg_image_valid(image.data(), image.size()));
        const std::string v = query(k, u"v");
        EXPECT_TRUE(v == std::string("o\0", 2) || v == std::string("n\0", 2)) << v;
        // Shows that whatever the stopped save left behind does not block the next one, and
        // restores "o" for the next round.
        ASSERT_EQ(pf_reg_set_value_w(k, u"v", PF_REG_SZ, "o\0", 2), 0u);
    }
    EXPECT_EQ(pf_reg_close_key(k), 0u);
}

// A writer killed outright (SIGKILL) in the middle of its saves leaves a
// whole tree, which the next writer takes up.
TEST_F(PfRegistryTest, WriterKilledLeavesAWholeTree)
{
    HKEY k = create(PF_HKEY_CURRENT_USER, u"Killed");
    // Shares the tree with the small value the child keeps changing, and must come through the
    // kill with each byte in place.
    const std::string big(64 * 1024, 'x');
    ASSERT_EQ(pf_reg_set_value_w(k, u"big", PF_REG_BINARY, big.data(), static_cast<uint32_t>(big.size())), 0u);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        // Has no end of its own: the child saves until it is killed or a save fails.
        for (uint32_t i = 0;; ++i) {
            if (pf_reg_set_value_w(k, u"n", PF_REG_DWORD, &i, 4) != 0)
                _exit(1);
            // Reports once, after its 21st save, and goes on saving at once, so the kill arrives
            // while it is busy.
            if (i == 20 && write(ready[1], "r", 1) != 1)
                _exit(1);
        }
    }
    // With the parent's copy of the write end closed, a child that dies early makes the read below
    // return 0 instead of waiting for ever.
    close(ready[1]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Ended by the signal, not by _exit(1) after a failed save.
    ASSERT_TRUE(WIFSIGNALED(status));

    const std::string image = bytes_of(file());
    EXPECT_TRUE(pf_reg_image_valid(image.data(), image.size()));
    EXPECT_EQ(query(k, u"big"), big);
    // How far the child got is unknown, so only the size of the number is checked.
    EXPECT_EQ(query(k, u"n").size(), 4u);
    // The lock died with the writer.
    ASSERT_EQ(pf_reg_set_value_w(k, u"after", PF_REG_SZ, "", 0), 0u);
    EXPECT_EQ(pf_reg_close_key(k), 0u);
}

// Writers in several processes take turns: no change is lost.
TEST_F(PfRegistryTest, ProcessesWritingOneTreeLoseNothing)
{
    // Made before the forks, so each child only has to open it.
    EXPECT_EQ(pf_reg_close_key(create(PF_HKEY_CURRENT_USER, u"Race")), 0u);
    constexpr int kids = 4;
    constexpr int each = 25;
    pid_t pids[kids];
    for (int p = 0; p < kids; ++p) {
        pids[p] = fork();
        ASSERT_GE(pids[p], 0);
        // Each child opens its own handle after the fork. Status 1 means the open failed and 2 a
        // write, and the parent accepts only 0.
        if (pids[p] == 0) {
            HKEY k = 0;
            if (pf_reg_open_key_w(PF_HKEY_CURRENT_USER, u"Race", PF_KEY_ALL_ACCESS, &k) != 0)
                _exit(1);
            for (int i = 0; i < each; ++i) {
                // The second letter stands for the writer (a to d) and the third for the round (A
                // to Y), giving names such as "paA" and "pdY". No two are equal even ignoring
                // case, so no write replaces another.
                const std::u16string name = u"p" + std::u16string(1, static_cast<char16_t>(u'a' + p)) +
                                            std::u16string(1, static_cast<char16_t>(u'A' + i));
                if (pf_reg_set_value_w(k, name.c_str(), PF_REG_DWORD, &i, 4) != 0)
                    _exit(2);
            }
            _exit(0);
        }
    }
    for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    HKEY k = 0;
    ASSERT_EQ(pf_reg_open_key_w(PF_HKEY_CURRENT_USER, u"Race", PF_KEY_READ, &k), 0u);
    uint32_t values = 0;
    ASSERT_EQ(pf_reg_query_info_key(k, nullptr, &values), 0u);
    // 4 * 25 = 100. A writer that saved from a tree read before another's change would drop that
    // change, and the count would fall short.
    EXPECT_EQ(values, static_cast<uint32_t>(kids * each));
    EXPECT_EQ(pf_reg_close_key(k), 0u);
}

} // namespace
