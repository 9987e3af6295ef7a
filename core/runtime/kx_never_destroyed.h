#pragma once
// A global object that is never destroyed.
//
// Worker threads may still run while the process exits: nothing can stop
// them from outside and the exit does not wait for them. A global that a
// worker may use (a job queue, a lock, a shared table) therefore must
// outlive every worker, which a static destructor would not let it do.
// NeverDestroyed holds the object in place, constant-initialised when the
// object's constructor allows it (so it works before any constructor
// runs), and leaves it alone at exit: its memory stays reachable, and its
// destructor never runs.

#include <utility>

namespace kx {

template <class T>
class NeverDestroyed {
public:
    template <class... Args>
    constexpr explicit NeverDestroyed(Args&&... args) : value_(std::forward<Args>(args)...)
    {
    }
    // Empty on purpose: the object's own destructor is never called.
    constexpr ~NeverDestroyed() {}
    NeverDestroyed(const NeverDestroyed&) = delete;
    NeverDestroyed& operator=(const NeverDestroyed&) = delete;

    constexpr T& get() { return value_; }
    constexpr const T& get() const { return value_; }
    T* operator->() { return &value_; }
    const T* operator->() const { return &value_; }

private:
    union {
        T value_;
    };
};

} // namespace kx
