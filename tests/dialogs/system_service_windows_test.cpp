// The system services' windows, headless: the Associate page driving the
// association engine on a desktop of the test's own (registry store and
// mimeapps.list), its success window's "Another"; "Contact Us" with its
// limits, tips, saved state and the refusals that bring it back; Restore
// Backup over a folder the backup engine filled: newest first, a restore
// that can be undone, a vanished version, a failing delete, another target.

#include "dialogs/kx_system_service_windows.h"

#include "controls/combo/kx_combobox.h"
#include "controls/edit/kx_editbox.h"
#include "controls/kx_button.h"
#include "controls/kx_check_box.h"
#include "controls/pickers/kx_file_edit.h"
#include "controls/windows/kx_message_window.h"
#include "core/runtime/kx_product.h"
#include "dialogs/kx_input_window.h"
#include "platform/registry/pf_registry.h"
#include "system/config/kx_config.h"
#include "system/clipboard/kx_clipboard.h"
#include "system/report/kx_crash.h"
#include "system/report/kx_feedback.h"
#include "tests/dialogs/prompt_world.h"
#include "tests/support/desktop_world.h"
#include "tests/support/fake_opener.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kx {
namespace {

using namespace prompt_world;

// Widens char by char, one UTF-16 unit for each byte, so it suits ASCII text and paths; set_w
// takes the length in units, not bytes.
String wide_of(const std::string& s)
{
    std::u16string u(s.begin(), s.end());
    String out;
    out.set_w(u.data(), int(u.size()));
    return out;
}

// String counts its length in bytes, hence the halving: a wide "one" has length 6 and gives 3
// characters. Units are cut to char, so the text must be ASCII.
std::string narrow_of_wide(const String& w)
{
    std::string r;
    for (int i = 0; i < w.length / 2; ++i)
        r.push_back(char(w.data_w()[i]));
    return r;
}

// An edit box holds either narrow or wide text, and the getter has to match; callers can then
// compare plain strings without knowing which it is.
std::string shown_text(Editbox& e)
{
    if (!e.wide())
        return narrow(e.text_raw_get());
    const std::u16string u = e.units_get();
    return std::string(u.begin(), u.end());
}

// The wide title wins when it is set; the narrow one is used only if the wide one is empty.
std::string title_of(MessageWindow& m)
{
    if (m.title_w.length > 0)
        return narrow_of_wide(m.title_w);
    return narrow(m.title);
}

// The message windows shown, "<title>|<text>", answered by the script (the
// button's number; the first button when the script is empty).
std::vector<std::string> g_messages;
// Used up from the front, one for each message window. Counting starts at 0, so {0, 1, 0} presses
// the first, second and first button of three windows in turn.
std::vector<int> g_message_answers;
void message_shown(MessageWindow& m)
{
    g_messages.push_back(title_of(m) + "|" + shown_text(m.message));
    int answer = 0;
    if (!g_message_answers.empty()) {
        answer = g_message_answers.front();
        g_message_answers.erase(g_message_answers.begin());
    }
    // The buttons' commands are numbered upwards from 11287: answer 0 posts 11287, answer 1 posts
    // 11288.
    m.command_post(11287 + answer);
}

// Shared base of the fixtures below. Message windows really open and are answered by
// message_shown, which fills g_messages, while message boxes are just recorded and read with
// boxes(). A test has to look in the right one of the two.
class SystemServiceWindowsTest : public PromptTest {
public:
    void SetUp() override
    {
        PromptTest::SetUp();
        // Both lists are globals, so leftovers of an earlier test would shift the answers and add
        // messages to this one.
        g_messages.clear();
        g_message_answers.clear();
        previous_message_hook = MessageWindow::shown_hook_set(message_shown);
        message_windows_install();
        // The boxes are recorded, not shown.
        message_box_hook_set(box_recorder);
        system_service_windows_install();
    }
    void TearDown() override
    {
        // Taken down in the reverse order of SetUp, with the base last.
        system_service_windows_uninstall();
        message_windows_uninstall();
        MessageWindow::shown_hook_set(previous_message_hook);
        PromptTest::TearDown();
    }
    MessageWindow::ShownHook previous_message_hook = nullptr;
};

// --- Associate ---------------------------------------------------------------------

std::u16string reg_value(HKEY root, const char16_t* path, const char16_t* name = nullptr)
{
    HKEY k = 0;
    if (pf_reg_open_key_w(root, path, PF_KEY_READ, &k) != 0)
        return u"<none>";
    uint32_t size = 0, type = 0;
    std::u16string out = u"<none>";
    // Asked twice: without a buffer for the size, then for the data. The size is in bytes, so the
    // string gets half as many units.
    if (pf_reg_query_value_w(k, name, &type, nullptr, &size) == 0) {
        out.assign(size / 2, u'\0');
        if (pf_reg_query_value_w(k, name, &type, out.data(), &size) != 0)
            out = u"<failed>";
    }
    (void)pf_reg_close_key(k);
    // Stored text may or may not carry its closing zero; the tests here write it without one.
    // Dropping trailing zeros makes both compare equal.
    while (!out.empty() && out.back() == 0)
        out.pop_back();
    return out;
}

// What to do at one showing of the page: new_menu counts only if the page has that box, and ok
// chooses between OK and Cancel.
struct PageAnswer {
    std::string typed; // "" with ok false: Cancel
    bool new_menu;
    bool ok;
};

// Runs the association engine on the private desktop in desk, which is constructed with the
// fixture and so exists before SetUp asks whether it is ready.
class AssociatePage : public SystemServiceWindowsTest {
public:
    void SetUp() override
    {
        SystemServiceWindowsTest::SetUp();
        ASSERT_TRUE(desk.ready());
        saved_name = product_info.product_name;
        product_info.product_name = "Ostrel";
        // A portable product is refused before the page opens, so the flag has to be off for the
        // other tests to reach it.
        product_info.portable = 0;
    }
    void TearDown() override
    {
        product_info.product_name = saved_name;
        SystemServiceWindowsTest::TearDown();
    }

