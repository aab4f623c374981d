#include "drivers/sqlite/session.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <algorithm>
#include <cassert>
#include <optional>
#include <utility>

#include "drivers/sqlite/values.h"
#include "platform/errors.h"
#include "platform/text.h"

namespace nfpa::drivers::sqlite {

namespace {

// SQLite would store a text with a NUL character whole, and then measure and compare it only
// up to the NUL: such a text never reaches the database (docs/differences.md).
void refuseNul(std::string_view text) {
  if (text.find('\0') != std::string_view::npos)
    throwDatabaseError("A text sent to the database holds a NUL character");
}

// A value bound as SQL's null (bindValue).
bool isNull(const Variant& v) {
  return v.isEmpty() || v.isNull();
}

// A statement that may change the schema: CREATE, DROP or ALTER. Asked before every writing
// statement runs, so only its first word is read, not the whole text.
bool changesSchema(sqlite3_stmt* st) {
  const char* sql = sqlite3_sql(st);
  while (*sql == ' ') ++sql;
  std::size_t n = 0;
  while (n < 7 && sql[n] != '\0' && sql[n] != ' ' && sql[n] != '\t' && sql[n] != '\r' &&
         sql[n] != '\n' && sql[n] != '(')
    ++n;
  const std::string_view word(sql, n);  // "CREATE" is the longest word sought
  return text::equalsIgnoreCase(word, "CREATE") || text::equalsIgnoreCase(word, "DROP") ||
         text::equalsIgnoreCase(word, "ALTER");
}

}  // namespace

SqliteSession::SqliteSession(Handle handle, std::shared_ptr<WriterQueue> writers,
                             std::chrono::milliseconds busyTimeout)
    : writers_(std::move(writers)),
      busyTimeout_(busyTimeout),
      handle_(std::move(handle)),
      db_(handle_.get()),
      cache_(db_) {
  sqlite3_update_hook(
      db_,
      [](void* self, int, const char*, const char* table, sqlite3_int64) {
        if (sqlite3_stricmp(table, "STORED_PROCEDURES") == 0) {
          auto* session = static_cast<SqliteSession*>(self);
          session->proceduresWritten_ = true;
          session->proceduresChangedInTransaction_ = true;
        }
      },
      this);
}

Answer SqliteSession::doExecute(std::string_view commandText, const KnownCall* known) {
  refuseNul(commandText);  // which holds every text argument too
  requireUnitTransaction();
  cache_.trim();
  if (known) {
    // Bound as the caller holds them: the text is not read back.
    assert(sameCall(commandText, *known));
    return runCall(known->name, known->arguments);
  }
  // The call and its values go into members whose room every call reuses: two allocations
  // fewer per call on the read path.
  if (parseProcedureCall(commandText, call_)) return runCall(call_.name, call_.arguments);
  return run(cache_.prepared(std::string(commandText)), nullptr, nullptr, {});
}

Answer SqliteSession::runCall(std::string_view name, std::span<const Variant> arguments) {
  Definition& def = definition(name);
  if (def.parameters.size() != arguments.size())
    throwDatabaseError(fmt::format("Procedure {} expects {} argument(s), {} given", name,
                                   def.parameters.size(), arguments.size()));
  values_.clear();
  for (const Variant& a : arguments) values_.push_back(&a);
  return runProcedure(name, def, values_);
}

Answer SqliteSession::doCallProcedure(std::string_view name,
                                      const std::vector<TypedParameter>& parameters) {
  for (const TypedParameter& p : parameters)
    if (p.value.isText()) refuseNul(p.value.str());
  requireUnitTransaction();
  cache_.trim();
  Definition& def = definition(name);
  const std::vector<std::string>& names = def.parameters;
  Values& values = values_;
  values.assign(names.size(), nullptr);
  for (const TypedParameter& p : parameters) {
    std::string key = text::toUpper(text::trim(p.name));
    if (!key.empty() && (key[0] == '@' || key[0] == ':')) key.erase(0, 1);
    bool known = false;
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] != key) continue;
      values[i] = &p.value;  // a parameter given twice: the last one counts
      known = true;
    }
    if (!known)
      throwDatabaseError(fmt::format("{} is not a parameter of procedure {}", p.name, name));
  }
  for (std::size_t i = 0; i < names.size(); ++i)
    if (!values[i])
      throwDatabaseError(
          fmt::format("Procedure {} expects parameter {}, which was not supplied", name, names[i]));
  return runProcedure(name, def, values);
}

