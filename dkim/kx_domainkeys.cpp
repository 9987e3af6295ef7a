// DomainKeys (RFC 4870): the byte-by-byte engine and DomainKeys_Signer.

#include "dkim/kx_domainkeys.h"

#include "dkim/kx_dkim.h"
#include "dkim/kx_dkim_engine.h"
#include "message/kx_email_header.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

namespace kx {

namespace {

constexpr uint32_t k_magic = 0x59454B44; // "DKEY"
std::mutex g_domainkeys_lock;

} // namespace

struct DomainKeys_Library {
    const EVP_MD* md = nullptr;
};

struct DomainKeys_Context {
    uint32_t magic = k_magic;
    EVP_MD_CTX* md = nullptr;
    int mode = 0; // 0 signing, 3 verifying before the signature, 1 after it
    bool in_headers = true;
    std::string headers;    // each header ended by a zero byte
    size_t line_bytes = 1;  // bytes stored on the current line
    size_t signed_start = 0;
    std::string from, sender, early_sender;
    bool from_set = false, sender_set = false, early_sender_set = false;
    std::string signature_header, sig_d, sig_s, sig_b;
    int canonicalization = 1;
    int held_breaks = 0;
    bool has_h = false;
    std::string h;
    char last = 0;
    std::string hash_buffer;

    ~DomainKeys_Context() { EVP_MD_CTX_free(md); }

    void hash_flush()
    {
        if (!hash_buffer.empty())
            EVP_DigestUpdate(md, hash_buffer.data(), hash_buffer.size());
        hash_buffer.clear();
    }
    void hash_emit(char c)
    {
        hash_buffer += c;
        if (hash_buffer.size() > 1022)
            hash_flush();
    }
    // Line breaks are held until another byte follows, so empty lines at
    // the end never reach the digest; nofws drops blanks and tabs.
    void domainkeys_hash_byte(char c)
    {
        if (canonicalization == 1 && (c == ' ' || c == '\t'))
            return;
        if (c == '\r' && held_breaks % 2 == 0) {
            held_breaks++;
            return;
        }
        if (c == '\n' && held_breaks % 2 == 1) {
            held_breaks++;
            return;
        }
        for (int i = 0; i < held_breaks / 2; i++) {
            hash_emit('\r');
            hash_emit('\n');
        }
        if (held_breaks % 2 == 1 && canonicalization == 0)
            hash_emit('\r');
        held_breaks = 0;
        hash_emit(c);
    }

    // The address that speaks for the message.
    const std::string* address() const
    {
        if (sender_set)
            return &sender;
        if (mode == 3 && early_sender_set)
            return &early_sender;
        return from_set ? &from : nullptr;
    }