    // Runs the e-mail client's Associate dialog, answering its pages in turn.
    void run(const std::vector<PageAnswer>& answers, uint32_t options = ASSOC_HIDE_NEW_MENU)
    {
        // The hook refers to this counter and to the caller's answers; both stay alive because
        // association_dialog shows its pages before run returns.
        size_t next = 0;
        pages.clear();
        g_on_shown = [&](WindowBase& win) {
            auto* d = dynamic_cast<AssociationPage*>(&win);
            ASSERT_NE(d, nullptr);
            std::string offered;
            for (int i = 0; i < d->extension->count(); ++i)
                offered += (i ? "," : "") + d->extension->list.entry_text_get(i);
            // Records the page as one string, such as "EML,MSG", with " +new" added when the
            // New-menu box is there. It happens before the answer, so a page nobody planned for is
            // recorded too.
            pages.push_back(offered + (d->new_menu ? " +new" : ""));
            limit = d->extension->limit;
            if (next >= answers.size()) {
                // With the answers used up the page is cancelled, so an unexpected extra page ends
                // the loop and shows up as a wrong count in pages.
                win.command_post(11022);
                return;
            }
            const PageAnswer& a = answers[next++];
            d->extension->text_set(a.typed.c_str());
            if (d->new_menu)
                d->new_menu->checked_set(a.new_menu, 0);
            // 11021 is the page's OK and 11022 its Cancel.
            win.command_post(a.ok ? 11021 : 11022);
        };
        Vector<String> offered;
        offered.add(String::from_cstr("EML"));
        offered.add(String::from_cstr("MSG"));
        association_dialog(w.hwnd, "/a\"%1\"", "Quorvanta Ostrel", "Ostrel Backup", "Email Message", options,
                           offered, nullptr, nullptr);
    }

