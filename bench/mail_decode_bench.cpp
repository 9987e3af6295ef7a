// Decoding 100 MB of Base64 and of quoted-printable text, each pair in
// alternating rounds (bench/paired_rounds.h):
// - in this process: ours in place against GMime 3's basic filters (in 64
//   KB pieces, as a stream filter works) on the same text;
// - python3's binascii (a2b_base64, a2b_qp) on the same text, timed inside
//   python around the decoding call only, so that neither side's start-up
//   counts;
// - a 100 MB file decoded into a file, both sides whole processes: ours is
//   this program started again as a tool (base64_decode_stream or
//   qp_decode_stream from one File to another), against `openssl base64 -d`
//   and `python3 -m quopri -d`; the peak memory of each is printed.
// The run ends with the ratio of our time to the other's (below 1: ours is
// faster).

#include "core/string/kx_string.h"
#include "core/text/kx_transfer.h"
#include "files/io/kx_file.h"
#include "message/kx_transfer_coding.h"

#include "bench/paired_rounds.h"
#include "bench/process_runs.h"

#include <gmime/gmime.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// Ours in place; filling the text is not timed.
double decode_ours(const std::string& text, bool (*decode)(String&, int))
{
    String s;
    s.set(text.data(), static_cast<int>(text.size()));
    return time_of([&] {
        decode(s, KX_ALL);
        benchmark::DoNotOptimize(s.data);
    });
}

void decode_gmime(const std::string& text, GMimeContentEncoding encoding)
{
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

std::string& folder()
{
    static std::string path = [] {
        char tmpl[] = "/tmp/ostrel-decode-XXXXXX";
        if (!mkdtemp(tmpl))
            std::abort();
        return std::string(tmpl);
    }();
    return path;
}

const std::string& text_path(const char* kind)
{
    static std::string b64, qp;
    std::string& path = std::strcmp(kind, "base64") == 0 ? b64 : qp;
    if (path.empty()) {
        path = folder() + "/" + kind + ".txt";
        const std::string& text = std::strcmp(kind, "base64") == 0 ? base64_text() : qp_text();
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0)
            std::abort();
    }
    return path;
}

std::string out_path() { return folder() + "/out.bin"; }

// python3 times only the decoding call.
double decode_python(const char* kind, const char* function)
{
    const std::string cmd = std::string("/usr/bin/python3 -c 'import sys, time, binascii\n"
                                        "d = open(sys.argv[1], \"rb\").read()\n"
                                        "t = time.perf_counter(); binascii.") +
                            function + "(d); print(time.perf_counter() - t)' " + text_path(kind);
    FILE* f = popen(cmd.c_str(), "r");
    double seconds = -1;
    if (!f || std::fscanf(f, "%lf", &seconds) != 1)
        seconds = -1;
    if (f)
        pclose(f);
    if (seconds < 0)
        std::abort();
    return seconds;
}

// The tool of ours: decode-file base64|qp IN OUT.
int decode_file_tool(int argc, char** argv)
{
    if (argc != 4 || std::strcmp(argv[0], "decode-file") != 0)
        return 2;
    File in, out;
    if (in.open(argv[2], FILE_OPEN_EXISTING | FILE_NO_WRITE | FILE_SHARE_READ) != 0 ||
        out.open(argv[3], FILE_CREATE_ALWAYS | FILE_NO_READ) != 0)
        return 1;
    const bool ok = std::strcmp(argv[1], "base64") == 0 ? base64_decode_stream(in, out) : qp_decode_stream(in, out);
    return ok && out.close() ? 0 : 1;
}

std::vector<std::string> ours_args(const char* kind) { return tool_args({"decode-file", kind, text_path(kind), out_path()}); }
std::vector<std::string> openssl_args() { return {"openssl", "base64", "-d", "-in", text_path("base64"), "-out", out_path()}; }
std::vector<std::string> quopri_args() { return {"/usr/bin/python3", "-m", "quopri", "-d", text_path("qp")}; }

double run_or_abort(const std::vector<std::string>& args, const char* out = "/dev/null")
{
    const ProcessRun r = process_run(args, out);
    if (!r.ok())
        std::abort();
    return r.seconds;
}

