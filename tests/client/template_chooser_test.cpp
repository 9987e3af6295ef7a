// The template chooser headless, answered from the moment its loop runs as
// a user would (keys, drop-down choices, OK and Escape), alone and as the
// compose command's template choice; and Open Email File through a picker
// that answers a path.

#include "client/compose/template_chooser.h"

#include "client/client_dat.h"
#include "client/client_settings.h"
#include "client/compose/compose_command.h"
#include "client/compose/compose_open.h"
#include "client/compose/email_file_open.h"
#include "client/email_client.h"
#include "client/mail_operations.h"
#include "client/mailbox.h"
#include "client/mailbox_commands.h"
#include "client/mailbox_control.h"
#include "client/mailbox_template.h"
#include "client/main_timer.h"
#include "platform/shell/pf_shell_dialogs.h"
#include "window/kx_menu.h"

#include "tests/client/support/client_world.h"
#include "tests/core/support/string_test_support.h"
#include "tests/dialogs/prompt_world.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using namespace kx;
using namespace ostrel;
using client_test::ClientWorld;
using string_test::make;

namespace {

std::string str(const String& s) { return std::string(s.data ? s.data : "", static_cast<size_t>(s.length)); }
String s8(const std::string& s) { return String::from_cstr(s.c_str()); }

struct Opened {
    std::string title, from, to, subject, text, html;
    bool is_html = false;
    int template_index = -2;
};
std::vector<Opened> g_opened;
std::vector<std::string> g_compose_boxes;

int open_recording(ComposeWindowSetup& setup)
{
    Opened o;
    o.title = setup.title;
    o.from = str(setup.fields.from);
    o.to = str(setup.fields.to);
    o.subject = str(setup.fields.subject);
    o.text = str(setup.fields.text_body);
    o.html = str(setup.fields.html);
    o.is_html = setup.html;
    o.template_index = setup.template_index;
    g_opened.push_back(o);
    return COMPOSE_OPEN_CANCEL;
}

void box_recording(const char* title, const char* text) { g_compose_boxes.push_back(std::string(title) + "|" + text); }

// Answers the Open dialog with the paths given, in turn; none left: cancel.
class FakePicker : public PfShellPicker {
public:
    std::vector<std::u16string> answers;
    std::vector<PfFilePickRequest> requests;
    bool pick_files(const PfFilePickRequest& request, PfFilePickChoice& choice) override
    {
        requests.push_back(request);
        if (answers.empty())
            return false;
        choice.paths = {answers.front()};
        answers.erase(answers.begin());
        return true;
    }
    bool pick_folder(const PfFolderPickRequest&, PfFolderPickChoice&) override { return false; }
    bool notice(PfPickNotice, const std::u16string&) override { return true; }
};

std::u16string u16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// What the chooser showed when its loop began.
struct Seen {
    std::vector<std::string> mailboxes;
    std::string mailbox;
    std::vector<std::string> templates;
    int selected = -1;
    int format = -1;
    bool ok_enabled = false;
};
Seen g_seen;

void see(WindowBase& win)
{
    auto& w = static_cast<TemplateChooserWindow&>(win);
    g_seen = Seen();
    for (int i = 0; i < w.mailbox_list.count(); ++i)
        g_seen.mailboxes.push_back(w.mailbox_list.list.entry_text_get(i));
    if (w.mailbox_list.selected_index() >= 0)
        g_seen.mailbox = w.mailbox_list.list.entry_text_get(w.mailbox_list.selected_index());
    for (int i = 0; i < w.list.count(); ++i)
        g_seen.templates.push_back(w.list.entry_text_get(i));
    g_seen.selected = w.template_selected();
    g_seen.format = w.format_value();
    g_seen.ok_enabled = !w.ok_button.flag_test(CONTROL_DISABLED);
}

class TemplateChooserTest : public prompt_world::PromptTest {
protected:
    ClientWorld world;
    ClientSettings settings;
    Mailbox* home = nullptr;
    Mailbox* work = nullptr;
    std::string ini;

    Mailbox* mailbox_make(const char* name, const char* email)
    {
        Mailbox* m = email_client().mailbox_add_by_name(String::from_cstr(name));
        const std::string dir = world.root + "/" + name;
        m->folder_set(make(dir));
        m->email = s8(email);
        m->stock_folders_add();
        (void)m->mailbox_state_set(MAILBOX_IDLE);
        for (int k = 0; k < m->folders.count; ++k)
            EXPECT_EQ(std::system(("mkdir -p '" + str(folder_directory(m->folders.at(k))) + "'").c_str()), 0);
        return m;
    }

