/*
 * Turns the bytes of a vCard file into PfVcard records. pf_vcard_parse first undoes line folding
 * to get one string per logical line, then walks those strings while counting BEGIN and END lines
 * to know which card is open. property_parse splits a line into name, types and a decoded value
 * that is still escaped, and property_apply stores that value in the open card. Unescaping has to
 * come last, because a backslash is what tells a literal separator from a real one. Malformed
 * input raises no error: lines that can't be used are skipped.
 */
#include "platform/mapi/pf_vcard.h"

#include <cstdint>
#include <cstring>

namespace kx {

namespace {

// The longest logical line kept, counted after unfolding: 4 << 20 is 4,194,304 bytes. It bounds
// how far folded input can make one string grow.
constexpr size_t k_line_limit = 4u << 20;

// Folds ASCII letters only and ignores the locale. Bytes of 0x80 and up pass through unchanged,
// even where char is signed.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same(const std::string& a, const char* b)
{
    const size_t n = std::strlen(b);
    // Equal lengths are required, so a prefix doesn't match and a[i] stays in range below.
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

// "BEGIN:VCARD" or "END:VCARD", blanks around it allowed.
bool card_boundary(const std::string& line)
{
    size_t from = 0, to = line.size();
    while (from < to && (line[from] == ' ' || line[from] == '\t'))
        ++from;
    while (to > from && (line[to - 1] == ' ' || line[to - 1] == '\t'))
        --to;
    const std::string word = line.substr(from, to - from);
    return same(word, "BEGIN:VCARD") || same(word, "END:VCARD");
}

// Whole items are compared, ignoring case: "homepage" doesn't match "home".
bool contains_word(const std::string& list, const char* word)
{
    // TYPE values come as "home,work" or as several TYPE parameters joined
    // by commas here; 2.1's bare parameters ("HOME") are joined the same way.
    size_t start = 0;
    // The <= gives an empty list, or the end after a trailing comma, one pass with an empty item.
    // The step to end + 1 then moves start past size() and ends the loop.
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos)
            end = list.size();
        std::string part = list.substr(start, end - start);
        if (part.size() >= 2 && part.front() == '"' && part.back() == '"')
            part = part.substr(1, part.size() - 2);
        if (same(part, word))
            return true;
        start = end + 1;
    }
    return false;
}

// The value of a hex digit in either case, or -1, which qp_decode takes to mean that the "=" isn't
// an escape.
int hex(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = lower(c);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Replaces "=" and two hex digits by one byte, so "=41" becomes "A". An "=" without two hex digits
// after it is copied as it stands. Soft line breaks were already joined by pf_vcard_parse.
std::string qp_decode(const std::string& in)
{
    std::string out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '=' && i + 2 < in.size()) {
            const int a = hex(in[i + 1]);
            const int b = hex(in[i + 2]);
            if (a >= 0 && b >= 0) {
                out += static_cast<char>(a * 16 + b);
                i += 2;
                continue;
            }
        }
        out += in[i];
    }
    return out;
}

