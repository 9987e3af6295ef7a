#pragma once
// S/MIME: signing and encrypting a finished message before it is sent, and
// verifying and decrypting a received one, over the certificate layer of
// platform/security/pf_crypt.
//
// Every operation answers with a status code (SmimeStatus); callers show
// smime_status_text. None throws, and none keeps state between messages:
// stores and certificates live in their holders for one operation.
//
// What the received side calls good: some signer whose signature verifies
// with a digest of SHA-224 strength or more (MD5 and SHA-1 give 6), whose
// certificate chains to a trusted root for e-mail protection at the
// current time, and one of whose addresses is the From address. Anything
// short of that, a message with no signer included, is an error code, and
// signer_address then tells the caller whose certificate it was. Only a
// caller that names the signer to the reader (report_other_signer) takes a
// signature that holds in everything but the address as 0, with the
// signer's address to show beside it. What is
// shown is what was verified: a multipart/signed with more than its two
// parts is refused (12), and the signed content comes back as a message
// of its own.
//
// Outgoing encryption is AES-256-CBC (RFC 8551) for every recipient of the
// envelope and for the sender, so the sender can read the copy kept; a
// recipient without a certificate is named, never silently left out.
//
// Threads: operations run on their caller's thread (the sender's worker, the
// viewer); holders are used by one thread at a time.

#include "core/containers/kx_containers.h"
#include "core/string/kx_string.h"

#include <cstdint>

namespace kx {

class CrackedEmail;
class DateTime;
struct pf_cert;
struct pf_cert_store;

enum SmimeStatus : uint32_t {
    SMIME_OK = 0,
    SMIME_STATUS_NULL = 1,
    SMIME_UNKNOWN_ERROR = 2,
    SMIME_NOT_SIGNED = 3,
    SMIME_NOT_SUPPORTED = 4,
    SMIME_CONTENT_MISMATCH = 5,
    SMIME_UNKNOWN_ALGORITHM = 6,
    SMIME_SIGNATURE_INVALID = 7,
    SMIME_OUT_OF_MEMORY = 8,
    SMIME_INVALID_PARAMETER = 9,
    SMIME_KEY_IN_USE = 10,
    SMIME_PROVIDER_UPGRADE = 11,
    SMIME_NOT_MIME = 12,
    SMIME_CERTIFICATE_NOT_FOUND = 13,
    SMIME_SIGNING_FAILED = 14,
    SMIME_ENCRYPTION_FAILED = 15,
    SMIME_NO_SIGNER_CERTIFICATE = 16,
    SMIME_NO_RECIPIENT_CERTIFICATE = 17,
    SMIME_CERTIFICATE_EXPIRED = 18,
    SMIME_UNTRUSTED_ROOT = 19,
    SMIME_NO_CHAIN = 20,
    SMIME_REVOKED = 21,
    SMIME_CHAIN_INVALID = 22,
    SMIME_REVOCATION_UNKNOWN = 23,
    SMIME_DISTRUSTED = 24,
    SMIME_TRUST_LIST_INVALID = 25,
    SMIME_STORE_FAILED = 26,
    SMIME_NO_ATTACHED_SIGNATURE = 27,
};

// Flags of smime_build and smime_crypt_entity.
enum : uint32_t {
    SMIME_FLAG_NO_SIGN = 1,
    SMIME_FLAG_NO_ENCRYPT = 2,
    SMIME_FLAG_OPAQUE = 4,           // application/pkcs7-mime instead of multipart/signed
    SMIME_FLAG_ENCRYPT_REQUIRED = 8, // for the sender: a message that cannot be encrypted is not sent
};

// The text of a status code; any other code gives "An unknown error
// occurred.".
const char* smime_status_text(uint32_t code);
// A system error or a cryptographic result (the last error of a failed
// call) as a status code.
uint32_t smime_error_code(uint32_t error);

class SmimeStore;

// Holds one certificate (or none) and releases it when replaced or
// destroyed.
class SmimeCertificate {
public:
    SmimeCertificate() = default;
    ~SmimeCertificate() { reset(); }
    SmimeCertificate(const SmimeCertificate&) = delete;
    SmimeCertificate& operator=(const SmimeCertificate&) = delete;

    pf_cert* get() const { return m_cert; }
    bool empty() const { return m_cert == nullptr; }
    // Takes over one reference of cert (null empties).
    void set(pf_cert* cert);
    void reset() { set(nullptr); }

    // The simple display name (CN, else OU, else O, else the e-mail name)
    // and the e-mail name, in the ANSI code page and as UTF-16; empty when
    // there is none.
    String display_name() const;
    String display_name_w() const;
    String email() const;
    String email_w() const;
    // The issuer's CN, O, C, L and ST, UTF-16.
    String issuer_name_w() const;
    String issuer_organization_w() const;
    String issuer_country_w() const;
    String issuer_city_w() const;
    String issuer_province_w() const;
    // NotBefore and NotAfter in local time; false without a certificate.
    bool valid_from(DateTime& out) const;
    bool valid_to(DateTime& out) const;
    // The serial number, most significant byte first, "%02X" each.
    String serial_hex() const;
    String serial_hex_w() const;
    // The version field plus 1; 0 without a certificate.
    int version() const;
    // Enumeration: the first certificate of the store, then each next one
    // on every call; false (holder empty) after the last.
    bool next_in(const SmimeStore& store);

private:
    pf_cert* m_cert = nullptr;
    size_t m_next = 0;
};

// Holds one certificate store (or none) and closes it when replaced or
// destroyed.
class SmimeStore {
public:
    SmimeStore() = default;
    ~SmimeStore() { reset(); }
    SmimeStore(const SmimeStore&) = delete;
    SmimeStore& operator=(const SmimeStore&) = delete;

