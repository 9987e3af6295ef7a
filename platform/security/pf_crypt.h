#pragma once
// Certificates, certificate stores and CMS messages: what stands in for
// Windows' CryptoAPI (crypt32) for S/MIME, over OpenSSL's CMS.
//
// Stores:
// - "MY", the user's own certificates with their private keys: a folder of
//   the user's own (mode 0700, made when missing; refused, last error 5,
//   when it is a link, another user's or open to others) holding PKCS#12
//   files without a password (.p12, .pfx) and PEM files (.pem, .crt, .cer,
//   certificates and private keys). A file that holds a private key is
//   skipped unless it belongs to the user and is open to no one else (0600).
//   Default $XDG_DATA_HOME/korvex/certificates/MY.
// - "AddressBook" (also "Other People"), other people's certificates: a
//   folder of the user's own like "MY", holding certificates only (PEM or
//   DER). Default $XDG_DATA_HOME/korvex/certificates/AddressBook.
// - "ROOT", the trusted roots: the system's CA store (a PEM bundle file or a
//   folder of PEM files; default /etc/ssl/certs/ca-certificates.crt) and,
//   beside it, the user's own trusted roots: a folder of the user's own
//   checked as "MY" is (made when missing; one that is a link, another
//   user's or open to others is not read), holding certificates (PEM or
//   DER) that the user trusts as roots, such as a server's self-signed one.
//   Default $XDG_DATA_HOME/korvex/certificates/ROOT.
// Each location can be set (pf_cert_store_location_set,
// pf_cert_user_roots_location_set) so that tests run with a store of their
// own. A store is a snapshot read when it is opened;
// opening again re-reads the files.
//
// Failures leave the reason as the thread's last error (pf_error.h), in
// Windows' numbering for these calls: the NTE_ and CRYPT_E_ results below,
// 2 (no such file), 5 (a refused folder or file), 8 (no memory), 86 (wrong
// PKCS#12 password), 87 (bad argument).
//
// Threads: every function may be called from any thread; a store or a
// certificate is used by one thread at a time (certificates are counted,
// so a duplicate may travel to another thread).

#include <cstddef>
#include <cstdint>
#include <string>

namespace kx {

struct pf_cert;
struct pf_cert_store;
struct pf_signed_message;

// Windows' results of the cryptographic calls, as the thread's last error.
enum : uint32_t {
    PF_NTE_BAD_DATA = 0x80090005,
    PF_NTE_BAD_SIGNATURE = 0x80090006,
    PF_NTE_BAD_ALGID = 0x80090008,
    PF_NTE_NO_MEMORY = 0x8009000E,
    PF_CRYPT_E_HASH_VALUE = 0x80091007,
    PF_CRYPT_E_RECIPIENT_NOT_FOUND = 0x8009100B,
    PF_CRYPT_E_SIGNER_NOT_FOUND = 0x8009100E,
    PF_CRYPT_E_NOT_FOUND = 0x80092004,
    PF_CRYPT_E_UNEXPECTED_MSG_TYPE = 0x8009200A,
    PF_CRYPT_E_NO_KEY_PROPERTY = 0x8009200B,
    PF_CRYPT_E_NO_DECRYPT_CERT = 0x8009200C,
    PF_CRYPT_E_NO_SIGNER = 0x8009200E,
    PF_CRYPT_E_ASN1_BADTAG = 0x8009310B,
};

// The error-status bits of a certificate chain, as Windows sets them.
enum : uint32_t {
    PF_CERT_TRUST_IS_NOT_TIME_VALID = 0x1,
    PF_CERT_TRUST_IS_REVOKED = 0x4,
    PF_CERT_TRUST_IS_NOT_SIGNATURE_VALID = 0x8,
    PF_CERT_TRUST_IS_NOT_VALID_FOR_USAGE = 0x10,
    PF_CERT_TRUST_IS_UNTRUSTED_ROOT = 0x20,
    PF_CERT_TRUST_REVOCATION_STATUS_UNKNOWN = 0x40,
    PF_CERT_TRUST_INVALID_EXTENSION = 0x100,
    PF_CERT_TRUST_INVALID_BASIC_CONSTRAINTS = 0x400,
    PF_CERT_TRUST_INVALID_NAME_CONSTRAINTS = 0x800,
    PF_CERT_TRUST_IS_PARTIAL_CHAIN = 0x10000,
};

// --- Stores ---

// Where a system store ("MY", "ROOT", "AddressBook") is read from (UTF-8);
// null or empty restores the default. Other names: false, last error 87.
bool pf_cert_store_location_set(const char* name, const char* path);
// Where the user's own trusted roots are read from; null or empty restores
// the default.
bool pf_cert_user_roots_location_set(const char* path);
// Where the user's own trusted roots are read from (UTF-8, zero-ended, cut
// to size); false (last error 87) without room.
bool pf_cert_user_roots_location_get(char* out, size_t size);
// Where a system store is read from (UTF-8, zero-ended, cut to size);
// false (last error 87) for another name or no room.
bool pf_cert_store_location_get(const char* name, char* out, size_t size);

// The system store by name ("MY", "ROOT", "AddressBook", "Other People",
// ASCII case ignored); null with the last error when it cannot be opened.
[[nodiscard]] pf_cert_store* pf_cert_store_open_system(const char* name);
// An empty store.
[[nodiscard]] pf_cert_store* pf_cert_store_open_memory();
// The certificates carried by CMS signed data (DER); null (last error
// PF_CRYPT_E_ASN1_BADTAG) when the data does not read as such.
[[nodiscard]] pf_cert_store* pf_cert_store_open_pkcs7(const void* data, size_t size);
// A PKCS#12 file's certificates and private key; the password is UTF-8
// (empty and null are both tried as "no password"). Null, last error 86
// for a wrong password, PF_CRYPT_E_ASN1_BADTAG for data that is no PKCS#12.
[[nodiscard]] pf_cert_store* pf_cert_store_import_pfx(const void* data, size_t size, const char* password);
void pf_cert_store_close(pf_cert_store* store);

// The number of certificates, and the one at index (borrowed: valid while
// the store is open; null outside).
size_t pf_cert_store_count(const pf_cert_store* store);
pf_cert* pf_cert_store_at(const pf_cert_store* store, size_t index);
// Adds a counted reference of cert to the store.
bool pf_cert_store_add(pf_cert_store* store, pf_cert* cert);
// The certificate of the store that issued cert (its issuer name and
// signature match), borrowed; null when there is none or cert is
// self-issued.
pf_cert* pf_cert_store_issuer_of(const pf_cert_store* store, const pf_cert* cert);

// --- Certificates ---

// One more reference; released by pf_cert_free. Both take null.
pf_cert* pf_cert_duplicate(pf_cert* cert);
void pf_cert_free(pf_cert* cert);
// Reads a DER or PEM certificate; null when it does not read.
[[nodiscard]] pf_cert* pf_cert_from_bytes(const void* data, size_t size);

// The certificate's DER encoding into out; false (last error 87) without
// one.
bool pf_cert_encoded(const pf_cert* cert, std::string& out);

// The private key that goes with the certificate is at hand.
bool pf_cert_has_private_key(const pf_cert* cert);
// The subject's name entries (every attribute value) hold text, ASCII case
// ignored (Windows' subject-string search); text is UTF-8.
bool pf_cert_subject_contains(const pf_cert* cert, const char* text);
// One of the certificate's e-mail addresses (subject alternative names,
// else the subject's emailAddress) equals address, ASCII case ignored.
bool pf_cert_has_email(const pf_cert* cert, const char* address);

// Kinds of pf_cert_name, Windows' numbers.
enum : int {
    PF_CERT_NAME_EMAIL = 1,          // the first rfc822Name, else emailAddress
    PF_CERT_NAME_ATTR = 3,           // the attribute whose OID is given
    PF_CERT_NAME_SIMPLE_DISPLAY = 4, // CN, else OU, else O, else the e-mail name
};
// The name of the subject (of the issuer with issuer set), UTF-8; empty
// when there is none.
std::string pf_cert_name(const pf_cert* cert, int kind, bool issuer, const char* oid);

// A moment of a certificate's validity, UTC.
struct PfCertTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};
bool pf_cert_not_before(const pf_cert* cert, PfCertTime& out);
bool pf_cert_not_after(const pf_cert* cert, PfCertTime& out);
// The serial number's bytes, most significant first.
std::string pf_cert_serial(const pf_cert* cert);
// The version field (0 for version 1); -1 without a certificate.
int pf_cert_version(const pf_cert* cert);

