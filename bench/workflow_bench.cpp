// A whole registration through the component: at 10 to 10,000 invoice rows (the time per row
// must not grow with the matrix), and at 10 rows against the same procedure bodies run in the
// same order through prepared SQLite statements on the same database, in the same run. The
// ratio of the two is the cost of the component's layers around the database work: input
// cleaning and checks, literal building, command parsing, procedure lookup, result set
// snapshots and Variants.
//
// Every iteration starts from the same database: the rows a registration added are deleted
// (untimed) on the connection about to work, so that ids, and with them the work, repeat
// exactly, and each side keeps its prepared statements and procedure definitions as a front
// end working alone does.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "ado/ado.h"
#include "checkdigit/check_digit.h"
#include "component/nfpa.h"
#include "drivers/driver.h"
#include "drivers/procedure_call.h"
#include "platform/text.h"
#include "refdb/refdb.h"
#include "support/declaration.h"

namespace {

using nfpa::Variant;

constexpr const char* kConnection = "Provider=SQLite;Data Source=:memory:workflow_bench";
constexpr const char* kRawUri = "file:/workflow_bench?vfs=memdb";

void check(int rc, sqlite3* db, const std::string& what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
    throw std::runtime_error(what + ": " + sqlite3_errmsg(db));
}

void getDate(sqlite3_context* ctx, int, sqlite3_value**) {
  sqlite3_result_text(ctx, "2026-12-12 10:00:00", -1, SQLITE_STATIC);
}

// The database of the run: the reference database with demo data, a component connection and
// a plain SQLite handle on it, and the highest rowid of every table before any registration.
struct Database {
  Database() {
    holder = std::make_shared<nfpa::Connection>(kConnection);
    holder->Open();
    nfpa::refdb::build(*holder, true);
    check(sqlite3_open_v2(kRawUri, &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, nullptr), raw,
          "open");
    sqlite3_busy_timeout(raw, 30000);
    check(sqlite3_exec(raw, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr), raw, "fk");
    sqlite3_create_function(raw, "GETDATE", 0, SQLITE_UTF8, nullptr, getDate, nullptr, nullptr);
    sqlite3_stmt* tables = nullptr;
    check(sqlite3_prepare_v2(raw,
                             "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT "
                             "LIKE 'sqlite_%'",
                             -1, &tables, nullptr),
          raw, "tables");
    while (sqlite3_step(tables) == SQLITE_ROW)
      watermarks[reinterpret_cast<const char*>(sqlite3_column_text(tables, 0))] = 0;
    sqlite3_finalize(tables);
    for (auto& [table, last] : watermarks) {
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(raw, ("SELECT MAX(rowid) FROM " + table).c_str(), -1, &st, nullptr) !=
          SQLITE_OK) {
        last = -1;  // no rowid
        continue;
      }
      sqlite3_step(st);
      last = sqlite3_column_int64(st, 0);
      sqlite3_finalize(st);
    }
  }

  // Back to the state before any registration: the rows above each table's watermark deleted
  // on the connection that is about to work, with foreign keys on (switching them would expire
  // that connection's statements, and a change by another connection its procedure
  // definitions). A table that still has rows referring to it is tried again after the others.
  template <class Execute>
  void reset(Execute execute) {
    std::vector<std::string> left;
    for (const auto& [table, last] : watermarks)
      if (last >= 0)
        left.push_back("DELETE FROM " + table + " WHERE rowid > " + std::to_string(last));
    for (int pass = 0; !left.empty(); ++pass) {
      std::vector<std::string> again;
      for (const std::string& sql : left)
        if (!execute(sql)) again.push_back(sql);
      if (pass > 10) throw std::runtime_error("reset: " + again.front());
      left = std::move(again);
    }
  }
  void reset(nfpa::Connection& connection) {
    reset([&](const std::string& sql) {
      try {
        connection.execute(sql);
        return true;
      } catch (const std::exception&) {
        return false;
      }
    });
  }
  void resetRaw() {
    reset([&](const std::string& sql) {
      return sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    });
  }

  std::shared_ptr<nfpa::Connection> holder;
  sqlite3* raw = nullptr;
  std::map<std::string, sqlite3_int64> watermarks;
};

Database& database() {
  static Database* db = [] {
    nfpa::text::setDecimalSeparator(',');  // the sample's decimals carry a comma
    nfpa::checkdigit::registerClass();
    return new Database;
  }();
  return *db;
}

std::vector<Variant> arguments(const Variant& connection, int rows) {
  return nfpa::sample::registrationArguments(connection, rows,
                                             nfpa::sample::containerNumber(424242));
}

void registerOnce(nfpa::NFPA& component, std::vector<Variant>& args) {
  const Variant result = component.invoke("gGrava_NF_PA", args);
  if (!(result == Variant(std::int16_t{0})))
    throw std::runtime_error("registration refused: " + nfpa::toText(args.back()));
}

void Registration(benchmark::State& state) {
  Database& db = database();
  auto connection = std::make_shared<nfpa::Connection>(kConnection);
  connection->Open();
  const Variant conn(std::static_pointer_cast<nfpa::Object>(connection));
  nfpa::NFPA component;
  const int rows = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    db.reset(*connection);
    std::vector<Variant> args = arguments(conn, rows);
    state.ResumeTiming();
    registerOnce(component, args);
  }
  state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(Registration)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->MinWarmUpTime(0.2);

// ---- The same procedure bodies, run directly ----------------------------------------------------

// One command of a registration, ready to run on the plain handle: the statements of the
// procedure's body (or of the plain SQL), and the argument each statement parameter takes.
struct Replayed {
  std::vector<sqlite3_stmt*> statements;
  std::vector<std::vector<int>> argumentOf;  // per statement, per parameter (1-based - 1)
  std::vector<Variant> arguments;
};

