// Reading and writing 1,000,000 CSV rows (about 60 MB) against a plain
// std::getline / std::ofstream loop on the same file. The baseline splits at
// every comma and joins with commas, quoting nothing: it does less than a
// CSV reader must, so it is the floor to compare with. The run ends with the
// ratio ours / baseline for each pair (below 1 means ours is faster).
//
// Ours reads through a File on disk and through a File loaded into memory
// once, before the timing (loading 60 MB into fresh memory costs page faults
// that would swamp the parsing; it is timed on its own, as "load"); the
// in-memory reading is compared with the same split over an istringstream of
// the same bytes, and with ours from disk. It writes one line per write (the
// library's form),
// the same into a File that holds writes in its buffer, and through a memory
// stream written out at once.

#include "core/streams/kx_stream.h"
#include "core/containers/kx_vector.h"
#include "files/formats/kx_csv.h"
#include "files/io/kx_file.h"

#include "bench/ratio_reporter.h"

#include <cstdio>
#include <cstdlib>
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
void read_records(benchmark::State& state, File& f)
{
    Vector<String> fields;
    int kind = 0;
    char separator = ',';
    long long n = 0, count = 0;
    if (!csv_read_first_record(f, fields, kind, separator))
        state.SkipWithError("no first record");
    const char set[2] = {separator, 0};
    while (csv_read_record(f, fields, kind, 0, set)) {
        ++n;
        count += fields.count;
    }
    benchmark::DoNotOptimize(count);
    if (n + 1 != k_rows)
        state.SkipWithError("wrong row count");
}

void BM_CsvRead(benchmark::State& state)
{
    setup();
    for (auto _ : state) {
        File f;
        if (f.open(g_path.c_str(), FILE_OPEN_EXISTING | FILE_NO_WRITE) != 0)
            state.SkipWithError("open failed");
        read_records(state, f);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * g_bytes);
}

void BM_CsvReadInMemory(benchmark::State& state)
{
    setup();
    File f;
    if (f.open(g_path.c_str(), FILE_OPEN_EXISTING | FILE_NO_WRITE | FILE_IN_MEMORY) != 0)
        state.SkipWithError("open failed");
    // One pass before the timing: the first touch of freshly loaded pages
    // is slow on some machines and belongs to the load, not the parsing.
    read_records(state, f);
    for (auto _ : state) {
        if (!f.seek_to(0))
            state.SkipWithError("seek failed");
        read_records(state, f);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * g_bytes);
}

// The cost left out of BM_CsvReadInMemory: opening the file into memory.
void BM_CsvLoadToMemory(benchmark::State& state)
{
    setup();
    for (auto _ : state) {
        File f;
        if (f.open(g_path.c_str(), FILE_OPEN_EXISTING | FILE_NO_WRITE | FILE_IN_MEMORY) != 0)
            state.SkipWithError("open failed");
        benchmark::DoNotOptimize(f.memory.data.data);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * g_bytes);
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

void BM_GetlineSplitRead(benchmark::State& state)
{
    setup();
    for (auto _ : state) {
        std::ifstream in(g_path, std::ios::binary);
        if (getline_split(in) != k_rows)
            state.SkipWithError("wrong row count");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * g_bytes);
}

// The same split over the bytes held in memory before the timing.
void BM_GetlineSplitInMemory(benchmark::State& state)
{
    setup();
    std::ifstream file(g_path, std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::istringstream in(content);
    for (auto _ : state) {
        in.clear();
        in.seekg(0);
        if (getline_split(in) != k_rows)
            state.SkipWithError("wrong row count");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * g_bytes);
}

void BM_CsvWrite(benchmark::State& state)
{
    setup();
    std::vector<Vector<String>> fields;
    for (const auto& row : g_rows)
        fields.push_back(to_fields(row));
    for (auto _ : state) {
        File f;
        if (f.open(g_out_path.c_str(), FILE_CREATE_ALWAYS | FILE_NO_READ) != 0)
            state.SkipWithError("open failed");
        for (int i = 0; i < k_rows; ++i)
            if (!csv_write_line(f, 0, 0, fields[static_cast<size_t>(i % k_distinct)], ',', "\r\n"))
                state.SkipWithError("write failed");
        if (!f.close())
            state.SkipWithError("close failed");
    }
}

// One line per write into a File that holds writes in its buffer.
void BM_CsvWriteFileBuffer(benchmark::State& state)
{
    setup();
    std::vector<Vector<String>> fields;
    for (const auto& row : g_rows)
        fields.push_back(to_fields(row));
    for (auto _ : state) {
        File f;
        if (f.open(g_out_path.c_str(), FILE_CREATE_ALWAYS | FILE_NO_READ) != 0 || !f.set_write_buffered(true))
            state.SkipWithError("open failed");
        for (int i = 0; i < k_rows; ++i)
            if (!csv_write_line(f, 0, 0, fields[static_cast<size_t>(i % k_distinct)], ',', "\r\n"))
                state.SkipWithError("write failed");
        if (!f.close())
            state.SkipWithError("close failed");
    }
}

void BM_CsvWriteBuffered(benchmark::State& state)
{
    setup();
    std::vector<Vector<String>> fields;
    for (const auto& row : g_rows)
        fields.push_back(to_fields(row));
    for (auto _ : state) {
        File f;
        if (f.open(g_out_path.c_str(), FILE_CREATE_ALWAYS | FILE_NO_READ) != 0)
            state.SkipWithError("open failed");
        MemoryStream buf;
        for (int i = 0; i < k_rows; ++i) {
            if (!csv_write_line(buf, 0, 0, fields[static_cast<size_t>(i % k_distinct)], ',', "\r\n"))
                state.SkipWithError("write failed");
            if (buf.data.length > (1 << 20)) {
                if (!f.write(buf.data.data, buf.data.length))
                    state.SkipWithError("write failed");
                buf.clear();
            }
        }
        if (!f.write(buf.data.data, buf.data.length) || !f.close())
            state.SkipWithError("write failed");
    }
}

void BM_OfstreamJoinWrite(benchmark::State& state)
{
    setup();
    for (auto _ : state) {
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
}

BENCHMARK(BM_CsvRead)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GetlineSplitRead)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CsvReadInMemory)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GetlineSplitInMemory)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CsvLoadToMemory)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CsvWrite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CsvWriteFileBuffer)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CsvWriteBuffered)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OfstreamJoinWrite)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    const int rc = run_benchmarks_with_ratios(
        argc, argv, "1M CSV rows, ours / std::getline split or std::ofstream join:",
        {{"read (File on disk)", "BM_CsvRead/iterations:3", "BM_GetlineSplitRead/iterations:3"},
         {"read (File in memory, istringstream)", "BM_CsvReadInMemory/iterations:3",
          "BM_GetlineSplitInMemory/iterations:3"},
         {"read on disk / read in memory (ours)", "BM_CsvRead/iterations:3", "BM_CsvReadInMemory/iterations:3"},
         {"write (one write per line)", "BM_CsvWrite/iterations:3", "BM_OfstreamJoinWrite/iterations:3"},
         {"write (File with its write buffer)", "BM_CsvWriteFileBuffer/iterations:3", "BM_OfstreamJoinWrite/iterations:3"},
         {"write (through a memory stream)", "BM_CsvWriteBuffered/iterations:3", "BM_OfstreamJoinWrite/iterations:3"}});
    cleanup();
    return rc;
}
