// Fuzz target of a table's "Paste new rows" and cell trimming: any bytes as
// the clipboard's text, split at line breaks and zero bytes into new rows
// of one column, then each new cell trimmed by flags the input picks. The
// rows that were there stay as they were, every new cell holds a part
// without blanks at either end, and trimming never grows a cell.

#include "fuzz/controls_world.h"

#include "controls/table/kx_table.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace kx;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_controls::world_start();
    TableControl t;
    t.column_add("A", 0, 0);
    t.rows_paste_new_text(0, std::string("x\r\n\0y", 5));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 65536)
        return 0;
    const uint32_t flags = data[0] & 0x1F;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    TableControl t;
    t.column_add("A", 0, 0);
    t.column_add("B", TABLE_COLUMN_MULTI_LINE, 0);
    t.rows_append(1, 0, 0);
    t.cell_text_set(0, 1, "kept");
    if (!t.rows_paste_new_text(1, text))
        std::abort();
    std::string s;
    if (t.cell_text_get(s, 0, 1) != "kept")
        std::abort();
    for (int r = 1; r < t.row_count(); ++r) {
        t.cell_text_get(s, r, 1);
        if (s.empty() || s.front() == ' ' || s.back() == ' ' || s.find('\0') != std::string::npos)
            std::abort();
        const size_t before = s.size();
        const int64_t removed = t.cell_text_trim(r, 1, flags);
        t.cell_text_get(s, r, 1);
        if (removed < 0 || size_t(removed) + s.size() != before)
            std::abort();
    }
    return 0;
}
