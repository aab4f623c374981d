#include "host/request_id.h"

#include <fmt/format.h>

#include <algorithm>
#include <random>

namespace nfpa::host {

namespace {

bool isIdCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

}  // namespace

std::string requestId(std::string_view offered) {
  if (!offered.empty() && offered.size() <= 64 &&
      std::all_of(offered.begin(), offered.end(), isIdCharacter))
    return std::string(offered);
  // One generator a thread, so that ids are made without a lock, each seeded with enough of
  // the system's randomness that two threads or two processes do not repeat each other.
  thread_local std::mt19937_64 generator = [] {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device()};
    return std::mt19937_64(seed);
  }();
  return fmt::format("{:016x}", generator());
}

}  // namespace nfpa::host
