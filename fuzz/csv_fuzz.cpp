// Fuzz target of the CSV reader: the input is read as a CSV stream of the
// kind its byte-order mark gives (the first byte also picks the reading
// flags), every record is split, and the records are written back and read
// again, so the splitter, the cleaner and the writer see whatever the
// reader made of hostile bytes.

#include "core/streams/kx_stream.h"
#include "core/containers/kx_vector.h"
#include "files/formats/kx_csv.h"

#include <cstddef>
#include <cstdint>

using namespace kx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    const int flags = size > 0 ? (data[0] & (CSV_COMMENTS | CSV_BACKSLASH | CSV_KEEP_BLANKS)) : 0;

    // Any result will do: the readers and writers must only survive the
    // input.
    MemoryStream in;
    in.data.set(data, static_cast<int>(size));
    Vector<String> fields;
    int kind = 0;
    char separator = ',';
    (void)csv_read_first_record(in, fields, kind, separator);
    const char set[3] = {separator, size > 1 ? static_cast<char>(data[1] | 1) : ';', 0};

    MemoryStream out;
    String line_end;
    (void)csv_line_end_of(in, kind, line_end);
    int records = 0;
    while (records < 100000 && csv_read_record(in, fields, kind, flags, set)) {
        ++records;
        if (kind == 1)
            csv_fields_to_multibyte(fields, true, 65001);
        (void)csv_write_line(out, kind, flags & CSV_BACKSLASH, fields, separator, line_end.data);
    }
    (void)csv_end_line(out, kind, line_end);

    out.position = 0;
    while (csv_read_record(out, fields, kind, flags, set))
        ;

    // Whole-text forms: the detecting reader and the text-to-UTF-16 helper.
    MemoryStream again;
    again.data.set(data, static_cast<int>(size));
    (void)csv_read_record_detect(again, fields, kind, flags, separator);
    String wide;
    (void)text_to_utf16_with_bom(in.data, wide, 1252);
    return 0;
}
