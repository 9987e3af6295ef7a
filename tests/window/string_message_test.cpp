// String messages between the windows of the process: the atom's two
// forms, the file of a long text, the wide message, and what a receiver
// refuses.

#include "window/kx_string_message.h"

#include "core/string/kx_string.h"
#include "files/io/kx_temp_file.h"
#include "platform/win/pf_win.h"
#include "window/kx_window_proc.h"

#include "platform/runtime/pf_process.h"
#include "platform/win/pf_win_instances.h"
#include "tests/support/self_child.h"
#include "tests/window/framework_world.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace kx;

namespace {

// Records what reaches each handler and answers 7 for narrow text and 8 for wide. The tests can
// then tell which handler ran, and tell either from the 0 that means nothing was called.
class TextWindow : public WindowBase {
public:
    std::vector<std::pair<uint32_t, std::string>> got;
    std::vector<std::pair<uint32_t, std::u16string>> got_w;
    ~TextWindow() override
    {
        if (hwnd) {
            // The user data slot is zeroed before the destroy, so a message handled while the
            // window goes down finds 0 there and not a value left over from the attach.
            pf_set_window_long_ptr_w(hwnd, PF_GWLP_USERDATA, 0);
            pf_destroy_window(hwnd);
            hwnd = 0;
        }
    }
    LRESULT on_string_message(uint32_t command, const char* text) override
    {
        // The pair keeps its own std::string copy, so the record stays valid once the sender's
        // buffer is gone. Building it needs a non-null pointer, so an empty text has to arrive
        // here as "".
        got.emplace_back(command, text);
        return 7;
    }
    LRESULT on_string_message_w(uint32_t command, const char16_t* text) override
    {
        got_w.emplace_back(command, text);
        return 8;
    }
};

bool exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Dispatches until the queue is empty. The cap of 1000 keeps a queue that refills itself from
// hanging the test.
void pump()
{
    PfMsg m;
    for (int n = 0; n < 1000 && pf_peek_message(&m, 0, 0, 0, PF_PM_REMOVE); ++n)
        (void)pf_dispatch_message(&m);
}

class StringMessageTest : public ::testing::Test {
protected:
    // Declared before the window so that it is destroyed after it: TextWindow's destructor still
    // calls into the platform layer.
    FrameworkWorld framework;
    TextWindow w;
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can rely on a
        // registered message and a live window handle.
        ASSERT_TRUE(string_messages_register());
        ASSERT_NE(native_attach(w), HWND(0));
    }
};

TEST_F(StringMessageTest, ShortAndLongTextsArriveWhole)
{
    std::vector<std::string> texts;
    texts.emplace_back("");
    texts.emplace_back("someone@example.com");
    // 253 and 254 sit on either side of the limit: with the leading "!" 253 characters still fit
    // in the atom's name, while 254 go through a file.
    texts.emplace_back(253, 'a');
    texts.emplace_back(254, 'b');
    texts.emplace_back(5000, 'c');
    // One character of three UTF-8 bytes ends the text, making it 5003 bytes long. A file cut
    // short or read as something other than plain bytes would show here.
    texts.back().append("\xe6\x97\xa5");
    // Each text gets its own command, 16410 up to 16414, so the loop below checks the order of
    // arrival as well as the contents.
    uint32_t command = 16410;
    for (const std::string& t : texts)
        EXPECT_TRUE(hwnd_message_post_string(w.hwnd, command++, t.c_str()));
    // Posting only queues the messages; the handler runs when they are dispatched here.
    pump();
    ASSERT_EQ(w.got.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(w.got[i].first, 16410u + i);
        EXPECT_EQ(w.got[i].second, texts[i]) << i;
    }
}

