#pragma once
// Traditional PKWARE ZIP encryption ("ZipCrypto", APPNOTE 6.1). The
// packaged minizip reads zlib's 32-bit CRC table through a 64-bit pointer
// type on this platform, so its own encryption produces data no other tool
// can read; entries are encrypted and decrypted here instead.

#include <cstdint>

namespace kx {

class ZipCrypto {
public:
    explicit ZipCrypto(const char* password);
    void encrypt(unsigned char* p, int n);
    void decrypt(unsigned char* p, int n);
    // The 12-byte encryption header, encrypted; its last byte is check.
    void make_header(unsigned char* out, unsigned char check);

private:
    uint32_t keys[3];
    void update(unsigned char c);
    unsigned char stream_byte() const;
};

} // namespace kx
