// Merging one message for a recipient: each part's disregard code, values
// reaching the message, one-line headers whatever the data holds, the
// follow-up's subject, HTML-excluded domains, the periodic copy, identical
// batches, constructed attachments, the preview limit and file, and file
// lists confined to their folders.

#include "massmail_test_support.h"

#include "message/kx_email.h"
#include "tests/support/file_text.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace massmail_test;
using test_world::write_file;

namespace {

class MergingOperation : public CountingOperation {
public:
    // These are plain pointers; the messages stay owned by the operation's own list. Entry i of
    // handed_mime is the built text of entry i here.
    std::vector<Email*> handed;
    std::vector<std::string> handed_mime;
    int rejections = 0;
    MergingOperation()
    {
        log.collect();
        from = mm_string("Sender <sender@example.test>");
        subject = mm_string("Hello");
        text_body = mm_string("Body\r\n");
    }
    // Takes the place of passing the message to a worker, so nothing is sent. The text is built
    // and copied at this moment, which shows the message as it stood when the merge let it go. A
    // message that is rejected, previewed or part of an unfinished batch does not get here.
    void message_hand_out(Email* email, int) override
    {
        handed.push_back(email);
        EXPECT_TRUE(email->mime_build());
        handed_mime.push_back(mm_text(email->mime));
    }
    void on_rejection() override { ++rejections; }

    // One recipient through the per-recipient step's message object and
    // merge, as the main loop takes them.
    int step(const std::string& address, int followup = -1)
    {
        Email* m = nullptr;
        // Normally each recipient gets a new message. In identical mode the current one is used
        // again until the batch is full and new_batch_message asks for another; the settings are
        // then applied once, when that message is made, not for each recipient added.
        if (!identical_mode) {
            m = email_new();
        } else if (new_batch_message || !email_current()) {
            new_batch_message = false;
            m = email_new();
            email_settings_apply(m);
        } else {
            m = email_current();
        }
        current_address = mm_string(address);
        // A follow-up is given by its index in followup_messages, and -1 stands for the main
        // message.
        current_followup = followup;
        log.write((address + ": ").c_str());
        const int r = message_merge(m);
        // A message that was not built is dropped again, so the list holds only good ones. In
        // identical mode it must stay, since it may already carry earlier recipients of its batch.
        if (r != STEP_BUILT && !identical_mode)
            (void)email_release(m);
        return r;
    }
    std::string log_text() const { return mm_text(log.collected); }
    void column_set(const std::string& name, const std::string& value)
    {
        // Replaces the value of a column that exists, so one operation can be taken through
        // several rows.
        SimpleMergeColumn* c = simple_merge_column_find(mm_string(name));
        if (!c) {
            c = simple_merge_columns.add(SimpleMergeColumn());
            c->name = mm_string(name);
        }
        c->value = Var(mm_string(value));
    }
};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Whether a header line of that name starts a line of the built text.
bool has_header_line(const std::string& mime, const std::string& line_start)
{
    // Cuts the text at the first empty line but keeps the line break of the last header, so
    // nothing in the body can pass for a header.
    const std::string head = mime.substr(0, mime.find("\r\n\r\n") + 2);
    // The first header has no line break in front of it and is tested by position. The others must
    // follow one, so "Bcc:" inside a subject is not taken for a header.
    return head.rfind(line_start, 0) == 0 || contains(head, "\r\n" + line_start);
}

} // namespace

