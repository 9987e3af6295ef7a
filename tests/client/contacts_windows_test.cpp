// The import's windows on the headless backend: the field map (a field
// chosen twice refused and the window shown again as the user left it),
// the wizard's initial state, a missing file, the reset question and the
// result message.

#include "client/contacts/contacts_windows.h"

#include "client/contacts/contact_editing.h"
#include "controls/kx_radio_button.h"
#include "controls/pickers/kx_file_edit.h"
#include "dialogs/kx_table_window.h"

#include "tests/client/support/client_world.h"
#include "tests/core/support/string_test_support.h"
#include "tests/dialogs/prompt_world.h"
#include "tests/support/string_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace kx;
using namespace ostrel;
using client_test::ClientWorld;
using string_test::make_w;
using test_world::ustr;

namespace {

std::vector<int> values(const Vector<int, true>& map)
{
    std::vector<int> v;
    for (int i = 0; i < map.count; ++i)
        v.push_back(*map.at(i));
    return v;
}

class ContactsWindowsTest : public prompt_world::PromptTest {
protected:
    ClientWorld world;
    AddressBook book;
    std::vector<std::function<void(TableWindow&)>> maps; // answers to the field map, in turn
    std::vector<std::vector<std::string>> maps_seen;     // each map's "Maps To..." cells as shown
    FieldMapShownHook previous_map;

    void SetUp() override
    {
        PromptTest::SetUp();
        previous_map = field_map_shown_hook_set([this](TableWindow& t) {
            std::vector<std::string> seen;
            for (int r = 0; r < t.table.row_count(); ++r) {
                std::string a, b;
                seen.push_back(t.table.cell_text_get(a, r, 0) + "=" + t.table.cell_text_get(b, r, 1));
            }
            maps_seen.push_back(seen);
            if (maps.empty()) {
                t.command_post(COMMAND_CANCEL);
                return;
            }
            auto answer = maps.front();
            maps.erase(maps.begin());
            answer(t);
        });
    }
    void TearDown() override
    {
        (void)field_map_shown_hook_set(previous_map);
        PromptTest::TearDown();
    }
    std::string csv(const std::string& text)
    {
        const std::string path = world.root + "/in.csv";
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        return path;
    }
};

TEST_F(ContactsWindowsTest, TheFieldMapRefusesAFieldChosenTwice)
{
    Vector<String, false> columns;
    for (const char* c : {"E-mail", "First Name", "Hobby"})
        columns.add(String::from_cstr(c));
    Vector<int, true> map;
    for (int f : {17, 1, -1})
        map.add(f);

    maps.push_back([](TableWindow& t) {
        (void)t.table.cell_text_set(2, 1, "First Name");
        t.command_post(COMMAND_OK);
    });
    maps.push_back([](TableWindow& t) {
        (void)t.table.cell_text_set(0, 1, "");
        (void)t.table.cell_text_set(2, 1, "Notes");
        t.command_post(COMMAND_OK);
    });
    ASSERT_TRUE(field_map_edit(map, columns, &w, 0));
    EXPECT_EQ(values(map), (std::vector<int>{-1, 1, 42}));
    ASSERT_EQ(maps_seen.size(), 2u);
    EXPECT_EQ(maps_seen[0], (std::vector<std::string>{"E-mail=Email Address", "First Name=First Name", "Hobby="}));
    EXPECT_EQ(maps_seen[1][2], "Hobby=First Name") << "shown again as the user left it";
    EXPECT_EQ(boxes(),
              (std::vector<std::string>{"Import Contacts|The Address Book field \"First Name\" cannot be selected twice."}));

    // Cancel leaves the map alone.
    maps_seen.clear();
    EXPECT_FALSE(field_map_edit(map, columns, &w, 0));
    EXPECT_EQ(values(map), (std::vector<int>{-1, 1, 42}));
    EXPECT_EQ(maps_seen.size(), 1u);
}

TEST_F(ContactsWindowsTest, TheWizardImportsACsvFile)
{
    const std::string path = csv("Name,E-mail,Hobby\r\nAnn,ann@example.com,Chess\r\nBob,bob@example.com,\r\n");
    ContactImportState state;
    state.merge_mode = CONTACT_MERGE_RESET;
    state.export_path = String::from_cstr(path.c_str());
    struct Seen {
        bool system_enabled = true, csv_checked = false;
        bool merge_enabled[3] = {true, true, true}, merge_checked[3] = {true, true, true};
        std::string file;
    } seen;
    prompt_world::g_on_shown = [&](WindowBase& win) {
        auto& d = static_cast<ImportWizard&>(win);
        seen.system_enabled = !d.from_system->flag_test(CONTROL_DISABLED);
        seen.csv_checked = d.from_csv->is_checked();
        for (int i = 0; i < 3; ++i) {
            seen.merge_enabled[i] = !d.merge[i]->flag_test(CONTROL_DISABLED);
            seen.merge_checked[i] = d.merge[i]->is_checked();
        }
        seen.file = prompt_world::narrow(d.file->full_path_get());
        d.command_post(COMMAND_OK);
    };
    maps.push_back([](TableWindow& t) { t.command_post(COMMAND_OK); });
    ASSERT_TRUE(contacts_import_run(book, state, &w));
    EXPECT_TRUE(seen.system_enabled); // the system address book, through the MAPI layer
    EXPECT_TRUE(seen.csv_checked);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(seen.merge_enabled[i]) << "an empty store: no merge mode to choose";
        EXPECT_FALSE(seen.merge_checked[i]);
    }
    EXPECT_EQ(seen.file, path) << "no import path yet: the export path";
    EXPECT_EQ(state.merge_mode, CONTACT_MERGE_DUPLICATE);
    EXPECT_EQ(prompt_world::narrow(state.import_path), path);
    ASSERT_EQ(book.count, 2);
    EXPECT_EQ(ustr(book.at(0)->field_get_w(CONTACT_CUSTOM_FIELDS)), u"Field,Value\r\nHobby,Chess\r\n");
    EXPECT_EQ(boxes(), (std::vector<std::string>{"Import Contacts|2 contacts were successfully imported."}));

