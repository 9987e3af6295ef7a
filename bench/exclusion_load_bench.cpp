// Loading an external exclusion list of 1,000,000 addresses (one a line,
// a third with capitals, 5% repeated in another letter case) into the send
// operation's address set, file reading, address extraction and
// lower-casing included, against `awk '!s[tolower($0)]++'` over the same
// file as a process (its output to /dev/null), in alternating rounds
// (bench/paired_rounds.h). Both end with the distinct lower-cased
// addresses; the sets are checked to hold the same number first. The
// heap bytes the loaded set holds per entry are printed (glibc's
// mallinfo2 before and after).

#include "massmail/massmail_text_lists.h"

#include "bench/paired_rounds.h"
#include "bench/process_runs.h"

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace kx;
using namespace ostrel;

namespace {

constexpr int k_addresses = 1000000;

const std::string& list_path()
{
    static const std::string path = [] {
        char tmpl[] = "/tmp/ostrel-exclusions-XXXXXX";
        if (!mkdtemp(tmpl))
            std::abort();
        std::string p = tmpl;
        p += "/exclusions.txt";
        FILE* f = std::fopen(p.c_str(), "wb");
        if (!f)
            std::abort();
        for (int i = 0; i < k_addresses; ++i) {
            // Every twentieth line repeats an earlier address in capitals.
            if (i % 20 == 19)
                std::fprintf(f, "MEMBER.%d@LIST%d.EXAMPLE.COM\n", i - 7, (i - 7) % 997);
            else
                std::fprintf(f, "%s.%d@list%d.example.com\n", i % 3 == 0 ? "Member" : "member", i, i % 997);
        }
        if (std::fclose(f) != 0)
            std::abort();
        return p;
    }();
    return path;
}

int load_count()
{
    HashTable<bool, String> set;
    String buffer;
    String error;
    if (!address_set_load_guarded(buffer, String::from_cstr(list_path().c_str()), set, &error, nullptr)) {
        std::fprintf(stderr, "load failed: %s\n", error.data ? error.data : "");
        std::abort();
    }
    return set.count;
}

std::vector<std::string> awk_args() { return {"awk", "!s[tolower($0)]++", list_path()}; }

double run_awk()
{
    const ProcessRun r = process_run(awk_args());
    if (!r.ok())
        std::abort();
    return r.seconds;
}

int awk_count()
{
    std::string command = "awk '!s[tolower($0)]++' ";
    command += list_path();
    command += " | wc -l";
    FILE* p = popen(command.c_str(), "r");
    int n = -1;
    if (!p || std::fscanf(p, "%d", &n) != 1)
        std::abort();
    pclose(p);
    return n;
}

std::string bytes_per_entry()
{
    HashTable<bool, String> set;
    String buffer;
    String error;
    malloc_trim(0);
    const size_t before = mallinfo2().uordblks;
    if (!address_set_load_guarded(buffer, String::from_cstr(list_path().c_str()), set, &error, nullptr))
        std::abort();
    const size_t after = mallinfo2().uordblks;
    char line[160];
    std::snprintf(line, sizeof line, "address set: %d entries, %.1f heap bytes per entry", set.count,
                  static_cast<double>(after - before) / set.count);
    return line;
}

} // namespace

int main(int argc, char** argv)
{
    pair_rounds_parse(argc, argv);
    const int ours = load_count();
    const int theirs = awk_count();
    if (ours != theirs) {
        std::fprintf(stderr, "the sets differ: ours %d, awk %d\n", ours, theirs);
        return 1;
    }
    register_pair(
        "1M exclusion addresses / awk '!s[tolower($0)]++'", timed([] { (void)load_count(); }),
        [] { return run_awk(); }, 7);
    pair_note([] { return bytes_per_entry(); });
    const int rc = run_pairs(argc, argv, "Exclusion list load");
    unlink(list_path().c_str());
    return rc;
}
