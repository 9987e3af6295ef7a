// Fuzz target of the external exclusion list's load: the input is written
// to a file of its own and loaded through the file specification (the
// byte-order mark conversion and the address extraction), then loaded
// again as the text already held. Every key of a set that loads must be
// lower-case and must not begin with '!'.

#include "files/io/kx_temp_file.h"
#include "files/ops/kx_file_ops.h"
#include "massmail/massmail_text_lists.h"

#include <cstddef>
#include <cstdint>

using namespace kx;
using namespace ostrel;

namespace {

void check_keys(const HashTable<bool, String>& set)
{
    for (auto* b = set.oldest; b; b = b->next) {
        const String& key = b->key;
        if (key.length > 0 && key.data[0] == '!')
            __builtin_trap();
        for (int i = 0; i < key.length; ++i)
            if (key.data[i] >= 'A' && key.data[i] <= 'Z')
                __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    static const String path = temp_file_name_ext("txt");
    String bytes;
    bytes.set(data, static_cast<int>(size));
    if (file_write_string(path.data, bytes) != 0)
        return 0;

    HashTable<bool, String> set;
    String buffer;
    String error;
    if (address_set_load_guarded(buffer, path, set, &error, nullptr))
        check_keys(set);

    HashTable<bool, String> held;
    String empty_spec;
    if (address_set_load_guarded(bytes, empty_spec, held, &error, nullptr))
        check_keys(held);
    return 0;
}