// Each row puts the disregard code into one part only, so the code in the log names the part that
// stopped the message.
TEST(MessageMerge, EachPartsDisregardGivesItsCode)
{
    const std::string folder = test_world::temp_folder("merge_codes_");
    ASSERT_FALSE(folder.empty());
    write_file(folder + "/letter.txt", "[[disregard]]");
    const std::string drop = "[[disregard]]";
    struct Row {
        const char* code;
        std::function<void(MergingOperation&)> set;
    } rows[] = {
        {"DISREGARDED(ss)", [&](MergingOperation& o) { o.send_script = mm_string(drop); }},
        {"DISREGARDED(f)", [&](MergingOperation& o) { o.from = mm_string(drop); o.part_needs_merge[NEEDS_FROM] = true; }},
        {"DISREGARDED(se)", [&](MergingOperation& o) { o.sender = mm_string(drop); o.part_needs_merge[NEEDS_SENDER] = true; }},
        {"DISREGARDED(to)", [&](MergingOperation& o) { o.to_given = true; o.to = mm_string(drop); o.part_needs_merge[NEEDS_TO] = true; }},
        {"DISREGARDED(r)", [&](MergingOperation& o) { o.reply_to = mm_string(drop); o.part_needs_merge[NEEDS_REPLY_TO] = true; }},
        {"DISREGARDED(s)", [&](MergingOperation& o) { o.subject = mm_string(drop); }},
        {"DISREGARDED(cc)", [&](MergingOperation& o) { o.cc = mm_string(drop); o.part_needs_merge[NEEDS_CC] = true; }},
        {"DISREGARDED(rc)", [&](MergingOperation& o) { o.reading_confirmation = mm_string(drop); o.part_needs_merge[NEEDS_READING_CONFIRMATION] = true; }},
        {"DISREGARDED(lu)", [&](MergingOperation& o) { o.list_unsubscribe = mm_string(drop); o.part_needs_merge[NEEDS_LIST_UNSUBSCRIBE] = true; }},
        {"DISREGARDED(t)", [&](MergingOperation& o) { o.text_body = mm_string(drop); o.part_needs_merge[NEEDS_TEXT_BODY] = true; }},
        {"DISREGARDED(h)", [&](MergingOperation& o) { o.html_body = mm_string("<p>" + drop + "</p>"); o.part_needs_merge[NEEDS_HTML_BODY] = true; }},
        {"DISREGARDED(e)", [&](MergingOperation& o) { o.html_body = mm_string("<p>x</p>"); o.embedded_files_list = mm_string(drop); o.part_needs_merge[NEEDS_EMBEDDED_FILES] = true; }},
        {"DISREGARDED(ch)", [&](MergingOperation& o) { o.custom_headers = mm_string("X-A: " + drop); o.part_needs_merge[NEEDS_CUSTOM_HEADERS] = true; }},
        {"DISREGARDED(a)", [&](MergingOperation& o) { o.attached_files_list = mm_string(drop); o.part_needs_merge[NEEDS_ATTACHED_FILES] = true; }},
        {"DISREGARDED(a)", [&](MergingOperation& o) {
             // Here the list itself is plain and the code stands inside the listed file. It is
             // found because file contents are merged too, and it gives the same code as a
             // disregard in the list.
             o.attached_files_folder = mm_string(folder);
             o.attached_files_list = mm_string("letter.txt");
             o.merge_in_attachments = true;
         }},
        {"DISREGARDED(ca)", [&](MergingOperation& o) {
             // The attachment is merged without a flag in part_needs_merge, unlike most of the
             // parts above.
             kx::ConstructedAttachment a;
             a.name = mm_string("note.txt");
             a.data = mm_string(drop);
             o.constructed_attachments.add(a);
         }},
        {"DISREGARDED(bcc)", [&](MergingOperation& o) { o.bcc = mm_string(drop); o.part_needs_merge[NEEDS_BCC] = true; }},
    };
    for (const Row& row : rows) {
        // A new operation for each row lets the counters below be compared with exactly 1.
        MergingOperation op;
        row.set(op);
        EXPECT_EQ(op.step("ann@example.test"), STEP_REJECTED) << row.code;
        // Comparing the whole log shows that the merge stopped at the first disregard and wrote no
        // second outcome.
        EXPECT_EQ(op.log_text(), std::string("ann@example.test: ") + row.code + "\r\n") << row.code;
        EXPECT_EQ(op.rejected, 1) << row.code;
        EXPECT_EQ(op.rejections, 1) << row.code;
        EXPECT_TRUE(op.handed.empty()) << row.code;
        EXPECT_TRUE(op.messages.empty()) << row.code;
    }
}

// Three outcomes must stay distinct: a disregard drops one recipient, an abort ends the mailing
// with STEP_NO_MORE, and code that cannot be evaluated gives STEP_MERGE_ERROR. The unknown
// variable also shows that a subject is merged without its flag.
TEST(MessageMerge, AbortAndErrorsEndTheStep)
{
    MergingOperation aborting;
    aborting.text_body = mm_string("[[abort_operation]]");
    aborting.part_needs_merge[NEEDS_TEXT_BODY] = true;
    EXPECT_EQ(aborting.step("ann@example.test"), STEP_NO_MORE);

    MergingOperation failing;
    failing.subject = mm_string("[[no_such_variable]]");
    EXPECT_EQ(failing.step("ann@example.test"), STEP_MERGE_ERROR);
    EXPECT_TRUE(failing.handed.empty());
}

