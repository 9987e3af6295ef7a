// mailbox.dat: a mailbox's settings in a record store of two records.
//
// Record 0 holds the mailbox's own values in a fixed order (other programs
// and older versions read them by name, but the order is the file's); record
// 3 holds "SortFolders" and one group per top-level folder with that
// folder's own settings. Loading reads by name: a missing entry leaves the
// field as it is (a new mailbox's default), a value of the wrong kind is
// passed over, and counts are cut to what the file can hold.

#include "client/data_folder.h"
#include "client/mailbox.h"
#include "client/mailbox_commands.h"
#include "client/mailbox_folder_set.h"
#include "client/secret_values.h"
#include "core/numbers/kx_number_parse.h"
#include "core/runtime/kx_product.h"
#include "core/string/kx_secure_clear.h"
#include "core/text/kx_charset.h"
#include "core/text/kx_codepage.h"
#include "core/values/kx_var.h"
#include "files/io/kx_file_info.h"
#include "files/ops/kx_backup.h"
#include "files/ops/kx_file_copy.h"
#include "files/ops/kx_file_ops.h"
#include "files/store/kx_globfile.h"

#include <cstdio>
#include <cstring>
#include <mutex>

namespace ostrel {

using namespace kx;

namespace {

void box_to_stderr(const char* title, const char* text) { std::fprintf(stderr, "%s: %s\n", title, text); }

MailboxBoxFn g_error_box = box_to_stderr;

// The version below which template texts were kept in a code page.
constexpr const char* k_utf8_templates_version = "11.2";
constexpr const char* k_version = "21.0";

bool tag_is_integer(const Var& v) { return var_tag_is_integer(v.tag) || var_tag_is_boolean(v.tag); }

// One record's values in either direction. Saving stores through the
// serializer's typed exchanges and goes on after a failed write (the record
// is then not committed, see GlobFile::commit), saying so in ok; loading
// takes only values of a fitting kind, where the serializer would convert
// any kind.
struct Exchange {
    GlobFile& g;
    bool ok = true;

    bool saving() const { return g.saving != 0; }
    void saved(bool written) { ok = written && ok; }
    void put(const char* name, Var& v) { saved(g.value(name, v)); }
    bool get(const char* name, Var& v) { return g.value(name, v); }

