// An HTTP request behind the installed progress dialog against the peers'
// web server: a trickling body moves the dialog's bar, and an Abort pressed
// in the dialog ends the request with its aborted result. The one-message
// sender against the peers' recording SMTP server behind the installed
// network windows: the progress dialog, then the success box, or the
// failure box when the recorder refuses the recipient.

#include "dialogs/kx_long_operation_windows.h"

#include "tests/controls/base/attached_window.h"
#include "tests/support/peers_env.h"
#include "tests/window/framework_world.h"

#include "controls/kx_controls.h"
#include "controls/windows/kx_message_window.h"
#include "dialogs/kx_progress_dialog.h"
#include "message/kx_email.h"
#include "net/kx_http_request.h"
#include "net/kx_mail_sender.h"
#include "net/kx_net_windows.h"
#include "net/kx_tls.h"
#include "tests/support/smtp_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kx {
namespace {

// The installed dialog's calls, watched: what the bar showed, and an Abort
// pressed once the bar has passed a fraction.
const HttpProgressDialogCalls* g_real = nullptr;
// Holds the bar's own fraction read back after each update, not the value passed in, so a test
// sees what the dialog took over. It outlives a test, and SetUp empties it.
std::vector<double> g_shown;
// An update at or above this fraction presses Abort. The default 2.0 lies beyond a full bar, so
// nothing is pressed unless a test lowers it.
double g_abort_after = 2.0;
// Set by watched_create and cleared by watched_destroy, so null after a request means the dialog
// was destroyed before the call returned.
ProgressDialog* g_dialog = nullptr;

void* watched_create(WindowBase* parent, const char* title, const char* text, const Icon* icon, uint32_t flags)
{
    void* d = g_real->create(parent, title, text, icon, flags);
    g_dialog = static_cast<ProgressDialog*>(d);
    return d;
}

// Forwards an update and records the bar. The return value is taken before the press below, so the
// update that presses Abort still returns the earlier answer and the request learns of the press
// from a later call.
bool watched_update(void* dialog, double fraction)
{
    ProgressDialog* d = static_cast<ProgressDialog*>(dialog);
    // The flag goes on before each forwarded update, so the real call finds it set every time.
    d->flags |= PROGRESS_SHOW_NEXT;
    const bool aborted = g_real->progress_update(dialog, fraction);
    g_shown.push_back(d->bar.fraction);
    // The aborted() check keeps a later update, also past the limit, from pressing a second time.
    if (fraction >= g_abort_after && !d->aborted())
        d->command(PROGRESS_COMMAND_ABORT);
    return aborted;
}

void watched_destroy(void* dialog)
{
    // Cleared before the real destroy, so g_dialog does not point at a dialog that is gone.
    g_dialog = nullptr;
    g_real->destroy(dialog);
}

// Puts a copy of the installed HTTP dialog table in the real one's place, with three calls routed
// through the watchers above, which forward to g_real.
class LongOperationPeer : public ::testing::Test {
protected:
    const test_peers::PeersEnv& peers = test_peers::env();

    void SetUp() override
    {
        ASSERT_TRUE(peers.ok()) << peers.error;
        controls_register();
        message_windows_install();
        ASSERT_NE(native_attach(w), HWND(0));
        long_operation_windows_install();
        // Setting null hands back the table in place, which is how the real one is fetched. It
        // therefore has to follow the install.
        g_real = http_progress_dialog_set(nullptr);
        ASSERT_NE(g_real, nullptr);
        // Copying the whole table first keeps the calls that are not replaced, such as text_set
        // and tick, on the real functions.
        watched = *g_real;
        watched.create = watched_create;
        watched.progress_update = watched_update;
        watched.destroy = watched_destroy;
        // The hook holds the address of a fixture member, so TearDown has to take it out before
        // the fixture is destroyed.
        http_progress_dialog_set(&watched);
        g_shown.clear();
        g_abort_after = 2.0;
    }
    void TearDown() override
    {
        http_progress_dialog_set(g_real);
        long_operation_windows_uninstall();
        message_windows_uninstall();
        FrameworkWorld::drain();
        control_types_clear();
    }
    std::string http(const std::string& path) const { return "http://127.0.0.1:" + peers.value("HTTP_PORT") + path; }

