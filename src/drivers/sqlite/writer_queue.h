// The calls of one process that write to one database file take turns in the order they
// asked.
//
// A writing call holds the database's write lock from its start to its end. SQLite lets the
// connections that find it taken poll for it, sleeping up to 100 ms between tries, so with
// many writers the lock passes back and forth between those that happen to be awake: the
// others sleep through every release (eight threads registering at once managed fewer calls a
// second than one thread alone), and one may wait past its busy timeout while the rest are
// served. Inside one process the writers queue instead, each woken as soon as the one before
// it ends; the database's own lock still orders them against other processes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace nfpa::drivers::sqlite {

class WriterQueue : public std::enable_shared_from_this<WriterQueue> {
 public:
  // A writer's turn: the queue moves on when it is destroyed or reset.
  class Turn {
   public:
    Turn() = default;
    explicit Turn(std::shared_ptr<WriterQueue> queue) : queue_(std::move(queue)) {}
    Turn(Turn&& other) noexcept = default;
    Turn& operator=(Turn&& other) noexcept {
      if (this != &other) {
        end();
        queue_ = std::move(other.queue_);
      }
      return *this;
    }
    ~Turn() { end(); }
    void end();

   private:
    std::shared_ptr<WriterQueue> queue_;
  };

  // Waits for this writer's turn, at most `timeout`; the database's "database is locked"
  // error when it does not come in time.
  Turn take(std::chrono::milliseconds timeout);

  // The writers waiting for their turn now.
  std::size_t waiting();

 private:
  void release();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::uint64_t> waiting_;
  std::uint64_t next_ = 0;
  bool held_ = false;
};

// The queue of the writers of one database file of this process, shared by every session
// open on it (by whatever path).
std::shared_ptr<WriterQueue> writerQueueFor(const std::string& path);

}  // namespace nfpa::drivers::sqlite
