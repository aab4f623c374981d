// The writers of one database file in one process take turns in the order they asked, and
// one that waits past its timeout leaves the queue with the database's own error.
#include "drivers/sqlite/writer_queue.h"

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/errors.h"

namespace nfpa::drivers::sqlite {
namespace {

using namespace std::chrono_literals;

void waitUntilWaiting(WriterQueue& queue, std::size_t n) {
  while (queue.waiting() < n) std::this_thread::yield();
}

TEST(WriterQueue, TurnsComeInTheOrderAsked) {
  auto queue = std::make_shared<WriterQueue>();
  WriterQueue::Turn first = queue->take(1s);
  std::mutex mutex;
  std::vector<int> order;
  std::vector<std::thread> writers;
  for (int w = 0; w < 5; ++w) {
    writers.emplace_back([&, w] {
      WriterQueue::Turn turn = queue->take(10s);
      std::lock_guard lock(mutex);
      order.push_back(w);
    });
    waitUntilWaiting(*queue, static_cast<std::size_t>(w) + 1);  // each asks after the one before
  }
  first.end();
  for (std::thread& t : writers) t.join();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(queue->waiting(), 0u);
}

TEST(WriterQueue, AWriterWaitingTooLongLeavesTheQueue) {
  auto queue = std::make_shared<WriterQueue>();
  std::optional<WriterQueue::Turn> held(queue->take(1s));
  std::string message;
  try {
    queue->take(20ms);
  } catch (const Error& e) {
    message = e.what();
  }
  EXPECT_EQ(message, "database is locked");
  EXPECT_EQ(queue->waiting(), 0u);
  held.reset();
  // The one that gave up is not waited for.
  EXPECT_NO_THROW(queue->take(0ms));
}

TEST(WriterQueue, OneQueuePerFileWhateverThePath) {
  const std::string path = testing::TempDir() + "writer_queue_test.db";
  auto a = writerQueueFor(path);
  auto b = writerQueueFor(testing::TempDir() + "./writer_queue_test.db");
  auto c = writerQueueFor(testing::TempDir() + "another_writer_queue_test.db");
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
}

}  // namespace
}  // namespace nfpa::drivers::sqlite
