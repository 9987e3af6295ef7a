#pragma once
// Helpers of the mass-mail engine's tests: texts in and out of String, and
// an operation whose run only counts that it was reached.

#include "massmail/massmail_send_operation.h"

#include <string>

namespace massmail_test {

using namespace ostrel;

inline std::string mm_text(const kx::String& s)
{
    return s.data ? std::string(s.data, static_cast<size_t>(s.length)) : std::string();
}

inline kx::String mm_string(const std::string& s)
{
    kx::String out;
    out.set(s.data(), static_cast<int>(s.size()));
    return out;
}

inline kx::String mm_wide(const std::u16string& s)
{
    kx::String out;
    out.set_w(s.data(), static_cast<int>(s.size()));
    return out;
}

class CountingOperation : public SendOperation {
public:
    int runs = 0;

protected:
    int main_loop() override { return 0; }
    int run_repeated() override
    {
        ++runs;
        return 0;
    }
};

} // namespace massmail_test
