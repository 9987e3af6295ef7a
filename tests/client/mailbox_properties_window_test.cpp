// The Mailbox Properties window driven headless as a user drives it: the
// copies shown in its controls, the protocol's port switch, a refused OK
// with the dialog left open and the mailbox untouched, the template
// editors by format, then an OK that writes the changes, and Cancel that
// writes nothing.

#include "client/mailbox_properties_window.h"

#include "client/htmledit/rove_vavaor_pane.h"
#include "client/email_client.h"
#include "client/mailbox.h"
#include "controls/combo/kx_combobox.h"
#include "controls/edit/kx_editbox.h"
#include "controls/kx_check_box.h"
#include "controls/kx_splitter.h"
#include "controls/pages/kx_drawer.h"
#include "controls/list/kx_listbox.h"
#include "dialogs/kx_choice_windows.h"
#include "dialogs/kx_input_window.h"
#include "window/kx_menu.h"
#include "window/kx_message_box.h"

#include "draw/image/kx_dib.h"
#include "files/store/kx_globfile.h"
#include "platform/gdi/pf_gdi.h"

#include "tests/client/support/client_world.h"
#include "tests/dialogs/prompt_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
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

namespace {

// The red, green and blue of a COLORREF (0x00BBGGRR).
struct Rgb {
    int r, g, b;
};
Rgb rgb_of_colorref(uint32_t c) { return {int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)}; }

// The share of a grid of points in the preview's rectangle whose colour is
// near the picture's at the same place, counting only the points where the
// picture is flat (a shrunk edge blends its two sides).
double picture_match(LayoutPreviewControl& preview, const PreviewRect& r, int id)
{
    DIB dib;
    if (!dib.load_bitmap_resource(uint32_t(id)))
        return 0.0;
    const int w = r.right - r.left + 1, h = r.bottom - r.top + 1;
    int near = 0, all = 0;
    for (int i = 1; i < 16; ++i) {
        for (int j = 1; j < 16; ++j) {
            const int x = r.left + (w - 1) * i / 16, y = r.top + (h - 1) * j / 16;
            // The picture's pixels that the preview's pixel and its
            // neighbours stand for.
            const int x0 = std::max(0, (x - r.left - 1) * dib.width() / w);
            const int x1 = std::min(dib.width(), (x - r.left + 2) * dib.width() / w);
            const int y0 = std::max(0, (y - r.top - 1) * dib.rows() / h);
            const int y1 = std::min(dib.rows(), (y - r.top + 2) * dib.rows() / h);
            int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
            for (int py = y0; py < y1; ++py)
                for (int px = x0; px < x1; ++px) {
                    const uint32_t raw = dib.pixel_get(px, py); // blue, green, red bytes
                    const int c[3] = {int((raw >> 16) & 0xFF), int((raw >> 8) & 0xFF), int(raw & 0xFF)};
                    for (int k = 0; k < 3; ++k) {
                        lo[k] = std::min(lo[k], c[k]);
                        hi[k] = std::max(hi[k], c[k]);
                    }
                }
            if (hi[0] - lo[0] > 24 || hi[1] - lo[1] > 24 || hi[2] - lo[2] > 24)
                continue;
            const Rgb got = rgb_of_colorref(pf_get_pixel(preview.bitmap.dc.hdc_get(), x, y));
            ++all;
            if (std::abs(got.r - lo[0]) <= 40 && std::abs(got.g - lo[1]) <= 40 && std::abs(got.b - lo[2]) <= 40)
                ++near;
        }
    }
    return all >= 20 ? double(near) / all : 0.0;
}

} // namespace

