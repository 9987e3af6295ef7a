#pragma once
// The shell's item ids (SHGetSpecialFolderLocation, SHGetPathFromIDListW,
// ILCreateFromPathW, ILFree) and its allocator (SHGetMalloc).
//
// An item id list names a place in the shell's namespace. Ours are blocks
// of task memory (pf_co_task_mem_alloc) that the caller frees with
// pf_il_free, pf_co_task_mem_free or the shell's allocator, all one heap as
// on Windows. The namespace here is flat:
// - the empty list (two zero bytes) is the desktop, the namespace's root,
//   whose path is the user's desktop folder as on Windows;
// - My Computer is an item without a path (the whole file system);
// - every other item carries the path of a file or folder, '/'-separated.
// Each item is laid out as Windows' SHITEMID, a 16-bit size counting
// itself and the item's bytes, and the list ends in a zero size. The
// layout stays in memory and never reaches a file.

#include "platform/ole/pf_com.h"
#include "platform/win/pf_win_types.h"

#include <cstddef>
#include <cstdint>

namespace kx {

// The buffer SHGetPathFromIDListW fills, in UTF-16 units.
constexpr uint32_t PF_MAX_PATH = 260;

// An id list: only pointers to it are handed around.
struct PfItemIdList;

// The COM result of a missing file or folder (HRESULT_FROM_WIN32 of
// ERROR_FILE_NOT_FOUND).
constexpr uint32_t PF_HRESULT_FILE_NOT_FOUND = 0x80070002;

// SHGetSpecialFolderLocation: a new id list for a CSIDL (pf_shell.h) in
// *out (null on failure). The desktop is the empty list, My Computer
// (PF_CSIDL_DRIVES) its item without a path, any other folder the item of
// its path. PF_S_OK; PF_E_POINTER for a null out; PF_E_INVALIDARG for a
// CSIDL this system has no folder for; PF_HRESULT_FILE_NOT_FOUND when the
// folder does not exist (nothing is created); PF_E_OUTOFMEMORY. owner is
// accepted for Windows' sake.
uint32_t pf_sh_get_special_folder_location(HWND owner, int32_t csidl, PfItemIdList** out);

// ILCreateFromPathW: a new id list for an existing file or folder (a
// relative path is taken in the current folder; '\' separates too); null
// when nothing is there (last error 2 or 3) or for a null or empty path
// (87).
PfItemIdList* pf_il_create_from_path_w(const char16_t* path);

// ILClone: a copy of the list; null for null or without memory.
PfItemIdList* pf_il_clone(const PfItemIdList* list);

// ILGetSize: the list's bytes with its terminator; 0 for null.
uint32_t pf_il_get_size(const PfItemIdList* list);

// ILFree: frees a list made by these calls; null does nothing.
void pf_il_free(PfItemIdList* list);

// SHGetPathFromIDListW: the path of the list's item into out, which holds
// PF_MAX_PATH units. False, with out empty, for a null list, an item
// without a path (My Computer) or a path that does not fit.
bool pf_sh_get_path_from_id_list_w(const PfItemIdList* list, char16_t* out);
// SHGetPathFromIDListEx: the same into size units (flags 0, the only form
// Windows documents as GPFIDL_DEFAULT).
bool pf_sh_get_path_from_id_list_ex(const PfItemIdList* list, char16_t* out, uint32_t size, uint32_t flags);

// --- The shell's allocator ---

inline constexpr PfGuid PF_IID_IMALLOC{0x00000002, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// IMalloc: task memory, the heap id lists live in.
class PfMalloc : public PfUnknown {
public:
    [[nodiscard]] virtual void* alloc(size_t size) = 0;
    virtual void free(void* block) = 0;

protected:
    ~PfMalloc() = default;
};

// SHGetMalloc: the process's one allocator object with a reference for the
// caller in *out. PF_S_OK, or PF_E_POINTER for a null out.
uint32_t pf_sh_get_malloc(PfMalloc** out);

} // namespace kx
