// Registrations from several threads at once, each thread with its own connection to one
// database file, as terminal front ends share a server's database: what they wrote, what
// failed, and how long the calls took.
#pragma once

#include <string>
#include <vector>

namespace nfpa::load {

struct Figures {
  int threads = 0;
  int perThread = 0;
  std::vector<std::string> failures;  // the message of every call that did not answer 0
  double seconds = 0;                 // the whole run
  double slowestCallMs = 0;
  double meanCallMs = 0;
};

// Each thread registers `perThread` declarations of three invoices (sample::declaration) with
// containers and invoice numbers of its own.
Figures registerConcurrently(const std::string& connectionString, int threads, int perThread);

// What a run of `registrations` declarations should have left in the database, compared with
// what it holds: rows lost, doubled or half written. Empty when everything is there once.
std::vector<std::string> problems(const std::string& connectionString, int registrations);

// A new database file with the reference database and its demo data; an existing file of that
// name is removed first.
std::string createDatabase(const std::string& path);

}  // namespace nfpa::load