    int domainkeys_headers_process();
    int listed_headers_hash();
};

namespace {

// The address of a From or Sender value: comments dropped, quotes undone,
// the last address of a list, the part inside angle brackets. False on an
// unbalanced comment or quote, or a result without '@'.
bool domainkeys_address_parse(const std::string& value, std::string& out)
{
    std::string first;
    int depth = 0;
    bool quoted = false;
    for (size_t i = 0; i < value.size(); i++) {
        const char c = value[i];
        if (c == '\\' && i + 1 < value.size()) {
            if (!depth) {
                first += c;
                first += value[i + 1];
            }
            i++;
            continue;
        }
        if (quoted) {
            if (c == '"')
                quoted = false;
            else
                first += c;
            continue;
        }
        if (c == '(') {
            depth++;
        } else if (c == ')') {
            if (depth == 0)
                return false;
            depth--;
        } else if (depth) {
            continue;
        } else if (c == '"') {
            quoted = true;
        } else if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
            first += c;
        }
    }
    if (depth || quoted)
        return false;
    out.clear();
    bool angle = false;
    for (size_t i = 0; i < first.size(); i++) {
        const char c = first[i];
        if (c == '\\' && i + 1 < first.size()) {
            out += c;
            out += first[++i];
        } else if (c == '<' || c == ',' || c == ':') {
            out.clear();
            angle = c == '<';
        } else if ((c == '>' && angle) || c == ';') {
            break;
        } else {
            out += c;
        }
    }
    return out.empty() || out.find('@') != std::string::npos;
}

bool usable(const std::string* address)
{
    if (!address || address->empty() || (*address)[0] == '@')
        return false;
    const size_t at = address->find('@');
    return at != std::string::npos && at + 1 < address->size();
}

// Single-letter tags; values with every blank and line break removed.
bool domainkeys_tags_parse(const std::string& text, const char* wanted, std::string* values, bool* present)
{
    const size_t count = std::strlen(wanted);
    for (size_t k = 0; k < count; k++)
        present[k] = false;
    size_t i = 0;
    const size_t n = text.size();
    for (;;) {
        while (i < n && dkim_is_wsp(text[i]))
            i++;
        if (i >= n)
            return true;
        const char name = text[i];
        if (name < 'a' || name > 'z')
            return false;
        i++;
        while (i < n && dkim_is_wsp(text[i]))
            i++;
        if (i >= n || text[i] != '=')
            return false;
        i++;
        std::string value;
        while (i < n && text[i] != ';') {
            if (!dkim_is_wsp(text[i]))
                value += text[i];
            i++;
        }
        const char* slot = std::strchr(wanted, name);
        if (slot) {
            const size_t k = static_cast<size_t>(slot - wanted);
            if (present[k])
                return false;
            present[k] = true;
            values[k] = value;
        }
        if (i < n)
            i++;
    }
}

// The key record of selector and domain; a failed look-up reads as the
// record "e=temp;" (time-out) or "e=perm;" (anything else).
std::string domainkeys_key_lookup(const std::string& selector, const std::string& domain)
{
    const int n = std::snprintf(nullptr, 0, "%s._domainkey.%s", selector.c_str(), domain.c_str());
    std::string query(static_cast<size_t>(n > 0 ? n : 0) + 1, '\0');
    std::snprintf(query.data(), query.size(), "%s._domainkey.%s", selector.c_str(), domain.c_str());
    query.pop_back();
    String name, record;
    name.set(query.data(), static_cast<int>(query.size()));
    const int found = dkim_dns_txt_get(name, record);
    if (found == 1)
        return "e=temp;";
    if (found != 0)
        return "e=perm;";
    return std::string(record.data ? record.data : "", static_cast<size_t>(record.length));
}

std::string lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return s;
}

} // namespace

int DomainKeys_Context::domainkeys_headers_process()
{
    const bool verifying = mode != 0;
    size_t i = 0;
    const size_t n = headers.size();
    while (i < n) {
        size_t end = headers.find('\0', i);
        if (end == std::string::npos)
            end = n;
        const std::string header = headers.substr(i, end - i);
        if (dkim_istarts(header, "From:", 5)) {
            if (from_set || !domainkeys_address_parse(header.substr(5), from))
                return DK_INVALID_SYNTAX;
            from_set = true;
        } else if (dkim_istarts(header, "Sender:", 7)) {
            std::string address;
            if (mode == 3) {
                if (!early_sender_set) {
                    if (!domainkeys_address_parse(header.substr(7), address))
                        return DK_INVALID_SYNTAX;
                    early_sender = address;
                    early_sender_set = true;
                }
            } else {
                if (sender_set || !domainkeys_address_parse(header.substr(7), address))
                    return DK_INVALID_SYNTAX;
                sender = address;
                sender_set = true;
            }
        } else if (dkim_istarts(header, "DomainKey-Signature:", 20)) {
            if (mode == 0 && !sender_set)
                return DK_INVALID_SYNTAX;
            if (verifying && signature_header.empty()) {
                signature_header = header;
                std::string v[7];
                bool present[7];
                if (!domainkeys_tags_parse(header.substr(20), "dsbchqa", v, present))
                    return DK_INVALID_SYNTAX;
                if (!present[0] || !present[1] || !present[2])
                    return DK_NO_SIGNATURE;
                sig_d = v[0];
                sig_s = v[1];
                sig_b = v[2];
                const std::string c = lower(v[3]);
                if (!present[3] || c == "simple")
                    canonicalization = 0;
                else if (c == "nofws")
                    canonicalization = 1;
                else
                    return DK_INVALID_SYNTAX;
                has_h = present[4];
                h = v[4];
                if (present[5] && lower(v[5]) != "dns")
                    return DK_INVALID_SYNTAX;
                if (present[6] && lower(v[6]) != "rsa-sha1")
                    return DK_INVALID_SYNTAX;
                if (mode == 3) {
                    // The headers after the signature are the signed ones;
                    // the signature itself is never hashed.
                    mode = 1;
                    signed_start = end + 1;
                    i = end + 1;
                    continue;
                }
            }
        }
        if ((mode == 0 || mode == 1) && !(verifying && has_h)) {
            for (const char c : header)
                if (!(canonicalization == 1 && (c == '\r' || c == '\n')))
                    domainkeys_hash_byte(c);
            domainkeys_hash_byte('\r');
            domainkeys_hash_byte('\n');
        }
        i = end + 1;
    }
    if (!from_set || !usable(address()))
        return DK_INVALID_SYNTAX;
    if (mode == 3)
        return DK_NO_SIGNATURE;
    if (verifying && has_h)
        return listed_headers_hash();
    return 0;
}

