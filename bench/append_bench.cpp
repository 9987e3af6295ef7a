// Appending, against the standard library on the same work, each pair run
// in alternating rounds (bench/paired_rounds.h); the run ends with the
// ratio ours / std per pair (below 1 means ours is faster).
//
// Single units: one byte at a time into a String (append_bytes of one
// byte) against std::string::push_back, into one long text, into many
// short ones and into a text emptied with clear (its buffer kept, so every
// append finds room: the cost of the append itself); one UTF-16 unit
// (append_char_w) against std::u16string::push_back; one int at a time into
// small Vectors (the lists a message or a dialog builds) against
// std::vector::push_back. A million ints into one Vector, where the growth
// rules differ, is in container_bench.
//
// Lines: a 50 MB text built from short lines, append_line style, against
// std::string. AppendLine_SetLength grows the buffer the plain one-shot
// way, one set_length per line, for comparison with what append_line does.

#include "core/containers/kx_containers.h"
#include "core/string/kx_string.h"

#include "bench/paired_rounds.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace kx;

namespace {

constexpr int k_bytes = 8 * 1000 * 1000;
constexpr int k_units = 4 * 1000 * 1000;
constexpr int k_small_vectors = 20000;
constexpr int k_small_count = 200;
constexpr int k_short_texts = 100000;
constexpr int k_short_length = 80;
constexpr int k_target = 50 * 1000 * 1000;

// The bytes appended, so that the compiler cannot fold the loop.
char byte_at(int i) { return static_cast<char>('a' + (i & 15)); }

void bytes_ours()
{
    String s;
    for (int i = 0; i < k_bytes; ++i) {
        const char c = byte_at(i);
        s.append_bytes(&c, 1);
    }
    benchmark::DoNotOptimize(s.data);
}

void bytes_std()
{
    std::string s;
    for (int i = 0; i < k_bytes; ++i)
        s.push_back(byte_at(i));
    benchmark::DoNotOptimize(s.data());
}

void short_bytes_ours()
{
    int64_t sum = 0;
    for (int k = 0; k < k_short_texts; ++k) {
        String s;
        for (int i = 0; i < k_short_length; ++i) {
            const char c = byte_at(i + k);
            s.append_bytes(&c, 1);
        }
        sum += s.data[k_short_length / 2];
    }
    benchmark::DoNotOptimize(sum);
}

void short_bytes_std()
{
    int64_t sum = 0;
    for (int k = 0; k < k_short_texts; ++k) {
        std::string s;
        for (int i = 0; i < k_short_length; ++i)
            s.push_back(byte_at(i + k));
        sum += s[k_short_length / 2];
    }
    benchmark::DoNotOptimize(sum);
}

// One text, emptied and refilled with 1,000 bytes 8,000 times.
void refill_bytes_ours()
{
    String s;
    int64_t sum = 0;
    for (int k = 0; k < k_bytes / 1000; ++k) {
        s.clear();
        for (int i = 0; i < 1000; ++i) {
            const char c = byte_at(i + k);
            s.append_bytes(&c, 1);
        }
        sum += s.data[k & 511];
    }
    benchmark::DoNotOptimize(sum);
}

void refill_bytes_std()
{
    std::string s;
    int64_t sum = 0;
    for (int k = 0; k < k_bytes / 1000; ++k) {
        s.clear();
        for (int i = 0; i < 1000; ++i)
            s.push_back(byte_at(i + k));
        sum += s[k & 511];
    }
    benchmark::DoNotOptimize(sum);
}

void units_ours()
{
    String s;
    for (int i = 0; i < k_units; ++i)
        s.append_char_w(static_cast<char16_t>(0x400 + (i & 255)));
    benchmark::DoNotOptimize(s.data);
}

void units_std()
{
    std::u16string s;
    for (int i = 0; i < k_units; ++i)
        s.push_back(static_cast<char16_t>(0x400 + (i & 255)));
    benchmark::DoNotOptimize(s.data());
}

void small_vectors_ours()
{
    int64_t sum = 0;
    for (int k = 0; k < k_small_vectors; ++k) {
        Vector<int> v;
        for (int i = 0; i < k_small_count; ++i)
            v.add(i);
        sum += *v.at(v.count - 1);
    }
    benchmark::DoNotOptimize(sum);
}

void small_vectors_std()
{
    int64_t sum = 0;
    for (int k = 0; k < k_small_vectors; ++k) {
        std::vector<int> v;
        for (int i = 0; i < k_small_count; ++i)
            v.push_back(i);
        sum += v.back();
    }
    benchmark::DoNotOptimize(sum);
}

// A few transcript-like lines of 10 to 40 bytes, used in turn.
const std::vector<std::string>& pieces()
{
    static const std::vector<std::string> list = [] {
        std::vector<std::string> v;
        for (int i = 0; i < 64; ++i) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "S: %d OK %.*s", i * 7919, 2 + (i * 13) % 28,
                          "abcdefghijklmnopqrstuvwxyz0123456789");
            v.emplace_back(buf);
        }
        return v;
    }();
    return list;
}

void lines_ours()
{
    const auto& list = pieces();
    String s;
    for (size_t i = 0; s.length < k_target; ++i) {
        const std::string& p = list[i & 63];
        s.append_line_cstr(p.data(), static_cast<int>(p.size()));
    }
    benchmark::DoNotOptimize(s.data);
}

void lines_std()
{
    const auto& list = pieces();
    std::string s;
    for (size_t i = 0; s.size() < k_target; ++i) {
        const std::string& p = list[i & 63];
        s.append(p).append("\r\n", 2);
    }
    benchmark::DoNotOptimize(s.data());
}

void lines_set_length()
{
    const auto& list = pieces();
    String s;
    for (size_t i = 0; s.length < k_target; ++i) {
        const std::string& p = list[i & 63];
        const int n = static_cast<int>(p.size());
        const int at = s.length;
        char* d = s.set_length(at + n + 2);
        std::memcpy(d + at, p.data(), p.size());
        d[at + n] = '\r';
        d[at + n + 1] = '\n';
    }
    benchmark::DoNotOptimize(s.data);
}

void pairs_ours()
{
    const auto& list = pieces();
    String s;
    for (size_t i = 0; s.length < k_target; ++i)
        s.append2_cc(list[i & 63].c_str(), list[(i + 1) & 63].c_str());
    benchmark::DoNotOptimize(s.data);
}

void pairs_std()
{
    const auto& list = pieces();
    std::string s;
    for (size_t i = 0; s.size() < k_target; ++i)
        s.append(list[i & 63]).append(list[(i + 1) & 63]);
    benchmark::DoNotOptimize(s.data());
}

} // namespace

int main(int argc, char** argv)
{
    pair_rounds_parse(argc, argv);
    register_pair("Byte (8M)", timed(bytes_ours), timed(bytes_std), 15);
    register_pair("Byte (100k texts of 80)", timed(short_bytes_ours), timed(short_bytes_std), 15);
    register_pair("Byte (refill 8k x 1000)", timed(refill_bytes_ours), timed(refill_bytes_std), 15);
    register_pair("Unit_w (4M)", timed(units_ours), timed(units_std), 15);
    register_pair("VectorAdd (20k x 200)", timed(small_vectors_ours), timed(small_vectors_std), 15);
    register_pair("AppendLine (50 MB)", timed(lines_ours), timed(lines_std), 7);
    register_pair("AppendLine_SetLength", timed(lines_set_length), timed(lines_std), 7);
    register_pair("Append2 (50 MB)", timed(pairs_ours), timed(pairs_std), 7);
    return run_pairs(argc, argv, "Ours / std time ratio");
}
