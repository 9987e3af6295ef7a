// The mailbox pane's engine, headless: a folder's settings in mailbox.dat
// (the exact keys per folder, nested sub-folders, names cleaned and made
// unique, values out of range), the list viewer's sort orders and "Starred
// Only" filter through the row map, the date texts against a fixed today,
// the table's row texts and "New" column parts, the list's hot spots, and
// the preview that follows the selection.

#include "client/folder_view/folder_drag.h"
#include "client/folder_view/folder_rows.h"
#include "client/folder_view/folder_sort.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/navigation_tree.h"
#include "client/store/message_store.h"
#include "core/string/kx_cstr.h"
#include "core/values/kx_var.h"
#include "files/store/kx_globfile.h"

#include "tests/client/support/client_world.h"
#include "tests/client/support/record_dump.h"
#include "tests/core/support/string_test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace kx;
using namespace ostrel;
using client_test::ClientWorld;
using string_test::make;
using string_test::text;

namespace {

// Turns UTF-16 text into plain characters for comparison. The length counts bytes, hence the
// halving, and a unit of 128 or more becomes "?", so two different letters outside ASCII look
// alike here.
std::string u8(const String& w)
{
    std::string out;
    for (int i = 0; i < w.length / 2; ++i) {
        const char16_t c = w.data_w()[i];
        out += c < 128 ? static_cast<char>(c) : '?';
    }
    return out;
}

String w(const char16_t* s)
{
    String t;
    t.set_w(s, KX_ALL);
    return t;
}

// A missing path and a plain file both give false.
bool is_dir(const std::string& p)
{
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A group cell as a loaded file holds it: written by fill into group "G" of
// record 0 of a store at path, then read back.
GlobBucket group_from(const std::string& path, const std::function<void(GlobFile&)>& fill)
{
    {
        // The inner scope ends the writing GlobFile before the same path is opened again for
        // reading.
        GlobFile g;
        EXPECT_TRUE(g.open_record(path.c_str(), false, 0));
        EXPECT_TRUE(g.begin_group("G"));
        fill(g);
        EXPECT_TRUE(g.end_group());
        EXPECT_TRUE(g.commit());
        EXPECT_TRUE(g.close());
    }
    GlobFile g;
    EXPECT_TRUE(g.open_record(path.c_str(), true, 0));
    // The cell points into the open file's record, so it is copied out before close(). A group
    // that is not found gives an empty bucket.
    const GlobBucket* cell = g.record.find_value(make("G"));
    GlobBucket copy;
    if (cell)
        copy = *cell;
    (void)g.close();
    return copy;
}

void put_int(GlobFile& g, const char* key, int v)
{
    Var x(v);
    EXPECT_TRUE(g.value(key, x));
}

// Stores text under any key, which also lets a test put the wrong kind of value where a number is
// expected.
void put_text(GlobFile& g, const char* key, const std::string& v)
{
    Var x;
    x.set_string(make(v));
    EXPECT_TRUE(g.value(key, x));
}

// A test can prepare a second Mailbox on the same directory and load what the first one saved
// there.
class FolderSettingsTest : public ::testing::Test {
protected:
    ClientWorld world;
    std::string root;

    void SetUp() override
    {
        // The mailbox's directory lies inside the client's, so folder paths are kept relative to
        // the client, as in "Box/Folder7".
        root = world.client + "/Box";
        ASSERT_EQ(std::system(("mkdir -p '" + root + "'").c_str()), 0);
    }
    // Gives a mailbox its name, its directory and the stock folders, but loads nothing from disk.
    void prepare(Mailbox& m)
    {
        m.name = make("Box");
        m.folder_set(make(root));
        m.stock_folders_add();
    }
    std::string file() const { return root + "/mailbox.dat"; }
};

} // namespace

// The Inbox's group has no "Local", "MaxAge" or "MaxCount" keys; every other
// top-level folder has them, "Local" first; a sub-folder has no "Local".
// Sub-folders nest as "Sub%03d" with their names in "SubNames".
TEST_F(FolderSettingsTest, KeysPerFolderInTheirOrder)
{
    Mailbox m;
    prepare(m);
    String name = make("Work");
    MailboxControl* work = m.folder_add(name);
    ASSERT_NE(work, nullptr);
    String sub = make("Projects");
    ASSERT_NE(m.folders.at(0)->subfolder_add(sub, true), nullptr);
    // The exchange returns false on success. Its first argument is false to save and true to load.
    EXPECT_FALSE(m.mailbox_settings_exchange(false, 0));
    const std::string dump = client_test::record_dump(file(), 3);
    // The dump is cut where the Outbox's group begins, so that keys of later folders cannot
    // satisfy or spoil the checks on the Inbox.
    const std::string inbox = dump.substr(0, dump.find("Outbox group"));
    // The sub-folder's group sits inside the Inbox's and does have limits, so the Inbox's own keys
    // end where "Sub000" begins.
    const std::string inbox_own = inbox.substr(0, inbox.find("  Sub000"));
    // The trailing blank in "MaxAge " and "MaxCount " makes those entries name the number's key
    // and not the longer "MaxAgeUsed" and "MaxCountUsed".
    for (const char* key : {"Local", "MaxAgeUsed", "MaxAge ", "MaxCountUsed", "MaxCount "})
        EXPECT_EQ(inbox_own.find(key), std::string::npos) << key << "\n" << inbox_own;
    // "SubNames" holds each name followed by a carriage return and a line feed, and the
    // sub-folder's group follows it directly.
    EXPECT_NE(inbox.find("  SubNames text \"Projects\\x0D\\x0A\"\n  Sub000 group 1\n"), std::string::npos) << inbox;
    // The nested group has no "Local" and keeps the limits.
    const std::string nested = inbox.substr(inbox.find("Sub000"));
    EXPECT_EQ(nested.find("Local"), std::string::npos);
    EXPECT_NE(nested.find("    MaxAge i32 90\n"), std::string::npos) << nested;
    const std::string work_group = dump.substr(dump.find("Work group 1\n"));
    // A result of 0 means the group opens with exactly these keys in this order; a key slipped in
    // between would make the search fail. The 90 and 5000 are the values of a new folder.
    EXPECT_EQ(work_group.find("Work group 1\n  Local text \"Box/Folder7\"\n  MaxAgeUsed i8 0\n  MaxAge i32 90\n"
                              "  MaxCountUsed i8 0\n  MaxCount i32 5000\n  NextMessage i32 0\n"),
              0u)
        << work_group;
    // A folder without sub-folders still writes "SubNames", as empty text.
    EXPECT_NE(work_group.find("  FolderViewerType2 i32 1\n  Layout2 i32 3\n  FolderViewerSort i32 0\n"
                              "  ShowHeaders i8 1\n  Unfurled i8 0\n  SubNames text \"\"\n"),
              std::string::npos)
        << work_group;
}

// Every value comes back; sub-folder names lose their forbidden characters
// and a second of the same name gets another; sub-folders of sub-folders
// load with their own values and directories.
TEST_F(FolderSettingsTest, RoundTripWithNestedSubFolders)
{
    {
        // The first mailbox lives in its own scope, so what the second one shows comes from the
        // file.
        Mailbox m;
        prepare(m);
        MailboxControl* inbox = m.folders.at(0);
        // "Re/ports:2026" loses its slash and colon and gets a capital, giving "Reports2026".
        // "reports2026" then clashes with it, ignoring case, and its number goes up to 2027.
        // Nothing is left of "?*", which becomes "Unnamed", so ".." becomes "Unnamed1".
        String a = make("Re/ports:2026"), b = make("reports2026"), empty = make("?*"), up = make("..");
        MailboxControl* first = inbox->subfolder_add(a, true);
        MailboxControl* second = inbox->subfolder_add(b, true);
        MailboxControl* unnamed = inbox->subfolder_add(empty, true);
        // A name of dots would make the parent the sub-folder's directory.
        MailboxControl* dots = inbox->subfolder_add(up, true);
        ASSERT_TRUE(first && second && unnamed && dots);
        EXPECT_EQ(text(dots->name), "Unnamed1");
        // The directory is named after the cleaned name, not after the one asked for.
        EXPECT_EQ(text(dots->folder), "Box/Unnamed1");
        EXPECT_EQ(text(first->name), "Reports2026");
        EXPECT_EQ(text(second->name), "reports2027");
        EXPECT_EQ(text(unnamed->name), "Unnamed");
        String deep = make("Deep");
        MailboxControl* d = second->subfolder_add(deep, true);
        ASSERT_NE(d, nullptr);
        // The values set here and on the Trash differ from those of a new folder, so a key that
        // was not saved or not loaded shows up below.
        d->layout = LAYOUT_HIDDEN;
        d->next_message = 12;
        d->save_dir = make("/home/ann/saved");
        MailboxControl* trash = m.folders.at(FOLDER_KIND_TRASH);
        trash->max_age_used = 1;
        trash->max_age = 30;
        trash->max_count_used = 1;
        trash->max_count = 100;
        trash->viewer_type = VIEWER_TABLE;
        trash->viewer_sort = FOLDER_SORT_SUBJECT;
        trash->forward_to = make("fwd@example.test");
        trash->forward_flags = FORWARD_DONT_COMPOSE;
        trash->redirect_to = make("redir@example.test");
        trash->show_headers = 0;
        trash->unfurled = 1;
        EXPECT_FALSE(m.mailbox_settings_exchange(false, 0));
    }
    // This mailbox starts with the stock folders alone. The sub-folders found in it were made by
    // the load.
    Mailbox m;
    prepare(m);
    ASSERT_FALSE(m.mailbox_settings_exchange(true, 0));
    MailboxControl* inbox = m.folders.at(0);
    ASSERT_EQ(inbox->subfolders.count, 4);
    EXPECT_EQ(text(inbox->subfolders.at(0)->name), "Reports2026");
    EXPECT_EQ(text(inbox->subfolders.at(1)->name), "reports2027");
    MailboxControl* second = inbox->subfolders.at(1);
    // The parent and the kind are checked after the load because the paths of nested folders are
    // built through them.
    EXPECT_EQ(second->parent, inbox);
    EXPECT_EQ(second->kind, FOLDER_KIND_NESTED);
    ASSERT_EQ(second->subfolders.count, 1);
    const MailboxControl* d = second->subfolders.at(0);
    EXPECT_EQ(d->layout, LAYOUT_HIDDEN);
    EXPECT_EQ(d->next_message, 12);
    EXPECT_EQ(text(d->save_dir), "/home/ann/saved");
    EXPECT_EQ(text(d->folder), "Box/reports2027/Deep");
    EXPECT_TRUE(is_dir(root + "/reports2027/Deep"));
    // The tree path joins the names with backslashes and leaves the Inbox out, although the folder
    // lies beneath it.
    EXPECT_EQ(text(d->tree_path()), "reports2027\\Deep");
    const MailboxControl* trash = m.folders.at(FOLDER_KIND_TRASH);
    EXPECT_EQ(trash->max_age_used, 1);
    EXPECT_EQ(trash->max_age, 30);
    EXPECT_EQ(trash->max_count_used, 1);
    EXPECT_EQ(trash->max_count, 100);
    EXPECT_EQ(trash->viewer_type, VIEWER_TABLE);
    EXPECT_EQ(trash->viewer_sort, FOLDER_SORT_SUBJECT);
    EXPECT_EQ(text(trash->forward_to), "fwd@example.test");
    EXPECT_EQ(trash->forward_flags, FORWARD_DONT_COMPOSE);
    EXPECT_EQ(text(trash->redirect_to), "redir@example.test");
    EXPECT_EQ(trash->show_headers, 0);
    EXPECT_EQ(trash->unfurled, 1);
    EXPECT_TRUE(trash->untrusted_view);
    EXPECT_FALSE(m.folders.at(FOLDER_KIND_SENT)->untrusted_view);
    EXPECT_EQ(text(trash->tree_path()), "Trash");
}

// Values a damaged or foreign file may hold.
TEST_F(FolderSettingsTest, ValuesOutOfRange)
{
    // The pointer to a member lets one loop check different fields. A "NextMessage" below 0
    // becomes 0, layouts 9 and -1 fall back to the right-hand one, sort order 7 falls back to 0
    // while 6 is still accepted, and viewer type 5 falls back to the list.
    struct Case {
        const char* key;
        int stored;
        int32_t MailboxControl::*field;
        int32_t loaded;
    } cases[] = {
        {"NextMessage", -5, &MailboxControl::next_message, 0},
        {"NextMessage", 7, &MailboxControl::next_message, 7},
        {"Layout2", 4, &MailboxControl::layout, LAYOUT_HIDDEN},
        {"Layout2", 9, &MailboxControl::layout, LAYOUT_RIGHT},
        {"Layout2", -1, &MailboxControl::layout, LAYOUT_RIGHT},
        {"FolderViewerSort", 6, &MailboxControl::viewer_sort, 6},
        {"FolderViewerSort", 7, &MailboxControl::viewer_sort, 0},
        {"FolderViewerType2", 0, &MailboxControl::viewer_type, VIEWER_TABLE},
        {"FolderViewerType2", 5, &MailboxControl::viewer_type, VIEWER_LIST},
    };
    for (const Case& c : cases) {
        const GlobBucket g = group_from(root + "/g.dat", [&](GlobFile& f) { put_int(f, c.key, c.stored); });
        // A fresh folder for each case keeps a value from the case before out of the result.
        MailboxControl folder;
        folder.settings_load(g);
        EXPECT_EQ(folder.*c.field, c.loaded) << c.key << " " << c.stored;
    }
    // A value of another kind is passed over.
    const GlobBucket g = group_from(root + "/g.dat", [&](GlobFile& f) { put_text(f, "Layout2", "2"); });
    MailboxControl folder;
    folder.settings_load(g);
    // The text "2" is not converted to a number, so the layout keeps the value of a new folder.
    EXPECT_EQ(folder.layout, LAYOUT_RIGHT);
    EXPECT_TRUE(folder.preview_shown());
    folder.layout_set(LAYOUT_HIDDEN);
    EXPECT_FALSE(folder.preview_shown());
    folder.layout_set(LAYOUT_RIGHT);
    EXPECT_TRUE(folder.preview_shown());
    // The splitter divides the pane side by side while the preview is on the right, and no longer
    // does so when it is below.
    EXPECT_TRUE(folder.splitter_side_by_side());
    folder.layout_set(LAYOUT_BELOW);
    EXPECT_FALSE(folder.splitter_side_by_side());
    // The position is held between 0.1 and 0.9, so neither part of the pane can vanish. 0.0 and
    // 0.05 lie under that range, 0.95 and 2.0 above it.
    for (double f : {0.0, 0.05, 0.35, 0.95, 2.0}) {
        folder.splitter_position_set(f);
        EXPECT_TRUE(folder.splitter_position >= 0.1 && folder.splitter_position <= 0.9) << f;
    }
}

// A "NextMessage" saved as -5 starts numbering at 0 and still skips the
// files that are there.
TEST_F(FolderSettingsTest, NegativeNextMessageSkipsExistingFiles)
{
    const GlobBucket g = group_from(root + "/g.dat", [&](GlobFile& f) { put_int(f, "NextMessage", -5); });
    Mailbox m;
    prepare(m);
    MailboxControl* f = m.folders.at(FOLDER_KIND_SENT);
    f->settings_load(g);
    EXPECT_EQ(f->next_message, 0);
    // The file that holds number 0 is put in place before the store is bound to the folder.
    ASSERT_EQ(std::system(("mkdir -p '" + root + "/Sent' && touch '" + root + "/Sent/EM000000.eml'").c_str()), 0);
    MessageStore store;
    f->store_bind(store);
    // Binding hands the folder's counter over as it is. The file already on disk has not moved it
    // yet.
    EXPECT_EQ(store.next_message, 0);
    String msg = make("From: a@example.test\r\nSubject: s\r\n\r\nbody\r\n");
    String path;
    ASSERT_EQ(store.message_file_write(msg, false, &path), STORE_OK);
    // The write finds number 0 taken and goes on to 1, so the existing message is not overwritten.
    EXPECT_NE(text(path).find("EM000001.eml"), std::string::npos) << text(path);
}

// The groups of the pane's parts and the email viewer's own values survive
// a load and a save in their places.
TEST_F(FolderSettingsTest, PartsGroupsKept)
{
    // "Messages" and "AttachmentPane" are not settings of the folder itself. It has to carry them
    // from the load to the save.
    const GlobBucket g = group_from(root + "/g.dat", [&](GlobFile& f) {
        EXPECT_TRUE(f.begin_group("Messages"));
        put_int(f, "SortColumn", 4);
        EXPECT_TRUE(f.end_group());
        put_int(f, "AttachmentPane", 77);
        put_int(f, "NextMessage", 3);
        // A group without a name in "SubNames" is no folder.
        EXPECT_TRUE(f.begin_group("Sub000"));
        EXPECT_TRUE(f.end_group());
    });
    MailboxControl folder;
    folder.name = make("Work");
    folder.kind = FOLDER_KIND_USER;
    folder.settings_load(g);
    // "Sub000" has no matching line in "SubNames", so it makes no sub-folder here and is not
    // written out again below.
    EXPECT_EQ(folder.subfolders.count, 0);
    const std::string path = root + "/out.dat";
    {
        // The output is committed and closed before the dump reads it.
        GlobFile out;
        ASSERT_TRUE(out.open_record(path.c_str(), false, 0));
        ASSERT_TRUE(folder.settings_save(out, "Work"));
        ASSERT_TRUE(out.commit());
        ASSERT_TRUE(out.close());
    }
    const std::string dump = client_test::record_dump(path, 0);
    // The carried parts stand between "MaxCount" and "NextMessage". The loaded group had no
    // "MaxCount", so the 5000 is the value of a new folder.
    EXPECT_NE(dump.find("  MaxCount i32 5000\n  Messages group 1\n    SortColumn i32 4\n  AttachmentPane i32 77\n"
                        "  NextMessage i32 3\n"),
              std::string::npos)
        << dump;
    EXPECT_EQ(dump.find("Sub000"), std::string::npos) << dump;
}

// --- Sorting and the row map ---

namespace {

// Builds a summary received in December 2026, with the day and hour as given. The sent date stays
// zero, which the table test relies on for its empty cell.
EmailSummary summary(const char16_t* from, const char16_t* to, const char16_t* subject, int day, int hour, bool read,
                     bool starred = false)
{
    EmailSummary s;
    summary_text_copy(s.from, SUMMARY_FROM_UNITS, w(from));
    summary_text_copy(s.to, SUMMARY_TO_UNITS, w(to));
    summary_text_copy(s.subject, SUMMARY_SUBJECT_UNITS, w(subject));
    s.received.date.year = 2026;
    s.received.date.month = 12;
    s.received.date.day = static_cast<uint8_t>(day);
    s.received.time.hour = static_cast<uint8_t>(hour);
    s.flags = (read ? SUMMARY_READ : 0) | (starred ? SUMMARY_STARRED : 0);
    return s;
}

// Five messages in arrival order: 0 to 4.
Vector<EmailSummary> five()
{
    // Summaries 1 and 2 are unread, 1 and 4 are starred. "Alice" and "alice" tie when case is
    // ignored, as do "beta" and "Beta", and 1 and 3 share a day two hours apart. The rows expected
    // further down are worked out from these values.
    Vector<EmailSummary> v;
    *v.add_new() = summary(u"carol", u"Zed", u"beta", 3, 10, true);
    *v.add_new() = summary(u"Alice", u"yves", u"Alpha", 5, 9, false, true);
    *v.add_new() = summary(u"bob", u"Xavier", u"gamma", 1, 8, false);
    *v.add_new() = summary(u"alice", u"walt", u"delta", 5, 11, true);
    *v.add_new() = summary(u"Dan", u"Ann", u"Beta", 2, 7, true, true);
    return v;
}

// Lists the summary index shown at each row, from the top down.
std::vector<int> rows_of(const FolderRows& r)
{
    std::vector<int> out;
    for (int i = 0; i < r.rows.count; ++i)
        out.push_back(*r.rows.at(i));
    return out;
}

} // namespace

TEST(FolderSortTest, EveryOrderThroughTheIndexList)
{
    const Vector<EmailSummary> s = five();
    // Newest first starts with 3 (day 5, 11 h), then 1 (day 5, 9 h), 0, 4 and 2. The unread orders
    // put the unread 1 and 2 ahead and sort each group by date, so unread oldest gives 2, 1 and
    // then 4, 0, 3.
    struct Case {
        int32_t order;
        bool sent;
        std::vector<int> rows;
    } cases[] = {
        {FOLDER_SORT_NEWEST_FIRST, false, {3, 1, 0, 4, 2}},
        {FOLDER_SORT_OLDEST_FIRST, false, {2, 4, 0, 1, 3}},
        // Names ignoring case; equal names keep the arrival order.
        {FOLDER_SORT_CORRESPONDENT, false, {1, 3, 2, 0, 4}},
        // In the Sent folder: the recipients.
        {FOLDER_SORT_CORRESPONDENT, true, {4, 3, 2, 1, 0}},
        {FOLDER_SORT_SUBJECT, false, {1, 0, 4, 3, 2}},
        {FOLDER_SORT_NONE, false, {0, 1, 2, 3, 4}},
        {FOLDER_SORT_UNREAD_OLDEST, false, {2, 1, 4, 0, 3}},
        {FOLDER_SORT_UNREAD_NEWEST, false, {1, 2, 3, 0, 4}},
        // A damaged value is the default.
        {42, false, {3, 1, 0, 4, 2}},
    };
    for (const Case& c : cases) {
        FolderRows r;
        folder_rows_build(s, c.order, c.sent, false, r);
        EXPECT_EQ(rows_of(r), c.rows) << "order " << c.order << (c.sent ? " sent" : "");
        // row_map is the inverse of rows: it has an entry for each summary, and looking up the
        // summary at a row must give that row back.
        ASSERT_EQ(r.row_map.count, 5);
        for (int row = 0; row < r.rows.count; ++row)
            EXPECT_EQ(*r.row_map.at(*r.rows.at(row)), row);
    }
    // The summaries never moved.
    EXPECT_EQ(u8(s.at(0)->from_text()), "carol");
}

// Names and subjects sort as the invariant ignore-case comparison orders
// them, beyond ASCII too (accents, Greek, Cyrillic, a surrogate pair).
TEST(FolderSortTest, TextOrderIsTheInvariantComparison)
{
    const char16_t* subjects[] = {u"\u00C9mile", u"emile", u"\u00E9MILE", u"zebra", u"\u00C4rger", u"\u03A3\u03BF\u03C6\u03AF\u03B1",
                                  u"\u03C3\u03BF\u03C6\u03AF\u03B1", u"\u0416\u0443\u043A", u"\u0436\u0443\u043A", u"\U0001F600 smile",
                                  u"", u"Zebra", u"a", u"A b", u"a b", u"ab"};
    // The summaries differ in their subject alone, so nothing else can decide the order.
    Vector<EmailSummary> v;
    for (const char16_t* t : subjects)
        *v.add_new() = summary(u"x", u"y", t, 1, 1, true);
    FolderRows r;
    folder_rows_build(v, FOLDER_SORT_SUBJECT, false, false, r);
    std::vector<int> expected;
    for (int i = 0; i < v.count; ++i)
        expected.push_back(i);
    // The sort must be stable: subjects that compare as equal, such as "zebra" and "Zebra", have
    // to keep the arrival order as the rows do.
    std::stable_sort(expected.begin(), expected.end(),
                     [&](int a, int b) { return wcstr_compare_i(v.at(a)->subject, v.at(b)->subject) < 0; });
    EXPECT_EQ(rows_of(r), expected);
}

// A new message takes its place among the rows as a full rebuild would put
// it, in every order, filtered or not.
TEST(FolderSortTest, AppendedMessageTakesItsRow)
{
    const Vector<EmailSummary> all = five();
    // The first message ties with existing ones in date, sender, recipient and subject, so it
    // tests where equals go. The second has no star, so the filter has to leave it out.
    EmailSummary extra[] = {summary(u"Bob", u"Walt", u"beta", 3, 10, true, true),   // ties with summary 0
                            summary(u"aaron", u"Zoe", u"zz", 9, 1, false, false)};  // newest, unread
    for (int32_t order = 0; order < FOLDER_SORT_COUNT; ++order)
        for (bool sent : {false, true})
            for (bool starred : {false, true})
                for (const EmailSummary& e : extra) {
                    // The insertion starts from a new copy of the five summaries, so one round
                    // does not affect the next.
                    Vector<EmailSummary> s = all;
                    FolderRows rows;
                    folder_rows_build(s, order, sent, starred, rows);
                    *s.add_new() = e;
                    // The message must already be in the list when its row is inserted, because
                    // the call names it by index and compares it with the others.
                    const bool shown = folder_rows_insert(s, order, sent, starred, s.count - 1, rows);
                    FolderRows full;
                    folder_rows_build(s, order, sent, starred, full);
                    EXPECT_EQ(rows_of(rows), rows_of(full)) << order << sent << starred;
                    // A message the filter hides has no row, yet it still needs its entry in the
                    // map, holding -1.
                    ASSERT_EQ(rows.row_map.count, s.count);
                    for (int i = 0; i < s.count; ++i)
                        EXPECT_EQ(*rows.row_map.at(i), *full.row_map.at(i));
                    // The return value says whether the message got a row, so the caller can tell
                    // a hidden one from a shown one.
                    EXPECT_EQ(shown, *full.row_map.at(s.count - 1) >= 0);
                }
}

TEST(FolderSortTest, SentFolderSortsByRecipientThroughTheFolder)
{
    const Vector<EmailSummary> s = five();
    MailboxControl sent;
    // The folder's kind decides which name is sorted. The Sent kind goes by recipient, from "Ann"
    // (4) to "Zed" (0), and a user folder goes by sender.
    sent.kind = FOLDER_KIND_SENT;
    sent.viewer_sort = FOLDER_SORT_CORRESPONDENT;
    sent.list_update(s);
    EXPECT_EQ(rows_of(sent.rows), (std::vector<int>{4, 3, 2, 1, 0}));
    MailboxControl user;
    user.kind = FOLDER_KIND_USER;
    user.viewer_sort = FOLDER_SORT_CORRESPONDENT;
    user.list_update(s);
    EXPECT_EQ(rows_of(user.rows), (std::vector<int>{1, 3, 2, 0, 4}));
}

namespace {
// The hook functions below have no object of their own, so what they are told is collected here.
// An index of -1 in loaded means the preview was cleared.
std::vector<int> loaded;
std::vector<int> marked;
// A fixed tick makes the recorded start of a preview predictable.
uint32_t fake_tick = 5000;
MarkAsRead rule = MarkAsRead::never;
void load_rec(MailboxControl&, int i) { loaded.push_back(i); }
void mark_rec(MailboxControl&, int i) { marked.push_back(i); }
MarkAsRead rule_now() { return rule; }
uint32_t tick_now() { return fake_tick; }

// Puts the recording hooks in for one test and the former ones back at its end, even when an
// ASSERT leaves the test early.
struct HooksScope {
    PreviewHooks old;
    HooksScope()
    {
        // The records outlive a test, so they are emptied before the next one uses them.
        loaded.clear();
        marked.clear();
        rule = MarkAsRead::never;
        PreviewHooks h;
        h.load = load_rec;
        h.mark_read = mark_rec;
        h.mark_rule = rule_now;
        h.tick = tick_now;
        // Setting the hooks returns the ones that were in place, which the destructor needs.
        old = preview_hooks_set(h);
    }
    ~HooksScope() { preview_hooks_set(old); }
};
} // namespace

TEST(FolderSortTest, StarredOnly)
{
    HooksScope hooks;
    Vector<EmailSummary> s = five();
    MailboxControl f;
    f.starred_only = true;
    f.viewer_sort = FOLDER_SORT_NONE;
    f.list_update(s);
    EXPECT_EQ(rows_of(f.rows), (std::vector<int>{1, 4}));
    // row_of goes from a summary to its row and summary_at_row the other way. Both give -1 when
    // there is none.
    EXPECT_EQ(f.row_of(0), -1);
    EXPECT_EQ(f.row_of(4), 1);
    EXPECT_EQ(f.summary_at_row(1), 4);
    EXPECT_EQ(f.summary_at_row(2), -1);

    // With no starred message the list is empty and the preview closes.
    for (int i = 0; i < s.count; ++i)
        s.at(i)->flags &= ~SUMMARY_STARRED;
    // A message is previewed first, so that the update with an empty list has something to close.
    f.preview_update(1, true);
    EXPECT_EQ(f.preview_index, 1);
    f.list_update(s);
    EXPECT_EQ(f.rows.rows.count, 0);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(f.row_of(i), -1);
    EXPECT_EQ(f.preview_index, -1);
    // The two entries are the message opened and a single clearing, so the hook is told of the
    // closing once.
    EXPECT_EQ(loaded, (std::vector<int>{1, -1}));
}

TEST(FolderSortTest, PreviewFollowsTheSelection)
{
    HooksScope hooks;
    MailboxControl f;
    // A hidden pane only marks the preview stale.
    f.preview_update(2, false);
    // The second argument says whether the preview pane is visible.
    EXPECT_TRUE(f.preview_stale);
    EXPECT_TRUE(loaded.empty());
    f.preview_update(2, true);
    // The index is the same as in the hidden call, but nothing was loaded then, so it is loaded
    // now.
    EXPECT_EQ(loaded, std::vector<int>{2});
    EXPECT_EQ(f.preview_tick, 0u); // no timed rule
    // The same message again loads nothing.
    f.preview_update(2, true);
    EXPECT_EQ(loaded.size(), 1u);
    // "(on leave)": leaving a message marks it read.
    rule = MarkAsRead::on_leave;
    f.preview_update(3, true);
    // Going from 2 to 3 marks 2, the message left behind, and not the one just opened.
    EXPECT_EQ(marked, std::vector<int>{2});
    EXPECT_EQ(f.preview_tick, 0u);
    // The timed rule records when the preview began.
    rule = MarkAsRead::after_time;
    f.preview_update(4, true);
    // Message 3 was left without being marked: under the timed rule a change of message marks
    // nothing and just records the new start.
    EXPECT_EQ(marked, std::vector<int>{2});
    EXPECT_EQ(f.preview_tick, 5000u);
    // While a list update runs, nothing.
    ++folder_list_updating;
    f.preview_update(1, true);
    // The counter has to come down again, or the calls that follow would do nothing as well.
    --folder_list_updating;
    EXPECT_EQ(f.preview_index, 4);
    // No current message clears the preview.
    f.preview_update(-1, true);
    EXPECT_EQ(loaded.back(), -1);
    EXPECT_EQ(f.preview_tick, 0u);
}

// The selection and the current message survive a change of order; a
// current message that the filter drops leaves no current row.
TEST(FolderSortTest, KeepingTheSelection)
{
    HooksScope hooks;
    Vector<EmailSummary> s = five();
    MailboxControl f;
    f.viewer_sort = FOLDER_SORT_NONE;
    f.list_update(s);
    // The selection is handed over as rows. With no sorting, rows 1 and 4 are also summaries 1 and
    // 4.
    Vector<int> before, after;
    before.add(1);
    before.add(4);
    f.viewer_sort = FOLDER_SORT_OLDEST_FIRST; // rows 2, 4, 0, 1, 3
    // Oldest first puts summary 4 at row 1 and summary 1 at row 3, so the current row is 1 and the
    // selected rows are 1 and 3.
    int current = f.list_update_keep(s, before, 4, after);
    EXPECT_EQ(current, 1);
    ASSERT_EQ(after.count, 2);
    EXPECT_EQ(*after.at(0), 1);
    EXPECT_EQ(*after.at(1), 3);
    // Only the starred are shown: summary 2 (the old current) is not.
    before.clear();
    // Row 0 now holds summary 2, which has no star. The filter drops it, so it leaves neither a
    // selected nor a current row, and the two rows from the call before must be gone from the
    // result.
    before.add(0);
    f.starred_only = true; // rows 4, 1
    current = f.list_update_keep(s, before, 0, after);
    EXPECT_EQ(current, -1);
    EXPECT_EQ(after.count, 0);
    // The marks are the summaries' own bits, the old ones cleared.
    EXPECT_EQ(s.at(2)->flags & (SUMMARY_SELECTED | SUMMARY_CURRENT), SUMMARY_SELECTED | SUMMARY_CURRENT);
    // Summary 1 was selected in the first round and not in the second, so its bit must have been
    // cleared although it is still shown.
    EXPECT_EQ(s.at(1)->flags & SUMMARY_SELECTED, 0u);
}

TEST(FolderSortTest, SelectNear)
{
    HooksScope hooks;
    MessageStore store;
    store.summaries = five();
    MailboxControl f;
    // The folder only points to the store, which is declared first and so outlives it.
    f.store = &store;
    f.viewer_sort = FOLDER_SORT_NONE;
    f.list_update(store.summaries);
    EXPECT_EQ(f.select_near(2), 2);
    // A row past the end gives the last one, here 9 gives 4, and a negative row gives the first.
    EXPECT_EQ(f.select_near(9), 4);
    EXPECT_EQ(f.select_near(-3), 0);
    f.preview_update(3, true);
    store.summaries.clear();
    // The rows still refer to the summaries just cleared, so the list is updated before anything
    // is selected. With no rows the answer is -1 and the open preview closes.
    f.list_update(store.summaries);
    EXPECT_EQ(f.select_near(0), -1);
    EXPECT_EQ(f.preview_index, -1);
}

TEST(FolderSortTest, TableSkipsItsOwnSortFrom2500Rows)
{
    // The limit is reached at exactly 2500 rows. The Inbox is exempt, even with 100000.
    EXPECT_FALSE(folder_table_sort_skipped(2499, FOLDER_KIND_SENT));
    EXPECT_TRUE(folder_table_sort_skipped(2500, FOLDER_KIND_SENT));
    EXPECT_TRUE(folder_table_sort_skipped(2500, FOLDER_KIND_NESTED));
    EXPECT_FALSE(folder_table_sort_skipped(100000, FOLDER_KIND_INBOX));
}

// --- Row texts ---

namespace {
int g_today = 0;
// Takes the clock's place, so that "Today" and the weekday names do not depend on the day the test
// runs.
int today_fixed() { return g_today; }
} // namespace

TEST(FolderRowsTest, DateTextsAgainstAFixedToday)
{
    g_today = julian_day_number(2026, 12, 15); // a Tuesday
    // The former clock is kept and put back at the end, as the setting is shared with other tests.
    const FolderClockFn old = folder_clock_set(today_fixed);
    EXPECT_EQ(folder_today(), g_today);
    MessageDateFormats formats;
    auto at = [](int y, int m, int d) {
        PackedDateTime t;
        t.date.year = static_cast<int16_t>(y);
        t.date.month = static_cast<uint8_t>(m);
        t.date.day = static_cast<uint8_t>(d);
        t.time.hour = 14;
        t.time.minute = 5;
        return t;
    };
    // The expected texts come from the same formatting functions as the shown ones, so the test
    // checks which form is chosen and not how a date is spelled.
    auto shown = [&](const PackedDateTime& t) { return u8(folder_list_date_text(formats, t, folder_today())); };
    auto full = [&](const PackedDateTime& t) {
        char16_t buf[MESSAGE_DATE_TEXT_UNITS];
        (void)packed_date_time_text(formats, buf, t);
        return u8(w(buf));
    };
    auto time_of = [&](const PackedDateTime& t) {
        char16_t buf[MESSAGE_DATE_TEXT_UNITS];
        packed_time_text(formats, buf, t);
        return u8(w(buf));
    };
    // This is the short form of the date, without the year.
    auto recent = [&](const PackedDateTime& t) {
        char16_t buf[MESSAGE_DATE_TEXT_UNITS];
        (void)packed_date_text(formats, buf, t, true);
        return u8(w(buf));
    };
    // The names give the distance from today in days: 15 January is 334 days before 15 December
    // 2026, and 10 November 2025 is 400.
    const PackedDateTime today = at(2026, 12, 15), yesterday = at(2026, 12, 14), six = at(2026, 12, 9),
                         seven = at(2026, 12, 8), d334 = at(2026, 1, 15), d335 = at(2026, 1, 14),
                         d400 = at(2025, 11, 10), next_week = at(2026, 12, 22);
    EXPECT_EQ(shown(today), "Today " + time_of(today));
    EXPECT_EQ(shown(yesterday), "Monday " + time_of(yesterday));
    // Six days back is the last that shows a weekday name. Seven days back falls on the same
    // weekday as today, so it gets a date.
    EXPECT_EQ(shown(six), "Wednesday " + time_of(six));
    EXPECT_EQ(shown(seven), recent(seven) + " " + time_of(seven));
    EXPECT_EQ(shown(seven).find("2026"), std::string::npos) << shown(seven);
    EXPECT_EQ(shown(d334), recent(d334) + " " + time_of(d334));
    // The year is left out up to 334 days back. From 335 on the full date appears, before the same
    // day and month could come round again.
    EXPECT_EQ(shown(d335), full(d335));
    EXPECT_EQ(shown(d400), full(d400));
    EXPECT_NE(shown(d400).find("2025"), std::string::npos) << shown(d400);
    // A date in the future gets the full form, however near it is.
    EXPECT_EQ(shown(next_week), full(next_week));
    EXPECT_NE(shown(next_week).find("2026"), std::string::npos) << shown(next_week);
    // An all-zero date means there is none, and it gives no text at all.
    EXPECT_EQ(shown(PackedDateTime{}), "");
    folder_clock_set(old);
    EXPECT_NE(folder_today(), 0);
}

TEST(FolderRowsTest, TableRowTexts)
{
    MessageDateFormats formats;
    EmailSummary s = summary(u"Ann", u"Bob <bob@example.test>", u"Hello", 3, 9, false, true);
    s.size = 12345;
    s.flags |= SUMMARY_ATTACHMENT;
    FolderTableRow row;
    folder_table_row(formats, s, row);
    EXPECT_EQ(u8(row.cells[TABLE_COLUMN_FROM]), "Ann");
    EXPECT_EQ(u8(row.cells[TABLE_COLUMN_TO]), u8(s.to_text()));
    EXPECT_EQ(u8(row.cells[TABLE_COLUMN_SUBJECT]), "Hello");
    EXPECT_NE(u8(row.cells[TABLE_COLUMN_RECEIVED]).find("2026"), std::string::npos);
    EXPECT_EQ(u8(row.cells[TABLE_COLUMN_SENT]), ""); // no sent date
    // The date cells have numeric keys beside their texts, and a missing date has the key 0.
    EXPECT_EQ(row.sent_key, 0u);
    EXPECT_EQ(row.received_key, packed_date_sort_key(s.received));
    EXPECT_EQ(u8(row.cells[TABLE_COLUMN_SIZE]), "12345");
    EXPECT_TRUE(row.bold);
    EXPECT_TRUE(row.unread && row.starred && row.attachment);
    EXPECT_FALSE(row.replied);
    EXPECT_EQ(row.colour, MESSAGE_NO_COLOUR);
    // Index 0 means no colour, 4 and 15 are in range, and 16 and 200 lie past the end and count as
    // no colour too.
    struct {
        uint8_t index;
        uint32_t colour;
    } colours[] = {{0, MESSAGE_NO_COLOUR}, {4, message_colour_value(4)}, {15, message_colour_value(15)}, {16, MESSAGE_NO_COLOUR}, {200, MESSAGE_NO_COLOUR}};
    for (const auto& c : colours) {
        s.colour = c.index;
        s.flags = SUMMARY_READ | SUMMARY_REPLIED;
        // The same row is filled again on purpose: the star, the attachment and the unread mark
        // from the first message must not remain.
        folder_table_row(formats, s, row);
        EXPECT_EQ(row.colour, c.colour) << int(c.index);
        EXPECT_FALSE(row.bold);
        EXPECT_TRUE(row.replied);
        EXPECT_FALSE(row.starred || row.attachment || row.unread);
    }
    // The "New" column's four parts.
    struct {
        // A column 40 wide has four parts of 10, so x = 9 is in part 0, 10 in part 1, 25 in part 2
        // and 39 in part 3. At a width of 42 the parts are still 10 wide and 41 falls in the
        // leftover. At a width of 3 a part has no width, so nothing is hit.
        int x, width, part;
    } parts[] = {{0, 40, 0}, {9, 40, 0}, {10, 40, 1}, {25, 40, 2}, {39, 40, 3}, {40, 40, -1},
                 {41, 42, -1}, {-1, 40, -1}, {0, 3, -1}};
    for (const auto& p : parts)
        EXPECT_EQ(folder_table_new_part(p.x, p.width), p.part) << p.x << " of " << p.width;
}

TEST(FolderRowsTest, TableColumnsPerFolder)
{
    // Of these folders the Inbox alone shows the "New" column. The Outbox and the Sent folder hide
    // the received date, and the Sent folder alone titles its sent date "Sent".
    struct Case {
        int32_t kind;
        bool top;
        bool new_hidden, received_hidden;
        const char* sent_title;
    } cases[] = {
        {FOLDER_KIND_INBOX, true, false, false, "Created"}, {FOLDER_KIND_OUTBOX, true, true, true, "Created"},
        {FOLDER_KIND_SENT, true, true, true, "Sent"},       {FOLDER_KIND_TRASH, true, true, false, "Created"},
        {FOLDER_KIND_NESTED, false, true, false, "Created"},
    };
    for (const Case& c : cases) {
        FolderTableColumn cols[TABLE_COLUMN_COUNT];
        folder_table_columns(c.kind, c.top, cols);
        EXPECT_STREQ(cols[TABLE_COLUMN_NEW].title, "New");
        EXPECT_EQ(cols[TABLE_COLUMN_NEW].hidden, c.new_hidden) << c.kind;
        EXPECT_EQ(cols[TABLE_COLUMN_RECEIVED].hidden, c.received_hidden) << c.kind;
        EXPECT_STREQ(cols[TABLE_COLUMN_SENT].title, c.sent_title);
        EXPECT_EQ(cols[TABLE_COLUMN_SENT].sort, ColumnSort::date);
        EXPECT_EQ(cols[TABLE_COLUMN_SIZE].sort, ColumnSort::number);
        EXPECT_STREQ(cols[TABLE_COLUMN_SUBJECT].title, "Subject");
    }
}

TEST(FolderRowsTest, HotSpots)
{
    SpotRect spots[HOT_SPOT_COUNT];
    // The row starts at 0 across and 100 down, so y = 99 in the table of points below lies just
    // above it.
    folder_list_hot_spots(0, 100, 33, spots);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(spots[i].right - spots[i].left, 17);
        EXPECT_EQ(spots[i].bottom - spots[i].top, 17);
    }
    // The attachment spot answers only for a message that has one: the same point (1, 120) gives
    // none without the flag. The other spots listed answer with no flag set.
    struct {
        int x, y;
        uint32_t flags;
        HotSpot spot;
    } cases[] = {
        {1, 101, 0, HotSpot::read},          {1, 120, SUMMARY_ATTACHMENT, HotSpot::attachment},
        {1, 120, 0, HotSpot::none},          {20, 101, 0, HotSpot::star},
        {20, 120, 0, HotSpot::replied},      {40, 110, 0, HotSpot::portrait},
        {80, 110, 0, HotSpot::none},         {1, 99, 0, HotSpot::none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(folder_list_hot_spot_at(0, 100, 33, c.x, c.y, c.flags), c.spot) << c.x << "," << c.y;
}

// A summaries file cut short or holding bad records: the store keeps what
// reads, and the list shows exactly those rows.
TEST_F(FolderSettingsTest, DamagedSummariesShowTheReadableRows)
{
    Mailbox m;
    prepare(m);
    // The kind before the user folders is the last stock folder, the Quarantine, whose directory
    // is made on the next line.
    MailboxControl* f = m.folders.at(FOLDER_KIND_USER - 1);
    ASSERT_EQ(std::system(("mkdir -p '" + root + "/Quarantine'").c_str()), 0);
    MessageStore store;
    f->store_bind(store);
    store.mailbox = &m;
    (void)m.mailbox_state_set(MAILBOX_IDLE);
    for (int i = 0; i < 4; ++i) {
        String msg = make("From: s" + std::to_string(i) + "@example.test\r\nSubject: n" + std::to_string(i) +
                          "\r\n\r\nbody\r\n");
        ASSERT_EQ(store.message_add(msg, 0, nullptr, nullptr, 0), STORE_OK);
    }
    ASSERT_TRUE(store.summaries_write());
    const std::string sp = text(store.summaries_path());
    std::string bytes;
    {
        std::ifstream in(sp, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The file is two bytes of version followed by records of a fixed size. The damaged copies
    // below are cut at offsets that depend on this.
    ASSERT_EQ(bytes.size(), 2u + 4 * SUMMARY_BYTES);
    // The first copy loses 100 bytes of its fourth record, the second has its second record
    // overwritten, and the last two end before any record begins.
    struct Case {
        const char* what;
        std::string file;
    } cases[] = {
        {"cut inside the last record", bytes.substr(0, bytes.size() - 100)},
        {"a record of garbage", bytes.substr(0, 2 + SUMMARY_BYTES) + std::string(SUMMARY_BYTES, '\xFF') +
                                    bytes.substr(2 + 2 * SUMMARY_BYTES)},
        {"only the version", bytes.substr(0, 2)},
        {"half a version", bytes.substr(0, 1)},
    };
    for (const Case& c : cases) {
        {
            std::ofstream out(sp, std::ios::binary | std::ios::trunc);
            out << c.file;
        }
        // A new store reads the damaged file, so nothing of the four good summaries remains in
        // memory from before.
        MessageStore again;
        f->store_bind(again);
        again.mailbox = &m;
        (void)again.populate(false);
        f->list_update(again.summaries);
        // Only the first two copies are long enough to pass this test, and each still has three
        // whole records.
        if (c.file.size() > 2 + SUMMARY_BYTES) {
            EXPECT_GE(again.summaries.count, 3) << c.what;
        }
        EXPECT_EQ(f->rows.rows.count, again.summaries.count) << c.what;
        for (int r = 0; r < f->rows.rows.count; ++r) {
            const int i = f->summary_at_row(r);
            ASSERT_TRUE(i >= 0 && i < again.summaries.count) << c.what;
            // The two look-ups must agree row by row, or a click on a row would reach another
            // message.
            EXPECT_EQ(f->row_of(i), r);
        }
    }
}

// --- Dragging messages out: the file list ---

namespace {
// Collects the boxes the code would have shown, as "title: text", so that a test can read them and
// no window opens.
std::vector<std::string> drag_boxes;
void drag_box(const char* title, const char* text) { drag_boxes.push_back(std::string(title) + ": " + text); }

// Splits the UTF-16 list at its zeros and stops at the empty entry that ends it: "a", zero, "b",
// zero, zero gives "a" and "b". The cast is enough here because the paths are plain ASCII.
std::vector<std::string> list_paths(const String& list)
{
    std::vector<std::string> out;
    std::string cur;
    const char16_t* p = list.data_w();
    const int n = list.length / 2;
    for (int i = 0; i < n; ++i) {
        if (p[i] == 0) {
            if (cur.empty())
                break;
            out.push_back(cur);
            cur.clear();
        } else {
            cur += static_cast<char>(p[i]);
        }
    }
    return out;
}

// Reads in binary, so line ends stay as they are. A file that cannot be opened gives an empty
// string.
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class FolderDragTest : public FolderSettingsTest {
protected:
    DragBoxFn old = nullptr;
    Mailbox m;
    void SetUp() override
    {
        // The base SetUp makes the root directory, which prepare() needs afterwards.
        FolderSettingsTest::SetUp();
        drag_boxes.clear();
        old = folder_drag_box_set(drag_box);
        prepare(m);
    }
    void TearDown() override { folder_drag_box_set(old); }

    // Writes a message file into the mailbox's directory. Encryption changes the text in place, so
    // the length is taken after it. The stream closes on return, and the file is complete when the
    // caller reads it.
    std::string put(const std::string& name, const std::string& content, bool encrypted)
    {
        String t = make(content);
        if (encrypted) {
            EXPECT_TRUE(m.message_text_encrypt(t));
        }
        const std::string path = root + "/" + name;
        std::ofstream out(path, std::ios::binary);
        out.write(t.data, t.length);
        return path;
    }
};

const char k_message[] = "From: Ann <ann@example.test>\r\nTo: bob@example.test\r\nSubject: Drag me\r\n\r\nHello\r\n";

} // namespace

TEST_F(FolderDragTest, EncryptedMessagesBecomePlainTemporaryFiles)
{
    const std::string plain = put("EM000001.eml", k_message, false);
    const std::string secret = put("EM000002.eml", k_message, true);
    // This makes sure the stored file really differs from the message. Otherwise the test would
    // pass without any decryption.
    ASSERT_NE(slurp(secret), k_message);
    // A file of the same name already waits in the temporary folder: it is
    // not overwritten.
    const std::string temp = world.client + "/Temporary Files";
    ASSERT_EQ(std::system(("mkdir -p '" + temp + "' && echo keep > '" + temp + "/EM000002.eml'").c_str()), 0);
    Vector<String, false> paths;
    // The missing file stands between two good ones, to show that it is passed over without ending
    // the list or raising a box.
    for (const std::string& p : {plain, root + "/missing.eml", secret})
        paths.add(make(p));
    String list;
    ASSERT_TRUE(folder_drag_list_build(m, paths, list));
    EXPECT_TRUE(drag_boxes.empty());
    const std::vector<std::string> got = list_paths(list);
    ASSERT_EQ(got.size(), 2u);
    // An unencrypted message is listed under its own path, with no copy made.
    EXPECT_EQ(got[0], plain);
    // The name EM000002.eml is taken in the temporary folder, so the copy gets the next number.
    EXPECT_EQ(got[1], temp + "/EM000003.eml");
    EXPECT_EQ(slurp(temp + "/EM000002.eml"), "keep\n");
    EXPECT_EQ(slurp(got[1]), k_message);
    struct stat st;
    ASSERT_EQ(::stat(got[1].c_str(), &st), 0);
    // The copy holds the decrypted text, so only its owner may read or write it.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The list ends with two zero units.
    ASSERT_GE(list.length, 4);
    EXPECT_EQ(list.data_w()[list.length / 2 - 1], 0);
    EXPECT_EQ(list.data_w()[list.length / 2 - 2], 0);
    // Python's e-mail parser reads the copy.
    const std::string cmd = "python3 -c \"import email,sys; m=email.message_from_binary_file(open(sys.argv[1],'rb')); "
                            "sys.exit(0 if m['Subject']=='Drag me' and m.get_payload().strip()=='Hello' else 1)\" '" +
                            got[1] + "'";
    // An independent parser confirms that the copy is a well-formed message with its subject and
    // body intact.
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}

TEST_F(FolderDragTest, ErrorsHandOnNoPartialList)
{
    const std::string plain = put("EM000001.eml", k_message, false);
    const std::string secret = put("EM000002.eml", k_message, true);
    // A damaged encrypted file: its last byte changed.
    put("EM000003.eml", k_message, true);
    std::string damaged = slurp(root + "/EM000003.eml");
    // Exclusive-or with a value other than zero changes the byte whatever it was, so the file is
    // certain to differ.
    damaged.back() = static_cast<char>(damaged.back() ^ 0x55);
    const std::string broken = root + "/EM000003.eml";
    {
        std::ofstream out(broken, std::ios::binary | std::ios::trunc);
        out << damaged;
    }
    {
        Vector<String, false> paths;
        // The broken file comes last, so a copy of the second message has already been made when
        // the failure happens.
        for (const std::string& p : {plain, secret, broken})
            paths.add(make(p));
        // The list starts with old text to show that a failure empties it and does not merely
        // leave it alone.
        String list = make("stale");
        Vector<String, false> files;
        EXPECT_FALSE(folder_drag_list_build(m, paths, list, &files));
        EXPECT_EQ(list.length, 0);
        EXPECT_EQ(files.count, 0);
        ASSERT_EQ(drag_boxes.size(), 1u);
        EXPECT_EQ(drag_boxes[0], "Error: Failed to load message file \"" + broken + "\".");
        // The copy made before the failure is gone again.
        EXPECT_FALSE(is_dir(world.client + "/Temporary Files/EM000002.eml"));
        // A missing file reads as empty, while a copy left behind would give the message's text.
        EXPECT_EQ(slurp(world.client + "/Temporary Files/EM000002.eml"), "");
    }
    // No temporary folder can be made: a file stands in its place.
    drag_boxes.clear();
    // A plain file now has the folder's name, so the folder cannot be created.
    ASSERT_EQ(std::system(("rm -rf '" + world.client + "/Temporary Files' && touch '" + world.client +
                           "/Temporary Files'").c_str()),
              0);
    Vector<String, false> paths;
    paths.add(make(secret));
    String list;
    EXPECT_FALSE(folder_drag_list_build(m, paths, list));
    EXPECT_EQ(list.length, 0);
    ASSERT_EQ(drag_boxes.size(), 1u);
    // A search from the end limited to position 0 tests the beginning of the text. What follows
    // the blank line is left unchecked.
    EXPECT_EQ(drag_boxes[0].rfind("Error: Failed to create folder \"" + world.client + "/Temporary Files\"\r\n\r\n", 0),
              0u)
        << drag_boxes[0];
    // Unencrypted messages need no temporary folder.
    drag_boxes.clear();
    Vector<String, false> only_plain;
    only_plain.add(make(plain));
    // The plain file still blocks the temporary folder here, so success shows that the folder was
    // never asked for.
    EXPECT_TRUE(folder_drag_list_build(m, only_plain, list));
    EXPECT_EQ(list_paths(list), std::vector<std::string>{plain});
    EXPECT_TRUE(drag_boxes.empty());
}

// Counts and paths through the folder's bound store, over a tree of
// folders.
TEST_F(FolderSettingsTest, CountsAndPathsThroughTheStore)
{
    Mailbox m;
    prepare(m);
    MailboxControl* inbox = m.folders.at(0);
    MailboxControl* trash = m.folders.at(FOLDER_KIND_TRASH);
    String name = make("Old");
    MailboxControl* old = inbox->subfolder_add(name, false);
    ASSERT_NE(old, nullptr);
    MessageStore in_store, old_store, trash_store;
    // The three stores are filled by hand with the same five messages, two of them unread, so the
    // sums below show which folders were counted.
    Vector<EmailSummary> s = five(); // read: 0, 3, 4
    in_store.summaries = s;
    old_store.summaries = s;
    trash_store.summaries = s;
    std::snprintf(in_store.summaries.at(2)->file_name, SUMMARY_FILE_NAME_BYTES, "EM000007.eml");
    inbox->store = &in_store;
    old->store = &old_store;
    trash->store = &trash_store;
    EXPECT_EQ(inbox->unread_count(), 2);
    // The five of the Inbox and the five of its sub-folder "Old".
    EXPECT_EQ(inbox->message_count_tree(), 10);
    // The Inbox counts; a sub-folder only when every folder counts, and
    // never with the table viewer.
    EXPECT_EQ(inbox->unread_count_tree(false), 2);
    // Two unread in the Inbox and two in "Old". Once "Old" uses the table viewer its two drop out
    // again.
    EXPECT_EQ(inbox->unread_count_tree(true), 4);
    old->viewer_type = VIEWER_TABLE;
    EXPECT_EQ(inbox->unread_count_tree(true), 2);
    inbox->viewer_type = VIEWER_TABLE;
    // The viewer rule concerns the sub-folders: the Inbox uses the table as well now and still
    // counts its own two.
    EXPECT_EQ(inbox->unread_count_tree(true), 2);
    EXPECT_EQ(trash->unread_count_tree(false), 0);
    EXPECT_EQ(trash->unread_count_tree(true), 2);
    // File names are compared ignoring case.
    EXPECT_EQ(inbox->summary_index_by_file(make("em000007.EML")), 2);
    EXPECT_EQ(inbox->summary_index_by_file(make("EM000008.eml")), -1);
    EXPECT_EQ(text(inbox->message_path(2)), root + "/EM000007.eml");
    // An index outside the list gives an empty path, past the end as well as below zero.
    EXPECT_EQ(text(inbox->message_path(5)), "");
    EXPECT_EQ(text(inbox->message_path(-1)), "");
    EXPECT_TRUE(inbox->is_read(0));
    EXPECT_FALSE(inbox->is_read(1));
    // An index that does not exist counts as read.
    EXPECT_TRUE(inbox->is_read(99));
    EXPECT_EQ(text(old->display_path()), "Box\\Old");
    EXPECT_EQ(text(trash->display_path()), "Box\\Trash");
    // The Inbox adds no name of its own, so its path ends at the backslash.
    EXPECT_EQ(text(inbox->display_path()), "Box\\");
    (void)m.mailbox_state_set(MAILBOX_IDLE);
    EXPECT_FALSE(inbox->mailbox_locked());
    ASSERT_TRUE(m.mailbox_state_set(MAILBOX_LOCKED));
    // The lock belongs to the mailbox, and a nested folder finds it there.
    EXPECT_TRUE(old->mailbox_locked());
    // A refreshed summary reads its file again, keeping its flags but the
    // attachment bit.
    {
        std::ofstream out(root + "/EM000007.eml", std::ios::binary);
        out << "From: New Name <new@example.test>\r\nSubject: Edited\r\n\r\nbody\r\n";
    }
    // The store was filled by hand and never bound to a folder, so it is given its directory
    // before the refresh reads the file.
    in_store.folder = make(root);
    // The attachment bit is set although the new message has no attachment. The refresh must drop
    // it and keep the star and the reply mark.
    in_store.summaries.at(2)->flags |= SUMMARY_STARRED | SUMMARY_ATTACHMENT | SUMMARY_REPLIED;
    ASSERT_TRUE(inbox->summary_refresh(2));
    const EmailSummary& fresh = *in_store.summaries.at(2);
    EXPECT_EQ(u8(fresh.subject_text()), "Edited");
    EXPECT_EQ(fresh.flags, SUMMARY_STARRED | SUMMARY_REPLIED);
    EXPECT_EQ(text(fresh.file_name_text()), "EM000007.eml");
    EXPECT_NE(fresh.received.date.month, 0); // the file's time
    // Summary 0 has no file name and 7 is past the end. Both make the refresh fail.
    EXPECT_FALSE(inbox->summary_refresh(0)); // no file
    EXPECT_FALSE(inbox->summary_refresh(7));
    // The navigation tree's counts come from the stores once installed.
    mailbox_pane_install();
    const FolderCounts counts = folder_counts(*inbox);
    // These are the folder's own counts: the total is 5, where message_count_tree gave 10 with the
    // sub-folder.
    EXPECT_EQ(counts.unread, 2);
    EXPECT_EQ(counts.total, 5);
    (void)folder_counts_set(nullptr);
    // A folder with no store has no messages.
    MailboxControl none;
    // A null store gives zero counts, and a message asked for there counts as read.
    EXPECT_EQ(folder_store_counts(none).total, 0);
    EXPECT_EQ(none.message_count_tree(), 0);
    EXPECT_TRUE(none.is_read(0));
}
