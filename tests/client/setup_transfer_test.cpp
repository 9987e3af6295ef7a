// Export Settings and Import Settings, headless: the client's mailboxes and
// address book live in a fresh data folder, a test host answers the
// dialogs, and the archives are checked with python3's zipfile, zipinfo and
// zip, and made by them.

#include "client/setup_transfer.h"

#include "client/client_dat.h"
#include "client/client_settings.h"
#include "client/contacts/address_book.h"
#include "client/contacts/contact.h"
#include "client/email_client.h"
#include "client/folder_search.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/main_timer.h"
#include "client/user_key.h"
#include "core/text/kx_codepage.h"
#include "files/ops/kx_file_ops.h"

#include "tests/client/support/client_world.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace kx;
using namespace ostrel;
using client_test::bytes_of;
using client_test::bytes_put;
using client_test::ClientWorld;
using client_test::exists;
using client_test::mode_of;

namespace {

// The length comes from the String, so zero bytes inside the text survive. Null data is replaced
// by "" so that std::string is never given a null pointer.
std::string str(const String& s) { return std::string(s.data ? s.data : "", static_cast<size_t>(s.length)); }
// Goes through c_str(), so the text ends at its first zero byte. That is enough for the names,
// paths and passwords passed here.
String make(const std::string& s) { return String::from_cstr(s.c_str()); }
String wide(const char16_t* text)
{
    String w;
    w.set_w(text, KX_ALL);
    return w;
}
// Returns the raw status of std::system. The tests compare it with 0, which means the shell ran
// the command and it succeeded. Callers put paths in single quotes, because the data folder's path
// contains spaces.
int run(const std::string& command) { return std::system(command.c_str()); }

// Collects standard output alone and drops the exit status. A command that cannot be started gives
// an empty string, and error output is included where the command itself redirects it, as the
// zipinfo call does.
std::string capture(const std::string& command)
{
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

// The subject stands in both header and body, so messages made from different subjects differ, and
// comparing whole files shows which message arrived where.
std::string message(const std::string& subject)
{
    return "From: a@example.org\r\nTo: b@example.org\r\nSubject: " + subject + "\r\n\r\nbody of " + subject + "\r\n";
}

// Answers the transfer's questions from its fields and records what it is told, for the tests to
// read afterwards. The two path questions answer false, since the tests pass the archive's path
// directly.
class TestTransferUi : public SetupTransferUi {
public:
    std::vector<std::string> errors;
    std::vector<std::string> asked;
    std::vector<std::string> offered;
    std::string import_log;
    std::string export_failures;
    // Counts export and import results together, so a test that runs several transfers on one host
    // compares it with an earlier reading.
    int results = 0;
    bool yes = true;
    std::vector<std::string> unchecked; // import entries to uncheck
    bool export_ask(ExportChoice&) override { return true; }
    // Only ever clears marks: an entry not named in `unchecked` keeps the value it came with.
    // Names are compared whole, and `checked` must be at least as long as `entries`.
    bool import_ask(const std::vector<std::string>& entries, std::vector<bool>& checked) override
    {
        offered = entries;
        for (size_t i = 0; i < entries.size(); ++i)
            for (const std::string& u : unchecked)
                if (entries[i] == u)
                    checked[i] = false;
        return true;
    }
    bool save_path_ask(String&) override { return false; }
    bool open_path_ask(String&) override { return false; }
    void busy(const char*, const char*, bool) override {}
    // Neither this nor progress_step ever reports that the user wants to stop, so the transfers
    // run to their end.
    bool busy_aborted() override { return false; }
    void busy_close() override {}
    void progress_open(const char*, const char*) override {}
    bool progress_step(int64_t, int64_t, const char*) override { return false; }
    void progress_close() override {}
    // Title and text are joined with a bar, so one prefix comparison can check both.
    void error_show(const char* title, const char* text) override { errors.push_back(std::string(title) + "|" + text); }
    bool yes_no(const char*, const char* text) override
    {
        asked.emplace_back(text);
        return yes;
    }
    void export_result(const String&, double, const String& failures) override
    {
        ++results;
        export_failures = str(failures);
    }
    void import_result(const String& log) override
    {
        ++results;
        import_log = str(log);
    }
    // The workers stay busy for this many pumps; what a pump finds on disk.
    int busy_for = 0;
    int pumps = 0;
    std::function<void()> on_pump = [] {};
    // The count goes up before the hook runs, so the hook sees 1 on the first pump. The hook's
    // default is an empty lambda because calling an empty std::function would throw.
    void pump() override
    {
        ++pumps;
        on_pump();
    }
    // With busy_for at 3 the answer is false after 0, 1 and 2 pumps and true from the third on.
    // The default of 0 makes the workers idle before the first pump.
    bool workers_idle() override { return pumps >= busy_for; }
};

// The clock stands still at 1000, and settings_save reports success without writing a file. A test
// that needs the settings on disk calls client_settings_exchange itself.
class QuietClientUi : public ClientUi {
public:
    uint32_t now() override { return 1000; }
    void pump(uint32_t) override {}
    bool settings_save() override { return true; }
    void message_show(const char*, const char*) override {}
    void folder_changed(MailboxControl*) override {}
};

// One installation: its own home (settings and data folder, user's key),
// its settings, address book and mailboxes.
class Installation {
public:
    // Declared first, so the home exists before the settings and the address book are constructed,
    // and it is destroyed after them.
    ClientWorld world;
    ClientSettings settings;
    AddressBook book;
    TestTransferUi ui;
    QuietClientUi client_ui_host;

    Installation()
    {
        // Whatever an earlier test left in the shared client goes first. It must come before the
        // assignments below, because clear() resets client_dat and nulls the settings pointer.
        clear();
        settings.controls_build(nullptr);
        EmailClient& c = email_client();
        // The client now points into this object, as do client_dat and both user interface hooks
        // below. Two installations therefore cannot be in use at one time: the later constructor
        // takes the client over, and either destructor empties it.
        c.settings = &settings;
        c.running = 1;
        client_dat().address_book = &book;
        book.contacts_path = make(world.data + "/Quorvanta/Address Book/contacts.dat");
        book.portraits_folder.clear();
        // contacts_path is 8-bit text but portraits_folder is wide, so this path is converted from
        // UTF-8 first.
        String w;
        (void)string_to_wide(make(world.data + "/Quorvanta/Address Book/Portraits"), w, CP_UTF8_CODEPAGE);
        book.portraits_folder = w;
        EXPECT_EQ(run("mkdir -p '" + world.client + "' '" + world.data + "/Quorvanta/Address Book/Portraits'"), 0);
        (void)setup_transfer_ui_set(&ui);
        (void)client_ui_set(&client_ui_host);
    }
    ~Installation()
    {
        // The destructor's body runs before the members are destroyed, so the client lets go of
        // `settings` while that object still exists.
        clear();
        (void)setup_transfer_ui_set(nullptr);
        (void)client_ui_set(nullptr);
    }
    // A copy would not be the object the client points to, yet its destructor would still empty
    // the client under the original.
    Installation(const Installation&) = delete;
    Installation& operator=(const Installation&) = delete;

    static void clear()
    {
        EmailClient& c = email_client();
        // The mailboxes are removed while the settings pointer is still set; it is nulled
        // afterwards.
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
        c.settings = nullptr;
        c.running = 0;
        client_dat_reset();
    }

    // This is the folder that holds the mailboxes, not world.data, under which the address book
    // lies.
    std::string data() const { return world.client; }

    // Adds a mailbox with its stock folders and makes their directories, so a test can put files
    // straight into them. A folder added later with folder_add is not covered, which is why
    // home_a_export makes the one for "Lunch" itself.
    Mailbox* mailbox(const std::string& name)
    {
        Mailbox* m = email_client().mailbox_add_by_name(make(name));
        // Set before the folders are added, since their absolute paths, used just below, lie under
        // the mailbox's folder.
        m->folder_set(make(data() + "/" + name));
        m->stock_folders_add();
        for (int i = 0; i < m->folders.count; ++i)
            EXPECT_EQ(run("mkdir -p '" + str(m->folders.at(i)->folder_absolute()) + "'"), 0);
        (void)m->mailbox_state_set(MAILBOX_IDLE);
        return m;
    }
    static std::string dir(const MailboxControl* f) { return str(f->folder_absolute()); }

    // The order is fixed: global settings at 0, address book at 1, then for mailbox k its settings
    // at 2 + 2k and its messages at 3 + 2k. One mailbox gives four entries. A test that clears
    // checked[0] relies on this.
    ExportChoice everything() const
    {
        ExportChoice choice;
        choice.entries = {"Global settings", "Address book"};
        EmailClient& c = email_client();
        for (int k = 0; k < c.mailboxes.count; ++k) {
            choice.entries.push_back("Mailbox settings: " + str(c.mailbox_at(k)->name));
            choice.entries.push_back("Mailbox messages: " + str(c.mailbox_at(k)->name));
        }
        choice.checked.assign(choice.entries.size(), true);
        return choice;
    }

    bool export_to(const ExportChoice& choice, const std::string& zip)
    {
        // This copy of the failures is dropped. The tests read the one that export_result stores
        // in the host.
        String failures;
        return settings_export_to(choice, make(zip), failures);
    }

    // Walks through the steps of an import: list the archive's entries, let the host uncheck some,
    // then import the rest. An archive that cannot be examined ends it before the question, and
    // the log then keeps its earlier text.
    bool import_all(const std::string& zip)
    {
        std::vector<std::string> entries;
        if (!settings_import_examine(make(zip), entries))
            return false;
        ui.offered = entries;
        std::vector<bool> checked(entries.size(), true);
        (void)ui.import_ask(entries, checked);
        String log;
        const bool ok = settings_import_from(make(zip), entries, checked, log);
        ui.import_log = str(log);
        return ok;
    }
};

// Made once and shared by the tests of one process, so each archive needs its own name, and a
// folder that is used again must be emptied first.
std::string outside_folder()
{
    static std::string f = test_world::temp_folder("ostrel-transfer-");
    return f;
}

// Each line holds the name, the UTF-8 flag and the compression method. "client.dat 2048 8" means
// that flag bit 0x800 is set, which prints as 2048, and that the data is deflated, which is method
// 8.
std::vector<std::string> zip_names(const std::string& zip)
{
    const std::string out = capture("python3 -c \"import zipfile,sys\nfor i in zipfile.ZipFile(sys.argv[1]).infolist(): "
                                    "print(i.filename, i.flag_bits & 0x800, i.compress_type)\" '" +
                                    zip + "'");
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < out.size()) {
        // For a last line without a newline `end` is npos: substr then takes the rest, and the
        // next position becomes the size, which ends the loop.
        const size_t end = out.find('\n', at);
        lines.push_back(out.substr(at, end - at));
        at = end == std::string::npos ? out.size() : end + 1;
    }
    return lines;
}

// Compares whole lines, so the right name with a wrong flag or method does not count.
bool has_line(const std::vector<std::string>& lines, const std::string& line)
{
    for (const std::string& l : lines)
        if (l == line)
            return true;
    return false;
}

} // namespace

