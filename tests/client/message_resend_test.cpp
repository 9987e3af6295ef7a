// Resend and Redirect over real folder files: the Outbox files they make
// are read back by python3's email package.

#include "client/message_resend.h"

#include "client/client_dat.h"
#include "client/email_client.h"
#include "client/folder_stores.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/message_delete.h"
#include "client/store/message_store.h"
#include "files/ops/kx_file_ops.h"

#include "tests/client/support/client_world.h"
#include "tests/core/support/string_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace kx;
using namespace ostrel;
using client_test::ClientWorld;
using string_test::make;

namespace {

std::string str(const String& s) { return s.length > 0 && s.data ? std::string(s.data, size_t(s.length)) : std::string(); }

// Serves both as the script the fake windows follow and as the record of what the commands did.
// SetUp replaces it as a whole, so no answer or count passes from one test to the next.
struct Seen {
    std::vector<std::string> boxes;
    std::vector<RedirectChoice> answers; // given in turn; none left: cancel
    bool keep_date = false;
    bool resend_ok = true;
    int sends = 0;
    int sent_files = 0;
};
Seen seen;

void fake_box(const char* title, const char* text, const char*) { seen.boxes.push_back(std::string(title) + ": " + text); }
// The date choice is written even when the answer is Cancel; the return value alone decides
// whether the resend goes on.
bool fake_resend(int, bool& keep)
{
    keep = seen.keep_date;
    return seen.resend_ok;
}
// Uses up one answer per call, from the front. Running out means Cancel, and this is what ends the
// command's loop of asking again after an invalid address.
bool fake_redirect(RedirectChoice& choice)
{
    if (seen.answers.empty())
        return false;
    const RedirectChoice a = seen.answers.front();
    seen.answers.erase(seen.answers.begin());
    choice.to = a.to;
    choice.delete_original = a.delete_original;
    choice.update_date = a.update_date;
    return true;
}
// Calls and files are counted apart, so a test can tell one call with six files from six calls
// with one file each.
void fake_send(Mailbox*, const Vector<String, false>& files)
{
    ++seen.sends;
    seen.sent_files += files.count;
}

RedirectChoice answer(const char* to, bool remove = false, bool update = false)
{
    RedirectChoice c;
    c.to = String::from_cstr(to);
    c.delete_original = remove;
    c.update_date = update;
    return c;
}

// python3's reading of a message file: one line per fact.
std::string python_read(const std::string& path)
{
    // Each header is counted with get_all, so a second copy is noticed too. The To values are
    // joined with '|', which keeps two To headers distinct from one header listing two addresses
    // with a comma.
    const std::string script =
        "import email, email.policy, sys\n"
        "m = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=email.policy.default)\n"
        "print('to=' + '|'.join(str(v) for v in m.get_all('To', [])))\n"
        "print('cc=%d' % len(m.get_all('Cc', [])))\n"
        "print('received=%d' % len(m.get_all('Received', [])))\n"
        "print('return-path=%d' % len(m.get_all('Return-Path', [])))\n"
        "print('bcc=%d' % len(m.get_all('Bcc', [])))\n"
        "print('message-id=' + str(m.get('Message-ID', '')))\n"
        "print('date=' + str(m.get('Date', '')))\n"
        "print('body=' + m.get_content().strip())\n";
    // The script is written beside the message and removed after the run. It never enters the
    // Outbox store, so the message counts are unaffected.
    const std::string py = path + ".py";
    std::ofstream(py) << script;
    FILE* p = popen(("python3 '" + py + "' '" + path + "'").c_str(), "r");
    std::string out;
    char buf[512];
    // If python3 cannot be started or fails early, the text stays short or empty, and the missing
    // facts show up as "<absent>" in the checks.
    while (p && fgets(buf, sizeof buf, p))
        out += buf;
    if (p)
        pclose(p);
    std::remove(py.c_str());
    return out;
}

// Compares the key together with its '=' at the start of a line: for "to" the three characters
// "to=" must match, and the value starts at index 3. "<absent>" differs from an empty value, so a
// failed python run is not mistaken for an empty header.
std::string fact(const std::string& facts, const std::string& key)
{
    std::istringstream in(facts);
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, key.size() + 1, key + "=") == 0)
            return line.substr(key.size() + 1);
    return "<absent>";
}

