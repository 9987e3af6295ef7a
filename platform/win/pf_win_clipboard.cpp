/*
 * Keeps the process's clipboard behind one mutex: a thread opens it, empties it, places or reads
 * formats and closes it, and the close posts an update to the listeners if the content changed.
 * Placed handles live in a store, the local one or one set from outside. A text or image format
 * that was not placed is converted from a related one when first asked for and cached until the
 * content changes. Changes by other programs apply at once while the clipboard is closed and
 * otherwise wait for the close. Listeners are posted to after the lock is released.
 */
#include "platform/win/pf_win_clipboard.h"

#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_bitmap.h"
#include "platform/runtime/pf_error.h"
#include "platform/runtime/pf_global.h"
#include "platform/text/pf_codepage.h"
#include "platform/text/pf_text.h"
#include "platform/threads/pf_thread.h"
#include "platform/win/pf_win.h"
#include "platform/win/pf_win_internal.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace kx {

namespace {

using win::narrow;
using win::widen;

constexpr uint32_t k_oem_codepage = 437;      // English (United States)
constexpr uint32_t k_user_locale = 0x0409;
constexpr uint32_t k_lcs_srgb = 0x73524742;   // 'sRGB'
constexpr uint32_t k_lcs_gm_images = 4;

// Every format's handle but a bitmap's is a global block's pointer in integer form; CF_BITMAP
// handles belong to the drawing layer and must not pass through here.
pf_global* block_of(HANDLE h) { return reinterpret_cast<pf_global*>(h); }
HANDLE handle_of(pf_global* b) { return reinterpret_cast<HANDLE>(b); }

// Conversion stays within a family: text is made from text only, and images from images.
bool is_text(uint32_t f) { return f == PF_CF_TEXT || f == PF_CF_OEMTEXT || f == PF_CF_UNICODETEXT; }
bool is_image(uint32_t f) { return f == PF_CF_DIB || f == PF_CF_DIBV5 || f == PF_CF_BITMAP; }

// A global block holding bytes; null when there is no memory.
pf_global* block_from(const void* data, size_t size) {
    pf_global* b = pf_global_alloc(size);
    if (!b) return nullptr;
    void* p = pf_global_lock(b);
    // Nothing is copied for size 0, so data may be null then.
    if (size) std::memcpy(p, data, size);
    (void)pf_global_unlock(b);
    return b;
}

// A block's bytes (empty for a null block).
std::string bytes_of(HANDLE h) {
    pf_global* b = block_of(h);
    if (!b) return {};
    const void* p = pf_global_lock(b);
    // Takes the block's full size, which may run past the end of the text or image in it; the
    // readers find the real end themselves.
    std::string out(static_cast<const char*>(p), pf_global_size(b));
    (void)pf_global_unlock(b);
    return out;
}

// Owns the handles put into it and frees them when they are replaced or cleared. Formats stay in
// the order they were first placed, which is the order enumeration shows; replacing one keeps its
// position.
class LocalStore final : public PfClipboardStore {
public:
    void clear() override {
        for (const Entry& e : entries_) pf_clipboard_data_free(e.format, e.data);
        entries_.clear();
    }
    void put(uint32_t format, HANDLE data) override {
        for (Entry& e : entries_)
            if (e.format == format) {
                // Placing the same handle again must not free it, as it is about to be kept.
                if (e.data != data) pf_clipboard_data_free(format, e.data);
                e.data = data;
                return;
            }
        entries_.push_back({format, data});
    }
    // The handle still belongs to the store; 0 means that the format was not placed.
    HANDLE get(uint32_t format) override {
        for (const Entry& e : entries_)
            if (e.format == format) return e.data;
        return 0;
    }
    size_t count() override { return entries_.size(); }
    // 0 past the end; pf_set_clipboard_data refuses 0 as a format, so it cannot be mistaken for
    // one.
    uint32_t format_at(size_t i) override { return i < entries_.size() ? entries_[i].format : 0; }

private:
    struct Entry {
        uint32_t format;
        HANDLE data;
    };
    std::vector<Entry> entries_;
};

// The lock guards all the other fields, and functions named _locked expect it to be held. It is
// not recursive, so nothing called under it may come back through a function that takes it.
struct Clipboard {
    std::mutex lock;
    PfClipboardStore* store = nullptr;  // null: local
    LocalStore local;
    uint32_t open_thread = 0;           // 0: closed
    // May be 0 while the clipboard is open, as a thread can open it without a window; open_thread
    // is what tells open from closed.
    HWND open_window = 0;
    // The window the clipboard was open for when it was last emptied; 0 after another program's
    // change.
    HWND owner = 0;
    bool changed = false;               // since it was opened
    // Formats made from the placed ones, made when first asked for; freed
    // with every change.
    std::vector<std::pair<uint32_t, HANDLE>> made;
    std::vector<HWND> listeners;
    // Changes by other programs that wait for the clipboard's close.
    std::vector<std::function<void()>> outside;

