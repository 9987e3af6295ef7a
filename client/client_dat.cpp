// client.dat (see client_dat.h).

#include "client/client_dat.h"

#include "client/contacts/contact_list_pane.h"
#include "client/contacts/contacts_commands.h"
#include "client/spam_clauses.h"

#include "client/client_settings.h"
#include "client/compose/client_compose_window.h"
#include "client/contacts/address_book.h"
#include "client/data_folder.h"
#include "client/email_client.h"
#include "client/mailbox.h"
#include "client/main_timer.h"
#include "client/secret_values.h"
#include "client/spam_lists.h"
#include "core/runtime/kx_product.h"
#include "core/string/kx_secure_clear.h"
#include "core/values/kx_serializer.h"
#include "core/values/kx_var.h"
#include "files/ops/kx_backup.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_path.h"
#include "system/errors/kx_errors.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

namespace ostrel {

using namespace kx;

namespace {

ClientDat* g_state = nullptr;

void error_to_stderr(const char* text) { std::fprintf(stderr, "Error: %s\n", text); }

void error_show(ClientDat& st, const char* text) { (st.ui.error_show ? st.ui.error_show : error_to_stderr)(text); }

bool text_has_content(const String& s)
{
    for (int i = 0; i < s.length; ++i) {
        const char c = s.data[i];
        if (c != ' ' && c != '\r' && c != '\n' && c != '\t')
            return true;
    }
    return false;
}

bool integer_tag(const Var& v) { return var_tag_is_integer(v.tag) || var_tag_is_boolean(v.tag); }

// A serializer that keeps nothing but a digest (64-bit FNV-1a) of the
// names, groups and values it is given, in their order: what a save would
// write, without writing it.
class DigestSerializer final : public Serializer {
public:
    uint64_t digest = 14695981039346656037ull;

    DigestSerializer() { saving = 1; }
    void bytes(const void* p, size_t n)
    {
        const auto* b = static_cast<const uint8_t*>(p);
        uint64_t h = digest;
        for (size_t i = 0; i < n; ++i)
            h = (h ^ b[i]) * 1099511628211ull;
        digest = h;
    }
    void number(uint64_t v) { bytes(&v, sizeof v); }
    void text(const char* t) { bytes(t ? t : "", (t ? std::strlen(t) : 0) + 1); }
    void text(const String& t)
    {
        number(static_cast<uint64_t>(t.length));
        if (t.length > 0)
            bytes(t.data, static_cast<size_t>(t.length));
    }
    void var(const Var& v)
    {
        number(static_cast<uint64_t>(v.tag));
        if (var_tag_is_string(v.tag)) {
            text(v.text);
        } else if (var_tag_is_rational(v.tag)) {
            uint64_t b = 0;
            std::memcpy(&b, &v.rational, sizeof b);
            number(b);
        } else if (var_tag_is_date(v.tag)) {
            String t;
            v.to_text(t);
            text(t);
        } else {
            number(static_cast<uint64_t>(v.integer));
        }
    }
    bool value(const char* name, Var& v) override
    {
        text(name);
        var(v);
        return true;
    }
    bool begin_group(const char* name) override
    {
        bytes("\x01", 1);
        text(name);
        return true;
    }
    bool end_group() override
    {
        bytes("\x02", 1);
        return true;
    }
};

// Typed values of record 7 in either direction; loading takes only values
// of a fitting kind.
struct Values {
    Serializer& s;
    bool ok = true;

