#include "system/clipboard/kx_clipboard.h"

#include "files/io/kx_file_info.h"
#include "files/ops/kx_folder_tree.h"
#include "files/paths/kx_narrow_path.h"
#include "platform/runtime/pf_global.h"
#include "system/process/kx_main_window.h"
#include "system/process/kx_memory.h"
#include "system/process/kx_process.h"
#include "system/time/kx_ticks.h"

#include <cstring>

namespace kx {

namespace {

constexpr int64_t k_read_limit = 99999999;
constexpr uint32_t k_dropfiles_size = 20;

bool is_text(uint32_t format) { return format == PF_CF_TEXT || format == PF_CF_UNICODETEXT; }

uint32_t read_u32(const char* p)
{
    return uint32_t(uint8_t(p[0])) | uint32_t(uint8_t(p[1])) << 8 | uint32_t(uint8_t(p[2])) << 16 |
           uint32_t(uint8_t(p[3])) << 24;
}

void put_u32(String& s, uint32_t v)
{
    const char b[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
    s.append_bytes(b, 4);
}

// The bytes of a text up to its first zero (byte or unit).
int text_length(const char* p, int64_t n, uint32_t format)
{
    if (format == PF_CF_TEXT) {
        const void* zero = std::memchr(p, 0, size_t(n));
        return int(zero ? static_cast<const char*>(zero) - p : n);
    }
    int64_t i = 0;
    while (i + 1 < n && (p[i] || p[i + 1]))
        i += 2;
    return int(i);
}

// The block's bytes into out, by the rules of clipboard_get; false when
// the block could not be locked.
bool block_read(pf_global* block, uint32_t format, String& out)
{
    const char* p = static_cast<const char*>(block ? global_lock(block) : nullptr);
    if (!p)
        return false;
    int64_t n = heap_block_size(p);
    if (n > k_read_limit) {
        // Text too long to take whole is taken up to its end; nothing else.
        n = is_text(format) ? text_length(p, n, format) : 0;
        if (n > k_read_limit)
            n = 0;
    }
    if (is_text(format))
        n = text_length(p, n, format);
    out.set(p, int(n));
    (void)global_unlock(block);
    return true;
}

bool data_get(String& out, uint32_t format)
{
    const HANDLE h = pf_get_clipboard_data(format);
    if (!h)
        return false;
    if (format == PF_CF_BITMAP) {
        // The handle itself, as the 32-bit number it is.
        const uint32_t handle = uint32_t(h);
        out.set(&handle, 4);
        return true;
    }
    return block_read(reinterpret_cast<pf_global*>(h), format, out);
}

// A movable block holding the bytes and, for text, its terminating zero,
// placed on the open clipboard. The clipboard owns the block once it took
// it.
bool data_set(const String& data, uint32_t format, uint32_t flags)
{
    const int extra = format == PF_CF_TEXT || format == PF_CF_OEMTEXT ? 1 : format == PF_CF_UNICODETEXT ? 2 : 0;
    GlobalBlock block = global_alloc(int64_t(data.length) + extra);
    if (!block)
        return false;
    char* p = static_cast<char*>(global_lock(block));
    if (!p) {
        (void)pf_global_free(block);
        return false;
    }
    // A String keeps two zero bytes after its text: the terminator comes
    // from them (a block is zeroed for an empty String).
    if (data.data)
        std::memcpy(p, data.data, size_t(data.length + extra));
    (void)global_unlock(block);
    if (!(flags & CLIPBOARD_KEEP))
        (void)pf_empty_clipboard();
    if (!pf_set_clipboard_data(format, HANDLE(block))) {
        (void)pf_global_free(block);
        return false;
    }
    return true;
}

// DROPFILES followed by the names.
bool files_set(const Vector<String>& names, bool wide)
{
    if (names.count < 1)
        return false;
    String block;
    put_u32(block, k_dropfiles_size);
    put_u32(block, 0); // the drop point
    put_u32(block, 0);
    put_u32(block, 0); // not in a non-client area
    put_u32(block, wide ? 1 : 0);
    const char zeros[2] = {0, 0};
    const int unit = wide ? 2 : 1;
    for (int i = 0; i < names.count; ++i) {
        const String* name = names.get(i);
        block.append_bytes(name->data, name->length);
        block.append_bytes(zeros, unit);
    }
    block.append_bytes(zeros, unit);
    return clipboard_set(block, PF_CF_HDROP, 0);
}

// Widens an 8-bit path; narrows a UTF-16 one.
String name_widened(const String& name)
{
    String out;
    if (!path_to_wide(name, out, 0))
        out.clear();
    return out;
}

String name_narrowed(const String& name)
{
    String out;
    path_to_narrow(name, out, 0);
    return out;
}

// A UTF-16 name's files when it is a folder, else the name itself.
void files_expand(const String& name, Vector<String>& out)
{
    String zeroed = name; // zero-terminated UTF-16
    if (!folder_exists_w(zeroed.data_w())) {
        out.add(name);
        return;
    }
    Vector<String> inside;
    folder_list_tree_w(zeroed.data_w(), inside, 0);
    for (int i = 0; i < inside.count; ++i) {
        String full = name;
        if (full.length >= 2 && full.data_w()[full.length / 2 - 1] != u'/')
            full.append_bytes(u"/", 2);
        full.append(*inside.get(i));
        out.add(full);
    }
}

} // namespace

bool clipboard_open()
{
    const uint32_t start = tick_count();
    for (;;) {
        if (pf_open_clipboard(main_window_handle()))
            return true;
        if (ticks_since(start) >= 150)
            return false;
        sleep_ms(10);
    }
}

bool clipboard_has_format(uint32_t format) { return format != 0 && pf_is_clipboard_format_available(format); }

bool clipboard_has_files() { return clipboard_has_format(PF_CF_HDROP); }

bool clipboard_has_bitmap() { return clipboard_has_format(PF_CF_BITMAP); }

bool clipboard_has_text() { return clipboard_has_format(PF_CF_TEXT); }

bool clipboard_has_unicode_text()
{
    if (!clipboard_has_format(PF_CF_UNICODETEXT))
        return false;
    String text;
    return clipboard_get_text_w(text) && text.length > 0;
}

bool clipboard_is_empty() { return pf_count_clipboard_formats() == 0; }

bool clipboard_get(String& out, uint32_t format)
{
    out.clear();
    if (format == 0 || !clipboard_open())
        return false;
    bool ok = false;
    try {
        ok = data_get(out, format);
    } catch (...) {
        ok = false;
    }
    (void)pf_close_clipboard();
    if (!ok)
        out.clear();
    return ok;
}

bool clipboard_get_text(String& out) { return clipboard_get(out, PF_CF_TEXT); }

bool clipboard_get_text_w(String& out) { return clipboard_get(out, PF_CF_UNICODETEXT); }

bool clipboard_get_dib(String& out) { return clipboard_get(out, PF_CF_DIB); }

bool clipboard_get_dibv5(String& out) { return clipboard_get(out, PF_CF_DIBV5); }

HBITMAP clipboard_get_bitmap_handle()
{
    String s;
    return clipboard_get(s, PF_CF_BITMAP) && s.length == 4 ? HBITMAP(read_u32(s.data)) : 0;
}

uint32_t clipboard_get_locale()
{
    String s;
    return clipboard_get(s, PF_CF_LOCALE) && s.length >= 4 ? read_u32(s.data) : 0;
}

bool clipboard_get_files(Vector<String>& out, uint32_t flags)
{
    out.clear();
    String block;
    if (!clipboard_get(block, PF_CF_HDROP) || block.length < int(k_dropfiles_size))
        return false;
    const uint32_t offset = read_u32(block.data);
    const bool wide = read_u32(block.data + 16) != 0;
    if (offset < k_dropfiles_size || offset > uint32_t(block.length))
        return false;
    const bool want_wide = (flags & CLIPBOARD_FILES_WIDE) != 0;
    const int unit = wide ? 2 : 1;
    Vector<String> names;
    int pos = int(offset);
    while (pos + unit <= block.length) {
        int end = pos;
        while (end + unit <= block.length && (block.data[end] || (wide && block.data[end + 1])))
            end += unit;
        if (end == pos)
            break; // the empty name that ends the list
        String name;
        name.set(block.data + pos, end - pos);
        // Expanding works on UTF-16 names; the caller's width comes last.
        if (!wide && (want_wide || (flags & CLIPBOARD_FILES_EXPAND)))
            name = name_widened(name);
        names.add(name);
        pos = end + unit;
    }
    const bool names_wide = wide || want_wide || (flags & CLIPBOARD_FILES_EXPAND);
    Vector<String> listed;
    for (int i = 0; i < names.count; ++i) {
        if (flags & CLIPBOARD_FILES_EXPAND)
            files_expand(*names.get(i), listed);
        else
            listed.add(*names.get(i));
    }
    for (int i = 0; i < listed.count; ++i)
        out.add(names_wide && !want_wide ? name_narrowed(*listed.get(i)) : *listed.get(i));
    return true;
}

bool clipboard_enum_formats(ClipboardFormatHandler& handler)
{
    if (!clipboard_open())
        return false;
    for (uint32_t f = pf_enum_clipboard_formats(0); f != 0; f = pf_enum_clipboard_formats(f))
        handler.format(f);
    (void)pf_close_clipboard();
    return true;
}

String clipboard_format_name(uint32_t format)
{
    static const char* const standard[] = {"CF_TEXT",    "CF_BITMAP",  "CF_METAFILEPICT", "CF_SYLK",        "CF_DIF",
                                           "CF_TIFF",    "CF_OEMTEXT", "CF_DIB",          "CF_PALETTE",     "CF_PENDATA",
                                           "CF_RIFF",    "CF_WAVE",    "CF_UNICODETEXT",  "CF_ENHMETAFILE", "CF_HDROP",
                                           "CF_LOCALE",  "CF_DIBV5"};
    String out;
    if (format >= 1 && format <= 17) {
        out.set(standard[format - 1], int(std::strlen(standard[format - 1])));
        return out;
    }
    char name[512];
    const int32_t n = pf_get_clipboard_format_name_a(format, name, int32_t(sizeof name));
    if (n > 0)
        out.set(name, n);
    return out;
}

uint32_t clipboard_format_register(const char* name)
{
    return name && *name ? pf_register_clipboard_format_a(name) : 0;
}

uint32_t clipboard_format_csv() { return clipboard_format_register("Csv"); }

uint32_t clipboard_format_html() { return clipboard_format_register("HTML Format"); }

uint32_t clipboard_format_rtf() { return clipboard_format_register("Rich Text Format"); }

uint32_t clipboard_format_xml_spreadsheet() { return clipboard_format_register("XML Spreadsheet"); }

bool clipboard_add_listener(HWND window) { return pf_add_clipboard_format_listener(window); }

bool clipboard_clear()
{
    if (!clipboard_open())
        return false;
    const bool ok = pf_empty_clipboard();
    (void)pf_close_clipboard();
    return ok;
}

bool clipboard_set(const String& data, uint32_t format, uint32_t flags)
{
    if (format == 0)
        return false;
    const bool opened_here = !(flags & CLIPBOARD_ALREADY_OPEN);
    if (opened_here && !clipboard_open())
        return false;
    const bool ok = data_set(data, format, flags);
    if (opened_here)
        (void)pf_close_clipboard();
    return ok;
}

bool clipboard_set_text(const String& text, uint32_t locale)
{
    if (locale == 0)
        return clipboard_set(text, PF_CF_TEXT, 0);
    if (!clipboard_open())
        return false;
    String id;
    put_u32(id, locale);
    const bool ok = pf_empty_clipboard() && clipboard_set(text, PF_CF_TEXT, CLIPBOARD_KEEP | CLIPBOARD_ALREADY_OPEN) &&
                    clipboard_set(id, PF_CF_LOCALE, CLIPBOARD_KEEP | CLIPBOARD_ALREADY_OPEN);
    (void)pf_close_clipboard();
    return ok;
}

bool clipboard_set_text_w(const String& text) { return clipboard_set(text, PF_CF_UNICODETEXT, 0); }

bool clipboard_set_dib(const String& dib) { return dib.length > 0 && clipboard_set(dib, PF_CF_DIB, 0); }

bool clipboard_set_files(const Vector<String>& names) { return files_set(names, false); }

bool clipboard_set_files_w(const Vector<String>& names) { return files_set(names, true); }

bool clipboard_set_file_w(const String& name)
{
    if (name.length < 2)
        return false;
    Vector<String> one;
    one.add(name);
    return files_set(one, true);
}

} // namespace kx