// ---- Transactions of a unit of work ----------------------------------------------------------

bool SqliteSession::inTransaction() {
  return !sqlite3_get_autocommit(db_);
}

// BEGIN IMMEDIATE takes the write lock at once, waiting for it up to the busy timeout; a
// deferred BEGIN reads one snapshot from its first read on.
// A writer of this process first waits for its turn among the others (writer_queue.h). A file
// has one write lock, whatever a writer's keys say.
void SqliteSession::begin(Access access, const WriteKeys&) {
  if (access == Access::Write) {
    WriterQueue::Turn turn = writers_ ? writers_->take(busyTimeout_) : WriterQueue::Turn();
    control(beginWrite_, "BEGIN IMMEDIATE", {});
    turn_ = std::move(turn);
  } else {
    control(beginRead_, "BEGIN", {});
  }
  transactions_ = 1;
  versionReadInUnit_ = false;
}

void SqliteSession::commit() {
  requireUnitTransaction();
  control(commit_, "COMMIT", {});
  proceduresChangedInTransaction_ = false;
  transactions_ = 0;
  versionReadInUnit_ = false;
  turn_.end();
}

void SqliteSession::rollback() {
  transactions_ = 0;
  versionReadInUnit_ = false;
  tookBack();  // a procedure written in the unit is taken back with it
  const bool open = !sqlite3_get_autocommit(db_);  // or the engine took it back already
  const int rc = open ? sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr) : SQLITE_OK;
  settled();
  turn_.end();
  if (rc != SQLITE_OK) fail(nullptr, {});
}

void SqliteSession::savepoint() {
  control(unitSavepoint_, "SAVEPOINT nfpa_unit", {});
  if (transactions_++ == 0) versionReadInUnit_ = false;
}

void SqliteSession::releaseSavepoint() {
  requireUnitTransaction();
  control(unitRelease_, "RELEASE nfpa_unit", {});
  --transactions_;
}

void SqliteSession::rollbackToSavepoint() {
  if (transactions_ > 0) --transactions_;
  tookBack();
  if (sqlite3_get_autocommit(db_)) return settled();
  if (sqlite3_exec(db_, "ROLLBACK TO nfpa_unit; RELEASE nfpa_unit", nullptr, nullptr, nullptr) !=
      SQLITE_OK)
    fail(nullptr, {});
}

// Some failures (a full disk, an I/O error, memory) make SQLite roll the whole transaction
// back by itself. A unit's later commands would then each commit on their own, and its
// commit would find nothing to commit: they fail instead, and so does the unit.
void SqliteSession::requireUnitTransaction() const {
  if (transactions_ > 0 && sqlite3_get_autocommit(db_))
    throwDatabaseError("The transaction of this call was rolled back by the database");
}

// ---- Procedure definitions -----------------------------------------------------------------
//
// Definitions are read from STORED_PROCEDURES once and kept, which spares every call a query
// of that table and a copy of the body. They hold while the table is as it was when they were
// read, which the session learns two ways:
//   - PRAGMA data_version (of the main database, where the procedures live) changes when
//     another connection, of this process or of another one, commits a change; it is asked at
//     every call outside a unit of work, and at the first call of a unit: from then on the
//     unit's transaction reads one snapshot, which no other connection's commit changes (a
//     writing unit holds the write lock besides). When it has changed, the version of the
//     procedures that the database's triggers move (STORED_PROCEDURES_VERSION,
//     refdb/sqlite.sql) says whether STORED_PROCEDURES changed with it. A version that has not
//     moved keeps the definitions, unless the schema has changed since it was last read (the
//     triggers, or the table itself, may be gone or made anew); a database without the version
//     or its triggers (one built before them) takes every commit for a change;
//   - data_version does not change for this connection's own changes, uncommitted ones
//     included, so the session watches those itself: a row of STORED_PROCEDURES written (the
//     update hook), a schema statement (CREATE, DROP, ALTER), and every statement that is
//     read-only and answers no rows, which is how ROLLBACK, and any other control statement
//     that might take a change back, looks (ownChanges_), when the transaction it ends or
//     rolls back in had such a change of the session's (tookBack): a failed call's rollback
//     keeps them.
// Either drops every definition: the next calls read them again. Registrations, which write
// to other tables with nearly every call, from many connections at once, and reading workloads
// keep them for good.

