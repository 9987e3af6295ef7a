// A message being written when the user closes the client, with the real
// program on the display: Compose clicked on the toolbar, a recipient, a
// subject and a line typed; then the main window's close box. The compose
// window asks what to do with the message ("Shutdown"); Save opens the
// "Export To File" dialog, a file name is typed there, and the message is
// written to that file, which python's email parser reads with the typed
// recipient, subject and text. The client then ends. Nothing is sent.

#include "tests/support/smtp_record.h"
#include "tests/x11/peers/peer_client.h"
#include "tests/x11/peers/peer_walk.h"
#include "tests/x11/peers/peer_screen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace peer_client;
using peer_screen::ink_bands;
using peer_screen::Shot;
using peer_screen::shot;

class ComposeSaveWalkPeerTest : public PeerWalkTest {
protected:
    std::string window_of(const std::string& pattern)
    {
        std::string id;
        (void)x11_test::wait_until([&] {
            std::string out = run_tool({"xdotool", "search", "--onlyvisible", "--name", pattern.c_str()});
            id = out.substr(0, out.find_first_of("\r\n"));
            return !id.empty();
        });
        return id;
    }
};

TEST_F(ComposeSaveWalkPeerTest, ClosingTheClientWhileWritingSavesTheMessageToTheChosenFile)
{
    const std::string box = mailbox_write("Writer");
    const std::string to = test_support::unique_address("saved-draft");
    const std::string file = world.root + "/Unfinished letter.eml";
    x11_test::WindowProgram client({OSTREL_PROGRAM}, "^\\[0\\] Ostrel$");
    ASSERT_FALSE(client.id.empty()) << "the main window did not appear";
    int x = 0, y = 0;
    ASSERT_TRUE(shown_with_keys(client.xid(), x, y)) << "no toolbar painted";
    int cx = 0, cy = 0;
    ASSERT_TRUE(toolbar_button(observer, client.xid(), 0, cx, cy));
    run_tool({"xdotool", "mousemove", "--sync", "--window", client.id.c_str(), std::to_string(cx).c_str(),
              std::to_string(cy).c_str()});
    run_tool({"xdotool", "click", "1"});
    x11_test::pointer_park();

    const std::string id = window_of("^Compose$");
    ASSERT_FALSE(id.empty()) << "no compose window";
    const ::Window w = ::Window(std::stoul(id));
    XWindowAttributes a{};
    ASSERT_TRUE(XGetWindowAttributes(observer, w, &a));
    // The header rows by their labels: caption, menu bar, From, To, CC,
    // BCC, Subject.
    std::vector<std::pair<int, int>> labels;
    ASSERT_TRUE(x11_test::wait_until([&] {
        const Shot left = shot(observer, w, 0, 0, a.width / 16, a.height / 3);
        labels.clear();
        if (left.pixels.empty())
            return false;
        for (const auto& b : ink_bands(left, 2, a.width / 16, 0, a.height / 3, 2))
            if (b.second - b.first >= 5)
                labels.push_back(b);
        return labels.size() >= 7;
    })) << labels.size() << " label band(s)";
    ASSERT_TRUE(x11_test::focus_wait(observer, w)) << "the compose window never had the keys";
    ASSERT_TRUE(editor_blinks(w, a)) << "no caret blinks in the editor";
    auto field_type = [&](int row_y, const std::string& text) {
        run_tool({"xdotool", "mousemove", "--sync", "--window", id.c_str(), std::to_string(a.width / 2).c_str(),
                  std::to_string(row_y).c_str()});
        run_tool({"xdotool", "click", "1"});
        run_tool({"xdotool", "type", "--delay", "30", text.c_str()});
    };
    field_type((labels[3].first + labels[3].second) / 2, to);
    field_type((labels[6].first + labels[6].second) / 2, "Not finished yet");
    field_type(a.height * 5 / 8, "Half a thought, kept for later.");
    look(id, "compose_save_typed.png");

    // The main window's close box: the compose window asks.
    x11_test::close_request(observer, client.xid());
    const std::string question = window_of("^Shutdown$");
    ASSERT_FALSE(question.empty()) << "no Shutdown question";
    ASSERT_TRUE(x11_test::wait_focused(observer, std::stoul(question))) << "the question never had the keys";
    look(question, "compose_save_question.png");
    // Send, Save, Discard, Cancel: the second.
    run_tool({"xdotool", "key", "Right", "Return"});
    const std::string dialog = window_of("^Export To File$");
    ASSERT_FALSE(dialog.empty()) << "Save opened no Export To File dialog";
    ASSERT_TRUE(x11_test::wait_focused(observer, std::stoul(dialog))) << "the dialog never had the keys";
    x11_test::keys({"ctrl+a"});
    run_tool({"xdotool", "type", "--delay", "20", file.c_str()});
    look(dialog, "compose_save_dialog.png");
    run_tool({"xdotool", "key", "Return"});
    ASSERT_TRUE(x11_test::wait_until([&] { return !file_bytes(file).empty(); })) << "no file written";
    // The client goes on closing and ends.
    EXPECT_EQ(client.wait_exit(), 0);

    const std::string script = log + ".draft.py";
    std::ofstream(script) << "import sys, email, email.policy\n"
                             "m = email.message_from_bytes(open(sys.argv[1], 'rb').read(), policy=email.policy.default)\n"
                             "print('to', m['to'])\n"
                             "print('subject', m['subject'])\n"
                             "b = m.get_body(('html', 'plain'))\n"
                             "print('body', ' '.join(b.get_content().split()))\n";
    const std::string verdict = run_tool({"/usr/bin/python3", script.c_str(), file.c_str()});
    std::remove(script.c_str());
    EXPECT_NE(verdict.find("to " + to + "\n"), std::string::npos) << verdict;
    EXPECT_NE(verdict.find("subject Not finished yet\n"), std::string::npos) << verdict;
    EXPECT_NE(verdict.find("Half a thought, kept for later."), std::string::npos) << verdict;
    // Saved, not sent.
    EXPECT_TRUE(test_support::recorded_messages(peers().value("SMTP_DIR"), to).empty());
    EXPECT_TRUE(message_files(box + "/Outbox").empty());
}

} // namespace