    test_world::DesktopWorld desk;
    const char* saved_name = nullptr;
    std::vector<std::string> pages;
    int32_t limit = 0;
};

TEST_F(AssociatePage, RefusalsBringThePageBackAndTheTypedEmlIsAssociated)
{
    // "a.b" and "" are not legal, "exe" is refused for an opener, "EML " is
    // .eml; the success window's OK ends the loop.
    run({{"a.b", false, true}, {"", false, true}, {"exe", false, true}, {"EML ", false, true}});
    EXPECT_EQ(pages, (std::vector<std::string>(4, "EML,MSG")));
    EXPECT_EQ(limit, 32);
    // Three refusals, each followed by the page again, and one success, whose unscripted answer is
    // the first button, OK.
    ASSERT_EQ(g_messages.size(), 4u);
    EXPECT_EQ(g_messages[0], "Associate|The extension \"a.b\" is not legal.");
    EXPECT_EQ(g_messages[1], "Associate|The extension \"\" is not legal.");
    EXPECT_EQ(g_messages[2], "Associate|You are not allowed to change the association for \".exe\" files.");
    EXPECT_EQ(g_messages[3], "Associate|The .eml file type is now associated with Ostrel.");
    EXPECT_EQ(reg_value(PF_HKEY_CLASSES_ROOT, u".eml"), u"Quorvanta Ostrel");
    EXPECT_EQ(test_world::DesktopWorld::default_of("message/rfc822"), "quorvanta-ostrel.desktop");
}

TEST_F(AssociatePage, AnotherReopensThePageAndOurOwnTypeAsksNothing)
{
    // A class of another program is kept as the backup: the question first.
    {
        HKEY k = 0;
        ASSERT_EQ(pf_reg_create_key_w(PF_HKEY_CLASSES_ROOT, u".eml", PF_KEY_ALL_ACCESS, &k, nullptr), 0u);
        const std::u16string other = u"Other.Mail";
        // The length is in bytes and leaves out the closing zero: "Other.Mail" is 10 units, so 20
        // bytes.
        ASSERT_EQ(pf_reg_set_value_w(k, nullptr, PF_REG_SZ, other.data(), uint32_t(2 * other.size())), 0u);
        (void)pf_reg_close_key(k);
        // Gives the foreign class an open command, so that .eml belongs to a working program and
        // not just to a name.
        ASSERT_EQ(pf_reg_create_key_w(PF_HKEY_CLASSES_ROOT, u"Other.Mail\\shell\\open\\command", PF_KEY_ALL_ACCESS,
                                      &k, nullptr),
                  0u);
        const std::u16string command = u"\"/usr/bin/othermail\" \"%1\"";
        ASSERT_EQ(pf_reg_set_value_w(k, nullptr, PF_REG_SZ, command.data(), uint32_t(2 * command.size())), 0u);
        (void)pf_reg_close_key(k);
    }
    // OK to the question, "Another" on the success window, then the same
    // type again: ours now, so no question, and the backup stays.
    g_message_answers = {0, 1, 0};
    run({{"eml", false, true}, {"EML", false, true}});
    std::string all;
    for (const std::string& m : g_messages)
        all += m + "\n";
    ASSERT_EQ(pages.size(), 2u) << "Another opened the page again\n" << all;
    // The question, the success, and after "Another" the second success. A fourth would mean that
    // the program asked about its own class.
    ASSERT_EQ(g_messages.size(), 3u);
    EXPECT_NE(g_messages[0].find("Should the association be changed?"), std::string::npos) << g_messages[0];
    EXPECT_EQ(g_messages[1], "Associate|The .eml file type is now associated with Ostrel.");
    EXPECT_EQ(g_messages[2], g_messages[1]) << g_messages[2];
    // The second round found our own class under .eml. Had it been saved as the backup, the other
    // program's class would be lost.
    EXPECT_EQ(reg_value(PF_HKEY_CLASSES_ROOT, u".eml", u"Ostrel Backup"), u"Other.Mail");
    EXPECT_EQ(test_world::DesktopWorld::default_of("message/rfc822"), "quorvanta-ostrel.desktop");
}

TEST_F(AssociatePage, TheNewMenuBoxAddsShellNewAndCancelEndsTheLoop)
{
    // Options 0 leave out ASSOC_HIDE_NEW_MENU, run's default, so the page carries the box and the
    // answer's new_menu takes effect.
    run({{"msg", true, true}}, 0);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0], "EML,MSG +new");
    EXPECT_EQ(reg_value(PF_HKEY_CLASSES_ROOT, u".msg\\ShellNew"), u"NullFile");
    EXPECT_EQ(reg_value(PF_HKEY_CLASSES_ROOT, u".msg\\ShellNew", u"NullFile"), u"");

    g_messages.clear();
    run({{"zzz", false, false}});
    EXPECT_TRUE(g_messages.empty()) << "Cancel associates nothing";
    EXPECT_EQ(reg_value(PF_HKEY_CLASSES_ROOT, u".zzz"), u"<none>");
}

