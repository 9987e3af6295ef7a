// client.dat: its records, the mailbox list, the remembered values, the
// records kept as read, the save through a copy and a file that cannot be
// read.

#include "client/client_dat.h"
#include "client/client_settings.h"
#include "client/contacts/address_book.h"
#include "client/data_folder.h"
#include "client/email_client.h"
#include "client/mailbox.h"
#include "client/mailbox_commands.h"
#include "client/mailbox_control.h"
#include "client/spam_clauses.h"
#include "client/spam_pass.h"
#include "message/kx_spam.h"
#include "core/runtime/kx_product.h"
#include "core/values/kx_var.h"
#include "files/store/kx_globfile.h"

#include "tests/client/support/client_world.h"
#include "tests/client/support/record_dump.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace kx;
using namespace ostrel;
using client_test::bytes_of;
using client_test::bytes_put;
using client_test::ClientWorld;
using client_test::exists;
using client_test::record_dump;

String make(const std::string& s) { return String::from_cstr(s.c_str()); }
std::string str(const String& s) { return std::string(s.data ? s.data : "", static_cast<size_t>(s.length)); }

std::vector<std::string> errors;
void error_capture(const char* text) { errors.push_back(text); }
int offers = 0;
bool offer_yes(const char*, const char*)
{
    ++offers;
    return true;
}
bool offer_no(const char*, const char*)
{
    ++offers;
    return false;
}
int confirms = 0;
bool confirm_yes(const char*)
{
    ++confirms;
    return true;
}
bool confirm_no(const char*)
{
    ++confirms;
    return false;
}

void mailboxes_clear()
{
    EmailClient& c = email_client();
    while (c.mailboxes.count > 0)
        c.mailbox_remove_at(c.mailboxes.count - 1);
}

// The bytes of record i, as the store holds them.
std::string raw_record(const std::string& path, int i)
{
    GlobFile g;
    if (!g.open_record(path.c_str(), true, i))
        return "(no record)";
    int n = 0;
    char* p = g.block_read(g.index_slot_read(i), &n);
    std::string out(p ? p : "", static_cast<size_t>(p ? n : 0));
    std::free(p);
    (void)g.close();
    return out;
}

// Files in a folder, by name.
std::set<std::string> files_in(const std::string& folder)
{
    std::set<std::string> out;
    const std::string list = folder + "/.list";
    (void)std::system(("ls -A '" + folder + "' > '" + list + "'").c_str());
    std::string all = bytes_of(list), line;
    for (char c : all) {
        if (c == '\n') {
            if (line != ".list")
                out.insert(line);
            line.clear();
        } else {
            line += c;
        }
    }
    return out;
}

// The questions of a mailbox whose settings file cannot be opened. Each
// answer: null "Discard the mailbox"; "" "Change the mailbox's local
// folder" and then Cancel in "Change Local Storage"; a path: that one
// entered and OK.
class LoadErrorUi : public MailboxUi {
public:
    std::deque<const char*> answers;
    std::vector<std::string> boxes;  // the files the boxes named
    std::vector<std::string> inputs; // the folders the inputs held
    WindowBase* owner() override { return nullptr; }
    bool load_error_ask(const String& file) override
    {
        boxes.push_back(str(file));
        if (answers.empty() || !answers.front()) {
            if (!answers.empty())
                answers.pop_front();
            return false;
        }
        return true;
    }
    bool storage_path_ask(String& folder) override
    {
        inputs.push_back(str(folder));
        const char* a = answers.front();
        answers.pop_front();
        if (!*a)
            return false;
        folder = make(a);
        return true;
    }
};

// Every file below a folder with its bytes.
std::map<std::string, std::string> tree_of(const std::string& folder)
{
    std::map<std::string, std::string> out;
    std::error_code e;
    for (std::filesystem::recursive_directory_iterator it(folder, e), end; !e && it != end; it.increment(e))
        if (it->is_regular_file())
            out[it->path().string().substr(folder.size())] = bytes_of(it->path().string());
    return out;
}

class ClientDatTest : public ::testing::Test {
protected:
    ClientWorld world;
    std::string path;
    ClientSettings settings;

    void SetUp() override
    {
        ASSERT_EQ(std::system(("mkdir -p '" + world.client + "'").c_str()), 0);
        path = world.client + "/client.dat";
        client_dat_reset();
        client_dat().ui.error_show = error_capture;
        errors.clear();
        offers = confirms = 0;
        mailboxes_clear();
        settings.controls_build(nullptr);
        spam_clause_table() = SpamClauseTable();
    }
    void TearDown() override
    {
        mailboxes_clear();
        client_dat_reset();
        spam_clause_table() = SpamClauseTable();
    }

    bool save(int flags = 0) { return client_settings_file_exchange(false, flags, path.c_str(), &settings); }
    bool load(int flags = 0) { return client_settings_file_exchange(true, flags, path.c_str(), &settings); }

