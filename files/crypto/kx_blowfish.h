#pragma once
// Blowfish, the program's symmetric cipher for stored secrets and files.
//
// Each caller keeps its own key and sets it with set_key or set_key_string.
// Key words are read from the key bytes little-endian, so a key here is the
// published cipher's key with the bytes of every group of four reversed;
// stored data depends on this. Blocks are read and written as two
// big-endian halves, as in the published cipher.
//
// Stored string format (encrypt_string / decrypt_string): the plain bytes,
// zero bytes, and the plain length n as a u32 little-endian, (n + 11) & ~7
// bytes in all, each 8-byte block encrypted on its own (no chaining, no
// initial value).

#include "core/string/kx_string.h"

#include <cstdint>

namespace kx {

class Blowfish {
public:
    uint32_t p[18];
    uint32_t s[4][256];

    // True for a multiple of 32 from 64 to 448.
    static bool key_bits_valid(int bits);
    // Runs the key schedule over bits / 32 key words; false, the object
    // unchanged, unless key_bits_valid(bits).
    [[nodiscard]] bool set_key(const uint32_t* key, int bits);
    // The key's bytes padded with zero bytes to 8 when shorter, else to the
    // next multiple of 4, then set_key: false when empty or longer than 56.
    [[nodiscard]] bool set_key_string(String key);

    // One 8-byte block; dst may be src.
    void encrypt_block(uint8_t* dst, const uint8_t* src) const;
    void decrypt_block(uint8_t* dst, const uint8_t* src) const;
    // n consecutive blocks, each on its own.
    void encrypt_blocks(int n, uint8_t* dst, const uint8_t* src) const;
    void decrypt_blocks(int n, uint8_t* dst, const uint8_t* src) const;

    // Writes the stored string format of source's bytes to destination,
    // which may be source itself; another source is left as it was. True.
    [[nodiscard]] bool encrypt_string(String& source, String& destination) const;
    // Reads the stored string format; false when the source is not a whole
    // number of blocks (destination untouched) or its length field does not
    // fit (destination emptied).
    [[nodiscard]] bool decrypt_string(const String& source, String& destination) const;

private:
    uint32_t f(uint32_t x) const
    {
        return ((s[0][x >> 24] + s[1][(x >> 16) & 255]) ^ s[2][(x >> 8) & 255]) + s[3][x & 255];
    }
    void encrypt_halves(uint32_t& l, uint32_t& r) const;
    void decrypt_halves(uint32_t& l, uint32_t& r) const;
};

} // namespace kx
