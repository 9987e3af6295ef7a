// Linear gradients in a document's backgrounds: read under an allow-list,
// and spelled out as the engine's background address.

#include "draw/browser/kx_html_gradient.h"

#include "html/kx_html_color.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kx {

namespace {

// Reads the text of a CSS linear gradient into a struct, spells that struct out as an address and
// reads the address back. Arguments go through one chain: split_args cuts them into words by an
// allow-list, direction_of tries the first part, and colour_of and position_of read the stops,
// where one refused word refuses the whole gradient. html_gradients_for_engine scans a style, asks
// html_gradient_allowed_at about each place it finds and writes the address into a url(). The
// writer and the reader of the address share the prefix, the separators and the unit letters, so
// they must change together.
constexpr const char* k_address_prefix = "kx-gradient-";
// What a position or an angle may be, whatever the text says.
constexpr double k_value_max = 100000;

// The minus sign counts as part of a name, so html_gradient_allowed_at does not take the tail of
// repeating-linear-gradient for a plain linear-gradient.
bool ident_char(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_';
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Works byte for byte, so the result is as long as the input; html_gradients_for_engine relies on
// this when it uses an index found in the lowered text on the original.
std::string lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The parts between top-level commas, each split into its blank-separated
// words (a colour function is one word). False for a character outside
// the allow-list, or brackets nested or unbalanced.
bool split_args(const std::string& args, std::vector<std::vector<std::string>>& parts)
{
    // "45deg, red 10%, rgb(0, 0, 255)" gives three parts: {45deg}, {red, 10%} and {rgb(0, 0,
    // 255)}. There is at least one part, even for empty arguments.
    parts.assign(1, {});
    std::string word;
    int depth = 0;
    const auto word_end = [&] {
        if (!word.empty())
            parts.back().push_back(word);
        word.clear();
    };
    for (const char c : args) {
        // Quotes, backslashes, colons and stars are not on the list, so no string, escape or
        // comment gets through. The slash is there for the alpha of a colour function.
        const bool allowed = std::isalnum(static_cast<unsigned char>(c)) != 0 || blank(c) || c == '#' || c == '%' ||
                             c == '.' || c == ',' || c == '(' || c == ')' || c == '+' || c == '-' || c == '/';
        if (!allowed)
            return false;
        if (c == '(') {
            if (++depth > 1)
                return false;
        } else if (c == ')') {
            if (--depth < 0)
                return false;
            word += c;
            continue;
        }
        if (depth == 0 && c == ',') {
            word_end();
            // Two commas in a row, or one at the end, leave an empty part behind, which
            // html_gradient_read refuses.
            parts.emplace_back();
            continue;
        }
        // Inside brackets blanks and commas stay in the word, for colour_function to separate.
        if (depth == 0 && blank(c)) {
            word_end();
            continue;
        }
        word += c;
    }
    word_end();
    return depth == 0;
}

// A number at s[i] ([+-] digits [. digits]); i moves past it.
bool number_at(const std::string& s, size_t& i, double& v)
{
    // Kept so that a refusal can put i back where the caller had it.
    const size_t start = i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    size_t digits = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
        ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
            ++i, ++digits;
    }
    // Digits on both sides of the point count together: ".5" and "5." pass, a lone sign or point
    // does not, and neither do more than twelve digits.
    if (digits == 0 || digits > 12) {
        i = start;
        return false;
    }
    // strtod gets only the characters scanned above, so it can't take an exponent or a hexadecimal
    // form: "1e3" is read as 1 and leaves "e3" to the caller.
    v = std::strtod(s.substr(start, i - start).c_str(), nullptr);
    v = std::max(-k_value_max, std::min(v, k_value_max));
    return true;
}

// A number and its unit: the whole word.
bool dimension(const std::string& word, double& v, std::string& unit)
{
    size_t i = 0;
    if (!number_at(word, i, v))
        return false;
    unit = lower(word.substr(i));
    // An empty unit passes, and the callers then accept it for zero alone. Anything but letters
    // and % after the number, as in "10px5", fails.
    return std::all_of(unit.begin(), unit.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '%'; });
}

