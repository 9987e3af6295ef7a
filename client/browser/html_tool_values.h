#pragma once
// The values the HTML editor's tool dialogs build, apart from their
// windows: Edit Style's fields and its declaration list, the Insert Button
// style and preview, the Insert Groupbox attributes, and the smileys'
// emoticons and picker labels.
//
// Everything typed into these dialogs reaches the document as a value of
// an attribute (escaped where it is written into attribute text), never as
// markup: a quote or an angle bracket in a typed link, text or length
// cannot end the attribute or open an element.

#include <cstdint>
#include <string>
#include <vector>

namespace ostrel {

// ===== Edit Style =====

enum StyleFieldKind : int32_t {
    STYLE_COLOUR,
    STYLE_LIST,
    STYLE_BORDER_STYLE,
    STYLE_BORDER_WIDTH,
    STYLE_LENGTH,
    STYLE_FONT_FAMILY,
};

struct StyleFieldSpec {
    const char* group;            // the group box's caption
    const char* property;         // with its colon: "border-top-color:"
    StyleFieldKind kind;
    bool sub;                     // laid out indented under its shorthand
    const char* const* values;    // a list field's values (null-ended); null for the other kinds
    const char* help;
};
// The fields in the dialog's order (58).
const std::vector<StyleFieldSpec>& style_field_specs();
// The values a kind offers: the list's own, the border styles and widths,
// the lengths; the font families are the installed ones (style_font_values).
std::vector<std::string> style_field_values(const StyleFieldSpec& spec);
// The installed font families sorted, then the five generic families.
std::vector<std::string> style_font_values(std::vector<std::string> installed);
// The check box's text: the property title-cased ("Border-Top-Color:").
std::string style_property_caption(const char* property);

// One field as the dialog holds it.
struct StyleFieldValue {
    bool checked = false;
    std::string caption; // style_property_caption of the property
    std::string value;   // a colour as "#RRGGBB", else the text typed or chosen
};
// The declaration list of the checked fields in order: caption, value,
// ";" each, nothing between them.
std::string style_declarations(const std::vector<StyleFieldValue>& fields);

// ===== Insert Button =====

struct ButtonValues {
    uint32_t text_colour = 0x000000;  // 0x00BBGGRR
    uint32_t background = 0xC0C0C0;
    int32_t padding = 10;
    bool gradient = true;
    bool shadow = true;
    bool small_caps = true;
};
// The inline style text of the button's SPAN.
std::string button_style(const ButtonValues& v);
// The shadow's colour (0x00BBGGRR): the background, or with the gradient
// the average of its two ends, its saturation and lightness tamed.
uint32_t button_shadow_colour(uint32_t background, bool gradient);
// The background's darker end (lightened by -0.35).
uint32_t button_dark_colour(uint32_t background);
// The preview document: the link and the text (UTF-8) escaped.
std::string button_preview_html(const std::string& link, const std::string& text, const std::string& style);
// The first whole number of a text; 0 when there is none.
int32_t first_number(const std::string& text);

// ===== Insert Groupbox =====

struct GroupboxValues {
    bool bold = true;
    bool italics = false;
    std::string padding = ".5em";
    std::string thickness = "1";
};
// The LEGEND's and the FIELDSET's attribute text ("style=\"...\"").
void groupbox_attributes(const GroupboxValues& v, std::string& legend, std::string& fieldset);

// A text as an attribute value between double quotes: & " < > escaped.
std::string attribute_value_escape(const std::string& text);

// ===== Smileys =====

struct Emoticon {
    const char* text;     // ":)"
    const char* look_for; // the picture's name holds this: "smilie."
    const char* label;    // the picker's name: "Smilie"
};
// The seven emoticons in their order.
const std::vector<Emoticon>& emoticons();
// The emoticon a text (trimmed) is exactly; null for none.
const Emoticon* emoticon_find(const std::string& text);
// The picker's label of a picture file: its name without extension in
// title case, and for the seven known names two blanks and the emoticon.
std::string smiley_label(const std::string& path);
// The picker's rows: how many buttons each row holds (a new row at every
// fifth).
std::vector<int> smiley_rows(int count);
// The index of the first picture path holding the name (case ignored);
// -1 when none.
int smiley_find(const std::vector<std::string>& paths, const char* name);

} // namespace ostrel
