// Expressions: arithmetic, texts and dates, comparison by the left value's
// kind, logic without short-circuit, primaries and literals, names, and
// calls with their signatures, arities and type tests.

#include "qmerge_test_host.h"

#include <gtest/gtest.h>

using namespace qmerge_test;

namespace {

Var uint64_value(uint64_t v)
{
    Var r;
    r.set_uint64(v);
    return r;
}

TEST(QMergeExpression, Arithmetic)
{
    run_cases({
        {"division gives a rational", "[[7 / 2]]", "3.5"},
        {"remainder", "[[7 % 2]]", "1"},
        {"division by 0 gives 0", "[[7 / 0]]", "0"},
        {"remainder by 0 gives 0", "[[7 % 0]]", "0"},
        {"a divisor that truncates to 0 gives 0", "[[7 % 0.5]]", "0"},
        {"power", "[[2 ^ 10]]", "1024"},
        {"the remainder has the sign of the left value", "[[-7 % 3]]", "-1"},
        {"and not of the right one", "[[5 % -3]]", "2"},
        {"INT_MIN % -1 gives 0", "[[-2147483648 % -1]]", "0"},
        {"INT_MIN % 7", "[[-2147483648 % 7]]", "-2"},
        {"booleans count as 1 and 0 here", "[[TRUE * 2]]", "2"},
        {"division by FALSE", "[[5 / FALSE]]", "0"},
        {"sums are rationals", "[[1 + 2]]", "3"},
        {"six decimals", "[[1 / 3]]", "0.333333"},
        {"precedence", "[[1 + 2 * 3]]", "7"},
        {"parentheses", "[[(1 + 2) * 3]]", "9"},
        {"one level for * ^ % /, left to right", "[[2 * 3 ^ 2]]", "36"},
        {"left-associative", "[[7 - 2 - 1]]", "4"},
        {"NULL + 5 stays NULL", "<[[NULL + 5]]>", "<>"},
        {"NULL + a text gives the text", "[[NULL + \"t\"]]", "t"},
        {"NULL + a date gives the date", "[[NULL + #1/2/2020#]]", "1/2/2020"},
        {"5 + NULL", "[[5 + NULL]]", "5"},
        {"NULL * 5 gives 0", "[[NULL * 5]]", "0"},
        {"a text plus a number appends it", "[[\"ab\" + 5]]", "ab5"},
        {"a text plus a date appends it", "[[\"on \" + #1/2/2020#]]", "on 1/2/2020"},
        {"a number plus a text", "[[5 + \"ab\"]]", "", "The \"+\" operator must be followed by a numeric value, not a string.",
         10},
        {"a text minus anything", "[[\"a\" - \"b\"]]", "", "The \"-\" operator cannot follow a string value.", 7},
        {"a boolean plus", "[[TRUE + 1]]", "", "The \"+\" operator cannot follow a Boolean value.", 8},
        {"plus a boolean", "[[1 + TRUE]]", "", "A Boolean value cannot follow the + operator.", 10},
        {"a text times", "[[\"a\" * 2]]", "", "The \"*\" operator can only follow a numeric value.", 7},
        {"times a text", "[[2 * \"a\"]]", "", "The \"*\" operator must be followed by a numeric value.", 9},
        {"an unsigned 64-bit value adds as a number", "[[1 + u]]", "3", nullptr, -1, {{"u", uint64_value(2)}}},
    });
}

TEST(QMergeExpression, Dates)
{
    run_cases({
        {"a date plus days", "[[#1/31/2020# + 1]]", "2/1/2020"},
        {"days between dates", "[[#3/1/2020# - #2/1/2020#]]", "29"},
        {"a date/time plus days is a date", "[[#1/31/2020 10:30# + 1]]", "2/1/2020"},
        {"a time plus days stays", "[[#10:30# + 1]]", "10:30:00"},
        {"days truncate toward zero", "[[#1/31/2020# - 1.9]]", "1/30/2020"},
        {"a difference with a time has no date", "[[#10:30# - #1/1/2020#]]", "-2147483648"},
        {"a negated difference stays an integer", "[[-(#3/1/2020# - #2/1/2020#)]]", "-29"},
        {"dates cannot be added", "[[#1/1/2020# + #1/2/2020#]]", "", "Dates cannot be added together.", 25},
        {"a date plus a text", "[[#1/31/2020# + \"x\"]]", "",
         "The \"+\" operator must be followed by a numeric value or another date.", 19},
        {"a date literal left open", "[[#1/2/2020]]", "", "Syntax error:  no closing '#' for date literal.", 2},
    });
}

TEST(QMergeExpression, Comparison)
{
    run_cases({
        {"NULL = NULL", "[[NULL = NULL]]", "1"},
        {"NULL < 5", "[[NULL < 5]]", "1"},
        {"NULL > 5", "[[NULL > 5]]", "1"},
        {"NULL <= 5", "[[NULL <= 5]]", "0"},
        {"NULL != 5", "[[NULL != 5]]", "1"},
        {"texts in byte order", "[[\"abc\" < \"abd\"]]", "1"},
        {"capitals sort first", "[[\"B\" < \"a\"]]", "1"},
        {"a prefix sorts first", "[[\"ab\" < \"abc\"]]", "1"},
        {"=< is <=", "[[2 =< 2]]", "1"},
        {"=> is >=", "[[3 => 4]]", "0"},
        {"!=", "[[1 != 1]]", "0"},
        {"a number on the left reads the right as a number", "[[5 = \"5.0\"]]", "1"},
        {"a text on the left reads the right as a text", "[[\"5.0\" = 5]]", "0"},
        {"texts of digits compare as texts", "[[\"10\" > \"9\"]]", "0"},
        {"numbers compare as numbers", "[[10 > 9]]", "1"},
        {"dates", "[[#1/2/2020# > #1/1/2020#]]", "1"},
        {"no chains", "[[1 < 2 < 3]]", "", "Syntax error:  no more characters were expected.", 8},
        {"== is no operator", "[[1 == 1]]", "", "Syntax error in tag.", 5},
    });
}

TEST(QMergeExpression, Logic)
{
    run_cases({
        {"and before or", "[[TRUE and FALSE or TRUE]]", "1"},
        {"keywords in any case", "[[TRUE AND TRUE]]", "1"},
        {"and after a number", "[[1 and TRUE]]", "", "The \"and\" keyword can only follow a Boolean value.", 4},
        {"and before a number", "[[TRUE and 1]]", "", "The \"and\" keyword must be followed by a Boolean value.", 12},
        {"or after a number", "[[1 or TRUE]]", "", "The \"or\" keyword can only follow a Boolean value.", 4},
        {"or before a number", "[[TRUE or 1]]", "", "The \"or\" keyword must be followed by a Boolean value.", 11},
        {"or needs a blank after it", "[[TRUE or(FALSE)]]", "", "Syntax error:  no more characters were expected.", 7},
        {"! negates", "[[!TRUE]]", "0"},
        {"! twice", "[[!!TRUE]]", "1"},
        {"! binds tightly", "[[!FALSE and TRUE]]", "1"},
        {"! needs a boolean", "[[!1]]", "", "Boolean expected after exclamation point.", 4},
    });
}

TEST(QMergeExpression, BothSidesOfOrAndAndRun)
{
    TestHost host;
    EXPECT_EQ(merge(host, "[[TRUE or calls()]]").text, "1");
    EXPECT_EQ(merge(host, "[[FALSE and calls()]]").text, "0");
    EXPECT_EQ(host.calls, 2);
}

TEST(QMergeExpression, PrimariesAndNames)
{
    run_cases({
        {"a leading point", "[[.5]]", "0.5"},
        {"a leading plus", "[[+3]]", "3"},
        {"a trailing point", "[[3.]]", "3"},
        {"a negative literal", "[[-2 + 5]]", "3"},
        {"a negative fraction", "[[-.5]]", "-0.5"},
        {"- before a name negates the whole rest", "[[-x + 5]]", "-7", nullptr, -1, {{"x", num(2)}}},
        {"- before a blank", "[[- 3]]", "-3"},
        {"- before a text", "[[-\"a\"]]", "", "Numeric value expected after minus sign.", 6},
        {"- before NULL", "[[-NULL]]", "", "Numeric value expected after minus sign.", 7},
        {"a dash name", "[[-Now-]]", "now", nullptr, -1, {{"-Now-", txt("now")}}},
        {"a braced name", "[[{Company Name}]]", "Acme", nullptr, -1, {{"Company Name", txt("Acme")}}},
        {"a braced name left open", "[[{x]]", "", "Syntax error in tag.", 2},
        {"CR", "[[CR]]", "\r\n"},
        {"names with high bytes", "[[\xE9t\xE9]]", "summer", nullptr, -1, {{"\xE9t\xE9", txt("summer")}}},
        {"names match case", "[[true]]", "",
         "Invalid variable in the Text Body: true\r\n\r\nCurrent variables: CR, TRUE, FALSE, NULL\r\n", 6},
        {"an unknown name", "[[x]]", "",
         "Invalid variable in the Text Body: x\r\n\r\nCurrent variables: CR, TRUE, FALSE, NULL\r\n", 3},
        {"an open parenthesis", "[[(1 + 2]]", "", "Right parenthesis expected.", 8},
        {"an operator without operand", "[[1 +]]", "", "Expression expected.", 5},
        {"a character that starts nothing", "[[@]]", "", "Syntax error in tag.", 2},
    });
}

TEST(QMergeExpression, Calls)
{
    run_cases({
        {"an unknown function", "[[nofunc(1)]]", "", "Unknown function: nofunc", 9},
        {"a blank before the parenthesis", "[[calls ()]]", "1"},
        {"two required", "[[pair(1, \"a\")]]", "1a"},
        {"too few", "[[pair(1)]]", "", "The pair() function expects 2 parameters.", 8},
        {"no comma", "[[pair(1 \"a\")]]", "", "Syntax error - comma expected.  The pair() function expects 2 parameters.",
         9},
        {"too many", "[[pair(1, \"a\", 3)]]", "",
         "Closing parenthesis ')' expected at end of function pair().  This function expects 2 parameters.", 13},
        {"a type test", "[[pair(\"a\", \"b\")]]", "", "Parameter #1 of the function pair() must be a number.", 10},
        {"NULL passes every type test", "<[[pair(NULL, NULL)]]>", "<>"},
        {"optional parameters: none given", "[[upto()]]", "", "The upto() function expects 1 parameters.", 7},
        {"optional parameters: one", "[[upto(1)]]", "1"},
        {"optional parameters: two", "[[upto(1, \"a\")]]", "2"},
        {"optional parameters are type-tested", "[[upto(1, 2)]]", "", "Parameter #2 of the function upto() must be a "
                                                                     "string.", 11},
        {"the unsigned 64-bit kind is no number", "[[upto(u)]]", "", "Parameter #1 of the function upto() must be a "
                                                                    "number.", 8, {{"u", uint64_value(1)}}},
        {"a repeated parameter: none given", "[[join()]]", "", "The join() function expects 1 parameters.", 7},
        {"a repeated parameter: one", "[[join(\"a\")]]", "a"},
        {"a repeated parameter: three", "[[join(\"a\", \"b\", \"c\")]]", "abc"},
        {"repeated parameters are type-tested", "[[join(\"a\", 1)]]", "", "Parameter #2 of the function join() must be a "
                                                                         "string.", 13},
        {"every kind of type", "[[typed(1, \"s\", #1/1/2020#, TRUE)]]", "1"},
        {"NULL for every kind", "[[typed(NULL, NULL, NULL, NULL)]]", "1"},
        {"a date parameter", "[[typed(1, \"s\", 1, TRUE)]]", "", "Parameter #3 of the function typed() must be a date.",
         17},
        {"a boolean parameter", "[[typed(1, \"s\", #1/1/2020#, 1)]]", "",
         "Parameter #4 of the function typed() must be a boolean.", 29},
        {"a variable by name", "[[var n = 1]][[bump(n)]][[n]]", "2"},
        {"a dash variable by name", "[[bump(-Now-)]][[-Now-]]", "2", nullptr, -1, {{"-Now-", num(1)}}},
        {"an unknown variable by name", "[[bump(zz)]]", "", "Unknown variable 'zz' used in parameter #1 to function "
                                                           "bump().", 9},
        {"a value where a name belongs", "[[bump(1)]]", "", "Syntax error - variable name expected for parameter #1 of "
                                                          "function bump().", 7},
        {"the variable's value is type-tested", "[[var s = \"x\"]][[bump(s)]]", "",
         "Parameter #1 of the function bump() must be a number.", 23},
        {"a failing handler: the error points behind the call", "a[[fail()]]", "", "fail() went wrong.", 9},
    });
}

} // namespace
