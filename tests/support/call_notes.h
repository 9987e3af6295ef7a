#pragma once
// What tests of windows and controls share to follow their calls: a test
// clock the tests move by hand, and a list that the probes' calls are
// written to while a test points g_log at one.

#include <cstdint>
#include <string>
#include <vector>

namespace call_notes {

inline uint32_t g_clock = 1000;
inline uint32_t test_clock() { return g_clock; }

inline std::vector<std::string>* g_log = nullptr;

inline void note(const std::string& s)
{
    if (g_log)
        g_log->push_back(s);
}

} // namespace call_notes
