#pragma once
// Runs a save once per write-side operation, with that operation failing:
// the process dies there (stop), only that one fails (once), or the disk is
// full from there on (full). See pf_write_fault_set.

#include "platform/fs/pf_fd.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>

namespace kx {

namespace write_fault {

// reset puts the starting state back, run does the save, check judges what
// it left (given a text naming the failure). The save is first run without
// a failure to count its operations; then every operation from the first to
// one past the last (no failure at all) fails in turn, in each mode.
inline void each_failure(const std::function<void()>& reset, const std::function<void()>& run,
                         const std::function<void(const std::string&)>& check)
{
    reset();
    pf_write_fault_set(-1, 0, PF_FAULT_STOP);
    run();
    const int64_t ops = pf_write_fault_count();
    ASSERT_GT(ops, 0) << "the save wrote nothing";
    const struct {
        PfFaultMode mode;
        int error;
        const char* name;
    } modes[] = {{PF_FAULT_STOP, EIO, "stop"}, {PF_FAULT_ONCE, EIO, "once"}, {PF_FAULT_FULL, ENOSPC, "full"}};
    for (const auto& m : modes)
        for (int64_t k = 0; k <= ops; ++k) {
            const std::string where =
                std::string(m.name) + " at operation " + std::to_string(k) + " of " + std::to_string(ops);
            SCOPED_TRACE(where);
            reset();
            pf_write_fault_set(k, m.error, m.mode);
            run();
            pf_write_fault_clear();
            check(where);
            if (::testing::Test::HasFatalFailure())
                return;
        }
}

// Disarms the fault when a test ends, however it ends.
struct Disarm {
    ~Disarm() { pf_write_fault_clear(); }
};

} // namespace write_fault

} // namespace kx
