#pragma once
// The installed font families by kind, from fontconfig: the stand-in for
// EnumFontFamiliesEx's font-type and pitch filters.

#include <cstdint>
#include <string>
#include <vector>

namespace kx {

// Filter bits; every bit given must pass, 0 lists every family.
constexpr uint32_t PF_FONT_FAMILIES_TRUETYPE = 0x1; // scalable outline faces
constexpr uint32_t PF_FONT_FAMILIES_RASTER = 0x2;   // none here: no GDI raster fonts
constexpr uint32_t PF_FONT_FAMILIES_DEVICE = 0x4;   // none here: no printer-resident fonts
constexpr uint32_t PF_FONT_FAMILIES_FIXED = 0x8;    // fontconfig spacing "mono"
constexpr uint32_t PF_FONT_FAMILIES_VARIABLE = 0x10; // any other spacing

// The families that pass, sorted, each once, named as the font
// enumeration names them (a family's last English name).
std::vector<std::string> pf_font_families(uint32_t filter);

} // namespace kx
