// The main window's menus, toolbar catalogue and enabled states.

#include "client/client_menus.h"
#include "client/common_servers.h"
#include "client/folder_crypt.h"

#include "client/client_commands.h"
#include "client/client_images.h"
#include "client/client_settings.h"
#include "client/create_mailbox_wizard.h"
#include "client/email_client.h"
#include "client/folder_commands.h"
#include "client/folder_import.h"
#include "client/setup_transfer.h"
#include "client/trash_day.h"
#include "client/contact_reminders.h"
#include "client/folder_search.h"
#include "client/mailbox.h"
#include "client/mailbox_commands.h"
#include "client/mailbox_control.h"
#include "client/main_window.h"
#include "client/navigation_tree.h"
#include "client/product_info.h"
#include "controls/bars/kx_toolbar.h"
#include "core/text/kx_codepage.h"
#include "window/kx_menu.h"

#include <string>

namespace ostrel {

using namespace kx;

namespace {

// Both hooks start out null. Without the first, the context keeps its defaults for what this code
// cannot find out itself; without the second, the domain sub-menus stay empty.
MenuContextFillFn g_context_fill = nullptr;
DomainMenuFillFn g_domain_fill = nullptr;

// A string without a buffer is passed on as empty text instead of a null pointer.
const char* cstr(const String& s) { return s.data ? s.data : ""; }

struct Option {
    const char* text; // null: a separator
    int32_t id;
};

void options_add(Menu& menu, const Option* options, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        if (options[i].text)
            (void)menu.option_add(options[i].text, options[i].id, nullptr, 0);
        else
            menu.separator_add();
    }
}

// Takes the length from the array itself, so a table can grow without a count to keep in step.
template <size_t N> void options_add(Menu& menu, const Option (&options)[N]) { options_add(menu, options, N); }

bool in_list(int32_t id, std::initializer_list<int32_t> ids)
{
    for (int32_t x : ids)
        if (x == id)
            return true;
    return false;
}

// The ids of the Message menu and the message buttons: all need a
// selected message.
bool message_entry(int32_t id)
{
    // The colour commands are a range of ids, and the sub-menus have ids of their own; both are
    // accepted before the command table is asked.
    if (id >= COMMAND_COLOUR_FIRST && id <= COMMAND_COLOUR_LAST)
        return true;
    if (in_list(id, {MENU_COLOUR, TOOLBAR_COLOUR, MENU_BAN_DOMAIN, MENU_TRUST_DOMAIN}))
        return true;
    const CommandEntry* e = command_entry_find(id);
    // Four commands are left out because command_enabled has rules of its own for them further
    // down: 16453 and 16494 need a selected message but no test of the folder's kind, while 16545
    // and 16548 act on the folder and work with no message selected.
    return e && e->route != CommandRoute::own && !in_list(id, {16453, 16494, 16545, 16548});
}

} // namespace

// --- The enabled states ---

MenuContextFillFn menu_context_fill_set(MenuContextFillFn fn)
{
    // The former function is handed back, so a caller can put it back later.
    MenuContextFillFn old = g_context_fill;
    g_context_fill = fn;
    return old;
}

// Takes a fresh snapshot on each call. Without settings the double-click action is 0, which
// message_menu_build shows as View; without a command host the mailbox and folder fields keep
// their defaults.
MenuContext menu_context_current()
{
    MenuContext x;
    const EmailClient& c = email_client();
    x.running = c.running && !c.closing;
    x.mailbox_count = c.mailboxes.count;
    x.dclick = c.settings ? c.settings->number("DClick") : 0;
    if (CommandHost* host = command_host()) {
        x.mailbox_selected = host->mailbox_current() != nullptr;
        if (MailboxControl* f = host->folder_current()) {
            x.folder_kind = f->kind;
            // A folder that belongs to no mailbox counts as usable; one in a locked mailbox does
            // not. The messages are counted just for a usable folder, since the test before &&
            // fails first for a locked one.
            x.folder_usable = !f->mailbox || f->mailbox->mailbox_state() != MAILBOX_LOCKED;
            x.folder_has_messages = x.folder_usable && folder_counts(*f).total > 0;
        }
    }
    // Runs last, so the hook sees the fields set above and may overrule them. The selected
    // message, the contact, the search and the undo state can come from nowhere else in this
    // function.
    if (g_context_fill)
        g_context_fill(x);
    return x;
}

