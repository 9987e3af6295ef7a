// The import's windows on the headless backend: the field map (a field
// chosen twice refused and the window shown again as the user left it),
// the wizard's initial state, a missing file, the reset question and the
// result message.

#include "client/contacts/contacts_windows.h"

#include "client/contacts/contact_editing.h"
#include "controls/kx_radio_button.h"
#include "controls/pickers/kx_file_edit.h"
#include "dialogs/kx_table_window.h"
#include "client/contacts/contact.h"
#include "client/mapi/mapi_session.h"
#include "core/text/kx_codepage.h"
#include "system/shell/kx_shell_folders.h"

#include "tests/client/support/client_world.h"
#include "tests/core/support/string_test_support.h"
#include "tests/dialogs/prompt_world.h"
#include "tests/support/string_text.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <map>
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

// The File field remembers the files imported through it: the next run
// lists them in its drop-down (and a Cancel keeps what was remembered).
TEST_F(ContactsWindowsTest, TheWizardsFileFieldRemembersTheFilesImported)
{
    const std::string first = csv("Name,E-mail\r\nAnn,ann@example.com\r\n");
    ContactImportState state;
    state.import_path = String::from_cstr(first.c_str());
    std::vector<std::u16string> listed;
    prompt_world::g_on_shown = [&](WindowBase& win) {
        auto& d = static_cast<ImportWizard&>(win);
        listed = d.file->list.entry_texts_get_wide();
        d.command_post(COMMAND_OK);
    };
    maps.push_back([](TableWindow& t) { t.command_post(COMMAND_OK); });
    ASSERT_TRUE(contacts_import_run(book, state, &w));
    (void)boxes();
    EXPECT_TRUE(listed.empty()) << "nothing imported before";
    const std::u16string first_w(first.begin(), first.end());
    EXPECT_EQ(ustr(state.import_history), first_w + u"\r\n");

    prompt_world::g_on_shown = [&](WindowBase& win) {
        auto& d = static_cast<ImportWizard&>(win);
        listed = d.file->list.entry_texts_get_wide();
        d.command_post(COMMAND_CANCEL);
    };
    EXPECT_FALSE(contacts_import_run(book, state, &w));
    EXPECT_EQ(listed, std::vector<std::u16string>{first_w});
    EXPECT_EQ(ustr(state.import_history), first_w + u"\r\n");
}

TEST_F(ContactsWindowsTest, TheWizardSaysWhenTheFileIsMissing)
{
    ContactImportState state;
    state.import_path = String::from_cstr((world.root + "/none.csv").c_str());
    // Each Import says so and leaves the wizard open with the path: a
    // second Import says it again, and Cancel then ends it.
    prompt_world::g_on_shown = [](WindowBase& win) {
        win.command_post(COMMAND_OK);
        win.command_post(COMMAND_OK);
        win.command_post(COMMAND_CANCEL);
    };
    EXPECT_FALSE(contacts_import_run(book, state, &w));
    const std::string missing = "Error|The file \"" + world.root + "/none.csv\" does not exist.";
    EXPECT_EQ(boxes(), (std::vector<std::string>{missing, missing}));
    EXPECT_TRUE(maps_seen.empty());
    EXPECT_EQ(book.count, 0);
    // An empty File field is no file either.
    state.import_path = String();
    prompt_world::g_on_shown = [](WindowBase& win) {
        win.command_post(COMMAND_OK);
        win.command_post(COMMAND_CANCEL);
    };
    EXPECT_FALSE(contacts_import_run(book, state, &w));
    EXPECT_EQ(boxes(), (std::vector<std::string>{"Error|The file \"\" does not exist."}));

    // Cancel does nothing at all.
    prompt_world::g_on_shown = [](WindowBase& win) { win.command_post(COMMAND_CANCEL); };
    EXPECT_FALSE(contacts_import_run(book, state, &w));
    EXPECT_TRUE(boxes().empty());
}

