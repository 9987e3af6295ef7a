// The sidebar on the main window without a display: it stands under the
// navigation tree, laid out, with a button per mailbox inbox; a press of
// each of its buttons reaches the window's command dispatcher and does
// what the button says; it follows the mailbox list; the workers' reports
// fill its status blocks; a locked mailbox, at start-up or locked later,
// shows nothing of its folders; and "Contacts" is selected only after the
// address book's password.

#include "client/main_window.h"

#include "client/client_commands.h"
#include "client/client_dat.h"
#include "client/client_jobs.h"
#include "client/client_startup.h"
#include "client/contacts/address_book.h"
#include "client/email_client.h"
#include "client/folder_view/client_bars.h"
#include "client/mailbox.h"
#include "client/mailbox_commands.h"
#include "client/mailbox_control.h"
#include "client/mailbox_pane.h"
#include "client/main_timer.h"
#include "client/small_tools.h"
#include "client/workers/mail_workers.h"
#include "controls/kx_controls.h"
#include "core/text/kx_codepage.h"
#include "system/process/kx_pump.h"
#include "window/kx_message_box.h"
#include "window/kx_window_input.h"

#include "tests/client/support/client_world.h"
#include "tests/core/support/string_test_support.h"
#include "tests/window/framework_world.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace kx;
using namespace ostrel;
using namespace client_test;
using string_test::make;

namespace {

int quiet_box(const MessageBoxRequest&) { return 0; }

// The commands that reached the dispatcher's handlers.
std::vector<int32_t> g_handled;
void handled(int32_t id, int32_t) { g_handled.push_back(id); }

// Locks without asking, unlocks with "pw".
class QuietUi : public MailboxUi {
public:
    bool lock_confirm(bool& always_ask) override
    {
        always_ask = true;
        return true;
    }
    bool password_ask(const char*, const char*, String& value) override
    {
        value = make("pw");
        return true;
    }
    void message_show(const char*, const char*) override {}
    void input_discard() override {}
};

std::string utf8_of(const std::u16string& s)
{
    String out;
    (void)wide_to_multibyte(s.c_str(), int(s.size()), out, CP_UTF8_CODEPAGE, nullptr, 0);
    return std::string(out.data ? out.data : "", size_t(out.length));
}

std::string wide_text_of(ButtonControl& b)
{
    String w;
    b.text_get_wide(w);
    return utf8_of(std::u16string(w.data_w(), size_t(w.length / 2)));
}

bool inside(const Rect& inner, const Rect& outer)
{
    return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
           inner.bottom <= outer.bottom;
}

class MainWindowSidebarTest : public ::testing::Test {
protected:
    ClientWorld world;
    FrameworkWorld framework;
    QuietUi ui;
    MessageBoxHook saved_box = nullptr;
    std::unique_ptr<MainWindow> w;

    void SetUp() override
    {
        controls_register();
        client_startup_forget();
        client_dat_reset();
        g_handled.clear();
        saved_box = message_box_hook_set(quiet_box);
        (void)mailbox_ui_set(&ui);
    }
    void TearDown() override
    {
        w.reset();
        EmailClient& c = email_client();
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
        client_startup_forget();
        client_dat_reset();
        (void)mailbox_ui_set(nullptr);
        message_box_hook_set(saved_box);
    }

    Mailbox* add(const char* name)
    {
        Mailbox* m = email_client().mailbox_add_by_name(make(name));
        const std::string dir = world.client + "/" + name;
        EXPECT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
        m->folder_set(make(dir));
        m->stock_folders_add();
        m->mailbox_password = make("pw");
        return m;
    }
    void start()
    {
        w = std::make_unique<MainWindow>();
        ASSERT_TRUE(w->create());
        (void)w->rect_set(Rect(0, 0, 1199, 899));
        w->shown_set(true);
        w->layout();
    }
    ClientBars& bars() { return w->mailbox_pane->bars; }
    // A press and a release of the left button over the control's middle,
    // as the window gets them from the pointer, and what they posted run.
    void press(Control& c, uint32_t keys = 0)
    {
        const Rect r = c.outer_rect();
        const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
        pf_send_message(w->hwnd, PF_WM_LBUTTONDOWN, PF_MK_LBUTTON | keys, pf_make_lparam(x, y));
        pf_send_message(w->hwnd, PF_WM_LBUTTONUP, keys, pf_make_lparam(x, y));
        messages_pump();
    }
    std::string selected() const
    {
        const TreeControlBranch* b = w->tree.selected_get();
        return b ? utf8_of(b->name) : "";
    }
};

} // namespace

