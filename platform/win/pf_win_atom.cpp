// Atom tables: global atoms, and the user atoms that class names and
// registered window messages share, as they do in Windows' user atom table.
//
// A string atom is numbered from 0xC000 up and counted: each add of a name
// already present counts once more, each delete once less, and the atom
// goes at 0. "#n" with n from 1 to 0xBFFF is the integer atom n, which is
// never stored. Names are up to 255 units and compare ignoring case.

#include <atomic>
#include <map>

#include "platform/runtime/pf_error.h"
#include "platform/text/pf_unicode.h"
#include "platform/win/pf_win_internal.h"

namespace kx::win {
namespace {

constexpr size_t max_name = 255;
constexpr uint32_t first_string_atom = PF_MAXINTATOM;

std::u16string folded(const std::u16string& name) {
    std::u16string out(name);
    for (char16_t& c : out)
        if (c < 0xD800 || c > 0xDFFF) c = char16_t(pf_case_fold(c));
    return out;
}

// The integer atom a name spells ("#123"), 0 when it spells none, and
// 0xFFFFFFFF for "#" with a number out of range.
uint32_t integer_atom(const std::u16string& name) {
    if (name.size() < 2 || name[0] != u'#') return 0;
    uint32_t value = 0;
    for (size_t i = 1; i < name.size(); ++i) {
        char16_t c = name[i];
        if (c < u'0' || c > u'9') return 0;
        value = value * 10 + uint32_t(c - u'0');
        if (value >= first_string_atom) return 0xFFFFFFFFu;
    }
    return value == 0 ? 0xFFFFFFFFu : value;
}

class LocalAtoms final : public AtomStore {
public:
    ATOM add(const std::u16string& name) override {
        uint32_t n = integer_atom(name);
        if (n == 0xFFFFFFFFu || name.empty() || name.size() > max_name) {
            pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
            return 0;
        }
        if (n != 0) return ATOM(n);
        std::lock_guard<std::mutex> guard(lock_);
        std::u16string key = folded(name);
        if (auto it = by_name_.find(key); it != by_name_.end()) {
            ++entries_[it->second].references;
            return it->second;
        }
        for (uint32_t i = 0; i < 0x10000 - first_string_atom; ++i) {
            ATOM atom = ATOM(first_string_atom + (next_ + i) % (0x10000 - first_string_atom));
            if (entries_.count(atom) == 0) {
                next_ = uint32_t(atom - first_string_atom + 1);
                entries_[atom] = Entry{name, 1};
                by_name_[key] = atom;
                return atom;
            }
        }
        pf_last_error_set(PF_ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }

    ATOM find(const std::u16string& name) override {
        uint32_t n = integer_atom(name);
        if (n == 0xFFFFFFFFu || name.empty() || name.size() > max_name) {
            pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
            return 0;
        }
        if (n != 0) return ATOM(n);
        std::lock_guard<std::mutex> guard(lock_);
        if (auto it = by_name_.find(folded(name)); it != by_name_.end()) return it->second;
        pf_last_error_set(PF_ERROR_FILE_NOT_FOUND);
        return 0;
    }

    bool name(ATOM atom, std::u16string* out) override {
        if (atom == 0) return false;
        if (atom < first_string_atom) {
            std::string digits = std::to_string(atom);
            out->assign(1, u'#');
            out->append(digits.begin(), digits.end());
            return true;
        }
        std::lock_guard<std::mutex> guard(lock_);
        auto it = entries_.find(atom);
        if (it == entries_.end()) return false;
        *out = it->second.name;
        return true;
    }

    bool remove(ATOM atom) override {
        if (atom == 0) return false;
        if (atom < first_string_atom) return true;
        std::lock_guard<std::mutex> guard(lock_);
        auto it = entries_.find(atom);
        if (it == entries_.end()) return false;
        if (--it->second.references == 0) {
            by_name_.erase(folded(it->second.name));
            entries_.erase(it);
        }
        return true;
    }

private:
    struct Entry {
        std::u16string name;
        uint32_t references = 0;
    };
    std::mutex lock_;
    std::map<ATOM, Entry> entries_;
    std::map<std::u16string, ATOM> by_name_;  // by folded name
    uint32_t next_ = 0;
};

// Never destroyed: windows and atoms may be given back after exit began.
LocalAtoms& own_global_atoms() {
    static LocalAtoms* t = new LocalAtoms;
    return *t;
}

std::atomic<AtomStore*> g_global_store{nullptr};

}  // namespace

AtomStore& user_atoms() {
    static LocalAtoms* t = new LocalAtoms;
    return *t;
}

AtomStore& global_atoms() {
    AtomStore* s = g_global_store.load();
    return s ? *s : own_global_atoms();
}

AtomStore* global_atom_store_set(AtomStore* store) {
    AtomStore* old = g_global_store.exchange(store);
    return old ? old : &own_global_atoms();
}

}  // namespace kx::win

namespace kx {

using namespace kx::win;

namespace {

// A name given as MAKEINTATOM: the integer atom itself.
ATOM int_atom_name(const void* name) {
    uintptr_t v = reinterpret_cast<uintptr_t>(name);
    if (v == 0 || v >= PF_MAXINTATOM) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return 0;
    }
    return ATOM(v);
}

// GlobalGetAtomName in either width.
template <class Char>
uint32_t global_atom_name(ATOM atom, Char* buf, int32_t size) {
    std::u16string name;
    if (!global_atoms().name(atom, &name)) {
        pf_last_error_set(PF_ERROR_INVALID_HANDLE);
        return 0;
    }
    if (!buf || size <= 0) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return 0;
    }
    if constexpr (sizeof(Char) == 1)
        return uint32_t(copy_cut(narrow(name.data(), name.size()), buf, size_t(size)));
    else
        return uint32_t(copy_cut(name, buf, size_t(size)));
}

uint32_t register_message(const std::u16string& name) {
    if (name.empty()) {
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return 0;
    }
    ATOM atom = user_atoms().add(name);
    if (atom != 0 && atom < PF_MAXINTATOM) {
        // "#n" would name a system message number.
        pf_last_error_set(PF_ERROR_INVALID_PARAMETER);
        return 0;
    }
    return atom;
}

}  // namespace

uint32_t pf_register_window_message_a(const char* name) {
    return register_message(name ? widen(name) : std::u16string());
}

uint32_t pf_register_window_message_w(const char16_t* name) {
    return register_message(name ? std::u16string(name) : std::u16string());
}

ATOM pf_global_add_atom_a(const char* name) {
    if (is_int_atom(name)) return int_atom_name(name);
    return global_atoms().add(widen(name));
}

ATOM pf_global_add_atom_w(const char16_t* name) {
    if (is_int_atom(name)) return int_atom_name(name);
    return global_atoms().add(name);
}

ATOM pf_global_find_atom_a(const char* name) {
    if (is_int_atom(name)) return int_atom_name(name);
    return global_atoms().find(widen(name));
}

ATOM pf_global_find_atom_w(const char16_t* name) {
    if (is_int_atom(name)) return int_atom_name(name);
    return global_atoms().find(name);
}

uint32_t pf_global_get_atom_name_a(ATOM atom, char* buf, int32_t size) { return global_atom_name(atom, buf, size); }

uint32_t pf_global_get_atom_name_w(ATOM atom, char16_t* buf, int32_t size) {
    return global_atom_name(atom, buf, size);
}

ATOM pf_global_delete_atom(ATOM atom) {
    if (global_atoms().remove(atom)) return 0;
    pf_last_error_set(PF_ERROR_INVALID_HANDLE);
    return atom;
}

}  // namespace kx
