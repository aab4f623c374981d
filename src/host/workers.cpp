/*
 * Keeps a fixed set of workers, each holding at most one connection, and hands them out as leases.
 * take waits on freed_ for a free worker, pops it from the back of free_ under mutex_, and opens
 * its connection outside the lock. Ending a lease calls give, which pushes the worker back and
 * wakes one waiter. A lease marked suspect probes its connection with works() as it ends and drops
 * it when broken, so the next take opens a new one and reports the reopening.
 */
#include "host/workers.h"

#include <utility>

#include "ado/ado.h"

namespace nfpa::host {

Workers::Workers(std::string connectionString, int count, Events events)
    : connectionString_(std::move(connectionString)),
      events_(std::move(events)),
      workers_(static_cast<std::size_t>(count < 1 ? 1 : count)) {
  // workers_ is not resized after this, so the pointers kept in free_ stay valid.
  for (Worker& w : workers_) free_.push_back(&w);
}

Workers::~Workers() {
  for (Worker& w : workers_)
    if (w.connection) {
      try {
        w.connection->Close();
      } catch (const std::exception&) {
        // A connection that cannot even close is gone already.
      }
    }
}

std::optional<Workers::Lease> Workers::take(std::chrono::milliseconds wait) {
  Worker* worker = nullptr;
  {
    std::unique_lock lock(mutex_);
    // The predicate is rechecked on each wakeup; false comes back only when the wait ran out with
    // free_ still empty.
    if (!freed_.wait_for(lock, wait, [&] { return !free_.empty(); })) return std::nullopt;
    worker = free_.back();
    free_.pop_back();
  }
  // Made before open, so that when open throws, the worker goes back with a null connection and
  // the next take tries to open it again.
  Lease lease(this, worker);  // given back on every way out, the throw below included
  if (events_.taken) events_.taken();
  if (!worker->connection) open(*worker);
  return lease;
}

void Workers::open(Worker& worker) {
  auto connection = std::make_shared<Connection>(connectionString_);
  try {
    connection->Open();
  } catch (const std::exception& e) {
    // The engine's message comes with the connection string's passwords masked
    // (drivers::connect).
    throw Unreachable(e.what());
  }
  // opened stays true after a connection is dropped, so only a second or later opening counts as a
  // reopening.
  if (worker.opened && events_.reopened) events_.reopened();
  worker.opened = true;
  worker.connection = std::move(connection);
}

void Workers::give(Worker* worker) {
  {
    std::lock_guard lock(mutex_);
    free_.push_back(worker);
  }
  freed_.notify_one();
  if (events_.returned) events_.returned();
}

Workers::Lease::Lease(Lease&& other) noexcept
    : pool_(std::exchange(other.pool_, nullptr)),
      worker_(std::exchange(other.worker_, nullptr)),
      suspect_(std::exchange(other.suspect_, false)) {}

Workers::Lease& Workers::Lease::operator=(Lease&& other) noexcept {
  if (this != &other) {
    end();
    pool_ = std::exchange(other.pool_, nullptr);
    worker_ = std::exchange(other.worker_, nullptr);
    suspect_ = std::exchange(other.suspect_, false);
  }
  return *this;
}

Workers::Lease::~Lease() {
  end();
}

// Gives the worker back, its connection dropped first when the lease found it broken.
void Workers::Lease::end() {
  if (!pool_) return;
  // Only a suspect lease that still holds a connection is probed; a sound lease gives its
  // connection back untouched.
  if (suspect_ && worker_->connection && !works()) {
    try {
      worker_->connection->Close();
    } catch (const std::exception&) {
      // Broken already; it is dropped all the same.
    }
    worker_->connection.reset();
  }
  // Clearing pool_ makes end() run once; a moved-from lease has it null already.
  pool_->give(worker_);
  pool_ = nullptr;
}

Variant Workers::Lease::call(const MethodDescription& method, json::CallArguments& args) {
  Variant result;
  try {
    // The shared_ptr is copied into the Variant, so the call holds the connection for its whole
    // length.
    result = json::callHosted(method, args, Variant(std::shared_ptr<Object>(worker_->connection)));
  } catch (...) {
    suspect();
    throw;
  }
  // Any answer other than the number 0, a 3 for instance, marks the lease suspect, so the
  // connection is probed when the lease ends.
  if (!result.isNumber() || toInt32(result) != 0) suspect();
  return result;
}

bool Workers::Lease::works() {
  if (!worker_->connection || worker_->connection->State() != adStateOpen) {
    suspect();
    return false;
  }
  try {
    // Any exception from this query counts as a broken connection.
    worker_->connection->execute("SELECT 1");
    return true;
  } catch (const std::exception&) {
    suspect();
    return false;
  }
}

}  // namespace nfpa::host
