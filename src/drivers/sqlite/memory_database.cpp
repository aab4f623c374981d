/*
 * Counts, under one mutex, the connections open on each named in-memory database; the first
 * acquire of a name clears any file left at its path, and the last release removes the file with
 * its -wal, -shm and -journal companions.
 */
#include "drivers/sqlite/memory_database.h"

#include <fmt/format.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <system_error>
#include <unordered_map>

namespace nfpa::drivers::sqlite {

namespace {

std::mutex memoryMutex;
std::unordered_map<std::string, int> memoryUsers;  // connections open per name

std::filesystem::path memoryPath(const std::string& name) {
  // Chosen once per process: /dev/shm when it is a writable directory, else the temporary folder.
  static const std::filesystem::path folder = [] {
    std::error_code ec;
    if (std::filesystem::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0)
      return std::filesystem::path("/dev/shm");
    return std::filesystem::temp_directory_path();
  }();
  // The process id in the name keeps two processes apart.
  return folder / fmt::format("nfpa-memory-{}-{}.db", ::getpid(), name);
}

void removeMemoryFiles(const std::filesystem::path& path) {
  std::error_code ec;
  for (const char* suffix : {"", "-wal", "-shm", "-journal"})
    std::filesystem::remove(path.string() + suffix, ec);
}

}  // namespace

std::string acquireMemoryDatabase(const std::string& name) {
  std::lock_guard lock(memoryMutex);
  const std::filesystem::path path = memoryPath(name);
  // A count of zero before this call means a new database.
  if (memoryUsers[name]++ == 0) removeMemoryFiles(path);
  return path.string();
}

void releaseMemoryDatabase(const std::string& name) {
  std::lock_guard lock(memoryMutex);
  auto it = memoryUsers.find(name);
  // A name never acquired, or already fully released, is ignored.
  if (it == memoryUsers.end()) return;
  if (--it->second == 0) {
    removeMemoryFiles(memoryPath(name));
    memoryUsers.erase(it);
  }
}

}  // namespace nfpa::drivers::sqlite
