// The main loop through start(): a validated mailing of recipient files
// filed into a pickup folder (no peer needed), each row of the table a
// way the loop ends and the code it gives: operation type 6, the Pre-Send
// Script's disregard, abort and error, a missing ready-made folder,
// counting first, the exclusions' warning, the low-memory release while
// the suppressions grow, every recipient rejected, the preview's answers
// and a Success Script error that halts.

#include "massmail_test_support.h"

#include "tests/support/file_text.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <functional>
#include <string>
#include <sys/stat.h>

using namespace massmail_test;
using test_world::write_file;

namespace {

// A mailing that files its messages into a folder of its own, with hooks overridden so that a test
// can steer the run (abort, release, preview answers) and count the calls. A test fills in the
// fields, calls go() and then reads the counters, the log and filed().
class LoopMailing : public SendOperation {
public:
    bool send_start_aborts = false;
    bool release_in_suppressions = false;
    // Answers for successive previews; once they run out, preview_show() answers 2, which sends.
    std::vector<int> preview_answers;
    int previews = 0, nothing_qualified_calls = 0, send_starts = 0;
    std::string folder, out;

    LoopMailing()
    {
        // Each object has its own folder, so the rows of the table cannot count one another's
        // files. Input lists go beside "out" and not into it.
        folder = test_world::temp_folder("main_loop");
        out = folder + "/out";
        mkdir(out.c_str(), 0700);
        log.collect();
        from = mm_string("News <news@example.test>");
        subject = mm_string("Hello [[Name]]");
        text_body = mm_string("Dear [[Name]],\r\nyour number is [[Number]].\r\n");
        kx::SMTP_Server server;
        // No one contacts this host, as write_to_directory below turns the messages into files.
        server.set(mm_string("smtp.example.test"), 25, 0, kx::String(), kx::String());
        smtp_servers.add(server);
        write_to_directory = mm_string(out);
        threads = 1;
    }
    // A recipient file with a header line: n rows, Email, Name, Number.
    void recipients(int n, int blank_every = 0)
    {
        std::string text = "Email,Name,Number{n}\r\n";
        for (int i = 1; i <= n; ++i) {
            // Zero means no blanks and has to be tested first, or the modulo would divide by zero.
            // With n = 1000 and blank_every = 100, rows 100, 200 up to 1000 have no address: 10
            // blank, 990 filled.
            if (blank_every > 0 && i % blank_every == 0)
                text += ",Nobody " + std::to_string(i) + "," + std::to_string(i) + "\r\n";
            else
                text += "m" + std::to_string(i) + "@example.test,Member " + std::to_string(i) + "," +
                        std::to_string(i) + "\r\n";
        }
        write_file(folder + "/list.csv", text);
        recipient_files = mm_string(folder + "/list.csv");
        simple_merge = mm_string("Email");
    }
    // A failed validation gives -100, which no test expects as a result, so it cannot pass for one
    // of the loop's own codes.
    int go()
    {
        if (!validate())
            return -100;
        return start();
    }
    std::string log_text() const { return mm_text(log.collected); }
    // Counts the names that contain ".EML", in capitals. A folder that cannot be opened counts as
    // 0.
    int filed() const
    {
        int n = 0;
        if (DIR* d = opendir(out.c_str())) {
            while (const dirent* e = readdir(d))
                if (std::string(e->d_name).find(".EML") != std::string::npos)
                    ++n;
            closedir(d);
        }
        return n;
    }

    // The base version still runs, but its answer is dropped: the row alone decides whether the
    // run is asked to abort.
    bool on_send_start(int value) override
    {
        (void)SendOperation::on_send_start(value);
        ++send_starts;
        return send_start_aborts;
    }
    // Calls release() just as the suppressions begin, which stands in for memory running low at
    // that moment.
    void on_suppressions_begin() override
    {
        if (release_in_suppressions)
            (void)release();
    }
    void on_nothing_qualified() override { ++nothing_qualified_calls; }
    // With answers {1}, the first call gives 1 and a later one gives 2. The count goes up after
    // the lookup, so it serves as the index of the next answer.
    int preview_show() override
    {
        const int r = previews < static_cast<int>(preview_answers.size()) ? preview_answers[size_t(previews)] : 2;
        ++previews;
        return r;
    }
};

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

} // namespace

