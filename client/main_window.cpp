// The client's main window.

#include "client/main_window.h"
#include "client/view_commands.h"

#include "client/main_timer.h"

#include "client/client_commands.h"
#include "client/client_menus.h"
#include "client/email_association.h"
#include "client/client_close.h"
#include "client/client_settings.h"
#include "client/client_startup.h"
#include "client/data_folder.h"
#include "client/display_hooks.h"
#include "client/email_client.h"
#include "client/folder_stores.h"
#include "client/icon_animation.h"
#include "client/main_string_messages.h"
#include "client/main_window_state.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/mailbox_pane.h"
#include "client/mailbox_ui.h"
#include "client/mailboxes_overview.h"
#include "client/contacts/contact_list_pane.h"
#include "client/client_dat.h"
#include "client/message_commands.h"
#include "client/message_delete.h"
#include "client/message_drag.h"
#include "client/product_info.h"
#include "client/settings_panes.h"
#include "client/small_tools.h"
#include "core/text/kx_codepage.h"
#include "platform/win/pf_win_session.h"
#include "core/values/kx_var.h"
#include "draw/kx_interface_menu.h"
#include "window/kx_framework.h"
#include "window/kx_window_input.h"

#include <algorithm>
#include <string>

namespace ostrel {

using namespace kx;

namespace {

bool close_client() { return client_close(); }
bool close_client_unasked() { return client_close_unasked(); }
CloseAskFn g_close_ask = close_client;
CloseAskFn g_close_unasked = close_client_unasked;

void command_ignored(int32_t) {}
CommandSinkFn g_command_sink = command_ignored;

const char* cstr(const String& s) { return s.data ? s.data : ""; }

// The main window's host of the window work of the timer and the mail
// operations: the workers' progress and status texts fill the sidebar's
// status blocks; the rest is the default host's.
class WindowClientUi final : public ClientUi {
public:
    MainWindow* window = nullptr;