// The preview beside the View fields shows the chosen arrangement: the
// table viewer left of the message with its headers, then the list viewer
// alone when the email viewer is hidden.
TEST_F(MailboxPropertiesWindowTest, LayoutPreviewFollowsTheViewFields)
{
    struct Seen {
        int side = 0, expected_side = 0, folder = 0, email = 0, headers_gone = 0, hidden_folder = 0, hidden_email = -1;
        double folder_match = 0, email_match = 0, headers_gone_match = 0, hidden_match = 0;
    } seen;
    prompt_world::g_on_shown = [&](WindowBase& win) {
        auto& w = static_cast<MailboxPropertiesWindow&>(win);
        w.page_open(MAILBOX_PAGE_OPTIONS);
        (void)w.viewer_type->value_select(VIEWER_TABLE);
        w.combobox_changed(w.viewer_type, 1);
        (void)w.viewer_location->value_select(LAYOUT_RIGHT);
        w.combobox_changed(w.viewer_location, 1);
        (void)w.show_headers->checked_set(true, CHECKED_SET_QUIET);
        w.checkbox_changed(w.show_headers, true);
        LayoutPreviewControl& p = *w.layout_preview;
        seen.side = p.side;
        seen.expected_side = viewer_layout_preview_side(*w.viewer_type, *w.show_headers);
        seen.folder = p.shown_folder_picture;
        seen.email = p.shown_email_picture;
        PreviewRect f, e;
        (void)viewer_layout_preview_rects(p.side, LAYOUT_RIGHT, f, e);
        // The email viewer is drawn second: the folder's shared columns
        // are left out of its comparison.
        PreviewRect fl = f;
        fl.right = e.left - 1;
        seen.folder_match = picture_match(p, fl, 3091);
        seen.email_match = picture_match(p, e, 3097);
        (void)w.show_headers->checked_set(false, CHECKED_SET_QUIET);
        w.checkbox_changed(w.show_headers, false);
        seen.headers_gone = p.shown_email_picture;
        seen.headers_gone_match = picture_match(p, e, 3099);
        (void)w.viewer_type->value_select(VIEWER_LIST);
        w.combobox_changed(w.viewer_type, 1);
        (void)w.viewer_location->value_select(LAYOUT_HIDDEN);
        w.combobox_changed(w.viewer_location, 1);
        seen.hidden_folder = p.shown_folder_picture;
        seen.hidden_email = p.shown_email_picture;
        seen.hidden_match = picture_match(p, PreviewRect(0, 0, p.side - 1, p.side - 1), 3095);
        w.command_post(MBP_COMMAND_CANCEL);
    };
    EXPECT_FALSE(mailbox_properties_run(m, nullptr, MAILBOX_PAGE_INFO));
    EXPECT_GT(seen.side, 40);
    EXPECT_EQ(seen.side, seen.expected_side);
    EXPECT_EQ(seen.folder, 3091);
    EXPECT_EQ(seen.email, 3097);
    EXPECT_GT(seen.folder_match, 0.75);
    EXPECT_GT(seen.email_match, 0.75);
    EXPECT_EQ(seen.headers_gone, 3099);
    EXPECT_GT(seen.headers_gone_match, 0.75);
    EXPECT_EQ(seen.hidden_folder, 3095);
    EXPECT_EQ(seen.hidden_email, 0);
    EXPECT_GT(seen.hidden_match, 0.75);
}

// Every picture of the preview is in the program, 24-bit at its size.
TEST(MailboxLayoutPreviewPictures, EveryPictureLoads)
{
    for (int id = 3090; id <= 3099; ++id) {
        DIB dib;
        ASSERT_TRUE(dib.load_bitmap_resource(uint32_t(id))) << id;
        EXPECT_EQ(dib.bits_per_pixel(), 24) << id;
        const bool tall = id == 3091 || id == 3094 || id == 3097 || id == 3099;
        const bool square = id == 3092 || id == 3095;
        EXPECT_EQ(dib.width(), tall ? 128 : 256) << id;
        EXPECT_EQ(dib.rows(), square || tall ? 256 : 128) << id;
    }
}

namespace {

// The boxes of the template commands: the questions are answered Yes.
std::vector<std::string> g_template_boxes;
int yes_to_questions(const MessageBoxRequest& r)
{
    g_template_boxes.push_back(std::string(r.title ? r.title : "") + "|" + (r.text ? r.text : ""));
    return 0;
}
std::vector<std::string> g_help_topics;
void help_recorder(const char* topic) { g_help_topics.push_back(topic ? topic : ""); }

} // namespace

