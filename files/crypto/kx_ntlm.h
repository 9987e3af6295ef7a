#pragma once
// The client side of NTLM (MS-NLMP) with NTLMv2 responses: the negotiate
// message, the reading of the server's challenge and the authenticate
// message, for the mail logins that offer NTLM. On Windows the system's
// security package does this; here it is our own code over our HMAC-MD5
// and the MD4 of OpenSSL's legacy provider.
//
// Only NTLMv2 is ever answered (no LM or NTLMv1 responses). No session key
// is exchanged and no signing or sealing is offered: the logins use NTLM
// for authentication alone.
//
// Texts come in UTF-8 and travel as UTF-16 little-endian when the server
// agrees to Unicode (every current server does), else as they came.

#include "core/string/kx_string.h"

#include <cstdint>

namespace kx {

// Negotiate flags (MS-NLMP 2.2.2.5).
constexpr uint32_t NTLMSSP_NEGOTIATE_UNICODE = 0x00000001;
constexpr uint32_t NTLM_NEGOTIATE_OEM = 0x00000002;
constexpr uint32_t NTLMSSP_REQUEST_TARGET = 0x00000004;
constexpr uint32_t NTLMSSP_NEGOTIATE_NTLM = 0x00000200;
constexpr uint32_t NTLMSSP_NEGOTIATE_ALWAYS_SIGN = 0x00008000;
constexpr uint32_t NTLMSSP_NEGOTIATE_EXTENDED_SESSIONSECURITY = 0x00080000;
constexpr uint32_t NTLMSSP_NEGOTIATE_TARGET_INFO = 0x00800000;
constexpr uint32_t NTLMSSP_NEGOTIATE_VERSION = 0x02000000;
constexpr uint32_t NTLMSSP_NEGOTIATE_128 = 0x20000000;
constexpr uint32_t NTLMSSP_NEGOTIATE_KEY_EXCH = 0x40000000;

// The flags the negotiate message asks for.
constexpr uint32_t NTLM_CLIENT_FLAGS = NTLMSSP_NEGOTIATE_UNICODE | NTLM_NEGOTIATE_OEM | NTLMSSP_REQUEST_TARGET |
                                       NTLMSSP_NEGOTIATE_NTLM | NTLMSSP_NEGOTIATE_ALWAYS_SIGN |
                                       NTLMSSP_NEGOTIATE_EXTENDED_SESSIONSECURITY;

// The largest token either side sends here.
constexpr int NTLM_MAX_TOKEN = 2888;

// The server's challenge message, read.
struct NtlmChallenge {
    uint32_t flags = 0;
    uint8_t server_challenge[8] = {};
    String target_name; // as sent (UTF-16 with the Unicode flag)
    String target_info; // the AV pairs as sent, MsvAvEOL included
};

// True when OpenSSL's MD4 can be had (its legacy provider loads).
bool ntlm_available();

// The negotiate message (type 1): signature, type, NTLM_CLIENT_FLAGS and
// empty domain and workstation fields.
void ntlm_negotiate_message(String& out);

// Reads a challenge message (type 2). False when it is not one, is cut
// short or points outside itself.
bool ntlm_challenge_parse(const void* data, int n, NtlmChallenge& out);

// The NT hash, MD4 of the UTF-16 password. False without MD4.
bool ntlm_nt_hash(const String& password, uint8_t out[16]);
// NTOWFv2: HMAC-MD5 keyed with the NT hash over the UTF-16 of the upper-
// cased user name followed by the domain. False without MD4.
bool ntlm_ntowf_v2(const String& password, const String& user, const String& domain, uint8_t out[16]);

// The NTLMv2 responses (MS-NLMP 3.3.2) from the key (NTOWFv2), the
// server's and the client's challenges, the time (FILETIME) and the
// server's AV pairs: nt_response = NTProofStr + the client's blob,
// lm_response = the LMv2 response; session_base_key when not null.
void ntlm_v2_responses(const uint8_t key[16], const uint8_t server_challenge[8], const uint8_t client_challenge[8],
                       uint64_t time, const String& target_info, String& nt_response, String& lm_response,
                       uint8_t* session_base_key);

// The MsvAvTimestamp pair of the AV pairs, when there is one.
bool ntlm_target_info_time(const String& target_info, uint64_t& out);

// The authenticate message (type 3) answering the challenge for user,
// domain and password, from this workstation, with the client challenge and
// the time given (the server's timestamp is used instead when its AV pairs
// carry one). False without MD4.
bool ntlm_authenticate_message(const NtlmChallenge& challenge, const String& user, const String& domain,
                               const String& password, const String& workstation,
                               const uint8_t client_challenge[8], uint64_t time, String& out);

} // namespace kx
