#include "files/ops/kx_folder_tree.h"

#include "core/numbers/kx_numeric.h"
#include "core/threads/kx_thread_lock.h"
#include "files/paths/kx_drive.h"
#include "files/io/kx_file.h"
#include "files/ops/kx_file_copy.h"
#include "files/ops/kx_file_ops.h"
#include "files/io/kx_file_info.h"
#include "files/io/kx_file_location.h"
#include "files/paths/kx_file_spec.h"
#include "files/paths/kx_narrow_path.h"
#include "files/paths/kx_path.h"
#include "platform/runtime/pf_error.h"
#include "platform/fs/pf_file.h"
#include "platform/fs/pf_folders.h"
#include "platform/fs/pf_move.h"
#include "platform/fs/pf_path.h"
#include "platform/time/pf_time.h"
#include "platform/fs/pf_tree.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace kx {

namespace {

constexpr int k_archive_last_number = 999999;
constexpr int k_unique_attempts = 50000;

String wide_of(const char16_t* s)
{
    String w;
    if (s)
        w.set_w(s, KX_ALL);
    return w;
}

String wide_of_native(const char* s, size_t n)
{
    String w;
    char16_t* p = reinterpret_cast<char16_t*>(w.set_length_exact_w(static_cast<int>(n)));
    if (!p)
        return w;
    w.set_length_exact_w(static_cast<int>(pf_path_from_native(s, n, p, n + 1)));
    return w;
}

String wide_from_path(const char* path)
{
    String narrow;
    narrow.set(path, KX_ALL);
    String wide;
    path_to_wide(narrow, wide, 0);
    return wide;
}

String narrow_of(const String& wide)
{
    String out;
    path_to_narrow(wide, out, 0);
    return out;
}

int units(const String& w) { return w.length / 2; }

bool is_separator(char16_t c) { return c == u'/' || c == u'\\'; }

// folder and a relative part joined with one '/'.
String join(const String& folder, const String& part)
{
    String out = folder;
    if (units(out) > 0 && !is_separator(out.data_w()[units(out) - 1]))
        out.append_char_w(u'/');
    out.append(part);
    return out;
}

void strip_trailing_separators(String& w)
{
    while (units(w) > 1 && is_separator(w.data_w()[units(w) - 1]))
        w.set_length_exact_w(units(w) - 1);
}

// The kind of the entry at a UTF-16 path itself (links not followed).
int kind_of(const String& w)
{
    const String native = file_native_name(w);
    return native.length > 0 ? pf_entry_kind(native.data) : PF_ENTRY_MISSING;
}

// Lists the open folder (closed here) into out, each entry behind prefix;
// the total size of the regular files.
int64_t list_open_folder(PfDir* dir, const String& prefix, Vector<String>& out, int flags)
{
    int64_t total = 0;
    const char* name8;
    int kind;
    uint64_t size;
    while (pf_dir_next(dir, &name8, &kind, &size)) {
        String name = prefix;
        name.append(wide_of_native(name8, std::strlen(name8)));
        if (kind == PF_ENTRY_FOLDER) {
            if (flags & TREE_LIST_TOP_ONLY)
                continue;
            String inner = name;
            inner.append_char_w(u'/');
            if (flags & TREE_LIST_FOLDERS)
                out.add(inner);
            if (PfDir* sub = pf_dir_open_in(dir, name8))
                total += list_open_folder(sub, inner, out, flags);
        } else {
            // A link is listed as itself and never followed.
            out.add(name);
            total += static_cast<int64_t>(size);
        }
    }
    pf_dir_close(dir);
    return total;
}

// Recreates the link at source as a link at target.
bool copy_link(const String& source, const String& target)
{
    const String from = file_native_name(source);
    const String to = file_native_name(target);
    return pf_link_copy(from.data, to.data);
}

// The real (links resolved) native form of a path; the path itself when it
// cannot be resolved.
String real_native(const String& native)
{
    String out = native;
    char buf[PATH_MAX];
    const size_t n = native.length > 0 ? pf_path_real(native.data, buf, sizeof buf) : 0;
    if (n > 0)
        out.set(buf, static_cast<int>(n));
    while (out.length > 1 && out.data[out.length - 1] == '/')
        out.set_length_exact(out.length - 1);
    return out;
}

bool native_equals(const String& a, const char* b)
{
    const int n = static_cast<int>(std::strlen(b));
    return a.length == n && std::memcmp(a.data, b, static_cast<size_t>(n)) == 0;
}

// Folders of the system itself (and of every user) that no tree deletion
// may take.
const char* const k_system_folders[] = {
    "/bin",       "/boot",      "/dev",       "/etc",       "/home",       "/lib",       "/lib32",
    "/lib64",     "/libx32",    "/media",     "/mnt",       "/opt",        "/proc",      "/root",
    "/run",       "/sbin",      "/srv",       "/sys",       "/tmp",        "/usr",       "/var",
    "/usr/bin",   "/usr/include", "/usr/lib", "/usr/lib32", "/usr/lib64",  "/usr/libexec", "/usr/local",
    "/usr/sbin",  "/usr/share", "/usr/src",   "/var/cache", "/var/lib",    "/var/log",   "/var/mail",
    "/var/spool", "/var/tmp",
};

bool native_is_protected(const String& native)
{
    const String real = real_native(native);
    if (real.length <= 1)
        return true;
    for (const char* f : k_system_folders)
        if (native_equals(real, f))
            return true;
    // The user's home and every folder above it.
    char home[PATH_MAX];
    const size_t n = pf_folder_home(home, sizeof home);
    if (n > 0 && n < sizeof home) {
        String h;
        h.set(home, static_cast<int>(n));
        const String real_home = real_native(h);
        if (real.length <= real_home.length && std::memcmp(real.data, real_home.data, static_cast<size_t>(real.length)) == 0 &&
            (real.length == real_home.length || real_home.data[real.length] == '/'))
            return true;
    }
    return false;
}

// A sort slot holds a pointer to the String.
int longer_path_first(const void* a, const void* b)
{
    const int la = (*static_cast<String* const*>(a))->length;
    const int lb = (*static_cast<String* const*>(b))->length;
    return la > lb ? -1 : la < lb ? 1 : 0;
}

} // namespace

