// \bitmap pictures of every kind compiled to the kinds the layout draws,
// against fixtures made by python3's base64 and zlib and read back by
// ImageMagick's identify.

#include "draw/kx_packed_dib.h"
#include "qdf_listing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

using namespace kx;

namespace {

// The script runs once, on the first call; the static keeps the folder for all later calls. A
// failing script is reported by EXPECT, which does not stop the test, so the reads that follow
// then find no files.
const std::string& qdf_pictures_folder()
{
    static const std::string folder = [] {
        const std::string f = ::testing::TempDir() + "qdf_pictures";
        const std::string command =
            std::string("python3 '") + QDF_TEST_FOLDER + "/picture_fixtures.py' '" + f + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
        return f;
    }();
    return folder;
}

std::string qdf_pictures_read(const std::string& name)
{
    // A file that cannot be opened gives an empty string and no error here; the size check or
    // comparison in the test has to notice it.
    std::ifstream in(qdf_pictures_folder() + "/" + name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A string literal of the bytes (a double quote doubled).
std::string qdf_pictures_literal(const std::string& bytes)
{
    std::string out = "\"";
    // For example, the three bytes a"b become "a""b" with the outer quotes, so a quote inside
    // binary data does not end the literal early.
    for (char c : bytes) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out + "\"";
}

struct QdfPicture {
    int kind = -1;
    std::string data;
};

// The kind and data of every bitmap command of the first topic.
std::vector<QdfPicture> qdf_pictures_of(const QDFDocument& doc)
{
    std::vector<QdfPicture> out;
    if (doc.topics.count == 0)
        return out;
    MemoryStream in;
    in.data = doc.topics.at(0)->commands.data;
    // Each command starts with two bytes, its code and its number of parameters, followed by that
    // many stored Vars.
    uint8_t head[2];
    while (in.read(head, 2)) {
        std::vector<Var> params;
        // The parameters of every command are read, not just those of bitmaps: the head gives no
        // byte length to skip by, and an unread one would be taken for the next head.
        for (int i = 0; i < head[1]; ++i) {
            Var v;
            EXPECT_TRUE(v.read(in));
            params.push_back(v);
        }
        // The parameters keep the order of the source, so index 2 is the kind and index 3 the data
        // or file name.
        if (head[0] == QDF_CMD_BITMAP && params.size() == 4)
            out.push_back({params[2].as_int(), qdf_listing_text(params[3].as_string())});
    }
    return out;
}

// Width and height of each PNG, as identify reads them.
std::vector<std::string> qdf_pictures_identify(const std::vector<std::string>& pngs)
{
    // The doubled backslash leaves \n for identify itself to expand, which puts each picture on a
    // line of its own.
    std::string command = "identify -format '%m %w %h %[channels]\\n'";
    for (size_t i = 0; i < pngs.size(); ++i) {
        const std::string path = qdf_pictures_folder() + "/out" + std::to_string(i) + ".png";
        // The unnamed stream is destroyed at the end of the statement, so the file is flushed and
        // closed before identify opens it.
        std::ofstream(path, std::ios::binary) << pngs[i];
        command += " '" + path + "'";
    }
    std::vector<std::string> lines;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return lines;
    char line[256];
    while (std::fgets(line, sizeof line, p)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
            s.pop_back();
        lines.push_back(s);
    }
    pclose(p);
    return lines;
}

} // namespace

TEST(QdfPictures, EveryKind)
{
    const std::string dib = qdf_pictures_read("dib.bin");
    const std::string png = qdf_pictures_read("png.bin");
    // 88 bytes agree with a 40-byte header and 3 rows of 5 pixels at 24 bits: 15 bytes a row,
    // padded to 16, makes 48.
    ASSERT_EQ(dib.size(), 88u);
    // Kinds 0 to 3, 6 and 7 carry their data in the literal, while 4 and 5 name a file, here both
    // with and without its extension.
    const std::string source = "\\bitmap5,3,0," + qdf_pictures_literal(dib) +              //
                               "\\bitmap5,3,1," + qdf_pictures_literal(qdf_pictures_read("k1.txt")) + //
                               "\\bitmap5,3,2," + qdf_pictures_literal(qdf_pictures_read("k2.bin")) + //
                               "\\bitmap5,3,3," + qdf_pictures_literal(qdf_pictures_read("k3.txt")) + //
                               "\\bitmap0,0,4,\"small\"" +                                             //
                               "\\bitmap0,0,5,\"wide.bmp\"" +                                          //
                               "\\bitmap0,0,5,\"wide32\"" +                                            //
                               "\\bitmap0,0,5,\"small.bmp\"" +                                         //
                               "\\bitmap7,2,6," + qdf_pictures_literal(png) +                          //
                               "\\bitmap7,2,7," + qdf_pictures_literal(qdf_pictures_read("k7.bin"));
    // The path holds two folders split by a semicolon. The first does not exist, so the named
    // pictures are found only if the search goes on to the second.
    QDFCompiled c("\\const@path,\"/nowhere;" + qdf_pictures_folder() + "\"" + source);
    EXPECT_TRUE(c.ok);
    EXPECT_EQ(qdf_listing_warnings(c.doc), "");
    const std::vector<QdfPicture> pictures = qdf_pictures_of(c.doc);
    ASSERT_EQ(pictures.size(), 10u);
    // One expected kind for each command in source order: the first three end as a DIB (0), the
    // other seven as a PNG (6).
    const int kinds[] = {0, 0, 0, 6, 6, 6, 6, 6, 6, 6};
    for (size_t i = 0; i < pictures.size(); ++i)
        EXPECT_EQ(pictures[i].kind, kinds[i]) << i;
    // Kinds 1 and 2 decode to the very DIB python encoded.
    EXPECT_EQ(pictures[0].data, dib);
    EXPECT_EQ(pictures[1].data, dib);
    EXPECT_EQ(pictures[2].data, dib);
    // Embedded PNG data passes through byte for byte, and kind 7 decodes to that same PNG.
    EXPECT_EQ(pictures[8].data, png);
    EXPECT_EQ(pictures[9].data, png);
    // Kind 5 at 1,000 px: 420 + 580^0.77 = 554 wide; 250 x 554 / 1000 =
    // 138.5, rounded half away from zero to 139. A narrow picture stays.
    const std::vector<std::string> sizes = qdf_pictures_identify(
        {pictures[3].data, pictures[4].data, pictures[5].data, pictures[6].data, pictures[7].data});
    // The 32-bit picture is composited onto white: no alpha is left.
    EXPECT_EQ(sizes, (std::vector<std::string>{"PNG 5 3 srgb", "PNG 5 3 srgb", "PNG 554 139 srgb", "PNG 554 139 srgb",
                                               "PNG 5 3 srgb"}));
}

TEST(QdfPictures, RawBitmapsKeepTheDib)
{
    QDFDocument doc;
    DeviceContext dc;
    MemoryStream text;
    const std::string source = "\\bitmap5,3,3," + qdf_pictures_literal(qdf_pictures_read("k3.txt")) +
                               "\\bitmap0,0,5,\"" + qdf_pictures_folder() + "/wide32.bmp\"";
    text.data.set(source.data(), static_cast<int>(source.size()));
    doc.source = &text;
    doc.layout_device = &dc;
    // This has to be set before compile_source, since the pictures are converted during the
    // compile; hence the document is put together by hand here. The document holds only pointers
    // to the text and the device, so both must outlive the compile.
    doc.keep_raw_bitmaps = 1;
    ASSERT_TRUE(doc.compile_source());
    const std::vector<QdfPicture> pictures = qdf_pictures_of(doc);
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_EQ(pictures[0].kind, 0);
    // The same k3.txt source becomes a PNG of kind 6 in the test above; with the raw setting it
    // stays the DIB.
    EXPECT_EQ(pictures[0].data, qdf_pictures_read("dib.bin"));
    // Composited onto white at 24 bits, and not shrunk.
    EXPECT_EQ(pictures[1].kind, 0);
    PackedDibInfo info;
    String bytes;
    // The length is passed along because DIB data contains zero bytes.
    bytes.set(pictures[1].data.data(), static_cast<int>(pictures[1].data.size()));
    ASSERT_TRUE(packed_dib_check(bytes, &info));
    // Without the raw setting this picture comes out 554 wide.
    EXPECT_EQ(info.width, 1000);
    EXPECT_EQ(info.bit_count, 24);
}

// Pictures that cannot be made: a missing file keeps its command, bad
// embedded data leaves an empty picture; each says so and the compile goes
// on.
TEST(QdfPictures, Failures)
{
    std::string dib = qdf_pictures_read("dib.bin");
    // One byte less than the header promises, so the last row is incomplete.
    std::string short_dib = dib.substr(0, dib.size() - 1);
    std::string huge = dib;
    // Byte 4 is the low byte of the width in the header. At 24 bits, 127 pixels take 381 bytes,
    // padded to 384, so three rows would need 1,152 bytes.
    huge[4] = '\x7F'; // width 127 x 3 claims more rows than the bytes hold
    const std::string source = "\\bitmap0,0,4,\"missing\" " +                             //
                               std::string("\\bitmap5,3,0,") + qdf_pictures_literal(short_dib) + //
                               "\\bitmap5,3,0," + qdf_pictures_literal(huge) +                  //
                               "\\bitmap5,3,2,\"not zlib\"" +                                  //
                               "\\bitmap1,1,2," + qdf_pictures_literal(qdf_pictures_read("bomb.bin")) + " end";
    QDFCompiled c(source);
    EXPECT_TRUE(c.ok);
    // Each position is where reading goes on after the command and a blank behind it. The first is
    // 13 characters up to the literal, 9 for the quoted name and 1 blank: 23. The second adds 13 +
    // 87 + 2 quotes: 125. The last is counted from the end of the source, where "end" begins, so
    // it does not depend on the size of bomb.bin.
    EXPECT_EQ(qdf_listing_warnings(c.doc), "W17 t0 @23: Unable to open bitmap \"missing\".\n"
                                           "W17 t0 @125: Unable to open bitmap \"\".\n"
                                           "W17 t0 @228: Unable to open bitmap \"\".\n"
                                           "W17 t0 @251: Unable to open bitmap \"\".\n"
                                           "W17 t0 @" + std::to_string(source.size() - 3) +
                                           ": Unable to open bitmap \"\".\n");
    const std::vector<QdfPicture> pictures = qdf_pictures_of(c.doc);
    ASSERT_EQ(pictures.size(), 5u);
    EXPECT_EQ(pictures[0].kind, 4);
    EXPECT_EQ(pictures[0].data, "missing");
    for (size_t i = 1; i < pictures.size(); ++i) {
        EXPECT_EQ(pictures[i].kind, 0) << i;
        EXPECT_EQ(pictures[i].data, "") << i;
    }
    // The text behind the last bad picture is still compiled.
    EXPECT_NE(c.stream().find("get(\"end\")"), std::string::npos);
}
