// The window's file history: letter case, the 30-entry limit, the menu's
// entries, the settings round trip, and entries from an edited settings
// file.

#include "framework_world.h"

#include "core/values/kx_name_value_list.h"
#include "core/values/kx_var.h"
#include "window/kx_file_history.h"
#include "window/kx_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kx {
namespace {

// Checks the recent-file list that a window keeps in dynamic_commands, with the newest path
// normally at the front. Paths enter through file_history_add, and from there go into a menu or
// through a NameValueList, which is written or read depending on its saving field. HistoryWindow
// counts the requests to save, and entries turns the list into plain strings, so each test can
// compare order, content and saves.
class HistoryWindow : public WindowBase {
public:
    int syncs = 0;
    // Takes the place of the window's own save, so a test can tell which adds ask for one.
    void state_save_and_sync() override { ++syncs; }
};

// Copies the list in its stored order, front first; an entry without data becomes an empty string.
std::vector<std::string> entries(const WindowBase& w)
{
    std::vector<std::string> out;
    for (int i = 0; i < w.dynamic_commands.count; ++i)
        out.emplace_back(w.dynamic_commands.get(i)->data ? w.dynamic_commands.get(i)->data : "");
    return out;
}

// The string's length counts bytes, so it is halved to get UTF-16 units. A string without wide
// data gives an empty result.
std::u16string wide(const String& s) { return s.data_w() ? std::u16string(s.data_w(), size_t(s.length / 2)) : u""; }

class FileHistoryTest : public ::testing::Test {
protected:
    FrameworkWorld world;
};

TEST_F(FileHistoryTest, AddingFindsByLetterCaseAndKeepsTheFirstSpelling)
{
    HistoryWindow w;
    w.file_history_add("/home/u/Mail/Inbox.txt", 0);
    w.file_history_add("/home/u/notes", 0);
    // Differs from the first path in letter case alone, so it moves that entry to the front
    // instead of adding a third.
    w.file_history_add("/HOME/U/MAIL/INBOX.TXT", 0);
    EXPECT_EQ(entries(w), (std::vector<std::string>{"/home/u/Mail/Inbox.txt", "/home/u/notes"}));
    EXPECT_EQ(w.syncs, 2) << "a move to the front saves nothing";
    ASSERT_NE(w.file_history_find("/home/U/notes"), nullptr);
    EXPECT_EQ(w.file_history_find("/home/u/none"), nullptr);

    struct Row {
        const char* path;
        uint32_t flags;
        bool no_sync_window;
        std::string first, last;
        int syncs;
        const char* note;
    };
    // The rows build on each other: the list and the save count carry over. After the second row
    // the list is Inbox.txt, notes, /a, and the third puts /b before them. The count goes 2, 3, 3,
    // 3.
    const Row rows[] = {
        {"  \t", 0, false, "/home/u/Mail/Inbox.txt", "/home/u/notes", 2, "blank: nothing"},
        {"/a", FILE_HISTORY_APPEND, false, "/home/u/Mail/Inbox.txt", "/a", 3, "appended at the end"},
        {"/b", FILE_HISTORY_NO_SYNC, false, "/b", "/a", 3, "not saved"},
        {"/c", 0, true, "/c", "/a", 3, "the window never syncs"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        // Set in every row, so the window's own switch is tested apart from the flag given with a
        // single add.
        w.file_history_no_sync = r.no_sync_window;
        w.file_history_add(r.path, r.flags);
        EXPECT_EQ(entries(w).front(), r.first);
        EXPECT_EQ(entries(w).back(), r.last);
        EXPECT_EQ(w.syncs, r.syncs);
    }
}

TEST_F(FileHistoryTest, TheThirtyFirstPathPushesTheOldestOut)
{
    HistoryWindow w;
    for (int i = 1; i <= 31; ++i)
        w.file_history_add(("/f" + std::to_string(i)).c_str(), 0);
    // Each add goes to the front, so /f1 is last when /f31 arrives and is the one dropped, leaving
    // /f31 down to /f2.
    const std::vector<std::string> e = entries(w);
    ASSERT_EQ(e.size(), 30u);
    EXPECT_EQ(e.front(), "/f31");
    EXPECT_EQ(e.back(), "/f2");
    w.file_history_remove(0);
    // Only 29 entries are left, so this index is out of range and must change nothing.
    w.file_history_remove(99);
    EXPECT_EQ(entries(w).front(), "/f30");
    w.file_history_clear();
    EXPECT_TRUE(entries(w).empty());
}

TEST_F(FileHistoryTest, TheMenuShowsTheFirstNineWithLongPathsShortened)
{
    const std::string long_path = "/" + std::string(59, 'x') + "z"; // 61 characters
    ASSERT_EQ(long_path.size(), 61u);
    const std::string sixty = "/" + std::string(59, 'y');
    // The shortened form is 60 characters: three dots and the last 57 of the path. Of the 61
    // characters, the slash and three of the x are lost.
    EXPECT_EQ(wide(file_history_menu_text(1, String::from_cstr(long_path.c_str()))),
              u"&1  ..." + std::u16string(56, u'x') + u"z");
    EXPECT_EQ(wide(file_history_menu_text(2, String::from_cstr(sixty.c_str()))),
              u"&2  /" + std::u16string(59, u'y'))
        << "60 characters show whole";
    // The leading bar is the mark and does not appear in the menu. The bytes C3 A9 become the
    // single letter U+00E9.
    EXPECT_EQ(wide(file_history_menu_text(3, String::from_cstr("|/home/u/Br\xc3\xa9sil"))), u"&3  /home/u/Br\u00e9sil")
        << "a marked UTF-8 path";

    HistoryWindow w;
    Menu menu;
    menu.option_add("&Open", 100, nullptr, 0);
    w.file_history_menu_build(menu);
    EXPECT_EQ(menu.count(), 1) << "an empty history adds nothing";
    EXPECT_TRUE(w.file_history_not_in_menu);
    for (int i = 1; i <= 12; ++i)
        w.file_history_add(("/f" + std::to_string(i)).c_str(), 0);
    // The adds alone have cleared the flag; the menu has not been built again yet.
    EXPECT_FALSE(w.file_history_not_in_menu);
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "first build" : "built again: the old entries go first");
        w.file_history_menu_build(menu);
        // The option already there, one separator and nine of the twelve paths. If the second pass
        // kept the old entries, the count would be 21.
        ASSERT_EQ(menu.count(), 1 + 1 + 9);
        EXPECT_TRUE(menu.is_separator_at(1));
        for (int i = 0; i < 9; ++i) {
            // Position 0 is the Open option and 1 the separator, so the history starts at 2.
            const MenuOption* o = menu.at(2 + i);
            EXPECT_EQ(o->command_id, COMMAND_HISTORY_FIRST + i);
            EXPECT_EQ(o->flags & FILE_HISTORY_OPTION_FLAGS, FILE_HISTORY_OPTION_FLAGS);
        }
        EXPECT_EQ(wide(menu.at(2)->text_w), u"&1  /f12");
    }
}

