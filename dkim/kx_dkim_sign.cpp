// DKIM signing: the DKIM_Signer object and the signing engine that
// canonicalises, hashes and signs one message and writes its header.

#include "dkim/kx_dkim_engine.h"

#include "message/kx_email_header.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

namespace kx {

namespace {

// Header lines fold before this column.
constexpr int k_fold_column = 65;

// The fields listed once more than they occur in h=.
const char* const k_over_signed[] = {"From", "Subject", "Date", "To", "Cc", "Reply-To", "Content-Type", "MIME-Version"};

bool blank(const String& s)
{
    for (int i = 0; i < s.length; i++)
        if (!dkim_is_wsp(s.data[i]))
            return false;
    return true;
}

std::string trimmed(const String& s, size_t limit)
{
    std::string out(s.data ? s.data : "", static_cast<size_t>(s.length));
    while (!out.empty() && dkim_is_wsp(out.back()))
        out.pop_back();
    size_t start = 0;
    while (start < out.size() && dkim_is_wsp(out[start]))
        start++;
    out.erase(0, start);
    if (out.size() > limit)
        out.resize(limit);
    return out;
}

evp_md_ctx_st* digest_new(const EVP_MD* md)
{
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (ctx && EVP_DigestInit_ex(ctx, md, nullptr) != 1) {
        EVP_MD_CTX_free(ctx);
        ctx = nullptr;
    }
    return ctx;
}

// The header text being built and the column its last line has reached.
struct HeaderWriter {
    std::string text;
    int column = 0;

