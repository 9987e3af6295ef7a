// The header summary and the security line of the message view.

#include "client/viewer/header_summary.h"

#include "core/text/kx_codepage.h"
#include "dkim/kx_dkim.h"
#include "dkim/kx_domainkeys.h"
#include "message/kx_cracked_email.h"
#include "message/kx_email_address.h"
#include "message/kx_email_header.h"
#include "message/kx_smime.h"

#include <cstring>

namespace ostrel {

namespace {

// Fills the header area's values from a parsed message and composes the text that states its
// signature results. Those results come either from the X-Spam-* lines at the top of a stored
// message or, failing that, from running the DKIM and DomainKeys verifiers on the raw text. The
// composer joins the four resulting flags with an S/MIME status that its caller supplies. The
// small helpers convert text to UTF-16 and compare header names without regard to ASCII case.
std::u16string wide_of(const kx::String& w)
{
    return std::u16string(w.data_w() ? w.data_w() : u"", static_cast<size_t>(w.length / 2));
}

// 8-bit text in the ANSI code page, as the status texts and addresses are.
std::u16string wide_of_ansi(const char* text, int n)
{
    kx::String out;
    // A count of zero or less, or a failed conversion, falls through to the empty string, so a
    // caller can append the result unchecked.
    if (n > 0 && kx::multibyte_to_wide(text, n, out, kx::ANSI_CODEPAGE))
        return wide_of(out);
    return std::u16string();
}

std::u16string wide_of_ansi(const char* text) { return wide_of_ansi(text, static_cast<int>(std::strlen(text))); }

// Both sides are folded, ASCII letters only, so the prefix may be written in any case. The text
// needs no terminator, because n is tested before text[i] is read: with n = 3 the prefix "X-Spam-"
// fails at i = 3.
bool starts_with_i(const char* text, int n, const char* prefix)
{
    int i = 0;
    for (; prefix[i]; i++) {
        if (i >= n)
            return false;
        char a = text[i], b = prefix[i];
        if (a >= 'A' && a <= 'Z')
            a = static_cast<char>(a + 32);
        if (b >= 'A' && b <= 'Z')
            b = static_cast<char>(b + 32);
        if (a != b)
            return false;
    }
    return true;
}

// Header names that begin the block our own steps write on top of a stored
// message: the spam step's lines and the client's state lines around them.
bool own_leading_header(const char* line, int n, bool& spam_line)
{
    static const char* const state_names[] = {"X-Message-Read:", "X-Color:", "X-Unique-ID:"};
    // Set on both outcomes, so the caller can tell a spam line, whose text it collects, from a
    // state line, which it steps over.
    spam_line = starts_with_i(line, n, "X-Spam-");
    if (spam_line)
        return true;
    for (const char* name : state_names)
        if (starts_with_i(line, n, name))
            return true;
    return false;
}

bool contains(const std::string& text, const char* what) { return text.find(what) != std::string::npos; }

} // namespace

void header_summary_fill(const kx::CrackedEmail& message, const kx::String& raw, HeaderSummary& out)
{
    out.from = wide_of(message.header_get_decoded("From"));
    out.reply_to = wide_of(message.header_get_decoded("Reply-To"));
    out.to = wide_of(message.header_get_decoded("To"));
    out.cc = wide_of(message.header_get_decoded("CC"));
    out.subject = wide_of(message.header_get_decoded("Subject"));
    out.bcc = wide_of(message.header_get_decoded("BCC"));
    // A Reply-To naming the sender's own address is no news.
    const kx::String from_address = kx::email_address_of(message.header_get("From"));
    const kx::String reply_address = kx::email_address_of(message.header_get("Reply-To"));
    // Both addresses must be there for the comparison to count. With no From address the Reply-To
    // stays shown.
    if (from_address.length > 0 && reply_address.length > 0 &&
        kx::email_address_compare(from_address, reply_address) == 0)
        out.reply_to.clear();
    const kx::String size = kx::String::from_byte_size_w(raw.length);
    out.size_text = wide_of(size) + u" ";
}

bool stored_results_read(const kx::String& raw, SignatureResults& out)
{
    // The leading block: the header lines from the first byte on that our
    // own steps write, within the limit. A line that runs past the limit is
    // not read.
    const int limit = raw.length < STORED_RESULTS_LIMIT ? raw.length : STORED_RESULTS_LIMIT;
    std::string block;
    bool spam_block = false;
    int position = 0;
    while (position < limit) {
        const int end = kx::raw_header_line_end(raw, position);
        // An end that does not move past position would repeat the same line for ever, so it ends
        // the scan too.
        if (end <= position || end > limit)
            break;
        bool spam_line = false;
        // The first header of another name closes the block. Lines below it are not looked at,
        // even when they bear one of the names.
        if (!own_leading_header(raw.data + position, end - position, spam_line))
            break;
        if (spam_line) {
            // The verdict line ends every run of the spam step.
            if (starts_with_i(raw.data + position, end - position, "X-Spam-Result:") ||
                starts_with_i(raw.data + position, end - position, "X-Spam-Quarantine:"))
                spam_block = true;
            // State lines are left out of block, so the text searches below cannot match words in
            // them.
            block.append(raw.data + position, static_cast<size_t>(end - position));
        }
        position = end;
    }
    if (!spam_block)
        return false;
    SignatureResults r;
    // Failure outranks success: a block with both DKIM texts gives failed true and passed false. A
    // block with neither leaves both false but still counts as read, so signature_results_get does
    // not verify.
    r.dkim_failed = contains(block, "; DKIM verify failure, code ");
    r.dkim_passed = !r.dkim_failed && contains(block, "; DKIM verify passed");
    r.domainkeys_failed = contains(block, "; DomainKeys verify failure, code ");
    r.domainkeys_passed = !r.domainkeys_failed && contains(block, "; DomainKeys verify passed");
    out = r;
    return true;
}

SignatureResults signatures_verify(const kx::String& raw)
{
    SignatureResults r;
    {
        kx::DKIM_Signer verifier;
        const int code = verifier.verify(raw);
        r.dkim_failed = kx::dkim_result_is_failure(code);
        // A code that is neither a failure nor DKIM_SUCCESS leaves both flags false, and the
        // security line then says nothing about DKIM.
        r.dkim_passed = code == kx::DKIM_SUCCESS;
    }
    {
        kx::DomainKeys_Signer verifier;
        const int code = verifier.verify(raw);
        r.domainkeys_failed = kx::domainkeys_result_is_failure(code);
        r.domainkeys_passed = code == kx::DK_SUCCESS;
    }
    return r;
}

SignatureResults signature_results_get(const kx::String& raw, bool stored)
{
    SignatureResults r;
    if (stored && stored_results_read(raw, r))
        return r;
    return signatures_verify(raw);
}

SecurityLine security_line_compose(uint32_t smime_status, bool encrypted, const std::u16string& different_signer,
                                   const SignatureResults& results)
{
    SecurityLine line;
    std::u16string& text = line.text;
    // These three statuses are no failure: the first is reported further down, the other two add
    // no text at all.
    if (smime_status != kx::SMIME_OK && smime_status != kx::SMIME_NOT_SIGNED && smime_status != kx::SMIME_NOT_SUPPORTED)
        text += u"S/MIME: " + wide_of_ansi(kx::smime_status_text(smime_status)) + u"\r\n";
    if (results.dkim_failed)
        text += u"DKIM failed verification\r\n";
    if (results.domainkeys_failed)
        text += u"DomainKeys failed verification\r\n";
    // Must stand before the success lines are added, while text holds nothing but failures. With
    // dkim_failed and SMIME_OK the text becomes "DKIM failed verification", then "S/MIME
    // verified", and warning is true.
    line.warning = !text.empty();
    if (smime_status == kx::SMIME_OK) {
        if (different_signer.empty()) {
            text += u"S/MIME verified\r\n";
        } else {
            text += u"S/MIME signed, but by a different sender (" + different_signer + u")\r\n";
            line.warning = true;
        }
        if (encrypted)
            text += u"S/MIME encrypted\r\n";
    }
    if (results.dkim_passed)
        text += u"DKIM verified\r\n";
    if (results.domainkeys_passed)
        text += u"DomainKeys verified\r\n";
    // Each part ends in a line break, so at least the last one has to go. Breaks between the parts
    // stay.
    while (!text.empty() && (text.back() == u' ' || text.back() == u'\t' || text.back() == u'\r' || text.back() == u'\n'))
        text.pop_back();
    line.shown = !text.empty();
    return line;
}

} // namespace ostrel