TEST(MessageMerge, ValuesReachTheMessageAndHeadersStayOneLine)
{
    MergingOperation op;
    op.from = mm_string("[[Company]] <sender@example.test>");
    op.part_needs_merge[NEEDS_FROM] = true;
    op.subject = mm_string("For [[ToEmail]]: [[Company]]");
    op.custom_headers = mm_string("X-Company: [[Company]]\r\nX-Fixed: yes\r\n");
    op.part_needs_merge[NEEDS_CUSTOM_HEADERS] = true;
    op.text_body = mm_string("Dear [[Company]], message [[Index]].\r\n");
    op.part_needs_merge[NEEDS_TEXT_BODY] = true;
    // The value tries to start two header lines of its own. It is used in From, in the subject, in
    // a custom header and in the body, and only the body may keep its line breaks.
    op.column_set("Company", "Acme\r\nBcc: victim@example.test\r\nX-Evil: 1");
    ASSERT_EQ(op.step("Ann <ann@example.test>"), STEP_BUILT);
    ASSERT_EQ(op.handed.size(), 1u);
    const std::string& mime = op.handed_mime[0];
    EXPECT_FALSE(has_header_line(mime, "Bcc: victim")) << mime;
    EXPECT_FALSE(has_header_line(mime, "X-Evil:")) << mime;
    EXPECT_TRUE(has_header_line(mime, "X-Fixed: yes")) << mime;
    EXPECT_TRUE(has_header_line(mime, "To: Ann <ann@example.test>")) << mime;
    // CR and LF each become one blank, so two blanks stand where each line break was. ToEmail
    // gives the bare address although the recipient was written with a name.
    EXPECT_TRUE(contains(mime, "Subject: For ann@example.test: Acme  Bcc: victim@example.test  X-Evil: 1")) << mime;
    // The body keeps the data as it is.
    EXPECT_TRUE(contains(mm_text(op.handed[0]->text), "Dear Acme\r\nBcc:")) << mm_text(op.handed[0]->text);
    EXPECT_TRUE(contains(mm_text(op.handed[0]->text), "message 1.")) << mm_text(op.handed[0]->text);
    // The first message has index 1, and message_number already stands at 2 for the next one.
    EXPECT_EQ(op.handed[0]->recipients.count, 1);
    EXPECT_EQ(op.handed[0]->index, 1);
    EXPECT_EQ(op.message_number, 2);
    EXPECT_EQ(op.log_text(), "Ann <ann@example.test>: accepted\r\n");
    // The accepted address is seen: a later one of it is a duplicate.
    EXPECT_TRUE(op.exclusions.find(mm_string("ann@example.test")));
    EXPECT_FALSE(*op.exclusions.find_value(mm_string("ann@example.test")));
}

// The IF and its ENDIF stand on different lines, so the header block has to be merged as one text;
// line by line, neither half would be complete.
TEST(MessageMerge, CustomHeadersWhoseCodeSpansLinesMergeWhole)
{
    MergingOperation op;
    // The text after the IF begins with a line break, so the merged block starts with an empty
    // line. It must not end the header part early, or X-Inside and X-After would fall into the
    // body.
    op.custom_headers = mm_string("[[IF ToDomain = \"example.test\"]]\r\nX-Inside: 1\r\n[[ENDIF]]X-After: 2\r\n");
    op.part_needs_merge[NEEDS_CUSTOM_HEADERS] = true;
    op.custom_headers.append(mm_string("[[IF 1 = 1]]X-Name: [[Name]]\r\n[[ENDIF]]"));
    // Merging the block whole must not let a value's line break through: the break in Name is
    // removed, while those typed in the template remain.
    op.column_set("Name", "Ann\r\nBcc: victim@example.test");
    ASSERT_EQ(op.step("ann@example.test"), STEP_BUILT) << op.log_text();
    EXPECT_TRUE(has_header_line(op.handed_mime[0], "X-Inside: 1")) << op.handed_mime[0];
    EXPECT_TRUE(has_header_line(op.handed_mime[0], "X-After: 2")) << op.handed_mime[0];
    EXPECT_TRUE(has_header_line(op.handed_mime[0], "X-Name: Ann")) << op.handed_mime[0];
    EXPECT_FALSE(has_header_line(op.handed_mime[0], "Bcc:")) << op.handed_mime[0];
}

