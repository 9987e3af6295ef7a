#pragma once
// RSA key pairs for DKIM and DomainKeys: generation with the DNS record to
// publish, the private-key check, and the sign-and-verify test the signing
// settings run.

#include "core/string/kx_string.h"

namespace kx {

// Key sizes offered: 2048 by default, 1024 the least (RFC 8301 3.2).
constexpr int DKIM_KEY_BITS_DEFAULT = 2048;

// A new RSA key pair with exponent 65537 as PEM texts (the private key
// unencrypted as "RSA PRIVATE KEY", the public key as "PUBLIC KEY"). False
// for fewer than 1024 bits or when generation fails (both emptied).
bool rsa_key_pair_generate(int bits, String& private_pem, String& public_pem);
// True when the PEM text holds a private key OpenSSL can read.
bool rsa_private_key_is_valid(const String& pem);

// "selector._domainkey.domain", both trimmed; an empty selector is
// "default".
String dkim_dns_record_name(const String& selector, const String& domain);
// "k=rsa; p=" + the public key's base64 on one line + ";".
String dkim_dns_record_value(const String& public_pem);

// Where the test found fault, for the settings to point at.
enum : int {
    SIGNING_TEST_FIELD_NONE = 0,
    SIGNING_TEST_FIELD_DOMAIN = 1,
    SIGNING_TEST_FIELD_KEY = 2,
};

// Signs a small message with the settings and verifies it through the DNS
// (whose caches are emptied first). False with error_text set ("No domain
// is specified.", "Signing failed!..." and so on) and field naming the
// setting at fault. domainkeys picks DomainKeys instead of DKIM.
bool signing_test_run(bool domainkeys, const String& domain, const String& selector, const String& private_key,
                      String& error_text, int& field);

} // namespace kx
