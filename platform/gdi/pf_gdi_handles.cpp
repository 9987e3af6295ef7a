// The table behind every drawing handle.
//
// A handle is kind << 24 | reuse count << 16 | slot number. The reuse count
// of a slot goes up each time the slot is freed, so a handle kept after its
// object was deleted no longer matches and is refused, instead of reaching
// whatever object took the slot next. 65,535 slots are far more than
// Windows' default limit of 10,000 objects a process.

#include <mutex>

#include "platform/gdi/pf_gdi_internal.h"
#include "platform/runtime/pf_error.h"

namespace kx::gdi {
namespace {

struct Slot {
    std::unique_ptr<Object> object;
    uint8_t reuse = 0;
};

struct Table {
    std::mutex lock;
    std::vector<Slot> slots;     // slot n is at n - 1
    std::vector<uint32_t> free;  // freed slot numbers
};

Table& table() {
    // Never destroyed: objects held in statics may be deleted after exit
    // began, and must still find their table.
    static Table* t = new Table;
    return *t;
}

constexpr uint32_t max_slots = 0xFFFF;

uint32_t slot_of(HGDIOBJ handle) { return handle & 0xFFFF; }
uint8_t reuse_of(HGDIOBJ handle) { return uint8_t(handle >> 16); }

// The slot of a live handle, under the table's lock; null otherwise.
Slot* find(Table& t, HGDIOBJ handle) {
    uint32_t n = slot_of(handle);
    if (n == 0 || n > t.slots.size()) return nullptr;
    Slot& s = t.slots[n - 1];
    if (!s.object || s.reuse != reuse_of(handle) || s.object->kind != handle_kind(handle)) return nullptr;
    return &s;
}

// Takes the object out of its slot; the caller destroys it outside the
// lock (a DC's destructor gives back the objects it references).
std::unique_ptr<Object> release_slot(Table& t, Slot& s, uint32_t n) {
    std::unique_ptr<Object> gone = std::move(s.object);
    ++s.reuse;
    t.free.push_back(n);
    return gone;
}

}  // namespace

uint32_t handle_kind(HGDIOBJ handle) { return handle >> 24; }

HGDIOBJ handle_add(std::unique_ptr<Object> object) {
    if (!object) {
        pf_last_error_set(PF_ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    uint32_t n;
    if (!t.free.empty()) {
        n = t.free.back();
        t.free.pop_back();
    } else {
        if (t.slots.size() >= max_slots) {
            pf_last_error_set(PF_ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        t.slots.emplace_back();
        n = uint32_t(t.slots.size());
    }
    Slot& s = t.slots[n - 1];
    HGDIOBJ handle = (object->kind << 24) | (uint32_t(s.reuse) << 16) | n;
    object->handle = handle;
    s.object = std::move(object);
    return handle;
}

namespace {

// The object of a handle of one of `kinds`; one DeleteObject has marked
// only when `held`.
Object* lookup(HGDIOBJ handle, uint64_t kinds, bool held) {
    if (handle != 0 && (kinds & kind_bit(handle_kind(handle))) != 0) {
        Table& t = table();
        std::lock_guard<std::mutex> guard(t.lock);
        if (Slot* s = find(t, handle); s && (held || !s->object->delete_pending)) return s->object.get();
    }
    pf_last_error_set(PF_ERROR_INVALID_HANDLE);
    return nullptr;
}

}  // namespace

Object* handle_get(HGDIOBJ handle, uint64_t kinds) { return lookup(handle, kinds, false); }

Object* handle_get_held(HGDIOBJ handle, uint64_t kinds) { return lookup(handle, kinds, true); }

bool handle_delete(HGDIOBJ handle) {
    Table& t = table();
    std::unique_ptr<Object> gone;
    {
        std::lock_guard<std::mutex> guard(t.lock);
        Slot* s = find(t, handle);
        if (!s || s->object->delete_pending) {
            pf_last_error_set(PF_ERROR_INVALID_HANDLE);
            return false;
        }
        if (s->object->stock) return true;
        if (s->object->references > 0) {
            // Windows lets the call succeed and the object live on while a DC
            // holds it; it goes when the DC lets go.
            s->object->delete_pending = true;
            return true;
        }
        gone = release_slot(t, *s, slot_of(handle));
    }
    return true;
}

void handle_ref(HGDIOBJ handle) {
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    if (Slot* s = find(t, handle)) ++s->object->references;
}

void handle_unref(HGDIOBJ handle) {
    Table& t = table();
    std::unique_ptr<Object> gone;
    {
        std::lock_guard<std::mutex> guard(t.lock);
        Slot* s = find(t, handle);
        if (!s) return;
        if (--s->object->references <= 0 && s->object->delete_pending)
            gone = release_slot(t, *s, slot_of(handle));
    }
}

uint32_t handle_count() {
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    return uint32_t(t.slots.size() - t.free.size());
}

}  // namespace kx::gdi