    // The store in use. It may settle outside changes only while the clipboard is closed, because
    // settling under an open one could invalidate handles its thread was given. The settling runs
    // with the lock held.
    PfClipboardStore& content() {
        PfClipboardStore& s = store ? *store : local;
        if (open_thread == 0) s.outside_change_settle();
        return s;
    }
};

Clipboard& clipboard() {
    static Clipboard* c = new Clipboard;  // never destroyed: threads may use it at exit
    return *c;
}

// The format is kept with each handle because bitmaps and global blocks are freed differently.
// Handles that pf_get_clipboard_data gave out for converted formats die here.
void made_free_locked(Clipboard& c) {
    for (auto& [format, data] : c.made) pf_clipboard_data_free(format, data);
    c.made.clear();
}

// Goes by thread, not by window, and sets the error itself, so callers simply return.
bool open_by_caller_locked(const Clipboard& c) {
    if (c.open_thread != 0 && c.open_thread == pf_current_thread_id()) return true;
    pf_last_error_set(PF_ERROR_CLIPBOARD_NOT_OPEN);
    return false;
}

// --- Synthesis ---

// The text of a placed text format, up to its first zero.
std::u16string text_read(uint32_t format, HANDLE data) {
    const std::string bytes = bytes_of(data);
    std::u16string out;
    if (format == PF_CF_UNICODETEXT) {
        // Two bytes a unit, low byte first; an odd last byte is ignored, so 5 bytes give at most 2
        // units.
        for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
            // The casts to uint8_t keep bytes of 0x80 and above from being sign-extended into the
            // other half.
            const char16_t u = char16_t(uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8));
            if (u == 0) break;
            out.push_back(u);
        }
        return out;
    }
    // The string's own terminator ends the search when the block holds no zero.
    const size_t n = std::min(bytes.size(), std::strlen(bytes.c_str()));
    if (format == PF_CF_TEXT) {
        for (size_t i = 0; i < n; ++i) out.push_back(pf_cp1252_to_unicode(uint8_t(bytes[i])));
        return out;
    }
    out.resize(n + 1);
    const size_t got = pf_codepage_to_utf16(k_oem_codepage, bytes.data(), n, out.data(), out.size());
    // A failed conversion reads as empty text.
    out.resize(got == size_t(-1) ? 0 : got);
    return out;
}

