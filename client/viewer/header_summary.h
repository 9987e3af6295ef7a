#pragma once
// The header summary and the security line of the message view: the six
// header values with the message size, and the short text with an icon
// that states the S/MIME, DKIM and DomainKeys results of the message.
//
// Results kept in the message ("stored results") are read only from the
// block of header lines our own receive and spam steps put at the very top
// of a stored message (the X-Spam-* lines, among the client's state lines),
// and only when that block holds the verdict line the spam step ends with.
// The receive step removes every X-Spam-* line the sender wrote before it
// adds its own, so a line a sender forged elsewhere in its headers or its
// body is never believed; a message without such a block is verified.
//
// Reentrant: nothing is kept between calls. Verification takes the DKIM and
// DomainKeys verifiers' process-wide locks and may ask the DNS.

#include "core/string/kx_string.h"

#include <cstdint>
#include <string>

namespace kx {
class CrackedEmail;
}

namespace ostrel {

// How far into a stored message its results are looked for.
constexpr int STORED_RESULTS_LIMIT = 4096;

// The header area's values, UTF-16.
struct HeaderSummary {
    std::u16string from;
    std::u16string reply_to; // empty when it names the From address
    std::u16string to;
    std::u16string cc;
    std::u16string subject;
    std::u16string bcc;
    std::u16string size_text; // the byte size of the raw text and one blank
};

// Fills the values from the parsed message; raw is the text it came from.
void header_summary_fill(const kx::CrackedEmail& message, const kx::String& raw, HeaderSummary& out);

struct SignatureResults {
    bool dkim_failed = false;
    bool dkim_passed = false;
    bool domainkeys_failed = false;
    bool domainkeys_passed = false;
};

// The results our spam step wrote into the leading block of the message
// (within its first STORED_RESULTS_LIMIT bytes). False, out untouched,
// when the message carries no such block: the caller verifies.
bool stored_results_read(const kx::String& raw, SignatureResults& out);
// DKIM and DomainKeys verification of the raw text.
SignatureResults signatures_verify(const kx::String& raw);
// stored_results_read when stored is set and the message has the block,
// else signatures_verify.
SignatureResults signature_results_get(const kx::String& raw, bool stored);

struct SecurityLine {
    std::u16string text; // without trailing blanks and line breaks
    bool warning = false;
    bool shown = false; // the text is not empty
};

// Composes the line from the S/MIME step's status, whether a layer was
// decrypted, the signer when it is not the sender (UTF-16), and the DKIM
// and DomainKeys results.
SecurityLine security_line_compose(uint32_t smime_status, bool encrypted, const std::u16string& different_signer,
                                   const SignatureResults& results);

} // namespace ostrel
