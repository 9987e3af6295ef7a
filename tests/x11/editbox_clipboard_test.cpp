// The editbox and the clipboard on a real display, checked with xclip: a
// copy from a UTF-16 field read back as UTF8_STRING (the field places its
// breaks as CR LF, which the selection hands to X programs as LF); text that xclip offers pasted into an 8-bit and a UTF-16 field,
// the characters outside the 8-bit field's code page becoming "?".

#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

namespace {

std::vector<unsigned> units_of(const std::string& path)
{
    std::ifstream in(path);
    std::vector<unsigned> out;
    std::string line;
    while (std::getline(in, line))
        out.push_back(unsigned(std::stoul(line, nullptr, 16)));
    return out;
}

bool has_line(const std::string& path, const std::string& expected)
{
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
        if (line == expected)
            return true;
    return false;
}

class EditboxClipboard : public x11_test::ProgramTest {
protected:
    void SetUp() override
    {
        x11_test::ProgramTest::SetUp();
        ASSERT_NE(::mkdtemp(folder), nullptr);
    }
    void TearDown() override
    {
        for (const char* f : {"/in", "/log", "/out8", "/out16", "/clip"})
            std::remove((std::string(folder) + f).c_str());
        ::rmdir(folder);
        x11_test::ProgramTest::TearDown();
    }
    std::string path(const char* name) const { return std::string(folder) + "/" + name; }
    char folder[32] = "/tmp/kx-editclip-XXXXXX";
};

TEST_F(EditboxClipboard, ACopyReadsBackAsUtf8)
{
    // "Grüße", a line break, a CJK character and an emoji.
    const std::string text = "Gr\xC3\xBC\xC3\x9F" "e\n\xE4\xB8\xAD \xF0\x9F\x98\x80";
    std::ofstream(path("in"), std::ios::binary) << text;
    const Atom clipboard = XInternAtom(observer, "CLIPBOARD", False);
    const ::Window before = XGetSelectionOwner(observer, clipboard);
    x11_test::WindowProgram p({EDITBOX_CLIPBOARD_PROGRAM, "copy", folder}, "^Korvex editbox clipboard test$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_TRUE(x11_test::wait_until([&] { return has_line(path("log"), "ready"); }));
    // The program's display thread takes the selection after the copy:
    // xclip asks once it is the owner.
    ASSERT_TRUE(x11_test::wait_until([&] {
        const ::Window owner = XGetSelectionOwner(observer, clipboard);
        return owner != None && owner != before;
    })) << "the program took the clipboard";
    const std::string got = x11_test::run_tool({"xclip", "-o", "-selection", "clipboard", "-t", "UTF8_STRING"});
    EXPECT_EQ(got, text);
    EXPECT_EQ(p.close(observer), 0);
    EXPECT_TRUE(x11_test::wait_until([&] { return XGetSelectionOwner(observer, clipboard) == None; }));
}

TEST_F(EditboxClipboard, XclipTextPastesIntoBothStorages)
{
    // "a", CR LF, e acute, a CJK character, an emoji, "b".
    std::ofstream(path("clip"), std::ios::binary) << "a\r\n\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80" "b";
    // xclip keeps serving the selection in the background until another
    // owner takes it.
    ASSERT_TRUE(x11_test::xclip_offer(observer, path("clip"), "UTF8_STRING"));
    x11_test::WindowProgram p({EDITBOX_CLIPBOARD_PROGRAM, "paste", folder}, "^Korvex editbox clipboard test$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_TRUE(x11_test::wait_until([&] { return has_line(path("log"), "ready"); }));
    // The multi-line fields hold a lone LF; the 8-bit field keeps e acute
    // (Windows-1252 has it) and gets "?" for the others, one for the emoji.
    EXPECT_EQ(units_of(path("out8")), (std::vector<unsigned>{'a', '\n', 0xE9, '?', '?', 'b'}));
    EXPECT_EQ(units_of(path("out16")), (std::vector<unsigned>{'a', '\n', 0xE9, 0x4E2D, 0xD83D, 0xDE00, 'b'}));
    EXPECT_EQ(p.close(observer), 0);
    // No xclip is left serving the selection to a later test.
    const Atom clipboard = XInternAtom(observer, "CLIPBOARD", False);
    EXPECT_TRUE(x11_test::wait_until([&] { return XGetSelectionOwner(observer, clipboard) == None; }));
}

} // namespace