    // The blank or the line break before a tag whose name and value take
    // width columns.
    void separator(size_t width)
    {
        if (column + static_cast<int>(width) + 3 > k_fold_column) {
            text += "\r\n\t";
            column = 1;
        } else {
            text += ' ';
            column += 1;
        }
    }
    void tag(const char* name, const std::string& value)
    {
        const size_t name_length = std::strlen(name);
        separator(name_length + value.size());
        text += name;
        text += '=';
        column += static_cast<int>(name_length) + 1;
        text += value;
        column += static_cast<int>(value.size());
        text += ';';
        column += 1;
    }
    // A value folded at break characters (0: anywhere).
    void tag_folded(const char* name, const std::string& value, char break_char)
    {
        const size_t name_length = std::strlen(name);
        separator(name_length);
        text += name;
        text += '=';
        column += static_cast<int>(name_length) + 1;
        fold(value, break_char);
        text += ';';
        column += 1;
    }
    void fold(const std::string& value, char break_char)
    {
        const size_t n = value.size();
        size_t start = 0;
        while (start < n) {
            const long room = k_fold_column - column;
            size_t cut; // the last byte of the piece
            if (static_cast<long>(n - start) < room) {
                cut = n - 1;
            } else if (!break_char) {
                cut = start + static_cast<size_t>(room > 1 ? room : 1) - 1;
            } else {
                long limit = static_cast<long>(start) + room;
                if (limit > static_cast<long>(n) - 1)
                    limit = static_cast<long>(n) - 1;
                long found = -1;
                for (long i = limit; i >= static_cast<long>(start); i--)
                    if (value[static_cast<size_t>(i)] == break_char) {
                        found = i;
                        break;
                    }
                if (found < 0) {
                    // No break in reach: the name stays whole and the line
                    // runs long.
                    const size_t from = limit < static_cast<long>(start) ? start : static_cast<size_t>(limit) + 1;
                    const size_t next = value.find(break_char, from);
                    found = static_cast<long>(next == std::string::npos ? n - 1 : next);
                }
                cut = static_cast<size_t>(found);
            }
            text.append(value, start, cut + 1 - start);
            column += static_cast<int>(cut + 1 - start);
            start = cut + 1;
            if (start < n) {
                text += "\r\n\t";
                column = 1;
            }
        }
    }
};

const char* canonicalization_name(uint32_t c)
{
    switch (c) {
    case 0x00010003: return "simple/relaxed";
    case 0x00030001: return "relaxed";
    case 0x00030003: return "relaxed/relaxed";
    default: return "simple";
    }
}

// The private key of the PEM text; null when none can be read.
EVP_PKEY* private_key_read(const std::string& pem)
{
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    if (!bio)
        return nullptr;
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return key;
}

} // namespace

// --- The signing engine ---

DKIM_SignContext::DKIM_SignContext(const DKIM_Signer& settings)
{
    header_sha1 = digest_new(EVP_sha1());
    header_sha256 = digest_new(EVP_sha256());
    body_sha1 = digest_new(EVP_sha1());
    body_sha256 = digest_new(EVP_sha256());
    const uint32_t c = settings.canonicalization;
    canonicalization = (c == 0x00010001 || c == 0x00010003 || c == 0x00030001 || c == 0x00030003) ? c : 0x00010001;
    body.algorithm = canonicalization & 0xFFFF;
    selector = trimmed(settings.selector, 79);
    if (selector.empty())
        selector = "default";
    domain = trimmed(settings.domain, 255);
    if (settings.expiry > 0) {
        sign_time = static_cast<int64_t>(std::time(nullptr));
        expiry_time = sign_time + settings.expiry;
    }
    hash_choice = settings.hash_choice;
}

DKIM_SignContext::~DKIM_SignContext()
{
    EVP_MD_CTX_free(header_sha1);
    EVP_MD_CTX_free(header_sha256);
    EVP_MD_CTX_free(body_sha1);
    EVP_MD_CTX_free(body_sha256);
}

bool DKIM_SignContext::ok() const { return header_sha1 && header_sha256 && body_sha1 && body_sha256; }

void DKIM_SignContext::header_write(const char* data, size_t length)
{
    if (hash_choice & 2)
        EVP_DigestUpdate(header_sha256, data, length);
    if (hash_choice != 2)
        EVP_DigestUpdate(header_sha1, data, length);
}

void DKIM_SignContext::body_write(const char* data, size_t length)
{
    if (hash_choice & 2)
        EVP_DigestUpdate(body_sha256, data, length);
    if (hash_choice != 2)
        EVP_DigestUpdate(body_sha1, data, length);
}

int DKIM_SignContext::headers_done()
{
    const uint32_t header_algorithm = canonicalization >> 16;
    // The instance hashed last for each name (lower case): repeated names
    // are hashed from the bottom up (RFC 6376 5.4.2).
    std::vector<std::pair<std::string, long>> hashed;
    for (const std::string& line : headers) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const std::string tag = line.substr(0, colon + 1);
        if (dkim_istarts(tag, "X-", 2) || dkim_iequals(tag, "Authentication-Results:") ||
            dkim_iequals(tag, "Return-Path:")) {
            // Trace headers and private extensions change on the way.
            continue;
        }
        header_list += tag;
        std::string lower = tag;
        for (char& ch : lower)
            if (ch >= 'A' && ch <= 'Z')
                ch = static_cast<char>(ch + 32);
        long start = static_cast<long>(headers.size()) - 1;
        std::pair<std::string, long>* memo = nullptr;
        for (auto& h : hashed)
            if (h.first == lower) {
                memo = &h;
                start = h.second - 1;
                break;
            }
        for (long j = start; j >= 0; j--) {
            const std::string& candidate = headers[static_cast<size_t>(j)];
            if (!dkim_istarts(candidate, tag.data(), tag.size()))
                continue;
            std::string canonical = dkim_header_canonicalize(candidate, header_algorithm);
            canonical += "\r\n";
            header_write(canonical.data(), canonical.size());
            if (memo)
                memo->second = j;
            else
                hashed.emplace_back(lower, j);
            break;
        }
    }
    // Over-signing (RFC 6376 8.15): each field a reader shows from one copy
    // is listed once more than it occurs. Every copy is hashed above, so
    // the extra name stands for a field that is absent, and a copy added
    // on the way (a second From above the signed one, a Cc where there was
    // none) breaks the signature instead of being shown as signed.
    for (const char* name : k_over_signed) {
        header_list += name;
        header_list += ':';
    }
    if (!header_list.empty() && header_list.back() == ':')
        header_list.pop_back();
    return 0;
}