// Decides in three steps: an id nobody lists as a command stays enabled, a command that nothing
// answers is disabled, and the rest depend on the context. The menus and the toolbar both ask
// here, so an entry and its button follow the same rule.
bool command_enabled(int32_t id, const MenuContext& x)
{
    const bool colour = id >= COMMAND_COLOUR_FIRST && id <= COMMAND_COLOUR_LAST;
    const bool submenu = in_list(id, {MENU_COLOUR, TOOLBAR_COLOUR, MENU_BAN_DOMAIN, MENU_TRUST_DOMAIN});
    // Colours and the listed sub-menus are let through to the tests below even if the command
    // table has no entry for them.
    if (!colour && !submenu && !command_entry_find(id))
        return true;
    // Something must answer the command; the colours and the domain lists
    // are the folder control's.
    const bool answered = submenu || colour ? command_available(16459) : command_available(id);
    if (!answered)
        return false;
    const bool outbox = x.folder_kind == FOLDER_KIND_OUTBOX;
    const bool sent = x.folder_kind == FOLDER_KIND_SENT;
    // Message commands are settled completely inside this block. A case for one of them in the
    // second switch would not be reached; its rule belongs in this one.
    if (message_entry(id)) {
        if (!x.message_selected)
            return false;
        // The folder's kind decides what makes sense for the message. With a message selected in
        // Sent, for example, Resend (16537) and Recompose (16493) are enabled, while Reply (16411)
        // is disabled. In the Outbox, Recompose is the one of these that stays enabled.
        switch (id) {
        case 16412: return !outbox;
        case 16493: return outbox || sent;
        case 16537: return sent;
        case 16411:
        case 16452:
        case 16533: return !outbox && !sent;
        // Disabled for a sender who is trusted already; message_menu_build also changes the
        // entry's text in that case.
        case 16437: return !x.sender_trusted && !outbox && !sent;
        case 16464: return x.list_unsubscribe;
        default: return true;
        }
    }
    switch (id) {
    case 16520: return x.undo_available;
    case 16402:
    case 16406:
    case 16484:
    case 16403:
    case 16409:
    case 16531:
    case 16461: return x.mailbox_selected;
    // Moving a mailbox needs a second one to change places with.
    case 16476:
    case 16477: return x.mailbox_selected && x.mailbox_count > 1;
    case 16540:
    case 11102:
    case 16554:
    case 16555:
    case 16548:
    case 16405:
    case 16497: return x.folder_usable;
    // Folder kinds from FOLDER_KIND_USER upwards can be deleted. The comparison relies on the
    // built-in kinds having smaller values, so a new built-in kind must be numbered below it.
    case 16408: return x.folder_usable && x.folder_kind >= FOLDER_KIND_USER;
    case 16486:
    case 16490:
    case 16415:
    case 16545: return x.folder_usable && x.folder_has_messages;
    // Going to the next or previous match needs a search that is under way as well as messages to
    // go through.
    case 16460:
    case 16511: return x.folder_usable && x.folder_has_messages && x.search_active;
    // These two reach this switch because message_entry leaves them out, so the need for a
    // selected message has to be stated again.
    case 16453:
    case 16494: return x.message_selected;
    case 16445:
    case 16446:
    case 16465: return x.contact_selected;
    case MENU_RECEIVE_ONE: return x.mailbox_count > 0;
    default: return true;
    }
}

// Changes just the disabled bit of each entry and leaves its other flags alone. Sub-menus are not
// entered: the entry that opens one is set, its contents are not.
void menu_states_update(Menu& menu, const MenuContext& x)
{
    for (int i = 0; i < menu.count(); ++i) {
        MenuOption* o = menu.at(i);
        if (o->is_separator())
            continue;
        // A sub-menu is named by its own id.
        const int32_t id = o->submenu ? int32_t(o->submenu->command_id) : o->command_id;
        // An entry without an id, such as a sub-menu that was given none, has no rule to look up
        // and keeps its state.
        if (id == 0)
            continue;
        if (command_enabled(id, x))
            o->flags &= ~MENU_DISABLED;
        else
            o->flags |= MENU_DISABLED;
    }
}

void menu_bar_states_update(Menu* menu)
{
    if (!menu || !Menu::is_valid(menu))
        return;
    const MenuContext x = menu_context_current();
    // While the client is starting or closing, the menu is left exactly as it was.
    if (!x.running)
        return;
    // The Message menu is rebuilt and not just updated, because its texts depend on the context:
    // the double-click mark moves with the setting, and the trust entry names a sender already
    // trusted. Clearing it first keeps the entries from being added twice.
    if (int32_t(menu->command_id) == MENU_MESSAGE) {
        menu->options_clear();
        message_menu_build(*menu, x);
    }
    menu_states_update(*menu, x);
}

void toolbar_states_update(ToolbarControl& toolbar, const MenuContext& x)
{
    for (int i = 0; i < toolbar.item_count(); ++i) {
        const ToolItem* item = toolbar.item_at(i);
        // Captions and other items that are not buttons have no state to set. Help is skipped so
        // that it stays usable even while the client is not running, when the other buttons are
        // disabled.
        if (item->kind != TOOL_KIND_BUTTON || item->command == TOOLBAR_CMD_HELP)
            continue;
        (void)toolbar.item_enable(item->command, x.running && command_enabled(item->command, x));
    }
}

// --- The menus ---