// The sidebar is a child of the main window, under the tree in the tree's
// column, laid out with every button inside it and a button per mailbox
// with its name, in any script.
TEST_F(MainWindowSidebarTest, TheSidebarStandsUnderTheTreeLaidOut)
{
    add("Home");
    add("郵便");
    start();
    ClientBars& b = bars();
    EXPECT_EQ(b.sidebar.parent_get(), w.get());
    EXPECT_EQ(w->sidebar_pane.parent_get(), w.get());
    EXPECT_TRUE(w->sidebar_pane.is_visible());
    EXPECT_TRUE(b.sidebar.is_visible());
    const Rect content = w->content_rect_get();
    const Rect tree = w->tree.outer_rect();
    const Rect side = w->sidebar_pane.outer_rect();
    // The tree above, the sidebar below it down to the bottom, both in the
    // tree's column left of the splitter.
    EXPECT_EQ(side.left, tree.left);
    EXPECT_EQ(side.right, tree.right);
    EXPECT_EQ(side.top, tree.bottom + 1);
    EXPECT_EQ(side.bottom, content.bottom);
    EXPECT_LT(side.right, w->splitter.outer_rect().left);
    EXPECT_GT(tree.bottom - tree.top, (content.bottom - content.top) / 4) << "the tree keeps its room";
    ASSERT_EQ(b.inbox_buttons.count, 2);
    EXPECT_EQ(wide_text_of(**b.inbox_buttons.at(0)), "Home");
    EXPECT_EQ(wide_text_of(**b.inbox_buttons.at(1)), "郵便");
    std::vector<Control*> shown = {&b.compose,       &b.create_mailbox, &b.receive_all, &b.send_all,
                                   &b.contacts,      &b.settings,       &b.global_search, &b.mass_mail,
                                   &b.status[0].abort, &b.status[2].bar, *b.inbox_buttons.at(0),
                                   *b.inbox_buttons.at(1)};
    for (Control* c : shown) {
        const Rect r = c->outer_rect();
        EXPECT_TRUE(c->is_visible());
        EXPECT_GT(r.right, r.left);
        EXPECT_GT(r.bottom, r.top);
        EXPECT_TRUE(inside(r, side)) << "a button outside the sidebar: " << r.left << "," << r.top << "," << r.right
                                     << "," << r.bottom << " in " << side.left << "," << side.top << ","
                                     << side.right << "," << side.bottom;
        EXPECT_EQ(c->parent_get(), w.get());
    }
    // Two inbox buttons share a row; the two command buttons of a row too.
    EXPECT_EQ((*b.inbox_buttons.at(0))->outer_rect().top, (*b.inbox_buttons.at(1))->outer_rect().top);
    EXPECT_EQ(b.compose.outer_rect().top, b.create_mailbox.outer_rect().top);
    EXPECT_LT(b.compose.outer_rect().top, b.receive_all.outer_rect().top);
}

// Each button pressed with the pointer: its command reaches the window's
// dispatcher, and the buttons whose work the window does themselves do it.
TEST_F(MainWindowSidebarTest, EachButtonsPressRunsItsCommand)
{
    add("Home");
    add("Work");
    start();
    ClientBars& b = bars();
    // The commands whose work lies elsewhere: a recorder stands in.
    for (int32_t id : {16410, 16489, 16400, 16435, 16434, 11182, 16457, 16407, 16404, 16424})
        (void)command_handler_set(id, handled);
    struct Case {
        const char* note;
        Control* button;
        uint32_t keys;
        int32_t handled; // 0: none expected
        const char* selected; // the branch selected afterwards; null: unchanged
    };
    const Case cases[] = {
        {"Compose", &b.compose, 0, 16410, nullptr},
        {"Compose with Shift: from a template", &b.compose, PF_MK_SHIFT, 16489, nullptr},
        {"Create Mailbox", &b.create_mailbox, 0, 16400, nullptr},
        {"Receive All", &b.receive_all, 0, 16435, nullptr},
        {"Send All", &b.send_all, 0, 16434, nullptr},
        {"Global Search", &b.global_search, 0, 11182, nullptr},
        {"Mass Mail", &b.mass_mail, 0, 16457, nullptr},
        {"Abort Receive", &b.status[0].abort, 0, 16407, nullptr},
        {"Abort Send", &b.status[1].abort, 0, 16404, nullptr},
        {"Abort Spam-Checking", &b.status[2].abort, 0, 16424, nullptr},
        {"Contacts selects the address book", &b.contacts, 0, 0, "Contacts"},
        {"Work's inbox selects Work's Inbox", *b.inbox_buttons.at(1), 0, 0, "Work"},
        {"Settings selects the settings", &b.settings, 0, 0, "Settings"},
        {"Home's inbox selects Home's Inbox", *b.inbox_buttons.at(0), 0, 0, "Home"},
    };
    for (const Case& c : cases) {
        g_handled.clear();
        const std::string before = selected();
        press(*c.button, c.keys);
        if (c.handled)
            EXPECT_EQ(g_handled, std::vector<int32_t>{c.handled}) << c.note;
        else
            EXPECT_TRUE(g_handled.empty()) << c.note;
        EXPECT_EQ(selected(), c.selected ? c.selected : before) << c.note;
    }
    // The inbox's branch shows that mailbox's Inbox.
    ASSERT_NE(w->mailbox_pane->folder, nullptr);
    EXPECT_EQ(w->mailbox_pane->folder, email_client().mailbox_at(0)->folders.at(FOLDER_KIND_INBOX));
}