// A follow-up's own subject and body take the place of the main ones and are merged without any
// flag set. The second follow-up has no subject and falls back to "Plain", and the last step,
// without a follow-up, must show nothing left over from the first.
TEST(MessageMerge, FollowUpSubjectMergedOnlyWhereItHoldsCode)
{
    MergingOperation op;
    op.subject = mm_string("Plain");
    FollowupMessage first;
    first.name = mm_string("First");
    first.subject = mm_string("Again, [[ToEmail]]");
    first.text_body = mm_string("Follow-up body [[ToUser]]\r\n");
    op.followup_messages.add(first);
    FollowupMessage second;
    second.name = mm_string("Second");
    op.followup_messages.add(second);
    op.current_followup_date.date.set(2026, 3, 4);

    ASSERT_EQ(op.step("ann@example.test", 0), STEP_BUILT);
    ASSERT_EQ(op.step("bob@example.test", 1), STEP_BUILT);
    ASSERT_EQ(op.step("cid@example.test"), STEP_BUILT);
    ASSERT_EQ(op.handed.size(), 3u);
    EXPECT_EQ(mm_text(op.handed[0]->subject), "Again, ann@example.test");
    EXPECT_EQ(mm_text(op.handed[0]->text), "Follow-up body ann\r\n");
    EXPECT_EQ(mm_text(op.handed[1]->subject), "Plain");
    EXPECT_EQ(mm_text(op.handed[2]->subject), "Plain");
    EXPECT_EQ(mm_text(op.handed[2]->text), "Body\r\n");
    EXPECT_TRUE(contains(op.log_text(), "ann@example.test: accepted (First,")) << op.log_text();
}

// An excluded domain covers its subdomains too, so mail.example.org falls under example.org while
// example.com does not.
TEST(MessageMerge, HtmlExcludedDomainsGetTextOnly)
{
    MergingOperation op;
    op.html_body = mm_string("<p>Hello</p>");
    op.embedded_files_list = mm_string("logo.png");
    op.html_domain_exclusions = mm_string("example.org");
    ASSERT_EQ(op.step("ann@example.org"), STEP_BUILT);
    ASSERT_EQ(op.step("bob@mail.example.org"), STEP_BUILT);
    ASSERT_EQ(op.step("cid@example.com"), STEP_BUILT);
    ASSERT_EQ(op.handed.size(), 3u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(op.handed[i]->html.length, 0) << i;
        // The embedded files go with the HTML, since without it nothing in the message would refer
        // to them.
        EXPECT_EQ(op.handed[i]->embedded_files.length, 0) << i;
        EXPECT_FALSE(contains(op.handed_mime[i], "text/html")) << i;
        EXPECT_EQ(mm_text(op.handed[i]->text), "Body\r\n") << i;
    }
    EXPECT_EQ(mm_text(op.handed[2]->html), "<p>Hello</p>");
}

// Messages 10 and 20 of the 25 get the copy address, added after the user's own Bcc with a
// semicolon. The messages that follow them show that the addition is not carried on.
TEST(MessageMerge, PeriodicCopyOnEveryTenthMessage)
{
    MergingOperation op;
    op.copy_interval = 10;
    op.copy_address = mm_string("archive@example.test");
    op.bcc = mm_string("audit@example.test");
    for (int i = 1; i <= 25; ++i)
        ASSERT_EQ(op.step("r" + std::to_string(i) + "@example.test"), STEP_BUILT);
    ASSERT_EQ(op.handed.size(), 25u);
    for (int i = 1; i <= 25; ++i) {
        const std::string bcc = mm_text(op.handed[i - 1]->bcc);
        if (i % 10 == 0)
            EXPECT_EQ(bcc, "audit@example.test;archive@example.test") << i;
        else
            EXPECT_EQ(bcc, "audit@example.test") << i;
    }
}

// Seven recipients in batches of three give two full messages and one that holds only r7. A
// message is handed out as soon as its third recipient is in.
TEST(MessageMerge, IdenticalModeCollectsThreePerMessage)
{
    MergingOperation op;
    op.identical_mode = true;
    op.identical_batch_size = 3;
    for (int i = 1; i <= 7; ++i)
        ASSERT_EQ(op.step("r" + std::to_string(i) + "@example.test"), STEP_BUILT);
    ASSERT_EQ(op.handed.size(), 2u);
    EXPECT_EQ(op.handed[0]->recipients.count, 3);
    EXPECT_EQ(op.handed[1]->recipients.count, 3);
    // The text was built at hand-out, so it lists the three recipients of the first batch and none
    // of the later ones.
    EXPECT_TRUE(contains(op.handed_mime[0], "To: r1@example.test, r2@example.test, r3@example.test\r\n"))
        << op.handed_mime[0];
    // The batch that is not full is left to the main loop.
    ASSERT_EQ(op.messages.size(), 3u);
    EXPECT_EQ(op.messages.back()->recipients.count, 1);
    EXPECT_EQ(mm_text(*op.messages.back()->recipients.at(0)), "r7@example.test");
}

