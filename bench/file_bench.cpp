// File::read_line (on disk and in memory) over 100 MB of mail-like lines
// against std::getline on an ifstream of the same file; File::line_count
// against `wc -l`, both as whole processes (ours is this program started
// again as a tool: start-up, open, count, print), and in this process against
// a plain read loop that finds each line with memchr; a MemoryStream built
// from 60-byte writes against std::string appends; and the recursive folder
// walk of 20,000 files in 100 folders against std::filesystem's recursive
// iterator with a stat of each entry (what `find` does). Each pair runs in
// alternating rounds (bench/paired_rounds.h); the run ends with the ratio
// ours / theirs for each pair (below 1 means ours is faster).

#include "core/streams/kx_stream.h"
#include "files/io/kx_file.h"
#include "files/io/kx_file_info.h"

#include "bench/paired_rounds.h"
#include "bench/process_runs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
using namespace kx;

namespace {

constexpr size_t k_text_size = 100u << 20;

std::string& work_folder()
{
    static std::string folder = [] {
        char tmpl[] = "/tmp/ostrel-filebench-XXXXXX";
        if (!mkdtemp(tmpl))
            std::abort();
        return std::string(tmpl);
    }();
    return folder;
}

const std::string& text_file()
{
    static const std::string path = [] {
        std::string p = work_folder() + "/lines.txt";
        FILE* f = std::fopen(p.c_str(), "wb");
        uint64_t x = 0x9E3779B97F4A7C15ULL;
        std::string line;
        size_t written = 0;
        while (written < k_text_size) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            line.assign(20 + x % 60, 'a' + static_cast<char>(x % 26));
            line += "\r\n";
            std::fwrite(line.data(), 1, line.size(), f);
            written += line.size();
        }
        std::fclose(f);
        return p;
    }();
    return path;
}

const std::string& tree()
{
    static const std::string root = [] {
        std::string r = work_folder() + "/tree";
        mkdir(r.c_str(), 0700);
        for (int d = 0; d < 100; ++d) {
            const std::string sub = r + "/d" + std::to_string(d);
            mkdir(sub.c_str(), 0700);
            for (int i = 0; i < 200; ++i) {
                const std::string name = sub + "/m" + std::to_string(i) + ".eml";
                close(open(name.c_str(), O_CREAT | O_WRONLY, 0600));
            }
        }
        return r;
    }();
    return root;
}

// Every side makes its input before the rounds, so writing the 100 MB
// text is never part of a time.
void read_line_ours(uint32_t extra)
{
    File f;
    if (f.open(text_file().c_str(), FILE_OPEN_EXISTING | FILE_NO_WRITE | FILE_SHARE_READ | extra) != 0)
        std::abort();
    String line;
    int64_t lines = 0;
    for (f.read_line(line); line.length > 0; f.read_line(line))
        ++lines;
    benchmark::DoNotOptimize(lines);
}

void getline_std()
{
    std::ifstream in(text_file(), std::ios::binary);
    std::string line;
    int64_t lines = 0;
    while (std::getline(in, line))
        ++lines;
    benchmark::DoNotOptimize(lines);
}

int line_count_ours(const char* path)
{
    File f;
    if (f.open(path, FILE_OPEN_EXISTING | FILE_NO_WRITE | FILE_SHARE_READ) != 0)
        return -1;
    return f.line_count();
}

void read_memchr()
{
    static char buf[65536];
    const int fd = open(text_file().c_str(), O_RDONLY);
    int64_t lines = 0;
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;)
        for (const char* p = buf; (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(buf + n - p)))); ++p)
            ++lines;
    close(fd);
    benchmark::DoNotOptimize(lines);
}

// Both as whole processes: ours prints its count as wc does.
ProcessRun line_count_process_ours()
{
    return process_run(tool_args({"line-count", text_file()}));
}

ProcessRun line_count_process_wc() { return process_run({"wc", "-l", text_file()}); }

// 50 MB written in pieces of 60 bytes into a MemoryStream that starts empty.
constexpr int k_stream_size = 50 << 20;
constexpr int k_stream_piece = 60;

void stream_grow_ours()
{
    char piece[k_stream_piece];
    std::memset(piece, 'x', sizeof piece);
    MemoryStream m;
    for (int done = 0; done < k_stream_size; done += k_stream_piece)
        if (!m.write(piece, k_stream_piece))
            std::abort();
    benchmark::DoNotOptimize(m.data.data);
}

void stream_grow_std()
{
    char piece[k_stream_piece];
    std::memset(piece, 'x', sizeof piece);
    std::string s;
    for (int done = 0; done < k_stream_size; done += k_stream_piece)
        s.append(piece, k_stream_piece);
    benchmark::DoNotOptimize(s.data());
}

void walk_ours()
{
    const std::string pattern = tree() + "/*.eml";
    Vector<FileInfo> v;
    folder_walk(pattern.c_str(), v, 2 | 0x4000);
    if (v.count != 20000)
        std::abort();
}

void walk_std()
{
    int count = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(tree())) {
        struct stat st;
        lstat(e.path().c_str(), &st);
        if (e.path().extension() == ".eml")
            ++count;
    }
    benchmark::DoNotOptimize(count);
}

std::string peaks_note()
{
    char b[160];
    std::snprintf(b, sizeof b, "line_count process peak memory: ours %ld KiB, wc -l %ld KiB",
                  process_peak_kib(tool_args({"line-count", text_file()})),
                  process_peak_kib({"wc", "-l", text_file()}));
    return b;
}

} // namespace

int main(int argc, char** argv)
{
    if (tool_mode(argc, argv)) {
        // line-count PATH: the count and the name, as wc -l prints them.
        if (argc != 2 || std::strcmp(argv[0], "line-count") != 0)
            return 2;
        const int n = line_count_ours(argv[1]);
        if (n < 0)
            return 1;
        std::printf("%d %s\n", n, argv[1]);
        return 0;
    }
    pair_rounds_parse(argc, argv);
    text_file();
    tree();
    const double text_bytes = static_cast<double>(k_text_size);
    register_pair("read_line on disk / getline", timed([] { read_line_ours(0); }), timed(getline_std), 7, text_bytes);
    register_pair("read_line in memory / getline", timed([] { read_line_ours(FILE_IN_MEMORY); }), timed(getline_std), 7,
                  text_bytes);
    register_pair(
        "line_count / wc -l (processes)",
        [] {
            const ProcessRun r = line_count_process_ours();
            if (!r.ok())
                std::abort();
            return r.seconds;
        },
        [] {
            const ProcessRun r = line_count_process_wc();
            if (!r.ok())
                std::abort();
            return r.seconds;
        },
        21, text_bytes);
    register_pair("line_count / read+memchr (in process)",
                  timed([] { benchmark::DoNotOptimize(line_count_ours(text_file().c_str())); }), timed(read_memchr), 15,
                  text_bytes);
    register_pair("MemoryStream 50 MB / std::string", timed(stream_grow_ours), timed(stream_grow_std), 9);
    register_pair("folder walk / std::filesystem", timed(walk_ours), timed(walk_std), 9);
    pair_note(peaks_note);
    const int rc = run_pairs(argc, argv, "ours / reference");
    std::filesystem::remove_all(work_folder());
    return rc;
}
