// The editor window's command surface headless: the command table's
// effects, the menus, the toolbar and its shared text state, the status
// bar, the hot keys and the welcome panel's buttons.

#include "folvane/folvane_commands.h"

#include "controls/kx_button.h"
#include "dialogs/kx_system_service_windows.h"
#include "core/values/kx_serializer.h"
#include "files/paths/kx_narrow_path.h"
#include "files/paths/kx_path.h"
#include "folvane/document_text.h"
#include "folvane/folvane_text.h"
#include "folvane/folvane_window.h"
#include "folvane/welcome_panel.h"
#include "system/backup/kx_document_backup.h"
#include "system/clipboard/kx_clipboard.h"
#include "system/config/kx_config.h"
#include "system/config/kx_setting.h"
#include "tests/dialogs/prompt_world.h"
#include "tests/support/test_world.h"
#include "window/kx_framework.h"
#include "window/kx_message_box.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace kx {
namespace {

namespace fs = std::filesystem;
using prompt_world::PromptTest;

// Drives a window through command ids, menu building and direct calls, then compares its fields,
// item flags, status texts and files on disk with expected values. The fixture resets the state
// that lives outside a window (the text state, the association hooks, the message box hook) and
// owns each window that make() builds. Tests write documents with file() and read results back
// with entries(), part() and cmd_read(). The order counts: that state is reset before the first
// window is made, and windows are destroyed before their folder is removed. Several tests run as
// one long sequence on a single window, so a step can depend on what earlier steps left behind.
std::vector<std::string> g_cmd_boxes;
// Records a box as "title|text" and returns 0 as the answer, so no test waits for a user.
int cmd_box_hook(const MessageBoxRequest& r)
{
    // Building a std::string from a null pointer is undefined, so a request without title or text
    // is recorded with an empty half.
    const std::string title = r.title ? r.title : "";
    const std::string text = r.text ? r.text : "";
    g_cmd_boxes.push_back(title + "|" + text);
    return 0;
}

// Binary mode keeps "\r\n" as two bytes, so the result can be compared with what file() wrote. A
// file that can't be opened gives an empty string.
std::string cmd_read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Converts by way of the wide String type, whose data pointer may be null; that case gives an
// empty string instead of being passed to the std::string constructor.
std::string utf8(const std::u16string& u)
{
    String s = utf8_of_wide(wide_of_u16(u));
    return s.data ? std::string(s.data, size_t(s.length)) : std::string();
}

// A menu's entries as "text|id|flags" lines (c checked, d disabled, > a
// submenu), separators as "--".
std::vector<std::string> entries(const Menu& m)
{
    std::vector<std::string> out;
    for (int i = 0; i < m.count(); ++i) {
        const MenuOption* o = m.at(i);
        // Separators leave the loop early, since the text, id and flags below mean nothing for
        // them.
        if (o->is_separator()) {
            out.push_back("--");
            continue;
        }
        std::string line = std::string(o->text.data, size_t(o->text.length)) + "|" + std::to_string(o->command_id) + "|";
        // The flags are appended in the fixed order c, d, >, which the expected strings rely on: a
        // disabled entry with a submenu reads "Document type|16012|d>".
        if (o->checked_get())
            line += "c";
        if (o->flags & MENU_DISABLED)
            line += "d";
        if (o->submenu)
            line += ">";
        out.push_back(line);
    }
    return out;
}

class FolvaneCommandsTest : public PromptTest {
public:
    void SetUp() override
    {
        PromptTest::SetUp();
        g_cmd_boxes.clear();
        // The hook that was installed before is kept so that TearDown can put it back for other
        // fixtures.
        previous_box = message_box_hook_set(cmd_box_hook);
        dir = test_world::temp_folder("fvcmds");
        // A fatal failure here skips the rest of SetUp and the test body, but TearDown still runs;
        // that is why it checks for an empty folder name before deleting.
        ASSERT_FALSE(dir.empty());
        // The text state is shared by the windows of the process, so a value left by an earlier
        // test would change which toolbar updates take place in this one.
        folvane_text_state_reset();
        folvane_association_hooks() = FolvaneAssociationHooks();
    }
    void TearDown() override
    {
        folvane_association_hooks() = FolvaneAssociationHooks();
        // Windows go while the box hook is still installed, so a box raised during their
        // destruction is still recorded, and before the folder is deleted, since a window with
        // "Lock file" on holds its document's file open.
        windows.clear();
        message_box_hook_set(previous_box);
        if (!dir.empty())
            fs::remove_all(dir);
        PromptTest::TearDown();
    }
    // Builds a window that keeps its backups inside the test folder. The returned reference stays
    // valid when a second window is made: growing the vector moves the unique_ptrs, not the
    // windows they point to.
    FolvaneWindow& make()
    {
        auto w = std::make_unique<FolvaneWindow>();
        w->tdi_stored = 0;
        const std::string backups = dir + "/backups";
        // Each byte becomes one UTF-16 unit, which is right only while the temporary path is plain
        // ASCII.
        w->backup_folder_override = wide_of_u16(std::u16string(backups.begin(), backups.end()));
        // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void.
        EXPECT_TRUE(w->style_set(0x1F));
        // Messages queued by the creation are handled now, so a test starts from a settled window.
        messages_pump_no_input();
        windows.push_back(std::move(w));
        return *windows.back();
    }
    // Writes the bytes unchanged, embedded zeros included. The stream is a temporary, closed at
    // the end of its statement, so the file is complete before its path is returned.
    std::string file(const std::string& name, const std::string& bytes)
    {
        const std::string p = dir + "/" + name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    static std::string part(FolvaneWindow& w, int i)
    {
        // A missing bar gives a marker text, so a comparison fails with a readable message instead
        // of dereferencing null. The index isn't checked and must lie within the bar's areas.
        return w.status_bar ? utf8(w.status_bar->areas[size_t(i)].text) : std::string("<no bar>");
    }
    std::vector<std::unique_ptr<FolvaneWindow>> windows;
    std::string dir;
    MessageBoxHook previous_box = nullptr;
};

// --- The command table ---

TEST_F(FolvaneCommandsTest, TogglesFlipTheirFieldAndAreSavedForTheOtherInstances)
{
    FolvaneWindow& w = make();
    ASSERT_EQ(w.open_document(file("a.txt", "alpha\r\nbeta\r\n").c_str()), 0);
    const std::string ini = std::string(globals_ini_path().data, size_t(globals_ini_path().length));
    // Pairs a command with the window field it saves. The test flips the field through the pointer
    // first, in the menu's place, because these commands act on the value they find.
    struct Case {
        int id;
        uint8_t* field;  // toggled by the menu before the command runs
        const char* key; // the globals.ini key the broadcast writes
    } cases[] = {
        {FOLVANE_CREATE_BACKUPS, &w.backups_enabled, "BackupsEnabled"},
        {FOLVANE_FULL_PATH, &w.full_path, "FullPath"},
        {FOLVANE_STATUS_BAR_VISIBLE, &w.statusbar_shown, "StatusbarShown"},
        {FOLVANE_TOOLBAR_VISIBLE, &w.toolbar_shown, "ToolbarShown"},
        {FOLVANE_LOCK_FILE, &w.lock_file, "LockFile"},
    };
    for (const Case& c : cases) {
        // Two rounds cover both values whatever the saved setting was. A field that starts at 1
        // must give "=0" and then "=1", which also leaves it as it was found.
        for (int round = 0; round < 2; ++round) {
            *c.field = *c.field ? 0 : 1;
            w.command(c.id);
            // The file is read right after the command, so the value has to be on disk by the time
            // command() returns.
            const std::string text = cmd_read(ini);
            const std::string expected = std::string(c.key) + "=" + (*c.field ? "1" : "0");
            EXPECT_NE(text.find(expected), std::string::npos) << c.key << " round " << round;
        }
    }
    // Commands that flip their field themselves.
    const uint8_t wb = w.word_break, fp = w.fixed_pitch;
    w.command(FOLVANE_WORD_BREAK_TOGGLE);
    w.command(FOLVANE_FIXED_PITCH_TOGGLE);
    EXPECT_NE(w.word_break, wb);
    EXPECT_NE(w.fixed_pitch, fp);
}

TEST_F(FolvaneCommandsTest, EachCommandsEffect)
{
    FolvaneWindow& w = make();
    const std::string a = file("a.txt", "one two  three\r\n");
    ASSERT_EQ(w.open_document(a.c_str()), 0);
    // This instance is used by all the steps below. They share one document, so its type, mark and
    // snapshot carry over from step to step.
    FolvaneInstance* in = w.current_instance_get();
    ASSERT_TRUE(in && in->editbox);

    // 11168 empties the history whichever way the option went.
    w.file_history_add("/x/one.txt", 1);
    w.file_history_add("/x/two.txt", 1);
    // Proves that there is history to lose, otherwise the zero after the command would show
    // nothing.
    ASSERT_GT(w.dynamic_commands.count, 0);
    w.command(FOLVANE_RECORD_HISTORY);
    EXPECT_EQ(w.dynamic_commands.count, 0);

    // 16020 and 16021 drop the snapshot: the document counts as changed.
    w.command(FOLVANE_TYPE_ASCII_SET + 1); // UTF-8
    EXPECT_EQ(in->document_type, FOLVANE_TYPE_UTF8);
    // Makes the document count as unmodified, so that the missing snapshot after the next command
    // can only come from that command.
    w.snapshot_write(*in);
    ASSERT_FALSE(w.current_is_modified());
    w.command(FOLVANE_POPUP_USE_BOM);
    EXPECT_EQ(in->has_snapshot, 0);
    // The previous command removed the snapshot. Without a new one the last check of this group
    // would hold even if 16021 left it alone.
    w.snapshot_write(*in);
    const uint8_t bom = in->use_bom;
    w.command(FOLVANE_USE_BOM_TOGGLE);
    EXPECT_NE(in->use_bom, bom);
    EXPECT_EQ(in->has_snapshot, 0);

    // 16022 to 16025 set the types 0, 2, 1, 3.
    const int types[] = {0, 2, 1, 3};
    for (int i = 0; i < 4; ++i) {
        w.command(16022 + i);
        EXPECT_EQ(in->document_type, types[i]) << 16022 + i;
    }

    // 16018: every editbox's word rule follows the option.
    w.double_click_selects_spaces = 1;
    w.command(FOLVANE_DOUBLE_CLICK_SPACES);
    EXPECT_NE(in->editbox->options2 & EDIT2_WORD_RULE, 0u);
    w.double_click_selects_spaces = 0;
    w.command(FOLVANE_DOUBLE_CLICK_SPACES);
    EXPECT_EQ(in->editbox->options2 & EDIT2_WORD_RULE, 0u);

    // 11081: with "Lock file" the document's file is held open.
    w.lock_file = 1;
    w.command(FOLVANE_LOCK_FILE);
    EXPECT_TRUE(in->file != nullptr);
    // Running the same command with the option off must release the file again.
    w.lock_file = 0;
    w.command(FOLVANE_LOCK_FILE);
    EXPECT_TRUE(in->file == nullptr);

    // 103 toggles the search tool's multi-line setting.
    if (setting_get(FOLVANE_MULTILINE_SETTING)) {
        const bool was = setting_get_bool(FOLVANE_MULTILINE_SETTING);
        w.command(FOLVANE_MULTILINE_SEARCH);
        EXPECT_NE(setting_get_bool(FOLVANE_MULTILINE_SETTING), was);
        // The second toggle puts the value back, since the setting doesn't belong to this window
        // and would carry over into later tests.
        w.command(FOLVANE_MULTILINE_SEARCH);
    }

    // An id outside the table goes to the editbox: Select All.
    w.command(11184);
    EXPECT_EQ(in->editbox->selection_start(), 0);
    // The length is compared with "at least", so a selection that reaches beyond the last
    // character is accepted as well.
    EXPECT_GE(in->editbox->selection_length(), in->editbox->length());

    // Without an installed engine the association commands do nothing;
    // with one they reach it.
    w.command(FOLVANE_ASSOCIATE);
    // Tells whether the welcome panel's Associate button is enabled. A missing button counts as
    // enabled, so the first check below, which wants it disabled, also fails if the button isn't
    // there.
    auto associate_button = [&] {
        for (auto& b : w.welcome_buttons)
            if (b->command == FOLVANE_ASSOCIATE)
                return !b->flag_test(CONTROL_DISABLED);
        return true;
    };
    w.enable_states_update();
    EXPECT_FALSE(associate_button());
    // The hook lambdas capture nothing, so what they record has to be in static variables.
    static int associated = 0;
    static bool open_with = false;
    // Counts the call and reports success: the first call raises the counter to 1, and 1 > 0 is
    // true.
    folvane_association_hooks().associate = [](WindowBase*) { return ++associated > 0; };
    // The comma expression stores the argument and then returns true.
    folvane_association_hooks().open_with_set = [](bool on) { return open_with = on, true; };
    w.command(FOLVANE_ASSOCIATE);
    EXPECT_EQ(associated, 1);
    // The button's state is worked out again only on an update, so installing the hook is not
    // enough by itself.
    w.enable_states_update();
    EXPECT_TRUE(associate_button());
    w.open_with_folvane = 1;
    w.command(FOLVANE_OPEN_WITH);
    EXPECT_TRUE(open_with);
}

TEST_F(FolvaneCommandsTest, RestoreBackupOpensTheRestoredFile)
{
    FolvaneWindow& w = make();
    const std::string a = file("r.txt", "first\r\n");
    ASSERT_EQ(w.open_document(a.c_str()), 0);
    // Has to be on before the save, because that save is what puts the version holding "first"
    // into the backup folder.
    w.backups_enabled = 1;
    ASSERT_TRUE(w.editbox_text_replace("second\r\n"));
    ASSERT_TRUE(w.save());
    EXPECT_EQ(cmd_read(a), "second\r\n");
    // The window's choice: the newest version of the folder it is given.
    const FolvaneRestoreRun previous = folvane_restore_run();
    static std::string folder_seen;
    folvane_restore_run() = [](WindowBase*, const String& folder, String& path) {
        folder_seen = utf8(u16_of_wide(folder));
        Vector<BackupVersion> versions;
        // With no version to offer, the run reports false and leaves the path alone.
        if (!backup_versions_list(folder, versions, nullptr, nullptr))
            return false;
        const BackupVersion& v = *versions.get(0);
        // The target is the original file's folder and name, so the restore overwrites r.txt
        // itself and the window gets that path to open.
        path = path_join_w(v.folder, v.file_name);
        return backup_restore_w(folder, v.entry.name, path);
    };
    w.command(FOLVANE_RESTORE_BACKUP);
    folvane_restore_run() = previous;
    EXPECT_EQ(folder_seen, dir + "/backups");
    EXPECT_EQ(cmd_read(a), "first\r\n");
    // The restored path is already open, so the document is reloaded in place and no second one is
    // added.
    ASSERT_EQ(w.documents.count, 1);
    EXPECT_EQ(w.current_editbox_get()->text_get_narrow(), String::from_cstr("first\r\n"));
}

// --- Menus ---

TEST_F(FolvaneCommandsTest, TheMenusTextsIdsChecksAndStates)
{
    FolvaneWindow& w = make();
    ASSERT_EQ(w.menus.count(), 8);
    std::vector<std::string> titles;
    for (int i = 0; i < w.menus.count(); ++i)
        titles.push_back(std::string(w.menus.at(i)->title.data, size_t(w.menus.at(i)->title.length)));
    EXPECT_EQ(titles, (std::vector<std::string>{"&File", "&Edit", "&Tools", "&More", "&Options", "&Interface",
                                                "&Window", "&Help"}));

    // Without a document: Save, Close and the document's entries are off.
    Menu file_menu;
    // The id alone tells menu_popup which entries to build, so a bare Menu is enough and no real
    // menu has to be opened.
    file_menu.command_id = FOLVANE_FILE_MENU;
    w.menu_popup(file_menu);
    EXPECT_EQ(entries(file_menu), (std::vector<std::string>{
                                 "&New document|11373|", "&Open document\tCtrl+O|11374|",
                                 "Open nonstandard document|16001|", "&Save document\tCtrl+S|11375|d",
                                 "Save document &as|11158|d", "&Close document|11376|d", "--", "Document type|16012|d>",
                                 "--", "File information|102|d", "&Print\tCtrl+P|16000|d", "Restore backup|11464|",
                                 "Open containing folder|11102|d", "--", "E&xit\tCtrl+F4|11140|"}));

    // With a UTF-16 document; the association entries come with bit 0x40.
    ASSERT_EQ(w.open_document(file("u.txt", std::string("\xFF\xFEh\0i\0", 6)).c_str()), 0);
    w.flags |= 0x40;
    // Emptied first, so the comparison sees only the entries of the second build.
    file_menu.options_clear();
    w.menu_popup(file_menu);
    const std::vector<std::string> got = entries(file_menu);
    // The 13 entries from "New document" to "Open containing folder" are skipped. Index 13 was a
    // separator in the list above and is now "Import HTML as text". The association entries are
    // disabled because SetUp left the hooks empty.
    EXPECT_EQ(std::vector<std::string>(got.begin() + 13, got.end()),
              (std::vector<std::string>{"Import HTML as text|16014|", "--", "Associate file type with Folvane|11398|d",
                                        "Disassociate|11399|d", "Register as View Source editor|16004|d", "--",
                                        "E&xit\tCtrl+F4|11140|"}));
    const MenuOption* type = file_menu.option_find(FOLVANE_DOCUMENT_TYPE_CHOICE);
    ASSERT_TRUE(type && type->submenu);
    EXPECT_EQ(entries(*type->submenu),
              (std::vector<std::string>{"ASCII|16022|", "UTF-8|16023|", "Unicode/LE|16024|c", "Unicode/BE|16025|", "--",
                                        "Use byte order mark|16021|c", "--", "Help - Document Type menu|16009|"}));
    // "Use byte order mark" stays off for ASCII.
    w.command(16022);
    file_menu.options_clear();
    w.menu_popup(file_menu);
    EXPECT_EQ(entries(*file_menu.option_find(FOLVANE_DOCUMENT_TYPE_CHOICE)->submenu)[5], "Use byte order mark|16021|d");

    // The document-type pop-up of the status bar.
    Menu popup;
    // Built for the same ASCII document, but with other rules: the four types share the id 16012,
    // and the byte order mark entry stays enabled and checked.
    ASSERT_TRUE(w.document_type_popup_build(popup));
    std::vector<std::string> p = entries(popup);
    EXPECT_EQ(p, (std::vector<std::string>{"ASCII|16012|c", "UTF-8|16012|", "Unicode/LE|16012|", "Unicode/BE|16012|",
                                           "--", "Use byte order mark|16020|c", "--",
                                           "Help - Document Type menu|16009|"}));

    // The Options menu: the editbox's options, then the window's.
    w.flags &= ~0x40u;
    Menu options;
    options.command_id = FOLVANE_OPTIONS_MENU;
    w.menu_popup(options);
    std::vector<std::string> o = entries(options);
    // The number of editbox options in front isn't fixed here, so the window's part is found by
    // its first entry. Its check mark follows the saved setting and has to be part of the text
    // searched for.
    const auto first = std::find(o.begin(), o.end(), "Create backups|11131|" + std::string(w.backups_enabled ? "c" : ""));
    ASSERT_NE(first, o.end());
    // At least two entries must come before it, an editbox option and the separator, which also
    // makes the step back on the next line valid.
    ASSERT_GT(first - o.begin(), 1);
    EXPECT_EQ(*(first - 1), "--");
    std::vector<std::string> tail(first, o.end());
    // Cuts the flags off, because the checks depend on saved settings: "Lock file|11081|c" becomes
    // "Lock file|11081". A "--" has no bar, so rfind gives npos and the line stays whole.
    for (std::string& line : tail)
        line = line.substr(0, line.rfind('|'));
    EXPECT_EQ(tail, (std::vector<std::string>{
                        "Create backups|11131", "Double click on word selects spaces|16018",
                        "Detect external changes|16008", "Full path on caption|11169", "Lock file|11081",
                        "Multiline search|103", "Record file history|11168", "Show rules|16019",
                        "Show welcome panel|12945", "Status bar visible|16005", "Toolbar visible|11529",
                        "Welcome: alphabetize files|12948", "--", "Preferences\tAlt+P|16002",
                        "Customize toolbar|11367", "--", "Help - Options Menu|16006"}));
    // Checks follow their fields.
    w.rules_shown = 1;
    options.options_clear();
    w.menu_popup(options);
    EXPECT_TRUE(options.option_find(FOLVANE_SHOW_RULES)->checked_get());
}

// --- Toolbar ---

TEST_F(FolvaneCommandsTest, TheToolbarFollowsItsTable)
{
    FolvaneWindow& w = make();
    const ToolbarControl& tb = w.toolbar.toolbar;
    // One item more than the table holds: the Help button, which comes last and is checked after
    // the loop.
    ASSERT_EQ(size_t(tb.item_count()), folvane_tool_button_count + 1);
    for (size_t i = 0; i < folvane_tool_button_count; ++i) {
        const FolvaneToolButton& b = folvane_tool_buttons[i];
        const ToolItem& item = *tb.item_at(int32_t(i));
        EXPECT_EQ(item.command, b.id);
        EXPECT_EQ(item.name, b.name);
        EXPECT_EQ(item.tip, b.tip);
        // A table row without a label shows its name instead; a row without a shortcut must give
        // an empty text.
        EXPECT_EQ(item.display_label(), b.label ? b.label : b.name);
        EXPECT_EQ(item.shortcut, b.shortcut ? b.shortcut : "");
        EXPECT_EQ((item.flags & TOOL_HIDDEN) != 0, b.hidden) << b.name;
        EXPECT_EQ((item.flags & TOOL_LAST_IN_GROUP) != 0, b.group_end) << b.name;
    }
    EXPECT_EQ(tb.item_at(tb.item_count() - 1)->command, TOOLBAR_CMD_HELP);
    // Shared pictures and the values 2 and 3.
    auto glyph = [&](int id, int nth = 0) {
        for (int i = 0; i < tb.item_count(); ++i)
            if (tb.item_at(i)->command == id && nth-- == 0)
                return tb.item_at(i)->glyph;
        return -1;
    };
    EXPECT_EQ(glyph(11448), glyph(11156));
    EXPECT_EQ(glyph(16000, 0), glyph(16000, 1));
    EXPECT_EQ(glyph(11057), 2);
    EXPECT_EQ(glyph(11056), 3);
    EXPECT_NE(glyph(11161), glyph(11156));
}

TEST_F(FolvaneCommandsTest, TheUsersToolbarOrderIsSavedAsToolbarCustm)
{
    FolvaneWindow& w = make();
    // Builds the reversed order as "index,number;" pairs. It starts with the last index and ends
    // "3,1;2,0;1,0;0,0;", with 1 for item 3 alone, so that the second number varies too.
    std::string order;
    for (int i = w.toolbar.toolbar.item_count() - 1; i >= 0; --i)
        order += std::to_string(i) + (i == 3 ? ",1;" : ",0;");
    w.toolbar.toolbar.order_text_load(order.data(), order.size());
    // Checks that the order was taken over before it is saved. Five characters are a two-digit
    // index plus ",0;", so this comparison needs a toolbar of 11 to 100 items.
    ASSERT_EQ(w.toolbar.toolbar.order_text().substr(0, 5), std::to_string(w.toolbar.toolbar.item_count() - 1) + ",0;");
    w.settings_broadcast();
    const std::string ini = cmd_read(std::string(globals_ini_path().data, size_t(globals_ini_path().length)));
    const size_t section = ini.find("[Folvane]");
    ASSERT_NE(section, std::string::npos);
    // The search starts at the section, so a key of the same name in an earlier section can't be
    // picked up.
    const size_t key = ini.find("ToolbarCustm=", section);
    ASSERT_NE(key, std::string::npos);
    // 13 is the length of "ToolbarCustm=", so the five characters compared are the start of the
    // value.
    EXPECT_EQ(ini.substr(key + 13, 5), std::to_string(w.toolbar.toolbar.item_count() - 1) + ",0;");
    // A second window reads it back.
    FolvaneWindow& other = make();
    EXPECT_EQ(other.toolbar.toolbar.order_text(), w.toolbar.toolbar.order_text());
}

TEST_F(FolvaneCommandsTest, TheTextStateIsOneByteForEveryWindow)
{
    // An item that isn't on the toolbar counts as disabled.
    auto enabled = [](FolvaneWindow& w, int id) {
        const ToolItem* item = w.toolbar.toolbar.item_find(id);
        return item && !(item->flags & TOOL_DISABLED);
    };
    FolvaneWindow& one = make();
    ASSERT_EQ(one.open_document(file("one.txt", "text").c_str()), 0);
    one.enable_states_update();
    EXPECT_EQ(folvane_text_state_get(), 1);
    for (size_t i = 0; i < folvane_text_button_count; ++i)
        EXPECT_TRUE(enabled(one, folvane_text_buttons[i])) << folvane_text_buttons[i];

    // The other window's buttons were disabled while it was empty; its
    // document now has text, but the byte already says "text": they stay.
    FolvaneWindow& two = make();
    // Opening the empty document updates the state by itself: the byte goes from 1 to 0 with no
    // explicit call.
    ASSERT_EQ(two.open_document(file("two.txt", "").c_str()), 0);
    EXPECT_EQ(folvane_text_state_get(), 0);
    EXPECT_FALSE(enabled(two, 11221));
    EXPECT_TRUE(enabled(one, 11221)) << "the first window is not told";
    // The first window sets the byte back to 1, which prepares the case below where the second
    // window finds no change to react to.
    one.enable_states_update();
    EXPECT_EQ(folvane_text_state_get(), 1);
    ASSERT_TRUE(two.editbox_text_replace("now text"));
    two.enable_states_update();
    EXPECT_FALSE(enabled(two, 11221));
    // Only a change of the shared state updates them again.
    ASSERT_TRUE(two.editbox_text_replace(""));
    // The way out is through the empty state: this update takes the byte from 1 to 0, and the next
    // one, with text again, from 0 to 1. That change is what enables the buttons.
    two.enable_states_update();
    EXPECT_EQ(folvane_text_state_get(), 0);
    ASSERT_TRUE(two.editbox_text_replace("again"));
    two.enable_states_update();
    EXPECT_TRUE(enabled(two, 11221));
    EXPECT_TRUE(enabled(two, 11251));
}

TEST_F(FolvaneCommandsTest, UndoAndRedoByTheUndoPosition)
{
    FolvaneWindow& w = make();
    ASSERT_EQ(w.open_document(file("u.txt", "abc").c_str()), 0);
    FolvaneEditbox& box = *w.current_editbox_get();
    // Each row gives a position p, a list length n and the expected buttons. The rows fit two
    // ranges: undo for 0 <= p < n, redo for -2 <= p < n - 2. With n = 4, position 1 allows both, 2
    // allows only undo, and -3 and 4 allow neither.
    const struct {
        int p, n;
        bool undo, redo;
    } cases[] = {{-3, 4, false, false}, {-2, 4, false, true}, {-1, 4, false, true}, {0, 4, true, true},
                 {1, 4, true, true},    {2, 4, true, false},  {3, 4, true, false},  {4, 4, false, false},
                 {0, 0, false, false},  {-2, 1, false, true}, {0, 1, true, false}};
    for (const auto& c : cases) {
        box.undo_list.clear();
        for (int i = 0; i < c.n; ++i)
            (void)box.undo_list.add(EditboxUndo());
        // Set after the list is filled, so the row's position holds whatever add() did to it.
        box.undo_index = c.p;
        w.enable_states_update();
        const ToolItem* undo = w.toolbar.toolbar.item_find(FOLVANE_UNDO);
        const ToolItem* redo = w.toolbar.toolbar.item_find(FOLVANE_REDO);
        EXPECT_EQ(!(undo->flags & TOOL_DISABLED), c.undo) << c.p << "/" << c.n;
        EXPECT_EQ(!(redo->flags & TOOL_DISABLED), c.redo) << c.p << "/" << c.n;
    }
    // The made-up empty steps are removed before the window is destroyed in TearDown.
    box.undo_list.clear();
    box.undo_index = 0;
}

// --- Status bar and hot keys ---

TEST_F(FolvaneCommandsTest, TheStatusBarOnlyWithADocumentAndItsParts)
{
    FolvaneWindow& w = make();
    w.statusbar_shown = 1;
    // The option is on, so only the missing document can keep the bar away.
    w.command(FOLVANE_STATUS_BAR_VISIBLE);
    EXPECT_TRUE(w.status_bar == nullptr) << "no document, no bar";

    std::string text;
    for (int i = 1; i <= 5678; ++i)
        text += "line " + std::to_string(i) + "\r\n";
    text.resize(text.size() - 2);
    ASSERT_EQ(w.open_document(file("big.txt", text).c_str()), 0);
    w.status_bar_apply();
    ASSERT_TRUE(w.status_bar != nullptr);
    ASSERT_EQ(w.status_bar->areas.size(), 5u);
    const float widths[] = {21, 18, 15, 13};
    // Area 0, which takes the messages, is left out; the widths belong to the line, column, size
    // and type parts.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(w.status_bar->areas[size_t(i + 1)].width, widths[i]);
    EXPECT_EQ(w.status_bar->areas[4].left_command, FOLVANE_DOCUMENT_TYPE_MENU);
    FolvaneEditbox& box = *w.current_editbox_get();
    (void)box.caret_to_position(box.line_start_get(1233) + 3, 0);
    w.status_position_update();
    EXPECT_EQ(part(w, 1), "Line 1,234/5,678");
    EXPECT_EQ(part(w, 2), "Column 4/9");
    EXPECT_EQ(part(w, 3), std::string(String::from_byte_size(int64_t(text.size())).data));
    EXPECT_EQ(part(w, 4), "ASCII");
    w.command(16023);
    EXPECT_EQ(part(w, 4), "UTF-8");
    // Same text, but the size shown is now two bytes for each character, where ASCII gave one.
    EXPECT_EQ(part(w, 3), std::string(String::from_byte_size(int64_t(text.size()) * 2).data));
    // Another file opened, then the first one's tab again: the parts
    // follow the document shown, with no other update asked for.
    ASSERT_TRUE(w.tab_bar != nullptr);
    const std::string small = file("small.txt", std::string("\xFF\xFEo\0k\0", 6));
    ASSERT_EQ(w.open_document(small.c_str()), 0);
    ASSERT_EQ(w.documents.count, 2);
    EXPECT_EQ(part(w, 1), "Line 1/1");
    // The file has 6 bytes, but the two of the byte order mark aren't counted, which leaves 4 for
    // "ok".
    EXPECT_EQ(part(w, 3), std::string(String::from_byte_size(4).data));
    EXPECT_EQ(part(w, 4), "Unicode/LE");
    w.tab_select(0);
    ASSERT_EQ(w.current_index_get(), 0);
    EXPECT_EQ(part(w, 1), "Line 1,234/5,678");
    // The type belongs to the document, so the UTF-8 chosen before the second file was opened is
    // still there.
    EXPECT_EQ(part(w, 4), "UTF-8");
    // The command help texts are registered.
    EXPECT_EQ(w.status_bar->command_texts.count(11373), 1u);
    EXPECT_EQ(w.status_bar->command_texts.count(11221), 1u);

    // Unbound keys: their shortcut text, or none.
    EXPECT_FALSE(w.hotkey_unhandled('K', int(KEY_MOD_CTRL | KEY_MOD_SHIFT)));
    // False means that the key was not used; the message goes to area 0, with Shift named before
    // Ctrl.
    EXPECT_EQ(part(w, 0), "Hotkey Shift+Ctrl+K not recognized.");
    EXPECT_FALSE(w.hotkey_unhandled(0x0FFFFFFF, 0));
    EXPECT_EQ(part(w, 0), "Hotkey not recognized.");

    // Hidden: the bar goes and nothing is written any more.
    w.statusbar_shown = 0;
    w.command(FOLVANE_STATUS_BAR_VISIBLE);
    EXPECT_TRUE(w.status_bar == nullptr);
    // From here on the bar is null, and each of these calls has to cope with that: the two that
    // return a value report false, and the position update does nothing.
    EXPECT_FALSE(w.status_part_set(0, u"x"));
    EXPECT_FALSE(w.hotkey_unhandled('K', int(KEY_MOD_CTRL)));
    w.status_position_update();
    EXPECT_TRUE(w.status_bar == nullptr);
}

TEST_F(FolvaneCommandsTest, CtrlVOnTheWelcomePanelMakesADocumentAndPastes)
{
    FolvaneWindow& w = make();
    ASSERT_TRUE(w.welcome_panel != nullptr);
    // The option can come from saved settings, so it is forced on; the key makes a document here
    // while the panel is showing.
    w.show_welcome = 1;
    w.welcome_panel_update();
    w.layout();
    ASSERT_TRUE(w.welcome_panel_shown());
    ASSERT_TRUE(clipboard_set_text(String::from_cstr("pasted words")));
    // True means that the key was used, unlike the unbound keys of the status bar test.
    EXPECT_TRUE(w.hotkey_unhandled('V', int(KEY_MOD_CTRL)));
    ASSERT_EQ(w.documents.count, 1);
    EXPECT_EQ(w.current_editbox_get()->text_get_narrow(), String::from_cstr("pasted words"));
}

TEST_F(FolvaneCommandsTest, TheWelcomePanelsEightButtonsAreAlwaysThere)
{
    FolvaneWindow& w = make();
    ASSERT_EQ(w.welcome_buttons.size(), 8u);
    // Texts and ids in panel order. The two open buttons have ids of their own, 12946 and 12947,
    // not the 11374 and 16001 of the File menu.
    const std::vector<std::pair<std::string, int>> expected = {
        {"Create Document", 11373},       {"Open Document", 12946}, {"Open Nonstandard File", 12947},
        {"Print Document", 16000},        {"Import HTML To Text", 16014}, {"Associate", 11398},
        {"Check For Update", 11123},      {"Help", 11377}};
    for (size_t i = 0; i < expected.size(); ++i) {
        String t;
        w.welcome_buttons[i]->text_get(t);
        EXPECT_EQ(std::string(t.data, size_t(t.length)), expected[i].first);
        EXPECT_EQ(w.welcome_buttons[i]->command, expected[i].second);
    }
    // Bit 0x40 is clear, and that bit is what adds the import and association entries to the File
    // menu. The panel has its Import and Associate buttons without it.
    EXPECT_EQ(w.flags & 0x40, 0u);
}

} // namespace
} // namespace kx
