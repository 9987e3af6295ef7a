// Unsubscribe and delete against the test peers: httpd.py answers the
// link, its page shows in the restricted window and httpd.py records no
// request for the page's picture or script; a link that answers 404 gives
// way to the "mailto:" item, whose message reaches the recording SMTP
// server (smtpd.py) from the mailbox's own address with the subject
// parameter.

#include "client/unsubscribe.h"

#include "client/email_client.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/store/message_store.h"
#include "client/workers/mail_workers.h"
#include "client/workers/send_worker.h"
#include "controls/kx_controls.h"
#include "net/kx_tls.h"
#include "system/process/kx_pump.h"
#include "tests/client/support/client_world.h"
#include "tests/support/peers_env.h"
#include "tests/support/smtp_record.h"
#include "tests/window/framework_world.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace ostrel;
using kx::String;

namespace {

// Passes the length along with the bytes, so the String does not depend on a terminating zero.
String make(const std::string& s)
{
    String out;
    out.set(s.data(), static_cast<int>(s.size()));
    return out;
}
// The length is tested first, so an empty String gives "" without its data pointer being read.
std::string str(const String& s) { return s.length > 0 ? std::string(s.data, size_t(s.length)) : std::string(); }

// Whenever the environment is usable this points the TLS trust store at the PEERS_CA value. SetUp
// calls it before a message is sent, and the mailbox there demands TLS, so the peer's certificate
// has to be known by then. An environment that is not ok leaves the store alone, and SetUp's
// assertion prints its error.
const test_peers::PeersEnv& peers()
{
    const test_peers::PeersEnv& env = test_peers::env();
    if (env.ok())
        kx::tls_trust_store_set(env.value("PEERS_CA").c_str());
    return env;
}

// Lets a whole HTML page travel as one query value: letters, digits, '-', '_' and '.' pass
// through, other bytes become three characters. A double quote, 0x22, has the halves 2 and 2 and
// becomes "%22".
std::string percent(const std::string& s)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Read as unsigned char, a byte of 0x80 or more stays positive, which isalnum requires and
    // which keeps c >> 4 within the sixteen digits.
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.')
            out += static_cast<char>(c);
        else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// What the replaced hooks were given. They are plain functions without access to the fixture, so
// the record is a global that SetUp empties before a test.
struct Seen {
    std::vector<std::string> boxes;
    std::vector<std::string> pages;
};
Seen seen;
Mailbox* g_box = nullptr;
// The outbox folder on disk, set by SetUp for send_now.
std::string g_outbox;

// Joins text and detail with " | " only when there is a detail, so a test compares a box as one
// string. The false it returns means that the box asked for no deletion; a message deleted in
// these tests was deleted by the command itself.
bool record_box(kx::WindowBase*, const char* text, const std::string& detail, const char*)
{
    seen.boxes.push_back(std::string(text) + (detail.empty() ? "" : " | " + detail));
    return false;
}
void record_page(kx::WindowBase*, const String& html) { seen.pages.push_back(str(html)); }
// The message goes out at once, through the recorder.
bool send_now(Mailbox* mailbox, String& text)
{
    // The name is fixed, so a second message in one test would overwrite the first.
    const std::string path = g_outbox + "/EM000001.eml";
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before mailbox_send_file opens it.
    std::ofstream(path, std::ios::binary) << str(text);
    return mailbox_send_file(mailbox, path.c_str()) == SEND_OK;
}

// Builds a mailbox on disk whose outgoing server is the recording peer, then replaces the box,
// page and queue hooks. A test calls run(), which stores a newsletter in the inbox and runs the
// command on it, and then compares the result, the hooks' record and what the two peers wrote
// down.
class UnsubscribePeerTest : public ::testing::Test {
protected:
    client_test::ClientWorld world;
    kx::FrameworkWorld framework;
    Mailbox* box = nullptr;
    std::vector<std::unique_ptr<MessageStore>> stores;
    UnsubscribeUi old_;

