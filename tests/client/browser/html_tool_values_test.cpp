// The HTML editor tools' values, headless: Edit Style's fields, captions
// and declaration lists; the Insert Button style (the default button, all
// options off, the shadow's saturation and lightness limits) and its
// preview with a hostile link and text; the groupbox attributes; the
// emoticons, picker labels and rows.

#include "client/browser/html_tool_values.h"

#include "core/values/kx_color.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ostrel;

// The field table is checked at its two ends and at a few properties looked up by name, so entries
// between the ends can move without touching these checks. Captions come from the property itself:
// the first letter and each letter after a hyphen go to upper case, and the colon stays.
TEST(HtmlToolValues, StyleFieldsAndCaptions)
{
    const std::vector<StyleFieldSpec>& f = style_field_specs();
    // Fatal on a mismatch, because front() and back() below need a table that is not empty.
    ASSERT_EQ(f.size(), 58u);
    EXPECT_STREQ(f.front().property, "background-color:");
    EXPECT_STREQ(f.front().group, "Appearance");
    EXPECT_STREQ(f.back().property, "padding-bottom:");
    EXPECT_TRUE(f.back().sub);
    EXPECT_EQ(style_property_caption("border-top-color:"), "Border-Top-Color:");
    EXPECT_EQ(style_property_caption("color:"), "Color:");
    EXPECT_EQ(style_property_caption("font-size:"), "Font-Size:");
    for (const StyleFieldSpec& s : f) {
        const std::string p = s.property;
        const std::vector<std::string> values = style_field_values(s);
        if (p == "border-top-style:") {
            EXPECT_EQ(values.size(), 9u);
        } else if (p == "margin:") {
            EXPECT_EQ(values, (std::vector<std::string>{"inherit", "0", "10px", "1.5em"}));
        } else if (p == "position:") {
            EXPECT_EQ(values.front(), "absolute");
        }
    }
    // The installed faces are sorted, so DejaVu Serif moves ahead of Noto Sans; the five generic
    // CSS families follow in a fixed order of their own.
    EXPECT_EQ(style_font_values({"Noto Sans", "DejaVu Serif"}),
              (std::vector<std::string>{"DejaVu Serif", "Noto Sans", "serif", "sans-serif", "cursive", "fantasy",
                                        "monospace"}));
}

// Declarations come out in the order of the field list, and unchecked fields leave no trace. The
// caption doubles as the property name, which works because CSS property names ignore case.
TEST(HtmlToolValues, DeclarationLists)
{
    std::vector<StyleFieldValue> fields;
    for (const StyleFieldSpec& s : style_field_specs())
        fields.push_back({false, style_property_caption(s.property), ""});
    EXPECT_EQ(style_declarations(fields), "");
    // The braces build a complete temporary before the assignment, so v.caption is still the old
    // caption when it is read.
    for (StyleFieldValue& v : fields) {
        if (v.caption == "Color:")
            v = {true, v.caption, "#FF0000"};
        if (v.caption == "Font-Size:")
            v = {true, v.caption, "12pt"};
    }
    EXPECT_EQ(style_declarations(fields), "Color:#FF0000;Font-Size:12pt;");
    // An empty value still gives its name.
    fields[0].checked = true;
    EXPECT_EQ(style_declarations(fields), "Background-Color:;Color:#FF0000;Font-Size:12pt;");
}

