/*
 * Ties each open connection to its named in-memory database so that destruction closes the
 * connection first and only then gives back its share of the file; fail and columnText serve every
 * part of the engine.
 */
#include "drivers/sqlite/handles.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <utility>

#include "drivers/sqlite/memory_database.h"
#include "platform/errors.h"

namespace nfpa::drivers::sqlite {

void Finalize::operator()(sqlite3_stmt* st) const {
  sqlite3_finalize(st);
}

Handle::Handle(sqlite3* db, std::string memoryName) : db_(db), memoryName_(std::move(memoryName)) {}

// The moved-from handle keeps a null connection and an empty name, so its destructor releases
// nothing.
Handle::Handle(Handle&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), memoryName_(std::exchange(other.memoryName_, {})) {}

Handle::~Handle() {
  sqlite3_close_v2(db_);
  if (!memoryName_.empty()) releaseMemoryDatabase(memoryName_);
}

void fail(sqlite3* db, sqlite3_stmt* st, std::string_view procedure) {
  // The message is copied before the reset, which may set the connection's error anew.
  std::string message = sqlite3_errmsg(db);
  if (st) sqlite3_reset(st);
  if (!procedure.empty()) message += fmt::format(" (procedure {})", procedure);
  throwDatabaseError(message);
}

std::string_view columnText(sqlite3_stmt* st, int i) {
  // A null column gives a null pointer and zero bytes, seen as "".
  const char* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
  return {p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(st, i))};
}

}  // namespace nfpa::drivers::sqlite
