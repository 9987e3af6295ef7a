// Fuzz target of the CSV reader: the input is read as a CSV stream of the
// kind its byte-order mark gives (the first byte also picks the reading
// flags), every record is split, and the records are written back and read
// again, so the splitter, the cleaner and the writer see whatever the
// reader made of hostile bytes. With one separator, reading whole records
// must give what reading each record's text and splitting it gives, from
// one view of the data and from views of a few bytes.

#include "core/streams/kx_stream.h"
#include "core/containers/kx_vector.h"
#include "files/formats/kx_csv.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace kx;

namespace {

// Bytes handed out through views, or reads of some, of at most `piece`
// bytes.
class PieceReader : public Reader {
public:
    PieceReader(const uint8_t* data, int size, int piece) : data_(data), size_(size), piece_(piece) {}
    bool read(void* buf, int n) override
    {
        if (n < 0 || n > size_ - pos_)
            return false;
        std::memcpy(buf, data_ + pos_, static_cast<size_t>(n));
        pos_ += n;
        return true;
    }
    int read_some(void* buf, int n) override
    {
        n = std::min({n, piece_, size_ - pos_});
        return n > 0 && read(buf, n) ? n : 0;
    }
    bool seek_by(int64_t d) override { return seek_to(pos_ + d); }
    bool seek_to(int64_t p) override
    {
        if (p < 0 || p > size_)
            return false;
        pos_ = static_cast<int>(p);
        return true;
    }
    int64_t tell() override { return pos_; }
    const uint8_t* read_view(int& avail) override
    {
        avail = std::min(piece_, size_ - pos_);
        return avail > 0 ? data_ + pos_ : nullptr;
    }
    void read_consume(int n) override { pos_ += n; }

private:
    const uint8_t* data_;
    int size_;
    int pos_ = 0;
    int piece_;
};

bool same_fields(const Vector<String>& a, const Vector<String>& b)
{
    if (a.count != b.count)
        return false;
    for (int i = 0; i < a.count; ++i) {
        const String& x = *a.at(i);
        const String& y = *b.at(i);
        if (x.length != y.length || (x.length > 0 && std::memcmp(x.data, y.data, static_cast<size_t>(x.length)) != 0))
            return false;
    }
    return true;
}

// Every record of the data read whole from a stream of one view, from
// views of `piece` bytes, and as its text split, in the same places.
void check_records_as_split(const uint8_t* data, int size, int kind, int flags, const char* set, int piece)
{
    MemoryStream whole;
    whole.data.set(data, size);
    PieceReader pieces(data, size, piece);
    MemoryStream lines;
    lines.data.set(data, size);
    Vector<String> a, b, c;
    String line;
    for (int records = 0; records < 100000; ++records) {
        const bool got_a = csv_read_record(whole, a, kind, flags, set);
        const bool got_b = csv_read_record(pieces, b, kind, flags, set);
        const bool got_c = csv_read_line(lines, line, kind, flags, set);
        if (got_c) {
            c.clear();
            csv_tokenize(line, c, set, kind, flags);
        }
        if (got_a != got_b || got_a != got_c || whole.tell() != pieces.tell() || whole.tell() != lines.tell())
            __builtin_trap();
        if (!got_a)
            return;
        if (!same_fields(a, b) || !same_fields(a, c))
            __builtin_trap();
    }
}

} // namespace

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

    const char one[2] = {size > 2 ? static_cast<char>(data[2]) : ',', 0};
    if (one[0] != 0)
        check_records_as_split(data, static_cast<int>(size), kind, flags, one, size > 3 ? 1 + data[3] % 16 : 1);
    check_records_as_split(data, static_cast<int>(size), kind, flags, set, 7);

    // Whole-text forms: the detecting reader and the text-to-UTF-16 helper.
    MemoryStream again;
    again.data.set(data, static_cast<int>(size));
    (void)csv_read_record_detect(again, fields, kind, flags, separator);
    String wide;
    (void)text_to_utf16_with_bom(in.data, wide, 1252);
    return 0;
}
