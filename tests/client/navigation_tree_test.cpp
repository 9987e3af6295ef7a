/*
 * Checks the text, totals and menus that the navigation tree shows for mailboxes, folders and
 * fixed branches, by comparing whole rendered strings with literals. Counts don't come from real
 * messages: the fixture installs a callback that looks them up in a shared map, so a test fills
 * the map before asking for client totals. Label, arrival and menu tests instead pass their values
 * straight in, mostly from case tables. Menus are flattened to one string, so a changed entry,
 * order or command number fails the comparison.
 */
#include "client/navigation_tree.h"

#include "client/email_client.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/product_info.h"

#include "tests/core/support/string_test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace kx;
using namespace ostrel;
using string_test::make;
using string_test::text;

namespace {

// Counts by folder name, as the folder panes would report them.
std::map<std::string, FolderCounts> g_counts;
// The lookup uses the name alone, so folders with the same name in different mailboxes report the
// same counts. A name missing from the map gives value-initialised counts, which lets a test list
// only the folders it cares about.
FolderCounts counts_by_name(const MailboxControl& f)
{
    auto it = g_counts.find(text(f.name));
    return it == g_counts.end() ? FolderCounts{} : it->second;
}

class NavigationTree : public ::testing::Test {
protected:
    EmailClient client;
    // Holds the callback that was installed before the test, as returned by folder_counts_set, so
    // that TearDown can put it back and later tests don't inherit this one.
    FolderCountsFn saved = nullptr;
    void SetUp() override
    {
        // The map outlives each fixture object, so it is emptied here to keep one test's counts
        // out of the next.
        g_counts.clear();
        saved = folder_counts_set(counts_by_name);
    }
    void TearDown() override { folder_counts_set(saved); }

