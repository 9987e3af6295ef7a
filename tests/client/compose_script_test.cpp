// The compose interpreter headless: its functions over a filled compose
// context, in a plain-text and an HTML part, with the client's removed
// built-ins and the signature that calls itself.

#include "client/script/compose_script.h"

#include "client/contacts/contact.h"
#include "client/mailbox.h"
#include "client/mailbox_template.h"
#include "core/text/kx_codepage.h"

#include <gtest/gtest.h>

#include <string>

using namespace kx;
using namespace ostrel;

namespace {

String s8(const std::string& s) { return String::from_cstr(s.c_str()); }
std::string str(const String& s) { return std::string(s.data ? s.data : "", static_cast<size_t>(s.length)); }

String wide(const char* text)
{
    String w;
    (void)string_to_wide(String::from_cstr(text), w, 65001);
    return w;
}

struct Merged {
    int status;
    std::string text;
    std::string error;
};

// Each call builds its own interpreter, so script variables don't carry over from one merge to the
// next, while the compose context with its caret and templates does. The variables must be set
// before merge_part runs the script: group_check looks in Groups, and the stock signature prints
// SignatureName and FromEmail.
Merged merge(int part, const std::string& source)
{
    ComposeInterpreter interp;
    interp.constants_define();
    interp.variable_set("Groups", Var("Friends, Chess Club"));
    interp.variable_set("SignatureName", Var("Ann Smith"));
    interp.variable_set("FromEmail", Var("ann@example.test"));
    interp.variable_set("SignatureFont", Var("Serif"));
    String text = s8(source);
    // The source goes in and the merged output comes back in the same String.
    const int status = interp.merge_part(part, text, 0, 0);
    return {status, str(text), str(interp.last_error_message)};
}

class ComposeScriptTest : public ::testing::Test {
protected:
    Mailbox box;
    void SetUp() override
    {
        compose_context_clear();
        ComposeMergeContext& c = compose_context();
        c.mailbox = &box;
        // contact_field_find gives a position in this list, so the entries must exist before at()
        // is dereferenced below.
        for (int i = 0; i < CONTACT_FIELD_COUNT; ++i)
            c.contact.add_new();
        *c.contact.at(contact_field_find("FirstName")) = wide("Ann");
        *c.contact.at(contact_field_find("LastName")) = wide("O'Brien <&>");
        *c.contact.at(contact_field_find("HomeCity")) = wide("K\xC3\xB6ln");
        // These entries stay empty, which makes signature() give its stock text until a test fills
        // in TEMPLATE_SIGNATURE.
        for (int i = 0; i < 8; ++i)
            box.templates.add_new();
    }
    // The context outlives the test and points at box, which dies with the fixture.
    void TearDown() override { compose_context_clear(); }
};

TEST_F(ComposeScriptTest, Functions)
{
    // Comma and tab both separate a name from its value. Colour stands twice and the blue line
    // wins; the line with three fields yields no value.
    compose_custom_fields_load(s8("ignored,first line\r\nColour,blue\r\nSize\tlarge\r\nColour,red\r\nthree,fields,x\r\n"));
    struct Row {
        const char* note;
        int part;
        const char* source;
        const char* text;
    };
    // Date literals are month/day/year, so 12/5/2026 is 5 December; in the pattern mm is the month
    // and ii the minutes. group_check compares whole entries without regard to case: "chess club"
    // gives 1, "Chess" alone gives 0. date_valid gives 1 for a date value only, so the text
    // "1/1/2020" gives 0 although it reads like a date.
    const Row rows[] = {
        {"an unknown contact field is a text", 1, "[[contact(\"Shoe\")]]", "[contact field \"Shoe\" does not exist]"},
        {"a contact field, plain", 1, "[[contact(\"LastName\")]]", "O'Brien <&>"},
        {"a contact field, HTML-escaped", 2, "[[contact(\"LastName\")]]", "O'Brien &lt;&amp;&gt;"},
        {"a non-ASCII field in HTML as a reference", 2, "[[contact(\"HomeCity\")]]", "K&ouml;ln"},
        {"no salutation: Dear and the first name", 1, "[[salutation()]]", "Dear Ann,"},
        {"setcp in a plain part writes nothing", 1, "ab[[setcp()]]cd", "abcd"},
        {"setcp in HTML writes the anchor", 2, "ab[[setcp()]]", "ab<a name=CARET></a>"},
        {"custom field: the earlier line wins", 1, "[[custom_field(\"Colour\")]]/[[custom_field(\"Size\")]]",
         "blue/large"},
        {"custom field absent", 1, "[[custom_field(\"three\")]]", ""},
        {"group_check reads Groups", 1, "[[group_check(\"chess club\")]][[group_check(\"Chess\")]]", "10"},
        {"the plain stock signature", 1, "[[signature()]]",
         "Sincerely,\r\n\r\nAnn Smith\r\nmailto:ann@example.test\r\n"},
        {"date_format with a pattern", 1, "[[date_format(#12/5/2026 14:03:09#, \"yy-mm-dd HH:ii\")]]", "2026-12-05 14:03"},
        {"date_format's default for a date", 1, "[[date_format(#12/5/2026#)]]", "5-Dec-2026"},
        {"date_format of no date writes nothing", 1, "<[[date_format(convert_to_date(\"soon\"), \"~@\")]]>", "<>"},
        {"date_valid: a date, a text, no date", 1,
         "[[date_valid(#1/1/2020#)]][[date_valid(\"1/1/2020\")]][[date_valid(convert_to_date(\"x\"))]]", "100"},
        {"header_to_html decodes encoded words", 2, "[[header_to_html(\"=?UTF-8?Q?Caf=C3=A9?= <a@b.test>\")]]",
         "Caf&eacute; &lt;a@b.test&gt;"},
        {"header_to_html of plain text escapes it", 2, "[[header_to_html(\"a & <b>\")]]", "a &amp; &lt;b&gt;"},
        {"convert_to_html is offered", 2, "[[convert_to_html(\"x<y\")]]", "x&lt;y"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        const Merged m = merge(r.part, r.source);
        EXPECT_EQ(m.status, QM_OK) << m.error;
        EXPECT_EQ(m.text, r.text);
    }
    // The HTML setcp row runs after the plain one, so a position recorded by it would have
    // replaced the 2 left by "ab".
    EXPECT_EQ(compose_context().caret, 2) << "the plain setcp's position; the HTML one records nothing";
    (void)merge(1, "abc[[setcp()]]");
    EXPECT_EQ(compose_context().caret, 3);
}

TEST_F(ComposeScriptTest, SignatureCallingItselfAndRemovedBuiltins)
{
    // The template calls signature() from inside itself. The inner call writes nothing, so the
    // merge ends with "sig<" and ">" joined instead of recursing.
    box.templates.at(TEMPLATE_SIGNATURE)->text = s8("sig<[[signature()]]>");
    Merged m = merge(1, "[[signature()]]");
    EXPECT_EQ(m.status, QM_OK) << m.error;
    EXPECT_EQ(m.text, "sig<>");
    // In HTML the document's frame goes: the signature sits inside a body.
    box.templates.at(TEMPLATE_SIGNATURE)->html = s8("<html><head><title>t</title></head><body><b>x</b></body></html>");
    // Part 2 takes the template's html where part 1 took its text, and only what stands between
    // the body tags is inserted.
    m = merge(2, "[[signature()]]");
    EXPECT_EQ(m.status, QM_OK) << m.error;
    EXPECT_EQ(m.text, "<b>x</b>");
    // A call to a removed built-in must fail the merge, not merge to empty text; which error it
    // reports is left open.
    for (const char* call : {"[[db_get(\"x\")]]", "[[log(\"x\")]]", "[[prompt(\"a\", \"b\")]]"}) {
        SCOPED_TRACE(call);
        m = merge(1, call);
        EXPECT_NE(m.status, QM_OK);
    }
}

} // namespace
