// Decoding 100 MB of Base64 and of quoted-printable text: ours in place,
// GMime 3's basic filters (in 64 KB pieces, as a stream filter works) and
// python3's binascii (a2b_base64, a2b_qp, timed inside python) on the same
// text. The run ends with the ratio of our time to each of the others'
// (below 1: ours is faster).

#include "core/string/kx_string.h"
#include "message/kx_transfer_coding.h"

#include "bench/ratio_reporter.h"

#include <gmime/gmime.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>

using namespace kx;

namespace {

constexpr size_t k_encoded_bytes = 100u * 1000 * 1000;

// Base64 in 72-character lines of random bytes.
const std::string& base64_text()
{
    static const std::string text = [] {
        std::mt19937 rng(1);
        String s;
        char* p = s.set_length(static_cast<int>(k_encoded_bytes / 4 * 3));
        for (int i = 0; i < s.length; ++i)
            p[i] = static_cast<char>(rng());
        base64_encode(s, true);
        return std::string(s.data, static_cast<size_t>(s.length));
    }();
    return text;
}

// Quoted-printable of mail-like text: words, line breaks, accented letters.
const std::string& qp_text()
{
    static const std::string text = [] {
        std::mt19937 rng(2);
        static const char* const words[] = {"the ", "message ", "caf\xE9 ", "na\xEFve ", "a=b ", "long-word-here ",
                                            "\x80uro ", ".dot ", "x\t", "\r\n"};
        std::string plain;
        while (plain.size() < k_encoded_bytes * 7 / 10)
            plain += words[rng() % 10];
        String s;
        s.set(plain.data(), static_cast<int>(plain.size()));
        qp_encode(s);
        return std::string(s.data, static_cast<size_t>(s.length));
    }();
    return text;
}

void decode_ours(benchmark::State& state, const std::string& text, bool (*decode)(String&, int))
{
    String s;
    for (auto _ : state) {
        state.PauseTiming();
        s.set(text.data(), static_cast<int>(text.size()));
        state.ResumeTiming();
        decode(s, KX_ALL);
        benchmark::DoNotOptimize(s.data);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void decode_gmime(benchmark::State& state, const std::string& text, GMimeContentEncoding encoding)
{
    g_mime_init();
    for (auto _ : state) {
        GMimeFilter* filter = g_mime_filter_basic_new(encoding, FALSE);
        size_t total = 0;
        constexpr size_t piece = 64 * 1024;
        for (size_t at = 0; at < text.size(); at += piece) {
            const size_t n = text.size() - at < piece ? text.size() - at : piece;
            char* out = nullptr;
            size_t outlen = 0, outprespace = 0;
            g_mime_filter_filter(filter, const_cast<char*>(text.data() + at), n, 0, &out, &outlen, &outprespace);
            total += outlen;
        }
        char* out = nullptr;
        size_t outlen = 0, outprespace = 0;
        g_mime_filter_complete(filter, nullptr, 0, 0, &out, &outlen, &outprespace);
        total += outlen;
        benchmark::DoNotOptimize(total);
        g_object_unref(filter);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

// python3 reads the text from a file and times only the decoding call.
void decode_python(benchmark::State& state, const std::string& text, const char* function)
{
    char path[] = "/tmp/ostrel-bench-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        state.SkipWithError("cannot write the text");
        return;
    }
    close(fd);
    const std::string cmd = std::string("/usr/bin/python3 -c 'import sys, time, binascii\n"
                                        "d = open(sys.argv[1], \"rb\").read()\n"
                                        "t = time.perf_counter(); binascii.") +
                            function + "(d); print(time.perf_counter() - t)' " + path;
    for (auto _ : state) {
        FILE* f = popen(cmd.c_str(), "r");
        double seconds = -1;
        if (!f || std::fscanf(f, "%lf", &seconds) != 1)
            seconds = -1;
        if (f)
            pclose(f);
        if (seconds < 0) {
            state.SkipWithError("python3 did not run");
            break;
        }
        state.SetIterationTime(seconds);
    }
    unlink(path);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_Base64_Ours(benchmark::State& state) { decode_ours(state, base64_text(), base64_decode); }
void BM_Base64_GMime(benchmark::State& state) { decode_gmime(state, base64_text(), GMIME_CONTENT_ENCODING_BASE64); }
void BM_Base64_Python(benchmark::State& state) { decode_python(state, base64_text(), "a2b_base64"); }
void BM_Qp_Ours(benchmark::State& state) { decode_ours(state, qp_text(), qp_decode); }
void BM_Qp_GMime(benchmark::State& state) { decode_gmime(state, qp_text(), GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE); }
void BM_Qp_Python(benchmark::State& state) { decode_python(state, qp_text(), "a2b_qp"); }

BENCHMARK(BM_Base64_Ours)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Base64_GMime)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Base64_Python)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_Qp_Ours)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Qp_GMime)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Qp_Python)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

} // namespace

int main(int argc, char** argv)
{
    return run_benchmarks_with_ratios(
        argc, argv, "Ours / theirs time ratio (decoding 100 MB of encoded text)",
        {
            {"Base64, ours / GMime", "BM_Base64_Ours/iterations:3", "BM_Base64_GMime/iterations:3"},
            {"Base64, ours / python3 binascii", "BM_Base64_Ours/iterations:3",
             "BM_Base64_Python/iterations:3/manual_time"},
            {"quoted-printable, ours / GMime", "BM_Qp_Ours/iterations:3", "BM_Qp_GMime/iterations:3"},
            {"quoted-printable, ours / python3 binascii", "BM_Qp_Ours/iterations:3",
             "BM_Qp_Python/iterations:3/manual_time"},
        });
}
