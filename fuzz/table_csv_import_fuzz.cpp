// Fuzz target of a table's CSV import from memory: any bytes as the text
// (any byte-order mark, separator, quoting and comment lines), imported
// quietly by title into a table of a text, a UTF-16, a check and a number
// column, with the flag word picked by the first byte. The rows that were
// there stay as they were, the table's paint and notices come back on,
// and every new row has exactly one cell per column.

#include "fuzz/controls_world.h"

#include "controls/table/kx_table.h"
#include "core/streams/kx_stream.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace kx;

namespace {

WindowBase* g_window = nullptr;

void table_make(TableControl& t)
{
    t.column_add("Name", TABLE_COLUMN_MULTI_LINE, 0);
    t.column_add("Wide", TABLE_COLUMN_WIDE, 0);
    t.check_column_add("On", 0, 0);
    t.column_add("Count", 0, 0);
    t.columns[3].kind = TABLE_KIND_NUMBER;
    t.rows_append(1, 0, 0);
    t.cell_text_set(0, 0, "kept");
    t.parent_set(g_window);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_window = fuzz_controls::world_start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 262144)
        return 0;
    // Quiet, no progress, no pumping; by title or as new columns; escapes
    // and the row deletion as the input says.
    const uint32_t flags = TableControl::IMPORT_QUIET | TableControl::IMPORT_NO_PROGRESS |
                           TableControl::IMPORT_NO_PUMP | TableControl::IMPORT_BY_TITLE |
                           ((data[0] & 1) ? TableControl::IMPORT_ESCAPES : 0);
    TableControl t;
    table_make(t);
    t.csv_import_mode = (data[0] & 2) ? 2 : 0;
    MemoryStream m;
    m.write(data + 1, int(size - 1));
    m.seek_to(0);
    t.csv_import(m, int64_t(size - 1), flags, 0, 3);
    std::string s;
    if (t.cell_text_get(s, 0, 0) != "kept" || t.paint_suspended != 0 || t.notify_enabled != 1)
        std::abort();
    for (int r = 0; r < t.row_count(); ++r)
        if (int(t.rows[size_t(r)]->cells.size()) != t.column_count())
            std::abort();
    t.parent_set(nullptr);
    return 0;
}