// Runs the commands on a mailbox with real stores, while the questions, message boxes and sending
// go to the fakes. The commands also write to the client's global values, so these are saved along
// with the hooks and restored afterwards.
class ResendTest : public ::testing::Test {
protected:
    ClientWorld world;
    Mailbox* box = nullptr;
    ResendUi old_ui;
    ClientValues old_values;

    void SetUp() override
    {
        EmailClient& c = email_client();
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
        c.running = 1;
        box = c.mailbox_add_by_name(String::from_cstr("box"));
        box->folder_set(make(world.root + "/box"));
        box->email = make("Me <me@example.test>");
        box->stock_folders_add();
        (void)box->mailbox_state_set(MAILBOX_IDLE);
        // Opened only after the mailbox has its directory and its stock folders, as the stores are
        // used through those folders from here on.
        folder_stores_open();
        seen = Seen();
        ResendUi ui;
        ui.box = fake_box;
        ui.resend_ask = fake_resend;
        ui.redirect_ask = fake_redirect;
        ui.send_now = fake_send;
        old_ui = resend_ui_set(ui);
        old_values = client_dat().values;
    }
    void TearDown() override
    {
        (void)resend_ui_set(old_ui);
        client_dat().values = old_values;
        EmailClient& c = email_client();
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
        c.running = 0;
    }
    MailboxControl& folder(int kind) { return *box->folders.at(kind); }
    MailboxControl& inbox() { return folder(FOLDER_KIND_INBOX); }
    MailboxControl& outbox() { return folder(FOLDER_KIND_OUTBOX); }
    // Returns the row of the new message, counting on the store to append at the end. The check is
    // an EXPECT because a fatal ASSERT cannot be used in a function that returns a value.
    int add(MailboxControl& f, const std::string& text)
    {
        String t = make(text);
        EXPECT_EQ(f.store->message_add(t, 0, nullptr, nullptr, 0), STORE_OK);
        return f.message_count() - 1;
    }
    // A snapshot in row order; call it again after a command that changes the Outbox.
    std::vector<std::string> outbox_files()
    {
        std::vector<std::string> out;
        for (int i = 0; i < outbox().message_count(); ++i)
            out.push_back(str(outbox().message_path(i)));
        return out;
    }
    // The first index given becomes the current row, or -1 when there is none. The folder's size
    // is read at this moment, so messages must be added before the selection is made.
    IndexSelection select(MailboxControl& f, std::vector<int> indexes)
    {
        const int current = indexes.empty() ? -1 : indexes.front();
        return IndexSelection(f.message_count(), indexes, current);
    }
};

// A message as a mail server would deliver it. It carries two Received lines, a Cc, a request for
// a receipt and a download date, none of which may reach a redirected copy, and a Date that must
// survive unless an update is asked for.
const char* const k_delivered =
    "Return-Path: <alice@example.test>\r\n"
    "Received: from mx.example.test by mail.example.test; 1 Jan 2026 10:00:00 +0000\r\n"
    "Received: from client by mx.example.test; 1 Jan 2026 09:59:00 +0000\r\n"
    "From: Alice <alice@example.test>\r\n"
    "To: me@example.test\r\n"
    "Cc: Carol <carol@example.test>\r\n"
    "Disposition-Notification-To: alice@example.test\r\n"
    "Subject: Minutes\r\n"
    "Date: Thu, 1 Jan 2026 09:58:00 +0000\r\n"
    "Message-ID: <old.1@origin.example>\r\n"
    "X-Date-Downloaded: 1 Jan 2026 10:01:00 +0000\r\n"
    "\r\n"
    "The minutes.\r\n";