void file_menu_build(Menu& menu)
{
    (void)menu.option_add("&Open email file", 16466, nullptr, 0);
    (void)menu.option_add("&Explore data folder", 16450, nullptr, 0);
    (void)menu.option_add("&Save settings", 11375, nullptr, 0);
    // The product's name is joined in at run time, which is why this entry is added by itself and
    // not from the table below.
    const std::string associate = std::string("Associate file type with ") + program_product_info.product_name;
    (void)menu.option_add(associate.c_str(), COMMAND_ASSOCIATE_FILE_TYPE, nullptr, 0);
    static const Option rest[] = {
        {nullptr, 0},
        {"Export settings", 11381},
        {"Import settings", 11382},
        {nullptr, 0},
        {"Export contacts", 16447},
        {"Import contacts", 16448},
        {"Import messages", 16501},
        {nullptr, 0},
        {"View receive error log", 16454},
        {"View send error log", 16455},
        {nullptr, 0},
    };
    options_add(menu, rest);
}

// The entries come in two tables because the "Receive one" sub-menu sits between them. It is added
// empty; submenu_fill puts the mailboxes in.
void client_menu_build(Menu& menu)
{
    static const Option first[] = {
        {"&Compose\tF4", 16410},
        {"&Compose/template\tShift+F4", 16489},
        {"&Receive all\tF5", 16435},
    };
    options_add(menu, first);
    (void)menu.submenu_add("Receive one", nullptr, MENU_RECEIVE_ONE);
    static const Option rest[] = {
        {"&Send all\tF6", 16434},
        {nullptr, 0},
        {"Add curse", 16439},
        {"Add spam clause", 16458},
        {"Add trusted address", 16504},
        {"Add trusted domain", 16552},
        {nullptr, 0},
        {"Create mailbox", 16400},
        {"Mailbox properties", 16479},
        {"Settings", 16558},
        {"Customize toolbar", TOOLBAR_CMD_CUSTOMIZE},
        {nullptr, 0},
        {"Help - Client Menu", 16553},
    };
    options_add(menu, rest);
}

void mailbox_menu_build(Menu& menu)
{
    static const Option options[] = {
        {"Compose", 16547},         {"Create folder", 16402},     {"Delete mailbox", 16406},
        {"Lock/unlock", 16484},     {"Move mailbox up", 16476},   {"Move mailbox down", 16477},
        {"Properties", 16403},      {"Receive", 16409},           {"Send all", 16531},
        {"Templates", 16461},
    };
    options_add(menu, options);
}

void folder_menu_build(Menu& menu)
{
    static const Option options[] = {
        {"Create subfolder", 16540},
        {"Delete folder", 16408},
        {"Empty folder", 16486},
        {"Encrypt/decrypt", 16490},
        {"Move folder up", 16554},
        {"Move folder down", 16555},
        {"Open containing folder", 11102},
        {"Paste messages", 16548},
        {"Properties", 16405},
        {"Refresh folder", 16497},
        {"Search folder\tCtrl+F9", 16415},
        {"Search/next\tF9", 16460},
        {"Search/previous\tShift+F9", 16511},
        {"Select all", 16545},
    };
    options_add(menu, options);
}

// Builds the entries for the given context but does not set their enabled states: the callers run
// menu_states_update afterwards. The menu must be empty on entry, since entries are added to
// whatever is there.
void message_menu_build(Menu& menu, const MenuContext& x)
{
    // The entry whose action the double click performs shows so instead
    // of its key.
    const auto key = [&](int32_t dclick, const char* text, const char* shortcut) {
        // With the setting at 1, key(1, "Reply", "Ctrl+R") gives "Reply", a tab and "Dbl Click";
        // with another value the part after the tab is "Ctrl+R". The tab divides the entry's text
        // from its shortcut column.
        std::string s(text);
        s += '\t';
        s += x.dclick == dclick ? "Dbl Click" : shortcut;
        return s;
    };
    (void)menu.submenu_add("Ban domain", nullptr, MENU_BAN_DOMAIN);
    (void)menu.option_add("Ban sender", 16468, nullptr, 0);
    menu.separator_add();
    Menu* colours = menu.submenu_add("Color", nullptr, MENU_COLOUR);
    for (int i = 0; i < MESSAGE_COLOUR_COUNT; ++i) {
        // The command id carries the colour's position in MESSAGE_COLOURS and the value carries
        // the colour itself. The toolbar's colour menu is numbered the same way, so reordering the
        // colours changes both menus together.
        MenuOption* o = colours->command_option_add(MESSAGE_COLOURS[i].name, COMMAND_COLOUR_FIRST + i,
                                                    MESSAGE_COLOURS[i].colour);
        o->value = int32_t(MESSAGE_COLOURS[i].colour);
        // The entry that removes a colour gets no swatch, as there is nothing to show.
        if (MESSAGE_COLOURS[i].colour != MESSAGE_COLOUR_NONE)
            o->swatch = MESSAGE_COLOURS[i].colour;
    }
    menu.separator_add();
    // Not static, unlike the other tables: the texts must be made anew for each build because the
    // double-click setting can change between builds. "Move to folder" has no shortcut of its own,
    // so it is written out instead of using key, which would leave a tab with nothing after it.
    const std::string entries[] = {
        "Copy\tCtrl+C",
        key(7, "Delete", "Del"),
        key(4, "Edit", "Ctrl+E"),
        "Find related emails",
        "Forward\tCtrl+F",
        x.dclick == 3 ? "Move to folder\tDbl Click" : "Move to folder",
        "Recompose",
        "Redirect\tCtrl+D",
        key(1, "Reply", "Ctrl+R"),
        key(2, "Reply to all", "Ctrl+A"),
        "Report phishing",
        "Resend",
        key(6, "Save to file", "Ctrl+S"),
        key(8, "Shred", "Ctrl+Del"),
        "Spam check\tCtrl+T",
        "Speak\tCtrl+Shift+Z",
    };
    // Paired with the texts above by position alone. The assertion below catches a missing entry
    // but not a swapped one, so a new command must go to the same place in both lists.
    static const int32_t ids[] = {16510, 16416, 16488, 16522, 16412, 16463, 16493, 16413,
                                  16411, 16452, 16533, 16537, 16414, 16491, 16475, 16573};
    static_assert(sizeof(ids) / sizeof(ids[0]) == sizeof(entries) / sizeof(entries[0]));
    for (size_t i = 0; i < sizeof(ids) / sizeof(ids[0]); ++i)
        (void)menu.option_add(entries[i].c_str(), ids[i], nullptr, 0);
    menu.separator_add();
    static const Option trust[] = {
        {"Trust content: all\tF7", 16322},  {"Trust content: audio", 16323},   {"Trust content: frames", 16325},
        {"Trust content: images", 16321},   {"Trust content: objects", 16327}, {"Trust content: scripts", 16326},
        {"Trust content: video", 16324},
    };
    options_add(menu, trust);
    (void)menu.submenu_add("Trust domain", nullptr, MENU_TRUST_DOMAIN);
    (void)menu.option_add(x.sender_trusted ? "Trust sender (already trusted)" : "Trust sender", 16437, nullptr, 0);
    menu.separator_add();
    (void)menu.option_add("Unsubscribe and delete\tAlt+End", 16464, nullptr, 0);
    (void)menu.option_add(x.dclick == 0 ? "View\tDbl click" : "View", 16483, nullptr, 0);
}

