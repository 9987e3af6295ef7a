#pragma once
// LOGFONTA and LOGFONTW, for the fonts the non-client metrics describe.
// The drawing layer's font header declares the same records; once it is
// in the tree this header gives way to it.

#include <cstdint>

namespace kx {

constexpr int32_t PF_LF_FACESIZE = 32;

// LOGFONTA: 60 bytes, as Windows lays it out.
struct PfLogFontA {
    int32_t height = 0;
    int32_t width = 0;
    int32_t escapement = 0;
    int32_t orientation = 0;
    int32_t weight = 0;
    uint8_t italic = 0;
    uint8_t underline = 0;
    uint8_t strike_out = 0;
    uint8_t char_set = 0;
    uint8_t out_precision = 0;
    uint8_t clip_precision = 0;
    uint8_t quality = 0;
    uint8_t pitch_and_family = 0;
    char face_name[PF_LF_FACESIZE] = {};
};
static_assert(sizeof(PfLogFontA) == 60);

// LOGFONTW: 92 bytes.
struct PfLogFontW {
    int32_t height = 0;
    int32_t width = 0;
    int32_t escapement = 0;
    int32_t orientation = 0;
    int32_t weight = 0;
    uint8_t italic = 0;
    uint8_t underline = 0;
    uint8_t strike_out = 0;
    uint8_t char_set = 0;
    uint8_t out_precision = 0;
    uint8_t clip_precision = 0;
    uint8_t quality = 0;
    uint8_t pitch_and_family = 0;
    char16_t face_name[PF_LF_FACESIZE] = {};
};
static_assert(sizeof(PfLogFontW) == 92);

}  // namespace kx
