#pragma once
// A fake xdg-open first on PATH while the opener lives, for tests of what
// the program asks the desktop to open. It appends each argument it gets,
// each followed by a zero byte, to a record file, and ends with the status
// in FAKE_OPEN_STATUS (0 when unset). Meanwhile the shell waits for what it
// launches to end, so a call's record is whole when the call returns.

#include "platform/runtime/pf_process.h"
#include "platform/shell/pf_shell.h"
#include "tests/support/file_text.h"
#include "tests/support/test_world.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace test_world {

class FakeOpener {
public:
    // In a new folder "<prefix>XXXXXX"; folder is empty when it could not
    // be made (and nothing was changed).
    explicit FakeOpener(const char* prefix)
    {
        folder = temp_folder(prefix);
        const std::string bin = folder + "/bin";
        if (folder.empty() || mkdir(bin.c_str(), 0700) != 0) {
            folder.clear();
            return;
        }
        record = folder + "/record";
        write_file(bin + "/xdg-open",
                   "#!/bin/sh\nprintf '%s\\0' \"$@\" >> \"$FAKE_OPEN_RECORD\"\nexit \"${FAKE_OPEN_STATUS:-0}\"\n", 0700);
        const char* old = std::getenv("PATH");
        path_.emplace("PATH", bin + ":" + (old ? old : "/usr/bin:/bin"));
        record_env_.emplace("FAKE_OPEN_RECORD", record);
        old_wait_ = kx::pf_shell_launch_wait_set(kx::pf_wait_forever);
    }
    ~FakeOpener()
    {
        if (!folder.empty())
            kx::pf_shell_launch_wait_set(old_wait_);
    }
    FakeOpener(const FakeOpener&) = delete;
    FakeOpener& operator=(const FakeOpener&) = delete;

    // Whether the opener ran since the record was last read.
    bool ran() const { return access(record.c_str(), F_OK) == 0; }

    // The arguments of every call since the record was last read, in
    // order; the record is then cleared.
    std::vector<std::string> recorded()
    {
        std::vector<std::string> args;
        std::ifstream in(record, std::ios::binary);
        for (std::string a; std::getline(in, a, '\0');)
            args.push_back(a);
        unlink(record.c_str());
        return args;
    }

    std::string folder;
    std::string record;

private:
    std::optional<EnvSet> path_;
    std::optional<EnvSet> record_env_;
    uint32_t old_wait_ = 0;
};

} // namespace test_world
