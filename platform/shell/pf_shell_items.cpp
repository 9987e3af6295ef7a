/*
 * Builds and reads the shell's id lists as raw bytes in task memory. make_item and make_empty
 * write the lists, item_path_of reads a path back, and the public calls add the conversion between
 * native and UTF-16 paths and the checks on disk. The lists made here hold at most one item, and
 * the reader looks at the first item only. A change to the byte layout has to be made in the
 * writer and the reader together.
 */
#include "platform/shell/pf_shell_items.h"

#include "platform/fs/pf_path.h"
#include "platform/runtime/pf_error.h"
#include "platform/shell/pf_shell.h"
#include "platform/shell/pf_shell_dialogs_internal.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace kx {

namespace {

// An item's kind, the two bytes after its size.
constexpr uint16_t k_item_path = 1;
constexpr uint16_t k_item_computer = 2;

// Copying the bytes avoids reading through a uint16_t pointer, so p needs no particular alignment.
uint16_t read_u16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

void write_u16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

// A list of one item: its kind and, for a path, the units with a zero
// after them.
PfItemIdList* make_item(uint16_t kind, const char16_t* path, size_t units)
{
    // Four bytes of size and kind, then the units and their zero: "/tmp" gives 4 + 2 * 5 = 14, and
    // the block takes 16 with the list's end.
    const size_t item = 4 + (kind == k_item_path ? 2 * (units + 1) : 0);
    // The size field has 16 bits, so the longest path that fits has 32,764 units: 4 + 2 * 32,765 =
    // 65,534.
    if (item > 0xFFFF)
        return nullptr;
    auto* block = static_cast<uint8_t*>(pf_co_task_mem_alloc(item + 2));
    if (!block)
        return nullptr;
    write_u16(block, static_cast<uint16_t>(item));
    write_u16(block + 2, kind);
    if (kind == k_item_path) {
        std::memcpy(block + 4, path, 2 * units);
        write_u16(block + 4 + 2 * units, 0);
    }
    // The zero size that ends the list. pf_il_get_size walks until it meets this, so a block
    // without it would be read past its end.
    write_u16(block + item, 0);
    return reinterpret_cast<PfItemIdList*>(block);
}

PfItemIdList* make_empty()
{
    auto* block = static_cast<uint8_t*>(pf_co_task_mem_alloc(2));
    if (block)
        write_u16(block, 0);
    return reinterpret_cast<PfItemIdList*>(block);
}

std::u16string from_native(const std::string& native)
{
    // Room for one unit a byte and a zero, cut afterwards to the length the conversion answers.
    std::u16string out(native.size() + 1, u'\0');
    out.resize(pf_path_from_native(native.data(), native.size(), out.data(), out.size()));
    return out;
}

std::string to_native(const char16_t* path)
{
    size_t n = 0;
    while (path[n])
        ++n;
    // A UTF-16 unit becomes at most three bytes of UTF-8 (a surrogate pair takes four for its two
    // units), so 3 * n + 1 holds any path with its zero.
    std::string out(3 * n + 1, '\0');
    out.resize(pf_path_to_native(path, n, out.data(), out.size()));
    return out;
}

// The task allocator: one object for the process, never freed.
class TaskAllocator final : public PfMalloc {
public:
    uint32_t query(const PfGuid& iid, void** out) override
    {
        if (!out)
            return PF_E_POINTER;
        if (iid == PF_IID_IUNKNOWN || iid == PF_IID_IMALLOC) {
            *out = static_cast<PfMalloc*>(this);
            return PF_S_OK;
        }
        *out = nullptr;
        return PF_E_NOINTERFACE;
    }
    // The object lives as long as the process, so no count is kept and a surplus release does no
    // harm.
    uint32_t add_ref() override { return 1; }
    uint32_t release() override { return 1; }
    void* alloc(size_t size) override { return pf_co_task_mem_alloc(size); }
    void free(void* block) override { pf_co_task_mem_free(block); }
};

TaskAllocator task_allocator;

} // namespace

bool item_path_of(const PfItemIdList* list, std::u16string& path)
{
    path.clear();
    if (!list)
        return false;
    const auto* p = reinterpret_cast<const uint8_t*>(list);
    const uint16_t size = read_u16(p);
    if (size == 0) {
        // The desktop: the user's desktop folder.
        char buf[4096];
        const size_t n = pf_sh_get_special_folder_path(PF_CSIDL_DESKTOP, false, buf, sizeof buf);
        if (n == 0)
            return false;
        path = from_native(std::string(buf, n));
        return true;
    }
    if (read_u16(p + 2) != k_item_path)
        return false;
    const auto* units = p + 4;
    // Runs to the zero that make_item put after the units; the item's size is not consulted.
    for (size_t i = 0;; ++i) {
        const uint16_t c = read_u16(units + 2 * i);
        if (c == 0)
            break;
        path += static_cast<char16_t>(c);
    }
    return !path.empty();
}

