// A message written in the client's compose window and signed with S/MIME,
// end to end against the recording SMTP server of the test peers: a test
// CA (a root and the mail CA under it) issues the sender's certificate,
// which lies with its key and the mail CA in a PKCS#12 file in the user's
// certificate folder ("MY"); the mailbox signs with it by its subject
// name. The compose command opens the window, the user types and sends
// at once, the send worker signs (and, with Encrypt Message checked,
// encrypts for the recipient and the sender) on its way to the server, and
// what the server recorded is checked with OpenSSL's own tools: `openssl
// cms -verify` against the root alone (so the mail CA must travel in the
// signature), and `openssl cms -decrypt` with the recipient's key first
// for the encrypted message; our own reader, trusting the same root, takes
// both as signed by the sender.

#include "client/client_dat.h"
#include "client/client_settings.h"
#include "client/compose/client_compose_window.h"
#include "client/compose/compose_command.h"
#include "client/compose/compose_open.h"
#include "client/email_client.h"
#include "client/mail_operations.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/mailbox_template.h"
#include "client/main_timer.h"
#include "client/ui_queue.h"
#include "client/worker_queues.h"
#include "client/workers/mail_workers.h"
#include "controls/kx_controls.h"
#include "message/kx_smime.h"
#include "net/kx_tls.h"
#include "platform/security/pf_crypt.h"
#include "system/config/kx_setting.h"

#include "tests/client/support/client_world.h"
#include "tests/message/python_pipe.h"
#include "tests/support/peers_env.h"
#include "tests/support/smtp_record.h"
#include "tests/window/framework_world.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace kx;
using namespace ostrel;

namespace {

const test_peers::PeersEnv& peers()
{
    const test_peers::PeersEnv& env = test_peers::env();
    if (env.ok())
        tls_trust_store_set(env.value("PEERS_CA").c_str());
    return env;
}

int shell(const std::string& dir, const std::string& command)
{
    return std::system(("cd '" + dir + "' && { " + command + " ; } >>shell.log 2>&1").c_str());
}

std::string file_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void file_put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The test CA: a root, a mail CA under it, and certificates it issues for
// e-mail protection (RSA: the key transport every S/MIME reader takes).
class TestCa {
public:
    std::string dir;
    std::string error;

    explicit TestCa(const std::string& folder) : dir(folder)
    {
        file_put(dir + "/ca.ext", "basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n"
                                  "subjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid\n");
        if (shell(dir, "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -keyout root.key -out root.pem "
                       "-subj '/O=Ostrel Tests/CN=Ostrel Test Root' -addext basicConstraints=critical,CA:TRUE "
                       "-addext keyUsage=critical,keyCertSign,cRLSign") != 0 ||
            shell(dir, "openssl req -newkey rsa:2048 -nodes -keyout mailca.key -out mailca.csr "
                       "-subj '/O=Ostrel Tests/CN=Ostrel Test Mail CA' && "
                       "openssl x509 -req -in mailca.csr -CA root.pem -CAkey root.key -CAcreateserial -days 2 "
                       "-extfile ca.ext -out mailca.pem") != 0)
            error = "openssl could not make the test CA: see " + dir + "/shell.log";
    }

    // name.pem and name.key: a certificate of the mail CA for the address.
    bool issue(const std::string& name, const std::string& common_name, const std::string& address)
    {
        file_put(dir + "/" + name + ".ext",
                 "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,keyEncipherment\n"
                 "extendedKeyUsage=emailProtection\nsubjectAltName=email:" +
                     address + "\nsubjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid\n");
        return shell(dir, "openssl req -newkey rsa:2048 -nodes -keyout " + name + ".key -out " + name +
                              ".csr -subj '/CN=" + common_name + "/emailAddress=" + address +
                              "' && openssl x509 -req -in " + name +
                              ".csr -CA mailca.pem -CAkey mailca.key -CAcreateserial -days 2 -extfile " + name +
                              ".ext -out " + name + ".pem") == 0;
    }
};

// The real clock; pumps sleep a little; message windows are recorded.
class QuietUi : public ClientUi {
public:
    std::vector<std::string> boxes;
    void pump(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(std::min<uint32_t>(ms, 20))); }
    void message_show(const char* title, const char* text) override { boxes.push_back(std::string(title) + "|" + text); }
};

