// Spam clauses: the code names, reading a clause table row, the field lists
// a message gives, host-list normalising and the clause test's matching and
// header lines.

#include "message/kx_spam_clause.h"

#include "message/kx_cracked_email.h"
#include "message/kx_spam.h"

#include "tests/support/string_text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace kx;

using test_world::s8;
using test_world::str;

namespace {

// A message with the given header lines and a plain-text body.
std::string plain(const std::string& headers, const std::string& body)
{
    // The headers must already end in CRLF, because the MIME lines are glued straight on; without
    // it the last header and MIME-Version would run together on one line.
    return headers + "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n" + body + "\r\n";
}

// A parsed message with its field lists, as a run builds them.
struct Parsed {
    // The order of use matters: the run holds a plain pointer to the message beside it, so a
    // copied Parsed would have a run still pointing into the object it was copied from. The tests
    // build each one in place and pass it by reference.
    CrackedEmail message;
    SpamFilter filter;
    SpamRun run;
    explicit Parsed(const std::string& text)
    {
        message.crack(s8(text));
        run.message = &message;
        // Runs after the message is cracked and hooked to the run, since the field lists are
        // filled from what the run points at.
        filter.fields_build(run);
    }
};

// Fills the fields directly, with no check of the codes, so tests can also build clauses that a
// table row would never give, such as method 42 or location -3.
SpamClause clause(int where, int how, const char* text, int score, bool case_sensitive = false)
{
    SpamClause c;
    c.where = where;
    c.how = how;
    c.text = s8(text);
    c.score = score;
    c.case_sensitive = case_sensitive;
    return c;
}

// What one pass of the clause test leaves behind: the final score, the header lines it wrote and
// the indexes of the clauses that fired, in the order they were recorded.
struct Outcome {
    int score = 0;
    std::string lines;
    std::vector<int> fired;
};

// The clause test on the parsed message, starting from the score start.
Outcome apply(Parsed& p, const std::vector<SpamClause>& clauses, int start = 0)
{
    // The clauses go into a list owned by the run, not into the filter's own table, so a fired
    // index is the clause's place in the vector given to apply.
    auto list = std::make_shared<Vector<SpamClause>>();
    for (const SpamClause& c : clauses)
        list->add(c);
    p.run.clauses = list;
    // Score, header text and recorded hits are all reset here, because tests call apply several
    // times on one Parsed. Without this, a second call would add to the first one's score and
    // lines. The field lists are left as they are.
    p.run.score = start;
    p.run.header_text.clear();
    p.filter.hits_clear();
    p.filter.clause_test(p.run);
    Outcome o;
    o.score = p.run.score;
    o.lines = str(p.run.header_text);
    List<int> hits;
    // Hits are kept by the filter and not by the run, so they are fetched from there after the
    // test.
    p.filter.hits_take(hits);
    IterState s;
    for (int* i = hits.iter_first(s); i; i = hits.iter_next(s))
        o.fired.push_back(*i);
    return o;
}

// Copies a list into standard strings so that a whole list can be compared at once, order and
// count included.
std::vector<std::string> strings(const Vector<String>& list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list.count; ++i)
        out.push_back(str(*list.at(i)));
    return out;
}

} // namespace

TEST(SpamClause, CodeNames)
{
    // The names double as the wording in the table columns and in the header lines, so a changed
    // name here also changes what a clause row must say.
    EXPECT_STREQ(spam_clause_where_name(0), "Anywhere");
    EXPECT_STREQ(spam_clause_where_name(4), "Subject: header");
    EXPECT_STREQ(spam_clause_where_name(12), "Header exists");
    EXPECT_STREQ(spam_clause_where_name(14), "Reply-To: header");
    EXPECT_STREQ(spam_clause_how_name(1), "contains email address");
    EXPECT_STREQ(spam_clause_how_name(5), "contains domain");
    // The valid locations are 0 to 14 and the methods 0 to 5; the values just outside each end
    // must give null and not read beyond the name table.
    for (int bad : {-1, 15, 1000})
        EXPECT_EQ(spam_clause_where_name(bad), nullptr) << bad;
    for (int bad : {-1, 6})
        EXPECT_EQ(spam_clause_how_name(bad), nullptr) << bad;
}