Definition& SqliteSession::definition(std::string_view name) {
  if (transactions_ == 0 || !versionReadInUnit_) {
    const std::int64_t version = dataVersion();
    versionReadInUnit_ = transactions_ > 0;
    if (version != definitionsVersion_) {
      definitionsVersion_ = version;
      const std::optional<std::int64_t> procedures = proceduresVersion();
      if (!procedures || procedures != definitionsProceduresVersion_) cache_.forgetDefinitions();
      definitionsProceduresVersion_ = procedures;
    }
  }
  if (ownChanges_ != definitionsOwnChanges_ || proceduresWritten_) {
    cache_.forgetDefinitions();
    // Inside a transaction the version may have been read since with this connection's own
    // change in it, which a rollback would take back: another connection's change could then
    // bring it to the same value.
    if (proceduresWritten_ && !sqlite3_get_autocommit(db_)) definitionsProceduresVersion_.reset();
    proceduresWritten_ = false;
    definitionsOwnChanges_ = ownChanges_;
  }
  if (Definition* kept = cache_.definition(name)) return *kept;

  sqlite3_stmt* st = ready(lookup_,
                           "SELECT PARAMETERS, BODY FROM STORED_PROCEDURES "
                           "WHERE NAME = ?1 COLLATE NOCASE");
  // Bound, not spliced: names come from outside.
  sqlite3_bind_text(st, 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
  int rc = sqlite3_step(st);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) fail(st, {});
  if (rc == SQLITE_DONE) {
    sqlite3_reset(st);
    throwDatabaseError(fmt::format("Could not find stored procedure '{}'", name));
  }
  std::vector<std::string> parameters;
  if (sqlite3_column_type(st, 0) != SQLITE_NULL)
    for (std::string_view n : text::splitList(columnText(st, 0), ','))
      parameters.push_back(text::toUpper(n));
  if (sqlite3_column_type(st, 1) == SQLITE_NULL) {
    sqlite3_reset(st);
    throwDatabaseError(fmt::format("Procedure {} has no body", name));
  }
  std::string body(columnText(st, 1));
  sqlite3_reset(st);
  return cache_.keep(name, std::move(parameters), body);
}

// A statement that may have taken back changes of this session's (ROLLBACK, ROLLBACK TO, and
// whatever else runs read-only and answers no rows): it can have taken back a definition only if
// the session changed STORED_PROCEDURES or the schema in the transaction open. A database
// without the procedures' version keeps the stricter rule, every such statement a change: its
// changes to STORED_PROCEDURES are seen by the update hook alone.
void SqliteSession::tookBack() {
  if (proceduresChangedInTransaction_ || !definitionsProceduresVersion_) ++ownChanges_;
}

// No transaction open: nothing of this session's is left to take back.
void SqliteSession::settled() {
  if (sqlite3_get_autocommit(db_)) proceduresChangedInTransaction_ = false;
}

// PRAGMA data_version of the main database.
std::int64_t SqliteSession::dataVersion() {
  sqlite3_stmt* st = ready(dataVersion_, "PRAGMA data_version");
  if (sqlite3_step(st) != SQLITE_ROW) fail(st, {});
  std::int64_t version = sqlite3_column_int64(st, 0);
  sqlite3_reset(st);
  return version;
}