    void flag(const char* name, bool& b)
    {
        Var v;
        if (s.saving)
            ok = s.exchange_bool(name, b) && ok;
        else if (s.value(name, v) && integer_tag(v))
            b = v.as_bool();
    }
    void integer(const char* name, int32_t& i)
    {
        Var v;
        int n = i;
        if (s.saving)
            ok = s.exchange_int(name, n) && ok;
        else if (s.value(name, v) && integer_tag(v))
            i = v.as_int();
    }
    void text(const char* name, String& t)
    {
        Var v;
        if (s.saving)
            ok = s.exchange_string(name, t) && ok;
        else if (s.value(name, v) && v.tag == VAR_STRING)
            v.move_text_to(t);
    }
    void when(const char* name, DateTime& t)
    {
        Var v;
        if (s.saving) {
            v.set_datetime(t);
            ok = s.value(name, v) && ok;
        } else if (s.value(name, v) && (v.tag == VAR_STRING || var_tag_is_date(v.tag))) {
            t = v.as_datetime();
        }
    }
    // Sealed under the user's key; a value kept in the clear by earlier
    // versions still reads. One that cannot be sealed is not stored: the
    // record fails and the old file stays.
    void secret(const char* name, String& plain)
    {
        // A digest takes the value itself: a seal differs at every call.
        if (auto* d = dynamic_cast<DigestSerializer*>(&s)) {
            d->text(name);
            d->text(plain);
            return;
        }
        if (s.saving) {
            String stored;
            if (!secret_value_seal(name, plain, stored)) {
                ok = false;
                return;
            }
            Var v;
            v.take_string(stored);
            ok = s.value(name, v) && ok;
            return;
        }
        Var v;
        if (!s.value(name, v) || v.tag != VAR_STRING)
            return;
        (void)secret_value_open(name, v.text, plain, true);
        secure_clear(v.text);
    }
    // A list of texts: N + "Count", then "%s_key%d" from 0.
    void list(const char* name, Vector<String, false>& items)
    {
        String key = String::from_cstr(name);
        key.append_cstr("Count");
        if (s.saving) {
            int n = items.count;
            ok = s.exchange_int(key.data, n) && ok;
            for (int i = 0; i < items.count; ++i) {
                key.format("%s_key%d", name, i);
                ok = s.exchange_string(key.data, *items.at(i)) && ok;
            }
            return;
        }
        Var v;
        if (!s.value(key.data, v) || !integer_tag(v))
            return;
        int n = v.as_int();
        if (n < 0)
            n = 0;
        if (n > s.count_limit)
            n = s.count_limit;
        items.clear();
        for (int i = 0; i < n; ++i) {
            key.format("%s_key%d", name, i);
            Var e;
            String text;
            if (s.value(key.data, e) && e.tag == VAR_STRING)
                e.move_text_to(text);
            items.add(text);
        }
    }
};

// The bytes of record i as the store holds them (entry count first);
// empty when the record does not load.
String record_bytes_of(GlobFile& g, int i)
{
    String out;
    if (!g.record_select(i))
        return out;
    int n = 0;
    char* p = g.block_read(g.index_slot_read(i), &n);
    if (p && n >= 4)
        out.append_bytes(p, n);
    std::free(p);
    return out;
}

// Writes a record back as it was read.
bool record_bytes_write(GlobFile& g, int i, const String& bytes)
{
    if (bytes.length < 4 || !g.record_select(i))
        return false;
    const auto* b = reinterpret_cast<const uint8_t*>(bytes.data);
    const uint32_t count =
        static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
        static_cast<uint32_t>(b[3]) << 24;
    if (!g.write(bytes.data + 4, bytes.length - 4))
        return false;
    g.entry_count = static_cast<int32_t>(count);
    return g.commit();
}

// Whether a cell read from the file can be written back as it was read.
// The writer takes a name up to its first zero byte: a kept entry whose
// name (or a name inside its group) holds one would be refused, failing
// every later save, or written under another name. Such an entry is not
// kept.
bool cell_writable(const String& name, const GlobBucket& cell)
{
    if (name.length < 1 || std::memchr(name.data, 0, static_cast<size_t>(name.length)))
        return false;
    if (cell.type != GLOB_TYPE_GROUP) {
        // The store writes only the types it knows, and values it holds:
        // a cell it would refuse is not kept, or no save would succeed.
        switch (cell.type) {
        case GLOB_TYPE_TEXT32:
        case GLOB_TYPE_TEXT:
        case GLOB_TYPE_I8:
        case GLOB_TYPE_U8:
        case GLOB_TYPE_I16:
        case GLOB_TYPE_U16:
        case GLOB_TYPE_I32:
        case GLOB_TYPE_F32:
        case GLOB_TYPE_F64:
            return cell.count < 1 || cell.data;
        default:
            return false;
        }
    }
    if (cell.count < 1)
        return true;
    const Array<GlobRecord>* subs = cell.group();
    if (!subs)
        return false;
    for (int i = 0; i < cell.count; ++i)
        for (const GlobRecord::BucketT* b = subs->data[i].first_bucket(); b; b = b->next)
            if (!cell_writable(b->key, b->value))
                return false;
    return true;
}

bool name_listed(const Vector<String, false>& names, const String& name)
{
    for (int i = 0; i < names.count; ++i)
        if (names.at(i)->equals(name))
            return true;
    return false;
}

void record3_names_written(ClientSettings* settings, Vector<String, false>& names)
{
    for (int i = 0; i < COMPOSE_SETTING_COUNT; ++i)
        compose_setting(i).names_add(names);
    if (settings)
        settings->names_add(names);
    else
        names.add(String::from_cstr("Version"));
}

bool record3_exchange(ClientDat& st, GlobFile& g, ClientSettings* settings)
{
    bool ok = compose_settings_exchange(g);
    if (settings) {
        ok = settings->exchange(g, st.version) && ok;
    } else {
        String version = String::from_cstr(CLIENT_SETTINGS_VERSION);
        if (g.saving)
            ok = g.exchange_string("Version", version) && ok;
        else if (g.exchange_string("Version", version))
            st.version = version;
    }
    Vector<String, false> written;
    record3_names_written(settings, written);
    if (g.saving) {
        for (int i = 0; i < st.record3_names.count; ++i) {
            const String& name = *st.record3_names.at(i);
            if (!name_listed(written, name))
                ok = g.cell_write(name.data, *st.record3_cells.at(i)) && ok;
        }
        return ok;
    }
    // The entries no setting reads are kept, in their order.
    st.record3_names.clear();
    st.record3_cells.clear();
    for (auto* b = g.record.first_bucket(); b; b = b->next) {
        if (name_listed(written, b->key) || !cell_writable(b->key, b->value))
            continue;
        st.record3_names.add(b->key);
        st.record3_cells.add(b->value);
    }
    return true;
}

// Record 6: the spam clause table, with the entries it does not read kept
// as they were.
bool record6_exchange(ClientDat& st, GlobFile& g)
{
    SpamClauseTable& table = spam_clause_table();
    if (g.saving) {
        bool ok = table.exchange(g);
        // The view options after the rows: the shown table's own, else
        // those last read.
        table.view_options_take();
        for (auto* b = table.view_options.table.first_bucket(); b; b = b->next) {
            Var v = b->value;
            ok = g.value(b->key.data, v) && ok;
        }
        for (int i = 0; i < st.record6_names.count; ++i)
            ok = g.cell_write(st.record6_names.at(i)->data, *st.record6_cells.at(i)) && ok;
        return ok;
    }
    st.record6_names.clear();
    st.record6_cells.clear();
    table.view_options.table.clear();
    (void)table.exchange(g);
    for (auto* b = g.record.first_bucket(); b; b = b->next) {
        if (SpamClauseTable::entry_name_is(b->key.data) || !cell_writable(b->key, b->value))
            continue;
        if (SpamClauseTable::view_name_is(b->key.data) && b->value.count == 1) {
            Var v;
            glob_bucket_value_get(v, &b->value, 0);
            if (v.tag != VAR_NULL) {
                (void)table.view_options.set(b->key, v);
                continue;
            }
        }
        st.record6_names.add(b->key);
        st.record6_cells.add(b->value);
    }
    table.view_options_give();
    return true;
}

// Loads the file; false when it exists and cannot be read (whole or any
// record it holds).
bool file_load(ClientDat& st, const char* path, ClientSettings* settings, int flags)
{
    st.record3_names.clear();
    st.record3_cells.clear();
    st.record4.clear();
    st.record6_names.clear();
    st.record6_cells.clear();
    GlobFile g;
    if (!g.open(path, true))
        return !path_exists(path);
    bool whole = true;
    // A record the store names must load; a missing one keeps defaults.
    auto present = [&g](int i) { return i < g.slots && g.index_slot_read(i) > 0; };
    if (g.record_select(3)) {
        g.count_limit = g.record.count;
        (void)record3_exchange(st, g, settings);
        g.count_limit = SERIALIZER_MAX_COUNT;
    } else if (present(3)) {
        whole = false;
    }
    if (g.record_select(6)) {
        g.count_limit = g.record.count;
        (void)record6_exchange(st, g);
        g.count_limit = SERIALIZER_MAX_COUNT;
    } else if (present(6)) {
        whole = false;
    }
    st.record4 = record_bytes_of(g, 4);
    whole = whole && !(st.record4.length == 0 && present(4));
    if (g.record_select(0)) {
        g.count_limit = g.record.count;
        inbox_list_exchange(nullptr, g, flags);
        g.count_limit = SERIALIZER_MAX_COUNT;
    } else if (present(0)) {
        whole = false;
    }
    if (g.record_select(7)) {
        g.count_limit = g.record.count;
        (void)client_values_exchange(st.values, g);
        g.count_limit = SERIALIZER_MAX_COUNT;
    } else if (present(7)) {
        whole = false;
    }
    (void)g.close();
    return whole;
}

bool file_save(ClientDat& st, const char* path, ClientSettings* settings, int flags)
{
    list_cut_at_random(st.values.redirections, REDIRECTIONS_MAX);
    // The store is saved whole: read into memory, its records written
    // there, and the result put in the file's place at once (written
    // beside it, synced and renamed over it), so that the old file stays
    // whole until the new one is, and a save that fails leaves it as it
    // was.
    const bool whole = !(flags & CLIENT_DAT_IN_PLACE);
    GlobFile g;
    bool ok;
    if (whole) {
        ok = g.open_replacing(path);
    } else {
        g.backups = 1;
        ok = g.open(path, false);
    }
    if (ok) {
        ok = g.record_select(3) && record3_exchange(st, g, settings) && g.commit();
        ok = ok && g.record_select(6) && record6_exchange(st, g) && g.commit();
        if (ok) {
            ok = g.record_select(0);
            if (ok) {
                inbox_list_exchange(nullptr, g, flags);
                ok = g.commit();
            }
        }
        ok = ok && g.record_select(7) && client_values_exchange(st.values, g) && g.commit();
        if (ok && st.record4.length > 0)
            ok = record_bytes_write(g, 4, st.record4);
    }
    if (whole) {
        if (!ok)
            g.replacing_drop();
        else if (!product_info.portable && path_exists(path))
            (void)file_backup(String::from_cstr(path), String(), 0);
    }
    ok = g.close() && ok;
    return ok;
}

} // namespace

ClientDat& client_dat()
{
    if (!g_state)
        g_state = new ClientDat();
    return *g_state;
}

void client_dat_reset()
{
    delete g_state;
    g_state = nullptr;
}

bool redirection_add(ClientValues& values, const String& address)
{
    for (int i = 0; i < values.redirections.count; ++i)
        if (values.redirections.at(i)->equals(address))
            return false;
    values.redirections.add(address);
    return true;
}

void list_cut_at_random(Vector<String, false>& list, int max)
{
    if (list.count <= max)
        return;
    std::random_device seed;
    std::mt19937 random(seed());
    while (list.count > max) {
        std::uniform_int_distribution<int> pick(0, list.count - 1);
        (void)list.remove(pick(random));
    }
}

String client_dat_newest_backup(const char* path)
{
    String name;
    if (!path || !*path)
        return name;
    for (int i = 1; i <= 25; ++i) {
        name.format("%s.bk%d", path, i);
        if (path_exists(name.data))
            return name;
    }
    name.clear();
    return name;
}

bool mailbox_from_folder_load(Mailbox* mailbox, const String& folder, int flags)
{
    mailbox->folder_set(folder);
    return mailbox->mailbox_settings_exchange(true, (flags & CLIENT_DAT_QUIET) ? MAILBOX_LOAD_QUIET : 0);
}

void inbox_list_exchange(void* window, Serializer& s, int flags)
{
    (void)window;
    EmailClient& client = email_client();
    String key;
    if (s.saving) {
        int n = client.mailboxes.count;
        (void)s.exchange_int("NumInboxes", n);
        for (int i = 0; i < client.mailboxes.count; ++i) {
            Mailbox* m = client.mailboxes.at(i);
            key.format("Inbox%d", i + 1);
            String folder = client_relative_path(m->folder_absolute());
            (void)s.exchange_string(key.data, folder);
            if (!(flags & CLIENT_DAT_LIST_ONLY))
                (void)m->mailbox_settings_exchange(false, (flags & CLIENT_DAT_QUIET) ? MAILBOX_SAVE_NO_BOX : 0);
        }
        return;
    }
    while (client.mailboxes.count > 0)
        client.mailbox_remove_at(client.mailboxes.count - 1);
    Var v;
    if (!s.value("NumInboxes", v) || !integer_tag(v))
        return;
    int n = v.as_int();
    if (n > s.count_limit)
        n = s.count_limit;
    for (int i = 1; i <= n; ++i) {
        key.format("Inbox%d", i);
        Var e;
        if (!s.value(key.data, e) || e.tag != VAR_STRING || !text_has_content(e.text))
            continue;
        Mailbox* m = client.mailboxes.add(static_cast<const Mailbox*>(nullptr));
        if (!m)
            continue;
        if (mailbox_from_folder_load(m, e.text, flags))
            client.mailbox_remove_at(client.mailbox_index(m));
    }
}

bool client_values_exchange(ClientValues& values, Serializer& s)
{
    Values x{s};
    x.flag("RedirectDelete", values.redirect_delete);
    x.flag("RedirectUpdateDate", values.redirect_update_date);
    x.list("Redirections2", values.redirections);
    x.list("TestSendList", values.test_send_list);
    x.text("SettingsExportFP", values.settings_export_fp);
    x.text("SettingsImportFP", values.settings_import_fp);
    x.text("ClauseSearchText", values.clause_search_text);
    x.when("ReminderDate", values.reminder_date);
    x.integer("SearchMode", values.search_mode);
    x.flag("EmptyToTrash", values.empty_to_trash);
    x.flag("ResendKeepDate", values.resend_keep_date);
    x.flag("MoveFollow", values.move_follow);
    x.text("OpenEmailFP", values.open_email_fp);
    x.flag("LastRCR", values.last_rcr);
    x.flag("LastDSN", values.last_dsn);
    x.integer("ESEM", values.esem);
    x.integer("FolderViewerType", values.folder_viewer_type);
    x.integer("Layout", values.layout);
    x.flag("ShowHeaders", values.show_headers);
    x.flag("imp_ProfileUsed", values.imp_profile_used);
    x.text("imp_ProfileName", values.imp_profile_name);
    x.secret("imp_ProfilePassword", values.imp_profile_password);
    x.flag("imp_MsgStoreUsed", values.imp_msg_store_used);
    x.text("imp_MsgStore", values.imp_msg_store);
    x.text("imp_Folder", values.imp_folder);
    if (values.has_mailboxes_branch)
        x.flag("SortMailboxes", values.sort_mailboxes);
    // The address book's paths, merge mode, find texts and splitter.
    x.ok = contacts_settings_exchange(s) && x.ok;
    return x.ok;
}

bool client_settings_file_exchange(bool load, int flags, const char* path, ClientSettings* settings)
{
    ClientDat& st = client_dat();
    if (!path || !text_has_content(String::from_cstr(path)))
        return false;
    if (load) {
        st.loaded_from = String::from_cstr(path);
        st.unreadable = false;
        st.replace_confirmed = false;
        if (file_load(st, path, settings, flags))
            return true;
        st.unreadable = true;
        String text;
        text.format("The global settings file \"%s\" cannot be read.  It is kept as it is and is not saved over "
                    "unless you agree.",
                    path);
        if (!(flags & CLIENT_DAT_QUIET))
            error_show(st, text.data);
        const String backup = client_dat_newest_backup(path);
        if (backup.length > 0 && st.ui.backup_offer && st.ui.backup_offer(path, backup.data)) {
            if (file_load(st, backup.data, settings, flags)) {
                // The damaged file goes to the backups at the next save.
                st.unreadable = false;
                st.loaded_from = backup;
                return true;
            }
        }
        return false;
    }
    if (st.unreadable && !st.replace_confirmed) {
        if (!st.ui.replace_confirm || !st.ui.replace_confirm(path))
            return false;
        st.replace_confirmed = true;
    }
    if (!file_save(st, path, settings, flags))
        return false;
    st.unreadable = false;
    return true;
}

bool client_settings_exchange(bool load, int flags)
{
    EmailClient& client = email_client();
    const String path = client_settings_path();
    if (load && path.length > 0)
        client.first_run = path_exists(path.data) ? 0 : 1;
    ClientDat& st = client_dat();
    const bool ok = client_settings_file_exchange(load, flags, path.data, client.settings);
    // A new user starts with the factory curses; without the file the list
    // stays empty.
    if (load && client.first_run && client.settings)
        (void)curses_load_default(CURSES_LOAD_QUIET);
    if (!load && !ok && !(flags & CLIENT_DAT_QUIET)) {
        String text = String::from_cstr("Failed to save global settings.\r\n\r\n");
        text.append(last_error_text());
        error_show(st, text.data);
    }
    // What was read, or written whole, is what the file holds: the saves
    // of changes start from it.
    if (load || ok) {
        st.settings_watch.settled(client_settings_digest());
        if (!load && !(flags & CLIENT_DAT_LIST_ONLY)) {
            st.mailboxes_changed.clear();
            st.mailboxes_watch.pending = false;
        }
    }
    if (load || !(flags & CLIENT_DAT_QUIET))
        (void)address_book_exchange(load);
    else if (st.address_book && !st.address_book_unreadable && st.address_book->save_own())
        st.book_watch.settled(address_book_digest());
    return ok;
}

bool address_book_exchange(bool reload)
{
    ClientDat& st = client_dat();
    AddressBook* book = st.address_book;
    if (!book)
        return false;
    ContactListPane* pane = contact_list_pane();
    if (reload) {
        // A file that is there but cannot be read (damaged, or sealed with
        // another user's key) is kept: the empty book must not replace the
        // contacts at the next save.
        const bool there = book->contacts_path.length > 0 && path_exists(book->contacts_path.data);
        const bool read = there && book->load_own();
        st.address_book_unreadable = there && !read;
        // The list shows the contacts read (its entries held indices into
        // the store as it was).
        if (pane && &pane->model.book() == book)
            pane->list_fill();
        st.book_watch.settled(address_book_digest());
        return read || !there;
    }
    if (st.address_book_unreadable)
        return false;
    // The contact being edited reaches the store before it is written.
    if (pane && &pane->model.book() == book)
        pane->list_select(pane->list.selected_index_get());
    if (book->save_own()) {
        st.book_watch.settled(address_book_digest());
        return true;
    }
    String text = String::from_cstr("Failed to save the address book:\r\n");
    text.append_cstr(book->contacts_path.data ? book->contacts_path.data : "");
    text.append_cstr("\r\n\r\nPlease check the directory's security settings.");
    error_show(st, text.data);
    return false;
}

} // namespace ostrel

