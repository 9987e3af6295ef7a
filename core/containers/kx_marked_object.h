#pragma once
// MarkedObject: a base whose marker word tells a live object from a
// destroyed one.

#include <cstdint>

namespace kx {

class MarkedObject {
public:
    static constexpr uint32_t k_live = 0xBE50C001;

    MarkedObject();
    virtual ~MarkedObject();

    uint32_t mark;   // k_live while the object lives, 0 after its destructor
    uint32_t second; // 1 from the constructor
};

} // namespace kx