// The version of the procedures in STORED_PROCEDURES_VERSION, or none: the database has no such
// table (a query that cannot be prepared is no error here), no row in it or not the three
// triggers that move it, or its schema has changed since the query last ran, which SQLite shows
// by preparing the query again.
std::optional<std::int64_t> SqliteSession::proceduresVersion() {
  bool fresh = false;
  if (!proceduresVersion_) {
    sqlite3_stmt* prepared = nullptr;
    if (sqlite3_prepare_v3(db_, "SELECT VERSION FROM main.STORED_PROCEDURES_VERSION", -1,
                           SQLITE_PREPARE_PERSISTENT, &prepared, nullptr) != SQLITE_OK)
      return std::nullopt;
    proceduresVersion_.reset(prepared);
    proceduresVersionPrepared_ = 0;
    fresh = true;
  }
  sqlite3_stmt* st = proceduresVersion_.get();
  const int rc = sqlite3_step(st);
  std::optional<std::int64_t> version;
  if (rc == SQLITE_ROW) version = sqlite3_column_int64(st, 0);
  sqlite3_reset(st);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
    proceduresVersion_.reset();  // the table gone: prepared again the next time, or not
    return std::nullopt;
  }
  const int prepared = sqlite3_stmt_status(st, SQLITE_STMTSTATUS_REPREPARE, 0);
  if (fresh || prepared != proceduresVersionPrepared_) {
    // A schema the session has not seen: whether the triggers are there is read from it once.
    if (!fresh) version.reset();
    proceduresVersionPrepared_ = prepared;
    sqlite3_stmt* triggers = ready(proceduresTriggers_,
                                   "SELECT COUNT(*) FROM main.sqlite_master WHERE type = 'trigger' "
                                   "AND UPPER(tbl_name) = 'STORED_PROCEDURES' AND UPPER(name) IN "
                                   "('STORED_PROCEDURES_INSERTED', 'STORED_PROCEDURES_UPDATED', "
                                   "'STORED_PROCEDURES_DELETED')");
    if (sqlite3_step(triggers) != SQLITE_ROW) fail(triggers, {});
    proceduresVersionMoves_ = sqlite3_column_int(triggers, 0) == 3;
    sqlite3_reset(triggers);
  }
  return proceduresVersionMoves_ ? version : std::nullopt;
}

// A statement the session itself runs, prepared at its first use.
sqlite3_stmt* SqliteSession::ready(Statement& st, const char* sql) {
  if (st) return st.get();
  sqlite3_stmt* prepared = nullptr;
  if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &prepared, nullptr) != SQLITE_OK)
    fail(nullptr, {});
  st.reset(prepared);
  return prepared;
}

// Runs the statement the session itself uses for a savepoint.
void SqliteSession::control(Statement& st, const char* sql, std::string_view procedure) {
  sqlite3_stmt* ready = this->ready(st, sql);
  if (sqlite3_step(ready) != SQLITE_DONE) fail(ready, procedure);
  sqlite3_reset(ready);
}

