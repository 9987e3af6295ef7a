// The SASL DIGEST-MD5 response (see files/crypto/kx_sasl.h).

#include "files/crypto/kx_sasl.h"

#include "core/text/kx_domain.h"
#include "core/values/kx_name_value_list.h"
#include "core/text/kx_transfer.h"
#include "files/crypto/kx_digest.h"
#include "platform/runtime/pf_random.h"

#include <cstring>

namespace kx {

namespace {

// Bytes of the client nonce: RFC 2831 asks for at least 64 bits of
// entropy; 128 keep it beyond guessing.
constexpr int k_cnonce_bytes = 16;
// The client nonce is new for each login and is used once, so the count stays at one. The same
// text enters the hash and the reply's nc; the two must stay equal.
constexpr char k_nonce_count[] = "00000001";

// Folds only A-Z, whatever the locale; bytes from 0x80 up must match exactly. The explicit lengths
// let a slice inside a longer text be compared without a closing zero.
bool ascii_equal_i(const char* a, int na, const char* b, int nb)
{
    if (na != nb)
        return false;
    for (int i = 0; i < na; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y + 32);
        if (x != y)
            return false;
    }
    return true;
}

const char* or_empty(const char* s) { return s ? s : ""; }

// The realm to answer with: of several realms (joined with blanks), the one
// equal to the host, else the first related to it, else the first.
String choose_realm(const String& realm, const char* host)
{
    const char* text = realm.data ? realm.data : "";
    // A single realm is taken as it stands, even when it has nothing to do with the host.
    if (!std::memchr(text, ' ', static_cast<size_t>(realm.length)))
        return realm;
    const int host_len = static_cast<int>(std::strlen(host));
    String first, related;
    for (int i = 0; i < realm.length;) {
        while (i < realm.length && text[i] == ' ')
            ++i;
        const int start = i;
        while (i < realm.length && text[i] != ' ')
            ++i;
        // Blanks at the end of the list leave an empty piece, which must not become a candidate.
        if (i == start)
            continue;
        String part;
        part.set(text + start, i - start);
        // An exact match ends the search and gives the host's own spelling: "MAIL.example.org" in
        // the list with host "mail.example.org" yields the lower-case form, which then enters the
        // hash and the digest-uri.
        if (ascii_equal_i(part.data, part.length, host, host_len))
            return String::from_cstr(host);
        if (first.length == 0)
            first = part;
        // Kept without returning, since a later realm may still equal the host.
        if (related.length == 0 && domains_related(host, part.data))
            related = part;
    }
    return related.length > 0 ? related : first;
}

// The qop values offered (joined with ","): none, or one of them "auth".
bool qop_allows_auth(const String& qop)
{
    if (qop.length == 0)
        return true;
    const char* text = qop.data;
    for (int i = 0; i <= qop.length;) {
        int end = i;
        while (end < qop.length && text[end] != ',')
            ++end;
        // Blanks around a piece are trimmed and the whole piece is compared: "auth-int, auth"
        // gives "auth-int", which fails on its length, then "auth", which matches.
        int a = i, b = end;
        while (a < b && (text[a] == ' ' || text[a] == '\t'))
            ++a;
        while (b > a && (text[b - 1] == ' ' || text[b - 1] == '\t'))
            --b;
        if (ascii_equal_i(text + a, b - a, "auth", 4))
            return true;
        i = end + 1;
    }
    return false;
}

void append_cstr(String& s, const char* t) { s.append_bytes(t, static_cast<int>(std::strlen(t))); }

} // namespace

bool utf8_fits_latin1(const uint8_t* p, int n)
{
    // The highest pair let through is C3 BF, U+00FF; a lead byte of C4 would begin at U+0100,
    // beyond ISO-8859-1.
    for (int i = 0; i < n; ++i) {
        const uint8_t c = p[i];
        if (c >= 0xC4)
            return false;
        if (c >= 0xC0) {
            if (i + 1 == n)
                return true;
            if (p[i + 1] < 0x80 || p[i + 1] > 0xBF)
                return false;
            ++i;
        }
    }
    return true;
}

