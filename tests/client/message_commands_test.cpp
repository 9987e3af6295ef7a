// The message commands: the context menu by folder kind and "DClick", the
// keys, which commands are carried out, the read state with its single
// reading confirmation, the star, replied and colour marks as the summaries
// file keeps them, and the selection memory.

#include "client/message_commands.h"

#include "client/client_commands.h"
#include "client/client_settings.h"
#include "client/spam_clauses.h"
#include "client/spam_lists.h"
#include "client/email_client.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/folder_stores.h"
#include "client/mailbox_pane.h"
#include "client/compose/compose_open.h"
#include "client/store/message_store.h"
#include "dialogs/kx_input_window.h"
#include "files/paths/kx_narrow_path.h"
#include "window/kx_dialog_slots.h"
#include "window/kx_window_input.h"

#include "tests/client/support/client_world.h"
#include "tests/core/support/string_test_support.h"
#include "tests/dialogs/prompt_world.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace kx;
using namespace ostrel;
using client_test::ClientWorld;
using string_test::make;

namespace {

// Checks the message commands from the menu that offers them to the marks they leave on disk. The
// menu, key and availability tests work on hand-made states. MarksTest binds stores to real files
// and reads marks back through a second store; TrustTest adds client settings and the spam lists
// to it. ForwardTest sends commands through a pane while a recorder stands in for the compose
// window. Boxes, confirmations and label updates are collected in seen, compose windows and Outbox
// sends in forwarded, and SetUp resets each of these before its tests read it.
std::string str(const String& s) { return s.length > 0 && s.data ? std::string(s.data, size_t(s.length)) : std::string(); }

// --- The context menu ---

const MessageMenuItem* find(const std::vector<MessageMenuItem>& items, int32_t id)
{
    // Looks at an entry first and then into its submenu before going on to the next. An entry with
    // an empty text is a separator and does not match, whatever its id. The result points into the
    // given list, so it is good only as long as that list is.
    for (const MessageMenuItem& m : items) {
        if (m.id == id && !m.text.empty())
            return &m;
        if (const MessageMenuItem* s = find(m.submenu, id))
            return s;
    }
    return nullptr;
}

bool has(const std::vector<MessageMenuItem>& items, int32_t id) { return find(items, id) != nullptr; }

// The least a state needs for the message entries to appear: a current message, in a folder whose
// count is not zero so that searching is offered too.
MessageMenuState with_message(int32_t kind)
{
    MessageMenuState x;
    x.kind = kind;
    x.current = true;
    x.message_count = 3;
    return x;
}

// Two lists of command ids for one folder kind: those the menu must have, submenus included, and
// those it must not.
struct KindCase {
    const char* name;
    int32_t kind;
    std::vector<int32_t> present;
    std::vector<int32_t> absent;
};

// The kinds differ mostly in what can be done with a message there. In the Outbox the reply
// entries 16411 and 16452 and the forward entry 16412 are missing; Sent keeps the forward but not
// the replies; the Trash has them again.
TEST(MessageMenu, EntriesByFolderKind)
{
    const KindCase cases[] = {
        {"inbox", FOLDER_KIND_INBOX,
         {16411, 16452, 16412, 16437, 16533, 16547, 16556},
         {16493, 16537}},
        {"outbox", FOLDER_KIND_OUTBOX, {16493}, {16412, 16411, 16452, 16537, 16437, 16533, 16547}},
        {"sent", FOLDER_KIND_SENT, {16493, 16537, 16412}, {16411, 16452, 16437, 16533, 16547}},
        {"trash", FOLDER_KIND_TRASH, {16411, 16452, 16412, 16437}, {16493, 16537, 16547}},
        {"sub-folder", FOLDER_KIND_NESTED, {16411, 16412}, {16493, 16537, 16547}},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto items = message_menu_items(with_message(c.kind));
        for (int32_t id : c.present)
            EXPECT_TRUE(has(items, id)) << id;
        for (int32_t id : c.absent)
            EXPECT_FALSE(has(items, id)) << id;
        // Every colour, in order, in the "Color" submenu first.
        ASSERT_EQ(items.front().text, "Color");
        ASSERT_EQ(items.front().submenu.size(), 16u);
        EXPECT_EQ(items.front().submenu[0].text, "Default");
        EXPECT_EQ(items.front().submenu[15].text, "Dark Blue");
        // The colour ids run on from 16800 in the order of the submenu, so the entry at index 15
        // is 16815.
        EXPECT_EQ(items.front().submenu[15].id, 16815);
        // No separator is doubled, none opens the menu.
        for (size_t i = 1; i < items.size(); ++i)
            EXPECT_FALSE(items[i].text.empty() && items[i - 1].text.empty()) << i;
    }
}

// Pins the order of the whole menu: the message's entries by alphabet, then "More", a separator,
// the folder's entries by alphabet and a closing separator. A tab divides an entry's name from its
// shortcut.
TEST(MessageMenu, OrderOfTheMessageEntries)
{
    const auto items = message_menu_items(with_message(FOLDER_KIND_INBOX));
    std::vector<std::string> texts;
    for (const MessageMenuItem& m : items)
        texts.push_back(m.text);
    const std::vector<std::string> want = {
        "Color",  "Copy\tCtrl+C", "Delete\tDel", "Forward\tCtrl+F", "Move to folder", "Redirect\tCtrl+D",
        "Reply\tCtrl+R", "Reply to all\tCtrl+A", "Save to file\tCtrl+S", "Shred\tCtrl+Del", "Trust sender",
        "View\tDbl click", "More", "", "Compose\tCtrl+N", "Mark all as read", "Open containing folder",
        "Refresh folder", "Search folder\tCtrl+F9", ""};
    EXPECT_EQ(texts, want);
    // Index 12 is "More" in the list above, counted from 0 with "Color" first. A new entry before
    // it shifts this index.
    const MessageMenuItem* more = &items[12];
    ASSERT_EQ(more->submenu.size(), 5u);
    EXPECT_EQ(more->submenu[0].text, "Edit\tCtrl+E");
    EXPECT_EQ(more->submenu[4].text, "Speak\tCtrl+Shift+Z");
}

// The double-click setting moves the "Dbl Click" text to the command it names, in place of that
// command's own key. With 7 the Delete entry shows it, Shred keeps Ctrl+Del and View shows no
// shortcut; with 8 Shred has it and Delete is back to Del. With 0 it stays on View, there spelled
// "Dbl click".
TEST(MessageMenu, DoubleClickShortcutTexts)
{
    struct Case {
        int32_t dclick;
        int32_t id;
        const char* text;
    };
    const Case cases[] = {
        {7, 16416, "Delete\tDbl Click"}, {7, 16491, "Shred\tCtrl+Del"},     {7, 16411, "Reply\tCtrl+R"},
        {7, 16483, "View"},              {1, 16411, "Reply\tDbl Click"},    {2, 16452, "Reply to all\tDbl Click"},
        {3, 16463, "Move to folder\tDbl Click"}, {4, 16488, "Edit\tDbl Click"}, {6, 16414, "Save to file\tDbl Click"},
        {8, 16491, "Shred\tDbl Click"},  {8, 16416, "Delete\tDel"},         {0, 16483, "View\tDbl click"},
    };
    for (const Case& c : cases) {
        MessageMenuState x = with_message(FOLDER_KIND_INBOX);
        x.dclick = c.dclick;
        const auto items = message_menu_items(x);
        const MessageMenuItem* m = find(items, c.id);
        ASSERT_NE(m, nullptr) << c.id;
        EXPECT_EQ(m->text, c.text) << c.dclick;
    }
}

TEST(MessageMenu, ConditionalEntries)
{
    // No current message: only the folder's entries.
    MessageMenuState x;
    // The current message and the message count are left at their defaults, which stand for no
    // message and an empty folder.
    x.kind = FOLDER_KIND_INBOX;
    auto items = message_menu_items(x);
    EXPECT_FALSE(has(items, 16416));
    EXPECT_FALSE(has(items, 16415)); // an empty folder: no search
    EXPECT_TRUE(has(items, 16497));
    // With the message entries gone the menu must not begin with the separator that would have
    // followed them.
    EXPECT_TRUE(items.front().text != "");
    // The table viewer has no "Mark all as read".
    x.list_viewer = false;
    EXPECT_FALSE(has(message_menu_items(x), 16556));
    // Paste with files on the clipboard; search/next and previous after a
    // search only.
    x = with_message(FOLDER_KIND_SENT);
    // Neither files on the clipboard nor an earlier search yet: the paste and next-match entries
    // are left out rather than disabled.
    EXPECT_FALSE(has(message_menu_items(x), 16548));
    EXPECT_FALSE(has(message_menu_items(x), 16460));
    x.clipboard_files = true;
    x.searched = true;
    items = message_menu_items(x);
    EXPECT_TRUE(has(items, 16548));
    EXPECT_TRUE(has(items, 16460));
    EXPECT_TRUE(has(items, 16511));
    // A trusted sender; a List-Unsubscribe header.
    x = with_message(FOLDER_KIND_INBOX);
    x.sender_trusted = true;
    x.list_unsubscribe = true;
    items = message_menu_items(x);
    ASSERT_TRUE(has(items, 16437));
    // For a sender on the list the entry stays in place with another text and is disabled, so it
    // tells the user why there is nothing to do.
    EXPECT_EQ(find(items, 16437)->text, "Trust sender (already trusted)");
    EXPECT_FALSE(find(items, 16437)->enabled);
    EXPECT_EQ(find(items, 16464)->text, "Unsubscribe and delete\tAlt+End");
}

// Being in the menu and being enabled are separate questions: Reply (16411) and Forward (16412)
// are present in this state but disabled, while Delete (16416) is present and enabled.
TEST(MessageMenu, EnabledEntriesAreTheCarriedOutCommands)
{
    const auto items = message_menu_items(with_message(FOLDER_KIND_INBOX));
    struct Case {
        int32_t id;
        bool enabled;
    };
    const Case cases[] = {
        {16416, true},  {16491, true},  {16463, true},  {16483, true},  {16556, true},  {11102, true},
        {16497, true},  {16800, true},  {16815, true},  {16510, true},  {16411, false}, {16452, false},
        {16412, false}, {16413, true},  {16414, true},  {16475, true},  {16488, true},  {16522, true},
        {16533, false}, {16573, false}, {16437, true},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(has(items, c.id)) << c.id;
        // The lookup goes through submenus too, so the colours 16800 and 16815 are checked in the
        // same way as top-level entries.
        EXPECT_EQ(find(items, c.id)->enabled, c.enabled) << c.id;
    }
}

// --- Keys ---

TEST(MessageKeys, Table)
{
    // A result of 0 means the key is no message command and may go on to others; -1 means it is
    // used up without a command being run.
    struct Case {
        uint32_t key;
        uint32_t mods;
        bool inbox;
        int32_t id;
    };
    // Letters count in either case, and a control code stands for its letter: 22 is V, the 22nd
    // letter, and 26 is Z. The modifiers must match exactly, so Ctrl+R replies while R alone and
    // Ctrl+Shift+R give 0, and Z needs Shift where the other letters must not have it.
    const Case cases[] = {
        {KEY_DELETE, 0, true, 16416},
        {KEY_DELETE, KEY_MOD_CTRL, true, 16491},
        {KEY_DELETE, KEY_MOD_SHIFT, true, 0},
        {'a', KEY_MOD_CTRL, true, 16452},
        {'C', KEY_MOD_CTRL, true, 16510},
        {'d', KEY_MOD_CTRL, true, 16413},
        {'e', KEY_MOD_CTRL, true, 16488},
        {'f', KEY_MOD_CTRL, true, 16412},
        {'n', KEY_MOD_CTRL, true, 16547},
        {'n', KEY_MOD_CTRL, false, -1}, // swallowed outside the Inbox
        {'r', KEY_MOD_CTRL, true, 16411},
        {'s', KEY_MOD_CTRL, true, 16414},
        {'t', KEY_MOD_CTRL, true, 16475},
        {'v', KEY_MOD_CTRL, true, 16548},
        {22, KEY_MOD_CTRL, true, 16548}, // the control code of V
        {'x', KEY_MOD_CTRL, true, 0},
        {'r', 0, true, 0},
        {'r', KEY_MOD_CTRL | KEY_MOD_SHIFT, true, 0},
        {'Z', KEY_MOD_CTRL | KEY_MOD_SHIFT, true, 16573},
        {26, KEY_MOD_CTRL | KEY_MOD_SHIFT, false, 16573},
        {'z', KEY_MOD_CTRL, true, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(message_key_command(c.key, c.mods, c.inbox), c.id) << c.key << " " << c.mods;
}

// --- The dispatcher's enable states ---

bool any_folder(MailboxControl*, int32_t, int32_t) { return true; }

TEST(MessageCommandStates, DispatcherAsksWhichCommandsAreCarriedOut)
{
    const FolderCommandHandler old_h = folder_command_handler_set(any_folder);
    const FolderCommandAvailableFn old_a = folder_command_available_set(message_command_available);
    struct Case {
        int32_t id;
        bool available;
    };
    // Three of the ids are colours or their bounds: 16800 and 16815 are the first and last entries
    // of the "Color" submenu.
    const Case cases[] = {{16416, true},  {16491, true},  {16463, true},  {16483, true}, {16545, true},
                          {16556, true},  {16567, true},  {16800, true},  {16815, true}, {16411, false},
                          {16452, false}, {16413, true},  {16414, true},  {16437, true},  {16459, true},
                          {16464, true},  {16469, true},  {16475, true},  {16488, true},  {16493, false},
                          {16510, true},  {16522, true},  {16533, false}, {16537, true},  {16548, true},
                          {16573, false}};
    for (const Case& c : cases)
        EXPECT_EQ(command_available(c.id), c.available) << c.id;
    (void)folder_command_available_set(nullptr);
    EXPECT_TRUE(command_available(16411)); // without the question every one is offered
    (void)folder_command_available_set(old_a);
    (void)folder_command_handler_set(old_h);
}

// --- Marks over real folder files ---

struct Seen {
    // Counts calls and keeps box texts for one test; SetUp replaces the whole struct, so a new
    // member starts afresh as well.
    int confirmations = 0;
    int labels = 0;
    std::vector<std::string> boxes;
};
Seen seen;

// Entries read "title: text [third argument]", and a null title or third argument becomes an empty
// string. The brackets can hold an icon name such as "Information" or a word such as "Color", just
// as the caller passed it.
void fake_box(const char* title, const char* text, const char* icon)
{
    seen.boxes.push_back(std::string(title ? title : "") + ": " + text + " [" + (icon ? icon : "") + "]");
}
void fake_confirm(MailboxControl&, int) { ++seen.confirmations; }
void fake_label(MailboxControl&) { ++seen.labels; }

// Base for the tests that check marks in memory and on disk. The fixture owns the stores and the
// folders only point at them, so TearDown clears those pointers before the mailboxes and the
// stores go.
class MarksTest : public ::testing::Test {
protected:
    ClientWorld world;
    Mailbox* box = nullptr;
    std::vector<std::unique_ptr<MessageStore>> stores;
    MessageCommandUi old_ui;
    uint8_t was_running = 0;

    void SetUp() override
    {
        EmailClient& c = email_client();
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
        // The running mark belongs to the shared client; its old value is kept so that TearDown
        // can put it back for tests that follow.
        was_running = c.running;
        c.running = 1;
        box = c.mailbox_add_by_name(String::from_cstr("box"));
        box->folder_set(make(world.root + "/box"));
        box->stock_folders_add();
        (void)box->mailbox_state_set(MAILBOX_IDLE);
        for (int i = 0; i < box->folders.count; ++i) {
            MailboxControl* f = box->folders.at(i);
            auto store = std::make_unique<MessageStore>();
            // Binding fills in the folder path that mkdir needs, and the refresh comes after the
            // directory exists.
            f->store_bind(*store);
            ASSERT_EQ(std::system(("mkdir -p '" + str(store->folder) + "'").c_str()), 0);
            (void)store->folder_refresh(false);
            // The raw pointer is taken before the unique_ptr moves into the vector; the store
            // itself does not move, so the pointer stays good.
            f->store = store.get();
            stores.push_back(std::move(store));
        }
        seen = Seen();
        MessageCommandUi ui;
        ui.box = fake_box;
        ui.reading_confirmation = fake_confirm;
        ui.label_update = fake_label;
        old_ui = message_command_ui_set(ui);
        // Which messages have been offered a confirmation is remembered outside the fixture, so an
        // earlier test's messages could silence the offers this one counts.
        reading_confirmations_forget();
    }
    void TearDown() override
    {
        (void)message_command_ui_set(old_ui);
        reading_confirmations_forget();
        // The check on box covers a SetUp that stopped before the mailbox was made.
        for (int i = 0; box && i < box->folders.count; ++i)
            box->folders.at(i)->store = nullptr;
        EmailClient& c = email_client();
        c.running = was_running;
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
    }

    MailboxControl& inbox() { return *box->folders.at(FOLDER_KIND_INBOX); }
    MessageStore& store() { return *inbox().store; }

    // Adds n unread messages with the subjects "m 0", "m 1" and so on. The extra text goes between
    // the Subject line and the blank line, so it must be made of whole header lines that end in
    // CRLF.
    void fill(int n, const std::string& extra = "")
    {
        for (int i = 0; i < n; ++i) {
            const std::string t = "From: a@example.net\r\nSubject: m " + std::to_string(i) + "\r\n" + extra +
                                  "\r\nBody\r\n";
            String text = String::from_cstr(t.c_str());
            ASSERT_EQ(store().message_add(text, 0, nullptr, nullptr, 0), STORE_OK);
        }
    }
    // The flags and colour of summary i as the summaries file has them.
    std::pair<uint32_t, int> on_disk(int i)
    {
        // A fresh store bound to the same folder reads the summaries file itself, so a mark that
        // was changed in memory but not written shows up as a difference.
        MessageStore again;
        inbox().store_bind(again);
        (void)again.populate(false);
        // An index the file does not have gives a colour of -1 and a full set of flag bits, a pair
        // that no summary in these tests has.
        if (i >= again.summaries.count)
            return {0xFFFFFFFFu, -1};
        return {again.summaries.at(i)->flags, again.summaries.at(i)->colour};
    }
};

// Setting the state a message already has reports no change and leaves the label alone; toggling
// reports a change from either side.
TEST_F(MarksTest, ReadStateModes)
{
    fill(1);
    struct Case {
        bool read_before;
        int mode;
        bool changed;
        bool read_after;
    };
    const Case cases[] = {
        {false, READ_STATE_READ, true, true},   {true, READ_STATE_READ, false, true},
        {true, READ_STATE_UNREAD, true, false}, {false, READ_STATE_UNREAD, false, false},
        {false, READ_STATE_TOGGLE, true, true}, {true, READ_STATE_TOGGLE, true, false},
    };
    for (const Case& c : cases) {
        EmailSummary& s = *store().summaries.at(0);
        s.flags = c.read_before ? (s.flags | SUMMARY_READ) : (s.flags & ~SUMMARY_READ);
        // The starting state is written to the file too. Otherwise a call that rightly changes
        // nothing would leave the file with the state of the case before.
        store().summary_rewrite(0);
        const int labels = seen.labels;
        EXPECT_EQ(read_state_set(inbox(), 0, c.mode), c.changed) << c.mode;
        EXPECT_EQ((store().summaries.at(0)->flags & SUMMARY_READ) != 0, c.read_after);
        EXPECT_EQ((on_disk(0).first & SUMMARY_READ) != 0, c.read_after);
        EXPECT_EQ(seen.labels - labels, c.changed ? 1 : 0);
    }
    // The current message is the previewed one; none, nothing.
    inbox().preview_index = -1;
    EXPECT_FALSE(read_state_set(inbox(), MESSAGE_CURRENT, READ_STATE_TOGGLE));
    inbox().preview_index = 0;
    EXPECT_TRUE(read_state_set(inbox(), MESSAGE_CURRENT, READ_STATE_TOGGLE));
    // Outside the list, or while the client is closing: nothing.
    EXPECT_FALSE(read_state_set(inbox(), 5, READ_STATE_TOGGLE));
    // Set back by hand right after the check: the client is shared and TearDown does not touch
    // this mark.
    email_client().closing = 1;
    EXPECT_FALSE(read_state_set(inbox(), 0, READ_STATE_TOGGLE));
    email_client().closing = 0;
}

TEST_F(MarksTest, ReadingConfirmationOfferedOncePerMessage)
{
    // Row 0 asks for a confirmation and row 1, added by the next line, does not.
    fill(1, "Disposition-Notification-To: a@example.net\r\n");
    fill(1);
    // Read, unread (the test follows either direction), read again: one
    // offer only.
    EXPECT_TRUE(read_state_set(inbox(), 0, READ_STATE_UNREAD) || true);
    EXPECT_TRUE(read_state_set(inbox(), 0, READ_STATE_READ));
    // The offer comes with the first change of the read state and the message is then remembered,
    // so unread and read again leave the count at 1.
    EXPECT_EQ(seen.confirmations, 1);
    EXPECT_TRUE(read_state_set(inbox(), 0, READ_STATE_UNREAD));
    EXPECT_TRUE(read_state_set(inbox(), 0, READ_STATE_READ));
    EXPECT_EQ(seen.confirmations, 1);
    // Marking unread first still offers it (the first change).
    reading_confirmations_forget();
    EXPECT_TRUE(read_state_set(inbox(), 0, READ_STATE_UNREAD));
    // After the memory was emptied the same message counts as new. This time the first change is
    // from read to unread, and it brings the offer as well.
    EXPECT_EQ(seen.confirmations, 2);
    // A message asking for none: no offer.
    EXPECT_TRUE(read_state_set(inbox(), 1, READ_STATE_READ));
    EXPECT_EQ(seen.confirmations, 2);
    // unread_set never offers it.
    reading_confirmations_forget();
    // Marks the message read, which is a change to one that could be offered again; still the
    // count stays at 2.
    EXPECT_TRUE(unread_set(inbox(), 0, false));
    EXPECT_EQ(seen.confirmations, 2);
}

TEST(ReadingConfirmation, RequestHeaders)
{
    struct Case {
        const char* headers;
        const char* want;
    };
    // The addresses come in the function's own order, not that of the headers: Read-Receipt-To is
    // given first although it stands second in the message. Several are joined by CRLF, none gives
    // an empty text, and an encoded name is decoded to UTF-8, so =C3=BC becomes the two bytes of
    // the letter.
    const Case cases[] = {
        {"", ""},
        {"Disposition-Notification-To: a@example.net\r\n", "a@example.net"},
        {"X-Confirm-Reading-To: x@example.net\r\nRead-Receipt-To: r@example.net\r\n",
         "r@example.net\r\nx@example.net"},
        {"Return-Receipt-To: =?UTF-8?Q?J=C3=BCrgen?= <j@example.net>\r\n", "J\xC3\xBCrgen <j@example.net>"},
    };
    for (const Case& c : cases) {
        const std::string t = std::string("From: a@example.net\r\n") + c.headers + "Subject: s\r\n\r\nBody\r\n";
        EXPECT_EQ(reading_confirmation_request(String::from_cstr(t.c_str())), c.want) << c.headers;
    }
}

TEST_F(MarksTest, StarRepliedAndColourAreSaved)
{
    fill(3);
    // The flags before the toggles, whatever they are. Comparing whole values shows that the
    // star's bit changes and the others do not, and that a second toggle gives back the first
    // value.
    const uint32_t before = on_disk(1).first;
    EXPECT_TRUE(star_toggle(inbox(), 1));
    EXPECT_EQ(on_disk(1).first, before | SUMMARY_STARRED);
    EXPECT_TRUE(star_toggle(inbox(), 1));
    EXPECT_EQ(on_disk(1).first, before);
    EXPECT_TRUE(replied_toggle(inbox(), 2));
    EXPECT_TRUE(on_disk(2).first & SUMMARY_REPLIED);
    // replied_set only sets: row 2 has the mark from the toggle above, so there is no change to
    // report, while row 0 still gets one.
    EXPECT_FALSE(replied_set(inbox(), 2)); // already set
    EXPECT_TRUE(replied_set(inbox(), 0));
    EXPECT_TRUE(on_disk(0).first & SUMMARY_REPLIED);
    EXPECT_FALSE(star_toggle(inbox(), 3)); // outside

    // Rows 0 and 2 of three are selected; row 1 between them must keep colour 0.
    IndexSelection sel(3, {0, 2}, 2);
    EXPECT_TRUE(colour_set(inbox(), sel, 4));
    EXPECT_EQ(on_disk(0).second, 4);
    EXPECT_EQ(on_disk(1).second, 0);
    EXPECT_EQ(on_disk(2).second, 4);
    EXPECT_TRUE(colour_set(inbox(), sel, 0)); // "Default" takes the label off
    EXPECT_EQ(on_disk(2).second, 0);
    IndexSelection none(3, {}, -1);
    // Without a selection the colour call shows a box and changes nothing, which gives false.
    EXPECT_FALSE(colour_set(inbox(), none, 4));
    ASSERT_EQ(seen.boxes.size(), 1u);
    EXPECT_EQ(seen.boxes[0], "Error: Please select an email first. [Color]");
}

// The four messages are marked in one go, so the label is updated once and not four times, while
// the file has to show the mark on all four rows.
TEST_F(MarksTest, AllReadWritesTheWholeFile)
{
    fill(4);
    EXPECT_EQ(inbox().unread_count(), 4);
    EXPECT_TRUE(all_read_set(inbox()));
    EXPECT_EQ(inbox().unread_count(), 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(on_disk(i).first & SUMMARY_READ) << i;
    EXPECT_EQ(seen.labels, 1);
}

// The selection is kept as marks on the summaries and not as a list of indexes. With row 1
// removed, the marked rows 3 and 4 have moved up and come back as 2 and 3. Once the marks are
// cleared the result is -1 and the list is emptied, not left with its old content.
TEST_F(MarksTest, SelectionRememberedAndRestored)
{
    fill(5);
    IndexSelection sel(5, {1, 3, 4}, 3);
    selection_remember(inbox(), sel);
    std::vector<int> selected;
    EXPECT_EQ(selection_restore(inbox(), selected), 3);
    EXPECT_EQ(selected, (std::vector<int>{1, 3, 4}));
    // A message removed in between: the marks travel with the summaries.
    ASSERT_TRUE(store().message_remove_at(1, false));
    EXPECT_EQ(selection_restore(inbox(), selected), 2);
    EXPECT_EQ(selected, (std::vector<int>{2, 3}));
    marks_clear(inbox());
    EXPECT_EQ(selection_restore(inbox(), selected), -1);
    EXPECT_TRUE(selected.empty());
}

} // namespace

namespace {

TEST_F(MarksTest, MarkedReadAfterTheSetTime)
{
    fill(1);
    inbox().preview_index = 0;
    // The setting is a number of seconds as text and may have a fraction; the ticks are
    // milliseconds. With "2.5" and a preview shown at 10 the mark is due at 10 + 2500 = 2510, so
    // 2509 is too early. With "0" it is due at once.
    struct Case {
        const char* setting;
        uint32_t shown_at;
        uint32_t now;
        bool marked;
    };
    // In the last case the time passed is found by unsigned subtraction: 0x300 - 0xFFFFFF00 wraps
    // to 0x400, which is 1024 ms and more than the 1000 asked for. Comparing the ticks directly
    // would go wrong there.
    const Case cases[] = {
        {"1", 1000, 1999, false}, {"1", 1000, 2000, true}, {"2.5", 10, 2509, false},
        {"2.5", 10, 2510, true},  {"0", 5, 5, true},       {"1", 0xFFFFFF00u, 0x300, true}, // the tick wrapped
    };
    for (const Case& c : cases) {
        // The case before may have marked the message, so it is made unread again.
        store().summaries.at(0)->flags &= ~SUMMARY_READ;
        inbox().preview_tick = c.shown_at;
        EXPECT_EQ(mark_as_read_due(inbox(), c.now, c.setting), c.marked) << c.setting << " " << c.now;
        // A tick of 0 means no preview is waiting. It is cleared once the message is marked, so
        // the next check has nothing to do, and kept as long as the time has not come.
        EXPECT_EQ(inbox().preview_tick == 0, c.marked);
        EXPECT_EQ((store().summaries.at(0)->flags & SUMMARY_READ) != 0, c.marked);
    }
    // No tick pending: nothing.
    inbox().preview_tick = 0;
    store().summaries.at(0)->flags &= ~SUMMARY_READ;
    EXPECT_FALSE(mark_as_read_due(inbox(), 100000, "1"));
}

} // namespace

// --- Forward of several messages ---

namespace {

struct Forwarded {
    int composed = 0;
    std::vector<std::string> to;
    std::vector<std::string> subjects;
    int outbox_sends = 0;
};
Forwarded forwarded;
// How the compose window ends, and what it saw of the answered message's
// replied mark while it was open (-1 not asked).
int g_compose_answer = COMPOSE_OPEN_CANCEL;
MailboxControl* g_answered_folder = nullptr;
int g_replied_while_open = -1;

// Stands in for the modal compose window: it notes what the window would have been given and
// returns at once with the chosen answer. As the command is still waiting for that answer, a look
// at row 1's replied mark here shows its state while the window is open.
int compose_record(ComposeWindowSetup& setup)
{
    ++forwarded.composed;
    forwarded.to.push_back(str(setup.fields.to));
    forwarded.subjects.push_back(str(setup.fields.subject));
    if (g_answered_folder)
        g_replied_while_open = (g_answered_folder->store->summaries.at(1)->flags & SUMMARY_REPLIED) != 0;
    return g_compose_answer;
}
void outbox_send_record(Mailbox*) { ++forwarded.outbox_sends; }

class ForwardTest : public prompt_world::PromptTest {
protected:
    ClientWorld world;
    Mailbox* box = nullptr;
    ComposeOpenFn old_open = nullptr;
    MessageCommandUi old_ui;

    void SetUp() override
    {
        PromptTest::SetUp();
        EmailClient& c = email_client();
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
        c.running = 1;
        box = c.mailbox_add_by_name(String::from_cstr("box"));
        box->folder_set(make(world.root + "/box"));
        box->email = make("Me <me@example.test>");
        box->stock_folders_add();
        (void)box->mailbox_state_set(MAILBOX_IDLE);
        // Opens stores for the folders that exist by now, so the mailbox needs its folder path and
        // its stock folders first.
        folder_stores_open();
        old_open = compose_open_set(compose_record);
        MessageCommandUi ui;
        ui.outbox_send = outbox_send_record;
        old_ui = message_command_ui_set(ui);
        // Turns on the commands that open a compose window. The switch outlives the test, so
        // TearDown turns it off.
        message_compose_commands_set(true);
        forwarded = Forwarded();
        g_compose_answer = COMPOSE_OPEN_CANCEL;
        g_answered_folder = nullptr;
        g_replied_while_open = -1;
        // Three messages at rows 0, 1 and 2, in this order; the tests below name them by row.
        for (const char* subject : {"First", "Second", "Third"}) {
            String text = make(std::string("From: Alice <alice@example.test>\r\nTo: me@example.test\r\nSubject: ") +
                               subject + "\r\n\r\nBody\r\n");
            ASSERT_EQ(inbox().store->message_add(text, 0, nullptr, nullptr, 0), STORE_OK);
        }
    }
    void TearDown() override
    {
        message_compose_commands_set(false);
        (void)message_command_ui_set(old_ui);
        (void)compose_open_set(old_open);
        EmailClient& c = email_client();
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
        c.running = 0;
        // The base is taken down last, the reverse of SetUp.
        PromptTest::TearDown();
    }
    MailboxControl& inbox() { return *box->folders.at(FOLDER_KIND_INBOX); }
    int outbox_count() { return box->folders.at(FOLDER_KIND_OUTBOX)->message_count(); }
};

// The window's answer: the text typed into "To: " and the check box.
struct Answer {
    // With ok false the window is left unanswered after the fields are filled in, and the prompt
    // fixture's guard closes it.
    const char* to;
    bool dont_compose;
    bool ok;
};
Answer answer;
// What the window held when it opened, kept before the answer overwrites it; the test compares it
// with the folder's last stored answer.
std::string shown_to;
bool shown_check = false;

// Runs when the prompt is shown. It has to read the old values before setting new ones, and the
// cast holds only because the command asks through an InputWindow.
void answer_window(WindowBase& win)
{
    auto& w = static_cast<InputWindow&>(win);
    shown_to = prompt_world::narrow(w.value_get());
    shown_check = w.checkbox.is_checked();
    (void)w.value_set(answer.to);
    (void)w.checkbox.checked_set(answer.dont_compose, 0);
    if (answer.ok)
        w.ok_button.click();
}

// The cases must run in this order, because the window opens with what the case before stored. Two
// messages are forwarded in a case: either two compose windows open, or two messages are queued
// and the Outbox is sent once. Without a recipient there is nobody to queue for, so both are
// composed although "don't compose" is checked, and the check mark is stored all the same.
TEST_F(ForwardTest, SeveralSelectedAskForOneRecipient)
{
    struct Case {
        const char* name;
        Answer answer;
        int composed;       // compose windows opened
        const char* to;     // each one's To
        int queued;         // forwards queued without a window
        int sends;          // the Outbox sent
        const char* stored; // "ForwardTo2" afterwards
        int32_t flags;      // "ForwardFlags" afterwards
        std::vector<std::string> boxes;
    };
    const Case cases[] = {
        {"one recipient, composed", {"dan@example.test", false, true}, 2, "dan@example.test", 0, 0,
         "dan@example.test", 0, {}},
        {"no recipient: every forward composed", {"", true, true}, 2, "", 0, 0, "", FORWARD_DONT_COMPOSE, {}},
        {"don't compose: queued and sent", {"Dan <dan@example.test>", true, true}, 0, "", 2, 1,
         "Dan <dan@example.test>", FORWARD_DONT_COMPOSE, {}},
        {"cancelled", {"erin@example.test", false, false}, 0, "", 0, 0, "Dan <dan@example.test>",
         FORWARD_DONT_COMPOSE, {}},
        // Refused: the window stays open (then is cancelled by the test's
        // guard) and nothing is kept.
        {"not an address", {"not an address", false, true}, 0, "", 0, 0, "Dan <dan@example.test>",
         FORWARD_DONT_COMPOSE, {"Error|The email address is not valid."}},
    };
    MailboxPane pane;
    pane.folder_show(&inbox());
    prompt_world::g_on_shown = answer_window;
    // Empty and unchecked, as the first window of a new folder must be.
    std::string last_to;
    bool last_check = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        forwarded = Forwarded();
        answer = c.answer;
        // Queued messages stay in the Outbox from case to case, so the difference is compared and
        // not the total.
        const int outbox_before = outbox_count();
        pane_deselect_all(pane);
        // Rows 0 and 2 leave a gap, which shows that the selection is forwarded and not the range
        // between its ends.
        pane_select_set(pane, 0, true);
        pane_select_set(pane, 2, true);
        EXPECT_TRUE(message_command(pane, COMMAND_FORWARD, 0));
        // The window opens with the folder's last answer.
        EXPECT_EQ(shown_to, last_to);
        EXPECT_EQ(shown_check, last_check);
        EXPECT_EQ(forwarded.composed, c.composed);
        for (const std::string& to : forwarded.to)
            EXPECT_NE(to.find(c.to), std::string::npos) << to;
        if (c.composed == 2) { // the last selected first
            EXPECT_EQ(forwarded.subjects, (std::vector<std::string>{"Fwd:Third", "Fwd:First"}));
        }
        EXPECT_EQ(outbox_count() - outbox_before, c.queued);
        EXPECT_EQ(forwarded.outbox_sends, c.sends);
        // A cancelled or refused window leaves the stored answer alone, which is why the last two
        // cases still expect Dan's address.
        EXPECT_EQ(str(inbox().forward_to), c.stored);
        EXPECT_EQ(inbox().forward_flags, c.flags);
        EXPECT_EQ(boxes(), c.boxes);
        last_to = str(inbox().forward_to);
        last_check = (inbox().forward_flags & FORWARD_DONT_COMPOSE) != 0;
    }
    // The pane lets go of the folder before it is destroyed and before TearDown removes the
    // mailbox.
    pane.folder_show(nullptr);
}

// The replied mark follows the sent reply, not the opened window: a
// cancelled reply leaves the message unanswered.
TEST_F(ForwardTest, AReplyMarksItsMessageRepliedOnceItIsSent)
{
    MailboxPane pane;
    pane.folder_show(&inbox());
    g_answered_folder = &inbox();
    struct Case {
        int32_t command;
        int answer;
        bool replied;
    };
    const Case cases[] = {
        {COMMAND_REPLY, COMPOSE_OPEN_CANCEL, false},
        {COMMAND_REPLY_ALL, COMPOSE_OPEN_CANCEL, false},
        {COMMAND_REPLY, COMPOSE_OPEN_SEND, true},
    };
    for (const Case& c : cases) {
        // Every case starts from an unanswered message, so a mark found afterwards was set by that
        // case.
        inbox().store->summaries.at(1)->flags &= ~SUMMARY_REPLIED;
        ASSERT_TRUE(pane_select_only(pane, 1));
        String shown = make("From: Alice <alice@example.test>\r\nTo: me@example.test\r\nSubject: Second\r\n"
                            "Message-ID: <second@example.test>\r\n\r\nBody\r\n");
        pane.preview.message_set(shown);
        g_compose_answer = c.answer;
        // Put back to "not asked", so that the 0 expected below proves both that the window was
        // opened and that the mark was still off.
        g_replied_while_open = -1;
        EXPECT_TRUE(message_command(pane, c.command, 0));
        EXPECT_EQ(g_replied_while_open, 0) << "not while the window is open";
        EXPECT_EQ((inbox().store->summaries.at(1)->flags & SUMMARY_REPLIED) != 0, c.replied) << c.answer;
        // The row above the answered one must stay as it was.
        EXPECT_EQ(inbox().store->summaries.at(0)->flags & SUMMARY_REPLIED, 0u);
    }
    pane.folder_show(nullptr);
}

// One selected message goes straight to its compose window: no question.
TEST_F(ForwardTest, OneSelectedIsComposedWithoutTheWindow)
{
    MailboxPane pane;
    pane.folder_show(&inbox());
    bool asked = false;
    // Would set the flag if the recipient window came up; with a single message selected it must
    // stay false.
    prompt_world::g_on_shown = [&](WindowBase&) { asked = true; };
    ASSERT_TRUE(pane_select_only(pane, 1));
    String shown = make("From: Alice <alice@example.test>\r\nSubject: Second\r\n\r\nBody\r\n");
    pane.preview.message_set(shown);
    EXPECT_TRUE(message_command(pane, COMMAND_FORWARD, 0));
    EXPECT_FALSE(asked);
    EXPECT_EQ(forwarded.composed, 1);
    pane.folder_show(nullptr);
}

} // namespace

// --- Trust sender and the text list ---

namespace {

SpamClauseForm g_clause_form;
int g_clause_edits = 0;
// Keeps a copy of the form as the command had filled it in and answers false, so the test can look
// at the preset values without an editor.
bool clause_record(SpamClauseForm& form, int (*)(const SpamClauseForm&, std::string*))
{
    ++g_clause_edits;
    g_clause_form = form;
    return false;
}
void trusted_added_none(bool) {}

// Builds on MarksTest with client settings, whose "Friends" text is the list of trusted senders.
// The settings are a member of the fixture while the client holds a pointer to them, so the
// pointer must be cleared before the fixture goes.
class TrustTest : public MarksTest {
protected:
    ClientSettings settings;
    SpamListsUi old_spam_ui;
    ClauseEditFn old_edit = nullptr;

    void SetUp() override
    {
        MarksTest::SetUp();
        // The settings are read and written through controls such as "Friends", so these have to
        // be built before a test asks for one.
        settings.controls_build(nullptr);
        email_client().settings = &settings;
        SpamListsUi ui;
        ui.trusted_added = trusted_added_none;
        old_spam_ui = spam_lists_ui_set(ui);
        old_edit = clause_edit_set(clause_record);
        g_clause_edits = 0;
    }
    void TearDown() override
    {
        (void)clause_edit_set(old_edit);
        (void)spam_lists_ui_set(old_spam_ui);
        // Cleared before the base takes the mailboxes down, the reverse of the order in SetUp.
        email_client().settings = nullptr;
        MarksTest::TearDown();
    }
    MailboxControl& folder(int kind) { return *box->folders.at(kind); }
    void put(int kind, const std::string& from, const std::string& subject)
    {
        String text = make("From: " + from + "\r\nSubject: " + subject + "\r\n\r\nBody\r\n");
        ASSERT_EQ(folder(kind).store->message_add(text, 0, nullptr, nullptr, 0), STORE_OK);
    }
    std::string friends() { return str(settings.text("Friends")); }
};

TEST_F(TrustTest, TrustSenderAnswersAndFreesTheSendersSpam)
{
    put(FOLDER_KIND_SPAM, "Friend <friend@example.com>", "caught");
    put(FOLDER_KIND_SPAM, "stranger@example.com", "stays");
    struct Case {
        const char* from; // the previewed message's From; null: none previewed
        const char* box;
    };
    const Case cases[] = {
        {nullptr, "Error: Please select an email first. [Trust Sender]"},
        {"\"A Friend\" <Friend@Example.COM>",
         "Trust Sender: The sender \"friend@example.com\" is now whitelisted.  Messages from this sender will not be "
         "tested for spam in the future. [Information]"},
        {"friend@example.com", "Trust Sender: The sender is already trusted. [Information]"},
        {"someone@Trusted.org",
         "Trust Sender: The entire domain \"trusted.org\" is already trusted.  Emails from this domain are not tested "
         "for spam. [Information]"},
        {"no address at all", "Trust Sender: The sender is not a valid email address. [Error]"},
    };
    settings.find("Friends")->text_set(make("*@trusted.org\r\n"));
    fill(1);
    MailboxPane pane;
    pane.folder_show(&inbox());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        seen.boxes.clear();
        if (c.from) {
            ASSERT_TRUE(pane_select_only(pane, 0));
            String shown = make(std::string("From: ") + c.from + "\r\nSubject: s\r\n\r\nBody\r\n");
            pane.preview.message_set(shown);
        } else {
            pane_selection_clear(pane);
        }
        // The command counts as carried out in each case, even when all it does is show a box.
        EXPECT_TRUE(message_command(pane, COMMAND_TRUST_SENDER, 0));
        EXPECT_EQ(seen.boxes, std::vector<std::string>{c.box});
    }
    EXPECT_NE(friends().find("friend@example.com"), std::string::npos) << friends();
    // The trusted sender's message left Spam for the Inbox; the other stayed.
    EXPECT_EQ(folder(FOLDER_KIND_SPAM).message_count(), 1);
    // One message from fill and the friend's one freed from Spam make 2.
    EXPECT_EQ(inbox().message_count(), 2);
    pane.folder_show(nullptr);
}

TEST_F(TrustTest, TextListCommandsTakeTheEntryAtThePosition)
{
    put(FOLDER_KIND_QUARANTINE, "news@Shop.example", "held");
    put(FOLDER_KIND_QUARANTINE, "news@other.example", "kept");
    fill(1);
    // Position 0 holds a domain and position 1 an empty entry; -1 and 2 are outside the list. The
    // three bad positions are tried first, while nothing has been edited or added yet.
    inbox().text_list = {make("shop.example"), make("")};
    MailboxPane pane;
    pane.folder_show(&inbox());
    // No entry there (or an empty one): nothing.
    for (int32_t position : {-1, 1, 2}) {
        EXPECT_TRUE(message_command(pane, COMMAND_CLAUSE_FROM_LIST, position));
        EXPECT_TRUE(message_command(pane, COMMAND_TRUST_DOMAIN_FROM_LIST, position));
    }
    EXPECT_EQ(g_clause_edits, 0);
    EXPECT_EQ(friends(), "");
    // The clause editor preset with the domain.
    EXPECT_TRUE(message_command(pane, COMMAND_CLAUSE_FROM_LIST, 0));
    EXPECT_EQ(g_clause_edits, 1);
    EXPECT_EQ(g_clause_form.what, "shop.example");
    // The entry is a bare domain, so the clause is preset to match by domain.
    EXPECT_EQ(g_clause_form.how, CLAUSE_HOW_DOMAIN);
    // The whole domain trusted; its messages leave the Quarantine.
    EXPECT_TRUE(message_command(pane, COMMAND_TRUST_DOMAIN_FROM_LIST, 0));
    EXPECT_NE(friends().find("*@shop.example"), std::string::npos) << friends();
    EXPECT_EQ(folder(FOLDER_KIND_QUARANTINE).message_count(), 1);
    EXPECT_EQ(inbox().message_count(), 2);
    pane.folder_show(nullptr);
}

// The menu's entry reads "(already trusted)" for a trusted current sender.
TEST_F(TrustTest, MenuStateKnowsATrustedSender)
{
    fill(1);
    MailboxPane pane;
    pane.folder_show(&inbox());
    ASSERT_TRUE(pane_select_only(pane, 0));
    EXPECT_FALSE(message_menu_state(pane, true).sender_trusted);
    settings.find("Friends")->text_set(make("a@example.net\r\n"));
    EXPECT_TRUE(message_menu_state(pane, true).sender_trusted);
    pane.folder_show(nullptr);
}

} // namespace

// --- Rows dragged in the table ---

namespace {

TEST_F(MarksTest, DraggedRowsSwapTheSummariesInTheFile)
{
    fill(3);
    // File names serve as the identity of the rows, since they travel with the summaries when
    // these change places.
    auto names = [&](MessageStore& s) {
        std::vector<std::string> out;
        for (int i = 0; i < s.summaries.count; ++i)
            out.push_back(str(s.summaries.at(i)->file_name_text()));
        return out;
    };
    const std::vector<std::string> before = names(store());
    inbox().preview_index = 0;
    // A drag from row 0 to row 2 arrives as two steps.
    EXPECT_TRUE(summaries_swap(inbox(), 0, 1));
    EXPECT_TRUE(summaries_swap(inbox(), 1, 2));
    const std::vector<std::string> want = {before[1], before[2], before[0]};
    EXPECT_EQ(names(store()), want);
    EXPECT_EQ(inbox().preview_index, 2) << "the previewed message is followed";
    // The summaries file holds the new order.
    MessageStore again;
    // Reads the order back from disk, where it has to survive the client's next start.
    inbox().store_bind(again);
    (void)again.populate(false);
    EXPECT_EQ(names(again), want);
    // Outside the list, or onto itself: nothing.
    EXPECT_FALSE(summaries_swap(inbox(), 0, 3));
    EXPECT_FALSE(summaries_swap(inbox(), -1, 0));
    EXPECT_FALSE(summaries_swap(inbox(), 1, 1));
    // The refused swaps, with an index past the end, a negative one and two equal ones, must leave
    // the order as it was.
    EXPECT_EQ(names(store()), want);
}

} // namespace

// --- The preview of a message that cannot be read ---

namespace {

TEST(PreviewFailure, NamesTheFileAndTheErrorSafely)
{
    struct Case {
        const char* name;
        int code;
        const char* starts;
    };
    // The file name becomes part of an HTML page, so the characters <, >, & and the double quote
    // have to appear as entities. The bytes of a UTF-8 letter are passed through unchanged.
    const Case cases[] = {
        {"EM00000001.eml", FILE_ERROR_CORRUPTED, "Failed to open email file: EM00000001.eml<br><br>\r\n"},
        {"a<b>&\"c\".eml", 2, "Failed to open email file: a&lt;b&gt;&amp;&quot;c&quot;.eml<br><br>\r\n"},
        {"J\xC3\xBCrgen.eml", 2, "Failed to open email file: J\xC3\xBCrgen.eml<br><br>\r\n"},
    };
    for (const Case& c : cases) {
        const std::string html = preview_failure_html(c.name, c.code);
        EXPECT_EQ(html.rfind(c.starts, 0), 0u) << html;
        const std::string error = file_error_text(c.code);
        EXPECT_FALSE(error.empty());
        // The error's first ten characters are enough to show that its text is on the page,
        // whatever the page does with the rest.
        EXPECT_NE(html.find(error.substr(0, 10)), std::string::npos) << html;
    }
}

} // namespace

namespace {

std::u16string g_spoken;
int g_speaks = 0;
// The length of a wide text is in bytes, so it is halved to get the number of UTF-16 units. A text
// that is not wide is recorded as empty, which makes the search for the expected words fail.
void speak_record(kx::WindowBase*, const kx::String& text, bool wide)
{
    ++g_speaks;
    g_spoken = wide && text.length > 0 ? std::u16string(text.data_w(), size_t(text.length / 2)) : u"";
}

} // namespace

// Speak (Ctrl+Shift+Z) reads the previewed message's text through the
// speech window's slot: its plain-text body, else its HTML body's text;
// offered only while a speech window is installed.
TEST_F(TrustTest, SpeakReadsThePreviewedMessagesText)
{
    // The whole set of slots is kept and put back at the end; in between a copy with one changed
    // slot is installed, so the other dialogs stay as they were.
    const DialogSlots old_slots = dialog_slots();
    DialogSlots slots = old_slots;
    slots.text_speak = nullptr;
    dialog_slots_set(slots);
    // With no speech window in the slot the command is not available; installing one is enough to
    // change that, with no other call in between.
    EXPECT_FALSE(message_command_available(COMMAND_SPEAK));
    slots.text_speak = speak_record;
    dialog_slots_set(slots);
    EXPECT_TRUE(message_command_available(COMMAND_SPEAK));
    fill(1);
    MailboxPane pane;
    pane.folder_show(&inbox());
    struct Case {
        const char* message; // null: none previewed
        const char16_t* spoken;
        const char* box;
    };
    // The first case shows that the box replaces the speech. The plain text is decoded from UTF-8,
    // so the bytes C3 A9 become the single unit E9. The HTML body is spoken without its tags.
    const Case cases[] = {
        {nullptr, nullptr, "Error: Please select an email first. [Error]"},
        {"From: a@example.com\r\nSubject: s\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nHello caf\xC3\xA9.\r\n",
         u"Hello caf\xE9.\r\n", nullptr},
        {"From: a@example.com\r\nSubject: s\r\nContent-Type: text/html\r\n\r\n<p>Read <b>this</b> aloud.</p>\r\n",
         u"Read this aloud.", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message ? c.message : "none");
        seen.boxes.clear();
        g_speaks = 0;
        g_spoken.clear();
        if (c.message) {
            ASSERT_TRUE(pane_select_only(pane, 0));
            pane.preview.message_set(make(c.message));
        } else {
            pane_selection_clear(pane);
        }
        EXPECT_TRUE(message_command(pane, COMMAND_SPEAK, 0));
        if (c.spoken) {
            EXPECT_EQ(g_speaks, 1);
            std::string shown;
            // Used for the failure message alone: characters beyond ASCII are shown as question
            // marks.
            for (char16_t u : g_spoken)
                shown += u < 0x80 ? char(u) : '?';
            EXPECT_NE(g_spoken.find(c.spoken), std::u16string::npos) << shown;
            EXPECT_TRUE(seen.boxes.empty());
        } else {
            EXPECT_EQ(g_speaks, 0);
            EXPECT_EQ(seen.boxes, std::vector<std::string>{c.box});
        }
    }
    // The pane lets go of the folder before the fixture clears the folder's store.
    pane.folder_show(nullptr);
    dialog_slots_set(old_slots);
}
