// Reading and writing 1,000,000 CSV rows (about 60 MB) against a plain
// std::getline / std::ofstream loop on the same file. The baseline splits at
// every comma and joins with commas, quoting nothing: it does less than a
// CSV reader must, so it is the floor to compare with. The run ends with the
// ratio ours / baseline for each pair (below 1 means ours is faster).
//
// Ours reads through a File on disk and through a File loaded into memory
// once, before the timing (loading 60 MB into fresh memory costs page faults
// that would swamp the parsing; it is timed on its own, as "load"); the
// in-memory reading is compared with a plain split of the same bytes in
// memory (memchr to each line end and comma, fields copied into reused
// std::strings) and with the same split over an istringstream. It writes
// one line per write (the library's form), the same into a File that holds
// writes in its buffer, and through a memory stream written out at once. Each pair runs in alternating rounds
// (bench/paired_rounds.h); the speeds of both sides are printed from their
// medians, so that the machine's load shows in the reference's.

#include "core/streams/kx_stream.h"
#include "core/containers/kx_vector.h"
#include "files/formats/kx_csv.h"
#include "files/io/kx_file.h"

#include "bench/paired_rounds.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace kx;

namespace {

constexpr int k_rows = 1000000;
constexpr int k_distinct = 1000; // rows written are these, over and over

std::string g_path;     // the file read
std::string g_out_path; // the file written
std::vector<std::vector<std::string>> g_rows;
long long g_bytes = 0;  // the size of the file read

const char* const k_words[] = {"alpha", "Bravo", "Charlie", "delta", "echo", "M\xFCller", "Stra\xDF" "e", "x"};

void make_rows()
{
    unsigned seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7fff;
    };
    for (int i = 0; i < k_distinct; ++i) {
        std::vector<std::string> row;
        row.push_back(std::string(k_words[next() % 8]) + " " + k_words[next() % 8]);
        row.push_back(std::string(k_words[next() % 8]) + "@example.org");
        row.push_back(std::to_string(next() * 37));
        switch (next() % 10) {
        case 0:
            row.push_back(std::string(k_words[next() % 8]) + ", " + k_words[next() % 8]);
            break;
        case 1:
            row.push_back(std::string("say \"") + k_words[next() % 8] + "\"");
            break;
        default:
            row.push_back(k_words[next() % 8]);
        }
        row.push_back("");
        row.push_back(std::string(k_words[next() % 8]) + " street " + std::to_string(next() % 100));
        g_rows.push_back(row);
    }
}

Vector<String> to_fields(const std::vector<std::string>& row)
{
    Vector<String> v;
    for (const std::string& f : row)
        v.add_new()->set(f.data(), static_cast<int>(f.size()));
    return v;
}

void setup()
{
    if (!g_path.empty())
        return;
    make_rows();
    char dir[] = "/tmp/csv_bench_XXXXXX";
    if (!mkdtemp(dir))
        std::abort();
    g_path = std::string(dir) + "/rows.csv";
    g_out_path = std::string(dir) + "/out.csv";
    MemoryStream all;
    all.data.reserve(80 << 20);
    std::vector<Vector<String>> fields;
    for (const auto& row : g_rows)
        fields.push_back(to_fields(row));
    for (int i = 0; i < k_rows; ++i)
        if (!csv_write_line(all, 0, 0, fields[static_cast<size_t>(i % k_distinct)], ',', "\r\n"))
            std::abort();
    std::ofstream out(g_path, std::ios::binary);
    out.write(all.data.data, all.data.length);
    g_bytes = all.data.length;
}

void cleanup()
{
    if (g_path.empty())
        return;
    std::remove(g_path.c_str());
    std::remove(g_out_path.c_str());
    rmdir(g_path.substr(0, g_path.rfind('/')).c_str());
}

// Reads every record as the usual caller does: the first one with its
// kind and separator, then the rest with them.
void read_records(File& f)
{
    Vector<String> fields;
    int kind = 0;
    char separator = ',';
    long long n = 0, count = 0;
    if (!csv_read_first_record(f, fields, kind, separator))
        std::abort();
    const char set[2] = {separator, 0};
    while (csv_read_record(f, fields, kind, 0, set)) {
        ++n;
        count += fields.count;
    }
    benchmark::DoNotOptimize(count);
    if (n + 1 != k_rows)
        std::abort();
}

void read_on_disk()
{
    File f;
    if (f.open(g_path.c_str(), FILE_OPEN_EXISTING | FILE_NO_WRITE | FILE_SHARE_READ) != 0)
        std::abort();
    read_records(f);
}

// Lines with their CR dropped, split at every comma.
long long getline_split(std::istream& in)
{
    std::string line;
    std::vector<std::string> fields;
    long long n = 0, count = 0;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        fields.clear();
        size_t start = 0;
        for (;;) {
            const size_t comma = line.find(',', start);
            fields.emplace_back(line, start, comma == std::string::npos ? std::string::npos : comma - start);
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
        ++n;
        count += static_cast<long long>(fields.size());
    }
    benchmark::DoNotOptimize(count);
    return n;
}

void getline_on_disk()
{
    std::ifstream in(g_path, std::ios::binary);
    if (getline_split(in) != k_rows)
        std::abort();
}

// The file in memory, loaded once before the rounds: loading 60 MB into
// fresh memory costs page faults that would swamp the parsing; it is timed
// on its own ("load").
File g_in_memory;
std::string g_content;

void read_in_memory()
{
    if (!g_in_memory.seek_to(0))
        std::abort();
    read_records(g_in_memory);
}