void md5_update_utf8_as_latin1(Md5Digest& d, bool convert, const uint8_t* p, int n)
{
    if (!convert) {
        d.update(p, n);
        return;
    }
    int run = 0; // start of the run of bytes fed unchanged
    for (int i = 0; i < n; ++i) {
        if (p[i] < 0xC0)
            continue;
        // The pending run goes in before the converted byte, so that the digest sees the text in
        // its order.
        d.update(p + run, i - run);
        if (i + 1 < n) {
            // The two low bits of the lead become the top bits of the result: C3 A9 gives C0 | 29
            // = E9.
            const uint8_t one = static_cast<uint8_t>(((p[i] & 3) << 6) | (p[i + 1] & 0x3F));
            d.update(&one, 1);
        }
        // Steps over the continuation byte. After a lead byte at the very end, run becomes n + 1,
        // so the closing test feeds nothing more.
        ++i;
        run = i + 1;
    }
    if (run < n)
        d.update(p + run, n - run);
}

void sasl_digest_md5_user_hash(const char* user, const char* realm, const char* password, uint8_t out[16])
{
    const uint8_t* u = reinterpret_cast<const uint8_t*>(or_empty(user));
    const uint8_t* w = reinterpret_cast<const uint8_t*>(or_empty(password));
    const int nu = static_cast<int>(std::strlen(reinterpret_cast<const char*>(u)));
    const int nw = static_cast<int>(std::strlen(reinterpret_cast<const char*>(w)));
    realm = or_empty(realm);
    Md5Digest d;
    // A name beyond ISO-8859-1 enters as UTF-8 while a password that fits is still converted, and
    // the other way round.
    md5_update_utf8_as_latin1(d, utf8_fits_latin1(u, nu), u, nu);
    d.update(":", 1);
    d.update(realm, static_cast<int>(std::strlen(realm)));
    d.update(":", 1);
    md5_update_utf8_as_latin1(d, utf8_fits_latin1(w, nw), w, nw);
    d.final(out);
}

