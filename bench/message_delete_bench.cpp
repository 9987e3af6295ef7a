// Deleting 10,000 selected messages of a folder to the Trash (each copied
// into a new Trash file, its source file removed, both summaries files
// written once at the end; the copies synced once before any source goes,
// as a message is never left in one unsynced place), against `cp` of the
// same files into another folder, `sync -f` of that folder's file system
// and `rm` of the sources, run as one shell command. The
// two sides in alternating rounds (bench/paired_rounds.h); the files are
// written anew, untimed, before every round. Goal: at most 2x.

#include "bench/bench_store_world.h"

#include "client/message_delete.h"
#include "tests/support/test_world.h"

#include <cstdlib>
#include <string>

using namespace kx;
using namespace ostrel;

namespace {

constexpr int k_messages = 10000;

std::string g_root;

bench_store::World g_world;

double ours()
{
    MailboxControl& inbox = *g_world.box->folders.at(FOLDER_KIND_INBOX);
    MailboxControl& trash = *g_world.box->folders.at(FOLDER_KIND_TRASH);
    const std::string in_dir = bench_store::folder_of(inbox);
    const std::string trash_dir = bench_store::folder_of(trash);
    bench_store::files_write(in_dir, trash_dir, k_messages);
    (void)inbox.store->folder_refresh(true);
    (void)trash.store->folder_refresh(true);
    trash.store->next_message = 0;
    deletion_history_clear();
    std::vector<int> all(static_cast<size_t>(inbox.store->summaries.count));
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = static_cast<int>(i);
    IndexSelection selection(static_cast<int>(all.size()), all, 0);
    const double seconds = time_of([&] { (void)selected_delete(inbox, selection, REMOVE_TO_TRASH); });
    if (inbox.store->summaries.count != 0 || trash.store->summaries.count != k_messages)
        throw PairSkipped("the delete did not move every message");
    return seconds;
}

double theirs()
{
    const std::string src = g_root + "/ref-src";
    const std::string dst = g_root + "/ref-dst";
    bench_store::files_write(src, dst, k_messages);
    return time_of([&] { bench_store::run("cp -- '" + src + "'/*.eml '" + dst + "'/ && sync -f '" + dst + "' && rm -- '" + src + "'/*.eml"); });
}

} // namespace

int main(int argc, char** argv)
{
    pair_rounds_parse(argc, argv);
    g_root = test_world::temp_folder("ostrel-delete-bench-");
    // The client's own folders lie inside the bench's, never the user's.
    (void)std::system(("mkdir -p '" + g_root + "/config' '" + g_root + "/data'").c_str());
    setenv("XDG_CONFIG_HOME", (g_root + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (g_root + "/data").c_str(), 1);
    bench_store::world_open(g_world, g_root);
    register_pair("Delete 10,000 to the Trash", ours, theirs, 7);
    const int status = run_pairs(argc, argv, "Delete to the Trash / cp + sync + rm time ratio (goal: at most 2)");
    (void)std::system(("rm -rf '" + g_root + "'").c_str());
    return status;
}
