// The contact list pane's own working out (see contact_editing.h).

#include "client/contacts/contact_editing.h"

#include "core/text/kx_codepage.h"
#include "core/text/kx_text_codec.h"

#include <cstdio>
#include <string>

namespace ostrel {

using namespace kx;

// Splits a full name into its parts, creates contacts from names, builds map addresses and URLs,
// words the result of an import, checks a column mapping and counts years between dates. The
// helpers work on std::u16string copies, with u16_of and string_of converting at the edges.
// contact_create feeds contact_name_split's result into a new contact; both year functions go
// through date_parse and whole_years. The two tables list street, second street, city, state,
// postal code and country by field number, so they must follow the schema table, and their order
// is the one contact_map_address expects.
const int CONTACT_HOME_ADDRESS_FIELDS[CONTACT_ADDRESS_PARTS] = {7, 8, 9, 10, 11, 12};
const int CONTACT_COMPANY_ADDRESS_FIELDS[CONTACT_ADDRESS_PARTS] = {25, 26, 27, 28, 29, 30};

namespace {

std::u16string u16_of(const String& w)
{
    // length is in bytes, so more than 1 means at least one whole UTF-16 unit; anything shorter
    // becomes empty text.
    return w.length > 1 ? std::u16string(w.data_w(), static_cast<size_t>(w.length / 2)) : std::u16string();
}

String string_of(const std::u16string& s)
{
    String out;
    out.set_w(s.data(), static_cast<int>(s.size()));
    return out;
}

bool is_blank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

std::u16string trimmed(const std::u16string& s)
{
    size_t a = 0, b = s.size();
    while (a < b && is_blank(s[a]))
        ++a;
    while (b > a && is_blank(s[b - 1]))
        --b;
    return s.substr(a, b - a);
}

char16_t ascii_lower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

bool starts_with_i(const std::u16string& s, const char* prefix)
{
    size_t i = 0;
    // Text shorter than the prefix fails here before it is read past its end. Case is ignored for
    // ASCII letters only, which is enough for the prefixes in the table.
    for (; prefix[i]; ++i)
        if (i >= s.size() || ascii_lower(s[i]) != ascii_lower(char16_t(prefix[i])))
            return false;
    return true;
}

// Removes the title prefixes from the start of s; the title of the last one
// removed (empty when none).
std::u16string titles_remove(std::u16string& s)
{
    // Prefixes end in a space, so "Judge Lee" loses its title and "Judgement" stays whole. Each is
    // tried once in table order without stopping at a match: "Dr. Father Brown" loses both and
    // yields "Father". The title is taken from the table, so "dr. " still gives "Dr.".
    static const struct {
        const char* prefix;
        const char* title;
    } k_titles[] = {
        {"Dr. ", "Dr."}, {"Doctor ", "Doctor"}, {"Father ", "Father"}, {"Officer ", "Officer"}, {"Judge ", "Judge"},
    };
    std::u16string title;
    for (const auto& t : k_titles)
        if (starts_with_i(s, t.prefix)) {
            s.erase(0, std::char_traits<char>::length(t.prefix));
            title.assign(t.title, t.title + std::char_traits<char>::length(t.title));
        }
    return title;
}

struct Date {
    int year = 0, month = 0, day = 0;
};

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in(int y, int m)
{
    static const int k_days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // m must be 1 to 12, as it indexes the table; date_parse checks the month first.
    return m == 2 && leap(y) ? 29 : k_days[m - 1];
}

// month/day/year: one or two digits, one or two digits, four digits.
bool date_parse(const String& text_w, Date& d)
{
    const std::u16string s = trimmed(u16_of(text_w));
    int parts[3] = {0, 0, 0};
    int digits[3] = {0, 0, 0};
    int p = 0;
    for (char16_t c : s) {
        if (c == u'/') {
            // A third slash is refused before p could index past the three parts.
            if (++p > 2)
                return false;
        } else if (c >= u'0' && c <= u'9') {
            // At most four digits a part keeps the number at 9999 or less, so it cannot overflow.
            if (++digits[p] > 4)
                return false;
            parts[p] = parts[p] * 10 + (c - u'0');
        } else {
            return false; // "#" of an incomplete date too
        }
    }
    // "1/5/1990" passes; "1/5/90" and "1/1990" do not.
    if (p != 2 || digits[0] < 1 || digits[0] > 2 || digits[1] < 1 || digits[1] > 2 || digits[2] != 4)
        return false;
    d.month = parts[0];
    d.day = parts[1];
    d.year = parts[2];
    // The order of the tests matters: days_in may run only after the month is known to be in
    // range. 02/29/2024 is accepted and 02/29/2023 refused. d is already filled when this gives
    // false, so callers must go by the result.
    return d.month >= 1 && d.month <= 12 && d.day >= 1 && d.day <= days_in(d.year, d.month);
}

int whole_years(const Date& from, const Date& to)
{
    int years = to.year - from.year;
    // Takes off the year whose anniversary has not come yet: from 06/15/1990 to 06/14/2020 is 29,
    // a day later 30. From 02/29/2000 the count rises on March 1 in a common year.
    if (to.month < from.month || (to.month == from.month && to.day < from.day))
        --years;
    return years;
}

} // namespace

ContactNameParts contact_name_split(const String& name_w)
{
    std::u16string name = u16_of(name_w);
    std::u16string title, first, middle, last;
    const size_t comma = name.find(u',');
    if (comma != std::u16string::npos) {
        last = name.substr(0, comma);
        first = name.substr(comma + 1);
        // In "Lee, Ann Q." the final dot marks an initial: middle becomes "Q" and both units are
        // cut from first. The blanks left around "Ann" go at the end.
        if (first.size() >= 2 && first.back() == u'.') {
            middle.assign(1, first[first.size() - 2]);
            first.resize(first.size() - 2);
        }
        title = titles_remove(last);
    } else {
        title = titles_remove(name);
        // Without a space there is nothing to divide, and first, middle and last stay empty.
        const size_t space = name.find(u' ');
        if (space != std::u16string::npos) {
            first = name.substr(0, space);
            std::u16string rest = name.substr(space + 1);
            // After the first name, "Q. Lee" gives middle "Q" and last "Lee". Otherwise the next
            // word is the middle name and the remainder the last: "Ann Mary Lee Smith" ends in
            // "Lee Smith".
            if (rest.size() >= 2 && rest[1] == u'.') {
                middle.assign(1, rest[0]);
                last = rest.substr(2);
            } else if (const size_t s2 = rest.find(u' '); s2 != std::u16string::npos) {
                middle = rest.substr(0, s2);
                last = rest.substr(s2 + 1);
            } else {
                last = rest;
            }
        }
    }
    ContactNameParts parts;
    parts.title = string_of(title);
    parts.first = string_of(trimmed(first));
    parts.middle = string_of(middle);
    parts.last = string_of(trimmed(last));
    return parts;
}

int contact_create(AddressBook& book, const String& name_w)
{
    KXAB_Contact* c = book.add_new();
    c->field_set(CONTACT_DISPLAY_NAME, name_w);
    const ContactNameParts parts = contact_name_split(name_w);
    c->field_set(CONTACT_FIRST_NAME, parts.first);
    c->field_set(CONTACT_MIDDLE_NAME, parts.middle);
    c->field_set(CONTACT_LAST_NAME, parts.last);
    c->field_set(CONTACT_TITLE, parts.title);
    // Called after the fields are set, so the book learns of the change with the contact complete.
    book.changed();
    return book.count - 1;
}

String contact_map_address(const String (&parts_w)[CONTACT_ADDRESS_PARTS])
{
    // Without a street there is no address, whatever the other parts hold.
    if (parts_w[0].length < 2)
        return String();
    // Each separator stands before its part and is skipped with it, so empty parts leave no stray
    // commas. "1 Main St", "Springfield", "IL" and "62701" give "1 Main St, Springfield, IL
    // 62701".
    static const char16_t* const k_before[CONTACT_ADDRESS_PARTS] = {u"", u", ", u", ", u", ", u" ", u", "};
    std::u16string line;
    for (int i = 0; i < CONTACT_ADDRESS_PARTS; ++i) {
        if (parts_w[i].length < 2)
            continue;
        line += k_before[i];
        line += u16_of(parts_w[i]);
    }
    return string_of(line);
}

String contact_map_url(const char* service, const String& address_w)
{
    // url_encode gets UTF-8 bytes, so the address does not depend on the control font's code page.
    String utf8;
    (void)wide_string_to_multibyte(address_w, utf8, CP_UTF8_CODEPAGE, nullptr, 0);
    String encoded;
    url_encode(encoded, utf8, 0);
    String url;
    url.append_cstr(service);
    // A service address that already has a query gets a further parameter instead of a second
    // question mark.
    url.append_cstr(url.find_char('?') >= 0 ? "&q=" : "?q=");
    url.append(encoded);
    return url;
}

String import_result_text(int total, int added, int updated)
{
    char buf[256];
    int n = std::snprintf(buf, sizeof buf, "%d contacts were successfully imported.", total);
    // Skipped when every contact is new. For 10 in total, 7 added and 3 updated it appends "3 of
    // those were updates, 7 were new."; a single one reads "was an update". The first sentence is
    // far shorter than the buffer, so n stays inside it.
    if (added < total)
        (void)std::snprintf(buf + n, sizeof buf - size_t(n), "  %d of those %s update%s, %d %s new.", updated,
                            updated == 1 ? "was an" : "were", updated == 1 ? "" : "s", added,
                            added == 1 ? "was" : "were");
    String out;
    out.append_cstr(buf);
    return out;
}

int field_map_duplicate(const Vector<int, true>& map)
{
    bool seen[CONTACT_FIELD_COUNT] = {};
    for (int i = 0; i < map.count; ++i) {
        const int f = *map.at(i);
        // Columns mapped to no schema field may repeat: 3, -1, -1, 3 returns 3 because of the
        // second 3, not -1 for a repeated -1.
        if (f < 0 || f >= CONTACT_FIELD_COUNT)
            continue;
        if (seen[f])
            return f;
        seen[f] = true;
    }
    return -1;
}

bool contact_years_between(const String& from_w, int year, int month, int day, int& years)
{
    Date from;
    // years is left untouched when the text is no full date, so callers must check the result
    // before using it.
    if (!date_parse(from_w, from))
        return false;
    Date to;
    to.year = year;
    to.month = month;
    to.day = day;
    years = whole_years(from, to);
    return true;
}

bool contact_years_between_texts(const String& from_w, const String& to_w, int& years)
{
    Date from, to;
    if (!date_parse(from_w, from) || !date_parse(to_w, to))
        return false;
    years = whole_years(from, to);
    return true;
}

bool contacts_export_to(AddressBook& book, const char* path) { return book.save(path, 0); }

} // namespace ostrel
