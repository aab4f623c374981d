#include "drivers/sqlite/sqlite_driver.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <cctype>
#include <chrono>
#include <optional>
#include <string>

#include "drivers/sqlite/functions.h"
#include "drivers/sqlite/handles.h"
#include "drivers/sqlite/memory_database.h"
#include "drivers/sqlite/session.h"
#include "drivers/sqlite/writer_queue.h"
#include "platform/errors.h"
#include "platform/text.h"

namespace nfpa::drivers::sqlite {

namespace {

// SQLite counts the memory it holds, for sqlite3_memory_used() and sqlite3_status(), under a
// mutex of the whole process at every allocation and every free; nothing here reads the count.
// It is switched off once, before SQLite initialises, which the first connection opened does.
// A host that has used SQLite first keeps its own settings: sqlite3_config then refuses
// (SQLITE_MISUSE), and the connections work all the same.
void configureSqlite() {
  static const int configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  (void)configured;
}

bool isYes(const std::optional<std::string>& v) {
  if (!v) return false;
  return text::equalsIgnoreCase(*v, "yes") || text::equalsIgnoreCase(*v, "true") || *v == "1";
}

// A connection as a session works with it, and what the session needs besides.
struct Opened {
  Handle handle;
  std::string path;  // the file opened: a named in-memory database's too
  bool privateMemory;
  std::chrono::milliseconds busyTimeout;
};

Opened openConnection(const ConnectionString& cs) {
  auto source = cs.get("Data Source");
  if (!source || source->empty()) throwDatabaseError("SQLite connection string has no Data Source");
  std::string path = *source;
  // A session is used by one thread at a time (its caches are not guarded either), so the
  // handle's own mutex, which SQLite would otherwise take in every call down to reading one
  // column of one row, guards nothing: open without it.
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  // A connection that finds the database locked by another waits for it, up to the "Busy
  // Timeout" in milliseconds (30 seconds unless the connection string says otherwise); read
  // before anything is opened, so that a bad value leaves nothing to close.
  const int busyMs =
      static_cast<int>(cs.wholeNumber("Busy Timeout", 30000, 3600000, "milliseconds"));
  const bool privateMemory = path == ":memory:";
  std::string memoryName;
  if (path.starts_with(":memory:") && path.size() > 8) {
    std::string name = path.substr(8);
    for (char c : name)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-')
        throwDatabaseError("In-memory database names use letters, digits, '_' and '-': " + name);
    path = acquireMemoryDatabase(name);
    memoryName = name;
    flags |= SQLITE_OPEN_CREATE;
  } else if (path == ":memory:" || isYes(cs.get("Create"))) {
    flags |= SQLITE_OPEN_CREATE;
  }
  if (!path.starts_with("file:") && path != ":memory:") {
    // A plain path: keep URI parsing from reading "?" or "#" in it.
    flags &= ~SQLITE_OPEN_URI;
  }
  configureSqlite();
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  // Owned from here on: a failure below closes it, and releases the named database.
  Handle handle(db, memoryName);
  if (rc != SQLITE_OK)
    throwDatabaseError(fmt::format("Cannot open database \"{}\": {}", *source,
                                   db ? sqlite3_errmsg(db) : "out of memory"));
  sqlite3_busy_timeout(db, busyMs);
  sqlite3_exec(db, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
  // A database file is kept in write-ahead logging, so that front ends reading never hold up
  // one registering, nor the other way round, and a commit costs one sync. The mode stays with
  // the file; a database in use in another mode keeps it until all its connections are closed.
  if (!privateMemory) sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
  // What is in memory does not outlive the machine: nothing to sync.
  if (!memoryName.empty()) sqlite3_exec(db, "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
  registerFunctions(db);
  return {std::move(handle), std::move(path), privateMemory, std::chrono::milliseconds(busyMs)};
}

}  // namespace

Handle openHandle(const ConnectionString& cs) {
  return std::move(openConnection(cs).handle);
}

std::unique_ptr<Session> open(const ConnectionString& cs) {
  Opened opened = openConnection(cs);
  std::shared_ptr<WriterQueue> writers =
      opened.privateMemory ? nullptr : writerQueueFor(opened.path);
  return std::make_unique<SqliteSession>(std::move(opened.handle), std::move(writers),
                                         opened.busyTimeout);
}

Engine engine() {
  return {"SQLite", open};
}

}  // namespace nfpa::drivers::sqlite