TEST(SpamClause, RowsReadOrGiveTheReason)
{
    // Locations and methods are accepted as a name in either letter case or as the decimal code,
    // so "4" and "subject: HEADER" both mean the Subject header. Scores may carry a sign and
    // surrounding blanks. The rows with an error cover one bad column each, and the message quotes
    // the offending text, except for an empty clause text, where it quotes the location.
    const struct {
        const char* where;
        const char* how;
        const char* what;
        const char* score;
        const char* case_flag;
        const char* error; // null: the row reads
    } rows[] = {
        {"Subject: header", "contains text", "free", "30", "", nullptr},
        {"subject: HEADER", "Contains Text", "free", " -15 ", "yes", nullptr},
        {"4", "2", "free", "+7", "1", nullptr},
        {"Header exists", "is exactly", "X-Mailer", "5", "no", nullptr},
        {"Nowhere", "contains text", "free", "30", "", "Unknown clause location \"Nowhere\"."},
        {"15", "contains text", "free", "30", "", "Unknown clause location \"15\"."},
        {"-1", "contains text", "free", "30", "", "Unknown clause location \"-1\"."},
        {"Body", "sounds like", "free", "30", "", "Unknown clause method \"sounds like\"."},
        {"Body", "6", "free", "30", "", "Unknown clause method \"6\"."},
        {"Body", "contains text", "free", "thirty", "", "The clause score \"thirty\" is not a whole number."},
        {"Body", "contains text", "free", "", "", "The clause score \"\" is not a whole number."},
        {"Body", "contains text", "free", "99999999999", "", "The clause score \"99999999999\" is not a whole number."},
        {"Body", "contains text", "free", "3", "maybe", "The clause's case flag \"maybe\" is not yes or no."},
        {"Body", "contains text", "  \r\n", "3", "", "The clause \"Body\" has no text to look for."},
        {"Header exists", "is exactly", "", "3", "", "The clause \"Header exists\" has no text to look for."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.where) + " / " + row.how + " / " + row.score);
        // The clause starts with recognisable values so that a failed read which had already
        // stored some columns would show up in the checks below.
        SpamClause c = clause(9, 9, "untouched", 1);
        String error;
        const bool ok = spam_clause_from_columns(s8(row.where), s8(row.how), s8(row.what), s8(row.score),
                                                 s8(row.case_flag), c, error);
        if (!row.error) {
            EXPECT_TRUE(ok) << str(error);
            EXPECT_GE(c.where, 0);
            EXPECT_LT(c.where, SPAM_WHERE_COUNT);
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ(str(error), row.error);
            EXPECT_EQ(c.where, 9); // out untouched
            EXPECT_EQ(str(c.text), "untouched");
        }
    }
    SpamClause c;
    String error;
    // Checks the values themselves and not just success: the names lose their case, the blanks
    // around -15 are dropped, but the text to look for keeps its capital F, which matters once the
    // clause is case sensitive.
    ASSERT_TRUE(spam_clause_from_columns(s8("subject: HEADER"), s8("Contains Text"), s8("Free"), s8(" -15 "),
                                         s8("Yes"), c, error));
    EXPECT_EQ(c.where, SPAM_WHERE_SUBJECT);
    EXPECT_EQ(c.how, SPAM_HOW_CONTAINS);
    EXPECT_EQ(str(c.text), "Free");
    EXPECT_EQ(c.score, -15);
    EXPECT_TRUE(c.case_sensitive);

    // A clause made in code is checked the same way.
    EXPECT_FALSE(spam_clause_check(clause(2, 42, "x", 1), error));
    EXPECT_EQ(str(error), "Unknown clause method 42: the method must be 0 to 5.");
    EXPECT_FALSE(spam_clause_check(clause(-3, 0, "x", 1), error));
    EXPECT_EQ(str(error), "Unknown clause location -3: the location must be 0 to 14.");
}

