// The client's start-up checks and its once-only sequence.

#include "client/client_startup.h"
#include "client/spam_clauses.h"

#include "client/client_close.h"
#include "client/client_dat.h"
#include "client/client_settings.h"
#include "client/contacts/address_book.h"
#include "client/data_folder.h"
#include "client/email_client.h"
#include "client/icon_animation.h"
#include "client/mail_operations.h"
#include "client/product_info.h"
#include "client/spam_pass.h"
#include "client/store/store_note.h"
#include "client/workers/mail_workers.h"
#include "controls/windows/kx_message_window.h"
#include "core/threads/kx_thread.h"
#include "core/threads/kx_thread_lock.h"
#include "dialogs/kx_busy_window.h"
#include "files/io/kx_file.h"
#include "files/io/kx_file_info.h"
#include "files/ops/kx_file_copy.h"
#include "files/paths/kx_narrow_path.h"
#include "files/paths/kx_path.h"
#include "platform/runtime/pf_error.h"
#include "system/clipboard/kx_clipboard.h"
#include "system/errors/kx_errors.h"
#include "system/process/kx_pump.h"
#include "system/shell/kx_shell.h"
#include "system/sound/kx_direct_sound.h"
#include "system/time/kx_ticks.h"
#include "window/kx_framework.h"
#include "window/kx_message_box.h"
#include "window/kx_window_base.h"

#include <memory>
#include <vector>

