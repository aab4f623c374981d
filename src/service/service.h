// The component as an HTTP service (nfpa serve): the ten methods over HTTP and JSON.
//
//   POST /v1/methods/{method}     a call: the JSON object nfpa call reads, answered with
//                                 {"result": N, "params": {...}} and 200 whether N is 0 or 10
//   GET  /v1/methods[/{method}]   the method table
//   GET  /v1/openapi.json, /docs  the OpenAPI description and an explorer over it
//   GET  /healthz, /readyz        the process answers; a worker reaches the database
//   GET  /metrics                 Prometheus text format
//
// The service keeps no state between calls: all of it is in its database, which is its own
// configuration and never named by a request. Several copies run side by side against one
// database server. Every error is answered as {"error": "..."}; every request leaves one JSON
// line on standard error (never its parameters, which hold tax numbers and names, but for the
// text of a log row the component could not write into LOG_MSG: access_log.h).
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace nfpa::service {

struct Options {
  // The service's own database: a connection string, or for the demo a named in-memory
  // database built with the demo data when the service starts.
  std::string connectionString;
  bool demo = false;
  // invntBase_dados of a call that does not give it; empty: the call's own, empty or not.
  std::string dialect;
  std::string host = "127.0.0.1";
  int port = 8080;  // 0: any free port
  int workers = 4;  // the calls served at once, one connection each
  // The requests handled at once, a thread each. A connection holds a thread only while its
  // request is handled: not while its client sends it, nor while it is kept idle.
  int connections = 64;
  std::size_t maxBody = 32u << 20;
  // The request bodies held at once, all together (a chunked one counts at maxBody); a body
  // beyond is answered 503 unread.
  std::size_t maxBodies = 128u << 20;
  // Bearer tokens, one per line; empty: no authentication, which only a loopback address may
  // go without.
  std::string tokenFile;
  std::chrono::milliseconds workerWait{5000};  // then 503 with Retry-After
  // A request, head and body, must arrive whole within readTimeout of the connection's opening
  // or, on a kept connection, of its first byte; an answer must be taken within writeTimeout;
  // a kept connection that stays idle keepAlive is closed.
  std::chrono::seconds readTimeout{10};
  std::chrono::seconds writeTimeout{10};
  std::chrono::seconds keepAlive{5};
  // How long the answer of a /v2 request with an Idempotency-Key is kept for its retries.
  std::chrono::seconds keyLifetime = std::chrono::hours(24);
  // Called on a /v2 request's thread once the transaction that stored its answer under its
  // Idempotency-Key committed, before the answer leaves: lets a test stop the service there.
  std::function<void()> committed;
  // Called on a call's thread once its worker is taken, before the method runs: lets a test
  // hold a worker for as long as it needs.
  std::function<void()> workerTaken;
  // Where the log lines go, each one whole with its '\n', from the thread of its request;
  // unset: standard error.
  std::function<void(const std::string&)> logLine;
};

// Whether `host` is a loopback address (127.0.0.0/8, ::1, localhost).
bool isLoopback(const std::string& host);

class Service {
 public:
  // Opens nothing yet but the demo database; throws std::invalid_argument for options that
  // cannot serve (a non-loopback address without tokens) and std::runtime_error for a token
  // file that cannot be read.
  explicit Service(Options options);
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  // Binds the listening socket; returns the port bound. Throws std::runtime_error on failure.
  int bind();
  // Serves until stop(): then stops accepting and returns once the calls in flight are done.
  void run();
  // From any thread, before run() or while it runs.
  void stop();
  // Re-reads the token file and answers how many tokens it now holds (none: no caller is
  // admitted); when it cannot be read, keeps the tokens it had and throws.
  std::size_t reloadTokens();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace nfpa::service