TEST_F(AssociatePage, APortableDriveIsRefusedBeforeThePage)
{
    // Set after SetUp cleared it. The scripted answer stays unused, because the refusal comes as a
    // message window and no page is shown.
    product_info.portable = 1;
    run({{"eml", false, true}});
    product_info.portable = 0;
    EXPECT_TRUE(pages.empty());
    EXPECT_EQ(g_messages, std::vector<std::string>{
                              "Associate|Association is not possible when the application is running on a "
                              "portable drive."});
}

// --- Contact Us ---------------------------------------------------------------------

std::vector<std::string> g_feedback_shown;

// Gives the product texts fixed values, since the form's tips are built from them: the maker's
// short name and the support page both appear in the expected strings. The whole record is saved
// and put back.
class ContactUs : public SystemServiceWindowsTest {
public:
    void SetUp() override
    {
        SystemServiceWindowsTest::SetUp();
        saved = product_info;
        product_info.product_name = "Ostrel";
        product_info.maker_short_name = "Quorvanta";
        product_info.company_name = "Quorvanta Corporation";
        product_info.support_invitation =
            "If you need assistance or have a suggestion, please let us know!  We offer free email support.";
        product_info.support_address = "support@quorvanta.example";
        product_info.support_page = "https://www.quorvanta.example/support/";
    }
    void TearDown() override
    {
        product_info = saved;
        SystemServiceWindowsTest::TearDown();
    }
    ProductInfo saved;
};

// Collects the tips a control would show without hovering over it. Several would be joined with a
// bar; a single one comes out as it is.
std::string tip_of(Control* c)
{
    Vector<TipEntry> list;
    c->tip_text_build(list);
    std::string out;
    for (int i = 0; i < list.count; ++i)
        out += (i ? "|" : "") + narrow(list.at(i)->text);
    return out;
}

TEST_F(ContactUs, TheFormRefusesAnEmptyBodyAndABadAddressAndComesBack)
{
    struct Step {
        const char* email;
        const char* body;
        int button; // index of the button pressed
    };
    // One step for each showing: both refusals close the form and bring it back, so the next step
    // is played on a new showing.
    const std::vector<Step> steps = {
        {"me@example.test", "", 0},  // Send: the body is empty
        {"not an address", "Hi", 0}, // Send: the address is not legal
        {"me@example.test", "Hi", 4} // Cancel
    };
    size_t next = 0;
    std::vector<std::string> seen_email;
    int32_t email_limit = 0, entries_max = 0, body_limit = 0;
    std::string email_tip, send_tip, visit_tip;
    g_on_shown = [&](WindowBase& win) {
        auto* d = dynamic_cast<FeedbackDialog*>(&win);
        ASSERT_NE(d, nullptr);
        // Read before the step types anything, so each entry is what the form opened with, not
        // what the test put in.
        seen_email.push_back(narrow(d->email->text_get_narrow()));
        email_limit = d->email->limit;
        entries_max = d->email->history_max;
        body_limit = d->body->limit;
        email_tip = tip_of(d->email);
        send_tip = tip_of(d->buttons[0]);
        visit_tip = tip_of(d->buttons[3]);
        if (next >= steps.size())
            return;
        const Step& s = steps[next++];
        d->email->text_set(s.email);
        d->body->text_set(s.body);
        d->control_command(d->buttons[s.button]);
    };
    feedback_dialog(&w);
    EXPECT_EQ(next, steps.size()) << "each refusal showed the form again";
    // Order matters: the first step has a legal address and fails on the body, the second has a
    // body and fails on the address.
    EXPECT_EQ(boxes(), (std::vector<std::string>{"Error|Message body is empty.",
                                                 "Error|The email address is not legal syntax."}));
    EXPECT_EQ(email_limit, 320);
    EXPECT_EQ(entries_max, 20);
    EXPECT_EQ(body_limit, 1048576);
    EXPECT_EQ(email_tip.substr(0, 12), "Your Email\r\n");
    EXPECT_EQ(send_tip, "Send Message\r\nSend the above message to Quorvanta.");
    EXPECT_EQ(visit_tip, "Visit Support Site\r\nVisit the Quorvanta Technical Support website at:\r\n"
                         "https://www.quorvanta.example/support/");
    // The address typed is remembered and comes back as the box's value.
    ASSERT_EQ(seen_email.size(), 3u);
    // The second showing opens with the address from the first step, although that message was
    // refused. The first entry is not checked, as it depends on what was remembered earlier.
    EXPECT_EQ(seen_email[1], "me@example.test");
}