TEST(SpamClause, DomainListNormalize)
{
    // Names are lowercased and lose their leading and trailing dots, then a name is dropped when
    // another entry is its parent domain. Order does not matter for that: in the first row
    // "mail.offer.test" comes before "offer.test" and is still removed, leaving one entry. A name
    // that is nothing but dots becomes empty and is dropped too.
    const struct {
        std::vector<std::string> in;
        std::vector<std::string> out;
    } rows[] = {
        {{"Mail.Offer.TEST", "offer.test", "x.offer.test."}, {"offer.test"}},
        {{".a.example.", "A.EXAMPLE", "b.example"}, {"a.example", "b.example"}},
        // A repeated name stays once; a name that merely ends with the
        // letters of another is no subdomain of it.
        {{"b.example", "b.example", "xb.example"}, {"b.example", "xb.example"}},
        {{"offer.test.evil.test", "offer.test"}, {"offer.test.evil.test", "offer.test"}},
        {{"...", "", "c.example"}, {"c.example"}},
    };
    for (const auto& row : rows) {
        Vector<String> list;
        for (const std::string& s : row.in)
            list.add(s8(s));
        domain_list_normalize(list);
        EXPECT_EQ(strings(list), row.out);
    }
    // Only the first 200 names count.
    Vector<String> many;
    // The names are all different and none is a subdomain of another, so only the limit can
    // shorten this list, from 250 to 200.
    for (int i = 0; i < 250; ++i)
        many.add(s8("h" + std::to_string(i) + ".example"));
    domain_list_normalize(many);
    EXPECT_EQ(many.count, 200);
}

TEST(SpamClause, FieldLists)
{
    // One message that exercises nearly every list: an encoded sender name, a Received line with
    // two addresses, padded text with two links, one attachment with two dots in its name and one
    // with none.
    const std::string text =
        "Received: from relay (relay.example [198.51.100.7]) by mx (10.0.0.1)\r\n"
        "From: =?utf-8?q?Caf=C3=A9?= <cafe@mail.offer.test>\r\n"
        "To: me@example.test\r\nCC: you@example.test\r\nReply-To: back@example.test\r\n"
        "Subject: Hello\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
        "--b1\r\nContent-Type: text/plain\r\n\r\n  see http://www.Offer.test/a and ftp://files.example/x \r\n"
        "--b1\r\nContent-Type: application/octet-stream; name=\"report.final.exe\"\r\n"
        "Content-Disposition: attachment; filename=\"report.final.exe\"\r\n\r\nMZ\r\n"
        "--b1\r\nContent-Type: application/octet-stream; name=\"README\"\r\n"
        "Content-Disposition: attachment; filename=\"README\"\r\n\r\nread me\r\n"
        "--b1--\r\n";
    Parsed p(text);
    const SpamRun& f = p.run;
    // Lists 0 and 12 belong to "Anywhere" and "Header exists", which have no text of their own:
    // the first is answered from the other lists and the second from the header names.
    EXPECT_EQ(f.fields[0].count, 0);
    EXPECT_EQ(f.fields[1].count, 0);
    EXPECT_EQ(f.fields[12].count, 0);
    // The blanks around the body text are trimmed, while the letter case of the link is kept; only
    // the host lists are lowercased.
    EXPECT_EQ(str(spam_field_text(f, 2)), "see http://www.Offer.test/a and ftp://files.example/x");
    EXPECT_FALSE(f.text_from_html);
    EXPECT_EQ(str(spam_field_text(f, 3)), "");
    EXPECT_EQ(str(spam_field_text(f, 4)), "Hello");
    // The encoded word is decoded and its two UTF-8 bytes C3 A9 come out as the single byte E9, so
    // clauses are compared with the decoded form.
    EXPECT_EQ(str(spam_field_text(f, 5)), "Caf\xE9 <cafe@mail.offer.test>");
    EXPECT_EQ(str(spam_field_text(f, 6)), "me@example.test");
    EXPECT_EQ(str(spam_field_text(f, 7)), "you@example.test");
    // Of the two addresses in the Received line, the bracketed one of the sending relay is taken,
    // not the receiver's 10.0.0.1.
    EXPECT_EQ(str(spam_field_text(f, 8)), "198.51.100.7");
    EXPECT_EQ(str(spam_field_text(f, 14)), "back@example.test");
    EXPECT_EQ(strings(f.fields[9]), (std::vector<std::string>{"report.final.exe", "README"}));
    // The extension is what follows the last dot, so "report.final.exe" gives "exe". A name
    // without a dot still adds an empty entry, which keeps the name, extension and contents lists
    // in step: index 1 is README in each.
    EXPECT_EQ(strings(f.fields[10]), (std::vector<std::string>{"exe", ""}));
    EXPECT_EQ(strings(f.fields[11]), (std::vector<std::string>{"MZ", "read me"}));
    // Hosts are taken from both http and ftp links, lowercased and without the path, in the order
    // of the text. The text part and HTML keep separate host lists.
    EXPECT_EQ(strings(f.text_hosts), (std::vector<std::string>{"www.offer.test", "files.example"}));
    EXPECT_EQ(f.html_hosts.count, 0);
}

