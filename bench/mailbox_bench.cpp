// A mailbox's settings file and its encrypted message files against
// standard tools doing the same work.
//
// - UIDs: a mailbox.dat whose UID table holds 100,000 (UID, first
//   downloaded) pairs is saved and loaded back. Ours saves the mailbox
//   (a new record store, written whole and put in place with fsync and an
//   atomic rename) and loads it into a fresh mailbox. python3 pickles a
//   dict of the same pairs (str to datetime) the same safe way (a new
//   file, fsync, rename, fsync of the folder) and unpickles it. Building
//   the table is outside both timings; python times its own rounds, so its
//   start-up is left out as ours is.
// - Reading: 1,000 message files of the second method (AES-256-GCM under
//   the mailbox's key, 2-60 KB each) read and decrypted through
//   message_file_read, by this program started again as a tool, against
//   one `openssl enc -d -aes-256-ctr` over the same bytes in one file: both
//   pay a process start, and openssl reads one file where ours opens a
//   thousand, derives the key and checks every tag.
//
// Goals: the UID pair at most 3x pickle, the reading pair at most 1.5x
// openssl.

#include "bench/paired_rounds.h"
#include "bench/process_runs.h"

#include "client/data_folder.h"
#include "client/mailbox.h"
#include "client/user_key.h"
#include "files/paths/kx_narrow_path.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

using namespace kx;
using namespace ostrel;

namespace {

constexpr int k_uids = 100000;
constexpr int k_files = 1000;
constexpr uint32_t k_ek = 0x5EED1234;

std::string g_root;

const char* const k_pickle_script = R"PY(
import datetime, os, pickle, sys, time
pairs, path, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
table = {}
for line in open(pairs, encoding='latin-1'):
    uid, when = line.rstrip('\n').split('\t')
    table[uid] = datetime.datetime.fromisoformat(when)
start = time.perf_counter()
for _ in range(rounds):
    tmp = path + '.tmp'
    with open(tmp, 'wb') as f:
        pickle.dump(table, f, protocol=pickle.HIGHEST_PROTOCOL)
        f.flush()
        os.fsync(f.fileno())
    os.replace(tmp, path)
    folder = os.open(os.path.dirname(path), os.O_RDONLY)
    os.fsync(folder)
    os.close(folder)
    with open(path, 'rb') as f:
        back = pickle.load(f)
    assert len(back) == len(table)
print((time.perf_counter() - start) / rounds)
)PY";

std::string uid_of(int i) { return "1" + std::to_string(1000000000 + i) + ".M" + std::to_string(i * 7919 % 100003); }