TEST_F(ContactUs, VisitSupportSiteOpensThePageAndShowsTheFormAgain)
{
    // Has to exist before the dialog runs, so that the address opened by the button is recorded.
    test_world::FakeOpener opener("contact-open");
    int runs = 0;
    g_on_shown = [&](WindowBase& win) {
        auto* d = dynamic_cast<FeedbackDialog*>(&win);
        ASSERT_NE(d, nullptr);
        // The counter goes up first: showing 1 presses button 3, Visit Support Site, and showing 2
        // presses button 4, Cancel, which ends the dialog.
        d->control_command(d->buttons[++runs == 1 ? 3 : 4]);
    };
    feedback_dialog(&w);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(opener.recorded(), std::vector<std::string>{"https://www.quorvanta.example/support/"});
}

// --- Restore Backup ---------------------------------------------------------------------

class RestoreBackup : public SystemServiceWindowsTest {
public:
    void SetUp() override
    {
        SystemServiceWindowsTest::SetUp();
        // A writable array, because mkdtemp puts the generated name over the six X characters in
        // place.
        char tmpl[] = "/tmp/restore-backupXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        docs = root + "/docs";
        // Only named here, not created: until a test saves a version the folder does not exist,
        // and the test of an empty store relies on that.
        store = root + "/backups";
        ASSERT_EQ(mkdir(docs.c_str(), 0700), 0);
    }
    void TearDown() override
    {
        // The root stays empty if mkdtemp failed, and then there is nothing to remove.
        if (!root.empty())
            test_world::DesktopWorld::run({"rm", "-rf", root});
        SystemServiceWindowsTest::TearDown();
    }

    // The temporary stream is closed at the end of the statement, so the file is complete when the
    // next line reads it or backs it up.
    static void write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
    static std::string read(const std::string& path)
    {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Saves the document with the text and stores its version.
    void save(const std::string& doc, const std::string& text)
    {
        write(doc, text);
        ASSERT_TRUE(backup_to_folder_w(wide_of(doc), wide_of(store)));
    }
    // Columns used by the tests: 0 the document's name, 2 its folder, 3 the size.
    std::string cell(RestoreBackupWindow& win, int row, int column)
    {
        std::string out;
        win.table.cell_text_get(out, row, column);
        return out;
    }
    std::string root, docs, store;
};

// Sets every stored version's time from its name: bk0 newest.
void age_versions(const std::string& folder)
{
    // With its output going to a pipe, ls prints one name to a line, which getline then takes
    // apart.
    const std::string out = test_world::DesktopWorld::run({"ls", folder});
    std::stringstream list(out);
    std::string name;
    while (std::getline(list, name)) {
        // Searched from the end, so that dots in the front part of the name do no harm; names
        // without .bk are passed over.
        const size_t dot = name.rfind(".bk");
        if (dot == std::string::npos)
            continue;
        const int n = std::atoi(name.c_str() + dot + 3);
        // One minute apart, so the order does not hang on how fast the saves ran: bk0 gets
        // 1700000000 and bk2 gets 1699999880. The "@" tells touch that the number is seconds since
        // 1970.
        const std::string when = "@" + std::to_string(1700000000 - n * 60);
        test_world::DesktopWorld::run({"touch", "-d", when, folder + "/" + name});
    }
}

TEST_F(RestoreBackup, ListsNewestFirstAndARestoreCanBeUndone)
{
    const std::string doc = docs + "/letter.txt";
    save(doc, "one");
    save(doc, "two");
    save(doc, "three");
    age_versions(store);
    // This text exists in no stored version, so finding it in the store later proves that the
    // restore saved the document first.
    write(doc, "edited since");

    RestoreBackupWindow win(wide_of(store), String());
    ASSERT_TRUE(win.fill());
    ASSERT_TRUE(win.show(&w, "Restore Backup"));
    ASSERT_EQ(win.table.row_count(), 3);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(cell(win, r, 0), "letter.txt");
        EXPECT_EQ(cell(win, r, 2), docs);
    }
    // Of the three texts "three" alone has 5 letters, so the size identifies the version.
    EXPECT_EQ(cell(win, 0, 3), "5 bytes") << "three, the newest, first";