TEST(SpamClause, HtmlOnlyMessageTakesItsTextFromTheHtml)
{
    // There is no text part, so the body text has to come from the HTML. The no-break spaces at
    // both ends, one written as an entity and one as the raw byte A0, must be trimmed like
    // ordinary blanks.
    Parsed p("Subject: x\r\nMIME-Version: 1.0\r\nContent-Type: text/html\r\n\r\n"
             "<html><body>&nbsp;<p>Visit <a href=\"http://Shop.Example/buy\">the shop</a>"
             " or mail sales@Shop.Example</p>\xA0</body></html>\r\n");
    const SpamRun& f = p.run;
    EXPECT_TRUE(f.text_from_html);
    EXPECT_EQ(str(f.html_text), "Visit the shop or mail sales@Shop.Example");
    EXPECT_EQ(str(spam_field_text(f, 2)), str(f.html_text));
    // Shop.Example occurs in the link and in the mail address, yet the list holds it once and in
    // lower case.
    EXPECT_EQ(strings(f.html_hosts), (std::vector<std::string>{"shop.example"}));
    // An HTML body that is the whole message is not an attachment, so the three attachment lists
    // stay empty.
    EXPECT_EQ(f.fields[9].count, 0);
    EXPECT_EQ(f.fields[10].count, 0);
    EXPECT_EQ(f.fields[11].count, 0);
}

TEST(SpamClause, CaseFlagAndTheListThatMatched)
{
    Parsed p(plain("Subject: FREE offer\r\nFrom: a@example.test\r\n", "nothing here"));
    // An "Anywhere" clause reports the list in which it matched, so the line names the Subject
    // header and not "Anywhere".
    Outcome o = apply(p, {clause(SPAM_WHERE_ANYWHERE, SPAM_HOW_CONTAINS, "free", 30)});
    EXPECT_EQ(o.score, 30);
    EXPECT_EQ(o.lines, "X-Spam-Clause: 30; Subject: header contains text \"free\"\r\n");
    EXPECT_EQ(o.fired, std::vector<int>{0});

    // With the case flag set, "free" no longer equals "FREE", so there is neither a score nor a
    // header line.
    o = apply(p, {clause(SPAM_WHERE_ANYWHERE, SPAM_HOW_CONTAINS, "free", 30, true)});
    EXPECT_EQ(o.score, 0);
    EXPECT_EQ(o.lines, "");

    // "Body" never looks at the subject.
    o = apply(p, {clause(SPAM_WHERE_BODY, SPAM_HOW_CONTAINS, "free", 30)});
    EXPECT_EQ(o.score, 0);
}