// Ours must give the bytes the reference gives.
void outputs_agree(const std::vector<std::string>& ours, const std::vector<std::string>& ref, bool ref_to_stdout)
{
    const std::string ref_out = folder() + "/ref.bin";
    run_or_abort(ours);
    if (ref_to_stdout)
        run_or_abort(ref, ref_out.c_str());
    else {
        std::vector<std::string> args = ref;
        args.back() = ref_out;
        run_or_abort(args);
    }
    if (std::system(("cmp -s '" + out_path() + "' '" + ref_out + "'").c_str()) != 0) {
        std::fprintf(stderr, "the decoded files differ\n");
        std::abort();
    }
    unlink(ref_out.c_str());
}

std::string peak_note(const char* what, const std::vector<std::string>& ours, const std::vector<std::string>& ref,
                      const char* ref_name, bool ref_to_stdout)
{
    const std::string ref_out = folder() + "/ref.bin";
    const long mine = process_peak_kib(ours);
    const long theirs = process_peak_kib(ref, ref_to_stdout ? ref_out.c_str() : "/dev/null");
    char b[200];
    std::snprintf(b, sizeof b, "%s, peak memory: ours %ld KiB, %s %ld KiB", what, mine, ref_name, theirs);
    return b;
}

} // namespace

int main(int argc, char** argv)
{
    if (tool_mode(argc, argv))
        return decode_file_tool(argc, argv);
    pair_rounds_parse(argc, argv);
    g_mime_init();
    const double b64_bytes = static_cast<double>(base64_text().size());
    const double qp_bytes = static_cast<double>(qp_text().size());
    register_pair(
        "Base64 in memory / GMime", [] { return decode_ours(base64_text(), base64_decode); },
        timed([] { decode_gmime(base64_text(), GMIME_CONTENT_ENCODING_BASE64); }), 7, b64_bytes);
    register_pair(
        "quoted-printable in memory / GMime", [] { return decode_ours(qp_text(), qp_decode); },
        timed([] { decode_gmime(qp_text(), GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE); }), 7, qp_bytes);
    register_pair(
        "Base64 in memory / python3 binascii", [] { return decode_ours(base64_text(), base64_decode); },
        [] { return decode_python("base64", "a2b_base64"); }, 5, b64_bytes);
    register_pair(
        "quoted-printable in memory / python3 binascii", [] { return decode_ours(qp_text(), qp_decode); },
        [] { return decode_python("qp", "a2b_qp"); }, 5, qp_bytes);
    outputs_agree(ours_args("base64"), openssl_args(), false);
    outputs_agree(ours_args("qp"), quopri_args(), true);
    register_pair(
        "Base64 file / openssl base64 -d (processes)", [] { return run_or_abort(ours_args("base64")); },
        [] { return run_or_abort(openssl_args()); }, 9, b64_bytes);
    register_pair(
        "quoted-printable file / python3 -m quopri -d (processes)", [] { return run_or_abort(ours_args("qp")); },
        [] { return run_or_abort(quopri_args(), (folder() + "/ref.bin").c_str()); }, 7, qp_bytes);
    pair_note([] { return peak_note("Base64 file", ours_args("base64"), openssl_args(), "openssl", false); });
    pair_note([] { return peak_note("quoted-printable file", ours_args("qp"), quopri_args(), "python3 quopri", true); });
    pair_note([] {
        // What the program itself holds (its libraries, start-up), decoding
        // an empty file.
        const std::string empty = folder() + "/empty.txt";
        std::fclose(std::fopen(empty.c_str(), "wb"));
        char b[160];
        std::snprintf(b, sizeof b, "ours decoding an empty file, peak memory: %ld KiB",
                      process_peak_kib(tool_args({"decode-file", "base64", empty, out_path()})));
        return std::string(b);
    });
    const int rc = run_pairs(argc, argv, "Ours / theirs time ratio (decoding 100 MB of encoded text)");
    std::system(("rm -rf '" + folder() + "'").c_str());
    return rc;
}
