#include "service/http_server.h"

#include <fmt/format.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/string_body.hpp>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace nfpa::service::http {

namespace {

namespace bhttp = boost::beast::http;
using Clock = std::chrono::steady_clock;

int milliseconds(std::chrono::seconds s) {
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(s).count());
}

// Whether a byte can be read within `wait` (or the peer closed, or a stop shut the reading
// side, which recv then tells).
bool readable(int connection, int waitMs) {
  pollfd p{connection, POLLIN, 0};
  for (;;) {
    const int ready = ::poll(&p, 1, waitMs);
    if (ready > 0) return true;
    if (ready == 0 || errno != EINTR) return false;
  }
}

// The path of a request target: up to its query, %XX sequences decoded (others kept as sent).
std::string pathOf(std::string_view target) {
  target = target.substr(0, target.find('?'));
  std::string path;
  path.reserve(target.size());
  for (std::size_t i = 0; i < target.size(); ++i) {
    unsigned char byte = 0;
    if (target[i] == '%' && i + 2 < target.size() &&
        std::from_chars(&target[i + 1], &target[i + 3], byte, 16).ptr == &target[i + 3]) {
      path += static_cast<char>(byte);
      i += 2;
      continue;
    }
    path += target[i];
  }
  return path;
}

// What was read of a request's head, for a refusal and the access log: its request line once
// read (a body over the limit is refused right after the head), its headers once all are.
void describeHead(const bhttp::request_parser<bhttp::string_body>& parser, Request& request) {
  const auto& head = parser.get();
  request.method = std::string(head.method_string());
  request.target = std::string(head.target());
  request.path = pathOf(request.target);
  if (!parser.is_header_done()) return;
  for (const auto& field : head)
    request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
}

// Writes all of `parts`, as one gathered write unless the socket takes less; false when the
// client takes nothing within the write timeout (the socket's SO_SNDTIMEO) or is gone.
bool sendAll(int connection, iovec* parts, int count) {
  while (count > 0) {
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = static_cast<std::size_t>(count);
    const ssize_t sent = ::sendmsg(connection, &message, MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    auto left = static_cast<std::size_t>(sent);
    while (count > 0 && left >= parts->iov_len) {
      left -= parts->iov_len;
      ++parts;
      --count;
    }
    if (count > 0) {
      parts->iov_base = static_cast<char*>(parts->iov_base) + left;
      parts->iov_len -= left;
    }
  }
  return true;
}

// Closes a connection whose client may still be sending what was refused: closing with unread
// bytes would reset the connection, and the client could lose the answer before reading it. So
// the sending side closes first, and what still comes is read and dropped for a while.
void lingeringClose(int connection) {
  ::shutdown(connection, SHUT_WR);
  const Clock::time_point end = Clock::now() + std::chrono::seconds(2);
  char discard[16384];
  std::size_t dropped = 0;
  while (dropped < (8u << 20) && Clock::now() < end && readable(connection, 200)) {
    const ssize_t n = ::recv(connection, discard, sizeof discard, 0);
    if (n <= 0) break;
    dropped += static_cast<std::size_t>(n);
  }
}

// The first header of that name in `headers` (names compare without case), or their end.
template <typename Headers>
auto findHeader(Headers& headers, std::string_view name) {
  return std::find_if(headers.begin(), headers.end(),
                      [&](const auto& field) { return boost::beast::iequals(field.first, name); });
}

}  // namespace

std::string Request::header(std::string_view name) const {
  const auto found = findHeader(headers, name);
  return found == headers.end() ? std::string() : found->second;
}

bool Request::hasHeader(std::string_view name) const {
  return findHeader(headers, name) != headers.end();
}

void Response::setHeader(std::string name, std::string value) {
  if (const auto found = findHeader(headers, name); found != headers.end())
    found->second = std::move(value);
  else
    headers.emplace_back(std::move(name), std::move(value));
}

Server::Server(Limits limits, Handler handler, Refusal refusal, Logger logger)
    : limits_(limits),
      handler_(std::move(handler)),
      refusal_(std::move(refusal)),
      logger_(std::move(logger)),
      wake_(::eventfd(0, EFD_CLOEXEC)) {
  if (wake_ < 0) throw std::runtime_error("cannot make an eventfd");
}

Server::~Server() {
  if (listening_ >= 0) ::close(listening_);
  ::close(wake_);
}

int Server::bind(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (const int rc =
          ::getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &found);
      rc != 0)
    throw std::runtime_error("cannot listen on " + host + ":" + service + ": " +
                             ::gai_strerror(rc));
  int error = 0;
  for (addrinfo* a = found; a && listening_ < 0; a = a->ai_next) {
    const int s = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (s < 0) continue;
    const int on = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // The system's backlog, so that many clients connecting at once are all taken.
    if (::bind(s, a->ai_addr, a->ai_addrlen) == 0 && ::listen(s, SOMAXCONN) == 0) {
      listening_ = s;
    } else {
      error = errno;
      ::close(s);
    }
  }
  ::freeaddrinfo(found);
  if (listening_ < 0)
    throw std::runtime_error("cannot listen on " + host + ":" + service + ": " +
                             std::strerror(error));
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  ::getsockname(listening_, reinterpret_cast<sockaddr*>(&bound), &length);
  return ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                           : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
}