int DomainKeys_Context::listed_headers_hash()
{
    std::string list(1, ':');
    list += lower(h);
    list += ':';
    if (list.size() > 1023)
        return DK_INVALID_SYNTAX;
    size_t i = signed_start;
    while (i < headers.size()) {
        size_t end = headers.find('\0', i);
        if (end == std::string::npos)
            end = headers.size();
        const std::string header = headers.substr(i, end - i);
        const size_t colon = header.find(':');
        std::string name(1, ':');
        name += lower(header.substr(0, colon == std::string::npos ? 0 : colon));
        name += ':';
        if (colon != std::string::npos && list.find(name) != std::string::npos) {
            for (const char c : header)
                if (!(canonicalization == 1 && (c == '\r' || c == '\n')))
                    domainkeys_hash_byte(c);
            domainkeys_hash_byte('\r');
            domainkeys_hash_byte('\n');
        }
        i = end + 1;
    }
    return 0;
}

// --- Engine calls ---

DomainKeys_Library* domainkeys_library_new(int& code)
{
    DomainKeys_Library* library = new (std::nothrow) DomainKeys_Library;
    if (!library) {
        code = DK_NO_RESOURCE;
        return nullptr;
    }
    library->md = EVP_sha1();
    if (!library->md) {
        delete library;
        code = DK_INTERNAL_ERROR;
        return nullptr;
    }
    code = 0;
    return library;
}

void domainkeys_library_free(DomainKeys_Library* library) { delete library; }

namespace {

DomainKeys_Context* context_new(DomainKeys_Library* library, int mode, int canonicalization, int& code)
{
    DomainKeys_Context* context = new (std::nothrow) DomainKeys_Context;
    if (!context || !library) {
        delete context;
        code = library ? DK_NO_RESOURCE : DK_INVALID_ARGUMENT;
        return nullptr;
    }
    context->md = EVP_MD_CTX_new();
    if (!context->md || EVP_DigestInit_ex(context->md, library->md, nullptr) != 1) {
        delete context;
        code = DK_NO_RESOURCE;
        return nullptr;
    }
    context->mode = mode;
    context->canonicalization = canonicalization;
    context->headers.reserve(1024);
    code = 0;
    return context;
}

bool valid(const DomainKeys_Context* context) { return context && context->magic == k_magic; }

} // namespace

DomainKeys_Context* domainkeys_sign_new(DomainKeys_Library* library, int canonicalization, int& code)
{
    return context_new(library, 0, canonicalization == 0 ? 0 : 1, code);
}

DomainKeys_Context* domainkeys_verify_new(DomainKeys_Library* library, int& code)
{
    return context_new(library, 3, 1, code);
}