std::function<void(ClientComposeWindow&)> g_on_open;
void opened(ClientComposeWindow& w)
{
    if (g_on_open)
        g_on_open(w);
}

class ComposeSmimePeerTest : public ::testing::Test {
protected:
    client_test::ClientWorld world;
    // The framework headless on the real clock: the send worker's network
    // waits must not run on a test clock.
    FrameworkWorld framework;
    ClientSettings settings;
    QuietUi ui;
    std::thread worker;
    std::string ca_dir, my_dir, book_dir;

    void SetUp() override
    {
        ASSERT_TRUE(peers().ok()) << peers().error;
        settings_reset_all();
        controls_register();
        settings.controls_build(nullptr);
        EmailClient& c = email_client();
        c.settings = &settings;
        client_dat_reset();
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
        c.running = 1;
        (void)client_ui_set(&ui);
        for (JobQueue* q : {&ui_queue, &send_queue})
            drain(*q);
        (void)compose_open_set(compose_window_run);
        (void)client_compose_opened_set(opened);
        ca_dir = world.root + "/ca";
        my_dir = world.root + "/certificates/MY";
        book_dir = world.root + "/certificates/AddressBook";
        ::mkdir(ca_dir.c_str(), 0700);
        ::mkdir((world.root + "/certificates").c_str(), 0700);
        ::mkdir(my_dir.c_str(), 0700);
        ::mkdir(book_dir.c_str(), 0700);
        ASSERT_TRUE(pf_cert_store_location_set("MY", my_dir.c_str()));
        ASSERT_TRUE(pf_cert_store_location_set("AddressBook", book_dir.c_str()));
        worker = std::thread(send_worker_proc, nullptr);
    }
    void TearDown() override
    {
        send_queue.put_front(GenericCommand(JOB_QUIT));
        if (worker.joinable())
            worker.join();
        g_on_open = nullptr;
        (void)client_compose_opened_set(nullptr);
        (void)compose_open_set(nullptr);
        (void)pf_cert_store_location_set("MY", nullptr);
        (void)pf_cert_store_location_set("AddressBook", nullptr);
        (void)pf_cert_store_location_set("ROOT", nullptr);
        EmailClient& c = email_client();
        c.running = 0;
        c.send_stop = 0;
        c.timer_step_active = 0;
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
        c.settings = nullptr;
        (void)client_ui_set(nullptr);
        for (JobQueue* q : {&ui_queue, &send_queue})
            drain(*q);
        client_dat_reset();
        control_types_clear();
    }
    static void drain(JobQueue& q)
    {
        GenericCommand job;
        while (q.get(job)) {
        }
    }

    // The only mailbox: Ann's, signing with her certificate from "MY".
    Mailbox* mailbox()
    {
        Mailbox* m = email_client().mailbox_add_by_name(String::from_cstr("Signed Box"));
        const std::string root = world.client + "/Signed Box";
        m->email = String::from_cstr("\"Ann Smith\" <ann@example.test>");
        m->folder_set(String::from_cstr(root.c_str()));
        m->stock_folders_add();
        for (int i = 0; i < MAILBOX_STOCK_TEMPLATES; ++i)
            m->templates.add(stock_template_default(i));
        const char* dirs[] = {"", "/Outbox", "/Trash", "/Sent", "/Spam", "/Quarantine"};
        ::mkdir(world.client.c_str(), 0700);
        for (int i = 0; i < 6; ++i) {
            ::mkdir((root + dirs[i]).c_str(), 0700);
            m->folders.at(i)->folder_set(String::from_cstr((root + dirs[i]).c_str()));
        }
        m->auto_detect_out = 0;
        m->smtp_name = String::from_cstr("localhost");
        m->smtp_port = peers().port("SMTP_PORT");
        m->outgoing_tls = TLS_REQUIRED;
        m->send_delay_mode = 0;
        m->smime_used = 1;
        m->smime_location = 1;
        m->smime_subject = String::from_cstr("Ann Smith");
        (void)m->mailbox_state_set(MAILBOX_IDLE);
        return m;
    }

