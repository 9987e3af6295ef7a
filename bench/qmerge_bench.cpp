// Q-Merge merging an 8 KB HTML message template for 100,000 recipients
// (bench/qmerge_bench.qm: 41 code blocks with IF/ELSE, a WHILE of ten
// turns, 15 conversion built-ins and 20 recipient variables), against
// python3-jinja2 rendering the same template (bench/qmerge_bench.j2, with
// filters that do what the conversions do) in its own process, timed
// inside it: jinja compiles its template ahead and that compilation is not
// counted, while Q-Merge parses every block again at each merge. Both sides
// take the recipients in turn from the same 1,000 records. Ours does what
// the mass-mail engine does per recipient: it sets the 20 variables and
// merges a copy of the template as the HTML body.
//
// Before the rounds the first three merges of both sides are compared: the
// pair is skipped when they differ, since the two would not do the same
// work. Printed under the table: merges per second of both sides and ours'
// allocations per merge (every call of the allocation floor, pf_realloc,
// that asks for memory).

#include "qmerge/qmerge_interpreter.h"

#include "core/string/kx_string.h"
#include "platform/runtime/pf_alloc.h"

#include "bench/paired_rounds.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

using namespace kx;
using namespace ostrel;

namespace {

constexpr int k_merges = 100000;
constexpr int k_records = 1000;

const char* const k_fields[] = {"FirstName", "LastName", "Email",   "Company", "City",   "State", "Zip",
                                "Balance",   "Since",    "Points",  "Tier",    "Product", "Coupon", "Discount",
                                "Manager",   "Notes",    "Tag",     "Token",   "Sig",    "Code"};
constexpr int k_field_count = static_cast<int>(sizeof k_fields / sizeof k_fields[0]);
static_assert(k_field_count == 20);

std::string here(const char* name)
{
    const std::string file = __FILE__;
    return file.substr(0, file.rfind('/') + 1) + name;
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string base64_of(const std::string& s)
{
    static const char k[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < s.size(); i += 3) {
        uint32_t v = static_cast<uint8_t>(s[i]) << 16;
        if (i + 1 < s.size())
            v |= static_cast<uint8_t>(s[i + 1]) << 8;
        if (i + 2 < s.size())
            v |= static_cast<uint8_t>(s[i + 2]);
        out += k[v >> 18 & 63];
        out += k[v >> 12 & 63];
        out += i + 1 < s.size() ? k[v >> 6 & 63] : '=';
        out += i + 2 < s.size() ? k[v & 63] : '=';
    }
    return out;
}

// Record i's fields as text: ASCII values that exercise each conversion.
std::vector<std::string> record_of(int i)
{
    static const char* const first[] = {"Ann", "Bob", "Carol", "Dave", "Eve", "Frank", "Grace", "Heidi"};
    static const char* const last[] = {"smith", "van dyke", "jones-bell", "o connor", "miller", "ng", "garcia"};
    static const char* const cities[] = {"springfield", "shelbyville", "capital city", "ogdenville"};
    static const char* const products[] = {"Garden chair", "Desk lamp", "Rain jacket", "Coffee grinder", "Bookshelf"};
    static const char* const managers[] = {"mary-ann keller", "JOHN PARK", "lisa de vries"};
    char buf[256];
    std::vector<std::string> r;
    const int points = i * 37 % 9000;
    r.push_back(first[i % 8]);
    r.push_back(last[i % 7]);
    std::snprintf(buf, sizeof buf, "%s.%s%d@Example.COM", first[i % 8], last[i % 7], i);
    r.push_back(buf);
    std::snprintf(buf, sizeof buf, "%s & Sons <Ltd %d>", first[(i + 3) % 8], i % 50);
    r.push_back(buf);
    r.push_back(cities[i % 4]);
    r.push_back(i % 2 ? "IL" : "OR");
    std::snprintf(buf, sizeof buf, "%05d", 10000 + i * 7 % 89999);
    r.push_back(buf);
    std::snprintf(buf, sizeof buf, "$%d,%03d.%02d", i % 9, i * 13 % 1000, i % 100);
    r.push_back(buf);
    std::snprintf(buf, sizeof buf, "%d/%d/%d", i % 12 + 1, i % 28 + 1, 2000 + i % 24);
    r.push_back(buf);
    r.push_back(std::to_string(points));
    r.push_back(points > 5000 ? "gold" : "standard");
    r.push_back(products[i % 5]);
    std::snprintf(buf, sizeof buf, "SAVE-%04d+X/Y", i);
    r.push_back(buf);
    r.push_back(std::to_string(i % 25));
    r.push_back(managers[i % 3]);
    std::snprintf(buf, sizeof buf, "Prefers \"express\" delivery & calls before %d <pm>", i % 12 + 1);
    r.push_back(buf);
    std::snprintf(buf, sizeof buf, "spring%%20sale+%d", 2000 + i % 30);
    r.push_back(buf);
    std::snprintf(buf, sizeof buf, "token-%d", i);
    r.push_back(base64_of(buf));
    r.push_back("Tom &amp; Jerry &lt;team&gt;");
    std::snprintf(buf, sizeof buf, "C%03d", i % 1000);
    std::string hex;
    for (const char* p = buf; *p; ++p) {
        char two[3];
        std::snprintf(two, sizeof two, "%02X", static_cast<uint8_t>(*p));
        hex += two;
    }
    r.push_back(hex);
    return r;
}

struct World {
    std::string folder;
    std::string records_path;
    String tmpl;
    std::vector<std::vector<Var>> records; // the variables' values, numbers as numbers
    bool ok = false;
};

const World& world()
{
    static const World w = [] {
        World out;
        const std::string text = read_file(here("qmerge_bench.qm"));
        if (text.empty())
            return out;
        out.tmpl.set(text.data(), static_cast<int>(text.size()));
        const char* tmp = std::getenv("TMPDIR");
        std::string folder = std::string(tmp ? tmp : "/tmp") + "/ostrel-qmerge-bench-XXXXXX";
        if (!mkdtemp(folder.data()))
            return out;
        out.folder = folder;
        out.records_path = folder + "/records.tsv";
        std::ofstream tsv(out.records_path, std::ios::binary);
        for (int k = 0; k < k_field_count; ++k)
            tsv << (k ? "\t" : "") << k_fields[k];
        tsv << "\n";
        for (int i = 0; i < k_records; ++i) {
            const std::vector<std::string> r = record_of(i);
            std::vector<Var> vars;
            for (int k = 0; k < k_field_count; ++k) {
                tsv << (k ? "\t" : "") << r[static_cast<size_t>(k)];
                Var v;
                const std::string& s = r[static_cast<size_t>(k)];
                if (std::string(k_fields[k]) == "Points" || std::string(k_fields[k]) == "Discount")
                    v.set_double(std::atof(s.c_str()));
                else
                    v.set_string_n(s.data(), static_cast<int>(s.size()));
                vars.push_back(v);
            }
            tsv << "\n";
            out.records.push_back(std::move(vars));
        }
        out.ok = tsv.good();
        return out;
    }();
    return w;
}

// One host as the mass-mail engine keeps it through a job.
class BenchHost : public QMergeInterpreter {
public:
    BenchHost() { constants_define(); }

    // Recipient i: its variables set, then a copy of the template merged.
    int merge(const World& w, int i, String& work)
    {
        const std::vector<Var>& r = w.records[static_cast<size_t>(i % k_records)];
        for (int k = 0; k < k_field_count; ++k)
            variable_set(k_fields[k], r[static_cast<size_t>(k)]);
        work = w.tmpl;
        return merge_part(2, work, QM_TEMPLATE_PLAIN, QM_OUTPUT_NONE);
    }
};

std::atomic<long> g_allocations{0};

void* counting_realloc(void* block, size_t size)
{
    if (size > 0)
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::realloc(block, size);
}

// Both sides write the same three merges, or the pair is skipped.
std::string compare_outputs()
{
    const World& w = world();
    const std::string out = w.folder + "/sample";
    const std::string command = "/usr/bin/python3 " + here("qmerge_bench.py") + " sample " + w.records_path + " " + out;
    if (std::system(command.c_str()) != 0)
        return "python3-jinja2 did not render the template";
    BenchHost host;
    String work;
    for (int i = 0; i < 3; ++i) {
        if (host.merge(w, i, work) != QM_OK)
            return "Q-Merge failed: " + std::string(host.last_error_message.data ? host.last_error_message.data : "");
        const std::string theirs = read_file(out + std::to_string(i));
        const std::string ours(work.data ? work.data : "", static_cast<size_t>(work.length));
        if (ours != theirs) {
            size_t at = 0;
            while (at < ours.size() && at < theirs.size() && ours[at] == theirs[at])
                ++at;
            return "the outputs differ at byte " + std::to_string(at) + ": ours \"" + ours.substr(at, 40) +
                   "\", jinja's \"" + theirs.substr(at, 40) + "\"";
        }
    }
    return "";
}

const std::string& comparison()
{
    static const std::string result = world().ok ? compare_outputs() : "no template or records";
    return result;
}


template <class State>
void BM_Ours(State& state)
{
    if (!comparison().empty()) {
        state.SkipWithError(comparison());
        return;
    }
    const World& w = world();
    BenchHost host;
    String work;
    for (auto _ : state) {
        for (int i = 0; i < k_merges; ++i) {
            host.merge(w, i, work);
            benchmark::DoNotOptimize(work.data);
        }
    }
    state.SetItemsProcessed(state.iterations() * k_merges);
}

template <class State>
void BM_Jinja(State& state)
{
    if (!comparison().empty()) {
        state.SkipWithError(comparison());
        return;
    }
    const std::string command =
        "/usr/bin/python3 " + here("qmerge_bench.py") + " render " + world().records_path + " " + std::to_string(k_merges);
    for (auto _ : state) {
        FILE* p = popen(command.c_str(), "r");
        double seconds = -1;
        if (!p || std::fscanf(p, "%lf", &seconds) != 1)
            seconds = -1;
        if (p)
            pclose(p);
        if (seconds < 0) {
            state.SkipWithError("python3-jinja2 failed");
            return;
        }
        state.SetIterationTime(seconds);
    }
}

// Allocations per merge, counted over merges of their own after the
// interpreter has grown to its working size.
std::string allocations_note()
{
    if (!comparison().empty())
        return "";
    const World& w = world();
    BenchHost host;
    String work;
    for (int i = 0; i < 100; ++i)
        host.merge(w, i, work);
    constexpr int counted = 10000;
    const pf_realloc_fn previous = pf_realloc_hook_set(counting_realloc);
    g_allocations = 0;
    for (int i = 0; i < counted; ++i)
        host.merge(w, i, work);
    const long n = g_allocations.load();
    pf_realloc_hook_set(previous);
    char line[160];
    std::snprintf(line, sizeof line, "ours: %.1f allocations per merge (%d merges counted), output %d bytes",
                  static_cast<double>(n) / counted, counted, work.length);
    return line;
}

} // namespace

int main(int argc, char** argv)
{
    pair_rounds_parse(argc, argv);
    register_pair("100,000 merges of the 8 KB HTML template", state_side(BM_Ours<RoundState>),
                  state_side(BM_Jinja<RoundState>), 3);
    pair_note([] {
        for (const PairResult& r : pair_results()) {
            if (r.ours > 0 && r.theirs > 0) {
                char line[160];
                std::snprintf(line, sizeof line, "merges per second: ours %.0f, jinja2 %.0f", k_merges / r.ours,
                              k_merges / r.theirs);
                return std::string(line);
            }
        }
        return comparison().empty() ? std::string() : "skipped: " + comparison();
    });
    pair_note(allocations_note);
    return run_pairs(argc, argv, "Q-Merge merge_part / python3-jinja2 render (below 1: ours is faster; budget 2)");
}
