/*
 * Pins down the static HTML element and attribute tables and the look-ups over them: by name, by
 * row number, by element and attribute together, by value type and by element class. Row numbers
 * tie the data together: an element row points to a list of attribute row numbers, an attribute
 * row has a value type, and that type selects a list of suggested values. The tests only read
 * these shared tables, so they can run in any order. Expected rows are written as literal numbers,
 * so adding or moving a table row shifts many expectations at once.
 */
#include "html/kx_html_tables.h"

#include "core/string/kx_string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

using namespace kx;

namespace {

// Copies a null-terminated array of C strings so that it can be compared by content. A null array
// gives an empty vector, just as an array with no entries would; tests that must tell the two
// apart compare the pointer itself with nullptr.
std::vector<std::string> list_of(const char* const* values)
{
    std::vector<std::string> out;
    for (; values && *values; ++values)
        out.emplace_back(*values);
    return out;
}

// Fixes the size and both ends of each table. The tables are indexed from 0, so 139 elements end
// at row 138 and 264 attributes end at row 263; that makes 264 the first row out of range, which
// later tests ask for.
TEST(HtmlTables, Counts)
{
    EXPECT_EQ(html_element_count(), 139);
    EXPECT_EQ(html_attrib_count(), 264);
    EXPECT_STREQ(html_element_infos[0].name, "a");
    EXPECT_STREQ(html_element_infos[138].name, "wbr");
    EXPECT_STREQ(html_attribs[0].name, "abbr");
    EXPECT_STREQ(html_attribs[263].name, "y2");
}

TEST(HtmlTables, ElementLookupLowersTheName)
{
    static const struct {
        const char* asked;
        const char* found; // null: none
    } rows[] = {
        {"td", "td"},
        {"TD", "td"},
        {"Td", "td"},
        {"H1", "h1"},
        {"figCaption", "figcaption"},
        {"a", "a"},
        {"WBR", "wbr"},
        // Callers strip the end tag's slash; nothing is trimmed.
        {"/td", nullptr},
        {"td ", nullptr},
        {" td", nullptr},
        {"t", nullptr},
        {"tdd", nullptr},
        {"blink", nullptr},
        {"", nullptr},
        {nullptr, nullptr},
        // Only A-Z is lowered: a Latin-1 capital is no letter of a name.
        {"\xC4", nullptr},
        {"a-much-longer-name-than-any-element-has", nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.asked ? row.asked : "(null)");
        const HTMLElementInfo* info = html_element_info_find(row.asked);
        // A miss ends the row here, before a String is built from the asked name, which may be
        // null. Misses through the String overload are checked separately after the loop.
        if (!row.found) {
            EXPECT_EQ(info, nullptr);
            continue;
        }
        ASSERT_NE(info, nullptr);
        EXPECT_STREQ(info->name, row.found);
        String s;
        s.set(row.asked, KX_ALL);
        // Compares addresses, not names: both overloads must return the very same table row.
        EXPECT_EQ(html_element_info_find(s), info);
    }
    // A String is the whole of its bytes: a zero byte inside names nothing.
    String with_zero;
    // The explicit length 4 takes in 't', 'd', the zero byte and 'x'. A look-up that stopped at
    // the zero byte would see "td" and wrongly find the table cell.
    with_zero.set("td\0x", 4);
    EXPECT_EQ(html_element_info_find(with_zero), nullptr);
    EXPECT_EQ(html_element_info_find(String()), nullptr);
}

TEST(HtmlTables, EveryRowIsFoundByItsName)
{
    // Iterates by reference because the look-ups return pointers into the table; the address of a
    // loop copy would never match.
    for (const HTMLElementInfo& row : html_element_infos) {
        SCOPED_TRACE(row.name);
        std::string upper = row.name;
        // In ASCII a capital lies 32 below its small letter, so 'a' (97) becomes 'A' (65). Digits
        // stay as they are: "h1" is asked for as "H1".
        for (char& c : upper)
            c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        EXPECT_EQ(html_element_info_find(row.name), &row);
        EXPECT_EQ(html_element_info_find(upper.c_str()), &row);
    }
    // A name with several rows finds the last of them.
    for (const HTMLAttrib& row : html_attribs) {
        SCOPED_TRACE(row.name);
        // Works out the expected row by a plain scan of the whole table, independently of how
        // html_attrib_find searches. Later matches overwrite earlier ones, so the highest row with
        // the name remains.
        const HTMLAttrib* last = nullptr;
        for (const HTMLAttrib& other : html_attribs)
            if (std::strcmp(other.name, row.name) == 0)
                last = &other;
        EXPECT_EQ(html_attrib_find(row.name), last);
    }
}

TEST(HtmlTables, ElementRows)
{
    // Samples rows with differing flag values, with and without a default style. Style and
    // description are compared byte for byte, so even a changed blank in the table shows up here.
    static const struct {
        const char* name;
        uint32_t flags;
        const char* style;
        const char* description;
    } rows[] = {
        {"a", 0x00, "", "hyperlink"},
        {"address", 0x3C, "font-style: italic; display: block", "information on author"},
        {"br", 0x01, "", "forced line break"},
        {"colgroup", 0x3E, "display: table-column-group", "table column group"},
        {"embed", 0x3D, "display: block; outline: none", "plug-in container"},
        {"figcaption", 0x24, "", "the caption for a <figure> element"},
        {"h5", 0x24, "display: block; font-size: .83em; line-height: 1.17em; margin: 1.67em 0; font-weight: bolder",
         "heading"},
        {"iframe", 0x00, "display: block", "inline subwindow"},
        // The description keeps its trailing blank.
        {"main", 0x3C, "", "main content of a document "},
        {"meta", 0x25, "", "generic metainformation"},
        {"p", 0x26, "display: block; margin: 1.12em 0", "paragraph"},
        {"rb", 0x02, "", "ruby base"},
        {"script", 0x7C, "", "script statements"},
        {"style", 0x7C, "", "style info"},
        {"th", 0x26, "display: table-cell; font-weight: bolder; text-align: center", "table header cell"},
        {"ul", 0x3C, "display: block; margin: 1.33em 0; margin-left: 40px; list-style-type: disc", "unordered list"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const HTMLElementInfo* info = html_element_info_find(row.name);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->flags, row.flags);
        EXPECT_STREQ(info->style, row.style);
        EXPECT_STREQ(info->description, row.description);
    }
    // The flag combinations that may occur in the table. An element with a new combination fails
    // until its value is added here. The verbatim check below also fixes a bit: 0x7C of script
    // must pass it and 0x3C of address must not, so HTML_ELEMENT_VERBATIM has to contain 0x40.
    const std::set<uint32_t> kinds = {0x00, 0x01, 0x02, 0x24, 0x25, 0x26, 0x3C, 0x3D, 0x3E, 0x7C};
    for (const HTMLElementInfo& row : html_element_infos) {
        EXPECT_TRUE(kinds.count(row.flags)) << row.name;
        // Only script and style are kept verbatim.
        EXPECT_EQ((row.flags & HTML_ELEMENT_VERBATIM) != 0,
                  !std::strcmp(row.name, "script") || !std::strcmp(row.name, "style"))
            << row.name;
    }
}

TEST(HtmlTables, AttributeRows)
{
    // Gives the row, value type and event mark expected from a look-up by name alone. Where a name
    // has several rows, this look-up cannot know which element is meant; html_element_attrib_find,
    // tested further down, chooses by element.
    static const struct {
        const char* asked;
        int row; // -1: none
        int type;
        int event;
    } rows[] = {
        {"onclick", 143, 65, 1},
        {"ONCLICK", 143, 65, 1},
        {"abbr", 0, 70, 0},
        // The last row of a name with several.
        {"align", 12, 6, 0},
        {"type", 235, 74, 0},
        {"width", 251, 41, 0},
        {"rx", 190, 30, 0},
        {"sizes", 204, 15, 0},
        {"hidden", 90, 10, 0},
        {"xml:lang", 254, 75, 0},
        {"XMLNS:FB", 256, 75, 0},
        {"http-equiv", 96, 54, 0},
        {"stroke-dasharray", 217, 31, 0},
        {"y2", 263, 30, 0},
        {"onerror", -1, 0, 0},
        {"on", -1, 0, 0},
        {" id", -1, 0, 0},
        {"", -1, 0, 0},
        {nullptr, -1, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.asked ? row.asked : "(null)");
        const HTMLAttrib* attrib = html_attrib_find(row.asked);
        if (row.row < 0) {
            EXPECT_EQ(attrib, nullptr);
            // An unknown, empty or null name is also no event, so html_attrib_is_event can be
            // called without looking the name up first.
            EXPECT_FALSE(html_attrib_is_event(row.asked));
            continue;
        }
        ASSERT_NE(attrib, nullptr);
        EXPECT_EQ(attrib->row, row.row);
        EXPECT_EQ(attrib->type, row.type);
        EXPECT_EQ(attrib->event, row.event);
        EXPECT_EQ(html_attrib_is_event(row.asked), row.event == 1);
        EXPECT_EQ(html_attrib_at(row.row), attrib);
    }
    EXPECT_EQ(html_attrib_at(-1), nullptr);
    EXPECT_EQ(html_attrib_at(264), nullptr);
    // The row field must repeat the index of its entry. Inserting an attribute in the middle
    // therefore means renumbering the rows after it, along with the element lists that refer to
    // them.
    for (int i = 0; i < html_attrib_count(); ++i)
        EXPECT_EQ(html_attrib_at(i)->row, i);
}

// The event-handler rows are exactly HTML 4.01's intrinsic events (section
// 18.2.3), the set the active-content stripper removes.
TEST(HtmlTables, EventHandlersAreHtml4IntrinsicEvents)
{
    const std::set<std::string> html4 = {
        "onload",      "onunload",    "onclick",   "ondblclick", "onmousedown", "onmouseup",
        "onmouseover", "onmousemove", "onmouseout", "onfocus",   "onblur",      "onkeypress",
        "onkeydown",   "onkeyup",     "onsubmit",  "onreset",    "onselect",    "onchange"};
    // A set, so the comparison ignores table order and would count a name with two event rows
    // once.
    std::set<std::string> events;
    for (const HTMLAttrib& row : html_attribs) {
        if (row.event)
            events.insert(row.name);
        // Ties the mark to the type in both directions: a row of type 65 must be marked as an
        // event, and a marked row must have type 65.
        EXPECT_EQ(row.event == 1, row.type == 65) << row.name;
    }
    EXPECT_EQ(events, html4);
}

TEST(HtmlTables, AttributeAsTheElementAllowsIt)
{
    // The result is a row number, with -1 for a miss, not a pointer. It can differ from the
    // look-up by name alone: "align" by itself gives row 12, but for p it gives 7; "rx" by itself
    // gives 190, the last row, but for ellipse 177, the first one in that element's list.
    static const struct {
        const char* element;
        const char* attrib;
        int row;
        const char* why;
    } rows[] = {
        // The element lists pick the row whose values fit the element: an
        // image aligns top, bottom, left, right or middle, a paragraph
        // left, center, right or justify, a table cell also on a character.
        {"img", "ALIGN", 10, "type 4"},
        {"p", "align", 7, "type 1"},
        {"td", "align", 8, "type 2"},
        {"caption", "align", 9, "type 3"},
        {"legend", "align", 11, "type 5"},
        {"table", "align", 12, "type 6"},
        {"hr", "align", 6, "type 0"},
        {"br", "href", -1, "not allowed"},
        {"a", "href", 93, "a link's address"},
        {"base", "href", 92, "the document's base address"},
        {"IMG", "Src", 208, "an image's source"},
        {"input", "src", 207, "any source address"},
        {"div", "hidden", 89, "boolean, from the global attributes"},
        {"embed", "hidden", 90, "true or false"},
        {"ellipse", "rx", 177, "the first of two equal rows"},
        {"a", "ONCLICK", 143, "an event from the element's own list"},
        {"pre", "width", 251, "a number"},
        {"col", "width", 250, "a list of lengths"},
        {"meta", "name", 133, "a meta name"},
        {"input", "type", 230, "input types"},
        {"button", "accesskey", 4, "twice in the list: the first"},
        {"dialog", "id", -1, "a list without the global attributes"},
        {"blink", "id", -1, "no such element"},
        {"/p", "id", -1, "an end tag's name"},
        {"p", "", -1, "no attribute name"},
        {"p", nullptr, -1, "a null attribute name"},
        {nullptr, "id", -1, "a null element name"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(html_element_attrib_find(row.element, row.attrib), row.row);
    }
}

TEST(HtmlTables, AllowedListsAreWellFormed)
{
    for (const HTMLElementInfo& row : html_element_infos) {
        SCOPED_TRACE(row.name);
        ASSERT_NE(row.attribs, nullptr);
        // Walks the list to its -1 end mark, counting entries. The range check is an ASSERT so
        // that a list without its end mark stops the test at the first bad number instead of
        // reading further. An empty list fails too.
        int n = 0;
        for (const int32_t* a = row.attribs; *a != -1; ++a, ++n)
            ASSERT_TRUE(*a >= 0 && *a < html_attrib_count());
        EXPECT_GT(n, 0);
    }
    // Elements with the same attributes share one list.
    const HTMLElementInfo* h1 = html_element_info_find("h1");
    // Compares the list pointers, not their contents. Since h1 to h6 use one array, changing the
    // list for one heading changes it for the others.
    for (const char* h : {"h2", "h3", "h4", "h5", "h6"})
        EXPECT_EQ(html_element_info_find(h)->attribs, h1->attribs) << h;
    EXPECT_EQ(html_element_info_find("b")->attribs, html_element_info_find("var")->attribs);
    EXPECT_NE(html_element_info_find("b")->attribs, html_element_info_find("article")->attribs);
}

TEST(HtmlTables, SuggestedValues)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(list_of(html_value_type_suggestions(0)), (V{"left", "center", "right"}));
    EXPECT_EQ(list_of(html_value_type_suggestions(34)), (V{"GET", "POST"}));
    EXPECT_EQ(list_of(html_value_type_suggestions(82)), (V{"soft", "hard"}));
    // Types that no attribute row has keep their lists.
    EXPECT_EQ(list_of(html_value_type_suggestions(42)), (V{"1,2,3"}));
    EXPECT_EQ(list_of(html_value_type_suggestions(62)), (V{"navigation", "presentation"}));
    EXPECT_EQ(list_of(html_value_type_suggestions(75)).size(), 2u);
    EXPECT_EQ(list_of(html_value_type_suggestions(77)).size(), 1u);
    const V languages = list_of(html_value_type_suggestions(44));
    EXPECT_EQ(languages.size(), 63u);
    EXPECT_EQ(languages.front(), "af");
    EXPECT_EQ(languages.back(), "zu");
    const V colours = list_of(html_value_type_suggestions(21));
    // An ASSERT, because front() on an empty vector is undefined.
    ASSERT_EQ(colours.size(), 16u);
    EXPECT_EQ(colours.front(), "#112233");
    // These types must give nullptr, not an empty list. The last two, -1 and 83, test both sides
    // of the range; 82 above still has a list.
    for (int type : {15, 30, 31, 35, 36, 37, 38, 54, 65, 69, 70, 76, 78, -1, 83})
        EXPECT_EQ(html_value_type_suggestions(type), nullptr) << type;
    // The 70 types with a list and the 13 non-negative types below 83 that were just checked as
    // null add up to 83, the number of types from 0 to 82.
    int with_lists = 0;
    for (int type = 0; type < HTML_VALUE_TYPE_COUNT; ++type)
        with_lists += html_value_type_suggestions(type) != nullptr;
    EXPECT_EQ(with_lists, 70);

    // By attribute row: the list of the row's type.
    EXPECT_EQ(html_attrib_suggestions(6), html_value_type_suggestions(0));
    EXPECT_EQ(list_of(html_attrib_suggestions(228)), (V{"button", "submit", "reset"}));
    EXPECT_EQ(html_attrib_suggestions(143), nullptr);
    EXPECT_EQ(html_attrib_suggestions(-1), nullptr);
    EXPECT_EQ(html_attrib_suggestions(264), nullptr);
}

TEST(HtmlTables, ElementClasses)
{
    // The classes are independent and may overlap: hr is both void and block, area both void and
    // link. Since the block test compares exactly, a caller has to lower the name first: "P" has
    // an optional end tag but is not reported as a block.
    static const struct {
        const char* name;
        bool optional_end, is_void, block, link;
    } rows[] = {
        {"p", true, false, true, false},
        // Only the block class compares exactly.
        {"P", true, false, false, false},
        {"li", true, false, true, false},
        {"option", true, false, true, false},
        {"tbody", true, false, true, false},
        {"TBODY", true, false, false, false},
        {"br", false, true, false, false},
        {"Br", false, true, false, false},
        {"source", false, true, false, false},
        {"frame", false, true, false, false},
        {"track", false, false, false, false},
        {"a", false, false, false, true},
        {"A", false, false, false, true},
        {"area", false, true, false, true},
        {"AREA", false, true, false, true},
        {"abbr", false, false, false, false},
        {"dialog", false, false, true, false},
        {"html", false, false, true, false},
        {"h6", false, false, true, false},
        {"hr", false, true, true, false},
        {"span", false, false, false, false},
        {"/p", false, false, false, false},
        {"p ", false, false, false, false},
        {"", false, false, false, false},
        {nullptr, false, false, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name ? row.name : "(null)");
        EXPECT_EQ(html_is_optional_end_tag_element(row.name), row.optional_end);
        EXPECT_EQ(html_is_void_element(row.name), row.is_void);
        EXPECT_EQ(html_is_block_element(row.name), row.block);
        EXPECT_EQ(html_is_link_element(row.name), row.link);
    }
    // Counts over the names in the element table, so a changed block class is noticed even for
    // elements not sampled above. A block name that the table lacks would not be counted.
    int blocks = 0;
    for (const HTMLElementInfo& row : html_element_infos)
        blocks += html_is_block_element(row.name);
    EXPECT_EQ(blocks, 43);
}

} // namespace
