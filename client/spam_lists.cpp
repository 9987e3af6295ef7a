/*
 * Maintains the curses, the trusted addresses and the trusted domains, which the client settings
 * keep as texts with one entry per line, and runs their dialogs and commands. An address from the
 * dialog or from a posted string message ends in trusted_address_add: it is reduced to a bare
 * lower-case form, looked up, appended to "Friends", given to the scorer and used to move that
 * sender's messages to the inbox. Windows, sound and clipboard are reached through the hooks of
 * spam_lists_ui(). spam_lists_install has to run first, since it registers the commands and the
 * handler for posted addresses.
 */
#include "client/spam_lists.h"

#include "client/client_commands.h"
#include "client/client_settings.h"
#include "client/compose/compose_request.h"
#include "client/data_folder.h"
#include "client/email_client.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/main_string_messages.h"
#include "client/main_window.h"
#include "client/message_delete.h"
#include "client/message_move.h"
#include "client/spam_clauses.h"
#include "client/spam_pass.h"
#include "client/store/message_store.h"
#include "controls/windows/kx_message_window.h"
#include "controls/windows/kx_text_window.h"
#include "core/containers/kx_vector.h"
#include "dialogs/kx_input_window.h"
#include "files/io/kx_file.h"
#include "message/kx_cracked_email.h"
#include "message/kx_email_address.h"
#include "message/kx_spam.h"
#include "net/kx_domain_syntax.h"
#include "system/clipboard/kx_clipboard.h"
#include "system/sound/kx_sound_thread.h"
#include "window/kx_message_box.h"
#include "window/kx_string_message.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>
#include <unordered_set>

