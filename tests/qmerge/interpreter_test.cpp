// The interpreter's core: variable scopes, the function table and its
// registration, name resolution, error reports with their positions and
// the log, merging by part, the HTML and output-encoding flags, inject, and
// the rule that conditions of blocks that do not run are not evaluated.

#include "qmerge_test_host.h"

#include "tests/support/file_text.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

using namespace qmerge_test;

namespace {

// An interpreter as constructed, without the constants a host defines.
class BareHost : public QMergeInterpreter {
public:
    int registrations = 0;
    void host_functions_add() override
    {
        ++registrations;
        functions_add(test_functions);
    }
};

Merged merge_bare(QMergeInterpreter& interp, const std::string& tmpl, int part = QM_PART_TEXT_BODY)
{
    String t = string_of(tmpl);
    Merged m;
    m.status = interp.merge_part(part, t, QM_TEMPLATE_PLAIN, QM_OUTPUT_NONE);
    m.text = text(t);
    m.message = text(interp.last_error_message);
    m.position = interp.error_position;
    return m;
}

TEST(QMergeInterpreter, AGlobalScopeExistsFromConstruction)
{
    BareHost interp;
    EXPECT_EQ(interp.scopes.count, 1);
    EXPECT_EQ(interp.variable_find("TRUE"), nullptr);
    // var defines into the innermost scope, which must exist before any
    // host has set up its variables.
    EXPECT_EQ(merge_bare(interp, "[[var a = 1]][[a]]").text, "1");
    // With no variables the report has no list of them.
    const Merged m = merge_bare(interp, "[[x]]", 99);
    EXPECT_EQ(m.message, "Invalid variable: x\r\n\r\nCurrent variables: a\r\n");
    interp.scopes.at(0)->init(50);
    EXPECT_EQ(merge_bare(interp, "[[x]]", 99).message, "Invalid variable: x\r\n");
}

TEST(QMergeInterpreter, ScopesSetAndDefine)
{
    TestHost host;
    Var one = num(1);
    host.variable_set("g", one);
    host.scope_push();
    host.variable_set("g", num(2)); // the global, found outward
    host.variable_set("inner", num(3));
    host.variable_define("g", num(4)); // a local one that hides the global
    EXPECT_EQ(host.variable_find("g")->as_double(), 4);
    host.variable_set("   ", num(5)); // a blank name is ignored
    EXPECT_EQ(host.variable_find("   "), nullptr);
    host.scope_pop();
    EXPECT_EQ(host.variable_find("g")->as_double(), 2);
    EXPECT_EQ(host.variable_find("inner"), nullptr);
    host.scope_pop(); // the global scope stays
    EXPECT_EQ(host.scopes.count, 1);
    EXPECT_NE(host.variable_find("g"), nullptr);
    EXPECT_EQ(host.variable_find("G"), nullptr) << "names match case";
}

TEST(QMergeInterpreter, ConstantsDefineStartsFresh)
{
    TestHost host;
    host.variable_set("job", num(1));
    host.scope_push();
    host.constants_define();
    EXPECT_EQ(host.scopes.count, 1);
    EXPECT_EQ(host.variable_find("job"), nullptr);
    EXPECT_EQ(text(host.variable_find("CR")->text), "\r\n");
    EXPECT_EQ(host.variable_find("TRUE")->tag, kx::VAR_BOOLEAN);
    EXPECT_EQ(host.variable_find("NULL")->tag, kx::VAR_NULL);
    EXPECT_EQ(merge(host, "[[x]]").message,
              "Invalid variable in the Text Body: x\r\n\r\nCurrent variables: CR, TRUE, FALSE, NULL\r\n");
}

TEST(QMergeInterpreter, TheHostTableIsRegisteredOnFirstLookup)
{
    BareHost interp;
    EXPECT_EQ(interp.functions.count, 0);
    EXPECT_EQ(merge_bare(interp, "[[echo(\"a\")]]").text, "a");
    EXPECT_EQ(interp.registrations, 1);
    EXPECT_EQ(merge_bare(interp, "[[echo(\"b\")]]").text, "b");
    EXPECT_EQ(interp.registrations, 1) << "registered once, while the table is empty";

    // A definition on an empty table registers the host's functions first,
    // so they are there beside it.
    BareHost defining;
    EXPECT_EQ(merge_bare(defining, "[[function Number f()]]1[[endf]][[f()]][[echo(2)]]").text, "12");
    EXPECT_EQ(defining.registrations, 1);
}

int replaced_echo(Vector<Var>&, Var& result, QMergeInterpreter&)
{
    result.set_cstring("replaced");
    return 0;
}

TEST(QMergeInterpreter, FunctionsAddReplacesByName)
{
    TestHost host;
    ASSERT_NE(host.function_find("echo"), nullptr);
    const QMergeFunctionEntry table[] = {{"echo", "", replaced_echo}, {nullptr, nullptr, nullptr}};
    host.functions_add(table);
    EXPECT_EQ(merge(host, "[[echo()]]").text, "replaced");
    EXPECT_EQ(merge(host, "[[echo(1)]]").message,
              "Closing parenthesis ')' expected at end of function echo().  This function expects 0 parameters.");
    EXPECT_EQ(host.function_find("nothing"), nullptr);
}

TEST(QMergeInterpreter, ErrorReportsGoToTheLogUnderThePartHeading)
{
    TestHost host;
    const Merged m = merge(host, "ab[[x]]cd");
    EXPECT_EQ(m.status, QM_ERROR);
    EXPECT_EQ(m.text, "ab[[x]]cd");
    EXPECT_EQ(m.position, 5);
    EXPECT_EQ(m.statement, "[[x]]");
    EXPECT_EQ(text(host.log.collected), "\r\nA Q-Merge error has occurred in the Text Body:\r\n"
                                   "Invalid variable in the Text Body: x\r\n\r\n"
                                   "Current variables: CR, TRUE, FALSE, NULL\r\n\r\n"
                                   "[[x]]\r\n\r\n");
    EXPECT_EQ(text(host.error_location_text()),
              "Location: Text Body\r\nInvalid variable in the Text Body: x\r\n\r\nCurrent variables: CR, TRUE, FALSE, "
              "NULL\r\n");

    // Other parts name themselves; a part without a name has no heading.
    host.log.collected.free();
    EXPECT_EQ(merge(host, "[[1 2]]", 6).status, QM_ERROR);
    EXPECT_EQ(text(host.log.collected), "\r\nA Q-Merge error has occurred in the Subject:\r\n"
                                   "Syntax error:  no more characters were expected.\r\n[[1 2]]\r\n\r\n");
    host.log.collected.free();
    EXPECT_EQ(merge(host, "[[1 2]]", 99).status, QM_ERROR);
    EXPECT_EQ(text(host.log.collected), "\r\nSyntax error:  no more characters were expected.\r\n[[1 2]]\r\n\r\n");
    EXPECT_EQ(text(host.error_location_text()), "Location: \r\nSyntax error:  no more characters were expected.");

    // A blank block that fails (an unclosed statement has no code) leaves no
    // statement.
    EXPECT_EQ(merge(host, "[[").statement, "");
}

TEST(QMergeInterpreter, PartNames)
{
    const std::vector<std::pair<int, const char*>> names = {
        {1, "Text Body"}, {2, "HTML Body"}, {3, "Attachments"}, {4, "From: header"}, {5, "To: header"},
        {6, "Subject"}, {7, "HTML Embedded Files"}, {8, "Custom Headers"}, {9, "SENDER field"},
        {10, "REPLY-TO: header"}, {11, "CC: header"}, {12, "BCC: header"}, {13, "Pre-Send Script"},
        {14, "Post-Send Script"}, {16, "Send Script"}, {44, "Incoming Script"}, {45, "Success Script"},
        {46, "Failure Script"}, {50, "Constructed Attachments"}, {59, "Custom WHERE Clause"},
        {62, "Custom SELECT Statement"}, {63, "Pre-Incoming Script"}, {64, "Post-Incoming Script"},
        {87, "List-Unsubscribe: header"}, {88, "Zip Attachments Filename"}};
    for (const auto& [id, name] : names) {
        SCOPED_TRACE(id);
        ASSERT_NE(QMergeInterpreter::part_name(id), nullptr);
        EXPECT_STREQ(QMergeInterpreter::part_name(id), name);
    }
    for (const int id : {0, 15, 17, 43, 47, 89, -1})
        EXPECT_EQ(QMergeInterpreter::part_name(id), nullptr) << id;
}

TEST(QMergeInterpreter, AnErrorInsideAFunctionPointsAtTheCall)
{
    TestHost host;
    const std::string tmpl = "[[function Void f()]]ok [[zz]][[endf]]12[[f()]]";
    const Merged m = merge(host, tmpl);
    EXPECT_EQ(m.status, QM_ERROR);
    EXPECT_EQ(m.text, tmpl);
    EXPECT_EQ(m.position, static_cast<int>(tmpl.find("[[f()]]")) + 2 + 3);
    EXPECT_EQ(m.statement, "[[f()]]") << "the outermost block is kept last";
    // Both blocks are noted, the inner one first.
    const std::string log = text(host.log.collected);
    EXPECT_NE(log.find("Invalid variable in the Text Body: zz"), std::string::npos);
    EXPECT_LT(log.find("[[zz]]\r\n\r\n"), log.find("[[f()]]\r\n\r\n"));
    // The run state is back: the next run merges as usual, and the function's
    // scope is gone.
    EXPECT_EQ(host.scopes.count, 1);
    EXPECT_EQ(merge(host, "a[[1]]b").text, "a1b");
}

TEST(QMergeInterpreter, MergePartAndTextNeedsMerge)
{
    TestHost host;
    EXPECT_TRUE(host.text_needs_merge("a[[b"));
    EXPECT_FALSE(host.text_needs_merge("a[b[c]]"));
    EXPECT_FALSE(host.text_needs_merge(nullptr));
    EXPECT_TRUE(host.text_needs_merge_w(u"a[[b"));
    EXPECT_FALSE(host.text_needs_merge_w(u"a[b"));
    EXPECT_EQ(merge(host, "[[1]]", 6).text, "1");
    EXPECT_EQ(host.part_id, 6);

    host.stopped = true;
    EXPECT_FALSE(host.text_needs_merge("a[[b"));
    EXPECT_FALSE(host.text_needs_merge_w(u"a[[b"));
    const Merged m = merge(host, "[[zz]]", 1);
    EXPECT_EQ(m.status, QM_OK);
    EXPECT_EQ(m.text, "[[zz]]") << "a stopped interpreter merges nothing";
    EXPECT_EQ(host.part_id, 6);
}

TEST(QMergeInterpreter, HtmlFlags)
{
    TestHost host;
    host.html_output = true;
    EXPECT_EQ(merge(host, "<p>[[\"<b> & \"\"q\"\"\"]]</p>").text, "<p>&lt;b&gt; &amp; &quot;q&quot;</p>")
        << "statement output is encoded, literal text is not";
    EXPECT_EQ(merge(host, "[[raw \"<b>\"]]").text, "<b>");
    // contact() is written raw in the text body only.
    EXPECT_EQ(merge(host, "[[contact()]]", QM_PART_TEXT_BODY).text, "<a@b>");
    EXPECT_EQ(merge(host, "[[contact ()]]", QM_PART_TEXT_BODY).text, "<a@b>");
    EXPECT_EQ(merge(host, "[[contact()]]", QM_PART_HTML_BODY).text, "&lt;a@b&gt;");
    host.html_output = false;

    // An HTML editor stores quotes and ampersands in code as references.
    host.html_code = true;
    EXPECT_EQ(merge(host, "[[&quot;a&amp;b&quot;]]", QM_PART_HTML_BODY).text, "a&b");
    EXPECT_EQ(merge(host, "[[&quot;a&quot;]]", QM_PART_TEXT_BODY).status, QM_ERROR) << "only in the HTML body";
}

TEST(QMergeInterpreter, OutputEncodingsAndUtf8Templates)
{
    TestHost host;
    Merged m = merge(host, "\xC4[[\"\xC4\"]]", QM_PART_TEXT_BODY, QM_TEMPLATE_PLAIN, QM_OUTPUT_HEADER);
    EXPECT_EQ(m.text, "\xC4=?UTF-8?B?w4Q=?=") << "statement output as an encoded word, literal text unchanged";
    m = merge(host, "\xC4[[\"\xC4\"]]", QM_PART_TEXT_BODY, QM_TEMPLATE_PLAIN, QM_OUTPUT_UTF8);
    EXPECT_EQ(m.text, "\xC4\xC3\x84");
    m = merge(host, "[[raw \"\xC4\"]]", QM_PART_TEXT_BODY, QM_TEMPLATE_PLAIN, QM_OUTPUT_UTF8);
    EXPECT_EQ(m.text, "\xC4") << "raw output is not encoded";
    // Code written in UTF-8 is read in the code page; literal text is copied.
    m = merge(host, "\xC3\x84[[\"\xC3\x84\"]]", QM_PART_TEXT_BODY, QM_TEMPLATE_UTF8, QM_OUTPUT_NONE);
    EXPECT_EQ(m.text, "\xC3\x84\xC4");
    // A function's body runs plain, whatever its caller's run uses.
    m = merge(host, "[[function String f()]]\xC4[[endf]][[f()]]", QM_PART_TEXT_BODY, QM_TEMPLATE_PLAIN, QM_OUTPUT_UTF8);
    EXPECT_EQ(m.text, "\xC3\x84");
}

TEST(QMergeInterpreter, Inject)
{
    const std::string folder = test_world::temp_folder("qm_inject");
    ASSERT_FALSE(folder.empty());
    const std::string path = folder + "/part.txt";
    test_world::write_file(path, "<b>\xC4</b>");
    TestHost host;
    host.bind({{"path", txt(path.c_str())}});
    host.html_output = true;
    EXPECT_EQ(merge(host, "a[[inject path]]b").text, "a<b>\xC4</b>b") << "injected text is not HTML-encoded";
    EXPECT_EQ(merge(host, "[[inject path]]", QM_PART_TEXT_BODY, QM_TEMPLATE_PLAIN, QM_OUTPUT_UTF8).text,
              "<b>\xC3\x84</b>")
        << "but takes the output encoding";
    EXPECT_EQ(merge(host, "[[IF FALSE]][[inject \"/nonexistent\"]][[ENDIF]]ok").text, "ok");

    const std::string missing = folder + "/missing.txt";
    Merged m = merge(host, "[[inject \"" + missing + "\"]]");
    EXPECT_EQ(m.message, "[[INJECT]] file does not exist:\r\n" + missing);
    m = merge(host, "[[inject 5]]");
    EXPECT_EQ(m.message, "Filename must follow the 'INJECT' command.  The supplied parameter was not a string.");
    EXPECT_EQ(m.position, 10);
    host.refuse_inject = true;
    EXPECT_EQ(merge(host, "[[inject path]]").message, "[[INJECT]] file does not exist:\r\n" + path);
}

// Functions that count their calls show which conditions were evaluated.
TEST(QMergeInterpreter, ConditionsOfBlocksThatDoNotRunAreNotEvaluated)
{
    const struct {
        const char* note;
        const char* tmpl;
        const char* output;
        int calls;
    } cases[] = {
        {"an IF inside an IF that does not run", "[[IF FALSE]][[IF calls()]]x[[ENDIF]][[ENDIF]]", "", 0},
        {"an ELSEIF inside an IF that does not run", "[[IF FALSE]][[IF FALSE]][[ELSEIF calls()]][[ENDIF]][[ENDIF]]", "",
         0},
        {"an ELSEIF after a branch that ran", "[[IF TRUE]]a[[ELSEIF calls()]]b[[ENDIF]]", "a", 0},
        {"every ELSEIF until one holds", "[[IF FALSE]][[ELSEIF calls_false()]][[ELSEIF calls()]]c[[ELSEIF calls()]]"
                                         "[[ENDIF]]",
         "c", 2},
        {"a WHILE inside a block that does not run", "[[IF FALSE]][[WHILE calls()]][[ENDW]][[ENDIF]]", "", 0},
        {"the WHILE of a DO that does not run", "[[IF FALSE]][[DO]][[WHILE calls()]][[ENDIF]]", "", 0},
        {"a WHILE runs its condition once per turn and once more", "[[var i = 0]][[WHILE calls() and i < 3]]"
                                                                   "[[let i += 1]][[ENDW]]",
         "", 4},
        {"statements after a condition that is skipped", "[[IF FALSE]][[IF TRUE; calls()]][[ENDIF]][[ENDIF]]", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        TestHost host;
        const Merged m = merge(host, c.tmpl);
        EXPECT_EQ(m.status, QM_OK) << m.message;
        EXPECT_EQ(m.text, c.output);
        EXPECT_EQ(host.calls, c.calls);
    }
}

} // namespace