void setup()
{
    namespace fs = std::filesystem;
    char tmpl[] = "/tmp/mailbox-bench-XXXXXX";
    g_root = mkdtemp(tmpl);
    for (const char* d : {"/config", "/data", "/uids", "/python", "/files"})
        fs::create_directories(g_root + d);
    // The user's key and the client's folders live in the bench's folder;
    // the tool processes inherit the same places.
    setenv("XDG_CONFIG_HOME", (g_root + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (g_root + "/data").c_str(), 1);
    client_data_folder_forget();
    client_user_key_forget();

    std::ofstream pairs(g_root + "/python/pairs");
    for (int i = 0; i < k_uids; ++i) {
        char when[32];
        std::snprintf(when, sizeof when, "20%02d-%02d-%02d %02d:%02d:%02d", 10 + i % 15, 1 + i % 12, 1 + i % 28,
                      i % 24, i % 60, (i * 7) % 60);
        pairs << uid_of(i) << '\t' << when << '\n';
    }
    pairs.close();
    std::ofstream(g_root + "/python/bench.py") << k_pickle_script;

    // The message files, and the same plain bytes as openssl's one file.
    Mailbox m;
    m.ek = k_ek;
    std::mt19937 rng(5);
    std::string all;
    for (int i = 0; i < k_files; ++i) {
        std::string text = "From: a" + std::to_string(i) + "@example.test\r\nSubject: message " +
                           std::to_string(i) + "\r\n\r\n";
        const size_t size = 2000 + rng() % 58000;
        while (text.size() < size)
            text += "The quick brown fox jumps over the lazy dog " + std::to_string(rng()) + "\r\n";
        all += text;
        String s;
        s.set(text.data(), static_cast<int>(text.size()));
        if (!m.message_text_encrypt(s))
            std::abort();
        char name[32];
        std::snprintf(name, sizeof name, "/files/EM%06d.eml", i);
        std::ofstream(g_root + name, std::ios::binary).write(s.data, s.length);
    }
    std::ofstream(g_root + "/plain", std::ios::binary) << all;
    const std::string key = std::string(64, '3');
    const std::string iv = std::string(32, '7');
    if (!process_run({"openssl", "enc", "-e", "-aes-256-ctr", "-K", key, "-iv", iv, "-in", g_root + "/plain", "-out",
                      g_root + "/all.enc"})
             .ok())
        std::abort();
}

void uid_table_fill(Mailbox& m)
{
    m.uid_table.init(hash_chains_for(k_uids));
    std::ifstream pairs(g_root + "/python/pairs");
    std::string line;
    while (std::getline(pairs, line)) {
        const size_t tab = line.find('\t');
        DateTime when;
        int y, mo, d, h, mi, s;
        if (tab == std::string::npos ||
            std::sscanf(line.c_str() + tab + 1, "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) != 6)
            std::abort();
        when.date.set(y, mo, d);
        when.time.hour = h;
        when.time.minute = mi;
        when.time.second = s;
        String uid;
        uid.set(line.data(), static_cast<int>(tab));
        m.uid_table.set(uid, when);
    }
}

template <class State>
void BM_OursUids(State& state)
{
    Mailbox m;
    m.name.set("Bench", KX_ALL);
    m.folder_set(String::from_cstr((g_root + "/uids").c_str()));
    m.stock_folders_add();
    m.delete_from_server = 0; // the UIDs stay on the server: the table is kept
    uid_table_fill(m);
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(g_root + "/uids/mailbox.dat");
        state.ResumeTiming();
        m.mailbox_settings_exchange(false, MAILBOX_SAVE_NO_BOX);
        Mailbox back;
        back.name = m.name;
        back.folder = m.folder;
        back.stock_folders_add();
        if (back.mailbox_settings_exchange(true, 0) || back.uid_table.count != k_uids)
            state.SkipWithError("the table did not load back");
    }
}

template <class State>
void BM_PickleUids(State& state)
{
    for (auto _ : state) {
        const std::string command = "/usr/bin/python3 '" + g_root + "/python/bench.py' '" + g_root +
                                    "/python/pairs' '" + g_root + "/python/table.pickle' 1";
        FILE* p = popen(command.c_str(), "r");
        char line[64] = {};
        const bool ok = p && std::fgets(line, sizeof line, p) != nullptr;
        if (p)
            pclose(p);
        if (!ok)
            state.SkipWithError("python3 failed");
        state.SetIterationTime(std::atof(line));
    }
}

double ours_read()
{
    const ProcessRun r = process_run(tool_args({"read", g_root + "/files", std::to_string(k_files)}));
    if (!r.ok())
        throw PairSkipped("the reading tool failed");
    return r.seconds;
}

double openssl_read()
{
    const ProcessRun r = process_run({"openssl", "enc", "-d", "-aes-256-ctr", "-K", std::string(64, '3'), "-iv",
                                      std::string(32, '7'), "-in", g_root + "/all.enc", "-out", "/dev/null"});
    if (!r.ok())
        throw PairSkipped("openssl failed");
    return r.seconds;
}

// The tool: reads and decrypts count message files of the folder.
int tool_read(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    Mailbox m;
    m.ek = k_ek;
    const int count = std::atoi(argv[2]);
    String text;
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/EM%06d.eml", i);
        if (m.message_file_read((std::string(argv[1]) + name).c_str(), text) != 0)
            return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (tool_mode(argc, argv))
        return argc > 0 && std::string(argv[0]) == "read" ? tool_read(argc, argv) : 2;
    pair_rounds_parse(argc, argv);
    setup();
    register_pair("mailbox.dat with 100,000 UIDs, save and load (vs pickle)", state_side(BM_OursUids<RoundState>),
                  state_side(BM_PickleUids<RoundState>), 7);
    register_pair("1,000 encrypted message files read (vs openssl enc -d)", ours_read, openssl_read, 15);
    const int rc = run_pairs(argc, argv, "ours / reference");
    std::filesystem::remove_all(g_root);
    return rc;
}
