// The navigation tree's texts and choices.

#include "client/navigation_tree.h"

#include "client/email_client.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/product_info.h"

#include <cstring>

namespace ostrel {

using namespace kx;

// Works out what the navigation tree displays: branch labels with counts, the totals for the title
// and the mailboxes branch, context menus and branch paths. Counts come from one replaceable
// function behind folder_counts, and until folder_counts_set installs one, every folder yields
// empty counts. client_totals walks all mailboxes and their nested folders through it, while
// folder_branch_label is handed its counts by the caller. The menu builders append text and
// command pairs to the caller's menu without clearing it. In the table below the third column
// names the parent branch, and a parent stands before its children.
const FixedBranch FIXED_BRANCHES[FIXED_BRANCH_COUNT] = {
    {"Contacts", "address book", nullptr},
    {"Mailboxes", "mailboxes", nullptr},
    {"Settings", "settings", nullptr},
    {"Spam", "spam settings", "Settings"},
    {"Clauses", "clauses", "Spam"},
    {"Curses", "curses", "Spam"},
    {"Trusted", "trusted", "Spam"},
    {"Incoming Script", "incoming script", "Settings"},
    {"Test", "incoming script test", "Incoming Script"},
};

namespace {

FolderCounts no_counts(const MailboxControl&) { return {}; }
// Never null, because folder_counts calls it without a check.
FolderCountsFn g_counts = no_counts;

// Writes v in decimal at p and returns the end. Every folder's label is
// rebuilt on every idle step, so the labels are put together digit by
// digit rather than through the formatter.
char* put_decimal(char* p, int32_t v)
{
    // Working unsigned lets the lowest int32_t be negated without overflow: -2147483648 becomes
    // 2147483648, whose ten digits just fill the buffer.
    uint32_t u = static_cast<uint32_t>(v);
    if (v < 0) {
        *p++ = '-';
        u = 0u - u;
    }
    char digits[10];
    int n = 0;
    // Digits come out lowest first and are copied in reverse, so 42 is stored as '2', '4' and
    // written as "42". The loop runs at least once, so 0 still gives a digit. No terminator is
    // written.
    do {
        digits[n++] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0);
    while (n > 0)
        *p++ = digits[--n];
    return p;
}

// Unread mail counts only where the folder's label may show it. With show_unread off, a top inbox
// with 2 unread of 10 and a user folder with 3 unread of 5 add 2 to unread and 15 to all. An
// outbox's messages count in both outbox and all.
void add_tree(const MailboxControl& folder, bool show_unread, ClientTotals& t)
{
    const FolderCounts n = folder_counts(folder);
    if (folder_counts_unread(folder, show_unread))
        t.unread += n.unread;
    if (folder.kind == FOLDER_KIND_OUTBOX)
        t.outbox += n.total;
    t.all += n.total;
    for (int i = 0; i < folder.subfolders.count; ++i)
        add_tree(*folder.subfolders.at(i), show_unread, t);
}

void add(BranchMenu& out, const char* text, int32_t command)
{
    BranchMenuEntry e;
    e.text = text;
    e.command = command;
    out.add(e);
}
// A default-constructed entry, with neither text nor command set, stands for the separator line.
void separator(BranchMenu& out) { out.add(BranchMenuEntry{}); }

void search_entries(const BranchMenuState& s, const char* search_text, BranchMenu& out)
{
    add(out, search_text, 16415);
    if (s.search_active) {
        add(out, "Search/next", 16460);
        add(out, "Search/previous", 16511);
    }
}

} // namespace

// Null puts the empty counts back. The old function is returned so that the caller can restore it.
FolderCountsFn folder_counts_set(FolderCountsFn fn)
{
    FolderCountsFn old = g_counts;
    g_counts = fn ? fn : no_counts;
    return old;
}

FolderCounts folder_counts(const MailboxControl& folder) { return g_counts(folder); }

// An inbox without a parent always shows its unread count; any other folder, even one of inbox
// kind further down, depends on show_unread.
bool folder_counts_unread(const MailboxControl& folder, bool show_unread)
{
    return (folder.kind == FOLDER_KIND_INBOX && folder.parent == nullptr) || show_unread;
}

String folder_branch_label(const MailboxControl& folder, const FolderCounts& counts, bool mailbox_locked,
                           bool show_unread)
{
    const bool inbox = folder.kind == FOLDER_KIND_INBOX && folder.parent == nullptr;
    // Only the top inbox carries the lock mark, as its label stands on the mailbox's own branch;
    // other folders keep showing counts.
    if (inbox && mailbox_locked)
        return String::from_cstr(" [locked]");
    // " [unread/total]" or " [total]".
    char text[32];
    // Two numbers of up to 11 characters plus " [", "/" and "]" make 26, which fits in 32.
    char* p = text;
    *p++ = ' ';
    *p++ = '[';
    // The top inbox shows both numbers even at zero, as in " [0/12]". Another folder gets " [3/8]"
    // with unread mail and just " [8]" without.
    if (inbox || (folder_counts_unread(folder, show_unread) && counts.unread > 0)) {
        p = put_decimal(p, counts.unread);
        *p++ = '/';
    }
    p = put_decimal(p, counts.total);
    *p++ = ']';
    String label;
    (void)label.append_bytes(text, static_cast<int>(p - text));
    return label;
}

ClientTotals client_totals(const EmailClient& client, bool show_unread)
{
    ClientTotals t;
    for (int i = 0; i < client.mailboxes.count; ++i) {
        const Mailbox* m = client.mailbox_at(i);
        for (int f = 0; f < m->folders.count; ++f)
            add_tree(*m->folders.at(f), show_unread, t);
    }
    return t;
}

String client_title_text(int32_t unread_total)
{
    return String::from_format("[%d] %s", unread_total, program_product_info.product_name);
}

String mailboxes_branch_label(const ClientTotals& totals)
{
    return String::from_format(" [%d/%d/%d]", totals.unread, totals.outbox, totals.all);
}

bool arrival_announced(int32_t previous_total, int32_t new_total, bool quiet, bool arrival_audio)
{
    // Only a rise from zero counts: 0 to 3 is announced, 3 to 5 is not, so further mail stays
    // silent until the total has been back at 0.
    return previous_total == 0 && !quiet && new_total > 0 && arrival_audio;
}

void mailbox_branch_menu(const BranchMenuState& s, BranchMenu& out)
{
    // Without access to the contents, unlocking is the sole choice. It sends the same command,
    // 16484, as "Lock" below, so the handler has to tell the two apart by the mailbox's state.
    if (s.mailbox_locked || !s.has_pane) {
        add(out, "Unlock\tDbl Clk", 16484);
        separator(out);
        return;
    }
    add(out, "Compose", 16547);
    add(out, "Create folder", 16402);
    add(out, "Delete mailbox", 16406);
    if (s.has_message_list)
        add(out, "Encrypt/decrypt", 16490);
    add(out, "Lock", 16484);
    if (!s.first_mailbox)
        add(out, "Move mailbox up", 16476);
    if (!s.last_mailbox)
        add(out, "Move mailbox down", 16477);
    add(out, "Open containing folder", 11102);
    add(out, "Properties\tDbl click", 16403);
    add(out, "Receive", 16409);
    add(out, "Refresh folder", 16497);
    if (s.has_message_list)
        search_entries(s, "Search inbox", out);
    if (s.outbox_has_list)
        add(out, "Send all", 16531);
    separator(out);
}

void folder_branch_menu(int32_t kind, const BranchMenuState& s, BranchMenu& out)
{
    if (kind != FOLDER_KIND_INBOX)
        add(out, "Create subfolder", 16540);
    // Relies on the order of the kind values: every kind from FOLDER_KIND_USER upward can be
    // deleted, so a new built-in kind must be numbered below it.
    if (kind >= FOLDER_KIND_USER)
        add(out, "Delete folder", 16408);
    if (s.has_message_list) {
        add(out, "Empty folder", 16486);
        add(out, "Encrypt/decrypt", 16490);
    }
    add(out, "Move folder up", 16554);
    add(out, "Move folder down", 16555);
    add(out, "Open containing folder", 11102);
    add(out, "Properties\tDbl click", 16405);
    add(out, "Refresh folder", 16497);
    if (s.has_message_list)
        search_entries(s, "Search folder", out);
    if (kind == FOLDER_KIND_OUTBOX)
        add(out, "Send all", 16531);
    separator(out);
}

// The name is compared exactly, case included, with the branch names of FIXED_BRANCHES. Null or a
// branch without entries leaves the menu untouched, without even a separator.
void fixed_branch_menu(const char* name, BranchMenu& out)
{
    struct Entry {
        const char* branch;
        const char* text;
        int32_t command;
    };
    static const Entry entries[] = {
        {"Clauses", "Add spam clause", 16458},   {"Curses", "Add curse", 16439},
        {"Trusted", "Add trusted address", 16504}, {"Trusted", "Add trusted domain", 16552},
        {"Mailboxes", "Create mailbox", 16400},   {"Contacts", "Add contact", 16444},
        {"Contacts", "Export contacts", 16447},   {"Contacts", "Import contacts", 16448},
        {"Settings", "Save settings", 11375},
    };
    bool any = false;
    for (const Entry& e : entries)
        if (name && std::strcmp(e.branch, name) == 0) {
            add(out, e.text, e.command);
            any = true;
        }
    if (any)
        separator(out);
}

bool branch_select_opens_properties(int32_t reason, bool under_mailboxes)
{
    return under_mailboxes && reason == SELECT_REASON_DOUBLE_CLICK;
}

String folder_branch_path(const MailboxControl& folder)
{
    // The inbox stands on the mailbox's own branch; every other folder
    // hangs below it.
    String path;
    // Built from the folder upward, each parent put in front: for B inside A in mailbox Home the
    // path grows from "\B" to "\A\B", then becomes "\Mailboxes\Home\A\B". A top inbox adds no part
    // of its own, so its path is "\Mailboxes\Home".
    for (const MailboxControl* f = &folder; f; f = f->parent) {
        if (f->parent == nullptr && f->kind == FOLDER_KIND_INBOX)
            break;
        path = String::from_format("\\%s%s", f->name.data ? f->name.data : "", path.data ? path.data : "");
    }
    const char* mailbox = folder.mailbox && folder.mailbox->name.data ? folder.mailbox->name.data : "";
    return String::from_format("\\Mailboxes\\%s%s", mailbox, path.data ? path.data : "");
}

} // namespace ostrel
