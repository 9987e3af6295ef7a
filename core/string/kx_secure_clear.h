#pragma once
// Clearing texts that held a secret (a password, or a login response built
// from one), so that the bytes do not linger in freed memory or in a core
// file after their use.
//
// Only the buffer the String holds at the moment is cleared: a buffer it
// outgrew earlier was given back to the allocator as it was. Code that
// builds a secret keeps it in one String that is sized once where it can.

#include "core/string/kx_string.h"

namespace kx {

// Overwrites the whole buffer of s (its spare room included) with zeros and
// leaves s empty.
void secure_clear(String& s);

// Clears the Strings it names when it goes out of scope, on every way out
// of a function.
class SecretsCleared {
public:
    explicit SecretsCleared(String& a, String* b = nullptr, String* c = nullptr) : a_(a), b_(b), c_(c) {}
    ~SecretsCleared()
    {
        secure_clear(a_);
        if (b_)
            secure_clear(*b_);
        if (c_)
            secure_clear(*c_);
    }
    SecretsCleared(const SecretsCleared&) = delete;
    SecretsCleared& operator=(const SecretsCleared&) = delete;

private:
    String& a_;
    String* b_;
    String* c_;
};

} // namespace kx