bool sasl_digest_md5_response_with_cnonce(const String& challenge, String& out, const char* user,
                                          const char* password, const char* service, const char* host,
                                          const char* cnonce, String* rspauth)
{
    // The outputs are emptied before the challenge is copied, so neither may be the same String as
    // challenge.
    out.clear();
    if (rspauth)
        rspauth->clear();
    host = or_empty(host);
    service = or_empty(service);

    NameValueList in;
    in.set_defaults();
    String text(challenge);
    if (in.parse_text(text) != NAME_VALUE_OK)
        return false;

    String realm;
    in.get("realm", realm);
    realm = choose_realm(realm, host);

    String qop;
    in.get("qop", qop);
    // Refused before anything is computed, because the proof below has "auth" written into it.
    if (!qop_allows_auth(qop))
        return false;

    String nonce;
    if (!in.get("nonce", nonce))
        return false;
    String authzid;
    const bool has_authzid = in.get("authzid", authzid);

    // A1 = H(user ":" realm ":" password) ":" nonce ":" cnonce [":" authzid]
    String a1;
    // A1 begins with the 16 raw bytes of the hash, not their hexadecimal form. The pointer is used
    // before the first append, which may move the buffer.
    uint8_t* user_hash = reinterpret_cast<uint8_t*>(a1.set_length(16));
    sasl_digest_md5_user_hash(user, realm.data ? realm.data : "", password, user_hash);
    a1.append_bytes(":", 1);
    a1.append(nonce);
    a1.append_bytes(":", 1);
    append_cstr(a1, cnonce);
    if (has_authzid) {
        a1.append_bytes(":", 1);
        a1.append(authzid);
    }
    String ha1;
    md5_hex(ha1, a1);
    // The hash of the password is overwritten once ha1 has been made from A1.
    std::memset(a1.data, 0, static_cast<size_t>(a1.length));

    // The realm stands in the place of the host: servers check the
    // digest-uri in this form.
    String digest_uri;
    append_cstr(digest_uri, service);
    digest_uri.append_bytes("/", 1);
    digest_uri.append(realm);

    // response = HEX(KD(HEX(H(A1)), nonce ":" nc ":" cnonce ":" qop ":" HEX(H(A2))))
    // with A2 = "AUTHENTICATE:" digest-uri for the client and ":" digest-uri
    // for the server's proof.
    auto proof = [&](const char* a2_prefix, String& result) {
        // With service "imap" and realm "example.org", A2 is "AUTHENTICATE:imap/example.org" for
        // the client and ":imap/example.org" for the server.
        String a2;
        append_cstr(a2, a2_prefix);
        a2.append(digest_uri);
        String ha2;
        md5_hex(ha2, a2);
        // A copy, so that ha1 is still whole for the second proof.
        String kd(ha1);
        kd.append_bytes(":", 1);
        kd.append(nonce);
        kd.append_bytes(":", 1);
        append_cstr(kd, k_nonce_count);
        kd.append_bytes(":", 1);
        append_cstr(kd, cnonce);
        append_cstr(kd, ":auth:");
        kd.append(ha2);
        md5_hex(result, kd);
    };
    String response;
    proof("AUTHENTICATE:", response);
    if (rspauth)
        proof(":", *rspauth);
    // Not earlier: both calls of proof read ha1 by reference.
    std::memset(ha1.data, 0, static_cast<size_t>(ha1.length));

    NameValueList reply;
    reply.set_defaults();
    // Realm, nonce, nc, cnonce, digest-uri and qop must be the very values hashed above, or the
    // server computes another response. The user name is sent in UTF-8 even when it was hashed as
    // ISO-8859-1.
    reply.set("charset", Var("utf-8"));
    reply.set("username", Var(or_empty(user)));
    reply.set("realm", Var(realm));
    reply.set("nonce", Var(nonce));
    reply.set("nc", Var(k_nonce_count));
    reply.set("cnonce", Var(cnonce));
    reply.set("digest-uri", Var(digest_uri));
    reply.set("response", Var(response));
    reply.set("qop", Var("auth"));
    if (has_authzid && authzid.length > 0)
        reply.set("authzid", Var(authzid));
    reply.to_text(out);
    return true;
}

bool sasl_digest_md5_response(const String& challenge, String& out, const char* user, const char* password,
                              const char* service, const char* host, String* rspauth)
{
    // Emptied here too, since a failure of the random source returns before the inner call would
    // do it.
    out.clear();
    if (rspauth)
        rspauth->clear();
    uint8_t bytes[k_cnonce_bytes];
    if (!pf_random_bytes(bytes, sizeof bytes))
        return false;
    String cnonce;
    cnonce.set(bytes, k_cnonce_bytes);
    // Raw bytes could hold a zero or a double quote. Base64 text has neither, so it can be passed
    // as a C string and stand between quotes.
    base64_encode(cnonce, false);
    return sasl_digest_md5_response_with_cnonce(challenge, out, user, password, service, host, cnonce.data, rspauth);
}

bool sasl_digest_md5_rspauth_ok(const String& server_final, const String& expected)
{
    // An empty expected proof, as a failed response call leaves it, is refused here and cannot
    // match an empty rspauth.
    if (expected.length != 32)
        return false;
    NameValueList in;
    in.set_defaults();
    String text(server_final);
    if (in.parse_text(text) != NAME_VALUE_OK)
        return false;
    String got;
    // Equal lengths are needed before the loop, which indexes both texts by the length of got.
    if (!in.get("rspauth", got) || got.length != expected.length)
        return false;
    // Differences are gathered without leaving early, so the time does not tell where the first
    // one lies. Case counts: 'A' against 'a' leaves 0x20 and fails.
    unsigned diff = 0;
    for (int i = 0; i < got.length; ++i)
        diff |= static_cast<unsigned>(static_cast<unsigned char>(got.data[i]) ^
                                      static_cast<unsigned char>(expected.data[i]));
    return diff == 0;
}

} // namespace kx