// Name and data are both merged. An attachment is dropped when its merged data says nixbody or
// when it has no name, and neither case rejects the message.
TEST(MessageMerge, ConstructedAttachmentsMergedAndBlankOnesDropped)
{
    MergingOperation op;
    kx::ConstructedAttachment kept;
    kept.name = mm_string("for-[[ToUser]].txt");
    kept.data = mm_string("Hello [[ToEmail]]");
    op.constructed_attachments.add(kept);
    kx::ConstructedAttachment blank;
    blank.name = mm_string("blank.txt");
    blank.data = mm_string("[[nixbody]]");
    op.constructed_attachments.add(blank);
    kx::ConstructedAttachment unnamed;
    unnamed.data = mm_string("no name");
    op.constructed_attachments.add(unnamed);
    ASSERT_EQ(op.step("ann@example.test"), STEP_BUILT) << op.log_text();
    ASSERT_EQ(op.handed[0]->constructed_attachments.count, 1);
    EXPECT_EQ(mm_text(op.handed[0]->constructed_attachments.at(0)->name), "for-ann.txt");
    EXPECT_EQ(mm_text(op.handed[0]->constructed_attachments.at(0)->data), "Hello ann@example.test");

    // The same attachment is used again and still holds its code, because the first merge worked
    // on the message's copy. In literal mode the data goes out unmerged.
    MergingOperation literal;
    literal.constructed_literal = true;
    literal.constructed_attachments.add(kept);
    ASSERT_EQ(literal.step("ann@example.test"), STEP_BUILT);
    EXPECT_EQ(mm_text(literal.handed[0]->constructed_attachments.at(0)->data), "Hello [[ToEmail]]");
}

// The third recipient goes past the limit of two and ends the run with STEP_NO_MORE instead of
// being rejected. Its message is released, which leaves the two accepted ones held for viewing and
// none handed out.
TEST(MessageMerge, PreviewLimitAndPreviewModeHoldMessages)
{
    MergingOperation op;
    op.preview_mode = true;
    op.preview_limit = 2;
    EXPECT_EQ(op.step("a@example.test"), STEP_BUILT);
    EXPECT_EQ(op.step("b@example.test"), STEP_BUILT);
    EXPECT_EQ(op.step("c@example.test"), STEP_NO_MORE);
    EXPECT_TRUE(op.preview_limit_reached);
    EXPECT_TRUE(op.handed.empty());
    EXPECT_EQ(op.messages.size(), 2u);
    EXPECT_EQ(op.log_text(), "a@example.test: accepted\r\nb@example.test: accepted\r\nc@example.test: Preview Limit Exceeded\r\n");
}

TEST(MessageMerge, RecipientPreviewFileTakesTheAddressesAsCells)
{
    const std::string folder = test_world::temp_folder("merge_preview_");
    ASSERT_FALSE(folder.empty());
    const std::string path = folder + "/preview.csv";
    MergingOperation op;
    op.preview_file_path = mm_string(path);
    // The file is opened before the first step. With it open the addresses are written there, and
    // the messages are not handed out.
    ASSERT_EQ(op.preview_file.open(path.c_str(), kx::FILE_CREATE_ALWAYS), 0);
    EXPECT_EQ(op.step("Ann <ann@example.test>"), STEP_BUILT);
    EXPECT_EQ(op.step("\"Lee, Bo\" <bo@example.test>"), STEP_BUILT);
    // The file is closed before it is read back, so that what was written has reached it.
    ASSERT_TRUE(op.preview_file.close());
    EXPECT_TRUE(op.handed.empty());
    // The second address holds a comma and quotes, so the cell is put in quotes and each inner
    // quote is doubled. The first needs neither and stands as it is.
    EXPECT_EQ(test_world::read_all(path), "Ann <ann@example.test>\r\n\"\"\"Lee, Bo\"\" <bo@example.test>\"\r\n");
}

