// The spam check of one message: scored afresh without the lines an
// earlier check wrote, a signature line for a text that does not parse, the
// result lines coloured by what they say and escaped, and an abort that
// shows nothing.

#include "client/spam_check.h"
#include "client/spam_pass.h"
#include "message/kx_spam.h"

#include "tests/client/support/client_world.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

namespace ostrel {
namespace {

using namespace kx;

std::string text_of(const String& s) { return std::string(s.data ? s.data : "", size_t(s.length > 0 ? s.length : 0)); }

const char k_message[] = "From: Ann <ann@example.org>\r\n"
                         "To: bob@example.net\r\n"
                         "Subject: Lunch\r\n"
                         "X-Keep: yes\r\n"
                         "%s"
                         "\r\n"
                         "Shall we meet at noon?\r\n";

String message_with(const char* extra)
{
    char text[1024];
    std::snprintf(text, sizeof text, k_message, extra);
    return String::from_cstr(text);
}

TEST(SpamCheck, OldSpamLinesAreRemovedBeforeScoring)
{
    SpamFilter scorer;
    scorer.settings_set(SpamSettings());
    for (const char* header : {"X-Spam-Result", "X-Keep"}) {
        SpamClause c;
        c.where = 12; // "Header exists"
        c.how = 0;
        c.text = String::from_cstr(header);
        c.score = header[2] == 'K' ? 5 : 77;
        scorer.clause_add(c);
    }
    const String fresh = message_with("");
    const String checked = message_with("X-Spam-Clause: 77; planted\r\n"
                                        "X-Spam-Result: Score of 500 is spam\r\n"
                                        "X-Spam-Quarantine: Score of 500\r\n");
    CrackedEmail parsed;
    ASSERT_TRUE(parsed.crack(checked));
    const SpamCheckOutcome a = spam_check_score(scorer, fresh, parsed);
    const SpamCheckOutcome b = spam_check_score(scorer, checked, parsed);
    EXPECT_EQ(a.score, b.score);
    EXPECT_EQ(a.verdict, b.verdict);
    const std::string result = text_of(b.result);
    EXPECT_NE(result.find("X-Keep"), std::string::npos) << result;
    EXPECT_EQ(result.find("planted"), std::string::npos) << result;
    EXPECT_EQ(result.find("500"), std::string::npos) << result;
    EXPECT_EQ(result.find("; Header exists is exactly \"X-Spam-Result\""), std::string::npos) << result;
}

TEST(SpamCheck, AnUnparsableTextGetsSignatureCode12)
{
    SpamFilter scorer;
    scorer.settings_set(SpamSettings());
    CrackedEmail parsed;
    const SpamCheckOutcome o = spam_check_score(scorer, String(), parsed);
    EXPECT_NE(text_of(o.result).find("X-Spam-Signature: 0; code 12, "), std::string::npos) << text_of(o.result);
    // An unsigned message gets none.
    const String plain = message_with("");
    ASSERT_TRUE(parsed.crack(plain));
    EXPECT_EQ(text_of(spam_check_score(scorer, plain, parsed).result).find("X-Spam-Signature"), std::string::npos);
}

TEST(SpamCheck, EachLineKindHasItsColour)
{
    struct Case {
        const char* line;
        const char* colour;
    };
    const Case cases[] = {
        {"X-Spam-Result: Sender ann@example.org is trusted", "008000"},
        {"X-Spam-Clause: -20; DKIM verify passed", "008000"},
        {"X-Spam-Clause: 0; Subject: header contains text \"x\"", "909000"},
        {"X-Spam-Clause: 40; Body contains text \"viagra\"", "800000"},
        {"X-Spam-Clause: host not blacklisted", "008000"},
        {"X-Spam-Clause: anything else", "000000"},
        {"X-Spam-Signature: 0; code 0, The message's signature is valid.", "008000"},
        {"X-Spam-Signature: 0; code 7, The signature is invalid.", "800000"},
        {"X-Spam-Result: Score of 0 is below the threshold", "909000"},
        {"X-Spam-Result: Score of -15 is below the threshold", "008000"},
        {"X-Spam-Result: Score of 120 is spam", "800000"},
        {"X-Spam-Quarantine: Score of 30", "909000"},
        {"X-Spam-Initial: 0", "000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string html = text_of(spam_result_html(String::from_cstr(c.line)));
        EXPECT_EQ(html.rfind(std::string("<div style=\"color: #") + c.colour + "\">", 0), 0u) << html;
    }
}

TEST(SpamCheck, LinesAreCutAtEveryBreakAndEscaped)
{
    const String result = String::from_cstr("a <b> & \"c\"\r\nX-Spam-Clause: 5; x\n\rsecond\rthird\nlast");
    const std::string html = text_of(spam_result_html(result));
    EXPECT_EQ(html, "<div style=\"color: #000000\">a &lt;b&gt; &amp; &quot;c&quot;</div>\r\n"
                    "<div style=\"color: #800000\">X-Spam-Clause: 5; x</div>\r\n"
                    "<div style=\"color: #000000\">second</div>\r\n"
                    "<div style=\"color: #000000\">third</div>\r\n"
                    "<div style=\"color: #000000\">last</div>\r\n");
    EXPECT_EQ(text_of(spam_result_html(String())), "");
    // A byte of the code page as its character's reference, a control left out.
    EXPECT_EQ(text_of(spam_result_html(String::from_cstr("caf\xE9\x01"))), "<div style=\"color: #000000\">caf&#233;</div>\r\n");
}

// The whole check on the GUI thread: the verdict reaches the window once,
// and an abort taken while the worker runs shows nothing. The worker is held
// in the verdict hook, with its verdict made and not yet in, while the GUI's
// abort hook answers, so the order of abort and verdict is the case's and
// not the machine's.
SpamCheckOutcome g_last;
int g_shows = 0;
void record_show(WindowBase*, const SpamCheckOutcome& o)
{
    g_last = o;
    ++g_shows;
}

// Where the worker stands: in the verdict hook (held), let go (released),
// past the hook (left); how often a verdict was made and the abort asked.
struct VerdictLatch {
    std::mutex lock;
    std::condition_variable changed;
    bool hold = false;
    bool held = false;
    bool released = false;
    bool left = false;
    int verdicts = 0;
    int abort_asks = 0;
    bool timed_out = false;

    void reset()
    {
        std::lock_guard<std::mutex> g(lock);
        hold = false;
        held = released = left = timed_out = false;
        verdicts = abort_asks = 0;
    }
    void hold_set()
    {
        std::lock_guard<std::mutex> g(lock);
        hold = true;
    }
    // Waits (bounded) until the state says so; false when it never did.
    template <class Pred> bool wait(std::unique_lock<std::mutex>& g, Pred pred)
    {
        if (changed.wait_for(g, std::chrono::seconds(60), pred))
            return true;
        timed_out = true;
        return false;
    }
    void release()
    {
        std::lock_guard<std::mutex> g(lock);
        released = true;
        changed.notify_all();
    }
    bool wait_left()
    {
        std::unique_lock<std::mutex> g(lock);
        return wait(g, [this] { return left; });
    }
    // No worker stands in the hook any more.
    bool wait_none_held()
    {
        std::unique_lock<std::mutex> g(lock);
        return wait(g, [this] { return !held || left; });
    }
};
VerdictLatch g_latch;

// On the worker: the verdict is made; a held worker waits to be let go.
void verdict_reached()
{
    std::unique_lock<std::mutex> g(g_latch.lock);
    ++g_latch.verdicts;
    if (g_latch.hold) {
        g_latch.held = true;
        g_latch.changed.notify_all();
        (void)g_latch.wait(g, [] { return g_latch.released; });
    }
    g_latch.left = true;
    g_latch.changed.notify_all();
}

// On the GUI thread after a pump: the button is pressed once the worker
// holds its verdict (the verdict is on its way)...
bool abort_while_the_verdict_is_held()
{
    std::unique_lock<std::mutex> g(g_latch.lock);
    ++g_latch.abort_asks;
    (void)g_latch.wait(g, [] { return g_latch.held; });
    return true;
}
// ...or, the GUI waiting, the held worker is let go and the button pressed
// once the worker is past the hook, its finished flag set or about to be:
// the verdict comes in during the pump that takes the abort.
bool abort_after_the_verdict()
{
    std::unique_lock<std::mutex> g(g_latch.lock);
    ++g_latch.abort_asks;
    (void)g_latch.wait(g, [] { return g_latch.held; });
    g_latch.released = true;
    g_latch.changed.notify_all();
    (void)g_latch.wait(g, [] { return g_latch.left; });
    return true;
}

class SpamCheckRunTest : public ::testing::Test {
protected:
    client_test::ClientWorld world;
    SpamCheckShowFn show_before = nullptr;
    SpamCheckAbortFn abort_before = nullptr;
    SpamCheckVerdictFn verdict_before = nullptr;
    String text;
    CrackedEmail parsed;

    void SetUp() override
    {
        g_latch.reset();
        spam_scorer().settings_set(SpamSettings());
        show_before = spam_check_show_set(record_show);
        abort_before = spam_check_abort_set(nullptr);
        verdict_before = spam_check_verdict_hook_set(verdict_reached);
        text = message_with("X-Spam-Result: Score of 500 is spam\r\n");
        ASSERT_TRUE(parsed.crack(text));
        g_shows = 0;
        g_last = SpamCheckOutcome();
    }
    void TearDown() override
    {
        // A held worker is let go and seen past the hook before the hooks go.
        g_latch.release();
        EXPECT_TRUE(g_latch.wait_none_held());
        spam_check_abort_set(abort_before);
        spam_check_verdict_hook_set(verdict_before);
        spam_check_show_set(show_before);
    }
};

TEST_F(SpamCheckRunTest, TheVerdictIsShownOnce)
{
    spam_check_run(nullptr, parsed, text, nullptr);
    EXPECT_EQ(g_shows, 1);
    EXPECT_EQ(g_latch.verdicts, 1);
    EXPECT_EQ(text_of(g_last.result).find("500"), std::string::npos);
    EXPECT_NE(text_of(g_last.result).find("X-Spam-Result: Score of "), std::string::npos) << text_of(g_last.result);
    // No trailing break is left for the window.
    ASSERT_GT(g_last.result.length, 0);
    EXPECT_NE(g_last.result.data[g_last.result.length - 1], '\n');
}

TEST_F(SpamCheckRunTest, AnAbortWhileTheVerdictIsOnItsWayShowsNothing)
{
    g_latch.hold_set();
    spam_check_abort_set(abort_while_the_verdict_is_held);
    spam_check_run(nullptr, parsed, text, nullptr);
    EXPECT_EQ(g_shows, 0);
    {
        std::lock_guard<std::mutex> g(g_latch.lock);
        EXPECT_FALSE(g_latch.timed_out);
        EXPECT_EQ(g_latch.verdicts, 1);
        EXPECT_GE(g_latch.abort_asks, 1);
        // The check ended with its worker still holding the verdict: the
        // abort did not wait for it.
        EXPECT_TRUE(g_latch.held);
        EXPECT_FALSE(g_latch.left);
    }
    // Let go, the worker finishes on its own and still nothing is shown.
    g_latch.release();
    EXPECT_TRUE(g_latch.wait_left());
    EXPECT_EQ(g_shows, 0);
}

TEST_F(SpamCheckRunTest, AnAbortInThePumpThatTheVerdictArrivesInShowsNothing)
{
    g_latch.hold_set();
    spam_check_abort_set(abort_after_the_verdict);
    spam_check_run(nullptr, parsed, text, nullptr);
    EXPECT_EQ(g_shows, 0);
    std::lock_guard<std::mutex> g(g_latch.lock);
    EXPECT_FALSE(g_latch.timed_out);
    EXPECT_EQ(g_latch.verdicts, 1);
    EXPECT_EQ(g_latch.abort_asks, 1);
}

} // namespace
} // namespace ostrel