// The commands one registration of 10 rows sends, captured from the component itself.
std::vector<std::string> capturedCommands(Database& db) {
  auto connection = std::make_shared<nfpa::Connection>(kConnection);
  connection->Open();
  const Variant conn(std::static_pointer_cast<nfpa::Object>(connection));
  std::vector<std::string> commands;
  db.reset(*connection);
  const nfpa::drivers::TraceScope tracing([&](std::string_view c) { commands.emplace_back(c); });
  std::vector<Variant> args = arguments(conn, 10);
  nfpa::NFPA component;
  registerOnce(component, args);
  return commands;
}

std::vector<Replayed> prepareReplay(Database& db, const std::vector<std::string>& commands) {
  std::vector<Replayed> replay;
  for (const std::string& text : commands) {
    Replayed r;
    std::string sql = text;
    std::vector<std::string> names;  // the procedure's parameter names, in call order
    if (auto call = nfpa::drivers::parseProcedureCall(text)) {
      sqlite3_stmt* st = nullptr;
      check(sqlite3_prepare_v2(db.raw,
                               "SELECT PARAMETERS, BODY FROM STORED_PROCEDURES WHERE NAME = ?", -1,
                               &st, nullptr),
            db.raw, "definition");
      sqlite3_bind_text(st, 1, call->name.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(st) != SQLITE_ROW) throw std::runtime_error("no procedure " + call->name);
      const std::string parameters = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
      sql = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
      sqlite3_finalize(st);
      for (std::string_view p : nfpa::text::splitList(parameters, ','))
        names.emplace_back(nfpa::text::toUpper(nfpa::text::trim(p)));
      r.arguments = std::move(call->arguments);
    }
    const char* tail = sql.c_str();
    while (*tail) {
      sqlite3_stmt* st = nullptr;
      check(sqlite3_prepare_v3(db.raw, tail, -1, SQLITE_PREPARE_PERSISTENT, &st, &tail), db.raw,
            "prepare " + text);
      if (!st) break;
      std::vector<int> argumentOf;
      for (int i = 1; i <= sqlite3_bind_parameter_count(st); ++i) {
        const std::string name = nfpa::text::toUpper(sqlite3_bind_parameter_name(st, i) + 1);
        const auto it = std::find(names.begin(), names.end(), name);
        argumentOf.push_back(static_cast<int>(it - names.begin()));
      }
      r.statements.push_back(st);
      r.argumentOf.push_back(std::move(argumentOf));
    }
    replay.push_back(std::move(r));
  }
  return replay;
}

void bind(sqlite3_stmt* st, int i, const Variant& v) {
  switch (v.type()) {
    case nfpa::VarType::Int32:
      sqlite3_bind_int(st, i, v.int32());
      break;
    case nfpa::VarType::Double:
      sqlite3_bind_double(st, i, v.dbl());
      break;
    case nfpa::VarType::Text:
      sqlite3_bind_text(st, i, v.str().c_str(), static_cast<int>(v.str().size()), SQLITE_STATIC);
      break;
    default:
      sqlite3_bind_null(st, i);
  }
}

void runReplay(Database& db, std::vector<Replayed>& replay, sqlite3_stmt* begin,
               sqlite3_stmt* commit) {
  for (Replayed& r : replay) {
    const bool transaction = r.statements.size() > 1;
    if (transaction) {
      check(sqlite3_step(begin), db.raw, "begin");
      sqlite3_reset(begin);
    }
    for (std::size_t s = 0; s < r.statements.size(); ++s) {
      sqlite3_stmt* st = r.statements[s];
      for (std::size_t i = 0; i < r.argumentOf[s].size(); ++i)
        bind(st, static_cast<int>(i) + 1, r.arguments.at(r.argumentOf[s][i]));
      int rc;
      while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        for (int c = 0; c < sqlite3_column_count(st); ++c)
          benchmark::DoNotOptimize(sqlite3_column_value(st, c));
      check(rc, db.raw, "step");
      sqlite3_reset(st);
    }
    if (transaction) {
      check(sqlite3_step(commit), db.raw, "commit");
      sqlite3_reset(commit);
    }
  }
}

void DirectProcedures10(benchmark::State& state) {
  Database& db = database();
  std::vector<Replayed> replay = prepareReplay(db, capturedCommands(db));
  sqlite3_stmt *begin = nullptr, *commit = nullptr;
  sqlite3_prepare_v2(db.raw, "BEGIN IMMEDIATE", -1, &begin, nullptr);
  sqlite3_prepare_v2(db.raw, "COMMIT", -1, &commit, nullptr);
  for (auto _ : state) {
    state.PauseTiming();
    db.resetRaw();
    state.ResumeTiming();
    runReplay(db, replay, begin, commit);
  }
  state.counters["commands"] = static_cast<double>(replay.size());
  for (Replayed& r : replay)
    for (sqlite3_stmt* st : r.statements) sqlite3_finalize(st);
  sqlite3_finalize(begin);
  sqlite3_finalize(commit);
}
BENCHMARK(DirectProcedures10)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.5)->MinTime(1);

void ComponentRegistration10(benchmark::State& state) {
  Database& db = database();
  auto connection = std::make_shared<nfpa::Connection>(kConnection);
  connection->Open();
  const Variant conn(std::static_pointer_cast<nfpa::Object>(connection));
  nfpa::NFPA component;
  for (auto _ : state) {
    state.PauseTiming();
    db.reset(*connection);
    std::vector<Variant> args = arguments(conn, 10);
    state.ResumeTiming();
    registerOnce(component, args);
  }
}
BENCHMARK(ComponentRegistration10)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.5)->MinTime(1);

}  // namespace
