// The bounds of a run: loop turns, the nesting of runs and of expressions,
// the run time on a fake clock, and the size of texts. Each ends the run
// with an ordinary error, leaves the text unmerged and the interpreter
// usable for the next run.

#include "qmerge_test_host.h"

#include "tests/support/file_text.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <string>

using namespace qmerge_test;

namespace {

// The run failed with message at position, left its text, and the
// interpreter merges the next text as usual.
void expect_limit(TestHost& host, const std::string& tmpl, const std::string& message, int position)
{
    const Merged m = merge(host, tmpl);
    EXPECT_EQ(m.status, QM_ERROR);
    EXPECT_EQ(m.message, message);
    EXPECT_EQ(m.position, position);
    EXPECT_EQ(m.text, tmpl);
    EXPECT_EQ(host.scopes.count, 1);
    EXPECT_EQ(merge(host, "a[[1 + 1]]b").text, "a2b") << "the interpreter is usable afterwards";
}

TEST(QMergeLimits, Defaults)
{
    const QMergeLimits limits;
    EXPECT_EQ(limits.loop_turns, 1000000);
    EXPECT_EQ(limits.nesting_depth, 100);
    EXPECT_EQ(limits.time_ms, 0);
    EXPECT_EQ(limits.text_bytes, 64 * 1024 * 1024);
}

TEST(QMergeLimits, AnEndlessWhileEndsAtTheLoopLimit)
{
    TestHost host;
    expect_limit(host, "[[WHILE TRUE]][[ENDW]]", "Loop limit reached: a [[WHILE]] or [[DO]] ran 1000000 times.", 20);
}

TEST(QMergeLimits, LoopTurnsCountOverTheWholeRun)
{
    TestHost host;
    host.limits.loop_turns = 10;
    expect_limit(host, "x[[DO]][[WHILE TRUE]]", "Loop limit reached: a [[WHILE]] or [[DO]] ran 10 times.", 19);
    // Five outer turns, each calling a function whose loop turns five
    // times: 30 turns in one run.
    const std::string nested = "[[function Void f()]][[var i = 0]][[WHILE i < 5]][[let i += 1]][[ENDW]][[endf]]"
                               "[[var k = 0]][[WHILE k < 5]][[f()]][[let k += 1]][[ENDW]]done";
    host.limits.loop_turns = 30;
    EXPECT_EQ(merge(host, nested).text, "done");
    EXPECT_EQ(merge(host, nested).text, "done") << "the count starts again with each run";
    host.limits.loop_turns = 29;
    EXPECT_EQ(merge(host, nested).message, "Loop limit reached: a [[WHILE]] or [[DO]] ran 29 times.");
}

TEST(QMergeLimits, ASelfCallingFunctionEndsAtTheNestingLimit)
{
    TestHost host;
    expect_limit(host, "[[function Number f(Number n)]][[f(n + 1)]][[endf]][[f(1)]]",
                 "Nesting limit reached: templates and functions nested more than 100 deep.", 57);

    // Exactly the limit's number of runs nest inside the outermost one.
    const std::string counting = "[[var d = 0]][[function Void f()]][[let d += 1]][[f()]][[endf]][[f()]]";
    const struct {
        int limit;
        int runs;
        int reported;
    } cases[] = {{100, 100, 100}, {3, 3, 3}, {0, 0, 0}, {1000, 100, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        host.limits.nesting_depth = c.limit;
        const Merged m = merge(host, counting);
        EXPECT_EQ(m.status, QM_ERROR);
        EXPECT_EQ(m.message, "Nesting limit reached: templates and functions nested more than " +
                                 std::to_string(c.reported) + " deep.");
        EXPECT_EQ(host.variable_find("d")->as_int(), c.runs);
    }
}

TEST(QMergeLimits, DeepExpressionsEndAtTheirOwnLimit)
{
    TestHost host;
    const std::string message = "Nesting limit reached: an expression nested more than 200 levels deep.";
    const auto nested = [](int n) { return "[[" + std::string(n, '(') + "1" + std::string(n, ')') + "]]"; };
    EXPECT_EQ(merge(host, nested(199)).text, "1");
    expect_limit(host, nested(200), message, 202);
    expect_limit(host, "[[" + std::string(2000, '!') + "TRUE]]", message, 202);
    std::string minus = "[[";
    for (int i = 0; i < 1000; ++i)
        minus += "- ";
    expect_limit(host, minus + "1]]", message, 401);
}

// echo(echo(...echo(n)...)), n calls deep.
std::string echo_chain(int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += "echo(";
    s += "n";
    return s + std::string(static_cast<size_t>(n), ')');
}

// The deepest stack the bounds allow: 100 runs nested inside each other,
// and at the bottom calls nested in calls up to the expression bound.
// Calls stack the most per level, so this must run to its end.
TEST(QMergeLimits, TheDeepestNestingTheBoundsAllowFitsTheStack)
{
    TestHost host;
    const auto tmpl = [](int calls) {
        return "[[function Number f(Number n)]][[IF n < 100]][[f(n + 1)]][[ELSE]][[" + echo_chain(calls) +
               "]][[ENDIF]][[endf]][[f(1)]]";
    };
    Merged m = merge(host, tmpl(99));
    EXPECT_EQ(m.status, QM_OK) << m.message;
    EXPECT_EQ(m.text, "100");
    m = merge(host, tmpl(100));
    EXPECT_EQ(m.message, "Nesting limit reached: an expression nested more than 200 levels deep.");
}

TEST(QMergeLimits, ADoublingTextEndsAtTheSizeLimit)
{
    TestHost host;
    expect_limit(host, "[[var s = \"x\"]][[WHILE TRUE]][[let s += s]][[ENDW]]",
                 "Size limit reached: a text grew beyond 67108864 bytes.", 41);
    host.limits.text_bytes = 1000;
    expect_limit(host, "[[var s = \"x\"]][[WHILE TRUE]][[let s = s + s]][[ENDW]]",
                 "Size limit reached: a text grew beyond 1000 bytes.", 44);
}

TEST(QMergeLimits, TheOutputAndEveryTextValueAreBounded)
{
    TestHost host;
    host.limits.text_bytes = 8;
    const std::string message = "Size limit reached: a text grew beyond 8 bytes.";
    EXPECT_EQ(merge(host, "12345678").text, "12345678") << "up to the bound";
    expect_limit(host, "123456789", message, 0);
    expect_limit(host, "1234[[\"56789\"]]", message, 13);
    expect_limit(host, "[[big(9)]]", message, 8);
    expect_limit(host, "[[function String f()]]123456789[[endf]][[f()]]", message, 45);
    expect_limit(host, "[[var i = 0]][[WHILE i < 9]][[i]][[let i += 1]][[ENDW]]", message, 31);

    const std::string folder = test_world::temp_folder("qm_limits");
    ASSERT_FALSE(folder.empty());
    test_world::write_file(folder + "/nine.txt", "123456789");
    host.bind({{"path", txt((folder + "/nine.txt").c_str())}});
    expect_limit(host, "[[inject path]]", message, 13);
}

// The text of every variable of every scope, counted apart from the
// interpreter.
int64_t variables_text(const TestHost& host)
{
    int64_t n = 0;
    for (int i = 0; i < host.scopes.count; ++i)
        for (auto* b = host.scopes.at(i)->oldest; b; b = b->next)
            n += b->value.text.length;
    return n;
}

// Each text stays below text_bytes; what the run holds at once is bounded
// in all, however it holds it: at every level of a function calling
// itself (its argument, its parameter, its own variable), in many
// variables side by side, in the left side of an operator waiting for a
// call, or in the output of the runs that wait for the one nested in them.
TEST(QMergeLimits, TheTextHeldAtOnceIsBoundedInAll)
{
    EXPECT_EQ(QMergeLimits().live_text_bytes, 4LL * 64 * 1024 * 1024);
    const std::string message = "Size limit reached: the texts held at once grew beyond 5000 bytes.";
    const std::string literal(900, 'x');
    const struct {
        const char* note;
        std::string tmpl;
    } rows[] = {
        {"a function calling itself with a text",
         "[[function Void f(Number n, String s)]][[var t = s + \".\"]][[IF n > 0]][[f(n - 1, t)]][[ENDIF]][[endf]]"
         "[[f(20, big(900))]]"},
        {"variables side by side",
         "[[var a = big(900)]][[var b = big(900)]][[var c = big(900)]][[var d = big(900)]][[var e = big(900)]]"
         "[[var f = big(900)]]"},
        {"the left side of a comparison while a call runs",
         "[[function Boolean g(Number n)]][[IF n > 0]][[big(900) = g(n - 1)]][[ELSE]]TRUE[[ENDIF]][[endf]]"
         "[[g(20)]]"},
        {"the left side of a sum while a call runs",
         "[[function String g(Number n)]][[IF n > 0]][[var x = big(900) + g(n - 1)]][[ENDIF]][[endf]][[g(20)]]"},
        {"the output of the runs that wait", "[[function Void g(Number n)]]" + literal +
                                                 "[[IF n > 0]][[g(n - 1)]][[ENDIF]][[endf]][[g(20)]]"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.note);
        TestHost host;
        host.limits.text_bytes = 1000;
        const Merged free_run = merge(host, r.tmpl);
        EXPECT_EQ(free_run.status, QM_OK) << free_run.message;
        EXPECT_GT(host.live_text_peak(), 5000) << "the same run holds more without the bound";

        TestHost bounded;
        bounded.limits.text_bytes = 1000;
        bounded.limits.live_text_bytes = 5000;
        const Merged m = merge(bounded, r.tmpl);
        EXPECT_EQ(m.status, QM_ERROR);
        EXPECT_EQ(m.message, message);
        EXPECT_EQ(m.text, r.tmpl);
        EXPECT_LE(bounded.live_text_peak(), 5000);
        EXPECT_GT(bounded.live_text_peak(), 5000 - 1000) << "counted up to the bound";
        EXPECT_EQ(merge(bounded, "a[[1 + 1]]b").text, "a2b") << "the interpreter is usable afterwards";
        EXPECT_EQ(bounded.live_text(), variables_text(bounded)) << "only the variables are held between runs";
    }
}

// The count follows the variables as runs and hosts change them, and
// nothing a run held stays counted once it is over.
TEST(QMergeLimits, TheTextHeldFollowsTheVariables)
{
    TestHost host;
    EXPECT_EQ(host.live_text(), variables_text(host));
    host.bind({{"s", txt("12345")}});
    const std::vector<std::string> runs = {
        "[[var t = s + s]]",
        "[[let s = \"1\"]]",
        "[[let t += big(50)]]",
        "[[function String f(String a)]][[var local = a + a]][[a]][[endf]][[f(big(40))]]",
        "[[bump(-s-)]]",
        "[[var u = \"x\"]][[fail()]]",
    };
    for (const std::string& r : runs) {
        SCOPED_TRACE(r);
        (void)merge(host, r);
        EXPECT_EQ(host.live_text(), variables_text(host));
    }
    String taken;
    ASSERT_FALSE(host.message_take(taken));
    host.bind({{"Message", txt("a message")}});
    ASSERT_TRUE(host.message_take(taken));
    EXPECT_EQ(host.live_text(), variables_text(host)) << "a text taken out is no longer held";
}

TEST(QMergeLimits, AFakeClockPastTheBudgetEndsTheRun)
{
    TestHost host;
    host.limits.time_ms = 50;
    host.step = 10; // every reading of the clock moves it by 10 ms
    // The run starts at one reading; each statement reads it again, so the
    // sixth statement is the first past 50 ms.
    expect_limit(host, "[[1]][[2]][[3]][[4]][[5]][[6]][[7]]", "Time limit reached: the merge ran longer than 50 ms.", 27);
    expect_limit(host, "[[WHILE TRUE]][[ENDW]]", "Time limit reached: the merge ran longer than 50 ms.", 20);
    // The clock frozen: no budget runs out.
    host.step = 0;
    host.limits.loop_turns = 1000;
    EXPECT_EQ(merge(host, "[[var i = 0]][[WHILE i < 900]][[let i += 1]][[ENDW]][[i]]").text, "900");
    // No budget: the clock is not even read.
    host.limits.time_ms = 0;
    host.step = 1000000;
    const uint32_t before = host.now;
    EXPECT_EQ(merge(host, "[[1]][[2]]").text, "12");
    EXPECT_EQ(host.now, before);
}

} // namespace
