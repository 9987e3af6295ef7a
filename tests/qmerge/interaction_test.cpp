// The built-ins that talk to the person running a template, headless: the
// prompt dialog built from a description and answered as it comes up (its
// check box's name becomes a variable), a description that does not parse
// failing with its text and no window, the message windows' answers, and
// the dialog switch answering at once without a window, and a message
// printed to the PDF printer, read back by pdftotext and pdfinfo.

#include "qmerge_test_host.h"

#include "qmerge/qmerge_interaction.h"
#include "tests/dialogs/prompt_world.h"

#include "controls/kx_check_box.h"
#include "controls/windows/kx_text_window.h"
#include "dialogs/kx_dialog_window.h"
#include "draw/kx_printing.h"
#include "platform/gdi/pf_gdi_print.h"
#include "tests/support/command_output.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <string>

using namespace qmerge_test;

namespace {

using kx::prompt_world::g_on_shown;

class QMergeInteraction : public kx::prompt_world::PromptTest {};

TEST_F(QMergeInteraction, PromptSetsTheNamedControlsVariables)
{
    for (bool check : {true, false}) {
        SCOPED_TRACE(check);
        int shown = 0;
        g_on_shown = [&](kx::WindowBase& w) {
            ++shown;
            auto* d = dynamic_cast<kx::DialogWindow*>(&w);
            ASSERT_NE(d, nullptr);
            for (int i = 0; i < d->form.controls.count; ++i)
                if (auto* c = dynamic_cast<kx::CheckboxControl*>(*d->form.controls.at(i)))
                    (void)kx::checkbox_checked_set(c, check);
            w.command_post(kx::FORM_COMMAND_OK);
        };
        TestHost host;
        const Merged m = merge(host, "[[var r = prompt(\"Terms\", \"checkbox { name='Agree'; text='I agree' }\")]]"
                                     "[[r]]|[[Agree]]|");
        EXPECT_EQ(m.status, QM_OK) << m.message;
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(m.text, std::string("-2|") + (check ? "X" : "") + "|");
    }
}

TEST_F(QMergeInteraction, AnUnparsableDescriptionFailsWithoutAWindow)
{
    int shown = 0;
    g_on_shown = [&](kx::WindowBase&) { ++shown; };
    TestHost host;
    const Merged m = merge(host, "[[prompt(\"Terms\", \"checkbox checkbox\")]]");
    EXPECT_NE(m.status, QM_OK);
    EXPECT_EQ(m.message.rfind("Error in prompt() function's control list:\r\n", 0), 0u) << m.message;
    EXPECT_NE(m.message.find("'{' or ';' expected after type name."), std::string::npos) << m.message;
    EXPECT_EQ(shown, 0);
}

int g_answer = 0;
std::vector<std::string> g_asked;
int answer_box(const kx::MessageBoxRequest& r)
{
    g_asked.push_back(std::string(r.title ? r.title : "") + "|" + (r.text ? r.text : "") + "|" +
                      (r.detail ? r.detail : "-"));
    return g_answer;
}

TEST_F(QMergeInteraction, MessageWindowsAndTheDialogSwitch)
{
    const kx::MessageBoxHook before = kx::message_box_hook_set(answer_box);
    g_asked.clear();
    TestHost host;
    g_answer = 1; // Cancel, the second button
    EXPECT_EQ(merge(host, "[[mw_ok_cancel(\"Go\", \"Send now?\")]]").text, "0");
    g_answer = 0;
    EXPECT_EQ(merge(host, "[[mw_ok_cancel(\"Go\", \"Send now?\")]]").text, "1");
    EXPECT_EQ(merge(host, "[[mw_ok(\"Done\", 42)]][[mw_ok_long(\"Report\", \"3 sent\", \"a\r\nb\")]]").text, "");
    EXPECT_EQ(g_asked, (std::vector<std::string>{"Go|Send now?|-", "Go|Send now?|-", "Done|42|-", "Report|3 sent|a\r\nb"}));
    g_asked.clear();
    ostrel::qmerge_dialog_switch_set(true);
    g_answer = 1;
    EXPECT_EQ(merge(host, "[[mw_ok_cancel(\"Go\", \"x\")]]|[[mw_ok(\"a\", \"b\")]]|[[prompt(\"t\", \"edit\")]]").text,
              "1||0");
    ostrel::qmerge_dialog_switch_set(false);
    EXPECT_TRUE(g_asked.empty());
    kx::message_box_hook_set(before);
}

// Retry is the first button: it answers true, Cancel and a box closed
// otherwise false, and the dialog switch false without a box.
TEST_F(QMergeInteraction, RetryCancelAnswersTrueOnlyForRetry)
{
    const kx::MessageBoxHook before = kx::message_box_hook_set(answer_box);
    g_asked.clear();
    TestHost host;
    for (const auto& [answer, text] : std::vector<std::pair<int, std::string>>{{0, "1"}, {1, "0"}, {-1, "0"}}) {
        g_answer = answer;
        EXPECT_EQ(merge(host, "[[mw_retry_cancel(\"Link down\", \"Try again?\")]]").text, text) << answer;
    }
    EXPECT_EQ(g_asked.size(), 3u);
    g_asked.clear();
    ostrel::qmerge_dialog_switch_set(true);
    g_answer = 0;
    EXPECT_EQ(merge(host, "[[mw_retry_cancel(\"Link down\", \"x\")]]").text, "0");
    ostrel::qmerge_dialog_switch_set(false);
    EXPECT_TRUE(g_asked.empty());
    kx::message_box_hook_set(before);
}

// The report comes up in a text window titled "Variables" holding the
// interpreter's report, the template's own variables last; the switch
// shows nothing.
TEST_F(QMergeInteraction, ReportVariablesShowsTheReportInATextWindow)
{
    std::string title, shown_text;
    int shown = 0;
    g_on_shown = [&](kx::WindowBase& w) {
        ++shown;
        auto* t = dynamic_cast<kx::TextWindow*>(&w);
        ASSERT_NE(t, nullptr);
        title = kx::prompt_world::narrow(w.title);
        const std::u16string units = t->text_part().units_get();
        for (char16_t c : units)
            shown_text += c < 0x80 ? char(c) : '?';
    };
    TestHost host;
    const Merged m = merge(host, "[[var n = 2.5]][[var who = \"Ann\"]][[report_variables()]]done");
    EXPECT_EQ(m.status, QM_OK) << m.message;
    EXPECT_EQ(m.text, "done");
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(title, "Variables");
    EXPECT_EQ(shown_text.rfind("VARIABLE: CR\r\nTYPE: string", 0), 0u) << shown_text;
    const std::string tail = "VARIABLE: n\r\nTYPE: rational\r\nVALUE: 2.5\r\n\r\n"
                             "VARIABLE: who\r\nTYPE: string\r\nVALUE: Ann";
    ASSERT_GE(shown_text.size(), tail.size());
    EXPECT_EQ(shown_text.substr(shown_text.size() - tail.size()), tail);

    ostrel::qmerge_dialog_switch_set(true);
    EXPECT_EQ(merge(host, "[[report_variables()]]x").text, "x");
    ostrel::qmerge_dialog_switch_set(false);
    EXPECT_EQ(shown, 1);
}

// A sound file goes through the host's read check: outside the folders a
// confined host allows, the run stops; inside, a missing file plays
// nothing and the run goes on.
TEST_F(QMergeInteraction, SoundFilesOnlyWhereTheHostAllowsReading)
{
    const std::string allowed = test_world::temp_folder("qm_sound");
    const std::string outside = test_world::temp_folder("qm_sound_out");
    TestHost host;
    host.policy.paths_confined = true;
    host.policy.read_folders.add(string_of(allowed));
    host.bind({{"in", txt((allowed + "/missing.wav").c_str())}, {"out", txt((outside + "/ring.wav").c_str())}});
    Merged m = merge(host, "[[sound_play(in)]][[sound_loop(in)]][[sound_stop()]]done");
    EXPECT_EQ(m.status, QM_OK) << m.message;
    EXPECT_EQ(m.text, "done");
    m = merge(host, "[[sound_play(out)]]done");
    EXPECT_NE(m.status, QM_OK);
    EXPECT_NE(m.message.find(outside), std::string::npos) << m.message;
}

// The PDF printer, chosen as the print dialog would, writing to a file.
std::string g_pdf;
bool pdf_printer(const kx::PrintDialogRequest&, kx::PrintDialogAnswer& answer)
{
    kx::PfDevMode mode = kx::pf_printer_dev_mode(kx::PF_PRINTER_FILE);
    answer.dc = kx::pf_create_printer_dc(kx::PF_PRINTER_FILE, &mode);
    answer.output_path.set_widened(g_pdf.c_str());
    return answer.dc != 0;
}

TEST_F(QMergeInteraction, AMessagePrintsWithItsHeaderSummary)
{
    const std::string folder = test_world::temp_folder("qm_print");
    const kx::PrintDialogHook before = kx::print_dialog_hook_set(pdf_printer);
    const std::string message = "From: Ann Example <ann@example.org>\r\n"
                                "To: bob@example.net\r\n"
                                "Subject: =?UTF-8?Q?Caf=C3=A9_plans?=\r\n"
                                "Date: Tue, 3 Mar 2026 14:05:00 +0000\r\n"
                                "Content-Type: text/plain; charset=utf-8\r\n\r\n"
                                "Meet at the caf\xC3\xA9 at noon.\r\nSecond line.\r\n";
    for (int flags : {1, 0}) {
        SCOPED_TRACE(flags);
        g_pdf = folder + "/printed" + std::to_string(flags) + ".pdf";
        TestHost host;
        host.bind({{"m", txt(message.c_str())}});
        const Merged m = merge(host, "[[mime_print(m, " + std::to_string(flags) + ", \"Lunch\")]]");
        ASSERT_EQ(m.status, QM_OK) << m.message;
        const std::string text = test_support::command_output("pdftotext -layout '" + g_pdf + "' -");
        EXPECT_NE(text.find("Meet at the caf\xC3\xA9 at noon."), std::string::npos) << text;
        EXPECT_NE(text.find("Second line."), std::string::npos) << text;
        EXPECT_EQ(text.find("From: Ann Example <ann@example.org>") != std::string::npos, flags == 1) << text;
        EXPECT_EQ(text.find("Subject: Caf\xC3\xA9 plans") != std::string::npos, flags == 1) << text;
        EXPECT_EQ(text.find("Date: 3/3/2026 14:05:00") != std::string::npos, flags == 1) << text;
        EXPECT_EQ(test_support::command_output("pdfinfo '" + g_pdf + "' | grep -c '^Title: *Lunch$'"), "1\n");
    }
    kx::print_dialog_hook_set(before);
}

} // namespace