bool angle_of(const std::string& word, double& degrees)
{
    double v = 0;
    std::string unit;
    if (!dimension(word, v, unit))
        return false;
    // A quarter turn is 90deg, 100grad (100 * 0.9) or 0.25turn (0.25 * 360). On an unknown unit
    // degrees stays untouched, so the caller's default survives.
    if (unit == "deg")
        degrees = v;
    else if (unit == "grad")
        degrees = v * 0.9;
    else if (unit == "rad")
        degrees = v * 180 / 3.14159265358979323846;
    else if (unit == "turn")
        degrees = v * 360;
    else if (unit.empty() && v == 0)
        degrees = 0;
    else
        return false;
    return true;
}

bool position_of(const std::string& word, HtmlGradient::Stop& stop)
{
    double v = 0;
    std::string unit;
    if (!dimension(word, v, unit))
        return false;
    // Absolute lengths count 96 pixels to the inch, so 72pt is 96. No font is known here, so em
    // and rem stand for a fixed 16 and ex and ch for 8. The names are in lower case because
    // dimension lowers the unit.
    static const struct {
        const char* unit;
        double pixels;
    } lengths[] = {{"px", 1},        {"em", 16},        {"rem", 16},       {"pt", 96.0 / 72}, {"pc", 16},
                   {"in", 96},       {"cm", 96 / 2.54}, {"mm", 96 / 25.4}, {"q", 96 / 101.6}, {"ex", 8},
                   {"ch", 8}};
    if (unit == "%") {
        stop.kind = HtmlGradient::Stop::fraction;
        // 25% becomes 0.25. The fraction is not held to 0..1, so a stop may stand before the start
        // or past the end of the line.
        stop.at = v / 100;
        return true;
    }
    if (unit.empty() && v == 0) {
        stop.kind = HtmlGradient::Stop::pixels;
        stop.at = 0;
        return true;
    }
    for (const auto& l : lengths) {
        if (unit == l.unit) {
            stop.kind = HtmlGradient::Stop::pixels;
            stop.at = v * l.pixels;
            return true;
        }
    }
    return false;
}

// The clamp comes before the rounding so that each channel fits the eight bits rgb_of shifts it
// into.
int channel(double v) { return static_cast<int>(std::lround(std::max(0.0, std::min(v, 255.0)))); }

uint32_t rgb_of(double r, double g, double b)
{
    return static_cast<uint32_t>(channel(r) << 16 | channel(g) << 8 | channel(b));
}

// One channel of an HSL colour, from 0 to 1, for the hue t in turns. It climbs from p to q over
// the first sixth, holds q up to the half, falls back to p by two thirds and stays there.
double hue_part(double p, double q, double t)
{
    // The caller passes the hue plus or minus a third, which may leave 0..1; floor brings it back,
    // negative values too: -0.25 becomes 0.75.
    t -= std::floor(t);
    if (t < 1.0 / 6)
        return p + (q - p) * 6 * t;
    if (t < 0.5)
        return q;
    if (t < 2.0 / 3)
        return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
}

