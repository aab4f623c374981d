// Registrations from several threads at once, each thread with its own connection to one
// database file, as terminal front ends share a server's database: what they wrote, what
// failed, and how long the calls took.
#pragma once

#include <string>
#include <vector>

#include "platform/variant.h"

namespace nfpa::load {

// Each thread registers in containers of its own: owner code "L" and two letters from the
// thread's number, category "U", the registration's number as the six-digit serial, and the
// check digit. So the threads and registrations of a run are bounded.
inline constexpr int kMaxThreads = 26 * 26;
inline constexpr int kMaxPerThread = 1000000;

// The container of registration `registration` (from 0) of thread `thread` (from 0): distinct
// for every pair within the bounds, with a valid check digit.
std::string containerNumber(int thread, int registration);

struct Figures {
  int threads = 0;
  int perThread = 0;
  int failedCalls = 0;                // calls that did not answer 0, or were never made
  std::vector<std::string> failures;  // the message of every call that did not answer 0, and
                                      // why a thread that could not connect made none
  double seconds = 0;                 // the whole run
  double slowestCallMs = 0;
  double meanCallMs = 0;
};

// Each thread registers `perThread` declarations of three invoices (sample::declaration) with
// containers (containerNumber) and invoice numbers of its own, on a connection of its own. A
// thread that cannot open its connection makes no call: its calls count as failed. The threads
// are numbered from `firstThread`, so that processes sharing a database, each starting from a
// number of its own, do not reuse each other's containers either.
// With `ownBookings`, thread t registers on booking bookingOf(t) (makeBookings), not on the
// demo's booking 1 that every thread shares otherwise.
Figures registerConcurrently(const std::string& connectionString, int threads, int perThread,
                             int firstThread = 0, bool ownBookings = false);

// A booking of each of threads `firstThread` to `firstThread + threads - 1`, as terminal front
// ends declare for bookings of their own: copies of the demo's booking 1 (its proposal, voyage,
// shipper and final port) with a service order each, ids bookingOf(t); those already there stay.
void makeBookings(const std::string& connectionString, int firstThread, int threads);
inline int bookingOf(int thread) {
  return 100000 + thread;
}
// A registration's arguments (gGrava_NF_PA's, in order) moved to thread `thread`'s booking and
// its service order.
void onBookingOf(std::vector<Variant>& args, int thread);

// What a run of `registrations` declarations should have left in the database, compared with
// what it holds: rows lost, doubled or half written. Empty when everything is there once.
std::vector<std::string> problems(const std::string& connectionString, int registrations);

// A new database file with the reference database and its demo data; an existing file of that
// name is removed first.
std::string createDatabase(const std::string& path);

}  // namespace nfpa::load