void domainkeys_context_free(DomainKeys_Context* context)
{
    if (!valid(context))
        return;
    context->magic = ~k_magic;
    delete context;
}

int domainkeys_bytes_process(DomainKeys_Context* context, const char* bytes, size_t count)
{
    if (!valid(context))
        return DK_INVALID_ARGUMENT;
    DomainKeys_Context& x = *context;
    for (size_t k = 0; k < count; k++) {
        const char c = bytes[k];
        const char previous = x.last;
        x.last = c;
        // RFC 4870 3.4: lines end in CR LF; a bare LF makes the message
        // unreadable for signing and verifying alike.
        if (c == '\n' && previous != '\r')
            return DK_INVALID_SYNTAX;
        if (!x.in_headers) {
            x.domainkeys_hash_byte(c);
            continue;
        }
        if (c == '\n') {
            if (x.line_bytes > 0) {
                x.line_bytes = 0;
                continue;
            }
            x.headers += '\0';
            const int code = x.domainkeys_headers_process();
            x.in_headers = false;
            if (x.mode == 0 || x.mode == 1) {
                x.domainkeys_hash_byte('\r');
                x.domainkeys_hash_byte('\n');
            }
            if (code != 0)
                return code;
            continue;
        }
        if (c == '\r') {
            if (previous == '\r') {
                x.headers += '\r';
                x.line_bytes++;
            }
            continue;
        }
        if (x.line_bytes > 0) {
            if (previous == '\r')
                x.headers += '\r';
            x.headers += c;
        } else if (c == ' ' || c == '\t') {
            x.headers += "\r\n";
            x.headers += c;
        } else {
            x.headers += '\0';
            x.headers += c;
        }
        x.line_bytes++;
    }
    return 0;
}

int domainkeys_finish(DomainKeys_Context* context)
{
    if (!valid(context))
        return DK_INVALID_ARGUMENT;
    DomainKeys_Context& x = *context;
    if (x.in_headers) {
        x.headers += '\0';
        x.in_headers = false;
        const int code = x.domainkeys_headers_process();
        if (code != 0)
            return code;
    }
    if (x.mode == 0 || x.mode == 1) {
        x.hash_buffer += "\r\n";
        x.hash_flush();
    }
    if (x.mode == 0)
        return x.from_set ? 0 : DK_INVALID_SYNTAX;
    if (x.signature_header.empty())
        return DK_NO_SIGNATURE;
    const std::string* address = x.address();
    if (!address)
        return DK_INVALID_SYNTAX;
    const size_t at = address->find('@');
    if (at == std::string::npos)
        return DK_INVALID_SYNTAX;
    // d= must be the address's domain or a parent of it.
    std::string domain = address->substr(at + 1);
    bool match = dkim_iequals(domain, x.sig_d);
    for (size_t dot = domain.find('.'); !match && dot != std::string::npos; dot = domain.find('.', dot + 1))
        match = dkim_iequals(domain.substr(dot + 1), x.sig_d);
    if (!match)
        return DK_INVALID_SYNTAX;
    const std::string signature = dkim_base64_decode(x.sig_b);
    if (signature.size() >= 1024)
        return DK_NO_RESOURCE;
    const std::string text = domainkeys_key_lookup(x.sig_s, x.sig_d);
    if (text.empty())
        return DK_DNS_TEMPORARY;
    if (text == "e=perm;")
        return DK_DNS_PERMANENT;
    if (text == "e=temp;")
        return DK_DNS_TEMPORARY;
    std::string v[4];
    bool present[4];
    if (!domainkeys_tags_parse(text, "ptog", v, present))
        return DK_INVALID_KEY;
    if (!v[3].empty() && !dkim_iequals(v[3], address->substr(0, at)))
        return DK_GRANULARITY_MISMATCH;
    if (!present[0])
        return DK_DNS_PERMANENT;
    if (v[0].empty())
        return DK_KEY_REVOKED;
    const std::string der = dkim_base64_decode(v[0]);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
    EVP_PKEY* key = d2i_PUBKEY(nullptr, &p, static_cast<long>(der.size()));
    if (!key)
        return DK_INVALID_KEY;
    const int verified = EVP_VerifyFinal(x.md, reinterpret_cast<const unsigned char*>(signature.data()),
                                         static_cast<unsigned int>(signature.size()), key);
    EVP_PKEY_free(key);
    return verified == 1 ? 0 : DK_VERIFY_FAILED;
}