    void SetUp() override
    {
        ASSERT_TRUE(peers().ok()) << peers().error;
        kx::controls_register();
        seen = Seen();
        EmailClient& c = email_client();
        // The mailbox list belongs to the shared EmailClient and outlives a fixture, so it is
        // emptied before and after a test.
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
        box = c.mailbox_add_by_name(String::from_cstr("box"));
        box->folder_set(make(world.root + "/box"));
        box->stock_folders_add();
        box->email = make(test_support::unique_address("me"));
        box->auto_detect_out = 0;
        box->smtp_name = String::from_cstr("localhost");
        box->smtp_port = peers().port("SMTP_PORT");
        box->outgoing_tls = TLS_REQUIRED;
        (void)box->mailbox_state_set(MAILBOX_IDLE);
        // The order matters: store_bind comes before store->folder is read, and the directory
        // exists before the refresh. The folder holds a bare pointer, while the stores vector owns
        // the object.
        for (int i = 0; i < box->folders.count; ++i) {
            MailboxControl* f = box->folders.at(i);
            auto store = std::make_unique<MessageStore>();
            f->store_bind(*store);
            ASSERT_EQ(std::system(("mkdir -p '" + str(store->folder) + "'").c_str()), 0);
            (void)store->folder_refresh(false);
            f->store = store.get();
            stores.push_back(std::move(store));
        }
        g_box = box;
        g_outbox = str(box->folders.at(FOLDER_KIND_OUTBOX)->store->folder);
        c.running = 1;
        // The http_get hook is left as it is, so links are really fetched from the HTTP peer.
        UnsubscribeUi ui;
        ui.box = record_box;
        ui.page = record_page;
        ui.queue = send_now;
        old_ = unsubscribe_ui_set(ui);
    }
    void TearDown() override
    {
        (void)unsubscribe_ui_set(old_);
        EmailClient& c = email_client();
        c.running = 0;
        // The bare pointers are cleared while the stores still live, since the fixture's members
        // are destroyed after TearDown. The test of box covers a SetUp that stopped before the
        // mailbox was added.
        for (int i = 0; box && i < box->folders.count; ++i)
            box->folders.at(i)->store = nullptr;
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
    }
    MailboxControl& inbox() { return *box->folders.at(FOLDER_KIND_INBOX); }
    // The header must bring its own line end, because the "\r\n" that follows it here is the blank
    // line before the body.
    UnsubscribeResult run(const std::string& header)
    {
        const std::string text = "From: news@list.test\r\nTo: everyone@list.test\r\nSubject: News\r\n" + header +
                                 "\r\nbody\r\n";
        String t = make(text);
        EXPECT_EQ(inbox().store->message_add(t, 0, nullptr, nullptr, 0), STORE_OK);
        return unsubscribe_and_delete(nullptr, inbox(), inbox().message_count() - 1, make(text));
    }
    static std::string http_record()
    {
        // Reads the record from its beginning, so requests of earlier tests and runs can be in it
        // too.
        std::ifstream in(peers().value("HTTP_RECORD"));
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(UnsubscribePeerTest, APageThatAnswersShowsWithoutItsPicturesOrScripts)
{
    const std::string base = "http://127.0.0.1:" + std::to_string(peers().port("HTTP_PORT"));
    // The process id and a random number tell this run's requests from others in the same record.
    const std::string key = "probe" + std::to_string(::getpid()) + "x" + std::to_string(std::rand());
    const std::string page = "<html><body><p>You are unsubscribed.</p><img src=\"" + base + "/sized/5?" + key +
                             "img\"><script src=\"" + base + "/sized/5?" + key + "js\"></script>"
                             "<iframe src=\"" + base + "/sized/5?" + key + "frame\"></iframe></body></html>";
    // The peer sends the decoded text back as the page. The plain key + "page" at the end lets the
    // test find this request in the record.
    const std::string link = base + "/text?text=" + percent(page) + "&" + key + "page";
    const UnsubscribeResult r = run("List-Unsubscribe: <mailto:list@example.test>, <" + link + ">\r\n");
    EXPECT_TRUE(r.page_shown);
    EXPECT_TRUE(r.deleted);
    ASSERT_EQ(seen.pages.size(), 1u);
    EXPECT_NE(seen.pages[0].find("You are unsubscribed."), std::string::npos);
    // The page in the window the command shows, loaded to its end.
    std::unique_ptr<kx::WindowBase> window = unsubscribe_page_window(nullptr, make(seen.pages[0]));
    ASSERT_TRUE(window);
    // Pumping gives the window time to ask for the picture, script and frame before the record is
    // read; without it their absence would prove little.
    for (int i = 0; i < 50; i++)
        (void)kx::messages_pump();
    const std::string record = http_record();
    // This must be found first: with an empty or unread record, the checks for absent names would
    // pass too.
    EXPECT_NE(record.find(key + "page"), std::string::npos);
    // A request of its own ends its target there; the page's own target
    // holds the names only percent-encoded, followed by "%22".
    EXPECT_EQ(record.find(key + "img\""), std::string::npos);
    EXPECT_EQ(record.find(key + "js\""), std::string::npos);
    EXPECT_EQ(record.find(key + "frame\""), std::string::npos);
    (void)window->destroy(0);
}

TEST_F(UnsubscribePeerTest, A404LinkThenMailThroughTheRecorder)
{
    const std::string base = "http://127.0.0.1:" + std::to_string(peers().port("HTTP_PORT"));
    // A fresh address, so the recorder's messages for it can only come from this test.
    const std::string list = test_support::unique_address("list");
    // The 404 makes the command fall back to the item listed first, and the "%20" in its subject
    // arrives as a space.
    const UnsubscribeResult r =
        run("List-Unsubscribe: <mailto:" + list + "?subject=unsubscribe%20me>, <" + base + "/status/404>\r\n");
    EXPECT_EQ(r.outcome, UNSUBSCRIBE_DONE) << str(box->error_text);
    EXPECT_FALSE(r.page_shown);
    EXPECT_EQ(seen.boxes, std::vector<std::string>{"Unsubscription successful. | Email sent to " + list});
    const auto got = test_support::recorded_messages(peers().value("SMTP_DIR"), list);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].data.find("Subject: unsubscribe me"), std::string::npos) << got[0].data;
    EXPECT_NE(got[0].data.find("From: " + str(box->email)), std::string::npos) << got[0].data;
    // The newsletter's own To must not leak into the message sent.
    EXPECT_EQ(got[0].data.find("everyone@list.test"), std::string::npos);
    EXPECT_NE(got[0].envelope.find(str(box->email)), std::string::npos) << got[0].envelope;
    EXPECT_TRUE(r.deleted);
}

} // namespace
