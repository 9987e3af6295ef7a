// DKIM verification: the signature and key records, the verifying engine
// and DKIM_Signer::verify.

#include "dkim/kx_dkim_engine.h"

#include "message/kx_email_header.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstring>
#include <ctime>
#include <mutex>
#include <new>

namespace kx {

namespace {

// One verification at a time in the process (DNS look-ups included).
std::mutex g_verify_lock;

bool decimal(const std::string& text, uint32_t& out)
{
    if (text.empty())
        return false;
    uint64_t v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        if (v <= 0xFFFFFFFFull)
            v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    out = v > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(v);
    return true;
}

// The ':'-separated tokens of a value, whitespace trimmed.
std::vector<std::string> tokens(const std::string& text, bool blanks_separate)
{
    std::vector<std::string> out;
    std::string current;
    auto flush = [&] {
        size_t a = 0, b = current.size();
        while (a < b && dkim_is_wsp(current[a]))
            a++;
        while (b > a && dkim_is_wsp(current[b - 1]))
            b--;
        out.push_back(current.substr(a, b - a));
        current.clear();
    };
    for (const char c : text) {
        if (c == ':' || (blanks_separate && (c == ' ' || c == '\t')))
            flush();
        else
            current += c;
    }
    flush();
    return out;
}

bool granularity_matches(const std::string& granularity, const std::string& local)
{
    if (granularity.empty())
        return false;
    const size_t star = granularity.find('*');
    if (star == std::string::npos)
        return granularity == local;
    const std::string before = granularity.substr(0, star);
    const std::string after = granularity.substr(star + 1);
    return local.size() >= before.size() + after.size() && local.compare(0, before.size(), before) == 0 &&
           local.compare(local.size() - after.size(), after.size(), after) == 0;
}

EVP_MD_CTX* digest_new(int hash_type)
{
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (ctx && EVP_DigestInit_ex(ctx, hash_type == 2 ? EVP_sha256() : EVP_sha1(), nullptr) != 1) {
        EVP_MD_CTX_free(ctx);
        ctx = nullptr;
    }
    return ctx;
}

EVP_MD_CTX* digest_copy(const EVP_MD_CTX* from)
{
    if (!from)
        return nullptr;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (ctx && EVP_MD_CTX_copy_ex(ctx, from) != 1) {
        EVP_MD_CTX_free(ctx);
        ctx = nullptr;
    }
    return ctx;
}

// Codes that mean a signature is wrong or unusable, as opposed to one that
// could not be checked (DNS) or is only a test.
bool real_failure(int status)
{
    switch (status) {
    case DKIM_BAD_SYNTAX:
    case DKIM_SIGNATURE_BAD:
    case DKIM_SIGNATURE_EXPIRED:
    case DKIM_SELECTOR_INVALID:
    case DKIM_SELECTOR_GRANULARITY_MISMATCH:
    case DKIM_SELECTOR_KEY_REVOKED:
    case DKIM_PUBLIC_KEY_INVALID:
    case DKIM_BODY_HASH_MISMATCH:
    case DKIM_SELECTOR_ALGORITHM_MISMATCH:
    case DKIM_SIGNATURE_INCOMPATIBLE: return true;
    default: return false;
    }
}

} // namespace

// --- Records ---

DKIM_KeyRecord::~DKIM_KeyRecord() { EVP_PKEY_free(public_key); }

int DKIM_KeyRecord::parse(const std::string& text)
{
    DKIM_Tags tags;
    if (!dkim_tag_list_parse(text, {"v", "g", "h", "k", "p", "s", "t", "n"}, tags))
        return DKIM_SELECTOR_INVALID;
    enum { V, G, H, K, P, S, T };
    if (tags.has(V)) {
        if (tags.values[V] != "DKIM1")
            return DKIM_SELECTOR_INVALID;
        for (size_t i = 1; i < tags.present.size(); i++)
            if (tags.present[i] && tags.positions[i] < tags.positions[V])
                return DKIM_SELECTOR_INVALID;
    }
    if (!tags.has(P))
        return DKIM_SELECTOR_INVALID;
    granularity = tags.has(G) ? tags.values[G] : std::string("*");
    if (tags.has(H)) {
        sha1_allowed = sha256_allowed = false;
        for (const std::string& t : tokens(tags.values[H], false)) {
            if (t == "sha1")
                sha1_allowed = true;
            else if (t == "sha256")
                sha256_allowed = true;
        }
        if (!sha1_allowed && !sha256_allowed)
            return DKIM_SELECTOR_INVALID;
    }
    if (tags.has(K) && tags.values[K] != "rsa")
        return DKIM_SELECTOR_INVALID;
    if (tags.has(S)) {
        bool email = false;
        for (const std::string& t : tokens(tags.values[S], false))
            email = email || t == "*" || t == "email";
        if (!email)
            return DKIM_SELECTOR_INVALID;
    }
    if (tags.has(T))
        for (const std::string& t : tokens(tags.values[T], false)) {
            if (t == "y")
                testing = true;
            else if (t == "s")
                same_domain = true;
        }
    const std::string der = dkim_base64_decode(tags.values[P]);
    if (der.empty())
        return DKIM_SELECTOR_KEY_REVOKED;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
    EVP_PKEY* key = d2i_PUBKEY(nullptr, &p, static_cast<long>(der.size()));
    // RFC 8301 3.2: keys under 1024 bits are not to be trusted.
    if (!key || EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA || EVP_PKEY_get_bits(key) < DKIM_KEY_BITS_MIN) {
        EVP_PKEY_free(key);
        return DKIM_PUBLIC_KEY_INVALID;
    }
    public_key = key;
    return 0;
}

DKIM_SignatureRecord::DKIM_SignatureRecord() = default;

DKIM_SignatureRecord::DKIM_SignatureRecord(const DKIM_SignatureRecord& o)
    : header(o.header), version(o.version), domain(o.domain), selector(o.selector),
      signature_data(o.signature_data), body_hash_data(o.body_hash_data), identity_local(o.identity_local),
      identity_domain(o.identity_domain), signed_headers(o.signed_headers), body_length_limit(o.body_length_limit),
      header_canon(o.header_canon), body(o.body), expiry(o.expiry), body_hashed(o.body_hashed),
      body_not_hashed(o.body_not_hashed), header_ctx(digest_copy(o.header_ctx)), body_ctx(digest_copy(o.body_ctx)),
      key(o.key), status(o.status), hash_type(o.hash_type)
{
}

DKIM_SignatureRecord::~DKIM_SignatureRecord()
{
    EVP_MD_CTX_free(header_ctx);
    EVP_MD_CTX_free(body_ctx);
}

void DKIM_SignatureRecord::header_write(const char* data, size_t length)
{
    EVP_DigestUpdate(header_ctx, data, length);
}

void DKIM_SignatureRecord::body_write(const char* data, size_t length)
{
    size_t take = length;
    if (body_length_limit != 0xFFFFFFFF) {
        const size_t room = body_length_limit > body_hashed ? body_length_limit - body_hashed : 0;
        if (take > room)
            take = room;
        body_not_hashed += static_cast<uint32_t>(length - take);
    }
    body_hashed += static_cast<uint32_t>(take);
    if (take > 0)
        EVP_DigestUpdate(body_hash_data.empty() ? header_ctx : body_ctx, data, take);
}

int DKIM_VerifyContext::signature_parse(const std::string& header, DKIM_SignatureRecord& r)
{
    const size_t colon = header.find(':');
    const std::string value = colon == std::string::npos ? header : header.substr(colon + 1);
    DKIM_Tags tags;
    if (!dkim_tag_list_parse(value, {"v", "a", "b", "d", "h", "s", "c", "i", "l", "q", "t", "x", "bh"}, tags))
        return DKIM_BAD_SYNTAX;
    enum { V, A, B, D, H, S, C, I, L, Q, T, X, BH };
    const std::vector<std::string>& v = tags.values;
    if (tags.has(V)) {
        if (v[V] != "1" && v[V] != "0.5" && v[V] != "0.4" && v[V] != "0.3" && v[V] != "0.2")
            return DKIM_SIGNATURE_INCOMPATIBLE;
        r.version = 1;
    }
    if (!tags.has(A) || !tags.has(B) || !tags.has(D) || !tags.has(H) || !tags.has(S))
        return DKIM_BAD_SYNTAX;
    if (v[A] == "rsa-sha1")
        r.hash_type = 1;
    else if (v[A] == "rsa-sha256")
        r.hash_type = 2;
    else
        return DKIM_BAD_SYNTAX;
    r.signature_data = dkim_base64_decode(v[B]);
    if (r.signature_data.empty())
        return DKIM_BAD_SYNTAX;
    if (tags.has(BH)) {
        r.body_hash_data = dkim_base64_decode(v[BH]);
        if (r.body_hash_data.empty())
            return DKIM_BAD_SYNTAX;
    } else if (r.version != 0) {
        return DKIM_BAD_SYNTAX;
    }
    if (v[D].empty() || v[H].empty() || v[S].empty())
        return DKIM_BAD_SYNTAX;
    r.domain = v[D];
    r.selector = v[S];
    r.header_canon = r.body.algorithm = DKIM_CANON_SIMPLE;
    if (tags.has(C)) {
        if (r.version == 0 && v[C] == "nowsp") {
            r.header_canon = r.body.algorithm = DKIM_CANON_NOWSP;
        } else {
            const size_t slash = v[C].find('/');
            const std::string head = v[C].substr(0, slash);
            const std::string body = slash == std::string::npos ? "simple" : v[C].substr(slash + 1);
            auto algorithm = [](const std::string& name) -> uint32_t {
                if (name == "simple")
                    return DKIM_CANON_SIMPLE;
                return name == "relaxed" ? uint32_t(DKIM_CANON_RELAXED) : 0u;
            };
            r.header_canon = algorithm(head);
            r.body.algorithm = algorithm(body);
            if (!r.header_canon || !r.body.algorithm)
                return DKIM_BAD_SYNTAX;
        }
    }
    if (tags.has(I)) {
        const std::string identity = dkim_qp_decode(v[I]);
        const size_t at = identity.find('@');
        if (at == std::string::npos)
            return DKIM_BAD_SYNTAX;
        r.identity_local = identity.substr(0, at);
        r.identity_domain = identity.substr(at + 1);
        const std::string& id = r.identity_domain;
        const bool under = id.size() > r.domain.size() && id[id.size() - r.domain.size() - 1] == '.' &&
                           dkim_iequals(id.substr(id.size() - r.domain.size()), r.domain);
        if (!dkim_iequals(id, r.domain) && !under)
            return DKIM_BAD_SYNTAX;
    } else {
        r.identity_domain = r.domain;
    }
    if (tags.has(L) && !decimal(v[L], r.body_length_limit))
        return DKIM_BAD_SYNTAX;
    if (tags.has(Q)) {
        bool dns = false;
        for (const std::string& t : tokens(v[Q], true))
            dns = dns || t == "dns" || t.compare(0, 4, "dns/") == 0;
        if (!dns)
            return DKIM_BAD_SYNTAX;
    }
    uint32_t signed_at = 0xFFFFFFFF;
    if (tags.has(T) && !decimal(v[T], signed_at))
        return DKIM_BAD_SYNTAX;
    if (tags.has(X)) {
        if (!decimal(v[X], r.expiry))
            return DKIM_BAD_SYNTAX;
        if (r.expiry != 0xFFFFFFFF) {
            if (signed_at != 0xFFFFFFFF && r.expiry <= signed_at)
                return DKIM_BAD_SYNTAX;
            if (static_cast<uint32_t>(std::time(nullptr)) > r.expiry)
                return DKIM_SIGNATURE_EXPIRED;
        }
    }
    bool from = false;
    for (const std::string& name : tokens(dkim_wsp_remove(v[H].data(), v[H].size()), false)) {
        if (name.empty())
            continue;
        from = from || dkim_iequals(name, "From");
        r.signed_headers.push_back(name);
    }
    return from ? 0 : DKIM_BAD_SYNTAX;
}

// --- The verifying engine ---

bool DKIM_VerifyContext::header_is(const std::string& line, const std::string& name)
{
    if (!dkim_istarts(line, name.data(), name.size()))
        return false;
    size_t p = name.size();
    while (p < line.size() && (line[p] == ' ' || line[p] == '\t'))
        p++;
    return p < line.size() && line[p] == ':';
}

size_t DKIM_VerifyContext::header_count(const std::string& name) const
{
    size_t count = 0;
    for (const std::string& line : headers)
        count += header_is(line, name) ? 1 : 0;
    return count;
}

DKIM_VerifyContext::~DKIM_VerifyContext()
{
    for (DKIM_KeyRecord* key : keys)
        delete key;
}

DKIM_KeyRecord* DKIM_VerifyContext::key_get(const std::string& selector, const std::string& domain)
{
    for (DKIM_KeyRecord* key : keys)
        if (dkim_iequals(key->selector, selector) && dkim_iequals(key->domain, domain))
            return key;
    keys.push_back(new DKIM_KeyRecord);
    DKIM_KeyRecord* key = keys.back();
    key->selector = selector;
    key->domain = domain;
    const std::string name = selector + "._domainkey." + domain;
    String query, text;
    query.set(name.data(), static_cast<int>(name.size()));
    switch (dkim_dns_txt_get(query, text)) {
    case 0: key->status = key->parse(std::string(text.data ? text.data : "", static_cast<size_t>(text.length))); break;
    case 1: key->status = DKIM_DNS_TIMEOUT; break;
    default: key->status = DKIM_DNS_PERMANENT_FAILURE; break;
    }
    return key;
}

int DKIM_VerifyContext::headers_done()
{
    for (const std::string& line : headers) {
        if (static_cast<int>(signatures.size()) >= DKIM_SIGNATURES_MAX)
            break;
        if (!dkim_istarts(line, "DKIM-Signature", 14))
            continue;
        size_t k = 14;
        while (k < line.size() && (line[k] == ' ' || line[k] == '\t'))
            k++;
        if (k >= line.size() || line[k] != ':')
            continue;
        signatures.emplace_back();
        DKIM_SignatureRecord& r = signatures.back();
        r.header = line;
        r.status = signature_parse(line, r);
    }
    if (signatures.empty())
        return DKIM_NOT_SIGNED;
    // A reader shows one From, Subject, Date, To, Cc and Reply-To, and not
    // necessarily the copy a signature covers: a copy added above the
    // signed one would be shown as if it were signed (RFC 6376 8.15). A
    // message with two From fields is malformed (RFC 5322 3.6) and its
    // signatures count for nothing; a signature that covers fewer copies
    // of the others than the message holds is not verified. Both are
    // decided before any key is looked up.
    const size_t from_count = header_count("From");
    static const char* const k_single[] = {"Subject", "Date", "To", "Cc", "Reply-To"};
    for (DKIM_SignatureRecord& r : signatures) {
        if (r.status != 0)
            continue;
        if (from_count > 1) {
            r.status = DKIM_BAD_SYNTAX;
            continue;
        }
        for (const char* name : k_single) {
            const size_t copies = header_count(name);
            if (copies < 2)
                continue;
            size_t covered = 0;
            for (const std::string& listed : r.signed_headers)
                covered += dkim_iequals(listed, name) ? 1 : 0;
            if (covered < copies) {
                r.status = DKIM_SIGNATURE_BAD;
                break;
            }
        }
    }
    bool any = false;
    for (DKIM_SignatureRecord& r : signatures) {
        if (r.status != 0)
            continue;
        r.key = key_get(r.selector, r.domain);
        if (r.key->status != 0) {
            r.status = r.key->status;
            continue;
        }
        if (!granularity_matches(r.key->granularity, r.identity_local))
            r.status = DKIM_SELECTOR_GRANULARITY_MISMATCH;
        if ((r.hash_type == 1 && !r.key->sha1_allowed) || (r.hash_type == 2 && !r.key->sha256_allowed))
            r.status = DKIM_SELECTOR_ALGORITHM_MISMATCH;
        if (r.key->same_domain && !dkim_iequals(r.identity_domain, r.domain))
            r.status = DKIM_BAD_SYNTAX;
        if (r.status != 0)
            continue;
        r.header_ctx = digest_new(r.hash_type);
        r.body_ctx = digest_new(r.hash_type);
        if (!r.header_ctx || !r.body_ctx) {
            r.status = DKIM_OUT_OF_MEMORY;
            continue;
        }
        // Each listed name takes the lowest instance not yet taken (RFC
        // 6376 5.4.2); a name with none left adds nothing.
        std::vector<bool> used(headers.size(), false);
        for (const std::string& name : r.signed_headers) {
            for (size_t j = headers.size(); j-- > 0;) {
                if (used[j] || !header_is(headers[j], name))
                    continue;
                const std::string& h = headers[j];
                used[j] = true;
                std::string canonical = dkim_header_canonicalize(h, r.header_canon);
                canonical += "\r\n";
                r.header_write(canonical.data(), canonical.size());
                break;
            }
        }
        if (r.body_hash_data.empty())
            r.header_write("\r\n", 2);
        any = true;
    }
    return any ? 0 : DKIM_NO_VALID_SIGNATURES;
}

int DKIM_VerifyContext::body_line(const char* text, size_t length, bool final)
{
    bool want_more = false;
    for (DKIM_SignatureRecord& r : signatures) {
        if (r.status != 0)
            continue;
        r.body.line(text, length, final, [&r](const char* d, size_t n) { r.body_write(d, n); });
        want_more = want_more || r.body_not_hashed == 0;
    }
    return want_more ? 0 : DKIM_FINISHED_BODY;
}

int DKIM_VerifyContext::results_get()
{
    finish();
    for (DKIM_SignatureRecord& r : signatures)
        if (r.status == 0)
            r.body.end([&r](const char* d, size_t n) { r.body_write(d, n); });
    int succeeded = 0, failed = 0, testing = 0, partial = 0;
    for (DKIM_SignatureRecord& r : signatures) {
        if (r.status != 0) {
            if (r.status == DKIM_SIGNATURE_BAD_TESTING)
                testing++;
            else if (real_failure(r.status))
                failed++;
            continue;
        }
        const bool test_mode = r.key && r.key->testing;
        if (!r.body_hash_data.empty()) {
            unsigned char digest[EVP_MAX_MD_SIZE];
            unsigned int digest_length = 0;
            EVP_DigestFinal_ex(r.body_ctx, digest, &digest_length);
            if (digest_length != r.body_hash_data.size() ||
                std::memcmp(digest, r.body_hash_data.data(), digest_length) != 0) {
                r.status = test_mode ? DKIM_SIGNATURE_BAD_TESTING : DKIM_BODY_HASH_MISMATCH;
                (test_mode ? testing : failed)++;
                continue;
            }
        } else {
            r.header_write("\r\n", 2);
        }
        // The signature header itself, its b= value taken out where it
        // stands (RFC 6376 3.7).
        std::string header = r.header;
        const size_t colon = header.find(':');
        const size_t value_start = colon == std::string::npos ? 0 : colon + 1;
        DKIM_Tags tags;
        if (dkim_tag_list_parse(header.substr(value_start), {"b"}, tags) && tags.has(0))
            header.erase(value_start + tags.positions[0], tags.values[0].size());
        if (r.header_canon == DKIM_CANON_RELAXED) {
            header = dkim_header_canonicalize(header, DKIM_CANON_RELAXED);
        } else if (r.header_canon == DKIM_CANON_NOWSP) {
            header = dkim_wsp_remove(header.data(), header.size());
            header.replace(0, header.size() < 14 ? header.size() : 14, "dkim-signature");
        }
        r.header_write(header.data(), header.size());
        const int verified =
            EVP_VerifyFinal(r.header_ctx, reinterpret_cast<const unsigned char*>(r.signature_data.data()),
                            static_cast<unsigned int>(r.signature_data.size()), r.key->public_key);
        if (verified != 1) {
            r.status = test_mode ? DKIM_SIGNATURE_BAD_TESTING : DKIM_SIGNATURE_BAD;
            (test_mode ? testing : failed)++;
        } else if (r.hash_type == 1) {
            // RFC 8301 3.1: an rsa-sha1 signature is not a valid signature,
            // even when it checks out.
            r.status = DKIM_SIGNATURE_INCOMPATIBLE;
            failed++;
        } else if (r.body_not_hashed > 0) {
            // Text after the l= count is covered by nothing: the message is
            // not what was signed.
            r.status = DKIM_PARTIAL_BODY;
            partial++;
        } else {
            succeeded++;
        }
    }
    const int count = static_cast<int>(signatures.size());
    if (succeeded > 0)
        return succeeded == count ? 0 : DKIM_PARTIAL_SUCCESS;
    if (failed > 0)
        return DKIM_SIGNATURE_BAD;
    if (partial > 0)
        return DKIM_PARTIAL_BODY;
    if (testing > 0 && testing == count)
        return DKIM_ALL_TESTING;
    return DKIM_NO_VALID_SIGNATURES;
}

// --- DKIM_Signer: verifying ---

int DKIM_Signer::verify_start()
{
    release();
    try {
        handle.engine = new DKIM_VerifyContext;
        handle.magic = DKIM_ENGINE_MAGIC;
        handle.kind = DKIM_ENGINE_VERIFY;
        state = 2;
        return 0;
    } catch (const std::bad_alloc&) {
        return DKIM_OUT_OF_MEMORY;
    } catch (...) {
        return DKIM_CRASH;
    }
}

int DKIM_Signer::verify(const String& message)
{
    reports.clear();
    verified_domain.clear();
    verified_aligned = false;
    if (!raw_header_exists(message, "DKIM-Signature"))
        return DKIM_NOT_SIGNED;
    int code = verify_start();
    if (code != 0)
        return code;
    DKIM_VerifyContext* engine = verify_context();
    if (!engine)
        return DKIM_INVALID_CONTEXT;
    std::lock_guard<std::mutex> guard(g_verify_lock);
    try {
        code = engine->chunk_process(message.data, message.length > 0 ? static_cast<size_t>(message.length) : 0,
                                     false);
        // Every signature has reached its l= count: the rest of the body is
        // covered by none, which the results say per signature.
        if (code == 0 || code == DKIM_FINISHED_BODY)
            code = engine->results_get();
        // Alignment is with the one From a reader shows; with more than
        // one nothing is aligned.
        const std::string from_domain =
            engine->header_count("From") == 1 ? dkim_from_domain(message) : std::string();
        for (const DKIM_SignatureRecord& r : engine->signatures) {
            DKIM_SignatureReport report;
            report.domain = r.domain;
            report.selector = r.selector;
            report.status = r.status;
            report.hash_type = r.hash_type;
            report.from_aligned = dkim_domain_aligned(r.domain, from_domain);
            if (r.status == 0 && (verified_domain.empty() || (report.from_aligned && !verified_aligned))) {
                verified_domain = r.domain;
                verified_aligned = report.from_aligned;
            }
            reports.push_back(std::move(report));
        }
        return code;
    } catch (const std::bad_alloc&) {
        return DKIM_OUT_OF_MEMORY;
    } catch (...) {
        return DKIM_CRASH;
    }
}

} // namespace kx