// UTF-16 text as UTF-8.
std::string ustr_utf8(const String& wide)
{
    String out;
    (void)wide_to_multibyte(wide.data_w(), wide.length / 2, out, CP_UTF8_CODEPAGE, nullptr, 0);
    return std::string(out.data ? out.data : "", static_cast<size_t>(out.length));
}

// The system address book the wizard reads: a profile whose address book
// is a folder of vCard files, the good cards among broken ones.
const char k_people[] =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lee;Kim;;;\r\nFN:Kim Lee\r\nORG:Acme\r\nTITLE:Buyer\r\n"
    "EMAIL;TYPE=INTERNET:kim@lee.example\r\nTEL;TYPE=WORK,VOICE:+1 555 0100\r\nTEL;TYPE=CELL:+1 555 0101\r\n"
    "ADR;TYPE=HOME:;;1 Main St;Springfield;IL;62701;USA\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:M=FCller;J=FCrgen\r\n"
    "FN;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:J=FCrgen M=FCller\r\nEMAIL;INTERNET:juergen@example.de\r\n"
    "TEL;HOME;VOICE:+49 30 1234\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:urn:uuid:ann\r\nFN:\u674e\u5a1c\r\nN:\u674e;\u5a1c;;;\r\n"
    "EMAIL:li.na@example.cn\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:4.0\r\nKIND:group\r\nFN:Friends\r\nMEMBER:urn:uuid:ann\r\n"
    "MEMBER:mailto:jane@example.com\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Kim Lee (Business Fax)\r\nTEL;TYPE=WORK,FAX:+1 555 0199\r\n"
    "END:VCARD\r\n";
// Broken cards: a name that would break a header (an escaped quote and line
// break), a quoted-printable value cut off at its end, a card without its
// END, stray bytes between cards, and a line without a colon.
const char k_broken[] =
    "garbage before\r\n\x01\xFF\xFE\r\n"
    "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Bob \"Boss\" Roe\\nBcc: evil@example.net\r\n"
    "EMAIL:bob@roe.example\r\nEND:VCARD\r\n"
    "no colon here\r\n"
    "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Cut Off\r\nEMAIL:cut@off.example\r\n"
    "NOTE;ENCODING=QUOTED-PRINTABLE:ends =\r\n"
    "END:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:No End\r\nEMAIL:no@end.example\r\n";

