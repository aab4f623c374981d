// A value that threads share, reached only through its mutex held: Guarded<T> keeps the two
// together, and lock() answers an accessor that holds the mutex for as long as it lives. Code
// that touches the value without the mutex held does not compile:
//
//   Guarded<std::set<int>> open;
//   open.lock()->insert(3);            // the mutex held for the statement
//   {
//     auto held = open.lock();         // held to the end of the block
//     for (int n : *held) ...
//   }
//
// The accessor can be neither copied nor moved, so it cannot outlive its block; and a
// reference into the value taken from a temporary accessor (`*open.lock()`) does not compile,
// since that accessor ends with its statement.
#pragma once

#include <mutex>
#include <utility>

namespace nfpa {

template <typename T>
class Guarded {
 public:
  class Access {
   public:
    Access(const Access&) = delete;
    Access& operator=(const Access&) = delete;

    T* operator->() const { return &value_; }
    T& operator*() const& { return value_; }
    T& operator*() const&& = delete;

   private:
    friend class Guarded;
    Access(std::mutex& mutex, T& value) : lock_(mutex), value_(value) {}

    std::lock_guard<std::mutex> lock_;
    T& value_;
  };

  template <typename... Args>
  explicit Guarded(Args&&... args) : value_(std::forward<Args>(args)...) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  // Waits for the mutex; the accessor releases it when it ends.
  [[nodiscard]] Access lock() { return Access(mutex_, value_); }

 private:
  std::mutex mutex_;
  T value_;
};

}  // namespace nfpa
