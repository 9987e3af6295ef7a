#pragma once
// DKIM (RFC 6376) signing and verification of messages held as raw RFC 822
// text, with the result codes and texts every caller shows.
//
// A DKIM_Signer holds the settings of one mailbox, mass-mail operation,
// viewer or test, and at most one engine: a signing engine (sign_start ..
// signature_compute) or a verifying engine (verify). Each engine serves one
// message. A signer belongs to one thread at a time; signing takes no lock,
// while verification runs under one process-wide lock (DNS look-ups
// included), so at most one verification runs at a time.
//
// Signatures are rsa-sha256 by default (RFC 8301: rsa-sha1 must not be used
// any more), cover every header but trace and X- headers (Date and
// Message-ID included) and need a key of at least 1024 bits. From, Subject,
// Date, To, Cc, Reply-To, Content-Type and MIME-Version are over-signed
// (listed once more than they occur), so a copy added later breaks the
// signature.
//
// A message with more than one From verifies with no signature, and one
// whose Subject, Date, To, Cc or Reply-To occurs more often than a
// signature covers is not verified by that signature: a reader shows one
// copy, which need not be the signed one.
//
// Verification follows RFC 6376 and RFC 8301: an rsa-sha1 signature, a key
// under 1024 bits and a signature that leaves body text outside its l=
// count never count as verified. Which domain signed and whether it is the
// From domain's (alignment) is reported with each signature, since a valid
// signature by an unrelated domain says nothing about the sender.
//
// The private key is PEM text. It is never logged, shown or written by this
// code; how the settings store it is the settings' business.

#include "core/string/kx_string.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kx {

// Result codes of every DKIM operation (dkim_error_text gives the texts).
enum DkimResult : int {
    DKIM_SUCCESS = 0,
    DKIM_OUT_OF_MEMORY = 1,
    DKIM_INVALID_CONTEXT = 2,
    DKIM_NO_SENDER = 3,
    DKIM_BAD_PRIVATE_KEY = 4,
    DKIM_BUFFER_TOO_SMALL = 5,
    DKIM_FAIL = -1,
    DKIM_BAD_SYNTAX = -2,
    DKIM_SIGNATURE_BAD = -3,
    DKIM_SIGNATURE_BAD_TESTING = -4,
    DKIM_SIGNATURE_EXPIRED = -5,
    DKIM_SELECTOR_INVALID = -6,
    DKIM_SELECTOR_GRANULARITY_MISMATCH = -7,
    DKIM_SELECTOR_KEY_REVOKED = -8,
    DKIM_SELECTOR_DOMAIN_TOO_LONG = -9,
    DKIM_DNS_TIMEOUT = -10,
    DKIM_DNS_PERMANENT_FAILURE = -11,
    DKIM_PUBLIC_KEY_INVALID = -12,
    DKIM_NOT_SIGNED = -13,
    DKIM_NO_VALID_SIGNATURES = -14,
    DKIM_BODY_HASH_MISMATCH = -15,
    DKIM_SELECTOR_ALGORITHM_MISMATCH = -16,
    DKIM_SIGNATURE_INCOMPATIBLE = -17,
    DKIM_FINISHED_BODY = 20,
    DKIM_PARTIAL_SUCCESS = 21,
    DKIM_ALL_TESTING = 22,
    DKIM_PARTIAL_BODY = 23,
    DKIM_CRASH = 100,
    DKIM_BAD_FUNCTION_CALL = 101,
    DKIM_BAD_PARAMETER = 102,
};

// Canonicalisation algorithms (header algorithm in the high 16 bits of a
// DKIM_Signer's canonicalization, body algorithm in the low 16 bits).
enum : uint32_t {
    DKIM_CANON_SIMPLE = 1,
    DKIM_CANON_NOWSP = 2,
    DKIM_CANON_RELAXED = 3,
    DKIM_CANON_DEFAULT = 0x00030003, // relaxed/relaxed
};

// Hash choice of a DKIM_Signer.
enum : int32_t {
    DKIM_HASH_SHA1 = 1,
    DKIM_HASH_SHA256 = 2,
    DKIM_HASH_BOTH = 3, // two signatures, the rsa-sha1 one first
};