int domainkeys_signature_make(DomainKeys_Context* context, const std::string& private_key_pem, std::string& out)
{
    if (!valid(context) || context->mode != 0)
        return DK_INTERNAL_ERROR;
    BIO* bio = BIO_new_mem_buf(private_key_pem.data(), static_cast<int>(private_key_pem.size()));
    EVP_PKEY* key = bio ? PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(bio);
    if (!key)
        return DK_INVALID_KEY;
    std::string signature(static_cast<size_t>(EVP_PKEY_get_size(key)), '\0');
    unsigned int length = 0;
    EVP_MD_CTX* copy = EVP_MD_CTX_new();
    int code = 0;
    if (!copy || EVP_MD_CTX_copy_ex(copy, context->md) != 1)
        code = DK_NO_RESOURCE;
    else if (signature.empty() ||
             EVP_SignFinal(copy, reinterpret_cast<unsigned char*>(signature.data()), &length, key) != 1)
        code = DK_INVALID_KEY;
    EVP_MD_CTX_free(copy);
    EVP_PKEY_free(key);
    if (code != 0)
        return code;
    out = dkim_base64_encode(reinterpret_cast<const unsigned char*>(signature.data()), length);
    return out.size() < 4095 ? 0 : DK_NO_RESOURCE;
}

std::string domainkeys_header_names(DomainKeys_Context* context)
{
    std::string out;
    if (!valid(context))
        return out;
    size_t i = context->signed_start;
    const std::string& headers = context->headers;
    while (i < headers.size()) {
        size_t end = headers.find('\0', i);
        if (end == std::string::npos)
            end = headers.size();
        const size_t colon = headers.find(':', i);
        if (colon != std::string::npos && colon < end)
            out.append(headers, i, colon + 1 - i);
        i = end + 1;
    }
    if (!out.empty() && out.back() == ':')
        out.pop_back();
    return out;
}

// --- DomainKeys_Signer ---

const char* domainkeys_error_text(int code)
{
    switch (code) {
    case 0: return "Success";
    case 1: return "Message failed verification";
    case 2: return "No signature in message";
    case 3: return "Failed to obtain public key from DNS (permanent)";
    case 4: return "Invalid key";
    case 5: return "Failed to obtain public key from DNS (temporary)";
    case 6: return "Invalid message syntax";
    case 7: return "Could not obtain resource";
    case 8: return "Invalid argument";
    case 9: return "Public key was revoked";
    case 10: return "Internal error";
    case 11: return "Granularity mismatch";
    default: return "Unknown error";
    }
}

bool domainkeys_result_is_failure(int code) { return code != 0 && code != 2; }

DomainKeys_Signer::DomainKeys_Signer() = default;

DomainKeys_Signer::~DomainKeys_Signer()
{
    std::lock_guard<std::mutex> guard(g_domainkeys_lock);
    domainkeys_context_free(engine);
    domainkeys_library_free(library);
}

void DomainKeys_Signer::clear()
{
    {
        std::lock_guard<std::mutex> guard(g_domainkeys_lock);
        domainkeys_context_free(engine);
        domainkeys_library_free(library);
    }
    engine = nullptr;
    library = nullptr;
    canonicalization = 1;
    domain.free();
    selector.free();
    private_key.free();
}

void DomainKeys_Signer::settings_copy(const DomainKeys_Signer& other)
{
    clear();
    domain = other.domain;
    selector = other.selector;
    private_key = other.private_key;
}

namespace {

bool blank(const String& s)
{
    for (int i = 0; i < s.length; i++)
        if (!dkim_is_wsp(s.data[i]))
            return false;
    return true;
}

} // namespace