// The text in a text format, with its terminating zero.
pf_global* text_make(uint32_t format, const std::u16string& text) {
    if (format == PF_CF_UNICODETEXT) {
        std::string bytes;
        // Low byte first, whatever the machine's order: "Ab" becomes 41 00 62 00, and the zero
        // appended below makes it 6 bytes.
        for (char16_t u : text) {
            bytes.push_back(char(u & 0xFF));
            bytes.push_back(char(u >> 8));
        }
        bytes.append(2, '\0');
        return block_from(bytes.data(), bytes.size());
    }
    // Zero-filled with room to spare (3 units get 3 * 8 + 16 = 40 bytes), so the byte after the
    // converted text is already the terminator that the n + 1 below takes along.
    std::string bytes(text.size() * 8 + 16, '\0');
    size_t n;
    if (format == PF_CF_TEXT) {
        n = pf_utf16_to_cp1252(text.data(), text.size(), bytes.data(), bytes.size());
    } else {
        bool used = false;
        // Characters the code page lacks become "?"; whether that happened is not reported
        // further.
        n = pf_codepage_from_utf16(k_oem_codepage, text.data(), text.size(), bytes.data(), bytes.size(), "?", 1, &used);
        if (n == size_t(-1)) n = 0;
    }
    return block_from(bytes.data(), n + 1);
}

// Low byte first: 0x0409 is appended as 09 04 00 00.
void put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
}

// A packed DIB with a 40-byte header from any packed DIB (a V5 one among
// them): the masks of BI_BITFIELDS follow the header.
bool dib_from_packed(const std::string& packed, std::string& out) {
    PfDibFormat f;
    // Colour tables with entries of another size are refused, since the copy below takes 4 bytes a
    // colour.
    if (!pf_packed_dib_check(packed.data(), packed.size(), &f) || f.color_size != 4) return false;
    PfBitmapInfoHeader h;
    // Longer headers begin with the same 40 bytes, so this reads the common fields of any of them;
    // the size is then set to match what is written.
    std::memcpy(&h, packed.data(), sizeof h);
    h.size = 40;
    out.assign(reinterpret_cast<const char*>(&h), sizeof h);
    if (f.compression == PF_BI_BITFIELDS)
        for (int i = 0; i < 3; ++i) put32(out, f.masks[i]);
    // After a 40-byte header the three masks (12 bytes) come before the colours: a table offset of
    // 40 means colours at 52. Longer headers hold the masks inside, so nothing is skipped.
    const int64_t table = f.header_size == 40 && f.compression == PF_BI_BITFIELDS ? f.table_offset + 12 : f.table_offset;
    out.append(packed, size_t(table), size_t(f.colors) * 4);
    // Taken from where the pixels really start, so anything between the colours and them is
    // dropped.
    out.append(packed, size_t(f.bits_offset), size_t(f.image_size));
    return true;
}

// A packed DIB with a BITMAPV5HEADER (sRGB) from a packed DIB.
bool dibv5_from_packed(const std::string& packed, std::string& out) {
    std::string dib;
    // Going through the 40-byte form first leaves one layout to read here. The new bytes are then
    // checked again, because the offsets needed are those in dib and not in packed.
    if (!dib_from_packed(packed, dib)) return false;
    PfDibFormat f;
    if (!pf_packed_dib_check(dib.data(), dib.size(), &f)) return false;
    PfBitmapInfoHeader h;
    std::memcpy(&h, dib.data(), sizeof h);
    PfBitmapV5Header v;
    v.width = h.width;
    v.height = h.height;
    v.planes = h.planes;
    v.bit_count = h.bit_count;
    v.compression = h.compression;
    v.size_image = h.size_image;
    v.x_pels_per_meter = h.x_pels_per_meter;
    v.y_pels_per_meter = h.y_pels_per_meter;
    v.clr_used = h.clr_used;
    v.clr_important = h.clr_important;
    // The masks move into the header, so they are not written after it as in the 40-byte form.
    if (f.compression == PF_BI_BITFIELDS) {
        v.red_mask = f.masks[0];
        v.green_mask = f.masks[1];
        v.blue_mask = f.masks[2];
    }
    v.cs_type = k_lcs_srgb;
    v.intent = k_lcs_gm_images;
    out.assign(reinterpret_cast<const char*>(&v), sizeof v);
    // The header in dib is always 40 bytes long, so masks, where there are any, always stand
    // before the colours.
    const int64_t table = f.compression == PF_BI_BITFIELDS ? f.table_offset + 12 : f.table_offset;
    out.append(dib, size_t(table), size_t(f.colors) * 4);
    out.append(dib, size_t(f.bits_offset), size_t(f.image_size));
    return true;
}

