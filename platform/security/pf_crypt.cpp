/*
 * Keeps X.509 certificates in reference-counted objects, gathers them into stores from folders,
 * PEM or DER text, PKCS#12 and PKCS#7 data, and uses them to sign, encrypt, decrypt and verify CMS
 * messages through OpenSSL. A store holds one reference to each of its certificates and drops them
 * when it is closed. A signed message is opened first, then verified, and only then has signers to
 * hand out; whether those are trusted is a separate question, answered by the chain check against
 * the roots. The store locations are shared between threads behind a lock. Error reasons are taken
 * from OpenSSL's queue, so the code empties that queue after its calls to keep old entries out of
 * later results.
 */
#include "platform/security/pf_crypt.h"

#include "platform/fs/pf_folders.h"
#include "platform/runtime/pf_error.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

namespace kx {

// Owns one OpenSSL reference to x509 and one to key, both given back when the last reference to
// this object goes. The count starts at 1 for whoever created it.
struct pf_cert {
    std::atomic<int> references{1};
    X509* x509 = nullptr;
    EVP_PKEY* key = nullptr; // null: no private key at hand
};

// There is no destructor that drops the references: a heap store must go through
// pf_cert_store_close, and a local one must have its certificates freed or moved elsewhere before
// it leaves scope.
struct pf_cert_store {
    std::vector<pf_cert*> certs; // one reference each
};

// Owns cms. The two lists run in parallel, so the same index gives a signer and the size of its
// digest.
struct pf_signed_message {
    CMS_ContentInfo* cms = nullptr;
    std::vector<pf_cert*> signers; // one reference each, filled by verify
    std::vector<size_t> digest_sizes; // each signer's, filled by verify
};

namespace {

// --- Store locations ---

// STORE_USER_ROOT is no store of its own: the user's folder of trusted
// roots, read into "ROOT" beside the system's.
enum StoreKind { STORE_MY, STORE_ROOT, STORE_ADDRESS_BOOK, STORE_USER_ROOT, STORE_KINDS };

// Guards g_location; both the setters and store_location take it.
std::mutex g_location_lock;
std::string g_location[STORE_KINDS]; // empty: the default

// Maps a store name, in any case, to its index in g_location. Null and unknown names give -1,
// which callers must reject before indexing. STORE_USER_ROOT has no name here and is reached only
// through its own location functions.
int store_kind(const char* name)
{
    if (!name)
        return -1;
    if (strcasecmp(name, "MY") == 0)
        return STORE_MY;
    if (strcasecmp(name, "ROOT") == 0)
        return STORE_ROOT;
    if (strcasecmp(name, "AddressBook") == 0 || strcasecmp(name, "Other People") == 0)
        return STORE_ADDRESS_BOOK;
    return -1;
}

// Returns a copy of the path, so the caller can use it after the lock is released while another
// thread sets a new one. Empty means that no data folder could be found.
std::string store_location(int kind)
{
    {
        std::lock_guard<std::mutex> hold(g_location_lock);
        if (!g_location[kind].empty())
            return g_location[kind];
    }
    if (kind == STORE_ROOT)
        return "/etc/ssl/certs/ca-certificates.crt";
    char data[4096];
    if (pf_folder_data(data, sizeof data) == 0)
        return std::string();
    const char* folder = kind == STORE_MY ? "MY" : kind == STORE_USER_ROOT ? "ROOT" : "AddressBook";
    return std::string(data) + "/korvex/certificates/" + folder;
}

// --- Certificates ---

pf_cert* cert_new(X509* x509, EVP_PKEY* key)
{
    pf_cert* cert = new (std::nothrow) pf_cert;
    if (!cert) {
        X509_free(x509);
        EVP_PKEY_free(key);
        return nullptr;
    }
    cert->x509 = x509;
    cert->key = key;
    return cert;
}

// Like cert_new, consumes x509 and key even when it returns false, so callers that ignore the
// result still leak nothing.
bool store_push(pf_cert_store* store, X509* x509, EVP_PKEY* key)
{
    pf_cert* cert = cert_new(x509, key);
    if (!cert)
        return false;
    store->certs.push_back(cert);
    return true;
}

// Converts any ASN.1 string type to UTF-8. A null value, a failed conversion and an empty string
// all come back as an empty string, so callers test for empty only.
std::string asn1_utf8(const ASN1_STRING* value)
{
    unsigned char* text = nullptr;
    const int n = value ? ASN1_STRING_to_UTF8(&text, value) : -1;
    std::string out;
    if (n > 0)
        out.assign(reinterpret_cast<const char*>(text), static_cast<size_t>(n));
    // The buffer was allocated by OpenSSL and needs its matching free; text is still null when
    // nothing was converted, which is allowed.
    OPENSSL_free(text);
    return out;
}

// The lengths must agree first. strncasecmp stops at a zero byte, so without this check a
// certificate value holding "a@b", a zero byte and more text would equal "a@b".
bool ascii_equal_i(const std::string& a, const char* b)
{
    return strlen(b) == a.size() && strncasecmp(a.data(), b, a.size()) == 0;
}

bool ascii_contains_i(const std::string& hay, const char* needle)
{
    const size_t n = strlen(needle);
    if (n == 0)
        return true;
    // Written as i + n <= size because size - n would wrap around for a needle longer than the
    // text. With 5 bytes and a needle of 3, i runs from 0 to 2.
    for (size_t i = 0; i + n <= hay.size(); ++i)
        if (strncasecmp(hay.data() + i, needle, n) == 0)
            return true;
    return false;
}

std::string name_entry(const X509_NAME* name, int nid)
{
    // Searching from -1 starts before the first entry, so the first attribute of that type wins
    // when a name holds several.
    const int i = X509_NAME_get_index_by_NID(name, nid, -1);
    return i < 0 ? std::string() : asn1_utf8(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, i)));
}

