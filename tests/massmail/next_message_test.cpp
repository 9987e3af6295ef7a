// The per-recipient step over recipient files: the range, the begin-with
// recipient and duplicates, removals, exclusions and inclusions, clauses on
// missing columns, the digest suppression sets (against md5sum, sha1sum and
// sha256sum), hostile addresses, and ready-made message files.

#include "massmail_test_support.h"

#include "mapi_world.h"
#include "message/kx_email.h"
#include "tests/support/command_output.h"
#include "tests/support/file_text.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace massmail_test;
using test_world::write_file;

namespace {

// Drives next_message() over prepared lists and records what comes out, so that a test can compare
// the order of results, the queued messages and the logged rejections. A test sets the fields,
// calls validate(), then steps_run(). Accepted messages arrive through message_hand_out(), which
// keeps them instead of passing them on, while rejections show up in the collected log and in
// rejection_reasons. The tests write their lists with screening_file() and check log lines of the
// form "address: CODE".
class ScreeningOperation : public CountingOperation {
public:
    std::vector<std::string> sent; // first recipient of each queued message
    // Runs parallel to sent: handed[i] is the message whose first recipient is sent[i]. These are
    // plain pointers, read by the tests after the run while the operation still exists.
    std::vector<Email*> handed;
    ScreeningOperation()
    {
        // Must come before anything is logged, because log_text() reads what the log has
        // collected.
        log.collect();
        from = mm_string("Sender <sender@example.test>");
        subject = mm_string("Hello");
        text_body = mm_string("Body\r\n");
        rejection_reasons.init(32);
        kx::SMTP_Server server;
        server.set(mm_string("smtp.example.test"), 25, 0, String(), String());
        smtp_servers.add(server);
    }
    void message_hand_out(Email* email, int) override
    {
        handed.push_back(email);
        // A message without recipients still adds an empty string, so that the two vectors keep
        // the same indexes.
        sent.push_back(email->recipients.count > 0 ? mm_text(*email->recipients.at(0)) : std::string());
    }
    // Steps until the end; each step's result in order.
    std::vector<int> steps_run(int limit = 1000)
    {
        // The result that ends the run is stored before the loop breaks, so results.back() is the
        // ending code. The limit keeps a step that never reports an end from looping for good; in
        // that case the last entry is an ordinary result.
        std::vector<int> results;
        for (int i = 0; i < limit; ++i) {
            const int r = next_message();
            results.push_back(r);
            // A rejected message that got no recipient goes back here, so the next step may be
            // given the same object again.
            // AMessageTakenAgainAfterARejectionHoldsOnlyItsOwnRecipient depends on this reuse.
            if (r == STEP_REJECTED && !identical_mode && email_current() && !email_current()->has_recipients())
                (void)email_release(email_current());
            // Codes below STEP_STOP concern a single recipient and the run goes on; that one and
            // those above it end the run.
            if (r >= STEP_STOP)
                break;
        }
        return results;
    }
    int tally(const char* reason) const
    {
        // A reason that was not counted has no entry, hence the null check and the 0. The key is
        // the reason's exact text.
        const auto* b = rejection_reasons.find(mm_string(reason));
        return b ? b->value : 0;
    }
    std::string log_text() const { return mm_text(log.collected); }
};

std::string screening_file(const std::string& name, const std::string& text)
{
    // Created on the first call and shared by the later ones, so two files of the same name would
    // overwrite each other; each list therefore has its own name.
    static const std::string folder = test_world::temp_folder("screening_");
    const std::string path = folder + "/" + name;
    write_file(path, text);
    return path;
}

bool screening_contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The binary digest of what a coreutils tool prints in hex.
std::string screening_digest(const std::string& tool, const std::string& text)
{
    // printf '%s' adds no line end, which would change the digest. The text stands between single
    // quotes in the shell command, so it must not contain one itself.
    const std::string hex = test_support::command_output("printf '%s' '" + text + "' | " + tool);
    std::string raw;
    // Takes two hex digits per byte and stops at the blank before the tool's file name: 32 digits
    // from md5sum give 16 bytes. Empty output gives an empty string, which the caller's length
    // check catches.
    for (size_t i = 0; i + 1 < hex.size() && hex[i] != ' '; i += 2)
        raw.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return raw;
}

} // namespace

