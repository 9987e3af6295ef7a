/*
 * Keeps a registry of keys and typed values in one binary file per root and answers Windows-style
 * open, create, query, set, enumerate and delete calls from it. A call that looks at keys takes
 * the process lock, turns its handle into a root and a path of names, brings that root's cached
 * tree up to date with its file and walks the path afresh. A change also takes a lock file shared
 * between processes, reads the tree again if it changed, edits it in memory and replaces the whole
 * file. The ANSI entry points convert names and string data to or from UTF-16 and then go the same
 * way. A file that does not parse answers an error to reads and changes alike, so a change never
 * overwrites it.
 */
#include "platform/registry/pf_registry.h"

#include "platform/fs/pf_file.h"
#include "platform/fs/pf_file_identity_internal.h"
#include "platform/fs/pf_folders.h"
#include "platform/fs/pf_path_text.h"
#include "platform/runtime/pf_error.h"
#include "platform/text/pf_text.h"
#include "platform/text/pf_unicode.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kx {

namespace {

// --- The file format ---
//
// A tree file, all numbers little-endian:
//   header (24 bytes): "KXRG", u32 version (1), u64 body length,
//                      u32 CRC-32 of the body, u32 0;
//   body: the root key's record.
// A key record: u16 name length in UTF-16 units, the name's units (the
// root's name is empty), u32 value count, the values, u32 subkey count, the
// subkeys' records in order of their names ignoring case.
// A value: u16 name length, the name's units, u32 type, u32 data length, the
// data.
// The reader takes nothing on trust: lengths are checked against what is
// left, names against the limits (a subkey's name not empty, without '\'
// or NUL), names must not repeat within a key, and the body must end where
// the root's record ends.
constexpr char k_magic[4] = {'K', 'X', 'R', 'G'};
constexpr uint32_t k_version = 1;
constexpr size_t k_header_size = 24;
// Checked before the read buffer is sized, so a file above 1 GiB counts as no tree and is not read
// at all.
constexpr uint64_t k_file_max = 1ull << 30;

// The data is kept as the bytes the caller gave, string types as UTF-16 little-endian; nothing
// adds or checks a terminating zero. An empty name is the key's unnamed value, which a null name
// in the calls reaches.
struct Value {
    std::u16string name;
    uint32_t type = 0;
    std::vector<uint8_t> data;
};

// The order of subkeys is a rule, not a convenience: subkey_position searches by halves and
// read_key refuses a file that breaks it. Insert only at the position subkey_position gives.
struct Key {
    std::u16string name;
    std::vector<Value> values; // in the order first set
    std::vector<std::unique_ptr<Key>> subkeys; // in order of their names ignoring case
};

// The one comparison for key and value names. Lookup, insertion and the file check must share it,
// since a file sorted by another order would be refused on reading.
int name_compare(const std::u16string& a, const std::u16string& b)
{
    return pf_compare_i_w(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()));
}

// The subkey's position, or where it would go.
size_t subkey_position(const Key& k, const std::u16string& name, bool* found)
{
    // The answer lies in lo..hi throughout, and hi may be the end. With Alpha, Beta, Gamma and the
    // name "delta": mid 1 is Beta, below, so lo is 2; mid 2 is Gamma, above, so hi is 2; the
    // result is 2, not found, and inserting there keeps the order.
    size_t lo = 0, hi = k.subkeys.size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        const int c = name_compare(k.subkeys[mid]->name, name);
        if (c == 0) {
            *found = true;
            return mid;
        }
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    *found = false;
    return lo;
}

// The pointer belongs to the tree and dies with the next reread or deletion, so it is good only
// while g_lock is held and no tree_change has run since.
Key* subkey_find(const Key& k, const std::u16string& name)
{
    bool found = false;
    const size_t i = subkey_position(k, name, &found);
    return found ? k.subkeys[i].get() : nullptr;
}

// A walk from the front, as values stay in the order first set and are not sorted. The pointer is
// lost when the values vector grows or shrinks.
Value* value_find(Key& k, const std::u16string& name)
{
    for (Value& v : k.values)
        if (name_compare(v.name, name) == 0)
            return &v;
    return nullptr;
}

// Built while compiling: entry i is the remainder of the byte i after eight steps of the reflected
// polynomial 0xEDB88320. Entry 1, for example, comes to 0x77073096.
constexpr std::array<uint32_t, 256> k_crc_table = [] {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int b = 0; b < 8; ++b)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}();

// CRC-32 as zlib and ZIP compute it.
uint32_t crc32_of(const uint8_t* p, size_t n)
{
    // Starting from all ones and inverting at the end are both part of the standard sum: the nine
    // bytes "123456789" give 0xCBF43926, and no bytes at all give 0.
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i)
        c = k_crc_table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Writes the low 16 bits, low byte first (0x1234 becomes 34 12), and drops the rest. A name length
// must therefore fit 16 bits, which the name limits have to ensure before a name enters a tree.
void put_u16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void put_u32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void put_name(std::vector<uint8_t>& out, const std::u16string& name)
{
    put_u16(out, static_cast<uint32_t>(name.size()));
    for (char16_t u : name)
        put_u16(out, u);
}

