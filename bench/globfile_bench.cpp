// Record store against SQLite's C API on the same work: N records of ten
// values each (eight integers and two short texts), saved and loaded.
//
// - Separate records: record i holds the ten values (one index slot each,
//   one commit per record, since a record is closed by its commit). SQLite:
//   one row per record, inserted with one prepared statement.
// - One record of groups: record 0 holds N groups "r<i>", each with the
//   ten values, saved with one commit. SQLite: the same N rows.
// - Loading: every record (or group) selected and its ten values looked
//   up by name into a Var; SQLite: `select *` with all ten columns read
//   (texts copied out, as our Var holds its own copy).
//
// Both start from an existing, empty file made outside the timing (ours an
// empty store, SQLite's a database with its empty table), and neither syncs:
// SQLite runs in one transaction with `PRAGMA synchronous=OFF` and its
// default rollback journal (journal_mode DELETE); the store syncs nothing
// when it saves into an existing file. Each pair runs in alternating
// rounds (bench/paired_rounds.h) and prints ours / SQLite per size, and the
// time per record, which stays flat from 1k to 100k records when no step
// grows with the store.

#include "bench/paired_rounds.h"

#include "core/values/kx_var.h"
#include "files/store/kx_globfile.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

using namespace kx;

namespace {

constexpr int k_fields = 10;
constexpr int k_texts_from = 8; // fields 8 and 9 are texts

const std::string& folder()
{
    static const std::string path = [] {
        char tmpl[] = "/tmp/globfile-bench-XXXXXX";
        if (!mkdtemp(tmpl))
            std::abort();
        return std::string(tmpl);
    }();
    return path;
}

std::string store_path() { return folder() + "/client.dat"; }
std::string sqlite_path() { return folder() + "/client.sqlite"; }

const char* const k_names[k_fields] = {"c0", "c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8", "c9"};

int number_of(int record, int field) { return record * 31 + field; }
std::string text_of(int record, int field)
{
    char b[48];
    const int n = std::snprintf(b, sizeof b, "text %d of %d", field, record);
    return std::string(b, static_cast<size_t>(n));
}

std::string group_name(int record)
{
    char b[16];
    const int n = std::snprintf(b, sizeof b, "r%d", record);
    return std::string(b, static_cast<size_t>(n));
}

// --- Ours ---

void store_make_empty()
{
    std::remove(store_path().c_str());
    GlobFile g;
    if (!g.create(store_path().c_str()) || !g.close())
        std::abort();
}

void store_values_save(GlobFile& g, int record)
{
    Var v;
    for (int f = 0; f < k_fields; ++f) {
        if (f < k_texts_from)
            v.set_int(number_of(record, f));
        else {
            const std::string t = text_of(record, f);
            v.set_string_n(t.data(), static_cast<int>(t.size()));
        }
        if (!g.value(k_names[f], v))
            std::abort();
    }
}

int store_values_load(GlobFile& g)
{
    Var v;
    int found = 0;
    for (const char* name : k_names)
        found += g.value(name, v);
    return found;
}

void store_save_records(int n)
{
    GlobFile g;
    if (!g.open(store_path().c_str(), false))
        std::abort();
    for (int i = 0; i < n; ++i) {
        if (!g.record_select(i))
            std::abort();
        store_values_save(g, i);
        if (!g.commit())
            std::abort();
    }
    if (!g.close())
        std::abort();
}

void store_save_groups(int n)
{
    GlobFile g;
    if (!g.open(store_path().c_str(), false) || !g.record_select(0))
        std::abort();
    for (int i = 0; i < n; ++i) {
        if (!g.begin_group(group_name(i).c_str()))
            std::abort();
        store_values_save(g, i);
        if (!g.end_group())
            std::abort();
    }
    if (!g.commit() || !g.close())
        std::abort();
}

void store_load_records(int n)
{
    GlobFile g;
    if (!g.open(store_path().c_str(), true))
        std::abort();
    int found = 0;
    for (int i = 0; i < n; ++i) {
        if (!g.record_select(i))
            std::abort();
        found += store_values_load(g);
    }
    if (found != n * k_fields)
        std::abort();
    (void)g.close(); // only read
}

void store_load_groups(int n, const std::vector<std::string>& names)
{
    GlobFile g;
    if (!g.open(store_path().c_str(), true) || !g.record_select(0))
        std::abort();
    int found = 0;
    for (int i = 0; i < n; ++i) {
        if (!g.begin_group(names[static_cast<size_t>(i)].c_str()))
            std::abort();
        found += store_values_load(g);
        (void)g.end_group(); // loading: leaving cannot fail
    }
    if (found != n * k_fields)
        std::abort();
    (void)g.close(); // only read
}

// --- SQLite ---

void sql_exec(sqlite3* db, const char* sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        std::abort();
}

void sqlite_make_empty()
{
    std::remove(sqlite_path().c_str());
    sqlite3* db = nullptr;
    if (sqlite3_open(sqlite_path().c_str(), &db) != SQLITE_OK)
        std::abort();
    sql_exec(db, "CREATE TABLE t (c0 INTEGER, c1 INTEGER, c2 INTEGER, c3 INTEGER, c4 INTEGER, c5 INTEGER, "
                 "c6 INTEGER, c7 INTEGER, c8 TEXT, c9 TEXT)");
    sqlite3_close(db);
}

void sqlite_save(int n)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(sqlite_path().c_str(), &db) != SQLITE_OK)
        std::abort();
    sql_exec(db, "PRAGMA synchronous=OFF");
    sql_exec(db, "BEGIN");
    sqlite3_stmt* insert = nullptr;
    if (sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?,?,?,?,?,?,?,?,?,?)", -1, &insert, nullptr) != SQLITE_OK)
        std::abort();
    for (int i = 0; i < n; ++i) {
        for (int f = 0; f < k_fields; ++f) {
            if (f < k_texts_from) {
                sqlite3_bind_int(insert, f + 1, number_of(i, f));
            } else {
                const std::string t = text_of(i, f);
                sqlite3_bind_text(insert, f + 1, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
            }
        }
        if (sqlite3_step(insert) != SQLITE_DONE)
            std::abort();
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sql_exec(db, "COMMIT");
    sqlite3_close(db);
}

void sqlite_load(int n)
{
    std::string text;
    sqlite3* db = nullptr;
    if (sqlite3_open(sqlite_path().c_str(), &db) != SQLITE_OK)
        std::abort();
    sqlite3_stmt* select = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT * FROM t", -1, &select, nullptr) != SQLITE_OK)
        std::abort();
    int64_t sum = 0;
    int rows = 0;
    while (sqlite3_step(select) == SQLITE_ROW) {
        for (int f = 0; f < k_fields; ++f) {
            if (f < k_texts_from) {
                sum += sqlite3_column_int(select, f);
            } else {
                const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(select, f));
                text.assign(p, static_cast<size_t>(sqlite3_column_bytes(select, f)));
                sum += static_cast<int64_t>(text.size());
            }
        }
        ++rows;
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
    if (rows != n)
        std::abort();
    benchmark::DoNotOptimize(sum);
}

// Each save starts from its empty file, made outside the timing.
double timed_save(void (*make_empty)(), void (*save)(int), int n)
{
    make_empty();
    return time_of([&] { save(n); });
}

std::vector<std::string> g_labels;

const char* label(const char* what, int n)
{
    g_labels.push_back(std::string(what) + " " + std::to_string(n / 1000) + "k");
    return g_labels.back().c_str();
}

} // namespace

