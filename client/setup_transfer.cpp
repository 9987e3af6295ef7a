/*
 * Moves settings, the address book, mailboxes and messages out into one ZIP file and back in
 * again. An export stages files in a private temporary folder, packs that folder together with
 * message files read straight from their own folders, then moves the ZIP to its place. An import
 * maps each entry name to a kind and a target, extracts what the user chose, loads the settings,
 * brings the folders' directories in line and saves under the user's own key. The order matters:
 * while settings sealed under another user's key are read, that key overrides the user's own, and
 * it must be withdrawn before anything is saved. Both directions share the entry texts and the
 * path rules defined here, so a change on one side needs its match on the other.
 */
#include "client/setup_transfer.h"

#include "client/client_commands.h"
#include "client/client_dat.h"
#include "client/client_settings.h"
#include "client/contacts/address_book.h"
#include "client/create_mailbox_wizard.h"
#include "client/data_folder.h"
#include "client/email_client.h"
#include "client/folder_search.h"
#include "client/mail_operations.h"
#include "client/main_timer.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/message_delete.h"
#include "client/store/message_store.h"
#include "client/user_key.h"
#include "core/string/kx_secure_clear.h"
#include "core/text/kx_codepage.h"
#include "files/archive/kx_archive.h"
#include "files/io/kx_file_info.h"
#include "files/io/kx_temp_file.h"
#include "files/ops/kx_backup.h"
#include "files/ops/kx_file_copy.h"
#include "files/ops/kx_file_ops.h"
#include "files/ops/kx_folder_tree.h"
#include "files/paths/kx_narrow_path.h"
#include "files/paths/kx_path.h"
#include "platform/fs/pf_file.h"
#include "platform/fs/pf_folders.h"
#include "platform/runtime/pf_error.h"
#include "system/errors/kx_errors.h"
#include "system/time/kx_ticks.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace ostrel {

using namespace kx;

namespace {

constexpr const char* k_export_title = "Export Settings";
constexpr const char* k_import_title = "Import Settings";
// Export takes only files matching these patterns out of a folder's directory; whatever else lies
// there is passed over.
constexpr const char* k_message_patterns = "*.eml;*.msg";

// Guards the "%s" arguments of the log and error texts: a String without data prints as an empty
// text instead of handing a null pointer to the formatter.
const char* cstr(const String& s) { return s.data ? s.data : ""; }
// Copies by length, so a zero byte inside the text survives, and a negative length counts as zero.
// make() goes the other way through a C string and therefore stops at the first zero byte.
std::string str(const String& s) { return std::string(s.data ? s.data : "", size_t(s.length > 0 ? s.length : 0)); }
String make(const std::string& s) { return String::from_cstr(s.c_str()); }

// Folds only the ASCII letters, independent of the locale; the bytes of a multi-byte UTF-8
// character must match exactly. "Client.DAT" equals "client.dat", while an accented capital does
// not equal its small form.
bool iequal(const std::string& a, const char* b)
{
    const size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x + 32);
        if (y >= 'A' && y <= 'Z')
            y = char(y + 32);
        if (x != y)
            return false;
    }
    return true;
}

// The text after the last dot, without the dot: "a.tar.eml" gives "eml". A name with no dot and a
// name ending in one both give an empty text.
std::string extension_of(const std::string& file)
{
    const size_t dot = file.rfind('.');
    return dot == std::string::npos ? std::string() : file.substr(dot + 1);
}

// One part of an entry's path: a legal name of a file or folder here and
// on Windows, neither "." nor "..".
bool part_is_legal(const std::string& part)
{
    // The limit of 255 counts UTF-8 bytes, not characters, so a name in a non-Latin script reaches
    // it with fewer characters.
    if (part.empty() || part == "." || part == ".." || part.size() > 255)
        return false;
    // Read as unsigned, because with a signed char the UTF-8 bytes from 0x80 up would be negative
    // and would fall under the test for control characters.
    for (unsigned char c : part)
        if (c < 0x20 || c == 0x7F)
            return false;
    return folder_name_is_valid(part.c_str());
}

SetupTransferUi g_default_ui;
// Never null: setup_transfer_ui_set() puts the default back when it is given null, so
// setup_transfer_ui() can dereference this without a test.
SetupTransferUi* g_ui = &g_default_ui;

// A UTF-8 name or '/'-separated relative path (a mailbox's, an entry's) in
// the 8-bit path form, so that the file on disk bears the name itself: the
// archive's names and the portraits' are so. The client's own folders are
// named by its mailbox and folder names as they stand (joined into the
// 8-bit path as the mailboxes and folders join them), so the import's
// places in the data folder are made the same way.
String path_part(const std::string& utf8)
{
    String wide, out;
    // An empty result stands for both an empty name and one that is not convertible from UTF-8;
    // callers that join it to a folder get no name of their own from it.
    if (utf8.empty() || !string_to_wide(String::from_cstr(utf8.c_str()), wide, CP_UTF8_CODEPAGE))
        return String();
    path_to_narrow(wide, out, CP_ANSI_CODEPAGE);
    return out;
}

} // namespace

// --- Entry names ---