    // A mailbox whose settings file exists in folder.
    void mailbox_make(const std::string& folder, const char* name)
    {
        ASSERT_EQ(std::system(("mkdir -p '" + folder + "'").c_str()), 0);
        Mailbox m;
        m.name = make(name);
        m.folder_set(make(folder));
        m.stock_folders_add();
        (void)m.mailbox_settings_exchange(false, MAILBOX_SAVE_NO_BOX);
    }
    void write_records(const std::function<void(GlobFile&)>& fill)
    {
        GlobFile g;
        ASSERT_TRUE(g.open(path.c_str(), false));
        fill(g);
        ASSERT_TRUE(g.close());
    }
};

// Appended piece by piece: GCC 12 at -O1 takes the chained + for a copy out
// of bounds (-Warray-bounds) once more of this file is inlined.
std::string golden_path(const char* name)
{
    std::string path(OSTREL_CLIENT_TEST_DATA);
    path += '/';
    path += name;
    return path;
}

// Compares with the golden file; OSTREL_UPDATE_GOLDEN=1 writes it instead.
void expect_golden(const std::string& actual, const char* name)
{
    const std::string golden = golden_path(name);
    if (std::getenv("OSTREL_UPDATE_GOLDEN")) {
        bytes_put(golden, actual);
        return;
    }
    EXPECT_EQ(actual, bytes_of(golden)) << "golden file " << golden;
}

// A first save of a client with one mailbox in the data folder: every
// record in the file's order, every value in its record's order.
TEST_F(ClientDatTest, FirstSaveGolden)
{
    mailbox_make(world.client + "/Main Box", "Main Box");
    Mailbox* m = email_client().mailboxes.add(static_cast<const Mailbox*>(nullptr));
    ASSERT_FALSE(mailbox_from_folder_load(m, make(world.client + "/Main Box"), 0));
    ASSERT_TRUE(save());
    std::string all;
    for (int r : {3, 6, 0, 4, 7})
        all += "record " + std::to_string(r) + "\n" + record_dump(path, r);
    expect_golden(all, "client.dat.golden");
}

TEST_F(ClientDatTest, MailboxListNumberedFromOneAndRelative)
{
    const std::string outside = world.root + "/Elsewhere";
    mailbox_make(world.client + "/Work", "Work");
    mailbox_make(outside, "Far");
    write_records([&](GlobFile& g) {
        ASSERT_TRUE(g.record_select(0));
        int n = 4;
        ASSERT_TRUE(g.exchange_int("NumInboxes", n));
        String a = make("Work"), blank = make(" \r\n\t"), b = make(outside), gone = make("Gone");
        ASSERT_TRUE(g.exchange_string("Inbox1", a));
        ASSERT_TRUE(g.exchange_string("Inbox2", blank));
        ASSERT_TRUE(g.exchange_string("Inbox3", b));
        ASSERT_TRUE(g.exchange_string("Inbox4", gone)); // no settings file: dropped
        ASSERT_TRUE(g.commit());
    });
    LoadErrorUi ui; // Discard for the one without a settings file
    MailboxUi* old_ui = mailbox_ui_set(&ui);
    ASSERT_TRUE(load());
    (void)mailbox_ui_set(old_ui);
    EXPECT_EQ(ui.boxes, std::vector<std::string>{world.client + "/Gone/mailbox.dat"});
    EmailClient& c = email_client();
    ASSERT_EQ(c.mailboxes.count, 2);
    EXPECT_EQ(str(c.mailboxes.at(0)->name), "Work");
    EXPECT_EQ(str(c.mailboxes.at(1)->name), "Far");
    ASSERT_TRUE(save());
    EXPECT_EQ(record_dump(path, 0), "NumInboxes i32 2\nInbox1 text \"Work\"\nInbox2 text \"" + outside + "\"\n");
}

