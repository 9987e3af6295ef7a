// The Mailbox Properties window driven headless as a user drives it: the
// copies shown in its controls, the protocol's port switch, a refused OK
// with the dialog left open and the mailbox untouched, the template
// editors by format, then an OK that writes the changes, and Cancel that
// writes nothing.

#include "client/mailbox_properties_window.h"

#include "client/htmledit/rove_vavaor_pane.h"
#include "client/mailbox.h"
#include "controls/combo/kx_combobox.h"
#include "controls/edit/kx_editbox.h"
#include "controls/kx_check_box.h"
#include "controls/list/kx_listbox.h"

#include "files/store/kx_globfile.h"

#include "tests/client/support/client_world.h"
#include "tests/dialogs/prompt_world.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kx;
using namespace ostrel;
using client_test::ClientWorld;

namespace {

String s(const std::string& t) { return String::from_cstr(t.c_str()); }
std::string text(Control* c)
{
    String out;
    if (c)
        (void)c->text_get(out);
    return prompt_world::narrow(out);
}

class MailboxPropertiesWindowTest : public prompt_world::PromptTest {
protected:
    ClientWorld world;
    Mailbox m;
    void SetUp() override
    {
        PromptTest::SetUp();
        const std::string root = world.client + "/Box";
        ASSERT_EQ(std::system(("mkdir -p '" + root + "'").c_str()), 0);
        m.name = s("Box");
        m.folder_set(s(root));
        m.stock_folders_add();
        m.email = s("ann@example.test");
        m.auto_detect_in = 0;
        m.server = s("pop.example.test");
        m.port = 995;
        m.password = s("pop secret");
        m.templates.at(TEMPLATE_REPLY)->flags = 0;
        m.templates.at(TEMPLATE_REPLY)->text = s("Plain reply \xE2\x9C\x89\r\n");
        (void)m.mailbox_state_set(MAILBOX_IDLE);
    }
};

TEST_F(MailboxPropertiesWindowTest, EditRefuseFixAndConfirm)
{
    struct Seen {
        std::string title, port, password, port_after_switch;
        bool masked = false, refused_open = false, server_enabled = true, detect_disables = false;
        std::string reply_text, new_html_prefix;
    } seen;
    prompt_world::g_on_shown = [&](WindowBase& win) {
        auto& w = static_cast<MailboxPropertiesWindow&>(win);
        seen.title = prompt_world::narrow(w.title);
        seen.port = text(w.port);
        seen.password = text(w.password);
        seen.masked = w.password->password() && w.lock_password->password() && w.smtp_password->password();
        // IMAP4 with port 995 shows 993.
        (void)w.protocol->select_notify(1, 1);
        seen.port_after_switch = text(w.port);
        // Auto-detect disables the server field.
        (void)w.detect_in->checked_set(true, 0);
        w.checkbox_changed(w.detect_in, true);
        seen.detect_disables = w.server->flag_test(CONTROL_DISABLED);
        (void)w.detect_in->checked_set(false, 0);
        w.checkbox_changed(w.detect_in, false);
        // A bad name: OK is refused, the window stays.
        (void)w.name->text_set("Work: home");
        w.command(MBP_COMMAND_OK);
        seen.refused_open = WindowBase::is_valid(&w) && w.hwnd;
        // The Reply template in text format, then switched to HTML.
        (void)w.template_list->select(TEMPLATE_REPLY, 0);
        w.list_changed(w.template_list, 0);
        seen.reply_text = prompt_world::narrow(w.fields.templates.at(TEMPLATE_REPLY)->text);
        (void)w.template_text->text_set_w(u"Edited reply \u2709\r\n");
        (void)w.template_format->select_notify(1, 1); // "HTML"
        w.template_html->html_set("<p>Edited HTML reply</p>");
        // Another template shown stores the Reply's editors.
        (void)w.template_list->select(TEMPLATE_NEW, 0);
        w.list_changed(w.template_list, 0);
        (void)w.name->text_set("Renamed");
        (void)w.password->text_set("new secret");
        w.command_post(MBP_COMMAND_OK);
    };
    EXPECT_TRUE(mailbox_properties_run(m, nullptr, MAILBOX_PAGE_INCOMING));
    EXPECT_EQ(seen.title, "Mailbox Properties: Box");
    EXPECT_EQ(seen.port, "995");
    EXPECT_EQ(seen.password, "pop secret");
    EXPECT_TRUE(seen.masked);
    EXPECT_EQ(seen.port_after_switch, "993");
    EXPECT_TRUE(seen.detect_disables);
    EXPECT_TRUE(seen.refused_open);
    EXPECT_EQ(seen.reply_text, "Plain reply \xE2\x9C\x89\r\n");
    // Confirmed: the mailbox holds the new values.
    EXPECT_EQ(prompt_world::narrow(m.name), "Renamed");
    EXPECT_EQ(m.protocol_in, 1);
    EXPECT_EQ(m.port, 993);
    EXPECT_EQ(prompt_world::narrow(m.password), "new secret");
    const MailboxTemplate& reply = *m.templates.at(TEMPLATE_REPLY);
    EXPECT_EQ(reply.flags & TEMPLATE_FLAG_HTML, TEMPLATE_FLAG_HTML);
    EXPECT_EQ(prompt_world::narrow(reply.text), "Edited reply \xE2\x9C\x89\r\n");
    EXPECT_NE(prompt_world::narrow(reply.html).find("Edited HTML reply"), std::string::npos);
    // The untouched stock templates stay empty: their defaults.
    EXPECT_EQ(m.templates.at(TEMPLATE_NEW)->text.length, 0);
    EXPECT_EQ(m.templates.at(TEMPLATE_NEW)->html.length, 0);
    EXPECT_EQ(m.templates.at(TEMPLATE_FORWARD)->html.length, 0);
}

TEST_F(MailboxPropertiesWindowTest, CancelWritesNothing)
{
    prompt_world::g_on_shown = [&](WindowBase& win) {
        auto& w = static_cast<MailboxPropertiesWindow&>(win);
        (void)w.name->text_set("Changed");
        w.fields.redownload = true;
        w.command_post(MBP_COMMAND_CANCEL);
    };
    m.uid_table.init(4);
    m.uid_table.set(s("UID-1"), DateTime());
    EXPECT_FALSE(mailbox_properties_run(m, nullptr, MAILBOX_PAGE_INFO));
    EXPECT_EQ(prompt_world::narrow(m.name), "Box");
    EXPECT_EQ(m.uid_table.count, 1);
}

// A signature font changed while the HTML Signature template names no
// [[SignatureFont]]: the warning, once a run.
TEST_F(MailboxPropertiesWindowTest, SignatureFontWarningOnce)
{
    m.templates.at(TEMPLATE_SIGNATURE)->flags = TEMPLATE_FLAG_HTML;
    m.templates.at(TEMPLATE_SIGNATURE)->html = s("Regards,<br>Ann");
    prompt_world::g_on_shown = [&](WindowBase& win) {
        auto& w = static_cast<MailboxPropertiesWindow&>(win);
        (void)w.sig_font->text_set("Satisfy");
        w.combobox_changed(w.sig_font, 1);
        (void)w.sig_font->text_set("Allura");
        w.combobox_changed(w.sig_font, 1);
        w.command_post(MBP_COMMAND_CANCEL);
    };
    EXPECT_FALSE(mailbox_properties_run(m, nullptr, MAILBOX_PAGE_INFO));
    const std::vector<std::string> shown = boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].rfind("Warning|The \"Signature Font\" field will currently have no effect", 0), 0u) << shown[0];
}

// An unreadable "propdlg.dat" opens the dialog at its default place; the
// view state is saved when the dialog closes, after Cancel too.
TEST_F(MailboxPropertiesWindowTest, UnreadableStateFileGivesTheDefault)
{
    const std::string path = world.client + "/Box/propdlg.dat";
    client_test::bytes_put(path, "not a record store at all");
    bool shown = false;
    prompt_world::g_on_shown = [&](WindowBase& win) {
        shown = true;
        win.command_post(MBP_COMMAND_CANCEL);
    };
    EXPECT_FALSE(mailbox_properties_run(m, nullptr, MAILBOX_PAGE_INFO));
    EXPECT_TRUE(shown);
    GlobFile g;
    ASSERT_TRUE(g.open_record(path.c_str(), true, 2));
    Var v;
    EXPECT_TRUE(g.value("WindowPosition", v));
    EXPECT_TRUE(g.close());
}

} // namespace
