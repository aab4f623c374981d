#include "database.h"

#include <stdexcept>
#include <vector>

#include "checkdigit/check_digit.h"
#include "drivers/sqlite/functions.h"
#include "drivers/sqlite/memory_database.h"
#include "refdb/refdb.h"

namespace nfpa::bench {

void check(int rc, sqlite3* db, const std::string& what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
    throw std::runtime_error(what + ": " + sqlite3_errmsg(db));
}

Database::Database(const std::string& name, std::int64_t history) : name_(name) {
  checkdigit::registerClass();
  holder_ = connect();
  refdb::build(*holder_, true);
  if (history > 0) refdb::loadHistory(*holder_, history);
  // The file of the named database, counted as one more connection to it while the handle is
  // open.
  const std::string path = drivers::sqlite::acquireMemoryDatabase(name_);
  check(sqlite3_open_v2(path.c_str(), &raw_, SQLITE_OPEN_READWRITE, nullptr), raw_, "open");
  sqlite3_busy_timeout(raw_, 30000);
  for (const char* pragma :
       {"PRAGMA foreign_keys = ON", "PRAGMA journal_mode = WAL", "PRAGMA synchronous = OFF"})
    check(sqlite3_exec(raw_, pragma, nullptr, nullptr, nullptr), raw_, pragma);
  drivers::sqlite::registerFunctions(raw_);

  sqlite3_stmt* tables = nullptr;
  check(
      sqlite3_prepare_v2(
          raw_, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'",
          -1, &tables, nullptr),
      raw_, "tables");
  while (sqlite3_step(tables) == SQLITE_ROW)
    watermarks_[reinterpret_cast<const char*>(sqlite3_column_text(tables, 0))] = 0;
  sqlite3_finalize(tables);
  if (watermarks_.empty())
    throw std::runtime_error("the benchmark database " + name_ + " is empty");
  for (auto& [table, last] : watermarks_) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(raw_, ("SELECT MAX(rowid) FROM " + table).c_str(), -1, &st, nullptr) !=
        SQLITE_OK) {
      last = -1;
      continue;
    }
    sqlite3_step(st);
    last = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
  }
}

Database::~Database() {
  sqlite3_close(raw_);
  drivers::sqlite::releaseMemoryDatabase(name_);
}

std::shared_ptr<Connection> Database::connect() const {
  auto connection = std::make_shared<Connection>("Provider=SQLite;Data Source=:memory:" + name_);
  connection->Open();
  return connection;
}

template <class Execute>
void Database::reset(Execute execute) const {
  std::vector<std::string> left;
  for (const auto& [table, last] : watermarks_)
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
    return sqlite3_exec(raw_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  });
}

}  // namespace nfpa::bench
