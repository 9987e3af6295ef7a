#include "files/ops/kx_file_copy.h"

#include "core/text/kx_codepage.h"
#include "core/string/kx_cstr.h"
#include "files/io/kx_file.h"
#include "files/io/kx_file_info.h"
#include "files/io/kx_file_location.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_narrow_path.h"
#include "files/paths/kx_path.h"
#include "files/io/kx_temp_file.h"
#include "platform/runtime/pf_error.h"
#include "platform/fs/pf_move.h"
#include "platform/fs/pf_path.h"
#include "platform/fs/pf_pending.h"
#include "platform/text/pf_text.h"
#include "platform/time/pf_time.h"
#include "platform/fs/pf_trash.h"

#include <cstring>

namespace kx {

namespace {

const char16_t* wz(const String& s) { return s.length > 0 ? s.data_w() : u""; }

bool blank_w(const char16_t* s) { return wcstr_is_blank(s); }

String wide_of(const char16_t* s)
{
    String out;
    if (s)
        out.set_w(s, KX_ALL);
    return out;
}

String wide_from_path(const char* path)
{
    String narrow;
    narrow.set(path, KX_ALL);
    String wide;
    path_to_wide(narrow, wide, 0);
    return wide;
}

String wide_from_path(const String& path)
{
    String wide;
    path_to_wide(path, wide, 0);
    return wide;
}

// The UTF-8 system name of a UTF-16 path.
String native_of(const char16_t* path) { return file_native_name(wide_of(path)); }

const char* cz(const String& s) { return s.data ? s.data : ""; }

// The system's sentence for an error code as UTF-16, without trailing
// blanks.
String error_text_w(uint32_t code)
{
    String out;
    char utf8[1024];
    const size_t n = pf_error_text(code, utf8, sizeof utf8);
    if (n == 0)
        return out;
    char16_t units[1024];
    size_t k = pf_utf8_to_utf16(utf8, n, units, sizeof units / sizeof units[0]);
    while (k > 0 && (units[k - 1] == u' ' || units[k - 1] == u'\t' || units[k - 1] == u'\r' || units[k - 1] == u'\n'))
        --k;
    out.set_w(units, static_cast<int>(k));
    return out;
}

// The same in the ANSI code page ('?' for what it cannot hold).
String error_text(uint32_t code)
{
    String text = error_text_w(code);
    wide_string_to_multibyte_in_place(text, CP_ANSI_CODEPAGE, nullptr, 0);
    return text;
}

void append_wide(String& out, const String& wide) { out.append(wide); }

// A name from a list: blanks, enclosing double quotes, blanks.
String clean_name(const String& name)
{
    String clean = name;
    clean.trim_unquote();
    return clean;
}

// Schedules the deletion of path for the next start.
bool schedule_removal(const char16_t* path)
{
    const String native = native_of(path);
    return pf_pending_add(cz(native), nullptr);
}

} // namespace

// --- Copying ---

bool copy_file_w(const char16_t* source, int flags, String target)
{
    if (blank_w(source) || blank_w(wz(target))) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    pf_last_error_set(PF_ERROR_SUCCESS);
    const String source_w = wide_of(source);
    if (flags & COPY_INTO_FOLDER)
        target = path_join_w(target, path_filename_w(source_w));
    if (flags & COPY_UNIQUE_TARGET)
        path_make_unique_w(target);
    if ((flags & COPY_ONLY_ONTO_EMPTY) && file_size_w(target.data_w()) > 0)
        return false;
    if (flags & COPY_CREATE_FOLDERS) {
        // A missing folder makes the copy fail, which is the report.
        (void)create_parent_folders_w(target.data_w());
    }
    const String from = file_native_name(source_w);
    const String to = file_native_name(target);
    for (int attempt = 1; attempt <= 10; ++attempt) {
        if (pf_file_copy(cz(from), cz(to), (flags & COPY_FAIL_IF_EXISTS) != 0)) {
            // The permission bits travel with every copy, which is all of
            // a file's security that this system keeps (flag 0x80).
            if (flags & COPY_CREATION_TIME) {
                // The copy is made; the creation time cannot be set here anyway.
                (void)file_times_copy_w(source, target.data_w(), 5);
            }
            return true;
        }
        if (!(flags & COPY_RETRY) || attempt == 10)
            return false;
        pf_sleep_ms(100);
    }
    return false;
}

bool copy_file(const char* source, const char* target, int flags)
{
    const String source_w = wide_from_path(source);
    return copy_file_w(wz(source_w), flags, wide_from_path(target));
}

bool copy_file_to_temp_w(const char16_t* source, String& folder)
{
    File in;
    if (in.open_w(source, FILE_OPEN_EXISTING | FILE_NO_WRITE | FILE_SHARE_READ, FILE_ATTRIBUTE_NORMAL_VALUE) != 0)
        return false;
    if (folder.length == 0)
        folder = path_parent_w(wide_of(source));
    if (folder.length == 0)
        folder = temp_folder_w();
    File out;
    const int code = out.open_w(wz(folder), FILE_LOCATION_IN_FOLDER, FILE_ATTRIBUTE_NORMAL_VALUE);
    folder.clear();
    if (code != 0)
        return false;
    if (!in.copy_to(out)) {
        // A partial copy is of no use to anyone; the copy has failed
        // whether or not it can be deleted.
        (void)out.close_and_delete();
        return false;
    }
    const String copy = out.path_w;
    if (!out.close()) {
        (void)file_remove_w(wz(copy), 0); // as above
        return false;
    }
    folder = copy;
    return true;
}

// --- Moving ---

bool move_file_w(const char16_t* source, int flags, String target)
{
    if (blank_w(source) || blank_w(wz(target))) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    if (!path_exists_w(source)) {
        pf_last_error_set(PF_ERROR_FILE_NOT_FOUND);
        return false;
    }
    const String source_w = wide_of(source);
    if (target.equals_w(source_w))
        return true;
    if (flags & MOVE_INTO_FOLDER)
        target = path_join_w(target, path_filename_w(source_w));
    if (flags & MOVE_RELATIVE_TO_SOURCE)
        path_make_absolute_w(target, path_parent_w(source_w));
    if ((flags & MOVE_REFUSE_READ_ONLY) && file_is_read_only_w(target.data_w())) {
        pf_last_error_set(PF_ERROR_ACCESS_DENIED);
        return false;
    }
    // Whether the target is the source is the file system's answer (device
    // and inode). A target that differs from the source only in letter case
    // is a distinct name here: the move is a plain rename that replaces
    // nothing, so a second file of that name is never lost.
    const bool same_file = path_same_file_w(target, source_w);
    const bool case_only = target.equals_i_w(source_w);
    // One file under a name in another letter case (a file system that
    // ignores case): a plain rename changes the case. A second link to the
    // same file under another name is never replaced.
    bool replace = same_file && case_only;
    if (!same_file) {
        const bool exists = path_exists_w(target.data_w());
        if ((flags & MOVE_TARGET_MUST_EXIST) && !exists) {
            pf_last_error_set(PF_ERROR_FILE_NOT_FOUND);
            return false;
        }
        if ((flags & MOVE_TARGET_MUST_NOT_EXIST) && exists) {
            pf_last_error_set(PF_ERROR_FILE_EXISTS);
            return false;
        }
        // An existing target is replaced in the same rename that moves the
        // source, so no moment passes without a file at the target; a
        // read-only target is replaced as well.
        replace = !case_only && !(flags & (MOVE_TARGET_MUST_NOT_EXIST | MOVE_AT_RESTART));
    }
    if (flags & MOVE_CREATE_FOLDERS) {
        // A missing folder makes the move fail, which is the report.
        (void)create_parent_folders_w(target.data_w());
    }
    const String from = file_native_name(source_w);
    const String to = file_native_name(target);
    if (same_file && from.equals(to))
        return true; // the same name written with the other separator
    if (flags & MOVE_AT_RESTART) {
        if (!pf_pending_add(cz(from), cz(to)))
            return false;
        pf_last_error_set(PF_ERROR_BUSY);
        return true;
    }
    return pf_file_move(cz(from), cz(to), replace);
}

bool move_file(const char* source, int flags, String target)
{
    const String source_w = wide_from_path(source);
    return move_file_w(wz(source_w), flags, wide_from_path(target));
}

bool move_file_to_free_name(String& file, const char* wanted)
{
    String wanted_path;
    wanted_path.set(wanted, KX_ALL);
    const String folder = path_parent(wanted_path);
    String name = path_filename_no_extension(wanted_path);
    const String extension = path_extension_dot(wanted_path);
    for (int attempt = 0; attempt <= 10000; ++attempt) {
        String leaf = name;
        leaf.append(extension);
        const String candidate = path_join(folder, leaf);
        if (move_file(cz(file), MOVE_TARGET_MUST_NOT_EXIST, candidate)) {
            file = candidate;
            return true;
        }
        name.add_to_trailing_number(1, 1, false);
    }
    return false;
}

// --- Deleting ---

bool file_remove_w(const char16_t* path, int flags)
{
    for (;;) {
        if (wcstr_is_empty(path)) {
            pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
            return false;
        }
        if ((flags & REMOVE_ONLY_EMPTY) && file_size_w(path) != 0)
            return false;
        const uint32_t attributes = file_attributes_w(path);
        // Never through a link: a link's target keeps its attributes.
        if (!(flags & REMOVE_KEEP_READ_ONLY) && attributes != PF_ATTR_INVALID && !(attributes & PF_ATTR_REPARSE_POINT)) {
            // A read-only file that stays so makes the deletion fail, which is the report.
            (void)file_read_only_clear_w(path);
        }
        if (flags & REMOVE_AT_RESTART)
            return schedule_removal(path);
        const String native = native_of(path);
        if (flags & REMOVE_TO_RECYCLE_BIN)
            return pf_trash_put(cz(native));
        if (pf_file_remove(cz(native)))
            return true;
        const uint32_t err = pf_last_error();
        const bool missing = err == PF_ERROR_FILE_NOT_FOUND || err == PF_ERROR_PATH_NOT_FOUND;
        if ((flags & REMOVE_MISSING_IS_DONE) && missing)
            return true;
        if (!(flags & REMOVE_AT_RESTART_ON_FAILURE) || missing)
            return false;
        flags |= REMOVE_AT_RESTART;
    }
}

bool file_remove(const char* path, int flags)
{
    const String path_w = wide_from_path(path);
    return file_remove_w(wz(path_w), flags);
}

// --- Moves and deletions at the next start ---

bool rename_at_restart_ini(const char* target, const char* source)
{
    pf_last_error_set(PF_ERROR_SUCCESS);
    if (cstr_is_blank(target) || cstr_is_blank(source))
        return false;
    // Entries go to the one list of operations for the next start, whose
    // writer escapes every path and appends under a lock; a target "NUL"
    // is a deletion.
    const String from = file_native_name(wide_from_path(source));
    if (from.length == 0)
        return false;
    String target_text;
    target_text.set(target, KX_ALL);
    if (target_text.equals_cstr_i("NUL"))
        return pf_pending_add(from.data, nullptr);
    const String to = file_native_name(wide_from_path(target));
    return to.length > 0 && pf_pending_add(from.data, to.data);
}

int file_operations_replay_pending()
{
    const int done = pf_pending_replay();
    return done < 0 ? 0 : done;
}

// --- Safe replacement ---

bool file_replace_w(const char16_t* old_file, const char16_t* new_file, String* failure)
{
    if (wcstr_is_empty(old_file)) {
        if (failure)
            append_wide(*failure, wide_of(u"No old file was specified."));
        return false;
    }
    if (wcstr_is_empty(new_file)) {
        if (failure)
            append_wide(*failure, wide_of(u"No new file was specified."));
        return false;
    }
    String backup;
    if (path_exists_w(old_file)) {
        String folder = path_parent_w(wide_of(old_file));
        if (blank_w(wz(folder)))
            folder = current_folder_w();
        if (folder.starts_with_cstr_i_w(u"a:") || folder.starts_with_cstr_i_w(u"b:"))
            folder = temp_folder_w();
        backup = temp_file_name_w(wz(folder), u"", 1);
        if (backup.length == 0) {
            if (copy_file_w(new_file, 0, wide_of(old_file))) {
                // The content is in place; a new file that stays is a copy of it.
                (void)file_remove_w(new_file, 0);
                return true;
            }
            if (failure)
                failure->append_format_w(u"Unable to replace the file \"%s\".\r\n%s\r\n", old_file,
                                         wz(error_text_w(pf_last_error())));
            return false;
        }
        if (!copy_file_w(old_file, 0, backup)) {
            const uint32_t e = pf_last_error();
            // The backup is not wanted: one that cannot go now goes at the next start.
            (void)file_remove_w(backup.data_w(), REMOVE_AT_RESTART_ON_FAILURE);
            if (e != PF_ERROR_FILE_NOT_FOUND) {
                if (failure)
                    failure->append_format_w(u"Failed to backup the original file \"%s\" to \"%s\".\r\n%s\r\n",
                                             old_file, backup.data_w(), wz(error_text_w(e)));
                pf_last_error_set(e);
                return false;
            }
            // The old file went away meanwhile: nothing to keep.
            backup.clear();
        }
    }
    if (move_file_w(new_file, 0, wide_of(old_file))) {
        if (backup.length > 0) {
            // The new content is in place; a backup that cannot go now goes at the next start.
            (void)file_remove_w(backup.data_w(), REMOVE_AT_RESTART_ON_FAILURE);
        }
        return true;
    }
    uint32_t e = pf_last_error();
    String reason = error_text_w(e);
    if (e == PF_ERROR_ACCESS_DENIED && file_is_read_only_w(old_file))
        reason = wide_of(u"the read-only attribute is set.");
    if (e == PF_ERROR_ALREADY_EXISTS) {
        // A second attempt by copying, whether or not a text was asked for.
        if (copy_file_w(new_file, 0, wide_of(old_file))) {
            // The content is in place; a new file that stays is a copy of it.
            (void)file_remove_w(new_file, 0);
            if (backup.length > 0) {
                // The content is in place; a backup that stays is a copy of the old.
                (void)file_remove_w(backup.data_w(), 0);
            }
            return true;
        }
        e = PF_ERROR_ALREADY_EXISTS;
    }
    if (failure)
        failure->append_format_w(u"Failed to replace file \"%s\", code %d: %s\r\n", old_file, static_cast<int>(e),
                                 wz(reason));
    if (backup.length > 0 && !move_file_w(backup.data_w(), 0, wide_of(old_file))) {
        // The old file stays in place when the backup cannot move back; the backup goes.
        (void)file_remove_w(backup.data_w(), REMOVE_AT_RESTART_ON_FAILURE);
    }
    pf_last_error_set(e);
    return false;
}

bool file_replace(const char* old_file, const char* new_file, String* failure)
{
    const String old_w = wide_from_path(old_file);
    const String new_w = wide_from_path(new_file);
    String text;
    const bool ok = file_replace_w(wz(old_w), wz(new_w), failure ? &text : nullptr);
    if (failure && text.length > 0) {
        const uint32_t e = pf_last_error();
        wide_string_to_multibyte_in_place(text, CP_ANSI_CODEPAGE, nullptr, 0);
        failure->append(text);
        pf_last_error_set(e);
    }
    return ok;
}

bool file_write_string_safe(const char* path, const String& data, String* failure)
{
    // The one atomic replacement: the data goes to a new file beside the
    // target, synced and renamed over it. When that cannot be done the
    // old file stays as it was; nothing is written in its place instead.
    if (file_replace_atomic(path, data.data, data.length) == 0)
        return true;
    const uint32_t e = pf_last_error();
    if (failure) {
        String reason = error_text(e);
        const String path_w = wide_from_path(path);
        if (e == PF_ERROR_ACCESS_DENIED && path_w.length > 0 && file_is_read_only_w(path_w.data_w()))
            reason.set("the read-only attribute is set.", KX_ALL);
        failure->append_format("Failed to replace file \"%s\", code %d: %s\r\n", path ? path : "",
                               static_cast<int>(e), cz(reason));
    }
    pf_last_error_set(e);
    return false;
}

// --- Wiping ---

int file_wipe_w(const char16_t* path)
{
    File f;
    const int code = f.open_w(path, FILE_OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL_VALUE);
    if (code != 0)
        return code;
    bool verified = true;
    bool synced = true; // each pass reached the disk
    const int64_t size = f.size64();
    if (size > 0) {
        constexpr int k_piece = 4096;
        // The random bytes come from a generator of our own, seeded from the
        // tick count, so the program's shared generator is left untouched.
        uint64_t state = 0x9E3779B97F4A7C15ull ^ pf_tick_count();
        unsigned char noise[k_piece];
        for (int i = 0; i < k_piece; i += 8) {
            state ^= state >> 12;
            state ^= state << 25;
            state ^= state >> 27;
            const uint64_t r = state * 0x2545F4914F6CDD1Dull;
            std::memcpy(noise + i, &r, 8);
        }
        unsigned char zeros[k_piece] = {};
        for (int pass = 0; pass < 2; ++pass) {
            const unsigned char* block = pass == 0 ? noise : zeros;
            bool written = f.seek_to(0);
            for (int64_t left = size; left > 0 && written;) {
                const int n = left < k_piece ? static_cast<int>(left) : k_piece;
                written = f.write(block, n);
                left -= n;
            }
            if (!f.flush())
                synced = false;
            if (!written)
                break;
        }
        unsigned char back[k_piece];
        verified = f.seek_to(0);
        for (int64_t left = size; left > 0 && verified;) {
            const int n = left < k_piece ? static_cast<int>(left) : k_piece;
            verified = f.read(back, n) && mem_is_all_zero(back, n);
            left -= n;
        }
        // The file is deleted next.
        (void)f.empty();
    }
    // The file is deleted next: its close has nothing left to keep.
    (void)f.close();
    if (!file_remove_w(path, 0))
        return FILE_ERROR_DELETE;
    // Zeros read back from memory prove nothing of a disk the passes did
    // not reach.
    return verified && synced ? 0 : FILE_ERROR_ERASE_VERIFY;
}

int file_wipe(const char* path)
{
    const String path_w = wide_from_path(path);
    return file_wipe_w(wz(path_w));
}

// --- Lists of names ---

bool copy_files_to_folder(const Vector<String>& names, const char* folder, int flags, String* failure)
{
    if (flags & COPY_CREATE_FOLDERS) {
        // A missing folder makes each copy fail, which is the report.
        (void)create_folders(folder);
        flags &= ~COPY_CREATE_FOLDERS;
    }
    // Each target below is already the file inside the folder: handed on,
    // "into the folder" would put each copy in a folder of its own name.
    flags &= ~COPY_INTO_FOLDER;
    String folder_path;
    folder_path.set(folder, KX_ALL);
    bool all = true;
    for (int i = 0; i < names.count; ++i) {
        const String name = clean_name(*names.at(i));
        const String target = path_join(folder_path, path_filename(name));
        if (copy_file(cz(name), cz(target), flags))
            continue;
        all = false;
        if (failure) {
            failure->append_cstr("Failed to copy \"");
            failure->append(name);
            failure->append_cstr("\": ");
            failure->append_cstr("\r\n");
            failure->append(error_text(pf_last_error()));
            failure->append_cstr("\r\n");
        }
        if (flags & COPY_STOP_AT_FAILURE)
            break;
    }
    return all;
}

bool move_files_to_folder(const Vector<String>& names, const char* folder)
{
    String folder_path;
    folder_path.set(folder, KX_ALL);
    bool all = true;
    for (int i = 0; i < names.count; ++i) {
        const String name = clean_name(*names.at(i));
        if (!move_file(cz(name), 0, path_join(folder_path, path_filename(name))))
            all = false;
    }
    return all;
}

bool remove_files(const Vector<String>& names)
{
    bool all = true;
    for (int i = 0; i < names.count; ++i) {
        const String name = clean_name(*names.at(i));
        if (!file_remove(cz(name), 0))
            all = false;
    }
    return all;
}

void expand_folder_entries(Vector<String>& names, int walk_flags)
{
    const int initial = names.count;
    for (int k = 0, i = 0; k < initial; ++k) {
        const String entry = *names.at(i);
        if (folder_exists(cz(entry))) {
            file_names_find(cz(path_join(entry, "*.*")), names, walk_flags | 16 | WALK_NAMES_ONLY);
            names.remove(i);
        } else {
            ++i;
        }
    }
}

void expand_folder_entries_w(Vector<String>& names, int walk_flags)
{
    const int initial = names.count;
    for (int k = 0, i = 0; k < initial; ++k) {
        const String entry = *names.at(i);
        if (folder_exists_w(wz(entry))) {
            file_names_find_w(wz(path_join_w(entry, u"*.*")), names, walk_flags | 16 | WALK_NAMES_ONLY);
            names.remove(i);
        } else {
            ++i;
        }
    }
}

} // namespace kx
