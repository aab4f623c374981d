// One unit of work: everything a method call writes is committed together or not at all.
//
// A method's routines each send their own commands, and a failure stops the method half-way;
// without a transaction, what the routines before it wrote would stay, with no id handed back
// to finish or remove it. The unit opens a transaction on the call's connection (a savepoint
// when the connection's caller already holds a transaction, so that the caller's own work
// stays the caller's), and the method commits it on success and takes it back on failure.
//
// The unit opens at the first command the call sends, on any connection (the thread's command
// hook, drivers/driver.h), not when the method starts: a writing call takes the write lock with
// its first command, so that every read its decisions depend on and every write come after it,
// while a call that fails on a check that needs no database waits for no lock and answers at
// once. A call that sends no command opens nothing, and has nothing to commit or take back.
//
// The log rows of a failure must outlive the rollback: the unit travels in the call's context
// (db/context.h), and while it lasts, open or not yet, the log writer hands it the inserts for
// its connection, which it sends once it has ended, committed or taken back; they never open a
// unit. Routines below the method frame know nothing of this: they send the same commands in
// the same order.
//
// An engine may refuse a transaction as one that ran at the same time as another and lost (a
// serialization failure, a deadlock: ConflictError). The unit then says so (conflicted), and
// the method frame takes it back with the log rows of the attempt (retract) and sends the call
// again in a new unit (component/frame.h).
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
  // A unit on an open connection, which opens at the first command this thread sends while it
  // lasts: a transaction with `access`, or a savepoint when the connection is then inside the
  // caller's. An error of the engine on opening (a lock not granted in time, a connection lost)
  // fails that command, and the next command tries again.
  UnitOfWork(std::shared_ptr<Connection> connection, drivers::Access access);
  // A unit neither committed nor taken back is taken back.
  ~UnitOfWork();
  UnitOfWork(const UnitOfWork&) = delete;
  UnitOfWork& operator=(const UnitOfWork&) = delete;

  // Commits. When the commit fails, the unit is taken back and the error thrown: nothing of
  // it stays. Either way the unit has ended and its log rows are written, but for a commit
  // refused as a conflict (conflicted()): then the unit ends with rollback() or retract().
  void commit();
  // Takes everything back; never throws. The unit has ended and its log rows are written.
  void rollback() noexcept;

  // Whether the unit's work may go through when sent again: the engine refused its
  // transaction, at a command, at its opening or at its commit, as one that ran at the same
  // time as another and lost (ConflictError, platform/errors.h), and the transaction was the
  // unit's own, not a savepoint in its caller's, which such a refusal dooms with it.
  bool conflicted() const;
  // Takes everything back, log rows included, for the same work to be sent again in a new unit:
  // what the unit would have logged is the account of an attempt that did not count. Never
  // throws.
  void retract() noexcept;

  // Narrows a writing unit that has not opened yet to what `keys` name (drivers::WriteKeys):
  // the method has read its parameters and knows every row it may write. A unit already open
  // keeps the lock it took. The keys stand for this unit only: a call sent again sets them again.
  void writesOnly(drivers::WriteKeys keys);

  // Whether the unit takes `insert` to send after it ends: when `connection` (a Variant holding
  // a Connection) is the unit's and the unit has not ended. False: send it now.
  bool defer(const Variant& connection, const LogInsert& insert);

 private:
  // TakenBack: the transaction is, the unit has not ended (its log rows wait).
  enum class State { Waiting, Open, TakenBack, Ended };

  void open();
  void end() noexcept;
  void takeBack() noexcept;
  // The command hook: opens the units of this thread that wait, the outermost first.
  static void openWaiting();
  static void openFrom(UnitOfWork* unit);

  std::shared_ptr<Connection> connection_;
  drivers::Access access_;
  drivers::WriteKeys keys_;
  State state_ = State::Waiting;
  bool savepoint_ = false;   // inside the caller's transaction
  bool conflicted_ = false;  // refused as a conflict at its opening or its commit
  std::vector<LogInsert> deferred_;
  UnitOfWork* outer_;  // the unit of this thread begun before this one
};

}  // namespace nfpa
