#include "platform/clock.h"

#include <ctime>
#include <mutex>

namespace nfpa::clock {

namespace {
std::mutex g_mutex;
std::optional<DateTime> g_fixed;
}  // namespace

DateTime now() {
  {
    std::lock_guard lock(g_mutex);
    if (g_fixed) return *g_fixed;
  }
  // Broken down once a second per thread: the component asks for now many times a second.
  thread_local std::time_t last = -1;
  thread_local DateTime local;
  const std::time_t t = std::time(nullptr);
  if (t != last) {
    std::tm tm{};
    localtime_r(&t, &tm);
    local = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
    last = t;
  }
  return local;
}

void setNow(std::optional<DateTime> fixed) {
  std::lock_guard lock(g_mutex);
  g_fixed = fixed;
}

}  // namespace nfpa::clock