    // The oldest ("one") over the document: the document is stored first.
    win.table.single_select_row(2);
    std::string prompt, target;
    g_on_shown = [&](WindowBase& ask) {
        auto& in = static_cast<InputWindow&>(ask);
        prompt = shown_text(in.prompt);
        auto* field = dynamic_cast<FileEditControl*>(in.value_control.get());
        ASSERT_NE(field, nullptr);
        // The field is read before OK is pressed: it must already offer the document's original
        // path.
        target = narrow_of_wide(field->text_wide_get());
        ask.command_post(11021);
    };
    win.restore_selected();
    EXPECT_EQ(target, doc);
    EXPECT_NE(prompt.find("replaced by the backup dated "), std::string::npos) << prompt;
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(read(doc), "one");
    EXPECT_EQ(win.result, RESTORE_BACKUP_COMMAND_RESTORE);
    EXPECT_EQ(narrow_of_wide(win.restored_path), doc);

    // The replaced text is now the newest stored version: restorable.
    RestoreBackupWindow again(wide_of(store), String());
    // A second window reads the folder afresh: the three saves and the text that the restore
    // replaced make four.
    ASSERT_TRUE(again.fill());
    EXPECT_EQ(again.table.row_count(), 4);
    bool found = false;
    // Looks through the stored files themselves, since the table does not show their contents; the
    // position of the match is not checked.
    for (int i = 0; i < again.versions.count; ++i)
        found = found || read(store + "/" + narrow_of_wide(again.versions.at(i)->entry.name)) == "edited since";
    EXPECT_TRUE(found);
}