// A bitmap of the drawing layer holding a packed DIB's pixels.
HBITMAP bitmap_from_packed(const std::string& packed) {
    PfDibFormat f;
    if (!pf_packed_dib_check(packed.data(), packed.size(), &f)) return 0;
    // A negative height marks rows stored top-down; the bitmap needs the plain count, so -480
    // becomes 480.
    const int32_t height = f.height < 0 ? -f.height : f.height;
    HBITMAP bitmap = pf_create_bitmap(f.width, height, 1, 32, nullptr);
    if (!bitmap) return 0;
    // Anything short of all the rows counts as failure, and the partly filled bitmap is deleted.
    if (pf_set_di_bits(0, bitmap, 0, uint32_t(height), packed.data() + f.bits_offset, packed.data(), PF_DIB_RGB_COLORS) !=
        height) {
        (void)pf_delete_object(bitmap);
        return 0;
    }
    return bitmap;
}

// A bitmap's pixels as a 32-bit bottom-up packed DIB.
bool packed_from_bitmap(HBITMAP bitmap, std::string& out) {
    PfBitmapInfo info;
    if (!pf_get_object_bitmap(bitmap, &info) || info.width <= 0 || info.height <= 0) return false;
    PfBitmapInfoHeader h;
    h.width = info.width;
    // Positive, which is what makes the rows bottom-up.
    h.height = info.height;
    h.bit_count = 32;
    h.compression = PF_BI_RGB;
    // At 4 bytes a pixel the rows need no padding: 100 by 50 is 20000 bytes.
    h.size_image = uint32_t(info.width) * uint32_t(info.height) * 4;
    out.assign(reinterpret_cast<const char*>(&h), sizeof h);
    out.resize(sizeof h + h.size_image);
    HDC dc = pf_create_compatible_dc(0);
    // The header already in out describes the format wanted, and the pixels land right behind it.
    // Without a DC the count is 0, which the return below treats as failure.
    const int32_t lines = dc ? pf_get_di_bits(dc, bitmap, 0, uint32_t(info.height), out.data() + sizeof h, out.data(),
                                              PF_DIB_RGB_COLORS)
                             : 0;
    if (dc) (void)pf_delete_dc(dc);
    return lines == info.height;
}

// The placed format a synthesised one is made from; 0 when none.
uint32_t source_of_locked(Clipboard& c, uint32_t format) {
    PfClipboardStore& s = c.content();
    // A placed format needs no source; answering 0 also keeps formats_locked from listing it
    // twice.
    if (s.get(format)) return 0;
    // The first of these that was placed is used: with both CF_TEXT and CF_UNICODETEXT there,
    // CF_OEMTEXT is made from the Unicode text.
    static const uint32_t text_order[] = {PF_CF_UNICODETEXT, PF_CF_TEXT, PF_CF_OEMTEXT};
    static const uint32_t image_order[] = {PF_CF_DIB, PF_CF_DIBV5, PF_CF_BITMAP};
    if (is_text(format)) {
        for (uint32_t f : text_order)
            if (s.get(f)) return f;
    } else if (is_image(format)) {
        for (uint32_t f : image_order)
            if (s.get(f)) return f;
    }
    return 0;
}