namespace ostrel {

using namespace kx;

namespace {

constexpr char k_curse_title[] = "Add Curse";
constexpr char k_address_title[] = "Add Trusted Address";
constexpr char k_domain_title[] = "Add Trusted Domain";
constexpr char k_troubleshoot_title[] = "Troubleshoot Curses";
constexpr char k_load_title[] = "Load Default Curses";

// The most of a message read for its headers and bodies' addresses.
constexpr size_t k_message_read_max = 4u << 20;

// The length check lets an empty String through even when its data pointer is null.
std::string std_of(const String& s) { return s.length > 0 && s.data ? std::string(s.data, size_t(s.length)) : ""; }
String string_of(const std::string& s)
{
    // A zero byte would end the text early: the text stops there.
    return String::from_cstr(s.c_str());
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string trimmed(std::string_view s)
{
    // Strips line breaks as well as blanks from both ends. For a text of blanks alone, a runs up
    // to b and the result is empty.
    size_t a = 0, b = s.size();
    while (a < b && (is_blank(s[a]) || s[a] == '\r' || s[a] == '\n'))
        ++a;
    while (b > a && (is_blank(s[b - 1]) || s[b - 1] == '\r' || s[b - 1] == '\n'))
        --b;
    return std::string(s.substr(a, b - a));
}

// ASCII letters only. Entries and addresses both pass through here before they meet in a set,
// where the comparison is exact.
std::string lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

// Texts of different length are unequal at once, so the loop can index both with one counter.
bool equal_i(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// The lines of a list's text, CR and LF both ending a line.
std::vector<std::string_view> lines_of(std::string_view text)
{
    // The results are views into the text given, so the caller must keep that text alive while it
    // uses them. Callers here store the copied list in a local variable first.
    std::vector<std::string_view> out;
    size_t start = 0;
    // Runs one step past the end so that a last line without a break is kept. Empty lines are
    // dropped, which also absorbs the LF of a CRLF pair: "a\r\nb" gives "a" and "b".
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\r' || text[i] == '\n') {
            if (i > start)
                out.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

// Appends a line to a list's text, a line break first when the text does
// not end with one.
void line_append(std::string& list, const std::string& line)
{
    // Lists edited by hand may lack the last line break, and without this the new entry would run
    // into the old one. Adding "b" to "a" gives "a\r\nb\r\n".
    if (!list.empty() && list.back() != '\n')
        list += "\r\n";
    list += line;
    list += "\r\n";
}

ClientSettings* settings_of() { return email_client().settings; }

// The trusted addresses as a set of trimmed, lower-cased entries.
std::unordered_set<std::string> trusted_set_of(ClientSettings& settings)
{
    // Built anew for each lookup from a copy of the setting, so it reflects the list as it is at
    // that moment. Whole domains are in it as "*@example.com" entries.
    std::unordered_set<std::string> set;
    const std::string list = std_of(settings.trusted_addresses_copy());
    for (std::string_view line : lines_of(list)) {
        std::string entry = lower(trimmed(line));
        if (!entry.empty())
            set.insert(std::move(entry));
    }
    return set;
}

// The bare, lower-cased address of a text; empty when it holds none.
std::string bare_address(const std::string& text)
{
    // Trimmed, extracted and lower-cased, then split as a test: the two parts are thrown away and
    // only success counts. Callers compare the result byte for byte and take an empty one as "no
    // address".
    const std::string address = lower(std_of(email_address_of(string_of(trimmed(text)))));
    String local, domain;
    if (address.empty() || !email_address_split(string_of(address), local, domain))
        return std::string();
    return address;
}

std::string domain_of(const std::string& address)
{
    // The last at sign counts, because a quoted local part may contain one itself. A text without
    // one has no domain.
    const size_t at = address.rfind('@');
    return at == std::string::npos ? std::string() : address.substr(at + 1);
}

// --- Message text ---

// The unfolded value of every header line of that name, in order.
std::vector<std::string> header_values(const std::string& raw, const char* name)
{
    std::vector<std::string> out;
    const size_t name_len = std::strlen(name);
    size_t pos = 0;
    // The value that folded lines still belong to, or null while the header line is not one of
    // those wanted. It points into out, so it is set again after each push_back, which may move
    // the strings.
    std::string* current = nullptr;
    while (pos < raw.size()) {
        size_t end = raw.find('\n', pos);
        if (end == std::string::npos)
            end = raw.size();
        std::string_view line(raw.data() + pos, end - pos);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // For a last line without a line break this steps past the end and finishes the loop.
        pos = end + 1;
        if (line.empty())
            break; // the end of the header
        // A line that starts with a blank continues the header before it. "one," followed by a
        // line " two" becomes "one, two"; continuations of other headers are passed over.
        if (is_blank(line.front())) {
            if (current) {
                current->push_back(' ');
                current->append(trimmed(line));
            }
            continue;
        }
        current = nullptr;
        // The size test comes first, so reading the character at name_len stays inside the line.
        // The colon must follow directly, so "From" does not match "From-Extra:".
        if (line.size() > name_len && line[name_len] == ':' && equal_i(line.substr(0, name_len), name)) {
            out.push_back(trimmed(line.substr(name_len + 1)));
            current = &out.back();
        }
    }
    return out;
}

std::string body_of(const std::string& raw)
{
    // The header ends at the first blank line, whichever line ending it uses, so both forms are
    // searched and the earlier one wins. Four characters are skipped for CRLF and two for bare LF.
    size_t at = raw.find("\r\n\r\n");
    size_t skip = 4;
    const size_t lf = raw.find("\n\n");
    if (lf != std::string::npos && (at == std::string::npos || lf < at)) {
        at = lf;
        skip = 2;
    }
    return at == std::string::npos ? std::string() : raw.substr(at + skip);
}

bool address_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::strchr("._%+-'!#$&*/=?^`{|}~", c) != nullptr;
}

// The addresses written in a text: each at sign with the address
// characters around it, kept when it parses as a bare address.
void text_addresses(const std::string& text, std::vector<std::string>& out)
{
    // The search goes on right behind each at sign. In a@b@c the first one yields a@b and the
    // second b@c as candidates.
    for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + 1)) {
        size_t a = at, b = at + 1;
        while (a > 0 && address_char(text[a - 1]))
            --a;
        // An apostrophe may be part of the local part but ends the domain side, so a closing quote
        // is not taken along.
        while (b < text.size() && (address_char(text[b]) && text[b] != '\''))
            ++b;
        // A dot or hyphen at the end belongs to the sentence, not to the domain. The bound keeps b
        // behind the at sign.
        while (b > at + 1 && (text[b - 1] == '.' || text[b - 1] == '-'))
            --b;
        if (a == at || b == at + 1)
            continue;
        const std::string candidate = text.substr(a, b - a);
        if (is_bare_email_address(string_of(candidate)))
            out.push_back(candidate);
    }
}

std::string file_read(const String& path, size_t max)
{
    std::ifstream in(path.data ? path.data : "", std::ios::binary);
    if (!in)
        return std::string();
    // The buffer has the full size of max whatever the file's length, and is then cut to what was
    // read. A longer file is cut off at max, and a file that cannot be opened looks like an empty
    // one.
    std::string text(max, '\0');
    in.read(text.data(), std::streamsize(max));
    text.resize(size_t(in.gcount()));
    return text;
}

// --- Default windows ---

WindowBase* parent_window()
{
    CommandHost* host = command_host();
    return host ? host->command_window() : nullptr;
}

// Carries out one SpamInput with the standard input window. Suggestions, label and help are set
// before run, because run shows the window. OK with an empty text still answers true, so callers
// have to test the value.
bool default_input(const SpamInput& in, std::string& value)
{
    InputWindow window;
    if (!in.suggestions.empty()) {
        Vector<String> entries;
        for (const std::string& s : in.suggestions)
            (void)entries.add(string_of(s));
        window.dropdown_entries_add(entries);
    }
    if (in.label)
        window.label.text_set(in.label);
    if (in.help_topic)
        window.help_add(SPAM_HELP_FILE, in.help_topic);
    const String initial = string_of(in.initial);
    if (!window.run(parent_window(), in.title, in.prompt, in.limit, INPUT_EMPTY_ALLOWED, &initial))
        return false;
    value = std_of(window.value_get());
    return true;
}

void default_box(const char* title, const char* text, bool error)
{
    message_box(title, text, error ? MESSAGE_BOX_ERROR : MESSAGE_BOX_INFORMATION, parent_window(), nullptr);
}

bool default_yes_no(const char* title, const char* text)
{
    return message_box_yes_no(title, text, 0x2200010, parent_window(), nullptr);
}

bool default_curse_told(const char* text)
{
    MessageWindow window;
    (void)window.ok_button_add();
    (void)window.button_add("`Another", "Add another curse of your choosing.", nullptr, nullptr);
    // OK is added first and "Another" second, and the answer 1 stands for the latter. True makes
    // curse_add_prompt ask for a further curse.
    return window.run(parent_window(), k_curse_title, text, MESSAGE_BOX_INFORMATION) == 1;
}

void default_report(const char* title, const char* text) { (void)text_window_show(parent_window(), title, text, nullptr, 0); }

void default_beep() { (void)system_sound_play("SystemHand"); }

bool default_clipboard_text(std::string& out)
{
    String text;
    if (!clipboard_get_text(text))
        return false;
    out = std_of(text);
    return true;
}

bool default_main_window() { return email_client().main_window != nullptr; }

// The current pane's list shows the sender's messages as trusted now; a
// busy mailbox is left alone (its worker holds the folders).
void default_trusted_added(bool)
{
    CommandHost* host = command_host();
    MailboxControl* folder = host ? host->folder_current() : nullptr;
    // A folder without a mailbox is still refreshed. For one with a mailbox the state must be
    // idle.
    if (!folder || (folder->mailbox && folder->mailbox->mailbox_state() != MAILBOX_IDLE))
        return;
    delete_ui().folder_changed(*folder);
}

bool default_shown_message(std::string& raw, std::string& own_address)
{
    CommandHost* host = command_host();
    MailboxControl* folder = host ? host->folder_current() : nullptr;
    // preview_index is checked against the present number of messages, because it is used as an
    // index for the message path.
    if (!folder || folder->preview_index < 0 || folder->preview_index >= folder->message_count())
        return false;
    raw = file_read(folder->message_path(folder->preview_index), k_message_read_max);
    own_address = folder->mailbox ? std_of(folder->mailbox->email) : std::string();
    // A message file that is missing or empty counts as no shown message.
    return !raw.empty();
}

// The installed hooks. An empty one means the default, which spam_lists_ui puts in its place.
SpamListsUi g_ui;

// Takes precedence over the main window in trusted_address_post. Atomic, so that it can be
// exchanged while another thread posts.
std::atomic<WindowBase*> g_post_window{nullptr};

// The handler that was installed before string_message; it receives the commands not handled here.
StringMessageFn g_string_message_before = nullptr;

void string_message(uint32_t command, const String& text)
{
    // The receiving end of trusted_address_post. The address is handled here and not passed on,
    // while other commands go to the earlier handler if there is one.
    if (command == STRING_MESSAGE_TRUSTED_ADD) {
        (void)trusted_address_add(text);
        return;
    }
    if (g_string_message_before)
        g_string_message_before(command, text);
}

} // namespace

SpamListsUi spam_lists_ui_set(const SpamListsUi& ui)
{
    // The earlier hooks are returned so that a caller can put them back later.
    SpamListsUi old = g_ui;
    g_ui = ui;
    return old;
}

const SpamListsUi& spam_lists_ui()
{
    // One static object, filled again at each call. References to it stay valid, and hooks
    // installed with spam_lists_ui_set take effect at the next call.
    static SpamListsUi filled;
    filled.input = g_ui.input ? g_ui.input : default_input;
    filled.box = g_ui.box ? g_ui.box : default_box;
    filled.yes_no = g_ui.yes_no ? g_ui.yes_no : default_yes_no;
    filled.curse_told = g_ui.curse_told ? g_ui.curse_told : default_curse_told;
    filled.report = g_ui.report ? g_ui.report : default_report;
    filled.beep = g_ui.beep ? g_ui.beep : default_beep;
    filled.clipboard_text = g_ui.clipboard_text ? g_ui.clipboard_text : default_clipboard_text;
    filled.main_window = g_ui.main_window ? g_ui.main_window : default_main_window;
    filled.trusted_added = g_ui.trusted_added ? g_ui.trusted_added : default_trusted_added;
    filled.shown_message = g_ui.shown_message ? g_ui.shown_message : default_shown_message;
    return filled;
}

// --- ClientSettings: the list operations ---

void ClientSettings::trusted_address_add(const String& text)
{
    // Appends without looking for duplicates. The free function trusted_address_add does that
    // check before it calls this one.
    const std::string address = bare_address(std_of(text));
    SettingValue* friends = find("Friends");
    if (address.empty() || !friends)
        return;
    CriticalSectionGuard guard(lock);
    // The flag is put back after the append, so this change alone does not make
    // trusted_set_refresh hand the list over. The free function trusted_address_add gives the new
    // list to the scorer itself.
    const bool changed = trusted_changed;
    std::string list = std_of(friends->text());
    line_append(list, address);
    friends->text_set(string_of(list));
    trusted_changed = changed;
}

bool ClientSettings::domain_is_trusted(const char* domain)
{
    // True here means "must not be banned" rather than "is on the list". Null, an empty name, a
    // first character no domain can have and a name without a dot all get this answer.
    if (!domain || !*domain || !is_domain_char(static_cast<unsigned char>(domain[0])))
        return true;
    const std::string_view name(domain);
    const size_t dot = name.find('.');
    if (dot == std::string_view::npos)
        return true;
    // A bare second-level suffix ("co.uk", "com.au"): never a domain of its
    // own that could be banned.
    if (name.find('.', dot + 1) == std::string_view::npos && dot < 4 && name.size() - dot - 1 < 3)
        return true;
    const std::string list = std_of(text("TrustedDomains"));
    for (std::string_view raw : lines_of(list)) {
        const std::string line = trimmed(raw);
        if (line.empty())
            continue;
        // An entry covers its subdomains too. For "mail.example.com" (16 characters) and the entry
        // "example.com" (11), the character at 16 - 11 - 1 = 4 is a dot and the tail is equal.
        // "badexample.com" has a 'd' in that place and does not match.
        if (equal_i(name, line))
            return true;
        if (name.size() > line.size() && name[name.size() - line.size() - 1] == '.' &&
            equal_i(name.substr(name.size() - line.size()), line))
            return true;
    }
    return false;
}

bool ClientSettings::trusted_domain_add(const char* domain)
{
    SettingValue* domains = find("TrustedDomains");
    // domain_is_trusted also answers true for null and for names without a dot, so such input is
    // turned away here before it reaches line_append.
    if (!domains || domain_is_trusted(domain))
        return false;
    std::string list = std_of(domains->text());
    line_append(list, domain);
    domains->text_set(string_of(list));
    return true;
}

bool ClientSettings::trusted_domains_remove(std::vector<std::string>& domains)
{
    domains.erase(std::remove_if(domains.begin(), domains.end(),
                                 [this](const std::string& d) { return domain_is_trusted(d.c_str()); }),
                  domains.end());
    return false;
}

void ClientSettings::trusted_set_refresh(SpamFilter& scorer)
{
    // Nothing is handed over while the flag is down, so this can be called often at little cost.
    // Afterwards the flag is lowered and the list read under one lock; a change flagged after that
    // is taken by the next call.
    if (!trusted_changed)
        return;
    CriticalSectionGuard guard(lock);
    trusted_changed = false;
    scorer.trusted_set(text("Friends"));
}

// --- Curses ---

int curse_add_prompt(ClientSettings* settings, const String& text)
{
    if (!settings)
        return 0;
    const SpamListsUi& ui = spam_lists_ui();
    SpamInput in;
    in.title = k_curse_title;
    in.prompt = "Please enter the text that should be added to the Curses.  Any incoming email that contains this "
                "text will receive a spam penalty.";
    in.label = "Curse:";
    in.help_topic = "curses";
    in.limit = CURSE_LIMIT;
    // The given text is only a suggestion in the first round; what gets added is what comes back
    // from the prompt.
    in.initial = trimmed(std_of(text));
    int added = 0;
    for (;;) {
        std::string entered;
        if (!ui.input(in, entered))
            return added;
        String taken;
        // Two answers in one: taken is the text actually used, empty when nothing was entered, and
        // the return value says whether it was new. A text already on the list is reported but not
        // counted.
        const bool now = curse_add_selected(*settings, string_of(entered), &taken);
        if (taken.length <= 0)
            return added; // nothing was entered
        added += now ? 1 : 0;
        std::string told(1, '"');
        told += std_of(taken);
        told += now ? "\" is now cursed.  Any future incoming email that contains this text will receive a spam "
                      "penalty."
                    : "\" is already cursed.";
        if (!ui.curse_told(told.c_str()))
            return added;
        // After "Another" the prompt starts empty, so the curse just handled is not offered again.
        in.initial.clear();
    }
}

bool curses_load_default(int mode)
{
    ClientSettings* settings = settings_of();
    // Without settings or without the "Curses" entry the answer is false and no message appears,
    // even when the mode is not quiet.
    SettingValue* curses = settings ? settings->find("Curses") : nullptr;
    if (!curses)
        return false;
    const String path = app_program_path(CURSES_FILE);
    File file;
    String bytes;
    // The whole file is read before the setting is touched, so a failed read keeps the present
    // list.
    const bool read = file.open(path.data ? path.data : "", FILE_OPEN_EXISTING | FILE_NO_WRITE | FILE_SHARE_READ) == 0 &&
                      file.read_all(bytes);
    (void)file.close();
    if (!read) {
        if (!(mode & CURSES_LOAD_QUIET)) {
            const std::string told = "The default curses could not be read from \"" + std_of(path) +
                                     "\".  The current list of curses was kept.";
            spam_lists_ui().box(k_load_title, told.c_str(), true);
        }
        return false;
    }
    std::string text = std_of(bytes);
    // The list is a text: it ends at a zero byte anyway.
    text = text.substr(0, text.find('\0'));
    // The new text and its flag are set under one lock, so another holder of the lock cannot see
    // one without the other.
    CriticalSectionGuard guard(settings->lock);
    curses->text_set(string_of(text));
    settings->curses_changed = true;
    return true;
}

void curses_load_default_command()
{
    // The question comes first because loading replaces the user's list. Mode 0 lacks the quiet
    // bit, so a failed read is reported.
    if (!spam_lists_ui().yes_no(k_load_title, "Do you want to discard the current list of curses and load the "
                                              "factory defaults?"))
        return;
    (void)curses_load_default(0);
}

std::string curses_troubleshoot_report(const std::string& curses)
{
    std::vector<std::string> list;
    for (std::string_view line : lines_of(curses)) {
        // Compared in the scorer's normalized form, since two curses that differ as typed can be
        // the same to the scorer. The report shows this form, not the typed text.
        String s = string_of(std::string(line));
        spam_text_normalize(s, false);
        std::string n = std_of(s);
        // The scorer's curse folding leaves lower-case letters only, so the
        // comparisons below need no case folding; an empty result can never
        // be found in a message and is left out.
        if (!n.empty())
            list.push_back(std::move(n));
    }
    std::string report;
    const size_t n = list.size();
    for (size_t i = 0; i < n; ++i) {
        const std::string_view a = list[i];
        // Starting at i + 1 looks at each pair once: 4 curses make 6 comparisons. The views stay
        // valid because list no longer grows.
        for (size_t j = i + 1; j < n; ++j) {
            const std::string_view b = list[j];
            const std::string_view* inner = nullptr;
            const std::string_view* outer = nullptr;
            // The longer text is searched for the shorter one, so "cash" is reported as a
            // substring of "cashback" whichever stands first. Two equal curses fall under this
            // first case and are reported once.
            if (b.size() <= a.size() && a.find(b) != std::string_view::npos) {
                inner = &b;
                outer = &a;
            } else if (a.size() < b.size() && b.find(a) != std::string_view::npos) {
                inner = &a;
                outer = &b;
            }
            if (!inner)
                continue;
            report += '"';
            report += *inner;
            report += "\" is a substring of \"";
            report += *outer;
            report += "\"\r\n";
        }
    }
    return report;
}

void curses_troubleshoot()
{
    ClientSettings* settings = settings_of();
    if (!settings)
        return;
    // Works on a copy of the setting. An empty report means that no curse contains another.
    const std::string report = curses_troubleshoot_report(std_of(settings->curses_copy()));
    const SpamListsUi& ui = spam_lists_ui();
    if (report.empty())
        ui.box(k_troubleshoot_title, "No problems detected.", false);
    else
        ui.report(k_troubleshoot_title, report.c_str());
}

// --- Trusted senders ---

int mailbox_sender_to_inbox(Mailbox* mailbox, const String& sender)
{
    // Guards the index access below, which needs a folder list that reaches the quarantine folder.
    if (!mailbox || mailbox->folders.count <= FOLDER_KIND_QUARANTINE)
        return 0;
    const std::string who = lower(trimmed(std_of(sender)));
    if (who.empty())
        return 0;
    // A sender that begins with "*@" stands for a whole domain; substr(2) leaves the domain
    // without the two characters. The text is lower-cased above because bare_address delivers
    // lower case.
    const bool whole_domain = who.rfind("*@", 0) == 0;
    const std::string domain = whole_domain ? who.substr(2) : std::string();
    MailboxControl* inbox = mailbox->folders.at(FOLDER_KIND_INBOX);
    if (!inbox || !inbox->store)
        return 0;
    int moved = 0;
    for (const int kind : {FOLDER_KIND_QUARANTINE, FOLDER_KIND_SPAM}) {
        MailboxControl* folder = mailbox->folders.at(kind);
        if (!folder || !folder->store)
            continue;
        // The matches are collected first and moved in one go. Moving them inside the loop would
        // shift the indexes of the messages not yet looked at.
        std::vector<int> indexes;
        for (int i = 0; i < folder->message_count(); ++i) {
            // The file's own From header: the summary keeps only its start.
            const std::string raw = file_read(folder->message_path(i), 256u << 10);
            const std::vector<std::string> from = header_values(raw, "From");
            if (from.empty())
                continue;
            const std::string address = bare_address(from.front());
            if (address.empty())
                continue;
            // The domain has to be equal: "*@example.com" does not fetch messages from
            // "mail.example.com". Without the wildcard the full address has to be equal.
            if (whole_domain ? domain_of(address) == domain : address == who)
                indexes.push_back(i);
        }
        if (indexes.empty())
            continue;
        IndexSelection selection(folder->message_count(), indexes, -1);
        const int n = messages_move(*folder, selection, inbox);
        // A negative result adds nothing, so one folder's failure does not lower the count of the
        // other.
        moved += n > 0 ? n : 0;
    }
    return moved;
}

int trusted_address_add(const String& address)
{
    ClientSettings* settings = settings_of();
    if (!settings)
        return TRUSTED_NOT_LEGAL;
    const std::string bare = bare_address(std_of(address));
    if (bare.empty())
        return TRUSTED_NOT_LEGAL;
    // The domain is looked up before the address, so an address covered by both is reported as
    // TRUSTED_DOMAIN_ALREADY. Both tests come before the append, which keeps duplicates out of the
    // list.
    const std::unordered_set<std::string> set = trusted_set_of(*settings);
    if (set.count("*@" + domain_of(bare)) > 0)
        return TRUSTED_DOMAIN_ALREADY;
    if (set.count(bare) > 0)
        return TRUSTED_ALREADY;
    settings->trusted_address_add(string_of(bare));
    {
        // The scorer's set follows the list at once.
        CriticalSectionGuard guard(settings->lock);
        // Needed because the settings' own trusted_address_add leaves trusted_changed as it was,
        // so trusted_set_refresh would not bring the new entry to the scorer.
        spam_scorer().trusted_set(settings->text("Friends"));
    }
    const SpamListsUi& ui = spam_lists_ui();
    ui.trusted_added(settings->checked("TrustMedia2"));
    EmailClient& client = email_client();
    const String sender = string_of(bare);
    // Runs after the scorer was updated and covers the mailboxes of the client, not just the
    // current one. The number of moved messages is not used. The pump hook, when set, gets a turn
    // before each mailbox, as reading many message files can take a while.
    for (int i = 0; i < client.mailboxes.count; ++i) {
        if (delete_ui().pump)
            delete_ui().pump();
        (void)mailbox_sender_to_inbox(client.mailboxes.at(i), sender);
    }
    return TRUSTED_ADDED;
}

bool trusted_address_is(const String& address)
{
    ClientSettings* settings = settings_of();
    const std::string bare = bare_address(std_of(address));
    if (!settings || bare.empty())
        return false;
    // Trusted either by its own entry or through a "*@" entry for exactly its domain.
    const std::unordered_set<std::string> set = trusted_set_of(*settings);
    return set.count(bare) > 0 || set.count("*@" + domain_of(bare)) > 0;
}

// Enters the domain in two lists: as "*@" plus the name among the trusted addresses, and as the
// bare name in "TrustedDomains". The results are ignored on purpose of neither step depending on
// the other, so a domain already in one list can still enter the second.
void trusted_domain_add(const String& domain)
{
    ClientSettings* settings = settings_of();
    const std::string name = lower(trimmed(std_of(domain)));
    if (!settings || name.empty())
        return;
    (void)trusted_address_add(string_of("*@" + name));
    (void)settings->trusted_domain_add(name.c_str());
}

// Answers the window that was set before; null brings back the main window as the target.
WindowBase* trusted_post_window_set(WindowBase* window) { return g_post_window.exchange(window); }

void trusted_address_post(const String& address)
{
    WindowBase* window = g_post_window.load();
    if (!window) {
        void* main = email_client().main_window;
        if (!main)
            return;
        // main_window is a void pointer, so it is first cast to its real class and then converted
        // to WindowBase. A direct cast to the base would skip the pointer adjustment that
        // conversion may need.
        window = static_cast<MainWindow*>(main);
    }
    if (!window->hwnd)
        return;
    // Adds nothing itself: the text travels as a string message to the window, and string_message
    // does the work when it arrives. A window without a handle cannot receive it, so nothing is
    // posted then.
    const std::string text = std_of(address).substr(0, ADD_ADDRESS_LIMIT);
    (void)hwnd_message_post_string(window->hwnd, STRING_MESSAGE_TRUSTED_ADD, text.c_str());
}

std::string trusted_address_start_text(const std::string& clipboard)
{
    // The text is cut before it is parsed, so a large clipboard costs little. Anything that holds
    // no address gives an empty start text.
    return bare_address(clipboard.substr(0, ADD_ADDRESS_LIMIT));
}

std::string trusted_domain_start_text(const std::string& clipboard)
{
    std::string text = trimmed(clipboard.substr(0, ADD_DOMAIN_LIMIT));
    // A copied address is reduced to its domain, while a plain "example.com" is kept as it is.
    // What is not a valid domain name afterwards gives an empty start text.
    const std::string address = bare_address(text);
    if (!address.empty())
        text = domain_of(address);
    if (text.empty() || !domain_name_is_valid(text.c_str()))
        return std::string();
    return text;
}

std::vector<std::string> trusted_address_suggestions(const std::string& raw, const std::string& own_address,
                                                     const std::string& start)
{
    std::vector<std::string> found;
    // The decoded HTML and text bodies (the text one as code page 1252);
    // a message that does not parse is searched as it is.
    CrackedEmail email;
    String html, text;
    if (email.crack(string_of(raw))) {
        if (email.html_get(&html))
            text_addresses(std_of(html), found);
        if (email.text_get_multibyte(text, 1252))
            text_addresses(std_of(text), found);
    } else {
        text_addresses(body_of(raw), found);
    }
    // May be empty; the loop below drops it then, as it does with other texts that hold no
    // address.
    found.push_back(start);
    for (const char* name : {"From", "Reply-To", "To", "CC"}) {
        for (const std::string& value : header_values(raw, name)) {
            Vector<String> list;
            (void)address_list_split(string_of(value), list);
            for (int i = 0; i < list.count; ++i)
                found.push_back(std_of(*list.at(i)));
        }
    }
    // Reduced in the same way as the candidates, so the comparison recognizes the user's own
    // address whatever its case. An empty own address excludes nothing.
    const std::string own = bare_address(own_address);
    std::vector<std::string> out;
    for (const std::string& f : found) {
        const std::string bare = bare_address(f);
        if (!bare.empty() && bare != own)
            out.push_back(bare);
    }
    // Sorted for the list and for unique, which removes equal entries only when they are
    // neighbours.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

void trusted_address_add_dialog()
{
    const SpamListsUi& ui = spam_lists_ui();
    if (!ui.main_window())
        return;
    std::string clipboard;
    SpamInput in;
    in.title = k_address_title;
    in.label = "Email address:";
    in.limit = ADD_ADDRESS_LIMIT;
    in.help_topic = "trusted addresses";
    in.prompt = "Enter the email address that should be added to the Trusted Addresses list.  Any email that arrives "
                "from this address will never be treated as spam.  To trust every address of a domain, enter \"*@\" "
                "followed by the domain, such as \"*@example.com\".";
    if (ui.clipboard_text(clipboard))
        in.initial = trusted_address_start_text(clipboard);
    std::string raw, own;
    // Comes after the clipboard was read, because the start text becomes one of the suggestions.
    if (ui.shown_message(raw, own))
        in.suggestions = trusted_address_suggestions(raw, own, in.initial);
    for (;;) {
        std::string entered;
        if (!ui.input(in, entered))
            return;
        entered = trimmed(entered);
        // Kept for the messages below, which name the reduced address or its domain. For an
        // illegal address it is empty, so that message shows the text as entered.
        const std::string bare = bare_address(entered);
        const int result = trusted_address_add(string_of(entered));
        std::string told;
        switch (result) {
        case TRUSTED_ADDED: return;
        case TRUSTED_NOT_LEGAL: told = "The email address \"" + entered + "\" is not legal."; break;
        case TRUSTED_ALREADY: told = "The email address \"" + bare + "\" is already trusted."; break;
        default: told = "The entire \"" + domain_of(bare) + "\" domain is already trusted."; break;
        }
        ui.box(k_address_title, told.c_str(), true);
        // The refused text is offered again for correction. The loop ends when an address was
        // added or the prompt is cancelled.
        in.initial = entered;
    }
}

void trusted_domain_add_dialog()
{
    const SpamListsUi& ui = spam_lists_ui();
    if (!ui.main_window())
        return;
    std::string clipboard;
    SpamInput in;
    in.title = k_domain_title;
    in.label = "Domain:";
    in.limit = ADD_DOMAIN_LIMIT;
    in.help_topic = "trusted domains";
    in.prompt = "Enter the domain that should be trusted.  Any email that arrives from this domain will never be "
                "treated as spam.";
    if (ui.clipboard_text(clipboard))
        in.initial = trusted_domain_start_text(clipboard);
    for (;;) {
        std::string entered;
        if (!ui.input(in, entered))
            return;
        entered = trimmed(entered);
        // Checked here because trusted_domain_add answers nothing. Once past this test the dialog
        // closes, even for a domain that was already trusted.
        if (entered.empty() || !domain_name_is_valid(entered.c_str())) {
            ui.box(k_domain_title, "That is not a legal domain name.", true);
            in.initial = entered;
            continue;
        }
        trusted_domain_add(string_of(entered));
        return;
    }
}

// Removes from a list of senders those that must not be banned: trusted domains, names
// domain_is_trusted refuses by their form, and domains under those of the user's own mailboxes.
void ban_candidates_filter(std::vector<std::string>& list)
{
    ClientSettings* settings = settings_of();
    std::vector<std::string> own;
    EmailClient& client = email_client();
    for (int i = 0; i < client.mailboxes.count; ++i) {
        // A mailbox without a usable address is left out, so no empty domain enters the
        // comparison.
        const std::string d = domain_of(bare_address(std_of(client.mailboxes.at(i)->email)));
        if (!d.empty())
            own.push_back(d);
    }
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const std::string& entry) {
                                  // An entry may be an address or a bare domain: with an at sign
                                  // the part behind it counts, otherwise the whole entry.
                                  const size_t at = entry.rfind('@');
                                  const std::string domain = lower(trimmed(
                                      at == std::string::npos ? std::string_view(entry)
                                                              : std::string_view(entry).substr(at + 1)));
                                  if (settings && settings->domain_is_trusted(domain.c_str()))
                                      return true;
                                  for (const std::string& d : own)
                                      if (domain_is_subdomain_of(domain.c_str(), d.c_str()))
                                          return true;
                                  return false;
                              }),
               list.end());
}

