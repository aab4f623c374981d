/*
 * Builds a benchmark's database once through the component and records, for each table, the
 * highest rowid it holds right after building, so that later work can be undone by deleting every
 * row above it. The constructor builds the data on a held connection, then opens the raw handle on
 * the same name and reads the table list and each watermark. connect hands out further component
 * connections. Both reset overloads share one template that replays the deletes, either through a
 * component connection or through the raw handle.
 */
#include "database.h"

#include <benchmark/benchmark.h>

#include <stdexcept>
#include <vector>

#include "checkdigit/check_digit.h"
#include "drivers/sqlite/sqlite_driver.h"
#include "refdb/refdb.h"

namespace nfpa::bench {

void check(int rc, sqlite3* db, const std::string& what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
    throw std::runtime_error(what + ": " + sqlite3_errmsg(db));
}

void readRow(sqlite3_stmt* st) {
  for (int c = 0; c < sqlite3_column_count(st); ++c) {
    switch (sqlite3_column_type(st, c)) {
      case SQLITE_INTEGER:
        benchmark::DoNotOptimize(sqlite3_column_int64(st, c));
        break;
      case SQLITE_FLOAT:
        benchmark::DoNotOptimize(sqlite3_column_double(st, c));
        break;
      case SQLITE_TEXT:
      case SQLITE_BLOB:
        // Text is read before its length, so for a blob or text column the byte count is the
        // length of the value just fetched.
        benchmark::DoNotOptimize(sqlite3_column_text(st, c));
        benchmark::DoNotOptimize(sqlite3_column_bytes(st, c));
        break;
      default:
        break;
    }
  }
}

namespace {

// The same name always gives the same string, which is how the held connection, every connect and
// the raw handle all reach one database.
std::string connectionString(const std::string& name) {
  return "Provider=SQLite;Data Source=:memory:" + name;
}

// A connection of the component to a new named in-memory database, holding the reference
// database with its demo data and `history` declarations of history beside it.
std::shared_ptr<Connection> built(const std::string& name, std::int64_t history) {
  checkdigit::registerClass();
  auto connection = std::make_shared<Connection>(connectionString(name));
  connection->Open();
  refdb::build(*connection, true);
  if (history > 0) refdb::loadHistory(*connection, history);
  return connection;
}

}  // namespace

// The baselines' handle is opened by the engine's own code, as its sessions open theirs (one
// more connection to the named database while it is open).
Database::Database(const std::string& name, std::int64_t history)
    : name_(name),
      holder_(built(name, history)),
      raw_(drivers::sqlite::openHandle(drivers::ConnectionString::parse(connectionString(name)))) {
  sqlite3_stmt* tables = nullptr;
  check(
      sqlite3_prepare_v2(
          raw(), "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'",
          -1, &tables, nullptr),
      raw(), "tables");
  while (sqlite3_step(tables) == SQLITE_ROW)
    watermarks_[reinterpret_cast<const char*>(sqlite3_column_text(tables, 0))] = 0;
  sqlite3_finalize(tables);
  if (watermarks_.empty())
    throw std::runtime_error("the benchmark database " + name_ + " is empty");
  // The watermarks are taken after built(), so the demo data and any loaded history survive every
  // reset.
  for (auto& [table, last] : watermarks_) {
    sqlite3_stmt* st = nullptr;
    // A table without rowid fails to prepare this query and gets -1, which reset skips. An empty
    // table yields NULL, read as 0, so reset later deletes every row it gains.
    if (sqlite3_prepare_v2(raw(), ("SELECT MAX(rowid) FROM " + table).c_str(), -1, &st, nullptr) !=
        SQLITE_OK) {
      last = -1;
      continue;
    }
    sqlite3_step(st);
    last = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
  }
}

std::shared_ptr<Connection> Database::connect() const {
  auto connection = std::make_shared<Connection>(connectionString(name_));
  connection->Open();
  return connection;
}

template <class Execute>
void Database::reset(Execute execute) const {
  std::vector<std::string> left;
  for (const auto& [table, last] : watermarks_)
    if (last >= 0)
      left.push_back("DELETE FROM " + table + " WHERE rowid > " + std::to_string(last));
  // Each pass runs what is left. A delete that is refused, for example because rows of another
  // table still refer to those rows, waits for the next pass, after the referring table's delete
  // has gone through.
  for (int pass = 0; !left.empty(); ++pass) {
    std::vector<std::string> again;
    for (const std::string& sql : left)
      if (!execute(sql)) again.push_back(sql);
    if (pass > 10) throw std::runtime_error("reset: " + again.front());
    left = std::move(again);
  }
}

void Database::reset(Connection& connection) const {
  reset([&](const std::string& sql) {
    try {
      connection.execute(sql);
      return true;
    } catch (const std::exception&) {
      return false;
    }
  });
}

void Database::resetRaw() const {
  reset([&](const std::string& sql) {
    return sqlite3_exec(raw(), sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  });
}

}  // namespace nfpa::bench