// The user moved a mailbox's folder: at the next start the client cannot
// open its settings file and asks. Cancel in the folder input asks again;
// the new folder loads the mailbox with its folders found at the same
// places inside it, a folder outside the old one keeping its place. Moved
// once more, "Discard the mailbox" drops it and leaves every file.
TEST_F(ClientDatTest, AMovedMailboxIsPointedAtItsNewFolderOrDiscarded)
{
    const std::string old_box = world.client + "/Box", far = world.root + "/far";
    const std::string moved = world.root + "/moved/Box", third = world.root + "/third";
    {
        Mailbox* m = email_client().mailbox_add_by_name(make("Box"));
        m->folder_set(make(old_box));
        m->stock_folders_add();
        String work = make("Work"), outside = make("Far"), lost = make("Lost");
        MailboxControl* w = m->folder_add(work);
        m->folder_add(outside)->folder_set(make(far));
        (void)m->folder_add(lost); // Folder9, never made on disk
        ASSERT_EQ(str(w->folder), "Box/Folder7");
        String deep = make("Deep");
        ASSERT_NE(w->subfolder_add(deep, true), nullptr);
        ASSERT_EQ(std::system(("mkdir -p '" + old_box + "/Outbox' '" + far + "'").c_str()), 0);
        bytes_put(old_box + "/inbox.eml", "Subject: in\r\n\r\nInbox\r\n");
        bytes_put(old_box + "/Folder7/work.eml", "Subject: work\r\n\r\nWork\r\n");
        bytes_put(old_box + "/Folder7/Deep/deep.eml", "Subject: deep\r\n\r\nDeep\r\n");
        bytes_put(far + "/far.eml", "Subject: far\r\n\r\nFar\r\n");
        ASSERT_TRUE(save());
    }
    mailboxes_clear();
    ASSERT_EQ(std::system(("mkdir -p '" + world.root + "/moved' && mv '" + old_box + "' '" + moved + "'").c_str()), 0);
    const auto files = tree_of(moved);

    LoadErrorUi ui;
    ui.answers = {"", moved.c_str()};
    MailboxUi* old_ui = mailbox_ui_set(&ui);
    ASSERT_TRUE(load());
    EXPECT_EQ(ui.boxes, std::vector<std::string>(2, old_box + "/mailbox.dat")) << "Cancel did not bring the box back";
    EXPECT_EQ(ui.inputs, std::vector<std::string>(2, old_box));
    EmailClient& c = email_client();
    ASSERT_EQ(c.mailboxes.count, 1);
    Mailbox* m = c.mailboxes.at(0);
    EXPECT_EQ(str(m->name), "Box");
    EXPECT_EQ(str(m->folder_absolute()), moved);
    ASSERT_EQ(m->folders.count, 9);
    EXPECT_EQ(str(m->folders.at(0)->folder_absolute()), moved);
    EXPECT_EQ(str(m->folders.at(FOLDER_KIND_OUTBOX)->folder_absolute()), moved + "/Outbox");
    MailboxControl* w = m->folders.at(6);
    EXPECT_EQ(str(w->folder_absolute()), moved + "/Folder7");
    ASSERT_EQ(w->subfolders.count, 1);
    EXPECT_EQ(str(w->subfolders.at(0)->folder_absolute()), moved + "/Folder7/Deep");
    EXPECT_EQ(str(m->folders.at(7)->folder_absolute()), far) << "a folder outside the old one moved";
    // Its new place does not exist: the stored one stays.
    EXPECT_EQ(str(m->folders.at(8)->folder_absolute()), old_box + "/Folder9");
    EXPECT_FALSE(exists(old_box)) << "the old place was made again";
    EXPECT_EQ(tree_of(moved), files);
    // The next start finds it at once.
    ASSERT_TRUE(save());
    mailboxes_clear();
    ui.boxes.clear();
    ASSERT_TRUE(load());
    EXPECT_TRUE(ui.boxes.empty());
    ASSERT_EQ(c.mailboxes.count, 1);
    EXPECT_EQ(str(c.mailboxes.at(0)->folders.at(6)->folder_absolute()), moved + "/Folder7");

    mailboxes_clear();
    ASSERT_EQ(std::system(("mv '" + moved + "' '" + third + "'").c_str()), 0);
    const auto all = tree_of(third), outside = tree_of(far);
    ui.answers = {nullptr};
    ui.boxes.clear();
    ASSERT_TRUE(load());
    (void)mailbox_ui_set(old_ui);
    EXPECT_EQ(ui.boxes, std::vector<std::string>{moved + "/mailbox.dat"});
    EXPECT_EQ(c.mailboxes.count, 0) << "Discard kept the mailbox";
    EXPECT_EQ(tree_of(third), all);
    EXPECT_EQ(tree_of(far), outside);
    EXPECT_FALSE(exists(moved));
}

TEST_F(ClientDatTest, RedirectionsCutTo500)
{
    ClientValues& v = client_dat().values;
    for (int i = 0; i < 600; ++i)
        EXPECT_TRUE(redirection_add(v, make("r" + std::to_string(i) + "@example.test")));
    EXPECT_FALSE(redirection_add(v, make("r7@example.test")));
    EXPECT_TRUE(redirection_add(v, make("R7@example.test"))) << "compared byte for byte";
    ASSERT_TRUE(save());
    ClientValues& after = client_dat().values;
    ASSERT_EQ(after.redirections.count, 500);
    client_dat_reset();
    client_dat().ui.error_show = error_capture;
    ASSERT_TRUE(load());
    const ClientValues& back = client_dat().values;
    ASSERT_EQ(back.redirections.count, 500);
    // The survivors keep their order.
    int last = -1;
    for (int i = 0; i < back.redirections.count; ++i) {
        const std::string s = str(*back.redirections.at(i));
        const int n = s[0] == 'R' ? 600 : std::stoi(s.substr(1));
        EXPECT_GT(n, last) << s;
        last = n;
    }
    // Loading does not cut.
    write_records([](GlobFile& g) {
        ASSERT_TRUE(g.record_select(7));
        int n = 600;
        ASSERT_TRUE(g.exchange_int("Redirections2Count", n));
        for (int i = 0; i < 600; ++i) {
            String s = make("x" + std::to_string(i));
            ASSERT_TRUE(g.exchange_string(("Redirections2_key" + std::to_string(i)).c_str(), s));
        }
        ASSERT_TRUE(g.commit());
    });
    ASSERT_TRUE(load());
    EXPECT_EQ(client_dat().values.redirections.count, 600);
}