TEST(MessageMerge, MergedFileListsStayInsideTheirFolders)
{
    const std::string root = test_world::temp_folder("merge_confine_");
    ASSERT_FALSE(root.empty());
    const std::string folder = root + "/attach";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    write_file(folder + "/ok.txt", "fine");
    write_file(root + "/outside.txt", "secret");
    // The link's own path lies inside the folder and only its target lies outside, so a check of
    // the path text alone would let it pass.
    ASSERT_EQ(symlink("/etc/hostname", (folder + "/link.txt").c_str()), 0);

    // Merges one file name from a column, so the name counts as data of the recipient list and not
    // as something the user typed. A new operation for each call keeps the logs apart.
    const auto run = [&](const std::string& name, const std::string& folder_setting, std::string* log) {
        MergingOperation op;
        op.attached_files_folder = mm_string(folder_setting);
        op.attached_files_list = mm_string("[[File]]");
        op.part_needs_merge[NEEDS_ATTACHED_FILES] = true;
        op.column_set("File", name);
        const int r = op.step("ann@example.test");
        if (log)
            *log = op.log_text();
        if (r == STEP_BUILT) {
            EXPECT_TRUE(contains(op.handed_mime[0], "ok.txt")) << name;
        }
        return r;
    };
    std::string log;
    EXPECT_EQ(run("ok.txt", folder, &log), STEP_BUILT) << log;
    // An absolute path is accepted when it leads into the folder; being absolute is no reason to
    // refuse it.
    EXPECT_EQ(run(folder + "/ok.txt", folder, &log), STEP_BUILT) << log;
    // Four ways out of the folder: an absolute path, a step up, a link, and a path that begins
    // with the folder's own name and then steps up. The last one would satisfy a plain comparison
    // of beginnings.
    for (const std::string& hostile : {std::string("/etc/hostname"), std::string("../outside.txt"),
                                       std::string("link.txt"), folder + "/../outside.txt"}) {
        EXPECT_EQ(run(hostile, folder, &log), STEP_REJECTED) << hostile;
        EXPECT_TRUE(contains(log, "ann@example.test: ERROR IN ATTACHMENTS:\r\n")) << log;
        EXPECT_TRUE(contains(log, "Not inside the Attached Files Folder: ")) << log;
    }
    // With no folder set a merged list may name nothing.
    EXPECT_EQ(run("ok.txt", "", &log), STEP_REJECTED) << log;

    // Even with attachment errors ignored, a file outside is never sent.
    MergingOperation ignoring;
    ignoring.ignore_attachment_errors = true;
    ignoring.attached_files_folder = mm_string(folder);
    ignoring.attached_files_list = mm_string("[[File]]");
    ignoring.part_needs_merge[NEEDS_ATTACHED_FILES] = true;
    ignoring.column_set("File", "/etc/hostname");
    EXPECT_EQ(ignoring.step("ann@example.test"), STEP_REJECTED);

    // A missing file is an ordinary error, which the setting lets pass.
    MergingOperation missing;
    missing.ignore_attachment_errors = true;
    missing.attached_files_folder = mm_string(folder);
    missing.attached_files_list = mm_string("[[File]]");
    missing.part_needs_merge[NEEDS_ATTACHED_FILES] = true;
    missing.column_set("File", "absent.txt");
    EXPECT_EQ(missing.step("ann@example.test"), STEP_BUILT) << missing.log_text();
    // The message goes out without the file, but the error is still written to the log.
    EXPECT_TRUE(contains(missing.log_text(), "ERROR IN ATTACHMENTS:\r\n")) << missing.log_text();

    // A list the user typed without code is the list of files sent.
    MergingOperation typed;
    // No folder and no flag are set, so the confinement does not apply and a path anywhere is
    // taken as typed.
    typed.attached_files_list = mm_string(root + "/outside.txt");
    EXPECT_EQ(typed.step("ann@example.test"), STEP_BUILT);
    EXPECT_TRUE(contains(typed.handed_mime[0], "outside.txt"));
}