TEST_F(RestoreBackup, NothingSelectedAVanishedVersionAFailingDeleteAndAnotherTarget)
{
    const std::string doc = docs + "/a.txt";
    save(doc, "first");
    save(doc, "second");
    age_versions(store);
    RestoreBackupWindow win(wide_of(store), String());
    ASSERT_TRUE(win.fill());
    ASSERT_TRUE(win.show(&w, "Restore Backup"));
    ASSERT_EQ(win.table.row_count(), 2);

    // The newest comes chosen; with nothing chosen both refuse.
    EXPECT_NE(win.selected(), nullptr);
    // Takes the selection away, so that restore and delete both reach their refusal.
    win.table.current_row = -1;
    win.restore_selected();
    win.delete_selected();
    // Reading boxes() empties the record, so each later check sees just the boxes that came after
    // the one before.
    EXPECT_EQ(boxes(), (std::vector<std::string>{"Restore|Please select a backup first.",
                                                 "Delete Backup|Please select a backup first."}));

    // Another program deleted the version: the restore says so, the delete
    // removes the row without a word.
    win.table.single_select_row(0);
    // The path is taken from the selected entry first; then the file is removed behind the
    // window's back, while its row is still listed.
    const std::string gone = store + "/" + narrow_of_wide(win.selected()->entry.name);
    ASSERT_EQ(unlink(gone.c_str()), 0);
    win.restore_selected();
    EXPECT_EQ(boxes(), std::vector<std::string>{"Restore|The backup file no longer exists."});
    win.delete_selected();
    EXPECT_TRUE(boxes().empty());
    // Two rows became one: with the file already gone, deleting only had to drop the row.
    EXPECT_EQ(win.table.row_count(), 1);

    // Browse chose another file: the version goes there, the document stays.
    const std::string other = docs + "/copy.txt";
    win.table.single_select_row(0);
    g_on_shown = [&](WindowBase& ask) {
        auto& in = static_cast<InputWindow&>(ask);
        // Replaces the offered path, as a choice made with Browse would; OK then restores to the
        // new one.
        in.value_set(other.c_str());
        ask.command_post(11021);
    };
    win.restore_selected();
    EXPECT_EQ(boxes(), std::vector<std::string>{});
    // Row 0 was the newer version, "second", and is gone, so the remaining row holds "first". The
    // document still has the text of the last save.
    EXPECT_EQ(read(other), "first");
    EXPECT_EQ(read(doc), "second");
    EXPECT_EQ(narrow_of_wide(win.restored_path), other);
    // A version the disk refuses to delete (a folder in its place) keeps
    // its row, and the box says why.
    win.table.single_select_row(0);
    const std::string kept = store + "/" + narrow_of_wide(win.selected()->entry.name);
    ASSERT_EQ(unlink(kept.c_str()), 0);
    ASSERT_EQ(mkdir(kept.c_str(), 0700), 0);
    // A file inside makes the folder impossible to remove with unlink or rmdir, so the delete has
    // to fail, whoever runs the test.
    write(kept + "/inside", "x");
    win.delete_selected();
    const std::vector<std::string> failed = boxes();
    ASSERT_EQ(failed.size(), 1u);
    // The 38 characters are the title, the bar, the sentence and a line break; the system's reason
    // after them varies and is not compared.
    EXPECT_EQ(failed[0].substr(0, 38), "Delete Backup|Failed to delete file.\r\n");
    EXPECT_EQ(win.table.row_count(), 1);
}

TEST_F(RestoreBackup, AnEmptyFolderSaysSoAndCancelRestoresNothing)
{
    String path;
    // Nothing has been saved yet, so the store folder is not even there; that has to be reported
    // like a folder without backups.
    EXPECT_FALSE(restore_backup_run(&w, wide_of(store), String(), path));
    EXPECT_EQ(boxes(), std::vector<std::string>{"Restore Backup|No backups were found."});

    const std::string doc = docs + "/b.txt";
    save(doc, "kept");
    // Makes the document differ from its stored version, otherwise a restore that went ahead in
    // spite of Cancel would not be noticed.
    write(doc, "current");
    RestoreBackupWindow win(wide_of(store), String());
    ASSERT_TRUE(win.fill());
    ASSERT_TRUE(win.show(&w, "Restore Backup"));
    win.table.single_select_row(0);
    g_on_shown = [](WindowBase& ask) { ask.command_post(11022); };
    win.restore_selected();
    EXPECT_EQ(read(doc), "current");
    EXPECT_TRUE(WindowBase::is_valid(&win) && win.hwnd) << "the window stays open";

    // Names someone else put there: one that is not hexadecimal is listed
    // with an empty path, one the 8-bit code page cannot hold is left out.
    write(store + "/x.bk1", "stray");
    write(store + "/\xE6\x97\xA5.bk0", "cjk");
    RestoreBackupWindow more(wide_of(store), String());
    ASSERT_TRUE(more.fill());
    // Three files lie in the store: the version of b.txt, the stray x.bk1 and the one left out, so
    // two rows remain.
    EXPECT_EQ(more.table.row_count(), 2);
    bool stray = false;
    for (int r = 0; r < more.table.row_count(); ++r)
        stray = stray || (cell(more, r, 0).empty() && cell(more, r, 2).empty());
    EXPECT_TRUE(stray);
}

// --- Illegal Operation ---------------------------------------------------------------