bool item_is_desktop(const PfItemIdList* list)
{
    return list && read_u16(reinterpret_cast<const uint8_t*>(list)) == 0;
}

PfItemIdList* item_from_path(const std::u16string& path)
{
    return make_item(k_item_path, path.data(), path.size());
}

uint32_t pf_sh_get_special_folder_location(HWND owner, int32_t csidl, PfItemIdList** out)
{
    (void)owner;
    if (!out)
        return PF_E_POINTER;
    *out = nullptr;
    PfItemIdList* list = nullptr;
    // The mask drops flag bits such as the create flag, so a folder is looked up but not made by
    // this call.
    if ((csidl & 0xFF) == PF_CSIDL_DESKTOP) {
        list = make_empty();
    } else if ((csidl & 0xFF) == PF_CSIDL_DRIVES) {
        list = make_item(k_item_computer, nullptr, 0);
    } else {
        char buf[4096];
        const size_t n = pf_sh_get_special_folder_path(csidl & 0xFF, false, buf, sizeof buf);
        if (n == 0)
            return PF_E_INVALIDARG;
        struct stat st;
        if (stat(buf, &st) != 0 || !S_ISDIR(st.st_mode))
            return PF_HRESULT_FILE_NOT_FOUND;
        list = item_from_path(from_native(std::string(buf, n)));
    }
    if (!list)
        return PF_E_OUTOFMEMORY;
    *out = list;
    return PF_S_OK;
}

PfItemIdList* pf_il_create_from_path_w(const char16_t* path)
{
    if (!path || !path[0]) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::string native = to_native(path);
    if (native[0] != '/') {
        char cwd[4096];
        const size_t n = pf_path_current_folder(cwd, sizeof cwd);
        if (n == 0)
            return nullptr;
        // A current folder of "/" already ends in the separator: "/" and "etc" give "/etc",
        // "/home/u" and "a" give "/home/u/a".
        native = std::string(cwd, n) + (n > 1 ? "/" : "") + native;
    }
    // Done before stat, which would refuse a regular file written with a '/' after it.
    while (native.size() > 1 && native.back() == '/')
        native.pop_back();
    struct stat st;
    if (stat(native.c_str(), &st) != 0) {
        // Anything but ENOENT, such as a file standing where a folder is needed, is reported as a
        // bad path.
        pf_last_error_set(errno == ENOENT ? PF_ERROR_FILE_NOT_FOUND : PF_ERROR_PATH_NOT_FOUND);
        return nullptr;
    }
    PfItemIdList* list = item_from_path(from_native(native));
    if (!list)
        pf_last_error_set(PF_ERROR_NOT_ENOUGH_MEMORY);
    return list;
}

uint32_t pf_il_get_size(const PfItemIdList* list)
{
    if (!list)
        return 0;
    const auto* p = reinterpret_cast<const uint8_t*>(list);
    uint32_t at = 0;
    // Each size counts its own two bytes, so adding it lands on the next item's size. For the
    // "/tmp" item the walk stops at 14 and the answer is 16; the empty list gives 2.
    for (uint16_t cb; (cb = read_u16(p + at)) != 0;)
        at += cb;
    return at + 2;
}

PfItemIdList* pf_il_clone(const PfItemIdList* list)
{
    const uint32_t size = pf_il_get_size(list);
    // Covers a null list, as a real one measures at least 2.
    if (size == 0)
        return nullptr;
    void* copy = pf_co_task_mem_alloc(size);
    if (copy)
        std::memcpy(copy, list, size);
    return static_cast<PfItemIdList*>(copy);
}

void pf_il_free(PfItemIdList* list) { pf_co_task_mem_free(list); }

bool pf_sh_get_path_from_id_list_ex(const PfItemIdList* list, char16_t* out, uint32_t size, uint32_t flags)
{
    (void)flags;
    if (!out || size == 0)
        return false;
    out[0] = 0;
    std::u16string path;
    // The zero must fit too, so a buffer of 260 units takes a path of up to 259. out was emptied
    // above and stays so on failure.
    if (!item_path_of(list, path) || path.size() >= size)
        return false;
    std::memcpy(out, path.c_str(), 2 * (path.size() + 1));
    return true;
}

bool pf_sh_get_path_from_id_list_w(const PfItemIdList* list, char16_t* out)
{
    return pf_sh_get_path_from_id_list_ex(list, out, PF_MAX_PATH, 0);
}

uint32_t pf_sh_get_malloc(PfMalloc** out)
{
    if (!out)
        return PF_E_POINTER;
    *out = &task_allocator;
    return PF_S_OK;
}

} // namespace kx