// Uses the state of this moment, for callers that have no context at hand.
void message_menu_build(Menu& menu) { message_menu_build(menu, menu_context_current()); }

void contacts_menu_build(Menu& menu)
{
    // The export and import ids also appear in the File menu. Both entries run one command and
    // share one enabled rule.
    static const Option options[] = {
        {"Address Book", 16431},
        {"Add contact", 16444},
        {"Delete contact", 16445},
        {"Compose to contact", 16446},
        {"Compose/template", 16465},
        {nullptr, 0},
        {"Add sender to contacts", 16453},
        {"Find sender in contacts", 16494},
        {nullptr, 0},
        {"Address Book password", 16543},
        {"Export Contacts", 16447},
        {"Import Contacts", 16448},
    };
    options_add(menu, options);
}

void tools_menu_build(Menu& menu)
{
    static const Option options[] = {
        {"&Mass mail", 16457},
        {"Refresh all folders", 16518},
        {"&Register as default client", 16443},
        {"Search all/start\tCtrl+F8", 11182},
        {"Search all/next\tF8", 11173},
        {"Search all/previous\tShift+F8", 11090},
        {"Snooze", 16580},
        {"Trash day", 16496},
        {"Undo last deletion", 16520},
        {nullptr, 0},
        {"Help - Tools Menu", 16519},
    };
    options_add(menu, options);
}

// Fills a sub-menu by its id. True means that the id is one handled here, even if the menu ends up
// empty; false means an invalid menu or an id that somebody else has to fill. Every case handled
// clears the menu first, so filling it again does not double the entries.
bool submenu_fill(int32_t value, Menu* menu)
{
    if (!menu || !Menu::is_valid(menu))
        return false;
    switch (value) {
    case MENU_RECEIVE_ONE: {
        menu->options_clear();
        const EmailClient& c = email_client();
        for (int i = 0; i < c.mailboxes.count; ++i) {
            // An "&" in a name is shown, never taken for an access key.
            String wide;
            std::u16string text;
            // The length is in bytes and a UTF-16 unit takes two, hence the division. "A&B" is 6
            // bytes, so 3 units are copied, and the result is "A&&B". When the conversion fails
            // the entry is still added, with empty text, so that the mailbox can be chosen.
            if (string_to_wide(c.mailbox_at(i)->name, wide, CP_UTF8_CODEPAGE) && wide.data)
                for (int k = 0; k < wide.length / 2; ++k) {
                    text.push_back(wide.data_w()[k]);
                    if (wide.data_w()[k] == u'&')
                        text.push_back(u'&');
                }
            // The entries share one command id; the mailbox's position in the list tells them
            // apart. That position holds for the list as it is now, so the menu has to be filled
            // again after mailboxes are moved, added or deleted.
            MenuOption* o = menu->option_add_w(text.c_str(), MENU_RECEIVE_ONE, nullptr, 0);
            o->command_param = uint32_t(i);
            o->value = i;
        }
        return true;
    }
    case MENU_BAN_DOMAIN:
    case MENU_TRUST_DOMAIN:
        menu->options_clear();
        // The domains come from the current folder's messages through the hook, so without a hook,
        // a host or a folder the menu is left empty.
        if (g_domain_fill && command_host() && command_host()->folder_current())
            g_domain_fill(value, *menu);
        return true;
    case MENU_MESSAGE: {
        menu->options_clear();
        const MenuContext x = menu_context_current();
        message_menu_build(*menu, x);
        // The states have to be set after the build, with the same context, because the entries
        // are new and their texts were chosen from it.
        menu_states_update(*menu, x);
        return true;
    }
    default: return false;
    }
}