// Answers a format made earlier, or converts it now and keeps it. The clipboard owns the result,
// which lasts until made_free_locked. A failed conversion gives 0 and is not remembered, so the
// next request tries again.
HANDLE synthesise_locked(Clipboard& c, uint32_t format) {
    for (auto& [f, data] : c.made)
        if (f == format) return data;
    const uint32_t source = source_of_locked(c, format);
    if (!source) return 0;
    const HANDLE data = c.content().get(source);
    HANDLE made = 0;
    if (is_text(format)) {
        made = handle_of(text_make(format, text_read(source, data)));
    } else {
        std::string packed;
        // Every image conversion starts from a packed DIB, so a bitmap is turned into one first.
        if (source == PF_CF_BITMAP) {
            if (!packed_from_bitmap(HBITMAP(data), packed)) return 0;
        } else {
            packed = bytes_of(data);
        }
        std::string out;
        if (format == PF_CF_BITMAP)
            made = bitmap_from_packed(packed);
        else if (format == PF_CF_DIB && dib_from_packed(packed, out))
            made = handle_of(block_from(out.data(), out.size()));
        else if (format == PF_CF_DIBV5 && dibv5_from_packed(packed, out))
            made = handle_of(block_from(out.data(), out.size()));
    }
    if (made) c.made.emplace_back(format, made);
    return made;
}

// Every format on offer: the placed ones in their order, then the
// synthesised ones by number.
std::vector<uint32_t> formats_locked(Clipboard& c) {
    // Nothing is converted here: a format is listed when it has a source, so fetching it can still
    // fail. With only CF_UNICODETEXT (13) placed, the list is 13, 1, 7.
    PfClipboardStore& s = c.content();
    std::vector<uint32_t> out;
    for (size_t i = 0; i < s.count(); ++i) out.push_back(s.format_at(i));
    for (uint32_t f : {PF_CF_TEXT, PF_CF_BITMAP, PF_CF_OEMTEXT, PF_CF_DIB, PF_CF_UNICODETEXT, PF_CF_DIBV5})
        if (source_of_locked(c, f)) out.push_back(f);
    return out;
}

