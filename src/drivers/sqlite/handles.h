// Owners of SQLite's handles, so that no path, a throw included, leaves a statement unfinalised
// or a connection open; and the message every part of the engine raises for a failure.
#pragma once

#include <memory>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace nfpa::drivers::sqlite {

struct Finalize {
  void operator()(sqlite3_stmt* st) const;
};

// A prepared statement, finalised by its owner.
using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;

// An open connection, closed when destroyed, and the named in-memory database it reaches
// (memory_database.h), released once it is closed. A session holds it as its first member, so
// that its statements are finalised before the connection closes.
class Handle {
 public:
  Handle(sqlite3* db, std::string memoryName);
  Handle(Handle&& other) noexcept;
  Handle& operator=(Handle&&) = delete;
  ~Handle();

  sqlite3* get() const { return db_; }

 private:
  sqlite3* db_;
  std::string memoryName_;  // empty: not a named in-memory database
};

// The engine's message for the last failure on `db`, naming the procedure whose body failed
// (none: empty). Resets `st`, when given, so that it can run again.
[[noreturn]] void fail(sqlite3* db, sqlite3_stmt* st, std::string_view procedure);

// Column i of the statement's current row as text ("" for null).
std::string_view columnText(sqlite3_stmt* st, int i);

}  // namespace nfpa::drivers::sqlite
