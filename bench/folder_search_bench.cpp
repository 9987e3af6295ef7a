// The search within one folder in its fast mode over 20,000 stored
// messages (about 2 KB each, in one Inbox), with the read-ahead worker, the
// text found in none of them so that every file is read, against
// `grep -F -l -r` over the same files. Goal: within 3x of grep.

#include "bench/search_bench_support.h"
#include "client/email_client.h"
#include "client/folder_search.h"
#include "client/folder_stores.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/message_save.h"
#include "client/store/message_store.h"
#include "controls/edit/kx_search_options.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace kx;
using namespace ostrel;

namespace {

constexpr int k_messages = 20000;
std::string g_root;
MailboxControl* g_inbox = nullptr;

SearchBenchUi g_ui;

void corpus_make()
{
    char dir[] = "/tmp/ostrel-folder-search-bench-XXXXXX";
    Mailbox* box = search_bench_mailbox(dir, g_root);
    folder_stores_open();
    g_inbox = box->folders.at(FOLDER_KIND_INBOX);
    for (int i = 0; i < k_messages; ++i) {
        String t = search_bench_message(i);
        (void)g_inbox->store->message_add(t, 0, nullptr, nullptr, 0);
    }
}

void BM_FolderSearchFastMode(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(folder_search(*g_inbox, false, false, g_ui));
    state.counters["messages"] = g_inbox->message_count();
}

void BM_GrepFixed(benchmark::State& state)
{
    const std::string command = search_bench_grep(g_root);
    for (auto _ : state)
        benchmark::DoNotOptimize(std::system(command.c_str()));
}

BENCHMARK(BM_FolderSearchFastMode)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_GrepFixed)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    corpus_make();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(g_root);
    return 0;
}
