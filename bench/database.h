// The database of a benchmark: the reference database with its demo data in a named in-memory
// database of the component, built once and kept for the whole run, and a plain SQLite handle
// on the same file for the baselines, opened by the engine's own code as its sessions open
// theirs (flags, SQLite's own mutex left out among them; write-ahead log, no sync, foreign keys,
// the component's SQL functions), so that both sides work on the same database in the same way.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "ado/ado.h"
#include "drivers/sqlite/handles.h"

namespace nfpa::bench {

class Database {
 public:
  // With `history` declarations of a terminal's history on top of the demo data (refdb's
  // loadHistory); 0: the demo data alone.
  explicit Database(const std::string& name, std::int64_t history = 0);
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // A new connection of the component to it.
  std::shared_ptr<Connection> connect() const;
  sqlite3* raw() const { return raw_.get(); }

  // Back to the state after building: the rows above each table's highest rowid of then are
  // deleted on the connection about to work, with foreign keys on (switching them would expire
  // that connection's statements, and a change by another connection its procedure
  // definitions). A table that still has rows referring to it is tried again after the others.
  void reset(Connection& connection) const;
  void resetRaw() const;

 private:
  template <class Execute>
  void reset(Execute execute) const;

  std::string name_;
  std::shared_ptr<Connection> holder_;               // keeps the named database while the run lasts
  drivers::sqlite::Handle raw_;                      // the baselines' handle
  std::map<std::string, sqlite3_int64> watermarks_;  // -1: a table without rowid
};

// Throws with the handle's message unless rc is a success (OK, DONE or ROW).
void check(int rc, sqlite3* db, const std::string& what);

// Reads the value of every column of the row `st` stands on, as a caller of the statement
// needs it: its type, then the number or the text.
void readRow(sqlite3_stmt* st);

}  // namespace nfpa::bench
