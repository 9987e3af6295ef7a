// String messages between the windows of the process: the atom's two
// forms, the file of a long text, the wide message, and what a receiver
// refuses.

#include "window/kx_string_message.h"

#include "core/string/kx_string.h"
#include "files/io/kx_temp_file.h"
#include "platform/win/pf_win.h"
#include "window/kx_window_proc.h"

#include "tests/window/framework_world.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace kx;

namespace {

class TextWindow : public WindowBase {
public:
    std::vector<std::pair<uint32_t, std::string>> got;
    std::vector<std::pair<uint32_t, std::u16string>> got_w;
    ~TextWindow() override
    {
        if (hwnd) {
            pf_set_window_long_ptr_w(hwnd, PF_GWLP_USERDATA, 0);
            pf_destroy_window(hwnd);
            hwnd = 0;
        }
    }
    LRESULT on_string_message(uint32_t command, const char* text) override
    {
        got.emplace_back(command, text);
        return 7;
    }
    LRESULT on_string_message_w(uint32_t command, const char16_t* text) override
    {
        got_w.emplace_back(command, text);
        return 8;
    }
};

bool exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

void pump()
{
    PfMsg m;
    for (int n = 0; n < 1000 && pf_peek_message(&m, 0, 0, 0, PF_PM_REMOVE); ++n)
        (void)pf_dispatch_message(&m);
}

class StringMessageTest : public ::testing::Test {
protected:
    FrameworkWorld framework;
    TextWindow w;
    void SetUp() override
    {
        ASSERT_TRUE(string_messages_register());
        ASSERT_NE(native_attach(w), HWND(0));
    }
};

TEST_F(StringMessageTest, ShortAndLongTextsArriveWhole)
{
    std::vector<std::string> texts;
    texts.emplace_back("");
    texts.emplace_back("someone@example.com");
    texts.emplace_back(253, 'a');
    texts.emplace_back(254, 'b');
    texts.emplace_back(5000, 'c');
    texts.back().append("\xe6\x97\xa5");
    uint32_t command = 16410;
    for (const std::string& t : texts)
        EXPECT_TRUE(hwnd_message_post_string(w.hwnd, command++, t.c_str()));
    pump();
    ASSERT_EQ(w.got.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(w.got[i].first, 16410u + i);
        EXPECT_EQ(w.got[i].second, texts[i]) << i;
    }
}

TEST_F(StringMessageTest, TheAtomsTwoForms)
{
    for (int n : {253, 254}) {
        const std::string t(size_t(n), 'x');
        ATOM atom = 0;
        ASSERT_TRUE(string_message_atom_make(&atom, t.c_str()));
        char name[256] = {};
        ASSERT_GT(pf_global_get_atom_name_a(atom, name, 256), 0u);
        if (n == 253) {
            EXPECT_EQ(std::string(name), "!" + t);
        } else {
            ASSERT_EQ(name[0], ':');
            EXPECT_TRUE(exists(name + 1));
            // The receiver reads it and deletes it.
            EXPECT_EQ(string_message_receive(&w, 1, LPARAM(atom)), 7);
            EXPECT_FALSE(exists(name + 1));
            ASSERT_EQ(w.got.size(), 1u);
            EXPECT_EQ(w.got[0].second, t);
            continue;
        }
        (void)pf_global_delete_atom(atom);
    }
}

TEST_F(StringMessageTest, TheWideMessage)
{
    const std::u16string shorter = u"\u65e5\u672c <a@b.example>";
    const std::u16string longer(300, u'\u00e9');
    EXPECT_TRUE(hwnd_message_post_string_w(w.hwnd, 16517, shorter.c_str()));
    EXPECT_TRUE(hwnd_message_post_string_w(w.hwnd, 16517, longer.c_str()));
    pump();
    ASSERT_EQ(w.got_w.size(), 2u);
    EXPECT_EQ(w.got_w[0].second, shorter);
    EXPECT_EQ(w.got_w[1].second, longer);
    EXPECT_TRUE(w.got.empty());
}

// A path that merely arrives in an atom is neither read nor deleted; an
// atom of another form and a lost atom call nothing; lParam 0 is the empty
// text; a null window takes no post.
TEST_F(StringMessageTest, WhatTheReceiverRefuses)
{
    String path;
    ASSERT_TRUE(temp_file_write_string(String::from_cstr("not for you"), &path));
    const std::string p = path.data;
    const ATOM forged = pf_global_add_atom_a((":" + p).c_str());
    EXPECT_EQ(string_message_receive(&w, 16517, LPARAM(forged)), 0);
    EXPECT_TRUE(exists(p));
    const ATOM other = pf_global_add_atom_a("?what");
    EXPECT_EQ(string_message_receive(&w, 16517, LPARAM(other)), 0);
    EXPECT_EQ(string_message_receive(&w, 16517, LPARAM(0xC7FF)), 0);
    EXPECT_TRUE(w.got.empty());
    EXPECT_EQ(string_message_receive(&w, 16437, 0), 7);
    ASSERT_EQ(w.got.size(), 1u);
    EXPECT_EQ(w.got[0].second, "");
    EXPECT_FALSE(hwnd_message_post_string(0, 16410, "x"));
    std::remove(p.c_str());
}

} // namespace
