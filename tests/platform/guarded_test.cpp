// A guarded value: reached only through its mutex held, by every thread at once.
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/guarded.h"

namespace nfpa {
namespace {

using Access = Guarded<std::set<int>>::Access;

// What does not compile: an accessor copied or moved (it would hold the lock past its block),
// and a reference into the value taken from an accessor that ends with its statement.
static_assert(!std::is_copy_constructible_v<Access> && !std::is_move_constructible_v<Access>);
static_assert(!std::is_copy_assignable_v<Access> && !std::is_move_assignable_v<Access>);
template <typename G>
concept DereferencesATemporary = requires(G& g) {
  *g.lock();
};
static_assert(!DereferencesATemporary<Guarded<std::set<int>>>);
template <typename G>
concept DereferencesAHeldOne = requires(typename G::Access& held) {
  *held;
};
static_assert(DereferencesAHeldOne<Guarded<std::set<int>>>);

TEST(Guarded, ThreadsChangingTheValueAtOnceLoseNothing) {
  constexpr int kThreads = 4, kEach = 20000;
  Guarded<std::set<int>> numbers;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        if (i % 2) {
          numbers.lock()->insert(t * kEach + i);
        } else {
          auto held = numbers.lock();
          held->insert(t * kEach + i);
          EXPECT_TRUE((*held).contains(t * kEach + i));
        }
      }
    });
  for (std::thread& t : threads) t.join();
  const auto held = numbers.lock();
  ASSERT_EQ(held->size(), static_cast<std::size_t>(kThreads * kEach));
  EXPECT_EQ(*held->begin(), 0);
  EXPECT_EQ(*held->rbegin(), kThreads * kEach - 1);
}

}  // namespace
}  // namespace nfpa
