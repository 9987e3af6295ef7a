/*
 * Implements the account object's life cycle, its busy word, its folder list and the sorting of
 * remembered message keys. Construction fills in defaults and registers the object, which stays
 * busy until someone sets the state to idle; destruction unregisters it before wiping its secrets.
 * Work is claimed through the state word, whose test and change happen under one lock, while the
 * other fields rely on that claim. The two key templates are a pair: one merges server ids and
 * Message-IDs into a single table plus a count, the other uses that count to separate them again.
 */
#include "client/mailbox.h"

#include "client/data_folder.h"
#include "client/workers/mailbox_registry.h"
#include "core/numbers/kx_numeric.h"
#include "core/runtime/kx_fatal.h"
#include "core/string/kx_secure_clear.h"
#include "files/paths/kx_path.h"

namespace ostrel {

using namespace kx;

namespace {

// A number no mailbox shares by chance and that is never 0: the first
// method's key would otherwise be the bare table, and 0 marks no key.
uint32_t new_key_number()
{
    uint32_t ek = 0;
    // The test looks at the value after the cast to 32 bits, so a wider random number whose low
    // half is zero is drawn again too.
    while (ek == 0)
        ek = static_cast<uint32_t>(random_next());
    return ek;
}

// True for an empty text as well, since the loop then finds no character that is not a blank.
bool name_is_blank(const String& s)
{
    for (int i = 0; i < s.length; ++i) {
        const char c = s.data[i];
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            return false;
    }
    return true;
}

} // namespace

// Registration comes last, when ek and the stock templates are in place, so that whatever finds
// the mailbox through the registry sees them set.
Mailbox::Mailbox() : settings_file(String::from_cstr(MAILBOX_SETTINGS_FILE))
{
    ek = new_key_number();
    for (int i = 0; i < MAILBOX_STOCK_TEMPLATES; ++i)
        templates.add(stock_template_default(i));
    mailbox_register(this);
}

Mailbox::~Mailbox()
{
    // Out of the registry first: a job that still names it finds no mailbox.
    mailbox_unregister(this);
    tag = 0;
    // The wiping must happen in this body, because the String members are destroyed right after
    // it. A new field that holds a secret in plain text needs a line here.
    secure_clear(password);
    secure_clear(smtp_auth_pass);
    secure_clear(mailbox_password);
    secure_clear(smime_pwd);
    secure_clear(dk_key);
    secure_clear(dkim_key);
}

Mailbox::Mailbox(const Mailbox&) { internal_fatal_error("mailbox", __LINE__); }

Mailbox& Mailbox::operator=(const Mailbox&) { internal_fatal_error("mailbox", __LINE__); }

// --- The state word ---

bool Mailbox::mailbox_state_set(int32_t state)
{
    // Test and write share one guard: if two threads ask for busy at once, one gets true and the
    // other false. Asking for busy while already busy also fails, so true means the caller has the
    // claim; setting idle is not checked, so only the holder should do it.
    CriticalSectionGuard guard(lock_);
    if (state != MAILBOX_IDLE && state_ != MAILBOX_IDLE)
        return false;
    state_ = state;
    return true;
}

// The value may be outdated once the guard is released; to claim the mailbox, rely on the result
// of mailbox_state_set instead.
int32_t Mailbox::mailbox_state() const
{
    CriticalSectionGuard guard(lock_);
    return state_;
}

// --- Folder and settings file ---

String Mailbox::folder_absolute() const { return client_absolute_path(folder); }

// The counterpart of folder_absolute, which resolves the stored path anew at each call.
void Mailbox::folder_set(const String& path) { folder = client_relative_path(path); }

String Mailbox::mailbox_settings_path() const
{
    // A mailbox without a folder has no settings file (not one in the
    // process's current folder).
    const String base = folder_absolute();
    return base.length > 0 ? path_join(base, settings_file) : String();
}

// Copies field by field because assigning a whole Mailbox is a fatal error, so a new option must
// be added here by hand. ek is left alone: the target keeps its own key number even though it
// takes over the encryption switch and the password.
void Mailbox::options_copy(const Mailbox& o)
{
    delete_from_server = o.delete_from_server;
    dfsowdfm = o.dfsowdfm;
    delete_days = o.delete_days;
    check_at_startup = o.check_at_startup;
    ignore_receive_all = o.ignore_receive_all;
    exclude_from_spam = o.exclude_from_spam;
    always_read = o.always_read;
    use_periodic = o.use_periodic;
    period_in = o.period_in;
    max_downloads = o.max_downloads;
    read_confirm_mode = o.read_confirm_mode;
    send_delay_mode = o.send_delay_mode;
    period_out = o.period_out;
    hide_from_branch = o.hide_from_branch;
    templates = o.templates;
    attachments = o.attachments;
    attachments_mass_mailed = o.attachments_mass_mailed;
    attachments_reply = o.attachments_reply;
    use_encryption = o.use_encryption;
    mailbox_password = o.mailbox_password;
    lock_at_startup = o.lock_at_startup;
    smime_used = o.smime_used;
    smime_location = o.smime_location;
    smime_subject = o.smime_subject;
    smime_fp = o.smime_fp;
    smime_pwd = o.smime_pwd;
    dk_used = o.dk_used;
    dk_domain = o.dk_domain;
    dk_selector = o.dk_selector;
    dk_key = o.dk_key;
    dkim_used = o.dkim_used;
    dkim_domain = o.dkim_domain;
    dkim_selector = o.dkim_selector;
    dkim_key = o.dkim_key;
}

// --- Folders ---

String Mailbox::folder_directory_for(int32_t kind, const String& inbox_dir) const
{
    String base = folder_absolute();
    // The base is chosen in three steps: the mailbox's own folder, else the Inbox's directory,
    // else a path in the client data folder made from the mailbox's name.
    if (folder.length == 0 || name_is_blank(folder))
        base = inbox_dir;
    if (base.length == 0 || name_is_blank(base))
        base = client_data_path(name.data ? name.data : "");
    if (kind == FOLDER_KIND_INBOX)
        return base;
    return path_join(base, stock_folder_directory_name(kind));
}

// Searches the top level only. Passing a folder as except lets it be checked for a clash without
// matching itself.
MailboxControl* Mailbox::folder_find_by_name(const String& wanted, const MailboxControl* except) const
{
    for (int i = 0; i < folders.count; ++i) {
        MailboxControl* f = folders.at(i);
        if (f != except && f->name.equals_i(wanted))
            return f;
    }
    return nullptr;
}

// Compares addresses, not names; a subfolder gives -1 just like an unknown folder.
int Mailbox::folder_index(const MailboxControl* f) const
{
    for (int i = 0; i < folders.count; ++i)
        if (folders.at(i) == f)
            return i;
    return -1;
}

bool Mailbox::folder_remove(const MailboxControl* f)
{
    const int i = folder_index(f);
    if (i >= 0) {
        folder_remove_at(i);
        return true;
    }
    // Not at the top level, so each top-level folder is asked to remove it from its descendants.
    // After true the caller's pointer refers to a destroyed folder.
    for (int k = 0; k < folders.count; ++k)
        if (folders.at(k)->subfolder_remove(f))
            return true;
    return false;
}

void Mailbox::folder_remove_at(int i)
{
    if (i >= 0 && i < folders.count)
        (void)folders.remove_range(i, i);
}

MailboxControl* Mailbox::folder_add(String& wanted)
{
    wanted.remove_chars_of("\\/\":;<>?*");
    if (wanted.length == 0)
        wanted = String::from_cstr("Unnamed");
    if (!folder_name_is_valid(wanted.data))
        return nullptr;
    // Work, Work1, Work2 ...: the number keeps its digits (Work09, Work10).
    while (folder_find_by_name(wanted, nullptr))
        wanted.add_to_trailing_number(1, 1, true);
    // Added only after the name search, so the new folder cannot clash with itself.
    MailboxControl* f = folders.add_new();
    f->name = wanted;
    // The kind is the position just filled: on an empty mailbox the first six additions get 0 to
    // 5, which is what makes them the stock folders.
    f->kind = folders.count - 1;
    f->mailbox = this;
    // The Inbox gets no directory of its own; the others use the Inbox's directory as fallback
    // base.
    if (f->kind != FOLDER_KIND_INBOX && folders.count > 1)
        f->folder_set(folder_directory_for(f->kind, folders.at(0)->folder_absolute()));
    return f;
}

void Mailbox::stock_folders_add()
{
    // The loop order fixes the kinds, so the list must be empty beforehand.
    for (int kind = 0; kind < STOCK_FOLDER_COUNT; ++kind) {
        String n = stock_folder_directory_name(kind);
        (void)folder_add(n);
    }
}

bool message_id_form(const String& value)
{
    const int n = value.length;
    // Five characters is the shortest form, "<a@b>".
    if (n < 5 || value.data[0] != '<' || value.data[n - 1] != '>')
        return false;
    int at = -1;
    for (int i = 1; i < n - 1; ++i) {
        const unsigned char c = static_cast<unsigned char>(value.data[i]);
        if (c < 0x21 || c > 0x7E || c == '<' || c == '>')
            return false;
        // Later matches overwrite earlier ones, leaving the last "@". In "<a@b>" at is 2 and n is
        // 5, so both limits hold; "<@ab>" fails the first and "<ab@>" the second.
        if (c == '@')
            at = i;
    }
    // A local part before the last "@" and a domain after it.
    return at > 1 && at < n - 2;
}

bool server_id_form(const String& key, int32_t protocol_in)
{
    const int n = key.length;
    if (n < 1)
        return false;
    if (protocol_in == 1) {
        // Ten digits are the length of 4294967295, and the limit also keeps the 64-bit sum from
        // overflowing. "4294967296" passes here but fails the range test below.
        if (n > 10)
            return false;
        uint64_t v = 0;
        for (int i = 0; i < n; ++i) {
            if (key.data[i] < '0' || key.data[i] > '9')
                return false;
            v = v * 10 + static_cast<uint64_t>(key.data[i] - '0');
        }
        return v >= 1 && v <= 0xFFFFFFFFull;
    }
    if (n > 70)
        return false;
    for (int i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(key.data[i]);
        if (c < 0x21 || c > 0x7E)
            return false;
    }
    return true;
}

template <typename V>
void mail_keys_split(const HashTable<V, String>& both, int server_ids, int32_t protocol_in,
                     HashTable<V, String>& servers, HashTable<V, String>& message_ids)
{
    // Keeps the size passed to init at 1 or more when the source table has no buckets.
    const int size = both.buckets.count > 0 ? both.buckets.count : 1;
    servers.init(size);
    message_ids.init(size);
    int i = 0;
    for (auto* b = both.first_bucket(); b; b = b->next, ++i) {
        if (server_ids >= 0) {
            // The count works by position, so it relies on the table being walked in insertion
            // order. With a count of 2, the keys "17", "18", "<a@b>", "x" give two server ids and
            // one Message-ID, and "x" is dropped.
            if (i < server_ids)
                (void)servers.set(b->key, b->value);
            else if (message_id_form(b->key))
                (void)message_ids.set(b->key, b->value);
            continue;
        }
        // An older file: the key's form decides, and a key in msg-id form
        // is taken for a Message-ID even where it could be a UIDL: at worst
        // its message is downloaded once more and known by its Message-ID.
        if (message_id_form(b->key))
            (void)message_ids.set(b->key, b->value);
        else if (server_id_form(b->key, protocol_in))
            (void)servers.set(b->key, b->value);
    }
}

template <typename V>
HashTable<V, String> mail_keys_join(const HashTable<V, String>& servers, const HashTable<V, String>& message_ids,
                                    int& server_ids)
{
    HashTable<V, String> both;
    both.init(servers.count + message_ids.count + 1);
    for (auto* b = servers.first_bucket(); b; b = b->next)
        (void)both.set(b->key, b->value);
    // Must be read between the two loops: at this point the table holds server ids only, which is
    // the count mail_keys_split needs.
    server_ids = both.count;
    // The find keeps a server id's entry and value from being replaced by a Message-ID with the
    // same text.
    for (auto* b = message_ids.first_bucket(); b; b = b->next)
        if (!both.find(b->key))
            (void)both.set(b->key, b->value);
    return both;
}

// The template bodies are visible in this source only, so other files can link just these value
// types; a further type needs its own instantiation here.
template void mail_keys_split(const HashTable<DateTime, String>&, int, int32_t, HashTable<DateTime, String>&,
                              HashTable<DateTime, String>&);
template void mail_keys_split(const HashTable<int, String>&, int, int32_t, HashTable<int, String>&,
                              HashTable<int, String>&);
template HashTable<DateTime, String> mail_keys_join(const HashTable<DateTime, String>&,
                                                    const HashTable<DateTime, String>&, int&);
template HashTable<int, String> mail_keys_join(const HashTable<int, String>&, const HashTable<int, String>&, int&);

} // namespace ostrel
