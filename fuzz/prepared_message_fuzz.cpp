// Fuzz target of the ready-made message loader: the input is written as a
// message file of its own and taken by the per-recipient step as a mailing
// takes its prepared messages (its first byte choosing S/MIME stripping):
// the To header read into addresses, the envelope sender, CC and BCC taken,
// the BCC lines removed, the X-DSN mode read. Every outcome is a step
// result, and a built message names at least one recipient.

#include "files/io/kx_temp_file.h"
#include "files/ops/kx_file_ops.h"
#include "massmail/massmail_send_operation.h"

#include <cstddef>
#include <cstdint>

using namespace kx;
using namespace ostrel;

namespace {

class PreparedFuzzOperation : public SendOperation {
public:
    bool handed = false;
    void message_hand_out(Email* email, int) override
    {
        if (!email->has_recipients())
            __builtin_trap();
        handed = true;
    }

protected:
    int main_loop() override { return 0; }
    int run_repeated() override { return 0; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    static const String path = temp_file_name_ext("eml");
    String bytes;
    bytes.set(data + 1, static_cast<int>(size - 1));
    if (file_write_string(path.data, bytes) != 0)
        return 0;

    PreparedFuzzOperation op;
    op.prepared_folder = String::from_cstr("/");
    op.smime = (data[0] & 1) != 0;
    op.prepared_files.add(path);
    const int first = op.next_message();
    if (first != STEP_BUILT && first != STEP_REJECTED && first != STEP_MERGE_ERROR && first != STEP_NO_MORE)
        __builtin_trap();
    if ((first == STEP_BUILT) != op.handed)
        __builtin_trap();
    if (op.next_message() != STEP_NO_MORE)
        __builtin_trap(); // one file, one item
    return 0;
}
