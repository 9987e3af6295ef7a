/*
 * Fills in the toolbar, the sort and search bar and the sidebar, and routes what the user does in
 * them. controls_build sets up the fixed controls once; sidebar_layout can run again and remakes
 * the inbox buttons and the sidebar's command list. A press reaches the menu_command of the group
 * holding the button, which either posts the command or, for a search, calls the owner. The
 * toolbar table serves both as the buttons' setup data and as the list of commands the toolbar
 * group accepts, so the two stay in step.
 */
#include "client/folder_view/client_bars.h"

#include "client/client_controls.h"
#include "client/client_images.h"
#include "client/mailbox.h"
#include "core/text/kx_codepage.h"
#include "window/kx_window_base.h"
#include "window/kx_window_input.h"

namespace ostrel {

using namespace kx;

// The icons are the client's images; which serves which button is this
// file's choice.
const ToolbarButtonSpec TOOLBAR_BUTTONS[TOOLBAR_BUTTON_COUNT] = {
    {"Reply", 16411, 0, "Reply to the currently selected email.", nullptr, 3001},
    {"Reply/all", 16452, 0,
     "Reply to the currently selected email, sending a copy to all of the original recipients.", nullptr, 3002},
    {"Forward", 16412, 0, "Forward the currently selected email.", nullptr, 3003},
    {"Delete", 16416, 16491, "Delete the currently selected email.", nullptr, 3004},
    {"Redirect", 16413, 0, "Redirect the currently selected email.", nullptr, 3005},
    {"Resend", 16537, 0, "Send the selected email again.", nullptr, 3006},
    {"Recompose", 16493, 0, "Make changes to the currently selected email.", nullptr, 3008},
    {"Save", 16414, 0, "Save the currently selected email to a file.", nullptr, 3009},
    {"Search", 16415, 0, "Search all emails in the folder for a piece of text.", "Ctrl+F9", 3010},
    {"Next", 16460, 16511,
     "Continue the search.  Hold down the Shift key to reverse the direction of the search.", "F9", 3011},
    {"Send", 16549, 0, "Send the selected outgoing emails.", nullptr, 3012},
    {"Send All", 16434, 0, "Send all outgoing emails.", nullptr, 3013},
    {"Compose", 16547, 16489,
     "Compose and send a new email.  Hold down the Shift key to choose a specific template.", nullptr, 3014},
    {"Receive", 16409, 16435, "Download all email from the mail server.", nullptr, 3015},
    {"Trust Sender", 16437, 0, "In the future, don't test the sender's emails for spam.", nullptr, 3017},
    {nullptr, 16567, 0, nullptr, nullptr, 0},
};

// The ids do not follow the rows: row 4 carries id 5 and the last row, "Unsorted", carries id 4.
// Code must therefore pass on an entry's value, not its row.
const SortEntry FOLDER_SORT_ENTRIES[FOLDER_SORT_ENTRY_COUNT] = {
    {0, "Date (latest at top)"},   {1, "Date (oldest at top)"},   {2, "Sender"}, {3, "Subject"},
    {5, "Unread (oldest at top)"}, {6, "Unread (latest at top)"}, {4, "Unsorted"},
};

namespace {

constexpr int32_t k_menu_glyph = 77;
constexpr int32_t k_inbox_icon = 3018;

// One row per status block, matched by position: row i labels status[i] and gives its Abort button
// the command, so the order here must be that of the blocks.
struct StatusSpec {
    const char* label;
    int32_t abort_command;
    const char* tip_title;
    const char* tip;
};
const StatusSpec k_status[STATUS_BLOCK_COUNT] = {
    {"Receive status:", 16407, "Abort Receive", "Abort the current receive operation."},
    {"Send status:", 16404, "Abort Send", "Abort the current send operation."},
    {"Spam status:", 16424, "Abort Spam-Checking", "Abort the current spam-checking operation."},
};

// Common setup for the text buttons. An icon id of 0 gives no icon, and without a tip the shortcut
// is dropped too, since it is only passed along with the tip.
void button_setup(ButtonControl& b, const char* text, int32_t icon, int32_t command, int32_t shift, const char* tip,
                  const char* shortcut)
{
    b.setup(text, icon ? client_icon(icon) : nullptr, command, nullptr);
    // The tables write 0 for "no Shift command", while the control expects COMMAND_NONE.
    b.command_shift = shift ? shift : COMMAND_NONE;
    // A button with a Shift command takes a click with Shift held.
    if (shift)
        b.blocking_modifiers &= ~uint32_t(MOUSE_SHIFT);
    if (tip)
        b.tips_set(text, tip, shortcut, 0);
}

} // namespace

// Sorts a command by which bar this group is: searches go to the owner, table commands are posted
// to the window, and the rest falls to the base class.
bool FolderBarGroup::menu_command(int id)
{
    // Tested before the bar is known, so it holds for both. Without an owner the command is
    // reported as not handled and is not offered to the base class.
    if (id == 16550 || id == 16551) {
        if (!owner)
            return false;
        owner->bars_search(id);
        return true;
    }
    // Only the sort bar has sort_list set, so the pointer also tells the two bars apart; the
    // toolbar's table is never searched for the sort bar.
    if (sort_list)
        return GroupboxControl::menu_command(id);
    // A toolbar button's command (or its Shift command) is the window's.
    for (const ToolbarButtonSpec& s : TOOLBAR_BUTTONS)
        if (id == s.command || (s.command_shift && id == s.command_shift))
            return command_post(id, 0);
    return GroupboxControl::menu_command(id);
}

// Passes a sort choice to the owner. Changes from another combo box, or with reason 0, are
// ignored, and so is everything while no owner is set.
void FolderBarGroup::combo_changed(ComboboxControl* combo, int32_t reason)
{
    if (!owner || !sort_list || combo != sort_list || reason == 0)
        return;
    const int i = combo->selected_index();
    // Nothing may be selected, and the index goes straight into the entries below, so both ends
    // are checked.
    if (i < 0 || i >= combo->count())
        return;
    // The entry's id is sent, not its row: choosing row 4, "Unread (oldest at top)", sends 5.
    owner->bars_sort_chosen(combo->list.entries[size_t(i)].value);
}

// Posts only ids found in the list that sidebar_layout collects. A button added to the sidebar
// without its command being added there falls through to the base class.
bool SidebarGroup::menu_command(int id)
{
    for (int i = 0; i < commands.count; ++i)
        if (*commands.at(i) == id)
            return command_post(id, 0);
    return GroupboxControl::menu_command(id);
}

bool FolderSearchBox::key_down(uint32_t key, uint32_t modifiers)
{
    // Drops any other modifier bits, so that they cannot make a plain Enter fail the comparison.
    const uint32_t mods = modifiers & (KEY_MOD_SHIFT | KEY_MOD_CTRL | KEY_MOD_ALT);
    // While the list is open, Enter is left to the combo box, as is Enter with Ctrl or Alt. Past
    // this test mods is either 0 or Shift, so a non-zero value means a reverse search.
    if (key == KEY_ENTER && !list_is_open() && (mods == 0 || mods == KEY_MOD_SHIFT)) {
        (void)command_send(mods ? 16551 : 16550, 0);
        return true;
    }
    return HistoryComboboxControl::key_down(key, modifiers);
}

ClientBars::ClientBars() = default;

// The inbox buttons are the controls created with new here, so they need deleting by hand. This
// runs before the members are destroyed, while the sidebar can still be told to forget them.
ClientBars::~ClientBars() { inbox_buttons_delete(); }

void ClientBars::inbox_buttons_delete()
{
    // The sidebar must let go of its items before the buttons are deleted, or it would keep
    // pointers to freed controls. The fixed items go too, which is why sidebar_layout adds them
    // all again.
    sidebar.items_forget();
    for (int i = 0; i < inbox_buttons.count; ++i)
        delete *inbox_buttons.at(i);
    // The two lists run in parallel, entry for entry, so they are emptied together.
    inbox_buttons.clear();
    inbox_indexes.clear();
}

void ClientBars::controls_build()
{
    // Both sidebar functions call this, so whichever runs first does the work. A second pass would
    // add the toolbar's items and the sort entries twice.
    if (built_)
        return;
    built_ = true;
    // The bars' presses are their controls'.
    toolbar.flags_set(CONTROL_MOUSE_PASSIVE);
    sort_bar.flags_set(CONTROL_MOUSE_PASSIVE);
    sidebar.flags_set(CONTROL_MOUSE_PASSIVE);
    toolbar.frame_remove();
    for (int i = 0; i < TOOLBAR_BUTTON_COUNT; ++i) {
        const ToolbarButtonSpec& s = TOOLBAR_BUTTONS[i];
        ButtonControl& b = toolbar_buttons[i];
        // A null text marks the menu button, which gets a glyph instead of an icon and has no tip
        // or Shift command.
        if (s.text) {
            button_setup(b, s.text, s.icon, s.command, s.command_shift, s.tip, s.shortcut);
        } else {
            b.setup("", nullptr, s.command, nullptr);
            b.glyph_set(k_menu_glyph);
            b.glyph_margin = 0.2f;
        }
        toolbar.item_add(&b, 0);
    }

    sort_bar.frame_remove();
    // Setting this makes the group act as the sort bar in menu_command and combo_changed.
    sort_bar.sort_list = &sort_list;
    sort_label.text_set("Sort:");
    sort_list.combo_flags |= COMBO_LIST_MODE;
    for (const SortEntry& e : FOLDER_SORT_ENTRIES)
        (void)sort_list.entry_add(e.text, e.id, nullptr, 0);
    (void)sort_list.value_select(0);
    sort_list.settings_key_set("FV_Sort");
    sort_list.tips_set("Sort", "Determines the order of the messages.", nullptr, 0);
    search_label.text_set("Search:");
    search_box.wide_set(true);
    search_box.history_limits_set(4096, 40);
    search_box.history_sorted = 0;
    search_box.settings_key_set("FV_Search");
    search_box.tips_set("Search", "Search emails for the specified text.", nullptr, 0);
    search_button = search_box.feature_button_add(
        "", 16550, "Search emails for the specified text.  Hold down the shift key to search in the reverse direction.",
        0, client_icon(3010), nullptr);
    // This button does not go through button_setup, so its Shift command and the modifier bit that
    // lets a Shift click through are set here.
    if (search_button) {
        search_button->command_shift = 16551;
        search_button->blocking_modifiers &= ~uint32_t(MOUSE_SHIFT);
    }
    // The labels and the list keep their widths; the search box takes the
    // rest of the row.
    sort_bar.items_add_va({{&sort_label, LAYOUT_KEEP_MIN | LAYOUT_NO_STRETCH},
                           {&sort_list, 0},
                           {&search_label, LAYOUT_KEEP_MIN | LAYOUT_NO_STRETCH},
                           {&search_box, LAYOUT_STRETCH}});

    heading_client.text_set("Client");
    heading_inboxes.text_set("Inboxes");
    heading_tools.text_set("Tools");
    button_setup(compose, "Compose", 3014, 16410, 16489, "Compose a new outgoing email.", "F4");
    button_setup(create_mailbox, "Create Mailbox", 3019, 16400, 0, "Create a new Mailbox for receiving email.", nullptr);
    button_setup(receive_all, "Receive All", 3015, 16435, 0, "Check all Mailboxes for incoming email.", "F5");
    button_setup(send_all, "Send All", 3013, 16434, 0, "Send all outgoing email in all Outboxes.", "F6");
    button_setup(contacts, "Contacts", 3020, 16498, 0, "View the Address Book.", nullptr);
    button_setup(settings, "Settings", 3021, 16558, 0, "Edit the global settings.", nullptr);
    button_setup(global_search, "Global Search", 3010, 11182, 0, "Search all emails for a given piece of text.", nullptr);
    button_setup(mass_mail, "Mass Mail", 3022, 16457, 0, "Send an email to multiple Address Book contacts.", nullptr);
    for (int i = 0; i < STATUS_BLOCK_COUNT; ++i) {
        StatusBlock& s = status[i];
        s.label.text_set(k_status[i].label);
        s.status.text_set("Idle");
        s.bar.enabled_set(false);
        s.abort.setup("Abort", nullptr, k_status[i].abort_command, nullptr);
        s.abort.tips_set(k_status[i].tip_title, k_status[i].tip, nullptr, 0);
    }
    // Spacer sizes are interface units (the control font's size): half a
    // unit between a heading and its buttons, 1.5 above the status blocks.
    for (SpacerControl& s : spacers)
        s.spacer_size = 0.5;
    spacers[5].spacer_size = 1.5;
}

String ClientBars::search_text_get() { return search_box.text_get_wide(); }

void ClientBars::search_history_add(const std::u16string& text)
{
    if (text.empty())
        return;
    (void)search_box.text_set_w_n(text.data(), static_cast<int32_t>(text.size()));
    // text_remember takes no argument and works from the box's own text, so the text has to be set
    // first; trimming comes last, when the new entry is in.
    search_box.text_remember();
    search_box.history_trim();
}

// Rebuilds the sidebar from nothing: old inbox buttons out, all items added in order, then the
// command list collected from the buttons now present.
void ClientBars::sidebar_layout(const Vector<Mailbox, false>& mailboxes)
{
    controls_build();
    inbox_buttons_delete();
    sidebar.items_add_va({{&heading_client, LAYOUT_NEW_ROW},
                          {&spacers[0], LAYOUT_NEW_ROW},
                          {&compose, LAYOUT_NEW_ROW},
                          {&create_mailbox, 0},
                          {&receive_all, LAYOUT_NEW_ROW},
                          {&send_all, 0},
                          {&contacts, LAYOUT_NEW_ROW},
                          {&settings, 0},
                          {&spacers[1], LAYOUT_NEW_ROW},
                          {&heading_inboxes, LAYOUT_NEW_ROW},
                          {&spacers[2], LAYOUT_NEW_ROW}});
    for (int i = 0; i < mailboxes.count; ++i) {
        const Mailbox* m = mailboxes.at(i);
        // A hidden mailbox gets no button but still uses up its index. With mailbox 1 of three
        // hidden, the buttons send 15001 and 15003, and inbox_indexes holds 0 and 2.
        if (m->hide_from_branch)
            continue;
        // The mailbox's own menu and commands on a right click.
        auto* b = new MailboxButton();
        b->mailbox_index = i;
        b->setup("", client_icon(k_inbox_icon), INBOX_COMMAND_FIRST + i, nullptr);
        // The name is UTF-8 and may be in any script.
        (void)b->text_set_w(utf16_of_utf8(m->name).c_str());
        // Two to a row: the first of each pair starts an indented row.
        const bool row_start = inbox_buttons.count % 2 == 0;
        // The count was read before this add: 0 and 2 start a row, 1 and 3 join one. Counting
        // buttons rather than mailboxes keeps the pairs full when some are hidden.
        inbox_buttons.add(b);
        inbox_indexes.add(i);
        sidebar.item_add(b, row_start ? LAYOUT_NEW_ROW | LAYOUT_INDENT : 0);
    }
    sidebar.items_add_va({{&spacers[3], LAYOUT_NEW_ROW},
                          {&heading_tools, LAYOUT_NEW_ROW},
                          {&spacers[4], LAYOUT_NEW_ROW},
                          {&global_search, LAYOUT_NEW_ROW},
                          {&mass_mail, 0},
                          {&spacers[5], LAYOUT_NEW_ROW}});
    // Each block takes two rows: label and status text, then progress bar and Abort button.
    for (StatusBlock& s : status)
        sidebar.items_add_va({{&s.label, LAYOUT_NEW_ROW},
                              {&s.status, LAYOUT_STRETCH},
                              {&s.bar, LAYOUT_NEW_ROW | LAYOUT_STRETCH},
                              {&s.abort, 0}});
    // The commands its buttons send, the Shift ones too.
    sidebar.commands.clear();
    // Skips COMMAND_NONE and ids that are not positive, so a button without a Shift command adds
    // one entry and Compose adds two, 16410 and 16489.
    auto command_add = [this](const ButtonControl& b) {
        for (int32_t id : {b.command, b.command_shift})
            if (id != COMMAND_NONE && id > 0)
                sidebar.commands.add(id);
    };
    for (const ButtonControl* b : {&compose, &create_mailbox, &receive_all, &send_all, &contacts, &settings,
                                   &global_search, &mass_mail})
        command_add(*b);
    for (const StatusBlock& s : status)
        command_add(s.abort);
    for (int i = 0; i < inbox_buttons.count; ++i)
        command_add(**inbox_buttons.at(i));
    // On show already: the new buttons show with it.
    if (sidebar.flag_test(CONTROL_ON_WINDOW))
        sidebar.shown_changed(true);
    sidebar.layout_invalidate();
    sidebar.invalidate();
}

void ClientBars::sidebar_pane_build(GroupboxControl& pane)
{
    controls_build();
    // The pane's earlier items are dropped, so the sidebar ends up as its only one. Its contents
    // come from sidebar_layout, not from here.
    pane.items_forget();
    pane.frame_remove();
    pane.item_add(&sidebar, LAYOUT_NEW_ROW | LAYOUT_STRETCH);
}

void ClientBars::toolbar_hide_all()
{
    (void)toolbar.hidden_set(true);
    // Each button is hidden on its own as well as the group, so showing a bar again means showing
    // both the group and the buttons wanted in it.
    for (ButtonControl& b : toolbar_buttons)
        (void)b.hidden_set(true);
    for (Control* c : {static_cast<Control*>(&sort_bar), static_cast<Control*>(&sort_label),
                       static_cast<Control*>(&sort_list), static_cast<Control*>(&search_label),
                       static_cast<Control*>(&search_box)})
        (void)c->hidden_set(true);
}

void ClientBars::toolbar_appearance_set(int mode)
{
    // Texts and icons stay as the last visible mode left them.
    if (mode == BUTTONS_HIDDEN)
        return;
    // Stops short of the menu button, whose text in the table is null.
    for (int i = 0; i < TOOLBAR_TEXT_BUTTONS; ++i) {
        const ToolbarButtonSpec& s = TOOLBAR_BUTTONS[i];
        ButtonControl& b = toolbar_buttons[i];
        b.text_set(mode == BUTTONS_ICON ? "" : s.text);
        // The icon is looked up by id on each call, so a switch from text only back to icons
        // restores it.
        b.icon_borrow(mode == BUTTONS_TEXT ? nullptr : client_icon(s.icon));
    }
}

} // namespace ostrel
