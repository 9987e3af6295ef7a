#pragma once
// Reading a file that a document from outside names: only a regular file
// that lies inside the folder its owner gave, and only up to a size.
//
// The name comes from the document (a picture's address), so nothing about
// it is trusted: the file is opened without blocking (a FIFO would wait for
// ever for a writer), must be a regular file once open (no device such as
// /dev/zero, no folder), must lie inside the folder once every link on the
// way is followed (a link in the folder must not reach /etc/passwd), and
// is read only when its size is within the bound.
//
// Reentrant; any thread.

#include <cstddef>
#include <string>

namespace kx {

enum class PfReadInside {
    ok,
    outside,     // the path leads out of the folder, or the folder is not one
    missing,     // no such file
    not_regular, // a folder, a device, a FIFO, a socket
    too_big,     // larger than the bound
    failed,      // the read failed
};

// Reads folder/name (name relative, '/' between its components) into out.
// A name that is absolute or holds a ".." component is outside.
PfReadInside pf_read_inside(const std::string& folder, const std::string& name, size_t max_bytes, std::string& out);

} // namespace kx
