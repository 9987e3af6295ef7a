#pragma once
// The product's own constants, filled by the application main at its start
// and read by reports, the fatal-error box and the version display.

#include <cstdint>

struct ProductInfo {
    const char* product_name = nullptr; // "Ostrel"
    const char* version_text = nullptr; // "21.0"
    uint32_t catalogue_number = 0;      // 37129
};

extern ProductInfo product_info;
