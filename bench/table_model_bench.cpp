// The table model at size, without a window: 100,000 rows of 10 text cells
// appended (the rows made in one call, then every cell's text set) and
// every cell read back, against the same 1,000,000 strings built into a
// std::vector of rows of std::string and read back.
//
// Rows are held through pointers, so appending never copies a row already
// there; the figure that shows it is the time per appended row staying flat
// as the table grows (the same pair run for 10,000 rows in the notes).
//
// Timed in alternating rounds (bench/paired_rounds.h); ratio ours / theirs.

#include "bench/paired_rounds.h"
#include "controls/kx_controls.h"
#include "controls/table/kx_table.h"
#include "window/kx_framework.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace kx {
namespace {

constexpr int k_columns = 10;
int64_t g_sink = 0;

std::vector<std::string> texts_make(int rows)
{
    std::vector<std::string> out;
    out.reserve(size_t(rows) * k_columns);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < k_columns; ++c)
            out.push_back("cell " + std::to_string(r) + ":" + std::to_string(c) + " of the message list");
    return out;
}

double ours(const std::vector<std::string>& texts, int rows)
{
    return time_of([&] {
        TableControl t;
        t.notify_enabled = 0;
        for (int c = 0; c < k_columns; ++c)
            t.column_add(("Column " + std::to_string(c)).c_str(), TABLE_COLUMN_READ_ONLY, 0);
        const int first = t.rows_append(rows, 0x3, 0);
        size_t i = 0;
        for (int r = first; r < rows; ++r)
            for (int c = 0; c < k_columns; ++c)
                t.cell_text_set(r, c, texts[i++].c_str());
        std::string s;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < k_columns; ++c)
                g_sink += int64_t(t.cell_text_get(s, r, c).size());
    });
}

double reference(const std::vector<std::string>& texts, int rows)
{
    return time_of([&] {
        std::vector<std::vector<std::string>> table;
        size_t i = 0;
        for (int r = 0; r < rows; ++r) {
            std::vector<std::string> row;
            row.reserve(k_columns);
            for (int c = 0; c < k_columns; ++c)
                row.push_back(texts[i++]);
            table.push_back(std::move(row));
        }
        std::string s;
        for (const auto& row : table)
            for (const std::string& cell : row) {
                s = cell;
                g_sink += int64_t(s.size());
            }
    });
}

} // namespace
} // namespace kx

int main(int argc, char** argv)
{
    using namespace kx;
    pair_rounds_parse(argc, argv);
    ::setenv("KORVEX_DISPLAY", "headless", 1);
    framework_init();
    controls_register();
    static const std::vector<std::string> big = texts_make(100000);
    static const std::vector<std::string> small = texts_make(10000);
    register_pair("100,000 rows x 10 cells appended and read, table vs std::vector",
                  [] { return ours(big, 100000); }, [] { return reference(big, 100000); }, 7);
    register_pair("10,000 rows x 10 cells appended and read, table vs std::vector", [] { return ours(small, 10000); },
                  [] { return reference(small, 10000); }, 7);
    const int code = run_pairs(argc, argv, "Table model");
    std::printf("(checksum %lld)\n", static_cast<long long>(g_sink));
    framework_shutdown();
    return code;
}
