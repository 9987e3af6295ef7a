// The DKIM and DomainKeys settings headless: their texts, tips, limits and
// keys, the enabled states, the Test's own checks, Generate (the key-pair
// window at each size, its record against openssl's public key), the
// masked private-key box, and Verify Email's verdicts and its loop. Every
// box is answered from its shown hook; the windows from theirs.

#include "dialogs/kx_signature_settings.h"

#include "tests/dialogs/long_operation_world.h"

#include "controls/combo/kx_combobox.h"
#include "system/clipboard/kx_clipboard.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>

namespace kx {
namespace {

using long_operation_test::g_boxes;
using long_operation_test::LongOperationTest;

// Drives the DKIM and DomainKeys settings controls without a user, through their own methods, and
// reads the results from balloons, recorded boxes and the controls' text. Modal windows are
// answered by shown hooks: two free functions pass each window to the handler the running test has
// put in g_on_key_pair or g_on_verify. The fixture installs the hooks and clears the handlers
// before each test, then undoes both afterwards. Keys made by the key-pair window are judged by
// the openssl command, not by the code that made them.
std::string s_of(const String& s) { return s.data && s.length > 0 ? std::string(s.data, size_t(s.length)) : ""; }

// Gives the command's standard output with the line ends at its end removed, so results can be
// compared directly. A command that cannot be started gives an empty string.
std::string run(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
            out.append(buffer, n);
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// openssl's view of a private key: its size in bits and its public key as
// the base64 of the DER on one line.
struct OpensslKey {
    // Stays 0 when openssl's text does not have the expected form, so a rejected key shows up as a
    // wrong size.
    int bits = 0;
    std::string public_base64;
};
// Puts the key in a temporary file because openssl is run twice on it, once for the size and once
// for the public half, and removes the file afterwards.
OpensslKey openssl_key(const std::string& pem)
{
    char path[] = "/tmp/kx-keypair-XXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    (void)!write(fd, pem.data(), pem.size());
    close(fd);
    OpensslKey k;
    // Only the first line is kept, which the scan below expects to begin like "Private-Key: (2048
    // bit"; that gives bits = 2048.
    const std::string text = run(std::string("openssl rsa -in ") + path + " -noout -text 2>/dev/null | head -1");
    std::sscanf(text.c_str(), "Private-Key: (%d bit", &k.bits);
    // -w0 stops base64 from wrapping its output, so the result is one line, as the p= value of a
    // DNS record must be.
    k.public_base64 = run(std::string("openssl rsa -in ") + path + " -pubout -outform DER 2>/dev/null | base64 -w0");
    unlink(path);
    return k;
}

// The hooks themselves are free functions; going through these objects lets a test use a lambda
// that captures its own locals.
std::function<void(KeyPairWindow&)> g_on_key_pair;
std::function<void(VerifyEmailWindow&)> g_on_verify;
// With no handler set the window is left unanswered, so a test that opens it must set
// g_on_key_pair first.
void key_pair_shown(KeyPairWindow& w)
{
    if (g_on_key_pair)
        g_on_key_pair(w);
}
// Cancels when no handler is set, because verify_email shows its window again after each verdict
// and only a cancel ends that loop.
void verify_shown(VerifyEmailWindow& w)
{
    if (g_on_verify)
        g_on_verify(w);
    else
        w.command_post(FORM_COMMAND_CANCEL);
}

class SignatureSettingsTest : public LongOperationTest {
public:
    void SetUp() override
    {
        LongOperationTest::SetUp();
        // The hook found here is kept so that TearDown can put it back; the hooks are shared by
        // the whole process, not owned by the fixture.
        previous_key_pair = KeyPairWindow::shown_hook_set(key_pair_shown);
        previous_verify = VerifyEmailWindow::shown_hook_set(verify_shown);
        g_on_key_pair = nullptr;
        g_on_verify = nullptr;
    }
    void TearDown() override
    {
        // The handlers capture locals of the test body by reference. Those are gone by now, so the
        // handlers are dropped before anything else can call them.
        g_on_key_pair = nullptr;
        g_on_verify = nullptr;
        KeyPairWindow::shown_hook_set(previous_key_pair);
        VerifyEmailWindow::shown_hook_set(previous_verify);
        LongOperationTest::TearDown();
    }
    // Hosts the control in the base fixture's window with a real rectangle and visible, so that
    // its child controls are laid out before a test uses them.
    void attach(SignatureSettingsControl& c)
    {
        c.attach(&w);
        c.relayout(0);
        c.rect_set(Rect(10, 10, 500, 300));
        c.shown_set(true);
        c.layout();
    }
    KeyPairWindow::ShownHook previous_key_pair = nullptr;
    VerifyEmailWindow::ShownHook previous_verify = nullptr;
};

TEST_F(SignatureSettingsTest, TextsTipsLimitsKeysAndEnabledStates)
{
    DKIM_SettingsControl dkim;
    DomainKeys_SettingsControl dk;
    // The four keys stand in the order in which the checks read them: the control itself, then
    // domain, selector and private key.
    struct Case {
        SignatureSettingsControl* c;
        const char* kind;
        const char* keys[4];
        const char* topic;
    };
    // Both kinds run through the same checks by way of the common base, so a difference can lie
    // only in the names built from the kind.
    for (const Case& k : {Case{&dkim, "DKIM", {"DKIM_Used", "DKIM_Domain", "DKIM_Selector", "DKIM_Key"}, "dkim"},
                          Case{&dk, "DomainKeys", {"DK_Used", "DK_Domain", "DK_Selector", "DK_Key"}, "domainkeys"}}) {
        SCOPED_TRACE(k.kind);
        SignatureSettingsControl& c = *k.c;
        attach(c);
        const std::string kind = k.kind;
        String t;
        EXPECT_EQ(s_of(c.text_get(t)), "Sign with " + kind);
        EXPECT_EQ(s_of(c.tip_text()), "If checked, outgoing email is signed with a " + kind + " header.");
        EXPECT_EQ(s_of(c.domain_edit.tip_text()), "The domain that will serve the " + kind + " DNS record.");
        EXPECT_EQ(s_of(c.generate_button.tip_text()), "Generate a " + kind + " key pair.");
        EXPECT_EQ(s_of(c.verify_button.tip_text()), "Perform a " + kind + " verification on an email.");
        EXPECT_EQ(c.domain_edit.limit, SIGNATURE_DOMAIN_LIMIT);
        EXPECT_EQ(c.selector_edit.limit, SIGNATURE_SELECTOR_LIMIT);
        EXPECT_EQ(c.key_edit.limit, SIGNATURE_KEY_LIMIT);
        EXPECT_EQ(s_of(c.settings_key_get()), k.keys[0]);
        EXPECT_EQ(s_of(c.domain_edit.settings_key_get()), k.keys[1]);
        EXPECT_EQ(s_of(c.selector_edit.settings_key_get()), k.keys[2]);
        EXPECT_EQ(s_of(c.key_edit.settings_key_get()), k.keys[3]);
        EXPECT_EQ(s_of(c.generate_button.settings_key_get()), kind + "_Generate");
        EXPECT_STREQ(c.domain_edit.help_topic_get(), k.topic);
        EXPECT_TRUE(c.key_edit.password()) << "the private key is masked";

        // Stands in for a control elsewhere that is enabled and disabled along with this one.
        ButtonControl follower;
        c.follower = &follower;
        // Unticking disables the dependents but not the follower, which goes by whether the
        // settings control is itself enabled.
        c.checked_set(false, CHECKED_SET_QUIET);
        EXPECT_TRUE(c.domain_edit.flag_test(CONTROL_DISABLED));
        EXPECT_TRUE(c.test_button.flag_test(CONTROL_DISABLED));
        EXPECT_FALSE(follower.flag_test(CONTROL_DISABLED)) << "the follower follows the control's own state alone";
        c.checked_set(true, CHECKED_SET_QUIET);
        for (Control* part : {static_cast<Control*>(&c.domain_edit), static_cast<Control*>(&c.selector_edit),
                              static_cast<Control*>(&c.key_edit), static_cast<Control*>(&c.generate_button),
                              static_cast<Control*>(&c.verify_button), static_cast<Control*>(&c.test_button)})
            EXPECT_FALSE(part->flag_test(CONTROL_DISABLED));
        // The box is still ticked here, so what follows shows that disabling the control overrides
        // the tick for its dependents and, this time, for the follower too.
        c.enabled_set(false);
        c.enabled_update();
        EXPECT_TRUE(c.key_edit.flag_test(CONTROL_DISABLED));
        EXPECT_TRUE(follower.flag_test(CONTROL_DISABLED));
        c.enabled_set(true);
        // The follower lives only for this pass of the loop while the control outlives it, so the
        // pointer is taken out before it would dangle.
        c.follower = nullptr;
    }
}

// Goes through the stages of Test in order: signing off, then an empty field, then a key that
// cannot sign. Empty fields are reported by a balloon, and only a failure of the signing itself
// opens a box.
TEST_F(SignatureSettingsTest, TestChecksItsFieldsFirst)
{
    DKIM_SettingsControl c;
    attach(c);
    // Signing off: passes without any check.
    EXPECT_TRUE(c.test(0, nullptr));
    EXPECT_TRUE(g_boxes.empty());
    c.checked_set(true, CHECKED_SET_QUIET);
    struct Case {
        const char* domain;
        const char* key;
        const char* text;
        Control* at;
    };
    // Each case leaves one field empty and fills the other, so the message and the balloon's place
    // can come from that field alone.
    for (const Case& k : {Case{"", "x", "No domain is specified.", &c.domain_edit},
                          Case{"example.test", "", "No private key is specified.", &c.key_edit}}) {
        SCOPED_TRACE(k.text);
        c.domain_edit.text_set(k.domain);
        c.key_edit.text_set(k.key);
        String error;
        EXPECT_FALSE(c.test(0, &error));
        EXPECT_EQ(s_of(error), k.text);
        EXPECT_EQ(s_of(c.balloon_text), k.text);
        EXPECT_EQ(c.balloon_at, k.at);
        // Bit 1: the text only, no balloon.
        c.balloon_at = nullptr;
        // The pointer was set to null just before, so finding it still null proves that this call
        // placed no balloon. The error text is written all the same.
        EXPECT_FALSE(c.test(SIGNATURE_TEST_QUIET_FAILURE, &error));
        EXPECT_EQ(c.balloon_at, nullptr);
    }
    EXPECT_TRUE(g_boxes.empty());
    // A key that is no key: signing fails, in the box titled "Test DKIM".
    c.domain_edit.text_set("example.test");
    c.key_edit.text_set("not a key");
    EXPECT_FALSE(c.test(0, nullptr));
    // A count of one also shows that none of the earlier field failures opened a box.
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].rfind("Test DKIM|Signing failed!", 0), 0u) << g_boxes[0];
}

// Walks Generate from its refusal without a domain, through OK with each key size looked at, to
// Cancel. The handler does the checking while the window is open, since the window and its edits
// belong to the generate call.
TEST_F(SignatureSettingsTest, GenerateMakesEachSizeAndTheRecordOfItsPublicKey)
{
    DKIM_SettingsControl c;
    attach(c);
    c.checked_set(true, CHECKED_SET_QUIET);
    // Without a domain only the balloon.
    EXPECT_FALSE(c.generate());
    EXPECT_EQ(s_of(c.balloon_text), "Please specify the domain that will serve the DNS record.");
    EXPECT_EQ(c.balloon_at, &c.domain_edit);

    // The blanks around the domain are deliberate: the record name expected below has none, so the
    // window must trim them.
    c.domain_edit.text_set(" example.test ");
    c.selector_edit.text_set("");
    std::string title, name, kept_key;
    std::vector<int> sizes;
    int selected = 0;
    // Problems are gathered while the window is open and reported after it has closed.
    std::vector<std::string> failures;
    g_on_key_pair = [&](KeyPairWindow& kw) {
        title = s_of(kw.title);
        name = s_of(kw.name_edit->text_raw_get());
        selected = kw.size_list->list.selected_value_get();
        for (int i = 0; i < kw.size_list->list.count(); i++)
            sizes.push_back(kw.size_list->list.entry_value_get(i));
        for (int bits : {1024, 1536, 2048}) {
            // The window opens with a 1024-bit key already made, so that size is read as it
            // stands. For the others the value is selected and the change notice is sent by hand,
            // which makes the window produce a new pair.
            if (bits != 1024) {
                kw.size_list->value_select(bits);
                kw.combobox_changed(kw.size_list, 0);
            }
            const std::string pem = s_of(kw.private_edit->text_raw_get());
            const std::string value = s_of(kw.value_edit->text_raw_get());
            const OpensslKey k = openssl_key(pem);
            if (k.bits != bits)
                failures.push_back("size " + std::to_string(bits) + " gave " + std::to_string(k.bits));
            // The p= value must equal the public half that openssl derives from the private key,
            // which proves that the two boxes hold one pair and that the record carries the plain
            // DER in base64.
            if (value != "k=rsa; p=" + k.public_base64 + ";")
                failures.push_back("record of " + std::to_string(bits) + ": " + value);
            if (s_of(kw.public_edit->text_raw_get()).find("-----BEGIN PUBLIC KEY-----") != 0)
                failures.push_back("public key of " + std::to_string(bits));
        }
        // Read after the loop, so this is the 2048-bit key, the last one made and the one OK must
        // hand over.
        kept_key = s_of(kw.private_edit->text_raw_get());
        kw.command_post(FORM_COMMAND_OK);
    };
    EXPECT_TRUE(c.generate());
    EXPECT_EQ(title, "Generate DKIM");
    EXPECT_EQ(name, "default._domainkey.example.test") << "an empty selector is \"default\"";
    EXPECT_EQ(sizes, (std::vector<int>{1024, 1536, 2048})) << "no key under 1024 bits is offered";
    EXPECT_EQ(selected, 1024);
    // The streamed part is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(failures.empty()) << failures.front();
    EXPECT_EQ(s_of(c.key_edit.text_raw_get()), kept_key) << "OK put the window's key into the box";

    // The masked box never lets the key out to the clipboard.
    ASSERT_TRUE(clipboard_set_text(String::from_cstr("before")));
    // Everything is selected first, so that the copy is refused because the box is masked and not
    // because there is nothing to copy.
    c.key_edit.select_all(false);
    EXPECT_FALSE(c.key_edit.clipboard_copy(0));
    String clip;
    ASSERT_TRUE(clipboard_get_text(clip));
    EXPECT_EQ(s_of(clip), "before");

    // Cancel leaves the box as it was.
    g_on_key_pair = [](KeyPairWindow& kw) { kw.command_post(FORM_COMMAND_CANCEL); };
    // A second run that ends in Cancel returns false and must leave the 2048-bit key from the
    // first run in the box.
    EXPECT_FALSE(c.generate());
    EXPECT_EQ(s_of(c.key_edit.text_raw_get()), kept_key);
}

// First checks the verdict function by itself on messages that cannot pass, then the window loop
// around it: show, verdict in a box, show again with the text kept, until Cancel.
TEST_F(SignatureSettingsTest, VerifyEmailNamesTheMissingHeaderAndLoopsUntilCancel)
{
    struct Case {
        bool domainkeys;
        std::string pasted;
        std::string text;
    };
    // A body of 10 * 1024 * 1024 = 10485760 letters, to show that a very large paste gets the same
    // verdict as a small one.
    const std::string big(10 * 1024 * 1024, 'a');
    // The cases cover LF and CR LF line ends, an empty paste and the huge body, all without a
    // signature header. The last has the header but with unusable content, so it gets past the
    // search and fails in verification.
    for (const Case& k : {Case{false, "From: a@example.test\nSubject: x\n\nhi\n",
                               "The message does not contain a DKIM-Signature header."},
                          Case{true, "From: a@example.test\r\n\r\nhi\r\n",
                               "The message does not contain a DomainKey-Signature header."},
                          Case{false, "", "The message does not contain a DKIM-Signature header."},
                          Case{false, "Subject: big\r\n\r\n" + big, "The message does not contain a DKIM-Signature header."},
                          Case{false, "DKIM-Signature: v=1; garbage\r\nFrom: a@example.test\r\n\r\nhi\r\n",
                               "Verification Failed!"}}) {
        // Starts as true so that the later check also fails if the function returns without
        // writing it.
        bool success = true;
        const String text = signature_verify_text(k.domainkeys, String::from_cstr(k.pasted.c_str()), success);
        // Compared as a prefix, because the failed verification adds details after its first
        // words.
        EXPECT_EQ(s_of(text).rfind(k.text, 0), 0u) << s_of(text);
        EXPECT_FALSE(success);
    }

    DKIM_SettingsControl c;
    attach(c);
    c.checked_set(true, CHECKED_SET_QUIET);
    int shown = 0;
    std::string second_text;
    g_on_verify = [&](VerifyEmailWindow& vw) {
        ++shown;
        // The first showing pastes a message and ends the window with the Verify button's index;
        // the second records what the box still holds and cancels. Without that cancel the loop
        // would not end.
        if (shown == 1) {
            vw.message_edit->text_set("Subject: x\r\n\r\nno signature\r\n");
            vw.end(vw.verify_index);
        } else {
            second_text = s_of(vw.message_edit->text_raw_get());
            vw.command_post(FORM_COMMAND_CANCEL);
        }
    };
    c.verify_email();
    EXPECT_EQ(shown, 2) << "the window came again after the verdict";
    // The editbox keeps its lines with LF; the verdict restores CR LF.
    EXPECT_EQ(second_text, "Subject: x\n\nno signature\n") << "with the pasted text kept";
    // One box for two showings: the cancelled one gave no verdict.
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], "Verify Email|The message does not contain a DKIM-Signature header.");
}

} // namespace
} // namespace kx