    // Declared before the window, so the framework world is constructed first and destroyed after
    // it.
    FrameworkWorld world;
    AttachedWindow w;
    HttpProgressDialogCalls watched{};
};

TEST_F(LongOperationPeer, ATricklingBodyMovesTheBar)
{
    const std::string url = http("/trickle/40?ms=25");
    String body;
    const int code = http_request_with_dialog(&w, url.c_str(), &body, 0, "Download", "Downloading...", nullptr,
                                              nullptr, nullptr, nullptr);
    EXPECT_EQ(code, 200);
    EXPECT_EQ(body.length, 40);
    // Two updates are the least that can show movement, and the check must stop the test here
    // because front() and back() need a filled vector.
    ASSERT_GE(g_shown.size(), 2u) << "the bar moved while the body came";
    EXPECT_GT(g_shown.back(), g_shown.front());
    EXPECT_EQ(g_dialog, nullptr) << "the dialog went with the request";
}

TEST_F(LongOperationPeer, AbortInTheDialogEndsTheRequestAborted)
{
    // The press comes at the first update at or above 0.2, well before the 200 bytes are in.
    g_abort_after = 0.2;
    const std::string url = http("/trickle/200?ms=25");
    String body;
    const int code = http_request_with_dialog(&w, url.c_str(), &body, 0, "Download", "Downloading...", nullptr,
                                              nullptr, nullptr, nullptr);
    EXPECT_EQ(code, HTTP_ERROR_ABORTED);
    // An aborted request leaves the body empty, though the bar had already passed a fifth.
    EXPECT_EQ(body.length, 0);
    EXPECT_EQ(g_dialog, nullptr);
}

// --- The one-message sender behind the installed network windows ---

// The installed network windows' calls, watched: what the progress dialog
// was opened with and showed, and every message box as it came on the
// screen (answered from its shown hook, as no user is there to close it).
const NetWindowCalls* g_real_net = nullptr;
// What one send put on the screen. SetUp replaces the whole record, so nothing carries over
// between tests.
struct SenderSeen {
    std::vector<std::string> opened; // "<title>|<text>" of each progress dialog
    std::vector<double> bar;         // the dialog's bar after each update
    int closed = 0;
    std::vector<std::string> boxes; // "<title>|<message>|<detail>" of each box
};
SenderSeen g_seen;

// An empty or null String becomes "", so std::string is not built from a null pointer.
std::string narrow(const String& s) { return s.data && s.length > 0 ? std::string(s.data, size_t(s.length)) : ""; }

// Each UTF-16 unit outside ASCII becomes one '?', so a surrogate pair gives two.
std::string ascii(const std::u16string& u)
{
    std::string out;
    for (char16_t c : u)
        out.push_back(c < 0x80 ? char(c) : '?');
    return out;
}

std::string shown_text(Editbox& e) { return e.wide() ? ascii(e.units_get()) : narrow(e.text_raw_get()); }

std::string shown_title(WindowBase& w)
{
    // title_w.length counts bytes, so it is halved for UTF-16 units: "Success" is 14 bytes and 7
    // units. Without a wide title the byte title is used.
    if (w.title_w.length > 0)
        return ascii(std::u16string(w.title_w.data_w(), size_t(w.title_w.length / 2)));
    return narrow(w.title);
}

void* watched_progress_open(WindowBase* parent, const char* title, const char* text, const Icon* icon)
{
    void* d = g_real_net->progress_open(parent, title, text, icon);
    // A null result is passed on unrecorded, so the size of opened counts only dialogs that really
    // came up.
    if (d) {
        ProgressDialog* dialog = static_cast<ProgressDialog*>(d);
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot
        // stand in a function that returns a pointer.
        EXPECT_NE(dialog->hwnd, HWND(0)) << "the dialog is a real window";
        g_seen.opened.push_back(shown_title(*dialog) + "|" + text);
    }
    return d;
}

void watched_progress_set(void* dialog, double fraction)
{
    // The real call goes first, so the fraction read afterwards is the one this update left in the
    // bar.
    g_real_net->progress_set(dialog, fraction);
    if (dialog)
        g_seen.bar.push_back(static_cast<ProgressDialog*>(dialog)->bar.fraction);
}

void watched_progress_close(void* dialog)
{
    if (dialog)
        g_seen.closed++;
    g_real_net->progress_close(dialog);
}

void sender_box_shown(MessageWindow& m)
{
    // Only a TextMessageWindow has a detail area. Other boxes record an empty third part, so their
    // entry ends in '|'.
    auto* with_detail = dynamic_cast<TextMessageWindow*>(&m);
    g_seen.boxes.push_back(shown_title(m) + "|" + shown_text(m.message) + "|" +
                           (with_detail ? shown_text(with_detail->detail) : std::string()));
    m.answer(MESSAGE_RESULT_CLOSED);
}

// A text as a message window shows it: its CR LF line ends become LF.
std::string as_shown(std::string s)
{
    // Each pass drops one CR and searches again from the start, so "a\r\n\r\nb" becomes "a\n\nb"
    // in two passes. A CR without an LF after it stays.
    for (size_t at; (at = s.find("\r\n")) != std::string::npos;)
        s.erase(at, 1);
    return s;
}

// Watches the sender's windows as LongOperationPeer watches the HTTP dialog, with a shown hook
// that records and answers each message box as well.
class MailSenderWindowsPeer : public ::testing::Test {
protected:
    const test_peers::PeersEnv& peers = test_peers::env();

