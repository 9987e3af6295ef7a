/*
 * Checks how a document is cut into text runs and tags, how a tag's text becomes a name,
 * attributes and flags, and how the tag is edited, searched for and written back. Scanning comes
 * first: html_tag_scan yields the text between the angle brackets, and HtmlTag::parse takes such a
 * text; html_tag_next delivers the parsed tag directly. Positions are byte offsets into the
 * document, and the position argument is both read and advanced, so a loop of calls walks the
 * document. Expected offsets are counted by hand from the literals, so editing a document string
 * means recounting them.
 */
#include "html/kx_html_tag.h"

#include "tests/support/string_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace kx;

using test_world::s8;
using test_world::str;

namespace {

using Attrs = std::vector<std::pair<std::string, std::string>>;

// Follows the bucket chain in its own order, so comparisons against the result check the order of
// attributes as well as their values.
Attrs attrs_of(const HtmlTag& tag)
{
    Attrs out;
    for (auto* b = tag.attributes.first_bucket(); b; b = b->next)
        out.emplace_back(str(b->key), str(b->value));
    return out;
}

// Takes the text between '<' and '>', without the brackets themselves.
HtmlTag parsed(const std::string& text)
{
    HtmlTag tag;
    tag.parse(s8(text));
    return tag;
}

// Each html_tag_next step as text run, tag name and tag position.
struct Step {
    std::string text;
    std::string name;
    // Offset of the tag's '<', or -1 for a last run of text with no tag after it.
    int position;
};

// Copies each step out, because the same text and tag are refilled by the next call. The call that
// ends the loop must also reset the tag's position to -1, so no former tag seems to be current.
std::vector<Step> walk(const std::string& doc)
{
    std::vector<Step> steps;
    const String d = s8(doc);
    int pos = 0;
    String text;
    HtmlTag tag;
    while (html_tag_next(d, pos, text, tag))
        steps.push_back({str(text), str(tag.name), tag.position});
    EXPECT_EQ(tag.position, -1);
    return steps;
}

} // namespace

// Text after the last tag is a step of its own: "c" arrives with an empty name and position -1,
// and the call still returns true. Only the call after it returns false.
TEST(HtmlTagScan, TextAndTagsAlternate)
{
    const auto steps = walk("a<b>c");
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].text, "a");
    EXPECT_EQ(steps[0].name, "b");
    EXPECT_EQ(steps[0].position, 1);
    EXPECT_EQ(steps[1].text, "c");
    EXPECT_EQ(steps[1].name, "");
    EXPECT_EQ(steps[1].position, -1);
}

TEST(HtmlTagScan, TagTextsOfMalformedAndSpecialTags)
{
    // In the first case '<' is at 1 and '>' at 11, so the scan ends at 12, just past the bracket.
    // Where the '>' is missing, the end is the document's length.
    struct Case {
        const char* doc;
        const char* text;     // the run before the tag
        const char* tag_text; // between '<' and '>'
        int start;
        int end; // position afterwards
    } cases[] = {
        {"x<p class=a>y", "x", "p class=a", 1, 12},
        // A comment is one tag, '>' inside it included; the tag text keeps
        // "--" but not the final '>'.
        {"<!-- a > b -->z", "", "!-- a > b --", 0, 14},
        {"<!-- open", "", "!-- open", 0, 9},
        {"<!---->", "", "!----", 0, 7},
        // Quotes do not protect a '>'.
        {"<a title=\"x>y\">", "", "a title=\"x", 0, 12},
        // No '>': the rest of the document.
        {"ab<p class", "ab", "p class", 2, 10},
        {"ab<", "ab", "", 2, 3},
        {"<>", "", "", 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.doc);
        const String d = s8(c.doc);
        int pos = 0;
        // A start value that no case expects, so a scan that failed to write it would show.
        int start = 99;
        String text;
        String tag_text;
        ASSERT_TRUE(html_tag_scan(d, pos, text, tag_text, &start));
        EXPECT_EQ(str(text), c.text);
        EXPECT_EQ(str(tag_text), c.tag_text);
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(pos, c.end);
    }
}

