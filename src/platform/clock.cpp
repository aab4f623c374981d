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
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

void setNow(std::optional<DateTime> fixed) {
  std::lock_guard lock(g_mutex);
  g_fixed = fixed;
}

}  // namespace nfpa::clock
