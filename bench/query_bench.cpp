// The shipper/recipient list through the component, against the same procedure body run
// directly with a prepared SQLite statement on the same database, in the same run. The ratio
// of the two is the cost of the component's layers: literal building, command parsing,
// procedure lookup, the result set snapshot and the Variant array.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <stdexcept>

#include "ado/ado.h"
#include "component/nfpa.h"
#include "refdb/refdb.h"

namespace {

constexpr const char* kConnection = "Provider=SQLite;Data Source=:memory:bench";

// The reference database with demo data, kept open for the whole run.
nfpa::Connection& database() {
  static nfpa::Connection* connection = [] {
    auto* c = new nfpa::Connection(kConnection);
    c->Open();
    nfpa::refdb::build(*c, true);
    return c;
  }();
  return *connection;
}

void ComponentPairList(benchmark::State& state) {
  auto connection = std::make_shared<nfpa::Connection>(kConnection);
  connection->Open();
  database();
  nfpa::NFPA component;
  nfpa::Variant user(7), dialect("SQLSERVER"),
      conn(std::static_pointer_cast<nfpa::Object>(connection));
  nfpa::Variant request(1), scheduling, pairs, msg;
  for (auto _ : state) {
    nfpa::Variant result =
        component.gConsulta_Lista_Emb_Dest_PA(user, dialect, conn, request, scheduling, pairs, msg);
    if (result.int16() != 0) throw std::runtime_error("component call failed");
    benchmark::DoNotOptimize(pairs);
  }
}
// Both warm up for half a second before they are measured: whichever runs first was otherwise
// measured two to four times slower than the same code later in the run (the baseline alone
// too), which said nothing about the component. Google Benchmark 1.7 applies a benchmark's own
// warm-up time only when it has its own minimum time as well, hence MinTime (the default).
BENCHMARK(ComponentPairList)->MinTime(0.5)->MinWarmUpTime(0.5);

void DirectPairList(benchmark::State& state) {
  database();
  auto body = database().execute(
      "SELECT BODY FROM STORED_PROCEDURES WHERE NAME = 'SP_512_CON_EMB_DEST_PA'");
  const std::string sql = nfpa::toText(body->rows.at(0).at(0));
  sqlite3* db = nullptr;
  sqlite3_open_v2("file:/bench?vfs=memdb", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, nullptr);
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
    throw std::runtime_error(sqlite3_errmsg(db));
  for (auto _ : state) {
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    // The request is the first parameter; every other argument is null.
    sqlite3_bind_int(st, sqlite3_bind_parameter_index(st, ":solicit_embarque_container_id"), 1);
    int rows = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
      for (int c = 0; c < sqlite3_column_count(st); ++c)
        benchmark::DoNotOptimize(sqlite3_column_value(st, c));
      ++rows;
    }
    if (rows != 2) throw std::runtime_error("direct query answered " + std::to_string(rows));
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
}
BENCHMARK(DirectPairList)->MinTime(0.5)->MinWarmUpTime(0.5);

}  // namespace

BENCHMARK_MAIN();
