#pragma once
// Walking folder trees without following symbolic links: an entry's kind
// is that of the entry itself (lstat), and a subfolder is opened relative
// to its open parent and refused when it has become a link meanwhile, so a
// walk never leaves the tree.

#include <cstddef>
#include <cstdint>

namespace kx {

struct PfDir;

// Kinds of an entry.
constexpr int PF_ENTRY_MISSING = 0;
constexpr int PF_ENTRY_FILE = 1;
constexpr int PF_ENTRY_FOLDER = 2;
constexpr int PF_ENTRY_LINK = 3;
constexpr int PF_ENTRY_OTHER = 4;  // a device, pipe or socket

// The kind of the entry at a UTF-8 name itself.
int pf_entry_kind(const char* native);

// Opens a folder for reading its entries; with follow false a link is
// refused (267). Null, with the last error set, on failure.
[[nodiscard]] PfDir* pf_dir_open(const char* native, bool follow);
// Opens the subfolder name of an open folder; a link is refused (267).
[[nodiscard]] PfDir* pf_dir_open_in(PfDir* parent, const char* name);
// The next entry other than "." and "..": its UTF-8 name (valid until the
// next call), kind and size (0 but for files). False at the end.
[[nodiscard]] bool pf_dir_next(PfDir* dir, const char** name, int* kind, uint64_t* size);
void pf_dir_close(PfDir* dir);
// Removes the entry name of an open folder, by that folder and never by a
// path: with folder true an empty folder, else the file, link or other
// entry itself. False, with the last error set, on failure (145 for a folder
// that is not empty).
bool pf_dir_remove_entry(PfDir* dir, const char* name, bool folder);

// Makes a link at to with the text of the link at from.
[[nodiscard]] bool pf_link_copy(const char* from, const char* to);

// The real form of a name (links resolved, no trailing '/') into out; its
// length, 0 when it cannot be resolved or does not fit.
[[nodiscard]] size_t pf_path_real(const char* native, char* out, size_t size);

} // namespace kx