Answer SqliteSession::runProcedure(std::string_view name, Definition& def, const Values& values) {
  Prepared& body = *def.body;
  // One savepoint around a body of several statements: a procedure that fails half-way
  // leaves nothing behind. A single statement is atomic by itself. (Only the first
  // statement is prepared here: a later one may use a table that an earlier one creates.)
  if (cache_.singleStatement(body, name)) return run(body, &def, &values, name);
  // Inside a unit of work, the unit takes back a call that fails, whole, with every procedure
  // it has run: a savepoint of the procedure's own would only copy again each page the body
  // writes, which costs more the larger the tables (the body's writes fall on more pages).
  if (transactions_ > 0) return run(body, &def, &values, name);
  // Outside a transaction of the caller's, the body runs in a transaction of its own that
  // takes the write lock first (BEGIN IMMEDIATE), waiting for it as any statement waits. A
  // body that began by reading and then wanted to write would instead be refused at once
  // whenever another connection wrote in between. Inside the caller's transaction a
  // savepoint does the same work.
  if (sqlite3_get_autocommit(db_)) {
    control(begin_, "BEGIN IMMEDIATE", name);
    try {
      Answer answer = run(body, &def, &values, name);
      control(commit_, "COMMIT", name);
      return answer;
    } catch (...) {
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }
  control(savepoint_, "SAVEPOINT nfpa_procedure", name);
  try {
    Answer answer = run(body, &def, &values, name);
    control(release_, "RELEASE nfpa_procedure", name);
    return answer;
  } catch (...) {
    sqlite3_exec(db_, "ROLLBACK TO nfpa_procedure; RELEASE nfpa_procedure", nullptr, nullptr,
                 nullptr);
    throw;
  }
}

void SqliteSession::bindAll(sqlite3_stmt* st, std::size_t index, Definition* def,
                            const Values* values, std::string_view procedure) {
  const int count = sqlite3_bind_parameter_count(st);
  if (count == 0) return;
  if (!def) throwDatabaseError("Plain SQL commands take no parameters; send values as literals");
  const std::vector<int>& slots = StatementCache::slotsOf(*def, index, st);
  // Every parameter is bound at every run, null ones included: a text bound by an earlier run
  // points into a value that is gone (bindValue). Binding one null costs SQLite some four times
  // what clearing one parameter does: a statement whose parameters were mostly null at its last
  // run (a filter's arguments) has them all cleared at once, and only the others bound.
  const bool cleared = def->mostlyNull[index];
  if (cleared) sqlite3_clear_bindings(st);
  int nulls = 0;
  for (int i = 1; i <= count; ++i) {
    const int slot = slots[i - 1];
    if (slot == kUnnamed)
      throwDatabaseError(fmt::format(
          "Procedure {} uses a parameter without a name; name it as in its PARAMETERS", procedure));
    if (slot == kUnknown)
      throwDatabaseError(fmt::format("Procedure {} uses {}, which is not one of its parameters",
                                     procedure, sqlite3_bind_parameter_name(st, i)));
    const Variant& value = *(*values)[slot];
    if (isNull(value)) {
      ++nulls;
      if (cleared) continue;
    }
    bindValue(st, i, value);
  }
  def->mostlyNull[index] = 4 * nulls > count + 3;
}

// ---- Statements ------------------------------------------------------------------------------

// Runs the statements in order, the body of `def` (named `procedure`, for messages) with
// `values`, or a plain command when `def` is null. The first statement with result columns
// gives the answer.
Answer SqliteSession::run(Prepared& p, Definition* def, const Values* values,
                          std::string_view procedure) {
  Answer answer;
  for (std::size_t index = 0;; ++index) {
    // Every statement of the cache is left reset after its run, whatever its end (fail() resets
    // one that failed, the catch below one that a row's values stopped half-way), so that its
    // parameters can be bound at once.
    sqlite3_stmt* st = cache_.statementAt(p, index, procedure);
    if (!st) break;
    bindAll(st, index, def, values, procedure);
    // Counted before the step, which may fail half-way through its changes.
    if (sqlite3_stmt_readonly(st)) {
      if (sqlite3_column_count(st) == 0) tookBack();
    } else if (changesSchema(st)) {
      ++ownChanges_;
      proceduresChangedInTransaction_ = true;
    }
    int rc = sqlite3_step(st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) fail(st, procedure);
    try {
      // Columns are read after the first step: a cached statement whose tables changed is
      // prepared again by that step, and only then shows its new columns.
      int columns = sqlite3_column_count(st);
      bool keep = columns > 0 && !answer;
      if (keep) {
        answer.emplace();
        answer->columns = StatementCache::columnNames(p, index, st);
      }
      for (; rc == SQLITE_ROW; rc = sqlite3_step(st)) {
        if (!keep) continue;
        // Most answers have a row or a few.
        if (answer->rows.empty()) answer->rows.reserveValues(2 * static_cast<std::size_t>(columns));
        for (int c = 0; c < columns; ++c) appendColumn(answer->rows, st, c);
        answer->rows.endRow();
      }
    } catch (...) {
      sqlite3_reset(st);
      throw;
    }
    if (rc != SQLITE_DONE) fail(st, procedure);
    sqlite3_reset(st);
    settled();
  }
  return answer;
}

}  // namespace nfpa::drivers::sqlite