TEST(SpamClause, Methods)
{
    // One message serves all the rows, with mixed case in the subject and the sender so that the
    // case flag makes a difference.
    Parsed p(plain("Subject: Win a Prize Today\r\nFrom: \"Big Shop\" <deals@Shop.Example>\r\n"
                   "To: someone@example.test\r\n",
                   "hello"));
    const struct {
        SpamClause c;
        bool fires;
    } rows[] = {
        {clause(4, SPAM_HOW_EXACT, "win a prize today", 1), true},
        {clause(4, SPAM_HOW_EXACT, "win a prize today", 1, true), false},
        {clause(4, SPAM_HOW_EXACT, "Win a Prize", 1), false},
        {clause(4, SPAM_HOW_EXACT, "", 1), false},
        {clause(4, SPAM_HOW_PREFIX, "WIN", 1), true},
        {clause(4, SPAM_HOW_PREFIX, "WIN", 1, true), false},
        {clause(4, SPAM_HOW_PREFIX, "", 1), false},
        {clause(4, SPAM_HOW_SUFFIX, "today", 1), true},
        {clause(4, SPAM_HOW_SUFFIX, "Today", 1, true), true},
        {clause(4, SPAM_HOW_SUFFIX, "prize", 1), false},
        {clause(4, SPAM_HOW_CONTAINS, "", 1), false},
        {clause(5, SPAM_HOW_ADDRESS, "DEALS@shop.example", 1), true},
        {clause(5, SPAM_HOW_ADDRESS, "deals@shop.exam", 1), false},
        {clause(5, SPAM_HOW_ADDRESS, "Big Shop", 1), false},
        {clause(5, SPAM_HOW_DOMAIN, "shop.example", 1), true},
        {clause(6, SPAM_HOW_DOMAIN, "shop.example", 1), false},
        // Codes out of range never fire.
        {clause(4, 6, "Win", 1), false},
        {clause(4, -1, "Win", 1), false},
        {clause(15, SPAM_HOW_CONTAINS, "Win", 1), false},
        {clause(-2, SPAM_HOW_CONTAINS, "Win", 1), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.c.where) + "/" + std::to_string(row.c.how) + "/" + str(row.c.text) +
                     (row.c.case_sensitive ? " exact" : ""));
        const Outcome o = apply(p, {row.c});
        EXPECT_EQ(o.score, row.fires ? 1 : 0);
    }
}

TEST(SpamClause, ContainsDomain)
{
    // A host matches when it is the domain or ends in a dot and the domain. So "deals.offer.test"
    // fires for "offer.test", while "notoffer.test" lacks the dot and "offer.test.evil.test" has
    // the name at the wrong end. The rows with location 0 also show that the line names the list
    // where the domain was found.
    const struct {
        const char* from;
        const char* body;
        int where;
        bool fires;
        const char* line;
    } rows[] = {
        {"x@example.test", "go to http://deals.offer.test/now", 2, true,
         "X-Spam-Clause: 5; Body-Text contains domain \"offer.test\"\r\n"},
        {"x@example.test", "go to http://deals.offer.test/now", 0, true,
         "X-Spam-Clause: 5; Body-Text contains domain \"offer.test\"\r\n"},
        {"Shop <x@mail.offer.test>", "plain words", 0, true,
         "X-Spam-Clause: 5; From: header contains domain \"offer.test\"\r\n"},
        {"x@example.test", "go to http://offer.test.evil.test/now", 2, false, ""},
        {"x@offer.test.evil.test", "nothing", 0, false, ""},
        {"x@example.test", "go to http://notoffer.test/", 2, false, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.from) + " | " + row.body);
        Parsed p(plain(std::string("From: ") + row.from + "\r\n", row.body));
        // The searched domain stays the same for all rows; only the message and the location
        // change.
        const Outcome o = apply(p, {clause(row.where, SPAM_HOW_DOMAIN, "offer.test", 5)});
        EXPECT_EQ(o.score, row.fires ? 5 : 0);
        EXPECT_EQ(o.lines, row.line);
    }
}

TEST(SpamClause, HeaderExists)
{
    // The subject mentions X-Campaign-Id, but no such header is present: this location looks at
    // header names only, not at values. X-Empty has no value and still counts as existing.
    Parsed p(plain("Subject: about X-Campaign-Id\r\nX-Mailer: MassBlaster\r\nX-Empty:\r\n", "body"));
    const struct {
        const char* name;
        bool fires;
    } rows[] = {
        {"X-Mailer", true}, {"x-mailer", true}, {"X-Empty", true}, {"X-Campaign-Id", false}, {"MassBlaster", false},
    };
    for (const auto& row : rows) {
        // The header line for this location leaves out the method and repeats the name as the
        // clause spells it, so "x-mailer" appears in lower case even though the message has
        // "X-Mailer".
        const Outcome o = apply(p, {clause(SPAM_WHERE_HEADER_EXISTS, SPAM_HOW_EXACT, row.name, 40)});
        EXPECT_EQ(o.score, row.fires ? 40 : 0) << row.name;
        EXPECT_EQ(o.lines, row.fires ? std::string("X-Spam-Clause: 40; Header exists \"") + row.name + "\"\r\n"
                                     : std::string());
    }
}

