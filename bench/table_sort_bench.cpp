// Sorting a table of 100,000 rows by one column, against GNU sort on the
// same column of the same file.
//
// The file has four tab-separated fields per line: a name in mixed case,
// a number, a date and time ("2021-03-04 05:06:07") and a byte size
// ("3.1KB"). Ours reads it into a four-column table, sorts the rows by one
// column with its sort method (0 text ignoring case, 1 number, 2 date and
// time, 5 byte size) and writes the lines in display order; the reference
// is `sort -f`, `sort -n`, `sort -k` (plain order, which is date order for
// these dates) and `sort -h` on that field. Both sides run as whole
// processes (bench/process_runs.h), ours being this program started again
// with --tool, so both pay a process start, the reading and the writing.
//
// Notes give the time of filling the table and the median time of the
// sort alone, in this process, for each method; the orders of methods 0, 1
// and 2 are checked against sort's, line for line, before the rounds.
//
// Timed in alternating rounds (bench/paired_rounds.h); ratio ours / theirs.

#include "bench/paired_rounds.h"
#include "bench/process_runs.h"
#include "controls/kx_controls.h"
#include "controls/table/kx_table.h"
#include "window/kx_framework.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace kx {
namespace {

constexpr int k_rows = 100000;

// 100,000 lines of the four fields, from a fixed seed.
const std::string& rows_file()
{
    static const std::string path = [] {
        const std::string p = "/tmp/table_sort_bench_" + std::to_string(getpid()) + ".tsv";
        std::ofstream f(p, std::ios::binary);
        static const char* const stems[] = {"alpha", "Beta", "gamma", "Delta", "mail", "Note", "zeta", "Receipts"};
        static const char* const units[] = {"", "KB", "MB", "GB"};
        uint32_t x = 12345;
        auto next = [&x] {
            x = x * 1103515245u + 12345u;
            return x >> 8;
        };
        char line[160];
        for (int i = 0; i < k_rows; ++i) {
            const uint32_t a = next(), b = next(), c = next(), d = next();
            std::snprintf(line, sizeof line, "%s %u\t%d\t%04u-%02u-%02u %02u:%02u:%02u\t%.1f%s\n", stems[a % 8],
                          a % 100000, int(b % 2000000) - 1000000, 1990 + c % 35, 1 + c % 12, 1 + (c >> 4) % 28,
                          d % 24, (d >> 5) % 60, (d >> 11) % 60, double(d % 10000) / 10.0, units[(d >> 3) % 4]);
            f << line;
        }
        return p;
    }();
    return path;
}

std::vector<std::string> lines_read(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// A table of the lines' fields, not yet sorted.
void table_fill(TableControl& t, const std::vector<std::string>& lines)
{
    t.notify_enabled = 0;
    for (const char* title : {"Name", "Number", "Date", "Size"})
        t.column_add(title, TABLE_COLUMN_READ_ONLY, 0);
    t.rows_append(int(lines.size()), 0x3, 0);
    for (size_t r = 0; r < lines.size(); ++r) {
        const std::string& l = lines[r];
        size_t start = 0;
        for (int c = 0; c < 4; ++c) {
            size_t end = l.find('\t', start);
            if (end == std::string::npos)
                end = l.size();
            t.cell_text_set(int(r), c, l.substr(start, end - start).c_str());
            start = end + 1;
        }
    }
}

const int k_methods[] = {TABLE_SORT_TEXT, TABLE_SORT_NUMERIC, TABLE_SORT_DATE, TABLE_SORT_MEMORY};

int tool_sort(const char* method_text, const char* path)
{
    const int column = std::atoi(method_text);
    if (column < 0 || column > 3)
        return 2;
    ::setenv("KORVEX_DISPLAY", "headless", 1);
    framework_init();
    controls_register();
    const std::vector<std::string> lines = lines_read(path);
    int rc = 0;
    {
        TableControl t;
        table_fill(t, lines);
        t.columns[size_t(column)].sort_method = k_methods[column];
        t.sort_by(column, true);
        std::string out;
        out.reserve(lines.size() * 48);
        for (int p = 0; p < t.row_count(); ++p) {
            out += lines[size_t(t.display_row_get(p))];
            out += '\n';
        }
        rc = std::fwrite(out.data(), 1, out.size(), stdout) == out.size() ? 0 : 1;
        t.close();
    }
    framework_shutdown();
    return rc;
}

} // namespace
} // namespace kx