TEST(NextMessage, TheRangeFiveToSeven)
{
    ScreeningOperation op;
    std::string list;
    for (int i = 1; i <= 10; ++i)
        list += "r" + std::to_string(i) + "@example.test\r\n";
    op.recipient_file_add(mm_string(screening_file("range.txt", list)));
    op.range_low = 5;
    op.range_high = 7;
    ASSERT_TRUE(op.validate()) << mm_text(op.log.error_text);
    const std::vector<int> results = op.steps_run();
    // r1 to r4 lie below the range and give 1, r5 to r7 are queued and give 0. r8 is past the
    // upper end, so its step is logged as INDEX too but already returns the closing 3.
    const std::vector<int> expected = {1, 1, 1, 1, 0, 0, 0, 3};
    EXPECT_EQ(results, expected);
    EXPECT_EQ(op.sent, (std::vector<std::string>{"r5@example.test", "r6@example.test", "r7@example.test"}));
    // Four below the range and r8 above it. r9 and r10 are not reached, which is why
    // recipients_processed is 8 and not 10.
    EXPECT_EQ(op.tally("INDEX"), 5);
    EXPECT_TRUE(screening_contains(op.log_text(), "r8@example.test: INDEX(8)\r\n")) << op.log_text();
    EXPECT_TRUE(screening_contains(op.log_text(), "r1@example.test: INDEX(1)\r\n"));
    EXPECT_EQ(op.recipients_processed, 8);
}

TEST(NextMessage, BeginWithThenDuplicatesAndRemovedAddresses)
{
    ScreeningOperation op;
    // In order: a and b come before the begin-with recipient, C matches it in another case and is
    // accepted, A, b and c repeat earlier addresses, !d carries the removal mark, and z starts
    // with a tab.
    op.recipient_file_add(mm_string(screening_file(
        "begin.txt", "a@example.test\r\nb@example.test\r\nC@Example.test\r\nA@example.test\r\nb@example.test\r\n"
                     "!d@example.test\r\nc@example.test\r\n\tz@example.test\r\n")));
    op.begin_with_recipient = mm_string("c@example.test");
    // While this is false, recipients are passed over with BEGIN until the begin-with address
    // turns up.
    op.begin_reached = false;
    ASSERT_TRUE(op.validate()) << mm_text(op.log.error_text);
    op.steps_run();
    const std::string log = op.log_text();
    EXPECT_TRUE(screening_contains(log, "a@example.test: BEGIN\r\n")) << log;
    EXPECT_TRUE(screening_contains(log, "b@example.test: BEGIN\r\n"));
    EXPECT_TRUE(screening_contains(log, "A@example.test: DUPLICATE\r\n")) << "a skipped one counts as seen";
    EXPECT_TRUE(screening_contains(log, "!d@example.test: REMOVED(!)\r\n"));
    // The leading line break ties the match to the start of a log line.
    EXPECT_TRUE(screening_contains(log, "\r\nc@example.test: DUPLICATE\r\n")) << "accepted once in the run";
    EXPECT_EQ(op.sent, (std::vector<std::string>{"C@Example.test", "z@example.test"})) << "a tab becomes a blank";
    EXPECT_EQ(op.removed, 1);

    // A column file's cells: an empty one and one without an address are
    // blank recipients; a cell with a line break gives its addresses one by
    // one, none holding a line break.
    ScreeningOperation cells;
    // Names the column that holds the address; the other column is only data.
    cells.simple_merge = mm_string("email");
    // Three rows but four outcomes: the empty cell and the one without an address count as blank,
    // and the quoted cell yields two addresses and so two messages.
    cells.recipient_file_add(mm_string(screening_file(
        "cells.csv", "email,n\r\n,1\r\nnot an address,2\r\n\"x@example.test\r\nBcc: y@example.test\",3\r\n")));
    ASSERT_TRUE(cells.validate()) << mm_text(cells.log.error_text);
    cells.steps_run();
    EXPECT_EQ(cells.blank, 2);
    EXPECT_EQ(cells.tally("BLANK"), 2);
    ASSERT_EQ(cells.sent.size(), 2u) << cells.log_text();
    EXPECT_EQ(cells.sent[0], "x@example.test");
    // A line break left in an address would let the rest of the cell, here the Bcc text, stand as
    // a header line of its own.
    for (const std::string& r : cells.sent)
        EXPECT_EQ(r.find_first_of("\r\n\t"), std::string::npos) << r;

    ScreeningOperation keeping;
    // With duplicates kept, the second of two equal lines is queued as well instead of being
    // logged as DUPLICATE.
    keeping.keep_duplicates = true;
    keeping.recipient_file_add(mm_string(screening_file("twice.txt", "a@example.test\r\na@example.test\r\n")));
    ASSERT_TRUE(keeping.validate());
    keeping.steps_run();
    EXPECT_EQ(keeping.sent.size(), 2u);
}