// --- Commands ---

namespace {

// Commands bring no text along, so the prompt starts empty. Missing settings are handled inside
// curse_add_prompt.
void command_add_curse(int32_t, int32_t) { (void)curse_add_prompt(settings_of(), String()); }
void command_add_trusted_address(int32_t, int32_t) { trusted_address_add_dialog(); }
void command_add_trusted_domain(int32_t, int32_t) { trusted_domain_add_dialog(); }
void command_load_default_curses(int32_t, int32_t) { curses_load_default_command(); }
void command_troubleshoot_curses(int32_t, int32_t) { curses_troubleshoot(); }

} // namespace

void spam_lists_install()
{
    spam_clauses_install();
    (void)command_handler_set(COMMAND_ADD_CURSE, command_add_curse);
    (void)command_handler_set(COMMAND_ADD_TRUSTED_ADDRESS, command_add_trusted_address);
    (void)command_handler_set(COMMAND_ADD_TRUSTED_DOMAIN, command_add_trusted_domain);
    (void)command_handler_set(COMMAND_LOAD_DEFAULT_CURSES, command_load_default_curses);
    (void)command_handler_set(COMMAND_TROUBLESHOOT_CURSES, command_troubleshoot_curses);
    // Installed again when a later hook took its place; the one before is
    // kept for the other string messages.
    const StringMessageFn before = main_string_message_set(string_message);
    // On a repeated call the handler found may already be string_message. Keeping it as its own
    // predecessor would make it call itself without end for any other command.
    if (before != string_message)
        g_string_message_before = before;
}

} // namespace ostrel