DomainMenuFillFn domain_menu_fill_set(DomainMenuFillFn fn)
{
    DomainMenuFillFn old = g_domain_fill;
    g_domain_fill = fn;
    return old;
}

// --- The toolbar ---

namespace {

// One row of the toolbar's catalogue. The title is the button's full name and the label the short
// text, where "\n" splits it over two lines. A tip may hold a placeholder, but then
// toolbar_catalogue_build needs a branch for that button.
struct Button {
    int32_t id;
    const char* title;
    const char* label; // null: the title
    const char* shortcut;
    const char* tip;
    // Its picture: a client toolbar picture, one per button in the
    // catalogue's order.
    int32_t picture;
};

// A group: an optional leading text, its buttons.
struct ButtonGroup {
    // Null for a group without a caption; otherwise it is added as an item of its own before the
    // buttons.
    const char* text;
    const Button* buttons;
    size_t count;
};

// The picture numbers run on without a gap from 3600 here to 3682 at the end of TOOL_BUTTONS, with
// 3683 left for Help. A button put in between shifts the numbers of those after it, as well as
// CLIENT_TOOLBAR_PICTURE_COUNT and the pictures themselves.
const Button FILE_BUTTONS[] = {
    {16466, "Open Email File", "Open\nEmail", nullptr, "Open an email file (.eml or .msg) for editing.", 3600},
    {16450, "Explore Data Folder", "Explore\nData", nullptr, "Open the folder that holds the mailboxes and settings.", 3601},
    {11375, "Save Settings", "Save\nSettings", nullptr,
     "Save all settings and the Address Book.  This is also done automatically when %s is closed.", 3602},
    {11381, "Export Settings", "Export\nSettings", nullptr, "Export the settings, mailboxes and contacts to a ZIP file.", 3603},
    {11382, "Import Settings", "Import\nSettings", nullptr, "Import settings, mailboxes and contacts from a ZIP file.", 3604},
    {16501, "Import Messages", "Import\nMessages", nullptr, "Import email messages from another email program.", 3605},
    {16454, "View Receive Log", "Receive\nLog", nullptr, "View the log of errors met while receiving email.", 3606},
    {16455, "View Send Log", "Send\nLog", nullptr, "View the log of errors met while sending email.", 3607},
};
const Button COMPOSE_BUTTONS[] = {
    {16410, "Compose", nullptr, "F4", "Compose a new email.", 3608},
    {16489, "Compose/Template", "Compose\nTemplate", "Shift+F4", "Compose a new email from a template.", 3609},
};
const Button TRANSFER_BUTTONS[] = {
    {16435, "Receive All", "Receive\nAll", "F5", "Receive new email in all mailboxes.", 3610},
    {16434, "Send All", "Send\nAll", "F6", "Send the email waiting in the Outbox of every mailbox.", 3611},
};
// The picture number here is also written down as CLIENT_TOOLBAR_STARRED_PICTURE in
// client_images.h, so the two have to change together.
const Button STARRED_BUTTONS[] = {
    {16560, "Starred Only", "Starred\nOnly", nullptr, "Show only the starred emails in the folder lists.", 3612},
};
// Mailbox Properties appears here as 16479, for a mailbox picked from a list, and again among the
// mailbox buttons as 16403, for the current one. The second is disabled while no mailbox is
// selected; the first has no such rule.
const Button SPAM_BUTTONS[] = {
    {16439, "Add Curse", "Add\nCurse", nullptr, "Add a word or phrase that marks an email as spam.", 3613},
    {16458, "Add Clause", "Add\nClause", nullptr, "Add a spam clause that scores the emails it matches.", 3614},
    {16504, "Add Trusted Address", "Trusted\nAddress", nullptr, "Add an address whose emails are never taken for spam.", 3615},
    {16552, "Add Trusted Domain", "Trusted\nDomain", nullptr, "Add a domain whose emails are never taken for spam.", 3616},
    {16400, "Create Mailbox", "Create\nMailbox", nullptr, "Create a new mailbox with the mailbox wizard.", 3617},
    {16479, "Mailbox Properties", "Mailbox\nProperties", nullptr, "Edit the properties of a mailbox chosen from a list.", 3618},
};
const Button MAILBOX_BUTTONS[] = {
    {16402, "Create Folder", "Create\nFolder", nullptr, "Create a new folder in the current mailbox.", 3619},
    {16406, "Delete Mailbox", "Delete\nMailbox", nullptr, "Delete the current mailbox with all its folders and emails.", 3620},
    {16484, "Lock/Unlock Mailbox", "Lock\nUnlock", nullptr, "Lock the current mailbox with a password, or unlock it.", 3621},
    {16476, "Move Mailbox Up", "Mailbox\nUp", nullptr, "Move the current mailbox up in the list.", 3622},
    {16477, "Move Mailbox Down", "Mailbox\nDown", nullptr, "Move the current mailbox down in the list.", 3623},
    {16403, "Mailbox Properties", "Mailbox\nProperties", nullptr, "Edit the properties of the current mailbox.", 3624},
    {16409, "Receive", nullptr, nullptr, "Receive new email in the current mailbox.", 3625},
    {16531, "Send", nullptr, nullptr, "Send the email waiting in the current mailbox's Outbox.", 3626},
    {16461, "Templates", nullptr, nullptr, "Edit the current mailbox's templates.", 3627},
};
const Button FOLDER_BUTTONS[] = {
    {16540, "Create Subfolder", "Create\nSubfolder", nullptr, "Create a new folder inside the current folder.", 3628},
    {16408, "Delete Folder", "Delete\nFolder", nullptr, "Delete the current folder with its emails.", 3629},
    {16486, "Empty Folder", "Empty\nFolder", nullptr, "Delete every email in the current folder.", 3630},
    {16490, "Encrypt/Decrypt Folder", "Encrypt\nDecrypt", nullptr, "Encrypt the emails of the current folder, or decrypt them.", 3631},
    {11102, "Open Containing Folder", "Containing\nFolder", nullptr, "Open the current folder's storage folder in the file manager.", 3632},
    {16405, "Folder Properties", "Folder\nProperties", nullptr, "Edit the properties of the current folder.", 3633},
    {16497, "Refresh Folder", "Refresh\nFolder", nullptr, "Read the current folder's email files again.", 3634},
    {16415, "Search Folder", "Search\nFolder", nullptr, "Search the emails of the current folder.", 3635},
    {16460, "Search/Next", "Search\nNext", nullptr, "Find the next email that matches the folder search.", 3636},
    {16511, "Search/Previous", "Search\nPrevious", nullptr, "Find the previous email that matches the folder search.", 3637},
};
// The colour button has a command id of its own, TOOLBAR_COLOUR, and gets a drop-down menu in
// toolbar_catalogue_build. The enabled rules treat it like the Message menu's Color sub-menu.
const Button MESSAGE_BUTTONS[] = {
    {16468, "Ban Sender", "Ban\nSender", nullptr, "Treat every email from the sender of this email as spam.", 3638},
    {TOOLBAR_COLOUR, "Color", nullptr, nullptr, "Give the selected emails a colour in the list.", 3639},
    {16510, "Copy", nullptr, nullptr, "Copy the selected emails to the clipboard.", 3640},
    {16416, "Delete", nullptr, nullptr, "Delete the selected emails.", 3641},
    {16488, "Edit", nullptr, nullptr, "Open the selected email for editing.", 3642},
    {16522, "Find Related Emails", "Related\nEmails", nullptr, "Find the emails of the same conversation.", 3643},
    {16412, "Forward", nullptr, nullptr, "Forward the selected email.", 3644},
    {16493, "Recompose", nullptr, nullptr, "Compose a new email from the selected one.", 3645},
    {16537, "Resend", nullptr, nullptr, "Send the selected sent email again.", 3646},
    {16413, "Redirect", nullptr, nullptr, "Redirect the selected email to another address unchanged.", 3647},
    {16411, "Reply", nullptr, nullptr, "Reply to the sender of the selected email.", 3648},
    {16452, "Reply/All", "Reply\nAll", nullptr, "Reply to the sender and every recipient of the selected email.", 3649},
    {16533, "Report Phishing", "Report\nPhishing", nullptr, "Report the selected email as a phishing attempt.", 3650},
    {16414, "Save To File", "Save To\nFile", nullptr, "Save the selected email to a file.", 3651},
    {16491, "Shred", nullptr, nullptr, "Delete the selected emails beyond recovery.", 3652},
    {16475, "Spam Check", "Spam\nCheck", nullptr, "Check the selected emails for spam again.", 3653},
    {16573, "Speak", nullptr, "Ctrl+Shift+Z", "Read the selected email aloud.", 3654},
    {16322, "Trust Content: All", "Trust\nAll", "F7", "Show all content of the current email.", 3655},
    {16323, "Trust Content: Audio", "Trust\nAudio", nullptr, "Play the audio of the current email.", 3656},
    {16325, "Trust Content: Frames", "Trust\nFrames", nullptr, "Show the frames of the current email.", 3657},
    {16321, "Trust Content: Images", "Trust\nImages", nullptr, "Show the images of the current email.", 3658},
    {16327, "Trust Content: Objects", "Trust\nObjects", nullptr, "Run the objects of the current email.", 3659},
    {16326, "Trust Content: Scripts", "Trust\nScripts", nullptr, "Run the scripts of the current email.", 3660},
    {16324, "Trust Content: Video", "Trust\nVideo", nullptr, "Play the video of the current email.", 3661},
    {16437, "Trust Sender", "Trust\nSender", nullptr, "Add the sender of the selected email to the trusted addresses.", 3662},
    {16464, "Unsubscribe and Delete", "Unsubscribe\nAnd Delete", "Alt+End",
     "Unsubscribe from the mailing list of the selected email and delete it.", 3663},
    {16483, "View Email", "View\nEmail", nullptr, "Show the selected email in a window of its own.", 3664},
};
const Button CONTACT_BUTTONS[] = {
    {16431, "Address Book", "Address\nBook", nullptr, "Show the contacts.", 3665},
    {16444, "Add Contact", "Add\nContact", nullptr, "Add a new contact to the Address Book.", 3666},
    {16445, "Delete Contact", "Delete\nContact", nullptr, "Delete the selected contact.", 3667},
    {16446, "Compose To Contact", "Compose To\nContact", nullptr, "Compose a new email to the selected contact.", 3668},
    {16453, "Add Sender To Contacts", "Add\nSender", nullptr, "Add the sender of the selected email to the contacts.", 3669},
    {16494, "Find Sender In Contacts", "Find\nSender", nullptr, "Show the contact of the selected email's sender.", 3670},
    {16543, "Address Book Password", "Contacts\nPassword", nullptr, "Set or change the Address Book's password.", 3671},
    {16447, "Export Contacts", "Export\nContacts", nullptr, "Export the contacts to a file.", 3672},
    {16448, "Import Contacts", "Import\nContacts", nullptr, "Import contacts from a file.", 3673},
};
// The Snooze tip has a "%d" that is filled with SNOOZE_MINUTES, so the text follows the constant.
const Button TOOL_BUTTONS[] = {
    {16457, "Mass Mail", "Mass\nMail", nullptr, "Send one email to many recipients, each getting a copy of their own.", 3674},
    {16518, "Refresh All Folders", "Refresh\nAll", nullptr,
     "Repopulate the Folder Viewer with all email files that are present in the Local Storage directory.", 3675},
    {16443, "Register As Default Client", "Default\nClient", nullptr, "Make this the system's default email program.", 3676},
    {11182, "Search All", "Search\nAll", "Ctrl+F8", "Search the emails of all folders.", 3677},
    {11173, "Search All/Next", "Search All\nNext", "F8", "Find the next email that matches the search of all folders.", 3678},
    {11090, "Search All/Previous", "Search All\nPrevious", "Shift+F8",
     "Find the previous email that matches the search of all folders.", 3679},
    {16580, "Snooze", nullptr, nullptr, "Block emails from being received for %d minutes.", 3680},
    {16496, "Trash Day", "Trash\nDay", nullptr, "Empty the Trash, Spam, and Quarantine folders in all Mailboxes.", 3681},
    {16520, "Undo Last Deletion", "Undo\nDeletion", nullptr, "Recover the email deleted last.", 3682},
};

// Takes the button count from the array, so each table can grow without a number to update.
template <size_t N> ButtonGroup group(const char* text, const Button (&b)[N]) { return ButtonGroup{text, b, N}; }

// The buttons shown before the user chooses.
bool shown_at_first(int32_t id) { return in_list(id, {16410, 16435, 16434, 16431}); }

} // namespace

