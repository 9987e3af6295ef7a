// "Preview List" of the file-list field over a folder of 10,000 files,
// without line counts (the wildcard resolved, each file's size from its
// directory entry, the report text built) against GNU `du -b -a` listing
// the sizes of the same files into /dev/null, warm cache, in alternating
// rounds (bench/paired_rounds.h). Goal: at most 3x.

#include "bench/paired_rounds.h"

#include "controls/pickers/kx_file_list_edit.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace kx;

namespace {

constexpr int k_files = 10000;
std::string g_root;
size_t g_sink = 0;

void make_folder()
{
    char tmpl[] = "/tmp/kx_file_list_preview_bench_XXXXXX";
    if (!mkdtemp(tmpl)) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    g_root = tmpl;
    for (int i = 0; i < k_files; ++i) {
        std::ofstream f(g_root + "/attachment " + std::to_string(i) + ".txt", std::ios::binary);
        f << std::string(size_t(i % 3000), 'x');
    }
}

double ours()
{
    return time_of([] {
        FileListEditControl f;
        f.base_folder_set(g_root.c_str());
        f.text_set("*.txt");
        std::vector<std::u16string> list;
        std::u16string warnings;
        uint64_t total = 0;
        f.resolve(list, warnings, &total);
        const std::vector<int64_t> sizes = file_list_sizes(list);
        std::vector<FileListReportItem> items;
        items.reserve(list.size());
        for (size_t i = 0; i < list.size(); ++i) {
            FileListReportItem item;
            item.path = list[i];
            item.size = sizes[i];
            items.push_back(std::move(item));
        }
        g_sink += file_list_report(warnings, items, int64_t(total), false).size();
    });
}

double reference()
{
    const std::string command = "du -b -a '" + g_root + "' > /dev/null";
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
    register_pair("preview 10,000 files vs du -b -a", ours, reference, 9);
    const int rc = run_pairs(argc, argv, "File-list preview, ours / GNU du -b");
    (void)std::system(("rm -rf '" + g_root + "'").c_str());
    return rc + int(g_sink == 0 ? 0 : 0);
}
