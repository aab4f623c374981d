// A session of the embedded engine: plain SQL, stored procedures read from the database's
// STORED_PROCEDURES table, and the transactions of a unit of work (sqlite_driver.h says what a
// caller sees of it; open() there makes one).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "drivers/driver.h"
#include "drivers/procedure_call.h"
#include "drivers/sqlite/handles.h"
#include "drivers/sqlite/statement_cache.h"
#include "drivers/sqlite/writer_queue.h"

namespace nfpa::drivers::sqlite {

class SqliteSession final : public Session {
 public:
  // `writers` is the queue of the database file's writers (none for a private memory database).
  SqliteSession(Handle handle, std::shared_ptr<WriterQueue> writers,
                std::chrono::milliseconds busyTimeout);

  std::string dbmsName() const override { return "SQLite"; }

  bool inTransaction() override;
  void begin(Access access, const WriteKeys& keys) override;
  void commit() override;
  void rollback() override;
  void savepoint() override;
  void releaseSavepoint() override;
  void rollbackToSavepoint() override;

 protected:
  Answer doExecute(std::string_view commandText, const KnownCall* known) override;
  Answer doCallProcedure(std::string_view name,
                         const std::vector<TypedParameter>& parameters) override;

 private:
  void requireUnitTransaction() const;
  Definition& definition(std::string_view name);
  std::int64_t dataVersion();
  std::optional<std::int64_t> proceduresVersion();
  sqlite3_stmt* ready(Statement& st, const char* sql);
  void control(Statement& st, const char* sql, std::string_view procedure);
  // A call by name with its values in the order of the definition's parameters, whether read
  // from a command text or given with it (KnownCall).
  Answer runCall(std::string_view name, std::span<const Variant> arguments);
  Answer runProcedure(std::string_view name, Definition& def, const Values& values);
  void bindAll(sqlite3_stmt* st, std::size_t index, Definition* def, const Values* values,
               std::string_view procedure);
  Answer run(Prepared& p, Definition* def, const Values* values, std::string_view procedure);
  void tookBack();
  void settled();
  [[noreturn]] void fail(sqlite3_stmt* st, std::string_view procedure) const {
    sqlite::fail(db_, st, procedure);
  }

  // Members go in the reverse order: the statements are finalised, then the handle closes
  // (taking back a transaction left open), and only then does the writer's turn pass on.
  std::shared_ptr<WriterQueue> writers_;
  std::chrono::milliseconds busyTimeout_;
  WriterQueue::Turn turn_;  // held by a writing unit of work from its opening to its end
  Handle handle_;
  sqlite3* db_;
  StatementCache cache_;
  std::int64_t definitionsVersion_ = -1;  // data_version when the definitions were read
  // STORED_PROCEDURES_VERSION then (none: not known, and every data_version moved is a change)
  std::optional<std::int64_t> definitionsProceduresVersion_;
  std::uint64_t definitionsOwnChanges_ = 0;
  std::uint64_t ownChanges_ = 0;    // statements run that may have taken changes back
  bool proceduresWritten_ = false;  // a row of STORED_PROCEDURES written by this session
  // A row of STORED_PROCEDURES or the schema changed by this session in the transaction open
  // (cleared once none is): what a rollback could take back of the definitions.
  bool proceduresChangedInTransaction_ = false;
  ProcedureCall call_;  // the call being run, parsed from its command text
  Values values_;       // its values, in the order of its definition's parameters
  // Statements the session runs for itself, each prepared at its first use.
  Statement dataVersion_;
  Statement proceduresVersion_;          // none until prepared, or while the database has none
  int proceduresVersionPrepared_ = 0;    // its automatic re-preparations when it last ran
  bool proceduresVersionMoves_ = false;  // the schema then had the triggers that move it
  Statement proceduresTriggers_;
  Statement lookup_;
  Statement savepoint_;
  Statement release_;
  Statement begin_;
  Statement commit_;
  Statement beginWrite_;
  Statement beginRead_;
  Statement unitSavepoint_;
  Statement unitRelease_;
  int transactions_ = 0;            // transactions and savepoints opened by begin() and savepoint()
  bool versionReadInUnit_ = false;  // data_version asked since the unit's transaction began
};

}  // namespace nfpa::drivers::sqlite