namespace ostrel {

using namespace kx;

namespace {

// Tests fill the queues without threads taking them.
void threads_none() {}
WorkerThreadsStartFn g_threads_start = threads_none;

const char* cstr(const String& s) { return s.data ? s.data : ""; }

uint32_t g_message_format = 0;
NamedMutex* g_instance = nullptr;
std::unique_ptr<ClientSettings> g_settings;
std::unique_ptr<SoundOutput> g_sound;
// The mailboxes whose unchecked files wait for a spam pass after the
// start-up's recovery.
std::vector<Mailbox*> g_unchecked_waiting;
// The user's contacts, read and written with the global settings.
std::unique_ptr<AddressBook> g_address_book;

bool write_test_box_default(WindowBase* owner, const char* text)
{
    MessageWindow box;
    box.ok_button_add();
    (void)box.button_add("Explore", "Open the main data folder in File Explorer.", nullptr, nullptr);
    return box.run(owner, "Error", text, MESSAGE_BOX_ERROR) == 1;
}
WriteTestBoxFn g_write_test_box = write_test_box_default;

bool folder_open_default(const String& folder) { return shell_open(folder); }
FolderOpenFn g_folder_open = folder_open_default;

const char* app_name() { return program_product_info.product_name; }

} // namespace

uint32_t message_clipboard_format() { return g_message_format; }

void client_startup_spam_passes_queue()
{
    EmailClient& c = email_client();
    for (Mailbox* m : g_unchecked_waiting)
        if (c.mailbox_index(m) >= 0)
            mailbox_spam_filter_queue(m);
    g_unchecked_waiting.clear();
}

SoundOutput* client_sound_output() { return g_sound.get(); }

bool client_instance_claim(WindowBase* owner)
{
    // One lock for the process: a second claim counts as a second instance.
    bool ok = g_instance == nullptr;
    if (ok) {
        auto* m = new NamedMutex;
        ok = m->create(CLIENT_INSTANCE_MUTEX_NAME, true) && m->is_owned();
        if (ok)
            g_instance = m;
        else
            delete m;
    }
    if (!ok) {
        const String text = String::from_format("Another instance of %s is already running.", app_name());
        message_box("Error", cstr(text), MESSAGE_BOX_ERROR, owner, nullptr);
    }
    return ok;
}

void main_window_classes_register(WindowBase& window)
{
    const HICON icon = client_window_icons_build();
    window_class_register_w(CLIENT_MAIN_WINDOW_CLASS, icon);
    window.class_name = String::from_cstr(CLIENT_MAIN_WINDOW_CLASS);
    // The class is registered in its UTF-16 form.
    window.unicode_set();
    window_class_register_w(CLIENT_SUB_WINDOW_CLASS, icon);
    window_default_class_set(CLIENT_SUB_WINDOW_CLASS);
}

void client_instance_release()
{
    delete g_instance;
    g_instance = nullptr;
}

String data_folder_access_error_text(const String& folder, const String& system_text)
{
    String trimmed = system_text;
    while (trimmed.length > 0) {
        const char c = trimmed.data[trimmed.length - 1];
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            break;
        trimmed = String::from_format("%.*s", trimmed.length - 1, trimmed.data);
    }
    return String::from_format("Failed to access the main data directory:\r\n%s\r\n\r\n%s\r\n\r\n"
                               "Please check the directory's security settings.",
                               cstr(folder), cstr(trimmed));
}

String data_folder_write_error_text(int file_error_code)
{
    return String::from_format("Ostrel was unable to create a file in its main data folder.  This is usually a "
                               "problem with security permissions on the folder.  The problem must be fixed "
                               "before Ostrel can run.\r\n\r\nError code %d: %s",
                               file_error_code, file_error_text(file_error_code));
}

WriteTestBoxFn write_test_box_set(WriteTestBoxFn fn)
{
    WriteTestBoxFn old = g_write_test_box;
    g_write_test_box = fn ? fn : write_test_box_default;
    return old;
}

static StartupNoticeFn g_startup_notice = nullptr;

StartupNoticeFn startup_notice_set(StartupNoticeFn fn)
{
    StartupNoticeFn old = g_startup_notice;
    g_startup_notice = fn;
    return old;
}

FolderOpenFn folder_open_set(FolderOpenFn fn)
{
    FolderOpenFn old = g_folder_open;
    g_folder_open = fn ? fn : folder_open_default;
    return old;
}

bool client_data_folder_prepare(WindowBase* owner)
{
    const String folder = client_data_folder();
    if (!create_folders(cstr(folder)) && !folder_exists(cstr(folder))) {
        const String text = data_folder_access_error_text(folder, last_error_text());
        message_box("Error", cstr(text), MESSAGE_BOX_ERROR, owner, nullptr);
        return false;
    }
    const String test = client_data_path(DATA_FOLDER_TEST_FILE);
    File f;
    int code = f.open(cstr(test), FILE_CREATE_ALWAYS | FILE_NO_READ | FILE_NO_FOLLOW);
    if (code == 0) {
        const char zero = 0;
        const bool written = f.write(&zero, 1);
        // A close that cannot write the byte out is a failed write all the same.
        if (!f.close() || !written) {
            code = file_error_from_system(pf_last_error());
            if (code == 0)
                code = 1;
        }
    }
    if (code != 0) {
        if (g_write_test_box(owner, cstr(data_folder_write_error_text(code))))
            (void)g_folder_open(folder);
        return false;
    }
    (void)file_remove(cstr(test), 0);
    return true;
}

StartBranch start_branch_choice(int32_t initial_branch, bool has_default_inbox)
{
    if (initial_branch == 1)
        return StartBranch::mailboxes;
    if (initial_branch == 2)
        return StartBranch::contacts;
    return has_default_inbox ? StartBranch::default_inbox : StartBranch::mailboxes;
}

bool client_startup_checks(WindowBase* window)
{
    EmailClient& c = email_client();
    if (!window || !is_main_thread() || c.running)
        return false;
    c.main_window = window;
    (void)messages_pump_no_input();
    if (!client_instance_claim(window))
        return false;
    if (!client_data_folder_prepare(window))
        return false;
    // The holder gives up what it held before the new settings come.
    c.settings = nullptr;
    g_settings.reset();
    g_settings = std::make_unique<ClientSettings>();
    c.settings = g_settings.get();
    c.settings->owner = window;
    (void)messages_pump_no_input();
    c.closing = 0;
    return true;
}

bool client_startup(WindowBase* window)
{
    EmailClient& c = email_client();
    if (c.starting || c.closing || c.running)
        return false;
    c.starting = 1;
    BusyWindow busy;
    busy.open(window, "Starting", "Initializing...", 0);
    if (!client_startup_checks(window)) {
        c.starting = 0;
        busy.close();
        return false;
    }
    g_message_format = clipboard_format_register(MESSAGE_CLIPBOARD_FORMAT_NAME);
    // Without a sound device the client stays silent; nothing to report.
    g_sound = std::make_unique<SoundOutput>();
    (void)g_sound->create_with_level(window->hwnd_get(), PF_DSSCL_PRIORITY);
    c.settings->controls_build(window);
    busy.text_set("Loading settings...");
    // What cannot be read is said, and an unreadable client.dat is never
    // saved over without the user's word (client_dat keeps that guard).
    if (!client_dat().ui.error_show)
        client_dat().ui.error_show = [](const char* text) { message_box("Error", text, MESSAGE_BOX_ERROR, nullptr, nullptr); };
    if (!client_dat().address_book) {
        g_address_book = std::make_unique<AddressBook>();
        client_dat().address_book = g_address_book.get();
    }
    (void)client_settings_exchange(true, 0);
    // A first run, or a table the user emptied: the shipped clauses.
    spam_clause_table_fill_if_empty();
    busy.text_set("Preparing interface...");
    // The per-mailbox set-up the tree needs: a loaded mailbox is busy
    // until it is set up; then it is free, or locked until the user
    // unlocks it when it locks at start-up.
    // What a crash left half done between the server and the folders is
    // finished or undone first; unchecked files still waiting are filed
    // by a spam pass as soon as the client runs. A locked mailbox waits
    // for its next receive.
    // Moves and deletes a stop cut short are finished or undone before
    // anything lists a folder.
    (void)store_notes_recover();
    std::vector<Mailbox*>& unchecked = g_unchecked_waiting;
    unchecked.clear();
    for (int i = 0; i < c.mailboxes.count; ++i) {
        Mailbox* m = c.mailbox_at(i);
        (void)m->mailbox_state_set(MAILBOX_IDLE);
        if (m->lock_at_startup)
            (void)m->mailbox_state_set(MAILBOX_LOCKED);
        else if (received_mail_recover(m) > 0)
            unchecked.push_back(m);
    }
    client_workers_start();
    changes_baseline();
    c.running = 1;
    c.starting = 0;
    busy.close();
    if (g_startup_notice)
        g_startup_notice(window);
    return true;
}

void client_workers_start()
{
    EmailClient& c = email_client();
    const uint32_t now = tick_count();
    for (int i = 0; i < c.mailboxes.count; ++i) {
        Mailbox* m = c.mailbox_at(i);
        m->last_receive_tick = m->check_at_startup ? 0xFFFFFFFFu : m->use_periodic ? now : 0;
        m->last_send_tick = now;
    }
    g_threads_start();
    c.workers_started_tick = now;
}

namespace {

uint32_t receive_thread(void*) { return uint32_t(receive_worker_proc(nullptr)); }
uint32_t send_thread(void*) { return uint32_t(send_worker_proc(nullptr)); }
uint32_t spam_thread(void*) { return uint32_t(spam_worker_proc(nullptr)); }

} // namespace

void client_worker_threads_start()
{
    ThreadProcedure const procs[CLIENT_WORKER_COUNT] = {receive_thread, send_thread, spam_thread};
    ClientWorker* workers = client_workers();
    for (int i = 0; i < CLIENT_WORKER_COUNT; ++i)
        if (!workers[i].thread)
            workers[i].thread = thread_create(procs[i], nullptr, 3, 0);
}

WorkerThreadsStartFn worker_threads_start_set(WorkerThreadsStartFn fn)
{
    WorkerThreadsStartFn old = g_threads_start;
    g_threads_start = fn ? fn : threads_none;
    return old;
}

void client_startup_forget()
{
    EmailClient& c = email_client();
    client_instance_release();
    c.settings = nullptr;
    g_settings.reset();
    g_message_format = 0;
    g_unchecked_waiting.clear();
    g_sound.reset();
    if (client_dat().address_book == g_address_book.get())
        client_dat().address_book = nullptr;
    g_address_book.reset();
    c.running = c.starting = c.closing = 0;
    c.main_window = nullptr;
}

} // namespace ostrel
