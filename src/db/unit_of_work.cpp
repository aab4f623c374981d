#include "db/unit_of_work.h"

#include <cassert>
#include <utility>

#include "db/log.h"
#include "platform/errors.h"

namespace nfpa {

namespace {
// The innermost unit of this thread. A call runs on its caller's thread from start to end, so
// the command hook, which knows nothing of the call, finds the units that wait here.
thread_local UnitOfWork* innermost = nullptr;
}  // namespace

UnitOfWork::UnitOfWork(std::shared_ptr<Connection> connection, drivers::Access access)
    : connection_(std::move(connection)), access_(access), outer_(innermost) {
  innermost = this;
  drivers::setCommandHook(&UnitOfWork::openWaiting);
}

UnitOfWork::~UnitOfWork() {
  rollback();
}

void UnitOfWork::open() {
  drivers::Session& session = connection_->session();
  const bool inside = session.inTransaction();
  session.clearConflict();
  try {
    if (inside)
      session.savepoint();
    else
      session.begin(access_, keys_);
  } catch (const ConflictError&) {
    conflicted_ = !inside;
    throw;
  }
  savepoint_ = inside;
  state_ = State::Open;
}

void UnitOfWork::writesOnly(drivers::WriteKeys keys) {
  if (state_ == State::Waiting) keys_ = std::move(keys);
}

void UnitOfWork::openWaiting() {
  openFrom(innermost);
  drivers::setCommandHook(nullptr);  // not reached when an opening fails: the next command retries
}

void UnitOfWork::openFrom(UnitOfWork* unit) {
  if (!unit) return;
  openFrom(unit->outer_);
  if (unit->state_ == State::Waiting) unit->open();
}

void UnitOfWork::commit() {
  if (state_ == State::Open) {
    try {
      drivers::Session& session = connection_->session();
      if (savepoint_)
        session.releaseSavepoint();
      else
        session.commit();
    } catch (const ConflictError&) {
      // Taken back; the unit's own transaction does not end the unit yet: whether its log rows
      // are written is for rollback() or retract() to say.
      conflicted_ = !savepoint_;
      if (conflicted_)
        takeBack();
      else
        rollback();
      throw;
    } catch (...) {
      rollback();
      throw;
    }
  }
  end();
}

void UnitOfWork::rollback() noexcept {
  takeBack();
  end();
}

bool UnitOfWork::conflicted() const {
  if (conflicted_) return true;
  return state_ == State::Open && !savepoint_ && connection_->session().conflicted();
}

void UnitOfWork::retract() noexcept {
  takeBack();
  deferred_.clear();
  end();
}

void UnitOfWork::takeBack() noexcept {
  if (state_ == State::Open) {
    state_ = State::TakenBack;
    try {
      drivers::Session& session = connection_->session();
      if (savepoint_)
        session.rollbackToSavepoint();
      else
        session.rollback();
    } catch (...) {
      // A connection lost half-way: the server takes the transaction back itself.
    }
  }
}

void UnitOfWork::end() noexcept {
  if (state_ == State::Ended) return;
  state_ = State::Ended;
  // Units end in the reverse order of their beginning: a method's frame holds its unit in a
  // scope of its own, inside its caller's.
  assert(innermost == this);
  bool waiting = false;  // a unit of this thread that has not opened yet
  for (UnitOfWork** u = &innermost; *u;) {
    if (*u == this) {
      *u = outer_;
      continue;
    }
    waiting = waiting || (*u)->state_ == State::Waiting;
    u = &(*u)->outer_;
  }
  drivers::setCommandHook(waiting ? &UnitOfWork::openWaiting : nullptr);
  const Variant connection(std::static_pointer_cast<Object>(connection_));
  for (const LogInsert& insert : std::exchange(deferred_, {})) sendLogCommand(connection, insert);
}

bool UnitOfWork::defer(const Variant& connection, const LogInsert& insert) {
  if (state_ == State::Ended || asConnection(connection) != connection_) return false;
  deferred_.push_back(insert);
  return true;
}

}  // namespace nfpa