// Characters outside the alphabet, such as blanks and "=" padding, are skipped. Leftover bits that
// don't fill a byte are dropped.
std::string base64_decode(const std::string& in)
{
    std::string out;
    uint32_t acc = 0;
    int bits = 0;
    for (char c : in) {
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+')
            v = 62;
        else if (c == '/')
            v = 63;
        else
            continue;
        // Each character adds 6 bits, and a byte is taken from the top as soon as 8 are there.
        // With "TW", 19 * 64 + 22 = 1238 holds 12 bits; 1238 >> 4 gives 77, "M", and 4 bits wait
        // for the next character. Older bits shift out of acc harmlessly, since the mask keeps
        // only the low 8.
        acc = (acc << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    return out;
}

// Windows-1252's letters 0x80 to 0x9F; the rest of the range is Latin-1.
const uint16_t k_cp1252_high[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                    0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

// Writes at most three bytes, enough for code points up to 0xFFFF; latin_to_utf8 passes nothing
// higher. 0x20AC becomes E2 82 AC.
void utf8_put(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Reads bytes as unsigned, which the table index needs: 0x80 takes entry 0, and 0xA0 and up
// already equal their code points.
std::string latin_to_utf8(const std::string& in)
{
    std::string out;
    for (unsigned char c : in) {
        if (c >= 0x80 && c < 0xA0)
            utf8_put(out, k_cp1252_high[c - 0x80]);
        else
            utf8_put(out, c);
    }
    return out;
}

// Unescapes one component (\n, \N, \, \; \\); with split, cuts at unescaped
// separators into parts.
std::vector<std::string> components(const std::string& value, char separator)
{
    // Starting with one part means that even an empty value gives a part, so callers may take [0]
    // unchecked.
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        // The escaped character is consumed here and never reaches the separator test:
        // "Doe;John\;Jr" cut at ";" gives "Doe" and "John;Jr". A lone backslash at the very end is
        // kept as text.
        if (c == '\\' && i + 1 < value.size()) {
            const char n = value[++i];
            parts.back() += n == 'n' || n == 'N' ? '\n' : n;
        } else if (separator && c == separator) {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    return parts;
}

// Separator 0 turns cutting off, so the whole value comes back as one part.
std::string text_of(const std::string& value) { return components(value, 0)[0]; }

// Trailing components may be left out of a value; a missing one reads as empty.
std::string part(const std::vector<std::string>& parts, size_t i) { return i < parts.size() ? parts[i] : std::string(); }

// What property_parse hands to property_apply. The name is in upper case and without its group, so
// it can be compared with ==.
struct Property {
    std::string name;
    std::string types; // the TYPE values and bare parameters, comma-joined
    std::string value; // decoded bytes in UTF-8, still escaped
};

// One unfolded line: [group.]name *(;param) : value.
bool property_parse(const std::string& line, Property& out)
{
    // A colon inside a quoted parameter value doesn't end the head, hence the quote tracking.
    // Without an unquoted colon the line is no property, and the parse fails before out is
    // touched.
    size_t colon = std::string::npos;
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == ':' && !quoted) {
            colon = i;
            break;
        }
    }
    if (colon == std::string::npos)
        return false;
    const std::string head = line.substr(0, colon);
    std::string value = line.substr(colon + 1);
    std::vector<std::string> params;
    size_t start = 0;
    quoted = false;
    // Running to i == head.size() pushes the last piece too, so params has at least one entry and
    // params[0] is the name. "item1.TEL;HOME;VOICE" gives "item1.TEL", "HOME" and "VOICE".
    for (size_t i = 0; i <= head.size(); ++i) {
        if (i < head.size() && head[i] == '"')
            quoted = !quoted;
        if (i == head.size() || (head[i] == ';' && !quoted)) {
            params.push_back(head.substr(start, i - start));
            start = i + 1;
        }
    }
    std::string name = params[0];
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name = name.substr(dot + 1);
    out.name.clear();
    for (char c : name)
        out.name += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    out.types.clear();
    std::string encoding, charset;
    for (size_t i = 1; i < params.size(); ++i) {
        const std::string& p = params[i];
        const size_t eq = p.find('=');
        // A bare parameter leaves key empty and its whole text in val.
        const std::string key = eq == std::string::npos ? std::string() : p.substr(0, eq);
        std::string val = eq == std::string::npos ? p : p.substr(eq + 1);
        if (val.size() >= 2 && val.front() == '"' && val.back() == '"')
            val = val.substr(1, val.size() - 2);
        if (eq == std::string::npos || same(key, "TYPE")) {
            // Version 2.1 may name the encoding without "ENCODING=". Such a word sets the encoding
            // and is kept out of the types.
            if (eq == std::string::npos && (same(val, "QUOTED-PRINTABLE") || same(val, "BASE64") || same(val, "B"))) {
                encoding = val;
                continue;
            }
            if (!out.types.empty())
                out.types += ',';
            out.types += val;
        } else if (same(key, "ENCODING")) {
            encoding = val;
        } else if (same(key, "CHARSET")) {
            charset = val;
        }
    }
    if (same(encoding, "QUOTED-PRINTABLE"))
        value = qp_decode(value);
    else if (same(encoding, "BASE64") || same(encoding, "B"))
        value = base64_decode(value);
    // The charset describes the decoded bytes, so this must follow the transfer decoding:
    // "M=FCller" first yields the byte 0xFC, which then becomes C3 BC. A declared charset other
    // than UTF-8 or US-ASCII is read as Windows-1252; with none declared the bytes stay as they
    // are.
    if (!charset.empty() && !same(charset, "UTF-8") && !same(charset, "US-ASCII"))
        value = latin_to_utf8(value);
    out.value = std::move(value);
    return true;
}

void phone_add(PfVcard& card, const Property& p)
{
    const std::string number = text_of(p.value);
    const bool fax = contains_word(p.types, "fax");
    const bool home = contains_word(p.types, "home");
    const bool work = contains_word(p.types, "work");
    // The order of the tests decides when several types are given: fax beats everything, cell
    // beats home and work, and home beats work. "work,cell" is a cell number, and a fax without
    // "work" counts as a home fax. An untyped number takes the home slot if that is free,
    // otherwise the other slot.
    std::string* slot = nullptr;
    if (fax)
        slot = work ? &card.phone_work_fax : &card.phone_home_fax;
    else if (contains_word(p.types, "cell"))
        slot = &card.phone_cell;
    else if (contains_word(p.types, "car"))
        slot = &card.phone_car;
    else if (contains_word(p.types, "x-assistant") || contains_word(p.types, "assistant"))
        slot = &card.phone_assistant;
    else if (home)
        slot = &card.phone_home;
    else if (work)
        slot = &card.phone_work;
    else
        slot = card.phone_home.empty() ? &card.phone_home : &card.phone_other;
    // The first number for a slot stays; later ones for the same slot are dropped.
    if (slot->empty())
        *slot = number;
}

// Copies one property into the card; unknown names are ignored. Where a property repeats, FN,
// NICKNAME and URL keep the first non-empty value, members, e-mail addresses and children collect,
// and plain assignments such as TITLE keep the last.
void property_apply(PfVcard& card, const Property& p)
{
    const std::string& n = p.name;
    if (n == "UID") {
        card.uid = text_of(p.value);
    } else if (n == "KIND" || n == "X-ADDRESSBOOKSERVER-KIND") {
        card.group = same(text_of(p.value), "group");
    } else if (n == "MEMBER" || n == "X-ADDRESSBOOKSERVER-MEMBER") {
        card.members.push_back(text_of(p.value));
    } else if (n == "FN") {
        if (card.formatted_name.empty())
            card.formatted_name = text_of(p.value);
    } else if (n == "N") {
        // Cut before unescaping, so an escaped ";" stays within its name part.
        const auto parts = components(p.value, ';');
        card.family = part(parts, 0);
        card.given = part(parts, 1);
        card.additional = part(parts, 2);
        card.prefix = part(parts, 3);
        card.suffix = part(parts, 4);
    } else if (n == "NICKNAME") {
        if (card.nickname.empty())
            card.nickname = components(p.value, ',')[0];
    } else if (n == "TITLE") {
        card.title = text_of(p.value);
    } else if (n == "ROLE") {
        card.role = text_of(p.value);
    } else if (n == "ORG") {
        const auto parts = components(p.value, ';');
        card.organization = part(parts, 0);
        card.department = part(parts, 1);
    } else if (n == "BDAY") {
        card.birthday = text_of(p.value);
    } else if (n == "ANNIVERSARY" || n == "X-ANNIVERSARY") {
        card.anniversary = text_of(p.value);
    } else if (n == "EMAIL") {
        std::string address = text_of(p.value);
        // Requires more than the 7 characters of the prefix, so an address follows it.
        if (address.size() > 7 && same(address.substr(0, 7), "mailto:"))
            address = address.substr(7);
        if (address.empty())
            return;
        // Insertion at the front makes emails[0] the preferred address. Of several marked "pref",
        // the one read last comes first.
        if (contains_word(p.types, "pref") || p.types.find("PREF=1") != std::string::npos)
            card.emails.insert(card.emails.begin(), address);
        else
            card.emails.push_back(address);
    } else if (n == "TEL") {
        phone_add(card, p);
    } else if (n == "ADR") {
        const auto parts = components(p.value, ';');
        PfVcardAddress& a = contains_word(p.types, "work") ? card.work : card.home;
        // Component 1, the extended address, goes on a second line below the street, or stands in
        // for an empty street. ";Apt 4;12 Main St" gives "12 Main St", a line break and "Apt 4".
        // Component 0 isn't stored.
        std::string street = part(parts, 2);
        if (!part(parts, 1).empty())
            street = street.empty() ? part(parts, 1) : street + "\n" + part(parts, 1);
        a.street = street;
        a.city = part(parts, 3);
        a.region = part(parts, 4);
        a.postal_code = part(parts, 5);
        a.country = part(parts, 6);
    } else if (n == "LABEL") {
        (contains_word(p.types, "work") ? card.work : card.home).label = text_of(p.value);
    } else if (n == "URL") {
        std::string& slot = contains_word(p.types, "work") ? card.url_work : card.url_home;
        if (slot.empty())
            slot = text_of(p.value);
    } else if (n == "RELATED" || n == "X-SPOUSE" || n == "X-MANAGER" || n == "X-ASSISTANT" || n == "X-CHILD") {
        // The X- names state the relation themselves, while RELATED needs a spouse or child type;
        // with another type it leaves the card unchanged.
        const std::string who = text_of(p.value);
        if (n == "X-SPOUSE" || contains_word(p.types, "spouse"))
            card.spouse = who;
        else if (n == "X-MANAGER")
            card.manager = who;
        else if (n == "X-ASSISTANT")
            card.assistant = who;
        else if (n == "X-CHILD" || contains_word(p.types, "child"))
            card.children.push_back(who);
    }
}

} // namespace

// Returns the cards in file order, or an empty list for null data. Properties outside a card are
// ignored, and a card still open when the data ends is returned with what it has.
std::vector<PfVcard> pf_vcard_parse(const char* data, size_t size)
{
    std::vector<PfVcard> cards;
    if (!data)
        return cards;
    // Lines end with CR LF, LF or CR. A line that begins with a blank or a
    // tab continues the one before (RFC 6350, 3.2); a 2.1 quoted-printable
    // line that ends with "=" continues on the next line.
    std::vector<std::string> lines;
    std::string current;
    // Set once the current logical line exceeds k_line_limit; flush then discards the whole line
    // instead of storing a cut value.
    bool dropped = false;
    // True when the current line ends in a soft line break, so the next physical line belongs to
    // it whatever it starts with.
    bool qp = false;
    size_t i = 0;
    auto flush = [&]() {
        if (!dropped)
            lines.push_back(std::move(current));
        // After the move the string's content is unspecified, so it is cleared before reuse.
        current.clear();
        dropped = false;
    };
    bool have = false;
    while (i < size) {
        size_t end = i;
        while (end < size && data[end] != '\r' && data[end] != '\n')
            ++end;
        std::string line(data + i, end - i);
        i = end;
        // Taking an optional CR and then an optional LF treats CR LF as one line end, with no
        // empty line between.
        if (i < size && data[i] == '\r')
            ++i;
        if (i < size && data[i] == '\n')
            ++i;
        // A card's BEGIN or END line is never a soft line break's
        // continuation: a value cut off after its "=" must not swallow
        // the end of its card and, with it, the next card.
        if (qp && card_boundary(line))
            qp = false;
        if (have && (qp || (!line.empty() && (line[0] == ' ' || line[0] == '\t')))) {
            if (qp) {
                // qp is only true while current is non-empty and ends in "=", so there is a
                // character to remove.
                current.pop_back(); // the soft line break's "="
            } else {
                // Only one blank marks the fold; further blanks belong to the value.
                line.erase(0, 1);
            }
            if (current.size() + line.size() > k_line_limit)
                dropped = true;
            else if (!dropped)
                current += line;
        } else {
            if (have)
                flush();
            current = std::move(line);
            have = true;
            dropped = current.size() > k_line_limit;
            if (dropped)
                current.clear();
        }
        // A quoted-printable value ending in "=" goes on.
        qp = !dropped && !current.empty() && current.back() == '=' &&
             (current.find("QUOTED-PRINTABLE") != std::string::npos ||
              current.find("quoted-printable") != std::string::npos);
    }
    // No later line comes to push out the last one, so it is flushed here.
    if (have)
        flush();

    PfVcard* card = nullptr;
    int depth = 0;
    for (const std::string& line : lines) {
        Property p;
        if (!property_parse(line, p))
            continue;
        if (p.name == "BEGIN" && same(text_of(p.value), "VCARD")) {
            // Only an outermost BEGIN makes a card. cards can reallocate here, but card is set
            // anew right after, and no element is added while it is in use.
            if (depth++ == 0) {
                cards.emplace_back();
                card = &cards.back();
            }
            continue;
        }
        if (p.name == "END" && same(text_of(p.value), "VCARD")) {
            // The depth test ignores a stray END, which would otherwise take the count below zero.
            if (depth > 0 && --depth == 0)
                card = nullptr;
            continue;
        }
        // Depth 2 and more is a card nested in another; its properties are skipped so that they
        // don't overwrite the outer card's.
        if (card && depth == 1)
            property_apply(*card, p);
    }
    return cards;
}

} // namespace kx