void Server::run() {
  {
    std::lock_guard lock(mutex_);
    if (stopping_ || listening_ < 0) return;
  }
  std::vector<std::thread> pool;
  for (int i = 0; i < std::max(limits_.threads, 1); ++i) pool.emplace_back([this] { work(); });
  accept();
  {
    std::lock_guard lock(mutex_);
    accepting_ = false;
  }
  queued_.notify_all();
  for (std::thread& t : pool) t.join();
}

void Server::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // A thread waiting for its client's next request wakes to find the connection ended; one
    // handling a request sends its answer (the sending side stays open) and then closes.
    for (int connection : served_) ::shutdown(connection, SHUT_RD);
  }
  queued_.notify_all();
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof one);
}

void Server::accept() {
  for (;;) {
    pollfd watched[2] = {{listening_, POLLIN, 0}, {wake_, POLLIN, 0}};
    if (::poll(watched, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (watched[1].revents) break;
    const int connection = ::accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) {
      // Out of descriptors: wait for connections to close rather than spin.
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    const int on = 1;
    ::setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    const timeval sendTimeout{static_cast<time_t>(limits_.writeTimeout.count()), 0};
    ::setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof sendTimeout);
    {
      std::lock_guard lock(mutex_);
      if (stopping_) {
        ::close(connection);
        break;
      }
      waiting_.push_back(connection);
    }
    queued_.notify_one();
  }
  // No more connections: new clients are refused from here on.
  ::close(listening_);
  listening_ = -1;
}

void Server::work() {
  for (;;) {
    int connection;
    {
      std::unique_lock lock(mutex_);
      queued_.wait(lock, [this] { return !waiting_.empty() || !accepting_; });
      if (waiting_.empty()) return;
      connection = waiting_.front();
      waiting_.pop_front();
      if (stopping_) {
        ::close(connection);
        continue;
      }
      served_.insert(connection);
    }
    serve(connection);
    {
      std::lock_guard lock(mutex_);
      served_.erase(connection);
    }
    ::close(connection);
  }
}

void Server::serve(int connection) {
  std::string buffer;  // bytes read beyond the request being handled
  for (bool first = true; exchange(connection, buffer, first); first = false) {
  }
}

bool Server::exchange(int connection, std::string& buffer, bool first) {
  bhttp::request_parser<bhttp::string_body> parser;
  parser.header_limit(static_cast<std::uint32_t>(limits_.maxHead));
  parser.body_limit(static_cast<std::uint64_t>(limits_.maxBody));
  bool begun = !buffer.empty(), continued = false;
  for (;;) {
    if (!buffer.empty()) {
      boost::system::error_code ec;
      const std::size_t used =
          parser.put(boost::asio::const_buffer(buffer.data(), buffer.size()), ec);
      buffer.erase(0, used);
      if (ec == bhttp::error::need_more) ec = {};
      if (ec) {
        Request request;
        describeHead(parser, request);
        Response response;
        refusal_(ec == bhttp::error::body_limit     ? 413
                 : ec == bhttp::error::header_limit ? 431
                                                    : 400,
                 request, response);
        send(connection, response, true);
        lingeringClose(connection);
        logger_(request, response);
        return false;
      }
      if (parser.is_done()) break;
      if (used > 0 && !buffer.empty()) continue;
    }
    // A client that sends its body only once told to goes on now.
    if (parser.is_header_done() && !continued &&
        boost::beast::iequals(parser.get()[bhttp::field::expect], "100-continue")) {
      static constexpr char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
      iovec part{const_cast<char*>(kContinue), sizeof kContinue - 1};
      if (!sendAll(connection, &part, 1)) return false;
      continued = true;
    }
    const std::chrono::seconds wait = begun || first ? limits_.readTimeout : limits_.keepAlive;
    if (!readable(connection, milliseconds(wait))) return false;
    char chunk[16384];
    const ssize_t n = ::recv(connection, chunk, sizeof chunk, 0);
    if (n <= 0) return false;  // the client closed, or a stop shut the reading side
    buffer.append(chunk, static_cast<std::size_t>(n));
    begun = true;
  }

  Request request;
  describeHead(parser, request);
  const bool keepAlive = parser.get().keep_alive();
  request.body = std::move(parser.get().body());
  Response response;
  try {
    handler_(request, response);
  } catch (const std::exception&) {
    response = Response{};
    refusal_(500, request, response);
  }
  const bool close = !keepAlive || stopping_;
  const bool sent = send(connection, response, close);
  logger_(request, response);
  return sent && !close;
}

bool Server::send(int connection, const Response& response, bool close) {
  std::string head = fmt::format("HTTP/1.1 {} {}\r\n", response.status,
                                 std::string_view(bhttp::obsolete_reason(bhttp::int_to_status(
                                     static_cast<unsigned>(response.status)))));
  if (!response.contentType.empty()) head += "Content-Type: " + response.contentType + "\r\n";
  head += fmt::format("Content-Length: {}\r\n", response.body.size());
  for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
  if (close) head += "Connection: close\r\n";
  head += "\r\n";
  iovec parts[2] = {{head.data(), head.size()},
                    {const_cast<char*>(response.body.data()), response.body.size()}};
  return sendAll(connection, parts, response.body.empty() ? 1 : 2);
}

}  // namespace nfpa::service::http
