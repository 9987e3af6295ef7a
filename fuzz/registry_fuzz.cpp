// Fuzz target of the registry's tree-file reader. A file whose checksum is
// wrong is refused before its records are read, so most inputs are taken as
// a body and given a true header and checksum first (the first byte
// decides), letting the records themselves meet hostile bytes; the rest are
// read as whole files.

#include "files/archive/kx_archive.h"
#include "platform/registry/pf_registry.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace kx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > (1u << 20))
        return 0;
    if ((data[0] & 7) == 0) {
        (void)pf_reg_image_valid(data + 1, size - 1);
        return 0;
    }
    const size_t body = size - 1;
    std::vector<uint8_t> image(24 + body);
    std::memcpy(image.data(), "KXRG\1\0\0\0", 8);
    for (int i = 0; i < 8; ++i)
        image[8 + i] = static_cast<uint8_t>(static_cast<uint64_t>(body) >> (8 * i));
    if (body > 0)
        std::memcpy(image.data() + 24, data + 1, body);
    uint32_t crc = 0;
    crc32_of(image.data() + 24, static_cast<int>(body), &crc);
    for (int i = 0; i < 4; ++i)
        image[16 + i] = static_cast<uint8_t>(crc >> (8 * i));
    (void)pf_reg_image_valid(image.data(), image.size());
    return 0;
}