// The Templates tab as a user works it: the list with its pictures, Create
// refusing an exact duplicate and taking another case, Rename in place
// (Create refused meanwhile, the open edit committed by OK), Delete
// refusing a stock template and asking for a custom one, the list's
// context menu, F1 on a function's name, the variables test text in both
// formats, and the splitter's place kept in "propdlg.dat".
TEST_F(MailboxPropertiesWindowTest, TemplatesTabCommands)
{
    const MessageBoxHook previous_box = message_box_hook_set(yes_to_questions);
    const MailboxPropertiesWindow::HelpHook previous_help = MailboxPropertiesWindow::help_hook_set(help_recorder);
    g_template_boxes.clear();
    g_help_topics.clear();
    struct Seen {
        int entries = 0, after_create = 0, inputs = 0, after_delete = 0;
        bool icons = false, custom_icon_differs = false, renaming = false, create_refused_while_renaming = false;
        std::string created, menu, html_test;
        bool text_test = false;
    } seen;
    std::vector<std::string> answers = {"Reply", "reply", "Weekly", "Weekly"};
    prompt_world::g_on_shown = [&](WindowBase& win) {
        if (auto* input = dynamic_cast<InputWindow*>(&win)) {
            ++seen.inputs;
            const std::string a = answers.empty() ? "" : answers.front();
            if (!answers.empty())
                answers.erase(answers.begin());
            (void)input->value_set(a.c_str());
            input->ok_button.click();
            return;
        }
        auto* pw = dynamic_cast<MailboxPropertiesWindow*>(&win);
        if (!pw)
            return;
        MailboxPropertiesWindow& w = *pw;
        w.page_open(MAILBOX_PAGE_TEMPLATES);
        Listbox& list = *w.template_list;
        seen.entries = list.count();
        seen.icons = true;
        for (int i = 0; i < list.count(); ++i)
            seen.icons = seen.icons && list.entries[size_t(i)].icon != nullptr;
        // "Reply" is refused, "reply" taken; then a second one, "Weekly".
        w.command(MBP_COMMAND_TEMPLATE_CREATE);
        w.command(MBP_COMMAND_TEMPLATE_CREATE);
        seen.after_create = list.count();
        seen.created = prompt_world::narrow(w.fields.templates.at(8)->name);
        seen.custom_icon_differs = list.entries[8].icon != list.entries[0].icon;
        // Delete: index 7 refused; "Weekly" (index 9) asked for and gone.
        (void)list.select(7, LIST_EVENT_PROGRAM);
        w.list_changed(&list, LIST_EVENT_PROGRAM);
        w.command(MBP_COMMAND_TEMPLATE_DELETE);
        (void)list.select(9, LIST_EVENT_PROGRAM);
        w.list_changed(&list, LIST_EVENT_PROGRAM);
        w.command(MBP_COMMAND_TEMPLATE_DELETE);
        seen.after_delete = list.count();
        // The context menu's own entries.
        Menu menu;
        w.list_menu_begin(&list, menu);
        for (int i = 0; i < menu.count(); ++i)
            seen.menu += std::string(seen.menu.empty() ? "" : "|") + menu.at(i)->text.data;
        // F1 on "str_trim" in the text editor.
        (void)list.select(8, LIST_EVENT_PROGRAM);
        w.list_changed(&list, LIST_EVENT_PROGRAM);
        (void)w.template_text->text_set_w(u"Hi [[str_trim(Name)]]");
        w.template_text->caret = 8; // inside "str_trim"
        (void)w.control_focus(w.template_text, true);
        w.command(MBP_COMMAND_HELP);
        w.template_text->caret = 2; // inside "Hi": not a function, but a word
        w.command(MBP_COMMAND_HELP);
        w.template_text->caret = 3; // on the blank
        w.command(MBP_COMMAND_HELP);
        // The variables test text: text, then HTML.
        w.command(MBP_COMMAND_VARIABLES_TEST);
        seen.text_test = w.template_text->text_get_wide().length > 0 &&
                         prompt_world::narrow(w.template_text->text_get_narrow()).find("FromEmail:\t[[FromEmail]]") !=
                             std::string::npos;
        (void)w.template_format->select_notify(1, 1); // HTML
        w.command(MBP_COMMAND_VARIABLES_TEST);
        String html;
        w.template_html->html_get(html);
        seen.html_test = prompt_world::narrow(html);
        (void)w.template_format->select_notify(0, 1); // Text again
        // Rename in place: Create is refused while it runs; OK commits it.
        w.template_splitter->position = 0.42;
        w.command(MBP_COMMAND_TEMPLATE_RENAME);
        seen.renaming = list.renaming();
        const int inputs_before = seen.inputs;
        w.command(MBP_COMMAND_TEMPLATE_CREATE);
        seen.create_refused_while_renaming = seen.inputs == inputs_before && list.renaming();
        if (Editbox* box = list.rename_editbox_get())
            (void)box->text_set_w(u"Wöchentlich 週報");
        w.command_post(MBP_COMMAND_OK);
    };
    EXPECT_TRUE(mailbox_properties_run(m, nullptr, MAILBOX_PAGE_INFO));
    message_box_hook_set(previous_box);
    MailboxPropertiesWindow::help_hook_set(previous_help);
    EXPECT_EQ(seen.entries, 8);
    EXPECT_TRUE(seen.icons);
    EXPECT_EQ(seen.after_create, 10);
    EXPECT_EQ(seen.created, "reply");
    EXPECT_TRUE(seen.custom_icon_differs);
    EXPECT_EQ(seen.after_delete, 9);
    EXPECT_EQ(seen.menu, "Create template|Delete template|Rename template|Load default template");
    EXPECT_EQ(g_help_topics, (std::vector<std::string>{"str_trim()", "Hi()", "mailbox properties"}));
    EXPECT_TRUE(seen.text_test);
    EXPECT_NE(seen.html_test.find("FromEmail:"), std::string::npos) << seen.html_test;
    EXPECT_NE(seen.html_test.find("<br>"), std::string::npos) << seen.html_test;
    EXPECT_NE(seen.html_test.find("[[str_trim(\" OK \")]]"), std::string::npos) << seen.html_test;
    EXPECT_TRUE(seen.renaming);
    EXPECT_TRUE(seen.create_refused_while_renaming);
    EXPECT_EQ(g_template_boxes,
              (std::vector<std::string>{"Create Template|There is already a template by that name.",
                                        "Delete Template|\"Report Phishing\" is a stock template that cannot be deleted.",
                                        "Delete Template|Delete the template \"Weekly\", are you sure?"}));
    // Saved: the renamed custom template, in UTF-8.
    ASSERT_EQ(m.templates.count, 9);
    EXPECT_EQ(prompt_world::narrow(m.templates.at(8)->name), "W\xC3\xB6" "chentlich \xE9\x80\xB1\xE5\xA0\xB1");
    // The splitter's place is kept in the view state.
    GlobFile g;
    ASSERT_TRUE(g.open_record((world.client + "/Box/propdlg.dat").c_str(), true, 2));
    Var v;
    EXPECT_TRUE(g.value("TemplateSplitter", v));
    EXPECT_TRUE(g.close());
}