TEST_F(ResendTest, RedirectToTwoAddressesMakesTwoOutboxFilesWithoutTheDeliveryHeaders)
{
    // With mode 0 the copies wait in the Outbox; the next test uses 1, where they are handed on at
    // once.
    box->send_delay_mode = 0;
    const int i = add(inbox(), k_delivered);
    seen.answers.push_back(answer("bob@one.test, dave@two.test"));
    IndexSelection s = select(inbox(), {i});
    ASSERT_TRUE(redirect_command(inbox(), s));
    const std::vector<std::string> files = outbox_files();
    ASSERT_EQ(files.size(), 2u);
    std::vector<std::string> tos;
    for (const std::string& f : files) {
        const std::string facts = python_read(f);
        tos.push_back(fact(facts, "to"));
        EXPECT_EQ(fact(facts, "cc"), "0") << facts;
        EXPECT_EQ(fact(facts, "received"), "0") << facts;
        EXPECT_EQ(fact(facts, "return-path"), "0") << facts;
        EXPECT_EQ(fact(facts, "body"), "The minutes.");
        const std::string id = fact(facts, "message-id");
        EXPECT_NE(id, "<old.1@origin.example>");
        EXPECT_NE(id.find("@origin.example>"), std::string::npos) << id;
        // Read as raw text here, because these checks are about the exact bytes, such as the Date
        // line being copied unchanged.
        String text;
        ASSERT_EQ(file_read_string(f.c_str(), text, 0), 0);
        EXPECT_EQ(str(text).find("Disposition-Notification-To"), std::string::npos);
        EXPECT_EQ(str(text).find("X-Date-Downloaded"), std::string::npos);
        EXPECT_NE(str(text).find("Date: Thu, 1 Jan 2026 09:58:00 +0000\r\n"), std::string::npos);
    }
    // Sorted first, so the test does not depend on which address gets the first file.
    std::sort(tos.begin(), tos.end());
    EXPECT_EQ(tos, (std::vector<std::string>{"bob@one.test", "dave@two.test"}));
    // Kept where it was, and remembered for the next time.
    EXPECT_EQ(inbox().message_count(), 1);
    EXPECT_EQ(str(inbox().redirect_to), "bob@one.test, dave@two.test");
    // The newest entry is expected at the end of the list, with the addresses as typed and not
    // split.
    ASSERT_GE(client_dat().values.redirections.count, 1);
    EXPECT_EQ(str(*client_dat().values.redirections.at(client_dat().values.redirections.count - 1)),
              "bob@one.test, dave@two.test");
    // Not sending at once: nothing handed to the send service.
    EXPECT_EQ(seen.sends, 0);
}

TEST_F(ResendTest, RedirectWithDeleteMovesTheOriginalToTheTrashAndSendsAtOnceWhenAsked)
{
    box->send_delay_mode = 1;
    add(inbox(), k_delivered);
    add(inbox(), "From: x@example.test\r\nSubject: Two\r\n\r\nSecond\r\n");
    add(inbox(), "From: y@example.test\r\nSubject: Three\r\n\r\nThird\r\n");
    // A semicolon separates addresses just as a comma does. The two flags ask for the original to
    // be deleted and the date to be renewed.
    seen.answers.push_back(answer("bob@one.test;dave@two.test", true, true));
    IndexSelection s = select(inbox(), {0, 1, 2});
    ASSERT_TRUE(redirect_command(inbox(), s));
    // Three messages to two addresses each make 3 x 2 = 6 files, all passed on in a single send
    // call.
    EXPECT_EQ(outbox_files().size(), 6u);
    EXPECT_EQ(inbox().message_count(), 0);
    EXPECT_EQ(folder(FOLDER_KIND_TRASH).message_count(), 3);
    EXPECT_EQ(seen.sends, 1);
    EXPECT_EQ(seen.sent_files, 6);
    for (const std::string& f : outbox_files()) {
        const std::string facts = python_read(f);
        // No comma in To means that each copy names one recipient and does not reveal the other.
        EXPECT_EQ(fact(facts, "to").find(','), std::string::npos) << facts;
        // "Update date header": the redirected copy is dated now, not with the
        // received message's Date.
        EXPECT_EQ(fact(facts, "date").find("2026 09:58:00"), std::string::npos) << facts;
    }
}

