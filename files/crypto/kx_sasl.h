#pragma once
// The SASL DIGEST-MD5 response (RFC 2831, qop auth, nc 00000001, charset
// utf-8, the md5-sess form of A1) that the IMAP, POP3 and SMTP sessions send
// when the server offers the mechanism. The session starts the mechanism,
// decodes the server's challenge from Base64, calls
// sasl_digest_md5_response, encodes the result in Base64 and sends it; then
// it checks the server's final message with sasl_digest_md5_rspauth_ok
// against the expected proof the response call handed back, and drops the
// login when the proof is missing or wrong.

#include "core/string/kx_string.h"

#include <cstdint>

namespace kx {

class Md5Digest;

// challenge: the decoded challenge text; out receives the response text
// (not yet Base64, emptied first); user and password in UTF-8; service
// "imap", "pop" or "smtp"; host the server's host name as the account names
// it. The client nonce is 16 bytes from the system's random source. When
// rspauth is given it receives the server proof to expect (32 lower-case
// hexadecimal characters). False when the challenge cannot be parsed,
// offers a protection without "auth" or has no nonce, and when the system
// gives no random bytes.
[[nodiscard]] bool sasl_digest_md5_response(const String& challenge, String& out, const char* user, const char* password,
                              const char* service, const char* host, String* rspauth = nullptr);

// The same with the client nonce given (a text without double quotes):
// the computation behind sasl_digest_md5_response.
[[nodiscard]] bool sasl_digest_md5_response_with_cnonce(const String& challenge, String& out, const char* user,
                                          const char* password, const char* service, const char* host,
                                          const char* cnonce, String* rspauth);

// True when the server's final message (decoded from Base64) carries
// rspauth equal to the expected proof; compared in constant time.
bool sasl_digest_md5_rspauth_ok(const String& server_final, const String& expected);

// The binary MD5 of user ":" realm ":" password, where the user name and
// the password (each judged on its own) enter in ISO-8859-1 when their
// UTF-8 has such a form; the realm enters unchanged.
void sasl_digest_md5_user_hash(const char* user, const char* realm, const char* password, uint8_t out[16]);

// True when every byte is below 0xC4 and every byte 0xC0-0xC3 is followed
// by a byte 0x80-0xBF (a lead byte as the very last byte is accepted).
bool utf8_fits_latin1(const uint8_t* p, int n);

// Without convert feeds the bytes unchanged; with it feeds bytes below 0xC0
// unchanged and each pair (lead 0xC0-0xC3, continuation) as the one
// ISO-8859-1 byte; a lead byte as the last byte is dropped.
void md5_update_utf8_as_latin1(Md5Digest& d, bool convert, const uint8_t* p, int n);

} // namespace kx
