// The search core over 100 MB of mail-like text against the C library
// (memmem, strcasestr), and replace-all of a common word against a
// std::string loop. The run ends with the ratio ours / theirs for each
// pair (below 1 means ours is faster).

#include "core/search/kx_replace.h"
#include "core/search/kx_text_find.h"

#include "bench/paired_rounds.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace kx;

namespace {

constexpr size_t k_text_size = 100u << 20;

// Lines of words from a small vocabulary (xorshift, fixed seed), CR LF
// between lines, and the one occurrence of the needle at the very end.
const std::string& corpus()
{
    static const std::string text = [] {
        static const char* const words[] = {
            "the",     "quick",   "brown",  "fox",     "jumps",   "over",   "lazy",   "dog",
            "The",     "and",     "mail",   "message", "header",  "From:",  "Subject:", "reply",
            "forward", "inbox",   "sent",   "draft",   "attachment", "to", "of",      "in",
            "meeting", "tomorrow", "please", "thanks", "regards", "Re:",    "Fwd:",   "2024",
        };
        std::string s;
        s.reserve(k_text_size + 64);
        uint64_t x = 0x9E3779B97F4A7C15ULL;
        size_t line = 0;
        while (s.size() < k_text_size) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            const char* w = words[x % (sizeof words / sizeof *words)];
            s += w;
            line += std::strlen(w) + 1;
            if (line > 70) {
                s += "\r\n";
                line = 0;
            } else {
                s += ' ';
            }
        }
        s += "zebra mail 42\r\n";
        return s;
    }();
    return text;
}

int text_len() { return static_cast<int>(corpus().size()); }

// --- Finds over the whole text -----------------------------------------

template <class State>
void BM_Plain_Ours(State& state)
{
    const std::string& t = corpus();
    for (auto _ : state)
        benchmark::DoNotOptimize(text_find(t.data(), text_len(), "zebra mail", KX_ALL, 0, 0));
}

template <class State>
void BM_Plain_Libc(State& state)
{
    const std::string& t = corpus();
    for (auto _ : state)
        benchmark::DoNotOptimize(memmem(t.data(), t.size(), "zebra mail", 10));
}

template <class State>
void BM_IgnoreCase_Ours(State& state)
{
    const std::string& t = corpus();
    for (auto _ : state)
        benchmark::DoNotOptimize(text_find(t.data(), text_len(), "ZEBRA Mail", KX_ALL, 0, FIND_IGNORE_CASE));
}

template <class State>
void BM_IgnoreCase_Libc(State& state)
{
    const std::string& t = corpus();
    for (auto _ : state)
        benchmark::DoNotOptimize(strcasestr(t.c_str(), "ZEBRA Mail"));
}

// '?' matches any one character; memmem of the text it matches is the
// floor.
template <class State>
void BM_Question_Ours(State& state)
{
    const std::string& t = corpus();
    for (auto _ : state)
        benchmark::DoNotOptimize(text_find(t.data(), text_len(), "zebra?mail", KX_ALL, 0, FIND_QUESTION_WILD));
}

template <class State>
void BM_Question_Libc(State& state)
{
    const std::string& t = corpus();
    for (auto _ : state)
        benchmark::DoNotOptimize(memmem(t.data(), t.size(), "zebra mail", 10));
}

// '*' pieces whose first piece occurs on nearly every line: every line is
// tried and given up at its line break. memmem of the last piece is the
// floor.
template <class State>
void BM_Star_Ours(State& state)
{
    const std::string& t = corpus();
    for (auto _ : state)
        benchmark::DoNotOptimize(text_find(t.data(), text_len(), "the*mail 42", KX_ALL, 0, FIND_STAR_PIECES));
}

template <class State>
void BM_Star_Libc(State& state)
{
    const std::string& t = corpus();
    for (auto _ : state)
        benchmark::DoNotOptimize(memmem(t.data(), t.size(), "mail 42", 7));
}

// --- Replace-all of a common word --------------------------------------

// "the" (about one word in 32) becomes "those".
template <class State>
void BM_Replace_Ours(State& state)
{
    const std::string& t = corpus();
    for (auto _ : state) {
        state.PauseTiming();
        String s;
        s.set(t.data(), text_len());
        state.ResumeTiming();
        benchmark::DoNotOptimize(s.replace_all("the", "those"));
        benchmark::DoNotOptimize(s.data);
    }
}

template <class State>
void BM_Replace_Std(State& state)
{
    const std::string& t = corpus();
    for (auto _ : state) {
        state.PauseTiming();
        std::string s = t;
        state.ResumeTiming();
        std::string out;
        out.reserve(s.size() + s.size() / 8);
        size_t from = 0;
        for (size_t at; (at = s.find("the", from)) != std::string::npos; from = at + 3) {
            out.append(s, from, at - from);
            out += "those";
        }
        out.append(s, from, std::string::npos);
        s.swap(out);
        benchmark::DoNotOptimize(s.data());
    }
}

// The same length: replaced in place.
template <class State>
void BM_ReplaceSameLength_Ours(State& state)
{
    const std::string& t = corpus();
    for (auto _ : state) {
        state.PauseTiming();
        String s;
        s.set(t.data(), text_len());
        state.ResumeTiming();
        benchmark::DoNotOptimize(s.replace_all("the", "THE"));
        benchmark::DoNotOptimize(s.data);
    }
}

template <class State>
void BM_ReplaceSameLength_Std(State& state)
{
    const std::string& t = corpus();
    for (auto _ : state) {
        state.PauseTiming();
        std::string s = t;
        state.ResumeTiming();
        for (size_t at = 0; (at = s.find("the", at)) != std::string::npos; at += 3)
            s.replace(at, 3, "THE");
        benchmark::DoNotOptimize(s.data());
    }
}


} // namespace

int main(int argc, char** argv)
{
    pair_rounds_parse(argc, argv);
    register_pair("plain find / memmem", state_side(BM_Plain_Ours<RoundState>), state_side(BM_Plain_Libc<RoundState>), 9);
    register_pair("ignore case / strcasestr", state_side(BM_IgnoreCase_Ours<RoundState>),
                  state_side(BM_IgnoreCase_Libc<RoundState>), 9);
    register_pair("'?' find / memmem", state_side(BM_Question_Ours<RoundState>), state_side(BM_Question_Libc<RoundState>),
                  9);
    register_pair("'*' find / memmem", state_side(BM_Star_Ours<RoundState>), state_side(BM_Star_Libc<RoundState>), 9);
    register_pair("replace-all / std::string", state_side(BM_Replace_Ours<RoundState>),
                  state_side(BM_Replace_Std<RoundState>), 9);
    register_pair("same-length replace-all / std::string", state_side(BM_ReplaceSameLength_Ours<RoundState>),
                  state_side(BM_ReplaceSameLength_Std<RoundState>), 9);
    return run_pairs(argc, argv, "ours / theirs time ratio (100 MB)");
}