TEST_F(FileHistoryTest, TheHistoryGoesThroughTheSettingsAndEditedEntriesLoadSafely)
{
    HistoryWindow saved;
    saved.file_history_add("/b", 0);
    saved.file_history_add("/a b/c", 0);
    NameValueList store;
    // The same exchange call works both ways: 1 writes the history into the store, 0 reads it
    // back.
    store.saving = 1;
    EXPECT_TRUE(saved.file_history_exchange(store));
    store.saving = 0;
    HistoryWindow loaded;
    EXPECT_TRUE(loaded.file_history_exchange(store));
    // The order survives as well: /a b/c was added last and is still first after loading.
    EXPECT_EQ(entries(loaded), (std::vector<std::string>{"/a b/c", "/b"}));
    EXPECT_FALSE(loaded.file_history_not_in_menu);

    // A settings file a user edited or imported.
    struct Row {
        std::vector<std::pair<std::string, std::string>> values;
        std::vector<std::string> kept;
        const char* note;
    };
    // All forty entries are present and the count matches them, so only the limit can cut the
    // result to the first thirty.
    std::vector<std::pair<std::string, std::string>> many{{"FileHistoryCount", "40"}};
    std::vector<std::string> first30;
    for (int i = 0; i < 40; ++i) {
        many.push_back({"FileHistory" + std::to_string(i), "/f" + std::to_string(i)});
        if (i < 30)
            first30.push_back("/f" + std::to_string(i));
    }
    // A bad entry is skipped by itself: in the second row entry 0 is blank and entry 1 missing,
    // yet entry 2 still loads. A count of -5 loads nothing even though entry 0 exists.
    const Row rows[] = {
        {{{"FileHistoryCount", "3"}, {"FileHistory0", "/ok"}, {"FileHistory1", "/bad\nline"}, {"FileHistory2", "/tab\there"}},
         {"/ok"},
         "control characters"},
        {{{"FileHistoryCount", "3"}, {"FileHistory0", "   "}, {"FileHistory2", "/last"}}, {"/last"}, "blank and missing"},
        {{{"FileHistoryCount", "-5"}, {"FileHistory0", "/x"}}, {}, "a negative count"},
        {{{"FileHistoryCount", "junk"}}, {}, "a count that is no number"},
        {many, first30, "more than 30"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        NameValueList edited;
        for (const auto& [name, value] : r.values)
            edited.set(name.c_str(), Var(String::from_cstr(value.c_str())));
        edited.saving = 0;
        HistoryWindow w;
        // An entry from before the load. It is in none of the expected lists, so loading has to
        // replace the history, even when nothing valid is read.
        w.file_history_add("/before", FILE_HISTORY_NO_SYNC);
        w.file_history_exchange(edited);
        EXPECT_EQ(entries(w), r.kept);
    }
}

} // namespace
} // namespace kx