// --- Listing ---

int64_t folder_list_tree_w(const char16_t* folder, Vector<String>& out, int flags)
{
    if (!folder)
        return -1;
    const String native = file_native_name(wide_of(folder));
    PfDir* dir = pf_dir_open(native.length > 0 ? native.data : ".", true);
    if (!dir)
        return 0;
    return list_open_folder(dir, String(), out, flags);
}

int64_t folder_files_w(const char16_t* folder, Vector<String>& out, int flags)
{
    if (!folder || !*folder)
        return -1;
    return file_find_pattern_w(join(wide_of(folder), wide_of(u"*.*")).data_w(), out, flags);
}

int64_t folder_files(const char* folder, Vector<String>& out, int flags)
{
    if (!folder || !*folder)
        return -1;
    String pattern;
    pattern.set(folder, KX_ALL);
    if (pattern.data[pattern.length - 1] != '/' && pattern.data[pattern.length - 1] != '\\')
        pattern.append_cstr("/");
    pattern.append_cstr("*.*");
    return file_find_pattern(pattern.data, out, flags);
}

// --- Copying and moving ---

int folder_copy_w(const char16_t* source, const char16_t* target)
{
    if (!source || !*source || !target || !*target)
        return TREE_EMPTY_PATH;
    const String from = wide_of(source);
    const String to = wide_of(target);
    if (!folder_exists_w(source))
        return TREE_NO_SOURCE;
    if (!create_folders_w(target))
        return TREE_NO_TARGET;
    Vector<String> entries;
    folder_list_tree_w(source, entries, TREE_LIST_FOLDERS);
    int result = TREE_DONE;
    for (int i = 0; i < entries.count; ++i) {
        const String& entry = *entries.at(i);
        const String s = join(from, entry);
        const String t = join(to, entry);
        bool ok;
        if (units(entry) > 0 && entry.data_w()[units(entry) - 1] == u'/')
            ok = create_folders_w(t.data_w());
        else if (kind_of(s) == PF_ENTRY_LINK)
            ok = copy_link(s, t);
        else
            ok = copy_file_w(s.data_w(), 0, t);
        if (!ok)
            result = TREE_SOME_FAILED;
    }
    return result;
}

int folder_copy(const char* source, const char* target)
{
    if (!source || !*source || !target || !*target)
        return TREE_EMPTY_PATH;
    const String s = wide_from_path(source);
    const String t = wide_from_path(target);
    if (s.length <= 0 || t.length <= 0)
        return TREE_EMPTY_PATH;
    return folder_copy_w(s.data_w(), t.data_w());
}