// Copy Templates takes only the checked stock templates of the chosen
// mailbox (the edited one is not offered); Load Default Templates with
// nothing checked changes nothing, with "Reply" checked resets it.
TEST_F(MailboxPropertiesWindowTest, CopyAndLoadDefaultTemplates)
{
    EmailClient& c = email_client();
    Mailbox* other = c.mailbox_add_by_name(s("Other"));
    other->templates.at(TEMPLATE_REPLY)->text = s("Other reply\r\n");
    other->templates.at(TEMPLATE_FORWARD)->text = s("Other forward\r\n");
    Mailbox* self = c.mailbox_add_by_name(s("Box"));
    (void)self;
    struct Seen {
        std::vector<std::string> sources;
        std::string reply_after_copy, forward_after_copy, reply_after_none, reply_after_reset, prompt;
    } seen;
    int step = 0;
    prompt_world::g_on_shown = [&](WindowBase& win) {
        if (auto* copy = dynamic_cast<MailboxCopyTemplatesWindow*>(&win)) {
            for (int i = 0; i < copy->sources->count(); ++i)
                seen.sources.push_back(copy->sources->entry_text_get(i));
            // Only "Reply" stays checked.
            for (int i = 0; i < copy->which->count(); ++i)
                if (i != TEMPLATE_REPLY)
                    (void)copy->which->entry_check_set(i, false);
            copy->command(MBP_COMMAND_OK);
            return;
        }
        if (auto* list = dynamic_cast<ListChoiceWindow*>(&win)) {
            seen.prompt = text(&list->prompt);
            // First nothing checked, then "Reply".
            if (step++ == 1)
                (void)list->list.entry_check_set(TEMPLATE_REPLY, true);
            list->ok_button.click();
            return;
        }
        auto* pw = dynamic_cast<MailboxPropertiesWindow*>(&win);
        if (!pw)
            return;
        MailboxPropertiesWindow& w = *pw;
        w.command(MBP_COMMAND_COPY_TEMPLATES);
        w.template_store();
        seen.reply_after_copy = prompt_world::narrow(w.fields.templates.at(TEMPLATE_REPLY)->text);
        seen.forward_after_copy = prompt_world::narrow(w.fields.templates.at(TEMPLATE_FORWARD)->text);
        w.command(MBP_COMMAND_LOAD_DEFAULT_TEMPLATES);
        seen.reply_after_none = prompt_world::narrow(w.fields.templates.at(TEMPLATE_REPLY)->text);
        w.command(MBP_COMMAND_LOAD_DEFAULT_TEMPLATES);
        seen.reply_after_reset = prompt_world::narrow(w.fields.templates.at(TEMPLATE_REPLY)->text);
        w.command_post(MBP_COMMAND_CANCEL);
    };
    EXPECT_FALSE(mailbox_properties_run(m, nullptr, MAILBOX_PAGE_TEMPLATES));
    while (c.mailboxes.count > 0)
        c.mailbox_remove_at(0);
    EXPECT_EQ(seen.sources, std::vector<std::string>{"Other"});
    EXPECT_EQ(seen.reply_after_copy, "Other reply\r\n");
    EXPECT_EQ(seen.forward_after_copy, stock_templates[TEMPLATE_FORWARD].text); // not checked: kept
    EXPECT_EQ(seen.reply_after_none, "Other reply\r\n");
    EXPECT_EQ(seen.reply_after_reset, stock_templates[TEMPLATE_REPLY].text);
    EXPECT_EQ(seen.prompt, "Choose which templates should be reset to their default.");
}

