// Attribute values against their value types (see
// html/kx_html_attribute_check.h).

#include "html/kx_html_attribute_check.h"

#include "core/string/kx_string.h"
#include "core/text/kx_charset.h"
#include "core/text/kx_transfer.h"
#include "files/paths/kx_path.h"
#include "html/kx_html_color.h"
#include "message/kx_mime_types.h"
#include "net/kx_url_parser.h"
#include "system/ole/kx_ole.h"

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace kx {

namespace {

using Text = std::string_view;

// The byte tests here are plain ASCII comparisons, so their answer does not depend on the locale,
// and a byte beyond ASCII is neither digit, letter nor blank.
inline bool digit(char c) { return c >= '0' && c <= '9'; }
// Setting bit 0x20 maps 'A'..'Z' onto 'a'..'z', so one range test covers both cases; '@' becomes
// '`' and '[' becomes '{', both just outside the range.
inline bool letter(char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
inline bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
inline char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool equals_i(Text a, Text b)
{
    // Equal sizes are settled first because the loop indexes b by a's length.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

bool starts_i(Text a, Text prefix) { return a.size() >= prefix.size() && equals_i(a.substr(0, prefix.size()), prefix); }

// The whole value must match a word, with ASCII case ignored. Nothing is trimmed, so " left" does
// not match "left", and an empty value matches none of the words used below.
bool one_of(Text v, std::initializer_list<const char*> words)
{
    for (const char* w : words)
        if (equals_i(v, w))
            return true;
    return false;
}

// The result is a view into the same characters, so it is valid only as long as they are; a value
// of blanks alone becomes empty.
Text trimmed(Text v)
{
    while (!v.empty() && blank(v.front()))
        v.remove_prefix(1);
    while (!v.empty() && blank(v.back()))
        v.remove_suffix(1);
    return v;
}

// Every trimmed, non-empty part between delimiters passes.
template <typename Test>
bool list_passes(Text v, char delimiter, Test test)
{
    while (true) {
        // Without another delimiter, cut is npos and substr takes the whole remainder, so the last
        // part is tested before the loop ends. Empty parts are skipped: "a,,b" tests two parts,
        // and an empty value passes without test being called.
        const size_t cut = v.find(delimiter);
        const Text part = trimmed(v.substr(0, cut));
        if (!part.empty() && !test(part))
            return false;
        if (cut == Text::npos)
            return true;
        v.remove_prefix(cut + 1);
    }
}

// Bridges the views used here to the helpers that take a String or a bare char pointer and so
// cannot be given a view's length.
String string_of(Text v)
{
    String s;
    s.set(v.data(), static_cast<int>(v.size()));
    return s;
}

bool digits_only(Text v)
{
    if (v.empty())
        return false;
    for (char c : v)
        if (!digit(c))
            return false;
    return true;
}

// An optional sign, digits and at most one '.', at least one digit.
bool is_number(Text v)
{
    size_t i = 0;
    if (i < v.size() && (v[i] == '+' || v[i] == '-'))
        ++i;
    int digits = 0;
    int dots = 0;
    for (; i < v.size(); ++i) {
        // A second '.' fails the ++dots == 1 test and falls through to the refusal. "-1.5", "5."
        // and ".5" pass; "." fails for want of a digit, and "1e3" fails at the 'e'.
        if (digit(v[i]))
            ++digits;
        else if (v[i] == '.' && ++dots == 1)
            continue;
        else
            return false;
    }
    return digits > 0;
}

// An optional sign followed by digits only.
bool is_integer(Text v)
{
    // Only one sign is removed, so "+-5" still holds a '-' when digits_only sees it and is
    // refused, as is a sign on its own.
    if (!v.empty() && (v[0] == '+' || v[0] == '-'))
        v.remove_prefix(1);
    return digits_only(v);
}

// Not empty and without a space, tab, CR or LF.
bool is_token(Text v)
{
    if (v.empty())
        return false;
    for (char c : v)
        if (blank(c))
            return false;
    return true;
}

bool holds_any_of(Text v, Text set)
{
    for (char c : v)
        if (set.find(c) != Text::npos)
            return true;
    return false;
}

bool is_mime_type(Text v)
{
    const String s = string_of(v);
    return is_mime_type_syntax(s.data ? s.data : "");
}

// URLs: "about:" (exact case), a URL the syntax check takes with mailto,
// file and relative links allowed, or a file path ('/' read as '\').
bool url_passes(Text v)
{
    v = trimmed(v);
    if (v.substr(0, 6) == "about:")
        return true;
    const String s = string_of(v);
    // The two checks are alternatives: the path check is asked only about text the URL check has
    // refused, and its answer is then final.
    if (url_is_valid(s.data ? s.data : "", URL_MAILTO | URL_FILE | URL_RELATIVE))
        return true;
    return path_is_valid(0x800, s);
}

// scanf's "%d , %d , %d , %d": blanks skipped before each number and
// around the commas; what follows the fourth number is not looked at.
bool four_integers(Text v)
{
    size_t i = 0;
    for (int k = 0; k < 4; ++k) {
        while (i < v.size() && (blank(v[i]) || v[i] == '\f' || v[i] == '\v'))
            ++i;
        // From the second number on, a comma must come first. "1, 2 ,3,4" passes, while "1,2,3"
        // fails in the last round because the text ends where the comma is due. The digits are
        // walked over and never converted, so a long number cannot overflow.
        if (k > 0) {
            if (i >= v.size() || v[i] != ',')
                return false;
            ++i;
            while (i < v.size() && (blank(v[i]) || v[i] == '\f' || v[i] == '\v'))
                ++i;
        }
        if (i < v.size() && (v[i] == '+' || v[i] == '-'))
            ++i;
        if (i >= v.size() || !digit(v[i]))
            return false;
        while (i < v.size() && digit(v[i]))
            ++i;
    }
    return true;
}

// The bound covers both positions, so callers may pass an index at or past the end and get false
// instead of reading outside the view.
bool two_digits(Text v, size_t i) { return i + 1 < v.size() && digit(v[i]) && digit(v[i + 1]); }

// hh[:mm[:ss]][:] then the end, "Z" and the end, or a zone +hh[:]mm.
bool time_passes(Text v, size_t i)
{
    if (!two_digits(v, i))
        return false;
    i += 2;
    // Each round takes one ":dd" group, and a group that does not fit leaves i where it is. For
    // "10:30:15+02:00" i goes 2, 5, 8, and the '+' at 8 starts the zone.
    for (int part = 0; part < 2; ++part)
        if (i < v.size() && v[i] == ':' && two_digits(v, i + 1))
            i += 3;
    if (i < v.size() && v[i] == ':')
        ++i;
    if (i == v.size())
        return true;
    if (v[i] == 'Z')
        return i + 1 == v.size();
    if (v[i] != '+' && v[i] != '-')
        return false;
    if (!two_digits(v, i + 1))
        return false;
    i += 3;
    if (i < v.size() && v[i] == ':')
        ++i;
    return two_digits(v, i);
}

// Three layouts are tried before the plain year, month and day, whose dashes are each optional:
// "--12-25" without a year, "2024-W05" and "2024-123". Only the positions of digits and separators
// are checked, not whether the month or day exists.
bool date_passes(Text v)
{
    if (v.size() == 7 && v[0] == '-' && v[1] == '-' && two_digits(v, 2) && v[4] == '-' && two_digits(v, 5))
        return true;
    if (!two_digits(v, 0) || !two_digits(v, 2))
        return false;
    size_t i = 4;
    if (i < v.size() && v[i] == '-') {
        // A week (what follows it is not looked at) or a day of the year.
        if (i + 1 < v.size() && v[i + 1] == 'W' && two_digits(v, i + 2))
            return true;
        // The exact length separates a day of the year from a month: "2024-123" has size 8 and
        // passes here, while "2024-01-15" goes on to the loop. The loop would refuse "2024-123",
        // because after "12" only one digit is left.
        if (i + 4 == v.size() && two_digits(v, i + 1) && digit(v[i + 3]))
            return true;
    }
    for (int part = 0; part < 2; ++part) {
        if (i < v.size() && v[i] == '-')
            ++i;
        if (!two_digits(v, i))
            return false;
        i += 2;
    }
    if (i == v.size())
        return true;
    if (v[i] != 'T' && v[i] != ' ')
        return false;
    // For "2024-01-15T10:30Z" i is 10 at the 'T', so the time is read from 11 and must account for
    // the 'Z' as the last character.
    return time_passes(v, i + 1);
}

// One length of type 45 from i: signs, digits, blanks, then a run of '%'
// (or of '*' when stars). i moves past it.
bool length_at(Text v, size_t& i, bool stars)
{
    while (i < v.size() && (v[i] == '+' || v[i] == '-'))
        ++i;
    // At least one digit is required. On failure i may already have moved past the signs, so a
    // caller must not go on from it.
    if (i >= v.size() || !digit(v[i]))
        return false;
    while (i < v.size() && digit(v[i]))
        ++i;
    while (i < v.size() && (v[i] == ' ' || v[i] == '\t'))
        ++i;
    while (i < v.size() && v[i] == '%')
        ++i;
    // Stars count only where no '%' came just before: "2*" is consumed whole, but in "50%*" i
    // stays on the '*' and the caller refuses it. A true result says only that a length starts
    // here; the caller must check what stands at i.
    if (stars && i > 0 && v[i - 1] != '%')
        while (i < v.size() && v[i] == '*')
            ++i;
    return true;
}

bool frame_lengths(Text v)
{
    size_t i = 0;
    while (true) {
        if (!length_at(v, i, true))
            return false;
        if (i == v.size())
            return true;
        if (v[i] != ',')
            return false;
        // A run of commas counts as one separator, yet another length must follow. "50%,2*,100"
        // passes, while "50," fails because length_at is then called at the end of the text.
        while (i < v.size() && v[i] == ',')
            ++i;
    }
}

bool extension_or_media(Text v)
{
    if (one_of(v, {"audio/*", "video/*", "image/*"}))
        return true;
    // v must not be empty, since its first character is read unchecked; list_passes ensures this
    // by skipping empty parts. ".jpg" passes, "." alone does not, and ".tar.gz" is refused for its
    // second '.'.
    if (v[0] == '.')
        return v.size() > 1 && !holds_any_of(v.substr(1), "\\/\"<>|*?:;.");
    return is_mime_type(v);
}

// One character: a byte, or one UTF-8 sequence.
bool one_character(Text v)
{
    if (v.size() == 1)
        return true;
    const auto lead = static_cast<unsigned char>(v.empty() ? 0 : v[0]);
    // The lead byte gives the length of the sequence: C3 A9 has lead C3, so two bytes are wanted.
    // Continuation bytes and the leads C0 and C1 give 0; leads from F5 up come out as 3 here and
    // are refused by the next test.
    const size_t want = lead >= 0xF0 && lead < 0xF5 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (want == 0 || v.size() != want || lead >= 0xF5)
        return false;
    for (size_t i = 1; i < v.size(); ++i)
        if ((static_cast<unsigned char>(v[i]) & 0xC0) != 0x80)
            return false;
    return true;
}

bool data_image_passes(Text v)
{
    // The caller must already have matched the 11 characters of "data:image/", because they are
    // cut off without another look.
    Text rest = v.substr(11);
    bool known = false;
    for (const char* kind : {"png;", "gif;", "jpg;", "jpeg;", "bmp;"})
        if (starts_i(rest, kind)) {
            // The kind is removed together with its ';', leaving rest at the encoding name. The
            // loop must stop here, as rest has changed and a later kind would be matched against
            // the wrong text.
            rest.remove_prefix(std::char_traits<char>::length(kind));
            known = true;
            break;
        }
    if (!known || rest.substr(0, 7) != "base64,")
        return false;
    rest.remove_prefix(7);
    // Only the text before the first quote is decoded; without a quote, find gives npos and
    // everything is taken.
    String bytes = string_of(rest.substr(0, rest.find('"')));
    // The decoder skips what is not Base64 and stops at the padding, so it
    // takes any text.
    return base64_decode(bytes);
}

} // namespace

// Maps a type number to one test on the value. Keyword types use one_of, list types hand a
// per-part test to list_passes, and the rest have their own syntax check. Unless a case allows for
// it, surrounding blanks make a value fail, and an empty value passes only where its test accepts
// one, as the lists do.
bool html_attribute_value_check(int type, const String& value, const String& attribute_name)
{
    // A null pointer or a negative length becomes an empty view, so the cases below need not check
    // for either.
    const Text v(value.data ? value.data : "", static_cast<size_t>(value.length > 0 ? value.length : 0));
    switch (type) {
    case 0:
    case 6:
        return one_of(v, {"left", "center", "right"});
    case 1:
        return one_of(v, {"left", "center", "right", "justify"});
    case 2:
        return one_of(v, {"left", "center", "right", "justify", "char"});
    case 3:
    case 5:
        return one_of(v, {"top", "bottom", "left", "right"});
    case 4:
        return one_of(v, {"top", "bottom", "left", "right", "middle"});
    case 7:
        return one_of(v, {"off", "none", "on", "sentences", "words", "characters"});
    case 8:
        return one_of(v, {"0", "1"});
    case 9:
        return one_of(v, {"0", "1", "false", "true"});
    case 10:
        return one_of(v, {"false", "true"});
    case 11:
        // Differs from type 10 only in also taking the attribute written without a value.
        return v.empty() || one_of(v, {"false", "true"});
    case 12:
        return one_of(v, {"yes", "no"});
    case 13:
        return one_of(v, {"scale", "noscale"});
    case 14:
        return one_of(v, {"button", "submit", "reset"});
    case 16:
        return one_character(v);
    case 17:
        return charset_info_find(string_of(v).data) != nullptr;
    case 18:
        return list_passes(v, ',', [](Text p) { return charset_info_find(string_of(p).data) != nullptr; });
    case 19:
        // After "clsid:" in exactly this case the GUID parser alone decides; a malformed GUID is
        // not tried again as a URL.
        if (v.substr(0, 6) == "clsid:") {
            PfGuid guid{};
            return guid_parse(guid, string_of(v.substr(6)));
        }
        return url_passes(v);
    case 20:
        return one_of(v, {"left", "all", "right", "none"});
    case 21: {
        // The word must be accepted before parsing, because below a result equal to COLOR_NONE
        // means that the text is no color.
        if (equals_i(v, "none"))
            return true;
        const Color none(COLOR_NONE);
        return !(html_color_parse(string_of(v).data, none) == none);
    }
    case 22:
        return is_mime_type(v);
    case 23:
        return list_passes(v, ',', extension_or_media);
    case 24:
        return one_of(v, {"console", "pausebutton", "playbutton", "smallconsole", "stopbutton", "volumelever"});
    case 25:
        return four_integers(v);
    case 26:
        return one_of(v, {"anonymous", "use-credentials"});
    case 27:
        return date_passes(v);
    case 28:
        return one_of(v, {"ltr", "rtl", "auto"});
    case 29: {
        // Starts true, so an empty value is refused along with one made only of blanks; a file
        // name needs at least one other character.
        bool blank_only = true;
        for (char c : v)
            blank_only = blank_only && blank(c);
        return !blank_only && !holds_any_of(v, "\\/\"<>|*?:;\r\n");
    }
    case 30:
        return is_number(v);
    case 31:
        return list_passes(v, ',', is_number);
    case 32: {
        Text s = v;
        if (!s.empty() && (s[0] == '+' || s[0] == '-'))
            s.remove_prefix(1);
        // After the optional sign the first character decides: "+3" passes, "0" and "8" fail, and
        // a lone sign fails because nothing is left.
        return !s.empty() && s[0] >= '1' && s[0] <= '7';
    }
    case 33:
        // Names starting with '_' are reserved, so only the four known ones pass; another name
        // must start with a letter.
        if (!v.empty() && v[0] == '_')
            return one_of(v, {"_blank", "_self", "_parent", "_top"});
        return !v.empty() && letter(v[0]);
    case 34:
        return one_of(v, {"GET", "POST"});
    case 35:
    case 36:
    case 54:
        return is_token(v);
    case 37:
        return list_passes(v, ',', is_token);
    case 38:
        // Splitting at the space lets several spaces stand between tokens, but a tab or line break
        // inside a part still fails is_token.
        return list_passes(v, ' ', is_token);
    case 39:
        return one_of(v, {"hidden", "text", "search", "tel", "url", "email", "password", "date", "month", "week",
                          "time", "datetime-local", "number", "range", "color", "checkbox", "radio", "submit",
                          "reset", "file", "image", "button"});
    case 40:
        return one_of(v, {"email", "full-width-latin", "kana", "kana-name", "katakana", "latin", "latin-name",
                          "latin-prose", "numeric", "tel", "url", "verbatim"});
    case 41:
        return is_integer(v);
    case 42:
        return list_passes(v, ',', is_integer);
    case 43:
        return one_of(v, {"subtitles", "captions", "descriptions", "chapters", "metadata"});
    case 44: {
        int dashes = 0;
        // The dash count goes up inside the condition, so "en-US" passes and the second dash of a
        // value ends the loop with a refusal. An empty value passes.
        for (char c : v)
            if (c == '-' ? ++dashes > 1 : !letter(c))
                return false;
        return true;
    }
    case 45: {
        size_t i = 0;
        // length_at stops at the first character it cannot use, so comparing i with the size is
        // what refuses "50px".
        return length_at(v, i, false) && i == v.size();
    }
    case 46:
        // The one-letter markers are compared exactly, because "a" and "A" are different numbering
        // styles; the words ignore case.
        return v == "1" || v == "a" || v == "A" || v == "i" || v == "I" || one_of(v, {"disc", "square", "circle"});
    case 48:
        return one_of(v, {"false", "true"}) || digits_only(v);
    case 50:
        return equals_i(v, "context");
    case 51:
        return one_of(v, {"command", "checkbox", "radio"});
    case 52:
        return v.size() == 5 && two_digits(v, 0) && v[2] == ':' && two_digits(v, 3);
    case 53:
        return frame_lengths(v);
    case 55:
        // The one type that looks at attribute_name: a boolean attribute may be empty or repeat
        // its own name, as in checked="checked".
        return v.empty() || equals_i(v, Text(attribute_name.data ? attribute_name.data : "",
                                             static_cast<size_t>(attribute_name.length > 0 ? attribute_name.length : 0)));
    case 56:
        return v == "1" || v == "a" || v == "A" || v == "i" || v == "I";
    case 57:
        return one_of(v, {"portrait", "landscape"});
    case 58:
        return digits_only(v);
    case 59:
        return list_passes(v, ' ', [](Text p) {
            // Each part is one pair split at its first comma: "0,0 100,50" gives two pairs, while
            // "1,2,3" fails because "2,3" is not a number.
            const size_t comma = p.find(',');
            return comma != Text::npos && is_number(p.substr(0, comma)) && is_number(p.substr(comma + 1));
        });
    case 60:
        return one_of(v, {"none", "metadata", "auto"});
    case 61:
        return one_of(v, {"autohigh", "autolow", "best", "high", "low", "medium"});
    case 62:
        return one_of(v, {"navigation", "presentation"});
    case 63:
        return one_of(v, {"default", "exactfit", "noborder", "noscale"});
    case 64:
        return one_of(v, {"row", "col", "rowgroup", "colgroup"});
    case 66:
        return one_of(v, {"yes", "no", "auto"});
    case 67:
        return one_of(v, {"default", "rect", "circle", "poly"});
    case 68:
        return one_of(v, {"square", "round", "butt"});
    case 71:
        return one_of(v, {"void", "above", "below", "hsides", "lhs", "rhs", "vsides", "box", "border"});
    case 72:
        return one_of(v, {"true", "false", "auto"});
    case 73:
        return one_of(v, {"none", "groups", "rows", "cols", "all"});
    case 74:
        return one_of(v, {"disc", "square", "circle"});
    case 75:
        return url_passes(v);
    case 76:
        // The two prefixes match in any case and settle the answer alone; the text after them is
        // not looked at.
        return starts_i(v, "javascript:") || starts_i(v, "tel:") || url_passes(v);
    case 77:
        // Every comma separates, so a URL that itself contains one is tested in pieces.
        return list_passes(v, ',', url_passes);
    case 78:
        // The prefix is matched in exact case and commits the value to the image check: a kind not
        // listed there is refused without trying url_passes.
        if (v.substr(0, 11) == "data:image/")
            return data_image_passes(v);
        return url_passes(v);
    case 79:
        return one_of(v, {"top", "middle", "bottom", "baseline"});
    case 80:
        return one_of(v, {"DATA", "REF", "OBJECT"});
    case 81:
        return one_of(v, {"direct", "gpu", "opaque", "transparent", "window"});
    case 82:
        return one_of(v, {"hard", "soft"});
    default:
        // 15, 47, 49, 65, 69, 70 (free text, "rev", "media", event handlers,
        // "style", titles) and every type outside the table.
        return true;
    }
}

} // namespace kx
