/*
 * Builds, decrypts and verifies S/MIME messages on top of the platform's certificate and crypto
 * calls. Building goes from smime_build to crypt_entity_bytes, which signs and then encrypts one
 * entity, and wraps the result in new headers. Processing goes through process_layer, which peels
 * encrypted layers by recursion and hands signatures to signers_check and chain_verdict. Results
 * are SMIME_* codes; platform failures reach them through the last error, which must be read
 * before another platform call replaces it. SmimeCertificate and SmimeStore own the handles that
 * the functions pass around.
 */
#include "message/kx_smime.h"

#include "message/kx_cracked_email.h"
#include "message/kx_email_address.h"
#include "message/kx_email_header.h"
#include "core/text/kx_codepage.h"
#include "core/text/kx_transfer.h"
#include "core/time/kx_date.h"
#include "files/io/kx_file.h"
#include "platform/runtime/pf_error.h"
#include "platform/runtime/pf_random.h"
#include "platform/security/pf_crypt.h"

#include <openssl/evp.h>

#include <algorithm>
#include <utility>
#include <string>
#include <vector>

namespace kx {

namespace {

// Encrypted layers taken off one message at most: each layer is smaller
// than the one around it, but a crafted message must not set the depth.
constexpr int k_max_layers = 8;
// Certificates looked at for one with its private key.
constexpr size_t k_private_key_scan = 32;
// Issuer certificates put into a signature beside the signer's.
constexpr int k_max_issuers = 20;
// The shortest digest a signature may hash with: MD5 (16 bytes) and SHA-1
// (20) are broken for collisions, so a signature over either proves
// nothing about the content, as rsa-sha1 proves nothing for DKIM.
constexpr size_t k_min_digest_bytes = 28;

// The position is the status code: smime_status_text indexes this list directly, so an entry put
// in the middle shifts the text of each code after it. Entry 2 also serves codes past the end.
const char* const k_status_texts[] = {
    "OK",
    "Status is null.",
    "An unknown error occurred.",
    "Message not signed.",
    "System lacks support for S/MIME.",
    "Message does not match signature.",
    "Message is signed with an unknown algorithm.",
    "The signature is not valid.",
    "Out of memory.",
    "Invalid parameter.",
    "The private key is already in use.",
    "The cryptographic service provider needs to be upgraded.",
    "The message is not valid MIME format.",
    "Cannot find certificate.",
    "S/MIME signing failed.",
    "S/MIME encryption failed.",
    "Cannot find the signer's S/MIME certificate.",
    "Cannot find the recipient's S/MIME certificate.",
    "The certificate has expired.",
    "The root certificate is not installed or not trusted.",
    "Unable to build the certificate chain.",
    "One or more certificates in the chain were revoked.",
    "One or more certificates in the chain are invalid.",
    "Unable to determine if the certificate is revoked.",
    "The certificate is distrusted.",
    "The Certificate Trust List is invalid.",
    "Unable to open the certificate store.",
    "There is no attached signature.",
};

String text_of(const char* s)
{
    String out;
    out.set(s, KX_ALL);
    return out;
}

// The length is passed explicitly, so zero bytes inside decrypted or signed content do not cut the
// text short.
String text_of(const std::string& s)
{
    String out;
    out.set(s.data(), static_cast<int>(s.size()));
    return out;
}

// 65001 is the UTF-8 code page. A failed conversion gives an empty string, the same as an empty
// input.
std::string utf8_of_w(const String& text_w)
{
    String utf8;
    if (!wide_string_to_multibyte(text_w, utf8, 65001, nullptr, 0))
        return std::string();
    return std::string(utf8.data ? utf8.data : "", static_cast<size_t>(utf8.length));
}

String wide_of_utf8(const std::string& utf8)
{
    String out;
    if (!utf8.empty())
        multibyte_to_wide(utf8.data(), static_cast<int>(utf8.size()), out, 65001);
    return out;
}

String ansi_of_utf8(const std::string& utf8)
{
    String out;
    // Goes by way of UTF-16, since the code page conversions start or end there, with "?" as the
    // replacement for characters the ANSI code page lacks.
    if (!utf8.empty())
        wide_string_to_multibyte(wide_of_utf8(utf8), out, ANSI_CODEPAGE, "?", 0);
    return out;
}

// The status of a failed call: its last error mapped, 2 becoming fallback.
uint32_t failure_code(uint32_t fallback)
{
    // Must run directly after the failed call. A last error of 0x80090006 gives
    // SMIME_SIGNATURE_INVALID whatever the fallback is; one that smime_error_code does not list
    // gives the fallback.
    const uint32_t code = smime_error_code(pf_last_error());
    return code == SMIME_UNKNOWN_ERROR ? fallback : code;
}

bool datetime_of(const PfCertTime& utc, DateTime& out)
{
    DateTime dt;
    dt.date.set_ymd(utc.year, utc.month, utc.day);
    dt.time.hour = utc.hour;
    dt.time.minute = utc.minute;
    dt.time.second = utc.second;
    // Checked before the shift to local time; on failure out keeps its old value.
    if (dt.date.is_invalid() || dt.time.is_invalid())
        return false;
    dt.utc_to_local();
    out = dt;
    return true;
}

// The certificate chosen among the store's matches: one valid already is
// preferred, the latest NotAfter among those winning (the first on a tie);
// else the first match.
template <class Match>
bool certificate_choose(const SmimeStore& store, Match match, SmimeCertificate& out)
{
    pf_cert* first = nullptr;
    pf_cert* best = nullptr;
    PfCertTime best_end;
    // Certificate times are UTC, so the comparison uses the UTC clock, and as_datetime leaves out
    // the local shift that datetime_of makes.
    DateTime now(DateTime::now_utc);
    auto as_datetime = [](const PfCertTime& t) {
        DateTime dt;
        dt.date.set_ymd(t.year, t.month, t.day);
        dt.time.hour = t.hour;
        dt.time.minute = t.minute;
        dt.time.second = t.second;
        return dt;
    };
    for (size_t i = 0; i < pf_cert_store_count(store.get()); ++i) {
        pf_cert* cert = pf_cert_store_at(store.get(), i);
        if (!match(cert))
            continue;
        // Remembered before the date test, so a store whose matches all start in the future still
        // yields a certificate.
        if (!first)
            first = cert;
        PfCertTime from, to;
        if (!pf_cert_not_before(cert, from) || as_datetime(from).compare(now) > 0)
            continue;
        pf_cert_not_after(cert, to);
        // Of two matches ending in 2027 and 2029 the second wins; with equal ends the strict
        // comparison keeps the earlier one. The end is not compared with now, so the dates are
        // left for the chain check to judge.
        if (!best || as_datetime(to).compare(as_datetime(best_end)) > 0) {
            best = cert;
            best_end = to;
        }
    }
    pf_cert* kept = best ? best : first;
    if (!kept)
        return false;
    // The store keeps its own reference, and out receives a duplicate that it frees itself.
    out.set(pf_cert_duplicate(kept));
    return true;
}

// Text split at ';' outside double quotes, each part trimmed.
void parameters_split(const String& value, std::vector<std::string>& parts)
{
    std::string part;
    bool quoted = false;
    // Empty parts are pushed too, so an empty value yields one empty part and positions stay in
    // step with the semicolons.
    auto flush = [&] {
        size_t a = part.find_first_not_of(" \t\r\n");
        size_t b = part.find_last_not_of(" \t\r\n");
        parts.push_back(a == std::string::npos ? std::string() : part.substr(a, b - a + 1));
        part.clear();
    };
    for (int i = 0; i < value.length; ++i) {
        const char c = value.data[i];
        // The quote only flips the state and is then copied like other characters: a; name="x;y"
        // splits into a and name="x;y", quotes included.
        if (c == '"')
            quoted = !quoted;
        if (c == ';' && !quoted)
            flush();
        else
            part += c;
    }
    // The last part has no ';' after it and is pushed here.
    flush();
}

bool equals_i(const std::string& a, const char* b)
{
    String s = text_of(a);
    return s.equals_cstr_i(b);
}

// Base64 of bytes in 72-character lines, each ended by CR LF: OpenSSL's
// block encoder, one line (54 bytes) at a time, into a buffer appended
// whole. Messages carry whole signatures and envelopes this way, so it is
// kept to one pass and one copy.
void base64_lines_append(String& out, const std::string& bytes)
{
    const size_t n = bytes.size();
    // Each started line of 54 bytes takes 72 characters and CR LF, 74 in all. For 100 bytes that
    // is 2 lines or 148 bytes of room, of which 74 + 64 + 2 = 140 get used.
    std::string coded((n + 53) / 54 * 74, '\0');
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
    unsigned char* q = reinterpret_cast<unsigned char*>(&coded[0]);
    size_t w = 0;
    for (size_t i = 0; i < n; i += 54) {
        const int chunk = static_cast<int>(n - i < 54 ? n - i : 54);
        // 54 is a multiple of 3, so '=' padding can appear on the last line only. The encoder also
        // writes a terminating zero, which the CR then overwrites.
        w += static_cast<size_t>(EVP_EncodeBlock(q + w, p + i, chunk));
        q[w++] = '\r';
        q[w++] = '\n';
    }
    out.append_bytes(coded.data(), static_cast<int>(w));
}

// Room for a header block and the Base64 lines of n bytes, so the
// message is built without growing its buffer again.
void reserve_for(String& out, int header_bytes, int n)
{
    // Computed in 64 bits because the coded size can pass the int range. For n = 5400 it is 7200
    // characters, and the next line adds 200 bytes of line breaks and 1024 spare.
    const int64_t coded = (static_cast<int64_t>(n) + 2) / 3 * 4;
    const int64_t need = header_bytes + coded + coded / 72 * 2 + 1024;
    // A larger need only skips the reservation; the appends that follow are not affected.
    if (need < 0x7fff0000)
        out.reserve(static_cast<int>(need));
}

// The recipients of a message: To, Cc and Bcc, each bare address once,
// lower-cased.
void header_recipients(const String& header_block, Vector<String, false>& out)
{
    // Bcc counts as well, since those readers need a key of their own to open an encrypted
    // message. Missing and empty headers are passed over.
    for (const char* name : {"To", "Cc", "Bcc"}) {
        String value = raw_header_value(header_block, name);
        if (value.length == 0)
            continue;
        Vector<String, false> list;
        address_list_parse(value, list, 0);
        IterState it;
        for (String* address = list.iter_first(it); address; address = list.iter_next(it))
            out.add(*address);
    }
}

// The lower-cased bare addresses of list, each once, into out.
void recipients_normalize(const Container<String>& list, std::vector<std::string>& out)
{
    IterState it;
    for (String* entry = list.iter_first(it); entry; entry = list.iter_next(it)) {
        String address = email_address_of(*entry);
        // An entry without an address is skipped silently; smime_build and crypt_entity_bytes
        // refuse a list that ends up empty.
        if (address.length == 0)
            continue;
        // Lowered before the comparison, so entries that differ only in case count once. The first
        // appearance sets the order.
        address.to_lower_ascii();
        std::string bare(address.data, static_cast<size_t>(address.length));
        bool seen = false;
        for (const std::string& s : out)
            seen = seen || s == bare;
        if (!seen)
            out.push_back(bare);
    }
}

String boundary_new()
{
    unsigned char bytes[8] = {};
    (void)pf_random_bytes(bytes, sizeof bytes);
    // Eight random bytes become eight decimal digits, a byte of 255 giving '5'. The result has 18
    // characters that are all legal in a quoted boundary parameter.
    String boundary = text_of("signature.");
    for (unsigned char b : bytes) {
        const char digit = static_cast<char>('0' + b % 10);
        boundary.append_bytes(&digit, 1);
    }
    return boundary;
}

// The entity's header lines that travel inside the signed or encrypted
// part, with the body after them.
String inner_entity(const String& message, int header_end)
{
    // header_end is the offset of the CR LF CR LF, so adding 4 keeps the blank line with the
    // header block and starts the body right after it.
    String header_block;
    header_block.set(message.data, header_end + 4);
    String entity;
    entity.reserve(message.length - header_end + 1024);
    // Only headers that describe the content move inside. The others, such as From and Subject,
    // stay in the outer header block.
    for (const char* name : {"Content-Type", "Content-Transfer-Encoding", "Content-Disposition"}) {
        String value;
        if (!raw_header_get(header_block, name, value, RAW_GET_FIRST))
            continue;
        entity.append_cstr(name);
        entity.append_bytes(": ", 2);
        entity.append(value);
        entity.append_bytes("\r\n", 2);
    }
    // The blank line is written even when no header was found, because a part without headers must
    // still begin with one.
    entity.append_bytes("\r\n", 2);
    entity.append_bytes(message.data + header_end + 4, message.length - header_end - 4);
    entity.crlf_normalize();
    // Callers rely on this ending: crypt_entity_bytes leaves the last CR LF out of what it signs,
    // and smime_build cuts two bytes from the entity without testing for them.
    if (!(entity.length >= 2 && entity.data[entity.length - 2] == '\r' && entity.data[entity.length - 1] == '\n'))
        entity.append_bytes("\r\n", 2);
    return entity;
}

// Declared ahead because the two functions call each other, once for each encrypted layer.
uint32_t process_layer(const CrackedEmail& message, const String& message_text, String& out_text,
                       String* out_signature, String* signer_address, bool* was_encrypted, bool report_other_signer,
                       int depth);

uint32_t process_text_layer(const String& message_text, String& out_text, String* out_signature,
                            String* signer_address, bool report_other_signer, int depth)
{
    if (message_text.length == 0)
        return SMIME_NOT_MIME;
    CrackedEmail message;
    if (!message.crack(message_text))
        return SMIME_NOT_MIME;
    // The address the signer must have: the caller's, else From.
    String from;
    // With no address from the caller a local one stands in, so the signer is still compared with
    // From.
    if (!signer_address)
        signer_address = &from;
    if (signer_address->length == 0)
        *signer_address = message.from_address();
    // The null pointer is was_encrypted: an inner layer must not reset the flag that the outer
    // layer has set.
    return process_layer(message, message_text, out_text, out_signature, signer_address, nullptr,
                         report_other_signer, depth);
}

// The chain of a verified signer and its digest, without the address
// rule: the code smime_chain_check gives before it asks for the sender's
// address. matches tells whether the signer holds the expected address;
// built, whether the chain could be built at all (before that, the code
// says nothing about the signer's address).
uint32_t chain_verdict(const SmimeCertificate& signer, const String& signature_bytes, const String& expected,
                       bool& matches, bool& built)
{
    matches = false;
    built = false;
    // The certificates carried in the signature help to build the chain. They are opened before
    // the signer is looked at, so an unreadable signature is reported first.
    SmimeStore carried;
    if (!carried.open_pkcs7(signature_bytes))
        return SMIME_SIGNATURE_INVALID;
    if (signer.empty())
        return SMIME_NO_SIGNER_CERTIFICATE;
    // Only the signer's own addresses count: another certificate carried in
    // the message says nothing about who signed.
    if (expected.length > 0) {
        // The match is worked out before the chain, so callers learn about the address even when
        // the verdict is a chain error. An empty expected address matches nobody.
        String bare = email_address_of(expected);
        matches = bare.length > 0 &&
                  pf_cert_has_email(signer.get(), std::string(bare.data, static_cast<size_t>(bare.length)).c_str());
    }
    uint32_t status = 0;
    if (!pf_cert_chain_check(signer.get(), carried.get(), status))
        return SMIME_NO_CHAIN;
    // From here on the verdict is about a real chain, and callers may replace the address they
    // were given by the signer's.
    built = true;
    // Several bits can be set at once and the order of the tests picks the code reported: a status
    // of 0x24 holds both 0x4 and 0x20 and gives SMIME_REVOKED, since that test comes before the
    // one for the root.
    if (status & 0x18)
        return SMIME_SIGNATURE_INVALID;
    if (status & 0x0A01FF80)
        return SMIME_CHAIN_INVALID;
    if (status & 0xC0000)
        return SMIME_TRUST_LIST_INVALID;
    if (status & 0x4000000)
        return SMIME_DISTRUSTED;
    if (status & 0x4)
        return SMIME_REVOKED;
    if (status & 0x20)
        return SMIME_UNTRUSTED_ROOT;
    if (status & 0x1000040)
        return SMIME_REVOCATION_UNKNOWN;
    if (status & 0x20001)
        return SMIME_CERTIFICATE_EXPIRED;
    return SMIME_OK;
}

// Checks the signers of a verified message in turn: the first that passes
// the chain and address check and hashed with a digest still sound gives
// 0. Else, when the caller names other signers, the first one that passes
// all but the address check and has an address gives 0 with that address.
// Else the first one's code and address stand.
uint32_t signers_check(pf_signed_message* signed_message, const String& signature, String* signer_address,
                       bool report_other_signer)
{
    // Copied because *signer_address is overwritten with the result, while each signer must be
    // compared with the original address.
    const String from = signer_address ? *signer_address : String();
    uint32_t first_code = SMIME_NOT_SIGNED;
    String first_address;
    bool have_first = false;
    String other_address;
    for (size_t i = 0; i < pf_signed_signer_count(signed_message); ++i) {
        pf_cert* cert = pf_signed_signer(signed_message, i);
        // A signer whose certificate is not available is skipped; if that is so for all of them,
        // the result stays SMIME_NOT_SIGNED.
        if (!cert)
            continue;
        SmimeCertificate signer;
        signer.set(pf_cert_duplicate(cert));
        bool matches = false;
        bool built = false;
        uint32_t code = chain_verdict(signer, signature, from, matches, built);
        // Overrides the chain's verdict: a 20-byte digest is refused even when the chain is good,
        // while a 32-byte one leaves the code as it is.
        if (pf_signed_signer_digest_size(signed_message, i) < k_min_digest_bytes)
            code = SMIME_UNKNOWN_ALGORITHM;
        // An empty address together with SMIME_OK tells the caller that the expected sender
        // signed.
        if (code == SMIME_OK && matches) {
            if (signer_address)
                signer_address->clear();
            return SMIME_OK;
        }
        // Three cases: without a chain the expected address is handed back, a matching signer
        // needs no address, and another signer is named by its own.
        const String address = !built ? from : matches ? String() : signer.email();
        // A signer without an address could not be named to the reader, so
        // it never passes for another sender.
        if (code == SMIME_OK && report_other_signer && other_address.length == 0 && address.length > 0)
            other_address = address;
        // SMIME_OK at this point means a good chain with the wrong address. As this signer's own
        // result that is a failure, used unless another signer passes.
        if (code == SMIME_OK)
            code = SMIME_SIGNATURE_INVALID;
        if (!have_first) {
            have_first = true;
            first_code = code;
            first_address = address;
        }
    }
    // Decided after the loop, so a later signer who matches the expected address wins over an
    // earlier one who does not.
    if (other_address.length > 0) {
        if (signer_address)
            *signer_address = other_address;
        return SMIME_OK;
    }
    // When no signer had a certificate, first_address is empty and the caller's address is emptied
    // as well.
    if (signer_address)
        *signer_address = first_address;
    return first_code;
}

// The top entity's header block without its content headers, ended with
// one line break: what goes in front of the content that was signed.
String outer_headers(const CrackedEmail& message)
{
    String headers = message.header_text;
    // The signed content brings its own content headers, and keeping the outer ones would give the
    // joined message two sets. The null pointer ends the argument list.
    raw_headers_remove(headers, "Content-Type", "Content-Transfer-Encoding", "Content-Disposition", nullptr);
    headers.trim_right();
    headers.crlf_normalize();
    // One line break and no blank line: the content appended next begins with header lines, which
    // must continue this block. With no headers left the text stays empty.
    if (headers.length > 0)
        headers.append_bytes("\r\n", 2);
    return headers;
}

// multipart/signed: the first part is the content, the second its
// signature (RFC 1847). On a signature that holds, out_text receives the
// outer headers and the content exactly as verified, which is what is to
// be shown: the message as it stands may carry more than was signed.
uint32_t verify_detached(const CrackedEmail& message, const String& message_text, String& out_text,
                         String* out_signature, String* signer_address, bool report_other_signer)
{
    if (message.children.count < 2)
        return SMIME_NOT_SIGNED;
    // A third part would be shown beside the signed one as if it were
    // signed too.
    if (message.children.count > 2)
        return SMIME_NOT_MIME;
    const CrackedEmailSection& content = *message.children.at(0);
    const CrackedEmailSection& signature = *message.children.at(1);
    // Both spellings of the subtype are in use, with and without the x- prefix.
    if (!signature.type.equals_cstr("application") ||
        !(signature.subtype.equals_cstr("pkcs7-signature") || signature.subtype.equals_cstr("x-pkcs7-signature")))
        return SMIME_NOT_SIGNED;
    const String& signature_bytes = signature.decoded;
    // Handed out before verification, so the caller has the signature bytes even when the check
    // fails.
    if (out_signature)
        *out_signature = signature_bytes;
    // The offsets refer to the text the message was cracked from. They are tested against
    // message_text before it is cut, which does not prove that it is the same text.
    if (content.start < 0 || content.end < content.start || content.end > message_text.length)
        return SMIME_NOT_MIME;
    String signed_text;
    signed_text.set(message_text.data + content.start, content.end - content.start);
    // Signatures are made over CR LF line ends, so a message stored with other line ends is
    // brought back to that form before hashing.
    signed_text.crlf_normalize();

    pf_signed_message* signed_message = pf_signed_open(signature_bytes.data, static_cast<size_t>(signature_bytes.length));
    if (!signed_message)
        return failure_code(SMIME_SIGNATURE_INVALID);
    // The line break before the boundary line belongs to the boundary (RFC
    // 2046), so the content is tried without it first; a signer that
    // counted it in is answered by the second try.
    const bool ends_crlf = signed_text.length >= 2 && signed_text.data[signed_text.length - 2] == '\r' &&
                           signed_text.data[signed_text.length - 1] == '\n';
    int size = ends_crlf ? signed_text.length - 2 : signed_text.length;
    bool ok = pf_signed_verify(signed_message, signed_text.data, static_cast<size_t>(size), nullptr);
    // Only a hash mismatch can come from the disputed line break, so other errors stand as they
    // are. For content "Hi" plus CR LF the first try covers 2 bytes and the second 4.
    if (!ok && ends_crlf && pf_last_error() == PF_CRYPT_E_HASH_VALUE) {
        size = signed_text.length;
        ok = pf_signed_verify(signed_message, signed_text.data, static_cast<size_t>(size), nullptr);
    }
    uint32_t code;
    if (!ok) {
        // The last error is read while the signed message is still open, because closing it might
        // change the error.
        code = pf_last_error() == PF_CRYPT_E_NO_SIGNER ? uint32_t{SMIME_NOT_SIGNED} : failure_code(SMIME_SIGNATURE_INVALID);
    } else {
        out_text = outer_headers(message);
        // size is the length that verified, so the line break is shown only if the signature
        // covered it.
        out_text.append_bytes(signed_text.data, size);
        code = signers_check(signed_message, signature_bytes, signer_address, report_other_signer);
    }
    pf_signed_close(signed_message);
    return code;
}

uint32_t process_layer(const CrackedEmail& message, const String& message_text, String& out_text,
                       String* out_signature, String* signer_address, bool* was_encrypted, bool report_other_signer,
                       int depth)
{
    // Cleared first, so each failure before decryption leaves it false.
    if (was_encrypted)
        *was_encrypted = false;
    const int kind = message.smime_kind();
    if (kind == 1)
        return verify_detached(message, message_text, out_text, out_signature, signer_address, report_other_signer);
    // Kind 1 was the detached form. Kind 2 carries everything in one body, and Content-Type tells
    // below whether that is encrypted or signed data.
    if (kind != 2)
        return SMIME_NOT_SIGNED;
    const String& data = message.decoded;
    const String content_type = message.header_get("Content-Type");
    std::string content;
    if (content_type.contains_cstr("enveloped-data", false)) {
        // depth starts at 0, so layers 0 to 7 are decrypted and a ninth ends with
        // SMIME_INVALID_PARAMETER.
        if (depth >= k_max_layers)
            return SMIME_INVALID_PARAMETER;
        // Decryption needs a certificate with its private key, which is looked for in the user's
        // own store and not among the message's certificates.
        SmimeStore my;
        if (!my.open_my())
            return SMIME_STORE_FAILED;
        if (!pf_crypt_decrypt(my.get(), data.data, static_cast<size_t>(data.length), content))
            return failure_code(SMIME_UNKNOWN_ERROR);
        // The outer headers are joined to the decrypted entity, so the result is a whole message
        // again and can be cracked like a new one.
        out_text = outer_headers(message);
        out_text.append(text_of(content));
        if (was_encrypted)
            *was_encrypted = true;
        // A signed message inside is verified in turn; an unsigned one gives
        // 3 with its text in out_text.
        String inner_text = out_text;
        String inner_out;
        const uint32_t code =
            process_text_layer(inner_text, inner_out, out_signature, signer_address, report_other_signer, depth + 1);
        // An inner layer that produced no text, because it is unsigned or failed to verify, leaves
        // the decrypted text in out_text, while the code still tells what happened.
        if (inner_out.length > 0)
            out_text = inner_out;
        return code;
    }
    pf_signed_message* signed_message = pf_signed_open(data.data, static_cast<size_t>(data.length));
    if (!signed_message)
        return failure_code(SMIME_SIGNATURE_INVALID);
    uint32_t code;
    // No content is passed in, because opaque signed data carries it; the verified bytes come back
    // in content.
    if (!pf_signed_verify(signed_message, nullptr, 0, &content)) {
        code = pf_last_error() == PF_CRYPT_E_NO_SIGNER ? uint32_t{SMIME_NOT_SIGNED} : failure_code(SMIME_SIGNATURE_INVALID);
    } else {
        // Set only after verification, so a broken signature leaves out_text untouched.
        out_text = outer_headers(message);
        out_text.append(text_of(content));
        code = signers_check(signed_message, data, signer_address, report_other_signer);
    }
    pf_signed_close(signed_message);
    return code;
}

} // namespace

// --- Status codes ---

const char* smime_status_text(uint32_t code)
{
    // Codes come from many callers, so one beyond the list gets the text of an unknown error and
    // not a read past the end.
    return code < sizeof k_status_texts / sizeof k_status_texts[0] ? k_status_texts[code] : k_status_texts[2];
}

uint32_t smime_error_code(uint32_t error)
{
    // Different platform values can share one status, as 8 and 0x8009000E both give
    // SMIME_OUT_OF_MEMORY.
    switch (error) {
    case 0x80090001:
    case 0x80090002:
    case 0x80090003:
    case 0x80090004:
    case 0x80090009:
    case 0x8009000C:
    case 0x8009200A:
    case 0x8009310B:
    case 6:
    case 87:
        return SMIME_INVALID_PARAMETER;
    case 0x80090006:
        return SMIME_SIGNATURE_INVALID;
    case 0x80090007:
        return SMIME_PROVIDER_UPGRADE;
    case 0x80090008:
        return SMIME_UNKNOWN_ALGORITHM;
    case 0x8009000E:
    case 8:
        return SMIME_OUT_OF_MEMORY;
    case 0x80091007:
    case 0xC000A000:
        return SMIME_CONTENT_MISMATCH;
    case 0x8009200C:
        return SMIME_CERTIFICATE_NOT_FOUND;
    case 170:
        return SMIME_KEY_IN_USE;
    // failure_code looks for this value to put in its fallback, so a new case here also changes
    // what building and processing report.
    default:
        return SMIME_UNKNOWN_ERROR;
    }
}

// --- Holders ---

void SmimeCertificate::set(pf_cert* cert)
{
    // Takes ownership of cert and frees the old one. Setting the certificate already held must not
    // free it, or the holder would keep a dead pointer.
    if (m_cert != cert)
        pf_cert_free(m_cert);
    m_cert = cert;
}

String SmimeCertificate::display_name() const
{
    // The ANSI form can lose characters; display_name_w keeps the whole name.
    return ansi_of_utf8(pf_cert_name(m_cert, PF_CERT_NAME_SIMPLE_DISPLAY, false, nullptr));
}

String SmimeCertificate::display_name_w() const
{
    return wide_of_utf8(pf_cert_name(m_cert, PF_CERT_NAME_SIMPLE_DISPLAY, false, nullptr));
}

String SmimeCertificate::email() const
{
    return ansi_of_utf8(pf_cert_name(m_cert, PF_CERT_NAME_EMAIL, false, nullptr));
}

String SmimeCertificate::email_w() const
{
    return wide_of_utf8(pf_cert_name(m_cert, PF_CERT_NAME_EMAIL, false, nullptr));
}

String SmimeCertificate::issuer_name_w() const
{
    return wide_of_utf8(pf_cert_name(m_cert, PF_CERT_NAME_ATTR, true, "2.5.4.3"));
}

String SmimeCertificate::issuer_organization_w() const
{
    return wide_of_utf8(pf_cert_name(m_cert, PF_CERT_NAME_ATTR, true, "2.5.4.10"));
}

String SmimeCertificate::issuer_country_w() const
{
    return wide_of_utf8(pf_cert_name(m_cert, PF_CERT_NAME_ATTR, true, "2.5.4.6"));
}

String SmimeCertificate::issuer_city_w() const
{
    return wide_of_utf8(pf_cert_name(m_cert, PF_CERT_NAME_ATTR, true, "2.5.4.7"));
}

String SmimeCertificate::issuer_province_w() const
{
    return wide_of_utf8(pf_cert_name(m_cert, PF_CERT_NAME_ATTR, true, "2.5.4.8"));
}

bool SmimeCertificate::valid_from(DateTime& out) const
{
    PfCertTime t;
    // The time given is local. It is false without touching out when the certificate has no such
    // time or the date is impossible.
    return pf_cert_not_before(m_cert, t) && datetime_of(t, out);
}

bool SmimeCertificate::valid_to(DateTime& out) const
{
    PfCertTime t;
    return pf_cert_not_after(m_cert, t) && datetime_of(t, out);
}

String SmimeCertificate::serial_hex() const
{
    String out;
    // Two digits for each byte, in the order the platform returns them: bytes 0x0A 0x3F give 0A3F.
    for (unsigned char b : pf_cert_serial(m_cert))
        out.append_format("%02X", b);
    return out;
}

String SmimeCertificate::serial_hex_w() const
{
    String out;
    const String hex = serial_hex();
    multibyte_to_wide(hex.data, hex.length, out, ANSI_CODEPAGE);
    return out;
}

int SmimeCertificate::version() const
{
    // X.509 stores the version counted from zero, so a stored 2 is version 3. An empty holder
    // gives 0, which no real certificate has.
    return m_cert ? pf_cert_version(m_cert) + 1 : 0;
}

bool SmimeCertificate::next_in(const SmimeStore& store)
{
    // An empty holder starts at the first certificate. A loop calls this until it is false, which
    // leaves the holder empty and thus ready for another round.
    if (m_cert == nullptr)
        m_next = 0;
    pf_cert* cert = pf_cert_store_at(store.get(), m_next);
    set(pf_cert_duplicate(cert));
    if (!cert)
        return false;
    // The position is an index, so the store must stay the same and unchanged during the loop, or
    // certificates are skipped or repeated.
    ++m_next;
    return true;
}

void SmimeStore::set(pf_cert_store* store)
{
    // Same ownership rule as in SmimeCertificate::set: the old store is closed unless it is the
    // one being set.
    if (m_store != store)
        pf_cert_store_close(m_store);
    m_store = store;
}

bool SmimeStore::open_my()
{
    set(pf_cert_store_open_system("MY"));
    return m_store != nullptr;
}

bool SmimeStore::open_recipients()
{
    pf_cert_store* all = pf_cert_store_open_system("MY");
    // Opened only if the first store opened, so the last error still describes the first failure.
    pf_cert_store* book = all ? pf_cert_store_open_system("AddressBook") : nullptr;
    if (!book) {
        // Kept across the clean-up, which may set an error of its own, and put back so the caller
        // sees why opening failed.
        const uint32_t error = pf_last_error();
        pf_cert_store_close(all);
        reset();
        pf_last_error_set(error);
        return false;
    }
    // Merging both stores lets one search cover the user's own certificates and those of
    // correspondents. A certificate that cannot be added is left out without failing the rest.
    for (size_t i = 0; i < pf_cert_store_count(book); ++i)
        (void)pf_cert_store_add(all, pf_cert_store_at(book, i));
    pf_cert_store_close(book);
    set(all);
    return true;
}

bool SmimeStore::open_pkcs7(const String& bytes)
{
    set(pf_cert_store_open_pkcs7(bytes.data, static_cast<size_t>(bytes.length > 0 ? bytes.length : 0)));
    return m_store != nullptr;
}

bool SmimeStore::import_pfx(const String& bytes, const String& password_w)
{
    std::string password = utf8_of_w(password_w);
    set(pf_cert_store_import_pfx(bytes.data, static_cast<size_t>(bytes.length > 0 ? bytes.length : 0),
                                 password.c_str()));
    // The password leaves no copy behind.
    std::fill(password.begin(), password.end(), '\0');
    return m_store != nullptr;
}

bool SmimeStore::load_pfx(const String& path_w, const String& password_w)
{
    // A copy, because the path needs a terminating zero for the open call and path_w must not
    // change.
    String path = path_w;
    path.terminate_w();
    File file;
    String bytes;
    if (file.open_w(path.data_w(), FILE_OPEN_EXISTING | FILE_NO_WRITE | FILE_SHARE_READ) != 0)
        return false;
    // Only files below 64 MiB (67108864 bytes) are read, and the size is tested before memory is
    // spent on them. The file is closed on either result.
    const bool read = file.size64() < (64 << 20) && file.read_all(bytes);
    (void)file.close();
    return read && import_pfx(bytes, password_w);
}

bool smime_certificate_find(const SmimeStore& store, const String& name, SmimeCertificate& out)
{
    if (!store.is_open())
        return false;
    // The name is 8-bit text in the ANSI code page; certificates speak UTF-8.
    String wide;
    multibyte_to_wide(name.data, name.length, wide, ANSI_CODEPAGE);
    const std::string subject = utf8_of_w(wide);
    // A part of the subject is enough, so several certificates may match; certificate_choose then
    // settles on one by its dates.
    return certificate_choose(store, [&](pf_cert* cert) { return pf_cert_subject_contains(cert, subject.c_str()); },
                              out);
}

bool smime_address_certificate_find(const SmimeStore& store, const String& address, SmimeCertificate& out)
{
    if (!store.is_open() || address.length == 0)
        return false;
    // The address must be bare already: nothing here strips a display name or angle brackets.
    const std::string bare(address.data, static_cast<size_t>(address.length));
    return certificate_choose(store, [&](pf_cert* cert) { return pf_cert_has_email(cert, bare.c_str()); }, out);
}

bool smime_first_private_key_certificate(const SmimeStore& store, SmimeCertificate& out)
{
    const size_t n = pf_cert_store_count(store.get());
    // The scan stops after 32 certificates, so a private key further back is not found.
    for (size_t i = 0; i < n && i < k_private_key_scan; ++i) {
        pf_cert* cert = pf_cert_store_at(store.get(), i);
        if (pf_cert_has_private_key(cert)) {
            out.set(pf_cert_duplicate(cert));
            return true;
        }
    }
    if (n == 0)
        return false;
    // With no private key among those looked at, the first certificate is handed out, so true does
    // not promise that it can sign.
    out.set(pf_cert_duplicate(pf_cert_store_at(store.get(), 0)));
    return true;
}

// --- Building ---

namespace {

uint32_t crypt_entity_bytes(std::string& out, const Container<String>& recipients, const String& sender_address,
                            const String& entity, uint32_t flags, SmimeStore* recipient_store, SmimeStore* signing_store,
                            SmimeCertificate* signer, String* missing)
{
    SmimeCertificate own_signer;
    // The local holder lets the code below use signer without null tests. A caller's holder
    // receives the certificate chosen here.
    if (!signer)
        signer = &own_signer;
    int size = entity.length;
    // The final line break belongs to the boundary that smime_build writes after the entity, so it
    // must stay out of the signature. The text signed and the text sent would differ otherwise.
    if (size >= 2 && entity.data[size - 2] == '\r' && entity.data[size - 1] == '\n')
        size -= 2;
    // What is encrypted: the entity, or its opaque signed data.
    const char* data = entity.data ? entity.data : "";
    size_t data_size = static_cast<size_t>(size);
    // Declared at this level because data may point into it until the encryption at the end.
    std::string signed_data;

    // The flags switch steps off, so a value of 0 both signs and encrypts.
    if (!(flags & SMIME_FLAG_NO_SIGN)) {
        if (!signing_store || !signing_store->is_open())
            return SMIME_NOT_SUPPORTED;
        // A certificate given by the caller is used as it is; the store is searched only for an
        // empty holder.
        if (signer->empty() && !smime_first_private_key_certificate(*signing_store, *signer))
            return SMIME_NO_SIGNER_CERTIFICATE;
        std::vector<pf_cert*> issuers;
        const pf_cert* current = signer->get();
        // Walks from the signer towards the root, so receivers get the certificates they need to
        // build the chain. The limit also ends a walk that would go round in a circle.
        for (int i = 0; i < k_max_issuers; ++i) {
            pf_cert* issuer = pf_cert_store_issuer_of(signing_store->get(), current);
            if (!issuer)
                break;
            issuers.push_back(issuer);
            current = issuer;
        }
        // The signature is detached unless SMIME_FLAG_OPAQUE is set, in which case it carries the
        // content itself.
        if (!pf_crypt_sign(signer->get(), issuers.data(), issuers.size(), data, data_size,
                           !(flags & SMIME_FLAG_OPAQUE), signed_data))
            return failure_code(SMIME_SIGNING_FAILED);
        data = signed_data.data();
        data_size = signed_data.size();
    }
    if (flags & SMIME_FLAG_NO_ENCRYPT) {
        // Reached with nothing signed when both steps are switched off; the entity is then
        // returned as it came, less its last line break.
        if (signed_data.empty())
            signed_data.assign(data, data_size);
        out.swap(signed_data);
        return SMIME_OK;
    }

    if (!recipient_store || !recipient_store->is_open())
        return SMIME_NOT_SUPPORTED;
    // Every recipient and the sender: the sender's own certificate is the
    // signer's when there is one.
    std::vector<std::string> addresses;
    recipients_normalize(recipients, addresses);
    if (addresses.empty())
        return SMIME_INVALID_PARAMETER;
    // held owns the certificates, while certs has borrowed pointers to them, so the holders must
    // live until the encryption is done.
    std::vector<SmimeCertificate*> held;
    std::vector<pf_cert*> certs;
    String absent;
    auto add_cert = [&](pf_cert* cert) {
        // Two addresses can lead to the same certificate object, which should get the message key
        // once only.
        for (pf_cert* c : certs)
            if (c == cert)
                return;
        certs.push_back(cert);
    };
    // The search goes on after a miss, so the caller gets the complete list of missing addresses,
    // separated by commas.
    for (const std::string& address : addresses) {
        SmimeCertificate* cert = new SmimeCertificate;
        held.push_back(cert);
        if (smime_address_certificate_find(*recipient_store, text_of(address), *cert)) {
            add_cert(cert->get());
        } else {
            if (absent.length > 0)
                absent.append_bytes(", ", 2);
            absent.append(text_of(address));
        }
    }
    // Adding the sender lets them read their own sent copy. When smime_build signs first, the
    // signer it found is still in the holder and is used here.
    if (!signer->empty()) {
        add_cert(signer->get());
    } else if (sender_address.length > 0) {
        SmimeCertificate* cert = new SmimeCertificate;
        held.push_back(cert);
        if (smime_address_certificate_find(*recipient_store, sender_address, *cert)) {
            add_cert(cert->get());
        } else {
            // A sender without a certificate counts as missing, just like a recipient.
            if (absent.length > 0)
                absent.append_bytes(", ", 2);
            absent.append(sender_address);
        }
    }
    uint32_t code = SMIME_OK;
    // One missing certificate stops the encryption for everybody, so no message goes out that some
    // of its readers cannot open.
    if (absent.length > 0) {
        if (missing)
            *missing = absent;
        code = SMIME_NO_RECIPIENT_CERTIFICATE;
    } else if (!pf_crypt_encrypt(certs.data(), certs.size(), data, data_size, out)) {
        code = failure_code(SMIME_ENCRYPTION_FAILED);
    }
    // The paths above set code and do not return, so the holders are freed on failure too.
    for (SmimeCertificate* cert : held)
        delete cert;
    return code;
}

} // namespace

uint32_t smime_crypt_entity(String& out, const Container<String>& recipients, const String& sender_address,
                            const String& entity, uint32_t flags, SmimeStore* recipient_store, SmimeStore* signing_store,
                            SmimeCertificate* signer, String* missing)
{
    std::string bytes;
    const uint32_t code = crypt_entity_bytes(bytes, recipients, sender_address, entity, flags, recipient_store,
                                             signing_store, signer, missing);
    // out changes on success only. It holds raw binary data, and Base64 is left to the caller.
    if (code == SMIME_OK)
        out.set(bytes.data(), static_cast<int>(bytes.size()));
    return code;
}

uint32_t smime_build(String& out, const String& signer_name, const String& message_text, uint32_t flags,
                     SmimeStore* signing_store, SmimeStore* recipient_store, SmimeCertificate* signer,
                     const Container<String>* recipients, String* missing)
{
    // The flags are negative, and a call that switches both steps off has nothing to do.
    const bool sign = !(flags & SMIME_FLAG_NO_SIGN);
    const bool encrypt = !(flags & SMIME_FLAG_NO_ENCRYPT);
    if (!sign && !encrypt)
        return SMIME_INVALID_PARAMETER;
    SmimeStore own_signing, own_recipients;
    SmimeCertificate own_signer;
    if (!signing_store)
        signing_store = &own_signing;
    if (!recipient_store)
        recipient_store = &own_recipients;
    if (!signer)
        signer = &own_signer;
    // A store the caller passes closed is opened here and stays open in the caller's object, so
    // later messages can reuse it.
    if (sign && !signing_store->is_open() && !signing_store->open_my())
        return SMIME_STORE_FAILED;
    if (encrypt && !recipient_store->is_open() && !recipient_store->open_recipients())
        return SMIME_STORE_FAILED;
    // The name matters only while no certificate is held. With neither, crypt_entity_bytes takes
    // the first one that has a private key.
    if (sign && signer->empty() && signer_name.length > 0 &&
        !smime_certificate_find(*signing_store, signer_name, *signer))
        return SMIME_NO_SIGNER_CERTIFICATE;

    String signed_message;
    bool signed_first = false;
    if (sign && encrypt) {
        // Doing both takes two passes: this call signs the message, and the rest of the function
        // then encrypts that result. The added flag makes the inner call sign only, so the
        // recursion is one level deep.
        const uint32_t code = smime_build(signed_message, signer_name, message_text, flags | SMIME_FLAG_NO_ENCRYPT,
                                          signing_store, recipient_store, signer, recipients, missing);
        if (code != SMIME_OK)
            return code;
        // Without this the outer pass would sign a second time. It also makes opaque_sign false
        // below, so the outer headers say enveloped-data.
        flags |= SMIME_FLAG_NO_SIGN;
        signed_first = true;
    }
    const String& text = signed_first ? signed_message : message_text;

    // The message must use CR LF line ends and have a blank line after its headers; without one
    // there is no body to protect.
    const int header_end = text.find("\r\n\r\n");
    if (header_end < 0)
        return SMIME_INVALID_PARAMETER;
    String header_block;
    header_block.set(text.data, header_end + 4);

    Vector<String, false> header_list;
    // A caller's list replaces the headers completely, which lets it encrypt for people who are
    // not named in the message.
    if (!recipients) {
        header_recipients(header_block, header_list);
        recipients = &header_list;
    }
    String sender = email_address_of(raw_header_value(header_block, "From"));
    sender.to_lower_ascii();
    // Refused before any crypto work is done. A list with entries but no usable address is caught
    // later, in crypt_entity_bytes.
    if (encrypt && recipients->count == 0)
        return SMIME_INVALID_PARAMETER;

    // Taken from text and not from header_block, whose content headers are rewritten below.
    const String entity = inner_entity(text, header_end);
    std::string result;
    const uint32_t code = crypt_entity_bytes(result, *recipients, sender, entity, flags, recipient_store,
                                             signing_store, signer, missing);
    if (code != SMIME_OK) {
        // The caller receives the signed but unencrypted message together with the error code, and
        // so must look at the code before it sends out.
        if (signed_first && code == SMIME_NO_RECIPIENT_CERTIFICATE)
            out = std::move(signed_message);
        return code;
    }

    // The headers are set in the header block alone, then the message is
    // put together once in a buffer of its final size.
    String built;
    const bool opaque_sign = !(flags & SMIME_FLAG_NO_SIGN) && (flags & SMIME_FLAG_OPAQUE);
    // Encrypted and opaquely signed messages share one form, a single Base64 body; only the
    // smime-type differs. The detached signature needs two parts and is built further down.
    if (!(flags & SMIME_FLAG_NO_ENCRYPT) || opaque_sign) {
        raw_header_set(header_block, "Content-Type",
                       !(flags & SMIME_FLAG_NO_ENCRYPT)
                           ? "application/pkcs7-mime; smime-type=enveloped-data; name=\"smime.p7m\""
                           : "application/pkcs7-mime; smime-type=signed-data; name=\"smime.p7m\"",
                       0);
        raw_header_set(header_block, "Content-Transfer-Encoding", "base64", 0);
        raw_header_set(header_block, "Content-Disposition", "attachment; filename=\"smime.p7m\"", 0);
        reserve_for(built, header_block.length, static_cast<int>(result.size()));
        // The header block still ends with its blank line, so the Base64 body can follow directly.
        built.append(header_block);
        base64_lines_append(built, result);
        out = std::move(built);
        return SMIME_OK;
    }

    const String boundary = boundary_new();
    // micalg announces the digest to receivers, so it must be changed together with the one
    // pf_crypt_sign uses.
    String content_type = text_of("multipart/signed; protocol=\"application/pkcs7-signature\"; micalg=sha-256; boundary=\"");
    content_type.append(boundary);
    content_type.append_bytes("\"", 1);
    raw_header_set(header_block, "Content-Type", content_type, 0);
    // These two describe the original body and now stand in the first part, where inner_entity
    // copied them.
    raw_headers_remove(header_block, "Content-Transfer-Encoding", "Content-Disposition", nullptr);
    reserve_for(built, header_block.length + entity.length + 512, static_cast<int>(result.size()));
    built.append(header_block);
    // Text ahead of the first boundary is ignored by MIME readers and seen only in programs that
    // show the raw message.
    built.append_cstr("This is a cryptographically signed message in MIME format.\r\n\r\n--");
    built.append(boundary);
    built.append_bytes("\r\n", 2);
    // Exactly the bytes that were signed: the entity without its last CR LF. The CR LF written
    // next belongs to the boundary line, so changing either append breaks the signature.
    built.append_bytes(entity.data, entity.length - 2);
    built.append_bytes("\r\n--", 4);
    built.append(boundary);
    built.append_cstr("\r\nContent-Type: application/pkcs7-signature; name=\"smime.p7s\"\r\n"
                      "Content-Transfer-Encoding: base64\r\n"
                      "Content-Disposition: attachment; filename=\"smime.p7s\"\r\n\r\n");
    base64_lines_append(built, result);
    // The last Base64 line ended with CR LF, so these dashes begin a new line as a boundary must.
    built.append_bytes("--", 2);
    built.append(boundary);
    built.append_bytes("--\r\n", 4);
    out = std::move(built);
    return SMIME_OK;
}

// --- Processing ---

uint32_t smime_check_opaque(const String& message_text, String& out_text)
{
    const String value = raw_header_value(message_text, "Content-Type");
    std::vector<std::string> parts;
    parameters_split(value, parts);
    if (parts.empty())
        return SMIME_NO_ATTACHED_SIGNATURE;
    std::string type = parts[0];
    // The 12 characters of "application/" are optional, so "application/pkcs7-mime" and a bare
    // "pkcs7-mime" are both accepted.
    if (type.size() >= 12 && equals_i(type.substr(0, 12), "application/"))
        type = type.substr(12);
    if (!equals_i(type, "pkcs7-mime") && !equals_i(type, "x-pkcs7-mime"))
        return SMIME_NO_ATTACHED_SIGNATURE;
    // Parameters may come in any order, so each one after the type is looked at. Without a
    // matching smime-type the message is not processed at all.
    for (size_t i = 1; i < parts.size(); ++i)
        if (equals_i(parts[i], "smime-type=enveloped-data") || equals_i(parts[i], "smime-type=signed-data"))
            return smime_process_text(message_text, out_text, nullptr, nullptr, false);
    return SMIME_NO_ATTACHED_SIGNATURE;
}

uint32_t smime_process_text(const String& message_text, String& out_text, String* out_signature,
                            String* signer_address, bool report_other_signer)
{
    // Public calls start at depth 0; only process_layer raises it.
    return process_text_layer(message_text, out_text, out_signature, signer_address, report_other_signer, 0);
}

uint32_t smime_process(const CrackedEmail& message, const String& message_text, String& out_text,
                       String* out_signature, String* signer_address, bool* was_encrypted, bool report_other_signer)
{
    String from;
    // Same address rule as in process_text_layer, for a message the caller has cracked already.
    // message_text must be the text it was cracked from, since the signed part is cut out by
    // offsets.
    if (!signer_address)
        signer_address = &from;
    if (signer_address->length == 0)
        *signer_address = message.from_address();
    return process_layer(message, message_text, out_text, out_signature, signer_address, was_encrypted,
                         report_other_signer, 0);
}

uint32_t smime_chain_check(const SmimeCertificate& signer, const String& signature_bytes, String* signer_address)
{
    bool matches = false;
    bool built = false;
    uint32_t code =
        chain_verdict(signer, signature_bytes, signer_address ? *signer_address : String(), matches, built);
    // Without a chain nothing is known about the signer, so the caller's address stays as it was.
    if (!built)
        return code;
    if (signer_address) {
        // An emptied address means the expected sender signed; otherwise it now names the signer's
        // own address.
        if (matches)
            signer_address->clear();
        else
            *signer_address = signer.email();
    }
    // A good chain alone is not enough. With a null or empty signer_address nothing can match, so
    // the result is then an error code even for a valid chain.
    if (code == SMIME_OK && !matches)
        code = SMIME_SIGNATURE_INVALID;
    return code;
}

} // namespace kx
