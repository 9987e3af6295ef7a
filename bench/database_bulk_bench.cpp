// Reading a mailing's recipients through the database layer: 1,000,000
// rows through bulk_load_all, bulk_load_row and five bulk_get_by_name a
// row, against a plain loop of bound SQLFetch calls over the same odbc_api
// slots and query, through the SQLite driver and psqlODBC. Also Database::
// set per row against a prepared UPDATE loop.
//
// Needs running peers (tests/peers/start-peers DIR, then KX_PEERS_ENV=
// DIR/peers.env); the tables are made once by the databases' own clients,
// and read once by them (PostgreSQL's VACUUM) so no case pays the first read.

#include "qmerge/database/kx_database.h"

#include "core/runtime/kx_odbc.h"
#include "tests/support/peers_env.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

using namespace kx;

namespace {

constexpr int k_bulk_rows = 1000000;
constexpr int k_set_rows = 2000;

String bulk_bench_kx(const std::string& s)
{
    String out;
    out.set(s.data(), static_cast<int>(s.size()));
    return out;
}

struct BulkBenchSource {
    std::string connect;
    std::string table;
    bool ready = false;
};

const test_peers::PeersEnv* bulk_bench_peers()
{
    static test_peers::PeersEnv env;
    static bool read = false;
    if (!read) {
        read = true;
        const char* path = std::getenv(test_peers::k_env_variable);
        if (path && *path)
            env = test_peers::read_peers_env(path);
        if (env.ok()) {
            setenv("ODBCSYSINI", env.value("ODBCSYSINI").c_str(), 1);
            setenv("ODBCINI", env.value("ODBCINI").c_str(), 1);
            odbc_bind();
        }
    }
    return env.ok() && odbc_environment ? &env : nullptr;
}

int bulk_bench_run(const std::string& command) { return std::system(command.c_str()); }

// The recipients table, made once per source.
BulkBenchSource& bulk_bench_source(bool postgres)
{
    static BulkBenchSource sources[2];
    BulkBenchSource& s = sources[postgres ? 1 : 0];
    if (s.ready || !bulk_bench_peers())
        return s;
    const test_peers::PeersEnv& env = *bulk_bench_peers();
    const char* fill = "SELECT n, 'person' || n || '@example.com', 'Name ' || n, 'City ' || (n % 100), n % 1000";
    if (postgres) {
        const std::string psql = "PGPASSWORD='" + env.value("PG_PASSWORD") + "' psql -X -q -h 127.0.0.1 -p " +
                                 env.value("PG_PORT") + " -U " + env.value("PG_USER") + " -d " +
                                 env.value("PG_DATABASE") + " -c \"";
        s.ready = bulk_bench_run(psql + "DROP TABLE IF EXISTS bench_recipients; CREATE TABLE bench_recipients(id "
                                        "int PRIMARY KEY, email varchar(80), name varchar(40), city varchar(40), "
                                        "score int); INSERT INTO bench_recipients " +
                                 std::string(fill) + " FROM generate_series(1, " + std::to_string(k_bulk_rows) +
                                 ") AS n\" -c \"VACUUM ANALYZE bench_recipients\" > /dev/null") == 0;
        s.connect = "DSN=testpg";
    } else {
        const std::string file = env.value("ODBC_DIR") + "/bench-recipients.db";
        std::remove(file.c_str());
        s.ready = bulk_bench_run("sqlite3 '" + file +
                                 "' \"CREATE TABLE bench_recipients(id INTEGER PRIMARY KEY, email VARCHAR(80), name "
                                 "VARCHAR(40), city VARCHAR(40), score INTEGER); WITH RECURSIVE s(n) AS (SELECT 1 "
                                 "UNION ALL SELECT n + 1 FROM s WHERE n < " +
                                 std::to_string(k_bulk_rows) + ") INSERT INTO bench_recipients " + fill +
                                 " FROM s; SELECT sum(length(email) + length(name)) FROM bench_recipients;\" "
                                 "> /dev/null") == 0;
        s.connect = "DRIVER={SQLite3};Database=" + file;
    }
    s.table = "bench_recipients";
    return s;
}

void BM_BulkRead(benchmark::State& state)
{
    BulkBenchSource& src = bulk_bench_source(state.range(0) != 0);
    if (!src.ready)
        return state.SkipWithError("no peers (KX_PEERS_ENV)");
    Database db;
    if (!db.connect(bulk_bench_kx(src.connect), nullptr))
        return state.SkipWithError("connect failed");
    // A forward-only cursor, as the plain loop has: the mailing reads its
    // recipients once, in order.
    db.cursor_type = static_cast<int>(state.range(1));
    DBTable* t = db.table_add(bulk_bench_kx(src.table), nullptr);
    const String names[5] = {bulk_bench_kx("id"), bulk_bench_kx("email"), bulk_bench_kx("name"),
                             bulk_bench_kx("city"), bulk_bench_kx("score")};
    int64_t sum = 0;
    for (auto _ : state) {
        if (!db.bulk_load_all(t, {}))
            return state.SkipWithError("bulk_load_all failed");
        int rows = 0;
        Var v;
        while (db.bulk_load_row()) {
            for (const String& n : names) {
                db.bulk_get_by_name(v, n, 0);
                sum += v.storage == VAR_STORE_TEXT ? v.text.length : v.integer;
            }
            ++rows;
        }
        if (rows != k_bulk_rows)
            return state.SkipWithError("row count");
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * k_bulk_rows);
}

void BM_PlainBoundFetch(benchmark::State& state)
{
    BulkBenchSource& src = bulk_bench_source(state.range(0) != 0);
    if (!src.ready)
        return state.SkipWithError("no peers (KX_PEERS_ENV)");
    Database db;
    if (!db.connect(bulk_bench_kx(src.connect), nullptr))
        return state.SkipWithError("connect failed");
    int64_t sum = 0;
    for (auto _ : state) {
        OdbcHandle st = nullptr;
        odbc_api.SQLAllocStmt(db.connection, &st);
        // The statement options the layer sets: the cursor type and the
        // query time-out (SQLite's driver watches the time as it steps).
        odbc_api.SQLSetStmtOption(st, 6, static_cast<OdbcULen>(state.range(1)));
        odbc_api.SQLSetStmtOption(st, 0, static_cast<OdbcULen>(db.query_timeout));
        std::string sql = "SELECT *\r\nFROM " + src.table;
        if (odbc_api.SQLExecDirect(st, reinterpret_cast<OdbcChar*>(sql.data()), -3) != 0)
            return state.SkipWithError("exec failed");
        int32_t id = 0, score = 0;
        char email[257], name[257], city[257];
        OdbcLen ind[5];
        odbc_api.SQLBindCol(st, 1, -16, &id, 4, &ind[0]);
        odbc_api.SQLBindCol(st, 2, 1, email, sizeof email, &ind[1]);
        odbc_api.SQLBindCol(st, 3, 1, name, sizeof name, &ind[2]);
        odbc_api.SQLBindCol(st, 4, 1, city, sizeof city, &ind[3]);
        odbc_api.SQLBindCol(st, 5, -16, &score, 4, &ind[4]);
        int rows = 0;
        while (odbc_api.SQLFetch(st) == 0) {
            sum += id + score + static_cast<int64_t>(std::strlen(email) + std::strlen(name) + std::strlen(city));
            ++rows;
        }
        odbc_api.SQLFreeStmt(st, 1);
        if (rows != k_bulk_rows)
            return state.SkipWithError("row count");
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * k_bulk_rows);
}

void BM_SetPerRow(benchmark::State& state)
{
    BulkBenchSource& src = bulk_bench_source(state.range(0) != 0);
    if (!src.ready)
        return state.SkipWithError("no peers (KX_PEERS_ENV)");
    Database db;
    if (!db.connect(bulk_bench_kx(src.connect), nullptr))
        return state.SkipWithError("connect failed");
    DBTable* t = db.table_add(bulk_bench_kx(src.table), nullptr);
    const String column = bulk_bench_kx("city");
    for (auto _ : state) {
        for (int i = 1; i <= k_set_rows; ++i) {
            Var v;
            v.set_cstring("Set city");
            if (!db.set(v, t, column, bulk_bench_kx("id = " + std::to_string(i))))
                return state.SkipWithError("set failed");
        }
    }
    state.SetItemsProcessed(state.iterations() * k_set_rows);
}

void BM_PreparedUpdate(benchmark::State& state)
{
    BulkBenchSource& src = bulk_bench_source(state.range(0) != 0);
    if (!src.ready)
        return state.SkipWithError("no peers (KX_PEERS_ENV)");
    Database db;
    if (!db.connect(bulk_bench_kx(src.connect), nullptr))
        return state.SkipWithError("connect failed");
    for (auto _ : state) {
        OdbcHandle st = nullptr;
        odbc_api.SQLAllocStmt(db.connection, &st);
        std::string sql = "UPDATE " + src.table + " SET city = ? WHERE id = ?";
        odbc_api.SQLPrepare(st, reinterpret_cast<OdbcChar*>(sql.data()), -3);
        char city[] = "Prepared city";
        int32_t id = 0;
        OdbcLen city_len = -3, id_len = 0;
        odbc_api.SQLBindParameter(st, 1, 1, 1, 12, 40, 0, city, sizeof city, &city_len);
        odbc_api.SQLBindParameter(st, 2, 1, -16, 4, 0, 0, &id, 0, &id_len);
        for (int i = 1; i <= k_set_rows; ++i) {
            id = i;
            if (odbc_api.SQLExecute(st) < 0)
                return state.SkipWithError("execute failed");
        }
        odbc_api.SQLFreeStmt(st, 1);
    }
    state.SetItemsProcessed(state.iterations() * k_set_rows);
}

// Argument 0: SQLite, 1: PostgreSQL; the reads' second: the cursor type (0
// forward only, 1 keyset, the layer's default).
BENCHMARK(BM_BulkRead)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1})->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainBoundFetch)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1})->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetPerRow)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreparedUpdate)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