// Writes a record that read_key must accept, so the two change together, along with k_version.
// Subkeys go out in the order held, which is the sorted order the reader demands.
void put_key(std::vector<uint8_t>& out, const Key& k)
{
    put_name(out, k.name);
    put_u32(out, static_cast<uint32_t>(k.values.size()));
    for (const Value& v : k.values) {
        put_name(out, v.name);
        put_u32(out, v.type);
        put_u32(out, static_cast<uint32_t>(v.data.size()));
        out.insert(out.end(), v.data.begin(), v.data.end());
    }
    put_u32(out, static_cast<uint32_t>(k.subkeys.size()));
    for (const auto& s : k.subkeys)
        put_key(out, *s);
}

std::vector<uint8_t> image_of(const Key& root)
{
    // The header's room comes first, as zeros, and is filled once the body's length and sum are
    // known; bytes 20 to 23 stay zero, as parse_image requires. An empty root has a body of 10
    // bytes (an empty name and two zero counts), so its file is 34 bytes long.
    std::vector<uint8_t> out(k_header_size);
    put_key(out, root);
    const uint64_t body = out.size() - k_header_size;
    std::memcpy(out.data(), k_magic, 4);
    for (int i = 0; i < 4; ++i)
        out[4 + i] = static_cast<uint8_t>(k_version >> (8 * i));
    for (int i = 0; i < 8; ++i)
        out[8 + i] = static_cast<uint8_t>(body >> (8 * i));
    const uint32_t crc = crc32_of(out.data() + k_header_size, body);
    for (int i = 0; i < 4; ++i)
        out[16 + i] = static_cast<uint8_t>(crc >> (8 * i));
    return out;
}

// A cursor over bytes it does not own. Each read checks left before touching p and moves both
// together; a failed read ends the whole parse, so nothing has to be put back.
struct Reader {
    const uint8_t* p;
    size_t left;

    bool u16(uint32_t& v)
    {
        if (left < 2)
            return false;
        v = p[0] | (p[1] << 8);
        p += 2;
        left -= 2;
        return true;
    }
    bool u32(uint32_t& v)
    {
        if (left < 4)
            return false;
        // The top byte is widened to unsigned before its shift, because a byte of 0x80 or more
        // shifted by 24 would not fit a signed int.
        v = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
        p += 4;
        left -= 4;
        return true;
    }
    bool name(std::u16string& out, uint32_t max)
    {
        uint32_t n = 0;
        // The division keeps the check free of overflow: with 5 bytes left a name may have at most
        // 2 units. It comes before resize, so a false length allocates nothing.
        if (!u16(n) || n > max || left / 2 < n)
            return false;
        out.resize(n);
        for (uint32_t i = 0; i < n; ++i) {
            out[i] = static_cast<char16_t>(p[0] | (p[1] << 8));
            p += 2;
        }
        left -= 2 * static_cast<size_t>(n);
        return true;
    }
};

// The smallest records: a value (name length, type, data length) and a key
// (name length, value count, subkey count).
constexpr size_t k_value_min = 10;
constexpr size_t k_key_min = 10;

// A key with a '\' in its name could never be reached, as split_path cuts there, and one with a
// NUL would be cut short by pf_reg_enum_key_a, which measures the name up to its zero.
bool key_name_valid(const std::u16string& name)
{
    return !name.empty() && name.find(u'\\') == std::u16string::npos && name.find(u'\0') == std::u16string::npos;
}

// Reads one record and, by recursion, those below it; depth is the number of names on the path, 0
// for the root. On failure k is left partly filled and the caller has to discard it.
bool read_key(Reader& r, Key& k, uint32_t depth)
{
    if (!r.name(k.name, PF_REG_KEY_NAME_MAX))
        return false;
    if (depth > 0 && !key_name_valid(k.name))
        return false;
    if (depth == 0 && !k.name.empty())
        return false;
    uint32_t values = 0;
    // A count is believed only as far as the remaining bytes could hold that many smallest
    // records: with 100 bytes left, 11 values are refused before the vector is sized.
    if (!r.u32(values) || values > r.left / k_value_min)
        return false;
    k.values.resize(values);
    for (uint32_t i = 0; i < values; ++i) {
        Value& v = k.values[i];
        uint32_t size = 0;
        if (!r.name(v.name, PF_REG_VALUE_NAME_MAX) || !r.u32(v.type) || !r.u32(size) || size > r.left ||
            size > PF_REG_DATA_MAX)
            return false;
        v.data.assign(r.p, r.p + size);
        r.p += size;
        r.left -= size;
        // Values are unsorted, so each is compared with those before it. A repeated name would
        // leave the second value out of reach, since value_find stops at the first.
        for (uint32_t j = 0; j < i; ++j)
            if (name_compare(k.values[j].name, v.name) == 0)
                return false;
    }
    uint32_t subkeys = 0;
    if (!r.u32(subkeys) || subkeys > r.left / k_key_min)
        return false;
    // Bounds the recursion, so that a deeply nested file cannot exhaust the stack. A key at the
    // greatest depth may exist but have no subkeys, the same limit pf_reg_create_key_w keeps.
    if (subkeys > 0 && depth >= PF_REG_DEPTH_MAX)
        return false;
    k.subkeys.reserve(subkeys);
    for (uint32_t i = 0; i < subkeys; ++i) {
        auto s = std::make_unique<Key>();
        if (!read_key(r, *s, depth + 1))
            return false;
        // Strictly ascending: sorted, and no name twice.
        if (!k.subkeys.empty() && name_compare(k.subkeys.back()->name, s->name) >= 0)
            return false;
        k.subkeys.push_back(std::move(s));
    }
    return true;
}

