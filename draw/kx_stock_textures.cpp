#include "draw/kx_stock_textures.h"

#include "draw/image/kx_dib.h"
#include "files/io/kx_file.h"
#include "files/paths/kx_path.h"
#include "system/shell/kx_shell_folders.h"
#include "window/kx_icon.h"

#include <cstring>
#include <string>
#include <memory>
#include <vector>

namespace kx {
namespace {

constexpr int k_count_max = 10000;
constexpr int k_name_max = 255;
constexpr int64_t k_pack_max = 64 * 1024 * 1024; // far above any real pack
constexpr int k_header = 12;
constexpr int k_entry = 16;

struct Entry {
    bool good = false;
    std::string name;
    int32_t data_offset = 0;
    int32_t data_length = 0;
};

String g_pack;               // the file's bytes
std::vector<Entry> g_entries; // empty: no textures
std::vector<std::unique_ptr<Icon>> g_pictures;

const char* cstr(const String& s) { return s.data ? s.data : ""; }

uint32_t u32_at(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

// Whether [offset, offset + length) lies in a file of size bytes.
bool inside(uint32_t offset, uint32_t length, int64_t size)
{
    return int64_t(offset) + int64_t(length) <= size;
}

bool entry_read(const String& pack, int index, Entry& e)
{
    const char* row = pack.data + k_header + int64_t(index) * k_entry;
    const uint32_t name_at = u32_at(row), name_len = u32_at(row + 4);
    const uint32_t data_at = u32_at(row + 8), data_len = u32_at(row + 12);
    const int64_t size = pack.length;
    if (name_len < 1 || name_len > uint32_t(k_name_max) || !inside(name_at, name_len, size))
        return false;
    if (data_len < 1 || !inside(data_at, data_len, size))
        return false;
    const char* name = pack.data + name_at;
    if (std::memchr(name, 0, name_len))
        return false;
    DIB check;
    if (!check.set_bytes(pack.data + data_at, int(data_len)) || !check.is_well_formed())
        return false;
    e.name.assign(name, name_len);
    e.data_offset = int32_t(data_at);
    e.data_length = int32_t(data_len);
    e.good = true;
    return true;
}

const Entry* entry_get(int index)
{
    if (index < 0 || index >= int(g_entries.size()) || !g_entries[size_t(index)].good)
        return nullptr;
    return &g_entries[size_t(index)];
}

} // namespace

String stock_texture_pack_path()
{
    const String common = framework_common_folder();
    if (common.length == 0)
        return String();
    return path_join(common, "textures.pack");
}

bool stock_textures_load()
{
    stock_textures_unload();
    const String path = stock_texture_pack_path();
    if (path.length == 0)
        return false;
    File f;
    if (f.open(cstr(path), FILE_OPEN_EXISTING | FILE_NO_WRITE | FILE_SHARE_READ) != 0)
        return false;
    const int64_t size = f.size64();
    if (size < k_header || size > k_pack_max)
        return false;
    String bytes;
    if (!f.read_all(bytes))
        return false;
    return stock_textures_load_bytes(bytes);
}

bool stock_textures_load_bytes(const String& bytes)
{
    stock_textures_unload();
    if (!bytes.data || bytes.length < k_header || int64_t(bytes.length) > k_pack_max)
        return false;
    if (std::memcmp(bytes.data, "KXTP", 4) != 0 || u32_at(bytes.data + 4) != 1)
        return false;
    const uint32_t count = u32_at(bytes.data + 8);
    if (count < 1 || count > uint32_t(k_count_max))
        return false;
    if (int64_t(k_header) + int64_t(count) * k_entry > bytes.length)
        return false;
    std::vector<Entry> entries(count);
    for (uint32_t i = 0; i < count; ++i)
        (void)entry_read(bytes, int(i), entries[i]);
    g_pack = bytes;
    g_entries.swap(entries);
    g_pictures.resize(count);
    return true;
}

void stock_textures_unload()
{
    g_pictures.clear();
    g_entries.clear();
    g_pack.clear();
}

int stock_texture_count() { return int(g_entries.size()); }

const char* stock_texture_name(int index)
{
    const Entry* e = entry_get(index);
    return e ? e->name.c_str() : nullptr;
}

bool stock_texture_data(int index, String& bytes)
{
    bytes.clear();
    const Entry* e = entry_get(index);
    if (!e)
        return false;
    return bytes.append_bytes(g_pack.data + e->data_offset, e->data_length);
}

bool stock_texture_load(int index, DIB& dib)
{
    String bytes;
    if (!stock_texture_data(index, bytes)) {
        dib.clear();
        return false;
    }
    return dib.buffer_take(bytes);
}

Icon* stock_texture_picture(int index)
{
    if (!entry_get(index))
        return nullptr;
    std::unique_ptr<Icon>& slot = g_pictures[size_t(index)];
    if (!slot) {
        auto made = std::make_unique<Icon>();
        made->resource_id = -1;
        if (!stock_texture_load(index, made->picture) || !made->picture.is_well_formed())
            return nullptr;
        slot = std::move(made);
    }
    return slot.get();
}

} // namespace kx
