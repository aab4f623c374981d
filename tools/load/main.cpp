// nfpa_load: many front ends registering at once on one database file, each thread with its
// own connection; prints the figures and checks that every registration is there whole.
//
//   nfpa_load [THREADS [REGISTRATIONS_PER_THREAD [FILE | CONNECTION]]]
//
// Defaults: 8 threads, 1000 registrations each, a temporary file. A connection string
// ("Provider=ODBC;...") runs it on a server database that holds the reference database with its
// demo data (nfpa init --connection ... --demo); what the run registers stays there.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "platform/text.h"
#include "support/load.h"

int main(int argc, char** argv) {
  const int threads = argc > 1 ? std::stoi(argv[1]) : 8;
  const int perThread = argc > 2 ? std::stoi(argv[2]) : 1000;
  const std::string target =
      argc > 3 ? argv[3] : (std::filesystem::temp_directory_path() / "nfpa_load.db").string();
  const bool onServer = target.find('=') != std::string::npos;
  const std::string file = onServer ? "the server" : target;
  nfpa::text::setDecimalSeparator(',');  // the sample's decimals carry a comma
  const std::string cs = onServer ? target : nfpa::load::createDatabase(file);
  const nfpa::load::Figures f = nfpa::load::registerConcurrently(cs, threads, perThread);
  const int total = threads * perThread;
  std::cout << threads << " threads x " << perThread << " registrations of 3 invoices on " << file
            << "\n  " << f.seconds << " s, " << total / f.seconds << " registrations/s, mean call "
            << f.meanCallMs << " ms, slowest call " << f.slowestCallMs << " ms\n  "
            << f.failures.size() << " calls failed";
  if (!f.failures.empty()) std::cout << " (first: " << f.failures.front() << ")";
  std::cout << '\n';
  const auto problems = nfpa::load::problems(cs, total - static_cast<int>(f.failures.size()));
  for (const std::string& p : problems) std::cout << "  problem: " << p << '\n';
  if (problems.empty()) std::cout << "  every registration stored once and whole\n";
  if (!onServer) std::filesystem::remove(file);
  return f.failures.empty() && problems.empty() ? 0 : 1;
}
