// The XSETTINGS property's bytes as settings.

#include "platform/win/pf_win_xsettings.h"

#include <cstdint>

namespace kx::win {

std::map<std::string, std::string> xsettings_parse(const std::string& bytes) {
    std::map<std::string, std::string> out;
    if (bytes.size() < 12) return out;
    const bool big = bytes[0] != 0;
    auto u16 = [&](size_t at) {
        auto a = uint8_t(bytes[at]), b = uint8_t(bytes[at + 1]);
        return big ? uint32_t(a) << 8 | b : uint32_t(b) << 8 | a;
    };
    auto u32 = [&](size_t at) {
        uint32_t v = 0;
        for (size_t i = 0; i < 4; ++i) v = v << 8 | uint8_t(bytes[at + (big ? i : 3 - i)]);
        return v;
    };
    // Lengths are checked against what is left before any padding is
    // added, so that no sum can wrap.
    auto fits = [&](size_t at, size_t length) { return at <= bytes.size() && length <= bytes.size() - at; };
    auto pad4 = [](size_t v) { return (v + 3) & ~size_t(3); };
    const uint32_t count = u32(8);
    size_t at = 12;
    for (uint32_t i = 0; i < count; ++i) {
        if (!fits(at, 4)) break;
        const uint8_t kind = uint8_t(bytes[at]);
        const size_t name_length = u16(at + 2);
        at += 4;
        if (!fits(at, pad4(name_length)) || !fits(at + pad4(name_length), 4)) break;
        std::string name = bytes.substr(at, name_length);
        at += pad4(name_length) + 4;  // the name, the setting's serial
        std::string value;
        if (kind == 0) {
            if (!fits(at, 4)) break;
            value = std::to_string(int32_t(u32(at)));
            at += 4;
        } else if (kind == 1) {
            if (!fits(at, 4)) break;
            const size_t length = u32(at);
            at += 4;
            if (!fits(at, length) || !fits(at, pad4(length))) break;
            value = bytes.substr(at, length);
            at += pad4(length);
        } else if (kind == 2) {
            if (!fits(at, 8)) break;
            value = std::to_string(u16(at)) + "," + std::to_string(u16(at + 2)) + "," + std::to_string(u16(at + 4)) +
                    "," + std::to_string(u16(at + 6));
            at += 8;
        } else {
            break;
        }
        out[name] = value;
    }
    return out;
}

}  // namespace kx::win