TEST_F(StringMessageTest, TheAtomsTwoForms)
{
    for (int n : {253, 254}) {
        const std::string t(size_t(n), 'x');
        ATOM atom = 0;
        ASSERT_TRUE(string_message_atom_make(&atom, t.c_str()));
        // Room for 255 characters and the terminator, the longest name an atom can have.
        char name[256] = {};
        ASSERT_GT(pf_global_get_atom_name_a(atom, name, 256), 0u);
        if (n == 253) {
            // The short text is carried in the name itself. This atom is never handed to a
            // receiver, so the test deletes it at the end of the pass.
            EXPECT_EQ(std::string(name), "!" + t);
        } else {
            ASSERT_EQ(name[0], ':');
            EXPECT_TRUE(exists(name + 1));
            // The receiver reads it and deletes it.
            EXPECT_EQ(string_message_receive(&w, 1, LPARAM(atom)), 7);
            EXPECT_FALSE(exists(name + 1));
            // Only the 254 pass calls the receiver, so one record is expected in total.
            ASSERT_EQ(w.got.size(), 1u);
            EXPECT_EQ(w.got[0].second, t);
            // Skips the delete below, because this atom has already been given to the receiver.
            continue;
        }
        (void)pf_global_delete_atom(atom);
    }
}

TEST_F(StringMessageTest, TheWideMessage)
{
    const std::u16string shorter = u"\u65e5\u672c <a@b.example>";
    // 300 units are past what an atom's name can hold, so this one takes the file route while the
    // shorter text travels inline.
    const std::u16string longer(300, u'\u00e9');
    EXPECT_TRUE(hwnd_message_post_string_w(w.hwnd, 16517, shorter.c_str()));
    EXPECT_TRUE(hwnd_message_post_string_w(w.hwnd, 16517, longer.c_str()));
    pump();
    ASSERT_EQ(w.got_w.size(), 2u);
    EXPECT_EQ(w.got_w[0].second, shorter);
    EXPECT_EQ(w.got_w[1].second, longer);
    // Wide posts must come in through the wide handler alone, with no narrow copy beside them.
    EXPECT_TRUE(w.got.empty());
}

// A path that merely arrives in an atom is neither read nor deleted; an
// atom of another form and a lost atom call nothing; lParam 0 is the empty
// text; a null window takes no post.
TEST_F(StringMessageTest, WhatTheReceiverRefuses)
{
    String path;
    // The file really exists, so the 0 expected below comes from a refusal and not from a failed
    // read.
    ASSERT_TRUE(temp_file_write_string(String::from_cstr("not for you"), &path));
    const std::string p = path.data;
    // Built by hand with the same ":" and path that a long text's atom has, so the form alone
    // can't be what gets it refused.
    const ATOM forged = pf_global_add_atom_a((":" + p).c_str());
    EXPECT_EQ(string_message_receive(&w, 16517, LPARAM(forged)), 0);
    EXPECT_TRUE(exists(p));
    const ATOM other = pf_global_add_atom_a("?what");
    EXPECT_EQ(string_message_receive(&w, 16517, LPARAM(other)), 0);
    EXPECT_EQ(string_message_receive(&w, 16517, LPARAM(0xC7FF)), 0);
    EXPECT_TRUE(w.got.empty());
    // The answer 7 shows that the handler was called with the empty text; a refusal would have
    // given 0.
    EXPECT_EQ(string_message_receive(&w, 16437, 0), 7);
    ASSERT_EQ(w.got.size(), 1u);
    EXPECT_EQ(w.got[0].second, "");
    EXPECT_FALSE(hwnd_message_post_string(0, 16410, "x"));
    // The receiver left the file in place, so the test has to remove it.
    std::remove(p.c_str());
}