// Each row sets up a new mailing, runs it through go(), compares the code and then looks at what
// the run left behind.
TEST(MainLoop, TableOfOutcomes)
{
    // The check may be null where the code alone tells the outcome.
    const struct Row {
        const char* note;
        std::function<void(LoopMailing&)> set;
        int result;
        std::function<void(LoopMailing&)> check;
    } rows[] = {
        {"type 6 sends nothing",
         [](LoopMailing& o) {
             o.recipients(3);
             // The send start hook is still called once, though no message is filed.
             o.operation_type = 6;
         },
         0, [](LoopMailing& o) { EXPECT_EQ(o.filed(), 0); EXPECT_EQ(o.send_starts, 1); }},
        {"type 6 whose send start asks to abort",
         [](LoopMailing& o) {
             o.recipients(3);
             o.operation_type = 6;
             o.send_start_aborts = true;
         },
         1, nullptr},
        {"a Pre-Send Script's disregard",
         [](LoopMailing& o) {
             o.recipients(3);
             // Disregard and abort_operation both end with 10; only the log line about the
             // disregard statement tells them apart, so the next row checks that it is absent.
             o.pre_send_script = mm_string("[[disregard]]");
         },
         10,
         [](LoopMailing& o) {
             EXPECT_TRUE(has(o.log_text(), "Running Pre-Send Script...\r\n"));
             EXPECT_TRUE(has(o.log_text(), "The [[disregard]] statement was encountered in the Pre-Send Script."));
             EXPECT_EQ(o.filed(), 0);
         }},
        {"a Pre-Send Script's abort_operation",
         [](LoopMailing& o) {
             o.recipients(3);
             o.pre_send_script = mm_string("[[abort_operation]]");
         },
         10, [](LoopMailing& o) { EXPECT_FALSE(has(o.log_text(), "[[disregard]] statement")); }},
        {"a Pre-Send Script's Q-Merge error",
         [](LoopMailing& o) {
             o.recipients(3);
             o.pre_send_script = mm_string("[[no_such_function_here()]]");
         },
         5, nullptr},
        {"a missing ready-made folder",
         [](LoopMailing& o) { o.prepared_folder = mm_string(o.folder + "/none"); }, 2,
         [](LoopMailing& o) {
             EXPECT_TRUE(has(o.log_text(), "The preprepared email directory \"" + o.folder + "/none\" does not exist."));
         }},
        {"counting first skips the blank addresses",
         [](LoopMailing& o) {
             // The list written here is replaced by plain.txt below. A plain list has no header
             // and so no columns, which is why the merge column is cleared and the subject and
             // body lose their merge fields.
             o.recipients(1000, 100);
             o.count_first = true;
             o.simple_merge = kx::String();
             std::string text;
             // Every hundredth line is empty: 10 of the 1000, leaving the 990 that both the count
             // and the filed messages must show.
             for (int i = 1; i <= 1000; ++i)
                 text += i % 100 == 0 ? std::string("\r\n") : "m" + std::to_string(i) + "@example.test\r\n";
             write_file(o.folder + "/plain.txt", text);
             o.recipient_files = mm_string(o.folder + "/plain.txt");
             o.text_body = mm_string("Hello.\r\n");
             o.subject = mm_string("Hello");
         },
         0,
         [](LoopMailing& o) {
             EXPECT_TRUE(has(o.log_text(), "Counted 990 recipients.\r\n\r\n")) << o.log_text().substr(0, 4000);
             EXPECT_EQ(o.filed(), 990);
         }},
        {"50,000 exclusions without the warning",
         [](LoopMailing& o) {
             o.recipients(2);
             std::string text;
             // 50,000 is the largest count without the warning, and the next row adds one more to
             // cross the limit. The "x" addresses match no "m" recipient, so both recipients are
             // still filed.
             for (int i = 0; i < 50000; ++i)
                 text += "x" + std::to_string(i) + "@example.test\r\n";
             write_file(o.folder + "/ex.txt", text);
             o.exclusions_external = mm_string(o.folder + "/ex.txt");
         },
         0,
         [](LoopMailing& o) {
             EXPECT_TRUE(has(o.log_text(), "Exclusions processed: 50,000 addresses\r\n\r\n"));
             EXPECT_EQ(o.filed(), 2);
         }},
        {"50,001 exclusions with it",
         [](LoopMailing& o) {
             o.recipients(2);
             std::string text;
             for (int i = 0; i < 50001; ++i)
                 text += "x" + std::to_string(i) + "@example.test\r\n";
             write_file(o.folder + "/ex.txt", text);
             o.exclusions_external = mm_string(o.folder + "/ex.txt");
         },
         0,
         [](LoopMailing& o) {
             EXPECT_TRUE(has(o.log_text(),
                             "Exclusions processed: 50,001 addresses.  Warning: this may degrade performance.\r\n"));
         }},
        {"the low-memory release while the suppressions grow",
         [](LoopMailing& o) {
             o.recipients(2);
             // The run has to stop with 15 before anything is filed, although its two recipients
             // are good.
             o.release_in_suppressions = true;
         },
         15,
         [](LoopMailing& o) {
             EXPECT_EQ(mm_text(o.log.error_text), "The suppression list is too large to fit in memory.");
             EXPECT_EQ(o.filed(), 0);
         }},
        {"every recipient rejected",
         [](LoopMailing& o) {
             o.recipients(4);
             o.user_exclusions = mm_string("example.test");
             // Every address that recipients() writes is at example.test, so all four are turned
             // away and the run ends with 3.
             o.domain_exclusions = mm_string("example.test");
         },
         3,
         [](LoopMailing& o) {
             EXPECT_EQ(mm_text(o.log.error_text), "No recipients in the mailing list qualified for an email.");
             EXPECT_EQ(o.nothing_qualified_calls, 1);
             EXPECT_TRUE(has(o.log_text(), "REJECTION SUMMARY"));
         }},
        {"preview answered 0",
         [](LoopMailing& o) {
             o.recipients(3);
             o.preview_mode = true;
             // Answers 0 and 3 both end with 7; the difference is the aborted flag, unset here and
             // set in the next row.
             o.preview_answers = {0};
         },
         7, [](LoopMailing& o) { EXPECT_FALSE(o.aborted_get()); EXPECT_EQ(o.filed(), 0); }},
        {"preview answered 3",
         [](LoopMailing& o) {
             o.recipients(3);
             o.preview_mode = true;
             o.preview_answers = {3};
         },
         7, [](LoopMailing& o) { EXPECT_TRUE(o.aborted_get()); }},
        {"preview answered 1 restarts without it",
         [](LoopMailing& o) {
             o.recipients(3);
             o.preview_mode = true;
             o.preview_answers = {1};
         },
         0,
         [](LoopMailing& o) {
             // The run sequence restarted the loop without preview: each
             // recipient once.
             EXPECT_FALSE(o.preview_mode);
             EXPECT_EQ(o.filed(), 3);
         }},
        {"preview answered 2 sends what it showed",
         [](LoopMailing& o) {
             o.recipients(3);
             o.preview_mode = true;
             o.preview_answers = {2};
         },
         0,
         [](LoopMailing& o) {
             // The same three messages are filed as in the restarted run above, so the log line is
             // what shows that this run went on from the preview.
             EXPECT_TRUE(has(o.log_text(), "\r\nPreview Mode:  sending emails...\r\n"));
             EXPECT_EQ(o.filed(), 3);
         }},
        {"a Success Script error with halt",
         [](LoopMailing& o) {
             // The script runs only after a message has succeeded, so some files may exist by the
             // time its error halts the run. The check therefore asks for fewer than 30 and not
             // for an exact number.
             o.recipients(30);
             o.success_script = mm_string("[[no_such_function_here()]]");
             o.halt_on_success_script_error = true;
         },
         5, [](LoopMailing& o) { EXPECT_EQ(o.log.error_part, 45); EXPECT_LT(o.filed(), 30); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        // A new object for each row, so no counter, log or folder carries over.
        LoopMailing op;
        r.set(op);
        // An EXPECT, so that one failing row does not keep the rest from running.
        EXPECT_EQ(op.go(), r.result) << mm_text(op.log.error_text);
        // Calling an empty std::function would throw.
        if (r.check)
            r.check(op);
    }
}

// A run's log: the banner, the parameter dump with a masked password, the
// framed closing report; every recipient filed once with its own merge.
TEST(MainLoop, TheLogHoldsTheParametersAndEveryRecipientIsFiledOnce)
{
    LoopMailing op;
    op.recipients(25);
    op.threads = 4;
    // Entry 0 is the server the constructor added.
    op.smtp_servers.at(0)->authenticate = 1;
    op.smtp_servers.at(0)->user = mm_string("ann");
    // A word that occurs nowhere else in the settings, so finding it in the log could only mean
    // that the password was written out.
    op.smtp_servers.at(0)->password = mm_string("s3cret-word");
    op.write_to_directory = kx::String();
    op.smtp_servers.at(0)->spare_a = 10;
    op.smtp_servers.at(0)->spare_b = 60;
    op.write_to_directory = mm_string(op.out);
    ASSERT_EQ(op.go(), 0) << mm_text(op.log.error_text);
    const std::string text = op.log_text();
    EXPECT_TRUE(has(text, "\r\n----- Operation Parameters ------\r\n"));
    EXPECT_TRUE(has(text, "Subject: Hello [[Name]]\r\n"));
    EXPECT_TRUE(has(text, "Simple Merge: Email\r\n"));
    EXPECT_TRUE(has(text, "Write To Directory: " + op.out + "\r\n"));
    EXPECT_FALSE(has(text, "s3cret-word"));
    EXPECT_TRUE(has(text, "All emails have been built: 25 recipients, 0 rejected"));
    EXPECT_EQ(op.filed(), 25);
    EXPECT_EQ(op.message_successes, 25);
    std::string all;
    // File names are the number padded to eight digits: 7 gives 00000007.EML and 25 gives
    // 00000025.EML. The texts are joined because with four workers a file's number need not be its
    // recipient's.
    for (int i = 1; i <= 25; ++i)
        all += test_world::read_all(op.out + "/" + std::string(8 - std::to_string(i).size(), '0') + std::to_string(i) +
                                    ".EML");
    for (int i = 1; i <= 25; ++i) {
        const std::string who = "Member " + std::to_string(i);
        // The line end after the name keeps "Member 1" from matching "Member 12". As exactly 25
        // files exist and 25 different recipients are found in them, no one can have been filed
        // twice.
        EXPECT_TRUE(has(all, "Subject: Hello " + who + "\r\n")) << who;
        EXPECT_TRUE(has(all, "Dear " + who + ",\r\nyour number is " + std::to_string(i) + ".")) << who;
    }
}