// The e-mail addresses of a certificate: the rfc822Names of its subject (or
// issuer) alternative names, then the emailAddress attributes of the name.
std::vector<std::string> cert_emails(const X509* x509, bool issuer)
{
    std::vector<std::string> out;
    // Null when the certificate has no such extension or it does not decode; the loop below tests
    // for that. The decoded list is a new object and is freed after the loop.
    GENERAL_NAMES* names = static_cast<GENERAL_NAMES*>(
        X509_get_ext_d2i(x509, issuer ? NID_issuer_alt_name : NID_subject_alt_name, nullptr, nullptr));
    for (int i = 0; names && i < sk_GENERAL_NAME_num(names); ++i) {
        const GENERAL_NAME* name = sk_GENERAL_NAME_value(names, i);
        if (name->type == GEN_EMAIL) {
            std::string text = asn1_utf8(name->d.rfc822Name);
            if (!text.empty())
                out.push_back(text);
        }
    }
    GENERAL_NAMES_free(names);
    const X509_NAME* dn = issuer ? X509_get_issuer_name(x509) : X509_get_subject_name(x509);
    // Passing the last index back in continues the search behind it, so repeated emailAddress
    // attributes are all collected until -1 ends the loop.
    for (int i = X509_NAME_get_index_by_NID(dn, NID_pkcs9_emailAddress, -1); i >= 0;
         i = X509_NAME_get_index_by_NID(dn, NID_pkcs9_emailAddress, i)) {
        std::string text = asn1_utf8(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(dn, i)));
        if (!text.empty())
            out.push_back(text);
    }
    return out;
}

// Fills out with a UTC time in calendar numbers, and leaves it untouched when the time is missing
// or malformed.
bool cert_time(const ASN1_TIME* time, PfCertTime& out)
{
    struct tm tm;
    if (!time || ASN1_TIME_to_tm(time, &tm) != 1)
        return false;
    // struct tm counts years from 1900 and months from 0: tm_year 131 and tm_mon 2 become 2031 and
    // 3.
    out.year = tm.tm_year + 1900;
    out.month = tm.tm_mon + 1;
    out.day = tm.tm_mday;
    out.hour = tm.tm_hour;
    out.minute = tm.tm_min;
    out.second = tm.tm_sec;
    return true;
}

// --- Files ---

// The whole of a regular file that is no link, opened under folder; its
// owner and mode in st. False (last error) otherwise.
bool file_read_at(int folder, const char* name, std::string& out, struct stat& st)
{
    // O_NOFOLLOW refuses a link as the last path component, and O_NONBLOCK keeps the open from
    // hanging on a FIFO that nobody writes to.
    const int fd = openat(folder, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        pf_last_error_from_errno();
        return false;
    }
    // The checks run on the open descriptor, so they hold for the very file that is read even if
    // the name is replaced meanwhile. Files of 64 MiB or more are refused, which bounds the
    // allocation below.
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size < (64 << 20);
    if (ok) {
        out.resize(static_cast<size_t>(st.st_size));
        size_t done = 0;
        while (ok && done < out.size()) {
            const ssize_t n = read(fd, &out[done], out.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            // Zero bytes before the expected size means the file shrank while being read; a
            // partial certificate file counts as a failure.
            if (n <= 0)
                ok = false;
            else
                done += static_cast<size_t>(n);
        }
    }
    close(fd);
    if (!ok)
        pf_last_error_set(PF_ERROR_INVALID_DATA);
    return ok;
}

bool has_suffix_i(const char* name, const char* suffix)
{
    const size_t n = strlen(name), m = strlen(suffix);
    // The name must be longer than the suffix, so a file called just ".pem" does not match.
    return n > m && strcasecmp(name + n - m, suffix) == 0;
}

// Adds the certificates of a PKCS#12 file (its key with its certificate);
// false when it does not read with the password.
bool pkcs12_add(pf_cert_store* store, const std::string& bytes, const char* password, bool& wrong_password)
{
    wrong_password = false;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
    PKCS12* p12 = d2i_PKCS12(nullptr, &p, static_cast<long>(bytes.size()));
    if (!p12)
        return false;
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    STACK_OF(X509)* chain = nullptr;
    bool ok = false;
    // "No password" is either an empty one or none at all, depending on the
    // program that wrote the file.
    const bool given = password && *password;
    // With a password there is one try. Without one, the empty string is tried first and then a
    // null pointer, which PKCS#12 treats as two different passwords.
    const char* tries[2] = {given ? password : "", nullptr};
    for (int t = 0; t < (given ? 1 : 2) && !ok; ++t) {
        // A MAC that does not match rules this password out before the contents are parsed. A file
        // without a MAC goes straight to the parse, which then decides alone.
        if (PKCS12_mac_present(p12) && PKCS12_verify_mac(p12, tries[t], -1) != 1)
            continue;
        ok = PKCS12_parse(p12, tries[t], &key, &cert, &chain) == 1;
    }
    PKCS12_free(p12);
    ERR_clear_error();
    if (!ok) {
        wrong_password = true;
        return false;
    }
    // The key belongs to this certificate and moves into the store with it; a key that came
    // without a certificate has no place there and is freed.
    if (cert)
        store_push(store, cert, key);
    else
        EVP_PKEY_free(key);
    // Shifting takes each certificate out of the stack together with its reference, so only the
    // emptied stack itself is left to free.
    while (chain && sk_X509_num(chain) > 0)
        store_push(store, sk_X509_shift(chain), nullptr);
    sk_X509_free(chain);
    return true;
}

// Adds the PEM certificates of text, each private key given to the
// certificate it fits; a single DER certificate when there is no PEM.
// key_found tells whether the text held a private key.
void certs_text_add(pf_cert_store* store, const std::string& bytes, bool take_keys, bool& key_found)
{
    key_found = false;
    std::vector<X509*> certs;
    std::vector<EVP_PKEY*> keys;
    // The text is read twice from the start, once for certificates and once for keys, because a
    // PEM read skips blocks of other types and would pass over them for good. This way keys and
    // certificates may stand in any order.
    BIO* bio = BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size()));
    while (bio) {
        X509* x = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
        // The end of the data and a malformed block both end the loop; certificates read before
        // that point are kept.
        if (!x)
            break;
        certs.push_back(x);
    }
    BIO_free(bio);
    bio = BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size()));
    while (bio) {
        // No passphrase callback: an encrypted key is not read.
        EVP_PKEY* k = PEM_read_bio_PrivateKey(bio, nullptr, [](char*, int, int, void*) { return -1; }, nullptr);
        if (!k)
            break;
        keys.push_back(k);
    }
    BIO_free(bio);
    // Running out of PEM blocks leaves an error in the queue although nothing went wrong.
    ERR_clear_error();
    if (certs.empty()) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
        if (X509* x = d2i_X509(nullptr, &p, static_cast<long>(bytes.size())))
            certs.push_back(x);
        ERR_clear_error();
    }
    // Tells what was in the text, whether or not take_keys lets a key be used and whether or not
    // it fits a certificate.
    key_found = !keys.empty();
    for (X509* x : certs) {
        EVP_PKEY* key = nullptr;
        // Keys are held by reference so that a match can be set to null in the list. Each key
        // therefore goes to one certificate at most, and the cleanup below frees just those left
        // over.
        for (EVP_PKEY*& k : keys)
            if (take_keys && k && X509_check_private_key(x, k) == 1) {
                key = k;
                k = nullptr;
                break;
            }
        store_push(store, x, key);
    }
    for (EVP_PKEY* k : keys)
        EVP_PKEY_free(k);
    ERR_clear_error();
}

