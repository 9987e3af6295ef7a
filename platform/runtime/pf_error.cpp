#include "platform/runtime/pf_error.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kx {

namespace {

thread_local uint32_t t_last_error = 0;

struct ErrnoMapping {
    int err;
    uint32_t code;
};

// errno values that have a Windows counterpart the program tests for.
constexpr ErrnoMapping k_errno_map[] = {
    {EPERM, 5},      {ENOENT, 2},     {EIO, 1117},      {EBADF, 6},
    {ENOMEM, 8},     {EACCES, 5},      {EBUSY, 170},
    {EEXIST, 183},   {EXDEV, 17},     {ENOTDIR, 3},     {EISDIR, 5},
    {EINVAL, 87},    {EMFILE, 4},     {ENFILE, 4},      {EFBIG, 223},
    {ENOSPC, 112},   {EROFS, 19},     {EPIPE, 109},     {ENAMETOOLONG, 206},
    {ENOSYS, 120},   {ENOTEMPTY, 145}, {ELOOP, 1921},   {ETIMEDOUT, 1460},
    {EDQUOT, 112},   {ENOTSUP, 50},
};

struct ErrorSentence {
    uint32_t code;
    const char* text;
};

// Our own sentences for the codes the program sets or maps.
constexpr ErrorSentence k_sentences[] = {
    {1, "The function is not supported here."},
    {2, "The file cannot be found."},
    {3, "The path cannot be found."},
    {4, "Too many files are open."},
    {5, "Access is denied."},
    {6, "The handle is not valid."},
    {8, "There is not enough memory to complete the operation."},
    {13, "The data is not valid."},
    {15, "The drive cannot be found."},
    {17, "The file cannot be moved to a different drive."},
    {18, "There are no more files."},
    {19, "The medium is write-protected."},
    {21, "The device is not ready."},
    {32, "The file is being used by another process."},
    {33, "A region of the file is locked by another process."},
    {38, "The end of the file has been reached."},
    {39, "The disk is full."},
    {50, "The request is not supported."},
    {80, "The file already exists."},
    {87, "A parameter is not valid."},
    {109, "The pipe has been closed."},
    {112, "There is not enough space on the disk."},
    {120, "This function is not available on this system."},
    {122, "The data area passed to a system call is too small."},
    {131, "The file pointer cannot be moved before the beginning of the file."},
    {123, "The file name, folder name or volume label syntax is not valid."},
    {145, "The folder is not empty."},
    {170, "The resource is in use."},
    {183, "The file cannot be created because it already exists."},
    {206, "The file name or extension is too long."},
    {223, "The file is too large for the file system."},
    {267, "The folder name is not valid."},
    {534, "Arithmetic result exceeded 32 bits."},
    {1117, "An input or output error occurred on the device."},
    {1460, "The operation timed out."},
    {1781, "The enumeration value is out of range."},
    {1814, "The resource name cannot be found."},
    {1921, "The name of the file cannot be resolved by the system."},
    {0x8000FFFF, "An unexpected failure occurred."},
};

size_t copy_text(const char* text, char* buf, size_t size)
{
    if (size == 0)
        return 0;
    size_t n = std::strlen(text);
    if (n >= size)
        n = size - 1;
    std::memcpy(buf, text, n);
    buf[n] = 0;
    return n;
}

} // namespace

uint32_t pf_last_error() { return t_last_error; }

void pf_last_error_set(uint32_t code) { t_last_error = code; }

uint32_t pf_error_from_errno(int err)
{
    if (err == 0)
        return 0;
    for (const ErrnoMapping& m : k_errno_map)
        if (m.err == err)
            return m.code;
    return pf_errno_code_flag | static_cast<uint32_t>(err);
}

uint32_t pf_last_error_from_errno()
{
    t_last_error = pf_error_from_errno(errno);
    return t_last_error;
}

size_t pf_error_text(uint32_t code, char* buf, size_t size)
{
    if (size > 0)
        buf[0] = 0;
    if (code == 0)
        return 0;
    for (const ErrorSentence& s : k_sentences)
        if (s.code == code)
            return copy_text(s.text, buf, size);
    if ((code & 0xFFFF0000u) == pf_errno_code_flag) {
        char tmp[256];
        // The GNU strerror_r returns the text, which may not be in tmp.
        const char* text = strerror_r(static_cast<int>(code & 0xFFFF), tmp, sizeof tmp);
        return copy_text(text, buf, size);
    }
    return 0;
}

} // namespace kx
