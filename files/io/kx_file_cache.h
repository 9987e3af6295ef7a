#pragma once
// Caches of file contents keyed by name.
//
// FileCacheExFile is one cached file: a path and, once loaded or given, its
// content. The plain cache (file_cache_entry_*) holds entries by value for
// the compose window; the reference-counted cache (file_cache_*) holds the
// embedded images and attached files of the message builder and the
// mass-mail engine and drops the least recently used unreferenced entries
// once the contents pass 40 MiB. Keys are lowered (A-Z) first. Neither
// cache has a lock: one thread at a time.

#include "core/string/kx_string.h"

#include <cstdint>

namespace kx {

class FileCacheExFile {
public:
    String path;
    String content;
    bool owns_temp = false; // path names a temporary file this entry wrote
    bool loaded = false;
    // Kept for the entry's users; copied with it and never interpreted.
    int32_t user_value1 = 0;
    int32_t user_value2 = 0;
    bool user_flag = true;

    // Reads the whole file at path: a file error code.
    [[nodiscard]] int load();
    // The content, loaded first when needed; null when loading fails.
    String* content_get();
    [[nodiscard]] bool get_content(String& out);
    void set_content(const String& s);
    void take_content(String& s);
    // The content's length when loaded, else the size on disk (never < 0).
    int32_t size();
    // Releases an owned temporary file; a path that differs (ignoring ASCII
    // case) replaces the one held.
    void set_path(const char* new_path);
    // The path; a loaded entry without one first writes its content to a
    // new temporary file that it then owns. Empty text when none.
    const char* path_get();
    // Deletes the owned temporary file: the deletion's result; false when
    // the entry owns none.
    [[nodiscard]] bool release_temp();
};

using ImageCacheFile = FileCacheExFile;

// A counted reference to an entry of the reference-counted cache. An
// entry is removed only while nobody holds one.
class FileCacheRef {
public:
    FileCacheRef() = default;
    ~FileCacheRef() { reset(); }
    FileCacheRef(const FileCacheRef&) = delete;
    FileCacheRef& operator=(const FileCacheRef&) = delete;

    ImageCacheFile* get() const;
    ImageCacheFile* operator->() const { return get(); }
    explicit operator bool() const { return node_ != nullptr; }
    void reset();
    // Takes other's reference over (one held here is released first);
    // other is left empty.
    void take(FileCacheRef& other);

    struct Node;
    void hold(Node* node);

private:
    Node* node_ = nullptr;
};

// --- The reference-counted cache ---

// One reference-counted cache. The process has one shared cache (the
// file_cache_* calls below); an owner that must empty its entries without
// touching anyone else's keeps a FileCache of its own. Destroying one lets
// go of its entries (one still referenced lives until its last reference
// goes).
class FileCache {
public:
    FileCache();
    ~FileCache();
    FileCache(const FileCache&) = delete;
    FileCache& operator=(const FileCache&) = delete;

    // Gets or makes the key's entry, fills it, and hands a reference out
    // (one held by out is released first).
    void put_content(const char* key, const String& content, FileCacheRef& out);
    void put_path(const char* key, const char* path, FileCacheRef& out);
    void take_content(const char* key, String& content, FileCacheRef& out);
    // Finds the entry, makes it the most recently used and hands a
    // reference out; false when absent.
    [[nodiscard]] bool find(const char* key, FileCacheRef& out);
    // The entry for key (null: the path), made and loaded from path when
    // needed. False, out empty, with the file error code when loading
    // fails.
    [[nodiscard]] bool get(const char* path, FileCacheRef& out, const char* key, int* error, bool* found);
    // Removes the entry when nobody holds it.
    [[nodiscard]] bool remove(const char* key);
    // From the least recently used, while at least 2 entries are left,
    // removes the unreferenced ones: how many.
    int trim();
    // From the least recently used, removes unreferenced entries until the
    // contents total `limit` bytes or less: how many.
    int trim_to_size(int64_t limit);
    int64_t total_size();
    int count() const;
    // Lets go of every entry.
    void destroy();

private:
    struct Table;
    Table* table_;
};

// The process's shared cache.
FileCache& file_cache_shared();

void file_cache_put_content(const char* key, const String& content, FileCacheRef& out);
void file_cache_put_path(const char* key, const char* path, FileCacheRef& out);
void file_cache_take_content(const char* key, String& content, FileCacheRef& out);
[[nodiscard]] bool file_cache_find(const char* key, FileCacheRef& out);
[[nodiscard]] bool file_cache_get(const char* path, FileCacheRef& out, const char* key, int* error, bool* found);
[[nodiscard]] bool file_cache_remove(const char* key);
int file_cache_trim();
// Down to file_cache_limit.
int file_cache_trim_to_size();
int64_t file_cache_total_size();
int file_cache_count();
void file_cache_destroy();

// The total the cache is trimmed to.
constexpr int64_t file_cache_limit = 41943040;

// --- The plain cache ---

FileCacheExFile* file_cache_entry_set_path(const char* key, const String& path);
FileCacheExFile* file_cache_entry_find(const char* key);
void file_cache_entry_clear();

} // namespace kx