int folder_move_w(const char16_t* source, const char16_t* target)
{
    if (!source || !*source || !target || !*target)
        return TREE_EMPTY_PATH;
    const String from = wide_of(source);
    const String to = wide_of(target);
    if (!folder_exists_w(source))
        return TREE_NO_SOURCE;
    const String native_from = file_native_name(from);
    const String native_to = file_native_name(to);
    // On one file system the whole tree moves in one rename.
    if (pf_file_move(native_from.data, native_to.data, false))
        return TREE_DONE;
    if (!create_folders_w(target))
        return TREE_NO_TARGET;
    Vector<String> entries;
    folder_list_tree_w(source, entries, TREE_LIST_FOLDERS);
    Vector<String> emptied;
    emptied.add(from);
    int result = TREE_DONE;
    for (int i = 0; i < entries.count; ++i) {
        const String& entry = *entries.at(i);
        const String s = join(from, entry);
        const String t = join(to, entry);
        if (units(entry) > 0 && entry.data_w()[units(entry) - 1] == u'/') {
            if (!create_folders_w(t.data_w()))
                result = TREE_SOME_FAILED;
            emptied.add(s);
        } else {
            const String ns = file_native_name(s);
            const String nt = file_native_name(t);
            if (!pf_file_move(ns.data, nt.data, false))
                result = TREE_SOME_FAILED;
        }
    }
    // Deepest first; a folder that stays does not change the result. A
    // removed entry is gone at once here (no other process can hold it
    // pending), so a folder that is not empty now stays so: no waiting.
    emptied.sort(longer_path_first);
    for (int i = 0; i < emptied.count; ++i) {
        String f = *emptied.at(i);
        strip_trailing_separators(f);
        (void)folder_remove_w(f.data_w());
    }
    return result;
}

int folder_move(const char* source, const char* target)
{
    if (!source || !*source || !target || !*target)
        return TREE_EMPTY_PATH;
    const String s = wide_from_path(source);
    const String t = wide_from_path(target);
    if (s.length <= 0 || t.length <= 0)
        return TREE_EMPTY_PATH;
    return folder_move_w(s.data_w(), t.data_w());
}

// --- Deleting ---

bool folder_is_protected_w(const char16_t* folder)
{
    String w = wide_of(folder);
    path_trim_blanks_w(w);
    if (units(w) <= 3)
        return true;
    return native_is_protected(file_native_name(w));
}

namespace {

// The state of one tree deletion: the caller's flags, the outcome and the
// first failure's system error.
struct TreeDeletion {
    int flags;
    bool ok = true;
    uint32_t remembered = 0;

