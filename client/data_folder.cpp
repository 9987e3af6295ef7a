/*
 * Works out where the client's files live and deletes the files of mailbox folders. Data paths go
 * through data_folder_choose, which fixes the folder on first use under one lock, keeps it in
 * 8-bit and UTF-16 form, and answers the redirected folder instead while one is set. The portable
 * flag is read at that first use, so client_portable_mode_detect has to run before it. Paths to
 * program files hang off program_folder and ignore the redirection. Deletion works from the
 * innermost folders outwards, because a directory can go only once it is empty.
 */
#include "client/data_folder.h"

#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "core/runtime/kx_product.h"
#include "core/text/kx_codepage.h"
#include "core/threads/kx_thread_lock.h"
#include "files/io/kx_temp_file.h"
#include "files/ops/kx_file_copy.h"
#include "files/ops/kx_folder_tree.h"
#include "files/paths/kx_drive.h"
#include "files/paths/kx_narrow_path.h"
#include "files/paths/kx_path.h"
#include "files/paths/kx_places.h"

namespace ostrel {

using namespace kx;

namespace {

struct Folders {
    CriticalSection lock;
    bool chosen = false;
    String data;   // 8-bit
    String data_w; // UTF-16
    String program; // 8-bit; empty: the running program's folder
    // While set, the folder answered in place of the chosen one (the
    // screenshot tool's throw-away copy); never written anywhere.
    String redirect;   // 8-bit
    String redirect_w; // UTF-16
};

Folders& folders()
{
    static Folders* f = new Folders; // read by workers up to the process's exit
    return *f;
}

String program_folder()
{
    Folders& f = folders();
    CriticalSectionGuard guard(f.lock);
    return f.program.length > 0 ? f.program : app_folder();
}

// Chooses the folder once; the same answer afterwards on every thread.
void data_folder_choose(String* narrow, String* wide)
{
    Folders& f = folders();
    CriticalSectionGuard guard(f.lock);
    // An empty result is kept like any other: when no base folder is found, w stays empty, chosen
    // is still set, and later calls answer empty until client_data_folder_forget.
    if (!f.chosen) {
        String w;
        if (product_info.portable) {
            const String program = f.program.length > 0 ? f.program : app_folder();
            String pw;
            if (program.length > 0 && path_to_wide(program, pw, CP_ANSI_CODEPAGE))
                w = path_join_w(pw, u"Main");
        } else {
            const String base = user_data_folder_w();
            if (base.length > 0)
                w = path_join_w(path_join_w(base, u"Quorvanta"), u"Email Client");
        }
        f.data_w = w;
        path_to_narrow(w, f.data, CP_ANSI_CODEPAGE);
        f.chosen = true;
    }
    // The 8-bit form decides for both answers, which works because client_data_folder_redirect
    // sets the pair together under this lock.
    const bool redirected = f.redirect.length > 0;
    if (narrow)
        *narrow = redirected ? f.redirect : f.data;
    if (wide)
        *wide = redirected ? f.redirect_w : f.data_w;
}

// Patterns are tested against the bare file name, so a folder name in the path cannot cause a
// match. The list is complete before the first deletion.
void files_delete_matching(const String& folder, const String& patterns)
{
    Vector<String> files;
    (void)folder_files(folder.data, files, 0);
    for (int i = 0; i < files.count; ++i) {
        const String& path = *files.at(i);
        if (file_pattern_list_match(path_filename(path), patterns))
            (void)file_remove(path.data, 0);
    }
}

} // namespace

bool client_portable_mode_detect()
{
    String wide;
    // A program folder that is empty or has no UTF-16 form counts as not portable.
    const bool portable = path_to_wide(program_folder(), wide, CP_ANSI_CODEPAGE) && wide.length > 0 &&
                          drive_path_is_removable_w(wide);
    product_info.portable = portable ? 1 : 0;
    return portable;
}

String client_data_folder()
{
    String s;
    data_folder_choose(&s, nullptr);
    return s;
}

String client_data_folder_w()
{
    String s;
    data_folder_choose(nullptr, &s);
    return s;
}

bool client_data_folder_redirect(const char* folder)
{
    String narrow, wide;
    // The conversion comes before any change, so a bad path leaves an earlier redirection in
    // force. Null or empty input skips it, and the two empty strings stored below end the
    // redirection.
    if (folder && *folder) {
        narrow = String::from_cstr(folder);
        if (!path_to_wide(narrow, wide, CP_ANSI_CODEPAGE) || wide.length == 0)
            return false;
    }
    Folders& f = folders();
    CriticalSectionGuard guard(f.lock);
    f.redirect = narrow;
    f.redirect_w = wide;
    return true;
}

bool client_data_folder_redirected()
{
    Folders& f = folders();
    CriticalSectionGuard guard(f.lock);
    return f.redirect.length > 0;
}

String client_data_path(const char* name) { return path_join(client_data_folder(), name); }

String client_temp_folder() { return client_data_path(CLIENT_TEMP_FOLDER); }

// Spells out in UTF-16 the name that CLIENT_TEMP_FOLDER holds; the two must change together or the
// two forms will name different folders.
String client_temp_folder_w() { return path_join_w(client_data_folder_w(), u"Temporary Files"); }

String app_audio_folder() { return path_join(program_folder(), APP_AUDIO_FOLDER); }

String app_smilies_folder() { return path_join(program_folder(), APP_SMILIES_FOLDER); }

String app_program_path(const char* name) { return path_join(program_folder(), name); }

String client_settings_path() { return client_data_path(CLIENT_SETTINGS_FILE); }

// Built on temp_folder(), so a redirected data folder does not move it.
String compose_test_path() { return path_join(temp_folder(), COMPOSE_TEST_FILE); }

bool folder_name_is_valid(const char* name)
{
    if (!name)
        return false;
    bool blank = true;
    for (const char* p = name; *p; ++p) {
        switch (*p) {
        case '\\':
        case '/':
        case '"':
        case ':':
        case ';':
        case '<':
        case '>':
        case '?':
        case '*':
            return false;
        case ' ':
        case '\t':
        case '\r':
        case '\n':
            break;
        default:
            blank = false;
        }
    }
    return !blank;
}

void mailbox_folder_files_delete(MailboxControl* folder, bool with_messages, bool with_settings)
{
    if (!folder)
        return;
    String patterns = String::from_cstr(SUMMARIES_FILE);
    if (with_messages) {
        patterns.append_cstr("\n");
        patterns.append_cstr(MESSAGE_FILE_PATTERNS);
    }
    if (with_settings) {
        if (folder->kind == FOLDER_KIND_INBOX && !folder->parent) {
            // The backups are numbered up to 25: the two-digit ones go too,
            // or the old copies of the settings (and their secrets) would
            // stay behind, and with them the folder.
            patterns.append_cstr("\nmailbox.dat\nmailbox.dat.bk?\nmailbox.dat.bk??");
        }
        patterns.append_cstr("\n");
        patterns.append_cstr(PROPERTIES_STATE_FILE);
    }
    // Without a directory nothing is deleted at this level, but the sub-folders below are still
    // visited.
    const String directory = folder->folder_absolute();
    if (directory.length > 0)
        files_delete_matching(directory, patterns);
    for (int i = 0; i < folder->subfolders.count; ++i)
        mailbox_folder_files_delete(folder->subfolders.at(i), with_messages, with_settings);
    if (directory.length > 0)
        (void)folder_remove(directory.data);
}

void mailbox_files_delete(Mailbox* mailbox, bool with_messages, bool with_settings)
{
    if (!mailbox || mailbox->folders.count == 0)
        return;
    // Folder 0 contains the others, so its directory could not be removed while theirs still
    // exist.
    for (int i = 1; i < mailbox->folders.count; ++i)
        mailbox_folder_files_delete(mailbox->folders.at(i), with_messages, with_settings);
    mailbox_folder_files_delete(mailbox->folders.at(0), with_messages, with_settings);
}

// Does not move a data folder already chosen; client_data_folder_forget must follow for the
// portable rule to see the new folder.
void client_program_folder_set(const char* folder)
{
    Folders& f = folders();
    CriticalSectionGuard guard(f.lock);
    f.program.set(folder ? folder : "", KX_ALL);
}

// Clears just the choice: the redirection and the program folder set for tests stay.
void client_data_folder_forget()
{
    Folders& f = folders();
    CriticalSectionGuard guard(f.lock);
    f.chosen = false;
    f.data.clear();
    f.data_w.clear();
}

} // namespace ostrel