int main(int argc, char** argv)
{
    pair_rounds_parse(argc, argv);
    g_labels.reserve(16);
    static std::vector<std::string> names;
    for (int i = 0; i < 100000; ++i)
        names.push_back(group_name(i));
    for (const int n : {1000, 10000, 100000}) {
        const int rounds = n >= 100000 ? 7 : 11;
        register_pair(
            label("save separate records", n), [n] { return timed_save(store_make_empty, store_save_records, n); },
            [n] { return timed_save(sqlite_make_empty, sqlite_save, n); }, rounds);
        register_pair(
            label("save records as groups", n), [n] { return timed_save(store_make_empty, store_save_groups, n); },
            [n] { return timed_save(sqlite_make_empty, sqlite_save, n); }, rounds);
        // Loading reads what the rounds before it saved: the store and the
        // database are made again for each size.
        register_pair(
            label("load separate records", n),
            [n] {
                static int made = 0;
                if (made != n) {
                    store_make_empty();
                    store_save_records(n);
                    sqlite_make_empty();
                    sqlite_save(n);
                    made = n;
                }
                return time_of([n] { store_load_records(n); });
            },
            timed([n] { sqlite_load(n); }), rounds);
        register_pair(
            label("load records as groups", n),
            [n] {
                static int made = 0;
                if (made != n) {
                    store_make_empty();
                    store_save_groups(n);
                    sqlite_make_empty();
                    sqlite_save(n);
                    made = n;
                }
                return time_of([n] { store_load_groups(n, names); });
            },
            timed([n] { sqlite_load(n); }), rounds);
    }
    for (const int n : {1000, 10000, 100000})
        pair_note([n] {
            char b[200];
            for (const PairResult& r : pair_results())
                if (r.label == "save separate records " + std::to_string(n / 1000) + "k") {
                    std::snprintf(b, sizeof b, "save separate records %dk: %.2f us per record, SQLite %.2f us", n / 1000,
                                  r.ours * 1e6 / n, r.theirs * 1e6 / n);
                    return std::string(b);
                }
            return std::string();
        });
    const int rc = run_pairs(argc, argv, "ours / SQLite");
    std::system(("rm -rf '" + folder() + "'").c_str());
    return rc;
}
