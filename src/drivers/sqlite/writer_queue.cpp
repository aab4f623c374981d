/*
 * Hands the writers of one database file their turns in the order they asked, using tickets
 * numbered by next_ under one mutex. take queues a ticket and waits until no turn is held and that
 * ticket is first; the Turn it returns calls release when ended. writerQueueFor shares one queue
 * per canonical path and holds it only weakly.
 */
#include "drivers/sqlite/writer_queue.h"

#include <algorithm>
#include <filesystem>
#include <unordered_map>
#include <utility>

#include "platform/errors.h"

namespace nfpa::drivers::sqlite {

void WriterQueue::Turn::end() {
  if (queue_) std::exchange(queue_, nullptr)->release();
}

WriterQueue::Turn WriterQueue::take(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  const std::uint64_t me = next_++;
  waiting_.push_back(me);
  // Both conditions are needed: the front ticket must still wait while the previous writer holds
  // its turn.
  if (!changed_.wait_for(lock, timeout, [&] { return !held_ && waiting_.front() == me; })) {
    waiting_.erase(std::find(waiting_.begin(), waiting_.end(), me));
    changed_.notify_all();  // the one behind may be first now
    throwDatabaseError("database is locked");
  }
  waiting_.pop_front();
  held_ = true;
  return Turn(shared_from_this());
}

std::size_t WriterQueue::waiting() {
  std::lock_guard lock(mutex_);
  return waiting_.size();
}

void WriterQueue::release() {
  {
    std::lock_guard lock(mutex_);
    held_ = false;
  }
  changed_.notify_all();
}

std::shared_ptr<WriterQueue> writerQueueFor(const std::string& path) {
  static std::mutex mutex;
  static std::unordered_map<std::string, std::weak_ptr<WriterQueue>> queues;
  std::error_code ec;
  // Different spellings of the same file map to one queue; when the path cannot be resolved, the
  // raw path is the key.
  std::string key = std::filesystem::weakly_canonical(path, ec).string();
  if (ec || key.empty()) key = path;
  std::lock_guard lock(mutex);
  std::shared_ptr<WriterQueue> queue = queues[key].lock();
  if (!queue) {
    // Dead entries are swept only when a queue is created, so the map never grows by more than the
    // queues that are alive.
    std::erase_if(queues, [](const auto& entry) { return entry.second.expired(); });
    queue = std::make_shared<WriterQueue>();
    queues[key] = queue;
  }
  return queue;
}

}  // namespace nfpa::drivers::sqlite
