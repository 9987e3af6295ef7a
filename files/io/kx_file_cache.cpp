#include "files/io/kx_file_cache.h"

#include "core/containers/kx_hash_table.h"
#include "core/runtime/kx_never_destroyed.h"
#include "files/ops/kx_file_copy.h"
#include "files/ops/kx_file_ops.h"
#include "files/io/kx_temp_file.h"

namespace kx {

// --- FileCacheExFile ---

int FileCacheExFile::load()
{
    String data;
    const int code = file_read_string(path.data ? path.data : "", data, 0);
    if (code == 0) {
        content.take(data);
        loaded = true;
    }
    return code;
}

String* FileCacheExFile::content_get()
{
    if (!loaded && load() != 0)
        return nullptr;
    return &content;
}

bool FileCacheExFile::get_content(String& out)
{
    String* c = content_get();
    if (!c)
        return false;
    out = *c;
    return true;
}

void FileCacheExFile::set_content(const String& s)
{
    content = s;
    loaded = true;
}

void FileCacheExFile::take_content(String& s)
{
    content.take(s);
    loaded = true;
}

int32_t FileCacheExFile::size()
{
    if (loaded)
        return content.length;
    const int n = file_size_clamped(path.data ? path.data : "");
    return n < 0 ? 0 : n;
}

void FileCacheExFile::set_path(const char* new_path)
{
    // A temporary that stays is removed with the temporary folder.
    (void)release_temp();
    String p;
    if (new_path)
        p.append_cstr(new_path);
    if (path.equals_i(p))
        return;
    path = static_cast<String&&>(p);
    owns_temp = false;
}

const char* FileCacheExFile::path_get()
{
    if (loaded && path.length == 0) {
        String p;
        // A failed write leaves the path empty, which is tested next.
        (void)temp_file_write_string(content, &p);
        if (p.length > 0) {
            path = static_cast<String&&>(p);
            owns_temp = true;
        }
    }
    return path.data ? path.data : "";
}

bool FileCacheExFile::release_temp()
{
    if (!owns_temp || path.length == 0)
        return false;
    const bool ok = file_remove(path.data, 0);
    path.clear();
    owns_temp = false;
    return ok;
}

// --- The reference-counted cache ---

struct FileCacheRef::Node {
    ImageCacheFile file;
    int32_t references = 0;
    bool orphan = false; // let go by the cache while still referenced

    // A destructor cannot report; a temporary that stays is removed with
    // the temporary folder.
    ~Node() { (void)file.release_temp(); }
};

namespace {

using Node = FileCacheRef::Node;

constinit NeverDestroyed<HashTable<FileCacheExFile, String>> plain_cache_storage;
constinit HashTable<FileCacheExFile, String>& plain_cache = plain_cache_storage.get();

constexpr int first_chains = 51;

String cache_key(const char* key)
{
    String k;
    if (key)
        k.append_cstr(key);
    k.to_lower_ascii();
    return k;
}

// Starts the table at 51 chains; before an insertion grows it to
// 2.5 x count chains once count passes 4 x chains.
template <class V>
void room_for_one(HashTable<V, String>& table)
{
    if (table.buckets.count == 0)
        table.init(first_chains);
    else
        table.grow_if_full();
}

void drop_node(Node* node)
{
    if (node->references > 0)
        node->orphan = true;
    else
        delete node;
}

bool removable(Node* node) { return !node || node->references == 0; }

} // namespace

struct FileCache::Table {
    HashTable<Node*, String> entries;

