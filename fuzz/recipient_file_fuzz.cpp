// Fuzz target of the recipient file reader: the input is written to a file
// of its own and read as a mailing reads its recipients, its first byte
// choosing plain lines or a header line with the recipient column "Email":
// the check of the header, then the walk over every record with a message
// taking the merge data. Every recipient handed out has both its forms, and
// the walk always ends.

#include "files/io/kx_temp_file.h"
#include "files/ops/kx_file_ops.h"
#include "massmail/massmail_send_operation.h"

#include <cstddef>
#include <cstdint>

using namespace kx;
using namespace ostrel;

namespace {

class FuzzOperation : public SendOperation {
protected:
    int main_loop() override { return 0; }
    int run_repeated() override { return 0; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    static const String path = temp_file_name_ext("csv");
    String bytes;
    bytes.set(data + 1, static_cast<int>(size - 1));
    if (file_write_string(path.data, bytes) != 0)
        return 0;

    FuzzOperation op;
    op.recipient_files = path;
    if (data[0] & 1)
        op.simple_merge = String::from_cstr("Email");
    if (!op.recipient_files_check())
        return 0;
    op.recipient_files_add(op.recipient_file_names);
    op.recipient_sources_rewind();
    Email message;
    String address, address_w;
    for (size_t n = 0; op.recipient_next(address, address_w, &message); ++n) {
        if ((address.length > 0) != (address_w.length > 0))
            __builtin_trap();
        if (n > size + 1)
            __builtin_trap(); // more recipients than bytes: the walk does not advance
    }
    return 0;
}