ImportEntry import_entry_map(const std::string& raw, bool is_link)
{
    ImportEntry e;
    e.name = raw;
    // Archives may use either separator. Turning all of them into backslashes first lets the rest
    // of the mapping look for just one.
    std::replace(e.name.begin(), e.name.end(), '/', '\\');
    const std::string& n = e.name;
    // A folder entry makes nothing by itself.
    if (!n.empty() && n.back() == '\\' && !is_link)
        return e;
    // Splits at the last separator: "Work\Sub\a.eml" gives the folder "Work\Sub\", the file
    // "a.eml", a depth of 2 and the parts "Work", "Sub" and "a.eml". The folder text keeps its
    // final backslash, which is why counting backslashes gives the depth.
    const size_t cut = n.rfind('\\');
    const std::string folder = cut == std::string::npos ? std::string() : n.substr(0, cut + 1);
    e.file = cut == std::string::npos ? n : n.substr(cut + 1);
    e.depth = int(std::count(folder.begin(), folder.end(), '\\'));
    std::vector<std::string> parts;
    // Pushes at least one part, so parts.front() below is valid even for an empty name. Such a
    // name yields one empty part, and a leading backslash yields an empty first part;
    // part_is_legal() turns both down.
    for (size_t at = 0;;) {
        const size_t end = n.find('\\', at);
        parts.push_back(n.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    // Absolute names (an empty first part), drives, "." and "..", empty
    // parts, names no file may bear and links are refused outright.
    bool legal = !is_link && n.find(':') == std::string::npos;
    for (const std::string& p : parts)
        legal = legal && part_is_legal(p);
    if (!legal) {
        e.kind = ImportEntryKind::refused;
        return e;
    }
    // At the top level only three names get a kind of their own, in any case of letters. Another
    // file there keeps the kind the entry started with, though its target is filled in.
    if (e.depth == 0) {
        e.target = e.file;
        if (iequal(e.file, "client.dat"))
            e.kind = ImportEntryKind::global_settings;
        else if (iequal(e.file, "contacts.dat"))
            e.kind = ImportEntryKind::address_book;
        else if (iequal(e.file, "client.key"))
            e.kind = ImportEntryKind::user_key;
        return e;
    }
    // Compared with exact case, unlike the file names. It stands ahead of the mailbox cases, so
    // that a file directly in this folder is not taken for the message of a mailbox called
    // "_Portraits".
    if (e.depth == 1 && folder == "_Portraits\\") {
        e.kind = ImportEntryKind::portrait;
        e.target = e.file;
        return e;
    }
    const std::string ext = extension_of(e.file);
    const bool settings = e.depth == 1 && iequal(e.file, "mailbox.dat");
    // Directly in a mailbox's folder the extension decides, but deeper down any file counts as a
    // message. "Work\notes.txt" is passed over, while "Work\Sub\notes.txt" is taken.
    const bool message = (e.depth == 1 && (iequal(ext, "eml") || iequal(ext, "msg"))) || e.depth >= 2;
    if (!settings && !message)
        return e;
    // Set before the name is checked, so a refused entry of this sort still carries the mailbox it
    // asked for.
    e.mailbox = parts.front();
    if (!mailbox_name_is_legal(make(e.mailbox))) {
        e.kind = ImportEntryKind::refused;
        return e;
    }
    e.kind = settings ? ImportEntryKind::mailbox_settings : ImportEntryKind::message;
    // A folder named Inbox (this case) at the end of the folder part is the
    // mailbox's own folder.
    std::vector<std::string> kept(parts.begin(), parts.end() - 1);
    // "Work\Inbox\a.eml" becomes "Work/a.eml", which agrees with folder_export_path(), where an
    // inbox adds no name. The test for two parts protects a mailbox that is itself called Inbox:
    // in "Inbox\a.eml" the only folder part has to stay.
    if (message && kept.size() >= 2 && kept.back() == "Inbox")
        kept.pop_back();
    kept.push_back(e.file);
    // The target is joined with '/', since it becomes a path below the data folder; e.name keeps
    // its backslashes for the log and for staging.
    for (size_t i = 0; i < kept.size(); ++i)
        e.target += (i ? "/" : "") + kept[i];
    return e;
}

// Gives the next name to try when a file's name is taken. "12.eml" becomes "112.eml", "995.eml"
// becomes "1095.eml" and "note.eml" becomes "note1.eml". The result may be taken as well, so
// callers loop until they find a free one.
std::string import_name_next(const std::string& file)
{
    const size_t dot = file.rfind('.');
    std::string base = dot == std::string::npos ? file : file.substr(0, dot);
    const std::string ext = dot == std::string::npos ? std::string() : file.substr(dot);
    size_t digits = 0;
    while (digits < base.size() && base[base.size() - 1 - digits] >= '0' && base[base.size() - 1 - digits] <= '9')
        ++digits;
    // No number at the end of the base name: a 1 is appended, and from then on a further call
    // counts up from it, so "note1.eml" leads to "note101.eml".
    if (digits == 0)
        return base + "1" + ext;
    // Raised by 100 as text: the number may be longer than any integer.
    std::string number = base.substr(base.size() - digits);
    base.resize(base.size() - digits);
    // Padding to three digits gives the addition a hundreds digit to work on: "12" becomes "012"
    // and then "112".
    if (number.size() < 3)
        number.insert(0, 3 - number.size(), '0');
    int carry = 1;
    // Starts at the hundreds digit and runs left for as long as there is a carry, leaving the last
    // two digits alone. For "995" the 9 becomes 0 with a carry left over, which then goes in front
    // as a new digit: "1095".
    for (size_t i = number.size() - 2; carry && i-- > 0;) {
        const int d = number[i] - '0' + carry;
        number[i] = char('0' + d % 10);
        carry = d / 10;
    }
    if (carry)
        number.insert(0, "1");
    // At least as many digits as before, no more zeros in front than that.
    while (number.size() > digits && number[0] == '0')
        number.erase(0, 1);
    return base + number + ext;
}

namespace {

// An 8-bit path's UTF-8 text, whichever form it is in.
std::string path_utf8(const String& narrow)
{
    // Text that cannot be converted comes back empty, and import_path_inside() answers false for
    // an empty folder or path.
    String wide, out;
    if (!path_to_wide(narrow, wide, CP_ANSI_CODEPAGE))
        return std::string();
    (void)wide_string_to_multibyte(wide, out, CP_UTF8_CODEPAGE, nullptr, 0);
    return str(out);
}

} // namespace

// Tells whether path lies strictly below folder, first by the text of both and then by
// folder_contains(). The folder itself does not count as inside. extract_to() relies on this
// before it creates or writes anything.
bool import_path_inside(const String& folder, const String& path)
{
    std::string f = path_utf8(folder), p = path_utf8(path);
    // Trailing slashes go, because the comparison below expects the separator right after the
    // folder's text. At least one character is kept.
    while (f.size() > 1 && f.back() == '/')
        f.pop_back();
    // The separator test stops a mere common beginning: "/d/mail2/a" starts with "/d/mail", but a
    // '2' follows where a '/' has to be. The length test asks for at least one character after
    // that separator.
    if (f.empty() || p.size() <= f.size() + 1 || p.compare(0, f.size(), f) != 0 || p[f.size()] != '/')
        return false;
    // Running up to and including p.size() makes a trailing slash show up as one last empty part,
    // so "/d/mail/x/" is turned down. Without a trailing slash, at ends one past the size and the
    // loop stops.
    for (size_t at = f.size() + 1; at <= p.size();) {
        size_t end = p.find('/', at);
        if (end == std::string::npos)
            end = p.size();
        const std::string part = p.substr(at, end - at);
        if (part.empty() || part == "." || part == "..")
            return false;
        at = end + 1;
    }
    return folder_contains(f.c_str(), p.c_str());
}

// A folder's place below its mailbox, from the names of its parents: "Sub" inside "Projects" gives
// "Projects\Sub". Inbox folders add no name, so the inbox itself gives an empty path, which
// callers take as the mailbox's own directory. Export and folder_directories_reconcile() both
// depend on this layout.
std::string folder_export_path(const MailboxControl& folder)
{
    std::vector<std::string> names;
    for (const MailboxControl* f = &folder; f; f = f->parent)
        if (!f->is_inbox())
            names.push_back(str(f->name));
    // The names were collected from the folder upward, so they are joined from the back, with a
    // separator after each one but the last.
    std::string out;
    for (size_t i = names.size(); i-- > 0;)
        out += names[i] + (i ? "\\" : "");
    return out;
}

// --- The windows' defaults live in setup_transfer_windows.cpp ---

SetupTransferUi& setup_transfer_ui() { return *g_ui; }

// Keeps the pointer without owning it, so the object has to live until another one is set. Null is
// returned when the default was in place; handing the returned value back to this function
// restores the earlier state either way.
SetupTransferUi* setup_transfer_ui_set(SetupTransferUi* ui)
{
    SetupTransferUi* old = g_ui == &g_default_ui ? nullptr : g_ui;
    g_ui = ui ? ui : &g_default_ui;
    return old;
}

bool SetupTransferUi::workers_idle() { return search_ui().workers_idle(); }

// --- Export ---

namespace {

String data_folder() { return client_data_folder(); }

// A staging folder of the user's own inside the private temporary folder.
String staging_create()
{
    // Returns an empty String on failure, and a folder that fails the privacy step is deleted
    // again before returning. On success the caller owns the folder and must delete the whole tree
    // when done.
    const String temp = temp_folder();
    if (temp.length == 0)
        return String();
    String folder = make_unique_folder(temp.data);
    if (folder.length == 0)
        return String();
    if (!pf_private_folder(folder.data)) {
        (void)folder_delete_tree(folder.data, 0);
        return String();
    }
    return folder;
}

// A message file that goes into the archive as it is: read from its folder
// when the archive is packed, not copied into the staging folder first.
struct DirectEntry {
    String source;
    String folder; // the entry's folder, relative to the staging folder
};

// The state of one gathering pass. It keeps references to the choice, the UI and the failures
// text, so these must outlive it. gather() fills the staging folder and the direct list, and
// export_pack() needs both to build the full archive.
struct ExportRun {
    const ExportChoice& choice;
    SetupTransferUi& ui;
    String& failures;
    String staging;
    // Tick count of the last time the UI was pumped from the message loop; shared by the whole
    // folder tree, so that small folders do not each pump anew.
    uint32_t last_tick = 0;
    std::vector<DirectEntry> direct;
    // The entries' paths below the staging folder: a second file of one
    // name cannot go in.
    std::set<std::string> taken;

    ExportRun(const ExportChoice& c, SetupTransferUi& u, String& f, const String& s)
        : choice(c), ui(u), failures(f), staging(s)
    {
    }
    ExportRun(const ExportRun&) = delete;
    ExportRun& operator=(const ExportRun&) = delete;

    // The index follows the list built in settings_export(): 0 is the global settings, 1 the
    // address book, then 2k+2 the settings and 2k+3 the messages of mailbox k. An index past the
    // end counts as not checked.
    bool checked(size_t i) const { return i < choice.checked.size() && choice.checked[i]; }

    // Takes its reason from the last error, so it has to be called right after the step that
    // failed, before another call can replace that error.
    void failed(const String& source, const String& target)
    {
        failures.append_format("Failed to copy \"%s\" to \"%s\".  %s\r\n", cstr(source), cstr(target),
                               cstr(last_error_text()));
    }

    // One folder and its subfolders; true when the user aborted.
    bool folder_messages_export(MailboxControl& folder, const String& mailbox_dir)
    {
        // Only a trash or spam folder at the top level is left out, and its subfolders go with it,
        // because the function returns before reaching them. The false says that nobody aborted.
        if ((choice.exclude_trash && folder.parent == nullptr && folder.kind == FOLDER_KIND_TRASH) ||
            (choice.exclude_spam && folder.parent == nullptr && folder.kind == FOLDER_KIND_SPAM))
            return false;
        std::string rel = folder_export_path(folder);
        std::replace(rel.begin(), rel.end(), '\\', '/');
        // An empty relative path is the inbox, whose files go straight into the mailbox's
        // directory.
        const String target = rel.empty() ? mailbox_dir : path_join(mailbox_dir, path_part(rel));
        (void)create_folders(target.data);
        Vector<String> files;
        const String source_dir = folder.folder_absolute();
        (void)folder_files(source_dir.data, files, 0);
        const String patterns = String::from_cstr(k_message_patterns);
        for (int i = 0; i < files.count; ++i) {
            const String& path = *files.at(i);
            const String name = path_filename(path);
            if (!file_pattern_list_match(name, patterns))
                continue;
            const uint32_t now = tick_count();
            // Pumps the UI about five times a second at most, and an abort is noticed only here.
            // The unsigned difference survives the counter's wrap: from 0xFFFFFFF0 to 100 it still
            // gives 116.
            if (uint32_t(now - last_tick) > 200) {
                last_tick = now;
                ui.pump();
                if (ui.busy_aborted())
                    return true;
            }
            const String copy = path_join(target, name);
            // The full staged path is remembered even for files that are never copied to staging,
            // since direct entries would otherwise reach the archive twice under one name. No file
            // call has failed at this point, so the error is set by hand for failed() to report.
            if (!taken.insert(str(copy)).second) {
                pf_last_error_set(80);
                failed(path, copy);
                continue;
            }
            // Unchanged files are read from their folder when packed.
            if (choice.encryption == 0) {
                // Cuts the staging path and its separator off the front: with "/tmp/x" as staging,
                // "/tmp/x/Work/Sub" leaves "Work/Sub".
                String folder_rel = target;
                folder_rel.keep_range(staging.length + 1, KX_ALL);
                direct.push_back(DirectEntry{path, folder_rel});
                continue;
            }
            // Sealing and opening rewrite a file in place, so they work on a staged copy and the
            // user's own message stays as it was.
            if (!copy_file(path.data, copy.data, COPY_FAIL_IF_EXISTS)) {
                failed(path, copy);
                continue;
            }
            bool done = true;
            if (choice.encryption == 1)
                done = folder.mailbox->message_file_encrypt(copy.data);
            else if (choice.encryption == 2)
                done = folder.mailbox->message_file_decrypt(copy.data);
            if (!done) {
                // A copy that could not be made as asked does not go out.
                (void)file_remove(copy.data, 0);
                failures.append_format("Failed to %s \"%s\".\r\n", choice.encryption == 1 ? "encrypt" : "decrypt",
                                       cstr(path));
            }
        }
        // An abort in a subfolder travels up through each level at once, so no further folder is
        // started.
        for (int i = 0; i < folder.subfolders.count; ++i)
            if (folder_messages_export(*folder.subfolders.at(i), mailbox_dir))
                return true;
        return false;
    }

    // Gathering; false when the export ends (aborted or failed).
    bool gather(const String& staging)
    {
        // A file that fails is noted in failures and gathering goes on; only an abort during the
        // messages gives false. The busy window opened here is closed on both ways out.
        EmailClient& c = email_client();
        ui.busy(k_export_title, "Gathering files...", true);
        if (checked(0)) {
            const String path = path_join(staging, "client.dat");
            if (!client_settings_file_exchange(false, CLIENT_DAT_QUIET, path.data, c.settings))
                failures.append_format("Failed to save the global settings to \"%s\".\r\n", path.data);
        }
        // There may be no address book at all; the entry is then passed over even when it is
        // checked.
        AddressBook* book = client_dat().address_book;
        if (checked(1) && book) {
            const String path = path_join(staging, "contacts.dat");
            if (!book->save(path.data, CONTACTS_SAVE_STORE))
                failures.append_format("Failed to save the address book to \"%s\".\r\n", path.data);
            String portraits;
            path_to_narrow(book->portraits_folder, portraits, CP_UTF8_CODEPAGE);
            Vector<String> files;
            if (portraits.length > 0)
                (void)folder_files(portraits.data, files, 0);
            const String target = path_join(staging, "_Portraits");
            const String pattern = String::from_cstr("*.ecp");
            for (int i = 0; i < files.count; ++i) {
                const String& p = *files.at(i);
                // The target folder is created inside this loop, after the pattern test, so an
                // address book without portraits leaves no empty folder in the archive.
                if (!file_pattern_list_match(path_filename(p), pattern))
                    continue;
                (void)create_folders(target.data);
                const String copy = path_join(target, path_filename(p));
                if (!copy_file(p.data, copy.data, 0))
                    failed(p, copy);
            }
        }
        // The key the exported secrets and message files are sealed with,
        // whenever anything at all goes out.
        bool any = false;
        for (size_t i = 0; i < choice.checked.size(); ++i)
            any = any || choice.checked[i];
        uint8_t key[USER_KEY_BYTES];
        // If no key can be had, the archive simply carries none. The import then finds no foreign
        // key and reads everything with the key of the user it runs for.
        if (any && client_user_key(key, false)) {
            const String path = path_join(staging, USER_KEY_FILE);
            if (file_write(path.data, key, USER_KEY_BYTES) != 0)
                failures.append_format("Failed to write \"%s\".\r\n", path.data);
        }
        std::memset(key, 0, sizeof key);
        // Remembered as the choice settings_export() offers first the next time.
        client_dat().values.esem = choice.encryption;
        last_tick = tick_count();
        for (int k = 0; k < c.mailboxes.count; ++k) {
            Mailbox* m = c.mailbox_at(k);
            // The mailbox's name goes through path_part(), so the staged directory bears the same
            // 8-bit form as the folders made below it.
            const String dir = path_join(staging, path_part(str(m->name)));
            if (checked(size_t(2 * k + 2))) {
                (void)create_folders(dir.data);
                (void)m->mailbox_settings_exchange(false, MAILBOX_SAVE_NO_BOX);
                // The mailbox has just written its settings to its own file, and that file is what
                // gets copied; the archive therefore holds the present state, not that of some
                // earlier save.
                const String from = m->mailbox_settings_path();
                const String to = path_join(dir, path_filename(from));
                if (!copy_file(from.data, to.data, 0))
                    failed(from, to);
            }
            if (checked(size_t(2 * k + 3))) {
                (void)create_folders(dir.data);
                // Only the top folders are walked here, as folder_messages_export() descends into
                // the subfolders itself.
                for (int i = 0; i < m->folders.count; ++i)
                    if (folder_messages_export(*m->folders.at(i), dir)) {
                        ui.busy_close();
                        return false;
                    }
            }
        }
        ui.busy_close();
        return true;
    }
};

// What the ZIP step's hook reports to: the UI and the number of files in
// all (the staged ones and those read from their folders).
struct ProgressCounts {
    SetupTransferUi* ui;
    int64_t files;
};

// The ZIP step's per-file hook: "Compressing" and the last three parts of
// the path.
bool export_progress_update(int64_t done, int64_t total, const char* file_path, void* context)
{
    // The context must be the ProgressCounts that export_pack() sets up. A true result means the
    // user wants to stop, as progress_step() reports it.
    auto* counts = static_cast<ProgressCounts*>(context);
    SetupTransferUi* ui = counts->ui;
    (void)total;
    // The caller's total is replaced, because the ZIP step knows only the staged files, while the
    // bar has to cover the direct ones too.
    total = counts->files;
    std::string p = file_path ? file_path : "";
    size_t at = p.size();
    // Steps back over up to three separators: "/tmp/x/Work/Sub/a.eml" shows as "Work/Sub/a.eml". A
    // path with fewer parts is shown whole.
    for (int parts = 0; parts < 3 && at != std::string::npos && at > 0; ++parts)
        at = p.find_last_of("/\\", at - 1);
    const std::string tail = at == std::string::npos ? p : p.substr(at + 1);
    return ui->progress_step(done, total, ("Compressing " + tail).c_str());
}

// Packs the staging folder into a new private temporary file; its path,
// empty when the export ended (the reason shown).
String export_pack(const String& staging, const std::vector<DirectEntry>& direct, SetupTransferUi& ui, int64_t& total,
                   int64_t& zip_size)
{
    // On success the caller owns the returned file; on each failure it is removed here. total
    // receives the bytes read before compression and zip_size the size of the finished file, from
    // which the caller works out the saving.
    ui.progress_open(k_export_title, "Compressing export file...");
    String zip;
    if (!temp_file_create_empty(&zip) || zip.length == 0) {
        ui.progress_close();
        ui.error_show(k_export_title, "Failed to create the ZIP temporary file.");
        return String();
    }
    ZipWriter writer;
    // Entries are written with backslashes between the parts; import_entry_map() accepts these as
    // well as slashes.
    writer.backslash_names = true;
    if (!writer.open(zip.data, staging.data, 0)) {
        ui.progress_close();
        (void)file_remove(zip.data, 0);
        ui.error_show(k_export_title, "Failed to open the ZIP file.");
        return String();
    }
    // Listed only to know how many files the progress has to count; add_folder() goes through the
    // staging folder by itself.
    Vector<String> staged;
    (void)folder_files(staging.data, staged, 2 | WALK_NAMES_ONLY);
    const int64_t count = int64_t(staged.count) + int64_t(direct.size());
    ProgressCounts counts{&ui, count};
    // The hook is shared beyond this function, so the former one is put back as soon as
    // add_folder() returns. The counts it is given live on this stack frame and must not be used
    // after that.
    const ZipProgressFn old = zip_progress_hook_set(export_progress_update);
    bool aborted = false;
    bool added = writer.add_folder(staging.data, &counts, &total);
    (void)zip_progress_hook_set(old);
    // Direct files come after the staged ones and carry the count on: with 5 staged files the
    // first direct one is reported as 5. The hook is no longer set, so progress is reported by
    // hand, and true from it means the user stopped.
    for (size_t i = 0; added && i < direct.size(); ++i) {
        String narrow = path_join(direct[i].folder, path_filename(direct[i].source));
        if (export_progress_update(int64_t(staged.count) + int64_t(i), count, narrow.data, &counts)) {
            added = false;
            break;
        }
        // The writer counts what it read: no second look at the file.
        const int64_t before = writer.total_bytes;
        added = writer.add_file(direct[i].source.data, 0, direct[i].folder.data);
        total += writer.total_bytes - before;
    }
    // A false in added can mean a failed write or a stop by the user. One more progress step asks
    // which it was, so that the right message is shown.
    if (!added)
        aborted = ui.progress_step(0, 0, nullptr);
    (void)ui.progress_step(1, 1, "Finishing up");
    // Closed even after a failure, so the file is released before it is removed. On success the
    // size may be read only after this, because closing a ZIP writes its directory at the end of
    // the file.
    const bool closed = writer.close();
    if (!added || !closed) {
        ui.progress_close();
        (void)file_remove(zip.data, 0);
        ui.error_show(k_export_title, aborted ? "Export aborted by the user." : "Failed to ZIP the exported files.");
        return String();
    }
    zip_size = file_size(zip.data);
    ui.progress_close();
    return zip;
}

bool export_move(const String& zip, const String& path, SetupTransferUi& ui)
{
    if (!move_file(zip.data, 0, path)) {
        // Fetched before pumping, since handling window messages may replace the last error.
        const String error = last_error_text();
        ui.pump();
        String text;
        text.format("Failed to move the export file.\r\nFrom:%s\r\nTo: %s\r\n\r\n%s", cstr(zip), cstr(path),
                    cstr(error));
        ui.error_show(k_export_title, cstr(text));
        return false;
    }
    // The file holds every message and secret: the user's alone, whatever
    // file it replaced.
    (void)pf_file_owner_only(path.data);
    return true;
}

} // namespace

// Runs one export from staging to clean-up. An empty zip_path means the user is asked for the
// place, and only once the archive is packed. True means the file reached its place; failures may
// still list single files that did not go in.
bool settings_export_to(const ExportChoice& choice, const String& zip_path, String& failures)
{
    SetupTransferUi& ui = setup_transfer_ui();
    failures.clear();
    const String staging = staging_create();
    if (staging.length == 0) {
        ui.error_show(k_export_title, "Failed to create a temporary directory.");
        return false;
    }
    ExportRun run(choice, ui, failures, staging);
    bool ok = run.gather(staging);
    String zip;
    int64_t total = 0, zip_size = 0;
    if (ok) {
        zip = export_pack(staging, run.direct, ui, total, zip_size);
        ok = zip.length > 0;
    }
    String path = zip_path;
    if (ok && path.length == 0) {
        // The suggestion is the last export's path, then the last import's, then the data folder.
        // The answer is remembered only when the user accepts one.
        path = client_dat().values.settings_export_fp;
        if (path.length == 0)
            path = client_dat().values.settings_import_fp;
        if (path.length == 0)
            path = data_folder();
        ok = ui.save_path_ask(path) && path.length > 0;
        if (ok)
            client_dat().values.settings_export_fp = path;
    }
    if (ok)
        ok = export_move(zip, path, ui);
    if (ok) {
        ui.pump();
        // The share of space saved: 1000 bytes packed into 250 give 75. An export with nothing in
        // it gives 0 instead of a division by zero.
        const double saved = total > 0 ? double(total - zip_size) * 100.0 / double(total) : 0.0;
        ui.export_result(path, saved, failures);
    }
    // After a successful move nothing is left at the temporary path; a file is still there when
    // the user declined a place or the move failed.
    if (zip.length > 0 && path_exists(zip.data))
        (void)file_remove(zip.data, 0);
    // Reached on success and failure alike once the staging folder exists, so unsealed copies do
    // not stay behind in it after an aborted run.
    ui.busy(k_export_title, "Cleaning up...", false);
    ui.pump();
    (void)folder_delete_tree(staging.data, 0);
    ui.busy_close();
    return ok;
}

void settings_export()
{
    EmailClient& c = email_client();
    ExportChoice choice;
    // The order is a contract with ExportRun::gather(), which goes by position and not by text:
    // two fixed lines, then a pair for each mailbox. Two mailboxes make 6 entries, with the second
    // one's messages at index 5.
    choice.entries = {"Global settings", "Address book"};
    for (int k = 0; k < c.mailboxes.count; ++k) {
        choice.entries.push_back("Mailbox settings: " + str(c.mailbox_at(k)->name));
        choice.entries.push_back("Mailbox messages: " + str(c.mailbox_at(k)->name));
    }
    choice.checked.assign(choice.entries.size(), true);
    choice.encryption = client_dat().values.esem;
    if (!setup_transfer_ui().export_ask(choice))
        return;
    String failures;
    (void)settings_export_to(choice, String(), failures);
}

// --- Import ---

namespace {

struct ArchiveEntryRead {
    ArchiveEntryInfo info;
    ImportEntry entry;
};

// Tells a symbolic link by the file mode kept in the upper 16 bits of the external attributes. A
// mode of 0120777 masked with 0170000 leaves 0120000, the type of a link.
bool entry_is_link(const ArchiveEntryInfo& info)
{
    const unsigned host = (info.version_made_by >> 8) & 0xFF;
    const unsigned mode = info.external_attributes >> 16;
    // Unix-made entries keep their mode in the high half: a link there
    // holds its target as its data.
    return (host == 3 || host == 19) && (mode & 0170000) == 0120000;
}

// False means the archive's entry could not be read, and callers end their scan on it. A refused
// name still gives true, so one bad name does not hide the entries after it.
bool entry_read(ArchiveReader& reader, ArchiveEntryRead& out)
{
    if (!reader.entry_info(out.info))
        return false;
    // A name cut at the reader's bound is not the entry's name.
    if (std::strlen(out.info.name) >= sizeof out.info.name - 1) {
        // Starts from a blank entry, so no target or mailbox from a cut name can be used; only the
        // name is kept, for the log.
        out.entry = ImportEntry();
        out.entry.name = out.info.name;
        out.entry.kind = ImportEntryKind::refused;
        return true;
    }
    String utf8;
    const String wide = archive_entry_name(out.info);
    (void)wide_string_to_multibyte(wide, utf8, CP_UTF8_CODEPAGE, nullptr, 0);
    out.entry = import_entry_map(str(utf8), entry_is_link(out.info));
    // Catches folders the archive marks as such without a trailing separator in the name. A
    // refused one stays refused, so that it still appears in the log.
    if (archive_entry_is_folder(out.info) && out.entry.kind != ImportEntryKind::refused)
        out.entry.kind = ImportEntryKind::ignored;
    return true;
}

bool open_archive(ArchiveReader& reader, const String& path)
{
    String wide;
    path_to_wide(path, wide, CP_UTF8_CODEPAGE);
    return reader.open_w(wide.data_w());
}

// What an archive has to offer. The sets hold each mailbox once, however many messages it has, and
// keep the names sorted for the dialog.
struct Found {
    bool global = false, book = false;
    std::set<std::string> settings, messages;
};

// Looks at names only and extracts nothing. False means the archive did not open; an entry that
// cannot be read ends the scan, and what was found up to then still counts.
bool examine(const String& zip_path, Found& found)
{
    ArchiveReader reader;
    if (!open_archive(reader, zip_path))
        return false;
    for (bool more = reader.first(); more; more = reader.next()) {
        ArchiveEntryRead e;
        if (!entry_read(reader, e))
            break;
        switch (e.entry.kind) {
        case ImportEntryKind::global_settings:
            found.global = true;
            break;
        case ImportEntryKind::address_book:
            found.book = true;
            break;
        case ImportEntryKind::mailbox_settings:
            found.settings.insert(e.entry.mailbox);
            break;
        case ImportEntryKind::message:
            found.messages.insert(e.entry.mailbox);
            break;
        // Portraits, the key and refused entries get no line in the dialog: portraits go along
        // with the address book, and the key is picked up by key_read().
        default:
            break;
        }
    }
    (void)reader.close();
    return true;
}

// These texts also serve as keys: ImportRun::chosen() compares them whole, and
// settings_import_from() cuts the mailbox name out of them. A changed wording has to be changed in
// all three places.
std::vector<std::string> dialog_entries(const Found& f)
{
    std::vector<std::string> out;
    if (f.global)
        out.emplace_back("Global settings");
    if (f.book)
        out.emplace_back("Address book");
    for (const std::string& m : f.settings)
        out.push_back("Mailbox settings: " + m);
    for (const std::string& m : f.messages)
        out.push_back("Mailbox messages: " + m);
    return out;
}

// A file's place taken: the file there moves to the next free name.
bool make_room(const String& path, String& log)
{
    if (!path_exists(path.data))
        return true;
    // The older file gives way and the incoming one gets the name: an existing "12.eml" becomes
    // "112.eml", or the next free name after that.
    const String folder = path_parent(path);
    std::string name = str(path_filename(path));
    String free;
    for (int tries = 0; tries < 100000; ++tries) {
        name = import_name_next(name);
        free = path_join(folder, name.c_str());
        if (!path_exists(free.data))
            break;
    }
    // Refusing an existing target covers a file that appears between the check and the move. It
    // also covers running out of tries, where free still names a taken place: the move then fails
    // and is logged.
    if (move_file(path.data, MOVE_TARGET_MUST_NOT_EXIST, free))
        return true;
    log.append_format("Failed to move \"%s\" to \"%s\".  %s\r\n\r\n", cstr(path), cstr(free),
                      cstr(last_error_text()));
    return false;
}

// The state of one import. entry() handles one archive entry at a time and records what
// settings_import_from() needs afterwards: whether anything was written, the foreign key and the
// messages' places. It keeps references to the caller's lists and log, which must outlive it.
struct ImportRun {
    const std::vector<std::string>& entries;
    const std::vector<bool>& checked;
    String& log;
    SetupTransferUi& ui;
    // book can turn false in the middle of a run, when the user declines to replace the address
    // book; the portraits that follow and the later load then leave the present one alone.
    bool global = false, book = false;
    bool written = false;
    String data, staging;
    bool has_key = false;
    uint8_t key[USER_KEY_BYTES] = {};
    // The message files written, with their mailbox: sealed again once
    // the mailboxes are loaded.
    std::vector<std::pair<std::string, String>> messages;

    ImportRun(const std::vector<std::string>& e, const std::vector<bool>& c, String& l, SetupTransferUi& u)
        : entries(e), checked(c), log(l), ui(u)
    {
    }
    ImportRun(const ImportRun&) = delete;
    ImportRun& operator=(const ImportRun&) = delete;
    ~ImportRun() { std::memset(key, 0, sizeof key); }

    // Looks an entry up by its full text. One the list does not hold, or one beyond the end of
    // checked, counts as not chosen.
    bool chosen(const std::string& text) const
    {
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i] == text)
                return i < checked.size() && checked[i];
        return false;
    }

    void refused(const ImportEntry& e)
    {
        log.append_format("Refused the entry \"%s\": its name leads outside its folder.\r\n", e.name.c_str());
    }

    bool extract_to(ArchiveReader& reader, const String& folder_root, const String& target)
    {
        // Checked before any folder is created, so a target outside the root leaves no trace on
        // disk. The error is set by hand, since no file call has failed that would have set one.
        if (!import_path_inside(folder_root, target)) {
            pf_last_error_set(5);
            return false;
        }
        (void)create_folders(path_parent(target).data);
        return reader.extract(target.data, ARCHIVE_EXTRACT_EXACT_PATH);
    }

    void entry(ArchiveReader& reader, const ImportEntry& e)
    {
        AddressBook* ab = client_dat().address_book;
        switch (e.kind) {
        case ImportEntryKind::refused:
            if (!e.mailbox.empty() || e.depth > 0 || !e.name.empty())
                refused(e);
            return;
        case ImportEntryKind::global_settings: {
            if (!global)
                return;
            // Replaces the file in the data folder only; the settings in memory change later, when
            // settings_import_from() loads it.
            const String target = path_join(data, "client.dat");
            if (extract_to(reader, data, target))
                written = true;
            else
                log.append_format("Failed to extract global settings to \"%s\".\r\n", cstr(data));
            return;
        }
        case ImportEntryKind::address_book: {
            if (!book || !ab || ab->contacts_path.length == 0)
                return;
            // The question comes only when there is something to lose: a file on disk and at least
            // one contact in memory.
            if (path_exists(ab->contacts_path.data) && ab->count > 0 &&
                !ui.yes_no(k_import_title, "Are you sure you want to delete the current address book and replace it "
                                           "with the address book in the import file?")) {
                book = false;
                return;
            }
            // The root is the address book's own parent folder, not the data folder, so a book
            // kept elsewhere is replaced where it lies.
            if (extract_to(reader, path_parent(ab->contacts_path), ab->contacts_path))
                written = true;
            else
                log.append_format("Failed to extract address book to \"%s\".\r\n", cstr(ab->contacts_path));
            return;
        }
        case ImportEntryKind::portrait: {
            // Portraits have no line of their own in the dialog and follow the choice made for the
            // address book.
            if (!book || !ab)
                return;
            String folder;
            path_to_narrow(ab->portraits_folder, folder, CP_UTF8_CODEPAGE);
            const String target = path_join(folder, path_part(e.target));
            if (folder.length == 0 || !extract_to(reader, folder, target))
                log.append_format("Failed to extract portrait to \"%s\".\r\n", cstr(target));
            else
                written = true;
            return;
        }
        case ImportEntryKind::mailbox_settings: {
            if (!chosen("Mailbox settings: " + e.mailbox))
                return;
            const String target = path_join(data, e.target.c_str());
            // The file about to be overwritten is backed up first; messages are treated
            // differently and move aside in make_room().
            if (path_exists(target.data))
                (void)file_backup(target, String(), 0);
            (void)create_folders(path_join(data, e.mailbox.c_str()).data);
            if (extract_to(reader, data, target))
                written = true;
            else
                log.append_format("Failed to extract \"%s\" to \"%s\".\r\n", e.file.c_str(), cstr(target));
            return;
        }
        case ImportEntryKind::message: {
            if (!chosen("Mailbox messages: " + e.mailbox))
                return;
            // Staged under its full entry name, because two entries may share a target:
            // "Work\Inbox\1.eml" and "Work\1.eml" both lead to "Work/1.eml". Staging first also
            // means an existing message moves aside only after the new one has been extracted.
            std::string staged_rel = e.name;
            std::replace(staged_rel.begin(), staged_rel.end(), '\\', '/');
            const String staged = path_join(staging, path_part(staged_rel));
            if (!extract_to(reader, staging, staged)) {
                log.append_format("Failed to extract \"%s\" to \"%s\".\r\n", e.file.c_str(), cstr(staged));
                return;
            }
            const String target = path_join(data, e.target.c_str());
            // The target is built from a different text than the staged path, so the check made in
            // extract_to() does not cover it.
            if (!import_path_inside(data, target)) {
                refused(e);
                return;
            }
            if (!make_room(target, log))
                return;
            if (!move_file(staged.data, MOVE_CREATE_FOLDERS | MOVE_TARGET_MUST_NOT_EXIST, target)) {
                log.append_format("Failed to move \"%s\" to \"%s\".  %s\r\n\r\n", cstr(staged), cstr(target),
                                  cstr(last_error_text()));
                return;
            }
            written = true;
            // Recorded with the final place, both for sealing again and for finding the mailboxes
            // whose folders need reconciling.
            messages.emplace_back(e.mailbox, target);
            return;
        }
        default:
            return;
        }
    }

    // The key entry, read into memory only: it never becomes a key file.
    void key_read(ArchiveReader& reader)
    {
        // Moves the reader through the archive, so the caller has to start again with first(). The
        // search ends at the first key entry of exactly USER_KEY_BYTES, whether or not it could be
        // read.
        for (bool more = reader.first(); more; more = reader.next()) {
            ArchiveEntryRead e;
            if (!entry_read(reader, e))
                return;
            if (e.entry.kind != ImportEntryKind::user_key || e.info.uncompressed_size64 != USER_KEY_BYTES)
                continue;
            // The bytes pass through the private staging folder, as extraction needs a file. That
            // file is wiped at once, even when reading it failed, and has_key is set only for a
            // key of full length.
            const String target = path_join(staging, USER_KEY_FILE);
            String bytes;
            if (reader.extract(target.data, ARCHIVE_EXTRACT_EXACT_PATH) && file_read_string(target.data, bytes, 0) == 0 &&
                bytes.length == USER_KEY_BYTES) {
                std::memcpy(key, bytes.data, USER_KEY_BYTES);
                has_key = true;
            }
            secure_clear(bytes);
            (void)file_wipe(target.data);
            return;
        }
    }

    // Whether the import's key differs from the user's own.
    bool foreign_key() const
    {
        // An archive without a key is taken as sealed with the user's own. If the archive has a
        // key but the user has none, the result is true, as there is nothing to match.
        if (!has_key)
            return false;
        uint8_t own[USER_KEY_BYTES];
        const bool have = client_user_key(own, false);
        const bool same = have && std::memcmp(own, key, USER_KEY_BYTES) == 0;
        std::memset(own, 0, sizeof own);
        return !same;
    }
};

// Compares names exactly, case included, and gives null when no loaded mailbox bears the name.
Mailbox* mailbox_named(const std::string& name)
{
    EmailClient& c = email_client();
    for (int i = 0; i < c.mailboxes.count; ++i)
        if (str(c.mailbox_at(i)->name) == name)
            return c.mailbox_at(i);
    return nullptr;
}

// Opens an imported message file with the import's key and seals it again
// under the user's own (the mailbox's key number stays).
void message_reseal(Mailbox& m, const String& path, const uint8_t* key, String& log)
{
    String raw;
    // Twelve bytes are the least that holds both numbers read below, the second of which ends at
    // byte 11. A shorter or unreadable file is left as it is.
    if (file_read_string(path.data, raw, 0) != 0 || raw.length < 12)
        return;
    const auto* b = reinterpret_cast<const uint8_t*>(raw.data);
    // Both numbers are put together lowest byte first, whatever the machine's own byte order: the
    // bytes 6E AD 02 F3 give 0xF302AD6E.
    const uint32_t magic = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    const uint32_t method = uint32_t(b[8]) | uint32_t(b[9]) << 8 | uint32_t(b[10]) << 16 | uint32_t(b[11]) << 24;
    secure_clear(raw);
    // Only the second method is sealed with the user's key.
    if (magic != 0xF302AD6E || method != 2)
        return;
    // The override covers the opening only. It has to be gone before message_file_encrypt() runs,
    // or the message would be sealed under the import's key once more.
    client_user_key_override_set(key);
    const bool opened = m.message_file_decrypt(path.data);
    client_user_key_override_set(nullptr);
    if (!opened || !m.message_file_encrypt(path.data))
        log.append_format("Failed to encrypt \"%s\" again with this user's key.\r\n", cstr(path));
}

} // namespace