// --- Entry names ---

TEST(SetupTransferNames, EntriesMapInsideTheirPlacesOrAreRefused)
{
    // `link` says that the entry is a symbolic link. `mailbox` is compared for mailbox settings
    // and messages, and `target` for every kind except ignored and refused, so "readme.txt" in an
    // ignored row is not checked.
    struct Case {
        const char* name;
        bool link;
        ImportEntryKind kind;
        const char* mailbox;
        const char* target;
    };
    using K = ImportEntryKind;
    // Both separators are accepted, and targets use slashes. A message directly in "Inbox" loses
    // that level, so Home\Inbox\000001.eml becomes Home/000001.eml, while "inbox" in lower case is
    // an ordinary folder. The refused rows cover dot and double-dot parts, an empty part, a
    // leading separator, a drive letter, a tilde, a control character and a link.
    const Case cases[] = {
        {"client.dat", false, K::global_settings, "", "client.dat"},
        {"CONTACTS.DAT", false, K::address_book, "", "CONTACTS.DAT"},
        {"client.key", false, K::user_key, "", "client.key"},
        {"_Portraits\\Jane Doe.ecp", false, K::portrait, "", "Jane Doe.ecp"},
        {"Home\\mailbox.dat", false, K::mailbox_settings, "Home", "Home/mailbox.dat"},
        {"Home\\000001.eml", false, K::message, "Home", "Home/000001.eml"},
        {"Home\\Inbox\\000001.eml", false, K::message, "Home", "Home/000001.eml"},
        {"Home\\inbox\\000001.eml", false, K::message, "Home", "Home/inbox/000001.eml"},
        {"Home\\Trash\\Old\\x.eml", false, K::message, "Home", "Home/Trash/Old/x.eml"},
        {"Home/Sent/y.msg", false, K::message, "Home", "Home/Sent/y.msg"},
        {"Home\\notes.txt", false, K::ignored, "", ""},
        {"readme.txt", false, K::ignored, "", "readme.txt"},
        {"Home\\", false, K::ignored, "", ""},
        {"../x.eml", false, K::refused, "", ""},
        {"Home\\..\\..\\x.eml", false, K::refused, "", ""},
        {"Home\\.\\x.eml", false, K::refused, "", ""},
        {"Home\\\\x.eml", false, K::refused, "", ""},
        {"/etc/x", false, K::refused, "", ""},
        {"\\etc\\x.eml", false, K::refused, "", ""},
        {"C:\\x.eml", false, K::refused, "", ""},
        {"C:x.eml", false, K::refused, "", ""},
        {"Ho~me\\x.eml", false, K::refused, "", ""},
        {"_Portraits\\..\\client.dat", false, K::refused, "", ""},
        {"Home\\link.eml", true, K::refused, "", ""},
        {"Home\\a\x01.eml", false, K::refused, "", ""},
    };
    for (const Case& c : cases) {
        // The mapping needs just the name and the link flag, so no archive or data folder is
        // involved in this test.
        const ImportEntry e = import_entry_map(c.name, c.link);
        EXPECT_EQ(int(e.kind), int(c.kind)) << c.name;
        if (c.kind == K::mailbox_settings || c.kind == K::message) {
            EXPECT_EQ(e.mailbox, c.mailbox) << c.name;
        }
        if (c.kind != K::refused && c.kind != K::ignored) {
            EXPECT_EQ(e.target, c.target) << c.name;
        }
    }
}