int main(int argc, char** argv)
{
    using namespace kx;
    if (tool_mode(argc, argv)) {
        if (argc != 3 || std::strcmp(argv[0], "sort") != 0)
            return 2;
        return tool_sort(argv[1], argv[2]);
    }
    pair_rounds_parse(argc, argv);
    const std::string& file = rows_file();
    struct Pair {
        const char* label;
        const char* column;
        std::vector<std::string> reference;
    };
    static const std::vector<Pair> pairs = {
        {"100,000 rows by text ignoring case (method 0) / sort -f", "0",
         {"sort", "-t", "\t", "-s", "-f", "-k1,1", file}},
        {"100,000 rows by number (method 1) / sort -n", "1", {"sort", "-t", "\t", "-s", "-n", "-k2,2", file}},
        {"100,000 rows by date and time (method 2) / sort -k", "2", {"sort", "-t", "\t", "-s", "-k3,3", file}},
        {"100,000 rows by byte size (method 5) / sort -h", "3", {"sort", "-t", "\t", "-s", "-h", "-k4,4", file}},
    };
    // The same order as the reference, line for line, where both orders
    // are defined alike: ties keep the file's order on both sides (sort -s);
    // the letters fold to one case either way. Byte sizes differ by design
    // (sort -h orders by the unit letter first).
    for (size_t i = 0; i < 3; ++i) {
        const std::string a = file + ".ours", b = file + ".theirs";
        const bool ran = process_run(tool_args({"sort", pairs[i].column, file}), a.c_str()).ok() &&
                         process_run(pairs[i].reference, b.c_str()).ok();
        std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
        const std::string ta((std::istreambuf_iterator<char>(fa)), std::istreambuf_iterator<char>());
        const std::string tb((std::istreambuf_iterator<char>(fb)), std::istreambuf_iterator<char>());
        std::filesystem::remove(a);
        std::filesystem::remove(b);
        if (!ran || ta != tb || ta.empty()) {
            std::fprintf(stderr, "table_sort_bench: %s: the orders differ\n", pairs[i].label);
            std::filesystem::remove(file);
            return 1;
        }
    }
    pair_note("the orders of methods 0, 1 and 2 equal sort's, line for line");
    for (const Pair& p : pairs)
        register_pair(p.label, [&p, &file] { return process_seconds(tool_args({"sort", p.column, file})); },
                      [&p] { return process_seconds(p.reference); }, 9);

    // The sort alone, in this process, on a table filled once.
    ::setenv("KORVEX_DISPLAY", "headless", 1);
    framework_init();
    controls_register();
    static const std::vector<std::string> lines = lines_read(file.c_str());
    static TableControl table;
    static std::vector<double> fill_time = {time_of([] { table_fill(table, lines); })};
    pair_note_median_ms("the table filled from the lines (once)", fill_time, ", the bulk of our process's time");
    static std::vector<double> alone[4];
    static const char* const alone_labels[] = {"sort alone, method 0", "sort alone, method 1", "sort alone, method 2",
                                               "sort alone, method 5"};
    for (int c = 0; c < 4; ++c) {
        table.columns[size_t(c)].sort_method = k_methods[c];
        for (int i = 0; i < 5; ++i)
            alone[c].push_back(time_of([c] {
                table.sort_column = c;
                table.sort_rows_by_column(0);
            }));
        pair_note_median_ms(alone_labels[c], alone[c], " (100,000 rows, keys built and sorted)");
    }

    const int rc = run_pairs(argc, argv, "Table sort: ours / GNU sort time ratio (processes)");
    table.close();
    framework_shutdown();
    std::filesystem::remove(file);
    return rc;
}
