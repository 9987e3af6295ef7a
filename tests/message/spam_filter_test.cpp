/*
 * Checks the rule tables a spam filter holds and the reading of settings and rules from a page of
 * key texts. Texts are parsed into curses, scores, blacklists and trusted senders, and the tests
 * look at the result through counts, copies and lookups. A run takes a snapshot of the tables,
 * which must stay unchanged when the filter is edited afterwards. The page is a plain map behind a
 * callback, so a key that is absent can be told from one with a value.
 */
#include "message/kx_spam.h"

#include "tests/support/string_text.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace kx;

using test_world::s8;
using test_world::str;

namespace {

// Reads the scores through the filter's getter and copies them, so that a whole list can be
// compared in one expectation.
std::vector<int> scores_of(const SpamFilter& f)
{
    const Vector<int32_t> v = f.curse_scores_get();
    std::vector<int> out;
    for (int i = 0; i < v.count; i++)
        out.push_back(*v.at(i));
    return out;
}

TEST(SpamFilterRules, CurseScores)
{
    SpamFilter f;
    // A new filter already has these three scores before any text is set.
    EXPECT_EQ(scores_of(f), (std::vector<int>{25, 30, 45}));
    struct Case {
        const char* text;
        std::vector<int> expected;
    };
    // Anything that is not part of a number separates numbers, so "7x8" gives 7 and 8. A sign with
    // no digit after it counts as 0: "25 - 30" gives 25, 0, 30, and in "+-5" the plus gives 0
    // before -5. A text without numbers falls back to the single score 10, and a value too large
    // for 32 bits is held at 2147483647.
    const Case k_cases[] = {
        {"no numbers here", {10}},
        {"", {10}},
        {"5, -3, 7x8", {5, -3, 7, 8}},
        {"25 - 30", {25, 0, 30}},
        {"+-5", {0, -5}},
        {"99999999999", {2147483647}},
    };
    for (const Case& c : k_cases) {
        f.curse_scores_set(s8(c.text));
        EXPECT_EQ(scores_of(f), c.expected) << c.text;
    }
}

TEST(SpamFilterRules, Blacklists)
{
    SpamFilter f;
    // The length 56 is given because the text contains a NUL, at which a plain C string would end.
    // Semicolon, comma, blank, line break and NUL all separate names; the repeated a.example is
    // kept once, at its first place.
    f.blacklists_set(s8(std::string("a.example; b.example,,a.example\r\n  c.example \0d.example\n", 56)));
    const Vector<String> v = f.blacklists_get();
    std::vector<std::string> names;
    for (int i = 0; i < v.count; i++)
        names.push_back(str(*v.at(i)));
    EXPECT_EQ(names, (std::vector<std::string>{"a.example", "b.example", "c.example", "d.example"}));
    f.blacklists_clear();
    EXPECT_EQ(f.blacklists_get().count, 0);
}

TEST(SpamFilterRules, CursesNormalisedAndShortOnesIgnored)
{
    SpamFilter f;
    // Blanks inside an entry are removed, not treated as separators, so "C @ $ H" is one word;
    // line breaks and the NUL end an entry. The explicit length 37 keeps the "xyz" after the NUL.
    f.curses_set(s8(std::string("C @ $ H\r\na b\n\nV1agra\r\nfree  money\0xyz", 37)));
    // "cash", "viagra" (folded), "freemoney", "xyz"; "ab" is too short.
    EXPECT_EQ(f.curse_count(), 4);
    // Scores survive a new curse list, and the list survives new scores.
    f.curse_scores_set(s8("1 2"));
    EXPECT_EQ(f.curse_count(), 4);
    f.curses_set(s8("only"));
    EXPECT_EQ(scores_of(f), (std::vector<int>{1, 2}));
    EXPECT_EQ(f.curse_count(), 1);

    SpamRun run;
    f.snapshot_take(run);
    String text = s8("Get 0NLY today");
    // The message text must go through the same folding as the curses before the search: only then
    // does "0NLY" equal the stored "only".
    spam_text_normalize(text, false);
    int position = 0;
    ASSERT_NE(run.curses->tree->find_next(text.data, text.length, nullptr, &position), nullptr);
    f.curses_clear();
    EXPECT_EQ(f.curse_count(), 0);
    // The run keeps the tree it took.
    EXPECT_EQ(run.curses->tree->entry_count, 1);
}

TEST(SpamFilterRules, TrustedSenders)
{
    SpamFilter f;
    // Commas and semicolons both separate entries, and "not an address" is dropped without
    // spoiling the others, which leaves three.
    f.trusted_set(s8("Ann <ann@Example.COM>; bob@example.org, not an address, *@friends.example"));
    // "*@friends.example" reads as an address ('*' may stand in a local
    // part), and as a key it trusts the domain.
    EXPECT_EQ(f.trusted_count(), 3);
    EXPECT_TRUE(f.is_trusted("x@sub.friends.example"));
    EXPECT_TRUE(f.is_trusted("ANN@example.com"));
    EXPECT_TRUE(f.is_trusted("\"Bob B\" <Bob@Example.Org>"));
    EXPECT_FALSE(f.is_trusted("carol@example.com"));
    EXPECT_FALSE(f.is_trusted(""));
    EXPECT_FALSE(f.is_trusted("no address"));

    // A domain entry trusts the domain and its subdomains, not a domain that
    // merely begins with its labels.
    EXPECT_TRUE(f.trusted_domain_add("Someone <someone@Partner.Example>"));
    EXPECT_FALSE(f.trusted_domain_add("other@partner.example"));
    EXPECT_FALSE(f.trusted_domain_add("not an address"));
    struct Case {
        const char* sender;
        bool trusted;
    };
    // Trust runs downwards only: a.b.partner.example is covered by partner.example, but its parent
    // "example" is not.
    static const Case k_cases[] = {
        {"x@partner.example", true},
        {"Sales <x@MAIL.Partner.EXAMPLE>", true},
        {"x@a.b.partner.example", true},
        {"x@partner.example.evil.test", false},
        {"x@notpartner.example", false},
        {"x@example", false},
        {"x@[10.0.0.1]", false},
    };
    for (const Case& c : k_cases)
        EXPECT_EQ(f.is_trusted(c.sender), c.trusted) << c.sender;

    // Rebuilding from text drops the domain entries the text lacks.
    f.trusted_set(s8("ann@example.com"));
    EXPECT_FALSE(f.is_trusted("x@partner.example"));

    // An empty list trusts nobody until a domain is added.
    f.trusted_set(String());
    EXPECT_EQ(f.trusted_count(), 0);
    EXPECT_FALSE(f.is_trusted("ann@example.com"));
    EXPECT_TRUE(f.trusted_domain_add("ann@example.com"));
    EXPECT_TRUE(f.is_trusted("zed@example.com"));

    f.trusted_clear();
    EXPECT_FALSE(f.is_trusted("zed@example.com"));
    // A cleared table takes a domain again.
    EXPECT_TRUE(f.trusted_domain_add("zed@example.com"));
}

TEST(SpamFilterRules, ClausesAndHits)
{
    SpamFilter f;
    SpamClause c;
    c.where = 4;
    c.how = 2;
    c.text = s8("free");
    c.score = 30;
    f.clause_add(c);
    SpamRun before;
    // Taken between the two additions, so this snapshot must keep showing one clause while the
    // filter goes on to hold two.
    f.snapshot_take(before);
    f.clause_add(c);
    EXPECT_EQ(f.clause_count(), 2);
    // A snapshot is not changed by later edits.
    EXPECT_EQ(before.clauses->count, 1);

    f.hit_record(1);
    f.hit_record(0);
    f.hit_record(1);
    List<int> out;
    // The 99 is there to be thrown away: hits_take replaces what the list held. Recorded hits keep
    // their order and their repeats, hence 1, 0, 1, and taking them empties the filter's record.
    out.add(99);
    f.hits_take(out);
    std::vector<int> got;
    IterState s;
    for (int* q = out.iter_first(s); q; q = out.iter_next(s))
        got.push_back(*q);
    EXPECT_EQ(got, (std::vector<int>{1, 0, 1}));
    List<int> again;
    f.hits_take(again);
    EXPECT_EQ(again.count, 0);

    f.rules_clear();
    EXPECT_EQ(f.clause_count(), 0);
    EXPECT_EQ(f.curse_count(), 0);
}

// The settings page's values as a table of key texts.
bool page_get(const char* key, String& out, void* data)
{
    // The untyped pointer is the map each test passes along with this callback, so it must be a
    // map of exactly this type.
    const auto& page = *static_cast<const std::map<std::string, std::string>*>(data);
    auto it = page.find(key);
    // False means the key is not on the page, which lets the reader keep its default; an empty
    // value would still return true.
    if (it == page.end())
        return false;
    out = s8(it->second);
    return true;
}

TEST(SpamSettingsRead, PageRules)
{
    // Several values sit beside a switch that overrides them: Base64Penalty is 12 but
    // PenalizeBase64 is 0, so the penalty reads as 0, and the threshold of 40 gives way to the
    // largest int because UseQuarantine is 0. A SpamThreshold of 0 reads as 100.
    std::map<std::string, std::string> page = {
        {"SpamThreshold", "0"},          {"UseQuarantine", "0"},     {"QuarantineThreshold", "40"},
        {"PenalizeBadDate", "1"},        {"BadDatePenalty", "33"},   {"PenalizeBase64", "0"},
        {"Base64Penalty", "12"},         {"DK_Tested", "1"},         {"DK_Award", "-5"},
        {"DK_Penalty", "40"},            {"DKIM_Tested", "0"},       {"DKIM_Award", "30"},
        {"SymbolThreshold", "50"},       {"PenalizeSymbols", "0"},   {"RoutingBlacklisting", "0"},
        {"LinkBlacklisting", "1"},       {"LinkBlacklistPenalty", "70"},
        {"RestrictedAttachments2", "*.EXE;*.SCR"},
    };
    SpamSettings s;
    spam_settings_read(s, page_get, &page);
    EXPECT_EQ(s.spam_threshold, 100);
    EXPECT_EQ(s.quarantine_threshold, 2147483647);
    EXPECT_EQ(s.bad_date_penalty, 33);
    EXPECT_EQ(s.base64_penalty, 0);
    EXPECT_EQ(s.dk_award, 0); // never below 0
    EXPECT_EQ(s.dk_penalty, 40);
    EXPECT_EQ(s.dkim_award, 0); // not tested
    EXPECT_EQ(s.dkim_penalty, 0);
    EXPECT_EQ(s.symbol_threshold, 50);
    EXPECT_FALSE(s.penalize_symbols);
    EXPECT_EQ(s.route_blacklist_penalty, 0);
    EXPECT_EQ(s.link_blacklist_penalty, 70);
    EXPECT_EQ(str(s.restricted_attachments), "*.EXE;*.SCR");
    // What the page does not hold keeps its default.
    EXPECT_EQ(s.illegal_link_penalty, 75);

    // The same threshold of 40 now takes effect because the switch is on, and a non-zero
    // SpamThreshold is used as given. A fresh settings object keeps the first page's values out.
    page = {{"SpamThreshold", "150"}, {"UseQuarantine", "1"}, {"QuarantineThreshold", "40"}};
    SpamSettings t;
    spam_settings_read(t, page_get, &page);
    EXPECT_EQ(t.spam_threshold, 150);
    EXPECT_EQ(t.quarantine_threshold, 40);
}

} // namespace

namespace {

TEST(SpamSettingsRead, RuleTexts)
{
    SpamFilter f;
    // Set beforehand so that the count at the end shows whether reading a page without a "Curses"
    // key leaves the list alone.
    f.curses_set(s8("kept"));
    std::map<std::string, std::string> page = {
        {"Blacklists", "bl.example"}, {"CurseScore", "7"}, {"Friends", "ann@example.com"}};
    spam_rules_read(f, page_get, &page);
    EXPECT_EQ(f.blacklists_get().count, 1);
    EXPECT_EQ(scores_of(f), (std::vector<int>{7}));
    EXPECT_TRUE(f.is_trusted("ann@example.com"));
    // "Curses" was not on the page: the list stays.
    EXPECT_EQ(f.curse_count(), 1);
}

} // namespace
