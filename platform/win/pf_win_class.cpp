// Window classes: registered per instance under a name that compares
// ignoring case, with an atom from the user atom table.

#include <algorithm>

#include "platform/runtime/pf_error.h"
#include "platform/win/pf_win_internal.h"

namespace kx::win {

// An exact instance match wins at once, wherever it stands in the table; failing that, the first
// global class found is the answer, so an instance's own class hides a global one of the same
// name. A nonzero atom decides alone and the name is ignored. The caller holds the table's lock,
// and the pointer may dangle once that is released, since unregistering erases the class. Null
// when nothing matches; no error is set here.
WindowClass* class_find_locked(const std::u16string& name, ATOM atom, HINSTANCE instance) {
    WindowClass* global = nullptr;
    for (auto& c : table().classes) {
        bool match = atom != 0 ? c->atom == atom : same_name(c->name, name);
        if (!match) continue;
        if (c->instance == instance) return c.get();
        if ((c->style & PF_CS_GLOBALCLASS) != 0 && !global) global = c.get();
    }
    return global;
}

}  // namespace kx::win

namespace kx {

using namespace kx::win;

namespace {

// Class extras beyond this are refused: Windows sets no documented bound,
// but a size this side of any real use keeps a bad record from asking for
// gigabytes per window.
constexpr int32_t max_extra = 0x10000;

// A class name given to a call: its text, or its atom.
struct ClassKey {
    // Left empty when the class was given by its atom.
    std::u16string name;
    // 0 means that the name decides.
    ATOM atom = 0;
};

// An atom travels in the pointer itself, so the test has to come before anything reads the pointer
// as text.
ClassKey key_of(const char* name) {
    if (is_int_atom(name)) return ClassKey{u"", ATOM(reinterpret_cast<uintptr_t>(name))};
    return ClassKey{widen(name), 0};
}

ClassKey key_of(const char16_t* name) {
    if (is_int_atom(name)) return ClassKey{u"", ATOM(reinterpret_cast<uintptr_t>(name))};
    return ClassKey{name, 0};
}

// Whether a registered class keeps c out: one of the same name for the
// same instance, or a global one of the name.
bool clashes_locked(const Table& t, const WindowClass& c) {
    // Only the registered class's style is looked at: a registered global class blocks its name
    // for every instance, while a new global one may join private classes of other instances.
    return std::any_of(t.classes.begin(), t.classes.end(), [&](const std::unique_ptr<WindowClass>& other) {
        return same_name(other->name, c.name) &&
               (other->instance == c.instance || (other->style & PF_CS_GLOBALCLASS) != 0);
    });
}

// Adds a filled record to the table and answers its atom, or 0. The checks run before the atom is
// taken, so an ordinary refusal leaves the atom table alone.
ATOM register_class(std::unique_ptr<WindowClass> c) {
    // An empty name also stands for a class name that was null or an atom, as the two callers
    // below copy text only.
    if (!c->proc || c->name.empty() || c->class_extra < 0 || c->window_extra < 0 || c->class_extra > max_extra ||
        c->window_extra > max_extra) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return 0;
    }
    Table& t = table();
    {
        std::lock_guard<std::mutex> guard(t.lock);
        if (clashes_locked(t, *c)) {
            pf_last_error_set(PF_ERROR_CLASS_ALREADY_EXISTS);
            return 0;
        }
    }
    // Taken with the table's lock released, which is why the clash is looked for again afterwards.
    ATOM atom = user_atoms().add(c->name);
    if (atom == 0) return 0;
    c->atom = atom;
    // Kept beside the wide name so that narrow queries can copy it or point at it without
    // converting.
    c->name_a = narrow(c->name.data(), c->name.size());
    c->extra.assign(size_t(c->class_extra), 0);
    std::lock_guard<std::mutex> guard(t.lock);
    // A second registration may have won meanwhile.
    if (clashes_locked(t, *c)) {
        // Gives back what the add above took, as this class never reaches the table.
        user_atoms().remove(atom);
        pf_last_error_set(PF_ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    // The table holds pointers, so a class keeps its address when the vector grows; windows and
    // the names handed out by GetClassInfo rely on that.
    t.classes.push_back(std::move(c));
    return atom;
}

// Matches the exact instance, without the fallback to global classes that class_find_locked has: a
// global class goes only through the instance it was registered for.
bool unregister_class(const ClassKey& key, HINSTANCE instance) {
    Table& t = table();
    ATOM atom = 0;
    {
        std::lock_guard<std::mutex> guard(t.lock);
        auto it = std::find_if(t.classes.begin(), t.classes.end(), [&](const std::unique_ptr<WindowClass>& c) {
            return (key.atom != 0 ? c->atom == key.atom : same_name(c->name, key.name)) && c->instance == instance;
        });
        if (it == t.classes.end()) {
            pf_last_error_set(PF_ERROR_CLASS_DOES_NOT_EXIST);
            return false;
        }
        // Windows point straight at their class, so it must outlive the last of them.
        if ((*it)->windows > 0) {
            pf_last_error_set(PF_ERROR_CLASS_HAS_WINDOWS);
            return false;
        }
        // Read before the erase destroys the class; the atom itself is given back after the lock
        // is released.
        atom = (*it)->atom;
        t.classes.erase(it);
    }
    user_atoms().remove(atom);
    return true;
}

// Null for a window that fails the check; callers then return without setting an error of their
// own. Use the result only while the table's lock is held.
const WindowClass* class_of_window_locked(HWND hwnd) {
    Window* w = window_checked_locked(hwnd);
    return w ? w->cls : nullptr;
}

// The fields the two widths of a class record share.
template <class ClassRecord>
std::unique_ptr<WindowClass> class_record(const ClassRecord& wc, bool unicode) {
    // The names are left to the caller, since their types differ between the widths. The unicode
    // flag records which width the procedure expects, and get_class_info compares it with the
    // caller's.
    auto c = std::make_unique<WindowClass>();
    c->style = wc.style;
    c->proc = wc.proc;
    c->unicode = unicode;
    c->class_extra = wc.class_extra;
    c->window_extra = wc.window_extra;
    c->instance = wc.instance;
    c->icon = wc.icon;
    c->cursor = wc.cursor;
    c->background = wc.background;
    return c;
}

}  // namespace

ATOM pf_register_class_a(const PfWndClassA& wc) {
    auto c = class_record(wc, false);
    // Text is stored in both widths, so that a query of either width can point at it.
    if (wc.menu_name && !is_int_atom(wc.menu_name)) {
        c->menu_name = widen(wc.menu_name);
        c->menu_name_a = wc.menu_name;
        c->menu_name_set = true;
    }
    if (wc.class_name && !is_int_atom(wc.class_name)) c->name = widen(wc.class_name);
    return register_class(std::move(c));
}

ATOM pf_register_class_w(const PfWndClassW& wc) {
    auto c = class_record(wc, true);
    if (wc.menu_name && !is_int_atom(wc.menu_name)) {
        c->menu_name = wc.menu_name;
        c->menu_name_a = narrow(wc.menu_name);
        c->menu_name_set = true;
    }
    // A null or atom class name leaves the name empty, and register_class refuses that with
    // PF_ERROR_INVALID_PARAMETER.
    if (wc.class_name && !is_int_atom(wc.class_name)) c->name = wc.class_name;
    return register_class(std::move(c));
}

bool pf_unregister_class_a(const char* class_name, HINSTANCE instance) {
    return unregister_class(key_of(class_name), instance);
}

bool pf_unregister_class_w(const char16_t* class_name, HINSTANCE instance) {
    return unregister_class(key_of(class_name), instance);
}

namespace {

// GetClassInfo in either width: the procedure comes back as a handle when
// the class's is of the other width, the names in the caller's.
template <class Char, class ClassRecord>
bool get_class_info(HINSTANCE instance, const Char* class_name, ClassRecord* out) {
    constexpr bool wide = sizeof(Char) == 2;
    ClassKey key = key_of(class_name);
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    WindowClass* c = class_find_locked(key.name, key.atom, instance);
    // A class that is not found is reported ahead of a null out.
    if (!c || !out) {
        pf_last_error_set(c ? PF_ERROR_INVALID_PARAMETER : PF_ERROR_CLASS_DOES_NOT_EXIST);
        return false;
    }
    out->style = c->style;
    out->proc = c->unicode == wide ? c->proc : proc_handle_make(c->proc, c->unicode);
    out->class_extra = c->class_extra;
    out->window_extra = c->window_extra;
    // The instance the class was registered for, which differs from the one asked about when a
    // global class answered.
    out->instance = c->instance;
    out->icon = c->icon;
    out->cursor = c->cursor;
    out->background = c->background;
    // The names point into the class itself: the caller must not free them, and they go when the
    // class is unregistered.
    if constexpr (wide) {
        out->menu_name = c->menu_name_set ? c->menu_name.c_str() : nullptr;
        out->class_name = c->name.c_str();
    } else {
        out->menu_name = c->menu_name_set ? c->menu_name_a.c_str() : nullptr;
        out->class_name = c->name_a.c_str();
    }
    return true;
}

}  // namespace

bool pf_get_class_info_a(HINSTANCE instance, const char* class_name, PfWndClassA* out) {
    return get_class_info(instance, class_name, out);
}

bool pf_get_class_info_w(HINSTANCE instance, const char16_t* class_name, PfWndClassW* out) {
    return get_class_info(instance, class_name, out);
}

namespace {

// A class name into the caller's buffer, cut to fit with its zero.
template <class Char>
int32_t name_copy_out(const std::basic_string<Char>& name, Char* buf, int32_t size) {
    if (!buf || size <= 0) {
        pf_last_error_set(PF_ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    return int32_t(copy_cut(name, buf, size_t(size)));
}

}  // namespace

int32_t pf_get_class_name_a(HWND hwnd, char* buf, int32_t size) {
    std::string name;
    {
        std::lock_guard<std::mutex> guard(table().lock);
        const WindowClass* c = class_of_window_locked(hwnd);
        if (!c) return 0;
        // Copied under the lock, so the caller's buffer is written after it is released and the
        // class may go meanwhile.
        name = c->name_a;
    }
    return name_copy_out(name, buf, size);
}

int32_t pf_get_class_name_w(HWND hwnd, char16_t* buf, int32_t size) {
    std::u16string name;
    {
        std::lock_guard<std::mutex> guard(table().lock);
        const WindowClass* c = class_of_window_locked(hwnd);
        if (!c) return 0;
        name = c->name;
    }
    return name_copy_out(name, buf, size);
}

// The named indexes choose fields; any other from 0 up is a byte offset into the class's extra
// bytes.
uintptr_t pf_get_class_long_ptr(HWND hwnd, int32_t index) {
    std::lock_guard<std::mutex> guard(table().lock);
    const WindowClass* c = class_of_window_locked(hwnd);
    if (!c) return 0;
    switch (index) {
        case PF_GCLP_HICON: return c->icon;
        case PF_GCLP_HICONSM: return c->icon_small;
        case PF_GCLP_HCURSOR: return c->cursor;
        case PF_GCLP_HBRBACKGROUND: return c->background;
        case PF_GCLP_HMODULE: return c->instance;
        case PF_GCL_CBWNDEXTRA: return uintptr_t(c->window_extra);
        case PF_GCL_CBCLSEXTRA: return uintptr_t(c->class_extra);
        case PF_GCLP_WNDPROC: return reinterpret_cast<uintptr_t>(c->proc);
        case PF_GCL_STYLE: return c->style;
        case PF_GCW_ATOM: return c->atom;
        case PF_GCLP_MENUNAME: return reinterpret_cast<uintptr_t>(c->menu_name_set ? c->menu_name.c_str() : nullptr);
        default: break;
    }
    // The sign is tested first, as a negative index would turn huge as size_t. With 16 extra bytes
    // and 8-byte pointers, offset 8 still fits (8 + 8 = 16) and 9 does not.
    if (index >= 0 && size_t(index) + sizeof(uintptr_t) <= c->extra.size()) {
        uintptr_t v = 0;
        // Copied bytewise, because the offset need not be aligned.
        std::copy_n(c->extra.data() + index, sizeof v, reinterpret_cast<uint8_t*>(&v));
        return v;
    }
    pf_last_error_set(PF_ERROR_INVALID_INDEX);
    return 0;
}

// Extra bytes are read four at a time here: of 16, offset 12 is valid (12 + 4 = 16), though the
// pointer-sized read refuses it (12 + 8 = 20).
uint32_t pf_get_class_long(HWND hwnd, int32_t index) {
    if (index >= 0) {
        std::lock_guard<std::mutex> guard(table().lock);
        const WindowClass* c = class_of_window_locked(hwnd);
        if (!c) return 0;
        if (size_t(index) + 4 > c->extra.size()) {
            pf_last_error_set(PF_ERROR_INVALID_INDEX);
            return 0;
        }
        uint32_t v = 0;
        std::copy_n(c->extra.data() + index, 4, reinterpret_cast<uint8_t*>(&v));
        return v;
    }
    // The lock is not held at this point, as the call takes it itself; the value is cut to its low
    // 32 bits.
    return uint32_t(pf_get_class_long_ptr(hwnd, index));
}

// Answers the value replaced. A 0 may be that old value or a failure, and success does not clear
// the last error. The change reaches every window of the class, since they share one record.
uintptr_t pf_set_class_long_ptr(HWND hwnd, int32_t index, uintptr_t value) {
    std::lock_guard<std::mutex> guard(table().lock);
    Window* w = window_checked_locked(hwnd);
    if (!w) return 0;
    WindowClass* c = w->cls;
    uintptr_t old = 0;
    switch (index) {
        case PF_GCLP_HICON: old = c->icon; c->icon = HICON(value); return old;
        case PF_GCLP_HICONSM: old = c->icon_small; c->icon_small = HICON(value); return old;
        case PF_GCLP_HCURSOR: old = c->cursor; c->cursor = HCURSOR(value); return old;
        case PF_GCLP_HBRBACKGROUND: old = c->background; c->background = HBRUSH(value); return old;
        case PF_GCL_STYLE: old = c->style; c->style = uint32_t(value); return old;
        default: break;
    }
    if (index >= 0 && size_t(index) + sizeof(uintptr_t) <= c->extra.size()) {
        // The old bytes are saved before the next line overwrites them.
        std::copy_n(c->extra.data() + index, sizeof old, reinterpret_cast<uint8_t*>(&old));
        std::copy_n(reinterpret_cast<const uint8_t*>(&value), sizeof value, c->extra.data() + index);
        return old;
    }
    pf_last_error_set(PF_ERROR_INVALID_INDEX);
    return 0;
}

}  // namespace kx
