// The client's mass-mail operation headless, over a scripted main loop
// that drives the engine's callbacks: the options and the function set (no
// sound functions), the group filter, "Building" at most every 250 ms on
// the fake clock, pause holding the engine until unpaused or aborted,
// abort queueing one abort-all request, the preview decision (the limit
// refused, a message sent alone not sent again), the report after a failed
// single send, and the report window's View Log.

#include "client/mass_mail/mass_mail_operation.h"
#include "client/script/incoming_script.h"

#include "client/contacts/contact.h"
#include "client/data_folder.h"
#include "client/script/compose_script.h"
#include "core/text/kx_codepage.h"
#include "message/kx_email.h"
#include "tests/dialogs/prompt_world.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace ostrel;
using kx::String;

namespace {

std::string narrow(const String& s) { return s.length > 0 && s.data ? std::string(s.data, size_t(s.length)) : ""; }

// A recipient's value as the engine sets it: 8-bit text in the merge's
// code page (UTF-8 for the client's mailings).
kx::Var text_var(const char* text) { return kx::Var(String::from_cstr(text)); }

// UTF-16 text of ASCII characters as 8-bit text.
std::string ascii_of_wide(const String& w)
{
    std::string out;
    const auto* p = reinterpret_cast<const char16_t*>(w.data);
    for (int i = 0; p && i < w.length / 2; ++i)
        out += char(p[i]);
    return out;
}

class ScriptedOperation : public MassMailOperation {
public:
    std::function<int(ScriptedOperation&)> loop;
    std::function<void(ScriptedOperation&)> on_sleep;
    std::function<int(MailingPreview&)> preview;
    std::vector<std::string> texts, statuses, reports;
    int limit_boxes = 0;
    int sleeps = 0;

