#pragma once
// Helpers of the picture tests: bytes in and out of files, outside tools
// (ImageMagick, netpbm, exiftool, icotool) run in the test's own folder,
// and the pixels a reference reader decodes from a file.

#include "core/string/kx_string.h"

#include "tests/support/command_output.h"
#include "tests/support/test_world.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace picture_tools {

inline kx::String str(const std::string& s)
{
    kx::String out;
    out.set(s.data(), int(s.size()));
    return out;
}

inline kx::String wide(const std::string& ascii)
{
    std::u16string w(ascii.begin(), ascii.end());
    kx::String out;
    out.set_w(w.data(), int(w.size()));
    return out;
}

inline std::string std_of(const kx::String& s) { return std::string(s.data ? s.data : "", size_t(s.length)); }

inline std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_file(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// Runs a shell command; true when it exits 0. Its output is dropped.
inline bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// Whether a tool is on the path.
inline bool have(const char* tool)
{
    std::string command = "command -v ";
    command.append(tool);
    return run(command);
}

// A picture decoded by a reference reader: 8-bit red, green, blue, alpha
// per pixel, rows from the top.
struct Rgba {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bytes;
    uint32_t at(int x, int y) const // 0xAABBGGRR, as a Color with alpha
    {
        const uint8_t* p = &bytes[(size_t(y) * size_t(width) + size_t(x)) * 4];
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
};

// What ImageMagick decodes from the file (with its options before the
// input, such as -auto-orient after it through `after`).
inline Rgba magick_rgba(const std::string& path, const std::string& after = "")
{
    Rgba out;
    const std::string size =
        test_support::command_output("convert '" + path + "' " + after + " -format '%w %h' info:");
    std::istringstream(size) >> out.width >> out.height;
    const std::string raw = path + ".rgba";
    if (out.width < 1 || !run("convert '" + path + "' " + after + " -depth 8 rgba:'" + raw + "'"))
        return Rgba();
    const std::string bytes = read_file(raw);
    out.bytes.assign(bytes.begin(), bytes.end());
    if (out.bytes.size() != size_t(out.width) * size_t(out.height) * 4)
        return Rgba();
    return out;
}

// What netpbm's bmptopnm decodes from a BMP file, as opaque RGBA; its
// maxval scaled to 255.
inline Rgba netpbm_rgba(const std::string& path)
{
    Rgba out;
    const std::string pnm = path + ".ppm";
    if (std::system(("bmptopnm '" + path + "' 2>/dev/null | ppmtoppm > '" + pnm + "' 2>/dev/null").c_str()) != 0)
        return out;
    const std::string all = read_file(pnm);
    std::istringstream in(all);
    std::string magic;
    int maxval = 0;
    in >> magic >> out.width >> out.height >> maxval;
    in.get();
    if (magic != "P6" || maxval < 1 || maxval > 255)
        return Rgba();
    const size_t n = size_t(out.width) * size_t(out.height);
    std::string px(n * 3, '\0');
    in.read(px.data(), std::streamsize(px.size()));
    if (size_t(in.gcount()) != px.size())
        return Rgba();
    out.bytes.resize(n * 4);
    for (size_t i = 0; i < n; ++i) {
        for (int c = 0; c < 3; ++c)
            out.bytes[i * 4 + size_t(c)] = uint8_t((uint8_t(px[i * 3 + size_t(c)]) * 255 + maxval / 2) / maxval);
        out.bytes[i * 4 + 3] = 255;
    }
    return out;
}

// A binary PPM of a test pattern with many colours: smooth gradients with
// a few sharp blocks, different in every row and column.
inline std::string pattern_ppm(int width, int height)
{
    std::string out = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t r = uint8_t(x * 255 / (width > 1 ? width - 1 : 1));
            uint8_t g = uint8_t(y * 255 / (height > 1 ? height - 1 : 1));
            uint8_t b = uint8_t((x * 7 + y * 13) % 256);
            if ((x / 5 + y / 3) % 4 == 0) {
                r = uint8_t(255 - r);
                b = 40;
            }
            out.push_back(char(r));
            out.push_back(char(g));
            out.push_back(char(b));
        }
    return out;
}

} // namespace picture_tools