    void failed()
    {
        ok = false;
        if (!remembered)
            remembered = pf_last_error();
    }
};

bool is_missing(uint32_t error) { return error == PF_ERROR_FILE_NOT_FOUND || error == PF_ERROR_PATH_NOT_FOUND; }

// Deletes one file, link or other entry of the open folder dir; path is its
// full name, for the deletions that act on a name (the recycle bin, the
// schedule for the next start).
void delete_entry(PfDir* dir, const char* name, int kind, uint64_t size, const String& path, TreeDeletion& d)
{
    if (d.flags & REMOVE_ONLY_EMPTY) {
        // A link counts with the size of what it names, as a file search
        // describes it.
        const int64_t n = kind == PF_ENTRY_LINK ? file_size_w(path.data_w()) : static_cast<int64_t>(size);
        if (n != 0) {
            d.failed();
            return;
        }
    }
    if (d.flags & (REMOVE_AT_RESTART | REMOVE_TO_RECYCLE_BIN)) {
        if (!file_remove_w(path.data_w(), d.flags))
            d.failed();
        return;
    }
    // Here a file's own permissions never stand in the way of deleting it,
    // so nothing is cleared first.
    if (pf_dir_remove_entry(dir, name, false))
        return;
    const uint32_t error = pf_last_error();
    if ((d.flags & REMOVE_MISSING_IS_DONE) && is_missing(error))
        return;
    if ((d.flags & REMOVE_AT_RESTART_ON_FAILURE) && !is_missing(error) &&
        file_remove_w(path.data_w(), d.flags | REMOVE_AT_RESTART))
        return;
    pf_last_error_set(error);
    d.failed();
}

// Deletes everything in the open folder dir (whose full name is path):
// files and links first, then each subfolder, opened from dir without
// following a link and removed through dir once emptied. A failure is
// remembered and the rest goes on.
void delete_contents(PfDir* dir, const String& path, TreeDeletion& d)
{
    Vector<String> file_names; // native names
    Vector<int> file_kinds;
    Vector<uint64_t> file_sizes;
    Vector<String> folder_names;
    const char* name8;
    int kind;
    uint64_t size;
    while (pf_dir_next(dir, &name8, &kind, &size)) {
        String name;
        name.set(name8, KX_ALL);
        if (kind == PF_ENTRY_FOLDER) {
            folder_names.add(name);
        } else {
            file_names.add(name);
            file_kinds.add(kind);
            file_sizes.add(size);
        }
    }
    for (int i = 0; i < file_names.count; ++i) {
        const String& name = *file_names.at(i);
        delete_entry(dir, name.data, *file_kinds.at(i), *file_sizes.at(i),
                     join(path, wide_of_native(name.data, static_cast<size_t>(name.length))), d);
    }
    for (int i = 0; i < folder_names.count; ++i) {
        const String& name = *folder_names.at(i);
        PfDir* sub = pf_dir_open_in(dir, name.data);
        if (!sub) {
            // Gone meanwhile, or turned into a link: a link is deleted as itself.
            if (is_missing(pf_last_error()))
                continue;
            if (pf_last_error() == PF_ERROR_DIRECTORY) {
                delete_entry(dir, name.data, PF_ENTRY_LINK, 0,
                             join(path, wide_of_native(name.data, static_cast<size_t>(name.length))), d);
                continue;
            }
            d.failed();
            continue;
        }
        delete_contents(sub, join(path, wide_of_native(name.data, static_cast<size_t>(name.length))), d);
        pf_dir_close(sub);
        if (!pf_dir_remove_entry(dir, name.data, true) && !is_missing(pf_last_error()))
            d.failed();
    }
}

} // namespace

bool folder_delete_tree_w(const char16_t* folder, int flags)
{
    if (!folder || folder_is_protected_w(folder))
        return false;
    const String top = wide_of(folder);
    const int top_kind = kind_of(top);
    // The tree's own name must be a folder, never a link to one.
    if (top_kind == PF_ENTRY_LINK) {
        pf_last_error_set(PF_ERROR_DIRECTORY);
        return false;
    }
    if (top_kind != PF_ENTRY_FOLDER) {
        // Nothing to walk; a missing folder counts as deleted.
        pf_last_error_set(PF_ERROR_SUCCESS);
        return folder_remove_w(top.data_w()) || pf_last_error() == PF_ERROR_PATH_NOT_FOUND;
    }
    // The folder is opened from its parent, and everything in it is deleted
    // through the open folders, never by a name built from the listing: a
    // folder that is swapped for a link meanwhile cannot lead the deletion
    // out of the tree, and no name grows too long to be used. A removed
    // entry is gone at once here (nothing stays pending while another
    // process holds it), so a folder that is still not empty is not waited
    // for.
    TreeDeletion d{flags};
    const String real = real_native(file_native_name(top));
    int slash = real.length - 1;
    while (slash >= 0 && real.data[slash] != '/')
        --slash;
    String parent_name;
    if (slash > 0)
        parent_name.set(real.data, slash);
    else
        parent_name.set(slash == 0 ? "/" : ".", 1);
    String base;
    base.set(real.data + slash + 1, real.length - slash - 1);
    PfDir* parent = pf_dir_open(parent_name.data, true);
    PfDir* dir = parent ? pf_dir_open_in(parent, base.data) : nullptr;
    if (!dir) {
        pf_dir_close(parent);
        return false;
    }
    delete_contents(dir, top, d);
    pf_dir_close(dir);
    if (!pf_dir_remove_entry(parent, base.data, true) && !is_missing(pf_last_error()))
        d.failed();
    pf_dir_close(parent);
    pf_last_error_set(d.remembered);
    return d.ok;
}

bool folder_delete_tree(const char* folder, int flags)
{
    if (!folder)
        return false;
    const String w = wide_from_path(folder);
    if (w.length <= 0)
        return false;
    return folder_delete_tree_w(w.data_w(), flags | 0x400);
}

