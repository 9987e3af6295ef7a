// The main window's small tools: the IMAP capability report, the charset
// census, the address book's password gate and editor, "Undo last
// deletion".

#include "client/small_tools.h"

#include "client/contacts/contacts_commands.h"

#include "client/client_commands.h"
#include "client/client_dat.h"
#include "client/contacts/address_book.h"
#include "client/email_client.h"
#include "client/mail_provider.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/message_delete.h"
#include "client/send_animation.h"
#include "client/store/message_store.h"
#include "controls/windows/kx_text_window.h"
#include "core/text/kx_charset.h"
#include "dialogs/kx_busy_window.h"
#include "dialogs/kx_input_window.h"
#include "dialogs/kx_password_windows.h"
#include "dialogs/kx_progress_dialog.h"
#include "files/paths/kx_path.h"
#include "net/kx_dns.h"
#include "net/kx_dns_lookup.h"
#include "net/kx_imap_session.h"
#include "net/kx_ip_address.h"
#include "net/kx_tls.h"
#include "system/process/kx_process.h"
#include "system/process/kx_pump.h"
#include "system/sound/kx_sound_thread.h"
#include "window/kx_message_box.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>

namespace ostrel {

using namespace kx;

namespace {

// Runs the main window's small tools, which small_tools_install binds to their command ids. The
// tools reach most of their windows through g_ui, a table of functions that can be exchanged, so
// their logic also runs without real windows. The IMAP report asks each distinct server of the
// provider table for its capabilities, and the census walks the mailboxes' folders and counts
// charset names in the message files. The address book functions share the book's unlocked flag:
// unlocking sets it and a changed password clears it. Undo takes its folder from the deletion
// history and shows it when something came back.
const char* const IMAP_REPORT_TITLE = "Report IMAP4 Authentications";
const char* const CHARSETS_TITLE = "Analyze Character Sets";

// Looked up anew for each window; without a command host it gives null, and the window is opened
// with no owner.
WindowBase* owner_window()
{
    CommandHost* host = command_host();
    return host ? host->command_window() : nullptr;
}

// Copies by length and not up to the first zero byte; a null or empty String gives "".
std::string text_of(const String& s) { return s.data && s.length > 0 ? std::string(s.data, size_t(s.length)) : ""; }

// --- The default windows ---

BusyWindow* g_busy = nullptr;

void window_busy_open(const char* title, const char* text)
{
    // The pointer is kept so that window_busy_step can change the text of this window.
    g_busy = busy_window_open(owner_window(), title, text, BUSY_ABORT_BUTTON, nullptr);
}

bool window_busy_step(const char* server)
{
    // Without a window only the text change is skipped; the cancel state is still asked for.
    if (g_busy)
        g_busy->text_set(server);
    return busy_window_cancelled(0);
}

void window_busy_close()
{
    busy_window_close();
    // Cleared with the closing, so a later step does not write to a window that is gone.
    g_busy = nullptr;
}

void window_progress_open(const char* title, const char* text)
{
    (void)progress_dialog_open(owner_window(), title, text, nullptr, 0);
}

void window_progress_set(int done, int total) { (void)progress_dialog_step(done, total); }

bool window_pump()
{
    (void)messages_pump_no_input();
    // Read after the messages were handled, so a click on the abort button counts in the same
    // call.
    return progress_dialog_abort_requested();
}

void window_progress_close() { (void)progress_dialog_close(); }

void window_text_show(const char* title, const std::string& text)
{
    (void)text_window_show(owner_window(), title, text.c_str(), nullptr,
                           TEXT_WINDOW_MODELESS | TEXT_WINDOW_NO_WRAP | TEXT_WINDOW_COPY | TEXT_WINDOW_SAVE |
                               TEXT_WINDOW_PRINT | TEXT_WINDOW_EXIT);
}

// The password windows are input windows with a hidden field.
bool hidden_ask(const char* title, const char* prompt, int32_t limit, uint32_t flags, String& out)
{
    InputWindow w;
    // The hidden field is set here for all callers; flags only adds to it, such as the permission
    // to leave the field empty.
    if (!w.run(owner_window(), title, prompt, limit, INPUT_PASSWORD | flags, nullptr))
        return false;
    // Written only after a confirmed input; on Cancel the caller's string stays as it was.
    out = w.value_get();
    return true;
}

// A null title or prompt, or a limit of zero or less, keeps what the window has of its own.
bool window_password_ask(const char* title, const char* prompt, int32_t limit, String& out)
{
    PasswordWindow w;
    if (title)
        w.title_set(title);
    if (prompt)
        w.prompt.text_set(prompt);
    if (limit > 0)
        w.password_edit.limit_set(limit);
    if (!w.run(owner_window()))
        return false;
    out = w.password_edit.text_raw_get();
    return true;
}

// The hidden field cannot show a typing mistake, so the new password is
// typed twice; an empty one removes the password.
bool window_password_edit(const char* title, const char* prompt, int32_t limit, String& out)
{
    String first;
    String again;
    if (!hidden_ask(title, prompt, limit, INPUT_EMPTY_ALLOWED, first))
        return false;
    // Cancel at the second prompt gives up the whole change, just as at the first.
    if (!hidden_ask(title, "Please enter the password again.", limit, INPUT_EMPTY_ALLOWED, again))
        return false;
    // A mismatch ends the edit with a message and without a new round; out is not touched.
    if (!first.equals(again)) {
        message_box("Error", "The passwords do not match.  The password was not changed.", MESSAGE_BOX_ERROR,
                    owner_window(), nullptr);
        return false;
    }
    out = first;
    return true;
}

void window_box(const char* title, const char* text)
{
    message_box(title, text, MESSAGE_BOX_ERROR, owner_window(), nullptr);
}

void window_error_sound() { (void)system_sound_play_hand(); }

void real_sleep(uint32_t ms) { sleep_ms(ms); }

// Fills the complete table; small_tools_ui_set takes from it whatever an installed table leaves
// out.
SmallToolsUi defaults()
{
    SmallToolsUi d;
    d.busy_open = window_busy_open;
    d.busy_step = window_busy_step;
    d.busy_close = window_busy_close;
    d.progress_open = window_progress_open;
    d.progress_set = window_progress_set;
    d.pump = window_pump;
    d.progress_close = window_progress_close;
    d.text_show = window_text_show;
    d.password_ask = window_password_ask;
    d.password_edit = window_password_edit;
    d.box = window_box;
    d.error_sound = window_error_sound;
    d.sleep = real_sleep;
    return d;
}

// No entry may ever be null, since the tools call through the table without checking.
SmallToolsUi g_ui = defaults();

// --- The IMAP report ---

// The server's CAPABILITY words in the order it sent them.
bool capability_words(IMAP_SSL_Session& session, std::string& out)
{
    bool ok = false;
    String text;
    // Two things must hold: the exchange itself worked and the server answered OK. On failure out
    // is left unchanged.
    if (session.command(String::from_cstr("CAPABILITY"), ok, &text, IMAP_UNTAGGED_ONLY) != MAIL_OK || !ok)
        return false;
    const std::string all = text_of(text);
    size_t at = 0;
    while (at < all.size()) {
        // A last line without a line break is taken up to the end of the text.
        size_t end = all.find('\n', at);
        if (end == std::string::npos)
            end = all.size();
        std::string line = all.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        static const char prefix[] = "* CAPABILITY ";
        // Other untagged lines may stand in the answer and are skipped. The prefix is compared
        // without regard to case, and sizeof minus one leaves out its terminating zero, which
        // makes 13 characters.
        if (line.size() < sizeof prefix - 1 || strncasecmp(line.c_str(), prefix, sizeof prefix - 1) != 0)
            continue;
        size_t w = sizeof prefix - 1;
        // Splits at blanks and drops empty pieces: "* CAPABILITY IMAP4rev1  IDLE" adds "IMAP4rev1
        // IDLE " with one blank after each word, the last included.
        while (w < line.size()) {
            const size_t blank = line.find(' ', w);
            const size_t stop = blank == std::string::npos ? line.size() : blank;
            if (stop > w) {
                out.append(line, w, stop - w);
                out.push_back(' ');
            }
            w = stop + 1;
        }
    }
    // An OK answer without a CAPABILITY line is also a success and adds no words.
    return true;
}

// Completes the line its caller began with the host name: with the capabilities or with the reason
// why there are none. Each way out appends the line break, so the next server starts on a new
// line.
void server_report(const char* host, int32_t port, uint32_t timeout_ms, std::string& out)
{
    const String name = String::from_cstr(host);
    IP_Address address;
    const int dns = dns_resolve_host(name, address, 0, IP_Address());
    if (dns != DNS_SUCCESS) {
        out += dns_error_text(dns);
        out += "\r\n";
        return;
    }
    // Owned by the pointer, so the session is freed on the early return after a failed connection
    // too.
    auto session = std::make_unique<IMAP_SSL_Session>();
    // The capabilities worth reporting are those a client sees after
    // STARTTLS (or on the TLS port), where the logins are offered.
    session->tls_mode = TLS_MODE_OPTIONAL;
    // A provider row without a port (zero or less) uses the standard TLS port.
    session->socket.remote_port = port > 0 ? port : IMAP_TLS_PORT;
    session->socket.timeout_ms = static_cast<int>(timeout_ms);
    const uint32_t r = session->connect(address, String(), String(), nullptr, host);
    if (r != MAIL_OK) {
        String reason;
        session->error_text(reason);
        out += "connect failed: ";
        out += text_of(reason);
        out += "\r\n";
        return;
    }
    std::string words;
    // A refused command puts the session's error text where the words would stand; the connection
    // is up by then, so the logout below is made in both cases.
    if (!capability_words(*session, words)) {
        String reason;
        session->error_text(reason);
        words = text_of(reason);
    }
    out += words;
    out += "\r\n";
    (void)session->logout(nullptr);
}

// --- The census ---

bool is_stop(char c) { return c == '"' || c == ' ' || c == '\r' || c == '\n' || c == ';' || c == '<' || c == '='; }

// Walks one top-level folder with its sub-folders. It holds the census by reference, so the census
// must outlive the walk.
struct CensusWalk {
    CharsetCensus& census;
    bool aborted = false;