// Fills entries with the lines for the dialog, only when the archive opens. True with an empty
// list is possible, for an archive holding nothing known, and settings_import() handles that case.
bool settings_import_examine(const String& zip_path, std::vector<std::string>& entries)
{
    SetupTransferUi& ui = setup_transfer_ui();
    ui.busy(k_import_title, "Examining import file...", false);
    Found found;
    if (!examine(zip_path, found)) {
        // Fetched before the busy window closes, as closing it may replace the last error.
        const String error = last_error_text();
        ui.busy_close();
        String text;
        text.format("Failed to open the import file.\r\n\r\n%s", cstr(error));
        ui.error_show(k_import_title, cstr(text));
        return false;
    }
    entries = dialog_entries(found);
    ui.busy_close();
    return true;
}

// Moves a folder and then its subfolders to the directories their names call for, taking the
// message files along. The result tells whether any folder in this part of the tree changed its
// place. A folder without a mailbox stays where it is, but its subfolders are still visited.
bool folder_directories_reconcile(MailboxControl& folder)
{
    bool changed = false;
    Mailbox* m = folder.mailbox;
    if (m) {
        std::string rel = folder_export_path(folder);
        std::replace(rel.begin(), rel.end(), '\\', '/');
        const String mailbox_dir = m->folder_absolute();
        // The same layout the import writes to: "Sub" inside "Projects" belongs in the mailbox's
        // directory under "Projects/Sub", and the inbox in that directory itself.
        const String wanted = rel.empty() ? mailbox_dir : path_join(mailbox_dir, rel.c_str());
        const String now = folder.folder_absolute();
        if (paths_equal(now.data, wanted.data)) {
            (void)create_folders(wanted.data);
        } else {
            (void)create_folders(wanted.data);
            // Messages already in the old directory come along: none is
            // left behind where no folder looks.
            Vector<String> files;
            // The old directory may never have been made, as for a folder just read from imported
            // settings; there is then nothing to move.
            if (folder_exists(now.data))
                (void)folder_files(now.data, files, 0);
            const String patterns = String::from_cstr("*.eml;*.msg;EML.UNC");
            for (int i = 0; i < files.count; ++i) {
                const String& p = *files.at(i);
                if (!file_pattern_list_match(path_filename(p), patterns))
                    continue;
                // A name the folder's new place has already goes to the
                // next free number, as an import's collision does.
                String to = path_join(wanted, path_filename(p));
                std::string name = str(path_filename(p));
                for (int tries = 0; path_exists(to.data) && tries < 100000; ++tries) {
                    name = import_name_next(name);
                    to = path_join(wanted, name.c_str());
                }
                (void)move_file(p.data, MOVE_TARGET_MUST_NOT_EXIST, to);
            }
            // The old directory goes when nothing else is left in it.
            if (folder_exists(now.data) && import_path_inside(mailbox_dir, now)) {
                (void)folder_remove(now.data);
            }
            folder.folder_set(wanted);
            // An open list reads its new directory.
            if (folder.store) {
                folder.store_bind(*folder.store);
                (void)folder.store->folder_refresh(true);
            }
            changed = true;
        }
    }
    // The call stands to the left of "|| changed" on purpose: the other way round, the first
    // change would keep the remaining subfolders from being visited.
    for (int i = 0; i < folder.subfolders.count; ++i)
        changed = folder_directories_reconcile(*folder.subfolders.at(i)) || changed;
    return changed;
}

