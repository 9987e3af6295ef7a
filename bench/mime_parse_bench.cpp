// Parsing the MIME corpus of scripts/mime_corpus.py (generated with its
// large messages into a temporary folder): ours cracks each message with
// CrackedEmail, which decodes every body; GMime 3 builds each message from
// a memory stream and writes every leaf's decoded content to a memory
// stream. Two sets: the small messages (built, broken, python's and the
// Debian sample) and the large ones (multi-megabyte Base64 attachments and
// a long quoted-printable text). The run ends with our time divided by
// GMime's (below 1: ours is faster).

#include "core/string/kx_string.h"
#include "message/kx_cracked_email.h"

#include "bench/paired_rounds.h"

#include <gmime/gmime.h>

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace kx;

namespace {

struct Corpus {
    std::vector<String> small;
    std::vector<String> large;
    int64_t small_bytes = 0;
    int64_t large_bytes = 0;
};

const Corpus& corpus()
{
    static const Corpus c = [] {
        Corpus out;
        char folder[] = "/tmp/ostrel-mime-corpus-XXXXXX";
        if (!mkdtemp(folder))
            return out;
        const std::string command = std::string("/usr/bin/python3 ") + OSTREL_SOURCE_DIR +
                                    "/scripts/mime_corpus.py generate " + folder + " --large";
        if (std::system(command.c_str()) != 0)
            return out;
        DIR* dir = opendir(folder);
        std::vector<std::string> names;
        while (dirent* e = dir ? readdir(dir) : nullptr)
            if (std::string(e->d_name).find(".eml") != std::string::npos)
                names.push_back(e->d_name);
        if (dir)
            closedir(dir);
        for (const std::string& name : names) {
            const std::string path = std::string(folder) + "/" + name;
            std::ifstream f(path, std::ios::binary);
            std::stringstream ss;
            ss << f.rdbuf();
            const std::string bytes = ss.str();
            String s;
            s.set(bytes.data(), static_cast<int>(bytes.size()));
            const bool large = name.rfind("large-", 0) == 0;
            (large ? out.large : out.small).push_back(s);
            (large ? out.large_bytes : out.small_bytes) += static_cast<int64_t>(bytes.size());
            std::remove(path.c_str());
        }
        rmdir(folder);
        return out;
    }();
    return c;
}

template <class State>
void parse_ours(State& state, const std::vector<String>& messages, int64_t bytes)
{
    if (messages.empty()) {
        state.SkipWithError("no corpus: python3 or scripts/mime_corpus.py failed");
        return;
    }
    // A round parses the corpus state.range(0) times (at least once), so
    // that a small corpus is not timed on one cold pass.
    const int64_t passes = state.range(0) > 0 ? state.range(0) : 1;
    for (auto _ : state) {
        int64_t decoded = 0;
        for (int64_t pass = 0; pass < passes; ++pass)
            for (const String& text : messages) {
                CrackedEmail email;
                email.crack(text);
                decoded += email.decoded.length + email.children.count;
            }
        benchmark::DoNotOptimize(decoded);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
}

void decode_leaf(GMimeObject*, GMimeObject* part, gpointer total)
{
    if (!GMIME_IS_PART(part))
        return;
    GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(part));
    if (!content)
        return;
    GMimeStream* out = g_mime_stream_mem_new();
    g_mime_data_wrapper_write_to_stream(content, out);
    *static_cast<int64_t*>(total) += g_mime_stream_length(out);
    g_object_unref(out);
}

template <class State>
void parse_gmime(State& state, const std::vector<String>& messages, int64_t bytes)
{
    if (messages.empty()) {
        state.SkipWithError("no corpus: python3 or scripts/mime_corpus.py failed");
        return;
    }
    g_mime_init();
    // The memory streams are made once, outside the timing, so GMime pays
    // no copy of the text that ours does not.
    std::vector<GMimeStream*> streams;
    for (const String& text : messages)
        streams.push_back(g_mime_stream_mem_new_with_buffer(text.data, static_cast<size_t>(text.length)));
    const int64_t passes = state.range(0) > 0 ? state.range(0) : 1;
    for (auto _ : state) {
        int64_t decoded = 0;
        for (int64_t pass = 0; pass < passes; ++pass)
            for (GMimeStream* stream : streams) {
                g_mime_stream_reset(stream);
                GMimeParser* parser = g_mime_parser_new_with_stream(stream);
                GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
                if (message) {
                    GMimeObject* top = g_mime_message_get_mime_part(message);
                    if (top && GMIME_IS_MULTIPART(top))
                        g_mime_multipart_foreach(GMIME_MULTIPART(top), decode_leaf, &decoded);
                    else if (top)
                        decode_leaf(nullptr, top, &decoded);
                    g_object_unref(message);
                }
                g_object_unref(parser);
            }
        benchmark::DoNotOptimize(decoded);
    }
    for (GMimeStream* stream : streams)
        g_object_unref(stream);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
}

template <class State>
void BM_Small_Ours(State& state) { parse_ours(state, corpus().small, corpus().small_bytes); }
template <class State>
void BM_Small_GMime(State& state) { parse_gmime(state, corpus().small, corpus().small_bytes); }
template <class State>
void BM_Large_Ours(State& state) { parse_ours(state, corpus().large, corpus().large_bytes); }
template <class State>
void BM_Large_GMime(State& state) { parse_gmime(state, corpus().large, corpus().large_bytes); }


} // namespace

int main(int argc, char** argv)
{
    pair_rounds_parse(argc, argv);
    register_pair("small messages (20 passes), ours / GMime", state_side(BM_Small_Ours<RoundState>, {20}),
                  state_side(BM_Small_GMime<RoundState>, {20}), 15);
    register_pair("large messages, ours / GMime", state_side(BM_Large_Ours<RoundState>),
                  state_side(BM_Large_GMime<RoundState>), 9);
    return run_pairs(argc, argv, "Ours / GMime 3 time ratio (parsing the MIME corpus, bodies decoded)");
}