TEST(MessageMerge, MergedEmbeddedListStaysInsideItsFolder)
{
    const std::string folder = test_world::temp_folder("merge_embed_");
    ASSERT_FALSE(folder.empty());
    write_file(folder + "/logo.gif", "GIF89a");
    for (const auto& [name, expected] : {std::pair<std::string, int>{"logo.gif", STEP_BUILT},
                                         std::pair<std::string, int>{"/etc/hostname", STEP_REJECTED}}) {
        MergingOperation op;
        op.html_body = mm_string("<p><img src=\"logo.gif\"></p>");
        op.embedded_folder_set(mm_string(folder));
        op.embedded_files_list = mm_string("[[Image]]");
        op.part_needs_merge[NEEDS_EMBEDDED_FILES] = true;
        // Ignoring errors does not help the second name: a merged name outside the folder rejects
        // the message here just as it does for attachments.
        op.ignore_embedded_errors = true;
        op.column_set("Image", name);
        EXPECT_EQ(op.step("ann@example.test"), expected) << name << op.log_text();
        if (expected == STEP_REJECTED) {
            EXPECT_TRUE(contains(op.log_text(), "ERROR IN HTML EMBEDDED FILES:\r\n")) << op.log_text();
        }
    }
}

TEST(MessageMerge, AttachmentContentsMergedIntoConstructedAttachments)
{
    const std::string folder = test_world::temp_folder("merge_contents_");
    ASSERT_FALSE(folder.empty());
    write_file(folder + "/letter.txt", "Dear [[ToUser]]");
    MergingOperation op;
    op.attached_files_folder = mm_string(folder);
    op.attached_files_list = mm_string("letter.txt");
    op.merge_in_attachments = true;
    ASSERT_EQ(op.step("ann@example.test"), STEP_BUILT) << op.log_text();
    ASSERT_EQ(op.handed[0]->constructed_attachments.count, 1);
    EXPECT_EQ(mm_text(op.handed[0]->constructed_attachments.at(0)->name), "letter.txt");
    EXPECT_EQ(mm_text(op.handed[0]->constructed_attachments.at(0)->data), "Dear ann");
    // The file now travels as a constructed attachment with its contents merged. It has to leave
    // the list of files, or the recipient would also get the unmerged original.
    EXPECT_EQ(op.handed[0]->attachment_files.length, 0);

    MergingOperation failing;
    failing.attached_files_folder = mm_string(folder);
    failing.attached_files_list = mm_string("letter.txt");
    failing.merge_in_attachments = true;
    // The file is changed only after the settings are made and still counts, because its contents
    // are read during the step.
    write_file(folder + "/letter.txt", "[[no_such_name]]");
    EXPECT_EQ(failing.step("ann@example.test"), STEP_MERGE_ERROR);
    // The log names the file as well, because the code that failed is in none of the operation's
    // settings.
    EXPECT_TRUE(contains(failing.log_text(), "\r\nAttachment filepath: " + folder + "/letter.txt")) << failing.log_text();
}

// Each value passes through the subject, the body and the attachment list. The text a variable
// yields must not be merged again, or the first row would end the mailing and the second would
// drop its recipient.
TEST(MessageMerge, HostileRowValuesAreDataNeverCode)
{
    MergingOperation op;
    op.subject = mm_string("S [[Name]]");
    op.text_body = mm_string("B [[Name]]\r\n");
    op.part_needs_merge[NEEDS_TEXT_BODY] = true;
    op.attached_files_folder = mm_string(test_world::temp_folder("merge_hostile_"));
    op.attached_files_list = mm_string("[[Name]]");
    op.part_needs_merge[NEEDS_ATTACHED_FILES] = true;
    // The length is given because a string built from the literal alone would end at the zero byte
    // and hold only "a".
    std::string nul_value("a\0b", 3);
    const std::vector<std::string> rows = {
        "[[abort_operation]]", "[[disregard]]", "x]]y[[z", nul_value, std::string(1 << 20, 'q'),
        "\r\n\r\n", "|\xff\xfe\x80", "%s%n%x", "*", "../*",
    };
    // One operation takes all the rows, so an abort set off by any of them would still show in the
    // flag after the loop.
    for (const std::string& value : rows) {
        op.column_set("Name", value);
        const int r = op.step("ann@example.test");
        // The names match no file (or refer outside): rejected, never an
        // abort, a disregard or a crash.
        EXPECT_TRUE(r == STEP_REJECTED || r == STEP_BUILT) << value.substr(0, 40) << " " << r;
    }
    EXPECT_EQ(op.aborted, false);
}