// rgb(), rgba(), hsl() or hsla() of plain numbers (commas, blanks or a
// slash between them; percentages where CSS takes them).
bool colour_function(const std::string& word, uint32_t& rgb)
{
    const size_t open = word.find('(');
    if (open == std::string::npos || word.back() != ')')
        return false;
    const std::string name = lower(word.substr(0, open));
    const bool hsl = name == "hsl" || name == "hsla";
    if (!hsl && name != "rgb" && name != "rgba")
        return false;
    const std::string inner = word.substr(open + 1, word.size() - open - 2);
    std::vector<double> values;
    std::vector<bool> percent;
    size_t i = 0;
    while (i < inner.size()) {
        if (blank(inner[i]) || inner[i] == ',' || inner[i] == '/') {
            ++i;
            continue;
        }
        double v = 0;
        if (!number_at(inner, i, v))
            return false;
        bool pct = false;
        if (i < inner.size() && inner[i] == '%') {
            pct = true;
            ++i;
        } else if (hsl && values.empty() && inner.compare(i, 3, "deg") == 0) {
            i += 3;
        }
        // A number must end at a separator or at the end of the text, so "10px" and "1-2" refuse
        // the colour.
        if (i < inner.size() && !(blank(inner[i]) || inner[i] == ',' || inner[i] == '/'))
            return false;
        values.push_back(v);
        percent.push_back(pct);
    }
    // A fourth value, the alpha, must be a number like the others but is then dropped, as a stop
    // holds three channels.
    if (values.size() != 3 && values.size() != 4)
        return false;
    if (!hsl) {
        double c[3];
        // 20% is 20 * 2.55 = 51 and 100% is 255; rgb_of clamps what lies outside.
        for (int k = 0; k < 3; ++k)
            c[k] = percent[static_cast<size_t>(k)] ? values[static_cast<size_t>(k)] * 2.55 : values[static_cast<size_t>(k)];
        rgb = rgb_of(c[0], c[1], c[2]);
        return true;
    }
    // hsl(120, 100%, 50%) gives h = 1/3, s = 1, l = 0.5, hence q = 1 and p = 0; the thirds put red
    // at p, green at q and blue at p, which is 0x00FF00.
    const double h = values[0] / 360;
    const double s = std::max(0.0, std::min(values[1], 100.0)) / 100;
    const double l = std::max(0.0, std::min(values[2], 100.0)) / 100;
    const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
    const double p = 2 * l - q;
    rgb = rgb_of(hue_part(p, q, h + 1.0 / 3) * 255, hue_part(p, q, h) * 255, hue_part(p, q, h - 1.0 / 3) * 255);
    return true;
}

bool colour_of(const std::string& word, uint32_t& rgb)
{
    if (word.empty())
        return false;
    if (word[0] == '#') {
        const size_t n = word.size() - 1;
        if ((n != 3 && n != 4 && n != 6 && n != 8) ||
            !std::all_of(word.begin() + 1, word.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
            return false;
        const auto hex = [&](size_t at, size_t len) {
            return static_cast<uint32_t>(std::strtoul(word.substr(at, len).c_str(), nullptr, 16));
        };
        // The short forms double each digit: a * 0x11 is aa, so #abc reads as 0xAABBCC. In the
        // forms with four or eight digits the alpha digits are checked but not kept.
        if (n <= 4) {
            rgb = hex(1, 1) * 0x11 << 16 | hex(2, 1) * 0x11 << 8 | hex(3, 1) * 0x11;
        } else {
            rgb = hex(1, 6);
        }
        return true;
    }
    if (word.find('(') != std::string::npos)
        return colour_function(word, rgb);
    if (!std::all_of(word.begin(), word.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); }))
        return false;
    // A name HTML knows: two different fall-backs tell an unknown one.
    const Color a = html_color_parse(word.c_str(), Color(0x010203));
    const Color b = html_color_parse(word.c_str(), Color(0x040506));
    // With one fall-back, a known name of that very colour would look unknown; an unknown name
    // gives a different value for each of the two.
    if (a.value != b.value)
        return false;
    // Color keeps Windows' 0x00BBGGRR.
    const uint32_t v = a.value;
    // Swaps the outer bytes: red, 0x0000FF in a Color, becomes 0xFF0000 here.
    rgb = (v & 0xFF) << 16 | (v & 0xFF00) | (v >> 16 & 0xFF);
    return true;
}