// An empty and a null text travel as "!" alone; a long text's file that is
// gone before the receiver reads it makes it answer 0 and call nothing.
TEST_F(StringMessageTest, EmptyTextsAndAVanishedFile)
{
    for (const char* t : {"", static_cast<const char*>(nullptr)}) {
        ATOM atom = 0;
        ASSERT_TRUE(string_message_atom_make(&atom, t));
        char name[256] = {};
        ASSERT_GT(pf_global_get_atom_name_a(atom, name, 256), 0u);
        EXPECT_EQ(std::string(name), "!");
        EXPECT_EQ(string_message_receive(&w, 16410, LPARAM(atom)), 7);
    }
    ATOM wide = 0;
    ASSERT_TRUE(string_message_atom_make_w(&wide, nullptr));
    char16_t wide_name[256] = {};
    ASSERT_GT(pf_global_get_atom_name_w(wide, wide_name, 256), 0u);
    EXPECT_EQ(std::u16string(wide_name), u"!");
    (void)pf_global_delete_atom(wide);
    ASSERT_EQ(w.got.size(), 2u);
    EXPECT_EQ(w.got[0].second, "");
    EXPECT_EQ(w.got[1].second, "");

    for (bool is_wide : {false, true}) {
        ATOM atom = 0;
        std::string path;
        if (is_wide) {
            const std::u16string t(400, u'x');
            ASSERT_TRUE(string_message_atom_make_w(&atom, t.c_str()));
            char16_t n[256] = {};
            ASSERT_GT(pf_global_get_atom_name_w(atom, n, 256), 0u);
            ASSERT_EQ(n[0], u':');
            // Each UTF-16 unit becomes one byte, which keeps the path intact as long as it is
            // ASCII.
            for (const char16_t* p = n + 1; *p; ++p)
                path.push_back(char(*p));
        } else {
            const std::string t(400, 'x');
            ASSERT_TRUE(string_message_atom_make(&atom, t.c_str()));
            char n[256] = {};
            ASSERT_GT(pf_global_get_atom_name_a(atom, n, 256), 0u);
            ASSERT_EQ(n[0], ':');
            path = n + 1;
        }
        // A result of 0 also proves that the file was there under the name the atom gave.
        ASSERT_EQ(std::remove(path.c_str()), 0);
        EXPECT_EQ(is_wide ? string_message_receive_w(&w, 16517, LPARAM(atom))
                          : string_message_receive(&w, 16517, LPARAM(atom)),
                  0);
        // The atom went with it.
        char n[256] = {};
        EXPECT_EQ(pf_global_get_atom_name_a(atom, n, 256), 0u);
    }
    // Still the two empty texts from the first half: neither vanished file led to a call.
    EXPECT_EQ(w.got.size(), 2u);
    EXPECT_TRUE(w.got_w.empty());
}

// A sent wide text waits for the window's answer, inline or through a file.
TEST_F(StringMessageTest, SentWideTextIsAnswered)
{
    // The lengths cover empty, a few CJK characters, the last inline size, the first file size and
    // a long file.
    const std::u16string texts[] = {u"", u"\u4f60\u597d\u4e16\u754c", std::u16string(253, u'a'),
                                    std::u16string(254, u'b'), std::u16string(3000, u'\u00fc')};
    for (const std::u16string& t : texts)
        EXPECT_EQ(hwnd_message_send_string_w(w.hwnd, t.c_str()), 8) << t.size();
    ASSERT_EQ(w.got_w.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        // The send takes no command from its caller; the handler sees this fixed one for each
        // text.
        EXPECT_EQ(w.got_w[i].first, 16026u);
        EXPECT_EQ(w.got_w[i].second, texts[i]) << i;
    }
    EXPECT_EQ(hwnd_message_send_string_w(0, u"x"), 0);
}

// Another instance of the program: this test program again, running only
// StringMessageChild.Run with the variable set to the title of the
// window it is to reach.
constexpr const char* k_child_variable = "KX_STRING_MESSAGE_CHILD";

// Both processes build this text on their own and the parent compares the two. The letters repeat
// every 26 units, so unit 26 is 'a' again, and most lost or shifted pieces break the pattern.
std::u16string child_long_text()
{
    std::u16string t;
    for (size_t i = 0; i < 100000; ++i)
        t.push_back(char16_t(u'a' + i % 26));
    return t;
}