// Each tab opens with its first field focused (the tab the dialog opens
// on too), and the screenshot tool's capture writes the window's picture.
TEST_F(MailboxPropertiesWindowTest, TabsFocusTheirFirstFieldAndCapture)
{
    std::vector<bool> focused;
    std::vector<std::string> topics;
    bool captured = false;
    const std::string shot = world.client + "/shot.png";
    prompt_world::g_on_shown = [&](WindowBase& win) {
        auto& w = static_cast<MailboxPropertiesWindow&>(win);
        focused.push_back(w.focused_control_get() == w.protocol);
        const std::vector<std::pair<int, Control*>> tabs = {
            {MAILBOX_PAGE_OUTGOING, w.detect_out}, {MAILBOX_PAGE_OPTIONS, w.delete_messages},
            {MAILBOX_PAGE_TEMPLATES, w.template_list}, {MAILBOX_PAGE_SECURITY, w.encrypt},
            {MAILBOX_PAGE_INFO, w.name}};
        for (const auto& [page, first] : tabs) {
            w.page_open(page);
            focused.push_back(w.focused_control_get() == first);
        }
        captured = w.capture(shot.c_str());
        auto* bar = static_cast<DrawerControl*>(w.tabs);
        for (int i = 0; i < bar->folder_count_get(); ++i)
            topics.push_back(prompt_world::narrow(bar->folder_at(i)->help_topic));
        w.command_post(MBP_COMMAND_CANCEL);
    };
    EXPECT_FALSE(mailbox_properties_run(m, nullptr, MAILBOX_PAGE_INCOMING));
    EXPECT_EQ(focused, std::vector<bool>(6, true));
    EXPECT_TRUE(captured);
    const std::string png = client_test::bytes_of(shot);
    EXPECT_EQ(png.substr(0, 4), "\x89PNG");
    EXPECT_EQ(topics, (std::vector<std::string>{"info tab", "incoming tab", "outgoing tab", "options tab",
                                                "templates tab", "attachments tab", "security tab"}));
}

