#pragma once
// The DKIM engines behind DKIM_Signer: the line reader both share, the
// canonicalisation algorithms, the signing engine and the verifying engine
// with its signature and key records. Used by dkim/ and its tests only.
//
// The engines keep their texts in the standard library's containers; the
// digests and keys are OpenSSL objects, named here only by their forward
// declarations.

#include "dkim/kx_dkim.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

struct evp_md_ctx_st;
struct evp_pkey_st;

namespace kx {

// --- Whitespace and canonicalisation (kx_dkim_canon.cpp) ---

// Blank, tab, CR or LF.
inline bool dkim_is_wsp(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
// Every run of WSP becomes one blank; a run at the end is deleted, unless
// keep_end is set (it then becomes one blank too).
std::string dkim_wsp_compress(const char* text, size_t length, bool keep_end = false);
// Every WSP byte deleted.
std::string dkim_wsp_remove(const char* text, size_t length);
// One header line (continuation lines inside) canonicalised by algorithm,
// without the final CR LF.
std::string dkim_header_canonicalize(const std::string& line, uint32_t algorithm);

// The body canonicalisation of one message for one digest: lines go in,
// canonical bytes come out through write.
struct DKIM_BodyCanon {
    uint32_t algorithm = DKIM_CANON_SIMPLE;
    uint32_t pending_empty = 0;
    bool written = false;

    template <typename Write> void line(const char* text, size_t length, bool final, Write&& write);
    // The end of the body: under simple, a body that wrote nothing is one
    // CR LF.
    template <typename Write> void end(Write&& write)
    {
        if (algorithm == DKIM_CANON_SIMPLE && !written) {
            written = true;
            write("\r\n", 2);
        }
    }
};

// Tag lists (RFC 6376 3.2), parsed for the wanted names.
struct DKIM_Tags {
    std::vector<std::string> values;
    std::vector<bool> present;
    // Where each value starts in the text (for the v= first rule).
    std::vector<size_t> positions;

    bool has(size_t i) const { return present[i]; }
};
bool dkim_tag_list_parse(const std::string& text, std::initializer_list<const char*> names, DKIM_Tags& out);

// Standard base64, every other byte skipped, leftover bits dropped.
std::string dkim_base64_decode(const std::string& text);
// Base64 without line breaks.
std::string dkim_base64_encode(const unsigned char* data, size_t length);
// "=XX" becomes its byte; everything else is kept.
std::string dkim_qp_decode(const std::string& text);
bool dkim_iequals(const std::string& a, const std::string& b);
// text begins with prefix, ASCII case ignored.
bool dkim_istarts(const std::string& text, const char* prefix, size_t prefix_length);

// --- The line reader shared by both engines ---

class DKIM_Context {
public:
    std::string line;    // the line being read
    bool in_headers = true;
    // The header lines, each without its final CR LF; continuation lines
    // kept inside as CR LF + line.
    std::vector<std::string> headers;

    virtual ~DKIM_Context();
    // Reads bytes into lines; lines end only at CR LF. A non-zero code of
    // headers_done or body_line stops the reading and is returned.
    int chunk_process(const char* text, size_t length, bool final);
    // Ends the last partial line and a header block that never ended.
    int finish();

    virtual int headers_done() { return 0; }
    virtual int body_line(const char* text, size_t length, bool final) = 0;

private:
    int line_handle(const char* text, size_t length, bool final);
};

// --- Signing (kx_dkim_sign.cpp) ---

class DKIM_SignContext final : public DKIM_Context {
public:
    evp_md_ctx_st* header_sha1 = nullptr;
    evp_md_ctx_st* header_sha256 = nullptr;
    evp_md_ctx_st* body_sha1 = nullptr;
    evp_md_ctx_st* body_sha256 = nullptr;
    uint32_t canonicalization = DKIM_CANON_DEFAULT;
    DKIM_BodyCanon body;
    std::string header_list; // h=, each name followed by ':'
    std::string selector;
    std::string domain;
    int64_t expiry_time = 0;
    int64_t sign_time = 0;
    int32_t hash_choice = DKIM_HASH_SHA256;
    std::string signature;
    bool assembled = false;

    // From the settings; ok is false when a digest could not be made.
    explicit DKIM_SignContext(const DKIM_Signer& settings);
    ~DKIM_SignContext() override;
    bool ok() const;

    int headers_done() override;
    int body_line(const char* text, size_t length, bool final) override;
    // Assembles the signature(s) with the PEM private key; a second call
    // gives the same text.
    int signature_get(const std::string& private_key_pem, std::string& out);

private:
    void header_write(const char* data, size_t length);
    void body_write(const char* data, size_t length);
    int signature_construct(evp_pkey_st* key, bool sha256, std::string& out);
};

// --- Verifying (kx_dkim_verify.cpp) ---

struct DKIM_KeyRecord {
    std::string domain;
    std::string selector;
    std::string granularity = "*";
    bool sha1_allowed = true;
    bool sha256_allowed = true;
    evp_pkey_st* public_key = nullptr;
    bool testing = false;
    bool same_domain = false;
    int32_t status = 0;

    DKIM_KeyRecord() = default;
    DKIM_KeyRecord(const DKIM_KeyRecord&) = delete;
    DKIM_KeyRecord& operator=(const DKIM_KeyRecord&) = delete;
    ~DKIM_KeyRecord();
    // Parses a key record's text: 0 or the record's code.
    int parse(const std::string& text);
};

struct DKIM_SignatureRecord {
    std::string header;
    uint32_t version = 0;
    std::string domain;
    std::string selector;
    std::string signature_data;
    std::string body_hash_data;
    std::string identity_local;
    std::string identity_domain;
    std::vector<std::string> signed_headers;
    uint32_t body_length_limit = 0xFFFFFFFF;
    uint32_t header_canon = DKIM_CANON_SIMPLE;
    DKIM_BodyCanon body;
    uint32_t expiry = 0xFFFFFFFF;
    uint32_t body_hashed = 0;
    uint32_t body_not_hashed = 0;
    evp_md_ctx_st* header_ctx = nullptr;
    evp_md_ctx_st* body_ctx = nullptr;
    DKIM_KeyRecord* key = nullptr;
    int32_t status = 0;
    int32_t hash_type = 0;

    DKIM_SignatureRecord();
    DKIM_SignatureRecord(const DKIM_SignatureRecord& other);
    DKIM_SignatureRecord& operator=(const DKIM_SignatureRecord&) = delete;
    ~DKIM_SignatureRecord();

    void header_write(const char* data, size_t length);
    void body_write(const char* data, size_t length);
};

// The most signature headers one message is checked for.
constexpr int DKIM_SIGNATURES_MAX = 10;

class DKIM_VerifyContext final : public DKIM_Context {
public:
    std::vector<DKIM_SignatureRecord> signatures;
    // Key records of this message, by selector and domain. Owned.
    std::vector<DKIM_KeyRecord*> keys;

    ~DKIM_VerifyContext() override;
    int headers_done() override;
    int body_line(const char* text, size_t length, bool final) override;
    int results_get();
    DKIM_KeyRecord* key_get(const std::string& selector, const std::string& domain);
    // One "DKIM-Signature" header line into record: 0 or its code.
    static int signature_parse(const std::string& header, DKIM_SignatureRecord& record);
    // The header line is a field of that name: the name (ASCII case
    // ignored), blanks or tabs, ':'.
    static bool header_is(const std::string& line, const std::string& name);
    // The fields of that name among the stored header lines.
    size_t header_count(const std::string& name) const;
};

// Simple: empty lines are held back until a line with text follows, so
// empty lines at the end never reach the digest. Relaxed (RFC 6376 3.4.4):
// the same after compressing blanks; every line with text is ended with
// CR LF, also a last line that had none. The blanks before a line's CR LF
// go (step a), and the CR LF a body lacks is added only afterwards (step
// b): a last line without CR LF (final) has no end blanks to lose, its
// blanks are compressed like inner ones, so "abc  " is hashed as
// "abc \r\n". Nowsp: the bytes without any whitespace, no line ends.
template <typename Write> void DKIM_BodyCanon::line(const char* text, size_t length, bool final, Write&& write)
{
    switch (algorithm) {
    case DKIM_CANON_RELAXED: {
        const std::string compressed = dkim_wsp_compress(text, length, final);
        if (compressed.empty()) {
            pending_empty++;
            return;
        }
        for (; pending_empty > 0; pending_empty--)
            write("\r\n", 2);
        write(compressed.data(), compressed.size());
        write("\r\n", 2);
        written = true;
        return;
    }
    case DKIM_CANON_NOWSP: {
        const std::string removed = dkim_wsp_remove(text, length);
        if (!removed.empty()) {
            write(removed.data(), removed.size());
            written = true;
        }
        return;
    }
    default:
        if (length == 0) {
            pending_empty++;
            if (final) {
                write("\r\n", 2);
                written = true;
            }
            return;
        }
        for (; pending_empty > 0; pending_empty--)
            write("\r\n", 2);
        write(text, length);
        write("\r\n", 2);
        written = true;
        return;
    }
}

} // namespace kx