// The engine kinds of the handle.
enum : uint32_t {
    DKIM_ENGINE_MAGIC = 0x4D494B44, // "DKIM"
    DKIM_ENGINE_VERIFY = 0,
    DKIM_ENGINE_SIGN = 1,
};

// The least RSA key size signed with or accepted (RFC 8301 3.2).
constexpr int DKIM_KEY_BITS_MIN = 1024;

class DKIM_Context;
class DKIM_SignContext;
class DKIM_VerifyContext;

// One "DKIM-Signature" header as the last verification judged it.
struct DKIM_SignatureReport {
    std::string domain;   // d=
    std::string selector; // s=
    int32_t status = 0;   // a DkimResult: 0 verified
    int32_t hash_type = 0; // 1 rsa-sha1, 2 rsa-sha256, 0 not read
    // d= is the From address's domain or a parent of it (relaxed alignment).
    bool from_aligned = false;
};

class DKIM_Signer {
public:
    // The engine: magic, kind (only the low byte counts) and the engine.
    struct Handle {
        uint32_t magic = 0;
        uint32_t kind = 0;
        DKIM_Context* engine = nullptr;
    } handle;
    // 0 no engine, 1 signing engine ready, 2 verifying engine ready.
    int32_t state = 0;
    uint32_t canonicalization = DKIM_CANON_DEFAULT;
    String domain;      // d=
    String selector;    // s=
    String private_key; // RSA private key, PEM text
    // Seconds a signature stays valid; 0 or less: no t= and x= tags.
    int32_t expiry = 0;
    int32_t hash_choice = DKIM_HASH_SHA256;

    // What the last verify found: every signature read, in header order;
    // the d= of a verified signature (an aligned one when there is one) and
    // whether it is aligned with the From domain. Empty before a verify.
    std::vector<DKIM_SignatureReport> reports;
    std::string verified_domain;
    bool verified_aligned = false;

    DKIM_Signer();
    ~DKIM_Signer();
    DKIM_Signer(const DKIM_Signer&) = delete;
    DKIM_Signer& operator=(const DKIM_Signer&) = delete;

    // Releases the own engine, then copies the settings (never the engine).
    void settings_copy(const DKIM_Signer& other);
    // Frees the engine; state becomes 0.
    void release();
    // Releases the engine and restores every default.
    void clear();

    // Builds a signing engine from the settings: 0 (state 1), 1, or 100.
    int sign_start();
    // Feeds text to the signing engine and assembles the signature (ended
    // with CR LF) into signature. 101 without a signing engine; 102 when
    // domain or private key is blank.
    int signature_compute(const char* text, int length, String& signature);
    // The signature of message (left as it was): an existing
    // "DomainKey-Signature" is kept out of what is signed.
    int signature_build(String& signature, String& message);
    // Signs message: on 0 the "DKIM-Signature" header goes first; on any
    // other code message is unchanged.
    int sign(String& message);

    // Builds a verifying engine: 0 (state 2), 1 or 100.
    int verify_start();
    // Verifies every "DKIM-Signature" header of message (at most ten).
    int verify(const String& message);

    // The engines (null when the handle does not hold that kind).
    DKIM_SignContext* sign_context() const;
    DKIM_VerifyContext* verify_context() const;
};

// "Success", "Bad syntax", ...; "Unknown" for any other value.
const char* dkim_error_text(int code);
// True for every code but 0 (verified), 22 (test mode only) and -13 (not
// signed).
bool dkim_result_is_failure(int code);

// The TXT record at name, its strings joined without separator, cut to its
// first 1023 bytes: 0 found, 1 time-out, 2 any other failure.
int dkim_dns_txt_get(const String& name, String& out);

// Where key records come from: by default the DNS (dkim_dns_txt_get).
// Tools and tests that serve keys from elsewhere set their own function;
// null restores the DNS. The function returns the codes of dkim_dns_txt_get.
using DkimTxtLookup = int (*)(const String& name, String& out, void* data);
void dkim_txt_lookup_set(DkimTxtLookup lookup, void* data);

// The domain of the (last) address in the message's From header,
// lower-cased; empty when there is none.
std::string dkim_from_domain(const String& message);
// Relaxed alignment: from_domain equals signing_domain or lies under it
// (ASCII case ignored). A signing domain without a dot never aligns.
bool dkim_domain_aligned(const std::string& signing_domain, const std::string& from_domain);

} // namespace kx