// The last character lies outside the basic plane and takes two UTF-16 units, D840 and DC0B, so a
// conversion that splits surrogate pairs would be caught.
const std::u16string k_cjk = u"\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8 \uc548\ub155 \U0002000b";

TEST(StringMessageChild, Run)
{
    const char* title = std::getenv(k_child_variable);
    // In an ordinary run of the whole program the variable is unset and this test steps aside; it
    // does its work only when a parent test starts it.
    if (!title)
        GTEST_SKIP() << "run by InstanceStringMessage.ASecondProcessReachesTheFirstsWindow";
    std::u16string t;
    for (const char* p = title; *p; ++p)
        t.push_back(char16_t(uint8_t(*p)));
    // Blocks until the parent's window has answered, so the parent must be dispatching at this
    // time.
    const LRESULT sent = instance_message_send_string_w(FRAMEWORK_WINDOW_CLASS, t.c_str(), child_long_text().c_str());
    std::printf("sent %ld\n", long(sent));
    const bool posted = instance_message_post_string_w(FRAMEWORK_WINDOW_CLASS, t.c_str(), 16517, k_cjk.c_str());
    // With no class given, the window is looked for by its title alone.
    const bool posted_a = instance_message_post_string(nullptr, t.c_str(), 16410, "someone@example.com");
    std::printf("posted %d %d\n", int(posted), int(posted_a));
    // No window of that title anywhere.
    const bool nowhere = instance_message_post_string(nullptr, u"No Such Window Title 5e1f", 16410, "x");
    std::printf("nowhere %d\n", int(nowhere));
    std::fflush(stdout);
}

TEST(InstanceStringMessage, ASecondProcessReachesTheFirstsWindow)
{
    FrameworkWorld framework;
    ASSERT_TRUE(string_messages_register());
    ASSERT_TRUE(pf_instances_joined());
    TextWindow w;
    ASSERT_NE(native_attach(w), HWND(0));
    // A title of its own: other test programs of the user may have windows
    // of the framework's class too.
    const std::string title = "String target " + std::to_string(pf_current_process_id());
    const std::u16string title16(title.begin(), title.end());
    ASSERT_TRUE(pf_set_window_text_w(w.hwnd, title16.c_str()));
    FILE* child = test_support::self_child_start("StringMessageChild.Run", k_child_variable, title);
    ASSERT_NE(child, nullptr);
    // The send waits for this window's answer: dispatch while the child runs.
    for (int i = 0; i < 600 && (w.got_w.size() < 2 || w.got.empty()); ++i) {
        pf_msg_wait_for_multiple_objects(100, PF_QS_ALLINPUT);
        PfMsg m;
        while (pf_peek_message(&m, 0, 0, 0, PF_PM_REMOVE))
            (void)pf_dispatch_message(&m);
    }
    // The 8 is the wide handler's answer, carried back to the other process.
    EXPECT_EQ(test_support::self_child_line(child, "sent"), "sent 8\n");
    EXPECT_EQ(test_support::self_child_line(child, "posted"), "posted 1 1\n");
    EXPECT_EQ(test_support::self_child_line(child, "nowhere"), "nowhere 0\n");
    // A count of 1 shows that the child's test really ran; a skipped test is not counted as
    // passed.
    EXPECT_EQ(test_support::self_child_line(child, "[  PASSED  ]"), "[  PASSED  ] 1 test.\n");
    EXPECT_EQ(test_support::self_child_end(child), 0);
    // Takes in anything still queued, so the exact counts below would also catch a duplicate.
    pump();
    ASSERT_EQ(w.got_w.size(), 2u);
    EXPECT_EQ(w.got_w[0].first, 16026u);
    // Compared with == inside EXPECT_TRUE so that a failure prints the length and not 100000
    // characters.
    EXPECT_TRUE(w.got_w[0].second == child_long_text()) << w.got_w[0].second.size();
    EXPECT_EQ(w.got_w[1].first, 16517u);
    EXPECT_EQ(w.got_w[1].second, k_cjk);
    ASSERT_EQ(w.got.size(), 1u);
    EXPECT_EQ(w.got[0].first, 16410u);
    EXPECT_EQ(w.got[0].second, "someone@example.com");
}

} // namespace

