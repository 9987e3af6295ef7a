#pragma once
// The thread's last error as a Windows error number.
//
// Every wrapper over the system reports failure by its result and leaves the
// reason here, in the numbering the program's own tables of error texts use
// (2 file not found, 5 access denied, 32 sharing violation, 87 invalid
// parameter, ...). An errno value with no Windows counterpart travels as
// pf_errno_code_flag | errno, Windows' bit for application-defined codes, so
// that its text can still be given.

#include <cstddef>
#include <cstdint>

namespace kx {

// The Windows error numbers the program sets, tests for or has a text for,
// under Windows' own names.
enum PfError : uint32_t {
    PF_ERROR_SUCCESS = 0,
    PF_ERROR_INVALID_FUNCTION = 1,
    PF_ERROR_FILE_NOT_FOUND = 2,
    PF_ERROR_PATH_NOT_FOUND = 3,
    PF_ERROR_TOO_MANY_OPEN_FILES = 4,
    PF_ERROR_ACCESS_DENIED = 5,
    PF_ERROR_INVALID_HANDLE = 6,
    PF_ERROR_NOT_ENOUGH_MEMORY = 8,
    PF_ERROR_INVALID_DATA = 13,
    PF_ERROR_INVALID_DRIVE = 15,
    PF_ERROR_NOT_SAME_DEVICE = 17,
    PF_ERROR_NO_MORE_FILES = 18,
    PF_ERROR_WRITE_PROTECT = 19,
    PF_ERROR_NOT_READY = 21,
    PF_ERROR_SHARING_VIOLATION = 32,
    PF_ERROR_LOCK_VIOLATION = 33,
    PF_ERROR_HANDLE_EOF = 38,
    PF_ERROR_HANDLE_DISK_FULL = 39,
    PF_ERROR_NOT_SUPPORTED = 50,
    PF_ERROR_REM_NOT_LIST = 51,
    PF_ERROR_BAD_NETPATH = 53,
    PF_ERROR_NETNAME_DELETED = 64,
    PF_ERROR_NETWORK_ACCESS_DENIED = 65,
    PF_ERROR_BAD_NET_NAME = 67,
    PF_ERROR_FILE_EXISTS = 80,
    PF_ERROR_INVALID_PASSWORD = 86,
    PF_ERROR_INVALID_PARAMETER = 87,
    PF_ERROR_BROKEN_PIPE = 109,
    PF_ERROR_DISK_FULL = 112,
    PF_ERROR_CALL_NOT_IMPLEMENTED = 120,
    PF_ERROR_INSUFFICIENT_BUFFER = 122,
    PF_ERROR_INVALID_NAME = 123,
    PF_ERROR_MOD_NOT_FOUND = 126,
    PF_ERROR_PROC_NOT_FOUND = 127,
    PF_ERROR_NEGATIVE_SEEK = 131,
    PF_ERROR_DIR_NOT_EMPTY = 145,
    PF_ERROR_NOT_LOCKED = 158,
    PF_ERROR_BAD_PATHNAME = 161,
    PF_ERROR_BUSY = 170,
    PF_ERROR_ALREADY_EXISTS = 183,
    PF_ERROR_ENVVAR_NOT_FOUND = 203,
    PF_ERROR_FILENAME_EXCED_RANGE = 206,
    PF_ERROR_FILE_TOO_LARGE = 223,
    PF_ERROR_MORE_DATA = 234,
    PF_ERROR_NO_MORE_ITEMS = 259,
    PF_ERROR_DIRECTORY = 267,
    PF_ERROR_NOT_OWNER = 288,
    PF_ERROR_TOO_MANY_POSTS = 298,
    PF_ERROR_ARITHMETIC_OVERFLOW = 534,
    PF_ERROR_ELEVATION_REQUIRED = 740,
    PF_ERROR_CAN_NOT_COMPLETE = 1003,
    PF_ERROR_INVALID_FLAGS = 1004,
    PF_ERROR_NO_TOKEN = 1008,
    PF_ERROR_BADDB = 1009,
    PF_ERROR_BADKEY = 1010,
    PF_ERROR_KEY_DELETED = 1018,
    PF_ERROR_IO_DEVICE = 1117,
    PF_ERROR_NO_ASSOCIATION = 1155,
    PF_ERROR_MESSAGE_SYNC_ONLY = 1159,
    PF_ERROR_NO_NET_OR_BAD_PATH = 1203,
    PF_ERROR_NO_NETWORK = 1222,
    PF_ERROR_NOT_ALL_ASSIGNED = 1300,
    PF_ERROR_INVALID_OWNER = 1307,
    PF_ERROR_NO_IMPERSONATION_TOKEN = 1309,
    PF_ERROR_NO_SUCH_PRIVILEGE = 1313,
    PF_ERROR_NO_SUCH_GROUP = 1319,
    PF_ERROR_INVALID_ACL = 1336,
    PF_ERROR_INVALID_SID = 1337,
    PF_ERROR_INVALID_SECURITY_DESCR = 1338,
    PF_ERROR_ALLOTTED_SPACE_EXCEEDED = 1344,
    PF_ERROR_INVALID_WINDOW_HANDLE = 1400,
    PF_ERROR_INVALID_CURSOR_HANDLE = 1402,
    PF_ERROR_INVALID_HOOK_HANDLE = 1404,
    PF_ERROR_TLW_WITH_WSCHILD = 1406,
    PF_ERROR_CANNOT_FIND_WND_CLASS = 1407,
    PF_ERROR_CLASS_ALREADY_EXISTS = 1410,
    PF_ERROR_CLASS_DOES_NOT_EXIST = 1411,
    PF_ERROR_CLASS_HAS_WINDOWS = 1412,
    PF_ERROR_INVALID_INDEX = 1413,
    PF_ERROR_CLIPBOARD_NOT_OPEN = 1418,
    PF_ERROR_INVALID_FILTER_PROC = 1427,
    PF_ERROR_HOOK_NEEDS_HMOD = 1428,
    PF_ERROR_INVALID_SPI_VALUE = 1439,
    PF_ERROR_INVALID_THREAD_ID = 1444,
    PF_ERROR_TIMEOUT = 1460,
    PF_ERROR_INVALID_MONITOR_HANDLE = 1461,
    PF_RPC_X_ENUM_VALUE_OUT_OF_RANGE = 1781,
    PF_ERROR_INVALID_PRINTER_NAME = 1801,
    PF_ERROR_RESOURCE_DATA_NOT_FOUND = 1812,
    PF_ERROR_RESOURCE_TYPE_NOT_FOUND = 1813,
    PF_ERROR_RESOURCE_NAME_NOT_FOUND = 1814,
    PF_ERROR_NOT_ENOUGH_QUOTA = 1816,
    PF_ERROR_CANT_RESOLVE_FILENAME = 1921,
    PF_E_FAIL = 0x80004005,       // the COM result "unspecified error"
    PF_E_UNEXPECTED = 0x8000FFFF, // a fault caught inside a call
    // COM results (HRESULT: negative is failure), platform/ole.
    PF_S_OK = 0,
    PF_S_FALSE = 1,
    PF_E_NOINTERFACE = 0x80004002,
    PF_E_POINTER = 0x80004003,
    PF_E_OUTOFMEMORY = 0x8007000E,
    PF_E_INVALIDARG = 0x80070057,
    PF_DISP_E_TYPEMISMATCH = 0x80020005,
    PF_DISP_E_BADVARTYPE = 0x80020008,
    PF_STG_E_INVALIDFUNCTION = 0x80030001,
    PF_STG_E_INVALIDPOINTER = 0x80030009,
    PF_STG_E_ACCESSDENIED = 0x80030005,
    PF_CLASS_E_NOAGGREGATION = 0x80040110,
    PF_REGDB_E_CLASSNOTREG = 0x80040154,
    PF_CO_E_NOTINITIALIZED = 0x800401F0,
    PF_CO_E_CLASSSTRING = 0x800401F3,
};

// Whether a COM result is a failure (its top bit set).
constexpr bool pf_hr_failed(uint32_t hr) { return (hr & 0x80000000u) != 0; }

constexpr uint32_t pf_errno_code_flag = 0x20000000;

uint32_t pf_last_error();
void pf_last_error_set(uint32_t code);

// The Windows error number for an errno value (0 for 0).
uint32_t pf_error_from_errno(int err);
// Sets the last error from errno and returns the code.
uint32_t pf_last_error_from_errno();

// The text of a code as UTF-8, without a trailing line break, into buf
// (always terminated when size > 0). Returns its length in bytes; 0 and an
// empty text when the code has no text.
size_t pf_error_text(uint32_t code, char* buf, size_t size);

} // namespace kx