TEST_F(ClientDatTest, ValuesOfRecord7)
{
    ClientValues& v = client_dat().values;
    EXPECT_TRUE(v.empty_to_trash);
    EXPECT_EQ(v.folder_viewer_type, 1);
    EXPECT_EQ(v.layout, 3);
    EXPECT_TRUE(v.show_headers);
    v.redirect_delete = true;
    v.test_send_list.add(make("t@example.test"));
    v.settings_export_fp = make("/home/u/export.zip");
    v.search_mode = 2;
    v.empty_to_trash = false;
    v.layout = 1;
    v.imp_profile_name = make("Outlook");
    v.imp_profile_password = make("profile secret");
    v.has_mailboxes_branch = false;
    ASSERT_TRUE(save());
    const std::string dump = record_dump(path, 7);
    EXPECT_EQ(dump.find("profile secret"), std::string::npos) << "never in the clear";
    EXPECT_NE(dump.find("imp_ProfilePassword text <sealed 14>\n"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("SortMailboxes"), std::string::npos) << "only while the tree has that branch";
    EXPECT_NE(dump.find("TestSendListCount i32 1\nTestSendList_key0 text \"t@example.test\"\n"), std::string::npos);

    client_dat_reset();
    ASSERT_TRUE(load());
    const ClientValues& b = client_dat().values;
    EXPECT_TRUE(b.redirect_delete);
    EXPECT_EQ(b.test_send_list.count, 1);
    EXPECT_EQ(str(b.settings_export_fp), "/home/u/export.zip");
    EXPECT_EQ(b.search_mode, 2);
    EXPECT_FALSE(b.empty_to_trash);
    EXPECT_EQ(b.layout, 1);
    EXPECT_EQ(str(b.imp_profile_name), "Outlook");
    EXPECT_EQ(str(b.imp_profile_password), "profile secret");
    EXPECT_EQ(b.reminder_date.compare(DateTime()), 0) << "no reminder day yet stays none";

    // A password an earlier version kept in the clear still reads.
    write_records([](GlobFile& g) {
        ASSERT_TRUE(g.record_select(7));
        String plain = make("old plain");
        ASSERT_TRUE(g.exchange_string("imp_ProfilePassword", plain));
        int bad = 0;
        String wrong = make("yes");
        ASSERT_TRUE(g.exchange_string("ShowHeaders", wrong)); // wrong kind: skipped
        ASSERT_TRUE(g.exchange_int("ESEM", bad));
        ASSERT_TRUE(g.commit());
    });
    client_dat_reset();
    ASSERT_TRUE(load());
    EXPECT_EQ(str(client_dat().values.imp_profile_password), "old plain");
    EXPECT_TRUE(client_dat().values.show_headers);
}

// The compose window's record and the spam clause table belong to parts
// that read them later: a load and a save keep them byte for byte, and so
// the entries of record 3 that no setting reads.
TEST_F(ClientDatTest, RecordsOfOtherPartsKeptByteForByte)
{
    write_records([](GlobFile& g) {
        ASSERT_TRUE(g.record_select(4));
        String pos = make("10,20,600,400");
        ASSERT_TRUE(g.exchange_string("WindowPosition", pos));
        double d = 0.25;
        ASSERT_TRUE(g.exchange_double("Splitter", d));
        ASSERT_TRUE(g.begin_group("Toolbar"));
        int size = 2;
        ASSERT_TRUE(g.exchange_int("Size", size));
        ASSERT_TRUE(g.end_group());
        ASSERT_TRUE(g.commit());
        // The clause table: one row, its count, and a view option of the
        // table that the client does not read.
        ASSERT_TRUE(g.record_select(6));
        int where = 4, how = 2, score = 150, occurrences = 2, count = 1;
        bool cs = true;
        String what = make("win \"big\"\x01\x02"), date = make("2026-12-01");
        ASSERT_TRUE(g.exchange_int("W0", where));
        ASSERT_TRUE(g.exchange_int("H0", how));
        ASSERT_TRUE(g.exchange_string("T0", what));
        ASSERT_TRUE(g.exchange_int("S0", score));
        ASSERT_TRUE(g.exchange_bool("C0", cs));
        ASSERT_TRUE(g.exchange_int("O0", occurrences));
        ASSERT_TRUE(g.exchange_string("D0", date));
        ASSERT_TRUE(g.exchange_int("STcount", count));
        int sort = 3;
        ASSERT_TRUE(g.exchange_int("SpamTableSortColumn", sort));
        ASSERT_TRUE(g.commit());
        ASSERT_TRUE(g.record_select(3));
        String pane = make("Name,Email");
        ASSERT_TRUE(g.exchange_string("FV_SearchAutoComplete", pane));
        bool on = false;
        ASSERT_TRUE(g.exchange_bool("CheckSpam", on));
        ASSERT_TRUE(g.begin_group("ContactPane"));
        double split = 0.4;
        ASSERT_TRUE(g.exchange_double("Splitter", split));
        ASSERT_TRUE(g.end_group());
        ASSERT_TRUE(g.commit());
    });
    const std::string r4 = raw_record(path, 4), r6 = raw_record(path, 6);
    ASSERT_TRUE(load());
    EXPECT_FALSE(settings.checked("CheckSpam"));
    const SpamClauseTable& table = spam_clause_table();
    ASSERT_EQ(table.rows.size(), 1u);
    EXPECT_EQ(str(table.rows[0].clause.text), "win \"big\"\x01\x02");
    EXPECT_EQ(table.rows[0].clause.where, 4);
    EXPECT_EQ(table.rows[0].clause.how, 2);
    EXPECT_EQ(table.rows[0].clause.score, 150);
    EXPECT_TRUE(table.rows[0].clause.case_sensitive);
    EXPECT_EQ(table.rows[0].occurrences, 2);
    EXPECT_EQ(table.rows[0].last_occurrence, "2026-12-01");
    ASSERT_TRUE(save());
    EXPECT_EQ(raw_record(path, 4), r4);
    EXPECT_EQ(raw_record(path, 6), r6);
    const std::string dump = record_dump(path, 3);
    EXPECT_EQ(dump.rfind("EditAttachmentWindowPos text \"\"\nEditAttachmentFixed i8 1\nPasteImageFormat i32 0\n"
                         "Version text \"21.0\"\n",
                         0),
              0u)
        << dump;
    const std::string tail = "FV_SearchAutoComplete text \"Name,Email\"\nContactPane group 1\n  Splitter f64 0.4\n";
    ASSERT_GE(dump.size(), tail.size());
    EXPECT_EQ(dump.substr(dump.size() - tail.size()), tail);
    // Saved again: the same once more.
    ASSERT_TRUE(load());
    ASSERT_TRUE(save());
    EXPECT_EQ(record_dump(path, 3), dump);
    EXPECT_EQ(raw_record(path, 6), r6);
    // This file, with every record, seeds the loader's fuzz target; it is
    // written again with the golden files.
    if (std::getenv("OSTREL_UPDATE_GOLDEN"))
        bytes_put(std::string(OSTREL_CLIENT_TEST_DATA) + "/../../../fuzz/seeds/client_dat_fuzz/client.dat",
                  bytes_of(path));
}

// An entry that no setting reads is kept and written back; one whose name
// holds a zero byte cannot be written as it was read (the writer's names
// end at the first zero), so a load drops it: every later save still
// works and keeps the other entries. The first row is the fuzz target's
// finding: zero bytes in the name of a type-46 entry.
TEST_F(ClientDatTest, KeptEntriesThatCannotBeWrittenBackAreDropped)
{
    struct Row {
        const char* note;
        const char* placeholder; // written, then its bytes replaced
        std::string name;
    } rows[] = {
        {"record 3: a name of zero bytes", "QQQQ", std::string("\0\0\0\0", 4)},
        {"record 3: a zero byte inside a name", "QQQQ", std::string("Q\0QQ", 4)},
        {"record 3: a set value's name with a zero after it", "QQQQ", std::string("Lay\0", 4)},
        {"record 3: inside a group", "GGGG", std::string("G\0\0G", 4)},
        {"record 6: a name of zero bytes", "SSSS", std::string("\0\0\0\0", 4)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        (void)std::remove(path.c_str());
        write_records([](GlobFile& g) {
            ASSERT_TRUE(g.record_select(6));
            int sort = 3, other = 5;
            ASSERT_TRUE(g.exchange_int("SpamTableSortColumn", sort));
            ASSERT_TRUE(g.exchange_int("SSSS", other));
            ASSERT_TRUE(g.commit());
            ASSERT_TRUE(g.record_select(3));
            String pane = make("Name,Email");
            ASSERT_TRUE(g.exchange_string("FV_SearchAutoComplete", pane));
            int n = 7;
            ASSERT_TRUE(g.exchange_int("QQQQ", n));
            ASSERT_TRUE(g.begin_group("Pane"));
            ASSERT_TRUE(g.exchange_int("GGGG", n));
            ASSERT_TRUE(g.end_group());
            ASSERT_TRUE(g.commit());
        });
        std::string bytes = bytes_of(path);
        const std::string from = std::string(1, '\x04') + r.placeholder;
        const size_t at = bytes.find(from);
        ASSERT_NE(at, std::string::npos);
        ASSERT_EQ(bytes.find(from, at + 1), std::string::npos);
        bytes.replace(at + 1, 4, r.name);
        bytes_put(path, bytes);
        // The first row seeds the loader's fuzz target; written again with
        // the golden files.
        if (&r == rows && std::getenv("OSTREL_UPDATE_GOLDEN"))
            bytes_put(std::string(OSTREL_CLIENT_TEST_DATA) + "/../../../fuzz/seeds/client_dat_fuzz/zero_name.dat", bytes);

        ASSERT_TRUE(load());
        ASSERT_TRUE(save()) << "a save after the load";
        ASSERT_TRUE(load());
        ASSERT_TRUE(save()) << "and every one after it";
        const std::string three = record_dump(path, 3), six = record_dump(path, 6);
        EXPECT_NE(three.find("FV_SearchAutoComplete text \"Name,Email\"\n"), std::string::npos) << three;
        EXPECT_NE(six.find("SpamTableSortColumn i32 3\n"), std::string::npos) << six;
        // The entries whose names were left alone are all there.
        const std::string p = r.placeholder;
        EXPECT_EQ(three.find("QQQQ i32 7\n") != std::string::npos, p != "QQQQ") << three;
        EXPECT_EQ(three.find("Pane group 1\n  GGGG i32 7\n") != std::string::npos, p != "GGGG") << three;
        EXPECT_EQ(six.find("SSSS i32 5\n") != std::string::npos, p != "SSSS") << six;
        EXPECT_EQ(three.find("Lay "), std::string::npos) << three;
    }
}

TEST_F(ClientDatTest, SaveThroughACopyWithBackups)
{
    ASSERT_TRUE(save());
    EXPECT_FALSE(exists(path + ".bk1")) << "nothing to back up yet";
    settings.find("LineLength")->text_set(make("80"));
    ASSERT_TRUE(save());
    EXPECT_TRUE(exists(path + ".bk1"));
    EXPECT_EQ(files_in(world.client), (std::set<std::string>{"client.dat", "client.dat.bk1"}))
        << "the copy never stays behind";
    // Portable: no numbered backups.
    product_info.portable = 1;
    settings.find("LineLength")->text_set(make("90"));
    ASSERT_TRUE(save());
    product_info.portable = 0;
    EXPECT_FALSE(exists(path + ".bk2"));
    ASSERT_TRUE(load());
    EXPECT_EQ(str(settings.text("LineLength")), "90");
}

TEST_F(ClientDatTest, FailedSaveLeavesTheOldFile)
{
    ASSERT_TRUE(save());
    const std::string before = bytes_of(path);
    // No key to seal the profile password with: the record is not written,
    // and the copy never replaces the file.
    ClientWorld::forget();
    ASSERT_EQ(std::system(("mkdir -p '" + world.config + "/Quorvanta/Email Client'").c_str()), 0);
    bytes_put(world.config + "/Quorvanta/Email Client/client.key", "short");
    client_dat().values.imp_profile_password = make("secret");
    settings.find("LineLength")->text_set(make("99"));
    EXPECT_FALSE(save());
    EXPECT_TRUE(bytes_of(path) == before);
    EXPECT_EQ(files_in(world.client), (std::set<std::string>{"client.dat"}));
    // Saving with no password left works again.
    client_dat().values.imp_profile_password.clear();
    EXPECT_TRUE(save());
    EXPECT_FALSE(bytes_of(path) == before);
}

TEST_F(ClientDatTest, UnreadableFileIsNeverSavedOverUnasked)
{
    const std::string damaged = "not a record store, but the user's mailboxes may be in here";
    bytes_put(path, damaged);
    client_dat().ui.backup_offer = offer_no;
    client_dat().ui.replace_confirm = confirm_no;
    EXPECT_FALSE(load());
    EXPECT_TRUE(client_dat().unreadable);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("cannot be read"), std::string::npos);
    EXPECT_EQ(offers, 0) << "no backup to offer";
    // Every save is refused while the user says no.
    EXPECT_FALSE(save());
    EXPECT_FALSE(client_settings_file_exchange(false, CLIENT_DAT_IN_PLACE, path.c_str(), &settings));
    EXPECT_EQ(confirms, 2);
    EXPECT_EQ(bytes_of(path), damaged);
    // Agreed: the damaged file goes to the backups, the new one takes its
    // place.
    client_dat().ui.replace_confirm = confirm_yes;
    EXPECT_TRUE(save());
    EXPECT_EQ(bytes_of(path + ".bk1"), damaged);
    EXPECT_FALSE(client_dat().unreadable);
    EXPECT_TRUE(load());
}

TEST_F(ClientDatTest, NewestBackupOffered)
{
    settings.find("LineLength")->text_set(make("64"));
    ASSERT_TRUE(save());
    settings.find("LineLength")->text_set(make("65"));
    ASSERT_TRUE(save()); // the 64 version is now client.dat.bk1
    bytes_put(path, std::string("\xF1\xBC", 2) + std::string(40, '\xFF'));
    client_dat().ui.backup_offer = offer_no;
    EXPECT_FALSE(load());
    EXPECT_EQ(offers, 1);
    EXPECT_TRUE(client_dat().unreadable);
    client_dat().ui.backup_offer = offer_yes;
    EXPECT_TRUE(load());
    EXPECT_FALSE(client_dat().unreadable);
    EXPECT_EQ(str(client_dat().loaded_from), path + ".bk1");
    EXPECT_EQ(str(settings.text("LineLength")), "64");
    EXPECT_EQ(str(client_dat_newest_backup(path.c_str())), path + ".bk1");
}

TEST_F(ClientDatTest, MissingFileIsTheFirstRun)
{
    EmailClient& c = email_client();
    c.first_run = 0;
    ASSERT_TRUE(client_settings_exchange(true, 0));
    EXPECT_EQ(c.first_run, 1);
    EXPECT_TRUE(errors.empty());
    ASSERT_TRUE(client_settings_exchange(false, 0));
    ASSERT_TRUE(client_settings_exchange(true, 0));
    EXPECT_EQ(c.first_run, 0);
    EXPECT_FALSE(client_settings_file_exchange(true, 0, "  ", &settings)) << "a blank path";
    // The address book goes with the settings.
    AddressBook book;
    client_dat().address_book = &book;
    ASSERT_FALSE(exists(str(book.contacts_path)));
    ASSERT_TRUE(client_settings_exchange(false, 0));
    EXPECT_TRUE(exists(str(book.contacts_path)));
    EXPECT_TRUE(errors.empty());
    client_dat().address_book = nullptr;
}

// The address book with the settings: its contacts come back with the
// next load; a contacts.dat that is there but cannot be read is never
// written over by the empty book; a failed save names the file.
TEST_F(ClientDatTest, AddressBookGoesWithTheSettingsAndAnUnreadableOneIsKept)
{
    AddressBook book;
    client_dat().address_book = &book;
    KXAB_Contact* c = book.add_new();
    String name, email;
    name.set_w(u"Ann Lee", 7);
    email.set_w(u"ann@example.com", 15);
    c->field_set(CONTACT_DISPLAY_NAME, name);
    c->field_set(CONTACT_EMAIL, email);
    ASSERT_TRUE(client_settings_exchange(false, 0));
    const std::string contacts = str(book.contacts_path);
    ASSERT_TRUE(exists(contacts));

    AddressBook again;
    client_dat().address_book = &again;
    ASSERT_TRUE(client_settings_exchange(true, 0));
    ASSERT_EQ(again.count, 1);
    EXPECT_FALSE(client_dat().address_book_unreadable);

    // Damaged: nothing read, and the settings' save leaves the bytes alone.
    std::string damaged(92, 'x');
    const unsigned char head[12] = {0x45, 0x3A, 0xA3, 0x06, 0x38, 0, 0, 0, 0x10, 0, 0, 0}; // sealed, version 16
    damaged.replace(0, sizeof head, reinterpret_cast<const char*>(head), sizeof head);
    bytes_put(contacts, damaged);
    AddressBook third;
    client_dat().address_book = &third;
    (void)client_settings_exchange(true, 0);
    EXPECT_EQ(third.count, 0);
    EXPECT_TRUE(client_dat().address_book_unreadable);
    EXPECT_FALSE(address_book_exchange(false));
    EXPECT_TRUE(client_settings_exchange(false, 0));
    EXPECT_EQ(client_test::bytes_of(contacts), damaged);

    // The file gone: a fresh book, saved again.
    std::remove(contacts.c_str());
    EXPECT_TRUE(address_book_exchange(true));
    EXPECT_FALSE(client_dat().address_book_unreadable);
    errors.clear();
    EXPECT_TRUE(address_book_exchange(false));
    EXPECT_TRUE(exists(contacts));

    // A save that fails says so, naming the file.
    third.contacts_path = make("/proc/ostrel-no-such-folder/contacts.dat");
    EXPECT_FALSE(address_book_exchange(false));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Failed to save the address book:\r\n/proc/ostrel-no-such-folder/contacts.dat\r\n\r\n"
                         "Please check the directory's security settings.");
    client_dat().address_book = nullptr;
}

} // namespace