// The style is a fixed base followed by the optional parts in the order small caps, gradient,
// shadow. For the default button the shadow's AAAAAA lies midway between the gradient's ends: (192
// + 148) / 2 = 170, which is AA.
TEST(HtmlToolValues, ButtonStyles)
{
    ButtonValues def;
    const std::string d = [] {
        char t[8];
        // Colours hold red in the low byte and blue in the third, the reverse of CSS hex, so the
        // bytes are printed from the low end up. Six digits and the terminator fit the buffer of
        // eight.
        const uint32_t c = button_dark_colour(0xC0C0C0);
        std::snprintf(t, sizeof t, "%02X%02X%02X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
        return std::string(t);
    }();
    // Silver darkened by 0.35 (at its hue and saturation) is a darker grey.
    EXPECT_EQ(d, "949494");
    // Border is declared twice and the later one wins in CSS, so the order matters. The trailing
    // space lets the optional parts be appended directly.
    const std::string base =
        "color: #000000; background-color: #C0C0C0; padding: 5px 10px; border: 0; border-radius: 8px; text-shadow: "
        "1px 1px 1px rgba(5, 29, 41, 1.0); border: solid #082C40 1px; cursor: pointer; font-weight: bold; position: "
        "relative; text-align: center; letter-spacing: 2px; font-size: 24px; line-height: 2em; "
        "-webkit-touch-callout: none; -webkit-user-select: all; -khtml-user-select: all; -moz-user-select: all; "
        "-ms-user-select: all; user-select: all; ";
    // One fill from the button's colour to its darkened form, repeated in each browser's syntax;
    // both colours must agree in every variant.
    const std::string gradient =
        "background: -ms-linear-gradient(top, #C0C0C0 0%, #949494 100%); background: -webkit-gradient(linear, left "
        "top, left bottom, from(#C0C0C0), to(#949494)); background: -moz-linear-gradient(top, #C0C0C0, #949494); "
        "background: -o-linear-gradient(top, #C0C0C0 0%, #949494 100%); background: linear-gradient(to bottom, "
        "#C0C0C0 0%, #949494 100%); filter: progid:DXImageTransform.Microsoft.gradient(startColorstr=#C0C0C0, "
        "endColorstr=#949494); ";
    // The grey average of the two ends (C0 and 94) keeps its saturation 0.
    EXPECT_EQ(button_style(def), base + "font-variant: small-caps; " + gradient + "box-shadow: 1px 3px 7px 1px #AAAAAA; ");
    ButtonValues plain;
    plain.gradient = plain.shadow = plain.small_caps = false;
    EXPECT_EQ(button_style(plain), base);
    plain.padding = 3;
    plain.text_colour = 0x0000FF; // red
    // The padding value sets only the horizontal part; the vertical one stays at 5px. The text
    // colour 0x0000FF prints as #FF0000 because red is the low byte.
    EXPECT_NE(button_style(plain).find("color: #FF0000; background-color: #C0C0C0; padding: 5px 3px;"),
              std::string::npos);

    // Saturated colours: the shadow's saturation ends at 45 at most; a
    // light colour's lightness comes down towards 192.
    struct Row {
        uint32_t colour;
        bool gradient;
    };
    // With red in the low byte these are pure red, green and blue, then a very light red, the row
    // that puts the lightness limit to work.
    for (const Row r : {Row{0x0000FF, false}, Row{0x00FF00, true}, Row{0xFF0000, false}, Row{0xF0F0FF, false}}) {
        SCOPED_TRACE(r.colour);
        const kx::Color s(button_shadow_colour(r.colour, r.gradient));
        EXPECT_LE(s.saturation(), 46); // 45, and one for the round trip through RGB
        EXPECT_LE(s.lightness(), 200);
    }
    // Pure red: saturation 255 moves to 35 + 22 = 57 and is limited to 45.
    kx::Color expect;
    // Hue and lightness are taken over from the input; only the saturation differs.
    expect.set_hsl(kx::Color(0x0000FF).hue(), 45, kx::Color(0x0000FF).lightness());
    EXPECT_EQ(button_shadow_colour(0x0000FF, false), expect.value & 0xFFFFFF);
}

// The link lands inside a double-quoted attribute and the text in element content. An unescaped
// quote in the link would end the attribute and let the rest become markup.
TEST(HtmlToolValues, PreviewEscapesLinkAndText)
{
    const std::string html = button_preview_html("http://x/\"><script>alert(1)</script>", "<b>Buy & save</b>", "color: #000000; ");
    EXPECT_EQ(html.find("<script>"), std::string::npos);
    EXPECT_EQ(html.find("<b>"), std::string::npos);
    EXPECT_NE(html.find("<a href=\"http://x/&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;\" style=\"text-decoration: "
                        "none\"><span style=\"color: #000000; \">&lt;b&gt;Buy &amp; save&lt;/b&gt;</span></a>"),
              std::string::npos)
        << html;
    // The closing tags are 6 + 6 + 7 + 7 = 26 characters, so this holds only when nothing follows
    // them.
    EXPECT_EQ(html.rfind("</div></div></body></html>"), html.size() - 26);
}

// One spacing value feeds the legend's bottom margin and three paddings of the fieldset; left
// empty, it drops all four. The thickness is read from its leading number, so "3 pixels" gives 3
// and "none" gives 0, and a thickness of 1 writes no border at all.
TEST(HtmlToolValues, GroupboxAttributes)
{
    struct Row {
        const char* note;
        GroupboxValues v;
        const char* legend;
        const char* fieldset;
    };
    // The values are filled by position: bold, italics, spacing, thickness.
    const Row rows[] = {
        {"defaults", {}, "style=\"margin-bottom: .5em;font-weight: bold;\"",
         "style=\"padding-left: .5em;padding-right: .5em;padding-bottom: .5em;\""},
        {"no padding, thickness 1", {true, false, "", "1"}, "style=\"font-weight: bold;\"", "style=\"\""},
        {"thickness 3, italics", {false, true, "", "3 pixels"}, "style=\"font-style: italic;\"",
         "style=\"border-style: solid; border-width: 3px;\""},
        {"no number is 0", {false, false, "", "none"}, "style=\"\"", "style=\"border-style: solid; border-width: 0px;\""},
        {"a typed quote stays inside", {false, false, "1em\" onclick=\"x", "1"},
         "style=\"margin-bottom: 1em&quot; onclick=&quot;x;\"",
         "style=\"padding-left: 1em&quot; onclick=&quot;x;padding-right: 1em&quot; onclick=&quot;x;padding-bottom: "
         "1em&quot; onclick=&quot;x;\""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        std::string legend, fieldset;
        groupbox_attributes(r.v, legend, fieldset);
        EXPECT_EQ(legend, r.legend);
        EXPECT_EQ(fieldset, r.fieldset);
    }
}

// A typed emoticon must match as a whole after outer spaces are trimmed, and case counts: ":S" is
// found, ":s" is not. Its look_for text is then searched for in the picture paths.
TEST(HtmlToolValues, SmileysAndLabels)
{
    ASSERT_EQ(emoticons().size(), 7u);
    struct Row {
        const char* text;
        const char* look_for;
    };
    for (const Row r : {Row{":)", "smilie."}, Row{" ;) ", "wink"}, Row{":S", "confused"}, Row{":D", "lol"},
                        Row{">:(", "mad"}, Row{":|", "wait"}, Row{":(", "sad"}}) {
        SCOPED_TRACE(r.text);
        const Emoticon* e = emoticon_find(r.text);
        // Fatal, since the next line reads through the pointer.
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(e->look_for, r.look_for);
    }
    EXPECT_EQ(emoticon_find(":s"), nullptr);
    EXPECT_EQ(emoticon_find(""), nullptr);
    EXPECT_EQ(emoticon_find(":):)"), nullptr);
    // The label is the file name without folder and extension, each word capitalised, plus the
    // emoticon when one fits. The dot in "smilie." keeps the folder name "Smilies" from matching,
    // so "cool dude.jpg" gets no emoticon.
    EXPECT_EQ(smiley_label("/x/Smilies/smilie.png"), "Smilie  :)");
    EXPECT_EQ(smiley_label("/x/Smilies/lol.gif"), "Lol  :D");
    EXPECT_EQ(smiley_label("/x/Smilies/cool dude.jpg"), "Cool Dude");
    // Rows hold five pictures and the last takes the remainder: 12 gives 5, 5 and 2. No pictures
    // give no row, not a row of 0.
    EXPECT_EQ(smiley_rows(12), (std::vector<int>{5, 5, 2}));
    EXPECT_EQ(smiley_rows(5), (std::vector<int>{5}));
    EXPECT_EQ(smiley_rows(0), (std::vector<int>{}));
    const std::vector<std::string> paths = {"/s/Wink.png", "/s/smilie.gif", "/s/smilies_old.png"};
    // The result is an index into the paths, or -1 for no match. Case is ignored here, as "wink"
    // finds "Wink.png".
    EXPECT_EQ(smiley_find(paths, "wink"), 0);
    EXPECT_EQ(smiley_find(paths, "smilie."), 1);
    EXPECT_EQ(smiley_find(paths, "mad"), -1);
}
