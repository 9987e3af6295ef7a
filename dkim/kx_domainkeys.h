#pragma once
// DomainKeys (RFC 4870, rsa-sha1 only): signing outgoing messages with a
// "DomainKey-Signature" header and verifying that header on received ones.
//
// DomainKeys is historic and its only algorithm is rsa-sha1, which RFC 8301
// no longer accepts for DKIM: it is kept so that peers that still ask for
// it get it, but a verified DomainKeys signature never makes a message
// trusted. Only DKIM (kx_dkim.h) can do that.
//
// Every engine call runs under one process-wide lock of its own (DNS
// look-ups included). A DomainKeys_Signer belongs to one thread at a time.

#include "core/string/kx_string.h"

#include <cstdint>
#include <string>

namespace kx {

// Result codes (domainkeys_error_text gives the texts).
enum DomainKeysResult : int {
    DK_SUCCESS = 0,
    DK_VERIFY_FAILED = 1,        // "Message failed verification"
    DK_NO_SIGNATURE = 2,         // "No signature in message"
    DK_DNS_PERMANENT = 3,        // "Failed to obtain public key from DNS (permanent)"
    DK_INVALID_KEY = 4,          // "Invalid key"
    DK_DNS_TEMPORARY = 5,        // "Failed to obtain public key from DNS (temporary)"
    DK_INVALID_SYNTAX = 6,       // "Invalid message syntax"
    DK_NO_RESOURCE = 7,          // "Could not obtain resource"
    DK_INVALID_ARGUMENT = 8,     // "Invalid argument"
    DK_KEY_REVOKED = 9,          // "Public key was revoked"
    DK_INTERNAL_ERROR = 10,      // "Internal error"
    DK_GRANULARITY_MISMATCH = 11, // "Granularity mismatch"
};

// The engine: one message being signed or verified.
struct DomainKeys_Context;
// The shared digest choice (SHA-1).
struct DomainKeys_Library;

class DomainKeys_Signer {
public:
    DomainKeys_Library* library = nullptr;
    DomainKeys_Context* engine = nullptr;
    // 0 "simple", 1 "nofws" (always 1).
    int32_t canonicalization = 1;
    String domain;
    String selector;
    String private_key; // RSA private key, PEM text

    DomainKeys_Signer();
    ~DomainKeys_Signer();
    DomainKeys_Signer(const DomainKeys_Signer&) = delete;
    DomainKeys_Signer& operator=(const DomainKeys_Signer&) = delete;

    void settings_copy(const DomainKeys_Signer& other);
    void clear();
    // Removes the trace headers from message for good, then builds the
    // signature header (ended with CR LF) over the rest.
    int signature_build(String& header, String& message);
    // On 0 the "DomainKey-Signature" header goes first.
    int sign(String& message);
    int verify(const String& message);
};

const char* domainkeys_error_text(int code);
// True for every code but 0 and 2 (not signed).
bool domainkeys_result_is_failure(int code);

// --- The engine (each call under the DomainKeys lock) ---
DomainKeys_Library* domainkeys_library_new(int& code);
void domainkeys_library_free(DomainKeys_Library* library);
DomainKeys_Context* domainkeys_sign_new(DomainKeys_Library* library, int canonicalization, int& code);
DomainKeys_Context* domainkeys_verify_new(DomainKeys_Library* library, int& code);
void domainkeys_context_free(DomainKeys_Context* context);
int domainkeys_bytes_process(DomainKeys_Context* context, const char* bytes, size_t count);
int domainkeys_finish(DomainKeys_Context* context);
// The base64 signature (at most 4095 characters).
int domainkeys_signature_make(DomainKeys_Context* context, const std::string& private_key_pem, std::string& out);
// The h= text: the signed headers' names joined by ':'.
std::string domainkeys_header_names(DomainKeys_Context* context);

} // namespace kx
