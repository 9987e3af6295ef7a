// Message fields: dates, addresses, subjects for replies and forwards, and
// the relays of Received headers, read from a section's header table (see
// message/kx_cracked_email.h).

#include "message/kx_cracked_email.h"

#include "core/containers/kx_containers.h"
#include "core/string/kx_string.h"
#include "core/time/kx_date.h"
#include "message/kx_email_address.h"
#include "message/kx_email_header.h"
#include "message/kx_encoded_words.h"
#include "net/kx_ip_address.h"

#include <cstdarg>
#include <cstring>

namespace kx {

namespace {

const String& value_of(const EmailHeaderTable& headers, const char* name)
{
    static const String k_empty;
    const EmailHeader* h = headers.find(name);
    return h ? h->value : k_empty;
}

const String& value_w_of(const EmailHeaderTable& headers, const char* name)
{
    static const String k_empty;
    const EmailHeader* h = headers.find(name);
    return h ? h->value_w : k_empty;
}

String encoded_of(const EmailHeaderTable& headers, const char* name)
{
    String out;
    rfc2047_encode(value_w_of(headers, name), out);
    return out;
}

bool unit_is_digit(char16_t u) { return u >= '0' && u <= '9'; }

// The UTF-16 text begins with the ASCII prefix, letters compared ignoring case.
bool starts_with_i_w(const String& text_w, const char* prefix)
{
    const int n = static_cast<int>(std::strlen(prefix));
    if (text_w.length / 2 < n)
        return false;
    const char16_t* t = text_w.data_w();
    for (int i = 0; i < n; ++i) {
        char16_t a = t[i];
        char16_t b = static_cast<unsigned char>(prefix[i]);
        if (a >= 'A' && a <= 'Z')
            a = static_cast<char16_t>(a + 32);
        if (b >= 'A' && b <= 'Z')
            b = static_cast<char16_t>(b + 32);
        if (a != b)
            return false;
    }
    return true;
}

void prepend_w(String& text_w, const char16_t* prefix)
{
    int n = 0;
    while (prefix[n])
        ++n;
    text_w.replace(0, 0, prefix, n * 2);
}

// The first run of digits at or after unit from counts up by one, carried
// through the digits in the text, so no count is too long for it; without a
// digit "1" goes at the end.
void count_up_w(String& text_w, int from)
{
    const int n = text_w.length / 2;
    int a = from;
    while (a < n && !unit_is_digit(text_w.data_w()[a]))
        ++a;
    if (a >= n) {
        text_w.append_char_w(u'1');
        return;
    }
    int b = a;
    while (b < n && unit_is_digit(text_w.data_w()[b]))
        ++b;
    char16_t* t = text_w.data_w();
    for (int i = b - 1; i >= a; --i) {
        if (t[i] != u'9') {
            ++t[i];
            return;
        }
        t[i] = u'0';
    }
    text_w.replace(a * 2, 0, u"1", 2);
}

// A reply or forward subject: a counted prefix counts up, a plain one stays,
// otherwise the prefix goes in front.
String prefixed_subject(const EmailHeaderTable& headers, const char* counted_paren, const char* counted_bracket,
                        int digits_from, const char* keep_prefix, const char* prefix, const char16_t* prefix_w)
{
    String s = value_w_of(headers, "Subject");
    if (s.length < 2)
        return s;
    if (starts_with_i_w(s, counted_paren) || starts_with_i_w(s, counted_bracket)) {
        count_up_w(s, digits_from);
        return s;
    }
    if (keep_prefix && starts_with_i_w(s, keep_prefix))
        return s;
    if (!starts_with_i_w(s, prefix))
        prepend_w(s, prefix_w);
    return s;
}

// Every later copy of an address goes; the first stays in its place. One
// pass over a table of the addresses seen: a Received header from outside
// may name any number of them. Returns how many went.
int ip_list_remove_duplicates(Vector<IP_Address>& list)
{
    HashTable<bool, uint32_t> seen;
    seen.init(hash_chains_for(list.count));
    Vector<IP_Address> unique;
    for (int k = 0; k < list.count; ++k) {
        const IP_Address& ip = *list.at(k);
        if (seen.set(ip.to_value(), true))
            unique.add(ip);
    }
    const int removed = list.count - unique.count;
    if (removed > 0)
        list = static_cast<Vector<IP_Address>&&>(unique);
    return removed;
}

} // namespace

// --- Dates ---

bool CrackedEmailSection::header_date_get(const char* name, DateTime& datetime) const
{
    const EmailHeader* h = headers.find(name);
    if (!h)
        return false;
    return datetime.parse_mail_date(h->value, 0);
}

DateTime CrackedEmailSection::date_get() const
{
    DateTime dt;
    header_date_get("Date", dt);
    return dt;
}

bool CrackedEmailSection::date_sent_packed(PackedDateTime& packed) const
{
    DateTime dt;
    const bool ok = header_date_get("date", dt);
    packed.from_datetime(dt);
    return ok;
}

bool CrackedEmailSection::received_date_get(DateTime& datetime) const
{
    const EmailHeader* h = headers.find("Received");
    // A message that came through no server (saved, imported, made here)
    // is dated by its sender before the time it was downloaded: that is
    // the time the reader knows it by.
    if (!h && header_date_get("Date", datetime))
        return true;
    if (!h)
        h = headers.find("X-Date-Downloaded");
    if (!h)
        return false;
    String text = h->value;
    const int semicolon = text.find_char(';');
    if (semicolon >= 0)
        text.remove_first(semicolon + 1);
    const int line_break = text.find_any_of("\r\n");
    if (line_break >= 0)
        text.keep_range(0, line_break);
    return datetime.parse_mail_date(text, 0);
}

bool CrackedEmailSection::received_date_packed(PackedDateTime& packed) const
{
    DateTime dt;
    const bool ok = received_date_get(dt);
    packed.from_datetime(dt);
    return ok;
}

// --- Addresses and header values ---

String CrackedEmailSection::from_address() const { return email_address_of(value_of(headers, "From")); }

String CrackedEmailSection::reply_address_get() const
{
    const String& reply_to = value_w_of(headers, "Reply-To");
    return reply_to.length > 0 ? reply_to : value_w_of(headers, "From");
}

String CrackedEmailSection::reply_address_get_ansi() const
{
    const String& reply_to = value_of(headers, "Reply-To");
    return reply_to.length > 0 ? reply_to : value_of(headers, "From");
}

String CrackedEmailSection::from_get_encoded() const { return encoded_of(headers, "From"); }
String CrackedEmailSection::to_get_encoded() const { return encoded_of(headers, "To"); }
String CrackedEmailSection::cc_get_encoded() const { return encoded_of(headers, "CC"); }
String CrackedEmailSection::reply_to_get_encoded() const { return encoded_of(headers, "Reply-To"); }
String CrackedEmailSection::subject_get_encoded() const { return encoded_of(headers, "Subject"); }

String& CrackedEmailSection::headers_join_decoded(String& out, const char* name, ...) const
{
    va_list args;
    va_start(args, name);
    for (const char* n = name; n; n = va_arg(args, const char*)) {
        const String& v = value_w_of(headers, n);
        if (v.length < 2)
            continue;
        const int units = out.length / 2;
        if (units > 0) {
            const char16_t last = out.data_w()[units - 1];
            if (last != u'\r' && last != u'\n')
                out.append_cstr_w(u"\r\n");
        }
        out.append(v);
    }
    va_end(args);
    return out;
}

void CrackedEmailSection::references_get(Container<String>& list) const
{
    const String& refs = value_of(headers, "References");
    const char* t = refs.data;
    const int n = refs.length;
    String id;
    for (int i = 0; i < n;) {
        while (i < n && (t[i] == ' ' || t[i] == '\t' || t[i] == '\r' || t[i] == '\n'))
            ++i;
        const int a = i;
        while (i < n && t[i] != ' ' && t[i] != '\t' && t[i] != '\r' && t[i] != '\n')
            ++i;
        if (i == a)
            continue;
        id.set(t + a, i - a);
        angle_brackets_strip(id);
        if (id.length > 0)
            list.add(id);
    }
}

String& CrackedEmailSection::reply_all_recipients(String& out, const String* leave_out_1,
                                                  const String* leave_out_2) const
{
    Vector<String> recipients;
    address_list_parse(value_of(headers, "To"), recipients, ADDRESS_FIND_NAME | ADDRESS_FIND_QUOTES);
    address_list_parse(value_of(headers, "CC"), recipients, ADDRESS_FIND_NAME | ADDRESS_FIND_QUOTES);
    HashTable<bool, String> seen;
    seen.init(hash_chains_for(recipients.count + 2));
    const String* const leave_out[] = {leave_out_1, leave_out_2};
    for (const String* leave : leave_out) {
        if (!leave || leave->length == 0)
            continue;
        String bare = email_address_of(*leave);
        bare.to_lower_ascii();
        if (bare.length > 0)
            seen.set(bare, true);
    }
    Vector<String> kept;
    for (int i = 0; i < recipients.count; ++i) {
        const String& r = *recipients.at(i);
        String bare = email_address_of(r);
        bare.to_lower_ascii();
        if (bare.length == 0 || seen.find(bare))
            continue;
        seen.set(bare, true);
        kept.add(r);
    }
    out.clear();
    address_list_join_valid(kept, out);
    return out;
}

// --- Subjects ---

String CrackedEmailSection::forward_subject() const
{
    return prefixed_subject(headers, "Fwd(", "Fwd[", 4, "FW:", "Fwd:", u"Fwd:");
}

String CrackedEmailSection::reply_subject() const
{
    return prefixed_subject(headers, "Re(", "Re[", 3, nullptr, "Re:", u"Re:");
}

String CrackedEmailSection::confirm_subject() const
{
    String s = value_w_of(headers, "Subject");
    if (s.length >= 2 && !starts_with_i_w(s, "Confirm: "))
        prepend_w(s, u"Confirm: ");
    return s;
}

// --- Received addresses ---

String CrackedEmailSection::received_ip_get() const
{
    String out;
    IP_Address ip;
    if (ip.find_first_in_text(value_of(headers, "Received")))
        ip.to_text(out);
    return out;
}

int CrackedEmailSection::received_ips_collect(Vector<IP_Address>& list) const
{
    const String& received = value_of(headers, "Received");
    const char* t = received.data;
    const int n = received.length;
    int added = 0;
    // Every bracket is looked into, nested ones too: the usual form names
    // the relay as "(host.name [192.0.2.1])", the address inside a bracket
    // that does not begin with one.
    for (int i = received.find_any_of("[(", 0); i >= 0 && i + 1 < n; i = received.find_any_of("[(", i + 1)) {
        IP_Address ip;
        if (t[i + 1] >= '0' && t[i + 1] <= '9' && ip.parse(t + i + 1, false)) {
            list.add(ip);
            ++added;
        }
    }
    const int removed = ip_list_remove_duplicates(list);
    return added - removed;
}

} // namespace kx
