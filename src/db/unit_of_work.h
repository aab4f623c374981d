// One unit of work: everything a method call writes is committed together or not at all.
//
// A method's routines each send their own commands, and a failure stops the method half-way;
// without a transaction, what the routines before it wrote would stay, with no id handed back
// to finish or remove it. The unit opens a transaction on the call's connection (a savepoint
// when the connection's caller already holds a transaction, so that the caller's own work
// stays the caller's), and the method commits it on success and takes it back on failure.
//
// The log rows of a failure must outlive the rollback: while a unit is open on a connection,
// the log writer hands its inserts to the unit, which sends them once the unit has ended,
// committed or taken back. Routines below the method frame know nothing of this: they send
// the same commands in the same order.
#pragma once

#include <memory>
#include <vector>

#include "ado/ado.h"
#include "db/log.h"
#include "drivers/driver.h"
#include "platform/variant.h"

namespace nfpa {

class UnitOfWork {
 public:
  // Opens the unit on an open connection: a transaction, or a savepoint inside the caller's.
  // Errors of the engine (a lock not granted in time, a connection lost) are thrown.
  UnitOfWork(std::shared_ptr<Connection> connection, drivers::Access access);
  // A unit neither committed nor taken back is taken back.
  ~UnitOfWork();
  UnitOfWork(const UnitOfWork&) = delete;
  UnitOfWork& operator=(const UnitOfWork&) = delete;

  // Commits. When the commit fails, the unit is taken back and the error thrown: nothing of
  // it stays. Either way the unit has ended and its log rows are written.
  void commit();
  // Takes everything back; never throws. The unit has ended and its log rows are written.
  void rollback() noexcept;

  // Whether a unit open on `connection` (a Variant holding a Connection) takes `insert` to
  // send after it ends. False when no unit is open there: send it now.
  static bool defer(const Variant& connection, const LogInsert& insert);

 private:
  void end() noexcept;

  std::shared_ptr<Connection> connection_;
  bool savepoint_ = false;  // inside the caller's transaction
  bool open_ = true;
  std::vector<LogInsert> deferred_;
  UnitOfWork* outer_;  // the unit open on this thread before this one
};

}  // namespace nfpa