    StatusBlock* block(ProgressBar bar)
    {
        const int i = int(bar);
        if (!window || i < 0 || i >= STATUS_BLOCK_COUNT)
            return nullptr;
        return &window->mailbox_pane->bars.status[i];
    }
    void progress_set(ProgressBar bar, double fraction, bool enabled) override
    {
        if (StatusBlock* s = block(bar)) {
            (void)s->bar.enabled_set(enabled);
            s->bar.fraction_update(fraction);
            s->bar.invalidate();
        }
    }
    void status_set(ProgressBar bar, const String& text) override
    {
        // The texts name mailboxes, in any script.
        if (StatusBlock* s = block(bar))
            (void)s->status.text_set_w(utf16_of_utf8(text).c_str());
    }
    // The Receive All and Send All buttons show the running receive's or
    // send's fraction as their band; a negative fraction clears it.
    void button_progress_set(ProgressBar bar, double fraction) override
    {
        if (!window || !window->mailbox_pane)
            return;
        ClientBars& bars = window->mailbox_pane->bars;
        ButtonControl* b = bar == ProgressBar::send      ? &bars.send_all
                           : bar == ProgressBar::receive ? &bars.receive_all
                                                         : nullptr;
        if (!b)
            return;
        const double shown = fraction < 0.0 ? 0.0 : std::min(fraction, 1.0);
        if (b->progress == shown)
            return;
        b->progress = shown;
        b->invalidate();
    }
};

WindowClientUi g_window_ui;

} // namespace

int32_t main_key_command(uint32_t key, uint32_t modifiers)
{
    struct Binding {
        uint32_t key, modifiers;
        int32_t command;
    };
    static const Binding bindings[] = {
        {KEY_F4, 0, 16410},          {KEY_F4, 1, 16489},      {KEY_F5, 0, 16435},
        {KEY_F6, 0, 16434},          {KEY_F7, 0, 16322},      {KEY_F1 + 7, 2, 11182},
        {KEY_F1 + 7, 0, 11173},      {KEY_F1 + 7, 1, 11090},  {KEY_F1 + 8, 2, 16415},
        {KEY_F1 + 8, 0, 16460},      {KEY_F1 + 8, 1, 16511},  {KEY_F1 + 9, 2 | 4, 16470},
        {KEY_END, 4, 16464},
    };
    for (const Binding& b : bindings)
        if (b.key == key && b.modifiers == (modifiers & 7))
            return b.command;
    return 0;
}

uint32_t main_timer_period(bool minimised) { return minimised ? 2500 : 50; }

CloseAskFn client_close_ask_set(CloseAskFn fn)
{
    CloseAskFn old = g_close_ask;
    g_close_ask = fn ? fn : close_client;
    return old;
}

CloseAskFn client_close_unasked_set(CloseAskFn fn)
{
    CloseAskFn old = g_close_unasked;
    g_close_unasked = fn ? fn : close_client_unasked;
    return old;
}

CommandSinkFn main_command_sink_set(CommandSinkFn fn)
{
    CommandSinkFn old = g_command_sink;
    g_command_sink = fn ? fn : command_ignored;
    return old;
}

namespace {

void (*g_previous_folder_changed)(MailboxControl&) = nullptr;

void folder_counts_changed(MailboxControl& folder)
{
    if (g_previous_folder_changed)
        g_previous_folder_changed(folder);
    // A move or delete is no arrival: the announcement stays quiet.
    if (auto* w = static_cast<MainWindow*>(email_client().main_window))
        w->labels_update(true);
}

} // namespace

MainWindow::MainWindow()
{
    help_set("help37129.qdfc", nullptr);
    size_fraction_set(0.8);
    mailbox_pane = std::make_unique<MailboxPane>();
    overview = std::make_unique<MailboxesOverview>();
}

MainWindow::~MainWindow()
{
    timers_stop();
    if (g_window_ui.window == this) {
        if (&client_ui() == &g_window_ui)
            (void)client_ui_set(nullptr);
        g_window_ui.window = nullptr;
    }
    main_window_commands_detach(this);
    menu_bar_set(nullptr);
    EmailClient& c = email_client();
    if (c.main_window == this)
        c.main_window = nullptr;
    if (c.navigation_tree == &tree)
        c.navigation_tree = nullptr;
}

bool MainWindow::create()
{
    main_window_classes_register(*this);
    title_set(program_product_info.product_name);
    // The frame is measured with its menu bar.
    menus_build();
    menu_bar_set(&menu_bar);
    if (!style_set(WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU | WINDOW_STYLE_SIZING_BORDER |
                   WINDOW_STYLE_MINIMIZE_BOX | WINDOW_STYLE_MAXIMIZE_BOX))
        return false;
    caption_text_set(program_product_info.product_name);
    if (!toolbar.create(this))
        return false;
    ToolbarControl& tb = toolbar.toolbar;
    tb.display_value = &toolbar_shown;
    toolbar_catalogue_build(tb);
    main_window_commands_attach(this);
    tree.parent_set(this);
    tree.collapsable = true;
    splitter.parent_set(this);
    splitter.settings_key_set(TREE_SPLITTER_KEY);
    panel_split_fraction_set(TREE_SPLIT_FRACTION);
    pane.parent_set(this);
    overview->parent_set(this);
    mailbox_pane->attach(this);
    mailbox_pane->bars.sidebar_pane_build(sidebar_pane);
    // The workers' progress shows in the sidebar; a host the caller has
    // installed (a test's) stays.
    g_window_ui.window = this;
    if (ClientUi* other = client_ui_set(&g_window_ui))
        (void)client_ui_set(other);
    sidebar_pane.flags_set(CONTROL_MOUSE_PASSIVE);
    sidebar_pane.parent_set(this);
    state_load();
    if (!client_startup(this))
        return false;
    // Every folder's list is read before the tree counts it.
    folder_stores_open();
    EmailClient& c = email_client();
    c.navigation_tree = &tree;
    navigation_tree_build();
    // Unchecked mail a crash left waiting is filed through the open lists:
    // queued once the tree is built, as building a mailbox's branches
    // frees the mailbox, which would have dropped a pass queued before.
    client_startup_spam_passes_queue();
    {
        // A move's "Go to destination folder" selects the target's branch.
        DeleteUi ui = delete_ui();
        ui.folder_go = [](MailboxControl& folder) {
            if (auto* w = static_cast<MainWindow*>(email_client().main_window))
                (void)w->folder_branch_select(folder);
        };
        // The tree's counts and the title follow every move, delete and
        // mark; what was there before still runs first.
        static void (*previous_changed)(MailboxControl&) = nullptr;
        if (ui.folder_changed != folder_counts_changed)
            previous_changed = ui.folder_changed;
        g_previous_folder_changed = previous_changed;
        ui.folder_changed = folder_counts_changed;
        (void)delete_ui_set(ui);
    }
    // The toolbar's message buttons follow the selected message.
    MailboxPane::commands_changed = [] {
        if (auto* w = static_cast<MainWindow*>(email_client().main_window))
            toolbar_states_update(w->toolbar.toolbar, menu_context_current());
    };
    tree.shown_set(true);
    splitter.shown_set(true);
    pane.shown_set(true);
    (void)sidebar_pane.shown_set(true);
    labels_update(true);
    // The settings are loaded: the display options take effect.
    display_toolbar_sync(*this);
    display_settings_apply(*this, true);
    start_branch_select();
    toolbar_states_update(toolbar.toolbar, menu_context_current());
    timers_start();
    return true;
}

void MainWindow::menus_build()
{
    Menu* file = menu_bar.menu_append("&File", nullptr);
    file_menu_build(*file);
    menu_exit_add(file);
    client_menu_build(*menu_bar.menu_append("&Client", nullptr));
    mailbox_menu_build(*menu_bar.menu_append("Mailbo&x", nullptr));
    folder_menu_build(*menu_bar.menu_append("Fol&der", nullptr));
    // Built each time it opens.
    menu_bar.menu_append("&Message", nullptr)->command_id = uint32_t(MENU_MESSAGE);
    contacts_menu_build(*menu_bar.menu_append("Cont&acts", nullptr));
    tools_menu_build(*menu_bar.menu_append("&Tools", nullptr));
    Menu* interface = menu_bar.menu_append("&Interface", nullptr);
    (void)interface->check_option_add("Display toolbar", COMMAND_DISPLAY_TOOLBAR, &toolbar_shown, 0);
    interface->separator_add();
    interface_menu_fill(interface);
    (void)menu_bar.menu_append("&Window", nullptr);
    Menu* help = menu_bar.menu_append("&Help", nullptr);
    menu_help_add(help);
    menu_about_add(help);
    menu_revision_history_add(help);
    menu_contact_add(help);
    menu_website_add(help, program_product_info.product_name);
}

void MainWindow::menu_bar_menu_prepare(Menu* menu)
{
    WindowBase::menu_bar_menu_prepare(menu);
    menu_bar_states_update(menu);
}

bool MainWindow::menu_open_refused(WindowBase* menu_window, Menu* menu)
{
    // The sub-menus of mailboxes and domains are filled as they open.
    if (menu && Menu::is_valid(menu) && menu->command_id != 0 && submenu_fill(int32_t(menu->command_id), menu))
        menu_states_update(*menu, menu_context_current());
    return WindowBase::menu_open_refused(menu_window, menu);
}

void MainWindow::state_load()
{
    MainWindowState s;
    s.toolbar_shown = toolbar_shown != 0;
    s.toolbar = &toolbar.toolbar;
    s.window = this;
    s.controls.push_back(&splitter);
    const String path = client_data_path(MAIN_WINDOW_STATE_FILE);
    if (main_window_state_load(cstr(path), s) && s.position.length > 0)
        (void)position_text_apply(cstr(s.position));
    toolbar_shown_set(s.toolbar_shown);
}

bool MainWindow::state_save()
{
    MainWindowState s;
    position_text_get(&s.position);
    s.toolbar_shown = toolbar_shown != 0;
    s.toolbar = &toolbar.toolbar;
    s.window = this;
    s.controls.push_back(&splitter);
    const String path = client_data_path(MAIN_WINDOW_STATE_FILE);
    return main_window_state_save(cstr(path), s);
}

void MainWindow::toolbar_shown_set(bool shown)
{
    toolbar_shown = shown ? 1 : 0;
    if (shown)
        toolbar.open();
    else
        toolbar.close_bar();
    layout();
    invalidate();
}

void MainWindow::panel_split_fraction_set(double fraction)
{
    const double f = fraction < 0.0 ? 0.0 : (fraction > 1.0 ? 1.0 : fraction);
    splitter.default_value_set(Var(f));
    splitter.position_set(f);
}

void MainWindow::navigation_tree_build()
{
    EmailClient& c = email_client();
    TreeControlBranch* made[FIXED_BRANCH_COUNT] = {};
    for (int i = 0; i < FIXED_BRANCH_COUNT; ++i) {
        const FixedBranch& b = FIXED_BRANCHES[i];
        // Parents come before their children in the table.
        TreeControlBranch* parent = nullptr;
        for (int k = 0; b.parent && k < i; ++k)
            if (made[k] && std::string(FIXED_BRANCHES[k].name) == b.parent)
                parent = made[k];
        // A branch with branches below it starts open; a leaf has nothing
        // to open.
        bool has_children = false;
        for (const FixedBranch& below : FIXED_BRANCHES)
            has_children = has_children || (below.parent && std::string(below.parent) == b.name);
        made[i] = tree.branch_add(b.name, parent, has_children ? TREE_ADD_UNFURLED : 0);
        if (made[i])
            made[i]->help_topic = b.help_topic;
    }
    TreeControlBranch* mailboxes = tree.branch_add("Mailboxes", nullptr, TREE_ADD_FROM_MAIN | TREE_ADD_UNFURLED);
    if (mailboxes && c.mailboxes.count > 0)
        mailboxes->flags |= TREE_BRANCH_UNFURLED;
    // The lists were read before the tree was built.
    mailboxes_ui_build(UI_BUILD_NO_POPULATE | UI_BUILD_STARTUP);
    overview->build();
    mailbox_pane->bars.sidebar_layout(c.mailboxes);
    layout();
}

void MainWindow::mailboxes_changed()
{
    mailbox_pane->bars.sidebar_layout(email_client().mailboxes);
    // The selected branch's pane again only when what it should show
    // changed (its mailbox locked or unlocked): a folder on show keeps its
    // selection and preview.
    TreeControlBranch* b = tree.selected_get();
    MailboxControl* f = folder_for_branch(b);
    MailboxControl* wanted = f && !f->mailbox_locked() ? f : nullptr;
    if (b && wanted != mailbox_pane->folder)
        branch_pane_show(b);
    layout();
    invalidate();
}

void MainWindow::on_drag_start(int32_t x, int32_t y, int32_t button, uint32_t tag)
{
    if (tag == MESSAGE_DRAG_TAG && mailbox_pane) {
        MailboxPane& pane = *mailbox_pane;
        Control* viewer = pane.table_active() ? static_cast<Control*>(&pane.table) : &pane.list;
        (void)control_drag_begin(x, y, button, viewer);
        return;
    }
    WindowBase::on_drag_start(x, y, button, tag);
}

MailboxControl* MainWindow::folder_at_tree_point(Point p)
{
    TreeControlBranch* branch = tree.branch_at(p, true);
    MailboxControl* folder = branch ? folder_for_branch(branch) : nullptr;
    return folder && folder->store && !folder->mailbox_locked() ? folder : nullptr;
}

bool MainWindow::drop_hook_accepts(Control* c, const DropDescription& drop)
{
    if (c == &tree) {
        // The branch under the drag shows hot, as under the pointer, without
        // switching folders: the message list must stay what is dragged from.
        (void)tree.mouse_move(drop.point.x, drop.point.y, 0);
        return folder_drop_accepts(folder_at_tree_point(drop.point), drop);
    }
    if (MailboxControl* folder = mailbox_pane ? viewer_drop_folder(*mailbox_pane, c) : nullptr)
        return folder_drop_accepts(folder, drop);
    return WindowBase::drop_hook_accepts(c, drop);
}

bool MainWindow::drop_before(Control* c, const DropDelivery& delivery)
{
    if (c == &tree && delivery.drop) {
        MailboxControl* folder = folder_at_tree_point(delivery.drop->point);
        return folder && folder_drop_deliver(folder, delivery);
    }
    if (mailbox_pane && viewer_drop_folder(*mailbox_pane, c))
        return drop_files_notice(*mailbox_pane, c, delivery);
    return WindowBase::drop_before(c, delivery);
}

MailboxControl* MainWindow::folder_for_branch(TreeControlBranch* branch) const
{
    if (!branch || branch->data.empty())
        return nullptr;
    const EmailClient& c = email_client();
    size_t at = 0;
    const int mi = std::stoi(branch->data, &at);
    if (mi < 0 || mi >= c.mailboxes.count)
        return nullptr;
    const Mailbox* m = c.mailbox_at(mi);
    MailboxControl* f = nullptr;
    while (at < branch->data.size() && branch->data[at] == '/') {
        size_t used = 0;
        const int k = std::stoi(branch->data.substr(at + 1), &used);
        at += 1 + used;
        const Vector<MailboxControl, false>& list = f ? f->subfolders : m->folders;
        if (k < 0 || k >= list.count)
            return nullptr;
        f = list.at(k);
    }
    return f;
}

bool MainWindow::folder_branch_select(const MailboxControl& folder)
{
    struct Find {
        static TreeControlBranch* run(const MainWindow& w, TreeControlBranch* b, const MailboxControl& folder)
        {
            for (int i = 0; b && i < b->children_get().count(); ++i) {
                TreeControlBranch* child = b->children_get().at(i);
                if (w.folder_for_branch(child) == &folder)
                    return child;
                if (TreeControlBranch* found = run(w, child, folder))
                    return found;
            }
            return nullptr;
        }
    };
    for (int i = 0; i < tree.main.count(); ++i) {
        if (TreeControlBranch* b = Find::run(*this, tree.main.at(i), folder))
            return tree.branch_select(b, TREE_SELECT_UNFURL, TREE_EVENT_PROGRAM);
    }
    return false;
}

void MainWindow::labels_update(bool quiet)
{
    EmailClient& c = email_client();
    const bool show_unread = c.settings && c.settings->checked("ShowUnread");
    // Every folder branch's label.
    struct Walk {
        static void run(MainWindow& w, TreeControlBranch* b, bool show_unread)
        {
            for (int i = 0; b && i < b->children_get().count(); ++i) {
                TreeControlBranch* child = b->children_get().at(i);
                if (MailboxControl* f = w.folder_for_branch(child)) {
                    const bool locked = f->mailbox->mailbox_state() == MAILBOX_LOCKED;
                    const String label = folder_branch_label(*f, folder_counts(*f), locked, show_unread);
                    (void)w.tree.branch_text_set(child, label.data ? label.data : "");
                }
                run(w, child, show_unread);
            }
        }
    };
    for (int i = 0; i < tree.main.count(); ++i)
        Walk::run(*this, tree.main.at(i), show_unread);
    const ClientTotals totals = client_totals(c, show_unread);
    const String title = client_title_text(totals.unread);
    title_set(cstr(title));
    caption_text_set(cstr(title));
    for (int i = 0; i < tree.main.count(); ++i)
        if (tree.main.at(i)->name == u"Mailboxes") {
            const String label = mailboxes_branch_label(totals);
            (void)tree.branch_text_set(tree.main.at(i), cstr(label));
        }
    const bool audio = c.settings && c.settings->checked("ArrivalAudio");
    if (arrival_announced(previous_unread_, totals.unread, quiet, audio))
        g_command_sink(COMMAND_ARRIVAL_NOTIFY);
    previous_unread_ = totals.unread;
    c.unread_total = totals.unread;
    // The counts changed: so may the overview's captions.
    mailboxes_overview_stale();
    client_icon_update();
}

void MainWindow::start_branch_select()
{
    EmailClient& c = email_client();
    const int32_t setting = c.settings ? c.settings->number("InitialBranch") : 0;
    const String inbox = c.settings ? c.settings->text("DefaultInbox") : String();
    Mailbox* chosen = nullptr;
    for (int i = 0; inbox.length > 0 && i < c.mailboxes.count; ++i)
        if (c.mailbox_at(i)->name == inbox)
            chosen = c.mailbox_at(i);
    switch (start_branch_choice(setting, chosen != nullptr && chosen->branch != nullptr)) {
    case StartBranch::contacts:
        (void)tree.path_select("Contacts", 0);
        break;
    case StartBranch::default_inbox:
        (void)tree.branch_select(static_cast<TreeControlBranch*>(chosen->branch), 0, TREE_EVENT_PROGRAM);
        break;
    case StartBranch::mailboxes:
        (void)tree.path_select("Mailboxes", 0);
        break;
    }
}

void MainWindow::layout()
{
    WindowBase::layout();
    if (!hwnd)
        return;
    const int w = client_width();
    if (toolbar_shown)
        (void)toolbar.fit_to_owner(w);
    // What the menu bar and the toolbar leave of the client area.
    const Rect content = content_rect_get();
    // The splitter's position is the tree's share of the width; a drag
    // moves it over the whole width.
    const int width = content.right - content.left + 1;
    const int split = content.left + int(width * splitter.position);
    const int thick = splitter.thickness > 0 ? splitter.thickness : 4;
    // The sidebar stands under the tree at its own height, up to its
    // share of the column; the tree takes the rest.
    const int column_right = split - thick / 2 - 1;
    int sidebar_height = 0;
    if (sidebar_pane.flag_test(CONTROL_ON_WINDOW)) {
        const int column_height = content.bottom - content.top + 1;
        sidebar_height = std::min(sidebar_pane.min_height_get(column_right - content.left + 1),
                                  int(column_height * SIDEBAR_COLUMN_SHARE));
        sidebar_height = std::max(sidebar_height, 0);
    }
    const Rect tree_rect(content.left, content.top, column_right, content.bottom - sidebar_height);
    tree.rect_set(tree_rect);
    tree.inner_rect_set(tree_rect);
    tree.layout_invalidate();
    if (sidebar_height > 0) {
        sidebar_pane.rect_set(Rect(content.left, content.bottom - sidebar_height + 1, column_right, content.bottom));
        sidebar_pane.layout_invalidate();
        sidebar_pane.layout();
        sidebar_pane.invalidate();
    }
    const Rect split_rect(split - thick / 2, content.top, split - thick / 2 + thick - 1, content.bottom);
    splitter.rect_set(split_rect);
    splitter.inner_rect_set(split_rect);
    splitter.splitter_extent_set(width);
    const Rect pane_rect(split - thick / 2 + thick, content.top, content.right, content.bottom);
    pane.rect_set(pane_rect);
    mailbox_pane->rect_set(pane_rect);
    overview->rect_set(pane_rect);
    if (overview->is_visible()) {
        overview->layout_invalidate();
        overview->layout();
        overview->invalidate();
    }
    if (contacts_pane) {
        contacts_pane->rect_set(pane_rect);
        if (contacts_pane->is_visible()) {
            contacts_pane->layout_invalidate();
            contacts_pane->layout();
            contacts_pane->invalidate();
        }
    }
    if (settings_pane_shown) {
        settings_pane_shown->rect_set(pane_rect);
        settings_pane_shown->layout_invalidate();
        settings_pane_shown->layout();
        settings_pane_shown->invalidate();
    }
}

void MainWindow::timers_start()
{
    main_period = main_timer_period(minimized_get());
    timers_running = timer_set(main_period, MAIN_TIMER_ID) && timer_set(AUTOSAVE_TIMER_PERIOD, AUTOSAVE_TIMER_ID);
}

void MainWindow::timers_stop()
{
    if (hwnd) {
        (void)timer_kill(MAIN_TIMER_ID);
        (void)timer_kill(AUTOSAVE_TIMER_ID);
    }
    timers_running = false;
    main_period = 0;
}

void MainWindow::on_timer(int32_t id)
{
    if (id == int32_t(MAIN_TIMER_ID)) {
        ++main_ticks;
        client_idle_tick();
        // A list changed by a command or a load reaches the pane on show.
        if (settings_pane_shown)
            settings_pane_shown->sync();
        return;
    }
    if (id == int32_t(AUTOSAVE_TIMER_ID)) {
        ++autosave_ticks;
        autosave_tick_post();
        return;
    }
    WindowBase::on_timer(id);
}

void MainWindow::on_minimized_change(bool minimized, uint32_t mode)
{
    WindowBase::on_minimized_change(minimized, mode);
    if (!timers_running)
        return;
    main_period = main_timer_period(minimized);
    (void)timer_set(main_period, MAIN_TIMER_ID);
}

bool MainWindow::close_request(bool ask)
{
    if (!email_client().running)
        return true;
    // At the session's end nothing may end the process before the window
    // state is saved too.
    if (!ask)
        pf_session_end_hold();
    // A refusal leaves the window, its timers and its state as they are.
    const bool closed = ask ? g_close_ask() : g_close_unasked();
    if (closed) {
        timers_stop();
        if (hwnd)
            (void)state_save();
    }
    if (!ask)
        pf_session_end_release();
    return closed;
}

bool MainWindow::may_close(uint32_t reason)
{
    // Every asked close of the window comes here (the close button, the
    // window manager's close, File > Exit, Ctrl+F4 and Alt+F4, the
    // closing's own retry), each once the window's modal window (a compose
    // window, with its own question) has agreed to go.
    if (!close_request(true))
        return false;
    return WindowBase::may_close(reason);
}

void MainWindow::on_end_session()
{
    // The session ends (SIGTERM, the machine shutting down): the client
    // closes without asking anything, then the window goes. A closing
    // whose steps already run ends the window itself once they are done
    // (and holds the session's end back until then).
    if (!close_request(false) && client_closing_steps_running())
        return;
    WindowBase::on_end_session();
}

void MainWindow::command(int32_t id)
{
    if (id == COMMAND_DISPLAY_TOOLBAR) {
        // The menu's check option has flipped the flag already.
        toolbar_shown_set(toolbar_shown != 0);
        return;
    }
    if (id == TOOLBAR_CMD_CHANGED) {
        layout();
        return;
    }
    if (id == COMMAND_ASSOCIATE_FILE_TYPE) {
        email_association_dialog();
        return;
    }
    if (id == COMMAND_CONTACTS_PASSWORD_ASK) {
        if (address_book_unlock())
            (void)tree.path_select("Contacts", 0);
        return;
    }
    if (id >= 16384 && id < 16640)
        g_command_sink(id);
    // The sort and search bar's search box holds the text.
    if (mailbox_pane->search_command(id))
        return;
    // The client's commands first; what it declines (also everything
    // before the start-up has finished) is the window's.
    if (main_command_dispatch(id, int32_t(command_param)))
        return;
    WindowBase::command(id);
}

void MainWindow::on_power_event(uint32_t event)
{
    EmailClient& c = email_client();
    if (event == 4) {
        c.suspended = 1;
        // Results already queued are handled before the machine sleeps.
        on_timer(int32_t(MAIN_TIMER_ID));
    } else if (event == 18 || event == 2) {
        c.suspended = 0;
    }
}

LRESULT MainWindow::on_string_message(uint32_t command, const char* text)
{
    return main_string_message_dispatch(command, String::from_cstr(text ? text : "")) ? 1 : 0;
}

LRESULT MainWindow::on_string_message_w(uint32_t command, const char16_t* text)
{
    size_t n = 0;
    while (text && text[n])
        ++n;
    String utf8;
    if (n > 0)
        (void)wide_to_multibyte(text, int(n), utf8, CP_UTF8_CODEPAGE, nullptr, 0);
    return main_string_message_dispatch(command, utf8) ? 1 : 0;
}

bool MainWindow::key_press(uint32_t code, uint32_t modifiers)
{
    // Delete and drops onto the tree wait for the folder panes.
    if (const int32_t id = main_key_command(code, modifiers)) {
        (void)command_run(uint32_t(id), 0);
        return true;
    }
    return WindowBase::key_press(code, modifiers);
}

void MainWindow::control_menu_extend(Control* control, Menu& menu)
{
    WindowBase::control_menu_extend(control, menu);
    TreeControlBranch* b = control == &tree ? tree.selected_get() : nullptr;
    if (!b)
        return;
    const EmailClient& c = email_client();
    BranchMenu entries;
    if (MailboxControl* f = folder_for_branch(b)) {
        Mailbox* m = f->mailbox;
        const int i = c.mailbox_index(m);
        BranchMenuState s;
        s.mailbox_locked = m->mailbox_state() == MAILBOX_LOCKED;
        s.first_mailbox = i == 0;
        s.last_mailbox = i == c.mailboxes.count - 1;
        if (m->branch == b)
            mailbox_branch_menu(s, entries);
        else if (!s.mailbox_locked)
            folder_branch_menu(f->kind, s, entries);
        BranchMenuEntry copy;
        copy.text = "Copy branch path";
        copy.command = COMMAND_COPY_BRANCH_PATH;
        entries.add(copy);
    } else {
        String name;
        (void)wide_to_multibyte(b->name.c_str(), int(b->name.size()), name, CP_UTF8_CODEPAGE, nullptr, 0);
        fixed_branch_menu(cstr(name), entries);
    }
    for (int k = 0; k < entries.count; ++k) {
        const BranchMenuEntry* e = entries.at(k);
        if (e->text)
            (void)menu.option_add(e->text, e->command, nullptr, 0);
        else if (menu.count() > 0)
            menu.separator_add();
    }
}

namespace {

bool contacts_locked(const TreeControl& tree, const TreeControl* t, const TreeControlBranch* branch)
{
    return t == &tree && branch && branch->parent == nullptr && branch->name == u"Contacts" && address_book_locked();
}

} // namespace

// The steps of a path selection (the "Address Book" command, the sidebar's
// button) send no before-event: the password is asked here for them.
bool MainWindow::tree_selection_refused(TreeControl* t, TreeControlBranch* branch, uint32_t& flags)
{
    if (!(flags & TREE_SELECT_QUIET) || !contacts_locked(tree, t, branch))
        return false;
    return !address_book_unlock();
}

bool MainWindow::tree_event_before(TreeControl* t, int code, TreeControlBranch* branch, uint32_t)
{
    if (!contacts_locked(tree, t, branch))
        return false;
    if (code != TREE_EVENT_PROGRAM && code != TREE_EVENT_TYPE_AHEAD && code != TREE_EVENT_MOUSE)
        return false;
    // A press is refused and the password asked once it is over: a window
    // opened inside the press would leave the tree tracking a button that
    // was let go elsewhere.
    if (code == TREE_EVENT_MOUSE) {
        (void)command_post(uint32_t(COMMAND_CONTACTS_PASSWORD_ASK), 0);
        return true;
    }
    return !address_book_unlock();
}

bool MainWindow::tree_event_after(TreeControl* t, int code, TreeControlBranch* branch, TreeControlBranch* old,
                                  uint32_t)
{
    if (t != &tree || !branch)
        return false;
    MailboxControl* folder = folder_for_branch(branch);
    toolbar_states_update(toolbar.toolbar, menu_context_current());
    // Leaving the settings applies what was changed there.
    if (old && old != branch && branch_under_settings(old) && !branch_under_settings(branch))
        display_settings_apply(*this, false);
    display_toolbar_sync(*this);
    if (folder && branch_select_opens_properties(code, true)) {
        (void)command_run(uint32_t(COMMAND_FOLDER_PROPERTIES), 0);
        return true;
    }
    branch_pane_show(branch);
    starred_only_icon_update();
    return true;
}

void MainWindow::branch_pane_show(TreeControlBranch* branch)
{
    if (!branch)
        return;
    MailboxControl* folder = folder_for_branch(branch);
    // A locked mailbox shows nothing of its folders: its branch shows its
    // name, as a branch without a pane does.
    if (folder && folder->mailbox_locked())
        folder = nullptr;
    // A folder's branch shows the folder; the other branches, until their
    // panes come, their names.
    SettingsPane* settings_pane = folder ? nullptr : settings_pane_for_branch(branch);
    if (settings_pane_shown && settings_pane_shown != settings_pane)
        (void)settings_pane_shown->shown_set(false);
    settings_pane_shown = settings_pane;
    // The overview is on show only while "Mailboxes" itself is selected,
    // and up to date whenever it comes into view.
    const bool overview_shown = !folder && branch->parent == nullptr && branch->name == u"Mailboxes";
    if (!overview_shown)
        (void)overview->shown_set(false);
    const bool contacts_shown = !folder && branch->parent == nullptr && branch->name == u"Contacts" &&
                                client_dat().address_book != nullptr;
    if (!contacts_shown && contacts_pane)
        (void)contacts_pane->shown_set(false);
    if (folder) {
        pane.shown_set(false);
        mailbox_pane->folder_show(folder);
        layout();
        return;
    }
    mailbox_pane->folder_show(nullptr);
    if (overview_shown) {
        pane.shown_set(false);
        (void)overview->shown_set(true);
        if (overview->stale)
            overview->refresh();
        layout();
        return;
    }
    if (contacts_shown) {
        pane.shown_set(false);
        if (!contacts_pane) {
            contacts_pane = std::make_unique<ContactListPane>(*client_dat().address_book);
            contact_list_pane_register(contacts_pane.get());
            contacts_pane->parent_set(this);
            contacts_pane->list_fill();
        }
        (void)contacts_pane->shown_set(true);
        layout();
        return;
    }
    if (settings_pane) {
        pane.shown_set(false);
        settings_pane->sync();
        (void)settings_pane->shown_set(true);
        layout();
        return;
    }
    pane.shown_set(true);
    String name;
    (void)wide_to_multibyte(branch->name.c_str(), int(branch->name.size()), name, CP_UTF8_CODEPAGE, nullptr, 0);
    (void)pane.text_set(cstr(name));
    pane.invalidate();
}

SettingsPane* MainWindow::settings_pane_for_branch(TreeControlBranch* branch)
{
    EmailClient& c = email_client();
    if (!branch || !c.settings)
        return nullptr;
    using Builder = void (ClientSettings::*)(SettingsPane&, TreeControlBranch*);
    std::unique_ptr<SettingsPane>* slot = nullptr;
    Builder build = nullptr;
    if (branch->parent == nullptr) {
        if (branch->name == u"Settings") {
            slot = &settings_drawer_pane;
            build = &ClientSettings::settings_pane_build;
        }
    } else if (branch->name == u"Curses") {
        slot = &curses_pane;
        build = &ClientSettings::curses_pane_build;
    } else if (branch->name == u"Trusted") {
        slot = &trusted_pane;
        build = &ClientSettings::trusted_pane_build;
    } else if (branch->name == u"Spam") {
        slot = &spam_pane;
        build = &ClientSettings::spam_pane_build;
    } else if (branch->name == u"Incoming Script") {
        slot = &script_pane;
        build = &ClientSettings::script_pane_build;
    } else if (branch->name == u"Clauses") {
        slot = &clauses_pane;
        build = &ClientSettings::clauses_pane_build;
    } else if (branch->name == u"Test") {
        slot = &script_test_pane;
        build = &ClientSettings::script_test_pane_build;
    }
    if (!slot)
        return nullptr;
    if (!*slot) {
        *slot = std::make_unique<SettingsPane>();
        SettingsPane& p = **slot;
        (c.settings->*build)(p, branch);
        // A change on a page is applied at once: the enable states, the
        // formats, the values other objects mirror.
        // The message lists take a new date format at once; the apply's
        // own redraw would pump the queue without input and lose what the
        // user is still typing into the field.
        p.on_change = [this] {
            if (ClientSettings* s = email_client().settings; s && s->formats_update() && mailbox_pane)
                mailbox_pane->rows_rebuild();
            display_settings_apply(*this, false);
        };
        p.parent_set(this);
        tree.invalidate();
    }
    return slot->get();
}

bool MainWindow::branch_under_settings(const TreeControlBranch* branch)
{
    for (const TreeControlBranch* b = branch; b; b = b->parent)
        if (!b->parent && b->name == u"Settings")
            return true;
    return false;
}

bool MainWindow::table_selection_changed(TableControl* t, int, int, int)
{
    if (t != &mailbox_pane->table)
        return false;
    mailbox_pane->table_selection_changed();
    return true;
}

void MainWindow::table_cell_focus_changed(TableControl* t, int, int, int entered)
{
    // A click makes a row current without changing the selection's notice.
    if (t == &mailbox_pane->table && entered)
        mailbox_pane->table_selection_changed();
}

bool MainWindow::table_cell_double_clicked(TableControl* t, int row, int)
{
    return t == &mailbox_pane->table && mailbox_pane->table_double_clicked(row);
}

// Rows dragged into a new order in the table: the summaries follow, so
// that row i keeps showing summary i.
void MainWindow::table_row_moved(TableControl* t, int from, int to)
{
    if (t == &mailbox_pane->table && mailbox_pane->folder)
        (void)summaries_swap(*mailbox_pane->folder, from, to);
}

} // namespace ostrel