TEST(NextMessage, RemovalColumnsExclusionsAndClauses)
{
    struct Case {
        const char* name;
        // Runs after the common settings in the loop below, so a case can replace the removal
        // method as well as add exclusions or clauses.
        std::function<void(ScreeningOperation&)> set;
        const char* code; // null: sent
    } cases[] = {
        {"set Boolean, 1", [](ScreeningOperation& o) { o.removal_method = 4; }, "REMOVED"},
        {"reset Boolean, 1", [](ScreeningOperation& o) { o.removal_method = 5; }, nullptr},
        {"set integer, 1", [](ScreeningOperation& o) { o.removal_method = 6; }, "REMOVED"},
        {"delete row never rejects", [](ScreeningOperation& o) { o.removal_method = 3; }, nullptr},
        {"user exclusion", [](ScreeningOperation& o) { o.user_exclusions = mm_string("ANN@example.test"); }, "USER"},
        {"domain exclusion of a parent", [](ScreeningOperation& o) { o.domain_exclusions = mm_string("example.test"); },
         "DOMAIN(e)"},
        {"domain inclusion of another", [](ScreeningOperation& o) { o.domain_inclusions = mm_string("other.test"); },
         "DOMAIN(i)"},
        {"domain inclusion of its own", [](ScreeningOperation& o) { o.domain_inclusions = mm_string("example.test"); },
         nullptr},
        {"a clause on a missing column",
         [](ScreeningOperation& o) {
             // The file has the columns email and gone, so city cannot be found. The row is then
             // rejected with a sentence in place of a short code.
             MailDatabaseClause c;
             c.clause_number = 1;
             c.column = mm_string("city");
             c.comparison = 1;
             c.value = Var(mm_string("Oslo"));
             o.clauses.add(c);
         },
         "Vavezi-Dizez column 'city' in clause #1 does not exist.\r\n"},
        {"a clause that fails",
         [](ScreeningOperation& o) {
             // The cell holds 1 and is compared with 0: comparison 1 turns the row away, while
             // comparison 2 in the next case lets it pass. The log gives the clause's own number,
             // 4, although it is the first in the list.
             MailDatabaseClause c;
             c.clause_number = 4;
             c.column = mm_string("gone");
             c.comparison = 1;
             c.value = Var(mm_string("0"));
             o.clauses.add(c);
         },
         "CLAUSE 4"},
        {"a clause that holds",
         [](ScreeningOperation& o) {
             MailDatabaseClause c;
             c.clause_number = 4;
             c.column = mm_string("gone");
             c.comparison = 2;
             c.value = Var(mm_string("0"));
             o.clauses.add(c);
         },
         nullptr},
    };
    // One row serves every case, with 1 in the column that the removal methods and the clauses
    // look at.
    const std::string file = screening_file("columns.csv", "email,gone\r\nann@example.test,1\r\n");
    for (const Case& c : cases) {
        // A fresh operation for each case, since addresses already seen or clauses left from the
        // case before would change the outcome.
        ScreeningOperation op;
        op.simple_merge = mm_string("email");
        op.removal_column = mm_string("gone");
        // Method 1 lets a row with the value 1 through, as the last case shows by being sent under
        // it. A rejection in a case that leaves the method alone therefore comes from that case's
        // own setting.
        op.removal_method = 1;
        op.recipient_file_add(mm_string(file));
        c.set(op);
        ASSERT_TRUE(op.validate()) << c.name << ": " << mm_text(op.log.error_text);
        op.steps_run();
        if (!c.code) {
            EXPECT_EQ(op.sent.size(), 1u) << c.name << ": " << op.log_text();
            continue;
        }
        EXPECT_TRUE(op.sent.empty()) << c.name;
        // Only the start of the logged reason is compared, so the code in the table need not
        // include the line end.
        EXPECT_TRUE(screening_contains(op.log_text(), std::string("ann@example.test: ") + c.code)) << c.name << ": "
                                                                                                  << op.log_text();
    }
}