// Reads every certificate file of a private folder (made when missing).
bool folder_load(pf_cert_store* store, const std::string& path, bool take_keys)
{
    std::string parent = path.substr(0, path.rfind('/'));
    if (!parent.empty()) {
        std::vector<char> buf(parent.begin(), parent.end());
        buf.push_back(0);
        // The path is handed over as a writable, zero-terminated copy. Only the parent is made
        // here; the last folder is left to pf_private_folder.
        if (!pf_make_folders(buf.data())) {
            pf_last_error_from_errno();
            return false;
        }
    }
    if (!pf_private_folder(path.c_str()))
        return false;
    const int folder = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) {
        pf_last_error_from_errno();
        return false;
    }
    // fdopendir takes over the descriptor it gets and closedir closes it, so it gets a duplicate.
    // The original stays open for opening the files relative to this same folder, even if its path
    // is renamed during the loop.
    DIR* dir = fdopendir(dup(folder));
    if (!dir) {
        pf_last_error_from_errno();
        close(folder);
        return false;
    }
    const uid_t me = geteuid();
    while (struct dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.')
            continue;
        const bool pkcs12 = has_suffix_i(name, ".p12") || has_suffix_i(name, ".pfx");
        if (!pkcs12 && !has_suffix_i(name, ".pem") && !has_suffix_i(name, ".crt") && !has_suffix_i(name, ".cer") &&
            !has_suffix_i(name, ".der"))
            continue;
        std::string bytes;
        struct stat st;
        if (!file_read_at(folder, name, bytes, st))
            continue;
        // A private key is taken only from a file no one else can read or
        // replace.
        const bool private_file = st.st_uid == me && (st.st_mode & 077) == 0;
        pf_cert_store part;
        bool key_found = false, wrong_password = false;
        if (pkcs12)
            pkcs12_add(&part, bytes, nullptr, wrong_password);
        else
            certs_text_add(&part, bytes, take_keys, key_found);
        // Certificates are collected in a local store first so that keys can be stripped before
        // they reach the caller's. A certificate stays even when its key is refused.
        for (pf_cert* cert : part.certs) {
            if (cert->key && (!take_keys || !private_file)) {
                EVP_PKEY_free(cert->key);
                cert->key = nullptr;
            }
            store->certs.push_back(cert);
        }
        // The references have moved to store, so the local list must not be used to free them.
        part.certs.clear();
    }
    closedir(dir);
    close(folder);
    return true;
}

// Path may be one bundle file or a directory of certificate files. In a directory, entries that
// are links, unreadable or without a certificate are passed over and the result is still true; a
// single file that cannot be read is a failure.
bool roots_load(pf_cert_store* store, const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        pf_last_error_from_errno();
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        DIR* dir = opendir(path.c_str());
        if (!dir) {
            pf_last_error_from_errno();
            return false;
        }
        // dirfd only lends the descriptor; closedir below closes it.
        const int folder = dirfd(dir);
        while (struct dirent* entry = readdir(dir)) {
            std::string bytes;
            struct stat fst;
            bool key_found = false;
            if (entry->d_name[0] != '.' && file_read_at(folder, entry->d_name, bytes, fst))
                certs_text_add(store, bytes, false, key_found);
        }
        closedir(dir);
        return true;
    }
    std::string bytes;
    if (!file_read_at(AT_FDCWD, path.c_str(), bytes, st))
        return false;
    bool key_found = false;
    certs_text_add(store, bytes, false, key_found);
    return true;
}

// The user's own trusted roots (certificates only, no keys) into store.
// The folder is made when missing; one that is a link, another user's or
// open to others is not read, so that no one else can slip a root in.
void user_roots_add(pf_cert_store* store)
{
    // The user's roots are optional, so whatever goes wrong with them is hidden: the caller's last
    // error is put back and the result of folder_load is not used.
    const uint32_t saved = pf_last_error();
    const std::string path = store_location(STORE_USER_ROOT);
    if (!path.empty())
        folder_load(store, path, false);
    pf_last_error_set(saved);
}

// The system's roots and the user's own; false (last error) when the
// system's cannot be read.
bool all_roots_load(pf_cert_store* store)
{
    if (!roots_load(store, store_location(STORE_ROOT)))
        return false;
    user_roots_add(store);
    return true;
}

