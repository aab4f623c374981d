// The service's HTTP/1.1 server: Boost.Asio and Boost.Beast read the requests of every client
// connection at once, and a pool of threads handles them, a thread per request being handled.
//
// A connection holds no thread while its client sends a request or keeps the connection idle:
// those waits are asynchronous, on the pool's threads, each bounded by a whole deadline (not by
// a time between bytes, which a client sending a byte a second would never exceed). So clients
// that trickle their requests, however many, take no thread that a request sent whole needs.
// Once a request is read, the thread whose read completed handles it, sends its answer, head and
// body in one gathered write, and logs it, all on that thread, then goes back to the pool.
//
// A request is decided on its head first (the gate): a refused one, for example one without a
// token, is answered before any byte of its body is read. The bodies held at once are bounded
// all together: a body that would take the sum beyond the bound is answered 503, unread.
//
// (An earlier server kept a thread with each connection, reading with a limit per byte: seventy
// clients sending a header byte a second held every thread and kept the health check from
// answering. cpp-httplib, before that, polled before each read and write and sent head and body
// apart, which cost a short call 15 to 35 % more; serve_bench.sh measures the server.)
#pragma once

#include <any>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nfpa::service::http {

struct Request {
  std::string method;  // as sent: "GET", "POST", ...
  std::string target;  // as sent, query included
  std::string path;    // the target up to its query, percent-decoded
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The first header of that name (names compare without case); empty if there is none.
  std::string header(std::string_view name) const;
  bool hasHeader(std::string_view name) const;
};

struct Response {
  int status = 200;
  std::string contentType;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // besides the content's own
  // What the handler leaves for the logger of how it served the request (the route, what it
  // called): the server never looks into it, and keeps it through a handler that throws, so
  // that the refusal which then takes the answer's place is logged as the request it was.
  std::any served;

  void setHeader(std::string name, std::string value);
  void setContent(std::string content, std::string type) {
    body = std::move(content);
    contentType = std::move(type);
  }
};

struct Limits {
  std::size_t maxHead = 8192;
  std::size_t maxBody = 32u << 20;
  // The bodies held at once, read or being read, until their requests are answered. A body
  // whose length is not given (chunked) counts at maxBody.
  std::size_t maxBodies = 128u << 20;
  // A request, head and body, from the connection's opening or from its first byte on a kept
  // connection, to its last byte.
  std::chrono::seconds readTimeout{10};
  std::chrono::seconds writeTimeout{10};  // an answer, its first byte to its last
  std::chrono::seconds keepAlive{5};      // for the first byte of the next request
  int threads = 64;                       // requests handled at once
};

class Server {
 public:
  using Handler = std::function<void(const Request&, Response&)>;
  // Decides on a request from its head (`request` without a body): true lets it be read and
  // handled; false answers `response` at once and closes the connection, its body unread.
  using Gate = std::function<bool(const Request& request, Response&)>;
  // A request the server refuses before any handler sees it: 400 (malformed), 413 (body over
  // the limit), 431 (head over the limit), 503 (no room for its body now), 500 (the handler
  // or the gate threw). `request` holds what was read of it: its method and path once its head
  // was read, else nothing. Should the refusal throw, the answer is the bare status.
  using Refusal = std::function<void(int status, const Request& request, Response&)>;
  // After each answer is sent (or given up on), on the thread that sent it. What it throws is
  // dropped: it ends neither the answer nor the connection.
  using Logger = std::function<void(const Request&, const Response&)>;

  Server(Limits limits, Handler handler, Refusal refusal, Logger logger, Gate gate = {});
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Listens on host:port (port 0: any free one); returns the port. Throws std::runtime_error.
  int bind(const std::string& host, int port);
  // Serves until stop(); then accepts no more, answers the requests being handled, closes every
  // connection and returns.
  void run();
  // From any thread, before run() or while it runs.
  void stop();

  const Limits& limits() const { return limits_; }

  struct Impl;  // the listening socket, the threads' work and the connections open

 private:
  const Limits limits_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace nfpa::service::http