TEST(NextMessage, AMessageTakenAgainAfterARejectionHoldsOnlyItsOwnRecipient)
{
    // Turned away before the merge, each message is released and the next
    // recipient's may be the same object: it must hold that recipient's
    // columns and nothing of the ones before.
    ScreeningOperation op;
    op.simple_merge = mm_string("email");
    // Two addresses in one list, parted by a blank. Their rows stand directly before those of b
    // and c, so each queued message follows a rejected one.
    op.user_exclusions = mm_string("a@example.test d@example.test");
    // The rejected rows have three cells and the accepted ones two, so a third cell surviving from
    // the row before would show up in the counts. The blank and the tab around b must also be gone
    // from the sent address.
    op.recipient_file_add(mm_string(screening_file(
        "again.csv", "email,n,extra\r\na@example.test,1,x\r\n b@example.test\t,2\r\nd@example.test,4,y\r\n"
                     "c@example.test,3\r\n")));
    ASSERT_TRUE(op.validate()) << mm_text(op.log.error_text);
    op.steps_run();
    // Has to hold before the loop, which expects exactly b at index 0 and c at index 1.
    ASSERT_EQ(op.sent, (std::vector<std::string>{"b@example.test", "c@example.test"})) << op.log_text();
    for (size_t i = 0; i < op.handed.size(); ++i) {
        const Email& e = *op.handed[i];
        const std::string n = i == 0 ? "2" : "3";
        // Two cells in the row: nothing left of the three of the row before.
        ASSERT_EQ(e.merge_kinds.count, 2) << i;
        // Cell 1 is the column n: "2" for b and "3" for c, not the 1 or 4 of the rejected rows.
        EXPECT_EQ(mm_text(*e.merge_kinds.at(1)), n) << i;
        EXPECT_EQ(e.merge_texts.count, 2) << i;
        // The names come from the header line and stay three even where the row is short.
        EXPECT_EQ(e.merge_names.count, 3) << i;
        EXPECT_EQ(e.row_keys.count, 0) << i;
    }
    // The address's UTF-16 form is the cleaned one, made from the 8-bit
    // text without the round through the code page.
    const std::u16string wide(op.current_address_w.data_w(), static_cast<size_t>(op.current_address_w.length / 2));
    EXPECT_EQ(wide, u"c@example.test");
}

TEST(NextMessage, DigestSetsAgainstCoreutils)
{
    const struct {
        const char* tool;
        // A pointer to member lets one loop body fill a different set on each pass. The other two
        // sets are left alone, so a match must come from the digest under test.
        AddressDigestSet SendOperation::*set;
    } sets[] = {{"md5sum", &SendOperation::suppression_md5},
                {"sha1sum", &SendOperation::suppression_sha1},
                {"sha256sum", &SendOperation::suppression_sha256}};
    for (const auto& s : sets) {
        ScreeningOperation op;
        // Both addresses have capitals, while the digest below is taken from the lower-case form.
        // Drop is found only if the step lowers the whole address before hashing it.
        op.recipient_file_add(mm_string(screening_file("digests.txt", "Keep@Example.test\r\nDrop@Example.TEST\r\n")));
        ASSERT_TRUE(op.validate());
        AddressDigestSet& set = op.*(s.set);
        set.digests.init(7);
        const std::string raw = screening_digest(s.tool, "drop@example.test");
        // The length is 16, 20 or 32 bytes depending on the tool. This also stops the test when
        // the tool gave no output.
        ASSERT_EQ(static_cast<int>(raw.size()), set.digest_length) << s.tool;
        (void)set.digests.set(mm_string(raw), true);
        op.steps_run();
        EXPECT_EQ(op.sent, (std::vector<std::string>{"Keep@Example.test"})) << s.tool;
        // The log keeps the address as it was written in the file, not the lowered form that was
        // hashed.
        EXPECT_TRUE(screening_contains(op.log_text(), "Drop@Example.TEST: SUPPRESSED\r\n")) << s.tool;
    }
}

