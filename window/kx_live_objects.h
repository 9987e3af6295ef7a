#pragma once
// Which framework objects are alive: device contexts, windows, controls and
// menus.
//
// A window, a control or a menu may be destroyed by the very hook or nested
// message loop its caller runs, so the caller asks afterwards whether the
// object it holds a pointer to still lives. Asking the object itself (its
// stamp word) would read memory that may have been freed and reused; this
// registry answers from outside the object instead. Every object of a kind
// registers its address at construction and leaves at destruction, and
// gets a serial number that no other object of the process ever gets, so a
// LiveRef taken before the call tells a survivor from a new object that
// happens to sit at the same address.
//
// The registry takes a lock of its own: device contexts may be made on any
// thread (a print job's, a measuring one), though windows and controls
// belong to the GUI thread.

#include <cstdint>

namespace kx {

// The kinds of live object, by the stamp word each keeps while alive.
enum LiveKind : uint32_t {
    LIVE_DEVICE_CONTEXT = 0x041AF4C9,
    LIVE_WINDOW = 0xBEEEC001,
    LIVE_CONTROL = 0x4E97C25A,
    LIVE_MENU = 0xE752CA49,
};

// Registers the object and answers its serial (never 0). An address that
// is already registered under the kind is registered again with a new
// serial (its old entry is gone: that object was never unregistered).
uint64_t live_object_add(const void* object, LiveKind kind);
// Forgets the object; nothing when it is not registered.
void live_object_remove(const void* object, LiveKind kind);
// Whether a live object of the kind sits at the address. Never reads the
// object: a freed or foreign pointer answers false.
bool live_object_is(const void* object, LiveKind kind);
// The serial of the object at the address, 0 when none of the kind lives
// there.
uint64_t live_object_serial(const void* object, LiveKind kind);
// How many objects of the kind are alive.
int live_object_count(LiveKind kind);

// A pointer remembered with the serial of the object it pointed to, for a
// caller that must know whether that very object survived a call.
template <class T, LiveKind Kind>
class LiveRef {
public:
    LiveRef() = default;
    explicit LiveRef(T* object) : object_(object), serial_(live_object_serial(object, Kind)) {}

    // The object when it is still the one remembered; null when it died,
    // even when another object now lives at its address.
    T* get() const { return alive() ? object_ : nullptr; }
    bool alive() const { return serial_ != 0 && live_object_serial(object_, Kind) == serial_; }

private:
    T* object_ = nullptr;
    uint64_t serial_ = 0;
};

} // namespace kx
