// The text built-ins between code pages, UTF-8, UTF-16 and HTML, and the
// digests, merged as templates call them: the digests against coreutils'
// md5sum, sha1sum and sha256sum (also of an empty text), a UTF-8 text
// through code page 65001 both ways unchanged, and the HTML forms of wide
// text; the two field readers without a mailing fail with their texts;
// image files as data URLs, read back by python3 and ImageMagick.

#include "qmerge_test_host.h"

#include "tests/support/command_output.h"
#include "tests/support/file_text.h"
#include "tests/support/test_world.h"

#include "draw/kx_stock_textures.h"

#include <gtest/gtest.h>

#include <string>

using namespace qmerge_test;
using test_support::command_output;

namespace {

std::string ours(const std::string& code, const std::string& input)
{
    TestHost host;
    Var v;
    v.set_string(string_of(input));
    host.variable_define("v", v);
    const Merged m = merge(host, "[[raw " + code + "]]");
    EXPECT_EQ(m.status, QM_OK) << m.message;
    return m.text;
}

std::string tool_digest(const char* tool, const std::string& input)
{
    static const std::string folder = test_world::temp_folder("qm_texts");
    const std::string path = folder + "/input";
    test_world::write_file(path, input);
    const std::string out = command_output(std::string(tool) + " '" + path + "'");
    return out.substr(0, out.find(' '));
}

TEST(QMergeTexts, DigestsAgreeWithCoreutils)
{
    for (const std::string& input : {std::string(), std::string("abc"), std::string("caf\xE9 \x00\xFF bytes", 14),
                                     std::string(1000, 'x')}) {
        SCOPED_TRACE(input.size());
        EXPECT_EQ(ours("hash_md5(v)", input), tool_digest("md5sum", input));
        EXPECT_EQ(ours("hash_sha1(v)", input), tool_digest("sha1sum", input));
        EXPECT_EQ(ours("hash_sha256(v)", input), tool_digest("sha256sum", input));
    }
    EXPECT_EQ(ours("hash_md5(v)", ""), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(QMergeTexts, Utf8ThroughCodePage65001IsUnchanged)
{
    const std::string utf8 = "Gr\xC3\xBC\xC3\x9F" "e \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80";
    EXPECT_EQ(ours("convert_from_unicode(convert_to_unicode(v, 65001), 65001)", utf8), utf8);
    EXPECT_EQ(ours("utf8_from_unicode(utf8_to_unicode(v))", utf8), utf8);
    // The program's code page holds the German letters, not the Japanese.
    EXPECT_EQ(ours("convert_from_unicode(utf8_to_unicode(v))", utf8), "Gr\xFC\xDF" "e ?? ?");
    EXPECT_EQ(ours("convert_from_unicode(convert_to_unicode(v))", "caf\xE9"), "caf\xE9");
}

TEST(QMergeTexts, WideTextAsHtml)
{
    const std::string utf8 = "<a href=\"x\">&</a> \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    // Every ASCII character as it is, the rest as references.
    EXPECT_EQ(ours("html_from_unicode(utf8_to_unicode(v))", utf8),
              "<a href=\"x\">&</a> &eacute;&#8364;&#128512;");
    EXPECT_EQ(ours("html_from_text(v)", "a < b\r\nnext"), "a &lt; b<br>\r\nnext");
}

TEST(QMergeTexts, FieldReadersNeedAMailing)
{
    for (const char* call : {"unicode_to_utf8(\"Name\")", "unicode_to_html(\"Name\")"}) {
        TestHost host;
        const Merged m = merge(host, std::string("[[raw ") + call + "]]");
        EXPECT_NE(m.status, QM_OK) << call;
        EXPECT_NE(m.message.find(std::string(call).find("utf8") != std::string::npos ? "Cannot fetch UTF-8 without a database or Vavezi-Dizez mailing list."
                                                : "Cannot fetch unicode without a database or Vavezi-Dizez mailing list."),
                  std::string::npos)
            << m.message;
    }
}

// An image file as a data URL in the format its extension names, read back
// by python3's base64 and ImageMagick's identify; a file that is no image
// gives an empty text.
TEST(QMergeTexts, ImageFilesBecomeDataUrls)
{
    const std::string f = test_world::temp_folder("qm_texture");
    ASSERT_EQ(command_output("convert -size 7x5 xc:red '" + f + "/red.png' && convert -size 7x5 xc:blue '" + f +
                             "/blue.jpg' && convert -size 7x5 xc:green '" + f + "/green.tif' && echo ok"),
              "ok\n");
    test_world::write_file(f + "/note.gif", "not a picture");
    struct Case {
        const char* name;
        const char* type;   // after "data:image/"
        const char* format; // identify's
    };
    for (const Case& c : {Case{"red.png", "png", "PNG"}, Case{"blue.jpg", "jpeg", "JPEG"}, Case{"green.tif", "png", "PNG"}}) {
        SCOPED_TRACE(c.name);
        TestHost host;
        host.bind({{"p", txt((f + "/" + c.name).c_str())}});
        const Merged m = merge(host, "[[raw texture_file_to_url(p)]]");
        ASSERT_EQ(m.status, QM_OK) << m.message;
        const std::string prefix = std::string("data:image/") + c.type + ";base64,";
        ASSERT_EQ(m.text.rfind(prefix, 0), 0u) << m.text.substr(0, 40);
        test_world::write_file(f + "/url.txt", m.text.substr(prefix.size()));
        EXPECT_EQ(command_output("python3 -c 'import base64,sys; sys.stdout.buffer.write(base64.b64decode(open(\"" + f +
                                 "/url.txt\").read()))' > '" + f + "/back' && identify -format '%m %wx%h' '" + f +
                                 "/back'"),
                  std::string(c.format) + " 7x5");
    }
    TestHost host;
    host.bind({{"p", txt((f + "/note.gif").c_str())}, {"q", txt((f + "/missing.png").c_str())}});
    const Merged m = merge(host, "[[raw texture_file_to_url(p)]]|[[raw texture_file_to_url(q)]]");
    EXPECT_EQ(m.status, QM_OK) << m.message;
    EXPECT_EQ(m.text, "|");
}

void u32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(char((v >> (8 * i)) & 0xFF));
}

// A stock texture of a pack in memory (one 3 x 2 picture, a packed 24-bit
// DIB) as a PNG data URL that ImageMagick reads back at its size; a number
// without a texture gives an empty text.
TEST(QMergeTexts, StockTexturesBecomePngDataUrls)
{
    std::string dib;
    u32(dib, 40), u32(dib, 3), u32(dib, 2);
    dib += std::string("\x01\x00\x18\x00", 4);
    u32(dib, 0), u32(dib, 16), u32(dib, 2835), u32(dib, 2835), u32(dib, 0), u32(dib, 0);
    for (int row = 0; row < 2; ++row)
        dib += std::string("\x00\x00\xFF\x00\xFF\x00\xFF\x00\x00", 9) + std::string(3, '\0');
    const std::string name = "Red";
    std::string pack = "KXTP";
    u32(pack, 1), u32(pack, 1);
    const uint32_t names = 12 + 16, data = names + uint32_t(name.size());
    u32(pack, names), u32(pack, uint32_t(name.size())), u32(pack, data), u32(pack, uint32_t(dib.size()));
    pack += name + dib;
    ASSERT_TRUE(kx::stock_textures_load_bytes(string_of(pack)));
    TestHost host;
    const Merged m = merge(host, "[[raw texture_stock_to_url(0)]]|[[raw texture_stock_to_url(1)]]|[[raw texture_stock_to_url(-1)]]");
    kx::stock_textures_unload();
    ASSERT_EQ(m.status, QM_OK) << m.message;
    const std::string prefix = "data:image/png;base64,";
    ASSERT_EQ(m.text.rfind(prefix, 0), 0u) << m.text.substr(0, 40);
    const std::string url = m.text.substr(0, m.text.find('|'));
    EXPECT_EQ(m.text.substr(url.size()), "||");
    const std::string f = test_world::temp_folder("qm_stock");
    test_world::write_file(f + "/url.txt", url.substr(prefix.size()));
    EXPECT_EQ(command_output("python3 -c 'import base64,sys; sys.stdout.buffer.write(base64.b64decode(open(\"" + f +
                             "/url.txt\").read()))' > '" + f + "/back' && identify -format '%m %wx%h' '" + f + "/back'"),
              "PNG 3x2");
}

} // namespace