TEST_F(ContactsWindowsTest, TheWizardImportsTheSystemAddressBook)
{
    auto put = [](const std::string& path, const std::string& text) {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    };
    const std::string user = world.root + "/korvex", cards = world.root + "/cards";
    ASSERT_EQ(::mkdir(user.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(cards.c_str(), 0700), 0);
    put(cards + "/people.vcf", k_people);
    put(cards + "/broken.vcf", k_broken);
    put(user + "/mapi profiles.ini", "[Contacts]\nAddressBook=" + cards + "\n");
    const String old_user = framework_user_folder();
    framework_user_folder_set(String::from_cstr(user.c_str()));
    mapi_library_name_set("mapi32.dll");

    // Through the wizard's page: the system address book, then Import.
    ContactImportState state;
    int merge = -1; // the merge radio to check, -1 to leave them
    prompt_world::g_on_shown = [&](WindowBase& win) {
        auto& d = static_cast<ImportWizard&>(win);
        d.from_csv->checked_set(false, CHECKED_SET_QUIET);
        d.from_system->checked_set(true, CHECKED_SET_QUIET);
        if (merge >= 0)
            for (int i = 0; i < 3; ++i)
                d.merge[i]->checked_set(i == merge, CHECKED_SET_QUIET);
        d.command_post(COMMAND_OK);
    };
    ASSERT_TRUE(contacts_import_run(book, state, &w));
    // Kim, Jürgen, Li Na, Bob, Cut Off and No End; neither the list nor the
    // fax entry is a contact, and a list's members come only as their cards.
    EXPECT_EQ(boxes(), (std::vector<std::string>{"Import Contacts|6 contacts were successfully imported."}));
    ASSERT_EQ(book.count, 6);
    std::map<std::string, const KXAB_Contact*> by_name;
    for (int i = 0; i < book.count; ++i)
        by_name[ustr_utf8(book.at(i)->field_get_w(contact_field_find("DisplayName")))] = book.at(i);
    auto field = [&](const char* name, const char* key) {
        const auto at = by_name.find(name);
        return at == by_name.end() ? std::string("(none)") : ustr_utf8(at->second->field_get_w(contact_field_find(key)));
    };
    EXPECT_EQ(field("Kim Lee", "Email"), "\"Kim Lee\" <kim@lee.example> (Acme)");
    EXPECT_EQ(field("Kim Lee", "JobTitle"), "Buyer");
    EXPECT_EQ(field("Kim Lee", "CompanyPhone"), "+1 555 0100");
    EXPECT_EQ(field("Kim Lee", "CellPhone"), "+1 555 0101");
    EXPECT_EQ(field("Kim Lee", "HomeStreet1"), "1 Main St");
    EXPECT_EQ(field("Kim Lee", "HomeCity"), "Springfield");
    EXPECT_EQ(field("Kim Lee", "HomeZip"), "62701");
    EXPECT_EQ(field("J\xC3\xBCrgen M\xC3\xBCller", "LastName"), "M\xC3\xBCller");
    EXPECT_EQ(field("J\xC3\xBCrgen M\xC3\xBCller", "HomePhone"), "+49 30 1234");
    EXPECT_EQ(field("\xE6\x9D\x8E\xE5\xA8\x9C", "Email"), "\"\xE5\xA8\x9C \xE6\x9D\x8E\" <li.na@example.cn>");
    EXPECT_EQ(field("Friends", "Email"), "(none)");
    EXPECT_EQ(field("Kim Lee (Business Fax)", "Email"), "(none)");
    // The hostile name stays inside its quotes on one line.
    const std::string bob = field("Bob \"Boss\" Roe\nBcc: evil@example.net", "Email");
    EXPECT_EQ(bob.find_first_of("\r\n"), std::string::npos) << bob;
    EXPECT_NE(bob.find("<bob@roe.example>"), std::string::npos) << bob;
    EXPECT_EQ(field("Cut Off", "Email"), "\"Cut Off\" <cut@off.example>");
    EXPECT_EQ(field("No End", "Email"), "\"No End\" <no@end.example>");
    EXPECT_EQ(state.merge_mode, CONTACT_MERGE_DUPLICATE) << "an empty book: no mode to choose";

    // Update, twice: one contact each, all of them updates.
    merge = 0;
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(contacts_import_run(book, state, &w));
        EXPECT_EQ(boxes(), (std::vector<std::string>{"Import Contacts|6 contacts were successfully imported.  "
                                                     "6 of those were updates, 0 were new."}));
        EXPECT_EQ(book.count, 6);
    }
    EXPECT_EQ(state.merge_mode, CONTACT_MERGE_UPDATE);

    // An address book without cards: the message, and the store unchanged
    // even with Reset.
    (void)std::system(("rm -f '" + cards + "'/*.vcf").c_str());
    merge = 2;
    EXPECT_FALSE(contacts_import_run(book, state, &w));
    EXPECT_EQ(boxes(), (std::vector<std::string>{
                           "Error|Sorry, but no information could be obtained from the system address book."}));
    EXPECT_EQ(book.count, 6);

    // No profile at all: MAPI's failure with its code and text.
    (void)std::remove((user + "/mapi profiles.ini").c_str());
    const char* home = std::getenv("HOME");
    const std::string old_home = home ? home : "";
    ::setenv("HOME", world.root.c_str(), 1); // no ~/Maildir there
    EXPECT_FALSE(contacts_import_run(book, state, &w));
    const auto said = boxes();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].rfind("Error|Error accessing address book, code ", 0), 0u) << said[0];
    EXPECT_EQ(book.count, 6);
    ::setenv("HOME", old_home.c_str(), 1);
    framework_user_folder_set(old_user);
}

} // namespace