    // False once the walk must not go into the folder's sub-folders.
    bool folder(MailboxControl& f)
    {
        Mailbox* box = f.mailbox;
        // A folder without a store or a mailbox has no messages to read, but its sub-folders are
        // still visited.
        if (f.store && box) {
            MessageStore& store = *f.store;
            String text;
            for (int i = 0; i < store.summaries.count; ++i) {
                if (aborted && i > 0)
                    break;
                const EmailSummary& s = *store.summaries.at(i);
                const String path = summary_file_path(store.folder, s);
                // The buffer is reused for all messages of the folder; clearing it keeps the
                // previous text from being counted again.
                text.clear();
                // A result of 0 is success; a file that cannot be read is passed over without a
                // notice.
                if (box->message_file_read(path.data, text) == 0 && text.data)
                    census.text_add(text.data, size_t(text.length));
                // Pumping after each message keeps the windows alive during a long folder and is
                // where the abort button is noticed.
                if (!aborted && g_ui.pump()) {
                    aborted = true;
                    return false;
                }
            }
        }
        // Depth first, after the folder's own messages. A false from below is handed straight up,
        // so the rest of this top-level tree is skipped.
        for (int i = 0; i < f.subfolders.count; ++i)
            if (!folder(*f.subfolders.at(i)))
                return false;
        return true;
    }
};

} // namespace

// Installs a table and answers the one before it. A null member gets the default window, not the
// function installed until now, so an empty table brings all the real windows back. The answered
// table is complete and can be passed in again to restore it.
SmallToolsUi small_tools_ui_set(const SmallToolsUi& in)
{
    const SmallToolsUi old = g_ui;
    const SmallToolsUi d = defaults();
    g_ui.busy_open = in.busy_open ? in.busy_open : d.busy_open;
    g_ui.busy_step = in.busy_step ? in.busy_step : d.busy_step;
    g_ui.busy_close = in.busy_close ? in.busy_close : d.busy_close;
    g_ui.progress_open = in.progress_open ? in.progress_open : d.progress_open;
    g_ui.progress_set = in.progress_set ? in.progress_set : d.progress_set;
    g_ui.pump = in.pump ? in.pump : d.pump;
    g_ui.progress_close = in.progress_close ? in.progress_close : d.progress_close;
    g_ui.text_show = in.text_show ? in.text_show : d.text_show;
    g_ui.password_ask = in.password_ask ? in.password_ask : d.password_ask;
    g_ui.password_edit = in.password_edit ? in.password_edit : d.password_edit;
    g_ui.box = in.box ? in.box : d.box;
    g_ui.error_sound = in.error_sound ? in.error_sound : d.error_sound;
    g_ui.sleep = in.sleep ? in.sleep : d.sleep;
    return old;
}

// Refers to the live table, so a reference kept by a caller shows later installations as well.
const SmallToolsUi& small_tools_ui() { return g_ui; }

// --- The IMAP report ---

std::string imap_capabilities_text(const MailProvider* rows, uint32_t timeout_ms)
{
    std::string out;
    std::set<std::string> reported;
    // The table ends at the first row with a null domain; a null table gives an empty report.
    for (const MailProvider* row = rows; row && row->domain; ++row) {
        if (!row->imap_host || !*row->imap_host)
            continue;
        std::string key(row->imap_host);
        // Several domains can share a server, which is asked only once: "IMAP.Example.com" and
        // "imap.example.com" have the same key. The port is not part of the key, so the first row
        // with a host decides which port is tried.
        std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        if (!reported.insert(key).second)
            continue;
        // The busy window names the server before the slow part begins. An abort seen here takes
        // effect after this server's line is complete, so the report does not end in a bare host
        // name.
        const bool aborted = g_ui.busy_step(row->imap_host);
        out += row->imap_host;
        out += ": ";
        server_report(row->imap_host, row->imap_port, timeout_ms, out);
        if (aborted)
            break;
    }
    return out;
}

void imap_capabilities_report()
{
    g_ui.busy_open(IMAP_REPORT_TITLE, "Working...");
    const std::string text = imap_capabilities_text(provider_table_current());
    // The busy window goes first, so that it does not stand beside the finished report.
    g_ui.busy_close();
    g_ui.text_show(IMAP_REPORT_TITLE, text);
}

// --- The census ---

std::string charset_value(const char* p, const char* end)
{
    // Only one opening quote is skipped; the closing one is a stop character and ends the name.
    if (p < end && *p == '"')
        ++p;
    const char* stop = p;
    while (stop < end && !is_stop(*stop))
        ++stop;
    // A value that runs to the very end of the text without a stop character counts under the
    // empty name.
    if (stop == end)
        return std::string();
    // In quoted-printable text "=" is written "=3D", so "charset=3Dutf-8" leaves "3Dutf-8" here
    // and gives "utf-8". The length test keeps p from passing stop.
    if (stop - p >= 2 && p[0] == '3' && (p[1] == 'D' || p[1] == 'd'))
        p += 2;
    std::string name(p, stop);
    // Only ASCII letters are lowered, whatever the locale, so "UTF-8" and "utf-8" share one count.
    for (char& c : name)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return name;
}

// Adds one to a name's count for each "charset=" found, in headers and body alike. The text
// charset="UTF-8"; charset=utf-8 followed by a line break raises "utf-8" by 2.
void CharsetCensus::text_add(const char* text, size_t length)
{
    static const char key[] = "charset=";
    const size_t key_len = sizeof key - 1;
    const char* end = text + length;
    const char* p = text;
    while (static_cast<size_t>(end - p) >= key_len) {
        // Searches by length, so zero bytes inside a message do not end the search.
        const void* hit = memmem(p, size_t(end - p), key, key_len);
        if (!hit)
            break;
        const char* value = static_cast<const char*>(hit) + key_len;
        ++counts[charset_value(value, end)];
        // Goes on right behind the key, at least eight bytes further each time, so the loop ends.
        p = value;
    }
}

std::vector<std::pair<std::string, int>> CharsetCensus::sorted() const
{
    std::vector<std::pair<std::string, int>> out(counts.begin(), counts.end());
    // The highest count comes first and equal counts go by name, which gives a fixed order: a 2, b
    // 5, c 2 becomes b, a, c.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    return out;
}

std::string CharsetCensus::report() const
{
    std::string out;
    for (const auto& [name, count] : sorted()) {
        String line;
        // The star marks a name that the charset table does not know; known names end in a blank
        // instead.
        line.format("%d %s %c\r\n", count, name.c_str(), charset_info_find(name.c_str()) ? ' ' : '*');
        out += text_of(line);
    }
    return out;
}

// Counts into the census given by the caller and adds to what it already holds. One walk object
// serves all mailboxes, so its abort flag carries over from one to the next.
void charsets_census_run(CharsetCensus& census)
{
    EmailClient& c = email_client();
    CensusWalk walk{census};
    const int total = c.mailboxes.count;
    for (int m = 0; m < total; ++m) {
        Mailbox* box = c.mailbox_at(m);
        for (int i = 0; box && i < box->folders.count; ++i)
            (void)walk.folder(*box->folders.at(i));
        // The progress counts finished mailboxes, not messages: after the first of four it stands
        // at 1 of 4. An empty slot moves it on too.
        g_ui.progress_set(m + 1, total);
    }
}

void charsets_analyze()
{
    g_ui.progress_open(CHARSETS_TITLE, "Analyzing...");
    CharsetCensus census;
    charsets_census_run(census);
    g_ui.progress_close();
    g_ui.text_show(CHARSETS_TITLE, census.report());
}

// --- The address book's password ---

bool address_book_locked()
{
    // Locked needs all three: a book, a password on it, and no successful unlocking yet. Without a
    // password the flag does not matter.
    const AddressBook* book = client_dat().address_book;
    return book && !book->unlocked && book->has_password();
}

// True means that the address book may be shown, which includes having no book or no password. The
// flag stays set after a correct password, so later calls do not ask again until a password change
// clears it.
bool address_book_unlock()
{
    AddressBook* book = client_dat().address_book;
    if (!book || book->unlocked || !book->has_password())
        return true;
    String typed;
    if (!g_ui.password_ask("Address Book", "Please enter the password for the Address Book.",
                           ADDRESS_BOOK_PASSWORD_MAX, typed))
        return false;
    // The length is checked first, since an installed password_ask need not keep to the limit.
    if (typed.length <= ADDRESS_BOOK_PASSWORD_MAX && book->password_matches(typed)) {
        book->unlocked = true;
        return true;
    }
    // The wait comes before the message, so each wrong try costs this time before the next can
    // start. Cancel returns earlier and costs nothing.
    g_ui.sleep(ADDRESS_BOOK_WRONG_DELAY_MS);
    g_ui.box("Error", "Password incorrect.");
    return false;
}

void address_book_password_edit()
{
    AddressBook* book = client_dat().address_book;
    if (!book)
        return;
    // Only who may open the address book may change its password.
    if (!address_book_unlock())
        return;
    String password;
    if (!g_ui.password_edit("Address Book Password", "This password will be required to view the Address Book.",
                            ADDRESS_BOOK_PASSWORD_MAX, password))
        return;
    // Cut to the limit because address_book_unlock turns down anything longer; a password stored
    // at full length could not be entered again.
    if (password.length > ADDRESS_BOOK_PASSWORD_MAX)
        password.set(password.data, ADDRESS_BOOK_PASSWORD_MAX);
    // An empty password skips this comparison and goes on to password_set, since it stands for
    // removing the password.
    if (book->has_password() && password.length > 0 && book->password_matches(password))
        return; // unchanged: the book stays open
    (void)book->password_set(password);
    // Locks the book again, so the next opening asks for the new password. If none is set any
    // more, address_book_unlock lets the user in despite the cleared flag.
    book->unlocked = false;
}

// --- Undo last deletion ---

void deletion_undo()
{
    // Fetched before the undo, because it is the folder to show afterwards.
    MailboxControl* folder = deletion_history_last_folder();
    // -1 stands for an empty history, so that case and a failed undo end in the same error sound.
    const int restored = folder ? deletion_undo_last() : -1;
    if (restored < 0) {
        g_ui.error_sound();
        return;
    }
    // With nothing restored (0) there is neither a sound nor a change of folder.
    if (restored > 0)
        delete_ui().folder_go(*folder);
}

// Binds the commands to the functions above, which need neither of the two command arguments.
void small_tools_install()
{
    (void)command_handler_set(COMMAND_IMAP_REPORT, [](int32_t, int32_t) { imap_capabilities_report(); });
    (void)command_handler_set(COMMAND_CHARSETS_ANALYZE, [](int32_t, int32_t) { charsets_analyze(); });
    (void)command_handler_set(COMMAND_ADDRESS_BOOK_PASSWORD, [](int32_t, int32_t) { address_book_password_edit(); });
    (void)command_handler_set(COMMAND_DELETION_UNDO, [](int32_t, int32_t) { deletion_undo(); });
    // The contacts commands and the send animation are installed along with the tools, so the
    // caller needs only this one call.
    contacts_commands_install();
    send_animation_install();
}

} // namespace ostrel