    void main_text_set(const char* text) override
    {
        texts.push_back(text ? text : "");
        MassMailOperation::main_text_set(text);
    }
    void status_set(const char* text) override
    {
        statuses.push_back(text ? text : "");
        MassMailOperation::status_set(text);
    }
    void sleep_step(uint32_t ms) override
    {
        ++sleeps;
        MassMailOperation::sleep_step(ms);
        if (on_sleep)
            on_sleep(*this);
    }
    int preview_window_run(MailingPreview& p) override { return preview ? preview(p) : 0; }
    void limit_box_show() override { ++limit_boxes; }
    void report_window_show(const std::string& text) override { reports.push_back(text); }

protected:
    int main_loop() override { return loop ? loop(*this) : 0; }
};

class MassMailOperationTest : public kx::prompt_world::PromptTest {};

TEST_F(MassMailOperationTest, TheOptionsAndTheFunctionsOfAMailing)
{
    ScriptedOperation op;
    EXPECT_TRUE(op.preview_mode);
    EXPECT_EQ(op.preview_limit, 100);
    EXPECT_EQ(op.threads, 1);
    EXPECT_FALSE(op.keep_duplicates);
    EXPECT_FALSE(op.direct_delivery);
    EXPECT_FALSE(op.delayed_retry);
    EXPECT_EQ(op.smtp_timeout_ms, 600000);
    EXPECT_FALSE(op.canonicalize_output);
    EXPECT_TRUE(op.auto_image_dimensions);
    EXPECT_FALSE(op.log_parameters);
    const std::string log = narrow(op.log.path);
    EXPECT_NE(log.find("massmail.log"), std::string::npos) << log;
    EXPECT_EQ(log.find("/usr/"), std::string::npos) << log;
    EXPECT_EQ(op.transfer_progress, &email_progress_forward);
    // The log holds recipients and transcripts: the user's own file, in
    // the data folder (which the client's start makes).
    std::filesystem::create_directories(std::filesystem::path(log).parent_path());
    ASSERT_EQ(op.log.create(), 0) << log;
    op.log.write("x\r\n");
    op.log.close();
    const auto perms = std::filesystem::status(narrow(op.log.path)).permissions();
    EXPECT_EQ(perms & std::filesystem::perms::all, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(narrow(op.log.path), narrow(client_data_folder()) + "/massmail.log");

    // The client's functions are there, the sounds and the engine's
    // outside reaches are not, although the client's own table has sounds.
    EXPECT_NE(op.function_find("salutation"), nullptr);
    EXPECT_NE(op.function_find("custom_field"), nullptr);
    EXPECT_NE(op.function_find("group_check2"), nullptr);
    for (const char* gone : {"sound_play", "sound_loop", "sound_stop", "db_execute", "email_send", "prompt", "log",
                             "regex_find", "blowfish_encrypt"})
        EXPECT_EQ(op.function_find(gone), nullptr) << gone;
    for (const char* name : CLIENT_REMOVED_BUILTINS)
        EXPECT_EQ(op.function_find(name), nullptr) << name;
}

TEST_F(MassMailOperationTest, OnlyContactsOfTheChosenGroupsAreKept)
{
    ScriptedOperation op;
    op.groups_choose(ostrel::wide_from("friends, Family"));
    ASSERT_EQ(op.chosen_groups.count, 2);
    struct Row {
        const char* groups;
        bool skipped;
    } rows[] = {{"Work, Friends", false}, {"family", false}, {"Work", true}, {"", true}, {"Friendship", true},
                {"\xE5\x8F\x8B\xE9\x81\x94, family", false}};
    int rejected = 0;
    for (const Row& r : rows) {
        op.variable_set("Groups", text_var(r.groups));
        EXPECT_EQ(op.recipient_prepare(String::from_cstr("a@example.com")), r.skipped) << r.groups;
        rejected += r.skipped ? 1 : 0;
        EXPECT_EQ(op.rejected, rejected) << r.groups;
    }

    // A kept contact becomes the record the compose functions read.
    op.variable_set("Groups", text_var("Friends"));
    op.variable_set("FirstName", text_var("Kenji"));
    op.variable_set("CustomFields", text_var("Name,Value\r\nColour,Blue\r\n"));
    EXPECT_FALSE(op.recipient_prepare(String::from_cstr("k@example.com")));
    ComposeMergeContext& c = compose_context();
    ASSERT_EQ(c.contact.count, CONTACT_FIELD_COUNT);
    EXPECT_EQ(ascii_of_wide(*c.contact.at(CONTACT_FIRST_NAME)), "Kenji");
    // A Japanese name reaches the record whole, in UTF-16.
    op.variable_set("FirstName", text_var("\xE5\x81\xA5\xE4\xBA\x8C"));
    EXPECT_FALSE(op.recipient_prepare(String::from_cstr("k@example.com")));
    const String kenji_w = ostrel::wide_from("\xE5\x81\xA5\xE4\xBA\x8C", kx::CP_UTF8_CODEPAGE);
    EXPECT_TRUE(c.contact.at(CONTACT_FIRST_NAME)->equals_w(kenji_w));
    compose_context_clear();

    // No groups chosen: every contact is kept.
    ScriptedOperation all;
    all.variable_set("Groups", text_var("Work"));
    EXPECT_FALSE(all.recipient_prepare(String::from_cstr("a@example.com")));
}

TEST_F(MassMailOperationTest, BuildingIsShownAtMostEvery250Milliseconds)
{
    ScriptedOperation op;
    op.recipient_count = 40;
    int shown = 0;
    for (int i = 0; i < 20; ++i) {
        op.built_count = i;
        (void)op.building_status();
        kx::controls_world::g_clock += 60;
    }
    for (const std::string& t : op.texts)
        if (t.rfind("Building preview message #", 0) == 0)
            ++shown;
    // 20 messages 60 ms apart: at 0, 300, 600 and 900 ms.
    EXPECT_EQ(shown, 4);
    ASSERT_FALSE(op.texts.empty());
    EXPECT_EQ(op.texts.front(), "Building preview message #0 of 40\r\nMessages sent: 0   Failures: 0");
}

TEST_F(MassMailOperationTest, PauseHoldsTheEngineUntilUnpausedOrAborted)
{
    ScriptedOperation op;
    op.progress_open();
    ASSERT_TRUE(op.progress_dialog.is_open());
    op.progress_dialog.pause_toggle();
    ASSERT_TRUE(op.progress_dialog.paused());
    op.on_sleep = [](ScriptedOperation& o) {
        if (o.sleeps == 4)
            o.progress_dialog.pause_toggle();
    };
    EXPECT_FALSE(op.pump_abort_test());
    EXPECT_EQ(op.sleeps, 4);

    // Abort while paused ends the wait at once.
    op.sleeps = 0;
    op.progress_dialog.pause_toggle();
    // The dialog's question before aborting is taken as answered.
    op.progress_dialog.flags &= ~kx::PROGRESS_ASK_ABORT;
    op.on_sleep = [](ScriptedOperation& o) {
        if (o.sleeps == 2)
            o.progress_dialog.command(kx::PROGRESS_COMMAND_ABORT);
    };
    EXPECT_TRUE(op.pump_abort_test());
    EXPECT_EQ(op.sleeps, 2);
    // The abort asked the engine to stop its workers, once.
    op.progress_dialog.command(kx::PROGRESS_COMMAND_ABORT);
    SendResult entry;
    int abort_all = 0;
    while (op.result_queue_take(entry))
        abort_all += entry.kind == RESULT_ABORT_ALL ? 1 : 0;
    EXPECT_EQ(abort_all, 1);
    op.progress_close();
    EXPECT_FALSE(op.progress_dialog.is_open());
}

TEST_F(MassMailOperationTest, ARunDrivesTheDialogThroughTheEnginesCallbacks)
{
    ScriptedOperation op;
    op.validated = true;
    std::vector<std::string> seen;
    op.loop = [&seen](ScriptedOperation& o) {
        o.on_sending_begins(); // building starts: the dialog opens
        seen.push_back(o.progress_dialog.is_open() ? "open" : "closed");
        (void)o.on_message_built();
        (void)o.status_text("Processing exclusions...");
        (void)o.worker_throttle_progress(0, 0.5);
        (void)o.worker_starting(0, 1, 1, "a@example.com");
        (void)o.waiting_for_worker();
        (void)o.waiting_for_completion();
        const int answer = o.preview_show();
        seen.push_back(o.progress_dialog.is_open() ? "open" : "closed");
        return answer == 2 ? 8 : 7;
    };
    op.preview = [](MailingPreview&) { return 2; };
    EXPECT_EQ(op.start(), 8);
    EXPECT_EQ(seen, (std::vector<std::string>{"open", "closed"}));
    EXPECT_FALSE(op.progress_dialog.is_open()); // finished closes it
    // The run's own closing status follows the loop's.
    const std::vector<std::string> statuses{"Processing exclusions...", "Throttling...", "Starting a@example.com",
                                            "Recording stats..."};
    EXPECT_EQ(op.statuses, statuses);
    ASSERT_GE(op.texts.size(), 3u);
    EXPECT_EQ(op.texts[op.texts.size() - 2], "Sending messages...\r\nMessages sent: 0   Failures: 0");
    EXPECT_EQ(op.texts.back(), "Waiting for completion\r\nMessages sent: 0   Failures: 0");
}

TEST_F(MassMailOperationTest, ThePreviewDecision)
{
    // Over the limit: refused, no preview.
    ScriptedOperation over;
    bool previewed = false;
    over.preview = [&previewed](MailingPreview&) {
        previewed = true;
        return 2;
    };
    over.preview_limit_reached = true;
    EXPECT_EQ(over.preview_decide(), 3);
    EXPECT_EQ(over.limit_boxes, 1);
    EXPECT_FALSE(previewed);

    // The window closed: stop.
    ScriptedOperation closed;
    closed.preview = [](MailingPreview&) { return 0; };
    EXPECT_EQ(closed.preview_decide(), 0);

    // A message sent alone leaves the mailing before the rest is sent.
    ScriptedOperation op;
    for (const char* to : {"a@example.com", "b@example.com", "c@example.com"}) {
        kx::Email* e = op.email_new();
        e->recipient_add(String::from_cstr(to));
    }
    op.preview = [](MailingPreview& p) {
        EXPECT_EQ(p.count(), 3);
        p.sent_alone_mark(1);
        EXPECT_EQ(p.count(), 3); // shown as sent, still listed
        return 2;
    };
    EXPECT_EQ(op.preview_decide(), 2);
    ASSERT_EQ(op.messages.size(), 2u);
    EXPECT_EQ(narrow(*op.messages[0]->recipients.at(0)), "a@example.com");
    EXPECT_EQ(narrow(*op.messages[1]->recipients.at(0)), "c@example.com");
}

TEST_F(MassMailOperationTest, AFailedSingleSendShowsTheReportUnlessStopped)
{
    ScriptedOperation op;
    op.message_failures = 1;
    op.single_send_finished();
    ASSERT_EQ(op.reports.size(), 1u);
    EXPECT_NE(op.reports[0].find("\r\n\r\n"), std::string::npos);
    op.run_stopped = true;
    op.single_send_finished();
    EXPECT_EQ(op.reports.size(), 1u);
    op.run_stopped = false;
    op.message_failures = 0;
    op.single_send_finished();
    EXPECT_EQ(op.reports.size(), 1u);
    EXPECT_EQ(op.counts_text(), "Messages sent: 0   Failures: 0");
}

TEST_F(MassMailOperationTest, TheReportsViewLogOpensTheCopyAndKeepsTheReport)
{
    class Recording : public OperationCompleteWindow {
    public:
        int opened = 0;
        bool log_open() override
        {
            ++opened;
            return true;
        }
    };
    Recording window;
    window.log_path = "/nonexistent/massmail.log";
    ASSERT_NE(window.view_log, nullptr);
    EXPECT_EQ(narrow(window.view_log->tip_text()), "Display the Send Log.");
    EXPECT_FALSE(window.button_pressed(window.view_log));
    EXPECT_TRUE(window.key_hook(int32_t(kx::KEY_F6), 0));
    EXPECT_EQ(window.opened, 2);
}

TEST_F(MassMailOperationTest, TheProgressRecordForwardsOnlyKindOne)
{
    class Counting : public ScriptedOperation {
    public:
        std::vector<std::pair<int64_t, int64_t>> calls;
        bool progress(int64_t done, int64_t total, const char* text, int value) override
        {
            calls.emplace_back(done, total);
            return ScriptedOperation::progress(done, total, text, value);
        }
    };
    Counting op;
    email_progress_forward(1, 4, &op.progress_record);
    MassMailProgressRecord other;
    other.kind = 0;
    other.operation = &op;
    email_progress_forward(3, 4, &other);
    email_progress_forward(3, 4, nullptr);
    ASSERT_EQ(op.calls.size(), 1u);
    EXPECT_EQ(op.calls[0], (std::pair<int64_t, int64_t>(1, 4)));
    // An abort answers at once.
    op.progress_dialog.flags |= kx::PROGRESS_ABORTED;
    EXPECT_TRUE(op.progress(2, 4, nullptr, 0));
}

} // namespace