bool settings_import_from(const String& zip_path, const std::vector<std::string>& entries,
                          const std::vector<bool>& checked, String& log)
{
    // Runs the import from waiting for the workers to the clean-up. False is returned only before
    // the archive is opened; after that the result is true, and whatever went wrong is in the log.
    SetupTransferUi& ui = setup_transfer_ui();
    EmailClient& c = email_client();
    log.clear();
    ImportRun run(entries, checked, log, ui);
    run.global = run.chosen("Global settings");
    run.book = run.chosen("Address book") && client_dat().address_book;
    // Mailboxes from this index on get their folders reconciled. With 3 mailboxes before the
    // import, those from index 3 on are new; after a load of the global settings all of them
    // count, hence 0.
    const int first_reconciled = run.global ? 0 : c.mailboxes.count;
    run.data = data_folder();
    if (run.data.length == 0 || !create_folders(run.data.data)) {
        ui.error_show(k_import_title, "Failed to create a temporary directory.");
        return false;
    }
    ui.busy(k_import_title, "Importing...", false);
    // No worker may read the settings or a mailbox while they change under
    // it: wait until every one is idle, as Refresh All does.
    while (c.idle_scheduler_depth > 0 || !ui.workers_idle()) {
        // Closing the client ends the wait. No staging folder exists yet, so the busy window is
        // all that has to be put away.
        if (c.closing) {
            ui.busy_close();
            return false;
        }
        ui.pump();
    }
    run.staging = staging_create();
    if (run.staging.length == 0) {
        ui.busy_close();
        ui.error_show(k_import_title, "Failed to create a temporary directory.");
        return false;
    }
    // Raised until the interface is built again and lowered further down; no return may be added
    // between the two, or the next import would wait on it for good. The present settings are
    // saved first, so what is not replaced by the import is read back as it is now.
    ++c.idle_scheduler_depth;
    (void)client_settings_exchange(false, CLIENT_DAT_QUIET);
    ArchiveReader reader;
    if (open_archive(reader, zip_path)) {
        // The key is looked for in a pass of its own, wherever it lies in the archive; the loop
        // below then starts over at the first entry.
        run.key_read(reader);
        for (bool more = reader.first(); more; more = reader.next()) {
            ArchiveEntryRead e;
            if (!entry_read(reader, e))
                break;
            run.entry(reader, e.entry);
        }
        (void)reader.close();
    } else {
        log.append_format("Failed to open the import file.  %s\r\n", cstr(last_error_text()));
    }
    // The mailboxes' branch is shown while the mailboxes are made anew.
    if (c.navigation_tree)
        client_ui().mailboxes_select();
    // What was sealed under the exporting user's key is read with it; the
    // saves below seal it under this user's own.
    const bool foreign = run.foreign_key();
    if (foreign)
        client_user_key_override_set(run.key);
    if (run.global)
        (void)client_settings_exchange(true, CLIENT_DAT_QUIET);
    std::set<std::string> with_settings;
    // "Mailbox settings: " is 18 characters long, so "Mailbox settings: Work" leaves "Work". The
    // prefix must stay the same as in dialog_entries().
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].rfind("Mailbox settings: ", 0) == 0)
            with_settings.insert(entries[i].substr(18));
    for (const std::string& name : with_settings) {
        Mailbox* m = mailbox_named(name);
        if (!m) {
            m = c.mailbox_add_by_name(make(name));
            if (!m)
                continue;
            // A new mailbox gets its directory before its settings are loaded; it is the one
            // entry() extracted the mailbox.dat into.
            m->folder_set(path_join(run.data, name.c_str()));
        }
        // The load makes the stock folders, then the file's own: the
        // folders of a mailbox loaded before go first.
        for (int k = 0; k < m->folders.count; ++k)
            deletion_history_forget(*m->folders.at(k));
        // The folders go away here, so the deletion history has been told to forget them first.
        m->folders.clear();
        // A true result means failure here. The mailbox is then taken out again, and the log
        // mentions it only when its settings were chosen.
        if (m->mailbox_settings_exchange(true, MAILBOX_LOAD_QUIET)) {
            const int at = c.mailbox_index(m);
            if (at >= 0)
                c.mailbox_remove_at(at);
            if (run.chosen("Mailbox settings: " + name))
                log.append_format("Failed to import mailbox \"%s\".\r\n", name.c_str());
        }
    }
    // When the global settings were loaded, the address book was read along with them and needs no
    // second load.
    if (run.book && !run.global)
        (void)address_book_exchange(true);
    if (foreign)
        client_user_key_override_set(nullptr);
    // The global settings' load read the address book too: one that was
    // not imported is this user's own, sealed under the own key.
    if (foreign && run.global && !run.book)
        (void)address_book_exchange(true);
    // The new mailboxes' folders take the places of the export's layout;
    // so do those of a mailbox there before whose messages came in, or the
    // messages of its own folders would lie where none of them looks.
    std::set<std::string> with_messages;
    for (const auto& entry : run.messages)
        with_messages.insert(entry.first);
    for (int i = 0; i < c.mailboxes.count; ++i) {
        Mailbox* m = c.mailbox_at(i);
        if (i < first_reconciled && with_messages.count(str(m->name)) == 0)
            continue;
        for (int k = 0; k < m->folders.count; ++k)
            (void)folder_directories_reconcile(*m->folders.at(k));
    }
    // Only needed for messages sealed by another user; with the same key, or none in the archive,
    // they are readable as they came. A mailbox whose settings failed to load is gone by now,
    // which is why the lookup can give null.
    if (foreign) {
        for (const auto& [name, path] : run.messages) {
            Mailbox* m = mailbox_named(name);
            if (m && path_exists(path.data))
                message_reseal(*m, path, run.key, log);
        }
    }
    ui.busy(k_import_title, "Preparing user interface...", false);
    // The branches made anew leave every loaded mailbox idle (a mailbox
    // stays busy until its interface is built).
    const bool tree = c.navigation_tree != nullptr;
    // Without a navigation tree there is no interface to build or refresh, and the import carries
    // on with the data alone.
    if (tree)
        mailboxes_ui_build(0);
    ui.busy(k_import_title, "Refreshing all folders...", false);
    // The periodic checks count from now, not from before the import.
    mailbox_receive_ticks_restart();
    // The settings panes' controls follow the settings just read.
    if (c.settings)
        c.settings->enable_states_update();
    // Lowered before refresh_all(), so that the refresh does not start while the import still
    // counts as busy.
    --c.idle_scheduler_depth;
    if (run.written && tree) {
        (void)refresh_all(true);
    } else if (tree) {
        // Nothing was written, so no directory has to be read again; the top folders are just
        // announced as changed to the rebuilt interface.
        for (int i = 0; i < c.mailboxes.count; ++i)
            for (int k = 0; k < c.mailbox_at(i)->folders.count; ++k)
                client_ui().folder_changed(c.mailbox_at(i)->folders.at(k));
    }
    ui.busy(k_import_title, "Saving changes...", false);
    // Saved under this user's own key: client.dat, every mailbox.dat and
    // the address book.
    (void)client_settings_exchange(false, CLIENT_DAT_QUIET);
    // Saved separately only when the global settings were not part of the import, in step with the
    // separate load above.
    if (run.book && !run.global && client_dat().address_book)
        (void)address_book_exchange(false);
    ui.busy_close();
    ui.import_result(log);
    ui.busy(k_import_title, "Cleaning up...", false);
    ui.pump();
    (void)folder_delete_tree(run.staging.data, 0);
    ui.busy_close();
    return true;
}