bool parse_image(const uint8_t* data, size_t size, Key& root)
{
    if (size < k_header_size || std::memcmp(data, k_magic, 4) != 0)
        return false;
    // The five numbers after the magic take exactly 20 bytes, and the size check above vouches for
    // them, so the results of these reads need no test.
    Reader h{data + 4, 20};
    uint32_t version = 0, lo = 0, hi = 0, crc = 0, reserved = 0;
    h.u32(version);
    h.u32(lo);
    h.u32(hi);
    h.u32(crc);
    h.u32(reserved);
    // The 64-bit length is stored low half first. It must match the bytes present exactly, so a
    // file cut short or with something appended is refused.
    const uint64_t body = lo | (static_cast<uint64_t>(hi) << 32);
    if (version != k_version || reserved != 0 || body != size - k_header_size)
        return false;
    if (crc32_of(data + k_header_size, size - k_header_size) != crc)
        return false;
    Reader r{data + k_header_size, size - k_header_size};
    // The body must be used up too: the sum only shows that the bytes are as written, not that
    // they form one complete record.
    return read_key(r, root, 0) && r.left == 0;
}

// --- Trees, their files and their cache ---

struct RootInfo {
    HKEY handle;
    const char* name;
};

// A root's place here is its index in g_trees and in OpenKey::root, and its name is the name of
// its files, so renaming an entry would leave the stored tree behind. Each root has a tree of its
// own; none is a view into another.
constexpr RootInfo k_roots[] = {
    {PF_HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT"},     {PF_HKEY_CURRENT_USER, "HKEY_CURRENT_USER"},
    {PF_HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE"},   {PF_HKEY_USERS, "HKEY_USERS"},
    {PF_HKEY_CURRENT_CONFIG, "HKEY_CURRENT_CONFIG"}, {PF_HKEY_DYN_DATA, "HKEY_DYN_DATA"},
};
constexpr int k_root_count = sizeof k_roots / sizeof k_roots[0];

int root_index(HKEY h)
{
    for (int i = 0; i < k_root_count; ++i)
        if (k_roots[i].handle == h)
            return i;
    return -1;
}

// One tree as last read from (or written to) its file. The file's path is
// part of what is remembered, since the settings folder follows the
// environment.
struct Tree {
    std::string file;
    // Compared with a fresh stat to tell whether the file was replaced or changed since root was
    // read.
    PfFileIdentity id;
    bool known = false;   // id and root describe the file at file
    bool corrupt = false; // the file is there but is no tree
    Key root;
};

// A handle remembers names, not a Key pointer, because a reread builds the tree anew. When the key
// is deleted the handle stays listed and answers PF_ERROR_KEY_DELETED; if a key is made again at
// the same path, the handle reaches that one.
struct OpenKey {
    int root;
    std::vector<std::u16string> path;
    uint32_t access;
};

// Guards the trees, the handle table and g_next_handle within the process. Other processes are
// kept out by the lock file in tree_change_locked, which is always taken after this one.
pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
// Never destroyed: a thread still reading a setting while the program
// exits (the sound thread looking up a sound's file) finds the trees and
// the open keys whole.
Tree* const g_trees = new Tree[k_root_count];
std::map<HKEY, OpenKey>& g_handles = *new std::map<HKEY, OpenKey>;
HKEY g_next_handle = 0x100;

// Holds g_lock for a scope, so every early return releases it. The mutex is not recursive: code
// that holds it must not call another function that takes it.
struct Locked {
    Locked() { pthread_mutex_lock(&g_lock); }
    ~Locked() { pthread_mutex_unlock(&g_lock); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
};

bool registry_folder(PfPathText& out)
{
    char config[PATH_MAX];
    if (pf_folder_config(config, sizeof config) == 0)
        return false;
    return out.add(config).add("/korvex/registry").ok;
}

// Gives the path of a root's tree (".kxreg") or of its lock file (".lock"), which lie side by
// side. The parts are appended to out, so out has to come in empty.
bool tree_file(int root, const char* suffix, PfPathText& out)
{
    return registry_folder(out) && out.add("/").add(k_roots[root].name).add(suffix).ok;
}

// Brings the tree up to date with its file: 0, or the error that kept it
// from being read (1009 for a file that is no tree).
uint32_t tree_refresh(int root)
{
    // Call with g_lock held. A return of 0 means that root matches the file as found; a missing
    // file is an empty tree and no error, so a first read needs no setup.
    Tree& t = g_trees[root];
    PfPathText path;
    if (!tree_file(root, ".kxreg", path))
        return PF_ERROR_PATH_NOT_FOUND;
    struct stat st;
    PfFileIdentity now;
    // A missing file or folder leaves now as a file that does not exist; any other failure is
    // answered at once and the cached tree stays untouched.
    if (stat(path.text, &st) == 0)
        now = pf_file_identity_of(st);
    else if (errno != ENOENT && errno != ENOTDIR)
        return pf_error_from_errno(errno);
    // The usual way out: one stat and no read. A corrupt file is remembered as well, so it is not
    // parsed again on each call until it changes.
    if (t.known && t.file == path.text && t.id.same(now))
        return t.corrupt ? PF_ERROR_BADDB : PF_ERROR_SUCCESS;

    // Cleared before the read, so an error return on the way leaves the tree unknown and the next
    // call tries again.
    t.known = false;
    t.corrupt = false;
    t.root = Key();
    t.file = path.text;
    if (!now.exists) {
        t.id = now;
        t.known = true;
        return 0;
    }
    // The open refuses a link as the last part of the path, though the stat above follows one.
    const int fd = open(path.text, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return pf_error_from_errno(errno);
    uint32_t result = 0;
    std::vector<uint8_t> bytes;
    if (fstat(fd, &st) != 0) {
        result = pf_error_from_errno(errno);
    } else if (!S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > k_file_max) {
        t.corrupt = true;
    } else {
        bytes.resize(static_cast<size_t>(st.st_size));
        size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
            // A signal may interrupt the read before any byte arrives; the loop then asks again.
            // An early end leaves got short, and the file counts as corrupt below.
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                result = pf_error_from_errno(errno);
                break;
            }
            if (n == 0)
                break;
            got += static_cast<size_t>(n);
        }
        if (result == 0 && (got != bytes.size() || !parse_image(bytes.data(), bytes.size(), t.root))) {
            // A failed parse may have filled part of the tree, which must not be shown as the
            // registry.
            t.root = Key();
            t.corrupt = true;
        }
    }
    close(fd);
    if (result != 0)
        return result;
    // Taken from the fstat of the open file, not from the earlier stat: if the file was replaced
    // between the two, the identity still belongs to the bytes that were parsed.
    t.id = pf_file_identity_of(st);
    t.known = true;
    return t.corrupt ? PF_ERROR_BADDB : PF_ERROR_SUCCESS;
}

// The key a path names in a tree; null when a step is missing.
Key* key_at(Key& root, const std::vector<std::u16string>& path)
{
    // An empty path names the root itself, so for a root handle the result is never null.
    Key* k = &root;
    for (const std::u16string& name : path) {
        k = subkey_find(*k, name);
        if (!k)
            return nullptr;
    }
    return k;
}

// Splits a path into its components (see the header for the rules).
uint32_t split_path(const char16_t* path, std::vector<std::u16string>& out)
{
    // A null or empty path gives no components and no error: open and create then give a new
    // handle to the same key, while delete refuses it.
    if (!path || !*path)
        return 0;
    const char16_t* p = path;
    for (;;) {
        const char16_t* end = p;
        while (*end && *end != u'\\')
            ++end;
        // Catches a leading '\' and a doubled one, since both make an empty component.
        if (end == p)
            return PF_ERROR_BAD_PATHNAME;
        if (static_cast<size_t>(end - p) > PF_REG_KEY_NAME_MAX)
            return PF_ERROR_INVALID_PARAMETER;
        out.emplace_back(p, end);
        if (out.size() > PF_REG_DEPTH_MAX)
            return PF_ERROR_INVALID_PARAMETER;
        // One '\' at the end is allowed: "A\B\" gives A and B, just as "A\B" does, but "A\\" fails
        // above on its next round.
        if (!*end || !end[1])
            return 0;
        p = end + 1;
    }
}

// What a handle stands for: a root (empty path) or an opened key.
struct Target {
    int root = -1;
    std::vector<std::u16string> path;
    uint32_t access = 0;
};

// Copies the handle's root, path and access, so the caller's Target stays valid whatever happens
// to the handle table.
uint32_t resolve(HKEY key, Target& t)
{
    const int r = root_index(key);
    if (r >= 0) {
        t.root = r;
        // Roots need no opening and carry every access bit, so the test in key_of passes for any
        // need.
        t.access = 0xFFFFFFFFu;
        return 0;
    }
    const auto it = g_handles.find(key);
    if (key == 0 || it == g_handles.end())
        return PF_ERROR_INVALID_HANDLE;
    t.root = it->second.root;
    t.path = it->second.path;
    t.access = it->second.access;
    return 0;
}

// The current key of a handle, the tree read first. *out is null when the
// call fails.
uint32_t key_of(HKEY key, uint32_t need, Key** out, Target* target = nullptr)
{
    *out = nullptr;
    Target t;
    uint32_t e = resolve(key, t);
    if (e != 0)
        return e;
    // Every bit asked for must be there; a need of 0 asks nothing of the handle beyond being
    // known.
    if ((t.access & need) != need)
        return PF_ERROR_ACCESS_DENIED;
    e = tree_refresh(t.root);
    if (e != 0)
        return e;
    *out = key_at(g_trees[t.root].root, t.path);
    if (!*out)
        return PF_ERROR_KEY_DELETED;
    if (target)
        *target = std::move(t);
    return 0;
}

// A change of one tree, made under the tree's file lock on the tree as it
// is on disk, then written whole. change answers an error (nothing
// written), or 0 with *changed saying whether there is something to write.
template <class Change>
uint32_t tree_change_locked(int root, Change change);

// The registry's results are its answers; the thread's last error stays as
// the caller left it.
template <class Change>
uint32_t tree_change(int root, Change change)
{
    // Private folder and file replacement report through the last error, which would otherwise be
    // left changed for the caller.
    const uint32_t saved = pf_last_error();
    const uint32_t e = tree_change_locked(root, change);
    pf_last_error_set(saved);
    return e;
}

template <class Change>
uint32_t tree_change_locked(int root, Change change)
{
    // Call with g_lock held. The order matters: folders, file lock, reread, change, write, and
    // only then unlock; a tree read before the lock could lack another process's change, and
    // writing it would undo that change.
    PfPathText folder;
    PfPathText lock_path;
    PfPathText file;
    if (!registry_folder(folder) || !tree_file(root, ".lock", lock_path) || !tree_file(root, ".kxreg", file))
        return PF_ERROR_PATH_NOT_FOUND;
    {
        char korvex[PATH_MAX];
        std::memcpy(korvex, folder.text, folder.length + 1);
        *std::strrchr(korvex, '/') = 0;
        if (!pf_make_folders(korvex))
            return pf_error_from_errno(errno);
    }
    if (!pf_private_folder(folder.text))
        return pf_last_error();
    // The lock is a file of its own because each write puts a new file in the tree's place: a lock
    // on the old one would not hold back a process that opens the new one.
    const int fd = open(lock_path.text, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return pf_error_from_errno(errno);
    while (flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            const uint32_t e = pf_error_from_errno(errno);
            close(fd);
            return e;
        }
    }
    uint32_t e = tree_refresh(root);
    bool changed = false;
    // A change must leave the tree alone whenever it returns an error or leaves changed false. The
    // cache still counts as matching the file then, so a stray edit would be seen by later reads
    // though it was never written.
    if (e == 0)
        e = change(g_trees[root].root, &changed);
    if (e == 0 && changed) {
        const std::vector<uint8_t> image = image_of(g_trees[root].root);
        // The tree in memory is ahead of the file now; read it again next
        // time, whatever the write does.
        g_trees[root].known = false;
        if (!pf_replace_with(file.text, image.data(), image.size())) {
            e = pf_last_error();
            // A write that failed without leaving a last error must still not be answered as 0,
            // which means success.
            if (e == 0)
                e = PF_ERROR_WRITE_PROTECT;
        } else {
            struct stat st;
            // Still under the file lock, so the file found is the one just written by those who
            // keep to the lock. Its identity spares the next call a reread; if the stat fails,
            // known stays false and the tree is read again.
            if (stat(file.text, &st) == 0) {
                g_trees[root].id = pf_file_identity_of(st);
                g_trees[root].known = true;
            }
        }
    }
    flock(fd, LOCK_UN);
    close(fd);
    return e;
}

// Call with g_lock held. The access is stored as asked and first tested when the handle is used.
HKEY handle_add(int root, std::vector<std::u16string> path, uint32_t access)
{
    do {
        // Handles go up in steps of 4 from 0x104 and start over before 0x80000000, where the
        // predefined roots of Windows begin. After such a restart, numbers still open are passed
        // over.
        g_next_handle += 4;
        if (g_next_handle >= 0x80000000u)
            g_next_handle = 0x104;
    } while (g_handles.count(g_next_handle) != 0);
    g_handles[g_next_handle] = OpenKey{root, std::move(path), access};
    return g_next_handle;
}

std::u16string wide_of(const char16_t* s) { return s ? std::u16string(s) : std::u16string(); }

// One byte becomes one unit, so the result has exactly n units, zeros included; that lets string
// data with embedded zeros pass whole.
std::u16string wide_of_ansi(const char* s, size_t n)
{
    std::u16string w;
    w.reserve(n);
    for (size_t i = 0; i < n; ++i)
        w.push_back(pf_cp1252_to_unicode(static_cast<unsigned char>(s[i])));
    return w;
}

std::u16string wide_of_ansi(const char* s) { return s ? wide_of_ansi(s, std::strlen(s)) : std::u16string(); }

bool is_string_type(uint32_t type) { return type == PF_REG_SZ || type == PF_REG_EXPAND_SZ || type == PF_REG_MULTI_SZ; }

// UTF-16 data to Windows-1252, one byte per character.
std::vector<uint8_t> ansi_of_data(const std::vector<uint8_t>& data)
{
    // An odd last byte is no whole unit and is dropped. The bytes 41 00 00 00 become the units 'A'
    // and 0, and then the two bytes 41 00, so a stored terminating zero is kept as data.
    std::u16string w(data.size() / 2, u'\0');
    for (size_t i = 0; i < w.size(); ++i)
        w[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    std::vector<uint8_t> out(w.size() + 1);
    const size_t n = pf_utf16_to_cp1252(w.data(), w.size(), reinterpret_cast<char*>(out.data()), out.size());
    out.resize(n);
    return out;
}

// The size rules the query calls share: a null out only asks for the length; a buffer too small
// gets the length needed with PF_ERROR_MORE_DATA and no part of the data; otherwise size becomes
// the bytes copied.
uint32_t data_out(const std::vector<uint8_t>& data, void* out, uint32_t* size)
{
    const uint32_t n = static_cast<uint32_t>(data.size());
    if (!out) {
        if (size)
            *size = n;
        return 0;
    }
    if (!size)
        return PF_ERROR_INVALID_PARAMETER;
    if (*size < n) {
        *size = n;
        return PF_ERROR_MORE_DATA;
    }
    if (n > 0)
        std::memcpy(out, data.data(), n);
    *size = n;
    return 0;
}

// The data is copied out before the lock is released, as v points into the tree. The type is set
// even when the buffer turns out too small.
uint32_t query_value(HKEY key, const std::u16string& name, bool ansi, uint32_t* type, void* data, uint32_t* size)
{
    Locked lock;
    Key* k = nullptr;
    const uint32_t e = key_of(key, PF_KEY_QUERY_VALUE, &k);
    if (e != 0)
        return e;
    const Value* v = value_find(*k, name);
    if (!v)
        return PF_ERROR_FILE_NOT_FOUND;
    if (type)
        *type = v->type;
    // Only string types are converted, so the length reported for ANSI is that of the converted
    // text: 4 stored bytes give 2.
    if (ansi && is_string_type(v->type))
        return data_out(ansi_of_data(v->data), data, size);
    return data_out(v->data, data, size);
}

// key_of first settles that the handle is good, has the access and still has its key, so a refused
// call touches neither the lock file nor the folders.
uint32_t set_value(HKEY key, const std::u16string& name, uint32_t type, const uint8_t* data, size_t size)
{
    if (name.size() > PF_REG_VALUE_NAME_MAX || size > PF_REG_DATA_MAX || (size > 0 && !data))
        return PF_ERROR_INVALID_PARAMETER;
    Locked lock;
    Key* k = nullptr;
    Target t;
    const uint32_t e = key_of(key, PF_KEY_SET_VALUE, &k, &t);
    if (e != 0)
        return e;
    return tree_change(t.root, [&](Key& root, bool* changed) -> uint32_t {
        // The key is looked up again by path, because the refresh under the file lock may have
        // rebuilt the tree and left k pointing at nothing.
        Key* at = key_at(root, t.path);
        if (!at)
            return PF_ERROR_KEY_DELETED;
        Value* v = value_find(*at, name);
        if (!v) {
            // A new value goes to the end, which keeps the indexes pf_reg_enum_value_w has given
            // out. An existing one keeps its place and the spelling of its name.
            at->values.push_back(Value{name, type, {}});
            v = &at->values.back();
        }
        v->type = type;
        v->data.assign(data, data + size);
        *changed = true;
        return 0;
    });
}

uint32_t delete_value(HKEY key, const std::u16string& name)
{
    Locked lock;
    Key* k = nullptr;
    Target t;
    const uint32_t e = key_of(key, PF_KEY_SET_VALUE, &k, &t);
    if (e != 0)
        return e;
    return tree_change(t.root, [&](Key& root, bool* changed) -> uint32_t {
        Key* at = key_at(root, t.path);
        if (!at)
            return PF_ERROR_KEY_DELETED;
        // Later values move down by one, so a caller that deletes while enumerating should stay at
        // the same index or go from the last to the first.
        for (auto it = at->values.begin(); it != at->values.end(); ++it) {
            if (name_compare(it->name, name) == 0) {
                at->values.erase(it);
                *changed = true;
                return 0;
            }
        }
        return PF_ERROR_FILE_NOT_FOUND;
    });
}

} // namespace

const char* pf_reg_root_name(HKEY root)
{
    const int r = root_index(root);
    return r >= 0 ? k_roots[r].name : nullptr;
}

// Walks from the handle's key, one name at a time, and never writes. A missing step is
// PF_ERROR_FILE_NOT_FOUND, and out is then 0.
uint32_t pf_reg_open_key_w(HKEY key, const char16_t* path, uint32_t access, HKEY* out)
{
    if (!out)
        return PF_ERROR_INVALID_PARAMETER;
    *out = 0;
    std::vector<std::u16string> names;
    uint32_t e = split_path(path, names);
    if (e != 0)
        return e;
    Locked lock;
    Key* k = nullptr;
    Target t;
    e = key_of(key, 0, &k, &t);
    if (e != 0)
        return e;
    for (const std::u16string& name : names) {
        k = subkey_find(*k, name);
        if (!k)
            return PF_ERROR_FILE_NOT_FOUND;
        // Takes the spelling stored in the tree, not the caller's.
        t.path.push_back(k->name);
    }
    if (t.path.size() > PF_REG_DEPTH_MAX)
        return PF_ERROR_INVALID_PARAMETER;
    *out = handle_add(t.root, std::move(t.path), access);
    return 0;
}

// Looks in the cached tree first and goes to the file lock only when a step is missing. Steps in
// between are made too: creating A\B\C where only A exists adds B and C in one write.
uint32_t pf_reg_create_key_w(HKEY key, const char16_t* path, uint32_t access, HKEY* out, uint32_t* disposition)
{
    if (!out)
        return PF_ERROR_INVALID_PARAMETER;
    *out = 0;
    std::vector<std::u16string> names;
    uint32_t e = split_path(path, names);
    if (e != 0)
        return e;
    Locked lock;
    Key* k = nullptr;
    Target t;
    e = key_of(key, 0, &k, &t);
    if (e != 0)
        return e;
    // Compared before anything is made, so the file never holds a key deeper than read_key
    // accepts.
    if (t.path.size() + names.size() > PF_REG_DEPTH_MAX)
        return PF_ERROR_INVALID_PARAMETER;
    // An existing key opens without a write.
    Key* walk = k;
    std::vector<std::u16string> found = t.path;
    for (const std::u16string& name : names) {
        walk = subkey_find(*walk, name);
        if (!walk)
            break;
        found.push_back(walk->name);
    }
    if (walk) {
        *out = handle_add(t.root, std::move(found), access);
        if (disposition)
            *disposition = PF_REG_OPENED_EXISTING_KEY;
        return 0;
    }
    // Asked only once something has to be made; opening an existing key through create needs no
    // such right.
    if ((t.access & PF_KEY_CREATE_SUB_KEY) == 0)
        return PF_ERROR_ACCESS_DENIED;
    std::vector<std::u16string> made;
    bool created = false;
    e = tree_change(t.root, [&](Key& root, bool* changed) -> uint32_t {
        Key* at = key_at(root, t.path);
        if (!at)
            return PF_ERROR_KEY_DELETED;
        made = t.path;
        // Starts over from the handle's key, since another process may have made some or all of
        // the names since the look above. If none is missing any more, created stays false,
        // nothing is written and the disposition says the key was opened.
        for (const std::u16string& name : names) {
            bool hit = false;
            const size_t i = subkey_position(*at, name, &hit);
            if (!hit) {
                auto s = std::make_unique<Key>();
                s->name = name;
                at->subkeys.insert(at->subkeys.begin() + static_cast<std::ptrdiff_t>(i), std::move(s));
                created = true;
            }
            at = at->subkeys[i].get();
            made.push_back(at->name);
        }
        *changed = created;
        return 0;
    });
    if (e != 0)
        return e;
    *out = handle_add(t.root, std::move(made), access);
    if (disposition)
        *disposition = created ? PF_REG_CREATED_NEW_KEY : PF_REG_OPENED_EXISTING_KEY;
    return 0;
}

// Closing a root does nothing and succeeds. A closed handle's number is unknown from then on, so
// closing it twice gives PF_ERROR_INVALID_HANDLE.
uint32_t pf_reg_close_key(HKEY key)
{
    if (root_index(key) >= 0)
        return 0;
    Locked lock;
    return g_handles.erase(key) ? PF_ERROR_SUCCESS : PF_ERROR_INVALID_HANDLE;
}

uint32_t pf_reg_query_value_w(HKEY key, const char16_t* name, uint32_t* type, void* data, uint32_t* size)
{
    return query_value(key, wide_of(name), false, type, data, size);
}

uint32_t pf_reg_query_value_a(HKEY key, const char* name, uint32_t* type, void* data, uint32_t* size)
{
    return query_value(key, wide_of_ansi(name), true, type, data, size);
}

uint32_t pf_reg_set_value_w(HKEY key, const char16_t* name, uint32_t type, const void* data, uint32_t size)
{
    return set_value(key, wide_of(name), type, static_cast<const uint8_t*>(data), size);
}

// String data is stored as UTF-16 whichever entry point set it, so both query calls can read it:
// the bytes 80 00 (a euro sign and its zero) are stored as AC 20 00 00. Other types pass through
// as they are.
uint32_t pf_reg_set_value_a(HKEY key, const char* name, uint32_t type, const void* data, uint32_t size)
{
    if (!is_string_type(type) || size == 0)
        return set_value(key, wide_of_ansi(name), type, static_cast<const uint8_t*>(data), size);
    // The stored form has two bytes for each one given, hence half the limit.
    if (!data || size > PF_REG_DATA_MAX / 2)
        return PF_ERROR_INVALID_PARAMETER;
    const std::u16string w = wide_of_ansi(static_cast<const char*>(data), size);
    std::vector<uint8_t> bytes(2 * w.size());
    for (size_t i = 0; i < w.size(); ++i) {
        bytes[2 * i] = static_cast<uint8_t>(w[i]);
        bytes[2 * i + 1] = static_cast<uint8_t>(w[i] >> 8);
    }
    return set_value(key, wide_of_ansi(name), type, bytes.data(), bytes.size());
}

uint32_t pf_reg_delete_value_w(HKEY key, const char16_t* name) { return delete_value(key, wide_of(name)); }

uint32_t pf_reg_delete_value_a(HKEY key, const char* name) { return delete_value(key, wide_of_ansi(name)); }

// Indexes follow the sorted order, so a key made or deleted between calls shifts those after it.
// The size is in units and must leave room for the terminating zero; a name that does not fit is
// not cut.
uint32_t pf_reg_enum_key_w(HKEY key, uint32_t index, char16_t* name, uint32_t size)
{
    if (!name)
        return PF_ERROR_INVALID_PARAMETER;
    Locked lock;
    Key* k = nullptr;
    const uint32_t e = key_of(key, PF_KEY_ENUMERATE_SUB_KEYS, &k);
    if (e != 0)
        return e;
    if (index >= k->subkeys.size())
        return PF_ERROR_NO_MORE_ITEMS;
    const std::u16string& n = k->subkeys[index]->name;
    if (n.size() + 1 > size)
        return PF_ERROR_MORE_DATA;
    std::memcpy(name, n.data(), n.size() * sizeof(char16_t));
    name[n.size()] = 0;
    return 0;
}

uint32_t pf_reg_enum_key_a(HKEY key, uint32_t index, char* name, uint32_t size)
{
    if (!name)
        return PF_ERROR_INVALID_PARAMETER;
    // Room for the longest name a tree can hold, so the wide call never runs out of space and the
    // only size that counts is the caller's. That call takes the lock; this one must not hold it.
    char16_t wide[PF_REG_KEY_NAME_MAX + 1];
    const uint32_t e = pf_reg_enum_key_w(key, index, wide, PF_REG_KEY_NAME_MAX + 1);
    if (e != 0)
        return e;
    // One byte per unit: a surrogate pair, which Windows-1252 cannot hold,
    // becomes one '?', never more bytes than units.
    const size_t units = std::char_traits<char16_t>::length(wide);
    if (units + 1 > size)
        return PF_ERROR_MORE_DATA;
    pf_utf16_to_cp1252(wide, units, name, size);
    return 0;
}

// name_size comes in as the room in units with the terminating zero and goes out as the length
// without it. When the name fits but the data does not, name, length and type are already set and
// the answer is PF_ERROR_MORE_DATA.
uint32_t pf_reg_enum_value_w(HKEY key, uint32_t index, char16_t* name, uint32_t* name_size, uint32_t* type,
                             void* data, uint32_t* size)
{
    if (!name || !name_size)
        return PF_ERROR_INVALID_PARAMETER;
    Locked lock;
    Key* k = nullptr;
    const uint32_t e = key_of(key, PF_KEY_QUERY_VALUE, &k);
    if (e != 0)
        return e;
    if (index >= k->values.size())
        return PF_ERROR_NO_MORE_ITEMS;
    const Value& v = k->values[index];
    // Leaves name_size as it was, so the length needed is not reported for names, unlike for data.
    if (v.name.size() + 1 > *name_size)
        return PF_ERROR_MORE_DATA;
    std::memcpy(name, v.name.data(), v.name.size() * sizeof(char16_t));
    name[v.name.size()] = 0;
    *name_size = static_cast<uint32_t>(v.name.size());
    if (type)
        *type = v.type;
    return data_out(v.data, data, size);
}

uint32_t pf_reg_query_info_key(HKEY key, uint32_t* subkeys, uint32_t* values)
{
    Locked lock;
    Key* k = nullptr;
    const uint32_t e = key_of(key, PF_KEY_QUERY_VALUE, &k);
    if (e != 0)
        return e;
    if (subkeys)
        *subkeys = static_cast<uint32_t>(k->subkeys.size());
    if (values)
        *values = static_cast<uint32_t>(k->values.size());
    return 0;
}

// Deletes one key with its values; view plays no part. The handle's access is not tested, only
// that its key still exists.
uint32_t pf_reg_delete_key_w(HKEY key, const char16_t* path, uint32_t view)
{
    (void)view;
    std::vector<std::u16string> names;
    uint32_t e = split_path(path, names);
    if (e != 0)
        return e;
    // The key a handle stands for cannot be deleted through an empty path, which also keeps the
    // roots in place.
    if (names.empty())
        return PF_ERROR_INVALID_PARAMETER;
    Locked lock;
    Key* k = nullptr;
    Target t;
    e = key_of(key, 0, &k, &t);
    if (e != 0)
        return e;
    return tree_change(t.root, [&](Key& root, bool* changed) -> uint32_t {
        Key* parent = key_at(root, t.path);
        if (!parent)
            return PF_ERROR_KEY_DELETED;
        // Stops one name short, because the removal has to be made in the parent's list.
        for (size_t i = 0; i + 1 < names.size(); ++i) {
            parent = subkey_find(*parent, names[i]);
            if (!parent)
                return PF_ERROR_FILE_NOT_FOUND;
        }
        bool hit = false;
        const size_t i = subkey_position(*parent, names.back(), &hit);
        if (!hit)
            return PF_ERROR_FILE_NOT_FOUND;
        // A key with subkeys is refused, so a whole branch has to be deleted from its leaves
        // upward.
        if (!parent->subkeys[i]->subkeys.empty())
            return PF_ERROR_ACCESS_DENIED;
        parent->subkeys.erase(parent->subkeys.begin() + static_cast<std::ptrdiff_t>(i));
        *changed = true;
        return 0;
    });
}

// Runs the same checks as loading a tree, on bytes from the caller, into a tree of its own that is
// dropped on return; the cache and the files are not involved, so no lock is needed.
bool pf_reg_image_valid(const void* data, size_t size)
{
    if (!data)
        return false;
    Key root;
    return parse_image(static_cast<const uint8_t*>(data), size, root);
}

} // namespace kx