TEST_F(ResendTest, RedirectInTheOutboxRewritesTheQueuedMessageAndNeverDeletesIt)
{
    const int i = add(outbox(), "From: me@example.test\r\nTo: old@example.test\r\nCc: c@example.test\r\n"
                                "Subject: Queued\r\nMessage-ID: <q.1@example.test>\r\n\r\nQueued body\r\n");
    const std::string path = str(outbox().message_path(i));
    // Deletion is asked for on purpose: in the Outbox the original is itself the redirected
    // message, so honouring the flag would lose it.
    seen.answers.push_back(answer("new1@one.test , new2@two.test", true));
    IndexSelection s = select(outbox(), {i});
    ASSERT_TRUE(redirect_command(outbox(), s));
    // The same single path shows that the file was rewritten in place, not replaced by one copy
    // per address as for a message in the Inbox.
    ASSERT_EQ(outbox_files(), std::vector<std::string>{path});
    EXPECT_EQ(folder(FOLDER_KIND_TRASH).message_count(), 0);
    const std::string facts = python_read(path);
    // Both addresses share one To header here, with the blank before the comma gone.
    EXPECT_EQ(fact(facts, "to"), "new1@one.test, new2@two.test");
    EXPECT_EQ(fact(facts, "cc"), "0");
    EXPECT_EQ(fact(facts, "body"), "Queued body");
    // The list's To follows the file.
    EXPECT_EQ(str(outbox().store->summaries.at(i)->to_text()).size(), 2 * std::string("new1@one.test, new2@two.test").size());
}

TEST_F(ResendTest, AnAddressTextOfOnlyCommasAndBlanksIsNotValidAndAsksAgain)
{
    add(inbox(), k_delivered);
    // Separators and blanks leave no address after splitting, so the first answer gives one box
    // and the empty second answer another. The third question finds no answer left and cancels,
    // which explains the two boxes expected below.
    seen.answers.push_back(answer(" , ,  ;  "));
    seen.answers.push_back(answer(""));
    IndexSelection s = select(inbox(), {0});
    ASSERT_TRUE(redirect_command(inbox(), s));
    EXPECT_EQ(seen.boxes, (std::vector<std::string>{"Redirect: The email address is not valid.",
                                                    "Redirect: The email address is not valid."}));
    EXPECT_TRUE(outbox_files().empty());
    // Nothing selected.
    IndexSelection none = select(inbox(), {});
    seen.boxes.clear();
    // True although nothing was done: the command reports that it handled the request, as it also
    // does after a cancelled question.
    ASSERT_TRUE(redirect_command(inbox(), none));
    EXPECT_EQ(seen.boxes, std::vector<std::string>{"Error: Please select an email first."});
}

TEST_F(ResendTest, TypedLineBreaksNeverStartAHeader)
{
    add(inbox(), k_delivered);
    // Tries both a CR LF pair and a lone LF, since a mail reader may take either as the end of a
    // header line.
    seen.answers.push_back(answer("bob@one.test\r\nBcc: eve@evil.test\nX-Injected: 1"));
    IndexSelection s = select(inbox(), {0});
    ASSERT_TRUE(redirect_command(inbox(), s));
    for (const std::string& f : outbox_files()) {
        const std::string facts = python_read(f);
        EXPECT_EQ(fact(facts, "bcc"), "0") << facts;
        String text;
        ASSERT_EQ(file_read_string(f.c_str(), text, 0), 0);
        // Only a line starting with the name is ruled out; the typed words may still appear inside
        // the To value.
        EXPECT_EQ(str(text).find("\nX-Injected"), std::string::npos);
        EXPECT_EQ(str(text).find("\nBcc"), std::string::npos);
    }
}

TEST_F(ResendTest, EveryToOfTheFirstDeliveryGoes)
{
    // The two To headers are separated by the Subject, so replacing only the first, or only a
    // neighbouring run, would leave one behind and the fact would read as two values joined by
    // '|'.
    add(inbox(), "From: a@example.test\r\nTo: me@example.test\r\nSubject: Two\r\nTo: other@example.test\r\n\r\nBody\r\n");
    seen.answers.push_back(answer("bob@one.test"));
    IndexSelection s = select(inbox(), {0});
    ASSERT_TRUE(redirect_command(inbox(), s));
    ASSERT_EQ(outbox_files().size(), 1u);
    EXPECT_EQ(fact(python_read(outbox_files()[0]), "to"), "bob@one.test");
}