namespace {

// Another instance asking what a filter of the receiver's refuses and what
// it lets through. (Coming to the front is the display case's: this
// backend has no foreground to hand over.)
constexpr const char* k_filter_child_variable = "KX_STRING_FILTER_CHILD";

TEST(StringFilterChild, Run)
{
    const char* title = std::getenv(k_filter_child_variable);
    if (!title)
        GTEST_SKIP() << "run by InstanceStringMessage.TheReceiversFilterDecidesWhatIsTaken";
    std::u16string t;
    for (const char* p = title; *p; ++p)
        t.push_back(char16_t(uint8_t(*p)));
    // The filter in the parent turns down 16437 and accepts 16410, so the two posts differ in
    // their answer though they go to the same window.
    const bool refused = instance_message_post_string_w(FRAMEWORK_WINDOW_CLASS, t.c_str(), 16437, u"x@y.example");
    const bool taken = instance_message_post_string_w(FRAMEWORK_WINDOW_CLASS, t.c_str(), 16410, u"a@b.example");
    std::printf("answers %d %d\n", int(refused), int(taken));
    std::fflush(stdout);
}

uint32_t g_filter_seen = 0;
// Counts each question it is asked, refused or not, which tells the parent's loop how far the
// child has got.
bool only_compose(HWND, uint32_t command)
{
    ++g_filter_seen;
    return command == 16410 || command == STRING_MESSAGE_ACTIVATE_ONLY;
}

TEST(InstanceStringMessage, TheReceiversFilterDecidesWhatIsTaken)
{
    FrameworkWorld framework;
    ASSERT_TRUE(string_messages_register());
    ASSERT_TRUE(pf_instances_joined());
    // The filter belongs to the whole process, so the earlier one is kept and put back at the end
    // for the tests that follow.
    const InstanceTextFilter before = instance_text_filter_set(only_compose);
    TextWindow w;
    ASSERT_NE(native_attach(w), HWND(0));
    const std::string title = "Filter target " + std::to_string(pf_current_process_id());
    const std::u16string title16(title.begin(), title.end());
    ASSERT_TRUE(pf_set_window_text_w(w.hwnd, title16.c_str()));
    FILE* child = test_support::self_child_start("StringFilterChild.Run", k_filter_child_variable, title);
    ASSERT_NE(child, nullptr);
    // The activation is done by this process's windows: dispatch until the
    // child has written its answers.
    for (int i = 0; i < 600; ++i) {
        pollfd out{fileno(child), POLLIN, 0};
        // Both conditions matter: gtest's opening lines can make the child's output readable
        // before the filter has been asked anything. The zero timeout makes poll a mere look,
        // leaving the waiting to the message wait below.
        if (g_filter_seen >= 2 && ::poll(&out, 1, 0) > 0)
            break;
        pf_msg_wait_for_multiple_objects(100, PF_QS_ALLINPUT);
        PfMsg m;
        while (pf_peek_message(&m, 0, 0, 0, PF_PM_REMOVE))
            (void)pf_dispatch_message(&m);
    }
    // The refused text is answered as no such window.
    EXPECT_EQ(test_support::self_child_line(child, "answers"), "answers 0 1\n");
    EXPECT_EQ(test_support::self_child_end(child), 0);
    pump();
    // Only the accepted wide text may have arrived: nothing narrow, and no trace of the refused
    // one.
    EXPECT_TRUE(w.got.empty());
    ASSERT_EQ(w.got_w.size(), 1u);
    EXPECT_EQ(w.got_w[0].first, 16410u);
    EXPECT_EQ(w.got_w[0].second, u"a@b.example");
    (void)instance_text_filter_set(before);
}

} // namespace
