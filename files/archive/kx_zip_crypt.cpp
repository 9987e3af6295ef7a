// Traditional PKWARE ZIP encryption.

#include "files/archive/kx_zip_crypt.h"

#include <zlib.h>

#include <random>

namespace kx {

namespace {

// Encrypts and decrypts bytes in place with a stream cipher whose three key words are seeded from
// the password and then advanced by every plain byte. Because that state runs on from call to
// call, one object serves one entry in one direction: the 12-byte header first, then the data in
// order.
uint32_t crc_step(uint32_t crc, unsigned char b)
{
    return static_cast<uint32_t>(get_crc_table()[(crc ^ b) & 0xff]) ^ (crc >> 8);
}

} // namespace

ZipCrypto::ZipCrypto(const char* password)
{
    keys[0] = 0x12345678u;
    keys[1] = 0x23456789u;
    keys[2] = 0x34567890u;
    for (const char* p = password; p && *p; p++)
        update(static_cast<unsigned char>(*p));
}

void ZipCrypto::update(unsigned char c)
{
    keys[0] = crc_step(keys[0], c);
    keys[1] = (keys[1] + (keys[0] & 0xff)) * 134775813u + 1u;
    keys[2] = crc_step(keys[2], static_cast<unsigned char>(keys[1] >> 24));
}

unsigned char ZipCrypto::stream_byte() const
{
    const uint32_t t = (keys[2] & 0xffffu) | 2u;
    return static_cast<unsigned char>((t * (t ^ 1u)) >> 8);
}

void ZipCrypto::encrypt(unsigned char* p, int n)
{
    for (int i = 0; i < n; i++) {
        const unsigned char plain = p[i];
        p[i] = plain ^ stream_byte();
        update(plain);
    }
}

void ZipCrypto::decrypt(unsigned char* p, int n)
{
    for (int i = 0; i < n; i++) {
        p[i] ^= stream_byte();
        // After the exclusive-or p[i] is the plain byte, so the keys advance just as they did in
        // encrypt.
        update(p[i]);
    }
}

void ZipCrypto::make_header(unsigned char* out, unsigned char check)
{
    std::random_device rd;
    for (int i = 0; i < 11; i++)
        out[i] = static_cast<unsigned char>(rd());
    out[11] = check;
    encrypt(out, 12);
}

} // namespace kx