template <class Char>
int32_t format_name(uint32_t format, Char* buf, int32_t size) {
    std::u16string name;
    // Only registered formats have names; predefined ones lie below PF_MAXINTATOM and are refused.
    // The names come from the atom table that window classes use too.
    if (format < PF_MAXINTATOM || format > 0xFFFF || !win::user_atoms().name(ATOM(format), &name)) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (!buf || size <= 0) {
        pf_last_error_set(PF_ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if constexpr (sizeof(Char) == 1)
        return int32_t(win::copy_cut(narrow(name.data(), name.size()), buf, size_t(size)));
    else
        return int32_t(win::copy_cut(name, buf, size_t(size)));
}

// Call it without the lock, which it takes itself to drop a listener. The caller passes a copy of
// the list, so that removal does not disturb the loop.
void listeners_notify(Clipboard& c, const std::vector<HWND>& notify) {
    for (HWND h : notify)
        if (!pf_post_message(h, PF_WM_CLIPBOARDUPDATE, 0, 0)) {
            // A listener that is gone stops listening.
            std::lock_guard<std::mutex> guard(c.lock);
            c.listeners.erase(std::remove(c.listeners.begin(), c.listeners.end(), h), c.listeners.end());
        }
}

}  // namespace

namespace win {

// Runs apply at once when the clipboard is closed, otherwise queues it for pf_close_clipboard.
// Either way apply runs with the clipboard's lock held, so it must not call functions here that
// take it.
void clipboard_outside_change(std::function<void()> apply) {
    Clipboard& c = clipboard();
    std::vector<HWND> notify;
    {
        std::lock_guard<std::mutex> guard(c.lock);
        if (c.open_thread != 0) {
            // What the thread that has it open was handed stays valid
            // until it closes.
            c.outside.push_back(std::move(apply));
            return;
        }
        apply();
        made_free_locked(c);
        // The content now comes from another program, so no window here owns it.
        c.owner = 0;
        notify = c.listeners;
    }
    listeners_notify(c, notify);
}

}  // namespace win

void pf_clipboard_data_free(uint32_t format, HANDLE data) {
    if (!data) return;
    if (format == PF_CF_BITMAP)
        (void)pf_delete_object(HBITMAP(data));
    else
        (void)pf_global_free(block_of(data));
}

// Null goes back to the local store. Content is not moved between stores and neither store is
// freed; only the converted formats are dropped, as they came from the previous one.
PfClipboardStore* pf_clipboard_store_set(PfClipboardStore* store) {
    Clipboard& c = clipboard();
    std::lock_guard<std::mutex> guard(c.lock);
    PfClipboardStore* previous = c.store;
    c.store = store;
    made_free_locked(c);
    return previous;
}

// The thread that has it open may open it again, which only replaces the window. Opens are not
// counted, so a single close ends them all.
bool pf_open_clipboard(HWND hwnd) {
    if (hwnd && !pf_is_window(hwnd)) {
        pf_last_error_set(PF_ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    Clipboard& c = clipboard();
    std::lock_guard<std::mutex> guard(c.lock);
    const uint32_t me = pf_current_thread_id();
    if (c.open_thread != 0 && c.open_thread != me) {
        pf_last_error_set(PF_ERROR_ACCESS_DENIED);
        return false;
    }
    // Only a first open resets the flag; a repeated one keeps it, so changes already made are
    // still announced at the close.
    if (c.open_thread == 0) {
        (void)c.content();  // another program's new content, before this thread reads
        c.changed = false;
    }
    c.open_thread = me;
    c.open_window = hwnd;
    return true;
}

bool pf_close_clipboard() {
    Clipboard& c = clipboard();
    std::vector<HWND> notify;
    {
        std::lock_guard<std::mutex> guard(c.lock);
        if (!open_by_caller_locked(c)) return false;
        // The clipboard still counts as open here, so no outside change is settled and the locale
        // joins this thread's own content.
        PfClipboardStore& s = c.content();
        // A locale the program placed itself is kept.
        if (c.changed && !s.get(PF_CF_LOCALE) &&
            (s.get(PF_CF_TEXT) || s.get(PF_CF_OEMTEXT) || s.get(PF_CF_UNICODETEXT))) {
            // Text says which code page it is in through its locale.
            const uint32_t locale = k_user_locale;
            if (pf_global* b = block_from(&locale, 4)) s.put(PF_CF_LOCALE, handle_of(b));
        }
        c.open_thread = 0;
        c.open_window = 0;
        if (!c.outside.empty()) {
            // In the order they arrived, with the lock held throughout, so no other thread sees
            // the content in between. They come after this thread's own changes.
            for (auto& apply : c.outside) apply();
            c.outside.clear();
            made_free_locked(c);
            c.owner = 0;
            c.changed = true;
        }
        if (c.changed) notify = c.listeners;
        c.changed = false;
    }
    listeners_notify(c, notify);
    // Replaces any error left by a post to a listener that is gone.
    pf_last_error_set(PF_ERROR_SUCCESS);
    return true;
}

// The window given to pf_open_clipboard becomes the owner, or none if it was opened without one.
// Handles read from the clipboard earlier are no longer valid after this when the local store is
// in use.
bool pf_empty_clipboard() {
    Clipboard& c = clipboard();
    std::lock_guard<std::mutex> guard(c.lock);
    if (!open_by_caller_locked(c)) return false;
    made_free_locked(c);
    c.content().clear();
    c.owner = c.open_window;
    c.changed = true;
    return true;
}

// On success the store takes the handle over and the caller must not free it; on failure it stays
// the caller's. Without an empty first, the format joins whatever is already there.
HANDLE pf_set_clipboard_data(uint32_t format, HANDLE data) {
    Clipboard& c = clipboard();
    std::lock_guard<std::mutex> guard(c.lock);
    if (!open_by_caller_locked(c)) return 0;
    if (format == 0 || !data || (format == PF_CF_BITMAP && pf_get_object_type(HBITMAP(data)) != PF_OBJ_BITMAP)) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return 0;
    }
    // What was made from the old content may no longer match it.
    made_free_locked(c);
    c.content().put(format, data);
    c.changed = true;
    return data;
}

// A placed format wins over a converted one. The handle stays the clipboard's, so the caller must
// not free it. When the format cannot be had, 0 comes back with no error set here.
HANDLE pf_get_clipboard_data(uint32_t format) {
    Clipboard& c = clipboard();
    std::lock_guard<std::mutex> guard(c.lock);
    if (!open_by_caller_locked(c)) return 0;
    if (HANDLE h = c.content().get(format)) return h;
    return synthesise_locked(c, format);
}

// Needs no open clipboard. It only checks for the format or a source for it, so it converts
// nothing.
bool pf_is_clipboard_format_available(uint32_t format) {
    Clipboard& c = clipboard();
    std::lock_guard<std::mutex> guard(c.lock);
    return format != 0 && (c.content().get(format) != 0 || source_of_locked(c, format) != 0);
}

int32_t pf_count_clipboard_formats() {
    Clipboard& c = clipboard();
    std::lock_guard<std::mutex> guard(c.lock);
    return int32_t(formats_locked(c).size());
}

// Start with 0 and pass each answer back in: for 13, 1, 7 the calls give 13, 1, 7 and then 0. The
// end sets PF_ERROR_SUCCESS, which tells it from the 0 of a clipboard that is not open. A format
// that is not listed also ends the walk.
uint32_t pf_enum_clipboard_formats(uint32_t format) {
    Clipboard& c = clipboard();
    std::lock_guard<std::mutex> guard(c.lock);
    if (!open_by_caller_locked(c)) return 0;
    const std::vector<uint32_t> all = formats_locked(c);
    pf_last_error_set(PF_ERROR_SUCCESS);
    if (format == 0) return all.empty() ? 0 : all.front();
    auto it = std::find(all.begin(), all.end(), format);
    return it == all.end() || it + 1 == all.end() ? 0 : *(it + 1);
}

// Formats and window messages share one registration, so the same name gives the same number for
// both.
uint32_t pf_register_clipboard_format_a(const char* name) { return pf_register_window_message_a(name); }

uint32_t pf_register_clipboard_format_w(const char16_t* name) { return pf_register_window_message_w(name); }

int32_t pf_get_clipboard_format_name_a(uint32_t format, char* buf, int32_t size) {
    return format_name(format, buf, size);
}

int32_t pf_get_clipboard_format_name_w(uint32_t format, char16_t* buf, int32_t size) {
    return format_name(format, buf, size);
}

HWND pf_get_clipboard_owner() {
    Clipboard& c = clipboard();
    HWND owner;
    {
        std::lock_guard<std::mutex> guard(c.lock);
        owner = c.owner;
    }
    // Checked after the lock is released; an owner destroyed since then reads as none.
    return owner && pf_is_window(owner) ? owner : 0;
}

// 0 both when the clipboard is closed and when it was opened without a window.
HWND pf_get_open_clipboard_window() {
    Clipboard& c = clipboard();
    std::lock_guard<std::mutex> guard(c.lock);
    return c.open_window;
}

bool pf_add_clipboard_format_listener(HWND hwnd) {
    if (!pf_is_window(hwnd)) {
        pf_last_error_set(PF_ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    Clipboard& c = clipboard();
    std::lock_guard<std::mutex> guard(c.lock);
    // A window is listed once, or it would get several messages for one change.
    if (std::find(c.listeners.begin(), c.listeners.end(), hwnd) != c.listeners.end()) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    c.listeners.push_back(hwnd);
    return true;
}

bool pf_remove_clipboard_format_listener(HWND hwnd) {
    // A destroyed window cannot be removed this way; listeners_notify drops it when a post to it
    // fails.
    if (!pf_is_window(hwnd)) {
        pf_last_error_set(PF_ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    Clipboard& c = clipboard();
    std::lock_guard<std::mutex> guard(c.lock);
    auto it = std::find(c.listeners.begin(), c.listeners.end(), hwnd);
    if (it == c.listeners.end()) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return false;
    }
    c.listeners.erase(it);
    return true;
}

}  // namespace kx
