// The XSETTINGS property read from its bytes: both byte orders, the three
// kinds of value, and property bytes that lie about their lengths, which
// another program may write.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/win/pf_win_xsettings.h"

namespace kx::win {
namespace {

// Builds a property in either byte order.
struct Blob {
    bool big = false;
    std::string body;
    uint32_t count = 0;
    void u16(std::string& s, uint32_t v) const {
        if (big) {
            s += char(v >> 8);
            s += char(v & 0xFF);
        } else {
            s += char(v & 0xFF);
            s += char(v >> 8);
        }
    }
    void u32(std::string& s, uint32_t v) const {
        for (int i = 0; i < 4; ++i) s += char((v >> (8 * (big ? 3 - i : i))) & 0xFF);
    }
    static void pad(std::string& s) {
        while (s.size() % 4) s += '\0';
    }
    void head(uint8_t kind, const std::string& name) {
        body += char(kind);
        body += '\0';
        u16(body, uint32_t(name.size()));
        body += name;
        pad(body);
        u32(body, 7);
        ++count;
    }
    Blob& integer(const std::string& name, int32_t v) {
        head(0, name);
        u32(body, uint32_t(v));
        return *this;
    }
    Blob& text(const std::string& name, const std::string& v) {
        head(1, name);
        u32(body, uint32_t(v.size()));
        body += v;
        pad(body);
        return *this;
    }
    Blob& colour(const std::string& name, uint16_t r, uint16_t g, uint16_t b, uint16_t a) {
        head(2, name);
        for (uint16_t c : {r, g, b, a}) u16(body, c);
        return *this;
    }
    std::string bytes(uint32_t claimed_count = 0xFFFFFFFF) const {
        std::string out;
        out += char(big ? 1 : 0);
        out += std::string(3, '\0');
        u32(out, 42);
        u32(out, claimed_count == 0xFFFFFFFF ? count : claimed_count);
        return out + body;
    }
};

TEST(XSettings, ValuesOfEachKindInEitherByteOrder) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MSBFirst" : "LSBFirst");
        Blob b;
        b.big = big;
        b.integer("Xft/DPI", 147456).text("Net/ThemeName", "Adwaita-dark").colour("Gtk/Color", 1, 2, 65535, 0);
        b.integer("Net/CursorBlinkTime", -1).text("Empty", "");
        std::map<std::string, std::string> want = {{"Xft/DPI", "147456"},
                                                   {"Net/ThemeName", "Adwaita-dark"},
                                                   {"Gtk/Color", "1,2,65535,0"},
                                                   {"Net/CursorBlinkTime", "-1"},
                                                   {"Empty", ""}};
        EXPECT_EQ(xsettings_parse(b.bytes()), want);
    }
}

TEST(XSettings, BytesThatLieStopTheReadingWhereTheyDo) {
    Blob good;
    good.integer("Xft/DPI", 98304);
    const std::string base = good.bytes();
    struct Case {
        const char* note;
        std::string bytes;
        size_t settings;  // how many are read
    };
    // A text setting whose length runs past the end (four ways), a name too
    // long, a count larger than what follows, an unknown kind, too short.
    auto text_with_length = [&](uint32_t length) {
        Blob b = good;
        b.head(1, "T");
        b.u32(b.body, length);
        b.body += "abc";
        return b.bytes();
    };
    Blob long_name = good;
    long_name.body += char(0);
    long_name.body += '\0';
    long_name.u16(long_name.body, 0xFFFF);
    long_name.body += "short";
    long_name.count++;
    Blob unknown = good;
    unknown.head(9, "X");
    unknown.u32(unknown.body, 1);
    unknown.integer("After", 1);
    const Case cases[] = {
        {"text length past the end", text_with_length(100), 1},
        {"text length 2^32 - 1", text_with_length(0xFFFFFFFF), 1},
        {"text length 2^32 - 3 (padding would wrap)", text_with_length(0xFFFFFFFD), 1},
        {"text length 2^31", text_with_length(0x80000000), 1},
        {"name longer than the rest", long_name.bytes(), 1},
        {"count beyond the settings", good.bytes(1000), 1},
        {"an unknown kind stops it", unknown.bytes(), 1},
        {"header only", base.substr(0, 12), 0},
        {"cut header", base.substr(0, 11), 0},
        {"cut in the value", base.substr(0, base.size() - 2), 0},
        {"nothing", std::string(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        std::map<std::string, std::string> got = xsettings_parse(c.bytes);
        EXPECT_EQ(got.size(), c.settings);
        if (c.settings > 0) {
            EXPECT_EQ(got["Xft/DPI"], "98304");
        }
    }
}

}  // namespace
}  // namespace kx::win