// Builds the chain of cert up to a certificate of the "ROOT" store, at the
// current time, for S/MIME signing (the emailProtection purpose), taking
// intermediate certificates from extra (may be null). False (last error
// set) when the roots cannot be read; else error_status receives the
// PF_CERT_TRUST_ bits, 0 for a chain that holds.
bool pf_cert_chain_check(const pf_cert* cert, const pf_cert_store* extra, uint32_t& error_status);

// --- CMS messages ---

// Signs data with SHA-256 by signer (which must carry its private key),
// putting the signer and the n certificates of extra into the message.
// detached: the signature alone (the content travels beside it); else the
// content inside. out receives the DER. False with the last error set.
bool pf_crypt_sign(pf_cert* signer, pf_cert* const* extra, size_t n, const void* data, size_t size, bool detached,
                   std::string& out);
// Enveloped data in AES-256-CBC for the n recipients. out receives the DER.
bool pf_crypt_encrypt(pf_cert* const* recipients, size_t n, const void* data, size_t size, std::string& out);
// Decrypts enveloped data with a key of store that the message was
// encrypted for. Old messages in RC2, RC4 or DES read through OpenSSL's
// legacy provider, held in a library context of its own that is used for
// nothing else. False, last error PF_CRYPT_E_NO_DECRYPT_CERT when no key of
// the store fits, PF_CRYPT_E_UNEXPECTED_MSG_TYPE for other data.
bool pf_crypt_decrypt(const pf_cert_store* store, const void* data, size_t size, std::string& out);

// Signed data (DER), read once; null (last error) when it is not CMS
// signed data.
[[nodiscard]] pf_signed_message* pf_signed_open(const void* data, size_t size);
void pf_signed_close(pf_signed_message* message);
// Checks every signer's signature over the content: the detached content
// when given, else the content inside, which out (may be null) receives.
// The signers' certificates are not checked here (pf_cert_chain_check).
// False with the last error: PF_CRYPT_E_NO_SIGNER when there is no signer,
// PF_CRYPT_E_HASH_VALUE when the content does not match, PF_NTE_BAD_SIGNATURE
// for a signature that does not verify, PF_CRYPT_E_SIGNER_NOT_FOUND when a
// signer's certificate is not in the message, PF_NTE_BAD_ALGID for an
// algorithm not at hand.
bool pf_signed_verify(pf_signed_message* message, const void* content, size_t size, std::string* out);
size_t pf_signed_signer_count(const pf_signed_message* message);
// The certificate of the signer at index (known once verified), borrowed;
// null outside.
pf_cert* pf_signed_signer(const pf_signed_message* message, size_t index);
// The size in bytes of the digest the signer at index hashed with (16 MD5,
// 20 SHA-1, 32 SHA-256; known once verified); 0 for a digest not known
// here and outside.
size_t pf_signed_signer_digest_size(const pf_signed_message* message, size_t index);

} // namespace kx
