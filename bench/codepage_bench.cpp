// Code-page conversion against glibc's iconv on the same text: 100 MB of
// mixed text (English with accented letters, typographic punctuation, the
// euro sign, some Cyrillic, CJK and emoji) from UTF-8 to UTF-16 and on to
// Windows-1252, characters it lacks becoming '?'. Besides the usual table
// the run ends with the ratio of our time to iconv's (below 1: ours is
// faster), for each step and for both together.

#include "core/string/kx_string.h"
#include "core/text/kx_codepage.h"

#include "bench/paired_rounds.h"

#include <cerrno>
#include <iconv.h>
#include <string>
#include <vector>

using namespace kx;

namespace {

constexpr size_t k_text_bytes = 100u * 1000 * 1000;

const std::string& mixed_text()
{
    static const std::string text = [] {
        const char* pieces[] = {
            "The quick brown fox jumps over the lazy dog. ",
            "Caf\xC3\xA9 cr\xC3\xA8me br\xC3\xBBl\xC3\xA9\x65, na\xC3\xAFve fa\xC3\xA7\x61\x64\x65 \xE2\x80\x94 ",
            "\xE2\x80\x9CQuoted\xE2\x80\x9D text costs \xE2\x82\xAC" "12.50\xE2\x80\xA6 ",
            "Subject: Re: meeting on Tuesday at 10:30\r\n",
            "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBC\xD0\xB8\xD1\x80! ",
            "Gr\xC3\xBC\xC3\x9F\x65 aus M\xC3\xBCnchen, \xC3\x85sa och \xC3\x98ystein. ",
            "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3\x83\x88 ",
            "Thanks! \xF0\x9F\x98\x80 See you soon.\r\n",
            "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor. ",
            "\xC2\xA9 2024 \xE2\x80\x93 all rights reserved \xC2\xAE\xE2\x84\xA2\r\n",
        };
        std::string t;
        t.reserve(k_text_bytes + 256);
        unsigned seed = 1;
        while (t.size() < k_text_bytes) {
            seed = seed * 1103515245u + 12345u;
            // English dominates, as in mail.
            const unsigned pick = (seed >> 16) % 16;
            t += pieces[pick < 7 ? (pick < 4 ? 0 : 8) : pick - 6];
        }
        return t;
    }();
    return text;
}

// iconv from one encoding to another, a character the target lacks becoming
// '?' (the same replacement ours makes; iconv itself stops there).
size_t iconv_convert(iconv_t cd, const char* src, size_t n, char* out, size_t room, size_t unit)
{
    char* in = const_cast<char*>(src);
    size_t in_left = n;
    char* o = out;
    size_t o_left = room;
    while (in_left > 0) {
        if (iconv(cd, &in, &in_left, &o, &o_left) != static_cast<size_t>(-1) || errno != EILSEQ)
            break;
        *o++ = '?';
        --o_left;
        // Past the unit, or the pair, that the target lacks.
        const auto u = static_cast<unsigned char>(in[1]);
        const size_t skip = unit == 2 && u >= 0xD8 && u <= 0xDB ? 4 : unit;
        in += skip;
        in_left -= skip;
    }
    return room - o_left;
}

template <class State>
void BM_Utf8ToUtf16_Ours(State& state)
{
    const std::string& text = mixed_text();
    for (auto _ : state) {
        String w;
        multibyte_to_wide(text.data(), static_cast<int>(text.size()), w, CP_UTF8_CODEPAGE);
        benchmark::DoNotOptimize(w.data);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

template <class State>
void BM_Utf8ToUtf16_Iconv(State& state)
{
    const std::string& text = mixed_text();
    iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
    for (auto _ : state) {
        std::vector<char> w(text.size() * 2 + 2);
        const size_t n = iconv_convert(cd, text.data(), text.size(), w.data(), w.size(), 1);
        benchmark::DoNotOptimize(n);
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

const String& wide_text()
{
    static const String w = [] {
        String out;
        const std::string& text = mixed_text();
        multibyte_to_wide(text.data(), static_cast<int>(text.size()), out, CP_UTF8_CODEPAGE);
        return out;
    }();
    return w;
}

template <class State>
void BM_Utf16To1252_Ours(State& state)
{
    const String& w = wide_text();
    for (auto _ : state) {
        String out;
        wide_string_to_multibyte(w, out, CP_WINDOWS_1252, "?", 0);
        benchmark::DoNotOptimize(out.data);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * w.length);
}

template <class State>
void BM_Utf16To1252_Iconv(State& state)
{
    const String& w = wide_text();
    iconv_t cd = iconv_open("CP1252", "UTF-16LE");
    for (auto _ : state) {
        std::vector<char> out(static_cast<size_t>(w.length) / 2 + 16);
        const size_t n = iconv_convert(cd, w.data, static_cast<size_t>(w.length), out.data(), out.size(), 2);
        benchmark::DoNotOptimize(n);
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * w.length);
}

template <class State>
void BM_Utf8To1252_Ours(State& state)
{
    const std::string& text = mixed_text();
    for (auto _ : state) {
        String s;
        multibyte_to_wide(text.data(), static_cast<int>(text.size()), s, CP_UTF8_CODEPAGE);
        wide_string_to_multibyte_in_place(s, CP_WINDOWS_1252, "?", 0);
        benchmark::DoNotOptimize(s.data);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

template <class State>
void BM_Utf8To1252_Iconv(State& state)
{
    const std::string& text = mixed_text();
    iconv_t to_wide = iconv_open("UTF-16LE", "UTF-8");
    iconv_t to_1252 = iconv_open("CP1252", "UTF-16LE");
    for (auto _ : state) {
        std::vector<char> w(text.size() * 2 + 2);
        const size_t units_bytes = iconv_convert(to_wide, text.data(), text.size(), w.data(), w.size(), 1);
        std::vector<char> out(units_bytes / 2 + 16);
        const size_t n = iconv_convert(to_1252, w.data(), units_bytes, out.data(), out.size(), 2);
        benchmark::DoNotOptimize(n);
        iconv(to_wide, nullptr, nullptr, nullptr, nullptr);
        iconv(to_1252, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(to_wide);
    iconv_close(to_1252);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}


} // namespace

int main(int argc, char** argv)
{
    pair_rounds_parse(argc, argv);
    register_pair("UTF-8 -> UTF-16 / iconv", state_side(BM_Utf8ToUtf16_Ours<RoundState>),
                  state_side(BM_Utf8ToUtf16_Iconv<RoundState>), 7);
    register_pair("UTF-16 -> Windows-1252 / iconv", state_side(BM_Utf16To1252_Ours<RoundState>),
                  state_side(BM_Utf16To1252_Iconv<RoundState>), 7);
    register_pair("UTF-8 -> UTF-16 -> Windows-1252 / iconv", state_side(BM_Utf8To1252_Ours<RoundState>),
                  state_side(BM_Utf8To1252_Iconv<RoundState>), 7);
    return run_pairs(argc, argv, "Ours / iconv time ratio (100 MB of mixed text)");
}