bool direction_of(const std::vector<std::string>& words, double& degrees)
{
    // A single word can only be an angle. A colour name fails here and is then read as the first
    // stop.
    if (words.size() == 1)
        return angle_of(words[0], degrees);
    if (words.size() < 2 || words.size() > 3 || lower(words[0]) != "to")
        return false;
    bool top = false, bottom = false, left = false, right = false;
    for (size_t i = 1; i < words.size(); ++i) {
        const std::string w = lower(words[i]);
        // An unknown word also lands on right, but the next check refuses it before the flag is
        // set. The same check refuses a side named twice.
        bool& side = w == "top" ? top : w == "bottom" ? bottom : w == "left" ? left : right;
        if ((w != "top" && w != "bottom" && w != "left" && w != "right") || side)
            return false;
        side = true;
    }
    if ((top && bottom) || (left && right))
        return false;
    // -1 marks an axis that was not named. A corner becomes a fixed diagonal, "to bottom left"
    // giving 225, and the order of the two sides does not matter.
    const double vertical = top ? 0 : bottom ? 180 : -1;
    const double horizontal = right ? 90 : left ? 270 : -1;
    if (vertical < 0)
        degrees = horizontal;
    else if (horizontal < 0)
        degrees = vertical;
    else if (top)
        degrees = right ? 45 : 315;
    else
        degrees = right ? 135 : 225;
    return true;
}

std::string number_text(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    std::string s = buf;
    // Trailing zeros and then the point go, so 50.000 is written as 50 and 12.500 as 12.5. As
    // there are always three decimals, no zero of the whole part is lost.
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    return s == "-0" ? "0" : s;
}

// The declaration around css[at] sets background or background-image, and
// at stands in its value, outside any bracket.
bool in_background_value(const std::string& css, size_t at)
{
    size_t start = at;
    // Goes back to the start of the declaration, which follows a semicolon or an opening brace or
    // is the start of the text.
    while (start > 0 && css[start - 1] != ';' && css[start - 1] != '{')
        --start;
    const size_t colon = css.find(':', start);
    if (colon == std::string::npos || colon >= at)
        return false;
    // Any bracket between the colon and at refuses the place, a closed pair included.
    for (size_t i = colon + 1; i < at; ++i)
        if (css[i] == '(' || css[i] == ')')
            return false;
    size_t a = start;
    size_t b = colon;
    while (a < b && blank(css[a]))
        ++a;
    while (b > a && blank(css[b - 1]))
        --b;
    const std::string property = lower(css.substr(a, b - a));
    return property == "background" || property == "background-image";
}

} // namespace

bool html_gradient_read(const std::string& args, HtmlGradient& out)
{
    // On failure out may hold some of the stops already, so callers may use it only after true.
    out = HtmlGradient();
    std::vector<std::vector<std::string>> parts;
    if (args.size() > 4096 || !split_args(args, parts) || parts.empty())
        return false;
    size_t first = 0;
    double degrees = 180;
    // A first part that is no direction leaves degrees at 180 and is read as a colour stop, so a
    // misspelt direction fails in colour_of.
    if (!parts[0].empty() && direction_of(parts[0], degrees))
        first = 1;
    // Brings the angle into one turn: -0.25turn is -90, which becomes 270.
    out.angle = std::fmod(degrees, 360.0);
    if (out.angle < 0)
        out.angle += 360;
    for (size_t p = first; p < parts.size(); ++p) {
        const std::vector<std::string>& words = parts[p];
        if (words.empty() || words.size() > 3)
            return false;
        HtmlGradient::Stop stop;
        if (!colour_of(words[0], stop.rgb))
            return false;
        if (words.size() >= 2 && !position_of(words[1], stop))
            return false;
        out.stops.push_back(stop);
        if (words.size() == 3) {
            // A colour with two positions is two stops of that colour.
            HtmlGradient::Stop second = stop;
            // Replaces the place copied from the first stop: "red 10% 30%" gives red at 0.1 and
            // red at 0.3.
            if (!position_of(words[2], second))
                return false;
            out.stops.push_back(second);
        }
    }
    return out.stops.size() >= 2 && out.stops.size() <= 64;
}

// A gradient to the right from red to blue at 50% becomes kx-gradient-90_ff0000_0000ff~50p. The
// characters used need no quotes or escapes inside url().
std::string html_gradient_address(const HtmlGradient& gradient)
{
    std::string out = k_address_prefix;
    out += number_text(gradient.angle);
    for (const HtmlGradient::Stop& s : gradient.stops) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%06x", static_cast<unsigned>(s.rgb & 0xFFFFFF));
        out += '_';
        out += hex;
        if (s.kind != HtmlGradient::Stop::none) {
            out += '~';
            out += number_text(s.kind == HtmlGradient::Stop::fraction ? s.at * 100 : s.at);
            out += s.kind == HtmlGradient::Stop::fraction ? 'p' : 'x';
        }
    }
    return out;
}