int DomainKeys_Signer::signature_build(String& header, String& message)
{
    raw_headers_remove(message, "X-OriginalArrivalTime", "Return-Path", "Received", "X-Sender", "X-Receiver",
                       "X-Spam-Clause", "X-Spam-Signature", "X-Spam-Result", "X-Date-Downloaded", nullptr);
    int offsets[3] = {0, 0, 0};
    String taken[3];
    const char* const cut[3] = {"Message-ID", "Date", "Content-ID"};
    for (int i = 0; i < 3; i++)
        taken[i] = raw_header_line_take(message, cut[i], &offsets[i]);
    int code = 0;
    try {
        std::lock_guard<std::mutex> guard(g_domainkeys_lock);
        domainkeys_context_free(engine);
        engine = nullptr;
        if (!library)
            library = domainkeys_library_new(code);
        if (code == 0)
            engine = domainkeys_sign_new(library, canonicalization, code);
        if (code == 0)
            code = domainkeys_bytes_process(engine, message.data, static_cast<size_t>(message.length));
        if (code == 0 && (blank(domain) || blank(private_key)))
            code = DK_INVALID_ARGUMENT;
        if (code == 0)
            code = domainkeys_finish(engine);
        std::string signature;
        if (code == 0)
            code = domainkeys_signature_make(
                engine, std::string(private_key.data, static_cast<size_t>(private_key.length)), signature);
        if (code == 0) {
            const std::string names = domainkeys_header_names(engine);
            domain.trim_left_of(" \t\r\n");
            domain.trim_right_of(" \t\r\n");
            selector.trim_left_of(" \t\r\n");
            selector.trim_right_of(" \t\r\n");
            const std::string d(domain.data, static_cast<size_t>(domain.length));
            const std::string s = selector.length > 0 ? std::string(selector.data, static_cast<size_t>(selector.length))
                                                      : std::string("default");
            const char* const format = "DomainKey-Signature: a=rsa-sha1; q=dns; c=%s; s=%s; d=%s;\r\n\th=%s;\r\n\tb=%s;\r\n";
            const char* const c = canonicalization == 0 ? "simple" : "nofws";
            const int n = std::snprintf(nullptr, 0, format, c, s.c_str(), d.c_str(), names.c_str(), signature.c_str());
            std::string text(static_cast<size_t>(n > 0 ? n : 0) + 1, '\0');
            std::snprintf(text.data(), text.size(), format, c, s.c_str(), d.c_str(), names.c_str(), signature.c_str());
            text.pop_back();
            header.set(text.data(), static_cast<int>(text.size()));
        }
    } catch (const std::bad_alloc&) {
        code = DK_NO_RESOURCE;
    } catch (...) {
        code = DK_INTERNAL_ERROR;
    }
    for (int i = 2; i >= 0; i--)
        if (taken[i].length > 0)
            message.replace(offsets[i], 0, taken[i].data, taken[i].length);
    return code;
}

int DomainKeys_Signer::sign(String& message)
{
    String header;
    const int code = signature_build(header, message);
    if (code == 0)
        message.replace(0, 0, header.data, header.length);
    return code;
}

int DomainKeys_Signer::verify(const String& message)
{
    if (!raw_header_exists(message, "DomainKey-Signature"))
        return DK_NO_SIGNATURE;
    try {
        std::lock_guard<std::mutex> guard(g_domainkeys_lock);
        domainkeys_context_free(engine);
        engine = nullptr;
        int code = 0;
        if (!library)
            library = domainkeys_library_new(code);
        if (code == 0)
            engine = domainkeys_verify_new(library, code);
        if (code == 0)
            code = domainkeys_bytes_process(engine, message.data, static_cast<size_t>(message.length));
        if (code != 0)
            return code;
        return domainkeys_finish(engine);
    } catch (const std::bad_alloc&) {
        return DK_NO_RESOURCE;
    } catch (...) {
        return DK_INTERNAL_ERROR;
    }
}

} // namespace kx