int DKIM_SignContext::body_line(const char* text, size_t length, bool final)
{
    body.line(text, length, final, [this](const char* d, size_t n) { body_write(d, n); });
    return 0;
}

int DKIM_SignContext::signature_construct(evp_pkey_st* key, bool sha256, std::string& out)
{
    HeaderWriter w;
    w.text = "DKIM-Signature:";
    w.column = 15;
    w.tag("v", "1");
    w.tag("a", sha256 ? "rsa-sha256" : "rsa-sha1");
    w.tag("c", canonicalization_name(canonicalization));
    w.tag("d", domain);
    w.tag("s", selector);
    if (expiry_time) {
        char number[16];
        std::snprintf(number, sizeof number, "%u", static_cast<unsigned>(sign_time));
        w.tag("t", number);
        std::snprintf(number, sizeof number, "%u", static_cast<unsigned>(expiry_time & 0xFFFFFFFF));
        w.tag("x", number);
    }
    w.tag_folded("h", header_list, ':');

    // Both digests are finished on copies, so a failed attempt leaves the
    // engine as it was.
    EVP_MD_CTX* body_copy = EVP_MD_CTX_new();
    EVP_MD_CTX* header_copy = EVP_MD_CTX_new();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digest_length = 0;
    int code = 0;
    std::vector<unsigned char> signature;
    if (!body_copy || !header_copy || EVP_MD_CTX_copy_ex(body_copy, sha256 ? body_sha256 : body_sha1) != 1 ||
        EVP_DigestFinal_ex(body_copy, digest, &digest_length) != 1 ||
        EVP_MD_CTX_copy_ex(header_copy, sha256 ? header_sha256 : header_sha1) != 1) {
        code = DKIM_OUT_OF_MEMORY;
    } else {
        w.tag_folded("bh", dkim_base64_encode(digest, digest_length), 0);
        if (w.column + 4 > k_fold_column) {
            w.text += "\r\n\t";
            w.column = 1;
        } else {
            w.text += ' ';
            w.column += 1;
        }
        w.text += "b=";
        w.column += 2;
        // The header as it is signed: with an empty b= and no CR LF.
        const std::string hashed = (canonicalization >> 16) == DKIM_CANON_RELAXED
                                       ? dkim_header_canonicalize(w.text, DKIM_CANON_RELAXED)
                                       : w.text;
        EVP_DigestUpdate(header_copy, hashed.data(), hashed.size());
        signature.resize(static_cast<size_t>(EVP_PKEY_get_size(key)));
        unsigned int signature_length = 0;
        if (signature.empty() || EVP_SignFinal(header_copy, signature.data(), &signature_length, key) != 1)
            code = DKIM_BAD_PRIVATE_KEY;
        else
            w.fold(dkim_base64_encode(signature.data(), signature_length), 0);
    }
    EVP_MD_CTX_free(body_copy);
    EVP_MD_CTX_free(header_copy);
    if (code == 0)
        out = std::move(w.text);
    return code;
}

int DKIM_SignContext::signature_get(const std::string& private_key_pem, std::string& out)
{
    if (assembled) {
        out = signature;
        return 0;
    }
    finish();
    body.end([this](const char* d, size_t n) { body_write(d, n); });
    EVP_PKEY* key = private_key_read(private_key_pem);
    if (!key)
        return DKIM_BAD_PRIVATE_KEY;
    // RFC 8301 3.2: verifiers refuse keys under 1024 bits, so a signature
    // made with one would only fail everywhere.
    if (EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA || EVP_PKEY_get_bits(key) < DKIM_KEY_BITS_MIN) {
        EVP_PKEY_free(key);
        return DKIM_BAD_PRIVATE_KEY;
    }
    std::string sha256_text, sha1_text;
    int code = 0;
    if (hash_choice & 2)
        code = signature_construct(key, true, sha256_text);
    if (code == 0 && hash_choice != 2)
        code = signature_construct(key, false, sha1_text);
    EVP_PKEY_free(key);
    if (code != 0)
        return code;
    signature = sha1_text;
    if (!sha1_text.empty() && !sha256_text.empty())
        signature += "\r\n";
    signature += sha256_text;
    assembled = true;
    out = signature;
    return 0;
}