bool html_gradient_from_address(const std::string& address, HtmlGradient& out)
{
    out = HtmlGradient();
    const size_t prefix = std::strlen(k_address_prefix);
    if (address.compare(0, prefix, k_address_prefix) != 0 || address.size() > 4096)
        return false;
    size_t i = prefix;
    if (!number_at(address, i, out.angle))
        return false;
    while (i < address.size()) {
        // A stop takes at least seven characters, the underscore and six digits, so the length is
        // checked before they are cut out.
        if (address[i] != '_' || i + 7 > address.size())
            return false;
        HtmlGradient::Stop s;
        const std::string hex = address.substr(i + 1, 6);
        // strtoul alone would also accept blanks and a sign, so each character is checked first.
        if (!std::all_of(hex.begin(), hex.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
            return false;
        s.rgb = static_cast<uint32_t>(std::strtoul(hex.c_str(), nullptr, 16));
        i += 7;
        if (i < address.size() && address[i] == '~') {
            ++i;
            if (!number_at(address, i, s.at) || i >= address.size() || (address[i] != 'p' && address[i] != 'x'))
                return false;
            s.kind = address[i] == 'p' ? HtmlGradient::Stop::fraction : HtmlGradient::Stop::pixels;
            if (s.kind == HtmlGradient::Stop::fraction)
                s.at /= 100;
            ++i;
        }
        out.stops.push_back(s);
    }
    return out.stops.size() >= 2 && out.stops.size() <= 64;
}

bool html_gradient_allowed_at(const std::string& css, size_t at, size_t& end)
{
    static const char k_name[] = "linear-gradient(";
    const size_t n = sizeof k_name - 1;
    // The order matters: at is compared with the size before css[at] is read and before the
    // subtraction, which could otherwise wrap around.
    if (at >= css.size() || (css[at] != 'l' && css[at] != 'L') || css.size() - at < n || lower(css.substr(at, n)) != k_name || (at > 0 && ident_char(css[at - 1])) ||
        !in_background_value(css, at))
        return false;
    const size_t open = at + n - 1;
    int depth = 0;
    size_t close = std::string::npos;
    // Finds the bracket that closes the gradient, counting depth so that the end of an inner rgb(
    // ) is not taken for it.
    for (size_t i = open; i < css.size(); ++i) {
        if (css[i] == '(')
            ++depth;
        else if (css[i] == ')' && --depth == 0) {
            close = i;
            break;
        }
    }
    if (close == std::string::npos)
        return false;
    HtmlGradient g;
    if (!html_gradient_read(css.substr(open + 1, close - open - 1), g))
        return false;
    end = close + 1;
    return true;
}

std::string html_gradients_for_engine(const std::string& css)
{
    const std::string low = lower(css);
    std::string out;
    size_t from = 0;
    for (size_t at = 0; (at = low.find("linear-gradient(", at)) != std::string::npos;) {
        size_t end = 0;
        // The checks run on the original text, not on the output, so replacements made earlier do
        // not shift at.
        if (!html_gradient_allowed_at(css, at, end)) {
            ++at;
            continue;
        }
        HtmlGradient g;
        // end stands just past the closing bracket, so the arguments have end - open - 2
        // characters. The result can be ignored because html_gradient_allowed_at has just read the
        // same text.
        const size_t open = at + std::strlen("linear-gradient");
        (void)html_gradient_read(css.substr(open + 1, end - open - 2), g);
        out.append(css, from, at - from);
        out += "url(" + html_gradient_address(g) + ")";
        from = at = end;
    }
    // A replacement sets from to an end above zero, so zero means that nothing was replaced.
    if (from == 0)
        return css;
    out.append(css, from, std::string::npos);
    return out;
}

} // namespace kx
