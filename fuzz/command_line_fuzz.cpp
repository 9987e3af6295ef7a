// Reads arbitrary bytes as the program's command line: the parse never
// reads outside the text, ends with one mode (or one refusal naming a piece
// of the line), and touches no file (the existence test is the fuzzer's:
// every path whose length is odd "exists").

#include "client/command_line.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

using namespace ostrel;

namespace {

bool odd_paths_exist(const char* path) { return (std::strlen(path) & 1) != 0; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    kx::String line;
    line.set(data, int(size));
    const CommandLine got = command_line_parse(line, odd_paths_exist);
    if (got.mode < COMMAND_MODE_NORMAL || got.mode > COMMAND_MODE_ASSOCIATE)
        __builtin_trap();
    if ((got.association_flags & ~0xF) != 0 || (got.association_flags & 1) == 0)
        __builtin_trap();
    if (got.error == CommandLineError::none) {
        if (got.refused.length != 0)
            __builtin_trap();
        // A file to open is one the test said exists.
        if (got.mode == COMMAND_MODE_OPEN && !odd_paths_exist(got.text.data ? got.text.data : ""))
            __builtin_trap();
        if (got.mode != COMMAND_MODE_COMPOSE && got.mode != COMMAND_MODE_OPEN && got.text.length != 0)
            __builtin_trap();
    } else if (got.refused.length > int(size) + 1) {
        // (A quoted section the line leaves open is closed in its token.)
        __builtin_trap();
    }
    return 0;
}