// The inbox buttons follow the mailbox list: a mailbox locked, moved or
// deleted through its commands, and the buttons' commands with it.
TEST_F(MainWindowSidebarTest, InboxButtonsFollowTheMailboxList)
{
    add("Home");
    add("Work");
    add("Club");
    start();
    ClientBars& b = bars();
    auto names = [&] {
        std::string s;
        for (int i = 0; i < b.inbox_buttons.count; ++i)
            s += wide_text_of(**b.inbox_buttons.at(i)) + "=" + std::to_string((*b.inbox_buttons.at(i))->command) + ";";
        return s;
    };
    EXPECT_EQ(names(), "Home=15001;Work=15002;Club=15003;");
    // Work moved up: the buttons take the new order and their commands
    // the new indexes, and each still selects its own mailbox.
    EmailClient& c = email_client();
    ASSERT_TRUE(mailbox_branch_select(c.mailbox_at(1)));
    w->command(16476);
    messages_pump();
    EXPECT_EQ(names(), "Work=15001;Home=15002;Club=15003;");
    press(**b.inbox_buttons.at(2));
    EXPECT_EQ(selected(), "Club");
    press(**b.inbox_buttons.at(0));
    EXPECT_EQ(selected(), "Work");
    // Every button stays in the sidebar after the rebuild.
    for (int i = 0; i < b.inbox_buttons.count; ++i) {
        EXPECT_TRUE((*b.inbox_buttons.at(i))->is_visible()) << i;
        EXPECT_TRUE(inside((*b.inbox_buttons.at(i))->outer_rect(), w->sidebar_pane.outer_rect())) << i;
    }
}

// A mailbox locked at start-up keeps its folders folded away and its
// branch shows nothing of its Inbox; locking a shown mailbox hides its
// Inbox, unlocking shows it again.
TEST_F(MainWindowSidebarTest, ALockedMailboxShowsNothingOfItsFolders)
{
    add("Open");
    Mailbox* secret = add("Secret");
    secret->lock_at_startup = 1;
    start();
    EmailClient& c = email_client();
    ASSERT_EQ(secret->mailbox_state(), MAILBOX_LOCKED);
    auto* own = static_cast<TreeControlBranch*>(secret->branch);
    auto* open_own = static_cast<TreeControlBranch*>(c.mailbox_at(0)->branch);
    ASSERT_NE(own, nullptr);
    EXPECT_FALSE(own->flags & TREE_BRANCH_UNFURLED) << "the locked mailbox's folders show";
    EXPECT_TRUE(open_own->flags & TREE_BRANCH_UNFURLED);
    // Its branch chosen: the pane shows its name, no folder.
    ASSERT_TRUE(w->tree.branch_select(own, 0, TREE_EVENT_MOUSE));
    EXPECT_EQ(w->mailbox_pane->folder, nullptr);
    EXPECT_TRUE(w->pane.is_visible());
    EXPECT_FALSE(w->mailbox_pane->list.is_visible());
    EXPECT_FALSE(w->mailbox_pane->table.is_visible());
    // Its inbox button leads there as well, and still shows nothing.
    ASSERT_TRUE(w->tree.path_select("Contacts", 0));
    press(**bars().inbox_buttons.at(1));
    EXPECT_EQ(selected(), "Secret");
    EXPECT_EQ(w->mailbox_pane->folder, nullptr);
    // Unlocked: its Inbox shows.
    ASSERT_TRUE(mailbox_lock_toggle(secret));
    EXPECT_EQ(w->mailbox_pane->folder, secret->folders.at(FOLDER_KIND_INBOX));
    // Locked again while its Inbox is on show: the Inbox goes.
    ASSERT_TRUE(mailbox_lock_toggle(secret));
    EXPECT_EQ(w->mailbox_pane->folder, nullptr);
    EXPECT_FALSE(own->flags & TREE_BRANCH_UNFURLED);
}

