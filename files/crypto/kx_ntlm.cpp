// NTLM client messages with NTLMv2 responses (MS-NLMP).

#include "files/crypto/kx_ntlm.h"

#include "core/text/kx_codepage.h"
#include "files/crypto/kx_digest.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstring>
#include <mutex>

namespace kx {

namespace {

// The eighth byte, the zero, belongs to the signature, so it is written and compared with an
// explicit length of 8 and not as a C string.
constexpr uint8_t k_signature[8] = {'N', 'T', 'L', 'M', 'S', 'S', 'P', 0};
constexpr uint16_t k_av_eol = 0;
constexpr uint16_t k_av_timestamp = 7;

// MD4 lives in OpenSSL's legacy provider, loaded once into a library
// context of its own so that the rest of the process (TLS above all) never
// sees the legacy algorithms.
EVP_MD* md4_fetch()
{
    static std::once_flag once;
    static EVP_MD* md4 = nullptr;
    // The lambda runs to its end once for the process, and threads arriving meanwhile wait for it.
    // A failed load counts as done too: md4 then stays null and later calls don't try again.
    std::call_once(once, [] {
        OSSL_LIB_CTX* context = OSSL_LIB_CTX_new();
        if (!context)
            return;
        if (OSSL_PROVIDER_load(context, "legacy"))
            md4 = EVP_MD_fetch(context, "MD4", nullptr);
    });
    return md4;
}

bool md4(const void* data, int n, uint8_t out[16])
{
    EVP_MD* md = md4_fetch();
    unsigned int size = 0;
    // A null algorithm ends the expression before OpenSSL is called, and a negative n is hashed as
    // empty input. The result counts only if exactly the 16 bytes that out holds were written.
    return md && EVP_Digest(data, static_cast<size_t>(n > 0 ? n : 0), out, &size, md, nullptr) == 1 && size == 16;
}

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t* p)
{
    // Each byte is widened to unsigned before the shift, since a byte of 0x80 or more shifted by
    // 24 would reach the sign bit of an int.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

void put16(String& out, uint32_t v)
{
    const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    out.append_bytes(b, 2);
}
void put32(String& out, uint32_t v)
{
    // The low half goes first, so 0x12345678 is appended as the bytes 78 56 34 12.
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
void put64(String& out, uint64_t v)
{
    put32(out, static_cast<uint32_t>(v));
    put32(out, static_cast<uint32_t>(v >> 32));
}

// UTF-8 to UTF-16 little-endian bytes (an empty text gives nothing).
String utf16(const String& text)
{
    String out;
    // A failed conversion drops whatever out holds by then, so the result is empty in that case as
    // well.
    if (text.length > 0 && !string_to_wide(text, out, CP_UTF8_CODEPAGE))
        out.clear();
    return out;
}

// A field of a message: its length twice and its offset.
bool field_get(const uint8_t* p, int n, int at, int& offset, int& length)
{
    length = le16(p + at);
    offset = static_cast<int>(le32(p + at + 4));
    // An offset of 0x80000000 or more turns negative and is refused. Comparing length with n -
    // offset avoids the overflow that offset + length could have: with n = 100 and offset 90, a
    // length of 10 passes and 11 fails. An empty field passes with any offset that isn't negative.
    return offset >= 0 && length >= 0 && (length == 0 || (offset <= n && length <= n - offset));
}

void field_put(uint8_t* header, int at, int length, int offset)
{
    header[at] = static_cast<uint8_t>(length);
    header[at + 1] = static_cast<uint8_t>(length >> 8);
    header[at + 2] = header[at];
    header[at + 3] = header[at + 1];
    for (int i = 0; i < 4; ++i)
        header[at + 4 + i] = static_cast<uint8_t>(static_cast<uint32_t>(offset) >> (8 * i));
}

} // namespace

// The first call may do the loading of the provider; later ones only read the stored pointer.
bool ntlm_available() { return md4_fetch() != nullptr; }

void ntlm_negotiate_message(String& out)
{
    out.clear();
    out.append_bytes(k_signature, 8);
    put32(out, 1);
    put32(out, NTLM_CLIENT_FLAGS);
    // Empty domain and workstation: the server learns them, if at all, from
    // the authenticate message.
    for (int i = 0; i < 4; ++i)
        put32(out, 0);
}

bool ntlm_challenge_parse(const void* data, int n, NtlmChallenge& out)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // Resetting out before the checks keeps values of an earlier challenge from surviving a
    // refused message.
    out = NtlmChallenge();
    // 32 bytes is the least that holds everything read unconditionally: the server challenge
    // occupies bytes 24 to 31.
    if (!p || n < 32 || std::memcmp(p, k_signature, 8) != 0 || le32(p + 8) != 2)
        return false;
    int offset = 0;
    int length = 0;
    if (!field_get(p, n, 12, offset, length))
        return false;
    out.target_name.set(p + offset, length);
    out.flags = le32(p + 20);
    std::memcpy(out.server_challenge, p + 24, 8);
    // Target info follows the reserved field; older servers end before it.
    if (n >= 48 && (out.flags & NTLMSSP_NEGOTIATE_TARGET_INFO)) {
        // The field's eight bytes are 40 to 47, which the test for n >= 48 has covered.
        if (!field_get(p, n, 40, offset, length))
            return false;
        out.target_info.set(p + offset, length);
    }
    return true;
}

bool ntlm_nt_hash(const String& password, uint8_t out[16])
{
    const String wide = utf16(password);
    return md4(wide.data, wide.length, out);
}

bool ntlm_ntowf_v2(const String& password, const String& user, const String& domain, uint8_t out[16])
{
    uint8_t hash[16];
    if (!ntlm_nt_hash(password, hash))
        return false;
    String text = utf16(user);
    // Only the user name is put in upper case; the domain is appended afterwards so that it enters
    // the HMAC in the case given.
    text.to_upper_w();
    text.append(utf16(domain));
    Md5Digest d;
    hmac_bytes(d, hash, 16, text.data, text.length, out);
    std::memset(hash, 0, sizeof hash);
    return true;
}

void ntlm_v2_responses(const uint8_t key[16], const uint8_t server_challenge[8], const uint8_t client_challenge[8],
                       uint64_t time, const String& target_info, String& nt_response, String& lm_response,
                       uint8_t* session_base_key)
{
    // The client's blob ("temp"): versions 1 and 1, six zero bytes, the
    // time, the client challenge, four zero bytes, the server's AV pairs,
    // four zero bytes.
    String blob;
    const uint8_t head[8] = {1, 1, 0, 0, 0, 0, 0, 0};
    blob.append_bytes(head, 8);
    put64(blob, time);
    blob.append_bytes(client_challenge, 8);
    put32(blob, 0);
    blob.append(target_info);
    put32(blob, 0);

    String signed_text;
    // The server challenge is part of the signed text but not of the response. The blob follows
    // the proof in clear, because the server needs the same bytes to repeat the HMAC. With 100
    // bytes of target info the blob has 132 bytes and nt_response 148.
    signed_text.append_bytes(server_challenge, 8);
    signed_text.append(blob);
    uint8_t proof[16];
    Md5Digest d;
    hmac_bytes(d, key, 16, signed_text.data, signed_text.length, proof);
    nt_response.clear();
    nt_response.append_bytes(proof, 16);
    nt_response.append(blob);

    uint8_t both[16];
    std::memcpy(both, server_challenge, 8);
    std::memcpy(both + 8, client_challenge, 8);
    uint8_t lm[16];
    hmac_bytes(d, key, 16, both, 16, lm);
    lm_response.clear();
    lm_response.append_bytes(lm, 16);
    lm_response.append_bytes(client_challenge, 8);

    // The session key is an HMAC over the proof, not over the blob, so it can only be made after
    // the proof. Callers without a use for it pass null.
    if (session_base_key)
        hmac_bytes(d, key, 16, proof, 16, session_base_key);
}

bool ntlm_target_info_time(const String& target_info, uint64_t& out)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(target_info.data);
    int at = 0;
    // Walks the list of pairs, each a 2-byte id, a 2-byte length and the value. A pair at 0 with 6
    // bytes of value puts the next one at 10. An end marker, or a pair reaching past the text,
    // stops the search, and out is then left untouched.
    while (p && at + 4 <= target_info.length) {
        const uint16_t id = le16(p + at);
        const int length = le16(p + at + 2);
        if (id == k_av_eol || at + 4 + length > target_info.length)
            break;
        if (id == k_av_timestamp && length == 8) {
            out = static_cast<uint64_t>(le32(p + at + 4)) | (static_cast<uint64_t>(le32(p + at + 8)) << 32);
            return true;
        }
        at += 4 + length;
    }
    return false;
}