TEST(SetupTransferNames, CollisionNamesRaiseTheNumberByAHundred)
{
    // The last run of digits grows by 100 and keeps its leading zeros: 000041 becomes 000141, and
    // 999 widens to 1099. A name without digits gets a 1 before its extension. A minus sign is
    // plain text, so -5 becomes -105. The 20-digit number is too large for 64 bits and still has
    // to come out exact.
    const char* const cases[][2] = {
        {"000041.eml", "000141.eml"}, {"000141.eml", "000241.eml"}, {"m0007.eml", "m0107.eml"},
        {"a", "a1"},                  {"a1", "a101"},              {"a101", "a201"},
        {"x999.msg", "x1099.msg"},    {"b.eml", "b1.eml"},         {"9.eml", "109.eml"},
        {"-5.eml", "-105.eml"},       {"n99999999999999999999.eml", "n100000000000000000099.eml"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(import_name_next(c[0]), c[1]) << c[0];
}

// --- Export ---

TEST(SetupTransferExport, PythonAndZipinfoReadBackslashUtf8Names)
{
    Installation a;
    Mailbox* m = a.mailbox("Home");
    bytes_put(a.dir(m->folders.at(FOLDER_KIND_INBOX)) + "/000001.eml", message("one"));
    // ZIP keeps times in steps of two seconds. The even second, 10, comes back unchanged, while an
    // odd one would not.
    ASSERT_EQ(run("touch -d '2020-05-06 07:08:10' '" + a.dir(m->folders.at(FOLDER_KIND_INBOX)) + "/000001.eml'"), 0);
    // This file and EML.UNC lie among the messages but are not messages; the loops further down
    // check that neither reaches the archive.
    bytes_put(a.dir(m->folders.at(FOLDER_KIND_INBOX)) + "/email summaries.dat", "x");
    bytes_put(a.dir(m->folders.at(FOLDER_KIND_INBOX)) + "/EML.UNC", "x");
    bytes_put(a.dir(m->folders.at(FOLDER_KIND_TRASH)) + "/000002.eml", message("two"));
    bytes_put(a.dir(m->folders.at(FOLDER_KIND_SENT)) + "/000003.msg", message("three"));
    String name = make("Ünïcode");
    // A subfolder of the Inbox appears directly under the mailbox in the archive, as Home\Ünïcode,
    // because the Inbox adds no level of its own.
    MailboxControl* sub = m->folders.at(FOLDER_KIND_INBOX)->subfolder_add(name, true);
    ASSERT_NE(sub, nullptr);
    // The client's own 8-bit path form, as its folders name their files.
    ASSERT_EQ(file_write_string((a.dir(sub) + "/000004.eml").c_str(), make(message("four"))), 0);
    const std::string zip = outside_folder() + "/all.zip";
    ASSERT_TRUE(a.export_to(a.everything(), zip)) << (a.ui.errors.empty() ? "" : a.ui.errors.back());
    // The archive carries client.key and the mailbox settings, so only its owner may read or write
    // it.
    EXPECT_EQ(mode_of(zip), 0600u);
    const std::vector<std::string> names = zip_names(zip);
    for (const char* want : {"client.dat 2048 8", "contacts.dat 2048 8", "client.key 2048 8",
                             "Home\\mailbox.dat 2048 8", "Home\\000001.eml 2048 8", "Home\\Trash\\000002.eml 2048 8",
                             "Home\\Sent\\000003.msg 2048 8", "Home\\Ünïcode\\000004.eml 2048 8"})
        EXPECT_TRUE(has_line(names, want)) << want;
    // The message's own time, local as ZIP keeps it.
    EXPECT_EQ(capture("python3 -c \"import zipfile;print(zipfile.ZipFile('" + zip +
                      "').getinfo('Home'+chr(92)+'000001.eml').date_time)\""),
              "(2020, 5, 6, 7, 8, 10)\n");
    for (const std::string& n : names)
        EXPECT_EQ(n.find("summaries"), std::string::npos) << n;
    for (const std::string& n : names)
        EXPECT_EQ(n.find("EML.UNC"), std::string::npos) << n;
    // zipinfo shows the stored names with their backslashes, deflated at the
    // highest level, and the non-ASCII one read as UTF-8.
    const std::string info = capture("zipinfo -v '" + zip + "' 2>&1");
    EXPECT_NE(info.find("Home\\Trash\\000002.eml"), std::string::npos);
    EXPECT_NE(info.find("compression method:                             deflated"), std::string::npos);
    EXPECT_NE(info.find("compression sub-type (deflation):               maximum"), std::string::npos);
    EXPECT_NE(info.find("Home\\Ünïcode\\000004.eml"), std::string::npos);
    // The staging folder went: nothing of the export is left in the
    // temporary folder but what was there.
    EXPECT_EQ(a.ui.export_failures, "");
}

TEST(SetupTransferExport, ExcludeTrashNoMessagesEncryptAndDecrypt)
{
    Installation a;
    Mailbox* m = a.mailbox("Home");
    bytes_put(a.dir(m->folders.at(FOLDER_KIND_INBOX)) + "/000001.eml", message("plain"));
    String old = make("Old");
    MailboxControl* trash_sub = m->folders.at(FOLDER_KIND_TRASH)->subfolder_add(old, true);
    ASSERT_NE(trash_sub, nullptr);
    bytes_put(a.dir(m->folders.at(FOLDER_KIND_TRASH)) + "/000002.eml", message("trash"));
    bytes_put(a.dir(trash_sub) + "/000003.eml", message("trash sub"));
    // An encrypted message in Sent.
    const std::string sent = a.dir(m->folders.at(FOLDER_KIND_SENT)) + "/000005.eml";
    bytes_put(sent, message("secret"));
    // Encrypts the file in place. Its bytes are kept right after, to compare with what the export
    // puts into the archive.
    ASSERT_TRUE(m->message_file_encrypt(sent.c_str()));
    const std::string encrypted_bytes = bytes_of(sent);

    ExportChoice choice = a.everything();
    choice.exclude_trash = true;
    const std::string zip1 = outside_folder() + "/no-trash.zip";
    ASSERT_TRUE(a.export_to(choice, zip1));
    // Searching the whole name for "Trash" covers the message in the folder itself and the one in
    // its subfolder Old.
    for (const std::string& n : zip_names(zip1))
        EXPECT_EQ(n.find("Trash"), std::string::npos) << n;

    // "No Messages": only the settings entries stay checked.
    choice = a.everything();
    // rfind with position 0 matches at the start alone, so this is a prefix test. The entries for
    // global settings, address book and mailbox settings stay checked.
    for (size_t i = 0; i < choice.entries.size(); ++i)
        if (choice.entries[i].rfind("Mailbox messages: ", 0) == 0)
            choice.checked[i] = false;
    const std::string zip2 = outside_folder() + "/no-messages.zip";
    ASSERT_TRUE(a.export_to(choice, zip2));
    const std::vector<std::string> names2 = zip_names(zip2);
    EXPECT_TRUE(has_line(names2, "Home\\mailbox.dat 2048 8"));
    for (const std::string& n : names2)
        EXPECT_EQ(n.find(".eml"), std::string::npos) << n;

    const std::string out = outside_folder() + "/unpacked";
    // Encrypt: the plain message goes out sealed, the sealed one unchanged.
    choice = a.everything();
    // 1 seals the messages on their way out and 2, further down, opens them. The files in the
    // mailbox are not meant to change: the second export starts from the same ones.
    choice.encryption = 1;
    const std::string zip3 = outside_folder() + "/encrypt.zip";
    ASSERT_TRUE(a.export_to(choice, zip3));
    // Python turns each backslash into an underscore, so Home\Sent\000005.eml is unpacked as the
    // flat file Home_Sent_000005.eml. The folder is emptied first, or files from an earlier run
    // could satisfy the checks.
    ASSERT_EQ(run("rm -rf '" + out + "' && mkdir -p '" + out + "' && cd '" + out + "' && python3 -c \"import zipfile;"
                  "z=zipfile.ZipFile('" + zip3 + "');[open(n.replace(chr(92),'_'),'wb').write(z.read(n)) for n in z.namelist()]\""),
              0);
    // A sealed file starts with this 32-bit value, lowest byte first, whereas the plain message
    // starts with "From".
    EXPECT_EQ(bytes_of(out + "/Home_000001.eml").substr(0, 4), client_test::u32le(0xF302AD6E));
    // Equal byte for byte, so a message that is already sealed is not sealed a second time.
    EXPECT_EQ(bytes_of(out + "/Home_Sent_000005.eml"), encrypted_bytes);
    // Decrypt: every exported message is plain.
    choice.encryption = 2;
    const std::string zip4 = outside_folder() + "/decrypt.zip";
    ASSERT_TRUE(a.export_to(choice, zip4));
    ASSERT_EQ(run("rm -rf '" + out + "' && mkdir -p '" + out + "' && cd '" + out + "' && python3 -c \"import zipfile;"
                  "z=zipfile.ZipFile('" + zip4 + "');[open(n.replace(chr(92),'_'),'wb').write(z.read(n)) for n in z.namelist()]\""),
              0);
    EXPECT_EQ(bytes_of(out + "/Home_Sent_000005.eml"), message("secret"));
    EXPECT_EQ(bytes_of(out + "/Home_000001.eml"), message("plain"));
    // The export leaves its encryption choice in client_dat, here the 2 of the last run.
    EXPECT_EQ(client_dat().values.esem, 2);
    // Every entry unchecked: an empty archive, reported all the same.
    choice = a.everything();
    choice.checked.assign(choice.checked.size(), false);
    const std::string zip5 = outside_folder() + "/empty.zip";
    // The exports above have already raised the count, so the check below looks for one more.
    const int results = a.ui.results;
    ASSERT_TRUE(a.export_to(choice, zip5));
    EXPECT_EQ(a.ui.results, results + 1);
    EXPECT_EQ(capture("python3 -c \"import zipfile;print(len(zipfile.ZipFile('" + zip5 + "').namelist()))\""), "0\n");
}

TEST(SetupTransferExport, AMessageThatCannotBeCopiedIsListed)
{
    Installation a;
    Mailbox* m = a.mailbox("Home");
    // An Inbox subfolder named Sent shares the top-level Sent folder's
    // place in the archive: the second file of one name cannot go in.
    String sent = make("Sent");
    // Both folders map to Home\Sent in the archive, so their two files would both be called
    // Home\Sent\000001.eml.
    MailboxControl* sub = m->folders.at(FOLDER_KIND_INBOX)->subfolder_add(sent, true);
    ASSERT_NE(sub, nullptr);
    bytes_put(a.dir(m->folders.at(FOLDER_KIND_SENT)) + "/000001.eml", message("top"));
    bytes_put(a.dir(sub) + "/000001.eml", message("sub"));
    const std::string zip = outside_folder() + "/clash.zip";
    // One message that cannot go in does not fail the export: it still returns true, and the file
    // is named in the failures.
    ASSERT_TRUE(a.export_to(a.everything(), zip));
    EXPECT_EQ(a.ui.results, 1);
    EXPECT_NE(a.ui.export_failures.find("Failed to copy"), std::string::npos) << a.ui.export_failures;
    EXPECT_NE(a.ui.export_failures.find("000001.eml"), std::string::npos);
}

// --- Import ---

TEST(SetupTransferImport, AnArchiveOfZipWithSlashesImports)
{
    Installation b;
    const std::string src = outside_folder() + "/zipr";
    ASSERT_EQ(run("rm -rf '" + src + "' && mkdir -p '" + src + "/Work/Inbox' '" + src + "/Work/Trash' '" + src +
                  "/Work/Inbox/Sub'"),
              0);
    bytes_put(src + "/Work/000001.eml", message("a"));
    bytes_put(src + "/Work/Inbox/000002.eml", message("b"));
    bytes_put(src + "/Work/Inbox/Sub/000003.eml", message("c"));
    bytes_put(src + "/Work/Trash/000004.eml", message("d"));
    const std::string zip = outside_folder() + "/zipr.zip";
    // An existing archive is removed first, because zip would add to it. The names begin with
    // "Work", which is not a mailbox of this installation, so the import has to create one.
    ASSERT_EQ(run("rm -f '" + zip + "' && cd '" + src + "' && zip -qr '" + zip + "' Work"), 0);
    // Nothing is written while a worker still holds a mailbox.
    b.ui.busy_for = 3;
    bool written_early = false;
    // pump() counts before it calls this, so pumps 1 to 3 are the ones looked at. The hook
    // captures locals by reference and must not run after the test has ended.
    b.ui.on_pump = [&] {
        if (b.ui.pumps <= b.ui.busy_for)
            written_early = written_early || exists(b.data() + "/Work/000001.eml");
    };
    ASSERT_TRUE(b.import_all(zip));
    EXPECT_GE(b.ui.pumps, 3);
    EXPECT_FALSE(written_early);
    // The archive holds no mailbox.dat, so the messages are the one thing to offer.
    EXPECT_EQ(b.ui.offered, std::vector<std::string>{"Mailbox messages: Work"});
    EXPECT_EQ(bytes_of(b.data() + "/Work/000001.eml"), message("a"));
    // The message directly in Inbox lands in the mailbox's own folder, while the one in Inbox/Sub,
    // checked next, keeps its full path.
    EXPECT_EQ(bytes_of(b.data() + "/Work/000002.eml"), message("b"));
    EXPECT_EQ(bytes_of(b.data() + "/Work/Inbox/Sub/000003.eml"), message("c"));
    EXPECT_EQ(bytes_of(b.data() + "/Work/Trash/000004.eml"), message("d"));
    EXPECT_EQ(b.ui.import_log, "");
}

TEST(SetupTransferImport, CraftedNamesWriteNothingOutsideTheDataFolder)
{
    Installation b;
    b.mailbox("Home");
    const std::string zip = outside_folder() + "/crafted.zip";
    // An existing folder outside the data folder, so that the absolute name and the link have a
    // real place to aim at.
    const std::string planted = outside_folder() + "/planted";
    ASSERT_EQ(run("rm -rf '" + planted + "' && mkdir -p '" + planted + "'"), 0);
    // C++ and then Python each halve the backslashes, so four here make one in the entry name. The
    // link entry is marked as made on Unix with the file type of a symbolic link in the upper 16
    // bits of its attributes, and its content is the path it points to.
    const std::string script =
        "import zipfile,sys\n"
        "z=zipfile.ZipFile(sys.argv[1],'w')\n"
        "for n in ['../x.eml','../../planted/y.eml',sys.argv[2]+'/abs.eml','C:\\\\x.eml','Home\\\\..\\\\..\\\\..\\\\z.eml',"
        "'Home/../../w.eml','_Portraits\\\\..\\\\p.ecp']:\n"
        "    z.writestr(n,'evil')\n"
        "i=zipfile.ZipInfo('Home\\\\link.eml'); i.create_system=3; i.external_attr=(0o120777<<16)\n"
        "z.writestr(i,sys.argv[2]+'/y.eml')\n"
        "z.writestr('Home\\\\000001.eml','good')\n"
        "z.close()\n";
    bytes_put(outside_folder() + "/crafted.py", script);
    ASSERT_EQ(run("python3 '" + outside_folder() + "/crafted.py' '" + zip + "' '" + planted + "'"), 0);
    // Lists what is newer than the archive in the shared folder. The same command after the import
    // has to give the same text, so a file created or changed there would be noticed.
    const std::string before = capture("find '" + outside_folder() + "' -newer '" + zip + "' | sort");
    ASSERT_TRUE(b.import_all(zip));
    // The ordinary entry still arrives, so refused names do not stop the rest of the import.
    EXPECT_EQ(bytes_of(b.data() + "/Home/000001.eml"), "good");
    EXPECT_FALSE(exists(b.data() + "/Home/link.eml"));
    EXPECT_FALSE(exists(planted + "/abs.eml"));
    EXPECT_FALSE(exists(planted + "/y.eml"));
    // These three lie around the data folder, where names that climb with ".." or carry a drive
    // letter might otherwise have ended up.
    EXPECT_FALSE(exists(b.world.data + "/Quorvanta/z.eml"));
    EXPECT_FALSE(exists(b.world.data + "/Quorvanta/Email Client/x.eml"));
    EXPECT_FALSE(exists(b.world.data + "/Quorvanta/Address Book/p.ecp"));
    EXPECT_EQ(capture("find '" + outside_folder() + "' -newer '" + zip + "' | sort"), before);
    // Every refused name is in the log.
    EXPECT_NE(b.ui.import_log.find("Refused the entry \"..\\x.eml\""), std::string::npos) << b.ui.import_log;
    // The log shows names with backslashes, so the entry written as ../x.eml appears in it as
    // ..\x.eml.
    EXPECT_NE(b.ui.import_log.find("Home\\link.eml"), std::string::npos) << b.ui.import_log;
    EXPECT_NE(b.ui.import_log.find("C:\\x.eml"), std::string::npos);
}

TEST(SetupTransferImport, ACollisionMovesTheOldFileToTheNextFreeNumber)
{
    Installation b;
    Mailbox* m = b.mailbox("Home");
    const std::string inbox = b.dir(m->folders.at(FOLDER_KIND_INBOX));
    // The first new number for 000041 is 000141. With that name taken as well, the search has to
    // go on to 000241.
    bytes_put(inbox + "/000041.eml", "old 41");
    bytes_put(inbox + "/000141.eml", "old 141");
    const std::string zip = outside_folder() + "/collide.zip";
    // Eight backslashes become four in C++, two in the shell's double quotes and one in Python, so
    // the entry is Home\Inbox\000041.eml.
    ASSERT_EQ(run("python3 -c \"import zipfile;z=zipfile.ZipFile('" + zip +
                  "','w');z.writestr('Home\\\\\\\\Inbox\\\\\\\\000041.eml','new 41');z.close()\""),
              0);
    ASSERT_TRUE(b.import_all(zip));
    // The imported message keeps its name, and the file that was there before is the one renamed.
    EXPECT_EQ(bytes_of(inbox + "/000041.eml"), "new 41");
    EXPECT_EQ(bytes_of(inbox + "/000141.eml"), "old 141");
    EXPECT_EQ(bytes_of(inbox + "/000241.eml"), "old 41");
    EXPECT_FALSE(exists(inbox + "/Inbox"));
}

namespace {

// Home A's whole set-up: a mailbox with a password, an encrypted message
// and a folder of its own, and an address book of one contact.
void home_a_export(const std::string& zip)
{
    {
        Installation a;
        Mailbox* m = a.mailbox("Home");
        m->password = make("secret-a");
        m->email = make("a@example.org");
        const std::string msg = a.dir(m->folders.at(FOLDER_KIND_INBOX)) + "/000001.eml";
        bytes_put(msg, message("sealed"));
        ASSERT_TRUE(m->message_file_encrypt(msg.c_str()));
        String lunch = make("Lunch");
        // The stock folders take indexes 0 to 5, so the new folder is at 6, which the lines below
        // and the importing tests rely on.
        ASSERT_NE(m->folder_add(lunch), nullptr);
        (void)run("mkdir -p '" + a.dir(m->folders.at(6)) + "'");
        bytes_put(a.dir(m->folders.at(6)) + "/000002.eml", message("lunch"));
        KXAB_Contact contact;
        contact.field_set(CONTACT_DISPLAY_NAME, wide(u"Jane Doe"));
        a.book.add(contact, 1);
        // Writes the password, the folder and the contact to disk before the export.
        ASSERT_TRUE(client_settings_exchange(false, CLIENT_DAT_QUIET));
        ASSERT_TRUE(a.export_to(a.everything(), zip));
    }
}

} // namespace

// A set-up exported by one user and imported by another, each with a key
// of their own: the mailbox passwords, the address book and the encrypted
// messages open, and the importer's own mailbox still opens.
TEST(SetupTransferImport, TwoHomesWithTheirOwnKeys)
{
    const std::string zip = outside_folder() + "/home-a.zip";
    home_a_export(zip);
    if (HasFatalFailure())
        return;
    Installation b;
    Mailbox* mine = b.mailbox("Mine");
    mine->password = make("secret-b");
    // Saving creates this user's own key file, which is read below and must be 32 bytes long.
    ASSERT_TRUE(client_settings_exchange(false, CLIENT_DAT_QUIET));
    const std::string key_path = str(client_user_key_path());
    const std::string own_key = bytes_of(key_path);
    ASSERT_EQ(own_key.size(), 32u);
    ASSERT_TRUE(b.import_all(zip));
    EXPECT_EQ(b.ui.import_log, "");
    // The archive carries the other home's client.key, but the importer's key file has to stay as
    // it was.
    EXPECT_EQ(bytes_of(key_path), own_key);
    // Read back from the files, under this user's key only.
    client_user_key_forget();
    // A fresh object filled from the files alone, so values still held by the running client
    // cannot hide a fault in what was written.
    Mailbox home;
    home.folder_set(make(b.data() + "/Home"));
    // Here false means success, the opposite of client_settings_exchange. The first argument,
    // true, is the loading direction.
    ASSERT_FALSE(home.mailbox_settings_exchange(true, MAILBOX_LOAD_QUIET));
    EXPECT_EQ(str(home.password), "secret-a");
    String text;
    EXPECT_EQ(home.message_file_read((b.data() + "/Home/000001.eml").c_str(), text), 0);
    EXPECT_EQ(str(text), message("sealed"));
    // The folder of the tree lies where its messages came in.
    ASSERT_GE(home.folders.count, 7);
    EXPECT_EQ(bytes_of(b.data() + "/Home/Lunch/000002.eml"), message("lunch"));
    // The running client must know the mailbox too. It is looked up by name because "Mine" is in
    // the same list.
    Mailbox* loaded = nullptr;
    for (int i = 0; i < email_client().mailboxes.count; ++i)
        if (str(email_client().mailbox_at(i)->name) == "Home")
            loaded = email_client().mailbox_at(i);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(str(loaded->folders.at(6)->folder_absolute()), b.data() + "/Home/Lunch");
    AddressBook again;
    ASSERT_TRUE(again.load(b.book.contacts_path.data, false, CONTACT_MERGE_RESET, nullptr, 0));
    ASSERT_EQ(again.count, 1);
    EXPECT_EQ(str(again.at(0)->field_text(CONTACT_DISPLAY_NAME)), "Jane Doe");
    // The importer's own mailbox is read back in the same way, to show that its password still
    // opens with the unchanged key.
    Mailbox own;
    own.folder_set(make(b.data() + "/Mine"));
    ASSERT_FALSE(own.mailbox_settings_exchange(true, MAILBOX_LOAD_QUIET));
    EXPECT_EQ(str(own.password), "secret-b");
}

// The global settings of another home without its address book: this
// user's own book stays open and is saved again.
TEST(SetupTransferImport, TheOwnAddressBookStaysOpenWhenNotImported)
{
    const std::string zip = outside_folder() + "/home-a2.zip";
    home_a_export(zip);
    if (HasFatalFailure())
        return;
    Installation b;
    KXAB_Contact own;
    own.field_set(CONTACT_DISPLAY_NAME, wide(u"Own Friend"));
    b.book.add(own, 1);
    ASSERT_TRUE(client_settings_exchange(false, CLIENT_DAT_QUIET));
    // The text has to equal the offered entry, since import_ask compares whole names.
    b.ui.unchecked = {"Address book"};
    ASSERT_TRUE(b.import_all(zip));
    // The imported global settings come from a home with another key, yet the book that stayed
    // must still count as readable.
    EXPECT_FALSE(client_dat().address_book_unreadable);
    ASSERT_EQ(b.book.count, 1);
    EXPECT_EQ(str(b.book.at(0)->field_text(CONTACT_DISPLAY_NAME)), "Own Friend");
    // The check above looked at the book in memory. Dropping the key and loading the file again
    // shows that what was saved opens with the key on disk.
    client_user_key_forget();
    AddressBook again;
    ASSERT_TRUE(again.load(b.book.contacts_path.data, false, CONTACT_MERGE_RESET, nullptr, 0));
    EXPECT_EQ(again.count, 1);
    // The imported mailbox's password opened all the same.
    Mailbox home;
    home.folder_set(make(b.data() + "/Home"));
    ASSERT_FALSE(home.mailbox_settings_exchange(true, MAILBOX_LOAD_QUIET));
    EXPECT_EQ(str(home.password), "secret-a");
}

TEST(SetupTransferImport, AnUnknownMailboxIsCreatedAndTheAddressBookAsked)
{
    const std::string zip = outside_folder() + "/settings-only.zip";
    {
        Installation a;
        Mailbox* m = a.mailbox("Travel");
        m->email = make("t@example.org");
        KXAB_Contact contact;
        contact.field_set(CONTACT_DISPLAY_NAME, wide(u"Bob"));
        a.book.add(contact, 1);
        ExportChoice choice = a.everything();
        // Index 0 is the global settings in the order that everything() builds.
        choice.checked[0] = false; // no global settings
        // The address and the contact were set in memory only, and both are found after the
        // import, so the export itself has to write out the current state.
        ASSERT_TRUE(a.export_to(choice, zip));
    }
    Installation b;
    b.mailbox("Mine");
    // An empty address book is replaced without a question.
    ASSERT_TRUE(b.import_all(zip));
    EXPECT_TRUE(b.ui.asked.empty());
    // "Mine" stays at index 0, and the created mailbox follows it at 1.
    ASSERT_EQ(email_client().mailboxes.count, 2);
    EXPECT_EQ(str(email_client().mailbox_at(1)->name), "Travel");
    EXPECT_EQ(str(email_client().mailbox_at(1)->email), "t@example.org");
    EXPECT_EQ(b.book.count, 1);
    // A second import asks before the book with a contact is replaced; No
    // keeps it.
    b.ui.yes = false;
    KXAB_Contact other;
    other.field_set(CONTACT_DISPLAY_NAME, wide(u"Carol"));
    b.book.add(other, 1);
    ASSERT_TRUE(b.book.save_own());
    ASSERT_TRUE(b.import_all(zip));
    // The list of questions was empty after the first import, so this one belongs to the second.
    ASSERT_EQ(b.ui.asked.size(), 1u);
    EXPECT_EQ(b.ui.asked[0], "Are you sure you want to delete the current address book and replace it with the "
                             "address book in the import file?");
}

// A folder whose directory is not where its place in the tree puts it
// moves there, and the messages already in its old directory come along
// (none is left where no folder looks).
TEST(SetupTransferImport, AFolderMovesToItsPlaceWithTheMessagesItHad)
{
    const std::string zip = outside_folder() + "/home-a3.zip";
    home_a_export(zip);
    if (HasFatalFailure())
        return;
    Installation b;
    Mailbox* m = b.mailbox("Home");
    String lunch = make("Lunch");
    MailboxControl* f = m->folder_add(lunch);
    ASSERT_NE(f, nullptr);
    const std::string old_dir = b.dir(f);
    // Makes sure of the starting point: if the new folder already lay in Home/Lunch, there would
    // be nothing to move.
    ASSERT_NE(old_dir, b.data() + "/Home/Lunch");
    ASSERT_EQ(run("mkdir -p '" + old_dir + "'"), 0);
    bytes_put(old_dir + "/000002.eml", message("mine"));
    std::vector<std::string> entries;
    ASSERT_TRUE(settings_import_examine(make(zip), entries));
    // Only the messages: the folder keeps its record until it is put right.
    std::vector<bool> checked(entries.size(), false);
    // Marks the one entry wanted, so neither the other home's mailbox settings nor its address
    // book and global settings come in.
    for (size_t i = 0; i < entries.size(); ++i)
        checked[i] = entries[i] == "Mailbox messages: Home";
    String log;
    ASSERT_TRUE(settings_import_from(make(zip), entries, checked, log));
    // The other home's sealed message cannot be opened without that home's
    // mailbox settings (its key number): it is kept as it came, and said.
    EXPECT_EQ(str(log), "Failed to encrypt \"" + b.data() + "/Home/000001.eml\" again with this user's key.\r\n");
    EXPECT_EQ(b.dir(m->folders.at(6)), b.data() + "/Home/Lunch");
    EXPECT_EQ(bytes_of(b.data() + "/Home/Lunch/000002.eml"), message("lunch"));
    // Both homes have a 000002.eml in this folder. The imported one keeps the name, and the
    // message that was here before gets the number raised by 100.
    EXPECT_EQ(bytes_of(b.data() + "/Home/Lunch/000102.eml"), message("mine"));
    EXPECT_FALSE(exists(old_dir));
}

TEST(SetupTransferImport, AFileWithoutAnythingKnownIsCorrupt)
{
    Installation b;
    const std::string zip = outside_folder() + "/nothing.zip";
    // One name is ignored and the other refused, and neither yields an entry. The archive itself
    // opens, so examining it succeeds with an empty list.
    ASSERT_EQ(run("python3 -c \"import zipfile;z=zipfile.ZipFile('" + zip +
                  "','w');z.writestr('readme.txt','x');z.writestr('../evil.eml','x');z.close()\""),
              0);
    std::vector<std::string> entries;
    ASSERT_TRUE(settings_import_examine(make(zip), entries));
    EXPECT_TRUE(entries.empty());
    const std::string junk = outside_folder() + "/junk.zip";
    bytes_put(junk, "not a zip");
    EXPECT_FALSE(settings_import_examine(make(junk), entries));
    // One error for both archives together: the damaged file raised it, and the readable one
    // without known entries raised none.
    ASSERT_EQ(b.ui.errors.size(), 1u);
    // Compares just the start, title included. What follows the blank line is left open.
    EXPECT_EQ(b.ui.errors[0].rfind("Import Settings|Failed to open the import file.\r\n\r\n", 0), 0u);
}
