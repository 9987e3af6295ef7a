// Fuzz target of a table's value text reader: any bytes read as the value
// of a table in value mode 1 (the settings a dialog page keeps). Reading
// never fails hard, and what it read, written again and read into a fresh
// table, gives the same text: a stored value survives a save and a load.

#include "fuzz/controls_world.h"

#include "controls/table/kx_table.h"
#include "core/streams/kx_stream.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace kx;

namespace {

void table_make(TableControl& t, int encoding)
{
    t.value_mode = 1;
    t.value_encoding = encoding;
    t.column_add("Name", TABLE_COLUMN_MULTI_LINE, 0);
    t.column_add("Wide", TABLE_COLUMN_WIDE | TABLE_COLUMN_MULTI_LINE, 0);
    t.check_column_add("On", 0, 0);
    t.column_add("Count", 0, 0);
    t.columns[3].kind = TABLE_KIND_NUMBER;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_controls::world_start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 65536)
        return 0;
    const int encoding = data[0] % 3;
    TableControl t;
    table_make(t, encoding);
    MemoryStream in;
    in.write(data + 1, int(size - 1));
    in.seek_to(0);
    t.value_text_read(in);
    MemoryStream first;
    if (!t.value_text_write(first))
        std::abort();
    TableControl again;
    table_make(again, encoding);
    first.seek_to(0);
    again.value_text_read(first);
    MemoryStream second;
    if (!again.value_text_write(second))
        std::abort();
    if (first.data.length != second.data.length ||
        (first.data.length > 0 && std::memcmp(first.data.data, second.data.data, size_t(first.data.length)) != 0))
        std::abort();
    return 0;
}
