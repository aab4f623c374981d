#include "db/unit_of_work.h"

#include <utility>

#include "db/log.h"

namespace nfpa {

namespace {
// The innermost unit open on this thread. A call runs on its caller's thread from start to
// end, so the log writer finds its method's unit here.
thread_local UnitOfWork* innermost = nullptr;
}  // namespace

UnitOfWork::UnitOfWork(std::shared_ptr<Connection> connection, drivers::Access access)
    : connection_(std::move(connection)), outer_(innermost) {
  drivers::Session& session = connection_->session();
  savepoint_ = session.inTransaction();
  if (savepoint_)
    session.savepoint();
  else
    session.begin(access);
  innermost = this;
}

UnitOfWork::~UnitOfWork() {
  rollback();
}

void UnitOfWork::commit() {
  if (!open_) return;
  try {
    drivers::Session& session = connection_->session();
    if (savepoint_)
      session.releaseSavepoint();
    else
      session.commit();
  } catch (...) {
    rollback();
    throw;
  }
  end();
}

void UnitOfWork::rollback() noexcept {
  if (!open_) return;
  try {
    drivers::Session& session = connection_->session();
    if (savepoint_)
      session.rollbackToSavepoint();
    else
      session.rollback();
  } catch (...) {
    // A connection lost half-way: the server takes the transaction back itself.
  }
  end();
}

void UnitOfWork::end() noexcept {
  open_ = false;
  // Units end in the reverse order of their opening; unlink this one wherever it stands.
  for (UnitOfWork** u = &innermost; *u; u = &(*u)->outer_) {
    if (*u == this) {
      *u = outer_;
      break;
    }
  }
  const Variant connection(std::static_pointer_cast<Object>(connection_));
  for (const LogInsert& insert : std::exchange(deferred_, {})) sendLogCommand(connection, insert);
}

bool UnitOfWork::defer(const Variant& connection, const LogInsert& insert) {
  if (!innermost) return false;
  const std::shared_ptr<Connection> target = asConnection(connection);
  if (!target) return false;
  for (UnitOfWork* u = innermost; u; u = u->outer_) {
    if (u->connection_ == target) {
      u->deferred_.push_back(insert);
      return true;
    }
  }
  return false;
}

}  // namespace nfpa
