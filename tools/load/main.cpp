// nfpa_load: many front ends registering at once on one database file, each thread with its
// own connection; prints the figures and checks that every registration is there whole.
//
//   nfpa_load [--processes P] [--bookings] [THREADS [REGISTRATIONS_PER_THREAD [FILE | CONNECTION]]]
//
// Defaults: 1 process, 8 threads, 1000 registrations each, a temporary file. With P processes
// (forked once the database is made) every process runs THREADS threads, all on the one
// database, as front ends on several machines share it; the figures are those of all of them,
// and the database is checked once, when the last has ended. P times THREADS is at most 676.
// THREADS is a whole number from 1 to 676 and REGISTRATIONS_PER_THREAD one from 1 to 1,000,000
// (each thread registers in containers of its own, load::containerNumber). A connection string
// ("Provider=ODBC;...") runs it on a server database that holds the reference database with its
// demo data (nfpa init --connection ... --demo); what the run registers stays there. With
// --bookings every thread declares for a booking of its own (load::makeBookings, written before
// the run), as front ends of different shippers do; without it they all share the demo's
// booking 1, whose registrations a server runs one at a time.
//
// Exit status: 0 when every call answered 0 and every registration is stored once and whole,
// 1 when not, 2 for a bad argument or a database that cannot be opened or used, with the
// reason on standard error.
#include <fmt/format.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "ado/ado.h"
#include "drivers/driver.h"
#include "platform/text.h"
#include "support/load.h"

namespace {

constexpr const char* kUsage =
    "usage: nfpa_load [--processes P] [--bookings] [THREADS [REGISTRATIONS_PER_THREAD\n"
    "                 [FILE | CONNECTION]]]\n"
    "  P: processes of THREADS threads each on the one database (1), P x THREADS <= 676;\n"
    "  --bookings: every thread on a booking of its own (all on the demo's booking 1);\n"
    "  THREADS: 1 to 676 (8); REGISTRATIONS_PER_THREAD: 1 to 1000000 (1000);\n"
    "  FILE: a database file made for the run (a temporary file); CONNECTION: a connection\n"
    "  string (Provider=...) to a database that holds the reference database and its demo data\n";

// A whole number from 1 to `maximum` written in digits only, or none.
std::optional<int> count(std::string_view text, int maximum) {
  if (text.empty() || text.size() > 7) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > maximum) return std::nullopt;
  return value;
}

// The run's database file, when it is one: removed however the run ends.
void removeFile(const std::string& path) {
  std::error_code ignored;
  if (std::filesystem::is_regular_file(path, ignored)) std::filesystem::remove(path, ignored);
}

int usageError(const std::string& message) {
  std::cerr << "nfpa_load: " << message << "\n" << kUsage;
  return 2;
}

// The registrations of `processes` processes of `threads` threads each on one database, process
// p numbering its threads from p * threads: the figures of all of them. Each child sends its
// figures back on a pipe, as a line of numbers and the first failure's message.
nfpa::load::Figures registerInProcesses(const std::string& cs, int processes, int threads,
                                        int perThread, bool ownBookings) {
  namespace load = nfpa::load;
  if (processes == 1) return load::registerConcurrently(cs, threads, perThread, 0, ownBookings);
  std::cout.flush();  // a child would print what is still buffered again
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::pair<pid_t, int>> children;
  for (int p = 0; p < processes; ++p) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
    const pid_t pid = ::fork();
    if (pid < 0) throw std::system_error(errno, std::generic_category(), "fork");
    if (pid == 0) {
      ::close(fds[0]);
      int status = 2;
      try {
        const load::Figures f =
            load::registerConcurrently(cs, threads, perThread, p * threads, ownBookings);
        const std::string report =
            fmt::format("{} {} {} {}\n{}\n", f.failedCalls, f.seconds, f.slowestCallMs,
                        f.meanCallMs, f.failures.empty() ? "" : f.failures.front());
        status =
            ::write(fds[1], report.data(), report.size()) == static_cast<ssize_t>(report.size())
                ? 0
                : 2;
      } catch (const std::exception& e) {
        std::cerr << "nfpa_load: process " << p << ": " << e.what() << "\n";
      }
      ::_exit(status);
    }
    ::close(fds[1]);
    children.emplace_back(pid, fds[0]);
  }
  load::Figures all;
  all.threads = processes * threads;
  all.perThread = perThread;
  double totalMs = 0;
  for (const auto& [pid, fd] : children) {
    std::string report;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) report.append(buffer, n);
    ::close(fd);
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::istringstream in(report);
    int failed = 0;
    double seconds = 0, slowestMs = 0, meanMs = 0;
    if (!(in >> failed >> seconds >> slowestMs >> meanMs)) {
      all.failedCalls += threads * perThread;
      all.failures.push_back("a process ended without its figures");
      continue;
    }
    std::string first;
    std::getline(in >> std::ws, first);
    all.failedCalls += failed;
    if (!first.empty()) all.failures.push_back(first);
    all.slowestCallMs = std::max(all.slowestCallMs, slowestMs);
    totalMs += meanMs * threads * perThread;
  }
  all.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  all.meanCallMs = totalMs / (processes * threads * perThread);
  return all;
}

}  // namespace

