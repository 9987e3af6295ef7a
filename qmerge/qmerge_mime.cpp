// The e-mail built-ins: header texts encoded and decoded, messages held as
// MIME text read and edited in their variables, addresses, names and
// address texts taken apart, and the current recipient of a mailing.
//
// Header operations see the header block only (the lines up to the first
// empty line); body edits parse the message and write it back, and an edit
// that does not apply leaves the variable byte for byte. Only
// unicode_to_header fails; everything else answers an empty, false or
// unchanged result.

#include "qmerge/qmerge_handlers.h"

#include "core/text/kx_codepage.h"
#include "core/text/kx_text_codec.h"
#include "html/kx_html_entity.h"
#include "message/kx_email_address.h"
#include "message/kx_email_header.h"
#include "message/kx_encoded_words.h"
#include "message/kx_message_edit.h"

#include <cctype>
#include <cstring>

namespace ostrel::QMerge {

using namespace kx;

namespace {

// Yields a shared null value for a parameter the template left out, so a built-in can read
// optional parameters without looking at the count. Only the upper bound is checked: i must not be
// negative.
const Var& arg(const Vector<Var>& args, int i)
{
    static const Var k_null;
    return i < args.count ? *args.at(i) : k_null;
}

String text_arg(const Vector<Var>& args, int i) { return arg(args, i).as_string(); }

// Turns a null data pointer into "", so that strstr, strlen and the lookups get a real C string.
// The pointer is borrowed from s: taken from a temporary, as in cstr(text_arg(args, 0)), it is
// good only until the end of that full expression.
const char* cstr(const String& s) { return s.data ? s.data : ""; }

// The text of the variable a "v" parameter names, made a text; null when
// there is no such variable.
String* message_variable(Vector<Var>& args, QMergeInterpreter& interp)
{
    // The argument holds the variable's name, not its value. The caller gets a pointer into the
    // variable itself, so an edit made through it is the result and nothing has to be stored back.
    Var* v = interp.variable_find(cstr(arg(args, 0).text));
    return v ? &v->to_string_in_place() : nullptr;
}

// A value as UTF-16: wide text as it is, other text read in the code page.
String wide_of(const Var& v, int code_page)
{
    String wide;
    if (v.tag == VAR_WIDE_STRING)
        wide = v.text;
    else
        string_to_wide(v.as_string(), wide, code_page);
    return wide;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The length is taken from s and clamped at 0, so the copy does not depend on a closing zero byte.
// "\t Ann \r\n" gives a = 2 and b = 5, hence "Ann". For a text of blanks alone the first loop
// brings a up to b, the second stops at once, and the result is empty.
std::string trimmed(const String& s)
{
    std::string t(cstr(s), static_cast<size_t>(s.length > 0 ? s.length : 0));
    size_t a = 0;
    size_t b = t.size();
    while (a < b && is_blank(t[a]))
        ++a;
    while (b > a && is_blank(t[b - 1]))
        --b;
    return t.substr(a, b - a);
}

void set_text(Var& result, const std::string& s) { result.set_string_n(s.data(), static_cast<int>(s.size())); }

// The cast is needed because the ctype functions are undefined for negative values, which bytes
// above 127 become where char is signed, and the texts here are 8-bit.
bool ascii_alpha(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool ascii_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// The length of the postal code at the end of s (already trimmed): a
// letter, digit, letter, an optional blank or '-', digit, letter, digit
// (the Canadian form); else the trailing run of digits and '-'.
size_t postal_code_length(const std::string& s)
{
    // The answer is never larger than the length of s, and 0 means no code was found. The callers
    // rely on this when they subtract it from the size without a check of their own.
    const size_t n = s.size();
    // Length 7 is the form with a separator, length 6 the one without. For "Ottawa K1A 0B1", n is
    // 14 and p points at offset 7, "K1A 0B1"; p[3] is the blank, so q skips it to "0B1" and the
    // answer is 7. For "K1A0B1" q starts at p[3] itself.
    for (const size_t len : {size_t{7}, size_t{6}}) {
        if (n < len)
            continue;
        const char* p = s.data() + n - len;
        const bool sep = len == 7;
        if (sep && p[3] != ' ' && p[3] != '-')
            continue;
        const char* q = p + (sep ? 4 : 3);
        if (ascii_alpha(p[0]) && ascii_digit(p[1]) && ascii_alpha(p[2]) && ascii_digit(q[0]) && ascii_alpha(q[1]) &&
            ascii_digit(q[2]))
            return len;
    }
    // Digits and '-' are counted backwards with no fixed length, so "62704" gives 5 and
    // "62704-1234" gives 10. A text that ends in anything else gives 0.
    size_t len = 0;
    while (len < n && (ascii_digit(s[n - 1 - len]) || s[n - 1 - len] == '-'))
        ++len;
    return len;
}

// The text without its postal code, trimmed.
std::string without_postal_code(const String& text)
{
    std::string s = trimmed(text);
    // Cutting the code leaves the blank that stood before it, which is why the rest is trimmed a
    // second time: "Springfield, IL 62704" becomes "Springfield, IL " and then "Springfield, IL".
    s.resize(s.size() - postal_code_length(s));
    String rest;
    rest.set(s.data(), static_cast<int>(s.size()));
    return trimmed(rest);
}

bool starts_with_i(const std::string& s, const char* prefix)
{
    // The size is compared first, so the loop cannot read past the end of s when the text is
    // shorter than the prefix.
    const size_t n = std::strlen(prefix);
    if (s.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

} // namespace

// --- Header texts ---

int decode_header(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    // The reference is to the result's own string, so decoding it in place already produces the
    // answer.
    String& text = result.set_string_empty();
    text = text_arg(args, 0);
    header_value_decode(text, nullptr);
    return 0;
}

int encode_header(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    String& text = result.set_string_empty();
    text = text_arg(args, 0);
    // A text that holds "=?" anywhere is taken as already encoded and answered as given, since
    // encoding it again would hide the existing words from a reader. It is a plain substring test,
    // not a check of the whole encoded-word syntax.
    if (text.length == 0 || std::strstr(cstr(text), "=?"))
        return 0;
    // The words are labelled UTF-8, so the bytes must be UTF-8 before they are encoded. UTF-16 is
    // the step between: code page to wide, wide to UTF-8. Without it, accented letters would carry
    // a label that does not match their bytes.
    String wide;
    string_to_wide(text, wide, interp.code_page);
    wide_string_to_multibyte(wide, text, CP_UTF8_CODEPAGE, nullptr, 0);
    header_encode_words(text, "UTF-8");
    return 0;
}

int header_from_unicode(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    // Unlike encode_header this starts from UTF-16, so wide text does not pass through the code
    // page, and there is no test for "=?".
    String out;
    rfc2047_encode(wide_of(arg(args, 0), interp.code_page), out);
    result.set_string_empty().take(out);
    return 0;
}

// Encoded words decoded, else the bytes read in the code page; either way
// escaped as HTML text.
int header_to_html(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    // The variable goes in holding the 8-bit header text and comes out as UTF-16. When the decoder
    // answers false, the text is fetched from the argument again and converted whole.
    String wide = text_arg(args, 0);
    if (!rfc2047_decode(wide, interp.code_page, nullptr, 0))
        (void)string_to_wide(text_arg(args, 0), wide, interp.code_page);
    String html;
    // Escaping has to come after decoding: an encoded word can contain '<' or '&' that is not
    // visible as such before it is decoded.
    text_to_html_basic_string(html, wide, 0);
    result.set_string_empty().take(html);
    return 0;
}

int unicode_to_header(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    if (!interp.host)
        return interp.error(0, "Cannot fetch unicode without a database or Vavezi-Dizez mailing list.");
    String wide;
    String why;
    // The host fills either the field's text or the reason for its failure. The reason is passed
    // through "%s", so a '%' inside it is not read as a format.
    if (!interp.host->unicode_field_get(cstr(text_arg(args, 0)), wide, why))
        return interp.error(0, "%s", cstr(why));
    String out;
    rfc2047_encode(wide, out);
    result.set_string_empty().take(out);
    return 0;
}

// --- MIME texts read ---

int mime_get_header(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    String& out = result.set_string_empty();
    const String name = text_arg(args, 1);
    if (name.length == 0)
        return 0;
    String value;
    raw_header_get(text_arg(args, 0), cstr(name), value, 0);
    // A folded header line can leave a tab in the value. Each is replaced one for one by a blank,
    // so the length stays the same.
    for (int i = 0; i < value.length; ++i)
        if (value.data[i] == '\t')
            value.data[i] = ' ';
    out.take(value);
    return 0;
}

int mime_get_html_body(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    // This reader and the three after it hand the result's own string, just made empty, to the
    // message function as its output. The message itself is passed as a text and the variable it
    // came from is not edited.
    message_html_get(text_arg(args, 0), result.set_string_empty());
    return 0;
}

int mime_get_text_body(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    message_text_get_raw(text_arg(args, 0), result.set_string_empty());
    return 0;
}

int mime_get_text_body_utf8(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    message_text_get_utf8(text_arg(args, 0), result.set_string_empty());
    return 0;
}

int mime_content(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    message_content_text(text_arg(args, 0), result.set_string_empty());
    return 0;
}

// --- MIME texts edited in their variable ---

int mime_change_header(Vector<Var>& args, Var&, QMergeInterpreter& interp)
{
    const String name = text_arg(args, 1);
    String* message = message_variable(args, interp);
    if (message && !name.is_blank())
        raw_header_set(*message, cstr(name), text_arg(args, 2), 0);
    return 0;
}

int mime_delete_header(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    const String name = text_arg(args, 1);
    String* message = message_variable(args, interp);
    // The order of the tests matters: the message pointer is dereferenced only once it is known
    // not to be null. An unknown variable or an empty name answers false without touching a
    // header.
    result.set_bool(message && name.length > 0 && raw_header_remove(*message, cstr(name)) ? 1 : 0);
    return 0;
}

int mime_delete_headers(Vector<Var>& args, Var&, QMergeInterpreter& interp)
{
    String* message = message_variable(args, interp);
    if (!message)
        return 0;
    // Index 0 is the variable, so the names start at 1. Empty names are passed over and the rest
    // still apply.
    for (int i = 1; i < args.count; ++i) {
        const String name = text_arg(args, i);
        if (name.length > 0)
            raw_header_remove_all(*message, cstr(name));
    }
    return 0;
}

namespace {

// The six set, append and prepend built-ins below differ only in the edit function they pass here.
// Its bool answer is dropped and the return is 0 either way, so the template is not told whether
// the edit applied. The text goes over as a C string, which ends at its first zero byte.
int body_edit(Vector<Var>& args, QMergeInterpreter& interp, bool (*edit)(String&, const char*))
{
    if (String* message = message_variable(args, interp)) {
        const String text = text_arg(args, 1);
        edit(*message, cstr(text));
    }
    return 0;
}

} // namespace

int mime_text_set(Vector<Var>& args, Var&, QMergeInterpreter& interp)
{
    return body_edit(args, interp, message_text_set);
}

int mime_text_append(Vector<Var>& args, Var&, QMergeInterpreter& interp)
{
    return body_edit(args, interp, message_text_append);
}

int mime_text_prepend(Vector<Var>& args, Var&, QMergeInterpreter& interp)
{
    return body_edit(args, interp, message_text_prepend);
}

int mime_html_set(Vector<Var>& args, Var&, QMergeInterpreter& interp)
{
    return body_edit(args, interp, message_html_set);
}

int mime_html_append(Vector<Var>& args, Var&, QMergeInterpreter& interp)
{
    return body_edit(args, interp, message_html_append);
}

int mime_html_prepend(Vector<Var>& args, Var&, QMergeInterpreter& interp)
{
    return body_edit(args, interp, message_html_prepend);
}

int mime_convert_to_html(Vector<Var>& args, Var&, QMergeInterpreter& interp)
{
    if (String* message = message_variable(args, interp))
        message_convert_to_html(*message);
    return 0;
}

int mime_convert_to_text(Vector<Var>& args, Var&, QMergeInterpreter& interp)
{
    if (String* message = message_variable(args, interp))
        message_convert_to_text(*message);
    return 0;
}

int mime_strip_attachments(Vector<Var>& args, Var&, QMergeInterpreter& interp)
{
    String* message = message_variable(args, interp);
    if (!message)
        return 0;
    const String extension = text_arg(args, 1);
    // An empty extension is passed as a null pointer, not as an empty text. The count that comes
    // back decides whether the host is told: it hears of a removal only when at least one
    // attachment went.
    const int removed = message_attachments_strip(*message, extension.length > 0 ? extension.data : nullptr);
    if (removed > 0 && interp.host)
        interp.host->attachments_stripped(removed);
    return 0;
}

// --- Addresses, names and address texts ---

int extract_simple(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    EmailAddress address;
    if (address.parse(text_arg(args, 0)))
        result.set_string(address.address);
    else
        result.set_string_empty();
    return 0;
}

int extract_domain(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    result.set_string(email_address_domain(text_arg(args, 0)));
    return 0;
}

int is_address_valid(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    // The test is the same parse that extract_simple uses, so a text is valid here exactly when
    // that built-in takes its answer from a parsed address.
    EmailAddress address;
    result.set_bool(address.parse(text_arg(args, 0)) ? 1 : 0);
    return 0;
}

int extract_first_name(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    const std::string s = trimmed(text_arg(args, 0));
    size_t end = 0;
    while (end < s.size() && !is_blank(s[end]))
        ++end;
    set_text(result, s.substr(0, end));
    return 0;
}

int extract_last_name(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    const std::string s = trimmed(text_arg(args, 0));
    // Walks back from the end to the last blank: "one two three" gives "three", where
    // extract_first_name gives "one". A single word has no blank to stop at and is the answer of
    // both.
    size_t start = s.size();
    while (start > 0 && !is_blank(s[start - 1]))
        --start;
    set_text(result, s.substr(start));
    return 0;
}

int extract_zip(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    const std::string s = trimmed(text_arg(args, 0));
    // With no postal code the start equals the size, which substr allows, and the answer is empty.
    set_text(result, s.substr(s.size() - postal_code_length(s)));
    return 0;
}

int extract_city(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    const std::string s = without_postal_code(text_arg(args, 0));
    // The last comma divides city from state; only without one does the last blank. "Springfield,
    // IL 62704" gives "Springfield", and "New York NY 10001" gives "New York". With neither, the
    // whole text is the city. extract_state must cut at the same place, or the two would overlap
    // or lose a word.
    size_t cut = s.rfind(',');
    if (cut == std::string::npos)
        cut = s.find_last_of(" \t");
    String city;
    const std::string part = cut == std::string::npos ? s : s.substr(0, cut);
    city.set(part.data(), static_cast<int>(part.size()));
    set_text(result, trimmed(city));
    return 0;
}

int extract_state(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    const std::string s = without_postal_code(text_arg(args, 0));
    size_t cut = s.rfind(',');
    if (cut == std::string::npos)
        cut = s.find_last_of(" \t");
    // Nothing to divide means the whole text went to the city, so the state is empty.
    if (cut == std::string::npos) {
        result.set_string_empty();
        return 0;
    }
    String state;
    // When the comma is the last character, as in "Springfield, 62704" once the code is gone, cut
    // + 1 equals the size and the state comes out empty.
    const std::string part = s.substr(cut + 1);
    state.set(part.data(), static_cast<int>(part.size()));
    set_text(result, trimmed(state));
    return 0;
}

int extract_url_field(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    String& out = result.set_string_empty();
    const String url_text = text_arg(args, 0);
    const String field_text = text_arg(args, 1);
    if (field_text.length == 0)
        return 0;
    const std::string url(cstr(url_text), static_cast<size_t>(url_text.length));
    // The '=' is part of the key, so that a search for "id" does not match "idx=5". Case is
    // ignored when it is compared.
    const std::string key = std::string(cstr(field_text), static_cast<size_t>(field_text.length)) + "=";
    size_t at = url.find('?');
    // Without a '?' the scan starts at 0, so a bare "a=1&b=2" works as well as a full URL.
    at = at == std::string::npos ? 0 : at + 1;
    while (at <= url.size()) {
        size_t end = url.find('&', at);
        if (end == std::string::npos)
            end = url.size();
        const std::string item = url.substr(at, end - at);
        if (starts_with_i(item, key.c_str())) {
            const std::string value = item.substr(key.size());
            out.set(value.data(), static_cast<int>(value.size()));
            url_decode(out, 0);
            // The first match ends the search, so a field that occurs twice answers its first
            // value. Decoding comes after the split, so an encoded '&' inside a value does not cut
            // it short.
            return 0;
        }
        at = end + 1;
    }
    return 0;
}

int extract_filename(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    const String text = text_arg(args, 0);
    std::string s(cstr(text), static_cast<size_t>(text.length));
    if (starts_with_i(s, "http://") || starts_with_i(s, "https://") || starts_with_i(s, "ftp://")) {
        const size_t scheme_end = s.find("://") + 3;
        std::string rest = s.substr(scheme_end);
        // The query and fragment go before the search for the last slash, since they may hold
        // slashes too: "h/a/b.txt?p=/c" is cut to "h/a/b.txt" and gives "b.txt".
        const size_t query = rest.find_first_of("?#");
        if (query != std::string::npos)
            rest.resize(query);
        // The host is dropped first, so a URL without a path answers an empty name and not the
        // host. What is left is empty or begins with '/'.
        const size_t path = rest.find('/');
        rest = path == std::string::npos ? std::string() : rest.substr(path);
        const size_t slash = rest.rfind('/');
        set_text(result, slash == std::string::npos ? rest : rest.substr(slash + 1));
        return 0;
    }
    for (char& c : s)
        if (c == '/')
            c = '\\';
    // The leading '|' would hide the "file:" prefix from the test below, so it is taken off here
    // and put back in front of the final name.
    const bool utf8_mark = !s.empty() && s[0] == '|';
    if (utf8_mark)
        s.erase(0, 1);
    if (starts_with_i(s, "file:\\\\\\"))
        s.erase(0, 8);
    const size_t cut = s.find_last_of("\\:");
    const std::string name = cut == std::string::npos ? s : s.substr(cut + 1);
    set_text(result, utf8_mark ? std::string(1, '|').append(name) : name);
    return 0;
}

int build_email_list(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    // The separator is added only in front of a further entry, so skipped blanks leave no stray
    // commas: " A ", "" and "B" give "A, B". The entries are joined as they are, without being
    // parsed as addresses.
    std::string out;
    for (int i = 0; i < args.count; ++i) {
        const std::string one = trimmed(text_arg(args, i));
        if (one.empty())
            continue;
        if (!out.empty())
            out += ", ";
        out += one;
    }
    set_text(result, out);
    return 0;
}

int is_aol(Vector<Var>&, Var& result, QMergeInterpreter& interp)
{
    // Compares the mailing's "-Domain-" variable, ignoring case, with the domain set in the
    // interpreter. Without a host the variable is not even looked up, and the answer is false.
    const Var* domain = interp.host ? interp.variable_find("-Domain-") : nullptr;
    result.set_bool(domain && domain->as_string().equals_i(interp.large_provider_domain) ? 1 : 0);
    return 0;
}

int recipient(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    String& out = result.set_string_empty();
    if (!interp.host)
        return 0;
    // The number selects the form: -3 is HTML text, -2 encoded words for a header, and other
    // values are taken as a code page.
    const int form = arg(args, 0).as_int();
    String text;
    if (form == -3) {
        text_to_html_basic_string(text, interp.recipient_wide, 0);
    } else if (form == -2) {
        rfc2047_encode(interp.recipient_wide, text);
    } else {
        int code_page = form;
        codepage_resolve(code_page);
        // Characters the code page cannot hold become '?'. If the conversion itself fails, as it
        // can for a number that is no usable code page, the ANSI code page is used instead.
        if (!wide_string_to_multibyte(interp.recipient_wide, text, code_page, "?", 0))
            wide_string_to_multibyte(interp.recipient_wide, text, ANSI_CODEPAGE, "?", 0);
    }
    out.take(text);
    return 0;
}

int field_exists(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    result.set_bool(interp.variable_exists(cstr(text_arg(args, 0))) ? 1 : 0);
    return 0;
}

int get_recipient_list(Vector<Var>&, Var& result, QMergeInterpreter& interp)
{
    if (interp.host)
        result.set_string(interp.host->recipient_list_text());
    else
        result.set_string_empty();
    return 0;
}

int get_recipient_filename(Vector<Var>&, Var& result, QMergeInterpreter& interp)
{
    String name;
    // On failure the name is cleared, so that nothing the host may have put there before it gave
    // up is answered.
    if (!interp.host || !interp.host->recipient_file_name_get(name))
        name.clear();
    result.set_string(name);
    return 0;
}

} // namespace ostrel::QMerge
