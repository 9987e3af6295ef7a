// The values of the HTML editor's tool dialogs.

#include "client/browser/html_tool_values.h"

#include "core/string/kx_string.h"
#include "core/values/kx_color.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace ostrel {

namespace {

// Supplies the tables and builds the strings behind the editor's style, button, groupbox and
// smiley dialogs. For styles, a table gives each property a kind, which decides the list of values
// offered, and the checked fields are joined into CSS text. For buttons, a dark and a shadow
// colour are derived from the background and written as hex into one style string, which is then
// escaped into a preview page. Groupbox input becomes two style attributes, and smiley file names
// are matched with emoticons. The data shared between the functions is constant.
const char* const k_values_0[] = {"inherit", "auto", "crosshair", "default", "pointer", "move", "e-resize", "ne-resize", "nw-resize", "n-resize", "se-resize", "sw-resize", "s-resize", "w-resize", "text", "wait", "help", nullptr};
// Each k_values list ends in nullptr because style_field_values gets no length and walks to that
// mark. A list without it would be read past its end.
const char* const k_values_1[] = {"inherit", "inside", "outside", nullptr};
const char* const k_values_2[] = {"inherit", "none", "disc", "circle", "square", "decimal", "decimal-leading-zero", "lower-roman", "upper-roman", "lower-greek", "lower-alpha", "lower-latin", "upper-alpha", "upper-latin", "hebrew", "armenian", "georgian", "cjk-ideographic", "hiragana", "katakana", "hiragana-iroha", "katakana-iroha", nullptr};
// The last three entries are sample sizes with their units, mixed in among the keywords; several
// of the lists below end the same way.
const char* const k_values_3[] = {"inherit", "larger", "smaller", "xx-small", "x-small", "small", "medium", "large", "x-large", "xx-large", "12pt", "120%", "1.2em", nullptr};
const char* const k_values_4[] = {"inherit", "normal", "wider", "narrower", "ultra-condensed", "extra-condensed", "condensed", "semi-condensed", "semi-expanded", "expanded", "extra-expanded", "ultra-expanded", nullptr};
const char* const k_values_5[] = {"inherit", "normal", "italic", "oblique", nullptr};
const char* const k_values_6[] = {"inherit", "normal", "small-caps", nullptr};
const char* const k_values_7[] = {"inherit", "normal", "bold", "bolder", "lighter", "100", "200", "300", "400", "500", "600", "700", "800", "900", nullptr};
const char* const k_values_8[] = {"inherit", "normal", ".1em", "1px", nullptr};
const char* const k_values_9[] = {"inherit", "normal", "100px", "1.2em", "120%", nullptr};
const char* const k_values_10[] = {"inherit", "left", "right", "center", "justify", nullptr};
const char* const k_values_11[] = {"inherit", "none", "underline", "overline", "line-through", "blink", nullptr};
const char* const k_values_12[] = {"inherit", "2em", "2px", "2%", nullptr};
const char* const k_values_13[] = {"inherit", "none", "capitalize", "uppercase", "lowercase", nullptr};
const char* const k_values_14[] = {"inherit", "baseline", "sub", "super", "top", "text-top", "middle", "bottom", "text-bottom", "20%", "-20px", nullptr};
const char* const k_values_15[] = {"inherit", "normal", "pre", "nowrap", nullptr};
const char* const k_values_16[] = {"inherit", "normal", "10px", "1.5em", nullptr};
const char* const k_values_17[] = {"inherit", "none", "inline", "block", "list-item", "run-in", "compact", "marker", "table", "inline-table", "table-row-group", "table-header-group", "table-footer-group", "table-row", "table-column-group", "table-column", "table-cell", "table-caption", nullptr};
const char* const k_values_18[] = {"inherit", "auto", "100px", "100%", nullptr};
const char* const k_values_19[] = {"inherit", "none", "100px", "10%", nullptr};
const char* const k_values_20[] = {"inherit", "none", "100px", "10%", nullptr};
const char* const k_values_21[] = {"inherit", "100px", "10%", nullptr};
const char* const k_values_22[] = {"inherit", "100px", "10%", nullptr};
const char* const k_values_23[] = {"inherit", "auto", "visible", "hidden", "scroll", nullptr};
// The one k_values list that does not offer "inherit".
const char* const k_values_24[] = {"absolute", "fixed", "relative", "static", nullptr};
const char* const k_values_25[] = {"inherit", "auto", "100px", "100%", nullptr};
// Rows of one group stand together. Property names carry their colon, as style_declarations puts
// nothing between a caption and its value. STYLE_LIST rows bring their own value list; the other
// kinds hold nullptr there and get a shared list or none from style_field_values. The flag is true
// on exactly the rows that deal with a single side, such as border-top-color or left.
const StyleFieldSpec k_style_fields[] = {
    {"Appearance", "background-color:", STYLE_COLOUR, false, nullptr, "Color of the element's background."},
    {"Appearance", "color:", STYLE_COLOUR, false, nullptr, "Color of text."},
    {"Appearance", "cursor:", STYLE_LIST, false, k_values_0, "Appearance of the mouse cursor when it is over the element."},
    {"Appearance", "list-style-position:", STYLE_LIST, false, k_values_1, "Specifies the position of the list marker box in the principal block box.  'outside' indicates the marker box is outside the principal block box.  'inside' indicates the marker box is the first inline box in the principal block box."},
    {"Appearance", "list-style-type:", STYLE_LIST, false, k_values_2, "Specifies the type of list.  'disc' is the default for unordered lists.  'decimal' is the default for ordered lists."},
    {"Border", "border-color:", STYLE_COLOUR, false, nullptr, "Color of the element's border."},
    {"Border", "border-top-color:", STYLE_COLOUR, true, nullptr, "Color of the element's top border."},
    {"Border", "border-left-color:", STYLE_COLOUR, true, nullptr, "Color of the element's left border."},
    {"Border", "border-right-color:", STYLE_COLOUR, true, nullptr, "Color of the element's right border."},
    {"Border", "border-bottom-color:", STYLE_COLOUR, true, nullptr, "Color of the element's bottom border."},
    {"Border", "border-style:", STYLE_BORDER_STYLE, false, nullptr, "Style of the element's border."},
    {"Border", "border-top-style:", STYLE_BORDER_STYLE, true, nullptr, "Style of the element's top border."},
    {"Border", "border-left-style:", STYLE_BORDER_STYLE, true, nullptr, "Style of the element's left border."},
    {"Border", "border-right-style:", STYLE_BORDER_STYLE, true, nullptr, "Style of the element's right border."},
    {"Border", "border-bottom-style:", STYLE_BORDER_STYLE, true, nullptr, "Style of the element's bottom border."},
    {"Border", "border-width:", STYLE_BORDER_WIDTH, false, nullptr, "Width of the element's border."},
    {"Border", "border-top-width:", STYLE_BORDER_WIDTH, true, nullptr, "Width of the element's top border."},
    {"Border", "border-left-width:", STYLE_BORDER_WIDTH, true, nullptr, "Width of the element's left border."},
    {"Border", "border-right-width:", STYLE_BORDER_WIDTH, true, nullptr, "Width of the element's right border."},
    {"Border", "border-bottom-width:", STYLE_BORDER_WIDTH, true, nullptr, "Width of the element's bottom border."},
    {"Font", "font-family:", STYLE_FONT_FAMILY, false, nullptr, "The name of the font."},
    {"Font", "font-size:", STYLE_LIST, false, k_values_3, "The size of the font."},
    {"Font", "font-stretch:", STYLE_LIST, false, k_values_4, "Allows the font to be stretched."},
    {"Font", "font-style:", STYLE_LIST, false, k_values_5, "Allows the font to be italic or oblique."},
    {"Font", "font-variant:", STYLE_LIST, false, k_values_6, "'small-caps' indicates that lower case letters should be displayed as small capital letters."},
    {"Font", "font-weight:", STYLE_LIST, false, k_values_7, "Determines the boldness (thickness) of the font."},
    {"Font", "letter-spacing:", STYLE_LIST, false, k_values_8, "Specifies a length that is added to the distance between all characters.  A positive length will move letters apart.  A negative length will squeeze letters together."},
    {"Font", "line-height:", STYLE_LIST, false, k_values_9, "Overrides the height of the current line of text."},
    {"Font", "text-align:", STYLE_LIST, false, k_values_10, "Determines how the text is horizontally aligned (justified)."},
    {"Font", "text-decoration:", STYLE_LIST, false, k_values_11, "Determines if the text is underlined."},
    {"Font", "text-indent:", STYLE_LIST, false, k_values_12, "Specifies the length of the left indention."},
    {"Font", "text-transform:", STYLE_LIST, false, k_values_13, "Allows text to be transformed into all uppercase or lowercase."},
    {"Font", "vertical-align:", STYLE_LIST, false, k_values_14, "Determines how the text is vertically aligned."},
    {"Font", "white-space:", STYLE_LIST, false, k_values_15, "'normal' indicates that whitespace is condensed into a single space (the default).  'pre' indicates that whitespace is preformatted and should not be condensed.  'nowrap' indicates that word-breaking should not occur; the text will occupy only one line."},
    {"Font", "word-spacing:", STYLE_LIST, false, k_values_16, "Determines the distance between words.  Positive values space words out.  Negative values squeeze words together."},
    {"Position / Size", "display:", STYLE_LIST, false, k_values_17, "'block' causes an element to generate a principal block box.  'inline' allows an element to remain inside the current block box."},
    {"Position / Size", "height:", STYLE_LIST, false, k_values_18, "Overrides the height of the element."},
    {"Position / Size", "max-height:", STYLE_LIST, false, k_values_19, "Limits a box's height to a specified amount."},
    {"Position / Size", "max-width:", STYLE_LIST, false, k_values_20, "Limits a box's width to a specified amount."},
    {"Position / Size", "min-height:", STYLE_LIST, false, k_values_21, "Ensures a box's height is at least the specified amount."},
    {"Position / Size", "min-width:", STYLE_LIST, false, k_values_22, "Ensures a box's width is at least the specified amount."},
    {"Position / Size", "overflow:", STYLE_LIST, false, k_values_23, "Specifies whether the content of a block-level element is clipped when it overflows the element's box."},
    {"Position / Size", "position:", STYLE_LIST, false, k_values_24, "Determines how a block is positioned.  The default is 'static'.  Use 'absolute' to position the block outside of the normal flow (use the 'left' and 'top' styles to specify the block's position)."},
    {"Position / Size", "top:", STYLE_LENGTH, true, nullptr, "Determines the distance to the top side of the block.  Ignored unless the 'position' style is something other than 'static'."},
    {"Position / Size", "left:", STYLE_LENGTH, true, nullptr, "Determines the distance to the left side of the block.  Ignored unless the 'position' style is something other than 'static'."},
    {"Position / Size", "right:", STYLE_LENGTH, true, nullptr, "Determines the distance to the right side of the block.  Ignored unless the 'position' style is something other than 'static'."},
    {"Position / Size", "bottom:", STYLE_LENGTH, true, nullptr, "Determines the distance to the bottom side of the block.  Ignored unless the 'position' style is something other than 'static'."},
    {"Position / Size", "width:", STYLE_LIST, false, k_values_25, "Overrides the width of an element."},
    {"Spacing", "margin:", STYLE_LENGTH, false, nullptr, "The distance from the document's boundaries to the element's border."},
    {"Spacing", "margin-top:", STYLE_LENGTH, true, nullptr, "The distance from the document's top boundary to the element's top border."},
    {"Spacing", "margin-left:", STYLE_LENGTH, true, nullptr, "The distance from the document's left boundary to the element's left border."},
    {"Spacing", "margin-right:", STYLE_LENGTH, true, nullptr, "The distance from the document's right boundary to the element's right border."},
    {"Spacing", "margin-bottom:", STYLE_LENGTH, true, nullptr, "The distance from the document's bottom boundary to the element's bottom border."},
    {"Spacing", "padding:", STYLE_LENGTH, false, nullptr, "Distance from the box's content to its border."},
    {"Spacing", "padding-top:", STYLE_LENGTH, true, nullptr, "Distance from the box's content to its top border."},
    {"Spacing", "padding-left:", STYLE_LENGTH, true, nullptr, "Distance from the box's content to its left border."},
    {"Spacing", "padding-right:", STYLE_LENGTH, true, nullptr, "Distance from the box's content to its right border."},
    {"Spacing", "padding-bottom:", STYLE_LENGTH, true, nullptr, "Distance from the box's content to its bottom border."},
};

// This list and the two after it are chosen by kind, so the five border-style rows share one list.
// They need the closing nullptr for the same walk as the k_values lists.
const char* const k_border_styles[] = {"none", "dotted", "dashed", "solid", "double",
                                       "groove", "ridge", "inset", "outset", nullptr};
const char* const k_border_widths[] = {"thin", "medium", "thick", "10px", "1.5em", nullptr};
const char* const k_lengths[] = {"inherit", "0", "10px", "1.5em", nullptr};
// No nullptr at the end here: style_font_values uses a range-based loop, which takes the count
// from the array, and a null entry would be turned into a string.
const char* const k_generic_families[] = {"serif", "sans-serif", "cursive", "fantasy", "monospace"};

// The colour holds red in its lowest byte and blue in its third, while CSS wants red first, so the
// bytes are written from the bottom up: 0x402C08 becomes "082C40". The top byte is ignored.
std::string hex6(uint32_t c)
{
    // Six digits and the closing zero need seven bytes; the masks keep each part at two digits.
    char out[8];
    std::snprintf(out, sizeof out, "%02X%02X%02X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    return out;
}

// Rounding half away from zero.
int round_away(double v) { return static_cast<int>(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5)); }

// Fills the pattern in one pass from left to right. Arguments are copied without being scanned, so
// a percent sign inside one stays as it is. "%dpx" with "20" gives "20px", and "0%%" gives "0%".
std::string format(const char* pattern, const std::vector<std::string>& args)
{
    // The patterns below take only %s and %d (given as text) and %%.
    std::string out;
    size_t next = 0;
    for (const char* p = pattern; *p; ++p) {
        // Looking at p[1] is allowed even on the last character, where it reads the closing zero;
        // a lone percent sign there is copied as text.
        if (*p == '%' && (p[1] == 's' || p[1] == 'd')) {
            // Placeholders take the arguments in order. One without an argument becomes empty
            // text, and arguments left over are ignored.
            out += next < args.size() ? args[next++] : std::string();
            ++p;
        } else if (*p == '%' && p[1] == '%') {
            out += '%';
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

// The first string is what emoticon_find compares with typed text. The last is the label
// smiley_label looks for, so it has to be spelled as the title-cased file name without its
// extension.
const std::vector<Emoticon> k_emoticons = {
    {":)", "smilie.", "Smilie"}, {";)", "wink", "Winking"}, {":(", "sad", "Sad"},   {":S", "confused", "Confused"},
    {":D", "lol", "Lol"},        {">:(", "mad", "Mad"},     {":|", "wait", "Waiting"},
};

std::string lower(std::string s)
{
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes above 0x7F become where char is signed.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

// ===== Edit Style =====

const std::vector<StyleFieldSpec>& style_field_specs()
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference and to pointers into it.
    static const std::vector<StyleFieldSpec> specs(std::begin(k_style_fields), std::end(k_style_fields));
    return specs;
}

// The kind goes before the row's own list. Colour and font-family rows have neither a shared list
// nor their own, so they return an empty vector; the names for a font field come from
// style_font_values.
std::vector<std::string> style_field_values(const StyleFieldSpec& spec)
{
    const char* const* list = spec.values;
    if (spec.kind == STYLE_BORDER_STYLE)
        list = k_border_styles;
    else if (spec.kind == STYLE_BORDER_WIDTH)
        list = k_border_widths;
    else if (spec.kind == STYLE_LENGTH)
        list = k_lengths;
    std::vector<std::string> out;
    // The pointer is tested before it is read, which covers the rows whose list is nullptr.
    for (; list && *list; ++list)
        out.emplace_back(*list);
    return out;
}

// Works on its own copy, so the caller's list keeps its order. B, A, A comes back as A, B and then
// the five generic families, which stay last and in table order because they are added after the
// sort.
std::vector<std::string> style_font_values(std::vector<std::string> installed)
{
    std::sort(installed.begin(), installed.end());
    // unique drops only equal neighbours, so it depends on the sort before it. Names that differ
    // in case are different names here.
    installed.erase(std::unique(installed.begin(), installed.end()), installed.end());
    for (const char* g : k_generic_families)
        installed.emplace_back(g);
    return installed;
}

// Null is treated as empty text. Besides property names, smiley_label sends file names through
// here, so a change to the casing also changes which emoticon labels match.
std::string style_property_caption(const char* property)
{
    kx::String s = kx::String::from_cstr(property ? property : "");
    (void)s.title_case();
    // An empty kx::String may have a null data pointer, which std::string must not be given.
    return std::string(s.data ? s.data : "", static_cast<size_t>(s.length));
}

// Unchecked fields are left out, and the rest keep the order they come in. A checked field with
// caption "color:" and value "#FF0000" adds "color:#FF0000;". With nothing checked the result is
// empty.
std::string style_declarations(const std::vector<StyleFieldValue>& fields)
{
    std::string out;
    for (const StyleFieldValue& f : fields) {
        if (!f.checked)
            continue;
        out += f.caption;
        out += f.value;
        out += ';';
    }
    return out;
}

// ===== Insert Button =====

uint32_t button_dark_colour(uint32_t background) { return kx::Color(background & 0xFFFFFF).lightened(-0.35).value & 0xFFFFFF; }

// Derives a muted shadow from the button's colour: the hue stays, while strong saturation and high
// lightness are pulled down. Only the low 24 bits of the background count, and only those are
// returned.
uint32_t button_shadow_colour(uint32_t background, bool gradient)
{
    kx::Color c(background & 0xFFFFFF);
    // With a gradient the starting colour is made from both of its ends, the background and the
    // dark colour, instead of the background alone.
    if (gradient)
        c = kx::Color(c, kx::Color(button_dark_colour(background)));
    const int h = c.hue();
    int s = c.saturation();
    int l = c.lightness();
    // Above 36, only about a tenth of the excess over 35 is kept: 95 loses 54 and becomes 41.
    if (s > 36)
        s -= round_away((s - 35) * 0.9);
    // The cap still matters for very strong colours: 205 loses 170 and comes to 52 at first, then
    // is held at 45.
    s = std::min(s, 45);
    // Lightness is compressed in the same way above 193: 232 loses 36 and becomes 196, so a pale
    // button still gets a shadow that is darker than itself.
    if (l > 193)
        l -= round_away((l - 192) * 0.9);
    kx::Color out;
    out.set_hsl(h, s, l);
    return out.value & 0xFFFFFF;
}

// Builds the declarations for the button's span, as plain CSS that is not yet escaped for an
// attribute. Each piece ends in a semicolon and a space, so the optional ones can simply be
// appended.
std::string button_style(const ButtonValues& v)
{
    const std::string b = hex6(v.background);
    const std::string d = hex6(button_dark_colour(v.background));
    const std::string f = hex6(v.text_colour);
    // The arguments follow the order of the placeholders: text colour, background, padding.
    // Swapping the first two would still give valid CSS, with the colours exchanged.
    std::string out = format(
        "color: #%s; background-color: #%s; padding: 5px %dpx; border: 0; border-radius: 8px; text-shadow: 1px 1px "
        "1px rgba(5, 29, 41, 1.0); border: solid #082C40 1px; cursor: pointer; font-weight: bold; position: "
        "relative; text-align: center; letter-spacing: 2px; font-size: 24px; line-height: 2em; "
        "-webkit-touch-callout: none; -webkit-user-select: all; -khtml-user-select: all; -moz-user-select: all; "
        "-ms-user-select: all; user-select: all; ",
        {f, b, std::to_string(v.padding)});
    if (v.small_caps)
        out += "font-variant: small-caps; ";
    // A browser skips the background forms it cannot parse and keeps the last one it understands,
    // so the standard linear-gradient follows the prefixed ones. Where none is understood, the
    // background-color set earlier remains. The six forms take a background and dark pair each,
    // twelve arguments in all; a form added or removed has to change the list by its pair.
    if (v.gradient)
        out += format("background: -ms-linear-gradient(top, #%s 0%%, #%s 100%%); background: -webkit-gradient(linear, "
                      "left top, left bottom, from(#%s), to(#%s)); background: -moz-linear-gradient(top, #%s, #%s); "
                      "background: -o-linear-gradient(top, #%s 0%%, #%s 100%%); background: linear-gradient(to "
                      "bottom, #%s 0%%, #%s 100%%); filter: "
                      "progid:DXImageTransform.Microsoft.gradient(startColorstr=#%s, endColorstr=#%s); ",
                      {b, d, b, d, b, d, b, d, b, d, b, d});
    // The gradient flag is passed on because the shadow's starting colour depends on it.
    if (v.shadow)
        out += "box-shadow: 1px 3px 7px 1px #" + hex6(button_shadow_colour(v.background, v.gradient)) + "; ";
    return out;
}

// Each character is looked at once, so the ampersand of an entity just written is not escaped
// again: a<b & c becomes a&lt;b &amp; c. Calling it twice on the same text would escape twice.
// Apostrophes pass unchanged, so the result belongs in a double-quoted attribute or in element
// text, the two places it is used here.
std::string attribute_value_escape(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

// The body holds only a positioned box, so its own height is none: our view
// clips a body's overflow to the body (a browser hands it to the viewport),
// and "overflow: hidden" on it would hide the whole preview.
std::string button_preview_html(const std::string& link, const std::string& text, const std::string& style)
{
    // The outer box has its left edge at the middle of the page, and the inner one moves back by
    // half the box's width, which centres the button whatever its text. The IE=edge line asks for
    // the newest document mode, as older ones lack the rounded corners and gradients of the style.
    // That style contains characters of its own choosing and sits in an attribute, so it is
    // escaped like the link and the text.
    return "<!DOCTYPE HTML>\r\n<html><head><meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\">\r\n</head>\r\n"
           "<body style=\"margin: 0\"><div style=\"position: absolute; top: 50%; left: 50%; "
           "text-align: center; vertical-align: middle; margin: 0\"><div style=\"position: relative; top: -50%; "
           "left: -50%; margin: 0\">\r\n<a href=\"" +
           attribute_value_escape(link) + "\" style=\"text-decoration: none\"><span style=\"" +
           attribute_value_escape(style) + "\">" + attribute_value_escape(text) + "</span></a></div></div></body></html>";
}

// Reads the first run of digits and ignores whatever surrounds it: "12px" gives 12, "1.5em" gives
// 1 and "-3" gives 3, as the sign is skipped. Text without a digit gives 0.
int32_t first_number(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && !std::isdigit(static_cast<unsigned char>(text[i])))
        ++i;
    int64_t n = 0;
    // The limit is applied at every digit, so n * 10 cannot overflow however long the run is, and
    // the result fits in 32 bits: 99999999999 gives 1000000000.
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        n = std::min<int64_t>(n * 10 + (text[i] - '0'), 1000000000);
    return static_cast<int32_t>(n);
}

// ===== Insert Groupbox =====

void groupbox_attributes(const GroupboxValues& v, std::string& legend, std::string& fieldset)
{
    // The typed padding is an attribute value's text: escaped, it cannot
    // end the attribute.
    const std::string padding = attribute_value_escape(v.padding);
    // Both strings are overwritten with a whole style attribute, quotes included. Padding "8px"
    // with bold gives style="margin-bottom: 8px;font-weight: bold;" for the legend; with nothing
    // set it is style="".
    legend = "style=\"";
    if (!v.padding.empty())
        legend += "margin-bottom: " + padding + ";";
    if (v.bold)
        legend += "font-weight: bold;";
    if (v.italics)
        legend += "font-style: italic;";
    legend += "\"";
    fieldset = "style=\"";
    // The padding is written as typed, so its unit has to come from the user. The top side is left
    // out here; the legend's bottom margin takes the same value instead.
    if (!v.padding.empty())
        fieldset += "padding-left: " + padding + ";padding-right: " + padding + ";padding-bottom: " + padding + ";";
    // A thickness of 1 writes no border and leaves the fieldset to the browser's own look. "3" or
    // "3px" gives a solid 3px border, while an empty field counts as 0 and so removes the border.
    const int32_t thickness = first_number(v.thickness);
    if (thickness != 1)
        fieldset += "border-style: solid; border-width: " + std::to_string(thickness) + "px;";
    fieldset += "\"";
}

// ===== Smileys =====

const std::vector<Emoticon>& emoticons() { return k_emoticons; }

// Blanks around the text are ignored, but the rest must match exactly, case included: " :D " is
// found and ":d" is not. The pointer leads into the constant table, so the caller must not free
// it. Null means no match.
const Emoticon* emoticon_find(const std::string& text)
{
    const size_t a = text.find_first_not_of(" \t\r\n");
    if (a == std::string::npos)
        return nullptr;
    const size_t b = text.find_last_not_of(" \t\r\n");
    // b is the index of the last character kept, hence the + 1. It cannot be npos, as a has
    // already found a character that is not blank.
    const std::string t = text.substr(a, b - a + 1);
    for (const Emoticon& e : k_emoticons)
        if (t == e.text)
            return &e;
    return nullptr;
}

// Makes a readable label from a file path: "faces/sad.gif" becomes "Sad", which is in the table,
// so the result is "Sad  :(". A name without an entry, such as "party.gif", gives just "Party".
std::string smiley_label(const std::string& path)
{
    // Both kinds of slash end the folder part. It is cut off before the dot is searched for, so a
    // dot in a folder name is not taken for the extension.
    size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    // Only the last extension goes, so "a.b.gif" keeps "a.b". A name that starts with its only
    // dot, such as ".gif", is kept whole, as cutting there would leave nothing.
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    std::string label = style_property_caption(name.c_str());
    for (const Emoticon& e : k_emoticons)
        if (label == e.label)
            return label + "  " + e.text;
    return label;
}

// Gives the number of smileys in each row, five at most: 12 gives 5, 5, 2. Zero or a negative
// count gives no rows.
std::vector<int> smiley_rows(int count)
{
    std::vector<int> rows;
    for (int i = 0; i < count; ++i) {
        // Also true for the first smiley, so a row exists before back() is used.
        if (i % 5 == 0)
            rows.push_back(0);
        ++rows.back();
    }
    return rows;
}

// Returns the index of the first path that contains the name, ignoring case, or -1. The folder
// part is searched too. A dot at the end of the name pins down where it stops: "smilie." is found
// in "smilie.gif" but not in "smilies.gif". A null or empty name is contained in every path, so it
// gives 0 unless the list is empty.
int smiley_find(const std::vector<std::string>& paths, const char* name)
{
    const std::string want = lower(name ? name : "");
    for (size_t i = 0; i < paths.size(); ++i)
        if (lower(paths[i]).find(want) != std::string::npos)
            return static_cast<int>(i);
    return -1;
}

} // namespace ostrel