int main(int argc, char** argv) {
  namespace load = nfpa::load;
  if (argc > 1 && (std::string_view(argv[1]) == "-h" || std::string_view(argv[1]) == "--help")) {
    std::cout << kUsage;
    return 0;
  }
  int processes = 1;
  bool ownBookings = false;
  for (bool more = true; more && argc > 1;) {
    const std::string_view option = argv[1];
    if (option == "--processes") {
      const std::optional<int> p = argc > 2 ? count(argv[2], load::kMaxThreads) : std::nullopt;
      if (!p)
        return usageError("P is a whole number from 1 to " + std::to_string(load::kMaxThreads) +
                          (argc > 2 ? std::string(", not \"") + argv[2] + "\"" : std::string()));
      processes = *p;
      argv[2] = argv[0];  // the rest read as if the option were not there
      argv += 2;
      argc -= 2;
    } else if (option == "--bookings") {
      ownBookings = true;
      argv[1] = argv[0];
      argv += 1;
      argc -= 1;
    } else {
      more = false;
    }
  }
  if (argc > 4) return usageError("too many arguments");
  const std::optional<int> threads = argc > 1 ? count(argv[1], load::kMaxThreads) : 8;
  if (!threads)
    return usageError("THREADS is a whole number from 1 to " + std::to_string(load::kMaxThreads) +
                      ", not \"" + argv[1] + "\"");
  if (processes * *threads > load::kMaxThreads)
    return usageError("P x THREADS is at most " + std::to_string(load::kMaxThreads) + ", not " +
                      std::to_string(processes * *threads));
  const std::optional<int> perThread = argc > 2 ? count(argv[2], load::kMaxPerThread) : 1000;
  if (!perThread)
    return usageError("REGISTRATIONS_PER_THREAD is a whole number from 1 to " +
                      std::to_string(load::kMaxPerThread) + ", not \"" + argv[2] + "\"");
  const std::string target =
      argc > 3 ? argv[3] : (std::filesystem::temp_directory_path() / "nfpa_load.db").string();
  if (target.empty()) return usageError("the database is an empty text");
  const bool onServer = target.find('=') != std::string::npos;
  const std::string shown = onServer ? nfpa::drivers::redactedConnectionString(target) : target;
  const std::string where = onServer ? "the server" : target;
  nfpa::text::setDecimalSeparator(',');  // the sample's decimals carry a comma

  // The database is made (a file) or opened and looked at (a connection string) before any
  // thread starts: one that cannot be used stops the run here, with its reason.
  std::string cs;
  try {
    cs = onServer ? target : load::createDatabase(target);
    nfpa::Connection c(cs);
    c.Open();
    c.execute("SELECT COUNT(*) FROM BOOKING");
    c.Close();
    if (ownBookings) load::makeBookings(cs, 0, processes * *threads);
  } catch (const std::exception& e) {
    std::cerr << "nfpa_load: cannot use the database " << shown << ": " << e.what() << "\n";
    if (!onServer) removeFile(target);
    return 2;
  }

  try {
    const load::Figures f = registerInProcesses(cs, processes, *threads, *perThread, ownBookings);
    const int total = processes * *threads * *perThread;
    if (processes > 1) std::cout << processes << " processes x ";
    std::cout << *threads << " threads x " << *perThread << " registrations of 3 invoices on "
              << where << "\n  " << f.seconds << " s, " << total / f.seconds
              << " registrations/s, mean call " << f.meanCallMs << " ms, slowest call "
              << f.slowestCallMs << " ms\n  " << f.failedCalls << " calls failed";
    if (!f.failures.empty()) std::cout << " (first: " << f.failures.front() << ")";
    std::cout << '\n';
    const auto problems = load::problems(cs, total - f.failedCalls);
    for (const std::string& p : problems) std::cout << "  problem: " << p << '\n';
    if (problems.empty()) std::cout << "  every registration stored once and whole\n";
    if (!onServer) removeFile(target);
    return f.failedCalls == 0 && problems.empty() ? 0 : 1;
  } catch (const std::exception& e) {
    std::cerr << "nfpa_load: " << e.what() << "\n";
    if (!onServer) removeFile(target);
    return 2;
  }
}