// --- DKIM_Signer: settings and signing ---

DKIM_Signer::DKIM_Signer() = default;

DKIM_Signer::~DKIM_Signer() { release(); }

void DKIM_Signer::release()
{
    if (state == 1 || state == 2)
        delete handle.engine;
    handle = Handle();
    state = 0;
}

void DKIM_Signer::settings_copy(const DKIM_Signer& other)
{
    release();
    canonicalization = other.canonicalization;
    expiry = other.expiry;
    hash_choice = other.hash_choice;
    domain = other.domain;
    selector = other.selector;
    private_key = other.private_key;
}

void DKIM_Signer::clear()
{
    release();
    canonicalization = DKIM_CANON_DEFAULT;
    expiry = 0;
    hash_choice = DKIM_HASH_SHA256;
    domain.free();
    selector.free();
    private_key.free();
    reports.clear();
    verified_domain.clear();
    verified_aligned = false;
}

DKIM_SignContext* DKIM_Signer::sign_context() const
{
    if (handle.magic != DKIM_ENGINE_MAGIC || (handle.kind & 0xFF) != DKIM_ENGINE_SIGN)
        return nullptr;
    return static_cast<DKIM_SignContext*>(handle.engine);
}

DKIM_VerifyContext* DKIM_Signer::verify_context() const
{
    if (handle.magic != DKIM_ENGINE_MAGIC || (handle.kind & 0xFF) != DKIM_ENGINE_VERIFY)
        return nullptr;
    return static_cast<DKIM_VerifyContext*>(handle.engine);
}

int DKIM_Signer::sign_start()
{
    release();
    try {
        DKIM_SignContext* engine = new DKIM_SignContext(*this);
        if (!engine->ok()) {
            delete engine;
            return DKIM_OUT_OF_MEMORY;
        }
        handle.magic = DKIM_ENGINE_MAGIC;
        handle.kind = DKIM_ENGINE_SIGN;
        handle.engine = engine;
        state = 1;
        return 0;
    } catch (const std::bad_alloc&) {
        return DKIM_OUT_OF_MEMORY;
    } catch (...) {
        return DKIM_CRASH;
    }
}

int DKIM_Signer::signature_compute(const char* text, int length, String& out)
{
    if (state != 1)
        return DKIM_BAD_FUNCTION_CALL;
    if (blank(domain) || blank(private_key))
        return DKIM_BAD_PARAMETER;
    DKIM_SignContext* engine = sign_context();
    if (!engine)
        return DKIM_INVALID_CONTEXT;
    try {
        int code = engine->chunk_process(text, length > 0 ? static_cast<size_t>(length) : 0, false);
        if (code != 0)
            return code;
        std::string signature;
        code = engine->signature_get(std::string(private_key.data, static_cast<size_t>(private_key.length)),
                                     signature);
        if (code != 0)
            return code;
        out.set(signature.data(), static_cast<int>(signature.size()));
        out.end_line();
        return 0;
    } catch (const std::bad_alloc&) {
        return DKIM_OUT_OF_MEMORY;
    } catch (...) {
        return DKIM_CRASH;
    }
}

int DKIM_Signer::signature_build(String& signature, String& message)
{
    // An earlier DomainKeys signature stays out of what is signed: it is
    // added above the headers after the fact by the same client.
    int offset = 0;
    String taken = raw_header_line_take(message, "DomainKey-Signature", &offset);
    int code = sign_start();
    if (code == 0)
        code = signature_compute(message.data, message.length, signature);
    if (taken.length > 0)
        message.replace(offset, 0, taken.data, taken.length);
    return code;
}

int DKIM_Signer::sign(String& message)
{
    String signature;
    const int code = signature_build(signature, message);
    if (code == 0)
        message.replace(0, 0, signature.data, signature.length);
    return code;
}

} // namespace kx