TEST(SpamClause, NegativeScoresEachClauseOnceAndTheHitIndexes)
{
    // "newsletter" stands three times in this message, twice in the subject and once in the body,
    // to show that repeats do not multiply a clause's score.
    Parsed p(plain("Subject: newsletter newsletter\r\nFrom: news@friend.example\r\n", "newsletter again"));
    const Outcome o = apply(p,
                            {
                                clause(SPAM_WHERE_ANYWHERE, SPAM_HOW_CONTAINS, "absent", 10),
                                clause(SPAM_WHERE_ANYWHERE, SPAM_HOW_CONTAINS, "newsletter", -20),
                                clause(SPAM_WHERE_FROM, SPAM_HOW_DOMAIN, "friend.example", -5),
                            },
                            50);
    // From the start of 50, clause 1 takes 20 once and clause 2 takes 5: 50 - 20 - 5 = 25. Clause
    // 0 finds nothing and changes nothing.
    EXPECT_EQ(o.score, 25);
    // Both the subject and the body contain the word, and the line names Body-Text, so an
    // "Anywhere" clause tries the body text before the subject and stops at its first match.
    EXPECT_EQ(o.lines, "X-Spam-Clause: -20; Body-Text contains text \"newsletter\"\r\n"
                       "X-Spam-Clause: -5; From: header contains domain \"friend.example\"\r\n");
    EXPECT_EQ(o.fired, (std::vector<int>{1, 2}));
}

