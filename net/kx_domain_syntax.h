#pragma once
// Domain names: the conversion of international names to and from their
// ASCII form ("xn--" labels), the one syntax rule for names that users type
// or messages carry (in an 8-bit and a UTF-16 form), the relations between
// domains and the scans that pull hosts and domains out of text. Nothing
// here is looked up. domains_related (either name a subdomain of the other)
// lives in core/text/kx_domain.h, where the SASL responses reach it.

#include "core/containers/kx_containers.h"
#include "core/string/kx_string.h"
#include "core/text/kx_domain.h"

namespace kx {

// --- Conversions ---

// Longest converted name, in UTF-16 units.
constexpr int IDN_MAX_UNITS = 4094;

// The 8-bit text (ANSI code page) replaced by its ASCII form. False, and the
// text as it was, when it is not a valid international domain name or the
// result would be longer than IDN_MAX_UNITS. The DNS look-ups and the SMTP
// client call it on every name before use.
bool idn_to_ascii(String& text);
// The same from UTF-16 input; out receives the 8-bit ASCII form (untouched
// on failure).
bool idn_to_ascii_w(const char16_t* text, String& out);
// out = the UTF-16 form of the 8-bit text (ANSI code page) with its "xn--"
// labels decoded, unassigned code points allowed. When decoding fails out
// receives the plain UTF-16 conversion and the result is false.
bool idn_to_unicode(const char* text, String& out_w);
// The text begins with "xn--", ignoring case.
bool is_punycode_name(const char* text);

// --- Syntax ---

// Flags of domain_name_is_valid.
enum : int {
    DOMAIN_NO_IPV4 = 1,          // four labels forming a dotted IPv4 address get no pass for that
    DOMAIN_RELAXED = 2,          // a name may be 2 characters and 1 label long
    DOMAIN_NO_LOCALHOST = 4,     // "localhost" is not accepted
    DOMAIN_TRAILING_DOT = 8,     // one trailing "." is removed before checking
};

// ASCII letters and digits, '.', '-', and every character code from 128 up
// (so 8-bit text in a code page and UTF-16 units pass).
bool is_domain_char(int c);

// The 8-bit rule. After the optional trailing dot: 4 to 255 bytes (2 with
// DOMAIN_RELAXED); split at '.' keeping empty labels; fewer than 2 labels
// (1 relaxed) pass only as "localhost", ignoring ASCII case, without
// DOMAIN_NO_LOCALHOST; unless DOMAIN_NO_IPV4, four labels that read as a
// dotted IPv4 address (text after the fourth number ignored) pass at once;
// no label begins or ends with '-'; the last label is 2 to 32 ASCII
// letters, or "xn--" and 1 to 60 more ASCII letters, digits and '-'; every
// other label is not empty and holds domain characters, and '_' too when
// at least two labels follow it. Labels are not limited to 63 bytes here.
bool domain_name_is_valid(const char* text, int flags = 0);
bool domain_name_is_valid(const String& text, int flags = 0);
// The same without flags for UTF-16 text (units counted): "localhost" is
// compared ignoring case, and the last label has no "xn--" form.
bool domain_name_is_valid_w(const char16_t* text);
bool domain_name_is_valid_w(const String& text_w);

// The text split at ',', each piece trimmed of blanks, and every piece a
// valid name (no flags). An empty text passes.
bool domain_list_is_valid(const char* text);
// The index of the first character at or after position that is not a
// domain character (the text's length when there is none).
int skip_domain_chars(const String& text, int position);

// --- Relations ---

// Both non-empty, a ends with b ignoring ASCII case, and a is as long as b
// or has a '.' just before that ending: m.b.tld is a subdomain of b.tld and
// of itself, xb.tld is not.
bool domain_is_subdomain_of(const char* a, const char* b);
// The domain is a subdomain of (or equal to) some entry of the list.
bool domain_matches_any(const char* domain, const Vector<String>& list);
// Removes every entry that is a subdomain of another entry, so that only the
// outermost domains remain; of equal entries the first stays.
void domain_list_prune(Vector<String>& list);
// Removes everything up to and including the first '.'; false when there is
// none.
bool domain_strip_first_label(String& text);
// Appends the parent domains of the domain to the list, from the longest,
// stopping before a single label or a short registry suffix (co.uk):
// a.b.c.co.uk gives b.c.co.uk and c.co.uk. A dotted IPv4 address has none.
// Returns the number appended.
int parent_domains(const char* domain, Vector<String>& list);
// The short registry-suffix rule: a null text or one not beginning with a
// domain character counts as a suffix; over the run of domain characters,
// one label is a suffix, three or more are not, two are when the first has
// at most 3 characters and the last at most 2 (co.uk, com.au).
bool is_short_suffix(const char* text);

// --- Scans ---

// The host of a URL: after "://" when there is one and any leading '/',
// cut at the first '/', '?' or '#' (where the authority ends); the user
// part up to the last '@' removed; cut at ':'; one trailing '.' removed.
// After the web's special schemes (http, https, ftp, ws, wss, file; any
// case) a '\' counts as '/', as browsers read it: the host follows the
// scheme's ':' and any '/' and '\', and a '\' ends the authority.
void host_from_url(const char* url, String& out);
// Appends to the list the valid domains a text names after "http://" (ASCII
// case ignored), after an '@' followed by an ASCII letter or digit, and from
// "www." on (ignoring case), each trimmed of dots at both ends; stops at max
// domains. Returns the number appended.
int domains_in_text(const String& text, Vector<String>& list, int max);

} // namespace kx
