#pragma once
// The clipboard, opened on behalf of the program's main window.
//
// Data travels as a String holding the raw bytes of one format. Text
// formats hold their terminating zero only while on the clipboard: it is
// added when text is placed and cut off when it is read. A file list
// (CF_HDROP) is a DROPFILES block: a 20-byte header {u32 offset of the
// list (20), a POINT, u32 non-client flag, u32 wide flag} followed by the
// names, each ended by a zero character, and one more zero character.
//
// A clipboard that another program holds open is tried again every 10 ms
// for up to 150 ms; after that the operation gives false and leaves it
// closed. Everything runs on the GUI thread.

#include "core/containers/kx_vector.h"
#include "core/string/kx_string.h"
#include "platform/win/pf_win_clipboard.h"

#include <cstdint>

namespace kx {

// Flags of clipboard_set.
constexpr uint32_t CLIPBOARD_KEEP = 1;        // add to what is there: no emptying first
constexpr uint32_t CLIPBOARD_ALREADY_OPEN = 2; // the caller opens and closes it
// Flags of clipboard_get_files.
constexpr uint32_t CLIPBOARD_FILES_EXPAND = 1; // folders give the files inside them, recursively
constexpr uint32_t CLIPBOARD_FILES_WIDE = 2;   // UTF-16 names (else 8-bit paths)

// Opens the clipboard for the main window; true when open.
bool clipboard_open();

bool clipboard_has_format(uint32_t format);
bool clipboard_has_files();
bool clipboard_has_bitmap();
bool clipboard_has_text();
// CF_UNICODETEXT offered and its text not empty.
bool clipboard_has_unicode_text();
bool clipboard_is_empty();

// One format's bytes into out (emptied first). CF_BITMAP gives the 4-byte
// handle; CF_TEXT and CF_UNICODETEXT are cut at their first zero. Up to
// 99,999,999 bytes: a larger text is read up to its zero, any other larger
// block not at all. False for format 0, a busy clipboard, no data or a
// fault while reading.
bool clipboard_get(String& out, uint32_t format);
bool clipboard_get_text(String& out);
bool clipboard_get_text_w(String& out);
bool clipboard_get_dib(String& out);
bool clipboard_get_dibv5(String& out);
// The CF_BITMAP handle (the clipboard's own), 0 when none.
HBITMAP clipboard_get_bitmap_handle();
// The CF_LOCALE identifier, 0 when none.
uint32_t clipboard_get_locale();
// The names of CF_HDROP into out (emptied first), by the flags above; true
// when the clipboard held a file list.
bool clipboard_get_files(Vector<String>& out, uint32_t flags);

// Receives each format on the clipboard.
class ClipboardFormatHandler {
public:
    virtual void format(uint32_t id) = 0;

protected:
    ~ClipboardFormatHandler() = default;
};
// Opens the clipboard, hands the handler each format and closes it; false
// when the clipboard stays busy.
bool clipboard_enum_formats(ClipboardFormatHandler& handler);

// "CF_TEXT" ... "CF_DIBV5" for the standard formats 1 to 17, a registered
// format's name, else empty.
String clipboard_format_name(uint32_t format);
// 0 for an empty name.
uint32_t clipboard_format_register(const char* name);
uint32_t clipboard_format_csv();
uint32_t clipboard_format_html();
uint32_t clipboard_format_rtf();
uint32_t clipboard_format_xml_spreadsheet();

// WM_CLIPBOARDUPDATE to the window after each change.
bool clipboard_add_listener(HWND window);

// Opens, empties and closes the clipboard.
bool clipboard_clear();
// Places the String's bytes as a format (text formats with their zero),
// by the flags above. True when the clipboard took them.
bool clipboard_set(const String& data, uint32_t format, uint32_t flags);
// CF_TEXT; with a locale id, CF_LOCALE beside it (the clipboard opened and
// emptied once for both).
bool clipboard_set_text(const String& text, uint32_t locale = 0);
bool clipboard_set_text_w(const String& text);
// False for empty data.
bool clipboard_set_dib(const String& dib);
// CF_HDROP from 8-bit or UTF-16 names; false for an empty list or name.
bool clipboard_set_files(const Vector<String>& names);
bool clipboard_set_files_w(const Vector<String>& names);
bool clipboard_set_file_w(const String& name);

} // namespace kx