// Adds every button the toolbar can show, hidden or not, so that the user has the full list to
// choose from. Captions and buttons go in group by group in the order of the tables, and Help
// comes last, outside the groups.
void toolbar_catalogue_build(ToolbarControl& tb)
{
    const ButtonGroup groups[] = {
        group(nullptr, FILE_BUTTONS),       group(nullptr, COMPOSE_BUTTONS),   group(nullptr, TRANSFER_BUTTONS),
        group(nullptr, STARRED_BUTTONS),    group(nullptr, SPAM_BUTTONS),      group("Mailbox:", MAILBOX_BUTTONS),
        group("Folder:", FOLDER_BUTTONS),   group("Message:", MESSAGE_BUTTONS), group("Contact:", CONTACT_BUTTONS),
        group("Tools:", TOOL_BUTTONS),
    };
    // The first flag hides the item now, the second marks hidden as its default state. They are
    // set together so that a fresh toolbar and its default agree.
    constexpr uint32_t hidden = TOOL_HIDDEN | TOOL_HIDDEN_DEFAULT;
    for (const ButtonGroup& g : groups) {
        // Captions start hidden as well, like the buttons they introduce: none of the four buttons
        // shown at first is in a group with a caption.
        if (g.text)
            (void)tb.text_item_add(g.text, hidden);
        for (size_t i = 0; i < g.count; ++i) {
            const Button& b = g.buttons[i];
            String tip;
            // Two tips hold a placeholder and are formatted with the argument that fits it. The
            // others are copied as they are, so a percent sign in them would stay plain text.
            if (b.id == 11375)
                tip.format(b.tip, program_product_info.product_name);
            else if (b.id == 16580)
                tip.format(b.tip, SNOOZE_MINUTES);
            else
                tip.set(b.tip, int(std::string(b.tip).size()));
            // Compose, Receive All, Send All and Address Book get no hidden flag; the others start
            // out hidden.
            const uint32_t flags = shown_at_first(b.id) ? 0 : hidden;
            const uint32_t item_flags = flags | (b.id == TOOLBAR_COLOUR ? TOOL_ARROW : 0);
            ToolItem* item = tb.button_add(client_toolbar_icon(b.picture), b.id, cstr(tip), b.title, item_flags, b.label,
                                           b.shortcut);
            // A picture that cannot be read leaves the button without one;
            // the catalogue stays whole.
            if (!item)
                item = tb.button_add_ex(0, b.id, cstr(tip), b.title, item_flags, b.label, b.shortcut);
            // The menu is made once, if the item has none yet. It is marked as owned by the item
            // because no other pointer to it is kept here.
            if (b.id == TOOLBAR_COLOUR && item && !item->menu) {
                item->menu = new Menu();
                item->menu_owned = true;
                for (int k = 0; k < MESSAGE_COLOUR_COUNT; ++k) {
                    // Uses the same ids, values and swatches as the Message menu's colours, so one
                    // handler serves a choice made in either place.
                    MenuOption* o = item->menu->command_option_add(MESSAGE_COLOURS[k].name, COMMAND_COLOUR_FIRST + k,
                                                                    MESSAGE_COLOURS[k].colour);
                    o->value = int32_t(MESSAGE_COLOURS[k].colour);
                    if (MESSAGE_COLOURS[k].colour != MESSAGE_COLOUR_NONE)
                        o->swatch = MESSAGE_COLOURS[k].colour;
                }
            }
        }
        tb.group_end();
    }
    const char* help_tip = "Open the help for the main window.";
    // Falls back to a button without a picture, as for the catalogue's other buttons, so that Help
    // is there in either case.
    if (!tb.button_add(client_toolbar_icon(CLIENT_TOOLBAR_HELP_PICTURE), TOOLBAR_CMD_HELP, help_tip, "Help", 0, nullptr,
                       "F1"))
        (void)tb.button_add_ex(0, TOOLBAR_CMD_HELP, help_tip, "Help", 0, nullptr, "F1");
}

