// Templates and statements: literal text and code blocks, escapes,
// separators, comments, control blocks, loops, var and let, the statements
// that end a merge, user-defined functions and output formats, as golden
// tables of template -> output, or status, error text and position.

#include "qmerge_test_host.h"

#include "core/time/kx_date.h"

#include <gtest/gtest.h>

using namespace qmerge_test;

namespace {

constexpr const char* k_invalid_loc =
    "Invalid variable in the Text Body: loc\r\n\r\nCurrent variables: CR, TRUE, FALSE, NULL\r\n";

TEST(QMergeTemplate, LiteralTextEscapesAndBlocks)
{
    run_cases({
        {"text without code is copied", "plain text", "plain text"},
        {"an empty text stays empty", "", ""},
        {"a blank block writes nothing", "x[[   ]]y", "xy"},
        {"a lone ]] is literal", "a]]b", "a]]b"},
        {"three brackets escape two", "a[[[b", "a[[b"},
        {"four brackets give three", "a[[[[b", "a[[[b"},
        {"an escaped block is literal", "[[[x]]", "[[x]]"},
        {"escapes in a block that does not run write nothing", "[[IF FALSE]]a[[[b[[ENDIF]]c", "c"},
        {"]] inside a string literal does not close the block", "[[\"]]\"]]", "]]"},
        {"a doubled quote inside a string literal is one", "[[\"a\"\"b\"]]", "a\"b"},
        {"the value replaces the block", "<[[1 + 1]]>", "<2>"},
        {"[[ without ]]", "[[x", "", "Unclosed statement error.  Every occurrence of the string \"[[\" must be "
                                    "followed by \"]]\".", 2},
        {"a quote that never closes hides the ]]", "ab[[\"]]", "", "Unclosed statement error.  Every occurrence of "
                                                                  "the string \"[[\" must be followed by \"]]\".", 4},
    });
}

TEST(QMergeTemplate, SeparatorsAndComments)
{
    run_cases({
        {"two statements separated by ;", "[[1;2]]", "12"},
        {"blanks around ; and a final ;", "[[1 ; 2;]]", "12"},
        {"two expressions separated by a blank only", "[[1 2]]", "", "Syntax error:  no more characters were expected.", 4},
        {"a // comment alone", "[[// only a comment]]", ""},
        {"a // comment ends at the line break", "[[// note\r\n7]]", "7"},
        {"nested /* */ comments", "[[/* a /* b */ c */]]", ""},
        {"a comment needs no separator", "[[/* a */ 5]]", "5"},
        {"a // comment after an expression", "[[1 // note]]", "1"},
        {"rem makes the rest a comment", "[[rem whatever 1 2 3]]", ""},
        {"keywords ignore case", "[[Rem x]]", ""},
        {"rem after a statement", "[[1; rem 2]]", "1"},
    });
}

TEST(QMergeTemplate, IfElseIfElse)
{
    const char* chain = "[[IF x > 1]]A[[ELSEIF x > 0]]B[[ELSE]]C[[ENDIF]]";
    run_cases({
        {"IF branch", chain, "A", nullptr, -1, {{"x", num(2)}}},
        {"ELSEIF branch", chain, "B", nullptr, -1, {{"x", num(1)}}},
        {"ELSE branch", chain, "C", nullptr, -1, {{"x", num(0)}}},
        {"ELSE inverts a plain IF (true)", "[[IF TRUE]]a[[ELSE]]b[[ENDIF]]", "a"},
        {"ELSE inverts a plain IF (false)", "[[IF FALSE]]a[[ELSE]]b[[ENDIF]]", "b"},
        {"keywords in any case", "[[if TRUE]]a[[EndIf]]", "a"},
        {"an ELSE inside a block that does not run stays off", "[[IF FALSE]][[IF TRUE]]a[[ELSE]]b[[ENDIF]]c[[ENDIF]]d",
         "d"},
        {"the first true ELSEIF wins", "[[IF FALSE]]a[[ELSEIF FALSE]]b[[ELSEIF TRUE]]c[[ELSEIF TRUE]]d[[ELSE]]e[[ENDIF]]",
         "c"},
        {"ELSE after an ELSEIF that ran", "[[IF FALSE]]a[[ELSEIF TRUE]]b[[ELSE]]c[[ENDIF]]", "b"},
        {"ELSE after an IF that ran", "[[IF TRUE]]a[[ELSEIF TRUE]]b[[ELSE]]c[[ENDIF]]", "a"},
        {"ELSE after ELSEIFs that did not run", "[[IF FALSE]]a[[ELSEIF FALSE]]b[[ELSE]]c[[ENDIF]]", "c"},
        {"statements in a block that does not run are not run", "[[IF FALSE]][[zz]][[disregard]][[ENDIF]]ok", "ok"},
        {"IF needs a boolean", "[[IF 1]]x[[ENDIF]]", "", "IF-statement expects a Boolean condition.", 6},
        {"ELSEIF needs a boolean", "[[IF FALSE]][[ELSEIF 2]][[ENDIF]]", "", "ELSEIF-statement expects a Boolean condition.",
         22},
        {"IF left open", "[[IF TRUE]]", "", "Error: unclosed IF statement.  There must be one [[ENDIF]] tag to close every "
                                            "[[IF]] tag.", 0},
        {"the innermost open block is named", "a[[IF TRUE]][[WHILE FALSE]]", "",
         "Error: unclosed WHILE statement.  There must be one [[ENDW]] tag to close every [[WHILE]] tag.", 12},
        {"ENDIF without IF", "a[[ENDIF]]", "", "Unexpected [[ENDIF]] tag encountered.  No matching [[IF]] statement was "
                                               "found.", 8},
        {"ELSE without IF", "[[ELSE]]", "", "Unexpected [[ELSE]] tag encountered.  No matching [[IF]] statement could be "
                                            "found.", 6},
        {"ELSEIF without IF", "[[ELSEIF TRUE]]", "", "Unexpected [[ELSEIF]] tag encountered.  No matching [[IF]] "
                                                     "statement could be found.", 8},
        {"ENDIF closing a WHILE", "[[WHILE FALSE]][[ENDIF]]", "", "WHILE-statement must close with [[ENDW]] tag, not "
                                                                 "[[ENDIF]].", 0},
        {"ENDIF closing a DO", "[[DO]][[ENDIF]]", "", "DO-statement must close with [[WHILE]] tag, not [[ENDIF]].", 0},
        {"ELSEIF inside a WHILE", "x[[WHILE FALSE]][[ELSEIF TRUE]][[ENDW]]", "", "[[ELSEIF]] statement not allowed "
                                                                              "inside [[WHILE]] statement.", 1},
        {"ELSEIF inside a DO", "[[DO]][[ELSEIF TRUE]][[WHILE FALSE]]", "", "[[ELSEIF]] statement not allowed inside "
                                                                          "[[DO]] statement.", 0},
        // Inverting a loop's condition would make [[WHILE FALSE]]...[[ELSE]]
        // ...[[ENDW]] run for ever, so ELSE belongs to IF alone.
        {"ELSE inside a WHILE", "[[WHILE FALSE]]a[[ELSE]]b[[ENDW]]", "", "[[ELSE]] statement not allowed inside "
                                                                         "[[WHILE]] statement.", 0},
        {"ELSE inside a DO", "[[DO]]a[[ELSE]]b[[WHILE FALSE]]", "", "[[ELSE]] statement not allowed inside [[DO]] "
                                                                     "statement.", 0},
    });
}

TEST(QMergeTemplate, Loops)
{
    run_cases({
        {"WHILE loop", "[[var i = 0]][[WHILE i < 3]][[i]][[let i += 1]][[ENDW]]", "012"},
        {"DO runs its body once before the test", "[[DO]]x[[WHILE FALSE]]", "x"},
        {"DO loop", "[[var i = 0]][[DO]][[i]][[let i += 1]][[WHILE i < 3]]", "012"},
        {"a WHILE closes the open DO", "[[var i = 0]][[DO]]a[[let i += 1]][[WHILE i < 2]]b", "aab"},
        {"nested loops",
         "[[var i = 0]][[WHILE i < 2]][[var j = 0]][[WHILE j < 2]][[i]][[j]],[[let j += 1]][[ENDW]][[let i += 1]][[ENDW]]",
         "00,01,10,11,"},
        {"a loop inside a block that does not run", "[[IF FALSE]][[WHILE TRUE]]x[[ENDW]][[ENDIF]]ok", "ok"},
        {"a WHILE that never runs", "a[[WHILE FALSE]]b[[ENDW]]c", "ac"},
        {"WHILE needs a boolean", "[[WHILE \"a\"]]x[[ENDW]]", "", "WHILE-statement expects a Boolean condition.", 11},
        {"DO left open", "x[[DO]]", "", "Error: unclosed DO statement.  There must be one [[WHILE]] tag to close every "
                                        "[[DO]] tag.", 1},
        {"WHILE left open", "x[[WHILE FALSE]]", "", "Error: unclosed WHILE statement.  There must be one [[ENDW]] tag "
                                                    "to close every [[WHILE]] tag.", 1},
        {"ENDW without WHILE", "[[ENDW]]", "", "Unexpected [[ENDW]] tag encountered.  No matching [[WHILE]] statement "
                                              "was found.", 6},
        {"ENDW closing an IF", "[[IF TRUE]][[ENDW]]", "", "IF-statement must close with [[ENDIF]] tag, not [[ENDW]].", 0},
        {"ENDW closing a DO", "[[DO]][[ENDW]]", "", "DO-statement must close with [[WHILE]] tag, not [[ENDW]].", 0},
    });
}

TEST(QMergeTemplate, VarAndLet)
{
    run_cases({
        {"var defines several", "[[var a = 1, b = \"x\"]][[a]][[b]]", "1x"},
        {"var replaces in its scope", "[[var a = 1]][[var a = 2]][[a]]", "2"},
        {"let sets", "[[var a = 1]][[let a = a + 1]][[a]]", "2"},
        {"let sets several", "[[var a = 1, b = 2]][[let a = 5, b = a]][[a]][[b]]", "55"},
        {"let += appends to a text", "[[var s = \"a\"]][[let s += 1]][[s]]", "a1"},
        {"let -= on a number", "[[var n = 5]][[let n -= 2]][[n]]", "3"},
        {"let += moves a date by days", "[[var d = #1/31/2020#]][[let d += 1]][[d]]", "2/1/2020"},
        {"let += on NULL takes the value", "[[var z = NULL]][[let z += \"t\"]][[z]]", "t"},
        {"let on a braced name", "[[var x = 1]][[let {x} = 5]][[x]]", "5"},
        {"let on a braced name with blanks", "[[let {Company Name} = \"B\"]][[{Company Name}]]", "B",
         nullptr, -1, {{"Company Name", txt("A")}}},
        {"let on a dash name", "[[let -Now- = 3]][[-Now-]]", "3", nullptr, -1, {{"-Now-", num(1)}}},
        {"var needs a name", "[[var 1a = 2]]", "", "Variable name must follow the 'var' keyword.", 6},
        {"var needs =", "[[var a 2]]", "", "Variable name must be followed by the \"=\" sign.", 8},
        {"let needs a name", "[[let = 1]]", "", "Variable or column name must follow the 'let' keyword.", 6},
        {"let needs an operator", "[[var a = 1]][[let a * 2]]", "",
         "Column/variable name \"a\" must be followed by \"=\", \"+=\", or \"-=\".", 21},
        {"let cannot make a variable", "[[let z = 1]]", "",
         "Invalid variable in the Text Body: z\r\n\r\nCurrent variables: CR, TRUE, FALSE, NULL\r\n", 11},
        {"let += on an unknown name", "[[let z += 1]]", "",
         "Invalid variable in the Text Body: z\r\n\r\nCurrent variables: CR, TRUE, FALSE, NULL\r\n", 12},
        {"let -= on a text", "[[var s = \"a\"]][[let s -= 1]]", "", "Cannot subtract rational values from string values.",
         27},
        {"let += on a boolean", "[[var b = TRUE]][[let b += 1]]", "", "Cannot add rational values to boolean values.", 28},
    });
}

TEST(QMergeTemplate, StatementsThatEndTheMerge)
{
    run_cases({
        {"nixbody empties the whole text", "a[[nixbody]]b", ""},
        {"nixbody after output", "a[[1]][[nixbody]][[2]]b", ""},
        {"disregard leaves the text unmerged", "a[[1]][[disregard]]b", "", nullptr, -1, {}, QM_DISREGARD},
        {"abort_operation leaves the text unmerged", "a[[abort_operation]]b", "", nullptr, -1, {}, QM_ABORT},
        {"none of them runs in a block that does not run", "[[IF FALSE]][[nixbody]][[disregard]][[abort_operation]]"
                                                            "[[ENDIF]]ok",
         "ok"},
    });
}

TEST(QMergeTemplate, AbortOperationLogsAndSetsTheFlag)
{
    TestHost host;
    const Merged m = merge(host, "a[[abort_operation]]b");
    EXPECT_EQ(m.status, QM_ABORT);
    EXPECT_EQ(m.text, "a[[abort_operation]]b");
    EXPECT_TRUE(host.aborted);
    EXPECT_EQ(text(host.log.collected),
              "\r\nThe [[abort_operation]] tag was encountered in the Text Body.  The operation will abort.\r\n\r\n");
    // A part without a name leaves the name out; the flag stays set.
    host.log.collected.free();
    EXPECT_EQ(merge(host, "[[abort_operation]]", 99).status, QM_ABORT);
    EXPECT_EQ(text(host.log.collected), "\r\nThe [[abort_operation]] tag was encountered.  The operation will abort.\r\n\r\n");
    EXPECT_EQ(merge(host, "[[1]]").text, "1");
    EXPECT_TRUE(host.aborted);
}

TEST(QMergeTemplate, UserDefinedFunctions)
{
    run_cases({
        {"twice(4) is 8", "[[function Number twice(Number n)]][[n * 2]][[endf]][[twice(4)]]", "8"},
        {"the definition writes nothing", "a[[function Void f()]]BODY[[endf]]b", "ab"},
        {"defined inside a block that does not run",
         "[[IF FALSE]][[function Number twice(Number n)]][[n * 2]][[endf]][[ENDIF]][[twice(4)]]", "8"},
        {"recursion", "[[function Number fact(Number n)]][[IF n < 2]]1[[ELSE]][[n * fact(n - 1)]][[ENDIF]][[endf]]"
                      "[[fact(5)]]",
         "120"},
        {"String keeps the blanks", "[[function String s()]]  x [[endf]]<[[s()]]>", "<  x >"},
        {"Number drops leading blanks and reads a number", "[[function Number k()]]  7[[endf]][[k() + 1]]", "8"},
        {"Boolean", "[[function Boolean b()]] 1[[endf]][[IF b()]]y[[ENDIF]]", "y"},
        {"Date", "[[function Date d()]]1/31/2020[[endf]][[d() + 1]]", "2/1/2020"},
        {"Void has no value", "[[function Void v()]]text[[endf]]<[[v()]]>", "<>"},
        {"AnyType and several parameters",
         "[[function String f(AnyType a, String b, Date c, Boolean d)]][[a]][[b]][[c]][[d]][[endf]][[f(1, \"x\", "
         "#1/2/2020#, TRUE)]]",
         "1x1/2/20201"},
        {"a function's variables vanish when it returns",
         "[[function Void f()]][[var loc = 1]][[endf]][[f()]][[loc]]", "", k_invalid_loc, 56},
        {"let from inside a function changes the global",
         "[[var g = 1]][[function Void f()]][[let g = 5]][[endf]][[f()]][[g]]", "5"},
        {"a later definition replaces an earlier one",
         "[[function Number f()]]1[[endf]][[function Number f()]]2[[endf]][[f()]]", "2"},
        {"a user function replaces a host function", "[[function String echo(AnyType a)]]mine[[endf]][[echo(1)]]",
         "mine"},
        {"nixbody inside a function empties only its value",
         "a[[function String f()]]x[[nixbody]][[endf]][[f()]]b", "ab"},
        {"two parameters with one name",
         "[[function Number f(Number a, Number a)]][[a]][[endf]][[f(1, 2)]]", "",
         "Function f() has more than one parameter named 'a'.", 63},
        {"arguments are tested against the parameter types",
         "[[function Number f(Number a)]][[a]][[endf]][[f(\"x\")]]", "",
         "Parameter #1 of the function f() must be a number.", 51},
    });
}

TEST(QMergeTemplate, FunctionDefinitionErrors)
{
    // Reported behind the defining block, with its code noted.
    run_cases({
        {"no return type", "[[function ]]", "", "Function return type expected.", 13},
        {"an unknown return type", "[[function Integer f()]]", "",
         "Invalid function return type.  Must be 'String', 'Number', 'Date', 'Boolean', or 'Void'.", 24},
        {"no name", "[[function Number ()]]", "", "Function name expected.", 22},
        {"no parenthesis", "[[function Number f]]", "", "Function name must be followed by a left parenthesis.", 21},
        {"no parameter type", "[[function Number f(]]", "", "Parameter type name expected.", 22},
        {"an unknown parameter type", "[[function Number f(Integer a)]]", "",
         "Invalid parameter type.  Must be 'String', 'Number', 'Date', or 'Boolean'.", 32},
        {"no parameter name", "[[function Number f(Number)]]", "", "Parameter variable name expected.", 29},
        {"no comma", "[[function Number f(Number a b)]]", "", "Comma or right parenthesis expected.", 33},
        {"no [[endf]]", "[[function Number f()]]x", "", "Function was not terminated by a [[endf]] statement.", 23},
    });
    TestHost host;
    const Merged m = merge(host, "[[function Number f(]]");
    EXPECT_EQ(m.statement, "[[function Number f(]]");
    EXPECT_EQ(text(host.log.collected), "\r\nA Q-Merge error has occurred in the Text Body:\r\nParameter type name expected.\r\n"
                                   "[[function Number f(]]\r\n\r\n");
}

TEST(QMergeTemplate, OutputFormatsAndChoiceLists)
{
    run_cases({
        {"a date in the default format (\"yy\" is the whole year)", "[[#1/31/2020#]]", "1/31/2020"},
        {"a date/time writes the time too", "[[#1/31/2020 10:05#]]", "1/31/2020 10:05:00"},
        {"a time alone", "[[#10:05#]]", "10:05:00"},
        {"a date with a format", "[[#1/31/2020#:d.m.yy]]", "31.1.2020"},
        // In the pattern language "yy" is the whole year, so "yyyy" writes
        // it twice.
        {"a date with d.m.yyyy", "[[d:d.m.yyyy]]", "31.1.20202020", nullptr, -1, {{"d", date(2020, 1, 31)}}},
        {"the locale's date pattern", "[[#1/31/2020#:~]]", "1/31/2020"},
        {"a format that holds a colon", "[[#1/31/2020 10:05#:H:ii]]", "10:05"},
        {"a colon inside a string is no format", "[[\"a:b\"]]", "a:b"},
        {"the format stands for an empty value", "[[Company:none]]", "none", nullptr, -1, {{"Company", txt("")}}},
        {"a value ignores the format", "[[Company:none]]", "Acme", nullptr, -1, {{"Company", txt("Acme")}}},
        {"a choice list without a match gives the default", "[[x|1|one|2|two|many]]", "many", nullptr, -1,
         {{"x", num(3)}}},
        {"a choice list with a match", "[[x|1|one|2|two|many]]", "two", nullptr, -1, {{"x", num(2)}}},
        {"a choice list of pairs only", "[[x|1|one|2|two]]", "", nullptr, -1, {{"x", num(3)}}},
        {"a | inside a string is no choice list", "[[\"a|b\"]]", "a|b"},
        {"rationals with up to six decimals", "[[1 / 3]]", "0.333333"},
        {"booleans as 1 and 0", "[[TRUE]][[FALSE]]", "10"},
        {"NULL writes nothing", "<[[NULL]]>", "<>"},
        {"raw writes the text unformatted", "[[raw \"a|b\"]]", "a|b"},
    });
}

TEST(QMergeTemplate, FormatsOfTheInterpreter)
{
    TestHost host;
    host.date_format = String::from_cstr("yy-mm-dd");
    host.time_format = String::from_cstr("HH.ii");
    EXPECT_EQ(merge(host, "[[#1/31/2020 9:05#]]").text, "2020-01-31 09.05");
    EXPECT_EQ(merge(host, "[[#9:05#]]").text, "09.05");
}

} // namespace
