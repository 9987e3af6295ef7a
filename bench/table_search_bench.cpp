// Search Table and the statistics text over a table of 100,000 rows of 10
// columns, against grep -c -i and awk on the same rows as a text file.
//
// The file has ten tab-separated fields per line: names and words in mixed
// case, numbers, dates with times ("2021-03-04 05:06:07"), byte sizes
// ("3.1 KB") and some empty fields. The table holds the same cells, with
// the number columns sorted numerically, the date columns by date and the
// size column by byte size, so that the statistics write totals,
// averages, date ranges, byte sizes and empty-cell counts.
//
// Search: the text stands only in the first cell, which is the current
// one; the walk looks at every other cell first (1,000,000 cells), as a
// search for a missing word does, and finds it last. The reference is
// `grep -c -i` of the same text over the file. Statistics: the whole text
// (slot 242); the reference is awk summing the number and size columns,
// finding the earliest and latest dates and counting the empty fields.
// Ours is timed in this process on a table filled once; theirs as whole
// processes (their start, their reading of 10 MB and their work).
//
// Timed in alternating rounds (bench/paired_rounds.h); ratio ours / theirs.

#include "bench/paired_rounds.h"
#include "bench/process_runs.h"
#include "controls/kx_controls.h"
#include "controls/table/kx_table.h"
#include "window/kx_framework.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace kx {
namespace {

constexpr int k_rows = 100000;
constexpr int k_columns = 10;
const char* const k_needle = "qUiXoTiC";

const std::string& rows_file()
{
    static const std::string path = [] {
        const std::string p = "/tmp/table_search_bench_" + std::to_string(getpid()) + ".tsv";
        std::ofstream f(p, std::ios::binary);
        static const char* const stems[] = {"alpha", "Beta", "gamma", "Delta", "mail", "Note", "zeta", "Receipts"};
        static const char* const words[] = {"invoice", "Meeting", "lunch", "REPORT", "photos", "", "build", "order"};
        static const char* const units[] = {"", " KB", " MB", " GB"};
        uint32_t x = 4711;
        auto next = [&x] {
            x = x * 1103515245u + 12345u;
            return x >> 8;
        };
        char line[400];
        for (int i = 0; i < k_rows; ++i) {
            const uint32_t a = next(), b = next(), c = next(), d = next(), e = next();
            std::snprintf(line, sizeof line,
                          "%s %u\t%s@example.org\t%d\t%04u-%02u-%02u %02u:%02u:%02u\t%.1f%s\t%s %s\t%u\t%s\t"
                          "%04u-%02u-%02u\t%s\n",
                          i == 0 ? k_needle : stems[a % 8], a % 100000, stems[b % 8], int(b % 2000000) - 1000000,
                          1990 + c % 35, 1 + c % 12, 1 + (c >> 4) % 28, d % 24, (d >> 5) % 60, (d >> 11) % 60,
                          double(d % 10000) / 10.0, units[(d >> 3) % 4], words[e % 8], words[(e >> 3) % 8],
                          e % 1000, words[(e >> 6) % 8], 2000 + a % 25, 1 + b % 12, 1 + c % 28,
                          stems[(e >> 9) % 8]);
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

void table_fill(TableControl& t, const std::vector<std::string>& lines)
{
    t.notify_enabled = 0;
    static const char* const titles[] = {"Name", "From", "Amount", "Sent", "Size",
                                         "Subject", "Count", "Tag", "Due", "Folder"};
    static const int32_t methods[] = {TABLE_SORT_TEXT, TABLE_SORT_TEXT,    TABLE_SORT_NUMERIC, TABLE_SORT_DATE,
                                      TABLE_SORT_MEMORY, TABLE_SORT_TEXT, TABLE_SORT_NUMERIC, TABLE_SORT_TEXT,
                                      TABLE_SORT_DATE, TABLE_SORT_TEXT};
    for (int c = 0; c < k_columns; ++c)
        t.column_add(titles[c], 0, 0)->sort_method = methods[c];
    t.rows_append(int(lines.size()), 0x3, 0);
    for (size_t r = 0; r < lines.size(); ++r) {
        const std::string& l = lines[r];
        size_t start = 0;
        for (int c = 0; c < k_columns; ++c) {
            size_t end = l.find('\t', start);
            if (end == std::string::npos)
                end = l.size();
            t.cell_text_set(int(r), c, l.substr(start, end - start).c_str());
            start = end + 1;
        }
    }
}

const char* const k_awk =
    "BEGIN { FS = \"\\t\" }\n"
    "function size(s,  v, u) { v = s + 0; u = tolower(substr(s, index(s, \" \") + 1, 1));\n"
    "  if (index(s, \" \") == 0) return v;\n"
    "  return u == \"k\" ? v * 1024 : u == \"m\" ? v * 1048576 : u == \"g\" ? v * 1073741824 : v }\n"
    "{ a += $3; n += $7; s += size($5);\n"
    "  if (min4 == \"\" || $4 < min4) min4 = $4; if ($4 > max4) max4 = $4;\n"
    "  if (min9 == \"\" || $9 < min9) min9 = $9; if ($9 > max9) max9 = $9;\n"
    "  for (i = 1; i <= 10; i++) if ($i == \"\") e[i]++ }\n"
    "END { printf \"%d %.2f %d %.0f %s %s %s %s\\n\", NR, a, n, s, min4, max4, min9, max9;\n"
    "  for (i = 1; i <= 10; i++) printf \"%d \", e[i]; print \"\" }\n";

} // namespace
} // namespace kx

int main(int argc, char** argv)
{
    using namespace kx;
    pair_rounds_parse(argc, argv);
    const std::string& file = rows_file();
    const std::string awk_path = file + ".awk";
    std::ofstream(awk_path) << k_awk;

    ::setenv("KORVEX_DISPLAY", "headless", 1);
    framework_init();
    controls_register();
    static const std::vector<std::string> lines = lines_read(file.c_str());
    static TableControl table;
    static std::vector<double> fill_time = {time_of([] { table_fill(table, lines); })};
    pair_note_median_ms("the table filled from the lines (once)", fill_time);
    table.table_flags |= 0x8000; // any cell may be current
    table.current_row = 0;
    table.current_column = 0;
    table_search_text() = u"quixotic";

    // The walk must end where grep says the text is: one line, the first.
    const bool found = table.search(false, 0);
    if (!found || table.current_row != 0 || table.current_column != 0) {
        std::fprintf(stderr, "table_search_bench: the search did not come back to the first cell\n");
        return 1;
    }
    String stats;
    table.statistics_text(stats);
    pair_note("statistics text: " + std::to_string(stats.length / 2) + " characters");

    register_pair(
        "Search Table, 1,000,000 cells, hit in the start cell / grep -c -i",
        [] {
            return time_of([] {
                table.current_row = 0;
                table.current_column = 0;
                table.search(false, 0);
            });
        },
        [&file] { return process_seconds({"grep", "-c", "-i", "quixotic", file}); }, 9);
    register_pair(
        "Statistics text, 100,000 rows x 10 columns / awk sums, ranges and empties",
        [] {
            return time_of([] {
                String s;
                table.statistics_text(s);
            });
        },
        [&file, &awk_path] { return process_seconds({"awk", "-f", awk_path, file}); }, 9);

    const int rc = run_pairs(argc, argv, "Table search and statistics: ours / grep and awk time ratio");
    table.close();
    framework_shutdown();
    std::filesystem::remove(file);
    std::filesystem::remove(awk_path);
    return rc;
}