// Asks for the file, shows what it holds and runs the import with the user's choice. The suggested
// path is the last import's, then the last export's, then the data folder, the mirror of the
// export's order.
void settings_import()
{
    SetupTransferUi& ui = setup_transfer_ui();
    String path = client_dat().values.settings_import_fp;
    if (path.length == 0)
        path = client_dat().values.settings_export_fp;
    if (path.length == 0)
        path = client_data_folder();
    if (!ui.open_path_ask(path) || path.length == 0)
        return;
    // Remembered as soon as the user picks it, so a file that turns out unreadable is still
    // suggested the next time.
    client_dat().values.settings_import_fp = path;
    std::vector<std::string> entries;
    if (!settings_import_examine(path, entries))
        return;
    // The archive opened, yet no entry in it is one the dialog could offer.
    if (entries.empty()) {
        ui.error_show(k_import_title, "The import file is corrupt.");
        return;
    }
    std::vector<bool> checked(entries.size(), true);
    if (!ui.import_ask(entries, checked))
        return;
    String log;
    (void)settings_import_from(path, entries, checked, log);
}

// --- Registration ---

namespace {

// Thin adapters to the command table's signature; both arguments are ignored, because each command
// has just one meaning.
void export_handler(int32_t, int32_t) { settings_export(); }
void import_handler(int32_t, int32_t) { settings_import(); }

} // namespace

// Binds the export to command 11381 and the import to 11382. Has to run before either command is
// used.
void setup_transfer_install()
{
    (void)command_handler_set(11381, export_handler);
    (void)command_handler_set(11382, import_handler);
}

} // namespace ostrel
