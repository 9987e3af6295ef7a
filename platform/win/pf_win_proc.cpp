// Calling window procedures: the conversion of text-carrying messages
// between ANSI and Unicode procedures, the handles that stand for a
// procedure of the other character set, and the default window procedure.

#include <algorithm>
#include <cstring>

#include "platform/gdi/pf_gdi.h"
#include "platform/runtime/pf_error.h"
#include "platform/text/pf_text.h"
#include "platform/win/pf_win_internal.h"
#include "platform/win/pf_win_keys.h"
#include "platform/win/pf_win_paint_internal.h"

namespace kx::win {
namespace {

// Procedure handles: values no code address takes (above the user half of
// the address space), each standing for a procedure and its character set.
constexpr uintptr_t proc_handle_base = sizeof(void*) == 8 ? uintptr_t(0xFFFF800000000000ull) : uintptr_t(0xFFFF0000u);

// The registry behind procedure handles. An entry's index is part of its handle, and entries are
// only ever appended, so a handle that was given out keeps naming the same procedure.
struct ProcHandles {
    // Guards procs: handles may be made and resolved on several threads at once, and an append can
    // move the whole vector.
    std::mutex lock;
    // Each entry pairs a procedure with its character set, true for Unicode. The same address
    // registered under both sets takes two entries.
    std::vector<std::pair<WNDPROC, bool>> procs;
};

// Built on first use and never deleted, so the registry still works while static objects are
// destroyed at exit.
ProcHandles& proc_handles() {
    static ProcHandles* p = new ProcHandles;
    return *p;
}

// Both forms stop at max, so a buffer that a procedure filled without a terminator is not read
// past its end.
size_t text_length(const char* s, size_t max) { return strnlen(s, max); }
size_t text_length(const char16_t* s, size_t max) {
    size_t n = 0;
    while (n < max && s[n]) ++n;
    return n;
}

// Asks a procedure of the other character set for its text through a temporary buffer. The same
// size serves both sides because one Windows-1252 byte stands for one unit. The procedure's own
// return value is ignored: the length comes from what it left in the buffer. The size must not be
// zero, or size - 1 would wrap; call_proc sees to that.
LRESULT get_text_converted(WNDPROC proc, HWND hwnd, WPARAM size, LPARAM buf, bool caller_unicode) {
    if (caller_unicode) {
        // An ANSI procedure fills bytes; one unit each in Windows-1252.
        std::vector<char> b(size, 0);
        proc(hwnd, PF_WM_GETTEXT, size, LPARAM(b.data()));
        // The last element is left for the terminator: with a size of 8, at most 7 characters are
        // taken. The zero fill makes a procedure that writes nothing yield empty text.
        std::u16string text = widen(b.data(), text_length(b.data(), size - 1));
        return LRESULT(copy_cut(text, reinterpret_cast<char16_t*>(buf), size));
    }
    std::vector<char16_t> b(size, 0);
    proc(hwnd, PF_WM_GETTEXT, size, LPARAM(b.data()));
    std::string text = narrow(b.data(), text_length(b.data(), size - 1));
    return LRESULT(copy_cut(text, reinterpret_cast<char*>(buf), size));
}

// Rebuilds the create structure in the procedure's character set and calls it. The structure and
// its converted strings are locals, so they are valid only until the procedure returns, and what
// it writes into the structure does not reach the caller's copy.
LRESULT create_converted(WNDPROC proc, HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam,
                         bool caller_unicode) {
    if (caller_unicode) {
        const auto* w = reinterpret_cast<const PfCreateStructW*>(lparam);
        PfCreateStructA a;
        a.create_params = w->create_params;
        a.instance = w->instance;
        a.menu = w->menu;
        a.parent = w->parent;
        a.cy = w->cy, a.cx = w->cx, a.y = w->y, a.x = w->x;
        a.style = w->style;
        a.ex_style = w->ex_style;
        // Declared outside the conditions below, because the structure points into these strings
        // during the call.
        std::string name, cls;
        // A name may be an integer atom, a number held in a pointer. It must not be read as a
        // string, so atoms and null are handed on unchanged; the class name is treated alike.
        if (w->name && !is_int_atom(w->name)) name = narrow(w->name), a.name = name.c_str();
        else a.name = reinterpret_cast<const char*>(w->name);
        if (w->class_name && !is_int_atom(w->class_name)) cls = narrow(w->class_name), a.class_name = cls.c_str();
        else a.class_name = reinterpret_cast<const char*>(w->class_name);
        return proc(hwnd, message, wparam, LPARAM(&a));
    }
    const auto* a = reinterpret_cast<const PfCreateStructA*>(lparam);
    PfCreateStructW w;
    w.create_params = a->create_params;
    w.instance = a->instance;
    w.menu = a->menu;
    w.parent = a->parent;
    w.cy = a->cy, w.cx = a->cx, w.y = a->y, w.x = a->x;
    w.style = a->style;
    w.ex_style = a->ex_style;
    // The same lifetime rule as in the other direction: these must outlive the call at the end.
    std::u16string name, cls;
    if (a->name && !is_int_atom(a->name)) name = widen(a->name), w.name = name.c_str();
    else w.name = reinterpret_cast<const char16_t*>(a->name);
    if (a->class_name && !is_int_atom(a->class_name)) cls = widen(a->class_name), w.class_name = cls.c_str();
    else w.class_name = reinterpret_cast<const char16_t*>(a->class_name);
    return proc(hwnd, message, wparam, LPARAM(&w));
}

}  // namespace

// Gives the handle for a procedure and its character set, registering the pair the first time. The
// first pair gets the base value itself, the second the base plus 1, and asking again for a known
// pair returns the same handle. Null stays null.
WNDPROC proc_handle_make(WNDPROC proc, bool unicode) {
    if (!proc) return nullptr;
    ProcHandles& h = proc_handles();
    std::lock_guard<std::mutex> guard(h.lock);
    size_t i = 0;
    while (i < h.procs.size() && h.procs[i] != std::make_pair(proc, unicode)) ++i;
    if (i == h.procs.size()) h.procs.emplace_back(proc, unicode);
    return reinterpret_cast<WNDPROC>(proc_handle_base + i);
}

// Looks a handle up. On false the outputs are left untouched, so a caller can pass its current
// values and keep them when the pointer is an ordinary procedure.
bool proc_handle_resolve(WNDPROC handle, WNDPROC* proc, bool* unicode) {
    uintptr_t v = reinterpret_cast<uintptr_t>(handle);
    if (v < proc_handle_base) return false;
    ProcHandles& h = proc_handles();
    std::lock_guard<std::mutex> guard(h.lock);
    // A value in the handle range with no entry behind it is not a handle; without this test the
    // index would run past the vector.
    if (v - proc_handle_base >= h.procs.size()) return false;
    *proc = h.procs[v - proc_handle_base].first;
    *unicode = h.procs[v - proc_handle_base].second;
    return true;
}

// Calls a procedure on behalf of a caller of either character set. Only when the two sets differ
// is the message examined and its text converted for the length of the call. A null procedure
// answers 0.
LRESULT call_proc(WNDPROC proc, bool proc_unicode, HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam,
                  bool caller_unicode) {
    if (!proc) return 0;
    // A handle met here (a procedure set from one the other form read) is
    // followed to the procedure it stands for.
    proc_handle_resolve(proc, &proc, &proc_unicode);
    // Tested after the handle is resolved, since that may have changed proc_unicode. With equal
    // sets the parameters go through as they are and nothing is copied.
    if (proc_unicode == caller_unicode) return proc(hwnd, message, wparam, lparam);
    // The cases that break out of this switch reach the plain call at the end with their
    // parameters unchanged.
    switch (message) {
        case PF_WM_SETTEXT:
            // A null text pointer has nothing to convert; the procedure receives the null itself.
            if (!lparam) break;
            if (caller_unicode) {
                std::string text = narrow(reinterpret_cast<const char16_t*>(lparam));
                return proc(hwnd, message, wparam, LPARAM(text.c_str()));
            } else {
                std::u16string text = widen(reinterpret_cast<const char*>(lparam));
                return proc(hwnd, message, wparam, LPARAM(text.c_str()));
            }
        case PF_WM_GETTEXT:
            // With no buffer or no room there is nothing to convert, and get_text_converted relies
            // on a size of at least 1.
            if (!lparam || wparam == 0) break;
            return get_text_converted(proc, hwnd, wparam, lparam, caller_unicode);
        case PF_WM_CHAR:
        case PF_WM_SYSCHAR:
        case PF_WM_DEADCHAR:
        case PF_WM_SYSDEADCHAR:
            if (caller_unicode) {
                // The parameter is cut to one UTF-16 unit. A unit with no Windows-1252 byte gives
                // a negative result and is delivered as a question mark.
                int b = pf_unicode_to_cp1252(char32_t(char16_t(wparam)));
                return proc(hwnd, message, WPARAM(b < 0 ? '?' : b), lparam);
            }
            // Only the low byte is the character; the cast drops the rest before the lookup.
            return proc(hwnd, message, WPARAM(pf_cp1252_to_unicode(static_cast<unsigned char>(wparam))), lparam);
        case PF_WM_NCCREATE:
        case PF_WM_CREATE:
            if (!lparam) break;
            return create_converted(proc, hwnd, message, wparam, lparam, caller_unicode);
        default:
            break;
    }
    return proc(hwnd, message, wparam, lparam);
}

// Runs the procedure of a window on the calling thread; an unknown window answers 0. Choosing the
// right thread is the work of send and the message loop.
LRESULT call_window(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam, bool caller_unicode) {
    WNDPROC proc;
    bool unicode;
    {
        // The procedure and its character set are copied under the lock, which is released before
        // the call. Default processing takes the same non-recursive mutex, so holding it across
        // the call would deadlock.
        std::lock_guard<std::mutex> guard(table().lock);
        Window* w = window_checked_locked(hwnd);
        if (!w) return 0;
        proc = w->proc;
        unicode = w->unicode;
    }
    return call_proc(proc, unicode, hwnd, message, wparam, lparam, caller_unicode);
}

namespace {

// The default answer to a message. The flag says how text parameters are to be read or written and
// is passed on to the messages sent from here. A window's own text is held in UTF-16, so ANSI
// callers are converted in both directions.
LRESULT def_window_proc(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam, bool unicode) {
    switch (message) {
        case PF_WM_NCCREATE: {
            if (!lparam) return 1;
            std::u16string title;
            // Tells an empty title from none: a name of "" clears the window's text, while null or
            // an atom leaves it as it was.
            bool has = false;
            if (unicode) {
                const char16_t* name = reinterpret_cast<const PfCreateStructW*>(lparam)->name;
                if (name && !is_int_atom(name)) title = name, has = true;
            } else {
                const char* name = reinterpret_cast<const PfCreateStructA*>(lparam)->name;
                if (name && !is_int_atom(name)) title = widen(name), has = true;
            }
            if (has) {
                // The title is converted before the lock is taken, so the table is held only for
                // the assignment.
                std::lock_guard<std::mutex> guard(table().lock);
                if (Window* w = window_locked(hwnd)) w->text = title;
            }
            return 1;
        }
        case PF_WM_NCCALCSIZE: {
            if (!lparam) return 0;
            uint32_t style = 0, ex_style = 0;
            {
                std::lock_guard<std::mutex> guard(table().lock);
                Window* w = window_checked_locked(hwnd);
                if (!w) return 0;
                style = w->style;
                ex_style = w->ex_style;
            }
            // A nonzero wparam means that lparam points to the larger structure, whose first
            // rectangle is the one to change; otherwise it points to a bare rectangle. Either way
            // the result replaces the input in place.
            PfRect* r = wparam ? &reinterpret_cast<PfNcCalcSizeParams*>(lparam)->rect[0] : reinterpret_cast<PfRect*>(lparam);
            *r = default_client_rect(*r, style, ex_style);
            return 0;
        }
        case PF_WM_SETTEXT: {
            std::u16string text;
            // A null pointer sets an empty title.
            if (lparam) text = unicode ? std::u16string(reinterpret_cast<const char16_t*>(lparam))
                                       : widen(reinterpret_cast<const char*>(lparam));
            std::lock_guard<std::mutex> guard(table().lock);
            Window* w = window_checked_locked(hwnd);
            if (!w) return 0;
            w->text = std::move(text);
            // The guard lasts to the end of the case, so the display's hook runs with the table
            // locked and must not lock it again.
            display_window_changed(hwnd);
            return 1;
        }
        case PF_WM_GETTEXT: {
            if (!lparam || wparam == 0) return 0;
            std::u16string text;
            {
                // The text is copied out so that conversion and the write to the caller's buffer
                // happen without the lock.
                std::lock_guard<std::mutex> guard(table().lock);
                Window* w = window_checked_locked(hwnd);
                if (!w) return 0;
                text = w->text;
            }
            if (unicode) {
                auto* out = reinterpret_cast<char16_t*>(lparam);
                // The count returned leaves out the terminator. For "Hello" and a size of 4, n is
                // min(5, 3) = 3: "Hel" and a zero are written, and 3 is returned.
                size_t n = std::min(text.size(), size_t(wparam - 1));
                text.copy(out, n);
                out[n] = 0;
                return LRESULT(n);
            }
            std::string a = narrow(text.data(), text.size());
            auto* out = reinterpret_cast<char*>(lparam);
            // The cut is made after conversion, so the size is counted in bytes of the ANSI text.
            size_t n = std::min(a.size(), size_t(wparam - 1));
            a.copy(out, n);
            out[n] = 0;
            return LRESULT(n);
        }
        case PF_WM_GETTEXTLENGTH: {
            std::lock_guard<std::mutex> guard(table().lock);
            Window* w = window_checked_locked(hwnd);
            if (!w) return 0;
            // An ANSI caller gets the length of the converted text, the same string that
            // PF_WM_GETTEXT would cut from.
            return unicode ? LRESULT(w->text.size()) : LRESULT(narrow(w->text.data(), w->text.size()).size());
        }
        case PF_WM_CLOSE:
            destroy_window(hwnd);
            return 0;
        case PF_WM_WINDOWPOSCHANGING: {
            auto* pos = reinterpret_cast<PfWindowPos*>(lparam);
            // Limits apply only when the size is about to change.
            if (!pos || (pos->flags & PF_SWP_NOSIZE)) return 0;
            uint32_t style;
            {
                std::lock_guard<std::mutex> guard(table().lock);
                Window* w = window_checked_locked(hwnd);
                if (!w) return 0;
                style = w->style;
            }
            bool overlapped = (style & (PF_WS_CHILD | PF_WS_POPUP)) == 0;
            // Minimized windows are not limited. Of the rest, overlapped windows are, and child or
            // popup windows only if they have a sizing frame.
            if ((style & PF_WS_MINIMIZE) || !(overlapped || (style & PF_WS_THICKFRAME))) return 0;
            PfMinMaxInfo mmi = min_max_info(hwnd);
            // The minimum is applied last and so wins over a smaller maximum. With a minimum of
            // 120 and a maximum of 1000, a width of 50 becomes 120.
            pos->cx = std::max(std::min(pos->cx, mmi.max_track_size.x), mmi.min_track_size.x);
            pos->cy = std::max(std::min(pos->cy, mmi.max_track_size.y), mmi.min_track_size.y);
            return 0;
        }
        case PF_WM_WINDOWPOSCHANGED: {
            const auto* pos = reinterpret_cast<const PfWindowPos*>(lparam);
            if (!pos) return 0;
            PfRect client;
            uint32_t style;
            {
                // The client rectangle and style are copied first, because send takes the table
                // lock itself to find the window.
                std::lock_guard<std::mutex> guard(table().lock);
                Window* w = window_checked_locked(hwnd);
                if (!w) return 0;
                client = w->client;
                style = w->style;
            }
            // The move and size messages are sent from here, the move first. A window procedure
            // that keeps PF_WM_WINDOWPOSCHANGED to itself does not get them from this code.
            if (!(pos->flags & PF_SWP_NOCLIENTMOVE)) send(hwnd, PF_WM_MOVE, 0, pf_make_lparam(client.left, client.top), unicode);
            if (!(pos->flags & PF_SWP_NOCLIENTSIZE)) {
                // The minimized bit is tested first, so a window that carries both bits is
                // reported as minimized.
                WPARAM kind = (style & PF_WS_MINIMIZE)   ? PF_SIZE_MINIMIZED
                              : (style & PF_WS_MAXIMIZE) ? PF_SIZE_MAXIMIZED
                                                         : PF_SIZE_RESTORED;
                send(hwnd, PF_WM_SIZE, kind, pf_make_lparam(client.right - client.left, client.bottom - client.top),
                     unicode);
            }
            return 0;
        }
        case PF_WM_QUERYOPEN:
        case PF_WM_QUERYENDSESSION:
            return 1;
        case PF_WM_PAINT:
        case PF_WM_ERASEBKGND:
        case PF_WM_PRINT:
        case PF_WM_PRINTCLIENT:
            return paint_def_window_proc(hwnd, message, wparam, lparam);
        case PF_WM_SETICON:
        case PF_WM_GETICON: {
            std::lock_guard<std::mutex> guard(table().lock);
            Window* w = window_checked_locked(hwnd);
            if (!w) return 0;
            // Any kind other than the big one selects the small slot.
            HICON& slot = wparam == PF_ICON_BIG ? w->icon_big : w->icon_small;
            HICON old = slot;
            if (message == PF_WM_SETICON) {
                // Only the two stored kinds can be set; for another value the message just answers
                // the small icon.
                if (wparam == PF_ICON_BIG || wparam == PF_ICON_SMALL) {
                    slot = HICON(lparam);
                    // The display publishes the icons (_NET_WM_ICON).
                    if (slot != old) display_window_changed(hwnd);
                }
            } else if (wparam == PF_ICON_SMALL2 && !old) {
                // The second small kind falls back to the big icon when no small one was set.
                old = w->icon_big;
            }
            return LRESULT(old);
        }
        case PF_WM_SYSCOMMAND:
            // The low four bits are not part of the command and are masked off to compare it:
            // 0xF012 is matched as 0xF010.
            switch (wparam & 0xFFF0) {
                // Sent rather than destroying the window here, so the window's own procedure can
                // refuse to close.
                case PF_SC_CLOSE: send(hwnd, PF_WM_CLOSE, 0, 0, unicode); break;
                case PF_SC_MINIMIZE: show_window(hwnd, PF_SW_MINIMIZE); break;
                case PF_SC_MAXIMIZE: show_window(hwnd, PF_SW_MAXIMIZE); break;
                case PF_SC_RESTORE: show_window(hwnd, PF_SW_RESTORE); break;
                default: {
                    LRESULT r = 0;
                    // Gets the unmasked wparam, low bits included. Its answer is dropped, as a
                    // system command returns 0 here in every case.
                    nc_default(hwnd, message, wparam, lparam, unicode, &r);
                    break;
                }
            }
            return 0;
        case PF_WM_ACTIVATE:
            return focus_def_proc(hwnd, message, wparam, lparam);
        case PF_WM_KEYDOWN:
        case PF_WM_KEYUP:
        case PF_WM_SYSKEYDOWN:
        case PF_WM_SYSKEYUP:
            return key_def_proc(hwnd, message, wparam, lparam, unicode);
        default: {
            LRESULT r = 0;
            // nc_default reports whether it dealt with the message; r counts only then, and
            // everything left over answers 0.
            return nc_default(hwnd, message, wparam, lparam, unicode, &r) ? r : 0;
        }
    }
}

}  // namespace

}  // namespace kx::win

namespace kx {

using namespace kx::win;

LRESULT pf_def_window_proc_a(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam) {
    return def_window_proc(hwnd, message, wparam, lparam, false);
}

LRESULT pf_def_window_proc_w(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam) {
    return def_window_proc(hwnd, message, wparam, lparam, true);
}

// Declares both procedure and caller as ANSI, so an ordinary pointer is called directly.
// Conversion happens only when proc is a handle that resolves to a Unicode procedure.
LRESULT pf_call_window_proc_a(WNDPROC proc, HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam) {
    return call_proc(proc, false, hwnd, message, wparam, lparam, false);
}

// The Unicode counterpart: text is converted only for a handle that stands for an ANSI procedure.
LRESULT pf_call_window_proc_w(WNDPROC proc, HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam) {
    return call_proc(proc, true, hwnd, message, wparam, lparam, true);
}

}  // namespace kx