TEST(SpamClause, ShownText)
{
    // Shown text is at most 40 characters: 45 letters become 37 plus three dots, and exactly 40
    // stay whole. Line breaks at the ends are dropped, and a run of CR and LF in either order
    // becomes one space.
    const struct {
        std::string text;
        std::string shown;
    } rows[] = {
        {std::string(45, 'a'), std::string(37, 'a') + "..."},
        {std::string(40, 'b'), std::string(40, 'b')},
        {"\r\nfirst\r\nsecond\nthird\r\n", "first second third"},
        {"one\n\rtwo", "one two"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(str(spam_clause_shown_text(s8(row.text))), row.shown);

    // A clause text with a line break fires on a body holding it, and its
    // line stays one line.
    Parsed p(plain("Subject: a\r\n", "first\r\nX-Spam-Result: forged"));
    // The search uses the full text with its line break, and only the copy in the header line is
    // flattened. A raw break there would begin a second header line, here one that looks like a
    // spam result.
    const Outcome o = apply(p, {clause(SPAM_WHERE_BODY, SPAM_HOW_CONTAINS, "first\r\nX-Spam-Result: forged", 1)});
    EXPECT_EQ(o.lines, "X-Spam-Clause: 1; Body-Text contains text \"first X-Spam-Result: forged\"\r\n");
}

TEST(SpamClause, AttachmentListsAndLinkExtensions)
{
    // Without attachments the three lists are empty, so a clause on them has nothing to compare
    // and cannot fire.
    Parsed none(plain("Subject: s\r\n", "text"));
    for (int where : {9, 10, 11}) {
        EXPECT_EQ(none.run.fields[where].count, 0);
        EXPECT_EQ(apply(none, {clause(where, SPAM_HOW_SUFFIX, "exe", 9)}).score, 0);
    }
    // This attachment has a name only in its Content-Type and no Content-Disposition, and that is
    // enough for it to be listed as one.
    Parsed with("Subject: s\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=zz\r\n\r\n"
                "--zz\r\nContent-Type: text/plain\r\n\r\ntext\r\n"
                "--zz\r\nContent-Type: application/zip; name=\"Invoice.ZIP\"\r\n\r\nPK\r\n--zz--\r\n");
    EXPECT_EQ(apply(with, {clause(SPAM_WHERE_ATTACHMENT_EXTENSION, SPAM_HOW_EXACT, "zip", 9)}).lines,
              "X-Spam-Clause: 9; Attachment Extension is exactly \"zip\"\r\n");
    EXPECT_EQ(apply(with, {clause(SPAM_WHERE_ATTACHMENT_CONTENTS, SPAM_HOW_PREFIX, "PK", 3)}).score, 3);

    // List 13 is what the link tests put there.
    with.run.fields[SPAM_WHERE_LINK_EXTENSION].add(s8("scr"));
    EXPECT_EQ(apply(with, {clause(SPAM_WHERE_LINK_EXTENSION, SPAM_HOW_EXACT, "SCR", 50)}).lines,
              "X-Spam-Clause: 50; Link extension is exactly \"SCR\"\r\n");
}

TEST(SpamClause, ShippedClausesReadAndFireInAWholeRun)
{
    // The factory clause table: every row reads, in order.
    std::ifstream in(std::string(OSTREL_SOURCE_DIR) + "/data/korvex/clauses.csv");
    ASSERT_TRUE(in) << "data/korvex/clauses.csv";
    std::string line;
    std::getline(in, line); // the column names
    SpamFilter f;
    int rows = 0;
    while (std::getline(in, line)) {
        // getline removes only the LF, so with CRLF line ends a CR would stay attached to the last
        // cell, the case flag.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Blank lines are skipped before anything is added, so they do not shift the clause
        // indexes checked at the end.
        if (line.empty())
            continue;
        std::vector<std::string> cells;
        size_t start = 0;
        // A plain split with no quoting, so a comma inside a clause text would give a sixth cell
        // and fail the count below. The last cell is added after the loop, which keeps an empty
        // case flag at the end of a row as a cell of its own.
        for (size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1)
            cells.push_back(line.substr(start, comma - start));
        cells.push_back(line.substr(start));
        ASSERT_EQ(cells.size(), 5u) << line;
        SpamClause c;
        String error;
        ASSERT_TRUE(spam_clause_from_columns(s8(cells[0]), s8(cells[1]), s8(cells[2]), s8(cells[3]), s8(cells[4]), c,
                                             error))
            << line << ": " << str(error);
        // Clauses are added in row order, which makes a hit index equal to the row's place,
        // counted from 0 after the column names.
        f.clause_add(c);
        ++rows;
    }
    ASSERT_GT(rows, 2);

    // A message that two of them fit: their lines, and their indexes
    // recorded for the table's statistics.
    SpamSettings s;
    // The largest int keeps the score from exceeding the quarantine threshold, whatever the
    // clauses add; the three checked here give 100 + 30 + 100 = 230.
    s.quarantine_threshold = 2147483647;
    f.settings_set(s);
    const std::string message =
        "From: deals@shop.example\r\nTo: me@example.test\r\nSubject: [SPAM] deals\r\n"
        "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=q\r\n\r\n"
        "--q\r\nContent-Type: text/plain\r\n\r\nPlease click here.\r\n"
        "--q\r\nContent-Type: application/octet-stream; name=\"tool.exe\"\r\n\r\nMZ\r\n--q--\r\n";
    const String text = s8(message);
    CrackedEmail parsed;
    parsed.crack(text);
    String headers;
    // Hits stay in the filter until they are taken or cleared, so it starts empty and the list
    // below holds this run's hits only.
    f.hits_clear();
    // Unlike apply, this goes through the complete scoring, which uses the clauses held by the
    // filter itself. Other tests may add lines of their own, so the checks below search for each
    // line and do not compare the whole text.
    spam_score(f, text, parsed, headers, SPAM_RUN_NO_SMIME, 0);
    const std::string lines = str(headers);
    EXPECT_NE(lines.find("X-Spam-Clause: 100; Subject: header has prefix \"[SPAM]\"\r\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("X-Spam-Clause: 30; Body-Text contains text \"click here\"\r\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("X-Spam-Clause: 100; Attachment Extension is exactly \"exe\"\r\n"), std::string::npos)
        << lines;
    List<int> hits;
    f.hits_take(hits);
    std::vector<int> indexes;
    IterState it;
    for (int* i = hits.iter_first(it); i; i = hits.iter_next(it))
        indexes.push_back(*i);
    // Inserting, removing or moving a row ahead of these in the table changes the numbers, and
    // this expectation has to follow.
    EXPECT_EQ(indexes, (std::vector<int>{0, 3, 7})); // the rows' places in the file
}