TEST_F(ResendTest, NoMessageIdAndNoFromTakeTheRedirectAddressDomain)
{
    // Without a Message-ID or a From there is no domain to carry over, so the new id takes
    // target.example from the address being redirected to.
    add(inbox(), "Subject: Bare\r\n\r\nNo sender\r\n");
    seen.answers.push_back(answer("bob@target.example"));
    IndexSelection s = select(inbox(), {0});
    ASSERT_TRUE(redirect_command(inbox(), s));
    ASSERT_EQ(outbox_files().size(), 1u);
    const std::string id = fact(python_read(outbox_files()[0]), "message-id");
    EXPECT_NE(id.find("@target.example>"), std::string::npos) << id;
}

TEST_F(ResendTest, ResendKeepsTheDateByteForByteOrRenewsItAndAlwaysGivesANewMessageId)
{
    // The leading zero in the day and the trailing "(GMT)" would be lost if the date were parsed
    // and written again, so finding this exact text proves a plain copy.
    const std::string date = "Thu, 01 Jan 2026 09:58:00 +0000 (GMT)";
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep);
        // Empties the Outbox first, so that file 0 below is the one made in this round.
        while (outbox().message_count() > 0)
            (void)outbox().store->message_remove_at(0, false);
        // The Sent folder gains a message in each round, so the returned row is used and not a
        // fixed 0.
        const int i = add(folder(FOLDER_KIND_SENT), "From: me@example.test\r\nTo: bob@example.test\r\nDate: " +
                                                         date + "\r\nMessage-ID: <s.1@sent.example>\r\n\r\nHello\r\n");
        seen.keep_date = keep;
        IndexSelection s = select(folder(FOLDER_KIND_SENT), {i});
        ASSERT_TRUE(resend_command(folder(FOLDER_KIND_SENT), s));
        ASSERT_EQ(outbox_files().size(), 1u);
        String text;
        ASSERT_EQ(file_read_string(outbox_files()[0].c_str(), text, 0), 0);
        // One check covers both rounds: the old Date line must be present exactly when keeping was
        // chosen.
        EXPECT_EQ(str(text).find("Date: " + date + "\r\n") != std::string::npos, keep) << str(text);
        const std::string facts = python_read(outbox_files()[0]);
        const std::string id = fact(facts, "message-id");
        EXPECT_NE(id, "<s.1@sent.example>");
        EXPECT_NE(id.find("@sent.example>"), std::string::npos);
        // The choice is also stored in the client's values, and running true before false shows
        // that a later answer overwrites an earlier one.
        EXPECT_EQ(client_dat().values.resend_keep_date, keep);
    }
    // Cancelled: nothing queued.
    while (outbox().message_count() > 0)
        (void)outbox().store->message_remove_at(0, false);
    // From here the question is answered with Cancel; the command still returns true, so the empty
    // Outbox is what shows that nothing was queued.
    seen.resend_ok = false;
    IndexSelection s = select(folder(FOLDER_KIND_SENT), {0});
    ASSERT_TRUE(resend_command(folder(FOLDER_KIND_SENT), s));
    EXPECT_TRUE(outbox_files().empty());
}

TEST_F(ResendTest, AnEncryptedMailboxRedirectsTheDecryptedText)
{
    box->use_encryption = true;
    box->ek = 0x1234567;
    const int i = add(inbox(), k_delivered);
    const std::string path = str(inbox().message_path(i));
    // Encrypts the stored file itself, so the redirect has to read it through the mailbox to find
    // headers it can change.
    ASSERT_TRUE(box->message_file_encrypt(path.c_str()));
    seen.answers.push_back(answer("bob@one.test"));
    IndexSelection s = select(inbox(), {i});
    ASSERT_TRUE(redirect_command(inbox(), s));
    ASSERT_EQ(outbox_files().size(), 1u);
    String text;
    // Read back through the mailbox too, not with file_read_string as in the other tests, because
    // the copy belongs to a mailbox that uses encryption.
    ASSERT_EQ(box->message_file_read(outbox_files()[0].c_str(), text), 0);
    EXPECT_NE(str(text).find("The minutes."), std::string::npos);
    EXPECT_NE(str(text).find("To: bob@one.test\r\n"), std::string::npos);
}

} // namespace