    void SetUp() override
    {
        PromptTest::SetUp();
        EmailClient& c = email_client();
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
        c.running = 1;
        c.settings = &settings;
        home = mailbox_make("Home", "\"Ann Smith\" <ann@example.test>");
        work = mailbox_make("Work", "\"Ann Smith\" <ann@work.test>");
        MailboxTemplate weekly;
        weekly.name = s8("Weekly report");
        weekly.text = s8("Weekly figures from [[FromName]].");
        weekly.html = s8("<p>Weekly <b>figures</b> from [[FromName]].</p>");
        weekly.flags = TEMPLATE_FLAG_HTML;
        work->templates.add(weekly);
        ini = world.root + "/rovevava.ini";
        g_opened.clear();
        g_compose_boxes.clear();
        g_seen = Seen();
        (void)compose_open_set(open_recording);
        (void)compose_box_set(box_recording);
        template_chooser_install();
    }
    void TearDown() override
    {
        (void)compose_open_set(nullptr);
        (void)compose_box_set(nullptr);
        (void)compose_template_choose_set(nullptr);
        EmailClient& c = email_client();
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
        c.running = 0;
        c.settings = nullptr;
        PromptTest::TearDown();
    }
    // Runs a chooser over w with the choice offered, answered by answer.
    bool run(ComposeTemplateChoice& choice, std::function<void(TemplateChooserWindow&)> answer)
    {
        prompt_world::g_on_shown = [answer](WindowBase& win) {
            see(win);
            answer(static_cast<TemplateChooserWindow&>(win));
        };
        TemplateChooserWindow chooser;
        chooser.state_file = s8(ini);
        return chooser.choose_template(&w, choice);
    }
};

TEST_F(TemplateChooserTest, ListsTheMailboxesAndTheTemplatesWithTheOfferedOnesSelected)
{
    ComposeTemplateChoice choice;
    choice.mailbox = work;
    choice.template_index = TEMPLATE_REPLY;
    // Down once and Enter: the template after the offered one.
    ASSERT_TRUE(run(choice, [](TemplateChooserWindow& win) {
        win.key_press(KEY_DOWN, 0);
        win.key_press(KEY_ENTER, 0);
    }));
    EXPECT_EQ(g_seen.mailboxes, (std::vector<std::string>{"Home", "Work"}));
    EXPECT_EQ(g_seen.mailbox, "Work");
    ASSERT_EQ(g_seen.templates.size(), size_t(MAILBOX_STOCK_TEMPLATES + 1));
    for (int i = 0; i < MAILBOX_STOCK_TEMPLATES; ++i)
        EXPECT_EQ(g_seen.templates[size_t(i)], stock_templates[i].name);
    EXPECT_EQ(g_seen.templates.back(), "Weekly report");
    EXPECT_EQ(g_seen.selected, TEMPLATE_REPLY);
    EXPECT_EQ(g_seen.format, TEMPLATE_FORMAT_AUTO);
    EXPECT_TRUE(g_seen.ok_enabled);
    EXPECT_EQ(choice.mailbox, work);
    EXPECT_EQ(choice.template_index, TEMPLATE_CONFIRM);
    EXPECT_EQ(choice.format, ComposeFormat::automatic);
}

TEST_F(TemplateChooserTest, EscapeCancelsAndAnotherMailboxRefillsTheList)
{
    ComposeTemplateChoice choice;
    choice.mailbox = work;
    choice.template_index = 8;
    EXPECT_FALSE(run(choice, [](TemplateChooserWindow& win) { win.key_press(KEY_ESCAPE, 0); }));
    EXPECT_EQ(choice.mailbox, work);
    EXPECT_EQ(choice.template_index, 8);

    // Home has no "Weekly report": the list follows the drop-down, nothing
    // stays selected and OK waits for a template.
    bool ok_while_none = true;
    ASSERT_TRUE(run(choice, [&ok_while_none, this](TemplateChooserWindow& win) {
        (void)win.mailbox_list.select_notify(0, COMBO_REASON_CHOICE);
        messages_pump_no_input();
        ok_while_none = !win.ok_button.flag_test(CONTROL_DISABLED);
        EXPECT_EQ(win.list.count(), MAILBOX_STOCK_TEMPLATES);
        EXPECT_EQ(win.mailbox_selected(), home);
        win.key_press(KEY_HOME, 0);
        win.key_press(KEY_ENTER, 0);
    }));
    EXPECT_FALSE(ok_while_none);
    EXPECT_EQ(choice.mailbox, home);
    EXPECT_EQ(choice.template_index, TEMPLATE_NEW);
}

TEST_F(TemplateChooserTest, TheFormatIsChosenAndRemembered)
{
    struct Row {
        int32_t value;
        ComposeFormat want;
    };
    for (const Row& r : {Row{TEMPLATE_FORMAT_HTML, ComposeFormat::html}, Row{TEMPLATE_FORMAT_TEXT, ComposeFormat::text},
                         Row{TEMPLATE_FORMAT_AUTO, ComposeFormat::automatic}}) {
        SCOPED_TRACE(r.value);
        ComposeTemplateChoice choice;
        choice.mailbox = home;
        ASSERT_TRUE(run(choice, [&r](TemplateChooserWindow& win) {
            (void)win.format_list.value_select(r.value);
            win.command_post(COMMAND_OK);
        }));
        EXPECT_EQ(choice.format, r.want);
    }
    // The next chooser starts with the format left last.
    ComposeTemplateChoice choice;
    choice.mailbox = home;
    ASSERT_TRUE(run(choice, [](TemplateChooserWindow& win) {
        (void)win.format_list.value_select(TEMPLATE_FORMAT_TEXT);
        win.command_post(COMMAND_OK);
    }));
    ASSERT_TRUE(run(choice, [](TemplateChooserWindow& win) { win.command_post(COMMAND_OK); }));
    EXPECT_EQ(g_seen.format, TEMPLATE_FORMAT_TEXT);
    EXPECT_EQ(choice.format, ComposeFormat::text);
}

TEST_F(TemplateChooserTest, StockTemplatesAreNeitherDeletedNorRenamed)
{
    ComposeTemplateChoice choice;
    choice.mailbox = work;
    choice.template_index = TEMPLATE_CONFIRM;
    EXPECT_FALSE(run(choice, [](TemplateChooserWindow& win) {
        win.template_delete();
        win.template_rename();
        win.key_press(KEY_ESCAPE, 0);
    }));
    EXPECT_EQ(boxes(), (std::vector<std::string>{"Error|You cannot delete a stock template.",
                                                 "Rename Template|Sorry, stock templates cannot be renamed."}));
    EXPECT_EQ(work->templates.count, MAILBOX_STOCK_TEMPLATES + 1);
}

TEST_F(TemplateChooserTest, ACustomTemplateIsRenamedInPlaceAndDeletedAtOnce)
{
    MailboxTemplate extra;
    extra.name = s8("Thanks");
    work->templates.add(extra);
    ComposeTemplateChoice choice;
    choice.mailbox = work;
    choice.template_index = 8;
    std::vector<std::string> after;
    std::string renamed;
    // The Yes of the delete question is its first button.
    const MessageBoxHook before = message_box_hook_set([](const MessageBoxRequest& r) {
        prompt_world::g_boxes.push_back(std::string(r.title ? r.title : "") + "|" + (r.text ? r.text : ""));
        return 0;
    });
    ASSERT_TRUE(run(choice, [&](TemplateChooserWindow& win) {
        // A name left blank keeps the one before.
        win.template_rename();
        ASSERT_NE(win.list.rename_editbox_get(), nullptr) << "the entry is edited in place";
        (void)win.list.rename_editbox_get()->text_set_w(u"   ");
        (void)win.list.rename_end(false);
        EXPECT_EQ(str(work->templates.at(8)->name), "Weekly report");
        win.template_rename();
        ASSERT_NE(win.list.rename_editbox_get(), nullptr);
        (void)win.list.rename_editbox_get()->text_set_w(u"  Monthly report ");
        (void)win.list.rename_end(false);
        renamed = str(work->templates.at(8)->name);
        win.template_delete();
        for (int i = 0; i < win.list.count(); ++i)
            after.push_back(win.list.entry_text_get(i));
        // "Thanks" now stands at 8 in the mailbox and in the list.
        win.key_press(KEY_END, 0);
        win.key_press(KEY_ENTER, 0);
    }));
    (void)message_box_hook_set(before);
    EXPECT_EQ(renamed, "Monthly report");
    EXPECT_EQ(boxes(), (std::vector<std::string>{"Delete Template|This will delete the \"Monthly report\" template."}));
    ASSERT_EQ(work->templates.count, MAILBOX_STOCK_TEMPLATES + 1);
    EXPECT_EQ(str(work->templates.at(8)->name), "Thanks");
    ASSERT_EQ(after.size(), size_t(MAILBOX_STOCK_TEMPLATES + 1));
    EXPECT_EQ(after.back(), "Thanks");
    EXPECT_EQ(choice.template_index, 8);
}

// The compose command with the chooser installed: Compose with Template
// (16489) shows it; Cancel ends the compose; the chosen format reaches
// the merge.
TEST_F(TemplateChooserTest, ComposeWithTemplateTakesTheChoiceToTheMerge)
{
    prompt_world::g_on_shown = [](WindowBase& win) {
        see(win);
        win.key_press(KEY_ESCAPE, 0);
    };
    EXPECT_FALSE(compose_from_folder_with_message(home->folders.at(0), nullptr));
    EXPECT_TRUE(g_opened.empty()) << "a cancelled choice opens no window";
    EXPECT_EQ(g_seen.selected, TEMPLATE_NEW) << "the mode's template offered";

    struct Row {
        const char* note;
        int32_t format;
        bool html;
    };
    const Row rows[] = {
        {"Auto follows the template's own HTML flag", TEMPLATE_FORMAT_AUTO, true},
        {"Text takes the plain version", TEMPLATE_FORMAT_TEXT, false},
        {"HTML takes the HTML version", TEMPLATE_FORMAT_HTML, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        g_opened.clear();
        static int32_t format;
        format = r.format;
        prompt_world::g_on_shown = [](WindowBase& win) {
            auto& chooser = static_cast<TemplateChooserWindow&>(win);
            // The Work mailbox and its custom template.
            (void)chooser.mailbox_list.select_notify(1, COMBO_REASON_CHOICE);
            messages_pump_no_input();
            (void)chooser.list.select(8, LIST_EVENT_PROGRAM);
            (void)chooser.format_list.value_select(format);
            win.command_post(COMMAND_OK);
        };
        EXPECT_FALSE(compose_from_folder_with_message(home->folders.at(0), nullptr)) << "the window was cancelled";
        ASSERT_EQ(g_opened.size(), 1u);
        const Opened& o = g_opened[0];
        EXPECT_EQ(o.template_index, 8);
        EXPECT_EQ(o.from, "\"Ann Smith\" <ann@work.test>") << "the chosen mailbox sends";
        EXPECT_EQ(o.is_html, r.html);
        if (r.html)
            EXPECT_NE(o.html.find("Weekly <b>figures</b> from Ann Smith."), std::string::npos) << o.html;
        else
            EXPECT_NE(o.text.find("Weekly figures from Ann Smith."), std::string::npos) << o.text;
    }
}

class EmailFileOpenTest : public TemplateChooserTest {
protected:
    FakePicker picker;
    PfShellPicker* previous_picker = nullptr;
    void SetUp() override
    {
        TemplateChooserTest::SetUp();
        previous_picker = pf_shell_picker_set(&picker);
        client_dat().values.open_email_fp = String();
    }
    void TearDown() override
    {
        pf_shell_picker_set(previous_picker);
        client_dat().values.open_email_fp = String();
        TemplateChooserTest::TearDown();
    }
    std::string write(const char* name, const std::string& text)
    {
        const std::string path = world.root + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
};

TEST_F(EmailFileOpenTest, AChosenMessageOpensForEditingAndTheFolderIsRemembered)
{
    const std::string path = write("draft.eml", "From: Ann Smith <ann@work.test>\r\n"
                                                "To: bob@example.test\r\n"
                                                "Subject: Draft figures\r\n"
                                                "Content-Type: text/plain; charset=utf-8\r\n"
                                                "\r\n"
                                                "The draft body.\r\n");
    picker.answers = {u16(path)};
    EXPECT_FALSE(email_file_open()) << "the window was cancelled";
    ASSERT_EQ(picker.requests.size(), 1u);
    EXPECT_EQ(picker.requests[0].title, u"Open Email File");
    ASSERT_EQ(g_opened.size(), 1u);
    EXPECT_EQ(g_opened[0].title, "Edit Email File");
    EXPECT_EQ(g_opened[0].to, "bob@example.test");
    EXPECT_EQ(g_opened[0].subject, "Draft figures");
    EXPECT_NE(g_opened[0].text.find("The draft body."), std::string::npos) << g_opened[0].text;
    EXPECT_EQ(str(client_dat().values.open_email_fp), path);
    EXPECT_TRUE(g_compose_boxes.empty());

    // The next dialog starts in that file's folder.
    (void)email_file_open();
    ASSERT_EQ(picker.requests.size(), 2u);
    EXPECT_EQ(picker.requests[1].folder, u16(world.root));
}

TEST_F(EmailFileOpenTest, CancelledDoesNothingAndAFileThatIsNoMessageIsRefused)
{
    EXPECT_FALSE(email_file_open());
    EXPECT_EQ(picker.requests.size(), 1u);
    EXPECT_TRUE(g_opened.empty());
    EXPECT_TRUE(g_compose_boxes.empty());
    EXPECT_EQ(client_dat().values.open_email_fp.length, 0);

    for (const std::string& text : {std::string("just some notes\r\nwithout headers\r\n"), std::string(),
                                    std::string("\x89PNG\r\n\x1a\n", 8)}) {
        g_compose_boxes.clear();
        picker.answers = {u16(write("notes.eml", text))};
        EXPECT_FALSE(email_file_open());
        EXPECT_TRUE(g_opened.empty());
        EXPECT_EQ(g_compose_boxes, (std::vector<std::string>{"Open Email File|The file is not valid MIME format."}));
    }
}

} // namespace

namespace {

// The main window's part as the compose command sees it: the Settings
// branch on show, and the selections made.
class SettingsShownUi : public ClientUi {
public:
    int mailboxes_selected = 0;
    bool settings_shown() override { return true; }
    void mailboxes_select() override { ++mailboxes_selected; }
};

TEST_F(TemplateChooserTest, AComposeFromTheSettingsBranchSelectsTheMailboxes)
{
    SettingsShownUi ui;
    ClientUi* before = client_ui_set(&ui);
    (void)compose_template_choose_set(nullptr);
    EXPECT_FALSE(compose_with_default_mailbox(16410, String(), false));
    EXPECT_EQ(ui.mailboxes_selected, 1);
    EXPECT_EQ(g_opened.size(), 1u);
    // A mode outside the table does nothing at all.
    ComposeRequest request;
    request.mode = 12345;
    request.folder = home->folders.at(0);
    EXPECT_FALSE(email_client().compose(request));
    EXPECT_EQ(ui.mailboxes_selected, 1);
    (void)client_ui_set(before);
}

} // namespace

namespace {

// The mailbox properties as Create opens them: on its Templates page with
// the create command, where the user adds a template and confirms.
class CreatingUi : public MailboxUi {
public:
    std::string page;
    int32_t command = 0;
    bool properties_dialog(Mailbox& mailbox, const String& p, int32_t c) override
    {
        page = str(p);
        command = c;
        MailboxTemplate t;
        t.name = s8("Invoice");
        mailbox.templates.add(t);
        return true;
    }
};

TEST_F(TemplateChooserTest, CreateOpensTheTemplatesPageAndSelectsTheNewTemplate)
{
    CreatingUi ui;
    MailboxUi* before = mailbox_ui_set(&ui);
    ComposeTemplateChoice choice;
    choice.mailbox = work;
    ASSERT_TRUE(run(choice, [](TemplateChooserWindow& win) {
        win.template_create();
        win.command_post(COMMAND_OK);
    }));
    (void)mailbox_ui_set(before);
    EXPECT_EQ(ui.page, "Templates");
    EXPECT_EQ(ui.command, TEMPLATE_COMMAND_CREATE);
    EXPECT_EQ(choice.mailbox, work);
    EXPECT_EQ(choice.template_index, MAILBOX_STOCK_TEMPLATES + 1) << "the new template, last in the list";
}

} // namespace

namespace {

TEST_F(TemplateChooserTest, TheListsMenuStartsWithTheTemplateCommands)
{
    TemplateChooserWindow chooser;
    Menu menu;
    chooser.list_menu_begin(&chooser.list, menu);
    ASSERT_GE(menu.count(), 3);
    const int32_t want[] = {TEMPLATE_COMMAND_CREATE, TEMPLATE_COMMAND_DELETE, TEMPLATE_COMMAND_RENAME};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(menu.at(i)->command_id, want[i]);
    Menu other;
    chooser.list_menu_begin(&chooser.mailbox_list.list, other);
    EXPECT_EQ(other.count(), 0) << "only the template list's menu";
}

} // namespace