// --- The main window as the commands' host ---

namespace {

// Answers the commands' questions about the selection from the main window's tree. Apart from
// command_window and the mailbox lookup's range test, the methods use the window without checking
// it, so this object may be the registered host only while a window is attached.
class MainWindowHost final : public CommandHost {
public:
    MainWindow* window = nullptr;

    WindowBase* command_window() override { return window; }
    MailboxControl* folder_current() override { return window->folder_for_branch(window->tree.selected_get()); }
    Mailbox* mailbox_current() override
    {
        // The current mailbox is derived from the current folder, so it is null both when no
        // folder is selected and when the folder belongs to no mailbox.
        MailboxControl* f = folder_current();
        return f ? f->mailbox : nullptr;
    }
    bool branch_path_select(const char* path) override { return window->tree.path_select(path, 0); }
    bool mailbox_branch_select(int index) override
    {
        const EmailClient& c = email_client();
        // An index from outside may no longer fit the list, so it is tested before the mailbox is
        // fetched. A mailbox without a branch in the tree also gives false.
        if (index < 0 || index >= c.mailboxes.count)
            return false;
        auto* branch = static_cast<TreeControlBranch*>(c.mailbox_at(index)->branch);
        return branch && window->tree.branch_select(branch, 0, TREE_EVENT_PROGRAM);
    }
    void window_update() override
    {
        // The layout comes first, so that the repaint asked for next shows the new positions.
        window->layout();
        window->invalidate();
    }
    bool help_topic_show(const char* topic) override { return window->help_show(window->help_document, topic); }
};

// One object serves the whole process, so one main window at a time can be the host; attaching
// another takes the place of the first.
MainWindowHost g_main_host;

} // namespace

void main_window_commands_attach(MainWindow* window)
{
    if (!window)
        return;
    // Set before the host is registered, because from then on commands may ask it for the
    // selection.
    g_main_host.window = window;
    (void)command_host_set(&g_main_host);
    // The installers run with the host already in place. Each adds the commands of one part, and
    // an entry whose part is not installed has nothing to answer it, so command_enabled would
    // disable it.
    client_commands_install();
    mailbox_commands_install();
    create_mailbox_commands_install();
    common_servers_install();
    folder_commands_install();
    folder_search_install();
    folder_import_install();
    setup_transfer_install();
    trash_day_install();
    contact_reminders_install();
    folder_crypt_install();
}

void main_window_commands_detach(MainWindow* window)
{
    // A window that is not the attached one changes nothing, so closing an older window does not
    // cut off a newer one.
    if (!window || g_main_host.window != window)
        return;
    // The host is withdrawn before its window pointer is cleared, so that no command reaches it
    // with a null window. If another host was registered meanwhile, that one stays. The installed
    // commands stay too.
    if (command_host() == &g_main_host)
        (void)command_host_set(nullptr);
    g_main_host.window = nullptr;
}

} // namespace ostrel
