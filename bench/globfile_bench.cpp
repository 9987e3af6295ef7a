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
// when it saves into an existing file. Each run prints ours / SQLite per
// size and the time per record, which stays flat from 1k to 100k records
// when no step grows with the store.

#include "bench/ratio_reporter.h"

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

void BM_StoreSaveRecords(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        store_make_empty();
        state.ResumeTiming();
        store_save_records(n);
    }
    state.counters["per_record"] = benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate |
                                                             benchmark::Counter::kInvert);
}

void BM_StoreSaveGroups(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        store_make_empty();
        state.ResumeTiming();
        store_save_groups(n);
    }
    state.counters["per_record"] = benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate |
                                                             benchmark::Counter::kInvert);
}

void BM_StoreLoadRecords(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    store_make_empty();
    store_save_records(n);
    for (auto _ : state) {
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
    state.counters["per_record"] = benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate |
                                                             benchmark::Counter::kInvert);
}

void BM_StoreLoadGroups(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    store_make_empty();
    store_save_groups(n);
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i)
        names.push_back(group_name(i));
    for (auto _ : state) {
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
    state.counters["per_record"] = benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate |
                                                             benchmark::Counter::kInvert);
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

void BM_SqliteSave(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        sqlite_make_empty();
        state.ResumeTiming();
        sqlite_save(n);
    }
    state.counters["per_record"] = benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate |
                                                             benchmark::Counter::kInvert);
}

void BM_SqliteLoad(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    sqlite_make_empty();
    sqlite_save(n);
    std::string text;
    for (auto _ : state) {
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
    state.counters["per_record"] = benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate |
                                                             benchmark::Counter::kInvert);
}

void sizes(benchmark::internal::Benchmark* b)
{
    b->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_StoreSaveRecords)->Apply(sizes);
BENCHMARK(BM_StoreSaveGroups)->Apply(sizes);
BENCHMARK(BM_SqliteSave)->Apply(sizes);
BENCHMARK(BM_StoreLoadRecords)->Apply(sizes);
BENCHMARK(BM_StoreLoadGroups)->Apply(sizes);
BENCHMARK(BM_SqliteLoad)->Apply(sizes);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter("ours / SQLite", {
        {"save 1k separate records", "BM_StoreSaveRecords/1000", "BM_SqliteSave/1000"},
        {"save 10k separate records", "BM_StoreSaveRecords/10000", "BM_SqliteSave/10000"},
        {"save 100k separate records", "BM_StoreSaveRecords/100000", "BM_SqliteSave/100000"},
        {"save 1k records as groups", "BM_StoreSaveGroups/1000", "BM_SqliteSave/1000"},
        {"save 10k records as groups", "BM_StoreSaveGroups/10000", "BM_SqliteSave/10000"},
        {"save 100k records as groups", "BM_StoreSaveGroups/100000", "BM_SqliteSave/100000"},
        {"load 1k separate records", "BM_StoreLoadRecords/1000", "BM_SqliteLoad/1000"},
        {"load 10k separate records", "BM_StoreLoadRecords/10000", "BM_SqliteLoad/10000"},
        {"load 100k separate records", "BM_StoreLoadRecords/100000", "BM_SqliteLoad/100000"},
        {"load 1k records as groups", "BM_StoreLoadGroups/1000", "BM_SqliteLoad/1000"},
        {"load 10k records as groups", "BM_StoreLoadGroups/10000", "BM_SqliteLoad/10000"},
        {"load 100k records as groups", "BM_StoreLoadGroups/100000", "BM_SqliteLoad/100000"},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::system(("rm -rf '" + folder() + "'").c_str());
    return 0;
}