TEST(HtmlTagScan, EndsAndRefusesOutsidePositions)
{
    const String d = s8("abc");
    String text;
    // Filled beforehand to show that a run without a tag leaves the tag text alone. A caller must
    // therefore look at start, here -1, to know whether there was a tag, not at the tag text.
    String tag_text = s8("kept");
    int start = 5;
    int pos = 0;
    ASSERT_TRUE(html_tag_scan(d, pos, text, tag_text, &start));
    EXPECT_EQ(str(text), "abc");
    EXPECT_EQ(str(tag_text), "kept"); // no tag: left as it was
    EXPECT_EQ(start, -1);
    EXPECT_EQ(pos, 3);
    // The document's length itself, a position beyond it and a negative one are refused alike. The
    // null last argument shows that start is optional.
    for (int p : {3, 4, -1}) {
        pos = p;
        EXPECT_FALSE(html_tag_scan(d, pos, text, tag_text, nullptr));
        HtmlTag tag;
        // A leftover value, so the -1 expected below can only come from the refused call.
        tag.position = 7;
        EXPECT_FALSE(html_tag_next(d, pos, text, tag));
        EXPECT_EQ(tag.position, -1);
    }
    pos = 0;
    EXPECT_FALSE(html_tag_scan(String(), pos, text, tag_text, nullptr));
}

