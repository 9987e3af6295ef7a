// Search Messages in its fast mode over 20,000 stored messages (about 2 KB
// each, in a mailbox's Inbox and four user folders), the text found in
// none of them so that every file is read, against `grep -F -l -r` over
// the same files. Goal: within 3x of grep.

#include "bench/search_bench_support.h"
#include "client/email_client.h"
#include "client/folder_search.h"
#include "client/folder_stores.h"
#include "client/mailbox.h"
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
constexpr int k_folders = 5;
std::string g_root;

SearchBenchUi g_ui;

void corpus_make()
{
    char dir[] = "/tmp/ostrel-search-bench-XXXXXX";
    Mailbox* box = search_bench_mailbox(dir, g_root);
    for (int f = 1; f < k_folders; ++f) {
        String name = String::from_format("Folder %d", f);
        MailboxControl* made = box->folder_add(name);
        made->folder_set(String::from_cstr((g_root + "/" + std::string(name.data)).c_str()));
    }
    for (int i = 0; i < box->folders.count; ++i)
        std::filesystem::create_directories(box->folders.at(i)->folder_absolute().data);
    (void)box->mailbox_state_set(MAILBOX_IDLE);
    folder_stores_open();
    for (int i = 0; i < k_messages; ++i) {
        MailboxControl* f = i % k_folders == 0 ? box->folders.at(0) : box->folders.at(STOCK_FOLDER_COUNT + i % k_folders - 1);
        String t = search_bench_message(i);
        (void)f->store->message_add(t, 0, nullptr, nullptr, 0);
    }
    (void)search_ui_set(&g_ui);
}

void BM_SearchFastMode(benchmark::State& state)
{
    for (auto _ : state)
        messages_search(0);
    state.counters["messages"] = mailbox_message_count_total();
}

void BM_GrepFixed(benchmark::State& state)
{
    const std::string command = search_bench_grep(g_root);
    for (auto _ : state)
        benchmark::DoNotOptimize(std::system(command.c_str()));
}

BENCHMARK(BM_SearchFastMode)->Unit(benchmark::kMillisecond)->MinTime(2.0);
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