TEST(NextMessage, PreparedFiles)
{
    const std::string folder = test_world::temp_folder("prepared_");
    const std::string rejected = test_world::temp_folder("prepared_rejected_");
    write_file(folder + "/1.eml", "From: a@example.test\r\nSubject: x\r\n\r\nno To\r\n");
    write_file(folder + "/2.eml", "From: a@example.test\r\nTo: nobody\r\nSubject: x\r\n\r\nbody\r\n");
    // The one file that passes. X-Sender differs from From on purpose, to show which of them
    // becomes the envelope sender.
    write_file(folder + "/3.eml", "From: a@example.test\r\nX-Sender: bounce@example.test\r\nTo: Bob <bob@example.test>\r\n"
                                  "CC: cc@example.test\r\nBCC: hidden@example.test\r\nX-DSN: 3\r\nSubject: x\r\n\r\nbody\r\n");
    write_file(folder + "/4.eml", "no header block at all");
    ScreeningOperation op;
    // Makes the step take its messages from prepared_files instead of a recipient list.
    op.operation_type = 5;
    op.prepared_folder = mm_string(folder);
    op.copy_rejections = true;
    op.rejection_folder = mm_string(rejected);
    ASSERT_TRUE(op.validate()) << mm_text(op.log.error_text);
    // The names are added by hand after validate(), so that one of them can be a file that was not
    // written. Five names give five results and then the closing 3.
    for (const char* n : {"1.eml", "2.eml", "3.eml", "4.eml", "missing.eml"})
        op.prepared_files.add(mm_string(folder + "/" + n));
    const std::vector<int> results = op.steps_run();
    EXPECT_EQ(results, (std::vector<int>{1, 1, 0, 1, 1, 3}));
    // Counts 1.eml and also 4.eml, whose text has no headers and so no To either. 2.eml has a To
    // line without an address and falls under the next reason.
    EXPECT_EQ(op.tally("No To: header"), 2);
    EXPECT_EQ(op.tally("No recipients found"), 1);
    EXPECT_EQ(op.tally("Failed to load email"), 1);
    EXPECT_EQ(op.rejected, 4);
    const std::string log = op.log_text();
    EXPECT_TRUE(screening_contains(log, "Loading \"1.eml\" : No To: header\r\n")) << log;
    EXPECT_TRUE(screening_contains(log, "Loading \"2.eml\" : No recipients in To: header\r\n"));
    EXPECT_TRUE(screening_contains(log, "Loading \"3.eml\" : OK\r\n"));
    EXPECT_TRUE(screening_contains(log, "\r\nFailed to load email \"" + folder + "/missing.eml\"\r\n"));
    // An empty read stands for a file that is not there, so the two checks together tell which
    // rejection reached the folder.
    EXPECT_FALSE(test_world::read_all(rejected + "/2.eml").empty()) << "a To without addresses is moved";
    EXPECT_TRUE(test_world::read_all(rejected + "/1.eml").empty()) << "no To at all is not";
    ASSERT_EQ(op.handed.size(), 1u);
    Email* m = op.handed[0];
    EXPECT_EQ(mm_text(m->envelope_sender), "bounce@example.test");
    EXPECT_EQ(mm_text(m->cc), "cc@example.test");
    EXPECT_EQ(mm_text(m->bcc), "hidden@example.test");
    EXPECT_FALSE(screening_contains(mm_text(m->raw_mime), "BCC:")) << "the BCC line leaves the sent text";
    EXPECT_EQ(m->dsn_mode, 3u);
    EXPECT_EQ(mm_text(m->prepared_path), folder + "/3.eml");
    // The file is third in the list, yet its index is 1: the two turned away before it do not
    // count.
    EXPECT_EQ(m->index, 1);
}

// Hostile recipient data costs time, never a crash: a 10 MB line, NULs,
// CR and LF inside a column cell.
TEST(NextMessage, HostileRecipientsGiveCodes)
{
    std::string text = std::string(10 * 1024 * 1024, 'x') + "\r\n";
    // The length is given because the NUL would otherwise end the literal after "a"; the 18
    // characters include the line end.
    text += std::string("a\0b@example.test\r\n", 18);
    text += "ok@example.test\r\n";
    ScreeningOperation op;
    op.recipient_file_add(mm_string(screening_file("hostile.txt", text)));
    ASSERT_TRUE(op.validate());
    const std::vector<int> results = op.steps_run();
    ASSERT_FALSE(results.empty());
    // Shows that the list was read to its end, rather than the run being stopped early or reaching
    // the step limit.
    EXPECT_EQ(results.back(), STEP_NO_MORE);
    // The log is cut to 300 characters because it may repeat the 10 MB line.
    EXPECT_NE(std::find(op.sent.begin(), op.sent.end(), "ok@example.test"), op.sent.end()) << op.log_text().substr(0, 300);
    for (const std::string& r : op.sent)
        EXPECT_EQ(r.find_first_of(std::string("\r\n\t\0", 4)), std::string::npos);
}