bool folder_remove_w(const char16_t* folder)
{
    String w = wide_of(folder);
    if (units(w) <= 3) {
        pf_last_error_set(PF_ERROR_BAD_PATHNAME);
        return false;
    }
    // Windows' own leftovers go if they can; the folder's removal is the report.
    (void)file_remove_w(join(w, wide_of(u"thumbs.db")).data_w(), 0);
    // Windows' own leftovers go if they can; the folder's removal is the report.
    (void)file_remove_w(join(w, wide_of(u"desktop.ini")).data_w(), 0);
    strip_trailing_separators(w);
    const String native = file_native_name(w);
    if (pf_folder_remove(native.data))
        return true;
    if (pf_last_error() == PF_ERROR_FILE_NOT_FOUND)
        pf_last_error_set(PF_ERROR_PATH_NOT_FOUND);
    return false;
}

bool folder_remove(const char* folder)
{
    if (!folder)
        return false;
    const String w = wide_from_path(folder);
    if (w.length <= 0) {
        pf_last_error_set(PF_ERROR_BAD_PATHNAME);
        return false;
    }
    return folder_remove_w(w.data_w());
}

int folder_remove_with_parents(const char* folder)
{
    if (!folder)
        return 0;
    String w = wide_from_path(folder);
    strip_trailing_separators(w);
    int removed = 0;
    while (units(w) > 0 && folder_remove_w(w.data_w())) {
        ++removed;
        if (!path_up_w(w))
            break;
        strip_trailing_separators(w);
    }
    return removed;
}

// --- Unique folders ---

String make_unique_folder_w(const char16_t* base, const char16_t* parent)
{
    String folder = wide_of(parent);
    if (folder.length <= 0)
        folder = app_folder_w();
    else if (!path_is_absolute_w(folder))
        folder = join(current_folder_w(), folder);
    // A folder that cannot be made makes every try below fail, which is the report.
    (void)create_folders_w(folder.data_w());
    // The draws below leave the program's random sequence as it was.
    const uint64_t saved = random_state_get();
    random_seed_set(saved ^ (static_cast<uint64_t>(pf_tick_count()) * 0x9E3779B97F4A7C15ull));
    const String base_w = wide_of(base);
    String taken;
    for (int k = 0; k < k_unique_attempts; ++k) {
        String name;
        if (base_w.length <= 0)
            name.append_format_w(u"TMP%05d", random_int(100000));
        else if (k == 0)
            name = base_w;
        else {
            name = base_w;
            name.append_format_w(u"%d", k + 1);
        }
        const String candidate = join(folder, name);
        const String native = file_native_name(candidate);
        // Creating the folder is the claim: a name another process takes
        // meanwhile, or a file of that name, moves on to the next.
        if (pf_folder_create(native.data)) {
            taken = candidate;
            break;
        }
        if (pf_last_error() != PF_ERROR_ALREADY_EXISTS && !pf_path_exists(native.data)) {
            taken = candidate;
            break;
        }
    }
    random_seed_set(saved);
    return taken;
}

String make_unique_folder(const char* parent)
{
    const String p = parent ? wide_from_path(parent) : String();
    const String w = make_unique_folder_w(nullptr, p.length > 0 ? p.data_w() : nullptr);
    return narrow_of(w);
}

String make_temp_folder()
{
    char native[PATH_MAX];
    const size_t n = pf_folder_temp(native, sizeof native);
    if (n == 0 || n >= sizeof native)
        return String();
    const String w = wide_of_native(native, n);
    return narrow_of(make_unique_folder_w(nullptr, w.data_w()));
}

// --- Paths ---

bool path_existing_ancestor_w(String& path)
{
    if (!path_is_absolute_w(path))
        return false;
    bool shortened = false;
    for (;;) {
        if (!path_is_valid_w(0, path)) {
            path = String();
            return true;
        }
        if (units(path) <= 1)
            break;
        if (folder_exists_w(path.data_w()))
            return shortened;
        if (!path_up_w(path)) {
            path = String();
            return true;
        }
        strip_trailing_separators(path);
        shortened = true;
    }
    // The root always exists here.
    if (units(path) == 1 && is_separator(path.data_w()[0]))
        return shortened;
    path = String();
    return true;
}

namespace {

String comparable(const char16_t* p)
{
    String w = wide_of(p);
    path_trim_blanks_w(w);
    w = path_long_w(w);
    strip_trailing_separators(w);
    path_canonicalize_w(w);
    // One separator for both spellings.
    char16_t* d = w.data_w();
    for (int i = 0; i < units(w); ++i)
        if (d[i] == u'\\')
            d[i] = u'/';
    return w;
}

} // namespace

