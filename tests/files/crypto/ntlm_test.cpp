/*
 * Runs the NTLM message code against the published MS-NLMP example and against damaged variants of
 * its challenge. The challenge is parsed first; its server challenge and target info then go, with
 * the password key, the client challenge and a time, into the NT and LM responses, which must
 * appear again inside the authenticate message. Client challenge and time are passed in as
 * arguments, so the results are fixed and can be compared byte for byte. Small helpers read the
 * little-endian numbers and the payloads out of the finished messages.
 */
#include "files/crypto/kx_ntlm.h"

#include "tests/core/support/string_test_support.h"

#include <gtest/gtest.h>

#include <string>

using namespace kx;

namespace {

using string_test::make;
using string_test::text;

std::string hex(const void* data, int n)
{
    static const char digits[] = "0123456789abcdef";
    const uint8_t* p = static_cast<const uint8_t*>(data);
    std::string s;
    for (int i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

// Shows the stored bytes in order, so UTF-16 little-endian text appears low byte first: "D" is
// "4400".
std::string hex(const String& s) { return hex(s.data, s.length); }

// Takes two digits at a time; a single digit left at the end is dropped. std::stoi throws if a
// pair does not start with a hex digit.
std::string unhex(const std::string& h)
{
    std::string out;
    for (size_t i = 0; i + 1 < h.size(); i += 2)
        out += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
    return out;
}

// The challenge message of MS-NLMP 4.2.4.3 (NTLMv2 example): server
// challenge 0123456789abcdef, target "Server", AV pairs NbDomainName
// "Domain" and NbComputerName "Server".
const char* const k_example_challenge =
    "4e544c4d53535000020000000c000c003800000033828ae20123456789abcdef"
    "00000000000000002400240044000000060070170000000f5300650072007600"
    "6500720002000c0044006f006d00610069006e0001000c005300650072007600"
    "6500720000000000";

const uint8_t k_client_challenge[8] = {0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa};

// Reads through uint8_t because a plain char may be signed, and a byte from 0x80 up would then
// fill the upper bits in the OR. There is no range check: at + 1 must lie inside s.
uint16_t le16_at(const String& s, int at)
{
    const auto* p = reinterpret_cast<const uint8_t*>(s.data);
    return static_cast<uint16_t>(p[at] | (p[at + 1] << 8));
}

uint32_t le32_at(const String& s, int at) { return le16_at(s, at) | (static_cast<uint32_t>(le16_at(s, at + 2)) << 16); }

// The payload a field of an authenticate message points at.
std::string field(const String& message, int at)
{
    // A descriptor is eight bytes long: the 16-bit length at its start, a second 16-bit length
    // that is not read here, and the 32-bit offset from the start of the message at at + 4. An
    // offset beyond the message makes substr throw, which fails the test.
    return text(message).substr(le32_at(message, at + 4), le16_at(message, at));
}

} // namespace

// The NTLM password key starts from MD4, which OpenSSL keeps in its legacy provider. If this check
// fails, the failures of the key and response tests below have the same cause.
TEST(Ntlm, Md4FromTheLegacyProviderIsThere) { ASSERT_TRUE(ntlm_available()); }

// MS-NLMP 4.2.4: user "User", domain "Domain", password "Password", time 0,
// client challenge aa..aa.
TEST(Ntlm, Version2ResponsesMatchThePublishedExample)
{
    uint8_t key[16];
    ASSERT_TRUE(ntlm_ntowf_v2(make("Password"), make("User"), make("Domain"), key));
    EXPECT_EQ(hex(key, 16), "0c868a403bfd7a93a3001ef22ef02e3f");

    NtlmChallenge challenge;
    const std::string raw = unhex(k_example_challenge);
    ASSERT_TRUE(ntlm_challenge_parse(raw.data(), static_cast<int>(raw.size()), challenge));
    // The four flag bytes 33 82 8a e2 at offset 20 are read with the low byte first.
    EXPECT_EQ(challenge.flags, 0xe28a8233u);
    EXPECT_EQ(hex(challenge.server_challenge, 8), "0123456789abcdef");
    EXPECT_EQ(hex(challenge.target_name), "530065007200760065007200");
    // Two pairs of 4 header bytes and 12 bytes of UTF-16 name each, and the 4-byte end marker: 16
    // + 16 + 4 = 36.
    EXPECT_EQ(challenge.target_info.length, 36);

    String nt;
    String lm;
    uint8_t session_key[16];
    ntlm_v2_responses(key, challenge.server_challenge, k_client_challenge, 0, challenge.target_info, nt, lm,
                      session_key);
    // The LM response is a 16-byte HMAC followed by the 8 bytes of the client challenge, which
    // show as the run of aa.
    EXPECT_EQ(hex(lm), "86c35097ac9cec102554764a57cccc19aaaaaaaaaaaaaaaa");
    EXPECT_EQ(hex(nt).substr(0, 32), "68cd0ab851e51c96aabc927bebef6a1c");
    EXPECT_EQ(hex(session_key, 16), "8de40ccadbc14a82f15cb0ad0de95ca3");
    // The blob: versions, zeros, time, client challenge, zeros, AV pairs, zeros.
    EXPECT_EQ(hex(nt).substr(32, 56), "0101000000000000" "0000000000000000" "aaaaaaaaaaaaaaaa" "00000000");
    // 16 bytes of proof, 28 of fixed blob header, the 36 of target info copied from the challenge,
    // and 4 closing zeros.
    EXPECT_EQ(nt.length, 16 + 28 + 36 + 4);
}

TEST(Ntlm, AuthenticateMessageCarriesTheNamesAndResponses)
{
    NtlmChallenge challenge;
    const std::string raw = unhex(k_example_challenge);
    ASSERT_TRUE(ntlm_challenge_parse(raw.data(), static_cast<int>(raw.size()), challenge));
    String message;
    ASSERT_TRUE(ntlm_authenticate_message(challenge, make("User"), make("Domain"), make("Password"), make("COMPUTER"),
                                          k_client_challenge, 0, message));
    // The length 12 is given because the text has zero bytes in it: the signature with its
    // terminator, then the message type 3 as a 32-bit number.
    EXPECT_EQ(text(message).substr(0, 12), std::string("NTLMSSP\0\3\0\0\0", 12));
    // The descriptors stand at fixed offsets, eight bytes apart: LM response at 12, NT response at
    // 20, domain at 28, user at 36, workstation at 44 and session key at 52. The flags follow at
    // 60.
    EXPECT_EQ(hex(make(field(message, 28))), "44006f006d00610069006e00");     // "Domain"
    EXPECT_EQ(hex(make(field(message, 36))), "5500730065007200");             // "User"
    EXPECT_EQ(hex(make(field(message, 44))), "43004f004d0050005500540045005200"); // "COMPUTER"
    EXPECT_EQ(hex(make(field(message, 12))), "86c35097ac9cec102554764a57cccc19aaaaaaaaaaaaaaaa");
    EXPECT_EQ(hex(make(field(message, 20))).substr(0, 32), "68cd0ab851e51c96aabc927bebef6a1c");
    EXPECT_EQ(le16_at(message, 52), 0); // no session key exchanged
    const uint32_t flags = le32_at(message, 60);
    // The challenge flags 0xe28a8233 offer Unicode, OEM and key exchange together. The answer must
    // choose Unicode alone and drop the key exchange, in agreement with the empty session key
    // field.
    EXPECT_TRUE(flags & NTLMSSP_NEGOTIATE_UNICODE);
    EXPECT_FALSE(flags & NTLM_NEGOTIATE_OEM);
    EXPECT_FALSE(flags & NTLMSSP_NEGOTIATE_KEY_EXCH);
}

TEST(Ntlm, ServerTimestampReplacesTheClientTime)
{
    // AV pairs: MsvAvTimestamp (7) = 0x0102030405060708, then MsvAvEOL.
    String info = make(unhex("07000800" "0807060504030201" "00000000"));
    uint64_t t = 0;
    ASSERT_TRUE(ntlm_target_info_time(info, t));
    EXPECT_EQ(t, 0x0102030405060708ull);
    // This list holds pair 1 with two bytes of value and then the end marker, so the walk gets to
    // the end without meeting a timestamp.
    EXPECT_FALSE(ntlm_target_info_time(make(unhex("0100020041000000")), t));
    // A pair that claims more than is there ends the walk.
    EXPECT_FALSE(ntlm_target_info_time(make(unhex("0700ff00")), t));
}

TEST(Ntlm, NegotiateMessageLayout)
{
    String m;
    ntlm_negotiate_message(m);
    // Signature 8, type 4, flags 4 and two descriptors of 8 bytes each make 32; no payload follows
    // them.
    ASSERT_EQ(m.length, 32);
    EXPECT_EQ(text(m).substr(0, 12), std::string("NTLMSSP\0\1\0\0\0", 12));
    EXPECT_EQ(le32_at(m, 12), NTLM_CLIENT_FLAGS);
}

TEST(Ntlm, BrokenChallengesAreRefused)
{
    const std::string good = unhex(k_example_challenge);
    NtlmChallenge c;
    // Each damaged message differs from the good one in a single place, so a refusal can be traced
    // to that place. "short" has 31 bytes, one less than the 32-byte message that is accepted at
    // the end of this test.
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"short", good.substr(0, 31)},
        {"wrong signature", "NTLMSSQ" + good.substr(7)},
        {"wrong type", good.substr(0, 8) + std::string("\3\0\0\0", 4) + good.substr(12)},
        // Target name length 0xffff past the end.
        {"name outside", good.substr(0, 12) + std::string("\xff\xff\xff\xff", 4) + good.substr(16)},
        // Target info offset far outside.
        {"info outside", good.substr(0, 44) + std::string("\x00\x10\x00\x00", 4) + good.substr(48)},
    };
    for (const auto& k : cases)
        EXPECT_FALSE(ntlm_challenge_parse(k.bytes.data(), static_cast<int>(k.bytes.size()), c)) << k.what;
    // A challenge without target info (older servers) is fine.
    std::string old = good.substr(0, 32);
    // Offset 22 is the third flag byte, 0x8a in the example. Clearing all of it removes the target
    // info flag together with two others.
    old[22] = 0; // clear NEGOTIATE_TARGET_INFO (0x00800000)
    // The offset was 56. The message now has 32 bytes, so the old value would point outside it;
    // with both lengths set to zero, an empty name at the very end is in range.
    old[16] = 32; // the target name starts at the end
    old[12] = old[14] = 0;
    ASSERT_TRUE(ntlm_challenge_parse(old.data(), static_cast<int>(old.size()), c));
    EXPECT_EQ(c.target_info.length, 0);
}
