/*
 * Keeps one error number per thread and turns errno values and stored codes into something a
 * caller can test or show. A failing wrapper either sets a Windows number directly or has errno
 * translated through the first table; an errno without an entry is kept inside a flagged code
 * instead of being lost. The text lookup goes the other way, from the second table for Windows
 * numbers and from the C library for flagged codes. The tables are constant and the stored number
 * is thread-local, so no lock is needed.
 */
#include "platform/runtime/pf_error.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kx {

namespace {

// Each thread starts at 0 and sees only its own failures, so an error must be read on the thread
// where the call failed.
thread_local uint32_t t_last_error = 0;

// One row of the translation. Several errno values may share a code (EPERM, EACCES and EISDIR all
// give 5), so the original errno cannot be recovered from a mapped code.
struct ErrnoMapping {
    int err;
    uint32_t code;
};

// errno values that have a Windows counterpart the program tests for.
constexpr ErrnoMapping k_errno_map[] = {
    {EPERM, PF_ERROR_ACCESS_DENIED},
    {ENOENT, PF_ERROR_FILE_NOT_FOUND},
    {EIO, PF_ERROR_IO_DEVICE},
    {EBADF, PF_ERROR_INVALID_HANDLE},
    {ENOMEM, PF_ERROR_NOT_ENOUGH_MEMORY},
    {EACCES, PF_ERROR_ACCESS_DENIED},
    {EBUSY, PF_ERROR_BUSY},
    {EEXIST, PF_ERROR_ALREADY_EXISTS},
    {EXDEV, PF_ERROR_NOT_SAME_DEVICE},
    {ENOTDIR, PF_ERROR_PATH_NOT_FOUND},
    {EISDIR, PF_ERROR_ACCESS_DENIED},
    {EINVAL, PF_ERROR_INVALID_PARAMETER},
    {EMFILE, PF_ERROR_TOO_MANY_OPEN_FILES},
    {ENFILE, PF_ERROR_TOO_MANY_OPEN_FILES},
    {EFBIG, PF_ERROR_FILE_TOO_LARGE},
    {ENOSPC, PF_ERROR_DISK_FULL},
    {EROFS, PF_ERROR_WRITE_PROTECT},
    {EPIPE, PF_ERROR_BROKEN_PIPE},
    {ENAMETOOLONG, PF_ERROR_FILENAME_EXCED_RANGE},
    {ENOSYS, PF_ERROR_CALL_NOT_IMPLEMENTED},
    {ENOTEMPTY, PF_ERROR_DIR_NOT_EMPTY},
    {ELOOP, PF_ERROR_CANT_RESOLVE_FILENAME},
    {ETIMEDOUT, PF_ERROR_TIMEOUT},
    {EDQUOT, PF_ERROR_DISK_FULL},
    {ENOTSUP, PF_ERROR_NOT_SUPPORTED},
};

// A row pairing a code with its sentence. The text is a string literal that lives as long as the
// program; callers get a copy of it, not the pointer.
struct ErrorSentence {
    uint32_t code;
    const char* text;
};

// Our own sentences for the codes the program sets or maps.
constexpr ErrorSentence k_sentences[] = {
    {PF_ERROR_INVALID_FUNCTION, "The function is not supported here."},
    {PF_ERROR_FILE_NOT_FOUND, "The file cannot be found."},
    {PF_ERROR_PATH_NOT_FOUND, "The path cannot be found."},
    {PF_ERROR_TOO_MANY_OPEN_FILES, "Too many files are open."},
    {PF_ERROR_ACCESS_DENIED, "Access is denied."},
    {PF_ERROR_INVALID_HANDLE, "The handle is not valid."},
    {PF_ERROR_NOT_ENOUGH_MEMORY, "There is not enough memory to complete the operation."},
    {PF_ERROR_INVALID_DATA, "The data is not valid."},
    {PF_ERROR_INVALID_DRIVE, "The drive cannot be found."},
    {PF_ERROR_NOT_SAME_DEVICE, "The file cannot be moved to a different drive."},
    {PF_ERROR_NO_MORE_FILES, "There are no more files."},
    {PF_ERROR_WRITE_PROTECT, "The medium is write-protected."},
    {PF_ERROR_NOT_READY, "The device is not ready."},
    {PF_ERROR_SHARING_VIOLATION, "The file is being used by another process."},
    {PF_ERROR_LOCK_VIOLATION, "A region of the file is locked by another process."},
    {PF_ERROR_HANDLE_EOF, "The end of the file has been reached."},
    {PF_ERROR_HANDLE_DISK_FULL, "The disk is full."},
    {PF_ERROR_NOT_SUPPORTED, "The request is not supported."},
    {PF_ERROR_FILE_EXISTS, "The file already exists."},
    {PF_ERROR_INVALID_PARAMETER, "A parameter is not valid."},
    {PF_ERROR_BROKEN_PIPE, "The pipe has been closed."},
    {PF_ERROR_DISK_FULL, "There is not enough space on the disk."},
    {PF_ERROR_CALL_NOT_IMPLEMENTED, "This function is not available on this system."},
    {PF_ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small."},
    {PF_ERROR_NEGATIVE_SEEK, "The file pointer cannot be moved before the beginning of the file."},
    {PF_ERROR_INVALID_NAME, "The file name, folder name or volume label syntax is not valid."},
    {PF_ERROR_DIR_NOT_EMPTY, "The folder is not empty."},
    {PF_ERROR_BAD_PATHNAME, "The path is not valid."},
    {PF_ERROR_BUSY, "The resource is in use."},
    {PF_ERROR_ALREADY_EXISTS, "The file cannot be created because it already exists."},
    {PF_ERROR_ENVVAR_NOT_FOUND, "The system could not find the environment option that was entered."},
    {PF_ERROR_FILENAME_EXCED_RANGE, "The file name or extension is too long."},
    {PF_ERROR_FILE_TOO_LARGE, "The file is too large for the file system."},
    {PF_ERROR_MORE_DATA, "More data is available."},
    {PF_ERROR_NO_MORE_ITEMS, "There are no more items."},
    {PF_ERROR_DIRECTORY, "The folder name is not valid."},
    {PF_ERROR_ARITHMETIC_OVERFLOW, "Arithmetic result exceeded 32 bits."},
    {PF_ERROR_ELEVATION_REQUIRED, "The requested operation requires elevation."},
    {PF_ERROR_CAN_NOT_COMPLETE, "Cannot complete this function."},
    {PF_ERROR_NO_TOKEN, "An attempt was made to reference a token that does not exist."},
    {PF_ERROR_BADDB, "The configuration registry database is corrupt."},
    {PF_ERROR_BADKEY, "The configuration registry key is not valid."},
    {PF_ERROR_KEY_DELETED, "The registry key has been deleted."},
    {PF_ERROR_IO_DEVICE, "An input or output error occurred on the device."},
    {PF_ERROR_NO_ASSOCIATION, "No application is associated with the specified file for this operation."},
    {PF_ERROR_MESSAGE_SYNC_ONLY, "The message can be used only with synchronous operations."},
    {PF_ERROR_NO_NETWORK, "The network is not present or not started."},
    {PF_ERROR_NOT_ALL_ASSIGNED, "Not all privileges or groups referenced are assigned to the caller."},
    {PF_ERROR_INVALID_OWNER, "This security ID may not be assigned as the owner of this object."},
    {PF_ERROR_NO_IMPERSONATION_TOKEN, "An attempt has been made to operate on an impersonation token by a thread that is not currently impersonating a client."},
    {PF_ERROR_NO_SUCH_PRIVILEGE, "A specified privilege does not exist."},
    {PF_ERROR_NO_SUCH_GROUP, "The specified group does not exist."},
    {PF_ERROR_INVALID_ACL, "The access control list (ACL) structure is invalid."},
    {PF_ERROR_INVALID_SID, "The security ID structure is invalid."},
    {PF_ERROR_INVALID_SECURITY_DESCR, "The security descriptor structure is invalid."},
    {PF_ERROR_ALLOTTED_SPACE_EXCEEDED, "No more memory is available for security information updates."},
    {PF_ERROR_INVALID_WINDOW_HANDLE, "Invalid window handle."},
    {PF_ERROR_INVALID_CURSOR_HANDLE, "Invalid cursor handle."},
    {PF_ERROR_INVALID_HOOK_HANDLE, "Invalid hook handle."},
    {PF_ERROR_TLW_WITH_WSCHILD, "Cannot create a top-level child window."},
    {PF_ERROR_CANNOT_FIND_WND_CLASS, "Cannot find window class."},
    {PF_ERROR_CLASS_ALREADY_EXISTS, "Class already exists."},
    {PF_ERROR_CLASS_DOES_NOT_EXIST, "Class does not exist."},
    {PF_ERROR_CLASS_HAS_WINDOWS, "Class still has open windows."},
    {PF_ERROR_INVALID_INDEX, "Invalid index."},
    {PF_ERROR_CLIPBOARD_NOT_OPEN, "Thread does not have a clipboard open."},
    {PF_ERROR_INVALID_FILTER_PROC, "Invalid hook procedure."},
    {PF_ERROR_HOOK_NEEDS_HMOD, "Cannot set nonlocal hook without a module handle."},
    {PF_ERROR_INVALID_SPI_VALUE, "Invalid system-wide (SPI_*) parameter."},
    {PF_ERROR_INVALID_THREAD_ID, "Invalid thread identifier."},
    {PF_ERROR_TIMEOUT, "The operation timed out."},
    {PF_ERROR_INVALID_MONITOR_HANDLE, "Invalid monitor handle."},
    {PF_RPC_X_ENUM_VALUE_OUT_OF_RANGE, "The enumeration value is out of range."},
    {PF_ERROR_INVALID_PRINTER_NAME, "The printer name is invalid."},
    {PF_ERROR_RESOURCE_NAME_NOT_FOUND, "The resource name cannot be found."},
    {PF_ERROR_NOT_ENOUGH_QUOTA, "Not enough quota is available to process this command."},
    {PF_ERROR_CANT_RESOLVE_FILENAME, "The name of the file cannot be resolved by the system."},
    {PF_E_FAIL, "Unspecified error"},
    {PF_E_UNEXPECTED, "An unexpected failure occurred."},
};

// Copies as much of text as fits and returns the number of bytes copied, not the full length of
// the text. With "Access is denied." (17 bytes) and size 8, n becomes 7 and buf holds "Access "
// plus the terminator.
size_t copy_text(const char* text, char* buf, size_t size)
{
    // Must come before the truncation: with size 0, size - 1 would wrap around to the largest
    // size_t and the copy would run past the buffer.
    if (size == 0)
        return 0;
    size_t n = std::strlen(text);
    // The test is >= because a text of exactly size bytes would leave no room for the terminator.
    if (n >= size)
        n = size - 1;
    std::memcpy(buf, text, n);
    buf[n] = 0;
    return n;
}

} // namespace

uint32_t pf_last_error() { return t_last_error; }

// Stores whatever it is given, 0 included; the previous code is overwritten, not combined.
void pf_last_error_set(uint32_t code) { t_last_error = code; }

uint32_t pf_error_from_errno(int err)
{
    // Zero means no error in both numberings, and without this test it would come out as the bare
    // flag, which reads as a failure.
    if (err == 0)
        return 0;
    // The numberings overlap with different meanings, so an errno must not be passed on as it is:
    // EACCES is 13 on Linux, while Windows' 13 is invalid data; the table turns it into 5.
    for (const ErrnoMapping& m : k_errno_map)
        if (m.err == err)
            return m.code;
    // The flag keeps the number apart from real Windows codes. EINTR (4) becomes 0x20000004;
    // without the flag it would read as 4, too many open files.
    return pf_errno_code_flag | static_cast<uint32_t>(err);
}

uint32_t pf_last_error_from_errno()
{
    // Call this straight after the failing call, since any library call in between may change
    // errno. If errno is 0, the last error becomes 0 as well.
    t_last_error = pf_error_from_errno(errno);
    return t_last_error;
}

size_t pf_error_text(uint32_t code, char* buf, size_t size)
{
    // Clearing first means that every return below leaves a terminated buffer, even when no text
    // is found. With size 0, buf is not touched.
    if (size > 0)
        buf[0] = 0;
    // Success has no sentence, so the caller gets length 0 and an empty text, the same answer as
    // for an unknown code.
    if (code == PF_ERROR_SUCCESS)
        return 0;
    for (const ErrorSentence& s : k_sentences)
        if (s.code == code)
            return copy_text(s.text, buf, size);
    // Only the upper 16 bits are compared, leaving the lower 16 for the errno: 0x20000019 matches
    // and yields 25 (ENOTTY). A COM result such as 0x80004005 has other upper bits and does not
    // match.
    if ((code & 0xFFFF0000u) == pf_errno_code_flag) {
        char tmp[256];
        // The GNU strerror_r returns the text, which may not be in tmp.
        const char* text = strerror_r(static_cast<int>(code & 0xFFFF), tmp, sizeof tmp);
        // The copy has to happen here because text may point into tmp, which is gone once the
        // function returns.
        return copy_text(text, buf, size);
    }
    // Reached by a code that has neither a sentence nor the errno flag; buf is still the empty
    // text set at the start.
    return 0;
}

} // namespace kx