// The system address book as the recipient source, read through our MAPI
// layer by the validation and walked by the step: "Simple" gives each
// contact's address text (a hostile name kept inside its quotes, the card
// without an address blank), "Complex" the valid contacts with their
// columns merged; an address list gives its members; an empty book and a
// failed logon fail with part 61 and the MAPI text.
TEST(NextMessage, TheSystemAddressBookThroughMapi)
{
    // Has to exist before the first validate(), which reads the address book, and stays alive for
    // the operations that follow.
    MapiWorld world;
    ScreeningOperation simple;
    simple.address_book_mode = 1;
    simple.profile_name = mm_string("Mass");
    ASSERT_TRUE(simple.validate()) << mm_text(simple.log.error_text);
    simple.steps_run();
    ASSERT_EQ(simple.sent.size(), 3u) << simple.log_text();
    // Simple mode builds the whole address text: the name in quotes, the address in angle brackets
    // and the company in parentheses.
    EXPECT_EQ(simple.sent[0], "\"Kim Lee\" <kim@lee.example> (Acme)");
    EXPECT_EQ(simple.sent[1].find_first_of("\r\n"), std::string::npos) << simple.sent[1];
    EXPECT_NE(simple.sent[1].find("<bob@roe.example>"), std::string::npos) << simple.sent[1];
    EXPECT_NE(simple.sent[2].find("<li.na@example.cn>"), std::string::npos) << simple.sent[2];
    for (const Email* e : simple.handed)
        EXPECT_EQ(e->recipients.count, 1);

    ScreeningOperation complex;
    complex.address_book_mode = 2;
    complex.profile_name = mm_string("Mass");
    // The fields in double brackets are filled from the contact's columns, which Complex mode
    // provides; the recipient itself is then the bare address.
    complex.subject = mm_string("Hello [[full_name]] of [[company]]");
    ASSERT_TRUE(complex.validate()) << mm_text(complex.log.error_text);
    complex.steps_run();
    ASSERT_EQ(complex.sent.size(), 3u) << complex.log_text();
    EXPECT_EQ(complex.sent[0], "kim@lee.example");
    EXPECT_EQ(complex.sent[2], "li.na@example.cn");
    ASSERT_FALSE(complex.handed.empty());
    EXPECT_EQ(mm_text(complex.handed[0]->subject), "Hello Kim Lee of Acme");

    ScreeningOperation list;
    list.address_book_mode = 1;
    list.profile_name = mm_string("Mass");
    // Narrows the source from the whole book to the members of this one list.
    list.address_list_name = mm_string("Friends");
    ASSERT_TRUE(list.validate()) << mm_text(list.log.error_text);
    list.steps_run();
    // A member carries its name and address only.
    EXPECT_EQ(list.sent, (std::vector<std::string>{"\"Kim Lee\" <kim@lee.example>",
                                                   "\"jane@example.com\" <jane@example.com>"}));

    const std::string intro = "Sorry, no recipients could be obtained from the system address book.  It may be "
                              "necessary to export its contents to a .CSV file, then use ";
    ScreeningOperation nobody;
    nobody.address_book_mode = 1;
    nobody.profile_name = mm_string("Mass");
    nobody.address_list_name = mm_string("Nobody");
    // The book is read during validation, so an empty list already fails here and no step is run.
    EXPECT_FALSE(nobody.validate());
    EXPECT_EQ(nobody.log.error_part, 61);
    const std::string said = mm_text(nobody.log.error_text);
    // rfind() with position 0 can match only at the very start, so this checks that the message
    // begins with the intro.
    EXPECT_EQ(said.rfind(intro, 0), 0u) << said;
    EXPECT_NE(said.find("'s 'Vavezi-Dizez' feature.\r\n\r\nError code: 10\r\nNo contacts were found."),
              std::string::npos)
        << said;

    ScreeningOperation stranger;
    stranger.address_book_mode = 2;
    stranger.profile_name = mm_string("No Such Profile");
    EXPECT_FALSE(stranger.validate());
    EXPECT_EQ(stranger.log.error_part, 61);
    // A logon that fails shares part 61 with the empty list, so the code and sentence at the end
    // of the text are what tell the two apart.
    EXPECT_NE(mm_text(stranger.log.error_text).find("Error code: 3\r\nFailed to logon to the MAPI system."),
              std::string::npos)
        << mm_text(stranger.log.error_text);
}
