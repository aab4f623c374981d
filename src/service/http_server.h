// The service's HTTP/1.1 server: a thread per client connection from a pool of fixed size, whose
// handlers may block (a call waits on its database), with Boost.Beast reading the requests.
//
// Built for the round trip of one call: when a request is there it is taken with one read, and
// its answer, head and body, leaves in one gathered write, so that the client is woken once.
// (cpp-httplib, which served before, polled the socket before each read and write and sent head
// and body apart; an empty request took 15 % longer through it, and a short call's added time
// was 15 to 35 % more. serve_bench.sh measures both servers the same way.)
//
// Limits: a request's head (request line and headers) and its body, the time a client may take
// to send a request once begun, to take an answer, and to begin its next request on a kept
// connection. A connection beyond the pool waits until a thread is free.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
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

  void setHeader(std::string name, std::string value);
  void setContent(std::string content, std::string type) {
    body = std::move(content);
    contentType = std::move(type);
  }
};

struct Limits {
  std::size_t maxHead = 8192;
  std::size_t maxBody = 32u << 20;
  std::chrono::seconds readTimeout{10};  // from a request's first byte to its last
  std::chrono::seconds writeTimeout{10};
  std::chrono::seconds keepAlive{5};  // for the first byte of the next request
  int threads = 64;                   // client connections served at once
};

class Server {
 public:
  using Handler = std::function<void(const Request&, Response&)>;
  // A request the server refuses before any handler sees it: 400 (malformed), 413 (body over
  // the limit), 431 (head over the limit). `request` holds what was read of it: its method and
  // path once its head was read, else nothing.
  using Refusal = std::function<void(int status, const Request& request, Response&)>;
  // After each answer is sent (or given up on).
  using Logger = std::function<void(const Request&, const Response&)>;

  Server(Limits limits, Handler handler, Refusal refusal, Logger logger);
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

 private:
  void accept();
  void work();
  void serve(int connection);
  // One exchange on the connection: reads a request, answers it. False when the connection is
  // to close.
  bool exchange(int connection, std::string& buffer, bool first);
  bool send(int connection, const Response& response, bool close);

  const Limits limits_;
  const Handler handler_;
  const Refusal refusal_;
  const Logger logger_;
  int listening_ = -1;
  int wake_ = -1;  // an eventfd that wakes the accepting loop for stop()

  std::mutex mutex_;
  std::condition_variable queued_;
  std::deque<int> waiting_;  // accepted connections no thread serves yet
  std::set<int> served_;     // connections a thread serves
  // Set under mutex_, with the connections served shut; read without it after each answer.
  std::atomic<bool> stopping_ = false;
  bool accepting_ = true;
};

}  // namespace nfpa::service::http