    pf_cert_store* get() const { return m_store; }
    bool is_open() const { return m_store != nullptr; }
    void set(pf_cert_store* store);
    void reset() { set(nullptr); }

    // The user's own certificates with their keys ("MY").
    bool open_my();
    // The certificates mail can be encrypted for: the user's own and the
    // address book's ("MY" and "AddressBook").
    bool open_recipients();
    // The certificates carried by CMS signed data.
    bool open_pkcs7(const String& bytes);
    // A PKCS#12 file's contents, password in UTF-16.
    bool import_pfx(const String& bytes, const String& password_w);
    // import_pfx of a file (UTF-16 path); false when it cannot be read.
    bool load_pfx(const String& path_w, const String& password_w);

private:
    pf_cert_store* m_store = nullptr;
};

// The certificate whose subject name holds name (ASCII case ignored): of
// the matches, one valid already is preferred, the latest NotAfter among
// them winning (the first on a tie); else the first match. False when none
// matched.
bool smime_certificate_find(const SmimeStore& store, const String& name, SmimeCertificate& out);
// The same choice among the certificates made out to the e-mail address
// exactly (ASCII case ignored): a look-up by address never takes a
// certificate of another address that merely contains it.
bool smime_address_certificate_find(const SmimeStore& store, const String& address, SmimeCertificate& out);
// The first of the store's first 32 certificates that has its private key,
// else the first certificate; false for an empty store.
bool smime_first_private_key_certificate(const SmimeStore& store, SmimeCertificate& out);

// Turns a finished MIME message (header block, empty line, body) into a
// signed and/or encrypted one in out (left untouched on failure). flags:
// SMIME_FLAG_*. signer_name: the subject name of the signing certificate
// (empty: the store's first with a key). The holders may come open or
// filled, or be null; what is opened here is released at the end.
// recipients: the envelope's addresses; null takes To, Cc and Bcc of the
// message. Encryption is for every recipient and the sender (the signer's
// certificate, else the From address's). 17 when a certificate is missing,
// with missing (optional) receiving the addresses without one, ", "
// between; when the message was signed first, out then holds the signed
// message, which can still go out signed.
uint32_t smime_build(String& out, const String& signer_name, const String& message_text, uint32_t flags,
                     SmimeStore* signing_store, SmimeStore* recipient_store, SmimeCertificate* signer,
                     const Container<String>* recipients = nullptr, String* missing = nullptr);
// The cryptographic step of smime_build on one MIME entity: the detached
// signature or opaque signed data (DER), or the enveloped data for the
// recipients (lower-cased bare addresses) and the sender.
uint32_t smime_crypt_entity(String& out, const Container<String>& recipients, const String& sender_address,
                            const String& entity, uint32_t flags, SmimeStore* recipient_store, SmimeStore* signing_store,
                            SmimeCertificate* signer, String* missing = nullptr);

// For a raw received message whose Content-Type is application/pkcs7-mime
// (or x-pkcs7-mime) with smime-type enveloped-data or signed-data:
// smime_process_text; 27 for any other message.
uint32_t smime_check_opaque(const String& message_text, String& out_text);
// Parses the message and runs smime_process; 12 when the text is empty or
// does not parse. signer_address (optional) is first set to the From
// address when empty.
uint32_t smime_process_text(const String& message_text, String& out_text, String* out_signature,
                            String* signer_address, bool report_other_signer = false);
// Verifies a signed message (multipart/signed or opaque signed data) or
// decrypts an encrypted one and processes what it held. out_text receives
// the content whose signature checked out (an opaque message's content,
// the first part of a multipart/signed as verified) or the decrypted
// content, as a complete message (the outer header block in front): the
// text to show. out_signature (optional) the detached signature's bytes.
// signer_address: in, the From address; out, empty when the signer is the
// sender, else the signer certificate's address. was_encrypted (optional)
// tells whether a layer was decrypted. report_other_signer: a signature
// that holds but was made by another address than the sender's gives 0
// with that address in signer_address, for a caller that shows it (a
// signer with the sender's address still comes first; one without any
// address never counts); without it such a signature is 7.
uint32_t smime_process(const CrackedEmail& message, const String& message_text, String& out_text,
                       String* out_signature, String* signer_address, bool* was_encrypted,
                       bool report_other_signer = false);
// The trust and address check of a verified signer: its chain to a trusted
// root for e-mail protection, then its address against signer_address (see
// smime_process). signature_bytes: the CMS signed data.
uint32_t smime_chain_check(const SmimeCertificate& signer, const String& signature_bytes, String* signer_address);

} // namespace kx