// The workers' reports, as the UI queue hands them on, fill the sidebar's
// status blocks: a bar's fraction and state and its status text (which
// names a mailbox in any script); the idle report puts them back.
TEST_F(MainWindowSidebarTest, WorkersReportsFillTheStatusBlocks)
{
    add("郵便");
    start();
    StatusBlock* status = bars().status;
    auto text_of = [](StatusBlock& s) {
        const String w = s.status.text_get_wide();
        return utf8_of(std::u16string(w.data_w(), size_t(w.length / 2)));
    };
    EXPECT_EQ(text_of(status[1]), "Idle");
    EXPECT_TRUE(status[1].bar.flag_test(CONTROL_DISABLED));
    GenericCommand send(UI_SEND_PROGRESS, 1, 4);
    send.text = make("郵便 - sending 1 of 4");
    ui_job_handle(send);
    EXPECT_DOUBLE_EQ(status[1].bar.fraction, 0.25);
    EXPECT_FALSE(status[1].bar.flag_test(CONTROL_DISABLED));
    EXPECT_EQ(text_of(status[1]), "郵便 - sending 1 of 4");
    GenericCommand receive(UI_RECEIVE_PROGRESS, 3, 4);
    receive.text = make("郵便 - downloading");
    ui_job_handle(receive);
    EXPECT_DOUBLE_EQ(status[0].bar.fraction, 0.75);
    EXPECT_EQ(text_of(status[0]), "郵便 - downloading");
    // Each block is its own worker's.
    EXPECT_DOUBLE_EQ(status[1].bar.fraction, 0.25);
    EXPECT_EQ(text_of(status[2]), "Idle");
    GenericCommand idle(UI_SEND_IDLE);
    ui_job_handle(idle);
    EXPECT_DOUBLE_EQ(status[1].bar.fraction, 0.0);
    EXPECT_TRUE(status[1].bar.flag_test(CONTROL_DISABLED));
    EXPECT_EQ(text_of(status[1]), "Idle");
    // The window gone, the reports go nowhere.
    w.reset();
    ui_job_handle(send);
}

namespace {

std::vector<std::string> g_typed;
std::vector<std::string> g_gate;
bool gate_answer(const char* title, const char*, int32_t, String& out)
{
    g_gate.push_back(std::string("ask ") + title);
    if (g_typed.empty())
        return false;
    out = String::from_cstr(g_typed.front().c_str());
    g_typed.erase(g_typed.begin());
    return true;
}
void gate_box(const char*, const char* text) { g_gate.push_back(std::string("box ") + text); }
void gate_sleep(uint32_t) {}

} // namespace

// A locked address book: selecting "Contacts" by the program asks for the
// password and refuses a wrong one or Cancel; a click on the branch is
// refused at once and the password asked once the press is over, the right
// one selecting the branch.
TEST_F(MainWindowSidebarTest, ContactsAskForTheAddressBooksPasswordFirst)
{
    AddressBook::password_iterations_set(1);
    AddressBook book;
    ASSERT_TRUE(book.password_set(make("Secret")));
    client_dat().address_book = &book;
    SmallToolsUi ui = small_tools_ui();
    ui.password_ask = gate_answer;
    ui.box = gate_box;
    ui.sleep = gate_sleep;
    const SmallToolsUi old_ui = small_tools_ui_set(ui);
    g_gate.clear();
    start();
    ASSERT_TRUE(w->tree.path_select("Settings", 0));
    ASSERT_TRUE(address_book_locked());
    ASSERT_EQ(client_dat().address_book, &book);

    g_typed = {"secret"};
    EXPECT_FALSE(w->tree.path_select("Contacts", 0));
    EXPECT_EQ(selected(), "Settings");
    g_typed = {};
    EXPECT_FALSE(w->tree.path_select("Contacts", 0));
    EXPECT_EQ(selected(), "Settings");
    EXPECT_EQ(g_gate, (std::vector<std::string>{"ask Address Book", "box Password incorrect.", "ask Address Book"}));
    EXPECT_FALSE(book.unlocked);

    g_gate.clear();
    g_typed = {"Secret"};
    TreeControlBranch* contacts = w->tree.branch_find("Contacts");
    ASSERT_NE(contacts, nullptr);
    // The label's place is the window's, as the press's is.
    messages_pump();
    (void)w->tree.layout_ensure();
    const Rect r = w->tree.label_rect_get(contacts);
    const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    pf_send_message(w->hwnd, PF_WM_LBUTTONDOWN, PF_MK_LBUTTON, pf_make_lparam(x, y));
    EXPECT_TRUE(g_gate.empty()) << "asked inside the press";
    pf_send_message(w->hwnd, PF_WM_LBUTTONUP, 0, pf_make_lparam(x, y));
    messages_pump();
    EXPECT_EQ(g_gate, std::vector<std::string>{"ask Address Book"});
    EXPECT_EQ(selected(), "Contacts");
    EXPECT_TRUE(book.unlocked);

    w.reset();
    client_dat().address_book = nullptr;
    (void)small_tools_ui_set(old_ui);
}