// The trusted roots as an X509_STORE; null (last error) when they cannot be
// read.
X509_STORE* roots_x509_store()
{
    const std::string path = store_location(STORE_ROOT);
    X509_STORE* roots = X509_STORE_new();
    if (!roots) {
        pf_last_error_set(PF_ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    struct stat st;
    bool ok = stat(path.c_str(), &st) == 0;
    if (ok && S_ISDIR(st.st_mode)) {
        pf_cert_store list;
        ok = roots_load(&list, path);
        for (pf_cert* cert : list.certs) {
            // X509_STORE_add_cert takes its own reference, so the wrapper can be freed right after
            // it.
            X509_STORE_add_cert(roots, cert->x509);
            pf_cert_free(cert);
        }
        list.certs.clear();
    } else if (ok) {
        ok = X509_STORE_load_file(roots, path.c_str()) == 1;
    }
    // The user's roots only add to a system set that was read; they never stand in for one that
    // was not.
    if (ok) {
        pf_cert_store user;
        user_roots_add(&user);
        for (pf_cert* cert : user.certs) {
            X509_STORE_add_cert(roots, cert->x509);
            pf_cert_free(cert);
        }
        user.certs.clear();
    }
    ERR_clear_error();
    if (!ok) {
        X509_STORE_free(roots);
        pf_last_error_set(PF_ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    return roots;
}

// Translates the one error that OpenSSL reports for a chain into a trust bit, so an expired
// certificate gives only the time bit even if something else is wrong as well. Errors without a
// case of their own become the invalid extension bit, so no failure turns into 0.
uint32_t trust_bits(int error)
{
    switch (error) {
    case X509_V_OK:
        return 0;
    case X509_V_ERR_CERT_NOT_YET_VALID:
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_ERROR_IN_CERT_NOT_BEFORE_FIELD:
    case X509_V_ERR_ERROR_IN_CERT_NOT_AFTER_FIELD:
        return PF_CERT_TRUST_IS_NOT_TIME_VALID;
    case X509_V_ERR_CERT_REVOKED:
        return PF_CERT_TRUST_IS_REVOKED;
    case X509_V_ERR_CERT_SIGNATURE_FAILURE:
    case X509_V_ERR_UNABLE_TO_DECRYPT_CERT_SIGNATURE:
    case X509_V_ERR_UNABLE_TO_DECODE_ISSUER_PUBLIC_KEY:
        return PF_CERT_TRUST_IS_NOT_SIGNATURE_VALID;
    case X509_V_ERR_INVALID_PURPOSE:
        return PF_CERT_TRUST_IS_NOT_VALID_FOR_USAGE;
    // A root that is not among the trusted ones, or an issuer that cannot
    // be found there: the chain ends at no trusted root.
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_CERT_UNTRUSTED:
    case X509_V_ERR_CERT_REJECTED:
        return PF_CERT_TRUST_IS_UNTRUSTED_ROOT;
    case X509_V_ERR_UNABLE_TO_GET_CRL:
        return PF_CERT_TRUST_REVOCATION_STATUS_UNKNOWN;
    case X509_V_ERR_INVALID_CA:
    case X509_V_ERR_PATH_LENGTH_EXCEEDED:
        return PF_CERT_TRUST_INVALID_BASIC_CONSTRAINTS;
    case X509_V_ERR_PERMITTED_VIOLATION:
    case X509_V_ERR_EXCLUDED_VIOLATION:
        return PF_CERT_TRUST_INVALID_NAME_CONSTRAINTS;
    default:
        return PF_CERT_TRUST_INVALID_EXTENSION;
    }
}

// The reason of the failed CMS call, as Windows' result.
uint32_t cms_error(uint32_t fallback)
{
    uint32_t result = fallback;
    unsigned long e;
    while ((e = ERR_get_error()) != 0) {
        const int lib = ERR_GET_LIB(e), reason = ERR_GET_REASON(e);
        if (lib == ERR_LIB_CMS) {
            switch (reason) {
            case CMS_R_CONTENT_VERIFY_ERROR:
                result = PF_CRYPT_E_HASH_VALUE;
                break;
            case CMS_R_VERIFICATION_FAILURE:
                // A changed content can be followed in the queue by the general verification
                // failure. Keeping the hash result preserves the more exact reason: content error,
                // then verification failure, still gives PF_CRYPT_E_HASH_VALUE.
                if (result != PF_CRYPT_E_HASH_VALUE)
                    result = PF_NTE_BAD_SIGNATURE;
                break;
            case CMS_R_NO_SIGNERS:
                result = PF_CRYPT_E_NO_SIGNER;
                break;
            case CMS_R_SIGNER_CERTIFICATE_NOT_FOUND:
                result = PF_CRYPT_E_SIGNER_NOT_FOUND;
                break;
            case CMS_R_NO_MATCHING_RECIPIENT:
                result = PF_CRYPT_E_NO_DECRYPT_CERT;
                break;
            case CMS_R_UNKNOWN_DIGEST_ALGORITHM:
            case CMS_R_UNSUPPORTED_CONTENT_ENCRYPTION_ALGORITHM:
            case CMS_R_UNSUPPORTED_SIGNATURE_ALGORITHM:
            case CMS_R_UNSUPPORTED_KEY_ENCRYPTION_ALGORITHM:
                result = PF_NTE_BAD_ALGID;
                break;
            default:
                break;
            }
        } else if (reason == ERR_R_MALLOC_FAILURE) {
            result = PF_NTE_NO_MEMORY;
        }
    }
    return result;
}

bool bio_take(BIO* bio, std::string& out)
{
    char* data = nullptr;
    // The pointer leads into the BIO's own buffer, so the bytes are copied out before the caller
    // frees the BIO. An empty BIO may give a null pointer, which becomes an empty string.
    const long n = BIO_get_mem_data(bio, &data);
    if (n < 0)
        return false;
    out.assign(data ? data : "", static_cast<size_t>(n));
    return true;
}

// The DER written straight into out, sized first: one buffer, no copy.
bool cms_der(CMS_ContentInfo* cms, std::string& out)
{
    const int n = i2d_CMS_ContentInfo(cms, nullptr);
    if (n <= 0)
        return false;
    out.resize(static_cast<size_t>(n));
    // The encoder moves p past what it writes, so it works on a separate pointer. Getting n again
    // confirms that the second pass filled exactly the space the first one measured.
    unsigned char* p = reinterpret_cast<unsigned char*>(&out[0]);
    return i2d_CMS_ContentInfo(cms, &p) == n;
}

CMS_ContentInfo* cms_read(const void* data, size_t size, OSSL_LIB_CTX* context)
{
    // Lengths go to OpenSSL as signed values, so anything over 2^31 - 1 is refused instead of
    // turning negative in a cast.
    if (!data || size == 0 || size > 0x7fffffff)
        return nullptr;
    const unsigned char* p = static_cast<const unsigned char*>(data);
    CMS_ContentInfo* cms = nullptr;
    if (context) {
        // The algorithms are looked up in the library context the object was created in. The empty
        // object is therefore made in that context first and decoded into, since a plain decode
        // would use the default one.
        cms = CMS_ContentInfo_new_ex(context, nullptr);
        if (!cms)
            return nullptr;
        if (!d2i_CMS_ContentInfo(&cms, &p, static_cast<long>(size))) {
            CMS_ContentInfo_free(cms);
            return nullptr;
        }
        return cms;
    }
    return d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(size));
}

// OpenSSL's legacy provider (RC2, RC4, DES) beside the default one, in a
// library context of its own: only the decryption of old mail reads it, so
// nothing else in the process can pick a legacy algorithm.
OSSL_LIB_CTX* legacy_context()
{
    static std::once_flag once;
    static OSSL_LIB_CTX* context = nullptr;
    // Runs once per process, and its outcome stays: if either provider fails to load, context
    // remains null and later calls return null without another try. A loaded context is kept until
    // the process ends.
    std::call_once(once, [] {
        OSSL_LIB_CTX* c = OSSL_LIB_CTX_new();
        // Loading a provider explicitly turns off OpenSSL's automatic use of the default one, so
        // that has to be loaded by name too; old messages still need its ordinary algorithms.
        if (c && OSSL_PROVIDER_load(c, "legacy") && OSSL_PROVIDER_load(c, "default"))
            context = c;
        ERR_clear_error();
    });
    return context;
}

// The message names the certificate among its recipients.
bool recipient_of(CMS_ContentInfo* cms, X509* x509)
{
    STACK_OF(CMS_RecipientInfo)* infos = CMS_get0_RecipientInfos(cms);
    for (int i = 0; infos && i < sk_CMS_RecipientInfo_num(infos); ++i) {
        CMS_RecipientInfo* info = sk_CMS_RecipientInfo_value(infos, i);
        const int type = CMS_RecipientInfo_type(info);
        // The compare functions return 0 for a match. A key transport entry names one certificate,
        // while a key agreement entry can hold encrypted keys for several, so those are searched
        // one by one.
        if (type == CMS_RECIPINFO_TRANS && CMS_RecipientInfo_ktri_cert_cmp(info, x509) == 0)
            return true;
        if (type == CMS_RECIPINFO_AGREE) {
            STACK_OF(CMS_RecipientEncryptedKey)* keys = CMS_RecipientInfo_kari_get0_reks(info);
            for (int k = 0; keys && k < sk_CMS_RecipientEncryptedKey_num(keys); ++k)
                if (CMS_RecipientEncryptedKey_cert_cmp(sk_CMS_RecipientEncryptedKey_value(keys, k), x509) == 0)
                    return true;
        }
    }
    ERR_clear_error();
    return false;
}

// Tries each certificate in store that has a key and is named by the message, and stops at the
// first that opens it. error distinguishes three outcomes that pf_crypt_decrypt acts on: not an
// enveloped message, no fitting key, or a fitting key that still failed.
bool decrypt_with(const pf_cert_store* store, const void* data, size_t size, OSSL_LIB_CTX* context,
                  std::string& out, uint32_t& error)
{
    CMS_ContentInfo* cms = cms_read(data, size, context);
    if (!cms || OBJ_obj2nid(CMS_get0_type(cms)) != NID_pkcs7_enveloped) {
        CMS_ContentInfo_free(cms);
        ERR_clear_error();
        error = PF_CRYPT_E_UNEXPECTED_MSG_TYPE;
        return false;
    }
    // Holds until a key fits; a store without a usable key leaves the loop with this value.
    error = PF_CRYPT_E_NO_DECRYPT_CERT;
    bool done = false;
    for (const pf_cert* cert : store->certs) {
        if (!cert->key || !recipient_of(cms, cert->x509))
            continue;
        // Each attempt gets its own BIO, so partial output from a failed one cannot end up in
        // front of the real text.
        BIO* bio = BIO_new(BIO_s_mem());
        if (!bio)
            break;
        // The certificate given: only the recipient it names is tried, and a
        // message not meant for this key fails at once.
        if (CMS_decrypt(cms, cert->key, cert->x509, nullptr, bio, CMS_BINARY) == 1) {
            done = bio_take(bio, out);
            BIO_free(bio);
            if (done)
                break;
            continue;
        }
        BIO_free(bio);
        // The key fits the message, yet it did not open: a damaged message,
        // or a cipher this library context lacks.
        error = cms_error(PF_NTE_BAD_DATA);
        // The recipient was already matched above, so this code would be misleading here. It would
        // also make pf_crypt_decrypt skip its second attempt, which is meant for just this case.
        if (error == PF_CRYPT_E_NO_DECRYPT_CERT)
            error = PF_NTE_BAD_DATA;
    }
    CMS_ContentInfo_free(cms);
    ERR_clear_error();
    return done;
}

} // namespace

// --- Stores ---

bool pf_cert_user_roots_location_set(const char* path)
{
    // Null or an empty path brings back the default folder. Stores that are already open keep what
    // they loaded.
    std::lock_guard<std::mutex> hold(g_location_lock);
    g_location[STORE_USER_ROOT] = path ? path : "";
    return true;
}

bool pf_cert_user_roots_location_get(char* out, size_t size)
{
    if (!out || size == 0) {
        pf_last_error_set(87);
        return false;
    }
    const std::string path = store_location(STORE_USER_ROOT);
    // A path that does not fit is cut: 40 bytes into a buffer of 16 leave 15 and the terminating
    // zero. The result is true in that case as well.
    const size_t n = std::min(path.size(), size - 1);
    std::memcpy(out, path.data(), n);
    out[n] = 0;
    return true;
}

bool pf_cert_store_location_get(const char* name, char* out, size_t size)
{
    const int kind = store_kind(name);
    if (kind < 0 || !out || size == 0) {
        pf_last_error_set(87);
        return false;
    }
    // Read after the name check, because store_location uses kind as an index. It gives the
    // default when no path was set.
    const std::string path = store_location(kind);
    const size_t n = std::min(path.size(), size - 1);
    std::memcpy(out, path.data(), n);
    out[n] = 0;
    return true;
}

bool pf_cert_store_location_set(const char* name, const char* path)
{
    const int kind = store_kind(name);
    if (kind < 0) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    std::lock_guard<std::mutex> hold(g_location_lock);
    g_location[kind] = path ? path : "";
    return true;
}

pf_cert_store* pf_cert_store_open_system(const char* name)
{
    const int kind = store_kind(name);
    if (kind < 0) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The location is fixed before loading starts, so a change made meanwhile by another thread
    // cannot mix two folders in one store.
    const std::string path = store_location(kind);
    pf_cert_store* store = new (std::nothrow) pf_cert_store;
    if (!store || path.empty()) {
        delete store;
        if (path.empty())
            pf_last_error_set(PF_ERROR_PATH_NOT_FOUND);
        return nullptr;
    }
    // Only "MY" asks for private keys. "ROOT" is joined from the system's roots and the user's,
    // and the address book is a folder of other people's certificates alone.
    const bool ok = kind == STORE_ROOT ? all_roots_load(store) : folder_load(store, path, kind == STORE_MY);
    if (!ok) {
        // Kept across the cleanup so that the caller sees why loading failed.
        const uint32_t error = pf_last_error();
        pf_cert_store_close(store);
        pf_last_error_set(error);
        return nullptr;
    }
    return store;
}

pf_cert_store* pf_cert_store_open_memory()
{
    return new (std::nothrow) pf_cert_store;
}

pf_cert_store* pf_cert_store_open_pkcs7(const void* data, size_t size)
{
    CMS_ContentInfo* cms = cms_read(data, size, nullptr);
    // Returns a new stack with a reference to each certificate. The loop below moves those
    // references into the store one at a time, and whatever is left when there is no store is
    // freed with the stack.
    STACK_OF(X509)* certs = cms ? CMS_get1_certs(cms) : nullptr;
    if (!cms || OBJ_obj2nid(CMS_get0_type(cms)) != NID_pkcs7_signed) {
        sk_X509_pop_free(certs, X509_free);
        CMS_ContentInfo_free(cms);
        ERR_clear_error();
        pf_last_error_set(PF_CRYPT_E_ASN1_BADTAG);
        return nullptr;
    }
    pf_cert_store* store = new (std::nothrow) pf_cert_store;
    while (store && certs && sk_X509_num(certs) > 0)
        store_push(store, sk_X509_shift(certs), nullptr);
    sk_X509_pop_free(certs, X509_free);
    CMS_ContentInfo_free(cms);
    if (!store)
        pf_last_error_set(PF_ERROR_NOT_ENOUGH_MEMORY);
    return store;
}

pf_cert_store* pf_cert_store_import_pfx(const void* data, size_t size, const char* password)
{
    pf_cert_store* store = new (std::nothrow) pf_cert_store;
    if (!store) {
        pf_last_error_set(PF_ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Null data counts as empty, which then fails the decode below like any other bytes that are
    // not PKCS#12.
    const std::string bytes(static_cast<const char*>(data), data ? size : 0);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
    // A trial decode whose result is thrown away: it separates data of the wrong format from a
    // wrong password, so that a caller can ask for the password again only when that can help.
    PKCS12* probe = d2i_PKCS12(nullptr, &p, static_cast<long>(bytes.size()));
    const bool readable = probe != nullptr;
    PKCS12_free(probe);
    ERR_clear_error();
    if (!readable) {
        delete store;
        pf_last_error_set(PF_CRYPT_E_ASN1_BADTAG);
        return nullptr;
    }
    bool wrong_password = false;
    if (!pkcs12_add(store, bytes, password, wrong_password)) {
        // A plain delete is enough, since pkcs12_add puts nothing into the store when it fails.
        delete store;
        pf_last_error_set(PF_ERROR_INVALID_PASSWORD);
        return nullptr;
    }
    return store;
}

void pf_cert_store_close(pf_cert_store* store)
{
    if (!store)
        return;
    // Drops only the store's references; a certificate that someone duplicated lives on.
    for (pf_cert* cert : store->certs)
        pf_cert_free(cert);
    delete store;
}

size_t pf_cert_store_count(const pf_cert_store* store)
{
    return store ? store->certs.size() : 0;
}

pf_cert* pf_cert_store_at(const pf_cert_store* store, size_t index)
{
    // The pointer is lent, not given: it is valid while the store holds the certificate, and a
    // caller that needs it longer must call pf_cert_duplicate. An index past the end gives null.
    return store && index < store->certs.size() ? store->certs[index] : nullptr;
}

bool pf_cert_store_add(pf_cert_store* store, pf_cert* cert)
{
    if (!store || !cert) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    // The store takes a reference of its own, so the caller keeps and must still free the one it
    // has. Adding the same certificate twice makes two entries.
    store->certs.push_back(pf_cert_duplicate(cert));
    return true;
}

pf_cert* pf_cert_store_issuer_of(const pf_cert_store* store, const pf_cert* cert)
{
    // A self-issued certificate ends its chain, so it has no issuer to look for. A caller that
    // walks upwards stops here instead of finding the same root again and again.
    if (!store || !cert || X509_check_issued(cert->x509, cert->x509) == X509_V_OK)
        return nullptr;
    for (pf_cert* candidate : store->certs)
        if (candidate != cert && X509_check_issued(candidate->x509, cert->x509) == X509_V_OK) {
            EVP_PKEY* key = X509_get0_pubkey(candidate->x509);
            if (key && X509_verify(cert->x509, key) == 1)
                return candidate;
        }
    ERR_clear_error();
    return nullptr;
}

// --- Certificates ---

pf_cert* pf_cert_duplicate(pf_cert* cert)
{
    if (cert)
        cert->references.fetch_add(1, std::memory_order_relaxed);
    return cert;
}

void pf_cert_free(pf_cert* cert)
{
    // fetch_sub returns the count before the subtraction, so 1 means that this was the last
    // reference. The acquire and release order makes the other threads' earlier use of the object
    // complete before it is destroyed.
    if (!cert || cert->references.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    X509_free(cert->x509);
    EVP_PKEY_free(cert->key);
    delete cert;
}

pf_cert* pf_cert_from_bytes(const void* data, size_t size)
{
    pf_cert_store list;
    bool key_found = false;
    certs_text_add(&list, std::string(static_cast<const char*>(data), data ? size : 0), false, key_found);
    pf_cert* first = nullptr;
    // Keeps the first certificate, whose reference passes to the caller, and frees the rest of a
    // bundle. Keys in the data are not taken.
    for (pf_cert* cert : list.certs) {
        if (!first)
            first = cert;
        else
            pf_cert_free(cert);
    }
    list.certs.clear();
    if (!first)
        pf_last_error_set(PF_CRYPT_E_ASN1_BADTAG);
    return first;
}

bool pf_cert_encoded(const pf_cert* cert, std::string& out)
{
    out.clear();
    unsigned char* der = nullptr;
    // Given a null pointer variable, i2d_X509 allocates the buffer itself, which is why it is
    // released with OPENSSL_free afterwards.
    const int n = cert && cert->x509 ? i2d_X509(cert->x509, &der) : -1;
    if (n <= 0) {
        ERR_clear_error();
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    out.assign(reinterpret_cast<const char*>(der), static_cast<size_t>(n));
    OPENSSL_free(der);
    return true;
}

bool pf_cert_has_private_key(const pf_cert* cert)
{
    return cert && cert->key;
}

bool pf_cert_subject_contains(const pf_cert* cert, const char* text)
{
    if (!cert || !text)
        return false;
    // Windows' simple name string: the values of the name, ", " between.
    const X509_NAME* name = X509_get_subject_name(cert->x509);
    std::string simple;
    // The values are joined in the order the name stores them: O=Example, CN=Mail gives "Example,
    // Mail", and the text "mail" is found in it. A search text may also span the separator.
    for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
        if (i > 0)
            simple += ", ";
        simple += asn1_utf8(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, i)));
    }
    return ascii_contains_i(simple, text);
}

bool pf_cert_has_email(const pf_cert* cert, const char* address)
{
    if (!cert || !address || !*address)
        return false;
    // One equal address is enough, and it must agree as a whole, not in part. Letter case is
    // ignored for ASCII only.
    for (const std::string& email : cert_emails(cert->x509, false))
        if (ascii_equal_i(email, address))
            return true;
    return false;
}

std::string pf_cert_name(const pf_cert* cert, int kind, bool issuer, const char* oid)
{
    if (!cert)
        return std::string();
    const X509_NAME* name = issuer ? X509_get_issuer_name(cert->x509) : X509_get_subject_name(cert->x509);
    switch (kind) {
    case PF_CERT_NAME_EMAIL: {
        std::vector<std::string> emails = cert_emails(cert->x509, issuer);
        // Addresses from the alternative names come first in the list, so the emailAddress
        // attribute is returned only when they hold none.
        return emails.empty() ? std::string() : emails[0];
    }
    case PF_CERT_NAME_ATTR: {
        // The 1 admits only the dotted number form, so a name such as "CN" gives no object and the
        // result is empty.
        ASN1_OBJECT* object = oid ? OBJ_txt2obj(oid, 1) : nullptr;
        std::string out;
        if (object) {
            const int i = X509_NAME_get_index_by_OBJ(name, object, -1);
            if (i >= 0)
                out = asn1_utf8(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, i)));
        }
        ASN1_OBJECT_free(object);
        ERR_clear_error();
        return out;
    }
    case PF_CERT_NAME_SIMPLE_DISPLAY: {
        // The first value present wins, in this order: common name, unit, organization. An e-mail
        // address is the last resort for a name that has none of them.
        for (int nid : {NID_commonName, NID_organizationalUnitName, NID_organizationName}) {
            std::string out = name_entry(name, nid);
            if (!out.empty())
                return out;
        }
        std::vector<std::string> emails = cert_emails(cert->x509, issuer);
        return emails.empty() ? std::string() : emails[0];
    }
    default:
        return std::string();
    }
}

bool pf_cert_not_before(const pf_cert* cert, PfCertTime& out)
{
    return cert && cert_time(X509_get0_notBefore(cert->x509), out);
}

bool pf_cert_not_after(const pf_cert* cert, PfCertTime& out)
{
    return cert && cert_time(X509_get0_notAfter(cert->x509), out);
}

std::string pf_cert_serial(const pf_cert* cert)
{
    std::string out;
    const ASN1_INTEGER* serial = cert ? X509_get0_serialNumber(cert->x509) : nullptr;
    // The bytes are raw and most significant first, so the serial 256 gives the two bytes 01 00.
    // They may contain zeros, and the string's length has to be used.
    if (serial)
        out.assign(reinterpret_cast<const char*>(ASN1_STRING_get0_data(serial)),
                   static_cast<size_t>(ASN1_STRING_length(serial)));
    return out;
}

int pf_cert_version(const pf_cert* cert)
{
    // The number is the encoded one, which starts at 0: a version 3 certificate gives 2.
    return cert ? static_cast<int>(X509_get_version(cert->x509)) : -1;
}

// The return value says whether the check could be carried out, and error_status what it found. A
// caller must look at both: true with a status other than 0 is a chain that failed.
bool pf_cert_chain_check(const pf_cert* cert, const pf_cert_store* extra, uint32_t& error_status)
{
    error_status = 0;
    if (!cert) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    X509_STORE* roots = roots_x509_store();
    if (!roots)
        return false;
    // These certificates only help to build the path and gain no trust by being here. The stack
    // borrows them without references, so extra must stay open during the call and the stack is
    // freed without its contents.
    STACK_OF(X509)* untrusted = sk_X509_new_null();
    for (size_t i = 0; extra && untrusted && i < extra->certs.size(); ++i)
        sk_X509_push(untrusted, extra->certs[i]->x509);
    X509_STORE_CTX* context = X509_STORE_CTX_new();
    bool ok = context && untrusted && X509_STORE_CTX_init(context, roots, cert->x509, untrusted) == 1 &&
              X509_STORE_CTX_set_purpose(context, X509_PURPOSE_SMIME_SIGN) == 1;
    if (ok && X509_verify_cert(context) != 1)
        error_status = trust_bits(X509_STORE_CTX_get_error(context));
    // The context refers to the stack and the roots, so it goes before them.
    X509_STORE_CTX_free(context);
    sk_X509_free(untrusted);
    X509_STORE_free(roots);
    ERR_clear_error();
    if (!ok)
        pf_last_error_set(PF_ERROR_NOT_ENOUGH_MEMORY);
    return ok;
}

// --- CMS messages ---

bool pf_crypt_sign(pf_cert* signer, pf_cert* const* extra, size_t n, const void* data, size_t size, bool detached,
                   std::string& out)
{
    if (!signer || !signer->key || size > 0x7fffffff) {
        // A signer without a key gets an error of its own, so a caller can tell a certificate that
        // cannot sign from a wrong argument.
        pf_last_error_set(signer && !signer->key ? uint32_t{PF_CRYPT_E_NO_KEY_PROPERTY} : uint32_t{PF_ERROR_INVALID_PARAMETER});
        return false;
    }
    // Binary: the caller hands canonical text (CR LF) and it is signed as it
    // stands.
    const unsigned flags = CMS_BINARY | CMS_PARTIAL | (detached ? CMS_DETACHED : 0u);
    // The BIO reads the caller's memory without copying it. It refuses a null pointer, so empty
    // input is replaced by an empty string and can still be signed.
    BIO* in = BIO_new_mem_buf(size ? data : "", static_cast<int>(size));
    STACK_OF(X509)* certs = sk_X509_new_null();
    for (size_t i = 0; certs && i < n; ++i)
        if (extra[i])
            sk_X509_push(certs, extra[i]->x509);
    // CMS_PARTIAL leaves the message unfinished, because the signer is added separately to choose
    // SHA-256 as its digest. CMS_final then reads the content and makes the signature, so it must
    // come after the signer and before the encoding.
    CMS_ContentInfo* cms = in && certs ? CMS_sign(nullptr, nullptr, certs, nullptr, flags) : nullptr;
    bool ok = cms && CMS_add1_signer(cms, signer->x509, signer->key, EVP_sha256(), flags) &&
              CMS_final(cms, in, nullptr, flags) == 1 && cms_der(cms, out);
    if (!ok)
        pf_last_error_set(cms_error(PF_NTE_BAD_DATA));
    CMS_ContentInfo_free(cms);
    sk_X509_free(certs);
    BIO_free(in);
    ERR_clear_error();
    return ok;
}

bool pf_crypt_encrypt(pf_cert* const* recipients, size_t n, const void* data, size_t size, std::string& out)
{
    if (n == 0 || size > 0x7fffffff) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    BIO* in = BIO_new_mem_buf(size ? data : "", static_cast<int>(size));
    STACK_OF(X509)* certs = sk_X509_new_null();
    // The pointers are lent to the stack, which is later freed without freeing the certificates.
    for (size_t i = 0; certs && i < n; ++i)
        if (recipients[i])
            sk_X509_push(certs, recipients[i]->x509);
    // The content is encrypted once, with AES-256 in CBC mode, and its key is wrapped for each
    // certificate in the stack. Any one of these recipients can open the message alone.
    CMS_ContentInfo* cms = in && certs ? CMS_encrypt(certs, in, EVP_aes_256_cbc(), CMS_BINARY) : nullptr;
    const bool ok = cms && cms_der(cms, out);
    if (!ok)
        pf_last_error_set(cms_error(PF_NTE_BAD_DATA));
    CMS_ContentInfo_free(cms);
    sk_X509_free(certs);
    BIO_free(in);
    ERR_clear_error();
    return ok;
}

bool pf_crypt_decrypt(const pf_cert_store* store, const void* data, size_t size, std::string& out)
{
    if (!store) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    // The default library context goes first, so a message reaches the legacy algorithms only when
    // its key fits but the ordinary attempt failed.
    uint32_t error = 0;
    if (decrypt_with(store, data, size, nullptr, out, error))
        return true;
    // A key that fits but a cipher the default provider lacks: old mail.
    if (error != PF_CRYPT_E_UNEXPECTED_MSG_TYPE && error != PF_CRYPT_E_NO_DECRYPT_CERT) {
        if (OSSL_LIB_CTX* legacy = legacy_context()) {
            uint32_t legacy_error = 0;
            if (decrypt_with(store, data, size, legacy, out, legacy_error))
                return true;
        }
    }
    // The first attempt's reason is reported, not that of the legacy retry, which is dropped.
    pf_last_error_set(error);
    return false;
}

// Only decodes the message and checks that it is of the signed type; no signature is tested until
// pf_signed_verify runs.
pf_signed_message* pf_signed_open(const void* data, size_t size)
{
    CMS_ContentInfo* cms = cms_read(data, size, nullptr);
    if (!cms || OBJ_obj2nid(CMS_get0_type(cms)) != NID_pkcs7_signed) {
        CMS_ContentInfo_free(cms);
        ERR_clear_error();
        pf_last_error_set(cms ? PF_CRYPT_E_UNEXPECTED_MSG_TYPE : PF_CRYPT_E_ASN1_BADTAG);
        return nullptr;
    }
    pf_signed_message* message = new (std::nothrow) pf_signed_message;
    if (!message) {
        CMS_ContentInfo_free(cms);
        pf_last_error_set(PF_ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // The message now owns cms, and pf_signed_close frees it.
    message->cms = cms;
    return message;
}

void pf_signed_close(pf_signed_message* message)
{
    if (!message)
        return;
    for (pf_cert* cert : message->signers)
        pf_cert_free(cert);
    CMS_ContentInfo_free(message->cms);
    delete message;
}

// Checks the signatures over content, or over the text inside the message when content is null,
// and then lists the signers. out, which may be null, receives the text that was covered by the
// signatures.
bool pf_signed_verify(pf_signed_message* message, const void* content, size_t size, std::string* out)
{
    if (!message || size > 0x7fffffff) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    // Results of an earlier call are dropped first, so signers from a verification that passed
    // cannot remain after one that fails. Pointers lent out by pf_signed_signer end here unless
    // they were duplicated.
    for (pf_cert* cert : message->signers)
        pf_cert_free(cert);
    message->signers.clear();
    message->digest_sizes.clear();
    STACK_OF(CMS_SignerInfo)* infos = CMS_get0_SignerInfos(message->cms);
    if (!infos || sk_CMS_SignerInfo_num(infos) == 0) {
        ERR_clear_error();
        pf_last_error_set(PF_CRYPT_E_NO_SIGNER);
        return false;
    }
    // Content that is present but empty is still detached content: the test is on the pointer, not
    // on the size.
    BIO* detached = content ? BIO_new_mem_buf(size ? content : "", static_cast<int>(size)) : nullptr;
    BIO* sink = BIO_new(BIO_s_mem());
    // The signatures alone: whose certificates are trusted is the chain
    // check's question, asked of each signer afterwards.
    const unsigned flags = CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY;
    // No extra certificates are passed, so the signers' own must be inside the message. This call
    // also attaches them to the signer entries, which the loop below depends on.
    bool ok = sink && (!content || detached) && CMS_verify(message->cms, nullptr, nullptr, detached, sink, flags) == 1;
    if (ok && out)
        ok = bio_take(sink, *out);
    if (ok) {
        // Each signer's certificate and digest, read from its own signer
        // information so that the two stay paired by index.
        for (int i = 0; i < sk_CMS_SignerInfo_num(infos); ++i) {
            X509* x = nullptr;
            X509_ALGOR* digest = nullptr;
            CMS_SignerInfo_get0_algs(sk_CMS_SignerInfo_value(infos, i), nullptr, &x, &digest, nullptr);
            const EVP_MD* md = digest ? EVP_get_digestbyobj(digest->algorithm) : nullptr;
            const int digest_size = md ? EVP_MD_get_size(md) : 0;
            // The certificate is only borrowed from the message, so a reference is added for
            // cert_new to take over. The signer thus stays usable after the message is closed if
            // the caller duplicated it.
            pf_cert* cert = x && X509_up_ref(x) == 1 ? cert_new(x, nullptr) : nullptr;
            if (!cert) {
                ok = false;
                pf_last_error_set(x ? uint32_t{PF_ERROR_NOT_ENOUGH_MEMORY} : uint32_t{PF_CRYPT_E_SIGNER_NOT_FOUND});
                break;
            }
            message->signers.push_back(cert);
            // An unknown digest is recorded as 0 instead of being left out, which would shift the
            // indexes of the signers after it.
            message->digest_sizes.push_back(digest_size > 0 ? static_cast<size_t>(digest_size) : 0);
        }
    } else {
        pf_last_error_set(cms_error(PF_NTE_BAD_SIGNATURE));
    }
    BIO_free(detached);
    BIO_free(sink);
    ERR_clear_error();
    return ok;
}

size_t pf_signed_signer_count(const pf_signed_message* message)
{
    if (!message)
        return 0;
    // Counted from the message itself, so it is right before verification too, when
    // pf_signed_signer still returns null for every index.
    const STACK_OF(CMS_SignerInfo)* infos = CMS_get0_SignerInfos(message->cms);
    return infos ? static_cast<size_t>(sk_CMS_SignerInfo_num(infos)) : 0;
}

pf_cert* pf_signed_signer(const pf_signed_message* message, size_t index)
{
    // Lent from the message's list, like a certificate from a store: the caller must not free it.
    return message && index < message->signers.size() ? message->signers[index] : nullptr;
}

size_t pf_signed_signer_digest_size(const pf_signed_message* message, size_t index)
{
    return message && index < message->digest_sizes.size() ? message->digest_sizes[index] : 0;
}

} // namespace kx
