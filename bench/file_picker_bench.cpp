// The file picker's listing of a folder of 100,000 files (read without
// opening any, each row's name, type, size and date texts made, the rows
// sorted by name ignoring case) against GNU `ls -l` listing and sorting
// the same folder into /dev/null, warm cache, in alternating rounds
// (bench/paired_rounds.h). Goal: at most 2x. The second pair puts the
// listing into the window's file table (rows filled and sorted) instead.

#include "bench/paired_rounds.h"

#include "dialogs/kx_file_picker.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numeric>
#include <string>
#include <unistd.h>
#include <vector>

using namespace kx;

namespace {

constexpr int k_files = 100000;
std::string g_root;
size_t g_sink = 0;

void make_folder()
{
    char tmpl[] = "/tmp/kx_file_picker_bench_XXXXXX";
    if (!mkdtemp(tmpl)) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    g_root = tmpl;
    const char* exts[] = {".eml", ".txt", ".msg", ".png", ".pdf", ""};
    for (int i = 0; i < k_files; ++i) {
        const std::string name = g_root + "/File " + std::to_string((i * 7919) % k_files) + exts[i % 6];
        std::ofstream f(name, std::ios::binary);
        f << std::string(size_t(i % 50), 'x');
    }
}

double ours()
{
    return time_of([] {
        std::vector<FilePickEntry> entries;
        if (!file_pick_entries_read(g_root, entries))
            std::abort();
        struct Row {
            std::u16string name, type, size, date;
        };
        std::vector<Row> rows(entries.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            rows[i].name = entries[i].name;
            rows[i].type = file_pick_type_text(entries[i].name);
            rows[i].size = file_pick_size_text(entries[i].size);
            rows[i].date = file_pick_date_text(entries[i].modified, false);
        }
        std::vector<size_t> order(rows.size());
        std::iota(order.begin(), order.end(), size_t(0));
        std::sort(order.begin(), order.end(),
                  [&](size_t a, size_t b) { return file_pick_name_less(rows[a].name, rows[b].name); });
        g_sink += order.size() + rows[order[0]].date.size();
    });
}

// The same listing put into the picker's table, whose rows are then sorted
// by name as the window shows them.
double ours_table()
{
    return time_of([] {
        std::vector<FilePickEntry> entries;
        if (!file_pick_entries_read(g_root, entries))
            std::abort();
        FileTableControl table;
        table.columns_setup(true, false);
        g_sink += size_t(table.rows_fill(entries, false));
    });
}

double reference()
{
    const std::string command = "ls -l '" + g_root + "' > /dev/null";
    return time_of([&] {
        if (std::system(command.c_str()) != 0)
            std::abort();
    });
}

} // namespace

int main(int argc, char** argv)
{
    pair_rounds_parse(argc, argv);
    make_folder();
    register_pair("list and sort 100,000 files vs ls -l", ours, reference, 9);
    register_pair("into the file table, sorted, vs ls -l", ours_table, reference, 5);
    const int rc = run_pairs(argc, argv, "File picker listing, ours / GNU ls -l");
    (void)std::system(("rm -rf '" + g_root + "'").c_str());
    return rc + int(g_sink == 0 ? 0 : 0);
}
