// Decodes values from arbitrary bytes: every read must fail or succeed
// cleanly, and whatever decodes must encode again.

#include "core/streams/kx_stream.h"
#include "core/values/kx_var.h"

#include <cstddef>
#include <cstdint>

using namespace kx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MemoryStream in;
    in.data.set(data, static_cast<int>(size));
    for (int i = 0; i < 64; ++i) {
        Var v;
        if (!v.read(in))
            break;
        MemoryStream out;
        v.write(out);
    }
    return 0;
}