namespace ostrel {
kx::String client_dat_record_read(kx::GlobFile& g, int i) { return record_bytes_of(g, i); }
} // namespace ostrel

namespace ostrel {

// --- Saves shortly after a change ---

void ChangeWatch::look(uint64_t digest, uint32_t now)
{
    if (!known) {
        settled(digest);
        return;
    }
    if (digest == seen)
        return;
    seen = digest;
    if (digest == saved) {
        pending = false;
        return;
    }
    mark(now);
}

void ChangeWatch::mark(uint32_t now)
{
    if (!pending)
        first = now;
    pending = true;
    last = now;
}

void ChangeWatch::settled(uint64_t digest)
{
    known = true;
    saved = seen = digest;
    pending = false;
    failure_told = false;
}

bool ChangeWatch::due(uint32_t now) const
{
    return pending && (tick_elapsed(now, last, CHANGES_SAVE_QUIET_MS) || tick_elapsed(now, first, CHANGES_SAVE_LONGEST_MS));
}

uint64_t client_settings_digest()
{
    ClientDat& st = client_dat();
    EmailClient& c = email_client();
    DigestSerializer d;
    // Record 3: the compose window's values, the settings, the entries
    // kept as read.
    (void)compose_settings_exchange(d);
    if (c.settings) {
        String version;
        (void)c.settings->exchange(d, version);
    }
    d.number(static_cast<uint64_t>(st.record3_names.count));
    // Record 6: the clause table's rows and view options.
    SpamClauseTable& table = spam_clause_table();
    (void)table.exchange(d);
    table.view_options_take();
    for (auto* b = table.view_options.table.first_bucket(); b; b = b->next) {
        Var v = b->value;
        (void)d.value(b->key.data, v);
    }
    d.number(static_cast<uint64_t>(st.record6_names.count));
    // Record 0: the mailboxes' folders, in their order.
    d.number(static_cast<uint64_t>(c.mailboxes.count));
    for (int i = 0; i < c.mailboxes.count; ++i)
        d.text(client_relative_path(c.mailboxes.at(i)->folder_absolute()));
    // Record 7.
    (void)client_values_exchange(st.values, d);
    return d.digest;
}

void changes_baseline()
{
    ClientDat& st = client_dat();
    if (!st.settings_watch.pending)
        st.settings_watch.settled(client_settings_digest());
    if (!st.book_watch.pending)
        st.book_watch.settled(address_book_digest());
}

uint64_t address_book_digest()
{
    ClientDat& st = client_dat();
    const AddressBook* book = st.address_book;
    if (!book)
        return 0;
    DigestSerializer d;
    d.number(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(book)));
    d.number(book->revision);
    d.number(static_cast<uint64_t>(book->count));
    if (ContactListPane* pane = contact_list_pane(); pane && &pane->model.book() == book)
        d.number(pane->editor_unstored_digest());
    return d.digest;
}