    void text(const char* name, String& s)
    {
        Var v;
        if (saving())
            saved(g.exchange_string(name, s));
        else if (get(name, v) && v.tag == VAR_STRING)
            v.move_text_to(s);
    }
    void flag(const char* name, uint8_t& b)
    {
        Var v;
        bool on = b != 0;
        if (saving())
            saved(g.exchange_bool(name, on));
        else if (get(name, v) && tag_is_integer(v))
            b = v.as_bool() ? 1 : 0;
    }
    void integer(const char* name, int32_t& i)
    {
        Var v;
        if (saving())
            saved(g.exchange_int(name, i));
        else if (get(name, v) && tag_is_integer(v))
            i = v.as_int();
    }
    void unsigned_int(const char* name, uint32_t& u)
    {
        Var v;
        if (saving()) {
            v.set_unsigned(u);
            put(name, v);
        } else if (get(name, v) && tag_is_integer(v)) {
            u = v.as_unsigned();
        }
    }
    void real(const char* name, double& d)
    {
        Var v;
        if (saving())
            saved(g.exchange_double(name, d));
        else if (get(name, v) && (tag_is_integer(v) || var_tag_is_rational(v.tag)))
            d = v.as_double();
    }
    void when(const char* name, DateTime& t)
    {
        Var v;
        if (saving()) {
            v.set_datetime(t);
            put(name, v);
        } else if (get(name, v) && (v.tag == VAR_STRING || var_tag_is_date(v.tag))) {
            t = v.as_datetime();
        }
    }
    // A secret: sealed when saved; read in any form it was written in
    // (legacy_plain: it was once kept in the clear). A value that does not
    // read becomes empty. A secret that cannot be sealed is not stored at
    // all: the record fails and the old file stays.
    void secret(const char* name, String& s, bool legacy_plain)
    {
        if (saving()) {
            String stored;
            if (!secret_value_seal(name, s, stored)) {
                ok = false;
                return;
            }
            Var v;
            v.take_string(stored);
            put(name, v);
            return;
        }
        Var v;
        if (!get(name, v) || v.tag != VAR_STRING)
            return;
        (void)secret_value_open(name, v.text, s, legacy_plain);
        secure_clear(v.text);
    }
};

// Template texts of files older than version 11.2 were in a code page.
void template_text_to_utf8(String& text, int codepage)
{
    if (text.length == 0)
        return;
    String wide, utf8;
    if (multibyte_to_wide(text.data, text.length, wide, codepage) &&
        wide_string_to_multibyte(wide, utf8, CP_UTF8_CODEPAGE, nullptr, 0))
        text.take(utf8);
}

void templates_exchange(Mailbox& m, Exchange& x, const String& version)
{
    String key;
    if (x.saving()) {
        int stock = MAILBOX_STOCK_TEMPLATES;
        int custom = m.templates.count - MAILBOX_STOCK_TEMPLATES;
        if (custom < 0)
            custom = 0;
        x.integer("TemplateCustomCount", custom);
        x.integer("TemplateStockCount", stock);
        for (int i = 0; i < m.templates.count; ++i) {
            MailboxTemplate& t = *m.templates.at(i);
            const bool is_stock = i < MAILBOX_STOCK_TEMPLATES;
            const int n = is_stock ? i : i - MAILBOX_STOCK_TEMPLATES;
            const char* kind = is_stock ? "Stock" : "Custom";
            key.format("Template%s%dFlags", kind, n);
            x.unsigned_int(key.data, t.flags);
            key.format("Template%s%dText", kind, n);
            x.text(key.data, t.text);
            key.format("Template%s%dHTML", kind, n);
            x.text(key.data, t.html);
            if (!is_stock) {
                key.format("Template%s%dName", kind, n);
                x.text(key.data, t.name);
            }
        }
        return;
    }
    int stock = MAILBOX_STOCK_TEMPLATES;
    int custom = 0;
    x.integer("TemplateStockCount", stock);
    x.integer("TemplateCustomCount", custom);
    // Files of versions with fewer stock templates: the ones they lack
    // keep their defaults.
    stock = stock < 0 ? 0 : stock > MAILBOX_STOCK_TEMPLATES ? MAILBOX_STOCK_TEMPLATES : stock;
    custom = custom < 0 ? 0 : custom > MAILBOX_CUSTOM_TEMPLATES_MAX ? MAILBOX_CUSTOM_TEMPLATES_MAX : custom;
    m.templates.clear();
    for (int i = 0; i < MAILBOX_STOCK_TEMPLATES + custom; ++i)
        m.templates.add(stock_template_default(i));
    for (int i = 0; i < MAILBOX_STOCK_TEMPLATES + custom; ++i) {
        const bool is_stock = i < MAILBOX_STOCK_TEMPLATES;
        if (is_stock && i >= stock)
            continue;
        MailboxTemplate& t = *m.templates.at(i);
        const int n = is_stock ? i : i - MAILBOX_STOCK_TEMPLATES;
        const char* kind = is_stock ? "Stock" : "Custom";
        key.format("Template%s%dFlags", kind, n);
        x.unsigned_int(key.data, t.flags);
        key.format("Template%s%dText", kind, n);
        x.text(key.data, t.text);
        key.format("Template%s%dHTML", kind, n);
        x.text(key.data, t.html);
        if (!is_stock) {
            key.format("Template%s%dName", kind, n);
            x.text(key.data, t.name);
        }
    }
    if (version.length == 0 || cstr_compare_version(version.data, k_utf8_templates_version) >= 0)
        return;
    uint8_t use_charset = 0;
    String charset;
    x.flag("UseCharset", use_charset);
    x.text("Charset", charset);
    // Without a charset of their own the texts were in the code page of
    // the interface's font: the system's ANSI code page.
    int codepage = use_charset ? charset_codepage(charset.data) : -1;
    if (codepage < 0)
        codepage = ANSI_CODEPAGE;
    for (int i = 0; i < m.templates.count; ++i)
        template_text_to_utf8(m.templates.at(i)->text, codepage);
}

// The downloaded-keys table is kept in every mode. With every message
// deleted on the server at once it still holds the messages a stop left
// there after they were stored (the server is told to delete only once
// they are on the disk, and a POP3 session without QUIT or an IMAP one
// without CLOSE deletes nothing): the next receive knows them and deletes
// them without storing them again.
bool deleted_table_kept(const Mailbox& m) { return m.delete_from_server && m.dfsowdfm; }

// The "Undeleted" entries: the downloaded-keys table, the count of its
// server ids and its UIDVALIDITY when known, as the receive worker holds
// them at this moment.
void undeleted_save(Mailbox& m, Exchange& x)
{
    int servers = 0;
    HashTable<DateTime, String> both;
    uint32_t validity = 0;
    {
        std::lock_guard<std::mutex> hold(m.keys_lock);
        both = mail_keys_join(m.uid_table, m.message_id_table, servers);
        validity = m.uid_table_validity;
    }
    x.ok = x.g.exchange_uid_table(both) && x.ok;
    x.integer("UndeletedServerIDCount", servers);
    if (validity != 0)
        x.unsigned_int("UndeletedUIDValidity", validity);
}

// An entry that undeleted_save writes.
bool undeleted_entry(const String& key)
{
    const char* k = key.data ? key.data : "";
    return std::strcmp(k, "UndeletedCount") == 0 || std::strcmp(k, "UndeletedServerIDCount") == 0 ||
           std::strcmp(k, "UndeletedUIDValidity") == 0 || std::strncmp(k, "Undeleted_key", 13) == 0 ||
           std::strncmp(k, "Undeleted_data", 14) == 0;
}

void record0_exchange(Mailbox& m, Exchange& x)
{
    GlobFile& g = x.g;
    String version = String::from_cstr(k_version);
    x.text("Version", version);
    x.text("Name", m.name);
    x.text("Email", m.email);
    x.text("SigName", m.sig_name);
    x.text("SigFont", m.sig_font);
    x.flag("UseReply", m.use_reply);
    x.text("Reply", m.reply);
    x.flag("AutoDetectIn", m.auto_detect_in);
    x.text("Server", m.server);
    x.integer("Port", m.port);
    x.text("User", m.user);
    x.integer("ProtocolIn", m.protocol_in);
    x.integer("IncomingSSL", m.incoming_tls);
    x.flag("AuthSecure2", m.auth_secure);
    x.flag("ScanUnseen", m.scan_unseen);
    x.flag("AutoDetectOut", m.auto_detect_out);
    x.text("SMTPName", m.smtp_name);
    x.integer("SMTPPort", m.smtp_port);
    x.integer("SMTPAuthType", m.smtp_auth_type);
    x.text("SMTPAuthUser", m.smtp_auth_user);
    x.integer("OutgoingSSL", m.outgoing_tls);
    x.flag("DeleteFromServer", m.delete_from_server);
    x.flag("DFSOWDFM", m.dfsowdfm);
    x.real("DeleteDays", m.delete_days);
    x.integer("MaxDownloads", m.max_downloads);
    x.flag("UsePeriodic", m.use_periodic);
    x.integer("SendDelayMode", m.send_delay_mode);
    x.integer("PeriodOut", m.period_out);
    x.integer("PeriodIn", m.period_in);
    x.flag("CheckAtStartup", m.check_at_startup);
    x.flag("IgnoreReceiveAll", m.ignore_receive_all);
    x.integer("ReadConfirmMode", m.read_confirm_mode);
    x.flag("ExcludeFromSpam", m.exclude_from_spam);
    x.flag("AlwaysRead", m.always_read);
    x.flag("HideFromMailboxesBranch", m.hide_from_branch);
    x.secret("Password", m.password, false);
    x.secret("SMTPAuthPass", m.smtp_auth_pass, false);
    x.secret("MailboxPassword", m.mailbox_password, false);
    uint32_t ek = m.ek;
    x.unsigned_int("EK", ek);
    // A stored 0 is no key number: the mailbox keeps its own.
    if (!x.saving() && ek != 0)
        m.ek = ek;
    x.when("QuarantineTime", m.quarantine_time);
    x.text("StockFolderOrder", m.stock_folder_order);
    templates_exchange(m, x, version);
    if (x.saving()) {
        x.ok = g.exchange_attachments(m.attachments) && x.ok;
    } else {
        Var v;
        if (g.value("Attachments", v) && v.tag == VAR_STRING) {
            v.move_text_to(m.attachments);
            m.attachments.unescape_hex();
        }
    }
    x.flag("AttachmentsMassMailed", m.attachments_mass_mailed);
    x.flag("AttachmentsReply", m.attachments_reply);
    x.flag("Unfurled", m.unfurled);
    // Each table holds server ids first and then Message-IDs; how many
    // are server ids follows it ("UndeletedServerIDCount",
    // "DeletedServerIDCount"), so that readers of the one table still find
    // every key, and a file without the count (written before the kinds
    // were kept apart) is sorted by the keys' forms. Each table's
    // UIDVALIDITY follows, only when it is known: a file without one reads
    // as unknown.
    if (x.saving()) {
        undeleted_save(m, x);
        if (deleted_table_kept(m)) {
            int servers = 0;
            HashTable<int, String> both = mail_keys_join(m.deleted_uids, m.deleted_message_ids, servers);
            x.ok = g.exchange_text_int_table("Deleted", both, 1) && x.ok;
            x.integer("DeletedServerIDCount", servers);
            if (m.deleted_uids_validity != 0)
                x.unsigned_int("DeletedUIDValidity", m.deleted_uids_validity);
        }
    } else {
        {
            HashTable<DateTime, String> both;
            (void)g.exchange_uid_table(both);
            int servers = -1;
            x.integer("UndeletedServerIDCount", servers);
            mail_keys_split(both, servers, m.protocol_in, m.uid_table, m.message_id_table);
        }
        m.uid_table_validity = 0;
        x.unsigned_int("UndeletedUIDValidity", m.uid_table_validity);
        if (deleted_table_kept(m)) {
            HashTable<int, String> both;
            (void)g.exchange_text_int_table("Deleted", both, 1);
            int servers = -1;
            x.integer("DeletedServerIDCount", servers);
            mail_keys_split(both, servers, m.protocol_in, m.deleted_uids, m.deleted_message_ids);
            m.deleted_uids_validity = 0;
            x.unsigned_int("DeletedUIDValidity", m.deleted_uids_validity);
        }
    }
    x.flag("UseEncryption", m.use_encryption);
    x.flag("LockAtStartup", m.lock_at_startup);
    x.flag("SMIME_Used", m.smime_used);
    x.integer("SMIME_Location", m.smime_location);
    x.text("SMIME_Subject", m.smime_subject);
    x.text("SMIME_FP", m.smime_fp);
    x.secret("SMIME_Pwd", m.smime_pwd, true);
    x.flag("DK_Used", m.dk_used);
    x.text("DK_Domain", m.dk_domain);
    x.text("DK_Selector", m.dk_selector);
    x.secret("DK_Key", m.dk_key, false);
    x.flag("DKIM_Used", m.dkim_used);
    x.text("DKIM_Domain", m.dkim_domain);
    x.text("DKIM_Selector", m.dkim_selector);
    x.secret("DKIM_Key", m.dkim_key, false);
}

// The names of the user's top-level folders, in folder order.
void folder_names_save(Mailbox& m, Exchange& x)
{
    Vector<String, false> names;
    for (int i = 0; i < m.folders.count; ++i) {
        const MailboxControl* f = m.folders.at(i);
        if (f->kind >= FOLDER_KIND_USER)
            names.add(f->name);
    }
    x.ok = x.g.exchange_string_vector("FolderNames", names) && x.ok;
}

void folder_names_load(Mailbox& m, GlobFile& g)
{
    Vector<String, false> names;
    (void)g.exchange_string_vector("FolderNames", names);
    // The user's folders come after the six stock folders.
    if (m.folders.count == 0)
        mailbox_stock_folders_create(&m);
    for (int i = 0; i < names.count && m.folders.count < STOCK_FOLDER_COUNT + MAILBOX_USER_FOLDERS_MAX; ++i)
        (void)m.folder_add(*names.at(i));
}

bool settings_save(Mailbox& m, int flags)
{
    std::lock_guard<std::mutex> file_hold(m.settings_file_lock);
    const String path = m.mailbox_settings_path();
    const String folder = m.folder_absolute();
    if (folder.length > 0 && !folder_exists(folder.data))
        (void)create_folders(folder.data);
    GlobFile g;
    // The store is saved whole, as client.dat is: read into memory, its
    // records written there, and put in the file's place at once (written
    // beside it, synced and renamed over it), so that a kill or a full disk
    // in the middle leaves the old file whole.
    bool ok = path.length > 0 && g.open_replacing(path.data) && g.record_select(0);
    if (ok) {
        Exchange x{g};
        record0_exchange(m, x);
        folder_names_save(m, x);
        ok = x.ok && g.commit();
    }
    if (ok && g.record_select(3)) {
        Exchange x{g};
        uint8_t sort = m.sort_folders;
        x.flag("SortFolders", sort);
        for (int i = 0; i < m.folders.count; ++i) {
            MailboxControl* f = m.folders.at(i);
            const char* name = f->name.data ? f->name.data : "";
            x.ok = f->settings_save(g, name) && x.ok;
        }
        ok = x.ok && g.commit();
    } else {
        ok = false;
    }
    // A save that failed leaves the file as it was; the old file goes to
    // the numbered backups first, except on a removable drive.
    if (!ok)
        g.replacing_drop();
    else if (!product_info.portable && path_exists(path.data))
        (void)file_backup(path, String(), 0);
    ok = g.close() && ok;
    if (!ok) {
        m.error_text.format("Failed to save the Mailbox \"%s\" configuration file \"%s\".", m.name.data ? m.name.data : "",
                            path.data ? path.data : "");
        if (!(flags & MAILBOX_SAVE_NO_BOX))
            g_error_box("Error", m.error_text.data);
    }
    return false;
}

// Opens the settings file, asking the user while it cannot be opened: the
// mailbox's folder may have been moved, and the user can point it at the
// new place. False when the user discards the mailbox (or, quiet, at once);
// no file is touched then. was_moved is set when the folder was changed.
bool settings_open(Mailbox& m, GlobFile& g, int flags, FolderMoved& moved, bool& was_moved)
{
    moved.from = m.folder_absolute();
    was_moved = false;
    for (;;) {
        const String path = m.mailbox_settings_path();
        if (path.length > 0 && g.open_record(path.data, true, 0))
            break;
        (void)g.close();
        // A mailbox without a folder has no file to look for.
        if ((flags & MAILBOX_LOAD_QUIET) || path.length == 0)
            return false;
        MailboxUi& ui = mailbox_ui();
        if (!ui.load_error_ask(path))
            return false;
        String entered = m.folder_absolute();
        if (!ui.storage_path_ask(entered))
            continue;
        entered.trim_left();
        entered.trim_right();
        if (entered.length == 0)
            continue;
        m.folder_set(client_absolute_path(entered));
        was_moved = true;
    }
    moved.to = m.folder_absolute();
    return true;
}

bool settings_load(Mailbox& m, int flags)
{
    GlobFile g;
    FolderMoved moved;
    bool was_moved = false;
    if (!settings_open(m, g, flags, moved, was_moved))
        return true;
    // A table cannot hold more entries than the record holds values.
    g.count_limit = g.record.count;
    Exchange x{g};
    record0_exchange(m, x);
    folder_names_load(m, g);
    g.count_limit = SERIALIZER_MAX_COUNT;
    m.sort_folders = 0;
    if (g.record_select(3)) {
        x.flag("SortFolders", m.sort_folders);
        for (int i = 0; i < m.folders.count; ++i) {
            MailboxControl* f = m.folders.at(i);
            if (i == 0)
                f->folder_set(m.folder_absolute());
            const GlobBucket* cell = g.record.find_value(f->name);
            if (cell && cell->type == GLOB_TYPE_GROUP)
                f->settings_load(*cell, was_moved && i > 0 ? &moved : nullptr);
        }
    } else if (m.folders.count > 0) {
        m.folders.at(0)->folder_set(m.folder_absolute());
    }
    (void)g.close();
    return false;
}

// Record 0 of the file at from written into the store at to (a copy of
// the same file) with its "Undeleted" entries replaced by the table's
// present ones, in their place (before "UseEncryption" in a file written
// while the table was not kept, at the end when that is missing too).
bool keys_record_write(Mailbox& m, const char* from, const char* to)
{
    GlobFile old;
    if (!old.open_record(from, true, 0)) {
        (void)old.close();
        return false;
    }
    GlobFile g;
    bool ok = g.open_record(to, false, 0);
    if (ok) {
        Exchange x{g};
        bool written = false;
        for (const GlobRecord::BucketT* b = old.record.first_bucket(); b; b = b->next) {
            const bool ours = undeleted_entry(b->key);
            if (!written && (ours || b->key.equals(String::from_cstr("UseEncryption")))) {
                undeleted_save(m, x);
                written = true;
            }
            if (!ours)
                x.ok = g.cell_write(b->key.data ? b->key.data : "", b->value) && x.ok;
        }
        if (!written)
            undeleted_save(m, x);
        ok = x.ok && g.commit();
    }
    ok = g.close() && ok;
    (void)old.close();
    return ok;
}

} // namespace

bool Mailbox::mailbox_keys_save()
{
    std::lock_guard<std::mutex> file_hold(settings_file_lock);
    const String path = mailbox_settings_path();
    if (path.length == 0 || !path_exists(path.data))
        return true;
    // The work copy has a fixed name: one a stop left behind is written
    // over by the next save.
    String work = path;
    work.append_cstr(".keys");
    String bytes;
    bool ok = file_read_string(path.data, bytes, 0) == 0 && file_write_string(work.data, bytes) == 0;
    ok = ok && keys_record_write(*this, path.data, work.data);
    ok = ok && file_read_string(work.data, bytes, 0) == 0 &&
         file_replace_atomic(path.data, bytes.data, bytes.length) == 0;
    (void)file_remove(work.data, 0);
    return ok;
}

MailboxBoxFn mailbox_error_box_set(MailboxBoxFn fn)
{
    const MailboxBoxFn old = g_error_box;
    g_error_box = fn ? fn : box_to_stderr;
    return old;
}

bool Mailbox::mailbox_settings_exchange(bool loading, int flags)
{
    return loading ? settings_load(*this, flags) : settings_save(*this, flags);
}

} // namespace ostrel