namespace {

SpamClause clause(const char* what, int where, int how, int score)
{
    SpamClause c;
    c.text = make(what);
    c.where = where;
    c.how = how;
    c.score = score;
    return c;
}

// The clause table is record 6: saved and loaded again it is the same
// table, counts and dates included; an empty table writes only its count.
TEST_F(ClientDatTest, ClauseTableRoundTripsThroughRecordSix)
{
    SpamClauseTable& table = spam_clause_table();
    ASSERT_EQ(table.add(clause("cheap pills", 1, 2, 80), &settings), CLAUSE_OK);
    ASSERT_EQ(table.add(clause("spammer.biz", 5, 5, 200), &settings), CLAUSE_OK);
    table.hit_record(0, "2026-12-15");
    table.hit_record(0, "2026-12-16");
    ASSERT_TRUE(save());
    EXPECT_EQ(record_dump(path, 6), "W0 i32 1\nH0 i32 2\nT0 text \"cheap pills\"\nS0 i32 80\nC0 i8 0\nO0 i32 2\n"
                                    "D0 text \"2026-12-16\"\nW1 i32 5\nH1 i32 5\nT1 text \"spammer.biz\"\nS1 i32 200\n"
                                    "C1 i8 0\nO1 i32 0\nD1 text \"\"\nSTcount i32 2\n")
        << record_dump(path, 6);
    spam_clause_table() = SpamClauseTable();
    ASSERT_TRUE(load());
    ASSERT_EQ(table.rows.size(), 2u);
    EXPECT_EQ(str(table.rows[0].clause.text), "cheap pills");
    EXPECT_EQ(table.rows[0].occurrences, 2);
    EXPECT_EQ(table.rows[0].last_occurrence, "2026-12-16");
    EXPECT_EQ(str(table.rows[1].clause.text), "spammer.biz");
    EXPECT_EQ(table.rows[1].clause.how, 5);
    EXPECT_EQ(table.rows[1].clause.score, 200);
    EXPECT_TRUE(table.changed) << "a load hands the rows to the scorer";

    table.rows.clear();
    ASSERT_TRUE(save());
    EXPECT_EQ(record_dump(path, 6), "STcount i32 0\n");
}

// A count larger than the rows written: the missing rows are empty.
TEST_F(ClientDatTest, ClauseTableRowsMissingFromTheRecordAreEmpty)
{
    write_records([](GlobFile& g) {
        ASSERT_TRUE(g.record_select(6));
        int count = 2, where = 4;
        String what = make("lottery");
        ASSERT_TRUE(g.exchange_int("W0", where));
        ASSERT_TRUE(g.exchange_string("T0", what));
        ASSERT_TRUE(g.exchange_int("STcount", count));
        ASSERT_TRUE(g.commit());
    });
    ASSERT_TRUE(load());
    const SpamClauseTable& table = spam_clause_table();
    ASSERT_EQ(table.rows.size(), 2u);
    EXPECT_EQ(str(table.rows[0].clause.text), "lottery");
    EXPECT_EQ(table.rows[0].clause.where, 4);
    EXPECT_EQ(str(table.rows[1].clause.text), "");
    EXPECT_EQ(table.rows[1].clause.score, 0);
}

// The table reaches the scorer when it changed, and the scorer's hits are
// counted on their rows.
TEST_F(ClientDatTest, TheScorerTakesTheTableAndItsHitsCountOnTheRows)
{
    SpamClauseTable& table = spam_clause_table();
    ASSERT_EQ(table.add(clause("zzz", 4, 2, 10), &settings), CLAUSE_OK);
    ASSERT_EQ(table.add(clause("aaa", 4, 2, 20), &settings), CLAUSE_OK);
    spam_scorer_configure(&settings);
    EXPECT_FALSE(table.changed);
    EXPECT_EQ(spam_scorer().clause_count(), 2);
    // The scorer's clause 1 is "zzz" (rows sorted by text).
    spam_scorer().hit_record(1);
    spam_scorer().hit_record(1);
    // A row added meanwhile moves "zzz" down; its hits still find it.
    ASSERT_EQ(table.add(clause("mmm", 4, 2, 30), &settings), CLAUSE_OK);
    spam_hits_hand_over(&settings);
    ASSERT_EQ(table.rows.size(), 3u);
    EXPECT_EQ(str(table.rows[2].clause.text), "zzz");
    EXPECT_EQ(table.rows[2].occurrences, 2);
    EXPECT_FALSE(table.rows[2].last_occurrence.empty());
    EXPECT_EQ(table.rows[0].occurrences, 0);
    // The change reaches the scorer at the next configuration.
    spam_scorer_configure(&settings);
    EXPECT_EQ(spam_scorer().clause_count(), 3);
    // A row differing only in letter case updates the row.
    ASSERT_EQ(table.add(clause("MMM", 4, 2, 55), &settings), CLAUSE_OK);
    ASSERT_EQ(table.rows.size(), 3u);
    EXPECT_EQ(table.rows[1].clause.score, 55);
    EXPECT_TRUE(table.changed);
    spam_scorer().clauses_clear();
}

} // namespace