    // Waits (one generous bound) until the recorder holds the message for
    // to and the mailbox is done with it.
    std::vector<test_support::RecordedMessage> arrived(Mailbox* m, const std::string& to)
    {
        std::vector<test_support::RecordedMessage> got;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < end) {
            client_idle_tick();
            got = test_support::recorded_messages(peers().value("SMTP_DIR"), to);
            if (!got.empty() && m->pending_sends.count == 0 && m->mailbox_state() == MAILBOX_IDLE)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return got;
    }
};

TEST_F(ComposeSmimePeerTest, TheComposedMessageArrivesSignedAndVerifiesAgainstTheTestCa)
{
    TestCa ca(ca_dir);
    ASSERT_TRUE(ca.error.empty()) << ca.error;
    ASSERT_TRUE(ca.issue("ann", "Ann Smith", "ann@example.test"));
    // Ann's certificate as a user gets it from a CA: a PKCS#12 file with
    // the key and the chain, without a password, open to no one else.
    ASSERT_EQ(shell(ca_dir, "openssl pkcs12 -export -inkey ann.key -in ann.pem -certfile mailca.pem "
                            "-name 'Ann Smith' -passout pass: -out '" +
                                my_dir + "/ann.p12' && chmod 600 '" + my_dir + "/ann.p12'"),
              0);
    Mailbox* m = mailbox();

    struct Case {
        const char* note;
        bool encrypt; // the compose window's Encrypt Message box
    };
    const Case cases[] = {{"signed", false}, {"signed, then encrypted for the recipient", true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.note);
        const std::string to = test_support::unique_address(k.encrypt ? "smime-enc" : "smime-sign");
        if (k.encrypt) {
            ASSERT_TRUE(ca.issue("bob", "Bob Jones", to));
            ASSERT_EQ(shell(ca_dir, "cp bob.pem '" + book_dir + "/bob.pem'"), 0);
        }
        bool seen = false;
        g_on_open = [&](ClientComposeWindow& w) {
            seen = true;
            EXPECT_FALSE(w.encrypt_message.flag_test(CONTROL_DISABLED)) << "the mailbox signs: encrypting is offered";
            w.subject_field.text_set_w(u"Quarterly figures \u2013 signed");
            // Non-ASCII text, a line that begins with a dot and one that
            // begins with "From ": what a signature must survive.
            w.text_body_set(u"Hello Bob,\r\n\r\nthe figures for \u00e9t\u00e9 are in.\r\n.\r\n"
                            u"From here on, all is signed.\r\n-- \r\nAnn\r\n");
            // A binary attachment: the signed part is then multipart.
            Vector<ComposeAttachment> files;
            ComposeAttachment* a = files.add_new();
            a->name = String::from_cstr("figures.bin");
            a->data.set("\x00\x01\xff\r\n.\r\nFrom \x80", 14);
            w.attachments_set(files);
            w.send_immediately.checked_set(true);
            w.encrypt_message.checked_set(k.encrypt);
            ASSERT_TRUE(w.command_post(COMPOSE_COMMAND_SEND));
        };
        ASSERT_TRUE(compose_to_address_text(String::from_cstr(to.c_str())));
        ASSERT_TRUE(seen);
        const auto got = arrived(m, to);
        ASSERT_EQ(got.size(), 1u) << (ui.boxes.empty() ? "" : ui.boxes[0]);
        EXPECT_TRUE(ui.boxes.empty()) << ui.boxes[0];
        const std::string& data = got[0].data;

        const std::string name = std::string("got-") + (k.encrypt ? "enc" : "sign");
        file_put(ca_dir + "/" + name + ".eml", data);
        std::string signed_file = name + ".eml";
        if (k.encrypt) {
            EXPECT_NE(data.find("application/pkcs7-mime; smime-type=enveloped-data"), std::string::npos) << data;
            EXPECT_EQ(data.find("figures for"), std::string::npos) << "nothing of the body in the clear";
            ASSERT_EQ(shell(ca_dir, "openssl cms -decrypt -in " + name + ".eml -recip bob.pem -inkey bob.key -out " +
                                        name + ".dec"),
                      0)
                << file_text(ca_dir + "/shell.log");
            // The sender can read the copy too.
            ASSERT_EQ(shell(ca_dir, "openssl cms -decrypt -in " + name + ".eml -recip ann.pem -inkey ann.key "
                                    "-out " + name + ".ann"),
                      0)
                << file_text(ca_dir + "/shell.log");
            signed_file = name + ".dec";
        } else {
            EXPECT_NE(data.find("multipart/signed; protocol=\"application/pkcs7-signature\"; micalg=sha-256"),
                      std::string::npos)
                << data;
        }
        // Verified against the root alone: the chain, the signature over
        // the text as it arrived, and the purpose (S/MIME signing).
        ASSERT_EQ(shell(ca_dir, "openssl cms -verify -in " + signed_file + " -CAfile root.pem -purpose smimesign "
                                "-signer " + name + ".signer -out " + name + ".txt"),
                  0)
            << file_text(ca_dir + "/shell.log") << "\n" << file_text(ca_dir + "/" + signed_file);
        // What was verified is the message the user wrote, read by
        // Python's e-mail parser.
        const std::string content = file_text(ca_dir + "/" + name + ".txt");
        std::string body;
        ASSERT_TRUE(python_pipe::run("import sys, email, email.policy\n"
                                     "m = email.message_from_bytes(open(sys.argv[1], 'rb').read(),"
                                     " policy=email.policy.default)\n"
                                     "text = m.get_body(('plain',)).get_content().replace('\\r\\n', '\\n')\n"
                                     "sys.stdout.buffer.write(text.encode('utf-8'))\n"
                                     "for p in m.iter_attachments():\n"
                                     "    print('\\nattachment', p.get_filename(), p.get_content().hex())\n",
                                     content, body))
            << "python3 missing?";
        EXPECT_NE(body.find("the figures for \xc3\xa9t\xc3\xa9 are in."), std::string::npos) << body;
        EXPECT_NE(body.find("\n.\nFrom here on, all is signed.\n"), std::string::npos) << body;
        EXPECT_NE(body.find("\nattachment figures.bin 0001ff0d0a2e0d0a46726f6d2080\n"), std::string::npos) << body;
        // The signer is Ann's certificate.
        EXPECT_EQ(shell(ca_dir, "[ \"$(openssl x509 -in " + name + ".signer -noout -fingerprint -sha256)\" = "
                                "\"$(openssl x509 -in ann.pem -noout -fingerprint -sha256)\" ]"),
                  0);
        // One character of the signed text changed breaks it: the check
        // above is a real one.
        const size_t body_start = content.find("\r\n\r\n");
        ASSERT_NE(body_start, std::string::npos) << content;
        const size_t line_end = content.find("\r\n", body_start + 4);
        const std::string line = content.substr(body_start + 4, line_end - body_start - 4);
        ASSERT_GE(line.size(), 4u) << content;
        std::string tampered = file_text(ca_dir + "/" + signed_file);
        const size_t at = tampered.find(line);
        ASSERT_NE(at, std::string::npos) << "the signed part travels as it was signed";
        tampered[at] = tampered[at] == 'A' ? 'B' : 'A';
        file_put(ca_dir + "/" + name + ".bad", tampered);
        EXPECT_NE(shell(ca_dir, "openssl cms -verify -in " + name + ".bad -CAfile root.pem -out /dev/null"), 0);
        // Our own reader, trusting the test root, takes it as Ann's (the
        // encrypted one decrypted with her key: the sender's copy).
        ASSERT_TRUE(pf_cert_store_location_set("ROOT", (ca_dir + "/root.pem").c_str()));
        String shown, signer = String::from_cstr("ann@example.test");
        EXPECT_EQ(smime_process_text(String::from_cstr(data.c_str()), shown, nullptr, &signer), SMIME_OK);
        EXPECT_EQ(signer.length, 0) << "the signer is the sender";
        // And a CA of another name does not vouch for it.
        EXPECT_NE(shell(ca_dir, "openssl cms -verify -in " + signed_file + " -CAfile '" +
                                    peers().value("PEERS_CA") + "' -out /dev/null"),
                  0);
    }
}

} // namespace
