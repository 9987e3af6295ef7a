// Attribute values against their value types.

#include "html/kx_html_attribute_check.h"

#include "tests/support/string_text.h"

#include <gtest/gtest.h>

#include <string>

using namespace kx;

using test_world::s8;

// Table test for html_attribute_value_check. The type number picks the rule, so one value can pass
// under one type and fail under another: "middle" is refused for type 0 and accepted for type 4.
// Accepted and refused rows stand side by side to pin where a rule ends. For type 32, "+3" passes
// and "8" fails.
TEST(HtmlAttributeCheck, ValuesByType)
{
    // Rows do not depend on one another, so they can be added or reordered freely. The array takes
    // its size from the initialisers.
    struct Row {
        int type;
        // Must not be null, because it is joined into the trace text below. An absent value is
        // written as "". The type 16 row with \xC3\xA4 holds two bytes but expects them to count
        // as a single character.
        const char* value;
        bool ok;
        const char* note;
        // The attribute's own name. Rows that leave it out get "", and only the type 55 rows set
        // it, because there the value is held against the name: "checked" passes for checked,
        // "true" does not.
        const char* name = "";
    } rows[] = {
        {0, "CENTER", true, "word lists ignore case"},
        {0, "middle", false, "not a block alignment"},
        {4, "middle", true, "objects may be middle"},
        {11, "", true, "contenteditable may be empty"},
        {10, "", false, "other word lists may not"},
        {16, "k", true, "one character"},
        {16, "\xC3\xA4", true, "one UTF-8 character"},
        {16, "ab", false, "two characters"},
        {17, "UTF-8", true, "a charset of the table"},
        {17, "no-such-set", false, "not in the table"},
        {18, " utf-8 , iso-8859-1,", true, "a list of charsets, parts trimmed and empty ones dropped"},
        {18, "utf-8,nope", false, "one bad part fails the list"},
        {19, "clsid:D27CDB6E-AE6D-11cf-96B8-444553540000", true, "a class id"},
        {19, "clsid:D27CDB6E-AE6D-11cf-96B8", false, "a malformed GUID"},
        {19, "http://www.example.com/x.cab", true, "otherwise a URL"},
        {21, "#12", true, "read as #000012"},
        {21, "Navy", true, "a colour name"},
        {21, "none", true, "none"},
        {21, "banana", false, "no colour"},
        {22, "image/svg+xml", true, "a media type"},
        {22, "image/", false, "no subtype"},
        {23, "image/*, .png,text/html", true, "types, extensions and wildcards"},
        {23, ".p:ng", false, "an extension with a colon"},
        {25, "1, 2 ,3,-4", true, "four integers"},
        {25, "1,2,3", false, "three"},
        {27, "1994-11-05T13:15:30Z", true, "date and time in UTC"},
        {27, "1994-11-05T08:15:30-05:00", true, "with a zone"},
        {27, "1994-W45", true, "a week"},
        {27, "1994-309", true, "a day of the year"},
        {27, "--11-05", true, "month and day"},
        {27, "19941105", true, "no dashes"},
        {27, "1994-11", false, "a month alone"},
        {27, "1994-11-05T13:15:30Y", false, "junk after the time"},
        {29, "report.pdf", true, "a file name"},
        {29, "a/b.pdf", false, "a slash"},
        {29, "  ", false, "blank"},
        {30, "-1.5", true, "a number"},
        {30, "1.2.3", false, "two dots"},
        {31, "5, 10,2.5", true, "a list of numbers"},
        {32, "+3", true, "a relative font size"},
        {32, "8", false, "above 7"},
        {33, "_Blank", true, "a known frame name, any case"},
        {33, "_new", false, "an unknown one"},
        {33, "frame1", true, "a frame name"},
        {33, "", false, "empty"},
        {34, "post", true, "method"},
        {35, "a b", false, "an id with a space"},
        {38, "a  b c", true, "ids separated by spaces"},
        {41, "-12", true, "an integer"},
        {41, "1.0", false, "a dot"},
        {44, "en-GB", true, "a language"},
        {44, "en-GB-x", false, "two dashes"},
        {44, "", true, "empty"},
        {45, "50%", true, "a percentage"},
        {45, "+5", true, "a signed length"},
        {45, "5px", false, "units are not lengths here"},
        {48, "12", true, "a loop count"},
        {52, "01:30", true, "a start time"},
        {52, "1:30", false, "one hour digit"},
        {53, "1,2*", true, "frame lengths"},
        {53, "10%,,*", false, "a bare star"},
        {53, "1, 2", false, "a blank after a comma"},
        {55, "checked", true, "the attribute's own name", "checked"},
        {55, "", true, "empty", "checked"},
        {55, "true", false, "anything else", "checked"},
        {58, "640", true, "pixels"},
        {58, "-1", false, "a sign"},
        {59, "0,0 10,5.5  -1,2", true, "points"},
        {59, "0,0 10", false, "half a point"},
        {75, "  http://www.example.com/a.html ", true, "a URL, trimmed"},
        {75, "about:blank", true, "about:"},
        {75, "images/a.png", true, "a relative link"},
        {76, "JavaScript:void(0)", true, "script links are valid links"},
        {76, "tel:+4912345", true, "tel:"},
        {77, "a.jar, b.jar", true, "a list of URLs"},
        {78, "data:image/png;base64,iVBORw0KGgo=", true, "an inline PNG"},
        {78, "data:image/tiff;base64,AAAA", false, "an image type not listed"},
        {78, "data:image/PNG;BASE64,AAAA", false, "base64, exactly"},
        {80, "ref", true, "valuetype"},
        {65, "alert(1)", true, "event handlers are free text"},
        {83, "anything", true, "above the table"},
    };
    // One pass checks the whole table, and a failing row does not end the loop.
    for (const Row& r : rows) {
        // The note alone does not identify a row: "empty" is used for types 33, 44 and 55. The
        // type and the value are therefore added to the trace.
        SCOPED_TRACE(std::string(r.note) + " (type " + std::to_string(r.type) + ", '" + r.value + "')");
        // EXPECT rather than ASSERT, so one run reports every row that disagrees. The attribute
        // name is passed for each type, though it is "" outside the type 55 rows.
        EXPECT_EQ(html_attribute_value_check(r.type, s8(r.value), s8(r.name)), r.ok);
    }
}
