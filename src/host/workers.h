// The workers of a host that serves calls (the HTTP service; each handle of the C interface, with
// one): one database connection each, the number of calls it serves at once.
//
// A request takes a worker for the length of its call and gives it back; when none is free
// within a bounded wait it is told to come back later rather than queue without end. A
// connection is opened when its worker is first taken and kept open between calls; one found
// broken after a failed call (a server restarted, a network cut) is closed and opened again
// when its worker is next taken, so that the next call succeeds. The call that found it broken
// has failed already, and being all or nothing, has left nothing behind.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "component/nfpa.h"
#include "json/call.h"
#include "platform/variant.h"

namespace nfpa {
class Connection;
}

namespace nfpa::host {

// The database cannot be reached: a worker's connection could not be opened. The message is
// the driver's, with the passwords of the connection string masked.
class Unreachable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Workers {
  struct Worker {
    std::shared_ptr<Connection> connection;  // null until first opened, and once broken
    bool opened = false;                     // opened once: a new opening is a reopening
  };

 public:
  // What the pool reports as it works: a worker taken or given back, a connection reopened.
  struct Events {
    std::function<void()> taken, returned, reopened;
  };

  Workers(std::string connectionString, int count, Events events = {});
  ~Workers();
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  // A worker for one call, given back when the lease ends.
  class Lease {
   public:
    Lease(Lease&& other) noexcept;
    Lease& operator=(Lease&& other) noexcept;
    ~Lease();
    // Calls the method on the worker's connection (json::callHosted); what the method raised
    // goes through. A call that raised or answered other than 0 makes the lease suspect().
    Variant call(const MethodDescription& method, json::CallArguments& args);
    // Whether the connection answers a trivial query; when it does not, the lease is suspect.
    bool works();
    // Something failed on the connection (a call, or the host's own statements around its
    // calls: its transaction, its keys): when the lease ends, the database is asked whether the
    // connection still works, and when it does not, the connection is dropped so that the
    // worker's next lease opens a new one (after a failover, on the server that is primary
    // now). The connection stays open until then, so that the host may still roll back.
    void suspect() { suspect_ = true; }
    // The worker's open connection, for the host's own transaction around its calls; valid for
    // the length of the lease.
    Connection& connection() const { return *worker_->connection; }

   private:
    void end();
    friend class Workers;
    Lease(Workers* pool, Worker* worker) : pool_(pool), worker_(worker) {}
    Workers* pool_;
    Worker* worker_;
    bool suspect_ = false;
  };

  // A free worker with an open connection; nullopt when none is free within `wait`. Throws
  // Unreachable when the worker's connection cannot be opened (the worker stays free).
  std::optional<Lease> take(std::chrono::milliseconds wait);

  int size() const { return static_cast<int>(workers_.size()); }

 private:
  void give(Worker* worker);
  void open(Worker& worker);

  const std::string connectionString_;
  const Events events_;
  std::vector<Worker> workers_;
  std::mutex mutex_;
  std::condition_variable freed_;
  std::vector<Worker*> free_;  // taken from the back, so that the warmest connection serves
};

}  // namespace nfpa::host