class IllegalOperation : public SystemServiceWindowsTest {
public:
    void SetUp() override
    {
        SystemServiceWindowsTest::SetUp();
        saved = product_info;
        product_info.maker_short_name = "Quorvanta";
        saved_support = crash_report_support_address();
        saved_form = crash_report_form_address();
        // Nowhere to send: the sending itself is the peers' test.
        crash_report_form_address_set(String());
        // The typed address and comments outlive the window in these two globals; emptied here,
        // they show only what this test's window stored.
        crash_email_text.clear();
        crash_comments_text.clear();
    }
    void TearDown() override
    {
        crash_report_support_address_set(saved_support);
        crash_report_form_address_set(saved_form);
        product_info = saved;
        SystemServiceWindowsTest::TearDown();
    }
    ProductInfo saved;
    String saved_support, saved_form;
};

TEST_F(IllegalOperation, ShowsTheReportCopiesItAndTakesTheAddressAndComments)
{
    // A support address has to be set for Inform Us to be enabled; the next test shows the button
    // without one.
    crash_report_support_address_set(String::from_cstr("support@quorvanta.example.invalid"));
    const String report = String::from_cstr("Exception: Illegal memory access.\r\nProduct: Ostrel 21.0\r\n");
    struct Step {
        const char* email;
        int32_t button;
    };
    // All three are played in one showing, unlike the contact form's steps: Copy Report and the
    // refused address leave the window open, and the last step ends it.
    const std::vector<Step> steps = {{"", CRASH_COPY_REPORT}, {"not an address", CRASH_INFORM_US},
                                     {"me@example.test", CRASH_INFORM_US}};
    std::string apology, caption, shown;
    bool inform_enabled = false;
    g_on_shown = [&](WindowBase& win) {
        auto* d = dynamic_cast<CrashReportWindow*>(&win);
        ASSERT_NE(d, nullptr);
        apology = shown_text(*d->apology);
        caption = narrow(win.title);
        shown = narrow(d->report->text_get_narrow());
        inform_enabled = !d->inform->flag_test(CONTROL_DISABLED);
        d->comments->text_set("Clicked Send twice.");
        for (const Step& s : steps) {
            d->email->text_set(s.email);
            d->control_command(s.button == CRASH_COPY_REPORT ? d->copy : d->inform);
        }
    };
    EXPECT_FALSE(crash_report_dialog(&w, report)) << "no form and no mail server answers";
    EXPECT_EQ(apology, "We apologize for the inconvenience, but the program has performed an illegal operation and "
                       "must close.  Please report this problem to Quorvanta by clicking the \"Inform Us\" button "
                       "below.");
    EXPECT_EQ(caption, "Illegal Operation");
    // The box holds plain line feeds where the report has carriage return and line feed; the copy
    // checked below must have the report's own breaks.
    EXPECT_EQ(shown, "Exception: Illegal memory access.\nProduct: Ostrel 21.0\n") << "shown with the box's breaks";
    EXPECT_TRUE(inform_enabled);
    String copied;
    ASSERT_TRUE(clipboard_get_text(copied));
    EXPECT_EQ(narrow(copied), narrow(report)) << "Copy Report left the window open";
    EXPECT_EQ(boxes(), std::vector<std::string>{"Error|Please enter a valid email address."});
    // The legal address of the last step is kept even though the sending failed and the dialog
    // returned false.
    EXPECT_EQ(narrow(crash_email_text), "me@example.test");
    EXPECT_EQ(narrow(crash_comments_text), "Clicked Send twice.");
}

TEST_F(IllegalOperation, WithoutASupportAddressInformUsIsOffAndExitSendsNothing)
{
    crash_report_support_address_set(String());
    // Starts as the opposite of what is expected, so the check below also fails if the window was
    // never shown.
    bool inform_enabled = true;
    g_on_shown = [&](WindowBase& win) {
        auto* d = dynamic_cast<CrashReportWindow*>(&win);
        ASSERT_NE(d, nullptr);
        inform_enabled = !d->inform->flag_test(CONTROL_DISABLED);
        d->email->text_set("me@example.test");
        // An address is typed first, so that the empty crash_email_text below is the work of Exit
        // and not of an empty field.
        d->control_command(d->exit);
    };
    EXPECT_FALSE(crash_report_dialog(&w, String::from_cstr("Fatal error: Out Of Memory.")));
    EXPECT_FALSE(inform_enabled);
    EXPECT_TRUE(crash_email_text.length == 0) << "Exit keeps nothing typed";
}

} // namespace
} // namespace kx