// Enter in the in-place rename ends the rename, not the dialog.
TEST_F(MailboxPropertiesWindowTest, EnterEndsTheRenameNotTheDialog)
{
    MailboxTemplate custom;
    custom.name = s("Weekly");
    m.templates.add(custom);
    struct Seen {
        bool open_after_enter = false, renaming_after_enter = true;
        std::string name;
    } seen;
    prompt_world::g_on_shown = [&](WindowBase& win) {
        auto& w = static_cast<MailboxPropertiesWindow&>(win);
        w.page_open(MAILBOX_PAGE_TEMPLATES);
        (void)w.template_list->select(8, LIST_EVENT_PROGRAM);
        w.list_changed(w.template_list, LIST_EVENT_PROGRAM);
        w.command(MBP_COMMAND_TEMPLATE_RENAME);
        if (Editbox* box = w.template_list->rename_editbox_get())
            (void)box->text_set_w(u"Weekly report");
        key(w, KEY_ENTER);
        seen.open_after_enter = open(w);
        seen.renaming_after_enter = w.template_list->renaming();
        seen.name = prompt_world::narrow(w.fields.templates.at(8)->name);
        w.command_post(MBP_COMMAND_CANCEL);
    };
    EXPECT_FALSE(mailbox_properties_run(m, nullptr, MAILBOX_PAGE_INFO));
    EXPECT_TRUE(seen.open_after_enter);
    EXPECT_FALSE(seen.renaming_after_enter);
    EXPECT_EQ(seen.name, "Weekly report");
}

// The dialog's keys are the window's key codes: F1 asks for help, a typed
// "p" (the Windows key number of F1) is only a letter, and "-" with Shift
// and Alt (that of Insert) inserts nothing.
TEST_F(MailboxPropertiesWindowTest, KeysAreTheWindowsKeyCodes)
{
    const MailboxPropertiesWindow::HelpHook previous_help = MailboxPropertiesWindow::help_hook_set(help_recorder);
    g_help_topics.clear();
    std::string text_after;
    size_t help_after_letter = 9;
    prompt_world::g_on_shown = [&](WindowBase& win) {
        auto& w = static_cast<MailboxPropertiesWindow&>(win);
        w.page_open(MAILBOX_PAGE_TEMPLATES);
        (void)w.template_list->select(TEMPLATE_REPLY, LIST_EVENT_PROGRAM);
        w.list_changed(w.template_list, LIST_EVENT_PROGRAM);
        (void)w.control_focus(w.template_text, true);
        (void)w.template_text->text_set_w(u"");
        key(w, 'p');
        key(w, '-', KEY_MOD_SHIFT | KEY_MOD_ALT);
        help_after_letter = g_help_topics.size();
        text_after = prompt_world::narrow(w.template_text->text_get_narrow());
        key(w, KEY_F1);
        w.command_post(MBP_COMMAND_CANCEL);
    };
    EXPECT_FALSE(mailbox_properties_run(m, nullptr, MAILBOX_PAGE_INFO));
    MailboxPropertiesWindow::help_hook_set(previous_help);
    EXPECT_EQ(help_after_letter, 0u);
    EXPECT_EQ(text_after.rfind("p", 0), 0u) << text_after;
    EXPECT_EQ(g_help_topics, std::vector<std::string>{"p()"});
}

// The protocol chosen with the keys, as a user chooses it: its list opened
// with Down, IMAP4 taken with Down and Enter; the port follows (closing
// the list put its old selection back under the new text).
TEST_F(MailboxPropertiesWindowTest, ProtocolChosenWithTheKeys)
{
    m.port = 110;
    std::string port, shown;
    int32_t value = -1;
    prompt_world::g_on_shown = [&](WindowBase& win) {
        auto& w = static_cast<MailboxPropertiesWindow&>(win);
        key(w, KEY_DOWN);
        key(w, KEY_DOWN);
        key(w, KEY_ENTER);
        port = text(w.port);
        shown = text(w.protocol);
        value = w.protocol->list_value_get();
        w.command_post(MBP_COMMAND_CANCEL);
    };
    EXPECT_FALSE(mailbox_properties_run(m, nullptr, MAILBOX_PAGE_INCOMING));
    EXPECT_EQ(shown, "IMAP4");
    EXPECT_EQ(value, 1);
    EXPECT_EQ(port, "143");
}
