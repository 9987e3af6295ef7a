// The spam check of one message: scored afresh without the lines an
// earlier check wrote, a signature line for a text that does not parse, the
// result lines coloured by what they say and escaped, and an abort that
// shows nothing.

#include "client/spam_check.h"
#include "client/spam_pass.h"
#include "message/kx_spam.h"

#include "tests/client/support/client_world.h"

#include <gtest/gtest.h>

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

// The whole check on the GUI thread: the verdict reaches the window, and an
// abort before the worker ends shows nothing.
SpamCheckOutcome g_last;
int g_shows = 0;
void record_show(WindowBase*, const SpamCheckOutcome& o)
{
    g_last = o;
    ++g_shows;
}
bool abort_at_once() { return true; }

class SpamCheckRunTest : public ::testing::Test {
protected:
    client_test::ClientWorld world;
};

TEST_F(SpamCheckRunTest, TheVerdictIsShownAndAnAbortShowsNothing)
{
    spam_scorer().settings_set(SpamSettings());
    const SpamCheckShowFn before = spam_check_show_set(record_show);
    const String text = message_with("X-Spam-Result: Score of 500 is spam\r\n");
    CrackedEmail parsed;
    ASSERT_TRUE(parsed.crack(text));
    g_shows = 0;
    spam_check_run(nullptr, parsed, text, nullptr);
    EXPECT_EQ(g_shows, 1);
    EXPECT_EQ(text_of(g_last.result).find("500"), std::string::npos);
    EXPECT_NE(text_of(g_last.result).find("X-Spam-Result: Score of "), std::string::npos) << text_of(g_last.result);
    // No trailing break is left for the window.
    ASSERT_GT(g_last.result.length, 0);
    EXPECT_NE(g_last.result.data[g_last.result.length - 1], '\n');
    const SpamCheckAbortFn abort_before = spam_check_abort_set(abort_at_once);
    spam_check_run(nullptr, parsed, text, nullptr);
    EXPECT_EQ(g_shows, 1);
    spam_check_abort_set(abort_before);
    spam_check_show_set(before);
}

} // namespace
} // namespace ostrel