TEST(HtmlTagParse, NamesAttributesAndFlags)
{
    // Names are lowered, except that a comment becomes the name as a whole with its case kept.
    // Inside a quoted value, a doubled quote of the same kind stands for one: 'it''s' gives it's.
    // An attribute without a value gets an empty one, and an equals sign with no name before it
    // ends the attributes, so "a =x y" has none. junk_char stays 0 when nothing follows a quoted
    // value directly.
    struct Case {
        const char* text;
        const char* name;
        Attrs attrs;
        int self_closing;
        int junk;
        char junk_char;
    } cases[] = {
        {"IMG SRC=\"A.png\" Alt=X", "img", {{"src", "A.png"}, {"alt", "X"}}, 0, 0, 0},
        {"/P", "/p", {}, 0, 0, 0},
        {"  \r\n br", "br", {}, 0, 0, 0},
        {"br/", "br", {}, 1, 0, 0},
        {"br /", "br", {}, 1, 0, 0},
        {"input type=checkbox checked /", "input", {{"type", "checkbox"}, {"checked", ""}}, 1, 0, 0},
        {"input checked/", "input", {{"checked", ""}}, 1, 0, 0},
        // An unquoted value gives up a final '/' to the self-closing flag.
        {"img src=a.png/", "img", {{"src", "a.png"}}, 1, 0, 0},
        {"img src=\"a.png\"/", "img", {{"src", "a.png"}}, 1, 0, 0},
        {"a href = 'x y' ", "a", {{"href", "x y"}}, 0, 0, 0},
        {"a x=\"\"\"cat\"\"\"", "a", {{"x", "\"cat\""}}, 0, 0, 0},
        {"a x='it''s'", "a", {{"x", "it's"}}, 0, 0, 0},
        {"a x='say \"hi\"'", "a", {{"x", "say \"hi\""}}, 0, 0, 0},
        // Two quoted values without a blank both arrive; the junk flag
        // holds the first letter of the second name.
        {"a x=\"1\"y=\"2\"", "a", {{"x", "1"}, {"y", "2"}}, 0, 1, 'y'},
        {"a x=\"1\" y=\"2\"", "a", {{"x", "1"}, {"y", "2"}}, 0, 0, 0},
        // A repeated attribute keeps its first place and its last value.
        {"p a=1 b=2 A=3", "p", {{"a", "3"}, {"b", "2"}}, 0, 0, 0},
        // Values keep their case, blanks and references.
        {"a title=\" A&amp;B \"", "a", {{"title", " A&amp;B "}}, 0, 0, 0},
        {"a x=\"unclosed", "a", {{"x", "unclosed"}}, 0, 0, 0},
        {"a =x y", "a", {}, 0, 0, 0},
        {"!DOCTYPE html", "!doctype", {{"html", ""}}, 0, 0, 0},
        {"!-- A=B --", "!-- A=B --", {}, 0, 0, 0},
        {"", "", {}, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const HtmlTag tag = parsed(c.text);
        EXPECT_EQ(str(tag.name), c.name);
        EXPECT_EQ(attrs_of(tag), c.attrs);
        EXPECT_EQ(tag.self_closing, c.self_closing);
        EXPECT_EQ(tag.junk_after_quoted, c.junk);
        EXPECT_EQ(tag.junk_char, static_cast<uint8_t>(c.junk_char));
    }
}

TEST(HtmlTagParse, ReparsingDiscardsTheFormerTag)
{
    HtmlTag tag;
    // Sets everything the second parse has to clear: 22 attributes, a to v, the junk flag through
    // the missing blank before b, and the self-closing flag through the final '/'.
    tag.parse(s8("input a=\"1\"b=2 c=3 d=4 e=5 f=6 g=7 h=8 i=9 j=10 k=11 l=12 m=13 n=14 o=15 p=16 q=17 r=18 s=19 "
                "t=20 u=21 v=22 /"));
    EXPECT_EQ(tag.attributes.count, 22);
    EXPECT_EQ(str(tag.attribute_value("V")), "22");
    EXPECT_TRUE(tag.self_closing);
    EXPECT_TRUE(tag.junk_after_quoted);
    tag.parse(s8("b"));
    EXPECT_EQ(str(tag.name), "b");
    EXPECT_EQ(tag.attributes.count, 0);
    EXPECT_FALSE(tag.self_closing);
    EXPECT_FALSE(tag.junk_after_quoted);
    EXPECT_EQ(tag.attribute_get("a"), nullptr);
}

TEST(HtmlTagRecord, AttributeEdits)
{
    HtmlTag tag = parsed("td style=x Width=5 align=left");
    EXPECT_EQ(str(*tag.attribute_get("WIDTH")), "5");
    // attribute_get tells a missing attribute from an empty one by returning null; attribute_value
    // gives an empty string for a missing one.
    EXPECT_EQ(tag.attribute_get("height"), nullptr);
    EXPECT_EQ(str(tag.attribute_value("height")), "");

    // Starting from style, width, align, style_set moves style to the end, while attribute_set on
    // the existing width changes its value in place. "Bg" is new and is appended.
    tag.style_set(s8("color:red"));
    tag.attribute_set("width", s8("6"));
    tag.attribute_set("Bg", s8("1"));
    EXPECT_EQ(attrs_of(tag), (Attrs{{"width", "6"}, {"align", "left"}, {"style", "color:red"}, {"Bg", "1"}}));
    EXPECT_TRUE(tag.attribute_remove("ALIGN"));
    EXPECT_FALSE(tag.attribute_remove("align"));
    // attribute_set keeps the name as passed, so the lowering look-up
    // cannot find "Bg".
    EXPECT_EQ(tag.attribute_get("Bg"), nullptr);

    // A tag that was never parsed accepts attributes too.
    HtmlTag fresh;
    fresh.attribute_set("a", s8("1"));
    EXPECT_EQ(attrs_of(fresh), (Attrs{{"a", "1"}}));
}

TEST(HtmlTagRecord, WritesBack)
{
    // Values are written in double quotes, in single quotes if they contain double ones, and with
    // &quot; if they contain both kinds. The compact form drops quotes around a value like a.png
    // but keeps them around one with '=', a backtick or nothing in it.
    struct Case {
        const char* text;
        const char* full;
        const char* compact;
    } cases[] = {
        {"!DOCTYPE html", "<!doctype html=\"\">", "<!doctype html>"},
        {"IMG SRC=a.png alt=\"\" /", "<img src=\"a.png\" alt=\"\" />", "<img src=a.png alt=\"\"/>"},
        // A '/' straight after an unquoted value would join the value.
        {"img src=a.png /", "<img src=\"a.png\" />", "<img src=a.png />"},
        {"a title='say \"hi\"' x=\"a=b\"", "<a title='say \"hi\"' x=\"a=b\">",
         "<a title='say \"hi\"' x=\"a=b\">"},
        {"a x='it''s \"q\"'", "<a x=\"it's &quot;q&quot;\">", "<a x=\"it's &quot;q&quot;\">"},
        {"a x=`y", "<a x=\"`y\">", "<a x=\"`y\">"},
        {"!-- c --", "<!-- c -->", "<!-- c -->"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const HtmlTag tag = parsed(c.text);
        // The prefix proves that to_text appends to the string instead of replacing it.
        String full = s8("pre:");
        tag.to_text(full);
        EXPECT_EQ(str(full), std::string("pre:") + c.full);
        String compact;
        tag.to_text_compact(compact);
        EXPECT_EQ(str(compact), c.compact);
        // Both forms read back as the same tag.
        if (*c.full) {
            // Cuts off the brackets, since parse takes only the text between them: the 10 bytes of
            // "<!-- c -->" leave the 8 of "!-- c --". The empty case is skipped because it has no
            // brackets to cut. Values are not compared, as a quote written as &quot; comes back as
            // that reference.
            const HtmlTag again = parsed(str(compact).substr(1, compact.length - 2));
            EXPECT_EQ(str(again.name), str(tag.name));
            EXPECT_EQ(again.self_closing, tag.self_closing);
        }
    }
}

TEST(HtmlTagFind, FindsTagsAndTheHead)
{
    const String doc = s8("<html><HEAD><title>t</title></Head><body><p>x</p></body></html>");
    // The two positions enclose the head's content: 12 is just past <HEAD>, 28 is the '<' of
    // </Head>, and the 16 bytes between them are the title element.
    EXPECT_EQ(html_head_start(doc), 12);
    EXPECT_EQ(html_head_end(doc), 28);
    int start = 0;
    int end = 0;
    ASSERT_TRUE(html_tag_find(doc, "P", start, end));
    EXPECT_EQ(start, 41);
    EXPECT_EQ(end, 44);
    // start goes in as the place to search from and comes out as the place of the tag, so
    // continuing means setting it to end. After a failed search it is the document's length.
    start = end;
    ASSERT_TRUE(html_tag_find(doc, "/p", start, end));
    EXPECT_EQ(start, 45);
    start = end;
    EXPECT_FALSE(html_tag_find(doc, "p", start, end));
    EXPECT_EQ(start, doc.length);

    const String bare = s8("<p>no head</p>");
    EXPECT_EQ(html_head_start(bare), -1);
    EXPECT_EQ(html_head_end(bare), -1);
    // A name inside a comment is no tag.
    EXPECT_EQ(html_head_start(s8("<!-- <head> -->")), -1);
}

// Unlike html_tag_scan, this accepts positions outside the document: -5 counts as 0, and 40 gives
// the length, 6. From 3 on there is no '>', so the end is the length again.
TEST(HtmlTagFind, TagEnd)
{
    const String doc = s8("<a>b<c");
    EXPECT_EQ(html_tag_end(doc, 0), 3);
    EXPECT_EQ(html_tag_end(doc, 3), 6);
    EXPECT_EQ(html_tag_end(doc, -5), 3);
    EXPECT_EQ(html_tag_end(doc, 40), 6);
}

TEST(HtmlTagRecord, ValuesThroughCharacterReferences)
{
    const HtmlTag tag = parsed("a href='p?x=1&amp;y=&eacute;' title=\"caf&eacute; \xC3\xA9\"");
    EXPECT_EQ(str(tag.href_decoded()), "p?x=1&y=\xE9");
    const String title = tag.attribute_decoded("TITLE", 65001);
    // The decoded value is UTF-16 while length counts bytes, hence the division by 2: six
    // characters take 12 bytes. The bytes C3 A9 become one character because 65001 selects UTF-8;
    // href_decoded above returns single bytes instead, with &eacute; as E9.
    EXPECT_EQ(std::u16string(title.data_w(), static_cast<size_t>(title.length / 2)), u"caf\u00e9 \u00e9");
    EXPECT_EQ(str(tag.attribute_decoded("missing", 65001)), "");
    EXPECT_EQ(str(parsed("a").href_decoded()), "");

    HtmlTag img = parsed("img");
    // Byte 80 is written as the euro sign's reference, and the tab passes through unchanged.
    img.attribute_set_escaped("alt", s8("<\xE9\"\x80>\t"));
    EXPECT_EQ(str(img.attribute_value("alt")), "&lt;&eacute;&quot;&euro;&gt;\t");
    String wide;
    // The length 5 counts UTF-16 units. The last one, 4E2D in hexadecimal, is written as its
    // decimal number, 20013, while the others that need escaping get named references.
    wide.set_w(u"\u00e9\"<x\u4e2d", 5);
    img.attribute_set_wide("title", wide);
    EXPECT_EQ(str(img.attribute_value("title")), "&eacute;&quot;&lt;x&#20013;");
}
