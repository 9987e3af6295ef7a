// Printing to a real CUPS scheduler: the private cupsd of the test peers
// with its recording queue. The print dialog lists the queue as the
// default; a text job chosen with two copies arrives at the backend as a
// PDF that pdftotext reads, with its copies and title.

#include "dialogs/kx_print_windows.h"

#include "controls/combo/kx_combobox.h"
#include "controls/edit/kx_editbox.h"
#include "draw/kx_printing.h"
#include "platform/gdi/pf_gdi_print.h"
#include "tests/dialogs/prompt_world.h"
#include "tests/support/peers_env.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace kx {
namespace {

using namespace prompt_world;

// Takes a print job from the dialog to the files that the queue's backend leaves behind, and
// judges it by those files. The fixture points CUPS_SERVER at the peers' port before the dialog
// asks for printers and puts the variable back afterwards. The test fills the dialog from the
// shown hook, prints over the device context it answers, then polls for an .args file that holds
// the job's title and reads the .data file of the same name. The helper runs a shell command and
// returns its output, or an empty string when the pipe cannot be opened.
std::string command_output(const std::string& command)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    char buf[4096];
    size_t n;
    while (p && (n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    if (p)
        pclose(p);
    return out;
}

std::vector<std::string> lines_of(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class PrintPeer : public PromptTest {
public:
    std::string saved_server;
    // Kept beside the text because an unset variable and an empty one must be restored
    // differently.
    bool had_server = false;
    void SetUp() override
    {
        PromptTest::SetUp();
        const test_peers::PeersEnv& peers = test_peers::env();
        ASSERT_TRUE(peers.ok()) << peers.error;
        const char* s = std::getenv("CUPS_SERVER");
        had_server = s != nullptr;
        saved_server = s ? s : "";
        setenv("CUPS_SERVER", ("127.0.0.1:" + peers.value("CUPS_PORT")).c_str(), 1);
    }
    void TearDown() override
    {
        if (had_server)
            setenv("CUPS_SERVER", saved_server.c_str(), 1);
        else
            unsetenv("CUPS_SERVER");
        PromptTest::TearDown();
    }
};

TEST_F(PrintPeer, AJobReachesTheQueueAsAPdfWithItsCopies)
{
    const test_peers::PeersEnv& peers = test_peers::env();
    const std::string queue = peers.value("CUPS_QUEUE");
    const std::string record = peers.value("CUPS_RECORD_DIR");
    ASSERT_FALSE(queue.empty());

    std::string chosen;
    g_on_shown = [&](WindowBase& win) {
        auto& d = static_cast<PrintDialog&>(win);
        const int i = d.printer->selected_index();
        // No selection gives an empty name, which cannot equal the queue name, asserted above not
        // to be empty.
        chosen = i >= 0 ? d.printers[size_t(i)].name : "";
        d.copies->text_set("2");
        win.command_post(11021);
    };
    PrintDialogRequest rq;
    rq.owner = w.hwnd;
    PrintDialogAnswer answer;
    ASSERT_TRUE(print_dialog_window(rq, answer));
    EXPECT_EQ(chosen, queue);

    const std::string tag = "peer job " + std::to_string(::getpid());
    PrintJob job;
    // Nothing here sets copies on the job, so the 2 typed in the dialog must travel with this
    // device context.
    job.printer.hdc_adopt(answer.dc);
    job.document_name.set_widened(tag.c_str());
    const std::string body = "printed on the queue\r\n" + tag;
    String text;
    text.set(body.data(), int(body.size()));
    ASSERT_TRUE(text_print(text, job));
    EXPECT_TRUE(g_boxes.empty());

    // The job is handed over at once; the backend runs a moment later.
    std::string args_path;
    // The sleeps alone add up to 400 times 25 ms, ten seconds, before the job counts as lost.
    for (int tries = 0; tries < 400 && args_path.empty(); ++tries) {
        // With -x and -F the tag must be a whole line, taken literally: "peer job 12" does not
        // match a record of "peer job 123".
        const std::string found = command_output("grep -l -x -F '" + tag + "' '" + record + "'/*.args 2>/dev/null");
        if (!found.empty())
            args_path = found.substr(0, found.find('\n'));
        else
            usleep(25000);
    }
    ASSERT_FALSE(args_path.empty()) << "no job titled " << tag << " reached " << record;
    const std::vector<std::string> args = lines_of(args_path);
    ASSERT_GE(args.size(), 5u);
    // CUPS gives a backend the job id, user, title, copies and options in that order, hence title
    // at index 2 and copies at 3.
    EXPECT_EQ(args[2], tag);
    EXPECT_EQ(args[3], "2");
    // Cuts the five characters of ".args": "7.args" becomes "7.data".
    const std::string data = args_path.substr(0, args_path.size() - 5) + ".data";
    std::ifstream in(data, std::ios::binary);
    // Filled with zero bytes, so a file that cannot be read fails the comparison.
    std::string head(5, '\0');
    in.read(&head[0], 5);
    EXPECT_EQ(head, "%PDF-");
    const std::string printed = command_output("pdftotext -layout '" + data + "' -");
    EXPECT_NE(printed.find("printed on the queue"), std::string::npos) << printed;
    EXPECT_NE(printed.find(tag), std::string::npos) << printed;
}

} // namespace
} // namespace kx
