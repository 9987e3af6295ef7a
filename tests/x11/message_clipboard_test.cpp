// Copying and pasting messages through the real clipboard, checked with
// xclip: Ctrl+C on an encrypted message puts a decrypted file on the
// clipboard as text/uri-list; files put there by xclip that are no
// messages are refused with the paste's texts on Ctrl+V.

#include <X11/Xlib.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

// The program is built with the client library.
#ifdef MESSAGE_CLIPBOARD_PROGRAM

namespace {

using x11_test::move_to;
using x11_test::run_tool;

std::string run(const std::string& command, int* status = nullptr)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    const int s = pclose(p);
    if (status)
        *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    return out;
}

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The path of a file: URI ("%XX" decoded); "" for anything else.
std::string path_of_uri(const std::string& uri)
{
    if (uri.rfind("file://", 0) != 0)
        return "";
    std::string rest = uri.substr(7), out;
    const size_t slash = rest.find('/');
    if (slash == std::string::npos)
        return "";
    rest = rest.substr(slash);
    for (size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '%' && i + 2 < rest.size()) {
            out.push_back(char(std::stoi(rest.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(rest[i]);
        }
    }
    return out;
}

const char k_secret[] = "From: Alice Example <alice@example.test>\r\n"
                        "Subject: The plan\r\n"
                        "Date: Tue, 01 Dec 2026 09:30:00 +0000\r\n\r\n"
                        "Meet at the north gate at noon.\r\n";

class MessageClipboardTest : public x11_test::LogProgramTest {
protected:
    std::string box;

    void SetUp() override
    {
        x11_test::LogProgramTest::SetUp();
        box = std::string(folder) + "/box";
    }
    void TearDown() override
    {
        // Taking the selection ends an xclip still serving it.
        if (xclip_serving_) {
            const Atom clipboard = XInternAtom(observer, "CLIPBOARD", False);
            const ::Window w = XCreateSimpleWindow(observer, DefaultRootWindow(observer), 0, 0, 1, 1, 0, 0, 0);
            XSetSelectionOwner(observer, clipboard, w, CurrentTime);
            XSync(observer, False);
            XDestroyWindow(observer, w);
            XSync(observer, False);
        }
        x11_test::LogProgramTest::TearDown();
    }
    std::string write(const std::string& name, const std::string& content)
    {
        const std::string path = std::string(folder) + "/" + name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    // xclip offering the files as text/uri-list.
    void xclip_files(const std::vector<std::string>& paths)
    {
        std::string list;
        for (const std::string& p : paths)
            list += "file://" + p + "\r\n";
        const std::string path = write("uri-list", list);
        int status = -1;
        run("xclip -selection clipboard -i -t text/uri-list '" + path + "' >/dev/null 2>&1", &status);
        ASSERT_EQ(status, 0);
        xclip_serving_ = true;
        ASSERT_TRUE(x11_test::wait_until([&] {
            return run("xclip -selection clipboard -o -t text/uri-list 2>/dev/null") == list;
        }));
    }
    // The program's window shown by the server with the keys, and its
    // first row clicked.
    void first_row_click(const x11_test::WindowProgram& p)
    {
        ASSERT_TRUE(x11_test::focus_wait(observer, p.xid())) << "the window never had the keys";
        std::map<std::string, std::pair<int, int>> place = places();
        const auto row = place.find("row0");
        if (row != place.end())
            move_to(row->second.first, row->second.second);
        else
            move_to(300, 300);
        run_tool({"xdotool", "click", "1"});
    }
    // A key, and the wait for what it brings.
    // Keys go as a user's do, to the window with the focus once it is the
    // program's: aimed at a window, xdotool sends a release that a press
    // has taken elsewhere to the wrong window, and the server keeps the
    // key held.
    bool key_until(const x11_test::WindowProgram& p, const char* key, const std::function<bool()>& done)
    {
        if (!x11_test::wait_focused(observer, p.xid())) return false;
        run_tool({"xdotool", "key", key});
        return x11_test::wait_until(done);
    }
    // A key, and the wait for the line it brings after the lines so far.
    bool key_line(const x11_test::WindowProgram& p, const char* key, const std::string& line)
    {
        const size_t from = x11_test::lines_of(log).size();
        if (!x11_test::wait_focused(observer, p.xid())) return false;
        run_tool({"xdotool", "key", key});
        return wait_line_is(from, line);
    }

private:
    bool xclip_serving_ = false;
};

TEST_F(MessageClipboardTest, CopyingAnEncryptedMessageGivesADecryptedFile)
{
    const std::string message = write("secret.eml", k_secret);
    x11_test::WindowProgram p({MESSAGE_CLIPBOARD_PROGRAM, log.c_str(), box.c_str(), message.c_str()},
                              "^Message Clipboard Test$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_TRUE(wait_line_is(0, "ready"));
    dump_log_on_failure();
    const std::string stored = box + "/EM000001.eml";
    ASSERT_EQ(slurp(stored).find("north gate"), std::string::npos) << "the stored file is encrypted";
    first_row_click(p);
    std::string uris;
    ASSERT_TRUE(key_until(p, "ctrl+c", [&] {
        uris = run("xclip -selection clipboard -o -t text/uri-list 2>/dev/null");
        return uris.rfind("file://", 0) == 0;
    })) << "the clipboard holds a file list";
    const std::string first = uris.substr(0, uris.find_first_of("\r\n"));
    EXPECT_EQ(uris, first + "\r\n") << "one file";
    const std::string path = path_of_uri(first);
    ASSERT_FALSE(path.empty()) << first;
    EXPECT_NE(path, stored) << "never the encrypted file";
    EXPECT_EQ(slurp(path), k_secret);
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(p.close(observer), 0);
}

TEST_F(MessageClipboardTest, PastingFilesThatAreNoMessagesIsRefused)
{
    const std::string one = write("notes.txt", "Shopping list\r\n- bread\r\n");
    const std::string two = write("picture.bin", std::string("\x89PNG\r\n\x1a\n", 8));
    x11_test::WindowProgram p({MESSAGE_CLIPBOARD_PROGRAM, log.c_str(), box.c_str()}, "^Message Clipboard Test$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_TRUE(wait_line_is(0, "ready"));
    dump_log_on_failure();

    xclip_files({one});
    first_row_click(p);
    const std::string single = "box Paste Messages: The file is not valid MIME format.";
    EXPECT_TRUE(key_line(p, "ctrl+v", single));

    xclip_files({one, two});
    const std::string both = "box Paste Messages: None of the files are in valid MIME format.";
    EXPECT_TRUE(key_line(p, "ctrl+v", both));

    // A message among them is added.
    const std::string good = write("good.eml", k_secret);
    xclip_files({one, good});
    EXPECT_TRUE(key_line(p, "ctrl+v", "count 1"));
    EXPECT_EQ(count_of(single), 1);
    EXPECT_EQ(count_of(both), 1);
    EXPECT_EQ(p.close(observer), 0);
}

TEST_F(MessageClipboardTest, RightButtonDropMovesByTheChoiceMenu)
{
    const std::string dropped = write("dropped.eml", k_secret);
    setenv("MESSAGE_CLIPBOARD_DROP", dropped.c_str(), 1);
    x11_test::WindowProgram p({MESSAGE_CLIPBOARD_PROGRAM, log.c_str(), box.c_str()}, "^Message Clipboard Test$");
    unsetenv("MESSAGE_CLIPBOARD_DROP");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_TRUE(wait_line_is(0, "ready"));
    dump_log_on_failure();
    ASSERT_TRUE(x11_test::focus_wait(observer, p.xid())) << "the window never had the keys";
    move_to(400, 300);
    // The menu opens at the pointer; "m" chooses "&Move here" once the
    // server shows the menu (the program's menu loop then reads the keys).
    ASSERT_NE(x11_test::wait_new_window(observer, {p.xid()}), 0u) << "the drop's menu did not open";
    run_tool({"xdotool", "key", "m"});
    EXPECT_TRUE(wait_line_is(0, "dropped")) << "the drop ended";
    EXPECT_EQ(count_of("count 1"), 1) << "the message was added";
    EXPECT_TRUE(x11_test::wait_until([&] { return ::access(dropped.c_str(), F_OK) != 0; }))
        << "a moved file from outside is the store's now";
    EXPECT_EQ(slurp(box + "/EM000001.eml").find("north gate"), std::string::npos) << "stored encrypted";
    EXPECT_EQ(p.close(observer), 0);
}

} // namespace

#endif // MESSAGE_CLIPBOARD_PROGRAM
