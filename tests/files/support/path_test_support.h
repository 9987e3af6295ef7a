/*
 * Converts test text between std strings and String in 8-bit and UTF-16 form, and gives each test
 * a throwaway home. The converters pair up, so a test builds an input with one and reads a result
 * back with its opposite. The fixtures point the environment at a new folder before the test body
 * and put the old values back afterwards; the derived fixture adds a work folder beneath the same
 * root.
 */
#pragma once
// Conversions between String and std texts, and a temporary home, for the
// files tests.

#include "core/string/kx_string.h"

#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace kx {

namespace path_test {

inline String s8(const std::string& s)
{
    String r;
    r.set(s.data(), static_cast<int>(s.size()));
    return r;
}

// ASCII or UTF-8 text as UTF-16.
inline std::u16string u16(const std::string& utf8)
{
    // The lead byte gives the sequence length k, and each following byte adds six bits. The input
    // must be well-formed UTF-8, since continuation bytes are not checked.
    std::u16string w;
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        char32_t cp;
        int k;
        if (c < 0x80) {
            cp = c;
            k = 1;
        } else if (c < 0xE0) {
            cp = c & 0x1F;
            k = 2;
        } else if (c < 0xF0) {
            cp = c & 0x0F;
            k = 3;
        } else {
            cp = c & 0x07;
            k = 4;
        }
        for (int j = 1; j < k; ++j)
            cp = cp << 6 | (static_cast<unsigned char>(utf8[i + j]) & 0x3F);
        i += k;
        // Code points above the 16-bit range become a surrogate pair: U+1F600 leaves 0xF600,
        // giving 0xD83D and then 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            w += static_cast<char16_t>(0xD800 + (cp >> 10));
            w += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            w += static_cast<char16_t>(cp);
        }
    }
    return w;
}

inline String sw(const std::string& utf8)
{
    const std::u16string w = u16(utf8);
    String r;
    r.set_w(w.data(), static_cast<int>(w.size()));
    return r;
}

inline std::string t8(const String& s) { return s.data ? std::string(s.data, static_cast<size_t>(s.length)) : ""; }

// The length counts bytes, so it is halved to get UTF-16 units.
inline std::u16string tw(const String& s)
{
    return s.data ? std::u16string(s.data_w(), static_cast<size_t>(s.length / 2)) : std::u16string();
}

// A fresh folder with HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME,
// XDG_RUNTIME_DIR and TMPDIR pointing into it for the life of the fixture.
class TempHome : public ::testing::Test {
protected:
    std::string root;
    static constexpr int k_count = 6;
    static constexpr const char* k_vars[k_count] = {"HOME",           "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                                    "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "TMPDIR"};
    std::string saved[k_count];
    // Tells a variable that was unset from one that was set but empty, so that TearDown can unset
    // the former.
    bool had[k_count] = {};
    void SetUp() override
    {
        for (int i = 0; i < k_count; ++i)
            if (const char* v = std::getenv(k_vars[i])) {
                had[i] = true;
                saved[i] = v;
            }
        root = test_world::temp_folder("ostrel-paths-");
        ASSERT_FALSE(root.empty());
        setenv("HOME", (root + "/home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (root + "/run").c_str(), 1);
        setenv("TMPDIR", (root + "/tmp").c_str(), 1);
        // Only home, tmp and run are created; config, data and cache start out absent. The run
        // folder is private to its owner, as XDG requires of a runtime directory.
        ASSERT_EQ(std::system(("mkdir -p '" + root + "/home' '" + root + "/tmp' && mkdir -m 700 '" + root + "/run'").c_str()), 0);
    }
    void TearDown() override
    {
        // Permissions come back first, because rm cannot empty a folder that a test left
        // unwritable.
        if (std::system(("chmod -R u+rwx '" + root + "' 2>/dev/null; rm -rf '" + root + "'").c_str()) != 0)
            ADD_FAILURE() << "cannot remove " << root;
        for (int i = 0; i < k_count; ++i) {
            if (had[i])
                setenv(k_vars[i], saved[i].c_str(), 1);
            else
                unsetenv(k_vars[i]);
        }
    }
};

// A TempHome with a folder "work" in it, where a test makes its files.
class TempWork : public TempHome {
protected:
    std::string dir;
    void SetUp() override
    {
        // Must come first, as it sets root.
        TempHome::SetUp();
        dir = root + "/work";
        ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
    }
    std::string at(const std::string& name) const { return dir + "/" + name; }
};

} // namespace path_test

} // namespace kx