    // With contacts, the remembered mode is checked; Reset asks first, and
    // the box's Cancel leaves the store.
    prompt_world::g_on_shown = [&](WindowBase& win) {
        auto& d = static_cast<ImportWizard&>(win);
        for (int i = 0; i < 3; ++i) {
            seen.merge_enabled[i] = !d.merge[i]->flag_test(CONTROL_DISABLED);
            seen.merge_checked[i] = d.merge[i]->is_checked();
        }
        d.merge[1]->checked_set(false, CHECKED_SET_QUIET);
        d.merge[2]->checked_set(true, CHECKED_SET_QUIET);
        d.command_post(COMMAND_OK);
    };
    maps.push_back([](TableWindow& t) { t.command_post(COMMAND_OK); });
    ASSERT_TRUE(contacts_import_run(book, state, &w));
    EXPECT_TRUE(seen.merge_enabled[2]);
    EXPECT_TRUE(seen.merge_checked[1]) << "Duplicate, as remembered";
    EXPECT_EQ(state.merge_mode, CONTACT_MERGE_RESET);
    EXPECT_EQ(book.count, 2);
    EXPECT_EQ(boxes(), (std::vector<std::string>{std::string("Import Contacts|") + IMPORT_RESET_CONFIRM_TEXT}));
}

TEST_F(ContactsWindowsTest, TheWizardSaysWhenTheFileIsMissing)
{
    ContactImportState state;
    state.import_path = String::from_cstr((world.root + "/none.csv").c_str());
    prompt_world::g_on_shown = [](WindowBase& win) { win.command_post(COMMAND_OK); };
    EXPECT_FALSE(contacts_import_run(book, state, &w));
    EXPECT_EQ(boxes(), (std::vector<std::string>{"Error|The file \"" + world.root + "/none.csv\" does not exist."}));
    EXPECT_TRUE(maps_seen.empty());
    EXPECT_EQ(book.count, 0);

    // Cancel does nothing at all.
    prompt_world::g_on_shown = [](WindowBase& win) { win.command_post(COMMAND_CANCEL); };
    EXPECT_FALSE(contacts_import_run(book, state, &w));
    EXPECT_TRUE(boxes().empty());
}

} // namespace
