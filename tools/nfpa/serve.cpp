// nfpa serve: the component as an HTTP service (service/service.h) until SIGTERM or SIGINT.
//
// The three signals it minds are blocked in every thread and taken by one thread of their own
// with sigwait, so that no handler runs in the middle of a call: SIGHUP re-reads the token
// file, SIGTERM and SIGINT stop accepting, let the calls in flight finish and end with 0.
#include <pthread.h>
#include <signal.h>

#include <ostream>
#include <thread>

#include "call_database.h"
#include "commands.h"
#include "drivers/driver.h"
#include "platform/heap.h"
#include "service/service.h"

namespace nfpa::cli {

int runServe(const ServeOptions& options, std::ostream& out, std::ostream& err) {
  service::Options o;
  o.demo = options.demo;
  if (options.demo)
    o.connectionString = "Provider=SQLite;Data Source=:memory:nfpa-serve-demo";
  else if (!options.connection.empty())
    o.connectionString = options.connection;
  else if (!options.db.empty())
    o.connectionString = drivers::sqliteConnectionString(options.db);
  else {
    err << "nfpa: no database: give --db FILE, --connection STRING or --demo\n";
    return kUsage;
  }
  // What can never reach a database is refused before the service starts, in the words of nfpa
  // call: a service that answered every call 503 would hide it. A server that cannot be reached
  // yet is no such case: the workers try again at each call, and /readyz tells.
  if (!o.demo && !checkDatabase(o.connectionString, err)) return kUsage;
  o.dialect = options.dialect;
  const std::size_t colon = options.listen.rfind(':');
  try {
    if (colon == std::string::npos) throw std::invalid_argument("no port");
    o.host = options.listen.substr(0, colon);
    if (o.host.size() > 1 && o.host.front() == '[' && o.host.back() == ']')
      o.host = o.host.substr(1, o.host.size() - 2);
    std::size_t used = 0;
    o.port = std::stoi(options.listen.substr(colon + 1), &used);
    if (used != options.listen.size() - colon - 1 || o.port < 0 || o.port > 65535)
      throw std::invalid_argument("bad port");
  } catch (const std::exception&) {
    err << "nfpa: --listen " << options.listen
        << ": write ADDRESS:PORT (PORT 0 for any free one)\n";
    return kUsage;
  }
  o.workers = options.workers;
  o.connections = options.connections;
  o.workerWait = std::chrono::seconds(options.workerWait);
  o.keyLifetime = std::chrono::hours(options.keyHours);
  o.maxBody = options.maxBody;
  o.maxBodies = options.maxBodies ? options.maxBodies : 4 * options.maxBody;
  if (o.maxBodies < o.maxBody) {
    err << "nfpa: --max-bodies " << o.maxBodies << " is less than --max-body " << o.maxBody
        << ": no body that large could be held\n";
    return kUsage;
  }
  o.tokenFile = options.tokenFile;

  // The service calls the component on many threads, many times: see platform/heap.h.
  platform::keepTheHeap();

  sigset_t signals;
  sigemptyset(&signals);
  for (int s : {SIGHUP, SIGTERM, SIGINT}) sigaddset(&signals, s);
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &signals, &previous);
  struct Unblock {
    const sigset_t& previous;
    ~Unblock() { pthread_sigmask(SIG_SETMASK, &previous, nullptr); }
  } unblock{previous};

  std::optional<service::Service> service;
  int port = 0;
  try {
    service.emplace(o);
    port = service->bind();
  } catch (const std::exception& e) {
    err << "nfpa serve: " << e.what() << '\n';
    return kUsage;
  }
  const std::string shownHost = o.host.find(':') != std::string::npos ? "[" + o.host + "]" : o.host;
  out << "nfpa serve: listening on http://" << shownHost << ':' << port << std::endl;
  if (o.tokenFile.empty())
    err << "nfpa serve: no --token-file: callers are not authenticated, so the service listens "
           "on a loopback address only\n";

  std::thread waiter([&] {
    for (;;) {
      int got = 0;
      if (sigwait(&signals, &got) != 0) continue;
      if (got == SIGHUP) {
        try {
          if (service->reloadTokens() == 0 && !o.tokenFile.empty())
            err << "nfpa serve: token file read again: it holds no token, so no caller is "
                   "admitted until it does\n";
          else
            err << "nfpa serve: token file read again\n";
        } catch (const std::exception& e) {
          err << "nfpa serve: " << e.what() << " (the tokens read before stay)\n";
        }
        continue;
      }
      service->stop();
      return;
    }
  });
  service->run();
  // run() returns only after stop(), or when listening failed: the waiter is told either way.
  pthread_kill(waiter.native_handle(), SIGTERM);
  waiter.join();
  err << "nfpa serve: stopped\n";
  return kSuccess;
}

}  // namespace nfpa::cli