    Node* node_for(const char* key)
    {
        const String k = cache_key(key);
        if (auto* b = entries.find(k))
            return b->value;
        room_for_one(entries);
        auto* b = entries.find_or_insert(k);
        b->value = new Node();
        return b->value;
    }
};

ImageCacheFile* FileCacheRef::get() const { return node_ ? &node_->file : nullptr; }

void FileCacheRef::hold(Node* node)
{
    if (node)
        ++node->references;
    reset();
    node_ = node;
}

void FileCacheRef::reset()
{
    Node* n = node_;
    node_ = nullptr;
    if (n && --n->references == 0 && n->orphan)
        delete n;
}

void FileCacheRef::take(FileCacheRef& other)
{
    if (&other == this)
        return;
    reset();
    node_ = other.node_;
    other.node_ = nullptr;
}

FileCache::FileCache() : table_(new Table()) {}

FileCache::~FileCache()
{
    destroy();
    delete table_;
}

void FileCache::put_content(const char* key, const String& content, FileCacheRef& out)
{
    Node* node = table_->node_for(key);
    node->file.set_content(content);
    out.hold(node);
}

void FileCache::put_path(const char* key, const char* path, FileCacheRef& out)
{
    Node* node = table_->node_for(key);
    node->file.set_path(path);
    out.hold(node);
}

void FileCache::take_content(const char* key, String& content, FileCacheRef& out)
{
    Node* node = table_->node_for(key);
    node->file.take_content(content);
    out.hold(node);
}

bool FileCache::find(const char* key, FileCacheRef& out)
{
    auto* b = table_->entries.find(cache_key(key));
    if (!b)
        return false;
    table_->entries.move_to_tail(b);
    out.hold(b->value);
    return true;
}

bool FileCache::get(const char* path, FileCacheRef& out, const char* key, int* error, bool* found)
{
    if (!key)
        key = path;
    const bool was_there = find(key, out);
    if (found)
        *found = was_there;
    if (!was_there) {
        put_path(key, path, out);
    } else if (out->loaded) {
        if (error)
            *error = 0;
        return true;
    }
    const int code = out->load();
    if (error)
        *error = code;
    if (code == 0)
        return true;
    out.reset();
    // The load has failed: that is the report.
    (void)remove(key);
    return false;
}

bool FileCache::remove(const char* key)
{
    auto* b = table_->entries.find(cache_key(key));
    if (!b || !removable(b->value))
        return false;
    Node* node = b->value;
    table_->entries.remove_bucket(b);
    if (node)
        drop_node(node);
    return true;
}

int FileCache::trim()
{
    HashTable<Node*, String>& t = table_->entries;
    int removed = 0;
    auto* b = t.first_bucket();
    while (b && t.count >= 2) {
        auto* next = b->next;
        if (removable(b->value)) {
            Node* node = b->value;
            t.remove_bucket(b);
            if (node)
                drop_node(node);
            ++removed;
        }
        b = next;
    }
    return removed;
}

int64_t FileCache::total_size()
{
    int64_t total = 0;
    for (auto* b = table_->entries.first_bucket(); b; b = b->next)
        if (b->value)
            total += b->value->file.size();
    return total;
}

int FileCache::trim_to_size(int64_t limit)
{
    HashTable<Node*, String>& t = table_->entries;
    int64_t total = total_size();
    int removed = 0;
    auto* b = t.first_bucket();
    while (b && total > limit) {
        auto* next = b->next;
        if (removable(b->value)) {
            Node* node = b->value;
            if (node)
                total -= node->file.size();
            t.remove_bucket(b);
            if (node)
                drop_node(node);
            ++removed;
        }
        b = next;
    }
    return removed;
}

int FileCache::count() const { return table_->entries.count; }

void FileCache::destroy()
{
    for (auto* b = table_->entries.first_bucket(); b; b = b->next)
        if (b->value)
            drop_node(b->value);
    table_->entries.clear();
}

// The message builder may still use the shared cache on its threads while
// the process exits: never destroyed.
FileCache& file_cache_shared()
{
    static NeverDestroyed<FileCache> shared;
    return shared.get();
}

void file_cache_put_content(const char* key, const String& content, FileCacheRef& out)
{
    file_cache_shared().put_content(key, content, out);
}

void file_cache_put_path(const char* key, const char* path, FileCacheRef& out)
{
    file_cache_shared().put_path(key, path, out);
}

void file_cache_take_content(const char* key, String& content, FileCacheRef& out)
{
    file_cache_shared().take_content(key, content, out);
}

bool file_cache_find(const char* key, FileCacheRef& out) { return file_cache_shared().find(key, out); }

bool file_cache_get(const char* path, FileCacheRef& out, const char* key, int* error, bool* found)
{
    return file_cache_shared().get(path, out, key, error, found);
}

bool file_cache_remove(const char* key) { return file_cache_shared().remove(key); }
int file_cache_trim() { return file_cache_shared().trim(); }
int file_cache_trim_to_size() { return file_cache_shared().trim_to_size(file_cache_limit); }
int64_t file_cache_total_size() { return file_cache_shared().total_size(); }
int file_cache_count() { return file_cache_shared().count(); }
void file_cache_destroy() { file_cache_shared().destroy(); }

// --- The plain cache ---

FileCacheExFile* file_cache_entry_set_path(const char* key, const String& path)
{
    const String k = cache_key(key);
    auto* b = plain_cache.find(k);
    if (!b) {
        room_for_one(plain_cache);
        b = plain_cache.find_or_insert(k);
    }
    b->value.path = path;
    return &b->value;
}

FileCacheExFile* file_cache_entry_find(const char* key)
{
    auto* b = plain_cache.find(cache_key(key));
    if (!b)
        return nullptr;
    plain_cache.move_to_tail(b);
    return &b->value;
}

void file_cache_entry_clear() { plain_cache.clear(); }

} // namespace kx