bool ntlm_authenticate_message(const NtlmChallenge& challenge, const String& user, const String& domain,
                               const String& password, const String& workstation,
                               const uint8_t client_challenge[8], uint64_t time, String& out)
{
    out.clear();
    uint8_t key[16];
    if (!ntlm_ntowf_v2(password, user, domain, key))
        return false;
    uint64_t server_time = 0;
    // A timestamp sent by the server replaces the caller's time, and it must do so before the
    // responses are computed, as the time is part of the signed blob.
    if (ntlm_target_info_time(challenge.target_info, server_time))
        time = server_time;
    String nt_response;
    String lm_response;
    ntlm_v2_responses(key, challenge.server_challenge, client_challenge, time, challenge.target_info, nt_response,
                      lm_response, nullptr);
    std::memset(key, 0, sizeof key);

    const bool unicode = (challenge.flags & NTLMSSP_NEGOTIATE_UNICODE) != 0;
    uint32_t flags = challenge.flags & NTLM_CLIENT_FLAGS;
    // Exactly one text encoding may remain in the flags, and it must be the one used for the three
    // names below. The key derivation uses UTF-16 in either case.
    flags &= unicode ? ~NTLM_NEGOTIATE_OEM : ~NTLMSSP_NEGOTIATE_UNICODE;
    flags |= NTLMSSP_NEGOTIATE_NTLM;
    const String domain_text = unicode ? utf16(domain) : domain;
    const String user_text = unicode ? utf16(user) : user;
    const String workstation_text = unicode ? utf16(workstation) : workstation;

    // Header (64 bytes, no version and no MIC), then the payload in the
    // order MS-NLMP's examples use.
    uint8_t header[64] = {};
    std::memcpy(header, k_signature, 8);
    header[8] = 3;
    // Offsets count from the start of the message, so the payload begins at 64. With a 6-byte
    // domain and a 10-byte user name, the user name is at 70 and the workstation at 80.
    int offset = 64;
    field_put(header, 28, domain_text.length, offset);
    offset += domain_text.length;
    field_put(header, 36, user_text.length, offset);
    offset += user_text.length;
    field_put(header, 44, workstation_text.length, offset);
    offset += workstation_text.length;
    field_put(header, 12, lm_response.length, offset);
    offset += lm_response.length;
    field_put(header, 20, nt_response.length, offset);
    offset += nt_response.length;
    // The last field, at 52, stays empty, and its offset is the total length of the message.
    field_put(header, 52, 0, offset);
    for (int i = 0; i < 4; ++i)
        header[60 + i] = static_cast<uint8_t>(flags >> (8 * i));

    out.append_bytes(header, 64);
    // The parts must be appended in the order in which the offsets were added up above, or the
    // header would point at the wrong bytes.
    out.append(domain_text);
    out.append(user_text);
    out.append(workstation_text);
    out.append(lm_response);
    out.append(nt_response);
    return true;
}

} // namespace kx