bool paths_equal_w(const char16_t* a, const char16_t* b)
{
    const String x = comparable(a);
    const String y = comparable(b);
    return x.length == y.length && (x.length == 0 || std::memcmp(x.data, y.data, static_cast<size_t>(x.length)) == 0);
}

bool paths_equal(const char* a, const char* b)
{
    const String x = a ? wide_from_path(a) : String();
    const String y = b ? wide_from_path(b) : String();
    return paths_equal_w(x.length > 0 ? x.data_w() : u"", y.length > 0 ? y.data_w() : u"");
}

bool folder_contains_w(const char16_t* folder, const char16_t* path)
{
    if (paths_equal_w(folder, path))
        return false;
    String f = comparable(folder);
    String p = comparable(path);
    if (units(f) == 0 || f.data_w()[units(f) - 1] != u'/')
        f.append_char_w(u'/');
    if (units(p) == 0 || p.data_w()[units(p) - 1] != u'/')
        p.append_char_w(u'/');
    return p.length >= f.length && std::memcmp(p.data, f.data, static_cast<size_t>(f.length)) == 0;
}

bool folder_contains(const char* folder, const char* path)
{
    const String f = folder ? wide_from_path(folder) : String();
    const String p = path ? wide_from_path(path) : String();
    return folder_contains_w(f.length > 0 ? f.data_w() : u"", p.length > 0 ? p.data_w() : u"");
}

bool path_is_valid_cstr(const char* path, int flags)
{
    String s;
    s.set(path, KX_ALL);
    return path_is_valid(flags, s);
}

bool path_is_valid_cstr_w(const char16_t* path, int flags) { return path_is_valid_w(flags, wide_of(path)); }

// --- Numbered files ---

int file_archive(const char* folder, const String& data, const char* prefix, const char* extension, String* path_out)
{
    NamedMutex mutex;
    // A wait that times out goes on: create-new below still never overwrites.
    if (mutex.create("Quorvanta file_archive()", false))
        mutex.acquire();
    String dir;
    dir.set(folder, KX_ALL);
    if (!create_folders(dir.data ? dir.data : "")) {
        mutex.release();
        return FILE_ERROR_CREATE_DIRECTORY;
    }
    if (dir.length > 0 && dir.data[dir.length - 1] != '/' && dir.data[dir.length - 1] != '\\')
        dir.append_cstr("/");
    const int prefix_len = prefix ? static_cast<int>(std::strlen(prefix)) : 0;
    const int ext_len = extension ? static_cast<int>(std::strlen(extension)) : 0;
    String pattern = dir;
    pattern.append_cstr(prefix);
    pattern.append_cstr("??????.");
    pattern.append_cstr(extension);
    Vector<String> names;
    file_find_pattern(pattern.data, names, 4 | WALK_NAMES_ONLY);
    int n = 0;
    for (int i = 0; i < names.count; ++i) {
        const String& name = *names.at(i);
        // Exactly six characters between the prefix and the dot.
        if (name.length != prefix_len + 7 + ext_len)
            continue;
        int v = 0;
        for (int j = prefix_len; j < prefix_len + 6 && name.data[j] >= '0' && name.data[j] <= '9'; ++j)
            v = v * 10 + (name.data[j] - '0');
        n = std::max(n, v);
    }
    int result = FILE_ERROR_TOO_MANY_INDEXED;
    for (;;) {
        if (n >= k_archive_last_number) {
            pf_last_error_set(PF_RPC_X_ENUM_VALUE_OUT_OF_RANGE);
            result = FILE_ERROR_TOO_MANY_INDEXED;
            break;
        }
        ++n;
        String path = dir;
        path.append_format("%s%06d.%s", prefix ? prefix : "", n, extension ? extension : "");
        File f;
        const int code = f.open(path.data, FILE_CREATE_NEW);
        if (code == FILE_ERROR_EXISTS || (code != 0 && pf_last_error() == PF_ERROR_FILE_EXISTS) ||
            (code != 0 && pf_last_error() == PF_ERROR_ALREADY_EXISTS))
            continue; // taken meanwhile
        if (code == 0) {
            const bool written = f.write(data.data, data.length > 0 ? data.length : 0) && f.flush();
            result = f.close() && written ? 0 : 7;
        } else {
            result = code;
        }
        if (path_out)
            *path_out = path;
        break;
    }
    mutex.release();
    return result;
}

} // namespace kx