TEST(MessageMerge, BodiesByTheirCharacterSetsAndTheHtmlRules)
{
    // A UTF-8 text body merges in UTF-8: an 8-bit value arrives as UTF-8,
    // the body's own text stays as it is.
    MergingOperation utf8;
    utf8.text_body_charset = mm_string("utf-8");
    // The literal is split before the "e" because a hex escape takes in every hex digit that
    // follows: \x9fe would be read as one character.
    utf8.text_body = mm_string("Gr\xc3\xbc\xc3\x9f" "e [[Name]]\r\n");
    utf8.part_needs_merge[NEEDS_TEXT_BODY] = true;
    // The value holds u-umlaut as the single byte FC. In the UTF-8 body it must come out as C3 BC,
    // while the bytes already in the body must not be converted a second time.
    utf8.column_set("Name", "J\xfcrgen");
    ASSERT_EQ(utf8.step("ann@example.test"), STEP_BUILT) << utf8.log_text();
    EXPECT_EQ(mm_text(utf8.handed[0]->text), "Gr\xc3\xbc\xc3\x9f" "e J\xc3\xbcrgen\r\n");

    // Merged HTML output is made HTML text when canonicalizing, and the
    // text body is made from the HTML when asked.
    for (const bool canonical : {true, false}) {
        MergingOperation html;
        html.canonicalize_output = canonical;
        html.build_text_from_html = true;
        html.html_body = mm_string("<p>[[Name]]</p>");
        html.part_needs_merge[NEEDS_HTML_BODY] = true;
        html.column_set("Name", "Tom & Jerry");
        ASSERT_EQ(html.step("ann@example.test"), STEP_BUILT) << html.log_text();
        EXPECT_EQ(mm_text(html.handed[0]->html), canonical ? "<p>Tom &amp; Jerry</p>" : "<p>Tom & Jerry</p>");
        EXPECT_TRUE(contains(mm_text(html.handed[0]->text), "Tom & Jerry")) << mm_text(html.handed[0]->text);
    }

    // A long text body is wrapped at the line length.
    MergingOperation wrapped;
    // The blank at the wrap point does not count towards the 20. "five six seven eight" is exactly
    // 20 characters and fits, with its blank after it, while "one two three four five" would be
    // 23, so that line ends after "four".
    wrapped.text_line_length = 20;
    wrapped.text_body = mm_string("one two three four five six seven eight nine ten\r\n");
    ASSERT_EQ(wrapped.step("ann@example.test"), STEP_BUILT);
    // The blank at a wrap point stays at the line's end.
    EXPECT_EQ(mm_text(wrapped.handed[0]->text), "one two three four \r\nfive six seven eight \r\nnine ten\r\n");
}

TEST(MessageMerge, ARejectionReachesTheRejectionFileAndTheTally)
{
    const std::string folder = test_world::temp_folder("merge_rejections_");
    ASSERT_FALSE(folder.empty());
    const std::string path = folder + "/rejected.txt";
    // The last line has no line break, so the first new entry has to add one before it, or it
    // would run on from the old text. Opening the existing file must also keep what is in it.
    write_file(path, "earlier line without its break");
    MergingOperation op;
    ASSERT_EQ(op.rejection_log.open(path.c_str(), kx::FILE_OPEN_EXISTING), 0);
    // The tally is set up before the first rejection, so that both are counted.
    op.rejection_reasons.init(32);
    op.subject = mm_string("[[disregard]]");
    EXPECT_EQ(op.step("ann@example.test"), STEP_REJECTED);
    EXPECT_EQ(op.step("bob@example.test"), STEP_REJECTED);
    ASSERT_TRUE(op.rejection_log.close());
    const std::string text = test_world::read_all(path);
    const auto lines = text.substr(std::string("earlier line without its break\r\n").size());
    ASSERT_EQ(text.rfind("earlier line without its break\r\n", 0), 0u) << text;
    // The time stamp, then the recipient and the reason, one line each.
    const size_t first = lines.find(" ann@example.test: DISREGARDED(s)\r\n");
    const size_t second = lines.find(" bob@example.test: DISREGARDED(s)\r\n");
    ASSERT_NE(first, std::string::npos) << lines;
    ASSERT_NE(second, std::string::npos) << lines;
    // From its leading blank the entry is 1 + 16 + 2 + 14 = 33 characters long: the blank, the
    // address, the colon with its blank, and the reason. The first line break must come right
    // there, and 35 with the break must end the file for the second entry.
    EXPECT_EQ(lines.find("\r\n"), first + 33) << lines;
    EXPECT_EQ(lines.size(), second + 35) << lines;
    ASSERT_TRUE(op.rejection_reasons.find(mm_string("DISREGARDED(s)")));
    // The key is the reason without the address, so the two recipients are counted together.
    EXPECT_EQ(*op.rejection_reasons.find_value(mm_string("DISREGARDED(s)")), 2);
}