void getline_in_memory()
{
    std::istringstream in(g_content);
    if (getline_split(in) != k_rows)
        std::abort();
}

// The plainest split of the same bytes in memory: memchr to each line end,
// the CR dropped, memchr to each comma, every field copied into a reused
// std::string. No quotes, no trimming: the floor for a reader of the bytes
// in memory.
void plain_split_in_memory()
{
    const char* p = g_content.data();
    const char* const end = p + g_content.size();
    std::vector<std::string> fields;
    long long n = 0, count = 0;
    while (p < end) {
        const char* eol = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        if (!eol)
            eol = end;
        const char* line_end = eol > p && eol[-1] == '\r' ? eol - 1 : eol;
        size_t k = 0;
        for (;;) {
            const char* comma = static_cast<const char*>(std::memchr(p, ',', static_cast<size_t>(line_end - p)));
            const char* field_end = comma ? comma : line_end;
            if (k < fields.size())
                fields[k].assign(p, static_cast<size_t>(field_end - p));
            else
                fields.emplace_back(p, static_cast<size_t>(field_end - p));
            ++k;
            if (!comma)
                break;
            p = comma + 1;
        }
        fields.resize(k);
        ++n;
        count += static_cast<long long>(k);
        p = eol + 1;
    }
    benchmark::DoNotOptimize(count);
    if (n != k_rows)
        std::abort();
}

void load_to_memory()
{
    File f;
    if (f.open(g_path.c_str(), FILE_OPEN_EXISTING | FILE_NO_WRITE | FILE_SHARE_READ | FILE_IN_MEMORY) != 0)
        std::abort();
    benchmark::DoNotOptimize(f.memory.data.data);
}

// The same with the C library: the whole file read into fresh memory.
void read_plain()
{
    const int fd = open(g_path.c_str(), O_RDONLY);
    std::string buf(static_cast<size_t>(g_bytes), '\0');
    long long total = 0;
    for (ssize_t n; total < g_bytes && (n = read(fd, buf.data() + total, buf.size() - static_cast<size_t>(total))) > 0;)
        total += n;
    close(fd);
    benchmark::DoNotOptimize(buf.data());
}

std::vector<Vector<String>>& field_rows()
{
    static std::vector<Vector<String>> fields = [] {
        std::vector<Vector<String>> v;
        for (const auto& row : g_rows)
            v.push_back(to_fields(row));
        return v;
    }();
    return fields;
}

// One write per line, or into the File's own buffer.
void write_lines(bool buffered)
{
    File f;
    if (f.open(g_out_path.c_str(), FILE_CREATE_ALWAYS | FILE_NO_READ) != 0 || (buffered && !f.set_write_buffered(true)))
        std::abort();
    for (int i = 0; i < k_rows; ++i)
        if (!csv_write_line(f, 0, 0, field_rows()[static_cast<size_t>(i % k_distinct)], ',', "\r\n"))
            std::abort();
    if (!f.close())
        std::abort();
}

void write_through_stream()
{
    File f;
    if (f.open(g_out_path.c_str(), FILE_CREATE_ALWAYS | FILE_NO_READ) != 0)
        std::abort();
    MemoryStream buf;
    for (int i = 0; i < k_rows; ++i) {
        if (!csv_write_line(buf, 0, 0, field_rows()[static_cast<size_t>(i % k_distinct)], ',', "\r\n"))
            std::abort();
        if (buf.data.length > (1 << 20)) {
            if (!f.write(buf.data.data, buf.data.length))
                std::abort();
            buf.clear();
        }
    }
    if (!f.write(buf.data.data, buf.data.length) || !f.close())
        std::abort();
}

void ofstream_join()
{
    std::ofstream out(g_out_path, std::ios::binary | std::ios::trunc);
    for (int i = 0; i < k_rows; ++i) {
        const auto& row = g_rows[static_cast<size_t>(i % k_distinct)];
        for (size_t k = 0; k < row.size(); ++k) {
            if (k)
                out.put(',');
            out << row[k];
        }
        out << "\r\n";
    }
}

} // namespace

int main(int argc, char** argv)
{
    pair_rounds_parse(argc, argv);
    setup();
    if (g_in_memory.open(g_path.c_str(), FILE_OPEN_EXISTING | FILE_NO_WRITE | FILE_SHARE_READ | FILE_IN_MEMORY) != 0)
        std::abort();
    g_content.assign(g_in_memory.memory.data.data, static_cast<size_t>(g_in_memory.memory.data.length));
    const double bytes = static_cast<double>(g_bytes);
    register_pair("read, File in memory / plain split in memory", timed(read_in_memory), timed(plain_split_in_memory),
                  11, bytes);
    register_pair("read, File in memory / istringstream split", timed(read_in_memory), timed(getline_in_memory), 11,
                  bytes);
    register_pair("read, File on disk / ifstream split", timed(read_on_disk), timed(getline_on_disk), 7, bytes);
    register_pair("load into memory / read() into a new string", timed(load_to_memory), timed(read_plain), 7, bytes);
    register_pair("write, one write a line / ofstream join", timed([] { write_lines(false); }), timed(ofstream_join), 5,
                  bytes);
    register_pair("write, File buffer / ofstream join", timed([] { write_lines(true); }), timed(ofstream_join), 5,
                  bytes);
    register_pair("write, memory stream / ofstream join", timed(write_through_stream), timed(ofstream_join), 5, bytes);
    const int rc = run_pairs(argc, argv, "1M CSV rows, ours / std::getline split or std::ofstream join");
    (void)g_in_memory.close();
    cleanup();
    return rc;
}
