#pragma once
// The clipboard: OpenClipboard, CloseClipboard, EmptyClipboard,
// SetClipboardData, GetClipboardData, IsClipboardFormatAvailable,
// CountClipboardFormats, EnumClipboardFormats, RegisterClipboardFormat,
// GetClipboardFormatName, GetClipboardOwner, GetOpenClipboardWindow and
// the format listeners (AddClipboardFormatListener, WM_CLIPBOARDUPDATE).
//
// Windows' rules hold:
// - One thread at a time has the clipboard open (for one of its windows or
//   for none); another thread's OpenClipboard fails with 5 until it is
//   closed. The thread that has it open may open it again.
// - EmptyClipboard, SetClipboardData, GetClipboardData and
//   EnumClipboardFormats need the clipboard open by the calling thread
//   (else 1418). EmptyClipboard frees what the clipboard holds and makes
//   the window that opened it the owner; SetClipboardData without it adds
//   to what is there and leaves the owner as it was.
// - Data is handed over for good: a movable global block (pf_global*) for
//   every format but CF_BITMAP, which takes a bitmap of the drawing layer
//   (HBITMAP). The clipboard frees it when it is emptied or the format is
//   set again; what GetClipboardData answers stays the clipboard's.
// - Formats are synthesised from each other: CF_TEXT, CF_OEMTEXT and
//   CF_UNICODETEXT (Windows-1252, the OEM code page 437 and UTF-16, each
//   with its terminating zero), CF_DIB, CF_DIBV5 and CF_BITMAP. A
//   synthesised format is offered, counted and enumerated after the formats
//   placed, in the order of their numbers, and made when first asked for.
//   Closing a clipboard that holds text without CF_LOCALE adds CF_LOCALE
//   with the user's locale (English, United States).
// - Each change (an EmptyClipboard or SetClipboardData) posts
//   WM_CLIPBOARDUPDATE to every listening window when the clipboard is
//   closed.
// Delayed rendering (SetClipboardData with no data) is not carried: the
// program always places its data.
//
// The content itself lives in a store that a display backend may replace
// (pf_clipboard_store_set): in-process by default, the X11 CLIPBOARD
// selection once that backend exists.
//
// Every call is safe from any thread.

#include <cstddef>
#include <cstdint>

#include "platform/win/pf_win_types.h"

namespace kx {

// The standard formats.
constexpr uint32_t PF_CF_TEXT = 1;
constexpr uint32_t PF_CF_BITMAP = 2;
constexpr uint32_t PF_CF_METAFILEPICT = 3;
constexpr uint32_t PF_CF_SYLK = 4;
constexpr uint32_t PF_CF_DIF = 5;
constexpr uint32_t PF_CF_TIFF = 6;
constexpr uint32_t PF_CF_OEMTEXT = 7;
constexpr uint32_t PF_CF_DIB = 8;
constexpr uint32_t PF_CF_PALETTE = 9;
constexpr uint32_t PF_CF_PENDATA = 10;
constexpr uint32_t PF_CF_RIFF = 11;
constexpr uint32_t PF_CF_WAVE = 12;
constexpr uint32_t PF_CF_UNICODETEXT = 13;
constexpr uint32_t PF_CF_ENHMETAFILE = 14;
constexpr uint32_t PF_CF_HDROP = 15;
constexpr uint32_t PF_CF_LOCALE = 16;
constexpr uint32_t PF_CF_DIBV5 = 17;

// Opens the clipboard for hwnd (0: for the thread without a window). False
// with 5 while another thread has it open, 1400 for a dead window.
bool pf_open_clipboard(HWND hwnd);
// False with 1418 when the calling thread does not have it open.
bool pf_close_clipboard();
bool pf_empty_clipboard();
// Places data (a pf_global* as a HANDLE; an HBITMAP for CF_BITMAP) and
// answers it; 0 with 1418 when not open, 87 for format 0, no data or a
// CF_BITMAP that is no bitmap. A format placed again frees its old data.
HANDLE pf_set_clipboard_data(uint32_t format, HANDLE data);
// The data of a format, synthesised when needed; 0 when it is not there
// (1418 when the clipboard is not open).
HANDLE pf_get_clipboard_data(uint32_t format);
bool pf_is_clipboard_format_available(uint32_t format);
int32_t pf_count_clipboard_formats();
// The format after `format` (0: the first); 0 after the last (last error
// 0) or when the clipboard is not open (1418).
uint32_t pf_enum_clipboard_formats(uint32_t format);

// Registered formats share the numbers of registered window messages, as
// Windows' one table holds both: 0xC000 to 0xFFFF, the same for the same
// name ignoring case. 0 with 87 for an empty name.
uint32_t pf_register_clipboard_format_a(const char* name);
uint32_t pf_register_clipboard_format_w(const char16_t* name);
// A registered format's name into buf (size units with the terminator);
// its length, 0 for a standard format or an unknown number.
int32_t pf_get_clipboard_format_name_a(uint32_t format, char* buf, int32_t size);
int32_t pf_get_clipboard_format_name_w(uint32_t format, char16_t* buf, int32_t size);

// The window that emptied the clipboard last (0 for none, or once it is
// destroyed) and the window that has it open now.
HWND pf_get_clipboard_owner();
HWND pf_get_open_clipboard_window();

// Listeners get WM_CLIPBOARDUPDATE after each change. False with 1400 for
// a dead window, 87 when it listens already (add) or does not (remove).
bool pf_add_clipboard_format_listener(HWND hwnd);
bool pf_remove_clipboard_format_listener(HWND hwnd);

// What holds the clipboard's content: the formats placed, in the order
// they were placed, each with its data. The clipboard calls it with its
// own lock held, and hands it the data it owns: put and clear free what
// they replace (pf_clipboard_data_free).
class PfClipboardStore {
public:
    virtual ~PfClipboardStore() = default;
    // Frees every format's data.
    virtual void clear() = 0;
    // Places a format, freeing the data it had; a new format goes last.
    virtual void put(uint32_t format, HANDLE data) = 0;
    // The data of a placed format, 0 when it is not placed.
    virtual HANDLE get(uint32_t format) = 0;
    virtual size_t count() = 0;
    // The i-th format placed.
    virtual uint32_t format_at(size_t i) = 0;
    // Takes in at once a change of content that another program made and
    // whose notice is still on its way (the clipboard's lock held, no
    // thread has it open), so a read never serves what was replaced.
    virtual void outside_change_settle() {}
};
// Installs the store (null: the in-process one); answers the previous one.
// The content of the store replaced stays in it.
PfClipboardStore* pf_clipboard_store_set(PfClipboardStore* store);
// Frees a format's data as the clipboard does: a bitmap for CF_BITMAP,
// else a global block.
void pf_clipboard_data_free(uint32_t format, HANDLE data);

}  // namespace kx