    // Adds the stock folders as well, because the tests reach them by position: 0 is the inbox, 1
    // the outbox and 2 the trash.
    Mailbox* mailbox(const char* name)
    {
        Mailbox* m = client.mailbox_add_by_name(make(name));
        m->stock_folders_add();
        return m;
    }
};

std::string app() { return program_product_info.product_name; }

TEST_F(NavigationTree, FixedBranchesInOrder)
{
    std::string names;
    // A top-level branch has a null parent, written as nothing between "<" and ":". The expected
    // order puts a parent ahead of its children, for example Settings, then Spam, then Clauses.
    for (const FixedBranch& b : FIXED_BRANCHES)
        names += std::string(b.name) + "<" + (b.parent ? b.parent : "") + ":" + b.help_topic + ";";
    EXPECT_EQ(names, "Contacts<:address book;Mailboxes<:mailboxes;Settings<:settings;Spam<Settings:spam settings;"
                     "Clauses<Spam:clauses;Curses<Spam:curses;Trusted<Spam:trusted;"
                     "Incoming Script<Settings:incoming script;Test<Incoming Script:incoming script test;");
}

TEST_F(NavigationTree, NoMailboxesCountZero)
{
    const ClientTotals t = client_totals(client, false);
    EXPECT_EQ(text(client_title_text(t.unread)), "[0] " + app());
    EXPECT_EQ(text(mailboxes_branch_label(t)), " [0/0/0]");
}

TEST_F(NavigationTree, LabelsWithCounts)
{
    Mailbox* m = mailbox("Home");
    MailboxControl* inbox = m->folders.at(0);
    MailboxControl* outbox = m->folders.at(1);
    struct Case {
        const char* name;
        MailboxControl* folder;
        FolderCounts counts;
        bool locked, show_unread;
        const char* want;
    };
    // The inbox shows unread/total even at zero, and the lock replaces its counts with a word.
    // Another folder shows only its total unless unread display is on and something is unread, so
    // {1, 3} gives [3] or [1/3], and {0, 3} gives [3] either way. The lock leaves that label
    // alone.
    const Case cases[] = {
        {"inbox", inbox, {2, 5}, false, false, " [2/5]"},
        {"empty inbox", inbox, {0, 0}, false, false, " [0/0]"},
        {"locked", inbox, {2, 5}, true, false, " [locked]"},
        {"other folder, unread hidden", outbox, {1, 3}, false, false, " [3]"},
        {"other folder, unread shown", outbox, {1, 3}, false, true, " [1/3]"},
        {"other folder, none unread", outbox, {0, 3}, false, true, " [3]"},
        {"other folder of a locked mailbox", outbox, {0, 4}, true, false, " [4]"},
        {"every digit", inbox, {1234567890, 2147483647}, false, false, " [1234567890/2147483647]"},
        {"ten and a hundred", outbox, {10, 100}, false, true, " [10/100]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(folder_branch_label(*c.folder, c.counts, c.locked, c.show_unread)), c.want) << c.name;
}

TEST_F(NavigationTree, TotalsOverMailboxesAndSubfolders)
{
    Mailbox* a = mailbox("A");
    Mailbox* b = mailbox("B");
    String sub = make("Sub");
    MailboxControl* user = a->folder_add(sub);
    ASSERT_NE(user, nullptr);
    // Each pair is unread, then total. Sub exists only in mailbox A, so its counts enter the sums
    // once, while the stock folders' enter twice.
    g_counts = {{"Inbox", {3, 10}}, {"Outbox", {1, 2}}, {"Sub", {4, 6}}, {"Trash", {0, 1}}};
    // Both mailboxes have stock folders of the same names.
    const ClientTotals hidden = client_totals(client, false);
    // With the flag off, only inbox unread counts: 2 * 3 = 6. The outbox figure is its total, 2 *
    // 2 = 4, not its unread count.
    EXPECT_EQ(hidden.unread, 6);
    EXPECT_EQ(hidden.outbox, 4);
    EXPECT_EQ(hidden.all, 2 * (10 + 2 + 1) + 6);
    const ClientTotals shown = client_totals(client, true);
    // With the flag on, the outboxes add 2 * 1 and Sub adds 4 to the inboxes' 6, making 12. Trash
    // has none unread. The label then reads unread/outbox/all.
    EXPECT_EQ(shown.unread, 6 + 2 + 4);
    EXPECT_EQ(text(mailboxes_branch_label(shown)), " [12/4/32]");
    EXPECT_EQ(text(client_title_text(shown.unread)), "[12] " + app());
    (void)b;
}

TEST_F(NavigationTree, ArrivalOnlyOnTheStepFromZero)
{
    struct Case {
        int32_t before, after;
        bool quiet, audio, want;
    };
    // An arrival is announced only when the count goes from exactly 0 to above 0, with quiet off
    // and audio on. A previous count of -1 doesn't qualify, nor does growth from 1 to 2.
    const Case cases[] = {
        {0, 1, false, true, true},   {1, 2, false, true, false}, {0, 0, false, true, false},
        {0, 3, true, true, false},   {0, 3, false, false, false}, {-1, 3, false, true, false},
        {5, 0, false, true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(arrival_announced(c.before, c.after, c.quiet, c.audio), c.want)
            << c.before << "->" << c.after << " quiet " << c.quiet << " audio " << c.audio;
}

std::string menu_text(const BranchMenu& m)
{
    // An entry with null text is a separator and becomes "-;", so its position is checked too.
    std::string s;
    for (int i = 0; i < m.count; ++i) {
        const BranchMenuEntry* e = m.at(i);
        s += e->text ? std::string(e->text) + "=" + std::to_string(e->command) + ";" : "-;";
    }
    return s;
}

TEST_F(NavigationTree, MailboxMenus)
{
    struct Case {
        const char* name;
        BranchMenuState state;
        const char* want;
    };
    BranchMenuState first;
    first.first_mailbox = true;
    BranchMenuState last;
    last.last_mailbox = true;
    last.search_active = true;
    BranchMenuState locked;
    locked.mailbox_locked = true;
    BranchMenuState bare;
    bare.has_message_list = false;
    bare.outbox_has_list = false;
    bare.first_mailbox = bare.last_mailbox = true;
    // The first mailbox can't move up and the last can't move down, so a sole mailbox offers
    // neither. Without lists, the encrypt, search and send entries go. A locked mailbox keeps a
    // single entry, Unlock, which carries the same command number as Lock.
    const Case cases[] = {
        {"first", first,
         "Compose=16547;Create folder=16402;Delete mailbox=16406;Encrypt/decrypt=16490;Lock=16484;"
         "Move mailbox down=16477;Open containing folder=11102;Properties\tDbl click=16403;Receive=16409;"
         "Refresh folder=16497;Search inbox=16415;Send all=16531;-;"},
        {"last, searching", last,
         "Compose=16547;Create folder=16402;Delete mailbox=16406;Encrypt/decrypt=16490;Lock=16484;"
         "Move mailbox up=16476;Open containing folder=11102;Properties\tDbl click=16403;Receive=16409;"
         "Refresh folder=16497;Search inbox=16415;Search/next=16460;Search/previous=16511;Send all=16531;-;"},
        {"locked", locked, "Unlock\tDbl Clk=16484;-;"},
        {"no lists, only mailbox", bare,
         "Compose=16547;Create folder=16402;Delete mailbox=16406;Lock=16484;Open containing folder=11102;"
         "Properties\tDbl click=16403;Receive=16409;Refresh folder=16497;-;"},
    };
    for (const Case& c : cases) {
        BranchMenu m;
        mailbox_branch_menu(c.state, m);
        EXPECT_EQ(menu_text(m), c.want) << c.name;
    }
}

TEST_F(NavigationTree, FolderAndFixedMenus)
{
    BranchMenuState s;
    struct Case {
        int32_t kind;
        const char* want;
    };
    // The state is the same default for these rows, so the differences come from the kind: 1 adds
    // Create subfolder and Send all to what 0 has, and 6 adds Create subfolder and Delete folder.
    const Case cases[] = {
        {0, "Empty folder=16486;Encrypt/decrypt=16490;Move folder up=16554;Move folder down=16555;"
            "Open containing folder=11102;Properties\tDbl click=16405;Refresh folder=16497;Search folder=16415;-;"},
        {1, "Create subfolder=16540;Empty folder=16486;Encrypt/decrypt=16490;Move folder up=16554;"
            "Move folder down=16555;Open containing folder=11102;Properties\tDbl click=16405;Refresh folder=16497;"
            "Search folder=16415;Send all=16531;-;"},
        {6, "Create subfolder=16540;Delete folder=16408;Empty folder=16486;Encrypt/decrypt=16490;"
            "Move folder up=16554;Move folder down=16555;Open containing folder=11102;"
            "Properties\tDbl click=16405;Refresh folder=16497;Search folder=16415;-;"},
    };
    for (const Case& c : cases) {
        BranchMenu m;
        folder_branch_menu(c.kind, s, m);
        EXPECT_EQ(menu_text(m), c.want) << c.kind;
    }
    // Spam has no commands, and its menu stays wholly empty, without even the closing separator.
    const std::pair<const char*, const char*> fixed[] = {
        {"Mailboxes", "Create mailbox=16400;-;"},
        {"Contacts", "Add contact=16444;Export contacts=16447;Import contacts=16448;-;"},
        {"Settings", "Save settings=11375;-;"},
        {"Trusted", "Add trusted address=16504;Add trusted domain=16552;-;"},
        {"Spam", ""},
    };
    for (const auto& f : fixed) {
        BranchMenu m;
        fixed_branch_menu(f.first, m);
        EXPECT_EQ(menu_text(m), f.second) << f.first;
    }
}

TEST_F(NavigationTree, DoubleClickOnAFolderOpensItsProperties)
{
    EXPECT_TRUE(branch_select_opens_properties(SELECT_REASON_DOUBLE_CLICK, true));
    EXPECT_FALSE(branch_select_opens_properties(SELECT_REASON_DOUBLE_CLICK, false));
    EXPECT_FALSE(branch_select_opens_properties(1, true));
    // The same number stands behind Properties in the folder menus above, so a double click and
    // the menu entry must stay on one command.
    EXPECT_EQ(COMMAND_FOLDER_PROPERTIES, 16405);
}

TEST_F(NavigationTree, BranchPaths)
{
    Mailbox* m = mailbox("日本語の箱");
    String name = make("Projects");
    MailboxControl* user = m->folder_add(name);
    // Stops the test here on a null folder, since it is dereferenced below.
    ASSERT_NE(user, nullptr);
    // The inbox has no path part of its own: it resolves to the mailbox branch, while other
    // folders append their name. The Japanese mailbox name checks that non-ASCII text survives the
    // joining.
    EXPECT_EQ(text(folder_branch_path(*m->folders.at(0))), "\\Mailboxes\\日本語の箱");
    EXPECT_EQ(text(folder_branch_path(*m->folders.at(2))), "\\Mailboxes\\日本語の箱\\Trash");
    EXPECT_EQ(text(folder_branch_path(*user)), "\\Mailboxes\\日本語の箱\\Projects");
}

} // namespace
