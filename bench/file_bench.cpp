// File::read_line (on disk and in memory) over 100 MB of mail-like lines
// against std::getline on an ifstream of the same file, line_count against
// `wc -l` run on the same file (and both against a plain read loop that
// finds each line with memchr), a MemoryStream built from 60-byte writes
// against std::string appends, and the recursive folder walk of 20,000 files in 100
// folders against std::filesystem's recursive iterator with a stat of each
// entry (what `find` does). The run ends with the ratio ours / theirs for
// each pair (below 1 means ours is faster).

#include "core/streams/kx_stream.h"
#include "files/io/kx_file.h"
#include "files/io/kx_file_info.h"

#include "bench/ratio_reporter.h"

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

// Every benchmark makes its input before the timed loop, so writing the
// 100 MB text is never part of a time.
void BM_ReadLine(benchmark::State& state)
{
    const uint32_t extra = static_cast<uint32_t>(state.range(0));
    text_file();
    for (auto _ : state) {
        File f;
        if (f.open(text_file().c_str(), FILE_OPEN_EXISTING | FILE_NO_WRITE | FILE_SHARE_READ | extra) != 0)
            state.SkipWithError("open");
        String line;
        int64_t lines = 0;
        for (f.read_line(line); line.length > 0; f.read_line(line))
            ++lines;
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(k_text_size));
}

void BM_LineCount(benchmark::State& state)
{
    text_file();
    for (auto _ : state) {
        File f;
        if (f.open(text_file().c_str(), FILE_OPEN_EXISTING | FILE_NO_WRITE | FILE_SHARE_READ) != 0)
            state.SkipWithError("open failed");
        benchmark::DoNotOptimize(f.line_count());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(k_text_size));
}

void BM_ReadMemchr(benchmark::State& state)
{
    static char buf[65536];
    text_file();
    for (auto _ : state) {
        const int fd = open(text_file().c_str(), O_RDONLY);
        int64_t lines = 0;
        for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;)
            for (const char* p = buf; (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(buf + n - p)))); ++p)
                ++lines;
        close(fd);
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(k_text_size));
}

void BM_Getline(benchmark::State& state)
{
    text_file();
    for (auto _ : state) {
        std::ifstream in(text_file(), std::ios::binary);
        std::string line;
        int64_t lines = 0;
        while (std::getline(in, line))
            ++lines;
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(k_text_size));
}

void BM_WcL(benchmark::State& state)
{
    const std::string command = "wc -l '" + text_file() + "' > /dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("wc -l failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(k_text_size));
}

// 50 MB written in pieces of 60 bytes into a MemoryStream that starts empty.
constexpr int k_stream_size = 50 << 20;
constexpr int k_stream_piece = 60;

void BM_StreamGrow(benchmark::State& state)
{
    char piece[k_stream_piece];
    std::memset(piece, 'x', sizeof piece);
    for (auto _ : state) {
        MemoryStream m;
        for (int done = 0; done < k_stream_size; done += k_stream_piece)
            if (!m.write(piece, k_stream_piece))
                state.SkipWithError("write failed");
        benchmark::DoNotOptimize(m.data.data);
    }
}

void BM_StdStringGrow(benchmark::State& state)
{
    char piece[k_stream_piece];
    std::memset(piece, 'x', sizeof piece);
    for (auto _ : state) {
        std::string s;
        for (int done = 0; done < k_stream_size; done += k_stream_piece)
            s.append(piece, k_stream_piece);
        benchmark::DoNotOptimize(s.data());
    }
}

void BM_Walk(benchmark::State& state)
{
    const std::string pattern = tree() + "/*.eml";
    for (auto _ : state) {
        Vector<FileInfo> v;
        folder_walk(pattern.c_str(), v, 2 | 0x4000);
        if (v.count != 20000)
            state.SkipWithError("walk count");
    }
}

void BM_StdWalk(benchmark::State& state)
{
    tree();
    for (auto _ : state) {
        int count = 0;
        for (const auto& e : std::filesystem::recursive_directory_iterator(tree())) {
            struct stat st;
            lstat(e.path().c_str(), &st);
            if (e.path().extension() == ".eml")
                ++count;
        }
        benchmark::DoNotOptimize(count);
    }
}

// On disk (through the file's read buffer) and in memory (flag 0x80).
BENCHMARK(BM_ReadLine)->Arg(0)->Arg(FILE_IN_MEMORY)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineCount)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadMemchr)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Getline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WcL)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamGrow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdStringGrow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Walk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdWalk)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter("ours / reference", {
                                                   {"read_line on disk vs getline", "BM_ReadLine/0", "BM_Getline"},
                                                   {"read_line in memory vs getline", "BM_ReadLine/128", "BM_Getline"},
                                                   {"read_line on disk vs read+memchr", "BM_ReadLine/0", "BM_ReadMemchr"},
                                                   {"line_count vs wc -l", "BM_LineCount", "BM_WcL"},
                                                   {"line_count vs read+memchr", "BM_LineCount", "BM_ReadMemchr"},
                                                   {"MemoryStream 50 MB vs std::string", "BM_StreamGrow", "BM_StdStringGrow"},
                                                   {"folder walk vs std::filesystem", "BM_Walk", "BM_StdWalk"},
                                               });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::filesystem::remove_all(work_folder());
    return 0;
}