void mailbox_settings_changed(Mailbox* mailbox)
{
    if (!mailbox)
        return;
    ClientDat& st = client_dat();
    bool listed = false;
    for (Mailbox* m : st.mailboxes_changed)
        listed = listed || m == mailbox;
    if (!listed)
        st.mailboxes_changed.push_back(mailbox);
    st.mailboxes_watch.mark(client_ui().now());
}

bool client_settings_changes_save(String& failure)
{
    ClientDat& st = client_dat();
    failure.clear();
    // A file that could not be read waits for the user's word, which only
    // a save the user sees asks for.
    if (st.unreadable && !st.replace_confirmed)
        return true;
    const String path = client_settings_path();
    if (path.length == 0)
        return true;
    if (!client_settings_file_exchange(false, CLIENT_DAT_QUIET | CLIENT_DAT_LIST_ONLY, path.data,
                                       email_client().settings)) {
        failure = String::from_cstr("Failed to save global settings.\r\n\r\n");
        failure.append(last_error_text());
        return false;
    }
    st.settings_watch.settled(client_settings_digest());
    return true;
}

bool address_book_changes_save(String& failure)
{
    ClientDat& st = client_dat();
    failure.clear();
    AddressBook* book = st.address_book;
    // A locked book is left as it is until its password is given; one
    // whose file could not be read is never written over.
    if (!book || st.address_book_unreadable || (book->has_password() && !book->unlocked))
        return true;
    if (ContactListPane* pane = contact_list_pane(); pane && &pane->model.book() == book)
        pane->editor_store();
    if (!book->save_own()) {
        failure = String::from_cstr("Failed to save the address book:\r\n");
        failure.append_cstr(book->contacts_path.data ? book->contacts_path.data : "");
        failure.append_cstr("\r\n\r\nPlease check the directory's security settings.");
        return false;
    }
    st.book_watch.settled(address_book_digest());
    return true;
}

bool mailbox_changes_save(Mailbox* mailbox, String& failure)
{
    failure.clear();
    // The save names its failure in the mailbox's error text, which holds
    // the last receive or send report otherwise: kept unless this fails.
    String before = mailbox->error_text;
    mailbox->error_text.clear();
    (void)mailbox->mailbox_settings_exchange(false, MAILBOX_SAVE_NO_BOX);
    if (mailbox->error_text.length > 0) {
        failure = mailbox->error_text;
        return false;
    }
    mailbox->error_text.take(before);
    return true;
}

} // namespace ostrel