    void SetUp() override
    {
        ASSERT_TRUE(peers.ok()) << peers.error;
        tls_trust_store_set(peers.value("PEERS_CA").c_str());
        controls_register();
        // The earlier hook is kept so that TearDown can put it back after the windows are
        // uninstalled.
        previous_hook = MessageWindow::shown_hook_set(sender_box_shown);
        message_windows_install();
        ASSERT_NE(native_attach(w), HWND(0));
        long_operation_windows_install();
        g_real_net = net_window_calls();
        ASSERT_NE(g_real_net, nullptr);
        watched = *g_real_net;
        watched.progress_open = watched_progress_open;
        watched.progress_set = watched_progress_set;
        watched.progress_close = watched_progress_close;
        net_window_calls_set(&watched);
        g_seen = SenderSeen();
    }
    void TearDown() override
    {
        // TearDown also runs when an assertion stopped SetUp early, and the real table may not
        // have been fetched by then.
        if (g_real_net)
            net_window_calls_set(g_real_net);
        long_operation_windows_uninstall();
        message_windows_uninstall();
        MessageWindow::shown_hook_set(previous_hook);
        FrameworkWorld::drain();
        control_types_clear();
    }
    // A plain message to one recipient, through the lenient recorder.
    void aim(MailSender& sender, const std::string& to)
    {
        sender.parent = &w;
        sender.connection.server_add(String::from_cstr("localhost"), uint32_t(peers.port("SMTP_PORT")), 0, String(),
                                     String());
        sender.connection.helo_domain = String::from_cstr("client.example.test");
        // Ten seconds bound the wait, so a silent server fails the test and does not hang it.
        sender.connection.socket.timeout_ms = 10000;
        Email* e = new Email();
        e->from = String::from_cstr("Sender <sender@example.test>");
        e->to = String::from_cstr(to.c_str());
        e->recipients.add(String::from_cstr(to.c_str()));
        e->subject = String::from_cstr("Sent behind the windows");
        e->text = String::from_cstr("Hello.\r\n");
        sender.message_set(e, true);
    }

    FrameworkWorld world;
    AttachedWindow w;
    NetWindowCalls watched{};
    MessageWindow::ShownHook previous_hook = nullptr;
};

TEST_F(MailSenderWindowsPeer, DeliveryShowsProgressThenTheSuccessBox)
{
    // An address made for this run, so the recorder's folder can be searched for exactly this
    // message.
    const std::string to = test_support::unique_address("windows");
    MailSender sender;
    aim(sender, to);
    EXPECT_TRUE(sender.send());

    ASSERT_EQ(test_support::recorded_messages(peers.value("SMTP_DIR"), to).size(), 1u);
    ASSERT_EQ(g_seen.opened.size(), 1u);
    EXPECT_EQ(g_seen.opened[0], "Sending Email|Sending to " + to);
    ASSERT_FALSE(g_seen.bar.empty()) << "the bar was fed while the message went";
    // Equality is allowed, since a short message may move the bar in a single update.
    EXPECT_GE(g_seen.bar.back(), g_seen.bar.front());
    EXPECT_EQ(g_seen.closed, 1) << "the dialog went before the box";
    ASSERT_EQ(g_seen.boxes.size(), 1u);
    EXPECT_EQ(g_seen.boxes[0], "Success|Message sent successfully.|");
}

TEST_F(MailSenderWindowsPeer, RefusedRecipientShowsTheFailureBox)
{
    // The address is all that differs from the delivery test, so it is what brings the scripted
    // 550 reply.
    const std::string to = test_support::unique_address("rcpt-550");
    MailSender sender;
    aim(sender, to);
    EXPECT_FALSE(sender.send());

    EXPECT_TRUE(test_support::recorded_messages(peers.value("SMTP_DIR"), to).empty());
    // The progress dialog opens and closes on a failed send just as on a good one.
    EXPECT_EQ(g_seen.opened.size(), 1u);
    EXPECT_EQ(g_seen.closed, 1);
    ASSERT_EQ(g_seen.boxes.size(), 1u);
    const std::string& box = g_seen.boxes[0];
    const std::string head = "Error|" + as_shown("Failed to send email.\r\n\r\n>SMTP Error 4590:\r\nServer refused "
                                                 "recipient " +
                                                 to + ":\r\n550 5.0.0 Scripted reply 550");
    // rfind from position 0 is a starts-with test, which leaves whatever follows the server's
    // reply in the box free.
    EXPECT_EQ(box.rfind(head, 0), 0u) << box;
    // The transcript in the box's detail area carries the server's answer.
    const size_t detail = box.rfind('|');
    ASSERT_NE(detail, std::string::npos);
    // The search starts at the last '|' because the reply also stands in the message part, where a
    // search of the whole text would find it.
    EXPECT_NE(box.find("550 5.0.0 Scripted reply 550", detail), std::string::npos) << box;
}

} // namespace
} // namespace kx
